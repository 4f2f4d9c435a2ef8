// Rollback and distribution submits against a scheduler that answers from
// a script: the checks of the original job, the files each submit leaves
// in its job directory, and the requests it refuses.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
    // A key that is absent gives an empty list, the same result as a key whose two marker lines
    // enclose nothing.
    std::vector<std::string> values;
    // The leading newline keeps a key from matching the tail of a longer one, so a key on the very
    // first line of the text is not found. For "Distribution list", 17 characters, the step of 19
    // below passes the newline and the "=" and lands on the marker.
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return values;
    at += key.size() + 2;
    size_t end = text.find('\n', at);
    // The marker is whatever follows the "=", so the server may choose its own word. It keeps a
    // trailing carriage return if there is one, and so does the line it is compared with; the
    // values lose theirs only after that comparison.
    std::string marker = text.substr(at, end - at);
    for (;;) {
        at = end + 1;
        end = text.find('\n', at);
        // Without a closing marker the values gathered so far are returned, and a last line that
        // lacks its newline is dropped.
        if (end == std::string::npos) return values;
        std::string line = text.substr(at, end - at);
        if (line == marker) return values;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        values.push_back(line);
    }
}

using Lines = std::vector<std::string>;

// A multi-line value as a console writes it.
std::string lines(const std::string& key, const std::vector<std::string>& values) {
    // An empty list becomes two marker lines in a row. A value equal to the marker would end the
    // list early, and a key written this way must start on a fresh line, which the callers see to
    // by ending the text before it with a newline.
    std::string text = key + "=_ml_text_END\n";
    for (const std::string& value : values) text += value + "\n";
    return text + "_ml_text_END\n";
}

// Runs a server against the scripted scheduler and logs one client on. Members are destroyed in
// reverse order, so the client goes before the server, and the server before the installation and
// the scheduler declared above it.
class SubmitsTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    std::unique_ptr<Client> client;
    vxtest::TempDir files;
    vxtest::TempDir original;  // the original job's directory
    // Raised by the submit handler and read by test bodies and by the sanity handler of the race
    // test. Being atomic, it needs no lock whichever thread runs a handler.
    std::atomic<int> submits{0};

    void SetUp() override {
        // The port and the pretended scheduler come before the server is created, so that they are
        // in place from its first moment.
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        server = std::make_unique<hubtest::Server>();
        client = hubtest::log_on(server->port(), files.path(), 1);
        // A fatal failure here only leaves this function, so a derived SetUp still runs on; the
        // test body is then skipped by the framework.
        ASSERT_NE(client, nullptr);
        // The default original passes the checks for a replication rollback: state 256, type 1, no
        // father. Tests that need another one call this again and rely on the newer handlers
        // taking over.
        answer_original(256, 1, "", original.path());
        // An answer of 1 lets the submit go ahead; the race test answers 0 to report a rollback
        // that is already known.
        scheduler.on(SA_REQ_SANITY, [](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_SANITY);
            vxtest::Answer(answer).integer(0, 1);
            return true;
        });
        scheduler.on(SA_REQ_SUBMIT, [this](const vxtest::Request&, cvm_message* answer) {
            // fetch_add returns the count before the increment, so the first submit gets id 900
            // and the next 901. Tests compare with "900" and therefore depend on being the first
            // submit of their fixture.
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
        // The text is captured by value because the handler is called long after this function has
        // returned; the directory below is captured the same way.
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

    // Parameter 2 of the latest submit is the text of the scheduler's own job file, parameter 1
    // the job directory. When the parameter is missing, the empty string makes the caller's text
    // check fail instead of dereferencing null.
    std::string submitted_file() {
        vxtest::Request submit = scheduler.last(SA_REQ_SUBMIT);
        return submit.find(2) != nullptr ? submit.find(2)->bytes : "";
    }
    std::string submitted_dir() {
        vxtest::Request submit = scheduler.last(SA_REQ_SUBMIT);
        return submit.find(1) != nullptr ? submit.find(1)->bytes : "";
    }
    // Counts entries at any depth below the temp directory whose names begin with "connhub". The
    // iterator throws if that directory does not exist, so zero means it was really looked
    // through.
    int leftover_dirs() {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(install.path("temp"))) {
            if (entry.path().filename().string().find("connhub") == 0) ++count;
        }
        return count;
    }
    // Returns the failure text; the tests take an empty string as success.
    std::string run(Request& request, Answer& answer) {
        return hubtest::run(*client, request, answer);
    }
};

