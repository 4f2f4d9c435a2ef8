// Include and exclude filters: building, the checks, ignore lists.
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/path_names.h"
#include "baselib/str_utils.h"
#include "filter_internal.h"
#include "trace.h"

#define FILTER_TRACE(...) vx_trace(DBG_BIT_FILTER, __VA_ARGS__)

namespace {

constexpr int kGenErrsscanf = 0x1017;  // "sscanf returned wrong number of parameters"
constexpr int kFilGetvolinf = 0x173D;  // "failed to get volume information for directory <%s>."
constexpr size_t kNameLimit = 7803;    // names and specifications, as in the buffers of old
constexpr size_t kIgnoreLineLimit = 8000;
constexpr long kNtfsMagic = 0x5346544E;  // "NTFS"

using vx::filter::Pair;
using vx::filter::same_ci;
using vx::filter::starts_ci;
using vx::filter::starts_text;

// Constants of the filter file's keys.
enum FilterKey : int32_t {
    kSection = 0,
    kExcludeNonRec = 1,
    kExcludeRec = 2,
    kIgnoreRecycle = 3,
    kIgnoreConfig = 4,
    kIgnoreMounts = 5,
    kIgnoreHidden = 6,
    kLinksToFiles = 7,
    kLinksToDirs = 8,
    kFollowLinks = 9,
    kCaseSensitive = 10,
    kIgnoreInvalidWindows = 11,
    kIncludeNonRec = 12,
    kIncludeRec = 13,
    kBaseDirectory = 14,
    kUseUserList = 15,
    kUserListFile = 16,
};

// One row for each FilterKey, in the order of the constants 0 to 16. read_settings asks for the
// values by constant, not by name.
constexpr cf_key_def kFilterTable[] = {
    {kSection, "Filter Params", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kExcludeNonRec, "Exclude Non Recursive Part List", CF_TYPE_ML_STRING, nullptr, 0,
     CF_FLAG_FIELD, nullptr},
    {kExcludeRec, "Exclude Recursive Part List", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD,
     nullptr},
    {kIgnoreRecycle, "Ignore Recycle Dir", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {kIgnoreConfig, "Ignore Config Dir", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {kIgnoreMounts, "Ignore UNIX Mount Points", CF_TYPE_BOOL, "TRUE", 1, CF_FLAG_FIELD, nullptr},
    {kIgnoreHidden, "Ignore UNIX Hidden Files", CF_TYPE_BOOL, "TRUE", 1, CF_FLAG_FIELD, nullptr},
    {kLinksToFiles, "Handling of UNIX Links to Files", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD,
     nullptr},
    {kLinksToDirs, "Handling of UNIX Links to Directories", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD,
     nullptr},
    {kFollowLinks, "Follow UNIX Links to Directories", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD,
     nullptr},
    {kCaseSensitive, "Case Sensitive", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {kIgnoreInvalidWindows, "Ignore Invalid Windows Filenames", CF_TYPE_BOOL, "FALSE", 0,
     CF_FLAG_FIELD, nullptr},
    {kIncludeNonRec, "Include Non Recursive Part List", CF_TYPE_ML_STRING, nullptr, 0,
     CF_FLAG_FIELD, nullptr},
    {kIncludeRec, "Include Recursive Part List", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD,
     nullptr},
    {kBaseDirectory, "Base Directory", CF_TYPE_STRING, "", 0, CF_FLAG_FIELD, nullptr},
    {kUseUserList, "USE UDL", CF_TYPE_BOOL, "", 0, CF_FLAG_FIELD, nullptr},
    {kUserListFile, "UL Input File", CF_TYPE_STRING, "", 0, CF_FLAG_FIELD, nullptr},
};
constexpr int kFilterKeys = static_cast<int>(sizeof kFilterTable / sizeof kFilterTable[0]);
// Ties the table to the 17 keys above: a new key needs a constant, a row and a new count here.
static_assert(kFilterKeys == 17);

// ---- reading a filter file ----

bool read_list(conf_handle* handle, int32_t key, std::vector<std::string>& out) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return false;
    // The list ends at a null pointer, and a null list adds nothing. The texts are copied, so the
    // settings do not depend on the handle's memory.
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) out.emplace_back(list[i]);
    return true;
}

bool read_flag(conf_handle* handle, int32_t key, bool& out) {
    int32_t value = 0;
    if (!conf_get_bool_field_by_const(handle, key, &value)) return false;
    // Written only after a successful read; on failure the setting keeps the value it had.
    out = value != 0;
    return true;
}

// Stops at the first key that cannot be read, and the caller then drops the half-filled settings.
// The name form is not read from the file, so build() sees its default.
bool read_settings(conf_handle* handle, vx::filter::Settings& s) {
    char* base = nullptr;
    if (!conf_get_string_field_by_const(handle, kBaseDirectory, &base)) return false;
    s.base = base != nullptr ? base : "";
    int32_t link_files = 0, link_dirs = 0;
    bool done = read_list(handle, kExcludeNonRec, s.exclude_nonrec) &&
                read_list(handle, kExcludeRec, s.exclude_rec) &&
                read_list(handle, kIncludeNonRec, s.include_nonrec) &&
                read_list(handle, kIncludeRec, s.include_rec) &&
                read_flag(handle, kIgnoreRecycle, s.ignore_recycle) &&
                read_flag(handle, kIgnoreConfig, s.ignore_config) &&
                conf_get_int_field_by_const(handle, kLinksToFiles, &link_files) &&
                conf_get_int_field_by_const(handle, kLinksToDirs, &link_dirs) &&
                read_flag(handle, kIgnoreHidden, s.ignore_hidden) &&
                read_flag(handle, kIgnoreInvalidWindows, s.ignore_invalid_windows) &&
                read_flag(handle, kIgnoreMounts, s.ignore_mounts) &&
                read_flag(handle, kUseUserList, s.use_user_list) &&
                read_flag(handle, kCaseSensitive, s.case_sensitive);
    s.link_files = link_files;
    s.link_dirs = link_dirs;
    return done;
}

// ---- texts ----

bool ends_with_sep(const std::string& text) {
    return !text.empty() && text.back() == '\\';
}

// A native text in the inside form ("\" between elements).
void to_inside(std::string& text, char separator) {
    // Names that do not use "/" are left as they are.
    if (separator != '/') return;
    for (char& c : text) {
        // The two characters are swapped, not merged: a backslash is an ordinary character in a
        // UNIX name and must not turn into a separator. The name a\b/c becomes a/b\c, and a second
        // pass would restore it.
        if (c == '/') {
            c = '\\';
        } else if (c == '\\') {
            c = '/';
        }
    }
}

std::string inside(const std::string& native, char separator) {
    std::string text = native;
    to_inside(text, separator);
    return text;
}

// Pushes a message about one filter, with the filter's own text.
void report_spec(int code, const std::string& nonrec, const std::string& rec) {
    std::string text = "<" + nonrec + ">, <" + rec + ">";
    err_set_error(ERR_GEN_GENERAL, text.c_str());
    err_add_error(code);
}

// A part that could never match a name below the base directory: it starts
// at the root, holds an empty element, or climbs with "." or "..".
bool malformed_part(const std::string& part) {
    // An empty part is allowed; make_pairs decides what a pair with empty parts means.
    if (part.empty()) return false;
    if (part[0] == '\\') return true;
    size_t start = 0;
    for (;;) {
        size_t cut = part.find('\\', start);
        std::string_view element(part.data() + start,
                                 (cut == std::string::npos ? part.size() : cut) - start);
        bool last = cut == std::string::npos || cut + 1 == part.size();
        if ((element.empty() && !last) || element == "." || element == "..") return true;
        if (cut == std::string::npos || cut + 1 == part.size()) return false;
        start = cut + 1;
    }
}

// ---- building ----

void classify(const filter_handle& f, Pair& pair) {
    // The general shape goes through match_pair and is right for any pair. The two others are
    // shortcuts that match_below_base answers by looking at single elements.
    pair.shape = vx::filter::Shape::kGeneral;
    // The shortcuts hold only when the base is free of wildcards, the non-recursive part is the
    // base alone and there is a recursive part.
    if (!f.plain_base || pair.nonrec != f.base_sep || pair.rec.empty()) return;
    size_t cut = pair.rec.find('\\');
    // One element without a separator, such as *.log, is a file pattern.
    if (cut == std::string::npos) {
        pair.shape = vx::filter::Shape::kBaseFile;
        pair.element = pair.rec;
    } else if (cut + 1 == pair.rec.size() && cut > 0) {
        // One element with a trailing separator, such as tmp\, is a directory pattern and is kept
        // as tmp. A longer part such as tmp\*.log stays general.
        pair.shape = vx::filter::Shape::kBaseDir;
        pair.element = pair.rec.substr(0, cut);
    }
}

// Pairs as the file gives them: the non-recursive part after the base
// directory and "\", normalised and checked.
bool make_pairs(const filter_handle& f, const std::vector<std::string>& nonrec,
                const std::vector<std::string>& rec, int bad_code, std::vector<Pair>& pairs) {
    // The lists are parallel: entry i of one belongs to entry i of the other, so different lengths
    // leave no way to pair them.
    if (nonrec.size() != rec.size()) {
        err_set_error(FILTER_ERR_SPEC_MISMATCH);
        return false;
    }
    for (size_t i = 0; i < nonrec.size(); ++i) {
        std::string part = inside(nonrec[i], f.separator);
        std::string recursive = inside(rec[i], f.separator);
        // The check works on the inside form, but the report shows the texts as they stand in the
        // settings.
        if (malformed_part(part) || malformed_part(recursive)) {
            report_spec(bad_code, nonrec[i], rec[i]);
            return false;
        }
        Pair pair{f.base_sep + part, recursive};
        // With both parts empty the pair would name just the base directory, so it is dropped
        // without an error.
        if (pair.nonrec.size() <= f.base_sep.size() && pair.rec.empty()) continue;  // empty pair
        if (pair.nonrec.size() > f.base_sep.size() && !pair.rec.empty() &&
            !ends_with_sep(pair.nonrec)) {
            pair.nonrec += '\\';
        }
        if (pair.nonrec.size() > kNameLimit) {
            err_set_error(GF_ERR_VLONGNAME, nonrec[i].c_str());
            return false;
        }
        // Must come after the separator has been added, since classify compares the finished
        // non-recursive part with the base.
        classify(f, pair);
        pairs.push_back(std::move(pair));
    }
    return true;
}

// Finds the pairs that take every file ("*") or every directory ("*\") directly from the base, so
// that do_include_check can answer without matching. Both flags may be set, by two different
// pairs.
void set_all_included(filter_handle& f) {
    for (const Pair& pair : f.include) {
        if (!same_ci(pair.nonrec, f.base_sep)) continue;
        if (same_ci(pair.rec, "*")) f.all_files = true;
        if (same_ci(pair.rec, "*\\")) f.all_dirs = true;
    }
}

std::string system_config_dir() {
    const char* dir = std::getenv("VX_SYSTEM_DIR");
    // An empty variable counts as unset, which also keeps text.back() below valid.
    std::string text = dir != nullptr && *dir != '\0' ? dir : "/etc/opt/vantorix";
    if (text.back() != '/') text += '/';
    return text + "config";
}

// The file system of the base directory: the nearest part of it that exists
// answers for it, so that a tree not made yet can be filtered. The volume
// root is the highest of the base's own parents on the same device.
bool read_volume(filter_handle& f) {
    if (f.separator != '/') {
        // An NT base names no volume of this host: its drive is its root.
        f.volume_root = f.base.size() >= 2 && f.base[1] == ':' ? f.base.substr(0, 2) : "";
        return true;
    }
    std::string path = f.base_native.empty() ? "/" : f.base_native;
    struct statfs facts;
    // Climbs until a part exists: for /data/new/tree it may ask for /data/new and then /data. Only
    // a missing or non-directory element moves it up; any other error, or having nothing left to
    // cut, fails the build.
    while (::statfs(path.c_str(), &facts) != 0) {
        size_t cut = path.find_last_of('/');
        if ((errno != ENOENT && errno != ENOTDIR) || path == "/" || cut == std::string::npos) {
            err_set_system_error(0);
            err_add_error(kFilGetvolinf, path.c_str());
            return false;
        }
        path = cut == 0 ? "/" : path.substr(0, cut);
    }
    // is_recycle_dir picks the directory names to look for by this flag.
    f.ntfs = facts.f_type == kNtfsMagic;
    struct stat own;
    std::string root = path;
    // If stat fails, the path found above serves as the volume root; this is not an error.
    if (::stat(path.c_str(), &own) == 0) {
        // Climbs while the parent is on the same device. If /mnt/disk is a mount point, a base of
        // /mnt/disk/a/b ends at /mnt/disk, because /mnt has another st_dev.
        for (size_t cut = root.find_last_of('/'); cut != std::string::npos && root != "/";
             cut = root.find_last_of('/')) {
            std::string parent = cut == 0 ? "/" : root.substr(0, cut);
            struct stat up;
            if (::stat(parent.c_str(), &up) != 0 || up.st_dev != own.st_dev) break;
            root = parent;
        }
    }
    // The root directory is kept as an empty text, so that what follows the volume root still
    // begins with "\", as is_recycle_dir expects.
    if (root == "/") root.clear();
    f.volume_root = inside(root, '/');
    return true;
}

// ---- matching ----

bool is_dir_type(int type) {
    // A link to a directory counts as a directory: it gets the trailing separator and is matched
    // by directory patterns.
    return type == GF_TYPE_DIR || type == GF_TYPE_LINK_DIR;
}

bool element_matches(const filter_handle& f, const std::string& pattern, const char* element) {
    return match_wildcard(pattern.c_str(), element, f.case_sensitive) != 0;
}

// What the element-wise matcher gives for a pair below the base directory
// with a one-element pattern, from the elements alone: a file pattern takes
// the last element of a file; a directory pattern takes the last element of
// a directory or, for an exclusion, any directory on the way.
int match_below_base(filter_handle& f, const Pair& pair, bool exclude) {
    const std::string& text = f.scratch;
    // The base directory itself never matches, only names below it.
    if (text.size() <= f.base_sep.size() || !starts_text(text, f.base_sep, f.case_sensitive))
        return 0;
    // skip_by_list has ended directory names with "\", and that separator is what tells a
    // directory from a file here.
    bool dir = ends_with_sep(text);
    size_t end = dir ? text.size() - 1 : text.size();
    if (pair.shape == vx::filter::Shape::kBaseFile) {
        if (dir) return 0;
        size_t cut = text.find_last_of('\\');
        // For \data\a\b.log only b.log is compared, so the depth of the file does not matter.
        return element_matches(f, pair.element, text.c_str() + cut + 1) ? 1 : 0;
    }
    size_t start = f.base_sep.size();
    if (!exclude) {
        if (!dir) return 0;
        size_t cut = text.find_last_of('\\', end - 1);
        start = std::max(start, cut == std::string::npos ? start : cut + 1);
    }
    while (start < end) {
        size_t cut = text.find('\\', start);
        // For the file \data\tmp\x an exclusion tries tmp, but x has no separator after it and is
        // not compared with a directory pattern.
        if (cut == std::string::npos) return 0;  // the last element of a file
        // The matcher takes a null-terminated text, so the element is copied out; the string in
        // the handle is reused from call to call.
        f.element.assign(text, start, cut - start);
        if (element_matches(f, pair.element, f.element.c_str())) return 1;
        start = cut + 1;
    }
    return 0;
}

// Matches the name (inside form) against one list; false on a failure.
bool skip_by_list(filter_handle& f, const std::vector<Pair>& pairs, int type, bool exclude,
                  int* skip) {
    std::string& text = f.scratch;
    // The separator is added to the shared scratch text and stays there after the call.
    if (is_dir_type(type) && !ends_with_sep(text)) text += '\\';
    for (const Pair& pair : pairs) {
        int result =
            pair.shape == vx::filter::Shape::kGeneral
                ? vx::filter::match_pair(pair, text.c_str(), exclude, false, f.case_sensitive != 0)
                : match_below_base(f, pair, exclude);
        // A negative result comes only from match_pair; it fails the whole check rather than
        // counting as no match.
        if (result < 0) {
            FILTER_TRACE("check_skip_by_lists - matching <%s> failed\n", pair.nonrec.c_str());
            return false;
        }
        // The first matching pair decides: an exclusion sets *skip to 1, an inclusion to 0. If no
        // pair matches, the opposite value is set below.
        if (result == 1) {
            *skip = exclude ? 1 : 0;
            return true;
        }
    }
    *skip = exclude ? 0 : 1;
    return true;
}

// Puts a native name into the filter's scratch text; false when too long.
bool take_name(filter_handle& f, const char* name) {
    // Every check works on this one scratch text, so a handle must not be used for two checks at
    // the same time. The conversion that follows is done in place and keeps the length.
    size_t length = std::strlen(name);
    if (length > kNameLimit) {
        err_set_error(GF_ERR_VLONGNAME, name);
        return false;
    }
    f.scratch.assign(name, length);
    to_inside(f.scratch, f.separator);
    return true;
}

// A recycle directory of the base's volume, by the parent's name.
bool is_recycle_dir(const filter_handle& f, std::string_view dir) {
    // With a volume root of \mnt\disk, the directory \mnt\disk\recycled leaves \recycled to
    // compare. Case is ignored here whatever the filter's own setting.
    if (!starts_ci(dir, f.volume_root)) return false;
    std::string_view rest = dir.substr(f.volume_root.size());
    if (f.ntfs) return same_ci(rest, "\\recycler") || same_ci(rest, "\\System Volume Information");
    return same_ci(rest, "\\recycled");
}

// Expects the name in f.scratch, put there by take_name. The return value tells whether the check
// could be made; the verdict is in *skip.
bool do_include_check(filter_handle& f, int type, int* skip) {
    *skip = 0;
    const std::string& name = f.scratch;
    // The base itself and names outside it are skipped before any pair is looked at.
    if (name.size() <= f.base_sep.size() || !starts_text(name, f.base_sep, f.case_sensitive)) {
        *skip = 1;
        return true;
    }
    // The shortcuts come before the list: with only all_files set, files are taken at once, while
    // directories still go through the pairs.
    if (f.all_files && f.all_dirs) return true;
    if (f.all_files && !is_dir_type(type)) return true;
    if (f.all_dirs && is_dir_type(type)) return true;
    // An empty include list includes nothing.
    if (f.include.empty()) {
        *skip = 1;
        return true;
    }
    return skip_by_list(f, f.include, type, false, skip);
}

bool do_exclude_check(filter_handle& f, int type, int* skip) {
    *skip = 0;
    const std::string& name = f.scratch;
    // Splits at the last separator: \data\a.txt gives the parent \data and the last element a.txt.
    // The name must not yet carry an added trailing "\", or the parent would be the directory
    // itself and the last element empty.
    size_t cut = name.find_last_of('\\');
    std::string_view parent(name.data(), cut == std::string::npos ? 0 : cut);
    std::string_view last(name);
    if (cut != std::string::npos) last.remove_prefix(cut + 1);
    // These rules apply before the exclude pairs and even when there are none. They skip entries
    // directly inside the configuration or a recycle directory, the names "." and "..", and
    // entries of unknown type.
    if ((f.ignore_config && vx::filter::same_text(parent, f.config_dir, f.case_sensitive)) ||
        (f.ignore_recycle && is_recycle_dir(f, parent)) || last == "." || last == ".." ||
        type == GF_TYPE_UNKNOWN) {
        *skip = 1;
        return true;
    }
    if (f.exclude.empty()) return true;
    return skip_by_list(f, f.exclude, type, true, skip);
}

bool usable(const filter_handle* filter, const void* name, const int* result, const char* who) {
    // A null argument is only traced; no error is pushed, and the caller returns 0.
    if (filter != nullptr && name != nullptr && result != nullptr) return true;
    FILTER_TRACE("%s - NULL argument\n", who);
    return false;
}

// The native full name of a name relative to the base directory.
bool take_wide_name(filter_handle& f, const char16_t* name) {
    size_t units = 0;
    while (name[units] != 0) ++units;
    // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair takes four for its
    // two units. Ten units therefore get 31 bytes, with the final NUL.
    std::vector<char> utf8(units * 3 + 1);
    if (MyWideCharToMultiByte(static_cast<int>(utf8.size()), name, utf8.data()) == nullptr)
        return false;
    // The wide name is relative, unlike the narrow one: base /data and docs/x give /data/docs/x.
    // For the base "/" the native text is empty, so the result is /docs/x.
    std::string full = f.base_native;
    full += f.separator;
    full += utf8.data();
    return take_name(f, full.c_str());
}

// ---- ignore lists ----

bool add_exclusion(filter_handle& f, const std::string& name) {
    // Keeps an entry that stands in both ignore lists, or is loaded again, from being stored
    // twice. Only pairs without a recursive part can be equal to it.
    for (const Pair& pair : f.exclude) {
        if (pair.rec.empty() && vx::filter::same_text(pair.nonrec, name, f.case_sensitive))
            return true;
    }
    f.exclude.push_back({name, std::string()});
    return true;
}

// One line "c t name": a character, the entry's type and its name relative
// to the base directory.
bool add_ignore_line(filter_handle& f, const std::string& root, const std::string& line) {
    // The shortest valid line has five characters, such as "x f a": two one-character fields, each
    // followed by a space, and a name of at least one character.
    if (line.size() < 5 || line[1] != ' ' || line[2] == ' ' || line[3] != ' ') {
        err_set_error(ERR_GEN_GENERAL, ("<" + line + ">").c_str());
        err_add_error(kGenErrsscanf);
        return false;
    }
    char type = line[2];
    // The name starts at index 4 and is put below the given root, which already ends with a
    // separator.
    std::string name = root + inside(line.substr(4), f.separator);
    if (type == 'd' || type == 'm') {
        if (!ends_with_sep(name)) name += '\\';
        return add_exclusion(f, name);
    }
    // Both forms are stored, so the entry is excluded whether it is checked as a file or as a
    // directory.
    if (type == 'u') {
        std::string bare = ends_with_sep(name) ? name.substr(0, name.size() - 1) : name;
        return add_exclusion(f, bare + '\\') && add_exclusion(f, bare);
    }
    return add_exclusion(f, name);
}

bool read_ignore_list(filter_handle& f, const std::string& root, const std::string& path) {
    // A list that does not exist is the same as an empty one.
    if (!gf_file_exist(path.c_str())) return true;
    std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(path.c_str(), "re"), std::fclose);
    if (!stream) {
        err_set_system_error(0);
        return false;
    }
    char* buffer = nullptr;
    size_t capacity = 0;
    bool good = true;
    // getline reuses and grows one buffer, which is released after the loop on success and failure
    // alike. Reading ends at the first bad line.
    for (ssize_t got; good && (got = ::getline(&buffer, &capacity, stream.get())) >= 0;) {
        std::string line(buffer, static_cast<size_t>(got));
        // The line feed goes first, then a carriage return, so lists with either kind of line end
        // give the same names.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.size() > kIgnoreLineLimit) {
            err_set_error(GF_ERR_VLONGNAME, line.substr(0, 64).c_str());
            good = false;
        } else {
            good = add_ignore_line(f, root, line);
        }
    }
    std::free(buffer);
    return good;
}

}  // namespace

