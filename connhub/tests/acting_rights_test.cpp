// Who may act on whose jobs through a controller: the deployment user a
// session names, and the update or resubmit of a job that belongs to
// another account. The connection server and the real scheduler run as in
// the road tests; the accounts are the test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controller_road.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "jobctl.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kDelete = 3;

// A job that waits in the submit store until it is demanded, or one that
// runs at once (the test stage stands in for the job engine and does what
// `stage` says; by default it completes).
std::string job_definition(const std::string& name, bool waiting,
                           const std::string& stage = "code 3") {
    return "[Replication]\nRemote node=127.0.0.1\nTarget dir=/data/target\n"
           "[ID]\nReplication Name=" +
           name + "\n[Job Scheduling Policy]\nRun Type=0\nRun Option=" + (waiting ? "10" : "0") +
           "\n[Recovery]\nNumber of Retries=0\n[Application]\nApplication Params=" + stage +
           "\n\xFF";
}

class ActingRightsTest : public ::testing::Test {
  protected:
    hubtest::ControllerRoad road{"vxowner"};
    hubtest::TestGroup admins{"vxadm"};
    hubtest::TestUser plain{"vxplain"};
    std::unique_ptr<hubtest::TestUser> admin;
    vxtest::TempDir files;

    void SetUp() override {
        if (!admins.made()) GTEST_SKIP() << "the accounts are made as root";
        admin = std::make_unique<hubtest::TestUser>("vxadmin", admins.name());
        ASSERT_TRUE(plain.made() && admin->made());
        ASSERT_TRUE(road.start_controller());
        road.install.set_setting("AdminGroup", admins.name());
        chmod(files.path().c_str(), 0777);
    }

    void TearDown() override { road.stop_controller(); }

    // A console's session under TLS; with a password unless none is given
    // (root's own socket needs none). The text of a refused connect goes to
    // *refusal.
    nodelink_session* open(const std::string& user, const char* password,
                           const std::string& deployment_user = "",
                           std::string* refusal = nullptr) {
        nodelink_session* session = nodelink_allocate_session(1);
        EXPECT_NE(session, nullptr);
        nodelink_set_session_connect_info(session, "127.0.0.1", road.server->port());
        nodelink_set_session_credentials(session, user.c_str(), password, nullptr);
        nodelink_set_session_temp_dir(session, files.path().c_str());
        nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
        if (!deployment_user.empty())
            nodelink_set_session_deployment_mode(session, 1, deployment_user.c_str(), nullptr);
        if (nodelink_connect(session) == 1) return session;
        if (refusal != nullptr) *refusal = err_get_error_msg();
        err_clear_error_stack();
        close(session);
        return nullptr;
    }

    static void close(nodelink_session* session) {
        if (session == nullptr) return;
        nodelink_disconnect(session);
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
    }

    // A job of the owner's; only an archived job can be deleted.
    std::string submit_as_owner(const std::string& name, bool waiting = true) {
        nodelink_session* owner = open(road.user.name(), hubtest::TestUser::kPassword);
        if (owner == nullptr) return {};
        std::string definition = job_definition(name, waiting);
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_submit(owner, definition.data(), static_cast<int>(definition.size()), id,
                                  nullptr),
                  1)
            << err_get_error_msg();
        close(owner);
        if (!waiting &&
            !vxtest::eventually(
                [&] {
                    return fs::exists(road.sched_root.private_file(std::string(id) + ".archive"));
                },
                90000))
            ADD_FAILURE() << "job " << id << " never reached the archive";
        return id;
    }

    bool job_exists(const std::string& id) {
        for (const char* suffix : {".submit", ".active", ".archive"})
            if (fs::exists(road.sched_root.private_file(id + suffix))) return true;
        return false;
    }

    // The scheduler's record of the job, wherever in the store it is.
    std::string record_of(const std::string& id) {
        for (const char* suffix : {".submit", ".active", ".archive"}) {
            std::string text = vxtest::read_file(road.sched_root.private_file(id + suffix));
            if (!text.empty()) return text;
        }
        return {};
    }

    static std::string owner_in(const std::string& record) {
        size_t at = record.find("\nUser Name=");
        if (at == std::string::npos) return {};
        std::string name = record.substr(at + 11, record.find('\n', at + 11) - at - 11);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        return name;
    }
    std::string owner_of(const std::string& id) { return owner_in(record_of(id)); }

    // Deletes the job through the session; the scheduler's verdict.
    static bool delete_job(nodelink_session* session, const std::string& id,
                           std::string* refusal = nullptr) {
        control_req request{};
        snprintf(request.job_id, sizeof request.job_id, "%s", id.c_str());
        request.operation = kDelete;
        control_req* table[] = {&request};
        bool done = nodelink_control(session, table, 1) == 1 && request.result == 1;
        if (!done && refusal != nullptr)
            *refusal =
                request.error_message != nullptr ? request.error_message : err_get_error_msg();
        err_clear_error_stack();
        free(request.error_message);
        return done;
    }
};

