/*
 * Shows one host's scheduler settings as a dialog, checks what is typed and sends accepted values
 * back. Data moves in stages: GetServerConfFile fetches the file into m_file, GetValues turns its
 * handle into m_settings, and DoDataExchange carries m_settings to and from the controls; a save
 * runs the same path backwards and ends in PutBack. The local admin box takes a side path, since
 * its value lives in the host's registry. m_loading keeps the page's own refills from counting as
 * edits, and m_modified decides whether Save, Undo All and the save prompt have work to do. The
 * file must be fetched before the dialog is initialised.
 */
#include "organizer/nodeproppage_sched.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "baselib/conf.h"
#include "core/organizer/rules.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/ddx.h"
#include "shell/window_text.h"

#define GUI_ASSERT_CAPTION "Scheduler Tab"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr int kSavePropertiesError = 19;  // "Error in saving %s properties."
// The write passes key and value name separately, while the read in GetValuesInRegistry spells
// both as one path. A change to either name has to be made in both places.
constexpr const char* kRegistryKey = "SOFTWARE\\Vantorix";
constexpr const char* kRegistryValue = "GroupAdminPriv";

// One purge row of the template. The two radio buttons are hidden and hold the row's choice for
// ExchangeRow and ApplyEnabling, so the caption the operator sees is a separate static. Statics
// sit 2 units below y to line up with the text in the edits: with y = 102 they start at 104.
#define ROW(r, y, label, after, never)                                                               \
    {-1, ControlKind::Static, label, false, 40 + (r)*8, {20, y + 2, 50, 8}},                         \
        {SchedRowId(r, kRowPurgeAfter),                                                              \
         ControlKind::AutoRadioButton,                                                               \
         after,                                                                                      \
         true,                                                                                       \
         41 + (r)*8,                                                                                 \
         {70, y, 60, 10},                                                                            \
         ui::kControlHidden},                                                                        \
        {SchedRowId(r, kRowNeverPurge),                                                              \
         ControlKind::AutoRadioButton,                                                               \
         never,                                                                                      \
         false,                                                                                      \
         42 + (r)*8,                                                                                 \
         {330, y, 70, 10},                                                                           \
         ui::kControlHidden | ui::kControlDisabled},                                                 \
        {-1, ControlKind::Static, "Purge After:", false, 43 + (r)*8, {76, y + 2, 48, 8}},            \
        {SchedRowId(r, kRowDays), ControlKind::NumberEdit, "", true, 44 + (r)*8, {128, y, 44, 12}},  \
        {SchedRowId(r, kRowDaysLabel), ControlKind::Static, "Days", false, 45 + (r)*8,               \
         {176, y + 2, 24, 8}},                                                                       \
        {SchedRowId(r, kRowHours), ControlKind::NumberEdit, "", true, 46 + (r)*8, {204, y, 40, 12}}, \
        {SchedRowId(r, kRowHoursLabel),                                                              \
         ControlKind::Static,                                                                        \
         "Hours",                                                                                    \
         false,                                                                                      \
         47 + (r)*8,                                                                                 \
         {248, y + 2, 24, 8}},                                                                       \
        {SchedRowId(r, kRowMinutes),                                                                 \
         ControlKind::NumberEdit,                                                                    \
         "",                                                                                         \
         true,                                                                                       \
         48 + (r)*8,                                                                                 \
         {276, y, 30, 12}},                                                                          \
    {                                                                                                \
        SchedRowId(r, kRowMinutesLabel), ControlKind::Static, "Min.", false, 49 + (r)*8, {           \
            310, y + 2, 20, 8                                                                        \
        }                                                                                            \
    }

