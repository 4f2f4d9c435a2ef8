// The password file of the installation's virtual users: records of a size
// word and a signed network message whose texts are enciphered, each record
// under keys of its own drawn when it is packed. The encipherment is
// obfuscation under phrases every installation shares, not protection; the
// file is kept readable by its owner alone.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "platform/rewrite.h"
#include "security/security_internal.h"
#include "utils/settings.h"

namespace {

constexpr const char* kModule = "vx_password_file";

// Element codes of a record.
enum : int16_t {
    kRecordKey = 2,
    kUserName = 3,
    kPassword = 4,
    kSystemPassword = 5,
    kComment = 6,
    kFlags = 7,
    kStart = 10,
    kEnd = 11,
};

constexpr int kErrCorrupt = 0x9401;  // "vx password database file is corrupted."
constexpr int kErrNoUser = 0x9402;   // "User <%s> does not exist in Vantorix's database."
constexpr int32_t kTempFlag = 0x10;

// The parts of the record key number that key a record's password and its
// system password: two masks of different bits, fixed for every reader and
// writer of the file.
constexpr int kPasswordMask = 0x2AD5;
constexpr int kSystemPasswordMask = 0x552A;

// Records far beyond any real one are refused before their body is read.
constexpr uint32_t kMaxRecordSize = 1 << 20;

std::string file_key_phrase() {
    return kt::product_setting("PasswordFileKeyPhrase", "Gorvanel");
}

// The 5-bit text of the bytes, as the phrases are written.
std::string five_bit_text(const unsigned char* bytes, int count) {
    std::string text(static_cast<size_t>(8 * count / 5 + 5), '\0');
    nl_EncodeBlock(text.data(), bytes, count);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The phrase of a password (or system password): the digest of the masked
// key number in decimal and the text that precedes it in the record.
std::string masked_phrase(int key_number, int mask, const char* preceding) {
    std::string input = std::to_string(key_number & mask);
    if (preceding != nullptr) input += preceding;
    md5_context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const unsigned char*>(input.data()),
              static_cast<unsigned int>(input.size()));
    MD5Final(&context);
    return five_bit_text(context.digest, 16);
}

// A text with its NUL enciphered under the phrase.
bool encipher(const char* text, const std::string& phrase, std::string* out) {
    size_t length = std::strlen(text) + 1;
    if (length > DES_MAX_PLAIN) {
        err_set_error(ERR_GEN_GENERAL, "a password file text is too long");
        return false;
    }
    unsigned char* cipher = nullptr;
    int size = cv_desenc(text, static_cast<int16_t>(length), phrase.c_str(), &cipher);
    if (size <= 0) return false;
    out->assign(reinterpret_cast<const char*>(cipher), static_cast<size_t>(size));
    cv_free(&cipher);
    return true;
}

// The plain text of an element: NUL-terminated inside its frame.
bool decipher(const void* bytes, uint32_t size, const std::string& phrase, char** text) {
    unsigned char* plain = nullptr;
    int length = cv_desdec(static_cast<const unsigned char*>(bytes), static_cast<int32_t>(size),
                           phrase.c_str(), &plain);
    if (length <= 0 || std::memchr(plain, '\0', static_cast<size_t>(length)) == nullptr) {
        cv_free(&plain);
        return false;
    }
    *text = strdup(reinterpret_cast<char*>(plain));
    cv_free(&plain);
    return *text != nullptr;
}

// A record key number of 0 to 32767 from the system's generator, so that
// records packed in the same second still get keys of their own.
bool draw_key_number(int* key_number) {
    unsigned char bytes[2];
    if (!cve_get_random_bytes(bytes, sizeof bytes)) return false;
    *key_number = ((bytes[0] << 8) | bytes[1]) & 0x7FFF;
    return true;
}

class Message {
  public:
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { cvm_free_handle(&handle_); }
    cvm_message** address() { return &handle_; }
    cvm_message* get() const { return handle_; }

