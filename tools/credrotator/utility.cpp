// credrotator: changes the password kept for one account in every file of
// the local installation that keeps it. The secrets come on standard
// input ("-old_password=-", "-new_password=-", or their scrambled forms),
// or enciphered in a parameters file (named, or "-" for the file on
// standard input); never on the command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "keytables.h"
#include "rotator.h"

namespace rotator {

namespace {

enum Qualifier {
    kParamsFile = 0,
    kHostNames = 1,
    kUser = 2,
    kDomain = 3,
    kOldPassword = 4,
    kScrambledOld = 5,
    kNewPassword = 6,
    kScrambledNew = 7,
    kReportFile = 9,
    kDebugMaskQualifier = 10,
    kDebugFile = 11,
    kExitFile = 12,
    kUserExitFile = 13
};
constexpr int32_t id(int q) {
    return q + 1;
}

// How often the parser met each qualifier in the line, counted as it reads
// them: its result keeps only the last of a repeated qualifier.
int g_given[id(kUserExitFile) + 1] = {};
int count_given(int operation, char*, void**, const cli_qualifier_row* row) {
    if (operation == CLI_OP_RENDER) return 0;  // the value is shown as given
    if (operation == CLI_OP_CHECK && row != nullptr && row->id > 0 &&
        row->id < static_cast<int32_t>(std::size(g_given)))
        ++g_given[row->id];
    return 1;
}

const int32_t kNotWithParams[] = {id(kParamsFile)};
const int32_t kAllButParams[] = {id(1), id(2), id(3), id(4), id(5), id(6), id(7)};
const int32_t kNotWithOld[] = {id(kParamsFile), id(kScrambledOld)};
const int32_t kNotWithScrambledOld[] = {id(kParamsFile), id(kOldPassword)};
const int32_t kNotWithNew[] = {id(kParamsFile), id(kScrambledNew)};
const int32_t kNotWithScrambledNew[] = {id(kParamsFile), id(kNewPassword)};
const int32_t kNeedsAccount[] = {id(kHostNames), id(kUser)};

#define ROW(name, q, flags, excluded)                                                   \
    {                                                                                   \
        name, id(q), flags, nullptr, 0, excluded, sizeof excluded / sizeof excluded[0], \
            kNeedsAccount, 2, nullptr, count_given, nullptr                             \
    }
#define PLAIN(name, q) \
    { name, id(q), 0x4, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, count_given, nullptr }
const cli_qualifier_row kChange[] = {
    {"params_file", id(kParamsFile), 0x4, nullptr, 0, kAllButParams, 7, nullptr, 0, nullptr,
     count_given, nullptr},
    ROW("host_names", kHostNames, 0x104, kNotWithParams),
    ROW("user", kUser, 0x800004, kNotWithParams),
    ROW("domain", kDomain, 0x4, kNotWithParams),
    ROW("old_password", kOldPassword, 0x804, kNotWithOld),
    ROW("scrambled_old_password", kScrambledOld, 0x4, kNotWithScrambledOld),
    ROW("new_password", kNewPassword, 0x804, kNotWithNew),
    ROW("scrambled_new_password", kScrambledNew, 0x4, kNotWithScrambledNew),
    PLAIN("report_file", kReportFile),
    PLAIN("debug_mask", kDebugMaskQualifier),
    PLAIN("debug_file", kDebugFile),
    PLAIN("exit_file", kExitFile),
    PLAIN("user_exit_file", kUserExitFile),
};
#undef ROW
#undef PLAIN

cli_command_row g_commands[] = {
    {"change", nullptr, 0, nullptr, nullptr, 0, nullptr, kChange,
     sizeof kChange / sizeof kChange[0], nullptr},
    {"help", nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr},
};

enum ParamsKey : int32_t {
    kPHosts = 1,
    kPUser = 2,
    kPDomain = 3,
    kPOld = 4,
    kPNew = 5,
    kPLocal = 6
};
constexpr int kErrOpenFile = 0x1006;  // error opening file <%s>
constexpr size_t kLongestParams = 1 << 20;
// The report's descriptor, when the connection server opened the report
// file for the asking account and handed it over open.
constexpr const char* kReportFdVariable = "VX_PASSWORD_UTIL_REPORT_FD";
// Values the connection server checked and hands over in the environment,
// never on a command line that a parser would read once more.
constexpr const char* kExitFileVariable = "VX_PASSWORD_UTIL_EXIT_FILE";
constexpr const char* kUserExitFileVariable = "VX_PASSWORD_UTIL_USER_EXIT_FILE";
constexpr const char* kDebugMaskVariable = "VX_PASSWORD_UTIL_DEBUG_MASK";

struct Files {
    std::string report, exit;
    bool debug = false;
    std::string debug_mask, debug_file;
    FILE* report_stream = nullptr;
    FILE* debug_stream = nullptr;
};

std::string value_of(int q) {
    cli_parse_node* node = nullptr;
    if (!cli_get_value(id(q), 'Q', &node) || node == nullptr || node->value == nullptr) return {};
    return node->value;
}

bool present(int q) {
    return cli_present(id(q), 'Q') != 0;
}

// A qualifier given twice would leave one of its values unseen (a second
// parameters file after the first, say): refused.
bool each_qualifier_once() {
    for (const cli_qualifier_row& row : kChange) {
        if (g_given[row.id] <= 1) continue;
        err_add_error(
            CREDTOOLS_ERR_GEN,
            (std::string("qualifier \"") + row.name + "\" is given more than once").c_str());
        return false;
    }
    return true;
}

// A setting from the command line, or as the connection server handed it
// over; from both at once is refused, as one of them would go unseen.
bool take_setting(int q, const char* variable, bool* given, std::string* value) {
    const char* handed = std::getenv(variable);
    if (handed == nullptr) {
        *given = present(q);
        *value = value_of(q);
        return true;
    }
    *value = handed;
    unsetenv(variable);
    *given = true;
    if (!present(q)) return true;
    const char* name = "";
    for (const cli_qualifier_row& row : kChange)
        if (row.id == id(q)) name = row.name;
    err_add_error(CREDTOOLS_ERR_GEN, (std::string("qualifier \"") + name +
                                      "\" is given both on the command line and by the server")
                                         .c_str());
    return false;
}

std::string setting(const char* name) {
    const err_stack_entry* entries = nullptr;
    int bytes = 0, count = 0;
    std::string saved;
    if (err_get_stack_desc(&entries, &bytes, &count) && bytes > 0)
        saved.assign(reinterpret_cast<const char*>(entries), static_cast<size_t>(bytes));
    char* data = nullptr;
    uint32_t length = 0;
    std::string value;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", name, &data, &length, REG_ROOT_LOCAL_MACHINE)) {
        value.assign(data, strnlen(data, length));
        new_reg_free(&data);
    }
    err_set_stack_desc(reinterpret_cast<const err_stack_entry*>(saved.data()),
                       static_cast<int>(saved.size()), count);
    return value;
}

int hold_timeout() {
    std::string text = setting("PasswordUtilHoldTimeout");
    char* end = nullptr;
    long value = text.empty() ? 3600 : std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && (end == nullptr || *end != '\0' || value < 0)) value = 3600;
    return static_cast<int>(value > 86400 * 7 ? 86400 * 7 : value);
}

