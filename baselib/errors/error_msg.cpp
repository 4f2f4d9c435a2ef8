// Error stack and message catalog lookup.
#include <syslog.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/sysmsg.h"
#include "err_catalog.h"
#include "module_frame.h"
#include "trace.h"

namespace {

// Keeps a stack of error entries in each thread's ErrState and renders it as one text for callers,
// the console and a log file. Entry points get the state through ready_state, which sets the stack
// up on first use, and new errors go through push_entry, which stores the entry and rebuilds the
// joined text. Entries hold only a code and a text; severity, facility and identifier are looked
// up in the catalog whenever they are needed. The job event report at the end writes straight to
// syslog and uses none of this state.
constexpr int kEntrySlots = ERR_MAX_ENTRIES + 1;  // one spare for the push before a drop
constexpr size_t kEntryTextMax = ERR_ENTRY_TEXT_SIZE - 1;
// The three dots and the terminator take the last four bytes of the text field, so a cut text
// fills it exactly.
constexpr size_t kCutKeep = kEntryTextMax - 3;  // characters kept before "..."
// Marks an entry that is bare text with no catalog row. Code that looks up a row must test for it
// or accept the default row.
constexpr int kPlainEntry = -1;
const char kSeverityLetters[] = {'S', 'I', 'W', 'E', 'F'};

struct FacilityRename {
    uint32_t facility;
    std::string name;
};

// Between calls, count stays within 0..ERR_MAX_ENTRIES and only the first count entries hold
// meaningful data. joined is derived from them, so code that changes entries must rebuild it or
// clear it.
struct ErrState {
    std::unique_ptr<err_stack_entry[]> entries;  // oldest first; null while not set up
    int count = 0;
    bool not_set_up = true;
    std::string joined;  // held whole: nine full entries never get cut here
    std::string log_path;
    bool log_file = false;
    int interactive = 1;
    int syslog_flag = 1;
    int syslog_severity = ERR_SEV_F;
    std::vector<FacilityRename> renames;
    int last_system_error = -1;
    std::string saved;
};

}  // namespace

VX_MODULE_FRAME(err, ErrState, vx::kSlotErr)

