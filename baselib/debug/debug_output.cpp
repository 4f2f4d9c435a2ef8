// Debug masks and debug output.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "baselib/debug.h"
#include "baselib/dir.h"
#include "baselib/errors.h"
#include "baselib/utilities.h"
#include "debug_alloc_state.h"
#include "module_frame.h"
#include "trace.h"

namespace {

// Indentation grows by two spaces at a time, so under this odd limit the longest string dbg_inc()
// builds is 78.
constexpr size_t kIndentMax = 79;
// The read buffer in dbg_init_debug() is two bytes longer than this, and whatever fgets() stores
// past 264 characters is cut off there.
constexpr size_t kSettingsLineMax = 264;

// Holds one thread's debug settings and output. The functions below fetch it through
// dbg_local_vars() and do nothing, or return a neutral value, when that gives nullptr. A line
// passes when flag is nonzero or when its bits meet mask, depending on the function.
// DebugAllocState closes its own report, but output is a plain FILE* that has to be closed by
// hand.
struct DebugState {
    int flag = 0;
    std::string indent;
    FILE* output = nullptr;  // nullptr: standard output
    uint64_t mask = 0;       // bit n is bit n%8 of byte n/8 on this little-endian platform
    unsigned char scratch[DBG_MASK_BYTES] = {};
    uint64_t stack[DBG_MASK_STACK_DEPTH] = {};
    // Index of the slot the next push writes. It stays between 0 and DBG_MASK_STACK_DEPTH - 1.
    int depth = 0;
    // Empty when output came from dbg_set_debug_output() or is standard output. Such a stream is
    // not rotated, and is not closed when a file is named later.
    std::string file_name;  // the output file named by the thread, for its versions
    long writes = 0;        // writes to that file since it was named
    bool rotating = false;  // traces of the file layer during a rotation go nowhere new
    std::unique_ptr<vx::DebugAllocState> alloc;  // the debugging allocator, while it is on
};

// Callers pass masks as byte arrays or as a uint32_t. Both forms meet in the 64-bit mask, where
// the uint32_t tests bits 0 to 31, the first four bytes, only in this byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "mask bytes are read as one integer");

}  // namespace

VX_MODULE_FRAME(dbg, DebugState, vx::kSlotDebug)

vx::DebugAllocState* vx::debug_alloc_state() {
    DebugState* state = dbg_local_vars();
    // The record stays owned by alloc, so the pointer is good until the next switch on or off on
    // this thread.
    return state != nullptr ? state->alloc.get() : nullptr;
}

vx::DebugAllocState* vx::debug_alloc_switch_on() {
    DebugState* state = dbg_local_vars();
    if (state == nullptr) return nullptr;
    // The new record is allocated first, then reset() destroys the earlier one, whose destructor
    // closes its report file. When memory is short the earlier record goes too, and the allocator
    // counts as off.
    state->alloc.reset(new (std::nothrow) DebugAllocState);
    return state->alloc.get();
}

void vx::debug_alloc_switch_off() {
    DebugState* state = dbg_local_vars();
    if (state != nullptr) state->alloc.reset();
}

