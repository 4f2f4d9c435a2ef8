// Small decisions the job engine, the connection server and the rollback
// tools share: is a snapshot list complete, is a recording directory
// allowed, which name does the recorder use, and a few helpers.
#include <strings.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "utils/settings.h"

namespace {

constexpr const char* kModule = "core_utils";

// Job file keys.
enum : int32_t {
    kTargetDir = 55,
    kRollbackEnabled = 1151,
    kRecordingDir = 1152,
};
constexpr int32_t kScannerExitMessage = 32;  // "Multi Line Exit Message"

bool starts_with(const char* text, const char* head) {
    return std::strncmp(text, head, std::strlen(head)) == 0;
}

// A time value of a snapshot list: 16 hexadecimal digits (high half, then
// low half, in 100 ns units) in the long format, up to 8 (seconds) in the
// short one; nothing but blanks may follow.
bool parse_list_time(const char* text, bool long_format, uint64_t* value) {
    size_t digits = std::strspn(text, "0123456789abcdefABCDEF");
    if (digits == 0 || (long_format ? digits != 16 : digits > 8)) return false;
    for (const char* rest = text + digits; *rest != '\0'; ++rest) {
        if (*rest != ' ' && *rest != '\t') return false;
    }
    *value = std::strtoull(std::string(text, digits).c_str(), nullptr, 16);
    return true;
}

// A line of the list as the producer wrote it: the line end goes, the rest
// of the line stays whole however long it is.
void drop_line_end(char* line, ssize_t* length) {
    if (*length > 0 && line[*length - 1] == '\n') line[--*length] = '\0';
    if (*length > 0 && line[*length - 1] == '\r') line[--*length] = '\0';
}

struct ListScan {
    bool error_status = false;
    bool long_format = false;
    uint64_t start = 0;
    uint64_t end = 0;
    char* errors = nullptr;
    int errors_length = 0;
    int reset = 1;

    ~ListScan() { std::free(errors); }
    bool add_error(const char* text) {
        return add_to_error_msgs_str(&errors, &errors_length, text, &reset) != 0;
    }
};

enum class LineVerdict { kGoOn, kEnd, kCorrupt, kNoMemory };

LineVerdict scan_line(ListScan& scan, const char* line) {
    if (starts_with(line, "END")) return LineVerdict::kEnd;
    if (scan.error_status) {
        std::string continued = std::string(" ") + line;
        if (!scan.add_error(continued.c_str())) return LineVerdict::kNoMemory;
    }
    if (starts_with(line, "status=")) {
        if (strncasecmp(line + 7, "ERROR", 5) == 0) {
            if (!scan.add_error("Error during snapshot generation")) return LineVerdict::kNoMemory;
            scan.error_status = true;
        }
    } else if (starts_with(line, "time_format=")) {
        scan.long_format = strncasecmp(line + 12, "long", 4) == 0;
    } else if (starts_with(line, "snapshot_start_time=")) {
        if (!parse_list_time(line + 20, scan.long_format, &scan.start))
            return LineVerdict::kCorrupt;
    } else if (starts_with(line, "snapshot_end_time=")) {
        if (!parse_list_time(line + 18, scan.long_format, &scan.end)) return LineVerdict::kCorrupt;
    }
    return LineVerdict::kGoOn;
}

int snapshot_duration(const ListScan& scan) {
    if (scan.long_format) {
        if ((scan.start >> 32) == 0 || (scan.end >> 32) == 0) return -1;
        return static_cast<int>(static_cast<int64_t>(scan.end / 10000000) -
                                static_cast<int64_t>(scan.start / 10000000));
    }
    if (scan.start == 0 || scan.end == 0) return -1;
    return static_cast<int>(static_cast<int64_t>(scan.end) - static_cast<int64_t>(scan.start));
}

bool set_heap_text(const char* text, char** target) {
    *target = strdup(text);
    return *target != nullptr;
}

}  // namespace

