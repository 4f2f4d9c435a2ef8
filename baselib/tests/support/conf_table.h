// A small key table of every field type, shared by the configuration tests.
#pragma once

#include <string>

#include "baselib.h"

namespace vxtest {

enum : int32_t {
    kParams = 100,
    kName = 101,
    kCount = 102,
    kActive = 103,
    kSize = 104,
    kList = 105,
    kNumbers = 106,
    kSwitches = 107,
    kPassword = 108,
    kHidden = 109,
    kFrozen = 110,
    kOther = 200,
    kLevel = 201,
};

inline constexpr cf_key_def kTable[] = {
    {kParams, "Params", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {kName, "name", CF_TYPE_STRING, "default", 0, 1, nullptr},
    {kCount, "count", CF_TYPE_INT, nullptr, 5, 1, nullptr},
    {kActive, "active", CF_TYPE_BOOL, "FALSE", 1, 1, nullptr},
    {kSize, "size", CF_TYPE_BIG_INT, "1234567890123", 0, 1, nullptr},
    {kList, "list", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {kNumbers, "numbers", CF_TYPE_ML_INT, nullptr, 0, 1, nullptr},
    {kSwitches, "switches", CF_TYPE_ML_BOOL, nullptr, 0, 1, nullptr},
    {kPassword, "password", CF_TYPE_STRING, nullptr, 0, 3, nullptr},
    {kHidden, "hidden", CF_TYPE_STRING, "h", 0, 5, nullptr},
    {kFrozen, "frozen", CF_TYPE_STRING, "f", 0, 9, nullptr},
    {kOther, "Other", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {kLevel, "level", CF_TYPE_INT, nullptr, 7, 1, nullptr},
};
inline constexpr int kRows = static_cast<int>(sizeof kTable / sizeof kTable[0]);

// A handle bound to kTable, freed at the end of the scope.
class Conf {
  public:
    explicit Conf(bool bind = true, int use_cs = 0) {
        conf_allocate_handle_use_cs(&handle_, use_cs);
        if (bind) conf_set_table(handle_, kTable, kRows);
    }
    ~Conf() { conf_free_handle(&handle_); }
    Conf(const Conf&) = delete;
    Conf& operator=(const Conf&) = delete;
    conf_handle* get() const { return handle_; }
    operator conf_handle*() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

inline std::string error_text() {
    return err_get_error_msg();
}

inline bool error_has(const std::string& text) {
    return error_text().find(text) != std::string::npos;
}

// The handle rendered as cf text (without the 0xFF end).
inline std::string render(conf_handle* h) {
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(h, &buffer, &length)) return "<failed: " + error_text() + ">";
    std::string text(buffer, static_cast<size_t>(length > 0 ? length - 1 : 0));
    conf_free_buffer(&buffer);
    return text;
}

inline std::string get_string(conf_handle* h, int32_t constant) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(h, constant, &value)) return "<failed>";
    return value ? value : "<null>";
}

inline int32_t get_int(conf_handle* h, int32_t constant) {
    int32_t value = -12345;
    conf_get_int_field_by_const(h, constant, &value);
    return value;
}

}  // namespace vxtest