namespace {

// Relies on the catalog's order: the default row has to stay last, and the table must not be
// empty.
const err_entry& default_row() {
    return vx::err_catalog().back();
}

// Runs err_init when the thread's stack is not set up yet.
ErrState* ready_state() {
    ErrState* state = err_local_vars();
    if (state == nullptr) return nullptr;
    if (state->not_set_up && !err_init()) return nullptr;
    return state;
}

// Finds a code's row, or returns null if the catalog has none. The owning facility is the one with
// the highest code strictly below the given code; a code at or below every facility falls to the
// first one.
const err_entry* find_row(uint32_t code) {
    auto catalog = vx::err_catalog();
    auto facilities = vx::err_facilities();
    const err_facility_entry* facility = nullptr;
    for (const auto& row : facilities) {
        if (row.code < code && (facility == nullptr || row.code > facility->code)) facility = &row;
    }
    if (facility == nullptr) facility = &facilities.front();

    // Where a facility's codes run without gaps from its own code plus one, the row sits just
    // before the guess: code minus facility 3 gives first_index + 3, and the match is at
    // first_index + 2. For a code below the facility the unsigned subtraction wraps, which is why
    // the next test compares the codes before using the guess.
    size_t guess = facility->first_index + (code - facility->code);
    if (code >= facility->code && guess < catalog.size()) {
        if (catalog[guess].code == code) return &catalog[guess];
        if (guess > 0 && catalog[guess - 1].code == code) return &catalog[guess - 1];
    }
    // Gaps in the numbering shift rows away from the guess, so the facility's whole run is
    // scanned. This needs the rows of one facility to be contiguous.
    for (size_t i = facility->first_index;
         i < catalog.size() && catalog[i].facility == facility->code; ++i) {
        if (catalog[i].code == code) return &catalog[i];
    }
    return nullptr;
}

// Renames are searched in the order they were added, ahead of the catalog's own names, so the
// first rename for a facility wins. A facility found in neither place gives an empty name.
const char* facility_name(const ErrState& state, uint32_t facility) {
    for (const auto& rename : state.renames) {
        if (rename.facility == facility) return rename.name.c_str();
    }
    for (const auto& row : vx::err_facilities()) {
        if (row.code == facility) return row.name;
    }
    return "";
}

bool is_system_code_word(const char* word) {
    static const char* const kPrefixes[] = {"W_",  "TRU_",  "AIX_", "SCO_",   "BSD_", "LNX_",
                                            "HP_", "S2SP_", "WU_",  "S2X86_", "U_"};
    for (const char* prefix : kPrefixes) {
        if (std::strncmp(word, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

// "SYS-E-ERRMSG, LNX_2 No such file" reads "LNX_2SYS-E-ERRMSG, No such file":
// the system's code word comes to the front of the line.
std::string system_code_word_first(const std::string& line) {
    // The match is on the finished line, so it depends on the facility's printed name, the
    // severity letter and the identifier together. If the facility is renamed, the line no longer
    // starts this way and is left as it is.
    static const char kHead[] = "SYS-E-ERRMSG";
    if (line.compare(0, sizeof kHead - 1, kHead) != 0) return line;
    size_t word_start = line.find(' ');
    if (word_start == std::string::npos) return line;
    ++word_start;
    size_t word_end = line.find(' ', word_start);
    if (word_end == std::string::npos) word_end = line.size();
    if (!is_system_code_word(line.c_str() + word_start)) return line;
    std::string code_word = line.substr(word_start, word_end - word_start);
    return code_word + kHead + "," + line.substr(word_end);
}

// Renders newest first, with "\n -" before each older entry: plain entries A then B give "B\n -A".
// Catalog entries get a "facility-letter-identifier, " prefix, while plain ones appear as stored.
void rebuild_joined(ErrState& state) {
    state.joined.clear();
    for (int i = state.count - 1; i >= 0; --i) {
        const err_stack_entry& entry = state.entries[i];
        if (i != state.count - 1) state.joined += "\n -";
        if (entry.code == kPlainEntry) {
            state.joined += entry.text;
            continue;
        }
        const err_entry* row = find_row(static_cast<uint32_t>(entry.code));
        if (row == nullptr) row = &default_row();
        std::string line = facility_name(state, row->facility);
        line += '-';
        // Severities 0 to 4 index the letters directly. Anything larger takes the ERR_SEV_E letter
        // instead of reading past the array.
        line += kSeverityLetters[row->severity < 5 ? row->severity : uint32_t{ERR_SEV_E}];
        line += '-';
        line += row->identifier;
        line += ", ";
        line += entry.text;
        state.joined += system_code_word_first(line);
    }
}

void copy_entry_text(err_stack_entry& entry, const char* text) {
    size_t length = std::strlen(text);
    if (length <= kEntryTextMax) {
        std::memcpy(entry.text, text, length + 1);
        return;
    }
    std::memcpy(entry.text, text, kCutKeep);
    std::memcpy(entry.text + kCutKeep, "...", 4);
}

// Writes into the slot after the newest entry, which exists even when the stack is full thanks to
// the spare. If that fills the last slot, everything moves down by one, so the oldest entry is
// lost and the new one stays. The text is copied before joined is rebuilt, so it may point into
// joined.
void push_entry(ErrState& state, const char* text, int32_t code) {
    err_stack_entry& entry = state.entries[state.count];
    copy_entry_text(entry, text);
    entry.code = code;
    if (++state.count == kEntrySlots) {
        std::memmove(&state.entries[0], &state.entries[1],
                     sizeof(err_stack_entry) * ERR_MAX_ENTRIES);
        state.count = ERR_MAX_ENTRIES;
    }
    rebuild_joined(state);
}

// Formats in two passes, first to measure and then to write. The measuring pass uses up its
// argument list, hence the copy. A formatting failure and an empty result both come back as an
// empty string.
std::string format_text(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

int push_catalog(ErrState& state, int code, va_list args) {
    const err_entry* row = find_row(static_cast<uint32_t>(code));
    if (row == nullptr) {
        // The default row's format is stored as it stands, because the caller's arguments were
        // meant for another row and may not fit it.
        push_entry(state, default_row().format, static_cast<int32_t>(default_row().code));
    } else {
        std::string text = format_text(row->format, args);
        push_entry(state, text.c_str(), static_cast<int32_t>(row->code));
    }
    return 1;
}

void trace_stack(const char* what, const ErrState& state) {
    vx_trace(DBG_BIT_ERRMSG, "%s: new stack is:\n%s\n", what, state.joined.c_str());
}

// Counts back from the newest entry and clamps n to the stack: with three entries, n = 0 gives
// index 2, and n = 5 becomes 2 and gives index 0, the oldest. Null is returned only for an empty
// stack.
const err_stack_entry* entry_from_newest(const ErrState& state, int n) {
    if (state.count == 0) return nullptr;
    if (n < 0) n = 0;
    if (n >= state.count) n = state.count - 1;
    return &state.entries[state.count - 1 - n];
}

const err_entry* row_of(const err_stack_entry& entry) {
    if (entry.code == kPlainEntry) return &default_row();
    const err_entry* row = find_row(static_cast<uint32_t>(entry.code));
    return row != nullptr ? row : &default_row();
}

// Takes the error number as a value, so the callers read errno before the set-up, allocation and
// message lookup here can change it. The final push goes through err_add_error, which also does
// the tracing.
int push_system_error(int which, int code, bool clear_first) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    state->last_system_error = code;
    if (clear_first) state->count = 0;
    const char* text = get_system_error_message(code, which == 0 ? SYSMSG_SYSTEM : SYSMSG_CRT);
    return err_add_error(ERR_SYS_ERRMSG, text);
}

}  // namespace

int err_init() {
    ErrState* state = err_local_vars();
    if (state == nullptr) return 0;
    if (!state->not_set_up) return 1;
    state->entries.reset(new (std::nothrow) err_stack_entry[kEntrySlots]);
    if (!state->entries) return 0;
    // Everything but the new array goes back to its defaults, including log settings, renames and
    // the saved text. The array is moved out first because assigning a fresh state would free it.
    auto entries = std::move(state->entries);
    *state = ErrState();
    state->entries = std::move(entries);
    state->not_set_up = false;
    return 1;
}

// Frees the stack but leaves the settings in place until the next set-up resets them. Pointers
// handed out earlier to entries or their text are invalid afterwards, and a later call through
// ready_state starts a new stack.
int err_shutdown() {
    ErrState* state = err_local_vars();
    if (state == nullptr) return 1;
    state->entries.reset();
    state->count = 0;
    state->joined.clear();
    state->not_set_up = true;
    return 1;
}

int err_set_error(int code, ...) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    // Only the count is dropped here. The old joined text survives until the push rebuilds it, so
    // an argument obtained from err_get_error_msg can still be formatted into the new entry.
    state->count = 0;
    va_list args;
    va_start(args, code);
    int pushed = push_catalog(*state, code, args);
    va_end(args);
    trace_stack("set error", *state);
    return pushed;
}

int err_add_error(int code, ...) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    va_list args;
    va_start(args, code);
    int pushed = push_catalog(*state, code, args);
    va_end(args);
    trace_stack("added error", *state);
    return pushed;
}

int err_add_text_error(const char* text) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    push_entry(*state, text != nullptr ? text : "", kPlainEntry);
    trace_stack("added txt error", *state);
    return 1;
}

// Flattens the stack into two plain entries: the given text as the older, and the whole earlier
// message as the newer, so the earlier message still reads first. The individual codes are gone
// after this, and an earlier message too long for one entry is cut.
int err_add_text_error_before_stack(const char* text) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    // Must be a copy, since the first push below rewrites joined.
    std::string earlier = state->joined;
    state->count = 0;
    push_entry(*state, text != nullptr ? text : "", kPlainEntry);
    push_entry(*state, earlier.c_str(), kPlainEntry);
    trace_stack("added txt error", *state);
    return 1;
}

