#include "rollback_files.h"

#include <baselib/path_names.h>
#include <keytables.h>
#include <platform/rewrite.h>

#include <ctime>
#include <fstream>
#include <iterator>

namespace rollback {

Handle::~Handle() {
    if (handle_) conf_free_handle(&handle_);
}

bool Handle::open(const cf_key_def* rows, int count) {
    return conf_allocate_handle(&handle_) && conf_set_table(handle_, rows, count);
}

Report::Report(const std::string& path) : file_(fopen(path.c_str(), "a")) {}

Report::~Report() {
    if (file_) fclose(file_);
}

void Report::line(const std::string& text) {
    if (!file_) return;
    char stamp[32] = "";
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    fprintf(file_, "%s %s\n", stamp, text.c_str());
    fflush(file_);
}

bool text_field(conf_handle* file, int32_t key, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(file, key, &text)) return false;
    *value = text ? text : "";
    return true;
}

bool fail(const std::string& reason) {
    err_add_text_error(reason.c_str());
    return false;
}

std::string error_text() {
    const char* text = err_get_stack_depth() > 0 ? err_get_error_msg() : nullptr;
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "unknown error" : message;
}

std::string in_dir(const std::string& dir, const std::string& name) {
    return vx::names::join(dir, name, vx::names::Form::kUnix);
}

// A backslash is a byte of a name like any other here, never a separator.
bool one_element(std::string_view name) {
    return vx::names::stays_below(name, vx::names::Form::kUnix) &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool safe_relative(std::string_view name) {
    // The lists are lines: a name with a line end could not be read back.
    if (name.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) return false;
    return vx::names::stays_below(name, vx::names::Form::kUnix);
}

bool write_lines_file(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    vx::platform::RewriteFacts facts;
    facts.mode = 0600;
    if (!vx::platform::rewrite_file(path, text.data(), text.size(), facts))
        return fail("cannot write <" + path + ">");
    return true;
}

bool read_lines_file(const std::string& path, std::vector<std::string>* lines) {
    std::ifstream in(path);
    if (!in) return fail("cannot read <" + path + ">");
    lines->clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
    }
    if (in.bad()) return fail("cannot read <" + path + ">");
    return true;
}

bool write_exit_file(const std::string& path, bool succeeded, const std::string& text) {
    std::string message = text;
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';  // a cf value is one line
    }
    Handle exit_info;
    char* lines[] = {message.data(), nullptr};
    return exit_info.open(keytables_get_exit_info_table(), keytables_get_exit_info_keys_number()) &&
           conf_set_int_field_by_const(exit_info.get(), KT_EXIT_CODE, succeeded ? 1 : 2) &&
           conf_set_string_field_by_const(exit_info.get(), KT_EXIT_MESSAGE, message.c_str()) &&
           conf_set_ml_string_field_by_const(exit_info.get(), KT_EXIT_MULTI_LINE_MESSAGE, lines,
                                             nullptr) &&
           conf_write(exit_info.get(), path.c_str());
}

}  // namespace rollback
