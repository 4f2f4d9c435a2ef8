// Acts on names through the directories that hold them.
#include "commands/held_paths.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "baselib.h"
#include "connection/protocol.h"
#include "platform/fd.h"
#include "platform/parent_write.h"
#include "platform/path_open.h"
#include "platform/rewrite.h"

namespace connhub::held {

namespace {

using vx::platform::UniqueFd;
using vx::platform::with_parent_write;
using vx::platform::with_parents_write;

constexpr size_t kCopyChunk = 64 * 1024;

bool acting_as_root() {
    return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == 0;
}

bool report(int code, const std::string& name) {
    err_add_system_error(0);
    err_add_error(code, name.c_str());
    return false;
}

// The last step of a name and the name of the directory above it ("."
// for a name of one step); false when there is no such step.
bool split_name(const std::string& name, std::string* parent, std::string* leaf) {
    size_t end = name.find_last_not_of('/');
    if (end == std::string::npos) return false;
    size_t slash = name.rfind('/', end);
    *leaf =
        slash == std::string::npos ? name.substr(0, end + 1) : name.substr(slash + 1, end - slash);
    *parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    return *leaf != "." && *leaf != "..";
}

// Makes one directory in the directory that holds it; the mode goes to
// the directory made (never through a link) when set_mode is on.
bool make_one(const std::string& directory, int mode, bool set_mode) {
    std::string leaf;
    UniqueFd parent(open_parent(directory, &leaf));
    if (!parent.valid() && errno == ENOENT) {
        std::string above, ignored;
        if (!split_name(directory, &above, &ignored) || above == "." || above == "/" ||
            !make_one(above, 0777, false))
            return false;
        parent.reset(open_parent(directory, &leaf));
    }
    if (!parent.valid()) return report(GF_ERR_CREDIR, directory);
    int made_mode = set_mode ? 0700 : 0777;  // no wider than it ends, meanwhile
    bool made = with_parent_write(parent.get(), [&] {
                    return mkdirat(parent.get(), leaf.c_str(), static_cast<mode_t>(made_mode));
                }) == 0;
    if (!made && errno != EEXIST) return report(GF_ERR_CREDIR, directory);
    UniqueFd opened(
        openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
        return report(errno == ENOTDIR || errno == ELOOP ? GF_ERR_MKDFEX : GF_ERR_CREDIR,
                      directory);
    }
    if (set_mode && fchmod(opened.get(), static_cast<mode_t>(mode) & 07777) != 0)
        return report(GF_ERR_SETPROT, directory);
    return true;
}

// A regular file into another file system: copied into a fresh temporary
// of the new directory with the file's facts, renamed over the new name,
// and the old name deleted.
bool copy_across(int from_dir, const std::string& from_leaf, int to_dir,
                 const std::string& to_leaf) {
    UniqueFd source(
        openat(from_dir, from_leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat facts {};
    if (!source.valid() || fstat(source.get(), &facts) != 0) return false;
    if (!S_ISREG(facts.st_mode)) {
        errno = EXDEV;
        return false;
    }
    vx::platform::RewriteFacts wanted;
    wanted.mode = static_cast<int>(facts.st_mode & 07777);
    wanted.uid = facts.st_uid;
    wanted.gid = facts.st_gid;
    wanted.keep_replaced = false;
    vx::platform::FileRewrite copy;
    if (!copy.open_at(to_dir, to_leaf, wanted)) return false;
    std::vector<char> chunk(kCopyChunk);  // off the connection thread's stack
    for (;;) {
        ssize_t got = vx::platform::read_full(source.get(), chunk.data(), chunk.size());
        if (got < 0 || (got > 0 && !copy.write(chunk.data(), static_cast<size_t>(got))))
            return false;
        if (static_cast<size_t>(got) < chunk.size()) break;
    }
    struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    futimens(copy.fd(), times);
    return copy.commit() && with_parent_write(from_dir, [&] {
                                return unlinkat(from_dir, from_leaf.c_str(), 0);
                            }) == 0;
}

}  // namespace

int open_parent(const std::string& name, std::string* leaf) {
    if (acting_as_root()) return vx::platform::open_parent_safely(name, leaf);
    std::string parent, step;
    if (!split_name(name, &parent, &step)) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) *leaf = step;
    return fd;
}

bool make_directory(const std::string& directory, int mode) {
    return make_one(directory, mode, true);
}

bool delete_file(const std::string& name) {
    std::string leaf;
    UniqueFd parent(open_parent(name, &leaf));
    if (parent.valid() && with_parent_write(parent.get(), [&] {
                              return unlinkat(parent.get(), leaf.c_str(), 0);
                          }) == 0)
        return true;
    if (errno == ENOENT) return true;
    return report(GF_ERR_DELETE, name);
}

bool remove_tree(const std::string& directory) {
    std::string leaf;
    UniqueFd parent(open_parent(directory, &leaf));
    if (!parent.valid()) return report(FIL_DELDIR, directory);
    return gf_remove_recursive_at(parent.get(), leaf.c_str(), directory.c_str(), 1) != 0;
}

bool rename_file(const std::string& from, const std::string& to) {
    std::string from_leaf, to_leaf;
    UniqueFd from_dir(open_parent(from, &from_leaf));
    UniqueFd to_dir(from_dir.valid() ? open_parent(to, &to_leaf) : -1);
    if (to_dir.valid() &&
        (with_parents_write(from_dir.get(), to_dir.get(),
                            [&] {
                                return renameat(from_dir.get(), from_leaf.c_str(), to_dir.get(),
                                                to_leaf.c_str());
                            }) == 0 ||
         (errno == EXDEV && copy_across(from_dir.get(), from_leaf, to_dir.get(), to_leaf))))
        return true;
    err_add_system_error(0);
    err_add_error(GF_ERR_RENAME, from.c_str(), to.c_str());
    return false;
}

}  // namespace connhub::held
