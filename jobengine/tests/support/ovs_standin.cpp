// Test stand-ins of the OVS file-system tools, which Linux does not have;
// built for the tests only and never installed.
//
// sh_ovs_delete "<list>": deletes every file and (empty) directory the list
// names. The list is a delete list of the transform: an error-policy
// keyword line first, then one full path per line. Only paths below the
// root named by VX_OVS_ROOT are touched, and no symbolic link is ever
// followed: each path is walked from the root one element at a time.
//
// sh_ovs_insert: the rename hook. Moves ZEPHLANE_TEMP_FILE_NAME to
// ZEPHLANE_TARGET_FILE_NAME, both of which must lie below the directory
// ZEPHLANE_RENAME_HOOK_PARAM, again without following links.
//
// Both print "status=OK" or "status=ERROR" and the reason, then "END".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

int fail(const std::string& why) {
    printf("status=ERROR\n%s\nEND\n", why.c_str());
    return 1;
}

std::vector<std::string> elements(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The directory holding the path's last element, opened below the root
// without following links; *name gets the last element. -1 when the path
// is not below the root.
int open_parent_below(const std::string& root, const std::string& path, std::string* name) {
    std::string prefix = root.back() == '/' ? root : root + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return -1;
    std::vector<std::string> parts = elements(path.substr(prefix.size()));
    if (parts.empty()) return -1;
    for (const std::string& part : parts)
        if (part == "." || part == "..") return -1;
    int fd = open(root.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        int next = openat(fd, parts[i].c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    *name = parts.back();
    return fd;
}

bool is_policy(const std::string& line) {
    return line == "ignore_non_empty_dir" || line == "ignore_all_delete_errors" ||
           line == "abort_all_delete_errors";
}

int delete_listed(const char* list_path) {
    const char* root = getenv("VX_OVS_ROOT");
    if (!root || !*root) return fail("VX_OVS_ROOT is not set");
    std::ifstream list(list_path);
    if (!list) return fail(std::string("cannot open ") + list_path);
    std::string line;
    bool first = true;
    while (std::getline(list, line)) {
        if (first && is_policy(line)) {
            first = false;
            continue;
        }
        first = false;
        if (line.empty()) continue;
        std::string name;
        int parent = open_parent_below(root, line, &name);
        if (parent < 0) return fail("refusing <" + line + ">: not below " + root);
        struct stat facts {};
        int done = fstatat(parent, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW);
        if (done == 0)
            done = unlinkat(parent, name.c_str(), S_ISDIR(facts.st_mode) ? AT_REMOVEDIR : 0);
        int error = errno;
        close(parent);
        if (done != 0) return fail("cannot delete <" + line + ">: " + strerror(error));
        printf("deleted <%s>\n", line.c_str());
    }
    puts("status=OK\nEND");
    return 0;
}

int insert_file() {
    const char* from = getenv("ZEPHLANE_TEMP_FILE_NAME");
    const char* to = getenv("ZEPHLANE_TARGET_FILE_NAME");
    const char* root = getenv("ZEPHLANE_RENAME_HOOK_PARAM");
    if (!from || !to || !root || !*root) return fail("the rename hook's variables are missing");
    std::string from_name, to_name;
    int from_dir = open_parent_below(root, from, &from_name);
    int to_dir = open_parent_below(root, to, &to_name);
    bool moved = from_dir >= 0 && to_dir >= 0 &&
                 renameat(from_dir, from_name.c_str(), to_dir, to_name.c_str()) == 0;
    int error = errno;
    if (from_dir >= 0) close(from_dir);
    if (to_dir >= 0) close(to_dir);
    if (!moved)
        return fail(std::string("cannot move <") + from + "> to <" + to + ">: " +
                    (from_dir < 0 || to_dir < 0 ? "not below the target root" : strerror(error)));
    puts("status=OK\nEND");
    return 0;
}

}  // namespace

// One program under two names: what it does follows the name it runs as.
int main(int argc, char** argv) {
    std::string name = argv[0];
    name = name.substr(name.find_last_of('/') + 1);
    if (name == "sh_ovs_insert") return insert_file();
    if (argc != 2) return fail("usage: sh_ovs_delete <list>");
    return delete_listed(argv[1]);
}
