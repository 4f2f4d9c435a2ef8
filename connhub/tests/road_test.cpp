// A replication job's road through a controller: the client library
// submits to the connection server, the real scheduler runs the job (a
// test stage stands in for the job engine), and the job list follows it
// until it is final; a second job is held and resumed, a third one's
// preview confirmed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_server.h"
#include "distribution_job.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"
#include "platform/process.h"
#include "sched_root.h"

namespace {

namespace fs = std::filesystem;

// One of the scheduler's daemons, started through its launcher with the pid
// file the scheduler's service would write.
class Daemon {
  public:
    Daemon(vxtest::SchedRoot* root, const char* launcher, const char* pid_file) {
        std::string path = root->sched_root() + "/bin/" + launcher;
        pid_ = fork();
        if (pid_ == 0) {
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string id;
        vx::platform::process::unique_id_of(pid_, &id);
        vxtest::write_file(root->config(pid_file), id + "\n");
    }
    ~Daemon() { vxtest::end_child(pid_); }

  private:
    pid_t pid_ = -1;
};

// A job definition whose application parameters tell the test stage what
// to do.
std::string job_definition(const std::string& stage_parameters) {
    return "[Replication]\nRemote node=127.0.0.1\nTarget dir=/data/target\n"
           "[ID]\nReplication Name=road\n"
           "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n"
           "[Recovery]\nNumber of Retries=0\n"
           "[Application]\nApplication Params=" +
           stage_parameters + "\n\xFF";
}

class RoadTest : public ::testing::Test {
  protected:
    vxtest::SchedRoot sched_root;
    hubtest::Installation install{sched_root.root()};
    // The job owner: an account of this test process alone (the prefix and
    // the process id), apart from the road's vxroad run by hand.
    hubtest::TestUser user{"vxhubroad"};
    std::unique_ptr<vxtest::ApiServer> api_server;
    std::unique_ptr<Daemon> active;
    std::unique_ptr<Daemon> archive;
    std::unique_ptr<Daemon> intake;
    std::unique_ptr<hubtest::Server> server;
    nodelink_session* session = nullptr;
    query_definition* query = nullptr;
    vxtest::TempDir files;

    void SetUp() override {
        if (!user.made()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        chmod(install.root().c_str(), 0755);
        chmod(files.path().c_str(), 0777);
        // Scans every second, and the job engine's place taken by the stage.
        for (int constant : {31, 51, 101}) sched_root.set_server_conf(constant, 1);
        sched_root.set_server_conf(154, 2);
        fs::create_symlink(VX_TEST_STAGE, install.path("controller/bin/jobengine"));
        api_server = std::make_unique<vxtest::ApiServer>(&sched_root);
        active = std::make_unique<Daemon>(&sched_root, "runnerlauncher", "active.pid");
        archive = std::make_unique<Daemon>(&sched_root, "historylauncher", "archive.pid");
        intake = std::make_unique<Daemon>(&sched_root, "intakelauncher", "submit.pid");
        server = std::make_unique<hubtest::Server>();

        session = nodelink_allocate_session(1);
        ASSERT_NE(session, nullptr);
        nodelink_set_session_connect_info(session, "127.0.0.1", server->port());
        nodelink_set_session_credentials(session, user.name().c_str(), hubtest::TestUser::kPassword,
                                         nullptr);
        nodelink_set_session_temp_dir(session, files.path().c_str());
        nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_EQ(nodelink_connect(session), 1) << err_get_error_msg();
        query = nodelink_init_qd();
        ASSERT_EQ(nodelink_add_section_to_qd(query, "Query"), 1);
        ASSERT_EQ(nodelink_add_item_to_qd(query, 10103, "(x|2047)"), 1) << err_get_error_msg();
    }

    void TearDown() override {
        if (query != nullptr) nodelink_free_qd(query);
        if (session != nullptr) {
            nodelink_disconnect(session);
            nodelink_free_session(session);
            nodelink_free_session_handle(session);
        }
        server.reset();
        intake.reset();
        archive.reset();
        active.reset();
        api_server.reset();
    }

    std::string submit(const std::string& stage_parameters) {
        std::string definition = job_definition(stage_parameters);
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_submit(session, definition.data(), static_cast<int>(definition.size()),
                                  id, nullptr),
                  1)
            << err_get_error_msg();
        return id;
    }

    // The job's state as the job list last reported it: -1 while the list
    // does not hold it.
    int listed_state(const std::string& id) {
        query_context* context = nodelink_init_query(session, 1, query, nullptr, nullptr, nullptr);
        EXPECT_NE(context, nullptr) << err_get_error_msg();
        if (context == nullptr) return -1;
        char* job = nullptr;
        char* sched = nullptr;
        int job_length = 0;
        int sched_length = 0;
        int changed = 0;
        char listed[NODELINK_JOB_ID_SIZE];
        int state = -1;
        while (nodelink_query_next_job(context, &job, &job_length, &sched, &sched_length, &changed,
                                       listed)) {
            if (id != listed || sched == nullptr) continue;
            std::string text(sched, static_cast<size_t>(sched_length));
            size_t at = text.find("\nState=");
            if (at != std::string::npos) state = std::atoi(text.c_str() + at + 7);
        }
        err_clear_error_stack();
        nodelink_close_query(context);
        return state;
    }

    bool reaches(const std::string& id, int state, int timeout_ms = 90000) {
        return vxtest::eventually([&] { return listed_state(id) == state; }, timeout_ms);
    }

