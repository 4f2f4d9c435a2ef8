/*
 * Moves the settings between three places: the fetched configuration file, m_settings and the
 * controls. GetValues fetches the file and loads it into m_settings, DoDataExchange carries the
 * members to and from the controls, and SetServerConfOnServer stores them into the file's handle
 * and puts the file back. The change handlers copy the edits into m_settings at once and set
 * m_modified, which alone decides whether Apply can be pressed. The enabled flag also decides
 * whether the job is queried and, some time after a save, whether its details are shown.
 */
#include "organizer/tab_failover.h"

#include <wx/textctrl.h>

#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/ddx.h"

// Set before replicationutil.h is read, so that whatever the header does with the caption finds
// this tab's.
#define GUI_ASSERT_CAPTION "Failover"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

// The highest number a 16-bit port field can hold; DoDataExchange also lets 0 through.
constexpr int kPortMax = 65535;

// clang-format off
constexpr ControlSpec kFailoverControls[] = {
    {IDC_FAILOVER_PROPERTIES_GROUP, ControlKind::GroupBox, "Failover Properties", true, 0, {7, 4, 391, 122}},
    {IDC_FAILOVER_ENABLE, ControlKind::CheckBox, "&Enable Automated Failover", true, 1, {14, 16, 130, 10}},
    {IDC_FAILOVER_APPLY, ControlKind::PushButton, "&Apply", true, 2, {332, 14, 58, 14}},
    {IDC_FAILOVER_CREDENTIALS_GROUP, ControlKind::GroupBox, "Connection Credentials", true, 3, {14, 32, 186, 88}},
    {-1, ControlKind::Static, "&Failover Server:", false, 4, {20, 48, 62, 8}},
    {IDC_FAILOVER_SERVER, ControlKind::Edit, "", true, 5, {84, 46, 110, 12}},
    {-1, ControlKind::Static, "&User:", false, 6, {20, 64, 62, 8}},
    {IDC_FAILOVER_USER, ControlKind::Edit, "", true, 7, {84, 62, 110, 12}},
    {-1, ControlKind::Static, "&Password:", false, 8, {20, 80, 62, 8}},
    {IDC_FAILOVER_PASSWORD, ControlKind::PasswordEdit, "", true, 9, {84, 78, 110, 12}},
    {-1, ControlKind::Static, "&Domain:", false, 10, {20, 96, 62, 8}},
    {IDC_FAILOVER_DOMAIN, ControlKind::Edit, "", true, 11, {84, 94, 110, 12}},
    {IDC_FAILOVER_RUN_GROUP, ControlKind::GroupBox, "Run Options", true, 12, {206, 32, 184, 50}},
    {IDC_FAILOVER_RUN_IMMEDIATELY, ControlKind::AutoRadioButton, "Run &Immediatly", true, 13, {212, 44, 80, 10}},
    {IDC_FAILOVER_RUN_EVERY, ControlKind::AutoRadioButton, "Run E&very:", false, 14, {212, 57, 60, 10}},
    {IDC_FAILOVER_RUN_CONTINUOUS, ControlKind::AutoRadioButton, "Run On &Continuos Update", false, 15, {296, 44, 90, 10}, ui::kControlHidden},
    {IDC_FAILOVER_DAYS, ControlKind::NumberEdit, "", true, 16, {222, 68, 26, 12}},
    {IDC_FAILOVER_DAYS_LABEL, ControlKind::Static, "Days", false, 17, {250, 70, 18, 8}},
    {IDC_FAILOVER_HOURS, ControlKind::NumberEdit, "", true, 18, {270, 68, 18, 12}},
    {IDC_FAILOVER_HOURS_LABEL, ControlKind::Static, "Hours", false, 19, {290, 70, 22, 8}},
    {IDC_FAILOVER_MINUTES, ControlKind::NumberEdit, "", true, 20, {314, 68, 18, 12}},
    {IDC_FAILOVER_MINUTES_LABEL, ControlKind::Static, "Minutes", false, 21, {334, 70, 30, 8}},
    {IDC_FAILOVER_OPTIONS_GROUP, ControlKind::GroupBox, "", true, 22, {206, 84, 184, 36}},
    {IDC_FAILOVER_USE_PORT, ControlKind::CheckBox, "Use Alternate &Port:", true, 23, {212, 93, 82, 10}},
    {IDC_FAILOVER_PORT, ControlKind::NumberEdit, "", true, 24, {298, 92, 40, 12}},
    {IDC_FAILOVER_CLEANUP_LABEL, ControlKind::Static, "&Report Cleanup Every:", false, 25, {212, 108, 82, 8}},
    {IDC_FAILOVER_CLEANUP, ControlKind::NumberEdit, "", true, 26, {298, 106, 40, 12}},
    {IDC_FAILOVER_CLEANUP_UNIT, ControlKind::Static, "Minutes", false, 27, {342, 108, 30, 8}},
    {IDC_FAILOVER_RUNNING_GROUP, ControlKind::GroupBox, "Running Details", true, 28, {7, 130, 391, 92}},
    {IDC_FAILOVER_STATE_FRAME, ControlKind::Static, "", false, 29, {14, 142, 20, 20}},
    {IDC_FAILOVER_STATE, ControlKind::Static, "Initializing", false, 30, {40, 148, 180, 8}},
    {IDC_FAILOVER_REFRESH, ControlKind::PushButton, "Refresh", true, 31, {370, 142, 20, 20}},
    {IDC_FAILOVER_MESSAGE_LABEL, ControlKind::Static, "Me&ssage:", false, 32, {14, 168, 40, 8}},
    {IDC_FAILOVER_MESSAGE, ControlKind::Edit, "", true, 33, {58, 166, 332, 22}, ui::kControlReadOnly | ui::kControlMultiline},
    {IDC_FAILOVER_REPORT_LABEL, ControlKind::Static, "Report:", false, 34, {14, 194, 40, 8}},
    {IDC_FAILOVER_REPORT, ControlKind::Edit, "", true, 35, {58, 192, 332, 26}, ui::kControlReadOnly | ui::kControlMultiline},
};
// clang-format on

