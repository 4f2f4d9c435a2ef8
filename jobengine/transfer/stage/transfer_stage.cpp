// The transfer stage's work for one list: the skeleton (directories to
// create) or the regular transfer list. It chooses the engine, splits a
// new regular transfer into stream lists, decides between a first transfer
// and the recovery of an interrupted one, creates the skeleton directly
// where the target allows it, hands lists to the engine dispatchers, and
// turns an engine failure into a report that names the cause.
#include <keytables.h>
#include <nodelink.h>

#include <string>
#include <vector>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "transfer/transfer.h"
#include "worklists/list_seal.h"

namespace jobengine::transfer {

namespace {

constexpr int kListRegular = 0;
constexpr int kListNone = 1;
constexpr int kListSkeleton = 2;
constexpr int kEngineFountain = 3;
constexpr int kInternalCreateSkeleton = 5;
constexpr int kDefaultDataPort = 5745;

int config_failure(const char* detail = "") {
    core_debug_printf(
        "core_transfer_2_target : failed in config file operation%s. should exit...\n", detail);
    return 0;
}

// The job settings the stage reads first.
struct StageSettings {
    std::string source_dir, target_dir, dir_hook, permission;
    bool sprd_break = false, started = false;
};

bool read_settings(conf_handle* job, StageSettings* s) {
    bool on_creation = true, set_permission = false;
    if (!read_text(job, jcf::kSourceDir, &s->source_dir) ||
        !read_text(job, jcf::kTargetDir, &s->target_dir) ||
        !read_bool(job, jcf::kSprdBreak, &s->sprd_break) ||
        !read_bool(job, jcf::kSetDirPermissionOnCreation, &on_creation) ||
        !read_text(job, jcf::kDirHook, &s->dir_hook) ||
        !read_bool(job, jcf::kTransferStarted, &s->started))
        return false;
    if (on_creation &&
        (!read_bool(job, jcf::kSetDirectoriesPermission, &set_permission) ||
         (set_permission && !read_text(job, jcf::kDirectoriesPermission, &s->permission))))
        return false;
    return true;
}

bool real_time_job(conf_handle* job) {
    bool value = false;
    return read_bool(job, jcf::kRealTimeEnabled, &value) && value;
}
bool in_real_time_loop(conf_handle* job) {
    bool value = false;
    return read_bool(job, jcf::kInRealTimeStage, &value) && value;
}
// A continuous-update job whose loop must end: the transfer stops there.
bool sync_requested(conf_handle* job) {
    return real_time_job(job) && ops().should_exit_scanner(job);
}

// A new regular transfer: the work list split into stream lists, and the
// transfer marked as started in the saved job file before any file moves.
bool start_regular_transfer(conf_handle* job, const StageSettings& s) {
    if (real_time_job(job) && !s.started) {
        if (!save_last_streams_info(job)) {
            core_debug_printf("failed to set_last_streams_info\n");
            return false;
        }
        int32_t copied = 0;
        if (!read_int(job, jcf::kRegularTransferedFiles, &copied) ||
            !write_int(job, jcf::kRTLastCopyied, copied))
            return config_failure(" 77");
    }
    if (!s.started && !split_transfer_list(job, kWorkList)) {
        core_debug_printf("core_transfer_2_target : error in split_transfer_list\n");
        return false;
    }
    if (!write_bool(job, jcf::kTransferStarted, true)) {
        core_debug_printf(
            "core_transfer_2_target : failed to update config file 168. should "
            "exit...\n");
        return false;
    }
    return cf_access(job) != 0;
}

// The report of a first transfer; true when the list has work.
bool announce_first_transfer(conf_handle* job, bool regular, const StageSettings& s, int engine) {
    if (regular) {
        if (transfer_list_has_entries(kWorkList)) {
            core_report_line("Starting files transfer to target\n");
            report_transfer_properties(job, engine);
            return true;
        }
        core_report_line(s.sprd_break ? "No files to transfer to target in Unicast\n"
                                      : "No files to transfer to target\n");
        return false;
    }
    if (transfer_list_has_entries(kSkeletonList)) {
        core_report_line("Starting target directories creation\n");
        return true;
    }
    core_report_line("No directories to create on target\n");
    return false;
}

// The recovery of an interrupted list transfer; 1 when it completed (or
// was stopped by a hold or a synchronization request).
int recover(conf_handle* job, bool regular, int engine, const std::string& list) {
    core_report_line("Recovering previous transfer to target operation\n");
    if (!clean_streams_configs(job, 0)) {
        report_reason("Failed to update configuration inforamtion <%s>\n", err_get_error_msg());
        return -1;
    }
    int result = 0;
    if (engine == kEngineExpress && regular) {
        result = recover_express_operation(job, list.c_str());
    } else {
        if (!regular) set_use_multi_streams(0);
        result = recover_zlane_streams(job, list);
        if (!regular) set_use_multi_streams(1);
    }
    update_source_files_failed(job);
    if (result != 1) return 0;
    bool hold = is_hold_requested_by_monitor() != 0;
    if (!hold && !sync_requested(job) && !write_text(job, jcf::kZlaneCf, "")) return -1;
    return 1;
}

// The satellite makes the whole skeleton in one request.
bool create_skeleton_through_session(conf_handle* job, const StageSettings& s) {
    nodelink_session* session = ops().get_session(job);
    if (!session) {
        core_debug_printf("failed to get session <%s>", err_get_error_msg());
        return false;
    }
    std::string rename_log;
    if (!s.dir_hook.empty()) {
        std::string remote_dir;
        const char* separator = get_remote_dir_separator(job);
        if (separator && read_text(job, jcf::kRemoteDir, &remote_dir))
            rename_log = remote_dir + separator + "dirs_rename.log";
        else
            report_reason("Failed to create target directories \n\t%s\n", err_get_error_msg());
    }
    std::string list = local_file(kSkeletonList), source = s.source_dir, target = s.target_dir,
                permission = s.permission, hook = s.dir_hook;
    if (!nodelink_run_internal_function(
            session, kInternalCreateSkeleton, NODELINK_PARAM_FILE, list.data(), 0,
            NODELINK_PARAM_STRING, source.data(), 0, NODELINK_PARAM_STRING, target.data(), 0,
            NODELINK_PARAM_STRING, permission.data(), 0, NODELINK_PARAM_STRING, hook.data(), 0,
            NODELINK_PARAM_STRING, rename_log.data(), 0, NODELINK_PARAM_END, nullptr, 0)) {
        report_reason("Failed to create target directories \n\t%s\n", err_get_error_msg());
        return false;
    }
    return true;
}

bool create_skeleton_locally(const StageSettings& s) {
    std::string rename_log;
    if (!s.dir_hook.empty()) {
        rename_log = local_file("dirs_rename.log");
        add_cleanup(rename_log);
    }
    if (gf_make_path_from_list(local_file(kSkeletonList).c_str(), s.source_dir.c_str(),
                               s.target_dir.c_str(), s.permission.c_str(), s.dir_hook.c_str(),
                               rename_log.c_str(), nullptr, nullptr, nullptr, get_local_job_dir()))
        return true;
    core_debug_printf("core transfer 2 target (skeleton) - failed in gf_make_path_from_list <%s>",
                      err_get_error_msg());
    report_reason("Failed to create target directories \n\t%s\n", err_get_error_msg());
    return false;
}

// The zlane engine reads a download's stream lists in the satellite's job
// directory: they go there first, as text.
bool send_stream_lists(conf_handle* job, const std::string& list) {
    int streams = get_actual_streams_number(job);
    for (int n = 1; n <= std::max(streams, 1); ++n) {
        std::string name = streams > 1 ? std::to_string(n) + "_" + kStreamList : list;
        if (!general_upload_file(job, name.c_str(), 0)) {
            core_debug_printf("core transfer 2 target - failed in upload file <%s>",
                              err_get_error_msg());
            return false;
        }
    }
    return true;
}

int transfer_list(conf_handle* job, bool regular, int engine, const StageSettings& s,
                  const std::string& list) {
    std::string source, target;
    if (!read_text(job, jcf::kSourceDirInControllerFormat, &source) ||
        !read_text(job, jcf::kTargetDirInControllerFormat, &target))
        return config_failure();
    if (get_job_direction() == 1) {
        if (!regular && session_way(job)) return create_skeleton_through_session(job, s) ? 1 : 0;
        if (!regular) set_use_multi_streams(0);
        int list_engine = !regular && engine == kEngineExpress ? kEngineZlane : engine;
        int result =
            upload_from_list(job, list.c_str(), source.c_str(), target.c_str(), 1, list_engine);
        if (!regular) set_use_multi_streams(1);
        update_source_files_failed(job);
        return result;
    }
    if (!regular) return create_skeleton_locally(s) ? 1 : 0;
    if (engine == kEngineZlane && !send_stream_lists(job, list)) return 0;
    int result =
        download_from_remote_list(job, list.c_str(), source.c_str(), target.c_str(), 1, engine);
    update_source_files_failed(job);
    return result;
}

// The report of a list that had work or was recovered.
int report_success(conf_handle* job, bool regular, bool reported) {
    int32_t copied = 0, current = 0, last = 0;
    bool in_loop = in_real_time_loop(job);
    if (in_loop ? !read_int(job, jcf::kRTCurrCopyied, &current) ||
                      !read_int(job, jcf::kRTLastCopyied, &last)
                : !read_int(job, jcf::kRegularTransferedFiles, &copied))
        return config_failure();
    if (reported) {
        if (regular) {
            core_report_line("Finished files transfer\n");
            if (in_loop) {
                core_report_text("\t%d file(s) copied\n", current - last);
                core_report_text("\tTotal number of files copied: %d\n", current);
            } else if (copied > 0) {
                core_report_text("\t%d file(s) copied\n", copied);
            }
            // Files that failed while the transfer went on past them (the
            // job continues on file errors): the transfer log names them.
            int32_t failed = 0;
            if (read_int(job, jcf::kTotalTransferedFailedFiles, &failed) && failed > 0)
                core_report_text("\t%d file(s) failed (see the transfer log)\n", failed);
        } else {
            core_report_line("Finished target directories creation\n");
        }
    }
    core_report_newline();
    if (!write_text(job, jcf::kZlaneCf, "")) return config_failure();
    return 1;
}

// An installation setting: the address of a support article, or none.
std::string support_article(const char* name) {
    char* value = nullptr;
    uint32_t count = 0;
    std::string address;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", name, &value, &count, REG_ROOT_LOCAL_MACHINE)) {
        if (value) address = value;
        new_reg_free(&value);
    } else {
        err_clear_error_stack();
    }
    return address;
}

void report_port_hints(conf_handle* job, int engine, const std::string& message) {
    if (engine != kEngineZlane) return;
    int port = get_data_port(job);
    struct Hint {
        const char* symptom;
        const char* article;
    } hints[] = {{"Connection timed out", "SupportArticleConnectionTimedOut"},
                 {"Connection refused", "SupportArticleConnectionRefused"}};
    for (const Hint& hint : hints) {
        if (message.find(hint.symptom) == std::string::npos) continue;
        core_report_text("->Make sure port %d%s is open on the satellite\n",
                         port ? port : kDefaultDataPort, port ? "" : " (or alternative default)");
        std::string address = support_article(hint.article);
        if (!address.empty())
            core_report_text("For more information, please refer to \n %s\n", address.c_str());
    }
}

void report_failure(conf_handle* job, int engine) {
    core_debug_printf("Error during transfer stage\n");
    std::string message;
    if (!read_lines_as_text(job, jcf::kLastMSG, &message)) {
        config_failure();
        return;
    }
    if (message.empty()) return;
    core_report_line("%s\n", message.c_str());
    report_port_hints(job, engine, message);
    // Last: looking up the articles clears the stack.
    keep_reason(message);
}

// The engine, decided on first use; "Use Express Transfer", read once.
int& chosen_engine() {
    static int engine = 0;
    return engine;
}
int& express_wanted() {
    static int wanted = -1;
    return wanted;
}

}  // namespace

