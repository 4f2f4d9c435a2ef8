// Rollback and distribution submits, distribution details and the
// executive summary against a scheduler that answers from a script: the
// checks of the original job, the files each submit leaves in its job
// directory, the requests it refuses, and what consoles are shown.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "distribution_job.h"
#include "fake_scheduler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "plantables.h"

namespace {

using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The lines of a multi-line value in a configuration text as the server
// wrote it: after "<key>=" its marker line, the values, the marker again.
std::vector<std::string> listed(const std::string& text, const std::string& key) {
    std::vector<std::string> values;
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return values;
    at += key.size() + 2;
    size_t end = text.find('\n', at);
    std::string marker = text.substr(at, end - at);
    for (;;) {
        at = end + 1;
        end = text.find('\n', at);
        if (end == std::string::npos) return values;
        std::string line = text.substr(at, end - at);
        if (line == marker) return values;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        values.push_back(line);
    }
}

using Lines = std::vector<std::string>;

class SubmitsTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    std::unique_ptr<Client> client;
    vxtest::TempDir files;
    vxtest::TempDir original;  // the original job's directory
    std::atomic<int> submits{0};

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        server = std::make_unique<hubtest::Server>();
        client = hubtest::log_on(server->port(), files.path(), 1);
        ASSERT_NE(client, nullptr);
        answer_original(256, 1, "", original.path());
        scheduler.on(SA_REQ_SANITY, [](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_SANITY);
            vxtest::Answer(answer).integer(0, 1);
            return true;
        });
        scheduler.on(SA_REQ_SUBMIT, [this](const vxtest::Request&, cvm_message* answer) {
            std::string id = std::to_string(900 + submits.fetch_add(1));
            cvm_insert_code(answer, SA_ANS_SUBMIT);
            vxtest::Answer(answer).boolean(1, true).text(2, id.c_str());
            return true;
        });
    }

    // The original job as the scheduler reports it: its state, type,
    // father and directory.
    void answer_original(int state, int type, const std::string& father, const std::string& dir) {
        std::string details = "[Job State]\nState=" + std::to_string(state) +
                              "\n[Job Properties]\nFather Id=" + father +
                              "\n[Application]\nApplication Type=" + std::to_string(type) + "\n";
        scheduler.on(SA_REQ_DETAILS, [details](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_DETAILS);
            vxtest::Answer(answer).boolean(1, true).binary(2, details).integer(3, 1700000000);
            return true;
        });
        scheduler.on(SA_REQ_JOB_DIR, [dir](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_JOB_DIR);
            vxtest::Answer(answer).boolean(1, true).text(2, dir.c_str());
            return true;
        });
    }

    std::string submitted_file() {
        vxtest::Request submit = scheduler.last(SA_REQ_SUBMIT);
        return submit.find(2) != nullptr ? submit.find(2)->bytes : "";
    }
    std::string submitted_dir() {
        vxtest::Request submit = scheduler.last(SA_REQ_SUBMIT);
        return submit.find(1) != nullptr ? submit.find(1)->bytes : "";
    }
    int leftover_dirs() {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(install.path("temp"))) {
            if (entry.path().filename().string().find("connhub") == 0) ++count;
        }
        return count;
    }
    std::string run(Request& request, Answer& answer) {
        return hubtest::run(*client, request, answer);
    }
};

// ---- rollback of a replication job --------------------------------------

class RollbackTest : public SubmitsTest {
  protected:
    void SetUp() override {
        SubmitsTest::SetUp();
        write_original_job("TRUE");
    }
    void write_original_job(const char* recorded) {
        vxtest::write_file(original.path() + "/job.cf",
                           "[Replication]\nRemote node=target.example\nTarget dir=/data/t\n"
                           "IsUpload=FALSE\n[Times]\nSubmit time=1600000000\n"
                           "[Zephlane Qualifiers]\nUser Name=carol\nSatellite info Port=3001\n"
                           "[Time Outs Properties]\nGeneral Connect Timeout=45\n"
                           "[RollBack]\nRB enabled=" +
                               std::string(recorded) +
                               "\nRB recording_dir=/rec\nRB Sched type=1\n\xFF");
    }
    static std::string rollback_request(int kind, const std::string& extra = "") {
        return "[General]\nName=undo nightly\n[Reload_info]\nOriginal Unique id=77\n" + extra +
               "[Application]\nApplication Type=" + std::to_string(kind) + "\n\xFF";
    }
};

