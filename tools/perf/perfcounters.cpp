#include "perfcounters.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace vxperf {

namespace {

// The raw figures of one instance; what each index holds is the object's.
using Raw = std::vector<double>;
using Instances = std::map<std::string, Raw>;

// How a counter comes from the raw figures.
enum class Kind {
    kInstant,       // raw[a]
    kRate,          // (raw[a] + raw[b]) per second
    kShare,         // 100 * delta raw[a] / delta raw[b]
    kTicksPercent,  // 100 * delta raw[a] in clock ticks per second
};

struct CounterDef {
    const char* name;
    Kind kind;
    int a;
    int b;  // the second figure of a sum or the whole of a share; -1 when none
    int32_t scale;
    const char* explain;
};

struct ObjectDef {
    const char* name;
    bool has_instances;
    std::vector<CounterDef> counters;
    Instances (*read)();
};

// A /proc file whole (their sizes are not known before reading).
std::string read_file(const char* path) {
    std::string text;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

// The numbers of a line after its first word, parsed in place.
std::vector<double> numbers_after(const char* at, const char* end, size_t limit) {
    std::vector<double> values;
    while (at < end && values.size() < limit) {
        char* next = nullptr;
        double value = std::strtod(at, &next);
        if (next == at) break;
        values.push_back(value);
        at = next;
    }
    return values;
}

// Processor: user, privileged, idle and all time, in clock ticks.
Instances read_processors() {
    Instances result;
    std::string text = read_file("/proc/stat");
    const char* at = text.c_str();
    const char* end = at + text.size();
    while (at < end && std::strncmp(at, "cpu", 3) == 0) {
        const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
        if (line_end == nullptr) line_end = end;
        const char* name_end = at;
        while (name_end < line_end && *name_end != ' ') ++name_end;
        std::string name(at + 3, name_end);
        std::vector<double> v = numbers_after(name_end, line_end, 8);
        v.resize(8, 0.0);
        // user nice system idle iowait irq softirq steal
        double total = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
        result[name.empty() ? "_Total" : name] = {v[0] + v[1], v[2] + v[5] + v[6], v[3] + v[4],
                                                  total};
        at = line_end + 1;
    }
    return result;
}

// Memory: available, cached and committed bytes.
Instances read_memory() {
    std::string text = read_file("/proc/meminfo");
    auto bytes_of = [&text](const char* key) {
        size_t at = text.find(key);
        return at == std::string::npos
                   ? 0.0
                   : std::strtod(text.c_str() + at + std::strlen(key), nullptr) * 1024;
    };
    return {
        {"", {bytes_of("\nMemAvailable:"), bytes_of("\nCached:"), bytes_of("\nCommitted_AS:")}}};
}

// PhysicalDisk: reads, bytes read, writes, bytes written.
Instances read_disks() {
    Instances result;
    Raw total(4, 0.0);
    std::string text = read_file("/proc/diskstats");
    const char* at = text.c_str();
    const char* end = at + text.size();
    while (at < end) {
        const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
        if (line_end == nullptr) line_end = end;
        std::vector<double> ids = numbers_after(at, line_end, 2);
        const char* name_at = at;
        for (int field = 0; field < 2; ++field) {
            while (name_at < line_end && *name_at == ' ') ++name_at;
            while (name_at < line_end && *name_at != ' ') ++name_at;
        }
        while (name_at < line_end && *name_at == ' ') ++name_at;
        const char* name_end = name_at;
        while (name_end < line_end && *name_end != ' ') ++name_end;
        std::string name(name_at, name_end);
        // reads, merged, sectors read, ms reading, writes, merged, sectors written
        std::vector<double> v = numbers_after(name_end, line_end, 7);
        at = line_end + 1;
        if (ids.size() < 2 || name.empty() || v.size() < 7) continue;
        Raw raw = {v[0], v[2] * 512, v[4], v[6] * 512};
        for (size_t i = 0; i < raw.size(); ++i) total[i] += raw[i];
        result[name] = raw;
    }
    result["_Total"] = total;
    return result;
}

// Network Interface: bytes received, bytes sent, packets received, sent.
Instances read_interfaces() {
    Instances result;
    std::string text = read_file("/proc/net/dev");
    const char* at = text.c_str();
    const char* end = at + text.size();
    while (at < end) {
        const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
        if (line_end == nullptr) line_end = end;
        const char* colon = static_cast<const char*>(std::memchr(at, ':', line_end - at));
        if (colon != nullptr) {
            const char* name_at = at;
            while (name_at < colon && *name_at == ' ') ++name_at;
            std::vector<double> v = numbers_after(colon + 1, line_end, 10);
            v.resize(10, 0.0);
            result[std::string(name_at, colon)] = {v[0], v[8], v[1], v[9]};
        }
        at = line_end + 1;
    }
    return result;
}

// Process, by program name: processor ticks, resident bytes, threads.
Instances read_processes() {
    Instances result;
    Raw total(3, 0.0);
    static const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return result;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::string text = read_file(("/proc/" + std::string(entry->d_name) + "/stat").c_str());
        size_t open = text.find('(');
        size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::string name = text.substr(open + 1, close - open - 1);
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> rest;
        for (std::string field; fields >> field;) rest.push_back(field);
        // After the name: state is field 3; utime 14, stime 15, threads 20,
        // rss 24 (counted from 1 over the whole line).
        if (rest.size() < 22) continue;
        Raw raw = {std::atof(rest[11].c_str()) + std::atof(rest[12].c_str()),
                   std::atof(rest[21].c_str()) * page, std::atof(rest[17].c_str())};
        Raw& sum = result[name];
        sum.resize(3, 0.0);
        for (size_t i = 0; i < raw.size(); ++i) {
            sum[i] += raw[i];
            total[i] += raw[i];
        }
    }
    closedir(proc);
    result["_Total"] = total;
    return result;
}

// System: context switches, runnable threads, seconds up, threads.
Instances read_system() {
    std::string stat = read_file("/proc/stat");
    auto value_of = [&stat](const char* key) {
        size_t at = stat.find(key);
        return at == std::string::npos ? 0.0
                                       : std::strtod(stat.c_str() + at + std::strlen(key), nullptr);
    };
    double switches = value_of("\nctxt ");
    double running = value_of("\nprocs_running ");
    double up = std::atof(read_file("/proc/uptime").c_str());
    std::string load = read_file("/proc/loadavg");
    size_t slash = load.find('/');
    double threads = slash == std::string::npos ? 0 : std::atof(load.c_str() + slash + 1);
    return {{"", {switches, running, up, threads}}};
}

const std::vector<ObjectDef>& object_defs() {
    static const std::vector<ObjectDef> defs = {
        {"Processor",
         true,
         {{"% Processor Time", Kind::kShare, -1, 3, 0, "The share of time the processor was busy."},
          {"% User Time", Kind::kShare, 0, 3, 0, "The share of time spent in user mode."},
          {"% Privileged Time", Kind::kShare, 1, 3, 0, "The share of time spent in the kernel."},
          {"% Idle Time", Kind::kShare, 2, 3, 0, "The share of time the processor was idle."}},
         read_processors},
        {"Memory",
         false,
         {{"Available Bytes", Kind::kInstant, 0, -1, -6,
           "Memory available to programs without swapping, in bytes."},
          {"Available MBytes", Kind::kInstant, 0, -1, 0,
           "Memory available to programs without swapping, in mebibytes."},
          {"Cache Bytes", Kind::kInstant, 1, -1, -6, "Memory used by the page cache, in bytes."},
          {"Committed Bytes", Kind::kInstant, 2, -1, -6,
           "Memory committed to programs, in bytes."}},
         read_memory},
        {"PhysicalDisk",
         true,
         {{"Disk Reads/sec", Kind::kRate, 0, -1, 0, "Read operations per second."},
          {"Disk Read Bytes/sec", Kind::kRate, 1, -1, -4, "Bytes read per second."},
          {"Disk Writes/sec", Kind::kRate, 2, -1, 0, "Write operations per second."},
          {"Disk Write Bytes/sec", Kind::kRate, 3, -1, -4, "Bytes written per second."},
          {"Disk Bytes/sec", Kind::kRate, 1, 3, -4, "Bytes read and written per second."}},
         read_disks},
        {"Network Interface",
         true,
         {{"Bytes Received/sec", Kind::kRate, 0, -1, -4, "Bytes received per second."},
          {"Bytes Sent/sec", Kind::kRate, 1, -1, -4, "Bytes sent per second."},
          {"Bytes Total/sec", Kind::kRate, 0, 1, -4, "Bytes received and sent per second."},
          {"Packets/sec", Kind::kRate, 2, 3, 0, "Packets received and sent per second."}},
         read_interfaces},
        {"Process",
         true,
         {{"% Processor Time", Kind::kTicksPercent, 0, -1, 0,
           "The share of a processor's time the process used."},
          {"Working Set", Kind::kInstant, 1, -1, -5, "Resident memory of the process, in bytes."},
          {"Thread Count", Kind::kInstant, 2, -1, 0, "Threads of the process."}},
         read_processes},
        {"System",
         false,
         {{"Context Switches/sec", Kind::kRate, 0, -1, -2, "Context switches per second."},
          {"Processor Queue Length", Kind::kInstant, 1, -1, 1, "Threads ready to run."},
          {"System Up Time", Kind::kInstant, 2, -1, -5, "Seconds since the system started."},
          {"Threads", Kind::kInstant, 3, -1, -2, "Threads on the system."}},
         read_system},
    };
    return defs;
}

const ObjectDef* find_object(const std::string& name) {
    for (const ObjectDef& def : object_defs()) {
        if (name == def.name) return &def;
    }
    return nullptr;
}

const CounterDef* find_counter(const ObjectDef& object, const std::string& name) {
    for (const CounterDef& def : object.counters) {
        if (name == def.name) return &def;
    }
    return nullptr;
}

double figure(const Raw& raw, int index) {
    return index >= 0 && static_cast<size_t>(index) < raw.size() ? raw[static_cast<size_t>(index)]
                                                                 : 0.0;
}

}  // namespace

