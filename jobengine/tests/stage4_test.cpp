// Stage 4's directories, the eraser files and the satellite's clean-up,
// against a scripted connection server and the test scheduler.
#include <gtest/gtest.h>
#include <nodelink.h>
#include <plantables.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "fake_hub.h"
#include "fake_scheduler.h"
#include "in_process.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

namespace {

using nltest::Answer;
using nltest::FakeHub;
using nltest::Request;

class Stage4 : public jobtest::InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        nodelink_init();
        fs::create_directories(job_.root() + "/install/temp");
        fs::create_directories(job_.root() + "/install/eraser");
        ASSERT_EQ(core_report_init(), 1);
        set_local_machine_name();
        hub_.on(13, 910, [](const Request&, Answer& a) { a.success().code(578); });
        hub_.on(13, 210, [this](const Request& r, Answer& a) {
            made_.push_back(r.find(211) ? r.find(211)->bytes : "");
            a.success();
        });
        hub_.on(13, 196, [this](const Request& r, Answer& a) {
            std::string name = r.find(197) ? r.find(197)->bytes : "";
            a.success().b(216, existing_.count(name) ? 1 : 0);
        });
        job_.set_text(jcf::kRemoteNode, "127.0.0.1");
        job_.set_bool(jcf::kUseAlternatePorts, true);
        job_.set_int(jcf::kSatelliteInfoPort, hub_.port());
        job_.set_text(jcf::kUserName, "satuser");
        job_.set_text(jcf::kPassword, "s3cret-pass");
        job_.set_text(jcf::kRemoteOS, "Unix");
        job_.set_text(jcf::kLocalOS, "Unix");
        job_.set_text(jcf::kRemoteVantorixDir, "");
        job_.set_text(jcf::kRemoteVantorixDir13, "/prod");
        job_.set_text(jcf::kRemoteVantorixDir13InControllerFormat, "/prod");
        job_.set_text(jcf::kRemoteDir, "");
        jobengine_get_stage_ops()->check_transfer_engine = [](conf_handle*, int* engine) {
            *engine = 1;
            return 1;
        };
    }
    std::string report() { return job_.read("report.log"); }
    std::string node() { return get_local_machine_name(); }

    FakeHub hub_;
    std::vector<std::string> made_;
    std::set<std::string> existing_;
};

