// Line security.
#include "session/zl_sec.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "baselib.h"
#include "baselib/path_names.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "session/login.h"

namespace {

using namespace zl;

// State behind the zls_ functions. The has_ and _set flags record whether a value was given, so a
// cipher name or key counts as present by its flag and not by its content. The line_ fields are
// the ones in use for the current file, while the login_ fields keep what the login brought, so
// that zls_prepare_enc_stuff can fall back on them.
struct SecState {
    unsigned char c1[16] = {};
    unsigned char c2[16] = {};
    unsigned char scratch[16] = {};
    unsigned char joint[16] = {};
    unsigned char mac_key[16] = {};
    int mac_in_use = 0;
    std::string line_cipher;
    bool has_line_cipher = false;
    unsigned char line_key[16] = {};
    bool line_key_set = false;
    unsigned char received_challenge[16] = {};
    unsigned char file_key[16] = {};
    int line_required = 0;
    int partner_encrypts = 0;
    std::string login_cipher;
    bool has_login_cipher = false;
    unsigned char login_key[16] = {};
    bool login_key_set = false;
    int login_required = 0;
    // Owned here: allocated by zls_init_dh and freed by zls_dh_clean or the destructor.
    cve_dh_handle* dh = nullptr;
    std::vector<unsigned char> dh_key;
    int dh_in_use = 0;
    ~SecState() {
        if (dh != nullptr) cve_free_dh_handle(dh);
        wipe_bytes(mac_key, sizeof mac_key);
        wipe_bytes(joint, sizeof joint);
        wipe_bytes(line_key, sizeof line_key);
        wipe_bytes(login_key, sizeof login_key);
        wipe_bytes(file_key, sizeof file_key);
    }
};

ZL_MODULE_FRAME(zls, SecState)

SecState& st() {
    // Serves threads that have no module frame. It is per thread, so two such threads do not mix
    // their challenges and keys.
    static thread_local SecState fallback;
    SecState* s = zls_local_vars();
    return s != nullptr ? *s : fallback;
}

// Joins parts into one MD5 digest. Neither lengths nor separators are added, so the order of the
// add calls is part of the protocol: both sides must feed the same bytes in the same order.
class Md5 {
  public:
    Md5() { MD5Init(&context_); }
    Md5& add(const void* data, size_t length) {
        // Null or empty parts are skipped, which lets callers pass optional parts without a test
        // of their own.
        if (data != nullptr && length > 0)
            MD5Update(&context_, static_cast<const unsigned char*>(data),
                      static_cast<unsigned>(length));
        return *this;
    }
    Md5& add(const std::string& text) { return add(text.data(), text.size()); }
    // Ends the digest and wipes the context, so an object serves for one digest. out needs room
    // for 16 bytes and is written last, so it may overlap a part that was added.
    void finish(unsigned char* out) {
        MD5Final(&context_);
        std::memcpy(out, context_.digest, 16);
        wipe_bytes(&context_, sizeof context_);
    }

