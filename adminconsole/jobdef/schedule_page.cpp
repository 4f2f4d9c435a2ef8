/*
 * Runs the Schedule dialog: it reads a job's schedule out of a document, lets the operator edit it
 * and writes it back on OK. Init has to come before DoModal, because it loads m_values and hands
 * each bar its share, and the controls are later built from those. While the dialog is open,
 * UpdateData moves the page's own fields between controls and m_values, and ApplyMode shows the
 * bar of the chosen mode and enables what that mode allows. On OK the page's fields and the shown
 * bar are checked, the bars' values are gathered back into m_values, and only then does the
 * document change.
 */
#include "jobdef/schedule_page.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "baselib/debug.h"
#include "core/jobdef/schedutil.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "shell/installation.h"
#include "shell/replicationutil.h"
#include "ui/activex.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Schedule";

// The statics under IDC_PRIORITY_SPIN, IDC_ARCHIVE_SPIN and IDC_TIME_FRAME_PICKER only reserve a
// place: OnInitDialog puts the real controls there under the same ids. Moving one of these rows
// therefore moves the final control. The bars are not in the table; PlaceBars derives their
// positions from the group boxes and the separator.
constexpr ui::ControlSpec kScheduleControls[] = {
    {IDC_SCHEDULE_MODE_GROUP, ControlKind::GroupBox, "Schedule Mode", true, 0, {7, 7, 210, 196}},
    {IDC_MODE_RUN_ONCE, ControlKind::AutoRadioButton, "Run &Once", true, 1, {14, 19, 56, 11}},
    {IDC_MODE_SCHEDULED, ControlKind::AutoRadioButton, "&Scheduled", false, 2, {74, 19, 56, 11}},
    {IDC_MODE_CONTINUOUS,
     ControlKind::AutoRadioButton,
     "&Continuous Update",
     false,
     3,
     {134, 19, 80, 11}},
    {IDC_SCHEDULE_NOTICE, ControlKind::Static, "", true, 4, {14, 32, 198, 18}},
    {IDC_SCHEDULE_SEPARATOR, ControlKind::EtchedLine, "", true, 5, {14, 53, 198, 1}},
    {IDC_PRIORITY_GROUP, ControlKind::GroupBox, "Job Priority", true, 6, {224, 7, 120, 46}},
    {IDC_USE_PRIORITY, ControlKind::CheckBox, "&Use Priority Level:", true, 7, {230, 18, 108, 11}},
    {IDC_PRIORITY, ControlKind::NumberEdit, "", true, 8, {230, 32, 24, 12}},
    {IDC_PRIORITY_SPIN, ControlKind::Static, "", true, 9, {257, 31, 9, 12}},
    {-1, ControlKind::GroupBox, "Job Termination", true, 10, {224, 57, 120, 62}},
    {IDC_TERMINATE, ControlKind::CheckBox, "&Terminate After:", true, 11, {230, 69, 100, 11}},
    {IDC_TERMINATE_DAYS, ControlKind::NumberEdit, "", true, 12, {230, 83, 28, 12}},
    {IDC_TERMINATE_DAYS_LABEL, ControlKind::Static, "Days", true, 13, {261, 85, 30, 8}},
    {IDC_TERMINATE_HOURS, ControlKind::NumberEdit, "", true, 14, {230, 100, 16, 12}},
    {IDC_TERMINATE_HOURS_LABEL, ControlKind::Static, "Hours", true, 15, {249, 102, 24, 8}},
    {IDC_TERMINATE_MINUTES, ControlKind::NumberEdit, "", true, 16, {276, 100, 16, 12}},
    {IDC_TERMINATE_MINUTES_LABEL, ControlKind::Static, "Minutes", true, 17, {295, 102, 36, 8}},
    {-1, ControlKind::GroupBox, "Supplementary Purge Policy", true, 18, {224, 123, 120, 46}},
    {IDC_USE_ARCHIVE_LIMIT,
     ControlKind::CheckBox,
     "&Maximum archived instances:",
     true,
     19,
     {230, 135, 112, 11}},
    {IDC_ARCHIVE_LIMIT, ControlKind::NumberEdit, "", true, 20, {230, 150, 44, 12}},
    {IDC_ARCHIVE_SPIN, ControlKind::Static, "", true, 21, {277, 149, 9, 12}},
    {IDC_ON_DEMAND_GROUP, ControlKind::GroupBox, "", true, 22, {351, 7, 94, 196}},
    {IDC_TIME_FRAME_GROUP,
     ControlKind::GroupBox,
     "Execution Time Frame",
     true,
     23,
     {7, 207, 438, 100}},
    {IDC_USE_TIME_FRAME, ControlKind::CheckBox, "Use Time &Frame:", true, 24, {14, 219, 90, 11}},
    {IDC_TIME_FRAME_PICKER, ControlKind::Static, "", true, 25, {14, 231, 424, 72}},
    {IDOK, ControlKind::DefPushButton, "OK", true, 26, {285, 313, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Cancel", true, 27, {340, 313, 50, 14}},
    {IDC_SCHEDULE_HELP, ControlKind::PushButton, "Help", true, 28, {395, 313, 50, 14}},
};

// The size leaves a margin of 7 units beyond the outermost controls: 7 + 438 = 445 of 452 across,
// and 313 + 14 = 327 of 334 down.
constexpr ui::DialogTemplate kScheduleTemplate{IDD_SCHEDULE, "Schedule", 452, 334,
                                               kScheduleControls};

// Callers test the result for null, so a control absent from the dialog is passed over.
wxWindow* Item(wxWindow* dialog, int id) {
    return FindDialogItem(dialog, id);
}

void EnableId(wxWindow* dialog, int id, bool enable) {
    if (wxWindow* item = Item(dialog, id)) item->Enable(enable);
}

// Read-only instead of disabled, so the text can still be selected and copied. An id that is
// missing or is not a text control is ignored by way of the cast.
void SetEditReadOnly(wxWindow* dialog, int id) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(Item(dialog, id))) edit->SetEditable(false);
}

}  // namespace

