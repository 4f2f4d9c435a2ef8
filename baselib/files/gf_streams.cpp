// Alternate data streams and entry types.
//
// A stream "file:name" is the extended attribute user.name of the file
// (the attribute user.vx.attrs carries NT attribute bits, not a stream). A
// name with a colon is taken as a stream form only by the stream functions,
// and by the by-name operations only when the name itself does not exist
// while the part before its last colon does.
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gen_files_internal.h"

namespace vx::gf {

namespace {

constexpr std::string_view kUserPrefix = "user.";
constexpr std::string_view kAttrsName = "user.vx.attrs";
constexpr std::string_view kDataType = ":$DATA";

bool exists_as_entry(const char* name) {
    struct statx facts;
    return stat_name(name, facts, false, STATX_TYPE);
}

}  // namespace

bool split_stream(const char* name, std::string& holder, std::string& attr) {
    std::string_view text = name;
    if (text.size() > kDataType.size() && text.ends_with(kDataType)) {
        std::string_view bare = text.substr(0, text.size() - kDataType.size());
        if (bare.find(':') != std::string_view::npos) text = bare;
    }
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    std::string_view stream = text.substr(colon + 1);
    if (stream.find_first_of("/\\") != std::string_view::npos) return false;
    holder.assign(text.substr(0, colon));
    attr.assign(kUserPrefix);
    attr.append(stream);
    return true;
}

bool designates_stream(const char* name) {
    std::string holder;
    std::string attr;
    if (!split_stream(name, holder, attr)) return false;
    int saved = errno;
    bool stream = !exists_as_entry(name) && exists_as_entry(holder.c_str());
    errno = saved;
    return stream;
}

namespace {

struct StreamName {
    std::string holder;
    std::string attr;
    std::string path;  // holder as the path-only calls take it
};

bool resolve_stream(const char* name, StreamName& stream) {
    if (!split_stream(name, stream.holder, stream.attr)) {
        errno = EINVAL;
        return false;
    }
    AtPath at;
    if (!at.open(stream.holder.c_str())) return false;
    stream.path = at.plain();
    return true;
}

bool read_stream(const char* name, std::string& content) {
    StreamName stream;
    if (!resolve_stream(name, stream)) return false;
    ssize_t length = ::getxattr(stream.path.c_str(), stream.attr.c_str(), nullptr, 0);
    if (length < 0) return false;
    content.resize(static_cast<size_t>(length));
    length = ::getxattr(stream.path.c_str(), stream.attr.c_str(), content.data(), content.size());
    if (length < 0) return false;
    content.resize(static_cast<size_t>(length));
    return true;
}

// A plain file as a stream's content: no larger than an attribute may be.
bool read_plain(const char* name, std::string& content) {
    AtPath at;
    if (!at.open(name)) return false;
    int fd = ::openat(at.dir(), at.leaf(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char block[8192];
    ssize_t got = 0;
    while ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) content.append(block, static_cast<size_t>(got));
        if (content.size() > XATTR_SIZE_MAX) {
            errno = E2BIG;
            got = -1;
            break;
        }
    }
    int code = errno;
    ::close(fd);
    errno = code;
    return got == 0;
}

bool write_stream(const char* name, const std::string& content) {
    StreamName stream;
    if (!resolve_stream(name, stream)) return false;
    struct statx noted;
    bool have_times = stat_name(stream.holder.c_str(), noted, true, STATX_ATIME | STATX_MTIME);
    if (::setxattr(stream.path.c_str(), stream.attr.c_str(), content.data(), content.size(), 0) !=
        0) {
        return false;
    }
    if (have_times) {
        // Writing a stream leaves its file's times as they were.
        struct timespec times[2] = {{noted.stx_atime.tv_sec, noted.stx_atime.tv_nsec},
                                    {noted.stx_mtime.tv_sec, noted.stx_mtime.tv_nsec}};
        AtPath at;
        if (at.open(stream.holder.c_str())) ::utimensat(at.dir(), at.leaf(), times, 0);
    }
    return true;
}

bool write_plain(const char* name, const std::string& content) {
    AtPath at;
    if (!at.open(name)) return false;
    int fd = ::openat(at.dir(), at.leaf(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        ssize_t put = ::write(fd, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    int code = errno;
    bool closed = ::close(fd) == 0;
    errno = code;
    return done == content.size() && closed;
}

bool remove_stream(const char* name) {
    StreamName stream;
    return resolve_stream(name, stream) &&
           ::removexattr(stream.path.c_str(), stream.attr.c_str()) == 0;
}

}  // namespace

}  // namespace vx::gf

int gf_is_streams(const char* name) {
    if (name == nullptr) return 0;
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr && colon[1] != '\\' && colon[1] != '/' ? 1 : 0;
}

int gf_rename_stream(const char* source, const char* target) {
    if (source == nullptr || target == nullptr) return 0;
    bool from_stream = vx::gf::designates_stream(source);
    bool to_stream = vx::gf::designates_stream(target);
    std::string content;
    bool read =
        from_stream ? vx::gf::read_stream(source, content) : vx::gf::read_plain(source, content);
    if (!read) {
        GF_TRACE("gf_rename_stream() - cannot read <%s>\n", source);
        return 0;
    }
    bool written =
        to_stream ? vx::gf::write_stream(target, content) : vx::gf::write_plain(target, content);
    if (!written) {
        GF_TRACE("gf_rename_stream() - cannot write <%s>\n", target);
        return 0;
    }
    if (from_stream) return vx::gf::remove_stream(source) ? 1 : 0;
    return gf_delete_plain_file(source);
}

namespace vx::gf {

namespace {

gf_stream_record* make_record(const char* attr, uint64_t size) {
    std::string name = ":";
    name += attr + kUserPrefix.size();
    name += kDataType;
    auto* record = static_cast<gf_stream_record*>(std::calloc(1, sizeof(gf_stream_record)));
    char* text = static_cast<char*>(std::malloc(name.size() + 1));
    if (record == nullptr || text == nullptr) {
        std::free(record);
        std::free(text);
        return nullptr;
    }
    std::memcpy(text, name.c_str(), name.size() + 1);
    record->size_low = static_cast<uint32_t>(size & 0xFFFFFFFFu);
    record->size_high = static_cast<uint32_t>(size >> 32);
    record->name_length = static_cast<uint32_t>(name.size());
    record->name = text;
    return record;
}

void free_records(std::vector<gf_stream_record*>& records) {
    for (gf_stream_record* record : records) {
        std::free(record->name);
        std::free(record);
    }
    records.clear();
}

bool is_stream_attribute(const char* attr) {
    std::string_view view = attr;
    return view.starts_with(kUserPrefix) && view.size() > kUserPrefix.size() && view != kAttrsName;
}

// The names of the file's extended attributes; none where the file system
// keeps none.
bool list_attributes(const std::string& path, std::string& names) {
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<size_t>(size));
    size = ::listxattr(path.c_str(), names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<size_t>(size));
    return true;
}

bool collect_streams(const std::string& path, std::vector<gf_stream_record*>& records) {
    std::string names;
    if (!list_attributes(path, names)) return false;
    for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char* attr = &names[at];
        if (!is_stream_attribute(attr)) continue;
        ssize_t size = ::getxattr(path.c_str(), attr, nullptr, 0);
        if (size < 0) continue;  // gone meanwhile
        gf_stream_record* record = make_record(attr, static_cast<uint64_t>(size));
        if (record == nullptr) {
            errno = ENOMEM;
            return false;
        }
        records.push_back(record);
    }
    return true;
}

}  // namespace

}  // namespace vx::gf

int gf_free_streams(gf_stream_record** list, int count) {
    if (list == nullptr) return 1;
    for (int i = 0; i < count && list[i] != nullptr; ++i) {
        std::free(list[i]->name);
        std::free(list[i]);
    }
    std::free(list);
    return 1;
}

int gf_get_plain_file_streams(const char* name, gf_stream_record*** list, int* count) {
    if (name == nullptr || list == nullptr || count == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "gf_get_plain_file_streams",
                      name == nullptr   ? "from_path"
                      : list == nullptr ? "list"
                                        : "count");
        return 0;
    }
    *list = nullptr;
    *count = 0;
    if (!gf_file_exist_no_error(name)) {
        err_set_system_error(0);
        err_add_error(GF_ERR_OPEN, name);
        return 0;
    }
    std::vector<gf_stream_record*> records;
    vx::gf::AtPath at;
    if (!at.open(name) || !vx::gf::collect_streams(at.plain(), records)) {
        bool memory = errno == ENOMEM;
        vx::gf::free_records(records);
        if (memory) {
            err_add_error(ERR_GEN_MEMORY, "gf_get_plain_file_streams", "gen_files", __LINE__);
            return 0;
        }
        err_add_system_error(0);
        err_add_error(GF_ERR_OPEN, name);
        return 0;
    }
    auto** array = static_cast<gf_stream_record**>(
        std::malloc((records.size() + 1) * sizeof(gf_stream_record*)));
    if (array == nullptr) {
        vx::gf::free_records(records);
        err_add_error(ERR_GEN_MEMORY, "gf_get_plain_file_streams", "gen_files", __LINE__);
        return 0;
    }
    for (size_t i = 0; i < records.size(); ++i) array[i] = records[i];
    array[records.size()] = nullptr;
    *list = array;
    *count = static_cast<int>(records.size());
    return 1;
}

int gf_get_file_attr(const char* name, int* type) {
    if (name == nullptr || type == nullptr) return 0;
    if (gf_is_regular(name) == 1) {
        *type = GF_TYPE_FILE;
        return 1;
    }
    int dir = gf_is_dir(name);
    if (dir < 0) {
        GF_TRACE("gf_get_file_attr() - cannot examine <%s>\n", name);
        return 0;
    }
    *type = dir == 1 ? GF_TYPE_DIR : GF_TYPE_UNKNOWN;
    return 1;
}

int gf_is_link(const char* name) {
    if (name == nullptr) return 0;
    struct statx facts;
    return vx::gf::stat_name(name, facts, false, STATX_TYPE) && S_ISLNK(facts.stx_mode) ? 1 : 0;
}

int gf_get_file_uic(const char*, int*) {
    return 0;
}

int gf_guess_file_type(const char*) {
    return 0;
}
