// Changing the entries of a folder its owner made read-only. Linux asks for
// write permission on a directory to add, rename or remove an entry in it,
// the owner's too, while the owner may give itself that permission at any
// time. A change refused with EACCES in a folder the acting account owns
// (its file-system uid, which is what the kernel checks) is therefore tried
// once more with owner write added to the folder, and the folder's mode is
// put back as soon as the change is over. A folder of another account, or a
// change that fails for any other reason, is left as it is and the failure
// stands: root acting on another account's folder never changes its mode.
//
// Within one process a folder opened up for several changes at once keeps
// owner write until the last of them ends, and then gets back the mode it
// had before the first.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace vx::platform {

// Whether the acting account (the file-system uid) owns the directory open
// on `dir_fd`.
bool owns_directory(int dir_fd);

// A grant lasts no longer than its process: each one is written down in
// the acting account's home (".vantorix/open_grants") while it lasts, and
// this puts back the modes that processes of the account, killed while
// they held a folder open, left with owner write. A grant of a live
// process, or a folder whose mode was changed since, is left as it is.
// The first grant an account makes in a process calls it; a step that must
// not end with such a folder open (a deletion) calls it first.
void close_left_grants();

// Owner write on the directory open on `dir_fd` for the life of the object,
// when the acting account owns it and it lacks it; the mode is put back on
// destruction. granted() says whether the directory was (or already is)
// open for the owner's changes; false with errno set otherwise (EACCES for
// a folder of another account).
class ParentWrite {
  public:
    explicit ParentWrite(int dir_fd);
    ~ParentWrite();
    ParentWrite(const ParentWrite&) = delete;
    ParentWrite& operator=(const ParentWrite&) = delete;

    bool granted() const { return granted_; }

  private:
    int fd_ = -1;  // held while write was added here
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool granted_ = false;
};

// Runs `change`, a call that returns a negative value with errno set when it
// fails (such as unlinkat or openat). When it fails with EACCES and the
// directory open on `dir_fd` is the acting account's own, it runs once
// more while that directory has owner write. The result and errno are the
// last run's; a folder that could not be opened up leaves the first
// failure's EACCES.
int with_parent_write(int dir_fd, const std::function<int()>& change);

// The same for a change touching two directories (a rename from one into
// the other): each of them that the acting account owns is opened up.
int with_parents_write(int first_dir_fd, int second_dir_fd, const std::function<int()>& change);

// The same with the directory that holds `path` (its last step) opened by
// name; a path without a "/" names an entry of the current directory.
int with_parent_write_of(const std::string& path, const std::function<int()>& change);

// The same for a rename between two paths.
int with_parents_write_of(const std::string& from, const std::string& to,
                          const std::function<int()>& change);

}  // namespace vx::platform
