// The distribution rollback's coordinator, least form: every chosen edge
// becomes an edge rollback job of the scheduler (application type 512, in
// the rollback's job group) that runs the edge rollback program, with the
// edge's rollback file (the connection server wrote one per edge whose
// original edge file it found, erb.cf serves the rest) as its job file.
#include <string>
#include <vector>

#include "edge_jobs.h"
#include "edge_runs.h"
#include "keytables.h"
#include "plantables.h"
#include "spread.h"

namespace spread {

namespace {

constexpr int32_t kRollbackEdges = 603;      // distribution rollback job file
constexpr int32_t kRollbackJobIds = 204;     // beside it, the edges' job ids
constexpr int32_t kEdgeRollbackJob = 512;    // application type
constexpr int32_t kRollbackSatellite = 601;  // edge rollback job file
// The rollback job file's counts of running, completed, failed and aborted
// edges and its stage, which the rollback details window shows: Reloading
// while edges remain, End once every edge ended.
constexpr EdgeKind::Counters kRollbackCounters{212, 211, 213, 214, 217, 60, 120};

Table edge_rollback_table() {
    return {GetEdgeRolbckTable(), GetEdgeRolbckNum()};
}

bool write_edge_rollback(const std::string& job_dir, const std::string& edge,
                         const std::string& edge_dir) {
    std::string edge_file = job_dir + "/" + edge + ".cf";
    bool has_file = gf_file_exist_no_error(edge_file.c_str()) == 1;
    err_clear_error_stack();
    Conf rollback;
    return rollback.bind(
               {edge_rollback_table(), {get_plantables_file_table(), get_Num_PlantablesFile()}}) &&
           rollback.read(has_file ? edge_file : job_dir + "/erb.cf") &&
           rollback.set_text(kRollbackSatellite, edge) && rollback.write(edge_dir + "/job.cf");
}

}  // namespace

int run_distribution_rollback(const std::string& job_dir) {
    Table rollback_table{GetDstrbRolbckTable(), GetDstrbRolbckNum()};
    Conf rollback;
    if (!rollback.bind({rollback_table}) || !rollback.read(job_dir + "/job.cf")) {
        return write_verdict(job_dir, {"distribution rollback: " + take_error()}, nullptr) ? 0 : 1;
    }
    const char* bin = keytables_get_controller_bin_dir();
    EdgeKind kind{edge_rollback_table(),
                  kEdgeRollbackJob,
                  std::string(bin != nullptr ? bin : "") + "/edgerevert",
                  job_dir + "/erb.cf",
                  kRollbackEdges,
                  rollback_table,
                  kRollbackJobIds,
                  kRollbackCounters,
                  {},
                  0};
    auto prepare = [&job_dir](const std::string& edge, const std::string& edge_dir) {
        return write_edge_rollback(job_dir, edge, edge_dir);
    };
    EdgesOutcome edges = run_edge_jobs(job_dir, kind, prepare);
    return write_verdict(job_dir, edges.failures, "Every edge was rolled back", edges.failure_code)
               ? 0
               : 1;
}

}  // namespace spread
