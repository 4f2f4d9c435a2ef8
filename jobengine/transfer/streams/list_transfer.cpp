// Stream list transfers through the transfer engine, their recovery, and
// the transfer stage that the stage machine calls for the skeleton and the
// regular list.
//
// Each stream is one agent started without waiting; the monitor watches
// them. Whenever this code gives up on a transfer, every stream it started
// is killed first, so that a later run's recovery never races a stream of
// this one on the same context and result files.
#include <keytables.h>
#include <nodelink.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

std::vector<int32_t>& stream_states();

namespace {

constexpr char kSkeletonList[] = "sorted_source_skeleton_transfer.rpl";
constexpr char kWorkList[] = "unicast_list.rpl";
constexpr char kStreamList[] = "source_transfer.rpl";
constexpr int kListRegular = 0;
constexpr int kListSkeleton = 2;
constexpr int kInternalCreateSkeleton = 5;

struct ListTransfer {
    conf_handle* job;
    std::string list;
    std::string recursion_base;
    std::string target_dir;
    bool upload;
};

bool config_failure(const char* operation) {
    core_debug_printf("%s : failed in config file operation. should exit...\n", operation);
    return false;
}

std::string with_separator(std::string path, const std::string& separator) {
    if (!path.empty() && path.back() != separator.back()) path += separator;
    return path;
}

std::string context_base(bool upload) {
    return local_file(upload ? "upload.fcf" : "download.fcf");
}

std::string transfer_log(const std::string& list, int stream, int streams) {
    if (list == kSkeletonList) return local_file("transfer_skeleton.log");
    if (streams == 1) {
        std::string numbered = local_file("001_transfer.log");
        return gf_file_exist_no_error(numbered.c_str()) ? numbered : local_file("transfer.log");
    }
    char name[32];
    snprintf(name, sizeof name, "%03d_transfer.log", stream);
    if (stream == 1 && gf_file_exist_no_error(local_file("transfer.log").c_str()))
        rename(local_file("transfer.log").c_str(), local_file(name).c_str());
    return local_file(name);
}

const char* link_word(int32_t value, const char* second) {
    return value == 1 ? "link" : value == 2 ? second : "ignore";
}

// The command text of one stream: source, target, list and the qualifiers
// of this list transfer.
bool compose_stream_command(const ListTransfer& t, int stream, int streams, std::string* text) {
    conf_handle* job = t.job;
    const char* prefix = get_remote_unc_prefix(job);
    const char* separator = get_remote_dir_separator(job);
    if (!prefix || !separator) return false;
    std::string list = streams == 1 ? t.list : std::to_string(stream) + "_" + t.list;
    std::string list_path;
    if (t.upload) {
        *text = " * \"" + std::string(prefix) +
                quoted(with_separator(t.target_dir, separator)).substr(1);
        list_path = local_file(list);
    } else {
        std::string remote_dir;
        if (!read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir)) return false;
        *text = " \"" + std::string(prefix) + "*\" " + quoted(t.target_dir);
        list_path = join_path(remote_dir, list);
    }
    add_cleanup(list_path);
    *text += " -list=" + quoted(list_path);
    bool recursive = false;
    if (!read_bool(job, jcf::kRecursive, &recursive)) return false;
    if (recursive || get_filter_version(job) > 0)
        *text += " -list_recursion_base=" + quoted(t.recursion_base);
    *text += t.upload ? " -warning_status=success -replace -path_create=all "
                        "-preserve=\"modification,noprotection\""
                      : " -warning_status=success -replace -path_create=all "
                        "-preserve=\"modification,noprotection,nodir_protection\"";
    *text += " -log_file_open_mode=append";
    int32_t files = 0, dirs = 0;
    if (t.upload ? is_local_unix(job) : is_remote_unix(job)) {
        if (!read_int(job, jcf::kHandlingOfUNIXLinksToFiles, &files) ||
            !read_int(job, jcf::kHandlingOfUNIXLinksToDirectories, &dirs))
            return false;
        *text += std::string(" -links=") + link_word(files, "file") +
                 " -dir_links=" + link_word(dirs, "dir");
    }
    std::string hook, hook_parameter;
    if (!read_text(job, jcf::kRenameHook, &hook)) return false;
    if (!hook.empty()) {
        *text += " -rename_hook=" + quoted(hook);
        if (!read_text(job, jcf::kRenameHookParameter, &hook_parameter)) return false;
        if (!hook_parameter.empty()) *text += " -rename_hook_param=" + quoted(hook_parameter);
    }
    return true;
}

