// Names and paths as text: directories, file names and extensions of file
// specifications. The functions without a separator argument read a name
// of this host, in the Unix form of vx::names: "/" alone separates, and a
// "\" (or a drive-like "C:") is a byte of the name. A caller that knows a
// peer is a Windows host passes "\" to the *_with_sep forms.
#include <cctype>
#include <cstring>
#include <string_view>

#include "baselib/path_names.h"
#include "gen_files_internal.h"

namespace vx::gf {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool separates(char c) {
    return vx::names::is_separator(c, vx::names::Form::kUnix);
}

namespace {

// Position of the last separator of a name of this host, or npos.
size_t last_separator(std::string_view text) {
    return text.rfind(vx::names::separator(vx::names::Form::kUnix));
}

// The start of a remote specification's node: behind two separators of one
// kind ("//node/..." or "\\\\node\..."); npos when the text has none.
size_t node_start(std::string_view text, size_t from) {
    for (size_t i = from; i + 1 < text.size(); ++i) {
        if (is_separator(text[i]) && text[i + 1] == text[i]) return i + 2;
    }
    return std::string_view::npos;
}

// The end of the node name that begins at `start`: the next "/", or in the
// NT form ("\\\\node") the next separator of either kind.
size_t node_end(std::string_view text, size_t start) {
    bool nt = start >= 2 && text[start - 1] == '\\';
    return text.find_first_of(nt ? std::string_view("/\\") : std::string_view("/"), start);
}

size_t last_of(std::string_view text, char separator) {
    return text.rfind(separator);
}

void put(char* out, std::string_view text) {
    if (!text.empty()) std::memmove(out, text.data(), text.size());
    out[text.size()] = '\0';
}

bool null_argument(const char* spec, char* out) {
    if (out != nullptr && spec == nullptr) *out = '\0';
    return spec == nullptr || out == nullptr;
}

int filename_part(const char* spec, char* out, size_t cut) {
    std::string_view text = spec;
    if (cut == std::string_view::npos || text.size() == 1) {
        put(out, text);
    } else {
        put(out, text.substr(cut + 1));
    }
    GF_TRACE("gf_extract_text_filename() - <%s> gives <%s>\n", spec, out);
    return 1;
}

int path_part(const char* spec, char* out, size_t cut) {
    std::string_view text = spec;
    put(out, cut == std::string_view::npos ? std::string_view() : text.substr(0, cut + 1));
    GF_TRACE("gf_extract_text_path() - <%s> gives <%s>\n", spec, out);
    return 1;
}

// The disk-asking extractions treat a name that cannot be examined as a
// plain name, leaving the failed test's messages on the stack.
bool names_directory(const char* spec) {
    return gf_is_dir(spec) == 1;
}

}  // namespace

}  // namespace vx::gf

char* gf_extract_first_element_ptr(const char* text, char separator) {
    if (text == nullptr) return nullptr;
    return const_cast<char*>(std::strchr(text, separator));
}

char* gf_extract_last_element_ptr(const char* text, char separator) {
    if (text == nullptr) return nullptr;
    const char* found = std::strrchr(text, separator);
    return const_cast<char*>(found != nullptr ? found + 1 : text);
}

int gf_extract_text_filename_with_sep(const char* spec, char* out, char separator) {
    if (vx::gf::null_argument(spec, out)) return 0;
    return vx::gf::filename_part(spec, out, vx::gf::last_of(spec, separator));
}

int gf_extract_text_filename(const char* spec, char* out) {
    if (vx::gf::null_argument(spec, out)) return 0;
    return vx::gf::filename_part(spec, out, vx::gf::last_separator(spec));
}

int gf_extract_filename(const char* spec, char* out) {
    if (vx::gf::null_argument(spec, out)) return 0;
    if (vx::gf::names_directory(spec)) {
        *out = '\0';
        return 1;
    }
    std::string_view text = spec;
    size_t cut = vx::gf::last_separator(text);
    vx::gf::put(out, cut == std::string_view::npos ? text : text.substr(cut + 1));
    GF_TRACE("gf_extract_filename() - <%s> gives <%s>\n", spec, out);
    return 1;
}

