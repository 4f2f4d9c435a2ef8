// Small typed accessors of job.cf fields for the engine's own code: texts
// come back as std::string (a missing text reads as empty), and every call
// says with its result whether the cf engine could do it.
#pragma once

#include <baselib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run/job_keys.h"

namespace jobengine {

inline bool read_text(conf_handle* job, int32_t key, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(job, key, &text)) return false;
    *value = text ? text : "";
    return true;
}

inline bool read_int(conf_handle* job, int32_t key, int32_t* value) {
    return conf_get_int_field_by_const(job, key, value) != 0;
}

// The number of transfer streams a job asks for, at most kMostTransferStreams: the engine numbers
// and watches that many streams, so a job file asking for more gets no list that nobody would
// watch.
inline constexpr int32_t kMostTransferStreams = 100;
inline bool read_configured_streams(conf_handle* job, int32_t* count) {
    if (conf_get_int_field_by_const(job, jcf::kTransferMultiStreamsNumber, count) == 0)
        return false;
    if (*count > kMostTransferStreams) *count = kMostTransferStreams;
    return true;
}

inline bool read_bool(conf_handle* job, int32_t key, bool* value) {
    int32_t flag = 0;
    if (!conf_get_bool_field_by_const(job, key, &flag)) return false;
    *value = flag != 0;
    return true;
}

bool read_int_list(conf_handle* job, int32_t key, std::vector<int32_t>* values);
bool write_int_list(conf_handle* job, int32_t key, const std::vector<int32_t>& values);
// A multi-line text field joined with line feeds.
bool read_lines_as_text(conf_handle* job, int32_t key, std::string* text);
bool read_lines(conf_handle* job, int32_t key, std::vector<std::string>* lines);
bool write_lines(conf_handle* job, int32_t key, const std::vector<std::string>& lines);
// Large counts through their decimal text.
bool read_big(conf_handle* job, int32_t key, uint64_t* value);
bool write_big(conf_handle* job, int32_t key, uint64_t value);

inline bool write_text(conf_handle* job, int32_t key, const std::string& value) {
    return conf_set_string_field_by_const(job, key, value.c_str()) != 0;
}
inline bool write_int(conf_handle* job, int32_t key, int32_t value) {
    return conf_set_int_field_by_const(job, key, value) != 0;
}
inline bool write_bool(conf_handle* job, int32_t key, bool value) {
    return conf_set_bool_field_by_const(job, key, value ? 1 : 0) != 0;
}

// "/"-joined path in the controller's own form.
std::string join_path(const std::string& directory, const std::string& name);

// The error stack as one text ("" when empty).
std::string error_text();

// The tag the job's partial copies carry in their names, made from the
// job's name (every run of the job has the same); "" when the name cannot
// be read.
std::string job_partial_tag(conf_handle* job);

}  // namespace jobengine
