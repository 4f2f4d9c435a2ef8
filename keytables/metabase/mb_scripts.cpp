// The metabase operations: create, import and delete an element, browse the
// local metabase and check the host's tools, each by running its script
// under the script host. Create, import and delete take their work from a
// parameter cf file, hand it to the script as a parameter file of
// "name=value" lines in the working directory, and read the script's
// result file (its output, in the log file, when the result is missing).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib.h"
#include "baselib/path_names.h"
#include "keytables.h"
#include "metabase/mb_internal.h"
#include "platform/registry.h"

namespace kt::mb {
namespace {

namespace registry = vx::platform::registry;

constexpr int kIisVersionUnknown = 0;
constexpr int kIisVersionTooOld = 1;
constexpr int kIisVersionRequired = 6;

constexpr size_t kShortTextMax = 255;  // working directory, XML file, web site id
constexpr size_t kLongTextMax = 7800;  // names, keys, physical directory

constexpr int32_t kWorkingDir = 1;  // in each parameter table
constexpr int32_t kResultFileLine = -1;
constexpr int kRunUserImage = 10;

// One line of a script's parameter file: its name and the parameter cf's
// field it carries (kResultFileLine: the result file's full name).
struct ParamLine {
    const char* name;
    int32_t constant;
};

constexpr ParamLine kCreateLines[] = {
    {"iMbCreateElemType", 2},
    {"sMbCreateElemName", 3},
    {"sMbCreateElemKey", 4},
    {"iMbCreateElemKeyType", 5},
    {"sMbCreateElemPhysicalDir", 6},
    {"bMbCreateWsUseSpecifiedIdOnCreate", 7},
    {"sMbCreateWsIdOnCreate", 8},
    {"bMbCreateWsContinueOnIdFailure", 9},
    {"sMbCreateResFn", kResultFileLine},
    {"bMbCreateDebugOn", 10},
};

constexpr ParamLine kImportLines[] = {
    {"iMetabaseImportElementType", 2},
    {"sImportSrcMetabaseName", 3},
    {"sImportSrcMetabaseKey", 4},
    {"iImportSrcMetabaseKeyType", 5},
    {"sImportTrgtMetabaseName", 6},
    {"sImportTrgtMetabaseKey", 7},
    {"iImportTrgtMetabaseKeyType", 8},
    {"iImportLogic", 9},
    {"bImportIncludeChildren", 10},
    {"bImportIncludeInheritedProperties", 11},
    {"bStartElementAfterImport", 12},
    {"bRestartIIsAfterImport", 13},
    {"sImportXmlFileName", 14},
    {"sMbImportResFn", kResultFileLine},
    {"bImportDebugOn", 15},
    {"bAll", 17},
};

constexpr ParamLine kDeleteLines[] = {
    {"iMetabaseDeleteElementType", 2},
    {"sDeleteMetabaseElementName", 3},
    {"sDeleteMetabaseElementKey", 4},
    {"iDeleteMetabaseElementKeyType", 5},
    {"sMbDeleteResFn", kResultFileLine},
    {"bDeleteDebugOn", 6},
    {"bAll", 8},
};

// What tells create, import and delete apart.
struct Operation {
    const char* function;
    const cf_key_def* (*table)();
    int32_t (*rows)();
    const char* params_argument;
    int32_t preserve;    // "Preserve Files"
    int32_t short_text;  // a field of at most 255 characters besides the working directory
    int32_t xml_name;    // the import's XML file, made absolute; -1 for none
    const char* params_file;
    const char* result_file;
    const char* log_file;
    const ParamLine* lines;
    size_t line_count;
    int kind;
    const char* failure;
    const char* (*script)();
};

template <size_t N>
constexpr size_t count_of(const ParamLine (&)[N]) {
    return N;
}

constexpr Operation kCreate{"keytables_iis_metabase_create",
                            GetIIsMetabaseCreateTable,
                            GetIIsMetabaseCreateNum,
                            "create_params_cf_name",
                            VX_CREATE_PRESERVE_FILES,
                            VX_CREATE_WS_ID_ON_CREATION,
                            -1,
                            "mb_create_params.rpl",
                            "mb_create_result.rpl",
                            "mb_create_debug.rpl",
                            kCreateLines,
                            count_of(kCreateLines),
                            MB_KIND_CREATE,
                            "Error during IIS Metabase creation.",
                            keytables_get_metabase_create_image_name};

constexpr Operation kImport{"keytables_iis_metabase_import",
                            GetIIsMetabaseImportTable,
                            GetIIsMetabaseImportNum,
                            "import_params_cf_name",
                            VX_IMPORT_PRESERVE_FILES,
                            VX_IMPORT_XML_FILE_NAME,
                            VX_IMPORT_XML_FILE_NAME,
                            "mb_import_params.rpl",
                            "mb_import_result.rpl",
                            "mb_import_debug.rpl",
                            kImportLines,
                            count_of(kImportLines),
                            MB_KIND_IMPORT,
                            "Error during IIS Metabase import.",
                            keytables_get_metabase_import_image_name};

constexpr Operation kDelete{"keytables_iis_metabase_delete",
                            GetIIsMetabaseDeleteTable,
                            GetIIsMetabaseDeleteNum,
                            "delete_params_cf_name",
                            VX_DELETE_PRESERVE_FILES,
                            -1,
                            -1,
                            "mb_delete_params.rpl",
                            "mb_delete_result.rpl",
                            "mb_delete_debug.rpl",
                            kDeleteLines,
                            count_of(kDeleteLines),
                            MB_KIND_DELETE,
                            "Error during IIS Metabase deletion.",
                            keytables_get_metabase_delete_image_name};

constexpr const char* kBrowseFailure = "Error during IIS Metabase browse.";
constexpr const char* kToolsFailure = "Error during IIS Metabase validation.";

// A parameter cf file's fields by constant: strings as text, numbers and
// booleans as numbers (and as their decimal text).
struct Params {
    std::vector<std::string> text;
    std::vector<int32_t> number;
    std::string working_dir;
    bool preserve = false;
};

// The intermediate files of one run.
struct RunFiles {
    std::string params;
    std::string result;
    std::string log;
};

struct ConfDeleter {
    void operator()(conf_handle* handle) const { conf_free_handle(&handle); }
};
using Conf = std::unique_ptr<conf_handle, ConfDeleter>;

Conf bound_handle(const cf_key_def* table, int32_t rows) {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return nullptr;
    Conf owned(handle);
    if (!conf_set_table(handle, table, rows)) return nullptr;
    return owned;
}

std::string without_trailing_slashes(const std::string& path) {
    return vx::names::tidy_root(path, vx::names::Form::kUnix);
}

bool has_dot_dot_component(const std::string& path) {
    return vx::names::climbs(path, vx::names::Form::kUnix);
}

// The XML file to import, inside the working directory: a name that lies
// below it (whole path components) is taken as it is, a relative one is
// joined to it; anything that would leave it is refused.
bool absolute_xml_name(const std::string& working_dir, const std::string& name, std::string* path) {
    std::string base = working_dir == "/" ? "" : working_dir;
    bool inside = name.size() > base.size() + 1 && name.compare(0, base.size(), base) == 0 &&
                  name[base.size()] == '/';
    if (!has_dot_dot_component(name) && (inside || (!name.empty() && name[0] != '/'))) {
        *path = inside ? name : base + "/" + name;
        return true;
    }
    std::string text =
        "XML file name <" + name + "> lies outside the working directory <" + working_dir + ">";
    err_set_error(ERR_GEN_GENERAL, text.c_str());
    return false;
}

bool read_field(conf_handle* handle, const cf_key_def& row, const Operation& op, Params* params) {
    auto index = static_cast<size_t>(row.constant);
    if (row.type == CF_TYPE_STRING) {
        char* value = nullptr;
        if (!conf_get_string_field_by_const(handle, row.constant, &value)) return false;
        params->text[index] = value != nullptr ? value : "";
        size_t limit = row.constant == kWorkingDir || row.constant == op.short_text ? kShortTextMax
                                                                                    : kLongTextMax;
        if (params->text[index].size() > limit) {
            std::string text = std::string("value of <") + row.key_name + "> longer than " +
                               std::to_string(limit) + " characters";
            err_set_error(ERR_GEN_GENERAL, text.c_str());
            return false;
        }
        return true;
    }
    int32_t value = 0;
    int read = row.type == CF_TYPE_BOOL ? conf_get_bool_field_by_const(handle, row.constant, &value)
                                        : conf_get_int_field_by_const(handle, row.constant, &value);
    if (!read) return false;
    params->number[index] = row.type == CF_TYPE_BOOL ? (value != 0 ? 1 : 0) : value;
    params->text[index] = std::to_string(params->number[index]);
    return true;
}

// read_create_params_from_cf and its import and delete kin.
bool read_params_from_cf(const Operation& op, const char* params_cf, Params* params) {
    Conf handle = bound_handle(op.table(), op.rows());
    if (handle == nullptr || !conf_read_file_to_handle(handle.get(), params_cf)) return false;
    const cf_key_def* rows = op.table();
    auto count = static_cast<size_t>(op.rows());
    params->text.assign(count, "");
    params->number.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].type != CF_TYPE_SECTION && !read_field(handle.get(), rows[i], op, params))
            return false;
    }
    params->working_dir = without_trailing_slashes(params->text[kWorkingDir]);
    if (params->working_dir.empty()) {
        err_set_error(ERR_GEN_PARAMS, "read_params_from_cf", "working_dir");
        return false;
    }
    params->preserve = params->number[static_cast<size_t>(op.preserve)] != 0;
    if (op.xml_name < 0) return true;
    auto xml = static_cast<size_t>(op.xml_name);
    return absolute_xml_name(params->working_dir, params->text[xml], &params->text[xml]);
}