TEST_F(ActingRightsTest, APlainAccountCannotNameAnotherAsDeploymentUser) {
    std::string id = submit_as_owner("victim", false);
    ASSERT_FALSE(id.empty());
    std::string refusal;
    nodelink_session* session =
        open(plain.name(), hubtest::TestUser::kPassword, road.user.name(), &refusal);
    if (session != nullptr) {
        bool deleted = delete_job(session, id);
        close(session);
        FAIL() << "a plain account connected as deployment user " << road.user.name()
               << (deleted ? " and deleted its job" : "");
    }
    EXPECT_THAT(refusal,
                HasSubstr("security rejected connection from user <" + plain.name() + ">"));
    EXPECT_TRUE(job_exists(id));
    // Naming itself stays allowed.
    nodelink_session* own = open(plain.name(), hubtest::TestUser::kPassword, plain.name());
    EXPECT_NE(own, nullptr);
    close(own);
}

TEST_F(ActingRightsTest, RootAndAnAdministratorMayActAsTheDeploymentUser) {
    std::string first = submit_as_owner("first", false);
    std::string second = submit_as_owner("second", false);
    ASSERT_FALSE(first.empty() || second.empty());
    nodelink_session* root = open("root", nullptr, road.user.name());
    ASSERT_NE(root, nullptr) << err_get_error_msg();
    std::string refusal;
    EXPECT_TRUE(delete_job(root, first, &refusal)) << refusal;
    close(root);
    nodelink_session* member =
        open(admin->name(), hubtest::TestUser::kPassword, road.user.name(), &refusal);
    ASSERT_NE(member, nullptr) << refusal;
    EXPECT_TRUE(delete_job(member, second, &refusal)) << refusal;
    close(member);
    EXPECT_TRUE(
        vxtest::eventually([&] { return !job_exists(first) && !job_exists(second); }, 30000));
}

// The scheduler does not take the connection server's word alone: a
// session whose token vouches for a plain account cannot bring another
// account's name as its deployment user.
TEST_F(ActingRightsTest, TheSchedulerRefusesADeploymentUserThePlainAccountMayNotName) {
    std::string id = submit_as_owner("victim", false);
    ASSERT_FALSE(id.empty());
    auto session_as = [&](const std::string& user, std::string* refusal) {
        char token[SA_TRUSTED_TOKEN_SIZE] = {};
        EXPECT_EQ(sa_make_trusted_token(user.c_str(), hubtest::TestUser::kPassword, "", 0, 2, token,
                                        sizeof token),
                  1)
            << err_get_error_msg();
        sa_session* session = nullptr;
        char* error = nullptr;
        int ok =
            sa_allocate_handle(&session, "localhost", user.c_str(), hubtest::TestUser::kPassword,
                               "", 0, 2, token, 0, 0, 1, road.user.name().c_str(), "", "", &error);
        if (!ok && refusal != nullptr) *refusal = error != nullptr ? error : err_get_error_msg();
        if (error != nullptr) sa_free(&error);
        err_clear_error_stack();
        return ok ? session : nullptr;
    };
    std::string refusal;
    sa_session* forged = session_as(plain.name(), &refusal);
    if (forged != nullptr) {
        char* answer = nullptr;
        sa_delete_job(forged, id.c_str(), &answer);
        std::string verdict = answer != nullptr ? answer : "";
        if (answer != nullptr) sa_free(&answer);
        sa_free_handle(&forged);
        err_clear_error_stack();
        FAIL() << "the scheduler took the deployment user of a plain account; its delete: "
               << verdict;
    }
    EXPECT_THAT(refusal,
                HasSubstr("security rejected connection from user <" + plain.name() + ">"));
    sa_session* trusted = session_as(admin->name(), &refusal);
    EXPECT_NE(trusted, nullptr) << refusal;
    if (trusted != nullptr) sa_free_handle(&trusted);
}

