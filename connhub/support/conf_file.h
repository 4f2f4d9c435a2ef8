// A configuration handle that frees itself, with getters that copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib.h"

namespace connhub::support {

class ConfFile {
  public:
    ConfFile() = default;
    ~ConfFile();
    ConfFile(const ConfFile&) = delete;
    ConfFile& operator=(const ConfFile&) = delete;

    // Reads a file under its shared lock, bound to the table.
    bool read(const std::string& path, const cf_key_def* table, int rows);
    // Reads a configuration text, bound to the table.
    bool read_text(const char* text, const cf_key_def* table, int rows);
    // An empty handle bound to the table, for writing.
    bool create(const cf_key_def* table, int rows);

    bool get_int(int32_t constant, int32_t* value);
    bool get_bool(int32_t constant, bool* value);
    bool get_string(int32_t constant, std::string* value);
    bool get_lines(int32_t constant, std::vector<std::string>* lines);

    conf_handle* handle() { return handle_; }

  private:
    bool allocate(const cf_key_def* table, int rows);
    conf_handle* handle_ = nullptr;
};

}  // namespace connhub::support
