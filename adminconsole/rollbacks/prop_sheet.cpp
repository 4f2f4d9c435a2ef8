// Builds the property sheet through which one rollback is defined or viewed: a replication
// rollback, a distribution rollback, or the override of a single edge. The pages share the sheet's
// RollbackPageSource, which picks the configuration object that a page works on in the current
// mode. The calls must come in order: set the document, then SetPageDocuments, AddPages and
// DoModal. The pages defined here load their values in OnInitDialog and write them in OnOK, and
// they write nothing when the source is view-only. On closing, the position of the active page is
// stored in the document.
#define GUI_ASSERT_CAPTION "Rollback Properties"

#include "rollbacks/prop_sheet.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/key_io.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/exit_prop.h"
#include "jobdef/job_page_support.h"
#include "jobdef/purge_prop.h"
#include "jobdef/trace_prop.h"
#include "keytables.h"
#include "rollbacks/dist_doc.h"
#include "rollbacks/doc.h"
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

constexpr const char* kGeneralCaption = "Rollback General Tab";
constexpr const char* kExecutionCaption = "Rollback Execution Tab";
constexpr const char* kEdgeInfoCaption = "Rollback Edge Information Tab";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr int kGuiRollbackInit = 7;   // "Error in initializing a rollback job properties."
constexpr int kGuiRollbackSave = 31;  // "Error in saving rollback job properties\n"
// Upper limit for the timeouts and the minimum number of edges, one below the largest signed
// 32-bit integer.
constexpr int kMaxNumber = 2147483646;

// ---- Templates ----

constexpr ui::ControlSpec kGeneralControls[] = {
    {IDC_RBG_SCHEDULE_GROUP, ControlKind::GroupBox, "Run Time", true, 0, {7, 7, 334, 62}},
    {IDC_RBG_NOTE, ControlKind::Static, "", false, 1, {14, 18, 320, 9}},
    {IDC_RBG_RUN_IMMEDIATELY,
     ControlKind::AutoRadioButton,
     "Run &Immediately",
     true,
     2,
     {14, 31, 100, 10}},
    {IDC_RBG_RUN_ONCE, ControlKind::AutoRadioButton, "Run &Once at:", false, 3, {14, 48, 70, 10}},
    {IDC_RBG_DATE, ControlKind::Static, "", true, 4, {90, 45, 80, 14}},
    {IDC_RBG_TIME, ControlKind::Static, "", true, 5, {176, 45, 100, 14}},
    {IDC_RBG_USE_PRIORITY, ControlKind::CheckBox, "&Use Priority Level:", true, 6, {7, 78, 90, 10}},
    {IDC_RBG_PRIORITY, ControlKind::NumberEdit, "", false, 7, {100, 76, 30, 12}},
    {IDC_RBG_PRIORITY_SPIN, ControlKind::Static, "", false, 8, {130, 76, 10, 12}},
    {IDC_RBG_RETRIES_LABEL, ControlKind::Static, "Ma&x Retries:", true, 9, {170, 78, 60, 8}},
    {IDC_RBG_RETRIES, ControlKind::NumberEdit, "", false, 10, {232, 76, 40, 12}},
    {IDC_RBG_RETRIES_SPIN, ControlKind::Static, "", false, 11, {272, 76, 10, 12}},
    {IDC_RBG_TIMEOUT_LABEL, ControlKind::Static, "Connection &Timeout:", true, 12, {7, 96, 90, 8}},
    {IDC_RBG_TIMEOUT, ControlKind::NumberEdit, "", false, 13, {100, 94, 60, 12}},
    {IDC_RBG_SUCCESS_GROUP,
     ControlKind::GroupBox,
     "Success Definition",
     true,
     14,
     {7, 114, 164, 84}},
    {IDC_RBG_ALL_REQUIRED,
     ControlKind::CheckBox,
     "&All edges required",
     true,
     15,
     {14, 127, 150, 10}},
    {IDC_RBG_ABORT_EXCEEDING,
     ControlKind::CheckBox,
     "Abort on e&xceeding \nmaximum number of failed edges",
     true,
     16,
     {14, 141, 150, 20}},
    {IDC_RBG_MIN_EDGES_LABEL, ControlKind::Static, "Mi&nimum Edges:", true, 17, {14, 168, 70, 8}},
    {IDC_RBG_MIN_EDGES, ControlKind::NumberEdit, "", false, 18, {86, 166, 60, 12}},
    {IDC_RBG_SYNC_GROUP,
     ControlKind::GroupBox,
     "Synchronization Points",
     true,
     19,
     {177, 114, 164, 84}},
    {IDC_RBG_SYNC_RELOAD,
     ControlKind::CheckBox,
     "Before Edges &Reloading",
     true,
     20,
     {184, 127, 150, 10}},
    {IDC_RBG_SYNC_POST,
     ControlKind::CheckBox,
     "Before Edges Po&st-Command",
     true,
     21,
     {184, 145, 150, 10}},
    {IDC_RBG_SYNC_PRE,
     ControlKind::CheckBox,
     "&Before Edges Pre-Command",
     true,
     22,
     {184, 163, 150, 10}},
};
constexpr ui::DialogTemplate kGeneralTemplate{IDD_ROLLBACK_GENERAL, "General Property", 348, 234,
                                              kGeneralControls};

