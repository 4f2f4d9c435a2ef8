// The process-wide cache of configuration handles, one per file name.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <new>

#include "baselib/string_lists.h"
#include "trace.h"
#include "vx_config_internal.h"

namespace {

constexpr const char* kModule = "cconf";

// What tells a rewritten file: a safe rewrite gives the name a new inode,
// and the modification time (to the nanosecond) and size change too.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    off_t size = 0;

    bool operator==(const FileStamp&) const = default;
};

struct cconf_entry {
    int32_t users = 0;
    cs_critical_section lock{};
    std::string file_name;
    conf_handle* handle = nullptr;
    FileStamp stamp;
    time_t last_access = 0;
    bool removal = false;
};

std::atomic<cvh_hash_table*> g_cache{nullptr};

// Entries of files that were renamed or deleted while nobody held them
// wait for a scan. A process that passes many files (a scheduler daemon
// sees every job file of every store) would keep a handle for each until
// its timed scan; a scan also runs once the cache has grown to twice what
// it held after the last one, so stale entries never outnumber the live
// ones (plus a few dozen) and the scans' cost per entry stays constant.
constexpr size_t kLeastSweepSize = 64;
std::atomic<size_t> g_entries{0};
std::atomic<size_t> g_sweep_size{kLeastSweepSize};
std::atomic<bool> g_sweeping{false};

// Freed handles leave many small free blocks spread over the heap, which
// the allocator keeps unless asked: after every so many dropped entries
// (a few MB) the free pages go back to the system.
constexpr int kDropsPerTrim = 64;
std::atomic<int> g_drops{0};

void note_dropped(int count) {
    if (count <= 0) return;
    if (g_drops.fetch_add(count, std::memory_order_relaxed) + count < kDropsPerTrim) return;
    g_drops.store(0, std::memory_order_relaxed);
    malloc_trim(0);
}

void sweep_when_grown() {
    if (g_entries.load(std::memory_order_relaxed) <= g_sweep_size.load(std::memory_order_relaxed))
        return;
    if (g_sweeping.exchange(true, std::memory_order_acquire)) return;
    char** removed = nullptr;
    if (!cconf_scan_and_clean(&removed)) err_clear_error_stack();
    ml_free(removed);
    g_sweeping.store(false, std::memory_order_release);
}

FileStamp stamp_of(const std::string& name) {
    struct stat facts {};
    if (stat(name.c_str(), &facts) != 0) return {};
    return {facts.st_dev, facts.st_ino, facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec, facts.st_size};
}

void free_entry(cconf_entry* entry) {
    conf_free_handle(&entry->handle);
    cs_delete_critical_section(&entry->lock);
    delete entry;
}

void entry_cleanup(cvh_hash_table*, void* data) {
    g_entries.fetch_sub(1, std::memory_order_relaxed);
    free_entry(static_cast<cconf_entry*>(data));
}

// Reads the file again when it changed since the entry last saw it.
int refresh(cconf_entry* entry) {
    FileStamp now = stamp_of(entry->file_name);
    if (now == entry->stamp) return 1;
    if (!conf_read_file_to_handle(entry->handle, entry->file_name.c_str())) return 0;
    entry->stamp = now;
    entry->last_access = std::time(nullptr);
    return 1;
}

cconf_entry* create_entry(const char* file_name, const cf_key_def* rows, int count) {
    auto* entry = new (std::nothrow) cconf_entry();
    if (entry == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "cconf_allocate_handle", kModule, __LINE__);
        return nullptr;
    }
    cs_initialize_critical_section(&entry->lock);
    bool ok = false;
    try {
        entry->file_name = file_name;
        ok = conf_allocate_handle_use_cs(&entry->handle, 1) &&
             conf_set_table(entry->handle, rows, count) &&
             conf_set_lock_use_on_handle(entry->handle, 1) && refresh(entry);
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "cconf_allocate_handle", kModule, __LINE__);
    }
    if (!ok) {
        free_entry(entry);
        return nullptr;
    }
    return entry;
}

