/*
 * Keeps the bookkeeping of a run directory: the list of instances, their numbered directories, the
 * time of each recording and the text form of recorded attributes. Making an instance only claims
 * a directory; it enters the list when the caller passes a list naming it to write_instances,
 * which replaces the whole file. Nothing is cached between calls, so the disk is the only shared
 * state. Each writer has a matching reader here, and the two must change together. Security data
 * passes through the item lines as opaque bytes and is taken apart only to find attribute names.
 */
#include "recordings.h"

#include <keytables.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "rollback_files.h"

namespace rollback {

namespace {

// Keys into the table from GetRolbckInnerRecTable, shared by read_instances and write_instances;
// renumbering one would make existing lists unreadable.
enum : int32_t { kInnerVersion = 1, kInstanceNumbers = 2, kInstanceJobIds = 3 };
constexpr int32_t kInnerFileVersion = 1;

// The number an instance directory's name gives, 0 for any other name.
int32_t instance_number(const std::string& name) {
    int32_t number = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    bool whole = error == std::errc() && end == name.data() + name.size() && number > 0;
    // A leading zero is refused so that a name counts only in the form instance_dir builds: "12"
    // gives 12, while "012", "12a" and a number too large for int32_t give 0.
    return whole && name[0] != '0' ? number : 0;
}

bool make_private_directories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return fail("cannot create <" + path + ">: " + error.message());
    // Applies to the last directory of the path, also when it already existed; parents made on the
    // way are not changed.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    return true;
}

}  // namespace

std::string instance_dir(const std::string& run_dir, int32_t number) {
    return in_dir(run_dir, std::to_string(number));
}

bool read_instances(const std::string& run_dir, std::vector<Instance>* instances) {
    instances->clear();
    std::string path = in_dir(run_dir, kInnerFile);
    struct stat facts {};
    // Only a missing file means an empty list. lstat does not follow links, so a dangling link
    // counts as existing and goes on to the read below.
    if (lstat(path.c_str(), &facts) != 0 && errno == ENOENT) return true;
    Handle inner;
    int32_t* numbers = nullptr;
    int32_t count = 0;
    char** ids = nullptr;
    if (!inner.open(GetRolbckInnerRecTable(), GetRolbckInnerRecNum()) ||
        !conf_read_file_to_handle(inner.get(), path.c_str()) ||
        !conf_get_ml_int_field_by_const(inner.get(), kInstanceNumbers, &numbers, &count) ||
        !conf_get_ml_string_field_by_const(inner.get(), kInstanceJobIds, &ids))
        return fail("cannot read <" + path + ">");
    for (int32_t i = 0; i < count; ++i) {
        // The count belongs to the numbers; the ids end at a null pointer. Fewer ids than numbers
        // is therefore an error, and the instances read until then stay in the output.
        if (ids == nullptr || ids[i] == nullptr) return fail("<" + path + "> lists lack job ids");
        instances->push_back({numbers[i], ids[i]});
    }
    return true;
}

bool write_instances(const std::string& run_dir, const std::vector<Instance>& instances) {
    std::vector<int32_t> numbers;
    std::vector<char*> ids;
    for (const Instance& instance : instances) {
        numbers.push_back(instance.number);
        // The pointers lead into the caller's list, which must stay unchanged until conf_write is
        // done.
        ids.push_back(const_cast<char*>(instance.job_id.c_str()));
    }
    // The id setter gets no count, so this null marks the end of the list.
    ids.push_back(nullptr);
    std::string path = in_dir(run_dir, kInnerFile);
    Handle inner;
    bool written =
        inner.open(GetRolbckInnerRecTable(), GetRolbckInnerRecNum()) &&
        conf_enable_write_with_temp(inner.get()) &&
        conf_set_int_field_by_const(inner.get(), kInnerVersion, kInnerFileVersion) &&
        conf_set_ml_int_field_by_const(inner.get(), kInstanceNumbers, numbers.data(),
                                       static_cast<int32_t>(numbers.size()), nullptr) &&
        conf_set_ml_string_field_by_const(inner.get(), kInstanceJobIds, ids.data(), nullptr) &&
        conf_write(inner.get(), path.c_str());
    return written || fail("cannot write <" + path + ">");
}

int32_t make_instance(const std::string& run_dir) {
    if (!make_private_directories(run_dir)) return 0;
    int32_t highest = 0;
    std::error_code error;
    // Every entry with a number for a name counts, listed or not. Gaps are not filled: with 1 and
    // 3 present the search starts at 4.
    for (const auto& entry : std::filesystem::directory_iterator(run_dir, error))
        highest = std::max(highest, instance_number(entry.path().filename().string()));
    if (error) {
        fail("cannot list <" + run_dir + ">: " + error.message());
        return 0;
    }
    // Another recorder in the same directory takes its own number.
    for (int32_t number = highest + 1; number > 0; ++number) {
        std::string dir = instance_dir(run_dir, number);
        // mkdir both tests and claims the number in one step. If two recorders see 3 as the
        // highest, one gets 4 and the other meets EEXIST and goes on to 5.
        if (mkdir(dir.c_str(), 0700) == 0) return number;
        if (errno != EEXIST) {
            fail("cannot create <" + dir + ">: " + strerror(errno));
            return 0;
        }
    }
    fail("no instance number is left in <" + run_dir + ">");
    return 0;
}

