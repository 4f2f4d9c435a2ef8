// The logon proof of a job's owner: what the scheduler keeps, in the job's
// file, of a logon that proved the owner's password when the job was taken.
// The first start of the job's stage moments later checks the owner's
// account again, not the password: the proof is a digest, under the
// scheduler's own secret, over the job id, the owner's name, domain and
// password, the time of the logon and the owner's shadow entry as it was
// when the password was proved (its password field and dates). So a job
// file written by anyone but the scheduler, or changed since, or kept too
// long, carries none that holds, and neither does one whose owner's
// password was changed or whose account was locked since. A session keeps
// only a digest of that entry, to tell at a later submission whether its
// logon still holds.
#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <plantables.h>
#include <shadow.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "store/store.h"

namespace jobplanner {

namespace {

constexpr char kVersion[] = "2";
constexpr char kPurpose[] = "vantorix job start logon proof";

constexpr char kMarkPurpose[] = "vantorix logon account mark";

std::string to_hex(const unsigned char* bytes, unsigned int length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[bytes[i] >> 4]);
        hex.push_back(kHex[bytes[i] & 0x0F]);
    }
    return hex;
}

bool digest(const std::string& id, const std::string& user, const std::string& domain,
            const std::string& password, const std::string& mark, long long at, std::string* hex) {
    char secret[SA_TOKEN_SECRET_LENGTH];
    if (!sa_get_token_secret(secret)) return false;
    std::string text;
    for (const std::string* part : {&id, &user, &domain, &password, &mark}) {
        text += *part;
        text.push_back('\0');
    }
    text = std::string(kPurpose) + '\0' + text + std::to_string(at);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool made = HMAC(EVP_sha256(), secret, sizeof secret,
                     reinterpret_cast<const unsigned char*>(text.data()), text.size(), out,
                     &length) != nullptr;
    explicit_bzero(secret, sizeof secret);
    explicit_bzero(text.data(), text.size());
    if (made) *hex = to_hex(out, length);
    explicit_bzero(out, sizeof out);
    return made;
}

void wipe(std::string* text) {
    explicit_bzero(text->data(), text->size());
    text->clear();
}

// The account's local shadow entry; the buffer holds its texts.
bool shadow_entry(const std::string& user, spwd* entry, std::string* buffer) {
    if (user.empty()) return false;
    buffer->assign(16384, '\0');
    spwd* found = nullptr;
    return getspnam_r(user.c_str(), entry, buffer->data(), buffer->size(), &found) == 0 &&
           found != nullptr;
}

}  // namespace

bool account_mark(const std::string& user, std::string* mark) {
    wipe(mark);
    spwd entry{};
    std::string buffer;
    // No local entry, no password, or a lock mark ("!", "*"): nothing holds.
    bool usable = shadow_entry(user, &entry, &buffer) && entry.sp_pwdp != nullptr &&
                  entry.sp_pwdp[0] != '\0' && entry.sp_pwdp[0] != '!' && entry.sp_pwdp[0] != '*';
    if (usable) {
        *mark = entry.sp_pwdp;
        for (long field : {entry.sp_lstchg, entry.sp_max, entry.sp_inact, entry.sp_expire})
            *mark += "\n" + std::to_string(field);
    }
    explicit_bzero(buffer.data(), buffer.size());
    return usable;
}

bool has_local_shadow_entry(const std::string& user) {
    spwd entry{};
    std::string buffer;
    bool found = shadow_entry(user, &entry, &buffer);
    explicit_bzero(buffer.data(), buffer.size());
    return found;
}

std::string account_mark_digest(const std::string& mark) {
    if (mark.empty()) return std::string();
    std::string text = std::string(kMarkPurpose) + '\0' + mark;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool made = EVP_Digest(text.data(), text.size(), out, &length, EVP_sha256(), nullptr) == 1;
    wipe(&text);
    std::string hex = made ? to_hex(out, length) : std::string();
    OPENSSL_cleanse(out, sizeof out);
    return hex;
}

bool logon_against_mark(const char* domain, const char* user, const char* password,
                        std::string* mark) {
    std::string before;
    bool marked = account_mark(user, &before);
    bool logged_on = env_check_user_context(domain, user, password) != 0;
    if (!logged_on || !marked || !account_mark(user, mark) || *mark != before) wipe(mark);
    wipe(&before);
    return logged_on;
}

bool password_matches_mark(const std::string& password, const std::string& mark) {
    if (password.empty()) return false;
    std::string hash = mark.substr(0, mark.find('\n'));
    auto data = std::make_unique<crypt_data>();
    const char* made = crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof *data);
    bool matches = made != nullptr && std::strlen(made) == hash.size() &&
                   CRYPTO_memcmp(made, hash.data(), hash.size()) == 0;
    OPENSSL_cleanse(data.get(), sizeof *data);
    wipe(&hash);
    return matches;
}

std::string make_logon_proof(const std::string& id, const std::string& user,
                             const std::string& domain, const std::string& password,
                             const std::string& mark, long long at) {
    std::string hex;
    if (password.empty() || mark.empty() || !digest(id, user, domain, password, mark, at, &hex)) {
        err_clear_error_stack();
        return std::string();
    }
    return std::string(kVersion) + ":" + std::to_string(at) + ":" + hex;
}

bool logon_proof_holds(const std::string& proof, const std::string& id, const std::string& user,
                       const std::string& domain, const std::string& password,
                       const std::string& mark, long long now) {
    if (password.empty() || mark.empty()) return false;
    size_t first = proof.find(':');
    size_t second = first == std::string::npos ? first : proof.find(':', first + 1);
    if (second == std::string::npos || proof.compare(0, first, kVersion) != 0) return false;
    std::string time_text = proof.substr(first + 1, second - first - 1);
    if (time_text.empty() || time_text.find_first_not_of("0123456789") != std::string::npos ||
        time_text.size() > 18)
        return false;
    long long at = std::strtoll(time_text.c_str(), nullptr, 10);
    // Only a logon of the last moments, never one from the future (a clock
    // set back).
    if (now < at || now - at > kLogonProofSeconds) return false;
    std::string expected;
    if (!digest(id, user, domain, password, mark, at, &expected)) {
        err_clear_error_stack();
        return false;
    }
    std::string given = proof.substr(second + 1);
    return given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace jobplanner
