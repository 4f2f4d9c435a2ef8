// Debugging allocator and leak report.
//
// The chain of tracked things is a list (newest first, the order of the
// reports) with an index by what each entry tracks, so finding an entry
// costs the same however long the chain grows.
#include "baselib/debug_alloc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "baselib/zltime.h"
#include "debug_alloc_state.h"

namespace {

using vx::ChainEntry;
using vx::DebugAllocState;
using vx::Tracked;
using Chain = std::list<ChainEntry>;

// A request for 24 bytes allocates 124: the caller's bytes at offsets 0 to 23, the guard at 24 to
// 33 and 90 unwritten bytes behind it. ChainEntry::size and the memory totals count the 24 only.
constexpr size_t kExtra = 100;  // bytes allocated beyond the asked size
constexpr size_t kGuard = 10;   // of which the first hold 0 to 9

// The attribute counts from 1: the format is argument 2 and its values start at 3. With no report
// open the text is dropped, so callers need no check of their own. Output stays in the stream's
// buffer until flush.
void say(DebugAllocState& state, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(DebugAllocState& state, const char* format, ...) {
    if (state.report == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(state.report, format, args);
    va_end(args);
}

void flush(DebugAllocState& state) {
    if (state.report != nullptr) std::fflush(state.report);
}

const char* shown(const char* module) {
    return module != nullptr ? module : "NULL";
}

// The name is copied, so an entry or history record doesn't depend on the caller's pointer staying
// valid. strnlen stops at kModuleMax, which bounds the copy for long names; a null module is
// stored as "NULL".
std::string module_name(const char* module) {
    const char* name = shown(module);
    return std::string(name, strnlen(name, DebugAllocState::kModuleMax));
}

// The fixed date text of the local time: the C library's 24-character form
// with its line end.
std::string fixed_date_text() {
    zltime now{};
    char text[32] = {};
    // A return of 0 from either call counts as failure and gives an empty date, so a report still
    // gets written without its time.
    if (get_system_time(&now) == 0 || conv_zephlane_to_ascii(&now, text) == 0) return "";
    return text;
}

// The number printed in the dump's second column. Heap entries show their size; the negative codes
// for the other kinds are the same values their callers pass to record as the size.
long entry_number(const ChainEntry& entry) {
    switch (entry.kind) {
        case Tracked::heap:
            return static_cast<long>(entry.size);
        case Tracked::stream:
        case Tracked::descriptor:
            return -1;
        case Tracked::context:
            return -2;
        case Tracked::list:
            return -4;
    }
    return 0;
}

// The shift binds tighter than the XOR, so the kind sits in the top 8 bits and the thing below.
// For things under 2 to the power 56 the two don't overlap: descriptor 5 and a heap block at
// address 5 get different keys.
uint64_t index_key(Tracked kind, uintptr_t thing) {
    return uint64_t{static_cast<uint8_t>(kind)} << 56 ^ thing;
}

// The memory figures of the process, as the system reports them.
void append_process_figures(DebugAllocState& state) {
    if (state.report == nullptr) return;
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The two lines are copied whole, as fgets keeps their line ends.
        if (std::strncmp(line, "VmSize:", 7) == 0 || std::strncmp(line, "VmRSS:", 6) == 0) {
            std::fputs(line, state.report);
        }
    }
    std::fclose(status);
}

// Writes the newest `count` entries (all for a negative count) while the
// dump flag is set.
void dump(DebugAllocState& state, long count, const char* reason, const char* module, int line) {
    if (state.dump == 0) return;
    std::string time = fixed_date_text();
    long pid = static_cast<long>(getpid());
    // The header goes to both stdout and the report; the process figures and the entries below go
    // to the report alone. The date text brings its own line end, so an empty line follows TIME.
    for (FILE* out : {stdout, state.report}) {
        if (out == nullptr) continue;
        std::fprintf(out, "DUMP HEADER : chain len %ld, pid %ld\n",
                     static_cast<long>(state.chain.size()), pid);
        std::fprintf(out, "CALLED FROM : file %s line %d\n", shown(module), line);
        std::fprintf(out, "DUMP REASON : %s\n", reason);
        std::fprintf(out, "TIME        : %s\n", time.c_str());
        std::fprintf(out, "PEAK MEM %lld, CURRENT MEM %lld\n", static_cast<long long>(state.peak),
                     static_cast<long long>(state.current));
        std::fflush(out);
    }
    say(state, "PS - CALLED FROM : file %s line %d\n", shown(module), line);
    append_process_figures(state);
    long written = 0;
    for (const ChainEntry& entry : state.chain) {
        // With a count of 50 the test passes for written 0 to 49 and stops at the 51st entry. A
        // negative count short-circuits before the increment and lets the whole chain through.
        if (count >= 0 && written++ >= count) break;
        say(state, "%8" PRIXPTR " %8ld %s/%d\n", entry.thing, entry_number(entry),
            entry.module.c_str(), entry.line);
    }
    say(state, "\n");
    flush(state);
}

// Unlike dump, this ignores the dump flag and writes to the report only. It walks the chain
// without changing it, so it can be run repeatedly while tracking goes on.
void leak_report(DebugAllocState& state, const char* reason) {
    say(state, "INFO HEADER : chain len %ld, pid %ld\n", static_cast<long>(state.chain.size()),
        static_cast<long>(getpid()));
    say(state, "INFO REASON : %s\n", reason);
    say(state, "TIME        : %s\n", fixed_date_text().c_str());
    say(state, "PEAK MEM %lld, CURRENT MEM %lld\n\n", static_cast<long long>(state.peak),
        static_cast<long long>(state.current));
    say(state, "UNFREED MEMORY :\n");
    for (const ChainEntry& entry : state.chain) {
        const char* module = entry.module.c_str();
        switch (entry.kind) {
            case Tracked::list:
                say(state, "%-30s %5d unfreed ll_list handle \n", module, entry.line);
                break;
            case Tracked::context:
                say(state, "%-30s %5d unfreed context handle \n", module, entry.line);
                break;
            case Tracked::stream:
            // Streams and descriptors share one text, so a descriptor recorded by cv_debug_open is
            // also listed as an unclosed fopen.
            case Tracked::descriptor:
                say(state, "%-30s %5d unclosed fopen \n", module, entry.line);
                break;
            case Tracked::heap:
                say(state, "%-30s %5d (%5lld) unfreed malloc %016" PRIXPTR "\n", module, entry.line,
                    static_cast<long long>(entry.size), entry.thing);
                break;
        }
    }
    say(state, "ENDOF UNFREED MEMORY\n");
    say(state, "===========================================\n");
    flush(state);
}

// Adds an entry at the front of the chain and its iterator at the back of the key's vector. The
// index can hold iterators because those of a std::list stay valid while other entries come and
// go. A thing recorded twice has two entries, the newest last in the vector.
void record(DebugAllocState& state, Tracked kind, uintptr_t thing, int64_t size, const char* module,
            int line) {
    state.chain.push_front(ChainEntry{line, module_name(module), thing, kind, size});
    state.index[index_key(kind, thing)].push_back(state.chain.begin());
    // Runs when an insertion brings the chain to a multiple of 10000, such as 10000 or 20000:
    // first the newest 50 entries, then all. Callers add the block's size after record returns, so
    // CURRENT MEM in these dumps doesn't yet include the block just recorded.
    if (state.dump != 0 && state.chain.size() % 10000 == 0) {
        dump(state, 50, "chain length", module, line);
        dump(state, -1, "chain length - history", module, line);
    }
}

// Returns the newest entry for the thing, or chain.end(). Calling back() needs no check for an
// empty vector because unlink erases a key together with its last iterator; code that changes the
// index must keep that rule.
Chain::iterator find(DebugAllocState& state, Tracked kind, uintptr_t thing) {
    auto found = state.index.find(index_key(kind, thing));
    return found == state.index.end() ? state.chain.end() : found->second.back();
}

// Removes the newest entry of its thing (the one find returns).
void unlink(DebugAllocState& state, Chain::iterator entry) {
    // The key is read from the entry, so the index must be updated before the chain erases it.
    // Afterwards the iterator is invalid, and callers have to take what they need, such as the
    // size, beforehand.
    auto found = state.index.find(index_key(entry->kind, entry->thing));
    found->second.pop_back();
    if (found->second.empty()) state.index.erase(found);
    state.chain.erase(entry);
}

// The byte count may be negative: a realloc from 100 to 40 passes -60, which lowers current and
// leaves peak as it was.
void add_memory(DebugAllocState& state, int64_t bytes) {
    state.current += bytes;
    if (state.current > state.peak) state.peak = state.current;
}

// Needs size + kGuard writable bytes, which the kExtra bytes of every tracked heap block provide.
// It must be run again after a resize, as the guard starts right behind the asked size.
void write_guard(void* block, size_t size) {
    auto* guard = static_cast<unsigned char*>(block) + size;
    for (size_t i = 0; i < kGuard; ++i) guard[i] = static_cast<unsigned char>(i);
}

// Returns a block with its entry, totals and guard in place, or nullptr with nothing recorded. The
// text in failed has to take a module string and a line number, in that order.
void* tracked_malloc(DebugAllocState& state, size_t size, const char* failed, const char* module,
                     int line) {
    // Without the bound the sum would wrap: SIZE_MAX - 99 plus 100 gives 0, and malloc could
    // return a tiny block for a huge request. Such sizes take the same path as a failed malloc. A
    // size of 0 still asks for 100 bytes.
    void* block = size <= SIZE_MAX - kExtra ? std::malloc(size + kExtra) : nullptr;
    if (block == nullptr) {
        say(state, failed, shown(module), line);
        flush(state);
        dump(state, 100, "malloc failed", module, line);
        return nullptr;
    }
    record(state, Tracked::heap, reinterpret_cast<uintptr_t>(block), static_cast<int64_t>(size),
           module, line);
    add_memory(state, static_cast<int64_t>(size));
    write_guard(block, size);
    return block;
}

// The history is a ring in which start equal to end means empty, so one slot stays out of use.
// With 4 slots, for example, the fourth free moves end from 3 to 0, where it meets start; start
// then moves to 1, dropping the oldest record and leaving three.
void remember_free(DebugAllocState& state, uintptr_t address, const char* module, int line) {
    state.history[state.history_end] = vx::FreeRecord{address, line, module_name(module)};
    state.history_end = (state.history_end + 1) % DebugAllocState::kHistorySlots;
    if (state.history_end == state.history_start) {
        state.history_start = (state.history_start + 1) % DebugAllocState::kHistorySlots;
    }
}

// The oldest record of an earlier free of the address, or nullptr.
const vx::FreeRecord* earlier_free(const DebugAllocState& state, uintptr_t address) {
    for (int i = state.history_start; i != state.history_end;
         i = (i + 1) % DebugAllocState::kHistorySlots) {
        if (state.history[i].address == address) return &state.history[i];
    }
    return nullptr;
}

// Both texts are used as formats. unknown takes module, line, address and the two history
// positions; previous takes module, line and address. A new set must keep these arguments and
// their order, since forget_block passes them the same way for each set.
struct FreeTexts {
    const char* unknown;
    const char* previous;
};

constexpr FreeTexts kFreeTexts{"free of unmalloced space in line %s/%d. ptr=%08" PRIXPTR
                               " (ml_s=%d, ml_e=%d)\n",
                               "   previous free in line %s/%d. ptr=%08" PRIXPTR "\n\n"};
constexpr FreeTexts kCvFreeTexts{"cv_free of unmalloced space in line %s/%d. ptr=%08" PRIXPTR
                                 " (ml_s=%d, ml_e=%d)\n",
                                 "   previous cv_free in line %s/%d. ptr=%08" PRIXPTR "\n\n"};
constexpr FreeTexts kRegFreeTexts{"new_reg_free of unmalloced space in line %s/%d. ptr=%08" PRIXPTR
                                  " (ml_s=%d, ml_e=%d)\n",
                                  "   previous new_reg_free in line %s/%d. ptr=%08" PRIXPTR "\n\n"};

// Drops the block's entry and clears its bytes; for a block the chain does
// not hold, writes what the history knows and returns false: such a block
// may have been freed already (the history is short), so it is left alone.
bool forget_block(DebugAllocState& state, void* block, const FreeTexts& texts, const char* module,
                  int line) {
    auto address = reinterpret_cast<uintptr_t>(block);
    auto entry = find(state, Tracked::heap, address);
    if (entry != state.chain.end()) {
        // The history, the total and the clearing all come before unlink, because entry->size is
        // gone after it. Clearing covers the asked size, not the extra bytes, and happens while
        // the block is still allocated; the caller frees it once true is returned.
        remember_free(state, address, module, line);
        state.current -= entry->size;
        std::memset(block, 0, static_cast<size_t>(entry->size));
        unlink(state, entry);
        return true;
    }
    say(state, texts.unknown, shown(module), line, address, state.history_start, state.history_end);
    const vx::FreeRecord* earlier = earlier_free(state, address);
    // Both branches end the message with an empty line: the previous text carries its own, the
    // other branch adds it.
    if (earlier != nullptr) {
        say(state, texts.previous, earlier->module.c_str(), earlier->line, earlier->address);
    } else {
        say(state, "\n");
    }
    flush(state);
    return false;
}

// Frees the block whose address is at pointer_address with `release`,
// which also sets the pointer to NULL.
void free_through_address(void* pointer_address, const FreeTexts& texts, const char* module,
                          int line, void (*release)(void**)) {
    auto** pointer = static_cast<void**>(pointer_address);
    // A null pointer passes silently here, whereas cv_debug_free reports it.
    if (pointer == nullptr || *pointer == nullptr) return;
    DebugAllocState* state = vx::debug_alloc_state();
    // With tracking off the release function runs directly. With tracking on it runs only for a
    // block the chain held; otherwise the caller's pointer is just set to NULL, so both outcomes
    // leave it NULL.
    if (state == nullptr || forget_block(*state, *pointer, texts, module, line)) {
        release(pointer);
    } else {
        *pointer = nullptr;
    }
}

// This and the next function give cv_free and new_reg_free the one signature that
// free_through_address can call.
void release_cv_free(void** pointer) {
    cv_free(pointer);
}
void release_reg_free(void** pointer) {
    new_reg_free(reinterpret_cast<char**>(pointer));
}

// Directory for temporary names: the one asked for, else TMPDIR, else /tmp.
std::string temporary_directory(const char* directory) {
    struct stat info {};
    // Candidates are tried in order, and one that is null, empty, missing or not a directory is
    // passed over. A wrong directory argument therefore falls back to TMPDIR instead of failing.
    for (const char* candidate : {directory, static_cast<const char*>(std::getenv("TMPDIR"))}) {
        if (candidate != nullptr && *candidate != '\0' && stat(candidate, &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            return candidate;
        }
    }
    return "/tmp";
}

// A fresh name in the directory, made by creating the file, so that the
// name cannot be taken between choosing and opening it.
char* make_temporary_name(const char* directory, const char* prefix) {
    std::string name = temporary_directory(directory) + "/";
    // At most 5 characters of the prefix are used: "report" in /tmp gives /tmp/reporXXXXXX, whose
    // six X mkostemp replaces in place.
    if (prefix != nullptr) name.append(prefix, strnlen(prefix, 5));
    name += "XXXXXX";
    int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    // Only the descriptor is closed. The empty file stays behind and keeps the name taken, so the
    // caller has to open or remove it. The returned string comes from malloc, which lets
    // cv_debug_tempnam resize it.
    close(descriptor);
    return strdup(name.c_str());
}

// Adds the C library's close-on-exec letter once: "r" becomes "re" and "re" stays as it is. A null
// mode becomes "e", which names no way of opening, so the std::string is never built from a null
// pointer.
std::string close_on_exec(const char* mode) {
    std::string with = mode != nullptr ? mode : "";
    if (with.find('e') == std::string::npos) with += 'e';
    return with;
}

// Passes the stream through unchanged, so it can wrap the opening call. A failed open gives no
// entry.
FILE* track_stream(FILE* stream, const char* module, int line) {
    DebugAllocState* state = vx::debug_alloc_state();
    if (state != nullptr && stream != nullptr) {
        record(*state, Tracked::stream, reinterpret_cast<uintptr_t>(stream), -1, module, line);
    }
    return stream;
}

int track_descriptor(int descriptor, const char* module, int line) {
    DebugAllocState* state = vx::debug_alloc_state();
    // Descriptor 0 is valid, so only negative results are left out.
    if (state != nullptr && descriptor >= 0) {
        record(*state, Tracked::descriptor, static_cast<uintptr_t>(descriptor), -1, module, line);
    }
    return descriptor;
}

// Drops the entry of a stream, list or context; writes `unknown` when the
// chain has none.
void forget_thing(Tracked kind, const void* thing, const char* unknown, const char* module,
                  int line) {
    DebugAllocState* state = vx::debug_alloc_state();
    if (state == nullptr) return;
    // The thing is used only as a number for the key and is never dereferenced, so a null or
    // already released handle may be passed; it simply isn't found and the text is written.
    auto entry = find(*state, kind, reinterpret_cast<uintptr_t>(thing));
    if (entry != state->chain.end()) {
        unlink(*state, entry);
        return;
    }
    say(*state, unknown, shown(module), line);
    flush(*state);
}

}  // namespace

int cv_malloc_init(const char* report_path) {
    if (report_path == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "cv_malloc_init", "report_path");
        return 0;
    }
    DebugAllocState* state = vx::debug_alloc_switch_on();
    if (state == nullptr) return 0;
    if (std::strlen(report_path) > DebugAllocState::kPathMax) {
        // No open is tried for an overlong path, so errno is set by hand to give the message below
        // its reason.
        errno = ENAMETOOLONG;
    } else {
        state->path = report_path;
        state->report = std::fopen(report_path, "ae");
    }
    if (state->report == nullptr) {
        std::fprintf(stderr, "error opening debug malloc file: %s\n", std::strerror(errno));
    }
    // Success means that tracking is on, even if the report could not be opened. Entries and
    // totals are then still kept, while say and flush do nothing.
    return 1;
}

// Has no effect while tracking is off, so it must follow cv_malloc_init. Any nonzero flag enables
// the dumps.
void cv_malloc_set_dump(int flag) {
    DebugAllocState* state = vx::debug_alloc_state();
    if (state != nullptr) state->dump = flag;
}

int cv_malloc_dump_info(const char* reason) {
    DebugAllocState* state = vx::debug_alloc_state();
    if (state == nullptr) return 0;
    leak_report(*state, shown(reason));
    return 1;
}

int cv_malloc_end() {
    DebugAllocState* state = vx::debug_alloc_state();
    if (state == nullptr) return 0;
    say(*state, "=====================DEBUG MALLOC END=========================\n");
    // The leak report needs the chain and the open report, so it has to come before the
    // switch-off.
    leak_report(*state, "MALLOC END");
    say(*state, "==============================================================\n");
    vx::debug_alloc_switch_off();  // frees the entries and closes the report
    return 1;
}

void* cv_debug_malloc(const char* module, int line, size_t size) {
    DebugAllocState* state = vx::debug_alloc_state();
    if (state == nullptr) return std::malloc(size);
    return tracked_malloc(*state, size, "Malloc failed in %s/%d!!!!\n", module, line);
}

char* cv_debug_strdup(const char* module, int line, const char* text) {
    if (text == nullptr) return nullptr;
    DebugAllocState* state = vx::debug_alloc_state();
    if (state == nullptr) return strdup(text);
    // The terminator counts as part of the size: "abc" is recorded as 4 bytes and the guard begins
    // after the NUL.
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(
        tracked_malloc(*state, size, "strdup failed in %s/%d!!!!\n", module, line));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

// Resizes the block and replaces its entry with a new one at the front of the chain, carrying this
// call's module and line. A block that neither the chain nor the history knows is reported, then
// resized and tracked from here on.
void* cv_debug_realloc(const char* module, int line, void* block, size_t size) {
    DebugAllocState* state = vx::debug_alloc_state();
    if (state == nullptr) return std::realloc(block, size);
    if (block == nullptr) {
        return tracked_malloc(*state, size, "Malloc failed in %s/%d!!!!\n", module, line);
    }
    auto address = reinterpret_cast<uintptr_t>(block);
    auto entry = find(*state, Tracked::heap, address);
    if (entry == state->chain.end()) {
        say(*state, "realloc of unmalloced space in line %s/%d\n", shown(module), line);
        flush(*state);
        // A block the history shows freed is no block to resize.
        if (earlier_free(*state, address) != nullptr) return nullptr;
    }
    void* resized = size <= SIZE_MAX - kExtra ? std::realloc(block, size + kExtra) : nullptr;
    // Realloc leaves the old block untouched when it fails, so its entry and the totals must stay
    // as they are; hence nothing is unlinked before this point.
    if (resized == nullptr) return nullptr;
    int64_t old_size = 0;
    if (entry != state->chain.end()) {
        old_size = entry->size;
        // Must come before record. If realloc kept the address, old and new entry share a key, and
        // unlink removes the last iterator of that key, which would then be the new entry's.
        unlink(*state, entry);
    }
    record(*state, Tracked::heap, reinterpret_cast<uintptr_t>(resized), static_cast<int64_t>(size),
           module, line);
    // Only the difference is added: growing a tracked block from 100 to 250 adds 150. For a block
    // without an entry old_size is 0 and the full size counts.
    add_memory(*state, static_cast<int64_t>(size) - old_size);
    write_guard(resized, size);
    return resized;
}

char* cv_debug_tempnam(const char* module, int line, const char* directory, const char* prefix) {
    char* name = make_temporary_name(directory, prefix);
    DebugAllocState* state = vx::debug_alloc_state();
    if (state == nullptr || name == nullptr) return name;
    size_t size = std::strlen(name) + 1;
    // The name was made without room for the guard, so it is grown before being recorded. If that
    // fails the original string is still valid and is returned without an entry.
    auto* grown = static_cast<char*>(std::realloc(name, size + kExtra));
    if (grown == nullptr) return name;
    record(*state, Tracked::heap, reinterpret_cast<uintptr_t>(grown), static_cast<int64_t>(size),
           module, line);
    add_memory(*state, static_cast<int64_t>(size));
    write_guard(grown, size);
    return grown;
}

void cv_debug_free(const char* module, int line, void* block) {
    DebugAllocState* state = vx::debug_alloc_state();
    if (state == nullptr) {
        std::free(block);
        return;
    }
    if (block == nullptr) {
        say(*state, "free of NULL space in line %s/%d\n", shown(module), line);
        flush(*state);
        return;
    }
    if (forget_block(*state, block, kFreeTexts, module, line)) std::free(block);
}

void cv_debug_cv_free(const char* module, int line, void* pointer_address) {
    free_through_address(pointer_address, kCvFreeTexts, module, line, release_cv_free);
}

void cv_debug_new_reg_free(const char* module, int line, void* pointer_address) {
    free_through_address(pointer_address, kRegFreeTexts, module, line, release_reg_free);
}

FILE* cv_debug_fopen(const char* module, int line, const char* path, const char* mode) {
    return track_stream(std::fopen(path, close_on_exec(mode).c_str()), module, line);
}

FILE* cv_debug_fdopen(const char* module, int line, int descriptor, const char* mode) {
    // The descriptor is already open and holds its own close-on-exec flag, so the mode is passed
    // as given.
    return track_stream(fdopen(descriptor, mode), module, line);
}

// Sharing modes have no counterpart here.
FILE* cv_debug_fsopen(const char* module, int line, const char* path, const char* mode, int) {
    return cv_debug_fopen(module, line, path, mode);
}

FILE* cv_debug_wfopen(const char* module, int line, const char* path, const char* mode) {
    return cv_debug_fopen(module, line, path, mode);
}

int cv_debug_open(const char* module, int line, const char* path, int flags, int mode) {
    // The mode matters to the system only when the flags create a file; otherwise it is ignored.
    return track_descriptor(open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode)), module, line);
}

