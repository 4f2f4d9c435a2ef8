#include "platform/flush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

namespace vx::platform {

namespace {

std::atomic<FlushObserver> g_observer{nullptr};
std::atomic<WholeFlush> g_whole{WholeFlush::kWhenQuiet};

}  // namespace

void set_flush_observer(FlushObserver observer) {
    g_observer.store(observer);
}

void observe_flush(int descriptor, bool whole) {
    FlushObserver observer = g_observer.load();
    if (observer != nullptr) observer(descriptor, whole);
}

void set_whole_flush(WholeFlush when) {
    g_whole.store(when);
}

namespace {

// What the system holds unwritten, dirty or being written, in bytes; -1
// when it cannot be read.
long long unwritten_bytes() {
    FILE* info = std::fopen("/proc/meminfo", "re");
    if (info == nullptr) return -1;
    char line[128];
    long long kb = 0;
    int found = 0;
    while (found < 2 && std::fgets(line, sizeof line, info) != nullptr) {
        if (std::strncmp(line, "Dirty:", 6) == 0 || std::strncmp(line, "Writeback:", 10) == 0) {
            kb += std::atoll(std::strchr(line, ':') + 1);
            ++found;
        }
    }
    std::fclose(info);
    return found == 2 ? kb * 1024 : -1;
}

// Whether the whole file system may be written back for `files` files of
// `own` unwritten bytes: what anyone else left unwritten is next to
// nothing, so that the one write-back costs no more than the files' own.
// Each file's own flush ends with a flush of the disk's cache (about a
// millisecond on many disks, and only partly merged when they wait side
// by side), where the file system's write-back flushes it once: a few
// megabytes of others' data, and some tens of kilobytes for each file,
// are written in less time than those flushes take.
bool whole_is_cheaper(long long own, size_t files) {
    if (files == 0) return false;
    constexpr long long kQuietBytes = 4ll << 20;
    constexpr long long kQuietPerFile = 32ll << 10;
    WholeFlush when = g_whole.load();
    if (when != WholeFlush::kWhenQuiet) return when == WholeFlush::kAlways;
    long long unwritten = unwritten_bytes();
    if (unwritten < 0) return false;
    long long limit = std::max(kQuietBytes, static_cast<long long>(files) * kQuietPerFile);
    return unwritten - own <= limit;
}

// fsync of each descriptor, from a few threads at once: each fsync ends
// with a flush of the disk's cache, and flushes that wait together are
// merged into one, where one after another each waits for a flush of its
// own (a millisecond or more on many disks).
std::vector<int> fsync_each(const std::vector<int>& descriptors) {
    constexpr size_t kThreads = 8;
    for (int fd : descriptors) observe_flush(fd, false);
    std::vector<int> results(descriptors.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < descriptors.size();)
            results[i] = ::fsync(descriptors[i]) == 0 ? 0 : errno;
    };
    std::vector<std::thread> helpers;
    size_t wanted = std::min(kThreads, descriptors.size()) - (descriptors.empty() ? 0 : 1);
    for (size_t i = 0; i < wanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads, or none: this one does the rest
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    return results;
}

// What a descriptor is on, and how much of it may be unwritten (a batch's
// files are small; what a larger one had written was handed to the disk
// as it went).
struct Facts {
    int error = 0;  // of the fstat
    dev_t device = 0;
    long long bytes = 0;
};

std::vector<Facts> facts_of(const std::vector<int>& descriptors) {
    constexpr long long kSmallFile = 1ll << 20;
    std::vector<Facts> all(descriptors.size());
    for (size_t i = 0; i < descriptors.size(); ++i) {
        struct stat facts {};
        if (fstat(descriptors[i], &facts) != 0) {
            all[i].error = errno;
            continue;
        }
        all[i].device = facts.st_dev;
        all[i].bytes = std::min<long long>(facts.st_size, kSmallFile);
    }
    return all;
}

// syncfs of each file system the descriptors are on, once: all that is
// unwritten there goes, data and metadata, with one flush of the disk's
// cache. A file's own write error is read from it afterwards (a failed
// write-back marks the file, and waiting on it reports the mark), so that
// no failure is lost where syncfs reports none of it. A failed syncfs
// speaks for the whole file system, another account's failed write-back
// included: the files on it are then flushed each on its own, whose
// result is theirs alone (their data has just been written back, so that
// costs little).
std::vector<int> syncfs_each(const std::vector<int>& descriptors, const std::vector<Facts>& facts,
                             bool files) {
    std::vector<int> results(descriptors.size(), 0);
    std::map<dev_t, int> done;  // each file system written back: its result
    std::vector<size_t> alone;  // on a file system whose write-back failed
    for (size_t i = 0; i < descriptors.size(); ++i) {
        int fd = descriptors[i];
        if (facts[i].error != 0) {
            results[i] = facts[i].error;
            continue;
        }
        auto found = done.find(facts[i].device);
        if (found == done.end()) {
            observe_flush(fd, true);
            found = done.emplace(facts[i].device, ::syncfs(fd) == 0 ? 0 : errno).first;
        }
        if (found->second != 0) {
            alone.push_back(i);
            continue;
        }
        if (files &&
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WAIT_AFTER) !=
                0)
            results[i] = errno;
    }
    if (alone.empty()) return results;
    std::vector<int> own;
    own.reserve(alone.size());
    for (size_t i : alone) own.push_back(descriptors[i]);
    std::vector<int> flushed = fsync_each(own);
    for (size_t k = 0; k < alone.size(); ++k) results[alone[k]] = flushed[k];
    return results;
}

}  // namespace

namespace {

void start_each_writeback(const std::vector<int>& descriptors) {
    for (int fd : descriptors)
        if (fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace

// The files' own bytes are left out of the reckoning here: starting a
// write-back the flush would have left to the file system's costs little.
void start_writeback(const std::vector<int>& descriptors) {
    if (!whole_is_cheaper(0, descriptors.size())) start_each_writeback(descriptors);
}

std::vector<int> flush_files(const std::vector<int>& descriptors) {
    std::vector<Facts> facts = facts_of(descriptors);
    long long own = 0;
    for (const Facts& file : facts) own += file.bytes;
    if (whole_is_cheaper(own, descriptors.size())) return syncfs_each(descriptors, facts, true);
    start_each_writeback(descriptors);
    // fsync rather than fdatasync: the mode and times given after the
    // data are part of what is reported done.
    return fsync_each(descriptors);
}

std::vector<int> flush_directories(const std::vector<int>& descriptors) {
    std::vector<int> results = whole_is_cheaper(0, descriptors.size())
                                   ? syncfs_each(descriptors, facts_of(descriptors), false)
                                   : fsync_each(descriptors);
    for (int& result : results)
        if (result == EINVAL) result = 0;
    return results;
}

namespace {

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<int> flush_folders_of(const std::vector<std::string>& paths) {
    std::map<std::string, int> folders;  // each folder: its result
    std::vector<int> opened;
    std::vector<std::string> names;
    for (const std::string& path : paths) {
        std::string folder = folder_of(path);
        if (folders.count(folder) != 0) continue;
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folders[folder] = fd >= 0 ? 0 : errno;
        if (fd < 0) continue;
        opened.push_back(fd);
        names.push_back(folder);
    }
    std::vector<int> flushed = flush_directories(opened);
    for (size_t i = 0; i < names.size(); ++i) {
        folders[names[i]] = flushed[i];
        ::close(opened[i]);
    }
    std::vector<int> results;
    results.reserve(paths.size());
    for (const std::string& path : paths) results.push_back(folders[folder_of(path)]);
    return results;
}

}  // namespace vx::platform
