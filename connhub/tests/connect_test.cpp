// The connection thread's envelope and the connect family: requests before
// a logon, the connect answer, hello and its SSL policy, TLS, the logon's
// proofs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_scheduler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"
#include "test_net.h"

namespace {

using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;
using ::testing::HasSubstr;

// The members are built before SetUp and destroyed in reverse order after the test, so the server
// is gone before the installation and the scheduler it works with. Every test body therefore
// starts with a running server, and whatever it changes in the installation afterwards reaches a
// server that is already up.
class ConnectTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    // Held by pointer because it can be built only once SetUp has set the scheduler port. It stays
    // null if a derived SetUp skips before calling this one.
    std::unique_ptr<hubtest::Server> server;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        server = std::make_unique<hubtest::Server>();
    }

    // A connect as root from this host, which needs no password.
    void connect_root(Client& client, int32_t appl_id = 128) {
        // ASSERT_TRUE needs a void function and leaves only this helper: after a failure here the
        // calling test goes on.
        Request request;
        hubtest::connect_request(request, appl_id, "root", nullptr);
        Answer answer;
        ASSERT_TRUE(client.exchange(request, answer));
        answer.expect_ok();
    }
};

// Returns the error text of a request that has to fail. The function returns a value, so it can
// use only EXPECT, not ASSERT. If the request passes, the failure is recorded and the caller's
// HasSubstr check then looks at a text that was never filled in.
std::string failure_of(Client& client, Request& request) {
    Answer answer;
    EXPECT_TRUE(client.exchange(request, answer));
    std::string text;
    EXPECT_TRUE(answer.failed(&text)) << "the request passed";
    return text;
}

// All five requests share one connection, so the successful connect_root shows that the three
// refusals before it did not close the connection. The wording shows how far a request got: code 7
// is first refused for lack of a connect, and after the logon it is refused as an unknown code.
TEST_F(ConnectTest, OnlyAConnectIsServedBeforeALogonAndTheConnectionStays) {
    Client client(server->port());
    Request query;
    query.code(2).code(20);
    EXPECT_THAT(failure_of(client, query), HasSubstr("no connect request on this connection"));
    Request unknown;
    unknown.code(7).code(1);
    EXPECT_THAT(failure_of(client, unknown), HasSubstr("no connect request on this connection"));
    Request unknown_kind;
    unknown_kind.code(5).code(57);
    EXPECT_THAT(failure_of(client, unknown_kind), HasSubstr("unknown msg code (57)"));
    connect_root(client);
    Request after;
    after.code(7);
    EXPECT_THAT(failure_of(client, after), HasSubstr("QMTSVR-F-MSGKND, unknown msg code (7)"));
}

// One client as it announces itself, and the version fields it must get back. The text and the two
// numbers are checked independently and need not agree: the 8192 client with minor 27 is told "J-5
// 3.6" but 2 and 27.
struct VersionCase {
    int32_t appl_id;
    int minor;  // -1: not sent
    const char* text;
    uint32_t major;
    uint32_t minor_answer;
    // True where the answer must carry the additional text under code 298.
    bool os_text;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one ConnectTest already has.
class ConnectAnswerTest : public ConnectTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ConnectAnswerTest, ReportsVersionsAndTheHostAsUnix) {
    const VersionCase& c = GetParam();
    // Needed for the rows whose appl_id is that of a control client, such as 1, which is refused
    // while the scheduler is not running. The other rows are not affected by it.
    install.pretend_scheduler_runs();
    Client client(server->port());
    Request request;
    hubtest::connect_request(request, c.appl_id, "root", nullptr, c.minor);
    Answer answer;
    ASSERT_TRUE(client.exchange(request, answer));
    answer.expect_ok();
    // The answer is read strictly from front to back, a code and then its value, so these checks
    // also fix the order of the fields. For 295 and 296 only the presence and place are checked;
    // skip() passes over the value so that the next code() reads a code again.
    EXPECT_EQ(answer.code(), 290);
    EXPECT_EQ(answer.integer(), 10u);
    EXPECT_EQ(answer.code(), 291);
    EXPECT_EQ(answer.integer(), 0u) << "a Unix host";
    EXPECT_EQ(answer.code(), 292);
    EXPECT_EQ(answer.text(), c.text);
    EXPECT_EQ(answer.code(), 293);
    EXPECT_EQ(answer.integer(), c.major);
    EXPECT_EQ(answer.code(), 294);
    EXPECT_EQ(answer.integer(), c.minor_answer);
    EXPECT_EQ(answer.code(), 295);
    answer.skip();
    EXPECT_EQ(answer.code(), 296);
    answer.skip();
    // Two optional fields may follow, so the code is read ahead and compared only once it is known
    // which field is due. For {128, 13} the codes are 298 and -2, for {8192, -1} they are 297 and
    // -2, for {1, 27} they are 298, 297 and -2, and for {128, -1} the end mark -2 comes at once.
    int16_t next = answer.code();
    if (c.os_text) {
        EXPECT_EQ(next, 298);
        EXPECT_THAT(answer.text(), HasSubstr("Linux"));
        next = answer.code();
    }
    // In the table this holds for 8192 and 1. Clients 128 and 2048 must not get field 297, and the
    // final check for -2 would fail if they did.
    bool control = c.appl_id != 128 && c.appl_id != 2048;
    if (control) {
        EXPECT_EQ(next, 297);
        EXPECT_TRUE(answer.boolean()) << "root is an administrator";
        next = answer.code();
    }
    EXPECT_EQ(next, -2);
}