constexpr ui::ControlSpec kExecutionControls[] = {
    {IDC_RBE_PRE_GROUP, ControlKind::GroupBox, "Rollback Pre Command", true, 0, {7, 7, 334, 50}},
    {-1, ControlKind::Static, "&Command:", true, 1, {14, 21, 50, 8}},
    {IDC_RBE_PRE_COMMAND, ControlKind::Edit, "", false, 2, {70, 19, 264, 12}},
    {-1, ControlKind::Static, "&Parameters:", true, 3, {14, 38, 50, 8}},
    {IDC_RBE_PRE_PARAMETERS, ControlKind::Edit, "", false, 4, {70, 36, 264, 12}},
    {IDC_RBE_POST_GROUP, ControlKind::GroupBox, "Rollback Post Command", true, 5, {7, 63, 334, 50}},
    {-1, ControlKind::Static, "C&ommand:", true, 6, {14, 77, 50, 8}},
    {IDC_RBE_POST_COMMAND, ControlKind::Edit, "", false, 7, {70, 75, 264, 12}},
    {-1, ControlKind::Static, "P&arameters:", true, 8, {14, 94, 50, 8}},
    {IDC_RBE_POST_PARAMETERS, ControlKind::Edit, "", false, 9, {70, 92, 264, 12}},
    {IDC_RBE_TIMEOUT_GROUP, ControlKind::GroupBox, "Commands Timeout", true, 10, {7, 119, 334, 50}},
    {IDC_RBE_PRE_TIMEOUT_ON,
     ControlKind::CheckBox,
     "&Pre Command Timeout:",
     true,
     11,
     {14, 133, 100, 10}},
    {IDC_RBE_PRE_TIMEOUT, ControlKind::NumberEdit, "", false, 12, {120, 131, 60, 12}},
    {-1, ControlKind::Static, "seconds", false, 13, {184, 133, 40, 8}},
    {IDC_RBE_POST_TIMEOUT_ON,
     ControlKind::CheckBox,
     "Po&st Command Timeout:",
     true,
     14,
     {14, 151, 100, 10}},
    {IDC_RBE_POST_TIMEOUT, ControlKind::NumberEdit, "", false, 15, {120, 149, 60, 12}},
    {-1, ControlKind::Static, "seconds", false, 16, {184, 151, 40, 8}},
};
constexpr ui::DialogTemplate kExecutionTemplate{IDD_ROLLBACK_EXECUTION, "  Execution Property    ",
                                                348, 234, kExecutionControls};

constexpr ui::ControlSpec kEdgeInfoControls[] = {
    {-1, ControlKind::Static, "Selected Edge: ", true, 0, {7, 9, 80, 8}},
    {IDC_RBI_EDGE, ControlKind::Static, "", false, 1, {90, 9, 250, 8}},
    {-1, ControlKind::Static, "Target Directory: ", true, 2, {7, 26, 80, 8}},
    {IDC_RBI_TARGET, ControlKind::Edit, "", false, 3, {90, 24, 250, 12}},
    {-1, ControlKind::Static, "Recording Directory: ", true, 4, {7, 43, 80, 8}},
    {IDC_RBI_RECORDING, ControlKind::Edit, "", false, 5, {90, 41, 250, 12}},
    {-1, ControlKind::Static, "&User:", true, 6, {7, 64, 80, 8}},
    {IDC_RBI_USER, ControlKind::Edit, "", false, 7, {90, 62, 150, 12}},
    {-1, ControlKind::Static, "&Password:", true, 8, {7, 81, 80, 8}},
    {IDC_RBI_PASSWORD, ControlKind::PasswordEdit, "", false, 9, {90, 79, 150, 12}},
    {-1, ControlKind::Static, "&Domain:", true, 10, {7, 98, 80, 8}},
    {IDC_RBI_DOMAIN, ControlKind::Edit, "", false, 11, {90, 96, 150, 12}},
    {IDC_RBI_TIMEOUT_GROUP,
     ControlKind::GroupBox,
     "Internal Communication Timeouts",
     true,
     12,
     {7, 118, 334, 32}},
    {-1, ControlKind::Static, "&Connection Timeout:", true, 13, {14, 133, 80, 8}},
    {IDC_RBI_TIMEOUT, ControlKind::NumberEdit, "", false, 14, {96, 131, 60, 12}},
};
constexpr ui::DialogTemplate kEdgeInfoTemplate{IDD_ROLLBACK_EDGE_INFO, "Edge Info", 348, 234,
                                               kEdgeInfoControls};

// Passes null through, so a missing document or an unselected edge ends up as a null handle and
// callers need one test for both.
conf_handle* HandleOf(const CConfHandleObject* object) {
    return object != nullptr ? object->GetHandle() : nullptr;
}

void ShowPageError(wxWindow* page, const CString& text, const char* caption) {
    CheckError(page, text, caption, TRUE, kErrorBox, FALSE);
}

// A failure after which the page cannot go on: traced, shown, and the
// sheet closes as if cancelled.
void FailAndCancel(wxWindow* page, const char* caption, const char* who) {
    new_dbg_str(kConsoleTraceMask, "%s: %s\n", who, err_get_error_msg());
    ShowPageError(page, GuiFormat(kGuiRollbackSave), caption);
    PostCancelToSheet(page);
}

CCommunication* CenterConnection() {
    return GetCommunication();
}
int CenterMinutesFromGmt() {
    CCommunication* center = CenterConnection();
    // Without a center the result is the constant 781, which goes on into the time conversions and
    // FormatTimeZoneBias like a reported offset.
    return center != nullptr ? center->GetControllerMinutesFromGmt() : 781;
}

}  // namespace

// ---- The pages' view of the document ----

CConfHandleObject* RollbackPageSource::CurrentOverride() const {
    // Null when the sheet has no distribution document, as with a replication rollback.
    return distribution != nullptr ? distribution->GetCurrentSon() : nullptr;
}

// A replication document takes precedence if both are set. For a distribution this is the job as a
// whole, even while an override is being edited; callers that want the edge use CurrentOverride.
CConfHandleObject* RollbackPageSource::JobObject() const {
    if (replication != nullptr) return replication->m_rollback_context;
    return distribution != nullptr ? distribution->m_dist_rollback_job : nullptr;
}

// Differs from JobObject only for a distribution: the connection timeout belongs to the edges
// there, so it is kept in the general edge settings and not in the distribution job.
CConfHandleObject* RollbackPageSource::TimeoutObject() const {
    if (replication != nullptr) return replication->m_rollback_context;
    return distribution != nullptr ? distribution->m_edge_defaults : nullptr;
}

// Maps a case to the object that holds its commands. The result is null when the document for that
// case is missing, and callers turn it into a handle with HandleOf.
CConfHandleObject* RollbackPageSource::ExecutionObject(RollbackExecutionCase which) const {
    switch (which) {
        case RollbackExecutionCase::Replication:
            return replication != nullptr ? replication->m_rollback_context : nullptr;
        case RollbackExecutionCase::Override:
            return CurrentOverride();
        case RollbackExecutionCase::DistributionEdge:
            return distribution != nullptr ? distribution->m_edge_defaults : nullptr;
        case RollbackExecutionCase::DistributionCenter:
            return distribution != nullptr ? distribution->m_dist_rollback_job : nullptr;
    }
    // Reached only by a value that matches no enumerator, which an enum class variable can still
    // hold.
    return nullptr;
}

