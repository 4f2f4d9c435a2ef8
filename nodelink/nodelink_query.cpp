// Job queries and the job cache: a query definition's sections and items,
// the query request with the cached jobs' timestamps, the merge of the
// answer's job records into the cache, the walk over the cache, and the
// plain list of matching job ids.
#include "nodelink_query.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "keytables.h"
#include "nodelink_internal.h"
#include "plantables.h"

using namespace nodelink;

namespace {

constexpr int kCacheBuckets = 1024;
constexpr int kFatherIdKey = 10204;
constexpr int kIdListStep = 1000;
// What older servers leave out of the time facts.
constexpr int kDefaultMinutesFromGmt = 781;

// A query's change fields.
enum Change : int { kNotChanged = 0, kChanged = 1, kDeleted = 2, kNew = 3 };

void free_cached_job(CachedJob* job) {
    if (job == nullptr) return;
    std::free(job->vx_info);
    std::free(job->sched_info);
    delete job;
}

// An information buffer as the cache keeps it: 30 spare zero bytes behind
// the data.
bool take_info(cvm_message* m, char** info, int* length) {
    void* data = nullptr;
    uint32_t size = 0;
    if (!cvm_get_void(m, &data, &size)) return false;
    auto* grown = static_cast<char*>(std::realloc(data, size_t{size} + 30));
    if (grown == nullptr) {
        std::free(data);
        return memory_error("update_job", __LINE__);
    }
    std::memset(grown + size, 0, 30);
    std::free(*info);
    *info = grown;
    *length = static_cast<int>(size);
    return true;
}

// The cache's key of a job: the numeric value of its id (its leading
// digits, as strtol reads them; an id without digits is job 0).
bool cache_key(const char* id, int* key) {
    if (*id == '\0') return false;
    while (*id == ' ' || *id == '\t') ++id;
    if (*id == '-') return false;
    if (*id == '+') ++id;
    int64_t value = 0;
    for (; *id >= '0' && *id <= '9'; ++id) {
        value = value * 10 + (*id - '0');
        if (value > 0x7FFFFFFF) return false;
    }
    *key = static_cast<int>(value);
    return true;
}

// Reads one record up to code 10 into a new cached job; false when the
// answer cannot be followed. An id that does not fit leaves the job's id
// empty, so that the merge refuses the record.
bool read_record(cvm_message* m, CachedJob* job, int* vx_change, int* sched_change) {
    int16_t code = 0;
    while (next_code(m, &code) && code != API_END_OF_STRUCT) {
        bool ok = true;
        switch (code) {
            case API_ANSWER_UNIQUE_ID:
                // An id that does not fit is passed over (the position
                // stays before it).
                if (!cvm_get_string_noalloc(m, job->id, sizeof job->id)) {
                    job->id[0] = '\0';
                    ok = cvm_skip_element(m);
                }
                break;
            case API_ANSWER_VX_JOB_CHANGED:
                ok = get_int(m, vx_change);
                break;
            case API_ANSWER_VX_TIMESTAMP:
                ok = get_int(m, &job->vx_timestamp);
                break;
            case API_ANSWER_VX_JOB_INFO:
                ok = take_info(m, &job->vx_info, &job->vx_length);
                break;
            case API_ANSWER_SCHED_JOB_CHANGED:
                ok = get_int(m, sched_change);
                break;
            case API_ANSWER_SCHED_TIMESTAMP:
                ok = get_int(m, &job->sched_timestamp);
                break;
            case API_ANSWER_SCHED_JOB_INFO:
                ok = take_info(m, &job->sched_info, &job->sched_length);
                break;
            default:
                ok = skip_unknown(m, code);
        }
        if (!ok) return false;
    }
    return code == API_END_OF_STRUCT;
}

CachedJob* cached(hash_table* cache, int key) {
    void* data = nullptr;
    if (hash_search(cache, key, &data)) return static_cast<CachedJob*>(data);
    err_set_error(ERR_GENERAL, "a job of the answer is not in the cache");
    return nullptr;
}

void move_info(char** from, int* from_length, char** to, int* to_length) {
    std::free(*to);
    *to = *from;
    *to_length = *from_length;
    *from = nullptr;
    *from_length = 0;
}

// The merge of one record (update_job); what the cache does not take of
// the incoming record stays with it.
bool merge(hash_table* cache, CachedJob* incoming, int vx_change, int sched_change) {
    int key = 0;
    if (!cache_key(incoming->id, &key)) {
        err_set_error(ERR_GENERAL, "a job id of the answer is not a job number");
        return false;
    }
    if (vx_change == kNew) {
        // A server that was given no time stamps sends every job whole and
        // as new, each time: the record replaces the one the cache holds,
        // or the list would keep the job's first state for good.
        void* data = nullptr;
        if (hash_search(cache, key, &data)) {
            auto* job = static_cast<CachedJob*>(data);
            std::free(job->vx_info);
            std::free(job->sched_info);
            *job = *incoming;
            job->changed = 1;
            *incoming = CachedJob{};
            return true;
        }
        auto* job = new (std::nothrow) CachedJob(*incoming);
        if (job == nullptr) return memory_error("update_job", __LINE__);
        job->changed = 1;
        if (!hash_insert(cache, key, job)) {
            delete job;  // its buffers stay with the incoming record
            return false;
        }
        *incoming = CachedJob{};  // it keeps all it received
        return true;
    }
    if (vx_change == kDeleted) {
        void* data = nullptr;
        if (!hash_delete(cache, key, &data)) {
            err_set_error(ERR_GENERAL, "a deleted job is not in the cache");
            return false;
        }
        free_cached_job(static_cast<CachedJob*>(data));
        return true;
    }
    CachedJob* job = cached(cache, key);
    if (job == nullptr) return false;
    if (vx_change == kChanged) {
        job->changed = 1;
        job->vx_timestamp = incoming->vx_timestamp;
        move_info(&incoming->vx_info, &incoming->vx_length, &job->vx_info, &job->vx_length);
    } else if (vx_change == kNotChanged && sched_change == kNotChanged) {
        job->changed = 0;
    }
    if (sched_change == kChanged) {
        job->changed = 1;
        job->sched_timestamp = incoming->sched_timestamp;
        move_info(&incoming->sched_info, &incoming->sched_length, &job->sched_info,
                  &job->sched_length);
    }
    return true;
}

void empty_cache(query_definition* qd) {
    if (qd->walk != nullptr) hash_free_enum(qd->walk);
    qd->walk = nullptr;
    if (qd->cache == nullptr) return;
    hash_enum_context* all = hash_enum(qd->cache);
    void* data = nullptr;
    int key = 0;
    while (all != nullptr && hash_get_next(qd->cache, all, &key, &data))
        free_cached_job(static_cast<CachedJob*>(data));
    hash_free_enum(all);
    hash_clean(qd->cache);
    qd->cache = nullptr;
}

// The row of a key id: the scheduler's query fields first, then job.cf.
const cf_key_def* find_row(int key_id) {
    const cf_key_def* fields = get_query_fields_table();
    int count = get_Num_QueryFields();
    for (int i = 0; i < count; ++i) {
        if (fields[i].type != CF_TYPE_SECTION && fields[i].constant == key_id) return &fields[i];
    }
    const cf_key_def* job = keytables_get_job_cf_table();
    count = keytables_get_job_cf_keys_number();
    for (int i = 0; i < count; ++i) {
        if (job[i].type != CF_TYPE_SECTION && job[i].constant == key_id) return &job[i];
    }
    return nullptr;
}

bool console_sends_cache(int application_id) {
    return application_id == 1 || application_id == 4 || application_id == 4096 ||
           application_id == 0x4000;
}

bool add_cache(query_definition* qd, cvm_message* m) {
    hash_enum_context* all = hash_enum(qd->cache);
    if (all == nullptr) return false;
    void* data = nullptr;
    int key = 0;
    bool ok = true;
    while (ok && hash_get_next(qd->cache, all, &key, &data)) {
        auto* job = static_cast<CachedJob*>(data);
        ok = cvm_insert_code(m, API_REQUEST_CACH_STRUCT) &&
             cvm_set_string(m, API_REQUEST_UNIQUE_ID, job->id) &&
             cvm_set_int(m, API_REQUEST_SCHED_TIME_STAMP,
                         static_cast<uint32_t>(job->sched_timestamp)) &&
             cvm_set_int(m, API_REQUEST_VX_TIME_STAMP, static_cast<uint32_t>(job->vx_timestamp)) &&
             cvm_insert_code(m, API_END_OF_STRUCT);
    }
    hash_free_enum(all);
    return ok;
}

bool build_query(nodelink_session* session, query_definition* qd, int level, Message& message,
                 bool with_flags) {
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(qd->config, &buffer, &length)) return false;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_LIST) &&
              (m = message.get(),
               cvm_set_int(m, API_REQUEST_QUERY_LEVEL, static_cast<uint32_t>(level))) &&
              cvm_set_void(m, API_REQUEST_QUERY_INFO, buffer, static_cast<uint32_t>(length));
    conf_free_buffer(&buffer);
    if (!ok || !with_flags) return ok;
    ok = cvm_set_bool(m, API_REQUEST_MINUTES_FROM_GMT, 1) &&
         cvm_set_bool(m, API_REQUEST_SERVER_IS_DST, 1);
    if (ok && console_sends_cache(session->application_id)) ok = add_cache(qd, m);
    return ok;
}

}  // namespace

