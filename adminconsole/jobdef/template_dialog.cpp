/*
 * Lists the stored templates of one place, local or on the controller, and lets the operator load,
 * save, update, copy, rename, remove or submit them. FillList is the hub: it enumerates the chosen
 * place, hangs a pointer to each stored object on its row and keeps the objects in entries_ until
 * the next refill, so a pointer taken from a row must not be used after it. Selecting a row passes
 * its name and kind to m_name and m_type, from which the button actions work. Calls about
 * controller templates run off the window thread, those about local ones directly. OK leaves its
 * result in m_name, m_type, m_old_type and m_overwrite.
 */
#include "jobdef/template_dialog.h"

#include <wx/choice.h>
#include <wx/utils.h>

#include <algorithm>
#include <utility>

#include "baselib.h"
#include "baselib/errors.h"
#include "console_images.inc"
#include "controls/resource_loader.h"
#include "controls/small_dialogs.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/job_submission.h"
#include "jobdef/replication_dialog.h"
#include "jobdef/replication_doc.h"
#include "jobdef/template_names.h"
#include "joblists/shared_dialogs.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "shell/help.h"
#include "shell/preferences_doc.h"
#include "shell/replicationutil.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"
#include "ui/resources.h"
#include "ui/run_blocking.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Template";
// The job dialogs' mode that edits a template.
constexpr int kTemplateUpdateMode = 132;

constexpr ui::ControlSpec kTemplateControls[] = {
    {-1, ControlKind::Static, "Template L&ocation:", true, 0, {7, 9, 66, 8}},
    {IDC_TEMPLATE_LOCATION, ControlKind::ComboBox, "", true, 1, {75, 7, 130, 60}},
    {-1, ControlKind::Static, "T&emplate Name:", true, 2, {7, 25, 66, 8}},
    {IDC_TEMPLATE_NAME, ControlKind::Edit, "", true, 3, {75, 23, 130, 12}},
    {IDC_TEMPLATE_LIST, ControlKind::List, "", true, 4, {7, 41, 198, 138}},
    {IDC_TEMPLATE_COUNT, ControlKind::Static, "Number of Templates:", true, 5, {7, 184, 198, 8}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 6, {212, 7, 50, 14}},
    {IDC_TEMPLATE_UPDATE, ControlKind::PushButton, "&Update", true, 7, {212, 29, 50, 14}},
    {IDC_TEMPLATE_COPY, ControlKind::PushButton, "&Copy", true, 8, {212, 47, 50, 14}},
    {IDC_TEMPLATE_RENAME, ControlKind::PushButton, "Re&name", true, 9, {212, 65, 50, 14}},
    {IDC_TEMPLATE_REMOVE, ControlKind::PushButton, "Re&move", true, 10, {212, 83, 50, 14}},
    {IDC_TEMPLATE_SUBMIT, ControlKind::PushButton, "&Submit", true, 11, {212, 101, 50, 14}},
    {IDC_TEMPLATE_HELP, ControlKind::PushButton, "&Help", true, 12, {212, 145, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Cl&ose", true, 13, {212, 165, 50, 14}},
};

constexpr ui::DialogTemplate kTemplateDialog{IDD_TEMPLATE, "Template Search", 269, 198,
                                             kTemplateControls};
// Registered while static objects are set up, so that the constructor can name the dialog by
// IDD_TEMPLATE alone.
const bool g_registered = RegisterSharedDialog(kTemplateDialog);

constexpr ui::ImageData kTemplateIcon[] = {{16, 16, kImage_template_icon_16},
                                           {32, 32, kImage_template_icon_32}};
constexpr ui::IconResource kIcons[] = {{IDI_TEMPLATE, kTemplateIcon}};
constexpr ui::BitmapResource kBitmaps[] = {{kTemplateKindsBitmap, {64, 16, kImage_template_strip}}};
constexpr ui::StringResource kStrings[] = {
    {IDS_TEMPLATE_CREATE_ERROR, "Problem creating a template"},
    {IDS_TEMPLATE_OFFLINE,
     "You are currently in \"Offline\" mode and your preferred templates location is "
     "remote.\nOnly local templates are available.\n"},
};
constexpr ui::ResourceTable kResources{.strings = kStrings, .icons = kIcons, .bitmaps = kBitmaps};

// The constructor does the work: the one static object below registers the icon, the strip and the
// texts before a dialog asks for them.
struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kResources); }
};
Registration g_resources;

// A static inside a function is built at its first use, so a factory can be set from another
// source's static initialiser whatever order those run in.
TemplateDistributionFactory& DistributionFactory() {
    static TemplateDistributionFactory factory;
    return factory;
}

bool Connected() {
    return JobCalls().centerConnected() != FALSE;
}

// The distribution document, or null with the reason on the error stack.
std::unique_ptr<TemplateDistribution> NewDistribution() {
    // An unset factory and a factory that returns null end alike: the reason goes on the error
    // stack. Callers therefore show an empty text of their own together with the stack.
    if (DistributionFactory()) {
        if (auto document = DistributionFactory()()) return document;
    }
    err_set_error(ERR_GEN_GENERAL, "the distribution document is not there");
    return nullptr;
}