// Asks the replication rollback alone; a distribution gives false. A failed read also counts as
// false. The answer goes into RollbackExecutionKeysFor, so it takes part in choosing the keys
// under which the commands are read and written.
bool RollbackPageSource::WasUpload() const {
    int upload = 0;
    conf_handle* handle =
        replication != nullptr ? HandleOf(replication->m_rollback_context) : nullptr;
    return handle != nullptr && KeyReader{handle}.Bool(kRbWasUpload, upload).ok && upload != 0;
}

conf_handle* RollbackPageSource::Handle() const {
    return HandleOf(JobObject());
}

// An override uses the selected edge whatever the flag says, and a replication rollback uses its
// single configuration. The flag matters for a distribution only: TRUE gives the distribution job,
// FALSE the general edge settings. SetPageDocuments gives TRUE to the Trace page and FALSE to the
// EdgeTrace page.
conf_handle* RollbackPageSource::RollbackTraceHandle(BOOL ownConfiguration) {
    if (mode == RollbackSheetMode::Override) return HandleOf(CurrentOverride());
    if (mode == RollbackSheetMode::Distribution && !ownConfiguration)
        return HandleOf(distribution != nullptr ? distribution->m_edge_defaults : nullptr);
    return Handle();
}

// Fills in the configuration and the key set that belongs to it. The two must agree, because the
// distribution job uses different key numbers from an edge rollback. FALSE means there is no
// configuration to show, although the other fields of the context have been filled by then.
BOOL RollbackPageSource::GetExitPageContext(BOOL edgePage, ExitPageContext& context) {
    context.viewOnly = viewOnly;
    // The two hide flags are not touched on this path, so they keep the values the caller gave
    // them.
    if (mode == RollbackSheetMode::Distribution && !edgePage) {
        context.handle = Handle();
        context.keySet = ExitKeySet::DistributionRollback;
        context.reports = ExitReportVariant::DistributionRollback;
        return context.handle != nullptr;
    }
    // Every other exit page is an edge rollback's: the replication
    // rollback's, the general edge settings' or the override's.
    CConfHandleObject* object = JobObject();
    // Starts from the job and replaces it by mode. For example, the edge page of a distribution
    // gets m_edge_defaults, and an override gets the selected edge for either value of edgePage.
    if (mode == RollbackSheetMode::Distribution)
        object = distribution != nullptr ? distribution->m_edge_defaults : nullptr;
    if (mode == RollbackSheetMode::Override) object = CurrentOverride();
    context.handle = HandleOf(object);
    context.keySet = ExitKeySet::EdgeRollback;
    context.reports = ExitReportVariant::EdgeRollback;
    context.hideFileList = TRUE;
    context.hideAttachmentBrowse = mode != RollbackSheetMode::Replication;
    return context.handle != nullptr;
}

// ---- General ----

CRollbackPropPageGeneral::CRollbackPropPageGeneral() : CPropertyPageLarge(kGeneralTemplate) {
    // Bind with two ids covers the whole range between them, so one handler serves both radio
    // buttons. The first id must not be greater than the last, and another radio button with an id
    // in between would be caught too.
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnRunOption(); }, IDC_RBG_RUN_IMMEDIATELY,
        IDC_RBG_RUN_ONCE);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAllEdgesRequired(); }, IDC_RBG_ALL_REQUIRED);
}

// Gathers what ReadRollbackGeneral and WriteRollbackGeneral work on. For a replication rollback
// both handles are the same configuration; for a distribution the timeouts come from the edge
// settings and the rest from the job. Reading and writing both go through here, so values return
// to where they came from.
RollbackGeneralHandles CRollbackPropPageGeneral::Handles() const {
    RollbackGeneralHandles handles;
    if (m_source == nullptr) return handles;
    handles.timeouts = HandleOf(m_source->TimeoutObject());
    handles.job = m_source->Handle();
    handles.distribution = m_source->mode == RollbackSheetMode::Distribution;
    return handles;
}

// The current time converted to console time, the form the date and time pickers use, so it can be
// compared with PickedTime directly.
time_t CRollbackPropPageGeneral::CenterNow() const {
    CCommunication* center = CenterConnection();
    const time_t now = center != nullptr ? center->GetControllerTime() : ::time(nullptr);
    return controller_to_console_time(now, CenterMinutesFromGmt());
}

// Joins the day of one picker with the hour and minute of the other and drops the seconds: 5 March
// and 14:30:45 give 5 March 14:30:00. Without a valid date the result is 0; without a valid clock
// the date keeps its own time of day.
time_t CRollbackPropPageGeneral::PickedTime() const {
    wxDateTime picked = m_date.GetValue();
    const wxDateTime clock = m_time.GetValue();
    if (!picked.IsValid()) return 0;
    if (clock.IsValid()) {
        picked.SetHour(clock.GetHour());
        picked.SetMinute(clock.GetMinute());
        picked.SetSecond(0);
    }
    return picked.GetTicks();
}

