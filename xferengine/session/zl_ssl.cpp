// SSL sessions.
#include "session/zl_ssl.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <cstring>
#include <optional>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "local/report.h"
#include "session/login.h"
#include "session/zl_sec.h"
#include "wire/network.h"

namespace {

using namespace zl;

using Text = std::optional<std::string>;

// Settings and the running session together. An unset optional means that set_up does not pass
// that item on, which differs from an empty text. The results of a handshake are kept here too, so
// they outlast the handle they came from.
struct SslState {
    Text ca_dir, ca_file, cipher, certificate, key, key_phrase;
    int in_use = 0;
    // A bit set: 1 asks for a valid certificate, 2 for a matching name. The value -1 has all bits
    // set, so it passes both tests in zl_ssl_verify_server.
    int authentication = 0;
    int policy = 1;
    int go_value = 0;
    int verify_mode = 1;
    unsigned char digest[16] = {};
    int digest_length = 0;
    int verified = 0;
    std::string peer_common_name;
    Text expected_name;
    // Both handles are owned by this state. The SSL handle is released before the connection
    // handle that was passed to its handshake.
    cve_ssl_handle* handle = nullptr;
    cv_net_handle* net = nullptr;
    std::string cipher_in_use;
    ~SslState() { drop(); }
    void drop() {
        if (handle != nullptr) cve_free_ssl_handle(handle);
        handle = nullptr;
        if (net != nullptr) {
            // The socket belongs to the network layer, which supplied it through net_get_socket.
            // It is taken out of the connection handle before that handle is freed.
            cv_net_override_socket(net, -1);
            cv_net_free_handle(net);
        }
        net = nullptr;
    }
};

ZL_MODULE_FRAME(zl_ssl, SslState)

SslState& st() {
    // Used when the thread has no module frame. Being per thread, it keeps settings and sessions
    // of different threads apart.
    static thread_local SslState fallback;
    SslState* s = zl_ssl_local_vars();
    return s != nullptr ? *s : fallback;
}

// For a directory "/opt/zl" and the name "a.pem" the result is "/opt/zl/ssl/a.pem", with or
// without a slash at the end of the directory. Without a directory the bare name is returned,
// which is then relative to the working directory.
std::string default_file(const char* name) {
    std::string dir = binaries_directory();
    if (dir.empty()) return name;
    if (dir.back() != '/') dir += '/';
    return dir + "ssl/" + name;
}

bool command_side() {
    return m_get_side() == kSideCommand;
}

// The key file from PrivateKeyFile, when set (HKCU on the command side,
// HKLM on the daemon side).
Text registry_key_file() {
    // The setting is optional, so the error stack is put back when the value cannot be read, and
    // the caller just sees it as unset.
    ErrorStackSaver keep;
    char* buffer = nullptr;
    uint32_t count = 0;
    int root = command_side() ? REG_ROOT_CURRENT_USER : REG_ROOT_LOCAL_MACHINE;
    if (!new_reg_get_key_value(kEngineKey, "PrivateKeyFile", &buffer, &count, root)) {
        keep.restore();
        return std::nullopt;
    }
    std::string value(buffer, strnlen(buffer, count));
    new_reg_free(&buffer);
    // An empty value counts as unset, so default_key goes on to this side's default file.
    if (value.empty()) return std::nullopt;
    return value;
}

// The key defaults: the registry's key file with its recovered phrase, or
// this side's default key file with its pass phrase setting.
void default_key(SslState& s) {
    // The key file and its phrase are replaced together. If no phrase can be recovered the old one
    // is cleared, so a phrase meant for another key is not tried on this one.
    if (Text file = registry_key_file()) {
        s.key = *file;
        std::string phrase;
        if (zls_dec_key_phrase(file->c_str(), &phrase)) {
            s.key_phrase = phrase;
        } else {
            s.key_phrase.reset();
        }
        return;
    }
    s.key = default_file(command_side() ? "zl_client_key.pem" : "zl_server_key.pem");
    s.key_phrase = command_side() ? client_key_phrase() : server_key_phrase();
}

// A file of the daemon's SSL settings as zlaned -configure keeps them in
// the engine's machine key: unset, its text, or empty for none of that
// kind. The command side keeps to its defaults.
Text daemon_file_setting(const char* name) {
    if (command_side() || name == nullptr) return std::nullopt;
    ErrorStackSaver keep;
    char* buffer = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kEngineKey, name, &buffer, &count, REG_ROOT_LOCAL_MACHINE)) {
        keep.restore();
        return std::nullopt;
    }
    std::string value(buffer, strnlen(buffer, count));
    new_reg_free(&buffer);
    return value;
}

