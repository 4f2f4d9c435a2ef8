// The scheduler interface server as it runs, driven through the scheduler
// interface client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "api_server.h"
#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "sched_root.h"
#include "server/job_file_watch.h"
#include "store/store.h"

namespace {

using vxtest::ApiServer;
using vxtest::SchedRoot;

bool has_error(int code) {
    for (int i = 0; i < err_get_stack_depth(); ++i)
        if (err_get_error_code(i) == code) return true;
    return false;
}

// A session through the raw message protocol, without a connect.
int16_t raw_request(uint16_t port, int16_t request, int16_t* first_element, int* status) {
    cv_net_handle* connection = nullptr;
    cv_net_remote_info info{"127.0.0.1", nullptr, port};
    cv_net_allocate_handle(CV_NET_TCP, &connection);
    cv_net_set_remote_info(connection, 0, &info);
    int16_t answer = -1;
    cvm_message* message = nullptr;
    cvm_allocate_handle(&message);
    if (cv_net_connect(connection)) {
        cvm_insert_code(message, request);
        cvm_set_string(message, 1, "12");
        if (cvm_send(message, connection, 1) && cvm_init_handle(message) &&
            cvm_recv(message, connection)) {
            cvm_get_code(message, &answer);
            cvm_get_code(message, first_element);
            cvm_get_bool(message, status);
        }
    }
    cvm_free_handle(&message);
    cv_net_free_handle(connection);
    return answer;
}

// The server's cache keeps a parsed copy of each job file a client
// listed. Once files go (a job deleted, or moved on to the next part of
// the store) the server's next look drops their copies; lock files,
// temporary files and rewrites of a job file change nothing.
TEST(JobFileWatch, TheCacheForgetsTheFilesOfJobsThatWent) {
    SchedRoot root;
    ASSERT_TRUE(cconf_init(100));
    auto write_job = [&](const std::string& name) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_set_string_field_by_const(handle, SCHED_JOB_ID, name.substr(0, 1).c_str());
        EXPECT_TRUE(conf_write(handle, root.private_file(name).c_str()));
        conf_free_handle(&handle);
    };
    auto list = [&](const std::string& name) {
        conf_handle* handle = nullptr;
        std::string file = root.private_file(name);
        EXPECT_TRUE(cconf_allocate_handle(&handle, file.c_str(), get_sched_file_table(0),
                                          get_Num_SchedFile()))
            << err_get_error_msg();
        cconf_free_handle(file.c_str());
    };
    const std::vector<std::string> files = {"1.archive", "2.active", "3.submit", "4.archive"};
    for (const std::string& name : files) {
        write_job(name);
        list(name);
    }
    jobplanner::JobFileWatch watch(root.sched_root() + "/private");
    ASSERT_TRUE(watch.watching()) << std::strerror(watch.error());
    EXPECT_FALSE(watch.forget_gone_job_files());

    // A job file rewritten, and a lock file gone: nothing to forget.
    write_job("4.archive");
    vxtest::write_file(root.private_file("4.archive.lock"), "");
    unlink(root.private_file("4.archive.lock").c_str());
    EXPECT_FALSE(watch.forget_gone_job_files());

    // Job 1 purged, job 2 moved into the archive, job 3 moved to the
    // active part.
    unlink(root.private_file("1.archive").c_str());
    ASSERT_EQ(rename(root.private_file("2.active").c_str(), root.private_file("2.archive").c_str()),
              0);
    ASSERT_EQ(rename(root.private_file("3.submit").c_str(), root.private_file("3.active").c_str()),
              0);
    EXPECT_TRUE(watch.forget_gone_job_files());
    char** left = nullptr;
    ASSERT_TRUE(cconf_scan_and_clean(&left));
    std::vector<std::string> stale;
    for (char** name = left; name != nullptr && *name != nullptr; ++name) stale.push_back(*name);
    ml_free(left);
    EXPECT_TRUE(stale.empty()) << "still cached: " << stale.front();
    cconf_cleanup();
}

class Server : public ::testing::Test {
  protected:
    SchedRoot root_;
    ApiServer server_{&root_};
};

