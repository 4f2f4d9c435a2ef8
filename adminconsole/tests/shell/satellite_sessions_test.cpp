// Satellite sessions: the port rules, the time-outs, when the connection
// dialog is asked and what Cancel leaves, the failures that free the
// session, and the copies back into a connection entry and a job.
#include "shell/satellite_sessions.h"

#include <gtest/gtest.h>

#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "nodelink.h"
#include "shell/controller_list.h"

namespace {

using jobtest::Call;

class SatelliteSessions : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        uint16_t port = 0;
        keytables_get_connhub_port_number(&port);
        serverPort_ = port;
        previous_ = SetCredentialsPrompt([this](SatelliteCredentials& asked) -> int {
            asked_.push_back(asked);
            if (answer_ != IDOK) return answer_;
            asked = typed_;
            return IDOK;
        });
    }
    void TearDown() override {
        SetCredentialsPrompt(previous_);
        JobDocFixture::TearDown();
    }
    // A job configuration with these fields over the job table's defaults;
    // the password is set as the console sets it (a file holds it
    // enciphered).
    void Job(const std::string& text, const char* password = "pw") {
        ASSERT_TRUE(job_.InitQMTJob(text.c_str(), FALSE, TRUE)) << err_get_error_msg();
        ASSERT_TRUE(conf_set_string_field_by_const(job_.GetHandle(), 603, password));
    }
    std::vector<std::string> Args(const std::string& name) {
        auto calls = fake_.callsNamed(name);
        return calls.empty() ? std::vector<std::string>{"(not called)"} : calls.back().args;
    }

    int serverPort_ = 0;
    CConfHandleObject job_;
    CredentialsPrompt previous_;
    std::vector<SatelliteCredentials> asked_;
    int answer_ = IDOK;
    SatelliteCredentials typed_;
};

constexpr const char* kCredentials =
    "[Zephlane Qualifiers]\nUser Name=ann\nDomain=\n[Replication]\nRemote node=sat1\n";

TEST_F(SatelliteSessions, PortRules) {
    struct Case {
        const char* ports;
        bool alternate;  // the expected port is the configured one
    };
    const Case cases[] = {
        {"Satellite info Port=4000\nUse Alternate Ports=FALSE\n", false},
        {"Satellite info Port=0\nUse Alternate Ports=TRUE\n", false},
        {"Satellite info Port=4000\nUse Alternate Ports=TRUE\n", true},
    };
    for (const Case& c : cases) {
        fake_.clear();
        Job(std::string(kCredentials) + "[Zephlane Qualifiers]\n" + c.ports);
        nodelink_session* session = nullptr;
        ASSERT_EQ(AllocateSatelliteSession(&session, job_.GetHandle(), nullptr, nullptr, nullptr,
                                           nullptr, FALSE, 0),
                  kSatelliteSessionReady)
            << err_get_error_msg();
        EXPECT_NE(session, nullptr);
        EXPECT_EQ(
            Args("set_session_connect_info"),
            (std::vector<std::string>{"sat1", c.alternate ? "4000" : std::to_string(serverPort_)}))
            << c.ports;
        FreeSatelliteSession(&session);
        EXPECT_EQ(session, nullptr);
    }
    EXPECT_TRUE(asked_.empty());
}

