// What the password file, the rule base and the valid-user views share, and
// what their fuzz targets and benchmarks reach.
#pragma once

#include <cstdio>
#include <string>

#include "keytables.h"

namespace kt {

// ---- the password file -------------------------------------------------

enum class RecordRead { kRecord, kEnd, kCorrupt };

// The next record of an open password file; kEnd only when the file ends
// exactly between records. A corrupt record pushes 37889.
RecordRead read_password_record(FILE* stream, password_record* record, bool network_order);
void free_record_texts(password_record* record);

// An exclusive lock on "<file>.lock", held until the object goes; the
// lock file is made owner-only and never followed through a link.
class ExclusiveFileLock {
  public:
    ExclusiveFileLock() = default;
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    ~ExclusiveFileLock();
    // False with the reason on the stack.
    bool take(const std::string& file);

  private:
    FILE* stream_ = nullptr;
};

// ---- the rule base -------------------------------------------------------

// The server a rule's "Valid On" and netmask are matched against.
struct ServerFacts {
    std::string node;
    std::string address;  // dotted IPv4
};
bool server_facts(ServerFacts* facts);

struct RuleOutcome {
    std::string local_user;
    int target_password_valid = 0;
    int virtual_password_valid = 0;
    int matched = 0;
    int approved = 0;
};

// Evaluates the rules held in the handle for the requester; false when a
// rule cannot be read (the outcome keeps what earlier rules set).
bool evaluate_rules(conf_handle* rules, const requester_info& info, const ServerFacts& server,
                    RuleOutcome* outcome);

// ---- files ----------------------------------------------------------------

// Makes an existing file owner-only, or creates it empty and owner-only.
bool make_owner_only(const std::string& file);

// Writes every byte (retrying short writes); false with errno set.
bool write_all(int fd, const void* data, size_t size);

}  // namespace kt
