// File security and attribute records: owner, group, permission bits, POSIX
// ACLs and "user." extended attributes in one self-contained block.
//
// Reading follows a symbolic link to the file it names (as the file's other
// facts do); applying never does: the target is opened with O_NOFOLLOW and
// every change goes through that descriptor, so a link planted in place of
// the target cannot redirect an ownership or permission change. A link
// itself only takes an owner and a group.
#include "baselib/nt_security.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/owner_write.h"
#include "baselib/str_utils.h"
#include "baselib/sysmsg.h"
#include "gen_files_internal.h"
#include "list_names.h"

namespace {

constexpr int kFilGetfilsc = 0x1725;     // "failed to get file security <%s>"
constexpr int kFilSetfilsc = 0x1726;     // "failed to set file security <%s>"
constexpr int kFilNullPtr = 0x1727;      // "invalid argument (NULL ptr) to <%s> fuction"
constexpr int kFilPerm = 0x172C;         // "invalid permission value <%s> (should be 000-777)"
constexpr int kFilWinvalid = 0x172E;     // "<%s> is windows invalid file name - ..."
constexpr uint32_t kMagic = 0x534C5856;  // "VXLS" in file order
constexpr uint32_t kVersion = 1;
constexpr size_t kMaxData = 16u << 20;  // far above any real file's security
// This attribute is left out of the ones that read_attributes collects.
constexpr const char kAttrsName[] = "user.vx.attrs";
constexpr const char kUserPrefix[] = "user.";

// One ACL entry free of libacl types, so that it can be written to bytes. The id and the name
// count only for ACL_USER and ACL_GROUP entries; in the others they stay 0 and empty.
struct AclEntry {
    uint16_t tag = 0;
    // The sum of 4 for read, 2 for write and 1 for execute, so read and write together are 6.
    // Values above 7 are refused on decoding.
    uint16_t perm = 0;
    uint32_t id = 0;
    std::string name;  // the user or group name of a named entry, else empty
};

struct Attribute {
    std::string name;
    std::string value;
};

// All that is carried from one file to another. Owners and groups are held both as numbers and as
// names, so that another host can look the names up and fall back on the numbers.
struct Security {
    uint32_t uid = 0;
    uint32_t gid = 0;
    // Only the bits in 07777: permissions, set-id bits and the sticky bit. The file type is masked
    // off on reading, and decode refuses any other bit.
    uint32_t mode = 0;
    std::string owner;
    std::string group;
    std::vector<AclEntry> access;
    std::vector<AclEntry> defaults;  // directories only; empty for none
    std::vector<Attribute> attributes;
};

// ---- names and ids ----

// Lookups of the same few owners for every item of a large tree would read
// the account files four times per item: answers are kept for a few
// seconds, per thread, so a renamed account is seen soon enough.
class AccountNames {
  public:
    // The map passed in must be one of the four of this object, as only those are emptied when the
    // time is up. The answer is returned by value because a later call may clear the map it came
    // from. Failed lookups are kept too, so an unknown id does not cost a new search for every
    // file.
    template <typename Key, typename Value, typename Lookup>
    Value find(std::map<Key, Value>& known, const Key& key, Lookup lookup) {
        auto now = std::chrono::steady_clock::now();
        // The time runs from the last clearing, not from each answer: one added 4 seconds after a
        // clearing is dropped by the first call that comes more than a second later.
        if (now - since_ > kKeep) {
            users_.clear();
            groups_.clear();
            uids_.clear();
            gids_.clear();
            since_ = now;
        }
        auto at = known.find(key);
        if (at != known.end()) return at->second;
        Value value = lookup();
        known.emplace(key, value);
        return value;
    }
    std::map<uint32_t, std::string> users_, groups_;
    std::map<std::string, std::pair<bool, uint32_t>> uids_, gids_;