    // The list tells a final state as soon as the job file holds it; the
    // job's directory reaches the archive a moment later.
    std::string archived_dir(const std::string& id) {
        std::string dir = sched_root.sched_root() + "/archive/" + id;
        EXPECT_TRUE(vxtest::eventually([&] { return fs::exists(dir + "/job.cf"); }, 90000))
            << "the job's directory never reached the archive";
        return dir;
    }

    // What the scheduler knows of a job, for a failure's message.
    std::string job_facts(const std::string& id) {
        std::string facts = "listed state " + std::to_string(listed_state(id)) + "\n";
        for (const char* suffix : {".submit", ".active", ".archive"}) {
            std::string file = sched_root.private_file(id + suffix);
            if (fs::exists(file)) facts += file + ":\n" + vxtest::read_file(file) + "\n";
        }
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(active_dir(id), ignored)) {
            std::string name = entry.path().filename().string();
            facts += "  " + name + "\n";
            // The stand-in engine's stops and the break points it was given.
            if (name == "points.log" || name == "core_bp.cf")
                facts += vxtest::read_file(entry.path().string()) + "\n";
        }
        return facts;
    }

    bool control(const std::string& id, int operation, const char* parameters = nullptr) {
        control_req request{};
        snprintf(request.job_id, sizeof request.job_id, "%s", id.c_str());
        request.operation = operation;
        request.parameters = const_cast<char*>(parameters);
        control_req* table[] = {&request};
        int ok = nodelink_control(session, table, 1);
        bool done = ok == 1 && request.result == 1;
        if (!done) ADD_FAILURE() << err_get_error_msg() << " / " << request.error_code;
        free(request.error_message);
        return done;
    }