namespace {

struct MaskName {
    const char* name;
    int bit;
};

// Several programs give bits 8 to 31 meanings of their own, so names share
// bits; the first row with a name wins.
const MaskName kMaskNames[] = {
    {"CLI", 0},          {"CLI_DUMP", 1},     {"STANDARD", 3},    {"ENV", 4},
    {"GMS", 5},          {"API", 6},          {"COMPRESSION", 7}, {"ERRMSG", 41},
    {"PROXY", 42},       {"GF", 43},          {"API_DUMP", 44},   {"TIME", 45},
    {"SEMAPH", 46},      {"CLI_CACHE", 47},   {"CRYPT", 48},      {"MISC", 49},
    {"CVSEC", 50},       {"SHM", 51},         {"CONFIG", 52},     {"CYCLIC", 53},
    {"CCONF", 54},       {"NETWORK", 55},     {"FILTER", 56},     {"VX_UPD_PASSWD", 57},
    {"ZLANE", 13},       {"ERROR", 14},       {"PARSE", 8},       {"PARSE_JOB", 9},
    {"MASTER", 10},      {"FLOW", 11},        {"FLTIME", 12},     {"SUBMIT", 16},
    {"MASTER2", 17},     {"FMONITOR", 18},    {"NESTED", 19},     {"QUEUE", 20},
    {"REMOTE", 21},      {"EXECUTE", 22},     {"BCOPY", 23},      {"SECURITY", 24},
    {"LOGCMD", 25},      {"MON", 26},         {"ZLFLOW", 8},      {"ZLERROR", 9},
    {"ZLCF", 10},        {"ZLNET", 11},       {"ZLPROT", 12},     {"ZLMASTER", 13},
    {"ZLSLAVE", 14},     {"ZLRECOVER", 15},   {"ZLFILES", 16},    {"ZLMSG", 17},
    {"XFERENGINE", 18},  {"ZLMEM", 19},       {"ZLMISC", 20},     {"ZLANED", 21},
    {"ZLLOGIN", 22},     {"ZLBATCH", 23},     {"ZLMON", 24},      {"SSL", 25},
    {"ZLSEC", 26},       {"ZLCMD", 27},       {"NETWORK", 8},     {"PROTOCOL", 11},
    {"UDP_TIME", 9},     {"UDP_FLOW", 10},    {"CONGESTION", 12}, {"SESSIONS", 13},
    {"FLOW", 8},         {"FILE", 9},         {"MEMORY", 10},     {"NETWORK", 11},
    {"PARAM", 12},       {"SECURITY", 13},    {"PROCESS", 14},    {"ERROR", 15},
    {"VX_SERVER", 16},   {"VX_CLIENT", 17},   {"VX_CONSOLE", 18}, {"VX_MISC", 19},
    {"VX_API", 20},      {"VX_ML", 21},       {"VX_CORE", 22},    {"VX_SPRD", 23},
    {"VX_MAP", 25},      {"VX_MC", 24},       {"EM_API", 26},     {"FILESYNCER", 27},
    {"VX_SCANNER", 29},  {"VX_ROLLBACK", 30}, {"VX_ERASER", 31},  {"cvs_submit", 8},
    {"cvs_active", 9},   {"cvs_archive", 10}, {"cvs_sched", 11},  {"cvs_api", 12},
    {"cvs_perform", 13}, {"FEST_FLOW", 8},    {"FEST_MISC", 9},   {"MON_FLOW", 8},
    {"MON_MEFORAT", 9},
};
static_assert(std::size(kMaskNames) == 101, "the mask name table has 101 rows");

// Ignores case and stops at the first match, so row order decides shared names: "NETWORK" gives
// bit 55, not 8 or 11, and "FLOW" gives 11, not 8. Moving rows can change what a settings line
// means.
const MaskName* find_mask_name(const char* name) {
    for (const MaskName& row : kMaskNames) {
        if (strcasecmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

// A number outside 0..63 yields 0, which sets, clears and matches nothing. The check also avoids a
// shift by 64 or more, which is undefined.
uint64_t bit_value(int bit) {
    return (bit >= 0 && bit < 64) ? (uint64_t{1} << bit) : 0;
}

// Copying lets the caller's bytes have any alignment. Eight bytes must be readable there.
uint64_t load_mask(const unsigned char* bytes) {
    uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A zero mask means "unconditional" here: the line passes whatever the thread's settings are.
bool low_mask_passes(const DebugState& state, uint32_t mask) {
    return mask == 0 || state.flag != 0 || (state.mask & mask) != 0;
}

FILE* output_of(const DebugState& state) {
    return state.output != nullptr ? state.output : stdout;
}

// One formatted write, flushed at once. A failed write to a debug file
// empties the file and writes the line again.
// ---- versioned debug file ----
// Process-wide settings: rotation is on while both the version count and
// the version size are positive.
std::atomic<int> g_max_versions{-1};
// With both starting at -1, rotation stays off until each has been given a positive value.
std::atomic<long> g_version_size{-1};
std::atomic<int> g_check_frequency{100};

bool versioning_on() {
    return g_max_versions.load() > 0 && g_version_size.load() > 0;
}

// Pads the number to five digits: version 7 of "out" is "out.00007". The result has to match the
// names gf_create_new_version() makes, since the rotation code finds old versions by it.
std::string version_path(const std::string& name, long number) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%05ld", number);
    return name + suffix;
}

bool path_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Moves the file onto the next free version: that version's number, or -1.
long move_to_new_version(const std::string& name) {
    const char* made = gf_create_new_version(name.c_str(), nullptr, 0600);
    if (made == nullptr) return -1;
    std::string version = made;
    if (std::rename(name.c_str(), version.c_str()) != 0) {
        // Takes away the file made for the new number, so that a failed move does not leave it
        // behind as a version.
        unlink(version.c_str());
        return -1;
    }
    // Reads the number after the last dot, "out.00007" giving 7. Base 10 is given explicitly so
    // that the leading zeros do not turn it into octal.
    return std::strtol(version.c_str() + version.rfind('.') + 1, nullptr, 10);
}

// When the output file is (re)named, an old file of that name becomes the
// newest version; the count - 1 newest versions are kept, renumbered from 1.
void rotate_on_open(DebugState& state, const std::string& name) {
    if (!versioning_on() || !path_exists(name)) return;
    // Keeps write_line() silent while the file layer works, because its traces would come back to
    // this same thread state.
    state.rotating = true;
    long newest = move_to_new_version(name);
    long keep = g_max_versions.load() - 1;
    if (newest > 0) {
        // With a version count of 4, keep is 3. If the old file became version 6, this removes 3,
        // 2 and 1, going down until a number is missing. A count of 1 makes keep 0, so the version
        // just made is removed as well.
        for (long number = newest - keep; number >= 1; --number) {
            std::string old = version_path(name, number);
            if (!path_exists(old)) break;
            unlink(old.c_str());
        }
        long target = 1;
        // Continuing that example, versions 4, 5 and 6 become 1, 2 and 3. Going upwards matters:
        // each target is lower than its source, so no version still waiting to be moved is
        // overwritten. With newest at 2 the numbers already agree and nothing is renamed.
        for (long number = std::max(1L, newest - keep + 1); number <= newest; ++number, ++target) {
            if (number != target) {
                std::rename(version_path(name, number).c_str(), version_path(name, target).c_str());
            }
        }
    }
    state.rotating = false;
}

// After every F-th write, a file that has reached the version size becomes
// the next version and a new file takes its name; the count - 1 newest
// versions stay beside it.
void rotate_when_full(DebugState& state) {
    // Rotation is for files opened by name, since it has to close the stream and open the same
    // path again.
    if (state.file_name.empty() || state.output == nullptr || state.rotating || !versioning_on())
        return;
    // With a frequency of 100 the size is looked at on writes 100, 200 and so on, which spares an
    // fstat() per line. The max() keeps a zero or negative setting from reaching the modulo and
    // makes it mean every write.
    if (++state.writes % std::max(1, g_check_frequency.load()) != 0) return;
    struct stat status {};
    // The size is current because write_line() flushes before calling here.
    if (fstat(fileno(state.output), &status) != 0 || status.st_size < g_version_size.load()) return;
    state.rotating = true;
    std::fclose(state.output);
    long newest = move_to_new_version(state.file_name);
    // If the file cannot be opened again, output becomes nullptr and later lines go to standard
    // output.
    state.output = std::fopen(state.file_name.c_str(), "we");
    // With a count of 4 and newest at 6, version 3 is removed and 4, 5 and 6 stay. Numbers keep
    // climbing here; renumbering from 1 happens in rotate_on_open().
    long oldest = newest - g_max_versions.load() + 1;
    if (newest > 0 && oldest >= 1) unlink(version_path(state.file_name, oldest).c_str());
    state.rotating = false;
}

// Common end of the formatted output functions, which have already decided that the line passes.
// recover allows a failed write to wipe the debug file; standard output is exempt because
// state.output is nullptr then.
void write_line(DebugState& state, bool recover, const char* format, va_list args) {
    if (state.rotating) return;
    FILE* out = output_of(state);
    va_list again;
    // The first vfprintf() uses up args, so a second attempt needs its own copy, taken beforehand.
    va_copy(again, args);
    int written = std::vfprintf(out, format, args);
    if (written < 0 && recover && state.output != nullptr) {
        std::clearerr(out);
        // The position must return to the start as well as the length to zero, or the next write
        // would land at the old offset and leave a gap before it.
        std::rewind(out);
        if (ftruncate(fileno(out), 0) == 0) {
            std::fputs(
                "Failed to write to debug file - cleared all previous information in this file\n\n",
                out);
            std::vfprintf(out, format, again);
        }
    }
    va_end(again);
    // Flushing each line keeps it from being lost in the buffer if the program dies, and lets
    // rotate_when_full() see the true size.
    std::fflush(out);
    rotate_when_full(state);
}

// Only the first character selects the action, and its case matters. 'E' clears flag and mask, 'D'
// sets flag and all bits, and '(' starts a list of names that changes mask but not flag. An empty
// line or any other start changes nothing.
void apply_settings_line(const char* line) {
    switch (line[0]) {
        case 'E':
            dbg_set_debug(0);
            break;
        case 'D':
            dbg_set_debug(1);
            break;
        case '(':
            dbg_set_debug_mask_string(line);
            break;
        default:
            break;
    }
}

std::string settings_directory() {
    const char* dir = std::getenv("VX_SYSTEM_DIR");
    // A variable that is set but empty counts as unset.
    return (dir != nullptr && *dir != '\0') ? dir : "/etc/opt/vantorix";
}

long now_milliseconds() {
    // The monotonic clock does not jump when the system time is changed. Its values make sense
    // only as differences.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// Makes the same test as vx_trace(), so a caller can skip preparing costly arguments. A bit
// outside 0..63 passes only through flag.
bool vx_trace_enabled(int bit) {
    DebugState* state = dbg_local_vars();
    return state != nullptr && (state->flag != 0 || (state->mask & bit_value(bit)) != 0);
}

void vx_trace(int bit, const char* format, ...) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || !(state->flag != 0 || (state->mask & bit_value(bit)) != 0)) return;
    va_list args;
    va_start(args, format);
    write_line(*state, true, format, args);
    va_end(args);
}

// The component name serves as both the environment variable and the file name in the settings
// directory. Masks pushed earlier are dropped. A file line starting with 'E' or 'D' overrides the
// variable, while one starting with '(' builds on the mask the variable left.
void dbg_init_debug(const char* component) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || component == nullptr) return;
    state->depth = 0;
    if (const char* value = std::getenv(component)) apply_settings_line(value);

    // The settings file's line is applied last, after the variable's.
    std::string path = settings_directory() + "/" + component;
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return;
    char line[kSettingsLineMax + 2] = {};
    if (std::fgets(line, sizeof line, file) != nullptr) {
        line[kSettingsLineMax] = '\0';
        // Strips the line end, or rewrites the terminator in place when there is none.
        line[std::strcspn(line, "\r\n")] = '\0';
        apply_settings_line(line);
    }
    std::fclose(file);
}

// Applies names from left to right, so order counts: "(ALL, NOSHM)" leaves all bits but 51, while
// "(NOSHM, ALL)" leaves all of them. Outer spaces are trimmed first so that the brackets, each
// optional, stand at the ends. Unknown names are skipped, as the result of dbg_add_debug_mask() is
// not looked at.
void dbg_set_debug_mask_string(const char* text) {
    if (text == nullptr) return;
    std::string copy = text;
    size_t first = copy.find_first_not_of(' ');
    size_t last = copy.find_last_not_of(' ');
    copy = first == std::string::npos ? std::string() : copy.substr(first, last - first + 1);
    if (!copy.empty() && copy.front() == '(') copy.erase(0, 1);
    if (!copy.empty() && copy.back() == ')') copy.pop_back();

    const char* separators = " \t,";
    size_t at = copy.find_first_not_of(separators);
    while (at != std::string::npos) {
        size_t end = copy.find_first_of(separators, at);
        std::string token =
            copy.substr(at, end == std::string::npos ? std::string::npos : end - at);
        dbg_add_debug_mask(token.c_str());
        at = end == std::string::npos ? end : copy.find_first_not_of(separators, end);
    }
}

// Returns the index of the mask byte that holds the bit, so "SHM", bit 51, gives 6. "ALL" gives
// -1, and "NONE" and "NOALL" give 0, the same as a name in the first byte. An unknown name leaves
// the mask unchanged.
int dbg_add_debug_mask(const char* name) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || name == nullptr) return DBG_UNKNOWN_MASK;
    if (strcasecmp(name, "ALL") == 0) {
        state->mask = ~uint64_t{0};
        return -1;
    }
    // Has to come before the prefix test, which would take these words as requests to clear "NE"
    // and "ALL", neither of them in the table.
    if (strcasecmp(name, "NONE") == 0 || strcasecmp(name, "NOALL") == 0) {
        state->mask = 0;
        return 0;
    }
    // "NOSHM" clears bit 51. No table name starts with "NO", so the prefix cannot hide one, and a
    // bare "NO" is looked up as it stands.
    bool clear = std::strlen(name) >= 3 && strncasecmp(name, "NO", 2) == 0;
    const MaskName* row = find_mask_name(clear ? name + 2 : name);
    if (row == nullptr) return DBG_UNKNOWN_MASK;
    if (clear) {
        state->mask &= ~bit_value(row->bit);
    } else {
        state->mask |= bit_value(row->bit);
    }
    return row->bit / 8;
}