// Gathers what the schedule rules need to know about the connected center. With no connection only
// the two console settings and the offline flag are set; version, platform and clock keep the
// defaults of ScheduleCenter.
ScheduleCenter ScheduleCenterOf(const CCommunication* communication) {
    ScheduleCenter center;
    center.qmtConsole = IsQMTConsole();
    center.continuousUpdateEnabled = IsContinuousUpdateEnabled();
    if (communication == nullptr) {
        center.offline = TRUE;
        return center;
    }
    center.offline = communication->m_offline;
    center.version = communication->m_remoteVersion;
    center.unixCenter = communication->IsUnixCenter();
    center.linuxCenter = communication->IsLinuxCenter();
    center.controllerTime = communication->GetControllerTime();
    center.minutesFromGmt = communication->GetControllerMinutesFromGmt();
    center.dst = communication->GetControllerDst();
    return center;
}

CSchedulePage::CSchedulePage(wxWindow* parent) : ui::Dialog(kScheduleTemplate, parent) {
    // One handler serves a range of ids, so the id of the Scheduled radio has to lie between the
    // other two; outside the range its clicks would not change the mode.
    Bind(wxEVT_RADIOBUTTON, &CSchedulePage::OnModeRadio, this, IDC_MODE_RUN_ONCE,
         IDC_MODE_CONTINUOUS);
    Bind(wxEVT_CHECKBOX, &CSchedulePage::OnTerminate, this, IDC_TERMINATE);
    Bind(wxEVT_CHECKBOX, &CSchedulePage::OnUsePriority, this, IDC_USE_PRIORITY);
    Bind(wxEVT_CHECKBOX, &CSchedulePage::OnUseTimeFrame, this, IDC_USE_TIME_FRAME);
    Bind(wxEVT_CHECKBOX, &CSchedulePage::OnUseArchiveLimit, this, IDC_USE_ARCHIVE_LIMIT);
    Bind(EVT_TIMEFRAMEPICKER_CHANGE, &CSchedulePage::OnTimeFrameChange, this,
         IDC_TIME_FRAME_PICKER);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(kScheduleHelpTopic, this); },
        IDC_SCHEDULE_HELP);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { ShowHelpTopic(kScheduleHelpTopic, this); });
    // The scheduled bar calls this when its run option changes whether the authorized lists may be
    // edited. Capturing this is sound because the bar is a member and does not outlive the page.
    m_scheduledBar.m_onAuthorizedLists = [this](BOOL allow) {
        OnCheckAuthorizedGroupsUsersVersion(allow);
    };
}

CSchedulePage::~CSchedulePage() = default;