TEST_F(SatelliteSessions, TimeoutsOfZeroOrLessAreLeftAndSslIsSet) {
    Job(std::string(kCredentials) +
        "[Time Outs Properties]\nGeneral Send Timeout=30\nGeneral Recv Timeout=0\n"
        "General Connect Timeout=-5\n[Replication]\nUse SSL=TRUE\n");
    nodelink_session* session = nullptr;
    ASSERT_EQ(AllocateSatelliteSession(&session, job_.GetHandle(), nullptr, nullptr, nullptr,
                                       nullptr, FALSE, 0),
              kSatelliteSessionReady)
        << err_get_error_msg();
    EXPECT_EQ(Args("set_session_send_timeout"), (std::vector<std::string>{"30"}));
    EXPECT_TRUE(fake_.callsNamed("set_session_recv_timeout").empty());
    EXPECT_TRUE(fake_.callsNamed("set_session_connect_timeout").empty());
    EXPECT_EQ(Args("set_session_use_ssl"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Args("set_session_credentials"), (std::vector<std::string>{"ann", "pw", ""}));
    EXPECT_EQ(Args("allocate_session"), (std::vector<std::string>{"128"}));
    FreeSatelliteSession(&session);
}

// Arguments win over the job; without a job the SSL argument counts and
// the port only pre-fills the dialog.
TEST_F(SatelliteSessions, ArgumentsAndNoJob) {
    Job(kCredentials);
    nodelink_session* session = nullptr;
    ASSERT_EQ(
        AllocateSatelliteSession(&session, job_.GetHandle(), "sat2", "D", "pw2", "bob", TRUE, 0),
        kSatelliteSessionReady);
    EXPECT_EQ(Args("set_session_credentials"), (std::vector<std::string>{"bob", "pw2", "D"}));
    EXPECT_EQ(Args("set_session_connect_info")[0], "sat2");
    EXPECT_TRUE(fake_.callsNamed("set_session_use_ssl").empty());  // the job's FALSE
    FreeSatelliteSession(&session);

    fake_.clear();
    ASSERT_EQ(AllocateSatelliteSession(&session, nullptr, "sat3", nullptr, "pw", "ann", TRUE, 4000),
              kSatelliteSessionReady);
    EXPECT_EQ(Args("set_session_connect_info"),
              (std::vector<std::string>{"sat3", std::to_string(serverPort_)}));
    EXPECT_EQ(Args("set_session_use_ssl"), (std::vector<std::string>{"1"}));
    FreeSatelliteSession(&session);
}

TEST_F(SatelliteSessions, DialogOnlyForMissingUserPasswordOrHost) {
    struct Case {
        const char* job;
        const char* password;
        bool asks;
    };
    const Case cases[] = {
        {"[Zephlane Qualifiers]\nUser Name=ann\n[Replication]\nRemote node=s\n", "pw", false},
        {"[Zephlane Qualifiers]\nUser Name=ann\n[Replication]\nRemote node=s\n", "", true},
        {"[Zephlane Qualifiers]\nUser Name=\n[Replication]\nRemote node=s\n", "pw", true},
        {"[Zephlane Qualifiers]\nUser Name=ann\n[Replication]\nRemote node=\n", "pw", true},
    };
    typed_ = {"typed", "typedpw", "TD", "typedhost", TRUE, TRUE, 4100};
    for (const Case& c : cases) {
        asked_.clear();
        fake_.clear();
        Job(c.job, c.password);
        nodelink_session* session = nullptr;
        ASSERT_EQ(AllocateSatelliteSession(&session, job_.GetHandle(), nullptr, nullptr, nullptr,
                                           nullptr, FALSE, 0),
                  kSatelliteSessionReady);
        EXPECT_EQ(asked_.size(), c.asks ? 1u : 0u) << c.job;
        if (c.asks) {
            EXPECT_EQ(Args("set_session_connect_info"),
                      (std::vector<std::string>{"typedhost", "4100"}));
            EXPECT_EQ(Args("set_session_credentials"),
                      (std::vector<std::string>{"typed", "typedpw", "TD"}));
            EXPECT_EQ(Args("set_session_use_ssl"), (std::vector<std::string>{"1"}));
        }
        FreeSatelliteSession(&session);
    }
}

TEST_F(SatelliteSessions, DialogIsPrefilledAndCancelGivesTwo) {
    Job("[Zephlane Qualifiers]\nUser Name=ann\nDomain=CORP\n[Replication]\nRemote node=sat1\n"
        "[Zephlane Qualifiers]\nSatellite info Port=4000\nUse Alternate Ports=FALSE\n",
        "");
    answer_ = IDCANCEL;
    nodelink_session* session = reinterpret_cast<nodelink_session*>(0x1);
    EXPECT_EQ(AllocateSatelliteSession(&session, job_.GetHandle(), nullptr, nullptr, nullptr,
                                       nullptr, FALSE, 0),
              kSatelliteSessionCancelled);
    EXPECT_EQ(session, nullptr);
    EXPECT_STREQ(err_get_error_text(0), "The connection credentials are missing.");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].user, "ann");
    EXPECT_EQ(asked_[0].domain, "CORP");
    EXPECT_EQ(asked_[0].host, "sat1");
    EXPECT_EQ(asked_[0].port, 4000);  // the configured port, alternate ports off
    EXPECT_FALSE(asked_[0].useAlternatePort);
    EXPECT_TRUE(fake_.callsNamed("allocate_session").empty());
}