// clang-format off
constexpr ControlSpec kSchedControls[] = {
    {-1, ControlKind::GroupBox, "Submit Server", true, 0, {7, 7, 205, 30}},
    {IDC_SCHED_SUBMIT_SCAN_LABEL, ControlKind::Static, "&Scan Frequency:", false, 1, {14, 20, 70, 8}},
    {IDC_SCHED_SUBMIT_SCAN, ControlKind::NumberEdit, "", false, 2, {88, 18, 60, 12}},
    {-1, ControlKind::Static, "Sec", false, 3, {152, 20, 20, 8}},
    {-1, ControlKind::GroupBox, "Active Server", true, 4, {218, 7, 205, 46}},
    {IDC_SCHED_ACTIVE_SCAN_LABEL, ControlKind::Static, "S&can Frequency:", false, 5, {225, 20, 70, 8}},
    {IDC_SCHED_ACTIVE_SCAN, ControlKind::NumberEdit, "", false, 6, {299, 18, 60, 12}},
    {-1, ControlKind::Static, "Sec", false, 7, {363, 20, 20, 8}},
    {IDC_SCHED_MAX_JOBS_LABEL, ControlKind::Static, "Ma&x Jobs:", false, 8, {225, 36, 70, 8}},
    {IDC_SCHED_MAX_JOBS, ControlKind::NumberEdit, "", false, 9, {299, 34, 60, 12}},
    {-1, ControlKind::GroupBox, "Archive Server", true, 10, {7, 58, 416, 110}},
    {IDC_SCHED_ARCHIVE_SCAN_LABEL, ControlKind::Static, "Sc&an Frequency:", false, 11, {14, 72, 70, 8}},
    {IDC_SCHED_ARCHIVE_SCAN, ControlKind::NumberEdit, "", false, 12, {88, 70, 60, 12}},
    {-1, ControlKind::Static, "Sec", false, 13, {152, 72, 20, 8}},
    {-1, ControlKind::GroupBox, "Purge Properties", true, 14, {14, 88, 402, 74}},
    ROW(0, 102, "On Success", "P&urge After:", "N&ever Purge"),
    ROW(1, 120, "On Error", "Pu&rge After:", "Ne&ver Purge"),
    ROW(2, 138, "On Abort", "Pur&ge After:", "Nev&er Purge"),
    {-1, ControlKind::GroupBox, "Actions", true, 70, {7, 174, 416, 62}},
    {IDC_SCHED_HOLD_ALL, ControlKind::CheckBox, "H&old all running jobs", true, 71, {14, 188, 200, 10}},
    {IDC_SCHED_PREVENT_NEW, ControlKind::CheckBox, "Pre&vent new Edge processes", true, 72, {14, 202, 200, 10}},
    {IDC_SCHED_LOCAL_ADMIN, ControlKind::CheckBox, "Allow &Local Admin to view all jobs", true, 73, {14, 216, 200, 10}},
    {IDC_SCHED_SAVE, ControlKind::DefPushButton, "&Save", true, 74, {300, 266, 58, 14}},
    {IDC_SCHED_UNDO, ControlKind::PushButton, "&Undo All", true, 75, {365, 266, 58, 14}},
};
// clang-format on
#undef ROW

constexpr ui::DialogTemplate kSchedTemplate{0, "Scheduler", 430, 290, kSchedControls};

// Nine digits reach 999999999 at most, which still fits a 32-bit int.
constexpr int kScanDigits = 9;

// Returns a reference into the settings, so ExchangeRow writes the members directly. Row 0 is
// success, 1 is error and any other number falls to abort; callers keep to 0 to 2, in the order of
// the ROW lines in the template.
PurgeRow& RowOf(SchedulerSettings& settings, int row) {
    return row == 0 ? settings.success : row == 1 ? settings.error : settings.abort;
}

}  // namespace

CAdminNodePropPage_Sched::CAdminNodePropPage_Sched()
    : CAdminNodePage(kSchedTemplate), m_file(SchedulerSettingsKind()) {}

// Without a node or a connection the version is 0, so the version tests and the load and store
// calls that take it still get a defined number.
double CAdminNodePropPage_Sched::Version() const {
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    return connection != nullptr ? connection->m_remoteVersion : 0;
}