// ---- rollback of a replication job --------------------------------------

class RollbackTest : public SubmitsTest {
  protected:
    // The base goes first because it installs the default scheduler answers; the job file then
    // completes the original they point to.
    void SetUp() override {
        SubmitsTest::SetUp();
        write_original_job("TRUE");
    }
    // Writes the original's job file over any earlier one, so a test can switch the recording flag
    // afterwards. Host, port, user and timeout are distinct values, so each can be recognised when
    // it turns up in the rollback job.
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
    // The extra text lands between two sections, so it must bring its own section header and end
    // with a newline; otherwise its lines would join [Reload_info] or run into [Application]. The
    // closing \xFF must stay last in its literal, since a hex escape swallows any hex digits after
    // it.
    static std::string rollback_request(int kind, const std::string& extra = "") {
        return "[General]\nName=undo nightly\n[Reload_info]\nOriginal Unique id=77\n" + extra +
               "[Application]\nApplication Type=" + std::to_string(kind) + "\n\xFF";
    }
};

TEST_F(RollbackTest, ARollbackJobIsMadeFromTheOriginalJob) {
    Request submit;
    // Code 134 asks for a rollback whose whole configuration travels as one text in parameter 60;
    // the distribution requests further down send separate files instead.
    submit.code(1).code(134).bytes(60, rollback_request(256, "[Original Job Info]\nUser=dave\n"));
    Answer answer;
    ASSERT_EQ(run(submit, answer), "");
    // The answer is read in sequence, two codes and then the job id, so these three checks cannot
    // be reordered.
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
    // The scheduler's file names root, while the job file names dave: the submitting user and the
    // user of the rollback itself are kept apart.
    std::string sched = submitted_file();
    EXPECT_THAT(sched, HasSubstr("Application Name=" + install.path("controller/bin/edgerevert")));
    EXPECT_THAT(sched, HasSubstr("Rollback Source=77"));
    EXPECT_THAT(sched, HasSubstr("User Name=root"));
    EXPECT_THAT(sched, HasSubstr("Job Name=undo nightly"));

    // The reverse of the first request: the timeout is given and the user left out, so 9 must win
    // over the original's 45 while carol fills the gap. The directory is fetched anew because it
    // belongs to the latest submit.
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

TEST_F(RollbackTest, TheOriginalJobMustBeAFinishedRecordedJobOfTheRightKind) {
    // State, type and father describe the original as the scheduler reports it; kind is the
    // application type the request asks for.
    struct Case {
        const char* name;
        int state;
        int type;
        const char* father;
        int kind;
        const char* refusal;
    };
    // The expected text also fixes which check speaks first. The instance has state 4, like the
    // running job, yet must be refused for its father 55 and not for its state. The state 64 and
    // 32 rows must be refused for the kind of rollback.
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
        // An EXPECT lets the remaining rows run after a failure, and the row's name tells which
        // one it was.
        EXPECT_THAT(run(submit, answer), HasSubstr(c.refusal)) << c.name;
    }
    // Back to an original that passes the other checks, so the recording flag alone can cause the
    // next refusal.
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
    // Checked once after the whole series: a directory left by any of the refusals above would
    // still be counted here.
    EXPECT_EQ(leftover_dirs(), 0);
    EXPECT_EQ(submits.load(), 0);
}

