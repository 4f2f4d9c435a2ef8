// Edits how a run gets its file list and how the snapshot is made and sent, for a job or a
// distribution. Opening the page reads the keys from the handle into m_keys and folds two of them
// into the radio choice m_choice; after that UpdateData carries both between members and fields. A
// click on a method or origin radio reads the fields first and then works out again what is
// enabled. OnKillActive holds the operator back while a needed list name is missing, and OnOK
// unfolds the choice into keys and writes them to the handle. Handle also sets m_view_only, so it
// has to run before that flag is first looked at.
#define GUI_ASSERT_CAPTION "Snapshot Tab"

#include "jobdef/snapshot_prop.h"

#include <wx/filedlg.h>
#include <wx/slider.h>
#include <wx/statbox.h>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/remote_dir_dialog.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/edit_files.h"
#include "shell/replicationutil.h"
#include "shell/window_text.h"

namespace {

using ui::ControlKind;

constexpr const char* kSnapshotCaption = "Snapshot Tab";

// The generation options and the priority group stand 10 dialog units
// apart, so the compact layout closes the hidden group's height and that
// gap.
constexpr ui::ControlSpec kSnapshotControls[] = {
    {IDC_METHOD_GROUP, ControlKind::GroupBox, "Method", true, 0, {7, 7, 334, 26}},
    {IDC_METHOD_FILE_SYSTEM,
     ControlKind::AutoRadioButton,
     "&File System",
     true,
     1,
     {14, 19, 80, 10}},
    {IDC_METHOD_USER_LIST,
     ControlKind::AutoRadioButton,
     "&User Defined List (UDL) ",
     false,
     2,
     {100, 19, 110, 10}},
    {IDC_METHOD_PRE_SORTED,
     ControlKind::AutoRadioButton,
     "&Pre-Sorted File List",
     false,
     3,
     {216, 19, 110, 10}},
    {IDC_GENERATION_GROUP, ControlKind::GroupBox, "Generation Options", true, 4, {7, 37, 334, 24}},
    {IDC_SKIP_SNAPSHOT,
     ControlKind::CheckBox,
     "S&kip Snapshot (valid only for 'Continuous Update' jobs)",
     true,
     5,
     {14, 48, 300, 10}},
    {IDC_PRIORITY_GROUP, ControlKind::GroupBox, "Priority", true, 6, {7, 71, 334, 30}},
    {-1, ControlKind::Static, "Center:", false, 7, {14, 85, 40, 8}},
    {-1, ControlKind::Static, "&Normal", false, 8, {56, 85, 28, 8}},
    {IDC_CENTER_PRIORITY, ControlKind::Static, "", false, 9, {84, 81, 72, 16}},
    {-1, ControlKind::Static, "Reduced", false, 10, {156, 85, 30, 8}},
    {-1, ControlKind::Static, "Edge:", false, 11, {190, 85, 36, 8}},
    {-1, ControlKind::Static, "Nor&mal", false, 12, {228, 85, 28, 8}},
    {IDC_EDGE_PRIORITY, ControlKind::Static, "", false, 13, {256, 81, 52, 16}},
    {-1, ControlKind::Static, "Reduced", false, 14, {308, 85, 30, 8}},
    {IDC_SNAPSHOT_TRANSFER_GROUP,
     ControlKind::GroupBox,
     "Snapshot Transfer",
     true,
     15,
     {7, 105, 334, 28}},
    {IDC_SNAPSHOT_COMPRESSION,
     ControlKind::CheckBox,
     "Use &Compression",
     true,
     16,
     {14, 117, 90, 10}},
    {-1, ControlKind::Static, "&Bandwidth Limit:", false, 17, {120, 118, 60, 8}},
    {IDC_SNAPSHOT_BANDWIDTH, ControlKind::Edit, "", false, 18, {182, 116, 70, 12}},
    {IDC_USER_LISTS_GROUP, ControlKind::GroupBox, "User Lists", true, 19, {7, 137, 334, 52}},
    {IDC_LIST_NAME_LABEL, ControlKind::Static, "File Name:", false, 20, {14, 151, 40, 8}},
    {IDC_LIST_NAME, ControlKind::Edit, "", false, 21, {56, 149, 252, 12}},
    {IDC_SNAPSHOT_BROWSE, ControlKind::PushButton, "&...", false, 22, {312, 148, 22, 14}},
    {IDC_ABORT_ON_MISSING,
     ControlKind::CheckBox,
     "Abort On M&issing Files in Pre-Sorted File List ",
     true,
     23,
     {14, 165, 220, 10}},
    {IDC_APPLY_TO_TARGET,
     ControlKind::CheckBox,
     "Apply Pre-&Sorted File List To Target",
     true,
     24,
     {14, 177, 220, 10}},
    {IDC_ORIGIN_GROUP, ControlKind::GroupBox, "Origin", true, 25, {7, 193, 334, 26}},
    {IDC_ORIGIN_CONSOLE, ControlKind::AutoRadioButton, "Cons&ole", true, 26, {14, 205, 60, 10}},
    {IDC_ORIGIN_CENTER_SUBMIT,
     ControlKind::AutoRadioButton,
     "Center &Submit",
     false,
     27,
     {80, 205, 74, 10}},
    {IDC_ORIGIN_CENTER_RUNTIME,
     ControlKind::AutoRadioButton,
     "Center Run&time",
     false,
     28,
     {160, 205, 80, 10}},
    {IDC_ORIGIN_EDGE_RUNTIME,
     ControlKind::AutoRadioButton,
     "Edge Ru&ntime",
     false,
     29,
     {246, 205, 80, 10}},
};
// CompactLayout takes its distances from the rectangles of the generation and priority groups in
// this template and counts on finding both, so neither entry may be dropped from the table.
constexpr ui::DialogTemplate kSnapshotTemplate{IDD_SNAPSHOT_PROP, "Snapshot", 348, 234,
                                               kSnapshotControls};

// A click on one of these changes m_choice.method, on which the enabling of the page rests, so
// their handler runs the whole of UpdateControls.
constexpr int kMethodRadios[] = {IDC_METHOD_FILE_SYSTEM, IDC_METHOD_USER_LIST,
                                 IDC_METHOD_PRE_SORTED};
// The origin is no input of SnapshotEnablingFor, so a click here needs just the browse button
// looked at again.
constexpr int kOriginRadios[] = {IDC_ORIGIN_CONSOLE, IDC_ORIGIN_CENTER_SUBMIT,
                                 IDC_ORIGIN_CENTER_RUNTIME, IDC_ORIGIN_EDGE_RUNTIME};

// Template rectangles are in dialog units while child positions are in pixels. A vertical unit is
// an eighth of the font's character height: with characters 16 pixels high, 34 units become 68
// pixels.
int DluHeight(wxWindow* page, int dlu) {
    return page->ConvertDialogToPixels(wxSize(0, dlu)).GetHeight();
}

// A missing communication object counts as not connected here, while the version gates below take
// a missing object as an open gate.
BOOL Connected() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr && communication->IsConnected();
}

}  // namespace

