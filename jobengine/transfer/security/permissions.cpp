// The permission passes: after the files (or the directories) reached the
// target, the security tool of the installation exports their security on
// the source host into an output file, the file goes to the target host and
// the same tool imports it there. The engine picks the lists, runs the tool
// on the right host by the right way, moves the files and reads the tool's
// log. Hosts of different kinds replicate nothing (default protections may
// still be set, see defaults.cpp).
#include <keytables.h>
#include <nodelink.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rewrite.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "transfer/security/pending_attributes.h"
#include "transfer/transfer.h"
#include "worklists/list_seal.h"

namespace jobengine::transfer {
namespace {

// The pass in progress: held from its start until the next pass.
struct PassNames {
    std::string tool, work_list, output_file, local_log, remote_log;
    bool preserve = false;  // "Preserve Intermediate Files": logs stay
    // The directories pass before the files: folders keep their owner's
    // write until the pass after the files.
    bool owner_keeps_write = false;
    // Items the tool could not read or set while it did the rest.
    int not_set = 0;
};

PassNames& pass() {
    static PassNames names;
    return names;
}

int config_failure() {
    core_debug_printf("core_security_modify : failed in config file operation. should exit...\n");
    return 0;
}

// The last element of a path of either kind.
std::string last_element(const std::string& path) {
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The log names the transform wrote into the list's header: a run taken up
// again by another engine process still finds the logs the tool wrote.
void take_log_names_from_header(const std::string& list, bool upload, PassNames* names) {
    std::ifstream in(local_file(list));
    std::string line, export_log, import_log;
    while (std::getline(in, line) && line != "===") {
        if (line.rfind("export log=", 0) == 0) export_log = last_element(line.substr(11));
        if (line.rfind("import log=", 0) == 0) import_log = last_element(line.substr(11));
    }
    const std::string& local = upload ? export_log : import_log;
    const std::string& remote = upload ? import_log : export_log;
    if (!local.empty()) names->local_log = local;
    if (!remote.empty()) names->remote_log = remote;
}

void choose_pass(bool files, bool unix_hosts, bool upload) {
    PassNames& names = pass();
    if (unix_hosts) {
        names.tool = "unixsechelper";
        names.work_list =
            files ? "source_unix_security_modify.rpl" : "source_unix_dir_security_modify.rpl";
        names.output_file = files ? "source_unix_security_modify_output.rpl"
                                  : "source_posixlister_security_modify_output.rpl";
    } else {
        names.tool = "aclhelper";
        names.work_list = files ? "source_acl_modify.rpl" : "source_dir_acl_modify.rpl";
        names.output_file =
            files ? "source_acl_modify_output.rpl" : "source_dir_acl_modify_output.rpl";
    }
    int pid = static_cast<int>(getpid());
    names.local_log =
        format_text("%s%d.log", files ? "local_acl_modify" : "local_dir_acl_modify", pid);
    names.remote_log =
        format_text("%s%d.log", files ? "remote_acl_modify" : "remote_dir_acl_modify", pid);
    take_log_names_from_header(names.work_list, upload, &names);
}

bool read_remote_text(conf_handle* job, int32_t key, std::string* value) {
    if (read_text(job, key, value)) return true;
    err_clear_error_stack();
    value->clear();
    return true;
}

// The tool on the satellite: in "bin" of its installation, or in "common"
// of the older layout. The fields are this run's inquiry's.
std::string remote_tool(conf_handle* job, const std::string& separator) {
    std::string installation, older;
    read_remote_text(job, jcf::kRemoteVantorixDirInControllerFormat, &installation);
    if (!installation.empty())
        return with_trailing_separator(installation, separator) + "bin" + separator + pass().tool;
    read_remote_text(job, jcf::kRemoteVantorixDir13InControllerFormat, &older);
    return with_trailing_separator(older, separator) + "common" + separator + pass().tool;
}

std::string mode_parameters(bool import, const std::string& path) {
    return std::string(import ? "-import " : "-export ") + "\"" + path + "\"";
}

std::string error_now() {
    const char* text = err_get_error_msg();
    return text ? text : "";
}

bool agent_message(conf_handle* job, std::string* message) {
    if (read_lines_as_text(job, jcf::kLastMSG, message)) return true;
    core_debug_printf("core_security_modify : failed to get zlane error msg <%s>\n",
                      error_now().c_str());
    return false;
}

int execute_local_tool(conf_handle* job, bool import) {
    const char* common = keytables_get_common_dir();
    std::string command = join_path(common ? common : "", pass().tool);
    std::string parameters =
        mode_parameters(import, local_file(import ? pass().output_file : pass().work_list));
    std::string log = local_file(pass().local_log);
    if (!pass().preserve) add_cleanup(log);
    core_debug_printf("before execute local export\n  command - %s\n  params - %s\n  log - %s\n",
                      command.c_str(), parameters.c_str(), log.c_str());
    GAhandle handle = 0;
    if (api_allocate_handle(&handle, 10) != 1) {
        core_debug_printf("api_sync_execute_user_image - allocate handle failed - %s\n",
                          error_now().c_str());
        return 0;
    }
    int result =
        api_sync_execute_user_image(handle, command.c_str(), parameters.c_str(), log.c_str(),
                                    nullptr, nullptr, nullptr, get_local_job_dir(), 1);
    api_free_handle(handle);
    return result;
}

// The transfer agent's way: its remote pre-command runs the tool on the
// satellite and waits, then the agent copies the tool's log back here.
int agent_acl_command(conf_handle* job, bool import) {
    std::string remote_dir, remote_dir_c;
    if (!read_text(job, jcf::kRemoteDir, &remote_dir) ||
        !read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir_c))
        return config_failure();
    const char* separator = get_remote_dir_separator(job);
    std::string sep = separator ? separator : "/";
    std::string remote_log = with_trailing_separator(remote_dir_c, "\\") + pass().remote_log;
    std::string file, spec;
    if (!remote_spec(job, remote_log, &spec)) return 0;
    std::string param_path =
        with_trailing_separator(remote_dir, sep) + (import ? pass().output_file : pass().work_list);
    std::string local_dir = with_trailing_separator(get_local_job_dir(), "/");
    std::string text = " " + spec + " \"" + escaped(local_dir) + "\"" +
                       " -log_format=full -replace -remote_pre_sync " + " -remote_pre_command=\"" +
                       escaped(remote_tool(job, "\\")) + "\"" + " -remote_pre_param=\"" +
                       (import ? "-import " : "-export ") + "\\\"" + escaped(param_path) +
                       "\\\"\"" + " -remote_pre_log_file=\"" + escaped(remote_log) + "\"";
    std::string log = local_file(import ? "acl_import.log" : "acl_export.log");
    set_log_file_qualifier(log.c_str());
    if (!pass().preserve) add_cleanup(log);
    set_context_file_qualifier(nullptr);
    set_zlane_command(text.c_str());
    set_use_transfer_qualifiers(0);
    set_use_internal_qualifiers(1);
    set_monitor_transfer(0);
    return execute_zlane_command(job, "transfer.cf");
}

// The session's way: the satellite runs the tool, waits, and its log comes
// back into the job directory under the same name.
int session_acl_command(conf_handle* job, bool import) {
    std::string remote_dir;
    const char* separator = get_remote_dir_separator(job);
    if (!separator || !read_text(job, jcf::kRemoteDir, &remote_dir)) {
        core_debug_printf(
            "cs_core_security_modify : failed in config file operation. should exit...\n");
        return 0;
    }
    std::string sep = separator;
    std::string in_remote_dir = with_trailing_separator(remote_dir, sep);
    std::string image = remote_tool(job, sep);
    std::string parameters =
        mode_parameters(import, in_remote_dir + (import ? pass().output_file : pass().work_list));
    std::string remote_log = in_remote_dir + pass().remote_log;
    std::string local_log = local_file(pass().remote_log);
    nodelink_session* session = ops().get_session(job);
    if (!session) {
        core_debug_printf("failed in get_session()\n");
        return 0;
    }
    if (!nodelink_execute(session, image.c_str(), parameters.c_str(), 1, remote_log.c_str(),
                          local_log.c_str())) {
        core_debug_printf("failed in client execution of execute remote acl import <%s>",
                          error_now().c_str());
        return 0;
    }
    return 1;
}

int remote_acl_command(conf_handle* job, bool import) {
    if (!session_way(job)) return agent_acl_command(job, import);
    core_debug_printf(
        "core_security_modify : calling cs_execute_remote_acl_import_or_export (remote version = "
        "%f)\n",
        get_remote_version(job));
    return session_acl_command(job, import);
}

// A report line with the failure's text; the session way and the local
// runs give the error stack's text, the agent way its last message.
int report_failure(const char* debug_line, const char* report_line, const std::string& text) {
    core_debug_printf(debug_line, text.c_str());
    report_reason(report_line, text.c_str());
    core_report_newline();
    return 0;
}

int agent_failure(conf_handle* job, const char* debug_line, const char* report_line,
                  const char* no_reason_line) {
    std::string message;
    if (!agent_message(job, &message)) {
        report_reason("%s", no_reason_line);
        core_report_newline();
        return 0;
    }
    return report_failure(debug_line, report_line, message);
}

int remote_failure(conf_handle* job, const char* debug_line, const char* report_line,
                   const char* no_reason_line) {
    if (session_way(job)) return report_failure(debug_line, report_line, error_now());
    return agent_failure(job, debug_line, report_line, no_reason_line);
}

void enter_remote_log(conf_handle* job) {
    if (!pass().preserve) add_cleanup(local_file(pass().remote_log));
}

int local_log_failure(const char* with_domain, const char* without_domain) {
    const char* user = get_controller_user();
    const char* domain = get_controller_domain();
    std::string text = error_now();
    core_debug_printf("remote_operations : Error while updating permissions <%s>\n", text.c_str());
    if (domain && *domain)
        report_reason(with_domain, user ? user : "", domain, text.c_str());
    else
        report_reason(without_domain, user ? user : "", text.c_str());
    core_report_newline();
    return 0;
}

// The tool's log after one of its steps. Items that alone failed (the tool
// did the rest) are named in the report, counted for the run's end, and
// the pass goes on, as a folder of another account that refuses its mode
// must stop neither the other items nor the deletions after the pass.
// False when the tool failed as a whole, with its text on the error stack.
bool tool_step_done(const std::string& log) {
    int items = 0;
    if (check_tool_log(log.c_str(), &items)) return true;
    if (items <= 0) return false;
    std::string text = error_now();
    err_clear_error_stack();
    core_debug_printf("core_security_modify : the security of %d items was not set <%s>\n", items,
                      text.c_str());
    core_report_line("Warning: the security of %d target item(s) could not be set:\n%s", items,
                     text.c_str());
    pass().not_set += items;
    return true;
}

// The exported security, before it is imported, tells the import to leave
// the directories' owner write: the files still go into them.
int mark_owner_keeps_write() {
    if (!pass().owner_keeps_write) return 1;
    std::string path = local_file(pass().output_file);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string exported = text.str();
    size_t end = exported.find("\n===\n");
    if (!in || end == std::string::npos)
        return report_failure("core_security_modify : bad exported security file <%s>\n",
                              "Error reading exported security file:\n\t<%s>\n", path);
    exported.insert(end + 1, "owner keeps write=TRUE\n");
    if (vx::platform::rewrite_file(path, exported.data(), exported.size())) return 1;
    return report_failure("core_security_modify : cannot rewrite the exported security <%s>\n",
                          "Error writing exported security file:\n\t<%s>\n", path);
}

int upload_pass(conf_handle* job) {
    if (!execute_local_tool(job, false))
        return report_failure("remote_operations : failed to export permissions <%s>\n",
                              "Failed to export permissions:\n\t%s\n", error_now());
    if (!tool_step_done(pass().local_log)) {
        core_debug_printf("core_security_modify : failed to export permissions \n");
        return local_log_failure("Error exporting permissions by user <%s on domain %s>:\n%s",
                                 "Error exporting permissions by user <%s>:\n%s");
    }
    if (!mark_owner_keeps_write()) return 0;
    if (!ops().general_upload_file(job, pass().output_file.c_str(), 1))
        return report_failure(
            "remote_operations : Error while exported permissions to target <%s>\n",
            "Error exporting permissions to target:\n\t<%s>\n", error_now());
    if (!remote_acl_command(job, true))
        return remote_failure(job, "remote_operations : Failed to update permissions <%s>\n",
                              "Failed to update permissions:\n\t<%s>\n",
                              "Failed to update permissions, no data on failure reason\n");
    if (!tool_step_done(pass().remote_log)) {
        // The tool's own words are the reason on either way.
        return report_failure("remote_operations : Error while updating permissions <%s>\n",
                              "Error updating permissions:\n%s", error_now());
    }
    enter_remote_log(job);
    return 1;
}

int fetch_output_file(conf_handle* job) {
    std::string remote_dir_c;
    if (!read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir_c)) return config_failure();
    const char* separator = get_remote_dir_separator(job);
    std::string remote =
        with_trailing_separator(remote_dir_c, separator ? separator : "/") + pass().output_file;
    std::string local = local_file(pass().output_file);
    if (!session_way(job)) {
        if (ops().download_file(job, remote.c_str(), local.c_str(), 1)) return 1;
        return agent_failure(job,
                             "remote_operations : Error while downloading exported security file "
                             "<%s>\n",
                             "Error downloading exported security file:\n\t<%s>\n",
                             "Error downloading exported security file, no data on failure "
                             "reason\n");
    }
    nodelink_session* session = ops().get_session(job);
    if (!session) return 0;
    if (nodelink_get_file_in_place(session, remote.c_str(), local.c_str(), 1)) return 1;
    std::string text = error_now();
    core_debug_printf("core_security_modify : failed in get_file (output file) from client <%s>",
                      text.c_str());
    report_reason("Error downloading exported security file:\n\t<%s>\n", text.c_str());
    return 0;
}

int download_pass(conf_handle* job) {
    if (!ops().general_upload_file(job, pass().work_list.c_str(), 0))
        return report_failure("remote_operations : failed to send parameters file <%s>\n",
                              "Error while sending parameters file:\n\t<%s>\n", error_now());
    if (!remote_acl_command(job, false))
        return remote_failure(job,
                              session_way(job)
                                  ? "remote_operations : Failed to export permissions <%s>\n"
                                  : "remote_operations : failed to export permissions <%s>\n",
                              "Failed to export permissions:\n\t<%s>\n",
                              "Failed to export permissions, no data on failure reason\n");
    if (!tool_step_done(pass().remote_log))
        return report_failure("remote_operations : Error while exporting permissions <%s>\n",
                              "Error exporting permissions:\n%s", error_now());
    enter_remote_log(job);
    if (!fetch_output_file(job) || !mark_owner_keeps_write()) return 0;
    if (!execute_local_tool(job, true))
        return report_failure("remote_operations : Failed to update permissions <%s>\n",
                              "Failed to update permissions:\n\t<%s>\n", error_now());
    if (!tool_step_done(pass().local_log))
        return local_log_failure("Error updating permissions by user <%s> on domain <%s>:\n%s",
                                 "Error updating permissions by user <%s>:\n%s");
    return 1;
}

bool list_has_content(const std::string& list) {
    struct stat facts {};
    std::string path = local_file(list);
    if (::stat(path.c_str(), &facts) != 0) {
        core_debug_printf("core_pre_transfer_deletion : error getting list <%s> size\n",
                          path.c_str());
        return false;
    }
    if (facts.st_size == 0) {
        core_debug_printf("list file <%s> is empty \n", path.c_str());
        return false;
    }
    return true;
}

int defaults_failure() {
    core_debug_printf("check_set_default_permissions failed <%s>\n", error_now().c_str());
    return 0;
}

// What the final passes (the files', the directories' after them) left
// unset, in the job directory for the run's last message: a later attempt
// of the run that comes through a pass again replaces that pass's count.
constexpr char kNotSetRecord[] = "security_not_set.log";

struct NotSetCounts {
    int files = 0, directories = 0;
};

NotSetCounts read_not_set() {
    NotSetCounts counts;
    std::ifstream in(local_file(kNotSetRecord));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("files=", 0) == 0) counts.files = atoi(line.c_str() + 6);
        if (line.rfind("directories=", 0) == 0) counts.directories = atoi(line.c_str() + 12);
    }
    return counts;
}

