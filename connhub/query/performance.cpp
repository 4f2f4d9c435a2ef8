// Performance data for the consoles' charts: which objects, counters and
// instances this host has (from the performance definition file when it
// fixes the lists, else from the host's counters), which counter paths the
// sampler keeps, and one path's sampled values within a time window, read
// from the sampler's ring files.
#include "query/performance.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "keytables.h"
#include "perfcounters.h"
#include "query/query.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

enum PerformanceCode : int16_t {
    API_ANSWER_PERFORM_LOGS = 1081,
    API_ANSWER_PERFORM_PATHS = 1082,
    API_ANSWER_PERFORM_DESCRIPTIONS = 1083,
    API_ANSWER_PERFORM_SCALES = 1084,
    API_REQUEST_QUERY_PERFORM_QUERY = 1086,
    API_REQUEST_QUERY_PERFORM_LOWER = 1087,
    API_REQUEST_QUERY_PERFORM_UPPER = 1088,
    API_ANSWER_QUERY_PERFORM = 1089,
    API_ANSWER_PERFORM_COUNT = 1090,
    API_ANSWER_PERFORM_VALUE = 1091,
    API_ANSWER_PERFORM_LOWER = 1092,
    API_ANSWER_PERFORM_UPPER = 1093,
    API_ANSWER_PERFORM_OBJS = 1095,
    API_ANSWER_PERFORM_OBJ_LIST = 1096,
    API_REQUEST_GET_PERFORM_OBJ = 1098,
    API_ANSWER_PERFORM_CNTS_INSTS = 1099,
    API_ANSWER_PERFORM_CNT_LIST = 1100,
    API_ANSWER_PERFORM_INST_LIST = 1101,
};

// Performance definition file.
constexpr int32_t kPredefinedObjects = 1;
constexpr int32_t kUseObjectList = 2;
constexpr int32_t kPredefinedCounters = 11;
constexpr int32_t kPredefinedInstances = 12;
constexpr int32_t kUseObjectItems = 13;
// Performance file.
constexpr int32_t kPaths = 1;
constexpr int32_t kDescriptions = 2;
constexpr int32_t kScales = 3;
constexpr int32_t kFileNames = 31;

constexpr size_t kLongestObjectList = 2047;
constexpr size_t kValueSlot = 63;  // a value text keeps its 64-byte slot's room

std::string text_of(const char* value) {
    return value != nullptr ? value : "";
}

bool exists(const std::string& path) {
    return !path.empty() && gf_file_exist_no_error(path.c_str()) == 1;
}

// A multi-line field as one text, its lines joined by "\n"; false when it
// holds nothing.
bool joined(conf_handle* handle, const char* section, int32_t constant, std::string* text) {
    char* value = nullptr;
    int read = section != nullptr ? conf_get_ml_string_field_by_section_as_string_with_sep(
                                        handle, section, constant, &value, "\n")
                                  : conf_get_ml_string_field_by_const_as_string_with_sep(
                                        handle, constant, &value, "\n");
    if (!read) {
        err_clear_error_stack();
        return false;
    }
    text->assign(value != nullptr ? value : "");
    cv_free(&value);
    return !text->empty();
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
}

// ---- objects, counters and instances -----------------------------------------

bool object_list(std::string* text) {
    std::string def_file = text_of(keytables_get_performance_def_file_name());
    int32_t use_list = 0;
    if (exists(def_file)) {
        support::ConfFile definitions;
        std::string objects;
        if (definitions.read(def_file, get_PerformanceDefTable(), get_Num_PerformanceDef()) &&
            conf_get_bool_field_by_const(definitions.handle(), kUseObjectList, &use_list) &&
            joined(definitions.handle(), nullptr, kPredefinedObjects, &objects)) {
            *text = objects.substr(0, kLongestObjectList);
        }
        err_clear_error_stack();
    }
    if (!use_list) *text = listed(vxperf::objects());
    if (text->empty()) err_add_error(GEN_GENERAL, "no performance objects are listed");
    return !text->empty();
}

