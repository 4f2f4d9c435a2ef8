// Parse cache: a fixed number of slots addressed by a hash of the line, each
// keeping the last line parsed into it and a context handle that holds its
// result, so that a repeated line is answered without parsing.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "baselib/cli.h"
#include "baselib/errors.h"
#include "cli_state.h"
#include "trace.h"

namespace {

// One slot. `line` is a strdup copy owned by the slot, `context` a handle owned by it, and
// `changes` the handle's change count just after the result was saved. A slot starts with no line
// and `valid` 0, so it can't match until a parse has filled it.
struct CacheEntry {
    char* line = nullptr;
    uint32_t hash = 0;
    int valid = 0;
    uint32_t changes = 0;
    cli_context_handle context = nullptr;
};

}  // namespace

struct cli_cache {
    CacheEntry* slots = nullptr;
    uint32_t count = 0;
    uint32_t hits = 0;
    uint32_t lookups = 0;
    // Holds at most 29 characters of the id; a longer one is cut.
    char id[30] = {};
};

namespace {

// Picks the slot and gives a cheap first comparison; different lines may share a hash, so a caller
// must still compare the text. Up to three characters are packed into one word: "ab" gives 2 ^
// 0x6162 = 0x6160. Longer lines are sampled four bytes at a time at offsets 4, 8, 16 and so on, so
// the cost grows with the logarithm of the length.
uint32_t line_hash(const char* line) {
    size_t n = std::strlen(line);
    if (n == 0) return 0;
    if (n <= 3) {
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i)
            value = (value << 8) |
                    static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(line[i])));
        return static_cast<uint32_t>(n) ^ value;
    }
    // Bytes past the end read as 0, since a sample may overrun the line: for "abcde" only offset 4
    // exists, giving 5 ^ 0x65 = 0x60.
    auto byte = [&](size_t i) -> uint32_t {
        return i < n ? static_cast<unsigned char>(line[i]) : 0u;
    };
    uint32_t hash = static_cast<uint32_t>(n);
    for (size_t k = 1; k <= n / 4; k *= 2) {
        size_t at = 4 * k;
        hash ^= byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
    }
    return hash;
}

void free_context(cli_context_handle handle) {
    if (handle == nullptr) return;
    cli::release(handle->current);
    delete handle;
}

bool rows_have_passwords(const cli_qualifier_row* rows, int count, int depth) {
    for (int i = 0; rows != nullptr && i < count; ++i) {
        if (rows[i].flags & CLI_PASSWORD) return true;
        auto* group = (rows[i].flags & CLI_GROUP)
                          ? static_cast<const cli_qualifier_group*>(rows[i].extra)
                          : nullptr;
        // The depth limit ends the recursion even if a group contains itself.
        if (group != nullptr && depth < 16 &&
            rows_have_passwords(group->rows, group->count, depth + 1))
            return true;
    }
    return false;
}

// Whether a command of the thread's table takes a password.
bool has_passwords() {
    cli::State* st = cli::state();
    if (st == nullptr || st->table == nullptr) return false;
    for (int i = 0; i < st->table_count; ++i)
        if (rows_have_passwords(st->table[i].qualifiers, st->table[i].qualifier_count, 0))
            return true;
    return false;
}

void trace_hit_rate(const cli_cache* cache) {
    // Widened to 64 bits because hits * 100 would wrap in 32 bits after about 42.9 million hits.
    // The division truncates: 3 hits in 7 lookups show as 42.
    uint64_t rate = cache->lookups != 0 ? uint64_t{cache->hits} * 100 / cache->lookups : 0;
    vx_trace(DBG_BIT_CLI_CACHE, "in cc_dcl_parse(): hit_rate=<%d%%>\n", static_cast<int>(rate));
}

}  // namespace

