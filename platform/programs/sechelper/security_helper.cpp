#include "security_helper.h"

#include <baselib.h>
#include <baselib/owner_write.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

namespace sechelper {
namespace {

constexpr char kUserPrefix[] = "user.";
// Offsets in the security data of a record (see baselib's nt_security.h).
constexpr size_t kLengthAt = 8, kUidAt = 12, kGidAt = 16, kModeAt = 20, kNamesAt = 24;

bool starts_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool read_bool_text(const std::string& value, bool* out) {
    if (value == "TRUE" || value == "1") return *out = true, true;
    if (value == "FALSE" || value == "0") return *out = false, true;
    return false;
}

std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    std::stringstream in(text);
    std::string name;
    while (std::getline(in, name, ',')) {
        if (starts_with(name, kUserPrefix)) name.erase(0, std::strlen(kUserPrefix));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// A little-endian reader over a record that never reads past its end.
class Reader {
  public:
    explicit Reader(const std::string& data) : data_(data) {}
    bool u16(uint32_t* out) { return number(2, out); }
    bool u32(uint32_t* out) { return number(4, out); }
    bool skip(size_t count) {
        if (data_.size() - at_ < count) return false;
        at_ += count;
        return true;
    }
    bool bytes(size_t count, std::string* out) {
        if (data_.size() - at_ < count) return false;
        *out = data_.substr(at_, count);
        at_ += count;
        return true;
    }
    size_t at() const { return at_; }
    bool done() const { return at_ == data_.size(); }

  private:
    bool number(size_t width, uint32_t* out) {
        if (data_.size() - at_ < width) return false;
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(data_[at_ + i])) << (8 * i);
        at_ += width;
        *out = value;
        return true;
    }
    const std::string& data_;
    size_t at_ = 0;
};

void put_le(std::string* out, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void set_le32(std::string* data, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) (*data)[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

bool skip_name(Reader& in) {
    uint32_t length = 0;
    return in.u16(&length) && in.skip(length);
}

bool skip_acl(Reader& in) {
    uint32_t count = 0;
    if (!in.u32(&count)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!in.skip(8) || !skip_name(in)) return false;
    return true;
}

bool wanted(const std::string& name, const std::vector<std::string>& names) {
    if (!starts_with(name, kUserPrefix)) return false;
    std::string bare = name.substr(std::strlen(kUserPrefix));
    for (const std::string& n : names)
        if (n == bare) return true;
    return false;
}

std::string hex(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (unsigned char c : data) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

bool unhex(const std::string& text, std::string* data) {
    if (text.size() % 2 != 0) return false;
    data->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        long value = std::strtol(pair, &end, 16);
        if (end != pair + 2) return false;
        data->push_back(static_cast<char>(value));
    }
    return true;
}

std::string error_text() {
    const char* text = err_get_error_msg();
    std::string message = text ? text : "";
    err_clear_error_stack();
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

// The log's end: the status, the failure text (one line per failure; the
// reader indents it) and "END". The exit code is 0 whenever the log says it all.
// When every failure is an item's own (`items_not_set` of them), a line
// before the status says so: the rest of the items were done, and the
// engine may go on without those.
int finish(std::ostream& out, const std::vector<std::string>& failures, size_t items_not_set = 0) {
    if (!failures.empty() && items_not_set == failures.size())
        out << "items not set=" << items_not_set << '\n';
    out << (failures.empty() ? "status=OK" : "status=ERROR") << '\n';
    for (const std::string& failure : failures) out << failure << '\n';
    out << "END" << std::endl;
    return 0;
}

int fail(std::ostream& out, const std::string& reason) {
    return finish(out, {reason});
}

// The descriptor of the directory that holds the item, reached from the
// root one element at a time without following a symbolic link; `missing`
// tells a folder below the root that is not there.
int open_parent(const std::string& root, const std::vector<std::string>& elements,
                std::string* reason, bool* missing) {
    *missing = false;
    int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *reason = "cannot open the target root <" + root + ">: " + std::strerror(errno);
        return -1;
    }
    for (size_t i = 0; i + 1 < elements.size(); ++i) {
        int next =
            ::openat(dir, elements[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int saved = errno;
        ::close(dir);
        // A link opened by itself (O_PATH) is no directory: refused too.
        struct stat facts {};
        if (next >= 0 && (::fstat(next, &facts) != 0 || !S_ISDIR(facts.st_mode))) {
            ::close(next);
            next = -1;
            saved = ENOTDIR;
        }
        if (next < 0) {
            *reason = "cannot reach <" + elements[i] + ">: " + std::strerror(saved);
            *missing = saved == ENOENT;
            return -1;
        }
        dir = next;
    }
    return dir;
}

// The parent directory of the items in hand, kept open while the next item
// lies in the same directory (work lists keep a directory's items together).
// The descriptor stays on the directory it was opened on whatever happens
// to its path meanwhile.
class ParentDirectory {
  public:
    explicit ParentDirectory(std::string root) : root_(std::move(root)) {}
    ParentDirectory(const ParentDirectory&) = delete;
    ParentDirectory& operator=(const ParentDirectory&) = delete;
    ~ParentDirectory() { forget(); }

    // The parent of the item whose elements are given; -1 with the reason.
    int of(const std::vector<std::string>& elements, std::string* reason, bool* missing) {
        std::vector<std::string> parent(elements.begin(), elements.end() - 1);
        *missing = false;
        if (fd_ >= 0 && parent == parent_) return fd_;
        forget();
        fd_ = open_parent(root_, elements, reason, missing);
        if (fd_ >= 0) parent_ = std::move(parent);
        return fd_;
    }
    void forget() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        parent_.clear();
    }

  private:
    std::string root_;
    std::vector<std::string> parent_;
    int fd_ = -1;
};

std::string source_path(const Header& header, const std::string& name) {
    std::string root = header.source_root;
    if (!root.empty() && root.back() != '/') root += '/';
    return root + name;
}

// The names of the extended attributes the item holds (none on a file
// system without them); false with errno when they cannot be listed.
// `self` names the item through its own descriptor.
bool held_attributes(const std::string& self, std::vector<std::string>* names) {
    names->clear();
    std::string buffer;
    for (;;) {
        ssize_t size = ::listxattr(self.c_str(), nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        buffer.assign(static_cast<size_t>(size), '\0');
        size = ::listxattr(self.c_str(), buffer.data(), buffer.size());
        if (size >= 0) {
            buffer.resize(static_cast<size_t>(size));
            break;
        }
        if (errno != ERANGE) return false;  // grown since it was measured: again
    }
    for (size_t at = 0; at < buffer.size(); at += names->back().size() + 1)
        names->emplace_back(buffer.c_str() + at);
    return true;
}

// A named attribute the source no longer has goes on the target too: the
// record only sets what it holds. Only names the item holds are removed
// (removing one it lacks needs write permission as much as any other), and
// before the record's mode is set, since a mode that takes write away would
// make the kernel refuse them.
bool remove_dropped_attributes(int dir, const std::string& leaf, const Header& header,
                               const std::vector<std::string>& kept, std::string* reason) {
    if (header.attribute_names.empty()) return true;
    int fd = ::openat(dir, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat facts {};
    if (fd < 0 || ::fstat(fd, &facts) != 0 || S_ISLNK(facts.st_mode)) {
        // Gone or replaced since it was looked at: the record's own apply
        // says what became of it.
        if (fd >= 0) ::close(fd);
        return true;
    }
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::vector<std::string> held;
    bool done = held_attributes(self, &held);
    if (!done)
        *reason = std::string("cannot list the extended attributes: ") + std::strerror(errno);
    for (size_t i = 0; done && i < held.size(); ++i) {
        const std::string& name = held[i];
        if (!wanted(name, header.attribute_names) ||
            std::find(kept.begin(), kept.end(), name) != kept.end())
            continue;
        auto remove = [&] { return ::removexattr(self.c_str(), name.c_str()); };
        if (!vx::change_with_owner_write(self.c_str(), remove) && errno != ENODATA) {
            *reason = "cannot remove the extended attribute " + name + ": " + std::strerror(errno);
            done = false;
        }
    }
    ::close(fd);
    return done;
}

// What a filtered record asks of an item, as far as the target can hold
// it already: the owners, the mode, whether its ACLs are the ones the mode
// bits express, and the named attributes with their values.
struct Wanted {
    uint32_t uid = 0, gid = 0, mode = 0;
    std::string owner, group;
    bool plain_access = false, no_defaults = false;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// The access ACL of three entries that the mode bits say, in the order
// the system lists them; anything else is an ACL of its own.
bool read_acl_entries(Reader& in, uint32_t mode, bool* plain, bool* empty) {
    uint32_t count = 0;
    if (!in.u32(&count)) return false;
    const uint32_t tags[3] = {ACL_USER_OBJ, ACL_GROUP_OBJ, ACL_OTHER};
    const uint32_t perms[3] = {(mode >> 6) & 7, (mode >> 3) & 7, mode & 7};
    *plain = count == 3;
    *empty = count == 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tag = 0, perm = 0;
        if (!in.u16(&tag) || !in.u16(&perm) || !in.skip(4) || !skip_name(in)) return false;
        if (i < 3 && (tag != tags[i] || perm != perms[i])) *plain = false;
    }
    return true;
}

bool read_wanted(const std::string& record, Wanted* wanted) {
    Reader in(record);
    uint32_t size = 0, count = 0;
    bool plain = false, empty = false;
    if (!in.skip(kUidAt) || !in.u32(&wanted->uid) || !in.u32(&wanted->gid) ||
        !in.u32(&wanted->mode) || !in.u16(&size) || !in.bytes(size, &wanted->owner) ||
        !in.u16(&size) || !in.bytes(size, &wanted->group) ||
        !read_acl_entries(in, wanted->mode, &wanted->plain_access, &empty) ||
        !read_acl_entries(in, 0, &plain, &wanted->no_defaults) || !in.u32(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name, value;
        if (!in.u16(&size) || !in.bytes(size, &name) || !in.u32(&size) || !in.bytes(size, &value))
            return false;
        wanted->attributes.emplace_back(std::move(name), std::move(value));
    }
    return in.done();
}

// The local number of an account name, as the import takes it: a name this
// host knows wins over the number the other host used.
class LocalIds {
  public:
    uint32_t user(const std::string& name, uint32_t fallback) {
        return lookup(users_, name, fallback, [](const std::string& n, uint32_t* id) {
            std::vector<char> buffer(16384);
            struct passwd record, *found = nullptr;
            if (::getpwnam_r(n.c_str(), &record, buffer.data(), buffer.size(), &found) != 0 ||
                found == nullptr)
                return false;
            *id = found->pw_uid;
            return true;
        });
    }
    uint32_t group(const std::string& name, uint32_t fallback) {
        return lookup(groups_, name, fallback, [](const std::string& n, uint32_t* id) {
            std::vector<char> buffer(16384);
            struct group record, *found = nullptr;
            if (::getgrnam_r(n.c_str(), &record, buffer.data(), buffer.size(), &found) != 0 ||
                found == nullptr)
                return false;
            *id = found->gr_gid;
            return true;
        });
    }

  private:
    template <typename Find>
    uint32_t lookup(std::map<std::string, std::pair<bool, uint32_t>>& known,
                    const std::string& name, uint32_t fallback, Find find) {
        if (name.empty()) return fallback;
        auto at = known.find(name);
        if (at == known.end()) {
            uint32_t id = 0;
            bool found = find(name, &id);
            at = known.emplace(name, std::make_pair(found, id)).first;
        }
        return at->second.first ? at->second.second : fallback;
    }
    std::map<std::string, std::pair<bool, uint32_t>> users_, groups_;
};

// No ACL of the given kind on the item (or none the file system keeps).
bool holds_no_acl(const std::string& at, const char* name) {
    return ::lgetxattr(at.c_str(), name, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP);
}

// The item holds the named attributes exactly as wanted: each kept one with
// its value, and no other of the names the job carries.
bool holds_attributes(const std::string& at, const Header& header, const Wanted& want) {
    if (header.attribute_names.empty()) return want.attributes.empty();
    std::vector<char> names(4096);
    ssize_t size = ::llistxattr(at.c_str(), names.data(), names.size());
    if (size < 0) {
        if (errno != ENOTSUP) return false;
        size = 0;
    }
    size_t found = 0;
    for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(std::strlen(names.data() + i)) + 1) {
        std::string name = names.data() + i;
        if (!wanted(name, header.attribute_names)) continue;
        auto kept = std::find_if(want.attributes.begin(), want.attributes.end(),
                                 [&name](const auto& pair) { return pair.first == name; });
        if (kept == want.attributes.end()) return false;
        std::string value(kept->second.size() + 1, '\0');
        ssize_t length = ::lgetxattr(at.c_str(), name.c_str(), value.data(), value.size());
        if (length < 0 || value.compare(0, static_cast<size_t>(length), kept->second) != 0 ||
            static_cast<size_t>(length) != kept->second.size())
            return false;
        ++found;
    }
    return found == want.attributes.size();
}

// Whether the item already holds what the record sets: then the import
// leaves it untouched (the files a transfer just wrote mostly do). Every
// doubt reads as "no", and the record is applied in full.
bool already_holds(const std::string& at, const struct stat& facts, const std::string& record,
                   const Header& header, LocalIds* ids) {
    Wanted wanted;
    if (!read_wanted(record, &wanted) || !wanted.plain_access ||
        (facts.st_mode & 07777) != wanted.mode ||
        facts.st_uid != ids->user(wanted.owner, wanted.uid) ||
        facts.st_gid != ids->group(wanted.group, wanted.gid))
        return false;
    if (S_ISDIR(facts.st_mode) &&
        !(wanted.no_defaults && holds_no_acl(at, "system.posix_acl_default")))
        return false;
    return holds_no_acl(at, "system.posix_acl_access") && holds_attributes(at, header, wanted);
}

// What one thread did with its share of the items, in list order.
struct Part {
    std::vector<std::string> failures;
    size_t done = 0, gone = 0;
};
struct ExportPart : Part {
    std::string records;
};
using ImportPart = Part;

struct ImportItem {
    std::string name, data;
};

// Below this many items one thread does it all.
constexpr size_t kItemsForThreads = 2000;
constexpr unsigned kMostThreads = 4;

// Runs `work` over [0, count) in contiguous shares (a directory's items
// mostly stay together), on up to four threads; the parts come back in
// list order. The items are independent of each other, and what each
// thread reads or sets is only its own items'.
template <typename P, typename Work>
std::vector<P> in_parts(size_t count, Work work) {
    unsigned threads = std::max(1u, std::min(kMostThreads, std::thread::hardware_concurrency()));
    if (count < kItemsForThreads) threads = 1;
    std::vector<P> parts(threads);
    std::vector<std::thread> running;
    size_t share = (count + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        size_t from = std::min(count, t * share), to = std::min(count, from + share);
        if (t + 1 == threads)
            work(from, to, &parts[t]);
        else
            running.emplace_back([&work, &parts, from, to, t] { work(from, to, &parts[t]); });
    }
    for (std::thread& thread : running) thread.join();
    return parts;
}

}  // namespace

bool read_header(std::istream& in, Header* header, std::string* reason) {
    std::string line;
    bool ended = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "===") {
            ended = true;
            break;
        }
        size_t equal = line.find('=');
        if (equal == std::string::npos) continue;
        std::string key = line.substr(0, equal), value = line.substr(equal + 1);
        bool good = true;
        if (key == "source root")
            header->source_root = value;
        else if (key == "target root")
            header->target_root = value;
        else if (key == "transfer uid")
            good = read_bool_text(value, &header->transfer_uid);
        else if (key == "transfer gid")
            good = read_bool_text(value, &header->transfer_gid);
        else if (key == "mode bit mask") {
            char* end = nullptr;
            unsigned long mask = std::strtoul(value.c_str(), &end, 16);
            good = !value.empty() && *end == '\0';
            header->mode_mask = static_cast<uint32_t>(mask);
        } else if (key == "extended attributes names")
            header->attribute_names = split_names(value);
        else if (key == "output file")
            header->output_file = value;
        else if (key == "export log")
            header->export_log = value;
        else if (key == "import log")
            header->import_log = value;
        else if (key == "item count") {
            char* end = nullptr;
            long long count = std::strtoll(value.c_str(), &end, 10);
            good = !value.empty() && *end == '\0' && count >= 0;
            header->item_count = count;
        } else if (key == "owner keeps write") {
            good = read_bool_text(value, &header->owner_keeps_write);
        } else if (key == "links to files" || key == "links to directories") {
            char* end = nullptr;
            long mode = std::strtol(value.c_str(), &end, 10);
            good = !value.empty() && *end == '\0';
            (key == "links to files" ? header->links_to_files : header->links_to_directories) =
                static_cast<int>(mode);
        }
        if (!good) {
            *reason = "bad value <" + value + "> of \"" + key + "\"";
            return false;
        }
    }
    if (!ended) *reason = "the list has no header end (\"===\")";
    return ended;
}

bool follows_link(const Header& header, bool to_directory) {
    return (to_directory ? header.links_to_directories : header.links_to_files) == 2;
}

bool filter_record(const std::string& record, const Header& header, uint32_t target_uid,
                   uint32_t target_gid, std::string* filtered,
                   std::vector<std::string>* kept_names) {
    Reader in(record);
    uint32_t magic = 0, version = 0, length = 0, uid = 0, gid = 0, mode = 0;
    if (!in.u32(&magic) || !in.u32(&version) || !in.u32(&length) || length != record.size() ||
        !in.u32(&uid) || !in.u32(&gid) || !in.u32(&mode))
        return false;
    std::string owner, group;
    uint32_t size = 0;
    if (!in.u16(&size) || !in.bytes(size, &owner) || !in.u16(&size) || !in.bytes(size, &group))
        return false;
    size_t acls_at = in.at();
    if (!skip_acl(in) || !skip_acl(in)) return false;
    std::string acls = record.substr(acls_at, in.at() - acls_at);
    uint32_t count = 0;
    if (!in.u32(&count)) return false;
    std::string attributes;
    uint32_t kept = 0;
    if (kept_names != nullptr) kept_names->clear();
    for (uint32_t i = 0; i < count; ++i) {
        std::string name, value;
        uint32_t name_length = 0, value_length = 0;
        if (!in.u16(&name_length) || !in.bytes(name_length, &name) || !in.u32(&value_length) ||
            !in.bytes(value_length, &value))
            return false;
        if (!wanted(name, header.attribute_names)) continue;
        ++kept;
        if (kept_names != nullptr) kept_names->push_back(name);
        put_le(&attributes, name_length, 2);
        attributes += name;
        put_le(&attributes, value_length, 4);
        attributes += value;
    }
    if (!in.done()) return false;
    if (!header.transfer_uid) uid = target_uid, owner.clear();
    if (!header.transfer_gid) gid = target_gid, group.clear();
    std::string out = record.substr(0, kNamesAt);
    set_le32(&out, kUidAt, uid);
    set_le32(&out, kGidAt, gid);
    set_le32(&out, kModeAt, mode & 07777 & header.mode_mask);
    put_le(&out, static_cast<uint32_t>(owner.size()), 2);
    out += owner;
    put_le(&out, static_cast<uint32_t>(group.size()), 2);
    out += group;
    out += acls;
    put_le(&out, kept, 4);
    out += attributes;
    set_le32(&out, kLengthAt, static_cast<uint32_t>(out.size()));
    *filtered = out;
    return true;
}

namespace {

// A filtered record whose owner has write: in the bits, and in the access
// ACL's owner entry, which the kernel takes for the owner's bits.
void give_owner_write(std::string* record) {
    Reader in(*record);
    uint32_t mode = 0;
    if (!in.skip(kModeAt) || !in.u32(&mode) || !skip_name(in) || !skip_name(in)) return;
    set_le32(record, kModeAt, mode | S_IWUSR);
    uint32_t count = 0;
    if (!in.u32(&count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        size_t entry = in.at();
        uint32_t tag = 0;
        if (!in.u16(&tag) || !in.skip(6) || !skip_name(in)) return;
        if (tag == ACL_USER_OBJ) (*record)[entry + 2] |= 2;
    }
}

}  // namespace

bool relative_elements(const std::string& name, std::vector<std::string>* elements) {
    elements->clear();
    // A NUL would cut the name short where the system takes it: another
    // item's security would be read or set than the one the list names.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    std::stringstream in(name);
    std::string element;
    while (std::getline(in, element, '/')) {
        if (element.empty() || element == "." || element == "..") return false;
        elements->push_back(element);
    }
    return !name.empty() && name.back() != '/' && !elements->empty();
}

namespace {

void export_item(const Header& header, const std::string& name, ExportPart* part) {
    std::vector<std::string> elements;
    if (!relative_elements(name, &elements)) {
        part->failures.push_back("refused item <" + name + ">: not a name below the source root");
        return;
    }
    // An item removed from the source since the list was made (a source
    // that changes while the job runs) has nothing left to carry.
    struct stat facts {};
    std::string path = source_path(header, name);
    if (::lstat(path.c_str(), &facts) != 0 && errno == ENOENT) {
        ++part->gone;
        return;
    }
    // A symbolic link has no modes, ACL or named attributes of its own.
    // One the job sends as a link is made as a link, and nothing is read
    // for it; one it follows arrives as a copy of what it points to, which
    // carries that file's or folder's security (read below through the
    // link). A dangling one, or one whose kind the job does not follow,
    // carries nothing.
    if (S_ISLNK(facts.st_mode)) {
        struct stat pointed {};
        if (::stat(path.c_str(), &pointed) != 0 || !follows_link(header, S_ISDIR(pointed.st_mode)))
            return;
    }
    void* data = nullptr;
    int32_t length = 0;
    if (!gf_get_nt_file_security(path.c_str(), &data, &length, 1)) {
        std::string why = error_text();
        if (::lstat(path.c_str(), &facts) != 0 && errno == ENOENT) {
            ++part->gone;
            return;
        }
        part->failures.push_back("cannot read the security of <" + name + ">: " + why);
        return;
    }
    part->records += "item=" + name + "\nrecord=" +
                     hex(std::string(static_cast<const char*>(data), static_cast<size_t>(length))) +
                     '\n';
    gf_free_nt_file_sec_desc(data);
    ++part->done;
}

void import_item(const Header& header, const ImportItem& entry, ParentDirectory* parents,
                 LocalIds* ids, ImportPart* part) {
    const std::string& name = entry.name;
    std::vector<std::string> elements;
    if (!relative_elements(name, &elements)) {
        part->failures.push_back("refused item <" + name + ">: not a name below the target root");
        return;
    }
    bool missing = false;
    std::string reason, filtered;
    int dir = parents->of(elements, &reason, &missing);
    struct stat facts {};
    if (dir < 0 || ::fstatat(dir, elements.back().c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
        // Not on the target: an item that left the source before it was
        // sent (the transfer counts a file that failed on its own).
        if (dir < 0 ? missing : errno == ENOENT) {
            ++part->gone;
            return;
        }
        part->failures.push_back(dir < 0 ? reason
                                         : "cannot reach <" + name + ">: " + std::strerror(errno));
        return;
    }
    if (S_ISLNK(facts.st_mode)) return;  // never set through a link
    std::vector<std::string> kept;
    // Checked whole before the import began: only the owners differ here.
    filter_record(entry.data, header, facts.st_uid, facts.st_gid, &filtered, &kept);
    if (header.owner_keeps_write && S_ISDIR(facts.st_mode)) give_owner_write(&filtered);
    // The descriptor's own name: the foundation opens the last element
    // without following it, and nothing above it is a link.
    std::string at = "/proc/self/fd/" + std::to_string(dir) + "/" + elements.back();
    if (already_holds(at, facts, filtered, header, ids)) {
        ++part->done;
        return;
    }
    bool removed = remove_dropped_attributes(dir, elements.back(), header, kept, &reason);
    if (!gf_set_nt_file_security(at.c_str(), filtered.data()))
        part->failures.push_back("cannot set the security of <" + name + ">: " + error_text());
    else if (!removed)
        part->failures.push_back("cannot set the security of <" + name + ">: " + reason);
    else
        ++part->done;
}

// A list or exported file whose writer counted its items ("item count=")
// holds them all, its last line ended: one a crash or a power loss cut
// short is never taken for whole. One of a writer that did not count them
// is read to its end as before; it is made and read in one pass.
bool whole_list(const Header& header, size_t items, bool unended, std::string* reason) {
    if (header.item_count < 0) return true;
    if (static_cast<uint64_t>(header.item_count) == items && !unended) return true;
    *reason = "is cut short: it holds " + std::to_string(items) + " of its " +
              std::to_string(header.item_count) + " items" +
              (unended ? ", the last of them unended" : "");
    return false;
}

}  // namespace

namespace {

// The items go through the export and the import this many at a time:
// what the helper holds is one batch, never the tree.
constexpr size_t kBatchItems = 8192;

// Copies what is left of `from` to the end of `to`; false on a read or a
// write that failed.
bool append_rest(std::istream& from, std::ostream& to) {
    std::vector<char> buffer(1 << 16);
    while (from) {
        from.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (from.gcount() > 0 && !to.write(buffer.data(), from.gcount())) return false;
    }
    return from.eof();
}

// The exported file, made as it goes: the records go to a temporary of
// their own, and at the end the head with its item count and then the
// records go to a temporary beside the file, which is renamed over it. A
// reader never sees half a file, and a failed export leaves what was there.
class ExportFile {
  public:
    explicit ExportFile(std::string path)
        : path_(std::move(path)), records_path_(path_ + ".items.tmp"), whole_path_(path_ + ".tmp") {
        records_.open(records_path_, std::ios::binary | std::ios::trunc);
        good_ = records_.is_open();
        if (!good_) failed(records_path_);
    }
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;
    ~ExportFile() {
        records_.close();
        ::unlink(records_path_.c_str());
        if (!renamed_) ::unlink(whole_path_.c_str());
    }

    void add(const std::string& records) {
        if (good_ && !(records_ << records)) failed(records_path_);
    }
    // The head, then the records; false with the error set.
    bool finish(const std::string& head) {
        if (!good_) return false;
        if (!records_.flush()) return failed(records_path_);
        records_.close();
        std::ifstream records(records_path_, std::ios::binary);
        {
            std::ofstream whole(whole_path_, std::ios::binary | std::ios::trunc);
            if (!records || !(whole << head) || !append_rest(records, whole) || !whole.flush())
                return failed(whole_path_);
        }
        renamed_ = gf_rename_plain_file(whole_path_.c_str(), path_.c_str()) != 0;
        return renamed_;
    }

  private:
    bool failed(const std::string& which) {
        if (good_) err_set_error(ERR_GEN_GENERAL, ("cannot write <" + which + ">").c_str());
        return good_ = false;
    }
    std::string path_, records_path_, whole_path_;
    std::ofstream records_;
    bool good_ = true, renamed_ = false;
};

// One item of an exported file as it was read: its two lines.
struct ItemLines {
    std::string item, record;
};

// Up to `most` items (at most a batch) read from `in`; `unended` tells
// whether the last line read had no end.
void read_batch(std::istream& in, size_t most, std::vector<ItemLines>* batch, bool* unended) {
    batch->resize(std::min(most, kBatchItems));
    size_t count = 0;
    while (count < batch->size() && std::getline(in, (*batch)[count].item) &&
           std::getline(in, (*batch)[count].record)) {
        *unended = in.eof();
        ++count;
    }
    batch->resize(count);
}

// One item of an exported file taken apart and checked; false (with the
// failure) when it is not of the exported form.
bool read_item(const std::string& file, const Header& header, const ItemLines& lines,
               ImportItem* entry, std::string* failure) {
    const std::string &item = lines.item, &record = lines.record;
    if (!starts_with(item, "item=") || !starts_with(record, "record=") ||
        !unhex(record.substr(std::strlen("record=")), &entry->data)) {
        *failure = "<" + file + "> is corrupt near <" + item + ">";
        return false;
    }
    entry->name = item.substr(std::strlen("item="));
    std::string filtered;
    if (!filter_record(entry->data, header, 0, 0, &filtered)) {
        *failure = "<" + file + "> holds a bad record for <" + entry->name + ">";
        return false;
    }
    return true;
}

}  // namespace

int export_security(const std::string& list, std::ostream& out) {
    std::ifstream in(list);
    if (!in) return fail(out, "cannot open the list <" + list + ">");
    Header header;
    std::string reason;
    if (!read_header(in, &header, &reason)) return fail(out, reason + " in <" + list + ">");
    if (header.output_file.empty())
        return fail(out, "the list <" + list + "> names no output file");
    std::ostringstream head;
    head << "target root=" << header.target_root << '\n'
         << "transfer uid=" << (header.transfer_uid ? "TRUE" : "FALSE") << '\n'
         << "transfer gid=" << (header.transfer_gid ? "TRUE" : "FALSE") << '\n'
         << "mode bit mask=" << std::hex << header.mode_mask << std::dec << '\n'
         << "extended attributes names=";
    for (size_t i = 0; i < header.attribute_names.size(); ++i)
        head << (i ? "," : "") << header.attribute_names[i];
    head << "\nimport log=" << header.import_log << '\n';
    // Items gone from the source are passed over below; a source root that
    // is not there at all is a failure.
    struct stat root_facts {};
    if (!header.source_root.empty() && ::stat(header.source_root.c_str(), &root_facts) != 0)
        return fail(out, "cannot reach the source root <" + header.source_root +
                             ">: " + std::strerror(errno));
    ExportFile file(header.output_file);
    std::vector<std::string> failures, names;
    size_t exported = 0, gone = 0, listed = 0, not_read = 0;
    bool unended = false, more = true;
    while (more) {
        names.clear();
        std::string name;
        while (names.size() < kBatchItems && (more = static_cast<bool>(std::getline(in, name)))) {
            unended = in.eof();
            if (!name.empty()) ++listed, names.push_back(std::move(name));
        }
        std::vector<ExportPart> parts =
            in_parts<ExportPart>(names.size(), [&](size_t from, size_t to, ExportPart* part) {
                for (size_t i = from; i < to; ++i) export_item(header, names[i], part);
            });
        for (ExportPart& part : parts) {
            exported += part.done;
            gone += part.gone;
            file.add(part.records);
            not_read += part.failures.size();
            failures.insert(failures.end(), part.failures.begin(), part.failures.end());
        }
    }
    if (!whole_list(header, listed, unended, &reason))
        return fail(out, "the list <" + list + "> " + reason);
    // The count lets the import tell a file cut short from a whole one.
    head << "item count=" << exported << "\n===\n";
    if (!file.finish(head.str()))
        failures.push_back("cannot write <" + header.output_file + ">: " + error_text());
    out << "exported the security of " << exported << " items to <" << header.output_file << ">\n";
    if (gone > 0) out << gone << " items no longer in the source were passed over\n";
    return finish(out, failures, not_read);
}

int import_security(const std::string& file, std::ostream& out) {
    std::ifstream in(file);
    if (!in) return fail(out, "cannot open the exported security <" + file + ">");
    Header header;
    std::string reason;
    if (!read_header(in, &header, &reason)) return fail(out, reason + " in <" + file + ">");
    if (header.target_root.empty()) return fail(out, "<" + file + "> names no target root");
    // The whole file is read and checked before any item is set: a file
    // that is corrupt anywhere, or cut short, sets nothing. Then it is
    // read again from its first item and set a batch at a time.
    const std::streampos items_at = in.tellg();
    std::vector<ItemLines> batch;
    size_t checked = 0;
    bool unended = false;
    do {
        read_batch(in, kBatchItems, &batch, &unended);
        // Each share stops at its first fault; the first share's is the
        // file's first.
        std::vector<Part> parts =
            in_parts<Part>(batch.size(), [&](size_t from, size_t to, Part* part) {
                ImportItem entry;
                std::string why;
                for (size_t i = from; i < to && part->failures.empty(); ++i)
                    if (!read_item(file, header, batch[i], &entry, &why))
                        part->failures.push_back(why);
            });
        for (const Part& part : parts)
            if (!part.failures.empty()) return fail(out, part.failures.front());
        checked += batch.size();
    } while (batch.size() == kBatchItems);
    if (!whole_list(header, checked, unended, &reason))
        return fail(out, "<" + file + "> " + reason);
    in.clear();
    in.seekg(items_at);
    std::vector<std::string> failures;
    size_t imported = 0, gone = 0, read = 0, not_set = 0;
    while (read < checked) {
        read_batch(in, checked - read, &batch, &unended);
        if (batch.empty()) break;
        read += batch.size();
        std::vector<ImportPart> parts =
            in_parts<ImportPart>(batch.size(), [&](size_t from, size_t to, ImportPart* part) {
                ParentDirectory parents(header.target_root);
                LocalIds ids;
                ImportItem entry;
                std::string why;
                for (size_t i = from; i < to; ++i) {
                    if (read_item(file, header, batch[i], &entry, &why))
                        import_item(header, entry, &parents, &ids, part);
                    else
                        part->failures.push_back(why + ", changed since it was checked");
                }
            });
        for (ImportPart& part : parts) {
            not_set += part.failures.size();
            failures.insert(failures.end(), part.failures.begin(), part.failures.end());
            imported += part.done;
            gone += part.gone;
        }
    }
    // Cut short under the import since it was checked: what was set stays,
    // and the rest is a failure.
    if (read < checked)
        failures.push_back("<" + file + "> changed while it was imported: " +
                           std::to_string(checked - read) + " of its items were not set");
    out << "imported the security of " << imported << " items below <" << header.target_root
        << ">\n";
    if (gone > 0) out << gone << " items not on the target were passed over\n";
    return finish(out, failures, not_set);
}

}  // namespace sechelper