TEST_F(RollbackTest, ARollbackJobIsMadeFromTheOriginalJob) {
    Request submit;
    submit.code(1).code(134).bytes(60, rollback_request(256, "[Original Job Info]\nUser=dave\n"));
    Answer answer;
    ASSERT_EQ(run(submit, answer), "");
    EXPECT_EQ(answer.code(), 100);
    EXPECT_EQ(answer.code(), 300);
    EXPECT_EQ(answer.text(), "900");

    std::string job = vxtest::read_file(submitted_dir() + "/job.cf");
    EXPECT_THAT(job, HasSubstr("Satellite=target.example"));
    EXPECT_THAT(job, HasSubstr("User=dave")) << "the request's user stays";
    EXPECT_THAT(job, HasSubstr("General Connect Timeout=45")) << "the request left the default";
    EXPECT_THAT(job, HasSubstr("RB recording_dir=/rec"));
    EXPECT_THAT(job, HasSubstr("Target dir=/data/t"));
    EXPECT_THAT(job, HasSubstr("Org Submit Time=1600000000"));
    EXPECT_THAT(job, HasSubstr("Rollback Port=3001"));
    std::string sched = submitted_file();
    EXPECT_THAT(sched, HasSubstr("Application Name=" + install.path("controller/bin/edgerevert")));
    EXPECT_THAT(sched, HasSubstr("Rollback Source=77"));
    EXPECT_THAT(sched, HasSubstr("User Name=root"));
    EXPECT_THAT(sched, HasSubstr("Job Name=undo nightly"));

    Request unnamed;
    unnamed.code(1).code(134).bytes(60, rollback_request(256,
                                                         "[Original Job Info]\nGeneral Connect "
                                                         "Timeout=9\n"));
    Answer second;
    ASSERT_EQ(run(unnamed, second), "");
    job = vxtest::read_file(submitted_dir() + "/job.cf");
    EXPECT_THAT(job, HasSubstr("User=carol")) << "an empty user takes the original's";
    EXPECT_THAT(job, HasSubstr("General Connect Timeout=9"));
}

// A rollback sent again with its identifier (its first answer was lost)
// is answered with the rollback job already made, not made twice.
TEST_F(RollbackTest, ARepeatedSubmitIdentifierAnswersWithTheRollbackItMade) {
    auto submit = [&](Answer& answer) {
        Request request;
        request.code(1).code(134).bytes(60, rollback_request(256)).text(66, std::string(32, 'c'));
        return run(request, answer);
    };
    Answer made, repeated;
    ASSERT_EQ(submit(made), "");
    EXPECT_EQ(made.code(), 100);
    EXPECT_EQ(made.code(), 300);
    EXPECT_EQ(made.text(), "900");
    std::string first_dir = submitted_dir();
    ASSERT_EQ(submit(repeated), "");
    EXPECT_EQ(repeated.code(), 100);
    EXPECT_EQ(repeated.code(), 300);
    EXPECT_EQ(repeated.text(), "900");
    int submits = 0;
    for (const vxtest::Request& request : scheduler.requests())
        submits += request.code == SA_REQ_SUBMIT;
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(submitted_dir(), first_dir);
}

