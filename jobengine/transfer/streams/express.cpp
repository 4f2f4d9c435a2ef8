// The upload dispatcher and the express engine's list transfer: N streams,
// each a process of the express image (lanxfer) driven by its own
// parameter file express.cf, started together without waiting and then
// handed to the stream monitor.
#include <keytables.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

namespace {

constexpr char kOperation[] = "transfer_list_with_express";

// Rows of the express parameter file (express.cf, section "Params").
enum : int32_t {
    kReplicationDirection = 2,
    kRemoteNode = 3,
    kUserName = 4,
    kUserPassword = 5,
    kUserDomain = 6,
    kClientDebugFile = 7,
    kClientReportLevel = 8,
    kServerDebugFile = 9,
    kServerReportLevel = 10,
    kTransferConfigFile = 11,
    kFilesList = 12,
    kSourceRoot = 13,
    kTargetRoot = 14,
    kAckFile = 15,
    kNackFile = 16,
    kCvmBufferSize = 17,
    kControllerTempDirectory = 18,
    kSatelliteTempDirectory = 19,
    kTargetFileSystem = 20,
    kOvsDrive = 21,
    kCopyLinksAsLink = 22,
    kCrossPlatform = 23,
    kAbortOnTransferError = 24,
    kIssuerPid = 25,
    kInternalTrace = 28,
    kInternalTraceMask = 29,
    kFilesToTransfer = 30,
    kRenameHook = 31,
    kRenameHookParameter = 32,
    kPreserveUnixPermission = 33,
    kPreserveUnixOwnership = 34,
    kUseSsl = 35,
    kSendTimeout = 36,
    kRecvTimeout = 37,
    kConnectTimeout = 38,
    kLogic = 39,
    kExpPort = 40,
    kOverrideOnlyAfterCompletion = 41,
    kMaintainPriorSecurity = 42,
    kTransferUniqueNum = 43,
    kPersistentRenameDuration = 44,
    kFileReplaceOption = 45,
    kAbortMissingFiles = 46,
    kBandwidthLimit = 47,
    kPartialCopiesTag = 48,
};

bool failed(const char* text) {
    core_debug_printf("%s", text);
    return false;
}

bool text_is(conf_handle* job, int32_t key, const char* value) {
    std::string text;
    return read_text(job, key, &text) && text == value;
}

int report_level(conf_handle* job) {
    bool debug = false;
    int32_t style = 0;
    if (read_bool(job, jcf::kDebug, &debug) && debug) return 3;
    if (read_int(job, jcf::kTransferReportStyle, &style) && style >= 1 && style <= 3) return 2;
    return 1;
}

// The job's bandwidth limit as the transfer engines read it: the value and
// its unit, or nothing when the job sets no limit.
std::string bandwidth_limit(conf_handle* job) {
    int32_t style = 0;
    std::string value, unit;
    if (!read_int(job, jcf::kBandWidthStyle, &style) || style == 0 ||
        !read_text(job, jcf::kBandWidth, &value) || value.empty())
        return "";
    read_text(job, jcf::kBandWidthExtention, &unit);
    return value + unit;
}

void copy_text(conf_handle* job, int32_t from, conf_handle* file, int32_t to) {
    std::string value;
    if (read_text(job, from, &value)) write_text(file, to, value);
}

// The job's own rename hook and the temporary files' preservation, only
// when the job itself asked to overwrite after completion.
bool set_rename_hook_group(conf_handle* job, conf_handle* file) {
    std::string hook, parameter;
    bool permission = false, ownership = false;
    if (!read_text(job, jcf::kRenameHook, &hook))
        return failed(
            "transfer_list_with_express : failed in config file operation. should exit...\n");
    if (hook.empty()) return true;
    write_text(file, kRenameHook, hook);
    if (!read_text(job, jcf::kRenameHookParameter, &parameter) ||
        !read_bool(job, jcf::kPreserveUNIXFilePermissionChangeToTempFile, &permission) ||
        !read_bool(job, jcf::kPreserveUNIXFileOwnershipChangeToTempFile, &ownership))
        return failed(
            "transfer_list_with_express : failed in config file operation. should exit...\n");
    if (!parameter.empty()) write_text(file, kRenameHookParameter, parameter);
    write_bool(file, kPreserveUnixPermission, permission);
    write_bool(file, kPreserveUnixOwnership, ownership);
    return true;
}

struct ExpressRun {
    conf_handle* job = nullptr;
    std::string list;
    conf_handle* params = nullptr;
    bool upload = true;
    bool recovery = false;
    bool in_loop = false;
    int streams = 1;
    std::string controller_temp, satellite_temp, remote_dir, separator;
    std::vector<int32_t> earlier, files_per_stream, last_copied;
};

std::string stream_name(int streams, int stream, const char* name) {
    return streams == 1 ? local_file(name) : stream_file(stream, name);
}

bool set_stream_files(ExpressRun& r, GAhandle handle, int n) {
    conf_handle* file = r.params;
    char name[32];
    snprintf(name, sizeof name, "%d_stream_temp_dir", n);
    std::string temp_dir =
        r.upload ? r.satellite_temp + r.separator + name : join_path(r.controller_temp, name);
    core_debug_printf("transfer_list_with_express: Before creating <%s>\n", temp_dir.c_str());
    if (!create_directory(r.job, temp_dir.c_str(), r.upload ? 1 : 0)) {
        core_debug_printf(
            "transfer_list_with_express : failed in create_directory <%s>, error: "
            "<%s>\n",
            temp_dir.c_str(), err_get_error_msg());
        return false;
    }
    write_text(file, r.upload ? kSatelliteTempDirectory : kControllerTempDirectory, temp_dir);
    std::string result = stream_file(n, "job.cf");
    add_cleanup(result);
    if (gf_file_exist_no_error(result.c_str()) && !r.recovery) gf_delete_plain_file(result.c_str());
    write_text(file, kTransferConfigFile, result);
    write_text(file, kClientDebugFile, stream_transfer_log(r.list, n, r.streams));
    std::string list = local_file(get_stream_list_name(r.job, r.list.c_str(), n));
    add_cleanup(list);
    if (!write_text(file, kFilesList, list)) {
        core_debug_printf("transfer_list_with_express : failed to set list name with error <%s>\n",
                          err_get_error_msg());
        printf("transfer_list_with_express : failed to set list name with error <%s>\n",
               err_get_error_msg());
        return false;
    }
    std::string ack = stream_name(r.streams, n, "express_ack.rpl");
    if (r.in_loop && !r.recovery) {
        core_debug_printf("in continues stage going to delete the ack file\n");
        gf_delete_plain_file(ack.c_str());
        err_clear_error_stack();
    }
    std::string nack = stream_name(r.streams, n, "express_nack.rpl");
    write_text(file, kAckFile, ack);
    add_cleanup(ack);
    write_text(file, kNackFile, nack);
    add_cleanup(nack);
    write_text(file, kServerDebugFile,
               r.remote_dir + r.separator + std::to_string(n) + "_express_debug.log");
    write_int(file, kTransferUniqueNum, n);
    size_t index = static_cast<size_t>(n - 1);
    int32_t count = index < r.files_per_stream.size() ? r.files_per_stream[index] : 0;
    if (r.in_loop && index < r.last_copied.size()) count -= r.last_copied[index];
    write_int(file, kFilesToTransfer, count);
    std::string parameters = stream_name(r.streams, n, "express.cf");
    if (!conf_write(file, parameters.c_str())) {
        core_debug_printf(
            "transfer_list_with_express : failed to write conf file <%s> with error "
            "<%s>\n",
            parameters.c_str(), err_get_error_msg());
        return false;
    }
    add_cleanup(parameters);
    return api_add_env_var_to_handle(handle, "VXE_CONFIG_FILE", parameters.c_str()) != 0;
}

bool start_express_stream(ExpressRun& r, int n, const char* image) {
    core_debug_printf("transfer_list_with_express : going to start streem %d \n", n);
    GAhandle handle = 0;
    if (api_allocate_handle(&handle, 10) != 1)
        return failed("transfer_list_with_express : error allocating api handle\n");
    set_stream_handle(handle, n);
    std::string output = stream_file(n, "ga.log");
    if (!api_add_env_var_to_handle(handle, "VXE_MODE", "VXE_CLIENT") ||
        !api_set_log_filename(handle, output.c_str(), 1))
        return false;
    add_cleanup(output);
    if (!set_stream_files(r, handle, n)) return false;
    core_debug_printf("transfer_list_with_express : going to run image <%s>\n", image);
    // The streams start together: each opens its own session, and the
    // monitor waits on all of them.
    return run_image(handle, image, false, kOperation);
}

bool prepare_run(ExpressRun& r) {
    conf_handle* job = r.job;
    bool is_upload = true;
    if (!read_bool(job, jcf::kIsUpload, &is_upload))
        return failed("upload_from_list : failed in config file operation #1.0. should exit...\n");
    char directory[4096];
    if (!determine_controller_temp_dir(job, directory, sizeof directory)) {
        core_debug_printf(
            "transfer_list_with_express : failed in determine_controller_temp_dir, "
            "<%s>. should exit...\n",
            err_get_error_msg());
        return false;
    }
    r.controller_temp = directory;
    if (!determine_satellite_temp_dir(job, directory, sizeof directory)) {
        core_debug_printf(
            "transfer_list_with_express : failed in determine_satellite_temp_dir, "
            "<%s>. should exit...\n",
            err_get_error_msg());
        return false;
    }
    r.satellite_temp = directory;
    if (!conf_allocate_handle(&r.params)) {
        core_debug_printf(
            "transfer_list_with_express : failed to allocate conf handle with error "
            "<%s>\n",
            err_get_error_msg());
        return false;
    }
    if (!conf_set_table(r.params, vxe_get_cf_table(), vxe_get_cf_keys_number())) {
        core_debug_printf("transfer_list_with_express : failed to set conf table with error <%s>\n",
                          err_get_error_msg());
        return false;
    }
    prepare_express_cf(job, r.params);
    if (is_upload)
        write_text(r.params, kControllerTempDirectory, r.controller_temp);
    else
        write_text(r.params, kSatelliteTempDirectory, r.satellite_temp);
    r.upload = get_job_direction() == 1;
    r.streams = std::max(get_actual_streams_number(job), 1);
    r.recovery = recover_transfer_required(job) != 0;
    if (!read_int_list(job, jcf::kMultiStreamingState, &r.earlier))
        return failed(
            "transfer_list_with_express : failed in config file operation. should exit...\n");
    if (!cf_access(job)) return false;
    read_int_list(job, jcf::kNumberOfFilesPerStream, &r.files_per_stream);
    read_int_list(job, jcf::kRTLastNumberOfCopiedFilesPerStream, &r.last_copied);
    bool in_loop = false;
    r.in_loop = read_bool(job, jcf::kInRealTimeStage, &in_loop) && in_loop;
    const char* separator = get_remote_dir_separator(job);
    if (!separator || !read_text(job, jcf::kRemoteDir, &r.remote_dir))
        return failed(
            "transfer_list_with_express : failed in config file operation. should exit...\n");
    r.separator = separator;
    return true;
}

int express_streams(ExpressRun& r) {
    const char* image = keytables_get_express_image_name();
    if (!image) return failed("transfer_list_with_express : failed to get lanxfer name\n");
    if (!prepare_run(r)) return 0;
    std::vector<int32_t>& states = stream_states();
    states.assign(static_cast<size_t>(r.streams), 0);
    for (int n = 1; n <= r.streams; ++n) set_stream_handle(-1, n);
    for (int n = 1; n <= r.streams; ++n) {
        size_t index = static_cast<size_t>(n - 1);
        if (index < r.earlier.size() && r.earlier[index] == 2) {
            core_debug_printf("transfer_list_with_express : streem %d finished, going on\n", n);
            states[index] = 2;
            core_debug_printf(
                "(this message will be removed)Not starting stream %d, it finished "
                "allready\n",
                n);
            continue;
        }
        if (!start_express_stream(r, n, image)) {
            kill_transfer_streams(r.streams);
            return 0;
        }
    }
    SettleTexts texts{kOperation, "transfer_list_with_express: failed to monitor streams %s\n",
                      "transfer_list_with_express : transfer_list_with_express - hold was "
                      "requested\n",
                      true};
    return settle_streams(r.job, r.streams, texts, true);
}

}  // namespace

