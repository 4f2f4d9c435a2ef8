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

static_assert(sizeof(thread_data::digest) >= SA_TRUSTED_TOKEN_SIZE);

namespace {

// The token by which the scheduler believes this server proved the user:
// made from the secret the two servers share.
void make_trusted_token(unsigned char* digest, const std::string& user,
                        const std::string& password, const std::string& domain,
                        int privileged) {
    int32_t token_type = privileged != 0 ? 1 : 2;
    identity::AsService service;
    if (!sa_make_trusted_token(user.c_str(), password.c_str(), domain.c_str(), privileged,
                               token_type, reinterpret_cast<char*>(digest), SA_TRUSTED_TOKEN_SIZE)) {
        dbg_str("make_trusted_token: no trusted token: %s\n", err_get_error_msg());
        err_clear_error_stack();
        digest[0] = '\0';
    }
}

}  // namespace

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
    make_trusted_token(digest, user, password, domain, *privileged);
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
    // Connections whose own requests need no scheduler (the core's, the
    // engines') got no token at their connect; the user was proved all
    // the same, so the session the first such request opens is vouched for.
    if (state->digest[0] == '\0') {
        make_trusted_token(state->digest, state->user, state->password, state->domain,
                           state->privileged);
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