void CRollbackPropPageGeneral::DoDataExchange(ui::DataExchange& dx) {
    // The template has empty static controls at these two ids, which mark where the pickers go.
    DDX_Control(&dx, IDC_RBG_DATE, m_date);
    DDX_Control(&dx, IDC_RBG_TIME, m_time);
    DDX_Text(&dx, IDC_RBG_NOTE, m_note);
    DDX_Radio(&dx, IDC_RBG_RUN_IMMEDIATELY, m_run_option);
    DDX_Check(&dx, IDC_RBG_USE_PRIORITY, m_values.usePriority);
    // The field accepts -1 as well, a value outside the 0 to 10 range of the spin button made in
    // OnInitDialog.
    ExchangeNumber(dx, IDC_RBG_PRIORITY, m_values.priority, 2, -1, 10, kGeneralCaption,
                   IDC_RBG_USE_PRIORITY);
    ExchangeNumber(dx, IDC_RBG_RETRIES, m_values.maxRetries, 5, 0, 10000, kGeneralCaption,
                   IDC_RBG_RETRIES_LABEL);
    ExchangeNumber(dx, IDC_RBG_TIMEOUT, m_values.timeout, 9, 0, kMaxNumber, kGeneralCaption,
                   IDC_RBG_TIMEOUT_LABEL);
    // The remaining controls are hidden outside distribution mode. Leaving them out keeps their
    // values in m_values as they were read and prevents a hidden field from failing the exchange.
    if (m_source == nullptr || m_source->mode != RollbackSheetMode::Distribution) return;
    DDX_Check(&dx, IDC_RBG_ALL_REQUIRED, m_values.allRequired);
    DDX_Check(&dx, IDC_RBG_ABORT_EXCEEDING, m_values.abortExceeding);
    ExchangeNumber(dx, IDC_RBG_MIN_EDGES, m_values.minEdges, 9, 0, kMaxNumber, kGeneralCaption,
                   IDC_RBG_MIN_EDGES_LABEL);
    DDX_Check(&dx, IDC_RBG_SYNC_RELOAD, m_values.syncReload);
    DDX_Check(&dx, IDC_RBG_SYNC_POST, m_values.syncPost);
    DDX_Check(&dx, IDC_RBG_SYNC_PRE, m_values.syncPre);
}

BOOL CRollbackPropPageGeneral::OnInitDialog() {
    FunctionTrace trace("CRollbackPropPageGeneral::OnInitDialog");
    CPropertyPageLarge::OnInitDialog();
    GUI_ASSERT_RET(m_source != nullptr, TRUE);
    const bool distribution = m_source->mode == RollbackSheetMode::Distribution;
    // Success definition and synchronization points concern a distribution as a whole, so a
    // replication rollback and an override do not show them.
    if (!distribution) {
        ShowDlgGroup(this, IDC_RBG_SUCCESS_GROUP, FALSE);
        ShowDlgGroup(this, IDC_RBG_SYNC_GROUP, FALSE);
        ShowItems(this,
                  {IDC_RBG_SUCCESS_GROUP, IDC_RBG_ALL_REQUIRED, IDC_RBG_ABORT_EXCEEDING,
                   IDC_RBG_MIN_EDGES_LABEL, IDC_RBG_MIN_EDGES, IDC_RBG_SYNC_GROUP,
                   IDC_RBG_SYNC_RELOAD, IDC_RBG_SYNC_POST, IDC_RBG_SYNC_PRE},
                  false);
    } else if (wxWindow* label = GetDlgItem(IDC_RBG_TIMEOUT_LABEL)) {
        // In this mode the timeout comes from the general edge settings through TimeoutObject,
        // hence the different label.
        label->SetLabel("Edges Connection Timeout:");
    }
    // On failure the page stays up but unfilled: the pickers, spin buttons and enabling below are
    // not set up.
    if (!ReadRollbackGeneral(Handles(), m_values)) {
        ShowPageError(this, GuiFormat(kGuiRollbackInit), kGeneralCaption);
        return TRUE;
    }
    // The index of the chosen radio button within its group: 0 is Run Immediately, 1 is Run Once.
    m_run_option = m_values.runOnce ? 1 : 0;
    m_note = "Important: Run time refers to the time on the center ";
    const CString zone = FormatTimeZoneBias(CenterMinutesFromGmt(), -1);
    // With no zone text the note ends without brackets.
    if (!zone.empty()) m_note += "[" + zone + "]";
    m_note = ReplaceTextJ5ToQMT(m_note);
    // holdUntil is stored in center time and converted for display; OnOK converts it back. A
    // rollback that runs immediately has no time of its own, so the pickers start at the present,
    // ready if the operator switches to Run Once.
    const time_t shown =
        m_values.runOnce ? controller_to_console_time(m_values.holdUntil, CenterMinutesFromGmt())
                         : CenterNow();
    UpdateData(FALSE);  // the pickers take their places first
    m_time.SetFormat("H:mm");
    m_date.SetValue(wxDateTime(shown));
    m_time.SetValue(wxDateTime(shown));
    WatchTypedDate(m_date, [this] {
        DisplayString(this, "Please enter a valid date", kGeneralCaption,
                      MB_OK | MB_ICONEXCLAMATION);
    });
    // Keeps the operator from picking a day before today, with no upper limit. The bound is
    // midnight, so an earlier hour of today still passes and is left to OnKillActive. A view-only
    // sheet gets no bound because it may have to show a run time long past.
    if (!m_source->viewOnly)
        m_date.SetRange(wxDateTime(CenterNow()).ResetTime(), wxDefaultDateTime);
    ReplaceWithBuddySpin(this, IDC_RBG_PRIORITY_SPIN, IDC_RBG_PRIORITY, 0, 10);
    ReplaceWithBuddySpin(this, IDC_RBG_RETRIES_SPIN, IDC_RBG_RETRIES, 0, 10000);
    // Reads the check box itself, so it must follow the UpdateData(FALSE) that filled the box.
    if (distribution) OnAllEdgesRequired();
    ApplyViewOnly();
    // OnRunOption reads the whole page back into the members, so the controls must hold the
    // members' values before it is called.
    UpdateData(FALSE);
    OnRunOption();
    return TRUE;
}

// Called from OnInitDialog once m_source is known to be set; it does not test the pointer itself.
// Boxes, pickers and spin buttons are disabled, while the number fields go through
// SetItemWritable. OnRunOption and OnAllEdgesRequired return early in view-only mode, so they do
// not undo this.
void CRollbackPropPageGeneral::ApplyViewOnly() {
    if (!m_source->viewOnly) return;
    EnableItems(
        this,
        {IDC_RBG_RUN_IMMEDIATELY, IDC_RBG_RUN_ONCE, IDC_RBG_DATE, IDC_RBG_TIME,
         IDC_RBG_USE_PRIORITY, IDC_RBG_PRIORITY_SPIN, IDC_RBG_RETRIES_SPIN, IDC_RBG_ALL_REQUIRED,
         IDC_RBG_ABORT_EXCEEDING, IDC_RBG_SYNC_RELOAD, IDC_RBG_SYNC_POST, IDC_RBG_SYNC_PRE},
        false);
    for (int id : {IDC_RBG_PRIORITY, IDC_RBG_RETRIES, IDC_RBG_TIMEOUT, IDC_RBG_MIN_EDGES})
        SetItemWritable(this, id, false);
}

