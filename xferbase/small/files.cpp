// Small file operations: the owner of a handle's file, an existence test
// and a directory with a unique name.
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "xferbase.h"

int gf_get_user_info(gf_handle handle, gf_user_info* info) {
    if (info == nullptr) return 0;
    const char* name = gf_get_res_file_name(handle);
    if (name == nullptr || *name == '\0') name = gf_get_file_name(handle);
    struct stat status {};
    if (name == nullptr || stat(name, &status) != 0) {
        err_add_system_error(0);
        return 0;
    }
    info->uid = status.st_uid;
    info->gid = status.st_gid;
    info->name[0] = '\0';
    return 1;
}

int gf_file_exist_1(const char* spec) {
    if (spec == nullptr || *spec == '\0') return 0;
    struct stat status {};
    return stat(spec, &status) == 0 ? 1 : 0;
}

namespace {

int random_below_10000() {
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value) value = static_cast<uint32_t>(clock());
    return static_cast<int>(value % 10000);
}

std::string unique_name(const char* base, const char* prefix) {
    time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%04d%02d%02d%02d%04d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, random_below_10000());
    std::string path = base;
    path += '/';
    if (prefix != nullptr) path += prefix;
    return path + stamp;
}

}  // namespace

char* gf_create_unique_dir(const char* base, const char* prefix) {
    if (base == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "gf_create_unique_dir", "base");
        return nullptr;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string path = unique_name(base, prefix);
        if (mkdir(path.c_str(), 0700) == 0) return strdup(path.c_str());
        if (errno != EEXIST) break;
    }
    err_add_system_error(0);
    err_add_error(GF_ERR_CREDIR, base);
    return nullptr;
}
