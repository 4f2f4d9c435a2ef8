// Opening, identification, the request exchange and closing of a session.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "fake_scheduler.h"
#include "plantables.h"

namespace {

using vxtest::FakeScheduler;
using vxtest::Request;

// Looks up the effective user, not the real one, so under a set-uid run it names the account the
// process acts as. Returning a std::string copies the name out of getpwuid's static storage, which
// a later look-up may overwrite.
std::string own_user() {
    return getpwuid(geteuid())->pw_name;
}

TEST(Session, OpeningWithoutCredentialsSendsTheCallersIdentity) {
    FakeScheduler scheduler;
    sa_session* session = nullptr;
    // The 3 and the 1 after the token text are the ninth and tenth arguments; they come back below
    // as elements 6 and 7.
    ASSERT_TRUE(sa_allocate_handle(&session, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                   "ignored token", 3, 1, 0, nullptr, nullptr, nullptr, nullptr))
        << err_get_error_msg();
    sa_free_handle(&session);
    // The fake records a request before it answers, so once the opening has returned the request
    // is there, even with the session already freed. What comes back is a copy.
    Request connect = scheduler.last(SA_REQ_CONNECT);
    // Token type 0 sends neither token element, whatever text was given.
    EXPECT_EQ(connect.codes(), "0 1 3 8 9 11 10 6 7 -2");
    EXPECT_EQ(connect.find(0)->type, CVM_TYPE_SHORT);
    EXPECT_EQ(connect.find(1)->bytes, own_user());
    EXPECT_EQ(connect.find(7)->number, 1);
    EXPECT_EQ(connect.find(6)->number, 3);
    EXPECT_EQ(connect.find(10)->number, 1);
    const std::string& groups = connect.find(9)->bytes;
    char host[256];
    gethostname(host, sizeof host);
    std::string computer(host);
    // Cuts the host name at its first dot: "node7.lan" becomes "node7". Without a dot find gives
    // npos, the largest size_t, so min picks the full size and the name stays whole.
    computer.resize(std::min(computer.find('.'), computer.size()));
    // rfind with position 0 can match only at the start, which makes this a prefix test: the list
    // must open with a comma, the short computer name and a backslash.
    EXPECT_EQ(groups.rfind("," + computer + "\\", 0), 0u) << groups;
    EXPECT_EQ(groups.back(), ',');
}

TEST(Session, OpeningWithCredentialsAndDeployment) {
    FakeScheduler scheduler;
    sa_session* session = nullptr;
    ASSERT_TRUE(sa_allocate_handle(&session, "localhost", "alice", "secret", "CORP", 1, 1, "tok", 0,
                                   0, 1, "deployer", nullptr, ",CORP\\ops,", nullptr))
        << err_get_error_msg();
    sa_free_handle(&session);
    Request connect = scheduler.last(SA_REQ_CONNECT);
    // Against the opening without credentials, elements 2, 4, 5, 12 and 14 are new: the password,
    // the two token elements and the deployment's. The order counts too, since codes() keeps the
    // order in the message.
    EXPECT_EQ(connect.codes(), "0 1 2 3 8 9 4 5 11 12 14 10 6 7 -2");
    EXPECT_EQ(connect.find(1)->bytes, "alice");
    EXPECT_EQ(connect.find(2)->bytes, "secret");
    EXPECT_EQ(connect.find(3)->bytes, "CORP");
    EXPECT_EQ(connect.find(5)->bytes, "tok");
    EXPECT_EQ(connect.find(7)->number, 0);
    EXPECT_EQ(connect.find(12)->bytes, "deployer");
}

// The top of the error stack reads the same in both cases; the entry below it tells whether the
// scheduler gave a text (SERVERER) or refused without one (UNKSVRER).
TEST(Session, RefusedOpeningHandsOutTheReason) {
    struct Case {
        const char* server_text;
        int expected_code;
    } cases[] = {{"who are you", PLANTABLES_ERR_SERVERER}, {nullptr, PLANTABLES_ERR_UNKSVRER}};
    for (const Case& c : cases) {
        FakeScheduler scheduler;
        // Replaces the accepting handler that the fake's constructor installed. Capturing c by
        // reference works because the scheduler, and with it the thread running the handler, ends
        // within the same loop pass.
        scheduler.on(SA_REQ_CONNECT, [&](const Request&, cvm_message* answer) {
            return FakeScheduler::status(answer, false, c.server_text);
        });
        // Starts from a non-null value that is never dereferenced, so the null check below proves
        // that the failed opening wrote the pointer itself.
        sa_session* session = reinterpret_cast<sa_session*>(1);
        char* error_text = nullptr;
        EXPECT_FALSE(sa_allocate_handle(&session, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                                        0, 0, 0, nullptr, nullptr, nullptr, &error_text));
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_COMMES);
        EXPECT_EQ(err_get_error_code(1), c.expected_code);
        ASSERT_NE(error_text, nullptr);
        if (c.server_text != nullptr) {
            EXPECT_NE(std::string(error_text).find("who are you"), std::string::npos);
        }
        // sa_free takes the pointer's address, as it also resets the pointer to null.
        sa_free(&error_text);
        EXPECT_EQ(error_text, nullptr);
    }
}

