// A distribution's edges as jobs of the local scheduler: the coordinator
// submits one job per edge, in the distribution's job group and with the
// distribution as its father, keeps their ids in the distribution's
// "Job ID list", lets a bounded number of them run at once and waits for
// each one's end. The scheduler runs, lists and controls the edges as it
// does any job; the coordinator only records how each one ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "edge_runs.h"

namespace spread {

// What kind of job an edge becomes.
struct EdgeKind {
    Table job_table;            // the edge's own job file
    int32_t application_type;   // 4 an edge, 512 an edge rollback
    std::string image;          // the program the edge's job runs
    std::string fallback_file;  // the edge's file when it has none of its own
    int32_t edge_list_key;      // the edges' list in the distribution's job.cf
    Table distribution_table;   // the distribution's job.cf
    int32_t id_list_key;        // the edges' job ids in it, beside the list
    // The distribution's counts of its edges and its stage in its job.cf,
    // which the consoles show while it runs (0: not kept). The stage is
    // `working_stage` while edges remain (a distribution's Transfer), and
    // `end_stage` once every edge ended (its End).
    struct Counters {
        int32_t running = 0;
        int32_t completed = 0;
        int32_t failed = 0;
        int32_t aborted = 0;
        int32_t stage = 0;
        int32_t working_stage = 13;
        int32_t end_stage = 20;
        // How many edges go by unicast (every edge: there is no multicast
        // here) and the share of the edges' files transferred, in percent
        // (0: not kept), summed from each edge's job file: its files to
        // transfer and its files transferred.
        int32_t unicast_edges = 0;
        int32_t unicast_progress = 0;
        int32_t edge_files = 0;
        int32_t edge_files_done = 0;
    } counters;
    // What the distribution's settings ask of its edges; the defaults: every
    // edge is required, every edge runs to its end, none waits for another.
    struct Policy {
        // How many edges must complete for the distribution to succeed
        // (-1: every edge).
        int32_t required = -1;
        // Once so many edges failed that the rest cannot make up the
        // required number, the coordinator aborts the rest and ends.
        bool end_when_lost = false;
        // Break points of the edges' job engine, in the order a run meets
        // them: every edge stops at each until every edge still running has
        // reached it, then all go on together.
        std::vector<std::string> sync_points;
    } policy;
    // Where the distribution's job.cf keeps the scheduler's start time of the
    // run its job id list is of (0: not kept).
    int32_t run_start_key = 0;
    // The edge's name in its own job file, the name the scheduler lists it
    // under (0: not kept).
    int32_t name_key = 0;
};

// How many edges run at once: the setting "MaxRunningEdges" of
// SOFTWARE\Vantorix\J5 (1 to 1000), else 10.
int max_running_edges();

// Takes what the scheduler hands the stage (once, at the start): the job
// credential through the pipe VX_JOB_SECRETS_FD names, and the socket of
// the key agent that signs with the host's client keys.
void take_job_secrets();

// The job owner's password from the job credential the scheduler handed
// over (the credential of VX_JOB_UNIQUE_ID); false with the reason on the
// error stack.
bool owner_password(std::string* password);

// How the edges ended: "<edge>: <why>" for every edge that did not complete
// successfully, whether enough edges completed, and the exit code that tells
// the scheduler of a failure.
struct EdgesOutcome {
    std::vector<std::string> failures;
    bool succeeded = false;
    int32_t completed = 0;
    int32_t required = 0;
    int32_t total = 0;
    // 7 (failed without recovery) once the edges ran: each edge's job had
    // its own retries, and a second run of the distribution would run the
    // edges that succeeded again. 1 (retried) when no edge could be
    // submitted because the scheduler could not be reached.
    int failure_code = 7;
};

// Prepares each edge's job file in "<job dir>/edges/<edge>/job.cf", submits
// it, waits for the edges' ends and records each one in "<edge>.cf" of the
// job directory; the kind's counters follow the edges as they change. A run
// the scheduler restarts (VX_JOB_RECOVERING) takes up the edges whose job
// ids the distribution already lists instead of submitting them again.
EdgesOutcome run_edge_jobs(
    const std::string& job_dir, const EdgeKind& kind,
    const std::function<bool(const std::string& edge, const std::string& edge_dir)>& prepare);

// The job's exit_info for the outcome: code 3 with the success text when
// every edge completed, code 3 with how many completed and the failed edges
// when enough did, else the failure code with one line per failed edge.
bool write_outcome(const std::string& job_dir, const EdgesOutcome& outcome,
                   const char* success_text);

}  // namespace spread