namespace nodelink {

bool read_time_facts(const nodelink_session* session, cvm_message* m, int* server_time,
                     int* minutes_from_gmt, int* daylight_saving, bool defaults) {
    int32_t time = 0;
    if (!read_int(m, API_ANSWER_SERVER_TIME, &time)) return false;
    if (server_time != nullptr) *server_time = time;
    int32_t minutes = kDefaultMinutesFromGmt;
    int32_t dst = -1;
    if (version_at_least(session, 2006) && !read_int(m, API_ANSWER_MINUTES_FROM_GMT, &minutes))
        return false;
    if (version_at_least(session, 2013) && !read_int(m, API_ANSWER_IS_DST, &dst)) return false;
    if (minutes_from_gmt != nullptr && (defaults || version_at_least(session, 2006)))
        *minutes_from_gmt = minutes;
    if (daylight_saving != nullptr && (defaults || version_at_least(session, 2013)))
        *daylight_saving = dst;
    return true;
}

int read_query_records(query_definition* qd, cvm_message* m, NamedJobs* named) {
    int count = 0;
    int16_t code = 0;
    while (next_code(m, &code) && code == API_ANSWER_CHACHED_JOB) {
        CachedJob incoming;
        int vx_change = kNotChanged;
        int sched_change = kNotChanged;
        bool read = read_record(m, &incoming, &vx_change, &sched_change);
        int key = 0;
        if (named != nullptr && read && cache_key(incoming.id, &key)) named->keys.insert(key);
        if (named != nullptr && !read) named->whole = false;
        if (!read || !merge(qd->cache, &incoming, vx_change, sched_change)) {
            NL_TRACE("nodelink_init_query : a job record was not merged\n<%s>\n",
                     err_get_error_msg());
        }
        std::free(incoming.vx_info);
        std::free(incoming.sched_info);
        if (!read) break;  // the answer cannot be followed any further
        ++count;
    }
    return count;
}

void drop_unnamed_jobs(query_definition* qd, const NamedJobs& named) {
    if (!named.whole || qd->cache == nullptr) return;
    std::vector<int> gone;
    hash_enum_context* all = hash_enum(qd->cache);
    void* data = nullptr;
    int key = 0;
    while (all != nullptr && hash_get_next(qd->cache, all, &key, &data)) {
        if (named.keys.count(key) == 0) gone.push_back(key);
    }
    hash_free_enum(all);
    for (int job : gone) {
        if (hash_delete(qd->cache, job, &data)) free_cached_job(static_cast<CachedJob*>(data));
    }
}

}  // namespace nodelink

