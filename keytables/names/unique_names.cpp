// Unique temporary files and directories.
//
// A name carries the local time and four random digits; the digits come
// from a generator of the calling thread, seeded from the kernel, so threads
// and processes that ask within the same second do not draw the same
// sequence. Creation is exclusive: a name already taken is drawn again.
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "names/names_internal.h"

namespace kt {
namespace {

constexpr const char* kModule = "unique_names";
constexpr int kAttempts = 1000;
constexpr int kFilePauseMs = 50;
constexpr int kDirPauseMs = 100;

unsigned random_digits(ThreadBlock* block) {
    if (!block->random) {
        uint32_t seed[2] = {0, 0};
        if (getrandom(seed, sizeof seed, 0) != sizeof seed) {
            // Still unique per thread and moment, though not unpredictable.
            seed[0] = static_cast<uint32_t>(time(nullptr));
            seed[1] = static_cast<uint32_t>(getpid()) ^ static_cast<uint32_t>(pthread_self());
        }
        std::seed_seq sequence{seed[0], seed[1]};
        block->random.emplace(sequence);
    }
    return std::uniform_int_distribution<unsigned>(0, 9999)(*block->random);
}

// "DDMMYYYYhhmmssRRRR" of the local time now, the month counted from 0.
std::string stamp(ThreadBlock* block) {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[48];
    snprintf(text, sizeof text, "%02d%02d%04d%02d%02d%02d%04u", local.tm_mday, local.tm_mon,
             local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, random_digits(block));
    return text;
}

char* heap_copy(const std::string& text, const char* function) {
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    if (copy == nullptr) {
        out_of_memory(function, kModule, __LINE__);
        return nullptr;
    }
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// A log or work file is 0644 (less the umask): nothing runs it; a trace
// that may name accounts and hosts is the maker's alone (0600).
constexpr mode_t kFileMode = 0644;
constexpr mode_t kPrivateFileMode = 0600;

char* unique_file(const char* dir, const char* suffix, const char* function,
                  mode_t mode = kFileMode) {
    ThreadBlock* block = thread_block();
    if (block == nullptr) return nullptr;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = std::string(dir) + "/__VX__." + stamp(block);
        if (suffix != nullptr) path += std::string("_") + suffix;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            close(fd);
            return heap_copy(path, function);
        }
        if (errno != EEXIST) {
            // Another draw cannot help a missing or closed directory.
            err_set_system_error(0);
            err_add_error(kErrOpenFile, path.c_str());
            return nullptr;
        }
        std_os_sleep(kFilePauseMs);
    }
    err_set_error(kErrOpenFile, dir);
    return nullptr;
}

// A unique directory is its maker's work space (submissions, copies of
// containers, definitions with their enciphered passwords): the maker's
// alone from the moment it exists, whatever the umask.
constexpr mode_t kDirMode = 0700;

char* unique_dir(const char* dir, const std::string& prefix, const char* separator,
                 const char* function) {
    ThreadBlock* block = thread_block();
    if (block == nullptr) return nullptr;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = std::string(dir) + "/" + prefix + separator + stamp(block);
        if (mkdir(path.c_str(), kDirMode) == 0) return heap_copy(path, function);
        if (errno != EEXIST) {
            err_set_system_error(0);
            err_add_error(kErrMakeDir, path.c_str());
            return nullptr;
        }
        std_os_sleep(kDirPauseMs);
    }
    err_set_error(kErrMakeDir, dir);
    return nullptr;
}

template <typename Make>
char* guarded(const char* function, Make make) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        out_of_memory(function, kModule, __LINE__);
        return nullptr;
    }
}

bool refuse_null(const char* value, const char* function, const char* parameter) {
    if (value != nullptr) return false;
    err_set_error(ERR_GEN_PARAMS, function, parameter);
    return true;
}

}  // namespace
}  // namespace kt

extern "C" {

KEYTABLES_API char* keytables_get_unique_name(void) {
    return kt::guarded("keytables_get_unique_name", []() -> char* {
        const char* temp = keytables_get_temp_dir();
        if (temp == nullptr) return nullptr;
        return kt::unique_file(temp, nullptr, "keytables_get_unique_name");
    });
}

KEYTABLES_API char* keytables_get_unique_name_in_dir(const char* dir, const char* suffix) {
    constexpr const char* kFunction = "keytables_get_unique_name_in_dir";
    if (kt::refuse_null(dir, kFunction, "dir")) return nullptr;
    return kt::guarded(kFunction, [&] { return kt::unique_file(dir, suffix, kFunction); });
}

KEYTABLES_API char* keytables_get_private_unique_name_in_dir(const char* dir, const char* suffix) {
    constexpr const char* kFunction = "keytables_get_private_unique_name_in_dir";
    if (kt::refuse_null(dir, kFunction, "dir")) return nullptr;
    return kt::guarded(
        kFunction, [&] { return kt::unique_file(dir, suffix, kFunction, kt::kPrivateFileMode); });
}

KEYTABLES_API char* keytables_create_unique_dir(const char* prefix) {
    constexpr const char* kFunction = "keytables_create_unique_dir";
    if (kt::refuse_null(prefix, kFunction, "prefix")) return nullptr;
    return kt::guarded(kFunction, [&]() -> char* {
        const char* temp = keytables_get_temp_dir();
        if (temp == nullptr) return nullptr;
        return kt::unique_dir(temp, prefix, "___VX__.", kFunction);
    });
}

KEYTABLES_API char* keytables_create_j5_unique_dir(const char* prefix) {
    constexpr const char* kFunction = "keytables_create_j5_unique_dir";
    if (kt::refuse_null(prefix, kFunction, "prefix")) return nullptr;
    return kt::guarded(kFunction, [&]() -> char* {
        const char* temp = keytables_get_j5_temp_dir();
        if (temp == nullptr) return nullptr;
        return kt::unique_dir(temp, prefix, "___VX__.", kFunction);
    });
}

KEYTABLES_API char* keytables_create_unique_dir_by_dir(const char* dir, const char* app_prefix) {
    constexpr const char* kFunction = "keytables_create_unique_dir_by_dir";
    if (kt::refuse_null(dir, kFunction, "dir")) return nullptr;
    if (kt::refuse_null(app_prefix, kFunction, "app_prefix")) return nullptr;
    return kt::guarded(kFunction,
                       [&] { return kt::unique_dir(dir, app_prefix, "___VX____", kFunction); });
}

KEYTABLES_API void keytables_free(char** text) {
    if (text == nullptr) return;
    free(*text);
    *text = nullptr;
}

}  // extern "C"