TEST_F(ActingRightsTest, OnlyTheOwnerOrAPrivilegedSessionReplacesAJob) {
    std::string id = submit_as_owner("victim");
    ASSERT_FALSE(id.empty());
    std::string definition = job_definition("taken", true);
    nodelink_session* other = open(plain.name(), hubtest::TestUser::kPassword);
    ASSERT_NE(other, nullptr);
    for (bool update : {true, false}) {
        char named[NODELINK_JOB_ID_SIZE] = {};
        snprintf(named, sizeof named, "%s", id.c_str());
        int done = update ? nodelink_update(other, named, definition.data(),
                                            static_cast<int>(definition.size()), nullptr)
                          : nodelink_resubmit(other, named, definition.data(),
                                              static_cast<int>(definition.size()), nullptr);
        EXPECT_EQ(done, 0) << (update ? "update" : "resubmit") << " of another's job";
        EXPECT_THAT(err_get_error_msg(), HasSubstr("is not allowed to act on user"));
        err_clear_error_stack();
        EXPECT_EQ(owner_of(id), road.user.name()) << (update ? "update" : "resubmit");
    }
    close(other);
    // The owner updates its own job.
    nodelink_session* owner = open(road.user.name(), hubtest::TestUser::kPassword);
    ASSERT_NE(owner, nullptr);
    char named[NODELINK_JOB_ID_SIZE] = {};
    snprintf(named, sizeof named, "%s", id.c_str());
    EXPECT_EQ(nodelink_update(owner, named, definition.data(), static_cast<int>(definition.size()),
                              nullptr),
              1)
        << err_get_error_msg();
    close(owner);
    // An administrator is privileged with the scheduler when the setting
    // says so, and may then replace the job.
    road.install.set_setting("GroupAdminPriv", "1");
    nodelink_session* member = open(admin->name(), hubtest::TestUser::kPassword);
    ASSERT_NE(member, nullptr);
    snprintf(named, sizeof named, "%s", id.c_str());
    EXPECT_EQ(nodelink_update(member, named, definition.data(), static_cast<int>(definition.size()),
                              nullptr),
              1)
        << err_get_error_msg();
    close(member);
}

// "View all jobs" shows an administrator every account's job, but never
// the logons it keeps: the job's satellite password (its job file's and
// the scheduler's copy) stays with its owner and root, in the job list,
// the details and any file of the job's folder the server hands out. The
// administrator still acts on the job; a resubmit keeps the stored logon.
class JobCredentialsTest : public ActingRightsTest {
  protected:
    static constexpr const char* kSatellitePassword = "Sat-Pass-83q";
    static constexpr int kAbort = 0, kHold = 1, kContinue = 2;
    static constexpr int kAbortedState = 6, kCompletedState = 3, kHeldState = 8;

    void SetUp() override {
        ActingRightsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        road.install.set_setting("GroupAdminPriv", "1");
    }

