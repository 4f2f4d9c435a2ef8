// Library start-up, per-thread blocks and clean-up.
//
// The sequences below fix the order in which modules are set up and torn
// down; the debug output is set up first and torn down last on each thread,
// so that modules can still trace while they clean up.
#include "baselib/frame.h"

#include <pthread.h>

#include <cstdlib>

#include "baselib/errors.h"
#include "module_frame.h"
#include "module_list.h"

namespace {

using ProcessFn = int (*)(long);
using ProcessCleanFn = int (*)();
using ThreadFn = int (*)(void**);

struct ProcessStep {
    ProcessFn init;
    ProcessCleanFn clean;
};

struct ThreadStep {
    int slot;
    ThreadFn fn;
};

// Process set-up and clean-up run in the same order.
constexpr ProcessStep kProcessBeforeSsl[] = {
    {cli_init_process, cli_clean_process},       {crc_init_process, crc_clean_process},
    {dbg_init_process, dbg_clean_process},       {dir_init_process, dir_clean_process},
    {env_init_process, env_clean_process},       {err_init_process, err_clean_process},
    {conv_init_process, conv_clean_process},     {gf_init_process, gf_clean_process},
    {gm_init_process, gm_clean_process},         {compress_init_process, compress_clean_process},
    {des_init_process, des_clean_process},       {sem_init_process, sem_clean_process},
    {mc_init_process, mc_clean_process},         {api_init_process, api_clean_process},
    {hex_init_process, hex_clean_process},       {md5_init_process, md5_clean_process},
    {str_init_process, str_clean_process},       {sysmsg_init_process, sysmsg_clean_process},
    {tframe_init_process, tframe_clean_process}, {reg_init_process, reg_clean_process},
};
constexpr ProcessStep kProcessAfterSsl[] = {
    {ntenv_init_process, ntenv_clean_process},
    {conf_init_process, conf_clean_process},
};

constexpr ThreadStep kThreadInit[] = {
    {vx::kSlotDebug, dbg_init_thread},     {vx::kSlotCli, cli_init_thread},
    {vx::kSlotChecksum, crc_init_thread},  {vx::kSlotDir, dir_init_thread},
    {vx::kSlotEnv, env_init_thread},       {vx::kSlotErr, err_init_thread},
    {vx::kSlotTime, conv_init_thread},     {vx::kSlotGenFiles, gf_init_thread},
    {vx::kSlotTypedMsg, gm_init_thread},   {vx::kSlotCompress, compress_init_thread},
    {vx::kSlotDes, des_init_thread},       {vx::kSlotSem, sem_init_thread},
    {vx::kSlotApi, api_init_thread},       {vx::kSlotHex, hex_init_thread},
    {vx::kSlotMd5, md5_init_thread},       {vx::kSlotStrings, str_init_thread},
    {vx::kSlotSysMsg, sysmsg_init_thread}, {vx::kSlotTimeFrame, tframe_init_thread},
    {vx::kSlotRegistry, reg_init_thread},  {vx::kSlotMulticast, mc_init_thread},
    {vx::kSlotNtEnv, ntenv_init_thread},   {vx::kSlotConf, conf_init_thread},
};

constexpr ThreadStep kThreadClean[] = {
    {vx::kSlotCli, cli_clean_thread},           {vx::kSlotChecksum, crc_clean_thread},
    {vx::kSlotDir, dir_clean_thread},           {vx::kSlotEnv, env_clean_thread},
    {vx::kSlotErr, err_clean_thread},           {vx::kSlotTime, conv_clean_thread},
    {vx::kSlotGenFiles, gf_clean_thread},       {vx::kSlotTypedMsg, gm_clean_thread},
    {vx::kSlotCompress, compress_clean_thread}, {vx::kSlotDes, des_clean_thread},
    {vx::kSlotSem, sem_clean_thread},           {vx::kSlotApi, api_clean_thread},
    {vx::kSlotHex, hex_clean_thread},           {vx::kSlotMd5, md5_clean_thread},
    {vx::kSlotStrings, str_clean_thread},       {vx::kSlotSysMsg, sysmsg_clean_thread},
    {vx::kSlotTimeFrame, tframe_clean_thread},  {vx::kSlotRegistry, reg_clean_thread},
    {vx::kSlotMulticast, mc_clean_thread},      {vx::kSlotNtEnv, ntenv_clean_thread},
    {vx::kSlotConf, conf_clean_thread},         {vx::kSlotDebug, dbg_clean_thread},
};

bool g_key_valid = false;
pthread_key_t g_key;

// glibc clears the thread's value before calling this, so the block is put
// back while the modules clean up: a trace written during clean-up then
// finds the thread's own debug state instead of building a new block.
void thread_block_destructor(void* block) {
    if (!g_key_valid || block == nullptr) return;
    pthread_setspecific(g_key, block);
    clean_glob_thread();
}

}  // namespace

