// repaircheck: the check run before an installation is repaired. On this
// platform the package manager (dpkg) is the installer, so the check looks
// at what a repair through it needs:
//   1. dpkg is on the search path; without it no repair can run (status 1);
//   2. the state of its locks can be read (status -1 otherwise);
//   3. the system's services are known to the service manager: servicectl
//      is in the installation's common directory, and each service the
//      installation recorded has its definition and its program (status -5);
//   4. no other package run holds dpkg's locks; one that does is waited for,
//      11 looks apart (status -2 when it still holds them).
// Status 0 when all hold. Messages go to standard output; nothing is changed.
//
// For tests: VX_REPAIRCHECK_DPKG_DIR is dpkg's administrative directory
// (default /var/lib/dpkg), VX_REPAIRCHECK_WAIT_MS the wait between looks at
// a held lock (default 1000); the registry is VX_REGISTRY_DIR's.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/service.h"

namespace {

namespace registry = vx::platform::registry;
namespace service = vx::platform::service;

constexpr int kReady = 0;
constexpr int kNoInstaller = 1;
constexpr int kNoState = -1;
constexpr int kLockHeld = -2;
constexpr int kServicesUnknown = -5;

constexpr int kLockLooks = 11;
constexpr int kDefaultWaitMs = 1000;
constexpr const char* kDefaultDpkgDir = "/var/lib/dpkg";
constexpr const char* kProductKey = "SOFTWARE\\Vantorix";

// The services an installation may hold: the key under which the installer
// records a service's program, and the service's name.
struct KnownService {
    const char* product_key;
    const char* name;
};
constexpr KnownService kServices[] = {
    {"SOFTWARE\\Vantorix\\Services\\Vantorix Server", "Vantorix Server"},
    {"SOFTWARE\\Vantorix\\Services\\Scheduler", "Vantorix Scheduler"},
    {"SOFTWARE\\Vantorix\\Services\\Performance Server", "Vantorix Performance Server"},
};

std::string environment_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

bool executable_file(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool on_search_path(const std::string& program) {
    std::string path = environment_or("PATH", "/usr/bin:/bin");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty() && executable_file(dir + "/" + program)) return true;
        start = end + 1;
    }
    return false;
}

// Who holds a lock file: 0 when nobody does, -1 when that cannot be told.
// dpkg and apt lock with fcntl write locks; asking takes no lock.
pid_t lock_holder(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int asked = fcntl(fd, F_GETLK, &lock);
    close(fd);
    if (asked != 0) return -1;
    return lock.l_type == F_UNLCK ? 0 : lock.l_pid;
}

// The holder of the first of dpkg's locks that is held, 0 when none is,
// -1 when one cannot be looked at.
pid_t package_lock_holder(const std::string& dpkg_dir) {
    for (const char* name : {"lock-frontend", "lock"}) {
        pid_t holder = lock_holder(dpkg_dir + "/" + name);
        if (holder != 0) return holder;
    }
    return 0;
}

int no_state(const char* reason) {
    struct utsname system {};
    if (uname(&system) == 0) std::printf("platform is %s %s\n", system.sysname, system.release);
    std::printf("%s\n", reason);
    std::printf("failed to obtain package manager state, exiting.\n");
    return kNoState;
}

bool registry_text(std::string_view key, std::string_view name, std::string* text) {
    registry::Value value;
    if (registry::get_value(registry::Root::kLocalMachine, key, name, &value) !=
        registry::Status::kOk)
        return false;
    *text = value.data.substr(0, value.data.find('\0'));
    return !text->empty();
}

// The service manager's command and the definition of every service the
// installation recorded; false with the reason printed.
bool services_known() {
    std::string common;
    if (!registry_text(kProductKey, "CommonDir", &common)) {
        std::printf("the installation's common directory is not recorded\n");
        return false;
    }
    if (!executable_file(common + "/servicectl")) {
        std::printf("couldn't find servicectl in %s\n", common.c_str());
        return false;
    }
    for (const KnownService& known : kServices) {
        std::string recorded;
        // A host without the service's program (a satellite has no
        // scheduler) records no such service.
        if (!registry_text(known.product_key, "ServiceImageName", &recorded)) continue;
        service::Definition definition;
        if (service::read_definition(known.name, &definition) != service::Status::kOk) {
            std::printf("service <%s> is not known to the service manager\n", known.name);
            return false;
        }
        if (!executable_file(definition.program)) {
            std::printf("couldn't find the program <%s> of service <%s>\n",
                        definition.program.c_str(), known.name);
            return false;
        }
    }
    return true;
}

int wait_ms() {
    const char* text = std::getenv("VX_REPAIRCHECK_WAIT_MS");
    if (text == nullptr) return kDefaultWaitMs;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0 && value <= 60000 ? static_cast<int>(value)
                                                                       : kDefaultWaitMs;
}

}  // namespace

int main() {
    if (!on_search_path("dpkg")) {
        std::printf("couldn't find dpkg in path\n");
        std::printf("system has no package manager. Please install dpkg before repair.\n");
        return kNoInstaller;
    }
    std::string dpkg_dir = environment_or("VX_REPAIRCHECK_DPKG_DIR", kDefaultDpkgDir);
    struct stat facts {};
    if (stat(dpkg_dir.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        return no_state(("no package database in " + dpkg_dir).c_str());
    pid_t holder = package_lock_holder(dpkg_dir);
    if (holder < 0) return no_state(("cannot look at the locks in " + dpkg_dir).c_str());
    if (!services_known()) return kServicesUnknown;
    int pause_ms = wait_ms();
    for (int look = 1; holder != 0 && look < kLockLooks; ++look) {
        if (look == 1)
            std::printf("waiting for the package manager's lock (held by process %d)\n",
                        static_cast<int>(holder));
        usleep(static_cast<useconds_t>(pause_ms) * 1000);
        holder = package_lock_holder(dpkg_dir);
    }
    if (holder > 0) {
        std::printf("failed to obtain the package manager's lock (held by process %d). exiting.\n",
                    static_cast<int>(holder));
        return kLockHeld;
    }
    if (holder < 0) return no_state(("cannot look at the locks in " + dpkg_dir).c_str());
    return kReady;
}
