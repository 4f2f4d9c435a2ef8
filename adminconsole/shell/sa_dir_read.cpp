/*
 * Listing goes in two steps: GetDirs gathers directories, then GetFiles reads each of them and
 * gathers the matching entries, which SortFiles can reorder. Both lists only grow until their
 * Clear method is called, so a repeated call without it leaves duplicates. A directory that cannot
 * be opened or an entry that cannot be examined is skipped and the result is still TRUE, so the
 * caller is not told of gaps.
 */
#include "shell/sa_dir_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "baselib/gen_files.h"
#include "baselib/path_names.h"
#include "core/shell/stringu.h"
#include "shell/local_files.h"

namespace {

constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr uint32_t kStoredAttributes = GF_ATTR_HIDDEN | GF_ATTR_SYSTEM | GF_ATTR_ARCHIVE;

// One second and 250 ns after 1970 gives (1 + 11644473600) * 10000000 + 2 = 116444736010000002;
// the rest below 100 ns is cut off, not rounded.
uint64_t FileTime(const struct statx_timestamp& stamp) {
    return (static_cast<uint64_t>(stamp.tv_sec) + kSecondsFrom1601To1970) * 10000000ULL +
           stamp.tv_nsec / 100;
}

bool IsDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Hidden, system and archive are kept in an extended attribute, in decimal.
uint32_t StoredAttributes(int directoryFd, const char* name) {
    // lgetxattr takes a path and no descriptor, so the open directory is reached through
    // /proc/self/fd.
    std::string path = "/proc/self/fd/" + std::to_string(directoryFd) + "/" + name;
    // The last byte is never offered to the call, so strtoul meets a terminating zero. A missing
    // attribute or a value longer than 15 bytes makes the call fail, which counts as no stored
    // bits.
    char value[16] = {};
    ssize_t length = lgetxattr(path.c_str(), "user.vx.attrs", value, sizeof value - 1);
    if (length <= 0) return 0;
    return static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) & kStoredAttributes;
}

uint32_t Attributes(int directoryFd, const char* name, mode_t mode) {
    uint32_t bits = 0;
    // Read-only means that nobody has a write bit: 0444 gets the flag, 0644 does not.
    if (!S_ISLNK(mode) && (mode & 0222) == 0) bits |= GF_ATTR_READONLY;
    if (S_ISDIR(mode)) bits |= GF_ATTR_DIRECTORY;
    if (S_ISREG(mode) || S_ISDIR(mode)) bits |= StoredAttributes(directoryFd, name);
    // The normal attribute stands alone: it is given only when no other bit is set.
    return bits != 0 ? bits : uint32_t{GF_ATTR_NORMAL};
}

}  // namespace

CString CSADirRead::Normalise(const CString& directory) {
    // A folder of this host: its blanks and "\" are bytes of its name.
    CStringToUTF8 bytes(directory);
    if (bytes.c_str() == nullptr) return directory;
    std::string_view text(bytes.c_str(), bytes.length());
    return CStringU(vx::names::tidy_root(text, vx::names::Form::kUnix).c_str());
}

// Appends what lies below `directory`, not the directory itself: for /a with /a/b/c it adds
// /a/b/c, then /a/b. Links do not count as directories here, so a link cycle cannot keep the
// recursion going.
void CSADirRead::Walk(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return;  // an unreadable directory ends its walk quietly
    std::vector<std::string> below;
    int fd = dirfd(listing);
    while (dirent* entry = readdir(listing)) {
        if (IsDotEntry(entry->d_name)) continue;
        struct stat facts {};
        if (fstatat(fd, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(facts.st_mode)) below.push_back(entry->d_name);
    }
    // Closed before the descent, so a deep tree does not hold one descriptor open per level.
    closedir(listing);
    // The root already ends in its separator: "/" gives "/etc", not "//etc".
    std::string base = directory == "/" ? directory : directory + "/";
    for (const std::string& name : below) {
        Walk(base + name);
        m_dirs.push_back(CStringU((base + name).c_str()));
    }
}

BOOL CSADirRead::GetDirs(const char* start, BOOL recurse) {
    m_sourceDir = Normalise(CStringU(start != nullptr ? start : ""));
    if (recurse && !m_sourceDir.empty()) Walk(CStringToUTF8(m_sourceDir).c_str());
    // An empty source directory is appended too; GetFiles passes over it.
    m_dirs.push_back(m_sourceDir);
    return TRUE;
}

BOOL CSADirRead::ClearDirs() {
    m_dirs.clear();
    return TRUE;
}

BOOL CSADirRead::GetFiles(const char* mask, BOOL includeFiles, BOOL includeFolders) {
    CString wildcard = CStringU(mask != nullptr ? mask : "*.*");
    for (const CString& listed : m_dirs) {
        if (listed.empty()) continue;
        CString directory = Normalise(listed);
        DIR* listing = opendir(CStringToUTF8(directory).c_str());
        if (listing == nullptr) continue;
        int fd = dirfd(listing);
        CString base = directory == "/" ? directory : directory + "/";
        while (dirent* entry = readdir(listing)) {
            if (IsDotEntry(entry->d_name)) continue;
            CString name = CStringU(entry->d_name);
            if (!MatchesWildcard(name, wildcard)) continue;
            struct statx facts {};
            if (statx(
                    fd, entry->d_name, AT_SYMLINK_NOFOLLOW,
                    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME,
                    &facts) != 0) {
                continue;
            }
            bool folder = S_ISDIR(facts.stx_mode);
            if (folder ? !includeFolders : !includeFiles) continue;
            SAFileEntry file;
            file.path = base + name;
            file.isFolder = folder;
            file.attributes = Attributes(fd, entry->d_name, facts.stx_mode);
            // Not every file system records a birth time; where the mask says it is absent, the
            // time of the last status change stands in.
            file.creationTime =
                FileTime((facts.stx_mask & STATX_BTIME) ? facts.stx_btime : facts.stx_ctime);
            file.lastWriteTime = FileTime(facts.stx_mtime);
            file.size = facts.stx_size;
            m_files.push_back(file);
        }
        closedir(listing);
    }
    return TRUE;
}

BOOL CSADirRead::ClearFiles() {
    m_files.clear();
    return TRUE;
}

BOOL CSADirRead::SortFiles(int kind, BOOL descending) {
    auto key = [kind](const SAFileEntry& a, const SAFileEntry& b) {
        switch (kind) {
            case SortByPath:
                return a.path.CmpNoCase(b.path) < 0;
            case SortByWriteTime:
                return a.lastWriteTime < b.lastWriteTime;
            default:
                return a.size < b.size;
        }
    };
    if (kind != SortByPath && kind != SortByWriteTime && kind != SortBySize) return TRUE;
    if (descending) {
        // The arguments are swapped instead of the result negated: a negated "less" would be true
        // for equal entries, which the sort does not allow. Equal entries so keep their order in
        // both directions.
        std::stable_sort(m_files.begin(), m_files.end(),
                         [&](const SAFileEntry& a, const SAFileEntry& b) { return key(b, a); });
    } else {
        std::stable_sort(m_files.begin(), m_files.end(), key);
    }
    return TRUE;
}
