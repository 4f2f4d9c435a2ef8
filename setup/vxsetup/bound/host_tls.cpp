// The host's TLS files when it has none: a certificate authority of the
// installation, a server certificate (the host's name, localhost and
// 127.0.0.1) and a client certificate signed by it, each key enciphered
// under the default pass phrase of its kind (the clients' made at random
// for the installation when none is set), in the files the SSL settings
// name by default; the same again for the transfer engine in the ssl folder
// of its binaries directory, under its own pass phrases. Every key stays
// root's alone: jobs, which run as their owners and present the host's
// client certificate, have a key agent of root's sign with the client keys.
// An installation made before has its client keys enciphered again under
// phrases of its own and made root's. Hosts trust each other by importing
// each other's authority certificate (trust_ca).
#include "host_tls.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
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
#include <set>
#include <string>
#include <vector>

#include "bound.h"
#include "keytables.h"

namespace vxsetup {

namespace {

constexpr long kValidDays = 3650;
constexpr const char kProductKey[] = "SOFTWARE\\Vantorix";
// The transfer engine's settings.
constexpr const char kEngineKey[] = "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion";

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
        // The authority's key id lets a verifier pick the right one among
        // several trusted authorities of the same name.
        ok = ok && add_extension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
             add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid") &&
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

// Eight random hex digits: authorities of several installations on one
// host (or of hosts with one name) get names of their own.
std::string random_tag() {
    unsigned char bytes[4] = {};
    if (RAND_bytes(bytes, sizeof bytes) != 1) return "0";
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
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
    *cert = new_certificate(key->get(), "Vantorix CA " + host_name() + " " + random_tag(), nullptr,
                            key->get(), true, "");
    return *cert && write_pem(key_file, 0600, nullptr, key->get(), nullptr) &&
           write_pem(cert_file, 0644, cert->get(), nullptr, nullptr);
}

// One identity's files and the pass phrase of its key.
struct Identity {
    std::string cert_file;
    std::string key_file;
    mode_t key_mode;
    std::string common_name;
    std::string alt_names;
    std::string pass_phrase;
};

bool issue(const Identity& identity, X509* ca, EVP_PKEY* ca_key) {
    Key key = new_key();
    if (!key) return false;
    Cert cert =
        new_certificate(key.get(), identity.common_name, ca, ca_key, false, identity.alt_names);
    return cert &&
           write_pem(identity.key_file, identity.key_mode, nullptr, key.get(),
                     identity.pass_phrase.c_str()) &&
           write_pem(identity.cert_file, 0644, cert.get(), nullptr, nullptr);
}

// The installation's default pass phrase of a kind of key.
std::string default_pass_phrase(int server) {
    char* pass = keytables_get_ssl_default_pass_phrase(server);
    if (pass == nullptr) return {};
    std::string text = pass;
    explicit_bzero(pass, std::strlen(pass));
    keytables_free(&pass);
    return text;
}

// A random pass phrase: 48 hex digits.
bool random_phrase(std::string* phrase) {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    phrase->clear();
    for (unsigned char byte : bytes) {
        *phrase += kHex[byte >> 4];
        *phrase += kHex[byte & 0xF];
    }
    explicit_bzero(bytes, sizeof bytes);
    return true;
}

// A client key's pass phrase: its setting, and whether the installation set
// one (else the key is under the built-in default every installation has).
struct ClientPhrase {
    const char* key;
    const char* setting;
};
constexpr ClientPhrase kConnectionClientPhrase{kProductKey, "SslClientDefaultPass"};
constexpr ClientPhrase kEngineClientPhrase{kEngineKey, "ClientKeyPhrase"};

bool phrase_set(const ClientPhrase& which) {
    char* value = nullptr;
    uint32_t count = 0;
    bool set =
        new_reg_get_key_value(which.key, which.setting, &value, &count, REG_ROOT_LOCAL_MACHINE) &&
        value != nullptr && *value != '\0';
    if (value != nullptr) explicit_bzero(value, count);
    new_reg_free(&value);
    err_clear_error_stack();
    return set;
}

bool store_phrase(Session& session, const ClientPhrase& which, const std::string& phrase) {
    bool stored = new_reg_set_key_value(which.key, which.setting, REG_SZ, phrase.c_str(),
                                        static_cast<uint32_t>(phrase.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0) != 0;
    if (!stored) session.info("failed to store the client key pass phrase: " + error_text());
    return stored;
}

// Gives the installation a client key pass phrase of its own before its
// client key is made: random, kept in the setting the default phrase is
// read from (a secret value of the registry). A phrase already set (by a
// site, or by an earlier set-up whose key is under it) stays.
bool choose_client_pass_phrase(Session& session, const ClientPhrase& which) {
    if (phrase_set(which)) return true;
    std::string phrase;
    if (!random_phrase(&phrase)) {
        session.info("no random bytes for the client key pass phrase");
        return false;
    }
    bool stored = store_phrase(session, which, phrase);
    explicit_bzero(phrase.data(), phrase.size());
    return stored;
}

// The transfer engine's pass phrase of a kind of key: its setting, else
// the engine's default.
std::string engine_pass_phrase(bool server) {
    char* pass = keytables_get_engine_key_pass_phrase(server ? 1 : 0);
    if (pass == nullptr) return {};
    std::string text = pass;
    explicit_bzero(pass, std::strlen(pass));
    keytables_free(&pass);
    return text;
}

std::string subject_hash(X509* cert) {
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(cert));
    return hash;
}

std::string pem_text(X509* cert) {
    BIO* memory = BIO_new(BIO_s_mem());
    std::string text;
    if (memory != nullptr && PEM_write_bio_X509(memory, cert) == 1) {
        char* data = nullptr;
        long length = BIO_get_mem_data(memory, &data);
        if (length > 0) text.assign(data, static_cast<size_t>(length));
    }
    BIO_free(memory);
    return text;
}

// The certificates of a PEM file, in order.
std::vector<Cert> read_certs(const std::string& path) {
    std::vector<Cert> certs;
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return certs;
    while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) certs.emplace_back(cert);
    std::fclose(file);
    ERR_clear_error();  // the end of the file reads as an error
    return certs;
}

bool same_cert(X509* one, X509* other) {
    return X509_cmp(one, other) == 0;
}

// A trust store: a file of authority certificates and a directory of them
// by subject hash ("<hash>.<n>"), as OpenSSL looks them up.
struct TrustStore {
    std::string file;
    std::string dir;
};

// Adds an authority to a store unless it holds it already; the file is
// rewritten whole (temporary and rename).
bool add_to_store(const TrustStore& store, X509* ca) {
    std::vector<Cert> held = read_certs(store.file);
    bool in_file = false;
    for (const Cert& cert : held) in_file = in_file || same_cert(cert.get(), ca);
    if (!in_file) {
        std::string text;
        for (const Cert& cert : held) text += pem_text(cert.get());
        std::string added = pem_text(ca);
        if (added.empty() || !write_text_file(store.file, text + added, 0644)) return false;
    }
    if (store.dir.empty()) return true;
    mkdir(store.dir.c_str(), 0755);
    std::string base = store.dir + "/" + subject_hash(ca) + ".";
    for (int n = 0; n < 100; ++n) {
        std::string name = base + std::to_string(n);
        if (!exists(name)) return write_pem(name, 0644, ca, nullptr, nullptr);
        if (Cert cert = read_cert(name); cert && same_cert(cert.get(), ca)) return true;
    }
    return false;
}

// A setting's path; empty when it has none.
std::string path_of(const char* value) {
    return value != nullptr ? value : "";
}

TrustStore connection_store() {
    return {path_of(keytables_get_ssl_default_server_ca()),
            path_of(keytables_get_ssl_default_server_ca_path())};
}

TrustStore engine_store(const std::string& engine_ssl) {
    return {engine_ssl + "/trusted_ca_cert.pem", engine_ssl + "/trusted_ca"};
}

// The installation's identities in the files its SSL settings name.
bool make_connection_files(Session& session, const std::string& ssl_dir, X509* ca,
                           EVP_PKEY* ca_key) {
    std::string name = host_name();
    std::string alt_names = "DNS:localhost,IP:127.0.0.1,DNS:" + name;
    Identity server{path_of(keytables_get_ssl_default_server_cert()),
                    path_of(keytables_get_ssl_default_server_key()),
                    0600,
                    name,
                    alt_names,
                    default_pass_phrase(1)};
    Identity client{path_of(keytables_get_ssl_default_client_cert()),
                    path_of(keytables_get_ssl_default_client_key()),
                    0600,
                    name + " client",
                    "",
                    default_pass_phrase(0)};
    TrustStore store = connection_store();
    bool ok = !server.key_file.empty() && !client.cert_file.empty() && !client.key_file.empty() &&
              !store.file.empty() && !server.pass_phrase.empty() && !client.pass_phrase.empty() &&
              issue(server, ca, ca_key) && issue(client, ca, ca_key) && add_to_store(store, ca);
    explicit_bzero(server.pass_phrase.data(), server.pass_phrase.size());
    explicit_bzero(client.pass_phrase.data(), client.pass_phrase.size());
    if (ok) session.info("made the host's certificates in " + ssl_dir);
    return ok;
}

// The transfer engine's identities in <binaries directory>/ssl.
bool make_engine_files(Session& session, const std::string& engine_ssl, X509* ca,
                       EVP_PKEY* ca_key) {
    std::string name = host_name();
    Identity server{
        engine_ssl + "/zl_server_cert.pem",       engine_ssl + "/zl_server_key.pem", 0600, name,
        "DNS:localhost,IP:127.0.0.1,DNS:" + name, engine_pass_phrase(true)};
    Identity client{engine_ssl + "/zl_client_cert.pem",
                    engine_ssl + "/zl_client_key.pem",
                    0600,
                    name + " client",
                    "",
                    engine_pass_phrase(false)};
    bool ok = (is_directory(engine_ssl) || mkdir(engine_ssl.c_str(), 0755) == 0) &&
              issue(server, ca, ca_key) && issue(client, ca, ca_key) &&
              add_to_store(engine_store(engine_ssl), ca);
    explicit_bzero(server.pass_phrase.data(), server.pass_phrase.size());
    explicit_bzero(client.pass_phrase.data(), client.pass_phrase.size());
    if (ok) session.info("made the transfer engine's certificates in " + engine_ssl);
    return ok;
}

std::string directory_of(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
}

std::string engine_directory() {
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kEngineKey, "Binaries Directory", &value, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return {};
    }
    std::string text = value != nullptr ? value : "";
    new_reg_free(&value);
    return text;
}

