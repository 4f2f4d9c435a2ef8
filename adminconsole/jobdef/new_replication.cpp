/*
 * Runs the job definition window on its own thread, from the starter's request to the message that
 * tells the owner it is done. One of the Set...Info methods records the mode, InitInstance queues
 * RunModelessDialog as an event, Prepare fills a job or distribution document for that mode, and
 * RunDefinitionDialog picks the dialog to show. The steps share m_dialog_result, where anything
 * but IDOK after Prepare means no dialog opens, and m_direction, which decides between the upload
 * and download dialogs. Remote calls and the windows for distributions, rollbacks, templates and
 * the wizard can be replaced through two sets of hooks.
 */
#include "jobdef/new_replication.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <new>
#include <utility>

#include "baselib.h"
#include "core/joblists/job_display_texts.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/job_stand_ins.h"
#include "jobdef/replication_dialog.h"
#include "jobdef/replication_doc.h"
#include "jobdef/satellite_platform.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/controller_platform.h"
#include "shell/debug_class.h"
#include "shell/replicationutil.h"
#include "ui/run_blocking.h"

namespace {

constexpr int kOutOfMemory = 4097;  // "out of memory (%s at %s-%d)"
constexpr int kNotAvailable = ERR_GEN_PARAMS;
const char* const kCaption = "New Job";
constexpr int kJobLevel = 2;
constexpr int kDistributionLevel = 5;
// The one answer of the wizard that counts as finished; PrepareWizard treats every other value,
// IDOK included, as a cancel.
constexpr int ID_WIZFINISH = 12325;
// One of these bits is enough to make a chosen template a distribution: a type of 0x1000001 masked
// with them gives 0x1000000, which is not zero.
constexpr uint32_t kDistributionTemplateBits = 0x100000 | 0x1000000 | 0x10000000;
constexpr int kGuiJobProperties = 39;  // "Error in retrieving job <%s> properties."
constexpr int kGuiJobDefaults = 29;    // "Error in retrieving job defaults\n"
// Keys of the job file's table a new job sets.
constexpr int32_t kKeyLogic = 60;
constexpr int32_t kKeyUseSsl = 127;

// The replaceable remote calls. A member left empty makes the helpers below call the nodelink
// library. Being a local static, the object is built on first use and so does not depend on the
// order of static initialization between source files.
JobWindowCalls& Calls() {
    static JobWindowCalls calls;
    return calls;
}

JobWindowParts& Parts() {
    static JobWindowParts parts;
    return parts;
}

void ShowFailure(const CString& text) {
    CheckError(nullptr, text, kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
}

// `line` is the caller's own line, so the error points at the failed allocation rather than at
// this helper. The function name, file and line fill the three places of the message text.
void ShowOutOfMemory(int line) {
    err_set_error(kOutOfMemory, "RunModelessDialog", __FILE__, line);
    ShowFailure(CString());
}

// A remote call under the wait cursor; the other windows keep painting.
template <typename Call>
auto Blocking(Call&& call) {
    // Without a GUI application there is no cursor to change, and the call runs without it.
    const bool gui = wxTheApp != nullptr && wxTheApp->IsGUI();
    if (gui) wxBeginBusyCursor();
    auto result = ui::RunBlocking(std::forward<Call>(call));
    if (gui) wxEndBusyCursor();
    return result;
}

// On success the caller owns the buffer and gives it back through FreeJobBuffer. The lambda
// captures `id` by reference, which works because Blocking returns only once it has the call's
// result, while the converted string is still alive.
int GetJob(const CString& jobId, char** buffer, int* length) {
    CStringToUTF8 id(jobId);
    if (Calls().getJob) return Calls().getJob(kJobLevel, id, buffer, length);
    return Blocking(
        [&] { return nodelink_get_job(CenterSession(), kJobLevel, id, buffer, length); });
}

// Fills all three buffers and their lengths in one call. They belong together and are released
// together by FreeSprdJob.
int GetSprdJob(const CString& jobId, DistributionBuffers& b) {
    CStringToUTF8 id(jobId);
    if (Calls().getSprdJob) {
        return Calls().getSprdJob(kDistributionLevel, id, &b.job, &b.jobLength, &b.nodes,
                                  &b.nodeLength, &b.files, &b.fileCount);
    }
    return Blocking([&] {
        return nodelink_get_sprd_job(CenterSession(), kDistributionLevel, id, &b.job, &b.jobLength,
                                     &b.nodes, &b.nodeLength, &b.files, &b.fileCount);
    });
}

// Resetting the struct at the end makes a second call do nothing. The destructor of Run relies on
// this, as the buffers may already have been released by then.
void FreeSprdJob(DistributionBuffers& b) {
    if (b.job == nullptr && b.nodes == nullptr && b.files == nullptr) return;
    // The release takes the hook when there is one, so a replacement that hands out its own memory
    // also gets it back. A replaced getSprdJob therefore normally needs a matching freeSprdJob.
    if (Calls().freeSprdJob) {
        Calls().freeSprdJob(b.job, b.nodes, b.files, b.fileCount);
    } else {
        nodelink_free_sprd_job(b.job, b.nodes, b.files, b.fileCount);
    }
    b = DistributionBuffers{};
}

// Takes the pointer by reference to null it, so the early release in RunDefinitionDialog and the
// later one in Run's destructor do not free the buffer twice.
void FreeJobBuffer(char*& buffer) {
    if (buffer == nullptr) return;
    if (Calls().freeBuffer) {
        Calls().freeBuffer(buffer);
    } else {
        nodelink_free_buffer(buffer);
    }
    buffer = nullptr;
}

bool Connected() {
    return JobCalls().centerConnected() != FALSE;
}

CString CenterName() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr ? communication->m_server : CString();
}

// Until the distribution windows exist: the document reads nothing.
class DistributionStandIn : public DistributionWindow {
  public:
    BOOL GetDataFromBuffer(const DistributionBuffers&, int) override { return Refuse(); }
    BOOL ReadDefaults() override { return Refuse(); }
    BOOL LoadTemplate(uint32_t, const char*) override { return Refuse(); }
    void ResetSchedule() override {}
    BOOL SetScheduleProperties() override { return Refuse(); }
    void SetViewOnly(BOOL) override {}
    BOOL ApplyWizardResults(const WizardResults&, const CString&) override { return Refuse(); }
    int GetControllerPlatform() const override { return kPlatformWindows; }
    int RunDialog(int, const CString&, container_handle*, int, int) override {
        return RunJobStandIn(nullptr, "Distribution Job Definition");
    }

