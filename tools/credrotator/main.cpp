// credrotator's program: binds the system's libraries by path (the
// scheduler's from its binaries directory), each with the exit status its
// callers tell it by, then runs the utility's core library.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/loader.h"

namespace {

struct Library {
    const char* file;
    int status;             // exit status when it cannot be bound
    bool scheduler_binary;  // from <RootDir>/controller/scheduler/bin
};
constexpr Library kLibraries[] = {
    {"libbaselib.so", 1, false},   {"libkeytables.so", 2, false}, {"libplantables.so", 3, false},
    {"libjobplanner.so", 3, true}, {"libcredtools.so", 3, false}, {"libcredrotator.so", 3, false},
};

const Library* g_loading = nullptr;

std::string modified_text(const char* path) {
    struct stat facts {};
    if (path == nullptr || stat(path, &facts) != 0 || facts.st_mtime == 0) return "N.A.";
    char text[64] = {};
    if (ctime_r(&facts.st_mtime, text) == nullptr) return "N.A.";
    std::string out = text;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A library lacks an export the program needs: it is older or newer than
// the program.
[[noreturn]] void newer_version(const char* library, const char*) {
    std::printf(
        "Error in [%s].\nPath: [%s]\nModified: %s\t\n\nThis DLL has a newer version.\n"
        "Please contact support for a new DLL.\n",
        g_loading != nullptr ? g_loading->file : "", library, modified_text(library).c_str());
    std::exit(g_loading != nullptr ? g_loading->status : 1);
}

std::string scheduler_binaries() {
    char* root = loader_read_registry_value("SOFTWARE\\Vantorix", "RootDir");
    if (root == nullptr) return {};
    std::string dir = std::string(root) + "/controller/scheduler/bin";
    free(root);
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    loader_init();
    loader_set_fallback(newer_version);
    void* core = nullptr;
    for (const Library& library : kLibraries) {
        g_loading = &library;
        std::string dir = library.scheduler_binary ? scheduler_binaries() : std::string();
        void* handle =
            loader_load_library(library.file, dir.empty() ? nullptr : dir.c_str(), LOADER_GLOBAL);
        if (handle == nullptr) {
            std::printf("Error in loading %s.\n%s", library.file, loader_last_error());
            return library.status;
        }
        core = handle;
    }
    auto entry =
        reinterpret_cast<int (*)(int, char**)>(loader_find_function(core, "credrotator_main"));
    if (entry == nullptr) {
        std::printf("Error in loading libcredrotator.so.\n%s", loader_last_error());
        return 3;
    }
    return entry(argc, argv);
}