    // The definition with a source and a logon to its satellite, the
    // password enciphered as a console writes it.
    static std::string with_logon(const std::string& definition,
                                  const char* password = kSatellitePassword) {
        conf_handle* job = nullptr;
        char* buffer = nullptr;
        int length = 0;
        EXPECT_TRUE(
            conf_allocate_handle(&job) &&
            conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
            conf_set_table(job, get_plantables_file_table(), get_Num_PlantablesFile()) &&
            conf_read_buffer_to_handle(job, definition.c_str()) &&
            conf_set_string_field(job, "Replication", "Source dir", "/data/source") &&
            conf_set_string_field(job, "Zephlane Qualifiers", "User Name", "vxsat") &&
            conf_set_string_field(job, "Zephlane Qualifiers", "Password", password) &&
            conf_write_buffer(job, &buffer, &length))
            << err_get_error_msg();
        std::string text = buffer != nullptr ? std::string(buffer, length) : std::string();
        conf_free_buffer(&buffer);
        if (job != nullptr) conf_free_handle(&job);
        return text;
    }

    std::string submit_with_logon(const std::string& name, bool waiting,
                                  const std::string& stage = "code 3") {
        nodelink_session* owner = open(road.user.name(), hubtest::TestUser::kPassword);
        if (owner == nullptr) return {};
        std::string definition = with_logon(job_definition(name, waiting, stage));
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_submit(owner, definition.data(), static_cast<int>(definition.size()), id,
                                  nullptr),
                  1)
            << err_get_error_msg();
        close(owner);
        return id;
    }

    std::string job_dir(const std::string& id) {
        nodelink_session* root = open("root", nullptr);
        char dir[NODELINK_FILE_NAME_SIZE] = "";
        EXPECT_EQ(nodelink_get_job_dirname(root, id.c_str(), dir), 1) << err_get_error_msg();
        close(root);
        return dir;
    }

    static std::string value_after(const std::string& text, const std::string& key) {
        size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return {};
        at += key.size() + 2;
        return text.substr(at, text.find_first_of("\r\n", at) - at);
    }

    // The password as the host stores it: in the job file and in the
    // scheduler's record.
    std::vector<std::string> stored_forms(const std::string& id) {
        std::vector<std::string> forms = {
            value_after(vxtest::read_file(job_dir(id) + "/job.cf"), "Password"),
            value_after(record_of(id), "Satellite User Password")};
        for (const std::string& form : forms) EXPECT_FALSE(form.empty());
        return forms;
    }

    // The satellite password a job text holds, deciphered.
    static std::string password_in(const std::string& text, const char* section, const char* key) {
        conf_handle* job = nullptr;
        char* value = nullptr;
        std::string terminated = text + '\0';
        bool read =
            conf_allocate_handle(&job) &&
            conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
            conf_set_table(job, get_plantables_file_table(), get_Num_PlantablesFile()) &&
            conf_read_buffer_to_handle(job, terminated.c_str()) &&
            conf_get_string_field(job, section, key, &value);
        std::string password = read && value != nullptr ? value : "";
        err_clear_error_stack();
        if (job != nullptr) conf_free_handle(&job);
        return password;
    }

    // What of the satellite password a text gives away; empty for nothing.
    static std::string leak_in(const std::string& text, const std::vector<std::string>& stored) {
        if (text.find(kSatellitePassword) != std::string::npos) return "the password itself";
        for (const std::string& form : stored)
            if (!form.empty() && text.find(form) != std::string::npos) return "its stored form";
        for (auto [section, key] : {std::pair{"Zephlane Qualifiers", "Password"},
                                    std::pair{"Satellite Info", "Satellite User Password"}}) {
            if (password_in(text, section, key) == kSatellitePassword)
                return std::string(key) + " deciphered";
        }
        return {};
    }

    // The job's entry in the session's job list: its job file and the
    // scheduler's record; the state listed, -1 while it is not.
    struct Listed {
        std::string job;
        std::string scheduler;
        int state = -1;
    };
    // Each listing has a query definition of its own: a definition keeps
    // the jobs it was answered and has only what changed since sent again,
    // so one shared by sessions would show a session what another was told.
    Listed listed(nodelink_session* session, const std::string& id) {
        Listed entry;
        std::unique_ptr<query_definition, void (*)(query_definition*)> query(
            nodelink_init_qd(), [](query_definition* made) { nodelink_free_qd(made); });
        EXPECT_EQ(nodelink_add_section_to_qd(query.get(), "Query"), 1);
        EXPECT_EQ(nodelink_add_item_to_qd(query.get(), 10103, "(x|2047)"), 1)
            << err_get_error_msg();
        query_context* context =
            nodelink_init_query(session, 1, query.get(), nullptr, nullptr, nullptr);
        EXPECT_NE(context, nullptr) << err_get_error_msg();
        if (context == nullptr) return entry;
        char* job = nullptr;
        char* sched = nullptr;
        int job_length = 0;
        int sched_length = 0;
        int changed = 0;
        char seen[NODELINK_JOB_ID_SIZE];
        while (nodelink_query_next_job(context, &job, &job_length, &sched, &sched_length, &changed,
                                       seen)) {
            if (id != seen) continue;
            if (job != nullptr) entry.job.assign(job, static_cast<size_t>(job_length));
            if (sched != nullptr) entry.scheduler.assign(sched, static_cast<size_t>(sched_length));
            std::string state = value_after(entry.scheduler, "State");
            if (!state.empty()) entry.state = std::atoi(state.c_str());
        }
        err_clear_error_stack();
        nodelink_close_query(context);
        return entry;
    }
    bool reaches(nodelink_session* session, const std::string& id, int state) {
        return vxtest::eventually([&] { return listed(session, id).state == state; }, 90000);
    }

    static std::string details(nodelink_session* session, const std::string& id, int level) {
        char* buffer = nullptr;
        int length = 0;
        std::string text;
        if (nodelink_get_job(session, level, id.c_str(), &buffer, &length) == 1 &&
            buffer != nullptr)
            text.assign(buffer, static_cast<size_t>(length));
        nodelink_free_buffer(buffer);
        err_clear_error_stack();
        return text;
    }

    // Everything a session is told of the job, by what told it.
    std::vector<std::pair<std::string, std::string>> told_of(nodelink_session* session,
                                                             const std::string& id,
                                                             const std::string& folder) {
        Listed entry = listed(session, id);
        std::vector<std::pair<std::string, std::string>> told = {
            {"the list's job file", entry.job},
            {"the list's scheduler record", entry.scheduler},
            {"the details", details(session, id, 1)},
            {"the full details", details(session, id, 2)},
        };
        char report[NODELINK_FILE_NAME_SIZE] = "";
        if (nodelink_get_job_report(session, id.c_str(), "job.cf", report) == 1) {
            told.emplace_back("the job file as a report", vxtest::read_file(report));
            unlink(report);
        }
        std::string fetched = files.path() + "/fetched.cf";
        if (nodelink_get_file(session, (folder + "/job.cf").c_str(), fetched.c_str(), 0) == 1) {
            told.emplace_back("the job file fetched", vxtest::read_file(fetched));
            unlink(fetched.c_str());
        }
        err_clear_error_stack();
        return told;
    }

    bool control(nodelink_session* session, const std::string& id, int operation,
                 const char* parameters = nullptr) {
        control_req request{};
        snprintf(request.job_id, sizeof request.job_id, "%s", id.c_str());
        request.operation = operation;
        request.parameters = const_cast<char*>(parameters);
        control_req* table[] = {&request};
        bool done = nodelink_control(session, table, 1) == 1 && request.result == 1;
        if (!done) ADD_FAILURE() << "operation " << operation << ": " << err_get_error_msg();
        err_clear_error_stack();
        free(request.error_message);
        return done;
    }

    // The satellite password the stored job file holds, deciphered.
    std::string stored_password(const std::string& id) {
        return password_in(vxtest::read_file(job_dir(id) + "/job.cf"), "Zephlane Qualifiers",
                           "Password");
    }

    // How many jobs of the store belong to the user.
    size_t jobs_of(const std::string& user) {
        size_t count = 0;
        fs::path store = fs::path(road.sched_root.private_file("x")).parent_path();
        for (const auto& entry : fs::directory_iterator(store)) {
            std::string suffix = entry.path().extension();
            if (suffix == ".submit" || suffix == ".active" || suffix == ".archive")
                count += owner_in(vxtest::read_file(entry.path())) == user ? 1 : 0;
        }
        return count;
    }
};

