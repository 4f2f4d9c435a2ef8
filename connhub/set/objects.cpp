#include "set/objects.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "baselib.h"
#include "connect/identity.h"
#include "connection/protocol.h"
#include "keytables.h"

namespace connhub {

namespace {

enum class Scope { kController, kJ5Center, kCommon };

struct Layout {
    int32_t type;
    Scope scope;
    const char* (*common_dir)();  // for the common scope
    const char* below;            // folder below the user root or common folder
    const char* file;             // fixed file name, or nullptr: "<name>.cf"
};

const char* none() {
    return nullptr;
}

const Layout kObjects[] = {
    {kUserTemplate, Scope::kController, none, "templates", nullptr},
    {kUserPreferences, Scope::kController, none, "preferences", "preferences.cf"},
    {kUserDefaults, Scope::kController, none, "preferences", "defaults.cf"},
    {kCommonTemplate, Scope::kCommon, keytables_get_controller_common_template_dir, "", nullptr},
    {kCommonPreferences, Scope::kCommon, keytables_get_controller_common_preferences_dir, "",
     "preferences.cf"},
    {kCommonDefaults, Scope::kCommon, keytables_get_controller_common_preferences_dir, "",
     "defaults.cf"},
    {kCommonRollbackDefaults, Scope::kCommon, keytables_get_controller_common_preferences_dir, "",
     "rollback_defaults.cf"},
    {kUserRollbackDefaults, Scope::kController, none, "preferences", "rollback_defaults.cf"},
    {kJ5UserPreferences, Scope::kJ5Center, none, "preferences", "preferences.cf"},
    {kJ5CommonPreferences, Scope::kCommon, keytables_get_j5_center_common_preferences_dir, "",
     "preferences.cf"},
};

// Containers: "below" is the folder of the named containers, or the fixed
// folder itself when it has a name of its own.
struct ContainerLayout {
    int32_t type;
    Scope scope;
    const char* (*common_dir)();
    const char* below;
    bool named;
};

const ContainerLayout kContainers[] = {
    {kUserContainer, Scope::kController, none, "containers", true},
    {kCommonContainer, Scope::kCommon, keytables_get_controller_common_container_dir, "", true},
    {kJ5UserTemplate, Scope::kJ5Center, none, "templates", true},
    {kJ5CommonTemplate, Scope::kCommon, keytables_get_j5_center_common_template_dir, "", true},
    {kJ5UserDefaults, Scope::kJ5Center, none, "defaults", false},
    {kJ5CommonDefaults, Scope::kCommon, keytables_get_j5_center_common_preferences_dir, "defaults",
     false},
    {kUserRollbackDefaults, Scope::kJ5Center, none, "rollback_defaults", false},
    {kCommonRollbackDefaults, Scope::kCommon, keytables_get_j5_center_common_preferences_dir,
     "rollback_defaults", false},
};

bool unknown_type(int32_t type) {
    err_add_error(QMTSVR_OBJKND, static_cast<int>(type));
    return false;
}

bool join(std::string* path, const std::string& element) {
    if (element.empty()) return true;
    *path += "/" + element;
    return true;
}

// The root of the scope: users/<user> below the controller or J5 center,
// or the common folder.
bool scope_root(const thread_data& state, Scope scope, const char* (*common_dir)(),
                ObjectPlace* place) {
    const char* base = nullptr;
    switch (scope) {
        case Scope::kController:
            base = keytables_get_controller_dir();
            break;
        case Scope::kJ5Center:
            base = keytables_get_j5_center_dir();
            break;
        case Scope::kCommon:
            base = common_dir();
            break;
    }
    if (base == nullptr || *base == '\0') {
        err_add_error(GEN_GENERAL, "the installation has no folder for these objects");
        return false;
    }
    place->per_user = scope != Scope::kCommon;
    place->root = base;
    place->mode = place->per_user ? 0700 : 0755;
    if (!place->per_user) return true;
    // The user folder is named after the user: a name that is no single
    // path element names no folder.
    if (!is_path_element(state.user)) {
        err_add_error(QMTSVR_SCONEX, "user", state.user.c_str());
        return false;
    }
    place->root += "/users/" + state.user;
    return true;
}

// mkdir of each missing element of path below an existing root.
bool make_below(const std::string& root, const std::string& path, mode_t mode) {
    if (path.size() <= root.size()) return true;
    size_t at = root.size();
    while (at != std::string::npos) {
        at = path.find('/', at + 1);
        std::string partial = path.substr(0, at);
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            err_add_system_error(0);
            err_add_error(FIL_MAKDIR, partial.c_str());
            return false;
        }
        struct stat facts {};
        if (lstat(partial.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
            err_add_error(FIL_EXSTDIR, partial.c_str());
            return false;
        }
    }
    return true;
}

bool make_dir_as_service(const std::string& path, mode_t mode) {
    identity::AsService service;
    if (gf_is_dir(path.c_str()) == 1) return true;
    err_clear_error_stack();
    if (!gf_make_path(path.c_str(), static_cast<int>(mode))) return false;
    chmod(path.c_str(), mode);
    return true;
}

// users/<user>: made by the service for the user alone; one that is not a
// folder of that user is refused.
bool user_root(const thread_data& state, const std::string& root) {
    identity::Account account;
    if (!identity::find_account(state.user, &account)) {
        err_add_system_error(0);
        err_add_error(QMTSVR_USRCTXT, state.user.c_str());
        return false;
    }
    std::string users = root.substr(0, root.rfind('/'));
    identity::AsService service;
    if (!make_dir_as_service(users, 0755)) return false;
    if (mkdir(root.c_str(), 0700) == 0) {
        if (chown(root.c_str(), account.uid, account.gid) != 0) {
            err_add_system_error(0);
            rmdir(root.c_str());
            return false;
        }
        return true;
    }
    if (errno != EEXIST) {
        err_add_system_error(0);
        err_add_error(FIL_MAKDIR, root.c_str());
        return false;
    }
    struct stat facts {};
    if (lstat(root.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) ||
        facts.st_uid != account.uid) {
        err_add_error(GEN_GENERAL, ("the folder <" + root + "> is not the user's own").c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string object_kind_name(int32_t type) {
    switch (type) {
        case 0x1:
        case 0x10:
        case 0x100:
        case 0x100000:
        case 0x1000000:
        case 0x10000000:
            return "template";
        case 0x2:
        case 0x20:
        case 0x200:
        case 0x200000:
        case 0x2000000:
        case 0x20000000:
            return "preferences";
        case 0x4:
        case 0x40:
        case 0x400:
        case 0x400000:
        case 0x4000000:
        case 0x40000000:
        case kCommonRollbackDefaults:
        case kUserRollbackDefaults:
            return "defaults";
        case 0x8:
        case 0x80:
        case 0x800:
        case 0x800000:
        case 0x8000000:
        case static_cast<int32_t>(0x80000000u):
            return "container";
        default:
            unknown_type(type);
            return "unknown object type";
    }
}

bool is_path_element(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool check_object_name(int32_t type, const std::string& name) {
    if (is_path_element(name)) return true;
    std::string kind = object_kind_name(type);
    std::string shown = name.substr(0, name.find('\0'));
    err_clear_error_stack();
    err_add_error(QMTSVR_SCONEX, kind.c_str(), shown.c_str());
    return false;
}

bool build_object_file_name(const thread_data& state, const std::string& name, int32_t type,
                            ObjectPlace* place) {
    for (const Layout& layout : kObjects) {
        if (layout.type != type) continue;
        if (layout.file == nullptr) {
            if (name.empty()) return unknown_type(type);
            if (!check_object_name(type, name)) return false;
        }
        if (!scope_root(state, layout.scope, layout.common_dir, place)) return false;
        place->folder = place->root;
        join(&place->folder, layout.below);
        place->file = place->folder + "/" + (layout.file != nullptr ? layout.file : name + ".cf");
        return true;
    }
    return unknown_type(type);
}

bool get_container_dir(const thread_data& state, const std::string& name, int32_t type,
                       ObjectPlace* place) {
    for (const ContainerLayout& layout : kContainers) {
        if (layout.type != type) continue;
        if (layout.named) {
            if (name.empty()) {
                err_add_error(QMTSVR_REQVAL, "object_name");
                return false;
            }
            if (!check_object_name(kUserContainer, name)) return false;
        }
        if (!scope_root(state, layout.scope, layout.common_dir, place)) return false;
        place->folder = place->root;
        join(&place->folder, layout.below);
        if (layout.named) place->folder += "/" + name;
        return true;
    }
    return unknown_type(type);
}

bool get_named_objects_dir(const thread_data& state, int32_t type, ObjectPlace* place) {
    for (const Layout& layout : kObjects) {
        if (layout.type != type || layout.file != nullptr) continue;
        if (!scope_root(state, layout.scope, layout.common_dir, place)) return false;
        place->folder = place->root;
        return join(&place->folder, layout.below);
    }
    for (const ContainerLayout& layout : kContainers) {
        if (layout.type != type || !layout.named) continue;
        if (!scope_root(state, layout.scope, layout.common_dir, place)) return false;
        place->folder = place->root;
        return join(&place->folder, layout.below);
    }
    return unknown_type(type);
}

bool make_object_folder(const thread_data& state, const ObjectPlace& place) {
    if (place.per_user) {
        std::string base = place.root.substr(0, place.root.rfind("/users/"));
        if (gf_is_dir(base.c_str()) != 1) {
            err_add_error(FIL_EXSTDIR, base.c_str());
            return false;
        }
        if (!user_root(state, place.root)) return false;
    } else if (!make_dir_as_service(place.root, 0755)) {
        return false;
    }
    return make_below(place.root, place.folder, static_cast<mode_t>(place.mode));
}

}  // namespace connhub