TEST_F(RollbackTest, TheOriginalJobMustBeAFinishedRecordedJobOfTheRightKind) {
    struct Case {
        const char* name;
        int state;
        int type;
        const char* father;
        int kind;
        const char* refusal;
    };
    const Case cases[] = {
        {"running", 4, 1, "", 256, "Rollback can be executed only on completed jobs"},
        {"completed with warnings", 128, 1, "", 256,
         "Rollback can be executed only on completed jobs"},
        {"an instance, even running", 4, 1, "55", 256, "individual instances"},
        {"a rollback", 256, 128, "", 256, "cannot be executed on Rollback jobs"},
        {"distribution rollback of a replication", 64, 1, "", 128,
         "Use j5 spreadrevert only to rollback distribution jobs"},
        {"edge rollback of a replication", 32, 1, "", 512, "J-5 distribution edge"},
        {"unknown kind", 256, 1, "", 2, "Use qmt rollback only"},
    };
    for (const Case& c : cases) {
        answer_original(c.state, c.type, c.father, original.path());
        Request submit;
        submit.code(1).code(134).bytes(60, rollback_request(c.kind));
        Answer answer;
        EXPECT_THAT(run(submit, answer), HasSubstr(c.refusal)) << c.name;
    }
    answer_original(256, 1, "", original.path());
    write_original_job("FALSE");
    Request unrecorded;
    unrecorded.code(1).code(134).bytes(60, rollback_request(256));
    Answer answer;
    EXPECT_THAT(run(unrecorded, answer),
                HasSubstr("Rollback recording was not specified for job <77>"));
    Request nameless;
    nameless.code(1).code(134).bytes(60, "[Application]\nApplication Type=256\n\xFF");
    EXPECT_THAT(run(nameless, answer), HasSubstr("\"original job\" is missing"));
    EXPECT_EQ(leftover_dirs(), 0);
    EXPECT_EQ(submits.load(), 0);
}

TEST_F(RollbackTest, OnlyOneOfTwoSimultaneousRollbacksOfAJobIsSubmitted) {
    // The scheduler knows a rollback once it was submitted; a slow answer
    // to the check leaves room for the second submit to overtake.
    scheduler.on(SA_REQ_SANITY, [this](const vxtest::Request&, cvm_message* answer) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cvm_insert_code(answer, SA_ANS_SANITY);
        vxtest::Answer(answer).integer(0, submits.load() == 0 ? 1 : 0).text(2, "900");
        return true;
    });
    auto second = hubtest::log_on(server->port(), files.path(), 1);
    ASSERT_NE(second, nullptr);
    std::string failures[2];
    std::thread racers[2];
    Client* clients[2] = {client.get(), second.get()};
    for (int i = 0; i < 2; ++i) {
        racers[i] = std::thread([&, i] {
            Request submit;
            submit.code(1).code(134).bytes(60, rollback_request(256));
            Answer answer;
            failures[i] = hubtest::run(*clients[i], submit, answer);
        });
    }
    for (std::thread& racer : racers) racer.join();
    EXPECT_EQ(submits.load(), 1);
    EXPECT_EQ((failures[0].empty() ? 1 : 0) + (failures[1].empty() ? 1 : 0), 1);
    EXPECT_THAT(failures[0] + failures[1],
                HasSubstr("Another rollback instance [900] for job [77] is already running"));
}

// ---- distribution submit ----------------------------------------------

std::string distribution_file(const std::vector<std::string>& edges, int run_type = 0,
                              int type = 1) {
    return "[Submit Information]\n" + hubtest::cf_lines("Distribution list", edges) +
           "Distribution type=" + std::to_string(type) +
           "\n[Id]\nDistribution name=to the shops\n"
           "[Job Scheduling Policy]\nRun Type=" +
           std::to_string(run_type) + "\nRun Option=0\n[Ownership]\n" +
           hubtest::cf_lines("Approved Users", {"root", "shopadmin"}) + "\xFF";
}

const char* kCore =
    "[Replication]\nRemote node=\nTarget dir=/shop/data\n[ID]\nReplication Name=core\n"
    "[RollBack]\nRB enabled=FALSE\nRB recording_dir=/rec\n\xFF";

// A distribution request: the named files, announced by their number.
void add_files(Request& request, const std::vector<std::pair<std::string, std::string>>& named) {
    request.integer(1002, static_cast<uint32_t>(named.size()));
    for (const auto& [name, content] : named) request.text(1000, name).buffer_file(1001, content);
}