TEST_F(JobCredentialsTest, AnAdministratorViewingAllJobsIsToldNoLogonOfAnothersJob) {
    std::string id = submit_with_logon("victim", true);
    ASSERT_FALSE(id.empty());
    std::string folder = job_dir(id);
    std::vector<std::string> stored = stored_forms(id);
    nodelink_session* member = open(admin->name(), hubtest::TestUser::kPassword);
    ASSERT_NE(member, nullptr);
    auto told = told_of(member, id, folder);
    close(member);
    EXPECT_NE(told[2].second.find("Replication Name=victim"), std::string::npos)
        << "the administrator sees the job";
    for (const auto& [what, text] : told) EXPECT_EQ(leak_in(text, stored), "") << what;

    // The owner and root are told what they were before.
    for (const std::string& user : {road.user.name(), std::string("root")}) {
        nodelink_session* session =
            open(user, user == "root" ? nullptr : hubtest::TestUser::kPassword);
        ASSERT_NE(session, nullptr) << user;
        std::string own = details(session, id, 1);
        EXPECT_EQ(password_in(own, "Zephlane Qualifiers", "Password"), kSatellitePassword) << user;
        EXPECT_EQ(password_in(own, "Satellite Info", "Satellite User Password"), kSatellitePassword)
            << user;
        EXPECT_EQ(password_in(listed(session, id).job, "Zephlane Qualifiers", "Password"),
                  kSatellitePassword)
            << user << "'s list";
        close(session);
    }
}

