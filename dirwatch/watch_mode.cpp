#include "watch_mode.h"

#include <baselib/path_names.h>
#include <baselib/printable_name.h>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <keytables.h>
#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/fd.h"
#include "platform/rewrite.h"
#include "scanner_file.h"

namespace dirwatch {

namespace {

using vx::platform::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 100;
constexpr auto kCheckInterval = std::chrono::seconds(1);
constexpr auto kSweepWaitStep = std::chrono::milliseconds(1500);
constexpr uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                      IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_EXCL_UNLINK;
constexpr int kLogicBackup = 1;
constexpr int kLogicPurge = 2;

std::string join(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory + "/" + name;
}

bool exists(const std::string& path) {
    struct stat facts {};
    return lstat(path.c_str(), &facts) == 0;
}

bool is_directory(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

struct Settings {
    std::string param_file;
    std::string source;
    std::string job_dir;
    std::string trace_file;
    Filter filter;
    int version = 1;
    int list_source = 0;
    std::string user_list;
    int logic = 0;
    bool purge_folders = true;
};

bool read_settings(conf_handle* handle, Settings* s, std::string* error) {
    char* source = nullptr;
    char* trace_file = nullptr;
    char* user_list = nullptr;
    int32_t trace = 0, version = 0, list_source = 0, purge = 1;
    if (!conf_get_string_field_by_const(handle, kSource, &source) ||
        !conf_get_bool_field_by_const(handle, kActivateTrace, &trace) ||
        !conf_get_string_field_by_const(handle, kDebugFile, &trace_file) ||
        !conf_get_int_field_by_const(handle, kScannerVersion, &version) ||
        !conf_get_int_field_by_const(handle, kListSource, &list_source) ||
        !conf_get_string_field_by_const(handle, kUserListFile, &user_list) ||
        !conf_get_bool_field_by_const(handle, kPurgeFolders, &purge) ||
        !read_filter(handle, &s->filter, error)) {
        if (error->empty()) *error = err_get_error_msg();
        return false;
    }
    if (version != 0 && version != 1) {
        *error = "Unsupported scanner version was found";
        return false;
    }
    // The folder named: only trailing "/" go ("src " and "src\" are
    // folders of their own).
    s->source = vx::names::tidy_root(source ? source : "", vx::names::Form::kUnix);
    if (!vx::names::is_absolute(s->source, vx::names::Form::kUnix)) {
        *error = "The source directory <" + s->source + "> is not a full path";
        return false;
    }
    std::vector<std::string> jobs = list_of(handle, kJobsDirectories);
    if (!jobs.empty()) {
        s->job_dir = jobs.front();
    } else {
        size_t slash = s->param_file.find_last_of('/');
        s->job_dir = slash == std::string::npos ? "." : s->param_file.substr(0, slash);
    }
    if (trace && trace_file) s->trace_file = trace_file;
    s->version = version;
    s->list_source = list_source;
    s->user_list = user_list ? user_list : "";
    s->purge_folders = purge != 0;
    int32_t* logic = nullptr;
    int32_t count = 0;
    if (conf_get_ml_int_field_by_const(handle, kLogicList, &logic, &count) && logic && count > 0)
        s->logic = logic[0];
    return true;
}

// The scanner's own trace ("Debug File" when "Activate Trace" is set).
class Trace {
  public:
    explicit Trace(const std::string& path) {
        if (!path.empty()) file_ = std::fopen(path.c_str(), "ae");
    }
    ~Trace() {
        if (file_) std::fclose(file_);
    }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    template <typename... Args>
    void line(const char* format, Args... args) {
        if (!file_) return;
        time_t now = time(nullptr);
        struct tm parts {};
        localtime_r(&now, &parts);
        std::fprintf(file_, "%02d:%02d:%02d ", parts.tm_hour, parts.tm_min, parts.tm_sec);
        std::fprintf(file_, format, args...);
        std::fputc('\n', file_);
        std::fflush(file_);
    }

  private:
    FILE* file_ = nullptr;
};

// The names of a user list (list sources 1 to 3), relative to the source:
// only they, and what lies below them, are reported.
class UserList {
  public:
    // The list is read as the snapshot reads it: a UTF-8 mark is no part
    // of the first name, a UTF-16LE list (FF FE, and NUL bytes in its line
    // ends) is converted, any other list is the names' own bytes.
    bool load(const std::string& path) {
        std::string text;
        if (!read_text(path, &text)) return false;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string name = text.substr(start, end - start);
            start = end + 1;
            while (!name.empty() && (name.back() == '\r' || name.back() == '/')) name.pop_back();
            size_t first = name.find_first_not_of('/');
            if (first != std::string::npos) names_.insert(name.substr(first));
        }
        loaded_ = true;
        return true;
    }

    bool covers(const std::string& path) const {
        if (!loaded_) return true;
        for (std::string prefix = path;;) {
            if (names_.count(prefix)) return true;
            size_t slash = prefix.find_last_of('/');
            if (slash == std::string::npos) return false;
            prefix.resize(slash);
        }
    }

  private:
    static bool read_text(const std::string& path, std::string* text) {
        FILE* file = std::fopen(path.c_str(), "rbe");
        if (!file) return false;
        std::string raw;
        char buffer[65536];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) raw.append(buffer, got);
        std::fclose(file);
        if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
        if (raw.compare(0, 2, "\xFF\xFE") != 0 || raw.find('\0', 2) == std::string::npos) {
            *text = std::move(raw);
            return true;
        }
        iconv_t convert = iconv_open("UTF-8", "UTF-16LE");
        if (convert == reinterpret_cast<iconv_t>(-1)) return false;
        std::string in = raw.substr(2);
        text->assign(in.size() * 2 + 16, '\0');
        char* from = in.data();
        size_t from_left = in.size();
        char* to = text->data();
        size_t to_left = text->size();
        size_t done = iconv(convert, &from, &from_left, &to, &to_left);
        iconv_close(convert);
        text->resize(text->size() - to_left);
        return done != static_cast<size_t>(-1);
    }