// A null entry or a null name gives an empty string, so callers need no test of their own. The
// stored names are UTF-8.
CString EntryName(const nodelink_stored_object* entry) {
    return entry != nullptr && entry->object_name != nullptr ? CString::FromUTF8(entry->object_name)
                                                             : CString();
}

void ShowError(wxWindow* parent, const CString& text, BOOL withStack) {
    CheckError(parent, text, kCaption, withStack, MB_OK | MB_ICONERROR, FALSE);
}

}  // namespace

// Returns the factory it replaces, so that a caller can put the old one back. An empty factory
// makes NewDistribution fail.
TemplateDistributionFactory SetTemplateDistributionFactory(TemplateDistributionFactory factory) {
    return std::exchange(DistributionFactory(), std::move(factory));
}

TemplatePlace GetTemplatePlacePreference() {
    CPreferencesDoc* preferences = g_consoleGlobals.pPreferencesDoc;
    // Without a preferences document the default TemplatePlace is used, and the setter below drops
    // the choice.
    if (preferences == nullptr) return {};
    return {preferences->m_TemplateLocation != 0, preferences->m_TemplateType != 0};
}

void SetTemplatePlacePreference(TemplatePlace place) {
    CPreferencesDoc* preferences = g_consoleGlobals.pPreferencesDoc;
    if (preferences == nullptr) return;
    preferences->m_TemplateLocation = place.onController ? 1 : 0;
    preferences->m_TemplateType = place.common ? 1 : 0;
}

// Starts from the place kept in the preferences. OnInitDialog can still fall back to local
// templates when there is no connection.
CTemplateDialog::CTemplateDialog(wxWindow* parent) : ui::Dialog(IDD_TEMPLATE, parent) {
    (void)g_registered;
    TemplatePlace place = GetTemplatePlacePreference();
    m_on_controller = place.onController ? 1 : 0;
    m_common = place.common ? 1 : 0;
    Bind(wxEVT_LIST_ITEM_SELECTED, &CTemplateDialog::OnListItem, this, IDC_TEMPLATE_LIST);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CTemplateDialog::OnListItem, this, IDC_TEMPLATE_LIST);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CTemplateDialog::OnListActivated, this, IDC_TEMPLATE_LIST);
    Bind(wxEVT_LIST_COL_CLICK, &CTemplateDialog::OnColumnClick, this, IDC_TEMPLATE_LIST);
    Bind(wxEVT_AUTOCOMPLETE_NOTIFY, &CTemplateDialog::OnAutoComplete, this, IDC_TEMPLATE_NAME);
    Bind(wxEVT_TEXT, &CTemplateDialog::OnNameChange, this, IDC_TEMPLATE_NAME);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeComboTemplateLocation(); },
        IDC_TEMPLATE_LOCATION);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonTemplateUpdate(); }, IDC_TEMPLATE_UPDATE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { TemplateRenameCopy(FALSE); }, IDC_TEMPLATE_COPY);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { TemplateRenameCopy(TRUE); }, IDC_TEMPLATE_RENAME);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonRemove(); }, IDC_TEMPLATE_REMOVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonSubmit(); }, IDC_TEMPLATE_SUBMIT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonHelpTemplate(); }, IDC_TEMPLATE_HELP);
    // The hook sees a key before the focused control does. Plain F1 is used up here; other keys,
    // and F1 with a modifier, must be skipped or typing in the dialog would stop working.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers()) {
            OnButtonHelpTemplate();
            return;
        }
        event.Skip();
    });
    // These six depend on the selection and the name, so their state is worked out at idle time
    // instead of in each handler.
    for (int id : std::initializer_list<int>{IDOK, IDC_TEMPLATE_UPDATE, IDC_TEMPLATE_COPY,
                                             IDC_TEMPLATE_RENAME, IDC_TEMPLATE_REMOVE,
                                             IDC_TEMPLATE_SUBMIT}) {
        Bind(wxEVT_UPDATE_UI, &CTemplateDialog::OnUpdateButtons, this, id);
    }
}

CTemplateDialog::~CTemplateDialog() {
    // The rows hold bare pointers to the stored objects, so they go before CloseEnumerations frees
    // those objects.
    if (wxListCtrl* list = List()) list->DeleteAllItems();
    CloseEnumerations();
}

wxListCtrl* CTemplateDialog::List() const {
    return dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_TEMPLATE_LIST));
}

void CTemplateDialog::DoDataExchange(ui::DataExchange& dx) {
    // The count goes first: writing the name reads the fields again (the
    // name edit's change does), which must find the new count.
    DDX_Text(&dx, IDC_TEMPLATE_COUNT, m_count_text);
    DDX_Text(&dx, IDC_TEMPLATE_NAME, m_name);
    // The file name rule applies to a name about to be saved; in the other modes the name has to
    // match a listed template instead.
    if (m_mode == kTemplateSaveMode) DDV_WindowsFileName(&dx, IDC_TEMPLATE_NAME, m_name);
}

