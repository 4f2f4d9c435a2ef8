// The scheduler under load: many sessions at once on the interface server,
// many short jobs through the active daemon, and many archived jobs listed
// by many sessions while the daemons run and then purged. Time limits are
// generous bounds for a loaded machine; speed is measured in bench/.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api_server.h"
#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "platform/process.h"
#include "sched_root.h"
#include "store/store.h"

namespace {

using vxtest::SchedRoot;

// Failed calls of many threads: their number and the first few reasons.
class Failures {
  public:
    // Called in the thread whose call failed, straight after it, since the reason is read from the
    // library's current error. One call may stand for several lost operations through count.
    void add(int count = 1) {
        const char* text = err_get_error_msg();
        std::lock_guard<std::mutex> guard(lock_);
        count_ += count;
        // The set drops repeated texts, so five different reasons are kept at most while the count
        // goes on rising. A null text becomes an empty string, because a std::string may not be
        // built from null.
        if (reasons_.size() < 5) reasons_.insert(text != nullptr ? text : "");
    }
    int count() {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }
    std::string reasons() {
        std::lock_guard<std::mutex> guard(lock_);
        std::string text;
        for (const std::string& reason : reasons_) text += reason + "\n";
        return text;
    }

  private:
    // Guards both the count and the reasons; each method takes it for its whole read or change.
    std::mutex lock_;
    int count_ = 0;
    std::set<std::string> reasons_;
};

class Load : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests can rely on a named
        // user.
        if (user_.name().empty()) GTEST_SKIP() << "jobs belong to a second user, made as root";
        chmod(root_.root().c_str(), 0755);
    }

    // A session opened as a client on a busy machine would: a connection
    // that could not be made is tried again for up to two minutes (the
    // library's own tries take a few seconds); a refused logon is not.
    sa_session* open_session() {
        // The steady clock keeps the limit unaffected by changes of the system time. It is looked
        // at only after a failed try, so the last try may end past it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            sa_session* session = nullptr;
            if (sa_allocate_handle(&session, nullptr, user_.name().c_str(),
                                   vxtest::TestUser::kPassword, nullptr, 0, 0, nullptr, 0, 0, 0,
                                   nullptr, nullptr, nullptr, nullptr))
                return session;
            if (!not_connected() || std::chrono::steady_clock::now() > deadline) {
                // ADD_FAILURE is used because the fatal ASSERT macros need a function returning
                // void. The test goes on after it, so callers must check for a null session.
                ADD_FAILURE() << "no session: " << err_get_error_msg();
                return nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }

    static bool not_connected() {
        // The whole error stack is searched, as the connection error may lie below entries added
        // by outer calls.
        for (int entry = 0; entry < err_get_stack_depth(); ++entry)
            if (err_get_error_code(entry) == CV_NET_ERR_CONNF) return true;
        return false;
    }

    // A prepared directory of the job's owner for each submit.
    std::string prepared_dir() {
        // The atomic increment gives each directory a number of its own, starting with submit_1,
        // whichever thread asks.
        std::string dir = root_.sched_root() + "/tmp/submit_" + std::to_string(++dirs_);
        mkdir(dir.c_str(), 0755);
        chown(dir.c_str(), user_.uid(), user_.gid());
        return dir;
    }

    std::string submit(sa_session* session, const std::string& dir, const std::string& text) {
        char id[32] = "";
        // A refused submit gives an empty string, which callers test for before they use the id.
        if (!sa_submit(session, text.c_str(), static_cast<int32_t>(text.size()), dir.c_str(), id,
                       sizeof id, 0))
            return std::string();
        return id;
    }

    std::string job_text(const std::string& parameters) {
        vxtest::JobSpec spec;
        spec.user = user_.name();
        spec.password = vxtest::TestUser::kPassword;
        spec.application = VX_TEST_STAGE;
        spec.parameters = parameters;
        // No retries are asked for, so that a second start of a job would not be an expected one
        // when the runs are counted.
        spec.ints = {{SCHED_NUMBER_OF_RETRIES, 0}};
        return vxtest::job_file_text(spec);
    }

    SchedRoot root_;
    vxtest::TestUser user_;
    std::atomic<int> dirs_{0};
};

