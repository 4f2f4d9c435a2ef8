// Typed accessors of job.cf fields.
#include "run/cf_fields.h"

#include <cstdlib>

#include "platform/partial_name.h"
#include "run/job_keys.h"

namespace jobengine {

// On failure the caller's vector keeps its old contents. A null array or a count of 0 or less
// gives an empty vector, as both ends of the range are then the same pointer.
bool read_int_list(conf_handle* job, int32_t key, std::vector<int32_t>* values) {
    int32_t* array = nullptr;
    int32_t count = 0;
    if (!conf_get_ml_int_field_by_const(job, key, &array, &count)) return false;
    values->assign(array, array + (count > 0 && array ? count : 0));
    return true;
}

bool write_int_list(conf_handle* job, int32_t key, const std::vector<int32_t>& values) {
    return conf_set_ml_int_field_by_const(job, key, values.data(),
                                          static_cast<int32_t>(values.size()), nullptr) != 0;
}

// The engine's list ends with a null pointer, and a null list reads as no lines. The vector is
// cleared only after the read has succeeded.
bool read_lines(conf_handle* job, int32_t key, std::vector<std::string>* lines) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(job, key, &list)) return false;
    lines->clear();
    for (char** line = list; line && *line; ++line) lines->emplace_back(*line);
    return true;
}

// Line feeds stand only between lines: "a", "" and "b" become "a\n\nb", with none at the end.
bool read_lines_as_text(conf_handle* job, int32_t key, std::string* text) {
    std::vector<std::string> lines;
    if (!read_lines(job, key, &lines)) return false;
    text->clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text->push_back('\n');
        text->append(lines[i]);
    }
    return true;
}

// The pointers borrow the strings' own storage, so they hold only while the lines are unchanged.
// The closing null marks the end, and an empty vector passes just that.
bool write_lines(conf_handle* job, int32_t key, const std::vector<std::string>& lines) {
    std::vector<char*> list;
    for (const std::string& line : lines) list.push_back(const_cast<char*>(line.c_str()));
    list.push_back(nullptr);
    return conf_set_ml_string_field_by_const(job, key, list.data(), nullptr) != 0;
}

bool read_big(conf_handle* job, int32_t key, uint64_t* value) {
    cvbn count{};
    cvbn* place = &count;
    if (!conf_get_big_int_field_by_const(job, key, &place)) return false;
    *value = uint64_t{count.high} * 1000000u + count.low;
    return true;
}

// The value is handed over as its lower and upper 32 bits, lower first: 5000000000 goes in as
// 705032704 and 1.
bool write_big(conf_handle* job, int32_t key, uint64_t value) {
    cvbn count{};
    if (!cvbn_set64(&count, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)))
        return false;
    return conf_set_big_int_field_by_const(job, key, &count) != 0;
}

std::string join_path(const std::string& directory, const std::string& name) {
    // An empty directory must not turn a relative name into one below "/", and a closing "/" is
    // not doubled.
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string error_text() {
    const char* text = err_get_error_msg();
    // A std::string must not be built from a null pointer, hence the empty text.
    return text ? text : "";
}

std::string job_partial_tag(conf_handle* job) {
    std::string name;
    if (!read_text(job, jcf::kReplicationName, &name)) return "";
    return vx::platform::partial_tag(name);
}

}  // namespace jobengine
