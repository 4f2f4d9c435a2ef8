// Every request of the scheduler interface that names a job, sent by a
// second plain account against a running job of the first: refused, and
// nothing of the job changes. The owner, a process of the owner's account
// (as the job's own engine asks) and root are still served. The interface
// server and the active daemon run as real processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api_server.h"
#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "sched_root.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

// The requests served, by name, of every request that names a job: `job`
// is the one asked about, `own` a job of the asking account's own.
std::vector<std::string> served(sa_session* session, const std::string& job,
                                const std::string& own) {
    std::vector<std::string> names;
    auto note = [&](const char* name, int ok) {
        if (ok) names.push_back(name);
        err_clear_error_stack();
    };
    const char* id = job.c_str();
    const char* strangers[] = {"999991", "999992"};
    note("set distribution list", sa_set_distribution_list(session, id, strangers, 2));
    const char* listed[] = {id};
    note("list it in a distribution", sa_set_distribution_list(session, own.c_str(), listed, 1));
    sa_bp_entry planted[] = {{"planted", 1}};
    note("set breakpoint", sa_set_job_bp(session, id, planted, 1, nullptr));
    note("add breakpoint", sa_add_job_bp(session, id, planted, 1, nullptr));
    const char* gone[] = {"planted"};
    note("delete breakpoint", sa_delete_job_bp(session, id, gone, 1, nullptr));
    sa_wakeup_term term{id, 1, gone};
    note("set wake-up list", sa_set_wakeup_list(session, id, &term, 1, 0, 15));
    note("wake up on it", sa_set_wakeup_list(session, own.c_str(), &term, 1, 0, 15));
    char text[512];
    note("lock", sa_set_lock_on_job(session, id, text, sizeof text, 1));
    note("job directory", sa_get_job_dir(session, id, text, sizeof text));
    note("alternate directory", sa_get_job_alternate_dir(session, id, text, sizeof text));
    // A touch for a time to come leaves its signal file in place until then.
    note("touch", sa_touch_job(session, id, static_cast<int32_t>(time(nullptr) + 3600)));
    int32_t value = 0;
    note("job state", sa_get_job_state(session, id, &value));
    note("is breakpoint set", sa_is_bp_set(session, id, "planted", &value));
    sa_last_bp last{};
    note("last breakpoint", sa_get_job_last_reported_bp(session, id, &last));
    sa_free(&last.name);
    char* details = nullptr;
    int32_t length = 0, modified = 0;
    note("details", sa_get_sched_details(session, id, nullptr, 2, &modified, &details, &length));
    sa_free(&details);
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Every file of the store by path, with its bytes (links by their target).
// Lock companions come and go as the daemons read and write.
std::map<std::string, std::string> store_files(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string path = entry.path().string();
        if (path.size() > 5 && path.compare(path.size() - 5, 5, ".lock") == 0) continue;
        if (entry.is_symlink()) {
            files[path] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            files[path] = vxtest::read_file(path);
        } else {
            files[path] = "(folder)";
        }
    }
    return files;
}

// The "Sprd Distribution List" of a job file, one id a line.
std::string distribution_list(const std::string& job_file) {
    conf_handle* handle = nullptr;
    char** ids = nullptr;
    std::string list;
    if (conf_allocate_handle(&handle) &&
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile()) &&
        conf_read_file_to_handle(handle, job_file.c_str()) &&
        conf_get_ml_string_field_by_const(handle, 11901, &ids))
        for (char** id = ids; id != nullptr && *id != nullptr; ++id)
            list += (list.empty() ? "" : "\n") + std::string(*id);
    conf_free_handle(&handle);
    return list;
}

// No process holds the job's lock: a writer could take it now.
bool lock_free(const std::string& lock_file) {
    int fd = open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    bool free = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
    close(fd);
    return free;
}

