// The executive summary: how a continuous-update job does through the
// instance that runs for it now. A replication instance shows its own
// progress; a distribution shows its own and then every edge job's.
#include "query/executive_summary.h"

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "baselib.h"
#include "job_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "query/job_cache.h"
#include "query/job_states.h"
#include "sessions/sessions.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

constexpr int kNoChildren = 26166;
constexpr int kOpenConfError = 33282;

enum SchedulerKey : int32_t {
    kState = 10103,
    kChildId = 10205,
    kArchivedIds = 10207,
    kRunType = 10411,
    kCurrentRetries = 10504,
    kRetries = 10601,
    kExitMessage = 10706,
    kApplicationType = 10708,
};

enum SummaryKey : int32_t {
    kContinuousId = 51,
    kLastArchivedId = 52,
    kFatherId = 76,
    kFatherState = 77,
    kFatherStage = 78,
    kFatherTransferred = 79,
    kFatherToTransfer = 80,
    kFatherRetries = 81,
    kFatherPossibleRetries = 82,
    kFatherMessage = 83,
    kFatherType = 84,
    kEdgeIds = 101,
    kEdgeNames = 102,
    kEdgeStates = 103,
    kEdgeStages = 104,
    kEdgeTransferred = 105,
    kEdgeToTransfer = 106,
    kEdgeRetries = 107,
    kEdgePossibleRetries = 108,
    kEdgeMessages = 109,
};

enum SprdKey : int32_t {
    kSprdStage = 53,
    kSprdList = 104,
    kFilesInMulticast = 658,
    kMulticastProgress = 659,
};

constexpr const char* kInProgress = "In progress";

std::string stage_name(const char* const* names, size_t count, int32_t stage) {
    if (stage < 0 || static_cast<size_t>(stage) >= count || names[stage] == nullptr) {
        return "Unknown";
    }
    return names[stage];
}

std::string replication_stage(int32_t stage) {
    static const char* const kNames[] = {"Init",
                                         "Replication start",
                                         "Gathering remote information",
                                         nullptr,
                                         "Making remote working directory",
                                         "Pre command",
                                         "Make list",
                                         "Compare list",
                                         "Transform Lists",
                                         "Pre transfer deletion",
                                         "Split lists",
                                         "Split lists",
                                         "Transfer",
                                         "Post transfer deletion",
                                         "Continuous update",
                                         "Post command",
                                         "Remote cleanup",
                                         "Local cleanup",
                                         "End"};
    return stage_name(kNames, std::size(kNames), stage);
}

std::string distribution_stage(int32_t stage) {
    static const char* const kNames[] = {"Init",
                                         "Validity check",
                                         nullptr,
                                         "Pre distribution download",
                                         "Pre commnad",
                                         "Submit edges",
                                         "Gather remote information",
                                         "Edges pre command",
                                         "Waiting to core pre command",
                                         "Local make list",
                                         "Gathering minimal multicast quorum",
                                         "Maximizing multicast group",
                                         "Multicast compare lists",
                                         "Transfer",
                                         "Checking unicast transfer",
                                         "Continuous update idle",
                                         "Edges post command",
                                         "Edges completion",
                                         "Distribution post command",
                                         "Local cleanup",
                                         "End"};
    return stage_name(kNames, std::size(kNames), stage);
}

std::string terminated(std::string text) {
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    return text;
}

// What the scheduler tells of one job.
struct SchedulerFacts {
    int32_t state = 0;
    int32_t retries = 0;
    int32_t current_retries = 0;
    int32_t type = 0;
    int32_t run_type = 0;
    std::string child;
    std::string message;
    std::vector<std::string> archived;
};

// False when the scheduler has no details; *broken when they came but
// could not be read.
bool scheduler_facts(thread_data* state, const std::string& job_id, const char* location,
                     SchedulerFacts* facts, bool* broken) {
    *broken = false;
    int32_t modified = 0;
    char* details = nullptr;
    int32_t length = 0;
    if (!ensure_sa_handle(state) || !sa_get_sched_details(state->sa, job_id.c_str(), location, 2,
                                                          &modified, &details, &length)) {
        return false;
    }
    std::string text(details != nullptr ? details : "", details != nullptr ? length : 0);
    sa_free(&details);
    support::ConfFile file;
    std::vector<std::string> message;
    *broken =
        !file.read_text(terminated(text).c_str(), get_query_fields_table(),
                        get_Num_QueryFields()) ||
        !file.get_int(kState, &facts->state) || !file.get_int(kRetries, &facts->retries) ||
        !file.get_int(kCurrentRetries, &facts->current_retries) ||
        !file.get_int(kApplicationType, &facts->type) ||
        !file.get_int(kRunType, &facts->run_type) || !file.get_string(kChildId, &facts->child) ||
        !file.get_lines(kExitMessage, &message) || !file.get_lines(kArchivedIds, &facts->archived);
    facts->message.clear();
    for (size_t i = 0; i < message.size(); ++i) {
        if (i != 0) facts->message += "\n";
        facts->message += message[i];
    }
    return true;
}