// A secret qualifier's value: "-" reads the next line of standard input
// (no echo on a terminal); anything else was on the command line, where
// every local user could read it, and is refused.
bool read_secret(int q, const char* name, std::string* value) {
    if (value_of(q) != "-") {
        err_add_error(CREDTOOLS_ERR_GEN, (std::string("give \"") + name + "\" as \"-" + name +
                                          "=-\" and its value on standard input")
                                             .c_str());
        return false;
    }
    if (isatty(STDIN_FILENO)) {
        char* typed = getpass((std::string("Enter ") + name + ": ").c_str());
        *value = typed != nullptr ? typed : "";
        if (typed != nullptr) explicit_bzero(typed, std::strlen(typed));
        return true;
    }
    char* line = nullptr;
    if (!str_read_next_plain_line(stdin, &line) || line == nullptr) {
        err_add_error(
            CREDTOOLS_ERR_GEN,
            (std::string("the value of \"") + name + "\" is missing on standard input").c_str());
        return false;
    }
    *value = line;
    explicit_bzero(line, value->size());
    cv_free(&line);
    return true;
}

// One password: plain, or scrambled and deciphered first.
bool password_into(conf_handle* params, int plain, const char* plain_name, int scrambled,
                   const char* scrambled_name, int32_t key) {
    std::string value;
    if (present(plain)) {
        if (!read_secret(plain, plain_name, &value)) return false;
    } else if (present(scrambled)) {
        std::string text;
        if (!read_secret(scrambled, scrambled_name, &text)) return false;
        std::vector<char> buffer(text.size() + 8, '\0');
        if (!decrypt_passwd(text.c_str(), buffer.data(), static_cast<int>(buffer.size()))) {
            err_add_error(CREDTOOLS_ERR_DEC, scrambled_name);
            return false;
        }
        value = buffer.data();
        explicit_bzero(buffer.data(), buffer.size());
    } else {
        return true;
    }
    bool ok = conf_set_string_field_by_const(params, key, value.c_str()) != 0;
    explicit_bzero(value.data(), value.size());
    return ok;
}

