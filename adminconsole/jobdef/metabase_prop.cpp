// Runs the page where an operator chooses which IIS metabase element a job or distribution copies,
// and to which target. OnInitDialog reads the settings from the conf handle into m_values and
// fills the controls. From then on the event handlers keep m_values, the two tree boxes, the four
// tabs and the enabled states in step. Pressing a box fetches a listing file, which becomes that
// box's tree. Leaving the page goes through ValidatePage, and OnOK writes m_values before the tabs
// save. SetDocument must come before OnInitDialog, since the handle and the view-only flag come
// from the document.
#define GUI_ASSERT_CAPTION "Metabase"
#include "jobdef/metabase_prop.h"

#include <climits>
#include <utility>
#include <vector>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/resource_loader.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/key_io.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "distributions/pages.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_page_support.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/option_page_support.h"
#include "jobdef/replication_doc.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/dialog_children.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"
#include "shell/satellite_sessions.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Metabase";
constexpr int kGuiInitFailed = 5;
constexpr int kGuiSaveFailed = 19;
constexpr int kGuiPleaseEnter = 20;
constexpr int kGuiValidationFailure = 23;
constexpr int kGuiUnknownSource = 24;
// Conf field that supplies a host name for the error text when the satellite session fails and no
// edge name is at hand.
constexpr int32_t kKeyRemoteNode = 54;
// Codes that OnBoxNotify compares with the notify event's GetInt(); an event with another code
// changes no name.
constexpr int kNamePicked = 1;
constexpr int kNameEdited = 0x300;

// The source and target names are declared as Static controls only to reserve an id, a position
// and a size: MakeBoxes puts a CTreeComboBox with the same id in place of each. Labels share the
// id -1 because no code looks them up.
constexpr ui::ControlSpec kControls[] = {
    {IDC_MB_DISTRIBUTE,
     ControlKind::CheckBox,
     "&Distribute IIS Metabase",
     true,
     0,
     {7, 7, 200, 10}},
    {IDC_MB_NO_WEB_SITE_FILES,
     ControlKind::CheckBox,
     "Do &not distribute Web Site files",
     true,
     1,
     {19, 20, 200, 10}},
    {IDC_MB_BACKUP,
     ControlKind::CheckBox,
     "&Backup Metabase before distribution",
     true,
     2,
     {19, 33, 200, 10}},
    {IDC_MB_INCLUDE_INHERIT,
     ControlKind::CheckBox,
     "Distribute &with inherited properties",
     true,
     3,
     {19, 46, 200, 10}},
    {-1, ControlKind::Static, "&Type:", true, 4, {7, 64, 60, 8}},
    {IDC_MB_TYPE, ControlKind::ComboBox, "", true, 5, {70, 62, 150, 80}},
    {-1, ControlKind::Static, "&Source Name:", true, 6, {7, 82, 60, 8}},
    {IDC_MB_SOURCE_NAME, ControlKind::Static, "", true, 7, {70, 80, 216, 13}},
    {-1, ControlKind::Static, "&Target Name:", true, 8, {7, 100, 60, 8}},
    {IDC_MB_TARGET_NAME, ControlKind::Static, "", true, 9, {70, 98, 216, 13}},
};
// Its tab reads as the sheets name the page in their lists (and as the
// stand-in in its place does); its messages are titled "Metabase".
constexpr ui::DialogTemplate kTemplate{IDD_METABASE_PROP, "IIS Metabase", 300, 232, kControls};

// The type list's items; each text begins with a blank.
struct TypeItem {
    const char* text;
    int listImage;  // in the type list's images: 8034, 8036, 8035, 8033
    int treeImage;  // in the trees' images: 8033, 8034, 8036, 8035 (-1: none)
};
// The order is fixed: m_type_index is used directly as an index here, as the tab number in the
// type list and as the argument of TabOf. The two image columns count in different lists. " Web
// Site" has 2 and 3, and both kListIcons[2] and kTreeIcons[3] are IDI_METABASE_WEB_SITE.
constexpr TypeItem kTypeItems[] = {
    {" Web Site", 2, 3},
    {" Virtual Directory", 1, 2},
    {" Application Pool", 0, 1},
    {" All Application Pools", 3, -1},
};
// Positions matter, not just contents: the listImage numbers in kTypeItems point into this order.
const std::vector<int> kListIcons{IDI_METABASE_APP_POOL, IDI_METABASE_VIRTUAL_DIR,
                                  IDI_METABASE_WEB_SITE, IDI_METABASE_ALL_POOLS};
