// Transfer sub-stages that only jobs between two Windows hosts use: the
// shares of the source and its alternate data streams (Macintosh resources
// among them). A job with a Unix host on either side, which is every job
// between our Linux hosts, passes them with a trace. The Windows work itself
// is not part of this build and fails plainly.
#include <keytables.h>

#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_context.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

enum AdsDetection { kNoStreams = 0, kMacResources = 1, kAllStreams = 2, kListedStreams = 3 };

bool win_to_win(conf_handle* job, const char* stage) {
    if (!is_local_unix(job) && !is_remote_unix(job)) return true;
    core_debug_printf("job is not WIN to WIN - skipping stage %s\n", stage);
    return false;
}

bool shares_listed() {
    char size[64] = {};
    std::string list = in_job_dir("shares_lista.rpl");
    if (!gf_get_plain_file_size(list.c_str(), size)) {
        err_clear_error_stack();
        core_debug_printf("core_copy_shares : no shares list <%s>\n", list.c_str());
        return false;
    }
    return std::string(size) != "0";
}

int windows_work_missing(const char* work) {
    err_set_error(
        ERR_GEN_GENERAL,
        (std::string(work) + " between Windows hosts is not available in this build").c_str());
    return 0;
}

// The streams of one detection type: its report lines around work that this
// build cannot do.
int copy_streams(const char* start, const char* failure, const char* work) {
    core_report_line("%s", start);
    windows_work_missing(work);
    core_report_line("%s", failure);
    return 0;
}

}  // namespace

}  // namespace jobengine

using namespace jobengine;

extern "C" {

int core_copy_shares(conf_handle* job) {
    if (!job) return err_set_error(ERR_GEN_PARAMS, "core_copy_shares", "job"), 0;
    if (!win_to_win(job, "core_copy_shares") || !shares_listed()) return 1;
    core_report_line("Starting shares replication stage\n");
    windows_work_missing("Shares replication");
    core_report_line("Failed at shares replication stage, <%s>\n", error_text().c_str());
    core_report_line("\n");
    return 0;
}

int core_handle_ads(conf_handle* job) {
    if (!job) return err_set_error(ERR_GEN_PARAMS, "core_handle_ads", "job"), 0;
    if (!win_to_win(job, "core_handle_ads")) return 1;
    int32_t type = 0;
    if (!read_int(job, jcf::kAdsDetectionType, &type)) {
        core_debug_printf("core_handle_ads : failed to get config file field - RPL_ADS_TYPE <%s>\n",
                          error_text().c_str());
        return 0;
    }
    switch (type) {
        case kNoStreams:
        case kAllStreams:
            return 1;
        case kMacResources:
            return copy_streams("Starting Macintosh Resource replication\n",
                                "Failed to replicate Macintosh Resources\n",
                                "Macintosh Resource replication");
        case kListedStreams:
            return copy_streams("Starting Alternate Data Streams replication\n\n",
                                "Failed to replicate Alternate Data Streams\n",
                                "Alternate Data Streams replication");
        default:
            core_debug_printf("core_handle_ads : Unknown ADS detection type was given\n");
            err_set_error(ERR_GEN_GENERAL, "Unknown ADS detection type was given");
            return 0;
    }
}

}  // extern "C"