query_definition* nodelink_init_qd(void) {
    auto* qd = new (std::nothrow) query_definition();
    if (qd == nullptr) {
        memory_error("nodelink_init_qd", __LINE__);
        return nullptr;
    }
    qd->first_query = 1;
    qd->cache = hash_init(kCacheBuckets);
    if (qd->cache == nullptr || !conf_allocate_handle(&qd->config)) {
        memory_error("nodelink_init_qd", __LINE__);
        nodelink_free_qd(qd);
        return nullptr;
    }
    return qd;
}

int nodelink_add_section_to_qd(query_definition* qd, const char* section) {
    if (qd == nullptr || qd->config == nullptr)
        return param_error("nodelink_add_section_to_qd", "qd_handle");
    if (section == nullptr || std::strlen(section) >= sizeof qd->current_section)
        return param_error("nodelink_add_section_to_qd", "section");
    std::strcpy(qd->current_section, section);
    return conf_set_section(qd->config, section, nullptr, 0);
}

int nodelink_add_item_to_qd(query_definition* qd, int key_id, const char* value) {
    if (qd == nullptr || qd->config == nullptr)
        return param_error("nodelink_add_item_to_qd", "qd_handle");
    const cf_key_def* found = find_row(key_id);
    if (found == nullptr) return param_error("nodelink_add_item_to_qd", "key_id");
    cf_key_def row{key_id, found->key_name, CF_TYPE_STRING, value != nullptr ? value : "",
                   0,      CF_FLAG_FIELD,   nullptr};
    return conf_add_field_to_section(qd->config, qd->current_section, &row);
}

