// The transfer properties block of the job report: which engine, how many
// streams, the error policy, overwriting and the temporary directory,
// renaming, security, time-outs, links and compression. The full block is
// written once per process; later calls write only the stream count.
#include <string>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

namespace {

constexpr char kNotSupported[] =
    "%s is not supported by the current Satellite installation.\nPlease contact support to "
    "upgrade.\n";

bool& block_written() {
    static bool written = false;
    return written;
}

bool flag(conf_handle* job, int32_t key, bool fallback) {
    bool value = fallback;
    read_bool(job, key, &value);
    return value;
}
int32_t number(conf_handle* job, int32_t key, int32_t fallback) {
    int32_t value = fallback;
    read_int(job, key, &value);
    return value;
}
std::string text(conf_handle* job, int32_t key) {
    std::string value;
    read_text(job, key, &value);
    return value;
}

void report_streams(conf_handle* job) {
    core_report_text("  Using %d concurrent stream(s)\n",
                     number(job, jcf::kMultiStreamsActualNumber, 1));
}

void report_error_policy(conf_handle* job, bool only_downloads) {
    if (!flag(job, jcf::kAbortTransferOnError, true)) {
        core_report_text("  Set to continue on file access errors\n");
        return;
    }
    core_report_text("  Set to abort on file access errors\n");
    bool direction_counts = !only_downloads || get_job_direction() == 0;
    if (direction_counts && !flag(job, jcf::kAbortMissingFilesOnTransfer, true) &&
        !version_at_least(job, 2.027))
        core_report_text(kNotSupported, "  Ignoring missing source files");
}

void report_timeouts(conf_handle* job, int32_t connect_key, int32_t send_key, int32_t recv_key,
                     int32_t fallback) {
    int32_t connect = number(job, connect_key, fallback), send = number(job, send_key, fallback),
            receive = number(job, recv_key, fallback);
    if (connect != 0 || send != 0 || receive != 0)
        core_report_text("  Timeout values: Connect-%d, Send-%d, Receive-%d\n", connect, send,
                         receive);
}

void report_links(conf_handle* job) {
    bool source_unix = get_job_direction() == 1 ? is_local_unix(job) : is_remote_unix(job);
    if (!source_unix) return;
    int32_t links = number(job, jcf::kHandlingOfUNIXLinksToFiles, 0);
    if (links == 1) core_report_text("  Sending symbolic links as links\n");
    if (links == 2) core_report_text("  Sending symbolic links as files\n");
}

std::string job_temp_dir() {
    return local_file("temp");
}

void report_zlane(conf_handle* job) {
    bool& written = block_written();
    if (!written) {
        core_report_text("Using WAN Transfer Engine\n");
        if (flag(job, jcf::kUseSSL, false))
            core_report_text("Using SSL authentication and encryption\n");
        core_report_text("Transfer properties:\n");
    }
    report_streams(job);
    if (written) return;
    report_error_policy(job, true);
    if (flag(job, jcf::kOverrideAfterCompletion, false)) {
        core_report_text("  Overwriting target files after completion\n");
        std::string temp = text(job, get_job_direction() == 1 ? jcf::kUsedRemoteTempDirectory
                                                              : jcf::kControllerTempDir);
        core_report_text("  Temporary directory: <%s>\n",
                         temp.empty() ? job_temp_dir().c_str() : temp.c_str());
        std::string hook = text(job, jcf::kRenameHook);
        if (!is_report_reduced() && !hook.empty())
            core_report_text("  Using Rename Procedure: <%s>\n", hook.c_str());
    }
    report_timeouts(job, jcf::kWanConnectTimeout, jcf::kWanSendTimeout, jcf::kWanRecvTimeout, 60);
    report_links(job);
    std::string compression = text(job, jcf::kCompression);
    if (compression != "none")
        core_report_text("  Using <%s> compression method\n", compression.c_str());
    written = true;
}

void report_backup_note(conf_handle* job) {
    bool upload = get_job_direction() == 1;
    bool override_set = flag(job, jcf::kOverrideAfterCompletion, false);
    if (number(job, jcf::kLogic, 0) != 1 ||
        number(job, jcf::kFileReplaceOptionForBackupSynchronization, 0) != 1 ||
        version_at_least(job, 2.023))
        return;
    if (upload && override_set) {
        core_report_text(
            "Note: This job was configured with backup logic, to overwrite files "
            "after completion\n");
        core_report_text("      and to replace files if different than the source.\n");
    } else if (!upload && !override_set) {
        core_report_text(
            "Note: This job was configured with backup logic, not to overwrite "
            "files after completion\n");
        core_report_text("      and to backup files if different than the source.\n");
    } else {
        return;
    }
    core_report_text("      As the Edge version is older than the Center,\n");
    core_report_text("      the job will backup only files that are newer in the source.\n");
}

void report_express(conf_handle* job) {
    bool& written = block_written();
    if (!written) {
        core_report_text("Using LAN Transfer Engine\n");
        report_backup_note(job);
        core_report_text("Transfer properties:\n");
    }
    report_streams(job);
    if (written) return;
    report_error_policy(job, false);
    bool override_set = flag(job, jcf::kOverrideAfterCompletion, false);
    int forced = 0;
    should_force_override_after_completion(job, kEngineExpress, override_set ? 1 : 0, &forced);
    if (override_set || forced) {
        std::string temp;
        if (get_job_direction() == 1) {
            temp = text(job, jcf::kUsedRemoteTempDirectory);
        } else {
            temp = text(job, jcf::kControllerTempDir);
            if (temp.empty() || forced) temp = job_temp_dir();
        }
        core_report_text("  Overwriting target files after completion\n");
        core_report_text("  Temporary directory: <%s>\n", temp.c_str());
        std::string hook = text(job, jcf::kRenameHook);
        if (!is_report_reduced() && !hook.empty() && !forced)
            core_report_text("    Using Rename Procedure: <%s>\n", hook.c_str());
    }
    if (is_target_unix(job)) {
        bool maintain = flag(job, jcf::kExpressMaintainPriorSecurityOnTarget, true);
        core_report_text(maintain || !version_at_least(job, 2.018)
                             ? "  Maintaining prior security on target\n"
                             : "  Not maintaining prior security on target\n");
    }
    report_timeouts(job, jcf::kLanConnectTimeout, jcf::kLanSendTimeout, jcf::kLanRecvTimeout, 0);
    report_links(job);
    written = true;
}

}  // namespace

void reset_properties_report() {
    block_written() = false;
}

}  // namespace jobengine::transfer

extern "C" void report_transfer_properties(conf_handle* job, int engine) {
    using namespace jobengine::transfer;
    if (engine == kEngineZlane)
        report_zlane(job);
    else if (engine == kEngineExpress)
        report_express(job);
    else if (engine == 3)
        core_report_text("Using Fountain Engine Engine\n");
    else
        core_report_text("Using Unknown <%d> Engine\n", engine);
}
