// Result files of the metabase scripts: "name=value" lines read into a
// result record, the judgement of a record for the operation that ran, and
// the handlers of the snapshot and transform scripts that the job engine
// runs itself.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "metabase/mb_internal.h"

namespace kt::mb {
namespace {

// Result lines pass through a reader that fills a caller-owned record, and the record's status
// then decides between success and an error stack built from the texts the script left. A line
// with no known name is taken as more of the message before it, so the order of lines matters.
// Reading comes first, with an optional second file if the first cannot be read, then the
// judgement, then the snapshot's own checks on key and key type. The record owns its heap texts,
// and one function frees them and nulls the pointers, so repeated clean-up on different paths does
// no harm.
constexpr const char* kCorrupted = "Metabase script result file is corrupted.\n";
constexpr int kKeyTypeMax = 5;

struct KindMessage {
    int code;
    const char* word;
};

// The IISMB message and the word of the generated texts of each kind.
KindMessage kind_message(int kind) {
    // The kind is used directly as the index, so the order of the rows must match the MB_KIND_
    // values. With seven rows, kinds 0 to 6 are found here; a negative kind or 7 and above falls
    // through to the general message.
    static constexpr KindMessage kKinds[] = {
        {kErrTools, "validation"}, {kErrBrws, "browse"},          {kErrSnp, "snapshot"},
        {kErrCreate, "creation"},  {kErrTrans, "transformation"}, {kErrImp, "import"},
        {kErrDel, "deletion"},
    };
    if (kind >= 0 && kind < static_cast<int>(sizeof kKinds / sizeof kKinds[0])) return kKinds[kind];
    return {kErrGen, "general"};
}

// Which message a line without a name of its own continues.
enum class Continued { kNothing, kSystem, kAdvanced };

// A message of the record, grown piece by piece with its reserved length.
struct GrowingText {
    // Points at the record's own field, so the text outlives the reader and is released with the
    // record. Length and reset are handed over by address and keep their values from one piece to
    // the next.
    char** text;
    int length = 0;
    int reset = 1;

    bool add(const std::string& piece) {
        std::string line = " " + piece;
        return add_to_error_msgs_str(text, &length, line.c_str(), &reset) != 0;
    }
};

class ResultReader {
  public:
    // Stores addresses inside the record, which must therefore stay in place for as long as the
    // reader is used.
    explicit ResultReader(mb_script_res* record)
        : record_(record), system_{&record->sys_message}, advanced_{&record->advanced_message} {}

    // False with the reason on the stack.
    bool line(const std::string& text) {
        // Only the first equals sign splits: "a=b=c" gives the name "a" and the value "b=c". A
        // line without one gets an empty name, which matches nothing in take() and so can only
        // continue a message.
        size_t equals = text.find('=');
        std::string name = equals == std::string::npos ? "" : text.substr(0, equals);
        std::string value = equals == std::string::npos ? text : text.substr(equals + 1);
        // An empty value neither counts nor ends a continuation.
        if (equals != std::string::npos && value.empty()) return true;
        int taken = take(name, value);
        if (taken < 0) return false;
        if (taken > 0) return true;
        // The whole line is added, not just the value. After "sSysErrMsgText=Cannot open", a line
        // "path=x" is message text that happens to hold an equals sign, and it must not lose
        // "path". With no message open, the line is dropped without an error.
        if (continued_ == Continued::kSystem) return system_.add(text);
        if (continued_ == Continued::kAdvanced) return advanced_.add(text);
        return true;
    }