void CRollbackPropPageGeneral::OnRunOption() {
    if (m_source == nullptr || m_source->viewOnly) return;
    // Brings the new radio choice into m_run_option. It exchanges the other fields as well, so
    // m_values is refreshed too.
    UpdateData(TRUE);
    EnableItems(this, {IDC_RBG_DATE, IDC_RBG_TIME}, m_run_option == 1);
}

// Looks at the check box and not at m_values.allRequired, which still has the old state when the
// click arrives. A minimum number of edges has no meaning when all of them are required, so the
// field is locked while the box is ticked and opened again when it is cleared.
void CRollbackPropPageGeneral::OnAllEdgesRequired() {
    if (m_source == nullptr || m_source->viewOnly) return;
    auto* box = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_RBG_ALL_REQUIRED));
    SetItemWritable(this, IDC_RBG_MIN_EDGES, box == nullptr || !box->GetValue());
}

BOOL CRollbackPropPageGeneral::OnKillActive() {
    // If the base class refuses to leave the page, its answer is passed on and the run time is not
    // checked.
    if (!CPropertyPageLarge::OnKillActive()) return FALSE;
    // The run time matters only with Run Once in an editable sheet. Both times are in console time
    // here, so no conversion is needed.
    if (m_source != nullptr && !m_source->viewOnly && m_run_option == 1 &&
        RunTimeInPast(PickedTime(), CenterNow())) {
        // A warning only: the operator may still keep the time.
        DisplayString(this, "Scheduled time cannot be in the past!", kGeneralCaption,
                      MB_OK | MB_ICONEXCLAMATION);
        m_time.SetFocus();
    }
    return TRUE;
}

// Takes the values from the controls, converts the run time and writes everything through the
// handles used for reading. The base class OnOK is called only after a complete write.
void CRollbackPropPageGeneral::OnOK() {
    FunctionTrace trace("CRollbackPropPageGeneral::OnOK");
    if (m_source == nullptr || m_source->viewOnly) return;
    // A rejected field stops here, before anything is written.
    if (!UpdateData(TRUE)) return;
    m_values.runOnce = m_run_option == 1 ? 1 : 0;
    // With Run Immediately holdUntil keeps the value that was read, and runOnce tells the writer
    // which case applies.
    if (m_values.runOnce)
        m_values.holdUntil = console_to_controller_time(PickedTime(), CenterMinutesFromGmt());
    // The failures differ in how far they go. Failed fields or a failed run time show a message
    // and return; a failed schedule also sends a cancel to the sheet, because the page cannot go
    // on from there.
    switch (WriteRollbackGeneral(Handles(), m_values)) {
        case RollbackGeneralWrite::Written:
            CPropertyPageLarge::OnOK();
            return;
        case RollbackGeneralWrite::FieldsFailed:
            ShowPageError(this, "Error in saving rollback general tab", kGeneralCaption);
            return;
        case RollbackGeneralWrite::RunTimeFailed:
            new_dbg_str(kConsoleTraceMask, "CRollbackPropPageGeneral: %s\n", err_get_error_msg());
            ShowPageError(this, GuiFormat(kGuiRollbackSave), kGeneralCaption);
            return;
        case RollbackGeneralWrite::ScheduleFailed:
            FailAndCancel(this, kGeneralCaption, "CRollbackPropPageGeneral");
            return;
    }
}

// ---- Execution ----

CRollbackPropPageExecution::CRollbackPropPageExecution() : CPropertyPageLarge(kExecutionTemplate) {
    // One handler for the id range from the first timeout box to the second, so other check boxes
    // must stay out of that range.
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnTimeoutBox(); }, IDC_RBE_PRE_TIMEOUT_ON,
        IDC_RBE_POST_TIMEOUT_ON);
}

// Decides both the object and the key set of the page. m_edge_page matters for a distribution
// only, where two pages of this class exist: one for the commands at the center and one for those
// at the edges. Without a source the case is Replication.
RollbackExecutionCase CRollbackPropPageExecution::Case() const {
    if (m_source == nullptr || m_source->mode == RollbackSheetMode::Replication)
        return RollbackExecutionCase::Replication;
    if (m_source->mode == RollbackSheetMode::Override) return RollbackExecutionCase::Override;
    return m_edge_page ? RollbackExecutionCase::DistributionEdge
                       : RollbackExecutionCase::DistributionCenter;
}

void CRollbackPropPageExecution::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_RBE_PRE_COMMAND, m_values.preCommand);
    DDX_Text(&dx, IDC_RBE_PRE_PARAMETERS, m_values.preParameters);
    DDX_Text(&dx, IDC_RBE_POST_COMMAND, m_values.postCommand);
    DDX_Text(&dx, IDC_RBE_POST_PARAMETERS, m_values.postParameters);
    DDX_Check(&dx, IDC_RBE_PRE_TIMEOUT_ON, m_values.preTimeoutOn);
    DDX_Check(&dx, IDC_RBE_POST_TIMEOUT_ON, m_values.postTimeoutOn);
    ExchangeNumber(dx, IDC_RBE_PRE_TIMEOUT, m_values.preTimeout, 9, 0, kMaxNumber,
                   kExecutionCaption, IDC_RBE_PRE_TIMEOUT_ON);
    ExchangeNumber(dx, IDC_RBE_POST_TIMEOUT, m_values.postTimeout, 9, 0, kMaxNumber,
                   kExecutionCaption, IDC_RBE_POST_TIMEOUT_ON);
}

BOOL CRollbackPropPageExecution::OnInitDialog() {
    FunctionTrace trace("CRollbackPropPageExecution::OnInitDialog");
    CPropertyPageLarge::OnInitDialog();
    GUI_ASSERT_RET(m_source != nullptr, TRUE);
    // The keys and the object below must come from the same Case(), or the commands would be
    // looked up under keys meant for another kind of configuration. OnOK repeats the same pairing.
    const RollbackExecutionKeys keys = RollbackExecutionKeysFor(Case(), m_source->WasUpload());
    if (!ReadRollbackExecution(HandleOf(m_source->ExecutionObject(Case())), keys, m_values)) {
        ShowPageError(this, "Error in retrieving rollback job properties", kExecutionCaption);
        return TRUE;
    }
    UpdateData(FALSE);
    ApplyEnabling();
    return TRUE;
}

