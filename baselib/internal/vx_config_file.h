// Files of the configuration engine: lock files, whole-file reads and safe
// rewrites.
#pragma once

#include <cstdio>
#include <string>

namespace vx::conf {

// The lock on "<file>.lock": shared for readers, exclusive for writers.
// Released (and the lock file closed) when the object goes.
class LockFile {
  public:
    LockFile() = default;
    ~LockFile() { release(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    int take(const char* file_name, bool exclusive);
    void release();

  private:
    FILE* stream_ = nullptr;
};

// Reads a whole file: 1 when read, 0 when a read failed part way (content
// holds what was read; messages pushed), -1 when it could not be opened.
int read_whole_file(const char* file_name, std::string* content);

// Replaces a file through "<file>.temp": exclusive open of the temporary
// with a bounded wait, write, flush to disk, rename over the file, flush the
// directory (unless flush_directory is false: then the data alone is flushed
// before the rename). The file keeps its owner, group and mode; owner_only
// gives it mode 0600.
int replace_file(const std::string& file_name, const char* data, size_t size, bool owner_only,
                 bool flush_directory = true);

// Deletes "<file>.lock" if it exists.
int delete_lock_file(const std::string& file_name);

// How long a rename may wait for a busy target (milliseconds).
long rename_wait_ms();

}  // namespace vx::conf