    std::set<std::string> names_;
    bool loaded_ = false;
};

// What a file looked like, to notice that it went or changed.
struct FileStamp {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const std::string& path) {
        FileStamp stamp;
        struct stat facts {};
        if (stat(path.c_str(), &facts) != 0) return stamp;
        stamp.present = true;
        stamp.device = facts.st_dev;
        stamp.inode = facts.st_ino;
        stamp.size = facts.st_size;
        stamp.modified = facts.st_mtim;
        stamp.changed = facts.st_ctim;
        return stamp;
    }
    bool same(const FileStamp& other) const {
        return present == other.present && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The inotify watches over the source tree and the names that changed.
// Directories are opened one below the other without following links, and
// each is watched through its open descriptor, so no watch or listing ever
// reaches outside the source through a symbolic link.
class Watcher {
  public:
    Watcher(const Settings& settings, const UserList& users, Trace& trace)
        : s_(settings), users_(users), trace_(trace) {}

    bool start(std::string* error) {
        inotify_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!inotify_.valid()) return fail(error, "cannot start the change watcher");
        root_.reset(open(s_.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root_.valid())
            return fail(error, "cannot open the source directory <" + s_.source + ">");
        if (!watch_tree(root_.get(), "", 0, false, error)) return false;
        trace_.line("watching %zu directories below <%s>", dirs_.size(), s_.source.c_str());
        return true;
    }

    int fd() const { return inotify_.get(); }

    // Reads every pending event; false when the watcher failed or the
    // source went.
    bool drain(std::string* error) {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t got = read(inotify_.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return true;
            if (got <= 0) return fail(error, "cannot read the change watcher's events");
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (!on_event(*event, error)) return false;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    const std::set<std::string>& changes() const { return changes_; }
    const std::set<std::string>& written() const { return written_; }
    void clear() {
        changes_.clear();
        written_.clear();
    }

  private:
    struct Directory {
        std::string path;  // relative to the source; "" for the source
        int depth = 0;
    };

    bool fail(std::string* error, const std::string& text) {
        *error = text + ": " + std::strerror(errno);
        return false;
    }

    // `written`: the element's contents may have changed (anything but an
    // attribute change alone), so the engine sends it whatever its size
    // and time say.
    void record(const std::string& path, bool written) {
        if (!users_.covers(path)) return;
        changes_.insert(path);
        if (written) written_.insert(path);
    }

    // Watches the open directory `fd` (named `path`) and, as the filter
    // allows, the directories below it; with `record` every element found
    // counts as changed (it may have appeared before its watch).
    bool watch_tree(int fd, const std::string& path, int depth, bool record, std::string* error) {
        char proc_path[64];
        std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
        int wd = inotify_add_watch(inotify_.get(), proc_path, kDirectoryEvents);
        if (wd < 0)
            return fail(error, "cannot watch the directory <" + join(s_.source, path) + ">");
        dirs_[wd] = Directory{path, depth};
        int listing = dup(fd);
        DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
        if (!dir) {
            if (listing >= 0) close(listing);
            // Gone already: its parent's events tell.
            return errno == ENOENT || fail(error, "cannot read <" + join(s_.source, path) + ">");
        }
        bool ok = true;
        while (ok) {
            errno = 0;
            const dirent* entry = readdir(dir);
            if (!entry) break;
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            bool directory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat facts {};
                directory = fstatat(fd, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISDIR(facts.st_mode);
            }
            std::string child = join(path, name);
            if (!directory) {
                if (record && takes_file(s_.filter, name)) this->record(child, true);
                continue;
            }
            if (!takes_directory(s_.filter, name)) continue;
            if (record) this->record(child, true);
            if (!enters_directory(s_.filter, name, depth + 1)) continue;
            UniqueFd below(
                openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!below.valid()) continue;  // gone, or replaced by a link meanwhile
            ok = watch_tree(below.get(), child, depth + 1, record, error);
        }
        closedir(dir);
        return ok;
    }

    // Opens a directory below the source one element at a time, never
    // through a link.
    UniqueFd open_below(const std::string& path) {
        UniqueFd current(dup(root_.get()));
        size_t start = 0;
        while (current.valid() && start < path.size()) {
            size_t slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            std::string name = path.substr(start, slash - start);
            current.reset(openat(current.get(), name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            start = slash + 1;
        }
        return current;
    }

    // Drops the watches of a directory that moved away, and of those below.
    void forget_tree(const std::string& path) {
        std::string below = path + "/";
        for (auto at = dirs_.begin(); at != dirs_.end();) {
            const std::string& name = at->second.path;
            if (name == path || name.compare(0, below.size(), below) == 0) {
                inotify_rm_watch(inotify_.get(), at->first);
                at = dirs_.erase(at);
            } else {
                ++at;
            }
        }
    }

    bool on_event(const inotify_event& event, std::string* error) {
        if (event.mask & IN_Q_OVERFLOW) {
            *error = "The change watcher failed: its event queue overflowed";
            return false;
        }
        auto found = dirs_.find(event.wd);
        if (found == dirs_.end()) return true;
        Directory dir = found->second;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (dir.path.empty()) {
                *error = "The source directory <" + s_.source + "> no longer exists";
                return false;
            }
            if (event.mask & IN_IGNORED) dirs_.erase(found);
            return true;
        }
        if (event.len == 0) {
            if (!dir.path.empty() && (event.mask & IN_ATTRIB)) record(dir.path, false);
            return true;
        }
        std::string name = event.name;
        std::string child = join(dir.path, name);
        bool written = (event.mask & IN_ATTRIB) == 0;
        if (!(event.mask & IN_ISDIR)) {
            if (takes_file(s_.filter, name)) record(child, written);
            return true;
        }
        if (!takes_directory(s_.filter, name)) return true;
        record(child, written);
        if (event.mask & IN_MOVED_FROM) forget_tree(child);
        if ((event.mask & (IN_CREATE | IN_MOVED_TO)) &&
            enters_directory(s_.filter, name, dir.depth + 1)) {
            UniqueFd opened = open_below(child);
            if (opened.valid()) return watch_tree(opened.get(), child, dir.depth + 1, true, error);
        }
        return true;
    }

    const Settings& s_;
    const UserList& users_;
    Trace& trace_;
    UniqueFd inotify_;
    UniqueFd root_;
    std::unordered_map<int, Directory> dirs_;
    std::set<std::string> changes_, written_;
};

// The folder that stands in the lists for a name they cannot carry: the
// nearest one above it whose own name they can; "" when that is the source.
std::string listable_folder(const std::string& path) {
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        std::string folder = path.substr(0, slash);
        if (vx::list_can_carry(folder)) return folder;
    }
    return "";
}

// The answer to one request, each list written afresh.
class Answer {
  public:
    Answer(const Settings& settings, const std::set<std::string>& changes,
           const std::set<std::string>& written)
        : s_(settings), changes_(changes), written_(written) {}

    // Version 1: the changed names, and apart those that were written.
    bool write(std::string* error) {
        if (s_.version == 1)
            return put(kRealTimeList, lines(changes_), error) &&
                   put(kWrittenList, lines(written_), error);
        return write_picture_lists(error);
    }

    // A name that no list can carry changed where no folder can stand for
    // it: only a full synchronization lists (or names) it.
    bool wants_full_synchronization() const { return full_synchronization_; }

  private:
    // Version 1's lists: the names, one a line. A name the lists cannot
    // carry (a control character, a line break among them) is left out and
    // its folder listed instead, whose listing names it as a full snapshot
    // does.
    std::string lines(const std::set<std::string>& names) {
        std::set<std::string> listed;
        for (const std::string& path : names) {
            if (vx::list_can_carry(path)) {
                listed.insert(path);
                continue;
            }
            std::string folder = listable_folder(path);
            if (folder.empty())
                full_synchronization_ = true;
            else
                listed.insert(folder);
        }
        std::string text;
        for (const std::string& path : listed) text += path + "\n";
        return text;
    }

    // Version 0: what the element is now decides its line; a name that is
    // gone is deleted on the target as the job's logic allows. A pipe,
    // socket or device, which no engine carries, has no line of the picture
    // lists; it is named apart, in the form of a snapshot's ignore list, so
    // that the engine can name it in the exclusion report.
    bool write_picture_lists(std::string* error) {
        const char separator = s_.filter.case_sensitive ? '/' : '\\';
        std::string source, target, passed_over;
        for (const std::string& path : changes_) {
            // Each line names one item: nothing stands for a name no list
            // can carry here.
            if (!vx::list_can_carry(path)) {
                full_synchronization_ = true;
                continue;
            }
            std::string name = path;
            if (separator != '/')
                for (char& c : name)
                    if (c == '/') c = separator;
            struct stat facts {};
            if (lstat(join(s_.source, path).c_str(), &facts) == 0) {
                bool carried =
                    S_ISDIR(facts.st_mode) || S_ISLNK(facts.st_mode) || S_ISREG(facts.st_mode);
                if (!carried) {
                    passed_over += "s u " + name + "\n";
                    continue;
                }
                if (s_.logic == kLogicPurge) continue;
                char type = S_ISDIR(facts.st_mode) ? 'D' : S_ISLNK(facts.st_mode) ? 'L' : 'F';
                long long size = type == 'F' ? static_cast<long long>(facts.st_size) : 0;
                source +=
                    "T " + std::string(1, type) + " " + std::to_string(size) + " " + name + "\n";
            } else if (s_.logic != kLogicBackup) {
                bool directory = was_directory(path);
                if (directory && !s_.purge_folders) continue;
                // Entries below a directory come before the directory.
                target.insert(0, std::string("A ") + (directory ? 'D' : 'F') + " 0 " + name + "\n");
            }
        }
        return put(kSourceActions, source, error) && put(kTargetActions, target, error) &&
               put(kPassedOverList, passed_over, error);
    }

    // A name that is gone was a directory when names below it changed.
    bool was_directory(const std::string& path) const {
        auto next = changes_.upper_bound(path);
        return next != changes_.end() && next->compare(0, path.size() + 1, path + "/") == 0;
    }

    bool put(const char* leaf, const std::string& text, std::string* error) {
        std::string path = join(s_.job_dir, leaf);
        if (vx::platform::rewrite_file(path, text.data(), text.size())) return true;
        *error = "cannot write <" + path + ">: " + std::strerror(errno);
        return false;
    }

    const Settings& s_;
    const std::set<std::string>& changes_;
    const std::set<std::string>& written_;
    bool full_synchronization_ = false;
};

// The scheduler keeps "<private>/<id>.active" while a job of its active
// directory is active; a job directory elsewhere has no such file to watch.
std::string active_file_of(const std::string& job_dir) {
    const char* active = keytables_get_active_dir();
    const char* private_dir = keytables_get_private_dir();
    if (!active || !private_dir) return "";
    std::string resolved = real_path(job_dir);
    std::string store = real_path(active);
    size_t slash = resolved.find_last_of('/');
    if (resolved.empty() || store.empty() || slash == std::string::npos ||
        resolved.substr(0, slash) != store)
        return "";
    return join(private_dir, resolved.substr(slash + 1) + ".active");
}

class Scanner {
  public:
    explicit Scanner(const Settings& settings)
        : s_(settings), trace_(settings.trace_file), watcher_(settings, users_, trace_) {}

    // 0 when told to end, 1 on a failure (its text in *error).
    int run(std::string* error) {
        if (!start(error)) return 1;
        auto next_check = Clock::now();
        for (;;) {
            pollfd wait{watcher_.fd(), POLLIN, 0};
            if (poll(&wait, 1, kPollMs) < 0 && errno != EINTR) {
                *error = std::string("cannot wait for events: ") + std::strerror(errno);
                return 1;
            }
            if (!watcher_.drain(error)) return 1;
            if (exists(in_job_dir(kExitFile))) {
                trace_.line("asked to end");
                return 0;
            }
            if (exists(in_job_dir(kRequestFile)) && !answer(error)) return 1;
            if (full_synchronization_)
                return sweep("a name no list can carry changed at the top of the source");
            if (Clock::now() < next_check) continue;
            next_check = Clock::now() + kCheckInterval;
            if (!still_wanted(error)) return 1;
            if (user_list_changed())
                return sweep("user list <" + s_.user_list + "> missing or changed");
        }
    }

  private:
    std::string in_job_dir(const char* leaf) const { return join(s_.job_dir, leaf); }

    bool start(std::string* error) {
        if (s_.list_source >= 1 && s_.list_source <= 3) {
            users_.load(s_.user_list);
            user_list_stamp_ = FileStamp::of(s_.user_list);
        }
        active_file_ = active_file_of(s_.job_dir);
        trace_.line("Event Driven Agent started: source <%s>, job directory <%s>",
                    s_.source.c_str(), s_.job_dir.c_str());
        return watcher_.start(error);
    }

    bool answer(std::string* error) {
        if (!watcher_.drain(error)) return false;
        Answer answer(s_, watcher_.changes(), watcher_.written());
        if (!answer.write(error)) return false;
        full_synchronization_ = answer.wants_full_synchronization();
        trace_.line("answered with %zu changed name(s), %zu of them written",
                    watcher_.changes().size(), watcher_.written().size());
        watcher_.clear();
        if (unlink(in_job_dir(kRequestFile).c_str()) != 0 && errno != ENOENT) {
            *error = std::string("cannot delete the request: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    bool still_wanted(std::string* error) {
        if (!is_directory(s_.job_dir)) {
            *error = "The job directory <" + s_.job_dir + "> no longer exists";
            return false;
        }
        if (!active_file_.empty() && !exists(active_file_)) {
            *error = "Vantorix Event Driven Agent found that the Job is not active anymore";
            return false;
        }
        if (!is_directory(s_.source)) {
            *error = "The source directory <" + s_.source + "> no longer exists";
            return false;
        }
        return true;
    }

    bool user_list_changed() const {
        return s_.list_source == 3 && !FileStamp::of(s_.user_list).same(user_list_stamp_);
    }

    // Only a full synchronization can tell what to replicate now (`why`).
    // Asks for it, then waits to be told to end.
    int sweep(const std::string& why) {
        trace_.line("%s: asking for a full synchronization", why.c_str());
        std::string request = in_job_dir(kSweepFile);
        int fd = open(request.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0660);
        if (fd >= 0) close(fd);
        while (!exists(in_job_dir(kExitFile))) {
            std::string ignored;
            if (!still_wanted(&ignored)) break;
            std::this_thread::sleep_for(kSweepWaitStep);
        }
        return 0;
    }

    const Settings& s_;
    Trace trace_;
    UserList users_;
    Watcher watcher_;
    FileStamp user_list_stamp_;
    std::string active_file_;
    bool full_synchronization_ = false;
};

}  // namespace

int run_watch_mode(const std::string& param_file) {
    conf_handle* handle = read_scanner_file(param_file);
    if (handle == nullptr) return 1;
    Settings settings;
    settings.param_file = param_file;
    std::string error;
    int code = 1;
    if (read_settings(handle, &settings, &error)) {
        Scanner scanner(settings);
        code = scanner.run(&error);
    }
    record_exit(handle, param_file, code,
                code == 0 ? "Vantorix Event Driven Agent ended on request" : error);
    conf_free_handle(&handle);
    return code;
}

}  // namespace dirwatch
