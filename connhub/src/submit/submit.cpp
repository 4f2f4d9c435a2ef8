// The submit family: a console's replication job becomes a job directory
// with its job.cf and a scheduler job, handed to the local scheduler.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "connect/identity.h"
#include "connection/handlers.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "connection/temp_dirs.h"
#include "installation.h"
#include "job_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "sessions/sessions.h"
#include "submit/submit_checks.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

enum SubmitCode : int16_t {
    API_REQUEST_UPDATE_JOB = 129,
    API_REQUEST_SUBMIT = 130,
    API_REQUEST_RESUBMIT = 131,
    API_REQUEST_SUBMIT_BUFFER = 60,
    API_REQUEST_USER_LIST = 62,
    API_REQUEST_JOB_ID = 65,
    API_ANSWER_SUBMIT = 200,
    API_ANSWER_JOB_ID = 300,
};

enum SubmitType { kNewSubmit = 0, kResubmit = 1, kUpdate = 2 };

// A job id and its terminator fill this buffer.
constexpr size_t kJobIdSize = 50;
constexpr const char* kUserList = "vx_user_list.txt";
constexpr const char* kJobFile = "job.cf";

bool get_text(conf_handle* handle, int32_t constant, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(handle, constant, &text)) return false;
    value->assign(text != nullptr ? text : "");
    return true;
}

bool set_one_line(conf_handle* handle, int32_t constant, const char* line) {
    char* lines[] = {const_cast<char*>(line), nullptr};
    return conf_set_ml_string_field_by_const(handle, constant, lines, nullptr) != 0;
}

// What a submit leaves behind when it fails: its directory and the
// received list that was not moved into it.
class SubmitLeftovers {
  public:
    ~SubmitLeftovers() {
        if (done_) return;
        if (!attachment_.empty()) unlink(attachment_.c_str());
        if (!directory_.empty()) gf_remove_recursive(directory_.c_str(), 1);
    }
    void set_attachment(const std::string& path) { attachment_ = path; }
    void attachment_moved() { attachment_.clear(); }
    void set_directory(const std::string& path) { directory_ = path; }
    void keep() { done_ = true; }

  private:
    std::string attachment_;
    std::string directory_;
    bool done_ = false;
};

// The temporary submit directory: made as the user in the user's own
// receiving directory, on the job store's file system; the scheduler
// renames it into the store.
bool make_submit_dir(const thread_data& state, const char* received_in, std::string* directory) {
    std::string base = received_in != nullptr ? received_in : install::temp_dir();
    char* made = keytables_create_unique_dir_by_dir(base.c_str(), "connhub");
    if (made == nullptr) return false;
    *directory = made;
    keytables_free(&made);
    if (chmod(directory->c_str(), 0700) != 0) {
        err_add_system_error(0);
        return false;
    }
    return true;
}

bool take_user_list(conf_handle* job, const std::string& attachment, const std::string& directory,
                    SubmitLeftovers* leftovers) {
    int32_t source = 0;
    std::string name;
    if (!conf_get_int_field_by_const(job, job::kListSource, &source) ||
        !get_text(job, job::kListName, &name)) {
        return false;
    }
    std::string target = directory + "/" + kUserList;
    std::string value;
    switch (source) {
        case 0:
            break;
        case 1:
            if (attachment.empty()) {
                err_add_error(GEN_GENERAL, "User Defined List is not specified");
                return false;
            }
            if (!gf_rename_plain_file(attachment.c_str(), target.c_str())) return false;
            leftovers->attachment_moved();
            value = kUserList;
            break;
        case 2:
            // Read with the user's rights: nobody copies a list they cannot read.
            if (gf_file_exist_no_error(name.c_str()) != 1) {
                err_clear_error_stack();
                err_add_error(26174, name.c_str());
                return false;
            }
            if (!gf_copy_plain_file(name.c_str(), target.c_str())) return false;
            value = kUserList;
            break;
        default:
            value = name;
            break;
    }
    return conf_set_string_field_by_const(job, job::kJobSourceList, value.c_str()) != 0;
}

void reset_run_time_fields(conf_handle* job, int type) {
    for (int32_t constant :
         {job::kState, job::kTotalTransferedFiles, job::kTotalTransferedFailedFiles,
          job::kSourceFilesToReplicate, job::kTargetFilesToReplicate,
          job::kTargetFilesToDeleteBefore, job::kTargetFilesToDeleteAfter,
          job::kMultiStreamsActualNumber, job::kExistingReports}) {
        conf_set_int_field_by_const(job, constant, 0);
    }
    if (cvbn* zero = cvbn_allocate_handle()) {
        cvbn_set32(zero, 0);
        conf_set_big_int_field_by_const(job, job::kTotalBytesTransferred, zero);
        cvbn_free_handle(zero);
    }
    int32_t nothing[] = {0};
    for (int32_t constant : {job::kMultiStreamingState, job::kFilesPerStream,
                             job::kCopiedFilesPerStream, job::kFailedFilesPerStream}) {
        conf_set_ml_int_field_by_const(job, constant, nothing, 1, nullptr);
    }
    for (int32_t constant : {job::kReplicationMsg, job::kRbSavedJobId}) {
        conf_set_string_field_by_const(job, constant, "");
    }
    char* none[] = {nullptr};
    conf_set_ml_string_field_by_const(job, job::kLastMsg, none, nullptr);
    conf_set_ml_string_field_by_const(job, job::kTransferReports, none, nullptr);
    if (type != kUpdate) {
        conf_set_int_field_by_const(job, job::kSubmitTime, static_cast<int32_t>(time(nullptr)));
    }
}

