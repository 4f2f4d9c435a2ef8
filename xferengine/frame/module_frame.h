// Per-thread module state of the transfer engine.
//
// The library owns one pthread key, the master index. Its value on each
// thread is that thread's master array: one pointer per engine module, in
// the order of ZL_MODULES below. A module declares its state record and
// slot with ZL_MODULE_FRAME and reaches its block through
// <prefix>_local_vars(), which builds the thread's array and the module's
// block on first use, so a thread the library was never told about works
// like any other. The record's constructor gives the block its starting
// values and its destructor releases what the block refers to.
#pragma once

#include <pthread.h>

#include <atomic>
#include <new>

#include "baselib/debug.h"
#include "frame/masks.h"

// The module list in slot order: prefix, lower-case tag, upper-case tag and
// the module's source name (the last two appear in the frame's debug lines).
#define ZL_MODULES(X)                                       \
    X(band, "band", "BAND", "band")                         \
    X(bu, "bu", "BU", "buffers")                            \
    X(compress, "compress", "COMPRESS", "compress")         \
    X(con, "con", "CON", "con_file")                        \
    X(error, "error", "ERROR", "error_h")                   \
    X(zlmd, "zlmd", "ZLMD", "zl_commands")                  \
    X(zl_monitor, "zl_monitor", "ZL_MONITOR", "zl_monitor") \
    X(zli, "zli", "ZLI", "zl_interactive")                  \
    X(zls, "zls", "ZLS", "zl_sec")                          \
    X(zl_ssl, "zl_ssl", "ZL_SSL", "zl_ssl")                 \
    X(zlt, "zlt", "ZLT", "zl_template")                     \
    X(zld, "zld", "ZLD", "zlanedshr")                       \
    X(xferengine, "xferengine", "XFERENGINE", "xferengine") \
    X(zlw, "zlw", "ZLW", "zlw")                             \
    X(fdl, "fdl", "FDL", "fdl")                             \
    X(files, "files", "FILES", "files")                     \
    X(filters, "filters", "FILTERS", "filters")             \
    X(iter, "iter", "ITER", "iter")                         \
    X(zllg, "zllg", "ZLLG", "login")                        \
    X(m, "m", "M_TYPE", "m_type")                           \
    X(zl_msg, "zl_msg", "ZL_MSG", "messages")               \
    X(model, "model", "MODEL", "model")                     \
    X(net, "net", "NET", "network")                         \
    X(pr, "pr", "PR", "protocol")                           \
    X(parse, "parse", "PARSE", "prs_out")                   \
    X(recover, "recover", "RECOVER", "recover")             \
    X(zlr, "zlr", "ZLR", "report")                          \
    X(rlogin, "rlogin", "RLOGIN", "rlogin")                 \
    X(slave, "slave", "SLAVE", "slave")                     \
    X(slink, "slink", "SLINK", "slink")                     \
    X(sd, "sd", "SD", "snd_data")                           \
    X(sf, "sf", "SF", "snd_file")                           \
    X(std_acc, "std_acc", "STD_ACC", "std_acc")             \
    X(verify, "verify", "VERIFY", "verify")

namespace zl {

#define ZL_SLOT_ENUM(prefix, lower, upper, source) kSlot_##prefix,
enum ModuleSlot : int { ZL_MODULES(ZL_SLOT_ENUM) kModuleCount };
#undef ZL_SLOT_ENUM

// The tags of each slot, for the frame's debug lines.
struct ModuleTags {
    const char* lower;
    const char* upper;
    const char* source;
};
#define ZL_SLOT_TAGS(prefix, lower, upper, source) {lower, upper, source},
inline constexpr ModuleTags kModuleTags[kModuleCount] = {ZL_MODULES(ZL_SLOT_TAGS)};
#undef ZL_SLOT_TAGS

// The master index widened to a long; -1 while the library is not started.
using MasterIndex = long;
MasterIndex frame_master_index();

// Builds the calling thread's master array and every block (exported
// init_xferengine_thread); declared here for the accessors.
int frame_init_thread();

// The frame routines of one module, as the frame's start and end sequences
// call them. Each module registers its routines while the library loads.
struct ModuleRoutines {
    int (*init_process)(long index);
    int (*clean_process)();
    int (*init_thread)(void** slot);
    int (*clean_thread)(void** slot);
};
bool frame_register_module(int slot, const ModuleRoutines& routines);

// A module's frame: its thread start and end, and its accessor.
template <typename State, int Slot>
class ModuleFrame {
  public:
    static int init_process(long) { return 1; }
    static int clean_process() { return 1; }

    static int init_thread(void** slot) {
        if (slot == nullptr) return 0;
        State* state = new (std::nothrow) State();
        if (state == nullptr) {
            new_dbg_str(ZLMASTER, "%s - %s_init_thread failed to allocate LOCAL_VARS\n",
                        kModuleTags[Slot].source, kModuleTags[Slot].lower);
            return 0;
        }
        *slot = state;
        return 1;
    }

    static int clean_thread(void** slot) {
        if (slot == nullptr || *slot == nullptr) return 1;
        delete static_cast<State*>(*slot);
        *slot = nullptr;
        return 1;
    }

    static State* local_vars() {
        const ModuleTags& tags = kModuleTags[Slot];
        MasterIndex index = frame_master_index();
        if (index < 0) return nullptr;
        auto key = static_cast<pthread_key_t>(index);
        auto** array = static_cast<void**>(pthread_getspecific(key));
        if (array == nullptr) {
            if (!frame_init_thread()) return nullptr;
            array = static_cast<void**>(pthread_getspecific(key));
            if (array == nullptr) {
                new_dbg_str(ZLMASTER, "%s - No MASTER_TLS - get_local_vars returns <NULL>\n",
                            tags.source);
                return nullptr;
            }
        }
        if (array[Slot] == nullptr && !init_thread(&array[Slot])) {
            new_dbg_str(ZLMASTER, "%s - No %s - get_local_vars returns <NULL>\n", tags.source,
                        tags.upper);
            return nullptr;
        }
        return static_cast<State*>(array[Slot]);
    }
};

}  // namespace zl

// Declares a module's state record and slot: registers its frame routines
// and defines its accessor <prefix>_local_vars(). Use once, in the module's
// source file (inside an unnamed namespace or not).
#define ZL_MODULE_FRAME(prefix, State)                                                      \
    using prefix##_frame = ::zl::ModuleFrame<State, ::zl::kSlot_##prefix>;                  \
    [[maybe_unused]] const bool prefix##_frame_registered = ::zl::frame_register_module(    \
        ::zl::kSlot_##prefix, {prefix##_frame::init_process, prefix##_frame::clean_process, \
                               prefix##_frame::init_thread, prefix##_frame::clean_thread}); \
    [[maybe_unused]] State* prefix##_local_vars() {                                         \
        return prefix##_frame::local_vars();                                                \
    }