// Loads the document's schedule into m_values and the bars. FALSE means the values could not be
// read and the operator has already been told; the bars are filled even then, since the copy
// precedes the switch. A null document starts from default values.
BOOL CSchedulePage::Init(ScheduleDocument* document, BOOL viewOnly, BOOL isDistribution) {
    FunctionTrace trace("CSchedulePage::Init()");
    m_document = document;
    m_bViewOnly = viewOnly;
    m_isDistribution = isDistribution;
    m_center = ScheduleCenterOf(GetCommunication());
    // Needs m_center from the line above. Only a download replication that is not being
    // distributed is passed as eligible for continuous update.
    m_continuousOffered = IsContinuousUpdateOffered(
        m_center, !isDistribution && document != nullptr && document->IsDownloadReplication());
    ScheduleValues job = document != nullptr ? document->GetScheduleValues() : ScheduleValues();
    ScheduleError error = ReadScheduleValues(job, m_center, std::time(nullptr), m_values);
    CopyIntoBars();
    switch (error) {
        case kScheduleOk:
            return TRUE;
        case kScheduleWeeklyFormat:
            CheckError(this, GuiFormat(1), "Run Scheduled", FALSE, MB_OK | MB_ICONERROR, FALSE);
            return FALSE;
        case kScheduleUnknownRunType:
            CheckError(this, GuiFormat(33), kCaption, FALSE, MB_OK | MB_ICONERROR, FALSE);
            return FALSE;
        default:
            CheckError(this, "Unknown scheduling type", kCaption, FALSE, MB_OK | MB_ICONERROR,
                       FALSE);
            return FALSE;
    }
}

// Every mode bar gets the job's run option, also the two whose mode is not the job's.
void CSchedulePage::CopyIntoBars() {
    // Filled by position: viewOnly and isDistribution are both BOOL, so reordering the members of
    // ScheduleBarContext would swap them without a compile error.
    ScheduleBarContext context{m_bViewOnly, m_isDistribution, m_center};
    for (CScheduleModeBar* bar :
         std::initializer_list<CScheduleModeBar*>{&m_runOnceBar, &m_scheduledBar, &m_realTimeBar}) {
        bar->m_context = context;
        bar->m_runOption = m_values.runOption;
    }
    m_runOnceBar.m_values = m_values.runOnce;
    m_scheduledBar.m_values = m_values.scheduled;
    m_scheduledBar.m_qmtConsole = m_center.qmtConsole;
    m_realTimeBar.m_values = m_values.continuous;
    m_onDemandBar.m_users = m_values.users;
    m_onDemandBar.m_groups = m_values.groups;
    m_onDemandBar.m_viewOnly = m_bViewOnly;
}

// Takes the bars' members as they stand and does not read their controls, so each bar must have
// saved first: the mode bar through Validate, the on-demand bar through GetOnDemandLists. The
// bars' run option is not copied; GetRunOptions works it out afresh.
void CSchedulePage::CopyFromBars() {
    m_values.runOnce = m_runOnceBar.m_values;
    m_values.scheduled = m_scheduledBar.m_values;
    m_values.continuous = m_realTimeBar.m_values;
    m_values.users = m_onDemandBar.m_users;
    m_values.groups = m_onDemandBar.m_groups;
}

// A result of -1 is what OnInitDialog ends the dialog with when the time frame picker cannot be
// created. The message then belongs to the parent window, as this dialog is no longer up.
int CSchedulePage::DoModal() {
    FunctionTrace trace("CSchedulePage::DoModal()");
    int result = ui::Dialog::DoModal();
    if (result == -1) {
        new_dbg_str(kConsoleTraceMask, "CSchedulePage::DoModal() - %s\n",
                    m_timeFramePicker.GetCreateError().utf8_str().data());
        CString text = CString::Format("\"Schedule\" dialog cannot be displayed.\n%s\n",
                                       GuiFormat(44, CString("WidgetPack.dll")));
        CheckError(GetParent(), text, kCaption, FALSE, MB_OK | MB_ICONERROR, FALSE);
    }
    return result;
}

// Swaps the placeholder static for the real picker. FALSE when the placeholder is missing or the
// control cannot be created.
BOOL CSchedulePage::CreatePicker() {
    wxWindow* placeholder = Item(this, IDC_TIME_FRAME_PICKER);
    if (placeholder == nullptr) return FALSE;
    // Taken now because the placeholder is deleted before the picker is created in its place.
    wxRect rect(placeholder->GetPosition(), placeholder->GetSize());
    wxWindow* before = Item(this, IDC_USE_TIME_FRAME);
    // Gives up the id first, so that a lookup of IDC_TIME_FRAME_PICKER can only find the new
    // control.
    placeholder->SetId(wxID_ANY);
    delete placeholder;
    if (!m_timeFramePicker.Create("TimeFramePicker", "TimeFramePicker", 0, rect, this,
                                  IDC_TIME_FRAME_PICKER))
        return FALSE;
    wxWindow* picker = m_timeFramePicker.GetWindow();
    // A window created late comes last in the tab order; this puts the picker right behind its
    // check box.
    if (before != nullptr) picker->MoveAfterInTabOrder(before);
    m_timeFramePicker.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    m_timeFramePicker.SetBorderVisible(TRUE);
    return TRUE;
}

