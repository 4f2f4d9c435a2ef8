// Stage 6: the producers' parameter files, the ignore lists and the
// snapshots themselves, with the real producer on both sides: the
// satellite is a scripted connection server that runs it on this host.
#include <gtest/gtest.h>
#include <keytables.h>
#include <nodelink.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fake_hub.h"
#include "in_process.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

using nltest::Answer;
using nltest::FakeHub;
using nltest::Request;

std::string unquoted(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

int run_program(const std::string& image, const std::string& parameter) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(image.c_str()), const_cast<char*>(parameter.c_str()),
                    nullptr};
    if (posix_spawn(&pid, image.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Stage6 : public jobtest::InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        nodelink_init();
        std::string root = job_.root();
        for (const char* dir :
             {"install/temp", "install/common", "sat/bin", "satjob", "src/sub", "dst"})
            fs::create_directories(root + "/" + dir);
        fs::create_symlink(JOBENGINE_SNAPSHOTTER, root + "/install/common/snapshotter");
        fs::create_symlink(JOBENGINE_SNAPSHOTTER, root + "/sat/bin/snapshotter");
        std::ofstream(root + "/src/a.txt") << "alpha";
        std::ofstream(root + "/src/sub/b.txt") << "beta";
        std::ofstream(root + "/dst/a.txt") << "old";
        ASSERT_EQ(core_report_init(), 1);
        set_local_machine_name();
        serve_as_satellite();
        job_.set_text(jcf::kRemoteNode, "127.0.0.1");
        job_.set_bool(jcf::kUseAlternatePorts, true);
        job_.set_int(jcf::kSatelliteInfoPort, hub_.port());
        job_.set_text(jcf::kLocalOS, "Unix");
        job_.set_text(jcf::kRemoteOS, "Unix");
        job_.set_text(jcf::kWorkingMode, "Unix");
        job_.set_text(jcf::kSourceDir, root + "/src");
        job_.set_text(jcf::kTargetDir, root + "/dst");
        job_.set_text(jcf::kRemoteVantorixDir, root + "/sat");
        job_.set_text(jcf::kRemoteDir, root + "/satjob");
        job_.set_text(jcf::kRemoteDirInControllerFormat, root + "/satjob");
        // The parameter files go to the satellite's job directory.
        jobengine_get_stage_ops()->general_upload_file = [](conf_handle* job, const char* name,
                                                            int) {
            char* remote = nullptr;
            conf_get_string_field_by_const(job, jcf::kRemoteDir, &remote);
            std::error_code error;
            fs::copy_file(std::string(get_local_job_dir()) + "/" + name,
                          std::string(remote) + "/" + name, fs::copy_options::overwrite_existing,
                          error);
            return error ? 0 : 1;
        };
    }

    void serve_as_satellite() {
        hub_.on(13, 910, [](const Request&, Answer& a) { a.success().code(578); });
        hub_.on(13, 188, [this](const Request& r, Answer& a) {
            ++producer_runs_;
            int code = run_program(r.find(189)->bytes, unquoted(r.find(190)->bytes));
            if (code == 0)
                a.success().code(214);
            else
                a.error("producer failed");
        });
        hub_.on(13, 196, [](const Request& r, Answer& a) {
            a.success().b(216, fs::exists(r.find(197)->bytes) ? 1 : 0);
        });
        hub_.on(13, 1405, [](const Request& r, Answer& a) {
            a.success().att_named(1105, r.find(183, 0)->bytes, r.find(183, 1)->bytes);
        });
    }

    bool stage() {
        return core_build_filter_param_files(job_.job()) &&
               build_param_files_for_snapshotters(job_.job()) && core_snapshotters(job_.job());
    }

    std::map<int32_t, std::string> params(const char* name) {
        conf_handle* file = nullptr;
        conf_allocate_handle(&file);
        conf_set_table(file, ML_get_CommandFileTable(), ML_get_Num_CommandFile());
        conf_set_table(file, ML_get_UlCommandFileTable(), ML_get_Ul_Num_CommandFile());
        EXPECT_EQ(conf_read_file_to_handle(file, job_.path(name).c_str()), 1);
        char* buffer = nullptr;
        int length = 0;
        conf_write_buffer(file, &buffer, &length);
        std::map<int32_t, std::string> values;
        std::string text(buffer, length);
        conf_free_buffer(&buffer);
        conf_free_handle(&file);
        values[0] = text;
        return values;
    }
    std::string file_text(const char* name) { return params(name)[0]; }
    std::string report() { return job_.read("report.log"); }

    FakeHub hub_;
    int producer_runs_ = 0;
};

