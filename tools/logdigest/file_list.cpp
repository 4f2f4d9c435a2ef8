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
    : out_(out), form_(form), options_(options), recognizer_(options.full) {}

void ListWriter::write(const std::string& text) {
    fwrite(text.data(), 1, text.size(), out_);
    fputc('\n', out_);
    wrote_ = true;
}

void ListWriter::write_body() {
    const FileValues& v = recognizer_.values();
    auto value = [this](const std::string& text) {
        return options_.shell_quoted ? shell_quote(text) : text;
    };
    std::string s = value(v.source), d = value(v.destination), t = value(v.ended),
                q = value(v.ended_iso), n = value(v.node), z = value(v.size),
                c = value(options_.computer), j = value(options_.job_name);
    rep_variable table[] = {{'s', s.c_str()}, {'d', d.c_str()}, {'t', t.c_str()}, {'q', q.c_str()},
                            {'n', n.c_str()}, {'z', z.c_str()}, {'c', c.c_str()}, {'j', j.c_str()}};
    int count = options_.full ? 8 : 7;
    char* line = dyn_replace_variables(form_.body.c_str(), table, count);
    if (!line) return;
    write(line);
    cv_free(&line);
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