TEST_F(RollbackTest, OnlyOneOfTwoSimultaneousRollbacksOfAJobIsSubmitted) {
    // The scheduler knows a rollback once it was submitted; a slow answer
    // to the check leaves room for the second submit to overtake.
    scheduler.on(SA_REQ_SANITY, [this](const vxtest::Request&, cvm_message* answer) {
        // The wait comes before the count is read, so a submit made meanwhile is seen. If both
        // requests could pass this check before either was submitted, both would read 0 and be
        // told to go ahead.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cvm_insert_code(answer, SA_ANS_SANITY);
        vxtest::Answer(answer).integer(0, submits.load() == 0 ? 1 : 0).text(2, "900");
        return true;
    });
    // Each thread gets its own connection, so the two requests can really overlap and no client is
    // shared.
    auto second = hubtest::log_on(server->port(), files.path(), 1);
    ASSERT_NE(second, nullptr);
    std::string failures[2];
    std::thread racers[2];
    Client* clients[2] = {client.get(), second.get()};
    for (int i = 0; i < 2; ++i) {
        // The index is copied because the loop changes it; the rest is taken by reference, which
        // holds since the threads are joined before those variables go away. Each thread writes
        // only its own failure slot.
        racers[i] = std::thread([&, i] {
            Request submit;
            submit.code(1).code(134).bytes(60, rollback_request(256));
            Answer answer;
            failures[i] = hubtest::run(*clients[i], submit, answer);
        });
    }
    for (std::thread& racer : racers) racer.join();
    EXPECT_EQ(submits.load(), 1);
    // Either thread may win, so the check counts successes. The winner's text is empty, which
    // makes the two joined together just the loser's message, quoting id 900 from the sanity
    // answer.
    EXPECT_EQ((failures[0].empty() ? 1 : 0) + (failures[1].empty() ? 1 : 0), 1);
    EXPECT_THAT(failures[0] + failures[1],
                HasSubstr("Another rollback instance [900] for job [77] is already running"));
}

// ---- distribution submit ----------------------------------------------

std::string distribution_file(const std::vector<std::string>& edges, int run_type = 0,
                              int type = 1) {
    // The defaults give an acceptable distribution; run type 1 with type 0 is the pair refused
    // below as a multicast continuous update. Root is already among the approved users, which lets
    // a test check that the submitting user is not added twice.
    return "[Submit Information]\n" + lines("Distribution list", edges) +
           "Distribution type=" + std::to_string(type) +
           "\n[Id]\nDistribution name=to the shops\n"
           "[Job Scheduling Policy]\nRun Type=" +
           std::to_string(run_type) + "\nRun Option=0\n[Ownership]\n" +
           lines("Approved Users", {"root", "shopadmin"}) + "\xFF";
}

// Recording is off here but a recording directory is still named: an edge without a file of its
// own falls back to it.
const char* kCore =
    "[Replication]\nRemote node=\nTarget dir=/shop/data\n[ID]\nReplication Name=core\n"
    "[RollBack]\nRB enabled=FALSE\nRB recording_dir=/rec\n\xFF";

// A distribution request: the named files, announced by their number.
void add_files(Request& request, const std::vector<std::pair<std::string, std::string>>& named) {
    // The count must come first, and each name directly before its content; the table of bad
    // requests below breaks both orders on purpose.
    request.integer(1002, static_cast<uint32_t>(named.size()));
    for (const auto& [name, content] : named) request.text(1000, name).buffer_file(1001, content);
}