// The page is passed as the window only once it is shown; before that, as when the sheet is still
// being built, null is passed instead.
BOOL CAdminNodePropPage_Sched::GetServerConfFile() {
    return m_file.Fetch(m_node, IsShown() ? this : nullptr);
}

// Reads from the handle already in m_file and fetches nothing. The load works on a copy, so a
// failure half way leaves m_settings as it was. The registry read's result is not used: a host
// that gives no privilege value does not make the page fail.
int CAdminNodePropPage_Sched::GetValues() {
    SchedulerSettings read = m_settings;
    if (!LoadSchedulerSettings(m_file.Handle(), Version(), read)) {
        m_file.ReportConfigurationError(this);
        return 0;
    }
    m_settings = read;
    GetValuesInRegistry();
    if (IsInitialised()) {
        // Filling the edits can raise the same text events as typing. With the flag set,
        // OnValueChanged drops them, so a reload does not mark the page modified or read
        // half-filled controls back into m_settings.
        m_loading = true;
        UpdateData(FALSE);
        m_loading = false;
    }
    return 1;
}

// Changes the handle in memory only; SetServerConfOnServer sends it afterwards.
int CAdminNodePropPage_Sched::SetValuesInConf() {
    if (!StoreSchedulerSettings(m_file.Handle(), Version(), m_settings)) {
        m_file.ReportConfigurationError(this);
        return 0;
    }
    return 1;
}

// Returns 0 without a connection or when the value can't be read, and then leaves m_localAdmin and
// m_localAdminKnown untouched. A later save can tell from the second one whether the box shows a
// real value.
int CAdminNodePropPage_Sched::GetValuesInRegistry() {
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    if (connection == nullptr) return 0;
    char value[256] = {};
    if (nodelink_get_reg_key_value(connection->m_session, "SOFTWARE\\Vantorix\\GroupAdminPriv",
                                   value, sizeof value, 0) != 1)
        return 0;
    m_localAdmin = GroupAdminPrivChecked(CStringU(value));
    m_localAdminKnown = true;
    return 1;
}

// Gives 1 only when the host accepted the value. A missing connection counts as failure, so a
// caller that needs the privilege written stops its save.
int CAdminNodePropPage_Sched::SetValuesInRegistry() {
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    if (connection == nullptr) return 0;
    return nodelink_set_reg_key_value(connection->m_session, kRegistryKey, kRegistryValue,
                                      m_localAdmin ? "1" : "") == 1;
}

// Saves in a fixed order: controls to m_settings, m_settings to the handle, the privilege to the
// registry, then the file to the host. A failed step returns 0 and skips the later ones.
// m_modified is not touched here; OnSave and OnSavePrompt clear it after a success.
int CAdminNodePropPage_Sched::SetServerConfOnServer() {
    if (m_file.Handle() == nullptr) return 0;
    // In propagate mode the handle goes out as it stands. Running the steps below would overwrite
    // what ChangeDefaultCF copied into it with this page's own fields.
    if (!m_propagateMode) {
        // A refused field ends the save: nothing is written and the page
        // stays modified, so the operator can mend the value.
        if (IsInitialised() && !UpdateData(TRUE)) return 0;
        if (!SetValuesInConf()) return 0;
        auto* adminBox = dynamic_cast<wxWindow*>(GetDlgItem(IDC_SCHED_LOCAL_ADMIN));
        bool boxEnabled = adminBox != nullptr && adminBox->IsEnabled();
        // The privilege is written only if the host's version supports it, its value is known and
        // the box is enabled; SetActionTexts disables the box for a connection without
        // administrator rights. A box that does not exist counts as disabled. When one of these
        // does not hold, the step is skipped and the save goes on; only a refused write ends it,
        // before the file is sent.
        if (VersionAtLeast(Version(), kGroupAdminPrivVersion) && m_localAdminKnown && boxEnabled &&
            !SetValuesInRegistry()) {
            CheckError(this, GuiFormat(kSavePropertiesError, CString("scheduler")), kSchedCaption,
                       TRUE, kErrorBox, FALSE);
            return 0;
        }
    }
    return m_file.PutBack(m_node, this);
}

