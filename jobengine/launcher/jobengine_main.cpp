// jobengine: binds the system's libraries and the job engine's core library
// by path and runs the core. A library that cannot be loaded ends the run
// with exit code 101 and nothing printed or written; a library that lacks
// an export the core needs is reported in the job's report and ends it with
// exit code 1 (or 101 when "LoaderRoutineDebug" is set).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/loader.h"

namespace {

constexpr int kLibraryNotLoaded = 101;

struct SystemLibrary {
    const char* file;
    const char* name;           // as the report names it
    const char* export_prefix;  // names of its exports, for telling whose one is missing
};

// In binding order; the build lists the libraries it has (JOBENGINE_LIBRARIES).
constexpr SystemLibrary kLibraries[] = {
    {"libbaselib.so", "baselib", nullptr},
    {"libkeytables.so", "keytables", "keytables_"},
    {"libnodelink.so", "nodelink", "nodelink_"},
    {"libplantables.so", "plantables", "sa_"},
};

bool built_with(const char* file) {
    std::string list = ":" JOBENGINE_LIBRARIES ":";
    return list.find(std::string(":") + file + ":") != std::string::npos;
}

// The library an export belongs to: the one whose names it carries, else the
// foundation, which holds everything without a prefix of its own.
const char* owner_of(const char* symbol) {
    for (const SystemLibrary& library : kLibraries)
        if (library.export_prefix &&
            strncmp(symbol, library.export_prefix, strlen(library.export_prefix)) == 0)
            return library.name;
    return "baselib";
}

// What a library's missing-function handler does: the report line, exit 1.
[[noreturn]] void report_missing_export(const char*, const char* symbol) {
    const char* dir = getenv("VX_JOB_WORKING_DIR");
    if (dir) {
        std::string path = dir;
        if (!path.empty() && path.back() != '/') path += '/';
        path += "report.log";
        if (FILE* report = fopen(path.c_str(), "ae")) {
            time_t now = time(nullptr);
            struct tm local {};
            localtime_r(&now, &local);
            fprintf(report,
                    "%02d:%02d:%02d Failed in loading %s dll function\n Please contact support for "
                    "new version\n",
                    local.tm_hour, local.tm_min, local.tm_sec, owner_of(symbol));
            fclose(report);
        }
    }
    exit(1);
}

}  // namespace

int main() {
    loader_init();
    loader_set_fallback(report_missing_export);
    for (const SystemLibrary& library : kLibraries) {
        if (!built_with(library.file)) continue;
        if (!loader_load_library(library.file, nullptr, LOADER_GLOBAL)) return kLibraryNotLoaded;
    }
    void* core = loader_load_library("libjobengine.so", nullptr, LOADER_LOCAL);
    if (!core) return kLibraryNotLoaded;
    auto vantorix_main = reinterpret_cast<int (*)()>(loader_find_function(core, "vantorix_main"));
    if (!vantorix_main) return kLibraryNotLoaded;
    return vantorix_main();
}
