// The one way a file is rewritten: a new temporary beside the target,
// created exclusively and given the new file's owner, group and mode before
// a byte is written, flushed to disk, renamed over the target, and the
// directory flushed. A crash or power loss leaves the old file or the new
// one, never a short one, and nobody ever sees the new contents under looser
// permissions than the file ends with. A temporary left over by an earlier
// run is never reused.
//
// Failures set errno; the caller reports them in its own terms.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/fd.h"

namespace vx::platform {

inline constexpr uid_t kKeepUid = static_cast<uid_t>(-1);
inline constexpr gid_t kKeepGid = static_cast<gid_t>(-1);

// What the new file looks like. Facts left unset come from the file being
// replaced (when keep_replaced is on and it exists); a new file gets the
// caller's owner and 0666 less the umask.
struct RewriteFacts {
    int mode = -1;  // permission bits, 07777
    uid_t uid = kKeepUid;
    gid_t gid = kKeepGid;
    bool keep_replaced = true;
};

class FileRewrite {
  public:
    FileRewrite() = default;
    ~FileRewrite();  // an unfinished rewrite removes its temporary
    FileRewrite(const FileRewrite&) = delete;
    FileRewrite& operator=(const FileRewrite&) = delete;

    // Starts the rewrite of `path` through a fresh temporary
    // ".<name>.<random>" in its directory.
    bool open(const std::string& path, const RewriteFacts& facts = {});
    // The same for the name `leaf` in the open directory `dir_fd`.
    bool open_at(int dir_fd, const std::string& leaf, const RewriteFacts& facts = {});
    // Through a temporary of a given name in the target's directory (such
    // as "<file>.temp"). The temporary is locked while in use: one that
    // another writer holds is waited for, a thirtieth of `busy_ms` left at a
    // time, then EAGAIN; a leftover of this account (or one with the
    // target's owner and group) is removed and made afresh; any other
    // (another account's, a link, not a regular file) fails with EEXIST.
    bool open_named(const std::string& path, const std::string& temp_leaf, int busy_ms,
                    const RewriteFacts& facts = {});

    int fd() const { return file_.get(); }
    const std::string& temp_leaf() const { return temp_leaf_; }
    // False when the facts asked for an owner the caller could not give;
    // setuid and setgid bits were then dropped from the mode.
    bool owner_applied() const { return owner_applied_; }

    bool write(const void* data, size_t size);
    // Flushes the file, renames it over the target (retried every 50 ms
    // for up to `busy_rename_ms` while the target is busy) and flushes the
    // directory. On failure the temporary is removed, unless
    // keep_temporary_on_failure() was called.
    bool commit(long busy_rename_ms = 0);
    void keep_temporary_on_failure() { keep_on_failure_ = true; }
    // Removes the temporary of an unfinished rewrite.
    void abandon();
    // After commit: the new file's descriptor, now the caller's.
    int release_fd() { return file_.release(); }

  private:
    void restart();
    bool start(const std::string& leaf, const RewriteFacts& facts);
    bool open_directory_of(const std::string& path, std::string* leaf);
    bool create_fresh(const std::string& leaf);
    bool create_named(int busy_ms);
    bool apply_facts(const RewriteFacts& facts);
    bool leftover_is_ours(int fd) const;

    UniqueFd directory_;
    UniqueFd file_;
    std::string leaf_;
    std::string temp_leaf_;
    mode_t final_mode_ = 0;
    bool pending_ = false;
    bool owner_applied_ = true;
    bool keep_on_failure_ = false;
};

// Replaces `path` with `size` bytes of `data` in one go.
bool rewrite_file(const std::string& path, const void* data, size_t size,
                  const RewriteFacts& facts = {});

// The process's umask, read without changing it.
mode_t current_umask();

}  // namespace vx::platform