TEST(Session, SecretsGoOnlyToALoopbackScheduler) {
    FakeScheduler scheduler;
    struct Case {
        const char* password;
        int token_type;
        const char* token;
        // The argument's place in the call, counted from 1: session, server, user, password is 4,
        // and the token text is 8. The error text must show it in parentheses.
        int position;
    } cases[] = {{"secret", 0, nullptr, 4}, {nullptr, 1, "tok", 8}};
    for (const Case& c : cases) {
        sa_session* session = nullptr;
        EXPECT_FALSE(sa_allocate_handle(&session, "192.0.2.1", "alice", c.password, nullptr, 0,
                                        c.token_type, c.token, 0, 0, 0, nullptr, nullptr, nullptr,
                                        nullptr));
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_PARAM);
        EXPECT_NE(std::string(err_get_error_text(0)).find("(" + std::to_string(c.position) + ")"),
                  std::string::npos);
    }
    // The fake listens on loopback only, so an empty list shows that the client did not turn to
    // the local scheduler instead.
    EXPECT_TRUE(scheduler.requests().empty());
}

TEST(Session, NoListenerMeansThreeAttemptsAndCommes) {
    vxtest::TempDir registry;
    // Must come before the fake below: its constructor saves this folder's path and its destructor
    // puts it back, so the port set afterwards lands in this test's registry.
    setenv("VX_REGISTRY_DIR", registry.path().c_str(), 1);
    uint16_t closed_port = 0;
    {
        FakeScheduler gone;  // takes a port, then gives it back
        closed_port = gone.port();
    }
    vxtest::set_scheduler_port(closed_port);
    sa_session* session = nullptr;
    char* error_text = nullptr;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sa_allocate_handle(&session, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, 0,
                                    0, 0, nullptr, nullptr, nullptr, &error_text));
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A closed loopback port normally refuses at once, so the three seconds must come from the
    // client's own waiting. The upper bound catches an opening that goes on trying far longer.
    EXPECT_GE(seconds, 3.0);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_COMMES);
    EXPECT_GT(err_get_stack_depth(), 1);  // the connect error lies below
    ASSERT_NE(error_text, nullptr);
    EXPECT_NE(
        std::string(error_text).find("failed to establish communication to plantables server"),
        std::string::npos);
    sa_free(&error_text);
}

// Gives each test an open session on a fake of its own. The fake is a member, so it is listening
// before SetUp connects and still there when TearDown frees the session. If the opening fails, the
// test body is skipped but TearDown still runs, with a null session, which sa_free_handle accepts.
class OpenSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sa_allocate_handle(&session_, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                                       0, 0, 0, nullptr, nullptr, nullptr, nullptr))
            << err_get_error_msg();
    }
    void TearDown() override { sa_free_handle(&session_); }

    FakeScheduler scheduler_;
    sa_session* session_ = nullptr;
};

TEST_F(OpenSession, UnsupportedAndUnexpectedAnswers) {
    int32_t exists = 0;
    // No handler: the fake answers 1000.
    EXPECT_FALSE(sa_job_exists(session_, "j1", &exists));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_NOTSUP);
    ASSERT_NE(sa_get_last_error(session_), nullptr);
    EXPECT_NE(std::string(sa_get_last_error(session_)).find("the request is not supported"),
              std::string::npos);

    // Adding a handler while the session is open takes effect from the next request. This one
    // answers with a bare code that the call does not expect, and the session's error text must
    // quote it.
    scheduler_.on(SA_REQ_JOB_EXISTS, [](const Request&, cvm_message* answer) {
        cvm_insert_code(answer, 77);
        return true;
    });
    EXPECT_FALSE(sa_job_exists(session_, "j1", &exists));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_UNEXP);
    EXPECT_NE(std::string(sa_get_last_error(session_)).find("(77)"), std::string::npos);
}

// A status answer of false still counts as up: what matters is that the scheduler answered. The
// request carries no elements, so its codes are the end mark alone.
TEST_F(OpenSession, SchedulerUpWhateverTheStatus) {
    scheduler_.on(SA_REQ_PING, [](const Request&, cvm_message* answer) {
        return FakeScheduler::status(answer, false, "busy");
    });
    EXPECT_EQ(sa_scheduler_up(session_), 1);
    EXPECT_EQ(scheduler_.last(SA_REQ_PING).codes(), "-2");
}

TEST(SessionArguments, MissingSessionAndFreeingNone) {
    EXPECT_FALSE(sa_scheduler_up(nullptr));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_PARAM);
    EXPECT_NE(std::string(err_get_error_text(0)).find("(1)"), std::string::npos);
    EXPECT_FALSE(sa_allocate_handle(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, 0,
                                    0, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_PARAM);
    // Freeing accepts both a pointer to a null session and no pointer at all, so clean-up code may
    // run after a failed opening without a check.
    sa_session* none = nullptr;
    EXPECT_TRUE(sa_free_handle(&none));
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(sa_free_handle(nullptr));
    EXPECT_EQ(sa_get_last_error(nullptr), nullptr);
}

}  // namespace
