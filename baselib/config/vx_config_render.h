// Rendering helpers shared by the text and XML writers.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vx_config_internal.h"

namespace vx::conf {

// A growing heap buffer: starts at 25600 bytes and doubles until a piece
// and 10 more bytes fit.
class Output {
  public:
    Output();
    ~Output() { std::free(data_); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool append(std::string_view piece);
    bool ok() const { return data_ != nullptr; }
    bool failed() const { return failed_; }
    size_t size() const { return size_; }
    char* data() { return data_; }
    char* release() {
        char* data = data_;
        data_ = nullptr;
        return data;
    }

  private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool failed_ = false;
};

// The texts one field is written with, enciphered where the field is flagged.
struct FieldTexts {
    int32_t type = CF_TYPE_STRING;  // untyped fields are written as strings
    std::string_view value;         // scalar value (in storage or in the field)
    std::string storage;
    std::string marker;  // multi-line block marker
    std::vector<std::string> elements;
};

int field_texts(conf_handle* h, conf_section* section, conf_field* field, FieldTexts* out,
                bool* enciphered);
bool skipped(const conf_handle* h, bool read_mark);
int write_failed(std::string_view name);  // CNF WRITE; returns 0

int render_text(conf_handle* h, Output* out, bool* enciphered);
int render_xml(conf_handle* h, Output* out, bool* enciphered);

}  // namespace vx::conf