TEST_F(Server, OwnSessionPingsAndAsks) {
    sa_session* session = vxtest::open_own_session();
    ASSERT_NE(session, nullptr) << err_get_error_msg();
    EXPECT_EQ(sa_scheduler_up(session), 1);
    int32_t exists = 5;
    ASSERT_TRUE(sa_job_exists(session, "424242", &exists)) << err_get_error_msg();
    EXPECT_EQ(exists, 0);
    // A request this server does not know is answered 1000.
    int16_t element = -1;
    int status = -1;
    EXPECT_EQ(raw_request(server_.port(), 77, &element, &status), JOBPLANNER_UNSUPPORTED);
    // Nothing listed is a success with no enumeration.
    sa_enum_context* context = reinterpret_cast<sa_enum_context*>(1);
    ASSERT_TRUE(sa_init_enum_jobs(session, -1, nullptr, nullptr, -1, nullptr, 0, &context));
    EXPECT_EQ(context, nullptr);
    int32_t state = 0;
    EXPECT_FALSE(sa_get_job_state(session, "424242", &state));
    EXPECT_TRUE(has_error(PLANTABLES_ERR_SERVERER));
    char dir[256];
    ASSERT_TRUE(sa_get_job_alternate_dir(session, "77", dir, sizeof dir));
    EXPECT_EQ(std::string(dir), root_.sched_root() + "/archive/77");
    sa_free_handle(&session);
}

// The server runs as root and an administrator may write server.conf: its
// trace ("Debug Mask" and "Debug File" of its section) goes to the file the
// setting names in the logs folder, the last name of a path, and nowhere
// else.
// A job record whose state the request cannot name fails with the cause,
// never with an empty error text.
TEST_F(Server, DetailsOfARecordWithAnUnknownStateNameTheCause) {
    conf_handle* handle = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&handle));
    conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
    conf_set_string_field_by_const(handle, SCHED_JOB_ID, "31");
    conf_set_string_field_by_const(handle, SCHED_LOCATION, "ARCHIVE_DIR");
    conf_set_int_field_by_const(handle, SCHED_STATE, 77);
    ASSERT_TRUE(conf_write(handle, root_.private_file("31.archive").c_str()));
    conf_free_handle(&handle);
    sa_session* session = vxtest::open_own_session();
    ASSERT_NE(session, nullptr) << err_get_error_msg();
    char* details = nullptr;
    int32_t length = 0, modified = 0;
    EXPECT_FALSE(sa_get_sched_details(session, "31", nullptr, 1, &modified, &details, &length));
    EXPECT_NE(std::string(err_get_error_msg()).find("State=77"), std::string::npos)
        << err_get_error_msg();
    sa_free_handle(&session);
}

TEST_F(Server, ItsTraceGoesIntoTheLogsFolderWhateverTheSettingNames) {
    vxtest::TempDir elsewhere;
    std::string named = elsewhere.file("api_trace.log");
    std::string conf = root_.config("server.conf");
    conf_handle* handle = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&handle) &&
                conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
                conf_read_file_to_handle(handle, conf.c_str()) &&
                conf_set_string_field_by_const(handle, 152, "ALL") &&
                conf_set_string_field_by_const(handle, 153, named.c_str()) &&
                conf_write(handle, conf.c_str()))
        << err_get_error_msg();
    conf_free_handle(&handle);
    time_t later = time(nullptr) + 5;  // newer than anything the server read
    utimbuf times{later, later};
    ASSERT_EQ(utime(conf.c_str(), &times), 0);
    std::string trace = root_.root() + "/logs/api_trace.log";
    EXPECT_TRUE(vxtest::eventually([&] { return access(trace.c_str(), F_OK) == 0; }, 30000))
        << "the trace is opened in the logs folder";
    EXPECT_NE(access(named.c_str(), F_OK), 0) << "nothing is made where the setting pointed";
}

