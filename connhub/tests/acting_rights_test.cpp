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

#include "controller_road.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kDelete = 3;

// A job that waits in the submit store until it is demanded, or one that
// runs at once and completes (the test stage stands in for the job engine).
std::string job_definition(const std::string& name, bool waiting) {
    return "[Replication]\nRemote node=127.0.0.1\nTarget dir=/data/target\n"
           "[ID]\nReplication Name=" +
           name + "\n[Job Scheduling Policy]\nRun Type=0\nRun Option=" + (waiting ? "10" : "0") +
           "\n[Recovery]\nNumber of Retries=0\n[Application]\nApplication Params=code 3\n\xFF";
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

    std::string owner_of(const std::string& id) {
        std::string text = vxtest::read_file(road.sched_root.private_file(id + ".submit"));
        size_t at = text.find("\nUser Name=");
        if (at == std::string::npos) return {};
        std::string name = text.substr(at + 11, text.find('\n', at + 11) - at - 11);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        return name;
    }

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

}  // namespace
