// A run resumed in the transfer stage: when a stream that must be recovered
// has lost its context file, the transfer starts again from its first
// stream with the statistics of before it.
#include <string>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/run.h"
#include "run/stage_ops.h"

namespace jobengine {

namespace {

constexpr int kZlaneEngine = 1;

bool stream_needs_recovery(int32_t state, bool transfer_started) {
    return state == 1 || state == 3 || (state == 0 && transfer_started);
}

// Statistics as they were before the transfer began.
bool reset_statistics(conf_handle* job) {
    int32_t configured = 0;
    bool in_cycle = false;
    if (!read_configured_streams(job, &configured) ||
        !read_bool(job, jcf::kInRealTimeStage, &in_cycle))
        return false;
    if (!in_cycle) {
        std::vector<int32_t> zeros(configured > 0 ? configured : 0, 0);
        return write_int(job, jcf::kRegularTransferedFiles, 0) &&
               write_int(job, jcf::kRegularTransferedFailedFiles, 0) &&
               write_int_list(job, jcf::kNumberOfFailedFilesPerStream, zeros) &&
               write_int_list(job, jcf::kNumberOfCopiedFilesPerStream, zeros) &&
               write_big(job, jcf::kTotalBytesTransferred, 0) &&
               write_big(job, jcf::kRTTotalBytesToTransfer, 0);
    }
    // In a continuous-update cycle the last round's figures come back.
    int32_t last_copied = 0;
    uint64_t last_bytes = 0;
    std::vector<int32_t> copied, failed, last_copied_list, last_failed_list;
    if (!read_int(job, jcf::kRTLastCopyied, &last_copied) ||
        !read_int_list(job, jcf::kNumberOfCopiedFilesPerStream, &copied) ||
        !read_int_list(job, jcf::kNumberOfFailedFilesPerStream, &failed) ||
        !read_int_list(job, jcf::kRTLastNumberOfCopiedFilesPerStream, &last_copied_list) ||
        !read_int_list(job, jcf::kRTLastNumberOfFailedFilesPerStream, &last_failed_list) ||
        !read_big(job, jcf::kRTLastTotalBytesTransferred, &last_bytes))
        return false;
    if (last_copied_list.size() < copied.size() || last_failed_list.size() < failed.size()) {
        core_debug_printf("check_recovery_validity : saved stream lists are corrupt\n");
        return false;
    }
    copied.assign(last_copied_list.begin(), last_copied_list.begin() + copied.size());
    failed.assign(last_failed_list.begin(), last_failed_list.begin() + failed.size());
    return write_int(job, jcf::kRegularTransferedFiles, last_copied) &&
           write_int_list(job, jcf::kNumberOfCopiedFilesPerStream, copied) &&
           write_int_list(job, jcf::kNumberOfFailedFilesPerStream, failed) &&
           write_big(job, jcf::kTotalBytesTransferred, last_bytes) &&
           write_big(job, jcf::kRTTotalBytesToTransfer, last_bytes);
}

}  // namespace

int check_recovery_validity(conf_handle* job) {
    int engine = 0;
    if (!ops().check_transfer_engine(job, &engine)) return 0;
    if (engine != kZlaneEngine) return 1;
    std::vector<int32_t> states;
    bool started = false;
    if (!read_int_list(job, jcf::kMultiStreamingState, &states) ||
        !read_bool(job, jcf::kTransferStarted, &started))
        return 0;
    // The streams' context files are the engine cf ("upload.fcf" or
    // "download.fcf") followed by "_<n>", as the list transfer names them;
    // looking for another name would throw every interrupted transfer away.
    std::string context =
        join_path(get_local_job_dir(), get_job_direction() == 1 ? "upload.fcf" : "download.fcf");
    for (size_t i = 0; i < states.size(); ++i) {
        if (!stream_needs_recovery(states[i], started)) continue;
        if (context.empty()) return 0;
        std::string stream_context = context + "_" + std::to_string(i + 1);
        if (gf_file_exist_no_error(stream_context.c_str())) continue;
        core_debug_printf("check_recovery_validity : <%s> is missing, transfer starts again\n",
                          stream_context.c_str());
        if (!write_int_list(job, jcf::kMultiStreamingState, {0}) || !reset_statistics(job) ||
            !write_bool(job, jcf::kTransferStarted, false) || !cf_access(job))
            return 0;
        break;
    }
    return 1;
}

}  // namespace jobengine
