// Full names, name comparisons, directory creation and the image search.
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/ntenv.h"
#include "baselib/path_names.h"
#include "gen_files_internal.h"
#include "platform/parent_write.h"

namespace vx::gf {

std::string system_dir_part(const char* name) {
    return std::string(vx::names::parent_of(name, vx::names::Form::kUnix));
}

namespace {

// The local path of a share of this host, from the share table.
std::optional<std::string> share_local_path(const std::string& share) {
    const char* path = ntenv_get_shared_drive_info(share.c_str());
    if (path == nullptr) return std::nullopt;
    return std::string(path);
}

// "share:rest" with a share name of two or more characters and no separator.
bool split_share_form(const char* spec, std::string& share, std::string& rest) {
    const char* colon = std::strchr(spec, ':');
    if (colon == nullptr || colon - spec < 2) return false;
    for (const char* p = spec; p < colon; ++p) {
        if (is_separator(*p)) return false;
    }
    share.assign(spec, static_cast<size_t>(colon - spec));
    rest = colon + 1;
    return true;
}

// Resolves "." and ".." of the elements behind a root; `separators` are
// the characters that split elements, `joint` the one that joins them.
std::string resolve_elements(std::string_view root, std::string_view rest,
                             std::string_view separators, char joint) {
    std::vector<std::string_view> kept;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find_first_of(separators, start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view element = rest.substr(start, end - start);
        if (element == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (!element.empty() && element != ".") {
            kept.push_back(element);
        }
        start = end + 1;
    }
    std::string full(root);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) full += joint;
        full += kept[i];
    }
    bool trailing = !rest.empty() && separators.find(rest.back()) != std::string_view::npos;
    if (trailing && !kept.empty()) full += joint;
    return full;
}

bool full_linux_name(std::string_view spec, std::string& full) {
    if (!spec.empty() && spec[0] == '/') {
        full = resolve_elements("/", spec.substr(1), "/", '/');
        return true;
    }
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return false;
    std::string joined = cwd;
    std::free(cwd);
    joined += '/';
    joined += spec;
    full = resolve_elements("/", std::string_view(joined).substr(1), "/", '/');
    return true;
}

bool make_full(const char* spec, std::string& full) {
    std::string share;
    std::string rest;
    // A name of this host, in the Unix form: "C:\x" is a relative name.
    std::string work = spec;
    if (split_share_form(spec, share, rest)) {
        std::optional<std::string> local = share_local_path(share);
        if (!local) return false;
        work = vx::names::join(*local, rest, vx::names::Form::kUnix);
        GF_TRACE("gf_expand_full_path() - new spec is %s\n", work.c_str());
    }
    return full_linux_name(work, full);
}

}  // namespace

}  // namespace vx::gf

int gf_expand_full_path(const char* spec, char* out, int size) {
    if (spec == nullptr || out == nullptr || size <= 0) {
        err_add_error(GF_ERR_EXPAND, spec != nullptr ? spec : "NULL");
        vx::gf::mark_error(-1, GF_ERR_EXPAND, -1);
        return 0;
    }
    GF_TRACE("gf_expand_full_path() - ordered to expand %s\n", spec);
    std::string full;
    bool made = false;
    try {
        made = vx::gf::make_full(spec, full);
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "gf_expand_full_path", "gen_files", __LINE__);
        vx::gf::mark_error(-1, GF_ERR_MEMORY, ENOMEM);
        return 0;
    }
    if (!made || full.size() + 1 > static_cast<size_t>(size)) {
        err_add_error(GF_ERR_EXPAND, spec);
        vx::gf::mark_error(-1, GF_ERR_EXPAND, -1);
        return 0;
    }
    std::memcpy(out, full.c_str(), full.size() + 1);
    GF_TRACE("gf_expand_full_path() - expanded %s to %s\n", spec, out);
    return 1;
}

namespace vx::gf {

namespace {

bool expand_into(const char* spec, size_t room, std::string& full) {
    full.assign(room, '\0');
    if (!gf_expand_full_path(spec, full.data(), static_cast<int>(room))) return false;
    full.resize(std::strlen(full.c_str()));
    return true;
}

void drop_trailing_separator(std::string& text) {
    if (text.size() > 1 && separates(text.back())) text.pop_back();
}

}  // namespace

}  // namespace vx::gf

int gf_compare_file_names(const char* name1, const char* name2, int* equal) {
    if (equal != nullptr) *equal = 0;
    if (name1 == nullptr || name2 == nullptr || equal == nullptr) return 0;
    std::string full1;
    std::string full2;
    if (!vx::gf::expand_into(name1, std::strlen(name1) + 256, full1) ||
        !vx::gf::expand_into(name2, std::strlen(name2) + 256, full2)) {
        return 0;
    }
    vx::gf::drop_trailing_separator(full1);
    vx::gf::drop_trailing_separator(full2);
    *equal = full1 == full2 ? 1 : 0;
    return 1;
}

int gf_is_plain_text_sub_dir(const char* base, const char* name) {
    if (base == nullptr || name == nullptr) return 0;
    size_t length = std::strlen(base);
    if (strncasecmp(base, name, length) != 0) return 0;
    return vx::gf::separates(name[length]) ? 1 : 0;
}

int gf_is_sub_dir(const char* base, const char* name, int* result) {
    if (result != nullptr) *result = 0;
    if (base == nullptr || name == nullptr || result == nullptr) return 0;
    std::string full_base;
    std::string full_name;
    if (!vx::gf::expand_into(base, GF_LONG_PATH_MAX + 1, full_base) ||
        !vx::gf::expand_into(name, GF_LONG_PATH_MAX + 1, full_name)) {
        return 0;
    }
    *result = full_name.find(full_base) != std::string::npos ? 1 : 0;
    return 1;
}

