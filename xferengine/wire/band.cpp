// The bandwidth limit.
#include "wire/band.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/m_type.h"
#include "core/verify.h"
#include "frame/module_frame.h"
#include "session/login.h"
#include "xferengine.h"

namespace {

using namespace zl;

// Joins whole seconds and nanoseconds into one double: 5 s and 250000000 ns give 5.25.
double real_clock() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// One clock for the whole process, whereas the limit's state is kept apart by st().
BandClock g_clock = real_clock;

// In rate mode `volume` and `start` run on from the first band_start(), and the previous_* fields
// mark where the last calculation stood, so each pause covers only what came since. In ratio mode
// band_start() moves `start` at every calculation.
struct BandState {
    int rate = 0;
    double start = 0;
    long long volume = 0;
    bool enabled = false;
    int next_pause = 0;
    double ratio = 1.0;
    int mode = 0;  // 0 rate, 1 ratio
    int previous_pause = 0;
    bool ignore_acks = false;
    std::string current_frame;
    std::string setting;
    bool has_frames = false;
    double carry = 0;
    long long total_pauses = 0;
    int last_pause = 0;
    long long previous_volume = 0;
    double previous_elapsed = 0;
    bool first = true;
};

ZL_MODULE_FRAME(band, BandState)

BandState& st() {
    // Stands in when there is no module frame, so callers get a usable state instead of a null
    // pointer; each thread has its own, and it starts disabled.
    static thread_local BandState fallback;
    BandState* s = band_local_vars();
    return s != nullptr ? *s : fallback;
}

struct Value {
    bool valid = false;
    int mode = 0;
    int rate = 0;
    double ratio = 1.0;
};

// One value: "N%", or a decimal number with optional K or M and b or B.
Value band_calc_value(const std::string& text) {
    Value v;
    if (text.empty()) return v;
    if (text.back() == '%') {
        std::string digits = text.substr(0, text.size() - 1);
        if (digits.empty()) return v;
        for (char c : digits)
            if (!std::isdigit(static_cast<unsigned char>(c))) return v;
        // "50%" gives 0.5. "0%" and "150%" are accepted but become 1, the full line, for which the
        // ratio formula owes no pause.
        double ratio = std::atoi(digits.c_str()) * 0.01;
        if (ratio > 1 || ratio <= 0) ratio = 1;
        v.valid = true;
        v.mode = 1;
        v.ratio = ratio;
        return v;
    }
    size_t end = text.size();
    // The suffixes are peeled off from the end, so the unit letter must follow the multiplier.
    // "8K" is 8 * 1024 * 0.125 = 1024 bytes per second, while "8KB" is 8192. A lower-case "k" is
    // not peeled and fails the digit check below.
    double unit = 0.125;  // bits unless "B"
    if (text[end - 1] == 'b' || text[end - 1] == 'B') {
        unit = text[end - 1] == 'B' ? 1.0 : 0.125;
        --end;
    }
    double multiplier = 1;
    if (end > 0 && (text[end - 1] == 'K' || text[end - 1] == 'M')) {
        multiplier = text[end - 1] == 'K' ? 1024.0 : 1048576.0;
        --end;
    }
    std::string number = text.substr(0, end);
    if (number.empty()) return v;
    bool point = false;
    bool digits = false;
    for (char c : number) {
        if (c == '.' && !point) {
            point = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else {
            return v;
        }
    }
    // ".5" passes; "." and "5." do not.
    if (!digits || number.back() == '.') return v;
    v.valid = true;
    v.mode = 0;
    v.rate = static_cast<int>(std::strtod(number.c_str(), nullptr) * multiplier * unit);
    return v;
}

// The iterator takes no handle, so its position lives outside this function; copying all items out
// first leaves callers free to work on them without disturbing it.
std::vector<std::string> setting_items(const char* setting) {
    std::vector<std::string> items;
    cli_init_qual_iterator(setting);
    std::vector<char> item(8192);
    while (cli_qual_iterator_next(item.data(), item.size())) items.emplace_back(item.data());
    return items;
}

// Pauses are whole seconds. What is owed beyond them is carried to the next
// pause, and so is time spent beyond what was owed (a sleep that
// overshot, a slow send), up to one second of it: a coin that rounded
// each fraction up or down, and credit dropped when larger than the next
// pause, made the rate miss the limit by a quarter and more on a loaded
// machine; more credit would let a long stall end in a burst.
constexpr double kMaxCredit = 1.0;

// Turns owed seconds into a whole pause and keeps the rest. With no carry, 1.6 gives 1 and carries
// 0.6; another 1.6 then makes 2.2, giving 2 and carrying 0.2. An x of -3 gives 0 and carries only
// -1.
int round_pause(BandState& s, double x) {
    double owed = x + s.carry;
    if (owed < 0) {
        s.carry = std::max(owed, -kMaxCredit);
        return 0;
    }
    int pause = static_cast<int>(owed);
    s.carry = owed - pause;
    return pause;
}

}  // namespace

namespace zl {

void band_set_clock(BandClock clock) {
    g_clock = clock != nullptr ? clock : real_clock;
}

// The first item with a valid value whose frame, if it names one, passes tframe() decides, so the
// order of items matters. When none fits, mode, rate and ratio keep their earlier values.
void band_calc_BPS_value(const char* setting) {
    BandState& s = st();
    s.setting = setting != nullptr ? setting : "";
    for (const std::string& item : setting_items(s.setting.c_str())) {
        size_t blank = item.find(' ');
        Value v = band_calc_value(item.substr(0, blank));
        if (!v.valid) continue;
        if (blank == std::string::npos) {
            s.has_frames = false;
        } else {
            s.has_frames = true;
            std::string frame = item.substr(blank + 1);
            if (tframe(frame.c_str()) != 1) continue;
            s.current_frame = frame;
        }
        s.mode = v.mode;
        if (v.mode == 1) {
            s.ratio = v.ratio;
        } else {
            s.rate = v.rate;
        }
        return;
    }
}

void band() {
    BandState& s = st();
    const char* setting = qual_text(kQualBandwidth);
    std::string override_text;
    if (m_get_side() == kSideDaemon && zllg_rule_value(47, &override_text)) {
        if (band_is_valid_setting(0, override_text.c_str())) {
            // On the daemon side a valid rule value replaces the qualifier; clearing `setting`
            // makes the choice below fall to the override. An invalid one is dropped and the
            // qualifier stays in force.
            setting = nullptr;
            s.setting = override_text;
        } else {
            new_dbg_str(ZLMISC, "band() - overriding bandwidth is not legal. ignoring it.\n");
            override_text.clear();
        }
    }
    if (setting == nullptr && override_text.empty()) {
        s.enabled = false;
        return;
    }
    std::string chosen = setting != nullptr ? setting : override_text;
    s.has_frames = false;
    band_calc_BPS_value(chosen.c_str());
    s.enabled = true;
    verify_add(1);
}

// Ratio mode begins a new measurement at every call. Rate mode does so only once, so later calls
// leave the running volume and time alone.
void band_start() {
    BandState& s = st();
    if (s.mode == 1) {
        s.start = g_clock();
        s.volume = 0;
        return;
    }
    if (!s.first) return;
    s.start = g_clock();
    s.volume = 0;
    s.previous_volume = 0;
    s.previous_elapsed = 0;
    s.last_pause = 0;
    s.first = false;
}

void band_add_acc_volume(long long bytes) {
    BandState& s = st();
    if (!s.enabled) return;
    new_dbg_str(ZLMISC, "band_add_acc_volume() - %lld\n", bytes);
    s.volume += bytes;
}

void band_calc_next_interval() {
    BandState& s = st();
    if (!s.enabled) {
        s.next_pause = 0;
        return;
    }
    // The frame that selected the current value no longer applies, so the items are gone through
    // again. No pause is worked out in this round.
    if (s.has_frames && tframe(s.current_frame.c_str()) != 1) {
        new_dbg_str(ZLMISC, "RECALC bandwidth\n");
        band_start();
        if (s.mode == 1) s.next_pause = 0;
        // A copy, because band_calc_BPS_value() assigns to s.setting while reading its argument.
        std::string setting = s.setting;
        band_calc_BPS_value(setting.c_str());
        return;
    }
    // The extra millisecond keeps the time above zero when the clock has not moved.
    double elapsed = g_clock() - s.start + 0.001;
    int pause = 0;
    if (s.mode == 1) {
        if (s.ignore_acks) {
            new_dbg_str(ZLMISC, "band_calc_next_interval() - ignored ack \n");
            return;
        }
        // The time since the last calculation includes the pause then ordered; taking it off
        // leaves the time the line was in use.
        if (elapsed < s.previous_pause) {
            elapsed = 0.001;
        } else {
            elapsed -= s.previous_pause;
            s.previous_pause = 0;
        }
        // At ratio 0.25, 2 s of use owe (4 - 1) * 2 = 6 s of pause, so the line is busy 2 s out of
        // 8.
        pause = round_pause(s, (1.0 / s.ratio - 1.0) * elapsed);
        band_start();
        s.previous_pause = pause;
    } else {
        // At 1000 bytes per second, 5000 new bytes owe 5 s. If 3 s went by, 1 s of them the last
        // pause, 2 s count as already spent and 3 s remain. A rate of 0 owes nothing, which also
        // avoids dividing by it.
        double owed = s.rate > 0 ? static_cast<double>(s.volume - s.previous_volume) / s.rate : 0;
        pause = round_pause(s, owed - ((elapsed - s.previous_elapsed) - s.last_pause));
        s.previous_volume = s.volume;
        s.previous_elapsed = elapsed;
    }
    s.next_pause = pause;
    s.last_pause = pause;
    s.total_pauses += pause;
}

int band_get_next_interval() {
    return st().next_pause;
}

void band_clear_interval_if_ratio() {
    BandState& s = st();
    if (s.mode == 1) s.next_pause = 0;
}

void band_clear_interval() {
    st().next_pause = 0;
}

void band_ignore_ratio_acks() {
    st().ignore_acks = true;
}

void band_consider_ratio_acks() {
    st().ignore_acks = false;
}

bool band_enabled() {
    return st().enabled;
}

int band_get_rate() {
    return st().rate;
}

double band_get_ratio() {
    return st().ratio;
}

int band_get_mode() {
    return st().mode;
}

}  // namespace zl

// Only the part before the blank is checked, not the frame name. One bad item rejects the whole
// text, whereas band_calc_BPS_value() just skips it.
int band_is_valid_setting(int level, const char* text) {
    if (level != 0) return 1;
    if (text == nullptr || *text == '\0') return 0;
    for (const std::string& item : setting_items(text)) {
        if (!band_calc_value(item.substr(0, item.find(' '))).valid) return 0;
    }
    return 1;
}