// A parameters file given as "-" is read whole from standard input (the
// connection server hands it over so); a terminal is no such file.
bool read_params_from_input(conf_handle* params) {
    if (isatty(STDIN_FILENO)) {
        err_add_error(CREDTOOLS_ERR_GEN, "the parameters file is missing on standard input");
        return false;
    }
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0 && text.size() < kLongestParams)
        text.append(buffer, static_cast<size_t>(got));
    explicit_bzero(buffer, sizeof buffer);
    bool ok = got == 0 && !text.empty();
    if (!ok) {
        if (got < 0) err_add_system_error(0);
        err_add_error(CREDTOOLS_ERR_GEN, "the parameters file on standard input is not whole");
    }
    ok = ok && conf_read_buffer_to_handle(params, text.c_str()) != 0;
    explicit_bzero(text.data(), text.size());
    return ok;
}

bool read_cli_into_update_cf(conf_handle* params) {
    if (present(kParamsFile)) {
        std::string file = value_of(kParamsFile);
        if (file == "-") return read_params_from_input(params);
        AsAskingAccount asking;
        return asking.ok() && conf_read_file_to_handle(params, file.c_str()) != 0;
    }
    if (present(kHostNames)) {
        std::vector<std::string> hosts;
        std::string text;
        cli_parse_node* node = nullptr;
        if (cli_get_value(id(kHostNames), 'Q', &node)) {
            for (; node != nullptr; node = node->next_value) {
                if (node->value == nullptr) continue;
                std::string host = node->value;
                if (host.size() >= 2 && host.front() == '"' && host.back() == '"')
                    host = host.substr(1, host.size() - 2);
                text += (text.empty() ? "" : ",") + host;
            }
        }
        size_t start = 0;
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            if (comma > start) hosts.push_back(text.substr(start, comma - start));
            start = comma + 1;
        }
        std::vector<char*> list;
        for (std::string& host : hosts) list.push_back(host.data());
        list.push_back(nullptr);
        if (!conf_set_ml_string_field_by_const(params, kPHosts, list.data(), nullptr)) return false;
    }
    if (present(kUser) && !conf_set_string_field_by_const(params, kPUser, value_of(kUser).c_str()))
        return false;
    if (present(kDomain) &&
        !conf_set_string_field_by_const(params, kPDomain, value_of(kDomain).c_str()))
        return false;
    // Standard input holds the old password first, then the new one.
    return password_into(params, kOldPassword, "old_password", kScrambledOld,
                         "scrambled_old_password", kPOld) &&
           password_into(params, kNewPassword, "new_password", kScrambledNew,
                         "scrambled_new_password", kPNew);
}

char* heap_copy(const char* text) {
    return strdup(text != nullptr ? text : "");
}

