#include "jobdef/job_submission.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/tree_ops.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/replication_doc.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/console_titles.h"
#include "ui/run_blocking.h"

namespace {

constexpr const char* kCaption = "Replication Routines";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;

enum ListKey : int32_t { kListSource = 79, kListName = 80 };
// The user list lies on the console's machine and goes with the submission.
constexpr int kListFromConsole = 1;

// String 61454.
constexpr const char* kContainerFull = "Ecceded max jobs in container";

const char* StackText() {
    const char* text = err_get_error_msg();
    return text != nullptr ? text : "";
}

// The user-list file of a job: its name when List Source is 1 and List
// Name is not empty, else empty. FALSE when a field cannot be read; the
// caller reports it (which field: *whichFailed, 0 the source, 1 the name).
BOOL UserListFile(conf_handle* cf, std::string& file, int* whichFailed) {
    file.clear();
    int32_t source = 0;
    if (!conf_get_int_field_by_const(cf, kListSource, &source)) {
        *whichFailed = 0;
        return FALSE;
    }
    if (source != kListFromConsole) return TRUE;
    char* name = nullptr;
    if (!conf_get_string_field_by_const(cf, kListName, &name)) {
        *whichFailed = 1;
        return FALSE;
    }
    if (name != nullptr) file = name;
    return TRUE;
}

const char* OrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

BOOL CenterStillConnected() {
    return JobCalls().centerConnected();
}

}  // namespace

int SubmitTheReplication(int mode, CReplicationDoc* document, const CString& jobId) {
    FunctionTrace trace("SubmitTheReplication");
    int result = kSubmitNotWritten;
    if (document == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "SubmitTheReplication", "document");
        return result;
    }
    // Another account's job resubmitted without a password of the
    // operator's goes back as the center handed it, with only what changed
    // here, and names the job it replaces (a job that ran once too): the
    // center keeps it its owner's, with the logons it keeps for it.
    bool resubmit = mode == JOB_RESUBMIT || mode == JOB_RESUBMIT_REGULAR;
    bool ownersJob = resubmit && document->LogonKeptOnCenter() && document->m_password.empty();
    char* buffer = nullptr;
    int length = 0;
    if (!(ownersJob ? document->WriteFetchedJobWithChanges(&buffer, &length)
                    : document->WriteToBuffer(&buffer, &length)))
        return result;

    std::string userList;
    int whichFailed = 0;
    if (!UserListFile(document->m_context->GetHandle(), userList, &whichFailed)) {
        if (whichFailed == 0) {
            new_dbg_str(kConsoleTraceMask,
                        "SubmitTheReplication:Error conf_get_(string/int/bool)_field_by_const %s\n",
                        StackText());
            CheckError(nullptr, "Error in submitting the replication while retrieving UDL origin\n",
                       kCaption, TRUE, kErrorBox, FALSE);
        } else {
            new_dbg_str(kConsoleTraceMask,
                        "SubmitTheReplication:: Error conf_get_(string/int/bool)_field_by_const "
                        "%s\n",
                        StackText());
            CheckError(nullptr, "Error in submitting the replication while retrieving UDL source\n",
                       kCaption, TRUE, kErrorBox, FALSE);
        }
        CConfHandleObject::FreeBuffer(&buffer);
        return result;
    }

    nodelink_session* session = CenterSession();
    std::optional<RemoteCallCursor> wait(std::in_place);
    BOOL submitted = ui::RunBlocking([&] {
        if (mode == JOB_RESUBMIT || ownersJob) {
            CStringToUTF8 id(jobId);
            std::string idText = id.c_str() != nullptr ? id.c_str() : "";
            return JobCalls().resubmit(session, idText.data(), buffer, length, OrNull(userList)) !=
                   0;
        }
        char newJobId[NODELINK_JOB_ID_SIZE] = {};
        return JobCalls().submit(session, buffer, length, newJobId, OrNull(userList)) != 0;
    });
    wait.reset();
    if (submitted) {
        result = kSubmitted;
    } else {
        CheckError(nullptr, "Error in submitting job.", kCaption, TRUE, kErrorBox, FALSE);
        result = CenterStillConnected() ? kSubmitRefused : kSubmitDisconnected;
    }
    CConfHandleObject::FreeBuffer(&buffer);
    return result;
}

