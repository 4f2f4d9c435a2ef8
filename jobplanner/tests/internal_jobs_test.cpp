// The submit daemon's own jobs: the eraser always, the failover job while
// its file asks for it, and their instances under fixed ids.
#include "submit/internal_jobs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "control/control.h"
#include "keytables.h"
#include "sched_root.h"
#include "store/store.h"

namespace {

using namespace jobplanner;

// Checks how the submit daemon keeps its eraser and failover jobs, by calling the functions
// directly and reading the files they leave. A test first writes settings or a failover file, then
// runs internal_jobs_init, and where it changes something later it runs internal_jobs_cycle or
// update_eraser_settings and reads the same files again. The job records lie in the private
// directory, with the suffix telling their stage, while each job's own files lie under submit or
// active. The module's state outlives a single test, so the fixture resets it on both sides.
class InternalJobs : public ::testing::Test {
  protected:
    void SetUp() override {
        // State left by an earlier test in the same process would otherwise decide what init does.
        // The reset is also how a test below imitates a daemon restart.
        reset_internal_jobs();
        cconf_init(100);
    }
    void TearDown() override { reset_internal_jobs(); }

    std::string sched(const std::string& relative) const {
        return root_.sched_root() + "/" + relative;
    }
    std::string job_file(const std::string& id, const char* suffix) const {
        return root_.private_file(id + suffix);
    }
    // Replaces the whole file on each call. The remote node is there so that a test can follow one
    // value into the job's own job.cf.
    void write_failover(int generate, int run_option = 10) {
        vxtest::write_file(
            root_.config("failover.cf"),
            "[Failover]\nGenerate Failover=" + std::to_string(generate) +
                "\n[Job Scheduling Policy]\nRun Option=" + std::to_string(run_option) +
                "\n[Replication]\nRemote node=standby.example\n");
    }

    // A field of a file read through a key table.
    static std::string text(const std::string& file, const cf_key_def* rows, int count,
                            int32_t key) {
        // A failed read or look-up gives "<unreadable>", while a null value gives "". A check for
        // an empty field therefore cannot pass on a missing file.
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, rows, count);
        std::string result = "<unreadable>";
        char* value = nullptr;
        if (conf_read_file_to_handle(handle, file.c_str()) &&
            conf_get_string_field_by_const(handle, key, &value))
            result = value != nullptr ? value : "";
        conf_free_handle(&handle);
        return result;
    }
    static int number(const std::string& file, const cf_key_def* rows, int count, int32_t key) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, rows, count);
        // Stays as the result when the file cannot be read, and is unlikely to be mistaken for a
        // real value, as 0 or -1 could be.
        int32_t value = -12345;
        if (conf_read_file_to_handle(handle, file.c_str())) {
            // Callers need not know a key's type: what the integer getter refuses is tried as a
            // boolean.
            if (!conf_get_int_field_by_const(handle, key, &value))
                conf_get_bool_field_by_const(handle, key, &value);
        }
        conf_free_handle(&handle);
        return value;
    }
    std::string sched_text(const std::string& file, int32_t key) {
        return text(file, get_sched_file_table(0), get_Num_SchedFile(), key);
    }
    int sched_number(const std::string& file, int32_t key) {
        return number(file, get_sched_file_table(0), get_Num_SchedFile(), key);
    }
    static int mode_of(const std::string& path) {
        // lstat reports a symbolic link itself and not its target. The mask keeps the sticky bit
        // along with the permissions, so a mode such as 01777 can be compared whole; -1 means
        // there is nothing at the path.
        struct stat facts {};
        return lstat(path.c_str(), &facts) == 0 ? static_cast<int>(facts.st_mode & 07777) : -1;
    }

    vxtest::SchedRoot root_;
};