// The handlers are bound by control id, so they can be set up here, before the controls are used.
CSnapshotProp::CSnapshotProp() : CJobPage(kSnapshotTemplate) {
    for (int id : kMethodRadios) {
        Bind(
            wxEVT_RADIOBUTTON,
            [this](wxCommandEvent&) {
                // The fields are read first because UpdateControls goes by m_choice and not by the
                // radios; the other way round it would enable items for the previous method.
                UpdateData(TRUE);
                UpdateControls();
            },
            id);
    }
    for (int id : kOriginRadios) {
        Bind(
            wxEVT_RADIOBUTTON,
            [this](wxCommandEvent&) {
                UpdateData(TRUE);
                UpdateBrowseButton();
            },
            id);
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonUdlBrowse(); }, IDC_SNAPSHOT_BROWSE);
    // The update event comes at idle time, so the button follows a connection that is made or lost
    // while the page is open, which no handler here reports.
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { UpdateBrowseButton(); }, IDC_SNAPSHOT_BROWSE);
}

// Picks the handle to edit: the job document's if there is a document, else the distribution's,
// else null. As a side effect it refreshes m_view_only from the source it used; with neither
// source the flag keeps its last value.
conf_handle* CSnapshotProp::Handle() {
    if (m_document != nullptr) {
        m_view_only = m_document->m_view_only;
        return JobHandleOf(m_document);
    }
    if (m_distribution != nullptr) {
        m_view_only = m_distribution->IsViewOnly();
        return HandleOfObject(EdgeOrDefault(m_distribution));
    }
    return nullptr;
}

