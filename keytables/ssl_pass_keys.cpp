// Pass phrases of the SSL private keys, kept enciphered in registry values
// under the installation's key: their first value on a fresh installation,
// their move from the names of earlier versions, and the enciphered form
// (DES framing under the registry key phrase, written as 5-bit text).
//
// The enciphered form is obfuscation, not protection: anyone with the key
// phrase reads the values. The key phrase and the default pass phrases are
// installation settings whose defaults are the values every installation
// has always used, so stored values keep working.
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Vantorix";
constexpr const char* kEngineKey = "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion";
constexpr const char* kDefaultEngineClientPass = "vxdemoclnt";
constexpr const char* kDefaultEngineServerPass = "vxdemosrvr";
constexpr const char* kDefaultKeyPhrase =
    "Quartz mules graze by amber dunes while six brown owls hum a melody under violet sky "
    "lanterns.";
constexpr const char* kDefaultClientPass = "gulbroket";
constexpr const char* kDefaultServerPass = "gulbrosrv";
constexpr uint32_t kTraceMask = 0x20000;

// A setting of HKEY_LOCAL_MACHINE SOFTWARE\Vantorix, or its default when
// missing or empty; the caller's error stack is left as it was.
std::string setting(const char* name, const char* fallback, const char* key = kProductKey) {
    const err_stack_entry* entries = nullptr;
    int size = 0;
    int count = 0;
    err_get_stack_desc(&entries, &size, &count);
    std::string saved(reinterpret_cast<const char*>(entries), static_cast<size_t>(size));
    char* value = nullptr;
    uint32_t length = 0;
    std::string text;
    if (new_reg_get_key_value(key, name, &value, &length, REG_ROOT_LOCAL_MACHINE) &&
        value != nullptr)
        text.assign(value, strnlen(value, length));
    new_reg_free(&value);
    err_set_stack_desc(reinterpret_cast<const err_stack_entry*>(saved.data()), size, count);
    return text.empty() ? fallback : text;
}

char* heap_copy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "heap_copy", "ssl_pass_keys", __LINE__);
        return nullptr;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void wipe(std::string* text) {
    explicit_bzero(text->data(), text->size());
}

// A registry value as text (without its terminator); false when it is
// missing.
bool read_value(const char* name, int root, std::string* text) {
    char* value = nullptr;
    uint32_t length = 0;
    if (!new_reg_get_key_value(kProductKey, name, &value, &length, root) || value == nullptr) {
        new_reg_free(&value);
        return false;
    }
    text->assign(value, strnlen(value, length));
    explicit_bzero(value, length);
    new_reg_free(&value);
    return true;
}

bool write_text(const char* name, const std::string& text, int root) {
    return new_reg_set_key_value(kProductKey, name, REG_SZ, text.c_str(),
                                 static_cast<uint32_t>(text.size() + 1), root, 0) != 0;
}

}  // namespace

extern "C" {

KEYTABLES_API char* keytables_get_ssl_default_pass_phrase(int server) {
    std::string pass = server ? setting("SslServerDefaultPass", kDefaultServerPass)
                              : setting("SslClientDefaultPass", kDefaultClientPass);
    char* copy = heap_copy(pass);
    wipe(&pass);
    return copy;
}

KEYTABLES_API char* keytables_get_engine_key_pass_phrase(int server) {
    std::string pass = server ? setting("ServerKeyPhrase", kDefaultEngineServerPass, kEngineKey)
                              : setting("ClientKeyPhrase", kDefaultEngineClientPass, kEngineKey);
    char* copy = heap_copy(pass);
    wipe(&pass);
    return copy;
}

KEYTABLES_API char* keytables_get_engine_key_file(int server) {
    std::string dir = setting("Binaries Directory", "", kEngineKey);
    if (dir.empty()) {
        err_set_error(ERR_GEN_GENERAL, "the transfer engine has no binaries directory");
        return nullptr;
    }
    if (dir.back() != '/') dir += '/';
    return heap_copy(dir + (server ? "ssl/zl_server_key.pem" : "ssl/zl_client_key.pem"));
}

KEYTABLES_API int keytables_encipher_ssl_pass_phrase(const char* plain, char** encoded) {
    if (plain == nullptr || encoded == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "keytables_encipher_ssl_pass_phrase",
                      plain == nullptr ? "plain" : "encoded");
        return 0;
    }
    *encoded = nullptr;
    size_t length = std::strlen(plain) + 1;  // the terminator is enciphered too
    if (length > DES_MAX_PLAIN) {
        err_set_error(ERR_GEN_PARAMS, "keytables_encipher_ssl_pass_phrase", "plain");
        return 0;
    }
    std::string phrase = setting("SslKeyPhrase", kDefaultKeyPhrase);
    unsigned char* cipher = nullptr;
    int size = cv_desenc(plain, static_cast<int16_t>(length), phrase.c_str(), &cipher);
    wipe(&phrase);
    if (size < 1) return 0;
    std::string text(static_cast<size_t>(size) * 8 / 5 + 8, '\0');
    nl_EncodeBlock(text.data(), cipher, size);
    cv_desfree(&cipher);
    *encoded = heap_copy(text.c_str());
    return *encoded != nullptr ? 1 : 0;
}

