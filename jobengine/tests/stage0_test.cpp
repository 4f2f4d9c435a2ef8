// Stage 0, the write-back of job.cf and the kill lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "in_process.h"
#include "run/job_keys.h"

namespace {

using jobtest::InProcess;

time_t modified(const std::string& path) {
    struct stat facts {};
    stat(path.c_str(), &facts);
    return facts.st_mtime;
}

class Stage0 : public InProcess {};

TEST_F(Stage0, PutsTheRunTimeFieldsBackToTheirStartValues) {
    qualifiers_succeed();
    job_.set_int(jcf::kRBProcessFileIndex, 7);
    job_.set_int(jcf::kMultiStreamsActualNumber, 5);
    job_.set_text(jcf::kRemoteDir, "/old/run");
    job_.set_bool(jcf::kLocalPreExecuted, true);
    ASSERT_EQ(core_init(job_.job()), 1) << err_get_error_msg();
    EXPECT_EQ(job_.get_lines(jcf::kSourceFiles), std::vector<std::string>{"N.A."});
    EXPECT_EQ(job_.get_lines(jcf::kTargetFiles), std::vector<std::string>{"N.A."});
    EXPECT_EQ(job_.get_int(jcf::kRBProcessFileIndex), -1);
    EXPECT_EQ(job_.get_int(jcf::kMultiStreamsActualNumber), 1);
    EXPECT_EQ(job_.get_int(jcf::kRTActualStreamsNum), 1);
    EXPECT_EQ(job_.get_int_list(jcf::kMultiStreamingState), std::vector<int32_t>{0});
    EXPECT_EQ(job_.get_text(jcf::kRemoteDir), "");
    EXPECT_FALSE(job_.get_bool(jcf::kLocalPreExecuted));
    EXPECT_EQ(job_.get_text(jcf::kUniqueId), "job17");
    EXPECT_TRUE(job_.exists("sync_utility.rpl"));
    EXPECT_NE(job_.read("local_cleanup.rpl").find(job_.path("sync_utility.rpl")),
              std::string::npos);
    EXPECT_TRUE(job_.exists("kill_list.rpl"));
    EXPECT_TRUE(job_.exists("remote_kill_list.cf"));
}

TEST_F(Stage0, ContinuousUpdateJobsAreNeverConfirmed) {
    qualifiers_succeed();
    job_.set_bool(jcf::kRealTimeEnabled, true);
    job_.set_bool(jcf::kConfirm, true);
    ASSERT_EQ(core_init(job_.job()), 1);
    EXPECT_FALSE(job_.get_bool(jcf::kConfirm));
}

TEST_F(Stage0, CompressionPowerOrNormalBecomesAP) {
    qualifiers_succeed();
    for (auto [given, kept] : {std::pair{"power", "AP"},
                               {"NORMAL", "AP"},
                               {"Power", "AP"},
                               {"none", "none"},
                               {"LZW", "LZW"}}) {
        job_.set_text(jcf::kCompression, given);
        ASSERT_EQ(core_init(job_.job()), 1);
        EXPECT_EQ(job_.get_text(jcf::kCompression), kept) << given;
    }
}

TEST_F(Stage0, ArchTypeOfAnAdvancedFileSystem) {
    qualifiers_succeed();
    for (auto [arch, advanced] : {std::pair{"5", true}, {"3", true}, {"35", true}, {"4", false}}) {
        job_.set_bool(jcf::kControllerGotAdvancedFSType, false);
        job_.set_registry_text("ArchType", arch);
        ASSERT_EQ(core_init(job_.job()), 1);
        EXPECT_EQ(job_.get_bool(jcf::kControllerGotAdvancedFSType), advanced) << arch;
    }
}

TEST_F(Stage0, KillListsThatCannotBeMadeDoNotFailTheStage) {
    qualifiers_succeed();
    std::filesystem::create_directory(job_.path("kill_list.rpl"));
    EXPECT_EQ(core_init(job_.job()), 1);
}

class WriteBack : public InProcess {};

TEST_F(WriteBack, ModificationTimeAlwaysMovesForward) {
    std::string path = job_.path("job.cf");
    int32_t step = 0;
    ASSERT_EQ(cf_access(job_.job()), 1);
    time_t first = modified(path);
    job_.set_int(jcf::kState, ++step);
    ASSERT_EQ(cf_access(job_.job()), 1);
    EXPECT_EQ(modified(path), first + 1);
    // The clock set back an hour: the file is an hour ahead of now.
    struct utimbuf ahead {};
    ahead.actime = ahead.modtime = time(nullptr) + 3600;
    utime(path.c_str(), &ahead);
    ASSERT_EQ(cf_access(job_.job()), 1);
    EXPECT_EQ(modified(path), ahead.modtime + 1);
    job_.set_int(jcf::kState, ++step);
    ASSERT_EQ(cf_access(job_.job()), 1);
    EXPECT_EQ(modified(path), ahead.modtime + 2);
}

// A save that would write what the file already holds writes nothing (its
// time stays, readers see no change); a file someone else replaced since,
// or a change, is written.
TEST_F(WriteBack, ASaveThatChangesNothingWritesNothing) {
    std::string path = job_.path("job.cf");
    auto inode = [&] {
        struct stat facts {};
        EXPECT_EQ(stat(path.c_str(), &facts), 0);
        return facts.st_ino;
    };
    // The time of the last update is a field: the saves fall in one second.
    time_t start = time(nullptr);
    while (time(nullptr) == start) usleep(10000);
    ASSERT_EQ(cf_access(job_.job()), 1);
    ino_t saved = inode();
    time_t saved_time = modified(path);
    ASSERT_EQ(cf_access(job_.job()), 1);
    if (time(nullptr) != start + 1) GTEST_SKIP() << "the saves did not fall in one second";
    EXPECT_EQ(inode(), saved);
    EXPECT_EQ(modified(path), saved_time);

    std::string text = job_.read("job.cf");
    job_.write("job.cf", "[Job]\n");
    ASSERT_EQ(cf_access(job_.job()), 1);
    EXPECT_EQ(job_.read("job.cf"), text) << "a file replaced from outside is written again";

    job_.set_int(jcf::kState, 7);
    saved = inode();
    ASSERT_EQ(cf_access(job_.job()), 1);
    EXPECT_NE(inode(), saved);
}

TEST_F(WriteBack, FailedWriteStillMovesTheTimeAndIsReported) {
    ASSERT_EQ(core_report_init(), 1);
    std::string path = job_.path("job.cf");
    struct utimbuf ahead {};
    ahead.actime = ahead.modtime = time(nullptr) + 100;
    utime(path.c_str(), &ahead);
    std::filesystem::create_directory(job_.path("job.cf.temp"));
    EXPECT_EQ(cf_access(job_.job()), 0);
    EXPECT_EQ(modified(path), ahead.modtime + 1);
    EXPECT_NE(job_.read("report.log").find("Error updating job configuration file\n"),
              std::string::npos);
}

class KillLists : public InProcess {
  protected:
    std::vector<std::string> ids() {
        conf_handle* list = nullptr;
        conf_allocate_handle(&list);
        conf_set_table(list, get_RemoteKillList(), get_Num_RemoteKillList());
        conf_read_file_to_handle(list, job_.path("remote_kill_list.cf").c_str());
        char** lines = nullptr;
        conf_get_ml_string_field_by_const(list, 101, &lines);
        std::vector<std::string> result;
        for (char** line = lines; line && *line; ++line) result.emplace_back(*line);
        conf_free_handle(&list);
        return result;
    }
};

TEST_F(KillLists, RemoteListKeepsTheSessionAndMovesTheLastEntryIntoAGap) {
    job_.set_text(jcf::kPassword, "s3cret-word");
    ASSERT_EQ(init_remote_kill_list(job_.job()), 1);
    struct stat facts {};
    stat(job_.path("remote_kill_list.cf").c_str(), &facts);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_EQ(job_.read("remote_kill_list.cf").find("s3cret-word"), std::string::npos);
    EXPECT_NE(job_.read("remote_kill_list.cf").find("Timeout=60"), std::string::npos);

    for (const char* id : {"first", "second", "third"}) update_remote_kill_list(id, 5, 1, 0);
    ASSERT_EQ(update_remote_kill_list("first", 5, 1, 1), 1);
    EXPECT_EQ(ids(), (std::vector<std::string>{"third", "second"}));

    std::string before = job_.read("remote_kill_list.cf");
    EXPECT_EQ(update_remote_kill_list("absent", 5, 1, 1), 1);
    EXPECT_EQ(update_remote_kill_list("third", 4, 1, 1), 1);  // another image type
    EXPECT_EQ(job_.read("remote_kill_list.cf"), before);

    update_remote_kill_list("second", 5, 1, 0);
    update_remote_kill_list("second", 5, 1, 1);
    EXPECT_EQ(ids(), (std::vector<std::string>{"third", "second"}));
}

TEST_F(KillLists, NewRunEmptiesBothLists) {
    ASSERT_EQ(init_remote_kill_list(job_.job()), 1);
    update_remote_kill_list("old", 5, 1, 0);
    ASSERT_EQ(init_remote_kill_list(job_.job()), 1);
    ASSERT_EQ(init_local_kill_list(), 1);
    EXPECT_TRUE(ids().empty());
}

}  // namespace
