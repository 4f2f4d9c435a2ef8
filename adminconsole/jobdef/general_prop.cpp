// Runs a job's General page and the Synchronization Options dialog opened from it. Both read their
// values from the document's conf_handle into a value structure, exchange that structure with the
// controls, and write it back on OK. The dialog gets the synchronization type currently chosen on
// the page and saves its own values at once, while the recovery options come back into the page's
// structure and are saved with it. Which controls are enabled is decided from those values and the
// connected controller's version, so the values must be refreshed from the controls before the
// states are recomputed. In view-only mode nothing is written.
#define GUI_ASSERT_CAPTION "General Tab"

#include "jobdef/general_prop.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "baselib/debug.h"
#include "controls/small_dialogs.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"
#include "shell/cb_index.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kGeneralCaption = "General Tab";
constexpr const char* kSynchCaption = "Synchronization Type - Advanced";

// The order of the radio buttons is part of the data: DDX_Radio counts from the first of a group,
// so mirror is 0, backup 1 and purge 2 in m_values.logic. The controls of a group must stay
// together. The spin entry is a Static that OnInitDialog replaces with a real spin button.
constexpr ui::ControlSpec kGeneralControls[] = {
    {-1, ControlKind::GroupBox, "Synchronization Type", true, 0, {7, 7, 160, 76}},
    {IDC_SYNCH_MIRROR,
     ControlKind::AutoRadioButton,
     "&Mirror source to target",
     true,
     1,
     {14, 19, 150, 10}},
    {IDC_SYNCH_BACKUP, ControlKind::AutoRadioButton, "&Backup source", false, 2, {14, 31, 150, 10}},
    {IDC_SYNCH_PURGE, ControlKind::AutoRadioButton, "&Purge only", false, 3, {14, 43, 150, 10}},
    {IDC_SYNCH_OPTIONS,
     ControlKind::PushButton,
     "Synchronization O&ptions...",
     true,
     4,
     {14, 61, 110, 14}},
    {-1, ControlKind::GroupBox, "Error Handling", true, 5, {173, 7, 168, 118}},
    {IDC_ABORT_ON_TRANSFER_ERROR,
     ControlKind::AutoRadioButton,
     "Abort on error &transferring files",
     true,
     6,
     {180, 19, 158, 10}},
    {IDC_CONTINUE_ON_TRANSFER_ERROR,
     ControlKind::AutoRadioButton,
     "&Continue on error transferring files",
     false,
     7,
     {180, 31, 158, 10}},
    {IDC_ABORT_SNAPSHOT_ACCESS,
     ControlKind::CheckBox,
     "Abort on error &accessing files during snapshot (not in 'Continuous Update' jobs)",
     true,
     8,
     {180, 45, 158, 18},
     ui::kControlMultiline},
    {IDC_ABORT_DELETE,
     ControlKind::CheckBox,
     "Abort on error &deleting files",
     true,
     9,
     {180, 66, 158, 10}},
    {IDC_IGNORE_MISSING,
     ControlKind::CheckBox,
     "&Ignore missing source files",
     true,
     10,
     {180, 80, 158, 10}},
    {IDC_RETRY_FAILED,
     ControlKind::CheckBox,
     "&Retry failed file transfers (valid only for 'Continuous Update' jobs) ",
     true,
     11,
     {180, 94, 158, 20},
     ui::kControlMultiline},
    {-1, ControlKind::GroupBox, "Recovery", true, 12, {7, 87, 160, 54}},
    {IDC_MAX_RETRIES_LABEL, ControlKind::Static, "Ma&x Retries:", true, 13, {14, 101, 56, 8}},
    {IDC_MAX_RETRIES, ControlKind::NumberEdit, "", true, 14, {72, 99, 36, 12}},
    {IDC_MAX_RETRIES_SPIN, ControlKind::Static, "", true, 15, {110, 99, 10, 12}},
    {IDC_RECOVERY_OPTIONS,
     ControlKind::PushButton,
     "Rec&overy Options...",
     true,
     16,
     {14, 119, 110, 14}},
    {-1, ControlKind::GroupBox, "Time Tolerance", true, 17, {7, 145, 160, 82}},
    {IDC_SNAPSHOT_LABEL,
     ControlKind::Static,
     "Comparative snapshot valid for:",
     true,
     18,
     {14, 157, 150, 8}},
    {IDC_SNAPSHOT_HOURS, ControlKind::NumberEdit, "", true, 19, {14, 168, 18, 12}},
    {-1, ControlKind::Static, "Hours", true, 20, {35, 170, 24, 8}},
    {IDC_SNAPSHOT_MINUTES, ControlKind::NumberEdit, "", true, 21, {62, 168, 18, 12}},
    {-1, ControlKind::Static, "Minutes", true, 22, {83, 170, 36, 8}},
    {IDC_PRE_COMMANDS_LABEL,
     ControlKind::Static,
     "Pre-replication commands valid for:",
     true,
     23,
     {14, 187, 150, 8}},
    {IDC_PRE_COMMANDS_HOURS, ControlKind::NumberEdit, "", true, 24, {14, 198, 18, 12}},
    {-1, ControlKind::Static, "Hours", true, 25, {35, 200, 24, 8}},
    {IDC_PRE_COMMANDS_MINUTES, ControlKind::NumberEdit, "", true, 26, {62, 198, 18, 12}},
    {-1, ControlKind::Static, "Minutes", true, 27, {83, 200, 36, 8}},
    {-1, ControlKind::GroupBox, "Safety Options", true, 28, {173, 129, 168, 44}},
    {IDC_ABORT_EMPTY_SOURCE,
     ControlKind::CheckBox,
     "&Abort on empty source",
     true,
     29,
     {180, 141, 158, 10}},
    {IDC_CONFIRM_SNAPSHOT,
     ControlKind::CheckBox,
     "&Manually confirm comparative snapshot",
     true,
     30,
     {180, 155, 158, 10}},
    {-1, ControlKind::GroupBox, "Report Options", true, 31, {173, 177, 168, 50}},
    {IDC_REPORT_STYLE_LABEL,
     ControlKind::Static,
     "Transfer Report St&yle:",
     true,
     32,
     {180, 191, 80, 8}},
    {IDC_REPORT_STYLE, ControlKind::ComboBox, "", true, 33, {262, 189, 72, 60}},
};
constexpr ui::DialogTemplate kGeneralTemplate{IDD_GENERAL_PROP, "General", 348, 234,
                                              kGeneralControls};

