// The scheduler job cache: per job the scheduler's last details at two
// levels with their time stamps, so an unchanged job is answered from
// memory.
#include "query/job_cache.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "baselib.h"
#include "connection/protocol.h"
#include "keytables.h"
#include "plantables.h"
#include "platform/heap.h"
#include "platform/job_files_watch.h"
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

// A job listed once is cached until it is gone from the scheduler's
// stores, which the timed scan checks every ten minutes by default; a busy
// controller passes thousands of jobs in that time. The jobs that are gone
// are also dropped once the cache has grown to twice what it held after
// the last drop, so they never outnumber the live ones by more than a few
// dozen.
constexpr size_t kLeastSweepSize = 64;
std::atomic<size_t> g_entries{0};
std::atomic<size_t> g_sweep_size{kLeastSweepSize};
std::atomic<bool> g_sweeping{false};

void free_sched_cached_job(cvh_hash_table*, void* entry) {
    g_entries.fetch_sub(1, std::memory_order_relaxed);
    delete static_cast<CachedJob*>(entry);
}

void sweep_when_grown() {
    if (g_entries.load(std::memory_order_relaxed) <= g_sweep_size.load(std::memory_order_relaxed))
        return;
    if (g_sweeping.exchange(true, std::memory_order_acquire)) return;
    if (!delete_sched_hash_entries_by_jobs_list()) err_clear_error_stack();
    g_sweeping.store(false, std::memory_order_release);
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

size_t sched_hash_entry_count() {
    return g_entries.load(std::memory_order_relaxed);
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
    g_sweep_size.store(std::max(kLeastSweepSize, 2 * g_entries.load(std::memory_order_relaxed)),
                       std::memory_order_relaxed);
    return 1;
}

namespace {

// The look-up, under its row's lock.
int look_up(thread_data* state, int32_t level, const CachedJobRequest& job, int32_t* stamp,
            std::string* details, bool* deleted) {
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
        // Counted before it can be found, so that a sweep never counts it out first.
        g_entries.fetch_add(1, std::memory_order_relaxed);
        if (!cvh_insert_to_table(g_jobs, job.unique_id.c_str(), entry)) {
            g_entries.fetch_sub(1, std::memory_order_relaxed);
            return 0;
        }
        made.release();
    }
    *details = slot->buffer;
    *stamp = slot->stamp;
    return 1;
}

}  // namespace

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
    int found = look_up(state, level, job, stamp, details, deleted);
    // Outside the row's lock: the sweep takes every row in turn.
    sweep_when_grown();
    return found;
}

bool JobDepartureWatch::start(const std::string& private_dir) {
    if (watch_ >= 0) return true;
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return false;
    if (inotify_add_watch(watch, private_dir.c_str(), IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
        int error = errno;
        close(watch);
        errno = error;
        return false;
    }
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        int error = errno;
        close(watch);
        errno = error;
        return false;
    }
    watch_ = watch;
    wake_ = wake;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& failure) {
        close(watch_);
        close(wake_);
        watch_ = wake_ = -1;
        errno = failure.code().value();
        return false;
    }
    return true;
}

JobDepartureWatch::~JobDepartureWatch() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        if (write(wake_, &one, sizeof one) != sizeof one) thread_.detach();
        if (thread_.joinable()) thread_.join();
    }
    if (watch_ >= 0) close(watch_);
    if (wake_ >= 0) close(wake_);
}

void JobDepartureWatch::run() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kLeastInterval = std::chrono::seconds(1);
    Clock::time_point last{};
    bool pending = false;
    for (;;) {
        int timeout = -1;
        if (pending) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                last + kLeastInterval - Clock::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        pollfd waits[2] = {{watch_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int ready = poll(waits, 2, timeout);
        if (ready < 0 && errno != EINTR) return;
        if ((waits[1].revents & POLLIN) != 0) return;
        if ((waits[0].revents & POLLIN) != 0 && vx::platform::job_files_went(watch_))
            pending = true;
        if (!pending || Clock::now() < last + kLeastInterval) continue;
        // A purge takes many jobs at once: one drop serves them all. A sweep
        // a look-up started is under way: the drop comes a second later.
        last = Clock::now();
        if (g_jobs == nullptr) pending = false;
        if (g_jobs == nullptr || g_sweeping.exchange(true, std::memory_order_acquire)) continue;
        pending = false;
        if (!delete_sched_hash_entries_by_jobs_list()) err_clear_error_stack();
        g_sweeping.store(false, std::memory_order_release);
        drops_.fetch_add(1, std::memory_order_relaxed);
        vx::platform::heap_work_ended();
    }
}

}  // namespace connhub
