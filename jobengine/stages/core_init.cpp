// Stage 0: a fresh run puts every run-time field of job.cf back to its
// start value, creates the run's marker and kill lists and has the job's
// transfer qualifiers built. The run driver writes the file afterwards.
#include <keytables.h>
#include <strings.h>

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"

namespace jobengine {

namespace {

bool fail(const char* debug_line) {
    core_debug_printf("%s", debug_line);
    return false;
}

bool set_ints(conf_handle* job, std::initializer_list<int32_t> keys, int32_t value) {
    for (int32_t key : keys)
        if (!write_int(job, key, value)) return false;
    return true;
}

bool set_texts(conf_handle* job, std::initializer_list<int32_t> keys, const char* value) {
    for (int32_t key : keys)
        if (!write_text(job, key, value)) return false;
    return true;
}

bool set_bools(conf_handle* job, std::initializer_list<int32_t> keys, bool value) {
    for (int32_t key : keys)
        if (!write_bool(job, key, value)) return false;
    return true;
}

bool set_int_lists(conf_handle* job, std::initializer_list<int32_t> keys) {
    for (int32_t key : keys)
        if (!write_int_list(job, key, {0})) return false;
    return true;
}

bool transfer_statistics(conf_handle* job) {
    using namespace jcf;
    if (!set_ints(job,
                  {kFilesCopied, kTotalTransferedFiles, kSkeletonTransferedFiles,
                   kRegularTransferedFiles, kBigTransferedFiles, kMulticastTransferedFiles},
                  0))
        return fail("core_init : failed in config file operation #2. should exit...\n");
    if (!set_ints(job,
                  {kFilesFailed, kTotalTransferedFailedFiles, kSkeletonTransferedFailedFiles,
                   kRegularTransferedFailedFiles, kBigTransferedFailedFiles,
                   kMulticastTransferedFailedFiles},
                  0))
        return fail("core_init : failed in config file operation #3. should exit...\n");
    if (!write_big(job, kTotalBytesTransferred, 0))
        return fail("core_init : failed in config file operation #4. should exit...\n");
    if (!write_big(job, kRTLastTotalBytesTransferred, 0))
        return fail("core_init : failed in config file operation #4.1 should exit...\n");
    if (!write_big(job, kTotalTransferedFileSize, 0))
        return fail("core_init : failed in config file operation #4.2 should exit...\n");
    if (!write_lines(job, kSourceFiles, {"N.A."}))
        return fail("core_init : failed in config file operation #5. should exit...\n");
    if (!write_lines(job, kTargetFiles, {"N.A."}))
        return fail("core_init : failed in config file operation #6. should exit...\n");
    if (!write_text(job, kZlaneCf, ""))
        return fail("core_init : failed in config file operation #7. should exit...\n");
    if (!write_lines(job, kLastMSG, {}))
        return fail("core_init : failed in config file operation #8. should exit...\n");
    if (!write_int_list(job, kMultiStreamingState, {0}))
        return fail("core_init : failed in config file operation #9. should exit...\n");
    if (!set_int_lists(job, {kNumberOfCopiedFilesPerStream, kNumberOfFailedFilesPerStream,
                             kNumberOfFilesPerStream, kRTLastNumberOfCopiedFilesPerStream,
                             kRTLastNumberOfFailedFilesPerStream}) ||
        !write_int(job, kMultiStreamsActualNumber, 1))
        return fail("core_init : failed in config file operation #10. should exit...\n");
    if (!write_int(job, kRTActualStreamsNum, 1) || !write_int(job, kRTAccumulatedDeleted, 0) ||
        !write_bool(job, kTransferFieldsInitiated, false) ||
        !write_big(job, kRTTotalBytesToTransfer, 0))
        return fail("core_init : failed in config file operation #17. should exit...\n");
    return true;
}

// A new pass over the snapshots within the run: what the last pass was
// doing goes, what the run has done so far stays counted.
bool pass_statistics(conf_handle* job) {
    using namespace jcf;
    if (!set_ints(job, {kFilesCopied, kFilesFailed}, 0) ||
        !write_big(job, kTotalTransferedFileSize, 0) || !write_lines(job, kSourceFiles, {"N.A."}) ||
        !write_lines(job, kTargetFiles, {"N.A."}) || !write_text(job, kZlaneCf, ""))
        return fail(
            "core_restart_transfer_pass : failed in config file operation. should exit...\n");
    return true;
}

bool rb_statistics(conf_handle* job) {
    using namespace jcf;
    struct Field {
        int32_t key;
        const char* name;
        bool (*set)(conf_handle*, int32_t);
    };
    static const Field fields[] = {
        {kRBProcessID, "ID", [](conf_handle* j, int32_t k) { return write_text(j, k, ""); }},
        {kRBProcessStatus, "STATUS", [](conf_handle* j, int32_t k) { return write_int(j, k, 0); }},
        {kRBProcessMessage, "MSG", [](conf_handle* j, int32_t k) { return write_text(j, k, ""); }},
        {kRBProcessStartTime, "START_TIME",
         [](conf_handle* j, int32_t k) { return write_int(j, k, 0); }},
        {kRBProcessEndTime, "END_TIME",
         [](conf_handle* j, int32_t k) { return write_int(j, k, 0); }},
        {kRBProcessFileIndex, "FILE_INDEX",
         [](conf_handle* j, int32_t k) { return write_int(j, k, -1); }},
        {kRBProcessFileTotal, "FILE_TOTAL",
         [](conf_handle* j, int32_t k) { return write_int(j, k, 0); }},
        {kRBProcessBytesWritten, "BYTES_WRITTEN",
         [](conf_handle* j, int32_t k) { return write_big(j, k, 0); }},
        {kRBProcessBytesTotal, "BYTES_TOTAL",
         [](conf_handle* j, int32_t k) { return write_big(j, k, 0); }},
    };
    for (const Field& field : fields) {
        if (!field.set(job, field.key)) {
            core_debug_printf("failed setting RPL_ROLLBACK_PROC_%s,\n<%s>\n", field.name,
                              error_text().c_str());
            return false;
        }
    }
    return true;
}

// An empty marker that lives for the run and goes with its cleanup list.
bool create_sync_indication() {
    std::string name = join_path(get_local_job_dir(), "sync_utility.rpl");
    FILE* file = gf_noninheritfopen(name.c_str(), "w");
    if (!file) {
        core_debug_printf("core_init : failed to open file <%s>\n", name.c_str());
        return false;
    }
    fclose(file);
    add_to_cleanup_list(name.c_str(), get_local_cleanup_file_name());
    return true;
}

// A Linux installation writes ArchType "5" (Unix with extended attributes);
// an NT one "3". Both have the advanced file-system type.
bool controller_has_advanced_fs() {
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value("SOFTWARE\\Vantorix", "ArchType", &value, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return false;
    }
    bool advanced = value && (value[0] == '3' || value[0] == '5');
    new_reg_free(&value);
    return advanced;
}

// The active failover job starts a fresh report once its report is older
// than its clean-up age.
void restart_old_failover_report(conf_handle* job) {
    if (!is_active_failover_job()) return;
    int32_t cleanup_minutes = 60;
    read_int(job, jcf::kFOCleanup, &cleanup_minutes);
    if (core_report_age_minutes() > cleanup_minutes) core_report_restart();
}

bool normalise_compression(conf_handle* job) {
    std::string compression;
    if (!read_text(job, jcf::kCompression, &compression))
        return fail("core_init : failed in config file operation #21. should exit...\n");
    if (!strcasecmp(compression.c_str(), "power") || !strcasecmp(compression.c_str(), "normal"))
        write_text(job, jcf::kCompression, "AP");
    return true;
}

bool initialise(conf_handle* job) {
    using namespace jcf;
    core_debug_printf("core_init start\n");
    if (!write_text(job, kUniqueId, get_unique_id()))
        return fail("Failed to set job unique id in configuration file \n");
    if (!write_int(job, kStartTime, static_cast<int32_t>(time(nullptr))))
        return fail("Failed to set job start time in configuration file \n");
    if (!write_int(job, kExitCode, 0))
        return fail("core_init : failed in config file operation #1. should exit...\n");
    if (!init_transfer_statistics(job))
        return fail("core_init : failed in init_transfer_statistics, should exit...\n");
    if (!init_rb_statistics(job))
        return fail("core_init : failed in init_rb_statistics, should exit...\n");
    if (!set_texts(job,
                   {kRemoteVantorixDir, kRemoteVantorixDir13, kRemoteDirInControllerFormat,
                    kRemoteVantorixDirInControllerFormat, kRemoteVantorixDir13InControllerFormat,
                    kSourceDirInControllerFormat, kTargetDirInControllerFormat,
                    kSourceDirInSatelliteFormat, kLocalOS, kWorkingMode, kValidationInfo,
                    kHXBValidationInfo, kSatelliteOSName, kUsedRemoteTempDirectory,
                    kUserUniqueSatelliteTempDir, kUserUniqueControllerTempDir},
                   "") ||
        !set_ints(job, {kRemoteVantorixVersion, kSatelliteVersion}, 0))
        return fail("core_init : failed in config file operation #10.1 should exit...\n");
    if (!ops().core_clean_metabase_fields(job)) {
        core_debug_printf("core_init : failed in core_clean_metabase_fields, <%s>\n",
                          error_text().c_str());
        return false;
    }
    if (!create_sync_indication()) return false;
    if (controller_has_advanced_fs() && !write_bool(job, kControllerGotAdvancedFSType, true))
        return fail("core_init : failed in config file operation. should exit...#2.1\n");
    if (!write_int(job, kPreCommandsTime, 0))
        return fail("core_init : failed in config file operation. should exit...#2.2\n");
    if (!set_bools(job,
                   {kLocalPreExecuted, kLocalPostExecuted, kRemotePreExecuted, kRemotePostExecuted},
                   false))
        return fail("core_init : failed in config file operation #8. should exit...\n");
    if (!write_text(job, kRemoteDir, ""))
        return fail("core_init : failed in config file operation #9. should exit...\n");
    if (!write_bool(job, kRealTimeRunning, false) || !write_text(job, kRTProcessUid, "") ||
        !set_bools(job, {kInRealTimeStage, kTransferStarted, kCSTStarted}, false))
        return fail("core_init : failed in config file operation #13. should exit...\n");
    bool real_time = false;
    if (!read_bool(job, kRealTimeEnabled, &real_time))
        return fail("core_init : failed in config file operation #14. should exit...\n");
    if (real_time) {
        core_debug_printf("this job is continuous, we do not confirm snapshots");
        if (!write_bool(job, kConfirm, false))
            return fail("core_init : failed in config file operation #15. should exit...\n");
    }
    // A run whose kill lists cannot be made still goes on.
    init_local_kill_list();
    init_remote_kill_list(job);
    if (!write_int(job, kActualFilterVersion, 0))
        return fail("core_init : failed in config file operation #18. should exit...\n");
    restart_old_failover_report(job);
    if (!write_int(job, kExistingReports, 0) || !write_lines(job, kTransferReports, {}))
        return fail("core_init : failed in config file operation #19. should exit...\n");
    if (!set_bools(job, {kSatelliteListReady, kLocalListReady}, false))
        return fail("core_init : failed in config file operation #18. should exit...\n");
    if (!normalise_compression(job)) return false;
    if (!ops().set_default_qualifiers(job))
        return fail("core_init: failed to set default qualifiers");
    if (!ops().zlane_interface(job))
        return fail("core_init: failed to set transfer stage qualifiers");
    core_debug_printf("core_init end\n");
    return true;
}

}  // namespace

}  // namespace jobengine

extern "C" {

int core_init(conf_handle* job) {
    return jobengine::initialise(job) ? 1 : 0;
}
int init_transfer_statistics(conf_handle* job) {
    return jobengine::transfer_statistics(job) ? 1 : 0;
}
int core_restart_transfer_pass(conf_handle* job) {
    return jobengine::pass_statistics(job) ? 1 : 0;
}
int init_rb_statistics(conf_handle* job) {
    return jobengine::rb_statistics(job) ? 1 : 0;
}

}  // extern "C"
