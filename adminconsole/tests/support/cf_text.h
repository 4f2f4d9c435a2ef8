// Configuration texts of one file kind built field by field, as the
// center's query answers carry them (job files and scheduler records).
// Header only: the job-record tests, the query thread's tests and its
// benchmark share it. ok() is false once a field could not be set.
#pragma once

#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/cvbn.h"

namespace actest {

class CfText {
  public:
    CfText(const cf_key_def* rows, int count) {
        ok_ = conf_allocate_handle(&handle_) && conf_set_table(handle_, rows, count);
    }
    ~CfText() {
        if (handle_ != nullptr) conf_free_handle(&handle_);
    }
    CfText(CfText&& other) noexcept : handle_(other.handle_), ok_(other.ok_) {
        other.handle_ = nullptr;
    }
    CfText(const CfText&) = delete;
    CfText& operator=(const CfText&) = delete;

    CfText& text(int constant, const std::string& value) {
        ok_ = ok_ && conf_set_string_field_by_const(handle_, constant, value.c_str());
        return *this;
    }
    CfText& number(int constant, int value) {
        ok_ = ok_ && conf_set_int_field_by_const(handle_, constant, value);
        return *this;
    }
    CfText& flag(int constant, bool value) {
        ok_ = ok_ && conf_set_bool_field_by_const(handle_, constant, value ? 1 : 0);
        return *this;
    }
    CfText& lines(int constant, const std::vector<std::string>& values) {
        std::vector<char*> list;
        for (const std::string& value : values) list.push_back(const_cast<char*>(value.c_str()));
        list.push_back(nullptr);
        ok_ = ok_ && conf_set_ml_string_field_by_const(handle_, constant, list.data(), "m");
        return *this;
    }
    CfText& big(int constant, const std::string& digits) {
        cvbn* count = cvbn_allocate_handle();
        ok_ = ok_ && count != nullptr && cvbn_fromasc(count, digits.c_str()) &&
              conf_set_big_int_field_by_const(handle_, constant, count);
        cvbn_free_handle(count);
        return *this;
    }
    std::string str() {
        char* buffer = nullptr;
        int length = 0;
        ok_ = ok_ && conf_write_buffer(handle_, &buffer, &length);
        std::string text = ok_ ? std::string(buffer, static_cast<size_t>(length)) : std::string();
        conf_free_buffer(&buffer);
        return text;
    }
    bool ok() const { return ok_; }

  private:
    conf_handle* handle_ = nullptr;
    bool ok_ = false;
};

}  // namespace actest