// Builds the list and the location box, settles the place, fills the list and then sets the texts
// for the mode. The place must be final before FillList, which enumerates by it.
BOOL CTemplateDialog::OnInitDialog() {
    FunctionTrace trace("CTemplateDialog::OnInitDialog");
    ui::Dialog::OnInitDialog();
    CResourceLoader loader;
    wxIcon icon = loader.LoadIcon(IDI_TEMPLATE, 32, 32, LR_DEFAULTCOLOR);
    if (icon.IsOk()) SetIcon(icon);
    wxListCtrl* list = List();
    GUI_ASSERT_RET(list != nullptr, FALSE);

    images_ = std::make_unique<wxImageList>(16, 16, true, 4);
    wxBitmap strip = loader.LoadImage(kTemplateKindsBitmap, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    // The 64 by 16 strip holds four cells of 16 by 16, which the row images refer to by index;
    // magenta marks the transparent pixels.
    if (strip.IsOk()) images_->Add(strip, wxColour(255, 0, 255));
    // SetImageList does not take ownership, so the images stay in the member images_ and not in a
    // local object.
    list->SetImageList(images_.get(), wxIMAGE_LIST_SMALL);
    int width = list->GetClientSize().GetWidth();
    // Both widths are rounded down, so together they never exceed the client width: 190 pixels
    // give 123 and 66.
    list->InsertColumn(0, "Template Name", wxLIST_FORMAT_LEFT, width * 65 / 100);
    list->InsertColumn(1, "Type", wxLIST_FORMAT_LEFT, width * 35 / 100);

    InitCombo();
    m_edit.SubclassWindow(GetDlgItem(IDC_TEMPLATE_NAME));
    m_edit.Init();

    // Offline, just local templates can be listed. The message appears only if the preferred place
    // was remote, and the stored preference is not touched here.
    if (!Connected()) {
        if (m_on_controller) {
            DisplayStringIDs(this, IDS_TEMPLATE_OFFLINE, kCaption, MB_OK | MB_ICONINFORMATION);
        }
        m_on_controller = 0;
    }
    // Clears the flag by which FillList starts the second enumeration, so other consoles list
    // replication templates only.
    if (!IsJ5Console()) m_show_distribution = 0;

    FillList();
    if (list->GetItemCount() > 0) SelectRow(0, true);

    bool save = m_mode == kTemplateSaveMode;
    SetTitle(save ? "Save Template" : "Load Template");
    if (wxWindow* ok = GetDlgItem(IDOK)) ok->SetLabel(save ? "&Save" : "&Load");
    ReplaceWindowChildrenTextJ5ToQMT(this);
    UpdateData(FALSE);
    // Set after the members have been written to the fields. Before that, the UpdateData(TRUE) in
    // FillList would replace the members' starting values with the empty fields.
    initialised_ = true;
    if (save) {
        FocusName();
        // FALSE tells the dialog code that the focus has been placed already; TRUE would let it go
        // to the default control.
        return FALSE;
    }
    return TRUE;
}

void CTemplateDialog::InitCombo() {
    FunctionTrace trace("CTemplateDialog::InitCombo");
    // The template's combo box is editable; the places are a list to pick
    // from, so a choice takes its place.
    wxWindow* placeholder = GetDlgItem(IDC_TEMPLATE_LOCATION);
    auto* combo = dynamic_cast<wxChoice*>(placeholder);
    // On a repeated call the wxChoice is found at once and is simply refilled.
    if (combo == nullptr && placeholder != nullptr) {
        // The template's height is the dropped list's; the box keeps its own.
        combo = new wxChoice(placeholder->GetParent(), IDC_TEMPLATE_LOCATION,
                             placeholder->GetPosition(), wxSize(placeholder->GetSize().x, -1));
        combo->MoveAfterInTabOrder(placeholder);
        ui::SetControlSpec(combo, ui::ControlSpecOf(placeholder));
        placeholder->Destroy();
    }
    GUI_ASSERT_QUIT(combo != nullptr);
    combo->Clear();
    combo->Append("Local");
    // The entries must keep this order, because TemplatePlaceEntry and TemplatePlaceOfEntry
    // translate between a place and an index. Offline there is one entry, so index 0 is the only
    // valid selection.
    if (Connected()) {
        CString center = ReplaceTextJ5ToQMT("Center");
        combo->Append("User Specific on " + center);
        combo->Append("Common on " + center);
        combo->SetSelection(TemplatePlaceEntry(Place(), true));
    } else {
        combo->SetSelection(0);
    }
}

void CTemplateDialog::OnSelchangeComboTemplateLocation() {
    FunctionTrace trace("CTemplateDialog::OnSelchangeComboTemplateLocation");
    UpdateData(TRUE);
    // The old name belongs to the old place. It is cleared in the field too, because FillList
    // reads the fields again and would bring it back.
    m_name.clear();
    UpdateData(FALSE);
    auto* combo = dynamic_cast<wxChoice*>(GetDlgItem(IDC_TEMPLATE_LOCATION));
    TemplatePlace place = TemplatePlaceOfEntry(combo != nullptr ? combo->GetSelection() : -1);
    m_on_controller = place.onController ? 1 : 0;
    // A local place says nothing about common or user specific, so m_common keeps the last remote
    // choice.
    if (place.onController) m_common = place.common ? 1 : 0;
    FillList();
    SetTemplatePlacePreference(Place());
    if (List()->GetItemCount() > 0) SelectRow(0, true);
    UpdateData(FALSE);
    if (combo != nullptr) combo->SetFocus();
}

// Frees the stored objects and closes both enumerations. The list must have been emptied before,
// as its rows point at these objects. Clearing the vector and the two pointers makes a second call
// do nothing, as when the destructor follows an earlier close.
void CTemplateDialog::CloseEnumerations() {
    for (nodelink_stored_object* entry : entries_) nodelink_free_buffer(entry);
    entries_.clear();
    if (m_enum != nullptr) nodelink_close_stored_object_enum(m_enum);
    if (m_j5_enum != nullptr) nodelink_close_stored_object_enum(m_j5_enum);
    m_enum = nullptr;
    m_j5_enum = nullptr;
}

BOOL CTemplateDialog::AppendEntries(stored_object_search_context* enumeration) {
    wxListCtrl* list = List();
    while (nodelink_stored_object* entry = nodelink_get_next_stored_object(enumeration)) {
        // Kept before the row is made, so the object is freed by CloseEnumerations even if the
        // insertion fails.
        entries_.push_back(entry);
        int kind = static_cast<int>(entry->object_type);
        long row = list->InsertItem(list->GetItemCount(), EntryName(entry),
                                    IsDistributionTemplateKind(kind) ? kDistributionTemplateImage
                                                                     : kReplicationTemplateImage);
        GUI_ASSERT_RET(row >= 0, FALSE);
        list->SetItem(row, 1, TemplateTypeText(kind));
        // The pointer in the item data is what EntryOf returns and what CompareRows receives.
        list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(entry));
    }
    return TRUE;
}