extern "C" {

KEYTABLES_API int check_list_header(const char* list, int* duration) {
    err_clear_error_stack();
    if (duration != nullptr) *duration = -1;
    if (list == nullptr || duration == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "check_list_header", list == nullptr ? "list" : "duration");
        return 0;
    }
    if (!gf_file_exist_no_error(list)) {
        err_set_error(GF_ERR_NOFILEFND, list);
        err_add_error(ERR_GEN_GENERAL, "Failed to find local snapshot");
        return 0;
    }
    FILE* stream = gf_noninheritfopen(list, "r");
    if (stream == nullptr) {
        err_set_system_error(0);
        err_add_error(GF_ERR_OPEN, list);
        return 0;
    }
    ListScan scan;
    char* line = nullptr;
    size_t capacity = 0;
    bool first = true;
    bool read_failed = false;
    LineVerdict verdict = LineVerdict::kGoOn;
    for (;;) {
        errno = 0;
        ssize_t length = getline(&line, &capacity, stream);
        if (length < 0) {
            read_failed = ferror(stream) != 0;
            break;
        }
        drop_line_end(line, &length);
        if (first && starts_with(line, "INCOM")) {
            std::free(line);
            std::fclose(stream);
            err_add_text_error("Error during snapshot generation - list is incomplete\n");
            return 0;
        }
        first = false;
        verdict = scan_line(scan, line);
        if (verdict != LineVerdict::kGoOn) break;
    }
    std::free(line);
    std::fclose(stream);
    if (verdict == LineVerdict::kNoMemory)
        return kt::memory_error("check_list_header", kModule, __LINE__);
    if (verdict == LineVerdict::kCorrupt) {
        err_add_text_error("Master/Slave file corrupted\n");
        return 0;
    }
    if (read_failed) {
        err_add_text_error("Snapshot file corrupt\n");
        return 0;
    }
    if (scan.errors != nullptr && scan.errors[0] != '\0') {
        size_t length = std::strlen(scan.errors);
        if (scan.errors[length - 1] == '\n') scan.errors[length - 1] = '\0';
        err_add_text_error(scan.errors);
    }
    *duration = snapshot_duration(scan);
    return scan.error_status ? 0 : 1;
}

KEYTABLES_API int add_to_error_msgs_str(char** text, int* length, const char* line, int* reset) {
    if (line == nullptr || text == nullptr || length == nullptr || reset == nullptr) return 0;
    if (*reset == 1) {
        std::free(*text);
        *text = nullptr;
        *length = 0;
    }
    size_t used = *text != nullptr ? std::strlen(*text) : 0;
    size_t wanted = static_cast<size_t>(*length) + std::strlen(line) + 2;
    // The reserved length only grows by what each line needs, so it always
    // holds the text, its line ends and the terminator.
    char* grown = static_cast<char*>(std::realloc(*text, wanted));
    if (grown == nullptr) return kt::memory_error("add_to_error_msgs_str", kModule, __LINE__);
    if (*reset == 1) {
        std::memset(grown, 0, wanted);
        used = 0;
        *reset = 0;
    }
    *text = grown;
    *length = static_cast<int>(wanted);
    std::memcpy(grown + used, line, std::strlen(line));
    used += std::strlen(line);
    grown[used++] = '\n';
    grown[used] = '\0';
    return 1;
}

KEYTABLES_API int check_rec_dir_validity(int rollback_enabled, const char* recording_dir,
                                         const char* target_dir, int case_sensitive, int* valid) {
    if (valid == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "check_rec_dir_validity", "valid");
        return 0;
    }
    *valid = 1;
    if (!rollback_enabled) return 1;
    char separator = target_dir != nullptr && target_dir[0] == '/' ? '/' : '\\';
    int inside = 0;
    if (!str_is_sub_dir_with_case_sensitive_and_equal_option(target_dir, recording_dir,
                                                             case_sensitive, separator, 1, &inside))
        return 0;
    if (inside) {
        err_set_error(ERR_GEN_GENERAL,
                      "The recording directory cannot be located in the target directory.");
        *valid = 0;
    }
    return 1;
}

KEYTABLES_API int check_recording_dir_validity(conf_handle* job, int case_sensitive, int* valid) {
    if (job == nullptr || valid == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "check_recording_dir_validity",
                      job == nullptr ? "cf" : "valid");
        return 0;
    }
    *valid = 1;
    int32_t enabled = 0;
    if (!conf_get_bool_field_by_const(job, kRollbackEnabled, &enabled)) {
        new_dbg_str(0x1, "check_recording_dir_validity : failed to get RPL_ROLLBACK_ENABLED\n");
        return 0;
    }
    if (!enabled) return 1;
    char* recording_dir = nullptr;
    char* target_dir = nullptr;
    if (!conf_get_string_field_by_const(job, kRecordingDir, &recording_dir)) {
        new_dbg_str(0x1,
                    "check_recording_dir_validity : failed to get RPL_ROLLBACK_RECORDING_DIR\n");
        return 0;
    }
    if (!conf_get_string_field_by_const(job, kTargetDir, &target_dir)) {
        new_dbg_str(0x1, "check_recording_dir_validity : failed to get RPL_TARGET_DIR\n");
        return 0;
    }
    return check_rec_dir_validity(enabled, recording_dir != nullptr ? recording_dir : "",
                                  target_dir != nullptr ? target_dir : "", case_sensitive, valid);
}

