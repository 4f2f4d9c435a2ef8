// Translation tables of a handle: a byte table applied to what is read and
// its inverse to what is written, or the other way round.
#include <new>
#include <string>
#include <vector>

#include "baselib/dir.h"
#include "gen_files_internal.h"

namespace vx::gf {

namespace {

constexpr size_t kTableSize = 256;

// Swapping with an empty temporary hands the storage back at once, which clear() need not do.
// Nothing here allocates, so it can also run in the bad_alloc handler.
void drop_tables(Entry& entry) {
    entry.table_name.reset();
    std::vector<unsigned char>().swap(entry.read_table);
    std::vector<unsigned char>().swap(entry.write_table);
}

// Bytes that the table never produces translate to themselves; where two
// bytes map to one value, the later one wins.
std::vector<unsigned char> inverse_of(const unsigned char* table) {
    std::vector<unsigned char> inverse(kTableSize);
    for (size_t i = 0; i < kTableSize; ++i) inverse[i] = static_cast<unsigned char>(i);
    // The identity fill has to come first, as this loop only touches values the table produces. If
    // 65 maps to 97, inverse[97] becomes 65; if 193 maps to 97 as well, it ends as 193.
    for (size_t i = 0; i < kTableSize; ++i) inverse[table[i]] = static_cast<unsigned char>(i);
    return inverse;
}

void install(Entry& entry, const char* name, const unsigned char* table, int direction) {
    // Everything that can run out of memory is built in locals before the entry is touched; the
    // moves that follow allocate nothing. The table must have 256 readable bytes.
    std::string kept = name;
    std::vector<unsigned char> given(table, table + kTableSize);
    std::vector<unsigned char> inverse = inverse_of(table);
    entry.table_name = std::move(kept);
    // Direction 0 puts the given table on reads and its inverse on writes; any other value swaps
    // the two.
    if (direction == 0) {
        entry.read_table = std::move(given);
        entry.write_table = std::move(inverse);
    } else {
        entry.write_table = std::move(given);
        entry.read_table = std::move(inverse);
    }
}

}  // namespace

}  // namespace vx::gf

using vx::gf::Entry;

int gf_set_translation_table(gf_handle handle, const char* name, const unsigned char* table,
                             int direction) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    GF_TRACE("gf_set_translation_table() - handle %d table <%s>\n", handle, name ? name : "NULL");
    // The old tables go before the arguments are looked at, so a null name is the way to remove a
    // translation, and a call that fails after this point leaves the handle without one.
    vx::gf::drop_tables(*entry);
    if (name == nullptr) return 1;
    if (table == nullptr) {
        err_add_error(GF_ERR_BADPAR, "gf_set_translation_table", 3);
        vx::gf::mark_error(handle, GF_ERR_BADPAR, -1);
        return 0;
    }
    try {
        vx::gf::install(*entry, name, table, direction);
    } catch (const std::bad_alloc&) {
        vx::gf::drop_tables(*entry);
        err_add_error(ERR_GEN_MEMORY, "gf_set_translation_table", "gen_files", __LINE__);
        return 0;
    }
    return 1;
}

int gf_copy_translation_tables(gf_handle handle, gf_handle second) {
    Entry* from = vx::gf::checked_entry(handle);
    if (from == nullptr) return 0;
    Entry* to = vx::gf::checked_entry(second);
    if (to == nullptr) return 0;
    if (from == to) return 1;
    try {
        // Both copies are made before the second handle is changed, so running out of memory
        // leaves its tables as they were.
        std::vector<unsigned char> read = from->read_table;
        std::vector<unsigned char> write = from->write_table;
        // The name does not travel with the tables: the second handle ends up with tables but no
        // table name.
        to->table_name.reset();
        to->read_table = std::move(read);
        to->write_table = std::move(write);
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "gf_copy_translation_tables", "gen_files", __LINE__);
        return 0;
    }
    return 1;
}