// A process of the account, connected without credentials on its own
// socket as the account's own programs connect (under the host's domain
// when one is given); it keeps its session open until release(), so a lock
// it took would still be held.
class AccountProcess {
  public:
    using Work = std::function<std::vector<std::string>(sa_session*)>;
    AccountProcess(const vxtest::TestUser& account, const Work& work,
                   const char* host_domain = nullptr) {
        int results[2], hold[2];
        if (pipe(results) != 0 || pipe(hold) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(results[0]);
            close(hold[1]);
            if (setgid(account.gid()) != 0 || setuid(account.uid()) != 0) _exit(2);
            if (host_domain != nullptr && !env_set_current_domain(host_domain)) _exit(2);
            sa_session* session = vxtest::open_own_session();
            std::string report = session == nullptr ? "no session" : "connected";
            if (session != nullptr)
                for (const std::string& name : work(session)) report += "\n" + name;
            report += "\n.\n";
            if (write(results[1], report.data(), report.size()) < 0) _exit(3);
            char byte = 0;
            if (read(hold[0], &byte, 1) < 0) _exit(4);
            sa_free_handle(&session);
            _exit(0);
        }
        close(results[1]);
        close(hold[0]);
        release_ = hold[1];
        std::string report;
        char chunk[256];
        ssize_t got = 0;
        while (report.find("\n.\n") == std::string::npos &&
               (got = read(results[0], chunk, sizeof chunk)) > 0)
            report.append(chunk, static_cast<size_t>(got));
        close(results[0]);
        size_t start = 0;
        for (size_t end = report.find('\n'); end != std::string::npos;
             start = end + 1, end = report.find('\n', start)) {
            std::string line = report.substr(start, end - start);
            if (line == ".") break;
            if (start == 0) {
                connected_ = line == "connected";
            } else {
                served_.push_back(line);
            }
        }
    }
    ~AccountProcess() { release(); }
    void release() {
        if (release_ >= 0) close(release_);
        release_ = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool connected() const { return connected_; }
    const std::vector<std::string>& served() const { return served_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool connected_ = false;
    std::vector<std::string> served_;
};

class JobRights : public ::testing::Test {
  protected:
    void SetUp() override {
        if (owner_.name().empty() || other_.name().empty())
            GTEST_SKIP() << "the accounts are made as root";
        root_.set_server_conf(51, 1);  // active scan every second
        chmod(root_.root().c_str(), 0755);
        // The accounts' own programs find the scheduler's port in the
        // registry's readable store, as on an installation.
        chmod(std::getenv("VX_REGISTRY_DIR"), 0755);
        server_ = std::make_unique<vxtest::ApiServer>(&root_);
        active_ = std::make_unique<vxtest::Daemon>(&root_, "runnerlauncher", "active.pid");
        owner_session_ = logon(owner_);
        other_session_ = logon(other_);
        ASSERT_NE(owner_session_, nullptr) << err_get_error_msg();
        ASSERT_NE(other_session_, nullptr) << err_get_error_msg();
        // The other account's own job waits held; the owner's runs until
        // the test lets it end.
        own_ = submit(other_session_, other_, "code 3", 1);
        victim_ = submit(owner_session_, owner_, "wait-go 3", 0);
        ASSERT_FALSE(own_.empty() || victim_.empty());
        ASSERT_TRUE(vxtest::eventually(
            [&] { return state(other_session_, own_) == 8 && state(owner_session_, victim_) == 4; },
            60000))
            << state(other_session_, own_) << " " << state(owner_session_, victim_);
        job_dir_ = root_.sched_root() + "/active/" + victim_;
        // The stage has written what it writes at its start, and no signal
        // for either job waits.
        std::string signals = root_.sched_root() + "/active/private/";
        ASSERT_TRUE(vxtest::eventually(
            [&] {
                return vxtest::read_file(job_dir_ + "/runs.log").find("uid=") !=
                           std::string::npos &&
                       !jobplanner::file_exists(signals + victim_) &&
                       !jobplanner::file_exists(signals + own_);
            },
            60000));
        // Two more of the active daemon's scans end (it writes its status
        // at the end of each): whatever the jobs' last signals began is done.
        std::string status = keytables_get_active_status_conf_file_name();
        auto written = [&] {
            struct stat facts {};
            stat(status.c_str(), &facts);
            return std::make_pair(facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec);
        };
        for (int scan = 0; scan < 2; ++scan) {
            auto before = written();
            ASSERT_TRUE(vxtest::eventually([&] { return written() != before; }, 30000));
        }
    }
    void TearDown() override {
        if (!job_dir_.empty()) vxtest::write_file(job_dir_ + "/go", "");
        sa_free_handle(&other_session_);
        sa_free_handle(&owner_session_);
        active_.reset();
        server_.reset();
    }

    static sa_session* logon(const vxtest::TestUser& user) {
        sa_session* session = nullptr;
        sa_allocate_handle(&session, nullptr, user.name().c_str(), vxtest::TestUser::kPassword,
                           nullptr, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        return session;
    }
    std::string submit(sa_session* session, const vxtest::TestUser& owner,
                       const std::string& parameters, int run_option) {
        std::string dir = root_.sched_root() + "/tmp/submit_" + owner.name();
        mkdir(dir.c_str(), 0755);
        chown(dir.c_str(), owner.uid(), owner.gid());
        vxtest::JobSpec spec;
        spec.user = owner.name();
        spec.password = vxtest::TestUser::kPassword;
        spec.application = VX_TEST_STAGE;
        spec.parameters = parameters;
        spec.run_option = run_option;
        std::string text = vxtest::job_file_text(spec);
        char id[32] = "";
        EXPECT_TRUE(sa_submit(session, text.c_str(), static_cast<int32_t>(text.size()), dir.c_str(),
                              id, sizeof id, 0))
            << sa_get_last_error(session);
        return id;
    }
    static int32_t state(sa_session* session, const std::string& id) {
        int32_t bit = 0;
        return sa_get_job_state(session, id.c_str(), &bit) ? bit : -1;
    }
    std::string lock_file() const { return root_.private_file(victim_ + ".active.lock"); }

    vxtest::SchedRoot root_;
    vxtest::TestUser owner_{"o"};
    vxtest::TestUser other_{"x"};
    std::unique_ptr<vxtest::ApiServer> server_;
    std::unique_ptr<vxtest::Daemon> active_;
    sa_session* owner_session_ = nullptr;
    sa_session* other_session_ = nullptr;
    std::string own_, victim_, job_dir_;
};

TEST_F(JobRights, ASecondAccountIsRefusedEveryRequestOnAnothersRunningJob) {
    auto before = store_files(root_.sched_root());
    // Through a logon, from its own process without credentials, and as an
    // administrator the connection server vouches for (administrators may
    // act only on the internal jobs).
    EXPECT_EQ(joined(served(other_session_, victim_, own_)), "") << "logon";
    AccountProcess own_process(other_, [&](sa_session* session) {
        std::vector<std::string> names = served(session, victim_, own_);
        char dir[512];
        if (sa_get_job_dir(session, own_.c_str(), dir, sizeof dir)) names.push_back("own job");
        return names;
    });
    ASSERT_TRUE(own_process.connected());
    EXPECT_EQ(joined(own_process.served()), "own job") << "the account's own process";
    char token[SA_TRUSTED_TOKEN_SIZE] = {};
    ASSERT_TRUE(
        sa_make_trusted_token(other_.name().c_str(), nullptr, nullptr, 0, 2, token, sizeof token));
    sa_session* administrator = nullptr;
    ASSERT_TRUE(sa_allocate_handle(&administrator, nullptr, other_.name().c_str(), nullptr, nullptr,
                                   0, 2, token, 0, 1, 0, nullptr, nullptr, nullptr, nullptr))
        << err_get_error_msg();
    EXPECT_EQ(joined(served(administrator, victim_, own_)), "") << "administrator";

    // Nothing changed, no signal waits, and the lock is free while the
    // attackers' sessions are still open.
    auto after = store_files(root_.sched_root());
    for (const auto& [path, content] : after) {
        auto found = before.find(path);
        EXPECT_TRUE(found != before.end() && found->second == content) << path << " changed";
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_FALSE(jobplanner::file_exists(root_.sched_root() + "/active/private/" + victim_));
    EXPECT_TRUE(vxtest::eventually([&] { return lock_free(lock_file()); }, 5000));
    own_process.release();
    sa_free_handle(&administrator);
    EXPECT_EQ(state(owner_session_, victim_), 4) << "the job runs on";
}

TEST_F(JobRights, TheOwnerItsOwnProcessesAndRootAreServed) {
    EXPECT_EQ(joined(served(owner_session_, victim_, victim_)),
              "set distribution list, list it in a distribution, set breakpoint, add breakpoint, "
              "delete breakpoint, set wake-up list, wake up on it, lock, job directory, "
              "alternate directory, touch, job state, is breakpoint set, last breakpoint, "
              "details");
    // The owner's lock is held until the owner lets it go.
    EXPECT_FALSE(lock_free(lock_file()));
    char dir[512];
    ASSERT_TRUE(sa_set_lock_on_job(owner_session_, victim_.c_str(), dir, sizeof dir, 0));
    EXPECT_TRUE(vxtest::eventually([&] { return lock_free(lock_file()); }, 5000));
    EXPECT_EQ(distribution_list(root_.private_file(victim_ + ".active")), victim_);
    EXPECT_TRUE(jobplanner::file_exists(root_.sched_root() + "/active/private/" + victim_))
        << "the owner's touch waits for its time";

    // The job's own engine asks from a process of the owner's account,
    // under the host's domain, which the job's owner does not name.
    AccountProcess engine(
        owner_,
        [&](sa_session* session) {
            std::vector<std::string> names;
            int32_t bit = 0;
            char text[512];
            if (sa_touch_job(session, victim_.c_str(), 0)) names.push_back("touch");
            if (sa_get_job_state(session, victim_.c_str(), &bit)) names.push_back("state");
            if (sa_get_job_dir(session, victim_.c_str(), text, sizeof text)) names.push_back("dir");
            return names;
        },
        "hosts.example");
    ASSERT_TRUE(engine.connected());
    EXPECT_EQ(joined(engine.served()), "touch, state, dir");
    engine.release();

    sa_session* own = vxtest::open_own_session();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(sa_get_job_dir(own, victim_.c_str(), dir, sizeof dir)) << err_get_error_msg();
    EXPECT_EQ(std::string(dir), job_dir_);
    sa_free_handle(&own);
}

}  // namespace

// The sanity check looks through every user's jobs for a value in a key the
// caller names and answers the job that holds it. The connection server
// asks it for its submit checks; an account's own session may not probe the
// others' jobs with it.
TEST_F(JobRights, TheSanityCheckServesOnlyTheConnectionServer) {
    auto probe = [&](sa_session* session) {
        char id[64] = "";
        int32_t result = 1;
        const std::string& owner = owner_.name();
        int ok = sa_sanity_check(session, -1, 3, SCHED_USER_NAME, owner.c_str(),
                                 static_cast<int32_t>(owner.size() + 1), ".active", id, sizeof id,
                                 &result);
        err_clear_error_stack();
        return ok ? std::string(result == 0 ? id : "not found") : std::string("refused");
    };
    // From the account's own process: without credentials, and by a logon
    // with its password (the owner's own logon too).
    AccountProcess own_process(other_, [&](sa_session* session) {
        std::vector<std::string> answers{probe(session)};
        for (const vxtest::TestUser* user : {&other_, &owner_}) {
            sa_session* logged_on = logon(*user);
            answers.push_back(logged_on != nullptr ? probe(logged_on) : "no logon");
            sa_free_handle(&logged_on);
        }
        return answers;
    });
    ASSERT_TRUE(own_process.connected());
    EXPECT_EQ(joined(own_process.served()), "refused, refused, refused");

    char token[SA_TRUSTED_TOKEN_SIZE] = {};
    ASSERT_TRUE(
        sa_make_trusted_token(other_.name().c_str(), nullptr, nullptr, 0, 2, token, sizeof token));
    sa_session* vouched = nullptr;
    ASSERT_TRUE(sa_allocate_handle(&vouched, nullptr, other_.name().c_str(), nullptr, nullptr, 0, 2,
                                   token, 0, 0, 0, nullptr, nullptr, nullptr, nullptr))
        << err_get_error_msg();
    EXPECT_EQ(probe(vouched), victim_) << "a session the connection server opened";
    sa_free_handle(&vouched);
}