int nodelink_remove_item_from_qd(query_definition* qd, int key_id) {
    if (qd == nullptr || qd->config == nullptr)
        return param_error("nodelink_remove_item_from_qd", "qd_handle");
    const cf_key_def* found = find_row(key_id);
    if (found == nullptr) return param_error("nodelink_remove_item_from_qd", "key_id");
    return conf_remove_field(qd->config, qd->current_section, found->key_name);
}

int nodelink_free_qd(query_definition* qd) {
    if (qd == nullptr) {
        param_error("nodelink_free_qd", "qd_handle");
        return 1;
    }
    conf_free_handle(&qd->config);
    empty_cache(qd);
    delete qd;
    return 1;
}

query_context* nodelink_init_query(nodelink_session* session, int level, query_definition* qd,
                                   int* server_time, int* minutes_from_gmt, int* daylight_saving) {
    const char* function = "nodelink_init_query";
    if (session == nullptr) return param_error(function, "session"), nullptr;
    if (qd == nullptr) return param_error(function, "query definition"), nullptr;
    if (qd->config == nullptr) return param_error(function, "query configuration"), nullptr;
    if (session->major * 100 + session->minor < 219) {
        nodelink_remove_item_from_qd(qd, kFatherIdKey);
        err_clear_error_stack();
    }
    auto* context = new (std::nothrow) query_context();
    if (context == nullptr) return memory_error(function, __LINE__), nullptr;
    context->qd = qd;
    context->session = session;
    Message message;
    bool ok = build_query(session, qd, level, message, true) && exchange(session, message.get()) &&
              expect_code(message.get(), API_ANSWER_QUERY) &&
              expect_code(message.get(), API_ANSWER_MKDIR_LIST) &&
              read_time_facts(session, message.get(), server_time, minutes_from_gmt,
                              daylight_saving, true);
    if (!ok) {
        delete context;
        return nullptr;
    }
    // Without the cache the server cannot name the jobs that left: its
    // answer is the whole list, and a cached job it leaves out is gone.
    NamedJobs named;
    bool sent_cache = console_sends_cache(session->application_id);
    context->count = read_query_records(qd, message.get(), sent_cache ? nullptr : &named);
    if (!sent_cache) drop_unnamed_jobs(qd, named);
    qd->first_query = 0;
    if (qd->walk != nullptr) hash_free_enum(qd->walk);
    qd->walk = hash_enum(qd->cache);
    return context;
}