TEST_F(SubmitsTest, ADistributionBringsItsCoreAndOverrideFiles) {
    Request submit;
    submit.code(1).code(132);
    // Only shop1 brings an override, and it holds nothing but the rollback section, so its target
    // directory can only come from the core file.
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
    // The two lists match by position: shop1 pairs with /keep from its override, shop2 with /rec
    // from the core.
    EXPECT_EQ(listed(job, "RB hosts list"), (Lines{"shop1", "shop2"}));
    EXPECT_EQ(listed(job, "RB recording dirs"), (Lines{"/keep", "/rec"}));
    // The approved users were sent in job.cf and are expected in the core file of the job
    // directory.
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
        // A function instead of a list of files, because some rows need messages that add_files
        // cannot produce, such as a name before the count.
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
             // The count sent is 2, so these two files complete the request and the third name is
             // the one refused.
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
             // Edge names turn into file names in the job directory, as shop1 does with shop1.cf,
             // so a name with path parts must be refused.
             add_files(r, {{"job.cf", distribution_file({"../../etc/x"})}, {"core.cf", kCore}});
         },
         "../../etc/x"},
        {"recording inside the target",
         [](Request& r) {
             // The override names no target itself. /shop/data/rec lies inside the core's
             // /shop/data, so the clash shows only once the two files are combined.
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
        // Checked inside the loop so that a directory left behind is reported under the row that
        // caused it.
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
        // The "archive" part of the path matters: the same job under "active" is refused as not
        // completed.
        archived = store.path() + "/archive/55";
        fs::create_directories(archived);
        answer_original(256, 2, "", archived);
        // shop1 is listed twice, with /r1 and /r3, as an edge that kept two recordings; hosts and
        // directories pair up by position.
        vxtest::write_file(archived + "/job.cf",
                           "[Times]\nSubmit time=1650000000\n[RollBack]\nRB enabled=TRUE\n" +
                               lines("RB hosts list", {"shop1", "shop2", "shop1"}) +
                               lines("RB recording dirs", {"/r1", "/r2", "/r3"}) + "\xFF");
        vxtest::write_file(archived + "/core.cf",
                           "[Replication]\nTarget dir=/shop/data\n[RollBack]\nRB "
                           "recording_dir=/rec\n\xFF");
        // Target directory and user differ from the core's, so a test can tell which file a value
        // came from. shop2 deliberately has no such file.
        vxtest::write_file(archived + "/shop1.cf",
                           "[Replication]\nTarget dir=/shop1/data\n[Zephlane Qualifiers]\nUser "
                           "Name=shopper\n\xFF");
    }

    // Submits a rollback of distribution 55 for the given edges and returns the failure text. An
    // empty list is sent as a list without values, which asks for the original's full list of
    // edges.
    std::string submit_rollback(const std::vector<std::string>& edges) {
        Request submit;
        submit.code(1).code(137);
        add_files(submit,
                  {{"job.cf", "[General]\nName=undo shops\n[Original Job Info]\nOriginal job=55\n" +
                                  lines("Distribution list", edges) +
                                  "[Application]\nApplication Type=128\n\xFF"},
                   {"erb.cf", "[General]\nName=edge undo\n\xFF"}});
        Answer answer;
        std::string failure = run(submit, answer);
        // The answer codes are checked only after success. They use EXPECT because the fatal
        // ASSERT forms cannot be used in a function that returns a value.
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
    // Asking for shop1 picks positions one and three of the host list, hence /r1 and /r3 but not
    // shop2's /r2.
    EXPECT_EQ(listed(job, "Recording dir list"), (Lines{"/r1", "/r3"}));
    EXPECT_THAT(job, HasSubstr("Org Submit Time=1650000000"));
    EXPECT_THAT(job, HasSubstr("Submit User=root"));
    EXPECT_THAT(job, Not(HasSubstr("[Application]")));
    std::string edge = vxtest::read_file(directory + "/shop1.cf");
    EXPECT_THAT(edge, HasSubstr("Satellite=shop1"));
    // The edge keeps its own target, while erb.cf, which was sent without one, takes the core's.
    EXPECT_THAT(edge, HasSubstr("Target dir=/shop1/data"));
    EXPECT_THAT(edge, HasSubstr("User=shopper"));
    EXPECT_THAT(vxtest::read_file(directory + "/erb.cf"), HasSubstr("Target dir=/shop/data"));
    std::string sched = submitted_file();
    EXPECT_THAT(sched, HasSubstr("/spreadrevert"));
    EXPECT_THAT(sched, HasSubstr("Rollback Source=55"));

    // With no edges named, the original's list comes back unchanged, its duplicate included, so it
    // still lines up with the three directories.
    ASSERT_EQ(submit_rollback({}), "");
    directory = submitted_dir();
    job = vxtest::read_file(directory + "/job.cf");
    EXPECT_EQ(listed(job, "Distribution list"), (Lines{"shop1", "shop2", "shop1"}));
    EXPECT_EQ(listed(job, "Recording dir list"), (Lines{"/r1", "/r2", "/r3"}));
    EXPECT_FALSE(fs::exists(directory + "/shop2.cf")) << "the original kept no file for it";
}

TEST_F(DistributionRollbackTest, RefusesUnknownEdgesAndDistributionsNotArchived) {
    EXPECT_THAT(submit_rollback({"shop9"}), HasSubstr("In consistent in edges rollback list"));
    // Four names are more than the three entries the original recorded, and none of them is in its
    // list.
    EXPECT_THAT(submit_rollback({"a", "b", "c", "d"}),
                HasSubstr("In consistent in edges rollback list"));
    std::string active = store.path() + "/active/55";
    fs::create_directories(active);
    // State and type stay as in the accepted case; what changes is the directory, now under
    // "active" and empty.
    answer_original(256, 2, "", active);
    EXPECT_THAT(submit_rollback({}), HasSubstr("Rollback can be executed only on completed jobs"));
    EXPECT_EQ(leftover_dirs(), 0);
    EXPECT_EQ(submits.load(), 0);
}

}  // namespace