  private:
    cvm_message* handle_ = nullptr;
};

bool add_text(cvm_message* message, int16_t code, const char* text, const std::string& phrase) {
    if (text == nullptr) return true;
    std::string cipher;
    return encipher(text, phrase, &cipher) &&
           cvm_set_void(message, code, cipher.data(), static_cast<uint32_t>(cipher.size()));
}

// The size word (little-endian) and the signed body of one record.
bool pack_record(const char* user, const char* password, const char* system_password,
                 const char* comment, int32_t flags, std::string* bytes) {
    int key_number = 0;
    std::string key_cipher;
    Message message;
    if (!draw_key_number(&key_number) ||
        !encipher(std::to_string(key_number).c_str(), file_key_phrase(), &key_cipher) ||
        !cvm_allocate_handle(message.address()))
        return false;
    std::string record_phrase =
        five_bit_text(reinterpret_cast<const unsigned char*>(key_cipher.data()),
                      static_cast<int>(key_cipher.size()));
    cvm_message* m = message.get();
    bool ok =
        cvm_insert_code(m, kStart) && cvm_set_int(m, kFlags, static_cast<uint32_t>(flags)) &&
        cvm_set_void(m, kRecordKey, key_cipher.data(), static_cast<uint32_t>(key_cipher.size())) &&
        add_text(m, kUserName, user, record_phrase) &&
        add_text(m, kPassword, password, masked_phrase(key_number, kPasswordMask, user)) &&
        add_text(m, kSystemPassword, system_password,
                 masked_phrase(key_number, kSystemPasswordMask, password)) &&
        add_text(m, kComment, comment, record_phrase) && cvm_insert_code(m, kEnd) &&
        cvm_sign_message(m);
    const void* body = nullptr;
    uint32_t size = 0;
    if (!ok || !cvm_get_message_ptr(m, &body) || !cvm_get_size(m, &size)) return false;
    unsigned char word[4] = {
        static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    bytes->assign(reinterpret_cast<const char*>(word), 4);
    bytes->append(static_cast<const char*>(body), size);
    return true;
}

bool corrupt(const char* why) {
    std::printf("%s", why);
    err_add_error(kErrCorrupt);
    return false;
}

// Reads the elements of one record's body into the record.
bool parse_record(const unsigned char* body, uint32_t size, password_record* record) {
    Message message;
    int16_t code = 0;
    if (!cvm_read_message_to_handle(message.address(), body, size))
        return corrupt("cvm_read_message_to_handle failed\n");
    if (!cvm_get_code(message.get(), &code) || code != kStart)
        return corrupt("VXPF_START missing\n");
    const std::string file_phrase = file_key_phrase();
    std::string record_phrase;
    bool keyed = false;
    for (;;) {
        if (!cvm_get_code(message.get(), &code) || code == 0)
            return corrupt("record end missing\n");
        if (code == kEnd) return true;
        if (code == kFlags) {
            uint32_t flags = 0;
            if (cvm_get_int(message.get(), &flags)) {
                record->flags = static_cast<int32_t>(flags);
            } else {
                std::printf("failed to read flags\n");
            }
            continue;
        }
        if (code < kRecordKey || code > kComment) {
            if (!cvm_skip_element(message.get())) return corrupt("failed to skip an element\n");
            continue;
        }
        void* bytes = nullptr;
        uint32_t length = 0;
        if (!cvm_get_void(message.get(), &bytes, &length))
            return corrupt("failed to read element\n");
        char* text = nullptr;
        bool ok = false;
        if (code == kRecordKey) {
            ok = decipher(bytes, length, file_phrase, &text);
            if (ok) {
                char* end = nullptr;
                long number = std::strtol(text, &end, 10);
                ok = *text != '\0' && *end == '\0' && number >= 0 && number <= 0x7FFF;
                record->key_number = static_cast<int32_t>(number);
                record_phrase = five_bit_text(static_cast<const unsigned char*>(bytes),
                                              static_cast<int>(length));
                keyed = ok;
            }
            std::free(text);
            text = nullptr;
        } else if (keyed) {
            // Each text's phrase needs the key and the texts before it.
            int n = record->key_number;
            std::string phrase =
                code == kPassword         ? masked_phrase(n, kPasswordMask, record->user_name)
                : code == kSystemPassword ? masked_phrase(n, kSystemPasswordMask, record->password)
                                          : record_phrase;
            char** field = code == kUserName         ? &record->user_name
                           : code == kPassword       ? &record->password
                           : code == kSystemPassword ? &record->system_password
                                                     : &record->comment;
            ok = decipher(bytes, length, phrase, &text);
            if (ok) {
                std::free(*field);
                *field = text;
            }
        }
        cv_free(&bytes);
        if (!ok) return corrupt("cv_desdec failed in a record text\n");
    }
}

std::string password_file(bool temporary) {
    const char* name =
        temporary ? keytables_get_password_temp_file_name() : keytables_get_password_file_name();
    return name != nullptr ? name : "";
}

void system_error_entry() {
    err_set_system_error(0);
}

bool append_record(const std::string& file, const std::string& bytes) {
    int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        system_error_entry();
        return false;
    }
    // Every write leaves the file its owner's alone, also one an earlier
    // version made readable to others.
    struct stat facts {};
    if (fstat(fd, &facts) == 0 && (facts.st_mode & 077) != 0) fchmod(fd, 0600);
    bool ok = kt::write_all(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    if (!ok) system_error_entry();
    close(fd);
    return ok;
}

int add_unlocked(const char* user, const char* password, const char* system_password,
                 const char* comment, int32_t flags) {
    std::string file = password_file((flags & kTempFlag) != 0);
    std::string bytes;
    if (file.empty() || !pack_record(user, password, system_password, comment, flags, &bytes))
        return 0;
    return append_record(file, bytes) ? 1 : 0;
}

// Rewrites the file without the user's records. A record that cannot be
// read fails the removal and leaves the file as it was.
int remove_unlocked(const char* user) {
    std::string file = password_file(false);
    if (file.empty()) return 0;
    FILE* in = gf_noninheritfopen(file.c_str(), "rb");
    if (in == nullptr) {
        system_error_entry();
        return 0;
    }
    vx::platform::RewriteFacts facts;
    facts.mode = 0600;
    vx::platform::FileRewrite rewrite;
    if (!rewrite.open(file, facts)) {
        system_error_entry();
        std::fclose(in);
        return 0;
    }
    bool ok = true;
    password_record record{};
    for (;;) {
        kt::RecordRead read = kt::read_password_record(in, &record, false);
        if (read == kt::RecordRead::kEnd) break;
        if (read == kt::RecordRead::kCorrupt) {
            ok = false;
            break;
        }
        bool dropped = record.user_name != nullptr && std::strcmp(record.user_name, user) == 0;
        std::string bytes;
        if (!dropped) {
            ok = pack_record(record.user_name, record.password, record.system_password,
                             record.comment, record.flags, &bytes);
            if (ok && !rewrite.write(bytes.data(), bytes.size())) {
                system_error_entry();
                ok = false;
            }
        }
        kt::free_record_texts(&record);
        if (!ok) break;
    }
    kt::free_record_texts(&record);
    std::fclose(in);
    if (!ok) {
        rewrite.abandon();
        return 0;
    }
    if (!rewrite.commit()) {
        system_error_entry();
        return 0;
    }
    return 1;
}

bool same_name(const char* stored, const char* wanted, bool exact) {
    if (stored == nullptr) return false;
    return exact ? std::strcmp(stored, wanted) == 0 : strcasecmp(stored, wanted) == 0;
}

// The first record whose user name is the given one.
int find_record(const char* user, bool exact, password_record* found) {
    std::string file = password_file(false);
    if (file.empty()) return 0;
    FILE* in = gf_noninheritfopen(file.c_str(), "rb");
    if (in == nullptr) return 0;
    int result = 0;
    password_record record{};
    while (kt::read_password_record(in, &record, false) == kt::RecordRead::kRecord) {
        if (same_name(record.user_name, user, exact)) {
            *found = record;
            record = password_record{};
            result = 1;
            break;
        }
        kt::free_record_texts(&record);
    }
    kt::free_record_texts(&record);
    std::fclose(in);
    return result;
}

bool copy_sized(const char* text, char* buffer, size_t size, const char* what) {
    if (text == nullptr) return true;
    size_t length = std::strlen(text);
    if (length >= size) {
        err_set_error(ERR_GEN_GENERAL,
                      (std::string("the stored ") + what + " does not fit its buffer").c_str());
        return false;
    }
    std::memcpy(buffer, text, length + 1);
    return true;
}

}  // namespace

namespace kt {

void free_record_texts(password_record* record) {
    std::free(record->user_name);
    std::free(record->password);
    std::free(record->system_password);
    std::free(record->comment);
    *record = password_record{};
}

RecordRead read_password_record(FILE* stream, password_record* record, bool network_order) {
    free_record_texts(record);
    unsigned char word[4];
    size_t got = std::fread(word, 1, sizeof word, stream);
    if (got == 0 && !std::ferror(stream)) return RecordRead::kEnd;
    if (got != sizeof word) {
        err_set_error(ERR_SYS_ERRMSG, "the password file ends inside a record");
        err_add_error(kErrCorrupt);
        return RecordRead::kCorrupt;
    }
    uint32_t size = network_order ? (uint32_t{word[0]} << 24) | (uint32_t{word[1]} << 16) |
                                        (uint32_t{word[2]} << 8) | word[3]
                                  : (uint32_t{word[3]} << 24) | (uint32_t{word[2]} << 16) |
                                        (uint32_t{word[1]} << 8) | word[0];
    if (size < 4 || size > kMaxRecordSize) {
        err_set_error(ERR_GEN_GENERAL, "a password file record has an impossible size");
        err_add_error(kErrCorrupt);
        return RecordRead::kCorrupt;
    }
    auto* body = static_cast<unsigned char*>(std::malloc(size));
    if (body == nullptr) {
        memory_error("vxp_next_record_internal", kModule, __LINE__);
        return RecordRead::kCorrupt;
    }
    bool ok = std::fread(body, 1, size, stream) == size;
    if (!ok) {
        err_set_error(ERR_SYS_ERRMSG, "the password file ends inside a record");
        err_add_error(kErrCorrupt);
    }
    ok = ok && parse_record(body, size, record);
    std::free(body);
    if (!ok) {
        free_record_texts(record);
        return RecordRead::kCorrupt;
    }
    return RecordRead::kRecord;
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (stream_ != nullptr) std::fclose(stream_);  // closing releases the lock
}

bool ExclusiveFileLock::take(const std::string& file) {
    std::string name = file + ".lock";
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        err_set_system_error(0);
        err_add_error(GF_ERR_OPEN, name.c_str());
        return false;
    }
    stream_ = fdopen(fd, "r+");
    if (stream_ == nullptr) {
        close(fd);
        err_set_system_error(0);
        return false;
    }
    if (!gf_lock_wait_file(stream_, 1)) {
        std::fclose(stream_);
        stream_ = nullptr;
        err_add_error(ERR_GEN_GENERAL, ("failed to lock " + name).c_str());
        return false;
    }
    return true;
}

bool write_all(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t done = 0; done < size;) {
        ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool make_owner_only(const std::string& file) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || fchmod(fd, 0600) != 0) {
        err_set_system_error(0);
        err_add_error(GF_ERR_OPEN, file.c_str());
        if (fd >= 0) close(fd);
        return false;
    }
    close(fd);
    return true;
}

}  // namespace kt