int err_add_raw_error(const err_stack_entry* entry) {
    if (entry == nullptr) return 0;
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    // The text may come from another process: never trust its terminator.
    std::string text(entry->text, strnlen(entry->text, sizeof entry->text));
    push_entry(*state, text.c_str(), entry->code);
    return 1;
}

int err_add_system_error(int which) {
    return push_system_error(which, errno, false);
}

int err_set_system_error(int which) {
    return push_system_error(which, errno, true);
}

int err_set_network_error() {
    // Read before ready_state, whose set-up may allocate and so change errno.
    int code = errno;
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    state->last_system_error = code;
    state->count = 0;
    return err_add_error(ERR_SYS_ERRMSG, get_system_error_message(code, SYSMSG_SOCKET));
}

// Does not set the stack up if it is missing. No push follows to rebuild joined, so it is cleared
// by hand; the saved text and the settings stay.
int err_clear_error_stack() {
    ErrState* state = err_local_vars();
    if (state == nullptr) return 0;
    state->count = 0;
    state->joined.clear();
    return 1;
}

// The pointer refers to the thread's own joined text and holds only until the stack next changes.
const char* err_get_error_msg() {
    ErrState* state = ready_state();
    return state != nullptr ? state->joined.c_str() : "";
}

// Plain entries and entries with unknown codes report the default row's code, not the stored one.
// Zero means that the stack is empty or could not be set up.
int err_get_error_code(int n) {
    ErrState* state = ready_state();
    const err_stack_entry* entry = state != nullptr ? entry_from_newest(*state, n) : nullptr;
    return entry != nullptr ? static_cast<int>(row_of(*entry)->code) : 0;
}