namespace vx::filter {

namespace {

// The pair's recursive part against the rest of a name, at any depth.
bool recursive_match(const Pair& pair, const char* rest, bool exclude, bool strike,
                     bool case_sensitive) {
    // Tries the pattern on the whole rest and then after each separator: a\b\c.txt, b\c.txt,
    // c.txt.
    for (;;) {
        const char* pattern_rest = nullptr;
        const char* name_rest = nullptr;
        int result = str_iterative_match_wildcard_with_strike(
            pair.rec.c_str(), rest, case_sensitive, &pattern_rest, &name_rest, strike);
        if (result == 1) return true;
        if (result == 2 && exclude && ends_with_sep(pair.rec)) return true;
        if (result == 3) return false;
        const char* cut = std::strchr(rest, '\\');
        // A separator at the very end starts no new element, so the search stops there.
        if (cut == nullptr || cut[1] == '\0') return false;
        rest = cut + 1;
    }
}

}  // namespace

// Matches the non-recursive part from the start of the name and hands what is left to the
// recursive part. Gives 1 for a match, 0 for none and -1 when the matcher fails.
int match_pair(const Pair& pair, const char* text, bool exclude, bool strike, bool case_sensitive) {
    const char* pattern_rest = nullptr;
    const char* name_rest = nullptr;
    int result = str_iterative_match_wildcard_with_strike(pair.nonrec.c_str(), text, case_sensitive,
                                                          &pattern_rest, &name_rest, strike);
    switch (result) {
        case 1:
            // The name is used up, so a recursive part would have nothing to match.
            return pair.rec.empty() ? 1 : 0;
        case 2:
            if (!pair.rec.empty())
                return recursive_match(pair, name_rest, exclude, strike, case_sensitive) ? 1 : 0;
            // Without a recursive part, leftover text is accepted only below an excluded
            // directory; an included directory does not take in its contents this way.
            return exclude && ends_with_sep(pair.nonrec) ? 1 : 0;
        case 0:
        case 3:
            return 0;
        default:
            return -1;
    }
}

filter_handle* build(const Settings& settings) {
    std::unique_ptr<filter_handle> f(new (std::nothrow) filter_handle());
    // The unique_ptr frees the half-built handle on every early return below.
    if (!f) return err_set_error(ERR_GEN_MEMORY, "init_filter", "vx_filter", __LINE__), nullptr;
    std::string base = settings.base;
    f->separator = vx::names::separator(settings.form);
    // One trailing separator is dropped, so /data/ and /data are the same base, and "/" becomes an
    // empty text.
    if (!base.empty() && base.back() == f->separator) base.pop_back();
    f->base_native = base;
    f->base = inside(base, f->separator);
    // Ends with a separator in either case; for an empty base it is "\" alone, so every absolute
    // name lies below it.
    f->base_sep = ends_with_sep(f->base) ? f->base : f->base + '\\';
    // This, the separator and base_sep must be set before make_pairs, which uses them to build and
    // classify the pairs.
    f->plain_base = str_contain_wildcards(f->base_sep.c_str()) == 0;
    f->config_dir = inside(system_config_dir(), '/');
    f->case_sensitive = settings.case_sensitive ? 1 : 0;
    if (!make_pairs(*f, settings.include_nonrec, settings.include_rec, FILTER_ERR_ILGSPEC_INC,
                    f->include) ||
        !make_pairs(*f, settings.exclude_nonrec, settings.exclude_rec, FILTER_ERR_ILGSPEC_EXC,
                    f->exclude)) {
        return nullptr;
    }
    set_all_included(*f);
    f->ignore_recycle = settings.ignore_recycle;
    f->ignore_config = settings.ignore_config;
    f->link_files = settings.link_files;
    f->link_dirs = settings.link_dirs;
    f->ignore_hidden = settings.ignore_hidden;
    f->ignore_invalid_windows = settings.ignore_invalid_windows;
    f->ignore_mounts = settings.ignore_mounts;
    if (!read_volume(*f)) return nullptr;
    f->use_user_list = settings.use_user_list;
    FILTER_TRACE("init_filter - base <%s>, %zu include and %zu exclude pairs\n",
                 f->base_native.c_str(), f->include.size(), f->exclude.size());
    // Ownership passes to the caller, who ends it with close_filter.
    return f.release();
}

}  // namespace vx::filter