// Copies the fields named in the server.conf key table from source into this page's handle; both
// handles must be non-null. m_settings and the controls do not follow by themselves: GetValues
// brings them in line, and a save outside propagate mode stores m_settings over the handle again.
int CAdminNodePropPage_Sched::ChangeDefaultCF(conf_handle* source) {
    GUI_ASSERT_RET(source != nullptr && m_file.Handle() != nullptr, 0);
    if (conf_copy_handle_by_table(source, m_file.Handle(), get_ServerConfFileTable(),
                                  get_Num_ServerConfFile()) != 1) {
        CheckError(this, "Error in changing defaults", kSchedCaption, TRUE, kErrorBox, FALSE);
        return 0;
    }
    return 1;
}

// An unmodified page answers IDOK without asking. Yes and No both clear m_modified, so the same
// edits are not asked about twice, while any other answer keeps the page modified and is handed
// back to the caller as it is.
int CAdminNodePropPage_Sched::OnSavePrompt(unsigned style) {
    if (!m_modified) return IDOK;
    int answer = DisplayString(this, "Would you like to save modified scheduler settings?",
                               kSchedCaption, style);
    if (answer == IDYES) {
        // A failed save answers as Cancel would, so the sheet stays and the
        // edits are not lost.
        if (!SetServerConfOnServer()) return IDCANCEL;
        m_modified = FALSE;
    } else if (answer == IDNO) {
        m_modified = FALSE;
    }
    return answer;
}

// Moves one row between its controls and values, in the direction dx holds. The radio index is 0
// for Purge After and 1 for Never Purge, so values.never turns into the index and back.
void CAdminNodePropPage_Sched::ExchangeRow(ui::DataExchange& dx, int row, PurgeRow& values) {
    int choice = values.never ? 1 : 0;
    dx.Radio(SchedRowId(row, kRowPurgeAfter), choice);
    values.never = choice == 1 ? 1 : 0;
    DDX_TextInt(&dx, SchedRowId(row, kRowDays), values.days);
    DDX_TextInt(&dx, SchedRowId(row, kRowHours), values.hours);
    // Six characters are needed to type the upper limit of 100000. Hours may thus go well past a
    // day: 48 is accepted here, although the up-down control stops at 23.
    DDV_MaxCharsInt(&dx, values.hours, 6);
    DDV_MinMaxIntField(&dx, values.hours, 0, 100000, kSchedCaption,
                       SchedRowId(row, kRowHoursLabel));
    DDX_TextInt(&dx, SchedRowId(row, kRowMinutes), values.minutes);
    DDV_MaxCharsInt(&dx, values.minutes, 2);
    DDV_MinMaxIntField(&dx, values.minutes, 0, 59, kSchedCaption,
                       SchedRowId(row, kRowMinutesLabel));
    int32_t total = 0;
    // Checked only when reading the controls, and not for a row that never purges, whose total is
    // not used. Days, hours and minutes are each in range by now, but their sum in minutes may
    // still be too large.
    if (dx.m_bSaveAndValidate && !values.never && !PurgeRowMinutes(values, total)) {
        // The days have no range of their own, but the total must fit the
        // file's int: refuse the days that pass it, naming "Days".
        dx.PrepareEditCtrl(SchedRowId(row, kRowDays));
        // What the hours and minutes leave over, in 1440-minute days, is the highest number of
        // days allowed. Were the limit 10000, then 5 hours and 10 minutes would leave 10000 - 300
        // - 10 = 9690, so 6 days. The 64-bit arithmetic keeps the product from overflowing, and a
        // negative rest becomes 0 days.
        int64_t room = int64_t{kSchedFieldMax} - int64_t{values.hours} * 60 - values.minutes;
        DDV_MinMaxIntField(&dx, values.days, 0, static_cast<long>(room < 0 ? 0 : room / 1440),
                           kSchedCaption, SchedRowId(row, kRowDaysLabel));
    }
}