bool read_recorded_at(const std::string& dir, time_t* when) {
    std::vector<std::string> lines;
    if (!read_lines_file(in_dir(dir, kTimeFile), &lines)) return false;
    long long seconds = -1;
    const std::string& text = lines.empty() ? std::string() : lines[0];
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole first line must be a number that is not negative; an empty file fails too, and
    // *when is then left untouched.
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0)
        return fail("<" + in_dir(dir, kTimeFile) + "> holds no time");
    *when = static_cast<time_t>(seconds);
    return true;
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr uint32_t kSecurityMagic = 0x534C5856;  // "VXLS"

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A little-endian reader that never reads past the end of its data.
class Reader {
  public:
    explicit Reader(const std::string& data) : data_(data) {}
    bool number(size_t width, uint32_t* value) {
        if (data_.size() - at_ < width) return false;
        *value = 0;
        // The first byte is the lowest: 05 01 read with width 2 gives 0x0105, or 261. A width
        // above 4 would not fit the value.
        for (size_t i = 0; i < width; ++i)
            *value |= uint32_t{static_cast<unsigned char>(data_[at_ + i])} << (8 * i);
        at_ += width;
        return true;
    }
    bool bytes(size_t count, std::string* out) {
        if (data_.size() - at_ < count) return false;
        if (out != nullptr) *out = data_.substr(at_, count);
        at_ += count;
        return true;
    }
    // A two-byte length, then that many bytes; a null output skips the text.
    bool text16(std::string* out) {
        uint32_t length = 0;
        return number(2, &length) && bytes(length, out);
    }

  private:
    const std::string& data_;
    size_t at_ = 0;
};

// An entry is two four-byte numbers and a text. A count larger than the data holds ends at the
// first read that fails.
bool skip_acl(Reader& in) {
    uint32_t count = 0, skipped = 0;
    if (!in.number(4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!in.number(4, &skipped) || !in.number(4, &skipped) || !in.text16(nullptr)) return false;
    return true;
}

}  // namespace

// The name comes last, so blanks in it need no escaping. A file "a b" with times 10 s 5 ns and 20
// s 0 ns and the security byte A1 gives "f 10 5 20 0 a1 a b".
std::string item_line(const RecordedItem& item) {
    std::string security;
    for (unsigned char c : item.security) {
        security.push_back(kHexDigits[c >> 4]);
        security.push_back(kHexDigits[c & 15]);
    }
    // Five fields and their blanks take at most 86 characters with 64-bit numbers.
    char times[128];
    snprintf(times, sizeof times, "%c %lld %ld %lld %ld ", item.kind,
             static_cast<long long>(item.modified.tv_sec), item.modified.tv_nsec,
             static_cast<long long>(item.accessed.tv_sec), item.accessed.tv_nsec);
    return times + (security.empty() ? std::string("-") : security) + " " + item.name;
}

bool parse_item_line(const std::string& line, RecordedItem* item) {
    char kind = 0;
    long long modified = 0, accessed = 0;
    long modified_ns = 0, accessed_ns = 0;
    int used = 0;
    // %n is not counted in the result, hence 5. It stores where the security starts: 12 for "f 10
    // 5 20 0 a1 a b", so the next blank is at 14 and the name starts at 15.
    if (sscanf(line.c_str(), "%c %lld %ld %lld %ld %n", &kind, &modified, &modified_ns, &accessed,
               &accessed_ns, &used) != 5 ||
        (kind != 'f' && kind != 'd') || modified_ns < 0 || modified_ns > 999999999 ||
        accessed_ns < 0 || accessed_ns > 999999999)
        return false;
    size_t blank = line.find(' ', static_cast<size_t>(used));
    if (blank == std::string::npos) return false;
    std::string security = line.substr(static_cast<size_t>(used), blank - used);
    // From here on the item is being overwritten, so a later false leaves it partly filled.
    item->kind = kind;
    item->modified = {static_cast<time_t>(modified), modified_ns};
    item->accessed = {static_cast<time_t>(accessed), accessed_ns};
    item->name = line.substr(blank + 1);
    item->security.clear();
    if (security == "-") return !item->name.empty();
    if (security.size() % 2 != 0) return false;
    for (size_t i = 0; i < security.size(); i += 2) {
        // Only lowercase digits pass, as item_line writes them.
        int high = hex_value(security[i]), low = hex_value(security[i + 1]);
        if (high < 0 || low < 0) return false;
        item->security.push_back(static_cast<char>(high << 4 | low));
    }
    return !item->name.empty();
}

bool security_attribute_names(const std::string& security, std::vector<std::string>* names) {
    // The layout of docs/porting.md: a 24-byte head (magic, version, length,
    // uid, gid, mode), the owner's and the group's names, the access and
    // the default ACL, then the extended attributes.
    Reader in(security);
    uint32_t magic = 0, version = 0, whole = 0, count = 0, length = 0;
    names->clear();
    // The stated length must equal the size of the data, so a cut or extended block is refused at
    // once. The shortest block accepted has 40 bytes: the head, two empty names, two empty ACLs
    // and an attribute count of 0.
    if (!in.number(4, &magic) || magic != kSecurityMagic || !in.number(4, &version) ||
        !in.number(4, &whole) || whole != security.size() || !in.bytes(12, nullptr) ||
        !in.text16(nullptr) || !in.text16(nullptr) || !skip_acl(in) || !skip_acl(in) ||
        !in.number(4, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        // Values are stepped over, as only names are wanted. On a false return the names found so
        // far remain in the output.
        if (!in.text16(&name) || !in.number(4, &length) || !in.bytes(length, nullptr)) return false;
        names->push_back(std::move(name));
    }
    return true;
}

bool write_recorded_at(const std::string& dir, time_t when) {
    // Plain decimal seconds on a single line, independent of time zone and of the width of time_t.
    return write_lines_file(in_dir(dir, kTimeFile), {std::to_string(static_cast<long long>(when))});
}

}  // namespace rollback