const cf_key_def* vx_get_filter_cf_table() {
    return kFilterTable;
}

int vx_get_filter_cf_keys_number() {
    return kFilterKeys;
}

int init_filter(conf_handle* handle, filter_handle** filter) {
    // Earlier errors are dropped, so what is on the stack after a failure belongs to this call.
    err_clear_error_stack();
    if (filter == nullptr) return err_set_error(ERR_GEN_PARAMS, "init_filter", "handle"), 0;
    *filter = nullptr;
    if (handle == nullptr) return err_set_error(ERR_GEN_PARAMS, "init_filter", "conf_handle"), 0;
    vx::filter::Settings settings;
    if (!read_settings(handle, settings)) return 0;
    *filter = vx::filter::build(settings);
    return *filter != nullptr ? 1 : 0;
}

// A null argument and an already closed handle both count as success; the caller's pointer is
// cleared so that it cannot be used again.
int close_filter(filter_handle** filter) {
    if (filter == nullptr) return 1;
    delete *filter;
    *filter = nullptr;
    return 1;
}

// Returns 0 when the check could not be made and 1 otherwise; whether to skip the name is told
// only by *skip.
int include_check(filter_handle* filter, const char* name, int type, int* skip) {
    if (!usable(filter, name, skip, "include_check") || !take_name(*filter, name)) return 0;
    return do_include_check(*filter, type, skip) ? 1 : 0;
}

