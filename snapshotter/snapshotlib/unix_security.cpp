// The Unix permission value of a job that keeps more than the protection
// bits: every mode bit the job keeps, and a checksum of the owner, the
// group, the POSIX ACLs and the kept "user." extended attributes, so that
// the comparison sees a change of any of them (see ml_context.h).
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ml_context.h"

namespace ml {

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";
constexpr char kUserPrefix[] = "user.";
constexpr uint16_t kAclUser = 0x02, kAclGroup = 0x08;
constexpr uint32_t kModeBits = 07777;

// The running checksum of one item, over length-prefixed fields so that no
// field can pass for part of another.
class Checksum {
  public:
    Checksum() { value_ = buffer_crc(&reg_, nullptr, 0); }
    void tag(char letter) { bytes(&letter, 1); }
    void number(uint32_t n) {
        unsigned char raw[4];
        for (int i = 0; i < 4; ++i) raw[i] = static_cast<unsigned char>(n >> (8 * i));
        value_ = buffer_crc(&reg_, raw, 4);
    }
    void text(const std::string& t) {
        number(static_cast<uint32_t>(t.size()));
        bytes(t.data(), t.size());
    }
    uint32_t value() const { return value_; }

  private:
    void bytes(const char* data, size_t size) {
        if (size > 0)
            value_ = buffer_crc(&reg_, reinterpret_cast<const unsigned char*>(data),
                                static_cast<unsigned>(size));
    }
    uint32_t reg_ = 0xFFFFFFFFu;
    uint32_t value_ = 0;
};

// Names of accounts, looked up once per run: a tree holds few owners.
std::string account_name(uint32_t id, bool is_group) {
    static std::map<uint32_t, std::string> users, groups;
    auto& known = is_group ? groups : users;
    auto found = known.find(id);
    if (found != known.end()) return found->second;
    std::vector<char> buffer(16384);
    std::string name;
    if (is_group) {
        struct group record {};
        struct group* result = nullptr;
        if (getgrgid_r(id, &record, buffer.data(), buffer.size(), &result) == 0 && result)
            name = result->gr_name;
    } else {
        passwd record{};
        passwd* result = nullptr;
        if (getpwuid_r(id, &record, buffer.data(), buffer.size(), &result) == 0 && result)
            name = result->pw_name;
    }
    known.emplace(id, name);
    return name;
}

// An account as the permission pass gives it to the target: by its name
// where it has one (the hosts may number their accounts differently), else
// by its number.
void account(Checksum& sum, char letter, uint32_t id, bool group) {
    std::string name = account_name(id, group);
    sum.tag(letter);
    if (name.empty()) {
        sum.tag('#');
        sum.number(id);
    } else {
        sum.text(name);
    }
}

enum class Read { kValue, kAbsent, kUnreadable, kFailed };

// One extended attribute of the item itself (a link is never followed).
Read read_attribute(const std::string& path, const char* name, std::string* value) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ssize_t size = lgetxattr(path.c_str(), name, nullptr, 0);
        if (size >= 0) {
            value->assign(static_cast<size_t>(size), '\0');
            size = lgetxattr(path.c_str(), name, value->data(), value->size());
            if (size >= 0) {
                value->resize(static_cast<size_t>(size));
                return Read::kValue;
            }
        }
        switch (errno) {
            case ERANGE:
                continue;  // it grew meanwhile
            case ENODATA:
            case ENOTSUP:
            case ENOENT:  // gone since it was listed: the next run sees that
                return Read::kAbsent;
            case EACCES:
            case EPERM:
                return Read::kUnreadable;
            default:
                return Read::kFailed;
        }
    }
    return Read::kFailed;
}

uint32_t le16(const std::string& data, size_t at) {
    return uint32_t{static_cast<unsigned char>(data[at])} |
           uint32_t{static_cast<unsigned char>(data[at + 1])} << 8;
}

uint32_t le32(const std::string& data, size_t at) {
    return le16(data, at) | le16(data, at + 2) << 16;
}

// The names of the item's extended attributes (an ACL is one too), so that
// only those it has are read: most items have none. False when they cannot
// be listed.
bool attribute_names_of(const std::string& path, std::string* names) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ssize_t size = llistxattr(path.c_str(), nullptr, 0);
        if (size > 0) {
            names->assign(static_cast<size_t>(size), '\0');
            size = llistxattr(path.c_str(), names->data(), names->size());
            if (size >= 0) {
                names->resize(static_cast<size_t>(size));
                return true;
            }
        }
        if (size == 0 || errno == ENOTSUP || errno == ENOENT) {
            names->clear();
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
    }
    return false;
}

