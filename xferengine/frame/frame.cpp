// The module frame: the master index, the per-thread master arrays and the
// library's load and unload handling.
//
// init_xferengine and clean_xferengine run every module's process start and
// end in slot order; a thread's master array is made by its first use of a
// module (or by init_xferengine_thread) and freed by the key's destructor
// when the thread ends. The library links xferbase and baselib normally, so
// loading it needs no registry value.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "frame/module_frame.h"
#include "xferengine.h"

namespace {

// Filled while the library loads (the array is constant-initialised, so it
// is empty before any module registers).
zl::ModuleRoutines g_modules[zl::kModuleCount] = {};

std::atomic<bool> g_key_valid{false};
pthread_key_t g_key;

// glibc clears the thread's value before calling this; the array is put
// back while the modules clean up, so a module that traces or asks for
// another module's block meanwhile finds the thread's own.
void master_array_destructor(void* array) {
    if (!g_key_valid || array == nullptr) return;
    pthread_setspecific(g_key, array);
    clean_xferengine_thread();
}

}  // namespace

bool zl::frame_register_module(int slot, const ModuleRoutines& routines) {
    if (slot < 0 || slot >= kModuleCount) return false;
    g_modules[slot] = routines;
    return true;
}

zl::MasterIndex zl::frame_master_index() {
    return g_key_valid ? static_cast<MasterIndex>(g_key) : -1;
}

int zl::frame_init_thread() {
    return init_xferengine_thread();
}

int init_xferengine() {
    if (!g_key_valid) {
        int rc = pthread_key_create(&g_key, master_array_destructor);
        if (rc != 0) {
            new_dbg_str(XFERENGINE, "init_xferengine() - failed to alloc tls (%d)\n", rc);
            return 0;
        }
        g_key_valid = true;
    }
    long index = static_cast<long>(g_key);
    for (const zl::ModuleRoutines& module : g_modules) {
        if (module.init_process != nullptr && !module.init_process(index)) return 0;
    }
    return 1;
}

int clean_xferengine() {
    for (const zl::ModuleRoutines& module : g_modules) {
        if (module.clean_process != nullptr) module.clean_process();
    }
    if (g_key_valid) {
        pthread_key_delete(g_key);
        g_key_valid = false;
    }
    return 1;
}

int init_xferengine_thread() {
    if (!g_key_valid) return 0;
    auto** array = static_cast<void**>(std::calloc(zl::kModuleCount, sizeof(void*)));
    if (array == nullptr) {
        new_dbg_str(XFERENGINE, "init_xferengine_thread() - failed to alloc master_tls (%d)\n",
                    errno);
        return 0;
    }
    auto** old = static_cast<void**>(pthread_getspecific(g_key));
    if (old != nullptr) {
        // A thread that has an array keeps it; only its empty slots are filled.
        std::free(array);
        array = old;
    } else if (pthread_setspecific(g_key, array) != 0) {
        std::free(array);
        return 0;
    }
    for (int slot = 0; slot < zl::kModuleCount; ++slot) {
        const zl::ModuleRoutines& module = g_modules[slot];
        if (array[slot] == nullptr && module.init_thread != nullptr &&
            !module.init_thread(&array[slot])) {
            return 0;
        }
    }
    return 1;
}

int clean_xferengine_thread() {
    if (!g_key_valid) return 1;
    auto** array = static_cast<void**>(pthread_getspecific(g_key));
    if (array == nullptr) return 1;
    for (int slot = 0; slot < zl::kModuleCount; ++slot) {
        if (g_modules[slot].clean_thread != nullptr) g_modules[slot].clean_thread(&array[slot]);
    }
    std::free(array);
    pthread_setspecific(g_key, nullptr);
    return 1;
}

// Process attach and detach. The main thread gets no key destructor, so
// the detach cleans its array.
__attribute__((constructor)) static void xferengine_attach() {
    if (init_xferengine()) init_xferengine_thread();
}

__attribute__((destructor)) static void xferengine_detach() {
    clean_xferengine_thread();
    clean_xferengine();
}
