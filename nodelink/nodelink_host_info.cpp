// Host information: drives and directory trees of a controller or, through
// it, of a satellite; the satellite's version and information; the
// controller's clock; management information and performance data.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nodelink_internal.h"
#include "nodelink_query.h"

using namespace nodelink;

namespace {

constexpr int kDefaultDriveMask = 26;
constexpr size_t kMaxPerformValue = 51;
constexpr const char* kNullSession = "NULL session was passed";

bool copy_text(const std::string& text, char** out, const char* function) {
    return dup_out(text, out, function);
}

// Fills a drive entry from the elements that follow its name, up to code 10.
bool read_drive(cvm_message* m, nodelink_drive* drive, const char* function) {
    int16_t code = 0;
    while (next_code(m, &code) && code != API_END_OF_STRUCT) {
        std::string text;
        bool ok = true;
        if (code == API_ANSWER_DRIVE_KIND) {
            ok = drive == nullptr || get_int(m, &drive->kind);
            if (drive == nullptr) ok = cvm_skip_element(m);
        } else if (code == API_ANSWER_DRIVE_FSTYPE || code == API_ANSWER_DRIVE_VOLNAME) {
            ok = get_string(m, &text);
            if (ok && drive != nullptr) {
                char** field =
                    code == API_ANSWER_DRIVE_FSTYPE ? &drive->fs_type : &drive->volume_name;
                std::free(*field);
                *field = nullptr;
                ok = copy_text(text, field, function);
            }
        } else {
            ok = skip_unknown(m, code);
        }
        if (!ok) return false;
    }
    return true;
}

int get_remote_drives(nodelink_session* session, nodelink_session* satellite, int mask,
                      nodelink_drive* drives, int* count, const char* function) {
    if (session == nullptr) return param_error(function, "session");
    if (drives == nullptr || count == nullptr) return param_error(function, "drives");
    *count = 0;
    if (satellite != nullptr && !version_at_least(session, 2023))
        return refuse_action("browsing the satellite drives");
    Message message;
    cvm_message* m = nullptr;
    int32_t announced = 0;
    int request = satellite != nullptr ? API_REQUEST_SAT_DRIVES_LIST : API_REQUEST_DRIVES_LIST;
    int answer = satellite != nullptr ? API_ANSWER_SAT_DRIVES_LIST : API_ANSWER_DRIVES_LIST;
    bool ok = prepare_query(message, API_REQUEST_QUERY, request) && (m = message.get()) &&
              (satellite == nullptr || add_satellite_credentials(session, satellite, m)) &&
              cvm_set_int(m, API_REQUEST_DRIVE_TYPE_MASK, static_cast<uint32_t>(mask)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) && expect_code(m, answer) &&
              read_int(m, API_ANSWER_DRIVES_NUMBER, &announced);
    for (int32_t i = 0; ok && i < announced; ++i) {
        std::string name;
        if (!read_string(m, API_ANSWER_DRIVE_NAME, &name)) return 0;
        nodelink_drive* drive = nullptr;
        if (*count < NODELINK_MAX_DRIVES) {
            drive = &drives[*count];
            *drive = nodelink_drive{};
            if (!copy_text(name, &drive->name, function)) return 0;
            ++*count;
        } else {
            NL_TRACE("%s : drive %s left out, the array is full\n", function, name.c_str());
        }
        ok = read_drive(m, drive, function);
    }
    return ok ? 1 : 0;
}

bool read_tree_entry(cvm_message* m, nodelink_tree_entry* entry, const char* function) {
    int16_t code = 0;
    while (next_code(m, &code) && code != API_END_OF_STRUCT) {
        std::string text;
        int flag = 0;
        bool ok = true;
        switch (code) {
            case API_ANSWER_FILE_NAME:
                ok = get_string(m, &text);
                if (ok) {
                    std::free(entry->name);
                    entry->name = nullptr;
                    ok = copy_text(text, &entry->name, function);
                }
                break;
            case API_ANSWER_FILE_LEVEL:
                ok = get_int(m, &entry->level);
                break;
            case API_ANSWER_FILE_KIND:
                ok = get_int(m, &entry->kind);
                break;
            case API_ANSWER_FILE_SIZE:
                ok = get_string(m, &text);
                // The size text keeps its first 63 characters.
                if (ok) std::snprintf(entry->size, sizeof entry->size, "%s", text.c_str());
                break;
            case API_ANSWER_FILE_TIME:
                ok = get_int(m, &entry->modification_time);
                break;
            case API_ANSWER_FILE_HAS_CHILDREN:
                ok = cvm_get_bool(m, &flag);
                entry->has_children = flag;
                break;
            default:
                ok = skip_unknown(m, code);
        }
        if (!ok) return false;
    }
    return true;
}

// With more attributes a satellite must itself know them.
bool satellite_knows_attributes(nodelink_session* session, nodelink_session* satellite) {
    double version = 0;
    if (!nodelink_get_satellite_version(session, satellite, &version)) {
        err_add_error(ERR_UNSUPPORTED, "browsing the satellite", "center");
        return false;
    }
    if (version * 1000 + 0.5 >= 2023) return true;
    return refuse_action("browsing the satellite, including extra properties, ");
}

int get_remote_tree(nodelink_session* session, nodelink_session* satellite, const char* root,
                    int levels, int file_kind, int follow_links, int more_attributes,
                    nodelink_tree_entry** entries, int* count, const char* function) {
    if (session == nullptr) return param_error(function, "session");
    if (root == nullptr) return param_error(function, "root");
    if (entries == nullptr || count == nullptr) return param_error(function, "tree");
    *entries = nullptr;
    *count = 0;
    if (satellite != nullptr) {
        if (!version_at_least(session, 2023)) return refuse_action("browsing the satellite");
        if (more_attributes && !satellite_knows_attributes(session, satellite)) return 0;
    }
    Message message;
    cvm_message* m = nullptr;
    int32_t announced = 0;
    int request = satellite != nullptr ? API_REQUEST_SAT_FILES_LIST : API_REQUEST_FILES_LIST;
    int answer = satellite != nullptr ? API_ANSWER_SAT_FILES_LIST : API_ANSWER_FILES_LIST;
    bool ok = prepare_query(message, API_REQUEST_QUERY, request) &&
              cvm_set_string((m = message.get()), API_REQUEST_ROOT_DIR, root) &&
              cvm_set_int(m, API_REQUEST_LEVELS, static_cast<uint32_t>(levels)) &&
              cvm_set_int(m, API_REQUEST_FILE_KIND, static_cast<uint32_t>(file_kind)) &&
              cvm_set_int(m, API_REQUEST_FOLLOW_LINKS, static_cast<uint32_t>(follow_links)) &&
              cvm_set_bool(m, API_REQUEST_MORE_ATTRIBUTES, more_attributes) &&
              (satellite == nullptr || add_satellite_credentials(session, satellite, m)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) && expect_code(m, answer) &&
              read_int(m, API_ANSWER_FILES_NUMBER, &announced) && plausible_count(m, announced);
    if (!ok) return 0;
    if (announced == 0) return 1;
    auto* array = static_cast<nodelink_tree_entry*>(
        std::calloc(static_cast<size_t>(announced), sizeof(nodelink_tree_entry)));
    if (array == nullptr) return memory_error(function, __LINE__);
    // What was filled stays with the caller even when the answer breaks off.
    *entries = array;
    *count = announced;
    for (int32_t i = 0; i < announced; ++i) {
        if (!read_tree_entry(m, &array[i], function)) return 0;
    }
    return 1;
}

int perform_error(nodelink_session* session, const char* function) {
    return session == nullptr ? param_error(function, kNullSession) : 1;
}

// The elements of a performance answer after its values: the bounds.
bool read_bounds(cvm_message* m, int16_t code, int* lower, int* upper) {
    do {
        int32_t value = 0;
        bool ok = true;
        if (code == API_ANSWER_QUERY_PERFORM_LOWER || code == API_ANSWER_QUERY_PERFORM_UPPER) {
            ok = get_int(m, &value);
            int* bound = code == API_ANSWER_QUERY_PERFORM_LOWER ? lower : upper;
            if (ok && bound != nullptr) *bound = value;
        } else {
            ok = skip_unknown(m, code);
        }
        if (!ok) return false;
    } while (next_code(m, &code));
    return true;
}

// A value's text as a number; false when it is none.
bool perform_value(const std::string& text, double* value) {
    if (text.empty() || text.size() > kMaxPerformValue) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && errno == 0;
}

// A newline-separated text as a string list.
bool split_lines(const std::string& text, char*** list) {
    *list = nullptr;
    if (!ml_init_list(0, list)) return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!ml_add_element(list, line.c_str())) return false;
        start = end + 1;
    }
    return true;
}

