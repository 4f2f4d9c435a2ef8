#include "transfer/security/pending_attributes.h"

#include <fcntl.h>
#include <keytables.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {
namespace {

std::string home_dir() {
    const char* user = env_get_current_username();
    const char* home = user ? ntenv_get_home_dir(user) : nullptr;
    return home ? home : "";
}

std::string records_dir() {
    std::string home = home_dir();
    return home.empty() ? "" : join_path(join_path(home, ".vantorix"), "pending_attributes");
}

// The replica's record: the digest of what names it.
std::string record_path(conf_handle* job, PendingPass pass) {
    std::string source, target;
    const char* node = get_remote_node_name(job);
    std::string dir = records_dir();
    if (dir.empty() || node == nullptr || !read_text(job, jcf::kSourceDir, &source) ||
        !read_text(job, jcf::kTargetDir, &target))
        return "";
    std::string key =
        std::to_string(get_job_direction()) + "\n" + node + "\n" + source + "\n" + target;
    md5_context digest{};
    MD5Init(&digest);
    MD5Update(&digest, reinterpret_cast<const unsigned char*>(key.data()),
              static_cast<unsigned int>(key.size()));
    MD5Final(&digest);
    std::string name;
    char hex[3];
    for (unsigned char byte : digest.digest) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        name += hex;
    }
    return join_path(dir, name + (pass == PendingPass::kFiles ? ".files" : ".dirs"));
}

bool make_private_dir(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool sync_dir(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool write_all(int fd, std::string_view text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// The lines of `names` to `fd`, a block at a time.
bool write_lines(int fd, ScratchLines& names) {
    if (!names.rewind()) return false;
    std::string block;
    std::string_view line;
    while (names.reader().next(&line)) {
        block.append(line);
        block.push_back('\n');
        if (block.size() >= 64 * 1024) {
            if (!write_all(fd, block)) return false;
            block.clear();
        }
    }
    return !names.reader().failed() && write_all(fd, block);
}

// Through a temporary beside it, flushed, renamed and the folder flushed:
// after a crash the record is the old one or the new one, whole.
bool replace_durably(const std::string& path, ScratchLines& names) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string parent = dir.substr(0, dir.rfind('/'));
    if (!make_private_dir(parent) || !make_private_dir(dir)) return false;
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = write_lines(fd, names) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return sync_dir(dir);
    ::unlink(temp.c_str());
    return false;
}

}  // namespace

std::unordered_set<std::string> load_pending_attributes(conf_handle* job, PendingPass pass) {
    std::unordered_set<std::string> names;
    std::string path = record_path(job, pass);
    if (path.empty()) return names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) names.insert(line);
    if (!names.empty())
        core_debug_printf("%zu names from <%s> still wait for their permission pass\n",
                          names.size(), path.c_str());
    return names;
}

bool store_pending_attributes(conf_handle* job, PendingPass pass, ScratchLines& names) {
    std::string path = record_path(job, pass);
    bool ok = !path.empty();
    if (ok && names.lines() == 0) {
        ok = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    } else if (ok) {
        ok = replace_durably(path, names);
    }
    if (!ok)
        core_report_line(
            "Cannot keep the list of names waiting for their permissions <%s>: an "
            "interrupted run may leave them without\n",
            path.c_str());
    return ok;
}

void clear_pending_attributes(conf_handle* job, PendingPass pass) {
    std::string path = record_path(job, pass);
    if (path.empty() || ::unlink(path.c_str()) != 0) return;
    sync_dir(path.substr(0, path.rfind('/')));
}

}  // namespace jobengine