namespace {

// The controller's templates are a remote call, made off the window
// thread; local ones are a directory read, made here, where the
// installation's folders of this thread are known.
stored_object_search_context* StartEnumeration(uint32_t kind) {
    nodelink_session* session = CenterSession();
    if (IsLocalTemplateKind(kind)) return nodelink_init_stored_object_enum(session, kind);
    // RunBlocking hands back the result of the call, so the lambda has ended before the locals it
    // refers to go out of scope.
    return ui::RunBlocking([&] { return nodelink_init_stored_object_enum(session, kind); });
}

}  // namespace

// Refills the list from the current place, then the count, the order and the word list of the name
// edit. Pointers obtained earlier through EntryOf are invalid afterwards.
BOOL CTemplateDialog::FillList() {
    FunctionTrace trace("CTemplateDialog::FillList");
    wxListCtrl* list = List();
    GUI_ASSERT_RET(list != nullptr, FALSE);
    // The UpdateData(FALSE) further down writes every field, so a name typed meanwhile has to be
    // read into m_name first.
    if (initialised_) UpdateData(TRUE);
    // Rows first, objects second: the rows must not outlive what they point at.
    list->DeleteAllItems();
    CloseEnumerations();

    TemplatePlace place = Place();
    {
        wxBusyCursor wait;
        m_enum = StartEnumeration(ReplicationTemplateKind(place));
        if (m_show_distribution) m_j5_enum = StartEnumeration(DistributionTemplateKind(place));
    }
    // An enumeration that cannot start lists nothing, without a message.
    err_clear_error_stack();
    // Both kinds share the one list. A null enumeration is passed over, while a row that cannot be
    // inserted ends the fill with FALSE.
    if (m_enum != nullptr && !AppendEntries(m_enum)) return FALSE;
    if (m_j5_enum != nullptr && !AppendEntries(m_j5_enum)) return FALSE;

    m_count_text = CString::Format("Number of templates: %d", list->GetItemCount());
    UpdateData(FALSE);
    SortList();
    // Comes after the sort, so the words are handed over in the order of the rows.
    SetEditList();
    return TRUE;
}

// Replaces the name edit's words with the names now listed. Without this step after a refill, the
// edit would go on offering names from the previous place.
void CTemplateDialog::SetEditList() {
    FunctionTrace trace("CTemplateDialog::SetEditList");
    m_edit.RemoveAll();
    std::vector<CString> words;
    wxListCtrl* list = List();
    for (int row = 0; row < list->GetItemCount(); ++row) words.push_back(list->GetItemText(row));
    m_edit.SetList(words);
}

namespace {

// wxListCtrl passes the item data of the two rows, not their indexes, so both values are the
// object pointers set by AppendEntries. Column and direction come from the shared sort state; the
// third argument is not used.
int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr) {
    auto rowOf = [](wxIntPtr data) {
        const auto* entry = reinterpret_cast<const nodelink_stored_object*>(data);
        TemplateRow row;
        row.name = EntryName(entry);
        if (entry != nullptr) row.kind = static_cast<int>(entry->object_type);
        return row;
    };
    const TemplateSortState& sort = SharedTemplateSort();
    return CompareTemplates(rowOf(first), rowOf(second), sort.column, sort.ascending);
}

}  // namespace