void dbg_set_debug(int flag) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr) return;
    state->flag = flag;
    // Only the value 1 fills the mask. Another nonzero flag empties it, yet still lets lines
    // through, because the tests look at flag too.
    state->mask = flag == 1 ? ~uint64_t{0} : 0;
}

int dbg_get_debug_flag() {
    DebugState* state = dbg_local_vars();
    return state != nullptr ? state->flag : 0;
}

void dbg_set_debug_mask_value(const unsigned char* mask) {
    DebugState* state = dbg_local_vars();
    if (state != nullptr && mask != nullptr) state->mask = load_mask(mask);
}

void dbg_or_debug_mask(const unsigned char* mask) {
    DebugState* state = dbg_local_vars();
    if (state != nullptr && mask != nullptr) state->mask |= load_mask(mask);
}

void dbg_clear_debug_mask() {
    DebugState* state = dbg_local_vars();
    if (state != nullptr) state->mask = 0;
}

// Points into the live state: writing through it changes what this thread prints from then on.
unsigned char* dbg_get_debug_mask() {
    DebugState* state = dbg_local_vars();
    return state != nullptr ? reinterpret_cast<unsigned char*>(&state->mask) : nullptr;
}

const char* dbg_get_debug_mask_hex() {
    DebugState* state = dbg_local_vars();
    if (state == nullptr) return "";
    return convert_to_hex(reinterpret_cast<const unsigned char*>(&state->mask), DBG_MASK_BYTES);
}

