// The message handle as the element code and the transport share it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "baselib/net_messages.h"

namespace vx::cvm {

inline constexpr uint32_t kInitialCapacity = 32768;
inline constexpr uint32_t kReuseCapacity = 524288;  // a reused handle is cut back to this
inline constexpr uint32_t kHeadSize = 4;            // the checksum word
inline constexpr uint32_t kTableStep = 10;

struct Attachment {
    bool has_file_name = false;
    std::string file_name;  // sending: local file or the buffer marker
    uint32_t mode = 0;
    bool is_buffer = false;
    std::vector<unsigned char> buffer;
    bool named_target = false;
    bool replace = false;
    bool has_target_name = false;
    std::string target_name;  // sending: name on the target; receiving: local file
    bool compare_times = false;
    uint32_t unix_time = 0;
    uint32_t nt_low = 0;
    uint32_t nt_high = 0;
    uint32_t write_status = CVM_ATT_WRITTEN;
    std::string status_text;
};

}  // namespace vx::cvm

struct cvm_message {
    bool owns_buffer = true;
    unsigned char* buffer = nullptr;
    uint32_t position = 0;  // offset of the next item
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint32_t att_buffer_size = CVM_DEFAULT_ATT_BUFFER;
    bool has_temp_dir = false;
    std::string temp_dir;
    bool has_base_dir = false;
    std::string base_dir;
    std::vector<unsigned char> att_buffer;   // allocated on first use
    std::vector<unsigned char> recv_buffer;  // one received chunk
    uint32_t table_capacity = vx::cvm::kTableStep;
    std::vector<std::unique_ptr<vx::cvm::Attachment>> attachments;
    double remote_version = 0;
    // Receiving side: the largest body a receive assembles, and whether
    // attachments are taken at all (cvm_set_recv_limits).
    uint32_t recv_body_limit = CVM_MAX_MESSAGE_SIZE;
    bool recv_takes_attachments = true;

    ~cvm_message() {
        if (owns_buffer) std::free(buffer);
    }
};

namespace vx::cvm {

// Set GEN PARAMS, or GEN MEMORY for this module at `line`; both return 0.
int params_error(const char* operation, const char* argument);
int memory_error(const char* operation, int line);

// Makes room for n more bytes in an owned buffer (doubling); false with
// GEN MEMORY, or GEN PARAMS for a wrapped buffer, on the stack.
bool reserve(cvm_message* handle, uint32_t n, const char* operation);
// Appends the raw bytes to an owned buffer, growing it by doubling; false
// with GEN MEMORY (or GEN PARAMS for a wrapped buffer) on the stack.
bool append_raw(cvm_message* handle, const void* bytes, uint32_t count, const char* operation);
// Appends an attachment element and its record.
bool add_attachment(cvm_message* handle, int16_t code, std::unique_ptr<Attachment> record);
// CRC-32 of bytes 4 .. used-1, as the checksum word holds it.
uint32_t body_crc(const unsigned char* buffer, uint32_t used);

}  // namespace vx::cvm