bool job_dir_of(thread_data* state, const std::string& job_id, std::string* directory) {
    char text[4096] = {};
    if (!ensure_sa_handle(state) || !sa_get_job_dir(state->sa, job_id.c_str(), text, sizeof text)) {
        return false;
    }
    *directory = text;
    return true;
}

// What a replication job's own file tells.
struct CoreFacts {
    int32_t stage = 0;
    int32_t transferred = 0;
    int32_t to_transfer = 0;
    std::string node;
};

// False when the job file cannot be had (not an error of the summary);
// *broken when it came but could not be read.
bool core_facts(thread_data* state, const std::string& job_dir, const std::string& job_id,
                CoreFacts* facts, bool* broken) {
    *broken = false;
    JobFileAnswer file;
    if (!vx_get_app_details(state, job_dir, 2, false, -1, job_id, "job.cf", &file) ||
        file.status == kFileDeleted || file.buffer.empty()) {
        err_clear_error_stack();
        return false;
    }
    support::ConfFile job;
    *broken = !job.read_text(terminated(file.buffer).c_str(), keytables_get_job_cf_table(),
                             keytables_get_job_cf_keys_number()) ||
              !job.get_int(job::kState, &facts->stage) ||
              !job.get_int(job::kTotalTransferedFiles, &facts->transferred) ||
              !job.get_int(job::kSourceFilesToReplicate, &facts->to_transfer) ||
              !job.get_string(job::kRemoteNode, &facts->node);
    return true;
}

struct SprdFacts {
    int32_t stage = 0;
    int32_t progress = 0;
    int32_t in_multicast = 0;
    std::vector<std::string> edges;
};

bool sprd_facts(thread_data* state, const std::string& job_dir, const std::string& job_id,
                SprdFacts* facts, bool* broken) {
    *broken = false;
    JobFileAnswer file;
    if (!vx_get_sprd_details(state, job_dir, false, -1, job_id, false, &file) ||
        file.status == kFileDeleted || file.buffer.empty()) {
        err_clear_error_stack();
        return false;
    }
    support::ConfFile job;
    *broken = !job.read_text(terminated(file.buffer).c_str(), keytables_get_sprd_cf_table(),
                             keytables_get_sprd_cf_keys_number()) ||
              !job.get_int(kSprdStage, &facts->stage) ||
              !job.get_int(kMulticastProgress, &facts->progress) ||
              !job.get_int(kFilesInMulticast, &facts->in_multicast) ||
              !job.get_lines(kSprdList, &facts->edges);
    return true;
}

// The edge jobs the scheduler runs for a distribution, in its order.
bool for_each_edge(thread_data* state, const std::string& job_id,
                   const std::function<bool(const sa_job_entry&)>& visit) {
    sa_enum_context* context = nullptr;
    if (!ensure_sa_handle(state) ||
        !sa_init_enum_jobs(state->sa, 4095, nullptr, nullptr, 4, job_id.c_str(), 0, &context)) {
        return false;
    }
    bool ok = true;
    sa_job_entry entry{};
    while (ok && sa_get_next_job(context, &entry)) ok = visit(entry);
    sa_free_enum_context(context);
    return ok;
}

int32_t client_state(const std::string& job_dir, int32_t mask) {
    int32_t code = 0;
    conv_cv_mask_state_to_vx_state(job_dir, mask, &code);
    return code;
}

// ---- text form ----------------------------------------------------------------------

class Report {
  public:
    explicit Report(FILE* file) : file_(file) {}
    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list arguments;
        va_start(arguments, format);
        vfprintf(file_, format, arguments);
        va_end(arguments);
    }

  private:
    FILE* file_;
};