const char* dbg_convert_debug_to_hex(const unsigned char* mask) {
    return mask != nullptr ? convert_to_hex(mask, DBG_MASK_BYTES) : "";
}

void dbg_push_debug_mask() {
    DebugState* state = dbg_local_vars();
    if (state == nullptr) return;
    state->stack[state->depth] = state->mask;
    // The index stops at the last slot, so the store above stays within the array however many
    // pushes are made.
    if (state->depth < DBG_MASK_STACK_DEPTH - 1) ++state->depth;
}

void dbg_pop_debug_mask() {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || state->depth == 0) return;
    --state->depth;
    state->mask = state->stack[state->depth];
}

// Bit numbers outside 0..63 set nothing.
unsigned char* dbg_mkone(int bit) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr) return nullptr;
    uint64_t value = bit_value(bit);
    // scratch is shared with dbg_mklist(), so the result holds until the next call of either on
    // this thread. Two masks needed at once must be copied.
    std::memcpy(state->scratch, &value, sizeof value);
    return state->scratch;
}

// Takes up to eleven bits in all, as in dbg_mklist(6, 51, 0). A shorter list must end with 0 or a
// value of 128 or more, or va_arg() reads arguments that were not passed. Since 0 ends the list,
// bit 0 can be given only as the first argument. Values from 64 to 127 are passed over without
// ending it.
unsigned char* dbg_mklist(int bit, ...) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr) return nullptr;
    uint64_t value = bit_value(bit);
    va_list args;
    va_start(args, bit);
    for (int taken = 1; taken < 11; ++taken) {
        int next = va_arg(args, int);
        if (next == 0 || next >= 128) break;
        value |= bit_value(next);
    }
    va_end(args);
    std::memcpy(state->scratch, &value, sizeof value);
    return state->scratch;
}

