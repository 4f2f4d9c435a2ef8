// The host's TLS files when it has none: a certificate authority of the
// installation, a server certificate (the host's name, localhost and
// 127.0.0.1) and a client certificate signed by it, each key enciphered
// under the installation's default pass phrase of its kind, in the files
// the SSL settings name by default. The authority's key stays root's alone.
#include "host_tls.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bound.h"
#include "keytables.h"

namespace vxsetup {

namespace {

constexpr long kValidDays = 3650;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key new_key() {
    return Key(EVP_EC_gen("P-256"));
}

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) return false;
    bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate of key for common_name, signed by issuer_key (itself when
// issuer is null).
Cert new_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer,
                     EVP_PKEY* issuer_key, bool authority, const std::string& alt_names) {
    Cert cert(X509_new());
    if (!cert) return nullptr;
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    bool ok = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    X509_NAME* name = X509_get_subject_name(cert.get());
    ok = ok && X509_set_version(cert.get(), 2) &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                                    -1, 0) &&
         X509_set_issuer_name(cert.get(),
                              issuer != nullptr ? X509_get_subject_name(issuer) : name) &&
         X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
         X509_time_adj_ex(X509_getm_notAfter(cert.get()), kValidDays, 0, nullptr) &&
         X509_set_pubkey(cert.get(), key);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    if (authority) {
        ok = ok && add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && add_extension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
             (alt_names.empty() ||
              add_extension(cert.get(), signer, NID_subject_alt_name, alt_names.c_str()));
    }
    ok = ok && X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0;
    return ok ? std::move(cert) : nullptr;
}

// Writes through a fresh file of the given mode.
bool write_pem(const std::string& path, mode_t mode, X509* cert, EVP_PKEY* key,
               const char* pass_phrase) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        return false;
    }
    bool ok = cert != nullptr ? PEM_write_X509(file, cert) == 1
              : pass_phrase != nullptr
                  ? PEM_write_PrivateKey(file, key, EVP_aes_256_cbc(),
                                         reinterpret_cast<const unsigned char*>(pass_phrase),
                                         static_cast<int>(std::strlen(pass_phrase)), nullptr,
                                         nullptr) == 1
                  : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    ok = fchmod(fileno(file), mode) == 0 && ok;
    return std::fclose(file) == 0 && ok;
}

Key read_key(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return nullptr;
    Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    return key;
}

Cert read_cert(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return nullptr;
    Cert cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    return cert;
}

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

// The authority: the installation's own when it has one, else a new one.
bool authority(const std::string& ssl_dir, Key* key, Cert* cert) {
    std::string key_file = ssl_dir + "/ca_key.pem";
    std::string cert_file = ssl_dir + "/ca_cert.pem";
    *key = read_key(key_file);
    *cert = read_cert(cert_file);
    if (*key && *cert) return true;
    *key = new_key();
    if (!*key) return false;
    *cert =
        new_certificate(key->get(), "Vantorix CA " + host_name(), nullptr, key->get(), true, "");
    return *cert && write_pem(key_file, 0600, nullptr, key->get(), nullptr) &&
           write_pem(cert_file, 0644, cert->get(), nullptr, nullptr);
}

bool issue(const std::string& cert_file, const std::string& key_file, mode_t key_mode,
           const std::string& common_name, const std::string& alt_names, X509* ca, EVP_PKEY* ca_key,
           int server) {
    Key key = new_key();
    if (!key) return false;
    Cert cert = new_certificate(key.get(), common_name, ca, ca_key, false, alt_names);
    char* pass = keytables_get_ssl_default_pass_phrase(server);
    bool ok = cert && pass != nullptr && write_pem(key_file, key_mode, nullptr, key.get(), pass) &&
              write_pem(cert_file, 0644, cert.get(), nullptr, nullptr);
    if (pass != nullptr) {
        explicit_bzero(pass, std::strlen(pass));
        keytables_free(&pass);
    }
    return ok;
}

}  // namespace

bool make_host_tls_files(Session& session) {
    const char* server_cert = keytables_get_ssl_default_server_cert();
    if (server_cert == nullptr) return false;
    std::string server_cert_file = server_cert;
    if (exists(server_cert_file)) {
        session.info("the host's certificate is there already: " + server_cert_file);
        return true;
    }
    std::string ssl_dir = server_cert_file.substr(0, server_cert_file.find_last_of('/'));
    std::string server_key_file = keytables_get_ssl_default_server_key();
    std::string client_cert_file = keytables_get_ssl_default_client_cert();
    std::string client_key_file = keytables_get_ssl_default_client_key();
    std::string trusted_file = keytables_get_ssl_default_server_ca();
    std::string ca_dir = keytables_get_ssl_default_server_ca_path();
    Key ca_key;
    Cert ca;
    if (!authority(ssl_dir, &ca_key, &ca)) return false;
    std::string name = host_name();
    std::string alt_names = "DNS:localhost,IP:127.0.0.1,DNS:" + name;
    // Jobs run as their owners and present the host's client certificate:
    // its key (under its pass phrase) is readable to them.
    if (!issue(server_cert_file, server_key_file, 0600, name, alt_names, ca.get(), ca_key.get(),
               1) ||
        !issue(client_cert_file, client_key_file, 0644, name + " client", "", ca.get(),
               ca_key.get(), 0))
        return false;
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(ca.get()));
    mkdir(ca_dir.c_str(), 0755);
    if (!write_pem(trusted_file, 0644, ca.get(), nullptr, nullptr) ||
        !write_pem(ca_dir + "/" + hash + ".0", 0644, ca.get(), nullptr, nullptr))
        return false;
    session.info("made the host's certificates in " + ssl_dir);
    return true;
}

}  // namespace vxsetup