KEYTABLES_API int convert_replace_to_transfer(const char* file, char** buffer, int* length) {
    if (file == nullptr || buffer == nullptr || length == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "convert_replace_to_transfer",
                      file == nullptr ? "file" : "buffer");
        return 0;
    }
    *buffer = nullptr;
    *length = 0;
    FILE* stream = gf_noninheritfopen(file, "r");
    if (stream == nullptr) {
        err_set_system_error(0);
        err_add_error(CONF_ERR_FILE_OPEN, file);
        return 0;
    }
    std::string text;
    char* line = nullptr;
    size_t capacity = 0;
    bool ok = true;
    try {
        for (ssize_t got; (got = getline(&line, &capacity, stream)) >= 0;) {
            // Lines as a text-mode read gives them: CR LF becomes LF.
            if (got >= 2 && line[got - 2] == '\r' && line[got - 1] == '\n') {
                line[got - 2] = '\n';
                --got;
            }
            if (line[0] == 'R') line[0] = 'T';
            text.append(line, static_cast<size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::free(line);
    std::fclose(stream);
    if (!ok || !set_heap_text(text.c_str(), buffer))
        return kt::memory_error("convert_replace_to_transfer", kModule, __LINE__);
    *length = static_cast<int>(std::strlen(*buffer));
    return 1;
}

KEYTABLES_API int get_scanner_error(const char* dir, char** text) {
    if (dir == nullptr || text == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "get_scanner_error", dir == nullptr ? "dir" : "text");
        return 0;
    }
    *text = nullptr;
    std::string file = std::string(dir) + "/dirwatch.cf";
    if (!gf_file_exist_no_error(file.c_str())) {
        new_dbg_str(0x1, "get_scanner_error : no scanner parameter file <%s>\n", file.c_str());
        return 0;
    }
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return 0;
    int ok = conf_set_table(handle, GetScannerTable(), GetScannerNum()) &&
             conf_read_file_to_handle(handle, file.c_str()) &&
             conf_get_ml_string_field_by_const_as_string(handle, kScannerExitMessage, text);
    conf_free_handle(&handle);
    return ok;
}

KEYTABLES_API int get_recorder_unique_str(const char* unique_dir, const char* job_id,
                                          int schedule_type, char separator, char* name,
                                          size_t size) {
    if (unique_dir == nullptr || name == nullptr || (schedule_type != 0 && job_id == nullptr)) {
        err_set_error(ERR_GEN_PARAMS, "get_recorder_unique_str",
                      name == nullptr ? "name" : "unique_dir");
        return 0;
    }
    int needed = schedule_type != 0
                     ? std::snprintf(name, size, "%s%c%s", unique_dir, separator, job_id)
                     : std::snprintf(name, size, "%s", unique_dir);
    // A cut name would lead the recorder into another job's records.
    if (needed < 0 || static_cast<size_t>(needed) >= size) {
        if (size > 0) name[0] = '\0';
        err_set_error(ERR_GEN_GENERAL, "the recorder's unique name does not fit its buffer");
        return 0;
    }
    return 1;
}

KEYTABLES_API int detect_user_and_domain(const char* combined, char** user, char** domain) {
    if (user == nullptr || domain == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "detect_user_and_domain",
                      user == nullptr ? "user" : "domain");
        return 0;
    }
    std::free(*user);
    std::free(*domain);
    *user = nullptr;
    *domain = nullptr;
    std::string user_part = combined != nullptr ? combined : "";
    std::string domain_part;
    if (size_t at = user_part.rfind('_'); at != std::string::npos) {
        domain_part = user_part.substr(at + 1);
        user_part.erase(at);
        if (domain_part == "%") domain_part.clear();
    }
    if (!set_heap_text(user_part.c_str(), user) || !set_heap_text(domain_part.c_str(), domain)) {
        std::free(*user);
        *user = nullptr;
        return kt::memory_error("detect_user_and_domain", kModule, __LINE__);
    }
    return 1;
}

KEYTABLES_API int is_user_mode(void) {
    return 0;
}

KEYTABLES_API int is_velmaxon_system(void) {
    return 0;
}

}  // extern "C"
