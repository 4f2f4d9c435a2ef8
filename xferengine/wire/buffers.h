// Work buffers: five per-thread buffers of 65024 bytes, allocated once on
// first use and kept for the thread's run.
#pragma once

namespace zl {

inline constexpr int kWorkBufferSize = 65024;
inline constexpr int kBlockSize = 64512;

unsigned char* bu_data_buf(const char* label);
unsigned char* bu_net_buf(const char* label);
unsigned char* bu_compressed_buf(const char* label);
unsigned char* bu_message_buf(const char* label);
unsigned char* bu_model_crc_buf(const char* label);

}  // namespace zl