// Sets the first state from m_values, which was just read; later clicks are handled by
// OnTimeoutBox. In view-only mode the timeout boxes are disabled too, so they cannot make their
// number fields writable again.
void CRollbackPropPageExecution::ApplyEnabling() {
    if (m_source->viewOnly) {
        for (int id : {IDC_RBE_PRE_COMMAND, IDC_RBE_PRE_PARAMETERS, IDC_RBE_POST_COMMAND,
                       IDC_RBE_POST_PARAMETERS, IDC_RBE_PRE_TIMEOUT, IDC_RBE_POST_TIMEOUT})
            SetItemWritable(this, id, false);
        EnableItems(this, {IDC_RBE_PRE_TIMEOUT_ON, IDC_RBE_POST_TIMEOUT_ON}, false);
        return;
    }
    SetItemWritable(this, IDC_RBE_PRE_TIMEOUT, m_values.preTimeoutOn != 0);
    SetItemWritable(this, IDC_RBE_POST_TIMEOUT, m_values.postTimeoutOn != 0);
}

// A click does not update m_values, so the state is taken from the boxes. Both pairs are refreshed
// whichever box was clicked; the pair that did not change gets the same state again.
void CRollbackPropPageExecution::OnTimeoutBox() {
    for (auto [box, edit] : {std::pair{IDC_RBE_PRE_TIMEOUT_ON, IDC_RBE_PRE_TIMEOUT},
                             std::pair{IDC_RBE_POST_TIMEOUT_ON, IDC_RBE_POST_TIMEOUT}}) {
        auto* check = dynamic_cast<wxCheckBox*>(GetDlgItem(box));
        SetItemWritable(this, edit, check != nullptr && check->GetValue());
    }
}

void CRollbackPropPageExecution::OnOK() {
    FunctionTrace trace("CRollbackPropPageExecution::OnOK");
    if (m_source == nullptr || m_source->viewOnly) return;
    if (!UpdateData(TRUE)) return;
    const RollbackExecutionKeys keys = RollbackExecutionKeysFor(Case(), m_source->WasUpload());
    if (!WriteRollbackExecution(HandleOf(m_source->ExecutionObject(Case())), keys, m_values)) {
        // For the commands at the center a failure is shown and the sheet gets no cancel. In the
        // other cases FailAndCancel also traces the error and closes the sheet.
        if (Case() == RollbackExecutionCase::DistributionCenter) {
            ShowPageError(this, "Error in saving rollback job properties", kExecutionCaption);
        } else {
            FailAndCancel(this, kExecutionCaption, "CRollbackPropPageExecution");
        }
        return;
    }
    CPropertyPageLarge::OnOK();
}

// ---- Edge Information ----

CRollbackProppageEdgeInfo::CRollbackProppageEdgeInfo() : CPropertyPageLarge(kEdgeInfoTemplate) {
    // Copies the page into the members at each change of these fields, so the members follow the
    // typing and do not wait for OK.
    for (int id : {IDC_RBI_USER, IDC_RBI_PASSWORD, IDC_RBI_DOMAIN, IDC_RBI_TIMEOUT})
        Bind(
            wxEVT_TEXT,
            [this](wxCommandEvent& event) {
                // Text events can arrive while controls are still being created or filled. Reading
                // the page at that point would put unfinished contents into the members.
                if (IsInitialised()) UpdateData(TRUE);
                // Lets the event go on to further handlers; without it wxWidgets would stop
                // processing here.
                event.Skip();
            },
            id);
}

void CRollbackProppageEdgeInfo::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_RBI_EDGE, m_edge);
    DDX_Text(&dx, IDC_RBI_TARGET, m_target);
    DDX_Text(&dx, IDC_RBI_RECORDING, m_recording);
    DDX_Text(&dx, IDC_RBI_USER, m_user);
    DDX_Text(&dx, IDC_RBI_PASSWORD, m_password);
    DDX_Text(&dx, IDC_RBI_DOMAIN, m_domain);
    DDX_TextInt(&dx, IDC_RBI_TIMEOUT, m_timeout);
}

// Shows the settings of the edge selected in the distribution document. With no edge selected
// there is nothing to edit, so an error is recorded and shown and the sheet is cancelled.
BOOL CRollbackProppageEdgeInfo::OnInitDialog() {
    FunctionTrace trace("CRollbackProppageEdgeInfo::OnInitDialog");
    CPropertyPageLarge::OnInitDialog();
    CConfHandleObject* edge = m_source != nullptr ? m_source->CurrentOverride() : nullptr;
    if (edge == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "CRollbackProppageEdgeInfo::OnInitDialog()",
                      "selected_son_object");
        ShowPageError(this, GuiFormat(kGuiRollbackInit), kEdgeInfoCaption);
        PostCancelToSheet(this);
        return TRUE;
    }
    // The reads are chained and tested once through read.ok, so a failure of any of the six keys
    // stops the page before its controls are filled.
    KeyReader read{edge->GetHandle()};
    read.Text(kRbDomain, m_domain)
        .Text(kRbUser, m_user)
        .Text(kRbPassword, m_password)
        .Text(kRbRecordingDir, m_recording)
        .Text(kRbTargetDir, m_target)
        .Int(kRbGeneralConnectTimeout, m_timeout);
    if (!read.ok) {
        FailAndCancel(this, kEdgeInfoCaption, "CRollbackProppageEdgeInfo");
        return TRUE;
    }
    m_edge = edge->GetName();
    // Target and recording directory are shown for information, even in an editable sheet. OnOK
    // accordingly leaves them out when it writes.
    SetItemWritable(this, IDC_RBI_TARGET, false);
    SetItemWritable(this, IDC_RBI_RECORDING, false);
    if (m_source->viewOnly) {
        for (int id : {IDC_RBI_DOMAIN, IDC_RBI_PASSWORD, IDC_RBI_TIMEOUT, IDC_RBI_USER})
            SetItemWritable(this, id, false);
    }
    UpdateData(FALSE);
    return TRUE;
}