TEST_F(Load, AHundredSessionsPingAndSubmitAtOnce) {
    vxtest::ApiServer server(&root_);
    // The jobs stay in the store: no daemon runs them.
    constexpr int kSessions = 100, kPings = 100, kSubmits = 10;
    std::string text = job_text("code 3");
    std::vector<std::string> dirs;
    // All 1000 directories are made before the threads start, which leaves only session work,
    // pings and submits to run at once.
    for (int i = 0; i < kSessions * kSubmits; ++i) dirs.push_back(prepared_dir());
    std::mutex lock;
    std::vector<std::string> ids;
    std::atomic<int> pings{0};
    Failures failures;
    std::vector<std::thread> threads;
    for (int s = 0; s < kSessions; ++s) {
        // The session number is captured by value because the loop goes on changing it; the rest
        // is shared by reference and must outlive the threads.
        threads.emplace_back([&, s] {
            sa_session* session = open_session();
            if (session == nullptr) {
                // Without a session all 110 planned calls of this thread count as failed.
                failures.add(kPings + kSubmits);
                return;
            }
            for (int p = 0; p < kPings; ++p) {
                if (sa_scheduler_up(session))
                    pings++;
                else
                    failures.add();
            }
            for (int j = 0; j < kSubmits; ++j) {
                // Each session has its own ten directories: session 3 with submit 4 takes entry
                // 34. No two threads share one, and the vector is only read here, so no lock is
                // needed.
                std::string id = submit(session, dirs[static_cast<size_t>(s * kSubmits + j)], text);
                if (id.empty()) {
                    failures.add();
                    continue;
                }
                // The lock is taken after the submit has returned, so it covers only the shared
                // vector and does not make the submits wait for each other.
                std::lock_guard<std::mutex> guard(lock);
                ids.push_back(id);
            }
            sa_free_handle(&session);
        });
    }
    // Joined before the results are read: after this, ids can be used without the lock.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.count(), 0) << failures.reasons();
    EXPECT_EQ(pings, kSessions * kPings);
    ASSERT_EQ(ids.size(), static_cast<size_t>(kSessions * kSubmits));
    // A set drops duplicates, so an id given to two jobs would make it smaller than the list.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    for (const std::string& id : ids)
        EXPECT_TRUE(jobplanner::file_exists(root_.private_file(id + ".active"))) << id;
}

TEST_F(Load, TwoHundredShortJobsRunOnceEachWithinTheRunningLimit) {
    constexpr int kJobs = 200, kMaxRunning = 20;
    root_.set_server_conf(51, 1);            // active scan every second
    root_.set_server_conf(101, 1);           // archive scan every second
    root_.set_server_conf(53, kMaxRunning);  // "Max Running Jobs"
    // Locals are destroyed in reverse order, so the daemon objects go before the server's, and the
    // store, a fixture member, outlives them all.
    vxtest::ApiServer server(&root_);
    vxtest::Daemon active(&root_, "runnerlauncher", "active.pid");
    vxtest::Daemon archive(&root_, "historylauncher", "archive.pid");
    sa_session* session = open_session();
    ASSERT_NE(session, nullptr);
    std::string text = job_text("nap 100 3");
    std::vector<std::string> ids;
    for (int i = 0; i < kJobs; ++i) {
        std::string id = submit(session, prepared_dir(), text);
        ASSERT_FALSE(id.empty()) << err_get_error_msg();
        ids.push_back(id);
    }
    sa_free_handle(&session);

    // The active daemon's count of running images never passes the limit.
    std::string status = keytables_get_active_status_conf_file_name();
    // The highest count seen at the polls below, not a continuous record: a peak between two polls
    // goes unseen.
    int most_running = 0;
    // Besides answering whether all jobs are archived, each call samples the running count, so the
    // wait for the end is also the measurement.
    auto all_archived = [&] {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, GetActiveStatusTable(), GetActiveStatusNum());
        int32_t running = 0;
        // A status file that cannot be read yet, or lacks the field, leaves the highest count as
        // it was.
        if (conf_read_file_to_handle(handle, status.c_str()) &&
            conf_get_int_field_by_const(handle, 1, &running))
            most_running = std::max(most_running, static_cast<int>(running));
        conf_free_handle(&handle);
        return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
            return jobplanner::file_exists(root_.private_file(id + ".archive"));
        });
    };
    ASSERT_TRUE(vxtest::eventually(all_archived, 600000));
    EXPECT_LE(most_running, kMaxRunning);
    for (const std::string& id : ids) {
        // The log is looked for in the job's archive directory. If it cannot be opened, the loop
        // reads nothing and the count of 0 fails the check.
        std::ifstream runs(root_.sched_root() + "/archive/" + id + "/runs.log");
        std::string line;
        int started = 0;
        while (std::getline(runs, line))
            if (line == "run") ++started;
        EXPECT_EQ(started, 1) << "job " << id;
    }
}

