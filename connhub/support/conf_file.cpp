#include "support/conf_file.h"

namespace connhub::support {

ConfFile::~ConfFile() {
    if (handle_ != nullptr) conf_free_handle(&handle_);
}

bool ConfFile::allocate(const cf_key_def* table, int rows) {
    if (handle_ != nullptr) conf_free_handle(&handle_);
    return conf_allocate_handle(&handle_) && conf_set_table(handle_, table, rows);
}

bool ConfFile::read(const std::string& path, const cf_key_def* table, int rows) {
    if (path.empty() || table == nullptr) return false;
    return allocate(table, rows) && conf_set_lock_use_on_handle(handle_, 1) &&
           conf_read_file_to_handle(handle_, path.c_str());
}

bool ConfFile::read_text(const char* text, const cf_key_def* table, int rows) {
    if (text == nullptr || table == nullptr) return false;
    return allocate(table, rows) && conf_read_buffer_to_handle(handle_, text);
}

bool ConfFile::create(const cf_key_def* table, int rows) {
    return table != nullptr && allocate(table, rows);
}

bool ConfFile::get_int(int32_t constant, int32_t* value) {
    return handle_ != nullptr && conf_get_int_field_by_const(handle_, constant, value);
}

bool ConfFile::get_bool(int32_t constant, bool* value) {
    int32_t flag = 0;
    if (handle_ == nullptr || !conf_get_bool_field_by_const(handle_, constant, &flag)) return false;
    *value = flag != 0;
    return true;
}

bool ConfFile::get_string(int32_t constant, std::string* value) {
    char* text = nullptr;
    if (handle_ == nullptr || !conf_get_string_field_by_const(handle_, constant, &text)) {
        return false;
    }
    value->assign(text != nullptr ? text : "");
    return true;
}

bool ConfFile::get_lines(int32_t constant, std::vector<std::string>* lines) {
    char** list = nullptr;
    if (handle_ == nullptr || !conf_get_ml_string_field_by_const(handle_, constant, &list)) {
        return false;
    }
    lines->clear();
    for (char** at = list; at != nullptr && *at != nullptr; ++at) lines->emplace_back(*at);
    return true;
}

}  // namespace connhub::support
