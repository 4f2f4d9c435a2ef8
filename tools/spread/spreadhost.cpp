// The distribution coordinator's least form: every edge of the
// distribution becomes a job of the scheduler (application type 4, in the
// distribution's job group), made from the core job file with the edge's
// override file over it and run by the job engine. The edge's own file in
// the job directory receives how its run ended, for the consoles' details.
#include <cstdlib>
#include <string>
#include <vector>

#include "edge_jobs.h"
#include "edge_runs.h"
#include "keytables.h"
#include "plantables.h"
#include "spread.h"

namespace spread {

namespace {

constexpr int32_t kDistributionList = 104;  // distribution job file
constexpr int32_t kJobIdList = 262;         // beside it, the edges' job ids
constexpr int32_t kEdgeJob = 4;             // application type
constexpr int32_t kSourceDirectory = 101;   // distribution job file
constexpr int32_t kRemoteNode = 54;         // job file
// The distribution job file's counts of running, completed, failed and
// aborted edges, its "Sprd Stage", its "Unicast Edges Number" and "Unicast
// Transfer Progress", from the edges' "Source FilesToReplicate" and "Total
// Transfered files".
constexpr EdgeKind::Counters kEdgeCounters{.running = 652,
                                           .completed = 653,
                                           .failed = 654,
                                           .aborted = 655,
                                           .stage = 53,
                                           .unicast_edges = 656,
                                           .unicast_progress = 663,
                                           .edge_files = 552,
                                           .edge_files_done = 371};
constexpr int32_t kReplicationName = 502;  // job file
constexpr int32_t kSourceDir = 52;  // job file
constexpr int32_t kSprdId = 751;    // job file: the distribution an edge runs for
// The distribution job file's "Minimum Participating Nodes Optimization":
// abort the rest once too many edges failed.
constexpr int32_t kEndWhenLost = 129;
constexpr int32_t kRunStart = 301;  // "Start time" of its run
constexpr int kNoRecovery = 7;      // exit code: failed, not retried
// Each sync point the distribution may set and the job engine's break
// point that stops an edge there, in the order a run meets them.
constexpr struct {
    int32_t key;
    const char* break_point;
} kSyncPoints[] = {
    {108, "brk_b4_pre_cmd"},     // "Stop Jobs Before Pre Commands"
    {109, "brk_after_pre_cmd"},  // "Stop Jobs After Pre Commands"
    {110, "brk_b4_post_cmd"},    // "Stop Jobs Before Post Commands"
    {288, "brk_core_finished"},  // "Stop Jobs Before Complete"
};

Table job_table() {
    return {keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
}

bool flag(Conf* file, int32_t key) {
    int32_t value = 0;
    if (!conf_get_bool_field_by_const(file->get(), key, &value)) {
        err_clear_error_stack();
        return false;
    }
    return value != 0;
}

// What the distribution's settings ask of its edges; false with the reason
// on the error stack when no run of its edges could succeed.
bool policy_of(Conf* distribution, EdgeKind::Policy* policy) {
    int32_t edges = static_cast<int32_t>(distribution->lines(kDistributionList).size());
    if (!keytables_distribution_required_edges(distribution->get(), edges, &policy->required))
        return false;
    policy->end_when_lost = flag(distribution, kEndWhenLost);
    for (const auto& point : kSyncPoints)
        if (flag(distribution, point.key)) policy->sync_points.emplace_back(point.break_point);
    return true;
}

// The edge's job: the core, the edge's override over it, and the edge as
// the target host unless its override names one; the distribution's
// source, when it names one, is every edge's. It names the distribution
// it runs for, whose sync points stop it.
bool write_edge_job(const std::string& job_dir, const std::string& source, const std::string& edge,
                    const std::string& edge_dir) {
    std::string override_file = job_dir + "/" + edge + ".cf";
    bool has_override = gf_file_exist_no_error(override_file.c_str()) == 1;
    err_clear_error_stack();
    std::string named_node;
    if (has_override) {
        Conf own;
        if (!own.bind({job_table()}) || !own.read(override_file)) return false;
        named_node = own.text(kRemoteNode);
    }
    Conf job;
    if (!job.bind({job_table(), {get_plantables_file_table(), get_Num_PlantablesFile()}}) ||
        !job.read(job_dir + "/core.cf") || (has_override && !job.read(override_file))) {
        return false;
    }
    const char* distribution = getenv("VX_JOB_UNIQUE_ID");
    return job.set_text(kRemoteNode, named_node.empty() ? edge : named_node) &&
           (source.empty() || job.set_text(kSourceDir, source)) &&
           job.set_text(kSprdId, distribution != nullptr ? distribution : "") &&
           job.write(edge_dir + "/job.cf");
}

}  // namespace

int run_distribution(const std::string& job_dir) {
    Table distribution_table{keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()};
    Conf distribution;
    if (!distribution.bind({distribution_table}) || !distribution.read(job_dir + "/job.cf")) {
        return write_verdict(job_dir, {"distribution: " + take_error()}, nullptr) ? 0 : 1;
    }
    EdgeKind::Policy policy;
    if (!policy_of(&distribution, &policy))
        return write_verdict(job_dir, {"distribution: " + take_error()}, nullptr, kNoRecovery) ? 0
                                                                                              : 1;
    const char* bin = keytables_get_controller_bin_dir();
    EdgeKind kind{job_table(),
                  kEdgeJob,
                  std::string(bin != nullptr ? bin : "") + "/jobengine",
                  job_dir + "/core.cf",
                  kDistributionList,
                  distribution_table,
                  kJobIdList,
                  kEdgeCounters,
                  policy,
                  kRunStart,
                  kReplicationName};
    std::string source = distribution.text(kSourceDirectory);
    auto prepare = [&job_dir, &source](const std::string& edge, const std::string& edge_dir) {
        return write_edge_job(job_dir, source, edge, edge_dir);
    };
    EdgesOutcome edges = run_edge_jobs(job_dir, kind, prepare);
    return write_outcome(job_dir, edges, "Distribution completed on every edge") ? 0 : 1;
}

}  // namespace spread