int dbg_check_mask(uint32_t mask) {
    DebugState* state = dbg_local_vars();
    return state != nullptr && low_mask_passes(*state, mask) ? 1 : 0;
}

void new_dbg_str(uint32_t mask, const char* format, ...) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || !low_mask_passes(*state, mask) || format == nullptr) return;
    va_list args;
    va_start(args, format);
    write_line(*state, true, format, args);
    va_end(args);
}

// Unlike the 32-bit functions, a null or zero mask here is not unconditional: it matches no bit,
// so the line appears only when flag is set. A failed write does not clear the file.
void large_dbg_str(const unsigned char* mask, const char* format, ...) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || format == nullptr) return;
    uint64_t wanted = mask != nullptr ? load_mask(mask) : 0;
    if (state->flag == 0 && (state->mask & wanted) == 0) return;
    va_list args;
    va_start(args, format);
    write_line(*state, false, format, args);
    va_end(args);
}

// Writes the bytes raw and ends with a newline; a null buffer gives just the newline. It bypasses
// write_line(), so it does not count towards the rotation check.
void new_dbg_void(uint32_t mask, const void* buffer, int length) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || !low_mask_passes(*state, mask)) return;
    FILE* out = output_of(*state);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    for (int i = 0; bytes != nullptr && i < length; ++i) std::fputc(bytes[i], out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Depends on flag alone; mask bits set by name do not enable it.
void dbg_str(const char* format, ...) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || state->flag == 0 || format == nullptr) return;
    va_list args;
    va_start(args, format);
    write_line(*state, false, format, args);
    va_end(args);
}

