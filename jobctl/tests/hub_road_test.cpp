// The C API against a real controller on loopback: the connection server
// over TLS and the scheduler's daemons (a test stage in the job engine's
// place). A program's road (connect, submit, follow, hold, resume, purge)
// through the qmt_ functions, a shell's road through qmtcli, and the
// health check of the running daemons.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "controller_road.h"
#include "jobctl.h"
#include "jobctl_env.h"
#include "nodelink.h"
#include "platform/process.h"

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// The job fields of a submit; the stage reads what to do from the
// application parameters the console's defaults carry.
const char* const kJob =
    " -satellite=127.0.0.1 -user=nobody -password=none "
    "-source_directory=/data/source -target_directory=/data/target";

class HubRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    HubRoad() : ControllerRoad("vxjc") {}
    void SetUp() override {
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        stage_does("code 3");
    }
    void TearDown() override {
        if (session_ != nullptr) qmt_disconnect(session_);
        stop_controller();
        qmt_set_port(0);
        qmt_set_use_ssl(0);
    }
    void connect() {
        qmt_set_port(server->port());
        qmt_set_use_ssl(1);
        ASSERT_EQ(qmt_connect("127.0.0.1", user.name().c_str(), hubtest::TestUser::kPassword, "",
                              "", &session_),
                  QMT_API_SUCCESS)
            << error();
    }
    std::string error() const {
        char text[4096] = "";
        qmt_get_error_msg(text, sizeof text);
        return text;
    }
    // The job's state as a program reads it; -1 once it is gone.
    int state_of(const std::string& id) {
        job_basic_info record{};
        if (qmt_get_job_basic_info(nullptr, &record, id.c_str(), session_) != QMT_API_SUCCESS)
            return -1;
        return record.state;
    }
    bool reaches(const std::string& id, int state) {
        return vxtest::eventually([&] { return state_of(id) == state; }, 60000);
    }
    std::string submit_job() {
        char id[JOBCTL_RESULT_TEXT_SIZE] = "";
        EXPECT_EQ(qmt_submit((std::string("-name=road") + kJob).c_str(), id, session_),
                  QMT_API_SUCCESS)
            << error();
        return id;
    }
    bool archived(const std::string& id) {
        return fs::exists(sched_root.private_file(id + ".archive")) && !fs::exists(active_dir(id));
    }
    // Only an archived job can be deleted, and a job reads as ended a moment
    // before the scheduler has moved it to the archive.
    void delete_once_archived(const std::string& id) {
        EXPECT_TRUE(vxtest::eventually([&] { return archived(id); }, 30000))
            << "the ended job was never archived";
        EXPECT_EQ(qmt_delete_job(nullptr, id.c_str(), session_), QMT_API_SUCCESS)
            << "state " << state_of(id) << ", archived " << archived(id);
    }
    // A session of the calling thread's own (the API's settings are the
    // thread's).
    session_handle thread_session() {
        qmt_set_port(server->port());
        qmt_set_use_ssl(1);
        session_handle session = nullptr;
        EXPECT_EQ(qmt_connect("127.0.0.1", user.name().c_str(), hubtest::TestUser::kPassword, "",
                              "", &session),
                  QMT_API_SUCCESS)
            << error();
        return session;
    }
    // The job's scheduler record as a console's list has it; empty when
    // the list does not show the job (no such job, or no job file for it).
    std::string listed_record(const std::string& id) {
        query_definition* definition = nodelink_init_qd();
        auto item = [&](int key, const std::string& value) {
            return nodelink_add_item_to_qd(definition, key, ("(x|" + value + ")").c_str()) != 0;
        };
        std::string record;
        if (definition != nullptr && nodelink_add_section_to_qd(definition, "general") &&
            item(10708, "1") && item(10103, std::to_string(QMT_API_DEFAULT_STATE_MASK)) &&
            item(10203, id)) {
            if (query_context* context = nodelink_init_query(session_, QMT_QUERY_BASIC, definition,
                                                             nullptr, nullptr, nullptr)) {
                char* job_text = nullptr;
                char* sched_text = nullptr;
                int job_length = 0, sched_length = 0, changed = 0;
                char listed[NODELINK_JOB_ID_SIZE] = {};
                if (nodelink_query_next_job(context, &job_text, &job_length, &sched_text,
                                            &sched_length, &changed, listed) &&
                    job_text != nullptr && sched_text != nullptr)
                    record = sched_text;
                nodelink_close_query(context);
            }
        }
        if (definition != nullptr) nodelink_free_qd(definition);
        return record;
    }
    // The job is listed as failed, with its record's message, and its
    // owner deletes it.
    void expect_listed_failed_and_deleted(const std::string& id, const std::string& message) {
        EXPECT_TRUE(reaches(id, QMT_API_COMPLETED_ERROR)) << "last state " << state_of(id);
        EXPECT_THAT(listed_record(id), HasSubstr(message));
        delete_once_archived(id);
        EXPECT_TRUE(vxtest::eventually([&] { return state_of(id) == -1; }, 30000))
            << "the deleted job is still listed";
    }
    session_handle session_ = nullptr;
};