TEST_F(InternalJobs, TheEraserJobIsAlwaysKeptAndFollowsItsSettings) {
    // A plain file in the place of the eraser's directory is replaced.
    vxtest::write_file(sched("submit/eraser"), "in the way");
    EraserSettings settings;
    settings.scan_frequency = 30;
    settings.debug_mask = "0xFF";
    // Given before init, so the job's files must carry these settings from their first writing.
    ASSERT_TRUE(update_eraser_settings(settings));
    ASSERT_TRUE(internal_jobs_init()) << err_get_error_msg();

    std::string eraser = job_file("eraser", ".submit");
    EXPECT_EQ(sched_text(eraser, SCHED_JOB_ID), "eraser");
    EXPECT_EQ(sched_text(eraser, SCHED_LOCATION), "SUBMIT_DIR");
    EXPECT_EQ(sched_number(eraser, SCHED_STATE), 50);
    EXPECT_EQ(sched_number(eraser, SCHED_JOB_PRIORITY), -1);
    EXPECT_EQ(sched_number(eraser, SCHED_RUN_OPTION), 2);
    // The scan frequency of 30 arrives in the job record, whereas the debug mask goes into the
    // eraser's own job.cf, checked further down.
    EXPECT_EQ(sched_number(eraser, 10403), 30);
    EXPECT_EQ(sched_number(eraser, SCHED_APPLICATION_TYPE), kEraserApplicationType);
    EXPECT_EQ(sched_text(eraser, SCHED_APPLICATION_NAME),
              std::string(keytables_get_controller_bin_dir()) + "/scrubber");
    EXPECT_EQ(mode_of(eraser), 0600);
    EXPECT_EQ(mode_of(sched("submit/eraser")), 0700);
    std::string program = sched("submit/eraser/job.cf");
    EXPECT_EQ(number(program, GetEraserProgTable(), GetEraserProgNum(), 1), 1);
    EXPECT_EQ(text(program, GetEraserProgTable(), GetEraserProgNum(), 3), "0xFF");
    // The test has not set the cleanup time yet, so 60 is the value in force without a choice; it
    // turns to 7 below.
    EXPECT_EQ(number(program, GetEraserProgTable(), GetEraserProgNum(), 4), 60);
    // Without a failover file there is no failover job.
    EXPECT_FALSE(file_exists(job_file("failover", ".submit")));

    // Each setting reaches the file that carries it.
    settings.scan_frequency = 45;
    settings.report_cleanup_time = 7;
    // No init or cycle follows: the call itself has to bring both files up to date. The settings
    // object is reused, so the debug mask is passed along unchanged.
    ASSERT_TRUE(update_eraser_settings(settings));
    EXPECT_EQ(sched_number(eraser, 10403), 45);
    EXPECT_EQ(number(program, GetEraserProgTable(), GetEraserProgNum(), 4), 7);
}

TEST_F(InternalJobs, AnInstanceGoesStraightIntoTheActivePartUnderItsFixedId) {
    ASSERT_TRUE(internal_jobs_init()) << err_get_error_msg();
    std::string eraser = job_file("eraser", ".submit");
    // A leftover under the same fixed id. Creating the new instance must clear it away, or two
    // records would share one id.
    vxtest::write_file(job_file("active_eraser", ".archive"), "an earlier instance");
    conf_handle* handle = nullptr;
    // The handle is obtained under the file's name and given back under that name after the
    // instance is made.
    ASSERT_TRUE(cconf_allocate_handle(&handle, eraser.c_str(), get_sched_file_table(0),
                                      get_Num_SchedFile()));
    ASSERT_TRUE(create_internal_active_job(eraser.c_str(), handle, "eraser"))
        << err_get_error_msg();
    cconf_free_handle(eraser.c_str());

    std::string instance = job_file("active_eraser", ".active");
    EXPECT_EQ(sched_text(instance, SCHED_JOB_ID), "active_eraser");
    EXPECT_EQ(sched_text(instance, SCHED_LOCATION), "ACTIVE_DIR");
    EXPECT_EQ(sched_number(instance, SCHED_STATE), 1);
    // The instance has no schedule of its own: run option and interval are 0, while the job it
    // came from keeps run option 2.
    EXPECT_EQ(sched_number(instance, SCHED_RUN_OPTION), 0);
    EXPECT_EQ(sched_number(instance, 10403), 0);
    EXPECT_EQ(mode_of(instance), 0600);
    EXPECT_FALSE(file_exists(job_file("active_eraser", ".archive")));
    // The directory is root's, and sticky: jobs leave their erase files in it.
    EXPECT_EQ(mode_of(sched("active/active_eraser")), 01777);
    EXPECT_TRUE(file_exists(sched("active/active_eraser/job.cf")));
    // The job remembers its instance by id.
    EXPECT_EQ(sched_text(eraser, SCHED_CHILD_ID), "active_eraser");

    // Purging an archived instance keeps the eraser directory and the
    // eraser files waiting in it.
    vxtest::write_file(sched("active/active_eraser/9_remote_job_dir_temp_dir.erase"), "pending");
    // The rename stands in for the instance ending and being archived, which puts the record where
    // the deletion looks for it.
    ASSERT_EQ(rename(instance.c_str(), job_file("active_eraser", ".archive").c_str()), 0);
    ASSERT_TRUE(sched_delete_job_files("ARCHIVE_DIR", "active_eraser", nullptr))
        << err_get_error_msg();
    EXPECT_FALSE(file_exists(job_file("active_eraser", ".archive")));
    // The fixed id means the next instance uses this same directory, so an erase file still
    // waiting must outlast the purge of the record.
    EXPECT_TRUE(file_exists(sched("active/active_eraser/9_remote_job_dir_temp_dir.erase")));
    // This text is no job record; the check after the restart rests on no field of it.
    vxtest::write_file(instance, "running again");

    // A daemon restarted while the instance runs keeps it the only one.
    reset_internal_jobs();
    ASSERT_TRUE(internal_jobs_init());
    EXPECT_EQ(sched_text(eraser, SCHED_CHILD_ID), "active_eraser");
}

