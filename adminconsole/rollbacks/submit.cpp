// Seeds, updates and submits rollback configurations for the submission dialog. AddNewOverrides
// first copies the original core job's fields into the general settings, then keeps an override
// for each listed edge that differs from them; PropagateToOverrides later carries edits of the
// general settings into those overrides. The two submit functions send what the configurations
// hold at that moment, so the dialog has to write its values into them first. Both make the
// library call through ui::RunBlocking under a RemoteCallCursor and turn a failed call into a
// message box.
#define GUI_ASSERT_CAPTION "Rollback Submit"

#include "rollbacks/submit.h"

#include <memory>
#include <new>
#include <string>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "core/rollbacks/rules.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/key_io.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_session_calls.h"
#include "keytables.h"
#include "nodelink.h"
#include "rollbacks/calls.h"
#include "rollbacks/dist_doc.h"
#include "rollbacks/doc.h"
#include "shell/check_error.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "ui/run_blocking.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr int kGuiEdgeInit = 6;  // "Error in initializing edge <%s>."

// The job file keys an edge's rollback takes from the edge's own job.
enum JobKey : int32_t {
    kJobTargetDir = 55,
    kJobUserName = 602,
    kJobPassword = 603,
    kJobDomain = 604,
    kJobRecordingDir = 1152,
};

// The rollback's kind, in the scheduler's fields and the rollback's own.
constexpr int32_t kSchedApplicationType = 10708;
constexpr int32_t kRbSchedApplicationType = 1;

void ShowError(wxWindow* parent, const CString& text, BOOL withStack = TRUE) {
    CheckError(parent, text, kRollbackSubmitCaption, withStack, kErrorBox, FALSE);
}

// User, password, domain, target and recording directory of a job into an
// edge rollback configuration.
bool CopyEdgeFields(conf_handle* job, conf_handle* rollback) {
    // The job and the rollback number the same five fields differently, so each pair gives the
    // source key and its target key. The core job and the edges' jobs both go through this table,
    // which keeps the two sides of the later comparison alike.
    const std::pair<int32_t, int32_t> fields[] = {
        {kJobUserName, kRbUser},       {kJobPassword, kRbPassword},         {kJobDomain, kRbDomain},
        {kJobTargetDir, kRbTargetDir}, {kJobRecordingDir, kRbRecordingDir},
    };
    for (const auto& [from, to] : fields) {
        // The first failed copy ends the loop; fields copied before it stay in the target.
        if (!conf_copy_string_field_by_const(job, from, rollback, to)) return false;
    }
    return true;
}

}  // namespace

BOOL AddNewOverrides(CRollBackDistributionDoc& rollback, CDistributionDoc& original,
                     const CStringArray& edges) {
    FunctionTrace trace("AddNewOverrides");
    if (edges.empty()) return TRUE;
    // The general settings take the core job's fields before the buffer is made and before any
    // edge is compared, because both steps measure the edges against these values.
    if (rollback.m_edge_defaults == nullptr || original.m_core_context == nullptr ||
        !CopyEdgeFields(original.m_core_context->GetHandle(),
                        rollback.m_edge_defaults->GetHandle())) {
        ShowError(nullptr, "Error in initializing rollback edge\n");
        return FALSE;
    }
    char* buffer = nullptr;
    int length = 0;
    // One serialized copy of the general settings serves as the start of every override, so at
    // first an override can differ only in what CopyEdgeFields then writes.
    if (!rollback.m_edge_defaults->HandleToBuffer(&buffer, &length)) return FALSE;
    for (const auto& edge : original.EdgeList()) {
        const CString& name = edge->GetName();
        if (!ExistInArray(edges, name, -1)) {
            new_dbg_str(kConsoleTraceMask, "AddNewOverrides: <%s> is not rolled back\n",
                        CStringToUTF8(name).c_str());
            continue;
        }
        auto son = std::unique_ptr<CConfHandleObject>(new (std::nothrow) CConfHandleObject());
        int* marks = nullptr;
        int differs = 0;
        // The steps depend on each other and stop at the first failure. The comparison comes last,
        // once the edge's own fields are in: an edge whose user differs from the core job's gives
        // a nonzero differs and is kept, while one with five equal fields gives 0.
        const bool made =
            son && son->InitRollBackEdge(buffer, FALSE) &&
            son->SetObjectName(name, CONF_KIND_EDGE_ROLLBACK) &&
            CopyEdgeFields(edge->GetHandle(), son->GetHandle()) &&
            son->GetDeferentFields(rollback.m_edge_defaults->GetHandle(), GetEdgeRolbckTable(),
                                   GetEdgeRolbckNum(), &marks, &differs);
        // The marks are released before the result is looked at, so both paths free them; only the
        // count decides here.
        if (marks != nullptr) cv_free(&marks);
        if (!made) {
            // A failed nothrow allocation records no error by itself, so one is set before the box
            // is shown.
            if (!son) err_set_error(ERR_GEN_MEMORY, "AddNewOverrides", __FILE__, __LINE__);
            ShowError(nullptr, GuiFormat(kGuiEdgeInit, name));
            CConfHandleObject::FreeBuffer(&buffer);
            return FALSE;
        }
        // An edge that has what the general settings have needs no override.
        if (differs) rollback.Sons().push_back(std::move(son));
    }
    CConfHandleObject::FreeBuffer(&buffer);
    return TRUE;
}

