// The run-time loader: finds a library beside the program or in the
// installation's common directory, refuses files others may replace (for
// root, anything that is not root's alone), and tells a missing export
// from any other load failure.
#include "platform/loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/path_open.h"
#include "platform/registry.h"

namespace {

// Loads shared libraries through dlopen behind a C interface and keeps the reason for a failure as
// text for the caller to fetch. loader_load_library tries the program's own directory first, then
// the given or registered one, and passes only a file that usable_library accepts to dlopen. When
// the dynamic linker reports an undefined symbol, its name is stored as well and a registered
// handler may be told. The error text, the symbol and the handler are process-wide and have no
// lock, so callers on several threads must take turns.
constexpr size_t kLastErrorMax = 999;
constexpr const char* kProductKey = "SOFTWARE\\Vantorix";

std::string g_last_error;
std::string g_missing_symbol;
loader_fallback_handler g_fallback = nullptr;

void set_error(std::string text) {
    if (text.size() > kLastErrorMax) text.resize(kLastErrorMax);
    g_last_error = std::move(text);
}

// This is the GNU strerror_r, which returns the text and may leave the buffer unused. The
// std::string copies it before the buffer goes away.
std::string system_text(int code) {
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);
}

// "/opt/a.so" gives "/opt", "/a.so" gives "/", and a bare "a.so" gives ".".
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string program_directory() {
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte is kept free for it.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    path[length] = '\0';
    return directory_of(path);
}

// Mode 0775 counts as writable by others, 0755 does not. The sticky bit makes no difference, so
// 1777 counts too.
bool writable_by_others(const struct stat& facts) {
    return (facts.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A library we may load: a regular file that neither it nor its directory
// lets anyone but the owner replace, and for root one that is root's all
// the way up (whatever the registry names). errno tells why not.
bool usable_library(const std::string& path) {
    struct stat file_facts {};
    if (stat(path.c_str(), &file_facts) != 0) return false;
    if (!S_ISREG(file_facts.st_mode)) {
        errno = ENOENT;
        return false;
    }
    struct stat dir_facts {};
    // The directory matters as much as the file: whoever may write in it can put another file
    // under the same name.
    if (stat(directory_of(path).c_str(), &dir_facts) != 0) return false;
    if (writable_by_others(file_facts) || writable_by_others(dir_facts)) {
        errno = EPERM;
        return false;
    }
    return vx::platform::may_take_code_from(path);
}

// ctime_r ends its text with a newline, so the substitute has one too and messages end alike.
std::string modification_text(const std::string& path) {
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0) return "N.A.\n";
    char buffer[64];
    return ctime_r(&facts.st_mtime, buffer) ? buffer : "N.A.\n";
}

// The name in the dynamic linker's "undefined symbol: NAME[, version V]".
std::string undefined_symbol(const char* text) {
    static constexpr const char kMarker[] = "undefined symbol: ";
    const char* at = text ? strstr(text, kMarker) : nullptr;
    if (!at) return "";
    std::string name = at + sizeof kMarker - 1;
    return name.substr(0, name.find_first_of(", \n"));
}

bool registry_value_present(const char* name) {
    char* value = loader_read_registry_value(kProductKey, name);
    free(value);
    return value != nullptr;
}

// "../lib/a.so" becomes "a.so": a directory in the name is dropped, so the search directories
// alone decide where the file is looked for.
std::string file_part(const char* file_name) {
    const char* slash = strrchr(file_name, '/');
    return slash ? slash + 1 : file_name;
}

}  // namespace

extern "C" {

// Also drops the handler, so loader_set_fallback has to come after this call.
void loader_init(void) {
    g_last_error.clear();
    g_missing_symbol.clear();
    g_fallback = nullptr;
}

void loader_set_fallback(loader_fallback_handler handler) {
    g_fallback = handler;
}

void* loader_load_library(const char* file_name, const char* directory, int scope) {
    // Cleared before anything can fail, so a symbol left from an earlier load is not taken for
    // this one's.
    g_missing_symbol.clear();
    if (!file_name || !*file_name) {
        set_error("Error in loading DLL <>.\nno library named\n");
        return nullptr;
    }
    std::string name = file_part(file_name);
    std::string base;
    if (directory) {
        base = directory;
    } else if (char* common = loader_read_registry_value(kProductKey, "CommonDir")) {
        base = common;
        free(common);
    }
    std::string given = base + "/" + name;
    std::string beside = program_directory() + "/" + name;

    std::string chosen;
    // The copy beside the program wins even when a directory was given. When both are refused,
    // errno, and so the message, tells about the second one.
    if (usable_library(beside)) {
        chosen = beside;
    } else if (usable_library(given)) {
        chosen = given;
    } else {
        set_error("Error in loading DLL <" + given + ">.\n" + system_text(errno) + "\n");
        return nullptr;
    }

    std::string modified = modification_text(chosen);
    dlerror();
    // RTLD_NOW resolves functions during the load, so a missing one shows up here and not at its
    // first call.
    void* library = dlopen(chosen.c_str(), RTLD_NOW | (scope == LOADER_GLOBAL ? RTLD_GLOBAL : 0));
    if (library) return library;

    // dlerror hands out a failure once and then forgets it, so it is read a single time. The call
    // before dlopen discarded any older one.
    const char* reason = dlerror();
    std::string text = reason ? reason : "unknown failure";
    std::string symbol = undefined_symbol(reason);
    if (symbol.empty()) {
        set_error("Error in loading DLL <" + chosen + ">.\n" + text + "\nModified: " + modified);
        return nullptr;
    }
    g_missing_symbol = symbol;
    set_error("Error mapping function <" + symbol + ">.\n" + text +
              "\nDll Modified on: " + modified);
    // The handler is told only when this registry value is absent. The load returns null whether
    // or not it ran.
    if (!registry_value_present("LoaderRoutineDebug") && g_fallback)
        g_fallback(name.c_str(), symbol.c_str());
    return nullptr;
}

void* loader_find_function(void* library, const char* name) {
    dlerror();
    // A null library is not passed on, since glibc takes a null handle as RTLD_DEFAULT and would
    // search the whole process.
    void* address = library && name ? dlsym(library, name) : nullptr;
    if (!address) {
        const char* reason = dlerror();
        set_error(std::string("Error mapping function <") + (name ? name : "") + ">.\n" +
                  (reason ? reason : "no library") + "\n");
    }
    return address;
}

// The result is allocated with malloc and belongs to the caller, who must free it.
char* loader_read_registry_value(const char* key, const char* name) {
    using namespace vx::platform::registry;
    Value value;
    if (!key || !name || get_value(Root::kLocalMachine, key, name, &value) != Status::kOk) {
        loader_set_system_error(errno ? errno : ENOENT);
        return nullptr;
    }
    std::string text = value.data;
    // Stored strings may carry their terminator as data; one is removed, as the copy gets its own.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    if (!copy) {
        loader_set_system_error(ENOMEM);
        return nullptr;
    }
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The pointer leads into the stored string and holds only until the next error is set or
// loader_init runs; copy the text to keep it.
const char* loader_last_error(void) {
    return g_last_error.c_str();
}

void loader_set_error(const char* text) {
    set_error(text ? text : "");
}

void loader_set_system_error(int code) {
    set_error(system_text(code));
}

const char* loader_missing_symbol(void) {
    return g_missing_symbol.c_str();
}

}  // extern "C"
