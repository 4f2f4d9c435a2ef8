#include "edge_jobs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "keytables.h"
#include "plantables.h"
#include "platform/key_agent.h"
#include "platform/secret_pipe.h"

namespace spread {

namespace {

// Scheduler job file fields an edge's job gets.
enum SchedField : int32_t {
    kJobName = 10201,
    kJobPriority = 10202,
    kFatherId = 10204,
    kChildId = 10205,
    kJobGroup = 10206,
    kArchivedIds = 10207,
    kRunOption = 10401,
    kRunType = 10411,
    kApplicationName = 10701,
    kApplicationParams = 10702,
    kApplicationExitCode = 10705,
    kApplicationExitMsg = 10706,
    kApplicationLockFiles = 10707,
    kApplicationType = 10708,
    kUserName = 10801,
    kUserDomain = 10802,
    kUserPassword = 10803,
    kPurgeAbort = 11401,
    kPurgeError = 11402,
    kPurgeWarning = 11403,
    kPurgeSuccess = 11404,
    kSatellite = 11801,
    kOnDemandUser = 12001,
    kOnDemandDomain = 12002,
};

// The scheduler's state bits of a job that has ended.
constexpr int32_t kAborted = 32;
constexpr int32_t kCompletedWithError = 64;
constexpr int32_t kCompletedWithWarning = 128;
constexpr int32_t kCompletedSuccessfully = 256;
constexpr int32_t kFinalStates =
    kAborted | kCompletedWithError | kCompletedWithWarning | kCompletedSuccessfully;
constexpr int32_t kAtBreakPoint = 512;
constexpr int kSucceeded = 3;          // exit code
constexpr int32_t kStartTime = 10502;  // the scheduler's record
// Polls (a second apart) an edge may take to end once it was aborted.
constexpr int kMostPollsAfterAbort = 300;

constexpr int kDefaultRunningEdges = 10;
constexpr int kMostRunningEdges = 1000;
// A scheduler that cannot tell an edge's state this many times in a row
// (a second apart) has lost it.
constexpr int kMostUnansweredPolls = 120;

Table sched_table() {
    return {get_plantables_file_table(), get_Num_PlantablesFile()};
}
Table query_table() {
    return {get_query_fields_table(), get_Num_QueryFields()};
}

std::string env_text(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

std::string registry_text(const char* key, const char* name) {
    char* value = nullptr;
    uint32_t count = 0;
    std::string text;
    if (new_reg_get_key_value(key, name, &value, &count, REG_ROOT_LOCAL_MACHINE)) {
        if (value != nullptr) text = value;
        new_reg_free(&value);
    }
    err_clear_error_stack();
    return text;
}

void wipe(std::string* secret) {
    if (!secret->empty()) explicit_bzero(secret->data(), secret->size());
    secret->clear();
}

struct SessionCloser {
    void operator()(sa_session* session) const { sa_free_handle(&session); }
};
using Session = std::unique_ptr<sa_session, SessionCloser>;

// A scheduler session as the job's owner: only a session with the owner's
// credentials may submit, and the edges become the owner's jobs.
Session open_session(const std::string& user, const std::string& password,
                     const std::string& domain) {
    sa_session* session = nullptr;
    char* error_text = nullptr;
    if (!sa_allocate_handle(&session, nullptr, user.c_str(), password.c_str(), domain.c_str(), 0, 0,
                            nullptr, 0, 0, 0, nullptr, nullptr, nullptr, &error_text)) {
        if (error_text != nullptr && *error_text != '\0') {
            err_clear_error_stack();
            err_add_text_error(error_text);
        }
        sa_free(&error_text);
        return nullptr;
    }
    sa_free(&error_text);
    return Session(session);
}

// The scheduler's record of a job (query level 2), read into a handle.
bool read_details(sa_session* session, const std::string& id, Conf* details) {
    char* buffer = nullptr;
    int32_t length = 0;
    int32_t modified = 0;
    if (!sa_get_sched_details(session, id.c_str(), nullptr, 2, &modified, &buffer, &length))
        return false;
    std::string text = buffer != nullptr ? std::string(buffer, static_cast<size_t>(length)) : "";
    sa_free(&buffer);
    return details->bind({query_table()}) &&
           conf_read_buffer_to_handle(details->get(), text.c_str()) != 0;
}

// What every edge takes from the distribution's own scheduler record: its
// name, its priority and its purge policy. Its recovery is the core's (and
// the edge's override's): each edge retries on its own.
struct Inherited {
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> numbers;
};

Inherited inherit_from(sa_session* session, const std::string& distribution_id) {
    Inherited inherited;
    Conf details;
    if (!read_details(session, distribution_id, &details)) {
        err_clear_error_stack();
        return inherited;
    }
    inherited.name = details.text(kJobName);
    for (int32_t key : {kJobPriority, kPurgeAbort, kPurgeError, kPurgeWarning, kPurgeSuccess}) {
        int32_t value = 0;
        if (conf_get_int_field_by_const(details.get(), key, &value))
            inherited.numbers.emplace_back(key, value);
        err_clear_error_stack();
    }
    return inherited;
}

// The coordinator's view of the run: who it runs as and what the edges take.
struct Run {
    sa_session* session = nullptr;
    std::string distribution_id;
    std::string user;
    std::string domain;
    std::string password;
    Inherited inherited;
    const EdgeKind* kind = nullptr;
};

// The name the edge's job is listed under: the distribution's and the edge's.
std::string edge_job_name(const Run& run, const std::string& edge) {
    return run.inherited.name.empty() ? edge : run.inherited.name + " - " + edge;
}

// The edge's job file carries that name too: the consoles list an edge's
// job by the name in its job file.
bool name_edge_job(const Run& run, const std::string& edge, const std::string& job_file) {
    if (run.kind->name_key == 0) return true;
    Conf job;
    return job.bind({run.kind->job_table, sched_table()}) && job.read(job_file) &&
           job.set_text(run.kind->name_key, edge_job_name(run, edge)) && job.write(job_file);
}

// The edge's scheduler job file: the scheduler sections of its job file
// (the console's approvals and purge policy among them), the distribution's
// policy over them, and the fields that make it an edge of this
// distribution.
bool render_edge_job(const Run& run, const std::string& edge, const std::string& job_file,
                     std::string* text) {
    Conf sched;
    if (!sched.bind({sched_table()}) || !sched.read(job_file)) return false;
    for (const auto& [key, value] : run.inherited.numbers) {
        if (!sched.set_number(key, value)) return false;
    }
    std::string name = edge_job_name(run, edge);
    bool ok =
        sched.set_text(kJobName, name) && sched.set_number(kRunOption, 0) &&
        sched.set_number(kRunType, 0) &&
        sched.set_number(kApplicationType, run.kind->application_type) &&
        sched.set_text(kApplicationName, run.kind->image) &&
        sched.set_text(kApplicationParams, "") && sched.set_text(kFatherId, run.distribution_id) &&
        sched.set_text(kJobGroup, run.distribution_id) && sched.set_text(kChildId, "") &&
        conf_set_ml_string_field_by_const_as_string(sched.get(), kArchivedIds, "job.cf", nullptr) &&
        conf_set_ml_string_field_by_const_as_string(sched.get(), kApplicationLockFiles, "job.cf",
                                                    nullptr) &&
        sched.set_text(kUserName, run.user) && sched.set_text(kUserDomain, run.domain) &&
        conf_set_string_field_by_const(sched.get(), kUserPassword, run.password.c_str()) &&
        sched.set_text(kOnDemandUser, "") && sched.set_text(kOnDemandDomain, "") &&
        sched.set_text(kSatellite, edge);
    char* buffer = nullptr;
    int length = 0;
    ok = ok && conf_write_buffer(sched.get(), &buffer, &length);
    if (ok) text->assign(buffer, static_cast<size_t>(length));
    if (buffer != nullptr) {
        explicit_bzero(buffer, static_cast<size_t>(length));
        conf_free_buffer(&buffer);
    }
    return ok;
}

// The edges' break points ("core_bp.cf" of an edge's job directory, which
// its job engine and the scheduler read): the sync points it has yet to
// pass.
constexpr int32_t kBreakPoints = 2;  // "Sprd Break Points"
constexpr const char kBreakPointsFile[] = "core_bp.cf";

Table break_point_table() {
    return {keytables_get_sprd_core_bp_cf_table(), keytables_get_sprd_core_bp_cf_keys_number()};
}

bool write_break_points(const std::string& dir, const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& name : names) lines += (lines.empty() ? "" : "\n") + name;
    Conf file;
    // The job engine and the scheduler read it meanwhile: it is replaced,
    // never rewritten in place.
    return file.bind({break_point_table()}) &&
           conf_set_ml_string_field_by_const_as_string(file.get(), kBreakPoints, lines.c_str(),
                                                       nullptr) &&
           conf_enable_write_with_temp(file.get()) && file.write(dir + "/" + kBreakPointsFile);
}

std::vector<std::string> read_break_points(const std::string& dir) {
    Conf file;
    std::string path = dir + "/" + kBreakPointsFile;
    bool present = gf_file_exist_no_error(path.c_str()) == 1;
    err_clear_error_stack();
    if (!present || !file.bind({break_point_table()}) || !file.read(path)) {
        err_clear_error_stack();
        return {};
    }
    std::vector<std::string> names;
    for (const std::string& name : file.lines(kBreakPoints))
        if (!name.empty()) names.push_back(name);
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& item : names)
        if (item == name) return true;
    return false;
}

// One edge of the distribution, from its submit to its end.
struct Edge {
    std::string name;
    std::string id;   // the scheduler's, once submitted
    std::string dir;  // its job directory, once asked for
    std::string why;  // why it did not complete, once known
    int unanswered_polls = 0;
    bool done = false;
    int32_t end_state = 0;    // the scheduler's, once it ended there
    std::string waiting_at;   // the sync point it waits at, while it waits
    std::string let_go_from;  // the sync point it was let go from, until it goes
    std::string abort_cause;  // why the coordinator aborted it
    int32_t files = 0;        // its files to transfer, as its job file last told
    int32_t files_done = 0;   // and those transferred
    bool stopped = false;     // seen stopped at a break point, and not let go since
};

// The edge's files to transfer and transferred from its job file, when the
// kind keeps them; a file that cannot be read leaves the last figures.
void read_edge_files(const Run& run, const std::string& job_file, Edge* edge) {
    const EdgeKind::Counters& keys = run.kind->counters;
    if (keys.edge_files == 0 || job_file.empty()) return;
    Conf job;
    if (job.bind({run.kind->job_table}) && job.read(job_file)) {
        edge->files = job.number(keys.edge_files, edge->files);
        edge->files_done = job.number(keys.edge_files_done, edge->files_done);
    }
    err_clear_error_stack();
}

bool submit_edge(const Run& run, const std::string& job_dir,
                 const std::function<bool(const std::string&, const std::string&)>& prepare,
                 Edge* edge) {
    std::string edge_dir;
    std::string text;
    char id[64] = "";
    const std::vector<std::string>& points = run.kind->policy.sync_points;
    bool ok = !(edge_dir = make_edge_directory(job_dir, edge->name)).empty() &&
              prepare(edge->name, edge_dir) &&
              (points.empty() || write_break_points(edge_dir, points)) &&
              name_edge_job(run, edge->name, edge_dir + "/job.cf") &&
              render_edge_job(run, edge->name, edge_dir + "/job.cf", &text) &&
              sa_submit(run.session, text.c_str(), static_cast<int32_t>(text.size()),
                        edge_dir.c_str(), id, sizeof id, 0);
    wipe(&text);
    if (!ok) return false;
    edge->id = id;
    edge->dir.clear();
    return true;
}

// The distribution's "Job ID list" beside its edge list, line for line,
// in its job.cf and in the scheduler's record of the distribution (only
// in the file while there is no scheduler session).
void publish_ids(const Run& run, const std::string& job_dir, const std::vector<Edge>& edges) {
    std::string lines;
    std::vector<const char*> ids;
    for (size_t i = 0; i < edges.size(); ++i) {
        lines += (i > 0 ? "\n" : "") + edges[i].id;
        if (!edges[i].id.empty()) ids.push_back(edges[i].id.c_str());
    }
    Conf distribution;
    std::string job_file = job_dir + "/job.cf";
    // Consoles read the file meanwhile: it is replaced, never rewritten in place.
    if (!distribution.bind({run.kind->distribution_table}) || !distribution.read(job_file) ||
        !conf_set_ml_string_field_by_const_as_string(distribution.get(), run.kind->id_list_key,
                                                     lines.c_str(), nullptr) ||
        !conf_enable_write_with_temp(distribution.get()) || !distribution.write(job_file) ||
        (run.session != nullptr &&
         !sa_set_distribution_list(run.session, run.distribution_id.c_str(), ids.data(),
                                   static_cast<int32_t>(ids.size())))) {
        dbg_str("cannot record the edges' job ids: %s\n", take_error().c_str());
    }
}

// How many edges run, completed, failed (an edge that could not be
// submitted among them) and were aborted, and the stage that makes.
struct EdgeCounts {
    int32_t running = 0;
    int32_t completed = 0;
    int32_t failed = 0;
    int32_t aborted = 0;
    int32_t stage = 0;
    int32_t unicast_edges = 0;
    int32_t unicast_progress = 0;
    bool operator==(const EdgeCounts&) const = default;
};

// The share of the edges' files transferred, in percent; with nothing to
// transfer, all once every edge completed.
int32_t unicast_progress(const std::vector<Edge>& edges, int32_t completed) {
    int64_t files = 0;
    int64_t done = 0;
    for (const Edge& edge : edges) {
        files += edge.files > 0 ? edge.files : 0;
        done += edge.files_done > 0 ? std::min(edge.files_done, edge.files) : 0;
    }
    if (files == 0) return completed == static_cast<int32_t>(edges.size()) ? 100 : 0;
    return static_cast<int32_t>(done * 100 / files);
}

EdgeCounts count_edges(const EdgeKind::Counters& keys, const std::vector<Edge>& edges) {
    EdgeCounts counts;
    counts.stage = keys.end_stage;
    counts.unicast_edges = static_cast<int32_t>(edges.size());
    for (const Edge& edge : edges) {
        if (!edge.done) {
            counts.stage = keys.working_stage;
            counts.running += edge.id.empty() ? 0 : 1;
        } else if (edge.end_state == kCompletedSuccessfully) {
            ++counts.completed;
        } else if (edge.end_state == kAborted) {
            ++counts.aborted;
        } else {
            ++counts.failed;
        }
    }
    counts.unicast_progress = unicast_progress(edges, counts.completed);
    return counts;
}

// The counts into the distribution's job.cf when they changed; a file that
// cannot be rewritten is only traced.
void publish_counts(const Run& run, const std::string& job_dir, const std::vector<Edge>& edges,
                    EdgeCounts* published) {
    const EdgeKind::Counters& keys = run.kind->counters;
    EdgeCounts counts = count_edges(keys, edges);
    if (keys.running == 0 || counts == *published) return;
    Conf distribution;
    std::string job_file = job_dir + "/job.cf";
    // Consoles read the file meanwhile: it is replaced, never rewritten in place.
    if (!distribution.bind({run.kind->distribution_table}) || !distribution.read(job_file) ||
        !distribution.set_number(keys.running, counts.running) ||
        !distribution.set_number(keys.completed, counts.completed) ||
        !distribution.set_number(keys.failed, counts.failed) ||
        !distribution.set_number(keys.aborted, counts.aborted) ||
        !distribution.set_number(keys.stage, counts.stage) ||
        (keys.unicast_edges != 0 &&
         !distribution.set_number(keys.unicast_edges, counts.unicast_edges)) ||
        (keys.unicast_progress != 0 &&
         !distribution.set_number(keys.unicast_progress, counts.unicast_progress)) ||
        !conf_enable_write_with_temp(distribution.get()) || !distribution.write(job_file)) {
        dbg_str("cannot record the edges' counts: %s\n", take_error().c_str());
        return;
    }
    *published = counts;
}

// The edge's job directory, asked for once.
const std::string& edge_dir(const Run& run, Edge* edge) {
    if (edge->dir.empty()) {
        char directory[512] = "";
        if (sa_get_job_dir(run.session, edge->id.c_str(), directory, sizeof directory))
            edge->dir = directory;
        err_clear_error_stack();
    }
    return edge->dir;
}

// The edge's file in the distribution's job directory takes the edge's job
// file as its run left it, and how the run ended.
void record_end(const Run& run, const std::string& job_dir, int32_t state, Edge* edge) {
    EdgeOutcome outcome;
    outcome.ran = true;
    Conf details;
    if (read_details(run.session, edge->id, &details)) {
        outcome.code = details.number(kApplicationExitCode, -1);
        char* message = nullptr;
        if (conf_get_ml_string_field_by_const_as_string_with_sep(details.get(), kApplicationExitMsg,
                                                                 &message, " ") &&
            message != nullptr) {
            outcome.message = message;
            cv_free(&message);
        }
    }
    err_clear_error_stack();
    // The job's directory moved to the archive with its end: asked anew.
    edge->dir.clear();
    std::string run_file = edge_dir(run, edge).empty() ? "" : edge->dir + "/job.cf";
    read_edge_files(run, run_file, edge);
    edge->end_state = state;
    edge->waiting_at.clear();
    if (state == kCompletedSuccessfully) {
        edge->why.clear();
    } else if (state == kAborted) {
        edge->why = "the edge's job " + edge->id + " was aborted" +
                    (edge->abort_cause.empty() ? "" : ": " + edge->abort_cause);
    } else {
        edge->why = outcome.message.empty()
                        ? "the edge's job " + edge->id + " failed with exit code " +
                              std::to_string(outcome.code)
                        : outcome.message;
    }
    if (!record_edge_outcome(job_dir + "/" + edge->name + ".cf", run.kind->fallback_file, run_file,
                             run.kind->job_table, state, outcome)) {
        dbg_str("cannot record edge %s: %s\n", edge->name.c_str(), take_error().c_str());
    }
    edge->done = true;
}

// Which sync point a stopped edge waits at: the break point it last
// reached, while that point is still set for it (an edge let go shows the
// state until the scheduler's next look at it).
std::string sync_point_reached(const Run& run, Edge* edge) {
    sa_last_bp last{};
    std::string name;
    if (sa_get_job_last_reported_bp(run.session, edge->id.c_str(), &last)) {
        name = last.name != nullptr ? last.name : "";
        sa_free(&last.name);
    }
    err_clear_error_stack();
    if (name.empty() || name == edge->let_go_from ||
        !contains(run.kind->policy.sync_points, name) || edge_dir(run, edge).empty() ||
        !contains(read_break_points(edge->dir), name))
        return "";
    return name;
}

// Asks for the edge's state once; records its end when it has ended.
void poll_edge(const Run& run, const std::string& job_dir, Edge* edge) {
    int32_t state = 0;
    if (!sa_get_job_state(run.session, edge->id.c_str(), &state)) {
        std::string why = take_error();
        int32_t exists = 1;
        if ((sa_job_exists(run.session, edge->id.c_str(), &exists) && exists == 0) ||
            ++edge->unanswered_polls >= kMostUnansweredPolls) {
            edge->why = "the scheduler lost the edge's job " + edge->id + ": " + why;
            edge->done = true;
        }
        err_clear_error_stack();
        return;
    }
    edge->unanswered_polls = 0;
    if ((state & kFinalStates) != 0) {
        record_end(run, job_dir, state, edge);
        return;
    }
    bool stopped = (state & kAtBreakPoint) != 0;
    // A stopped edge's job file changes no more until it goes on: it is
    // read once, when the edge is first seen stopped.
    bool seen_stopped = stopped && edge->stopped;
    edge->stopped = stopped;
    if (stopped) {
        // Seen waiting at a point, it waits there until it is let go.
        if (edge->waiting_at.empty()) edge->waiting_at = sync_point_reached(run, edge);
    } else {
        edge->waiting_at.clear();
        edge->let_go_from.clear();
    }
    if (!seen_stopped && !edge_dir(run, edge).empty())
        read_edge_files(run, edge->dir + "/job.cf", edge);
}

// Lets every edge waiting at the point go on: the point leaves its break
// points. An edge that cannot be let go is aborted, so the others are not
// held back by it.
void release(const Run& run, const std::string& point, std::vector<Edge>* edges) {
    for (Edge& edge : *edges) {
        if (edge.done || edge.waiting_at != point) continue;
        std::vector<std::string> remaining;
        for (const std::string& name : read_break_points(edge.dir))
            if (name != point) remaining.push_back(name);
        if (write_break_points(edge.dir, remaining)) {
            edge.let_go_from = point;
            edge.waiting_at.clear();
            edge.stopped = false;
            continue;
        }
        edge.abort_cause = "it could not be let go on from " + point + ": " + take_error();
        char* answer = nullptr;
        sa_abort_job(run.session, edge.id.c_str(), nullptr, &answer);
        sa_free(&answer);
        err_clear_error_stack();
    }
}

// A sync point is passed together: once every edge that has not ended
// waits at it (an edge yet to be submitted has not reached it).
void release_sync_points(const Run& run, std::vector<Edge>* edges) {
    for (const std::string& point : run.kind->policy.sync_points) {
        bool waited = false;
        bool everyone = true;
        for (const Edge& edge : *edges) {
            if (edge.done) continue;
            if (edge.waiting_at == point)
                waited = true;
            else
                everyone = false;
        }
        if (waited && everyone) release(run, point, edges);
    }
}

int32_t required_edges(const EdgeKind::Policy& policy, int32_t total) {
    return policy.required < 0 ? total : policy.required;
}

std::string edges_text(int32_t count) {
    return std::to_string(count) + (count == 1 ? " edge" : " edges");
}

// Once too many edges failed for the rest to make up the required number:
// the edges still running are aborted, those not yet submitted never start.
void give_up(const Run& run, int32_t failed, int32_t required, std::vector<Edge>* edges) {
    std::string cause = "the distribution could no longer succeed (" + edges_text(failed) +
                        " failed, " + std::to_string(required) + " of " +
                        std::to_string(edges->size()) + " required)";
    for (Edge& edge : *edges) {
        if (edge.done) continue;
        if (edge.id.empty()) {
            edge.why = "not started: " + cause;
            edge.done = true;
            continue;
        }
        edge.abort_cause = cause;
        char* answer = nullptr;
        if (!sa_abort_job(run.session, edge.id.c_str(), nullptr, &answer))
            dbg_str("cannot abort edge %s: %s\n", edge.name.c_str(), take_error().c_str());
        sa_free(&answer);
        err_clear_error_stack();
    }
}

// The scheduler's start time of this run of the distribution: a run it
// restarts (after a failure of the coordinator, or a hold) keeps it.
int32_t run_start_time(const Run& run) {
    Conf details;
    int32_t start = 0;
    if (read_details(run.session, run.distribution_id, &details))
        start = details.number(kStartTime, 0);
    err_clear_error_stack();
    return start;
}

// The edges this run of the distribution already submitted, from its job
// id list, when the list is this run's ("Start time" of its job.cf is the
// run's start time, kept under the kind's key); else the list is a former
// run's and is set aside. Without the key, a run the scheduler restarts
// after a failure takes up the list.
void take_up_edges(Run* run, const std::string& job_dir, std::vector<Edge>* edges) {
    Conf distribution;
    std::string job_file = job_dir + "/job.cf";
    if (!distribution.bind({run->kind->distribution_table}) || !distribution.read(job_file)) {
        err_clear_error_stack();
        return;
    }
    int32_t key = run->kind->run_start_key;
    int32_t start = key != 0 ? run_start_time(*run) : 0;
    bool same_run =
        start != 0 ? distribution.number(key, 0) == start : env_text("VX_JOB_RECOVERING") == "TRUE";
    if (same_run) {
        std::vector<std::string> ids = distribution.lines(run->kind->id_list_key);
        for (size_t i = 0; i < ids.size() && i < edges->size(); ++i) {
            int32_t exists = 0;
            // A job the scheduler no longer knows cannot be running: its
            // edge is submitted again.
            if (!ids[i].empty() && sa_job_exists(run->session, ids[i].c_str(), &exists) &&
                exists != 0)
                (*edges)[i].id = ids[i];
            err_clear_error_stack();
        }
        return;
    }
    if (start != 0 &&
        (!distribution.set_number(key, start) || !conf_enable_write_with_temp(distribution.get()) ||
         !distribution.write(job_file)))
        dbg_str("cannot record the run's start: %s\n", take_error().c_str());
    publish_ids(*run, job_dir, *edges);
}

}  // namespace