bool start_stream(const ListTransfer& t, int stream, int streams) {
    const char* operation = t.upload ? "upload_list_with_zlane" : "download_list_with_zlane";
    std::string text;
    if (!compose_stream_command(t, stream, streams, &text)) return config_failure(operation);
    std::string context = context_base(t.upload) + "_" + std::to_string(stream);
    set_context_file_qualifier(context.c_str());
    unlink(context.c_str());
    add_cleanup(context);
    if (!write_text(t.job, jcf::kZlaneCf, context_base(t.upload)) || !cf_access(t.job))
        return false;
    set_zlane_command(text.c_str());
    GAhandle handle = 0;
    if (!api_allocate_handle(&handle, 10)) {
        core_debug_printf("%s : error allocating api handle\n", operation);
        return false;
    }
    set_stream_handle(handle, stream);
    unlink(stream_file(stream, "job.cf").c_str());
    if (!execute_zlane_stream_command(t.job, handle, stream,
                                      transfer_log(t.list, stream, streams).c_str(), streams)) {
        core_debug_printf("%s : error at transfer stage\n", operation);
        return false;
    }
    return true;
}

// The monitor's verdict on started streams; every stream is killed after.
int settle(conf_handle* job, int streams, const char* operation, bool consult_sync,
           bool restarted_only) {
    int status = 0;
    std::vector<int32_t>& states = stream_states();
    states.assign(static_cast<size_t>(streams), 0);
    // Streams that a recovery skips keep their finished state.
    if (restarted_only) {
        std::vector<int32_t> earlier;
        read_int_list(job, jcf::kMultiStreamingState, &earlier);
        for (int n = 1; n <= streams; ++n)
            if (get_stream_handle(n) == -1) states[static_cast<size_t>(n - 1)] = 2;
    }
    if (!write_int_list(job, jcf::kMultiStreamingState, states) || !cf_access(job) ||
        !monitor_transfer_streams(job, streams, &status)) {
        core_debug_printf("%s: failed to monitor streams %s\n", operation, error_text().c_str());
        kill_transfer_streams(streams);
        return 0;
    }
    if (is_hold_requested_by_monitor()) {
        core_debug_printf("%s - hold was requested\n", operation);
        kill_transfer_streams(streams);
        return 1;
    }
    if (consult_sync && is_sync_requested_by_monitor()) {
        core_debug_printf("%s - continuous update synchronization was requested\n", operation);
        kill_transfer_streams(streams);
        return 1;
    }
    kill_transfer_streams(streams);
    core_debug_printf("%s : after zlane termination. status is <%d>\n", operation, status);
    if (status == 1) {
        std::string message;
        read_lines_as_text(job, jcf::kLastMSG, &message);
        core_debug_printf("%s : zlane completed with error <%s>\n", operation, message.c_str());
        return 0;
    }
    core_debug_printf("%s : zlane - completed with success\n", operation);
    return write_text(job, jcf::kZlaneCf, "") && cf_access(job) ? 1 : 0;
}

int list_with_zlane(const ListTransfer& t, int streams) {
    const char* operation = t.upload ? "upload_list_with_zlane" : "download_list_with_zlane";
    set_use_transfer_qualifiers(1);
    set_use_internal_qualifiers(0);
    set_monitor_transfer(1);
    for (int n = 1; n <= streams; ++n) set_stream_handle(-1, n);
    for (int n = 1; n <= streams; ++n) {
        if (!start_stream(t, n, streams)) {
            set_use_transfer_qualifiers(0);
            set_monitor_transfer(0);
            kill_transfer_streams(streams);
            return 0;
        }
    }
    set_use_transfer_qualifiers(0);
    set_monitor_transfer(0);
    return settle(t.job, streams, operation, t.upload, false);
}

bool read_directories(conf_handle* job, std::string* source, std::string* target) {
    return read_text(job, jcf::kSourceDirInControllerFormat, source) &&
           read_text(job, jcf::kTargetDirInControllerFormat, target);
}

bool list_has_entries(const std::string& list) {
    FILE* file = fopen(local_file(list).c_str(), "re");
    if (!file) return false;
    int c;
    bool entries = false;
    while (!entries && (c = fgetc(file)) != EOF) entries = c != '\n' && c != '\r';
    fclose(file);
    return entries;
}