int vx::frame_init_thread_block() {
    return init_glob_thread();
}

int init_glob() {
    if (!g_key_valid) {
        if (pthread_key_create(&g_key, thread_block_destructor) != 0) return 0;
        g_key_valid = true;
    }
    long index = static_cast<long>(g_key);
    for (const auto& step : kProcessBeforeSsl) {
        if (!step.init(index)) return 0;
    }
    cve_load_openssl_binding();  // its outcome does not affect start-up
    for (const auto& step : kProcessAfterSsl) {
        if (!step.init(index)) return 0;
    }
    return 1;
}

int clean_glob() {
    for (const auto& step : kProcessBeforeSsl) step.clean();
    for (const auto& step : kProcessAfterSsl) step.clean();
    // Threads still running keep their blocks; deleting the key makes sure
    // no destructor of an unloaded library runs when they end.
    if (g_key_valid) {
        pthread_key_delete(g_key);
        g_key_valid = false;
    }
    return 1;
}

int init_glob_thread() {
    if (!g_key_valid) return 0;
    auto** block = static_cast<void**>(pthread_getspecific(g_key));
    if (block == nullptr) {
        block = static_cast<void**>(std::calloc(vx::kLocalSlots, sizeof(void*)));
        if (block == nullptr) return 0;
        if (pthread_setspecific(g_key, block) != 0) {
            std::free(block);
            return 0;
        }
    }
    for (const auto& step : kThreadInit) {
        if (block[step.slot] == nullptr && !step.fn(&block[step.slot])) return 0;
    }
    return 1;
}

namespace {

void clean_block(void** block) {
    for (const auto& step : kThreadClean) step.fn(&block[step.slot]);
    std::free(block);
}

}  // namespace

int clean_glob_thread() {
    if (!g_key_valid) return 0;
    auto** block = static_cast<void**>(pthread_getspecific(g_key));
    if (block == nullptr) return 0;
    clean_block(block);
    pthread_setspecific(g_key, nullptr);
    return 1;
}

void* glob_thread_block_new() {
    if (!g_key_valid) return nullptr;
    return std::calloc(vx::kLocalSlots, sizeof(void*));
}

void* glob_thread_block_enter(void* block) {
    if (!g_key_valid) return nullptr;
    void* previous = pthread_getspecific(g_key);
    pthread_setspecific(g_key, block);
    return previous;
}

int glob_thread_block_free(void* block) {
    if (!g_key_valid || block == nullptr || block == pthread_getspecific(g_key)) {
        err_set_error(ERR_GEN_PARAMS, "glob_thread_block_free", "block");
        return 0;
    }
    // The block is current while its modules clean up, so that what they
    // trace goes to its own debug output and not to the caller's.
    void* caller = glob_thread_block_enter(block);
    clean_block(static_cast<void**>(block));
    pthread_setspecific(g_key, caller);
    return 1;
}

// The loading thread gets its block at once; the main thread gets no key
// destructor at exit, so the library's own destructor cleans it.
__attribute__((constructor)) static void baselib_attach() {
    init_glob();
    init_glob_thread();
}

__attribute__((destructor)) static void baselib_detach() {
    clean_glob_thread();
    clean_glob();
}