TEST_F(HubRoad, AProgramSubmitsFollowsHoldsResumesAndPurges) {
    connect();
    stage_does("wait-hold 3");
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit((std::string("-name=road") + kJob).c_str(), id, session_), QMT_API_SUCCESS)
        << error();
    ASSERT_NE(id[0], '\0');
    ASSERT_TRUE(
        vxtest::eventually([&] { return fs::exists(active_dir(id) + "/runs.log"); }, 30000));
    job_basic_info record{};
    ASSERT_EQ(qmt_get_job_basic_info(nullptr, &record, id, session_), QMT_API_SUCCESS) << error();
    EXPECT_STREQ(record.name, "road");
    EXPECT_STREQ(record.target_dir, "/data/target");

    ASSERT_EQ(qmt_hold_job(nullptr, id, session_), QMT_API_SUCCESS) << error();
    ASSERT_TRUE(reaches(id, QMT_API_HOLD)) << "last state " << state_of(id);
    ASSERT_EQ(qmt_resume_job(nullptr, id, session_), QMT_API_SUCCESS) << error();
    ASSERT_TRUE(reaches(id, QMT_API_COMPLETED_SUCCESS)) << "last state " << state_of(id);

    char** ids = nullptr;
    ASSERT_EQ(qmt_get_jobs(nullptr, &ids, session_), QMT_API_SUCCESS) << error();
    ASSERT_NE(ids, nullptr);
    EXPECT_STREQ(ids[0], id);
    qmt_free_jobs(ids);

    ASSERT_EQ(qmt_purge(" -state=(completed)", session_), QMT_API_SUCCESS) << error();
    EXPECT_TRUE(vxtest::eventually([&] { return state_of(id) == -1; }, 30000))
        << "the purged job is no longer listed";
}

// An exclusive lock on a job file's lock file, as its writer takes it:
// readers of the file wait for it.
class FileLock {
  public:
    explicit FileLock(const std::string& file)
        : fd_(open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // Whoever may read the file may open its lock file.
        struct stat guarded {};
        if (fd_ >= 0 && stat(file.c_str(), &guarded) == 0 &&
            (fchown(fd_, guarded.st_uid, guarded.st_gid) != 0 ||
             fchmod(fd_, guarded.st_mode & 0666) != 0))
            release();
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_len = 1;
        held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    ~FileLock() { release(); }
    bool held() const { return held_; }
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // Another descriptor of this process is open on the lock file: a
    // reader in the connection server, which runs in the test, waits.
    bool waited_for() const {
        struct stat mine {};
        if (fstat(fd_, &mine) != 0) return false;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            struct stat other {};
            int fd = std::atoi(entry.path().filename().c_str());
            if (fd != fd_ && fstat(fd, &other) == 0 && other.st_ino == mine.st_ino &&
                other.st_dev == mine.st_dev)
                return true;
        }
        return false;
    }

