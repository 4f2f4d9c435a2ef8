// Library start and end, and the per-thread blocks.
//
// The only process-wide state is the thread-local key. A thread's block is
// made on its first call and freed by the key's destructor when the thread
// ends, so names handed to a thread die with it.
#include <pthread.h>

#include <atomic>
#include <new>

#include "keytables.h"
#include "names/thread_block.h"

namespace {

pthread_key_t g_key;
std::atomic<bool> g_key_usable{false};

void free_block(void* block) {
    delete static_cast<kt::ThreadBlock*>(block);
}

__attribute__((constructor)) void keytables_load() {
    if (pthread_key_create(&g_key, free_block) != 0) return;
    g_key_usable.store(true, std::memory_order_release);
    kt::thread_block();
}

__attribute__((destructor)) void keytables_unload() {
    names_clean_process();
}

}  // namespace

namespace kt {

ThreadBlock* thread_block() {
    if (!g_key_usable.load(std::memory_order_acquire)) return nullptr;
    auto* block = static_cast<ThreadBlock*>(pthread_getspecific(g_key));
    if (block != nullptr) return block;
    block = new (std::nothrow) ThreadBlock();
    if (block == nullptr) return nullptr;
    if (pthread_setspecific(g_key, block) != 0) {
        delete block;
        return nullptr;
    }
    return block;
}

}  // namespace kt

extern "C" {

KEYTABLES_API int names_clean_process(void) {
    if (!g_key_usable.exchange(false)) return 1;
    auto* block = static_cast<kt::ThreadBlock*>(pthread_getspecific(g_key));
    pthread_setspecific(g_key, nullptr);
    delete block;
    pthread_key_delete(g_key);
    return 1;
}

}  // extern "C"