int nodelink_query_next_job(query_context* context, char** job_info, int* job_info_length,
                            char** sched_info, int* sched_info_length, int* changed, char* job_id) {
    if (context == nullptr) return param_error("nodelink_query_next_job", "query_context");
    query_definition* qd = context->qd;
    void* data = nullptr;
    int key = 0;
    if (qd->walk == nullptr || !hash_get_next(qd->cache, qd->walk, &key, &data)) {
        err_set_error(ERR_NOJOB);
        return 0;
    }
    auto* job = static_cast<CachedJob*>(data);
    if (job_id != nullptr) std::memcpy(job_id, job->id, sizeof job->id);
    if (changed != nullptr) *changed = job->changed;
    if (job_info != nullptr) *job_info = job->vx_info;
    if (job_info_length != nullptr) *job_info_length = job->vx_info != nullptr ? job->vx_length : 0;
    if (sched_info != nullptr) *sched_info = job->sched_info;
    if (sched_info_length != nullptr)
        *sched_info_length = job->sched_info != nullptr ? job->sched_length : 0;
    ++context->position;
    return 1;
}

int nodelink_get_query_job_count(query_context* context, int* count) {
    if (context == nullptr) return param_error("nodelink_get_query_job_count", "query_context");
    if (count == nullptr) return param_error("nodelink_get_query_job_count", "count");
    *count = context->count;
    return 1;
}

int nodelink_restart_query(query_context* context) {
    if (context == nullptr) return param_error("nodelink_restart_query", "query_context");
    query_definition* qd = context->qd;
    if (qd->walk != nullptr) hash_free_enum(qd->walk);
    qd->walk = hash_enum(qd->cache);
    context->position = 0;
    return qd->walk != nullptr ? 1 : 0;
}

int nodelink_close_query(query_context* context) {
    if (context == nullptr) return param_error("nodelink_close_query", "query_context");
    if (context->qd->walk != nullptr) hash_free_enum(context->qd->walk);
    context->qd->walk = nullptr;
    delete context;
    return 1;
}

int nodelink_get_jobs_list(nodelink_session* session, int level, query_definition* qd,
                           char*** ids) {
    const char* function = "nodelink_get_jobs_list";
    if (session == nullptr) return param_error(function, "session");
    if (qd == nullptr || qd->config == nullptr) return param_error(function, "query definition");
    if (ids == nullptr) return param_error(function, "jobs_list");
    *ids = nullptr;
    qd->first_query = 1;
    empty_cache(qd);
    qd->cache = hash_init(kCacheBuckets);
    if (qd->cache == nullptr) return 0;
    Message message;
    cvm_message* m = nullptr;
    bool ok = build_query(session, qd, level, message, false) &&
              exchange(session, (m = message.get())) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_MKDIR_LIST);
    std::vector<char*> list;
    int16_t code = 0;
    while (ok && next_code(m, &code)) {
        if (code != API_ANSWER_UNIQUE_ID) {
            ok = skip_unknown(m, code);
            continue;
        }
        std::string id;
        char* copy = nullptr;
        ok = get_string(m, &id) && dup_out(id, &copy, function);
        if (ok) {
            if (list.size() % kIdListStep == 0) list.reserve(list.size() + kIdListStep);
            list.push_back(copy);
        }
    }
    auto* array = ok ? static_cast<char**>(std::calloc(list.size() + 1, sizeof(char*))) : nullptr;
    if (array == nullptr) {
        for (char* id : list) std::free(id);
        return ok ? memory_error(function, __LINE__) : 0;
    }
    if (!list.empty()) std::memcpy(array, list.data(), list.size() * sizeof(char*));
    *ids = array;
    return 1;
}

int nodelink_free_jobs_list(char** ids) {
    if (ids == nullptr) return 1;
    for (char** id = ids; *id != nullptr; ++id) std::free(*id);
    std::free(ids);
    return 1;
}
