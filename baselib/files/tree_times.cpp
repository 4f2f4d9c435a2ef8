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

// The entries below the open directory `dir` (named `name` in the list).
// A directory that cannot be opened is listed without its contents.
void collect_below(int dir, const std::string& name, std::vector<Entry>* entries) {
    int copy = ::dup(dir);
    if (copy < 0) return;
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        ::close(copy);
        return;
    }
    std::vector<std::string> subdirectories;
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
            entries->push_back(entry_of('l', facts, joined(name, item->d_name)));
        } else if (S_ISDIR(facts.st_mode)) {
            entries->push_back(entry_of('d', facts, joined(name, item->d_name)));
            subdirectories.emplace_back(item->d_name);
        }
    }
    ::closedir(stream);
    for (const std::string& leaf : subdirectories) {
        Fd below(::openat(dir, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (below.get() >= 0) collect_below(below.get(), joined(name, leaf), entries);
    }
}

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

bool collect(const std::string& root, bool recurse, std::vector<Entry>* entries) {
    entries->clear();
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat facts {};
    if (dir.get() < 0 || ::fstat(dir.get(), &facts) != 0) return false;
    entries->push_back(entry_of('d', facts, "."));
    if (recurse) collect_below(dir.get(), ".", entries);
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