namespace vx::gf {

namespace {

enum class Presence { Directory, Other, Missing };

Presence presence_of(const std::string& path) {
    struct statx facts;
    if (!stat_name(path.c_str(), facts, true, STATX_TYPE)) return Presence::Missing;
    return S_ISDIR(facts.stx_mode) ? Presence::Directory : Presence::Other;
}

// mkdir of one name; an "already exists" that is really a name we may not
// examine becomes NOACCESS.
bool make_one(const std::string& path, bool last) {
    AtPath at;
    // In a read-only folder of the caller's own, made with the owner's
    // write given to the folder for that time.
    auto make = [&] { return ::mkdirat(at.dir(), at.leaf(), 0777); };
    int status = !at.open(path.c_str()) ? -1
                 : at.dir() == AT_FDCWD ? vx::platform::with_parent_write_of(at.leaf(), make)
                                        : vx::platform::with_parent_write(at.dir(), make);
    int code = errno;
    if (last) {
        GF_TRACE("gf_make_path() long path\n");
    } else {
        GF_TRACE("gf_make_path() - mkdir returned status - %d . errno - %d \n", status, code);
    }
    if (status == 0) return true;
    if (code == EEXIST) {
        Presence presence = presence_of(path);
        if (presence == Presence::Directory) return true;
        err_add_error(presence == Presence::Missing ? GF_ERR_NOACCESS : GF_ERR_MKDFEX,
                      path.c_str());
        return false;
    }
    if (last)
        GF_TRACE("gf_make_path() - last mkdir failed. status - %d . errno - %d \n", status, code);
    errno = code;
    err_add_system_error(0);
    err_add_error(GF_ERR_CREDIR, path.c_str());
    return false;
}

bool make_prefixes(const std::string& path) {
    for (size_t cut = path.find('/', 1); cut != std::string::npos; cut = path.find('/', cut + 1)) {
        if (path[cut - 1] == '/') continue;
        std::string prefix = path.substr(0, cut);
        Presence presence = presence_of(prefix);
        if (presence == Presence::Directory) {
            GF_TRACE("gf_make_path() - path <%s> is dir - continuing to next part\n",
                     prefix.c_str());
            continue;
        }
        if (presence == Presence::Other) {
            GF_TRACE("gf_make_path() - path <%s> is not dir - returning with error\n",
                     prefix.c_str());
            return false;
        }
        GF_TRACE("gf_make_path() - going to try mkdir for <%s> \n", prefix.c_str());
        if (!make_one(prefix, false)) return false;
    }
    return true;
}

}  // namespace

}  // namespace vx::gf

int gf_make_path(const char* directory, int protection) {
    if (directory == nullptr) return 0;
    GF_TRACE("gf_make_path() - path <%s> protection %o\n", directory, protection);
    // A name of this host: "/" is the root, a "\\" a folder of that name.
    if (std::strcmp(directory, "/") == 0) return 1;
    std::string work = vx::names::tidy_root(directory, vx::names::Form::kUnix);
    if (gf_file_exist(work.c_str())) {
        if (vx::gf::presence_of(work) == vx::gf::Presence::Directory) return 1;
        err_add_error(GF_ERR_MKDFEX, directory);
        return 0;
    }
    if (!vx::gf::make_prefixes(work)) return 0;
    return vx::gf::make_one(work, true) ? 1 : 0;
}

namespace vx::gf {

namespace {

std::string program_directory() {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::string();
    path[length] = '\0';
    return system_dir_part(path);
}

// The directories to search: the caller's list, or the program's own
// directory and PATH. Empty elements (the current directory) are skipped.
std::vector<std::string> search_dirs(const char* search_path) {
    std::string list;
    if (search_path != nullptr) {
        list = search_path;
    } else {
        list = program_directory();
        const char* path = std::getenv("PATH");
        if (path != nullptr) list += std::string(":") + path;
    }
    std::vector<std::string> dirs;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) dirs.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

bool is_plain_file(const std::string& path) {
    struct statx facts;
    return stat_name(path.c_str(), facts, true, STATX_TYPE) && S_ISREG(facts.stx_mode);
}

std::optional<std::string> search_image(const char* search_path, const char* name) {
    if (std::strchr(name, '/') != nullptr) {
        if (is_plain_file(name)) return std::string(name);
        return std::nullopt;
    }
    for (const std::string& dir : search_dirs(search_path)) {
        std::string candidate = dir;
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        if (is_plain_file(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

}  // namespace vx::gf

const char* gf_find_image(const char* search_path, const char* name, int fallback) {
    vx::gf::State* s = vx::gf::state();
    if (s == nullptr || name == nullptr) return nullptr;
    try {
        std::optional<std::string> found = vx::gf::search_image(search_path, name);
        if (!found) {
            if (!fallback) return nullptr;
            s->image = name;
            return s->image.c_str();
        }
        std::string full(found->size() + PATH_MAX + 1, '\0');
        s->image = gf_expand_full_path(found->c_str(), full.data(), static_cast<int>(full.size()))
                       ? full.c_str()
                       : *found;
        return s->image.c_str();
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "gf_find_image", "gen_files", __LINE__);
        vx::gf::mark_error(-1, GF_ERR_MEMORY, ENOMEM);
        return nullptr;
    }
}