TEST_F(InternalJobs, TheFailoverJobLivesWhileItsFileAsksForIt) {
    write_failover(1);
    ASSERT_TRUE(internal_jobs_init()) << err_get_error_msg();
    std::string failover = job_file("failover", ".submit");
    EXPECT_EQ(sched_text(failover, SCHED_JOB_ID), "failover");
    EXPECT_EQ(sched_number(failover, SCHED_APPLICATION_TYPE), kFailoverApplicationType);
    EXPECT_EQ(sched_text(failover, SCHED_APPLICATION_NAME),
              std::string(keytables_get_controller_bin_dir()) + "/jobengine");
    // On demand: no time, the demand pending.
    EXPECT_EQ(sched_number(failover, SCHED_RUN_OPTION), 10);
    EXPECT_EQ(sched_number(failover, SCHED_NEXT_SCHEDULE), 0);
    EXPECT_EQ(sched_number(failover, 10413), 1);
    std::string job_cf = sched("submit/failover/job.cf");
    EXPECT_EQ(text(job_cf, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(), 54),
              "standby.example");

    // An unchanged file rewrites nothing.
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
    conf_read_file_to_handle(handle, failover.c_str());
    // A mark put into the file from outside. Had the cycle written the job again, the name would
    // be replaced.
    conf_set_string_field_by_const(handle, SCHED_JOB_NAME, "touched by the test");
    conf_write(handle, failover.c_str());
    conf_free_handle(&handle);
    ASSERT_TRUE(internal_jobs_cycle());
    EXPECT_EQ(sched_text(failover, SCHED_JOB_NAME), "touched by the test");

    // "Generate Failover" 0 while an instance runs: the job goes and the
    // instance is told to abort.
    vxtest::write_file(job_file("active_failover", ".active"), "running");
    mkdir(sched("active/active_failover").c_str(), 0700);
    write_failover(0);
    ASSERT_TRUE(internal_jobs_cycle()) << err_get_error_msg();
    EXPECT_FALSE(file_exists(failover));
    std::string type, parameters;
    bool by_root = false;
    // Only the command's type matters to this test; the other two results are not looked at.
    ASSERT_TRUE(read_command_file(sched("active/active_failover"), &type, &parameters, &by_root));
    EXPECT_EQ(type, "ABORT");
    // The failover job's removal leaves the eraser job alone.
    EXPECT_TRUE(file_exists(job_file("eraser", ".submit")));
}

TEST_F(InternalJobs, AContinuousFailoverRunsEveryFewMinutes) {
    vxtest::write_file(root_.config("failover.cf"),
                       "[Failover]\nGenerate Failover=1\n[Job Scheduling Policy]\nRun Option=10\n"
                       "Run Type=1\nEvery Minutes=5\n");
    ASSERT_TRUE(internal_jobs_init()) << err_get_error_msg();
    std::string failover = job_file("failover", ".submit");
    // Run Type=1 with Every Minutes=5 turns the file's run option 10 into 2 with an interval of 5.
    // Unlike the job on demand, it also has a next start time.
    EXPECT_EQ(sched_number(failover, SCHED_RUN_OPTION), 2);
    EXPECT_NE(sched_number(failover, SCHED_NEXT_SCHEDULE), 0);
    EXPECT_EQ(sched_number(failover, 10403), 5);
}