int gf_extract_file_extension(const char* spec, char* out) {
    if (vx::gf::null_argument(spec, out)) return 0;
    *out = '\0';
    if (vx::gf::names_directory(spec)) return 1;
    std::string_view text = spec;
    size_t cut = vx::gf::last_separator(text);
    std::string_view last = cut == std::string_view::npos ? text : text.substr(cut + 1);
    size_t dot = last.rfind('.');
    if (dot != std::string_view::npos) vx::gf::put(out, last.substr(dot));
    GF_TRACE("gf_extract_file_extension() - <%s> gives <%s>\n", spec, out);
    return 1;
}

int gf_extract_file_no_extension(const char* spec, char* out) {
    if (vx::gf::null_argument(spec, out)) return 0;
    gf_extract_filename(spec, out);
    if (*out == '\0') return 1;
    std::string extension;
    try {
        extension.resize(std::strlen(out) + 1);
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "gf_extract_file_no_extension", "gen_files", __LINE__);
        return 0;
    }
    gf_extract_file_extension(spec, extension.data());
    if (extension[0] == '\0') return 1;
    char* found = std::strstr(out, extension.c_str());
    if (found != nullptr) {
        GF_TRACE("gf_extract_file_extention - ext_point was found\n");
        *found = '\0';
    }
    return 1;
}

int gf_extract_text_path_with_sep(const char* spec, char* out, char separator) {
    if (vx::gf::null_argument(spec, out)) return 0;
    return vx::gf::path_part(spec, out, vx::gf::last_of(spec, separator));
}

int gf_extract_text_path(const char* spec, char* out) {
    if (vx::gf::null_argument(spec, out)) return 0;
    return vx::gf::path_part(spec, out, vx::gf::last_separator(spec));
}

int gf_extract_path(const char* spec, char* out) {
    if (vx::gf::null_argument(spec, out)) return 0;
    if (vx::gf::names_directory(spec)) {
        vx::gf::put(out, spec);
        return 1;
    }
    return vx::gf::path_part(spec, out, vx::gf::last_separator(spec));
}

int gf_extract_dir_name(const char* spec, char* out) {
    return gf_extract_path(spec, out);
}

int gf_extract_prev_dir(const char* path, char* out) {
    if (vx::gf::null_argument(path, out)) return 0;
    std::string_view text = path;
    if (text.size() > 1 && vx::gf::separates(text.back())) text.remove_suffix(1);
    size_t cut = vx::gf::last_separator(text);
    if (cut == std::string_view::npos) {
        *out = '\0';
        GF_TRACE("gf_extract_prev_dir() - couldn't find prev path\n");
        return 0;
    }
    vx::gf::put(out, cut == 0 ? text.substr(0, 1) : text.substr(0, cut));
    return 1;
}

int gf_extract_device_name(const char*) {
    return 0;
}

int gf_extract_remote_filespec(const char* spec, char* out) {
    if (vx::gf::null_argument(spec, out)) return 0;
    std::string_view text = spec;
    size_t start = vx::gf::node_start(text, 0);
    if (start == std::string_view::npos) {
        vx::gf::put(out, text);
        return 1;
    }
    size_t next = vx::gf::node_end(text, start);
    vx::gf::put(out, next == std::string_view::npos ? std::string_view() : text.substr(next + 1));
    return 1;
}

int gf_extract_remote_node_name(const char* spec, char* out) {
    if (vx::gf::null_argument(spec, out)) return 0;
    *out = '\0';
    std::string_view text = spec;
    if (text.size() < 2 || !vx::gf::is_separator(text[0]) || text[1] != text[0]) {
        GF_TRACE("extract_remote_node_name() - no remote name in string\n");
        return 0;
    }
    size_t end = vx::gf::node_end(text, 2);
    std::string_view node = text.substr(2, end == std::string_view::npos ? end : end - 2);
    if (node.empty()) {
        GF_TRACE("extract_remote_node_name() - remote name is empty\n");
        return 0;
    }
    vx::gf::put(out, node);
    return 1;
}

int gf_is_full_path(const char* text) {
    if (text == nullptr) return 0;
    return vx::names::is_absolute(text, vx::names::Form::kUnix) ? 1 : 0;
}