// The treeImage numbers in kTypeItems and the image numbers in ElementClasses both point into this
// order, so moving an icon means changing both.
const std::vector<int> kTreeIcons{IDI_METABASE_ALL_POOLS, IDI_METABASE_APP_POOL,
                                  IDI_METABASE_VIRTUAL_DIR, IDI_METABASE_WEB_SITE};

constexpr const char* kAppPools = "IIsApplicationPools";
constexpr const char* kAppPool = "IIsApplicationPool";
constexpr const char* kWebService = "IIsWebService";
constexpr const char* kWebServer = "IIsWebServer";
constexpr const char* kVirtualDir = "IIsWebVirtualDir";

// Describes the listing's element classes to a box's XML document. The two container classes get
// -1, so no icon; the others get an index into kTreeIcons, for instance 2 for kVirtualDir, which
// is IDI_METABASE_VIRTUAL_DIR.
std::vector<CXmlDDT> ElementClasses() {
    std::vector<CXmlDDT> classes;
    for (auto [name, image] :
         {std::pair{kAppPools, -1}, std::pair{kAppPool, 1}, std::pair{kWebService, -1},
          std::pair{kWebServer, 3}, std::pair{kVirtualDir, 2}}) {
        CXmlDDT type;
        type.m_strTypeName = name;
        type.m_nImage = image;
        classes.push_back(type);
    }
    return classes;
}

// Which classes a type lists, lets be chosen and gives a tooltip.
struct TreeSwitches {
    std::vector<const char*> listed;
    std::vector<const char*> selectable;
    std::vector<const char*> tooltip;
};
// Containers are listed so that the tree has a path down to the elements, but they can't be
// chosen. For a virtual directory the web service and web servers are listed as well, yet only
// kVirtualDir is selectable. The default case covers all application pools, where there is nothing
// to pick, and gives three empty lists.
TreeSwitches SwitchesFor(int typeIndex) {
    switch (typeIndex) {
        case kTypeWebSite:
            return {{kWebService, kWebServer}, {kWebServer}, {kWebServer}};
        case kTypeVirtualDirectory:
            return {
                {kWebService, kWebServer, kVirtualDir}, {kVirtualDir}, {kWebServer, kVirtualDir}};
        case kTypeApplicationPool:
            return {{kAppPools, kAppPool}, {kAppPool}, {}};
        default:
            return {};
    }
}

// A function-local static is built on first use, so the table is ready even for a caller that runs
// during static initialisation.
MetabaseBrowseCalls& BrowseCalls() {
    static MetabaseBrowseCalls calls;
    return calls;
}

int Browse(nodelink_session* session, char* name, int size) {
    if (BrowseCalls().browse) return BrowseCalls().browse(session, name, size);
    return nodelink_browse_iis_metabase(session, name, size);
}

// Same choice as Browse, made separately for this call: replacing one of the two leaves the other
// going to the library.
int BrowseSatellite(nodelink_session* session, nodelink_session* satellite, char* name, int size) {
    if (BrowseCalls().browseSatellite)
        return BrowseCalls().browseSatellite(session, satellite, name, size);
    return nodelink_browse_satellite_iis_metabase(session, satellite, name, size);
}

// Puts the operator back at a name after a message. Selecting the text lets a wrong name be
// overtyped at once; for a missing name there is nothing to select.
void FocusBox(CTreeComboBox* box, bool selectText) {
    if (box == nullptr) return;
    if (selectText) box->GetEdit()->SelectAll();
    box->GetEdit()->SetFocus();
}

}  // namespace

// Hands back the previous table, so a caller can restore it by passing the result in again.
MetabaseBrowseCalls SetMetabaseBrowseCalls(MetabaseBrowseCalls calls) {
    return std::exchange(BrowseCalls(), std::move(calls));
}

// The handlers are bound by id on the page itself, and command events travel up from child
// windows. That is why the source and target bindings work although their boxes are created later,
// in MakeBoxes, with the same ids. The backup and inherit check boxes need no handler: their state
// is picked up by the next UpdateData(TRUE).
template <class PageBase>
CMetabasePage<PageBase>::CMetabasePage() : PageBase(kTemplate) {
    this->Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDistribute(); }, IDC_MB_DISTRIBUTE);
    this->Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { this->UpdateData(TRUE); },
        IDC_MB_NO_WEB_SITE_FILES);
    this->Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(kSourceSide); }, IDC_MB_SOURCE_NAME);
    this->Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(kTargetSide); }, IDC_MB_TARGET_NAME);
    this->Bind(wxEVT_TREECOMBO_NOTIFY, &CMetabasePage::OnBoxNotify, this);
    this->Bind(
        EVT_TAB_COMBO_SELECTED, [this](wxCommandEvent&) { OnTypeChanged(); }, IDC_MB_TYPE);
}