  private:
    int fd_ = -1;
    bool held_ = false;
};

// A job ends while its report (or its record) is asked for: the list that
// finds the job reads its file just as the job's folder moves into the
// archive. The reader is held at the file's lock until the folder has
// moved, and must find the file where it went.
TEST_F(HubRoad, AJobAskedForAsItsFolderMovesToTheArchiveIsFound) {
    connect();
    stage_does("wait-go 3");
    const struct {
        const char* asked;
        bool report;
    } kCases[] = {{"its report", true}, {"its record", false}};
    for (const auto& kase : kCases) {
        SCOPED_TRACE(kase.asked);
        std::string id = submit_job();
        ASSERT_TRUE(
            vxtest::eventually([&] { return fs::exists(active_dir(id) + "/runs.log"); }, 30000));
        vxtest::write_file(active_dir(id) + "/report.log", "the job's report\n");
        FileLock lock(active_dir(id) + "/job.cf");
        ASSERT_TRUE(lock.held());
        int status = -1;
        std::string failure;
        char report[JOBCTL_REPORT_FILE_SIZE] = "";
        std::thread asking([&] {
            session_handle session = thread_session();
            job_basic_info record{};
            status = kase.report
                         ? qmt_get_job_report(nullptr, id.c_str(), "general", report, session)
                         : qmt_get_job_basic_info(nullptr, &record, id.c_str(), session);
            if (status != QMT_API_SUCCESS) failure = error();
            qmt_disconnect(session);
        });
        bool waiting = vxtest::eventually([&] { return lock.waited_for(); }, 30000);
        vxtest::write_file(active_dir(id) + "/go", "");
        bool moved = vxtest::eventually([&] { return archived(id); }, 60000);
        lock.release();
        asking.join();
        ASSERT_TRUE(waiting) << "the list never read the job's file";
        ASSERT_TRUE(moved) << "the job was not archived";
        EXPECT_EQ(status, QMT_API_SUCCESS) << failure;
        if (kase.report) {
            EXPECT_EQ(vxtest::read_file(report), "the job's report\n");
            std::remove(report);
        }
    }
}

// A crash or a full disk can leave a job's scheduler record empty or
// garbled. After the scheduler's restart such a job is neither run nor
// lost: it is listed as failed with the reason, the log names it, the
// damaged record is kept with the job, and its owner deletes it.
TEST_F(HubRoad, AJobWhoseSchedulerRecordCannotBeReadIsListedFailedAndDeletable) {
    connect();
    stage_does("wait-hold 3");
    const struct {
        const char* damage;
        const char* content;
    } kCases[] = {{"garbage", "\x01\x02 not a job [file\n\xff\xfe"}, {"empty", ""}};
    for (const auto& kase : kCases) {
        SCOPED_TRACE(kase.damage);
        std::string id = submit_job();
        ASSERT_TRUE(
            vxtest::eventually([&] { return fs::exists(active_dir(id) + "/runs.log"); }, 30000));
        ASSERT_EQ(qmt_hold_job(nullptr, id.c_str(), session_), QMT_API_SUCCESS) << error();
        ASSERT_TRUE(reaches(id, QMT_API_HOLD)) << "last state " << state_of(id);
        active.reset();
        vxtest::write_file(sched_root.private_file(id + ".active"), kase.content);
        active = std::make_unique<vxtest::Daemon>(&sched_root, "runnerlauncher", "active.pid");
        ASSERT_TRUE(vxtest::eventually([&] { return archived(id); }, 30000))
            << "the job was left where it was";
        EXPECT_EQ(vxtest::read_file(sched_root.sched_root() + "/archive/" + id +
                                    "/scheduler_record.damaged"),
                  kase.content);
        std::string logs;
        for (const auto& entry : fs::directory_iterator(sched_root.root() + "/logs"))
            logs += vxtest::read_file(entry.path().string());
        EXPECT_THAT(logs, HasSubstr("private/" + id + ".active> cannot be read"));
        expect_listed_failed_and_deleted(id, "scheduler record could not be read");
    }
}