// The stream's transfer log: "transfer_skeleton.log" for the skeleton; one
// stream logs to 001_transfer.log when an earlier multi-stream transfer left
// one, else transfer.log; several streams to <nnn>_transfer.log, stream 1
// first renaming an existing transfer.log to 001_transfer.log.
std::string stream_transfer_log(const std::string& list, int stream, int streams) {
    if (list == kSkeletonList) return local_file("transfer_skeleton.log");
    std::string single = local_file("transfer.log");
    if (streams == 1) {
        std::string numbered = local_file("001_transfer.log");
        return gf_file_exist_no_error(numbered.c_str()) ? numbered : single;
    }
    char name[32];
    snprintf(name, sizeof name, "%03d_transfer.log", stream);
    if (stream == 1 && gf_file_exist_no_error(single.c_str()))
        rename(single.c_str(), local_file(name).c_str());
    return local_file(name);
}

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

extern "C" const char* get_stream_list_name(conf_handle* job, const char* list_name, int stream) {
    static std::string name;
    name = get_actual_streams_number(job) <= 1 ? std::string(list_name ? list_name : "")
                                               : std::to_string(stream) + "_" + kStreamList;
    return name.c_str();
}

extern "C" int prepare_express_cf(conf_handle* job, conf_handle* file) {
    copy_text(job, jcf::kRemoteNode, file, kRemoteNode);
    copy_text(job, jcf::kUserName, file, kUserName);
    copy_text(job, jcf::kPassword, file, kUserPassword);
    copy_text(job, jcf::kDomain, file, kUserDomain);
    copy_text(job, jcf::kSourceDir, file, kSourceRoot);
    copy_text(job, jcf::kTargetDir, file, kTargetRoot);
    copy_text(job, jcf::kTargetDir, file, kOvsDrive);
    conf_copy_int_field_by_const(job, jcf::kCVMBufferSize, file, kCvmBufferSize);
    conf_copy_int_field_by_const(job, jcf::kLanSendTimeout, file, kSendTimeout);
    conf_copy_int_field_by_const(job, jcf::kLanRecvTimeout, file, kRecvTimeout);
    conf_copy_int_field_by_const(job, jcf::kLanConnectTimeout, file, kConnectTimeout);
    conf_copy_int_field_by_const(job, jcf::kLogic, file, kLogic);
    write_int(file, kExpPort, get_port(job));
    bool internal_debug = false;
    std::string mask;
    read_bool(job, jcf::kInternalDebug, &internal_debug);
    read_text(job, jcf::kInternalDebugMask, &mask);
    if (internal_debug && !mask.empty()) {
        write_bool(file, kInternalTrace, true);
        write_text(file, kInternalTraceMask, mask);
    }
    bool ovs = text_is(job, jcf::kSatelliteFileSystem, "OVS") ||
               text_is(job, jcf::kControllerFileSystem, "OVS");
    bool abort_on_error = true;
    read_bool(job, jcf::kAbortTransferOnError, &abort_on_error);
    write_bool(file, kAbortOnTransferError, abort_on_error || ovs);
    bool override_set = false, maintain = true;
    if (!read_bool(job, jcf::kOverrideAfterCompletion, &override_set))
        return failed("upload_from_list : failed in config file operation #1.1. should exit...\n");
    int forced = 0;
    should_force_override_after_completion(job, kEngineExpress, override_set ? 1 : 0, &forced);
    if (!read_bool(job, jcf::kExpressMaintainPriorSecurityOnTarget, &maintain))
        return failed("upload_from_list : failed in config file operation #1.2. should exit...\n");
    bool security = !version_at_least(job, 2.018) || maintain;
    bool override_on = override_set || forced;
    core_debug_printf("transfer_list_with_express : maintain_prior_security_on_target = <%d>\n",
                      security ? 1 : 0);
    core_debug_printf("transfer_list_with_express : override_only_after_completion = <%d>\n",
                      override_on ? 1 : 0);
    write_bool(file, kMaintainPriorSecurity, security);
    write_bool(file, kOverrideOnlyAfterCompletion, override_on);
    if (override_set && !forced && !set_rename_hook_group(job, file)) return 0;
    bool upload = get_job_direction() == 1;
    bool target_ovs =
        text_is(job, upload ? jcf::kSatelliteFileSystem : jcf::kControllerFileSystem, "OVS");
    write_text(file, kTargetFileSystem, target_ovs ? "OVS" : "FS");
    int level = report_level(job);
    write_int(file, kClientReportLevel, level);
    write_int(file, kServerReportLevel, level);
    int32_t links = 0;
    read_int(job, jcf::kHandlingOfUNIXLinksToFiles, &links);
    // The snapshots list a link to a file as a link when the job asks for
    // links, as a file when it asks for files, and leave it out otherwise;
    // the comparison tells links by the text they hold: a link copied as a
    // file would differ from its source at every later run and be sent
    // again.
    write_bool(file, kCopyLinksAsLink, links != 2);
    write_bool(file, kCrossPlatform, text_is(job, jcf::kWorkingMode, "Cross"));
    write_int(file, kIssuerPid, static_cast<int32_t>(getpid()));
    write_int(file, kReplicationDirection, upload ? 1 : 2);
    conf_copy_bool_field_by_const(job, jcf::kUseSSL, file, kUseSsl);
    conf_copy_int_field_by_const(job, jcf::kPersistentRenameDuration, file,
                                 kPersistentRenameDuration);
    conf_copy_int_field_by_const(job, jcf::kFileReplaceOptionForBackupSynchronization, file,
                                 kFileReplaceOption);
    if (version_at_least(job, 2.027))
        write_bool(file, kAbortMissingFiles, !skips_missing_files(job));
    write_text(file, kBandwidthLimit, bandwidth_limit(job));
    write_text(file, kPartialCopiesTag, job_partial_tag(job));
    return 1;
}

