// TLS settings of a session: the SSL configuration file of the caller's
// kind, the key pass phrase kept in the registry, and the handle the
// handshake runs with.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "keytables.h"
#include "nodelink_internal.h"

using namespace nodelink;

namespace {

// Keys of the "Client SSL Configuration" section.
enum SslKey : int32_t {
    kUseAltCertAndKey = 31,
    kCertificateFile = 32,
    kPrivateKeyFile = 33,
    kUseAltCa = 34,
    kUseCaFile = 35,
    kCaFile = 36,
    kCaDirectory = 37,
    kCipher = 38,
    kExpectedCommonName = 39,
    kAuthenticationType = 40,
};

constexpr const char* kSslHint =
    "Check the SSL settings of both hosts (certificates, keys, CA and pass phrases); the SSL "
    "chapter of the Vantorix documentation explains them.";

// The SSL configuration of the caller's kind; a missing file reads as
// its table's defaults.
class SslConfig {
  public:
    ~SslConfig() { conf_free_handle(&handle_); }

    bool read(int application_id) {
        const char* file = keytables_get_ssl_config_file_name(application_id);
        if (file == nullptr || !conf_allocate_handle(&handle_) ||
            !conf_set_table(handle_, get_SslConfFileTable(), get_Num_SslConfFile()))
            return false;
        if (!gf_file_exist_no_error(file)) return true;
        return conf_read_file_to_handle(handle_, file) != 0;
    }

    bool flag(int32_t key, int* value) const {
        int32_t number = 0;
        if (!conf_get_bool_field_by_const(handle_, key, &number)) return false;
        *value = number;
        return true;
    }

    bool number(int32_t key, int* value) const {
        int32_t number = 0;
        if (!conf_get_int_field_by_const(handle_, key, &number)) return false;
        *value = number;
        return true;
    }

    bool text(int32_t key, std::string* value) const {
        char* field = nullptr;
        if (!conf_get_string_field_by_const(handle_, key, &field)) return false;
        value->assign(field != nullptr ? field : "");
        return true;
    }

