// The file packer.
//
// Packing fills a content buffer with file headers and file data and writes
// it as one block (compressed when that pays) whenever it is full, and once
// more at the end. Unpacking walks the blocks, skipping whole blocks that
// hold only files before the next wanted one.
#include "baselib/file_packer.h"

#include <fcntl.h>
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
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/compress.h"
#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "trace.h"

namespace {

constexpr int kBitTrace = 23;
constexpr size_t kMaxListLine = 8000;
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodLzw = 4;
constexpr int64_t kMaxFileSize = INT32_MAX;          // sizes are read back as 32-bit numbers
constexpr uint64_t kNtEpochOffset = 11644473600ULL;  // seconds from 1601 to 1970
constexpr uint64_t kNtTicksPerSecond = 10000000ULL;

constexpr cf_key_def kPackTable[] = {
    {PACK_PARAMS, "Pack Params", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {PACK_LIST_NAME, "List Name", CF_TYPE_STRING, "", 0, 1, nullptr},
    {PACK_OUTPUT_FILE, "Output File", CF_TYPE_STRING, "", 0, 1, nullptr},
    {PACK_NUMBER_OF_FILES, "Number Of Files", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_BUFFER_SIZE, "Buffer size", CF_TYPE_INT, nullptr, 64000, 1, nullptr},
    {PACK_TARGET_PATH, "Target Path", CF_TYPE_STRING, "", 0, 1, nullptr},
    {PACK_FILE_INDEXES, "File Indexes", CF_TYPE_ML_INT, nullptr, 0, 1, nullptr},
    {PACK_FILES_NAMES, "Files Names", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {PACK_ENCRYPT_DATA, "Encrypt Data", CF_TYPE_BOOL, "FALSE", 0, 1, nullptr},
    {PACK_CROSS_PLATFORM, "Cross Platform", CF_TYPE_BOOL, "FALSE", 0, 1, nullptr},
    {PACK_COMPRESS_DATA, "Compress Data", CF_TYPE_BOOL, "TRUE", 1, 1, nullptr},
    {PACK_FIRST_FILE_INDEX, "First File Index", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_PROCESSING_PARAMS, "Processing Params", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {PACK_PROCESS_STATUS, "Process Status", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_PROCESS_MESSAGE, "Process Message", CF_TYPE_STRING, "", 0, 1, nullptr},
    {PACK_FILES_INDEX, "Files Index", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_FILES_TOTAL, "Files Total", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_BYTES_PACKED, "Bytes Packed", CF_TYPE_BIG_INT, nullptr, 0, 1, nullptr},
    {PACK_BYTES_TOTAL, "Bytes Total", CF_TYPE_BIG_INT, nullptr, 0, 1, nullptr},
};
constexpr int kPackRows = static_cast<int>(sizeof kPackTable / sizeof kPackTable[0]);
static_assert(kPackRows == 19);

void put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

uint32_t get32(const unsigned char* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

bool fail_text(const std::string& text) {
    err_add_error(ERR_GEN_GENERAL, text.c_str());
    return false;
}

// For functions that answer -1 on failure after the reason was pushed.
int failed(bool) {
    return -1;
}

bool fail_system(int code, const std::string& name) {
    err_add_system_error(0);
    err_add_error(code, name.c_str());
    return false;
}

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

bool write_all(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Reads up to size bytes; the count read, or -1.
ssize_t read_up_to(int fd, unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Creates a new file "<prefix><random>" in a directory (AT_FDCWD for a
// path prefix) with mode 0666 less the umask; the descriptor, or -1.
int create_unique(int directory, const std::string& prefix, std::string* name) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        std::string candidate = prefix + suffix;
        int fd = openat(directory, candidate.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// ---- the run's configuration handle and buffers ----

class Run {
  public:
    Run(const char* operation, const char* cf_name) : operation_(operation), cf_name_(cf_name) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() { conf_free_handle(&config_); }

    bool start();
    conf_handle* config() const { return config_; }
    size_t capacity() const { return capacity_; }
    std::vector<unsigned char>& content() { return content_; }
    std::vector<unsigned char>& block() { return block_; }

    bool get_int(int constant, int32_t* value) {
        return conf_get_int_field_by_const(config_, constant, value) != 0;
    }
    bool get_bool(int constant, bool* value) {
        int32_t flag = 0;
        if (!conf_get_bool_field_by_const(config_, constant, &flag)) return false;
        *value = flag != 0;
        return true;
    }
    bool get_text(int constant, std::string* value) {
        char* text = nullptr;
        if (!conf_get_string_field_by_const(config_, constant, &text)) return false;
        *value = text != nullptr ? text : "";
        return true;
    }
    // One progress step: the fields, then the pack cf file rewritten.
    bool progress(int index, const std::string& message, int total = -1) {
        bool set = (total < 0 || conf_set_int_field_by_const(config_, PACK_FILES_TOTAL, total)) &&
                   (index < 0 || conf_set_int_field_by_const(config_, PACK_FILES_INDEX, index)) &&
                   conf_set_string_field_by_const(config_, PACK_PROCESS_MESSAGE, message.c_str());
        return set && conf_write(config_, cf_name_.c_str());
    }
    void trace_failure(const char* call) const {
        vx_trace(kBitTrace, "%s : failed in %s <%s>\n", operation_, call, err_get_error_msg());
    }
    const char* operation() const { return operation_; }

  private:
    const char* operation_;
    std::string cf_name_;
    conf_handle* config_ = nullptr;
    size_t capacity_ = 0;
    std::vector<unsigned char> content_;
    std::vector<unsigned char> block_;
};

bool Run::start() {
    compress_init_nodes();
    if (!conf_allocate_handle(&config_) || !conf_enable_write_with_temp(config_) ||
        !conf_set_table(config_, kPackTable, kPackRows) ||
        !conf_read_file_to_handle(config_, cf_name_.c_str())) {
        trace_failure("conf_read_file_to_handle()");
        return false;
    }
    int32_t size = 0;
    if (!get_int(PACK_BUFFER_SIZE, &size)) return false;
    // A block's content must hold a file header and at least one byte more.
    if (size <= PACK_FILE_HEADER_SIZE || size > PACK_MAX_BUFFER_SIZE) {
        err_add_error(ERR_GEN_PARAMS, operation_, "Buffer size");
        return false;
    }
    capacity_ = static_cast<size_t>(size);
    try {
        content_.reserve(capacity_);
        block_.resize(PACK_BLOCK_HEADER_SIZE + capacity_ + COMPRESS_OUTPUT_EXTRA);
    } catch (const std::bad_alloc&) {
        vx_trace(kBitTrace, "%s : no memory for the buffers\n", operation_);
        err_add_error(ERR_GEN_MEMORY, operation_, "file_packer", __LINE__);
        return false;
    }
    return true;
}

// ---- packing ----

struct PackSettings {
    std::string list;
    std::string output;
    bool compress = true;
    bool encrypt = false;
    bool cross_platform = false;
    int32_t count = 0;
    int32_t first = 0;
};

class Packer {
  public:
    explicit Packer(Run& run) : run_(run) {}
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;
    ~Packer() {
        if (list_ != nullptr) std::fclose(list_);
        if (!temp_.empty()) unlink(temp_.c_str());
    }
    bool pack();

  private:
    bool read_settings();
    bool open_output();
    bool pack_file(const std::string& name);
    bool file_header(const std::string& name, int64_t size);
    bool write_block();
    bool finish_output();

    Run& run_;
    PackSettings settings_;
    FILE* list_ = nullptr;
    Fd output_;
    std::string temp_;
    int32_t current_ = 0;
    uint32_t continuation_ = 0;
};

bool Packer::read_settings() {
    PackSettings& s = settings_;
    if (!run_.get_text(PACK_LIST_NAME, &s.list)) return false;
    if (!gf_file_exist_no_error(s.list.c_str())) {
        err_add_error(GF_ERR_NOFILEFND, s.list.c_str());
        return false;
    }
    list_ = gf_fopen(s.list.c_str(), "r");
    if (list_ == nullptr) {
        err_add_system_error(1);
        run_.trace_failure("gf_fopen()");
        return false;
    }
    if (!run_.get_bool(PACK_COMPRESS_DATA, &s.compress) ||
        !run_.get_bool(PACK_ENCRYPT_DATA, &s.encrypt) ||
        !run_.get_bool(PACK_CROSS_PLATFORM, &s.cross_platform) ||
        !run_.get_int(PACK_NUMBER_OF_FILES, &s.count) ||
        !run_.get_text(PACK_OUTPUT_FILE, &s.output) ||
        !run_.get_int(PACK_FIRST_FILE_INDEX, &s.first)) {
        return false;
    }
    if (s.output.empty()) {
        err_add_error(ERR_GEN_PARAMS, "pack_list", "Output File");
        return false;
    }
    if (s.encrypt)
        vx_trace(kBitTrace, "pack_list : \"Encrypt Data\" is set; blocks are not encrypted\n");
    return true;
}

// The pack is written under a temporary name beside the output and renamed
// over it when complete, so a failed run leaves an earlier pack untouched.
bool Packer::open_output() {
    int fd = create_unique(AT_FDCWD, settings_.output, &temp_);
    if (fd < 0) {
        fail_system(GF_ERR_CREATE, settings_.output);
        run_.trace_failure("gf_create_file()");
        return false;
    }
    output_.reset(fd);
    return true;
}

bool Packer::finish_output() {
    if (fsync(output_.get()) != 0) return fail_system(GF_ERR_WRITE, settings_.output);
    output_.reset();
    if (rename(temp_.c_str(), settings_.output.c_str()) != 0) {
        return fail_system(GF_ERR_CREATE, settings_.output);
    }
    temp_.clear();
    return true;
}

bool Packer::write_block() {
    std::vector<unsigned char>& content = run_.content();
    if (content.empty()) return true;
    unsigned char* block = run_.block().data();
    auto length = static_cast<int32_t>(content.size());
    int32_t method = COMPRESS_METHOD_STORED;
    int32_t compressed = 0;
    if (settings_.compress && !compress(content.data(), length, block + PACK_BLOCK_HEADER_SIZE,
                                        &compressed, &method, 1)) {
        run_.trace_failure("compress()");
        return false;
    }
    uint32_t payload = static_cast<uint32_t>(length);
    if (method == COMPRESS_METHOD_LZW) {
        payload = static_cast<uint32_t>(compressed);
    } else {
        method = COMPRESS_METHOD_STORED;
        std::memcpy(block + PACK_BLOCK_HEADER_SIZE, content.data(), content.size());
    }
    put32(block, payload);
    put32(block + 4, static_cast<uint32_t>(current_));
    put32(block + 8, method == COMPRESS_METHOD_LZW ? kMethodLzw : kMethodStored);
    put32(block + 12, continuation_);
    if (!write_all(output_.get(), block, PACK_BLOCK_HEADER_SIZE + payload)) {
        fail_system(GF_ERR_WRITE, settings_.output);
        run_.trace_failure("gf_write_file()");
        return false;
    }
    content.clear();
    return true;
}

bool Packer::file_header(const std::string& name, int64_t size) {
    uint32_t low = 0;
    uint32_t high = 0;
    uint32_t seconds = 0;
    if (settings_.cross_platform) {
        time_t modified = 0;
        if (!gf_get_plain_file_modify_time(name.c_str(), &modified)) return false;
        seconds = static_cast<uint32_t>(modified);
    } else {
        gf_stamp written{};
        if (!gf_nt_get_plain_file_times(name.c_str(), &written, nullptr)) return false;
        low = written.low;
        high = written.high;
    }
    unsigned char header[PACK_FILE_HEADER_SIZE] = {};
    put32(header, PACK_FILE_HEADER_SIZE);
    put32(header + 4, static_cast<uint32_t>(current_));
    put32(header + 8, low);
    put32(header + 12, high);
    put32(header + 16, seconds);
    std::snprintf(reinterpret_cast<char*>(header + 20), 64, "%lld", static_cast<long long>(size));
    std::vector<unsigned char>& content = run_.content();
    if (content.empty()) continuation_ = 0;
    content.insert(content.end(), header, header + sizeof header);
    return true;
}

bool Packer::pack_file(const std::string& name) {
    if (!gf_file_exist_no_error(name.c_str())) {
        err_add_error(GF_ERR_NOFILEFND, name.c_str());
        return false;
    }
    struct stat facts {};
    if (stat(name.c_str(), &facts) != 0) return fail_system(GF_ERR_GETINFO, name);
    if (!S_ISREG(facts.st_mode)) return fail_text("<" + name + "> is not a regular file");
    int64_t size = facts.st_size;
    if (size > kMaxFileSize) {
        return fail_text("file <" + name + "> is too large to pack (2 GB or more)");
    }
    ++current_;
    if (!run_.progress(current_ - settings_.first, "Packing <" + name + ">")) return false;
    Fd file(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail_system(GF_ERR_OPEN, name);
        run_.trace_failure("gf_open_file()");
        return false;
    }
    if (!file_header(name, size)) return false;

    std::vector<unsigned char>& content = run_.content();
    const size_t capacity = run_.capacity();
    int64_t remaining = size;
    while (remaining > 0) {
        if (content.size() == capacity && !write_block()) return false;
        if (content.empty()) continuation_ = static_cast<uint32_t>(remaining);
        size_t room = capacity - content.size();
        size_t want = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(room)));
        size_t used = content.size();
        content.resize(used + want);
        ssize_t got = read_up_to(file.get(), content.data() + used, want);
        if (got < 0) {
            fail_system(GF_ERR_READ, name);
            run_.trace_failure("gf_read_file()");
            return false;
        }
        // The header announced the size; a file that shrank meanwhile would
        // shift every later file of the pack.
        if (static_cast<size_t>(got) != want)
            return fail_text("file <" + name + "> changed while it was packed");
        remaining -= got;
    }
    bool last = current_ == settings_.first + settings_.count;
    if (capacity - content.size() >= PACK_FILE_HEADER_SIZE && !last) return true;
    return write_block();
}

bool Packer::pack() {
    if (!read_settings() || !open_output()) return false;
    if (!run_.progress(0, "Started Packing...", settings_.count)) return false;
    err_clear_error_stack();
    current_ = settings_.first;
    char* line = nullptr;
    size_t room = 0;
    ssize_t length;
    bool ok = true;
    while (ok && (length = getline(&line, &room, list_)) >= 0) {
        std::string name(line, static_cast<size_t>(length));
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (name.size() > kMaxListLine) {
            ok = fail_text("a line of <" + settings_.list + "> is longer than 8000 characters");
        } else if (!name.empty()) {
            ok = pack_file(name);
        }
    }
    std::free(line);
    if (ok && std::ferror(list_)) {
        err_add_system_error(1);
        ok = fail_system(GF_ERR_READ, settings_.list);
    }
    // Whatever the list's length, the last block is written.
    ok = ok && write_block() && finish_output();
    return ok && run_.progress(-1, "Finished Packing");
}

// ---- unpacking ----

struct Wanted {
    std::vector<int32_t> indexes;
    std::vector<std::string> names;
    size_t next = 0;  // position of the next wanted file
    bool done() const { return next >= indexes.size(); }
};

// Turns a "Files Names" entry into a path relative to the target directory,
// refusing anything that could lead outside it.
bool relative_name(const std::string& entry, std::string* out) {
    std::string name = entry;
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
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
    bool active() const { return file_.get() >= 0; }
    void abandon() {
        if (!temp_.empty() && directory_.get() >= 0) unlinkat(directory_.get(), temp_.c_str(), 0);
        temp_.clear();
        file_.reset();
        directory_.reset();
    }

  private:
    bool open_directories(const std::string& target, const std::string& relative);

    Fd directory_;
    Fd file_;
    std::string leaf_;
    std::string temp_;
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
        if (mkdirat(directory_.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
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
    file_.reset(create_unique(directory_.get(), "." + leaf_, &temp_));
    if (file_.get() < 0) return fail_system(GF_ERR_CREATE, path_);
    return true;
}

bool OutputFile::write(const unsigned char* data, size_t size) {
    if (write_all(file_.get(), data, size)) return true;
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
    if (futimens(file_.get(), times) != 0) return fail_system(GF_ERR_SETTIME, path_);
    if (fsync(file_.get()) != 0) return fail_system(GF_ERR_WRITE, path_);
    file_.reset();
    if (renameat(directory_.get(), temp_.c_str(), directory_.get(), leaf_.c_str()) != 0) {
        return fail_system(GF_ERR_CREATE, path_);
    }
    temp_.clear();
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
    ssize_t got = read_up_to(input_.get(), header, sizeof header);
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
    got = read_up_to(input_.get(), block, payload);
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

const cf_key_def* vx_get_pack_cf_table(void) {
    return kPackTable;
}

int vx_get_pack_cf_keys_number(void) {
    return kPackRows;
}

int pack_list(const char* cf_name) {
    if (cf_name == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "pack_list", "cf_name");
        return 0;
    }
    Run run("pack_list", cf_name);
    Packer packer(run);
    if (run.start() && packer.pack()) return 1;
    run.trace_failure("pack_list()");
    return 0;
}

int unpack_list(const char* cf_name, const char* packed_name) {
    if (cf_name == nullptr || packed_name == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "unpack_list",
                      cf_name == nullptr ? "cf_name" : "packed_name");
        return 0;
    }
    Run run("unpack_list", cf_name);
    Unpacker unpacker(run, packed_name);
    if (run.start() && unpacker.unpack()) return 1;
    run.trace_failure("unpack_list()");
    return 0;
}