// The same for the records of the archive and of the submit part: an
// archived job's and a scheduled job's damaged record is listed failed
// with the reason, kept for a look, and its owner deletes the job.
TEST_F(HubRoad, DamagedArchivedAndScheduledRecordsAreListedFailedAndDeletable) {
    connect();
    for (const char* content : {"\x01\x02 not a job [file\n\xff\xfe", ""}) {
        SCOPED_TRACE(*content == '\0' ? "empty" : "garbage");
        std::string done = submit_job();
        ASSERT_TRUE(reaches(done, QMT_API_COMPLETED_SUCCESS)) << "last state " << state_of(done);
        ASSERT_TRUE(vxtest::eventually([&] { return archived(done); }, 30000));
        vxtest::write_file(sched_root.private_file(done + ".archive"), content);
        expect_listed_failed_and_deleted(done, "scheduler record could not be read");

        char scheduled[JOBCTL_RESULT_TEXT_SIZE] = "";
        ASSERT_EQ(qmt_submit((std::string("-name=road -daily=(0300)") + kJob).c_str(), scheduled,
                             session_),
                  QMT_API_SUCCESS)
            << error();
        ASSERT_TRUE(fs::exists(sched_root.private_file(std::string(scheduled) + ".submit")));
        intake.reset();
        vxtest::write_file(sched_root.private_file(std::string(scheduled) + ".submit"), content);
        intake = std::make_unique<vxtest::Daemon>(&sched_root, "intakelauncher", "submit.pid");
        expect_listed_failed_and_deleted(scheduled, "scheduler record could not be read");
    }
}

// A move to the active part cut between its two renames (the directory
// moved, the record rewritten for the active part but still under the
// submit part's name) is finished at the next start: the job runs on, and
// is not left held for good.
TEST_F(HubRoad, AMoveToTheActivePartCutShortIsFinished) {
    connect();
    stage_does("wait-hold 3");
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit((std::string("-name=road -daily=(0300)") + kJob).c_str(), id, session_),
              QMT_API_SUCCESS)
        << error();
    std::string record = sched_root.private_file(std::string(id) + ".submit");
    ASSERT_TRUE(fs::exists(record));
    intake.reset();
    std::string submit_dir = sched_root.sched_root() + "/submit/" + id;
    ASSERT_TRUE(fs::is_directory(submit_dir));
    fs::rename(submit_dir, active_dir(id));
    // The record as the move leaves it: a job that runs at once, still as
    // submitted, already naming the active part. (The daily schedule only
    // kept the intake from moving it first; the intake may or may not have
    // marked it scheduled before it was stopped.)
    std::string text = vxtest::read_file(record);
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"Location", "ACTIVE_DIR"},
                                     {"State", "1"},
                                     {"Run Option", "0"}}) {
        size_t at = text.find("\n" + key + "=");
        ASSERT_NE(at, std::string::npos) << key << " in " << text;
        size_t from = at + key.size() + 2;
        text.replace(from, text.find('\r', from) - from, value);
    }
    vxtest::write_file(record, text);
    intake = std::make_unique<vxtest::Daemon>(&sched_root, "intakelauncher", "submit.pid");
    EXPECT_TRUE(vxtest::eventually(
        [&] { return fs::exists(sched_root.private_file(std::string(id) + ".active")); }, 30000))
        << "the record was left in the submit part";
    EXPECT_FALSE(fs::exists(record));
    ASSERT_TRUE(
        vxtest::eventually([&] { return fs::exists(active_dir(id) + "/runs.log"); }, 30000));
    ASSERT_EQ(qmt_abort_job(nullptr, id, session_), QMT_API_SUCCESS) << error();
    EXPECT_TRUE(reaches(id, QMT_API_ABORTED)) << "last state " << state_of(id);
    delete_once_archived(id);
}