TEST_F(SubmitsTest, ADistributionBringsItsCoreAndOverrideFiles) {
    Request submit;
    submit.code(1).code(132);
    add_files(submit, {{"job.cf", distribution_file({"shop1", "shop2"})},
                       {"core.cf", kCore},
                       {"shop1.cf", "[RollBack]\nRB enabled=TRUE\nRB recording_dir=/keep\n\xFF"}});
    Answer answer;
    ASSERT_EQ(run(submit, answer), "");
    EXPECT_EQ(answer.code(), 207);
    EXPECT_EQ(answer.code(), 300);
    EXPECT_EQ(answer.text(), "900");

    std::string directory = submitted_dir();
    std::string job = vxtest::read_file(directory + "/job.cf");
    EXPECT_THAT(job, HasSubstr("RB enabled=TRUE")) << "one edge records";
    EXPECT_THAT(job, HasSubstr("Total Edges Number=2"));
    EXPECT_THAT(job, HasSubstr("Submit User Name=root"));
    EXPECT_THAT(job, Not(HasSubstr("[Job Scheduling Policy]")));
    EXPECT_EQ(listed(job, "RB hosts list"), (Lines{"shop1", "shop2"}));
    EXPECT_EQ(listed(job, "RB recording dirs"), (Lines{"/keep", "/rec"}));
    std::string core = vxtest::read_file(directory + "/core.cf");
    EXPECT_EQ(listed(core, "Approved Users"), (Lines{"root", "shopadmin"}))
        << "the submitting user is listed once";
    std::string edge = vxtest::read_file(directory + "/shop1.cf");
    EXPECT_THAT(edge, HasSubstr("Target dir=/shop/data")) << "the override became whole";
    EXPECT_THAT(edge, HasSubstr("RB recording_dir=/keep"));
    EXPECT_FALSE(fs::exists(directory + "/shop2.cf"));
    std::string sched = submitted_file();
    EXPECT_THAT(sched, HasSubstr("/spreadhost"));
    EXPECT_THAT(sched, HasSubstr("Application Type=2"));
    EXPECT_THAT(sched, HasSubstr("Job Name=to the shops"));
}

TEST_F(SubmitsTest, BadDistributionRequestsLeaveNothingBehind) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    const Files good = {{"job.cf", distribution_file({"shop1"})}, {"core.cf", kCore}};
    struct Case {
        const char* name;
        std::function<void(Request&)> build;
        const char* refusal;
    };
    const Case cases[] = {
        {"name before count", [](Request& r) { r.text(1000, "job.cf"); },
         "Missing parameter <number of submit files>"},
        {"file without name", [](Request& r) { r.integer(1002, 1).buffer_file(1001, "x"); },
         "Missing parameter <submit file name>"},
        {"dot dot",
         [](Request& r) {
             add_files(r, {{"..", "x"}});
         },
         "<submit file name>"},
        {"slash",
         [](Request& r) {
             add_files(r, {{"a/b.cf", "x"}});
         },
         "<submit file name>"},
        {"backslash",
         [](Request& r) {
             add_files(r, {{"a\\b.cf", "x"}});
         },
         "<submit file name>"},
        {"300 bytes",
         [](Request& r) {
             add_files(r, {{std::string(300, 'n'), "x"}});
         },
         "<submit file name>"},
        {"fewer files than counted",
         [](Request& r) { r.integer(1002, 2).text(1000, "job.cf").buffer_file(1001, "x"); },
         "number of submit files"},
        {"more files than counted",
         [&](Request& r) {
             add_files(r, good);
             r.text(1000, "extra.cf");
         },
         "<submit file name>"},
        {"an absurd count", [](Request& r) { r.integer(1002, 20000); }, "number of submit files"},
        {"continuous update by multicast",
         [](Request& r) {
             add_files(r, {{"job.cf", distribution_file({"shop1"}, 1, 0)}, {"core.cf", kCore}});
         },
         "Continuous Update jobs cannot run using Multicast"},
        {"edge named as a path",
         [](Request& r) {
             add_files(r, {{"job.cf", distribution_file({"../../etc/x"})}, {"core.cf", kCore}});
         },
         "../../etc/x"},
        {"recording inside the target",
         [](Request& r) {
             add_files(r, {{"job.cf", distribution_file({"shop1"})},
                           {"core.cf", kCore},
                           {"shop1.cf",
                            "[RollBack]\nRB enabled=TRUE\nRB recording_dir="
                            "/shop/data/rec\n\xFF"}});
         },
         "Edge shop1: The recording directory cannot be located in the target directory"},
    };
    for (const Case& c : cases) {
        Request submit;
        submit.code(1).code(132);
        c.build(submit);
        Answer answer;
        EXPECT_THAT(run(submit, answer), HasSubstr(c.refusal)) << c.name;
        EXPECT_EQ(leftover_dirs(), 0) << c.name;
    }
    EXPECT_EQ(submits.load(), 0);
    EXPECT_TRUE(fs::is_empty(files.path())) << "received files are removed";
}