// The failover job runs as root and an administrator may write its file:
// it copies from the parent of the installation root whatever the file
// says, only what lies in the installation, and takes no trigger file of
// this host (root would look for it and delete it).
TEST_F(InternalJobs, TheFailoverJobCopiesTheInstallationOnlyAndHasNoTriggerFile) {
    // For a root of /tmp/abc, parent is /tmp and part is abc. The job copies from parent, so file
    // specs have to begin with part to stay inside the installation.
    std::string root = root_.root();
    std::string parent = root.substr(0, root.find_last_of('/'));
    std::string part = root.substr(root.find_last_of('/') + 1);
    std::string j5 = root + "/J5";  // where the installer puts it
    ASSERT_TRUE(new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "RootDir", REG_SZ, j5.c_str(),
                                      static_cast<uint32_t>(j5.size() + 1), REG_ROOT_LOCAL_MACHINE,
                                      0));
    keytables_names_clean();
    // The schedule lines go under the scheduling section, and the job lines come last, so they
    // fall under [Replication].
    auto failover = [&](const std::string& job_lines,
                        const std::string& schedule = "Run Option=10\n") {
        vxtest::write_file(root_.config("failover.cf"),
                           "[Failover]\nGenerate Failover=1\n[Job Scheduling Policy]\n" + schedule +
                               "[Replication]\nRemote node=standby.example\n" + job_lines);
    };
    std::string job_cf = sched("submit/failover/job.cf");
    // Reads the file anew at each call, so it shows what the latest init or cycle left.
    auto job_text = [&](int32_t key) {
        return text(job_cf, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(), key);
    };
    // Each spec here is acceptable: one with slashes, one with backslashes, and one naming J5 by
    // itself. The source directory and All Files are both overridden: "/" becomes parent and TRUE
    // becomes 0.
    failover("Source dir=/\nAll Files=TRUE\nFile specs=" + part + "/config/*," + part +
             "\\controller\\users*,J5/center/users*\n");
    ASSERT_TRUE(internal_jobs_init()) << err_get_error_msg();
    EXPECT_EQ(job_text(52), parent);
    EXPECT_EQ(number(job_cf, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(), 58),
              0)
        << "All Files is off";
    // The accepted file's bytes are the measure for each refused case that follows.
    std::string kept = vxtest::read_file(job_cf);

    vxtest::TempDir elsewhere;
    // A real file outside the installation, so that its survival can be checked at the end.
    std::string trigger = elsewhere.file("root_file");
    vxtest::write_file(trigger, "root's bytes\n");
    // The first five vary the file specs: a path outside, an allowed spec followed by a bare "*",
    // climbing out with ".." in either slash style, and an absolute path. One bad entry refuses
    // the whole list. The last leaves the specs out and asks for a trigger file instead.
    const struct {
        std::string job_lines;
        std::string schedule;
    } refused[] = {
        {"File specs=etc/shadow\n", "Run Option=10\n"},
        {"File specs=" + part + "/config/*,*\n", "Run Option=10\n"},
        {"File specs=" + part + "/../etc/*\n", "Run Option=10\n"},
        {"File specs=" + part + "\\..\\..\\etc\\*\n", "Run Option=10\n"},
        {"File specs=/etc/*\n", "Run Option=10\n"},
        {"", "Run Option=5\nFilename=" + trigger + "\n"},
    };
    for (const auto& c : refused) {
        // Prints the case's lines with a failure, since the checks in the loop are the same for
        // each case.
        SCOPED_TRACE(c.job_lines + c.schedule);
        failover(c.job_lines, c.schedule);
        // A refused file is not an error of the cycle: it returns true and the earlier job stays
        // in place.
        ASSERT_TRUE(internal_jobs_cycle()) << "the daemon goes on";
        EXPECT_EQ(vxtest::read_file(job_cf), kept) << "the job stays as it was";
        EXPECT_EQ(sched_text(job_file("failover", ".submit"), 10409), "");
    }
    // Checked after all the cycles have run: the trigger file is still there with its bytes
    // unchanged.
    EXPECT_EQ(vxtest::read_file(trigger), "root's bytes\n");
}

}  // namespace