// Stops at the first bar that fails, leaving the later ones uncreated, so on FALSE none of them
// may be shown or placed.
BOOL CSchedulePage::CreateBars() {
    return m_scheduledBar.CreatePage(this) && m_realTimeBar.CreatePage(this) &&
           m_runOnceBar.CreatePage(this) && m_onDemandBar.CreatePage(this);
}

// Sets the on-demand bar into its own group and gives the three mode bars one shared rectangle,
// since only one of them is visible at a time. Needs the bars and the spin buttons to exist
// already.
void CSchedulePage::PlaceBars() {
    wxWindow* group = Item(this, IDC_ON_DEMAND_GROUP);
    if (group != nullptr) {
        wxPoint at = group->GetPosition() + ConvertDialogToPixels(wxPoint(4, 8));
        m_onDemandBar.SetPosition(at);
        if (wxWindow* after = Item(this, IDC_ARCHIVE_LIMIT))
            m_onDemandBar.MoveAfterInTabOrder(m_archiveSpin != nullptr ? m_archiveSpin : after);
        m_onDemandBar.Show();
    }
    wxWindow* line = Item(this, IDC_SCHEDULE_SEPARATOR);
    wxWindow* mode = Item(this, IDC_SCHEDULE_MODE_GROUP);
    if (line == nullptr || mode == nullptr) return;
    // In dialog units, before rounding to pixels: top is 53 + 1 + 2 = 56, bottom 7 + 196 = 203,
    // left 7 + 5 = 12 and width 210 - 10 = 200. With the 4 units kept free below, a bar is 203 -
    // 56 - 4 = 143 high.
    int top = line->GetPosition().y + line->GetSize().y + ConvertDialogToPixels(wxPoint(0, 2)).y;
    int bottom = mode->GetPosition().y + mode->GetSize().y;
    int left = mode->GetPosition().x + ConvertDialogToPixels(wxPoint(5, 0)).x;
    int width = mode->GetSize().x - 2 * ConvertDialogToPixels(wxPoint(5, 0)).x;
    wxWindow* lastMode = Item(this, IDC_MODE_CONTINUOUS);
    for (CScheduleModeBar* bar :
         std::initializer_list<CScheduleModeBar*>{&m_runOnceBar, &m_scheduledBar, &m_realTimeBar}) {
        bar->SetSize(left, top, width, bottom - top - ConvertDialogToPixels(wxPoint(0, 4)).y);
        // Each bar goes directly behind the last radio, so the one placed last comes first in the
        // tab order. That does no harm, as hidden bars are skipped.
        if (lastMode != nullptr) bar->MoveAfterInTabOrder(lastMode);
    }
}

