// List-file walks: the names of a text file, one a line, that match the
// handle's file name, each optionally put under a prefix directory.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "baselib/dir.h"
#include "baselib/str_utils.h"
#include "gen_files_internal.h"

namespace vx::gf {

namespace {

// A line may hold a name of the longest length the layer takes, and a few
// line-end characters besides.
constexpr size_t kLineKeep = GF_LONG_PATH_MAX + 8;

bool copy_search_text(gf_handle handle, std::optional<std::string>& target, const char* text,
                      const char* function) {
    if (assign_text(target, text)) return true;
    err_add_error(ERR_GEN_MEMORY, function, "gen_files", __LINE__);
    err_add_error(GF_ERR_SEARCH, text);
    mark_error(handle, GF_ERR_SEARCH, -1);
    return false;
}

int list_failure(gf_handle handle, const Entry& entry, int message) {
    int code = errno;
    const char* name = entry.list_file_name ? entry.list_file_name->c_str() : "NULL";
    errno = code;
    err_add_system_error(1);
    err_add_error(message, name);
    mark_error(handle, message, code, name);
    return 0;
}

// Strips every line-end character from the end of the line.
void trim_line_end(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// 1 with a line, 0 at the end of the file, -1 on failure (errno set). A
// line longer than any name, or holding a NUL byte, names no file: it is
// read to its end and refused.
int read_line(FILE* stream, std::string& line) {
    line.clear();
    bool too_long = false;
    bool has_nul = false;
    int c;
    while ((c = getc_unlocked(stream)) != EOF) {
        if (c == '\n') break;
        if (c == '\0') has_nul = true;
        if (line.size() < kLineKeep) {
            line.push_back(static_cast<char>(c));
        } else {
            too_long = true;
        }
    }
    if (c == EOF) {
        if (std::ferror(stream)) return -1;
        if (line.empty() && !too_long && !has_nul) return 0;
    }
    trim_line_end(line);
    if (too_long || line.size() > GF_LONG_PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (has_nul) {
        errno = EINVAL;
        return -1;
    }
    return 1;
}

std::string result_of(const Entry& entry, const std::string& line) {
    if (!entry.search_prefix || entry.search_prefix->empty()) return line;
    const std::string& prefix = *entry.search_prefix;
    return vx::names::join(prefix, line, vx::names::Form::kUnix);
}

int end_of_list(Entry& entry) {
    entry.last_status = GF_ERR_NMFILES;
    std::fclose(entry.list_file);
    entry.list_file = nullptr;
    return 0;
}

}  // namespace

}  // namespace vx::gf

using vx::gf::Entry;

int gf_set_search_type(gf_handle handle, int32_t type) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    entry->search_type = type;
    return 1;
}

int gf_set_search_file(gf_handle handle, const char* list_file) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    return vx::gf::copy_search_text(handle, entry->list_file_name, list_file, "gf_set_search_file")
               ? 1
               : 0;
}

int gf_set_search_prefix(gf_handle handle, const char* prefix) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    if (!vx::gf::copy_search_text(handle, entry->search_prefix, prefix, "gf_set_search_prefix")) {
        return 0;
    }
    // Trailing separators go, unless one is all there is ("/").
    std::optional<std::string>& kept = entry->search_prefix;
    if (kept) *kept = vx::names::tidy_root(*kept, vx::names::Form::kUnix);
    return 1;
}

int gf_init_file_search(gf_handle handle) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    if (entry->list_file != nullptr) std::fclose(entry->list_file);
    entry->list_file = nullptr;
    errno = EINVAL;
    if (entry->list_file_name)
        entry->list_file = gf_noninheritfopen(entry->list_file_name->c_str(), "r");
    if (entry->list_file == nullptr) return vx::gf::list_failure(handle, *entry, GF_ERR_SEAFILOP);
    entry->last_status = GF_ERR_SEARCHI;
    return 1;
}

int gf_file_search_next_file(gf_handle handle) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    entry->info_valid = false;
    if (entry->list_file == nullptr) {
        if (entry->last_status == GF_ERR_NMFILES) return 0;
        errno = EBADF;  // never started
        return vx::gf::list_failure(handle, *entry, GF_ERR_SEAFILOP_READ);
    }
    const char* pattern = vx::gf::text_or_null(entry->file_name);
    try {
        std::string line;
        for (;;) {
            int got = vx::gf::read_line(entry->list_file, line);
            if (got < 0) return vx::gf::list_failure(handle, *entry, GF_ERR_SEAFILOP_READ);
            if (got == 0) return vx::gf::end_of_list(*entry);
            // An empty line names nothing.
            if (!line.empty() && match_wildcard(pattern, line.c_str(), 0) == 1) break;
        }
        entry->res_name = vx::gf::result_of(*entry, line);
    } catch (const std::bad_alloc&) {
        vx::gf::report_memory(handle, "gf_file_search_next_file", __LINE__);
        return 0;
    }
    entry->last_status = GF_ERR_SSEARCH;
    return 1;
}
