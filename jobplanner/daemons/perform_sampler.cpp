// The performance sampler (daemon 500): it samples the counters that
// server.conf's "Performance Server" section lists, every "Scan Interval"
// seconds, and keeps each counter's recent values in a ring file of
// 30-byte records (" <time>,<value> ", -1 for a value that could not be
// had) in the logs directory. performance.cf names the rings, so consoles
// and the interface server read them, and a restarted sampler continues
// them. Its trace follows the section's "Debug Mask" and "Debug File" (a
// name in the logs directory).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "daemons/daemons.h"
#include "keytables.h"
#include "perfcounters.h"

namespace jobplanner {

namespace {

constexpr int kRecordWidth = 30;
constexpr int kDefaultInterval = 60;
constexpr int kDefaultPeriod = 3600;
constexpr int kSmallestRing = 100;  // the ring of an interval below one second
constexpr int kCycleMs = 1000;

// server.conf, "Performance Server".
constexpr int32_t kPathsList = 122;
constexpr int32_t kLogPeriod = 123;
constexpr int32_t kScanInterval = 124;
constexpr int32_t kDebugMask = 125;
constexpr int32_t kDebugFile = 126;
// performance.cf.
constexpr int32_t kPaths = 1;
constexpr int32_t kDescriptions = 2;
constexpr int32_t kScales = 3;
constexpr int32_t kFileNames = 31;
constexpr int32_t kInterval = 32;
constexpr int32_t kLogSize = 33;

struct Item {
    std::string path;
    std::string description;
    int32_t scale = 0;
    std::string ring_name;
    fifo_handle* ring = nullptr;
};

struct Sampler {
    std::vector<Item> items;  // in the order performance.cf lists them
    int interval = kDefaultInterval;
    int period = kDefaultPeriod;
    vxperf::Query query;
    time_t conf_time = 0;
    time_t last_sample = 0;
    bool loaded = false;
    // The trace settings in force and the debug file they opened.
    std::string debug_mask;
    std::string debug_file;
    FILE* debug_output = nullptr;
};

Sampler& sampler() {
    static Sampler instance;
    return instance;
}

// A configuration handle that frees itself.
class Conf {
  public:
    ~Conf() {
        if (handle_ != nullptr) conf_free_handle(&handle_);
    }
    bool bind(std::initializer_list<std::pair<const cf_key_def*, int>> tables) {
        if (!conf_allocate_handle(&handle_) || !conf_set_lock_use_on_handle(handle_, 1)) {
            return false;
        }
        for (const auto& [table, rows] : tables) {
            if (!conf_set_table(handle_, table, rows)) return false;
        }
        return true;
    }
    std::vector<std::string> lines(int32_t constant) {
        std::vector<std::string> result;
        char** list = nullptr;
        if (!conf_get_ml_string_field_by_const(handle_, constant, &list)) {
            err_clear_error_stack();
            return result;
        }
        for (char** at = list; at != nullptr && *at != nullptr; ++at) result.emplace_back(*at);
        return result;
    }
    std::string text(int32_t constant) {
        char* value = nullptr;
        if (!conf_get_string_field_by_const(handle_, constant, &value)) {
            err_clear_error_stack();
            return "";
        }
        return value != nullptr ? value : "";
    }
    int32_t number(int32_t constant, int32_t fallback) {
        int32_t value = fallback;
        if (!conf_get_int_field_by_const(handle_, constant, &value)) {
            err_clear_error_stack();
            return fallback;
        }
        return value;
    }
    conf_handle* get() { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

std::string performance_file() {
    const char* name = keytables_get_performance_file_name();
    return name != nullptr ? name : "";
}

int ring_records(const Sampler& s) {
    return s.interval < 1 ? kSmallestRing : s.period / s.interval + 1;
}

// A ring of the current size under a new unique name in the logs directory.
bool new_ring(const Sampler& s, Item* item) {
    const char* logs = keytables_get_logs_dir();
    char* name = logs != nullptr ? keytables_get_unique_name_in_dir(logs, ".perf") : nullptr;
    if (name == nullptr) return false;
    item->ring_name = name;
    keytables_free(&name);
    // A file fifo keeps one slot free.
    item->ring = fifo_create(ring_records(s) + 1, kRecordWidth, item->ring_name.c_str());
    return item->ring != nullptr;
}

void close_ring(Item* item, bool delete_file) {
    if (item->ring != nullptr) fifo_destroy(item->ring, delete_file ? 1 : 0);
    item->ring = nullptr;
}

// Adds the counter to the query; a counter this host cannot sample is
// left out with the reason on the error stack and in the log.
bool add_counter(Sampler& s, const std::string& path, FILE* log) {
    vxperf::Status status = s.query.add(path);
    if (status == vxperf::Status::kOk) return true;
    err_add_text_error(vxperf::adding_text(status));
    write_log_line(log, "counter <%s> left out: %s", path.c_str(), vxperf::adding_text(status));
    return false;
}

void perform_insert_item(Sampler& s, const std::string& path, FILE* log) {
    for (const Item& item : s.items) {
        if (item.path == path) return;
    }
    Item item;
    item.path = path;
    if (!add_counter(s, path, log)) return;
    if (!new_ring(s, &item)) {
        write_log_line(log, "no ring file for <%s>", path.c_str());
        s.query.remove(path);
        return;
    }
    item.description = s.query.explain(path);
    item.scale = s.query.default_scale(path);
    s.items.push_back(item);
}

void perform_remove_item(Sampler& s, const std::string& path) {
    for (auto it = s.items.begin(); it != s.items.end(); ++it) {
        if (it->path != path) continue;
        close_ring(&*it, true);
        s.query.remove(path);
        s.items.erase(it);
        return;
    }
}

void set_lines(conf_handle* handle, int32_t constant, const std::vector<std::string>& lines) {
    std::vector<char*> list;
    for (const std::string& line : lines) list.push_back(const_cast<char*>(line.c_str()));
    list.push_back(nullptr);
    conf_set_ml_string_field_by_const(handle, constant, list.data(), nullptr);
}

void perform_store(Sampler& s, FILE* log) {
    std::vector<std::string> paths, rings, descriptions, scales;
    for (const Item& item : s.items) {
        paths.push_back(item.path);
        rings.push_back(item.ring_name);
        descriptions.push_back(item.description);
        scales.push_back(std::to_string(item.scale));
    }
    Conf file;
    if (!file.bind({{get_PerformanceTable(), get_Num_Performance()},
                    {get_PerformanceSamplingTable(), get_Num_PerformanceSampling()}})) {
        return;
    }
    set_lines(file.get(), kPaths, paths);
    set_lines(file.get(), kFileNames, rings);
    set_lines(file.get(), kDescriptions, descriptions);
    set_lines(file.get(), kScales, scales);
    conf_set_int_field_by_const(file.get(), kInterval, s.interval);
    conf_set_int_field_by_const(file.get(), kLogSize, s.period);
    if (!conf_write(file.get(), performance_file().c_str())) {
        write_log_line(log, "performance.cf not written: %s", err_get_error_msg());
        err_clear_error_stack();
    }
}

// The counters performance.cf names, continuing their rings.
void perform_load(Sampler& s, FILE* log) {
    std::string path = performance_file();
    Conf file;
    if (!file.bind({{get_PerformanceTable(), get_Num_Performance()},
                    {get_PerformanceSamplingTable(), get_Num_PerformanceSampling()}})) {
        return;
    }
    if (access(path.c_str(), F_OK) != 0 || !conf_read_file_to_handle(file.get(), path.c_str())) {
        err_clear_error_stack();
        perform_store(s, log);  // a first start writes the defaults
        return;
    }
    s.interval = file.number(kInterval, kDefaultInterval);
    s.period = file.number(kLogSize, kDefaultPeriod);
    std::vector<std::string> paths = file.lines(kPaths);
    std::vector<std::string> rings = file.lines(kFileNames);
    std::vector<std::string> descriptions = file.lines(kDescriptions);
    std::vector<std::string> scales = file.lines(kScales);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!add_counter(s, paths[i], log)) continue;
        Item item;
        item.path = paths[i];
        item.description = i < descriptions.size() ? descriptions[i] : "";
        item.scale = i < scales.size() ? std::atoi(scales[i].c_str()) : 0;
        if (i < rings.size()) {
            item.ring_name = rings[i];
            item.ring = fifo_create_from_file(rings[i].c_str());
        }
        if (item.ring == nullptr && !new_ring(s, &item)) {
            s.query.remove(paths[i]);
            continue;
        }
        s.items.push_back(item);
    }
}

// Follows "Paths List", "Scan Interval" and "Log Period": a new interval
// or period replaces every ring, a new list only adds and removes.
void perform_update_info(Sampler& s, const std::vector<std::string>& paths, int interval,
                         int period, FILE* log) {
    if (interval != s.interval || period != s.period) {
        s.interval = interval;
        s.period = period;
        for (Item& item : s.items) {
            close_ring(&item, true);
            s.query.remove(item.path);
        }
        s.items.clear();
    } else {
        std::vector<std::string> gone;
        for (const Item& item : s.items) {
            bool listed = false;
            for (const std::string& path : paths) listed = listed || path == item.path;
            if (!listed) gone.push_back(item.path);
        }
        for (const std::string& path : gone) perform_remove_item(s, path);
    }
    for (const std::string& path : paths) perform_insert_item(s, path, log);
    perform_store(s, log);
}

void close_debug_file(Sampler& s, FILE* log) {
    if (s.debug_output == nullptr) return;
    dbg_set_debug_output(log);
    std::fclose(s.debug_output);
    s.debug_output = nullptr;
    s.debug_file.clear();
}

// Follows "Debug Mask" and "Debug File": a new mask replaces the old one;
// a new file is started afresh and takes the trace, which goes back to the
// daemon's log when the file is no longer named. The setting names a file
// of the logs folder, never a place: an administrator may write it.
void perform_update_trace(Sampler& s, const std::string& mask, const std::string& file, FILE* log) {
    if (mask != s.debug_mask) {
        dbg_clear_debug_mask();
        if (!mask.empty()) dbg_set_debug_mask_string(mask.c_str());
        s.debug_mask = mask;
    }
    if (file == s.debug_file) return;
    close_debug_file(s, log);
    if (file.empty()) return;
    FILE* opened = dbg_open_trace_file(keytables_get_logs_dir(), file.c_str(), nullptr, 0);
    if (opened == nullptr) {
        write_log_line(log, "debug file <%s> not opened: %s", file.c_str(), err_get_error_msg());
        err_clear_error_stack();
        return;
    }
    s.debug_output = opened;
    s.debug_file = file;
    dbg_set_debug_output(opened);
}

void perform_update(Sampler& s, FILE* log) {
    const char* name = keytables_get_config_file_name();
    struct stat facts {};
    if (name == nullptr || stat(name, &facts) != 0 || facts.st_mtime == s.conf_time) return;
    Conf conf;
    if (!conf.bind({{get_ServerConfFileTable(), get_Num_ServerConfFile()}}) ||
        !conf_read_file_to_handle(conf.get(), name)) {
        write_log_line(log, "server.conf not read: %s", err_get_error_msg());
        err_clear_error_stack();
        return;
    }
    perform_update_trace(s, conf.text(kDebugMask), conf.text(kDebugFile), log);
    perform_update_info(s, conf.lines(kPathsList), conf.number(kScanInterval, kDefaultInterval),
                        conf.number(kLogPeriod, kDefaultPeriod), log);
    s.conf_time = facts.st_mtime;
}

void perform_step(Sampler& s, time_t now, FILE* log) {
    if (!s.query.collect()) return;
    for (Item& item : s.items) {
        double value = -1;
        vxperf::Status status = s.query.value(item.path, &value);
        char record[kRecordWidth + 1] = {};
        if (status == vxperf::Status::kOk) {
            snprintf(record, sizeof record, " %ld,%g ", static_cast<long>(now), value);
        } else {
            snprintf(record, sizeof record, " %ld,-1 ", static_cast<long>(now));
            new_dbg_str(kTrace, "%s: %s", item.path.c_str(), vxperf::sampling_text(status));
        }
        if (item.ring != nullptr && !fifo_add(item.ring, record)) {
            write_log_line(log, "ring of <%s> not written", item.path.c_str());
        }
    }
}

// One cycle a second: the configuration is followed at once, a sample is
// taken once the interval has passed.
int perform_cycle(FILE* log) {
    Sampler& s = sampler();
    if (!s.loaded) {
        perform_load(s, log);
        s.loaded = true;
    }
    perform_update(s, log);
    time_t now = time(nullptr);
    int interval = s.interval < 1 ? 1 : s.interval;
    if (s.last_sample == 0 || now - s.last_sample >= interval) {
        perform_step(s, now, log);
        s.last_sample = now;
    }
    err_clear_error_stack();
    return 1;
}

void perform_cleanup() {
    for (Item& item : sampler().items) close_ring(&item, false);
    close_debug_file(sampler(), nullptr);
}

}  // namespace

int perform_server_main(GAhandle) {
    dbg_init_debug("CV_PERFORM_SERVER");
    set_daemon_cleanup(SCHED_DAEMON_PERFORM, perform_cleanup);
    return run_daemon(SCHED_DAEMON_PERFORM, perform_cycle, kCycleMs);
}

}  // namespace jobplanner
