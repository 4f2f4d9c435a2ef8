// The SSL qualifiers of transfer-engine command lines, from the SSL file of
// data connections. A key file of the configuration's own goes without its
// pass phrase: the transfer agent hands it to the stage's key agent, which
// deciphers it, and no phrase is ever on a line.
#include <keytables.h>

#include <cstring>
#include <string>

#include "run/cf_fields.h"
#include "transfer/transfer.h"

namespace {

// Keys of the SSL file's client section.
enum : int32_t {
    // These numbers must match the key table that open_ssl_file sets on the handle, since every
    // read below looks its value up by number.
    kUseAlternativeCertAndKey = 31,
    kCertificateFile = 32,
    kPrivateKeyFile = 33,
    kUseAlternativeCa = 34,
    kUseCaFile = 35,
    kCaFile = 36,
    kCaDirectory = 37,
    kCipher = 38,
    kExpectedCommonName = 39,
    kAuthenticationType = 40,
};
constexpr int kDataConnections = 128;

using jobengine::read_bool;
using jobengine::read_int;
using jobengine::read_text;
using jobengine::transfer::append_default_qualifiers;
using jobengine::transfer::quoted;

// Returns false every time, so that a caller can log the reason and leave in one statement.
bool fail(const char* why) {
    core_debug_printf("init_ssl_qualifiers : %s\n", why);
    return false;
}

// The caller owns the returned handle and must free it. Null means that a name, the table or the
// file itself could not be had; a handle already allocated is freed first.
conf_handle* open_ssl_file() {
    const char* config_dir = keytables_get_config_dir();
    const char* file = keytables_get_ssl_config_file_name(kDataConnections);
    if (!config_dir || !file) return nullptr;
    conf_handle* handle = nullptr;
    if (conf_allocate_handle(&handle) &&
        conf_set_table(handle, get_SslConfFileTable(), get_Num_SslConfFile()) &&
        conf_read_file_to_handle(handle, file))
        return handle;
    if (handle) conf_free_handle(&handle);
    return nullptr;
}

// Each part is appended as soon as it is read, so a failure further down leaves the earlier
// qualifiers in the default group.
bool append_ssl_qualifiers(conf_handle* ssl) {
    bool alternative_ca = false, alternative_key = false;
    if (!read_bool(ssl, kUseAlternativeCa, &alternative_ca) ||
        !read_bool(ssl, kUseAlternativeCertAndKey, &alternative_key))
        return fail("cannot read the SSL file");
    if (alternative_key) {
        std::string certificate, key;
        if (!read_text(ssl, kCertificateFile, &certificate) ||
            !read_text(ssl, kPrivateKeyFile, &key))
            return fail("cannot read the SSL file");
        append_default_qualifiers(" -cert=" + quoted(certificate) + " -key=" + quoted(key));
    }
    std::string cipher;
    if (!read_text(ssl, kCipher, &cipher)) return fail("cannot read the cipher");
    if (cipher.size() >= 2) {
        // The name is not quoted because it comes from the fixed table in get_zlane_cipher_name
        // and not from the file. A configured name that the table lacks adds no qualifier.
        if (const char* name = get_zlane_cipher_name(cipher.c_str()))
            append_default_qualifiers(std::string(" -cipher=") + name);
    }
    int32_t authentication = 2;
    if (!read_int(ssl, kAuthenticationType, &authentication)) return fail("cannot read the type");
    // Type 1 also checks the peer's common name, type 2 its certificate alone. With any other type
    // the function ends before the CA settings, which matter just for these two.
    if (authentication == 1) {
        std::string name;
        if (!read_text(ssl, kExpectedCommonName, &name)) return fail("cannot read the name");
        append_default_qualifiers(" -authenticate=all -peer_common_name=" + quoted(name));
    } else if (authentication == 2) {
        append_default_qualifiers(" -authenticate=cert");
    } else {
        return true;
    }
    if (!alternative_ca) return true;
    bool use_file = true;
    std::string value;
    // One switch picks both the key to read and the qualifier to write, so a directory is not
    // passed as a file.
    if (!read_bool(ssl, kUseCaFile, &use_file) ||
        !read_text(ssl, use_file ? kCaFile : kCaDirectory, &value))
        return fail("cannot read the CA settings");
    append_default_qualifiers((use_file ? " -ca_file=" : " -ca_dir=") + quoted(value));
    return true;
}

}  // namespace

// The comparison is exact, so "AES" is found and "aes" gives null, as does a null name. The result
// is a constant string that must not be freed.
extern "C" const char* get_zlane_cipher_name(const char* name) {
    static const struct {
        const char* configured;
        const char* engine;
    } kCiphers[] = {
        {"DES", "des"}, {"3DES", "3des"}, {"RC2", "RC2"}, {"RC4", "RC4"}, {"AES", "AES"}};
    for (const auto& cipher : kCiphers)
        if (name && strcmp(name, cipher.configured) == 0) return cipher.engine;
    return nullptr;
}

// Adds to the default qualifiers without clearing them, so it has to run while
// set_default_qualifiers is building that group. The SSL file's handle is freed whether or not the
// qualifiers could be added.
extern "C" int init_ssl_qualifiers(void) {
    conf_handle* ssl = open_ssl_file();
    if (!ssl) return fail("cannot open the SSL file of data connections") ? 1 : 0;
    bool ok = append_ssl_qualifiers(ssl);
    conf_free_handle(&ssl);
    return ok ? 1 : 0;
}
