// install: what the package does on a host beyond copying its files: the
// registry values that locate the installation, its directories (the job
// store's and the transfer engine's batch directory among them), the
// administrators' group, the console's controls library's registration,
// the host's and the transfer engine's TLS files and the scheduler's
// trusted token secret when missing, and the connection,
// scheduler and performance sampler services.
//
// Properties: ROOTDIR (default /opt/vantorix, the package's files below it),
// COMMONDIR (the system's libraries, <ROOTDIR>/common),
// ZLANEDIR (the transfer engine's binaries, <ROOTDIR>/zephlane/bin),
// VERSION (2027), ADMINGROUP (the AdminGroup setting), SERVICES ("0"
// leaves the services alone).
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bound.h"
#include "host_tls.h"
#include "keytables.h"
#include "plantables.h"
#include "platform/loader.h"

namespace vxsetup {

namespace {

constexpr const char kProductKey[] = "SOFTWARE\\Vantorix";
constexpr const char kJ5Key[] = "SOFTWARE\\Vantorix\\J5";
constexpr const char kDefaultRoot[] = "/opt/vantorix";
constexpr const char kDefaultVersion[] = "2027";
constexpr const char kDefaultAdminGroup[] = "vantorix-admins";
constexpr const char kRulesKey[] = "SOFTWARE\\Corvalen\\GlobalInfo\\ProxyFile";
constexpr const char kSystemDir[] = "/etc/opt/vantorix";

enum class Owner { kRoot, kAdmins };

struct Directory {
    const char* path;  // below the root
    mode_t mode;
    Owner group;
};

// Common objects are stored by administrators: their folders are theirs to
// write. Jobs run as their owners make their working folders in temp and
// satellite/jobs.
constexpr Directory kDirectories[] = {
    {"", 0755, Owner::kRoot},
    {"common", 0755, Owner::kRoot},
    {"config", 0755, Owner::kRoot},
    {"config/SSL", 0755, Owner::kRoot},
    {"config/SSL/cert", 0755, Owner::kRoot},
    {"temp", 01777, Owner::kRoot},
    {"logs", 0755, Owner::kRoot},
    {"docs", 0755, Owner::kRoot},
    {"api", 0755, Owner::kRoot},
    {"utilities", 0755, Owner::kRoot},
    {"console", 0755, Owner::kRoot},
    // One store per installation for every console run on the host.
    {"console/containers", 02775, Owner::kAdmins},
    {"console/preferences", 02775, Owner::kAdmins},
    {"console/templates", 02775, Owner::kAdmins},
    {"controller", 0755, Owner::kRoot},
    {"controller/bin", 0755, Owner::kRoot},
    {"controller/common", 0755, Owner::kRoot},
    {"controller/common/containers", 02775, Owner::kAdmins},
    {"controller/common/preferences", 02775, Owner::kAdmins},
    {"controller/common/templates", 02775, Owner::kAdmins},
    {"controller/users", 0755, Owner::kRoot},
    {"controller/scheduler", 0755, Owner::kRoot},
    {"controller/scheduler/bin", 0755, Owner::kRoot},
    {"controller/scheduler/private", 0755, Owner::kRoot},
    {"controller/scheduler/private/filter", 0755, Owner::kRoot},
    {"controller/scheduler/submit", 0755, Owner::kRoot},
    {"controller/scheduler/active", 0755, Owner::kRoot},
    // Jobs leave their erase files here as their owners.
    {"controller/scheduler/active/active_eraser", 01777, Owner::kRoot},
    {"controller/scheduler/archive", 0755, Owner::kRoot},
    {"controller/scheduler/tmp", 0755, Owner::kRoot},
    {"controller/scheduler/stats", 0755, Owner::kRoot},
    {"satellite", 0755, Owner::kRoot},
    {"satellite/jobs", 01777, Owner::kRoot},
    {"J5", 0755, Owner::kRoot},
    {"J5/common", 0755, Owner::kRoot},
    {"J5/edge", 0755, Owner::kRoot},
    {"J5/edge/bin", 0755, Owner::kRoot},
};

// The J5 consoles' and center's folders and the organizer's master
// directory, where the key tables place them (the J5 part may lie outside
// the root). Their parents are made root's (0755) when missing.
struct NamedDirectory {
    const char* (*name)();
    mode_t mode;
    Owner group;
};

const NamedDirectory kNamedDirectories[] = {
    {keytables_get_j5_temp_dir, 01777, Owner::kRoot},
    {keytables_get_j5_preferences_dir, 02775, Owner::kAdmins},
    {keytables_get_j5_template_dir, 02775, Owner::kAdmins},
    {keytables_get_j5_center_common_preferences_dir, 02775, Owner::kAdmins},
    {keytables_get_j5_center_common_template_dir, 02775, Owner::kAdmins},
    // Administrators' hosts tree: theirs alone.
    {keytables_get_em_master_dir, 02770, Owner::kAdmins},
};

std::string with_default(Session& session, const char* name, const std::string& fallback) {
    std::string value = session.get(name);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value.empty() ? fallback : value;
}

bool absolute_not_root(const std::string& path) {
    return !path.empty() && path[0] == '/' && path.find_first_not_of('/') != std::string::npos;
}

bool set_value(Session& session, const char* key, const char* name, const std::string& value) {
    if (new_reg_set_key_value(key, name, REG_SZ, value.c_str(),
                              static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0))
        return true;
    session.info(std::string("failed to set ") + key + " " + name + ": " + error_text());
    return false;
}

std::string setting(const char* name, const std::string& fallback, const char* key = kProductKey) {
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(key, name, &value, &count, REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return fallback;
    }
    std::string text = value != nullptr ? value : "";
    new_reg_free(&value);
    return text.empty() ? fallback : text;
}

// The transfer engine's rules file (its site's access rules) is looked up
// through the registry alone: its place is recorded unless a site moved it.
bool record_rules_file(Session& session) {
    if (!setting("ProxyFileName", "", kRulesKey).empty()) return true;
    const char* system_dir = std::getenv("VX_SYSTEM_DIR");
    std::string base = system_dir != nullptr && *system_dir != '\0' ? system_dir : kSystemDir;
    return set_value(session, kRulesKey, "ProxyFileName", base + "/config/corvalen.security");
}

// A directory made when missing, with its mode; an existing one is left
// as it is, except that a shared one gets its sticky mode back. A link in
// its place is refused.
bool make_directory(Session& session, const std::string& path, mode_t mode, gid_t group) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return true;  // a development tree leads folders elsewhere
        if (!S_ISDIR(info.st_mode)) {
            session.info("not a directory: " + path);
            return false;
        }
        if ((mode & S_ISVTX) != 0 && (info.st_mode & 07777) != mode) chmod(path.c_str(), mode);
        return true;
    }
    if (mkdir(path.c_str(), 0700) != 0) {
        session.info("failed to make " + path + ": " + std::strerror(errno));
        return false;
    }
    if (group != static_cast<gid_t>(-1) && geteuid() == 0) lchown(path.c_str(), 0, group);
    return chmod(path.c_str(), mode) == 0;
}