bool object_items(const std::string& object, std::string* counters, std::string* instances) {
    std::string def_file = text_of(keytables_get_performance_def_file_name());
    if (exists(def_file)) {
        support::ConfFile definitions;
        int32_t use_list = 0;
        if (definitions.create(get_PerformanceDefTable(), get_Num_PerformanceDef()) &&
            conf_set_section(definitions.handle(), object.c_str(), get_PerformanceObjDefTable() + 1,
                             get_Num_PerformanceObjDef() - 1) &&
            conf_read_file_to_handle(definitions.handle(), def_file.c_str()) &&
            conf_get_bool_field_by_section(definitions.handle(), object.c_str(), kUseObjectItems,
                                           &use_list) &&
            use_list) {
            joined(definitions.handle(), object.c_str(), kPredefinedCounters, counters);
            joined(definitions.handle(), object.c_str(), kPredefinedInstances, instances);
            return true;
        }
        err_clear_error_stack();
    }
    std::vector<std::string> names;
    if (!vxperf::counters(object, &names)) {
        err_add_error(GEN_GENERAL,
                      "The specified object could not be found on the specified machine.");
        return false;
    }
    *counters = listed(names);
    vxperf::instances(object, &names);
    *instances = listed(names);
    return true;
}

// ---- sampled values ----------------------------------------------------------

bool query_perform_data_intern(const std::string& path, Window* window,
                               std::vector<std::string>* values) {
    std::string file = text_of(keytables_get_performance_file_name());
    support::ConfFile performance;
    std::vector<std::string> paths;
    std::vector<std::string> rings;
    if (!exists(file)) {
        err_add_error(GEN_GENERAL, "no performance data is kept on this host");
        return false;
    }
    // The sampler rewrites the file under the cf lock while it runs.
    if (!performance.create(get_PerformanceTable(), get_Num_Performance()) ||
        !conf_set_table(performance.handle(), get_PerformanceSamplingTable(),
                        get_Num_PerformanceSampling()) ||
        !conf_set_lock_use_on_handle(performance.handle(), 1) ||
        !conf_read_file_to_handle(performance.handle(), file.c_str()) ||
        !performance.get_lines(kPaths, &paths) || !performance.get_lines(kFileNames, &rings)) {
        return false;
    }
    std::string ring_file;
    for (size_t i = 0; i < paths.size() && i < rings.size(); ++i) {
        if (paths[i] == path) {
            ring_file = rings[i];
            break;
        }
    }
    if (ring_file.empty()) {
        err_add_error(GEN_GENERAL, ("counter path <" + path + "> is not sampled").c_str());
        return false;
    }
    fifo_handle* ring = fifo_create_from_file(ring_file.c_str());
    if (ring == nullptr) {
        err_add_error(GEN_GENERAL, ("cannot open the samples of <" + path + ">").c_str());
        return false;
    }
    read_perform_samples(ring, window, values);
    fifo_destroy(ring, 0);
    return true;
}

}  // namespace

// A ring record: " <time>,<value> " in up to 30 bytes. False for a
// record without a leading time.
bool parse_sample(const char* record, size_t width, int32_t* time, std::string* value) {
    std::string text(record, strnlen(record, width));
    char parsed[64] = {};
    int fields = std::sscanf(text.c_str(), " %d,%63s ", time, parsed);
    if (fields < 1) return false;
    value->assign(fields == 2 ? parsed : "-1");
    return true;
}

// Walks the ring from the newest record back; keeps the values inside the
// window and narrows it to the times kept.
void read_perform_samples(fifo_handle* ring, Window* window, std::vector<std::string>* values) {
    // The sampler's records are short texts: a wider file is not its ring.
    constexpr int kWidestRecord = 1024;
    int width = fifo_width(ring);
    if (width <= 0 || width > kWidestRecord) return;
    std::vector<char> record(static_cast<size_t>(width) + 1, '\0');
    int32_t earliest = 0;
    int32_t latest = 0;
    for (int slot = fifo_last(ring); slot != -1; slot = fifo_prev(ring, slot)) {
        std::fill(record.begin(), record.end(), '\0');
        int32_t time = 0;
        std::string value;
        if (!fifo_elt(ring, slot, record.data()) ||
            !parse_sample(record.data(), static_cast<size_t>(width), &time, &value)) {
            continue;
        }
        if ((window->upper != 0 && time > window->upper) ||
            (window->lower != 0 && time < window->lower)) {
            continue;
        }
        values->push_back(value.substr(0, kValueSlot));
        if (values->size() == 1 || time < earliest) earliest = time;
        if (values->size() == 1 || time > latest) latest = time;
    }
    if (!values->empty()) {
        window->lower = earliest;
        window->upper = latest;
    }
}