int cv_debug_wopen(const char* module, int line, const char* path, int flags, int mode) {
    return cv_debug_open(module, line, path, flags, mode);
}

int cv_debug_fclose(const char* module, int line, FILE* stream) {
    // The entry is dropped whatever fclose later returns. A stream without an entry is reported
    // but still closed; a null one is reported and gives EOF, since fclose must not be called with
    // it.
    forget_thing(Tracked::stream, stream, "fclose of unopened space in line %s/%d\n", module, line);
    return stream != nullptr ? std::fclose(stream) : EOF;
}

ll_list* cv_debug_ll_init_list(const char* module, int line) {
    ll_list* list = ll_init_list();
    DebugAllocState* state = vx::debug_alloc_state();
    if (state != nullptr && list != nullptr) {
        record(*state, Tracked::list, reinterpret_cast<uintptr_t>(list), -4, module, line);
    }
    return list;
}

void cv_debug_ll_dispose_list(const char* module, int line, ll_list** list) {
    // The handle is read and its entry dropped before ll_dispose_list receives the address of the
    // caller's pointer.
    forget_thing(Tracked::list, list != nullptr ? *list : nullptr,
                 "free on unallocated ll_list handle line %s/%d\n", module, line);
    ll_dispose_list(list);
}

cli_context_handle cv_debug_cli_get_context_handle(const char* module, int line) {
    cli_context_handle handle = cli_get_context_handle();
    DebugAllocState* state = vx::debug_alloc_state();
    if (state != nullptr && handle != nullptr) {
        record(*state, Tracked::context, reinterpret_cast<uintptr_t>(handle), -2, module, line);
    }
    return handle;
}

int cv_debug_cli_free_context_handle(const char* module, int line, cli_context_handle handle) {
    int freed = cli_free_context_handle(handle);
    // The handle is released first and the entry dropped only on a nonzero result, so a context
    // that could not be freed still appears in the leak report. Afterwards the handle serves
    // merely as a key.
    if (freed != 0) {
        forget_thing(Tracked::context, handle, "free on unallocated context handle line %s/%d\n",
                     module, line);
    }
    return freed;
}
