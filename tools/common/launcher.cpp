/*
 * Binds the libraries of a LaunchPlan in their listed order, then the core library, and hands the
 * command line to the core's entry point, whose return value becomes the result. When binding
 * fails, launch() returns the plan's status, after an optional line on standard output and, once
 * the tools' library is bound, an exit_info file.
 */
#include "launcher.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/loader.h"

namespace vxtools {

namespace {

constexpr const char kToolsLibrary[] = "libvxtools.so";

// Kept at file scope because the loader's fallback receives just the library and symbol names;
// launch() sets it before installing the fallback.
int g_unbound_status = 1;

std::vector<std::string> split_list(const char* list) {
    std::vector<std::string> names;
    std::string text = list;
    size_t start = 0;
    // Empty parts are dropped: "a.so::b.so" gives "a.so" and "b.so". After the last part start is
    // size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// A library that lacks an export the tool needs: the tool cannot run.
[[noreturn]] void report_missing_export(const char* library, const char* symbol) {
    fprintf(stderr, "Error mapping function <%s> of <%s>.\n", symbol, library);
    exit(g_unbound_status);
}

// Once the tools' own library is bound, a later failure can still be told
// to the scheduler through exit_info.
void report_unbound(void* tools_library, const char* message) {
    // tools_library is null until libvxtools.so is bound, so an earlier failure leaves no
    // exit_info.
    if (!tools_library || !message || !*message) return;
    const char* dir = getenv("VX_JOB_WORKING_DIR");
    auto write = reinterpret_cast<int (*)(const char*, int, const char*)>(
        loader_find_function(tools_library, "vxtools_write_exit_info"));
    if (dir && write) write(dir, 0, message);
}

// "libbaselib.so" is "baselib" in the message.
void print_unbound(const std::string& file) {
    std::string name = file;
    if (name.rfind("lib", 0) == 0) name = name.substr(3);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        name.resize(name.size() - 3);
    printf("failed to load %s\n", name.c_str());
}

}  // namespace

int launch(const LaunchPlan& plan, int argc, char** argv) {
    // A negative status turns this check off and leaves the variable to the core.
    if (plan.dir_missing_status >= 0 && !getenv("VX_JOB_WORKING_DIR")) {
        printf("Error ! environment variable SCHED_JOB_WORKING_DIR is missing\n");
        return plan.dir_missing_status;
    }
    g_unbound_status = plan.unbound_status;
    loader_init();
    loader_set_fallback(report_missing_export);
    void* tools_library = nullptr;
    for (const std::string& file : split_list(plan.libraries)) {
        void* library = loader_load_library(file.c_str(), nullptr, LOADER_GLOBAL);
        if (!library) {
            if (plan.print_unbound) print_unbound(file);
            report_unbound(tools_library, plan.unbound_message);
            return plan.unbound_status;
        }
        // The comparison is with the whole list entry, so the plan must name this library without
        // a directory for exit_info reports to work.
        if (file == kToolsLibrary) tools_library = library;
    }
    void* core = loader_load_library(plan.core_file, nullptr, LOADER_LOCAL);
    auto entry =
        core ? reinterpret_cast<int (*)(int, char**)>(loader_find_function(core, plan.entry))
             : nullptr;
    // A core that did not load and a core without the entry point end the same way.
    if (!entry) {
        if (plan.print_unbound) print_unbound(plan.core_file);
        report_unbound(tools_library, plan.unbound_message);
        return plan.unbound_status;
    }
    return entry(argc, argv);
}

}  // namespace vxtools