// The directory with its missing parents (root's, 0755).
bool make_directory_and_parents(Session& session, std::string path, mode_t mode, gid_t group) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        if (!make_directory(session, path.substr(0, slash), 0755, static_cast<gid_t>(-1)))
            return false;
    return make_directory(session, path, mode, group);
}

// Group names of the usual form only: the name goes to groupadd.
bool valid_group_name(const std::string& name) {
    if (name.empty() || name.size() > 32 || name[0] == '-') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

gid_t admin_group(Session& session, const std::string& name) {
    if (group* entry = getgrnam(name.c_str()); entry != nullptr) return entry->gr_gid;
    if (geteuid() != 0 || !valid_group_name(name)) {
        session.info("the group " + name + " is missing; its folders stay root's");
        return static_cast<gid_t>(-1);
    }
    int code = 0;
    std::string parameters = "--system " + name;
    if (!api_system_command("/usr/sbin/groupadd", parameters.c_str(), &code) || code != 0) {
        session.info("failed to make the group " + name + ": " + error_text());
        return static_cast<gid_t>(-1);
    }
    session.info("made the group " + name);
    group* entry = getgrnam(name.c_str());
    return entry != nullptr ? entry->gr_gid : static_cast<gid_t>(-1);
}

// The console's controls library registers its controls' class ids in the
// machine's registry, which only root writes: the installation does it, so
// that consoles run by other users find them registered. A host without
// the library has no console controls to register.
bool register_controls_library(Session& session, const std::string& common) {
    static const char kLibrary[] = "libWidgetPack.so";
    if (access((common + "/" + kLibrary).c_str(), R_OK) != 0) return true;
    void* library = loader_load_library(kLibrary, common.c_str(), LOADER_LOCAL);
    auto registerServer =
        library != nullptr
            ? reinterpret_cast<int32_t (*)()>(loader_find_function(library, "DllRegisterServer"))
            : nullptr;
    if (registerServer == nullptr) {
        session.info(std::string("failed to load ") + kLibrary + ": " + loader_last_error());
        return false;
    }
    int32_t result = registerServer();
    if (result < 0) {
        session.info(std::string("failed to register ") + kLibrary + ": " + error_text());
        return false;
    }
    session.info(std::string("registered ") + kLibrary);
    return true;
}

// A service's program records itself with the service manager; a host
// without the program (a satellite has no scheduler) has no such service.
bool install_service(Session& session, const char* key, const std::string& program,
                     const char* word) {
    if (access(program.c_str(), X_OK) != 0) return true;
    if (!set_value(session, key, "ServiceImageName", program)) return false;
    int code = 0;
    if (!api_system_command(program.c_str(), word, &code) || code != 0) {
        session.info("failed to install the service of " + program + ": " + error_text());
        return false;
    }
    session.info("installed the service of " + program);
    return true;
}

// A console's preferences file when missing: its defaults and templates on
// the console's own host.
bool make_preferences(Session& session, const std::string& dir) {
    std::string path = dir + "/preferences.cf";
    if (dir.empty() || exists(path)) return true;
    if (write_text_file(path, "[Location]\nDefaults location=0\nTemplate location=0\n", 0664))
        return true;
    session.info("failed to make " + path + ": " + error_text());
    return false;
}

}  // namespace

