// The session: setters, the connect handshake and what it sends, what the
// server reports, TLS with its name checks, and the rule that credentials
// travel only under TLS or to this host.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "nl_env.h"
#include "test_net.h"

namespace nltest {
namespace {

// Gives back the clear text of a value as the client sent it. The text is built with its length,
// so a NUL inside it survives and callers can check for one. A negative size means deciphering
// failed, and "<bad>" then shows up in the failed comparison.
std::string decipher(const std::string& cipher, const char* key = "vesk") {
    unsigned char* plain = nullptr;
    int size = cv_desdec(reinterpret_cast<const unsigned char*>(cipher.data()),
                         static_cast<int32_t>(cipher.size()), key, &plain);
    std::string text = size >= 0 ? std::string(reinterpret_cast<char*>(plain), size) : "<bad>";
    cv_free(&plain);
    return text;
}

// Runs a program with its arguments and gives its exit status.
int run_program(std::vector<std::string> args) {
    // posix_spawn wants writable strings and a null pointer at the end. The arguments are taken by
    // value, so the pointers into them stay good until the program has ended.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // There is no search of PATH, so the first argument must be a path. The -1 given here, or
    // after death by a signal, cannot be mistaken for an exit status, which lies in 0 to 255.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Waiting here means that the files the program makes are in place when the caller goes on.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Session : public NodelinkTest {};

TEST_F(Session, LogonSendsCredentialsAndRequesterInOrderAndReadsTheServer) {
    FakeHub::Options options;
    options.admin = true;
    options.platform = 0;
    FakeHub hub(options);
    // The 4 given here is the number that the logon must carry under code 120.
    session_ = session_for(hub, 4);
    nodelink_set_session_credentials(session_, "alice", "s3cret", "corp");
    nodelink_set_session_remote_temp_dir(session_, "/var/tmp/remote");
    ASSERT_EQ(nodelink_connect(session_), 1) << error();

    // at() throws when the hub got no request, so the test fails cleanly instead of reading past
    // the end.
    Request logon = hub.requests().at(0);
    EXPECT_EQ(logon.family, 5);
    EXPECT_EQ(logon.request, 50);
    // The whole list is compared, so a changed order fails as well as a missing code. Code 153 is
    // taken out first, which leaves its presence and place unchecked. With the three codes
    // appended below, twelve are expected.
    std::vector<int> expected = {120, 100, 101, 102, 1700, 151, 160, 155, 152};
    std::vector<int> codes = logon.codes();
    codes.erase(std::remove(codes.begin(), codes.end(), 153), codes.end());
    expected.insert(expected.end(), {98, 99, 104});
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(logon.find(120)->number, 4u);
    EXPECT_EQ(logon.find(100)->bytes, "alice");
    // Length 7 takes the six letters and the NUL after them: the terminator is part of what is
    // enciphered.
    EXPECT_EQ(decipher(logon.find(101)->bytes), std::string("s3cret", 7));
    EXPECT_EQ(logon.find(160)->number, 0u) << "this host is a Unix host";
    EXPECT_EQ(logon.find(98)->number, 2u);
    EXPECT_EQ(logon.find(99)->number, 27u);
    EXPECT_EQ(logon.find(104)->bytes, "/var/tmp/remote");

    nodelink_version_record record{};
    ASSERT_EQ(nodelink_get_controller_version(session_, &record), 1);
    EXPECT_STREQ(record.server_name, "Vantorix");
    EXPECT_EQ(record.update, 3);
    // The text joins the version and the update: 2.027 and update 3 give "2.027.3", while the
    // number read below leaves the update out.
    EXPECT_STREQ(record.version_text, "2.027.3");
    double version = 0;
    nodelink_get_remote_version(session_, &version);
    EXPECT_DOUBLE_EQ(version, 2.027);
    EXPECT_STREQ(nodelink_get_os_version_string(session_), "Linux test host");
    EXPECT_EQ(nodelink_is_controller_unix(session_), 1);
    EXPECT_EQ(nodelink_is_controller_windows(session_), 0);
    EXPECT_EQ(nodelink_is_administrator(session_), 1);
    EXPECT_EQ(nodelink_session_connected(session_), 1);
    EXPECT_EQ(nodelink_connect(session_), 0) << "a connected session is left alone";
}

TEST_F(Session, AnEmptyPasswordIsSentWithItsTerminatorAndAnAbsentOneNotAtAll) {
    FakeHub hub;
    session_ = session_for(hub);
    // The second logon below uses the same session with new credentials. A null password and a
    // null domain must leave codes 101 and 102 out, whereas an empty password is a value of its
    // own and is sent as a single NUL.
    nodelink_set_session_credentials(session_, "bob", "", nullptr);
    ASSERT_EQ(nodelink_connect(session_), 1) << error();
    // Without this the next connect would give 0, because a connected session refuses a second
    // one.
    nodelink_disconnect(session_);
    nodelink_set_session_credentials(session_, "bob", nullptr, nullptr);
    ASSERT_EQ(nodelink_connect(session_), 1) << error();

    std::vector<Request> logons = hub.requests();
    ASSERT_EQ(logons.size(), 2u);
    ASSERT_NE(logons[0].find(101), nullptr);
    EXPECT_EQ(decipher(logons[0].find(101)->bytes), std::string(1, '\0'));
    EXPECT_EQ(logons[0].find(102), nullptr);
    EXPECT_EQ(logons[1].find(101), nullptr);
}

TEST_F(Session, BadNodesAreRefusedBeforeAnyConnection) {
    // An empty and a null node count the same. The message calls the target "QMT server" until a
    // description replaces that name. The last node reads \\hostA once the C++ escapes are
    // resolved, and the message must offer the name without its backslashes.
    const struct {
        const char* node;
        const char* description;
        const char* expected;
    } cases[] = {
        {"", "", "QMT server"},
        {nullptr, "", "QMT server"},
        {"", "Target of job 7", "Target of job 7"},
        {"\\\\hostA", "", "Should be specified as <hostA>"},
    };
    FakeHub hub;
    for (const auto& c : cases) {
        // Each case gets a session of its own, so no node or description carries over from the one
        // before.
        nodelink_session* session = session_for(hub);
        nodelink_set_session_node(session, c.node);
        nodelink_set_target_description(session, c.description);
        EXPECT_EQ(nodelink_connect(session), 0);
        EXPECT_TRUE(error_has(c.expected)) << error();
        free_session(session);
    }
    // The hub was there to be reached, so a count of zero shows that the node is checked before a
    // socket reaches the server.
    EXPECT_EQ(hub.connections(), 0);
}

TEST_F(Session, FixedTextsKeepWhatFits) {
    FakeHub::Options options;
    // The server may report a text longer than the client's room for it. Of these 400 characters
    // 254 must remain, still ended by a NUL, as strlen checks below.
    options.os_version = std::string(400, 'o');
    FakeHub hub(options);
    session_ = session_for(hub);
    // The description has 30 characters, of which 19 are kept: a to s appear in the message, and t
    // no longer does.
    nodelink_set_target_description(session_, "abcdefghijklmnopqrstuvwxyz0123");
    // An empty node makes the connect fail with a message that quotes the description, which is
    // how the test gets to see the shortened text.
    nodelink_set_session_node(session_, "");
    EXPECT_EQ(nodelink_connect(session_), 0);
    EXPECT_TRUE(error_has("abcdefghijklmnopqrs")) << error();
    EXPECT_FALSE(error_has("abcdefghijklmnopqrst")) << error();
    nodelink_set_session_node(session_, "127.0.0.1");
    ASSERT_EQ(nodelink_connect(session_), 1) << error();
    EXPECT_EQ(std::strlen(nodelink_get_os_version_string(session_)), 254u);
}

// What the setters left, as the console copies it back into a job.
TEST_F(Session, SettingsReadBackAsSet) {
    nodelink_session* session = nodelink_allocate_session(128);
    ASSERT_NE(session, nullptr);
    nodelink_session_settings settings{};
    ASSERT_EQ(nodelink_get_session_settings(session, &settings), 1);
    // Texts that were never set read back as null. That differs from the domain below, which was
    // set to an empty text and reads back as one.
    EXPECT_EQ(settings.node, nullptr);
    EXPECT_EQ(settings.password, nullptr);
    nodelink_set_session_connect_info(session, "sat1", 70000);
    nodelink_set_session_credentials(session, "ann", "pw", "");
    nodelink_set_session_use_ssl(session, 1);
    nodelink_set_session_send_timeout(session, 30);
    nodelink_set_session_recv_timeout(session, 40);
    nodelink_set_session_connect_timeout(session, 50);
    ASSERT_EQ(nodelink_get_session_settings(session, &settings), 1);
    EXPECT_STREQ(settings.node, "sat1");
    // A port keeps its low 16 bits: 70000 - 65536 = 4464. The setter does not refuse the larger
    // number.
    EXPECT_EQ(settings.port, 70000 & 0xFFFF);
    EXPECT_STREQ(settings.user, "ann");
    EXPECT_STREQ(settings.password, "pw");
    EXPECT_STREQ(settings.domain, "");
    EXPECT_EQ(settings.use_ssl, 1);
    EXPECT_EQ(settings.send_timeout, 30);
    EXPECT_EQ(settings.recv_timeout, 40);
    EXPECT_EQ(settings.connect_timeout, 50);
    EXPECT_EQ(nodelink_get_session_settings(session, nullptr), 0);
    EXPECT_EQ(nodelink_get_session_settings(nullptr, &settings), 0);
    free_session(session);
}

TEST_F(Session, VersionRulesOfTheServer) {
    {
        FakeHub::Options options;
        // The version given to callers is not simply the two numbers side by side: a server that
        // reports 3 and 1 is read as 2.011.
        options.major = 3;
        options.minor = 1;
        FakeHub hub(options);
        nodelink_session* session = connected(hub);
        double version = 0;
        nodelink_get_remote_version(session, &version);
        EXPECT_DOUBLE_EQ(version, 2.011);
        free_session(session);
    }
    {
        FakeHub::Options options;
        // Deployment mode needs a server of minor version 20 or later. This block tries 19, which
        // must fail, and the next one tries 20, which must pass.
        options.minor = 19;
        FakeHub hub(options);
        nodelink_session* session = session_for(hub, 1);
        ASSERT_EQ(nodelink_set_session_deployment_mode(session, 1, "deployer", "corp"), 1);
        // The setter accepted the mode, since the server's version is known only once the server
        // has answered. The connect must therefore undo what it had opened: the session is not
        // connected and has no net session left.
        EXPECT_EQ(nodelink_connect(session), 0);
        EXPECT_TRUE(error_has("current Controller installation")) << error();
        EXPECT_TRUE(error_has("upgrade the Controller")) << error();
        EXPECT_EQ(nodelink_session_connected(session), 0);
        EXPECT_EQ(nodelink_get_net_session(session), nullptr);
        free_session(session);
    }
    {
        FakeHub::Options options;
        options.minor = 20;
        FakeHub hub(options);
        nodelink_session* session = session_for(hub, 4096);
        // A missing deployment user is caught by the setter, before any connect. The refusal does
        // not spoil the session: with a name given, the same session connects.
        EXPECT_EQ(nodelink_set_session_deployment_mode(session, 1, "", nullptr), 0);
        EXPECT_TRUE(error_has("Deployment user name must be specified")) << error();
        nodelink_set_session_deployment_mode(session, 1, "deployer", "corp");
        ASSERT_EQ(nodelink_connect(session), 1) << error();
        Request logon = hub.requests().at(0);
        // In deployment mode code 1700 carries 1 and is joined by 1701 for the user and 1702 for
        // the domain. The ordinary logon in the first test has 1700 without these two.
        EXPECT_EQ(logon.find(1700)->number, 1u);
        EXPECT_EQ(logon.find(1701)->bytes, "deployer");
        EXPECT_EQ(logon.find(1702)->bytes, "corp");
        free_session(session);
    }
}

TEST_F(Session, ServerErrorAtLogonLeavesTheSessionDisconnected) {
    FakeHub hub;
    hub.on(5, 50, [](const Request&, Answer& a) { a.error("user alice may not log on"); });
    session_ = session_for(hub);
    EXPECT_EQ(nodelink_connect(session_), 0);
    // The whole text is compared, so the server's message must reach the caller with nothing put
    // before or after it.
    EXPECT_EQ(error(), "user alice may not log on");
    EXPECT_EQ(nodelink_get_net_session(session_), nullptr);
}

TEST_F(Session, APasswordGoesOverPlainTcpOnlyToThisHostUnlessAllowed) {
    // An address of this machine other than loopback stands for a remote host, so the rule can be
    // tested without a second machine. The hub has to listen on any address to be reached there.
    std::string address = vxtest::outside_address();
    if (address.empty()) GTEST_SKIP() << "this host has no address but loopback";
    FakeHub::Options options;
    options.any_address = true;
    FakeHub hub(options);
    session_ = session_for(hub);
    nodelink_set_session_node(session_, address.c_str());
    nodelink_set_session_credentials(session_, "alice", "s3cret", nullptr);
    EXPECT_EQ(nodelink_connect(session_), 0);
    EXPECT_TRUE(error_has("AllowPlainLogon")) << error();
    // The test looks at requests and not at connections: the client may have connected, but no
    // byte of a logon may follow.
    EXPECT_TRUE(hub.requests().empty()) << "nothing may be sent";

    // The setting is picked up by the next connect of the same session, with no need to make a new
    // one or set the credentials again.
    set_setting("AllowPlainLogon", "1");
    EXPECT_EQ(nodelink_connect(session_), 1) << error();
    ASSERT_EQ(hub.requests().size(), 1u);
    EXPECT_NE(hub.requests()[0].find(101), nullptr);

    nodelink_disconnect(session_);
    set_setting("AllowPlainLogon", "0");
    // With the setting back at 0 the same address is accepted, because the rule depends on there
    // being a password and not on the address alone.
    nodelink_set_session_credentials(session_, "alice", nullptr, nullptr);
    EXPECT_EQ(nodelink_connect(session_), 1) << "no password, nothing to protect: " << error();
}

TEST_F(Session, SavedPassPhraseIsTheFirstSetAndGoesAloneBeforeLogon) {
    FakeHub hub;
    session_ = session_for(hub);
    EXPECT_EQ(nodelink_save_ssl_pass_data(session_), 0) << "none set";
    EXPECT_EQ(hub.connections(), 0);
    // Both phrases are set, the console's first, yet the controller's is the one that must be
    // sent. Being set earlier does not decide it.
    nodelink_set_console_client_ssl_password(session_, "console pass");
    nodelink_set_controller_client_ssl_password(session_, "client pass");
    ASSERT_EQ(nodelink_save_ssl_pass_data(session_), 1) << error();
    std::vector<Request> sent = hub.requests();
    // One request in all shows that the phrase goes out without a logon before or after it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request, 52);
    EXPECT_EQ(sent[0].codes(), std::vector<int>{701});
    EXPECT_EQ(sent[0].find(701)->bytes, "client pass");
    // Saving uses a connection of its own and closes it again. The session stays unconnected, so
    // the connect below still works; once connected, the session refuses to save.
    EXPECT_EQ(nodelink_session_connected(session_), 0);
    EXPECT_EQ(nodelink_get_net_session(session_), nullptr);

    ASSERT_EQ(nodelink_connect(session_), 1);
    EXPECT_EQ(nodelink_save_ssl_pass_data(session_), 0) << "not on a connected session";
}

TEST_F(Session, NullSessionsAreRefusedOrIgnored) {
    EXPECT_EQ(nodelink_connect(nullptr), 0);
    EXPECT_TRUE(error_has("nodelink_connect")) << error();
    // Ending or freeing a null session counts as done and gives 1, so clean-up code needs no check
    // of its own. Connect gives 0 and names itself in the error, and the queries answer as for a
    // session that is not connected.
    EXPECT_EQ(nodelink_disconnect(nullptr), 1);
    EXPECT_EQ(nodelink_free_session(nullptr), 1);
    EXPECT_EQ(nodelink_free_session_handle(nullptr), 1);
    EXPECT_EQ(nodelink_session_connected(nullptr), 0);
    EXPECT_EQ(nodelink_get_session_controller(nullptr), nullptr);
}

// ---- TLS -------------------------------------------------------------------

class Tls : public NodelinkTest {
  protected:
    void SetUp() override {
        NodelinkTest::SetUp();
        // The keys and certificates are made anew for each test under its own directory, so a test
        // may replace files without touching another.
        pki_ = std::make_unique<vxtest::TestPki>(dir_.path());
    }

    // Both variants give the hub the same CA; only the certificate and its key change. They must
    // change together, since a key has to belong to its certificate.
    FakeHub::Options server(bool other_host = false) const {
        FakeHub::Options options;
        options.certificate = other_host ? pki_->other_host_cert : pki_->server_cert;
        options.private_key = other_host ? pki_->other_host_key : pki_->server_key;
        options.ca = pki_->ca_cert;
        return options;
    }

    // The client's SSL configuration: "Server Authentication Type" and the
    // name it expects.
    void write_ssl_config(int authentication, const std::string& expected = "") {
        // Opening the stream empties the file, so a later call replaces the earlier settings. The
        // stream is closed on return, which makes the file complete before the next library call
        // reads it.
        std::ofstream out(root() + "/config/SSL/ssl_control.conf");
        out << "[Client SSL Configuration]\n"
            << "Server Authentication Type=" << authentication << "\n"
            << "Server Expected Common Name=" << expected << "\n";
    }

    // Gives the client's certificate, key and CA as paths, instead of the nulls that make the
    // library take them from the configuration. The CA is a parameter so that a test can name one
    // that did not sign the server's certificate.
    int use_tls(nodelink_session* session, const std::string& ca) {
        return nodelink_set_session_ssl(session, 1, 0, pki_->client_cert.c_str(),
                                        pki_->client_key.c_str(), nullptr, nullptr, ca.c_str(),
                                        nullptr);
    }

    std::unique_ptr<vxtest::TestPki> pki_;
};

TEST_F(Tls, HelloThenHandshakeThenLogonAndPeerCheckUnderTls) {
    FakeHub hub(server());
    write_ssl_config(2);
    session_ = session_for(hub);
    nodelink_set_session_credentials(session_, "alice", "s3cret", nullptr);
    ASSERT_EQ(use_tls(session_, pki_->ca_cert), 1) << error();
    ASSERT_EQ(nodelink_connect(session_), 1) << error();

    std::vector<Request> sent = hub.requests();
    // The hub keeps the requests in the order they came: 52 in the clear, then the handshake, then
    // 50 and 54 under TLS.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].request, 52);
    // The hello carries nothing but these two codes, so neither the user nor the password leaves
    // before the handshake.
    EXPECT_EQ(sent[0].codes(), (std::vector<int>{120, 103}));
    EXPECT_FALSE(sent[0].secured);
    EXPECT_EQ(sent[1].request, 50);
    EXPECT_TRUE(sent[1].secured);
    EXPECT_EQ(sent[1].codes().front(), 103) << "the SSL value stands where the id stands";
    EXPECT_EQ(sent[1].find(120), nullptr);
    EXPECT_EQ(sent[2].request, 54);
    EXPECT_TRUE(sent[2].secured);
}

TEST_F(Tls, TheNameChecksFailTheConnect) {
    {
        // The certificate names another host than the one connected to.
        FakeHub hub(server(true));
        write_ssl_config(2);
        nodelink_session* session = session_for(hub);
        ASSERT_EQ(use_tls(session, pki_->ca_cert), 1) << error();
        EXPECT_EQ(nodelink_connect(session), 0);
        // With type 2 a wrong name shows up as a failed handshake. Type 1 below has a message of
        // its own that quotes the name.
        EXPECT_TRUE(error_has("the server refused the SSL handshake")) << error();
        free_session(session);
    }
    {
        // Authentication type 1: the common name must match byte for byte.
        FakeHub hub(server());
        write_ssl_config(1, "VANTORIX TEST SERVER");
        nodelink_session* session = session_for(hub);
        ASSERT_EQ(use_tls(session, pki_->ca_cert), 1) << error();
        EXPECT_EQ(nodelink_connect(session), 0);
        EXPECT_TRUE(error_has("Peer common name <VANTORIX TEST SERVER>")) << error();
        EXPECT_EQ(nodelink_get_net_session(session), nullptr);
        // The same session and hub are used again with nothing but the expected name changed, so
        // the name alone made the difference. The settings are applied once more after the file
        // has been rewritten.
        write_ssl_config(1, vxtest::TestPki::kServerName);
        ASSERT_EQ(use_tls(session, pki_->ca_cert), 1) << error();
        EXPECT_EQ(nodelink_connect(session), 1) << error();
        free_session(session);
    }
}

TEST_F(Tls, AFailedHandshakeAsksTheServerWhyOverANewPlainConnection) {
    FakeHub hub(server());
    write_ssl_config(2);
    session_ = session_for(hub);
    // The client is told to trust a CA other than the server's, so the handshake fails on the
    // client's side of the check.
    ASSERT_EQ(use_tls(session_, pki_->other_ca_cert), 1) << error();
    EXPECT_EQ(nodelink_connect(session_), 0);
    EXPECT_TRUE(error_has("the server refused the SSL handshake")) << error();
    EXPECT_TRUE(error_has("SSL chapter")) << error();
    std::vector<Request> sent = hub.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].request, 53);
    // A connection broken off in mid-handshake cannot carry another request, so the question goes
    // over a second one. It is in the clear and holds code 120 alone, with no credentials.
    EXPECT_EQ(sent[1].connection, 2);
    EXPECT_EQ(sent[1].codes(), std::vector<int>{120});
    EXPECT_EQ(nodelink_get_net_session(session_), nullptr);
}

TEST_F(Tls, SettingsComeFromTheConfigurationOfTheCallersKind) {
    // Missing files of the settings are named.
    write_ssl_config(2);
    session_ = nodelink_allocate_session(1);
    // Null for each file means the configuration decides. The call succeeds although the CA file
    // is missing; the file is looked for at the connect, whose error gives the full path.
    ASSERT_EQ(nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr),
              1)
        << error();
    FakeHub hub(server());
    nodelink_set_session_connect_info(session_, "127.0.0.1", hub.port());
    EXPECT_EQ(nodelink_connect(session_), 0);
    EXPECT_TRUE(error_has("CA File <" + root() + "/config/SSL/trusted_ca_cert.pem> does not exist"))
        << error();

