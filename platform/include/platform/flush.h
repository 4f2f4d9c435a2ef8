#pragma once

#include <sys/types.h>

#include <vector>

namespace vx::platform {

// Writes back the files of `descriptors` and nothing else: the write-back
// of every one starts before any is waited for, so that the disk takes
// them in one pass, and their waits run side by side, so that the disk's
// cache is flushed about once for all of them. Data and metadata (size,
// mode, times) are on disk for each file whose result is 0; else its
// result is the errno of the flush. What other processes left unwritten on
// the same file system is not waited for.
std::vector<int> flush_files(const std::vector<int>& descriptors);

// Writes back the entries (a rename, a new name) of each directory of
// `descriptors` in the same way: 0 for each, or the errno when the flush
// failed with an error that leaves the entries unwritten (a file system
// that cannot flush a directory, EINVAL, counts as written).
std::vector<int> flush_directories(const std::vector<int>& descriptors);

// For tests: called with each descriptor a flush writes back, and with
// whole = true when the flush writes back a whole file system. Null
// stops it.
using FlushObserver = void (*)(int descriptor, bool whole);
void set_flush_observer(FlushObserver observer);
// Lets the observer see a flush made outside this file's functions.
void observe_flush(int descriptor, bool whole);

}  // namespace vx::platform