bool record_not_set(bool files, int count) {
    struct stat facts {};
    if (count == 0 && ::stat(local_file(kNotSetRecord).c_str(), &facts) != 0) return true;
    NotSetCounts counts = read_not_set();
    (files ? counts.files : counts.directories) = count;
    std::string text = "files=" + std::to_string(counts.files) +
                       "\ndirectories=" + std::to_string(counts.directories) + "\n";
    if (vx::platform::rewrite_file(local_file(kNotSetRecord), text.data(), text.size()))
        return true;
    report_reason("Error writing <%s>\n", local_file(kNotSetRecord).c_str());
    return false;
}

void finished_defaults(bool files, int defaults) {
    if (defaults)
        core_report_line(files ? "Finished files permissions setting\n"
                               : "Finished directories permissions setting\n");
}

}  // namespace
}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

extern "C" int check_export_log_header(const char* log_name) {
    return check_tool_log(log_name, nullptr);
}

extern "C" int check_tool_log(const char* log_name, int* items_not_set) {
    if (items_not_set) *items_not_set = 0;
    std::string path = local_file(log_name ? log_name : "");
    FILE* log = gf_noninheritfopen(path.c_str(), "r");
    if (!log) {
        report_reason("Error opening file <%s>\n", path.c_str());
        return 0;
    }
    err_clear_error_stack();
    int result = 1;
    std::string failure;
    static char line[8000];
    for (;;) {
        int end_of_file = 0;
        if (!read_list_line(line, &end_of_file, log)) {
            fclose(log);
            report_reason("Log file corrupt\n");
            return 0;
        }
        if (end_of_file) break;
        if (std::string_view(line).substr(0, 3) == "END") break;
        core_debug_printf("check_list_header : list line <%s>\n", line);
        if (result == 1 && items_not_set && strncmp(line, "items not set=", 14) == 0)
            *items_not_set = atoi(line + 14);
        if (result == 0) {
            std::string piece = std::string("\t") + line + "\n";
            if (failure.size() + piece.size() <= 7998) failure += piece;
        }
        if (strncmp(line, "status=", 7) == 0 && strncasecmp(line + 7, "ERROR", 5) == 0) result = 0;
    }
    fclose(log);
    if (result == 0)
        err_add_text_error(failure.c_str());
    else if (items_not_set)
        *items_not_set = 0;
    return result;
}

