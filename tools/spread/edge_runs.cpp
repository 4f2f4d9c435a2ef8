/*
 * Runs a program for one edge in a directory of its own, turns the exit_info it leaves into a code
 * and a message, and writes edge and job results back as cf files. Conf wraps the configuration
 * handle that these reads and writes go through; it must be bound to its tables before a file is
 * read or a field is set. Failures travel on the library's error stack, which the functions here
 * share: take_error turns it into text and empties it, and the lenient getters of Conf empty it
 * too. A reason still needed must therefore be taken before the next such call.
 */
#include "edge_runs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "exit_info.h"
#include "keytables.h"
#include "plantables.h"

namespace spread {

namespace {

constexpr int32_t kExitCode = KT_EXIT_CODE;
constexpr int32_t kExitMessage = KT_EXIT_MESSAGE;
constexpr int32_t kMultiLineMessage = KT_EXIT_MULTI_LINE_MESSAGE;

// An existing directory is accepted, so a restarted job can reuse it. lstat does not follow links,
// so a symbolic link at the path is refused even when it points to a directory.
bool make_private_dir(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    }
    constexpr int kMakeDirFailed = 5923;  // "failed to create directory <%s>"
    err_add_error(kMakeDirFailed, path.c_str());
    return false;
}

}  // namespace

Conf::~Conf() {
    if (handle_ != nullptr) conf_free_handle(&handle_);
}

// Binding again frees the former handle and the values read into it. All the tables given share
// the one new handle, so a single read or write covers the fields of each.
bool Conf::bind(std::initializer_list<std::pair<const cf_key_def*, int>> tables) {
    if (handle_ != nullptr) conf_free_handle(&handle_);
    if (!conf_allocate_handle(&handle_)) return false;
    for (const auto& [table, rows] : tables) {
        if (table == nullptr || !conf_set_table(handle_, table, rows)) return false;
    }
    return true;
}

bool Conf::read(const std::string& path) {
    return handle_ != nullptr && conf_read_file_to_handle(handle_, path.c_str());
}

bool Conf::write(const std::string& path) {
    return handle_ != nullptr && conf_write(handle_, path.c_str());
}

// A field that cannot be read gives the same "" as an empty one. Where the difference matters, the
// field has to be read through get(), as read_exit_file does for the exit code.
std::string Conf::text(int32_t constant) {
    char* value = nullptr;
    if (handle_ == nullptr || !conf_get_string_field_by_const(handle_, constant, &value)) {
        err_clear_error_stack();
        return "";
    }
    return value != nullptr ? value : "";
}

int32_t Conf::number(int32_t constant, int32_t fallback) {
    int32_t value = fallback;
    if (handle_ == nullptr || !conf_get_int_field_by_const(handle_, constant, &value)) {
        err_clear_error_stack();
        return fallback;
    }
    return value;
}

std::vector<std::string> Conf::lines(int32_t constant) {
    std::vector<std::string> result;
    char** list = nullptr;
    if (handle_ == nullptr || !conf_get_ml_string_field_by_const(handle_, constant, &list)) {
        err_clear_error_stack();
        return result;
    }
    // The list ends with a null pointer; the strings are copied, so the result does not depend on
    // the handle.
    for (char** at = list; at != nullptr && *at != nullptr; ++at) result.emplace_back(*at);
    return result;
}

bool Conf::set_text(int32_t constant, const std::string& value) {
    // A cf value is one line.
    std::string line = value;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return handle_ != nullptr && conf_set_string_field_by_const(handle_, constant, line.c_str());
}

bool Conf::set_number(int32_t constant, int32_t value) {
    return handle_ != nullptr && conf_set_int_field_by_const(handle_, constant, value);
}

std::string job_directory() {
    const char* dir = getenv("VX_JOB_WORKING_DIR");
    return dir != nullptr ? dir : "";
}