// Serves both directions: UpdateData(FALSE) fills the controls and UpdateData(TRUE) reads and
// checks them. The label ids go along with the edits so that a refusal can name the field.
void CAdminNodePropPage_Sched::DoDataExchange(ui::DataExchange& dx) {
    for (int row = 0; row < 3; ++row) ExchangeRow(dx, row, RowOf(m_settings, row));
    const std::pair<int, int> plain[] = {
        {IDC_SCHED_MAX_JOBS, IDC_SCHED_MAX_JOBS_LABEL},
        {IDC_SCHED_ACTIVE_SCAN, IDC_SCHED_ACTIVE_SCAN_LABEL},
        {IDC_SCHED_ARCHIVE_SCAN, IDC_SCHED_ARCHIVE_SCAN_LABEL},
        {IDC_SCHED_SUBMIT_SCAN, IDC_SCHED_SUBMIT_SCAN_LABEL},
    };
    // Runs parallel to the plain table above: entry i here is the value of the edit in entry i
    // there. A new field must go into both at the same place, and the loop's count of 4 must grow
    // with them.
    int* members[] = {&m_settings.maxJobs, &m_settings.activeScan, &m_settings.archiveScan,
                      &m_settings.submitScan};
    for (int i = 0; i < 4; ++i) {
        DDX_TextInt(&dx, plain[i].first, *members[i]);
        DDV_MaxCharsInt(&dx, *members[i], kScanDigits);
        DDV_MinMaxIntField(&dx, *members[i], 0, kSchedFieldMax, kSchedCaption, plain[i].second);
    }
    dx.Check(IDC_SCHED_HOLD_ALL, m_settings.holdAllJobs);
    dx.Check(IDC_SCHED_PREVENT_NEW, m_settings.preventNewProcesses);
    // Kept outside m_settings because it goes to the host's registry and not to the file.
    dx.Check(IDC_SCHED_LOCAL_ADMIN, m_localAdmin);
}

// Nothing here fetches the file, so GetServerConfFile has to have run before. The controls are
// filled before AddSpins, because each up-down control takes its first position from the text of
// its edit, and before the handlers are bound, so the first fill is not taken for typing.
BOOL CAdminNodePropPage_Sched::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    GetValues();
    m_loading = true;
    SetActionTexts();
    ApplyEnabling();
    UpdateData(FALSE);
    m_loading = false;
    if (auto* save = dynamic_cast<wxButton*>(GetDlgItem(IDC_SCHED_SAVE))) save->SetDefault();
    ReplaceWindowChildrenTextJ5ToQMT(this, FALSE);
    // Comes after the label texts are final, since the layout measures them to place the fields
    // behind them.
    AddSpins();
    for (int row = 0; row < 3; ++row) {
        for (int offset : {kRowDays, kRowHours, kRowMinutes}) {
            Bind(
                wxEVT_TEXT, [this](wxCommandEvent&) { OnValueChanged(); }, SchedRowId(row, offset));
        }
        for (int offset : {kRowPurgeAfter, kRowNeverPurge}) {
            Bind(
                wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnValueChanged(); },
                SchedRowId(row, offset));
        }
    }
    for (int id : {IDC_SCHED_SUBMIT_SCAN, IDC_SCHED_ACTIVE_SCAN, IDC_SCHED_MAX_JOBS,
                   IDC_SCHED_ARCHIVE_SCAN}) {
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { OnValueChanged(); }, id);
    }
    for (int id : {IDC_SCHED_HOLD_ALL, IDC_SCHED_PREVENT_NEW, IDC_SCHED_LOCAL_ADMIN}) {
        Bind(
            wxEVT_CHECKBOX,
            [this, id](wxCommandEvent&) {
                // The new state of the box is not read here. It reaches the members with the next
                // UpdateData(TRUE), at the latest in SetServerConfOnServer.
                m_modified = TRUE;
                if (id == IDC_SCHED_LOCAL_ADMIN) m_localAdminKnown = true;
                ApplyEnabling();
            },
            id);
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, IDC_SCHED_SAVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnUndoAll(); }, IDC_SCHED_UNDO);
    // UI updates come again and again while the window is idle, so the buttons and edits also
    // follow changes that call ApplyEnabling nowhere, such as m_modified being cleared in
    // OnSavePrompt.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { ApplyEnabling(); });
    return TRUE;
}

