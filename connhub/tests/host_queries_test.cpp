// The queries consoles browse with: directory trees and drives here or
// through a satellite (this same server plays it), the satellite's facts,
// the hosts list, and the job queries that go through the scheduler (played
// from a script): preview lists, full details, directories and reports.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "fake_scheduler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "plantables.h"

namespace {

using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;
using hubtest::run;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

class HostQueriesTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    vxtest::TempDir files;
    std::string job_dir;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        server = std::make_unique<hubtest::Server>();
        job_dir = install.path("store/4711");
        fs::create_directories(job_dir);
        scheduler.on(SA_REQ_JOB_DIR, [this](const vxtest::Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_JOB_DIR);
            vxtest::Answer(answer).boolean(1, true).text(2, job_dir.c_str());
            return true;
        });
    }

    std::unique_ptr<Client> connect(int minor = 27) {
        return hubtest::log_on(server->port(), files.path(), 1, "root", minor);
    }

    // The credentials with which this server reaches itself as a satellite.
    std::string satellite() {
        return "[Replication]\nRemote node=127.0.0.1\n[Zephlane Qualifiers]\nUser Name=root\n"
               "Satellite info Port=" +
               std::to_string(server->port()) + "\n\xFF";
    }
};

struct TreeEntry {
    std::string name;
    uint32_t depth;
    uint32_t kind;
    std::string size;
    bool has_children;
};

// The entries of a files-list answer after 1 and 201.
std::vector<TreeEntry> tree_of(Answer& answer, int16_t kind_code) {
    EXPECT_EQ(answer.code(), 201);
    EXPECT_EQ(answer.code(), kind_code);
    EXPECT_EQ(answer.code(), 242);
    uint32_t count = answer.integer();
    std::vector<TreeEntry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        TreeEntry entry;
        EXPECT_EQ(answer.code(), 280);
        entry.name = answer.text();
        EXPECT_EQ(answer.code(), 281);
        entry.depth = answer.integer();
        EXPECT_EQ(answer.code(), 282);
        entry.kind = answer.integer();
        EXPECT_EQ(answer.code(), 283);
        entry.size = answer.text();
        EXPECT_EQ(answer.code(), 285);
        answer.integer();
        EXPECT_EQ(answer.code(), 288);
        entry.has_children = answer.boolean();
        EXPECT_EQ(answer.code(), 10);
        entries.push_back(entry);
    }
    return entries;
}

void tree_request(Request& request, const std::string& root, int levels, int kind,
                  int follow_links = 0, bool more = false) {
    request.code(2).code(24).text(105, root).integer(106, static_cast<uint32_t>(levels));
    request.integer(107, static_cast<uint32_t>(kind))
        .integer(108, static_cast<uint32_t>(follow_links));
    request.boolean(1501, more);
}

