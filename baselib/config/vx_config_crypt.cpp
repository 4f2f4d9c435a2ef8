// Enciphered fields: stored forms, key phrases in force.
#include <cstdlib>

#include "baselib/des.h"
#include "env_internal.h"
#include "vx_config_internal.h"

namespace vx::conf {

namespace {

constexpr const char* kBuiltInPhrase = "Devidi";

const char* nonempty(const Text& text) {
    return text ? text->c_str() : nullptr;
}

int encrypt_failed(const char* step) {
    err_add_error(CONF_ERR_ENCRYPT, step);
    return 0;
}

}  // namespace

// The installation's default phrase: the registry setting ConfKeyPhrase
// under the product key, else the phrase that files already written need.
// Held per thread: callers use the text until their next cipher call.
const char* default_key_phrase() {
    thread_local std::string phrase;
    phrase = vx::env::product_setting("ConfKeyPhrase", kBuiltInPhrase);
    return phrase.c_str();
}

const char* phrase_in_force(const conf_handle* h, const conf_section* section,
                            const conf_field* field) {
    if (const char* p = nonempty(field->key_phrase)) return p;
    if (section != nullptr) {
        if (const char* p = nonempty(section->key_phrase)) return p;
    }
    if (const char* p = nonempty(h->key_phrase)) return p;
    return default_key_phrase();
}

int decrypt_value(const char* phrase, conf_field* field, std::string_view stored,
                  std::string* plain) {
    if (!(field->flags & CF_FLAG_ENCRYPTED)) {
        plain->assign(stored);
        return 1;
    }
    std::string text(stored);
    char* out = nullptr;
    if (!conf_decrypt_string(text.c_str(), phrase, &out)) {
        field->deciphered = false;
        err_add_error(CONF_ERR_ENCRYPT, "conf_decrypt");
        return 0;
    }
    plain->assign(out ? out : "");
    cv_free(&out);
    return 1;
}

int encrypt_value(const char* phrase, std::string_view plain, std::string* stored) {
    std::string text(plain);
    char* out = nullptr;
    if (!conf_encrypt_string(text.c_str(), phrase, &out)) return 0;
    stored->assign(out);
    cv_free(&out);
    return 1;
}

}  // namespace vx::conf

using namespace vx::conf;

int conf_encrypt_string(const char* text, const char* phrase, char** output) {
    if (text == nullptr) return params("conf_encrypt_string", "string");
    if (output == nullptr) return params("conf_encrypt_string", "output");
    if (phrase == nullptr || phrase[0] == '\0')
        return params("conf_encrypt_string", "encrypt_phrase");
    size_t length = std::strlen(text) + 1;  // the NUL travels in the frame
    if (length > DES_MAX_PLAIN) {
        err_add_error(ERR_GEN_GENERAL, "value too long to encipher");
        return encrypt_failed("conf_encrypt_string");
    }
    unsigned char* cipher = nullptr;
    int size = cv_desenc(text, static_cast<int16_t>(length), phrase, &cipher);
    if (size < 0) return encrypt_failed("conf_encrypt_string");
    auto* stored = static_cast<char*>(std::malloc(3 * static_cast<size_t>(size) + 100));
    if (stored == nullptr) {
        cv_free(&cipher);
        return out_of_memory("conf_encrypt_string", __LINE__);
    }
    nl_EncodeBlock(stored, cipher, size);
    cv_free(&cipher);
    *output = stored;
    return 1;
}

int conf_decrypt_string(const char* text, const char* phrase, char** output) {
    if (text == nullptr) return params("conf_decrypt_string", "string");
    if (output == nullptr) return params("conf_decrypt_string", "output");
    if (phrase == nullptr || phrase[0] == '\0')
        return params("conf_decrypt_string", "decrypt_phrase");
    *output = nullptr;
    size_t count = std::strlen(text);
    if (count > 8 * static_cast<size_t>(DES_MAX_CIPHER) / 5 + 2) {
        err_add_error(ERR_GEN_GENERAL, "stored value too long");
        return encrypt_failed("nl_DecodeBlock");
    }
    std::vector<unsigned char> bytes(count + 1, 0);
    int decoded = nl_DecodeBlock(bytes.data(), text, static_cast<int>(count));
    if (decoded < 0) return encrypt_failed("nl_DecodeBlock");
    unsigned char* plain = nullptr;
    int length = cv_desdec(bytes.data(), decoded, phrase, &plain);
    if (length < 0) return encrypt_failed("cv_desdec");
    const char* chars = reinterpret_cast<const char*>(plain);
    size_t used = strnlen(chars, static_cast<size_t>(length));
    if (length > 0) {
        *output = static_cast<char*>(std::malloc(used + 1));
        if (*output == nullptr) {
            cv_free(&plain);
            return out_of_memory("conf_decrypt_string", __LINE__);
        }
        std::memcpy(*output, chars, used);
        (*output)[used] = '\0';
    }
    cv_free(&plain);
    return 1;
}

int conf_set_encryption_to_handle(conf_handle* h, const char* phrase) {
    if (h == nullptr) return params("conf_set_encryption_to_handle", "handle");
    return guarded("conf_set_encryption_to_handle", __LINE__, [&] {
        h->key_phrase = copy_text(phrase);
        return 1;
    });
}
