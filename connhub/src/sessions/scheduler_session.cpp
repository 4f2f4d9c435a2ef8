#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "baselib.h"
#include "connect/identity.h"
#include "connection/protocol.h"
#include "installation.h"
#include "plantables.h"
#include "sessions/sessions.h"
#include "settings.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

bool read_secret(const std::string& path, std::string* secret) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat facts {};
    char bytes[kTrustedSecretSize + 1];
    ssize_t got = -1;
    // Only a file that nobody else could have written or read counts.
    if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == geteuid() &&
        (facts.st_mode & 077) == 0) {
        got = read(fd, bytes, sizeof bytes);
    }
    close(fd);
    if (got != static_cast<ssize_t>(kTrustedSecretSize)) {
        errno = EBADMSG;
        return false;
    }
    secret->assign(bytes, kTrustedSecretSize);
    explicit_bzero(bytes, sizeof bytes);
    return true;
}

// Writes a new secret under a temporary name and links it into place, so
// that two servers starting together end with one secret.
bool make_secret(const std::string& path) {
    unsigned char bytes[kTrustedSecretSize];
    if (!cve_get_random_bytes(bytes, sizeof bytes)) return false;
    std::string temporary = path + ".temp." + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && write(fd, bytes, sizeof bytes) == sizeof bytes && fsync(fd) == 0;
    explicit_bzero(bytes, sizeof bytes);
    if (fd >= 0) close(fd);
    bool linked = written && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(temporary.c_str());
    return linked;
}

}  // namespace

bool trusted_secret(std::string* secret) {
    identity::AsService service;
    std::string directory = install::config_dir();
    if (directory.empty()) return false;
    std::string path = directory + "/" + kTrustedSecretFile;
    if (read_secret(path, secret)) return true;
    if (errno == ENOENT && make_secret(path) && read_secret(path, secret)) return true;
    err_add_system_error(0);
    err_add_error(FIL_OPEN, path.c_str());
    return false;
}

int handle_privileged_user(unsigned char* digest, const std::string& user,
                           const std::string& password, const std::string& domain,
                           bool deployment_mode, int* privileged, int* admin) {
    *privileged = 0;
    *admin = 0;
    if (!deployment_mode) {
        *admin = env_IsAdmin() ? 1 : 0;
        identity::AsService service;
        *privileged = *admin != 0 && settings::group_admin_privileged() ? 1 : 0;
    }
    int32_t token_type = *privileged != 0 ? 1 : 2;
    std::string secret;
    if (!trusted_secret(&secret)) {
        // Without the secret no digest can pass the scheduler's check.
        dbg_str("handle_privileged_user: no trusted secret: %s\n", err_get_error_msg());
        err_clear_error_stack();
    }
    md5_context context;
    MD5Init(&context);
    for (const std::string* text : {&user, &password, &domain}) {
        MD5Update(&context, reinterpret_cast<const unsigned char*>(text->data()),
                  static_cast<unsigned>(text->size()));
    }
    unsigned char numbers[8];
    for (int i = 0; i < 4; ++i) {
        numbers[i] = static_cast<unsigned char>(static_cast<uint32_t>(*privileged) >> (8 * i));
        numbers[4 + i] = static_cast<unsigned char>(static_cast<uint32_t>(token_type) >> (8 * i));
    }
    MD5Update(&context, numbers, sizeof numbers);
    MD5Update(&context, reinterpret_cast<const unsigned char*>(secret.data()),
              static_cast<unsigned>(secret.size()));
    MD5Final(&context);
    std::memcpy(digest, context.digest, 16);
    digest[16] = 0;
    explicit_bzero(&context, sizeof context);
    wipe(secret);
    return 1;
}

int get_scheduler_running_status(int* status) {
    identity::AsService service;
    support::ConfFile conf;
    int32_t value = 0;
    if (!conf.read(install::config_file(), install::server_conf_table(),
                   install::server_conf_rows()) ||
        !conf.get_int(install::kApiRunningStatus, &value)) {
        return 0;
    }
    *status = value;
    return 1;
}

int is_scheduler_up() {
    identity::AsService service;
    std::string directory = install::config_dir();
    if (directory.empty()) return 0;
    FILE* file = gf_noninheritfopen((directory + "/api_server.pid").c_str(), "r");
    if (file == nullptr) {
        err_clear_error_stack();
        return 0;
    }
    char* line = nullptr;
    bool alive = str_read_next_line(file, &line) && line != nullptr && *line != '\0' &&
                 is_process_alive_NT(str_trim(line));
    cv_free(&line);
    gf_fclose(file);
    err_clear_error_stack();
    return alive ? 1 : 0;
}

int allocate_sa_handle(thread_data* state) {
    if (state->sa != nullptr) sa_free_handle(&state->sa);
    int status = 0;
    if (!get_scheduler_running_status(&status)) err_clear_error_stack();
    if (status == 1) {
        err_add_error(QMTSVR_SRVPOSTUP);
        return 0;
    }
    if (status == 2) {
        err_add_error(QMTSVR_SRVINIT);
        return 0;
    }
    char* error_text = nullptr;
    int token_type = state->privileged != 0 ? 1 : 2;
    const char* password = state->password.empty() ? nullptr : state->password.c_str();
    if (sa_allocate_handle(&state->sa, "localhost", state->user.c_str(), password,
                           state->domain.c_str(), state->virtual_user, token_type,
                           reinterpret_cast<const char*>(state->digest), state->privileged,
                           state->admin, state->deployment_mode ? 1 : 0,
                           state->deployment_user.c_str(), state->deployment_domain.c_str(),
                           state->deployment_groups.c_str(), &error_text)) {
        return 1;
    }
    if (error_text != nullptr && *error_text != '\0') {
        err_clear_error_stack();
        err_add_text_error(error_text);
    }
    if (error_text != nullptr) sa_free(&error_text);
    return 0;
}

bool ensure_sa_handle(thread_data* state) {
    return state->sa != nullptr || allocate_sa_handle(state);
}

}  // namespace connhub