int exclude_check(filter_handle* filter, const char* name, int type, int* skip) {
    if (!usable(filter, name, skip, "exclude_check") || !take_name(*filter, name)) return 0;
    return do_exclude_check(*filter, type, skip) ? 1 : 0;
}

// Exclusion wins: a name must pass the include check and then the exclude check as well. Note that
// skip comes before type here, the other way round from the single checks.
int Skip(filter_handle* filter, const char* name, int* skip, int type) {
    if (!usable(filter, name, skip, "Skip") || !take_name(*filter, name)) return 0;
    if (!do_include_check(*filter, type, skip)) return 0;
    if (*skip == 1) return 1;
    // The include check may have added a "\" to the scratch name.
    if (!take_name(*filter, name)) return 0;
    return do_exclude_check(*filter, type, skip) ? 1 : 0;
}

int W_include_check(filter_handle* filter, const char16_t* name, int type, int* skip) {
    if (!usable(filter, name, skip, "W_include_check") || !take_wide_name(*filter, name)) return 0;
    return do_include_check(*filter, type, skip) ? 1 : 0;
}

int W_exclude_check(filter_handle* filter, const char16_t* name, int type, int* skip) {
    if (!usable(filter, name, skip, "W_exclude_check") || !take_wide_name(*filter, name)) return 0;
    return do_exclude_check(*filter, type, skip) ? 1 : 0;
}

