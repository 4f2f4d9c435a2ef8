// What the utility's steps share: the report, the termination check,
// existence tests, handles and the directory listing.
#include <dirent.h>
#include <fnmatch.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "rotator.h"

namespace rotator {

namespace {

constexpr int kTreeError = 0x6643;    // failed to retrieve files tree under <%s>.
constexpr int kNoFilespec = 0x1707;   // no filespec was specified for search
constexpr int kNoDirectory = 0x1722;  // failed to find directory <%s>, ...

std::string object_label(uint32_t object_type, const std::string& name) {
    std::string shown = name.empty() ? "*NULL*" : name;
    if (object_type & kSchedulerJob) return "Job <" + shown + ">";
    if (object_type & 0x92) return "Template <" + shown + ">";
    if (object_type & 0x124) return "Container <" + shown + ">";
    if (object_type & 0x248) return "Defaults <" + shown + ">";
    return "";
}

bool list_directory_tree(const std::string& directory, const std::string& pattern, int level,
                         int levels_left, int list_kind, std::vector<Entry>* list) {
    if (levels_left <= 0) return true;
    if (directory.empty()) {
        err_add_error(kTreeError, directory.c_str());
        return false;
    }
    if (pattern.empty()) {
        err_add_error(kNoFilespec);
        return false;
    }
    struct stat facts {};
    if (lstat(directory.c_str(), &facts) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        err_add_system_error(0);
        err_add_error(kTreeError, directory.c_str());
        return false;
    }
    if (!S_ISDIR(facts.st_mode)) {
        err_add_error(kNoDirectory, directory.c_str());
        err_add_error(kTreeError, directory.c_str());
        return false;
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        err_add_system_error(0);
        err_add_error(kTreeError, directory.c_str());
        return false;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = join_path(directory, name);
        if (path == "/dev") continue;
        struct stat entry_facts {};
        if (lstat(path.c_str(), &entry_facts) != 0) continue;  // gone meanwhile
        bool link = S_ISLNK(entry_facts.st_mode);
        bool is_dir = S_ISDIR(entry_facts.st_mode);
        if (link) {
            struct stat target {};
            is_dir = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        }
        if (list_kind == 1 || is_dir)
            list->push_back({level, (is_dir ? 0 : 1) + (link ? 2 : 0), path});
        // Links are listed, never followed.
        if (is_dir && !link && levels_left > 1 &&
            !list_directory_tree(path, pattern, level + 1, levels_left - 1, list_kind, list))
            return false;
    }
    return true;
}

}  // namespace

void Report::timed(const std::string& text) {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    std::fprintf(stream_, "%02d:%02d:%02d %s", local.tm_hour, local.tm_min, local.tm_sec,
                 text.c_str());
    std::fflush(stream_);
}

void Report::raw(const std::string& text) {
    std::fputs(text.c_str(), stream_);
    std::fflush(stream_);
}

void Report::separator() {
    raw(std::string(48, '=') + "\n\n");
}

void Report::object_failure(uint32_t object_type, const std::string& name,
                            const std::string& message) {
    ++failures_;
    timed(object_label(object_type, name) + ": " + message + "\n\t" + error_text() + "\n\n");
}

void Report::failure(const std::string& message) {
    ++failures_;
    timed(message + "\n\t" + error_text() + "\n\n");
}

std::string completed_with_failures(int failures) {
    return std::string(kProgram) + " completed with " + std::to_string(failures) +
           (failures == 1 ? " failure" : " failures") +
           ": where the report shows a failure, the password was not changed.";
}

void Run::check_termination() const {
    if (termination_file.empty()) return;
    struct stat facts {};
    bool requested = false;
    {
        AsAskingAccount asking;
        requested = asking.ok() && lstat(termination_file.c_str(), &facts) == 0;
    }
    if (requested) throw Terminated{};
}

namespace {

constexpr const char* kAccountVariable = "VX_PASSWORD_UTIL_ACCOUNT";

struct Asking {
    bool set = false;
    bool refused = false;  // named, but not taken: nothing of the run's own is touched
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

Asking& asking() {
    static Asking account;
    return account;
}

bool no_asking_account(const std::string& why) {
    asking().refused = true;
    err_add_error(CREDTOOLS_ERR_GEN, ("the asking account cannot be taken: " + why).c_str());
    return false;
}

}  // namespace

bool take_asking_account() {
    const char* named = std::getenv(kAccountVariable);
    if (named == nullptr) return true;
    std::string text = named;
    unsetenv(kAccountVariable);
    char* end = nullptr;
    errno = 0;
    unsigned long uid = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != '\0' || errno != 0)
        return no_asking_account("<" + text + "> is no account number");
    // Only a run as root has rights to narrow; root's own run keeps them.
    if (geteuid() != 0 || uid == 0) return true;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return no_asking_account("no account has the number " + text);
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    while (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        if (count > 65536) return no_asking_account("too many groups");
        groups.resize(static_cast<size_t>(count) * 2);
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<size_t>(count));
    Asking& account = asking();
    account.uid = found->pw_uid;
    account.gid = found->pw_gid;
    account.groups = std::move(groups);
    account.set = true;
    return true;
}

AsAskingAccount::AsAskingAccount() {
    const Asking& account = asking();
    if (account.refused) ok_ = false;
    if (!account.set) return;
    int count = getgroups(0, nullptr);
    saved_groups_.resize(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0)
        saved_groups_.resize(static_cast<size_t>(getgroups(count, saved_groups_.data())));
    switched_ = true;
    ok_ = setgroups(account.groups.size(), account.groups.data()) == 0;
    setfsgid(account.gid);
    setfsuid(account.uid);
    ok_ = ok_ && static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == account.uid &&
          static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == account.gid;
    if (!ok_) {
        err_add_system_error(0);
        err_add_error(CREDTOOLS_ERR_GEN, "cannot take the asking account's rights");
    }
}

AsAskingAccount::~AsAskingAccount() {
    if (!switched_) return;
    setfsuid(geteuid());
    setfsgid(getegid());
    setgroups(saved_groups_.size(), saved_groups_.data());
}

Existence existence(const std::string& path) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) == 0) return Existence::kPresent;
    if (errno == ENOENT || errno == ENOTDIR) return Existence::kMissing;
    err_add_system_error(0);
    err_add_error(ERR_GEN_GENERAL, ("cannot look at <" + path + ">").c_str());
    return Existence::kError;
}

bool ends_with_nocase(const std::string& text, const char* suffix) {
    size_t length = std::strlen(suffix);
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

std::string join_path(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

bool is_path_element(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string error_text() {
    const char* text = err_get_error_msg();
    return text != nullptr ? text : "";
}

Handle::Handle() {
    if (!conf_allocate_handle(&handle_)) handle_ = nullptr;
}

Handle::~Handle() {
    if (handle_ != nullptr) conf_free_handle(&handle_);
}

bool Handle::bind(const cf_key_def* rows, int count) {
    return handle_ != nullptr && rows != nullptr && conf_set_table(handle_, rows, count);
}

bool generate_dirs_list(const std::string& directory, const std::string& pattern, int levels,
                        int list_kind, std::vector<Entry>* list) {
    list->clear();
    if (!list_directory_tree(directory, pattern, 1, levels, list_kind, list)) {
        list->clear();
        return false;
    }
    return true;
}

}  // namespace rotator