// The rows with minor 12 and 13 mark the border at which the system text appears; a client that
// sends no minor is answered like an old one. For 8192 the minor also changes the numbers: 3 and 6
// without it, 2 and 27 with it.
INSTANTIATE_TEST_SUITE_P(Clients, ConnectAnswerTest,
                         ::testing::Values(VersionCase{128, -1, "QMT 2.6", 2, 27, false},
                                           VersionCase{128, 12, "QMT 2.6", 2, 27, false},
                                           VersionCase{128, 13, "QMT 2.6", 2, 27, true},
                                           VersionCase{2048, 27, "J-5 3.6", 3, 6, true},
                                           VersionCase{8192, -1, "J-5 3.6", 3, 6, false},
                                           VersionCase{8192, 27, "J-5 3.6", 2, 27, true},
                                           VersionCase{1, 27, "QMT 2.6", 2, 27, true}));

TEST_F(ConnectTest, ControlClientsNeedTheScheduler) {
    Client client(server->port());
    Request request;
    hubtest::connect_request(request, 1, "root", nullptr);
    EXPECT_THAT(failure_of(client, request), HasSubstr("QMT scheduler is not running on"));
    Request j5;
    hubtest::connect_request(j5, 4096, "root", nullptr);
    // Set between the two requests so that the second gets past the scheduler check and reaches
    // the one for J-5. Before this line it would be expected to fail with the first message. The
    // running server has to notice the change without a restart.
    install.pretend_scheduler_runs();
    EXPECT_THAT(failure_of(client, j5), HasSubstr("J-5 is not installed on"));
}

// One server setting, one hello, and the refusal expected for the pair.
struct PolicyCase {
    const char* settings;
    // 0 means that the hello carries no field 120 at all, not that it sends a zero.
    int32_t appl_id;
    bool use_ssl;
    const char* refusal;  // nullptr: passes
};

class HelloPolicyTest : public ConnectTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(HelloPolicyTest, AppliesTheSslPolicy) {
    const PolicyCase& c = GetParam();
    // The server has been running since SetUp, so the file must be written before the client's
    // hello for the policy to apply to it.
    install.write_server_conf(c.settings);
    Client client(server->port());
    Request hello;
    hello.code(5).code(52);
    if (c.appl_id != 0) hello.integer(120, c.appl_id);
    if (c.use_ssl) hello.integer(103, 1);
    Answer answer;
    ASSERT_TRUE(client.exchange(hello, answer));
    std::string text;
    if (c.refusal == nullptr) {
        EXPECT_FALSE(answer.failed(&text)) << text;
        // failed() has already read the leading code, so the end mark must come next: a hello that
        // passes is answered without further fields.
        EXPECT_EQ(answer.code(), -2) << "the code 1 alone";
    } else {
        ASSERT_TRUE(answer.failed(&text));
        EXPECT_THAT(text, HasSubstr(c.refusal));
    }
}

// Neither of the two texts contains the other, so a substring match cannot take one refusal for
// the other.
constexpr const char* kOnlySsl = "only ssl session is allowed";
constexpr const char* kNoSsl = "ssl session is not allowed";