namespace {

int security_pass(conf_handle* job, int files_pass) {
    bool files = files_pass == JOBENGINE_PASS_FILES;
    pass().owner_keeps_write = files_pass == JOBENGINE_PASS_DIRECTORIES_BEFORE_FILES;
    pass().not_set = 0;
    bool set_dirs = false, on_creation = true;
    if (!read_bool(job, jcf::kPreserveIntermediateFiles, &pass().preserve) ||
        !read_bool(job, jcf::kSetDirectoriesPermission, &set_dirs) ||
        !read_bool(job, jcf::kSetDirPermissionOnCreation, &on_creation))
        return config_failure();
    core_debug_printf(files ? "core_security_modify - working on files\n"
                            : "core_security_modify - working on directories\n");
    bool upload = get_job_direction() == 1;
    if (!files && !set_root_security(job)) {
        report_reason("Failed to set root directory security <%s>\n", error_now().c_str());
        return 0;
    }
    bool local_unix = is_local_unix(job) != 0, remote_unix = is_remote_unix(job) != 0;
    int defaults = 0;
    if (local_unix != remote_unix) {
        if (!check_set_default_permissions(job, &defaults, files ? 1 : 0))
            return defaults_failure();
        core_debug_printf(defaults ? "job is cross platform - default premissions were set\n"
                                   : "job is cross platform - skipping stage \n");
        return 1;
    }
    choose_pass(files, local_unix, upload);
    // A list cut short would set the security of some names and clear the
    // record of the rest as done.
    if (!work_list_readable(pass().work_list)) return 0;
    if (!list_has_content(pass().work_list)) {
        if (!check_set_default_permissions(job, &defaults, files ? 1 : 0))
            return defaults_failure();
        finished_defaults(files, defaults);
        core_report_newline();
        return 1;
    }
    // The import sets the source's modes along with its owners: protections
    // the job fixes are given after it, or it would put the modes back.
    if (!default_permissions(job, files, DefaultsUse::kCheck, &defaults)) return defaults_failure();
    if (!files) core_report_newline();
    bool ownership = defaults || (!files && set_dirs && on_creation);
    const char* what = files ? "files" : "directories";
    core_report_line("Starting %s %s replication\n", what,
                     ownership ? "ownership information" : "permissions");
    if (!(upload ? upload_pass(job) : download_pass(job))) return 0;
    core_report_line("Finished %s %s replication \n", what,
                     ownership ? "ownership information" : "permissions");
    if (!default_permissions(job, files, DefaultsUse::kAfterImport, &defaults))
        return defaults_failure();
    finished_defaults(files, defaults);
    core_report_newline();
    return 1;
}

}  // namespace

extern "C" int core_security_modify(conf_handle* job, int files_pass) {
    if (security_pass(job, files_pass) != 1) return 0;
    // Before the files the directories' modes are not all set yet: the
    // pass after them sets the same directories and has the last word.
    if (files_pass == JOBENGINE_PASS_DIRECTORIES_BEFORE_FILES) return 1;
    bool files = files_pass == JOBENGINE_PASS_FILES;
    if (!record_not_set(files, pass().not_set)) return 0;
    // Names left unset stay pending: a later run gives them their
    // security again.
    if (pass().not_set == 0)
        clear_pending_attributes(job, files ? PendingPass::kFiles : PendingPass::kDirectories);
    return 1;
}

extern "C" int core_security_not_set_items(void) {
    NotSetCounts counts = read_not_set();
    return counts.files + counts.directories;
}