// Builds the parts the template cannot hold, then brings the controls in line with m_values. The
// order matters: bars are created before they are placed, and placed before ApplyMode shows one.
BOOL CSchedulePage::OnInitDialog() {
    FunctionTrace trace("CSchedulePage::OnInitDialog()");
    // Stays FALSE until the controls hold the job's values. Otherwise ApplyMode would read the
    // still empty controls and overwrite m_values.
    m_initialised = FALSE;
    m_prioritySpin = ReplaceWithSpin(this, IDC_PRIORITY_SPIN, 0, 10);
    m_archiveSpin = ReplaceWithSpin(this, IDC_ARCHIVE_SPIN, 0, 32766);
    Bind(wxEVT_SPIN, &CSchedulePage::OnSpin, this, IDC_PRIORITY_SPIN);
    Bind(wxEVT_SPIN, &CSchedulePage::OnSpin, this, IDC_ARCHIVE_SPIN);
    // Bound on each edit itself, because focus events do not travel up to the parent window.
    for (int id : {IDC_TERMINATE_DAYS, IDC_TERMINATE_HOURS, IDC_TERMINATE_MINUTES, IDC_PRIORITY,
                   IDC_ARCHIVE_LIMIT})
        if (wxWindow* edit = Item(this, id))
            edit->Bind(wxEVT_KILL_FOCUS, &CSchedulePage::OnEditKillFocus, this);

    if (!CreatePicker()) {
        // DoModal recognises this -1 and reports the picker's own creation error.
        EndDialog(-1);
        return FALSE;
    }
    EnableTerminateFields();
    m_timeFramePicker.GetWindow()->Enable(m_values.useTimeFrame != FALSE);
    EnableId(this, IDC_PRIORITY, m_values.usePriority);
    EnableId(this, IDC_PRIORITY_SPIN, m_values.usePriority);
    EnableId(this, IDC_ARCHIVE_LIMIT, m_values.useArchiveLimit);
    EnableId(this, IDC_ARCHIVE_SPIN, m_values.useArchiveLimit);

    if (!CreateBars()) {
        CheckError(this, "Error in creating Schedule dialog bars.", kCaption, FALSE,
                   MB_OK | MB_ICONERROR, FALSE);
        return FALSE;
    }
    PlaceBars();

    if (!m_continuousOffered) {
        if (wxWindow* radio = Item(this, IDC_MODE_CONTINUOUS)) radio->Hide();
    }
    // The mode is settled with the knowledge of whether continuous update is on offer, since its
    // radio may just have been hidden.
    m_values.mode = InitialScheduleMode(m_values, m_continuousOffered);
    ApplyMode();
    m_timeFramePicker.SetText(m_values.timeFrame);
    // Has to follow ApplyMode, which enables the number fields by their ticks alone; run earlier,
    // part of the view-only state could be undone.
    ApplyViewOnly();
    UpdateData(FALSE);
    m_initialised = TRUE;
    return TRUE;
}

// Runs in both directions: controls to m_values on UpdateData(TRUE), and back on
// UpdateData(FALSE). Each field is followed by its own length and range checks.
void CSchedulePage::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_SCHEDULE_NOTICE, m_values.label);
    DDX_Check(&dx, IDC_USE_TIME_FRAME, m_values.useTimeFrame);
    DDX_Check(&dx, IDC_USE_PRIORITY, m_values.usePriority);
    DDX_Check(&dx, IDC_USE_ARCHIVE_LIMIT, m_values.useArchiveLimit);
    DDX_Check(&dx, IDC_TERMINATE, m_values.terminate);
    DDX_Radio(&dx, IDC_MODE_RUN_ONCE, m_values.mode);
    DDX_TextInt(&dx, IDC_PRIORITY, m_values.priority);
    DDV_MaxCharsInt(&dx, m_values.priority, 2);
    // The lower bound is -1, not 0, because -1 is the value kept while no priority is used. Both
    // -1 and 10 fit the two characters allowed.
    DDV_MinMaxIntField(&dx, m_values.priority, -1, 10, kCaption, IDC_USE_PRIORITY);
    DDX_TextInt(&dx, IDC_ARCHIVE_LIMIT, m_values.archiveLimit);
    DDV_MaxCharsInt(&dx, m_values.archiveLimit, 9);
    // Here too -1 means that no limit is set.
    DDV_MinMaxIntField(&dx, m_values.archiveLimit, -1, 2147483646, kCaption, IDC_USE_ARCHIVE_LIMIT);
    DDX_TextInt(&dx, IDC_TERMINATE_DAYS, m_values.terminateDays);
    DDV_MaxCharsInt(&dx, m_values.terminateDays, 5);
    DDV_MinMaxIntField(&dx, m_values.terminateDays, 0, 10000, kCaption, IDC_TERMINATE_DAYS_LABEL);
    DDX_TextInt(&dx, IDC_TERMINATE_HOURS, m_values.terminateHours);
    DDV_MaxCharsInt(&dx, m_values.terminateHours, 2);
    DDV_MinMaxIntField(&dx, m_values.terminateHours, 0, 23, kCaption, IDC_TERMINATE_HOURS_LABEL);
    DDX_TextInt(&dx, IDC_TERMINATE_MINUTES, m_values.terminateMinutes);
    DDV_MaxCharsInt(&dx, m_values.terminateMinutes, 2);
    DDV_MinMaxIntField(&dx, m_values.terminateMinutes, 0, 59, kCaption,
                       IDC_TERMINATE_MINUTES_LABEL);
    // The spin buttons are moved only when values go out to the controls. A value of -1 lies below
    // their range and leaves them where they were.
    if (!dx.m_bSaveAndValidate) {
        if (m_prioritySpin != nullptr && m_values.priority >= 0)
            m_prioritySpin->SetValue(m_values.priority);
        // The field accepts far more than the spin button's range: with a limit of 50000 the field
        // shows 50000 while the button rests at 32766.
        if (m_archiveSpin != nullptr && m_values.archiveLimit >= 0)
            m_archiveSpin->SetValue(std::min(m_values.archiveLimit, 32766));
    }
}