std::string in_dir(const std::string& dir, const char* name) {
    return (dir == "/" ? "" : dir) + "/" + name;
}

// Removes the files unless they are to be kept. A file that cannot be
// removed is only traced, and the error stack holds what it held before,
// as one entry.
void delete_intermediate_files(bool preserve, const std::vector<std::string>& files) {
    std::string kept = saved_error_text();
    if (!preserve) {
        for (const std::string& file : files) {
            if (!file.empty() && unlink(file.c_str()) != 0)
                new_dbg_str(kTraceMask, "delete_intermediate_files : cannot remove <%s>\n",
                            file.c_str());
        }
    }
    restore_error_text(kept);
}

bool file_error(int message, const std::string& path) {
    err_set_system_error(0);
    err_add_error(message, path.c_str());
    return false;
}

// prepare_metabase_create_params_file and its import and delete kin. Each
// field is one line: a value holding a line end would add lines of its
// own, so it is refused.
bool prepare_params_file(const Operation& op, const Params& params, const RunFiles& files) {
    std::string content;
    for (size_t i = 0; i < op.line_count; ++i) {
        const ParamLine& line = op.lines[i];
        const std::string& value = line.constant == kResultFileLine
                                       ? files.result
                                       : params.text[static_cast<size_t>(line.constant)];
        if (value.find_first_of("\r\n") != std::string::npos) {
            std::string text = std::string("value of <") + line.name + "> holds a line end";
            err_set_error(ERR_GEN_GENERAL, text.c_str());
            return false;
        }
        content += std::string(line.name) + "=" + value + "\n";
    }
    // The working directory may be a job directory other users can write
    // to: a planted link must not redirect the file.
    int fd =
        open(files.params.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return file_error(kErrOpenFile, files.params);
    FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        close(fd);
        return file_error(kErrOpenFile, files.params);
    }
    bool written = std::fwrite(content.data(), 1, content.size(), stream) == content.size();
    written = std::fflush(stream) == 0 && written;
    written = std::fclose(stream) == 0 && written;
    return written || file_error(kErrWriteFile, files.params);
}