// A job whose own file (job.cf) a crash left garbled, empty, cut short or
// removed fails in the job engine with the engine's message; the list
// shows it all the same, failed with that message, and its owner deletes
// it.
TEST_F(HubRoad, AJobWhoseJobFileCannotBeReadIsListedFailedAndDeletable) {
    connect();
    stage_does("wait-go 7 QMT-E-the_job_file_cannot_be_read");
    const struct {
        const char* damage;
        std::function<void(const std::string&)> apply;
    } kCases[] = {
        {"garbage", [](const std::string& file) { vxtest::write_file(file, "\x01[\xfe\n=\x02"); }},
        {"empty", [](const std::string& file) { vxtest::write_file(file, ""); }},
        {"cut short",
         [](const std::string& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"removed", [](const std::string& file) { fs::remove(file); }},
    };
    for (const auto& kase : kCases) {
        SCOPED_TRACE(kase.damage);
        std::string id = submit_job();
        ASSERT_TRUE(
            vxtest::eventually([&] { return fs::exists(active_dir(id) + "/runs.log"); }, 30000));
        kase.apply(active_dir(id) + "/job.cf");
        vxtest::write_file(active_dir(id) + "/go", "");
        ASSERT_TRUE(vxtest::eventually([&] { return archived(id); }, 30000));
        expect_listed_failed_and_deleted(id, "QMT-E-the_job_file_cannot_be_read");
    }
}

TEST_F(HubRoad, ARefusedControlCarriesTheServersText) {
    connect();
    jctest::OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("abort -job_id=987654", session_), QMT_API_ERROR);
    std::string text = out.text();
    EXPECT_THAT(text, HasSubstr("error aborting job <987654>"));
    EXPECT_THAT(text, HasSubstr("QMTAPI-E-CON"));
}

