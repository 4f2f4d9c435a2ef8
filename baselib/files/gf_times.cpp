// NT file times of handles and names, as gf_stamp records.
//
// The last-write time is the file's modification time; the creation time is
// its birth time where the file system keeps one (else the modification
// time). Linux offers no way to set a birth time, so a creation stamp given
// to a setter is accepted and not applied.
#include <cerrno>

#include "gen_files_internal.h"

namespace vx::gf {

namespace {

constexpr unsigned kTimesMask = STATX_MTIME | STATX_BTIME;

void give_stamps(const struct statx* facts, gf_stamp* last_write, gf_stamp* creation) {
    if (last_write != nullptr) *last_write = make_stamp(facts ? to_filetime(facts->stx_mtime) : 0);
    if (creation != nullptr) *creation = make_stamp(facts ? creation_filetime(*facts) : 0);
}

// UTIME_OMIT for a missing or empty stamp.
void fill_times(const gf_stamp* last_write, struct timespec times[2]) {
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    if (last_write == nullptr || stamp_value(*last_write) == 0) {
        times[1] = times[0];
    } else {
        times[1] = from_filetime(stamp_value(*last_write));
    }
}

void report(gf_handle handle, int code, const char* name) {
    int os_code = errno;
    err_add_system_error(0);
    err_add_error(code, name);
    mark_error(handle, code, os_code, name);
}

// With no time to set the system answers yes without looking at the file.
bool nothing_to_set(const struct timespec times[2]) {
    return times[1].tv_nsec == UTIME_OMIT;
}

const char* result_name(const Entry& entry) {
    return entry.res_name ? entry.res_name->c_str() : "NULL";
}

}  // namespace

}  // namespace vx::gf

using vx::gf::Entry;

int gf_nt_get_file_times(gf_handle handle, gf_stamp* last_write, gf_stamp* creation) {
    vx::gf::give_stamps(nullptr, last_write, creation);
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    struct statx facts;
    if (::statx(entry->fd, "", AT_EMPTY_PATH, vx::gf::kTimesMask, &facts) != 0) {
        vx::gf::report(handle, GF_ERR_GETFILAT, vx::gf::result_name(*entry));
        return 0;
    }
    vx::gf::give_stamps(&facts, last_write, creation);
    return 1;
}

int gf_nt_get_plain_file_times(const char* name, gf_stamp* last_write, gf_stamp* creation) {
    vx::gf::give_stamps(nullptr, last_write, creation);
    if (name == nullptr) return 0;
    struct statx facts;
    if (!vx::gf::stat_name(name, facts, true, vx::gf::kTimesMask)) {
        vx::gf::report(-1, GF_ERR_GETFILAT, name);
        return 0;
    }
    vx::gf::give_stamps(&facts, last_write, creation);
    return 1;
}

int gf_nt_set_file_times(gf_handle handle, const gf_stamp* last_write, const gf_stamp* creation) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    struct timespec times[2];
    vx::gf::fill_times(last_write, times);
    struct stat facts;
    bool done = vx::gf::nothing_to_set(times) ? ::fstat(entry->fd, &facts) == 0
                                              : ::futimens(entry->fd, times) == 0;
    if (!done) {
        vx::gf::report(handle, GF_ERR_SETFILAT, vx::gf::result_name(*entry));
        return 0;
    }
    return 1;
}

int gf_nt_set_plain_file_times(const char* name, const gf_stamp* last_write,
                               const gf_stamp* creation) {
    if (name == nullptr) return 0;
    struct timespec times[2];
    vx::gf::fill_times(last_write, times);
    vx::gf::AtPath at;
    struct statx facts;
    bool done = vx::gf::nothing_to_set(times)
                    ? vx::gf::stat_name(name, facts, true, STATX_TYPE)
                    : at.open(name) && ::utimensat(at.dir(), at.leaf(), times, 0) == 0;
    if (!done) {
        vx::gf::report(-1, GF_ERR_SETFILAT, name);
        return 0;
    }
    return 1;
}

int gf_nt_set_plain_file_modification_time(const char* name, uint32_t low, uint32_t high) {
    gf_stamp stamp;
    stamp.kind = GF_STAMP_NT;
    stamp.low = low;
    stamp.high = high;
    return gf_nt_set_plain_file_times(name, &stamp, nullptr);
}
