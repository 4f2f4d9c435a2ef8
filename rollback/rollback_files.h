// What the recorder and the reloader share: a configuration handle that
// frees itself, their report log, their exit file (the exit-information
// layout the job engine and edgerevert read) and the checks on names that
// come from parameter files and recordings.
#pragma once

#include <baselib.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rollback {

class Handle {
  public:
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle();
    bool open(const cf_key_def* rows, int count);
    conf_handle* get() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

// Appends time-stamped lines to a report log.
class Report {
  public:
    explicit Report(const std::string& path);
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report();
    void line(const std::string& text);

  private:
    FILE* file_;
};

// Reads a text row; an empty value when the row is unset.
bool text_field(conf_handle* file, int32_t key, std::string* value);

// Puts the reason on the error stack; false.
bool fail(const std::string& reason);

// The error stack's text, for a message.
std::string error_text();

// "<dir>/<name>".
std::string in_dir(const std::string& dir, const std::string& name);

// A single path element: not empty, ".", "..", and holding no separator.
bool one_element(std::string_view name);

// A name relative to a root that stays below it: no empty, "." or ".."
// element, not absolute, no line breaks or NUL.
bool safe_relative(std::string_view name);

// Replaces a file with the lines given, through a temporary and a rename.
bool write_lines_file(const std::string& path, const std::vector<std::string>& lines);

// The lines of a text file (false when it cannot be read).
bool read_lines_file(const std::string& path, std::vector<std::string>* lines);

// Writes the exit file: "Exit Code" (1 success, 2 failure) and the message.
bool write_exit_file(const std::string& path, bool succeeded, const std::string& message);

}  // namespace rollback