void CSchedulePage::OnModeRadio(wxCommandEvent&) {
    ApplyMode();
}

// Makes the dialog fit m_values.mode: the bar shown, the fields enabled and, for continuous
// update, the values cleared. It serves both the start and each click on a mode radio.
void CSchedulePage::ApplyMode() {
    FunctionTrace trace("CSchedulePage::OnRadioMode()");
    // Picks up the radio just clicked along with any edits not yet saved. Skipped during
    // OnInitDialog, where m_values is the source and not the controls.
    if (m_initialised) UpdateData(TRUE);
    m_runOnceBar.Hide();
    m_scheduledBar.Hide();
    m_realTimeBar.Hide();
    const ScheduleCenter& center = m_center;
    const BOOL onDemandScheduled =
        m_values.mode == kModeScheduled && m_scheduledBar.m_runOption == kScheduleRunOnDemand;
    // Locks the authorized lists where they do not apply. Where Is2015 holds they are left alone.
    // Where only Is2008 holds, they are left alone on a QMT console, and elsewhere locked unless
    // the mode is Scheduled with run on demand. With neither, they are locked in every mode.
    if (!center.Is2015() && (!center.Is2008() || (!center.qmtConsole && !onDemandScheduled)))
        OnCheckAuthorizedGroupsUsersVersion(FALSE);
    wxWindow* picker = m_timeFramePicker.GetWindow();
    switch (m_values.mode) {
        case kModeScheduled:
            m_scheduledBar.Show();
            // Enabled again here because a visit to continuous update disables both boxes.
            EnableId(this, IDC_USE_PRIORITY, !m_bViewOnly);
            EnableId(this, IDC_TERMINATE, !m_bViewOnly);
            if (!center.Is2015() && m_scheduledBar.m_runOption == kScheduleRunOnDemand &&
                !center.qmtConsole && !m_bViewOnly && center.Is2008())
                OnCheckAuthorizedGroupsUsersVersion(TRUE);
            EnableId(this, IDC_USE_TIME_FRAME, center.IsExecWindowVersion() && !m_bViewOnly);
            if (picker != nullptr) picker->Enable(m_values.useTimeFrame && !m_bViewOnly);
            break;
        case kModeContinuous:
            m_realTimeBar.Show();
            // The values are cleared, not just disabled: a termination of 2 days is 0 after
            // switching to continuous update and back, and its box is no longer ticked.
            m_values.usePriority = FALSE;
            m_values.priority = -1;
            for (int id : {IDC_USE_PRIORITY, IDC_PRIORITY, IDC_PRIORITY_SPIN})
                EnableId(this, id, false);
            m_values.terminate = FALSE;
            m_values.terminateDays = m_values.terminateHours = m_values.terminateMinutes = 0;
            for (int id :
                 {IDC_TERMINATE_DAYS, IDC_TERMINATE_HOURS, IDC_TERMINATE_MINUTES, IDC_TERMINATE})
                EnableId(this, id, false);
            EnableId(this, IDC_USE_TIME_FRAME, center.IsExecWindowVersion() && !m_bViewOnly);
            if (picker != nullptr) picker->Enable(m_values.useTimeFrame && !m_bViewOnly);
            break;
        // Takes run once and any value that is not one of the other two modes; GetRunOptions falls
        // back to the same bar. The time frame is disabled here, but its tick and text are kept
        // for a return to another mode.
        default:
            m_runOnceBar.Show();
            EnableId(this, IDC_USE_PRIORITY, !m_bViewOnly);
            EnableId(this, IDC_TERMINATE, !m_bViewOnly);
            EnableId(this, IDC_USE_TIME_FRAME, false);
            if (picker != nullptr) picker->Enable(false);
            break;
    }
    if (m_values.mode != kModeContinuous) {
        EnableTerminateFields();
        EnableId(this, IDC_PRIORITY, m_values.usePriority);
        EnableId(this, IDC_PRIORITY_SPIN, m_values.usePriority && !m_bViewOnly);
    }
    // A run-once job cannot change the archive limit. A limit already set still shows, as the
    // field stays enabled but read-only.
    const bool archive = !m_bViewOnly && m_values.mode != kModeRunOnce;
    EnableId(this, IDC_USE_ARCHIVE_LIMIT, archive);
    EnableId(this, IDC_ARCHIVE_SPIN, archive && m_values.useArchiveLimit);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(Item(this, IDC_ARCHIVE_LIMIT))) {
        edit->SetEditable(archive);
        edit->Enable(m_values.useArchiveLimit != FALSE);
    }
    // Puts out the values changed above; without it the cleared priority and termination would
    // still show their old numbers.
    UpdateData(FALSE);
}