bool has_name(const std::string& names, const std::string& name) {
    for (size_t start = 0; start < names.size();) {
        size_t end = names.find('\0', start);
        if (end == std::string::npos) end = names.size();
        if (names.compare(start, end - start, name) == 0) return true;
        start = end + 1;
    }
    return false;
}

// One attribute of the item, when the list of its names holds it.
Read listed_attribute(const std::string& path, const std::string& names, const char* name,
                      std::string* value) {
    if (!has_name(names, name)) return Read::kAbsent;
    return read_attribute(path, name, value);
}

// An ACL in the kernel's form (a version word, then tag, permissions and id
// of each entry): the named entries by the name of their account.
bool acl(Checksum& sum, char letter, const std::string& path, const std::string& names,
         const char* name) {
    std::string data;
    Read read = listed_attribute(path, names, name, &data);
    if (read == Read::kFailed) return false;
    sum.tag(letter);
    if (read != Read::kValue || data.size() < 4 || (data.size() - 4) % 8 != 0) {
        sum.number(read == Read::kValue ? static_cast<uint32_t>(data.size()) : 0);
        return true;
    }
    sum.number(static_cast<uint32_t>((data.size() - 4) / 8));
    for (size_t at = 4; at < data.size(); at += 8) {
        uint32_t tag = le16(data, at), perm = le16(data, at + 2), id = le32(data, at + 4);
        sum.number(tag << 16 | perm);
        if (tag == kAclUser || tag == kAclGroup) account(sum, 'n', id, tag == kAclGroup);
    }
    return true;
}

}  // namespace

bool full_unix_security(const ml_context* context) {
    int bits = context->write_unix_security;
    return context->security_format == SecurityFormat::kUnix && (bits & kUnixFullForm) &&
           (bits & (kUnixKeepBits | kUnixKeepOwnership));
}

std::vector<std::string> kept_attribute_names(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        std::stringstream in(line);
        std::string name;
        while (std::getline(in, name, ',')) {
            if (name.rfind(kUserPrefix, 0) == 0) name.erase(0, sizeof kUserPrefix - 1);
            if (!name.empty()) names.push_back(kUserPrefix + name);
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string unix_security_header(const ml_context* context) {
    Checksum names;
    for (const std::string& name : context->attribute_names) names.text(name);
    char text[64];
    std::snprintf(text, sizeof text, "unix_security=%d %08X",
                  context->write_unix_security & kUnixSecurityParts, names.value());
    return text;
}

bool unix_security_value(const ml_context* context, const std::string& path, const Facts& facts,
                         int type, uint32_t* value) {
    // Links keep the value they always had: the permission pass gives a
    // link nothing of this.
    if (type != GF_TYPE_FILE && type != GF_TYPE_DIR) {
        *value = unix_permission(context, facts, type);
        return true;
    }
    int bits = context->write_unix_security;
    Checksum sum;
    std::string names;
    bool ok = !(bits & (kUnixKeepBits | kUnixKeepAttributes)) || attribute_names_of(path, &names);
    if (ok && (bits & kUnixKeepBits)) {
        ok = acl(sum, 'A', path, names, kAccessAcl) &&
             (type != GF_TYPE_DIR || acl(sum, 'D', path, names, kDefaultAcl));
    }
    if (ok && (bits & kUnixKeepOwnership)) {
        if (bits & kUnixKeepUid) account(sum, 'U', facts.uid, false);
        if (bits & kUnixKeepGid) account(sum, 'G', facts.gid, true);
    }
    if (ok && (bits & kUnixKeepAttributes)) {
        for (const std::string& name : context->attribute_names) {
            std::string data;
            Read read = listed_attribute(path, names, name.c_str(), &data);
            if (read == Read::kFailed) {
                ok = false;
                break;
            }
            sum.tag(read == Read::kValue ? 'X' : read == Read::kAbsent ? 'x' : '?');
            sum.text(name);
            if (read == Read::kValue) sum.text(data);
        }
    }
    if (!ok) {
        err_add_system_error(0);
        err_add_error(ML_ERR_BADPERM, path.c_str());
        return false;
    }
    uint32_t crc = sum.value();
    uint32_t high = (crc ^ (crc >> 20)) & 0xFFFFFu;
    if (high == 0) high = 1;  // never 0: a value of 0 is compared with nothing
    uint32_t mode = (bits & kUnixKeepBits) ? facts.mode & kModeBits : 0;
    *value = high << 12 | mode;
    return true;
}

}  // namespace ml