  private:
    // 1 when the name is one of the record's, 0 when it is not, -1 on a
    // failure.
    int take(const std::string& name, const std::string& value) {
        const char* n = name.c_str();
        // Starting from kNothing means that a known name other than the two message texts closes
        // an open message, so later unnamed lines are no longer added to it.
        Continued next = Continued::kNothing;
        bool ok = true;
        if (strcasecmp(n, "Version") == 0) {
            ok = copy_fitting(value, record_->version, sizeof record_->version);
        } else if (strcasecmp(n, "STATUS") == 0) {
            // Anything but SUCCESS, in whatever case, becomes 0. The -1 set before reading
            // therefore survives only when no STATUS line with a value was met.
            record_->status = strcasecmp(value.c_str(), "SUCCESS") == 0 ? 1 : 0;
        } else if (strcasecmp(n, "bMetaElemFound") == 0) {
            record_->element_found = number(value) != 0 ? 1 : 0;
        } else if (strcasecmp(n, "sMetabaseKey") == 0) {
            ok = copy_fitting(value, record_->metabase_key, sizeof record_->metabase_key);
        } else if (strcasecmp(n, "iMetabaseKeyType") == 0) {
            record_->key_type = number(value);
        } else if (strcasecmp(n, "iSysErrorNumber") == 0) {
            record_->sys_error_number = number(value);
        } else if (strcasecmp(n, "iSysFacilityErrorCode") == 0) {
            record_->sys_facility_error_code = number(value);
        } else if (strcasecmp(n, "iSysErrorCode") == 0) {
            record_->sys_error_code = number(value);
        } else if (strcasecmp(n, "sSysErrMsgName") == 0) {
            // A repeated line replaces the earlier name, so the old copy is freed first.
            std::free(record_->sys_error_name);
            record_->sys_error_name = strdup(value.c_str());
            if (record_->sys_error_name == nullptr)
                return err_add_error(ERR_GEN_MEMORY, "read_metabase_script_result_file", kModule,
                                     __LINE__),
                       -1;
        } else if (strcasecmp(n, "sSysErrMsgText") == 0) {
            ok = system_.add(value);
            next = Continued::kSystem;
        } else if (strcasecmp(n, "sAdvancedErrMsgText") == 0) {
            advanced_.reset = 1;  // only the last explanation counts
            ok = advanced_.add(value);
            next = Continued::kAdvanced;
        } else {
            // Leaves before continued_ is touched: an unknown name has to keep the open message
            // open, because line() is about to add the text to it.
            return 0;
        }
        continued_ = next;
        return ok ? 1 : -1;
    }

    // A key or version that does not fit would be read cut, naming
    // something else: the file is refused instead.
    static bool copy_fitting(const std::string& value, char* target, size_t size) {
        // Equality is refused too, since the terminator needs a byte: a 16-byte target takes at
        // most 15 characters.
        if (value.size() >= size) {
            err_set_error(ERR_GEN_GENERAL, kCorrupted);
            return false;
        }
        std::memcpy(target, value.c_str(), value.size() + 1);
        return true;
    }

    // Leading decimal digits (with a sign); none gives 0.
    static int32_t number(const std::string& value) {
        errno = 0;
        long parsed = std::strtol(value.c_str(), nullptr, 10);
        // Large values are clamped, not wrapped. Where long has 64 bits, a plain cast would turn
        // 4294967297 into 1, which would pass the snapshot's key type check; clamped to INT_MAX it
        // is refused there.
        if (parsed > INT_MAX) return INT_MAX;
        if (parsed < INT_MIN) return INT_MIN;
        return static_cast<int32_t>(parsed);
    }

    mb_script_res* record_;
    GrowingText system_;
    GrowingText advanced_;
    Continued continued_ = Continued::kNothing;
};

void close_stream(FILE* stream) {
    gf_fclose(stream);
}

bool read_lines(FILE* stream, mb_script_res* record) {
    // One reader for the whole file, because the open message has to be remembered from line to
    // line.
    ResultReader reader(record);
    std::vector<char> line(KEYTABLES_INPUT_LINE_SIZE);
    for (;;) {
        int end_of_file = 0;
        if (!get_one_trimmed_input_line(line.data(), &end_of_file, stream, 1)) return false;
        if (end_of_file) return true;
        if (!reader.line(line.data())) return false;
    }
}

// Drops one trailing line feed.
std::string without_line_feed(const char* text) {
    // The text must not be null; callers test it with is_empty() first. Only one line feed goes,
    // so "x\n\n" keeps its first.
    std::string copy = text;
    if (!copy.empty() && copy.back() == '\n') copy.pop_back();
    return copy;
}

bool is_empty(const char* text) {
    return text == nullptr || *text == '\0';
}

}  // namespace
}  // namespace kt::mb

