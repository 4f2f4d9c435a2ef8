// The connection's session with the scheduler: who it names, its trusted
// token and the scheduler's readiness.
#include <sys/stat.h>

#include <string>

#include "baselib.h"
#include "fake_scheduler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "plantables.h"

namespace {

using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;
using ::testing::HasSubstr;

class SchedulerSessionTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        server = std::make_unique<hubtest::Server>();
    }

    // Connects a console as root; false with the failure text.
    bool connect_console(std::string* failure, bool deployment = false) {
        Client client(server->port());
        Request request;
        hubtest::connect_request(request, 1, "root", nullptr);
        if (deployment) request.boolean(1700, true).text(1701, "root");
        Answer answer;
        if (!client.exchange(request, answer)) return false;
        return !answer.failed(failure);
    }

    // The token the scheduler must be able to compute for root.
    std::string expected_token(int32_t privileged, int32_t token_type) {
        char token[SA_TRUSTED_TOKEN_SIZE] = {};
        EXPECT_EQ(sa_make_trusted_token("root", nullptr, nullptr, privileged, token_type, token,
                                        sizeof token),
                  1)
            << err_get_error_msg();
        return token;
    }
};

struct TokenCase {
    const char* group_admin_priv;  // nullptr: not set
    bool deployment;
    int32_t token_type;
    int32_t privileged;
    bool admin;
};

class TokenTest : public SchedulerSessionTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenTest, NamesTheUserWithAToken) {
    const TokenCase& c = GetParam();
    if (c.group_admin_priv != nullptr) install.set_setting("GroupAdminPriv", c.group_admin_priv);
    std::string failure;
    ASSERT_TRUE(connect_console(&failure, c.deployment)) << failure;
    vxtest::Request identity = scheduler.last(3);
    ASSERT_NE(identity.find(1), nullptr);
    EXPECT_EQ(identity.find(1)->bytes, "root");
    EXPECT_EQ(identity.find(2), nullptr) << "no password to pass on";
    EXPECT_EQ(identity.find(4)->number, c.token_type);
    EXPECT_EQ(identity.find(6)->number, c.privileged);
    EXPECT_EQ(identity.find(10)->number != 0, c.admin);
    EXPECT_EQ(identity.find(5)->bytes, expected_token(c.privileged, c.token_type));
}

INSTANTIATE_TEST_SUITE_P(Privileges, TokenTest,
                         ::testing::Values(TokenCase{nullptr, false, 2, 0, true},
                                           TokenCase{"1", false, 1, 1, true},
                                           TokenCase{"0", false, 2, 0, true},
                                           TokenCase{"1", true, 2, 0, false}));

TEST_F(SchedulerSessionTest, ASchedulerThatIsNotReadyTurnsConsolesAway) {
    std::string failure;
    install.write_server_conf("[Scheduler API Server]\nRunning Status=1\n");
    EXPECT_FALSE(connect_console(&failure));
    EXPECT_THAT(failure, HasSubstr("Performing post upgrade processing"));
    install.write_server_conf("[Scheduler API Server]\nRunning Status=2\n");
    EXPECT_FALSE(connect_console(&failure));
    EXPECT_THAT(failure, HasSubstr("Performing scheduler initialization"));
    install.write_server_conf("[Scheduler API Server]\nRunning Status=0\n");
    EXPECT_TRUE(connect_console(&failure)) << failure;
}

TEST_F(SchedulerSessionTest, TheSchedulersRefusalIsTheConnectsAnswer) {
    scheduler.on(3, [](const vxtest::Request&, cvm_message* answer) {
        return vxtest::FakeScheduler::status(answer, false, "user <root> is not welcome");
    });
    std::string failure;
    EXPECT_FALSE(connect_console(&failure));
    EXPECT_THAT(failure, HasSubstr("user <root> is not welcome"));
}

}  // namespace