TEST_F(Stage4, RemoteJobDirectoryAndItsEraserFile) {
    ASSERT_EQ(core_make_remote_working(job_.job()), 1) << report() << err_get_error_msg();
    std::string remote_dir = job_.get_text(jcf::kRemoteDir);
    std::regex form("/prod/satellite/jobs/" + node() + "_satuser_job17_[0-9]{1,4}");
    EXPECT_TRUE(std::regex_match(remote_dir, form)) << remote_dir;
    EXPECT_EQ(job_.get_text(jcf::kRemoteDirInControllerFormat), remote_dir);
    EXPECT_EQ(job_.get_text(jcf::kUsedRemoteTempDirectory), remote_dir + "/temp");
    // "Create Target" is on by default: the missing target first.
    ASSERT_EQ(made_.size(), 2u);
    EXPECT_EQ(made_[0], "/srv/dst");
    EXPECT_EQ(made_[1], remote_dir + "/temp");

    std::string eraser = job_.path("job17_remote_job_dir_temp_dir.erase");
    struct stat facts {};
    ASSERT_EQ(stat(eraser.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    std::string text = job_.read("job17_remote_job_dir_temp_dir.erase");
    EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
    EXPECT_NE(text.find(remote_dir), std::string::npos);
    // The copy's name in the eraser directory, which every account writes
    // in, is not one another account could foresee and take first.
    std::regex unique("Unique File Name=[^\n]*/job17_[0-9]+_[0-9a-f]{16}_temp_dir\\.erase");
    EXPECT_TRUE(std::regex_search(text, unique)) << text;

    std::string local_temp = job_.path("temp");
    ASSERT_EQ(stat(local_temp.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    EXPECT_NE(job_.read("local_cleanup.rpl").find(local_temp), std::string::npos);

    // A second stage 4 of the job only refreshes the eraser file's time.
    std::string first = text.substr(text.find("Unique File Name"));
    ASSERT_EQ(core_make_remote_working(job_.job()), 1);
    std::string again = job_.read("job17_remote_job_dir_temp_dir.erase");
    EXPECT_EQ(again.substr(again.find("Unique File Name")), first);
}

TEST_F(Stage4, NameWithoutUserAndAnExistingTarget) {
    job_.set_text(jcf::kUserName, "");
    job_.set_bool(jcf::kCreateTarget, true);
    existing_.insert("/srv/dst");
    ASSERT_EQ(core_make_remote_working(job_.job()), 1) << report();
    std::regex form("/prod/satellite/jobs/" + node() + "_job17_[0-9]{1,4}");
    EXPECT_TRUE(std::regex_match(job_.get_text(jcf::kRemoteDir), form));
    EXPECT_EQ(made_.size(), 1u) << "the target existed";
    existing_.clear();
    made_.clear();
    ASSERT_EQ(core_make_remote_working(job_.job()), 1);
    EXPECT_EQ(made_.front(), "/srv/dst");
}

TEST_F(Stage4, UserTempDirectoryOnlyWhenOverwritingAfterCompletion) {
    job_.set_text(jcf::kSatelliteTempDir, "/scratch");
    job_.set_bool(jcf::kOverrideAfterCompletion, false);
    ASSERT_EQ(core_make_remote_working(job_.job()), 1);
    EXPECT_EQ(job_.get_text(jcf::kUserUniqueSatelliteTempDir), "");
    EXPECT_EQ(job_.get_text(jcf::kUsedRemoteTempDirectory), "/scratch");
}

TEST_F(Stage4, EraserFilesOfDirectoriesThatAreGoneGo) {
    set_job_direction(0);
    std::string kept = job_.root() + "/kept";
    fs::create_directories(kept);
    conf_handle* file = nullptr;
    for (auto [name, dir] : {std::pair{"a.erase", kept}, {"b.erase", job_.root() + "/gone"}}) {
        ASSERT_EQ(conf_allocate_handle(&file), 1);
        conf_set_table(file, GetEraserTable(), GetEraserNum());
        conf_set_bool_field_by_const(file, 9, 1);
        conf_set_string_field_by_const(file, 12, dir.c_str());
        ASSERT_EQ(conf_write(file, job_.path(name).c_str()), 1);
        conf_free_handle(&file);
    }
    ASSERT_EQ(core_check_for_eraser_files_necessity(job_.job()), 1);
    EXPECT_TRUE(job_.exists("a.erase"));
    EXPECT_FALSE(job_.exists("b.erase"));
}

class Sweep : public Stage4 {
  protected:
    void SetUp() override {
        Stage4::SetUp();
        job_.scheduler().on(SA_REQ_JOB_EXISTS, [](const vxtest::Request& r, cvm_message* answer) {
            const vxtest::Element* id = r.find(1);
            cvm_insert_code(answer, SA_ANS_JOB_EXISTS);
            vxtest::Answer(answer).boolean(1, true).integer(2, id && id->bytes == "18" ? 1 : 0);
            return true;
        });
        jobengine_get_stage_ops()->delete_remote_dir = [](conf_handle*, int) { return 1; };
        job_.set_text(jcf::kRemoteDir, "/prod/satellite/jobs/x");
    }
    void serve_listing(const std::string& listing) {
        job_.write("../listing", listing);
        std::string served = job_.root() + "/listing";
        hub_.on(2, 39, [served](const Request&, Answer& a) { a.success().att(237, served); });
    }
};

TEST_F(Sweep, OnlyOrphansOfThisControllerAndUser) {
    std::string n = node();
    serve_listing(n + "_satuser_17_42\n" + n + "_satuser_18_1\n" + n + "2_satuser_17_3\n" + n +
                  "_satuser2_17_4\n" + n + "_satuser_17_x\n../etc\n");
    ASSERT_EQ(core_clean_remote_general(job_.job()), 1) << err_get_error_msg();
    EXPECT_EQ(job_.read("remote_delete_list.rpl"),
              "remove_recursive_ignore_all\n/prod/satellite/jobs/" + n + "_satuser_17_42\n");
}

TEST_F(Sweep, ErrorLineDeletesNothing) {
    std::string n = node();
    serve_listing(n + "_satuser_17_42\nERROR lister failed\n");
    jobengine_get_stage_ops()->delete_remote_dir = [](conf_handle*, int) {
        ADD_FAILURE() << "nothing is to be deleted";
        return 1;
    };
    EXPECT_EQ(core_clean_remote_general(job_.job()), 1);
    setenv("RUN_CORE_ALONE", "TRUE", 1);
    serve_listing(n + "_satuser_17_42\n");
    EXPECT_EQ(core_clean_remote_general(job_.job()), 1);
    unsetenv("RUN_CORE_ALONE");
    job_.set_bool(jcf::kDebug, true);
    EXPECT_EQ(core_clean_remote_general(job_.job()), 1);
    EXPECT_EQ(core_clean_remote_end(job_.job()), 1);
}

TEST_F(Stage4, JobIdsOfListedNames) {
    set_local_machine_name();
    std::string n = node();
    char id[200];
    struct Case {
        std::string line;
        const char* id;
    } cases[] = {{n + "_satuser_17_42", "17"},
                 {n + "2_satuser_17_42", nullptr},
                 {n + "_satuser2_17_42", nullptr},
                 {n + "_satuser_17_", nullptr},
                 {n + "_satuser__42", nullptr}};
    for (const Case& c : cases) {
        int ok = get_job_id(job_.job(), id, sizeof id, c.line.c_str());
        EXPECT_EQ(ok, c.id ? 1 : 0) << c.line;
        if (c.id) {
            EXPECT_STREQ(id, c.id);
        }
    }
}

}  // namespace
