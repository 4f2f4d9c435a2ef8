#include "connection/thread_data.h"

#include <cstring>
#include <new>

#include "connection/protocol.h"
#include "installation.h"
#include "plantables.h"
#include "support/conf_file.h"

namespace connhub {

void wipe(std::string& secret) {
    if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

void SslBlock::clear() {
    use_ssl = 0;
    verify_mode = 0;
    certificate_file.clear();
    private_key_file.clear();
    wipe(private_key_pass);
    ca_dir.clear();
    ca_file.clear();
    cipher_list.clear();
    expected_peer_name.clear();
    check_peer_name = 0;
}

void thread_data::forget_user() {
    user.clear();
    wipe(password);
    domain.clear();
    explicit_bzero(digest, sizeof digest);
    uid = static_cast<uid_t>(-1);
    gid = static_cast<gid_t>(-1);
}

thread_data::~thread_data() {
    wipe(password);
    ssl.clear();
    for (std::string& phrase : pass_phrases) wipe(phrase);
    explicit_bzero(digest, sizeof digest);
    if (spare_message != nullptr) cvm_free_handle(&spare_message);
    if (sa != nullptr) sa_free_handle(&sa);
    if (ssl_handle != nullptr) cve_free_ssl_handle(ssl_handle);
}

namespace {

// Sends this thread's debug output to the logs folder: server.conf's
// "Debug File" chooses the name there (an administrator may write that
// file), else the thread takes a unique one.
void start_thread_debug(const std::string& mask, const std::string& file, thread_data* state) {
    if (mask.empty()) return;
    dbg_set_debug_mask_string(mask.c_str());
    std::string logs = install::logs_dir();
    if (logs.empty()) return;
    std::string fallback;
    if (file.empty()) fallback = install::private_unique_name_in_dir(logs, "connhub.log");
    state->debug_file = dbg_open_trace_file(logs.c_str(), file.c_str(), fallback.c_str(), 0);
    if (state->debug_file != nullptr) dbg_set_debug_output(state->debug_file);
    err_clear_error_stack();
}

bool read_connection_settings(thread_data* state) {
    support::ConfFile conf;
    if (!conf.read(install::config_file(), install::server_conf_table(),
                   install::server_conf_rows())) {
        return false;
    }
    std::string mask;
    std::string file;
    return conf.get_int(install::kUseSsl, &state->global_ssl) &&
           conf.get_int(install::kConsoleSsl, &state->console_ssl) &&
           conf.get_int(install::kCoreSsl, &state->core_ssl) &&
           conf.get_int(install::kExpressSsl, &state->express_ssl) &&
           conf.get_int(install::kFsSsl, &state->fs_ssl) &&
           conf.get_string(install::kDebugMask, &mask) &&
           conf.get_string(install::kDebugFile, &file) &&
           (start_thread_debug(mask, file, state), true);
}

}  // namespace

thread_data* thread_init1() {
    auto* state = new (std::nothrow) thread_data();
    if (state == nullptr) {
        err_add_error(GEN_MEMORY, "thread_init1", "thread_data", __LINE__);
        return nullptr;
    }
    if (!read_connection_settings(state)) {
        thread_free(state);
        return nullptr;
    }
    return state;
}

void thread_free(thread_data* state) {
    if (state == nullptr) return;
    gf_clean();
    FILE* debug = state->debug_file;
    delete state;
    install::clean_thread_names();
    if (debug != nullptr) {
        dbg_set_debug_output(nullptr);
        gf_fclose(debug);
    }
}

}  // namespace connhub
