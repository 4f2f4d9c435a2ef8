// Process start times and unique process ids, read from /proc.
#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vx::platform::process {

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 116444736000000000ULL;
constexpr uint64_t kIntervalsPerSecond = 10000000ULL;

bool read_small_file(const char* path, std::string* text) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    text->clear();
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text->append(buffer, static_cast<size_t>(got));
    int code = errno;
    close(fd);
    errno = code;
    return got == 0;
}

// The boot time in seconds since 1970, read once: ids made by one process
// stay comparable even when the clock is set while it runs.
bool boot_time(uint64_t* seconds) {
    static std::atomic<uint64_t> cached{0};
    uint64_t value = cached.load(std::memory_order_relaxed);
    if (value == 0) {
        std::string text;
        if (!read_small_file("/proc/stat", &text)) return false;
        size_t at = text.find("\nbtime ");
        if (at == std::string::npos) {
            errno = ENODATA;
            return false;
        }
        value = std::strtoull(text.c_str() + at + 7, nullptr, 10);
        cached.store(value, std::memory_order_relaxed);
    }
    *seconds = value;
    return true;
}

// The state letter, the start ticks and the parent from /proc/<pid>/stat.
// The command name may hold blanks and parentheses: the fields follow its
// last ")".
bool read_stat(pid_t pid, char* state, uint64_t* ticks, pid_t* parent = nullptr) {
    if (pid <= 0) {
        errno = ESRCH;
        return false;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::string text;
    if (!read_small_file(path, &text)) {
        if (errno == ENOENT) errno = ESRCH;
        return false;
    }
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) {
        errno = ENODATA;
        return false;
    }
    const char* at = text.c_str() + close + 2;
    *state = *at;
    if (parent != nullptr) *parent = static_cast<pid_t>(std::strtol(at + 1, nullptr, 10));
    for (int field = 0; field < 19 && at != nullptr; ++field) {
        at = std::strchr(at, ' ');
        if (at != nullptr) ++at;
    }
    if (at == nullptr) {
        errno = ENODATA;
        return false;
    }
    *ticks = std::strtoull(at, nullptr, 10);
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parse_hex(std::string_view text, uint64_t* value) {
    uint64_t result = 0;
    for (char c : text) {
        int digit = hex_digit(c);
        if (digit < 0) return false;
        result = (result << 4) | static_cast<uint64_t>(digit);
    }
    *value = result;
    return true;
}

}  // namespace

bool start_time(pid_t pid, uint64_t* filetime) {
    char state = 0;
    uint64_t ticks = 0;
    uint64_t boot = 0;
    if (!read_stat(pid, &state, &ticks) || !boot_time(&boot)) return false;
    static const long ticks_per_second = sysconf(_SC_CLK_TCK);
    uint64_t per_second = ticks_per_second > 0 ? static_cast<uint64_t>(ticks_per_second) : 100;
    *filetime = kEpochDifference + boot * kIntervalsPerSecond +
                ticks / per_second * kIntervalsPerSecond +
                ticks % per_second * (kIntervalsPerSecond / per_second);
    return true;
}

bool parent_of(pid_t pid, pid_t* parent) {
    char state = 0;
    uint64_t ticks = 0;
    return read_stat(pid, &state, &ticks, parent);
}

bool is_running(pid_t pid) {
    char state = 0;
    uint64_t ticks = 0;
    return read_stat(pid, &state, &ticks) && state != 'Z' && state != 'X' && state != 'x';
}

std::string unique_id(pid_t pid, uint64_t filetime) {
    char text[kUniqueIdLength + 1];
    std::snprintf(text, sizeof text, "%016" PRIX64 "%08" PRIX32 "%08" PRIX32,
                  static_cast<uint64_t>(static_cast<uint32_t>(pid)),
                  static_cast<uint32_t>(filetime >> 32), static_cast<uint32_t>(filetime));
    return text;
}

bool parse_unique_id(std::string_view text, pid_t* pid, uint64_t* filetime) {
    uint64_t number = 0;
    if (text.size() != kUniqueIdLength || !parse_hex(text.substr(0, 16), &number) ||
        !parse_hex(text.substr(16), filetime) || number == 0 || number > 0x7FFFFFFF) {
        return false;
    }
    *pid = static_cast<pid_t>(number);
    return true;
}

bool unique_id_of(pid_t pid, std::string* id) {
    uint64_t filetime = 0;
    if (!start_time(pid, &filetime)) return false;
    *id = unique_id(pid, filetime);
    return true;
}

Match match_unique_id(std::string_view id) {
    pid_t pid = 0;
    uint64_t recorded = 0;
    if (!parse_unique_id(id, &pid, &recorded)) return Match::kOther;
    char state = 0;
    uint64_t ticks = 0;
    if (!read_stat(pid, &state, &ticks)) return errno == ESRCH ? Match::kGone : Match::kOther;
    uint64_t now = 0;
    if (!start_time(pid, &now) || now != recorded) return Match::kOther;
    return state == 'Z' || state == 'X' || state == 'x' ? Match::kGone : Match::kRunning;
}

}  // namespace vx::platform::process