// Without a job document the answer is false, so a page that works on a distribution is laid out
// and enabled as for an upload.
bool CSnapshotProp::IsDownload() const {
    return m_document != nullptr && !m_document->m_is_upload;
}

// The order of steps matters: keys are read before the choice is made from them, the sliders are
// in place before the layout moves them and before values are written, and the view-only lock
// comes after the enabling.
BOOL CSnapshotProp::OnInitDialog() {
    FunctionTrace trace("CSnapshotProp::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    // A key that cannot be read leaves the page with the keys read before
    // it and the defaults after it.
    if (!ReadSnapshotKeys(handle, m_keys)) {
        new_dbg_str(kConsoleTraceMask,
                    "CSnapshotProp:: Error conf_get_(string/int/bool)_field_by_const %s\n",
                    err_get_error_msg());
        CheckError(this, GuiFormat(5), kSnapshotCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
    }
    const CCommunication* communication = GetCommunication();
    // With no communication object both gates count as open, so the options can still be edited.
    const BOOL sortedGate = communication == nullptr || communication->IsSortedUdlVersion();
    const BOOL skipGate = communication == nullptr || communication->IsSkipSnapshotVersion();
    // Folds the stored list source and style into the indexes of the method and origin radios;
    // OnOK does the reverse with SnapshotKeysFromChoice.
    m_choice = SnapshotChoiceFromKeys(m_keys.listSource, m_keys.udlStyle, sortedGate);
    // A stored flag survives only while the gate is open: a non-zero value becomes 1 with an open
    // gate and 0 with a closed one, and a later OnOK writes that result back.
    m_keys.skipSnapshot = m_keys.skipSnapshot && skipGate ? 1 : 0;
    // The template has empty static texts at these two ids. They must be swapped before the
    // UpdateData call below, as DoDataExchange sets a priority just where it finds a wxSlider.
    ReplaceWithSlider(this, IDC_CENTER_PRIORITY, 0, 10);
    ReplaceWithSlider(this, IDC_EDGE_PRIORITY, 0, 10);
    UpdateControls();
    if (IsQMTConsole() || IsDownload()) CompactLayout();
    ReplaceWindowChildrenTextJ5ToQMT(this);
    // Has to follow UpdateControls, which would switch single items on again.
    if (m_view_only) EnableWindowChildren(this, FALSE);
    UpdateData(FALSE);
    return TRUE;
}

// Carries the answer of SnapshotEnablingFor to the controls. It works from m_choice, so a caller
// that reacts to a click must have read the fields before.
void CSnapshotProp::UpdateControls() {
    const CCommunication* communication = GetCommunication();
    SnapshotFacts facts;
    facts.sortedListGate = communication == nullptr || communication->IsSortedUdlVersion();
    facts.skipSnapshotGate = communication == nullptr || communication->IsSkipSnapshotVersion();
    facts.download = IsDownload();
    const SnapshotEnabling enabling = SnapshotEnablingFor(m_choice.method, facts);
    SetItemWritable(this, IDC_LIST_NAME, enabling.listNameWritable);
    for (int id : {IDC_ORIGIN_CONSOLE, IDC_ORIGIN_CENTER_SUBMIT, IDC_ORIGIN_CENTER_RUNTIME})
        EnableItem(this, id, enabling.origins);
    EnableItem(this, IDC_ORIGIN_EDGE_RUNTIME, enabling.edgeOrigin);
    EnableItem(this, IDC_ABORT_ON_MISSING, enabling.preSortedChecks);
    EnableItem(this, IDC_APPLY_TO_TARGET, enabling.preSortedChecks);
    EnableItem(this, IDC_METHOD_PRE_SORTED, enabling.preSortedMethod);
    EnableItem(this, IDC_SKIP_SNAPSHOT, enabling.skipSnapshot);
    UpdateBrowseButton();
}

void CSnapshotProp::UpdateBrowseButton() {
    // Walking the file system needs no list file, so there is nothing to browse for with that
    // method, nor on a view-only page.
    const bool wanted = !m_view_only && m_choice.method != kMethodFileSystem;
    // The answer has three cases: a negative value leaves the button as it stands, 0 disables it
    // and a positive value enables it.
    const int enabled = SnapshotBrowseEnabled(wanted, m_choice.origin, Connected());
    if (enabled >= 0) EnableItem(this, IDC_SNAPSHOT_BROWSE, enabled != 0);
}

// Hides the generation options and closes the space they leave. It moves items relative to where
// they stand, so it may run just once per page; a second run would shift them again.
void CSnapshotProp::CompactLayout() {
    const ui::ControlSpec* generation = kSnapshotTemplate.Find(IDC_GENERATION_GROUP);
    const ui::ControlSpec* priority = kSnapshotTemplate.Find(IDC_PRIORITY_GROUP);
    ShowItem(this, IDC_SKIP_SNAPSHOT, false);
    ShowItem(this, IDC_GENERATION_GROUP, false);
    if (auto* box = dynamic_cast<wxStaticBox*>(FindDialogItem(this, IDC_PRIORITY_GROUP)))
        box->SetLabel("Snapshot Generation Priority");
    // The priority group takes the hidden group's place; the groups below
    // close up by the hidden height and the gap. Items are moved by where
    // they stand, so the sliders made in their places move too.
    const int up = DluHeight(this, priority->rect.y - generation->rect.y);
    // From the template: the hidden group is 24 units high and the gap is 10, so the lower groups
    // rise by 34. The priority group rises by 71 - 37, also 34, and the transfer group ends at 105
    // - 34 = 71.
    const int below = DluHeight(this, generation->rect.cy + 10);
    wxWindow* priorityBox = FindDialogItem(this, IDC_PRIORITY_GROUP);
    wxWindow* transferBox = FindDialogItem(this, IDC_SNAPSHOT_TRANSFER_GROUP);
    // Tested before the first move, so that items are never shifted against a border that is not
    // known.
    if (priorityBox == nullptr || transferBox == nullptr) return;
    // Both borders are noted before the loop, because the loop moves these two boxes as well and
    // later children would be compared with a shifted position.
    const int priorityTop = priorityBox->GetPosition().y;
    const int transferTop = transferBox->GetPosition().y;
    for (wxWindow* child : GetChildren()) {
        const int y = child->GetPosition().y;
        // The lower border is tested first, since an item below it passes the other test too. In
        // template units, a method radio at 19 stays, a slider at 81 goes to 47 and the list name
        // at 149 goes to 115.
        if (y >= transferTop) {
            MoveWindows(0, -below, child, this);
        } else if (y >= priorityTop) {
            MoveWindows(0, -up, child, this);
        }
    }
    m_compact = true;
}

void CSnapshotProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_METHOD_FILE_SYSTEM, m_choice.method);
    DDX_Text(&dx, IDC_LIST_NAME, m_keys.listName);
    DDX_Radio(&dx, IDC_ORIGIN_CONSOLE, m_choice.origin);
    // Sliders are moved by hand in both directions. While the id still belongs to the static text
    // the cast gives null, and the value in m_keys is left alone.
    if (auto* center = dynamic_cast<wxSlider*>(FindDialogItem(this, IDC_CENTER_PRIORITY))) {
        if (dx.m_bSaveAndValidate) {
            m_keys.centerCpu = center->GetValue();
        } else {
            center->SetValue(m_keys.centerCpu);
        }
    }
    if (auto* edge = dynamic_cast<wxSlider*>(FindDialogItem(this, IDC_EDGE_PRIORITY))) {
        if (dx.m_bSaveAndValidate) {
            m_keys.edgeCpu = edge->GetValue();
        } else {
            edge->SetValue(m_keys.edgeCpu);
        }
    }
    DDX_Check(&dx, IDC_SNAPSHOT_COMPRESSION, m_keys.compression);
    DDX_Text(&dx, IDC_SNAPSHOT_BANDWIDTH, m_keys.bandwidth);
    DDX_Check(&dx, IDC_ABORT_ON_MISSING, m_keys.abortOnMissing);
    DDX_Check(&dx, IDC_APPLY_TO_TARGET, m_keys.useUdlOnTarget);
    DDX_Check(&dx, IDC_SKIP_SNAPSHOT, m_keys.skipSnapshot);
}