int handle_get_perform_objs_request(thread_data*, cvm_message*, cvm_message* answer, std::string*) {
    std::string objects;
    if (!object_list(&objects)) return 0;
    return start_ok_answer(answer, API_ANSWER_QUERY) && put_code(answer, API_ANSWER_PERFORM_OBJS) &&
                   put_string(answer, API_ANSWER_PERFORM_OBJ_LIST, objects)
               ? 1
               : 0;
}

int handle_get_perform_cnts_insts_request(thread_data*, cvm_message* request, cvm_message* answer,
                                          std::string*) {
    std::string object;
    bool read = read_fields(request, [&](int16_t code) {
        if (code != API_REQUEST_GET_PERFORM_OBJ) return Field::kUnknown;
        return read_string(request, &object) ? Field::kRead : Field::kFailed;
    });
    if (!read) return 0;
    if (object.empty()) {
        err_add_error(QMTSVR_REQVAL, "performance object");
        return 0;
    }
    std::string counters;
    std::string instances;
    if (!object_items(object, &counters, &instances)) return 0;
    if (counters.empty() && instances.empty()) {
        err_add_error(GEN_GENERAL, ("no counters are listed for <" + object + ">").c_str());
        return 0;
    }
    return start_ok_answer(answer, API_ANSWER_QUERY) &&
                   put_code(answer, API_ANSWER_PERFORM_CNTS_INSTS) &&
                   (counters.empty() ||
                    put_string(answer, API_ANSWER_PERFORM_CNT_LIST, counters)) &&
                   (instances.empty() ||
                    put_string(answer, API_ANSWER_PERFORM_INST_LIST, instances))
               ? 1
               : 0;
}

int handle_get_perform_logs_request(thread_data*, cvm_message*, cvm_message* answer, std::string*) {
    std::string file = text_of(keytables_get_performance_file_name());
    support::ConfFile performance;
    std::string paths;
    std::string descriptions;
    std::string scales;
    if (!exists(file) || !performance.read(file, get_PerformanceTable(), get_Num_Performance()) ||
        !joined(performance.handle(), nullptr, kPaths, &paths)) {
        if (err_get_stack_depth() == 0) {
            err_add_error(GEN_GENERAL, "no counter paths are sampled on this host");
        }
        return 0;
    }
    joined(performance.handle(), nullptr, kDescriptions, &descriptions);
    joined(performance.handle(), nullptr, kScales, &scales);
    return start_ok_answer(answer, API_ANSWER_QUERY) && put_code(answer, API_ANSWER_PERFORM_LOGS) &&
                   put_string(answer, API_ANSWER_PERFORM_PATHS, paths) &&
                   put_string(answer, API_ANSWER_PERFORM_DESCRIPTIONS, descriptions) &&
                   put_string(answer, API_ANSWER_PERFORM_SCALES, scales)
               ? 1
               : 0;
}

int handle_query_perform_data_request(thread_data*, cvm_message* request, cvm_message* answer,
                                      std::string*) {
    std::string path;
    Window window;
    bool read = read_fields(request, [&](int16_t code) {
        switch (code) {
            case API_REQUEST_QUERY_PERFORM_QUERY:
                return read_string(request, &path) ? Field::kRead : Field::kFailed;
            case API_REQUEST_QUERY_PERFORM_LOWER:
                return read_int(request, &window.lower) ? Field::kRead : Field::kFailed;
            case API_REQUEST_QUERY_PERFORM_UPPER:
                return read_int(request, &window.upper) ? Field::kRead : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
    if (!read) return 0;
    if (path.empty()) {
        err_add_error(QMTSVR_REQVAL, "counter path");
        return 0;
    }
    std::vector<std::string> values;
    if (!query_perform_data_intern(path, &window, &values)) return 0;
    bool ok = start_ok_answer(answer, API_ANSWER_QUERY) &&
              put_code(answer, API_ANSWER_QUERY_PERFORM) &&
              put_int(answer, API_ANSWER_PERFORM_COUNT, static_cast<int64_t>(values.size()));
    for (size_t i = 0; ok && i < values.size(); ++i) {
        ok = put_string(answer, API_ANSWER_PERFORM_VALUE, values[i]);
    }
    return ok && put_int(answer, API_ANSWER_PERFORM_LOWER, window.lower) &&
                   put_int(answer, API_ANSWER_PERFORM_UPPER, window.upper)
               ? 1
               : 0;
}

}  // namespace connhub
