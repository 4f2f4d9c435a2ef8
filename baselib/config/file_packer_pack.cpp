// The file packer: packing the files of a list into blocks of one file.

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
#include <string>
#include <string_view>
#include <vector>

#include "baselib/compress.h"
#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "file_packer_run.h"
#include "platform/rewrite.h"
#include "trace.h"

namespace vx::pack {
namespace {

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
    vx::platform::FileRewrite output_;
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
// over it when complete (flushed, with its directory), so a failed run or a
// power loss leaves an earlier pack untouched. A new pack gets 0666 less the
// umask, whatever the one it replaces had.
bool Packer::open_output() {
    vx::platform::RewriteFacts facts;
    facts.keep_replaced = false;
    if (!output_.open(settings_.output, facts)) {
        fail_system(GF_ERR_CREATE, settings_.output);
        run_.trace_failure("gf_create_file()");
        return false;
    }
    return true;
}

bool Packer::finish_output() {
    if (!output_.commit()) return fail_system(GF_ERR_CREATE, settings_.output);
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
    if (!output_.write(block, PACK_BLOCK_HEADER_SIZE + payload)) {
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
        ssize_t got = vx::platform::read_full(file.get(), content.data() + used, want);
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

}  // namespace

bool pack_files(Run& run) {
    Packer packer(run);
    return packer.pack();
}

}  // namespace vx::pack
