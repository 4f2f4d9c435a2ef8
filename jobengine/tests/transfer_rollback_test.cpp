// Rollback recording in-process: the recorder's parameter file, the checks
// of stage 3, the eraser files, and the recording step driving the real
// recorder (or a stand-in that dies) as a local child of a download job.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "in_process.h"
#include "run/job_context.h"
#include "run/job_keys.h"
#include "transfer/rollback/rollback.h"

namespace {

namespace fs = std::filesystem;
using jobtest::JobFixture;

// The recorder's rows that the tests read back.
enum : int32_t {
    kDebugFile = 9,
    kDebugMask = 10,
    kCrossPlatform = 14,
    kRecordingType = 16,
    kUniqueDir = 17,
    kNewName = 26,
    kUpdateName = 32,
    kAll = 51,
};

// The eraser table's rows.
enum : int32_t {
    kPassword = 2,
    kNode = 4,
    kDownload = 9,
    kPurgeTime = 10,
    kPurgeList = 11,
    kJobTime = 16,
    kAutoErase = 20,
};

std::string credential(const std::string& unique_id, const std::string& password) {
    char* text = nullptr;
    EXPECT_EQ(keytables_make_job_credential(unique_id.c_str(), password.c_str(), &text), 1);
    std::string credential = text != nullptr ? text : "";
    keytables_free(&text);
    return credential;
}

class Rollback : public jobtest::InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        target_ = job_.root() + "/target";
        records_ = job_.root() + "/records";
        fs::create_directories(target_);
        job_.set_bool(jcf::kRBEnabled, true);
        job_.set_text(jcf::kRBRecordingDir, records_);
        job_.set_int(jcf::kRBPurgeAfter, 1500);
        job_.set_text(jcf::kTargetDir, target_);
        job_.set_text(jcf::kRemoteNode, "sat1");
        job_.set_text(jcf::kRemoteOS, "Unix");
        job_.set_text(jcf::kLocalOS, "Unix");
        job_.set_text(jcf::kRemoteDir, "/sat/jobs/j17");
        job_.set_int(jcf::kSubmitTime, 100);
        job_.set_text(jcf::kSprdId, "");
        job_.set_text(jcf::kReplicationName, "nightly");
        job_.set_bool(jcf::kDebug, false);
        job_.set_text(jcf::kInternalDebugMask, "ff");
        job_.save();
        unsetenv("VX_JOB_FATHER");
        set_local_machine_name();
        set_job_direction(0);
        set_remote_version_from_string(job_.job(), "2.030");
        jobtest::hand_secrets({{"credential", credential("job17", "s3cret")}});
        jobengine::take_secrets_from_environment();
        ASSERT_EQ(core_report_init(), 1);
        // The installation's folder of eraser files.
        fs::create_directories(keytables_get_eraser_dir());
    }
    void TearDown() override {
        unsetenv("VX_JOB_FATHER");
        InProcess::TearDown();
    }

    // The recorder as the engine finds it: in the installation's common folder.
    void install_recorder(const std::string& program) {
        std::string common = keytables_get_common_dir();
        fs::create_directories(common);
        fs::remove(common + "/changelogger");
        fs::create_symlink(program, common + "/changelogger");
    }

    conf_handle* read_cf(const std::string& path, const cf_key_def* rows, int count) {
        conf_handle* file = nullptr;
        EXPECT_TRUE(conf_allocate_handle(&file) && conf_set_table(file, rows, count) &&
                    conf_read_file_to_handle(file, path.c_str()))
            << path << " " << err_get_error_msg();
        return file;
    }
    std::string text_of(conf_handle* file, int32_t key) {
        char* text = nullptr;
        conf_get_string_field_by_const(file, key, &text);
        return text ? text : "";
    }
    int32_t int_of(conf_handle* file, int32_t key) {
        int32_t value = -99;
        conf_get_int_field_by_const(file, key, &value);
        return value;
    }
    std::string unique_dir() const {
        return std::string(get_local_machine_name()) + "_sat1_job17_100";
    }
    std::string eraser_file(const std::string& name) const {
        return std::string(keytables_get_eraser_dir()) + "/" + name;
    }
    std::string report() const { return job_.read("report.log"); }

    // Steps until the recorder's verdict; 4 while it runs.
    int step_to_end() {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int result = 4;
        while (result == 4 && std::chrono::steady_clock::now() < give_up) {
            result = rb_step(job_.job());
            if (result == 4) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return result;
    }

    std::string target_, records_;
};