bool read_list(cvm_message* m, int code, char*** list) {
    std::string text;
    return read_string(m, code, &text) && split_lines(text, list);
}

}  // namespace

int nodelink_get_controller_drives_ex(nodelink_session* session, int mask, nodelink_drive* drives,
                                      int* count) {
    return get_remote_drives(session, nullptr, mask, drives, count,
                             "nodelink_get_controller_drives_ex");
}

int nodelink_get_controller_drives(nodelink_session* session, nodelink_drive* drives, int* count) {
    return get_remote_drives(session, nullptr, kDefaultDriveMask, drives, count,
                             "nodelink_get_controller_drives");
}

int nodelink_get_satellite_drives_ex(nodelink_session* session, nodelink_session* satellite_session,
                                     int mask, nodelink_drive* drives, int* count) {
    if (satellite_session == nullptr)
        return param_error("nodelink_get_satellite_drives_ex", "satellite_session");
    return get_remote_drives(session, satellite_session, mask, drives, count,
                             "nodelink_get_satellite_drives_ex");
}

int nodelink_get_satellite_drives(nodelink_session* session, nodelink_session* satellite_session,
                                  nodelink_drive* drives, int* count) {
    return nodelink_get_satellite_drives_ex(session, satellite_session, kDefaultDriveMask, drives,
                                            count);
}