void PropagateToOverrides(CRollBackDistributionDoc& rollback, wxWindow* parent) {
    FunctionTrace trace("PropagateToOverrides");
    if (rollback.Sons().empty()) return;
    int edgeCount = 0;
    int schedulerCount = 0;
    // Edge fields and scheduler fields are counted apart because InheritChangesToOverrides takes a
    // flag for each group.
    if (!rollback.ConfHandleWasChanged(rollback.m_edge_defaults, &edgeCount, &schedulerCount))
        return;
    if (edgeCount == 0 && schedulerCount == 0) return;
    const int answer =
        DisplayString(parent, "Would you like to propagate your changes to all override edges?",
                      kRollbackSubmitCaption, MB_YESNO | MB_ICONQUESTION);
    // The call is made for No as well; the answer only sets its first flag. With two edge changes
    // and no scheduler change, No passes FALSE, TRUE, FALSE.
    if (!rollback.InheritChangesToOverrides(answer == IDYES ? TRUE : FALSE, edgeCount > 0,
                                            schedulerCount > 0))
        ShowError(parent, "Error in propagate father changes to override edges");
}

BOOL SubmitDistributionRollback(CRollBackDistributionDoc& rollback, wxWindow* parent) {
    FunctionTrace trace("SubmitDistributionRollback");
    // The type has to be in the job before WriteDataToDir writes the files, or the submitted
    // directory would lack it.
    if (rollback.m_dist_rollback_job == nullptr ||
        !KeyWriter{rollback.m_dist_rollback_job->GetHandle()}
             .Int(kSchedApplicationType, kRollbackOfDistribution)
             .ok) {
        ShowError(parent, "Error in submitting job");
        return FALSE;
    }
    CString directory;
    if (!rollback.WriteDataToDir("Submit", directory, TRUE)) return FALSE;
    // The string owns its bytes, so the pointer given to the library stays valid for the whole
    // call.
    const std::string dir = CStringToUTF8(directory).c_str();
    nodelink_session* session = CenterSession();
    char jobId[NODELINK_JOB_ID_SIZE + 1] = {};
    BOOL submitted;
    {
        // This inner block ends the wait cursor before an error box can open.
        RemoteCallCursor wait;
        submitted = ui::RunBlocking([&] {
            return RollbackLibraryCalls().sprdRollbackSubmit(session, dir.c_str(), jobId,
                                                             nullptr) != 0
                       ? TRUE
                       : FALSE;
        });
    }
    if (!submitted) {
        ShowError(parent, "Error in submitting job");
        // Each failed attempt would leave a directory with the credentials.
        RemoveRollbackDir(directory);
        return FALSE;
    }
    return TRUE;
}

// The center runs only the rollback kind that fits the original job's
// type, which only its scheduler knows.
bool SetRollbackKind(conf_handle* rollback, nodelink_session* session) {
    CString original;
    if (!KeyReader{rollback}.Text(kRbOriginalUniqueId, original).ok) return false;
    int type = 0;
    if (!RollbackLibraryCalls().applicationTypeOf(session, CStringToUTF8(original), &type))
        return false;
    // Zero means that no rollback kind fits the original's type. The lookup itself succeeded, so
    // the error has to be set here for the caller's message.
    const int kind = RollbackKindOfOriginal(type);
    if (kind == 0) {
        err_set_error(ERR_GEN_PARAMS, "SetRollbackKind", "application type");
        return false;
    }
    // Both fields must carry the same kind; the chain's ok covers the two writes together.
    return KeyWriter{rollback}
        .Int(kSchedApplicationType, kind)
        .Int(kRbSchedApplicationType, kind)
        .ok;
}

BOOL SubmitReplicationRollback(CRollBackDoc& rollback, wxWindow* parent) {
    FunctionTrace trace("SubmitReplicationRollback");
    if (rollback.m_rollback_context == nullptr) return FALSE;
    conf_handle* handle = rollback.m_rollback_context->GetHandle();
    nodelink_session* session = CenterSession();
    char jobId[NODELINK_JOB_ID_SIZE + 1] = {};
    BOOL submitted;
    {
        RemoteCallCursor wait;
        submitted = ui::RunBlocking([&] {
            char* buffer = nullptr;
            int length = 0;
            // The kind is written before the buffer is made, since the buffer is what gets sent
            // and a later write would miss it. Finding the kind asks the center, so it runs inside
            // the blocking call too.
            if (!SetRollbackKind(handle, session) ||
                !rollback.m_rollback_context->HandleToBuffer(&buffer, &length))
                return FALSE;
            const int sent =
                RollbackLibraryCalls().rollbackSubmit(session, buffer, length, jobId, nullptr);
            // The buffer is freed whatever the submission returned.
            CConfHandleObject::FreeBuffer(&buffer);
            return sent != 0 ? TRUE : FALSE;
        });
    }
    if (!submitted) ShowError(parent, "Problem in submitting job.");
    return submitted;
}
