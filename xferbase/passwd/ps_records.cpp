// The transfer engine's users: adding, changing, removing, listing and
// checking records of the password file.
#include <openssl/crypto.h>
#include <strings.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ps_internal.h"
#include "xb_internal.h"

namespace {

constexpr char kCipher[] = "des-ede3-cbc";
constexpr int kPromptTries = 3;

std::atomic<ps_cipher_routine> g_encipher{nullptr};
std::atomic<ps_cipher_routine> g_decipher{nullptr};

std::string trimmed(const char* text) {
    std::string value = text != nullptr ? text : "";
    size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = value.find_last_not_of(" \t");
    return value.substr(first, last - first + 1);
}

void wipe(std::string* secret) {
    if (!secret->empty()) OPENSSL_cleanse(secret->data(), secret->size());
    secret->clear();
}

bool copy_limited(char* to, size_t room, const std::string& text, const char* what) {
    if (text.size() >= room) {
        err_add_error(ERR_GEN_PARAMS, "ps_add_record", what);
        return false;
    }
    std::memcpy(to, text.c_str(), text.size() + 1);
    return true;
}

// Asks twice, without echo, until both answers agree and are not empty.
bool prompt_system_password(std::string* text) {
    for (int i = 0; i < kPromptTries; ++i) {
        std::string first = getpass("System password: ");
        std::string second = getpass("Verification: ");
        bool agreed = !first.empty() && first == second;
        if (agreed) *text = first;
        wipe(&first);
        wipe(&second);
        if (agreed) return true;
    }
    err_add_error(ERR_GEN_PARAMS, "ps_add_record", "system password");
    return false;
}

bool encipher_system_password(const char* given, ps_record* record) {
    ps_cipher_routine encipher = g_encipher.load(std::memory_order_acquire);
    std::string text;
    if (given != nullptr) {
        text = std::string(given).substr(0, 29);
        text = trimmed(text.c_str());
    } else if (!prompt_system_password(&text)) {
        return false;
    }
    std::string phrase = xb::system_password_phrase();
    int length = PS_SYSTEM_PASSWORD_MAX;
    bool ok = encipher(reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size()), record->system_password, &length, kCipher,
                       phrase.c_str(), static_cast<int>(phrase.size())) != 0;
    wipe(&text);
    wipe(&phrase);
    if (!ok || length < 0 || length > PS_SYSTEM_PASSWORD_MAX) {
        err_add_error(ERR_GEN_GENERAL, "cannot encipher the system password");
        return false;
    }
    record->system_password_length = length;
    return true;
}

bool store_password(const char* given, bool hashed, ps_record* record) {
    std::string password = trimmed(given);
    for (int i = 0; password.empty() && i < kPromptTries; ++i)
        password = trimmed(getpass("password: "));
    if (password.empty()) {
        err_add_error(ERR_GEN_PARAMS, "ps_add_record", "password");
        return false;
    }
    std::string stored =
        hashed ? password : cr_one_way_str(password.c_str(), xb::password_hash_name().c_str());
    wipe(&password);
    return copy_limited(record->password, sizeof record->password, stored, "password");
}

bool build_record(const char* user, const char* password, const void* system_password,
                  int system_password_length, const zltime* expiration, const char* comment,
                  uint32_t flags, ps_record* record) {
    *record = ps_record{};
    record->flags = flags & ~(PS_FLAG_HASHED | PS_FLAG_ENCIPHER);
    std::string name = trimmed(user);
    if (name.empty()) {
        err_add_error(ERR_GEN_PARAMS, "ps_add_record", "user");
        return false;
    }
    if (!copy_limited(record->user, sizeof record->user, name, "user")) return false;
    if (flags & PS_FLAG_ENCIPHER) {
        if (g_encipher.load(std::memory_order_acquire) != nullptr &&
            !encipher_system_password(static_cast<const char*>(system_password), record))
            return false;
    } else if (system_password != nullptr && system_password_length > 0) {
        if (system_password_length > PS_SYSTEM_PASSWORD_MAX) {
            err_add_error(ERR_GEN_PARAMS, "ps_add_record", "system password");
            return false;
        }
        std::memcpy(record->system_password, system_password,
                    static_cast<size_t>(system_password_length));
        record->system_password_length = system_password_length;
    }
    if (!store_password(password, (flags & PS_FLAG_HASHED) != 0, record)) return false;
    if (expiration != nullptr) {
        record->expiration = *expiration;
        record->flags |= PS_FLAG_EXPIRES;
    }
    if (comment != nullptr) {
        std::strncpy(record->comment, comment, PS_COMMENT_MAX);
        record->comment[PS_COMMENT_MAX] = '\0';
    }
    return true;
}

