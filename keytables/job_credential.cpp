// The job credential a stage finds in VX_JOB_USER_CR: the job's unique id
// followed by its owner's password (and the terminator), DES-enciphered
// under the installation's job credential phrase and written as 5-bit text.
// The scheduler makes it for each stage it starts; the job engine and the
// distribution coordinator read the password back to act as the owner.
//
// The id in front binds a credential to its job: one copied from another
// job's environment is refused. The enciphering is obfuscation, not
// protection; the phrase is a setting whose default every installation has
// always used, so schedulers and engines of one installation agree.
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "utils/settings.h"

namespace {

constexpr const char* kPhraseSetting = "JobCredKeyPhrase";
constexpr const char* kDefaultPhrase = "Kebrun";
// The longest text whose bytes cv_desdec still takes.
constexpr size_t kMaxCredentialText = static_cast<size_t>(DES_MAX_CIPHER) * 8 / 5 + 1;

void wipe(std::string* text) {
    explicit_bzero(text->data(), text->size());
}

// A terminated heap copy of length bytes of text, made without a
// temporary that would keep a secret unwiped.
char* heap_copy(const char* text, size_t length, const char* function) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) {
        kt::memory_error(function, "job_credential", __LINE__);
        return nullptr;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

bool refuse(const char* why) {
    err_add_error(ERR_GEN_GENERAL, why);
    return false;
}

// The plain text (id, password, terminator) of a credential; false with the
// reason on the stack.
bool decipher(const char* credential, std::string* plain) {
    size_t length = strnlen(credential, kMaxCredentialText + 1);
    if (length > kMaxCredentialText) return refuse("the job credential is too long");
    std::string bytes(length * 5 / 8 + 1, '\0');
    int count = nl_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()), credential,
                               static_cast<int>(length));
    if (count < 1) return refuse("the job credential is not in its enciphered form");
    std::string phrase = kt::product_setting(kPhraseSetting, kDefaultPhrase);
    unsigned char* clear = nullptr;
    int size = cv_desdec(reinterpret_cast<const unsigned char*>(bytes.data()), count,
                         phrase.c_str(), &clear);
    wipe(&phrase);
    if (size < 0 || clear == nullptr) return refuse("cannot decipher the job credential");
    const char* text = reinterpret_cast<const char*>(clear);
    plain->assign(text, strnlen(text, static_cast<size_t>(size)));
    explicit_bzero(clear, static_cast<size_t>(size));
    cv_free(&clear);
    return true;
}

}  // namespace

extern "C" {

KEYTABLES_API int keytables_make_job_credential(const char* unique_id, const char* password,
                                                char** credential) {
    static const char* const kFunction = "keytables_make_job_credential";
    if (unique_id == nullptr || *unique_id == '\0' || password == nullptr ||
        credential == nullptr) {
        err_set_error(ERR_GEN_PARAMS, kFunction,
                      unique_id == nullptr || *unique_id == '\0' ? "unique_id"
                      : password == nullptr                      ? "password"
                                                                 : "credential");
        return 0;
    }
    *credential = nullptr;
    std::string plain = std::string(unique_id) + password;
    size_t length = plain.size() + 1;  // the terminator is enciphered too
    if (length > DES_MAX_PLAIN) {
        wipe(&plain);
        err_set_error(ERR_GEN_PARAMS, kFunction, "password");
        return 0;
    }
    std::string phrase = kt::product_setting(kPhraseSetting, kDefaultPhrase);
    unsigned char* cipher = nullptr;
    int size = cv_desenc(plain.c_str(), static_cast<int16_t>(length), phrase.c_str(), &cipher);
    wipe(&plain);
    wipe(&phrase);
    if (size < 1) return 0;
    std::string text(static_cast<size_t>(size) * 8 / 5 + 2, '\0');
    nl_EncodeBlock(text.data(), cipher, size);
    cv_free(&cipher);
    *credential = heap_copy(text.c_str(), std::strlen(text.c_str()), kFunction);
    wipe(&text);
    return *credential != nullptr ? 1 : 0;
}

KEYTABLES_API int keytables_read_job_credential(const char* credential, const char* unique_id,
                                                char** password) {
    static const char* const kFunction = "keytables_read_job_credential";
    if (unique_id == nullptr || *unique_id == '\0' || password == nullptr) {
        err_set_error(ERR_GEN_PARAMS, kFunction, password == nullptr ? "password" : "unique_id");
        return 0;
    }
    *password = nullptr;
    if (credential == nullptr || *credential == '\0') {
        err_set_error(ERR_GEN_GENERAL, "the job credential is missing");
        return 0;
    }
    std::string plain;
    if (!decipher(credential, &plain)) return 0;
    size_t id_length = std::strlen(unique_id);
    bool ours = plain.compare(0, id_length, unique_id) == 0;
    if (ours) *password = heap_copy(plain.data() + id_length, plain.size() - id_length, kFunction);
    wipe(&plain);
    if (!ours) return refuse("the job credential is not this job's");
    return *password != nullptr ? 1 : 0;
}

}  // extern "C"
