// The CRC-32 of a whole file (0 for an empty one), as the file layer
// computes it.
#pragma once

#include <cstdint>
#include <string>

namespace connhub {

bool whole_file_crc(const std::string& path, uint32_t* crc);

}  // namespace connhub
