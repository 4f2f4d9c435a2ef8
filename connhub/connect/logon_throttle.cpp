#include "connect/logon_throttle.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "settings.h"

namespace connhub {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Beyond this many remembered keys the quietest is forgotten first, so a
// stream of invented account names cannot grow the table without bound.
constexpr size_t kMostRecords = 10000;

struct FailureRecord {
    int failures = 0;
    Clock::time_point locked_until{};
    Clock::time_point last{};
};

std::mutex g_mutex;
// Told when a logon succeeds: that forgets its keys, so attempts waiting
// behind the ones it was in flight with may go on at once.
std::condition_variable g_forgotten;
std::map<std::string, FailureRecord> g_records;

std::optional<long> setting_number(const char* name) {
    std::optional<std::string> text = settings::machine_value(name);
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    long value = std::strtol(text->c_str(), &end, 10);
    if (end == text->c_str() || *end != '\0' || value < 0) return std::nullopt;
    return value;
}

milliseconds seconds_setting(const char* name, milliseconds fallback) {
    std::optional<long> value = setting_number(name);
    return value ? milliseconds(std::min(*value, 86400L) * 1000) : fallback;
}

// The wait after the n-th failure beyond the free ones: doubling from the
// first delay, never beyond the longest.
milliseconds delay_after(int excess, const ThrottleSettings& settings) {
    milliseconds delay = settings.first_delay;
    for (int i = 1; i < excess && delay < settings.longest_delay; ++i) delay *= 2;
    return std::min(delay, settings.longest_delay);
}

void forget_quiet(Clock::time_point now, const ThrottleSettings& settings) {
    for (auto at = g_records.begin(); at != g_records.end();) {
        bool quiet =
            now - at->second.last >= settings.forget_after && now >= at->second.locked_until;
        at = quiet ? g_records.erase(at) : std::next(at);
    }
}

FailureRecord& record_of(const std::string& key, Clock::time_point now,
                         const ThrottleSettings& settings) {
    auto found = g_records.find(key);
    if (found != g_records.end()) return found->second;
    if (g_records.size() >= kMostRecords) forget_quiet(now, settings);
    if (g_records.size() >= kMostRecords) {
        auto quietest = std::min_element(
            g_records.begin(), g_records.end(),
            [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        g_records.erase(quietest);
    }
    return g_records[key];
}

// How long the keys must still wait; zero when the attempt may go on.
milliseconds wait_for(const std::vector<std::string>& keys, Clock::time_point now) {
    milliseconds wait{0};
    for (const std::string& key : keys) {
        auto found = g_records.find(key);
        if (found == g_records.end() || found->second.locked_until <= now) continue;
        wait = std::max(wait, std::chrono::ceil<milliseconds>(found->second.locked_until - now));
    }
    return wait;
}

// Counts the attempt as a failure of each key until it proves otherwise.
void reserve(const std::vector<std::string>& keys, Clock::time_point now,
             const ThrottleSettings& settings) {
    for (const std::string& key : keys) {
        FailureRecord& record = record_of(key, now, settings);
        if (now - record.last >= settings.forget_after) record.failures = 0;
        ++record.failures;
        record.last = now;
        int excess = record.failures - settings.free_failures;
        if (excess > 0) record.locked_until = now + delay_after(excess, settings);
    }
}

}  // namespace

ThrottleSettings ThrottleSettings::read() {
    ThrottleSettings settings;
    if (std::optional<long> free = setting_number("LogonFreeFailures"))
        settings.free_failures = static_cast<int>(std::min(*free, 1000L));
    settings.first_delay = seconds_setting("LogonFailureDelay", settings.first_delay);
    settings.longest_delay = seconds_setting("LogonFailureDelayMax", settings.longest_delay);
    settings.longest_delay = std::max(settings.longest_delay, settings.first_delay);
    settings.forget_after = seconds_setting("LogonFailureReset", settings.forget_after);
    if (std::optional<long> least = setting_number("LogonFailureAnswerTime"))
        settings.least_answer = milliseconds(std::min(*least, 60000L));
    return settings;
}

LogonAttempt::LogonAttempt(const std::string& peer_address, const std::string& account)
    : keys_{"address:" + peer_address, "account:" + account},
      settings_(ThrottleSettings::read()),
      started_(Clock::now()) {
    // A turn is at most the longest delay away unless others keep taking
    // it; then the attempt gives up after two.
    Clock::time_point deadline = started_ + 2 * settings_.longest_delay;
    std::unique_lock<std::mutex> lock(g_mutex);
    for (;;) {
        Clock::time_point now = Clock::now();
        milliseconds wait = wait_for(keys_, now);
        if (wait.count() == 0) {
            reserve(keys_, now, settings_);
            admitted_ = true;
            break;
        }
        // Waiters take turns: each wakes when the lock it saw ends, or when
        // a logon succeeds and forgets the keys (the lock may only stand
        // for attempts still in flight, such as the parallel streams of
        // one job), and looks again, since another may have taken the turn
        // meanwhile.
        if (now + wait > deadline) break;
        g_forgotten.wait_for(lock, wait);
    }
    started_ = Clock::now();
}

LogonAttempt::~LogonAttempt() {
    if (!settled_) failed();
}

void LogonAttempt::succeeded() {
    settled_ = true;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const std::string& key : keys_) g_records.erase(key);
    }
    g_forgotten.notify_all();
}

void LogonAttempt::failed() {
    if (settled_) return;
    settled_ = true;
    std::this_thread::sleep_until(started_ + settings_.least_answer);
}

}  // namespace connhub