  private:
    md5_context context_;
};

// A null source clears the target, which is how the setters below accept null as "no value".
void copy16(unsigned char* out, const unsigned char* in) {
    if (in != nullptr) {
        std::memcpy(out, in, 16);
    } else {
        std::memset(out, 0, 16);
    }
}

std::string encode(const unsigned char* bytes, int count) {
    // Each character carries five bits. For 16 bytes, 128 bits need 26 characters, and the buffer
    // has 8 * 16 / 5 + 8 = 33, which leaves room for the terminating zero that the return relies
    // on.
    std::vector<char> text(static_cast<size_t>(8 * count / 5 + 8));
    nl_EncodeBlock(text.data(), bytes, count);
    return text.data();
}

// Reverses encode. text must not be null, as its length is taken at once. For 26 characters the
// buffer gets 5 * 26 / 8 + 2 = 18 bytes and is then cut to the count the decoder reports. out is
// of no use after a false return.
bool decode(const char* text, std::vector<unsigned char>* out) {
    int length = static_cast<int>(std::strlen(text));
    out->assign(static_cast<size_t>(5 * length / 8 + 2), 0);
    int count = nl_DecodeBlock(out->data(), text, length);
    if (count < 0) return false;
    out->resize(static_cast<size_t>(count));
    return true;
}

// Enciphers text with its terminating zero under "des-cbc" (or another
// cipher) with a phrase, in the 5-bit encoding.
std::string scramble(const char* text, const std::string& phrase, const char* cipher) {
    // The terminating zero is enciphered with the text, so even an empty text gives the cipher one
    // byte to work on, and unscramble can cut its result at that zero.
    size_t length = std::strlen(text) + 1;
    // The 64 spare bytes take what a block cipher adds as padding.
    std::vector<unsigned char> out(length + 64);
    int out_length = 0;
    // A failed cipher call gives an empty string, which callers take as the failure signal.
    if (!cve_encrypt(reinterpret_cast<const unsigned char*>(text), static_cast<int>(length),
                     out.data(), &out_length, cipher,
                     reinterpret_cast<const unsigned char*>(phrase.data()),
                     static_cast<int>(phrase.size()))) {
        return {};
    }
    return encode(out.data(), out_length);
}

bool unscramble(const char* text, const std::string& phrase, const char* cipher, std::string* out) {
    std::vector<unsigned char> bytes;
    // Null, undecodable and empty input end here, before the cipher is called.
    if (text == nullptr || !decode(text, &bytes) || bytes.empty()) return false;
    std::vector<unsigned char> plain(bytes.size() + 64);
    int length = 0;
    if (!cve_decrypt(bytes.data(), static_cast<int>(bytes.size()), plain.data(), &length, cipher,
                     reinterpret_cast<const unsigned char*>(phrase.data()),
                     static_cast<int>(phrase.size()))) {
        return false;
    }
    // The text stops at its terminating zero or, if there is none, at the deciphered length, so
    // the copy cannot run past the data.
    out->assign(reinterpret_cast<const char*>(plain.data()),
                strnlen(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(length)));
    // Clears the working copy of the plain text. The copy in out is the caller's to wipe.
    wipe_bytes(plain.data(), plain.size());
    return true;
}

// Both block functions take their cipher from here, so that enciphering and deciphering agree when
// no name was set.
std::string cipher_or_default(const SecState& s) {
    return s.has_line_cipher ? s.line_cipher : "des-cbc";
}

// Digests the keys in force, both challenges, a label and a count into 16 bytes. The partner must
// arrive at the same value, so order and content here are fixed by the protocol. The label
// separates uses: the same count gives one value under label 3 for the challenge and another under
// label 4 for the file key.
void derive(int label, int count, bool with_cipher, unsigned char* out) {
    SecState& s = st();
    Md5 md5;
    // A line key and a Diffie-Hellman key can both be in force, in which case both go in, the line
    // key first. A key that is not in force adds no bytes.
    if (s.line_key_set) md5.add(s.line_key, 16);
    if (s.dh_in_use && !s.dh_key.empty()) md5.add(s.dh_key.data(), s.dh_key.size());
    md5.add(s.c1, 16).add(s.c2, 16).add(derivation_label(label));
    // Network byte order makes the digest the same on hosts of either byte order: count 258 goes
    // in as the bytes 0, 0, 1, 2.
    uint32_t n = htonl(static_cast<uint32_t>(count));
    md5.add(&n, 4);
    // The cipher name goes in just when the partner has the feature for it, because a digest made
    // with the name on one side alone would not match.
    if (with_cipher && m_partner_has_feature(kFeatCipherCheck) && s.has_line_cipher)
        md5.add(s.line_cipher);
    md5.finish(out);
}

// Reads the first line of a parameter file, trimmed, into line. On failure it leaves the reason on
// the error stack and does not touch line.
bool first_line(const std::string& path, std::string* line) {
    FILE* file = gf_noninheritfopen(path.c_str(), "r");
    if (file == nullptr) {
        err_add_system_error(1);
        err_add_error(kZlDhOpen, path.c_str());
        return false;
    }
    char* text = nullptr;
    // The line comes back in allocated memory, which is released with free on both paths below.
    str_read_next_line(file, &text);
    gf_fclose(file);
    if (text == nullptr || *text == '\0') {
        std::free(text);
        err_add_error(kZlDhRead, path.c_str());
        return false;
    }
    *line = str_trim(text);
    std::free(text);
    return true;
}

// The numbers 1 to 3 are the field numbers that zls_generate_scrambled_key_phrase sets. The row
// count 4 is repeated there and in zls_key_list_count, so a new row means changing both.
const cf_key_def kKeyList[] = {
    {0, "KeySection", CF_TYPE_SECTION, nullptr, 0, 0, nullptr},
    {1, "Key Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Key Material", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Scrambled Key Phrase", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

}  // namespace

namespace zl {

// Draws 16 random bytes without making them a challenge: the caller passes them to zls_set_c1 or
// zls_set_c2. With a null out just the scratch copy is renewed.
void zls_choose_random(unsigned char* out) {
    SecState& s = st();
    cve_get_random_bytes(s.scratch, 16);
    if (out != nullptr) std::memcpy(out, s.scratch, 16);
}

void zls_set_c1(const unsigned char* value) {
    copy16(st().c1, value);
}
void zls_set_c2(const unsigned char* value) {
    copy16(st().c2, value);
}
// The pointer leads into the session state, so the caller must not free it, and it shows later
// changes of the challenge.
const unsigned char* zls_get_c1() {
    return st().c1;
}
const unsigned char* zls_get_c2() {
    return st().c2;
}

// Digests the MAC key followed by whichever of the two challenges and the label are given. Proofs
// and the joint secret are built on it, and they differ by which parts they pass.
void zls_get_enc_cx(const unsigned char* a, const unsigned char* b, const char* label,
                    unsigned char* out) {
    Md5 md5;
    md5.add(st().mac_key, 16);
    if (a != nullptr) md5.add(a, 16);
    if (b != nullptr) md5.add(b, 16);
    if (label != nullptr) md5.add(label, std::strlen(label));
    md5.finish(out);
}

// Makes this side's proof that it knows the MAC key. The daemon covers both challenges and label
// 1, the other side covers c1 alone, so one side's proof does not serve as the other's. The
// challenges concerned must be set first. zls_match_cx is the check at the far end.
void zls_get_proof(unsigned char* out) {
    SecState& s = st();
    if (m_get_side() == kSideDaemon) {
        std::string label = derivation_label(1);
        zls_get_enc_cx(s.c1, s.c2, label.c_str(), out);
    } else {
        zls_get_enc_cx(s.c1, nullptr, nullptr, out);
    }
}

// Sends c2 hidden under the MAC key. A partner with the same key gets it back by the same XOR: a
// c2 byte of 0x5a under a key byte of 0x0f travels as 0x55, and 0x55 with 0x0f gives 0x5a.
void zls_get_masked_c2(unsigned char* out) {
    SecState& s = st();
    for (int i = 0; i < 16; ++i) out[i] = s.c2[i] ^ s.mac_key[i];
}

// Checks the partner's proof and, if it matches, adopts the partner's challenge. random is the
// plain c1 when the daemon calls and the masked c2 when the command side calls. After a return of
// 0 the stored challenges are as before.
int zls_match_cx(const unsigned char* random, const unsigned char* proof) {
    SecState& s = st();
    if (random == nullptr || proof == nullptr) return 0;
    unsigned char expected[16];
    if (m_get_side() == kSideDaemon) {
        zls_get_enc_cx(random, nullptr, nullptr, expected);
        // The comparison takes the same time wherever the first difference lies, so timing does
        // not tell how much of a proof was right.
        if (CRYPTO_memcmp(expected, proof, 16) != 0) return 0;
        std::memcpy(s.c1, random, 16);
        return 1;
    }
    unsigned char c2[16];
    // Removes the mask put on by zls_get_masked_c2. The result stays local until the proof over it
    // matches.
    for (int i = 0; i < 16; ++i) c2[i] = random[i] ^ s.mac_key[i];
    std::string label = derivation_label(1);
    zls_get_enc_cx(s.c1, c2, label.c_str(), expected);
    if (CRYPTO_memcmp(expected, proof, 16) != 0) return 0;
    std::memcpy(s.c2, c2, 16);
    return 1;
}

// Needs the MAC key and both challenges in place, which on the command side means after a
// successful zls_match_cx. Label 2 keeps the secret different from the daemon's proof, which
// covers the same challenges under label 1 and is sent over the line.
void zls_create_joint_secret() {
    SecState& s = st();
    std::string label = derivation_label(2);
    zls_get_enc_cx(s.c1, s.c2, label.c_str(), s.joint);
}

void zls_set_joint_secret(const unsigned char* value) {
    copy16(st().joint, value);
}

const unsigned char* zls_get_joint_secret() {
    return st().joint;
}

// Turns a phrase into the 16-byte MAC key through a salted digest. Null clears the key. The trace
// shows the length of the phrase and not its text.
void zls_set_mac_phrase(const char* phrase) {
    SecState& s = st();
    if (phrase == nullptr) {
        std::memset(s.mac_key, 0, 16);
        return;
    }
    new_dbg_str(ZLSEC, "zls_set_mac_phrase() - <%d>\n", static_cast<int>(std::strlen(phrase)));
    Md5().add(mac_salt()).add(phrase, std::strlen(phrase)).finish(s.mac_key);
}

void zls_set_mac_key(const unsigned char* key) {
    copy16(st().mac_key, key);
}

const unsigned char* zls_get_mac_key() {
    return st().mac_key;
}

// The MAC key has no flag of its own: a key cleared through either setter compares equal to kNone
// and is reported as not set.
bool zls_mac_phrase_set() {
    static const unsigned char kNone[16] = {};
    return std::memcmp(st().mac_key, kNone, 16) != 0;
}

// Just records the state for callers. zls_calc_mac computes a MAC whatever this flag says.
void zls_set_mac_in_use(int flag) {
    st().mac_in_use = flag;
}

int zls_get_mac_in_use() {
    return st().mac_in_use;
}

// Digests twice with the joint secret in front: first over the sequence number and the data, then
// over that result. The sequence number gives equal buffers at different places in the stream
// different MACs. The joint secret must be in place and length must not be negative, as it is
// converted to an unsigned size.
void zls_calc_mac(const unsigned char* buffer, int length, int sequence, unsigned char* out) {
    SecState& s = st();
    new_dbg_str(ZLSEC, "zls_calc_mac() - buf len is %d , msg_seq is %d\n", length, sequence);
    unsigned char inner[16];
    uint32_t n = htonl(static_cast<uint32_t>(sequence));
    Md5().add(s.joint, 16).add(&n, 4).add(buffer, static_cast<size_t>(length)).finish(inner);
    Md5().add(s.joint, 16).add(inner, 16).finish(out);
}

// Null means no cipher was chosen, and the getter then returns null. An empty name still counts as
// chosen.
void zls_set_line_cipher(const char* name) {
    SecState& s = st();
    s.has_line_cipher = name != nullptr;
    s.line_cipher = name != nullptr ? name : "";
}

// The pointer stays good until the cipher name is next set or reset.
const char* zls_get_line_cipher() {
    SecState& s = st();
    return s.has_line_cipher ? s.line_cipher.c_str() : nullptr;
}

// Sets the cipher in use as well, so the login choice holds at once and can be restored for later
// files after a rule has replaced it.
void zls_set_login_line_cipher(const char* name) {
    SecState& s = st();
    s.has_login_cipher = name != nullptr;
    s.login_cipher = name != nullptr ? name : "";
    zls_set_line_cipher(name);
}

const char* zls_get_login_line_cipher() {
    SecState& s = st();
    return s.has_login_cipher ? s.login_cipher.c_str() : nullptr;
}

// Derives the line key from the phrase and the cipher name. The cipher must therefore be set
// first: changing it afterwards does not renew the key, and a partner who used another name gets
// another key. Null removes the key.
void zls_set_line_phrase(const char* phrase) {
    SecState& s = st();
    if (phrase == nullptr) {
        std::memset(s.line_key, 0, 16);
        s.line_key_set = false;
        return;
    }
    // The default has to be in place before the digest below takes in the cipher name.
    if (!s.has_line_cipher) zls_set_line_cipher("des-cbc");
    new_dbg_str(ZLSEC, "zls_set_line_phrase() - cipher <%d> , phrase <%d>\n",
                static_cast<int>(s.line_cipher.size()), static_cast<int>(std::strlen(phrase)));
    Md5().add(line_salt()).add(s.line_cipher).add(phrase, std::strlen(phrase)).finish(s.line_key);
    s.line_key_set = true;
}

// Takes a key that is already derived, so no salt or cipher name is mixed in. Null clears the line
// key together with the login key, which zls_reset relies on.
void zls_set_login_line_key(const unsigned char* key) {
    SecState& s = st();
    if (key == nullptr) {
        std::memset(s.line_key, 0, 16);
        std::memset(s.login_key, 0, 16);
        s.line_key_set = s.login_key_set = false;
        return;
    }
    std::memcpy(s.line_key, key, 16);
    std::memcpy(s.login_key, key, 16);
    s.line_key_set = s.login_key_set = true;
}

// Null tells the caller that no key is set, so the result must be tested before use.
const unsigned char* zls_get_line_key() {
    SecState& s = st();
    return s.line_key_set ? s.line_key : nullptr;
}

const unsigned char* zls_get_login_line_key() {
    SecState& s = st();
    return s.login_key_set ? s.login_key : nullptr;
}

void zls_set_line_encryption_required(int flag) {
    new_dbg_str(ZLSEC, "setting line enc must flag to <%d>\n", flag);
    st().line_required = flag;
}

int zls_get_line_encryption_required() {
    return st().line_required;
}

void zls_set_login_line_encryption_required(int flag) {
    new_dbg_str(ZLSEC, "setting login line enc must flag to <%d>\n", flag);
    st().login_required = flag;
}

int zls_get_login_line_encryption_required() {
    return st().login_required;
}

void zls_set_partner_encrypts(int flag) {
    st().partner_encrypts = flag;
}

int zls_get_partner_encrypts() {
    return st().partner_encrypts;
}

// A demand from either side is enough: the condition groups as (partner_encrypts or
// line_required), and the result is 1 or 0.
int zls_encryption_in_effect() {
    SecState& s = st();
    return s.partner_encrypts || s.line_required ? 1 : 0;
}

// Diffie-Hellman counts from the end of zls_init_dh, before the session key itself has been
// computed.
bool zls_line_key_or_dh() {
    SecState& s = st();
    return s.line_key_set || s.dh_in_use;
}

// Settles the daemon's cipher, phrase and requirement for the next file. For cipher and phrase a
// rule value comes first and the login value second. It can run before each file, since the login
// values are kept apart and are not changed here.
void zls_prepare_enc_stuff() {
    if (m_get_side() != kSideDaemon) return;
    SecState& s = st();
    new_dbg_str(ZLSEC, "zls_prepare_enc_stuff()\n");
    std::string value;
    // The cipher is settled before the phrase because zls_set_line_phrase digests the cipher name
    // into the key.
    if (zllg_rule_value(51, &value)) {
        new_dbg_str(ZLSEC, "using defined line cipher\n");
        zls_set_line_cipher(value.c_str());
    } else if (s.has_login_cipher) {
        new_dbg_str(ZLSEC, "using login line cipher\n");
        zls_set_line_cipher(s.login_cipher.c_str());
    }
    if (zllg_rule_value(52, &value)) {
        new_dbg_str(ZLSEC, "using defined line phrase\n");
        zls_set_line_phrase(value.c_str());
    } else if (s.login_key_set) {
        new_dbg_str(ZLSEC, "using login line phrase\n");
        // The login key is already derived and is copied as it stands. A cipher name taken from a
        // rule above does not alter it.
        std::memcpy(s.line_key, s.login_key, 16);
        s.line_key_set = true;
    } else {
        // Clears a key left by an earlier rule, which would otherwise carry over to this file.
        zls_set_line_phrase(nullptr);
    }
    // The presence of rule value 53 decides, whatever its text. The result replaces the earlier
    // requirement, so a demand made by one rule does not last into the next file.
    s.line_required = zllg_rule_value(53, &value) || s.login_required ? 1 : 0;
}

int zls_check_line_settings() {
    if (m_get_side() != kSideDaemon) return 1;
    SecState& s = st();
    // Asking for encryption needs something to encipher with: a line key or Diffie-Hellman. With
    // either in force the request becomes a requirement.
    if (qual_present(kQualLineEncryption)) {
        if (!s.line_key_set && !s.dh_in_use) {
            err_add_error(kZlEncMismatch);
            return 0;
        }
        s.line_required = 1;
        return 1;
    }
    if (s.line_required && !qual_present(kQualLinePhrase) && !s.dh_in_use) {
        err_add_error(kZlEncMismatch);
        return 0;
    }
    return 1;
}

// Decides whether a file from the partner can be taken, and readies its key. The challenge must
// have been stored by zls_set_received_challenge, and count must be the number the partner used,
// since it goes into both the challenge and the file key.
int zls_check_received_file(int count) {
    SecState& s = st();
    // Comes first because the rules can change the line key and cipher from which the expected
    // challenge is made.
    if (m_get_side() == kSideDaemon) zls_prepare_enc_stuff();
    if (s.partner_encrypts && !s.line_key_set && !s.dh_in_use) {
        err_add_error(0x3199);  // PHRMISMATCH
        return 0;
    }
    if (zls_encryption_in_effect()) {
        unsigned char expected[16];
        zls_get_line_challenge(count, expected);
        // Equal challenges show that both sides hold the same keys, so a wrong phrase is found
        // here and not later as unreadable data.
        if (CRYPTO_memcmp(expected, s.received_challenge, 16) != 0) {
            err_add_error(kZlEncMismatch);
            return 0;
        }
        // Reached after a matching challenge, so a refused file leaves the former file key in
        // place.
        zls_calc_file_key(count);
    }
    return 1;
}

// Mixes in the cipher name where the partner supports it, so that a difference in cipher shows up
// as a challenge mismatch.
void zls_get_line_challenge(int count, unsigned char* out) {
    derive(3, count, true, out);
}

// Must run before zls_encrypt_block or zls_decrypt_block, which take the key from the state. A new
// count gives a new key.
void zls_calc_file_key(int count) {
    derive(4, count, false, st().file_key);
}

const unsigned char* zls_get_file_key() {
    return st().file_key;
}

void zls_set_received_challenge(const unsigned char* value) {
    copy16(st().received_challenge, value);
}

// Keeps the challenges, the MAC key, the joint secret and the file key, so what the handshake
// agreed on outlives the reset.
void zls_reset() {
    SecState& s = st();
    s.mac_in_use = 0;
    s.line_required = 0;
    s.partner_encrypts = 0;
    s.login_required = 0;
    s.has_line_cipher = false;
    s.line_cipher.clear();
    s.has_login_cipher = false;
    s.login_cipher.clear();
    zls_set_login_line_key(nullptr);
    zls_dh_clean();
}

// Loads the two parameters and makes this side's key pair. Diffie-Hellman counts as in use once
// the last of these steps has worked. After a failure the handle stays allocated for a second try
// or for zls_dh_clean.
int zls_init_dh(const char* directory) {
    SecState& s = st();
    new_dbg_str(ZLSEC, "zls_init_dh() - primes dir is <%s>\n", or_null(directory));
    if (s.dh == nullptr && !cve_allocate_dh_handle(&s.dh)) return 0;
    std::string dir;
    // A null directory means the installation root. The files dh_p.dat and dh_g.dat are looked for
    // directly in the chosen directory.
    if (directory != nullptr) {
        dir = vx::names::tidy_root(directory, vx::names::Form::kUnix);
    } else {
        char root[513] = {};
        if (!fs_read_zephlane_root(root, sizeof root)) return 0;
        dir = root;
    }
    std::string p;
    std::string g;
    if (!first_line(dir + "/dh_p.dat", &p) || !first_line(dir + "/dh_g.dat", &g)) return 0;
    if (!cve_set_dh_p(s.dh, p.c_str()) || !cve_set_dh_g(s.dh, g.c_str())) return 0;
    if (!cve_generate_dh_pub_key(s.dh)) return 0;
    s.dh_in_use = 1;
    if (m_get_side() == kSideDaemon && !s.has_line_cipher) zls_set_line_cipher("des-cbc");
    return 1;
}

// Gives the public key in the 5-bit encoding that zls_compute_session_key reads at the other end.
// The size is asked for first, to fit the buffer. An empty string means no handle or a failed
// call.
std::string zls_get_dh_pub_key() {
    SecState& s = st();
    int size = 0;
    if (s.dh == nullptr || !cve_get_dh_bn_pub_key_size(s.dh, &size) || size <= 0) return {};
    std::vector<unsigned char> key(static_cast<size_t>(size));
    if (!cve_get_dh_pub_key(s.dh, key.data())) return {};
    return encode(key.data(), size);
}

// Joins the partner's encoded public key with this side's own key pair, so zls_init_dh has to come
// first. From success on, derive mixes the session key into challenges and file keys.
int zls_compute_session_key(const char* text) {
    SecState& s = st();
    std::vector<unsigned char> peer;
    if (s.dh == nullptr || text == nullptr || !decode(text, &peer)) return 0;
    if (!cve_compute_dh_session_key(s.dh, peer.data(), static_cast<int>(peer.size()))) return 0;
    const unsigned char* key = nullptr;
    int length = 0;
    if (!cve_get_dh_session_key(s.dh, &key, &length) || key == nullptr) {
        err_add_error(kZlMalloc);
        return 0;
    }
    // Keeps a copy, because the key pointer came from the handle and this code neither owns nor
    // frees that memory.
    s.dh_key.assign(key, key + length);
    return 1;
}

// Can be called at any time, even twice: the handle is set to null after it is freed. derive
// leaves the Diffie-Hellman key out from then on.
void zls_dh_clean() {
    SecState& s = st();
    if (s.dh != nullptr) cve_free_dh_handle(s.dh);
    s.dh = nullptr;
    wipe_bytes(s.dh_key.data(), s.dh_key.size());
    s.dh_key.clear();
    s.dh_in_use = 0;
}

bool zls_dh_in_use() {
    return st().dh_in_use != 0;
}

// Ties the scrambled password to this session by starting the cipher phrase with c1, so the same
// password scrambles differently under another challenge. c1 must be set first. A null password is
// treated as an empty one.
std::string zls_scramble_password(const char* password) {
    SecState& s = st();
    // The length is given because a challenge may contain zero bytes, which would end a plain C
    // string early.
    std::string phrase(reinterpret_cast<const char*>(s.c1), 16);
    phrase += handshake_scramble_text();
    std::string out = scramble(password != nullptr ? password : "", phrase, "des-cbc");
    wipe_string(phrase);
    if (out.empty()) err_add_error(kZlScrmPsw);
    return out;
}

// Takes the challenge from the caller and not from the state. It must be the c1 the sender used,
// or the phrase will differ.
bool zls_unscramble_password(const char* text, const unsigned char* c1, std::string* out) {
    std::string phrase;
    if (c1 != nullptr) phrase.assign(reinterpret_cast<const char*>(c1), 16);
    phrase += handshake_scramble_text();
    bool ok = unscramble(text, phrase, "des-cbc", out);
    wipe_string(phrase);
    if (!ok) err_add_error(kZlUScrmPsw, text != nullptr ? text : "");
    return ok;
}

// Uses a fixed phrase without a challenge, so the result can be made in one run and read by
// zls_unscramble_command_password in another.
std::string zls_generate_scrambled_password(const char* password) {
    std::string out =
        scramble(password != nullptr ? password : "", command_scramble_text(), "des-cbc");
    if (out.empty()) err_add_error(kZlScrmPsw);
    return out;
}

bool zls_unscramble_command_password(const char* text, std::string* out) {
    bool ok = unscramble(text, command_scramble_text(), "des-cbc", out);
    if (!ok) err_add_error(kZlUScrmPsw, text != nullptr ? text : "");
    return ok;
}

// Enciphers the key phrase given on the command and prints it with its material. Returns 0 when
// the key name or phrase is absent or the cipher fails.
int zls_generate_scrambled_key_phrase() {
    const char* key_name = qual_text(kQualKey);
    const char* phrase = qual_text(kQualKeyPhrase);
    if (key_name == nullptr) {
        new_dbg_str(ZLSEC, "zls_generate_scrambled_key_phrase() - no key name\n");
        return 0;
    }
    if (phrase == nullptr) {
        new_dbg_str(ZLSEC, "zls_generate_scrambled_key_phrase() - no key phrase\n");
        return 0;
    }
    unsigned char material[16];
    // A secret phrase makes the material repeatable: the same secret and key name give the same 16
    // bytes in each run. Otherwise the material is random and differs each time.
    if (const char* secret = qual_text(kQualSecretKeyPhrase); secret != nullptr) {
        Md5()
            .add(secret, std::strlen(secret))
            .add(key_name, std::strlen(key_name))
            .finish(material);
    } else {
        cve_get_random_bytes(material, 16);
    }
    std::string material_text = encode(material, 16);
    std::string scrambled =
        scramble(phrase, std::string(reinterpret_cast<const char*>(material), 16), "des3");
    wipe_bytes(material, sizeof material);
    if (scrambled.empty()) return 0;
    if (const char* file = qual_text(kQualExportScrambledKeyPhrase); file != nullptr) {
        conf_handle* handle = nullptr;
        if (conf_allocate_handle(&handle) && conf_set_table(handle, kKeyList, 4)) {
            conf_set_string_field_by_const(handle, 1, key_name);
            conf_set_string_field_by_const(handle, 2, material_text.c_str());
            conf_set_string_field_by_const(handle, 3, scrambled.c_str());
            conf_write(handle, file);
        }
        // Outside the block above because the handle can be allocated even when setting the table
        // failed.
        if (handle != nullptr) conf_free_handle(&handle);
    }
    std::printf("Zephlane private key phrase encrypting output :\n\n");
    std::printf("Scrambled key phrase is %s\n", scrambled.c_str());
    std::printf("Scrambled key material is %s\n", material_text.c_str());
    std::fflush(stdout);
    return 1;
}

namespace {

// The stored phrase of a key file is named after the file's base name.
std::string key_phrase_base(const char* key_file) {
    // Either kind of slash ends the directory part, and just the last extension is cut:
    // "/keys/site.old.pem" becomes "site.old". Key files that share a base name therefore share
    // one stored entry.
    std::string base = key_file;
    size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    return base;
}

bool set_user_value(const std::string& name, const std::string& value) {
    // The size includes the terminating zero, as is usual for a REG_SZ value: a text of 26
    // characters is stored with size 27.
    return new_reg_set_key_value(kEngineKey, name.c_str(), REG_SZ, value.c_str(),
                                 static_cast<uint32_t>(value.size() + 1), REG_ROOT_CURRENT_USER,
                                 0) != 0;
}

// Removing a value that is not there is no failure.
bool delete_user_value(const std::string& name) {
    // A missing value is an expected case, so the error its lookup may leave is taken back. An
    // error from the delete itself stays on the stack.
    ErrorStackSaver keep;
    char* buffer = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kEngineKey, name.c_str(), &buffer, &count, REG_ROOT_CURRENT_USER)) {
        keep.restore();
        return true;
    }
    new_reg_free(&buffer);
    return new_reg_delete_value(kEngineKey, name.c_str(), REG_ROOT_CURRENT_USER) != 0;
}

}  // namespace

// Stores two values under the base name, the random material and the phrase enciphered with it.
// zls_dec_key_phrase needs both, along with the same cipher name.
bool zls_store_key_phrase(const char* key_file, const std::string& phrase) {
    std::string base = key_phrase_base(key_file);
    unsigned char material[16];
    cve_get_random_bytes(material, sizeof material);
    std::string material_text = encode(material, sizeof material);
    std::string scrambled =
        scramble(phrase.c_str(), std::string(reinterpret_cast<const char*>(material), 16), "des3");
    wipe_bytes(material, sizeof material);
    bool stored = !scrambled.empty() && set_user_value(base + "_material", material_text) &&
                  set_user_value(base + "_phrase", scrambled);
    wipe_string(material_text);
    return stored;
}

bool zls_forget_key_phrase(const char* key_file) {
    std::string base = key_phrase_base(key_file);
    // The phrase goes first: if it cannot be removed, the material is left too and the pair stays
    // readable.
    return delete_user_value(base + "_phrase") && delete_user_value(base + "_material");
}

bool zls_dec_key_phrase(const char* key_file, std::string* out) {
    if (key_file == nullptr || out == nullptr) {
        new_dbg_str(ZLSEC, "zls_dec_key_phrase() - bad params\n");
        return false;
    }
    std::string base = key_phrase_base(key_file);
    auto read_user = [&](const std::string& name, std::string* value) {
        ErrorStackSaver keep;
        char* buffer = nullptr;
        uint32_t count = 0;
        if (!new_reg_get_key_value(kEngineKey, name.c_str(), &buffer, &count,
                                   REG_ROOT_CURRENT_USER)) {
            keep.restore();
            return false;
        }
        // The length is bounded by count, so a stored value without a terminating zero is still
        // read correctly.
        value->assign(buffer, strnlen(buffer, count));
        new_reg_free(&buffer);
        return true;
    };
    std::string phrase_text;
    std::string material_text;
    if (!read_user(base + "_phrase", &phrase_text)) {
        new_dbg_str(ZLSEC,
                    "zls_dec_key_phrase() - failed to get private key phrase from registry\n");
        return false;
    }
    if (!read_user(base + "_material", &material_text)) {
        new_dbg_str(ZLSEC, "zls_dec_key_phrase() - failed to get material\n");
        return false;
    }
    std::vector<unsigned char> material;
    // The first 16 bytes are the cipher phrase, so shorter material cannot be used and is refused.
    if (!decode(material_text.c_str(), &material) || material.size() < 16) return false;
    return unscramble(phrase_text.c_str(),
                      std::string(reinterpret_cast<const char*>(material.data()), 16), "des3", out);
}

// Uses the 16-byte file key from the last zls_calc_file_key. output must have room for the data
// and the padding of the cipher, as its size is not passed in or checked here.
bool zls_encrypt_block(const unsigned char* input, int length, unsigned char* output,
                       int* output_length) {
    SecState& s = st();
    std::string cipher = cipher_or_default(s);
    return cve_encrypt(input, length, output, output_length, cipher.c_str(), s.file_key, 16) != 0;
}

bool zls_decrypt_block(const unsigned char* input, int length, unsigned char* output,
                       int* output_length) {
    SecState& s = st();
    std::string cipher = cipher_or_default(s);
    return cve_decrypt(input, length, output, output_length, cipher.c_str(), s.file_key, 16) != 0;
}

const cf_key_def* zls_key_list_table() {
    return kKeyList;
}

int zls_key_list_count() {
    return 4;
}

}  // namespace zl