constexpr ui::DialogTemplate kFailoverTemplate{0, "", 405, 226, kFailoverControls};

constexpr InternalJobTexts kFailoverTexts{
    kFailoverJobName, "Error in retrieving failover job details.\n%s\n",
    "Failed to retrieve active failover job report path.\n%s\n",
    "Failed to retrieve active failover job report.\n%s\n", "Configuration Error."};
constexpr InternalJobControls kFailoverTabControls{IDC_FAILOVER_STATE_FRAME, IDC_FAILOVER_STATE,
                                                   IDC_FAILOVER_MESSAGE, IDC_FAILOVER_REPORT};

// Everything ApplyRunningDetailsRule shows or hides. A control added to the "Running Details"
// group has to be added here too, or it stays on the tab while failover is disabled.
constexpr int kRunningDetails[] = {IDC_FAILOVER_RUNNING_GROUP, IDC_INTERNAL_JOB_STATE_ICON,
                                   IDC_FAILOVER_STATE,         IDC_FAILOVER_REFRESH,
                                   IDC_FAILOVER_MESSAGE_LABEL, IDC_FAILOVER_MESSAGE,
                                   IDC_FAILOVER_REPORT_LABEL,  IDC_FAILOVER_REPORT};

}  // namespace

// The details timer has an id of its own, 3536 beside the 3535 handed to the base class, so the
// handler bound below answers only to that timer.
CTabFailover::CTabFailover(wxWindow* parent)
    : CInternalJobTab(kFailoverTemplate, FailoverSettingsKind(), kFailoverTexts,
                      kFailoverTabControls, ID_REFRESH_FAILOVER),
      m_detailsTimer(this, ID_RUNNING_DETAILS_FAILOVER) {
    (void)parent;  // made as a child of the tab strip when the page is created
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            // StartOnce gives a single shot already; stopping here keeps it to one run even if the
            // timer was started as a repeating one.
            m_detailsTimer.Stop();
            // Reads m_settings.enabled as it is when the timer fires, not as it was at the save.
            ApplyRunningDetailsRule();
        },
        ID_RUNNING_DETAILS_FAILOVER);
}