void dbg_set_debug_output(FILE* stream) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr) return;
    state->output = stream;
    // An empty name marks the stream as the caller's, which turns rotation off for it.
    state->file_name.clear();
}

int dbg_set_debug_output_filename(const char* path) {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || path == nullptr) return 0;
    // A file this thread named before is closed first: nobody else holds it.
    if (!state->file_name.empty() && state->output != nullptr) std::fclose(state->output);
    state->output = nullptr;
    // Must come before the open, since mode "w" would empty the old file before it could be kept
    // as a version.
    rotate_on_open(*state, path);
    FILE* file = std::fopen(path, "we");
    state->output = file;
    // On failure the name stays empty and output stays nullptr, so lines go to standard output and
    // 0 is returned.
    state->file_name = file != nullptr ? path : "";
    state->writes = 0;
    return file != nullptr ? 1 : 0;
}

// Applies to all threads from their next check. Zero or a negative count turns rotation off.
int dbg_set_max_file_versions(int count) {
    g_max_versions = count;
    return 1;
}

int dbg_set_version_size(long bytes) {
    g_version_size = bytes;
    return 1;
}

int dbg_set_version_size_check_frequency(int writes) {
    g_check_frequency = writes;
    return 1;
}

// Closes the stream even if the caller supplied it, so the caller must not use it afterwards.
// Later lines go to standard output.
void dbg_close_debug_output() {
    DebugState* state = dbg_local_vars();
    if (state == nullptr || state->output == nullptr) return;
    std::fclose(state->output);
    state->output = nullptr;
    state->file_name.clear();
}

void dbg_inc() {
    DebugState* state = dbg_local_vars();
    if (state != nullptr && state->indent.size() + 2 <= kIndentMax) state->indent += "  ";
}

void dbg_dec() {
    DebugState* state = dbg_local_vars();
    if (state != nullptr && state->indent.size() >= 2)
        state->indent.resize(state->indent.size() - 2);
}

long dbg_time_get_start_time(long* ticks) {
    long now = now_milliseconds();
    if (ticks != nullptr) *ticks = now;
    return now;
}

// start is in milliseconds, as returned by dbg_time_get_start_time(), but total grows in seconds:
// a start 250 ms ago adds 0.25. Either pointer may be null.
void dbg_time_sum_duration_and_appearances_by_start_time(double* total, int* count, long start) {
    if (total != nullptr) *total += static_cast<double>(now_milliseconds() - start) * 0.001;
    if (count != nullptr) ++*count;
}

int dbg_time_all_summary(FILE* stream, const char* function_name, long start, double total,
                         int count) {
    // Passing a null pointer to %s is undefined, and the trace runs before the arguments are
    // checked.
    const char* shown = function_name != nullptr ? function_name : "*NULL*";
    vx_trace(DBG_BIT_STANDARD, "dbg_time_all_summary() for <%s> \n", shown);
    // Names the first bad argument in this order. Rejecting a zero count also protects the
    // division for the average below.
    const char* bad = count == 0                 ? "counter"
                      : stream == nullptr        ? "opened_stream"
                      : function_name == nullptr ? "function_name"
                                                 : nullptr;
    if (bad != nullptr) {
        err_set_error(ERR_GEN_PARAMS, "dbg_time_all_summary", bad);
        return 0;
    }
    std::fprintf(stream, "\n==================\nSummary for function %s:\n\toccured - %d times\n",
                 function_name, count);
    std::fprintf(stream, "\tduration summary - %f seconds\n", total);
    std::fprintf(stream, "\taverage - %f seconds per function\n", total / count);
    if (total != 0) {
        double elapsed = static_cast<double>(now_milliseconds() - start) * 0.001;
        // With total 1.5 and 6 seconds elapsed this gives 25. The test avoids dividing by zero
        // when less than a millisecond has passed.
        int percent = elapsed > 0 ? static_cast<int>(total * 100 / elapsed) : 0;
        std::fprintf(stream, "\tpartial time - %f seconds out of %f (%d%%)\n", total, elapsed,
                     percent);
    }
    vx_trace(DBG_BIT_STANDARD, "out dbg_time_all_summary() for <%s> \n", shown);
    return 1;
}