TEST_F(Rollback, TheParameterFileFollowsTheJob) {
    struct Case {
        const char* name;
        bool debug;
        int action;
        const char* local_os;
        bool all;
        bool new_section, update_section;
    } cases[] = {
        {"no debug, new action", false, 0, "Unix", false, true, false},
        {"debug, both actions", true, 3, "Unix", false, true, true},
        {"update action, cross platform", false, 1, "Windows_NT", false, false, true},
        {"no action, all web sites", false, 7, "Unix", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_unique_id("job17");
        set_local_machine_name();
        set_job_direction(0);
        set_remote_version_from_string(job_.job(), "2.030");
        job_.set_bool(jcf::kDebug, c.debug);
        job_.set_int(jcf::kIIsMetabaseTargetAction, c.action);
        job_.set_text(jcf::kLocalOS, c.local_os);
        job_.set_int(jcf::kIIsMetabaseElementType, 0);
        job_.set_bool(jcf::kWebSiteReplicateAll, c.all);
        job_.set_text(jcf::kIIsMetabaseWebSiteTargetName, "site");
        ASSERT_EQ(rb_param_file(job_.job()), 1) << err_get_error_msg();
        conf_handle* file =
            read_cf(job_.path("recorder_parms.rpl"), GetRolbckRecTable(), GetRolbckRecNum());
        EXPECT_EQ(text_of(file, kDebugFile), c.debug ? job_.dir() + "/recorder.log" : "");
        EXPECT_EQ(text_of(file, kDebugMask), "ff");
        int32_t cross = -1, all = -1;
        conf_get_bool_field_by_const(file, kCrossPlatform, &cross);
        conf_get_bool_field_by_const(file, kAll, &all);
        EXPECT_EQ(cross, std::string(c.local_os) != "Unix");
        EXPECT_EQ(all, c.all);
        std::string name = c.all ? "all Web Sites" : "site";
        EXPECT_EQ(text_of(file, kNewName), c.new_section ? name : "");
        EXPECT_EQ(text_of(file, kUpdateName), c.update_section ? name : "");
        // Without a father or a distribution id, the job's own id.
        EXPECT_EQ(int_of(file, kRecordingType), 0);
        EXPECT_EQ(text_of(file, kUniqueDir), unique_dir());
        EXPECT_EQ(job_.get_text(jcf::kRBUniqueDir), unique_dir());
        EXPECT_EQ(job_.get_text(jcf::kRBSavedJobId), "job17");
        conf_free_handle(&file);
        struct stat facts {};
        ASSERT_EQ(stat(job_.path("recorder_parms.rpl").c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0600u);
    }
}

TEST_F(Rollback, AFathersChildRecordsUnderTheFathersIdAndRefusesPathNames) {
    setenv("VX_JOB_FATHER", "dad9", 1);
    job_.set_bool(jcf::kRealTimeEnabled, true);
    ASSERT_EQ(rb_param_file(job_.job()), 1) << err_get_error_msg();
    EXPECT_EQ(job_.get_int(jcf::kRBSchedType), 2);
    EXPECT_EQ(job_.get_text(jcf::kRBUniqueDir),
              std::string(get_local_machine_name()) + "_sat1_dad9_100");

    // Each part of the name must stay one element: the eraser deletes it.
    for (const char* node : {"../x", "a/b", ".."}) {
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_unique_id("job17");
        set_local_machine_name();
        job_.set_text(jcf::kRemoteNode, node);
        std::remove(job_.path("recorder_parms.rpl").c_str());
        EXPECT_EQ(rb_param_file(job_.job()), 0) << node;
        EXPECT_FALSE(job_.exists("recorder_parms.rpl"));
    }
}

TEST_F(Rollback, ChecksOfStageThree) {
    int valid = -1;
    job_.set_text(jcf::kRBRecordingDir, target_ + "/rec");
    ASSERT_EQ(check_record_definitions(job_.job(), &valid), 1);
    EXPECT_EQ(valid, 0) << "inside the target, also on a Unix satellite";
    EXPECT_NE(std::string(err_get_error_msg()).find("cannot be located in the target"),
              std::string::npos);
    job_.set_text(jcf::kRBRecordingDir, target_ + "Rec");
    ASSERT_EQ(check_record_definitions(job_.job(), &valid), 1);
    EXPECT_EQ(valid, 1);
    job_.set_text(jcf::kRBRecordingDir, "");
    ASSERT_EQ(check_record_definitions(job_.job(), &valid), 1);
    EXPECT_NE(report().find("Rollback is enabled\n"), std::string::npos);
    EXPECT_NE(report().find("Recording directory on target <*NULL*>\n"), std::string::npos);

    EXPECT_EQ(check_record_competability(job_.job()), 1) << "a download records locally";
    set_job_direction(1);
    set_remote_version_from_string(job_.job(), "2.009");
    EXPECT_EQ(check_record_competability(job_.job()), 0);
    EXPECT_NE(report().find("Rollback is not supported by the current Satellite installation.\n"
                            "Please contact support to upgrade.\n"),
              std::string::npos);
    set_remote_version_from_string(job_.job(), "2.010");
    EXPECT_EQ(check_record_competability(job_.job()), 1);
}

bool kind_is(const char* planted, const char* kind) {
    return std::string(planted) == kind;
}

TEST_F(Rollback, EraserFiles) {
    job_.set_int(jcf::kRBPurgeAfter, 0);
    setenv("VX_JOB_FATHER", "dad9", 1);
    ASSERT_EQ(rb_param_file(job_.job()), 1) << err_get_error_msg();
    ASSERT_EQ(create_eraser_param_file(job_.job()), 1) << err_get_error_msg();
    std::string own = eraser_file("job17_100.erase"), fathers = eraser_file("dad9_sat1.erase");
    conf_handle* file = read_cf(own, GetEraserTable(), GetEraserNum());
    EXPECT_EQ(int_of(file, kPurgeTime), 0);
    EXPECT_EQ(text_of(file, kPassword), own + "s3cret");
    EXPECT_EQ(text_of(file, kNode), get_local_machine_name());
    int32_t download = 0;
    conf_get_bool_field_by_const(file, kDownload, &download);
    EXPECT_EQ(download, 1);
    char** lines = nullptr;
    ASSERT_TRUE(conf_get_ml_string_field_by_const(file, kPurgeList, &lines) && lines && lines[0]);
    EXPECT_EQ(std::string(lines[0]),
              records_ + "/" + std::string(get_local_machine_name()) + "_sat1_dad9_100/job17");
    conf_free_handle(&file);
    struct stat facts {};
    ASSERT_EQ(stat(own.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u) << "it holds a password";

    // The father's recording waits for the father job's end.
    file = read_cf(fathers, GetEraserTable(), GetEraserNum());
    EXPECT_EQ(int_of(file, kPurgeTime), 2147483647);
    int32_t auto_erase = 0;
    conf_get_bool_field_by_const(file, kAutoErase, &auto_erase);
    EXPECT_EQ(auto_erase, 1);
    EXPECT_EQ(text_of(file, kPassword), fathers + "s3cret");
    conf_free_handle(&file);

    // A second registration only moves the run's activation time.
    fs::remove(fathers);
    file = read_cf(own, GetEraserTable(), GetEraserNum());
    conf_set_int_field_by_const(file, kJobTime, 5);
    conf_set_int_field_by_const(file, kPurgeTime, 77);
    conf_write(file, own.c_str());
    conf_free_handle(&file);
    ASSERT_EQ(create_eraser_param_file(job_.job()), 1);
    file = read_cf(own, GetEraserTable(), GetEraserNum());
    EXPECT_GT(int_of(file, kJobTime), 5);
    EXPECT_EQ(int_of(file, kPurgeTime), 77);
    conf_free_handle(&file);
    EXPECT_FALSE(fs::exists(fathers));
}

// Every account may make entries in the eraser directory: whatever holds
// the names a recording's eraser files would take (another account's file,
// a folder, a link) stays as it is, and the files take names nobody can
// foresee, which lead their passwords as the eraser expects.
TEST_F(Rollback, EntriesPlantedAtTheEraserFilesNamesAreLeftAndPassedOver) {
    setenv("VX_JOB_FATHER", "dad9", 1);
    ASSERT_EQ(rb_param_file(job_.job()), 1) << err_get_error_msg();
    std::string outside = job_.path("outside");
    std::ofstream(outside) << "not the eraser's";
    for (const char* planted : {"another account's file", "folder", "link"}) {
        for (const char* name : {"job17_100.erase", "dad9_sat1.erase"}) {
            std::string path = eraser_file(name);
            fs::remove_all(path);
            std::string kind = planted;
            if (kind == "folder") {
                fs::create_directory(path);
            } else if (kind == "link") {
                fs::create_symlink(outside, path);
            } else {
                std::ofstream(path) << "planted";
                ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
            }
        }
        ASSERT_EQ(create_eraser_param_file(job_.job()), 1) << planted << err_get_error_msg();
        std::ifstream kept(outside);
        std::string line;
        std::getline(kept, line);
        EXPECT_EQ(line, "not the eraser's") << planted;
        for (const char* stem : {"job17_100", "dad9_sat1"}) {
            std::string found;
            for (const auto& entry : fs::directory_iterator(keytables_get_eraser_dir())) {
                std::string leaf = entry.path().filename().string();
                if (leaf.size() == std::strlen(stem) + 23 &&
                    leaf.rfind(std::string(stem) + "_", 0) == 0 && entry.is_regular_file() &&
                    !entry.is_symlink())
                    found = entry.path().string();
            }
            ASSERT_FALSE(found.empty()) << planted << " " << stem;
            conf_handle* file = read_cf(found, GetEraserTable(), GetEraserNum());
            EXPECT_EQ(text_of(file, kPassword), found + "s3cret") << planted;
            conf_free_handle(&file);
            fs::remove(found);
            struct stat facts {};
            ASSERT_EQ(lstat(eraser_file(std::string(stem) + ".erase").c_str(), &facts), 0);
            EXPECT_EQ(S_ISDIR(facts.st_mode), kind_is(planted, "folder")) << planted;
            EXPECT_EQ(S_ISLNK(facts.st_mode), kind_is(planted, "link")) << planted;
        }
    }
}

TEST_F(Rollback, AFatherWhoIsTheJobItselfGetsNoFileOfItsOwn) {
    setenv("VX_JOB_FATHER", "job17", 1);
    ASSERT_EQ(rb_param_file(job_.job()), 1);
    ASSERT_EQ(create_eraser_param_file(job_.job()), 1) << err_get_error_msg();
    EXPECT_TRUE(fs::exists(eraser_file("job17_100.erase")));
    EXPECT_FALSE(fs::exists(eraser_file("job17_sat1.erase")));
}

// A credential copied from another job's environment gives no password.
TEST_F(Rollback, AnotherJobsCredentialWritesNoEraserFile) {
    jobtest::hand_secrets({{"credential", credential("job18", "s3cret")}});
    jobengine::take_secrets_from_environment();
    ASSERT_EQ(rb_param_file(job_.job()), 1);
    err_clear_error_stack();
    EXPECT_EQ(create_eraser_param_file(job_.job()), 0);
    std::string why = err_get_error_msg();
    EXPECT_NE(why.find("not this job's"), std::string::npos) << why;
    EXPECT_EQ(why.find("s3cret"), std::string::npos);
    EXPECT_FALSE(fs::exists(eraser_file("job17_100.erase")));
}

TEST_F(Rollback, AnEdgeOfADistributionShowsTheDistributionsId) {
    job_.set_text(jcf::kSprdId, "sprd5");
    ASSERT_EQ(rb_param_file(job_.job()), 1);
    ASSERT_EQ(create_eraser_param_file(job_.job()), 1) << err_get_error_msg();
    conf_handle* file = read_cf(eraser_file("job17_100.erase"), GetEraserTable(), GetEraserNum());
    EXPECT_EQ(text_of(file, 15), "sprd5");
    conf_free_handle(&file);
    EXPECT_EQ(job_.get_text(jcf::kRBSavedJobId), "sprd5");
}

TEST_F(Rollback, ALocalRecordingRunsToItsEnd) {
    install_recorder(CHANGELOGGER);
    fs::create_directories(target_ + "/d");
    std::ofstream(target_ + "/d/old.txt") << "before the run";
    job_.write("source_action.rpl", "R F 14 d/old.txt\n");
    job_.write("target_action.rpl", "");
    EXPECT_EQ(step_to_end(), 5) << report();
    EXPECT_NE(report().find("Starting Recording\n"), std::string::npos);
    EXPECT_NE(report().find("Data will be retained in <" + records_ + "/" + unique_dir() +
                            "> for 1 days 1 hours \n"),
              std::string::npos)
        << report();
    EXPECT_NE(report().find("Finished Recording\n"), std::string::npos);
    EXPECT_EQ(job_.get_int(jcf::kRBProcessStatus), 1);
    EXPECT_EQ(job_.get_text(jcf::kRBProcessMessage), "Recording Completed");
    EXPECT_NE(job_.get_text(jcf::kRBProcessID), "");
    // The run's first recording is its instance 1.
    EXPECT_TRUE(fs::exists(records_ + "/" + unique_dir() + "/1/record.pack"));
    EXPECT_TRUE(fs::exists(eraser_file("job17_100.erase")));
    EXPECT_FALSE(job_.exists("recorder_exit.info")) << "taken and deleted";

    // Unregistering leaves nothing registered and no stats behind.
    job_.write("record.pack_cf", "");
    ASSERT_EQ(rb_unregister(job_.job(), nullptr), 1);
    job_.reload();
    EXPECT_EQ(job_.get_text(jcf::kRBProcessID), "");
    EXPECT_FALSE(job_.exists("record.pack_cf"));
}

TEST_F(Rollback, ARecorderThatEndsBadlyEndsTheStepWithoutSuccess) {
    struct Case {
        const char* name;
        std::string program;
        const char* report_line;
        const char* message;
    } cases[] = {
        // Vanishes without an exit file.
        {"abnormal end", "/bin/true",
         "Recorder has terminated abnormally\n\t<Failed to analyze Recorder's exit status>\n",
         "Recording Aborted"},
        // Refuses its parameters: its exit code is not 1.
        {"refused", CHANGELOGGER,
         "Failed to record rollback data\n\t<Recording failed: ", "Recording Aborted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install_recorder(c.program);
        job_.set_text(jcf::kRBProcessID, "");
        job_.set_text(jcf::kRBRecordingDir, "relative/records");
        EXPECT_EQ(step_to_end(), 3) << report();
        EXPECT_NE(report().find(c.report_line), std::string::npos) << report();
        EXPECT_EQ(job_.get_int(jcf::kRBProcessStatus), 2);
        EXPECT_EQ(job_.get_text(jcf::kRBProcessMessage), c.message);
    }
}

}  // namespace
