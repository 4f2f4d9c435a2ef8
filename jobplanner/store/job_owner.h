// Whose a job's files are, and acting as that account while the daemons,
// which run as root, handle them: a job's directory and everything its
// files name belong to the job's owner, so a planted link or a name in a
// file can never make root read, write, delete or kill anything the owner
// could not.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "jobplanner_internal.h"

namespace jobplanner {

struct JobOwner {
    uid_t uid = 0;
    gid_t gid = 0;
    bool known = false;
};

// The account of a user name; unknown for an empty or unknown name.
JobOwner owner_named(const std::string& user);
// The name of an account; empty when it has none.
std::string owner_name(uid_t uid);
// The job's owner ("User Name" of its job file).
JobOwner job_owner(conf_handle* handle);
// The owner of a directory (not followed when it is a link): a job
// directory belongs to its job's owner, the internal jobs' to root.
JobOwner directory_owner(const std::string& dir);

// The calling thread acts as the owner until the end of the scope: with
// its file-system identity and groups (kFiles), or also with its real and
// effective identity (kSignals), which decide whom a signal may reach. Only that
// thread changes (raw per-thread system calls). Nothing changes for root,
// an unknown owner, or a process that is not root itself.
class ActingAs {
  public:
    enum Scope { kFiles, kSignals };
    explicit ActingAs(const JobOwner& owner, Scope scope = kFiles);
    ~ActingAs();
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    // False when the identity could not be taken: the caller must not go on.
    bool ok() const { return ok_; }

  private:
    void restore();
    Scope scope_;
    bool active_ = false;
    bool ok_ = true;
    gid_t saved_gid_ = 0;
    std::vector<gid_t> saved_groups_;
};

// Reads "<dir>/<name>" as the owner without following a link; false (errno
// ENOENT when missing, EPERM for anything but a regular file) otherwise.
// Files larger than max_size are refused (EFBIG).
bool read_job_dir_file(const std::string& dir, const char* name, const JobOwner& owner,
                       std::string* content, size_t max_size = 16 << 20);
// The same, and deletes the file; a link or other planted entry in its
// place is removed, never followed.
bool take_job_file(const std::string& dir, const char* name, const JobOwner& owner,
                   std::string* content);

}  // namespace jobplanner