// A client key made before keys were root's alone: enciphered again under
// a pass phrase of the installation's own when it is still under the
// built-in default, and made root's 0600 either way. The key is written
// beside the file and renamed over it once its phrase is stored, so that a
// failure leaves the key and its phrase as they were. The phrase is stored
// again in any case, which moves it into the registry's root-only values.
bool secure_client_key(Session& session, const std::string& key_file, const ClientPhrase& which,
                       const std::string& phrase_in_force) {
    struct stat facts {};
    if (key_file.empty() || lstat(key_file.c_str(), &facts) != 0) return true;
    if (!S_ISREG(facts.st_mode)) {
        session.info("the client key is not a file: " + key_file);
        return false;
    }
    if (phrase_set(which)) {
        std::string phrase = phrase_in_force;
        bool ok = store_phrase(session, which, phrase) && chown(key_file.c_str(), 0, 0) == 0 &&
                  chmod(key_file.c_str(), 0600) == 0;
        explicit_bzero(phrase.data(), phrase.size());
        if (!ok) session.info("failed to make the client key root's: " + key_file);
        return ok;
    }
    Key key;
    if (FILE* file = std::fopen(key_file.c_str(), "re")) {
        key.reset(PEM_read_PrivateKey(file, nullptr, nullptr,
                                      const_cast<char*>(phrase_in_force.c_str())));
        std::fclose(file);
    }
    ERR_clear_error();
    if (!key) {
        session.info("the client key cannot be read under its pass phrase: " + key_file);
        return false;
    }
    std::string phrase;
    if (!random_phrase(&phrase)) {
        session.info("no random bytes for the client key pass phrase");
        return false;
    }
    std::string fresh = key_file + ".new";
    bool ok = write_pem(fresh, 0600, nullptr, key.get(), phrase.c_str()) &&
              store_phrase(session, which, phrase);
    explicit_bzero(phrase.data(), phrase.size());
    if (ok && rename(fresh.c_str(), key_file.c_str()) != 0) {
        session.info("failed to replace the client key " + key_file);
        ok = false;
    }
    if (!ok) {
        unlink(fresh.c_str());
        return false;
    }
    session.info("enciphered the client key under the installation's own pass phrase: " + key_file);
    return true;
}

