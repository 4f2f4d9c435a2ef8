// The password file's hash file: a 140-byte header, a directory of
// buckets (offset and count, 8 bytes each) and the record offsets of each
// bucket; integers are 32-bit little-endian. A user's bucket is the CRC-32
// of the name modulo the number of buckets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ps_internal.h"

namespace ps {

namespace {

constexpr uint32_t kHeaderSize = 140;
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxBuckets = 1u << 24;

void put32(std::string* out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t get32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t bucket_of(const char* user, uint32_t buckets) {
    updcrc(nullptr, 0);
    uint32_t crc = updcrc(reinterpret_cast<const unsigned char*>(user),
                          static_cast<unsigned int>(std::strlen(user) & 0xFFFF));
    return crc % buckets;
}

bool pread_exact(int fd, void* buffer, size_t size, off_t offset) {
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

struct OpenFile {
    int fd = -1;
    uint64_t size = 0;
    explicit OpenFile(const std::string& name) {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd >= 0 && fstat(fd, &status) == 0) size = static_cast<uint64_t>(status.st_size);
    }
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool hash_exists(const Names& names) {
    struct stat status {};
    return ::stat(names.hash.c_str(), &status) == 0;
}

bool rebuild_hash(const Names& names, int bucket_count) {
    std::vector<Stored> records;
    bool exists = false;
    if (!read_all(names, &records, &exists)) return false;
    uint32_t buckets =
        static_cast<uint32_t>(bucket_count > 0 ? bucket_count : int{PS_DEFAULT_BUCKETS});
    std::vector<std::vector<uint32_t>> lists(buckets);
    for (const Stored& stored : records)
        lists[bucket_of(stored.record.user, buckets)].push_back(stored.offset);

    std::string image(kHeaderSize + 8 * size_t{buckets}, '\0');
    put32(&image, 0, kVersion);
    put32(&image, 8, buckets);
    for (uint32_t bucket = 0; bucket < buckets; ++bucket) {
        if (lists[bucket].empty()) continue;
        put32(&image, kHeaderSize + 8 * size_t{bucket}, static_cast<uint32_t>(image.size()));
        put32(&image, kHeaderSize + 8 * size_t{bucket} + 4,
              static_cast<uint32_t>(lists[bucket].size()));
        for (uint32_t offset : lists[bucket]) {
            image.append(4, '\0');
            put32(&image, image.size() - 4, offset);
        }
    }
    std::string temp = names.hash + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    const char* p = image.data();
    size_t left = image.size();
    while (ok && left > 0) {
        ssize_t done = ::write(fd, p, left);
        if (done < 0 && errno == EINTR) continue;
        ok = done > 0;
        if (ok) {
            p += done;
            left -= static_cast<size_t>(done);
        }
    }
    ok = ok && fsync(fd) == 0;
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), names.hash.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        err_add_system_error(0);
        xb_add_error(PASSWD_ERR_FILEACC, names.hash.c_str());
        return false;
    }
    return true;
}

int hash_lookup(const Names& names, const char* user, ps_record* record) {
    OpenFile hash(names.hash);
    if (hash.fd < 0) return -1;
    unsigned char header[12];
    if (hash.size < kHeaderSize || !pread_exact(hash.fd, header, sizeof header, 0)) return -1;
    uint32_t buckets = get32(header + 8);
    if (get32(header) != kVersion || buckets == 0 || buckets > kMaxBuckets ||
        hash.size < kHeaderSize + 8 * uint64_t{buckets})
        return -1;
    unsigned char entry[8];
    uint64_t at = kHeaderSize + 8 * uint64_t{bucket_of(user, buckets)};
    if (!pread_exact(hash.fd, entry, sizeof entry, static_cast<off_t>(at))) return -1;
    uint32_t list = get32(entry);
    uint32_t count = get32(entry + 4);
    if (count == 0) return 0;
    if (uint64_t{list} + 4 * uint64_t{count} > hash.size) return -1;
    std::vector<unsigned char> offsets(4 * size_t{count});
    if (!pread_exact(hash.fd, offsets.data(), offsets.size(), list)) return -1;

    OpenFile passwords(names.password);
    if (passwords.fd < 0) return -1;
    for (uint32_t i = 0; i < count; ++i) {
        ps_record candidate{};
        if (!read_at(passwords.fd, get32(&offsets[4 * i]), static_cast<uint32_t>(passwords.size),
                     &candidate))
            return -1;
        if (std::strcmp(candidate.user, user) == 0) {
            *record = candidate;
            return 1;
        }
    }
    return 0;
}

}  // namespace ps

int cvph_set_hash_size(int buckets) {
    if (buckets <= 0 || static_cast<uint32_t>(buckets) > ps::kMaxBuckets) {
        err_add_error(ERR_GEN_PARAMS, "cvph_set_hash_size", "buckets");
        return 0;
    }
    ps::thread_state().buckets = buckets;
    return 1;
}

int cvph_rehash(void) {
    const ps::Names* names = nullptr;
    if (!ps::names(&names)) return 0;
    ps::FileLock lock(*names, true);
    return ps::rebuild_hash(*names, ps::thread_state().buckets) ? 1 : 0;
}