// Runs when the operator leaves the page. A view-only page skips the checks, because its disabled
// fields could not be corrected anyway.
BOOL CSnapshotProp::OnKillActive() {
    if (m_view_only) return CPropertyPageLarge::OnKillActive();
    if (!UpdateData(TRUE)) return FALSE;
    // Both list methods need a file name. Returning FALSE keeps the page in front, with the focus
    // in the empty field.
    if (m_choice.method != kMethodFileSystem && m_keys.listName.empty()) {
        DisplayString(this, "Please Specify User List file name.", kSnapshotCaption,
                      MB_OK | MB_ICONEXCLAMATION);
        FocusEdit(this, IDC_LIST_NAME);
        return FALSE;
    }
    return TRUE;
}

void CSnapshotProp::OnOK() {
    FunctionTrace trace("CSnapshotProp::OnOK()");
    // Fetched before the view-only test because the call refreshes m_view_only.
    conf_handle* handle = Handle();
    if (m_view_only) return;
    if (!UpdateData(TRUE)) return;
    // Until this point listSource and udlStyle hold what was read at the start; the radios take
    // effect on them only here, just before the write.
    SnapshotKeysFromChoice(m_choice, m_keys.listSource, m_keys.udlStyle);
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WriteSnapshotKeys(handle, m_keys)) {
        new_dbg_str(kConsoleTraceMask,
                    "CSnapshotProp:: Error conf_set_(string/int/bool)_field_by_const %s\n",
                    err_get_error_msg());
        CheckError(this, GuiFormat(19, kSnapshotCaption), kSnapshotCaption, TRUE,
                   MB_OK | MB_ICONERROR, FALSE);
        // After a failed write the sheet is told to cancel, and the base class's OK is not
        // reached.
        PostCancelToSheet(this);
        return;
    }
    CPropertyPageLarge::OnOK();
}

