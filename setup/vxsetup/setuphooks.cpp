// setuphooks: the directory properties of the installation's parts derived
// from one another, and emptying an installation's data directories when
// it is removed. The removal binds the foundation library from the
// installation's common directory; when a removal has taken it away
// already (a purge runs after the files are gone), the program's own tree
// removal empties the directories, with the same care for links.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/loader.h"
#include "program.h"

namespace vxsetup {

namespace {

constexpr const char* kMainDataDirs[] = {
    "console/containers",
    "console/preferences",
    "controller/common/containers",
    "controller/common/preferences",
    "controller/users",
    "controller/scheduler/active",
    "controller/scheduler/archive",
    "controller/scheduler/submit",
    "controller/scheduler/private",
    "controller/scheduler/tmp",
    "satellite/jobs",
    "config/SSL",
    "api",
    "temp",
};
constexpr const char* kJ5DataDirs[] = {
    "console/templates",
    "console/preferences/defaults",
    "console/preferences/rollback_defaults",
    "center/common/templates",
    "center/common/preferences/defaults",
    "center/common/preferences/rollback_defaults",
    "center/users",
    "api",
    "temp",
};

// A directory property's value without its last count characters; false
// (the action cannot run) when the value is not that long.
bool cut(Session& session, const char* from, const char* to, size_t count) {
    std::string value = session.get(from);
    if (value.size() < count) {
        session.info(std::string("property ") + from + " is too short: <" + value + ">");
        return false;
    }
    session.set_property(to, value.substr(0, value.size() - count));
    return true;
}

using RemoveRecursiveFunction = int (*)(const char*, int);
using ErrInitFunction = int (*)();

// The foundation's removal, when the installation still has it.
RemoveRecursiveFunction bind_removal(const std::string& common_dir) {
    loader_init();
    void* baselib = loader_load_library("libbaselib.so", common_dir.c_str(), LOADER_GLOBAL);
    if (baselib == nullptr) return nullptr;
    auto remove = reinterpret_cast<RemoveRecursiveFunction>(
        loader_find_function(baselib, "gf_remove_recursive"));
    auto init = reinterpret_cast<ErrInitFunction>(loader_find_function(baselib, "err_init"));
    if (remove == nullptr || init == nullptr) return nullptr;
    init();
    return remove;
}

void empty_directory(const std::string& path, RemoveRecursiveFunction remove) {
    if (!removable_path(path)) return;
    if (remove != nullptr) {
        remove(path.c_str(), 0);
        return;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) delete_below(fd, false, nullptr);
}

// Empties each data directory below the root that the key's "RootDir"
// names, keeping the directories themselves.
bool read_root(Session& session, const std::string& key, std::string* root) {
    bool key_missing = false;
    if (read_machine_value(key, "RootDir", root, &key_missing)) return true;
    session.message_box(key, key_missing ? "failed to open reg" : "failed to query value");
    return false;
}

template <size_t N>
int empty_data_dirs(Session& session, const std::string& key, const char* const (&dirs)[N]) {
    std::string main_root;
    if (!read_root(session, "SOFTWARE\\Vantorix", &main_root)) return kSuccess;
    std::string root = main_root;
    if (key != "SOFTWARE\\Vantorix" && !read_root(session, key, &root)) return kSuccess;
    std::string separator = !main_root.empty() && main_root.back() == '/' ? "" : "/";
    RemoveRecursiveFunction remove = bind_removal(main_root + separator + "common");
    separator = !root.empty() && root.back() == '/' ? "" : "/";
    if (!removable_path(root)) {
        session.message_box(key, "not an installation root: <" + root + ">");
        return kSuccess;
    }
    for (const char* dir : dirs) empty_directory(root + separator + dir, remove);
    return kSuccess;
}

}  // namespace

int SetVantorixDir(Session& session) {
    return cut(session, "VANTORIX_DIR", "VXJ5_DIR", 4) ? kSuccess : kNotExecuted;
}

int SetQmtDir(Session& session) {
    return cut(session, "J5_DIR", "VX_DIR", 3) ? kSuccess : kNotExecuted;
}

int SetJ5Dir(Session& session) {
    std::string value = session.get("J5_DIR");
    if (value.empty()) return kNotExecuted;
    bool has_j5 = value.size() >= 4 && strcasecmp(value.c_str() + value.size() - 4, "/J5/") == 0;
    // Directory properties end in their separator: the J5 part's
    // directory does too, so that its parent is the value less "J5/".
    if (!has_j5) value += value.back() == '/' ? "J5/" : "/J5/";
    session.set_property("J5_DIR", value);
    return kSuccess;
}

int RemoveRecursive(Session& session) {
    return empty_data_dirs(session, "SOFTWARE\\Vantorix", kMainDataDirs);
}

int J5RemoveRecursive(Session& session) {
    return empty_data_dirs(session, "SOFTWARE\\Vantorix\\J5", kJ5DataDirs);
}

int do_nothing(Session&) {
    return kSuccess;
}

}  // namespace vxsetup