bool is_edge_name(const std::string& edge) {
    constexpr size_t kLongestName = 255 - 3;  // room for ".cf"
    // The explicit length 3 keeps the NUL in the set of refused characters; without it the string
    // would end after the backslash. The longest name accepted is 252 bytes, which makes 255 with
    // ".cf".
    return !edge.empty() && edge.size() <= kLongestName && edge != "." && edge != ".." &&
           edge.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string make_edge_directory(const std::string& job_dir, const std::string& edge) {
    std::string edges = job_dir + "/edges";
    std::string directory = edges + "/" + edge;
    // mkdir makes one level at a time, so the parent has to come first. The edge name is joined as
    // it stands and must already satisfy is_edge_name.
    if (!make_private_dir(edges) || !make_private_dir(directory)) return "";
    return directory;
}

bool read_exit_file(const std::string& path, int32_t* code, std::string* message) {
    Conf exit_file;
    // The exit code is mandatory: a file without one counts as unreadable instead of reporting
    // code 0. A missing message is no failure.
    if (!exit_file.bind(
            {{keytables_get_exit_info_table(), keytables_get_exit_info_keys_number()}}) ||
        !exit_file.read(path) || !conf_get_int_field_by_const(exit_file.get(), kExitCode, code)) {
        return false;
    }
    *message = exit_file.text(kExitMessage);
    // The multi-line message serves only when the single-line one is empty; its lines "a" and "b"
    // become "a b".
    if (message->empty()) {
        for (const std::string& line : exit_file.lines(kMultiLineMessage)) {
            *message += (message->empty() ? "" : " ") + line;
        }
    }
    return true;
}

EdgeOutcome run_in_directory(const std::string& program, const std::string& parameters,
                             const std::string& directory) {
    EdgeOutcome outcome;
    std::string exit_path = directory + "/exit_info";
    unlink(exit_path.c_str());  // a former run's verdict is not this one's
    GAhandle handle = 0;
    if (!api_allocate_handle(&handle, API_KIND_USER) ||
        !api_add_env_var_to_handle(handle, "VX_JOB_WORKING_DIR", directory.c_str())) {
        outcome.message = take_error();
        if (handle > 0) api_free_handle(handle);
        return outcome;
    }
    bool ended_well =
        api_sync_execute_user_image(handle, program.c_str(), parameters.c_str(), nullptr, nullptr,
                                    nullptr, nullptr, directory.c_str(), 0) != 0;
    int state = 0;
    int status = 0;
    // A program that started and then failed still counts as run. Its state has to be asked for
    // while the handle exists.
    outcome.ran =
        ended_well || (api_get_image_state_and_exit_code(handle, &state, &status) && state != 0);
    // The reason is taken before the stack is cleared below, since it is the fallback message when
    // no exit file is found.
    std::string why = ended_well ? "" : take_error();
    api_free_handle(handle);
    err_clear_error_stack();
    // The exit file outranks the result of the call: a program that ended badly but left a code
    // and message is reported with those.
    if (!read_exit_file(exit_path, &outcome.code, &outcome.message)) {
        err_clear_error_stack();
        outcome.code = -1;
        outcome.message = why.empty() ? "ended without exit information" : why;
    }
    return outcome;
}

bool write_verdict(const std::string& job_dir, const std::vector<std::string>& failures,
                   const char* success_text, int failure_code) {
    constexpr int kAllDone = 3;
    // Without failures the code is 3 whatever failure_code says. success_text is used only here,
    // so callers reporting a failure may pass null.
    if (failures.empty()) return vxtools_write_exit_info(job_dir.c_str(), kAllDone, success_text);
    std::string message;
    // Each failure is copied so that its line breaks can be replaced: "a: x\ny" and "b: z" become
    // the two lines "a: x y" and "b: z".
    for (std::string failure : failures) {
        for (char& c : failure) {
            if (c == '\n' || c == '\r') c = ' ';  // one line per failure
        }
        message += (message.empty() ? "" : "\n") + failure;
    }
    return vxtools_write_exit_info_lines(job_dir.c_str(), failure_code, message.c_str()) != 0;
}

// The result is never empty: with no message, or one of only blanks and newlines, it is "unknown
// error".
std::string take_error() {
    std::string text;
    if (err_get_stack_depth() > 0) {
        const char* message = err_get_error_msg();
        text = message != nullptr ? message : "";
    }
    err_clear_error_stack();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "unknown error" : text;
}

}  // namespace spread

namespace spread {

namespace {

// Scheduler job file fields of an edge's outcome.
constexpr int32_t kSchedState = 10103;
constexpr int32_t kAppExitCode = 10705;
constexpr int32_t kAppExitMsg = 10706;

// An empty path counts as absent. The check clears the error stack, so no pending reason survives
// it.
bool exists(const std::string& path) {
    bool present = !path.empty() && gf_file_exist_no_error(path.c_str()) == 1;
    err_clear_error_stack();
    return present;
}

}  // namespace

// The chosen file is loaded whole and only the state, exit code and message are replaced, so the
// other fields of the bound tables carry over. The chain stops at the first step that fails, and
// edge_file is written only after all the others succeeded.
bool record_edge_outcome(const std::string& edge_file, const std::string& fallback_file,
                         const std::string& run_file, Table kind, int32_t state,
                         const EdgeOutcome& outcome) {
    Conf file;
    std::string start = exists(run_file) ? run_file : exists(edge_file) ? edge_file : fallback_file;
    return file.bind({kind, {get_query_fields_table(), get_Num_QueryFields()}}) &&
           file.read(start) && file.set_number(kSchedState, state) &&
           file.set_number(kAppExitCode, outcome.code) &&
           conf_set_ml_string_field_by_const_as_string(file.get(), kAppExitMsg,
                                                       outcome.message.c_str(), nullptr) &&
           file.write(edge_file);
}

}  // namespace spread
