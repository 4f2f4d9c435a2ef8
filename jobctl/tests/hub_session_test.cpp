// Sessions against the real connection server on loopback, plain and under
// TLS.
#include <gmock/gmock.h>

#include <memory>

#include "fake_scheduler.h"
#include "hub_test.h"
#include "jobctl.h"
#include "jobctl_internal.h"

using ::testing::HasSubstr;

namespace {

class HubSessions : public ::testing::Test {
  protected:
    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        server = std::make_unique<hubtest::Server>();
    }
    void TearDown() override {
        if (session_ != nullptr) {
            jobctl_disconnect(session_);
            jobctl_free_session(&session_);
        }
    }
    int connect(const char* user, const char* password, int use_ssl) {
        if (session_ != nullptr) {
            jobctl_disconnect(session_);
            jobctl_free_session(&session_);
        }
        EXPECT_EQ(jobctl_allocate_session(&session_, 2), 1) << err_get_error_msg();
        EXPECT_EQ(jobctl_set_credentials(session_, "127.0.0.1", user, password, nullptr, nullptr,
                                         use_ssl, server->port(), 10),
                  1)
            << err_get_error_msg();
        return jobctl_connect(session_);
    }

    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    session_handle session_ = nullptr;
};

TEST_F(HubSessions, ConnectsPlainAndUnderTls) {
    if (geteuid() != 0) GTEST_SKIP() << "a password-less logon is trusted for root only";
    for (int use_ssl : {0, 1}) {
        ASSERT_EQ(connect("root", "", use_ssl), 1) << use_ssl << ": " << err_get_error_msg();
        int flag = -1;
        EXPECT_EQ(jobctl_is_connected(session_, &flag), 1);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(jobctl_is_administrator(session_, &flag), 1);
        EXPECT_EQ(flag, 1) << "root administers";
    }
}

TEST_F(HubSessions, ARefusedLogonNamesTheServerOverTheServersText) {
    install.write_server_conf("Use SSL=0\n");
    EXPECT_EQ(connect("root", "", 0), 0);
    std::string text = err_get_error_msg();
    EXPECT_EQ(text.rfind("QMTAPI-E-CON, connection to server <127.0.0.1> failed", 0), 0u) << text;
    EXPECT_THAT(text, HasSubstr("only ssl session is allowed"));
}

}  // namespace