bool init_passwd_struct(conf_handle* params, lp_passwd_util_params* record) {
    char** hosts = nullptr;
    char* user = nullptr;
    char* domain = nullptr;
    char* old_password = nullptr;
    char* new_password = nullptr;
    int32_t local = 0;
    if (!conf_get_ml_string_field_by_const(params, kPHosts, &hosts) ||
        !conf_get_string_field_by_const(params, kPUser, &user) ||
        !conf_get_string_field_by_const(params, kPDomain, &domain) ||
        !conf_get_string_field_by_const(params, kPOld, &old_password) ||
        !conf_get_string_field_by_const(params, kPNew, &new_password) ||
        !conf_get_bool_field_by_const(params, kPLocal, &local))
        return false;
    for (char** host = hosts; host != nullptr && *host != nullptr; ++host)
        if (**host != '\0') ml_add_element(&record->host_list, *host);
    record->user_name = heap_copy(user);
    record->domain_name = heap_copy(domain);
    record->old_password = heap_copy(old_password);
    record->new_password = heap_copy(new_password);
    record->include_local_machine = local;
    new_dbg_str(kDebugMask, "request: user <%s> domain <%s> include local machine %d\n",
                record->user_name, record->domain_name, local);
    return extend_machine_names(record) != 0;
}

bool check_params_validity(const lp_passwd_util_params& record) {
    if (record.host_list == nullptr || record.host_list[0] == nullptr) {
        err_add_error(CREDTOOLS_ERR_QMUST, "host_names");
        return false;
    }
    if (record.user_name == nullptr || *record.user_name == '\0') {
        err_add_error(CREDTOOLS_ERR_QMUST, "user_name");
        return false;
    }
    if (record.old_password == nullptr || *record.old_password == '\0') {
        err_add_error(CREDTOOLS_ERR_EQMUST, "old_password", "scrambled_old_password");
        return false;
    }
    if (record.new_password == nullptr || *record.new_password == '\0') {
        err_add_error(CREDTOOLS_ERR_EQMUST, "new_password", "scrambled_new_password");
        return false;
    }
    return true;
}

void report_params(Run& run) {
    const lp_passwd_util_params& p = run.params;
    run.report.raw("Password will be changed for:\n");
    run.report.raw(std::string("\tUser: <") + p.user_name + ">\n");
    if (*p.domain_name != '\0') run.report.raw(std::string("\tDomain: <") + p.domain_name + ">\n");
    std::string hosts;
    for (char** host = p.host_list; host != nullptr && *host != nullptr; ++host)
        hosts += (hosts.empty() ? "" : ",") + std::string(*host);
    run.report.raw("\tHosts: <" + (hosts.empty() ? std::string("*NULL*") : hosts) + ">\n");
    run.report.blank();
}

// A step with its failure line; every step that ran gets the separator.
void step(Run& run, bool (*body)(Run&), const char* failure) {
    if (!body(run)) {
        run.report.blank();
        run.report.failure(failure);
    }
    run.report.separator();
}

bool perform_update(Run& run) {
    uint32_t components = 0;
    if (!keytables_get_installed_components(&components)) return false;
    if (components & (0x8 | 0x10 | 0x1000)) {
        if (!update_console_objects(run, components)) {
            run.report.blank();
            run.report.failure("Failed to update local Templates / Containers / Defaults");
        }
        run.report.separator();
    }
    if (components & (0x2 | 0x20)) {
        if (!update_center_objects(run, components)) {
            run.report.blank();
            run.report.failure("Failed to update Center Templates / Containers / Defaults");
        }
        run.report.separator();
        run.check_termination();
        if (!stop_all_running_jobs(run)) {
            run.report.failure("Failed to hold all running jobs");
            return false;
        }
        run.report.separator();
        step(run, update_scheduler_jobs, "Failed to update jobs");
        step(run, active_eraser_update_passwd, "Failed to update Active Eraser files");
        step(run, failover_cf_update_passwd, "Failed to update Active Failover files");
        if (!resume_all_running_jobs(run))
            run.report.failure("Failed to resume jobs which are in administrative hold");
        run.report.separator();
        step(run, credstore_update_passwd, "Failed to update Users Definition list");
    }
    if (components & 0x200) step(run, nvo_update_passwd, "Failed to update NVO files");
    if (components & 0x800) step(run, tkl_update_passwd, "Failed to update TKL files");
    return true;
}

