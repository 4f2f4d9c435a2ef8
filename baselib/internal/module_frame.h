// Per-thread module state: the pattern every baselib module follows.
//
// The library owns one pthread key. Its value on each thread is that
// thread's block of kLocalSlots pointers; slot n belongs to one module and
// holds that module's state record for the thread. A module declares its
// record type and slot with VX_MODULE_FRAME, which defines the module's four
// frame functions (process init/clean, thread init/clean) and its accessor
// <prefix>_local_vars().
//
// A record is value-initialised by its default constructor (the module's
// reset) and torn down by its destructor (the module's own clean-up), so
// records may hold std::string, std::vector and the like.
#pragma once

#include <pthread.h>

#include <atomic>
#include <new>

namespace vx {

inline constexpr int kLocalSlots = 49;

// Slot numbers by module. Unlisted slots stay empty.
enum LocalSlot : int {
    kSlotCli = 0,
    kSlotConf = 4,
    kSlotChecksum = 6,
    kSlotDebug = 9,
    kSlotDir = 10,
    kSlotEnv = 12,
    kSlotErr = 13,
    kSlotTime = 14,
    kSlotGenFiles = 15,
    kSlotTypedMsg = 16,
    kSlotApi = 17,
    kSlotHex = 18,
    kSlotMd5 = 21,
    kSlotNtEnv = 24,
    kSlotRegistry = 27,
    kSlotDes = 32,
    kSlotSem = 37,
    kSlotStrings = 41,
    kSlotSysMsg = 42,
    kSlotTimeFrame = 43,
    kSlotCompress = 47,
    kSlotMulticast = 48,
};

// The thread-local index as modules see it: the pthread key widened to a
// long, -1 while the library is not started (or already ended).
using ThreadIndex = long;

// Builds the calling thread's block when it has none (exported init_glob_thread).
int frame_init_thread_block();

template <typename State, int Slot>
class ModuleFrame {
  public:
    static int init_process(ThreadIndex index) {
        index_.store(index, std::memory_order_release);
        return 1;
    }

    static int clean_process() {
        index_.store(-1, std::memory_order_release);
        return 1;
    }

    static int init_thread(void** slot) {
        if (slot == nullptr) return 0;
        State* state = new (std::nothrow) State();
        if (state == nullptr) return 0;
        *slot = state;
        return 1;
    }

    static int clean_thread(void** slot) {
        if (slot == nullptr) return 1;
        delete static_cast<State*>(*slot);
        *slot = nullptr;
        return 1;
    }

    // The calling thread's record, made on first use; nullptr when the
    // library is not started or memory is short.
    static State* local_vars() {
        ThreadIndex index = index_.load(std::memory_order_acquire);
        if (index < 0) return nullptr;
        auto key = static_cast<pthread_key_t>(index);
        auto** block = static_cast<void**>(pthread_getspecific(key));
        if (block == nullptr) {
            frame_init_thread_block();
            block = static_cast<void**>(pthread_getspecific(key));
            if (block == nullptr) return nullptr;
        }
        if (block[Slot] == nullptr && !init_thread(&block[Slot])) return nullptr;
        return static_cast<State*>(block[Slot]);
    }

  private:
    static inline std::atomic<ThreadIndex> index_{-1};
};

}  // namespace vx

// Defines <prefix>_init_process, <prefix>_clean_process, <prefix>_init_thread,
// <prefix>_clean_thread and <prefix>_local_vars for a module whose state
// record is `State` in slot `Slot`. Use once, in the module's source file.
#define VX_MODULE_FRAME(prefix, State, Slot)               \
    using prefix##_frame = ::vx::ModuleFrame<State, Slot>; \
    int prefix##_init_process(long index) {                \
        return prefix##_frame::init_process(index);        \
    }                                                      \
    int prefix##_clean_process() {                         \
        return prefix##_frame::clean_process();            \
    }                                                      \
    int prefix##_init_thread(void** slot) {                \
        return prefix##_frame::init_thread(slot);          \
    }                                                      \
    int prefix##_clean_thread(void** slot) {               \
        return prefix##_frame::clean_thread(slot);         \
    }                                                      \
    [[maybe_unused]] static State* prefix##_local_vars() { \
        return prefix##_frame::local_vars();               \
    }
