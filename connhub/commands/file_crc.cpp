// The CRC-32 of a whole file, in pieces on several threads joined with
// zlib's combination, so a large corrected file is checked at memory speed.
#include "commands/file_crc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace connhub {

namespace {

constexpr off_t kSmallestPiece = 32 << 20;
constexpr unsigned kMostThreads = 8;
constexpr size_t kReadSize = 1 << 20;

bool crc_of_piece(int fd, off_t start, off_t length, uLong* crc) {
    std::vector<unsigned char> buffer(kReadSize);
    uLong value = crc32(0L, Z_NULL, 0);
    while (length > 0) {
        size_t wanted = static_cast<size_t>(std::min<off_t>(length, kReadSize));
        ssize_t got = pread(fd, buffer.data(), wanted, start);
        if (got <= 0) return false;
        value = crc32(value, buffer.data(), static_cast<uInt>(got));
        start += got;
        length -= got;
    }
    *crc = value;
    return true;
}

}  // namespace

bool whole_file_crc(const std::string& path, uint32_t* crc) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat facts {};
    if (fd < 0 || fstat(fd, &facts) != 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    off_t size = facts.st_size;
    unsigned threads = static_cast<unsigned>(std::clamp<off_t>(
        size / kSmallestPiece, 1,
        std::min(kMostThreads, std::max(1u, std::thread::hardware_concurrency()))));
    off_t piece = (size + threads - 1) / threads;
    std::vector<uLong> crcs(threads, 0);
    std::vector<off_t> lengths(threads, 0);
    std::vector<char> done(threads, 0);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        off_t start = piece * i;
        lengths[i] = std::max<off_t>(0, std::min(piece, size - start));
        workers.emplace_back(
            [&, i, start] { done[i] = crc_of_piece(fd, start, lengths[i], &crcs[i]); });
    }
    for (std::thread& worker : workers) worker.join();
    close(fd);
    uLong value = crc32(0L, Z_NULL, 0);
    for (unsigned i = 0; i < threads; ++i) {
        if (!done[i]) return false;
        value = crc32_combine(value, crcs[i], lengths[i]);
    }
    *crc = static_cast<uint32_t>(value);
    return true;
}

}  // namespace connhub