int SubmitTheDistribution(int mode, DistributionSubmitSource* document, const CString& jobId,
                          wxWindow* parent) {
    FunctionTrace trace("SubmitTheDistribution");
    int result = kSubmitNotWritten;
    if (document == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "SubmitTheDistribution", "distribution data");
        CheckError(parent, "Error in submitting distribution\n", kCaption, TRUE, kErrorBox, FALSE);
        return result;
    }
    CString directory;
    if (!document->WriteDataToDir("Submit", directory)) return result;
    CStringToUTF8 dirText(directory);
    const std::string dir = dirText.c_str() != nullptr ? dirText.c_str() : "";

    std::string userList;
    int whichFailed = 0;
    if (!UserListFile(document->GetJobHandle(), userList, &whichFailed)) {
        if (whichFailed == 0) {
            new_dbg_str(
                kConsoleTraceMask,
                "CDistributionReplication:: Error conf_get_(string/int/bool)_field_by_const "
                "%s\n",
                StackText());
            CheckError(parent, "Error in submitting distribution.\nError in retrieving UDL type\n",
                       kCaption, TRUE, kErrorBox, FALSE);
        } else {
            CheckError(parent, "Error in submitting distribution.\nErrror in retrieving UDL\n",
                       kCaption, TRUE, kErrorBox, FALSE);
        }
    } else {
        nodelink_session* session = CenterSession();
        char newJobId[NODELINK_JOB_ID_SIZE] = {};
        std::optional<RemoteCallCursor> wait(std::in_place);
        BOOL submitted = ui::RunBlocking([&] {
            if (mode == DISTRIBUTION_RESUBMIT) {
                CStringToUTF8 id(jobId);
                return JobCalls().sprdResubmit(session, dir.c_str(),
                                               id.c_str() != nullptr ? id.c_str() : "", newJobId,
                                               OrNull(userList)) != 0;
            }
            return JobCalls().sprdSubmit(session, dir.c_str(), newJobId, OrNull(userList)) != 0;
        });
        wait.reset();
        if (submitted) {
            document->SetJobId(CStringU(newJobId));
            result = kSubmitted;
        } else {
            int shown = CheckError(parent, "Error in submitting distribution job", kCaption, TRUE,
                                   kErrorBox, FALSE);
            result = shown != 0 ? kSubmitRefused : kSubmitDisconnected;
        }
    }
    // The submit directory holds the job files, the password among them.
    if (gf_is_dir(dir.c_str()) == 1) gf_remove_recursive(dir.c_str(), 1);
    new_dbg_str(kConsoleTraceMask, "SubmitTheDistribution:: ret is <%d>\n", result);
    return result;
}

int SaveJobInContainer(container_handle* container, int action, int index,
                       CReplicationDoc* document) {
    FunctionTrace trace("SaveJobInContainer");
    int result = kContainerNotSaved;
    if (container == nullptr || document == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "SaveJobInContainer",
                      container == nullptr ? "container" : "document");
        return result;
    }
    char* unique = keytables_get_unique_name();
    auto done = [&](int value) {
        if (unique != nullptr) {
            ::unlink(unique);
            keytables_free(&unique);
        }
        return value;
    };
    if (unique == nullptr || create_container_dir(container) != 1) return done(result);

    CStringToUTF8 name(document->m_job_name);
    CStringToUTF8 description(document->m_job_description);
    std::string baseName;
    if (action == kContainerActionUpdate) {
        if (!update_container_job(container, name, description, index)) return done(result);
        const char* file = container_get_job(container, index);
        if (file == nullptr) return done(result);
        baseName = file;
    } else {
        // The unique name is a path: the job file takes its last component.
        const char* slash = std::strrchr(unique, '/');
        baseName = slash != nullptr ? slash + 1 : unique;
        if (!add_container_job(container, baseName.c_str(), name, description,
                               document->m_is_upload ? 1 : 0)) {
            if (get_container_number_of_jobs(container) >= CONTAINER_MAX_JOBS)
                DisplayString(nullptr, kContainerFull, kCaption, kErrorBox);
            return done(result);
        }
    }
    const char* path = create_container_job_filename(container, baseName.c_str());
    if (path != nullptr && document->WriteToFile(CStringU(path))) result = kContainerSaved;
    return done(result);
}

void HandleCenterNotConnected() {
    FunctionTrace trace("HandleCenterNotConnected");
    CCommunication* communication = GetCommunication();
    if (communication != nullptr) {
        switch (communication->DisplayError("Center is not connected.")) {
            case kErrorConnect:
                communication->Connect();
                break;
            case kErrorRestart:
                communication->RestartCommunication(FALSE);
                break;
            default:
                break;
        }
    }
    CreateApplicationTitle();
}