int check_name(const char* file_name, const char* operation) {
    if (file_name != nullptr && file_name[0] != '\0') return 1;
    err_add_error(ERR_GEN_PARAMS, operation, "file_name");
    return 0;
}

cvh_hash_table* cache(const char* operation) {
    cvh_hash_table* table = g_cache.load(std::memory_order_acquire);
    if (table == nullptr) err_add_error(ERR_GEN_PARAMS, operation, "cconf_init");
    return table;
}

// Finds (or makes) the entry of a name and returns it with its entry lock
// held; the row lock is held only while finding.
cconf_entry* lock_entry(cvh_hash_table* table, const char* name, const cf_key_def* rows, int count,
                        bool create) {
    if (!cvh_lock_row(table, name)) return nullptr;
    auto* entry = static_cast<cconf_entry*>(cvh_find_element(table, name));
    if (entry != nullptr && entry->file_name != name) {
        err_add_error(ERR_GEN_GENERAL, "cconf: cache entry under another name");
        entry = nullptr;
    } else if (entry == nullptr && create) {
        entry = create_entry(name, rows, count);
        if (entry != nullptr && !cvh_insert_to_table(table, name, entry)) {
            free_entry(entry);
            entry = nullptr;
        } else if (entry != nullptr) {
            g_entries.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (entry != nullptr) cs_enter_critical_section(&entry->lock);
    cvh_release_row(table, name);
    return entry;
}

// Sets the modification time one second past the later of the noted time
// and now, so every other process's cache sees a change.
time_t move_time_forward(const char* name, time_t noted) {
    time_t now = std::time(nullptr);
    time_t moved = (noted >= now ? noted : now) + 1;
    struct timespec times[2] = {{0, UTIME_NOW}, {moved, 0}};
    if (utimensat(AT_FDCWD, name, times, 0) != 0)
        vx_trace(DBG_BIT_CCONF, "cconf_write_handle - cannot set the time of <%s>\n", name);
    return moved;
}

// The last user's release drops the entry when removal was asked or when
// its file is gone (deleted, or renamed, as a job file moving between
// stores is): nobody opens that name again, and a handle bound to a large
// table is tens of KB, too much to keep for every file a long-running
// process has passed until the next scan.
int release(const char* file_name, bool remove) {
    cvh_hash_table* table = g_cache.load(std::memory_order_acquire);
    if (table == nullptr || !check_name(file_name, "_remove_elt")) return table == nullptr;
    if (!cvh_lock_row(table, file_name)) return 0;
    auto* entry = static_cast<cconf_entry*>(cvh_find_element(table, file_name));
    bool drop = false;
    if (entry != nullptr) {
        cs_enter_critical_section(&entry->lock);
        if (entry->users > 0) --entry->users;
        if (remove) entry->removal = true;
        drop = entry->users == 0 && (remove || access(entry->file_name.c_str(), F_OK) != 0);
        cs_leave_critical_section(&entry->lock);
    }
    if (drop) cvh_remove_from_table(table, file_name);  // frees the entry
    cvh_release_row(table, file_name);
    if (drop) note_dropped(1);
    return 1;
}

}  // namespace

int cconf_init(int rows) {
    cconf_cleanup();
    cvh_hash_table* table = cvh_allocate_hash_table(rows > 0 ? rows : 1);
    if (table == nullptr) return 0;
    cvh_set_appl_cleanup_cb(table, entry_cleanup);
    g_entries.store(0, std::memory_order_relaxed);
    g_sweep_size.store(kLeastSweepSize, std::memory_order_relaxed);
    g_cache.store(table, std::memory_order_release);
    return 1;
}

int cconf_cleanup(void) {
    cvh_hash_table* table = g_cache.exchange(nullptr, std::memory_order_acq_rel);
    if (table != nullptr) cvh_free_hash_table(table);
    return 1;
}

int cconf_dump(void) {
    return cconf_cleanup();
}

int cconf_allocate_handle(conf_handle** handle, const char* file_name, const cf_key_def* rows,
                          int count) {
    if (!check_name(file_name, "cconf_allocate_handle")) return 0;
    if (handle == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "cconf_allocate_handle", "handle");
        return 0;
    }
    cvh_hash_table* table = cache("cconf_allocate_handle");
    if (table == nullptr) return 0;
    cconf_entry* entry = lock_entry(table, file_name, rows, count, true);
    if (entry == nullptr) return 0;
    int ok = refresh(entry);
    entry->removal = !ok;
    if (ok) {
        ++entry->users;
        *handle = entry->handle;
    }
    cs_leave_critical_section(&entry->lock);
    sweep_when_grown();
    return ok;
}