using namespace kt::mb;

extern "C" {

KEYTABLES_API void free_metabase_script_result(mb_script_res* record) {
    // Only the three heap texts are released. Status, numbers, key and version stay readable
    // afterwards, which the snapshot handler relies on.
    if (record == nullptr) return;
    for (char** text : {&record->sys_error_name, &record->sys_message, &record->advanced_message}) {
        std::free(*text);
        *text = nullptr;
    }
}

KEYTABLES_API int extract_param_and_value(const char* line, char separator, char* name,
                                          size_t name_size, char* value, size_t value_size) {
    if (line == nullptr || name == nullptr || value == nullptr || name_size == 0 ||
        value_size == 0) {
        err_set_error(ERR_GEN_PARAMS, "extract_param_and_value",
                      line == nullptr                     ? "buffer"
                      : name == nullptr || name_size == 0 ? "curr_param_name"
                                                          : "curr_param_value");
        return 0;
    }
    // Both outputs are emptied before the lengths are checked, so a refusal leaves empty strings
    // and not old contents. The line must not share memory with either output, as it is read only
    // after these writes.
    name[0] = '\0';
    value[0] = '\0';
    const char* found = std::strchr(line, separator);
    // Without a separator the name stays empty and the whole line becomes the value. With '=',
    // "a=b=c" gives "a" and "b=c".
    size_t name_length = found == nullptr ? 0 : static_cast<size_t>(found - line);
    const char* rest = found == nullptr ? line : found + 1;
    size_t value_length = std::strlen(rest);
    if (name_length >= name_size || value_length >= value_size) {
        err_set_error(ERR_GEN_PARAMS, "extract_param_and_value",
                      name_length >= name_size ? "curr_param_name" : "curr_param_value");
        return 0;
    }
    std::memcpy(name, line, name_length);
    name[name_length] = '\0';
    std::memcpy(value, rest, value_length + 1);
    return 1;
}

KEYTABLES_API int read_metabase_script_result_file(const char* file, mb_script_res* record) {
    if (file == nullptr || record == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "read_metabase_script_result_file",
                      file == nullptr ? "result_file_name" : "lp_mb_script_res");
        return 0;
    }
    err_clear_error_stack();
    std::unique_ptr<FILE, void (*)(FILE*)> stream(gf_noninheritfopen(file, "r"), close_stream);
    if (stream == nullptr) {
        err_set_system_error(0);
        err_add_error(kErrOpenFile, file);
        return 0;
    }
    // Frees what an earlier read left, so the record must be zero-initialised or previously
    // filled, never raw memory. This happens only once the file is open: if opening fails, the
    // record is left as it was.
    free_metabase_script_result(record);
    *record = mb_script_res{};
    // Marks that no status has been seen. A file that ends with this value still in place, because
    // it is empty, cut short or has only "STATUS=", is refused below as corrupted.
    record->status = -1;
    bool read = read_lines(stream.get(), record);
    stream.reset();
    if (read && record->status == -1) {
        err_set_error(ERR_GEN_GENERAL, kCorrupted);
        read = false;
    }
    if (!read) free_metabase_script_result(record);
    return read ? 1 : 0;
}

KEYTABLES_API int check_metabase_script_result(mb_script_res* record, int kind) {
    if (record == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "check_metabase_script_result", "lp_mb_script_res");
        return 0;
    }
    // The stack is emptied even on success, so after a failure it holds nothing but the reasons
    // taken from this record.
    err_clear_error_stack();
    if (record->status == 1) return 1;
    KindMessage message = kind_message(kind);
    bool system = !is_empty(record->sys_message);
    bool advanced = !is_empty(record->advanced_message);
    if (system) {
        // The system's error under the script's own explanation.
        std::string entry = "WJ_" + std::to_string(record->sys_facility_error_code) + "_" +
                            std::to_string(record->sys_error_code) + "SYS-E-ERRMSG, " +
                            without_line_feed(record->sys_message);
        err_add_text_error(entry.c_str());
    }
    if (advanced) err_add_error(message.code, without_line_feed(record->advanced_message).c_str());
    if (!system && !advanced) {
        // Keeps a failure from ending with an empty stack when the script gave no text. Kind 1
        // yields "IIS Metabase browse error, no data on failure reason".
        std::string text =
            std::string("IIS Metabase ") + message.word + " error, no data on failure reason\n";
        err_set_error(message.code, text.c_str());
    }
    return 0;
}