// Asks for the selected edge again and does not rely on a pointer kept since OnInitDialog. No edge
// or a view-only sheet ends the method without writing.
void CRollbackProppageEdgeInfo::OnOK() {
    FunctionTrace trace("CRollbackProppageEdgeInfo::OnOK");
    CConfHandleObject* edge = m_source != nullptr ? m_source->CurrentOverride() : nullptr;
    if (edge == nullptr || m_source->viewOnly) return;
    if (!UpdateData(TRUE)) return;
    KeyWriter write{edge->GetHandle()};
    write.Text(kRbDomain, m_domain)
        .Text(kRbUser, m_user)
        .Text(kRbPassword, m_password)
        .Int(kRbGeneralConnectTimeout, m_timeout);
    // Covers the four writes above together; on failure the sheet is closed as if cancelled and
    // the base class OnOK is not reached.
    if (!write.ok) {
        FailAndCancel(this, kEdgeInfoCaption, "CRollbackProppageEdgeInfo");
        return;
    }
    CPropertyPageLarge::OnOK();
}

// ---- The sheet ----

CRollbackPropertySheet::CRollbackPropertySheet(const CString& caption, wxWindow* parent,
                                               int selectPage)
    : ui::PropertySheet(caption, parent, selectPage) {
    using P = RollbackPage;
    m_trace_enabled = keytables_rollback_trace_enabled() != 0;
    // Creates the pages whose construction does not depend on the document. The two exit pages
    // take a caption that depends on the mode, so SetPageDocuments makes them, and their slots
    // stay empty until then.
    m_pages[static_cast<int>(P::General)] = std::make_unique<CRollbackPropPageGeneral>();
    m_pages[static_cast<int>(P::Metabase)] = std::make_unique<CIISRollbackPropPage>();
    m_pages[static_cast<int>(P::Trace)] = std::make_unique<CTraceRollbackProp>();
    m_pages[static_cast<int>(P::EdgeTrace)] = std::make_unique<CTraceRollbackProp>();
    m_pages[static_cast<int>(P::CenterExecution)] = std::make_unique<CRollbackPropPageExecution>();
    m_pages[static_cast<int>(P::EdgeExecution)] = std::make_unique<CRollbackPropPageExecution>();
    m_pages[static_cast<int>(P::Purge)] = std::make_unique<CPurgeProp>();
    m_pages[static_cast<int>(P::EdgeInfo)] = std::make_unique<CRollbackProppageEdgeInfo>();
    // The character hook sees a key before the focused control does, which lets OnKey handle Enter
    // ahead of the default button.
    Bind(wxEVT_CHAR_HOOK, &CRollbackPropertySheet::OnKey, this);
    Bind(wxEVT_HELP, [this](wxHelpEvent& event) {
        OnHelp();
        event.Skip();
    });
    // ID_APPLY_NOW is the id of the Help button that CreateSheetWindow adds, so a click on it
    // opens help and applies nothing.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, ID_APPLY_NOW);
    // Keeps the Help button enabled at each update of the user interface, since an Apply button
    // would depend on pending changes and help does not.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, ID_APPLY_NOW);
}

CRollbackPropertySheet::~CRollbackPropertySheet() {
    // The pages hold pointers to m_source and, for Metabase, to the sheet itself. They are
    // destroyed here, last slot first, while both still exist.
    for (int i = kRollbackPageCount - 1; i >= 0; --i) m_pages[i].reset();
}

void CRollbackPropertySheet::SetReplicationDocument(CRollBackDoc* document) {
    m_source.replication = document;
    m_source.mode = RollbackSheetMode::Replication;
}

// The mode is taken from m_editing_override at the moment of the call, so the document must have
// that flag set beforehand. A null document leaves the mode unchanged.
void CRollbackPropertySheet::SetDistributionDocument(CRollBackDistributionDoc* document) {
    m_source.distribution = document;
    if (document != nullptr)
        m_source.mode = document->m_editing_override ? RollbackSheetMode::Override
                                                     : RollbackSheetMode::Distribution;
}

// The sheet keeps ownership of the page. For the exit pages the result is null until
// SetPageDocuments has run.
ui::PropertyPage* CRollbackPropertySheet::GetPageOf(RollbackPage page) const {
    return m_pages[static_cast<int>(page)].get();
}

// Connects the pages to the shared source and creates the exit pages. It must come after the
// document is set and before AddPages. A second call replaces the exit pages and destroys the
// former ones, so it must not happen once they have been added to the sheet.
void CRollbackPropertySheet::SetPageDocuments() {
    using P = RollbackPage;
    // Stays false if the method returns early, and AddPages then adds nothing.
    m_documents_set = false;
    // A distribution needs its document and a successful TakeEdgeSnapshot of the general edge
    // settings before the pages may edit them.
    if (m_source.mode == RollbackSheetMode::Distribution &&
        (m_source.distribution == nullptr ||
         !m_source.distribution->TakeEdgeSnapshot(m_source.distribution->m_edge_defaults)))
        return;
    const bool distribution = m_source.mode == RollbackSheetMode::Distribution;
    auto exitPage = [&](P page, ExitPageCaption caption, BOOL edge) {
        auto exit = std::make_unique<CExitProp>(caption);
        exit->SetExitOwner(&m_source, edge);
        m_pages[static_cast<int>(page)] = std::move(exit);
    };
    // This slot also serves a replication rollback and an override, which have a single exit page;
    // there it carries the OnExit caption.
    exitPage(P::CenterExit, distribution ? ExitPageCaption::CenterExit : ExitPageCaption::OnExit,
             FALSE);
    exitPage(P::EdgeExit, ExitPageCaption::EdgeExit, TRUE);
    // The casts rely on the constructor having put a page of exactly this type into the slot. A
    // change of type there must be repeated here.
    static_cast<CRollbackPropPageGeneral*>(GetPageOf(P::General))->SetSource(&m_source);
    static_cast<CRollbackPropPageExecution*>(GetPageOf(P::CenterExecution))
        ->SetSource(&m_source, FALSE);
    static_cast<CRollbackPropPageExecution*>(GetPageOf(P::EdgeExecution))
        ->SetSource(&m_source, TRUE);
    static_cast<CRollbackProppageEdgeInfo*>(GetPageOf(P::EdgeInfo))->SetSource(&m_source);
    for (P page : {P::Trace, P::EdgeTrace}) {
        auto* trace = static_cast<CTraceRollbackProp*>(GetPageOf(page));
        trace->m_owner = &m_source;
        // The view-only state is copied for the trace pages and, further down, the purge page,
        // while the pages defined here read it through the source. m_source.viewOnly must
        // therefore be final before this call.
        trace->m_read_only = m_source.viewOnly;
        trace->m_use_own_configuration = page == P::Trace ? TRUE : FALSE;
    }
    auto* purge = static_cast<CPurgeProp*>(GetPageOf(P::Purge));
    purge->SetRollback(&m_source);
    purge->m_view_only = m_source.viewOnly;
    // The sheet itself is the owner for this page and chooses the configuration in
    // MetabaseRollbackHandle.
    static_cast<CIISRollbackPropPage*>(GetPageOf(P::Metabase))->m_owner = this;
    m_documents_set = true;
}