bool set_schedule_marks(conf_handle* job, conf_handle* sched, conf_handle* request) {
    int32_t run_type = 0;
    int32_t run_option = 0;
    if (!conf_get_int_field_by_const(sched, kSchedRunType, &run_type) ||
        !conf_get_int_field_by_const(sched, kSchedRunOption, &run_option) ||
        !check_pre_sorted_file_list_allowed(request, run_type)) {
        return false;
    }
    int32_t rollback_type = run_type == 1 ? 2 : run_option != 0 ? 1 : 0;
    return conf_set_bool_field_by_const(job, job::kRealTimeEnabled, run_type == 1) &&
           conf_set_int_field_by_const(job, job::kRbSchedType, rollback_type);
}

bool complete_from_job(conf_handle* job, conf_handle* sched) {
    std::string node;
    std::string user;
    std::string password;
    std::string domain;
    std::string name;
    bool ok =
        conf_set_int_field_by_const(sched, kSchedExecWindowPreState, 0) &&
        set_one_line(sched, kSchedApplicationLockFiles, kJobFile) &&
        get_text(job, job::kRemoteNode, &node) &&
        conf_set_string_field_by_const(sched, kSchedSatellite, node.c_str()) &&
        get_text(job, job::kUserName, &user) && get_text(job, job::kPassword, &password) &&
        get_text(job, job::kDomain, &domain) &&
        conf_set_string_field_by_const(sched, kSchedSatelliteUser, user.c_str()) &&
        conf_set_string_field_by_const(sched, kSchedSatellitePassword, password.c_str()) &&
        conf_set_string_field_by_const(sched, kSchedSatelliteDomain, domain.c_str()) &&
        conf_copy_int_field_by_const(job, job::kSatelliteInfoPort, sched, kSchedSatellitePort) &&
        conf_copy_bool_field_by_const(job, job::kUseAlternatePorts, sched,
                                      kSchedSatelliteAlternatePort) &&
        get_text(job, job::kReplicationName, &name) &&
        (name.empty() || conf_set_string_field_by_const(sched, kSchedJobName, name.c_str()));
    wipe(password);
    return ok;
}

// The job belongs to the connection's user, never to whom the request
// names; it runs the job engine.
bool set_owner_and_image(const thread_data& state, conf_handle* sched, int type) {
    std::string engine = install::controller_bin_dir();
    if (engine.empty()) return false;
    engine += "/jobengine";
    return conf_set_string_field_by_const(sched, kSchedUserName, state.user.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedUserDomain, state.domain.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedUserPassword, state.password.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedApplicationName, engine.c_str()) &&
           (type == kUpdate || conf_set_string_field_by_const(sched, kSchedChildId, "")) &&
           set_one_line(sched, kSchedArchivedIds, kJobFile) &&
           conf_set_string_field_by_const(sched, kSchedFatherId, "") &&
           conf_set_string_field_by_const(sched, kSchedOnDemandUser, "") &&
           conf_set_string_field_by_const(sched, kSchedOnDemandDomain, "");
}

// Only a job still waiting in the submit store can be updated.
bool check_updatable(thread_data* state, const std::string& job_id) {
    char directory[256] = {};
    if (!sa_get_job_dir(state->sa, job_id.c_str(), directory, sizeof directory)) {
        err_add_error(34059, "job location");
        return false;
    }
    std::string where = directory;
    for (char& c : where) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char* reason = nullptr;
    if (where.find("archive") != std::string::npos) {
        reason = "job is archived";
    } else if (where.find("active") != std::string::npos) {
        reason = "job is active";
    } else if (where.find("submit") == std::string::npos) {
        reason = "unresolved job location";
    }
    if (reason == nullptr) return true;
    err_add_error(GEN_JOB_CANNOT, "update", reason);
    return false;
}

bool read_request_handle(const std::string& buffer, support::ConfFile* request) {
    std::string text = buffer;
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    return request->create(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
           conf_set_table(request->handle(), get_plantables_file_table(),
                          get_Num_PlantablesFile()) &&
           conf_read_buffer_to_handle(request->handle(), text.c_str());
}

}  // namespace

