#include "file_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "baselib.h"
#include "text.h"

namespace logdigest {

namespace {

struct Stream {
    FILE* file;
    ~Stream() {
        if (file) fclose(file);
    }
};

}  // namespace

std::vector<std::string> transfer_logs(const std::string& working_dir) {
    std::string single = vxtools::join_path(working_dir, "transfer.log");
    if (access(single.c_str(), F_OK) == 0) return {single};
    std::vector<std::string> logs;
    for (int number = 1; number <= 999; ++number) {
        char name[32];
        snprintf(name, sizeof name, "%03d_transfer.log", number);
        std::string path = vxtools::join_path(working_dir, name);
        if (access(path.c_str(), F_OK) != 0) break;
        logs.push_back(path);
    }
    return logs;
}

FILE* open_list_file(const std::string& path, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    struct stat facts {};
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return nullptr;
    }
    if (fchmod(fd, mode) != 0 || ftruncate(fd, 0) != 0) {
        int code = errno;
        close(fd);
        errno = code;
        return nullptr;
    }
    FILE* stream = fdopen(fd, "w");
    if (!stream) close(fd);
    return stream;
}

std::string shell_quote(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

ListWriter::ListWriter(FILE* out, const FileTemplate& form, const ListOptions& options)
    : out_(out), form_(form), options_(options), recognizer_(options.full) {
    compile_body();
}

// The body line cut once into text and variables, as the one-letter
// variables of command texts read: "%%" is "%", a letter that is no
// variable stays as written.
void ListWriter::compile_body() {
    std::string_view known = options_.full ? "sdtqnzcj" : "sdtqnzc";
    std::string text;
    bool shows_iso_time = false;
    const std::string& body = form_.body;
    for (size_t at = 0; at < body.size(); ++at) {
        if (body[at] != '%' || at + 1 == body.size()) {
            text += body[at];
            continue;
        }
        char letter = body[++at];
        if (letter == '%') {
            text += '%';
        } else if (known.find(letter) != std::string_view::npos) {
            if (!text.empty()) body_.push_back({0, text});
            text.clear();
            body_.push_back({letter, ""});
            if (letter == 'q') shows_iso_time = true;
        } else {
            text += '%';
            text += letter;
        }
    }
    if (!text.empty()) body_.push_back({0, text});
    recognizer_.make_iso_time(shows_iso_time);
}

const std::string& ListWriter::value_of(char letter) {
    const FileValues& v = recognizer_.values();
    const std::string* value = &options_.job_name;
    switch (letter) {
        case 's':
            value = &v.source;
            break;
        case 'd':
            value = &v.destination;
            break;
        case 't':
            value = &v.ended;
            break;
        case 'q':
            value = &v.ended_iso;
            break;
        case 'n':
            value = &v.node;
            break;
        case 'z':
            value = &v.size;
            break;
        case 'c':
            value = &options_.computer;
            break;
        default:
            break;
    }
    if (!options_.shell_quoted) return *value;
    quoted_ = shell_quote(*value);
    return quoted_;
}

void ListWriter::write(const std::string& text) {
    fwrite(text.data(), 1, text.size(), out_);
    fputc('\n', out_);
    wrote_ = true;
}

void ListWriter::write_body() {
    line_.clear();
    for (const Piece& piece : body_) line_ += piece.letter ? value_of(piece.letter) : piece.text;
    write(line_);
}

bool ListWriter::add_log(const std::string& path) {
    Stream log{fopen(path.c_str(), "re")};
    if (!log.file) return false;
    if (first_log_)
        for (const std::string& line : form_.header) write(line);
    if (form_.begins_with_header && form_.has_body) write("");
    first_log_ = false;
    vxtools::LineReader lines(log.file);
    std::string_view line;
    while (lines.next(&line) && line.empty()) {
    }
    recognizer_.start_log(line);
    rewind(log.file);
    while (lines.next(&line))
        if (recognizer_.feed(line)) write_body();
    return true;
}

void ListWriter::finish() {
    if (!form_.has_footer) return;
    write("");
    for (const std::string& line : form_.footer) write(line);
}

}  // namespace logdigest