// Picks the first source that applies: the given value, the daemon's stored setting, the default
// file, and otherwise unset. A stored but empty setting ends the search with the field unset. For
// example, an empty CaDirectory leaves ca_dir unset and does not bring in trusted_ca.
void set_text(Text& field, const char* value, const char* default_name,
              const char* setting = nullptr) {
    Text configured = value == nullptr ? daemon_file_setting(setting) : std::nullopt;
    if (value != nullptr) {
        field = std::string(value);
    } else if (configured) {
        if (configured->empty()) {
            field.reset();
        } else {
            field = *configured;
        }
    } else if (default_name != nullptr) {
        field = default_file(default_name);
    } else {
        field.reset();
    }
}

// The OpenSSL cipher list of a cipher keyword; false for the keywords
// whose suites TLS 1.2 in OpenSSL 3 no longer offers.
bool cipher_list_of(const char* keyword, Text* list) {
    // A missing keyword or "default" in any case clears the list, and set_up then leaves the
    // library's own choice of ciphers in force.
    if (keyword == nullptr || strcasecmp(keyword, "default") == 0) {
        list->reset();
        return true;
    }
    if (strcasecmp(keyword, "AES") == 0) {
        *list = std::string("AESGCM:AES:!aNULL");
        return true;
    }
    // The list is not touched for a refused keyword, so the caller's earlier choice remains.
    return false;
}

// Builds a new SSL handle from the current settings for each handshake, so changes made between
// two sessions take effect. Initialising comes last, after the settings have been handed over. A
// failed call can leave a handle behind, which the next set_up, zl_ssl_close or zl_ssl_clean
// frees.
bool set_up(SslState& s, bool server) {
    if (s.handle != nullptr) cve_free_ssl_handle(s.handle);
    // Set to null at once, so that a failed allocation below does not leave a freed pointer to be
    // freed again.
    s.handle = nullptr;
    if (!cve_allocate_ssl_handle(&s.handle)) return false;
    cve_set_tls12_only(s.handle, 1);
    if (s.cipher) cve_set_cipher_list(s.handle, s.cipher->c_str());
    cve_set_verify_mode(s.handle, s.verify_mode);
    if (s.certificate) {
        cve_set_certificate_file(s.handle, s.certificate->c_str());
        // Without a key file the certificate file is used for both, which works for a PEM file
        // that holds the certificate and its key.
        const std::string& key = s.key ? *s.key : *s.certificate;
        cve_set_private_key(s.handle, key.c_str(), s.key_phrase ? s.key_phrase->c_str() : nullptr);
    }
    if (s.ca_dir) cve_set_ca_path(s.handle, s.ca_dir->c_str());
    if (s.ca_file) cve_set_ca_file(s.handle, s.ca_file->c_str());
    // Takes the socket as it is now, so the network connection must be open before a handshake is
    // prepared.
    cve_set_connected_fd(s.handle, net_get_socket());
    (void)server;
    return cve_init_ssl_handle(s.handle) != 0;
}

// Copies what later checks need out of the handle. digest is true for a first session and false
// for a reconnect, where the digest of the first session has to stay as it was.
void keep_facts(SslState& s, bool digest) {
    if (digest) {
        const unsigned char* d = cve_get_session_digest(s.handle);
        if (d != nullptr) {
            std::memcpy(s.digest, d, 16);
            s.digest_length = 16;
        } else {
            s.digest_length = 0;
        }
    }
    s.verified = cve_get_verify_result(s.handle);
    // Filled with zeros beforehand, so a certificate without a common name, or no certificate,
    // gives an empty name.
    char name[257] = {};
    cve_get_peer_common_name(s.handle, name, sizeof name);
    s.peer_common_name = name;
    const char* cipher = cve_get_cipher_in_use(s.handle);
    s.cipher_in_use = cipher != nullptr ? cipher : "";
}

