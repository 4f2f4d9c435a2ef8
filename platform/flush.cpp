#include "platform/flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

std::vector<int> flush_files(const std::vector<int>& descriptors) {
    for (int fd : descriptors)
        if (fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    std::vector<int> results;
    results.reserve(descriptors.size());
    for (int fd : descriptors) {
        observe_flush(fd, false);
        // fsync rather than fdatasync: the mode and times given after the
        // data are part of what is reported done; once the first wait has
        // committed the journal, both cost the same.
        results.push_back(::fsync(fd) == 0 ? 0 : errno);
    }
    return results;
}

int flush_directory(int descriptor) {
    observe_flush(descriptor, false);
    if (::fsync(descriptor) == 0) return 0;
    return errno == EINVAL ? 0 : errno;
}

}  // namespace vx::platform
