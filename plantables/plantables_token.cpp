// The trusted token of scheduler sessions: an MD5 digest over the session's
// identity and a secret text that the connection server and the scheduler
// share. The secret is made once per installation, at random, in a file
// only root may read.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "keytables.h"
#include "plantables_internal.h"

namespace {

constexpr const char kSecretFile[] = "scheduler_token.key";
constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string secret_path() {
    const char* dir = keytables_get_config_dir();
    return dir != nullptr ? std::string(dir) + "/" + kSecretFile : std::string();
}

// A secret file is only trusted when nobody but its owner, root or the
// caller, could have written or read it.
bool trustworthy(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_uid != 0 && info.st_uid != geteuid()) return false;
    return (info.st_mode & 077) == 0 && info.st_size == SA_TOKEN_SECRET_LENGTH;
}

bool read_secret(const std::string& path, char* secret) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = trustworthy(fd) && read(fd, secret, SA_TOKEN_SECRET_LENGTH) == SA_TOKEN_SECRET_LENGTH;
    close(fd);
    if (!ok) errno = EPERM;
    return ok;
}

bool create_secret(const std::string& path) {
    unsigned char random[SA_TOKEN_SECRET_LENGTH];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
    char text[SA_TOKEN_SECRET_LENGTH];
    for (size_t i = 0; i < sizeof text; ++i)
        text[i] = kAlphabet[random[i] % (sizeof kAlphabet - 1)];
    std::string temporary = path + ".temp";
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, text, sizeof text) == static_cast<ssize_t>(sizeof text) && fsync(fd) == 0;
    close(fd);
    // A link keeps a secret another process made first.
    ok = ok && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(temporary.c_str());
    return ok;
}

void put32(md5_context* context, int32_t value) {
    unsigned char bytes[4] = {static_cast<unsigned char>(value & 0xFF),
                              static_cast<unsigned char>((value >> 8) & 0xFF),
                              static_cast<unsigned char>((value >> 16) & 0xFF),
                              static_cast<unsigned char>((value >> 24) & 0xFF)};
    MD5Update(context, bytes, sizeof bytes);
}

void put_text(md5_context* context, const char* text) {
    if (text != nullptr)
        MD5Update(context, reinterpret_cast<const unsigned char*>(text),
                  static_cast<unsigned int>(std::strlen(text)));
}

}  // namespace

extern "C" {

int sa_get_token_secret(char* secret) {
    if (secret == nullptr) return plantables::bad_parameter(1);
    std::string path = secret_path();
    if (path.empty()) {
        err_add_error(PLANTABLES_ERR_PARAM, 1);
        return 0;
    }
    if (read_secret(path, secret)) return 1;
    if (errno == ENOENT && create_secret(path) && read_secret(path, secret)) return 1;
    err_add_system_error(0);
    err_add_text_error("cannot read the scheduler's token secret");
    return 0;
}

int sa_make_trusted_token(const char* user, const char* password, const char* domain,
                          int32_t privileged_value, int32_t token_type, char* token,
                          uint32_t token_size) {
    if (token == nullptr || token_size < SA_TRUSTED_TOKEN_SIZE) return plantables::bad_parameter(6);
    char secret[SA_TOKEN_SECRET_LENGTH];
    if (!sa_get_token_secret(secret)) return 0;
    md5_context context;
    MD5Init(&context);
    put_text(&context, user);
    put_text(&context, password);
    put_text(&context, domain);
    put32(&context, privileged_value);
    put32(&context, token_type);
    MD5Update(&context, reinterpret_cast<const unsigned char*>(secret), sizeof secret);
    MD5Final(&context);
    explicit_bzero(secret, sizeof secret);
    // Every byte of the digest, in hexadecimal: a zero byte inside it must
    // not make the token shorter, and so easier to guess.
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof context.digest; ++i) {
        token[2 * i] = kHex[context.digest[i] >> 4];
        token[2 * i + 1] = kHex[context.digest[i] & 0x0F];
    }
    token[SA_TRUSTED_TOKEN_SIZE - 1] = '\0';
    explicit_bzero(&context, sizeof context);
    return 1;
}

int sa_trusted_token_matches(const char* user, const char* password, const char* domain,
                             int32_t privileged_value, int32_t token_type, const char* token) {
    if (token == nullptr || std::strlen(token) != SA_TRUSTED_TOKEN_SIZE - 1) return 0;
    char expected[SA_TRUSTED_TOKEN_SIZE];
    if (!sa_make_trusted_token(user, password, domain, privileged_value, token_type, expected,
                               sizeof expected))
        return 0;
    // The whole token, in a time that does not tell how much of it matched.
    bool equal = CRYPTO_memcmp(expected, token, SA_TRUSTED_TOKEN_SIZE - 1) == 0;
    explicit_bzero(expected, sizeof expected);
    return equal ? 1 : 0;
}

}  // extern "C"