  private:
    static constexpr std::chrono::seconds kKeep{5};
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// One cache for each thread, so the maps need no lock.
AccountNames& account_names() {
    thread_local AccountNames names;
    return names;
}

std::string user_name(uint32_t uid) {
    return account_names().find(account_names().users_, uid, [uid] {
        std::vector<char> buffer(16384);
        struct passwd record, *found = nullptr;
        // The call returns 0 with a null result when the id is simply unknown, so both have to be
        // tested. The record's strings point into the buffer, which is why the name is copied out
        // before the lambda returns. Any failure gives an empty name.
        if (::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr)
            return std::string();
        return std::string(found->pw_name);
    });
}

std::string group_name(uint32_t gid) {
    // Works as user_name does, with an empty text for a group that cannot be found.
    return account_names().find(account_names().groups_, gid, [gid] {
        std::vector<char> buffer(16384);
        struct group record, *found = nullptr;
        if (::getgrgid_r(gid, &record, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr)
            return std::string();
        return std::string(found->gr_name);
    });
}

// A name known on this host wins over the number the other host used.
uint32_t local_uid(const std::string& name, uint32_t fallback) {
    if (name.empty()) return fallback;
    // The flag in the pair is needed because 0 is a real uid (root) and so cannot stand for "not
    // found". For example, a name with uid 1000 at the source and 1005 here gives 1005; a name
    // unknown here gives the fallback 1000.
    auto known = account_names().find(account_names().uids_, name, [&name] {
        std::vector<char> buffer(16384);
        struct passwd record, *found = nullptr;
        if (::getpwnam_r(name.c_str(), &record, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr)
            return std::pair<bool, uint32_t>(false, 0);
        return std::pair<bool, uint32_t>(true, found->pw_uid);
    });
    return known.first ? known.second : fallback;
}

uint32_t local_gid(const std::string& name, uint32_t fallback) {
    if (name.empty()) return fallback;
    // The same scheme for groups: the flag tells a missing group from gid 0.
    auto known = account_names().find(account_names().gids_, name, [&name] {
        std::vector<char> buffer(16384);
        struct group record, *found = nullptr;
        if (::getgrnam_r(name.c_str(), &record, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr)
            return std::pair<bool, uint32_t>(false, 0);
        return std::pair<bool, uint32_t>(true, found->gr_gid);
    });
    return known.first ? known.second : fallback;
}

// ---- the byte form ----

class Writer {
  public:
    void u16(uint32_t value) {
        for (int i = 0; i < 2; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    void u32(uint32_t value) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    // The length takes two bytes, so this form fits texts of at most 65535 bytes. Attribute values
    // can be longer and go through text32.
    void text16(const std::string& text) {
        u16(static_cast<uint32_t>(text.size()));
        out_ += text;
    }
    void text32(const std::string& text) {
        u32(static_cast<uint32_t>(text.size()));
        out_ += text;
    }
    // Overwrites four bytes that have already been written; it does not extend the output, so at +
    // 4 must not lie past its end.
    void patch32(size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    std::string& bytes() { return out_; }

  private:
    std::string out_;
};

// Walks over bytes it does not own, which must outlive it. at_ never passes size_, so size_ - at_
// cannot wrap, and comparing against that difference avoids the overflow that at_ + length could
// have. After a failed read the position may lie in the middle of a field, so decoding has to be
// given up.
class Reader {
  public:
    Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    bool u16(uint16_t& value) {
        if (size_ - at_ < 2) return false;
        value = static_cast<uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool u32(uint32_t& value) {
        if (size_ - at_ < 4) return false;
        value = 0;
        // Goes from the highest byte down to the lowest: the bytes 0C 00 00 00 give 12.
        for (int i = 3; i >= 0; --i) value = (value << 8) | data_[at_ + static_cast<size_t>(i)];
        at_ += 4;
        return true;
    }
    bool text(std::string& value, size_t length) {
        if (size_ - at_ < length) return false;
        // Taken by length, not up to a NUL, so binary attribute values come through whole.
        value.assign(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return true;
    }
    bool text16(std::string& value) {
        uint16_t length = 0;
        return u16(length) && text(value, length);
    }
    bool text32(std::string& value) {
        uint32_t length = 0;
        return u32(length) && text(value, length);
    }
    bool at_end() const { return at_ == size_; }
    size_t left() const { return size_ - at_; }

  private:
    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
};

// Tags from outside are checked against these six before they are given to libacl in build_acl.
bool known_tag(uint16_t tag) {
    return tag == ACL_USER_OBJ || tag == ACL_USER || tag == ACL_GROUP_OBJ || tag == ACL_GROUP ||
           tag == ACL_MASK || tag == ACL_OTHER;
}

// Each entry takes 10 bytes plus its name: tag 2, permissions 2, id 4 and name length 2. The check
// in get_acl relies on that figure.
void put_acl(Writer& out, const std::vector<AclEntry>& entries) {
    out.u32(static_cast<uint32_t>(entries.size()));
    for (const AclEntry& entry : entries) {
        out.u16(entry.tag);
        out.u16(entry.perm);
        out.u32(entry.id);
        out.text16(entry.name);
    }
}

bool get_acl(Reader& in, std::vector<AclEntry>& entries) {
    uint32_t count = 0;
    // The count is checked before resize, so a false one cannot cause a huge allocation. With 25
    // bytes left, at most 2 entries of 10 bytes or more can follow, and a count of 3 is refused.
    if (!in.u32(count) || count > in.left() / 10) return false;
    entries.resize(count);
    for (AclEntry& entry : entries) {
        if (!in.u16(entry.tag) || !in.u16(entry.perm) || !in.u32(entry.id) ||
            !in.text16(entry.name) || !known_tag(entry.tag) || entry.perm > 7)
            return false;
    }
    return true;
}

// The field order here is the format: decode reads the same fields in the same order, so a change
// to one needs the other changed and a new version number.
std::string encode(const Security& security) {
    Writer out;
    out.u32(kMagic);
    out.u32(kVersion);
    out.u32(0);  // the whole length, set below
    out.u32(security.uid);
    out.u32(security.gid);
    out.u32(security.mode);
    out.text16(security.owner);
    out.text16(security.group);
    put_acl(out, security.access);
    put_acl(out, security.defaults);
    out.u32(static_cast<uint32_t>(security.attributes.size()));
    for (const Attribute& attribute : security.attributes) {
        out.text16(attribute.name);
        out.text32(attribute.value);
    }
    // The length field lies at offset 8, behind the magic and the version, and counts the 12 bytes
    // of the head too.
    out.patch32(8, static_cast<uint32_t>(out.bytes().size()));
    // bytes() returns a reference to the member, so without the move the whole text would be
    // copied.
    return std::move(out.bytes());
}

// The length the data claims for itself, after checking its head; 0 when
// the data is not security data of this form.
size_t claimed_length(const unsigned char* data) {
    // Reads 12 bytes without asking how many there are, so the caller must know that these exist.
    // With 12 bytes present the three reads below cannot fail, and their results are not tested.
    Reader in(data, 12);
    uint32_t magic = 0, version = 0, length = 0;
    in.u32(magic);
    in.u32(version);
    in.u32(length);
    // The claimed length includes the head, hence the lower limit of 12. As 0 is never a valid
    // length, it can serve as the refusal.
    if (magic != kMagic || version != kVersion || length < 12 || length > kMaxData) return 0;
    return length;
}

bool decode(const unsigned char* data, size_t size, Security& security) {
    // The size test must stay in front, since claimed_length reads the first 12 bytes unasked.
    if (size < 12 || claimed_length(data) != size) return false;
    Reader in(data + 12, size - 12);
    uint32_t count = 0;
    // An attribute takes at least 6 bytes, 2 for the name length and 4 for the value length, which
    // bounds the count before resize. On failure the structure may be partly filled and must not
    // be used.
    if (!in.u32(security.uid) || !in.u32(security.gid) || !in.u32(security.mode) ||
        (security.mode & ~07777u) != 0 || !in.text16(security.owner) ||
        !in.text16(security.group) || !get_acl(in, security.access) ||
        !get_acl(in, security.defaults) || !in.u32(count) || count > in.left() / 6)
        return false;
    security.attributes.resize(count);
    for (Attribute& attribute : security.attributes) {
        // Only "user." names are taken, so the data cannot set attributes of other namespaces. A
        // NUL inside a name is refused because setxattr takes a C string and would see only the
        // part before it.
        if (!in.text16(attribute.name) || !in.text32(attribute.value) ||
            attribute.name.rfind(kUserPrefix, 0) != 0 || attribute.name.size() > XATTR_NAME_MAX ||
            attribute.name.find('\0') != std::string::npos)
            return false;
    }
    // Bytes left over after the last attribute make the data invalid as well.
    return in.at_end();
}

// ---- reading a file's security ----

bool read_acl(const std::string& path, acl_type_t type, uint32_t mode,
              std::vector<AclEntry>& entries) {
    // For a directory without a default ACL this gives an empty ACL, so the loop adds nothing and
    // the entries stay empty.
    acl_t acl = ::acl_get_file(path.c_str(), type);
    if (acl == nullptr) {
        if (errno != ENOTSUP) return false;
        // A file system without ACLs: the bits alone are the access ACL.
        if (type == ACL_TYPE_DEFAULT) return true;
        // The bits are turned into the three basic entries: 0640 becomes owner 6, group 4 and
        // other 0. The rest of the function then treats them like a stored ACL.
        acl = ::acl_from_mode(static_cast<mode_t>(mode));
        if (acl == nullptr) return false;
    }
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        AclEntry item;
        acl_tag_t tag;
        acl_permset_t permset;
        ::acl_get_tag_type(entry, &tag);
        ::acl_get_permset(entry, &permset);
        item.tag = static_cast<uint16_t>(tag);
        // The libacl permissions are put into the file's own 4, 2, 1 scheme, so the byte form does
        // not depend on the library's constants; build_acl turns them back.
        item.perm = static_cast<uint16_t>((::acl_get_perm(permset, ACL_READ) ? 4 : 0) |
                                          (::acl_get_perm(permset, ACL_WRITE) ? 2 : 0) |
                                          (::acl_get_perm(permset, ACL_EXECUTE) ? 1 : 0));
        if (tag == ACL_USER || tag == ACL_GROUP) {
            // The library returns an allocated copy of the id, which has to be released with
            // acl_free.
            void* qualifier = ::acl_get_qualifier(entry);
            if (qualifier != nullptr) {
                item.id = *static_cast<uint32_t*>(qualifier);
                ::acl_free(qualifier);
            }
            item.name = tag == ACL_USER ? user_name(item.id) : group_name(item.id);
        }
        entries.push_back(std::move(item));
    }
    ::acl_free(acl);
    return true;
}

bool read_attributes(const std::string& path, std::vector<Attribute>& attributes) {
    // The list and each value are fetched in separate calls, and the file may change between them.
    // A change that is noticed starts the whole reading over, up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        attributes.clear();
        ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        // A file system without extended attributes counts as a file that has none; other errors
        // are failures.
        if (size < 0) return errno == ENOTSUP;
        std::string names(static_cast<size_t>(size), '\0');
        size = ::listxattr(path.c_str(), names.data(), names.size());
        if (size < 0) {
            if (errno == ERANGE) continue;  // grew meanwhile
            return false;
        }
        names.resize(static_cast<size_t>(size));
        bool changed = false;
        // The names lie one behind the other, each closed by a NUL. For "user.a" and "user.b" the
        // starts are 0 and 7, and the next step gives 14, the size, which ends the loop.
        for (size_t at = 0; at < names.size() && !changed; at = names.find('\0', at) + 1) {
            std::string name = names.c_str() + at;
            // Names outside "user." are passed over, among them those under which the kernel shows
            // POSIX ACLs; read_acl fetches these through libacl.
            if (name.rfind(kUserPrefix, 0) != 0 || name == kAttrsName) continue;
            ssize_t length = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
            std::string value(length > 0 ? static_cast<size_t>(length) : 0, '\0');
            if (length >= 0)
                length = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
            if (length < 0) {
                if (errno == ENODATA || errno == ERANGE) {
                    changed = true;  // removed or grown meanwhile: read them again
                    continue;
                }
                return false;
            }
            // The value may have become shorter since its size was asked for, so it is cut to what
            // was really read.
            value.resize(static_cast<size_t>(length));
            attributes.push_back({std::move(name), std::move(value)});
        }
        if (!changed) return true;
    }
    // Five rounds without a stable reading: errno needs a value of its own here, as the caller
    // reports the failure from it.
    errno = EAGAIN;
    return false;
}

// Reads everything; on failure errno is set and *step names what failed.
bool read_security(const char* name, Security& security, const char** step) {
    vx::gf::AtPath at;
    struct statx facts;
    *step = "stat";
    if (!vx::gf::stat_name(name, facts, true, STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID))
        return false;
    if (!at.open(name)) return false;
    std::string path = at.plain();
    // Owner, group and mode come from the one statx call above, so they belong to the same moment;
    // the ACLs and attributes are read afterwards.
    security.uid = facts.stx_uid;
    security.gid = facts.stx_gid;
    security.mode = facts.stx_mode & 07777;
    security.owner = user_name(security.uid);
    security.group = group_name(security.gid);
    *step = "acl_get_file";
    if (!read_acl(path, ACL_TYPE_ACCESS, security.mode, security.access)) return false;
    // Only directories have a default ACL, so for other files the list stays empty without a call.
    if (S_ISDIR(facts.stx_mode) && !read_acl(path, ACL_TYPE_DEFAULT, 0, security.defaults))
        return false;
    *step = "listxattr";
    return read_attributes(path, security.attributes);
}

// ---- applying ----

acl_t build_acl(const std::vector<AclEntry>& entries) {
    // The count is only a first size. acl_create_entry may move the ACL to get more room, which is
    // why it takes the address of the pointer. The caller has to release the result with acl_free.
    acl_t acl = ::acl_init(static_cast<int>(entries.size()));
    if (acl == nullptr) return nullptr;
    for (const AclEntry& item : entries) {
        acl_entry_t entry;
        acl_permset_t permset;
        if (::acl_create_entry(&acl, &entry) != 0 || ::acl_set_tag_type(entry, item.tag) != 0 ||
            ::acl_get_permset(entry, &permset) != 0) {
            ::acl_free(acl);
            return nullptr;
        }
        ::acl_clear_perms(permset);
        if (item.perm & 4) ::acl_add_perm(permset, ACL_READ);
        if (item.perm & 2) ::acl_add_perm(permset, ACL_WRITE);
        if (item.perm & 1) ::acl_add_perm(permset, ACL_EXECUTE);
        if (item.tag == ACL_USER || item.tag == ACL_GROUP) {
            // Named entries are translated to this host's ids just as the owner and group are,
            // with the stored number used when the name is unknown here.
            uint32_t id = item.tag == ACL_USER ? local_uid(item.name, item.id)
                                               : local_gid(item.name, item.id);
            if (::acl_set_qualifier(entry, &id) != 0) {
                ::acl_free(acl);
                return nullptr;
            }
        }
    }
    // libacl refuses, for example, a named entry without a mask, or two user entries with the same
    // id, which can arise when two names map to one local account.
    if (::acl_valid(acl) != 0) {
        ::acl_free(acl);
        errno = EINVAL;
        return nullptr;
    }
    return acl;
}

// One part that could not be set, with the errno of its failure.
struct Failure {
    std::string what;
    int code;
};

// Makes all changes to one open file and collects the failures instead of stopping, so one refused
// part does not keep the others from being set. It does not own the descriptor, which must stay
// open while changes are made, because path_ leads to the file through its number.
class Applier {
  public:
    Applier(int fd, const struct stat& facts)
        : fd_(fd), facts_(facts), path_("/proc/self/fd/" + std::to_string(fd)) {}

    void owner_and_group(const Security& security) {
        // Owner and group are set in separate calls, with -1 for the one to leave alone, so that a
        // refused owner does not cost the group. A value that is right already causes no call, and
        // so neither an error nor a loss of set-id bits.
        uint32_t uid = local_uid(security.owner, security.uid);
        uint32_t gid = local_gid(security.group, security.gid);
        if (uid != facts_.st_uid && ::fchownat(fd_, "", uid, static_cast<gid_t>(-1), kHere) != 0)
            failed("owner " + std::to_string(uid));
        if (gid != facts_.st_gid && ::fchownat(fd_, "", static_cast<uid_t>(-1), gid, kHere) != 0)
            failed("group " + std::to_string(gid));
    }

    void mode_and_acls(const Security& security) {
        if (S_ISLNK(facts_.st_mode)) return;  // a link has neither
        // The descriptor is opened with O_PATH, on which fchmod fails, so the change goes through
        // its /proc/self/fd path. That path leads to the opened file itself, even if its name has
        // been given to another file since.
        if (::chmod(path_.c_str(), security.mode) != 0) failed("mode");
        // Comes after chmod, because chmod on a file with an extended ACL alters the mask entry.
        // Setting the ACL last leaves the mask as recorded, while the set-id and sticky bits,
        // which an ACL cannot express, come from chmod.
        set_acl(security.access, ACL_TYPE_ACCESS, "ACL");
        if (!S_ISDIR(facts_.st_mode)) return;
        // With no default entries recorded, a default ACL that the target has is removed, so that
        // new files in it do not inherit from it. ENOTSUP and ENODATA mean there was none to
        // remove.
        if (!security.defaults.empty()) {
            set_acl(security.defaults, ACL_TYPE_DEFAULT, "default ACL");
        } else if (::acl_delete_def_file(path_.c_str()) != 0 && errno != ENOTSUP &&
                   errno != ENODATA) {
            failed("default ACL");
        }
    }

    void attributes(const Security& security) {
        if (S_ISLNK(facts_.st_mode)) return;  // the kernel keeps no user. names on links
        for (const Attribute& attribute : security.attributes) {
            // Flags of 0 create the attribute or replace its value. Attributes that the target has
            // but the record lacks are left in place.
            auto set = [&] {
                return ::setxattr(path_.c_str(), attribute.name.c_str(), attribute.value.data(),
                                  attribute.value.size(), 0);
            };
            if (!vx::change_with_owner_write(path_.c_str(), set))
                failed("extended attribute " + attribute.name);
        }
    }

    // Pushes the system's text and the part for every failure; true when
    // there was none.
    bool report() const {
        for (const Failure& failure : failures_) {
            // The code saved with the failure is put back into errno for the system's text, since
            // later calls have changed errno by now.
            errno = failure.code;
            err_add_system_error(0);
            err_add_text_error(("cannot set the " + failure.what).c_str());
        }
        return failures_.empty();
    }

  private:
    // With an empty name, AT_EMPTY_PATH makes fchownat act on the descriptor itself, which also
    // works when that is a symbolic link.
    static constexpr int kHere = AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW;

    void set_acl(const std::vector<AclEntry>& entries, acl_type_t type, const char* what) {
        acl_t acl = build_acl(entries);
        if (acl == nullptr) return failed(what);
        if (::acl_set_file(path_.c_str(), type, acl) != 0) {
            // Without ACL support only an ACL that the bits express is fine.
            int code = errno;
            // An ACL of owner 6, group 4 and other 4 says no more than mode 0644, which chmod has
            // dealt with already, so ENOTSUP loses nothing. One with a named user cannot be
            // expressed that way and counts as a failure, and so does any default ACL.
            if (code != ENOTSUP || type != ACL_TYPE_ACCESS || ::acl_equiv_mode(acl, nullptr) != 0) {
                // failed() takes its code from errno, which acl_equiv_mode may have changed.
                errno = code;
                failed(what);
            }
        }
        ::acl_free(acl);
    }

    void failed(const std::string& what) { failures_.push_back({what, errno}); }

    int fd_;
    struct stat facts_;
    std::string path_;
    std::vector<Failure> failures_;
};

// Applies security data; the file's own failures are on the stack.
bool apply_security(const char* name, const Security& security, bool* missing) {
    vx::gf::AtPath at;
    // O_PATH needs no read permission on the file itself, and together with O_NOFOLLOW it opens a
    // symbolic link as such instead of failing, so a link can still be given its owner and group.
    int fd = at.open(name) ? ::openat(at.dir(), at.leaf(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    struct stat facts;
    // Any failure to open or examine the target sets the flag, not just a missing name. The
    // system's text is on the stack then, and the caller can decide whether to add a message of
    // its own.
    if (fd < 0 || ::fstat(fd, &facts) != 0) {
        *missing = true;
        err_add_system_error(0);
        if (fd >= 0) ::close(fd);
        return false;
    }
    Applier applier(fd, facts);
    applier.owner_and_group(security);  // first: a change of owner clears set-id bits
    // Before the mode: a mode that takes write away would make the kernel
    // refuse them.
    applier.attributes(security);
    // Comes last, so the set-id bits that a change of owner cleared are put back by the chmod in
    // it.
    applier.mode_and_acls(security);
    ::close(fd);
    // Works after the close, because each failure carries its own errno.
    return applier.report();
}

// Gives a listed directory the protection. A missing name is passed over;
// a symbolic link is left alone, so a link planted in the target tree cannot
// carry the change elsewhere.
bool protect(const char* name, int32_t protection) {
    vx::gf::AtPath at;
    int fd = at.open(name) ? ::openat(at.dir(), at.leaf(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    // Tested straight after the open, while errno still belongs to it. ENOTDIR means that a part
    // of the path is not a directory, so the listed name cannot exist either.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
    struct stat facts;
    bool done = fd >= 0 && ::fstat(fd, &facts) == 0;
    if (done && S_ISLNK(facts.st_mode)) {
        GF_TRACE("gf_set_permissions_from_list - <%s> is a link, left alone\n", name);
    } else if (done) {
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        // Bits outside 07777 are dropped. The /proc path is needed because the descriptor was
        // opened with O_PATH.
        done = ::chmod(self.c_str(), static_cast<mode_t>(protection) & 07777) == 0;
    }
    // The close may overwrite errno, so the code is kept for the report below.
    int code = errno;
    if (fd >= 0) ::close(fd);
    if (done) return true;
    errno = code;
    err_set_system_error(0);
    err_add_error(GF_ERR_SETPROT, name);
    return false;
}

uint32_t le32(const unsigned char* at) {
    // Reading byte by byte works at any address and on any host order. Each byte is widened to
    // unsigned first, as shifting a high byte by 24 would not fit a signed int.
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

void put_le32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

int gf_get_nt_file_attributes(const char* name, const char* target_type, void** record,
                              int32_t* length) {
    if (name == nullptr || record == nullptr || length == nullptr) {
        // The comma makes the function return 0 whatever err_set_error gives back; the other calls
        // of this shape work the same way.
        return err_set_error(ERR_GEN_PARAMS, "gf_get_nt_file_attributes",
                             name == nullptr ? "file_name" : "attr_buf"),
               0;
    }
    GF_TRACE("gf_get_nt_file_attributes - <%s> for <%s>\n", name,
             target_type != nullptr ? target_type : "");
    Security security;
    const char* step = "";
    if (!read_security(name, security, &step)) {
        err_add_system_error(0);
        GF_TRACE("gf_get_nt_file_attributes - GetFileSecurity\n<%s>\n", step);
        return 0;
    }
    struct statx facts;
    if (!vx::gf::stat_name(name, facts, true, STATX_TYPE | STATX_MODE)) {
        err_add_system_error(0);
        GF_TRACE("gf_get_nt_file_attributes - GetFileAttributes\n<%s>\n", name);
        return 0;
    }
    // Masked here and again when a record is applied, so bits outside the mask neither get into a
    // record nor take effect from one.
    uint32_t bits = vx::gf::nt_attributes(name, facts) & GF_NT_RECORD_ATTR_MASK;
    std::string data = encode(security);
    size_t size = GF_NT_RECORD_HEAD + data.size();
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    if (block == nullptr) {
        return err_set_error(ERR_GEN_MEMORY, "gf_get_nt_file_attributes", "nt_security", __LINE__),
               0;
    }
    // The block holds the file system flags at 0, the attribute bits at 4 and the size of the
    // security data at 8; the data itself starts at GF_NT_RECORD_HEAD. gf_set_nt_file_attributes
    // reads the same offsets. The block comes from malloc and passes to the caller, and the
    // outputs are set only on success.
    put_le32(block, GF_FS_FLAGS_LINUX);
    put_le32(block + 4, bits);
    put_le32(block + 8, static_cast<uint32_t>(data.size()));
    std::memcpy(block + GF_NT_RECORD_HEAD, data.data(), data.size());
    *record = block;
    *length = static_cast<int32_t>(size);
    return 1;
}

int gf_set_nt_file_attributes(const char* name, const void* record) {
    if (name == nullptr || record == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_set_nt_file_attributes",
                             name == nullptr ? "file_name" : "attr_buf"),
               0;
    }
    const auto* head = static_cast<const unsigned char*>(record);
    // No length is passed in, so the record must hold its whole head and as many bytes behind it
    // as the size field says. The flags are looked at first, since the rest has this layout only
    // for records of this kind.
    if (le32(head) != GF_FS_FLAGS_LINUX) {
        GF_TRACE("gf_set_nt_file_attributes - fs flags %u\n", le32(head));
        err_add_text_error("error ! wrong fs_flags value");
        return 0;
    }
    uint32_t bits = le32(head + 4) & GF_NT_RECORD_ATTR_MASK;
    size_t size = le32(head + 8);
    Security security;
    // The data's own head is read only when the record says it is there.
    if (size < 12 || size > kMaxData || claimed_length(head + GF_NT_RECORD_HEAD) != size ||
        !decode(head + GF_NT_RECORD_HEAD, size, security)) {
        err_add_text_error("error ! malformed attribute record");
        err_add_error(kFilSetfilsc, name);
        return 0;
    }
    bool missing = false;
    if (!apply_security(name, security, &missing)) {
        // When the target could not be opened, the system's text stands alone; the message with
        // the file name is added only when a part of the security could not be set.
        if (!missing) err_add_error(kFilSetfilsc, name);
        return 0;
    }
    // The attribute bits do not decide the result: a failure is traced and the call still
    // succeeds. With no bits recorded the call is skipped, and the target's own attributes are not
    // touched.
    if (bits != 0 && !gf_nt_set_file_attributes(name, bits)) {
        GF_TRACE("gf_set_nt_file_attributes - SetFileAttributes failed <%s>\n", name);
    }
    return 1;
}

int gf_get_nt_file_security(const char* name, void** descriptor, int32_t* length, int keep_all) {
    if (name == nullptr || descriptor == nullptr || length == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_get_nt_file_security",
                             name == nullptr ? "file_name" : "sec_desc"),
               0;
    }
    GF_TRACE("gf_get_nt_file_security - <%s> keep all %d\n", name, keep_all);
    Security security;
    const char* step = "";
    if (!read_security(name, security, &step)) {
        err_set_system_error(0);
        err_add_error(kFilGetfilsc, name);
        return 0;
    }
    // This is the bare security data without the record head. It carries its own length at offset
    // 8, which lets gf_set_nt_file_security work from the pointer alone. The block comes from
    // malloc and is the caller's to release with gf_free_nt_file_sec_desc.
    std::string data = encode(security);
    void* block = std::malloc(data.size());
    if (block == nullptr) {
        return err_set_error(ERR_GEN_MEMORY, "gf_get_nt_file_security", "nt_security", __LINE__), 0;
    }
    std::memcpy(block, data.data(), data.size());
    *descriptor = block;
    *length = static_cast<int32_t>(data.size());
    return 1;
}

int gf_set_nt_file_security(const char* name, const void* descriptor) {
    if (name == nullptr || descriptor == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_set_nt_file_security",
                             name == nullptr ? "file_name" : "sec_desc"),
               0;
    }
    const auto* data = static_cast<const unsigned char*>(descriptor);
    // The size comes from the data itself, so the descriptor must point to at least 12 bytes, and
    // to as many as its head claims.
    size_t size = claimed_length(data);
    Security security;
    if (size == 0 || !decode(data, size, security)) {
        err_set_error(ERR_GEN_GENERAL, "malformed security data");
        err_add_error(kFilSetfilsc, name);
        return 0;
    }
    bool missing = false;
    if (!apply_security(name, security, &missing)) {
        // Added for every failure here, also when the target could not be opened, unlike in
        // gf_set_nt_file_attributes.
        err_add_error(kFilSetfilsc, name);
        return 0;
    }
    return 1;
}

int gf_free_nt_file_sec_desc(void* descriptor) {
    // Unlike free(), this treats a null pointer as an error and reports it.
    if (descriptor == nullptr) return err_set_error(kFilNullPtr, "free_nt_file_sec_desc"), 0;
    std::free(descriptor);
    return 1;
}

int gf_set_permissions_from_list(const char* list_name, const char* source_root,
                                 const char* target_root, int32_t protection) {
    const char* function = "gf_set_permissions_from_list";
    if (list_name == nullptr || source_root == nullptr || target_root == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, function,
                             list_name == nullptr ? "list_file" : "root_dir"),
               0;
    }
    struct stat facts;
    // An empty list is a success with nothing to do. If stat fails, the code goes on, and
    // open_list then reports why the list cannot be opened.
    if (::stat(list_name, &facts) == 0 && facts.st_size == 0) return 1;
    vx::trees::ListFile list = vx::trees::open_list(list_name);
    if (!list) return 0;
    // The first directory that fails ends the walk; those handled before it keep their new
    // protection. Missing names and links count as done.
    auto set = [&](const std::string& target) { return protect(target.c_str(), protection); };
    return vx::trees::for_each_target(std::move(list), list_name, source_root, target_root,
                                      "gf_set_security_from_list", set)
               ? 1
               : 0;
}

int gf_is_permission_valid(const char* text) {
    bool valid = text != nullptr && std::strlen(text) <= 4;
    for (const char* at = text; valid && *at != '\0'; ++at) valid = *at >= '0' && *at <= '7';
    // The digits are octal by now but are read as a decimal number just to compare them with 777:
    // "0755" gives 755 and passes, "1755" gives 1755 and is refused. The fourth character
    // therefore only leaves room for a leading zero.
    if (valid && std::strtol(text, nullptr, 10) <= 777) return 1;
    err_set_error(kFilPerm, text != nullptr ? text : "NULL");
    return 0;
}

int gf_is_windows_filename_valid(const char* name) {
    if (name == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_is_windows_filename_valid", "filename"), 0;
    }
    // Both separators are in the set, so this is meant for a single name: "a/b" is refused, as is
    // "c:x" for its colon.
    if (std::strpbrk(name, "\\/:*?\"<>|") == nullptr) return 1;
    err_set_error(kFilWinvalid, name);
    return 0;
}
