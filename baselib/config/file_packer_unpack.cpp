// The file packer: unpacking wanted files of a pack beneath a target
// directory.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/compress.h"
#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "file_packer_run.h"
#include "platform/parent_write.h"
#include "platform/rewrite.h"
#include "trace.h"

namespace vx::pack {
namespace {

struct Wanted {
    std::vector<int32_t> indexes;
    std::vector<std::string> names;
    size_t next = 0;  // position of the next wanted file
    bool done() const { return next >= indexes.size(); }
};

// Turns a "Files Names" entry into a path relative to the target directory,
// refusing anything that could lead outside it. The entry's separator is
// "/"; a backslash is a byte of a name, as the file system takes it.
bool relative_name(const std::string& entry, std::string* out) {
    const std::string& name = entry;
    if (name.empty() || name.front() == '/') {
        return fail_text("refusing to unpack to <" + entry + ">: not a relative name");
    }
    std::string_view rest(name);
    while (!rest.empty()) {
        size_t cut = rest.find('/');
        std::string_view part = rest.substr(0, cut);
        if (part == "..")
            return fail_text("refusing to unpack to <" + entry +
                             ">: it leaves the target directory");
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    *out = name;
    return true;
}

constexpr int kBusyTemporaryMs = 5000;  // another unpack writing the same file
constexpr char kTemporarySuffix[] = ".vxunpack";

// ".<name>.vxunpack", the name cut so that it stays within NAME_MAX.
std::string temporary_name(const std::string& leaf) {
    size_t room = NAME_MAX - 1 - (sizeof kTemporarySuffix - 1);
    return "." + leaf.substr(0, room) + kTemporarySuffix;
}

// One output file, written under a temporary name in its directory and
// renamed into place when complete. Directories on the way are opened
// without following links, so nothing is written outside the target.
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { abandon(); }

    bool create(const std::string& target, const std::string& relative);
    bool write(const unsigned char* data, size_t size);
    bool finish(bool cross_platform, uint32_t low, uint32_t high, uint32_t seconds);
    bool active() const { return file_.fd() >= 0; }
    void abandon() {
        file_.abandon();
        directory_.reset();
    }

  private:
    bool open_directories(const std::string& target, const std::string& relative);

    Fd directory_;
    vx::platform::FileRewrite file_;
    std::string leaf_;
    std::string path_;
};

bool OutputFile::open_directories(const std::string& target, const std::string& relative) {
    directory_.reset(open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory_.get() < 0) return fail_system(GF_ERR_OPEN, target);
    std::string_view rest(relative);
    for (size_t cut; (cut = rest.find('/')) != std::string_view::npos;
         rest.remove_prefix(cut + 1)) {
        std::string part(rest.substr(0, cut));
        if (part.empty() || part == ".") continue;
        // A read-only folder of the caller's own gets its owner's write
        // for the time it takes to make the one below it.
        if (vx::platform::with_parent_write(
                directory_.get(), [&] { return mkdirat(directory_.get(), part.c_str(), 0777); }) !=
                0 &&
            errno != EEXIST) {
            return fail_system(GF_ERR_CREDIR, part);
        }
        int next =
            openat(directory_.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if (errno == ELOOP || errno == ENOTDIR) {
                return fail_text("refusing to unpack through <" + part + ">: not a directory");
            }
            return fail_system(GF_ERR_OPEN, part);
        }
        directory_.reset(next);
    }
    leaf_ = std::string(rest);
    if (leaf_.empty() || leaf_ == ".") return fail_text("<" + relative + "> names no file");
    return true;
}

bool OutputFile::create(const std::string& target, const std::string& relative) {
    abandon();
    path_ = target + "/" + relative;
    if (path_.size() > GF_LONG_PATH_MAX) {
        err_add_error(GF_ERR_VLONGNAME, path_.c_str());
        return false;
    }
    if (!open_directories(target, relative)) return false;
    struct stat facts {};
    if (fstatat(directory_.get(), leaf_.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(facts.st_mode)) {
        return fail_text("refusing to replace <" + path_ + ">: not a regular file");
    }
    vx::platform::RewriteFacts fresh;
    fresh.keep_replaced = false;
    // The temporary's name is the file's own, so what an unpack killed
    // half-way left beside the file is taken over by the next unpack of it.
    if (!file_.open_named_at(directory_.get(), leaf_, temporary_name(leaf_), kBusyTemporaryMs,
                             fresh))
        return fail_system(GF_ERR_CREATE, path_);
    return true;
}

bool OutputFile::write(const unsigned char* data, size_t size) {
    if (file_.write(data, size)) return true;
    return fail_system(GF_ERR_WRITE, path_);
}

bool OutputFile::finish(bool cross_platform, uint32_t low, uint32_t high, uint32_t seconds) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    if (cross_platform) {
        times[1].tv_sec = static_cast<time_t>(seconds);
        times[1].tv_nsec = 0;
    } else {
        uint64_t ticks = (uint64_t{high} << 32) | low;
        times[1].tv_sec =
            static_cast<time_t>(ticks / kNtTicksPerSecond) - static_cast<time_t>(kNtEpochOffset);
        times[1].tv_nsec = static_cast<long>((ticks % kNtTicksPerSecond) * 100);
    }
    if (futimens(file_.fd(), times) != 0) return fail_system(GF_ERR_SETTIME, path_);
    if (!file_.commit()) return fail_system(GF_ERR_CREATE, path_);
    directory_.reset();
    return true;
}

struct FileHeader {
    uint32_t index = 0;
    uint32_t low = 0;
    uint32_t high = 0;
    uint32_t seconds = 0;
    int64_t size = 0;
};

class Unpacker {
  public:
    Unpacker(Run& run, const char* packed) : run_(run), packed_(packed) {}
    bool unpack();