    std::string active_dir(const std::string& id) {
        return sched_root.sched_root() + "/active/" + id;
    }
};

constexpr int kCompleted = 3;
constexpr int kHold = 8;
constexpr int kWaitingForConfirm = 10;

TEST_F(RoadTest, ASubmittedJobIsListedUntilItCompletes) {
    std::string id = submit("code 3");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(reaches(id, kCompleted)) << job_facts(id);
    std::string job_dir = archived_dir(id);
    std::string runs = vxtest::read_file(job_dir + "/runs.log");
    EXPECT_THAT(runs, ::testing::HasSubstr("uid=" + std::to_string(user.uid())))
        << "the job ran as the user who submitted it";
    EXPECT_TRUE(fs::exists(job_dir + "/job.cf"));
}

TEST_F(RoadTest, AJobIsHeldAndResumed) {
    std::string id = submit("wait-hold 3");
    ASSERT_TRUE(
        vxtest::eventually([&] { return fs::exists(active_dir(id) + "/runs.log"); }, 30000));
    ASSERT_TRUE(control(id, 1, "0 0"));
    ASSERT_TRUE(reaches(id, kHold)) << job_facts(id);
    ASSERT_TRUE(control(id, 2));
    EXPECT_TRUE(reaches(id, kCompleted)) << job_facts(id);
}

TEST_F(RoadTest, AWaitingPreviewIsConfirmed) {
    std::string id = submit("wait-hold 3");
    ASSERT_TRUE(
        vxtest::eventually([&] { return fs::exists(active_dir(id) + "/runs.log"); }, 30000));
    // The job engine's part: the preview is ready and the job holds to wait.
    vxtest::write_file(active_dir(id) + "/confirm_wait", "");
    ASSERT_TRUE(control(id, 1, "0 0"));
    ASSERT_TRUE(reaches(id, kWaitingForConfirm)) << job_facts(id);
    std::string source = files.file("source_actions");
    std::string target = files.file("target_actions");
    vxtest::write_file(source, "copy a\n");
    vxtest::write_file(target, "delete b\n");
    ASSERT_EQ(nodelink_confirm_operation(session, id.c_str(), source.c_str(), target.c_str(), 1, 0),
              1)
        << err_get_error_msg();
    ASSERT_TRUE(reaches(id, kCompleted)) << job_facts(id);
    std::string job_dir = archived_dir(id);
    EXPECT_EQ(vxtest::read_file(job_dir + "/target_action.rpl"), "delete b\n");
    struct stat facts {};
    ASSERT_EQ(stat((job_dir + "/target_action.rpl").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, user.uid()) << "moved in as the job's user";
    EXPECT_TRUE(fs::exists(job_dir + "/confirmed"));
}

// ---- distributions ---------------------------------------------------

// A value of a cf file's text; the fallback when the key is not there.
std::string cf_value(const std::string& text, const std::string& key, const std::string& fallback) {
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return fallback;
    at += key.size() + 2;
    std::string value = text.substr(at, text.find('\n', at) - at);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

// The scheduler runs the distribution coordinator, the edge rollback
// program and the rollback reloader of the build (through the connection
// server, which stands for the edges' satellite); the stand-ins' fixture
// plays the job engine.
class DistributionRoadTest : public RoadTest {
  protected:
    void SetUp() override {
        RoadTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::remove(install.path("controller/bin/jobengine"));
        fs::create_symlink(SPREAD_FIXTURE, install.path("controller/bin/jobengine"));
        for (const char* program : {SPREADHOST, SPREADREVERT, EDGEREVERT}) {
            fs::create_symlink(
                program, install.path("controller/bin/" + fs::path(program).filename().string()));
        }
        fs::create_directories(install.path("common"));
        fs::create_symlink(RESTORER, install.path("common/restorer"));
    }

    // The core job: the text given, with the user's logon to the edges
    // (its password enciphered, as a console writes it).
    std::string core_job(const std::string& text) {
        return hubtest::core_job(text, user.name(), hubtest::TestUser::kPassword, server->port());
    }

    // A submit directory of the client library: its files go, one by one.
    std::string submit_dir(const std::vector<std::pair<std::string, std::string>>& named) {
        static int made = 0;
        std::string dir = files.file("submit" + std::to_string(++made));
        fs::create_directories(dir);
        for (const auto& [name, content] : named) vxtest::write_file(dir + "/" + name, content);
        return dir;
    }

    // The edges reach this controller's connection server as their
    // satellite, as the job's user. Settings are lines of the distribution's
    // own settings (its success definition, its sync points), as a console
    // writes them; retries are the distribution's own.
    std::string distribute(const std::vector<std::string>& edges,
                           const std::string& target = "/shop/data",
                           const std::string& recording_dir = "/rec",
                           const std::string& settings = "", int retries = 0) {
        std::string job = "[Submit Information]\n" + hubtest::cf_lines("Distribution list", edges) +
                          "Distribution type=1\n" + settings +
                          "[Id]\nDistribution name=road shops\n"
                          "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n"
                          "[Recovery]\nNumber of Retries=" +
                          std::to_string(retries) +
                          "\nBase Interval=0\n[RollBack]\nRB enabled=TRUE\n\xFF";
        std::string core = core_job("[Replication]\nTarget dir=" + target +
                                    "\n[ID]\nReplication Name=core\n"
                                    "[Recovery]\nNumber of Retries=0\n"
                                    "[RollBack]\nRB enabled=TRUE\nRB recording_dir=" +
                                    recording_dir + "\n\xFF");
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(
            nodelink_sprd_submit(session, submit_dir({{"job.cf", job}, {"core.cf", core}}).c_str(),
                                 id, nullptr),
            1)
            << err_get_error_msg();
        return id;
    }

    // The job list shows replication jobs only: a distribution is followed
    // to the archive, where its directory arrives once it ended.
    bool archived(const std::string& id, int timeout_ms = 120000) {
        std::string dir = sched_root.sched_root() + "/archive/" + id;
        std::string record = sched_root.private_file(id + ".archive");
        return vxtest::eventually([&] { return fs::exists(record) && fs::exists(dir + "/job.cf"); },
                                  timeout_ms);
    }
    // Waits for the distribution's end for as long as its edges go on:
    // false only once no edge has been submitted or has ended for
    // `stall_ms` (a loaded machine slows every edge, and a fixed total
    // fails by chance).
    bool archived_while_edges_end(const std::string& id, int stall_ms = 180000) {
        using Clock = std::chrono::steady_clock;
        size_t steps = 0;
        auto progress = Clock::now();
        for (;;) {
            if (archived(id, 0)) return true;
            size_t now_steps = 0;
            for (const std::string& edge : ml_value(active_dir(id) + "/job.cf", "Job ID list")) {
                if (edge.empty()) continue;
                now_steps += fs::exists(sched_root.private_file(edge + ".archive")) ? 2 : 1;
            }
            if (now_steps > steps) {
                steps = now_steps;
                progress = Clock::now();
            } else if (Clock::now() - progress > std::chrono::milliseconds(stall_ms)) {
                return archived(id, 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    // The application's exit code as the scheduler archived it.
    std::string exit_code(const std::string& id) {
        std::string record = vxtest::read_file(sched_root.private_file(id + ".archive"));
        size_t at = record.find("\nApplication Exit Code=");
        if (at == std::string::npos) return "";
        at += 23;
        std::string code = record.substr(at, record.find('\n', at) - at);
        if (!code.empty() && code.back() == '\r') code.pop_back();
        return code;
    }

    // An abort through the edge commands, by job id (scope 0) or by the
    // distribution's id as job and group (scope 2): how many jobs it
    // reached, -1 when the request failed or a job refused.
    int edge_control(const std::string& id, int scope) {
        control_req request{};
        snprintf(request.job_id, sizeof request.job_id, "%s", id.c_str());
        request.operation = 0;
        control_req* table[] = {&request};
        int affected = 0;
        control_req** answers = nullptr;
        if (nodelink_sprd_control(session, table, 1, scope, &affected, &answers) != 1) {
            ADD_FAILURE() << err_get_error_msg();
            return -1;
        }
        int done = affected;
        for (int i = 0; i < affected; ++i) {
            if (answers[i]->result != 1) {
                ADD_FAILURE() << answers[i]->job_id << ": " << answers[i]->error_message;
                done = -1;
            }
        }
        nodelink_free_control_request_table(answers, affected);
        return done;
    }

    // The lines of a multi-line value of a cf file ("Job ID list" of a
    // distribution: its edges' job ids, beside its edge list).
    static std::vector<std::string> ml_value(const std::string& file, const std::string& key) {
        std::string text = "\n" + vxtest::read_file(file);
        std::vector<std::string> values;
        size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return values;
        at += key.size() + 2;
        size_t end = text.find('\n', at);
        std::string mark = text.substr(at, end - at);
        if (!mark.empty() && mark.back() == '\r') mark.pop_back();
        while (end != std::string::npos) {
            size_t next = text.find('\n', end + 1);
            std::string line =
                text.substr(end + 1, next == std::string::npos ? next : next - end - 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line == mark) break;
            values.push_back(line);
            end = next;
        }
        return values;
    }

    // The edges' job ids as the coordinator recorded them, once it has
    // submitted every edge.
    std::vector<std::string> edge_ids(const std::string& id, size_t edges,
                                      const char* key = "Job ID list") {
        std::vector<std::string> ids;
        vxtest::eventually(
            [&] {
                std::string dir = active_dir(id);
                if (!fs::exists(dir)) dir = sched_root.sched_root() + "/archive/" + id;
                ids = ml_value(dir + "/job.cf", key);
                size_t known = 0;
                for (const std::string& edge : ids) known += edge.empty() ? 0 : 1;
                return known == edges;
            },
            60000);
        return ids;
    }

    // The scheduler's record of a job, wherever it is.
    std::string sched_record(const std::string& id) {
        for (const char* suffix : {".active", ".archive", ".submit"}) {
            std::string file = sched_root.private_file(id + suffix);
            if (fs::exists(file)) return vxtest::read_file(file);
        }
        return "";
    }

    // Distribution details with the edges from their files (5) or from the
    // scheduler's jobs of the distribution's group (1): the edge count and
    // the edges shown; the failure's text, empty on success.
    static std::string details(hubtest::Client& client, const std::string& id, uint32_t* count,
                               int* shown, int32_t edges_from = 5) {
        hubtest::Request request;
        request.code(2).code(1020).text(65, id).integer(90, edges_from);
        hubtest::Answer answer;
        std::string failure = hubtest::run(client, request, answer);
        if (!failure.empty()) return failure;
        // The answer's kind, the distribution, its core, then the edges.
        for (int16_t code : {201, 1030}) {
            if (answer.code() != code) return "not a distribution's details";
        }
        for (int16_t code : {1031, 1034}) {
            if (answer.code() != code) return "not a distribution's details";
            answer.bytes();
        }
        if (answer.code() != 1032) return "no edge count";
        *count = answer.integer();
        *shown = 0;
        for (int16_t code = answer.code(); code == 1033; code = answer.code()) {
            answer.bytes();
            ++*shown;
        }
        return "";
    }
};

TEST_F(DistributionRoadTest, TwoHundredEdgesCompleteWhileTwentyConsolesReadTheDetails) {
    std::vector<std::string> edges;
    for (int i = 0; i < 200; ++i) edges.push_back("shop" + std::to_string(i));
    std::string id = distribute(edges);
    ASSERT_FALSE(id.empty());

    std::atomic<bool> done{false};
    std::atomic<int> bad_answers{0};
    std::atomic<int> answers{0};
    std::vector<std::thread> consoles;
    for (int i = 0; i < 20; ++i) {
        consoles.emplace_back([&] {
            vxtest::TempDir temp;
            std::unique_ptr<hubtest::Client> console =
                hubtest::log_on(server->port(), temp.path(), 1, user.name());
            if (console == nullptr) {
                ++bad_answers;
                return;
            }
            while (!done) {
                uint32_t count = 0;
                int shown = 0;
                // Once archived, the job is no longer where the scheduler
                // last said; a failed read then ends the console's loop.
                if (!details(*console, id, &count, &shown).empty()) break;
                if (count != 200 || shown > 200) ++bad_answers;
                ++answers;
            }
        });
    }
    bool completed = archived_while_edges_end(id);
    done = true;
    for (std::thread& console : consoles) console.join();
    ASSERT_TRUE(completed) << job_facts(id);
    EXPECT_EQ(bad_answers, 0);
    EXPECT_GT(answers, 0);

    std::string job_dir = archived_dir(id);
    EXPECT_EQ(exit_code(id), "3") << job_facts(id);
    // Each edge ran as a job of its own, in the distribution's group.
    std::vector<std::string> ids = ml_value(job_dir + "/job.cf", "Job ID list");
    ASSERT_EQ(ids.size(), edges.size());
    for (size_t edge : {size_t{0}, size_t{199}}) {
        std::string edge_dir = archived_dir(ids[edge]);
        std::string edge_job = vxtest::read_file(edge_dir + "/job.cf");
        EXPECT_NE(edge_job.find("Remote node=" + edges[edge]), std::string::npos);
        EXPECT_TRUE(fs::exists(edge_dir + "/engine.log"));
        EXPECT_EQ(cf_value(sched_record(ids[edge]), "Job Group", ""), id);
    }
    std::unique_ptr<hubtest::Client> console =
        hubtest::log_on(server->port(), files.path(), 1, user.name());
    ASSERT_NE(console, nullptr);
    uint32_t count = 0;
    int shown = 0;
    ASSERT_EQ(details(*console, id, &count, &shown), "");
    EXPECT_EQ(count, 200u);
    std::string missing;
    for (const std::string& edge : edges) {
        std::error_code error;
        auto size = fs::file_size(job_dir + "/" + edge + ".cf", error);
        if (error || size == 0) missing += " " + edge + (error ? "(none)" : "(empty)");
    }
    EXPECT_EQ(shown, 200) << "every edge's file tells its outcome; unread:" << missing;
}

TEST_F(DistributionRoadTest, TheEdgesAreJobsOfTheDistributionsGroup) {
    const std::vector<std::string> edges = {"slow-east", "west"};
    // The other edge runs to its end whatever becomes of the first.
    std::string id =
        distribute(edges, "/shop/data", "/rec", "Minimum Participating Nodes Optimization=FALSE\n");
    ASSERT_FALSE(id.empty());
    std::vector<std::string> ids = edge_ids(id, edges.size());
    ASSERT_EQ(ids.size(), edges.size()) << job_facts(id);
    for (const std::string& edge_id : ids) {
        std::string record = sched_record(edge_id);
        EXPECT_EQ(cf_value(record, "Application Type", ""), "4") << record;
        EXPECT_EQ(cf_value(record, "Father Id", ""), id);
        EXPECT_EQ(cf_value(record, "Job Group", ""), id);
        EXPECT_EQ(cf_value(record, "Application Name", ""),
                  install.path("controller/bin/jobengine"));
    }

    // The details show the edges live, from the scheduler's jobs of the group.
    std::unique_ptr<hubtest::Client> console =
        hubtest::log_on(server->port(), files.path(), 1, user.name());
    ASSERT_NE(console, nullptr);
    uint32_t count = 0;
    int shown = 0;
    ASSERT_EQ(details(*console, id, &count, &shown, 1), "");
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(shown, 2);

    // One edge aborted by its id, once its work began (its files to
    // transfer reported): the distribution ends with its failure.
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return vxtest::read_file(active_dir(ids[0]) + "/job.cf")
                       .find("Source FilesToReplicate=4") != std::string::npos;
        },
        60000))
        << job_facts(ids[0]);
    EXPECT_EQ(edge_control(ids[0], 0), 1);
    ASSERT_TRUE(archived(id)) << job_facts(id);
    EXPECT_EQ(exit_code(id), "7") << "the edges had their own recovery";
    EXPECT_NE(sched_record(id).find("slow-east: the edge's job " + ids[0] + " was aborted"),
              std::string::npos)
        << sched_record(id);
    std::string job_dir = archived_dir(id);
    // The edges' files tell the scheduler state each edge's job ended in.
    auto job_state = [&](const std::string& edge) {
        std::string text = vxtest::read_file(job_dir + "/" + edge + ".cf");
        size_t section = text.find("[Job State]");
        return section == std::string::npos ? "" : cf_value(text.substr(section), "State", "");
    };
    EXPECT_EQ(job_state("slow-east"), "32");
    EXPECT_EQ(job_state("west"), "256");
    // The distribution's counts of its edges, as the consoles show them.
    const std::string distribution = vxtest::read_file(job_dir + "/job.cf");
    EXPECT_EQ(cf_value(distribution, "Running Edges Number", ""), "0") << distribution;
    EXPECT_EQ(cf_value(distribution, "Completed Edges Number", ""), "1");
    EXPECT_EQ(cf_value(distribution, "Aborted Edges Number", ""), "1");
    EXPECT_EQ(cf_value(distribution, "Failed Edges Number", ""), "0");
    EXPECT_EQ(cf_value(distribution, "Sprd Stage", ""), "20") << "End";
    EXPECT_EQ(cf_value(distribution, "Unicast Edges Number", ""), "2");
    EXPECT_EQ(cf_value(distribution, "Unicast Transfer Progress", ""), "50")
        << "west's 4 files of 8";
    // Each edge's job file names the edge's job as the scheduler lists it.
    for (const std::string& edge_id : ids) {
        std::string name = cf_value(sched_record(edge_id), "Job Name", "");
        EXPECT_NE(name, "");
        EXPECT_EQ(cf_value(vxtest::read_file(archived_dir(edge_id) + "/job.cf"), "Replication Name",
                           "<none>"),
                  name);
    }

    // Resubmitted by its id, the aborted edge stays an edge of the
    // distribution, in the old job's place.
    std::string definition = vxtest::read_file(archived_dir(ids[0]) + "/job.cf");
    char resubmitted[NODELINK_JOB_ID_SIZE] = "";
    snprintf(resubmitted, sizeof resubmitted, "%s", ids[0].c_str());
    ASSERT_EQ(nodelink_resubmit(session, resubmitted, definition.data(),
                                static_cast<int>(definition.size()), nullptr),
              1)
        << err_get_error_msg();
    ASSERT_NE(ids[0], resubmitted);
    std::string record = sched_record(resubmitted);
    EXPECT_EQ(cf_value(record, "Application Type", ""), "4") << record;
    EXPECT_EQ(cf_value(record, "Father Id", ""), id);
    EXPECT_EQ(cf_value(record, "Job Group", ""), id);
    EXPECT_EQ(ml_value(job_dir + "/job.cf", "Job ID list"),
              (std::vector<std::string>{resubmitted, ids[1]}));
    EXPECT_EQ(edge_control(resubmitted, 0), 1);
}

TEST_F(DistributionRoadTest, ACommandToTheGroupAbortsEveryEdgeAndTheDistribution) {
    const std::vector<std::string> edges = {"slow-east", "slow-west"};
    std::string id = distribute(edges);
    ASSERT_FALSE(id.empty());
    std::vector<std::string> ids = edge_ids(id, edges.size());
    ASSERT_EQ(ids.size(), edges.size()) << job_facts(id);
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return fs::exists(active_dir(ids[0]) + "/engine.log") &&
                   fs::exists(active_dir(ids[1]) + "/engine.log");
        },
        60000));
    EXPECT_EQ(edge_control(id, 2), 3) << "both edges, then the distribution";
    ASSERT_TRUE(archived(id)) << job_facts(id);
    for (const std::string& job : {id, ids[0], ids[1]}) {
        ASSERT_TRUE(archived(job)) << job_facts(job);
        EXPECT_EQ(cf_value(sched_record(job), "State", ""), "1000") << job;
    }
}

// The job engine's stops and end in an edge's run ("points.log" of the
// stand-in): each line's time, -1 for one that is not there.
long point_time(const std::string& job_dir, const std::string& point) {
    std::string log = "\n" + vxtest::read_file(job_dir + "/points.log");
    size_t at = log.find("\n" + point + " ");
    return at == std::string::npos ? -1 : std::atol(log.c_str() + at + point.size() + 2);
}

// Killed with SIGKILL, the coordinator is run again by the scheduler's
// recovery: it takes up the edges it submitted, which went on running, and
// submits none of them again.
TEST_F(DistributionRoadTest, ARestartedCoordinatorTakesUpTheEdgesItStarted) {
    const std::vector<std::string> edges = {"gated-east", "gated-west"};
    std::string id = distribute(edges, "/shop/data", "/rec", "", 1);
    ASSERT_FALSE(id.empty());
    std::vector<std::string> ids = edge_ids(id, edges.size());
    ASSERT_EQ(ids.size(), edges.size()) << job_facts(id);
    for (const std::string& edge : ids)
        ASSERT_TRUE(
            vxtest::eventually([&] { return fs::exists(active_dir(edge) + "/engine.log"); }, 60000))
            << job_facts(edge);
    std::string record = sched_record(id);
    pid_t coordinator = std::atoi(cf_value(record, "Process Id", "0").c_str());
    ASSERT_GT(coordinator, 0) << record;
    ASSERT_EQ(vxtest::read_file("/proc/" + std::to_string(coordinator) + "/comm"), "spreadhost\n");
    ASSERT_EQ(kill(coordinator, SIGKILL), 0);
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            std::string now = sched_record(id);
            std::string pid = cf_value(now, "Process Id", "0");
            return cf_value(now, "Current Number of Retries", "") == "1" && pid != "0" &&
                   pid != std::to_string(coordinator) && cf_value(now, "State", "") == "150";
        },
        60000))
        << job_facts(id);
    for (const std::string& edge : ids) vxtest::write_file(active_dir(edge) + "/release", "");
    ASSERT_TRUE(archived(id)) << job_facts(id);
    EXPECT_EQ(exit_code(id), "3") << job_facts(id);
    std::string job_dir = archived_dir(id);
    EXPECT_EQ(ml_value(job_dir + "/job.cf", "Job ID list"), ids);
    // The list is of the run the scheduler started, which its restart kept.
    std::string start = cf_value(sched_record(id), "Start Time", "0");
    EXPECT_NE(start, "0");
    EXPECT_EQ(cf_value(vxtest::read_file(job_dir + "/job.cf"), "Start time", ""), start);
    // One job per edge, each run once.
    int jobs = 0;
    for (const auto& entry : fs::directory_iterator(sched_root.sched_root() + "/private")) {
        std::string text = vxtest::read_file(entry.path().string());
        if (cf_value(text, "Father Id", "") == id && cf_value(text, "Application Type", "") == "4")
            ++jobs;
    }
    EXPECT_EQ(jobs, 2);
    for (const std::string& edge : ids) {
        std::string runs = vxtest::read_file(archived_dir(edge) + "/engine.log");
        EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 2) << "one run to the end, "
                                                                    "one after its last stop";
    }
}

