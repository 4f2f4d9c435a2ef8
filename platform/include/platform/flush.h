#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vx::platform {

// Writes back the files of `descriptors`: the write-back of every one
// starts before any is waited for, so that the disk takes them in one
// pass, and their waits run side by side, so that their flushes of the
// disk's cache are merged where they meet. Data and metadata (size, mode,
// times) are on disk for each file whose result is 0; else its result is
// the errno of the flush. What other processes left unwritten on the same
// file system is not waited for: only when they left next to nothing is
// the file system written back whole instead (one flush of the disk's
// cache where each file's own flush ends with one).
std::vector<int> flush_files(const std::vector<int>& descriptors);

// Hands the files of `descriptors` to the disk ahead of their flush, so
// that their writing overlaps other work; left to the flush when it will
// write back their file system whole (its own write-back takes them in one
// pass).
void start_writeback(const std::vector<int>& descriptors);

// Writes back the entries (a rename, a new name) of each directory of
// `descriptors` in the same way (the whole file system too when others
// left next to nothing unwritten): 0 for each, or the errno when the flush
// failed with an error that leaves the entries unwritten (a file system
// that cannot flush a directory, EINVAL, counts as written).
std::vector<int> flush_directories(const std::vector<int>& descriptors);

// The same for the folder each of `paths` is in (each folder written back
// once), so that a rename or a new name there lasts: a result for each
// path, 0 or the errno of the folder's opening or flush.
std::vector<int> flush_folders_of(const std::vector<std::string>& paths);

// For tests: called with each descriptor a flush writes back, and with
// whole = true when the flush writes back a whole file system. Null
// stops it.
using FlushObserver = void (*)(int descriptor, bool whole);
void set_flush_observer(FlushObserver observer);
// Lets the observer see a flush made outside this file's functions.
void observe_flush(int descriptor, bool whole);
// For tests and benchmarks: when a flush may write back the whole file
// system instead of its own files and directories.
enum class WholeFlush { kWhenQuiet, kNever, kAlways };
void set_whole_flush(WholeFlush when);

}  // namespace vx::platform