// Goes by the tick alone. In view-only mode the fields may thus be enabled, and ApplyViewOnly
// keeps them from being edited by making them read-only.
void CSchedulePage::EnableTerminateFields() {
    for (int id : {IDC_TERMINATE_DAYS, IDC_TERMINATE_HOURS, IDC_TERMINATE_MINUTES})
        EnableId(this, id, m_values.terminate != FALSE);
}

// Clearing the tick sets all three parts to 0, so ticking it again starts from 0 and not from the
// earlier time.
void CSchedulePage::OnTerminate(wxCommandEvent&) {
    UpdateData(TRUE);
    if (!m_values.terminate) {
        m_values.terminateDays = m_values.terminateHours = m_values.terminateMinutes = 0;
        UpdateData(FALSE);
    }
    EnableTerminateFields();
}

// Keeps the tick and the number in step: unticked goes with -1, and ticking replaces -1 by 5. A
// priority of 3 thus becomes -1 when unticked and 5, not 3, when ticked again.
void CSchedulePage::OnUsePriority(wxCommandEvent&) {
    UpdateData(TRUE);
    if (!m_values.usePriority)
        m_values.priority = -1;
    else if (m_values.priority == -1)
        m_values.priority = 5;
    UpdateData(FALSE);
    EnableId(this, IDC_PRIORITY, m_values.usePriority);
    EnableId(this, IDC_PRIORITY_SPIN, m_values.usePriority);
}

// Only the picker's enabled state follows the tick; the chosen time frame survives unticking.
void CSchedulePage::OnUseTimeFrame(wxCommandEvent&) {
    UpdateData(TRUE);
    if (wxWindow* picker = m_timeFramePicker.GetWindow())
        picker->Enable(m_values.useTimeFrame != FALSE);
}

// The same pairing as for the priority, with 30 as the number offered when a limit is switched on.
void CSchedulePage::OnUseArchiveLimit(wxCommandEvent&) {
    UpdateData(TRUE);
    if (!m_values.useArchiveLimit)
        m_values.archiveLimit = -1;
    else if (m_values.archiveLimit == -1)
        m_values.archiveLimit = 30;
    UpdateData(FALSE);
    EnableId(this, IDC_ARCHIVE_LIMIT, m_values.useArchiveLimit);
    EnableId(this, IDC_ARCHIVE_SPIN, m_values.useArchiveLimit);
}

// The picker takes no part in DoDataExchange, so its text is fetched here and once more in
// GetData.
void CSchedulePage::OnTimeFrameChange(wxCommandEvent&) {
    m_values.timeFrame = m_timeFramePicker.GetText();
}

// Skipping the event lets the native edit finish losing the focus. The check is queued with
// CallAfter because it may open a message box, which would disturb a focus change still under way.
// It covers all fields of the page, not just the one being left.
void CSchedulePage::OnEditKillFocus(wxFocusEvent& event) {
    event.Skip();
    // Checked at once, so the operator mends the field while still in it;
    // not while the dialog is going or another box has the focus.
    if (m_initialised && !IsEnded() && IsActive()) CallAfter([this]() { UpdateData(TRUE); });
}

// Changes the text only; m_values follows at the next UpdateData(TRUE). ChangeValue sends no text
// event, unlike SetValue.
void CSchedulePage::OnSpin(wxSpinEvent& event) {
    int edit = event.GetId() == IDC_PRIORITY_SPIN ? IDC_PRIORITY : IDC_ARCHIVE_LIMIT;
    if (auto* text = dynamic_cast<wxTextCtrl*>(Item(this, edit)))
        text->ChangeValue(CString::Format("%d", event.GetPosition()));
}