extern "C" int transfer_list_with_express(conf_handle* job, const char* list_name) {
    ExpressRun run;
    run.job = job;
    run.list = list_name ? list_name : "";
    int result = express_streams(run);
    if (run.params) conf_free_handle(&run.params);
    return result;
}

extern "C" int recover_express_operation(conf_handle* job, const char* list_name) {
    core_debug_printf("recover_express_operation : going to recover\n");
    int result = transfer_list_with_express(job, list_name);
    core_debug_printf("recover_express_operation : status from express recover is <%d>\n", result);
    return result;
}

extern "C" int upload_from_list(conf_handle* job, const char* list_name, const char* recursion_base,
                                const char* target_dir, int append_log, int engine) {
    int result = 0;
    if (engine == kEngineZlane) {
        core_debug_printf("upload_from_list : going to transfer with zephlane\n");
        result = upload_list_with_zlane(job, list_name, recursion_base, target_dir, append_log);
    } else if (engine == kEngineExpress) {
        core_debug_printf("upload_from_list : going to transfer with express\n");
        conf_set_ml_string_field_by_const_as_string(job, jcf::kLastMSG, "", 0);
        result = transfer_list_with_express(job, list_name);
        core_debug_printf("upload_from_list : status from lanxfer is <%d>\n", result);
    } else {
        core_debug_printf("upload_from_list : unknown transfer engine\n");
    }
    remove_stream_lock_files(get_actual_streams_number(job));
    return result;
}