// ---- distribution rollback --------------------------------------------

class DistributionRollbackTest : public SubmitsTest {
  protected:
    vxtest::TempDir store;
    std::string archived;

    void SetUp() override {
        SubmitsTest::SetUp();
        archived = store.path() + "/archive/55";
        fs::create_directories(archived);
        answer_original(256, 2, "", archived);
        vxtest::write_file(archived + "/job.cf",
                           "[Times]\nSubmit time=1650000000\n[RollBack]\nRB enabled=TRUE\n" +
                               hubtest::cf_lines("RB hosts list", {"shop1", "shop2", "shop1"}) +
                               hubtest::cf_lines("RB recording dirs", {"/r1", "/r2", "/r3"}) +
                               "\xFF");
        vxtest::write_file(archived + "/core.cf",
                           "[Replication]\nTarget dir=/shop/data\n[RollBack]\nRB "
                           "recording_dir=/rec\n\xFF");
        vxtest::write_file(archived + "/shop1.cf",
                           "[Replication]\nTarget dir=/shop1/data\n[Zephlane Qualifiers]\nUser "
                           "Name=shopper\n\xFF");
    }

    std::string submit_rollback(const std::vector<std::string>& edges) {
        Request submit;
        submit.code(1).code(137);
        add_files(submit,
                  {{"job.cf", "[General]\nName=undo shops\n[Original Job Info]\nOriginal job=55\n" +
                                  hubtest::cf_lines("Distribution list", edges) +
                                  "[Application]\nApplication Type=128\n\xFF"},
                   {"erb.cf", "[General]\nName=edge undo\n\xFF"}});
        Answer answer;
        std::string failure = run(submit, answer);
        if (failure.empty()) {
            EXPECT_EQ(answer.code(), 136);
            EXPECT_EQ(answer.code(), 300);
        }
        return failure;
    }
};

TEST_F(DistributionRollbackTest, ChosenEdgesTakeEveryRecordingTheyKept) {
    ASSERT_EQ(submit_rollback({"shop1"}), "");
    std::string directory = submitted_dir();
    std::string job = vxtest::read_file(directory + "/job.cf");
    EXPECT_EQ(listed(job, "Recording dir list"), (Lines{"/r1", "/r3"}));
    EXPECT_THAT(job, HasSubstr("Org Submit Time=1650000000"));
    EXPECT_THAT(job, HasSubstr("Submit User=root"));
    EXPECT_THAT(job, Not(HasSubstr("[Application]")));
    std::string edge = vxtest::read_file(directory + "/shop1.cf");
    EXPECT_THAT(edge, HasSubstr("Satellite=shop1"));
    EXPECT_THAT(edge, HasSubstr("Target dir=/shop1/data"));
    EXPECT_THAT(edge, HasSubstr("User=shopper"));
    EXPECT_THAT(edge, HasSubstr("Original Unique id=55"));
    EXPECT_THAT(vxtest::read_file(directory + "/erb.cf"), HasSubstr("Target dir=/shop/data"));
    std::string sched = submitted_file();
    EXPECT_THAT(sched, HasSubstr("/spreadrevert"));
    EXPECT_THAT(sched, HasSubstr("Rollback Source=55"));

    ASSERT_EQ(submit_rollback({}), "");
    directory = submitted_dir();
    job = vxtest::read_file(directory + "/job.cf");
    EXPECT_EQ(listed(job, "Distribution list"), (Lines{"shop1", "shop2", "shop1"}));
    EXPECT_EQ(listed(job, "Recording dir list"), (Lines{"/r1", "/r2", "/r3"}));
    EXPECT_FALSE(fs::exists(directory + "/shop2.cf")) << "the original kept no file for it";
}

