// File filters.
#include "local/filters.h"

#include <cstdlib>
#include <cstring>

#include "baselib.h"
#include "baselib/path_names.h"
#include "core/error_h.h"
#include "frame/module_frame.h"

namespace {

using namespace zl;

// Decides whether one file is left out of a transfer, by a date window and by a list of exclusion
// patterns. The setters store the settings, filters_build turns the exclusion text into a list of
// entries, and filters_check then tests the name and times last stored, giving 1 to leave the file
// out and 0 to keep it. The state is reached through st(). The exclusion text and the source
// specification must be set before filters_build, since later changes do not touch a list already
// built. The time tolerance serves two separate comparisons and plays no part in filters_check.
struct FiltersState {
    zltime since{0, 0};
    zltime before{ZL_MAX_DATE, 0};
    zltime creation{}, changed{}, modification{};
    std::string exclude;
    std::string checked;
    std::string source_spec;
    std::vector<std::string> list;
    bool has_list = false;
    int date_kind = 3;
    int tolerance = 0;
};

ZL_MODULE_FRAME(filters, FiltersState)

FiltersState& st() {
    // Used when there is no module frame. It is one copy per thread, so settings stored here are
    // not seen by other threads, nor by code that runs with a frame.
    static thread_local FiltersState fallback;
    FiltersState* s = filters_local_vars();
    return s != nullptr ? *s : fallback;
}

// The directory part (up to the last "/") and the name part of a path.
void split(const std::string& path, std::string* dir, std::string* name) {
    // The directory keeps its slash: "/a/b" gives "/a/" and "b", while "/a/" gives "/a/" and an
    // empty name, which check_exclude_list takes as everything in that directory.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir->clear();
        *name = path;
    } else {
        *dir = path.substr(0, slash + 1);
        *name = path.substr(slash + 1);
    }
}

// A failed expansion is reported through check_error and yields an empty string, so callers must
// cope with an empty path.
std::string full_path(const std::string& path) {
    std::vector<char> out(8192);
    if (!gf_expand_full_path(path.c_str(), out.data(), static_cast<int>(out.size()))) {
        err_add_error(kZlUnexp, "filters", __LINE__);
        check_error(kEventControl, 0, 0);
        return {};
    }
    return out.data();
}

void drop_trailing_slash(std::string& text) {
    // The size test keeps the root "/" from becoming empty.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
}

// An exclusion names this host's files: "/" first makes it absolute; a
// "\\" or ":" is part of a name.
bool absolute(const std::string& dir) {
    return vx::names::is_absolute(dir, vx::names::Form::kUnix);
}

void show_time(const char* format, const zltime& time) {
    char text[ZL_ASCII_SIZE] = {};
    conv_zephlane_to_ascii(&time, text);
    str_remove_nl(text);
    new_dbg_str(ZLFILES, format, time.seconds, text);
}

}  // namespace

