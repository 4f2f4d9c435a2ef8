// Enciphered logs: an append-only file of records, each a 16-bit length
// and a DES frame, the lines enciphered under keys that change with every
// line. The keys come from a key text every reader and writer shares, so
// this keeps a debug log from casual reading only; it is no protection.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "security/security_internal.h"
#include "utils/settings.h"

struct enc_log {
    int fd = -1;
    char* file_name = nullptr;
    char kind = 'H';
    uint16_t sequence = 0;
    uint16_t header_length = 18;
    char version = '1';
    unsigned char key[17] = {};  // the current key and a terminator
};

namespace {

constexpr uint32_t kTraceMask = 0x4;
constexpr size_t kKeyTextSize = 12;
constexpr size_t kTextMax = 1998;

// The key text: the setting EncLogKeyText, its first twelve bytes (a
// shorter one is filled with zero bytes).
std::string key_text() {
    std::string text = kt::product_setting("EncLogKeyText", "Vantorix.Log");
    text.resize(kKeyTextSize, '\0');
    return text;
}

void digest(const std::string& input, unsigned char* out) {
    md5_context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const unsigned char*>(input.data()),
              static_cast<unsigned int>(input.size()));
    MD5Final(&context);
    std::memcpy(out, context.digest, 16);
}

// One record: the frame of the plain bytes under the handle's key (a
// phrase that ends at the key's first zero byte), behind its length.
bool write_record(enc_log* log, const void* plain, size_t length, const char* step) {
    unsigned char* cipher = nullptr;
    int size = cv_desenc(plain, static_cast<int16_t>(length),
                         reinterpret_cast<const char*>(log->key), &cipher);
    if (size <= 0 || size > 0xFFFF) {
        new_dbg_str(kTraceMask, "error-%s encryption failed. message_len is %d\n", step, size);
        cv_free(&cipher);
        return false;
    }
    std::string record;
    record.push_back(static_cast<char>(size >> 8));
    record.push_back(static_cast<char>(size & 0xFF));
    record.append(reinterpret_cast<const char*>(cipher), static_cast<size_t>(size));
    cv_free(&cipher);
    if (!kt::write_all(log->fd, record.data(), record.size())) {
        new_dbg_str(kTraceMask, "error-writing enc_message to file\n");
        return false;
    }
    return true;
}

void free_log(enc_log* log) {
    if (log->fd >= 0) close(log->fd);
    std::free(log->file_name);
    delete log;
}

int open_log_file(const char* name, int mode, bool* created) {
    const int common = O_NOFOLLOW | O_CLOEXEC;
    *created = false;
    if (mode == CVG_OM_CREATE && gf_file_exist_no_error(name) && unlink(name) != 0) {
        new_dbg_str(kTraceMask, "cannot delete %s \n", name);
        return -1;
    }
    int fd = open(name, (mode == CVG_OM_READONLY ? O_RDONLY : O_WRONLY | O_APPEND) | common);
    if (fd >= 0 || errno != ENOENT) return fd;
    // The job's debug log is its owner's to read.
    fd =
        open(name,
             (mode == CVG_OM_READONLY ? O_RDONLY : O_WRONLY | O_APPEND) | O_CREAT | O_EXCL | common,
             0600);
    *created = fd >= 0;
    return fd;
}

}  // namespace

extern "C" {

KEYTABLES_API enc_log* cvg_allocate_handle(const char* file_name, int open_mode) {
    if (open_mode != CVG_OM_CREATE && open_mode != CVG_OM_APPEND && open_mode != CVG_OM_READONLY) {
        new_dbg_str(kTraceMask,
                    "wrong <open_mode> - options:CVG_OM_APPEND/CVG_OM_CREATE/CVG_OM_READONLY\n");
        std::printf("wrong <open_mode> - options: CVG_OM_APPEND/CVG_OM_CREATE/CVG_OM_READONLY\n");
        return nullptr;
    }
    if (file_name == nullptr) return nullptr;
    auto* log = new (std::nothrow) enc_log;
    if (log == nullptr) return nullptr;
    log->file_name = strdup(file_name);
    bool created = false;
    if (log->file_name != nullptr) log->fd = open_log_file(file_name, open_mode, &created);
    if (log->fd < 0) {
        free_log(log);
        return nullptr;
    }
    std::string text = key_text();
    digest(text + text + text, log->key);
    if (open_mode == CVG_OM_READONLY) return log;
    if (created) {
        unsigned char identifier[16];
        digest(text, identifier);
        if (!kt::write_all(log->fd, identifier, sizeof identifier)) {
            new_dbg_str(kTraceMask, "error-writing enc_message_len to file\n");
            free_log(log);
            return nullptr;
        }
    }
    unsigned char header[18] = {'H', '1'};
    std::memcpy(header + 2, log->key, 16);
    if (!write_record(log, header, sizeof header, "header")) {
        free_log(log);
        return nullptr;
    }
    return log;
}

KEYTABLES_API int cvg_printf(enc_log* log, const char* format, ...) {
    if (log == nullptr) {
        new_dbg_str(kTraceMask, "error-no cvg_handle was allocated for cvg_printf()!\n");
        return 0;
    }
    if (format == nullptr) return 0;
    char plain[kTextMax + 2] = {'D'};
    va_list arguments;
    va_start(arguments, format);
    // A longer text is cut at kTextMax characters.
    int length = std::vsnprintf(plain + 1, kTextMax + 1, format, arguments);
    va_end(arguments);
    if (length < 0) return 0;
    log->sequence = static_cast<uint16_t>((log->sequence + 1) % 65535);
    // The digits overwrite the key's first bytes and stay there: a shorter
    // number later leaves the digits of longer ones behind it.
    std::string digits = std::to_string(log->sequence);
    std::memcpy(log->key, digits.data(), digits.size());
    log->kind = 'D';
    size_t text_length = std::strlen(plain + 1);
    return write_record(log, plain, text_length + 2, "line") ? 1 : 0;
}

KEYTABLES_API void cvg_free_handle(enc_log* log) {
    if (log == nullptr) return;
    if (log->fd >= 0 && close(log->fd) != 0)
        new_dbg_str(kTraceMask, "error-closing file %s\n", log->file_name ? log->file_name : "");
    log->fd = -1;  // released by close whatever it reported
    free_log(log);
}

}  // extern "C"