// "Use SSL" is tried with 0 (a clear session is refused), 1 (a clear session passes) and 2 (an SSL
// session is refused). The other rows show which clients a narrower setting covers: "Console SSL"
// binds client 1 but not 128, and "Core SSL" binds 128 but not 64.
INSTANTIATE_TEST_SUITE_P(Policies, HelloPolicyTest,
                         ::testing::Values(PolicyCase{"Use SSL=0\n", 0, false, kOnlySsl},
                                           PolicyCase{"Use SSL=1\n", 0, false, nullptr},
                                           PolicyCase{"Use SSL=2\n", 128, true, kNoSsl},
                                           PolicyCase{"Console SSL=0\n", 1, false, kOnlySsl},
                                           PolicyCase{"Console SSL=0\n", 128, false, nullptr},
                                           PolicyCase{"Core SSL=2\n", 128, true, kNoSsl},
                                           PolicyCase{"Core SSL=2\n", 64, true, nullptr}));

// The hello and its answer travel in the clear, and TLS then starts on the same connection. The
// answer has to be read completely before start_tls, because the bytes that follow it belong to
// the handshake. From there on the same exchange() calls run over TLS.
TEST_F(ConnectTest, TlsStartsAfterTheClearHelloAnswer) {
    Client client(server->port());
    Request hello;
    hello.code(5).code(52).integer(120, 128).integer(103, 1);
    Answer answer;
    ASSERT_TRUE(client.exchange(hello, answer));
    answer.expect_ok();
    ASSERT_TRUE(client.start_tls(install.pki())) << err_get_error_msg();
    Request request;
    request.code(5).code(50).integer(103, 1).text(100, "root").integer(98, 2).integer(99, 27);
    Answer connected;
    ASSERT_TRUE(client.exchange(request, connected));
    connected.expect_ok();
    // The check request follows the connect and reports how the SSL session turned out. Here its
    // answer ends at once; a problem would be told as text in field 252, as the next test shows.
    Request check;
    check.code(5).code(54);
    Answer checked;
    ASSERT_TRUE(client.exchange(check, checked));
    checked.expect_ok();
    EXPECT_EQ(checked.code(), -2) << "no error message";
}

// The mismatch does not show in the handshake or in the connect's answer, both of which succeed.
// It is told by the check request, whose own answer is also ok but carries the message in field
// 252. A request after that is refused as if the connection had never logged on.
TEST_F(ConnectTest, AClientWhoseCertificateNamesAnotherIsNotServed) {
    install.write_ssl_conf("ssl_data.conf",
                           "Client Authentication Type=1\nClient Expected Common Name=someone\n");
    Client client(server->port());
    Request hello;
    hello.code(5).code(52).integer(120, 128).integer(103, 1);
    Answer answer;
    ASSERT_TRUE(client.exchange(hello, answer));
    ASSERT_TRUE(client.start_tls(install.pki()));
    Request request;
    request.code(5).code(50).integer(103, 1).text(100, "root");
    Answer connected;
    ASSERT_TRUE(client.exchange(request, connected));
    connected.expect_ok();
    Request check;
    check.code(5).code(54);
    Answer checked;
    ASSERT_TRUE(client.exchange(check, checked));
    checked.expect_ok();
    std::string message;
    ASSERT_TRUE(checked.find_text(252, &message));
    EXPECT_THAT(message, HasSubstr("Peer common name <someone> doesn't match"));
    Request later;
    later.code(2).code(20);
    EXPECT_THAT(failure_of(client, later), HasSubstr("no connect request"));
}

TEST_F(ConnectTest, TheSslErrorRequestNamesTheMissingFile) {
    install.write_ssl_conf("ssl_data.conf",
                           "Server Use alternative cert and key=TRUE\nServer Certificate File=" +
                               install.path("nowhere.pem") + "\nServer Private Key File=" +
                               install.path("config/SSL/qmt_server_key.pem") + "\n");
    // The key has no pass phrase.
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", "Hue", REG_SZ, "", 1, REG_ROOT_CURRENT_USER, 0),
        1);
    Client client(server->port());
    Request request;
    // Sent as the first request on a new connection: this kind is served before any logon. The SSL
    // error comes as text in an ok answer, so expect_ok() passes although the certificate file is
    // missing.
    request.code(5).code(53).integer(120, 128).text(100, "skipped");
    Answer answer;
    ASSERT_TRUE(client.exchange(request, answer));
    answer.expect_ok();
    std::string message;
    ASSERT_TRUE(answer.find_text(252, &message));
    EXPECT_THAT(message, HasSubstr("Error initializing SSL:\n Certificate File <" +
                                   install.path("nowhere.pem") + "> does not exist"));
}

