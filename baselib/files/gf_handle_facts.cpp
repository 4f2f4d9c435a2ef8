// File facts of a handle: one information read of the entry's result name,
// from which the getters answer until the name or the search moves on.
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "baselib/cvbn.h"
#include "baselib/zltime.h"
#include "gen_files_internal.h"

namespace vx::gf {

namespace {

// Both statx calls below ask for this same set, so the facts of a link's target can replace those
// of the link without losing a field.
constexpr unsigned kAllTimes =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;

// Sockets and devices come out as GF_TYPE_UNKNOWN. Symbolic links do not get here;
// read_entry_facts sends them to linked_type.
int plain_type(mode_t mode) {
    if (S_ISREG(mode)) return GF_TYPE_FILE;
    if (S_ISDIR(mode)) return GF_TYPE_DIR;
    if (S_ISFIFO(mode)) return GF_TYPE_FIFO;
    return GF_TYPE_UNKNOWN;
}

// Takes the mode of the target, not of the link. A link to a FIFO is GF_TYPE_LINK_OTHER, so
// gf_is_handle_fifo says no to it.
int linked_type(mode_t target) {
    if (S_ISREG(target)) return GF_TYPE_LINK_FILE;
    if (S_ISDIR(target)) return GF_TYPE_LINK_DIR;
    return GF_TYPE_LINK_OTHER;
}

// Facts of what the name leads to, and the entry type of the name itself.
bool read_entry_facts(const char* name, struct statx& facts, int& type) {
    AtPath at;
    if (!at.open(name)) return false;
    // The link itself must be looked at first, because a lookup that follows it could not tell
    // that a link was there. Callers read errno after a false return.
    if (::statx(at.dir(), at.leaf(), AT_SYMLINK_NOFOLLOW, kAllTimes, &facts) != 0) return false;
    if (!S_ISLNK(facts.stx_mode)) {
        type = plain_type(facts.stx_mode);
        return true;
    }
    struct statx target;
    // Following may fail for a missing target or a loop of links. The entry still counts as read,
    // and facts keeps describing the link itself.
    if (::statx(at.dir(), at.leaf(), 0, kAllTimes, &target) != 0) {
        type = GF_TYPE_LINK_OTHER;  // a dangling link
        return true;
    }
    type = linked_type(target.stx_mode);
    facts = target;
    return true;
}

// The time records hold 32-bit seconds, so values outside that range are pinned to its ends
// instead of wrapping: 2147483648 becomes 2147483647.
int32_t filetime_seconds(uint64_t filetime) {
    int64_t seconds = from_filetime(filetime).tv_sec;
    if (seconds > INT32_MAX) return INT32_MAX;
    if (seconds < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(seconds);
}

// Keeps the times in 64-bit file time form; take_times later derives the records in seconds from
// them, and the nt getters hand them out unconverted.
void fill_find_record(const char* name, const struct statx& facts, FindRecord& find) {
    find.attributes = nt_attributes(name, facts);
    find.creation = creation_filetime(facts);
    find.access = to_filetime(facts.stx_atime);
    find.write = to_filetime(facts.stx_mtime);
    find.size = facts.stx_size;
}

// Needs a filled find record. All three times share one time zone offset, fetched once.
void take_times(Entry& entry) {
    int32_t offset = get_timezone();
    entry.modification.seconds = filetime_seconds(entry.find.write);
    entry.modification.offset = offset;
    // A creation value of 0 means none is known, and the modification time stands in for it.
    entry.creation.seconds = entry.find.creation != 0 ? filetime_seconds(entry.find.creation)
                                                      : entry.modification.seconds;
    entry.creation.offset = offset;
    // The changed time is a copy of the modification time, so gf_get_changed_status_time and
    // gf_get_modification_time give the same answer.
    entry.changed = entry.modification;
}

// Gate for most getters: the first call reads the facts, later ones reuse them while info_valid
// holds. Null covers both a handle that is refused and a read that failed; the failed read has
// already reported itself.
Entry* entry_with_info(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return nullptr;
    if (!entry->info_valid && !gf_get_file_info(handle)) return nullptr;
    return entry;
}

}  // namespace

}  // namespace vx::gf

using vx::gf::Entry;

// Reads anew on each call, even when info_valid is already set, so it also serves to refresh the
// entry. It works on res_name, the name set by an open, a create or other code, not on file_name.
int gf_get_file_info(gf_handle handle) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    const char* name = entry->res_name ? entry->res_name->c_str() : nullptr;
    struct statx facts;
    int type = GF_TYPE_UNKNOWN;
    if (name == nullptr || !vx::gf::read_entry_facts(name, facts, type)) {
        // Without a name no system call has run and errno means nothing, so EFAULT is supplied. It
        // is then stored in errno so that both cases report in the same way.
        int code = name == nullptr ? EFAULT : errno;
        errno = code;
        err_set_system_error(0);
        err_add_error(GF_ERR_GETINFO, name != nullptr ? name : "NULL");
        vx::gf::mark_error(handle, GF_ERR_GETINFO, code, name);
        GF_TRACE("gf_nt_get_file_info() - stat failed\n");
        return 0;
    }
    vx::gf::fill_stat_record(facts, entry->info);
    entry->entry_type = type;
    // During a directory search the search step has filled the record.
    if (entry->search == nullptr) vx::gf::fill_find_record(name, facts, entry->find);
    // From here on attributes, size and times come from the find record. During a search they are
    // therefore those of the search step, while info and entry_type come from the lookup just
    // made.
    entry->attributes = entry->find.attributes;
    cvbn_int64_to_str(static_cast<uint32_t>(entry->find.size & 0xFFFFFFFFu),
                      static_cast<uint32_t>(entry->find.size >> 32), entry->size_text);
    vx::gf::take_times(*entry);
    // Set last, so that the getters do not take a half-filled entry for a complete one.
    entry->info_valid = true;
    return 1;
}

