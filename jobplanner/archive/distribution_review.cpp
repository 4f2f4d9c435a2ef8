// A distribution that ended before all its edges: an edge resubmitted after
// the distribution's end (a failed edge run again) may complete it. When such
// an edge ends, the active daemon asks the archive daemon, which keeps the
// archived records, to look at the distribution's edges again; once enough
// of them completed, the distribution has completed too.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "control/control.h"
#include "keytables.h"
#include "store/job_owner.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int32_t kEdgeJob = 4;
constexpr int32_t kDistributionJob = 2;
constexpr int32_t kDistributionListKey = 11901;  // the edges' ids the coordinator gave
// The distribution's job.cf: its edges and their job ids, line for line.
constexpr int32_t kEdgeList = 104;
constexpr int32_t kEdgeJobIds = 262;
// Its counts of running, completed, failed and aborted edges, of the edges
// sent by unicast (every edge) and the share of their files transferred.
constexpr int32_t kEdgeCounts[] = {652, 653, 654, 655};
constexpr int32_t kUnicastEdges = 656;
constexpr int32_t kUnicastProgress = 663;
// An edge's job.cf: its files to transfer and those transferred.
constexpr int32_t kEdgeFiles = 552;
constexpr int32_t kEdgeFilesDone = 371;
constexpr const char kReviewCommand[] = "REVIEW_EDGES";

std::vector<std::string> lines_of(conf_handle* handle, int32_t key) {
    std::vector<std::string> lines;
    char** list = nullptr;
    if (conf_get_ml_string_field_by_const(handle, key, &list)) {
        for (char** item = list; item != nullptr && *item != nullptr; ++item)
            lines.emplace_back(*item);
    }
    err_clear_error_stack();
    return lines;
}

std::string text_of(conf_handle* handle, int32_t key) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &value)) value = nullptr;
    err_clear_error_stack();
    return value != nullptr ? value : "";
}

// How an edge of the distribution ended: its archived state, 0 while it
// has not ended or when the id is no edge of this distribution.
int32_t edge_end(const std::string& id, const std::string& distribution, bool* running) {
    if (!is_plain_job_id(id.c_str())) return 0;
    char* file = get_private_file_name(id.c_str());
    if (file == nullptr) return 0;
    std::string path = file;
    cv_free(&file);
    const std::string suffix = location_suffix(Location::kArchive);
    bool archived =
        path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(),
                                                    suffix) == 0;
    conf_handle* record = nullptr;
    if (!cconf_allocate_handle(&record, path.c_str(), get_sched_file_table(0),
                               get_Num_SchedFile())) {
        err_clear_error_stack();
        return 0;
    }
    int32_t type = 0;
    int32_t state = 0;
    conf_get_int_field_by_const(record, SCHED_APPLICATION_TYPE, &type);
    conf_get_int_field_by_const(record, SCHED_STATE, &state);
    bool edge = type == kEdgeJob && text_of(record, SCHED_FATHER_ID) == distribution;
    cconf_free_handle(path.c_str());
    if (!edge) return 0;
    if (!archived) {
        *running = true;
        return 0;
    }
    return state;
}

// The files an ended edge had to transfer and transferred, added from its
// archived job file (read as the distribution's owner, whose job it is).
void add_edge_files(const std::string& edge, const JobOwner& owner, int64_t* files, int64_t* done) {
    std::string text;
    if (!read_job_dir_file(job_dir_of(Location::kArchive, edge.c_str()), "job.cf", owner, &text)) {
        err_clear_error_stack();
        return;
    }
    conf_handle* job = nullptr;
    int32_t to_transfer = 0;
    int32_t transferred = 0;
    if (conf_allocate_handle(&job) &&
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
        conf_read_buffer_to_handle(job, text.c_str()) &&
        conf_get_int_field_by_const(job, kEdgeFiles, &to_transfer) && to_transfer > 0) {
        conf_get_int_field_by_const(job, kEdgeFilesDone, &transferred);
        *files += to_transfer;
        *done += std::clamp(transferred, 0, to_transfer);
    }
    conf_free_handle(&job);
    err_clear_error_stack();
}

// The distribution's own counts of its edges, as the consoles show them,
// rewritten as the job's owner; a file that cannot be rewritten is traced.
void write_counts(conf_handle* handle, const char* id, const int32_t (&counts)[4],
                  int32_t unicast_edges, int32_t unicast_progress) {
    ActingAs acting(job_owner(handle));
    std::string job_file = join(job_dir_of(Location::kArchive, id), "job.cf");
    conf_handle* distribution = nullptr;
    bool ok = acting.ok() && conf_allocate_handle(&distribution) &&
              conf_set_table(distribution, keytables_get_sprd_cf_table(),
                             keytables_get_sprd_cf_keys_number()) &&
              conf_read_file_to_handle(distribution, job_file.c_str());
    for (size_t i = 0; ok && i < 4; ++i)
        ok = conf_set_int_field_by_const(distribution, kEdgeCounts[i], counts[i]) != 0;
    ok = ok && conf_set_int_field_by_const(distribution, kUnicastEdges, unicast_edges) &&
         conf_set_int_field_by_const(distribution, kUnicastProgress, unicast_progress) &&
         conf_enable_write_with_temp(distribution) && conf_write(distribution, job_file.c_str());
    if (!ok)
        new_dbg_str(kTrace, "cannot count the edges of distribution %s: %s", id, err_get_error_msg());
    conf_free_handle(&distribution);
    err_clear_error_stack();
}

}  // namespace