TEST_F(Server, ASessionThatNeverConnectedGetsOnlyPing) {
    int16_t element = -1;
    int status = 1;
    EXPECT_EQ(raw_request(server_.port(), SA_REQ_JOB_EXISTS, &element, &status), SA_ANS_JOB_EXISTS);
    EXPECT_EQ(element, 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(raw_request(server_.port(), SA_REQ_PING, &element, &status), SA_ANS_STATUS);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(raw_request(server_.port(), 50, &element, &status), JOBPLANNER_UNSUPPORTED);
}

// Connects with a trusted token as a name that no logon could prove, so
// only a matching token lets it in.
bool connects_with_token(const char* user, int32_t type, const std::string& token) {
    sa_session* session = nullptr;
    int ok = sa_allocate_handle(&session, nullptr, user, nullptr, nullptr, 0, type, token.c_str(),
                                1, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!ok) {
        EXPECT_TRUE(has_error(PLANTABLES_ERR_SERVERER)) << err_get_error_msg();
    }
    sa_free_handle(&session);
    return ok != 0;
}

std::string token_of(const std::string& user, int32_t type) {
    char token[SA_TRUSTED_TOKEN_SIZE] = {};
    EXPECT_TRUE(sa_make_trusted_token(user.c_str(), nullptr, nullptr, 1, type, token, sizeof token))
        << err_get_error_msg();
    return token;
}

// A privileged value whose token (for no user, password or domain) has a
// zero byte at the given index of its digest.
int32_t privileged_with_zero_byte_at(size_t index) {
    for (int32_t value = 1; value < 100000; ++value) {
        char token[SA_TRUSTED_TOKEN_SIZE] = {};
        if (!sa_make_trusted_token(nullptr, nullptr, nullptr, value, 2, token, sizeof token))
            return -1;
        if (std::string(token).compare(2 * index, 2, "00") == 0) return value;
    }
    return -1;
}

TEST_F(Server, TrustedTokensByTypeAndSecret) {
    const char* user = "nobody-at-all";
    EXPECT_TRUE(connects_with_token(user, 1, token_of(user, 1)));
    EXPECT_TRUE(connects_with_token(user, 2, token_of(user, 2)));
    EXPECT_FALSE(connects_with_token(user, 1, "not-the-token"));
    EXPECT_FALSE(connects_with_token(user, 2, token_of(user, 1)));
    // The secret lives in a file only its owner may read.
    struct stat facts {};
    ASSERT_EQ(stat(root_.config("scheduler_token.key").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
}

// A zero byte in the digest makes the token no shorter: a token that
// stopped there would match one input in 256 or 65,536. Without a user
// name only a matching token can open the session.
TEST_F(Server, ATokenIsWholeWhateverBytesItsDigestHolds) {
    for (size_t index : {0u, 1u}) {
        int32_t privileged = privileged_with_zero_byte_at(index);
        ASSERT_GT(privileged, 0) << err_get_error_msg();
        char token[SA_TRUSTED_TOKEN_SIZE] = {};
        ASSERT_TRUE(
            sa_make_trusted_token(nullptr, nullptr, nullptr, privileged, 2, token, sizeof token));
        std::string whole = token;
        ASSERT_EQ(whole.size(), 32u);
        auto status = [&](const std::string& candidate) {
            vxtest::RawSession session(server_.port());
            return session.connect({nullptr, 2, candidate.c_str(), privileged, false});
        };
        EXPECT_EQ(status(whole), 1) << index;
        char first = static_cast<char>(std::stoi(whole.substr(0, 2), nullptr, 16));
        std::string forged[] = {
            whole.substr(0, 2 * index + 2),  // up to the zero byte
            std::string(index, first),       // the digest's bytes before it
            whole.substr(0, 31),
            whole + "0",
        };
        for (const std::string& candidate : forged)
            EXPECT_EQ(status(candidate), 0) << index << " <" << candidate << ">";
    }
}

class Submit : public Server {
  protected:
    void SetUp() override {
        if (user_.name().empty()) GTEST_SKIP() << "a second user needs root";
    }
    std::string prepared_dir() { return prepared_dir_of(user_); }
    std::string prepared_dir_of(const vxtest::TestUser& owner) {
        std::string dir = root_.sched_root() + "/tmp/submit_" + std::to_string(++count_);
        mkdir(dir.c_str(), 0755);
        chown(dir.c_str(), owner.uid(), owner.gid());
        vxtest::write_file(dir + "/job.cf", "[Job]\n");
        return dir;
    }
    bool submit(sa_session* session, const std::string& password, int run_option, char* id,
                const std::string& dir) {
        return submit_as(session, user_, password, run_option, id, dir, 0);
    }
    // mode 2 replaces the job whose id `id` holds.
    static bool submit_as(sa_session* session, const vxtest::TestUser& owner,
                          const std::string& password, int run_option, char* id,
                          const std::string& dir, int mode) {
        std::string text = vxtest::job_file_text(owner.name(), password, run_option);
        return sa_submit(session, text.c_str(), static_cast<int32_t>(text.size()), dir.c_str(), id,
                         32, mode) != 0;
    }
    static sa_session* logon(const vxtest::TestUser& user) {
        sa_session* session = nullptr;
        sa_allocate_handle(&session, nullptr, user.name().c_str(), vxtest::TestUser::kPassword,
                           nullptr, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        return session;
    }

    vxtest::TestUser user_;
    int count_ = 0;
};

TEST_F(Submit, AJobGetsItsIdFileAndDirectory) {
    sa_session* session = nullptr;
    ASSERT_TRUE(sa_allocate_handle(&session, nullptr, user_.name().c_str(),
                                   vxtest::TestUser::kPassword, nullptr, 0, 0, nullptr, 0, 0, 0,
                                   nullptr, nullptr, nullptr, nullptr))
        << err_get_error_msg();
    char id[32] = "";
    std::string dir = prepared_dir();
    ASSERT_TRUE(submit(session, vxtest::TestUser::kPassword, 0, id, dir)) << err_get_error_msg();
    std::string job_dir = root_.sched_root() + "/active/" + id;
    struct stat facts {};
    ASSERT_EQ(stat(root_.private_file(std::string(id) + ".active").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 0u);
    EXPECT_EQ(facts.st_mode & 077, 0u) << "the job file holds the owner's password";
    ASSERT_EQ(lstat(job_dir.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISDIR(facts.st_mode));
    EXPECT_EQ(facts.st_uid, user_.uid());
    EXPECT_EQ(facts.st_mode & 07777, 02750u);
    EXPECT_TRUE(jobplanner::file_exists(job_dir + "/job.cf"));
    EXPECT_FALSE(jobplanner::file_exists(dir));

    int32_t state = 0;
    ASSERT_TRUE(sa_get_job_state(session, id, &state)) << err_get_error_msg();
    EXPECT_EQ(state, 1);  // submitted
    char where[256];
    ASSERT_TRUE(sa_get_job_dir(session, id, where, sizeof where));
    EXPECT_EQ(std::string(where), job_dir);
    ASSERT_TRUE(sa_touch_job(session, id, 0));

    // The owner lists the job and reads its details at each level.
    sa_enum_context* context = nullptr;
    ASSERT_TRUE(sa_init_enum_jobs(session, -1, nullptr, nullptr, -1, nullptr, 0, &context))
        << err_get_error_msg();
    ASSERT_NE(context, nullptr);
    sa_job_entry entry{};
    ASSERT_TRUE(sa_get_next_job(context, &entry)) << err_get_error_msg();
    EXPECT_STREQ(entry.job_id, id);
    EXPECT_STREQ(entry.job_location, "ACTIVE_DIR");
    EXPECT_EQ(entry.job_state, 1);
    EXPECT_EQ(std::string(entry.job_dir), job_dir);
    EXPECT_FALSE(sa_get_next_job(context, &entry));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_NSEC);
    sa_free_enum_context(context);
    struct Level {
        int32_t level;
        bool has_name;
    } levels[] = {{0, true}, {1, true}, {7, false}};
    for (const Level& level : levels) {
        char* details = nullptr;
        int32_t length = 0, modified = 0;
        ASSERT_TRUE(
            sa_get_sched_details(session, id, nullptr, level.level, &modified, &details, &length))
            << err_get_error_msg();
        std::string text(details, static_cast<size_t>(length));
        sa_free(&details);
        EXPECT_EQ(text.find("replication of a tree") != std::string::npos, level.has_name)
            << level.level;
        EXPECT_EQ(text.find(vxtest::TestUser::kPassword), std::string::npos);
        EXPECT_GT(modified, 0);
    }
    EXPECT_TRUE(jobplanner::file_exists(root_.sched_root() + "/active/private/" + id));

    // Run option 1 waits in the active part held; option 2 in the submit part.
    char held[32] = "";
    ASSERT_TRUE(submit(session, vxtest::TestUser::kPassword, 1, held, prepared_dir()));
    ASSERT_TRUE(sa_get_job_state(session, held, &state));
    EXPECT_EQ(state, 1);
    char recurring[32] = "";
    ASSERT_TRUE(submit(session, vxtest::TestUser::kPassword, 2, recurring, prepared_dir()));
    EXPECT_TRUE(jobplanner::file_exists(root_.private_file(std::string(recurring) + ".submit")));
    sa_free_handle(&session);
}

TEST_F(Submit, BadCredentialsAndLinkedDirectoriesMakeNoJob) {
    sa_session* session = vxtest::open_own_session();
    ASSERT_NE(session, nullptr);
    char id[32] = "";
    EXPECT_FALSE(submit(session, vxtest::TestUser::kPassword, 0, id, prepared_dir()));
    EXPECT_TRUE(has_error(PLANTABLES_ERR_SUBMIT));
    EXPECT_NE(std::string(sa_get_last_error(session)).find("submit cannot be performed"),
              std::string::npos)
        << "a session without credentials cannot submit";
    sa_free_handle(&session);

    ASSERT_TRUE(sa_allocate_handle(&session, nullptr, user_.name().c_str(),
                                   vxtest::TestUser::kPassword, nullptr, 0, 0, nullptr, 0, 0, 0,
                                   nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(submit(session, "wrong password", 0, id, prepared_dir()));
    EXPECT_NE(std::string(sa_get_last_error(session)).find("failed to verify user credentials"),
              std::string::npos);
    // A link where the prepared directory should be is refused.
    std::string link = root_.sched_root() + "/tmp/linked";
    symlink(prepared_dir().c_str(), link.c_str());
    EXPECT_FALSE(submit(session, vxtest::TestUser::kPassword, 0, id, link));
    sa_free_handle(&session);
    for (const char* suffix : {".active", ".submit"})
        for (int number = 1; number < 5; ++number)
            EXPECT_FALSE(
                jobplanner::file_exists(root_.private_file(std::to_string(number) + suffix)));
}

// The scheduler's logons fail while it lives: a PAM service of the test's
// own that denies everyone, named by the test's registry.
class LogonsDenied {
  public:
    LogonsDenied() {
        vxtest::write_file(path(), "auth requisite pam_deny.so\naccount requisite pam_deny.so\n");
        set_service(name_);
    }
    ~LogonsDenied() {
        set_service("");  // the default again
        unlink(path().c_str());
    }
    LogonsDenied(const LogonsDenied&) = delete;
    LogonsDenied& operator=(const LogonsDenied&) = delete;

  private:
    std::string path() const { return "/etc/pam.d/" + name_; }
    static void set_service(const std::string& name) {
        ASSERT_TRUE(new_reg_set_key_value("SOFTWARE\\Vantorix", "PamService", REG_SZ, name.c_str(),
                                          static_cast<uint32_t>(name.size() + 1),
                                          REG_ROOT_LOCAL_MACHINE, 0));
    }
    std::string name_ = "vxtest-deny-" + std::to_string(getpid());
};

// A session the connection server opened for the user, vouching by its
// token for the password its own logon proved.
sa_session* vouched_session(const vxtest::TestUser& user, const char* password) {
    char token[SA_TRUSTED_TOKEN_SIZE] = {};
    EXPECT_TRUE(
        sa_make_trusted_token(user.name().c_str(), password, nullptr, 0, 2, token, sizeof token));
    sa_session* session = nullptr;
    EXPECT_TRUE(sa_allocate_handle(&session, nullptr, user.name().c_str(), password, nullptr, 0, 2,
                                   token, 0, 0, 0, nullptr, nullptr, nullptr, nullptr))
        << err_get_error_msg();
    return session;
}

// The password a session was proved with (by its own logon, or by the
// connection server's, vouched for by its token) needs no second logon when
// its owner submits with it while the owner's shadow entry is the one it
// was proved against; any other password is proved again.
TEST_F(Submit, OnlyTheSessionsProvedPasswordSkipsTheSecondLogon) {
    const char* right = vxtest::TestUser::kPassword;
    const std::string unheld = "a password the account does not have";
    struct Case {
        const char* what;
        sa_session* session;
        std::string job_password;
        bool taken;
    } cases[] = {
        {"the vouched password", vouched_session(user_, right), right, true},
        // The entry holds another password: changed since the connection
        // server's logon, for all this server can tell.
        {"a vouched password the entry does not hold", vouched_session(user_, unheld.c_str()),
         unheld, false},
        {"another, right password", vouched_session(user_, unheld.c_str()), right, true},
        {"another, wrong password", vouched_session(user_, right), "wrong password", false},
        {"a token without password", vouched_session(user_, nullptr), unheld, false},
        {"the session's logon", logon(user_), right, true},
        {"other than the logon's", logon(user_), unheld, false},
    };
    for (Case& c : cases) {
        ASSERT_NE(c.session, nullptr) << c.what;
        char id[32] = "";
        err_clear_error_stack();
        EXPECT_EQ(submit(c.session, c.job_password, 0, id, prepared_dir()), c.taken)
            << c.what << ": " << sa_get_last_error(c.session);
        sa_free_handle(&c.session);
    }

    // With every logon refused, a proved session still submits for its
    // owner, again and again: the vouched one after proving the password
    // against the entry once; what needs a logon is refused.
    sa_session* proved[] = {vouched_session(user_, right), logon(user_)};
    sa_session* unproved = vouched_session(user_, nullptr);
    {
        LogonsDenied denied;
        for (sa_session* session : proved) {
            ASSERT_NE(session, nullptr);
            for (int round = 0; round < 2; ++round) {
                char id[32] = "";
                EXPECT_TRUE(submit(session, right, 0, id, prepared_dir()))
                    << round << ": " << sa_get_last_error(session);
            }
        }
        char id[32] = "";
        EXPECT_FALSE(submit(unproved, right, 0, id, prepared_dir())) << "logons are refused";
    }
    for (sa_session* session : proved) sa_free_handle(&session);
    sa_free_handle(&unproved);
}

// A password changed or an account locked since the session's logon, its
// own or the connection server's, before the session's first submission
// or after one: the submission is proved by a logon again, which fails,
// and no job is made.
TEST_F(Submit, APasswordChangedOrALockSinceTheSessionsLogonIsProvedAgain) {
    const char* right = vxtest::TestUser::kPassword;
    const std::string name = user_.name();
    const std::string changes[] = {"echo '" + name + ":Another-Pass2' | chpasswd",
                                   "usermod -L " + name};
    for (const std::string& change : changes)
        for (bool vouched : {false, true})
            for (bool submitted_before : {false, true}) {
                std::string what = change + (vouched ? ", vouched" : ", own logon") +
                                   (submitted_before ? ", after a submission" : "");
                sa_session* session = vouched ? vouched_session(user_, right) : logon(user_);
                ASSERT_NE(session, nullptr) << what;
                char id[32] = "";
                if (submitted_before) {
                    ASSERT_TRUE(submit(session, right, 0, id, prepared_dir()))
                        << what << ": " << sa_get_last_error(session);
                }
                ASSERT_EQ(std::system(change.c_str()), 0) << what;
                char refused[32] = "";
                EXPECT_FALSE(submit(session, right, 0, refused, prepared_dir())) << what;
                const char* error = sa_get_last_error(session);
                std::string reason = error != nullptr ? error : "";
                EXPECT_NE(reason.find("failed to verify user credentials"), std::string::npos)
                    << what << ": " << reason;
                EXPECT_STREQ(refused, "") << what;
                sa_free_handle(&session);
                ASSERT_EQ(std::system(("usermod -U " + name + " && echo '" + name + ":" + right +
                                       "' | chpasswd")
                                          .c_str()),
                          0);
            }
}

// A plain account flips a folder of its own between a directory that holds
// its prepared directory and a link to a folder of root's, while it
// submits that prepared directory again and again: root's tree of the
// same name must never move into the store.
TEST_F(Submit, ALinkSwappedInAParentFolderNeverMovesAnotherTree) {
    chmod(root_.root().c_str(), 0755);  // the account reaches its folder
    std::string attack = root_.root() + "/attack";
    std::string secret = root_.root() + "/secret";
    for (const std::string& dir : {attack, attack + "/flip", secret}) mkdir(dir.c_str(), 0755);
    mkdir((secret + "/job").c_str(), 0700);
    vxtest::write_file(secret + "/job/data", "root's own");
    ASSERT_EQ(symlink(secret.c_str(), (attack + "/link").c_str()), 0);
    for (const std::string& name : {attack, attack + "/flip", attack + "/link"})
        ASSERT_EQ(lchown(name.c_str(), user_.uid(), user_.gid()), 0);
    pid_t flipper = fork();
    if (flipper == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (setgid(user_.gid()) != 0 || setuid(user_.uid()) != 0) _exit(2);
        std::string flip = attack + "/flip", link = attack + "/link";
        for (;;) {
            renameat2(AT_FDCWD, flip.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
            mkdir((flip + "/job").c_str(), 0755);  // the account's own, when it is the folder
            mkdir((link + "/job").c_str(), 0755);
        }
    }
    sa_session* session = logon(user_);
    ASSERT_NE(session, nullptr) << err_get_error_msg();
    constexpr int kAttempts = 60;
    int attempt = 0;
    for (; attempt < kAttempts && jobplanner::file_exists(secret + "/job"); ++attempt) {
        char id[32] = "";
        submit(session, vxtest::TestUser::kPassword, 0, id, attack + "/flip/job");
    }
    sa_free_handle(&session);
    kill(flipper, SIGKILL);
    waitpid(flipper, nullptr, 0);
    struct stat facts {};
    ASSERT_EQ(lstat((secret + "/job").c_str(), &facts), 0) << "moved at attempt " << attempt;
    EXPECT_EQ(facts.st_uid, 0u);
    EXPECT_EQ(facts.st_mode & 07777, 0700u);
    EXPECT_EQ(vxtest::read_file(secret + "/job/data"), "root's own");
}

// An update names the job it replaces: only a job of the caller's own (or
// one its rights cover) may be replaced.
TEST_F(Submit, AnUpdateOfAnothersWaitingJobIsRefusedAndTheJobStays) {
    vxtest::TestUser other("b");
    ASSERT_FALSE(other.name().empty());
    sa_session* owner = logon(user_);
    ASSERT_NE(owner, nullptr) << err_get_error_msg();
    char id[32] = "";
    ASSERT_TRUE(submit(owner, vxtest::TestUser::kPassword, 2, id, prepared_dir()))
        << err_get_error_msg();
    std::string job_dir = root_.sched_root() + "/submit/" + id;
    std::string job_file = root_.private_file(std::string(id) + ".submit");
    auto job_user = [&] {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        char* name = nullptr;
        std::string user;
        if (conf_read_file_to_handle(handle, job_file.c_str()) &&
            conf_get_string_field_by_const(handle, SCHED_USER_NAME, &name) && name != nullptr)
            user = name;
        conf_free_handle(&handle);
        return user;
    };

    sa_session* intruder = logon(other);
    ASSERT_NE(intruder, nullptr) << err_get_error_msg();
    char named[32];
    std::strcpy(named, id);
    std::string intruder_dir = prepared_dir_of(other);
    EXPECT_FALSE(
        submit_as(intruder, other, vxtest::TestUser::kPassword, 2, named, intruder_dir, 2));
    const char* refusal = sa_get_last_error(intruder);
    EXPECT_NE(std::string(refusal != nullptr ? refusal : "").find("not allowed"), std::string::npos)
        << (refusal != nullptr ? refusal : "");
    sa_free_handle(&intruder);
    EXPECT_EQ(job_user(), user_.name());
    EXPECT_TRUE(jobplanner::file_exists(job_dir + "/job.cf"));
    EXPECT_TRUE(jobplanner::file_exists(intruder_dir)) << "nothing of the intruder's is taken";

    // The owner's own update replaces the job under the same id.
    char same[32];
    std::strcpy(same, id);
    EXPECT_TRUE(submit_as(owner, user_, vxtest::TestUser::kPassword, 2, same, prepared_dir(), 2))
        << sa_get_last_error(owner);
    EXPECT_STREQ(same, id);
    EXPECT_EQ(job_user(), user_.name());
    sa_free_handle(&owner);
}

TEST_F(Submit, AnotherLocalUserCannotClaimANameWithoutCredentials) {
    pid_t child = fork();
    if (child == 0) {
        if (setgid(user_.gid()) != 0 || setuid(user_.uid()) != 0) _exit(2);
        sa_session* session = nullptr;
        int ok = sa_allocate_handle(&session, nullptr, "root", nullptr, nullptr, 0, 0, nullptr, 0,
                                    0, 0, nullptr, nullptr, nullptr, nullptr);
        _exit(ok ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the claim of another name must need a logon";
}

// Performance data: the sampler's ring files, named in performance.cf.
TEST_F(Server, PerformanceDataComesNewestFirstWithinTheBounds) {
    std::string busy = root_.root() + "/logs/busy.perf";
    std::string idle = root_.root() + "/logs/idle.perf";
    fifo_handle* ring = fifo_create(61, 30, busy.c_str());
    ASSERT_NE(ring, nullptr) << err_get_error_msg();
    for (const char* record : {" 1000,12.5 ", " 1060,-1 ", " 1120,7 ", " 1180,1e+06"}) {
        char padded[30] = {};
        std::memcpy(padded, record, std::strlen(record));
        ASSERT_TRUE(fifo_add(ring, padded));
    }
    fifo_destroy(ring, 0);
    fifo_destroy(fifo_create(61, 30, idle.c_str()), 0);
    std::string counter = "\\Processor(_Total)\\% Processor Time";
    std::string idle_name = "idle";
    char* paths[] = {counter.data(), idle_name.data(), nullptr};
    char* files[] = {busy.data(), idle.data(), nullptr};
    conf_handle* performance = nullptr;
    conf_allocate_handle(&performance);
    conf_set_table(performance, get_PerformanceTable(), get_Num_Performance());
    conf_set_table(performance, get_PerformanceSamplingTable(), get_Num_PerformanceSampling());
    conf_set_ml_string_field_by_const(performance, 1, paths, nullptr);
    conf_set_ml_string_field_by_const(performance, 31, files, nullptr);
    ASSERT_TRUE(conf_write(performance, root_.config("performance.cf").c_str()));
    conf_free_handle(&performance);
    sa_session* session = vxtest::open_own_session();
    ASSERT_NE(session, nullptr) << err_get_error_msg();
    struct Case {
        int32_t lower, upper;
        std::vector<std::string> values;
        int32_t oldest, newest;
    } cases[] = {
        {0, 0, {"1e+06", "7", "-1", "12.5"}, 1000, 1180},
        {1060, 1120, {"7", "-1"}, 1060, 1120},
        {1001, 0, {"1e+06", "7", "-1"}, 1060, 1180},
        {2000, 3000, {}, 2000, 3000},  // nothing: the bounds come back
    };
    for (const Case& c : cases) {
        int32_t lower = c.lower, upper = c.upper, count = -1;
        char* values = nullptr;
        ASSERT_TRUE(
            sa_query_perform_data(session, counter.c_str(), &lower, &upper, &values, &count))
            << err_get_error_msg();
        ASSERT_EQ(count, static_cast<int32_t>(c.values.size())) << c.lower;
        for (int32_t i = 0; i < count; ++i)
            EXPECT_STREQ(values + i * SA_PERFORM_SLOT_SIZE, c.values[i].c_str()) << c.lower;
        EXPECT_EQ(lower, c.oldest);
        EXPECT_EQ(upper, c.newest);
        sa_free(&values);
    }
    int32_t lower = 5, upper = 6, count = -1;
    char* values = nullptr;
    ASSERT_TRUE(sa_query_perform_data(session, "idle", &lower, &upper, &values, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lower, 5);
    EXPECT_EQ(upper, 6);
    sa_free(&values);
    // A counter that is not sampled: the server closes the session.
    EXPECT_FALSE(
        sa_query_perform_data(session, "no such counter", &lower, &upper, &values, &count));
    sa_free_handle(&session);
}

}  // namespace