TEST_F(JobCredentialsTest, AnAdministratorStillActsOnAnothersJobAndItsLogonStaysOnTheHost) {
    std::string running = submit_with_logon("running", false, "wait-hold 3");
    ASSERT_FALSE(running.empty());
    nodelink_session* member = open(admin->name(), hubtest::TestUser::kPassword);
    ASSERT_NE(member, nullptr);

    // Held while it runs, then continued to its end.
    ASSERT_TRUE(vxtest::eventually(
        [&] { return fs::exists(road.active_dir(running) + "/runs.log"); }, 30000));
    EXPECT_TRUE(control(member, running, kHold, "0 0"));
    EXPECT_TRUE(reaches(member, running, kHeldState)) << listed(member, running).state;
    EXPECT_TRUE(control(member, running, kContinue));
    EXPECT_TRUE(reaches(member, running, kCompletedState)) << listed(member, running).state;

    // Resubmitted as its details came, without the password: the new job
    // has the stored one (it stays the owner's), and is aborted while it
    // runs.
    std::string definition = details(member, running, 1);
    ASSERT_FALSE(definition.empty());
    char named[NODELINK_JOB_ID_SIZE] = {};
    snprintf(named, sizeof named, "%s", running.c_str());
    ASSERT_EQ(nodelink_resubmit(member, named, definition.data(),
                                static_cast<int>(definition.size()), nullptr),
              1)
        << err_get_error_msg();
    std::string again = named;
    ASSERT_NE(again, running);
    EXPECT_EQ(stored_password(again), kSatellitePassword);
    ASSERT_TRUE(vxtest::eventually([&] { return fs::exists(road.active_dir(again) + "/runs.log"); },
                                   30000));
    EXPECT_TRUE(control(member, again, kAbort));
    EXPECT_TRUE(reaches(member, again, kAbortedState)) << listed(member, again).state;

    close(member);
}