// A connection handle that names the server, so that the handshake checks
// the name against the server's certificate.
cv_net_handle* named_connection(const char* host) {
    // The returned handle belongs to the caller and uses the network layer's socket without owning
    // it. Null means that it could not be set up, and nothing is left allocated.
    cv_net_handle* net = nullptr;
    if (!cv_net_allocate_handle(CV_NET_TCP, &net)) return nullptr;
    cv_net_remote_info info{host, nullptr, 0};
    if (!cv_net_set_remote_info(net, 0, &info)) {
        cv_net_free_handle(net);
        return nullptr;
    }
    cv_net_override_socket(net, net_get_socket());
    return net;
}

}  // namespace

namespace zl {

// Takes a finished OpenSSL cipher list and passes it on unchanged, unlike the keywords that
// cipher_list_of translates. "default" must be in lower case here.
void zl_ssl_set_cipher(const char* list) {
    SslState& s = st();
    if (list == nullptr || std::strcmp(list, "default") == 0) {
        s.cipher.reset();
    } else {
        s.cipher = std::string(list);
    }
}
void zl_ssl_set_ca_dir(const char* dir) {
    set_text(st().ca_dir, dir, "trusted_ca", "CaDirectory");
}
void zl_ssl_set_ca_file(const char* file) {
    set_text(st().ca_file, file, "trusted_ca_cert.pem", "CaFile");
}
void zl_ssl_set_certificate(const char* file) {
    SslState& s = st();
    // Just the daemon reads a stored setting, so an empty one can arise on that side alone. That
    // is why the second attempt below names the server's certificate.
    set_text(s.certificate, file, command_side() ? "zl_client_cert.pem" : "zl_server_cert.pem",
             "CertificateFile");
    // A certificate is never "none": an empty setting means the default.
    if (!s.certificate) set_text(s.certificate, nullptr, "zl_server_cert.pem");
}
// Null restores the default key along with its phrase. A named file changes the key alone, so its
// phrase must be set separately.
void zl_ssl_set_key(const char* file) {
    SslState& s = st();
    if (file == nullptr) {
        default_key(s);
    } else {
        s.key = std::string(file);
    }
}
void zl_ssl_set_key_phrase(const char* phrase) {
    SslState& s = st();
    // The old phrase is wiped before the new one is copied, so the argument must not point into
    // the stored phrase.
    if (s.key_phrase) wipe_string(*s.key_phrase);
    if (phrase != nullptr) {
        s.key_phrase = std::string(phrase);
    } else {
        s.key_phrase.reset();
    }
}
void zl_ssl_set_in_use(int flag) {
    st().in_use = flag;
}
int zl_ssl_in_use() {
    return st().in_use;
}
void zl_ssl_set_policy(int policy) {
    st().policy = policy;
}
int zl_ssl_policy() {
    return st().policy;
}
int zl_ssl_allowed() {
    return st().policy != 0 ? 1 : 0;
}
// Accepts a digest of exactly 16 bytes. Null or another length sets the stored length to 0, which
// marks the digest as absent.
void zl_ssl_set_session_digest(const unsigned char* digest, int length) {
    SslState& s = st();
    s.digest_length = digest != nullptr && length == 16 ? 16 : 0;
    if (s.digest_length) std::memcpy(s.digest, digest, 16);
}
// The pointer is never null, even without a digest, so callers have to check the length from
// zl_ssl_get_session_digest_length.
const unsigned char* zl_ssl_get_session_digest() {
    return st().digest;
}
int zl_ssl_get_session_digest_length() {
    return st().digest_length;
}
int zl_ssl_go_value() {
    return st().go_value;
}
const char* zl_ssl_cipher_in_use() {
    return st().cipher_in_use.c_str();
}
int zl_ssl_verified() {
    return st().verified;
}
std::string zl_ssl_peer_common_name() {
    return st().peer_common_name;
}

// Turns the command's qualifiers into settings and returns whether SSL is to be used. The
// authentication bits start again from zero, while in_use is only ever raised here, so a flag set
// earlier stays.
int zl_ssl_get_quals() {
    SslState& s = st();
    s.authentication = 0;
    if (qual_present(kQualAuthenticate)) {
        s.in_use = 1;
        // The words are looked for anywhere in the text: "certificate,name" gives 1 and 2,
        // together 3. The qualifier without a value counts as "all" and gives -1.
        const char* value = qual_text_or(kQualAuthenticate, "all");
        if (std::strstr(value, "certificate") != nullptr) s.authentication |= 1;
        if (std::strstr(value, "name") != nullptr) s.authentication |= 2;
        if (std::strstr(value, "all") != nullptr) s.authentication = -1;
    }
    if (qual_present(kQualEncryption)) s.in_use = 1;
    const char* cipher = qual_text(kQualCipher);
    // A missing cipher qualifier is accepted as the default, so cipher is not null where the error
    // text below is put together.
    if (!cipher_list_of(cipher, &s.cipher)) {
        err_add_text_error(
            (std::string("cipher ") + cipher + " is not offered by TLS 1.2: use AES or default")
                .c_str());
        err_add_error(kZlBadCipher);
        check_error(kEventControl, 0, 0);
    }
    zl_ssl_set_ca_dir(qual_text(kQualCaDirectory));
    zl_ssl_set_ca_file(qual_text(kQualCaFile));
    const char* certificate = qual_text(kQualCertificate);
    zl_ssl_set_certificate(certificate);
    // Naming a certificate asks for SSL. The default certificate filled in just above does not.
    if (certificate != nullptr) s.in_use = 1;
    const char* key = qual_text(kQualKey);
    // A named key takes its phrase from the command or has none. The default key brings its own
    // phrase, which the command's phrase replaces if there is one.
    if (key != nullptr) {
        s.key = std::string(key);
        zl_ssl_set_key_phrase(qual_text(kQualKeyPhrase));
    } else {
        default_key(s);
        if (const char* phrase = qual_text(kQualKeyPhrase)) zl_ssl_set_key_phrase(phrase);
    }
    // Follows the choice of key because the stored phrase is looked up by the key file's name. It
    // also overrides the phrase set above.
    if (const char* scrambled = qual_text(kQualScrambledKeyPhrase); scrambled != nullptr) {
        std::string phrase;
        if (s.key && zls_dec_key_phrase(s.key->c_str(), &phrase)) {
            zl_ssl_set_key_phrase(phrase.c_str());
        } else {
            zl_ssl_set_key_phrase(scrambled);
        }
    }
    if (const char* expected = qual_text(kQualPeerCommonName)) {
        s.expected_name = std::string(expected);
    } else {
        s.expected_name.reset();
    }
    return s.in_use;
}

// Lays the values of the selected rule over those already set. Values the rule does not give stay
// as they are, and authentication bits are added to the present ones, so a rule can ask for more
// checks but not fewer.
int zl_ssl_get_rule_quals() {
    SslState& s = st();
    std::string value;
    if (zllg_rule_value(59, &value)) {
        s.in_use = 1;
        if (value.find("certificate") != std::string::npos) s.authentication |= 1;
        if (value.find("name") != std::string::npos) s.authentication |= 2;
        // A rule that gives the value without text asks for the full check, like the bare
        // qualifier on a command.
        if (value.find("all") != std::string::npos || value.empty()) s.authentication = -1;
    }
    if (zllg_rule_value(81, &value)) cipher_list_of(value.c_str(), &s.cipher);
    if (zllg_rule_value(60, &value)) s.in_use = 1;
    if (zllg_rule_value(61, &value)) s.ca_dir = value;
    if (zllg_rule_value(62, &value)) s.ca_file = value;
    if (zllg_rule_value(58, &value)) {
        s.certificate = value;
        s.in_use = 1;
    }
    if (zllg_rule_value(57, &value)) s.key = value;
    return s.in_use;
}

void zl_ssl_set_rule_params() {
    SslState& s = st();
    if (s.in_use) m_or_session_flags(0x40000);
    // The partner's name is passed on only if its certificate was verified, because an unverified
    // name proves nothing about who is calling.
    if (s.in_use && s.verified) zllg_set_ssl_rule_params(s.peer_common_name.c_str());
}

// Opens the first session from the connecting side and keeps its facts, including the digest that
// zl_ssl_verify_server compares later.
int zl_ssl_connect_to_remote() {
    SslState& s = st();
    s.verify_mode = CVE_VERIFY_PEER;
    if (!set_up(s, false)) return 0;
    // Cleared before the handshake, so that a failure does not leave the result of an earlier
    // session standing.
    s.verified = 0;
    // The server's certificate must name the node of the command, unless the
    // command names the expected name itself.
    if (s.net != nullptr) {
        cv_net_override_socket(s.net, -1);
        cv_net_free_handle(s.net);
        s.net = nullptr;
    }
    // With an expected name the handshake gets no node name to check, and zl_ssl_verify_server
    // compares the expected name with the certificate's common name.
    if (!s.expected_name) {
        const char* node = zllg_get_remote_node();
        if (node != nullptr) s.net = named_connection(node);
    }
    if (!cve_connect(s.handle, s.net)) {
        new_dbg_str(ZLSSL,
                    "zl_ssl_connect_to_remote() - failed to connect via ssl to remote side\n");
        return 0;
    }
    keep_facts(s, true);
    return 1;
}

// Opens a second session with the roles turned round: the side that connected first now accepts.
// The partner's certificate is not asked for, so this session gives no new facts about the
// partner, and the first session's digest is left alone.
int zl_ssl_reconnect_to_server() {
    SslState& s = st();
    s.verify_mode = CVE_VERIFY_NONE;
    std::string common_name = s.peer_common_name;
    int verified = s.verified;
    if (!set_up(s, true) || !cve_accept(s.handle, nullptr)) {
        new_dbg_str(ZLSSL,
                    "zl_ssl_reconnect_to_server() - failed to connect via ssl to remote side\n");
        return 0;
    }
    const char* cipher = cve_get_cipher_in_use(s.handle);
    s.cipher_in_use = cipher != nullptr ? cipher : "";
    // The verification of the server rests on the first session.
    s.peer_common_name = common_name;
    s.verified = verified;
    zlr_print_ssl_session(s.cipher_in_use.c_str());
    return 1;
}

// Accepts the first session on the daemon's side. Its digest and the partner's common name are
// kept for the later steps, such as zl_ssl_set_rule_params.
int zl_ssl_server_connect_1() {
    SslState& s = st();
    s.verify_mode = CVE_VERIFY_REQUIRE_CERT;
    if (!set_up(s, true)) return 0;
    s.verified = 0;
    if (!cve_accept(s.handle, nullptr)) {
        new_dbg_str(ZLSSL,
                    "zl_ssl_server_connect_1() - failed to connect via ssl to remote side\n");
        return 0;
    }
    keep_facts(s, true);
    return 1;
}

// The counterpart of zl_ssl_reconnect_to_server: this side connects although it accepted the first
// time. Verification and name are taken anew, while the digest of the first session is kept.
int zl_ssl_reconnect_to_remote(int drop_certificate) {
    SslState& s = st();
    s.verify_mode = CVE_VERIFY_PEER;
    // Removes the certificate, key and phrase from the settings, so set_up presents none. They
    // stay removed for later sessions until they are set again.
    if (drop_certificate) {
        s.certificate.reset();
        s.key.reset();
        zl_ssl_set_key_phrase(nullptr);
    }
    if (!set_up(s, false) || !cve_connect(s.handle, nullptr)) {
        new_dbg_str(ZLSSL,
                    "zl_ssl_reconnect_to_remote() - failed to connect via ssl to remote side\n");
        return 0;
    }
    keep_facts(s, false);
    return 1;
}

// Checks that the partner saw the same first session, by comparing its digest with ours, and then
// applies the authentication asked for. The first session must have been completed before. Each
// refusal leaves an error on the stack.
int zl_ssl_verify_server(const unsigned char* digest, int length) {
    SslState& s = st();
    // Tested first because the comparison below reads length bytes from the stored digest, which
    // holds 16.
    if (length != s.digest_length) {
        new_dbg_str(ZLSSL, "zl_ssl() - server authorization buf size mismatch\n");
        err_add_error(kZlServAuth);
        return 0;
    }
    if (digest == nullptr || CRYPTO_memcmp(digest, s.digest, static_cast<size_t>(length)) != 0) {
        new_dbg_str(ZLSSL, "zl_ssl() - server authorization buf mismatch\n");
        err_add_error(kZlServAuth);
        return 0;
    }
    int authentication = s.authentication;
    // Giving an expected name asks for the name check by itself, even if no authentication was
    // requested.
    if (s.expected_name) authentication |= 2;
    if (authentication == 0) return 1;
    new_dbg_str(ZLSSL, "zl_ssl() - checking server authentication\n");
    // With -1 this test and the name test both apply. With 2 alone an unverified certificate is
    // not refused at this point.
    if ((authentication & 1) && !s.verified) {
        new_dbg_str(ZLSSL, "zl_ssl() - server cert invalid\n");
        err_add_error(kZlServAuth);
        return 0;
    }
    // The node name was checked against the certificate's names (DNS or IP
    // name, else common name) in the first handshake; an expected name
    // given with peer_common_name is compared with the common name here.
    if ((authentication & 2) && s.expected_name) {
        if (*s.expected_name != s.peer_common_name) {
            err_add_error(kZlFullServAuth);
            return 0;
        }
        new_dbg_str(ZLSSL, "zl_ssl() - server authenticated\n");
    }
    return 1;
}

// Returns the number of bytes the library reports as sent, or -1 without a session or on failure.
int zl_ssl_send(const unsigned char* buffer, int length) {
    SslState& s = st();
    int count = 0;
    if (s.handle == nullptr || !cve_send(s.handle, buffer, length, &count)) return -1;
    return count;
}

// An SSL session can hold deciphered bytes while the socket has nothing to read, so waiting on the
// socket alone could miss data that is already here.
bool zl_ssl_has_pending() {
    SslState& s = st();
    return s.handle != nullptr && cve_has_pending(s.handle) != 0;
}

// Returns the byte count, -1 for a failure or a missing session, and -2 when bytes were asked for
// and none came. A call that fails after delivering 10 bytes still returns 10, so that those bytes
// are not lost.
int zl_ssl_recv(unsigned char* buffer, int length) {
    SslState& s = st();
    int count = 0;
    if (s.handle == nullptr || !cve_recv(s.handle, buffer, length, &count))
        return count > 0 ? count : -1;
    if (count < 0) return -1;
    if (count == 0 && length > 0) return -2;
    return count;
}

// Ends the session but keeps the settings, the connection handle and the facts of the handshake,
// so a reconnect can follow.
void zl_ssl_close() {
    SslState& s = st();
    if (s.handle != nullptr) cve_free_ssl_handle(s.handle);
    s.handle = nullptr;
}

// Releases the session and the connection handle in either case. With all set it also forgets the
// files, cipher, phrase and expected name and switches SSL off. The policy is kept even then.
void zl_ssl_clean(int all) {
    SslState& s = st();
    new_dbg_str(ZLSSL, "zl_ssl() - cleaned with %d\n", all);
    s.drop();
    if (all) {
        s.ca_dir.reset();
        s.ca_file.reset();
        s.cipher.reset();
        s.certificate.reset();
        s.key.reset();
        zl_ssl_set_key_phrase(nullptr);
        s.expected_name.reset();
        s.in_use = 0;
        s.digest_length = 0;
    }
}

}  // namespace zl