    // A console with its own key reads the key's pass phrase from the
    // registry, enciphered.
    {
        // The inner block closes the stream, so the settings are on disk when the next call reads
        // them. The key named here is locked, which makes a pass phrase necessary.
        std::ofstream out(root() + "/config/SSL/ssl_control.conf");
        out << "[Client SSL Configuration]\n"
            << "Client Use alternative cert and key=TRUE\n"
            << "Client Certificate File=" << pki_->server_cert << "\n"
            << "Client Private Key File=" << pki_->locked_server_key << "\n"
            << "Client Use alternative CA=TRUE\nClient Use CA File=TRUE\n"
            << "Client CA File=" << pki_->ca_cert << "\n";
    }
    // Nothing is stored yet, so the phrase cannot be found and the setter itself fails. Once the
    // setting is written below, the same call passes with no other change.
    EXPECT_EQ(nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr),
              0);
    EXPECT_TRUE(error_has("Failed to retrieve private key password")) << error();
    char* encoded = nullptr;
    ASSERT_EQ(keytables_encipher_ssl_pass_phrase(vxtest::TestPki::kPassPhrase, &encoded), 1);
    set_setting("Brightness", encoded);
    // The enciphered text was allocated for the caller, who frees it after set_setting has used
    // it.
    keytables_free(&encoded);
    ASSERT_EQ(nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr),
              1)
        << error();
    // The connect proves that the phrase read back opens the locked key; the setter's success
    // alone would not show that.
    EXPECT_EQ(nodelink_connect(session_), 1) << error();

    // Other kinds must bring the enciphered pass phrase themselves.
    nodelink_session* engine = nodelink_allocate_session(128);
    std::filesystem::copy_file(root() + "/config/SSL/ssl_control.conf",
                               root() + "/config/SSL/ssl_data.conf");
    // The phrase is still stored from the step above, yet this session does not fall back on it:
    // with none passed in, the call fails.
    EXPECT_EQ(nodelink_set_session_ssl(engine, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr),
              0);
    EXPECT_TRUE(error_has("nodelink_connect")) << error();
    // A phrase that is present but cannot be deciphered gives another error than a missing one.
    EXPECT_EQ(nodelink_set_session_ssl(engine, 1, 0, nullptr, nullptr, "NOT5BIT!", nullptr, nullptr,
                                       nullptr),
              0);
    EXPECT_TRUE(error_has("Error decrypting Controller Client private key phrase")) << error();
    free_session(engine);
}

