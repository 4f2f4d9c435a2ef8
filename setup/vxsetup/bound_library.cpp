// Binding the library that holds the actions needing the system's
// libraries: the foundation, key tables and scheduler interface are bound
// by path (beside the program, else the directory of the COMMONDIR
// property, else the installation's "CommonDir"), then libvxsetup.so.
#include <string>

#include "platform/loader.h"
#include "program.h"

namespace vxsetup {

namespace {

constexpr const char* kSystemLibraries[] = {"libbaselib.so", "libkeytables.so", "libplantables.so"};
constexpr const char kBoundLibrary[] = "libvxsetup.so";

BoundEntry bind(Session& session) {
    static BoundEntry entry = nullptr;
    if (entry != nullptr) return entry;
    std::string common_dir = session.get("COMMONDIR");
    const char* dir = common_dir.empty() ? nullptr : common_dir.c_str();
    loader_init();
    for (const char* file : kSystemLibraries) {
        if (loader_load_library(file, dir, LOADER_GLOBAL) == nullptr) {
            session.info(std::string("failed to load ") + file + ": " + loader_last_error());
            return nullptr;
        }
    }
    void* library = loader_load_library(kBoundLibrary, dir, LOADER_LOCAL);
    if (library != nullptr)
        entry = reinterpret_cast<BoundEntry>(loader_find_function(library, kBoundEntryName));
    if (entry == nullptr)
        session.info(std::string("failed to load ") + kBoundLibrary + ": " + loader_last_error());
    return entry;
}

}  // namespace

int run_bound_action(const std::string& action, Session& session, bool* bound) {
    BoundEntry entry = bind(session);
    *bound = entry != nullptr;
    if (entry == nullptr) return kNotExecuted;
    int result = entry(action.c_str(), &session);
    if (result < 0) {
        *bound = false;
        return kNotExecuted;
    }
    return result;
}

}  // namespace vxsetup
