// The submit family: a console's replication job becomes a job directory
// with its job.cf and a scheduler job, handed to the local scheduler.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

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
#include "submit/replaced_owner.h"
#include "submit/rollbacks.h"
#include "submit/submit_checks.h"
#include "submit/submit_files.h"
#include "submit/submit_tokens.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

enum SubmitCode : int16_t {
    API_REQUEST_UPDATE_JOB = 129,
    API_REQUEST_SUBMIT = 130,
    API_REQUEST_RESUBMIT = 131,
    API_REQUEST_SUBMIT_SPRD = 132,
    API_REQUEST_RESUBMIT_SPRD = 133,
    API_REQUEST_SUBMIT_ROLLBACK = 134,
    API_REQUEST_SUBMIT_SPRD_ROLLBACK = 137,
    API_REQUEST_SUBMIT_FILE_NAME = 1000,
    API_REQUEST_SUBMIT_FILE = 1001,
    API_REQUEST_SUBMIT_FILES_NUMBER = 1002,
    API_ANSWER_ROLLBACK = 100,
    API_ANSWER_SPRD = 207,
    API_ANSWER_SPRD_ROLLBACK = 136,
    API_REQUEST_SUBMIT_BUFFER = 60,
    API_REQUEST_USER_LIST = 62,
    API_REQUEST_JOB_ID = 65,
    API_REQUEST_SUBMIT_TOKEN = 66,
    API_ANSWER_SUBMIT = 200,
    API_ANSWER_JOB_ID = 300,
};