// Looks a user up, through the hash file when a sound one exists.
bool lookup(const ps::Names& names, const char* user, int* found, ps_record* record) {
    *found = 0;
    ps::FileLock lock(names, false);
    int through_hash = ps::hash_lookup(names, user, record);
    if (through_hash >= 0) {
        *found = through_hash;
        return true;
    }
    std::vector<ps::Stored> records;
    bool exists = false;
    if (!ps::read_all(names, &records, &exists)) return false;
    if (!exists) {
        if (ps::thread_state().report_file_errors) {
            errno = ENOENT;
            ps::report_file_error(names);
        }
        return false;
    }
    for (const ps::Stored& stored : records) {
        if (std::strcmp(stored.record.user, user) == 0) {
            *record = stored.record;
            *found = 1;
            return true;
        }
    }
    return true;
}

bool add_locked(const ps::Names& names, const ps_record& record) {
    std::string bytes;
    if (!ps::encode(record, &bytes)) {
        xb_add_error(PASSWD_ERR_FILEACC, names.password.c_str());
        return false;
    }
    return ps::append(names, bytes);
}

bool hash_matches(const ps_record& record, const char* password) {
    std::string hash =
        cr_one_way_str(password != nullptr ? password : "", xb::password_hash_name().c_str());
    size_t stored = std::strlen(record.password);
    return stored == hash.size() && CRYPTO_memcmp(record.password, hash.data(), stored) == 0;
}

bool user_mode() {
    const char* mode = std::getenv("ZLANE_MODE");
    return mode != nullptr && strcasecmp(mode, "user") == 0;
}

}  // namespace

int ps_set_encrypt_routine(ps_cipher_routine encipher, ps_cipher_routine decipher) {
    g_encipher.store(encipher, std::memory_order_release);
    g_decipher.store(decipher, std::memory_order_release);
    return 1;
}

int ps_set_temp_work_mode(int mode) {
    ps::thread_state().temp_work = mode;
    return 1;
}

int ps_read_record(const char* user, int* found, ps_record* record) {
    if (user == nullptr || found == nullptr || record == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "ps_read_record", "NULL argument");
        return 0;
    }
    const ps::Names* names = nullptr;
    if (!ps::names(&names)) return 0;
    return lookup(*names, user, found, record) ? 1 : 0;
}

int ps_check_record(const char* user, int* found) {
    if (found == nullptr) return 0;
    *found = 0;
    ps_record record;
    xb::SavedErrors saved;
    if (!ps_read_record(user, found, &record)) {
        *found = 0;
        saved.restore();  // an unreadable file answers "not found"
    }
    return 1;
}

int ps_add_record(const char* user, const char* password, const void* system_password,
                  int system_password_length, const zltime* expiration, const char* comment,
                  uint32_t flags) {
    const ps::Names* names = nullptr;
    if (!ps::names(&names)) return 0;
    ps_record record;
    if (!build_record(user, password, system_password, system_password_length, expiration, comment,
                      flags, &record))
        return 0;
    ps::FileLock lock(*names, true);
    return add_locked(*names, record) ? 1 : 0;
}

int ps_modify_record(const char* user, const char* password, const void* system_password,
                     int system_password_length, const zltime* expiration, const char* comment,
                     uint32_t flags_to_add, uint32_t flags_to_remove) {
    const ps::Names* names = nullptr;
    if (user == nullptr || !ps::names(&names)) return 0;
    ps::FileLock lock(*names, true);
    std::vector<ps::Stored> records;
    bool exists = false;
    if (!ps::read_all(*names, &records, &exists)) return 0;
    size_t index = records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        if (std::strcmp(records[i].record.user, user) == 0) index = i;
        if (index == i) break;
    }
    if (index == records.size()) {
        xb_add_error(PASSWD_ERR_NOTFND);
        return 0;
    }
    ps_record old = records[index].record;
    uint32_t flags = (flags_to_add | old.flags) & ~flags_to_remove;
    flags &= ~PS_FLAG_EXPIRED;  // decided again when read
    const void* bytes = old.system_password;
    int length = old.system_password_length;
    if (flags & PS_FLAG_ENCIPHER) {
        bytes = system_password;
        length = system_password_length;
    } else if (flags_to_remove & PS_FLAG_ENCIPHER) {
        bytes = nullptr;
        length = 0;
    }
    const zltime* expires = nullptr;
    if (!(flags_to_remove & PS_FLAG_EXPIRES))
        expires = expiration != nullptr
                      ? expiration
                      : ((old.flags & PS_FLAG_EXPIRES) ? &old.expiration : nullptr);
    flags &= ~PS_FLAG_EXPIRES;
    std::string hash = password != nullptr ? cr_one_way_str(trimmed(password).c_str(),
                                                            xb::password_hash_name().c_str())
                                           : old.password;
    ps_record record;
    if (!build_record(user, hash.c_str(), bytes, length, expires,
                      comment != nullptr ? comment : old.comment, flags | PS_FLAG_HASHED, &record))
        return 0;
    records.erase(records.begin() + static_cast<long>(index));
    records.push_back({record, 0});
    return ps::rewrite(*names, records) ? 1 : 0;
}

