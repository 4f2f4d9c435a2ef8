// Directory and link modification times carried from one tree to another.
#include <baselib/tree_times.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace vx::tree_times {

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

Entry entry_of(char kind, const struct stat& facts, std::string name) {
    return Entry{kind, static_cast<int64_t>(facts.st_mtim.tv_sec),
                 static_cast<int64_t>(facts.st_mtim.tv_nsec), std::move(name)};
}

std::string joined(const std::string& parent, const std::string& leaf) {
    return parent == "." ? leaf : parent + "/" + leaf;
}

// The path a descriptor stands on, links resolved; empty when unknown.
std::string real_path(int fd) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    ssize_t length = ::readlink(self.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return "";
    path.resize(static_cast<size_t>(length));
    return path;
}

bool at_or_below(const std::string& path, const std::string& top) {
    return top == "/" || path == top || path.compare(0, top.size() + 1, top + "/") == 0;
}

// A walk through the tree: with `enter_dir_links`, a link to a directory
// is taken for the directory it points to and entered, as the walk that
// sends the tree enters it: only one that points inside the root, never
// to the directory that holds it or one above, and never to a directory
// already on the way there.
struct Walk {
    std::vector<Entry>* entries;
    bool enter_dir_links = false;
    std::string real_root;
    std::vector<std::pair<dev_t, ino_t>> on_the_way;