// A file name is stored only after a listing was fetched and found on disk, so an empty name means
// there is nothing to delete.
template <class PageBase>
CMetabasePage<PageBase>::~CMetabasePage() {
    // The listings are the page's own temporary files.
    if (!m_source_xml.empty()) GuiDeletePlainFile(m_source_xml);
    if (!m_target_xml.empty()) GuiDeletePlainFile(m_target_xml);
}

// The conf handle the page reads from and writes to. A job document takes precedence; otherwise
// the handle belongs to the job configuration being edited in the distribution document.
template <class PageBase>
conf_handle* CMetabasePage<PageBase>::Handle() const {
    if (m_pReplicationDoc != nullptr) return JobHandleOf(m_pReplicationDoc);
    return HandleOfObject(EditedJobConfiguration(m_pDistributionDoc));
}

// False for a job page, which has no distribution document.
template <class PageBase>
BOOL CMetabasePage<PageBase>::EdgeMode() const {
    return m_pDistributionDoc != nullptr && m_pDistributionDoc->m_edge_mode;
}

// Replaces the two placeholders by real tree boxes. The new box is put after its placeholder in
// the tab order before the placeholder is destroyed, so it inherits that place in the keyboard
// order. A repeated call returns at once, as the placeholders are gone by then. If a placeholder
// isn't found, the box stays null and OnInitDialog gives up.
template <class PageBase>
void CMetabasePage<PageBase>::MakeBoxes() {
    if (m_source_box != nullptr) return;
    auto make = [this](int id, const char* caption) {
        wxWindow* placeholder = this->FindWindow(id);
        GUI_ASSERT_RET(placeholder != nullptr, static_cast<CTreeComboBox*>(nullptr));
        auto* box = new CTreeComboBox(this, id, caption, placeholder->GetPosition(),
                                      placeholder->GetSize());
        box->MoveAfterInTabOrder(placeholder);
        placeholder->Destroy();
        return box;
    };
    m_source_box = make(IDC_MB_SOURCE_NAME, "Source Name");
    m_target_box = make(IDC_MB_TARGET_NAME, "Target Name");
}

template <class PageBase>
void CMetabasePage<PageBase>::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_MB_TYPE, m_type_list);
    DDX_Check(&dx, IDC_MB_DISTRIBUTE, m_distribute);
    DDX_Check(&dx, IDC_MB_NO_WEB_SITE_FILES, m_no_web_site_files);
    DDX_Check(&dx, IDC_MB_BACKUP, m_values.backup);
    DDX_Check(&dx, IDC_MB_INCLUDE_INHERIT, m_values.includeInherit);
    if (dx.m_bSaveAndValidate) {
        // With nothing selected the last index is kept: wxNOT_FOUND is -1 and would index
        // kTypeItems out of range.
        if (m_type_list.GetSelection() != wxNOT_FOUND) m_type_index = m_type_list.GetSelection();
        // The two check boxes are stored together through SetDistribution, so m_values has to be
        // told again whenever either of them changes.
        m_values.SetDistribution(m_distribute, m_no_web_site_files);
    }
}

// Maps a type index to its tab. Both pool types use the class CTabAppPool but have separate
// objects. An unknown index gives null, which callers don't test for, so they pass only 0 to 3 or
// an index already matched to a type.
template <class PageBase>
CTabPageES* CMetabasePage<PageBase>::TabOf(int index) {
    switch (index) {
        case kTypeWebSite:
            return &m_tab_web_site;
        case kTypeVirtualDirectory:
            return &m_tab_virtual_directory;
        case kTypeApplicationPool:
            return &m_tab_app_pool;
        case kTypeAllApplicationPools:
            return &m_tab_all_app_pools;
        default:
            return nullptr;
    }
}