void record_decision(void* context, const char* host, int replaced) {
    auto* run = static_cast<Run*>(context);
    std::string name = host != nullptr ? host : "";
    auto found = std::find_if(run->hosts.begin(), run->hosts.end(), [&](const HostResult& seen) {
        return strcasecmp(seen.host.c_str(), name.c_str()) == 0;
    });
    if (found == run->hosts.end()) found = run->hosts.insert(run->hosts.end(), HostResult{name});
    (replaced == 2 ? found->already_new : replaced != 0 ? found->replaced : found->mismatched) += 1;
}

std::string count_of(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The report's closing words on each host whose credentials the run met.
void report_hosts(Run& run) {
    run.report.raw("Result for each host:\n");
    if (run.hosts.empty())
        run.report.raw("\tno password of the user was found for the given hosts\n");
    for (const HostResult& result : run.hosts) {
        std::string line = "\t<" + result.host + ">: ";
        std::vector<std::string> parts;
        if (result.replaced > 0)
            parts.push_back(count_of(result.replaced, "password", "passwords") + " changed");
        if (result.already_new > 0)
            parts.push_back(count_of(result.already_new, "password", "passwords") +
                            " already the new one, left as they were");
        if (result.mismatched > 0)
            parts.push_back(count_of(result.mismatched, "password", "passwords") +
                            " not the old one, left as they were");
        for (size_t at = 0; at < parts.size(); ++at) line += (at == 0 ? "" : ", ") + parts[at];
        run.report.raw(line + "\n");
    }
    run.report.raw("\n");
}

bool update_passwd(Run& run) {
    Handle params;
    if (!params.bind(GetVxUpdatePasswdTable(), GetVxUpdatePasswdNum()) ||
        !read_cli_into_update_cf(params.get()) || !init_passwd_struct(params.get(), &run.params))
        return false;
    if (!check_params_validity(run.params)) return false;
    run.params.on_decision = record_decision;
    run.params.decision_context = &run;
    report_params(run);
    return perform_update(run);
}

void copy_usage(Run& run) {
    const char* docs = keytables_get_docs_dir();
    std::string path = join_path(docs != nullptr ? docs : "", "pass_util_user_usage.txt");
    FILE* in = std::fopen(path.c_str(), "re");
    if (in == nullptr) in = std::fopen("pass_util_user_usage.txt", "re");
    if (in == nullptr) {
        err_add_error(kErrOpenFile, path.c_str());
        return;
    }
    int c;
    while ((c = std::fgetc(in)) != EOF) std::fputc(c, run.report.stream());
    std::fclose(in);
    std::fflush(run.report.stream());
}

FILE* open_output(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE* stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (stream == nullptr) {
        if (fd >= 0) close(fd);
        err_add_system_error(0);
        err_add_error(kErrOpenFile, path.c_str());
    }
    return stream;
}

// A file the request names, opened with the asking account's rights.
FILE* open_named_output(const std::string& path) {
    AsAskingAccount asking;
    return asking.ok() ? open_output(path) : nullptr;
}

bool open_debug(Files* files) {
    if (!files->debug) return true;
    std::string path = files->debug_file;
    bool named = !path.empty();
    if (!named) {
        const char* logs = keytables_get_logs_dir();
        char* unique = logs != nullptr ? keytables_get_private_unique_name_in_dir(
                                             logs, "passwordutil_debug.log")
                                       : nullptr;
        if (unique != nullptr) {
            path = unique;
            keytables_free(&unique);
        }
    }
    dbg_init_debug("VX_UPDATE_PASSWD");
    if (!path.empty()) {
        // The installation's own debug file is root's; a named one the
        // asking account's.
        files->debug_stream = named ? open_named_output(path) : open_output(path);
        if (files->debug_stream == nullptr) return false;
        dbg_set_debug_output(files->debug_stream);
    } else {
        dbg_set_debug_output(stdout);
    }
    dbg_set_debug_mask_string(files->debug_mask.c_str());
    return true;
}

bool write_as_asking_account(conf_handle* handle, const std::string& path) {
    AsAskingAccount asking;
    return asking.ok() && conf_write(handle, path.c_str()) != 0;
}

// The report's stream on the descriptor the server handed over; null when
// none was (or it is no plain file open for writing).
FILE* handed_report() {
    const char* named = std::getenv(kReportFdVariable);
    if (named == nullptr) return nullptr;
    std::string text = named;
    unsetenv(kReportFdVariable);
    char* end = nullptr;
    long fd = std::strtol(text.c_str(), &end, 10);
    struct stat facts {};
    int flags =
        fd > 2 && end != nullptr && *end == '\0' ? fcntl(static_cast<int>(fd), F_GETFL) : -1;
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(static_cast<int>(fd), &facts) != 0 ||
        !S_ISREG(facts.st_mode)) {
        err_add_error(CREDTOOLS_ERR_GEN,
                      ("the report's descriptor <" + text + "> is no open plain file").c_str());
        return nullptr;
    }
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return fdopen(static_cast<int>(fd), "w");
}