// Adds the pages that RollbackSheetPages lists for the mode, in that order. m_added and m_titles
// grow by one entry with each page, so an index into them is also a position in the sheet.
void CRollbackPropertySheet::AddPages() {
    if (!m_documents_set) return;
    CCommunication* center = GetCommunication();
    // The metabase condition needs a connected center of a metabase version and a J5 console;
    // offline it is false.
    const bool metabase = center != nullptr && center->IsMetabaseVersion() && IsJ5Console();
    for (const RollbackPageEntry& entry :
         RollbackSheetPages(m_source.mode, m_trace_enabled, metabase)) {
        AddPage(GetPageOf(entry.page));
        // The index is that of the page just added, so this line has to follow AddPage.
        SetHelpID(m_help_ids, GetPageCount() - 1, entry.helpId);
        m_added.push_back(entry.page);
        m_titles.push_back(entry.title);
    }
}

// Gathers the candidate configurations for the mode and leaves the choice to
// ChooseMetabaseRollbackConfiguration. Outside replication both the selected edge and the general
// edge settings are handed over, either of which may be null, and editingOverride tells which kind
// of editing is going on.
conf_handle* CRollbackPropertySheet::MetabaseRollbackHandle() {
    MetabaseRollbackSource source;
    if (m_source.mode == RollbackSheetMode::Replication) {
        source.replicationJob = m_source.replication != nullptr
                                    ? HandleOf(m_source.replication->m_rollback_context)
                                    : nullptr;
    } else {
        source.editingOverride = m_source.mode == RollbackSheetMode::Override ? TRUE : FALSE;
        source.selectedEdge = HandleOf(m_source.CurrentOverride());
        source.allEdges = m_source.distribution != nullptr
                              ? HandleOf(m_source.distribution->m_edge_defaults)
                              : nullptr;
    }
    return ChooseMetabaseRollbackConfiguration(source);
}

int CRollbackPropertySheet::GetHelpIdAt(int index) const {
    return GetHelpID(m_help_ids, index);
}

BOOL CRollbackPropertySheet::CreateSheetWindow() {
    // An existing book control means the window was already built. A caller may thus create it
    // ahead of DoModal without getting a second Help button.
    if (GetBookCtrl() != nullptr) return TRUE;
    if (!CreateSheet()) return FALSE;
    // The Apply button's place holds Help: the pages store their values on
    // OK.
    auto* help = new wxButton(this, ID_APPLY_NOW, "&Help");
    wxSizer* inner = GetInnerSizer();
    wxSizer* buttons = nullptr;
    // Looks for the row with the standard buttons so that Help stands beside them. If the inner
    // sizer has no such row, the button goes on a line of its own at the lower right.
    for (wxSizerItem* item : inner->GetChildren()) {
        if (dynamic_cast<wxStdDialogButtonSizer*>(item->GetSizer()) != nullptr)
            buttons = item->GetSizer();
    }
    if (buttons != nullptr) {
        buttons->Add(help, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
    } else {
        inner->Add(help, 0, wxALIGN_RIGHT | wxALL, 4);
    }
    // With nothing to save, a view-only sheet offers no OK button.
    if (m_source.viewOnly) {
        if (wxWindow* ok = FindWindow(wxID_OK)) ok->Hide();
    }
    // Tab texts can be set only now that the pages are in the created book. A null title leaves
    // the page's own caption.
    for (size_t i = 0; i < m_titles.size(); ++i) {
        if (m_titles[i] != nullptr)
            SetPropertyPageTabText(this, GetPage(static_cast<int>(i)), m_titles[i]);
    }
    // Comes last so that the layout takes the added button, the hidden OK and the new tab texts
    // into account.
    LayoutDialog();
    return TRUE;
}

// Returns -1 if the window cannot be created. The active page is noted after OK and Cancel alike,
// while the sheet still exists.
int CRollbackPropertySheet::DoModal() {
    if (!CreateSheetWindow()) return -1;
    int result = ui::PropertySheet::DoModal();
    RememberActivePage();
    return result;
}

// Stores a position among the pages added in this mode, not a RollbackPage value. The document
// keeps separate positions for overrides and for the general settings, because the two sheets can
// have different pages.
void CRollbackPropertySheet::RememberActivePage() {
    const int active = GetActiveIndex();
    if (m_source.replication != nullptr) {
        m_source.replication->m_last_page = active;
    } else if (m_source.distribution != nullptr) {
        (m_source.mode == RollbackSheetMode::Override
             ? m_source.distribution->m_last_override_page
             : m_source.distribution->m_last_defaults_page) = active;
    }
}

// Serves both the Help button and the help event, with the topic of the page that is active at
// that moment.
void CRollbackPropertySheet::OnHelp() {
    ShowHelpTopic(GetHelpIdAt(GetActiveIndex()), this);
}

// Keys that HandleEnterAsTab does not take are skipped, so they reach the focused control as
// usual.
void CRollbackPropertySheet::OnKey(wxKeyEvent& event) {
    if (!HandleEnterAsTab(event)) event.Skip();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kGeneralTemplate, &kExecutionTemplate, &kEdgeInfoTemplate};
}  // namespace