int err_get_error_severity(int n) {
    ErrState* state = ready_state();
    const err_stack_entry* entry = state != nullptr ? entry_from_newest(*state, n) : nullptr;
    return entry != nullptr ? static_cast<int>(row_of(*entry)->severity) : 0;
}

int err_get_error_facility(int n) {
    ErrState* state = ready_state();
    const err_stack_entry* entry = state != nullptr ? entry_from_newest(*state, n) : nullptr;
    return entry != nullptr ? static_cast<int>(row_of(*entry)->facility) : 0;
}

const char* err_get_error_text(int n) {
    ErrState* state = ready_state();
    const err_stack_entry* entry = state != nullptr ? entry_from_newest(*state, n) : nullptr;
    return entry != nullptr ? entry->text : "";
}

// An empty stack gives 0, the same as a stack whose entries all have severity 0. Plain entries
// count with the default row's severity.
int err_get_max_error_severity() {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    int highest = 0;
    for (int i = 0; i < state->count; ++i) {
        int severity = static_cast<int>(row_of(state->entries[i])->severity);
        if (severity > highest) highest = severity;
    }
    return highest;
}

int err_get_stack_depth() {
    ErrState* state = ready_state();
    return state != nullptr ? state->count : 0;
}

// Lends out the live array, oldest first, without copying. Later pushes change its contents, and
// err_shutdown frees it.
int err_get_stack_desc(const err_stack_entry** entries, int* byte_size, int* count) {
    ErrState* state = ready_state();
    if (state == nullptr || entries == nullptr || byte_size == nullptr || count == nullptr)
        return 0;
    *entries = state->entries.get();
    *count = state->count;
    *byte_size = state->count * static_cast<int>(sizeof(err_stack_entry));
    return 1;
}

// Replaces the stack with a copy of the given entries, oldest first. A count of zero empties it,
// and null entries are accepted in that case. The argument checks come before any write, so a
// refused call leaves the current stack as it was.
int err_set_stack_desc(const err_stack_entry* entries, int byte_size, int count) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    if (count < 0 || (count > 0 && entries == nullptr)) return 0;
    // Capping first keeps the size product below small, and byte_size then has to cover only the
    // entries that are copied. The first ones, the oldest, are those kept.
    if (count > ERR_MAX_ENTRIES) count = ERR_MAX_ENTRIES;
    if (byte_size < count * static_cast<int>(sizeof(err_stack_entry))) return 0;
    for (int i = 0; i < count; ++i) {
        err_stack_entry& entry = state->entries[i];
        entry = entries[i];
        // The copied text may lack a terminator, and rebuild_joined reads it as a C string.
        entry.text[kEntryTextMax] = '\0';
    }
    state->count = count;
    rebuild_joined(*state);
    return 1;
}

// Keeps one copy of the joined text, replacing the previous one. It outlasts later pushes and
// clears, but not a new set-up.
int err_save_error() {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    state->saved = state->joined;
    return 1;
}

const char* err_get_saved_error() {
    ErrState* state = ready_state();
    return state != nullptr ? state->saved.c_str() : "";
}

int err_print_error_msg() {
    ErrState* state = ready_state();
    if (state == nullptr || state->count == 0) return 0;
    vx_trace(DBG_BIT_ERRMSG, "In err_print_error_msg\n");
    if (state->interactive) {
        // The newest entry alone picks the stream, even if an older one is more severe.
        int newest_severity = static_cast<int>(row_of(state->entries[state->count - 1])->severity);
        FILE* out = newest_severity >= ERR_SEV_W ? stderr : stdout;
        std::fprintf(out, "%s\n", state->joined.c_str());
        std::fflush(out);
    }
    if (state->log_file) {
        // Opened for appending on each print and closed again, so no handle is held between calls.
        // If it cannot be opened, the log is skipped and the call still returns 1.
        FILE* log = std::fopen(state->log_path.c_str(), "ae");
        if (log != nullptr) {
            std::fprintf(log, "%s\n", std::string(79, '-').c_str());
            std::fprintf(log, "\n%s\n\n", state->joined.c_str());
            std::fclose(log);
        }
    }
    return 1;
}

