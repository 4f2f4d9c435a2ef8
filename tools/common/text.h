// Small text and file helpers the job exit tools share.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "baselib.h"

namespace vxtools {

// dir and name joined with "/".
inline std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// A line feed or carriage return would start a new header or command.
inline bool has_line_break(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// The variable's value, or false when it is not set.
inline bool get_env(const char* name, std::string* value) {
    const char* text = getenv(name);
    if (!text) return false;
    *value = text;
    return true;
}

// A string setting under HKEY_LOCAL_MACHINE "SOFTWARE\Vantorix"; the default
// when it is missing or empty (a missing value leaves its entry on the
// error stack).
inline std::string setting(const char* name, const std::string& fallback) {
    char* value = nullptr;
    uint32_t count = 0;
    std::string result = fallback;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", name, &value, &count, REG_ROOT_LOCAL_MACHINE)) {
        if (value && *value) result = value;
        new_reg_free(&value);
    }
    return result;
}

// Whole lines of a stream, each without its line end ("\n" or "\r\n"),
// however long. The view stays valid until the next call.
class LineReader {
  public:
    explicit LineReader(FILE* stream) : stream_(stream) {}
    ~LineReader() { free(buffer_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool next(std::string_view* line) {
        ssize_t length = getline(&buffer_, &capacity_, stream_);
        if (length < 0) return false;
        if (length > 0 && buffer_[length - 1] == '\n') --length;
        if (length > 0 && buffer_[length - 1] == '\r') --length;
        *line = std::string_view(buffer_, static_cast<size_t>(length));
        return true;
    }

  private:
    FILE* stream_;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
};

}  // namespace vxtools
