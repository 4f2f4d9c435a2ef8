// The password file's storage: its names in the engine's binaries
// directory, its lock, its records and rewrites.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ps_internal.h"
#include "xb_internal.h"

namespace ps {

namespace {

// Element codes of a stored record.
enum {
    kUser = 1,
    kHash = 2,
    kComment = 3,
    kExpiration = 4,
    kFlags = 5,
    kSystemPassword = 6,
    kSystemPasswordLength = 7
};
constexpr size_t kMessageMax = 1024;

bool user_mode() {
    const char* mode = std::getenv("ZLANE_MODE");
    return mode != nullptr && strcasecmp(mode, "user") == 0;
}

bool binaries_directory(std::string* directory) {
    if (user_mode()) reg_set_user_mode(1);
    bool found = xb::maker_value(xb::kEngineKey, "Binaries Directory", directory);
    if (user_mode()) reg_set_user_mode(0);
    return found && !directory->empty();
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool read_exact(int fd, void* buffer, size_t size, off_t offset) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t done = ::pread(fd, p, size, offset);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        size -= static_cast<size_t>(done);
        offset += done;
    }
    return true;
}

void copy_text(char* to, size_t room, const char* from) {
    size_t length = from != nullptr ? strnlen(from, room - 1) : 0;
    if (length > 0) std::memcpy(to, from, length);
    to[length] = '\0';
}

void sync_directory(const std::string& file) {
    std::string directory = file.substr(0, file.find_last_of('/') + 1);
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

}  // namespace

ThreadState& thread_state() {
    thread_local ThreadState st;
    return st;
}

bool names(const Names** out) {
    ThreadState& st = thread_state();
    if (!st.names_built) {
        std::string directory;
        if (!binaries_directory(&directory)) {
            xb_add_error(PASSWD_ERR_FILEACC, "cv_passwd (no \"Binaries Directory\")");
            return false;
        }
        if (directory.back() != '/') directory += '/';
        st.names.password = directory + (st.temp_work ? "cv_passwd.tmp_work" : "cv_passwd");
        st.names.hash = st.names.password + ".hash";
        st.names.temp = st.names.password + ".tmp";
        st.names.lock = st.names.password + ".lock";
        st.names_built = true;
    }
    *out = &st.names;
    return true;
}

void report_file_error(const Names& names) {
    if (!thread_state().report_file_errors) return;
    err_add_system_error(0);
    xb_add_error(PASSWD_ERR_FILEACC, names.password.c_str());
}

FileLock::FileLock(const Names& names, bool exclusive) {
    fd_ = ::open(names.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd_, F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR) return;
    }
    held_ = true;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool encode(const ps_record& record, std::string* bytes) {
    unsigned char message[kMessageMax];
    gm_init_message_sized(message, sizeof message);
    bool ok =
        gm_add_str_to_message(kUser, record.user) && gm_add_str_to_message(kHash, record.password);
    if (ok && record.system_password_length > 0)
        ok = gm_add_void_to_message(kSystemPassword, record.system_password,
                                    record.system_password_length) &&
             gm_add_int_to_message(kSystemPasswordLength, record.system_password_length);
    uint32_t stored_flags = record.flags & (PS_FLAG_EXPIRED | PS_FLAG_EXPIRES);
    ok = ok && gm_add_int_to_message(kFlags, static_cast<int32_t>(stored_flags));
    if (ok && record.comment[0] != '\0') ok = gm_add_str_to_message(kComment, record.comment);
    if (ok && (record.flags & PS_FLAG_EXPIRES))
        ok = gm_add_date_to_message(kExpiration, &record.expiration);
    int length = ok ? gm_end_message() : -1;
    if (length <= 0 || length > 0xFFFF) return false;
    bytes->clear();
    bytes->push_back(static_cast<char>(length >> 8));
    bytes->push_back(static_cast<char>(length & 0xFF));
    bytes->append(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
    return true;
}

bool decode(const unsigned char* data, int length, ps_record* record) {
    *record = ps_record{};
    if (!gm_disassemble_message(data, length)) return false;
    const char* user = nullptr;
    const char* hash = nullptr;
    int32_t flags = 0;
    if (!gm_get_str_param(kUser, &user) || !gm_get_str_param(kHash, &hash) ||
        !gm_get_int_param(kFlags, &flags))
        return false;
    copy_text(record->user, sizeof record->user, user);
    copy_text(record->password, sizeof record->password, hash);
    record->flags = static_cast<uint32_t>(flags) & (PS_FLAG_EXPIRED | PS_FLAG_EXPIRES);
    const void* bytes = nullptr;
    int size = 0;
    if (gm_get_void_param_sized(kSystemPassword, &bytes, &size) && bytes != nullptr && size > 0) {
        if (size > PS_SYSTEM_PASSWORD_MAX) return false;
        std::memcpy(record->system_password, bytes, static_cast<size_t>(size));
        record->system_password_length = size;
    }
    const char* comment = nullptr;
    if (gm_get_str_param(kComment, &comment))
        copy_text(record->comment, sizeof record->comment, comment);
    if (record->flags & PS_FLAG_EXPIRES) {
        gm_get_date_param(kExpiration, &record->expiration);
        if (record->expiration.seconds <= time(nullptr)) record->flags |= PS_FLAG_EXPIRED;
    }
    gm_clean();
    return true;
}

bool read_all(const Names& names, std::vector<Stored>* records, bool* exists) {
    records->clear();
    *exists = false;
    int fd = ::open(names.password.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            report_file_error(names);
            return false;
        }
        return true;
    }
    *exists = true;
    std::string content;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    if (got < 0) {
        report_file_error(names);
        return false;
    }
    size_t offset = 0;
    while (offset < content.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(content.data()) + offset;
        if (content.size() - offset < 2) break;
        size_t length = (size_t{p[0]} << 8) | p[1];
        Stored stored{};
        if (content.size() - offset - 2 < length ||
            !decode(p + 2, static_cast<int>(length), &stored.record)) {
            if (thread_state().report_file_errors)
                xb_add_error(PASSWD_ERR_FILEACC, names.password.c_str());
            return false;
        }
        stored.offset = static_cast<uint32_t>(offset);
        records->push_back(stored);
        offset += 2 + length;
    }
    return true;
}

bool read_at(int fd, uint32_t offset, uint32_t file_size, ps_record* record) {
    unsigned char prefix[2];
    if (uint64_t{offset} + 2 > file_size || !read_exact(fd, prefix, 2, offset)) return false;
    size_t length = (size_t{prefix[0]} << 8) | prefix[1];
    if (uint64_t{offset} + 2 + length > file_size) return false;
    std::string message(length, '\0');
    if (!read_exact(fd, message.data(), length, offset + 2)) return false;
    return decode(reinterpret_cast<const unsigned char*>(message.data()), static_cast<int>(length),
                  record);
}

bool rewrite(const Names& names, const std::vector<Stored>& records) {
    std::string content;
    for (const Stored& stored : records) {
        std::string bytes;
        if (!encode(stored.record, &bytes)) {
            xb_add_error(PASSWD_ERR_FILEACC, names.password.c_str());
            return false;
        }
        content += bytes;
    }
    int fd =
        ::open(names.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        report_file_error(names);
        return false;
    }
    bool ok = write_all(fd, content.data(), content.size()) && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(names.temp.c_str(), names.password.c_str()) != 0) {
        int saved = errno;
        ::unlink(names.temp.c_str());
        errno = saved;
        report_file_error(names);
        return false;
    }
    sync_directory(names.password);
    return !hash_exists(names) || rebuild_hash(names, thread_state().buckets);
}

bool append(const Names& names, const std::string& bytes) {
    int fd = ::open(names.password.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    if (fd < 0) {
        report_file_error(names);
        return false;
    }
    bool ok = write_all(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        report_file_error(names);
        return false;
    }
    return !hash_exists(names) || rebuild_hash(names, thread_state().buckets);
}

}  // namespace ps