int WSkip(filter_handle* filter, const char16_t* name, int* skip, int type) {
    if (!usable(filter, name, skip, "WSkip") || !take_wide_name(*filter, name)) return 0;
    if (!do_include_check(*filter, type, skip)) return 0;
    if (*skip == 1) return 1;
    // The name is built again because the include check may have left a trailing "\" on it, which
    // would upset the exclude check's split into parent and last element.
    if (!take_wide_name(*filter, name)) return 0;
    return do_exclude_check(*filter, type, skip) ? 1 : 0;
}

int should_dig_into_dir(filter_handle* filter, const char* dir_name, int* skip) {
    if (!usable(filter, dir_name, skip, "should_dig_into_dir")) return 0;
    *skip = 1;
    // Nothing is included, so no directory is worth opening and *skip stays 1.
    if (filter->include.empty()) return 1;
    if (!take_name(*filter, dir_name)) return 0;
    std::string& text = filter->scratch;
    // The separator lets the directory be compared with patterns that go on below it.
    if (!ends_with_sep(text)) text += '\\';
    for (const Pair& pair : filter->include) {
        const char* pattern_rest = nullptr;
        const char* name_rest = nullptr;
        int result = str_iterative_match_wildcard(
            pair.nonrec.c_str(), text.c_str(), filter->case_sensitive, &pattern_rest, &name_rest);
        if (result < 0 || result > 3) return 0;
        if (result == 3 || ((result == 1 || result == 2) && !pair.rec.empty())) {
            *skip = 0;
            return 1;
        }
    }
    return 1;
}

