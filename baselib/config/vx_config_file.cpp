// Whole-file reads and safe rewrites of configuration files.
#include "vx_config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "baselib/utilities.h"
#include "env_internal.h"
#include "platform/rewrite.h"
#include "trace.h"
#include "vx_config_internal.h"

namespace vx::conf {

namespace {

constexpr long kDefaultRenameWaitMs = 5000;
constexpr int kOpenBudgetMs = 2000;

int system_failure(int code, const char* argument) {
    err_add_system_error(0);
    if (argument != nullptr) {
        err_add_error(code, argument);
    } else {
        err_add_error(code);
    }
    return 0;
}

// The temporary's data on disk, then the rename: the file is old or new and
// whole after a crash. The directory is left to the next flush of it.
int flushed_rename(vx::platform::FileRewrite* rewrite, const std::string& file_name) {
    if (fdatasync(rewrite->fd()) != 0) {
        rewrite->abandon();
        return system_failure(CONF_ERR_FILE_WRITE, nullptr);
    }
    std::string temp_leaf;
    std::string leaf;
    if (!rewrite->detach(nullptr, &temp_leaf, &leaf))
        return system_failure(CONF_ERR_FILE_WRITE, nullptr);
    size_t slash = file_name.rfind('/');
    std::string directory = slash == std::string::npos ? "" : file_name.substr(0, slash + 1);
    if (rename((directory + temp_leaf).c_str(), file_name.c_str()) != 0)
        return system_failure(CONF_ERR_FILE_WRITE, nullptr);
    return 1;
}

}  // namespace

// The registry setting ConfRenameWaitMs under the product key bounds the
// wait for a busy target.
long rename_wait_ms() {
    return vx::env::product_number("ConfRenameWaitMs", kDefaultRenameWaitMs);
}

int read_whole_file(const char* file_name, std::string* content) {
    int fd = open(file_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return system_failure(kGenErrOpen, file_name), -1;
    char chunk[8800];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            system_failure(CONF_ERR_FILE_READ, file_name);
            close(fd);
            return 0;
        }
        if (got == 0) break;
        content->append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return 1;
}

// The temporary "<file>.temp" stands for the exclusive open of the target:
// while another writer holds it this one waits a thirtieth of the 2000 ms
// budget left at a time (66, 64, 62 ... ms). A leftover is made afresh,
// and one planted by another account is refused.
int replace_file(const std::string& file_name, const char* data, size_t size, bool owner_only,
                 bool flush_directory) {
    std::string temp = file_name + ".temp";
    size_t slash = temp.rfind('/');
    std::string temp_leaf = slash == std::string::npos ? temp : temp.substr(slash + 1);
    vx::platform::RewriteFacts facts;
    if (owner_only) facts.mode = 0600;
    vx::platform::FileRewrite rewrite;
    if (!rewrite.open_named(file_name, temp_leaf, kOpenBudgetMs, facts)) {
        return system_failure(CONF_ERR_FILE_OPEN, temp.c_str());
    }
    if (!rewrite.owner_applied()) {
        vx_trace(DBG_BIT_CONFIG, "replace_file - cannot keep the owner of <%s>\n",
                 file_name.c_str());
    }
    if (!rewrite.write(data, size)) return system_failure(CONF_ERR_FILE_WRITE, nullptr);
    // A target that cannot be replaced leaves the temporary beside it.
    rewrite.keep_temporary_on_failure();
    if (flush_directory) {
        if (!rewrite.commit(rename_wait_ms())) return system_failure(CONF_ERR_FILE_WRITE, nullptr);
        return 1;
    }
    return flushed_rename(&rewrite, file_name);
}

int delete_lock_file(const std::string& file_name) {
    std::string lock = file_name + ".lock";
    if (unlink(lock.c_str()) == 0 || errno == ENOENT) return 1;
    return system_failure(CONF_ERR_FILE_WRITE, nullptr);
}

}  // namespace vx::conf