extern "C" {

KEYTABLES_API int vxp_next_record(FILE* stream, password_record* record) {
    return vxp_next_record_em(stream, record, 0);
}

KEYTABLES_API int vxp_next_record_em(FILE* stream, password_record* record, int network_order) {
    if (stream == nullptr || record == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "vxp_next_record", stream == nullptr ? "stream" : "record");
        return 0;
    }
    *record = password_record{};
    kt::RecordRead read = kt::read_password_record(stream, record, network_order != 0);
    // The end of the file shows as the system's end of the records.
    if (read == kt::RecordRead::kEnd) err_set_error(ERR_SYS_ERRMSG, "end of the password file");
    return read == kt::RecordRead::kRecord;
}

KEYTABLES_API int vxp_add_record(const char* user, const char* password,
                                 const char* system_password, const char* comment, int flags) {
    std::string file = password_file((flags & kTempFlag) != 0);
    kt::ExclusiveFileLock lock;
    if (file.empty() || !lock.take(file)) return 0;
    return add_unlocked(user, password, system_password, comment, flags);
}

KEYTABLES_API int vxp_remove_record(const char* user) {
    if (user == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "vxp_remove_record", "user");
        return 0;
    }
    std::string file = password_file(false);
    kt::ExclusiveFileLock lock;
    if (file.empty() || !lock.take(file)) return 0;
    return remove_unlocked(user);
}