int should_create_dir(filter_handle* filter, const char* dir_name, int* create) {
    if (!usable(filter, dir_name, create, "should_create_dir") || !take_name(*filter, dir_name))
        return 0;
    std::string& text = filter->scratch;
    // config_dir has no trailing separator, so it is removed here before the comparison; a lone
    // "\" is kept.
    if (ends_with_sep(text) && text.size() > 1) text.pop_back();
    *create = 1;
    // Here the directory itself is compared, while do_exclude_check compares the parent of an
    // entry.
    if ((filter->ignore_recycle && is_recycle_dir(*filter, text)) ||
        (filter->ignore_config &&
         vx::filter::same_text(text, filter->config_dir, filter->case_sensitive))) {
        *create = 0;
    }
    return 1;
}

int set_auto_exclude(filter_handle* filter, const char* working_dir, const char* root_dir) {
    if (filter == nullptr || working_dir == nullptr || root_dir == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "set_auto_exclude",
                             filter == nullptr ? "filter" : "dir"),
               0;
    }
    // Names in the lists are put below root_dir, which need not be the filter's base directory.
    std::string root = inside(root_dir, filter->separator);
    if (!ends_with_sep(root)) root += '\\';
    std::string directory = working_dir;
    // An empty working directory stays empty, so the lists are then looked up in the current
    // directory.
    if (!directory.empty() && directory.back() != '/') directory += '/';
    for (const char* list : {"controller_ignore_list.rpl", "satellite_ignore_list.rpl"}) {
        // The first list that fails ends the call; exclusions already added from it or from the
        // list before stay in the filter.
        if (!read_ignore_list(*filter, root, directory + list)) return 0;
    }
    return 1;
}