TEST_F(Stage6, BothSnapshotsOfALinuxPair) {
    ASSERT_TRUE(stage()) << report() << err_get_error_msg();
    std::string controller = job_.read("controller_list.rpl");
    std::string satellite = job_.read("satellite_list.rpl");
    EXPECT_NE(controller.find("sub/b.txt"), std::string::npos) << controller;
    EXPECT_NE(satellite.find("a.txt"), std::string::npos) << satellite;
    EXPECT_EQ(satellite.find("sub"), std::string::npos);
    EXPECT_TRUE(job_.exists("controller_ignore_list.rpl"));
    EXPECT_TRUE(job_.exists("satellite_ignore_list.rpl"));
    EXPECT_NE(report().find("Starting Controller and Satellite snapshot generation\n"),
              std::string::npos);
    EXPECT_NE(report().find("Finished Controller and Satellite snapshot generation\n"),
              std::string::npos);
    EXPECT_FALSE(job_.get_bool(jcf::kSatelliteListReady));
    EXPECT_GT(job_.get_int(jcf::kListsTime), 0);
    std::string cleanup = job_.read("local_cleanup.rpl");
    EXPECT_NE(cleanup.find(job_.path("satellite_list.rpl")), std::string::npos);
}

// The comparison of the producer's own lists of two trees.
TEST_F(Stage6, ProducersListsCompareIntoPictureLists) {
    std::ofstream(job_.root() + "/dst/gone.txt") << "x";
    ASSERT_TRUE(stage()) << report();
    int stage_value = 0;
    ASSERT_EQ(core_compare_lists(job_.job(), &stage_value), 1) << report();
    EXPECT_EQ(job_.read("source_action.rpl"), "R F 5 a.txt\nT F 4 sub/b.txt\nT D 0 sub\n");
    EXPECT_EQ(job_.read("target_action.rpl"), "A F 1 gone.txt\n");
}

TEST_F(Stage6, ResumedStageFetchesWithoutRunningTheRemoteProducer) {
    ASSERT_TRUE(stage()) << report();
    EXPECT_EQ(producer_runs_, 1);
    job_.set_bool(jcf::kSatelliteListReady, true);
    ASSERT_EQ(core_snapshotters(job_.job()), 1) << report();
    EXPECT_EQ(producer_runs_, 1);
}

TEST_F(Stage6, ParameterFilesOfALinuxPair) {
    job_.set_text(jcf::kFileSpecs, "a,b");
    job_.set_bool(jcf::kAllFiles, false);
    job_.set_bool(jcf::kPreserveUNIXFilePermissionChange, true);
    job_.set_bool(jcf::kReplicateExtendedAttributes, true);
    job_.set_text(jcf::kRemoteNode, "127.0.0.1");
    ASSERT_TRUE(core_build_filter_param_files(job_.job()) &&
                build_param_files_for_snapshotters(job_.job()))
        << report();
    std::string controller = file_text("con_params.rpl");
    std::string satellite = file_text("sat_params.rpl");
    for (const std::string& text : {controller, satellite}) {
        EXPECT_NE(text.find("time_format=Unix"), std::string::npos) << text;
        EXPECT_NE(text.find("case_sensitive=TRUE"), std::string::npos);
        EXPECT_NE(text.find("write_UNIX_security=13"), std::string::npos);
        EXPECT_NE(text.find("Support Unicode=TRUE"), std::string::npos);
        EXPECT_NE(text.find("separator=\\"), std::string::npos);
    }
    EXPECT_NE(controller.find("controller_list.rpl"), std::string::npos);
    EXPECT_NE(satellite.find(job_.root() + "/satjob/satellite_list.rpl"), std::string::npos);
    EXPECT_NE(satellite.find(job_.root() + "/satjob/satellite_ignore_list.rpl"), std::string::npos);
}

// The job's rule for an item that cannot be listed, on both sides; a
// continuous-update job never stops at one (it is left out and reported).
TEST_F(Stage6, ParameterFilesCarryTheMakelistRule) {
    job_.set_text(jcf::kRemoteNode, "127.0.0.1");
    for (bool continuous : {false, true}) {
        for (bool abort : {false, true}) {
            SCOPED_TRACE(std::string(continuous ? "continuous" : "plain") +
                         (abort ? ", abort" : ", go on"));
            job_.set_bool(jcf::kRealTimeEnabled, continuous);
            job_.set_bool(jcf::kAbortSnapshotterOnError, abort);
            ASSERT_TRUE(core_build_filter_param_files(job_.job()) &&
                        build_param_files_for_snapshotters(job_.job()))
                << report();
            const char* expected = abort && !continuous ? "abort_on_makelist_error=TRUE"
                                                        : "abort_on_makelist_error=FALSE";
            for (const char* name : {"con_params.rpl", "sat_params.rpl"}) {
                std::string text = file_text(name);
                EXPECT_NE(text.find(expected), std::string::npos) << name << "\n" << text;
            }
        }
    }
}