// Every failure after the allocation frees the session and clears the
// pointer.
TEST_F(SatelliteSessions, FailuresFreeTheSession) {
    Job(std::string(kCredentials) +
        "[Time Outs Properties]\nGeneral Send Timeout=1\nGeneral Recv Timeout=1\n"
        "General Connect Timeout=1\n[Replication]\nUse SSL=TRUE\n");
    for (const char* failing :
         {"set_session_connect_info", "set_session_credentials", "set_session_send_timeout",
          "set_session_recv_timeout", "set_session_connect_timeout", "set_session_use_ssl"}) {
        fake_.clear();
        fake_.failing = failing;
        nodelink_session* session = nullptr;
        EXPECT_EQ(AllocateSatelliteSession(&session, job_.GetHandle(), nullptr, nullptr, nullptr,
                                           nullptr, FALSE, 0),
                  kSatelliteSessionFailed)
            << failing;
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(fake_.callsNamed("free_session").size(), 1u) << failing;
        EXPECT_EQ(fake_.callsNamed("free_session_handle").size(), 1u) << failing;
    }
    fake_.clear();
    fake_.failing = "allocate_session";
    nodelink_session* session = nullptr;
    EXPECT_EQ(AllocateSatelliteSession(&session, job_.GetHandle(), nullptr, nullptr, nullptr,
                                       nullptr, FALSE, 0),
              kSatelliteSessionFailed);
    EXPECT_TRUE(fake_.callsNamed("free_session").empty());
}

// The copies back read the library's own session.
TEST_F(SatelliteSessions, SessionIntoEntryAndJob) {
    nodelink_session* session = nodelink_allocate_session(128);
    ASSERT_NE(session, nullptr);
    nodelink_set_session_connect_info(session, "sat9", 4321);
    nodelink_set_session_credentials(session, "zed", "zpw", "ZD");
    nodelink_set_session_use_ssl(session, 1);
    nodelink_set_session_send_timeout(session, 11);
    nodelink_set_session_recv_timeout(session, 12);
    nodelink_set_session_connect_timeout(session, 13);

    CControllerObject entry;
    ASSERT_TRUE(SessionToCredentials(session, &entry));
    EXPECT_EQ(entry.m_center, "sat9");
    EXPECT_EQ(entry.m_user, "zed");
    EXPECT_EQ(entry.m_password, "zpw");
    EXPECT_EQ(entry.m_domain, "ZD");
    EXPECT_EQ(entry.m_port, 4321);
    EXPECT_EQ(entry.m_useSsl, 1);

    Job(kCredentials);
    conf_handle* cf = job_.GetHandle();
    ASSERT_TRUE(SessionToConfig(session, cf));
    char* text = nullptr;
    int32_t number = 0;
    conf_get_string_field_by_const(cf, 602, &text);
    EXPECT_STREQ(text, "zed");
    conf_get_string_field_by_const(cf, 603, &text);
    EXPECT_STREQ(text, "zpw");
    conf_get_string_field_by_const(cf, 54, &text);
    EXPECT_STREQ(text, "sat9");
    conf_get_int_field_by_const(cf, 622, &number);
    EXPECT_EQ(number, 4321);
    conf_get_int_field_by_const(cf, 1103, &number);
    EXPECT_EQ(number, 13);

    EXPECT_FALSE(SessionToCredentials(nullptr, &entry));
    EXPECT_NE(std::string(err_get_error_msg()).find("SessionToCredentials"), std::string::npos);
    EXPECT_FALSE(SessionToConfig(session, nullptr));
    EXPECT_NE(std::string(err_get_error_msg()).find("configuration handle"), std::string::npos);
    EXPECT_FALSE(SessionToConfig(nullptr, cf));
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
}

}  // namespace