// Archived jobs of the test's user: a job file and a directory each, ended
// two hours ago and purged by the server's policy.
void make_archived_jobs(SchedRoot* root, const std::string& user, int count) {
    // One handle serves all the jobs: the common fields are set once, and the loop changes only
    // the id before each write.
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
    conf_set_string_field_by_const(handle, SCHED_LOCATION, "ARCHIVE_DIR");
    conf_set_string_field_by_const(handle, SCHED_USER_NAME, user.c_str());
    conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_SUCCESS);
    conf_set_int_field_by_const(handle, SCHED_APPLICATION_TYPE, 8);
    conf_set_int_field_by_const(handle, SCHED_END_TIME, static_cast<int32_t>(time(nullptr) - 7200));
    conf_set_int_field_by_const(handle, 11404, 0);  // "Purge Success": the server's policy
    for (int i = 0; i < count; ++i) {
        // The ids run from 5000 up, to 6999 for 2000 jobs; the purge check rebuilds them the same
        // way, so both must change together.
        std::string id = std::to_string(5000 + i);
        conf_set_string_field_by_const(handle, SCHED_JOB_ID, id.c_str());
        // A failure here ends only this helper, not the test that called it.
        ASSERT_TRUE(conf_write(handle, root->private_file(id + ".archive").c_str()));
        std::string dir = root->sched_root() + "/archive/" + id;
        ASSERT_EQ(mkdir(dir.c_str(), 0750), 0);
        vxtest::write_file(dir + "/job.cf", "[Replication]\n");
    }
    conf_free_handle(&handle);
}

TEST_F(Load, TwentySessionsListTwoThousandJobsWhileTheDaemonsRunThenThePurge) {
    constexpr int kJobs = 2000, kSessions = 20;
    root_.set_server_conf(51, 1);
    root_.set_server_conf(101, 1);
    // 100000 minutes are about 69 days, far more than the two hours since the jobs ended, so none
    // is due while the sessions list them.
    root_.set_server_conf(106, 100000);  // success purged after many minutes: kept for now
    // Written before the server and the daemons start, so every session finds the full set from
    // its first call.
    make_archived_jobs(&root_, user_.name(), kJobs);
    vxtest::ApiServer server(&root_);
    vxtest::Daemon active(&root_, "runnerlauncher", "active.pid");
    vxtest::Daemon archive(&root_, "historylauncher", "archive.pid");
    std::atomic<int> complete_lists{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < kSessions; ++s) {
        threads.emplace_back([&] {
            sa_session* session = open_session();
            // open_session has already recorded the failure; the missing complete list shows up in
            // the final count as well.
            if (session == nullptr) return;
            sa_enum_context* context = nullptr;
            int listed = 0;
            if (sa_init_enum_jobs(session, -1, nullptr, nullptr, -1, nullptr, 0, &context)) {
                sa_job_entry entry{};
                while (context != nullptr && sa_get_next_job(context, &entry)) {
                    // The state is compared as a whole with 256, so an entry with a further bit
                    // set would not count.
                    if (entry.job_state == 1 << 8) ++listed;  // the success bit
                }
                sa_free_enum_context(context);
            }
            // Only an exact count is a complete list: 1999 or 2001 entries, from a lost or
            // repeated job, would not do.
            if (listed == kJobs) complete_lists++;
            sa_free_handle(&session);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(complete_lists, kSessions);

    // The policy shortened to a minute: every job ended two hours ago goes.
    root_.set_server_conf(106, 1);
    auto purged = [&] {
        for (int i = 0; i < kJobs; ++i) {
            std::string id = std::to_string(5000 + i);
            // A job is gone only when both its file and its directory are; the first remainder
            // found ends the poll.
            if (jobplanner::file_exists(root_.private_file(id + ".archive")) ||
                jobplanner::file_exists(root_.sched_root() + "/archive/" + id))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(vxtest::eventually(purged, 600000));
}

}  // namespace
