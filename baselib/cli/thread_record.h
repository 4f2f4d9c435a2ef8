// Per-thread records kept under a thread-local index of a module's own,
// outside the library's per-thread block: the index is made once for the
// process when a thread first needs its record (a refused index is tried
// again on the next call), and a thread's record is freed when it ends.
#pragma once

#include <pthread.h>

#include <atomic>
#include <new>

namespace vx {

template <typename Record>
class ThreadRecord {
  public:
    // The calling thread's record, made on first use; nullptr when it
    // cannot be made (nothing is left behind, the next call tries again).
    static Record* get() {
        pthread_key_t key;
        if (!key_of(key)) return nullptr;
        auto* record = static_cast<Record*>(pthread_getspecific(key));
        if (record != nullptr) return record;
        record = new (std::nothrow) Record();
        if (record == nullptr) return nullptr;
        if (pthread_setspecific(key, record) != 0) {
            delete record;
            return nullptr;
        }
        return record;
    }

    // The calling thread's record when it has one.
    static Record* peek() {
        pthread_key_t key;
        if (!key_of(key)) return nullptr;
        return static_cast<Record*>(pthread_getspecific(key));
    }

  private:
    static bool key_of(pthread_key_t& key) {
        if (!made_.load(std::memory_order_acquire)) {
            pthread_mutex_lock(&mutex_);
            if (!made_.load(std::memory_order_relaxed) && pthread_key_create(&key_, destroy) == 0)
                made_.store(true, std::memory_order_release);
            pthread_mutex_unlock(&mutex_);
            if (!made_.load(std::memory_order_acquire)) return false;
        }
        key = key_;
        return true;
    }

    static void destroy(void* record) { delete static_cast<Record*>(record); }

    static inline pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    static inline pthread_key_t key_;
    static inline std::atomic<bool> made_{false};
};

}  // namespace vx
