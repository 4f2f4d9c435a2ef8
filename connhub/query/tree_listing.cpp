#include "query/tree_listing.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "baselib.h"
#include "connection/protocol.h"

namespace connhub {

namespace {

constexpr size_t kGrowth = 1000;
constexpr size_t kMostEntries = 8000;

// The names of the file systems a root is likely to be.
const char* file_system_name(const struct statfs& facts) {
    struct Known {
        long magic;
        const char* name;
    };
    static const Known kKnown[] = {
        {EXT4_SUPER_MAGIC, "ext4"},
        {XFS_SUPER_MAGIC, "xfs"},
        {BTRFS_SUPER_MAGIC, "btrfs"},
        {TMPFS_MAGIC, "tmpfs"},
        {OVERLAYFS_SUPER_MAGIC, "overlay"},
        {NFS_SUPER_MAGIC, "nfs"},
        {SQUASHFS_MAGIC, "squashfs"},
        {0x2fc12fc1, "zfs"},
        {0x65735546, "fuse"},
        {0x01021997, "v9fs"},
    };
    for (const Known& known : kKnown) {
        if (static_cast<long>(facts.f_type) == known.magic) return known.name;
    }
    return nullptr;
}

// The identity of a directory, to keep a walk from entering it twice.
using DirId = std::pair<dev_t, ino_t>;

struct Walk {
    int limit = 0;
    int32_t include_files = 0;
    int32_t follow_links = 0;
    bool more_attributes = false;
    std::vector<tree_entry>* entries = nullptr;
    size_t capacity = 0;
    std::set<DirId> on_path;
};

bool tree_failure(const std::string& what) {
    err_add_error(QMTSVR_SRVTREE, what.c_str());
    return false;
}

// Room for one more entry, grown by a thousand at a time.
bool make_room(Walk* walk) {
    if (walk->entries->size() < walk->capacity) return true;
    size_t grown = walk->capacity + kGrowth;
    if (walk->limit != 0 && grown > kMostEntries) {
        err_add_error(QMTSVR_OLDCLIENT, "Retrieving an unlimited tree size");
        return false;
    }
    // The vector grows as it likes; the count in thousands bounds old clients.
    walk->capacity = grown;
    return true;
}

// A directory holds at least one entry; a directory that cannot be read is
// taken to have some, with a warning.
int32_t has_children(const std::string& directory) {
    DIR* opened = opendir(directory.c_str());
    if (opened == nullptr) {
        err_add_error(QMTSVR_SRVTREE, directory.c_str());
        return 1;
    }
    int32_t found = 0;
    while (dirent* entry = readdir(opened)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            found = 1;
            break;
        }
    }
    closedir(opened);
    return found;
}

bool fill_attributes(const std::string& full, tree_entry* entry) {
    struct stat facts {};
    if (lstat(full.c_str(), &facts) != 0) {
        err_add_system_error(0);
        err_add_error(QMTSVR_SRVTREE, full.c_str());
        return false;
    }
    if (entry->kind == kTreeFile || entry->kind == kTreeFileLink) {
        entry->size = std::to_string(static_cast<long long>(facts.st_size));
        entry->has_children = 0;
    } else {
        entry->has_children = has_children(full);
    }
    entry->modification_time = static_cast<int32_t>(facts.st_mtime);
    return true;
}

// What an entry is, from the directory itself where it says so: a walk of
// a large tree looks at no entry twice.
enum class Kind { kGone, kDirectory, kFile, kDirectoryLink, kFileLink };

Kind kind_of(const std::string& full, unsigned char type) {
    struct stat facts {};
    if (type == DT_UNKNOWN) {
        if (lstat(full.c_str(), &facts) != 0) return Kind::kGone;
        type = S_ISDIR(facts.st_mode) ? DT_DIR : S_ISLNK(facts.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return Kind::kDirectory;
    if (type != DT_LNK) return Kind::kFile;
    return stat(full.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) ? Kind::kDirectoryLink
                                                                     : Kind::kFileLink;
}

bool list_directory_tree(Walk* walk, int32_t depth, const std::string& directory, int32_t levels);

// One entry of a directory: listed when it is wanted, descended when it is
// a directory and levels remain.
bool take_entry(Walk* walk, const std::string& full, unsigned char type, int32_t depth,
                int32_t levels) {
    if (full == "/dev") return true;
    if (!make_room(walk)) return false;
    Kind kind = kind_of(full, type);
    if (kind == Kind::kGone) {
        err_add_error(FIL_NOFILEFND, full.c_str());
        return true;
    }
    bool directory = kind == Kind::kDirectory || kind == Kind::kDirectoryLink;
    if (!directory && walk->include_files == 0) return true;
    tree_entry entry;
    entry.depth = depth;
    entry.kind = kind == Kind::kDirectory       ? kTreeDirectory
                 : kind == Kind::kDirectoryLink ? kTreeDirectoryLink
                 : kind == Kind::kFileLink      ? kTreeFileLink
                                                : kTreeFile;
    entry.name = full;
    if (walk->more_attributes && !fill_attributes(full, &entry)) return false;
    walk->entries->push_back(std::move(entry));
    bool descend = kind == Kind::kDirectory || (kind == Kind::kDirectoryLink && walk->follow_links);
    if (levels > 1 && descend) return list_directory_tree(walk, depth + 1, full, levels - 1);
    return true;
}

bool list_directory_tree(Walk* walk, int32_t depth, const std::string& directory, int32_t levels) {
    if (levels == 0) return false;
    if (directory.empty()) return tree_failure(directory);
    struct stat facts {};
    if (stat(directory.c_str(), &facts) != 0) {
        err_add_error(FIL_NOFILEFND, directory.c_str());
        return tree_failure(directory);
    }
    if (!S_ISDIR(facts.st_mode)) {
        err_add_error(FIL_EXSTDIR, directory.c_str());
        return tree_failure(directory);
    }
    // A directory already on the path is a loop of links: not entered again.
    DirId id{facts.st_dev, facts.st_ino};
    if (!walk->on_path.insert(id).second) return true;
    std::string prefix = directory;
    if (prefix.back() != '/') prefix += '/';
    DIR* opened = opendir(directory.c_str());
    if (opened == nullptr) {
        err_add_system_error(0);
        walk->on_path.erase(id);
        return tree_failure(prefix + "*");
    }
    bool ok = true;
    errno = 0;
    while (ok) {
        dirent* found = readdir(opened);
        if (found == nullptr) {
            if (errno != 0) {
                err_add_system_error(0);
                ok = tree_failure(prefix + "*");
            }
            break;
        }
        const char* name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        ok = take_entry(walk, prefix + name, found->d_type, depth, levels);
        errno = 0;
    }
    closedir(opened);
    walk->on_path.erase(id);
    return ok;
}

}  // namespace

int build_drives_list_helper(int32_t mask, std::vector<DriveRecord>* drives) {
    drives->clear();
    if ((mask & DTM_FIXED) == 0) return 1;
    DriveRecord root;
    root.type = 3;
    root.name = "/";
    struct statfs facts {};
    if (statfs("/", &facts) == 0) {
        if (const char* name = file_system_name(facts)) {
            root.has_fs_name = true;
            root.fs_name = name;
        }
        // Linux volumes carry no name a program can ask of the root.
        root.has_volume_name = true;
    }
    drives->push_back(std::move(root));
    return 1;
}

int dir_list(int limit, const std::string& directory, int32_t levels, int32_t include_files,
             int32_t follow_links, bool more_attributes, std::vector<tree_entry>* entries) {
    entries->clear();
    Walk walk;
    walk.limit = limit;
    walk.include_files = include_files;
    walk.follow_links = follow_links;
    walk.more_attributes = more_attributes;
    walk.entries = entries;
    if (list_directory_tree(&walk, 1, directory, levels)) return 1;
    entries->clear();
    entries->shrink_to_fit();
    return 0;
}

}  // namespace connhub