int nodelink_free_drives_array(nodelink_drive* drives, int count) {
    if (drives == nullptr) return 1;
    for (int i = 0; i < count && i < NODELINK_MAX_DRIVES; ++i) {
        std::free(drives[i].name);
        std::free(drives[i].fs_type);
        std::free(drives[i].volume_name);
        drives[i] = nodelink_drive{};
    }
    return 1;
}

int nodelink_get_controller_tree(nodelink_session* session, const char* root, int levels,
                                 int file_kind, int follow_links, int more_attributes,
                                 nodelink_tree_entry** entries, int* count) {
    return get_remote_tree(session, nullptr, root, levels, file_kind, follow_links, more_attributes,
                           entries, count, "nodelink_get_controller_tree");
}

int nodelink_get_satellite_tree(nodelink_session* session, nodelink_session* satellite_session,
                                const char* root, int levels, int file_kind, int follow_links,
                                int more_attributes, nodelink_tree_entry** entries, int* count) {
    if (satellite_session == nullptr)
        return param_error("nodelink_get_satellite_tree", "satellite_session");
    return get_remote_tree(session, satellite_session, root, levels, file_kind, follow_links,
                           more_attributes, entries, count, "nodelink_get_satellite_tree");
}

int nodelink_free_controller_tree(nodelink_tree_entry** entries, int count) {
    if (entries == nullptr || *entries == nullptr) return 1;
    for (int i = 0; i < count; ++i) std::free((*entries)[i].name);
    std::free(*entries);
    *entries = nullptr;
    return 1;
}

namespace {

void free_name_list(char** names, int count) {
    if (names == nullptr) return;
    for (int i = 0; i < count && names[i] != nullptr; ++i) std::free(names[i]);
    std::free(names);
}

// The names of the host's hosts file (query 22), in file order, as a
// NULL-terminated array of heap strings. The announced count and the
// names sent must agree: an answer with fewer or more is refused whole.
int get_host_names(nodelink_session* session, char*** names, int* count, const char* function) {
    if (session == nullptr) return param_error(function, "session");
    if (names == nullptr) return param_error(function, "names");
    if (count == nullptr) return param_error(function, "count");
    *names = nullptr;
    *count = 0;
    Message message;
    cvm_message* m = nullptr;
    int32_t announced = 0;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_HOSTS_LIST) &&
              exchange(session, (m = message.get())) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_HOSTS_LIST) &&
              read_int(m, API_ANSWER_HOSTS_NUMBER, &announced) && plausible_count(m, announced);
    if (!ok) return 0;
    auto* list =
        static_cast<char**>(std::calloc(static_cast<size_t>(announced) + 1, sizeof(char*)));
    if (list == nullptr) return memory_error(function, __LINE__);
    for (int32_t i = 0; ok && i < announced; ++i) {
        std::string name;
        ok = read_string(m, API_ANSWER_HOST_NAME, &name) && dup_out(name, &list[i], function);
    }
    int16_t code = 0;
    if (ok && next_code(m, &code) && code == API_ANSWER_HOST_NAME) {
        NL_TRACE("%s : more host names than the %d announced\n", function, announced);
        protocol_error();
        ok = false;
    }
    if (!ok) {
        free_name_list(list, announced);
        return 0;
    }
    *names = list;
    *count = announced;
    return 1;
}

}  // namespace

int nodelink_get_host_list(nodelink_session* session, char*** names, int* count) {
    return get_host_names(session, names, count, "nodelink_get_host_list");
}

int nodelink_free_host_list(char** names, int count) {
    free_name_list(names, count);
    return 1;
}

int nodelink_get_licensed_satellite_list(nodelink_session* session, char*** names, int* count) {
    return get_host_names(session, names, count, "nodelink_get_licensed_satellite_list");
}

