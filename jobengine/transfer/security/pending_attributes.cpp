#include "transfer/security/pending_attributes.h"

#include <fcntl.h>
#include <keytables.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

void PendingNames::close() {
    reader_ = LineReader();
    if (file_) fclose(file_);
    file_ = nullptr;
    names_ = 0;
    whole_ = has_ahead_ = has_last_ = at_end_ = false;
    set_.clear();
    group_.clear();
}

// The record's next name; empty lines are none.
bool PendingNames::next_name(std::string_view* name) {
    while (reader_.next(name))
        if (!name->empty()) return true;
    return false;
}

void PendingNames::open(conf_handle* job, PendingPass pass, Order order) {
    close();
    order_ = std::move(order);
    path_ = record_path(job, pass);
    if (path_.empty()) return;
    file_ = fopen(path_.c_str(), "re");
    if (!file_) return;
    setvbuf(file_, nullptr, _IOFBF, 64 * 1024);
    // One pass first: how many, and whether they come in the order.
    reader_ = LineReader(file_);
    std::string previous;
    bool in_order = true;
    std::string_view name;
    while (next_name(&name)) {
        if (names_ > 0 && in_order && order_(previous, name) > 0) in_order = false;
        if (in_order) previous.assign(name);
        ++names_;
    }
    if (names_ > 0)
        core_debug_printf("%zu names from <%s> still wait for their permission pass\n", names_,
                          path_.c_str());
    if (names_ == 0 || fseek(file_, 0, SEEK_SET) != 0) {
        close();
        return;
    }
    reader_ = LineReader(file_);
    if (!in_order) hold_whole();
}

// Every name in a set, from the record's first.
void PendingNames::hold_whole() {
    whole_ = true;
    group_.clear();
    if (fseek(file_, 0, SEEK_SET) != 0) return;
    reader_ = LineReader(file_);
    std::string_view name;
    while (next_name(&name)) set_.emplace(name);
    reader_ = LineReader();
    fclose(file_);
    file_ = nullptr;
}

// The next names that the order holds for one; false at the record's end.
bool PendingNames::load_group() {
    group_.clear();
    std::string_view name;
    if (has_ahead_) {
        group_.push_back(std::move(ahead_));
        has_ahead_ = false;
    } else if (!at_end_ && next_name(&name)) {
        group_.emplace_back(name);
    } else {
        at_end_ = true;
        return false;
    }
    while (next_name(&name)) {
        if (order_(group_.front(), name) != 0) {
            ahead_.assign(name);
            has_ahead_ = true;
            return true;
        }
        group_.emplace_back(name);
    }
    at_end_ = true;
    return true;
}

bool PendingNames::contains(std::string_view name) {
    if (names_ == 0) return false;
    if (!whole_ && has_last_ && order_(name, last_) < 0) hold_whole();
    if (whole_) return set_.count(std::string(name)) != 0;
    last_.assign(name);
    has_last_ = true;
    while (group_.empty() || order_(group_.front(), name) < 0)
        if (!load_group()) return false;
    if (order_(group_.front(), name) > 0) return false;
    return std::find(group_.begin(), group_.end(), name) != group_.end();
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
