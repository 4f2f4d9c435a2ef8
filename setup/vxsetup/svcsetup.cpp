// svcsetup: the system's TCP ports in the services file, directory
// properties without their trailing separator, and removing a directory
// tree. Uses nothing of the system's libraries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"

namespace vxsetup {

namespace {

// Edits the services file, trims directory properties and removes a directory tree, each as an
// action that takes its arguments from session properties and returns a result code. The service
// actions differ in where their key list comes from and share add_services, which reads two
// properties per key, checks them, scans the open file for the name and appends a line when there
// is none. remove_tree checks the path and opens it, and delete_below then works relative to open
// descriptors instead of building longer paths.
constexpr const char kDefaultServicesFile[] = "/etc/services";
constexpr const char kControllerKeys[] = "ZLANE VANTORIX_CM VANTORIX_SCHED";
constexpr const char kConsoleKeys[] = "VANTORIX_CM";
constexpr const char kSatelliteKeys[] = "ZLANE VANTORIX_CM";

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string word; in >> word;) list.push_back(word);
    return list;
}

// An empty registry value counts as absent, so the default path is used for it too.
std::string services_file_name() {
    std::string name;
    if (read_machine_value("SOFTWARE\\Vantorix", "ServicesFile", &name) && !name.empty())
        return name;
    return kDefaultServicesFile;
}

// A property of a service key, logged as it is read.
std::string key_value(Session& session, const std::string& name) {
    std::string value = session.get(name);
    if (value.empty())
        session.info("no value for <" + name + ">");
    else
        session.info("value of <" + name + "> is <" + value + ">");
    return value;
}

// The limit of five characters comes before the conversion, so value stays at or below 99999 and
// cannot overflow. "65536" gets that far and fails the range check, and so does "0", while "00080"
// passes as 80. *port is also set for a number out of range, so the result must be looked at
// first.
bool valid_port(const std::string& text, int* port) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *port = value;
    return value >= 1 && value <= 65535;
}

// A service name becomes one word of the services file.
bool valid_service_name(const std::string& name) {
    // As unsigned char, bytes above 0x7F compare as large values and pass; as a signed char they
    // would be negative and be refused as blanks. An empty name passes here, and add_services
    // skips it beforehand.
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

// The line naming the service anywhere, if the file has one.
bool find_service(FILE* file, const std::string& service, std::string* found, bool* ends_line) {
    std::rewind(file);
    char* line = nullptr;
    size_t size = 0;
    ssize_t length = 0;
    bool matched = false;
    *ends_line = true;
    // Reading goes on after a match so that ends_line tells of the file's last line. For an empty
    // file it stays true.
    while ((length = getline(&line, &size, file)) > 0) {
        *ends_line = line[length - 1] == '\n';
        if (!matched && std::string(line, length).find(service) != std::string::npos) {
            matched = true;
            *found = std::string(line, length);
            while (!found->empty() && (found->back() == '\n' || found->back() == '\r'))
                found->pop_back();
        }
    }
    std::free(line);
    return matched;
}

// Adds "<service>\t<port>/tcp" for each key of the list unless a line of
// the file names the service already.
int add_services(Session& session, const std::string& keys) {
    session.info("in add_lines_to_services custom action");
    std::string path = services_file_name();
    session.info("services file is <" + path + ">");
    // "r+" does not create the file, so a missing services file ends in kNotExecuted. The "e"
    // keeps the descriptor out of programs started later.
    FILE* file = std::fopen(path.c_str(), "r+e");
    if (file == nullptr) {
        session.info("opening <" + path + "> failed!");
        return kNotExecuted;
    }
    int result = kSuccess;
    for (const std::string& key : words(keys)) {
        session.info("got value <" + key + ">");
        std::string port_text = key_value(session, key + "_PORT");
        std::string service = key_value(session, key + "_SERVICE");
        // A key lacking either property is skipped without touching the result. A malformed one is
        // remembered in result, and the keys after it are still handled.
        if (port_text.empty() || service.empty()) continue;
        int port = 0;
        if (!valid_port(port_text, &port) || !valid_service_name(service)) {
            session.info("not a service line: <" + service + "> <" + port_text + ">");
            result = kNotExecuted;
            continue;
        }
        std::string found;
        bool ends_line = true;
        if (find_service(file, service, &found, &ends_line)) {
            session.info("found matching record:");
            session.info(found);
            continue;
        }
        std::string line = service + "\t" + std::to_string(port) + "/tcp";
        session.info("going to add line <" + line + ">");
        // A last line without its line end would otherwise take the new one.
        std::string text = (ends_line ? "" : "\n") + line + "\n";
        // C requires a positioning call between reading a stream and writing to it, so the seek is
        // needed even when the scan has stopped at the end. The flush lets a failed write be
        // reported for this key.
        if (std::fseek(file, 0, SEEK_END) != 0 ||
            std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
            std::fflush(file) != 0) {
            session.info("writing <" + path + "> failed!");
            result = kNotExecuted;
        }
    }
    if (std::fclose(file) != 0) {
        session.info("closing <" + path + "> failed!");
        result = kNotExecuted;
    }
    return result;
}

}  // namespace