  private:
    // Pushes an error before refusing, so that the caller's failure box has a cause on the error
    // stack.
    static BOOL Refuse() {
        err_set_error(kNotAvailable, "DistributionDocument", "not available");
        return FALSE;
    }
};

// Until the rollback windows exist: the document cannot be prepared.
class RollbackStandIn : public RollbackWindow {
  public:
    BOOL ReadRollbackJob(const char*) override { return Refuse(); }
    BOOL LinkJob(CReplicationDoc*, const CString&, int) override { return Refuse(); }
    BOOL ReadDistributionRollback(const DistributionBuffers&) override { return Refuse(); }
    BOOL LinkDistribution(DistributionWindow*) override { return Refuse(); }
    // Not reached through RunDefinitionDialog, since each read or link above refuses first.
    int RunDialog(int, const CString&) override { return IDCANCEL; }

  private:
    static BOOL Refuse() {
        err_set_error(kNotAvailable, "RollbackDocument", "not available");
        return FALSE;
    }
};

// A hook may return null; RunModelessDialog reports that in the same way as a failed allocation.
std::unique_ptr<DistributionWindow> NewDistribution() {
    if (Parts().newDistribution) return Parts().newDistribution();
    return std::make_unique<DistributionStandIn>();
}

std::unique_ptr<RollbackWindow> NewRollback(bool distribution) {
    if (Parts().newRollback) return Parts().newRollback(distribution);
    return std::make_unique<RollbackStandIn>();
}

int ChooseTemplate(BOOL showDistribution, TemplateChoice& choice) {
    if (Parts().chooseTemplate) return Parts().chooseTemplate(showDistribution, choice);
    return RunJobStandIn(nullptr, "Load Template");
}

int RunWizard(WizardResults& results) {
    if (Parts().runWizard) return Parts().runWizard(results);
    return RunJobStandIn(nullptr, "New Distribution Job");
}

// A new job's sessions to its satellite run under TLS when the console's
// session to the center does: the satellites of such an installation
// accept nothing else.
void UseCenterTls(CReplicationDoc& doc) {
    if (!CenterSessionUsesTls() || doc.m_context == nullptr) return;
    if (conf_handle* handle = doc.m_context->GetHandle())
        conf_set_bool_field_by_const(handle, kKeyUseSsl, 1);
}

// Another account's job, which the center hands an administrator without
// its logons: its owner is not the console's user and it came without
// its password.
bool LogonKeptOnCenter(CReplicationDoc& doc) {
    constexpr int32_t kOwnerKey = 10801;
    CCommunication* communication = GetCommunication();
    conf_handle* handle = doc.m_context != nullptr ? doc.m_context->GetHandle() : nullptr;
    char* owner = nullptr;
    if (communication == nullptr || handle == nullptr || !doc.m_password.empty() ||
        !conf_get_string_field_by_const(handle, kOwnerKey, &owner)) {
        // A job without the owner field is an ordinary case, so the error of the failed lookup is
        // dropped; otherwise a later failure box could show it.
        err_clear_error_stack();
        return false;
    }
    return owner != nullptr && *owner != '\0' && CString::FromUTF8(owner) != communication->m_user;
}

// Asked only for the rollback modes, to tell a distribution rollback from a job rollback. It is no
// general test: DISTRIBUTION_TEMPLATE and DISTRIBUTION_DEFAULT give false, and a wizard or
// template run becomes a distribution only through run.isDistribution.
bool IsDistributionMode(int mode) {
    switch (mode) {
        case DISTRIBUTION_VIEW:
        case DISTRIBUTION_RESUBMIT:
        case DISTRIBUTION_RESUBMIT_REGULAR:
        case DISTRIBUTION_SUBMIT_INSTANCE:
        case ROLLBACK_DISTRIBUTION_VIEW:
        case ROLLBACK_DISTRIBUTION_SUBMIT:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Returns the previous calls, so a caller can put them back when it has finished.
JobWindowCalls SetJobWindowCalls(JobWindowCalls calls) {
    return std::exchange(Calls(), std::move(calls));
}

JobWindowParts SetJobWindowParts(JobWindowParts parts) {
    return std::exchange(Parts(), std::move(parts));
}

// The documents of one run of the window, deleted when it returns.
struct CNewReplication::Run {
    std::unique_ptr<CReplicationDoc> job;
    std::unique_ptr<DistributionWindow> distribution;
    bool isDistribution = false;
    bool viewOnly = false;
    char* rollbackBuffer = nullptr;  // 153: the fetched rollback job
    DistributionBuffers sprd;        // 155: the fetched distribution rollback
    container_handle* container = nullptr;
    bool ownsContainer = false;  // false: the starter's handle

    Run() = default;
    // Copying is barred because two copies would release the same raw buffers and container.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // Covers every way out of the window, including a cancel between fetching a buffer and reading
    // it. A container handle that came from the starter is left alone, because the starter still
    // uses it.
    ~Run() {
        FreeJobBuffer(rollbackBuffer);
        FreeSprdJob(sprd);
        if (container != nullptr && ownsContainer) container_free_handle(container);
    }
};

CNewReplication::CNewReplication() = default;

CNewReplication::~CNewReplication() = default;

void CNewReplication::SetJobInfo(int mode, const CString& jobId, const ui::WindowRef& owner) {
    m_mode = mode;
    m_job_id = jobId;
    m_owner = owner;
    m_container_id.clear();
}

void CNewReplication::SetNewJobInfo(int mode, int direction, int /*thirdValue*/,
                                    const ui::WindowRef& owner) {
    m_mode = mode;
    m_direction = direction;
    m_owner = owner;
    m_container_id.clear();
}

void CNewReplication::SetContainerJobInfo(int containerAction, const CString& containerJob,
                                          const CString& containerId, BOOL useTemplate,
                                          int direction, const ui::WindowRef& owner) {
    m_mode = JOB_CONTAINER;
    m_container_action = containerAction;
    long index = 0;
    // The container entry arrives as text. "12" becomes 12, and text that is not a whole number
    // becomes 0.
    m_container_job = containerJob.ToLong(&index) ? static_cast<int>(index) : 0;
    m_container_id = containerId;
    m_use_template = useTemplate;
    m_direction = direction;
    m_owner = owner;
}

// Returns TRUE before any document is prepared; the real work starts when the queued event runs.
// Failures after this point show in a box or the trace, not in this result.
BOOL CNewReplication::InitInstance() {
    try {
        m_debug = std::make_unique<CDebugClass>();
    } catch (const std::bad_alloc&) {
        err_set_error(kOutOfMemory, "InitInstance", __FILE__, __LINE__);
        ShowFailure(CString());
        return FALSE;
    }
    m_debug->Open(CString::Format("New_%s_JobID_%s", GetModeString(m_mode), m_job_id), "w");
    if (wxTheApp != nullptr && wxTheApp->IsGUI()) {
        // A thread ends when its last window goes: the hidden anchor keeps
        // it through the boxes and choosers before its dialog.
        auto* anchor = new wxFrame(nullptr, wxID_ANY, GetModeString(m_mode));
        anchor->Hide();
    }
    // The window runs as an event of the thread, so that the thread's
    // messages (raise, terminate) reach it while its dialog is open.
    CallAfter([this] {
        if (RunModelessDialog() == 0) {
            new_dbg_str(kConsoleTraceMask,
                        "CNewReplication::InitInstance - RunModelessDialog failed\n");
        }
        // Ends the thread whatever the window returned, since the hidden anchor would otherwise
        // keep it running.
        EndThread(0);
    });
    return TRUE;
}

// Handles the terminate and focus requests itself and leaves all other messages to the base class.
void CNewReplication::OnThreadMessage(const ui::ThreadMessage& message) {
    if (message.message == ID_THREAD_TERMINATE_REQUEST) {
        OnTerminate(message.wParam);
    } else if (message.message == ID_THREAD_SET_FOCUS_REQUEST) {
        OnSetFocus();
    } else {
        JobDefinitionThread::OnThreadMessage(message);
    }
}

void CNewReplication::OnTerminate(uintptr_t wParam) {
    // A repeated request does nothing. Without this guard the base class would be asked to end the
    // thread twice.
    if (m_ended) return;
    m_terminating = 1;
    m_ended = 1;
    // The console closing its windows (wParam 1) wants no reply; otherwise
    // the end is told once, as for any other end.
    if (wParam != 0) SetOwner(ui::WindowRef(), 0, 0);
    // Passed on last, when the flags are set and an unwanted owner has been removed.
    JobDefinitionThread::OnThreadMessage({ID_THREAD_TERMINATE_REQUEST, wParam, 0});
}

void CNewReplication::OnSetFocus() {
    // The window in front is the last one shown: the dialog, or a box over it.
    wxWindow* main = nullptr;
    // There is no break, so the last shown window wins. The hidden anchor frame fails IsShown and
    // is never chosen; if nothing is shown the request is ignored.
    for (wxWindow* window : GetWindows()) {
        if (window->IsShown()) main = window;
    }
    if (main == nullptr) return;
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(main)) {
        // A minimised window is restored first, as raising it alone would not bring it back to its
        // size.
        if (top->IsIconized()) top->Iconize(false);
    }
    main->Show();
    main->Raise();
    main->SetFocus();
}

// The message is posted, so this thread does not wait for the owner to handle it.
void CNewReplication::PostDefinitionDone() {
    ui::PostToWindow(m_owner, {kWmCommand, static_cast<uintptr_t>(ID_DEFINITION_DONE), 0});
}

// Returns 0 when memory runs out or a rollback cannot be made ready, and 1 otherwise, even if the
// operator cancels. `run` lives until the end of this method, so the documents outlast every
// dialog that points to them.
int CNewReplication::RunModelessDialog() {
    new_dbg_str(kConsoleTraceMask, "->CNewReplication::RunModelessDialog\n");
    m_dialog_result = IDOK;
    m_controller_platform = 0;
    Run run;
    try {
        run.job = std::make_unique<CReplicationDoc>();
        run.distribution = NewDistribution();
    } catch (const std::bad_alloc&) {
        // Clearing the job lets the single test below cover both allocations, whichever of them
        // failed.
        run.job.reset();
    }
    if (!run.job || !run.distribution) {
        ShowOutOfMemory(__LINE__);
        return 0;
    }
    Prepare(run);
    // Overwrites the document's direction, so a Prepare path that reads a plain job must copy the
    // direction to m_direction first. Otherwise a fetched download, with m_is_upload 0, would
    // become an upload whenever the starter had left m_direction at 1.
    run.job->m_is_upload = m_direction;
    int result = 1;
    if (m_dialog_result == IDOK) result = RunDefinitionDialog(run);
    new_dbg_str(kConsoleTraceMask, "<-CNewReplication::RunModelessDialog\n");
    return result;
}

// Reports through m_dialog_result instead of a return value. RunModelessDialog set it to IDOK
// beforehand, so a path that succeeds may leave it untouched.
void CNewReplication::Prepare(Run& run) {
    switch (m_mode) {
        case JOB_VIEW:
        case ROLLBACK_JOB_SUBMIT:
            run.job->m_view_only = 1;
            [[fallthrough]];
        case JOB_RESUBMIT:
        case JOB_RESUBMIT_REGULAR:
        case JOB_SUBMIT_INSTANCE:
        case ROLLBACK_JOB_VIEW:
            PrepareFetchedJob(run);
            break;
        case DISTRIBUTION_VIEW:
        case DISTRIBUTION_RESUBMIT:
        case DISTRIBUTION_RESUBMIT_REGULAR:
        case DISTRIBUTION_SUBMIT_INSTANCE:
        case ROLLBACK_DISTRIBUTION_VIEW:
        case ROLLBACK_DISTRIBUTION_SUBMIT:
            PrepareDistribution(run);
            break;
        case JOB_TEMPLATE:
        case DISTRIBUTION_TEMPLATE:
            PrepareTemplate(run);
            break;
        case JOB_WIZARD:
            PrepareWizard(run);
            break;
        case JOB_CONTAINER:
            PrepareContainer(run);
            break;
        case DISTRIBUTION_DEFAULT:
            // This flag, not the mode, sends RunDefinitionDialog to the distribution window.
            run.isDistribution = true;
            if (!run.distribution->ReadDefaults()) {
                ShowFailure(GuiFormat(kGuiJobDefaults));
                m_dialog_result = IDCANCEL;
                return;
            }
            m_controller_platform = run.distribution->GetControllerPlatform();
            break;
        default:
            PrepareDefaults(run);
            break;
    }
}

// Fetches the job by its ID and reads it into the document, except for ROLLBACK_JOB_VIEW, where
// the raw buffer is kept for the rollback window.
void CNewReplication::PrepareFetchedJob(Run& run) {
    if (m_mode == ROLLBACK_JOB_VIEW) run.job->m_view_only = 1;
    char* buffer = nullptr;
    int length = 0;
    if (!GetJob(m_job_id, &buffer, &length)) {
        ShowFailure(GuiFormat(kGuiJobProperties, m_job_id));
        m_dialog_result = IDCANCEL;
        return;
    }
    if (m_mode == ROLLBACK_JOB_VIEW) {
        // The buffer now belongs to `run`, so it is not released here.
        run.rollbackBuffer = buffer;  // read by the rollback document
        return;
    }
    BOOL read = run.job->GetDataFromBuffer(buffer, FALSE);
    // The test looks at the owner and password that GetDataFromBuffer has just read, and
    // KeepLogonOnCenter takes the raw buffer. Both steps therefore sit between the read and the
    // release. Submitting an instance is not included.
    if (read && (m_mode == JOB_RESUBMIT || m_mode == JOB_RESUBMIT_REGULAR) &&
        LogonKeptOnCenter(*run.job))
        run.job->KeepLogonOnCenter(buffer);
    FreeJobBuffer(buffer);
    if (!read) {
        ShowFailure("Error in retrieving properties from stream\n");
        m_dialog_result = IDCANCEL;
        return;
    }
    // Takes the direction from the job itself, replacing whatever the starter gave.
    m_direction = run.job->m_is_upload;
    if (m_mode == JOB_SUBMIT_INSTANCE) {
        // A one-off copy that runs at once.
        run.job->m_run_type = RUN_TYPE_SCHEDULED;
        // The activity, the execution window and the weekly schedule could each carry the original
        // job's timetable into the copy, so all three are emptied.
        FreeScheduleStruct(&run.job->m_cv_activity);
        run.job->m_exec_window.clear();
        run.job->weekly_schedule.clear();
    }
}

void CNewReplication::PrepareDistribution(Run& run) {
    run.isDistribution = true;
    if (m_mode == ROLLBACK_DISTRIBUTION_VIEW || m_mode == ROLLBACK_DISTRIBUTION_SUBMIT) {
        // In this run viewOnly means "use the rollback window": it makes RunDefinitionDialog pass
        // over the distribution dialog. A plain DISTRIBUTION_VIEW leaves it false, because it
        // still opens the distribution dialog, merely locked by SetViewOnly.
        run.viewOnly = true;
    }
    if (m_mode == DISTRIBUTION_VIEW || m_mode == ROLLBACK_DISTRIBUTION_VIEW) {
        run.distribution->SetViewOnly(TRUE);
    }
    DistributionBuffers buffers;
    if (!GetSprdJob(m_job_id, buffers)) {
        ShowFailure("Error in retrieving distribution properties\n");
        m_dialog_result = IDCANCEL;
        return;
    }
    if (m_mode == ROLLBACK_DISTRIBUTION_VIEW) {
        // Hands the three buffers to `run`, which releases them; freeing the local copy as well
        // would release them twice.
        run.sprd = buffers;  // read by the rollback document
        return;
    }
    BOOL read = run.distribution->GetDataFromBuffer(buffers, 1);
    FreeSprdJob(buffers);
    if (!read) {
        ShowFailure(CString::Format("Error in retrieving job <%s> details.\n", m_job_id));
        m_dialog_result = IDCANCEL;
        return;
    }
    if (m_mode == DISTRIBUTION_SUBMIT_INSTANCE) {
        // An instance must not inherit the original's schedule, so it is reset before the schedule
        // properties are set anew.
        run.distribution->ResetSchedule();
        if (!run.distribution->SetScheduleProperties()) {
            ShowFailure("Error in setting schedule properties\n");
            m_dialog_result = IDCANCEL;
        }
    }
}

void CNewReplication::PrepareTemplate(Run& run) {
    TemplateChoice choice;
    // Distribution templates are offered only on a J5 console. Any answer but IDOK is passed on
    // unchanged as the result of the run.
    int result = ChooseTemplate(IsJ5Console(), choice);
    if (result != IDOK) {
        m_dialog_result = result;
        return;
    }
    if (choice.type & kDistributionTemplateBits) {
        run.isDistribution = true;
        // Distribution templates have their own location lookup, separate from the one
        // LoadTemplate uses for plain jobs, so the kind must be worked out after the type is
        // known.
        uint32_t kind = keytables_get_j5_template_location(choice.onController, choice.common);
        if (!run.distribution->LoadTemplate(kind, CStringToUTF8(choice.name))) {
            ShowFailure("Template loading failed");
            m_dialog_result = IDCANCEL;
        }
        return;
    }
    m_dialog_result = LoadTemplate(*run.job, choice.onController, choice.common, choice.name);
}

int CNewReplication::LoadTemplate(CReplicationDoc& document, int onController, int common,
                                  const CString& name) {
    uint32_t kind = keytables_get_template_location(onController, common);
    if (!document.LoadTemplate(kind, CStringToUTF8(name))) {
        ShowFailure("Loading template failed");
        return IDCANCEL;
    }
    // The template decides the direction, and this must be recorded before RunModelessDialog
    // writes m_direction back to the document.
    m_direction = document.m_is_upload;
    return ChooseControllerPlatform(document);
}

// Loads the choice as a plain job template without looking at its type, so callers that cannot
// take a distribution pass FALSE to keep those off the list. PrepareContainer does so.
int CNewReplication::GetTemplate(CReplicationDoc& document, BOOL flag) {
    TemplateChoice choice;
    int result = ChooseTemplate(IsJ5Console() ? flag : FALSE, choice);
    if (result != IDOK) return result;
    return LoadTemplate(document, choice.onController, choice.common, choice.name);
}

void CNewReplication::PrepareWizard(Run& run) {
    WizardResults results;
    if (RunWizard(results) != ID_WIZFINISH) {
        m_dialog_result = IDCANCEL;
        return;
    }
    // Job type 2 is a distribution and 0 an upload; the remaining value is treated as a download.
    // A distribution starts from its own defaults, and unlike below, failing to read them ends the
    // run.
    if (results.jobType == 2) {
        run.isDistribution = true;
        if (!run.distribution->ReadDefaults()) {
            ShowFailure(GuiFormat(kGuiJobDefaults));
            m_dialog_result = IDCANCEL;
            return;
        }
        if (!run.distribution->ApplyWizardResults(results, CenterName())) {
            ShowFailure("Error in setting distribution job data\n");
            m_dialog_result = IDCANCEL;
        }
        return;
    }
    CReplicationDoc& doc = *run.job;
    doc.ReadDefaults();  // the wizard's answers are what matters
    // Without a context these two settings are skipped, while the answers stored in the document's
    // own members below are still applied.
    if (conf_handle* handle = doc.m_context != nullptr ? doc.m_context->GetHandle() : nullptr) {
        conf_set_bool_field_by_const(handle, kKeyUseSsl, results.useSsl ? 1 : 0);
        // A backup chosen on the wizard must not become a mirror, which
        // deletes what the source lacks.
        conf_set_int_field_by_const(handle, kKeyLogic, results.synchronization);
    }
    doc.m_remote_node = results.edge;
    doc.m_user_name = results.user;
    doc.m_password = results.password;
    doc.m_domain = results.domain;
    doc.m_source_dir = results.sourceDir;
    doc.m_target_dir = results.targetDir;
    bool upload = results.jobType == 0;
    m_direction = upload ? 1 : 0;
    // For type 0 and an edge called "east" the name becomes "Upload To east"; for a download it is
    // "Download From east".
    doc.m_job_name = (upload ? "Upload To " : "Download From ") + results.edge;
    doc.m_job_description =
        upload ? "Wizard generated upload replication" : "Wizard generated download replication";
    // Run option 1 goes with a start time in hold_until. Without "run later" the activity stays as
    // the defaults left it.
    if (results.runLater) {
        doc.m_cv_activity.run_option = 1;
        doc.m_cv_activity.hold_until = results.startTime;
    }
}

// Prepares either a new container entry, from a template or the defaults, or an existing one read
// from its file. The container handle is settled first because both cases pass it on to the
// dialog.
void CNewReplication::PrepareContainer(Run& run) {
    if (GetContainerHandle() != nullptr) {
        run.container = GetContainerHandle();
    } else if (!m_container_id.empty()) {
        // Marks the handle as ours to free. The destructor also tests for null, so setting this
        // before the allocation does no harm if no handle comes back.
        run.ownsContainer = true;
        container_allocate_handle(&run.container, keytables_get_container_dir(),
                                  CStringToUTF8(m_container_id));
    }
    if (m_container_action == kContainerInsert) {
        if (m_use_template) {
            m_dialog_result = GetTemplate(*run.job, FALSE);
        } else if (!run.job->ReadDefaults()) {
            ShowFailure("Error in reading job defaults\n");
            m_dialog_result = IDCANCEL;
        } else {
            // Applied only to jobs made from the defaults; a template keeps its own TLS setting.
            // The direction also stays as the starter gave it.
            UseCenterTls(*run.job);
        }
        return;
    }
    // No container, no such entry and no file name all leave `path` null, so they end in the same
    // failure box as a file that cannot be read.
    container_job* entry = nullptr;
    const char* path = nullptr;
    if (run.container != nullptr &&
        get_container_job_data(run.container, m_container_job, &entry) && entry != nullptr) {
        path = create_container_job_filename(run.container, entry->file_name);
    }
    CString file = path != nullptr ? wxString::FromUTF8(path) : CString();
    if (path == nullptr || !run.job->GetFromFile(file)) {
        ShowFailure(CString::Format("Error in retrieving properties from file <%s>\n", file));
        m_dialog_result = IDCANCEL;
        return;
    }
    m_direction = run.job->m_is_upload;
}

// Serves every mode that Prepare does not name. TLS is set before the platform question, and a
// cancel there becomes the result of the run, so no dialog opens.
void CNewReplication::PrepareDefaults(Run& run) {
    if (!run.job->ReadDefaults()) {
        ShowFailure(GuiFormat(kGuiJobDefaults));
        m_dialog_result = IDCANCEL;
        return;
    }
    UseCenterTls(*run.job);
    m_dialog_result = ChooseControllerPlatform(*run.job);
}

// While connected the platform comes from the document. Offline the operator is asked, and the
// answer goes to both the window and the document so that they agree; a cancel changes neither.
int CNewReplication::ChooseControllerPlatform(CReplicationDoc& document) {
    if (Connected()) {
        m_controller_platform = document.m_controller_platform;
        return IDOK;
    }
    CControllerPlatform chooser;
    int result = chooser.DoModal();
    if (result == IDOK) {
        m_controller_platform = chooser.m_platform;
        document.m_controller_platform = chooser.m_platform;
    }
    return result;
}

// Chooses among the distribution, rollback and job dialogs, in that order, and tells the owner
// only after IDOK. Modes that reach the last branch use m_direction to pick upload or download.
int CNewReplication::RunDefinitionDialog(Run& run) {
    container_handle* container = run.container;
    int result = IDCANCEL;
    if (run.isDistribution && !run.viewOnly) {
        result = run.distribution->RunDialog(m_mode, m_job_id, container, m_container_action,
                                             m_container_job);
    } else if (m_mode == ROLLBACK_JOB_VIEW || m_mode == ROLLBACK_JOB_SUBMIT ||
               m_mode == ROLLBACK_DISTRIBUTION_VIEW || m_mode == ROLLBACK_DISTRIBUTION_SUBMIT) {
        bool distribution = IsDistributionMode(m_mode);
        std::unique_ptr<RollbackWindow> rollback;
        try {
            rollback = NewRollback(distribution);
        } catch (const std::bad_alloc&) {
            rollback.reset();
        }
        // Also catches a hook that returned null.
        if (!rollback) {
            ShowOutOfMemory(__LINE__);
            return 0;
        }
        BOOL ready = FALSE;
        switch (m_mode) {
            case ROLLBACK_JOB_VIEW:
                ready = rollback->ReadRollbackJob(run.rollbackBuffer);
                // Released straight after reading and before the dialog opens, so the rollback
                // window must take what it needs from the buffer during the read.
                FreeJobBuffer(run.rollbackBuffer);
                break;
            case ROLLBACK_JOB_SUBMIT:
                // The rollback window is given a plain pointer to the job that `run` owns. It is
                // destroyed at the end of this branch, before the document.
                ready = rollback->LinkJob(run.job.get(), m_job_id, m_direction);
                break;
            case ROLLBACK_DISTRIBUTION_VIEW:
                ready = rollback->ReadDistributionRollback(run.sprd);
                FreeSprdJob(run.sprd);
                break;
            default:
                ready = rollback->LinkDistribution(run.distribution.get());
                break;
        }
        if (!ready) {
            ShowFailure(m_mode == ROLLBACK_DISTRIBUTION_VIEW
                            ? "Error in retrieving properties from received stream buffer\n"
                            : "Error in retrieving rollback job data");
            return 0;
        }
        result = rollback->RunDialog(m_mode, m_job_id);
    } else {
        result = RunJobDialog(*run.job, m_direction != 0, container);
    }
    if (result == IDOK) PostDefinitionDone();
    m_dialog_result = result;
    return 1;
}

int CNewReplication::RunJobDialog(CReplicationDoc& document, bool upload,
                                  container_handle* container) {
    int result = IDCANCEL;
    int platformAtStart = document.m_satellite_platform;
    if (upload) {
        CUpReplication dialog;
        dialog.SetData(m_mode, &document, m_job_id);
        dialog.SetJobWindowParams(container, m_container_action, m_container_job);
        // Read after SetData has attached the document and before DoModal lets the operator change
        // the platform.
        platformAtStart = dialog.m_satellite_platform_at_start;
        result = dialog.DoModal();
    } else {
        CDownReplication dialog;
        dialog.SetData(m_mode, &document, m_job_id, m_controller_platform);
        dialog.SetJobWindowParams(container, m_container_action, m_container_job);
        platformAtStart = dialog.m_satellite_platform_at_start;
        result = dialog.DoModal();
    }
    // The platform box writes the document at once; Cancel takes that back.
    if (result == IDCANCEL) document.m_satellite_platform = platformAtStart;
    return result;
}

// Each call of the factory makes a new thread object, so every definition window has its own mode,
// owner and documents.
void InstallJobDefinitionWindows() {
    SetJobDefinitionThreadFactory([]() -> std::shared_ptr<JobDefinitionThread> {
        return std::make_shared<CNewReplication>();
    });
}

namespace {
// Evaluated during static initialization, so the factory is registered without an explicit call
// from elsewhere. The variable's value has no use; the comma expression only gives the call
// something to initialize.
const bool g_installed = (InstallJobDefinitionWindows(), true);
}  // namespace