int ask_distribution_review(const std::string& distribution) {
    if (!is_plain_job_id(distribution.c_str()) ||
        !file_exists(join(sched_get_private_dir(), distribution + location_suffix(Location::kArchive))))
        return 1;  // still running: its coordinator follows the edge itself
    std::string command_file;
    if (!build_command_file_name("ARCHIVE_DIR", distribution.c_str(), &command_file)) return 0;
    if (file_exists(command_file)) return 1;  // a command waits already
    std::string signal;
    if (!write_command_file("ARCHIVE_DIR", distribution, kReviewCommand, "") ||
        !build_signal_file_name("ARCHIVE_DIR", distribution.c_str(), &signal))
        return 0;
    return write_job_dir_file(signal, std::string("command ") + kReviewCommand + "\n") ? 1 : 0;
}

bool is_review_command(const std::string& command) {
    return command == kReviewCommand;
}

int review_distribution(const char* job_file, conf_handle* handle, const char* id) {
    int32_t type = 0;
    int32_t state = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type) ||
        !conf_get_int_field_by_const(handle, SCHED_STATE, &state))
        return 0;
    if (type != kDistributionJob || state == SCHED_STATE_SUCCESS) return 1;
    // The distribution's own file names its edges and how many must
    // complete; the ids count only as edges the scheduler knows of this
    // distribution, and never fewer than the coordinator gave it.
    std::string text;
    if (!read_job_dir_file(job_dir_of(Location::kArchive, id), "job.cf", job_owner(handle),
                           &text)) {
        new_dbg_str(kTrace, "review of distribution %s: no job file", id);
        return 1;
    }
    conf_handle* distribution = nullptr;
    bool read = conf_allocate_handle(&distribution) &&
                conf_set_table(distribution, keytables_get_sprd_cf_table(),
                               keytables_get_sprd_cf_keys_number()) &&
                conf_read_buffer_to_handle(distribution, text.c_str());
    int32_t total = read ? static_cast<int32_t>(lines_of(distribution, kEdgeList).size()) : 0;
    int32_t given = static_cast<int32_t>(lines_of(handle, kDistributionListKey).size());
    if (given > total) total = given;
    std::vector<std::string> ids = read ? lines_of(distribution, kEdgeJobIds) : std::vector<std::string>{};
    int32_t required = 0;
    bool known = read && keytables_distribution_required_edges(distribution, total, &required);
    conf_free_handle(&distribution);
    err_clear_error_stack();
    if (!known) return 1;
    std::set<std::string> completed;
    bool running = false;
    int32_t aborted = 0;
    int64_t files = 0;
    int64_t done = 0;
    for (const std::string& edge : ids) {
        int32_t end = edge_end(edge, id, &running);
        if (end == SCHED_STATE_SUCCESS) completed.insert(edge);
        if (end == SCHED_STATE_ABORTED) ++aborted;
        if (end != 0) add_edge_files(edge, job_owner(handle), &files, &done);
    }
    // An edge still runs: its own end asks again.
    if (running || static_cast<int32_t>(completed.size()) < required) return 1;
    int32_t count = static_cast<int32_t>(completed.size());
    // With nothing to transfer, all once every edge completed.
    int32_t progress = count == total ? 100 : 0;
    if (files > 0) progress = static_cast<int32_t>(done * 100 / files);
    write_counts(handle, id, {0, count, total - count - aborted, aborted}, total, progress);
    std::string message = count == total ? std::string("Distribution completed on every edge")
                                         : "Distribution completed on " + std::to_string(count) +
                                               " of " + std::to_string(total) + " edges (" +
                                               std::to_string(required) + " required)";
    new_dbg_str(kTrace, "distribution %s completed by its edges after its end", id);
    bool ok = conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_SUCCESS) &&
              conf_set_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE,
                                          SCHED_STATE_SUCCESS) &&
              conf_set_int_field_by_const(handle, SCHED_APPLICATION_EXIT_CODE, 3) &&
              conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG,
                                                          message.c_str(), nullptr) &&
              cconf_write_handle(job_file);
    return ok ? 1 : 0;
}

}  // namespace jobplanner