// The unit labels have ids of their own, unlike those on the General page, because they are
// disabled together with their fields and named in range messages. Group boxes have ids as well,
// since InitDlg switches a whole group by the id of its box.
constexpr ui::ControlSpec kSynchControls[] = {
    {IDC_TRANSFER_OPTIONS_GROUP,
     ControlKind::GroupBox,
     "Transfer Options",
     true,
     0,
     {7, 7, 236, 62}},
    {IDC_USE_TOLERANCE,
     ControlKind::CheckBox,
     "File modification &difference tolerance ",
     false,
     1,
     {14, 19, 140, 10}},
    {IDC_TOLERANCE_SECONDS, ControlKind::NumberEdit, "", false, 2, {156, 18, 44, 12}},
    {IDC_TOLERANCE_LABEL, ControlKind::Static, "Seconds", false, 3, {203, 20, 36, 8}},
    {IDC_TRANSFER_RECENT,
     ControlKind::CheckBox,
     "&Transfer only files modified during last:",
     false,
     4,
     {14, 35, 200, 10}},
    {IDC_TRANSFER_DAYS, ControlKind::NumberEdit, "", false, 5, {24, 50, 28, 12}},
    {IDC_TRANSFER_DAYS_LABEL, ControlKind::Static, "Days", false, 6, {55, 52, 24, 8}},
    {IDC_TRANSFER_HOURS, ControlKind::NumberEdit, "", false, 7, {82, 50, 16, 12}},
    {IDC_TRANSFER_HOURS_LABEL, ControlKind::Static, "Hours", false, 8, {101, 52, 24, 8}},
    {IDC_TRANSFER_MINUTES, ControlKind::NumberEdit, "", false, 9, {128, 50, 16, 12}},
    {IDC_TRANSFER_MINUTES_LABEL, ControlKind::Static, "Minutes", false, 10, {147, 52, 36, 8}},
    {IDC_PURGE_OPTIONS_GROUP, ControlKind::GroupBox, "Purge Options", true, 11, {7, 73, 236, 62}},
    {IDC_PURGE_FILES_ONLY,
     ControlKind::CheckBox,
     "Purge Only &Files and Not Directories",
     false,
     12,
     {14, 85, 200, 10}},
    {IDC_PURGE_OLDER,
     ControlKind::CheckBox,
     "Purge &Only Files Older Than:",
     false,
     13,
     {14, 101, 200, 10}},
    {IDC_PURGE_DAYS, ControlKind::NumberEdit, "", false, 14, {24, 116, 28, 12}},
    {IDC_PURGE_DAYS_LABEL, ControlKind::Static, "Days", false, 15, {55, 118, 24, 8}},
    {IDC_PURGE_HOURS, ControlKind::NumberEdit, "", false, 16, {82, 116, 16, 12}},
    {IDC_PURGE_HOURS_LABEL, ControlKind::Static, "Hours", false, 17, {101, 118, 24, 8}},
    {IDC_PURGE_MINUTES, ControlKind::NumberEdit, "", false, 18, {128, 116, 16, 12}},
    {IDC_PURGE_MINUTES_LABEL, ControlKind::Static, "Minutes", false, 19, {147, 118, 36, 8}},
    {IDC_REPLACE_GROUP,
     ControlKind::GroupBox,
     "Backup Synchronization File Replace Options ",
     true,
     20,
     {7, 139, 236, 32}},
    {IDC_REPLACE_LABEL,
     ControlKind::Static,
     "&Replace target file when:",
     false,
     21,
     {14, 154, 90, 8}},
    {IDC_REPLACE_RULE, ControlKind::ComboBox, "", false, 22, {106, 152, 130, 60}},
    {IDOK, ControlKind::DefPushButton, "OK", true, 23, {83, 178, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Cancel", false, 24, {138, 178, 50, 14}},
    {IDC_SYNCH_HELP, ControlKind::PushButton, "&Help", false, 25, {193, 178, 50, 14}},
};
constexpr ui::DialogTemplate kSynchTemplate{IDD_SYNCH_ADVANCED, "Synchronization Options", 250, 199,
                                            kSynchControls};

// The check box and the unit labels are listed with the fields, so that the whole option is greyed
// together.
constexpr int kTransferRecentIds[] = {
    IDC_TRANSFER_RECENT,      IDC_TRANSFER_DAYS,    IDC_TRANSFER_DAYS_LABEL,   IDC_TRANSFER_HOURS,
    IDC_TRANSFER_HOURS_LABEL, IDC_TRANSFER_MINUTES, IDC_TRANSFER_MINUTES_LABEL};

// Gives null for a missing control, which the helpers below test for.
wxWindow* Item(wxWindow* window, int id) {
    return FindDialogItem(window, id);
}

void EnableId(wxWindow* window, int id, bool enable) {
    if (wxWindow* item = Item(window, id)) item->Enable(enable);
}

// Makes a field read-only instead of disabling it, so its number stays readable. An id that is
// missing or not a text control is ignored, as the cast gives null.
void SetWritable(wxWindow* window, int id, bool writable) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(Item(window, id))) edit->SetEditable(writable);
}

