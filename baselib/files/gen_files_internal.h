// Shared pieces of the generic-file module: the per-thread handle table,
// failure recording, and the helpers that reach names of any length.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/path_names.h"
#include "platform/fd.h"
#include "trace.h"

#define GF_TRACE(...) vx_trace(DBG_BIT_GF, __VA_ARGS__)

namespace vx::gf {

inline constexpr int kCnfFile = 0x8202;  // "error opening configuration file <%s>"
inline constexpr int kGrowBy = 5;
inline constexpr int kIoUnix = GF_IO_UNIX;
inline constexpr int kIoNt = GF_IO_NT;

// What a directory search step (or, without a search, an information read)
// found about an entry: NT attributes, NT file times and the size.
struct FindRecord {
    uint32_t attributes = 0;
    uint64_t creation = 0;
    uint64_t access = 0;
    uint64_t write = 0;
    uint64_t size = 0;
    std::string name;
};

struct Entry {
    bool in_use = false;
    std::optional<std::string> file_name;
    std::optional<std::string> res_name;
    bool info_valid = false;
    bool opened = false;
    char size_text[GF_SIZE_TEXT_SIZE] = {};
    zltime creation = {};
    zltime changed = {};
    zltime modification = {};
    int open_flags = 0;
    int packet_size = 0;
    int64_t position = 0;  // in packets
    int io_type = kIoUnix;
    int last_status = -1;
    int last_os_status = -1;
    int second_os_status = -1;
    std::optional<std::string> last_error;
    std::optional<std::string> last_system_error;
    bool inherit = false;
    int fd = -1;
    int protection = 0;
    int rt_flags = 0;  // open(2) flags derived from open_flags
    gf_stat info = {};
    int entry_type = GF_TYPE_UNKNOWN;  // from the last information read
    FindRecord find;
    DIR* search = nullptr;       // open directory search
    std::string search_pattern;  // the name part a directory search matches
    uint32_t attributes = 0;
    std::optional<std::string> search_dir;
    std::optional<std::string> table_name;
    std::vector<unsigned char> read_table;   // 256 bytes or empty
    std::vector<unsigned char> write_table;  // 256 bytes or empty
    int search_type = 0;
    std::optional<std::string> search_prefix;
    std::optional<std::string> list_file_name;
    FILE* list_file = nullptr;
};

struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool set_up = false;
    int in_use = 0;
    std::vector<Entry> entries;
    int last_status = -1;
    int last_system_status = -1;
    std::optional<std::string> last_error;
    std::optional<std::string> last_system_error;
    char version_name[256] = {};
    std::string image;
};

// The calling thread's table, or nullptr when the library is not started.
State* state();
// The entry of a valid handle; otherwise NOTACTIVE on the stack and as the
// thread's last status, and nullptr.
Entry* checked_entry(gf_handle handle);
// The entry of a valid handle, or nullptr, without any message.
Entry* find_entry(gf_handle handle);

// Records a failure on the thread and, for a handle other than -1, on the
// handle; the newest error-stack text becomes the last error text.
void mark_error(gf_handle handle, int code, int os_code, const char* name1 = nullptr,
                const char* name2 = nullptr);
// Pushes GEN MEMORY for `function` and records FIL MEMORY.
void report_memory(gf_handle handle, const char* function, int line);
// Copies a name into an optional text (none for nullptr); false, with
// nothing reported, when memory is short.
bool assign_text(std::optional<std::string>& target, const char* text) noexcept;
// The same, reporting a shortage of memory.
bool store_text(gf_handle handle, std::optional<std::string>& target, const char* text,
                const char* function);
const char* text_or_null(const std::optional<std::string>& text);
const char* text_or_empty(const std::optional<std::string>& text);

// A name as the *at() system calls take it. Names shorter than PATH_MAX are
// used as they stand; longer ones are reached by opening their directories
// piece by piece. The leaf points into the caller's text.
class AtPath {
  public:
    AtPath() = default;
    ~AtPath();
    AtPath(const AtPath&) = delete;
    AtPath& operator=(const AtPath&) = delete;