TEST_F(HostQueriesTest, TreesListWhatTheLevelsAndKindsAskFor) {
    std::string root = files.file("tree");
    fs::create_directories(root + "/dir/sub");
    fs::create_directories(root + "/empty");
    vxtest::write_file(root + "/top.txt", "12345");
    vxtest::write_file(root + "/dir/inner.txt", "x");
    fs::create_directory_symlink(root, root + "/dir/loop");
    auto client = connect();
    struct Case {
        int levels;
        int kind;
        int follow;
        std::map<std::string, std::pair<uint32_t, uint32_t>> expected;  // name: depth, kind
    } cases[] = {
        {1, 0, 0, {{"dir", {1, 0}}, {"empty", {1, 0}}}},
        {1, 1, 0, {{"dir", {1, 0}}, {"empty", {1, 0}}, {"top.txt", {1, 1}}}},
        {2, 0, 0, {{"dir", {1, 0}}, {"empty", {1, 0}}, {"dir/sub", {2, 0}}, {"dir/loop", {2, 2}}}},
        // Followed, the link leads back into the walk: not entered again.
        {9, 0, 1, {{"dir", {1, 0}}, {"empty", {1, 0}}, {"dir/sub", {2, 0}}, {"dir/loop", {2, 2}}}},
    };
    for (const Case& c : cases) {
        Request request;
        tree_request(request, root, c.levels, c.kind, c.follow, true);
        Answer answer;
        ASSERT_EQ(run(*client, request, answer), "") << c.levels;
        std::map<std::string, std::pair<uint32_t, uint32_t>> listed;
        for (const TreeEntry& entry : tree_of(answer, 229)) {
            listed[entry.name.substr(root.size() + 1)] = {entry.depth, entry.kind};
            if (entry.name == root + "/top.txt") {
                EXPECT_EQ(entry.size, "5");
            } else if (entry.name == root + "/empty") {
                EXPECT_FALSE(entry.has_children);
            } else if (entry.name == root + "/dir") {
                EXPECT_TRUE(entry.has_children);
            }
        }
        EXPECT_EQ(listed, c.expected) << "levels " << c.levels << " kind " << c.kind;
    }

    Request empty;
    tree_request(empty, root + "/empty", 1, 1);
    Answer none;
    ASSERT_EQ(run(*client, empty, none), "");
    EXPECT_TRUE(tree_of(none, 229).empty());
    Request missing;
    tree_request(missing, root + "/nowhere", 1, 1);
    Answer refused;
    EXPECT_THAT(run(*client, missing, refused), HasSubstr("failed to retrieve files tree under"));
}

TEST_F(HostQueriesTest, OldConsolesGetEightThousandEntriesAtMost) {
    std::string root = files.file("big");
    fs::create_directories(root);
    for (int i = 0; i < 8001; ++i) vxtest::write_file(root + "/f" + std::to_string(i), "");
    for (int minor : {22, 23}) {
        auto client = connect(minor);
        Request request;
        tree_request(request, root, 1, 1);
        Answer answer;
        std::string failure = run(*client, request, answer);
        if (minor == 22) {
            EXPECT_THAT(failure, HasSubstr("Retrieving an unlimited tree size"));
        } else {
            ASSERT_EQ(failure, "");
            EXPECT_EQ(tree_of(answer, 229).size(), 8001u);
        }
    }
}

TEST_F(HostQueriesTest, DrivesHereAndThroughASatellite) {
    auto client = connect();
    struct Case {
        int16_t sub_code;
        bool mask_given;
        uint32_t mask;
        bool credentials;
        int expected;  // drives, or -1 for a refusal
    } cases[] = {
        {23, false, 0, false, 1}, {23, true, 1, false, 0},    {23, true, 2, true, 1},
        {1506, true, 2, true, 1}, {1506, true, 2, false, -1},
    };
    for (const Case& c : cases) {
        Request request;
        request.code(2).code(c.sub_code);
        if (c.mask_given) request.integer(1521, c.mask);
        if (c.credentials) request.bytes(1502, satellite());
        Answer answer;
        std::string failure = run(*client, request, answer);
        if (c.expected < 0) {
            EXPECT_THAT(failure, HasSubstr("failed to retrieve drives."));
            continue;
        }
        ASSERT_EQ(failure, "") << c.sub_code;
        EXPECT_EQ(answer.code(), 201);
        EXPECT_EQ(answer.code(), c.sub_code == 23 ? 224 : 1507);
        EXPECT_EQ(answer.code(), 241);
        ASSERT_EQ(answer.integer(), static_cast<uint32_t>(c.expected));
        if (c.expected == 1) {
            EXPECT_EQ(answer.code(), 276);
            EXPECT_EQ(answer.text(), "/");
            EXPECT_EQ(answer.code(), 277);
            EXPECT_EQ(answer.integer(), 3u);
        }
    }
}