// Acts as if Cancel had been pressed on the enclosing sheet. The event is queued, so the calling
// page method returns before the sheet starts to close. QueueEvent takes ownership of the event,
// which is why it is not deleted here.
void PostCancelToSheet(wxWindow* window) {
    wxWindow* sheet = wxGetTopLevelParent(window);
    if (sheet == nullptr) return;
    sheet->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, wxID_CANCEL));
}

// Joins the tests for a missing document and a missing context, so callers check one pointer. A
// non-null result means that the document can be used directly.
conf_handle* HandleOf(const CReplicationDoc* document) {
    if (document == nullptr || document->m_context == nullptr) return nullptr;
    return document->m_context->GetHandle();
}

// The two checks come straight after the transfer of the value they judge. For an hours field with
// 2 digits and a range of 0 to 23, "24" passes the length check and fails the range check. The
// label ids name the field in the message, with -1 where there is no second label.
void ExchangeNumber(ui::DataExchange& dx, int id, int& value, int digits, long low, long high,
                    const char* caption, int labelId, int secondLabelId) {
    DDX_TextInt(&dx, id, value);
    DDV_MaxCharsInt(&dx, value, digits);
    DDV_MinMaxIntField(&dx, value, low, high, caption, labelId, secondLabelId);
}

// A box that already has entries is left alone, so a repeated call does not double the list. The
// order of the texts is the index that DDX_CBIndex stores.
void AddChoices(wxWindow* window, int id, std::initializer_list<const wchar_t*> choices) {
    auto* combo = dynamic_cast<wxComboBox*>(Item(window, id));
    if (combo == nullptr || combo->GetCount() != 0) return;
    for (const wchar_t* choice : choices) combo->Append(choice);
}

}  // namespace

