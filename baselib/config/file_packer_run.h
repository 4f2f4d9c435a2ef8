// What the file packer's sources share: the block layout's numbers, the
// run (configuration handle and buffers) and small file helpers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/file_packer.h"
#include "byte_order.h"
#include "platform/fd.h"
#include "trace.h"

namespace vx::pack {

using vx::bytes::get32;
using vx::bytes::put32;

constexpr int kBitTrace = 23;
constexpr size_t kMaxListLine = 8000;
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodLzw = 4;
constexpr int64_t kMaxFileSize = INT32_MAX;          // sizes are read back as 32-bit numbers
constexpr uint64_t kNtEpochOffset = 11644473600ULL;  // seconds from 1601 to 1970
constexpr uint64_t kNtTicksPerSecond = 10000000ULL;

bool fail_text(const std::string& text);

// For functions that answer -1 on failure after the reason was pushed.
inline int failed(bool) {
    return -1;
}

bool fail_system(int code, const std::string& name);

using Fd = vx::platform::UniqueFd;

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

// The two jobs of a run, after Run::start.
bool pack_files(Run& run);
bool unpack_files(Run& run, const char* packed);

}  // namespace vx::pack