// The default button belongs to the top-level window, which the pages of the sheet share, so it is
// claimed again on each activation. Focus moves to Save only if it is enabled, that is while there
// are unsaved edits.
BOOL CAdminNodePropPage_Sched::OnSetActive() {
    if (auto* save = dynamic_cast<wxButton*>(GetDlgItem(IDC_SCHED_SAVE))) {
        save->SetDefault();
        if (save->IsEnabled()) save->SetFocus();
    }
    return CAdminNodePage::OnSetActive();
}

// Fits the action boxes to the host's components and version; without a node these count as 0. An
// empty prevent text keeps the template's label. ApplyEnabling leaves these three boxes alone, so
// the states set here last.
void CAdminNodePropPage_Sched::SetActionTexts() {
    int flags = m_node != nullptr ? m_node->m_components : 0;
    SchedActionTexts texts = SchedulerActionTexts(flags, Version());
    wxWindow* prevent = GetDlgItem(IDC_SCHED_PREVENT_NEW);
    if (prevent != nullptr && !texts.preventText.empty()) prevent->SetLabel(texts.preventText);
    if (prevent != nullptr) prevent->Enable(texts.preventEnabled);
    if (wxWindow* hold = GetDlgItem(IDC_SCHED_HOLD_ALL)) hold->Enable(texts.holdEnabled);
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    bool admin = connection != nullptr && connection->m_administrator;
    if (wxWindow* box = GetDlgItem(IDC_SCHED_LOCAL_ADMIN)) {
        box->Enable(GroupAdminPrivEnabled(admin, Version()));
    }
}

void CAdminNodePropPage_Sched::AddSpins() {
    const int offsets[3] = {kRowDays, kRowHours, kRowMinutes};
    const int labels[3] = {kRowDaysLabel, kRowHoursLabel, kRowMinutesLabel};
    const int gap = ConvertDialogToPixels(wxSize(4, 0)).x;
    for (int row = 0; row < 3; ++row) {
        auto* first = GetDlgItem(SchedRowId(row, offsets[0]));
        // A row that already has its controls is skipped, so a second call neither creates
        // duplicates nor shifts the layout again.
        if (first == nullptr || FindWindow(SchedSpinId(row, 0)) != nullptr) continue;
        // The toolkit's up-down controls keep their own size, wider than
        // the template's: the row is laid out again from its first edit,
        // each edit as wide as its digits need, its control right after it
        // and its label after that.
        int x = first->GetPosition().x;
        for (int field = 0; field < 3; ++field) {
            auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(SchedRowId(row, offsets[field])));
            wxWindow* label = GetDlgItem(SchedRowId(row, labels[field]));
            if (edit == nullptr) break;
            auto* spin = new wxSpinButton(this, SchedSpinId(row, field), wxDefaultPosition,
                                          wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
            wxRect place = edit->GetRect();
            // Room for five digits plus a gap on each side, but never wider than the template made
            // the edit.
            int width = std::min(place.width, edit->GetTextExtent("00000").x + 2 * gap);
            edit->SetSize(x, place.y, width, place.height);
            wxSize size = spin->GetBestSize();
            spin->SetSize(x + width, place.y + (place.height - size.y) / 2, size.x, size.y);
            // x walks along the row. With an edit of 50 pixels, a control of 18 and a gap of 6,
            // the label starts 74 pixels after the edit; if its text is 24 wide, the next edit
            // starts at 74 + 24 + 6 + 3 = 107.
            x += width + size.x + gap;
            if (label != nullptr) {
                wxPoint at = label->GetPosition();
                wxSize text = label->GetBestSize();
                label->SetSize(x, at.y, text.x, label->GetSize().y);
                x += text.x + gap + gap / 2;
            }
            spin->SetRange(0, kSchedSpinMax[field]);
            spin->MoveAfterInTabOrder(edit);
            // Brings the up-down control in line with typed text, clamped to its range: 48 typed
            // as hours puts it at 23 while the edit keeps 48. Empty or non-numeric text leaves it
            // where it was. The pointers are captured by value because the handlers outlive this
            // function; both windows are children of the page.
            auto follow = [spin, edit] {
                long typed = 0;
                if (edit->GetValue().ToLong(&typed))
                    spin->SetValue(static_cast<int>(
                        std::clamp<long>(typed, spin->GetMin(), spin->GetMax())));
            };
            follow();
            edit->Bind(wxEVT_TEXT, [follow](wxCommandEvent& event) {
                follow();
                // This handler sits on the edit itself. Without Skip the event would end here and
                // not travel up to the page, so OnValueChanged would miss the typing.
                event.Skip();
            });
            // A step writes the edit, whose change marks the page modified.
            spin->Bind(wxEVT_SPIN, [edit](wxSpinEvent& event) {
                // SetValue raises a text event, which the step relies on; ChangeValue would alter
                // the text silently.
                edit->SetValue(wxString::Format("%d", event.GetPosition()));
            });
        }
    }
}