TEST_F(Tls, TheDevelopmentTreesFilesWorkWithTheDefaults) {
    std::string ssl = root() + "/config/SSL";
    // The old directory goes first, so the files used below can only be those the program has just
    // made.
    std::filesystem::remove_all(ssl);
    ASSERT_EQ(run_program({VX_DEV_PKI, ssl}), 0);
    FakeHub::Options options;
    options.certificate = ssl + "/qmt_server_cert.pem";
    options.private_key = ssl + "/qmt_server_key.pem";
    options.private_key_pass = "gulbrosrv";
    options.ca = ssl + "/trusted_ca_cert.pem";
    FakeHub hub(options);
    session_ = session_for(hub);
    nodelink_set_session_node(session_, "localhost");
    ASSERT_EQ(nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr),
              1)
        << error();
    ASSERT_EQ(nodelink_connect(session_), 1) << error();
    // A connect that had quietly fallen back to plain TCP would also give 1, so the last request
    // is checked for TLS as well.
    EXPECT_TRUE(hub.requests().back().secured);
}

// The host's client key is root's alone: an account that may not open it
// makes its TLS session without a client certificate (the server decides
// whether that is enough), and one that was handed the key presents it.
TEST_F(Tls, AnAccountThatMayNotOpenTheHostsClientKeyGoesWithoutIt) {
    if (geteuid() != 0) GTEST_SKIP() << "the other account is made as root";
    std::string ssl = root() + "/config/SSL";
    std::filesystem::remove_all(ssl);
    ASSERT_EQ(run_program({VX_DEV_PKI, ssl}), 0);
    std::string key = ssl + "/qmt_client_key.pem";
    // With mode 0600 the key can be opened by its owner, here root, and by no other ordinary
    // account.
    ASSERT_EQ(chmod(key.c_str(), 0600), 0);
    open_to_every_account(ssl);
    FakeHub::Options options;
    options.certificate = ssl + "/qmt_server_cert.pem";
    options.private_key = ssl + "/qmt_server_key.pem";
    options.private_key_pass = "gulbrosrv";
    options.ca = ssl + "/trusted_ca_cert.pem";
    FakeHub hub(options);
    char* held = nullptr;
    int held_length = 0;
    ASSERT_EQ(cve_read_key_file(key.c_str(), "gulbroket", &held, &held_length), 1) << error();
    // Root reads the key before the fork and keeps a copy. The child inherits that copy in its
    // memory, so it can hold the key without being able to open the file.
    std::string text(held, static_cast<size_t>(held_length));
    cve_free_key_text(&held, held_length);

    // Connects as "nobody", holding the key or not; the exit status tells.
    auto connect_as_nobody = [&](bool hold) {
        // A process that has given up root cannot get it back, so the change is made in a child
        // and the test itself stays root for its last part.
        pid_t child = fork();
        if (child == 0) {
            // The order matters: after setuid the process may no longer change its groups. Exit
            // status 2 means this step failed, 3 that the key could not be held, 1 that the
            // session failed, and 0 that it connected.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            if (hold && !cve_hold_key_file(key.c_str(), text.data(), static_cast<int>(text.size())))
                _exit(3);
            nodelink_session* session = session_for(hub);
            nodelink_set_session_node(session, "localhost");
            bool ok = nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr) &&
                      nodelink_connect(session);
            // The library's error text lives in the child's memory, so it is printed here; the
            // parent learns no more than the exit status.
            if (!ok) std::fprintf(stderr, "%s\n", err_get_error_msg());
            // _exit ends the child at once, without running the test's destructors or the rest of
            // the test program a second time.
            _exit(ok ? 0 : 1);
        }
        int status = -1;
        // The child connects while this thread waits, so the hub has to be answering from
        // elsewhere in the parent.
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto last_client_name = [&] {
        std::vector<Request> sent = hub.requests();
        // The "?" keeps a hub that got no request from looking like a client that showed no
        // certificate.
        return sent.empty() ? std::string("?") : sent.back().client_name;
    };
    ASSERT_EQ(connect_as_nobody(false), 0);
    EXPECT_TRUE(hub.requests().back().secured);
    // An empty name means that no client certificate was presented, though the connection above
    // was under TLS all the same.
    EXPECT_EQ(last_client_name(), "");
    ASSERT_EQ(connect_as_nobody(true), 0);
    EXPECT_NE(last_client_name(), "");

    // Root opens the key and presents it.
    session_ = session_for(hub);
    // This runs in the parent, which is still root and opens the key file itself, with no held
    // copy.
    nodelink_set_session_node(session_, "localhost");
    ASSERT_EQ(nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr),
              1)
        << error();
    ASSERT_EQ(nodelink_connect(session_), 1) << error();
    EXPECT_NE(last_client_name(), "");
}

}  // namespace
}  // namespace nltest