// Text put between double quotes on a command line, read back as it is.
std::string quoted(const std::string& text) {
    return "\"" + std::string(str_re_escape(text.c_str())) + "\"";
}

std::string script_name(const char* (*getter)()) {
    const char* name = getter();
    return name != nullptr ? name : "";
}

// The script host runs the script in the caller's own context, its output
// into the log file; an aborted job's kill list ends it. When it fails,
// its output says why, if it said anything.
bool run_script(const std::string& parameters, const std::string& log, const char* working_dir) {
    GAhandle handle = -1;
    new_dbg_str(kTraceMask, "run_script : %s %s\n", keytables_get_cscript_image_name(),
                parameters.c_str());
    if (api_run_local_image(1, &handle, kRunUserImage, keytables_get_cscript_image_name(),
                            parameters.c_str(), log.c_str(), nullptr, nullptr, nullptr, working_dir,
                            1))
        return true;
    gf_check_error_in_log(log.c_str());
    return false;
}

// run_metabase_create and its import and delete kin.
bool run_params_script(const Operation& op, const Params& params, const RunFiles& files) {
    std::string parameters =
        "\"//nologo\" " + quoted(script_name(op.script)) + " " + quoted("/params:" + files.params);
    return run_script(parameters, files.log, params.working_dir.c_str());
}