  private:
    bool read_settings();
    bool corrupt(const char* what) {
        return fail_text(std::string("packed file <") + packed_ + "> is damaged: " + what);
    }
    bool short_read() { return fail_text("Read buffer is smaller than requested"); }
    // 1 block read, 0 end of file, -1 failure.
    int read_block(uint32_t* index, uint32_t* continuation, size_t* length);
    bool walk(const unsigned char* content, size_t length);
    bool take_header(const unsigned char* at, FileHeader* header);
    bool start_file();
    bool end_file();
    bool finished() { return run_.progress(-1, "Finished Unpacking"); }

    Run& run_;
    const char* packed_;
    Fd input_;
    Wanted wanted_;
    std::string target_;
    bool cross_platform_ = false;
    // The file whose data the walk is in.
    int64_t remaining_ = 0;
    bool writing_ = false;
    bool synced_ = false;  // false: the next block's continuation is taken as it stands
    FileHeader header_;
    OutputFile output_;
    bool all_done_ = false;
};

bool Unpacker::read_settings() {
    bool encrypt = false;
    int32_t* indexes = nullptr;
    int32_t count = 0;
    char** names = nullptr;
    if (!run_.get_bool(PACK_ENCRYPT_DATA, &encrypt) ||
        !run_.get_bool(PACK_CROSS_PLATFORM, &cross_platform_) ||
        !conf_get_ml_int_field_by_const(run_.config(), PACK_FILE_INDEXES, &indexes, &count) ||
        !conf_get_ml_string_field_by_const(run_.config(), PACK_FILES_NAMES, &names) ||
        !run_.get_text(PACK_TARGET_PATH, &target_)) {
        return false;
    }
    if (encrypt)
        vx_trace(kBitTrace, "unpack_list : \"Encrypt Data\" is set; blocks are not encrypted\n");
    try {
        if (indexes != nullptr) wanted_.indexes.assign(indexes, indexes + count);
        for (char** name = names; name != nullptr && *name != nullptr; ++name) {
            wanted_.names.emplace_back(*name);
        }
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "unpack_list", "file_packer", __LINE__);
        return false;
    }
    for (size_t i = 1; i < wanted_.indexes.size(); ++i) {
        if (wanted_.indexes[i] <= wanted_.indexes[i - 1]) {
            err_add_error(ERR_GEN_PARAMS, "unpack_list", "File Indexes");
            return false;
        }
    }
    if (wanted_.names.size() < wanted_.indexes.size()) {
        err_add_error(ERR_GEN_PARAMS, "unpack_list", "Files Names");
        return false;
    }
    return true;
}

int Unpacker::read_block(uint32_t* index, uint32_t* continuation, size_t* length) {
    unsigned char header[PACK_BLOCK_HEADER_SIZE];
    ssize_t got = vx::platform::read_full(input_.get(), header, sizeof header);
    if (got < 0) return failed(fail_system(GF_ERR_READ, packed_));
    if (got == 0) return 0;
    if (got < PACK_BLOCK_HEADER_SIZE) return failed(short_read());
    uint32_t payload = get32(header);
    *index = get32(header + 4);
    uint32_t method = get32(header + 8);
    *continuation = get32(header + 12);
    if (payload > run_.block().size() - PACK_BLOCK_HEADER_SIZE) {
        return failed(corrupt("a block is larger than \"Buffer size\" allows"));
    }
    if (method != kMethodStored && method != kMethodLzw)
        return failed(corrupt("unknown compression"));

    // Blocks that hold only files before the next wanted one are passed by.
    if (!writing_ && !wanted_.done() &&
        static_cast<int64_t>(*index) < wanted_.indexes[wanted_.next]) {
        if (lseek(input_.get(), payload, SEEK_CUR) < 0)
            return failed(fail_system(GF_ERR_READ, packed_));
        synced_ = false;
        remaining_ = 0;
        *length = 0;
        return 1;
    }
    unsigned char* block = run_.block().data();
    got = vx::platform::read_full(input_.get(), block, payload);
    if (got < 0) return failed(fail_system(GF_ERR_READ, packed_));
    if (static_cast<uint32_t>(got) != payload) return failed(short_read());
    std::vector<unsigned char>& content = run_.content();
    if (method == kMethodStored) {
        if (payload > run_.capacity())
            return failed(corrupt("a block is larger than \"Buffer size\" allows"));
        content.assign(block, block + payload);
    } else {
        content.resize(run_.capacity());
        auto produced = static_cast<int32_t>(content.size());
        if (!vx_decompress(block, static_cast<int32_t>(payload), content.data(), &produced, 1)) {
            run_.trace_failure("vx_decompress()");
            return -1;
        }
        content.resize(static_cast<size_t>(produced));
    }
    *length = content.size();
    return 1;
}

bool Unpacker::take_header(const unsigned char* at, FileHeader* header) {
    if (get32(at) != PACK_FILE_HEADER_SIZE) return corrupt("a file header is not 84 bytes long");
    header->index = get32(at + 4);
    header->low = get32(at + 8);
    header->high = get32(at + 12);
    header->seconds = get32(at + 16);
    const char* text = reinterpret_cast<const char*>(at + 20);
    size_t digits = strnlen(text, 64);
    int64_t size = -1;
    auto [end, error] = std::from_chars(text, text + digits, size);
    if (digits == 0 || digits == 64 || error != std::errc() || end != text + digits || size < 0 ||
        size > kMaxFileSize) {
        return corrupt("a file size is not a number below 2 GB");
    }
    header->size = size;
    return true;
}

bool Unpacker::start_file() {
    const size_t position = wanted_.next;
    std::string relative;
    if (!relative_name(wanted_.names[position], &relative) || !output_.create(target_, relative)) {
        run_.trace_failure("gf_create_file()");
        return false;
    }
    writing_ = true;
    char message[64];
    std::snprintf(message, sizeof message, "Unpacking %d of %d", static_cast<int>(position + 1),
                  static_cast<int>(wanted_.indexes.size()));
    return run_.progress(static_cast<int>(position + 1), message);
}

bool Unpacker::end_file() {
    if (writing_) {
        if (!output_.finish(cross_platform_, header_.low, header_.high, header_.seconds))
            return false;
        writing_ = false;
        ++wanted_.next;
        if (wanted_.done()) all_done_ = true;
    }
    return true;
}

bool Unpacker::walk(const unsigned char* content, size_t length) {
    size_t at = 0;
    while (at < length && !all_done_) {
        if (remaining_ > 0) {
            size_t take = static_cast<size_t>(
                std::min<int64_t>(remaining_, static_cast<int64_t>(length - at)));
            if (writing_ && !output_.write(content + at, take)) return false;
            at += take;
            remaining_ -= static_cast<int64_t>(take);
            if (remaining_ == 0 && !end_file()) return false;
            continue;
        }
        if (length - at < PACK_FILE_HEADER_SIZE) return corrupt("a file header is cut off");
        if (!take_header(content + at, &header_)) return false;
        at += PACK_FILE_HEADER_SIZE;
        while (!wanted_.done() &&
               wanted_.indexes[wanted_.next] < static_cast<int64_t>(header_.index)) {
            vx_trace(kBitTrace, "unpack_list : file %d is not in the pack\n",
                     wanted_.indexes[wanted_.next]);
            ++wanted_.next;
        }
        if (wanted_.done()) {
            vx_trace(kBitTrace, "unpack_list : passed last file to handle\n");
            all_done_ = true;
            break;
        }
        remaining_ = header_.size;
        if (wanted_.indexes[wanted_.next] == static_cast<int64_t>(header_.index)) {
            if (!start_file()) return false;
            if (remaining_ == 0 && !end_file()) return false;
        }
    }
    return true;
}

bool Unpacker::unpack() {
    if (!read_settings()) return false;
    int total = static_cast<int>(wanted_.indexes.size());
    if (!run_.progress(0, "Started Unpacking...", total)) return false;
    input_.reset(open(packed_, O_RDONLY | O_CLOEXEC));
    if (input_.get() < 0) {
        fail_system(GF_ERR_OPEN, packed_);
        run_.trace_failure("gf_open_file()");
        return false;
    }
    all_done_ = wanted_.done();
    while (!all_done_) {
        uint32_t index = 0;
        uint32_t continuation = 0;
        size_t length = 0;
        int status = read_block(&index, &continuation, &length);
        if (status < 0) return false;
        if (status == 0) {
            // A file cut off by the end of the pack is not a whole file.
            if (remaining_ > 0) return short_read();
            break;
        }
        if (length == 0 && !synced_) continue;  // passed by
        if (!synced_) {
            remaining_ = continuation;  // data of a file the walk did not see begin
            synced_ = true;
        } else if (continuation != static_cast<uint64_t>(remaining_)) {
            return corrupt("a block does not continue the file before it");
        }
        if (!walk(run_.content().data(), length)) return false;
    }
    return finished();
}

}  // namespace

bool unpack_files(Run& run, const char* packed) {
    Unpacker unpacker(run, packed);
    return unpacker.unpack();
}

}  // namespace vx::pack