// ---- Synchronization options ----

CSynchAdvancedDlg::CSynchAdvancedDlg(wxWindow* parent) : ui::Dialog(kSynchTemplate, parent) {
    // These three boxes govern whether their number fields can be edited, so one handler serves
    // them all.
    for (int id : {IDC_PURGE_OLDER, IDC_TRANSFER_RECENT, IDC_USE_TOLERANCE}) {
        Bind(
            wxEVT_CHECKBOX,
            [this](wxCommandEvent&) {
                // Takes the clicked state into m_values, from which UpdateControlStates works.
                UpdateData(TRUE);
                UpdateControlStates();
            },
            id);
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(kSynchOptionsHelpTopic, this); },
        IDC_SYNCH_HELP);
    // The help key leads to the same topic as the Help button.
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { ShowHelpTopic(kSynchOptionsHelpTopic, this); });
}

conf_handle* CSynchAdvancedDlg::Handle() const {
    return HandleOf(m_document);
}

// The caller must have set m_document and m_synch_type before DoModal. The values are read first,
// then the choices are added, the groups and fields are set, and UpdateData(FALSE) comes last,
// when the box has entries to select from.
BOOL CSynchAdvancedDlg::OnInitDialog() {
    FunctionTrace trace("CSynchAdvancedDlg::OnInitDialog()");
    ui::Dialog::OnInitDialog();
    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    m_view_only = m_document->m_view_only;
    if (!ReadSynchOptions(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask, "CSynchAdvancedDlg::OnInitDialog - read failed\n");
        CheckError(this, GuiFormat(5), kSynchCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        return FALSE;
    }
    AddChoices(this, IDC_REPLACE_RULE, {L"Source file is newer", L"Source file is different"});
    InitDlg();
    UpdateControlStates();
    UpdateData(FALSE);
    return TRUE;
}

// Settles what stays fixed while the dialog is open: the groups that apply to the synchronization
// type, and the buttons. What changes with the check boxes is left to UpdateControlStates.
void CSynchAdvancedDlg::InitDlg() {
    SynchOptionsEnabling enabling =
        SynchOptionsEnablingFor(m_synch_type, IsBackupDiffSourceVersion(GetCommunication()));
    // This is finer than the group switch below: the recent-files option can be off while the
    // tolerance in the same group stays available.
    if (!enabling.transferRecentControls) {
        for (int id : kTransferRecentIds) EnableId(this, id, false);
    }
    if (!enabling.replaceGroup) EnableDlgGroup(this, IDC_REPLACE_GROUP, FALSE);
    if (!enabling.purgeGroup) EnableDlgGroup(this, IDC_PURGE_OPTIONS_GROUP, FALSE);
    if (!enabling.transferGroup) EnableDlgGroup(this, IDC_TRANSFER_OPTIONS_GROUP, FALSE);
    // The buttons are set after the groups, so OK and Cancel end up enabled whatever the group
    // calls did.
    wxWindow* ok = Item(this, IDOK);
    auto* cancel = dynamic_cast<wxButton*>(Item(this, IDCANCEL));
    if (m_view_only) {
        // With nothing to save, the one remaining button closes the dialog and also answers the
        // Enter key.
        if (ok != nullptr) ok->Hide();
        if (cancel != nullptr) {
            cancel->Enable();
            cancel->SetLabel("&Close");
            cancel->SetDefault();
        }
    } else {
        if (ok != nullptr) ok->Enable();
        if (cancel != nullptr) cancel->Enable();
    }
}

// In view-only mode everything but the close button is disabled and the check boxes are not
// considered. Otherwise fields follow their check box. Only editability changes here, so a field
// that InitDlg disabled stays disabled.
void CSynchAdvancedDlg::UpdateControlStates() {
    if (m_view_only) {
        std::vector<int> except{IDCANCEL};
        EnableWindowChildren(this, FALSE, &except, nullptr, TRUE);
        return;
    }
    for (int id : {IDC_PURGE_DAYS, IDC_PURGE_HOURS, IDC_PURGE_MINUTES})
        SetWritable(this, id, m_values.purgeOlder != 0);
    for (int id : {IDC_TRANSFER_DAYS, IDC_TRANSFER_HOURS, IDC_TRANSFER_MINUTES})
        SetWritable(this, id, m_values.transferRecent != 0);
    SetWritable(this, IDC_TOLERANCE_SECONDS, m_values.tolerance != 0);
}

// Values of options that are switched off are exchanged and checked too, so their numbers are kept
// for when the option is turned on again.
void CSynchAdvancedDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_PURGE_OLDER, m_values.purgeOlder);
    DDX_Check(&dx, IDC_PURGE_FILES_ONLY, m_values.purgeFilesOnly);
    DDX_Check(&dx, IDC_USE_TOLERANCE, m_values.tolerance);
    // Five digits are needed for the upper limit of 10000, yet they also admit "12345", which the
    // range check then refuses.
    ExchangeNumber(dx, IDC_PURGE_DAYS, m_values.purgeDays, 5, 0, 10000, kSynchCaption,
                   IDC_PURGE_OLDER, IDC_PURGE_DAYS_LABEL);
    ExchangeNumber(dx, IDC_PURGE_HOURS, m_values.purgeHours, 2, 0, 23, kSynchCaption,
                   IDC_PURGE_OLDER, IDC_PURGE_HOURS_LABEL);
    ExchangeNumber(dx, IDC_PURGE_MINUTES, m_values.purgeMinutes, 2, 0, 59, kSynchCaption,
                   IDC_PURGE_OLDER, IDC_PURGE_MINUTES_LABEL);
    // The length limit is the tighter one: nine digits end at 999999999, well below the range's
    // 2147483646, and so the text cannot overflow an int.
    ExchangeNumber(dx, IDC_TOLERANCE_SECONDS, m_values.toleranceSeconds, 9, 0, 2147483646,
                   kSynchCaption, IDC_USE_TOLERANCE, -1);
    // Index 0 replaces when the source is newer, 1 when it is different, following the order given
    // in OnInitDialog.
    DDX_CBIndex(&dx, IDC_REPLACE_RULE, m_values.replaceRule);
    DDX_Check(&dx, IDC_TRANSFER_RECENT, m_values.transferRecent);
    ExchangeNumber(dx, IDC_TRANSFER_DAYS, m_values.transferDays, 5, 0, 10000, kSynchCaption,
                   IDC_TRANSFER_RECENT, IDC_TRANSFER_DAYS_LABEL);
    ExchangeNumber(dx, IDC_TRANSFER_HOURS, m_values.transferHours, 2, 0, 23, kSynchCaption,
                   IDC_TRANSFER_RECENT, IDC_TRANSFER_HOURS_LABEL);
    ExchangeNumber(dx, IDC_TRANSFER_MINUTES, m_values.transferMinutes, 2, 0, 59, kSynchCaption,
                   IDC_TRANSFER_RECENT, IDC_TRANSFER_MINUTES_LABEL);
}