int nodelink_free_licensed_satellite_list(char** names, int count) {
    free_name_list(names, count);
    return 1;
}

int nodelink_get_satellite_version(nodelink_session* session, nodelink_session* satellite_session,
                                   double* version) {
    const char* function = "nodelink_get_satellite_version";
    if (session == nullptr) return param_error(function, "session");
    if (satellite_session == nullptr) return param_error(function, "satellite_session");
    if (version == nullptr) return param_error(function, "version");
    Message message;
    cvm_message* m = nullptr;
    std::string text;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_GET_SAT_VERSION) &&
              add_satellite_credentials(session, satellite_session, (m = message.get())) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_SAT_VERSION) &&
              read_string(m, API_ANSWER_SAT_VERSION_STRING, &text);
    if (!ok) return 0;
    *version = std::strtod(text.c_str(), nullptr);
    return 1;
}

int nodelink_get_satellite_info(nodelink_session* session, nodelink_session* satellite_session,
                                char** buffer, int* length) {
    const char* function = "nodelink_get_satellite_info";
    if (session == nullptr) return param_error(function, "session");
    if (satellite_session == nullptr) return param_error(function, "satellite_session");
    if (buffer == nullptr) return param_error(function, "buffer");
    if (length == nullptr) return param_error(function, "buffer size");
    Message message;
    cvm_message* m = nullptr;
    std::string info;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_GET_SAT_INFO) &&
              add_satellite_credentials(session, satellite_session, (m = message.get())) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              read_void(m, API_ANSWER_SAT_INFO, &info) && terminated_copy(info, buffer, function);
    if (!ok) return 0;
    *length = static_cast<int>(info.size());
    return 1;
}

int nodelink_get_controller_time(nodelink_session* session, int* time, int* minutes_from_gmt,
                                 int* daylight_saving) {
    if (session == nullptr) return param_error("nodelink_get_controller_time", "session");
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_CONTROLLER_TIME) &&
              cvm_set_bool((m = message.get()), API_REQUEST_MINUTES_FROM_GMT, 1) &&
              cvm_set_bool(m, API_REQUEST_SERVER_IS_DST, 1) && exchange(session, m) &&
              expect_code(m, API_ANSWER_QUERY) && expect_code(m, API_ANSWER_CONTROLLER_TIME) &&
              read_time_facts(session, m, time, minutes_from_gmt, daylight_saving, false);
    return ok ? 1 : 0;
}

int nodelink_set_manage_info(nodelink_session* session, int version, const void* buffer,
                             int length) {
    const char* function = "nodelink_set_manage_info";
    if (!perform_error(session, function)) return 0;
    if (buffer == nullptr || length < 0) return param_error(function, "buffer");
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_SET_MANAGE) &&
              cvm_set_int((m = message.get()), API_REQUEST_SET_MANAGE_VERSION,
                          static_cast<uint32_t>(version)) &&
              cvm_set_void(m, API_REQUEST_SET_MANAGE_DATA, buffer, static_cast<uint32_t>(length)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_SET_MANAGE);
    if (!ok) return 0;
    if (version != 2) return 1;
    std::string refusal;
    bool present = false;
    if (!read_string(m, API_ANSWER_SET_MANAGE_ERROR, &refusal, &present)) return 0;
    if (!present) return 1;
    err_set_error(ERR_GENERAL, refusal.c_str());
    return 0;
}

int nodelink_get_manage_info(nodelink_session* session, int* version, char** buffer, int* length) {
    const char* function = "nodelink_get_manage_info";
    if (!perform_error(session, function)) return 0;
    if (version == nullptr || buffer == nullptr || length == nullptr)
        return param_error(function, "buffer");
    Message message;
    cvm_message* m = nullptr;
    int32_t got = 0;
    std::string data;
    bool ok =
        prepare_query(message, API_REQUEST_QUERY, API_REQUEST_GET_MANAGE) &&
        cvm_set_int((m = message.get()), API_REQUEST_GET_MANAGE_VERSION,
                    static_cast<uint32_t>(*version)) &&
        exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
        expect_code(m, API_ANSWER_GET_MANAGE) && read_int(m, API_ANSWER_MANAGE_VERSION, &got) &&
        read_void(m, API_ANSWER_MANAGE_DATA, &data) && terminated_copy(data, buffer, function);
    if (!ok) return 0;
    *version = got;
    *length = static_cast<int>(data.size());
    return 1;
}