void CTemplateDialog::SortList() {
    List()->SortItems(CompareRows, 0);
}

const nodelink_stored_object* CTemplateDialog::EntryOf(long row) const {
    return reinterpret_cast<const nodelink_stored_object*>(List()->GetItemData(row));
}

// Copies the rows out in list order, so an index found in the result is also a row number, on
// which OnAutoComplete relies. A row without an object gets no kind.
std::vector<TemplateRow> CTemplateDialog::Rows() const {
    std::vector<TemplateRow> rows;
    wxListCtrl* list = List();
    for (long row = 0; row < list->GetItemCount(); ++row) {
        TemplateRow entry{list->GetItemText(row), std::nullopt};
        if (const nodelink_stored_object* stored = EntryOf(row)) {
            entry.kind = static_cast<int>(stored->object_type);
        }
        rows.push_back(entry);
    }
    return rows;
}

// The search runs from the top down, so the numbers come in ascending order and the first is the
// topmost selected row.
std::vector<long> CTemplateDialog::SelectedRows() const {
    std::vector<long> rows;
    wxListCtrl* list = List();
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        rows.push_back(row);
    }
    return rows;
}

void CTemplateDialog::SelectRow(int index, bool focusList) {
    wxListCtrl* list = List();
    // An index out of range is ignored, so callers can pass the smaller of a row and the count
    // less one: for an empty list that is -1, and nothing happens.
    if (index < 0 || index >= list->GetItemCount()) return;
    // Several rows can be selected at a time, so the others are deselected first to leave exactly
    // one.
    for (long row : SelectedRows()) list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list->EnsureVisible(index);
    HandleSelected();
    if (focusList) list->SetFocus();
}

void CTemplateDialog::FocusName() {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_TEMPLATE_NAME))) {
        edit->SetFocus();
        edit->SelectAll();
    }
}

// Brings m_name and the edit in line with the selection. Only a single selected row gives a name;
// with none or several the name is emptied, and m_type keeps its last value.
void CTemplateDialog::HandleSelected() {
    FunctionTrace trace("CTemplateDialog::HandleSelected");
    m_name.clear();
    std::vector<long> rows = SelectedRows();
    if (rows.size() == 1) {
        if (const nodelink_stored_object* entry = EntryOf(rows[0])) {
            m_name = EntryName(entry);
            m_type = static_cast<int>(entry->object_type);
        }
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_TEMPLATE_NAME))) {
        // ChangeValue sends no text event, so OnNameChange does not run for a name set by the
        // program.
        edit->ChangeValue(m_name);
    }
}

// The scope operator is needed, as the member would otherwise hide the free function of the same
// name. When nothing is found kind is left alone, so callers set it beforehand.
BOOL CTemplateDialog::FindTemplate(const CString& name, int& kind) const {
    std::optional<int> found = ::FindTemplate(Rows(), name);
    if (!found) return FALSE;
    kind = *found;
    return TRUE;
}

// Finds the listed spelling regardless of letter case: with "Daily" in the list, "daily" comes
// back as "Daily". Rows without a kind are passed over, and an unlisted name comes back unchanged.
CString CTemplateDialog::ListedName(const CString& name) const {
    for (const TemplateRow& row : Rows()) {
        if (row.kind && row.name.CmpNoCase(name) == 0) return row.name;
    }
    return name;
}

BOOL CTemplateDialog::CheckTemplateName(const CString& name) {
    TemplateNameContext context;
    context.place = Place();
    context.j5 = IsJ5Console();
    nodelink_session* session = CenterSession();
    // The controller is asked for its platform only with a connection and a session; otherwise the
    // answer counts as no.
    context.controllerWindows =
        Connected() && session != nullptr && nodelink_is_controller_windows(session) != 0;
    return ::CheckTemplateName(name, context, this);
}

// In save mode a listed name needs a yes to overwriting and a new one has to pass
// CheckTemplateName. In the other modes the name must be listed. Where none of this holds, the
// dialog stays open with the focus in the name.
void CTemplateDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    int kind = 0;
    if (m_mode == kTemplateSaveMode) {
        if (FindTemplate(m_name, kind)) {
            if (DisplayString(this, "Overwrite Template?", kCaption, MB_YESNO | MB_ICONQUESTION) ==
                IDYES) {
                // Records the kind of the template being replaced, along with the flag that tells
                // an overwrite from a new name.
                m_old_type = kind;
                m_overwrite = 1;
                // Names differing in letter case are two files here: the
                // save replaces the listed template under its own name.
                m_name = ListedName(m_name);
                EndDialog(IDOK);
                return;
            }
            // After a no the name stays in the edit, selected, so that it can be changed or typed
            // over.
            UpdateData(FALSE);
            FocusName();
            return;
        }
        if (CheckTemplateName(m_name)) {
            EndDialog(IDOK);
            return;
        }
        m_name.clear();
        UpdateData(FALSE);
        FocusName();
        return;
    }
    if (FindTemplate(m_name, kind)) {
        // The kind comes from the row that matches the name, since a typed name need not be the
        // row last selected.
        m_type = kind;
        EndDialog(IDOK);
        return;
    }
    DisplayString(this, "Please choose an existing template", kCaption, MB_OK | MB_ICONEXCLAMATION);
    FocusName();
}