const char* adding_text(Status status) {
    switch (status) {
        case Status::kOk:
            return "";
        case Status::kBadCounterName:
            return "The counter name path string could not be parsed or interpreted.";
        case Status::kNoCounterName:
            return "An empty counter name path string was passed in.";
        case Status::kNoObject:
            return "The specified object could not be found.";
        case Status::kNoCounter:
            return "The specified counter was not found.";
        case Status::kNoInstance:
            return "The specified instance was not found in the object.";
        case Status::kInvalidData:
            break;
    }
    return "The specified counter does not contain valid data or a successful status code.";
}

const char* sampling_text(Status status) {
    switch (status) {
        case Status::kOk:
            return "";
        case Status::kBadCounterName:
            return "The counter path format is incorrect.";
        case Status::kNoCounterName:
            return "No counter name was specified in the query.";
        case Status::kNoObject:
            return "The specified machine was found, but no matching performance object was "
                   "found on that machine.";
        case Status::kNoCounter:
            return "The specified counter was not found in the specified object.";
        case Status::kNoInstance:
            return "The specified instance was not found in the object.";
        case Status::kInvalidData:
            break;
    }
    return "The counter was successfully found, but the data returned is not valid.";
}

std::vector<std::string> objects() {
    std::vector<std::string> names;
    for (const ObjectDef& def : object_defs()) names.emplace_back(def.name);
    return names;
}