// In view-only mode a request to allow editing is dropped, while a request to forbid it still goes
// through.
void CSchedulePage::OnCheckAuthorizedGroupsUsersVersion(BOOL allow) {
    new_dbg_str(kConsoleTraceMask, "CSchedulePage::OnCheckAuthorizedGroupsUsersVersion(%d)\n",
                allow);
    if (allow && m_bViewOnly) return;
    m_onDemandBar.AllowEditing(allow);
}

// Leaves a dialog that can be read and closed: Cancel becomes the default button, labelled Close,
// and the inputs are disabled or made read-only.
void CSchedulePage::ApplyViewOnly() {
    if (!m_bViewOnly) return;
    // The casts give the braced list a single type to deduce.
    for (int id : {int(IDOK), int(IDC_SCHEDULE_HELP)})
        if (wxWindow* button = Item(this, id)) button->Hide();
    if (auto* cancel = dynamic_cast<wxButton*>(Item(this, IDCANCEL))) {
        cancel->SetLabel("&Close");
        cancel->SetDefault();
    }
    for (int id : {IDC_MODE_RUN_ONCE, IDC_MODE_SCHEDULED, IDC_MODE_CONTINUOUS, IDC_TERMINATE,
                   IDC_USE_PRIORITY, IDC_USE_ARCHIVE_LIMIT, IDC_USE_TIME_FRAME, IDC_PRIORITY_SPIN,
                   IDC_ARCHIVE_SPIN})
        EnableId(this, id, false);
    if (wxWindow* picker = m_timeFramePicker.GetWindow()) picker->Enable(false);
    for (int id : {IDC_PRIORITY, IDC_ARCHIVE_LIMIT, IDC_TERMINATE_DAYS, IDC_TERMINATE_HOURS,
                   IDC_TERMINATE_MINUTES})
        SetEditReadOnly(this, id);
}

// Three gates in turn: the page's own fields, the shown mode bar, then the write to the document.
// A failure at any of them leaves the dialog open, and the first two come before the document is
// touched.
void CSchedulePage::OnOK() {
    FunctionTrace trace("CSchedulePage::OnOK()");
    if (m_bViewOnly) return;
    if (!UpdateData(TRUE)) return;
    if (!GetRunOptions()) return;
    // A schedule that cannot be written keeps the dialog open; the job is
    // as it was.
    if (!GetData()) return;
    EndDialog(IDOK);
}

// Only the bar of the chosen mode is checked; the hidden ones hand over their values unchecked.
BOOL CSchedulePage::GetRunOptions() {
    FunctionTrace trace("CSchedulePage::GetRunOptions()");
    CScheduleModeBar* bar = &m_runOnceBar;
    if (m_values.mode == kModeScheduled) bar = &m_scheduledBar;
    if (m_values.mode == kModeContinuous) bar = &m_realTimeBar;
    if (!bar->Validate()) return FALSE;
    CopyFromBars();
    // Must follow CopyFromBars, because the run option and run type are worked out from the values
    // just gathered.
    ScheduleRunOptions(m_values, m_values.runOption, m_values.runType);
    return TRUE;
}

// Writes the result to the document. FALSE when there is no document, when the values do not make
// a valid schedule, or when the document refuses them.
BOOL CSchedulePage::GetData() {
    FunctionTrace trace("CSchedulePage::GetData()");
    if (m_document == nullptr) return FALSE;
    // Refreshes the user and group names held by the on-demand bar. The copy made in GetRunOptions
    // came before this, hence the second CopyFromBars.
    m_onDemandBar.GetOnDemandLists();
    CopyFromBars();
    m_values.timeFrame = m_timeFramePicker.GetText();
    // The job is read afresh as the base for the edited values. The result is built in a separate
    // object, so an error leaves the document's schedule untouched.
    ScheduleValues job = m_document->GetScheduleValues();
    ScheduleValues written;
    ScheduleError error = WriteScheduleValues(job, m_values, m_center, written);
    if (error != kScheduleOk) {
        new_dbg_str(kConsoleTraceMask, "CSchedulePage::GetData() Error: improper run option \n");
        CheckError(this, "Error in retrieving Schedule dialog data.", kCaption, FALSE,
                   MB_OK | MB_ICONERROR, FALSE);
        return FALSE;
    }
    return m_document->SetScheduleValues(written);
}

// The templates above, for the checks that go over every window.
namespace {
// Registers during static initialization. The template is constexpr and therefore complete by
// then, whatever the order of the other globals.
const ui::CataloguedTemplates g_catalogued_templates{&kScheduleTemplate};
}  // namespace