const char* CTabFailover::SavePromptText() const {
    return "Would you like to save modified 'Failover' settings?";
}

int CTabFailover::GetServerConfFile() {
    return m_file.Fetch(m_node, this);
}

// Returns 1 only when the file was fetched and loaded with kOk. A failed fetch or read leaves
// m_settings and the controls as they were.
int CTabFailover::GetValues() {
    if (!GetServerConfFile()) return 0;
    // Loading goes into a copy, so a read that fails halfway cannot leave m_settings half changed.
    FailoverSettings read = m_settings;
    FailoverLoadResult result = LoadFailoverSettings(m_file.Handle(), read);
    if (result == FailoverLoadResult::kReadFailed) {
        m_file.ReportConfigurationError(this);
        return 0;
    }
    m_settings = read;
    // A radio button clicked before this load says nothing about the choice just read, so the
    // file's choice counts again until the next click.
    m_runChosen = false;
    PutMembers();
    // Checked after the values are taken over and shown: a result other than kOk or kReadFailed
    // still fills the tab, though the method returns 0.
    GUI_ASSERT_RET(result == FailoverLoadResult::kOk, 0);
    return 1;
}

// Changes only the fetched handle; the host sees nothing until PutBack.
int CTabFailover::SetValuesInConf() {
    if (!StoreFailoverSettings(m_file.Handle(), m_settings)) {
        ShowError("Error in configuration module - in setting configuration values\n");
        return 0;
    }
    return 1;
}

int CTabFailover::SetServerConfOnServer() {
    // No file has been fetched, so there is nothing to store the values into or put back.
    if (m_file.Handle() == nullptr) return 0;
    // The members follow the edits as they are typed, a refused value
    // included: the checked exchange first, so a refused value is never
    // written.
    if (GetHandle() != nullptr && !UpdateData(TRUE)) return 0;
    if (!SetValuesInConf()) return 0;
    return m_file.PutBack(m_node, this);
}

// m_modified is cleared only after the file is back on the host, so a failed save keeps Apply
// enabled and the edits pending. The running details are not switched here but when the timer
// fires.
BOOL CTabFailover::SaveSettings() {
    if (!SetServerConfOnServer()) return FALSE;
    m_modified = FALSE;
    m_detailsTimer.StartOnce(AfterApplyInterval());
    return TRUE;
}

void CTabFailover::OnButtonApply() {
    SaveSettings();
}

// With failover disabled the job is not queried, and that counts as success.
int CTabFailover::GetData() {
    if (!m_settings.enabled) return 1;
    return CInternalJobTab::GetData();
}

// The enabled test comes first, so a disabled failover gives 1 even without a session; an enabled
// one without a session gives 0.
int CTabFailover::GetGeneralReport() {
    if (!m_settings.enabled) return 1;
    if (Session() == nullptr) return 0;
    return CInternalJobTab::GetGeneralReport();
}

// The result of GetData is not looked at, so the report is asked for even when the details could
// not be had. Without a report the method ends before ShowReport.
void CTabFailover::OnButtonRefresh() {
    GetData();
    if (!GetGeneralReport()) return;
    ShowReport();
    PutMembers();
}

