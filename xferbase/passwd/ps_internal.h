// The password file's storage: names, locks, records and the hash file.
#pragma once

#include <string>
#include <vector>

#include "xferbase.h"

namespace ps {

struct Names {
    std::string password;  // the password file
    std::string hash;      // its index
    std::string temp;      // a rewrite in progress
    std::string lock;      // serialises changes and reads
};

struct ThreadState {
    bool names_built = false;
    Names names;
    int temp_work = 0;
    int buckets = PS_DEFAULT_BUCKETS;
    bool report_file_errors = true;
    std::string deciphered;
};
ThreadState& thread_state();

// The file names, fixed for the thread at its first use; false (with the
// reason) when the engine's binaries directory is unknown.
bool names(const Names** out);

// An open-file-description lock on the lock file, released when the object
// ends. A read that cannot create the lock file goes on without it.
class FileLock {
  public:
    FileLock(const Names& names, bool exclusive);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }

  private:
    int fd_ = -1;
    bool held_ = false;
};

// One stored record with its offset in the password file.
struct Stored {
    ps_record record;
    uint32_t offset;
};

// The record's bytes as stored: length prefix and typed message.
bool encode(const ps_record& record, std::string* bytes);
// Decodes one typed message; marks an expired record.
bool decode(const unsigned char* data, int length, ps_record* record);

// Reads the whole password file; *exists false when it is missing.
bool read_all(const Names& names, std::vector<Stored>* records, bool* exists);
// Reads the record at one offset.
bool read_at(int fd, uint32_t offset, uint32_t file_size, ps_record* record);
// Replaces the password file by these records (through ".tmp", fsync and
// a rename) and rebuilds the hash file when there is one.
bool rewrite(const Names& names, const std::vector<Stored>& records);
// Appends one record's bytes.
bool append(const Names& names, const std::string& bytes);

// The hash file: built from the password file; a lookup through it.
bool rebuild_hash(const Names& names, int buckets);
bool hash_exists(const Names& names);
// 1 found, 0 not found, -1 the hash file is damaged or missing (scan).
int hash_lookup(const Names& names, const char* user, ps_record* record);

void report_file_error(const Names& names);

}  // namespace ps