// Each sync point holds every edge until every edge still running reached
// it: the quick edge waits before its post commands while the slow one still
// works, and they start their pre commands together.
TEST_F(DistributionRoadTest, EdgesWaitForEachOtherAtTheSyncPoints) {
    const std::vector<std::string> edges = {"gated-east", "west"};
    std::string id = distribute(edges, "/shop/data", "/rec",
                                "Stop Jobs Before Pre Commands=TRUE\n"
                                "Stop Jobs Before Post Commands=TRUE\n"
                                "Stop Jobs Before Complete=TRUE\n");
    ASSERT_FALSE(id.empty());
    std::vector<std::string> ids = edge_ids(id, edges.size());
    ASSERT_EQ(ids.size(), edges.size()) << job_facts(id);
    const std::string& slow = ids[0];
    const std::string& quick = ids[1];
    // The slow edge at its work, the quick one stopped before its post commands.
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return point_time(active_dir(quick), "brk_b4_post_cmd") >= 0 &&
                   vxtest::read_file(active_dir(slow) + "/step") == "2\n";
        },
        90000))
        << job_facts(quick) << job_facts(slow);
    ASSERT_TRUE(vxtest::eventually(
        [&] { return cf_value(sched_record(quick), "State", "") == "400"; }, 30000))
        << job_facts(quick);
    EXPECT_EQ(point_time(active_dir(quick), "end"), -1);
    EXPECT_EQ(cf_value(sched_record(slow), "State", ""), "150");
    vxtest::write_file(active_dir(slow) + "/release", "");
    ASSERT_TRUE(archived(id)) << job_facts(id);
    EXPECT_EQ(exit_code(id), "3") << job_facts(id);
    std::string slow_dir = archived_dir(slow);
    std::string quick_dir = archived_dir(quick);
    for (const char* point : {"brk_b4_pre_cmd", "brk_b4_post_cmd", "brk_core_finished"}) {
        EXPECT_GE(point_time(slow_dir, point), 0) << point;
        EXPECT_GE(point_time(quick_dir, point), 0) << point;
    }
    // Each went past a point only once the other had reached it.
    EXPECT_GE(point_time(quick_dir, "brk_b4_post_cmd"), point_time(slow_dir, "brk_b4_pre_cmd"));
    EXPECT_GE(point_time(quick_dir, "end"), point_time(slow_dir, "brk_core_finished"));
    EXPECT_GE(point_time(slow_dir, "end"), point_time(quick_dir, "brk_core_finished"));
}

