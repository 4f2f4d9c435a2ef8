#include "edge_jobs.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "keytables.h"
#include "plantables.h"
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
    std::string name = run.inherited.name.empty() ? edge : run.inherited.name + " - " + edge;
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

// One edge of the distribution, from its submit to its end.
struct Edge {
    std::string name;
    std::string id;   // the scheduler's, once submitted
    std::string why;  // why it did not complete, once known
    int unanswered_polls = 0;
    bool done = false;
    int32_t end_state = 0;  // the scheduler's, once it ended there
};

bool submit_edge(const Run& run, const std::string& job_dir,
                 const std::function<bool(const std::string&, const std::string&)>& prepare,
                 Edge* edge) {
    std::string edge_dir;
    std::string text;
    char id[64] = "";
    bool ok = !(edge_dir = make_edge_directory(job_dir, edge->name)).empty() &&
              prepare(edge->name, edge_dir) &&
              render_edge_job(run, edge->name, edge_dir + "/job.cf", &text) &&
              sa_submit(run.session, text.c_str(), static_cast<int32_t>(text.size()),
                        edge_dir.c_str(), id, sizeof id, 0);
    wipe(&text);
    if (!ok) return false;
    edge->id = id;
    return true;
}

// The distribution's "Job ID list" beside its edge list, line for line,
// in its job.cf and in the scheduler's record of the distribution.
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
        !sa_set_distribution_list(run.session, run.distribution_id.c_str(), ids.data(),
                                  static_cast<int32_t>(ids.size()))) {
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
    bool operator==(const EdgeCounts&) const = default;
};

EdgeCounts count_edges(const EdgeKind::Counters& keys, const std::vector<Edge>& edges) {
    EdgeCounts counts;
    counts.stage = keys.end_stage;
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
        !conf_enable_write_with_temp(distribution.get()) || !distribution.write(job_file)) {
        dbg_str("cannot record the edges' counts: %s\n", take_error().c_str());
        return;
    }
    *published = counts;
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
    char directory[512] = "";
    std::string run_file;
    if (sa_get_job_dir(run.session, edge->id.c_str(), directory, sizeof directory))
        run_file = std::string(directory) + "/job.cf";
    err_clear_error_stack();
    edge->end_state = state;
    if (state == kCompletedSuccessfully) {
        edge->why.clear();
    } else if (state == kAborted) {
        edge->why = "the edge's job " + edge->id + " was aborted";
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
    if ((state & kFinalStates) != 0) record_end(run, job_dir, state, edge);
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
    vx::platform::HandedSecrets secrets;
    if (!secrets.take("VX_JOB_SECRETS_FD")) return;
    for (const auto& [name, value] : secrets.records()) {
        std::string file;
        std::string_view text;
        if (name == "credential") {
            handed_credential() = value;
        } else if (name == vx::platform::kClientKeyRecord &&
                   vx::platform::split_client_key_record(value, &file, &text)) {
            vx::platform::guard_held_keys();
            cve_hold_key_file(file.c_str(), text.data(), static_cast<int>(text.size()));
        }
    }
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
        for (const std::string& name : distribution.lines(kind.edge_list_key))
            edges.push_back(Edge{name, "", "", 0, false});
    }
    EdgesOutcome outcome;
    std::vector<std::string>& failures = outcome.failures;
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

    EdgeCounts counts;
    size_t limit = static_cast<size_t>(max_running_edges());
    size_t next = 0;
    size_t running = 0;
    while (next < edges.size() || running > 0) {
        bool submitted = false;
        for (; next < edges.size() && running < limit; ++next) {
            Edge& edge = edges[next];
            if (!is_edge_name(edge.name)) {
                edge.why = "not a valid edge name";
                edge.done = true;
            } else if (!submit_edge(run, job_dir, prepare, &edge)) {
                edge.why = take_error();
                edge.done = true;
            } else {
                ++running;
                submitted = true;
            }
        }
        if (submitted) publish_ids(run, job_dir, edges);
        publish_counts(run, job_dir, edges, &counts);
        if (running == 0) continue;
        sleep(1);
        for (Edge& edge : edges) {
            if (edge.id.empty() || edge.done) continue;
            poll_edge(run, job_dir, &edge);
            if (edge.done) --running;
        }
    }
    publish_counts(run, job_dir, edges, &counts);
    wipe(&run.password);
    for (const Edge& edge : edges) {
        if (!edge.why.empty()) failures.push_back(edge.name + ": " + edge.why);
    }
    return outcome;
}

}  // namespace spread