// Fills the type list and creates the four tabs. It needs m_target_box, both to work out how far
// down the tabs go and to place them in the keyboard order, so MakeBoxes must have run.
template <class PageBase>
void CMetabasePage<PageBase>::SetUpTypeList() {
    // The list places its tabs inside the page's size, which the sheet has
    // not given it yet.
    const wxSize full = this->ConvertDialogToPixels(wxSize(kTemplate.cx, kTemplate.cy));
    if (this->GetSize().y < full.y) this->SetSize(full);
    CResourceLoader loader;
    m_type_images.Create(16, 16, true, 4);
    for (int id : kListIcons) m_type_images.Add(loader.LoadIcon(id, 16, 16, 0));
    m_type_list.SetImageList(&m_type_images);
    m_type_list.SetShowImages(TRUE);
    // The tabs go under the Target Name box, after it in the keyboard order.
    const int offset = m_target_box->GetRect().GetBottom() - m_type_list.GetRect().GetBottom() +
                       this->ConvertDialogToPixels(wxSize(0, 4)).y;
    // The offset is measured from the bottom of the type list, so it spans the source and target
    // rows in between plus a gap of 4 dialog units.
    m_type_list.SetPageOffset(offset);
    m_type_list.SetInsertAfter(m_target_box);
    for (int index = 0; index < 4; ++index) {
        auto* tab = static_cast<CMetabaseTab*>(TabOf(index));
        // The tab gets its documents before its window is created, so they are already set while
        // CreatePage runs.
        tab->SetOwner(m_pReplicationDoc, m_pDistributionDoc);
        tab->CreatePage(this);
        m_type_list.AddTab(kTypeItems[index].text, static_cast<uint32_t>(index), tab);
        m_type_list.SetItemImage(index, kTypeItems[index].listImage);
    }
    // Done last, so that the texts of the tabs just created are among the children it goes
    // through.
    ReplaceWindowChildrenTextJ5ToQMT(this, m_pReplicationDoc != nullptr);
}

// The type list places a tab from screen positions, which a page not yet
// shown does not have: the first places are set here.
template <class PageBase>
void CMetabasePage<PageBase>::PlaceTabs() {
    // Only x is a position; y is the gap below the Target Name box and is added to that box's
    // bottom edge.
    const wxPoint at = this->ConvertDialogToPixels(wxPoint(7, 4));
    for (int index = 0; index < 4; ++index) {
        CTabPageES* tab = TabOf(index);
        const ui::DialogTemplate* made = tab->GetTemplate();
        const wxSize size = this->ConvertDialogToPixels(wxSize(made->cx, made->cy));
        tab->SetSize(at.x, m_target_box->GetRect().GetBottom() + at.y, size.x, size.y);
    }
}

// Prepares both boxes once, after the values were read. A view-only page gets icons and texts but
// no element classes, since it never loads a listing. The texts are set here as well because
// DecideAboutXmlKind returns early for such a page.
template <class PageBase>
void CMetabasePage<PageBase>::SetUpTrees() {
    for (CTreeComboBox* box : {m_source_box, m_target_box}) {
        box->SetImageList(kTreeIcons, -1);
        if (m_page_view_only) continue;
        CXmlDocument& document = box->GetXmlDocument();
        document.SetDataTypes(ElementClasses());
        document.SetDisplayAttributeName("name");
        // The "location" attribute identifies an element, while "name" is what the tree shows.
        // OnBoxNotify stores the same attribute as the key of a picked name.
        document.SetKeyAttributeName("location");
    }
    for (MetabaseSide side : {kSourceSide, kTargetSide}) {
        const MetabaseName* name = m_values.NameOf(side);
        // A null name means the current type has none for this side; the box is then emptied and
        // loses its icon.
        Box(side)->SetText(name != nullptr ? name->name : CString());
        Box(side)->SetIconByIndex(name != nullptr ? kTypeItems[m_type_index].treeImage : -1);
    }
    m_source_browse = !m_page_view_only;
    // A distribution's target names differ per edge: browsed in edge mode only.
    m_target_browse = !m_page_view_only && (m_pReplicationDoc != nullptr || EdgeMode());
    m_source_box->SetReadOnly(m_page_view_only);
    m_target_box->SetReadOnly(m_page_view_only);
}