KEYTABLES_API int vxp_update_record(const char* user, const char* password,
                                    const char* system_password, const char* comment, int flags) {
    if (user == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "vxp_update_record", "user");
        return 0;
    }
    // One lock over both steps, so no other writer sees the user missing.
    std::string file = password_file(false);
    std::string target = password_file((flags & kTempFlag) != 0);
    kt::ExclusiveFileLock lock, target_lock;
    if (file.empty() || target.empty() || !lock.take(file) ||
        (target != file && !target_lock.take(target)))
        return 0;
    if (!remove_unlocked(user)) {
        std::printf("remove record failed \n");
        return 0;
    }
    if (!add_unlocked(user, password, system_password, comment, flags)) {
        std::printf("add record failed \n");
        return 0;
    }
    return 1;
}

KEYTABLES_API int vxp_check_record(const char* user) {
    if (user == nullptr) return 0;
    password_record record{};
    int found = find_record(user, false, &record);
    kt::free_record_texts(&record);
    return found;
}

KEYTABLES_API int vxp_get_system_password(const char* user, char* system_password,
                                          size_t system_password_size, char* password,
                                          size_t password_size, int exact_case) {
    if (user == nullptr || system_password == nullptr || password == nullptr ||
        system_password_size == 0 || password_size == 0) {
        err_set_error(ERR_GEN_PARAMS, "vxp_get_system_password",
                      user == nullptr ? "user" : "buffer");
        return 0;
    }
    system_password[0] = '\0';
    password[0] = '\0';
    password_record record{};
    if (!find_record(user, exact_case != 0, &record)) {
        err_set_error(kErrNoUser, user);
        return 0;
    }
    bool ok = copy_sized(record.system_password, system_password, system_password_size,
                         "system password") &&
              copy_sized(record.password, password, password_size, "password");
    kt::free_record_texts(&record);
    if (!ok) {
        system_password[0] = '\0';
        password[0] = '\0';
    }
    return ok ? 1 : 0;
}

}  // extern "C"