// The values go into the job's handle here, not when the General page is confirmed. A failed check
// or write leaves the dialog open with the entries intact.
void CSynchAdvancedDlg::OnOK() {
    FunctionTrace trace("CSynchAdvancedDlg::OnOK()");
    if (m_view_only) {
        // Ends as a cancel, so view-only use never reaches the write below.
        EndDialog(IDCANCEL);
        return;
    }
    if (!UpdateData(TRUE)) return;
    conf_handle* handle = Handle();
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WriteSynchOptions(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask, "CSynchAdvancedDlg::OnOK - write failed\n");
        CheckError(this, GuiFormat(19, "job"), kSynchCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        return;
    }
    EndDialog(IDOK);
}

// ---- General page ----

CGeneralProp::CGeneralProp() : CJobPage(kGeneralTemplate) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSynchOptions(); }, IDC_SYNCH_OPTIONS);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecoveryOptions(); }, IDC_RECOVERY_OPTIONS);
    // The two ids are the ends of a range, so this one handler serves both radio buttons; their
    // ids must stay in ascending order.
    Bind(
        wxEVT_RADIOBUTTON,
        [this](wxCommandEvent&) {
            // The enabling rules work on m_values, so the new choice has to be there first.
            UpdateData(TRUE);
            UpdateEnabledState();
        },
        IDC_ABORT_ON_TRANSFER_ERROR, IDC_CONTINUE_ON_TRANSFER_ERROR);
    // ChangeValue sets the text without sending a text event, as SetValue would. The number
    // reaches m_values.maxRetries with the next UpdateData(TRUE).
    Bind(wxEVT_SPIN, [this](wxSpinEvent& event) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(Item(this, IDC_MAX_RETRIES)))
            edit->ChangeValue(wxString::Format("%d", event.GetPosition()));
    });
}