void CSnapshotProp::OnButtonUdlBrowse() {
    FunctionTrace trace("CSnapshotProp::OnButtonUdlBrowse()");
    // UpdateData(FALSE) below rewrites every exchanged field from the members, so edits made since
    // the last exchange would be lost if they were not read in first. The read also makes the
    // typed name the starting point of the browse.
    if (!UpdateData(TRUE)) return;
    if (m_choice.origin == kOriginConsole) {
        // Named as the console always named it, but matching every file:
        // "*.*" would hide the names without a dot.
        wxFileDialog dialog(this, "All Files (*.*)", wxEmptyString, wxEmptyString,
                            "All Files (*.*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        CString start = m_keys.listName;
        SetInitDirectory(dialog, start);
        if (dialog.ShowModal() != wxID_OK) return;
        m_keys.listName = dialog.GetPath();
        UpdateData(FALSE);
        return;
    }
    // An origin outside the remote range, as when no radio is chosen, opens no browser.
    if (m_choice.origin < kOriginCenterSubmit || m_choice.origin > kOriginEdgeRuntime) return;
    CCommunication* communication = GetCommunication();
    // Asked again because the button was enabled by an earlier look at the connection, which may
    // have gone since.
    if (communication == nullptr || !communication->IsConnected()) {
        DisplayStringIDs(this, IDS_CENTER_NOT_CONNECTED, kSnapshotCaption, MB_OK | MB_ICONERROR,
                         communication != nullptr ? communication->m_server : CString());
        return;
    }
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (!browser) return;
    browser->m_title = "Select a File or Directory";
    // For a job, the edge origin browses the satellite through the session of the document's
    // context. For a distribution m_document is null, so the same origin opens the browser without
    // the satellite flag.
    if (m_choice.origin == kOriginEdgeRuntime && m_document != nullptr) {
        GUI_ASSERT_QUIT(m_document->m_context != nullptr && JobHandleOf(m_document) != nullptr);
        browser->m_flags |= kRemoteDirSatellite;
        if (!browser->SetSatelliteSession(m_document->m_context)) {
            new_dbg_str(kConsoleTraceMask,
                        "CSnapshotProp::OnButtonUdlBrowse() - error in GetSatelliteSession\n");
            return;
        }
    }
    browser->m_rootDirectory = m_keys.listName;
    if (browser->DoModal() != IDOK) return;
    CStringArray paths;
    std::vector<int> kinds;
    browser->GetSelectedItems(paths, kinds);
    // The field holds one name, so the first selected path is taken; an empty selection leaves the
    // old name.
    if (paths.empty()) return;
    m_keys.listName = paths[0];
    UpdateData(FALSE);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kSnapshotTemplate};
}  // namespace