int nodelink_query_perform_data(nodelink_session* session, const char* counter_path, int* lower,
                                int* upper, double** values, int* count) {
    const char* function = "nodelink_query_perform_data";
    if (!perform_error(session, function)) return 0;
    if (counter_path == nullptr || lower == nullptr || upper == nullptr || values == nullptr ||
        count == nullptr)
        return param_error(function, "counter");
    *values = nullptr;
    *count = 0;
    Message message;
    cvm_message* m = nullptr;
    int32_t announced = 0;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_QUERY_PERFORM) &&
              cvm_set_string((m = message.get()), API_REQUEST_QUERY_PERFORM_QUERY, counter_path) &&
              cvm_set_int(m, API_REQUEST_QUERY_PERFORM_LOWER, static_cast<uint32_t>(*lower)) &&
              cvm_set_int(m, API_REQUEST_QUERY_PERFORM_UPPER, static_cast<uint32_t>(*upper)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_QUERY_PERFORM) &&
              read_int(m, API_ANSWER_PERFORM_COUNT, &announced) && plausible_count(m, announced);
    if (!ok) return 0;
    double* array = nullptr;
    if (announced > 0) {
        array = static_cast<double*>(std::calloc(static_cast<size_t>(announced), sizeof(double)));
        if (array == nullptr) return memory_error(function, __LINE__);
    }
    int16_t code = 0;
    int32_t read = 0;
    bool more = true;
    bool pending = false;  // a code read whose element is still ahead
    for (; read < announced; ++read) {
        std::string text;
        if (!(more = next_code(m, &code))) break;
        if (code != API_ANSWER_PERFORM_VALUE || !get_string(m, &text)) {
            pending = true;
            break;
        }
        if (!perform_value(text, &array[read])) break;
    }
    // From the first value that cannot be read, all are -1.0.
    for (int32_t i = read; i < announced; ++i) array[i] = -1.0;
    if (more && !pending) more = next_code(m, &code);
    if (more && !read_bounds(m, code, lower, upper)) {
        std::free(array);
        return 0;
    }
    *values = array;
    *count = announced;
    return 1;
}

int nodelink_get_perform_logs(nodelink_session* session, char*** logs, char*** descriptions,
                              char*** scales) {
    const char* function = "nodelink_get_perform_logs";
    if (!perform_error(session, function)) return 0;
    if (logs == nullptr || descriptions == nullptr || scales == nullptr)
        return param_error(function, "lists");
    *logs = *descriptions = *scales = nullptr;
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_GET_PERFORM_LOGS) &&
              exchange(session, (m = message.get())) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_GET_PERFORM_LOGS) &&
              read_list(m, API_ANSWER_GET_PERFORM_LOG_LIST, logs) &&
              read_list(m, API_ANSWER_GET_PERFORM_DESC_LIST, descriptions) &&
              read_list(m, API_ANSWER_GET_PERFORM_SCALE_LIST, scales);
    if (ok) return 1;
    for (char*** list : {logs, descriptions, scales}) {
        ml_free(*list);
        *list = nullptr;
    }
    return 0;
}

int nodelink_get_perform_cnts_insts(nodelink_session* session, const char* object, char*** counters,
                                    char*** instances) {
    const char* function = "nodelink_get_perform_cnts_insts";
    if (!perform_error(session, function)) return 0;
    if (object == nullptr || *object == '\0')
        return param_error(function, "empty performance object name was passed");
    if (counters == nullptr || instances == nullptr) return param_error(function, "lists");
    *counters = *instances = nullptr;
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_GET_PERFORM_CNT_INSTS) &&
              cvm_set_string((m = message.get()), API_REQUEST_GET_PERFORM_OBJ, object) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_GET_PERFORM_CNT_INSTS) &&
              read_list(m, API_ANSWER_PERFORM_COUNTERS, counters);
    int16_t code = 0;
    // The instances are there only for objects that have them.
    if (ok && next_code(m, &code) && code == API_ANSWER_PERFORM_INSTANCES) {
        std::string text;
        ok = get_string(m, &text) && split_lines(text, instances);
    }
    if (ok) return 1;
    ml_free(*counters);
    ml_free(*instances);
    *counters = *instances = nullptr;
    return 0;
}

int nodelink_get_perform_objs(nodelink_session* session, char*** objects) {
    const char* function = "nodelink_get_perform_objs";
    if (!perform_error(session, function)) return 0;
    if (objects == nullptr) return param_error(function, "objects");
    *objects = nullptr;
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_GET_PERFORM_OBJS) &&
              exchange(session, (m = message.get())) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_GET_PERFORM_OBJS) &&
              read_list(m, API_ANSWER_PERFORM_OBJECTS, objects);
    if (ok) return 1;
    ml_free(*objects);
    *objects = nullptr;
    return 0;
}
