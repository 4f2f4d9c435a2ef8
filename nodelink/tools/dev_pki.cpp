// Makes the TLS files of a development tree, so that sessions work under
// TLS out of the box: a CA (also in the CA directory under its hash name),
// a server certificate for this host (its name, localhost and 127.0.0.1)
// and a client certificate, each key under the installation's default pass
// phrase of its kind. Files that exist are left alone.
//
//   vx_dev_pki <SSL directory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long kTenYears = 10L * 365 * 24 * 3600;
// The default pass phrases of server and client keys (their settings'
// defaults).
constexpr const char* kServerPass = "gulbrosrv";
constexpr const char* kClientPass = "gulbroket";

bool add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) return false;
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    return true;
}

Cert make_cert(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuer_key,
               const std::string& alt_names, long serial) {
    Cert cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kTenYears);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok =
        issuer == nullptr
            ? add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                  add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
            : add_extension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
                  (alt_names.empty() ||
                   add_extension(cert.get(), signer, NID_subject_alt_name, alt_names));
    if (!ok || X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) <= 0)
        return Cert(nullptr, X509_free);
    return cert;
}

bool write_cert(const std::string& path, X509* cert) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    bool ok = PEM_write_X509(out, cert) == 1;
    return std::fclose(out) == 0 && ok;
}

bool write_key(const std::string& path, EVP_PKEY* key, const char* pass) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    ::fchmod(::fileno(out), 0600);
    bool ok = PEM_write_PrivateKey(
                  out, key, EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(pass),
                  static_cast<int>(std::char_traits<char>::length(pass)), nullptr, nullptr) == 1;
    return std::fclose(out) == 0 && ok;
}

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <SSL directory>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const std::string dir = argv[1];
    const std::string ca_file = dir + "/trusted_ca_cert.pem";
    if (fs::exists(ca_file)) return 0;
    fs::create_directories(dir + "/cert");

    Key ca_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Key server_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Key client_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::string host = host_name();
    Cert ca = make_cert(ca_key.get(), "Vantorix development CA", nullptr, nullptr, "", 1);
    if (!ca) return 1;
    std::string names = "DNS:localhost,IP:127.0.0.1";
    if (host != "localhost") names += ",DNS:" + host;
    Cert server = make_cert(server_key.get(), host, ca.get(), ca_key.get(), names, 2);
    Cert client =
        make_cert(client_key.get(), "Vantorix development client", ca.get(), ca_key.get(), "", 3);
    char hashed[32];
    std::snprintf(hashed, sizeof hashed, "%08lx.0",
                  X509_NAME_hash_ex(X509_get_subject_name(ca.get()), nullptr, nullptr, nullptr));
    bool ok = server && client && write_cert(dir + "/cert/" + hashed, ca.get()) &&
              write_cert(dir + "/qmt_server_cert.pem", server.get()) &&
              write_key(dir + "/qmt_server_key.pem", server_key.get(), kServerPass) &&
              write_cert(dir + "/qmt_client_cert.pem", client.get()) &&
              write_key(dir + "/qmt_client_key.pem", client_key.get(), kClientPass) &&
              write_cert(ca_file, ca.get());  // last: its presence says the set is whole
    if (!ok) {
        std::fprintf(stderr, "vx_dev_pki: cannot write the TLS files in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