int handle_submit_inter(thread_data* state, cvm_message* request_message, const std::string& buffer,
                        std::string* job_id, int type, const std::string& attachment) {
    SubmitLeftovers leftovers;
    leftovers.set_attachment(attachment);
    support::ConfFile request;
    if (!read_request_handle(buffer, &request)) return 0;
    conf_handle* req = request.handle();
    int valid = 1;
    if (!insert_host_into_hosts_file(req) || !ensure_sa_handle(state) ||
        !trigger_file_sanity_check(state, req, *job_id) ||
        !iis_metabase_validation_check(state, req) ||
        !check_recording_dir_validity(req, 1, &valid)) {
        return 0;
    }
    if (!valid) return 0;
    std::string directory;
    if (!make_submit_dir(*state, cvm_get_temp_dir(request_message), &directory)) return 0;
    leftovers.set_directory(directory);
    std::string job_file = directory + "/" + kJobFile;
    support::ConfFile job;
    if (!job.create(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) ||
        !conf_copy_handle_by_table(req, job.handle(), keytables_get_job_cf_table(),
                                   keytables_get_job_cf_keys_number()) ||
        !take_user_list(job.handle(), attachment, directory, &leftovers)) {
        return 0;
    }
    reset_run_time_fields(job.handle(), type);
    support::ConfFile sched;
    if (!update_exit_commands_fields(req, directory, state->user) ||
        !sched.create(get_plantables_file_table(), get_Num_PlantablesFile()) ||
        !conf_copy_handle_by_table(req, sched.handle(), get_plantables_file_table(),
                                   get_Num_PlantablesFile()) ||
        !set_schedule_marks(job.handle(), sched.handle(), req) ||
        !fix_filter_defs(job.handle(), job_file) || !conf_write(job.handle(), job_file.c_str()) ||
        !complete_from_job(job.handle(), sched.handle()) ||
        !set_owner_and_image(*state, sched.handle(), type) ||
        !clean_and_validate_shced_cf(sched.handle())) {
        return 0;
    }
    char* rendered = nullptr;
    int length = 0;
    if (!conf_write_buffer(sched.handle(), &rendered, &length)) return 0;
    std::string scheduler_file(rendered, static_cast<size_t>(length));
    conf_free_buffer(&rendered);
    if (type == kResubmit) {
        int32_t application_type = 1;
        if (!conf_get_int_field_by_const(req, job::kCoreApplicationType, &application_type)) {
            application_type = 1;
            err_clear_error_stack();
        }
        if (!remove_existing_job(state, *job_id, application_type)) return 0;
    } else if (type == kUpdate && !check_updatable(state, *job_id)) {
        return 0;
    }
    char id[kJobIdSize] = {};
    std::strncpy(id, job_id->c_str(), sizeof id - 1);
    if (!sa_submit(state->sa, scheduler_file.c_str(), static_cast<int32_t>(scheduler_file.size()),
                   directory.c_str(), id, sizeof id, type == kUpdate ? 2 : 0)) {
        return 0;
    }
    *job_id = id;
    leftovers.keep();
    return 1;
}

namespace {

int handle_submit_request(thread_data* state, cvm_message* request, cvm_message* answer, int type) {
    std::string buffer;
    std::string attachment;
    std::string named_id;
    bool read = read_fields(request, [&](int16_t code) {
        switch (code) {
            case API_REQUEST_SUBMIT_BUFFER:
                return read_bytes(request, &buffer) ? Field::kRead : Field::kFailed;
            case API_REQUEST_USER_LIST:
                return read_attachment(request, &attachment, nullptr) ? Field::kRead
                                                                      : Field::kFailed;
            case API_REQUEST_JOB_ID:
                return read_string(request, &named_id) ? Field::kRead : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
    if (!read) {
        if (!attachment.empty()) unlink(attachment.c_str());
        return 0;
    }
    std::string job_id;
    if (type != kNewSubmit) {
        if (named_id.size() >= kJobIdSize) {
            err_add_error(GEN_PARAMS, "handle_submit_request", "job id");
            if (!attachment.empty()) unlink(attachment.c_str());
            return 0;
        }
        job_id = named_id;
    }
    if (!handle_submit_inter(state, request, buffer, &job_id, type, attachment)) return 0;
    return start_ok_answer(answer, API_ANSWER_SUBMIT) &&
           put_string(answer, API_ANSWER_JOB_ID, job_id);
}

}  // namespace

int deencaps_submit(thread_data* state, cvm_message* request, cvm_message* answer) {
    if (state->deployment_mode) {
        err_add_error(QMTSVR_SRVINVCMD, "Submit operation", role_of(state->appl_id).c_str());
        return 0;
    }
    int16_t sub_code = 0;
    if (!read_code(request, &sub_code)) return 0;
    switch (sub_code) {
        case API_REQUEST_UPDATE_JOB:
            return handle_submit_request(state, request, answer, kUpdate);
        case API_REQUEST_SUBMIT:
            return handle_submit_request(state, request, answer, kNewSubmit);
        case API_REQUEST_RESUBMIT:
            return handle_submit_request(state, request, answer, kResubmit);
        default:
            if (cvm_skip_element(request)) return 1;
            err_add_error(QMTSVR_MSGKND, static_cast<int>(sub_code));
            return 0;
    }
}

}  // namespace connhub