int gf_get_file_size(gf_handle handle, char* out) {
    Entry* entry = vx::gf::entry_with_info(handle);
    if (entry == nullptr || out == nullptr) return 0;
    // Copies the text with its terminator; out must have room for both, as no length is passed.
    std::memcpy(out, entry->size_text, std::strlen(entry->size_text) + 1);
    return 1;
}

int gf_get_modification_time(gf_handle handle, zltime* time) {
    Entry* entry = vx::gf::entry_with_info(handle);
    if (entry == nullptr || time == nullptr) return 0;
    *time = entry->modification;
    return 1;
}

int gf_get_creation_time(gf_handle handle, zltime* time) {
    Entry* entry = vx::gf::entry_with_info(handle);
    if (entry == nullptr || time == nullptr) return 0;
    *time = entry->creation;
    return 1;
}

int gf_get_changed_status_time(gf_handle handle, zltime* time) {
    Entry* entry = vx::gf::entry_with_info(handle);
    if (entry == nullptr || time == nullptr) return 0;
    *time = entry->changed;
    return 1;
}

int gf_get_nt_modification_time(gf_handle handle, uint32_t* low, uint32_t* high) {
    Entry* entry = vx::gf::entry_with_info(handle);
    if (entry == nullptr || low == nullptr || high == nullptr) return 0;
    *low = static_cast<uint32_t>(entry->find.write & 0xFFFFFFFFu);
    *high = static_cast<uint32_t>(entry->find.write >> 32);
    return 1;
}

// Gives the stored value without the fallback of take_times: where no creation time is known both
// halves are 0, though gf_get_creation_time answers with the modification time.
int gf_get_nt_creation_time(gf_handle handle, uint32_t* low, uint32_t* high) {
    Entry* entry = vx::gf::entry_with_info(handle);
    if (entry == nullptr || low == nullptr || high == nullptr) return 0;
    *low = static_cast<uint32_t>(entry->find.creation & 0xFFFFFFFFu);
    *high = static_cast<uint32_t>(entry->find.creation >> 32);
    return 1;
}

int gf_get_file_age_by_handle(gf_handle handle, time_t* seconds) {
    if (seconds == nullptr) return 0;
    Entry* entry = vx::gf::entry_with_info(handle);
    // The age is measured against the clock at the time of the call, while the modification time
    // may come from an earlier read. A file dated ahead of the clock gives a negative age.
    if (entry == nullptr) return 0;
    *seconds = std::time(nullptr) - entry->info.mtime;
    return 1;
}

// Does not start a read, unlike the size and time getters; it returns what the entry holds at this
// moment.
int gf_nt_get_attributes(gf_handle handle, uint32_t* attributes) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr || attributes == nullptr) return 0;
    *attributes = entry->attributes;
    return 1;
}

namespace {

// The type tests judge the stored entry_type and read nothing themselves, so the entry must have
// been filled before. A refused handle answers 0, the same as "no".
int type_test(gf_handle handle, bool (*test)(int type)) {
    Entry* entry = vx::gf::checked_entry(handle);
    return entry != nullptr && test(entry->entry_type) ? 1 : 0;
}

}  // namespace

// Looks at the mode in the info record, not at entry_type. That record is filled from the target's
// facts when the name is a link that can be followed.
int gf_is_handle_dir(gf_handle handle) {
    Entry* entry = vx::gf::checked_entry(handle);
    return entry != nullptr && entry->info.mode == GF_MODE_DIR ? 1 : 0;
}

// A link to a regular file counts as regular too; gf_is_handle_linked_to_regular tells the two
// apart.
int gf_is_handle_regular(gf_handle handle) {
    return type_test(handle, [](int t) { return t == GF_TYPE_FILE || t == GF_TYPE_LINK_FILE; });
}

int gf_is_handle_link(gf_handle handle) {
    return type_test(handle, [](int t) {
        return t == GF_TYPE_LINK_FILE || t == GF_TYPE_LINK_DIR || t == GF_TYPE_LINK_OTHER;
    });
}

int gf_is_handle_fifo(gf_handle handle) {
    return type_test(handle, [](int t) { return t == GF_TYPE_FIFO; });
}

// No entry type stands for a door, so the answer is 0 for all handles.
int gf_is_handle_door(gf_handle handle) {
    return type_test(handle, [](int) { return false; });
}

int gf_is_handle_linked_to_regular(gf_handle handle) {
    return type_test(handle, [](int t) { return t == GF_TYPE_LINK_FILE; });
}

int gf_is_handle_linked_to_dir(gf_handle handle) {
    return type_test(handle, [](int t) { return t == GF_TYPE_LINK_DIR; });
}

int gf_get_attr_from_handle(gf_handle handle, int* type) {
    // Forces a fresh read, so the type is current, unlike in the gf_is_handle tests. Its success
    // also means the handle was resolved, which is why the entry is used below without a null
    // check.
    if (type == nullptr || !gf_get_file_info(handle)) return 0;
    *type = vx::gf::find_entry(handle)->entry_type;
    return 1;
}
