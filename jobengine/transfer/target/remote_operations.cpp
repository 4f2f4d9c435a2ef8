// Operations on the target through single transfer-agent commands, the way
// of satellites before 2.002: each is one "zlane" line that either carries
// one file and runs one of the engine's internal commands on the far side,
// or only runs a command. Every operation waits for its agent and leaves
// the engine's last message in the job file ("Last_MSG") for its caller.
#include <keytables.h>

#include <cstdlib>
#include <string>

#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

namespace {

// What differs between the operations once the command text is built.
struct AgentOperation {
    const char* name;
    // A bare file name; run_agent_operation places it in the local job directory.
    const char* log_name;
    // True for the plain uploads and downloads, false for the operations that run a command.
    bool internal_qualifiers;
    // Already formatted when it gets here, unlike the two lines below, which are still format
    // strings and must hold exactly one %s for the message.
    std::string failure_line;
    const char* message_line;  // debug line with the engine's message
    const char* report_line;   // report line with the message, or none
};

// Returns 0 so that an operation can log and leave in one statement.
int config_failure(const char* operation) {
    core_debug_printf("%s : failed in config file operation. should exit...\n", operation);
    return 0;
}

// The shared last step of the operations. The setters change settings that outlast the call, so
// each one is set anew before the command is run and nothing carries over from the previous
// operation. Returns 1 on success and 0 on failure.
int run_agent_operation(conf_handle* job, const std::string& text, const AgentOperation& op) {
    std::string log = local_file(op.log_name);
    set_log_file_qualifier(log.c_str());
    // Registered before the run, so the log is on the cleanup list even when the agent fails.
    add_cleanup(log);
    set_context_file_qualifier(nullptr);
    set_zlane_command(text.c_str());
    set_use_transfer_qualifiers(0);
    set_use_internal_qualifiers(op.internal_qualifiers ? 1 : 0);
    set_monitor_transfer(0);
    // Here a nonzero result means success; everything after this line handles failure.
    if (execute_zlane_command(job, "transfer.cf") != 0) return 1;
    // Printed through "%s" because the line holds a path, and a percent sign in it would otherwise
    // be taken for a format.
    core_debug_printf("%s", op.failure_line.c_str());
    std::string message;
    // The message can be read only after the run, since the agent leaves it in the job file. If it
    // cannot be read, the operation still fails, but without a report line.
    if (!read_lines_as_text(job, jcf::kLastMSG, &message)) {
        core_debug_printf("%s : failed to get zlane error message\n", op.name);
        return 0;
    }
    core_debug_printf(op.message_line, message.c_str());
    if (op.report_line) core_report_line(op.report_line, message.c_str());
    return 0;
}

// The satellite's node for "-execute_only=": refused unless a host name,
// so that no job field can add a qualifier of its own.
bool read_node(conf_handle* job, std::string* node) {
    const char* name = get_remote_node_name(job);
    if (!name || !is_valid_host_name(name)) {
        err_set_error(ERR_GEN_GENERAL, "the satellite's name is not a host name");
        return false;
    }
    *node = name;
    return true;
}

// Joins with "/" on both kinds of host: "/opt/engine" gives "/opt/engine/common/sh_ovs_delete" for
// Unix and "/opt/engine/common/ovs_delete" otherwise.
std::string ovs_delete_program(std::string installation, bool unix_host) {
    return with_trailing_separator(installation, "/") + "common/" +
           (unix_host ? "sh_ovs_delete" : "ovs_delete");
}

// The path in the controller's form when the two hosts differ in kind.
std::string in_controller_form(conf_handle* job, const std::string& path) {
    bool local_unix = is_local_unix(job) != 0;
    // Both answers are reduced to bool before they are compared, so two different nonzero values
    // still count as the same kind. Hosts of the same kind need no conversion.
    if (local_unix == (is_remote_unix(job) != 0)) return path;
    char* converted =
        local_unix ? std_convert_nt_to_unix(path.c_str()) : std_convert_unix_to_nt(path.c_str());
    // If the conversion yields nothing, the path is used as it stands. The converted buffer
    // belongs to this function and is freed once copied; free accepts null.
    std::string result = converted ? converted : path;
    free(converted);
    return result;
}

}  // namespace

// "\\<node>\<path>" quoted and escaped: the satellite's file specification.
bool remote_spec(conf_handle* job, const std::string& path, std::string* spec) {
    std::string node;
    const char* prefix = get_remote_unc_prefix(job);
    // The node is read just for its host-name check and does not enter the text, which is built
    // from the prefix. A bad name thus stops file transfers as well as plain commands.
    if (!prefix || !read_node(job, &node)) return false;
    *spec = "\"" + std::string(prefix) + escaped(path) + "\"";
    return true;
}

// Adds the separator only where it is absent: "/a" becomes "/a/" and "/a/" stays. An empty path
// becomes the separator alone.
std::string with_trailing_separator(std::string path, const std::string& separator) {
    if (path.empty() ||
        path.compare(path.size() - separator.size(), separator.size(), separator) != 0)
        path += separator;
    return path;
}