int include_spec_is_all(char* const* include_non_rec, char* const* include_rec, int* flag) {
    const char* function = "include_spec_is_all";
    if (include_non_rec == nullptr)
        return err_set_error(ERR_GEN_PARAMS, function, "include_non_rec"), 0;
    if (include_rec == nullptr) return err_set_error(ERR_GEN_PARAMS, function, "include_rec"), 0;
    if (flag == nullptr) return err_set_error(ERR_GEN_PARAMS, function, "b_include_is_all"), 0;
    *flag = 0;
    int count = ml_list_count(include_non_rec);
    if (count != ml_list_count(include_rec)) return err_set_error(FILTER_ERR_SPEC_MISMATCH), 0;
    bool files = false, dirs = false;
    for (int i = 0; i < count; ++i) {
        std::string_view rec = include_rec[i];
        // Any pair other than the two catch-all ones settles the answer: the call succeeds and the
        // flag stays 0, even if the catch-all pairs are there too.
        if (*include_non_rec[i] != '\0') return 1;
        if (rec == "*") {
            // The texts are still in native form here, so the directory pattern may end with
            // either separator.
            files = true;
        } else if (rec == "*\\" || rec == "*/") {
            dirs = true;
        } else {
            return 1;
        }
    }
    *flag = files && dirs ? 1 : 0;
    return 1;
}