void write_status(Report* report, const SchedulerFacts& facts, const std::string& job_dir,
                  const char* indent) {
    report->line("%sState : %s\n", indent,
                 conv_vx_state_mask_to_cv_state_str(job_dir, facts.state).c_str());
    if (facts.message.empty()) {
        report->line("%sStatus message : %s\n", indent, kInProgress);
    } else {
        report->line("%sStatus message : <%s>\n", indent, facts.message.c_str());
    }
}

int add_core_to_executive_summary(thread_data* state, const std::string& job_id,
                                  const std::string& job_dir, Report* report, bool edge) {
    CoreFacts facts;
    bool broken = false;
    if (!core_facts(state, job_dir, job_id, &facts, &broken)) {
        report->line("Failed to retrieve job <%s> information\n", job_id.c_str());
        return 1;
    }
    if (broken) return 0;
    const char* indent = edge ? "\t" : "";
    if (edge) report->line("\tEdge name : %s\n", facts.node.c_str());
    report->line("%sStage : %s\n", indent, replication_stage(facts.stage).c_str());
    report->line("%sTransferred %d file(s) out of %d\n%s", indent, facts.transferred,
                 facts.to_transfer, indent);
    return 1;
}

int add_sprd_to_executive_summary(thread_data* state, const std::string& job_id,
                                  const std::string& job_dir, Report* report) {
    SprdFacts facts;
    bool broken = false;
    if (!sprd_facts(state, job_dir, job_id, &facts, &broken)) {
        report->line("Failed to retrieve job <%s> information\n", job_id.c_str());
        return 1;
    }
    if (broken) return 0;
    report->line("Distribution stage : %s\n", distribution_stage(facts.stage).c_str());
    report->line("Multicast transferred %d file(s) out of %d\n", facts.progress,
                 facts.in_multicast);
    if (facts.edges.empty()) return 0;
    int shown = 0;
    bool ok = for_each_edge(state, job_id, [&](const sa_job_entry& entry) {
        ++shown;
        SchedulerFacts edge;
        bool unreadable = false;
        if (!scheduler_facts(state, entry.job_id, entry.job_location, &edge, &unreadable)) {
            err_clear_error_stack();
            report->line("Failed to retrieve job <%s> information\n", entry.job_id);
            return true;
        }
        if (unreadable) return false;
        report->line("\n\tJob ID : <%s>\n", entry.job_id);
        report->line("\tUsed <%d> out of <%d> retry attempts \n", edge.current_retries,
                     edge.retries);
        std::string edge_dir;
        if (!job_dir_of(state, entry.job_id, &edge_dir)) {
            report->line("Failed to retrieve job <%s> working directory\n", entry.job_id);
            return false;
        }
        write_status(report, edge, edge_dir, "\t");
        return add_core_to_executive_summary(state, entry.job_id, edge_dir, report, true) != 0;
    });
    if (!ok) return 0;
    int expected = static_cast<int>(facts.edges.size());
    if (shown != expected) {
        report->line("\nFailed to display <%d> out of <%d> edges\n", expected - shown, expected);
    }
    return 1;
}

// ---- configuration-file form -----------------------------------------------------------

struct EdgesInfo {
    std::vector<std::string> ids;
    std::vector<std::string> names;
    std::vector<int32_t> states;
    std::vector<int32_t> stages;
    std::vector<int32_t> transferred;
    std::vector<int32_t> to_transfer;
    std::vector<int32_t> retries;
    std::vector<int32_t> possible_retries;
    std::vector<std::string> messages;
};

bool set_strings(conf_handle* handle, int32_t constant, const std::vector<std::string>& lines) {
    std::vector<char*> list;
    for (const std::string& line : lines) list.push_back(const_cast<char*>(line.c_str()));
    list.push_back(nullptr);
    return conf_set_ml_string_field_by_const(handle, constant, list.data(), nullptr) != 0;
}

bool set_ints(conf_handle* handle, int32_t constant, std::vector<int32_t> values) {
    if (values.empty()) values.push_back(0);
    return conf_set_ml_int_field_by_const(handle, constant, values.data(),
                                          static_cast<int>(values.size()), nullptr) != 0;
}