bool counters(const std::string& object, std::vector<std::string>* names) {
    const ObjectDef* def = find_object(object);
    if (def == nullptr) return false;
    names->clear();
    for (const CounterDef& counter : def->counters) names->emplace_back(counter.name);
    return true;
}

bool instances(const std::string& object, std::vector<std::string>* names) {
    const ObjectDef* def = find_object(object);
    if (def == nullptr) return false;
    names->clear();
    if (!def->has_instances) return true;
    for (const auto& [name, raw] : def->read()) names->push_back(name);
    return true;
}

Status parse_path(const std::string& path, CounterPath* parsed) {
    if (path.empty()) return Status::kNoCounterName;
    if (path[0] != '\\' || path.compare(0, 2, "\\\\") == 0) return Status::kBadCounterName;
    size_t last = path.rfind('\\');
    if (last == 0 || last + 1 >= path.size()) return Status::kBadCounterName;
    std::string object = path.substr(1, last - 1);
    parsed->counter = path.substr(last + 1);
    parsed->instance.clear();
    size_t open = object.find('(');
    if (open != std::string::npos) {
        if (object.back() != ')' || open == 0) return Status::kBadCounterName;
        parsed->instance = object.substr(open + 1, object.size() - open - 2);
        if (parsed->instance.empty()) return Status::kBadCounterName;
        object.resize(open);
    }
    parsed->object = object;
    return Status::kOk;
}