void CTemplateDialog::OnUpdateButtons(wxUpdateUIEvent& event) {
    wxListCtrl* list = List();
    if (list == nullptr) return;
    int selected = list->GetSelectedItemCount();
    int kind = 0;
    // m_name is up to date here even while the operator types, because OnNameChange copies each
    // change into it.
    bool listed = FindTemplate(m_name, kind) != FALSE;
    TemplateButtons buttons = TemplateButtonsFor(m_mode, selected, m_name, listed);
    switch (event.GetId()) {
        case IDOK:
            event.Enable(buttons.ok);
            break;
        case IDC_TEMPLATE_REMOVE:
        case IDC_TEMPLATE_SUBMIT:
            event.Enable(buttons.removeAndSubmit);
            break;
        default:
            event.Enable(buttons.updateCopyRename);
            break;
    }
    CString count = CString::Format("Number of templates: %d", list->GetItemCount());
    // The label is set only when the text differs, or it would be redrawn at each idle event. The
    // format has to stay the same as in FillList, otherwise the two would overwrite each other's
    // text.
    if (count != m_count_text) {
        m_count_text = count;
        if (wxWindow* label = GetDlgItem(IDC_TEMPLATE_COUNT)) label->SetLabel(m_count_text);
    }
}

void CTemplateDialog::OnListItem(wxListEvent& event) {
    HandleSelected();
    event.Skip();
}

// A double click on a row, or Enter on it.
void CTemplateDialog::OnListActivated(wxListEvent& /*event*/) {
    HandleSelected();
    // OnOK reads the name field again, which HandleSelected has just filled from the row. In save
    // mode this leads to the question about overwriting.
    if (List()->GetSelectedItemCount() == 1) OnOK();
}

void CTemplateDialog::OnColumnClick(wxListEvent& event) {
    // The state is changed before sorting because CompareRows reads it; the rows keep their
    // objects, so no refill is needed.
    ToggleTemplateSort(SharedTemplateSort(), event.GetColumn());
    SortList();
}

void CTemplateDialog::OnAutoComplete(wxCommandEvent& event) {
    UpdateData(TRUE);
    if (event.GetInt() != ACN_ENTRY_TAKEN) return;
    int row = FindTemplatePrefix(Rows(), m_name);
    if (row < 0) return;
    // SelectRow replaces m_name with the row's full name through HandleSelected, so the typed word
    // is set aside first.
    CString typed = m_name;
    SelectRow(row, false);
    // The operator's word stays in the edit; the row is the one it names.
    m_name = typed;
    UpdateData(FALSE);
}

// Keeps m_name in step with typing for OnUpdateButtons. The event is skipped so that other
// handlers of the edit still receive it.
void CTemplateDialog::OnNameChange(wxCommandEvent& event) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(event.GetEventObject())) m_name = edit->GetValue();
    event.Skip();
}

void CTemplateDialog::OnButtonHelpTemplate() {
    FunctionTrace trace("CTemplateDialog::OnButtonHelpTemplate");
    ShowHelpTopic(kTemplateHelpContext, this);
}

// Deletes one template by its kind and name. Distribution templates are containers and go through
// a call of their own. Errors stay on the stack for the caller to show.
BOOL CTemplateDialog::DeleteTemplate(uint32_t kind, const CString& name) {
    // The request points into this buffer, so it must live until the deletion has returned.
    CStringToUTF8 utf8(name);
    nodelink_object_request request{kind, utf8.c_str()};
    nodelink_session* session = CenterSession();
    wxBusyCursor wait;
    auto remove = [&] {
        return IsDistributionTemplateKind(static_cast<int>(kind))
                   ? JobCalls().deleteContainer(session, &request)
                   : nodelink_delete_object(session, &request);
    };
    // Same split as in StartEnumeration: local kinds on this thread, controller kinds off it.
    int done = IsLocalTemplateKind(kind) ? remove() : ui::RunBlocking(remove);
    return done != 0;
}

