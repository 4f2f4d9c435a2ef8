// The scheduler job cache: per job the scheduler's last details at two
// levels with their time stamps, so an unchanged job is answered from
// memory.
#include "query/job_cache.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "baselib.h"
#include "connection/protocol.h"
#include "keytables.h"
#include "plantables.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

struct Slot {
    int32_t stamp = 0;
    std::string buffer;
    bool has_buffer = false;
    bool derived = false;  // made from the full slot
};

struct CachedJob {
    Slot basic;
    Slot full;
};

cvh_hash_table* g_jobs = nullptr;
std::once_flag g_made;
// Half of server.conf's default "Jobs Hash Table Size".
constexpr int kDefaultRows = 1000;

void free_sched_cached_job(cvh_hash_table*, void* entry) {
    delete static_cast<CachedJob*>(entry);
}

// A basic buffer cut out of a full one with the scheduler's basic query
// table.
bool derive_basic(const Slot& full, Slot* basic) {
    conf_handle* handle = nullptr;
    char* rendered = nullptr;
    int length = 0;
    bool ok = conf_allocate_handle(&handle) &&
              conf_set_table(handle, get_basic_query_table(), get_Num_BasicQuery()) &&
              conf_use_only_table_on_read(handle, 1) &&
              conf_read_buffer_to_handle(handle, full.buffer.c_str()) &&
              conf_write_buffer(handle, &rendered, &length);
    if (ok) {
        basic->buffer.assign(rendered, static_cast<size_t>(length));
        basic->has_buffer = true;
        basic->derived = true;
        basic->stamp = full.stamp;
    } else {
        dbg_str("sched_get_app_details_by_hash_table - conf error %s\n", err_get_error_msg());
    }
    conf_free_buffer(&rendered);
    if (handle != nullptr) conf_free_handle(&handle);
    return ok;
}

bool fetch(thread_data* state, const CachedJobRequest& job, int32_t level, Slot* slot) {
    char* details = nullptr;
    int32_t length = 0;
    int32_t stamp = 0;
    if (!sa_get_sched_details(state->sa, job.unique_id.c_str(),
                              job.location.empty() ? nullptr : job.location.c_str(), level, &stamp,
                              &details, &length)) {
        return false;
    }
    slot->buffer.assign(details != nullptr ? details : "", details != nullptr ? length : 0);
    slot->has_buffer = true;
    slot->derived = false;
    slot->stamp = stamp;
    sa_free(&details);
    return true;
}

// Holds a row of the cache for the length of a look-up.
class RowLock {
  public:
    RowLock(cvh_hash_table* table, const std::string& key) : table_(table), key_(key) {
        locked_ = cvh_lock_row(table_, key_.c_str()) != 0;
    }
    ~RowLock() {
        if (locked_) cvh_release_row(table_, key_.c_str());
    }
    bool locked() const { return locked_; }

  private:
    cvh_hash_table* table_;
    std::string key_;
    bool locked_;
};

}  // namespace

void create_sched_hash_table(int rows) {
    std::call_once(g_made, [rows] {
        g_jobs = cvh_allocate_hash_table(rows > 0 ? rows : kDefaultRows);
        if (g_jobs != nullptr) cvh_set_appl_cleanup_cb(g_jobs, free_sched_cached_job);
    });
}

int check_job_exists(const std::string& unique_id) {
    if (unique_id.empty()) return 0;
    const char* private_dir = keytables_get_private_dir();
    if (private_dir == nullptr) {
        err_clear_error_stack();
        return 0;
    }
    for (const char* store : {".submit", ".active", ".archive"}) {
        if (access((std::string(private_dir) + "/" + unique_id + store).c_str(), F_OK) == 0) {
            return 1;
        }
    }
    return 0;
}

int delete_sched_hash_entries_by_jobs_list() {
    if (g_jobs == nullptr) {
        err_add_error(GEN_PARAMS, "delete_sched_hash_entries_by_jobs_list", "hash_table");
        return 0;
    }
    cvh_iterator* walk = nullptr;
    if (!cvh_get_iterator(g_jobs, &walk)) return 0;
    cvh_iterator_move_first(walk);
    while (!cvh_iterator_is_eol(walk)) {
        const char* key = cvh_iterator_get_key(walk);
        if (key != nullptr && check_job_exists(key)) {
            cvh_iterator_move_next(walk);
        } else {
            cvh_iterator_remove_node_move_next(walk);
        }
    }
    cvh_free_iterator(&walk);
    return 1;
}

int sched_get_app_details_by_hash_table(thread_data* state, int32_t level,
                                        const CachedJobRequest& job, int32_t* stamp,
                                        std::string* details, bool* deleted) {
    *deleted = false;
    // A server that runs outside the worker keeps a cache of the default size.
    create_sched_hash_table(kDefaultRows);
    if (g_jobs == nullptr) {
        err_add_error(GEN_PARAMS, "sched_get_app_details_by_hash_table", "hash_table");
        return 0;
    }
    RowLock row(g_jobs, job.unique_id);
    if (!row.locked()) return 0;
    auto* entry = static_cast<CachedJob*>(cvh_find_element(g_jobs, job.unique_id.c_str()));
    bool in_cache = entry != nullptr;
    std::unique_ptr<CachedJob> made;
    if (!in_cache) {
        made = std::make_unique<CachedJob>();
        entry = made.get();
    }
    Slot* slot = level == 0 ? &entry->basic : &entry->full;
    if (in_cache && slot->has_buffer && slot->stamp == job.client_stamp) {
        *details = slot->buffer;
        *stamp = slot->stamp;
        return 1;
    }
    if (in_cache && level == 0 && entry->full.has_buffer && entry->full.stamp == job.client_stamp) {
        if (!derive_basic(entry->full, slot)) return 0;
        *details = slot->buffer;
        *stamp = slot->stamp;
        return 1;
    }
    if (!fetch(state, job, level, slot)) {
        *deleted = !check_job_exists(job.unique_id);
        if (in_cache) cvh_remove_from_table(g_jobs, job.unique_id.c_str());
        return 0;
    }
    if (!in_cache) {
        if (!cvh_insert_to_table(g_jobs, job.unique_id.c_str(), entry)) return 0;
        made.release();
    }
    *details = slot->buffer;
    *stamp = slot->stamp;
    return 1;
}

}  // namespace connhub