// Job-file paths that name a directory to remove on the satellite: never
// empty, a root or a path that climbs out with "..".
bool removable_remote_dir(const std::string& path) {
    std::string trimmed = path;
    // Trailing slashes go first, so that "C:\" is judged as "C:" and "///" as "/". The size test
    // keeps the last character, so a path made of slashes still ends up as a root.
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    bool root =
        trimmed.empty() || trimmed == "/" || trimmed == "\\" ||
        (trimmed.size() == 2 && trimmed[1] == ':') ||
        (trimmed.size() == 3 && trimmed[1] == ':' && (trimmed[2] == '\\' || trimmed[2] == '/'));
    bool climbs = false;
    size_t start = 0;
    // Compares whole elements: "/data/../x" gives "", "data", ".." and "x" and is refused, while
    // "/data/a..b" passes. At the last element end equals the length, so start becomes one more
    // than the length and the loop ends.
    while (start <= trimmed.size()) {
        size_t end = trimmed.find_first_of("/\\", start);
        if (end == std::string::npos) end = trimmed.size();
        if (trimmed.compare(start, end - start, "..") == 0) climbs = true;
        start = end + 1;
    }
    if (root || climbs) {
        err_set_error(ERR_GEN_GENERAL,
                      ("refusing to remove the satellite directory <" + path + ">").c_str());
        return false;
    }
    return true;
}

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

// No file is carried; the path travels as the command's parameter, in the form the caller gave it.
// A null path is sent as an empty parameter.
extern "C" int create_remote_dir(conf_handle* job, const char* path) {
    std::string node;
    if (!read_node(job, &node)) return 0;
    std::string text = " -execute_only=" + quoted(node) +
                       " -log_format=full -remote_command=__mkdir__ -remote_sync -remote_param=" +
                       quoted(path ? path : "");
    return run_agent_operation(
        job, text,
        {"create_remote_dir", "create_dir.log", false,
         format_text("create_remote_dir : error creating remote directory <%s>\n",
                     path ? path : ""),
         "create_remote_dir : failed create remote directory with error <%s>\n", nullptr});
}

// Built like create_remote_dir, with the delete command in place of the directory one; the path is
// not checked here.
extern "C" int delete_remote_file(conf_handle* job, const char* path) {
    std::string node;
    if (!read_node(job, &node)) return 0;
    std::string text = " -execute_only=" + quoted(node) +
                       " -log_format=full -remote_command=__delete__ -remote_sync -remote_param=" +
                       quoted(path ? path : "");
    return run_agent_operation(
        job, text,
        {"delete_remote_file", "delete_file.log", false,
         format_text("delete_remote_file : error deleting remote file <%s>\n", path ? path : ""),
         "delete_remote_file : failed delete remote file with error <%s>\n", nullptr});
}

// One command both carries the list to the satellite and starts the work on it there. As in the
// session version, a move value of 1 is tested before the file system, so it also wins on an OVS
// satellite.
extern "C" int delete_remote_list(conf_handle* job, const char* list_name, int move) {
    const char* operation = "delete_remote_list";
    std::string name = list_name ? list_name : "";
    std::string remote_dir_controller, remote_dir, file_system, installation, spec;
    const char* separator = get_remote_dir_separator(job);
    if (!separator || !read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir_controller) ||
        !read_text(job, jcf::kRemoteDir, &remote_dir) ||
        !read_text(job, jcf::kSatelliteFileSystem, &file_system))
        return config_failure(operation);
    // The list's destination is given in the controller's form, because remote_spec builds a file
    // specification for the local agent.
    if (!remote_spec(job, with_trailing_separator(remote_dir_controller, "/") + name, &spec))
        return 0;
    std::string text =
        quoted(local_file(name)) + spec + " -log_format=full -replace -type=text  -remote_sync";
    if (move == 1) {
        text += " -remote_command=__move_from_list__";
    } else if (file_system == "OVS") {
        if (!read_text(job, jcf::kRemoteVantorixDir13InControllerFormat, &installation))
            return config_failure(operation);
        // The procedure runs on the satellite, so it is given the list's name in the satellite's
        // own form and with its separator, not in the form used for the specification above.
        std::string remote_list = with_trailing_separator(remote_dir, separator) + name;
        // The inner quotes are escaped so that they survive the outer pair: for "/tmp/l" the text
        // is -remote_param="\"/tmp/l\"", and the procedure receives a quoted path.
        text +=
            " -remote_command=" + quoted(ovs_delete_program(installation, is_remote_unix(job))) +
            " -remote_param=\"\\\"" + escaped(remote_list) + "\\\"\"";
    } else {
        text += " -remote_command=__delete_from_list__  -remote_param=\"%1%t\" ";
    }
    return run_agent_operation(
        job, text,
        {operation, "delete_remote_list.log", false,
         format_text("delete_remote_list : error deleting remote list <%s>\n", name.c_str()),
         "delete_remote_list : failed delete remote list with error <%s>\n",
         "Failed to delete remote list with error:\n\t<%s>\n"});
}