int install(Session& session) {
    err_init();
    std::string root = with_default(session, "ROOTDIR", kDefaultRoot);
    std::string common = with_default(session, "COMMONDIR", root + "/common");
    std::string zlane = with_default(session, "ZLANEDIR", root + "/zephlane/bin");
    if (!absolute_not_root(root) || !absolute_not_root(common) || !absolute_not_root(zlane)) {
        session.info("the installation's directories must be absolute paths other than /");
        return kNotExecuted;
    }
    std::string admins = session.get("ADMINGROUP");
    if (!admins.empty() && !set_value(session, kProductKey, "AdminGroup", admins))
        return kNotExecuted;
    if (!set_value(session, kProductKey, "RootDir", root) ||
        !set_value(session, kProductKey, "CommonDir", common) ||
        !set_value(session, kProductKey, "Version",
                   with_default(session, "VERSION", kDefaultVersion)) ||
        !set_value(session, kProductKey, "ArchType", "5") ||
        !set_value(session, "SOFTWARE\\Corvalen\\Common", "CommonDir", common) ||
        !set_value(session, "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory",
                   zlane) ||
        !record_rules_file(session))
        return kNotExecuted;
    // The J5 part (the multicast receivers, the fan-out edge, the file-sync
    // program) lies below the root unless it was placed elsewhere.
    if (setting("RootDir", "", kJ5Key).empty() &&
        !set_value(session, kJ5Key, "RootDir", root + "/J5"))
        return kNotExecuted;
    keytables_names_clean();
    gid_t group = admin_group(session, setting("AdminGroup", kDefaultAdminGroup));
    for (const Directory& dir : kDirectories) {
        std::string path = root + (*dir.path != '\0' ? "/" : "") + dir.path;
        if (!make_directory(session, path, dir.mode,
                            dir.group == Owner::kAdmins ? group : static_cast<gid_t>(-1)))
            return kNotExecuted;
    }
    for (const NamedDirectory& dir : kNamedDirectories) {
        const char* path = dir.name();
        if (path == nullptr) {
            session.info("failed to name a folder of the installation: " + error_text());
            return kNotExecuted;
        }
        if (!make_directory_and_parents(
                session, path, dir.mode,
                dir.group == Owner::kAdmins ? group : static_cast<gid_t>(-1)))
            return kNotExecuted;
    }
    // Each edition's console reads its preferences (where its defaults and
    // templates are kept) before it submits: made when missing, on the
    // console's host, editable by administrators.
    const char* j5_preferences = keytables_get_j5_preferences_dir();
    for (const std::string& dir : {root + "/console/preferences",
                                   std::string(j5_preferences != nullptr ? j5_preferences : "")}) {
        if (!make_preferences(session, dir)) return kNotExecuted;
    }
    // Continuous update is part of this system: consoles offer it when the
    // value is there, whatever it holds.
    if (setting("ContinuousUpdateFlag", "").empty() &&
        !set_value(session, kProductKey, "ContinuousUpdateFlag", "1"))
        return kNotExecuted;
    if (!register_controls_library(session, common)) return kNotExecuted;
    // Batch transfers are prepared by their submitting users.
    if (!make_directory_and_parents(session, zlane, 0755, static_cast<gid_t>(-1)) ||
        !make_directory(session, zlane + "/batch_tmp", 01777, static_cast<gid_t>(-1)))
        return kNotExecuted;
    if (!make_host_tls_files(session, zlane)) {
        session.info("failed to make the host's certificates: " + error_text());
        return kNotExecuted;
    }
    char secret[SA_TOKEN_SECRET_LENGTH + 1] = {};
    bool have_secret = sa_get_token_secret(secret) != 0;
    explicit_bzero(secret, sizeof secret);
    if (!have_secret) {
        session.info("failed to make the scheduler's token secret: " + error_text());
        return kNotExecuted;
    }
    if (session.get("SERVICES") == "0") return kSuccess;
    // The service hosts are where the package puts them: the connection
    // service's in the common directory of the root, the scheduler's and the
    // performance sampler's in the scheduler's bin.
    if (!install_service(session, "SOFTWARE\\Vantorix\\Services\\Vantorix Server",
                         root + "/common/hubservice", "install") ||
        !install_service(session, "SOFTWARE\\Vantorix\\Services\\Scheduler",
                         root + "/controller/scheduler/bin/planservice", "-install") ||
        !install_service(session, "SOFTWARE\\Vantorix\\Services\\Performance Server",
                         root + "/controller/scheduler/bin/perflauncher", "-install"))
        return kNotExecuted;
    return kSuccess;
}

}  // namespace vxsetup