// A failed read cancels the sheet, since saving a page that was never filled would overwrite the
// job's settings with initial values.
BOOL CGeneralProp::OnInitDialog() {
    FunctionTrace trace("CGeneralProp::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    conf_handle* handle = HandleOf(m_document);
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    m_view_only = m_document->m_view_only;
    if (!ReadGeneralPage(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask, "CGeneralProp::OnInitDialog - read failed\n");
        CheckError(this, GuiFormat(5), kGeneralCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        PostCancelToSheet(this);
        return FALSE;
    }
    AddChoices(this, IDC_REPORT_STYLE, {L"Totals", L"Log", L"Summary", L"Detailed"});
    // The limits match those that DoDataExchange sets for the edit field, so the arrows cannot
    // produce a number that the check refuses.
    m_spin = ReplaceWithSpin(this, IDC_MAX_RETRIES_SPIN, 0, 10000);
    // Starts the spin button at the stored number; otherwise the first click would count from the
    // control's own initial position.
    if (m_spin != nullptr) m_spin->SetValue(m_values.maxRetries);
    if (IsQMTConsole()) {
        // The box is hidden, not destroyed, so the exchange still finds it and the stored setting
        // is carried through a save.
        if (wxWindow* retry = Item(this, IDC_RETRY_FAILED)) retry->Hide();
    }
    // Can run before UpdateData(FALSE), because it looks at the values just read and not at the
    // controls.
    UpdateEnabledState();
    UpdateData(FALSE);
    return TRUE;
}

// Recomputes the two boxes that depend on other settings. Call it after m_values has been brought
// up to date.
void CGeneralProp::UpdateEnabledState() {
    if (m_view_only) {
        // The two option buttons stay enabled so that their settings can be looked at; both
        // dialogs learn of the view-only state and open accordingly.
        std::vector<int> except{IDC_SYNCH_OPTIONS, IDC_RECOVERY_OPTIONS};
        EnableWindowChildren(this, FALSE, &except, nullptr, TRUE);
        return;
    }
    const CCommunication* communication = GetCommunication();
    // The facts about the controller are gathered here and the decision is left to
    // GeneralPageEnablingFor, which needs no window or connection.
    GeneralPageFacts facts;
    facts.skipMissingGate = IsSkipMissingFilesVersion(communication);
    facts.controllerUnix = ControllerCountsAsUnix(
        communication, m_document != nullptr ? m_document->m_controller_platform : 0);
    GeneralPageEnabling enabling = GeneralPageEnablingFor(m_values, facts);
    EnableId(this, IDC_RETRY_FAILED, enabling.retryNackLists);
    EnableId(this, IDC_IGNORE_MISSING, enabling.ignoreMissing);
}

// The retry factor and the two intervals are absent: they have no control on this page and change
// through OnRecoveryOptions alone.
void CGeneralProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_CBIndex(&dx, IDC_REPORT_STYLE, m_values.reportStyle);
    DDX_Check(&dx, IDC_CONFIRM_SNAPSHOT, m_values.confirm);
    DDX_Check(&dx, IDC_ABORT_EMPTY_SOURCE, m_values.abortOnEmptySource);
    DDX_Check(&dx, IDC_ABORT_DELETE, m_values.abortDelete);
    DDX_Check(&dx, IDC_ABORT_SNAPSHOT_ACCESS, m_values.abortSnapshot);
    // Takes the first button of the group and yields the position of the chosen one, so "Purge
    // only" gives 2.
    DDX_Radio(&dx, IDC_SYNCH_MIRROR, m_values.logic);
    DDX_Radio(&dx, IDC_ABORT_ON_TRANSFER_ERROR, m_values.transferErrorChoice);
    DDX_Check(&dx, IDC_RETRY_FAILED, m_values.retryNackLists);
    DDX_Check(&dx, IDC_IGNORE_MISSING, m_values.ignoreMissing);
    ExchangeNumber(dx, IDC_MAX_RETRIES, m_values.maxRetries, 5, 0, 10000, kGeneralCaption,
                   IDC_MAX_RETRIES_LABEL, -1);
    ExchangeNumber(dx, IDC_SNAPSHOT_HOURS, m_values.snapshotHours, 2, 0, 59, kGeneralCaption,
                   IDC_SNAPSHOT_LABEL, -1);
    ExchangeNumber(dx, IDC_SNAPSHOT_MINUTES, m_values.snapshotMinutes, 2, 0, 59, kGeneralCaption,
                   IDC_SNAPSHOT_LABEL, -1);
    ExchangeNumber(dx, IDC_PRE_COMMANDS_HOURS, m_values.preCommandsHours, 2, 0, 59, kGeneralCaption,
                   IDC_PRE_COMMANDS_LABEL, -1);
    ExchangeNumber(dx, IDC_PRE_COMMANDS_MINUTES, m_values.preCommandsMinutes, 2, 0, 59,
                   kGeneralCaption, IDC_PRE_COMMANDS_LABEL, -1);
}

// The controls are read first so that the dialog opens for the type selected now, which may not be
// saved yet. A view-only page cannot have changed, so the step is skipped. The result of DoModal
// is not needed, because the dialog does its own saving.
void CGeneralProp::OnSynchOptions() {
    if (!m_view_only) UpdateData(TRUE);
    CSynchAdvancedDlg dialog(this);
    // Both members must be set before DoModal, as the dialog's OnInitDialog takes its handle and
    // enabled groups from them.
    dialog.m_document = m_document;
    dialog.m_synch_type = m_values.logic;
    dialog.DoModal();
}

// The dialog edits copies, which are taken back on OK and reach the job only with this page's
// OnOK. Cancelling the sheet therefore discards them, unlike the synchronization options, which
// are written by their own dialog.
void CGeneralProp::OnRecoveryOptions() {
    CRecoveryOptionsDlg dialog(this);
    dialog.m_nRetryFactor = m_values.retryFactor;
    dialog.m_nBaseInterval = m_values.baseInterval;
    dialog.m_nMaxInterval = m_values.maxInterval;
    dialog.m_bViewOnly = m_view_only;
    if (dialog.DoModal() != IDOK) return;
    m_values.retryFactor = dialog.m_nRetryFactor;
    m_values.baseInterval = dialog.m_nBaseInterval;
    m_values.maxInterval = dialog.m_nMaxInterval;
}

// A failed check leaves the page as it is, so the operator can correct the entry. A failed write
// is reported and cancels the sheet. The base class is reached only after a successful write.
void CGeneralProp::OnOK() {
    FunctionTrace trace("CGeneralProp::OnOK()");
    if (m_view_only) return;
    if (!UpdateData(TRUE)) return;
    conf_handle* handle = HandleOf(m_document);
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WriteGeneralPage(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask, "CGeneralProp::OnOK - write failed\n");
        CheckError(this, GuiFormat(19, "job"), kGeneralCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        PostCancelToSheet(this);
        return;
    }
    CPropertyPageLarge::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
// Lists the dialog's template along with the page's, since both are defined here.
const ui::CataloguedTemplates g_catalogued_templates{&kGeneralTemplate, &kSynchTemplate};
}  // namespace