void write_exit_file(const std::string& path, int result, int failures) {
    std::string saved = result != 0 ? error_text() : "";
    if (path.empty()) return;
    std::string message = result != 0     ? std::string("Error during ") + kProgram + ".\n" + saved
                          : failures == 0 ? std::string(kProgram) + " completed successfully."
                                          : completed_with_failures(failures);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        lines.push_back(message.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> list;
    for (std::string& line : lines) list.push_back(line.data());
    list.push_back(nullptr);
    Handle exit;
    if (!exit.bind(keytables_get_exit_info_table(), keytables_get_exit_info_keys_number()) ||
        !conf_set_int_field_by_const(exit.get(), KT_EXIT_CODE, result) ||
        !conf_set_ml_string_field_by_const(exit.get(), KT_EXIT_MULTI_LINE_MESSAGE, list.data(),
                                           nullptr) ||
        !write_as_asking_account(exit.get(), path))
        new_dbg_str(kDebugMask, "%s: Failed in config file operation, <%s>\n",
                    "passwd_util_write_exit_file", path.c_str());
}

void close_files(Run& run, Files* files) {
    if (files->report_stream != nullptr) std::fclose(files->report_stream);
    files->report_stream = nullptr;
    run.report.set_stream(stdout);
}

// The run's files and switches, each given once.
bool take_settings(Run* run, Files* files) {
    bool given = false;
    // Every hand-over is taken, so that no program the run starts sees one.
    bool ok = take_setting(kExitFile, kExitFileVariable, &given, &files->exit);
    ok = take_setting(kUserExitFile, kUserExitFileVariable, &given, &run->termination_file) && ok;
    ok = take_setting(kDebugMaskQualifier, kDebugMaskVariable, &files->debug, &files->debug_mask) &&
         ok;
    ok = each_qualifier_once() && ok;
    files->report = value_of(kReportFile);
    files->debug_file = value_of(kDebugFile);
    return ok;
}

bool run_change(Run& run) {
    run.report.timed(std::string(kProgram) + " Starting\n\n");
    if (!update_passwd(run)) return false;
    run.report.timed(std::string(kProgram) + " Completed\n\n");
    report_hosts(run);
    if (run.report.failures() > 0)
        run.report.raw(completed_with_failures(run.report.failures()) + "\n");
    return true;
}

// Whether the text is one word the parser reads enclosed (a quoted text,
// or a list in parentheses) and that ends where the text ends, read as
// the parser reads it: a backslash takes the next character as it is.
bool one_enclosed_word(const std::string& text) {
    if (text.size() < 2 || (text.front() != '"' && text.front() != '(')) return false;
    const char close = text.front() == '"' ? '"' : ')';
    for (size_t at = 1; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == close) {
            return at + 1 == text.size();
        }
    }
    return false;
}