KEYTABLES_API int keytables_decipher_ssl_pass_phrase(const char* encoded, char** plain) {
    if (encoded == nullptr || plain == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "keytables_decipher_ssl_pass_phrase",
                      encoded == nullptr ? "encoded" : "plain");
        return 0;
    }
    *plain = nullptr;
    int length = static_cast<int>(strnlen(encoded, DES_MAX_CIPHER * 2));
    std::string bytes(static_cast<size_t>(length) * 5 / 8 + 1, '\0');
    int count = nl_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()), encoded, length);
    if (count < 1) {
        err_set_error(ERR_GEN_GENERAL, "the pass phrase is not in its enciphered form");
        return 0;
    }
    std::string phrase = setting("SslKeyPhrase", kDefaultKeyPhrase);
    unsigned char* clear = nullptr;
    int size = cv_desdec(reinterpret_cast<const unsigned char*>(bytes.data()), count,
                         phrase.c_str(), &clear);
    wipe(&phrase);
    if (size < 0) return 0;
    std::string text(reinterpret_cast<const char*>(clear), static_cast<size_t>(size));
    explicit_bzero(clear, static_cast<size_t>(size));
    cv_free(&clear);
    *plain = heap_copy(text.c_str());  // the terminator was enciphered with it
    wipe(&text);
    return *plain != nullptr ? 1 : 0;
}

KEYTABLES_API int update_ssl_pass_key_val(const char* state_name, const char* old_name,
                                          const char* current_name, const char* default_pass,
                                          int user_hive, int set_done) {
    if (state_name == nullptr || old_name == nullptr || current_name == nullptr ||
        default_pass == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "update_ssl_pass_key_val", "value_name");
        return 0;
    }
    std::string state;
    if (!read_value(state_name, REG_ROOT_LOCAL_MACHINE, &state) || state.empty()) {
        err_clear_error_stack();
        return 1;
    }
    long step = std::strtol(state.c_str(), nullptr, 10);
    if (step != 1 && step != 2) return 1;

    int root = user_hive ? REG_ROOT_CURRENT_USER : REG_ROOT_LOCAL_MACHINE;
    std::string text;
    if (!(step == 2 && read_value(old_name, root, &text) && !text.empty())) {
        char* encoded = nullptr;
        if (!keytables_encipher_ssl_pass_phrase(default_pass, &encoded)) return 0;
        text = encoded;
        keytables_free(&encoded);
    }
    err_clear_error_stack();
    if (!write_text(current_name, text, root)) {
        new_dbg_str(kTraceMask, "error in setting ssl password !\n");
        return 0;
    }
    if (!new_reg_delete_value(kProductKey, old_name, root)) {
        new_dbg_str(kTraceMask, "update_ssl_pass_key_val : old value %s not deleted\n", old_name);
        err_clear_error_stack();
    }
    if (set_done && !write_text(state_name, "3", REG_ROOT_LOCAL_MACHINE)) {
        new_dbg_str(kTraceMask, "error in setting %s to 3\n", state_name);
        return 0;
    }
    return 1;
}

}  // extern "C"
