// Names and paths in the Unix and the NT form: the one place that decides
// what a separator, a root and an up-step are.
#include "baselib/path_names.h"

#include <cctype>

namespace vx::names {

namespace {

// Tests only the first two bytes, so "C:" and "C:x" pass as well as "C:\x". The cast is needed
// because isalpha is undefined for a negative char.
bool is_drive(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// How many leading bytes make the root of a full NT path that cannot be
// shortened: "C:\" (3), "\\node\share\" (up to its separator), "\" (1).
size_t nt_root_length(std::string_view path) {
    // "C:x" yields 2, not 3: with no separator after the colon, the root is the drive alone.
    if (is_drive(path)) return path.size() >= 3 && is_separator(path[2], Form::kNT) ? 3 : 2;
    if (path.size() >= 2 && is_separator(path[0], Form::kNT) && is_separator(path[1], Form::kNT)) {
        // For "\\n\s\d" node_end is 3 and share_end is 5, so the root is 6 bytes. Without a
        // separator after the share, the whole path is root.
        size_t node_end = path.find_first_of("\\/", 2);
        if (node_end == std::string_view::npos) return path.size();
        size_t share_end = path.find_first_of("\\/", node_end + 1);
        return share_end == std::string_view::npos ? path.size() : share_end + 1;
    }
    return !path.empty() && is_separator(path[0], Form::kNT) ? 1 : 0;
}

size_t root_length(std::string_view path, Form form) {
    if (form == Form::kNT) return nt_root_length(path);
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

size_t last_separator(std::string_view path, Form form) {
    // i stays one above the index it tests, since an unsigned counter could not drop below 0 to
    // end the loop.
    for (size_t i = path.size(); i > 0; --i) {
        if (is_separator(path[i - 1], form)) return i - 1;
    }
    return std::string_view::npos;
}

}  // namespace

Form form_of_system(std::string_view system) {
    auto starts = [&](std::string_view word) {
        if (system.size() < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            // Only the system's letters are lowered, so the words passed in must be lower case.
            if (std::tolower(static_cast<unsigned char>(system[i])) != word[i]) return false;
        }
        return true;
    };
    // "nt" must be the whole text, while "windows" may have a tail. Anything else, even an empty
    // text, is Unix.
    return starts("windows") || (system.size() == 2 && starts("nt")) ? Form::kNT : Form::kUnix;
}

std::string tidy_root(std::string_view root, Form form) {
    // Bytes of the root itself are never stripped: "/data//" becomes "/data", but "///" stops at
    // "/".
    size_t keep = root_length(root, form);
    while (root.size() > keep && is_separator(root.back(), form)) root.remove_suffix(1);
    return std::string(root);
}

bool is_absolute(std::string_view path, Form form) {
    if (form == Form::kUnix) return !path.empty() && path[0] == '/';
    // "C:x" and "\x" are not absolute, as they still depend on a current directory or drive.
    if (is_drive(path)) return path.size() >= 3 && is_separator(path[2], form);
    return path.size() >= 2 && is_separator(path[0], form) && is_separator(path[1], form);
}

std::vector<std::string_view> elements(std::string_view path, Form form) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        // The extra pass at the end closes the last element, so "a/" gives "a" and "", and an
        // empty path gives one empty element. The views point into the caller's path.
        if (i == path.size() || is_separator(path[i], form)) {
            out.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool stays_below(std::string_view relative, Form form) {
    if (relative.empty() || is_absolute(relative, form)) return false;
    // These forms pass the absolute test above yet would still leave the root.
    if (form == Form::kNT && (is_drive(relative) || is_separator(relative[0], form))) return false;
    for (std::string_view element : elements(relative, form)) {
        if (element.empty() || element == "." || element == "..") return false;
    }
    return true;
}

bool climbs(std::string_view path, Form form) {
    for (std::string_view element : elements(path, form)) {
        if (element == "..") return true;
    }
    return false;
}

std::string join(std::string_view root, std::string_view relative, Form form) {
    std::string out(root);
    if (relative.empty()) return out;
    if (!out.empty() && !is_separator(out.back(), form)) out += separator(form);
    out += relative;
    return out;
}

bool below(std::string_view root, std::string_view path, Form form, std::string_view* rest) {
    // Compares byte by byte, so case matters in both forms. The length test also keeps path[at]
    // below in range.
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0)
        return false;
    size_t at = root.size();
    if (!is_separator(root.back(), form)) {
        // Stops "/database" from counting as below "/data".
        if (!is_separator(path[at], form)) return false;
        ++at;
    }
    if (at >= path.size()) return false;
    if (rest != nullptr) *rest = path.substr(at);
    return true;
}

std::string_view last_element(std::string_view path, Form form) {
    size_t cut = last_separator(path, form);
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view parent_of(std::string_view path, Form form) {
    size_t cut = last_separator(path, form);
    if (cut == std::string_view::npos) return {};
    size_t keep = root_length(path, form);
    // For "/a" the cut is 0 and the root 1, so the parent is "/", which is also its own parent.
    return path.substr(0, cut < keep ? keep : cut);
}

bool convert(std::string_view relative, Form from, Form to, std::string* out) {
    std::string text;
    text.reserve(relative.size());
    for (char c : relative) {
        if (is_separator(c, from)) {
            text += separator(to);
        } else if (is_separator(c, to)) {
            // A Unix name such as "a\b" would split in two as an NT path, so it is refused and
            // *out stays untouched.
            return false;
        } else {
            text += c;
        }
    }
    *out = std::move(text);
    return true;
}

}  // namespace vx::names