// A value as one quoted word of the parser's, whatever it holds.
std::string quoted_for_parser(const std::string& value) {
    std::string word = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') word += '\\';
        word += c;
    }
    return word + "\"";
}

// The parser reads one line: each argument becomes exactly one word of it,
// so that no text inside a value can start a qualifier of its own. A value
// the caller enclosed for the parser already (the console wraps its paths
// in quotes) is kept when it is one such word; any other value is quoted.
// A word without a value is a command or a qualifier's name, and holds
// nothing else.
bool parser_line(int argc, char** argv, std::string* line) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.empty()) continue;
        size_t equal = word.find('=');
        std::string name = word.substr(0, equal);
        bool plain = std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
        });
        if (name.empty() || !plain) {
            // The word itself is not repeated: it may be a secret.
            err_add_error(CREDTOOLS_ERR_GEN,
                          ("argument " + std::to_string(i) +
                           " is neither a command nor a qualifier with or without a value")
                              .c_str());
            return false;
        }
        if (equal != std::string::npos) {
            std::string value = word.substr(equal + 1);
            word = name + "=" + (one_enclosed_word(value) ? value : quoted_for_parser(value));
        }
        *line += (line->empty() ? "" : " ") + word;
    }
    return true;
}

}  // namespace

bool restore_after_termination(Run& run);

int run_utility(int argc, char** argv) {
    Run run;
    Files files;
    cli_init();
    cli_set_command_table(g_commands, 2);
    cli_set_switch_char('-');
    cli_set_parse_mode(1);
    cli_set_files_lists(0);
    int result = 0;
    bool terminated = false;
    try {
        bool ok = true;
        std::string line;
        std::fill(std::begin(g_given), std::end(g_given), 0);
        if (!parser_line(argc, argv, &line) ||
            !cli_dcl_parse(line.empty() ? "help" : line.c_str())) {
            err_add_error(CREDTOOLS_ERR_SYNERR);
            ok = false;
        } else {
            ok = take_settings(&run, &files);
            run.hold_timeout_seconds = hold_timeout();
            ok = take_asking_account() && ok;
            if (ok && !files.report.empty()) {
                files.report_stream = open_named_output(files.report);
                ok = files.report_stream != nullptr;
            } else if (ok && std::getenv(kReportFdVariable) != nullptr) {
                files.report_stream = handed_report();
                ok = files.report_stream != nullptr;
            }
            if (files.report_stream != nullptr) run.report.set_stream(files.report_stream);
            ok = ok && open_debug(&files);
            if (ok) {
                if (cli_get_command() == 0)
                    ok = run_change(run);
                else
                    copy_usage(run);
            }
        }
        if (!ok) {
            new_dbg_str(kDebugMask, "%s: \"%s\" failed\n\t%s\n\n", "vx_update_password_util",
                        kProgram, error_text().c_str());
            run.report.raw(std::string("Error during ") + kProgram + ".\n" + error_text() + "\n");
            result = 1;
        }
    } catch (const Terminated&) {
        terminated = true;
        // Jobs held by this run are let go before it ends.
        if (!restore_after_termination(run))
            new_dbg_str(kDebugMask, "cannot restore the scheduler's settings: %s\n",
                        error_text().c_str());
        run.report.blank();
        run.report.timed(std::string(kProgram) + " terminated by user request.\n");
        result = 0;
    }
    credtools_free_params(&run.params);
    cli_clean_up();
    close_files(run, &files);
    // A termination request ends the run as a successful one.
    write_exit_file(files.exit, result, terminated ? 0 : run.report.failures());
    new_dbg_str(kDebugMask, terminated ? "%s: %s TERMINATED!!!\n" : "%s: %s ENDED!!!\n",
                "credrotator", kProgram);
    if (files.debug_stream != nullptr) {
        dbg_set_debug_output(nullptr);
        std::fclose(files.debug_stream);
    }
    return result;
}

}  // namespace rotator

extern "C" __attribute__((visibility("default"))) int credrotator_main(int argc, char** argv) {
    if (!err_init()) return 1;
    int result = rotator::run_utility(argc, argv);
    err_shutdown();
    return result;
}