// Every qmt_ function that runs a command line leaves its failure's text,
// and none of an earlier call's, for qmt_get_error_msg: the very text
// printed when the line printed it, the same when it printed nothing
// ("-silent", or a thread without an output stream). The next success
// clears it.
TEST_F(HubRoad, EveryFailedCommandLineCallLeavesItsTextForTheProgram) {
    connect();
    const char* const kNone = "987654";
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    char file[JOBCTL_REPORT_FILE_SIZE] = "";
    int unix_controller = -1;
    jctest::OutputCapture copied;  // its stream is the report's, which gets nothing
    FILE* report = copied.stream();
    const std::string kNotFound = "SCD-F-NOJOB, job id <987654> not found";
    const std::string kRefused = "\n -QMTAPI-E-CON, " + kNotFound;
    const std::string kServerSaid = "\n -SCD-E-SERVERER, server error is :\n -" + kNotFound;
    const std::string kBogus =
        "QMTAPI-E-CLE, command line syntax error\n"
        " -CLI-E-QNOTFOUND, qualifier '-bogus_qualifier' is not valid";
    const std::string kNoJob = "QMTAPI-E-NOJOB, no jobs matching query on \"127.0.0.1\"";
    const std::string kParams = "GEN-E-PARAMS, invalid function parameter ";
    const struct {
        const char* call;
        std::function<int()> run;
        int status;
        std::string text;
    } kCases[] = {
        {"qmt_submit", [&] { return qmt_submit(" -name=road -satellite=127.0.0.1", id, session_); },
         QMT_API_ERROR,
         "QMTAPI-E-SJ, error submitting job\n"
         " -QMTAPI-E-UNS, \"user\" not specified in command line or set in template file"},
        {"qmt_submit without qualifiers", [&] { return qmt_submit(nullptr, id, session_); },
         QMT_API_ERROR, kParams + "(<qmt_submit>/<qualifiers>)"},
        {"qmt_update", [&] { return qmt_update("-priority=7", kNone, session_); }, QMT_API_ERROR,
         "QMTAPI-E-UPJ, error updating job <987654>" + kServerSaid},
        {"qmt_resubmit", [&] { return qmt_resubmit(nullptr, kNone, id, session_); }, QMT_API_ERROR,
         "QMTAPI-E-RESJ, error resubmitting job <987654>" + kServerSaid},
        {"qmt_purge", [&] { return qmt_purge(" -bogus_qualifier", session_); },
         QMT_API_SYNTAX_ERROR, kBogus},
        {"qmt_purge after another call failed",
         [&] {
             char none[JOBCTL_JOB_ID_BUFFER] = "";
             EXPECT_NE(qmt_get_job_id(nullptr, none), QMT_API_SUCCESS);
             EXPECT_NE(error(), "");
             return qmt_purge(" -state=(nonsense)", session_);
         },
         QMT_API_SYNTAX_ERROR,
         "QMTAPI-E-CLE, command line syntax error\n -CLI-E-INVALP, value 'nonsense' is not "
         "allowed for qualifier 'state'.Allowed values are: completed, failed, interrupted, "
         "aborted."},
        {"qmt_hold_job", [&] { return qmt_hold_job(nullptr, kNone, session_); }, QMT_API_ERROR,
         "QMTAPI-E-HJ, error holding job <987654>" + kRefused},
        {"qmt_hold_job without a job", [&] { return qmt_hold_job(nullptr, nullptr, session_); },
         QMT_API_ERROR, kParams + "(<qmt_hold_job>/<job_id>)"},
        {"qmt_resume_job", [&] { return qmt_resume_job(nullptr, kNone, session_); }, QMT_API_ERROR,
         "QMTAPI-E-RJ, error resuming job <987654>" + kRefused},
        {"qmt_abort_job", [&] { return qmt_abort_job(nullptr, kNone, session_); }, QMT_API_ERROR,
         "QMTAPI-E-AJ, error aborting job <987654>" + kRefused},
        {"qmt_confirm_job", [&] { return qmt_confirm_job(nullptr, kNone, session_); },
         QMT_API_ERROR,
         "QMTAPI-E-CNFE, error confirm job <987654>\n"
         " -QMTSVR-E-RETRCFRM, failed to retrieve preview list for job <987654>." +
             kServerSaid},
        {"qmt_delete_job", [&] { return qmt_delete_job(nullptr, kNone, session_); }, QMT_API_ERROR,
         "QMTAPI-E-DJ, error deleting job <987654>" + kRefused},
        {"qmt_get_jobs",
         [&] {
             char** jobs = nullptr;
             int status = qmt_get_jobs(" -bogus_qualifier", &jobs, session_);
             EXPECT_EQ(jobs, nullptr);
             return status;
         },
         QMT_API_SYNTAX_ERROR, kBogus},
        {"qmt_get_jobs of no job",
         [&] {
             char** jobs = nullptr;
             int status = qmt_get_jobs(nullptr, &jobs, session_);
             EXPECT_EQ(jobs, nullptr);
             qmt_free_jobs(jobs);
             return status;
         },
         QMT_API_ERROR, kNoJob},
        {"qmt_get_job_report",
         [&] { return qmt_get_job_report(nullptr, kNone, "general", file, session_); },
         QMT_API_ERROR, kNoJob},
        {"qmt_get_report_to_user_stream",
         [&] { return qmt_get_report_to_user_stream(nullptr, kNone, "general", report, session_); },
         QMT_API_ERROR, kNoJob},
        {"qmt_get_controller_os_type",
         [&] {
             return qmt_get_controller_os_type(" -bogus_qualifier", &unix_controller, session_);
         },
         QMT_API_SYNTAX_ERROR, kBogus},
        {"qmt_do_command",
         [&] { return qmt_do_command((std::string("delete -job_id=") + kNone).c_str(), session_); },
         QMT_API_ERROR, "QMTAPI-E-DJ, error deleting job <987654>" + kRefused},
        {"qmt_do_command without a line", [&] { return qmt_do_command(nullptr, session_); },
         QMT_API_ERROR, kParams + "(<qmt_do_command>/<command>)"},
    };
    for (const auto& kase : kCases) {
        for (bool printing : {true, false}) {
            SCOPED_TRACE(std::string(kase.call) + (printing ? ", printing" : ", printing nothing"));
            int status = -1;
            std::string printed;
            {
                jctest::OutputCapture out;
                if (!printing) jobctl_set_output_stream(nullptr);
                status = kase.run();
                printed = out.text();
            }
            std::string text = error();
            EXPECT_EQ(status, kase.status) << text;
            EXPECT_EQ(text, kase.text);
            // A syntax error is printed before "-silent" is read; the other
            // lines print nothing, and qmt_do_command sets no stream.
            bool prints = printing && kase.status == QMT_API_SYNTAX_ERROR;
            EXPECT_EQ(printed, prints ? text + "\n" : "") << "the text printed is the text kept";
            EXPECT_EQ(qmt_get_controller_os_type(nullptr, &unix_controller, session_),
                      QMT_API_SUCCESS)
                << error();
            EXPECT_EQ(error(), "") << "a success clears the failure's text";
        }
    }
    EXPECT_EQ(copied.text(), "");
}