// The administrator's resubmit of another's job leaves it that account's:
// it runs as the owner on the logon the host keeps, names the
// administrator as the user who demanded it, and is told to him as any
// other account's job. The command line's resubmit of a job that ran once
// does the same. No job of the administrator's ever holds the logon.
TEST_F(JobCredentialsTest, AnAdministratorsResubmitStaysTheOwnersJobAndRunsAsTheOwner) {
    std::string first = submit_with_logon("victim", false);
    ASSERT_FALSE(first.empty());
    nodelink_session* member = open(admin->name(), hubtest::TestUser::kPassword);
    ASSERT_NE(member, nullptr);
    ASSERT_TRUE(reaches(member, first, kCompletedState)) << listed(member, first).state;
    std::string definition = details(member, first, 1);
    char named[NODELINK_JOB_ID_SIZE] = {};
    snprintf(named, sizeof named, "%s", first.c_str());
    ASSERT_EQ(nodelink_resubmit(member, named, definition.data(),
                                static_cast<int>(definition.size()), nullptr),
              1)
        << err_get_error_msg();
    std::string again = named;
    ASSERT_TRUE(reaches(member, again, kCompletedState)) << listed(member, again).state;
    char result[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(jobctl_do_command(("resubmit -job_id=" + again).c_str(), member, result),
              QMT_API_SUCCESS)
        << err_get_error_msg();
    std::string third = result;
    ASSERT_FALSE(third.empty());
    ASSERT_TRUE(reaches(member, third, kCompletedState)) << listed(member, third).state;

    nodelink_session* owner = open(road.user.name(), hubtest::TestUser::kPassword);
    ASSERT_NE(owner, nullptr);
    for (const std::string& id : {again, third}) {
        SCOPED_TRACE("job " + id);
        EXPECT_EQ(owner_of(id), road.user.name());
        std::string runs;
        EXPECT_TRUE(vxtest::eventually(
            [&] {
                runs = vxtest::read_file(job_dir(id) + "/runs.log");
                return runs.find("\nuid=") != std::string::npos;
            },
            30000))
            << "the job ran";
        EXPECT_THAT(runs, HasSubstr("\nuid=" + std::to_string(road.user.uid()) + "\n"));
        EXPECT_THAT(runs, HasSubstr("VX_JOB_USER=" + road.user.name() + "\n"));
        EXPECT_THAT(runs, HasSubstr("VX_JOB_DEMANDING_USER=" + admin->name() + "\n"));
        EXPECT_EQ(stored_password(id), kSatellitePassword);
        std::vector<std::string> stored = stored_forms(id);
        for (const auto& [what, text] : told_of(member, id, job_dir(id)))
            EXPECT_EQ(leak_in(text, stored), "") << what;
        EXPECT_EQ(password_in(details(owner, id, 1), "Zephlane Qualifiers", "Password"),
                  kSatellitePassword)
            << "the owner's own session";
    }
    close(owner);
    EXPECT_EQ(jobs_of(admin->name()), 0u);
    EXPECT_EQ(listed(member, first).state, kCompletedState) << "the job resubmitted stays done";
    close(member);
}

// What runs as the owner is the owner's definition: an administrator may
// change its schedule, but a job he changes otherwise is his own, with the
// logon he gives, and is refused while it would go without one.
TEST_F(JobCredentialsTest, AChangedDefinitionNeverRunsAsTheOwnerNorTakesItsLogon) {
    std::string waiting = submit_with_logon("waiting", true);
    ASSERT_FALSE(waiting.empty());
    nodelink_session* member = open(admin->name(), hubtest::TestUser::kPassword);
    ASSERT_NE(member, nullptr);
    std::string shown = details(member, waiting, 1);
    auto changed = [&](const std::string& from, const std::string& to) {
        std::string text = shown;
        size_t at = text.find("\n" + from + "\n");
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at + 1, from.size(), to);
        return text;
    };
    auto update = [&](const std::string& definition) {
        char named[NODELINK_JOB_ID_SIZE] = {};
        snprintf(named, sizeof named, "%s", waiting.c_str());
        bool done = nodelink_update(member, named, definition.data(),
                                    static_cast<int>(definition.size()), nullptr) == 1;
        std::string text = done ? std::string() : err_get_error_msg();
        err_clear_error_stack();
        return text;
    };
    const std::pair<std::string, std::string> changes[] = {
        {"Remote node=127.0.0.1", "Remote node=127.0.0.2"},
        {"Target dir=/data/target", "Target dir=/tmp/elsewhere"},
        {"Application Params=code 3", "Application Params=code 0"},
        {"Pre Run Command=", "Pre Run Command=/bin/true"},
        {"Filename=", "Filename=/etc/shadow"},
    };
    for (const auto& [from, to] : changes) {
        EXPECT_THAT(update(changed(from, to)),
                    HasSubstr("keeps its stored logon only as its owner defined it"))
            << to;
        EXPECT_EQ(owner_of(waiting), road.user.name()) << to;
        EXPECT_EQ(stored_password(waiting), kSatellitePassword) << to;
    }
    // So from the command line; its schedule is the administrator's to
    // change.
    char result[JOBCTL_RESULT_TEXT_SIZE] = "";
    EXPECT_EQ(jobctl_do_command(
                  ("update -job_id=" + waiting + " -target_directory=/tmp/elsewhere").c_str(),
                  member, result),
              QMT_API_ERROR);
    EXPECT_EQ(owner_of(waiting), road.user.name());
    EXPECT_THAT(vxtest::read_file(job_dir(waiting) + "/job.cf"),
                Not(HasSubstr("Target dir=/tmp/elsewhere")));
    EXPECT_EQ(
        jobctl_do_command(("update -job_id=" + waiting + " -priority=7").c_str(), member, result),
        QMT_API_SUCCESS)
        << err_get_error_msg();
    EXPECT_EQ(owner_of(waiting), road.user.name());
    EXPECT_THAT(record_of(waiting), HasSubstr("\nJob Priority=7"));
    EXPECT_EQ(stored_password(waiting), kSatellitePassword);
    // With a logon of his own the changed job is his, holding his logon.
    EXPECT_EQ(update(with_logon(changed("Target dir=/data/target", "Target dir=/tmp/elsewhere"),
                                "Admins-Own-7")),
              "");
    EXPECT_EQ(owner_of(waiting), admin->name());
    EXPECT_EQ(stored_password(waiting), "Admins-Own-7");
    close(member);
}