bool write_edges_info(conf_handle* summary, const EdgesInfo& edges) {
    return set_strings(summary, kEdgeIds, edges.ids) &&
           set_strings(summary, kEdgeNames, edges.names) &&
           set_strings(summary, kEdgeMessages, edges.messages) &&
           set_ints(summary, kEdgeStates, edges.states) &&
           set_ints(summary, kEdgeStages, edges.stages) &&
           set_ints(summary, kEdgeTransferred, edges.transferred) &&
           set_ints(summary, kEdgeToTransfer, edges.to_transfer) &&
           set_ints(summary, kEdgeRetries, edges.retries) &&
           set_ints(summary, kEdgePossibleRetries, edges.possible_retries);
}

// One edge's entry; an edge whose job file cannot be read keeps stage and
// counts 0 and an empty name, so every row's lines stay aligned.
bool add_edge(thread_data* state, const sa_job_entry& entry, EdgesInfo* edges) {
    SchedulerFacts facts;
    bool broken = false;
    if (!scheduler_facts(state, entry.job_id, entry.job_location, &facts, &broken)) {
        err_clear_error_stack();
        return true;
    }
    if (broken) return false;
    std::string edge_dir;
    if (!job_dir_of(state, entry.job_id, &edge_dir)) return false;
    CoreFacts core;
    if (core_facts(state, edge_dir, entry.job_id, &core, &broken) && broken) return false;
    edges->ids.emplace_back(entry.job_id);
    edges->names.push_back(core.node);
    edges->states.push_back(
        client_state(entry.job_dir != nullptr ? entry.job_dir : edge_dir, facts.state));
    edges->stages.push_back(core.stage);
    edges->transferred.push_back(core.transferred);
    edges->to_transfer.push_back(core.to_transfer);
    edges->retries.push_back(facts.current_retries);
    edges->possible_retries.push_back(facts.retries);
    edges->messages.push_back(facts.message.empty() ? kInProgress : facts.message);
    return true;
}

int add_sprd_to_executive_summary_cf(thread_data* state, conf_handle* summary,
                                     const std::string& job_id, const std::string& job_dir) {
    SprdFacts facts;
    bool broken = false;
    if (!sprd_facts(state, job_dir, job_id, &facts, &broken)) return 1;
    if (broken || !conf_set_int_field_by_const(summary, kFatherStage, facts.stage) ||
        !conf_set_int_field_by_const(summary, kFatherTransferred, facts.progress) ||
        !conf_set_int_field_by_const(summary, kFatherToTransfer, facts.in_multicast) ||
        facts.edges.empty()) {
        return 0;
    }
    EdgesInfo edges;
    bool ok = for_each_edge(state, job_id, [&](const sa_job_entry& entry) {
        return edges.ids.size() >= facts.edges.size() || add_edge(state, entry, &edges);
    });
    return ok && write_edges_info(summary, edges) ? 1 : 0;
}

int add_core_to_executive_summary_cf(thread_data* state, conf_handle* summary,
                                     const std::string& job_id, const std::string& job_dir) {
    CoreFacts facts;
    bool broken = false;
    if (!core_facts(state, job_dir, job_id, &facts, &broken)) return 1;
    return !broken && conf_set_int_field_by_const(summary, kFatherStage, facts.stage) &&
                   conf_set_int_field_by_const(summary, kFatherTransferred, facts.transferred) &&
                   conf_set_int_field_by_const(summary, kFatherToTransfer, facts.to_transfer)
               ? 1
               : 0;
}

FILE* open_report(const std::string& path) {
    FILE* file = gf_noninheritfopen(path.c_str(), "w");
    if (file == nullptr) {
        err_add_system_error(0);
        err_add_error(kOpenConfError, path.c_str());
    }
    return file;
}

}  // namespace

std::string conv_vx_state_mask_to_cv_state_str(const std::string& job_dir, int32_t mask) {
    static const struct {
        int32_t bit;
        const char* text;
    } kTexts[] = {{0x1, "Submited"},
                  {0x2, "Scheduled"},
                  {0x4, "Running"},
                  {0x8, "Hold"},
                  {0x10, "Recovering"},
                  {0x20, "Aborted"},
                  {0x40, "Completed with an error"},
                  {0x80, "Completed with an error"},
                  {0x100, "Completed successfully"},
                  {0x200, "Breakpoint"},
                  {0x400, "Holding due to low priority"},
                  {0x800, "Waiting for wakeup"}};
    for (const auto& entry : kTexts) {
        if ((mask & entry.bit) == 0) continue;
        if (entry.bit == 0x8 && wait_for_confirm_file_exist(job_dir)) {
            return "Waiting for confirmation";
        }
        return entry.text;
    }
    return "";
}