int cconf_free_handle(const char* file_name) {
    release(file_name, false);
    return 1;
}

int cconf_remove_handle(const char* file_name) {
    return release(file_name, true);
}

int cconf_write_handle(const char* file_name) {
    if (!check_name(file_name, "cconf_write_handle")) return 0;
    cvh_hash_table* table = cache("cconf_write_handle");
    if (table == nullptr) return 0;
    cconf_entry* entry = lock_entry(table, file_name, nullptr, 0, false);
    if (entry == nullptr) return 0;
    struct stat facts {};
    time_t noted = stat(file_name, &facts) == 0 ? facts.st_mtim.tv_sec : 0;
    int ok = conf_write(entry->handle, file_name);
    if (ok) {
        entry->last_access = move_time_forward(file_name, noted);
        entry->stamp = stamp_of(entry->file_name);
    }
    cs_leave_critical_section(&entry->lock);
    return ok;
}

int cconf_scan_and_clean(char*** removed) {
    if (removed != nullptr) *removed = nullptr;
    cvh_hash_table* table = g_cache.load(std::memory_order_acquire);
    if (table == nullptr) return 1;
    vx_trace(DBG_BIT_CCONF, "cconf_scan_and_clean - start %ld\n",
             static_cast<long>(std::time(nullptr)));
    cvh_iterator* iterator = nullptr;
    if (!cvh_get_iterator(table, &iterator)) return 0;
    int count = 0;
    int ok = 1;
    cvh_iterator_move_first(iterator);
    while (!cvh_iterator_is_eol(iterator)) {
        auto* entry = static_cast<cconf_entry*>(cvh_iterator_get_user_data(iterator));
        cs_enter_critical_section(&entry->lock);
        bool gone = access(entry->file_name.c_str(), F_OK) != 0;
        if (gone) entry->removal = true;
        bool drop = gone && entry->users == 0;
        if (drop && removed != nullptr && !ml_add_element(removed, entry->file_name.c_str()))
            ok = 0;
        cs_leave_critical_section(&entry->lock);
        if (drop) {
            ++count;
            cvh_iterator_remove_node_move_next(iterator);  // frees the entry
        } else {
            cvh_iterator_move_next(iterator);
        }
    }
    cvh_free_iterator(&iterator);
    note_dropped(count);
    g_sweep_size.store(std::max(kLeastSweepSize, 2 * g_entries.load(std::memory_order_relaxed)),
                       std::memory_order_relaxed);
    vx_trace(DBG_BIT_CCONF, "cconf_scan_and_clean - finish %ld, removed %d\n",
             static_cast<long>(std::time(nullptr)), count);
    return ok;
}

int cconf_set_lock_critical_section(int) {
    vx_trace(DBG_BIT_CCONF, "cconf_set_lock_critical_section - not implemented\n");
    return 1;
}

int cconf_use_only_table(int) {
    vx_trace(DBG_BIT_CCONF, "cconf_use_only_table - not implemented\n");
    return 1;
}