// How many edges must complete, and whether the rest go on once that can no
// longer happen, as the distribution's settings say.
TEST_F(DistributionRoadTest, TheDistributionsSuccessDefinitionDecidesHowItEnds) {
    struct Case {
        const char* what;
        std::vector<std::string> edges;
        std::string settings;
        const char* exit_code;
        const char* message;  // a part of the distribution's exit message
        // Each edge's archived state (1000 aborted, 1001 failed, 1003
        // completed), "" for one never submitted.
        std::vector<const char*> edge_states;
    } cases[] = {
        {"every edge required: the rest is aborted once one failed",
         {"fail-east", "slow-west"},
         "",
         "7",
         "slow-west: the edge's job",
         {"1001", "1000"}},
        {"every edge required, the rest runs to its end",
         {"fail-east", "west"},
         "Minimum Participating Nodes Optimization=FALSE\n",
         "7",
         "fail-east: node fail-east unreachable",
         {"1001", "1003"}},
        {"one edge of two required",
         {"fail-east", "west"},
         "All Edges Required=FALSE\nMinimum Participating Nodes=1\n",
         "3",
         "Distribution completed on 1 of 2 edges (1 required)",
         {"1001", "1003"}},
        {"two of three required, one failed",
         {"fail-east", "west", "north"},
         "All Edges Required=FALSE\nMinimum Participating Nodes=2\n",
         "3",
         "fail-east: node fail-east unreachable",
         {"1001", "1003", "1003"}},
        {"more required than there are edges",
         {"west", "north"},
         "All Edges Required=FALSE\nMinimum Participating Nodes=3\n",
         "7",
         "minimum of 3 edges is more than its 2 edges",
         {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string id = distribute(c.edges, "/shop/data", "/rec", c.settings);
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(archived(id, 90000)) << job_facts(id);
        EXPECT_EQ(exit_code(id), c.exit_code) << sched_record(id);
        EXPECT_NE(sched_record(id).find(c.message), std::string::npos) << sched_record(id);
        std::vector<std::string> ids = ml_value(archived_dir(id) + "/job.cf", "Job ID list");
        for (size_t edge = 0; edge < c.edges.size(); ++edge) {
            std::string edge_id = edge < ids.size() ? ids[edge] : "";
            if (*c.edge_states[edge] == '\0') {
                EXPECT_EQ(edge_id, "") << c.edges[edge];
                continue;
            }
            ASSERT_FALSE(edge_id.empty()) << c.edges[edge];
            ASSERT_TRUE(archived(edge_id)) << job_facts(edge_id);
            EXPECT_EQ(cf_value(sched_record(edge_id), "State", ""), c.edge_states[edge])
                << c.edges[edge];
        }
    }
}

// A distribution that failed by one edge completes once that edge,
// resubmitted, completed: its state follows its edges'.
TEST_F(DistributionRoadTest, AResubmittedEdgeCompletesTheDistributionItFailed) {
    const std::vector<std::string> edges = {"fail-east", "west"};
    std::string id =
        distribute(edges, "/shop/data", "/rec", "Minimum Participating Nodes Optimization=FALSE\n");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(archived(id)) << job_facts(id);
    EXPECT_EQ(exit_code(id), "7") << job_facts(id);
    EXPECT_EQ(cf_value(sched_record(id), "State", ""), "1001");
    std::vector<std::string> ids = ml_value(archived_dir(id) + "/job.cf", "Job ID list");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(
        cf_value(vxtest::read_file(archived_dir(id) + "/job.cf"), "Unicast Transfer Progress", ""),
        "50")
        << "west's 4 files of 8";
    // The edge's target is reachable again.
    std::string definition = vxtest::read_file(archived_dir(ids[0]) + "/job.cf");
    size_t at = definition.find("Remote node=fail-east");
    ASSERT_NE(at, std::string::npos) << definition;
    definition.replace(at, 21, "Remote node=east");
    char resubmitted[NODELINK_JOB_ID_SIZE] = "";
    snprintf(resubmitted, sizeof resubmitted, "%s", ids[0].c_str());
    ASSERT_EQ(nodelink_resubmit(session, resubmitted, definition.data(),
                                static_cast<int>(definition.size()), nullptr),
              1)
        << err_get_error_msg();
    ASSERT_TRUE(archived(resubmitted)) << job_facts(resubmitted);
    EXPECT_EQ(cf_value(sched_record(resubmitted), "State", ""), "1003");
    ASSERT_TRUE(vxtest::eventually(
        [&] { return cf_value(sched_record(id), "State", "") == "1003"; }, 60000))
        << sched_record(id);
    EXPECT_EQ(exit_code(id), "3");
    EXPECT_NE(sched_record(id).find("Distribution completed on every edge"), std::string::npos);
    // Its counts of its edges, as the consoles show them, follow.
    const std::string distribution = vxtest::read_file(archived_dir(id) + "/job.cf");
    EXPECT_EQ(cf_value(distribution, "Completed Edges Number", ""), "2") << distribution;
    EXPECT_EQ(cf_value(distribution, "Failed Edges Number", ""), "0");
    EXPECT_EQ(cf_value(distribution, "Unicast Edges Number", ""), "2");
    EXPECT_EQ(cf_value(distribution, "Unicast Transfer Progress", ""), "100");
}

// The run of one edge as the job engine records it on the edge: the real
// recorder packs the original of the edge's own file "<edge>.txt" under
// the name the edge's run gives its recording, then the run changes it.
// The file is the job owner's, as the run made it: the rollback, run as
// the owner, gives back the owner it recorded.
void record_edge_run(const std::string& edge, const std::string& edge_file, const std::string& work,
                     const std::string& recording_dir, const std::string& target,
                     const std::string& original_id, const std::string& owner) {
    std::string text = vxtest::read_file(edge_file);
    char node[256] = {};
    uint32_t size = sizeof node - 1;
    ASSERT_EQ(env_get_nodename(node, &size), 1);
    std::string unique = std::string(node) + "_" + edge + "_" +
                         cf_value(text, "RB Saved job id", "") + "_" +
                         cf_value(text, "Submit time", "0");
    fs::create_directories(work);
    fs::create_directories(target);
    vxtest::write_file(target + "/" + edge + ".txt", "before");
    std::string own = "chown " + owner + ": '" + target + "/" + edge + ".txt'";
    ASSERT_EQ(std::system(own.c_str()), 0);
    vxtest::write_file(work + "/source_action.rpl", "R F 6 " + edge + ".txt\n");
    conf_handle* file = nullptr;
    std::string parameters = work + "/recorder_parms.rpl";
    ASSERT_TRUE(conf_allocate_handle(&file) &&
                conf_set_table(file, GetRolbckRecTable(), GetRolbckRecNum()) &&
                conf_set_int_field_by_const(file, 1, 1) &&
                conf_set_string_field_by_const(file, 2, work.c_str()) &&
                conf_set_string_field_by_const(file, 3, recording_dir.c_str()) &&
                conf_set_string_field_by_const(file, 4, original_id.c_str()) &&
                conf_set_string_field_by_const(file, 13, target.c_str()) &&
                conf_set_string_field_by_const(file, 17, unique.c_str()) &&
                conf_write(file, parameters.c_str()));
    conf_free_handle(&file);
    std::string command = std::string(CHANGELOGGER) + " '" + parameters + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << vxtest::read_file(work + "/recorder_report.log");
    vxtest::write_file(target + "/" + edge + ".txt", "after");
}

TEST_F(DistributionRoadTest, ADistributionAndItsRollbackRunThroughTheStandIns) {
    const std::vector<std::string> edges = {"localhost", "127.0.0.1"};
    std::string target = files.file("shop");
    std::string recordings = files.file("rec");
    std::string id = distribute(edges, target, recordings);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(archived(id)) << job_facts(id);
    EXPECT_EQ(exit_code(id), "3") << job_facts(id);

    // Each edge's run recorded what it replaced; the job's user rolls back.
    for (const std::string& edge : edges) {
        record_edge_run(edge, archived_dir(id) + "/" + edge + ".cf", files.file("run-" + edge),
                        recordings, target, id, user.name());
        if (HasFatalFailure()) return;
    }
    for (const std::string& dir : {target, recordings}) {
        std::string command = "chown -R " + user.name() + " '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string rollback_job =
        "[General]\nName=undo shops\n[Original Job Info]\nOriginal job=" + id + "\n" +
        hubtest::cf_lines("Distribution list", edges) + "[Application]\nApplication Type=128\n\xFF";
    std::string template_file =
        "[General]\nName=edge undo\n[Reload_info]\nRollBack To Time=01012000000000\n\xFF";
    char rollback_id[NODELINK_JOB_ID_SIZE] = "";
    ASSERT_EQ(
        nodelink_submit_sprd_rollback(
            session, submit_dir({{"job.cf", rollback_job}, {"erb.cf", template_file}}).c_str(),
            rollback_id, nullptr),
        1)
        << err_get_error_msg();
    ASSERT_TRUE(archived(rollback_id)) << job_facts(rollback_id);
    std::string rollback_dir = archived_dir(rollback_id);
    // Each edge's rollback ran as an edge rollback job of the rollback's group.
    std::vector<std::string> ids = ml_value(rollback_dir + "/job.cf", "Job Id list");
    ASSERT_EQ(ids.size(), edges.size()) << vxtest::read_file(rollback_dir + "/job.cf");
    std::string local_dir = archived_dir(ids[0]);
    EXPECT_EQ(exit_code(rollback_id), "3")
        << job_facts(rollback_id) << vxtest::read_file(local_dir + "/reloader_report.log");
    // The rollback's job file counts its edges for the consoles.
    std::string rollback_file = vxtest::read_file(rollback_dir + "/job.cf");
    EXPECT_EQ(cf_value(rollback_file, "Completed edges", ""), "2") << rollback_file;
    EXPECT_EQ(cf_value(rollback_file, "Running Edges", ""), "0") << rollback_file;
    EXPECT_EQ(cf_value(rollback_file, "State", ""), "120") << rollback_file;
    for (const std::string& edge_id : ids) {
        std::string record = sched_record(edge_id);
        EXPECT_EQ(cf_value(record, "Application Type", ""), "512");
        EXPECT_EQ(cf_value(record, "Job Group", ""), rollback_id);
        EXPECT_EQ(cf_value(record, "Father Id", ""), rollback_id);
    }
    for (const std::string& edge : edges)
        EXPECT_EQ(vxtest::read_file(target + "/" + edge + ".txt"), "before") << edge;
    std::string parameters = vxtest::read_file(local_dir + "/reloadr.cf");
    EXPECT_NE(parameters.find("Recording Job Id=" + id), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("Job Target Directory=" + target), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("Recorded Data Location=" + recordings + "/"), std::string::npos)
        << parameters;
    // The reloader ran on the satellite, in a directory beside the recordings
    // that is gone again; its report came back.
    EXPECT_NE(parameters.find("Working Directory=" + recordings + "/.reload_"), std::string::npos)
        << parameters;
    EXPECT_TRUE(fs::exists(local_dir + "/reloader_report.log"));
    for (const auto& entry : fs::directory_iterator(recordings))
        EXPECT_EQ(entry.path().filename().string().rfind(".reload_", 0), std::string::npos);
}

}  // namespace