// The setters set the stack up first, so that a setting made before the
// first error is not reset by the set-up that the first push runs.
int err_set_log_file(const char* path) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    if (path == nullptr) {
        state->log_file = false;
        state->log_path.clear();
        return 1;
    }
    // A path that is too long is refused before anything changes, so the earlier log setting stays
    // in force. The file itself is not opened until an error is printed.
    if (std::strlen(path) > ERR_LOG_PATH_MAX) return 0;
    state->log_path = path;
    state->log_file = true;
    return 1;
}

int err_set_log_interactive(int flag) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    state->interactive = flag;
    return 1;
}

int err_set_log_syslog(int flag) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    state->syslog_flag = flag;
    return 1;
}

int err_set_syslog_severity(int severity) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    state->syslog_severity = severity;
    return 1;
}

// Takes effect when the joined text is next rebuilt; text already joined keeps the old name.
// Longer names are cut to ERR_RENAME_NAME_MAX, and null gives an empty name.
int err_change_facility(uint32_t facility, const char* name) {
    ErrState* state = ready_state();
    if (state == nullptr) return 0;
    if (state->renames.size() >= ERR_MAX_RENAMES) return 0;
    std::string kept = name != nullptr ? name : "";
    if (kept.size() > ERR_RENAME_NAME_MAX) kept.resize(ERR_RENAME_NAME_MAX);
    state->renames.push_back({facility, std::move(kept)});
    return 1;
}

const err_entry* err_get_entry(uint32_t code) {
    const err_entry* row = find_row(code);
    return row != nullptr ? row : &default_row();
}

namespace {

struct JobKind {
    int bit;
    const char* text;
    int base_event;
};

// Base events lie at least 30 apart unless they are equal, which leaves room for the largest
// result offset, 25. Rows with equal bases share their event numbers.
const JobKind kJobKinds[] = {
    {1, "QMT Replication Job", 190},
    {2, "J-5 Distribution Center Job", 100},
    {4, "J-5 Distribution Edge Job", 160},
    {8, "J-5 Replication Job", 130},
    {16, "J-5 Continuous Update Job", 220},
    {32, "QMT Continuous Update Job", 250},
    {64, "J-5 Continuous Update Replication Job", 280},
    {128, "J-5 Distribution Rollback Job", 310},
    {256, "QMT Rollback Job", 340},
    {512, "J-5 Edge Rollback Job", 370},
    {1024, "J-5 Replication Rollback Job", 400},
    {2048, "Internal Process", 430},
    {4096, "Internal Process", 430},
    {8192, "HXB Replication Job", 190},
};

struct ResultKind {
    int kind;
    const char* word;
    int priority;
    int event_offset;
};

const ResultKind kResultKinds[] = {
    {1000, "ABORT", LOG_WARNING, 10},
    {1001, "ERROR", LOG_ERR, 20},
    {1002, "WARNING", LOG_WARNING, 25},
    {1003, "SUCCESS", LOG_INFO, 0},
};

}  // namespace

// Builds the event number from the job's base plus the result's offset: job kind 2 with result
// 1001 gives 100 + 20 = 120, logged as LOG_ERR. An unknown result adds nothing and logs as
// LOG_NOTICE.
int err_event_report(int job_kind, const char* job_name, const char* job_id,
                     const char* exit_message, int result_kind) {
    const char* kind_text = "";
    int event = 1000;
    for (const JobKind& kind : kJobKinds) {
        // Compared for equality, not as a mask: a combined value such as 3 matches no row and
        // keeps the empty text and event 1000.
        if (kind.bit == job_kind) {
            kind_text = kind.text;
            event = kind.base_event;
            break;
        }
    }
    const char* word = " ";
    int priority = LOG_NOTICE;
    for (const ResultKind& result : kResultKinds) {
        if (result.kind == result_kind) {
            word = result.word;
            priority = result.priority;
            event += result.event_offset;
            break;
        }
    }
    openlog("Vantorix", LOG_PID, LOG_DAEMON);
    syslog(priority, "event %d: %s; %s; %s; %s; %s", event, kind_text, job_name ? job_name : "",
           job_id ? job_id : "", word, exit_message ? exit_message : "");
    closelog();
    return 1;
}
