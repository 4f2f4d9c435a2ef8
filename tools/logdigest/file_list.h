// The list of transferred files: the job's transfer logs read in turn, one
// line per file in the template's form.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "file_template.h"
#include "log_recognizer.h"

namespace logdigest {

// "transfer.log" in the working directory, else the numbered logs
// "001_transfer.log", "002_transfer.log", ... up to the first one missing.
std::vector<std::string> transfer_logs(const std::string& working_dir);

// Creates or reuses the list file: never through a link, reused only when it
// is a regular file of the running user; given the mode and emptied. Null
// with errno set on failure.
FILE* open_list_file(const std::string& path, mode_t mode);

struct ListOptions {
    bool full = true;            // the full command's markers and %j
    bool shell_quoted = false;   // values go into a shell script
    std::string computer;        // %c
    std::string job_name = " ";  // %j
};

class ListWriter {
  public:
    ListWriter(FILE* out, const FileTemplate& form, const ListOptions& options);

    // Adds one transfer log; false (errno set) when it cannot be opened.
    bool add_log(const std::string& path);
    // The footer, after the last log.
    void finish();
    bool wrote_anything() const { return wrote_; }

  private:
    // One piece of the body line: literal text, or a variable's letter.
    struct Piece {
        char letter;  // 0 for text
        std::string text;
    };

    void compile_body();
    const std::string& value_of(char letter);
    void write(const std::string& text);
    void write_body();

    FILE* out_;
    const FileTemplate& form_;
    ListOptions options_;
    LogRecognizer recognizer_;
    std::vector<Piece> body_;
    std::string line_;
    std::string quoted_;
    bool first_log_ = true;
    bool wrote_ = false;
};

// A value as one word for the shell: in single quotes, a quote as '\''.
std::string shell_quote(const std::string& value);

}  // namespace logdigest