TEST_F(ConnectTest, APasswordInTheClearIsTakenOnlyFromThisHost) {
    std::string address = vxtest::outside_address();
    if (address.empty()) GTEST_SKIP() << "this host has no address besides loopback";
    // A second server, reached through the host's outside address; the fixture's own server takes
    // no part in this test. Over loopback the client would count as local and the setting would
    // not matter.
    hubtest::Server outside(true);
    Client client(outside.port(), address.c_str());
    std::string password = "anything";
    Request request;
    hubtest::connect_request(request, 128, "root", &password);
    EXPECT_THAT(failure_of(client, request), HasSubstr("AllowPlainLogon"));
    // The two refusals differ in how far the request gets. Without the setting it stops at the
    // rule on clear passwords; with it the password is really checked and found wrong. The same
    // connection and server are used, so the new value has to take effect while they run.
    install.set_setting("AllowPlainLogon", "1");
    Request again;
    hubtest::connect_request(again, 128, "root", &password);
    EXPECT_THAT(failure_of(client, again), HasSubstr("invalid user name or password"));
}

// Adds a real system account to the fixture, for checks that depend on the system's own logon, on
// file rights or on the owner of a socket.
class UserConnectTest : public ConnectTest {
  protected:
    hubtest::TestUser user{"vxhub"};
    void SetUp() override {
        // GTEST_SKIP returns from this function before the base SetUp runs, so no server exists
        // then. GoogleTest leaves out the test body, but a derived SetUp continues after calling
        // this one and has to ask IsSkipped() itself.
        if (!user.made()) GTEST_SKIP() << "a second user is made only when the test runs as root";
        ConnectTest::SetUp();
    }