bool secure_client_keys(Session& session, const std::string& engine_ssl) {
    std::string connection_phrase = default_pass_phrase(0);
    std::string engine_phrase = engine_pass_phrase(false);
    bool ok = secure_client_key(session, path_of(keytables_get_ssl_default_client_key()),
                                kConnectionClientPhrase, connection_phrase) &&
              secure_client_key(session, engine_ssl + "/zl_client_key.pem", kEngineClientPhrase,
                                engine_phrase);
    explicit_bzero(connection_phrase.data(), connection_phrase.size());
    explicit_bzero(engine_phrase.data(), engine_phrase.size());
    return ok;
}

std::string subject_text(X509* cert) {
    char name[256] = {};
    X509_NAME_oneline(X509_get_subject_name(cert), name, sizeof name);
    return name;
}

}  // namespace

bool make_host_tls_files(Session& session, const std::string& engine_dir) {
    const char* server_cert = keytables_get_ssl_default_server_cert();
    if (server_cert == nullptr) return false;
    std::string ssl_dir = directory_of(server_cert);
    std::string engine_ssl = engine_dir + "/ssl";
    bool connection_made = exists(server_cert);
    bool engine_made = exists(engine_ssl + "/zl_server_cert.pem");
    if (connection_made)
        session.info("the host's certificate is there already: " + std::string(server_cert));
    if (!connection_made || !engine_made) {
        Key ca_key;
        Cert ca;
        if (!authority(ssl_dir, &ca_key, &ca)) return false;
        bool made =
            (connection_made ||
             (choose_client_pass_phrase(session, kConnectionClientPhrase) &&
              make_connection_files(session, ssl_dir, ca.get(), ca_key.get()))) &&
            (engine_made || (choose_client_pass_phrase(session, kEngineClientPhrase) &&
                             make_engine_files(session, engine_ssl, ca.get(), ca_key.get())));
        if (!made) return false;
    }
    return secure_client_keys(session, engine_ssl);
}

