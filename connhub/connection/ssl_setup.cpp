#include "connection/ssl_setup.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "baselib.h"
#include "connection/protocol.h"
#include "installation.h"
#include "settings.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

// Application ids whose server key is the controller's.
bool uses_controller_key(int32_t appl_id) {
    return appl_id == kApplConsole || appl_id == kApplApi || appl_id == kApplEmgr ||
           appl_id == kApplJ5Console || appl_id == kApplOrganizer;
}

// The stored pass phrase of the server key, read as the service.
bool server_key_pass_phrase(int32_t appl_id, std::string* phrase) {
    const char* name = uses_controller_key(appl_id) ? "Saturation" : "Hue";
    std::optional<std::string> stored = settings::user_value(name);
    if (!stored) {
        err_add_error(QMTSVR_SSLPARAM);
        return false;
    }
    phrase->clear();
    if (stored->empty()) return true;
    return decode_stored_pass_phrase(*stored, phrase);
}

bool read_ca(support::ConfFile& conf, SslBlock* block) {
    bool alternative = false;
    if (!conf.get_bool(install::kServerUseAltCa, &alternative)) return false;
    if (!alternative) {
        block->ca_file = install::default_server_ca();
        return !block->ca_file.empty();
    }
    bool use_file = false;
    if (!conf.get_bool(install::kServerUseCaFile, &use_file)) return false;
    return use_file ? conf.get_string(install::kServerCaFile, &block->ca_file)
                    : conf.get_string(install::kServerCaDir, &block->ca_dir);
}

bool read_certificate(support::ConfFile& conf, int32_t appl_id, SslBlock* block) {
    bool alternative = false;
    if (!conf.get_bool(install::kServerUseAltCertKey, &alternative)) return false;
    if (!alternative) {
        block->certificate_file = install::default_server_cert();
        block->private_key_file = install::default_server_key();
        block->private_key_pass = install::default_pass_phrase(true);
        return !block->certificate_file.empty() && !block->private_key_file.empty();
    }
    return conf.get_string(install::kServerCertFile, &block->certificate_file) &&
           conf.get_string(install::kServerKeyFile, &block->private_key_file) &&
           server_key_pass_phrase(appl_id, &block->private_key_pass);
}

bool read_client_authentication(support::ConfFile& conf, SslBlock* block) {
    int32_t kind = 0;
    if (!conf.get_int(install::kClientAuthType, &kind)) return false;
    block->verify_mode = kind == 0 ? CVE_VERIFY_NONE : CVE_VERIFY_PEER;
    if (kind != 1) return true;
    block->check_peer_name = 1;
    return conf.get_string(install::kClientExpectedName, &block->expected_peer_name);
}

enum class FileKind { kMissing, kDirectory, kFile };

FileKind examine(const std::string& name) {
    struct stat facts {};
    if (name.empty() || stat(name.c_str(), &facts) != 0) return FileKind::kMissing;
    return S_ISDIR(facts.st_mode) ? FileKind::kDirectory : FileKind::kFile;
}

// A file the handle needs: present and not a directory.
bool check_file(const char* word, const std::string& name, bool detailed) {
    FileKind kind = examine(name);
    if (kind == FileKind::kFile) return true;
    if (detailed) {
        err_add_error(kind == FileKind::kMissing ? QMTSVR_NOSSLFILE : QMTSVR_SSLFILEISDIR, word,
                      name.c_str());
    } else {
        dbg_str("certificate or private key file doesn't exist or is a directory\n");
        err_add_error(QMTSVR_SSLINIT);
    }
    return false;
}

bool check_ca(const SslBlock& block, bool detailed) {
    if (!block.ca_file.empty()) return check_file("CA File", block.ca_file, detailed);
    FileKind kind = examine(block.ca_dir);
    if (kind == FileKind::kDirectory) return true;
    if (!detailed) {
        err_add_error(QMTSVR_SSLINIT);
    } else if (kind == FileKind::kMissing) {
        err_add_error(QMTSVR_NOSSLFILE, "CA Path", block.ca_dir.c_str());
    } else {
        err_add_error(QMTSVR_BADCAPATH, block.ca_dir.c_str());
    }
    return false;
}

}  // namespace

bool decode_stored_pass_phrase(const std::string& stored, std::string* phrase) {
    if (install::decipher_pass_phrase(stored, phrase)) return true;
    err_add_error(QMTSVR_SSLPARAM);
    return false;
}

bool init_ssl_from_config(thread_data* state) {
    support::ConfFile conf;
    SslBlock& block = state->ssl;
    if (!conf.read(install::ssl_config_file(state->appl_id), install::ssl_conf_table(),
                   install::ssl_conf_rows()) ||
        !read_ca(conf, &block) || !read_certificate(conf, state->appl_id, &block) ||
        !read_client_authentication(conf, &block)) {
        err_add_error(QMTSVR_SSLPARAM);
        return false;
    }
    return true;
}

bool prepare_ssl_handle(const SslBlock& block, cve_ssl_handle* handle, bool detailed_errors) {
    if (!check_ca(block, detailed_errors) ||
        !check_file("Certificate File", block.certificate_file, detailed_errors) ||
        !check_file("Private Key File", block.private_key_file, detailed_errors)) {
        return false;
    }
    if (!block.ca_file.empty()) {
        cve_set_ca_file(handle, block.ca_file.c_str());
    } else {
        cve_set_ca_path(handle, block.ca_dir.c_str());
    }
    cve_set_certificate_file(handle, block.certificate_file.c_str());
    cve_set_private_key(handle, block.private_key_file.c_str(), block.private_key_pass.c_str());
    cve_set_verify_mode(handle, block.verify_mode);
    if (!cve_init_ssl_handle(handle)) {
        err_add_error(QMTSVR_SSLINIT);
        return false;
    }
    return true;
}

bool switch_to_ssl(thread_data* state) {
    // The requested mode is used up; what the connect check needs stays.
    state->ssl.clear();
    if (!cve_allocate_ssl_handle(&state->ssl_handle)) return false;
    if (!init_ssl_from_config(state) || !prepare_ssl_handle(state->ssl, state->ssl_handle, false) ||
        !cve_accept(state->ssl_handle, state->tcp)) {
        dbg_str("SSL set-up failed: %s\n", err_get_error_msg());
        return false;
    }
    return cv_net_set_hook_data(state->tcp, state->ssl_handle) &&
           cv_net_set_hook_routine(state->tcp, CV_NET_HOOK_SEND, cve_hook_send) &&
           cv_net_set_hook_routine(state->tcp, CV_NET_HOOK_RECV, cve_hook_recv) &&
           cv_net_set_hook_state(state->tcp, 1);
}

}  // namespace connhub