    // The open directory a link in `dir` points to, when the walk enters
    // it; -1 otherwise.
    int entered_link(int dir, const char* leaf, struct stat* facts) {
        if (!enter_dir_links || real_root.empty()) return -1;
        Fd pointed(::openat(dir, leaf, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (pointed.get() < 0 || ::fstat(pointed.get(), facts) != 0) return -1;
        std::string target = real_path(pointed.get()), holder = real_path(dir);
        if (target.empty() || holder.empty() || target == "/" || !at_or_below(target, real_root) ||
            target == real_root || at_or_below(holder, target))
            return -1;
        for (const auto& seen : on_the_way)
            if (seen.first == facts->st_dev && seen.second == facts->st_ino) return -1;
        return ::dup(pointed.get());
    }

    // The entries below the open directory `dir` (named `name` in the
    // list). A directory that cannot be opened is listed without its
    // contents.
    void below(int dir, const std::string& name) {
        struct stat own {};
        if (::fstat(dir, &own) != 0) return;
        on_the_way.emplace_back(own.st_dev, own.st_ino);
        list(dir, name);
        on_the_way.pop_back();
    }

    void list(int dir, const std::string& name) {
        int copy = ::dup(dir);
        if (copy < 0) return;
        DIR* stream = ::fdopendir(copy);
        if (stream == nullptr) {
            ::close(copy);
            return;
        }
        std::vector<std::string> subdirectories;
        std::vector<std::string> entered;
        while (struct dirent* item = ::readdir(stream)) {
            std::string_view leaf = item->d_name;
            if (leaf == "." || leaf == ".." || leaf.find('\n') != std::string_view::npos) continue;
            // Only directories and links are listed: an entry the directory
            // itself names as anything else needs no look (a file system that
            // gives no type still gets one).
            if (item->d_type != DT_UNKNOWN && item->d_type != DT_DIR && item->d_type != DT_LNK)
                continue;
            struct stat facts {};
            if (::fstatat(dir, item->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISLNK(facts.st_mode)) {
                struct stat pointed {};
                int fd = entered_link(dir, item->d_name, &pointed);
                if (fd >= 0) {
                    ::close(fd);
                    entries->push_back(entry_of('d', pointed, joined(name, item->d_name)));
                    entered.emplace_back(item->d_name);
                } else {
                    entries->push_back(entry_of('l', facts, joined(name, item->d_name)));
                }
            } else if (S_ISDIR(facts.st_mode)) {
                entries->push_back(entry_of('d', facts, joined(name, item->d_name)));
                subdirectories.emplace_back(item->d_name);
            }
        }
        ::closedir(stream);
        for (const std::string& leaf : subdirectories) {
            Fd next(::openat(dir, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (next.get() >= 0) below(next.get(), joined(name, leaf));
        }
        // Opened again, as the directories above: a directory of many
        // links holds no descriptor for each while its others are walked.
        for (const std::string& leaf : entered) {
            struct stat pointed {};
            Fd next(entered_link(dir, leaf.c_str(), &pointed));
            if (next.get() >= 0) below(next.get(), joined(name, leaf));
        }
    }
};

// The elements of a relative name; false when it is absolute, has an
// empty, "." or ".." element (the root's "." aside) or a control character.
bool split_name(const std::string& name, std::vector<std::string>* elements) {
    elements->clear();
    if (name == ".") return true;
    if (name.empty() || name.front() == '/') return false;
    std::string element;
    std::istringstream in(name);
    while (std::getline(in, element, '/')) {
        if (element.empty() || element == "." || element == "..") return false;
        elements->push_back(element);
    }
    if (name.back() == '/') return false;
    return std::none_of(name.begin(), name.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

int depth_of(const Entry& entry) {
    return entry.name == "."
               ? 0
               : 1 + static_cast<int>(std::count(entry.name.begin(), entry.name.end(), '/'));
}

enum class Result { kKept, kSkipped, kFailed };

// Sets one entry's time below the open root, opening each directory on
// the way without following links.
Result apply_one(int root, const Entry& entry, const std::vector<std::string>& elements) {
    struct timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(entry.seconds), static_cast<long>(entry.nanoseconds)}};
    if (elements.empty()) {
        if (entry.kind != 'd') return Result::kSkipped;
        return ::futimens(root, times) == 0 ? Result::kKept : Result::kFailed;
    }
    Fd parent;
    int at = root;
    for (size_t i = 0; i + 1 < elements.size(); ++i) {
        int next = ::openat(at, elements[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Result::kSkipped
                                                                         : Result::kFailed;
        parent.reset(next);
        at = next;
    }
    const char* leaf = elements.back().c_str();
    struct stat facts {};
    if (::fstatat(at, leaf, &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Result::kSkipped : Result::kFailed;
    bool same_kind = entry.kind == 'l' ? S_ISLNK(facts.st_mode) : S_ISDIR(facts.st_mode);
    if (!same_kind) return Result::kSkipped;
    return ::utimensat(at, leaf, times, AT_SYMLINK_NOFOLLOW) == 0 ? Result::kKept : Result::kFailed;
}

}  // namespace

bool collect(const std::string& root, bool recurse, std::vector<Entry>* entries,
             bool enter_dir_links) {
    entries->clear();
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat facts {};
    if (dir.get() < 0 || ::fstat(dir.get(), &facts) != 0) return false;
    entries->push_back(entry_of('d', facts, "."));
    if (!recurse) return true;
    Walk walk{entries, enter_dir_links, enter_dir_links ? real_path(dir.get()) : "", {}};
    walk.below(dir.get(), ".");
    return true;
}

bool write_list(const std::string& path, const std::vector<Entry>& entries) {
    FILE* file = std::fopen(path.c_str(), "we");
    if (file == nullptr) return false;
    bool written = true;
    for (const Entry& entry : entries)
        written =
            written && std::fprintf(file, "%c %" PRId64 " %" PRId64 " %s\n", entry.kind,
                                    entry.seconds, entry.nanoseconds, entry.name.c_str()) >= 0;
    return std::fclose(file) == 0 && written;
}

bool read_list(const std::string& path, std::vector<Entry>* entries) {
    entries->clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
        Entry entry;
        std::istringstream in(line);
        in >> entry.kind >> entry.seconds >> entry.nanoseconds;
        if (!in || in.get() != ' ' || (entry.kind != 'd' && entry.kind != 'l') ||
            entry.nanoseconds < 0 || entry.nanoseconds > 999999999)
            return false;
        std::getline(in, entry.name);
        if (entry.name.empty()) return false;
        entries->push_back(std::move(entry));
    }
    return !file.bad();
}

Outcome apply(const std::string& root, std::vector<Entry> entries) {
    Outcome outcome;
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        outcome.failed = static_cast<int>(entries.size());
        return outcome;
    }
    // A directory's time is set once everything below it has its own.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return depth_of(a) > depth_of(b); });
    std::vector<std::string> elements;
    for (const Entry& entry : entries) {
        if (!split_name(entry.name, &elements)) {
            ++outcome.refused;
            continue;
        }
        switch (apply_one(dir.get(), entry, elements)) {
            case Result::kKept:
                ++outcome.kept;
                break;
            case Result::kSkipped:
                ++outcome.skipped;
                break;
            case Result::kFailed:
                ++outcome.failed;
                break;
        }
    }
    return outcome;
}

}  // namespace vx::tree_times