// The satellite makes the whole skeleton in one request.
bool create_skeleton_through_session(conf_handle* job) {
    nodelink_session* session = ops().get_session(job);
    if (!session) {
        core_debug_printf("failed to get session <%s>", error_text().c_str());
        return false;
    }
    std::string source, target, permission, hook, rename_log;
    bool set_permission = false;
    read_text(job, jcf::kSourceDir, &source);
    read_text(job, jcf::kTargetDir, &target);
    read_text(job, jcf::kDirHook, &hook);
    if (read_bool(job, jcf::kSetDirPermissionOnCreation, &set_permission) && set_permission)
        read_text(job, jcf::kDirectoriesPermission, &permission);
    if (!hook.empty()) {
        std::string remote_dir;
        if (read_text(job, jcf::kRemoteDir, &remote_dir))
            rename_log = join_path(remote_dir, "dirs_rename.log");
    }
    std::string list = local_file(kSkeletonList);
    if (!nodelink_run_internal_function(
            session, kInternalCreateSkeleton, NODELINK_PARAM_FILE, list.data(), 0,
            NODELINK_PARAM_STRING, source.data(), 0, NODELINK_PARAM_STRING, target.data(), 0,
            NODELINK_PARAM_STRING, permission.data(), 0, NODELINK_PARAM_STRING, hook.data(), 0,
            NODELINK_PARAM_STRING, rename_log.data(), 0, NODELINK_PARAM_END, nullptr, 0)) {
        core_report_line("Failed to create target directories \n\t%s\n", error_text().c_str());
        return false;
    }
    return true;
}

int transfer_list(conf_handle* job, int list_type, int engine) {
    std::string source, target;
    if (!read_directories(job, &source, &target))
        return config_failure("core_transfer_2_target") ? 1 : 0;
    bool skeleton = list_type == kListSkeleton;
    std::string list = skeleton ? kSkeletonList : kStreamList;
    if (get_job_direction() == 1) {
        if (skeleton && get_remote_version(job) >= 2.002 - 1e-9)
            return create_skeleton_through_session(job) ? 1 : 0;
        if (skeleton) set_use_multi_streams(0);
        (void)engine;
        int result =
            upload_from_list(job, list.c_str(), skeleton ? 1 : get_actual_streams_number(job));
        if (skeleton) set_use_multi_streams(1);
        return result;
    }
    if (skeleton) {
        std::string permission;
        read_text(job, jcf::kDirectoriesPermission, &permission);
        std::string from, to;
        read_text(job, jcf::kSourceDir, &from);
        read_text(job, jcf::kTargetDir, &to);
        if (!gf_make_path_from_list(local_file(kSkeletonList).c_str(), from.c_str(), to.c_str(),
                                    permission.empty() ? nullptr : permission.c_str(), nullptr,
                                    nullptr, nullptr, nullptr, nullptr, get_local_job_dir())) {
            core_report_line("Failed to create target directories \n\t%s\n", error_text().c_str());
            return 0;
        }
        return 1;
    }
    return download_from_list(job, list.c_str(), get_actual_streams_number(job));
}

void report_failure(conf_handle* job) {
    core_debug_printf("Error during transfer stage\n");
    std::string message;
    if (!read_lines_as_text(job, jcf::kLastMSG, &message) || message.empty()) return;
    core_report_line("%s\n", message.c_str());
    int port = get_data_port(job);
    const char* note = port ? "" : " (or alternative default)";
    for (const char* symptom : {"Connection timed out", "Connection refused"})
        if (message.find(symptom) != std::string::npos)
            core_report_text("->Make sure port %d%s is open on the satellite\n", port ? port : 5745,
                             note);
}

}  // namespace
}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

extern "C" int upload_from_list(conf_handle* job, const char* list_name, int streams) {
    std::string source, target;
    if (!read_directories(job, &source, &target)) return 0;
    return list_with_zlane({job, list_name, source, target, true}, std::max(streams, 1));
}

extern "C" int download_from_list(conf_handle* job, const char* list_name, int streams) {
    std::string source, target;
    if (!read_directories(job, &source, &target)) return 0;
    return list_with_zlane({job, list_name, source, target, false}, std::max(streams, 1));
}

// Restarts every stream that did not finish, each from its context file.
extern "C" int recover_transfer(conf_handle* job) {
    std::vector<int32_t> earlier;
    if (!read_int_list(job, jcf::kMultiStreamingState, &earlier)) return 0;
    int streams = std::max(static_cast<int>(earlier.size()), 1);
    bool upload = get_job_direction() == 1;
    set_use_transfer_qualifiers(0);
    set_use_internal_qualifiers(0);
    set_monitor_transfer(1);
    set_log_file_qualifier(nullptr);
    bool started = true;
    for (int n = 1; n <= streams; ++n) {
        set_stream_handle(-1, n);
        if (n <= static_cast<int>(earlier.size()) && earlier[static_cast<size_t>(n - 1)] == 2) {
            core_debug_printf("recover_zlane_operation : stream %d finished, not restarted\n", n);
            continue;
        }
        GAhandle handle = 0;
        if (!api_allocate_handle(&handle, 10)) {
            started = false;
            break;
        }
        set_stream_handle(handle, n);
        std::string context = context_base(upload) + "_" + std::to_string(n);
        core_debug_printf("fcf name: <%s>\n", context_base(upload).c_str());
        set_context_file_qualifier(context.c_str());
        add_cleanup(context);
        set_zlane_command(" -recover");
        if (!execute_zlane_recover_command(job, handle, n, stream_file(n, "job.cf").c_str(),
                                           streams)) {
            started = false;
            break;
        }
    }
    set_monitor_transfer(0);
    if (!started) {
        kill_transfer_streams(streams);
        return 0;
    }
    return settle(job, streams, "recover_zlane_operation", true, true);
}

