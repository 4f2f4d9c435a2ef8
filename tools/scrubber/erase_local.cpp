// Erasing on this host, as the data's owner: the eraser runs as root, so
// every entry is reached without following a link and only at or below the
// recorded root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "eraser.h"

namespace scrubber {

namespace {

constexpr int kErrDelete = 0x170B;  // "error deleting file <%s>"
constexpr int kErrDeldir = 0x1721;  // "failed to remove directory <%s>"

enum class Outcome { kGone, kRemoved, kFailed, kUnknown };

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// The directory that holds the entry, reached from the root step by step
// without following a link (the root's own parent is taken as recorded).
// kGone when a step is missing, kUnknown when one is a link or no directory.
Outcome open_parent(const std::string& entry, const std::string& root, Descriptor* dir) {
    std::string start = entry == root ? parent_of(root) : root;
    int flags = O_DIRECTORY | O_PATH | O_CLOEXEC | (entry == root ? 0 : O_NOFOLLOW);
    dir->reset(open(start.c_str(), flags));
    if (dir->get() < 0) return errno == ENOENT ? Outcome::kGone : Outcome::kUnknown;
    if (entry == root) return Outcome::kRemoved;
    std::string rest = parent_of(entry).substr(root.size());
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        std::string step = rest.substr(at, end - at);
        at = end + 1;
        if (step.empty()) continue;
        int next = openat(dir->get(), step.c_str(), O_DIRECTORY | O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return errno == ENOENT ? Outcome::kGone : Outcome::kUnknown;
        dir->reset(next);
    }
    return Outcome::kRemoved;
}

Outcome remove_entry(Report& report, const std::string& entry, const std::string& root) {
    if (!inside_root(entry, root, vx::names::Form::kUnix)) return Outcome::kUnknown;
    Descriptor dir;
    Outcome parent = open_parent(entry, root, &dir);
    if (parent != Outcome::kRemoved) return parent;
    std::string leaf = leaf_of(entry);
    struct stat facts {};
    if (fstatat(dir.get(), leaf.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome::kGone : Outcome::kUnknown;
    if (S_ISDIR(facts.st_mode)) {
        // The tree is removed from the directory held, never looked up by
        // its name again, and without following any link inside it.
        if (gf_remove_recursive_at(dir.get(), leaf.c_str(), entry.c_str(), 1)) {
            report.line("Successfully erased directory <%s>\n", entry.c_str());
            return Outcome::kRemoved;
        }
        report.line("Failed erasing directory <%s>\n", entry.c_str());
        err_add_error(kErrDeldir, entry.c_str());
        return Outcome::kFailed;
    }
    // A file, or a link: the link goes, never what it points to.
    if (unlinkat(dir.get(), leaf.c_str(), 0) == 0) {
        report.line("Successfully erased file <%s>\n", entry.c_str());
        return Outcome::kRemoved;
    }
    err_set_system_error(0);
    report.line("Failed erasing file <%s>\n", entry.c_str());
    err_add_error(kErrDelete, entry.c_str());
    return Outcome::kFailed;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Removes the entries in order; those that could not be removed are kept.
void delete_list(Eraser* eraser, const std::string& recorded_root,
                 const std::vector<std::string>& entries, std::vector<std::string>* failed) {
    std::string root = without_trailing_slashes(recorded_root);
    for (const std::string& entry : entries) {
        Outcome outcome = remove_entry(eraser->report, without_trailing_slashes(entry), root);
        if (outcome == Outcome::kUnknown) {
            eraser->report.line("Failed processing <%s>\n", entry.c_str());
            err_add_error(ERR_GEN_GENERAL, ("Failed processing <" + entry + ">").c_str());
        }
        if (outcome == Outcome::kFailed || outcome == Outcome::kUnknown) failed->push_back(entry);
    }
    eraser->report.space();
}

// The entries left go back into the file for the next run.
bool keep_entries(EraseFile* file, std::vector<std::string>& failed) {
    std::vector<char*> kept;
    for (std::string& entry : failed) kept.push_back(entry.data());
    kept.push_back(nullptr);
    return conf_set_ml_string_field_by_const(file->handle, kPurgeList, kept.data(), nullptr) &&
           conf_write(file->handle, file->path.c_str());
}

struct Secret {
    std::string text;
    ~Secret() { explicit_bzero(text.data(), text.size()); }
};

}  // namespace

bool erase_local(Eraser* eraser, EraseFile* file) {
    Report& report = eraser->report;
    report.line("Handling local erase\n");
    report.space();
    if (!gf_user_file_exist(file->root.c_str())) {
        std::string missing = err_get_error_msg();
        if (!count_retry(eraser, file)) return false;
        report.line("Failed to erase %s of job \"%s\" [%s], created on %s\n%s\n",
                    file->entity.c_str(), file->job_name.c_str(), file->job_id.c_str(),
                    file->job_time.c_str(), missing.c_str());
        if (!file->keep)
            report.line("Exceeded the erasing maximum retries for %s\n", file->path.c_str());
        return true;
    }
    char** entries = nullptr;
    if (!conf_get_ml_string_field_by_const(file->handle, kPurgeList, &entries)) return false;
    if (!entries || !entries[0]) {
        file->erased = true;
        return true;
    }
    Secret password;
    std::string user, domain;
    if (!erase_password(*file, &password.text) || !read_text(file->handle, kUserName, &user) ||
        !read_text(file->handle, kDomain, &domain))
        return false;
    // The owner's context is taken only when the system accepts the password.
    env_token token = nullptr;
    if (!env_change_user_context(domain.empty() ? nullptr : domain.c_str(), user.c_str(),
                                 password.text.c_str(), &token)) {
        err_add_error(ERR_GEN_GENERAL, "Failed to change to user context\n");
        return false;
    }
    std::vector<std::string> list, failed;
    for (char** at = entries; *at; ++at) list.push_back(*at);
    delete_list(eraser, file->root, list, &failed);
    if (!env_revert_to_original_context(token)) {
        err_add_error(ERR_GEN_GENERAL, "Failed to revert to original context\n");
        return false;
    }
    // Written back as the eraser: the erase file is not the owner's.
    bool removed = keep_entries(file, failed) && failed.empty();
    file->erased = removed;
    return removed;
}

}  // namespace scrubber