TEST_F(DistributionRollbackTest, RefusesUnknownEdgesAndDistributionsNotArchived) {
    EXPECT_THAT(submit_rollback({"shop9"}), HasSubstr("In consistent in edges rollback list"));
    EXPECT_THAT(submit_rollback({"a", "b", "c", "d"}),
                HasSubstr("In consistent in edges rollback list"));
    std::string active = store.path() + "/active/55";
    fs::create_directories(active);
    answer_original(256, 2, "", active);
    EXPECT_THAT(submit_rollback({}), HasSubstr("Rollback can be executed only on completed jobs"));
    EXPECT_EQ(leftover_dirs(), 0);
    EXPECT_EQ(submits.load(), 0);
}

}  // namespace

// ---- distribution details ---------------------------------------------

namespace {

class DistributionDetailsTest : public SubmitsTest {
  protected:
    vxtest::TempDir job;
    vxtest::TempDir edge_job;

    void SetUp() override {
        SubmitsTest::SetUp();
        answer_original(4, 2, "", job.path());
        vxtest::write_file(job.path() + "/job.cf",
                           "[Submit Information]\n" +
                               hubtest::cf_lines("Distribution list", {"shop1", "shop2", "shop3"}) +
                               "[Id]\nDistribution name=to the shops\n\xFF");
        vxtest::write_file(job.path() + "/core.cf", "[Replication]\nTarget dir=/shop/data\n\xFF");
        vxtest::write_file(job.path() + "/shop1.cf",
                           "[Satellite Info]\nSatellite=shop1\n[Replication]\n"
                           "Target dir=/shop1/own\n[Zephlane Qualifiers]\n"
                           "Satellite info Port=4100\n\xFF");
        vxtest::write_file(job.path() + "/shop3.cf", "[Satellite Info]\nSatellite=shop3\n\xFF");
    }

    // The answer after its success code, up to the edge count.
    std::vector<std::string> ask(int edges_from, uint32_t* edge_count) {
        Request request;
        request.code(2).code(1020).text(65, "55");
        if (edges_from >= 0) request.integer(90, static_cast<uint32_t>(edges_from));
        Answer answer;
        std::string failure = run(request, answer);
        EXPECT_EQ(failure, "");
        if (!failure.empty()) return {};
        EXPECT_EQ(answer.code(), 201);
        EXPECT_EQ(answer.code(), 1030);
        EXPECT_EQ(answer.code(), 1031);
        std::string distribution = answer.bytes();
        EXPECT_THAT(distribution, HasSubstr("Distribution name=to the shops"));
        EXPECT_THAT(distribution, HasSubstr("Application Type=2"));
        EXPECT_EQ(answer.code(), 1034);
        EXPECT_THAT(answer.bytes(), HasSubstr("Target dir=/shop/data"));
        EXPECT_EQ(answer.code(), 1032);
        *edge_count = answer.integer();
        std::vector<std::string> edges;
        for (int16_t code = answer.code(); code == 1033; code = answer.code()) {
            edges.push_back(answer.bytes());
        }
        return edges;
    }
};

TEST_F(DistributionDetailsTest, EdgesComeFromTheirFilesOrNotAtAll) {
    uint32_t count = 0;
    std::vector<std::string> edges = ask(5, &count);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(edges.size(), 2u) << "the missing file is passed over";
    EXPECT_THAT(edges[0], HasSubstr("Satellite=shop1"));
    EXPECT_THAT(edges[0], HasSubstr("Target dir=/shop1/own")) << "the edge's own settings";
    EXPECT_THAT(edges[0], HasSubstr("Satellite info Port=4100"));
    EXPECT_THAT(edges[1], HasSubstr("Satellite=shop3"));

    EXPECT_TRUE(ask(-1, &count).empty()) << "no edges unless asked";
    EXPECT_EQ(count, 3u);

    vxtest::TempDir unlisted;
    vxtest::write_file(unlisted.path() + "/job.cf", "[Id]\nDistribution name=to the shops\n\xFF");
    vxtest::write_file(unlisted.path() + "/core.cf", "[Replication]\nTarget dir=/shop/data\n\xFF");
    answer_original(4, 2, "", unlisted.path());
    EXPECT_TRUE(ask(5, &count).empty());
    EXPECT_EQ(count, 0u) << "no list, no edges";
}

TEST_F(DistributionDetailsTest, LiveEdgesCarryTheirSchedulerDetailsAndJobFile) {
    vxtest::write_file(edge_job.path() + "/job.cf", "[Replication]\nRemote node=shop1\n\xFF");
    std::string listed = "[enum_ans_0]\nJob Id=56\nJob Dir=" + edge_job.path() +
                         "\nJob State=4\nJob Retries=0\nJob Location=active\n"
                         "Job Modification=1700000000\nJob Type=4\n";
    scheduler.on(SA_REQ_ENUM, [listed](const vxtest::Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_ENUM);
        vxtest::Answer(answer).boolean(1, true).binary(2, listed);
        return true;
    });
    std::string dir = job.path();
    scheduler.on(SA_REQ_DETAILS, [dir](const vxtest::Request& request, cvm_message* answer) {
        bool edge = request.find(1) != nullptr && request.find(1)->bytes == "56";
        std::string details =
            std::string("[Job State]\nState=4\n[Application]\nApplication Type=") +
            (edge ? "4\n[Job Properties]\nJob Group=55\n" : "2\n");
        cvm_insert_code(answer, SA_ANS_DETAILS);
        vxtest::Answer(answer).boolean(1, true).binary(2, details).integer(3, 1700000000);
        return true;
    });
    uint32_t count = 0;
    std::vector<std::string> edges = ask(1, &count);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_THAT(edges[0], HasSubstr("Remote node=shop1"));
    EXPECT_THAT(edges[0], HasSubstr("Job Group=55"));
    vxtest::Request enumeration = scheduler.last(SA_REQ_ENUM);
    ASSERT_NE(enumeration.find(5), nullptr);
    EXPECT_EQ(enumeration.find(5)->bytes, "55") << "the distribution's edges only";
    EXPECT_EQ(enumeration.find(4)->number, 4);
}