// handle_create_result and its kin: the log stands in for a missing result.
bool handle_operation_result(const std::string& result, const std::string& log, int kind,
                             mb_script_res* record) {
    return handle_result_intern(result.c_str(), log.c_str(), record, kind) != 0;
}

bool write_create_result_to_cf(const mb_script_res& record, const char* result_cf) {
    if (record.metabase_key[0] == '\0') {
        err_set_error(kErrCreate, "IIS Metabase creation produced an illegal metabase key.\n");
        return false;
    }
    Conf handle = bound_handle(GetIIsMetabaseCreateResultTable(), GetIIsMetabaseCreateResultNum());
    return handle != nullptr &&
           conf_set_string_field_by_const(handle.get(), VX_CREATED_IIS_METABASE_KEY,
                                          record.metabase_key) &&
           conf_write(handle.get(), result_cf);
}

// "MajorVersion" of IIS: unknown (not there, or not a 32-bit number), too
// old, or new enough.
int get_iis_version_state() {
    registry::Value value;
    if (registry::get_value(registry::Root::kLocalMachine, "SOFTWARE\\Microsoft\\InetStp",
                            "MajorVersion", &value) != registry::Status::kOk ||
        value.type != registry::kTypeNumber || value.data.size() != sizeof(uint32_t))
        return kIisVersionUnknown;
    uint32_t major = 0;
    std::memcpy(&major, value.data.data(), sizeof major);
    return major < kIisVersionRequired ? kIisVersionTooOld : 2;
}

bool refuse_old_iis() {
    if (get_iis_version_state() != kIisVersionTooOld) return false;
    err_set_error(kErrIisVersion);
    return true;
}

// The script host is there when the registry knows where it is, or when it
// can be started from the search path.
bool check_cscript_can_run() {
    err_clear_error_stack();
    registry::Value value;
    bool known = registry::get_value(registry::Root::kLocalMachine,
                                     "SOFTWARE\\Microsoft\\Windows Scripting Host\\Locations",
                                     "CScript", &value) == registry::Status::kOk;
    if (!known) {
        GAhandle handle = -1;
        known = api_run_local_image(1, &handle, kRunUserImage, keytables_get_cscript_image_name(),
                                    nullptr, nullptr, nullptr, nullptr, nullptr,
                                    keytables_get_temp_dir(), 0) != 0;
    }
    err_clear_error_stack();
    return known;
}

int run_operation(const Operation& op, const char* params_cf, const char* result_cf) {
    if (refuse_old_iis()) return 0;
    if (params_cf == nullptr || (op.kind == MB_KIND_CREATE && result_cf == nullptr)) {
        err_set_error(ERR_GEN_PARAMS, op.function,
                      params_cf == nullptr ? op.params_argument : "create_result_cf_name");
        return 0;
    }
    Params params;
    if (!read_params_from_cf(op, params_cf, &params)) {
        err_add_text_error(op.failure);
        return 0;
    }
    RunFiles files{in_dir(params.working_dir, op.params_file),
                   in_dir(params.working_dir, op.result_file),
                   in_dir(params.working_dir, op.log_file)};
    std::vector<std::string> names{files.params, files.result, files.log};
    // Leftovers of an earlier run go whatever the preserve flag says: an
    // old result file must not pass for this run's.
    delete_intermediate_files(false, names);
    mb_script_res record{};
    bool done = prepare_params_file(op, params, files) && run_params_script(op, params, files) &&
                handle_operation_result(files.result, files.log, op.kind, &record) &&
                (op.kind != MB_KIND_CREATE || write_create_result_to_cf(record, result_cf));
    free_metabase_script_result(&record);
    if (!done) err_add_text_error(op.failure);
    delete_intermediate_files(params.preserve, names);
    return done ? 1 : 0;
}

