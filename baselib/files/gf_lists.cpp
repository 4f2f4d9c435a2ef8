// Directory listings, path pieces, the whole-file CRC and the log check
// with which job programs turn a command's log into their error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "baselib/checksums.h"
#include "gen_files_internal.h"

namespace vx::gf {

namespace {

constexpr int kCrcBlock = 64512;

// Uses malloc because the copies are handed out to callers who release them with free. Returns
// null when memory is short and does not throw.
char* heap_copy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int params_error(const char* function, const char* parameter) {
    err_add_error(ERR_GEN_PARAMS, function, parameter);
    // The constant 0 lets callers report and fail in one return statement.
    return 0;
}

// Checks that the directory exists and is one; the file layer's messages
// otherwise.
bool check_directory(const char* directory) {
    struct statx facts;
    if (!stat_name(directory, facts, true, STATX_TYPE)) {
        err_add_error(GF_ERR_NOFILEFND, directory);
        return false;
    }
    if (!S_ISDIR(facts.stx_mode)) {
        err_add_error(GF_ERR_EXSTDIR, directory);
        return false;
    }
    return true;
}

// Appends one line per entry (full name or last element); entries that
// vanish while the directory is read are reported and skipped.
bool list_entries(const char* directory, bool full_names, std::string& text) {
    AtPath at;
    int fd = -1;
    // O_DIRECTORY makes the open fail if the name has stopped being a directory since
    // check_directory looked at it.
    if (at.open(directory)) fd = openat(at.dir(), at.leaf(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        // Once fdopendir succeeds the stream owns the descriptor and closedir releases it; if it
        // fails, the descriptor is still ours to close.
        if (fd >= 0) close(fd);
        err_add_system_error(0);
        err_add_error(GF_ERR_SEARCH, directory);
        return false;
    }
    std::string prefix = directory;
    // back() needs a name that is not empty, which gf_get_file_list_as_buffer has checked. "/tmp"
    // becomes "/tmp/", while "/" stays as it is.
    if (prefix.back() != '/') prefix += '/';
    while (const dirent* item = readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        struct stat facts {};
        // Links are not followed, so one whose target is missing is still listed.
        if (fstatat(dirfd(dir), item->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) {
            err_add_error(GF_ERR_NOFILEFND, (prefix + item->d_name).c_str());
            continue;
        }
        text += full_names ? prefix + item->d_name : std::string(item->d_name);
        text += '\n';
    }
    closedir(dir);
    return true;
}

// Splits at every line end; the text after the last one is an entry too.
std::vector<std::string> split_lines(const char* buffer) {
    // Begins with one empty line to append to, so the result is never empty: "a\nb\n" gives "a",
    // "b" and "", and "\r\n" leaves an empty entry between its two characters.
    std::vector<std::string> lines(1);
    for (const char* at = buffer; *at != '\0'; ++at) {
        if (*at == '\n' || *at == '\r') {
            lines.emplace_back();
        } else {
            lines.back() += *at;
        }
    }
    return lines;
}

bool ends_with(const char* text, size_t length, char c) {
    return length > 0 && text[length - 1] == c;
}

}  // namespace

}  // namespace vx::gf

// The return value tells whether the question could be answered, the flag what the answer is. A
// missing file is a proper answer: returns 1 with the flag at 0.
int gf_user_file_exists_not_empty(const char* name, int* flag) {
    const char* function = "gf_user_file_exists_not_empty";
    if (name == nullptr) return vx::gf::params_error(function, "file_name");
    if (flag == nullptr) return vx::gf::params_error(function, "file_exists_not_empty");
    struct statx facts;
    if (vx::gf::stat_name(name, facts, true, STATX_SIZE)) {
        *flag = facts.stx_size != 0 ? 1 : 0;
        return 1;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        *flag = 0;
        return 1;
    }
    gf_user_file_exist(name);  // its message tells what went wrong
    return 0;
}

// Replaces the error stack with one text: the log's contents if the log can be read and is not
// empty, otherwise the error that was there before. Without a log name the stack is left
// untouched.
void gf_check_error_in_log(const char* log_name) {
    if (log_name == nullptr || *log_name == '\0') return;
    // The current error is saved first, since examining the log may add messages of its own.
    err_save_error();
    std::string saved = err_get_saved_error();
    int not_empty = 0;
    char* text = nullptr;
    int32_t length = 0;
    bool from_log = gf_user_file_exists_not_empty(log_name, &not_empty) && not_empty == 1 &&
                    gf_plain_file_to_buffer(log_name, 0, &text, &length);
    // Clears the old error together with whatever the checks above added, so that the chosen text
    // stands alone.
    err_clear_error_stack();
    err_add_text_error(from_log ? text : saved.c_str());
    std::free(text);
}

// On success the caller owns *buffer and releases it with free. The listing has one name per line,
// and *length does not count the terminator.
int gf_get_file_list_as_buffer(const char* directory, char** buffer, int32_t* length,
                               int full_names) {
    const char* function = "gf_get_file_list_as_buffer";
    if (directory == nullptr || *directory == '\0') {
        return vx::gf::params_error(function, "search_path");
    }
    if (buffer == nullptr) return vx::gf::params_error(function, "buffer");
    if (length == nullptr) return vx::gf::params_error(function, "buffer_size");
    *buffer = nullptr;
    *length = 0;
    if (!vx::gf::check_directory(directory)) return 0;
    try {
        std::string text;
        if (!vx::gf::list_entries(directory, full_names != 0, text)) return 0;
        // An empty directory is a success with a null buffer and length 0, which gf_get_file_list
        // relies on.
        if (text.empty()) return 1;
        // The length is handed out as a 32-bit number, so a text that would not fit is refused and
        // reported as a memory error.
        if (text.size() >= INT32_MAX || (*buffer = vx::gf::heap_copy(text)) == nullptr) {
            err_add_error(ERR_GEN_MEMORY, function, "gen_files", __LINE__);
            return 0;
        }
        *length = static_cast<int32_t>(text.size());
        return 1;
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, function, "gen_files", __LINE__);
        return 0;
    }
}

// The caller frees each string and then the array, which ends with a null pointer. As the listing
// closes its last line with a line end, files "a" and "b" give a count of 3 with an empty last
// string.
int gf_get_file_list(const char* directory, char*** list, int* count, int full_names) {
    if (list == nullptr) return vx::gf::params_error("gf_get_file_list", "file_list");
    if (count == nullptr) return vx::gf::params_error("gf_get_file_list", "files_number");
    *list = nullptr;
    *count = 0;
    char* buffer = nullptr;
    int32_t length = 0;
    if (!gf_get_file_list_as_buffer(directory, &buffer, &length, full_names)) return 0;
    if (buffer == nullptr) return 1;
    try {
        std::vector<std::string> lines = vx::gf::split_lines(buffer);
        // The lines are copies, so the buffer can go now. Nothing after this point throws, and the
        // catch block therefore frees it only if the split failed.
        std::free(buffer);
        // The zeroed extra slot ends the array, and zeroed slots let the cleanup below stop at the
        // first copy that was not made.
        auto** array = static_cast<char**>(std::calloc(lines.size() + 1, sizeof(char*)));
        bool ok = array != nullptr;
        for (size_t i = 0; ok && i < lines.size(); ++i)
            ok = (array[i] = vx::gf::heap_copy(lines[i]));
        if (!ok) {
            for (size_t i = 0; array != nullptr && array[i] != nullptr; ++i) std::free(array[i]);
            std::free(array);
            err_add_error(ERR_GEN_MEMORY, "gf_get_file_list", "gen_files", __LINE__);
            return 0;
        }
        *list = array;
        *count = static_cast<int>(lines.size());
        return 1;
    } catch (const std::bad_alloc&) {
        std::free(buffer);
        err_add_error(ERR_GEN_MEMORY, "gf_get_file_list", "gen_files", __LINE__);
        return 0;
    }
}

// Extends base by one element of full: "/a" and "/a/b/c" give "/a/b/". When no further separator
// follows, out is empty and the answer is still 1; 0 means full is not longer than base. Only the
// length of base and its last character count, so the caller must make sure that full begins with
// it. out needs room for full.
int gf_get_next_partial_path(const char* base, const char* full, char* out, char separator) {
    if (base == nullptr || full == nullptr || out == nullptr) return 0;
    size_t base_length = std::strlen(base);
    size_t full_length = std::strlen(full);
    if (base_length >= full_length) return 0;
    // Steps over the separator that follows base unless base already includes it, so that the
    // search finds the next one.
    size_t from = vx::gf::ends_with(base, base_length, separator) ? base_length : base_length + 1;
    const char* next = from < full_length ? std::strchr(full + from, separator) : nullptr;
    size_t piece = next != nullptr ? static_cast<size_t>(next - full) + 1 : 0;
    std::memcpy(out, full, piece);
    out[piece] = '\0';
    return 1;
}

int gf_get_n_first_elements_str(const char* path, int n, char separator, char** result) {
    if (result == nullptr) return vx::gf::params_error("gf_get_n_first_elements_str", "result");
    // Frees the previous result, so *result must be null or come from malloc, and path must not
    // point into it.
    std::free(*result);
    *result = nullptr;
    if (path == nullptr) {
        err_add_error(ERR_GEN_GENERAL, "gf_get_n_first_elements_ptr - fullspec is NULL");
        return 0;
    }
    if (n <= 0) return 1;
    size_t length = std::strlen(path);
    int found = 0;
    size_t last = 0;  // just past the last separator counted
    for (size_t i = 0; i < length && found < n; ++i) {
        if (path[i] == separator) last = i + 1, ++found;
    }
    size_t take = 0;
    // For "a/b/c", n = 2 counts two separators and takes "a/b/", with the closing one included.
    if (found == n) {
        take = last;
    } else if (found == n - 1 && last < length) {
        take = length;  // the n-th element is the last one, without a separator
    }
    if (take == 0) return 1;
    if ((*result = static_cast<char*>(std::malloc(take + 1))) == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "gf_get_n_first_elements_str", "gen_files", __LINE__);
        return 0;
    }
    std::memcpy(*result, path, take);
    (*result)[take] = '\0';
    return 1;
}

// Opens and closes the file itself, so the handle should come in closed. *crc is written only
// after the reads and the close have all succeeded.
int gf_calc_file_crc(gf_handle handle, int32_t* crc) {
    if (crc == nullptr) return vx::gf::params_error("gf_calc_file_crc", "crc");
    if (!gf_open_file(handle)) return 0;
    std::vector<unsigned char> block(vx::gf::kCrcBlock);
    uint32_t value = 0;  // an empty file has CRC 0
    // The later calls pass no earlier value, so updcrc carries the running state itself; this call
    // has to come before the first block.
    updcrc(nullptr, 0);
    for (;;) {
        int count = 0;
        // Reading goes through the entry's read table, so with a table set the CRC is that of the
        // translated bytes.
        if (!gf_read_file(handle, block.data(), vx::gf::kCrcBlock, &count)) {
            gf_close_file(handle);
            return 0;
        }
        if (count <= 0) break;
        value = updcrc(block.data(), static_cast<unsigned>(count));
    }
    if (!gf_close_file(handle)) return 0;
    *crc = static_cast<int32_t>(value);
    return 1;
}