    // Runs the check in a child process that acts as the test user.
    bool as_user(const std::function<bool()>& check) {
        // The child gets a copy of the process, so the change of user does not touch the parent,
        // which has to stay root for later steps. GoogleTest failures recorded in the child would
        // be lost with it; that is why the check returns a bool, which travels back as the exit
        // code.
        pid_t child = fork();
        if (child == 0) {
            passwd* entry = getpwnam(user.name().c_str());
            // The group is changed first, because after setuid the process would no longer have
            // the right to change it.
            if (entry == nullptr || setgid(entry->pw_gid) != 0 || setuid(entry->pw_uid) != 0) {
                _exit(3);
            }
            // _exit ends the child without running exit handlers or static destructors, which
            // belong to the parent's test run. Code 3 marks a failed change of user; the parent
            // takes any code but 0 as false.
            _exit(check() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// Both attempts use one connection, so this also shows that a refused password leaves the client
// free to try again.
TEST_F(UserConnectTest, APasswordIsProvedByTheSystemsLogon) {
    Client client(server->port());
    std::string wrong = "wrong";
    Request refused;
    hubtest::connect_request(refused, 128, user.name(), &wrong);
    EXPECT_THAT(failure_of(client, refused), HasSubstr("invalid user name or password"));
    std::string right = hubtest::TestUser::kPassword;
    Request accepted;
    hubtest::connect_request(accepted, 128, user.name(), &right);
    Answer answer;
    ASSERT_TRUE(client.exchange(accepted, answer));
    answer.expect_ok();
}

TEST_F(UserConnectTest, WithoutAPasswordOnlyTheSocketsOwnerOrRootIsTrusted) {
    // Read before the fork, so that the child needs only a number and does not touch its copy of
    // the server object.
    uint16_t port = server->port();
    // The user may log on as itself without a password, not as root nor
    // as another account: the kernel names the socket's owner.
    EXPECT_TRUE(as_user([&] {
        Client client(port);
        Request own;
        hubtest::connect_request(own, 128, user.name(), nullptr);
        Answer answer;
        if (!client.exchange(own, answer) || answer.failed()) return false;
        // Each name gets its own connection, so neither the accepted logon nor an earlier refusal
        // can influence the result. The text is compared too: a refusal for some other reason
        // makes the check fail.
        for (const char* someone_else : {"root", "nobody"}) {
            Client other(port);
            Request named;
            hubtest::connect_request(named, 128, someone_else, nullptr);
            Answer refused;
            std::string text;
            if (!other.exchange(named, refused) || !refused.failed(&text) ||
                text.find("invalid user name or password") == std::string::npos)
                return false;
        }
        return true;
    }));
    // Root may act for the user.
    Client client(port);
    Request request;
    hubtest::connect_request(request, 128, user.name(), nullptr);
    Answer answer;
    ASSERT_TRUE(client.exchange(request, answer));
    answer.expect_ok();
}

TEST_F(UserConnectTest, KeyPassPhrasesAreStoredOnlyForALocalAdministrator) {
    uint16_t port = server->port();
    EXPECT_TRUE(as_user([&] {
        Client client(port);
        Request hello;
        hello.code(5).code(52).text(703, "ABCDEF");
        Answer answer;
        std::string text;
        return client.exchange(hello, answer) && answer.failed(&text) &&
               text.find("AllowRemoteKeyPhraseSave") != std::string::npos;
    }));
    // The refusal alone would not prove that the phrase was dropped, so the registry is read as
    // well. A result of 0 means that no value was found, 1 that one was read.
    char* value = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(new_reg_get_key_value("SOFTWARE\\Vantorix", "Brightness", &value, &count,
                                    REG_ROOT_LOCAL_MACHINE),
              0)
        << "nothing was written";
    // Clears whatever the expected miss left on the error stack, so that it does not mix with the
    // errors of the second half.
    err_clear_error_stack();
    // Root's request is stored even when the SSL policy then refuses it.
    install.write_server_conf("Use SSL=0\n");
    Client client(port);
    Request hello;
    hello.code(5).code(52).text(703, "ABCDEF");
    EXPECT_THAT(failure_of(client, hello), HasSubstr("only ssl session is allowed"));
    // Proves the order inside the server: the phrase is stored before the policy refuses the
    // hello. ASSERT stops the test here if there is no value to compare.
    ASSERT_EQ(new_reg_get_key_value("SOFTWARE\\Vantorix", "Brightness", &value, &count,
                                    REG_ROOT_LOCAL_MACHINE),
              1);
    EXPECT_STREQ(value, "ABCDEF");
    // The lookup hands its buffer to the caller, who has to release it.
    new_reg_free(&value);
}

TEST_F(UserConnectTest, AnAttachmentDirectoryMustBeTheUsersToWrite) {
    std::string right = hubtest::TestUser::kPassword;
    std::string closed = install.path("closed");
    // Made by the test process, which runs as root, so mode 0755 lets the test user read the
    // directory but not write to it. The umask can only take bits away and cannot open it.
    mkdir(closed.c_str(), 0755);
    Client client(server->port());
    Request refused;
    hubtest::connect_request(refused, 128, user.name(), &right);
    // Field 104 names the attachment directory. The password is right in all three requests, so
    // only the directory decides between refusal and success.
    refused.text(104, closed);
    EXPECT_THAT(failure_of(client, refused), HasSubstr(closed));
    Request missing;
    hubtest::connect_request(missing, 128, user.name(), &right);
    missing.text(104, install.path("missing"));
    EXPECT_THAT(failure_of(client, missing), HasSubstr("does not exist"));
    // chmod is not subject to the umask, unlike the mode given to mkdir, so the directory is now
    // really open to the test user.
    chmod(closed.c_str(), 0777);
    Request accepted;
    hubtest::connect_request(accepted, 128, user.name(), &right);
    accepted.text(104, closed);
    Answer answer;
    ASSERT_TRUE(client.exchange(accepted, answer));
    answer.expect_ok();
}

}  // namespace

namespace {

// A rule of the security rule base; every other field takes its default.
struct RuleSpec {
    // The order of the fields matters, since the tables fill them by position: {"*", "@user",
    // true, false, false} sets target, local, approve, target_valid and virtual_valid. Fields left
    // out keep the defaults below.
    std::string target;
    std::string local;
    bool approve = true;
    bool target_valid = false;
    bool virtual_valid = false;
};

// Writes the rule base as a new configuration file with one section per rule, named from 1: the
// first entry of the vector becomes "Rule1". Each section is created with the rule table before
// its fields are set, because the setters address a field by section name and number.
void write_rules(const std::string& file, const std::vector<RuleSpec>& rules) {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    for (size_t i = 0; i < rules.size(); ++i) {
        std::string name = "Rule" + std::to_string(i + 1);
        const RuleSpec& rule = rules[i];
        conf_set_section(handle, name.c_str(), vxs_get_rule_table(), vxs_get_rule_table_num());
        conf_set_bool_field_by_section(handle, name.c_str(), 2, 1);
        conf_set_string_field_by_section(handle, name.c_str(), 15, rule.target.c_str());
        conf_set_string_field_by_section(handle, name.c_str(), 18, rule.local.c_str());
        conf_set_bool_field_by_section(handle, name.c_str(), 19, rule.approve);
        conf_set_bool_field_by_section(handle, name.c_str(), 16, rule.target_valid);
        conf_set_bool_field_by_section(handle, name.c_str(), 17, rule.virtual_valid);
    }
    // ASSERT leaves only this function, so a test whose file could not be written records the
    // failure and still runs on.
    ASSERT_EQ(conf_write(handle, file.c_str()), 1) << err_get_error_msg();
    conf_free_handle(&handle);
}

// One rule, the client it is tried with and the refusal expected, nullptr meaning that the connect
// passes. The name serves both as part of the test's name and in the failure message.
struct RuleCase {
    const char* name;
    RuleSpec rule;
    int32_t appl_id;
    const char* refusal;
};

class RuleTest : public UserConnectTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleTest, DecidesWhoConnects) {
    // A copy, not a reference, because the placeholder below is replaced in it and the parameter
    // itself is const.
    RuleCase c = GetParam();
    // The table is built before any fixture exists, so it cannot know the name of the test user;
    // "@user" stands in until here.
    if (c.rule.local == "@user") c.rule.local = user.name();
    write_rules(install.path("config/vx_security.cf"), {c.rule});
    // Without this, client 1 would be refused for the missing scheduler and the rule would not be
    // what decides.
    if (c.appl_id == 1) install.pretend_scheduler_runs();
    std::string password = hubtest::TestUser::kPassword;
    Client client(server->port());
    Request request;
    hubtest::connect_request(request, c.appl_id, user.name(), &password);
    if (c.refusal == nullptr) {
        Answer answer;
        ASSERT_TRUE(client.exchange(request, answer));
        answer.expect_ok();
    } else {
        EXPECT_THAT(failure_of(client, request), HasSubstr(c.refusal)) << c.name;
    }
}

// The first two rows use the same rule and differ only in the client, which changes the product
// named in the refusal. The third maps to an account with both valid flags off and is rejected as
// an invalid rule. In the last, the rule names somebody else, so its refusal does not apply and
// the connect passes.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RuleTest,
    ::testing::Values(
        RuleCase{"refusing rule, core client",
                 {"*", "", false},
                 128,
                 "Vantorix security rejected connection from user"},
        RuleCase{"refusing rule, console",
                 {"*", "", false},
                 1,
                 "QMT security rejected connection from user"},
        RuleCase{"mapping without a check",
                 {"*", "@user", true, false, false},
                 128,
                 "Invalid rule in QMT security file"},
        RuleCase{"approving rule, own account", {"*", "", true, true, false}, 128, nullptr},
        RuleCase{"rule for another target", {"nobody", "", false}, 128, nullptr}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so "refusing
        // rule, console" becomes "refusing_rule__console". Names have to stay distinct after this
        // replacement. The cast is needed because isalnum is undefined for negative char values.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(UserConnectTest, AVirtualUserWorksAsTheAccountItsRuleNames) {
    // The two records differ in where the password goes: the virtual user's is the second
    // argument, the one for the real account is the third. The rule below joins them by mapping
    // "ghost" to that account with virtual_valid set.
    ASSERT_EQ(vxp_add_record("ghost", "ghost-password", "", "", 0), 1) << err_get_error_msg();
    ASSERT_EQ(vxp_add_record(user.name().c_str(), "", hubtest::TestUser::kPassword, "", 0), 1)
        << err_get_error_msg();
    write_rules(install.path("config/vx_security.cf"), {{"ghost", user.name(), true, false, true}});
    std::string wrong = "not it";
    Client refused(server->port());
    Request bad;
    hubtest::connect_request(bad, 128, "ghost", &wrong);
    EXPECT_THAT(failure_of(refused, bad), HasSubstr("invalid user name or password"));

    std::string password = "ghost-password";
    vxtest::TempDir files;
    // The directory belongs to the test process, but the log in it is written by a command running
    // as the mapped account, so it has to be open to others.
    chmod(files.path().c_str(), 0777);
    Client client(server->port());
    client.set_temp_dir(files.path());  // the command's answer comes with an attachment
    Request request;
    hubtest::connect_request(request, 128, "ghost", &password);
    Answer answer;
    ASSERT_TRUE(client.exchange(request, answer));
    answer.expect_ok();
    std::string log = files.file("id.log");
    Request who;
    // Runs "id -u" through the hub with its output going to the log. The command prints the
    // numeric id of the account it runs as, for example 1001 and a newline, so the file shows
    // whether the work is done as the account named in the rule.
    who.code(13)
        .code(188)
        .text(189, "/usr/bin/id")
        .text(190, "-u")
        .text(191, log)
        .boolean(193, true);
    Answer ran;
    ASSERT_TRUE(client.exchange(who, ran));
    ran.expect_ok();
    EXPECT_EQ(vxtest::read_file(log), std::to_string(user.uid()) + "\n");
}

}  // namespace

namespace {

// Failed logons slow down per peer address and per account. The accounts
// are virtual ones of the password file, whose wrong passwords fail at
// once, so the waits measured are the throttle's own.
class LogonThrottleTest : public UserConnectTest {
  protected:
    void SetUp() override {
        UserConnectTest::SetUp();
        // A skip in the base SetUp returns only from that function. Without this line the records,
        // rules and settings would still be written although the test is skipped.
        if (IsSkipped()) return;
        for (const char* name : {"ghost", "spectre"}) {
            std::string password = std::string(name) + "-password";
            ASSERT_EQ(vxp_add_record(name, password.c_str(), "", "", 0), 1) << err_get_error_msg();
        }
        ASSERT_EQ(vxp_add_record(user.name().c_str(), "", hubtest::TestUser::kPassword, "", 0), 1);
        // The target "*" covers both virtual names, so "ghost" and "spectre" work as the same
        // system account while the throttle still has two names to tell apart.
        write_rules(install.path("config/vx_security.cf"), {{"*", user.name(), true, false, true}});
        // The delay and its maximum are both 4 seconds, so repeated failures cannot lengthen the
        // wait, and an answer time of 0 adds none of its own. A measured time is thus either short
        // or about 4 seconds.
        install.set_setting("LogonFreeFailures", "2");
        install.set_setting("LogonFailureDelay", "4");
        install.set_setting("LogonFailureDelayMax", "4");
        install.set_setting("LogonFailureAnswerTime", "0");
    }

    // The defaults describe a failed attempt: if the exchange itself breaks, accepted is false and
    // the text stays empty.
    struct Outcome {
        bool accepted = false;
        double seconds = 0;
        std::string text;
    };

    // A connect from the loopback address given, as from another host.
    Outcome attempt(const char* address, const std::string& name, const std::string& password) {
        Outcome outcome;
        auto start = std::chrono::steady_clock::now();
        Client client(server->port(), "127.0.0.1", address);
        Request request;
        hubtest::connect_request(request, 128, name, &password);
        Answer answer;
        // failed() is asked only after a complete exchange, and it also fills in the text.
        outcome.accepted = client.exchange(request, answer) && !answer.failed(&outcome.text);
        outcome.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return outcome;
    }
};

// A wait long beside what a loaded test machine takes for a logon, so the
// two cases stay apart however slow the run.
constexpr double kAtOnce = 2.5;  // seconds: answered without a wait
// One second below the delay set in SetUp, to allow for rounding, and still above kAtOnce, so no
// time can pass both checks.
constexpr double kWaited = 3.0;  // seconds: answered after the 4 s delay

TEST_F(LogonThrottleTest, ABurstOfWrongPasswordsIsThrottledPerAddressAndAccount) {
    // Three failures have to be answered at once with LogonFreeFailures at 2; the attempt after
    // them is the first to wait.
    for (int i = 0; i < 3; ++i) {
        Outcome free = attempt("127.0.0.1", "ghost", "guess");
        EXPECT_FALSE(free.accepted);
        EXPECT_LT(free.seconds, kAtOnce) << "failure " << i + 1 << " is free";
    }
    Outcome throttled = attempt("127.0.0.1", "ghost", "guess");
    EXPECT_FALSE(throttled.accepted);
    EXPECT_GE(throttled.seconds, kWaited);
    EXPECT_THAT(throttled.text, HasSubstr("invalid user name or password"));
    // Now the address and the account both wait; another account from
    // another address does not.
    Outcome same_address, same_account;
    // The three attempts run side by side because the delay passes with time: one after the other,
    // the first wait could use up the delay that the second is meant to meet. The results are read
    // only after both joins, since the threads write to them by reference.
    std::thread first([&] { same_address = attempt("127.0.0.1", "nosuch", "guess"); });
    std::thread second([&] { same_account = attempt("127.0.0.2", "ghost", "guess"); });
    Outcome other = attempt("127.0.0.2", "spectre", "spectre-password");
    first.join();
    second.join();
    EXPECT_TRUE(other.accepted) << other.text;
    EXPECT_LT(other.seconds, kAtOnce);
    EXPECT_GE(same_address.seconds, kWaited) << "an unknown account from the guessing address";
    EXPECT_GE(same_account.seconds, kWaited) << "the guessed account from another address";
    EXPECT_EQ(same_address.text, throttled.text)
        << "an unknown account is told as a wrong password";
}

TEST_F(LogonThrottleTest, TheBoundResetsAfterSuccessOrTime) {
    install.set_setting("LogonFailureReset", "4");
    for (int i = 0; i < 3; ++i) attempt("127.0.0.1", "ghost", "guess");
    // Even the right password has to sit out the wait earned by the three failures. Its success
    // then clears the count, which the next three wrong guesses show by being answered at once.
    Outcome right = attempt("127.0.0.1", "ghost", "ghost-password");
    EXPECT_TRUE(right.accepted) << "the right password still passes, after the wait: "
                                << right.text;
    EXPECT_GE(right.seconds, kWaited);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(attempt("127.0.0.1", "ghost", "guess").seconds, kAtOnce) << "free again " << i;
    // Longer than the reset time of 4 seconds set above. The three guesses before it have used up
    // the free failures again, so without the pause the next one would have to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(attempt("127.0.0.1", "ghost", "guess").seconds, kAtOnce) << "forgotten " << i;
}

// A job's streams log on to the target together, as one account from one
// address: attempts still in flight count against the free ones, but once
// one of them succeeds the others go on at once instead of waiting out
// the delay.
TEST_F(LogonThrottleTest, ParallelLogonsOfOneAccountDoNotLockEachOtherOut) {
    // Far more than the two free failures, so most of these logons would be held back if attempts
    // in flight were simply counted as failed.
    constexpr int kLogons = 16;
    // Sized before the threads start: each one writes only its own element and the vector never
    // moves, so no lock is needed.
    std::vector<Outcome> outcomes(kLogons);
    std::vector<std::thread> logons;
    for (int i = 0; i < kLogons; ++i)
        logons.emplace_back([&, i] {
            outcomes[static_cast<size_t>(i)] =
                attempt("127.0.0.1", "ghost", "ghost-password");
        });
    for (std::thread& logon : logons) logon.join();
    for (int i = 0; i < kLogons; ++i) {
        const Outcome& outcome = outcomes[static_cast<size_t>(i)];
        EXPECT_TRUE(outcome.accepted) << "logon " << i << ": " << outcome.text;
        EXPECT_LT(outcome.seconds, kAtOnce) << "logon " << i << " waited out the delay";
    }
}

TEST_F(LogonThrottleTest, EveryFailedLogonTakesTheLeastAnswerTime) {
    // Raised so that the two failures below stay free and the throttle's delay cannot be part of
    // the measured time.
    install.set_setting("LogonFreeFailures", "10");
    // In milliseconds. The checks ask for 1.4 seconds, slightly less than the 1.5 configured, to
    // leave room for the clock.
    install.set_setting("LogonFailureAnswerTime", "1500");
    Outcome wrong = attempt("127.0.0.1", "ghost", "guess");
    Outcome unknown = attempt("127.0.0.1", "nosuch", "guess");
    EXPECT_GE(wrong.seconds, 1.4);
    EXPECT_GE(unknown.seconds, 1.4) << "an unknown account is not refused faster";
    EXPECT_EQ(wrong.text, unknown.text);
    Outcome right = attempt("127.0.0.1", "ghost", "ghost-password");
    EXPECT_TRUE(right.accepted) << right.text;
    EXPECT_LT(right.seconds, kAtOnce) << "a success does not wait";
}

}  // namespace