extern "C" int core_transfer_2_target(conf_handle* job, int list_type) {
    bool started = false;
    if (!read_bool(job, jcf::kTransferStarted, &started))
        return config_failure("core_transfer_2_target") ? 1 : 0;
    if (list_type == 1) return 1;
    int engine = 1;
    if (!ops().check_transfer_engine(job, &engine)) {
        core_debug_printf("core_transfer_2_target : failed to determain transfer engine");
        return 0;
    }
    if (engine == 3) {
        core_report_line("This transfer engine is not supported\n");
        return 0;
    }
    if (list_type != kListRegular && list_type != kListSkeleton) {
        core_report_line("Unsupported list type\n");
        return 0;
    }
    bool regular = list_type == kListRegular;
    if (regular && !started) {
        if (!split_transfer_list(job, kWorkList)) {
            core_debug_printf("core_transfer_2_target : error in split_transfer_list\n");
            return 0;
        }
        if (!write_bool(job, jcf::kTransferStarted, true) || !cf_access(job)) return 0;
    }
    bool recovery = recover_transfer_required(job) || (regular && started);
    bool has_work = false, recovered = false;
    int status = 1;
    if (!recovery) {
        write_int(job, jcf::kFilesCopied, 0);
        write_int(job, jcf::kFilesFailed, 0);
        if (regular) {
            has_work = list_has_entries(kWorkList);
            bool sprd_break = false;
            read_bool(job, jcf::kSprdBreak, &sprd_break);
            core_report_line(has_work     ? "Starting files transfer to target\n"
                             : sprd_break ? "No files to transfer to target in Unicast\n"
                                          : "No files to transfer to target\n");
        } else {
            has_work = list_has_entries(kSkeletonList);
            core_report_line(has_work ? "Starting target directories creation\n"
                                      : "No directories to create on target\n");
        }
    } else {
        core_report_line("Recovering previous transfer to target operation\n");
        if (!clean_streams_configs(job, 0)) {
            core_report_line("Failed to update configuration inforamtion <%s>\n",
                             error_text().c_str());
            return 0;
        }
        if (!regular) set_use_multi_streams(0);
        status = recover_transfer(job);
        if (!regular) set_use_multi_streams(1);
        recovered = status == 1;
    }
    core_debug_printf("core_transfer_2_target : going to perform transfer on <%s>\n",
                      regular ? kStreamList : kSkeletonList);
    if (has_work && status == 1) status = transfer_list(job, list_type, engine);
    if (status != 1) {
        report_failure(job);
        return 0;
    }
    bool hold = is_hold_requested_by_monitor() != 0;
    if (!hold && !is_sync_requested_by_monitor() && (has_work || recovered)) {
        int32_t copied = 0;
        read_int(job, jcf::kRegularTransferedFiles, &copied);
        if (regular) {
            core_report_line("Finished files transfer\n");
            if (copied > 0) core_report_text("\t%d file(s) copied\n", copied);
        } else {
            core_report_line("Finished target directories creation\n");
        }
        core_report_newline();
        write_text(job, jcf::kZlaneCf, "");
    }
    if (!hold) write_bool(job, jcf::kTransferStarted, false);
    return cf_access(job);
}

extern "C" int check_transfer_engine(conf_handle* job, int* engine) {
    static int known = 0;
    if (!known && !check_job_transfer_engine(job, &known)) {
        core_debug_printf("check_transfer_engine: failed in check_job_transfer_engine <%s>\n",
                          error_text().c_str());
        known = 0;
        return 0;
    }
    *engine = known;
    core_debug_printf("<-- check_transfer_engine - engine = <%s>\n", known == 2   ? "express"
                                                                     : known == 1 ? "zlane"
                                                                                  : "other");
    return 1;
}

// The permission passes run the outside security tool over the transform's
// work list; with no list there is nothing to apply.
extern "C" int core_security_modify(conf_handle* job, int files_pass) {
    const char* list =
        files_pass ? "source_unix_security_modify.rpl" : "source_unix_dir_security_modify.rpl";
    if (!gf_file_exist_no_error(local_file(list).c_str())) {
        core_debug_printf("core_security_modify : no <%s>, nothing to apply\n", list);
        return 1;
    }
    err_set_error(ERR_GEN_GENERAL, "core_security_modify is not available in this build");
    (void)job;
    return 0;
}
