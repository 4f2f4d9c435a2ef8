// Include and exclude filters: the filter object and what builds it.
//
// Inside the object every name and specification is kept in one form, with
// "\" between elements, so that the element-wise wildcard matcher serves
// both kinds of base directory. A filter whose base directory is a Linux
// path ("/" between elements) swaps "/" and "\" on the way in: "/" becomes
// the separator and a "\" that is part of a Linux name becomes "/", which
// no Linux name element can hold, so the swap never merges two names.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "baselib/filter.h"
#include "baselib/path_names.h"

namespace vx::filter {

// Names and specifications compare without regard to ASCII case unless the
// filter file asks for case (a job between Unix hosts).
inline char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool same_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

inline bool starts_ci(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && same_ci(text.substr(0, head.size()), head);
}

inline bool same_text(std::string_view a, std::string_view b, bool case_sensitive) {
    return case_sensitive ? a == b : same_ci(a, b);
}

inline bool starts_text(std::string_view text, std::string_view head, bool case_sensitive) {
    return text.size() >= head.size() &&
           same_text(text.substr(0, head.size()), head, case_sensitive);
}

// How a pair can be matched: most pairs name one pattern at any depth
// below the base directory, which needs no element-wise walk.
enum class Shape {
    kGeneral,   // the element-wise matcher
    kBaseFile,  // BASE\ and a one-element file pattern
    kBaseDir,   // BASE\ and a one-element directory pattern ("x\")
};

struct Pair {
    Pair() = default;
    Pair(std::string nonrec_part, std::string rec_part)
        : nonrec(std::move(nonrec_part)), rec(std::move(rec_part)) {}

    std::string nonrec;  // the base directory, "\" and the part (inside form)
    std::string rec;
    Shape shape = Shape::kGeneral;
    std::string element;  // the pattern of a kBase* pair, without its "\"
};

// What a filter file holds, as read from it.
struct Settings {
    // A filter file is read by the host whose tree it filters, so its base
    // and names are in this host's (Unix) form; the NT form only when a
    // caller declares the tree a Windows host's, never from the base's bytes.
    vx::names::Form form = vx::names::Form::kUnix;
    std::string base;
    std::vector<std::string> exclude_nonrec;
    std::vector<std::string> exclude_rec;
    std::vector<std::string> include_nonrec;
    std::vector<std::string> include_rec;
    bool ignore_recycle = false;
    bool ignore_config = false;
    bool ignore_mounts = true;
    bool ignore_hidden = true;
    int link_files = 0;
    int link_dirs = 0;
    bool ignore_invalid_windows = false;
    bool use_user_list = false;
    bool case_sensitive = false;
};

// Builds a filter from the settings; nullptr with the reason on the stack.
filter_handle* build(const Settings& settings);

// One pair against a name (both in the inside form): 1 match, 0 none, -1 a
// failure of the matcher. An exclude pair whose part names a directory
// matches everything below it; `strike` keeps "?" from matching a "*".
int match_pair(const Pair& pair, const char* text, bool exclude, bool strike, bool case_sensitive);

}  // namespace vx::filter

struct filter_handle {
    char separator = '/';     // of the base directory and the names handed in
    std::string base_native;  // one trailing separator removed
    std::string base;         // inside form, one trailing "\" removed
    std::string base_sep;     // BASE\ (inside form)
    std::vector<vx::filter::Pair> exclude;
    std::vector<vx::filter::Pair> include;
    int case_sensitive = 0;  // the file's "Case Sensitive": 0 ignores the case of a-z
    bool ignore_config = false;
    bool ignore_recycle = false;
    bool ntfs = false;
    bool all_files = false;
    bool all_dirs = false;
    bool ignore_hidden = true;
    bool ignore_mounts = true;
    int link_files = 0;
    int link_dirs = 0;
    bool ignore_invalid_windows = false;
    bool use_user_list = false;
    std::vector<std::string> user_list;
    std::string config_dir;   // inside form
    std::string volume_root;  // inside form, without a trailing "\"
    bool plain_base = false;  // the base holds no wildcard: kBase* pairs may be used
    std::string scratch;      // the name being checked, in the inside form
    std::string element;      // one element of it, for the matcher
};