// A job id names one job: show finds a continuous-update job (kind 8) by
// its id whatever kinds the thread asks for, and a preview of a job the
// controller does not know says so once.
TEST_F(HubRoad, AJobIdFindsAJobOfAnyKindAndAMissingPreviewSaysSoOnce) {
    connect();
    // A client of continuous update submits kind 8 jobs, from the defaults
    // of its own part of the installation (here the same files).
    install.set_j5_root("");
    ASSERT_EQ(jobctl_set_application_type(0x121 | 0x2), 1);
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    int submitted = qmt_submit((std::string("-name=cu") + kJob).c_str(), id, session_);
    ASSERT_EQ(jobctl_set_application_type(0x121), 1);
    ASSERT_EQ(submitted, QMT_API_SUCCESS) << error();
    {
        jctest::OutputCapture out;
        EXPECT_EQ(jobctl_do_command_ex(
                      (std::string("show -noinformation -query=detailed -job_id=") + id).c_str(),
                      session_),
                  QMT_API_SUCCESS)
            << out.text();
        EXPECT_THAT(out.text(), HasSubstr("successfully displayed <1> jobs"));
        EXPECT_THAT(out.text(), HasSubstr("cu"));
    }
    jctest::OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("preview -job_id=987654", session_), QMT_API_ERROR);
    std::string text = out.text();
    const std::string reason = "job id <987654> not found";
    size_t first = text.find(reason);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(reason, first + 1), std::string::npos) << "said twice:\n" << text;
}