namespace zl {

void filters_reset_dates() {
    FiltersState& s = st();
    s.since.seconds = 0;
    s.before.seconds = ZL_MAX_DATE;
}

void filters_set_since_date(const zltime* time) {
    FiltersState& s = st();
    if (time != nullptr) {
        s.since = *time;
    } else {
        // Zero seconds opens the window at its lower end; only the seconds are reset.
        s.since.seconds = 0;
    }
    show_time("filters_set_since_date() returns <%d> Localtime <%s>\n", s.since);
}

void filters_set_before_date(const zltime* time) {
    FiltersState& s = st();
    if (time != nullptr) {
        s.before = *time;
    } else {
        s.before.seconds = ZL_MAX_DATE;
    }
    show_time("filters_set_before_date() returns <%d> Localtime <%s>\n", s.before);
}

void filters_set_date_kind(int kind) {
    st().date_kind = static_cast<signed char>(kind & 0xFF);
}

void filters_set_exclude(const char* text) {
    st().exclude = text != nullptr ? text : "";
}

void filters_set_source_spec(const char* text) {
    st().source_spec = text != nullptr ? text : "";
}

void filters_build() {
    FiltersState& s = st();
    s.list = build_exclude_list(s.exclude.c_str());
    s.has_list = !s.list.empty();
}

// The exclusion text itself stays, so filters_build can make the list again.
void filters_free() {
    FiltersState& s = st();
    s.list.clear();
    s.has_list = false;
}

void filters_set_checked_name(const char* name) {
    st().checked = name != nullptr ? name : "";
}

void filters_set_times(const zltime* creation, const zltime* changed, const zltime* modification) {
    FiltersState& s = st();
    // A null pointer leaves that time as an earlier call stored it.
    if (creation != nullptr) s.creation = *creation;
    if (changed != nullptr) s.changed = *changed;
    if (modification != nullptr) s.modification = *modification;
}

int filters_check() {
    FiltersState& s = st();
    new_dbg_str(ZLFILES, "filters_check(): , mode is %d\n", s.date_kind);
    // Kinds 1, 2 and 4 choose the time to test; with another value, such as the initial 3, dates
    // are ignored and the exclusion list alone decides.
    if (s.date_kind == 1 || s.date_kind == 2 || s.date_kind == 4) {
        const zltime& time = s.date_kind == 1   ? s.creation
                             : s.date_kind == 2 ? s.modification
                                                : s.changed;
        if (zlane_difftime(&time, &s.since) < 0) return 1;
        // The window includes its start and excludes its end: a time equal to since passes, one
        // equal to before does not.
        if (zlane_difftime(&time, &s.before) >= 0) return 1;
    }
    return check_exclude_list() ? 1 : 0;
}

std::vector<std::string> build_exclude_list(const char* text) {
    std::vector<std::string> list;
    if (text == nullptr || *text == '\0') return list;
    std::vector<std::string> items;
    cli_init_qual_iterator(text);
    std::vector<char> item(8192);
    while (cli_qual_iterator_next(item.data(), item.size())) items.emplace_back(item.data());
    for (const std::string& spec : items) {
        new_dbg_str(ZLFILES, "build_exclude_list(): next filespec is %s \n", spec.c_str());
        std::string dir;
        std::string name;
        split(spec, &dir, &name);
        std::string entry;
        if (dir.empty()) {
            entry = "*/" + spec;
        } else if (absolute(dir)) {
            entry = dir;
            if (entry.back() != '/') entry += '/';
            entry += name;
        } else {
            std::string base = full_path(st().source_spec);
            std::string base_dir;
            std::string base_name;
            split(base, &base_dir, &base_name);
            std::string joined = full_path(base_dir + dir);
            if (!joined.empty() && joined.back() != '/') joined += '/';
            entry = joined + name;
        }
        new_dbg_str(ZLFILES, "build_exclude_list(): inserted filespec %s \n", entry.c_str());
        list.push_back(entry);
    }
    return list;
}

int check_exclude_list() {
    FiltersState& s = st();
    if (!s.has_list) return 0;
    std::string full = full_path(s.checked);
    for (const std::string& entry : s.list) {
        std::string entry_dir;
        std::string entry_name;
        std::string file_dir;
        std::string file_name;
        split(entry, &entry_dir, &entry_name);
        split(full, &file_dir, &file_name);
        std::string to_match = file_name;
        if (!entry_dir.empty() && !file_dir.empty()) {
            drop_trailing_slash(entry_dir);
            drop_trailing_slash(file_dir);
            // The directory must match up to a path separator: an exclusion
            // of /src does not reach into /src2.
            bool path_match = file_dir.compare(0, entry_dir.size(), entry_dir) == 0 &&
                              (file_dir.size() == entry_dir.size() ||
                               file_dir[entry_dir.size()] == '/' || entry_dir == "/");
            if (path_match) {
                // The sizes can be equal only when the checked path is "/" itself, which is not a
                // file inside the root.
                if (full.size() == entry_dir.size() && !entry_name.empty()) {
                    path_match = false;
                } else if (file_dir.size() > entry_dir.size() && !entry_name.empty()) {
                    // Below the entry's directory the rest of the path is matched, not the bare
                    // name: for entry "/src/a.o" and file "/src/lib/a.o" the text is "lib/a.o", so
                    // the literal name does not match there.
                    size_t from = entry_dir.size();
                    // After "/src" the next character is the separator and is skipped; after the
                    // root "/" it is already past it.
                    if (from < full.size() && full[from] == '/') ++from;
                    to_match = full.substr(from);
                }
            }
            // A directory matched only by wildcard leaves to_match as the bare file name.
            bool wild_dir = entry_dir.find('*') != std::string::npos &&
                            match_wildcard(entry_dir.c_str(), file_dir.c_str(), 0);
            if (!path_match && !wild_dir) {
                new_dbg_str(ZLFILES, "check_exclude_list(): no match detected in paths\n");
                continue;
            }
        }
        const char* pattern = entry_name.empty() ? "*" : entry_name.c_str();
        if (match_wildcard(pattern, to_match.c_str(), 0)) {
            new_dbg_str(ZLFILES, "check_exclude_list(): match detected\n");
            return 1;
        }
    }
    new_dbg_str(ZLFILES, "check_exclude_list(): no match detected\n");
    return 0;
}

void filters_set_time_tolerance(int seconds) {
    st().tolerance = seconds;
}

int filters_get_time_tolerance() {
    return st().tolerance;
}

bool filters_older_than(uint32_t first, uint32_t second) {
    uint32_t tolerance = static_cast<uint32_t>(st().tolerance);
    // With first 1000 and a tolerance of 2, second 997 counts as older but 998 does not.
    return second < first - tolerance;
}

bool filters_differ(int32_t first, int32_t second) {
    // Widened first, since the difference of two 32-bit times may not fit in 32 bits. A difference
    // equal to the tolerance still counts as the same time.
    long long difference = static_cast<long long>(first) - second;
    if (difference < 0) difference = -difference;
    return difference > st().tolerance;
}

}  // namespace zl