void reset_stage_state() {
    chosen_engine() = 0;
    express_wanted() = -1;
}

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

extern "C" int core_transfer_2_target(conf_handle* job, int list_type) {
    StageSettings s;
    if (!read_settings(job, &s)) return config_failure();
    if (list_type == kListNone) return 1;
    if (!reset_failed_files_num(job, list_type))
        core_debug_printf("core_transfer_2_target : failed in reset_failed_files_num()\n");
    int engine = 0;
    if (!ops().check_transfer_engine(job, &engine)) {
        core_debug_printf("core_transfer_2_target : failed to determain transfer engine");
        return 0;
    }
    if (engine == kEngineFountain) {
        report_reason("This transfer engine is not supported\n");
        return 0;
    }
    bool regular = list_type == kListRegular;
    if (!regular && list_type != kListSkeleton) {
        report_reason("Unsupported list type\n");
        return 0;
    }
    // A list a crash cut short is never taken for the work of this list.
    if (!regular && !work_list_readable(kSkeletonList)) return 0;
    if (regular && s.started && !stream_lists_readable(job)) return 0;
    if (regular && !start_regular_transfer(job, s)) return 0;
    std::string list = regular ? kStreamList : kSkeletonList;
    bool first = !recover_transfer_required(job) && !s.started;
    bool has_work = false, recovered = false;
    int status = 1;
    if (first) {
        if (!write_int(job, jcf::kFilesCopied, 0) || !write_int(job, jcf::kFilesFailed, 0))
            return config_failure();
        has_work = announce_first_transfer(job, regular, s, engine);
    } else {
        status = recover(job, regular, engine, list);
        if (status < 0) return 0;
        recovered = status == 1;
    }
    core_debug_printf("core_transfer_2_target : going to perform transfer on <%s>\n", list.c_str());
    if (has_work && status == 1) status = transfer_list(job, regular, engine, s, list);
    if (status != 1) {
        report_failure(job, engine);
        return 0;
    }
    bool hold = is_hold_requested_by_monitor() != 0;
    if (!hold && !sync_requested(job) && !report_success(job, regular, has_work || recovered))
        return 0;
    if (!hold && !write_bool(job, jcf::kTransferStarted, false))
        core_debug_printf("core_transfer_2_target : failed to reset transfer started\n");
    return 1;
}

