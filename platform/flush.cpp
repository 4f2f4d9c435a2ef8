#include "platform/flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace vx::platform {

namespace {

std::atomic<FlushObserver> g_observer{nullptr};

}  // namespace

void set_flush_observer(FlushObserver observer) {
    g_observer.store(observer);
}

void observe_flush(int descriptor, bool whole) {
    FlushObserver observer = g_observer.load();
    if (observer != nullptr) observer(descriptor, whole);
}

namespace {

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

}  // namespace

std::vector<int> flush_files(const std::vector<int>& descriptors) {
    for (int fd : descriptors)
        if (fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // fsync rather than fdatasync: the mode and times given after the
    // data are part of what is reported done.
    return fsync_each(descriptors);
}

std::vector<int> flush_directories(const std::vector<int>& descriptors) {
    std::vector<int> results = fsync_each(descriptors);
    for (int& result : results)
        if (result == EINVAL) result = 0;
    return results;
}

}  // namespace vx::platform