  private:
    conf_handle* handle_ = nullptr;
};

bool choose_ca(nodelink_session* session, const SslConfig& config, const char* ca_path,
               const char* ca_file) {
    session->ca_file.reset();
    session->ca_path.reset();
    if (ca_file != nullptr) {
        session->ca_file.emplace(ca_file);
        return true;
    }
    if (ca_path != nullptr) {
        session->ca_path.emplace(ca_path);
        return true;
    }
    int alternative = 0;
    int use_file = 0;
    if (!config.flag(kUseAltCa, &alternative)) return false;
    if (!alternative) {
        const char* ca = keytables_get_ssl_default_client_ca();
        if (ca == nullptr) return false;
        session->ca_file.emplace(ca);
        return true;
    }
    std::string value;
    if (!config.flag(kUseCaFile, &use_file)) return false;
    if (!config.text(use_file ? kCaFile : kCaDirectory, &value)) return false;
    (use_file ? session->ca_file : session->ca_path).emplace(value);
    return true;
}

bool choose_certificate(nodelink_session* session, const SslConfig& config, int alternative,
                        const char* certificate_file) {
    if (certificate_file != nullptr) {
        session->certificate_file.emplace(certificate_file);
        return true;
    }
    std::string value;
    if (alternative) {
        if (!config.text(kCertificateFile, &value)) return false;
    } else {
        const char* cert = keytables_get_ssl_default_client_cert();
        if (cert == nullptr) return false;
        value = cert;
    }
    session->certificate_file.emplace(value);
    return true;
}

// The enciphered pass phrase of an alternative key: the console kinds keep
// theirs in the registry, the others get it from their caller.
bool alternative_key_pass(nodelink_session* session, const char* encoded_key_password) {
    bool console = is_console_kind(session->application_id);
    std::string encoded;
    if (console) {
        char* value = nullptr;
        uint32_t count = 0;
        if (!new_reg_get_key_value("SOFTWARE\\Vantorix", "Brightness", &value, &count, 0)) {
            err_add_error(ERR_NOKEYPASS);
            return add_ssl_hint();
        }
        encoded.assign(value, strnlen(value, count));
        new_reg_free(&value);
        if (count <= 1) {
            err_set_error(ERR_NOKEYPASS);
            return add_ssl_hint();
        }
    } else {
        if (encoded_key_password == nullptr) return param_error("nodelink_connect", "session");
        encoded = encoded_key_password;
    }
    char* plain = nullptr;
    if (!keytables_decipher_ssl_pass_phrase(encoded.c_str(), &plain)) {
        err_set_error(ERR_KEYDEC, console ? "Console Client" : "Controller Client");
        return false;
    }
    session->key_password.assign(plain);
    explicit_bzero(plain, std::strlen(plain));
    keytables_free(&plain);
    return true;
}

// The host's default client key is root's alone: a process may use it when
// it can open it or when it was handed the key (a job's processes are). A
// missing key is left to the check before the handshake, which says so.
bool default_key_usable(const char* key) {
    if (cve_key_file_held(key)) return true;
    int fd = open(key, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno != EACCES && errno != EPERM;
}

bool choose_key(nodelink_session* session, const SslConfig& config, int alternative,
                const char* private_key_file, const char* encoded_key_password) {
    if (private_key_file != nullptr) {
        session->private_key_file.emplace(private_key_file);
        return true;
    }
    if (alternative) {
        std::string value;
        if (!config.text(kPrivateKeyFile, &value)) return false;
        session->private_key_file.emplace(value);
        return alternative_key_pass(session, encoded_key_password);
    }
    const char* key = keytables_get_ssl_default_client_key();
    if (key == nullptr) return false;
    if (!default_key_usable(key)) {
        // The host's client certificate is not this caller's to present:
        // the session goes without one, and the server decides whether that
        // is enough.
        session->certificate_file.reset();
        session->private_key_file.reset();
        session->key_password.reset();
        return true;
    }
    session->private_key_file.emplace(key);
    char* pass = keytables_get_ssl_default_pass_phrase(0);
    if (pass == nullptr) return false;
    session->key_password.assign(pass);
    explicit_bzero(pass, std::strlen(pass));
    keytables_free(&pass);
    return true;
}

bool choose_cipher_and_peer(nodelink_session* session, const SslConfig& config,
                            const char* cipher_list) {
    session->cipher_list.reset();
    if (cipher_list != nullptr) {
        session->cipher_list.emplace(cipher_list);
    } else {
        std::string cipher;
        if (!config.text(kCipher, &cipher)) return false;
        if (cipher.size() >= 2) session->cipher_list.emplace(cipher);
    }
    int authentication = 0;
    if (!config.number(kAuthenticationType, &authentication)) return false;
    session->verify_peer = authentication != 0;
    session->check_peer_name = authentication == 1;
    session->expected_peer_name.reset();
    if (authentication == 1) {
        std::string expected;
        if (!config.text(kExpectedCommonName, &expected)) return false;
        session->expected_peer_name.emplace(expected);
    }
    return true;
}

// 25105 when the file is missing, 25108 when it is a directory.
bool check_file(const OptText& path, const char* missing_label, const char* dir_label) {
    const char* name = path ? path->c_str() : "";
    int kind = gf_is_dir(name);
    if (kind < 0) {
        err_set_error(ERR_NOSSLFILE, missing_label, name);
        return false;
    }
    if (kind == 1) {
        err_set_error(ERR_CAFILEISDIR, dir_label, name);
        return false;
    }
    return true;
}

bool set_ca(nodelink_session* session) {
    if (session->ca_file) {
        if (!check_file(session->ca_file, "CA File", "CA File")) return false;
        cve_set_ca_file(session->ssl, session->ca_file->c_str());
        return true;
    }
    const char* path = session->ca_path ? session->ca_path->c_str() : "";
    int kind = gf_is_dir(path);
    if (kind < 0) {
        err_set_error(ERR_NOSSLFILE, "CA Path", path);
        return false;
    }
    if (kind == 0) {
        err_set_error(ERR_BADCAPATH, path);
        return false;
    }
    cve_set_ca_path(session->ssl, path);
    return true;
}

}  // namespace

namespace nodelink {

int add_ssl_hint() {
    err_add_text_error(kSslHint);
    return 0;
}

bool prepare_ssl_handle(nodelink_session* session) {
    if (session->ssl != nullptr) {
        cve_free_ssl_handle(session->ssl);
        session->ssl = nullptr;
    }
    if (!cve_allocate_ssl_handle(&session->ssl)) return false;
    err_clear_error_stack();
    bool ok = set_ca(session);
    if (ok) {
        cve_set_cipher_list(session->ssl,
                            session->cipher_list ? session->cipher_list->c_str() : nullptr);
        // A session without a client certificate has neither file.
        bool certificate = session->certificate_file || session->private_key_file;
        ok = !certificate ||
             (check_file(session->certificate_file, "Certificate file", "Certificate File") &&
              check_file(session->private_key_file, "Private key file", "Private Key File"));
        if (ok && certificate) {
            cve_set_certificate_file(session->ssl, session->certificate_file->c_str());
            cve_set_private_key(session->ssl, session->private_key_file->c_str(),
                                session->key_password.c_str());
        }
    }
    if (ok) {
        cve_set_verify_mode(session->ssl, session->verify_peer ? CVE_VERIFY_PEER : CVE_VERIFY_NONE);
        if (!cve_init_ssl_handle(session->ssl)) {
            err_add_error(ERR_SSLINITFAIL);
            add_ssl_hint();
            ok = false;
        }
    }
    if (!ok) {
        cve_free_ssl_handle(session->ssl);
        session->ssl = nullptr;
    }
    return ok;
}

}  // namespace nodelink

int nodelink_set_session_ssl(nodelink_session* session, int use_ssl, int unused,
                             const char* certificate_file, const char* private_key_file,
                             const char* encoded_key_password, const char* ca_path,
                             const char* ca_file, const char* cipher_list) {
    if (session == nullptr) return param_error("nodelink_set_session_ssl", "session");
    session->use_ssl = use_ssl;
    if (use_ssl == 0) return 1;
    SslConfig config;
    int alternative = 0;
    bool ok = config.read(session->application_id) &&
              choose_ca(session, config, ca_path, ca_file) &&
              config.flag(kUseAltCertAndKey, &alternative) &&
              choose_certificate(session, config, alternative, certificate_file) &&
              choose_key(session, config, alternative, private_key_file, encoded_key_password) &&
              choose_cipher_and_peer(session, config, cipher_list);
    return ok ? 1 : 0;
}
