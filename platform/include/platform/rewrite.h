// The one way a file is rewritten: a new temporary beside the target,
// created exclusively and given the new file's owner, group and mode before
// a byte is written, flushed to disk, renamed over the target, and the
// directory flushed. A crash or power loss leaves the old file or the new
// one, never a short one, and nobody ever sees the new contents under looser
// permissions than the file ends with. A temporary left over by an earlier
// run is never reused. In a folder the caller owns and made read-only, the
// temporary is made, renamed and removed with the owner's write given to
// the folder for that time (platform/parent_write.h).
//
// Failures set errno; the caller reports them in its own terms.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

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
    // The same for the name `leaf` in the open directory `dir_fd`.
    bool open_named_at(int dir_fd, const std::string& leaf, const std::string& temp_leaf,
                       int busy_ms, const RewriteFacts& facts = {});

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
    // Instead of commit, for a batch: gives the file its final mode and,
    // when given, its modification (and access) time, closes it unflushed
    // and hands its temporary's name over; the caller then renames it over
    // the target or removes it.
    bool detach(const timespec* modified, std::string* temp_leaf, std::string* leaf);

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

// Many files rewritten with one flush for all: each is written to a
// temporary beside its target as FileRewrite writes one, then commit()
// flushes the staged files (and only them), renames every temporary over
// its target and flushes the directories renamed in. A crash before commit
// returns leaves each target old or new, never short; a file commit
// reports done survives a crash. What is staged and not committed goes
// with the object. The temporary of a target has a name of its own
// (".<name>.vxbatch"), so what a killed batch left is removed by the next
// batch that writes the target.
class RewriteBatch {
  public:
    RewriteBatch() = default;
    ~RewriteBatch();
    RewriteBatch(const RewriteBatch&) = delete;
    RewriteBatch& operator=(const RewriteBatch&) = delete;

    // Stages `size` bytes as the new contents of `path`, with its facts and
    // (when given) modification time. False with errno: nothing is staged.
    bool add(const std::string& path, const void* data, size_t size, const RewriteFacts& facts = {},
             const timespec* modified = nullptr);
    size_t size() const { return staged_.size(); }
    // One result for each staged file, in the order staged: 0 when it is in
    // place and flushed, else the errno that stopped it (its temporary is
    // then gone). The batch is empty again afterwards.
    std::vector<int> commit();

    // commit() in steps, for a caller that overlaps the flushes of many
    // batches: start_writeback() of each batch, flush_staged() of each
    // (the data of every staged file is then on disk, or the file has the
    // errno that stopped it), rename_flushed() (renames each flushed file
    // over its target, removes the others' temporaries, and gives each
    // staged file's result so far, in the order staged), and, before any
    // file is called done, flush_renamed() (writes back the directories
    // renamed in and gives each staged file's final result; the batch is
    // empty afterwards).
    void start_writeback();
    void flush_staged();
    std::vector<int> rename_flushed();
    std::vector<int> flush_renamed();

  private:
    struct Staged {
        std::string temporary, target, directory;
        dev_t device;
        UniqueFd data;  // the temporary, while the process has descriptors to spare
        int error = 0;
        bool renamed = false;
    };
    int directory_of(const std::string& path, std::string* leaf, std::string* directory);
    void remove_staged();

    std::map<std::string, UniqueFd> directories_;
    std::map<dev_t, UniqueFd> devices_;  // one descriptor on each file system
    std::vector<Staged> staged_;
};

// Replaces `path` with `size` bytes of `data` in one go.
bool rewrite_file(const std::string& path, const void* data, size_t size,
                  const RewriteFacts& facts = {});

// The process's umask, read without changing it.
mode_t current_umask();

}  // namespace vx::platform
