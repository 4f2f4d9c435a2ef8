// Every line the C API prints goes through here, in one of two forms: plain
// (a label padded so that ": " starts in column 28) or tagged (one element
// per value, its markup characters escaped). The form is one switch for the
// whole process; "silent" on the command line the calling thread parsed last
// suppresses everything once the interpreter has parsed a line.
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "jobctl_internal.h"

namespace {

std::atomic<int> g_tagged_output{0};
std::atomic<int> g_under_parse{0};

// Characters an element name cannot carry; each becomes "_".
constexpr const char kTagCharacters[] = "][!$*+,;=@{}()|~<>?/\"'&\\";
constexpr const char kSeparatorLine[] =
    "--------------------------------------------------------------------------------\n";

bool is_tag_character(char c) {
    return c != '\0' && std::strchr(kTagCharacters, c) != nullptr;
}

void append_tag_name(std::string* out, const char* name) {
    for (const char* c = name != nullptr ? name : ""; *c != '\0'; ++c)
        *out += is_tag_character(*c) ? '_' : *c;
}

std::string tag_name(const char* name) {
    std::string tag;
    append_tag_name(&tag, name);
    return tag;
}

// The plain label: first character upper-cased, underscores made blanks.
struct PlainLabel {
    char first;
    std::string rest;
};

PlainLabel plain_label(const char* name) {
    std::string label = name != nullptr ? name : "";
    for (char& c : label)
        if (c == '_') c = ' ';
    if (label.empty()) return {' ', ""};
    return {static_cast<char>(std::toupper(static_cast<unsigned char>(label[0]))), label.substr(1)};
}

void append_escaped(std::string* out, const char* value) {
    for (const char* c = value != nullptr ? value : ""; *c != '\0'; ++c) {
        switch (*c) {
            case '&':
                *out += "&amp;";
                break;
            case '<':
                *out += "&lt;";
                break;
            case '>':
                *out += "&gt;";
                break;
            default:
                *out += *c;
        }
    }
}

// Writes a finished line as it stands, under the same rules as
// print_to_output_stream.
void print_line(const std::string& line) {
    if (is_under_parse() != 0 && cli_present(QID_SILENT, 'Q') != 0) return;
    FILE* stream = get_output_stream();
    if (stream != nullptr) std::fwrite(line.data(), 1, line.size(), stream);
}

}  // namespace

int print_is_tagged_output() {
    return g_tagged_output.load(std::memory_order_relaxed);
}

int is_under_parse() {
    return g_under_parse.load(std::memory_order_relaxed);
}

int print_to_output_stream(const char* format, ...) {
    if (is_under_parse() != 0) {
        int silent = cli_present(QID_SILENT, 'Q');
        if (silent != 0) return silent;
    }
    FILE* stream = get_output_stream();
    if (stream == nullptr) return 0;
    va_list args;
    va_start(args, format);
    int written = std::vfprintf(stream, format, args);
    va_end(args);
    return written;
}

void print_file_to_output_stream(const char* path) {
    FILE* file = path != nullptr ? std::fopen(path, "re") : nullptr;
    if (file == nullptr) {
        err_set_error(MSG_GEN_ERROPEN, path != nullptr ? path : "");
        return;
    }
    FILE* stream = get_output_stream();
    char buffer[8192];
    size_t count = 0;
    while (stream != nullptr && (count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        if (std::fwrite(buffer, 1, count, stream) != count) break;
    std::fclose(file);
}

// Tagged output wraps each job in <qmt_job>...</qmt_job>, so a reader of
// the tagged form gets a well-formed element per job.
void print_job_opening() {
    if (print_is_tagged_output()) print_to_output_stream("<qmt_job>\n");
}

void print_job_separator() {
    print_to_output_stream("%s", print_is_tagged_output() ? "</qmt_job>\n\n" : kSeparatorLine);
}

void print_report_header(const char* name) {
    if (print_is_tagged_output())
        print_to_output_stream("<%s_report>\n\n", name != nullptr ? name : "");
    else
        print_to_output_stream("%s", kSeparatorLine);
}

void print_report_trailer(const char* name) {
    if (print_is_tagged_output())
        print_to_output_stream("</%s_report>\n\n", name != nullptr ? name : "");
    else
        print_to_output_stream("%s", kSeparatorLine);
}

void print_line_separator() {
    if (!print_is_tagged_output()) print_to_output_stream("%s", kSeparatorLine);
}

extern "C" {

void jobctl_print_tag(const char* name, int open) {
    if (print_is_tagged_output()) {
        std::string tag = tag_name(name);
        print_to_output_stream(open ? "<%s>\n" : "</%s>\n", tag.c_str());
        return;
    }
    if (!open) return;
    PlainLabel label = plain_label(name);
    print_to_output_stream("%c%-26s:\n", label.first, label.rest.c_str());
}

int jobctl_print_val_no_tag(const char* value) {
    return print_to_output_stream("%-27s- %s\n", " ", value != nullptr ? value : "");
}

void jobctl_print_formated_string(const char* name, const char* value) {
    if (print_is_tagged_output()) {
        // One buffer per thread: a value line is the most frequent print.
        thread_local std::string line;
        line.assign(1, '<');
        append_tag_name(&line, name);
        size_t tag_end = line.size();
        line += '>';
        append_escaped(&line, value);
        line += "</";
        line.append(line, 1, tag_end - 1);
        line += ">\n";
        print_line(line);
        return;
    }
    PlainLabel label = plain_label(name);
    print_to_output_stream("%c%-26s: %s\n", label.first, label.rest.c_str(),
                           value != nullptr ? value : "");
}

void jobctl_print_formated_int(const char* name, int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    jobctl_print_formated_string(name, text);
}

// Formats without a cap: a value longer than any buffer is printed whole.
void jobctl_print_formated(const char* name, const char* format, ...) {
    if (format == nullptr) return;
    char* value = nullptr;
    va_list args;
    va_start(args, format);
    int length = vasprintf(&value, format, args);
    va_end(args);
    if (length < 0) {
        err_set_error(MSG_GEN_MEMORY, "jobctl_print_formated", "jobctl_print_utilities", __LINE__);
        return;
    }
    jobctl_print_formated_string(name, value);
    std::free(value);
}

int jobctl_print_set_tagged_output(int value) {
    g_tagged_output.store(value, std::memory_order_relaxed);
    return value;
}

int jobctl_set_under_parse(int value) {
    g_under_parse.store(value, std::memory_order_relaxed);
    return value;
}

}  // extern "C"