// qmtcli with the command on standard input (no password among the
// process's arguments); its standard output and exit status.
int qmtcli(const std::string& line, std::string* output) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("in"), line);
    std::string command =
        std::string(VX_QMTCLI) + " < " + dir.file("in") + " > " + dir.file("out") + " 2>&1";
    int status = std::system(command.c_str());
    *output = vxtest::read_file(dir.file("out"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HubRoad, AShellSetsItsDefaultsSubmitsAndFollowsThroughQmtcli) {
    std::string out;
    ASSERT_EQ(
        qmtcli("set -controller=127.0.0.1 -controller_port=" + std::to_string(server->port()) +
                   " -controller_ssl -controller_user=" + user.name() +
                   " -controller_password=" + hubtest::TestUser::kPassword,
               &out),
        0)
        << out;
    ASSERT_EQ(qmtcli(std::string("submit -name=shell") + kJob, &out), 0) << out;
    const std::string said = "job <";
    ASSERT_THAT(out, HasSubstr(said));
    std::string id = out.substr(out.find(said) + said.size());
    id = id.substr(0, id.find('>'));

    auto tagged_state = [&] {
        std::string shown;
        if (qmtcli("show -noinformation -query=detailed -output_style=tagged -job_id=" + id,
                   &shown) != 0)
            return std::string();
        size_t at = shown.find("<state>");
        return at == std::string::npos ? std::string()
                                       : shown.substr(at + 7, shown.find("</state>") - at - 7);
    };
    EXPECT_TRUE(vxtest::eventually([&] { return tagged_state() == "Completed"; }, 60000))
        << "last state <" << tagged_state() << ">";
    EXPECT_EQ(qmtcli("show -job_id=" + id, &out), 0);
    EXPECT_THAT(out, HasSubstr("successfully displayed <1> jobs"));
}

// A purge answers for the jobs it deleted once they are gone: right after
// its answer none of them is listed. With the archive daemon stopped the
// controller takes the deletes but removes nothing, and the purge says so.
TEST_F(HubRoad, APurgeAnswersOnceTheJobsItDeletedAreGone) {
    connect();
    std::string out;
    ASSERT_EQ(
        qmtcli("set -controller=127.0.0.1 -controller_port=" + std::to_string(server->port()) +
                   " -controller_ssl -controller_user=" + user.name() +
                   " -controller_password=" + hubtest::TestUser::kPassword,
               &out),
        0)
        << out;
    auto finished_jobs = [&](int count) {
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) ids.push_back(submit_job());
        for (const std::string& id : ids) EXPECT_TRUE(reaches(id, QMT_API_COMPLETED_SUCCESS)) << id;
        return ids;
    };
    auto listed = [&](const std::vector<std::string>& ids) {
        int count = 0;
        for (const std::string& id : ids) count += state_of(id) != -1 ? 1 : 0;
        return count;
    };

    std::vector<std::string> ids = finished_jobs(4);
    ASSERT_EQ(qmtcli("purge -noconfirm -log", &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Purged <4> jobs out of <4> requested"));
    EXPECT_THAT(out, HasSubstr("purge command successfully deleted <4> jobs"));
    EXPECT_EQ(listed(ids), 0) << out;

    ids = finished_jobs(2);
    archive.reset();
    ASSERT_EQ(qmtcli("purge -noconfirm -log", &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("QMT-I-PURGE: job <" + ids[0] + "> marked for deletion"));
    EXPECT_THAT(out, HasSubstr("Purged <0> jobs out of <2> requested"));
    EXPECT_THAT(out, HasSubstr("<2> more jobs are marked for deletion and not gone yet"));
    EXPECT_EQ(listed(ids), 2);
    archive = std::make_unique<vxtest::Daemon>(&sched_root, "historylauncher", "archive.pid");
    EXPECT_TRUE(vxtest::eventually([&] { return listed(ids) == 0; }, 30000))
        << "the jobs marked for deletion go once the archive daemon runs";
}

TEST_F(HubRoad, TheHealthCheckFindsEveryDaemonAndTheController) {
    // The performance daemon's place is taken by the interface server.
    std::string id;
    ASSERT_TRUE(vx::platform::process::unique_id_of(api_server->pid(), &id));
    vxtest::write_file(sched_root.config("perform.pid"), id + "\n");
    std::string out;
    ASSERT_EQ(qmtcli("__health_check -local_scheduler", &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Local Scheduler Health check has completed successfully."));

    // The kill file of the daemon whose place the interface server takes:
    // a real daemon would see its own and stop before the check looks.
    vxtest::write_file(sched_root.config("perform.kill"), "");
    EXPECT_EQ(qmtcli("__health_check -local_scheduler", &out), 1);
    EXPECT_THAT(out, HasSubstr("perform.kill> exists."));
    fs::remove(sched_root.config("perform.kill"));

    ASSERT_EQ(qmtcli("set -controller=127.0.0.1 -controller_ssl -controller_port=" +
                         std::to_string(server->port()) + " -controller_user=" + user.name() +
                         " -controller_password=" + hubtest::TestUser::kPassword,
                     &out),
              0)
        << out;
    ASSERT_EQ(qmtcli("__health_check", &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Controller \"127.0.0.1\" is up and running"));
}

}  // namespace
