// The module: its lock, its path, the binding of jobctl at load and the
// in-process server entries.
#include "module.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "automation.h"
#include "baselib.h"
#include "classes.h"
#include "jobctl_binding.h"

namespace comgate {

namespace {

std::atomic<long> g_lock_count{0};
std::atomic<LONG> g_object_number{0};

JobctlSlots g_slots;
void* g_library = nullptr;
std::mutex g_bind_mutex;

std::string root_directory() {
    char* value = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "RootDir", &value, &count,
                              REG_ROOT_LOCAL_MACHINE) != 1) {
        err_clear_error_stack();
        return {};
    }
    std::string root(value);
    new_reg_free(&value);
    return root;
}

}  // namespace

void module_lock() {
    ++g_lock_count;
}
void module_unlock() {
    --g_lock_count;
}
long module_lock_count() {
    return g_lock_count.load();
}

std::string module_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&module_path), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char* real = realpath(info.dli_fname, nullptr);
    std::string path = real != nullptr ? real : info.dli_fname;
    std::free(real);
    return path;
}

LONG next_object_number() {
    LONG number;
    do {
        number = ++g_object_number;
    } while (number <= 0);  // wraps after two thousand million objects
    return number;
}

const JobctlSlots& jobctl() {
    return g_slots;
}

void unbind_jobctl() {
    std::lock_guard<std::mutex> hold(g_bind_mutex);
    g_slots = JobctlSlots{};
}

int bind_jobctl_from(void* library) {
    JobctlSlots slots;
    struct Entry {
        const char* name;
        void* slot;
    };
#define COMGATE_ENTRY(name) {#name, &slots.name},
    const Entry entries[] = {COMGATE_JOBCTL_FUNCTIONS(COMGATE_ENTRY)};
#undef COMGATE_ENTRY
    int bound = 0;
    for (const Entry& entry : entries) {
        void* address = dlsym(library, entry.name);
        if (address == nullptr) break;
        std::memcpy(entry.slot, &address, sizeof address);
        ++bound;
    }
    std::lock_guard<std::mutex> hold(g_bind_mutex);
    g_slots = slots;
    return bound;
}

int bind_jobctl() {
    unbind_jobctl();
    std::string root = root_directory();
    if (root.empty()) return 0;
    std::string file = root + "/Console/Bin/libjobctl.so";
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return 0;
    // An earlier binding's library stays loaded: objects may hold its handles.
    g_library = library;
    return bind_jobctl_from(library);
}

namespace {

// Loading the library binds jobctl; a failure leaves the slots empty and
// says nothing, so the module still registers and makes objects.
__attribute__((constructor)) void bind_at_load() {
    bind_jobctl();
}

}  // namespace

}  // namespace comgate

using namespace comgate;

extern "C" {

HRESULT DllCanUnloadNow(void) {
    return module_lock_count() == 0 ? S_OK : S_FALSE;
}

HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid == nullptr || iid == nullptr) return E_INVALIDARG;
    IClassFactory* factory = class_factory(*clsid);
    if (factory == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
    return factory->QueryInterface(*iid, object);
}

}  // extern "C"