// The counterpart on the controller: nothing is transferred and no node is named, so there is no
// host name to check.
extern "C" int delete_local_list(conf_handle* job, const char* list_name, int move) {
    const char* operation = "delete_local_list";
    std::string name = list_name ? list_name : "";
    std::string file_system;
    if (!read_text(job, jcf::kControllerFileSystem, &file_system)) return config_failure(operation);
    std::string text = " -execute_only -log_format=full -local_sync";
    if (move == 1) {
        text += " -local_command=__move_from_list__";
    } else if (file_system == "OVS") {
        // The procedure comes from the local installation, so the root is asked for here and not
        // read from the job. A null root is treated as empty.
        const char* root = get_root_dir();
        text +=
            " -local_command=" + quoted(ovs_delete_program(root ? root : "", is_local_unix(job))) +
            " -local_param=" + quoted(local_file(name));
    } else {
        text += " -local_command=__delete_from_list__ -local_param=" + quoted(local_file(name));
    }
    return run_agent_operation(
        job, text,
        {operation, "delete_local_list.log", false,
         format_text("delete_local_list : error deleting local list <%s>\n", name.c_str()),
         "delete_local_list : failed delete local list with error <%s>\n",
         "Failed to delete local list with error:\n\t<%s>\n"});
}

extern "C" int delete_remote_dir_with_agent(conf_handle* job, int single) {
    const char* operation = "delete_remote_dir";
    std::string remote_dir, node, text;
    if (!read_text(job, jcf::kRemoteDir, &remote_dir)) return config_failure(operation);
    if (single != 0) {
        // Checked before any command text is built, so a root or climbing path never reaches the
        // agent. The list branch does not remove remote_dir itself and does not make this check.
        if (!removable_remote_dir(remote_dir) || !read_node(job, &node)) return 0;
        text = " -execute_only=" + quoted(node) +
               " -log_format=full -remote_command=__rmdir__ -remote_sync -remote_param=" +
               quoted(remote_dir);
    } else {
        std::string remote_dir_controller, spec;
        const char* separator = get_remote_dir_separator(job);
        if (!separator ||
            !read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir_controller))
            return config_failure(operation);
        // The specification names only the directory, ending in a separator, whereas the parameter
        // below names the list file in full and in the satellite's form, because the command there
        // has to open it.
        if (!remote_spec(job, with_trailing_separator(remote_dir_controller, "/"), &spec)) return 0;
        text = quoted(local_file("remote_delete_list.rpl")) + " " + spec +
               " -log_format=full -remote_command=__rmdir_list__ -remote_sync -replace -type=text "
               "-remote_param=" +
               quoted(with_trailing_separator(remote_dir, separator) + "remote_delete_list.rpl");
    }
    return run_agent_operation(
        job, text,
        {operation, "clean_remote.log", false, "delete_remote_dir : error deleting remote dir\n",
         "delete_remote_dir : failed delete remote dir with error <%s>\n",
         "Failed to delete remote directory with error:\n\t<%s>\n"});
}

// Sends a file of the local job directory to the job's remote directory. The destination is given
// as a directory, so only the source carries the file name.
extern "C" int upload_file(conf_handle* job, const char* file_name, int binary) {
    const char* operation = "upload_file";
    std::string name = file_name ? file_name : "";
    std::string remote_dir_controller, spec;
    if (!read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir_controller))
        return config_failure(operation);
    if (!remote_spec(job, with_trailing_separator(remote_dir_controller, "/"), &spec)) return 0;
    std::string text = quoted(local_file(name)) + " " + spec;
    // Zero marks the file as text; any other value leaves the type out of the command.
    if (binary == 0) text += " -type=text";
    text += " -log_format=full -replace";
    return run_agent_operation(
        job, text,
        {operation, "upload_list.log", true,
         format_text("upload_file : error uploading file <%s>\n", name.c_str()),
         "upload_file : failed to upload file with error <%s>\n", nullptr});
}

// Unlike upload_file, it takes both paths as the caller gives them and adds no job directory to
// either.
extern "C" int download_file(conf_handle* job, const char* remote_path, const char* local_path,
                             int binary) {
    // Tested before anything else, because the path is turned into a std::string and printed with
    // %s further down.
    if (!remote_path) {
        core_debug_printf("download_file : remote_path is NULL\n");
        return 0;
    }
    std::string spec;
    if (!remote_spec(job, in_controller_form(job, remote_path), &spec)) return 0;
    // The order sets the direction: here the remote specification comes first as the source, while
    // upload_file puts the local file first.
    std::string text = " " + spec + " " + quoted(local_path ? local_path : "");
    if (binary == 0) text += " -type=text";
    text += " -log_format=full -replace";
    return run_agent_operation(
        job, text,
        {"download_file", "download_file.log", true,
         format_text("download_file : error downloading remote file <%s>\n", remote_path),
         "download_file : failed to download file with error <%s>\n", nullptr});
}