// Only the connection server, for an administrator who may act on every
// job, keeps a replaced job its owner's: the scheduler takes no such
// submit from a session the server did not vouch for as privileged.
TEST_F(JobCredentialsTest, TheSchedulerKeepsAnOwnerOnlyForAPrivilegedSession) {
    std::string waiting = submit_with_logon("waiting", true);
    ASSERT_FALSE(waiting.empty());
    std::string prepared = files.path() + "/prepared";
    std::string text =
        "[Job Scheduling Policy]\nRun Option=10\n[Application]\nApplication "
        "Name=/bin/true\nApplication Type=1\n[Ownership]\nUser Name=" +
        road.user.name() + "\nUser Domain=\nUser Password=\n\xFF";
    auto replace = [&](int privileged) {
        fs::remove_all(prepared);
        fs::create_directory(prepared);
        EXPECT_EQ(chown(prepared.c_str(), road.user.uid(), static_cast<gid_t>(-1)), 0);
        char token[SA_TRUSTED_TOKEN_SIZE] = {};
        EXPECT_EQ(sa_make_trusted_token(admin->name().c_str(), hubtest::TestUser::kPassword, "",
                                        privileged, privileged ? 1 : 2, token, sizeof token),
                  1);
        sa_session* session = nullptr;
        char* error = nullptr;
        bool done = sa_allocate_handle(&session, "localhost", admin->name().c_str(),
                                       hubtest::TestUser::kPassword, "", 0, privileged ? 1 : 2,
                                       token, privileged, 1, 0, "", "", "", &error) == 1;
        if (error != nullptr) sa_free(&error);
        char id[NODELINK_JOB_ID_SIZE] = {};
        snprintf(id, sizeof id, "%s", waiting.c_str());
        done = done && sa_submit(session, text.c_str(), static_cast<int32_t>(text.size()),
                                 prepared.c_str(), id, sizeof id, 2) == 1;
        err_clear_error_stack();
        if (session != nullptr) sa_free_handle(&session);
        return done;
    };
    EXPECT_FALSE(replace(0)) << "an administrator the server did not vouch for as privileged";
    EXPECT_EQ(stored_password(waiting), kSatellitePassword);
    EXPECT_THAT(record_of(waiting), Not(HasSubstr("/bin/true")));
    EXPECT_TRUE(replace(1));
    EXPECT_THAT(record_of(waiting), HasSubstr("\nApplication Name=/bin/true"));
    EXPECT_EQ(owner_of(waiting), road.user.name());
}

}  // namespace