// The order of the steps matters. The boxes exist before the type list is set up around them, the
// values are read before a tab is selected from them, and the trees are prepared before the
// current type is applied to them. m_initialised is set last, so that after an earlier return OnOK
// writes nothing over the stored settings.
template <class PageBase>
BOOL CMetabasePage<PageBase>::OnInitDialog() {
    FunctionTrace trace("CMetabaseProp::OnInitDialog()");
    PageBase::OnInitDialog();
    MakeBoxes();
    GUI_ASSERT_RET(m_source_box != nullptr && m_target_box != nullptr, FALSE);
    SetUpTypeList();

    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    m_page_view_only = m_pReplicationDoc != nullptr ? m_pReplicationDoc->m_view_only
                                                    : m_pDistributionDoc->m_view_only;
    if (!m_values.Read(handle)) {
        new_dbg_str(kConsoleTraceMask,
                    "CMetabaseProp::OnInitDialog:: Error conf_get_(string/int/bool)_field_by_const "
                    "%s\n",
                    err_get_error_msg());
        CheckError(this, GuiFormat(kGuiInitFailed), kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        // Without readable settings the page has nothing valid to show, so the whole sheet is told
        // to cancel.
        PostCancelToSheet(this);
        return FALSE;
    }
    m_distribute = m_values.Distribute();
    // In the stored replication type, 1 stands for distributing without the web site files.
    m_no_web_site_files = m_values.replicationType == 1;
    m_type_index = m_values.TypeIndex();
    // Selected while the list doesn't yet notify its parent, so OnTypeChanged doesn't run on a
    // half-prepared page.
    m_type_list.SelectTab(m_type_index);
    // Only the operator's choices from now on.
    m_type_list.SetNotifyParent(TRUE);
    PlaceTabs();

    SetUpTrees();
    DecideAboutXmlKind(kSourceSide);
    DecideAboutXmlKind(kTargetSide);
    ApplyEnabling();
    this->UpdateData(FALSE);
    m_initialised = TRUE;
    return TRUE;
}

// Fits one box to the current type: which classes its tree shows, which can be chosen, and the
// name and icon in the box. It runs for both sides at the start and after each change of type, and
// expects m_type_index and m_values to agree on the type already.
template <class PageBase>
void CMetabasePage<PageBase>::DecideAboutXmlKind(MetabaseSide side) {
    if (m_page_view_only) return;
    CTreeComboBox* box = Box(side);
    CXmlDocument& document = box->GetXmlDocument();
    // Everything is switched off first because the document keeps its flags between calls. After a
    // change from virtual directory to application pool, kWebServer would otherwise still be
    // listed.
    document.SetAllVisible(0);
    document.SetAllSelectable(0);
    document.SetAllToolTip(0);
    const TreeSwitches switches = SwitchesFor(m_type_index);
    for (const char* name : switches.listed) document.SetDataTypeVisible(name, 1);
    for (const char* name : switches.selectable) document.SetDataTypeSelectable(name, 1);
    for (const char* name : switches.tooltip) document.SetDataTypeToolTip(name, 1);
    // Path mode goes with virtual directories, the one type whose name ValidatePage may reject for
    // lacking a full path.
    box->SetPathMode(m_type_index == kTypeVirtualDirectory);
    const MetabaseName* name = m_values.NameOf(side);
    box->SetIconByIndex(name != nullptr ? kTypeItems[m_type_index].treeImage : -1);
    box->SetText(name != nullptr ? name->name : CString());
    // Comes after the flags, so that the tree is refreshed with the new ones.
    box->RefreshTree();
}

// Carries the page's type index over into m_values, whose NameOf and AnyReplicateAll answer
// without being given a type.
template <class PageBase>
void CMetabasePage<PageBase>::SetRadioMembers() {
    m_values.SetType(m_type_index);
}

// Brings all enabled states in line with the distribute check box, the view-only flag and the
// replicate-all choice. It reads members, not controls, so UpdateData(TRUE) has to come first
// after a click.
template <class PageBase>
void CMetabasePage<PageBase>::ApplyEnabling() {
    m_tab_web_site.EnablePage(m_distribute);
    m_tab_virtual_directory.EnablePage(m_distribute);
    m_tab_app_pool.EnablePage(m_distribute && !m_page_view_only);
    m_tab_all_app_pools.EnablePage(m_distribute && !m_page_view_only);

    // When everything of a kind is replicated there is no single element to pick, so the
    // drop-downs are locked even though distribution is on.
    const BOOL locked = !m_distribute || m_page_view_only || m_values.AnyReplicateAll();
    m_source_box->SetDropDownEnabled(!locked);
    m_target_box->SetDropDownEnabled(!locked);

    // The tabs are left out of the general pass because their state was set just above and follows
    // other rules. The scroll bar is left out so that a disabled page can still be scrolled.
    std::vector<wxWindow*> except{&m_tab_web_site, &m_tab_virtual_directory, &m_tab_app_pool,
                                  &m_tab_all_app_pools};
    if (this->GetScrollBar() != nullptr) except.push_back(this->GetScrollBar());
    const std::vector<int> distributeOnly{IDC_MB_DISTRIBUTE};
    if (m_page_view_only) {
        EnableWindowChildren(this, FALSE, nullptr, &except);
    } else if (m_distribute) {
        EnableWindowChildren(this, TRUE, nullptr, &except);
    } else {
        // The Distribute check box is passed apart from the rest, since it is the control that
        // turns the others on again.
        EnableWindowChildren(this, FALSE, &distributeOnly, &except);
    }
}

// Switching distribution off also clears the "no web site files" choice, stores the pair again and
// shows the cleared box. The other options keep their values, so switching it on again brings them
// back.
template <class PageBase>
void CMetabasePage<PageBase>::OnDistribute() {
    FunctionTrace trace("CMetabaseProp::OnDistribute()");
    this->UpdateData(TRUE);
    ApplyEnabling();
    if (!m_distribute) {
        m_no_web_site_files = FALSE;
        m_values.SetDistribution(m_distribute, m_no_web_site_files);
        this->UpdateData(FALSE);
    }
}

// UpdateData picks up the new index first, then SetRadioMembers passes it to m_values. Only after
// that do the boxes ask for their names and ApplyEnabling for the replicate-all state; earlier
// they would still get the answers for the old type.
template <class PageBase>
void CMetabasePage<PageBase>::OnTypeChanged() {
    FunctionTrace trace("CMetabaseProp::OnTypeChanged()");
    this->UpdateData(TRUE);
    PlaceTabs();
    SetRadioMembers();
    DecideAboutXmlKind(kSourceSide);
    DecideAboutXmlKind(kTargetSide);
    ApplyEnabling();
}

// Keeps the stored name in step with its box. Picking an element stores its location as key, its
// text as name and sets keyGiven. Typing afterwards stores the new text but drops the key, because
// the location belonged to the element picked before.
template <class PageBase>
void CMetabasePage<PageBase>::OnBoxNotify(wxCommandEvent& event) {
    const MetabaseSide side = event.GetId() == IDC_MB_SOURCE_NAME ? kSourceSide : kTargetSide;
    // The line above treats any id other than the source's as the target's, so foreign ids are
    // turned away here before the side is used.
    if (event.GetId() != IDC_MB_SOURCE_NAME && event.GetId() != IDC_MB_TARGET_NAME) return;
    this->UpdateData(TRUE);
    MetabaseName* name = m_values.NameOf(side);
    if (event.GetInt() == kNameEdited) {
        if (name == nullptr) return;
        name->name = Box(side)->GetText();
        name->key.clear();
        name->keyGiven = FALSE;
    } else if (event.GetInt() == kNamePicked) {
        // With replicate-all there is no single element to store, so a pick is ignored.
        if (m_values.AnyReplicateAll() || name == nullptr) return;
        name->key = Box(side)->GetChosenElement().GetAttribute("location");
        name->name = Box(side)->GetText();
        name->keyGiven = TRUE;
    }
}

// Loads a box's listing when it is first pressed. Once the box is marked as loaded, later presses
// return at once; after a failure it is marked as not loaded, so the next press tries again.
template <class PageBase>
void CMetabasePage<PageBase>::OnBrowse(MetabaseSide side) {
    FunctionTrace trace("CMetabaseProp::OnBrowse()");
    CTreeComboBox* box = Box(side);
    if (!MayBrowse(side) || box->IsLoaded()) return;
    // Only a job that isn't an upload counts as coming from the satellite; a distribution always
    // passes FALSE and is told apart by the first argument of BrowseOnSatellite.
    const BOOL fromSatellite =
        m_pReplicationDoc != nullptr && !m_pReplicationDoc->m_is_upload ? TRUE : FALSE;
    const bool remote = BrowseOnSatellite(m_pDistributionDoc != nullptr, fromSatellite, side);
    CString& file = side == kSourceSide ? m_source_xml : m_target_xml;
    if (!GetXmlFileName(remote, side == kSourceSide, file)) {
        box->SetLoaded(FALSE);
        return;
    }
    // The file name has to be set before the refresh, which builds the tree from it.
    box->GetXmlDocument().SetFileName(file);
    box->RefreshTree();
    box->SetLoaded(TRUE);
}

// Adds the host to the message where one is known. With host "edge1" the text goes on with "on
// <edge1>"; with no host and hostKnown false it says that the edge name is missing; with no host
// but hostKnown true it stays as it is. Always returns FALSE, so a caller can return its result
// directly.
template <class PageBase>
BOOL CMetabasePage<PageBase>::ShowBrowseFailure(const CString& text, const CString& host,
                                                BOOL hostKnown) {
    CString shown = text;
    if (!host.empty()) {
        shown += "\non <" + host + ">\n";
    } else if (!hostKnown) {
        shown += ".\nEdge name is missing.\n";
    }
    CheckError(this, ReplaceTextJ5ToQMT(shown), kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
    return FALSE;
}

// Both ways end with a file name in the local buffer, and fileName is changed only on success, so
// a failed call leaves the page's stored name alone. The source flag affects nothing but the
// wording of the error.
template <class PageBase>
BOOL CMetabasePage<PageBase>::GetXmlFileName(BOOL remote, BOOL source, CString& fileName) {
    FunctionTrace trace("CMetabaseProp::GetXmlFileName()");
    RemoteCallCursor cursor;
    CString text;
    text.Printf("Error in browsing Metabase %s name", source ? "source" : "target");
    char name[PATH_MAX] = {};
    if (!remote) {
        if (!Browse(CenterSession(), name, sizeof(name))) {
            CheckError(this, text, kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
            return FALSE;
        }
    } else {
        CString host;
        // Only a distribution in edge mode names its host here. Otherwise host stays empty and
        // null is passed on, leaving the conf handle to identify the satellite.
        if (EdgeMode() && m_pDistributionDoc->GetCurrentEdge() != nullptr)
            host = m_pDistributionDoc->GetCurrentEdge()->GetName();
        conf_handle* handle = Handle();
        nodelink_session* satellite = nullptr;
        CStringToUTF8 hostText(host);
        const int allocated =
            AllocateSatelliteSession(&satellite, handle, host.empty() ? nullptr : hostText.c_str(),
                                     nullptr, nullptr, nullptr, FALSE, 0);
        // The operator cancelled the logon: nothing to say.
        if (allocated == kSatelliteSessionCancelled) return FALSE;
        if (allocated != kSatelliteSessionReady) {
            // The configured node name is looked up only now, for the message. If that fails too,
            // the error goes to the trace and no box is shown.
            if (host.empty() && !KeyReader{handle}.Text(kKeyRemoteNode, host).ok) {
                new_dbg_str(kConsoleTraceMask, "CMetabaseProp::GetXmlFileName() - %s\n",
                            err_get_error_msg());
                return FALSE;
            }
            return ShowBrowseFailure(text, host, FALSE);
        }
        const int browsed = BrowseSatellite(CenterSession(), satellite, name, sizeof(name));
        // Freed before the result is tested, so the session is released whether or not the browse
        // succeeded.
        FreeSatelliteSession(&satellite);
        if (!browsed) return ShowBrowseFailure(text, host, TRUE);
    }
    const CString received = CStringU(name);
    // The call can succeed without the file being there; this is traced only, and the caller
    // leaves the box unloaded.
    if (!GuiFileExist(received)) {
        new_dbg_str(kConsoleTraceMask, "CMetabaseProp::GetXmlFileName() - missing tmp file <%s>\n",
                    name);
        return FALSE;
    }
    fileName = received;
    return TRUE;
}

// A name can be compared only with a listing that was fetched. If the operator typed it without
// opening the box, it is accepted unchecked. The leading :: selects the free function, which this
// member's name hides.
template <class PageBase>
BOOL CMetabasePage<PageBase>::CheckSourceNameExist(MetabaseName& source) {
    if (!m_source_box->IsLoaded()) return TRUE;
    if (::CheckSourceNameExist(&m_source_box->GetXmlDocument(), source)) return TRUE;
    DisplayString(this, GuiFormat(kGuiUnknownSource, CStringToUTF8(source.name).c_str()), kCaption,
                  MB_OK | MB_ICONSTOP);
    FocusBox(m_source_box, true);
    return FALSE;
}

// Checks from the general to the particular: first the names themselves, then the source against
// the listing, then the current type's tab. A view-only page and one with distribution off pass at
// once, as they have nothing to check. Each failed check of a name shows a message and moves the
// focus to the box concerned.
template <class PageBase>
BOOL CMetabasePage<PageBase>::ValidatePage() {
    FunctionTrace trace("CMetabaseProp::ValidatePage()");
    if (m_page_view_only) return TRUE;
    if (!this->UpdateData(TRUE)) return FALSE;
    if (!m_distribute) return TRUE;
    err_clear_error_stack();
    const MetabaseNameCheck check = CheckMetabaseNames(m_values);
    switch (check.problem) {
        case MetabaseNameProblem::kMissing:
            DisplayString(this, GuiFormat(kGuiPleaseEnter, CStringToUTF8(check.subject).c_str()),
                          kCaption, MB_OK | MB_ICONWARNING);
            FocusBox(Box(check.side), false);
            return FALSE;
        case MetabaseNameProblem::kNoFullPath:
            CheckError(this, GuiFormat(kGuiValidationFailure), kCaption, TRUE, MB_OK | MB_ICONSTOP,
                       FALSE);
            FocusBox(Box(check.side), true);
            return FALSE;
        default:
            break;
    }
    // Only web sites and single application pools have their source looked up in the listing;
    // virtual directories and all application pools go straight to their tab's own check.
    switch (m_type_index) {
        case kTypeWebSite:
        case kTypeApplicationPool:
            if (!CheckSourceNameExist(m_values.names[m_type_index][kSourceSide])) return FALSE;
            return TabOf(m_type_index)->ValidatePage();
        case kTypeVirtualDirectory:
        case kTypeAllApplicationPools:
            return TabOf(m_type_index)->ValidatePage();
        default:
            return TRUE;
    }
}

// Returning FALSE keeps the operator on the page until the input passes.
template <class PageBase>
BOOL CMetabasePage<PageBase>::OnKillActive() {
    return ValidatePage();
}

template <class PageBase>
void CMetabasePage<PageBase>::FailSave() {
    CheckError(this, GuiFormat(kGuiSaveFailed, "job metabase"), kCaption, TRUE, MB_OK | MB_ICONSTOP,
               FALSE);
}

// Writes the page's values first and then the tabs'. The base class's OnOK is reached only when
// each of these steps succeeded; a failure shows the save message and returns before it.
template <class PageBase>
void CMetabasePage<PageBase>::OnOK() {
    FunctionTrace trace("CMetabaseProp::OnOK()");
    if (!m_initialised || m_page_view_only) return;
    this->UpdateData(TRUE);
    conf_handle* handle = Handle();
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!m_values.Write(handle)) {
        new_dbg_str(kConsoleTraceMask,
                    "CMetabaseProp::OnInitDialog:: Error conf_set_(string/int/bool)_field_by_const "
                    "%s\n",
                    err_get_error_msg());
        FailSave();
        return;
    }
    if (m_distribute) {
        // The two pool tabs stand for the same part of the settings, so just one is saved, chosen
        // by appPoolReplicateAll. The web site and virtual directory tabs are both saved,
        // whichever type is selected.
        CTabPageES* appPool = m_values.appPoolReplicateAll
                                  ? static_cast<CTabPageES*>(&m_tab_all_app_pools)
                                  : &m_tab_app_pool;
        for (CTabPageES* tab : {static_cast<CTabPageES*>(&m_tab_web_site),
                                static_cast<CTabPageES*>(&m_tab_virtual_directory), appPool}) {
            if (!tab->SavePage()) {
                new_dbg_str(kConsoleTraceMask,
                            "CMetabaseProp::OnInitDialog:: Error saving the pages - %s\n",
                            err_get_error_msg());
                FailSave();
                return;
            }
        }
    }
    PageBase::OnOK();
}

// The member definitions are in this source file, so the two versions in use are instantiated here
// to match the extern declarations in the header. A third base class would need a line in both
// places.
template class CMetabasePage<CJobPage>;
template class CMetabasePage<CDistributionPage>;

// Sets one of the page's two document pointers and leaves the other null; Handle and the view-only
// test tell the two sheets apart by that.
void CMetabaseProp::SetDocument(CReplicationDoc* document) {
    CJobPage::SetDocument(document);
    m_pReplicationDoc = document;
}

void CDistributionMetabaseProp::SetDocument(CDistributionDoc* document) {
    CDistributionPage::SetDocument(document);
    m_pDistributionDoc = document;
}

namespace {

// The distribution sheet's factory, chained before whatever was installed.
const bool g_installed = [] {
    DistributionPageFactory previous = SetDistributionPageFactory(nullptr);
    SetDistributionPageFactory(
        [previous](DistributionPage page,
                   const CString& caption) -> std::unique_ptr<CDistributionPage> {
            if (page == DistributionPage::Metabase)
                return std::make_unique<CDistributionMetabaseProp>();
            return previous ? previous(page, caption) : nullptr;
        });
    return true;
}();

}  // namespace

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