// Runs in both directions: PutMembers fills the controls from the members, UpdateData(TRUE) reads
// them back and applies the range checks.
void CTabFailover::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_FAILOVER_REFRESH, m_refresh);
    DDX_Text(&dx, IDC_FAILOVER_SERVER, m_settings.server);
    DDX_Text(&dx, IDC_FAILOVER_USER, m_settings.user);
    DDX_Text(&dx, IDC_FAILOVER_PASSWORD, m_settings.password);
    DDX_Text(&dx, IDC_FAILOVER_DOMAIN, m_settings.domain);
    DDX_Text(&dx, IDC_FAILOVER_STATE, m_stateText);
    DDX_Text(&dx, IDC_FAILOVER_MESSAGE, m_message);
    // No choice shows as the hidden button's, so none of the shown ones
    // is selected.
    int shown = m_settings.choice == kRunChoiceNone ? kRunContinuous : m_settings.choice;
    DDX_Radio(&dx, IDC_FAILOVER_RUN_IMMEDIATELY, shown);
    // Example: a file with an unknown run type gives kRunChoiceNone, shown as kRunContinuous.
    // Typing a user name brings kRunContinuous back in shown, but with m_runChosen false the
    // choice stays none. After a click on a radio button it is taken.
    if (dx.m_bSaveAndValidate && (m_runChosen || m_settings.choice != kRunChoiceNone))
        m_settings.choice = shown;
    DDX_Check(&dx, IDC_FAILOVER_ENABLE, m_settings.enabled);
    DDX_Check(&dx, IDC_FAILOVER_USE_PORT, m_settings.useAlternatePort);
    DDX_TextInt(&dx, IDC_FAILOVER_PORT, m_settings.port);
    // The port has no label control of its own, its text being the check box's, hence -1 where the
    // other fields pass a label id.
    DDV_MinMaxIntField(&dx, m_settings.port, 0, kPortMax, Caption(), -1);
    DDX_TextInt(&dx, IDC_FAILOVER_DAYS, m_settings.days);
    // Five characters are just enough for the upper limit 10000; 99999 fits them too and is left
    // to the range check.
    DDV_MaxCharsInt(&dx, m_settings.days, 5);
    DDV_MinMaxIntField(&dx, m_settings.days, 0, 10000, Caption(), IDC_FAILOVER_DAYS_LABEL);
    DDX_TextInt(&dx, IDC_FAILOVER_HOURS, m_settings.hours);
    DDV_MaxCharsInt(&dx, m_settings.hours, 2);
    DDV_MinMaxIntField(&dx, m_settings.hours, 0, 23, Caption(), IDC_FAILOVER_HOURS_LABEL);
    DDX_TextInt(&dx, IDC_FAILOVER_MINUTES, m_settings.minutes);
    DDV_MaxCharsInt(&dx, m_settings.minutes, 2);
    DDV_MinMaxIntField(&dx, m_settings.minutes, 0, 59, Caption(), IDC_FAILOVER_MINUTES_LABEL);
    DDX_TextInt(&dx, IDC_FAILOVER_CLEANUP, m_settings.cleanup);
    // Nine digits, at most 999999999, stay below the 2147483647 a 32-bit int can hold.
    DDV_MaxCharsInt(&dx, m_settings.cleanup, 9);
    DDV_MinMaxIntField(&dx, m_settings.cleanup, 0, kEraserFieldMax, Caption(),
                       IDC_FAILOVER_CLEANUP_LABEL);
}

// Showing and enabling are independent: with "Run Every" chosen and failover disabled, the days,
// hours and minutes are visible but greyed.
void CTabFailover::ApplyShowAndEnableRules() {
    const bool every = m_settings.choice == kRunEvery;
    for (int id : {IDC_FAILOVER_DAYS, IDC_FAILOVER_DAYS_LABEL, IDC_FAILOVER_HOURS,
                   IDC_FAILOVER_HOURS_LABEL, IDC_FAILOVER_MINUTES, IDC_FAILOVER_MINUTES_LABEL}) {
        if (wxWindow* control = GetDlgItem(id)) control->Show(every);
    }
    const bool enabled = m_settings.enabled != 0;
    for (int id :
         {IDC_FAILOVER_SERVER, IDC_FAILOVER_USER, IDC_FAILOVER_PASSWORD, IDC_FAILOVER_DOMAIN,
          IDC_FAILOVER_RUN_IMMEDIATELY, IDC_FAILOVER_RUN_EVERY, IDC_FAILOVER_RUN_CONTINUOUS,
          IDC_FAILOVER_DAYS, IDC_FAILOVER_HOURS, IDC_FAILOVER_MINUTES}) {
        if (wxWindow* control = GetDlgItem(id)) control->Enable(enabled);
    }
    // The port depends on its own check box only, not on whether failover is enabled.
    if (wxWindow* port = GetDlgItem(IDC_FAILOVER_PORT)) port->Enable(m_settings.useAlternatePort);
}

