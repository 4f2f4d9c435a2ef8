// Checks of job.cf before a run works on it, and the freshness of the
// pre-commands and snapshots of an earlier run.
#include <ctime>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

bool holds_parent_reference(conf_handle* job, int32_t key, const char* report_text) {
    std::string share;
    if (!read_text(job, key, &share)) return true;
    if (!share.empty() && str_relative_up_dir_included(share.c_str())) {
        core_report_line("%s", report_text);
        return true;
    }
    return false;
}

// A side is named by its directory, or by a share on a NAS server.
bool side_specified(conf_handle* job, int32_t dir_key, int32_t share_key, int32_t nas_key,
                    const char* report_text) {
    std::string dir, share, nas;
    if (!read_text(job, dir_key, &dir)) return false;
    if (!dir.empty()) return true;
    if (read_text(job, share_key, &share) && read_text(job, nas_key, &nas) && !share.empty() &&
        !nas.empty())
        return true;
    core_report_line("%s", report_text);
    return false;
}

bool lower_state(conf_handle* job, int32_t state) {
    core_debug_printf("check_cf_validity : state lowered to %d\n", state);
    return write_int(job, jcf::kState, state);
}

int check_validity(conf_handle* job) {
    int32_t state = -1;
    if (!read_int(job, jcf::kState, &state) || state < 0 || state > 18) {
        core_debug_printf("check_cf_validity : invalid state <%d>\n", state);
        return 0;
    }
    if (holds_parent_reference(job, jcf::kTargetShare,
                               "Target share contains reference to \"parent directory\"\n") ||
        holds_parent_reference(job, jcf::kSourceShare,
                               "Source share contains reference to \"parent directory\"\n"))
        return 0;
    if (state > 0) {
        std::string unique_id;
        if (!read_text(job, jcf::kUniqueId, &unique_id) || unique_id != get_unique_id()) {
            core_debug_printf("check_cf_validity : unique id <%s> is not the run's <%s>\n",
                              unique_id.c_str(), get_unique_id());
            return 0;
        }
    }
    if (state > 2) {
        std::string source, target;
        if (!read_text(job, jcf::kSourceDir, &source) ||
            !read_text(job, jcf::kTargetDir, &target) || source.empty() || target.empty()) {
            core_debug_printf("check_cf_validity : source or target directory missing\n");
            return 0;
        }
    }
    bool upload = true;
    if (!read_bool(job, jcf::kIsUpload, &upload)) return 0;
    set_job_direction(upload ? 1 : 0);
    if (state < 3) {
        if (!side_specified(job, jcf::kSourceDir, jcf::kSourceShare, jcf::kSourceNASName,
                            "Replication Source not specified\n") ||
            !side_specified(job, jcf::kTargetDir, jcf::kTargetShare, jcf::kTargetNASName,
                            "Replication Target Directory not specified\n"))
            return 0;
    }
    std::string node;
    if (!read_text(job, jcf::kRemoteNode, &node)) return 0;
    if (node.empty()) {
        core_report_line("Replication Satellite not specified\n");
        return 0;
    }
    if (!set_all_files_flag(job)) return 0;
    if (state > 2) {
        std::string installation, installation13;
        if (!read_text(job, jcf::kRemoteVantorixDir, &installation) ||
            !read_text(job, jcf::kRemoteVantorixDir13, &installation13))
            return 0;
        if (installation.empty() && installation13.empty()) {
            state = 2;
            if (!lower_state(job, state)) return 0;
        }
    }
    if (state > 4) {
        std::string remote_dir;
        if (!read_text(job, jcf::kRemoteDir, &remote_dir)) return 0;
        if (remote_dir.empty() && !lower_state(job, 4)) return 0;
    }
    if (is_active_failover_job() && !upload) {
        core_report_line("Failover Replication can only be an upload job\n");
        return 0;
    }
    return 1;
}

// Seconds since a recorded time, against a tolerance; a tolerance of 0 or
// less never expires.
bool expired(time_t recorded, int32_t tolerance) {
    return tolerance > 0 && time(nullptr) - recorded > tolerance;
}

}  // namespace

}  // namespace jobengine

extern "C" {

int check_cf_validity(conf_handle* job) {
    return jobengine::check_validity(job);
}

int check_lists_validity(conf_handle* job) {
    if (is_sprd_break_enabled(job)) return 1;
    int32_t tolerance = 0, lists_time = 0;
    if (!jobengine::read_int(job, jcf::kReplicationTimeTolerance, &tolerance) || tolerance <= 0)
        return 1;
    if (!jobengine::read_int(job, jcf::kListsTime, &lists_time)) return 1;
    if (jobengine::expired(lists_time, tolerance)) {
        core_report_line(
            "Comparative snapshot has expired and is no longer valid - going back to Comparative "
            "snapshot generation stage\n");
        return 0;
    }
    return 1;
}

int check_pre_commands_validity(conf_handle* job) {
    if (is_sprd_break_enabled(job)) return 1;
    int32_t pre_time = 0, tolerance = 0;
    if (!jobengine::read_int(job, jcf::kPreCommandsTime, &pre_time) || pre_time == 0) return 1;
    if (!jobengine::read_int(job, jcf::kTolerancePreCommands, &tolerance) || tolerance <= 0)
        return 1;
    if (jobengine::expired(pre_time, tolerance)) {
        core_report_line(
            "Pre replication commands have expired and are no longer valid - going back to pre "
            "replication command stage\n");
        return 0;
    }
    return 1;
}

}  // extern "C"