extern "C" int check_transfer_engine(conf_handle* job, int* engine) {
    int& known = chosen_engine();
    if (!known && !check_job_transfer_engine(job, &known)) {
        core_debug_printf("check_transfer_engine: failed in check_job_transfer_engine <%s>\n",
                          err_get_error_msg());
        known = 0;
        return 0;
    }
    *engine = known;
    const char* word = known == kEngineZlane      ? "zlane"
                       : known == kEngineExpress  ? "express"
                       : known == kEngineFountain ? "fountain engine"
                                                  : "numknown";
    core_debug_printf("<-- check_transfer_engine - engine = <%s>\n", word);
    return 1;
}

extern "C" int need_express_transfer(conf_handle* job) {
    int& known = express_wanted();
    if (known < 0) {
        bool value = false;
        if (!read_bool(job, jcf::kUseExpressTransfer, &value)) {
            core_debug_printf(
                "need_express_transfer : failed in config file operation. should exit...\n");
            return 0;
        }
        known = value ? 1 : 0;
    }
    return known;
}

extern "C" int reset_failed_files_num(conf_handle* job, int) {
    bool abort_on_error = true;
    int32_t configured = 0;
    auto failed = [] {
        core_debug_printf("reset_failed_files_num : failed in config file operation <%s>\n",
                          err_get_error_msg());
        return 0;
    };
    if (!read_bool(job, jcf::kAbortTransferOnError, &abort_on_error)) return failed();
    if (!abort_on_error) return 1;
    if (!read_configured_streams(job, &configured)) return failed();
    std::vector<int32_t> zeros(static_cast<size_t>(std::max(configured, 1)), 0);
    if (!write_int_list(job, jcf::kNumberOfFailedFilesPerStream, zeros)) return failed();
    for (int32_t key : {jcf::kTotalTransferedFailedFiles, jcf::kSkeletonTransferedFailedFiles,
                        jcf::kRegularTransferedFailedFiles, jcf::kBigTransferedFailedFiles,
                        jcf::kMulticastTransferedFailedFiles, jcf::kSourceFilesFailed})
        if (!write_int(job, key, 0)) return failed();
    return 1;
}

extern "C" int transfer_list_has_entries(const char* list_name) {
    std::string path = local_file(list_name ? list_name : "");
    char size[64] = "";
    if (!gf_get_plain_file_size(path.c_str(), size)) {
        err_clear_error_stack();
        core_debug_printf("core_transfer_2_target : error getting list <%s> size\n", path.c_str());
        return 0;
    }
    if (cvbn_asc_is_zero(size)) {
        core_debug_printf("core_transfer_2_target : list file <%s> is empty \n", path.c_str());
        return 0;
    }
    return 1;
}

extern "C" int update_source_files_failed(conf_handle* job) {
    int32_t failed = 0;
    if (!read_int(job, jcf::kFilesFailed, &failed) ||
        !write_int(job, jcf::kSourceFilesFailed, failed))
        return config_failure();
    return 1;
}