// Kept apart from the rules above because OnChoiceChanged must not call it: ticking "Enable"
// changes the details only after a save.
void CTabFailover::ApplyRunningDetailsRule() {
    const bool enabled = m_settings.enabled != 0;
    for (int id : kRunningDetails) {
        if (wxWindow* control = GetDlgItem(id)) control->Show(enabled);
    }
}

// The result of UpdateData is ignored, so a value refused while it is being typed still marks the
// tab as modified; SetServerConfOnServer checks again.
void CTabFailover::OnValueChanged() {
    if (m_loading) return;
    UpdateData(TRUE);
    m_modified = TRUE;
}

void CTabFailover::OnChoiceChanged(bool runRadio) {
    if (m_loading) return;
    // Must be set before UpdateData, since DoDataExchange looks at it to decide whether to take
    // the radio choice.
    if (runRadio) m_runChosen = true;
    UpdateData(TRUE);
    m_modified = TRUE;
    ApplyShowAndEnableRules();
}

void CTabFailover::OnUsePortChanged() {
    if (m_loading) return;
    UpdateData(TRUE);
    if (wxWindow* port = GetDlgItem(IDC_FAILOVER_PORT)) port->Enable(m_settings.useAlternatePort);
    m_modified = TRUE;
    PutMembers();
}

// The order matters: the settings are read before the first refresh, which asks for job data only
// when failover is enabled, and the edit handlers are bound after the filling, so that the filling
// does not count as an edit.
BOOL CTabFailover::OnInitDialog() {
    PutMembers();  // binds the icon button in its place
    CreateStateIcon();
    SetUpIconButton(m_refresh, IDI_JOB_REFRESH, "Refresh");
    BindEscape();
    GetValues();
    if (wxWindow* port = GetDlgItem(IDC_FAILOVER_PORT)) port->Enable(m_settings.useAlternatePort);
    PutMembers();
    OnButtonRefresh();
    ApplyShowAndEnableRules();
    ApplyRunningDetailsRule();
    PutMembers();
    for (int id : {IDC_FAILOVER_SERVER, IDC_FAILOVER_USER, IDC_FAILOVER_PASSWORD,
                   IDC_FAILOVER_DOMAIN, IDC_FAILOVER_PORT, IDC_FAILOVER_DAYS, IDC_FAILOVER_HOURS,
                   IDC_FAILOVER_MINUTES, IDC_FAILOVER_CLEANUP}) {
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { OnValueChanged(); }, id);
    }
    // Passes false: the enable box must not make the shown radio button count as chosen.
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChoiceChanged(false); }, IDC_FAILOVER_ENABLE);
    for (int id :
         {IDC_FAILOVER_RUN_IMMEDIATELY, IDC_FAILOVER_RUN_EVERY, IDC_FAILOVER_RUN_CONTINUOUS}) {
        Bind(
            wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnChoiceChanged(true); }, id);
    }
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUsePortChanged(); }, IDC_FAILOVER_USE_PORT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonApply(); }, IDC_FAILOVER_APPLY);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonRefresh(); }, IDC_FAILOVER_REFRESH);
    // The toolkit sends these events again and again in idle time, so changing m_modified is
    // enough to switch the button.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) {
        if (wxWindow* apply = GetDlgItem(IDC_FAILOVER_APPLY)) apply->Enable(m_modified != FALSE);
    });
    StartPolling();
    return TRUE;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kFailoverTemplate};
}  // namespace