    // false with errno set (ENAMETOOLONG past GF_LONG_PATH_MAX).
    bool open(const char* path);
    int dir() const { return dir_; }
    const char* leaf() const { return leaf_; }
    // The name for calls that only take paths (the extended-attribute calls).
    std::string plain() const;

  private:
    int dir_ = AT_FDCWD;
    const char* leaf_ = "";
};

// The directory that holds a name's last step, as the calling thread may
// act there. A thread acting as root (its file-system uid 0) walks from "/"
// through held descriptors and follows only links that root could have
// placed (platform/path_open.h): a link another account planted on the way,
// or swapped in later, never leads root's act elsewhere. Any other thread
// names the path as it stands (AtPath), the kernel checking every step with
// its own rights. Trailing "/" are dropped; a relative name is taken from
// the current directory.
class HeldName {
  public:
    HeldName() = default;
    HeldName(const HeldName&) = delete;
    HeldName& operator=(const HeldName&) = delete;

    // false with errno set (ELOOP for a link root does not follow).
    bool open(const char* path);
    int dir() const { return held_.valid() ? held_.get() : plain_.dir(); }
    const char* leaf() const { return held_.valid() ? leaf_.c_str() : plain_.leaf(); }

  private:
    std::string work_;
    std::string leaf_;
    vx::platform::UniqueFd held_;
    AtPath plain_;
};

// Whether the calling thread acts as root on the file system.
bool acting_as_root();

// statx of a name of any length; false with errno set.
bool stat_name(const char* path, struct statx& facts, bool follow, unsigned mask);
// Facts as long_stat reports them: a dangling symbolic link is taken as
// itself, as the system takes any other directory entry.
bool stat_entry(const char* path, struct statx& facts, unsigned mask);
void fill_stat_record(const struct statx& facts, gf_stat& record);
int entry_type_of(const char* path, const struct statx& own);

// NT file times.
uint64_t to_filetime(int64_t seconds, uint32_t nanoseconds);
inline uint64_t to_filetime(const struct statx_timestamp& t) {
    return to_filetime(t.tv_sec, t.tv_nsec);
}
struct timespec from_filetime(uint64_t filetime);
uint64_t creation_filetime(const struct statx& facts);  // birth time, else mtime
inline uint64_t stamp_value(const gf_stamp& s) {
    return (uint64_t{s.high} << 32) | s.low;
}
gf_stamp make_stamp(uint64_t filetime);

// NT attribute bits of a name: read-only from the write bits, directory from
// the type, the rest from user.vx.attrs.
uint32_t nt_attributes(const char* path, const struct statx& facts);

// Adds the owner's write bit without following a symbolic link.
bool make_owner_writable(const char* path);

// True when the name is an alternate-stream form "holder:stream" whose
// holder exists while the name itself does not.
bool designates_stream(const char* name);
// The holder and the extended-attribute name ("user.<stream>") of a stream form.
bool split_stream(const char* name, std::string& holder, std::string& attr);

// Whole files and streams, for copies and stream moves.
int copy_file_atomic(const char* source, const char* target);
// The same for an entry of one held directory into another; the source
// entry is never followed when it is a link.
bool copy_file_between(int from_dir, const char* from_leaf, int to_dir, const std::string& to_leaf);

// The directory part of a name as the system takes it ("/" separators).
std::string system_dir_part(const char* name);
// Either separator of the NT form ("\\" or "/"), for the tests of drive,
// share and UNC forms, which are NT forms by their contract.
bool is_separator(char c);
// Whether `c` separates the elements of a name of this host: "/" alone (the
// Unix form; a backslash is a character like any other).
bool separates(char c);

// Sets an open-file-description lock on byte 0 (F_RDLCK, F_WRLCK or
// F_UNLCK) without waiting; false with errno set (EAGAIN: held elsewhere).
bool lock_byte_zero(int fd, short type);
bool is_lock_conflict(int code);
void sleep_milliseconds(long milliseconds);

// Parses a decimal length text; false with errno EINVAL.
bool parse_length(const char* text, int64_t& value);

}  // namespace vx::gf