TEST_F(HostQueriesTest, ASatellitesTreeVersionAndFacts) {
    auto client = connect();
    std::string root = files.file("far");
    fs::create_directories(root + "/a");
    Request tree;
    tree.code(2).code(1500).text(105, root).integer(106, 1).integer(107, 1).bytes(1502,
                                                                                  satellite());
    Answer listed;
    ASSERT_EQ(run(*client, tree, listed), "");
    auto entries = tree_of(listed, 1040);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, root + "/a");

    Request version;
    version.code(2).code(1503).bytes(1502, satellite());
    Answer versioned;
    ASSERT_EQ(run(*client, version, versioned), "");
    EXPECT_EQ(versioned.code(), 201);
    EXPECT_EQ(versioned.code(), 1504);
    EXPECT_EQ(versioned.code(), 1505);
    EXPECT_EQ(versioned.text(), "2.027000");

    Request info;
    info.code(2).code(1508).bytes(1502, satellite());
    Answer facts;
    ASSERT_EQ(run(*client, info, facts), "");
    EXPECT_EQ(facts.code(), 201);
    EXPECT_EQ(facts.code(), 1509);
    std::string text = facts.bytes();
    EXPECT_THAT(text, HasSubstr("Remote OS=Unix"));
    EXPECT_THAT(text, HasSubstr("Remote Vantorix version=2027"));
}

TEST_F(HostQueriesTest, MetabaseRequestsSayWhyThisHostHasNoMetabase) {
    auto client = connect();
    for (bool remote : {false, true}) {
        Request allowing;
        allowing.code(2).code(1052);
        if (remote) allowing.bytes(1502, satellite());
        Answer answer;
        ASSERT_EQ(run(*client, allowing, answer), "") << remote;
        EXPECT_EQ(answer.code(), 1053);
        EXPECT_EQ(answer.code(), 1054);
        EXPECT_FALSE(answer.boolean());
        EXPECT_EQ(answer.code(), 252);
        std::string reason = answer.text();
        // Only the host's own check says why; a satellite's answer carries no reason.
        if (!remote) {
            EXPECT_THAT(reason, HasSubstr("Scripting Host"));
        }

        Request browse;
        browse.code(2).code(1050);
        if (remote) browse.bytes(1502, satellite());
        Answer refused;
        EXPECT_THAT(run(*client, browse, refused),
                    HasSubstr(remote ? "failed to browse IIS metabase on remote."
                                     : "failed to retrieve IIS Metabase file."));
    }
}

TEST_F(HostQueriesTest, HostsAndTheScheduler) {
    auto client = connect();
    Request hosts;
    hosts.code(2).code(22);
    Answer none;
    ASSERT_EQ(run(*client, hosts, none), "");
    EXPECT_EQ(none.code(), 201);
    EXPECT_EQ(none.code(), 223);
    EXPECT_EQ(none.code(), 270);
    EXPECT_EQ(none.integer(), 0u);

    scheduler.on(SA_REQ_PING, [](const vxtest::Request&, cvm_message* answer) {
        return vxtest::FakeScheduler::status(answer, true);
    });
    Request up;
    up.code(2).code(135);
    Answer connected;
    ASSERT_EQ(run(*client, up, connected), "");
    EXPECT_EQ(connected.code(), 201);
    EXPECT_EQ(connected.code(), 315);
    EXPECT_EQ(connected.code(), 316);
    EXPECT_EQ(connected.integer(), 1u);
}

TEST_F(HostQueriesTest, PreviewListsSpeakTheConsolesLanguage) {
    vxtest::write_file(job_dir + "/source_action.rpl", "R one\nT two\n");
    vxtest::write_file(job_dir + "/target_action.rpl", "D three\n");
    for (int minor : {26, 27}) {
        auto client = connect(minor);
        Request request;
        request.code(2).code(28).text(65, "4711");
        Answer answer;
        ASSERT_EQ(run(*client, request, answer), "");
        EXPECT_EQ(answer.code(), 201);
        EXPECT_EQ(answer.code(), 227);
        EXPECT_EQ(vxtest::read_file(answer.attachment()),
                  minor == 26 ? "T one\nT two\n" : "R one\nT two\n");
        EXPECT_EQ(answer.code(), 228);
        EXPECT_EQ(vxtest::read_file(answer.attachment()), "D three\n");
    }
    auto client = connect();
    Request xml;
    xml.code(2).code(28).text(65, "4711").boolean(1041, true);
    Answer missing;
    std::string failure = run(*client, xml, missing);
    EXPECT_THAT(failure, HasSubstr("cannot retrieve file name [param source]"));
    EXPECT_THAT(failure, HasSubstr("failed to retrieve preview list for job <4711>."));
}

