// The job list (query 20): the client sends what it holds, the server
// answers only what changed and names the cached jobs that are gone.
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "baselib.h"
#include "connection/envelope.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "plantables.h"
#include "query/job_cache.h"
#include "query/job_credentials.h"
#include "query/job_folder_access.h"
#include "query/job_states.h"
#include "query/query.h"
#include "sessions/sessions.h"
#include "support/conf_file.h"
#include "worker/worker.h"

namespace connhub {

namespace {

enum ListCode : int16_t {
    API_ANSWER_JOB_LIST = 220,
    API_REQUEST_CACHED_JOB = 30,
    API_REQUEST_QUERY_LEVEL = 90,
    API_REQUEST_QUERY_DEFINITION = 91,
    API_REQUEST_MINUTES_FROM_GMT = 92,
    API_REQUEST_SERVER_IS_DST = 93,
    API_REQUEST_UNIQUE_ID = 65,
    API_REQUEST_SCHED_TIME_STAMP = 125,
    API_REQUEST_VX_TIME_STAMP = 126,
    API_ANSWER_UNIQUE_ID = 300,
    API_ANSWER_VX_JOB_CHANGED = 301,
    API_ANSWER_VX_TIMESTAMP = 302,
    API_ANSWER_VX_JOB_INFO = 303,
    API_ANSWER_SCHED_JOB_CHANGED = 304,
    API_ANSWER_SCHED_TIMESTAMP = 305,
    API_ANSWER_SCHED_JOB_INFO = 306,
    API_ANSWER_CHACHED_JOB = 307,
    API_ANSWER_SERVER_TIME = 308,
    API_ANSWER_MINUTES_FROM_GMT = 313,
    API_ANSWER_SERVER_IS_DST = 314,
};

// One job the client holds.
struct connhub_cached_job {
    std::string unique_id;
    int32_t vx_stamp = 0;
    int32_t sched_stamp = 0;
    bool seen = false;
};

// The request's cache, keyed by the number a unique id begins with.
using ClientCache = std::map<long long, connhub_cached_job>;

long long numeric_key(const std::string& unique_id) {
    long long value = 0;
    for (char c : unique_id) {
        // A client's digits past what the key can hold end the number.
        if (c < '0' || c > '9' || value > (1LL << 59)) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// The query filter of a job list.
struct QueryFilter {
    int32_t state = 0;
    std::string job_name;
    std::string job_id;
    std::string satellite;
    int32_t application_type = 1;
    std::string job_group;
    int32_t father_id = 0;
};

int get_cach_struct_info(cvm_message* request, ClientCache* cache) {
    connhub_cached_job job;
    for (;;) {
        int16_t code = 0;
        if (!read_code(request, &code)) return 0;
        if (code == API_RECORD_END) break;
        bool read = true;
        if (code == API_REQUEST_UNIQUE_ID) {
            read = read_string(request, &job.unique_id);
        } else if (code == API_REQUEST_SCHED_TIME_STAMP) {
            read = read_int(request, &job.sched_stamp);
        } else if (code == API_REQUEST_VX_TIME_STAMP) {
            read = read_int(request, &job.vx_stamp);
        } else {
            read = skip_unknown(request, code);
        }
        if (!read) return 0;
    }
    long long key = numeric_key(job.unique_id);
    if (!cache->emplace(key, job).second) {
        err_add_error(GEN_GENERAL, ("job <" + job.unique_id + "> is cached twice").c_str());
        return 0;
    }
    return 1;
}

int _read_query_request(const std::string& text, QueryFilter* filter) {
    conf_handle* handle = nullptr;
    conf_search_context* sections = nullptr;
    const char* first = nullptr;
    std::string body = text;
    if (!conf_allocate_handle(&handle) || !conf_use_hash_table(handle, 1, 2000) ||
        !conf_read_buffer_to_handle(handle, body.c_str()) ||
        !conf_init_section_search_context(handle, &sections) ||
        !conf_get_next_section(sections, &first) || first == nullptr) {
        if (sections != nullptr) conf_free_search_context(sections);
        if (handle != nullptr) conf_free_handle(&handle);
        err_add_error(29187);
        return 0;
    }
    std::string section = first;
    conf_free_search_context(sections);
    conf_search_context* fields = nullptr;
    bool result = false;
    if (conf_init_field_search_context(handle, section.c_str(), &fields)) {
        for (const char* name = nullptr; conf_get_next_field(fields, &name) && name != nullptr;) {
            char* value = nullptr;
            std::string field = name;
            if (!conf_get_string_field(handle, section.c_str(), name, &value) || value == nullptr) {
                err_clear_error_stack();
                continue;
            }
            std::string text_value = value;
            size_t bar = text_value.rfind('|');
            bool known = field == "State" || field == "Job Name" || field == "Job Id" ||
                         field == "Satellite" || field == "Application Type" ||
                         field == "Job Group" || field == "Father Id";
            if (!known) {
                result = false;
                continue;
            }
            if (bar == std::string::npos) continue;
            std::string after = text_value.substr(bar + 1);
            std::string inner = after.empty() ? after : after.substr(0, after.size() - 1);
            int32_t number = static_cast<int32_t>(std::strtol(after.c_str(), nullptr, 10));
            if (field == "State") filter->state = number;
            if (field == "Application Type") filter->application_type = number;
            if (field == "Father Id") filter->father_id = number;
            if (field == "Job Name") filter->job_name = inner;
            if (field == "Job Id") filter->job_id = inner;
            if (field == "Satellite") filter->satellite = inner;
            if (field == "Job Group") filter->job_group = inner;
            result = true;
        }
        conf_free_search_context(fields);
    }
    conf_free_handle(&handle);
    if (!result) *filter = QueryFilter();
    return result ? 1 : 0;
}

namespace {

// 313: minutes west of UTC, less 60 while daylight saving is in force.
bool put_server_time(cvm_message* answer, bool minutes, bool dst) {
    time_t now = time(nullptr);
    if (!put_int(answer, API_ANSWER_SERVER_TIME, now)) return false;
    if (!minutes) return true;
    tm local{};
    localtime_r(&now, &local);
    // The local offset counts daylight saving already: west of UTC in
    // standard time, less its hour while it is in force.
    int32_t west = static_cast<int32_t>(-(local.tm_gmtoff / 60));
    if (!put_int(answer, API_ANSWER_MINUTES_FROM_GMT, west)) return false;
    return !dst || put_int(answer, API_ANSWER_SERVER_IS_DST, local.tm_isdst > 0 ? 1 : 0);
}

struct ListRequest {
    ClientCache cache;
    int32_t level = -1;
    std::string definition;
    bool has_definition = false;
    bool minutes = false;
    bool dst = false;
};

int _get_client_request(cvm_message* request, ListRequest* list) {
    return read_fields(
               request,
               [&](int16_t code) {
                   switch (code) {
                       case API_REQUEST_CACHED_JOB:
                           return get_cach_struct_info(request, &list->cache) ? Field::kRead
                                                                              : Field::kFailed;
                       case API_REQUEST_QUERY_LEVEL:
                           return read_int(request, &list->level) ? Field::kRead : Field::kFailed;
                       case API_REQUEST_QUERY_DEFINITION:
                           list->has_definition = true;
                           return read_bytes(request, &list->definition) ? Field::kRead
                                                                         : Field::kFailed;
                       case API_REQUEST_MINUTES_FROM_GMT:
                           return read_bool(request, &list->minutes) ? Field::kRead
                                                                     : Field::kFailed;
                       case API_REQUEST_SERVER_IS_DST:
                           return read_bool(request, &list->dst) ? Field::kRead : Field::kFailed;
                       default:
                           return Field::kUnknown;
                   }
               })
               ? 1
               : 0;
}

// What the job list says of one job.
struct JobReport {
    std::string unique_id;
    int32_t vx_status = 0;
    int32_t sched_status = 0;
    JobFileAnswer file;
    std::string sched_info;
    int32_t sched_stamp = 0;
    int32_t sched_state = 0;
    std::string job_dir;
    bool credentials = false;  // the session may have the job's credentials
    bool sched_read = false;   // the scheduler's part is in hand
};

constexpr int32_t kSchedRunType = 10411;
constexpr int32_t kSchedChildId = 10205;
constexpr int32_t kContinuousUpdate = 1;

// A continuous-update job never runs itself: the instance that runs for it
// (its child while the instance is active) writes the stage, in a job file
// of its own. Only a job of the submit part has such an instance; the
// scheduler's basic details come from the cache while its file is
// unchanged.
bool running_instance_stage(thread_data* state, const sa_job_entry& entry, InstanceStage* stage) {
    if (entry.job_location == nullptr || std::strcmp(entry.job_location, "SUBMIT_DIR") != 0)
        return false;
    CachedJobRequest job{entry.job_id, entry.job_location, entry.job_modification_time};
    int32_t stamp = 0;
    bool deleted = false;
    std::string details;
    support::ConfFile conf;
    int32_t run_type = 0;
    std::string child;
    char dir[4096] = {};
    bool found = sched_get_app_details_by_hash_table(state, 0, job, &stamp, &details, &deleted) &&
                 conf.read_text(details.c_str(), get_query_fields_table(), get_Num_QueryFields()) &&
                 conf.get_int(kSchedRunType, &run_type) && run_type == kContinuousUpdate &&
                 conf.get_string(kSchedChildId, &child) && !child.empty() &&
                 sa_get_job_dir(state->sa, child.c_str(), dir, sizeof dir) &&
                 read_instance_stage(dir, stage);
    // Without an instance the job's own file tells its stage.
    err_clear_error_stack();
    return found;
}

int _get_job_details(thread_data* state, const sa_job_entry& entry, int32_t level,
                     const connhub_cached_job& cached, JobReport* report) {
    if (report->sched_status == 1 || report->sched_status == 3) {
        CachedJobRequest job{entry.job_id, entry.job_location != nullptr ? entry.job_location : "",
                             entry.job_modification_time};
        int32_t stamp = 0;
        bool deleted = false;
        if (!sched_get_app_details_by_hash_table(state, level, job, &stamp, &report->sched_info,
                                                 &deleted)) {
            report->file.deleted = deleted;
            return 0;
        }
    }
    report->sched_read = true;
    std::string dir = entry.job_dir != nullptr ? entry.job_dir : "";
    int32_t type = entry.job_type;
    if ((type & ~0x12) == 0) {
        return vx_get_sprd_details(state, dir, false, cached.vx_stamp, entry.job_id, false,
                                   &report->file);
    }
    if ((type & ~0x700) == 0) {
        return vx_get_rollback_details(state, dir, false, cached.vx_stamp, entry.job_id, "job.cf",
                                       &report->file);
    }
    if ((type & ~0x80) == 0) {
        return vx_get_sprd_rollback_details(state, dir, false, cached.vx_stamp, entry.job_id, false,
                                            &report->file);
    }
    InstanceStage stage;
    bool continuous = running_instance_stage(state, entry, &stage);
    return vx_get_app_details(state, dir, level, false, cached.vx_stamp, entry.job_id, "job.cf",
                              &report->file, continuous ? &stage : nullptr);
}

int _decide_about_error(const std::string& unique_id, JobReport* report) {
    if (report->file.deleted || !check_job_exists(unique_id)) {
        report->vx_status = kFileDeleted;
        err_clear_error_stack();
        return 1;
    }
    if (worker::recovery_on()) {
        report->vx_status = kFileUnchanged;
        report->file.buffer.clear();
        report->sched_info.clear();
        report->sched_status = 0;
        err_clear_error_stack();
        return 1;
    }
    return 0;
}

bool put_deleted(cvm_message* answer, const std::string& unique_id) {
    return put_code(answer, API_ANSWER_CHACHED_JOB) &&
           put_string(answer, API_ANSWER_UNIQUE_ID, unique_id) &&
           put_int(answer, API_ANSWER_VX_JOB_CHANGED, kFileDeleted) &&
           put_int(answer, API_ANSWER_SCHED_JOB_CHANGED, kFileDeleted) &&
           put_code(answer, API_RECORD_END);
}

bool put_bytes(cvm_message* answer, int16_t code, const std::string& bytes) {
    return cvm_set_void(answer, code, bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
}

int _set_job_details_in_answer_buffer(cvm_message* answer, const JobReport& report) {
    if (report.vx_status == kFileDeleted) return put_deleted(answer, report.unique_id);
    bool ok = put_code(answer, API_ANSWER_CHACHED_JOB) &&
              put_string(answer, API_ANSWER_UNIQUE_ID, report.unique_id) &&
              put_int(answer, API_ANSWER_VX_JOB_CHANGED, report.vx_status);
    if (ok && report.vx_status != kFileUnchanged) {
        ok = put_int(answer, API_ANSWER_VX_TIMESTAMP, report.file.stamp) &&
             (report.file.buffer.empty() ||
              put_bytes(answer, API_ANSWER_VX_JOB_INFO, report.file.buffer));
    }
    ok = ok && put_int(answer, API_ANSWER_SCHED_JOB_CHANGED, report.sched_status);
    if (ok && report.sched_status != 0) {
        ok = put_int(answer, API_ANSWER_SCHED_TIMESTAMP, report.sched_stamp);
        if (ok && !report.sched_info.empty()) {
            int32_t client_state = 0;
            conv_cv_mask_state_to_vx_state(report.job_dir, report.sched_state, &client_state);
            std::string updated;
            ok = update_vx_state_in_sched_buf(report.sched_info, client_state, report.credentials,
                                              &updated) &&
                 put_bytes(answer, API_ANSWER_SCHED_JOB_INFO, updated);
        }
    }
    return ok && put_code(answer, API_RECORD_END) ? 1 : 0;
}

// Reports one enumerated job, or nothing when the filters leave it out.
int list_one_job(thread_data* state, const sa_job_entry& entry, const ListRequest& list,
                 const QueryFilter& filter, ClientCache* cache, cvm_message* answer) {
    std::string dir = entry.job_dir != nullptr ? entry.job_dir : "";
    JobFolderAccess access(*state, entry.job_id, dir);
    if (!job_in_query_by_vx_state(entry.job_state, dir, filter.state) ||
        !job_in_query_by_satellite(dir, filter.satellite)) {
        err_clear_error_stack();
        return 1;
    }
    if (list.level == 4) return put_string(answer, API_ANSWER_UNIQUE_ID, entry.job_id) ? 1 : 0;
    JobReport report;
    report.unique_id = entry.job_id;
    report.sched_stamp = entry.job_modification_time;
    report.sched_state = entry.job_state;
    report.job_dir = dir;
    report.credentials = shows_job_credentials(*state, dir);
    connhub_cached_job none;
    auto found = cache->find(numeric_key(entry.job_id));
    connhub_cached_job* cached = found != cache->end() ? &found->second : &none;
    if (found != cache->end()) {
        found->second.seen = true;
        report.sched_status = cached->sched_stamp < entry.job_modification_time ? 1 : 0;
        report.vx_status = report.sched_status;
    } else {
        report.sched_status = 3;
        report.vx_status = 3;
    }
    bool read = _get_job_details(state, entry, list.level, *cached, &report);
    // A job whose own file a crash damaged or took is listed with its
    // scheduler record all the same: its state and message show, and its
    // owner can delete it.
    if ((!read || report.file.status == kFileDeleted) && report.sched_read &&
        job_file_is_damaged(state, dir, entry.job_id, "job.cf")) {
        damaged_job_file_answer(cached->vx_stamp, &report.file);
        read = true;
    }
    if (read) {
        report.vx_status = report.file.status;
    } else if (!_decide_about_error(entry.job_id, &report)) {
        return 0;
    }
    return _set_job_details_in_answer_buffer(answer, report);
}

}  // namespace

int handle_list_request(thread_data* state, cvm_message* request, cvm_message* answer,
                        std::string*) {
    ListRequest list;
    if (!_get_client_request(request, &list)) return 0;
    QueryFilter filter;
    if (!list.has_definition || !_read_query_request(list.definition, &filter)) return 0;
    sa_enum_context* jobs = nullptr;
    if (is_sched_state_asked(filter.state)) {
        int32_t scheduler_mask = 0;
        conv_vx_state_mask_to_cv_mask(filter.state, &scheduler_mask);
        if (!ensure_sa_handle(state) ||
            !sa_init_enum_jobs(state->sa, scheduler_mask,
                               filter.job_id.empty() ? nullptr : filter.job_id.c_str(),
                               filter.job_name.empty() ? nullptr : filter.job_name.c_str(),
                               filter.application_type,
                               filter.job_group.empty() ? nullptr : filter.job_group.c_str(),
                               filter.father_id, &jobs)) {
            return 0;
        }
    }
    bool ok = start_ok_answer(answer, API_ANSWER_QUERY) && put_code(answer, API_ANSWER_JOB_LIST) &&
              put_server_time(answer, list.minutes, list.minutes && list.dst);
    sa_job_entry entry{};
    while (ok && jobs != nullptr && sa_get_next_job(jobs, &entry)) {
        ok = list_one_job(state, entry, list, filter, &list.cache, answer) != 0;
    }
    if (ok) err_clear_error_stack();
    if (jobs != nullptr) sa_free_enum_context(jobs);
    for (const auto& [key, cached] : list.cache) {
        if (ok && !cached.seen) ok = put_deleted(answer, cached.unique_id);
    }
    return ok ? 1 : 0;
}

int handle_controller_time_request(thread_data*, cvm_message* request, cvm_message* answer,
                                   std::string*) {
    bool minutes = false;
    bool dst = false;
    bool read = read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_MINUTES_FROM_GMT) {
            return read_bool(request, &minutes) ? Field::kRead : Field::kFailed;
        }
        if (code == API_REQUEST_SERVER_IS_DST) {
            return read_bool(request, &dst) ? Field::kRead : Field::kFailed;
        }
        return Field::kUnknown;
    });
    return read && start_ok_answer(answer, API_ANSWER_QUERY) && put_code(answer, 235) &&
           put_server_time(answer, minutes, minutes && dst);
}

}  // namespace connhub