TEST_F(DistributionDetailsTest, AReplicationJobIsNotADistribution) {
    answer_original(256, 32, "", job.path());
    Request request;
    request.code(2).code(1020).text(65, "55").integer(90, 5);
    Answer answer;
    EXPECT_THAT(run(request, answer), HasSubstr("Job <55> is not a distribution job"));
    Request nameless;
    nameless.code(2).code(1020);
    EXPECT_THAT(run(nameless, answer), HasSubstr("\"unique_id\" is missing"));
}

}  // namespace

// ---- executive summary ------------------------------------------------

namespace {

// A continuous-update job (60) running a distribution (61) that waits for
// its preview to be confirmed; the scheduler runs two of its three edges,
// and the second edge's job file is gone.
class ExecutiveSummaryTest : public SubmitsTest {
  protected:
    vxtest::TempDir dirs;

    std::string dir_of(const std::string& id) { return dirs.path() + "/" + id; }

    void SetUp() override {
        SubmitsTest::SetUp();
        for (const char* id : {"60", "61", "62", "63"}) fs::create_directories(dir_of(id));
        vxtest::write_file(dir_of("61") + "/confirm_wait", "");
        vxtest::write_file(dir_of("61") + "/job.cf",
                           "[Stage]\nSprd Stage=20\n[Submit Information]\n" +
                               hubtest::cf_lines("Distribution list", {"shop1", "shop2", "shop3"}) +
                               "[Statistics]\nNumber Of Files In Multicast=9\n"
                               "Multicast Files Progress=5\n\xFF");
        vxtest::write_file(dir_of("62") + "/job.cf",
                           "[Replication]\nRemote node=shop1\n[State]\nState=11\n"
                           "[Run Time Information]\nTotal Transfered files=2\n"
                           "[Statistics]\nSource FilesToReplicate=4\n\xFF");
        std::string root = dirs.path();
        scheduler.on(SA_REQ_JOB_DIR, [root](const vxtest::Request& request, cvm_message* answer) {
            std::string id = request.find(1) != nullptr ? request.find(1)->bytes : "";
            cvm_insert_code(answer, SA_ANS_JOB_DIR);
            vxtest::Answer(answer).boolean(1, true).text(2, (root + "/" + id).c_str());
            return true;
        });
        scheduler.on(SA_REQ_DETAILS, [](const vxtest::Request& request, cvm_message* answer) {
            std::string id = request.find(1) != nullptr ? request.find(1)->bytes : "";
            std::string details =
                id == "60" ? "[Job Scheduling Policy]\nRun Type=1\n[Job Properties]\nChild "
                             "Id=61\n" +
                                 hubtest::cf_lines("Archived Unique Id's list", {"59", "61"}) +
                                 "[Application]\nApplication Type=16\n"
                : id == "61" ? "[Job State]\nState=8\n[Recovery]\nNumber of Retries=3\n"
                               "[Run Time Properties]\nCurrent Number of Retries=1\n"
                               "[Application]\nApplication Type=16\n"
                             : "[Job State]\nState=4\n[Application]\nApplication Type=4\n";
            cvm_insert_code(answer, SA_ANS_DETAILS);
            vxtest::Answer(answer).boolean(1, true).binary(2, details).integer(3, 1700000000);
            return true;
        });
        std::string listed;
        for (const char* id : {"62", "63"}) {
            listed += std::string("[enum_ans_") + id + "]\nJob Id=" + id + "\nJob Dir=" + root +
                      "/" + id +
                      "\nJob State=4\nJob Retries=0\nJob Location=active\n"
                      "Job Modification=1700000000\nJob Type=4\n";
        }
        scheduler.on(SA_REQ_ENUM, [listed](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_ENUM);
            vxtest::Answer(answer).boolean(1, true).binary(2, listed);
            return true;
        });
    }