// ---- Query -------------------------------------------------------------------

struct Query::State {
    struct Entry {
        CounterPath path;
        const ObjectDef* object = nullptr;
        const CounterDef* counter = nullptr;
    };
    std::map<std::string, Entry> entries;
    // Per object: the last two collections and their times.
    std::map<std::string, Instances> now;
    std::map<std::string, Instances> before;
    double now_time = 0;
    double before_time = 0;
    int collections = 0;
};

Query::Query() : state_(std::make_unique<State>()) {}
Query::~Query() = default;

Status Query::add(const std::string& path) {
    State::Entry entry;
    Status parsed = parse_path(path, &entry.path);
    if (parsed != Status::kOk) return parsed;
    entry.object = find_object(entry.path.object);
    if (entry.object == nullptr) return Status::kNoObject;
    entry.counter = find_counter(*entry.object, entry.path.counter);
    if (entry.counter == nullptr) return Status::kNoCounter;
    if (entry.object->has_instances != !entry.path.instance.empty()) return Status::kNoInstance;
    if (entry.object->has_instances) {
        Instances present = entry.object->read();
        if (present.find(entry.path.instance) == present.end()) return Status::kNoInstance;
    }
    state_->entries[path] = entry;
    return Status::kOk;
}

void Query::remove(const std::string& path) {
    state_->entries.erase(path);
}

std::string Query::explain(const std::string& path) const {
    auto found = state_->entries.find(path);
    return found == state_->entries.end() ? "" : found->second.counter->explain;
}

int32_t Query::default_scale(const std::string& path) const {
    auto found = state_->entries.find(path);
    return found == state_->entries.end() ? 0 : found->second.counter->scale;
}

bool Query::collect() {
    std::set<const ObjectDef*> wanted;
    for (const auto& [path, entry] : state_->entries) wanted.insert(entry.object);
    state_->before = std::move(state_->now);
    state_->before_time = state_->now_time;
    state_->now.clear();
    for (const ObjectDef* object : wanted) state_->now[object->name] = object->read();
    state_->now_time =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    ++state_->collections;
    return true;
}

Status Query::value(const std::string& path, double* value) const {
    auto found = state_->entries.find(path);
    if (found == state_->entries.end()) return Status::kBadCounterName;
    const State::Entry& entry = found->second;
    const CounterDef& counter = *entry.counter;
    auto instance_of = [&](const std::map<std::string, Instances>& collection) -> const Raw* {
        auto object = collection.find(entry.object->name);
        if (object == collection.end()) return nullptr;
        auto instance = object->second.find(entry.path.instance);
        return instance == object->second.end() ? nullptr : &instance->second;
    };
    const Raw* now = instance_of(state_->now);
    if (now == nullptr)
        return state_->collections == 0 ? Status::kInvalidData : Status::kNoInstance;
    if (counter.kind == Kind::kInstant) {
        *value = figure(*now, counter.a);
        if (std::strcmp(counter.name, "Available MBytes") == 0) *value /= 1024 * 1024;
        return Status::kOk;
    }
    const Raw* before = instance_of(state_->before);
    double seconds = state_->now_time - state_->before_time;
    if (before == nullptr || seconds <= 0) return Status::kInvalidData;
    auto delta = [&](int index) { return figure(*now, index) - figure(*before, index); };
    switch (counter.kind) {
        case Kind::kRate:
            *value = (delta(counter.a) + (counter.b >= 0 ? delta(counter.b) : 0.0)) / seconds;
            break;
        case Kind::kShare: {
            double whole = delta(counter.b);
            if (whole <= 0) return Status::kInvalidData;
            // "% Processor Time" is what was not idle.
            double part = counter.a >= 0 ? delta(counter.a) : whole - delta(2);
            *value = 100.0 * part / whole;
            break;
        }
        case Kind::kTicksPercent:
            *value =
                100.0 * delta(counter.a) / (static_cast<double>(sysconf(_SC_CLK_TCK)) * seconds);
            break;
        case Kind::kInstant:
            break;
    }
    if (*value < 0) *value = 0;  // a counter that went back (a device replaced)
    return Status::kOk;
}

}  // namespace vxperf