// New empty files in the temporary directory, one per ending; false (with
// the ones made removed) when one cannot be made.
bool unique_temp_files(const std::vector<const char*>& endings, std::vector<std::string>* names) {
    const char* temp = keytables_get_temp_dir();
    for (const char* ending : endings) {
        char* name = temp != nullptr ? keytables_get_unique_name_in_dir(temp, ending) : nullptr;
        if (name == nullptr) {
            delete_intermediate_files(false, *names);
            names->clear();
            return false;
        }
        names->emplace_back(name);
        keytables_free(&name);
    }
    return true;
}

int browse(char* xml_name, size_t size) {
    if (refuse_old_iis()) return 0;
    std::vector<std::string> names;
    if (!unique_temp_files({"mb_browse_info.xml", "mb_browse_result.rpl", "mb_browse_debug.rpl"},
                           &names)) {
        err_add_text_error(kBrowseFailure);
        return 0;
    }
    const std::string &xml = names[0], &result = names[1], &log = names[2];
    if (xml.size() >= size) {
        err_set_error(ERR_GEN_PARAMS, "keytables_iis_metabase_browse", "size");
        err_add_text_error(kBrowseFailure);
        delete_intermediate_files(false, names);
        return 0;
    }
    std::string parameters =
        "\"//nologo\" " + quoted(script_name(keytables_get_metabase_browse_image_name)) + " " +
        quoted("/resfn:" + result) + " " + quoted("/browsefn:" + xml) + " " + quoted("/debug:1");
    mb_script_res record{};
    bool done = run_script(parameters, log, nullptr) &&
                handle_operation_result(result, log, MB_KIND_BROWSE, &record);
    free_metabase_script_result(&record);
    if (!done) {
        // The caller never learns the XML file's name: it goes too.
        err_add_text_error(kBrowseFailure);
        delete_intermediate_files(false, names);
        return 0;
    }
    delete_intermediate_files(false, {result, log});
    std::memcpy(xml_name, xml.c_str(), xml.size() + 1);
    return 1;
}

int check_tools(const char* working_dir, int debug, int preserve) {
    err_clear_error_stack();
    if (!env_IsAdmin()) return err_set_error(kErrAdmins), 0;
    if (!check_cscript_can_run()) return err_set_error(kErrCscript), 0;
    int state = get_iis_version_state();
    if (state == kIisVersionTooOld) return err_set_error(kErrIisVersion), 0;
    if (state != kIisVersionUnknown) return 1;
    std::vector<std::string> names;
    if (working_dir != nullptr && *working_dir != '\0') {
        std::string dir = without_trailing_slashes(working_dir);
        names = {in_dir(dir, "mb_tools_result.rpl"), in_dir(dir, "mb_tools_debug.rpl")};
        delete_intermediate_files(false, names);  // no old result passes for this run's
    } else if (!unique_temp_files({"mb_tools_result.rpl", "mb_tools_debug.rpl"}, &names)) {
        err_add_text_error(kToolsFailure);
        return 0;
    }
    const std::string &result = names[0], &log = names[1];
    std::string parameters =
        "\"//nologo\" " + quoted(script_name(keytables_get_metabase_tools_image_name)) + " " +
        quoted("/resfn:" + result) + " " + quoted("/debug:" + std::to_string(debug));
    mb_script_res record{};
    bool done = run_script(parameters, log, nullptr) &&
                handle_operation_result(result, log, MB_KIND_TOOLS, &record);
    free_metabase_script_result(&record);
    if (!done) err_add_text_error(kToolsFailure);
    delete_intermediate_files(preserve != 0, names);
    return done ? 1 : 0;
}

}  // namespace
}  // namespace kt::mb

using namespace kt::mb;

extern "C" {

KEYTABLES_API int keytables_iis_metabase_create(const char* params_cf, const char* result_cf) {
    return run_operation(kCreate, params_cf, result_cf);
}

KEYTABLES_API int keytables_iis_metabase_import(const char* params_cf) {
    return run_operation(kImport, params_cf, nullptr);
}

KEYTABLES_API int keytables_iis_metabase_delete(const char* params_cf) {
    return run_operation(kDelete, params_cf, nullptr);
}

KEYTABLES_API int keytables_iis_metabase_browse(char* xml_name, size_t size) {
    if (xml_name == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "keytables_iis_metabase_browse", "xml_name");
        return 0;
    }
    return browse(xml_name, size);
}

KEYTABLES_API int keytables_iis_metabase_check_tools(const char* working_dir, int debug,
                                                     int preserve) {
    return check_tools(working_dir, debug, preserve);
}

}  // extern "C"