    std::string report(const std::string& kind) {
        Request request;
        request.code(2).code(25).text(65, "60").text(109, kind);
        Answer answer;
        EXPECT_EQ(run(request, answer), "");
        return vxtest::read_file(dir_of("60") + "/" + kind);
    }
};

TEST_F(ExecutiveSummaryTest, TheTextFormFollowsTheDistributionAndItsEdges) {
    EXPECT_EQ(report("executive_summary_report.log"),
              "Executive Summary for continuous update job: Job ID <60>\n\n"
              "Current running distribution information\n"
              "Job ID : <61>\n"
              "Used <1> out of <3> retry attempts\n"
              "State : Waiting for confirmation\n"
              "Status message : In progress\n"
              "Distribution stage : End\n"
              "Multicast transferred 5 file(s) out of 9\n"
              "\n\tJob ID : <62>\n"
              "\tUsed <0> out of <0> retry attempts \n"
              "\tState : Running\n"
              "\tStatus message : In progress\n"
              "\tEdge name : shop1\n"
              "\tStage : Split lists\n"
              "\tTransferred 2 file(s) out of 4\n\t"
              "\n\tJob ID : <63>\n"
              "\tUsed <0> out of <0> retry attempts \n"
              "\tState : Running\n"
              "\tStatus message : In progress\n"
              "Failed to retrieve job <63> information\n"
              "\nFailed to display <1> out of <3> edges\n");
}

TEST_F(ExecutiveSummaryTest, TheConfigurationFormKeepsEdgeLinesAligned) {
    std::string summary = report("executive_summary_config.log");
    EXPECT_THAT(summary, HasSubstr("Continuous Update Id=60"));
    EXPECT_THAT(summary, HasSubstr("Last Archived Id=\r\n")) << "the last one still runs";
    EXPECT_THAT(summary, HasSubstr("Father Id=61"));
    EXPECT_THAT(summary, HasSubstr("Father Stage=20"));
    EXPECT_THAT(summary, HasSubstr("Father Number Of Transfered Files=5"));
    EXPECT_THAT(summary, HasSubstr("Father Application Type=16"));
    EXPECT_EQ(listed(summary, "Edges Ids List"), (Lines{"62", "63"}));
    EXPECT_EQ(listed(summary, "Edges Names List"), (Lines{"shop1", ""}));
    EXPECT_EQ(listed(summary, "Edges Stages"), (Lines{"11", "0"}));
    EXPECT_EQ(listed(summary, "Edges Status Msgs"), (Lines{"In progress", "In progress"}));
}

}  // namespace