TEST_F(Stage6, UploadWithASatelliteListIsALogicError) {
    job_.set_int(jcf::kListSource, 4);
    EXPECT_EQ(build_param_files_for_snapshotters(job_.job()), 0);
    EXPECT_NE(
        report().find("Logic error: User specified source list on Satellite in an Upload Job\n"),
        std::string::npos);
}

struct SortCase {
    const char* name;
    const char* mode;
    const char* input;
    const char* output;  // nullptr: the sort fails
};

void PrintTo(const SortCase& c, std::ostream* out) {
    *out << c.name;
}

class IgnoreSort : public jobtest::InProcess, public ::testing::WithParamInterface<SortCase> {};
class IgnoreSortMessage : public jobtest::InProcess {};

TEST_P(IgnoreSort, InTheComparisonsOrder) {
    const SortCase& c = GetParam();
    job_.write("ignore.rpl", c.input);
    int result = sort_and_replace_ignore_file(job_.path("ignore.rpl").c_str(), c.mode);
    if (!c.output) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(job_.read("ignore.rpl"), c.input) << "a failed sort keeps the list";
        return;
    }
    ASSERT_EQ(result, 1) << err_get_error_msg();
    EXPECT_EQ(job_.read("ignore.rpl"), c.output);
}

// Between two Unix hosts the lists separate elements with "/"; otherwise "\".
const SortCase kSortCases[] = {
    {"EntryUnderAnIgnoredDirectoryGoes", "Unix", "a f a/b\na d a\n", "a d a\n"},
    {"EntryUnderAnIgnoredNtDirectoryGoes", "Cross", "a f a\\b\na d a\n", "a d a\n"},
    {"LongerNameStays", "Unix", "a f ab\na f a\n", "a f a\na f ab\n"},
    {"MergeOrderNotStrcmp", "Unix", "a f a.txt\na f a/b\n", "a f a/b\na f a.txt\n"},
    {"MergeOrderOfNtNames", "Windows NT", "a f a.txt\na f a\\b\n", "a f a\\b\na f a.txt\n"},
    {"BackslashIsACharacterOnUnix", "Unix", "a f a\\b\na d a\n", "a d a\na f a\\b\n"},
    {"UnixIsCaseSensitive", "Unix", "a f a\na f B\n", "a f B\na f a\n"},
    {"WindowsIsNot", "Windows NT", "a f B\na f a\n", "a f a\na f B\n"},
    {"AnEscapedNameHoldsNothing", "Unix", "a f d\\x01/x\nc u d\\x01\n",
     "c u d\\x01\na f d\\x01/x\n"},
    {"EmptyList", "Unix", "", ""},
    {"EmptyLineFails", "Unix", "a f a\n\na f b\n", nullptr},
    {"ParentReferenceFails", "Unix", "a f ../x\n", nullptr},
    {"RootedNameFails", "Unix", "a f /etc/passwd\n", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Stage6, IgnoreSort, ::testing::ValuesIn(kSortCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused name is shown escaped (the message stays one line) with the
// reason it was refused.
TEST_F(IgnoreSortMessage, NamesTheEntryEscapedAndTheReason) {
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"a f dir/tab\there\n",
         "unsafe entry name <dir/tab\\there> in an ignore list: the name holds a control "
         "character"},
        {"a f bell\x07\x7F\n",
         "unsafe entry name <bell\\x07\\x7F> in an ignore list: the name holds a control "
         "character"},
        {"a f a/../x\n",
         "unsafe entry name <a/../x> in an ignore list: the name climbs out of the base directory"},
        {"a f /etc/passwd\n",
         "unsafe entry name </etc/passwd> in an ignore list: the name is absolute"},
    };
    for (const Case& c : cases) {
        job_.write("ignore.rpl", c.input);
        err_clear_error_stack();
        EXPECT_EQ(sort_and_replace_ignore_file(job_.path("ignore.rpl").c_str(), "Unix"), 0);
        std::string message = err_get_error_msg();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

}  // namespace