int trust_ca(Session& session) {
    err_init();
    std::string file = session.get("PEER_CA");
    std::vector<Cert> authorities = file.empty() ? std::vector<Cert>() : read_certs(file);
    if (authorities.empty()) {
        session.info("PEER_CA names no file of authority certificates: <" + file + ">");
        return kNotExecuted;
    }
    for (const Cert& ca : authorities) {
        if (X509_check_ca(ca.get()) != 1) {
            session.info("not an authority's certificate: " + subject_text(ca.get()));
            return kNotExecuted;
        }
    }
    std::vector<TrustStore> stores = {connection_store()};
    TrustStore client{path_of(keytables_get_ssl_default_client_ca()),
                      path_of(keytables_get_ssl_default_client_ca_path())};
    if (client.file != stores[0].file) stores.push_back(client);
    for (const TrustStore& store : stores) {
        if (store.file.empty()) {
            session.info("the installation names no trusted authorities file: " + error_text());
            return kNotExecuted;
        }
    }
    // A host without the transfer engine's files has no store of its.
    std::string engine = engine_directory();
    if (!engine.empty() && is_directory(engine + "/ssl"))
        stores.push_back(engine_store(engine + "/ssl"));
    for (const Cert& ca : authorities) {
        for (const TrustStore& store : stores) {
            if (!add_to_store(store, ca.get())) {
                session.info("failed to add " + subject_text(ca.get()) + " to " + store.file +
                             ": " + error_text());
                return kFailed;
            }
        }
        session.info("trusted: " + subject_text(ca.get()));
    }
    return kSuccess;
}

}  // namespace vxsetup