// Derives every enabled state from the radios and m_modified and keeps none of its own, so it can
// run at any time and as often as needed. Windows that do not exist yet, such as the up-down
// controls before AddSpins, are passed over, and a missing radio counts as Purge After.
void CAdminNodePropPage_Sched::ApplyEnabling() {
    for (int row = 0; row < 3; ++row) {
        auto* after = dynamic_cast<wxRadioButton*>(GetDlgItem(SchedRowId(row, kRowPurgeAfter)));
        bool purgeAfter = after == nullptr || after->GetValue();
        for (int offset : {kRowDays, kRowHours, kRowMinutes}) {
            if (wxWindow* edit = GetDlgItem(SchedRowId(row, offset))) edit->Enable(purgeAfter);
        }
        for (int field = 0; field < 3; ++field) {
            if (wxWindow* spin = FindWindow(SchedSpinId(row, field))) spin->Enable(purgeAfter);
        }
    }
    for (int id : {IDC_SCHED_SAVE, IDC_SCHED_UNDO}) {
        if (wxWindow* button = GetDlgItem(id)) button->Enable(m_modified != FALSE);
    }
}

void CAdminNodePropPage_Sched::OnValueChanged() {
    if (m_loading) return;
    // The result is not used: the page counts as modified whether or not the text is acceptable
    // yet, and a save runs the same checks again and stops on a refusal.
    UpdateData(TRUE);
    m_modified = TRUE;
    ApplyEnabling();
}

// After a failed save m_modified stays set, so Save remains enabled for another try.
void CAdminNodePropPage_Sched::OnSave() {
    if (!SetServerConfOnServer()) return;
    m_modified = FALSE;
    ApplyEnabling();
    DisplayString(this, "Scheduler new settings were successfully saved", kSchedCaption, kInfoBox);
}

void CAdminNodePropPage_Sched::OnUndoAll() {
    if (DisplayString(this,
                      "Are you sure you want to undo all the changes you made to scheduler "
                      "settings?\n",
                      kSchedCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Undo fetches the file again and does not rely on a local copy of the old values, so it needs
    // the host and also shows what has changed there since. If either step fails, the page stays
    // modified.
    if (!GetServerConfFile() || !GetValues()) return;
    m_modified = FALSE;
    ApplyEnabling();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kSchedTemplate};
}  // namespace