// Paths made of slashes alone, such as "/" and "//", name the root and are refused, as are the
// empty path and relative ones.
bool removable_path(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    return path.find_first_not_of('/') != std::string::npos;
}

// Takes over dir_fd and closes it on each way out. Errors on single entries are passed over, so
// whatever cannot be removed stays, and its parent directories stay with it.
void delete_below(int dir_fd, bool skip_dot_directories, Session* log) {
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        return;
    }
    std::vector<std::string> files;
    std::vector<std::string> directories;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        // Without following links, a link to a directory counts as a file, and the link itself is
        // unlinked while its target is left alone.
        if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (!(skip_dot_directories && name[0] == '.')) directories.push_back(name);
        } else {
            files.push_back(name);
        }
    }
    for (const std::string& name : files) {
        if (log != nullptr) log->info("deleting file: " + name);
        unlinkat(dirfd(dir), name.c_str(), 0);
    }
    for (const std::string& name : directories) {
        // O_NOFOLLOW makes the open fail if the name has become a link since fstatat looked at it,
        // and the entry is then skipped.
        int child =
            openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        delete_below(child, skip_dot_directories, log);
        unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
    }
    closedir(dir);
}

int remove_property_trailing_backslash(Session& session) {
    for (const std::string& name : words(session.get("REMOVE_SLASH_LIST"))) {
        std::string value = session.get(name);
        // One separator is taken off: "/x/" becomes "/x" and "/x//" becomes "/x/".
        if (!value.empty() && value.back() == '/') {
            value.pop_back();
            session.set_property(name, value);
        }
    }
    return kSuccess;
}

int remove_tree(Session& session) {
    session.info("in remove_tree custom action");
    // The property holds the name of another property, and the path is that one's value. Unlike
    // the other lists it is not split into words.
    std::string name = session.get("REMOVE_TREE_LIST");
    std::string path = name.empty() ? std::string() : session.get(name);
    if (path.empty()) return kNotExecuted;
    session.info("directory tree to remove is <" + path + ">");
    // Run as root: only a real directory named by an absolute path, never
    // "/" and never through a link.
    if (!removable_path(path)) {
        session.info("refusing to remove <" + path + ">");
        return kNotExecuted;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A path that is missing, is a link or cannot be opened as a directory leaves nothing to do
    // and counts as success.
    if (fd < 0) return kSuccess;
    session.info("directory was set to: <" + path + ">");
    delete_below(fd, true, &session);
    // This fails, without changing the result, when a dot directory was kept below.
    rmdir(path.c_str());
    return kSuccess;
}

int add_lines_to_services(Session& session) {
    std::string keys = session.get("SERVICES_LIST");
    if (keys.empty()) {
        session.info("in add_lines_to_services custom action");
        return kNotExecuted;
    }
    return add_services(session, keys);
}

int add_controller_services(Session& session) {
    return add_services(session, kControllerKeys);
}

int add_console_services(Session& session) {
    return add_services(session, kConsoleKeys);
}

int add_satellite_services(Session& session) {
    return add_services(session, kSatelliteKeys);
}

}  // namespace vxsetup