int max_running_edges() {
    std::string text = registry_text("SOFTWARE\\Vantorix\\J5", "MaxRunningEdges");
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > kMostRunningEdges)
        return kDefaultRunningEdges;
    return static_cast<int>(value);
}

namespace {

// The job credential the scheduler handed over.
std::string& handed_credential() {
    static std::string credential;
    return credential;
}

}  // namespace

void take_job_secrets() {
    // The host's client keys stay with the stage's key agent, which signs
    // the program's handshakes.
    cve_take_key_agent(vx::platform::key_agent::kVariable);
    err_clear_error_stack();
    vx::platform::HandedSecrets secrets;
    if (!secrets.take("VX_JOB_SECRETS_FD")) return;
    if (const std::string* credential = secrets.find("credential"))
        handed_credential() = *credential;
}

bool owner_password(std::string* password) {
    const std::string& credential = handed_credential();
    std::string id = env_text("VX_JOB_UNIQUE_ID");
    if (credential.empty() || id.empty()) {
        err_add_text_error("the job credential is missing");
        return false;
    }
    char* plain = nullptr;
    if (!keytables_read_job_credential(credential.c_str(), id.c_str(), &plain)) return false;
    *password = plain;
    explicit_bzero(plain, std::strlen(plain));
    keytables_free(&plain);
    return true;
}