TEST_F(HostQueriesTest, JobDetailsDirectoriesAndReports) {
    vxtest::write_file(job_dir + "/job.cf", "[Replication]\nRemote node=far\n");
    vxtest::write_file(job_dir + "/transfer.log", "all went well\n");
    int application_type = 1;
    scheduler.on(SA_REQ_DETAILS, [&](const vxtest::Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_DETAILS);
        std::string details = "[Job State]\nState=256\n[Application]\nApplication Type=" +
                              std::to_string(application_type) + "\n";
        vxtest::Answer(answer).boolean(1, true).binary(2, details).integer(3, 1700000000);
        return true;
    });
    auto client = connect();
    for (int level : {1, 2}) {
        Request request;
        request.code(2).code(21).text(65, "4711").integer(90, static_cast<uint32_t>(level));
        Answer answer;
        ASSERT_EQ(run(*client, request, answer), "");
        EXPECT_EQ(answer.code(), 201);
        EXPECT_EQ(answer.code(), 221);
        EXPECT_EQ(answer.code(), 222);
        std::string details = answer.bytes();
        EXPECT_THAT(details, HasSubstr("Remote node=far"));
        EXPECT_THAT(details, HasSubstr(level == 2 ? "State=256" : "State=3"))
            << "level 2 keeps the scheduler's state mask";
    }
    application_type = 16;
    Request distribution;
    distribution.code(2).code(21).text(65, "4711").integer(90, 1);
    Answer refused;
    EXPECT_THAT(run(*client, distribution, refused),
                HasSubstr("Job <4711> is not a replication job"));

    Request dirname;
    dirname.code(2).code(223).text(65, "4711");
    Answer named;
    ASSERT_EQ(run(*client, dirname, named), "");
    EXPECT_EQ(named.code(), 201);
    EXPECT_EQ(named.code(), 236);
    EXPECT_EQ(named.code(), 280);
    EXPECT_EQ(named.text(), job_dir);

    struct Case {
        std::string kind;
        const char* refusal;
    } reports[] = {
        {"transfer.log", nullptr},
        {"missing.log", "report <"},
        {"../store/4711/transfer.log", "report <../store/4711/transfer.log> does not exist"},
    };
    for (const auto& c : reports) {
        Request request;
        request.code(2).code(25).text(65, "4711").text(109, c.kind);
        Answer answer;
        std::string failure = run(*client, request, answer);
        if (c.refusal == nullptr) {
            ASSERT_EQ(failure, "");
            EXPECT_EQ(answer.code(), 201) << "a query answer";
            EXPECT_EQ(answer.code(), 225);
            EXPECT_EQ(vxtest::read_file(answer.attachment()), "all went well\n");
        } else {
            EXPECT_THAT(failure, HasSubstr(c.refusal)) << c.kind;
        }
    }
}

TEST_F(HostQueriesTest, TheSatellitesJobDirectories) {
    fs::create_directories(install.path("satellite/jobs/job_1"));
    fs::create_directories(install.path("satellite/jobs/job_2"));
    auto client = connect();
    Request request;
    request.code(2).code(39);
    Answer answer;
    ASSERT_EQ(run(*client, request, answer), "");
    EXPECT_EQ(answer.code(), 237);
    std::string listed = vxtest::read_file(answer.attachment());
    EXPECT_THAT(listed, HasSubstr("job_1"));
    EXPECT_THAT(listed, HasSubstr("job_2"));
}

}  // namespace