KEYTABLES_API int handle_result_intern(const char* result_file, const char* alternate_file,
                                       mb_script_res* record, int kind) {
    if (result_file == nullptr || record == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "handle_result_intern",
                      result_file == nullptr ? "result_file_name" : "lp_mb_script_res");
        return 0;
    }
    // The alternate file is tried only when this one cannot be read or is corrupted. A readable
    // file that reports a failure is final and goes straight to the judgement.
    if (!read_metabase_script_result_file(result_file, record)) {
        if (is_empty(alternate_file)) return 0;
        // A script that could not write its result may still have said it
        // on its output; the first file's failure is what counts otherwise.
        std::string first_failure = saved_error_text();
        // The first failure was saved because the second read clears the error stack. It is put
        // back whether the alternate file is absent or unusable.
        if (!gf_file_exist_no_error(alternate_file) ||
            !read_metabase_script_result_file(alternate_file, record)) {
            restore_error_text(first_failure);
            return 0;
        }
    }
    // On success the texts stay in the record and the caller must free them; a record judged as
    // failed is emptied here.
    if (check_metabase_script_result(record, kind)) return 1;
    free_metabase_script_result(record);
    return 0;
}

KEYTABLES_API int handle_snapshot_result_with_alternate_res_fn(const char* result_file,
                                                               const char* alternate_file,
                                                               mb_snap_res* result) {
    if (result_file == nullptr || result == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "handle_snapshot_result_with_alternate_res_fn",
                      result_file == nullptr ? "result_file_name" : "lp_mb_snap_res");
        return 0;
    }
    *result = mb_snap_res{};
    mb_script_res record{};
    if (!handle_result_intern(result_file, alternate_file, &record, MB_KIND_SNAPSHOT)) return 0;
    // Only fixed-size fields are needed from here on, so the texts can go now and the returns
    // below need no clean-up.
    free_metabase_script_result(&record);
    result->element_found = record.element_found;
    if (record.metabase_key[0] == '\0') {
        err_set_error(kErrSnp, "IIS Metabase snapshot produced an illegal metabase key.\n");
        return 0;
    }
    // Copies by the size of the target, so both key arrays must have the same size; change them
    // together.
    std::memcpy(result->metabase_key, record.metabase_key, sizeof result->metabase_key);
    // Stored before the range check, so a refused snapshot still leaves its key and bad type in
    // the result. Callers may rely on the result only when 1 is returned.
    result->key_type = record.key_type;
    if (record.key_type < 0 || record.key_type > kKeyTypeMax) {
        std::string text = "IIS Metabase snapshot produced an illegal metabase key type <" +
                           std::to_string(record.key_type) + ">.\n";
        err_set_error(kErrSnp, text.c_str());
        return 0;
    }
    return 1;
}

KEYTABLES_API int handle_snapshot_result(const char* result_file, mb_snap_res* result) {
    // A null alternate name means no second attempt: the first read failure is returned as it
    // stands.
    return handle_snapshot_result_with_alternate_res_fn(result_file, nullptr, result);
}

KEYTABLES_API int handle_transform_result_with_alternate_res_fn(const char* result_file,
                                                                const char* alternate_file) {
    mb_script_res record{};
    int result = handle_result_intern(result_file, alternate_file, &record, MB_KIND_TRANSFORM);
    // Needed after success, and harmless after a failed judgement, which has already freed the
    // texts and nulled their pointers.
    free_metabase_script_result(&record);
    return result;
}

KEYTABLES_API int handle_transform_result(const char* result_file) {
    return handle_transform_result_with_alternate_res_fn(result_file, nullptr);
}

}  // extern "C"