int ps_remove_record(const char* pattern) {
    const ps::Names* names = nullptr;
    if (pattern == nullptr || !ps::names(&names)) return 0;
    ps::FileLock lock(*names, true);
    std::vector<ps::Stored> records;
    bool exists = false;
    if (!ps::read_all(*names, &records, &exists)) return 0;
    if (!exists) {
        errno = ENOENT;
        ps::report_file_error(*names);
        return 0;
    }
    std::vector<ps::Stored> kept;
    for (const ps::Stored& stored : records) {
        if (!match_wildcard(pattern, stored.record.user, 0)) kept.push_back(stored);
    }
    if (kept.size() == records.size()) {
        xb_add_error(PASSWD_ERR_NOTFND);
        return 0;
    }
    return ps::rewrite(*names, kept) ? 1 : 0;
}

int ps_list(const char* pattern) {
    std::printf(" %-13.13s %-30.30s %s\n", "Username", "Comment", "Expiration");
    std::printf(" %-13.13s %-30.30s %s\n", "-------------", "------------------------------",
                "-----------------------------");
    const ps::Names* names = nullptr;
    xb::SavedErrors saved;
    std::vector<ps::Stored> records;
    bool exists = false;
    bool readable = false;
    if (ps::names(&names)) {
        ps::FileLock lock(*names, false);
        readable = ps::read_all(*names, &records, &exists);
    }
    if (!readable || !exists) {
        saved.restore();
        std::fflush(stdout);
        return 1;
    }
    if (pattern == nullptr) pattern = "*";
    for (const ps::Stored& stored : records) {
        const ps_record& record = stored.record;
        if (!match_wildcard(pattern, record.user, 0)) continue;
        char expiration[ZL_ASCII_SIZE] = "\n";
        if (record.flags & PS_FLAG_EXPIRES) conv_zephlane_to_ascii(&record.expiration, expiration);
        std::printf("%s%-13.13s %-30.30s %s", (record.flags & PS_FLAG_EXPIRED) ? "*" : " ",
                    record.user, record.comment, expiration);
    }
    std::fflush(stdout);
    return 1;
}

const char* ps_read_system_password_crypt(const char* user) {
    ps_cipher_routine decipher = g_decipher.load(std::memory_order_acquire);
    if (user == nullptr || decipher == nullptr || g_encipher.load() == nullptr) return nullptr;
    int found = 0;
    ps_record record;
    if (!ps_read_record(user, &found, &record) || !found || record.system_password_length <= 0)
        return nullptr;
    std::string phrase = xb::system_password_phrase();
    unsigned char plain[PS_SYSTEM_PASSWORD_MAX + 16];
    int length = PS_SYSTEM_PASSWORD_MAX;
    bool ok = decipher(record.system_password, record.system_password_length, plain, &length,
                       kCipher, phrase.c_str(), static_cast<int>(phrase.size())) != 0;
    wipe(&phrase);
    if (!ok || length < 0 || length > PS_SYSTEM_PASSWORD_MAX) return nullptr;
    std::string& out = ps::thread_state().deciphered;
    wipe(&out);
    out.assign(reinterpret_cast<const char*>(plain), static_cast<size_t>(length));
    OPENSSL_cleanse(plain, sizeof plain);
    return out.c_str();
}

int ps_check_login(const char* user, const char* password, int report) {
    int found = 0;
    ps_record record;
    bool looked = user != nullptr && ps_read_record(user, &found, &record);
    if (!looked && ps::thread_state().report_file_errors) err_clear_error_stack();
    bool ok =
        looked && found && !(record.flags & PS_FLAG_EXPIRED) && hash_matches(record, password);
    if (!ok && report) xb_add_error(PASSWD_ERR_REFUSED);
    return ok ? 1 : 0;
}

int ps_local_password_check(const char* user, const char* password) {
    if (user_mode()) return ps_check_login(user, password, 1);
    ps::thread_state().report_file_errors = false;
    return ps_check_login(user, password, 0);
}
