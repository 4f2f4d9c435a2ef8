// A distribution's submit directory: its configuration texts written as
// files into a private directory of the J5 temporary directory before the
// distribution is submitted.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "baselib.h"
#include "keytables.h"

namespace {

constexpr const char* kPrefix = "sprd_submit";
constexpr size_t kPathMax = 255;

struct ConfDeleter {
    void operator()(conf_handle* handle) const { conf_free_handle(&handle); }
};

// The text read by the cf engine and written as the file: every section and
// key as it was read, whatever its kind.
bool write_text_as_file(const std::string& dir, const char* name, const char* text) {
    constexpr const char* kFunction = "sprd_utils_prepare_submit";
    if (name == nullptr || text == nullptr) {
        err_set_error(ERR_GEN_PARAMS, kFunction, name == nullptr ? "names" : "texts");
        return false;
    }
    if (!keytables_is_path_component(name)) {
        std::string reason = std::string("file name <") + name + "> is not a single path component";
        err_set_error(ERR_GEN_GENERAL, reason.c_str());
        return false;
    }
    std::string path = dir + "/" + name;
    if (path.size() > kPathMax) {
        std::string reason = "path <" + path + "> is longer than 255 characters";
        err_set_error(ERR_GEN_GENERAL, reason.c_str());
        return false;
    }
    conf_handle* raw = nullptr;
    if (!conf_allocate_handle(&raw)) return false;
    std::unique_ptr<conf_handle, ConfDeleter> handle(raw);
    return conf_read_buffer_to_handle(raw, text) && conf_write(raw, path.c_str());
}

}  // namespace

extern "C" {

KEYTABLES_API int sprd_utils_create_submit_tmp_dir(char** dir) {
    if (dir == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "sprd_utils_create_submit_tmp_dir", "dir");
        return 0;
    }
    *dir = keytables_create_j5_unique_dir(kPrefix);
    if (*dir == nullptr) return 0;
    // Owner only; a directory needs its search bit to be entered.
    if (chmod(*dir, S_IRWXU) != 0) {
        err_set_system_error(0);
        return 0;
    }
    return 1;
}

KEYTABLES_API int sprd_utils_prepare_submit(const char* job_text, const char* core_text, int count,
                                            const char* const* names, const char* const* texts,
                                            char* dir, size_t dir_size) {
    constexpr const char* kFunction = "sprd_utils_prepare_submit";
    if (dir == nullptr || count < 0 || (count > 0 && (names == nullptr || texts == nullptr))) {
        err_set_error(ERR_GEN_PARAMS, kFunction,
                      dir == nullptr ? "dir"
                      : count < 0    ? "count"
                                     : "names");
        return 0;
    }
    char* made = nullptr;
    if (!sprd_utils_create_submit_tmp_dir(&made)) {
        keytables_free(&made);
        return 0;
    }
    std::string submit_dir = made;
    keytables_free(&made);
    if (submit_dir.size() >= dir_size) {
        rmdir(submit_dir.c_str());  // still empty, and its name cannot be handed out
        err_set_error(ERR_GEN_PARAMS, kFunction, "dir_size");
        return 0;
    }
    std::memcpy(dir, submit_dir.c_str(), submit_dir.size() + 1);
    if (!write_text_as_file(submit_dir, "job.cf", job_text) ||
        !write_text_as_file(submit_dir, "core.cf", core_text))
        return 0;
    for (int i = 0; i < count; ++i) {
        if (!write_text_as_file(submit_dir, names[i], texts[i])) return 0;
    }
    return 1;
}

}  // extern "C"