enum SubmitType { kNewSubmit = 0, kResubmit = 1, kUpdate = 2 };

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
// names, or stays the owner's of the job it replaces, whose password the
// scheduler keeps; it runs the job engine.
bool set_owner_and_image(const thread_data& state, const ReplacedOwner& owner, conf_handle* sched,
                         int type) {
    std::string engine = install::controller_bin_dir();
    if (engine.empty()) return false;
    engine += "/jobengine";
    const std::string& user = owner.kept ? owner.user : state.user;
    const std::string& domain = owner.kept ? owner.domain : state.domain;
    const std::string& password = owner.kept ? std::string() : state.password;
    return conf_set_string_field_by_const(sched, kSchedUserName, user.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedUserDomain, domain.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedUserPassword, password.c_str()) &&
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

// An edge of a distribution (application type 4, its distribution as
// father) that is resubmitted stays an edge of it: the new job keeps the
// type, the father and the group, so the distribution lists and controls
// it with its other edges, and it takes the old job's place in the
// distribution's "Job ID list". Gives the distribution's id, empty for any
// other job.
constexpr int32_t kEdgeJob = 4;
constexpr int32_t kEdgeJobIds = 262;  // distribution job file

std::string distribution_of_edge(thread_data* state, const std::string& job_id) {
    int32_t modified = 0;
    char* details = nullptr;
    int32_t length = 0;
    if (!sa_get_sched_details(state->sa, job_id.c_str(), nullptr, 1, &modified, &details,
                              &length)) {
        err_clear_error_stack();
        return "";
    }
    std::string text(details != nullptr ? details : "", static_cast<size_t>(length));
    sa_free(&details);
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    support::ConfFile query;
    int32_t type = 0;
    std::string father;
    bool read = query.read_text(text.c_str(), get_query_fields_table(), get_Num_QueryFields()) &&
                query.get_int(kSchedApplicationType, &type) &&
                query.get_string(kSchedFatherId, &father);
    err_clear_error_stack();
    return read && type == kEdgeJob ? father : "";
}

bool keep_edge_of(conf_handle* sched, const std::string& distribution) {
    return conf_set_int_field_by_const(sched, kSchedApplicationType, kEdgeJob) &&
           conf_set_string_field_by_const(sched, kSchedFatherId, distribution.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedJobGroup, distribution.c_str());
}

// The edge's new id in the distribution's "Job ID list" in place of the
// old one. The new job is in the distribution's group already; a list
// that cannot be rewritten is only traced.
void replace_edge_id(thread_data* state, const std::string& distribution, const std::string& old_id,
                     const std::string& new_id) {
    char directory[512] = "";
    std::vector<std::string> ids;
    support::ConfFile file;
    std::string job_file;
    bool ok = sa_get_job_dir(state->sa, distribution.c_str(), directory, sizeof directory) &&
              file.read(job_file = std::string(directory) + "/" + kJobFile,
                        keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()) &&
              file.get_lines(kEdgeJobIds, &ids);
    if (ok) {
        for (std::string& id : ids) {
            if (id == old_id) id = new_id;
        }
        ok = set_lines(file.handle(), kEdgeJobIds, ids) &&
             conf_enable_write_with_temp(file.handle()) &&
             conf_write(file.handle(), job_file.c_str());
    }
    if (!ok)
        dbg_str("cannot record edge %s of distribution %s: %s\n", new_id.c_str(),
                distribution.c_str(), err_get_error_msg());
    err_clear_error_stack();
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
                        std::string* job_id, int type, const std::string& attachment,
                        const std::string& submit_token) {
    // A job kept its owner's is prepared as the owner (the folder the
    // scheduler takes is the owner's); its leftovers go as the owner too.
    std::optional<identity::AsAccount> as_owner;
    SubmitLeftovers leftovers;
    if (!attachment.empty()) leftovers.add_file(attachment);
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
    ReplacedOwner owner;
    if (type != kNewSubmit && !decide_replaced_owner(state, *job_id, req, attachment, &owner))
        return 0;
    if (owner.kept) {
        // The stored list goes on; a received one is the same.
        if (!attachment.empty()) unlink(attachment.c_str());
        leftovers.files_moved();
        as_owner.emplace(owner.account);
        if (!as_owner->acting()) return 0;
    }
    std::string directory;
    if (!(owner.kept ? make_owner_submit_dir(owner, &directory)
                     : make_submit_dir(cvm_get_temp_dir(request_message), &directory)))
        return 0;
    leftovers.set_directory(directory);
    std::string job_file = directory + "/" + kJobFile;
    std::string kept_list = owner.kept ? stored_user_list(owner) : std::string();
    support::ConfFile job;
    if (!job.create(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) ||
        !conf_copy_handle_by_table(req, job.handle(), keytables_get_job_cf_table(),
                                   keytables_get_job_cf_keys_number()) ||
        !take_user_list(job.handle(), owner.kept ? kept_list : attachment, directory, false,
                        &leftovers, nullptr, owner.kept)) {
        return 0;
    }
    reset_run_time_fields(job.handle(), type);
    if (owner.kept && !take_stored_logons(owner, job.handle())) return 0;
    support::ConfFile sched;
    if (!update_exit_commands_fields(req, kReplicationJob, directory,
                                     owner.kept ? owner.user : state->user) ||
        !sched.create(get_plantables_file_table(), get_Num_PlantablesFile()) ||
        !conf_copy_handle_by_table(req, sched.handle(), get_plantables_file_table(),
                                   get_Num_PlantablesFile()) ||
        !set_schedule_marks(job.handle(), sched.handle(), req) ||
        !fix_filter_defs(job.handle(), job_file) || !conf_write(job.handle(), job_file.c_str()) ||
        !complete_from_job(job.handle(), sched.handle()) ||
        !set_owner_and_image(*state, owner, sched.handle(), type) ||
        !clean_and_validate_shced_cf(sched.handle())) {
        return 0;
    }
    std::string distribution = type == kResubmit ? distribution_of_edge(state, *job_id) : "";
    if (!distribution.empty() && !keep_edge_of(sched.handle(), distribution)) return 0;
    std::string scheduler_file;
    if (!render_handle(sched.handle(), &scheduler_file)) return 0;
    if (type != kNewSubmit && !check_job_replaceable(state, *job_id)) return 0;
    std::string old_id = *job_id;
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
    if (!submit_once(state, submit_token, scheduler_file, directory, job_id,
                     type == kUpdate ? 2 : 0)) {
        return 0;
    }
    leftovers.keep();
    if (!distribution.empty()) replace_edge_id(state, distribution, old_id, *job_id);
    return 1;
}

namespace {

int handle_submit_request(thread_data* state, cvm_message* request, cvm_message* answer, int type) {
    std::string buffer;
    std::string attachment;
    std::string named_id;
    std::string token;
    bool read = read_fields(request, [&](int16_t code) {
        switch (code) {
            case API_REQUEST_SUBMIT_BUFFER:
                return read_bytes(request, &buffer) ? Field::kRead : Field::kFailed;
            case API_REQUEST_USER_LIST:
                return read_attachment(request, &attachment, nullptr) ? Field::kRead
                                                                      : Field::kFailed;
            case API_REQUEST_JOB_ID:
                return read_string(request, &named_id) ? Field::kRead : Field::kFailed;
            case API_REQUEST_SUBMIT_TOKEN:
                return read_string(request, &token) ? Field::kRead : Field::kFailed;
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
    // Only a new submit makes a job that a retry could make twice.
    if (type != kNewSubmit) token.clear();
    EarlierSubmit earlier = repeated_submit(*state, token, &job_id);
    if (earlier != EarlierSubmit::kNone) {
        if (!attachment.empty()) unlink(attachment.c_str());
        // The retry of a submit whose answer was lost: the job it made.
        return earlier == EarlierSubmit::kDone && start_ok_answer(answer, API_ANSWER_SUBMIT) &&
               put_string(answer, API_ANSWER_JOB_ID, job_id);
    }
    if (!handle_submit_inter(state, request, buffer, &job_id, type, attachment, token)) return 0;
    return start_ok_answer(answer, API_ANSWER_SUBMIT) &&
           put_string(answer, API_ANSWER_JOB_ID, job_id);
}

// A rollback submit reads what a replication submit reads.
int handle_submit_rollback(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string buffer;
    std::string attachment;
    std::string token;
    bool read = read_fields(request, [&](int16_t code) {
        switch (code) {
            case API_REQUEST_SUBMIT_BUFFER:
                return read_bytes(request, &buffer) ? Field::kRead : Field::kFailed;
            case API_REQUEST_USER_LIST:
                return read_attachment(request, &attachment, nullptr) ? Field::kRead
                                                                      : Field::kFailed;
            case API_REQUEST_SUBMIT_TOKEN:
                return read_string(request, &token) ? Field::kRead : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
    // A rollback job has no source list: a list sent along is not kept.
    if (!attachment.empty()) unlink(attachment.c_str());
    if (!read) return 0;
    std::string job_id;
    EarlierSubmit earlier = repeated_submit(*state, token, &job_id);
    if (earlier == EarlierSubmit::kUnfinished) return 0;
    if (earlier == EarlierSubmit::kNone &&
        !handle_submit_rollback_inter(state, request, buffer, &job_id, token))
        return 0;
    return start_ok_answer(answer, API_ANSWER_ROLLBACK) &&
           put_string(answer, API_ANSWER_JOB_ID, job_id);
}

// More files than this in one distribution submit are refused unread.
constexpr uint32_t kMostSubmitFiles = 10000;

// The named files of a distribution submit, removed unless a submit took
// them.
class SubmitFileTables {
  public:
    ~SubmitFileTables() {
        for (const std::string& file : files.files) {
            if (!file.empty()) unlink(file.c_str());
        }
        if (!user_list.empty()) unlink(user_list.c_str());
    }

    bool set_count(uint32_t count) {
        if (count > kMostSubmitFiles) {
            err_add_error(GEN_PARAMS, "handle_submit_sprd", "number of submit files");
            return false;
        }
        announced = count;
        counted = true;
        return true;
    }
    bool add_name(const std::string& name) {
        if (!counted || announced == 0) {
            err_add_error(25090, "number of submit files");
            return false;
        }
        if (!is_short_path_element(name) || files.names.size() >= announced || named) {
            err_add_error(25090, "submit file name");
            return false;
        }
        files.names.push_back(name);
        named = true;
        return true;
    }
    bool add_file(const std::string& file) {
        files.files.push_back(file);
        if (!counted || announced == 0) {
            err_add_error(25090, "number of submit files");
            return false;
        }
        if (!named) {
            err_add_error(25090, "submit file name");
            return false;
        }
        named = false;
        return true;
    }
    bool complete() const {
        if (!named && files.files.size() == announced) return true;
        err_add_error(GEN_PARAMS, "handle_submit_sprd", "number of submit files");
        return false;
    }

    SubmitFiles files;
    std::string user_list;
    uint32_t announced = 0;
    bool counted = false;
    bool named = false;
};

int handle_submit_sprd(thread_data* state, cvm_message* request, cvm_message* answer, bool resubmit,
                       bool rollback) {
    SubmitFileTables tables;
    std::string named_id;
    bool read = read_fields(request, [&](int16_t code) {
        std::string text;
        uint32_t count = 0;
        switch (code) {
            case API_REQUEST_USER_LIST:
                return read_attachment(request, &tables.user_list, nullptr) ? Field::kRead
                                                                            : Field::kFailed;
            case API_REQUEST_JOB_ID:
                return read_string(request, &named_id) ? Field::kRead : Field::kFailed;
            case API_REQUEST_SUBMIT_FILES_NUMBER:
                return read_uint(request, &count) && tables.set_count(count) ? Field::kRead
                                                                             : Field::kFailed;
            case API_REQUEST_SUBMIT_FILE_NAME:
                return read_string(request, &text) && tables.add_name(text) ? Field::kRead
                                                                            : Field::kFailed;
            case API_REQUEST_SUBMIT_FILE:
                return read_attachment(request, &text, nullptr) && tables.add_file(text)
                           ? Field::kRead
                           : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
    if (!read || !tables.complete()) return 0;
    std::string job_id;
    if (resubmit) {
        if (named_id.size() >= kJobIdSize) {
            err_add_error(GEN_PARAMS, "handle_submit_sprd", "job id");
            return 0;
        }
        job_id = named_id;
    }
    if (resubmit && (!ensure_sa_handle(state) || !check_job_replaceable(state, job_id))) return 0;
    int done = 0;
    if (rollback) {
        done = handle_sprd_submit_rollback_inter(state, request, &tables.files, &job_id);
    } else {
        std::string user_list;
        std::swap(user_list, tables.user_list);
        done =
            handle_sprd_submit_inter(state, request, &tables.files, &job_id, resubmit, user_list);
    }
    if (!done) return 0;
    return start_ok_answer(answer, rollback ? API_ANSWER_SPRD_ROLLBACK : API_ANSWER_SPRD) &&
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
        case API_REQUEST_SUBMIT_SPRD:
            return handle_submit_sprd(state, request, answer, false, false);
        case API_REQUEST_RESUBMIT_SPRD:
            return handle_submit_sprd(state, request, answer, true, false);
        case API_REQUEST_SUBMIT_ROLLBACK:
            return handle_submit_rollback(state, request, answer);
        case API_REQUEST_SUBMIT_SPRD_ROLLBACK:
            return handle_submit_sprd(state, request, answer, false, true);
        default:
            if (cvm_skip_element(request)) return 1;
            err_add_error(QMTSVR_MSGKND, static_cast<int>(sub_code));
            return 0;
    }
}

}  // namespace connhub