EdgesOutcome run_edge_jobs(
    const std::string& job_dir, const EdgeKind& kind,
    const std::function<bool(const std::string& edge, const std::string& edge_dir)>& prepare) {
    Conf distribution;
    std::vector<Edge> edges;
    if (distribution.bind({kind.distribution_table}) && distribution.read(job_dir + "/job.cf")) {
        for (const std::string& name : distribution.lines(kind.edge_list_key)) {
            edges.emplace_back();
            edges.back().name = name;
        }
    }
    EdgesOutcome outcome;
    std::vector<std::string>& failures = outcome.failures;
    const EdgeKind::Policy& policy = kind.policy;
    outcome.total = static_cast<int32_t>(edges.size());
    outcome.required = required_edges(policy, outcome.total);
    if (outcome.required > outcome.total) {
        failures.push_back("distribution: " + edges_text(outcome.required) + " required of its " +
                           edges_text(outcome.total));
        return outcome;
    }
    Run run;
    run.kind = &kind;
    run.distribution_id = env_text("VX_JOB_UNIQUE_ID");
    run.user = env_text("VX_JOB_USER");
    run.domain = env_text("VX_JOB_DOMAIN");
    Session session;
    if (owner_password(&run.password)) session = open_session(run.user, run.password, run.domain);
    if (session == nullptr) {
        std::string why = "cannot reach the scheduler: " + take_error();
        for (const Edge& edge : edges) failures.push_back(edge.name + ": " + why);
        wipe(&run.password);
        outcome.failure_code = 1;
        return outcome;
    }
    run.session = session.get();
    run.inherited = inherit_from(run.session, run.distribution_id);
    take_up_edges(&run, job_dir, &edges);

    EdgeCounts counts;
    size_t limit = static_cast<size_t>(max_running_edges());
    bool given_up = false;
    int polls_after_abort = 0;
    // Once so many edges failed that the rest cannot make up the required
    // number, and the settings say so, the rest is given up: before any
    // edge is let go from a sync point.
    auto give_up_when_lost = [&] {
        if (given_up || !policy.end_when_lost) return;
        int32_t failed = 0;
        for (const Edge& edge : edges)
            failed += edge.done && edge.end_state != kCompletedSuccessfully ? 1 : 0;
        if (failed <= outcome.total - outcome.required) return;
        give_up(run, failed, outcome.required, &edges);
        given_up = true;
    };
    for (;;) {
        give_up_when_lost();
        // Running: submitted and not ended; an edge that waits at a sync
        // point runs nothing meanwhile and leaves its place to the next.
        size_t running = 0;
        size_t live = 0;
        for (const Edge& edge : edges) {
            if (edge.done) continue;
            ++live;
            running += !edge.id.empty() && edge.waiting_at.empty() ? 1 : 0;
        }
        bool submitted = false;
        for (Edge& edge : edges) {
            if (given_up || running >= limit) break;
            if (edge.done || !edge.id.empty()) continue;
            if (!is_edge_name(edge.name)) {
                edge.why = "not a valid edge name";
                edge.done = true;
            } else if (!submit_edge(run, job_dir, prepare, &edge)) {
                edge.why = take_error();
                edge.done = true;
            } else {
                ++running;
                submitted = true;
                // Listed at once: a coordinator restarted after this point
                // takes the edge up instead of submitting it twice.
                publish_ids(run, job_dir, edges);
            }
        }
        publish_counts(run, job_dir, edges, &counts);
        if (live == 0) break;
        if (submitted) continue;
        sleep(1);
        for (Edge& edge : edges) {
            if (edge.id.empty() || edge.done) continue;
            poll_edge(run, job_dir, &edge);
        }
        give_up_when_lost();
        if (!given_up) {
            release_sync_points(run, &edges);
        } else if (++polls_after_abort >= kMostPollsAfterAbort) {
            for (Edge& edge : edges) {
                if (edge.done) continue;
                edge.why = "the edge's job " + edge.id + " did not end after it was aborted";
                edge.done = true;
            }
        }
    }
    publish_counts(run, job_dir, edges, &counts);
    wipe(&run.password);
    for (const Edge& edge : edges) {
        if (edge.done && edge.end_state == kCompletedSuccessfully) ++outcome.completed;
        if (!edge.why.empty()) failures.push_back(edge.name + ": " + edge.why);
    }
    outcome.succeeded = outcome.completed >= outcome.required;
    return outcome;
}

bool write_outcome(const std::string& job_dir, const EdgesOutcome& outcome,
                   const char* success_text) {
    if (!outcome.succeeded || outcome.failures.empty())
        return write_verdict(job_dir,
                             outcome.succeeded ? std::vector<std::string>{} : outcome.failures,
                             success_text, outcome.failure_code);
    // Enough edges completed: a success that names the edges that did not.
    std::vector<std::string> lines = {
        "Distribution completed on " + std::to_string(outcome.completed) + " of " +
        edges_text(outcome.total) + " (" + std::to_string(outcome.required) + " required)"};
    lines.insert(lines.end(), outcome.failures.begin(), outcome.failures.end());
    return write_verdict(job_dir, lines, nullptr, kSucceeded);
}

}  // namespace spread