cli_cache* cc_allocate_cache(int slots, const char* id) {
    if (slots <= 0) return nullptr;
    auto* cache = new (std::nothrow) cli_cache;
    CacheEntry* entries = cache != nullptr ? new (std::nothrow) CacheEntry[slots] : nullptr;
    if (entries == nullptr) {
        delete cache;
        err_set_error(ERR_GEN_MEMORY, "cc_allocate_cache", "cli_cache", __LINE__);
        return nullptr;
    }
    cache->slots = entries;
    cache->count = static_cast<uint32_t>(slots);
    // The array starts zeroed and its last byte is never written, so the id stays terminated.
    if (id != nullptr) std::strncpy(cache->id, id, sizeof cache->id - 1);
    vx_trace(DBG_BIT_CLI_CACHE, "in cc_allocate_cache(). cache id = <%s>\n", cache->id);
    for (int i = 0; i < slots; ++i) {
        entries[i].context = cli_get_context_handle();
        if (entries[i].context == nullptr) {
            // Works on a half-filled cache: the slots not reached still hold null pointers, which
            // the cleanup accepts.
            cc_free_cache(cache);
            return nullptr;
        }
    }
    return cache;
}

void cc_free_cache(cli_cache* cache) {
    if (cache == nullptr) return;
    vx_trace(DBG_BIT_CLI_CACHE, "in cc_free_cache(). cache id = <%s>\n", cache->id);
    for (uint32_t i = 0; i < cache->count; ++i) {
        free_context(cache->slots[i].context);
        // The line comes from strdup, hence free and not delete.
        std::free(cache->slots[i].line);
    }
    delete[] cache->slots;
    delete cache;
}

// The cache hangs on the table's first row, whose `cache` must be null or a live cache, since it
// is freed here. Zero or negative `slots` just removes it and counts as success.
int cc_set_command_table_cache(cli_command_row* table, int slots) {
    if (table == nullptr) return 0;
    cc_free_cache(table[0].cache);
    // Cleared first, so that no freed pointer remains if caching is being turned off.
    table[0].cache = nullptr;
    if (slots <= 0) return 1;
    table[0].cache = cc_allocate_cache(slots, table[0].name);
    return table[0].cache != nullptr;
}

int cc_dcl_parse(const char* line, cli_cache* cache) {
    if (cache == nullptr || line == nullptr) return cli_dcl_parse_intern(line, 0);
    ++cache->lookups;
    uint32_t hash = line_hash(line);
    // `count` is at least 1, because allocation refuses fewer slots, so the modulo is defined.
    CacheEntry& entry = cache->slots[hash % cache->count];
    if (vx_trace_enabled(DBG_BIT_CLI_CACHE)) {
        // A line that may hold a password is not written out.
        std::string shown =
            has_passwords() ? "(" + std::to_string(std::strlen(line)) + " characters)" : line;
        vx_trace(DBG_BIT_CLI_CACHE,
                 "in cc_dcl_parse(): cache_id=<%s> salt=<%d> idx=<%d> line=<%s>\n", cache->id,
                 static_cast<int>(hash), static_cast<int>(hash % cache->count), shown.c_str());
    }
    // A changed count means the handle was altered since the save, so its result no longer stands
    // for the line and the line is parsed again. cli_init() runs only once everything else
    // matches.
    if (entry.valid && entry.hash == hash && entry.line != nullptr &&
        static_cast<uint32_t>(cli_get_context_changes(entry.context)) == entry.changes &&
        std::strcmp(entry.line, line) == 0 && cli_init()) {
        cli_load_context_from_handle(entry.context);
        ++cache->hits;
        trace_hit_rate(cache);
        vx_trace(DBG_BIT_CLI_CACHE, "in cc_dcl_parse(): cache_id=<%s> HIT\n", cache->id);
        return 1;
    }
    trace_hit_rate(cache);
    // A failed parse is not cached and leaves the slot's earlier line usable.
    if (!cli_dcl_parse_intern(line, 0)) return 0;
    cli_save_context_to_handle(entry.context);
    std::free(entry.line);
    entry.line = strdup(line);
    // If the copy fails, the slot is merely unusable; the parse itself still succeeds.
    entry.valid = entry.line != nullptr;
    entry.hash = hash;
    // Read after the save, so that a change of the count by the save itself can't make the next
    // lookup miss.
    entry.changes = static_cast<uint32_t>(cli_get_context_changes(entry.context));
    return 1;
}