void CTemplateDialog::OnButtonRemove() {
    FunctionTrace trace("CTemplateDialog::OnButtonRemove");
    std::vector<long> rows = SelectedRows();
    if (rows.empty()) return;
    CString question =
        rows.size() == 1
            ? CString::Format("Are you sure you want to delete template <%s>?\n",
                              List()->GetItemText(rows[0]))
            : CString::Format("Are you sure you want to delete those <%d> templates?\n",
                              static_cast<int>(rows.size()));
    if (DisplayString(this, question, kCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    // Row numbers and objects stay valid through the loop, because the list is refilled only after
    // it. A failed deletion is shown and the remaining templates are still tried.
    for (long row : rows) {
        const nodelink_stored_object* entry = EntryOf(row);
        if (entry == nullptr) continue;
        CString name = EntryName(entry);
        if (!DeleteTemplate(entry->object_type, name)) {
            ShowError(this, CString::Format("Error in removing template <%s> \n", name), TRUE);
        }
    }
    FillList();
    // Has to come after FillList, which reads the old name back from the field. With an empty list
    // SelectRow does nothing, and this line alone empties the name.
    m_name.clear();
    // Selects what moved up to the topmost removed row, or the new last row. Removing rows 2 and 4
    // of six leaves four, and min(2, 3) selects row 2; removing row 5 gives min(5, 4), so row 4.
    SelectRow(static_cast<int>(std::min<long>(rows[0], List()->GetItemCount() - 1)), false);
    UpdateData(FALSE);
}

void CTemplateDialog::OnButtonTemplateUpdate() {
    FunctionTrace trace("CTemplateDialog::OnButtonTemplateUpdate");
    if (SelectedRows().size() != 1) return;
    // Makes m_name and m_type describe the selected row, whatever has been typed in the edit
    // since.
    HandleSelected();
    CStringToUTF8 name(m_name);
    if (!IsDistributionTemplateKind(m_type)) {
        CReplicationDoc document;
        uint32_t kind = ReplicationTemplateKind(Place());
        if (!document.LoadTemplate(kind, name.c_str())) {
            ShowError(this, GuiFormat(46, m_name), TRUE);
            return;
        }
        int result = IDCANCEL;
        // The direction is known only once the template is loaded, so the matching job dialog is
        // picked here.
        if (document.m_is_upload) {
            CUpReplication dialog;
            dialog.SetData(kTemplateUpdateMode, &document, m_name);
            result = dialog.DoModal();
        } else {
            CDownReplication dialog;
            dialog.CReplicationDialog::SetData(kTemplateUpdateMode, &document, m_name);
            result = dialog.DoModal();
        }
        // Saved under the same name, place and kind, and only after OK; a cancelled dialog leaves
        // the stored template as it was.
        if (result == IDOK &&
            !document.SaveTemplate(kind, name.c_str(), FALSE, static_cast<uint32_t>(m_type))) {
            new_dbg_str(kConsoleTraceMask,
                        "CTemplateDialog::OnButtonTemplateUpdate: save failed\n");
        }
    } else {
        std::unique_ptr<TemplateDistribution> document = NewDistribution();
        if (!document) {
            ShowError(this, CString(), TRUE);
            return;
        }
        uint32_t kind = DistributionTemplateKind(Place());
        if (!document->LoadTemplate(kind, name.c_str())) {
            ShowError(this, GuiFormat(46, m_name), TRUE);
            return;
        }
        if (document->RunTemplateUpdate(m_name, this) == IDOK &&
            !document->SaveTemplate(kind, name.c_str(), TRUE, static_cast<uint32_t>(m_type))) {
            new_dbg_str(kConsoleTraceMask,
                        "CTemplateDialog::OnButtonTemplateUpdate: save failed\n");
        }
    }
    List()->SetFocus();
}

// Copies by loading the template under its old name and saving it under the new one in the same
// place. The source is taken from m_name and m_type, so these must still describe the selected
// row.
BOOL CTemplateDialog::StoreCopy(int kind, const CString& newName, int /*overwrittenKind*/) {
    CStringToUTF8 oldUtf8(m_name);
    CStringToUTF8 newUtf8(newName);
    CString failure = GuiFormat(47, m_name, newName);
    if (!IsDistributionTemplateKind(kind)) {
        CReplicationDoc document;
        uint32_t place = ReplicationTemplateKind(Place());
        if (!document.LoadTemplate(place, oldUtf8.c_str()) ||
            !document.SaveTemplate(place, newUtf8.c_str(), FALSE, static_cast<uint32_t>(m_type))) {
            ShowError(this, failure, TRUE);
            return FALSE;
        }
        return TRUE;
    }
    std::unique_ptr<TemplateDistribution> document = NewDistribution();
    uint32_t place = DistributionTemplateKind(Place());
    if (!document || !document->LoadTemplate(place, oldUtf8.c_str()) ||
        !document->SaveTemplate(place, newUtf8.c_str(), TRUE, static_cast<uint32_t>(m_type))) {
        // Without a document the reason is already on the error stack, so no text is added to it.
        ShowError(this, document ? failure : CString(), TRUE);
        return FALSE;
    }
    return TRUE;
}

// A rename is a copy followed by the deletion of the old template, in that order, so a failed copy
// leaves the original in place. TRUE is also returned when the operator backs out or the name is
// refused; FALSE means that storing or deleting failed.
BOOL CTemplateDialog::TemplateRenameCopy(BOOL bRename) {
    FunctionTrace trace(bRename ? "CTemplateDialog::OnButtonTemplateRename"
                                : "CTemplateDialog::OnButtonTemplateCopy");
    HandleSelected();
    std::vector<long> rows = SelectedRows();
    GUI_ASSERT_RET(rows.size() == 1, FALSE);
    long selected = rows[0];
    // Noted now, because a later change of selection alters m_type while the deletion below still
    // needs the source's kind.
    int copiedKind = m_type;

    CNewEdgeDlg names(this);
    names.m_strName = m_name;
    names.m_strOldName = m_name;
    names.m_nMode = bRename ? 8 : 7;
    if (names.DoModal() != IDOK) return TRUE;
    CString newName = names.m_strName;

    // FindTemplate leaves -1 here when the new name is not listed; foundKind then plays no part in
    // the deletion below.
    int foundKind = -1;
    bool listed = FindTemplate(newName, foundKind) != FALSE;
    BOOL bOverwriteExiting = FALSE;
    switch (DecideRenameCopy(bRename != FALSE, m_name, newName, listed)) {
        case RenameCopyStep::Nothing:
            return TRUE;
        case RenameCopyStep::RefuseExisting:
            CheckError(this, GuiFormat(47, m_name, newName) + GuiFormat(37, CString("A template")),
                       kCaption, FALSE, MB_OK | MB_ICONERROR, FALSE);
            return TRUE;
        case RenameCopyStep::AskOverwrite:
            if (DisplayString(this, "Overwrite existing template?", kCaption,
                              MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
                return TRUE;
            }
            bOverwriteExiting = TRUE;
            // The listed spelling is used from here on, so both the save and a later deletion
            // address the template that is being replaced.
            newName = ListedName(newName);
            break;
        case RenameCopyStep::CheckName:
            if (!CheckTemplateName(newName)) return TRUE;
            break;
    }
    if (!StoreCopy(copiedKind, newName, foundKind)) return FALSE;
    new_dbg_str(kConsoleTraceMask, "CTemplateDialog::TemplateRenameCopy: rename %d overwrite %d\n",
                bRename, bOverwriteExiting);

    bool deleted = true;
    bool container = false;
    if (bRename) {
        container = IsDistributionTemplateKind(copiedKind);
        deleted = DeleteTemplate(static_cast<uint32_t>(copiedKind), m_name) != FALSE;
    } else if (bOverwriteExiting && CopyDeletesOverwritten(copiedKind, foundKind)) {
        // Here the former holder of the name has to be removed on its own. It is addressed by its
        // own kind, not by that of the copy.
        container = IsDistributionTemplateKind(foundKind);
        deleted = DeleteTemplate(static_cast<uint32_t>(foundKind), newName) != FALSE;
    }
    if (!deleted) {
        // The copy is stored by now, so both templates may exist; the refill brings them into
        // view. The error stack is shown only when the deletion did not concern a container.
        ShowError(this, GuiFormat(47, m_name, newName) + "\nPrevious template will be kept.",
                  container ? FALSE : TRUE);
        FillList();
        return FALSE;
    }
    FillList();
    // Keeps the selection at the same height in the list. The refill sorts again, so a different
    // template may stand there now.
    SelectRow(static_cast<int>(std::min<long>(selected, List()->GetItemCount() - 1)), true);
    return TRUE;
}

void CTemplateDialog::OnButtonSubmit() {
    FunctionTrace trace("CTemplateDialog::OnButtonSubmit");
    UpdateData(TRUE);
    HandleSelected();
    TemplatePlace place = Place();
    // Names and kinds are copied out first, so the submissions below do not depend on the rows or
    // their objects.
    std::vector<std::pair<CString, int>> chosen;
    for (long row : SelectedRows()) {
        const nodelink_stored_object* entry = EntryOf(row);
        if (entry == nullptr) continue;
        chosen.emplace_back(EntryName(entry), static_cast<int>(entry->object_type));
    }
    wxBusyCursor wait;
    // Each template is submitted by itself: one that fails is reported by name and the next is
    // tried.
    for (const auto& [name, kind] : chosen) {
        if (kind == -1 || name.empty()) {
            new_dbg_str(kConsoleTraceMask, "CTemplateDialog::OnButtonSubmit: row skipped\n");
            continue;
        }
        CStringToUTF8 utf8(name);
        bool submitted = false;
        if (!IsDistributionTemplateKind(kind)) {
            // A new document for each template, so nothing is carried over from the one before.
            CReplicationDoc document;
            // A template that cannot be loaded is not submitted. Both failures give the same
            // message, and the error stack tells them apart.
            submitted = document.LoadTemplate(ReplicationTemplateKind(place), utf8.c_str()) &&
                        SubmitTheReplication(JOB_REGULAR, &document, CString()) == kSubmitted;
        } else {
            std::unique_ptr<TemplateDistribution> document = NewDistribution();
            if (!document) {
                ShowError(this, CString(), TRUE);
                // Leaves the loop, so templates further down the selection are not submitted after
                // this.
                break;
            }
            submitted = document->LoadTemplate(DistributionTemplateKind(place), utf8.c_str()) &&
                        SubmitTheDistribution(DISTRIBUTION_REGULAR, document->SubmitSource(),
                                              CString(), this) == kSubmitted;
        }
        if (!submitted) ShowError(this, GuiFormat(45, name), TRUE);
    }
    List()->SetFocus();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplateDialog};
}  // namespace