int build_executive_summary_report(thread_data* state, const std::string& job_id) {
    std::string job_dir;
    SchedulerFacts job;
    bool broken = false;
    if (!job_dir_of(state, job_id, &job_dir) ||
        !scheduler_facts(state, job_id, nullptr, &job, &broken) || broken) {
        return 0;
    }
    std::string path = job_dir + "/" + kExecutiveSummaryReport;
    FILE* file = open_report(path);
    if (file == nullptr) return 0;
    Report report(file);
    report.line("Executive Summary for continuous update job: Job ID <%s>\n\n", job_id.c_str());
    int ok = 1;
    std::string child_dir;
    SchedulerFacts child;
    if (!job_dir_of(state, job.child, &child_dir)) {
        err_clear_error_stack();
        report.line("Failed to get job <%s> working directory\n", job.child.c_str());
    } else if (!scheduler_facts(state, job.child, nullptr, &child, &broken)) {
        err_clear_error_stack();
        report.line("Failed to get job <%s> information\n", job.child.c_str());
    } else if (child.type != 16 && child.type != 32 && child.type != 64) {
        ok = 0;
    } else if (broken) {
        ok = 0;
    } else {
        report.line(child.type == 16 ? "Current running distribution information\n"
                                     : "Current running job information\n");
        report.line("Job ID : <%s>\n", job.child.c_str());
        report.line("Used <%d> out of <%d> retry attempts\n", child.current_retries, child.retries);
        write_status(&report, child, child_dir, "");
        ok = child.type == 16
                 ? add_sprd_to_executive_summary(state, job.child, child_dir, &report)
                 : add_core_to_executive_summary(state, job.child, child_dir, &report, false);
    }
    // A report that could not be written whole is no report.
    if (!gf_fclose(file)) return 0;
    return ok;
}

int build_executive_summary_cf(thread_data* state, const std::string& job_id) {
    std::string job_dir;
    SchedulerFacts described;
    bool broken = false;
    if (!job_dir_of(state, job_id, &job_dir) ||
        !scheduler_facts(state, job_id, nullptr, &described, &broken) || broken) {
        return 0;
    }
    std::string instance = job_id;
    std::string last_archived;
    bool continuous = described.run_type == 1;
    if (continuous) {
        if (described.child.empty()) {
            err_add_error(kNoChildren);
            return 0;
        }
        instance = described.child;
        if (!described.archived.empty()) last_archived = described.archived.back();
        // The last archived instance still running is no archived one.
        if (last_archived == instance) last_archived.clear();
    }
    std::string target = job_dir + "/" + kExecutiveSummaryConfig;
    support::ConfFile summary;
    if (!summary.create(GetExecutiveSummaryTable(), GetExecutiveSummaryNum()) ||
        !conf_set_string_field_by_const(summary.handle(), kLastArchivedId, last_archived.c_str()) ||
        !conf_set_string_field_by_const(summary.handle(), kContinuousId, job_id.c_str())) {
        return 0;
    }
    std::string instance_dir = job_dir;
    if (continuous) {
        if (!job_dir_of(state, instance, &instance_dir) ||
            !scheduler_facts(state, instance, nullptr, &described, &broken) || broken) {
            err_clear_error_stack();
            return conf_write(summary.handle(), target.c_str());
        }
    }
    conf_handle* rows = summary.handle();
    if (!conf_set_int_field_by_const(rows, kFatherType, described.type) ||
        !conf_set_string_field_by_const(rows, kFatherId, instance.c_str()) ||
        !conf_set_int_field_by_const(rows, kFatherRetries, described.current_retries) ||
        !conf_set_int_field_by_const(rows, kFatherPossibleRetries, described.retries) ||
        !conf_set_int_field_by_const(rows, kFatherState,
                                     client_state(instance_dir, described.state)) ||
        !conf_set_string_field_by_const(rows, kFatherMessage, described.message.c_str())) {
        return 0;
    }
    int part = 0;
    if (described.type == 32 || described.type == 64) {
        part = add_core_to_executive_summary_cf(state, rows, instance, instance_dir);
    } else if (described.type == 16) {
        part = add_sprd_to_executive_summary_cf(state, rows, instance, instance_dir);
    }
    return part && conf_write(rows, target.c_str()) ? 1 : 0;
}

}  // namespace connhub
