// Sessions: the exported functions against the client library's scripted
// server (plain on loopback and under TLS), passwords plain and scrambled,
// the handlers' settings from the registry and the command line, and the
// hosts catalog.
#include <gmock/gmock.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "fake_hub.h"
#include "jobctl_command_table.h"
#include "jobctl_env.h"
#include "nodelink_internal.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

// The password the server received at logon (the client library enciphers
// it under its connect key).
std::string logon_password(const nltest::FakeHub& hub) {
    for (const nltest::Request& request : hub.requests()) {
        if (request.family != 5 || request.request != 50) continue;
        const nltest::Item* item = request.find(101);
        if (item == nullptr) return "<none>";
        unsigned char* plain = nullptr;
        int size = cv_desdec(reinterpret_cast<const unsigned char*>(item->bytes.data()),
                             static_cast<int32_t>(item->bytes.size()), "vesk", &plain);
        std::string text = size >= 0 ? std::string(reinterpret_cast<char*>(plain), size) : "<bad>";
        cv_free(&plain);
        return text.substr(0, text.find('\0'));
    }
    return "<no logon>";
}

std::string scrambled(const char* password) {
    std::string text;
    EXPECT_TRUE(scramble_password(password, &text));
    return text;
}

class Sessions : public JobctlTest {
  protected:
    void TearDown() override {
        if (session_ != nullptr) {
            jobctl_disconnect(session_);
            jobctl_free_session(&session_);
        }
        JobctlTest::TearDown();
    }
    // Parses a command line of the given verb for the handler routines.
    void parse(const std::string& line) {
        cli_init();
        cli_set_parse_mode(1);
        cli_set_command_table(command_table(), VERB_COUNT);
        ASSERT_EQ(cli_dcl_parse(line.c_str()), 1) << error();
    }
    session_handle session_ = nullptr;
};

TEST_F(Sessions, ProgramsAllocateSetConnectAndFree) {
    nltest::FakeHub hub;
    ASSERT_EQ(jobctl_allocate_session(&session_, 4), 1) << error();
    ASSERT_EQ(jobctl_set_credentials(session_, "127.0.0.1", "alice", "s3cret", nullptr, "corp", 0,
                                     hub.port(), -5),
              1)
        << error();
    EXPECT_EQ(session_->connect_timeout, 0) << "a negative time-out sets none";
    ASSERT_EQ(jobctl_connect(session_), 1) << error();
    int flag = -1;
    EXPECT_EQ(jobctl_is_connected(session_, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(jobctl_is_administrator(session_, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(logon_password(hub), "s3cret");
    EXPECT_EQ(jobctl_disconnect(session_), 1);
    EXPECT_EQ(jobctl_is_connected(session_, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(jobctl_free_session(&session_), 1);
    EXPECT_EQ(session_, nullptr);
}

TEST_F(Sessions, TheSchedulerQuestionAndTheControllerClock) {
    nltest::FakeHub hub;
    hub.on(2, 135, [](const nltest::Request&, nltest::Answer& a) {
        a.success().code(201).code(315).i(316, 1);
    });
    hub.on(2, 38, [](const nltest::Request&, nltest::Answer& a) {
        a.success().code(201).code(235).i(308, 1234).i(313, -60).i(314, 1);
    });
    ASSERT_EQ(jobctl_allocate_session(&session_, 2), 1) << error();
    ASSERT_EQ(
        jobctl_set_credentials(session_, "127.0.0.1", "u", "p", nullptr, nullptr, 0, hub.port(), 0),
        1);
    ASSERT_EQ(jobctl_connect(session_), 1) << error();
    int flag = 0;
    ASSERT_EQ(jobctl_is_scheduler_connected(session_, &flag), 1) << error();
    EXPECT_EQ(flag, 1);
    int time = 0;
    int minutes = 0;
    int dst = 0;
    ASSERT_EQ(jobctl_get_controller_time(session_, &time, &minutes, &dst), 1) << error();
    EXPECT_EQ(time, 1234);

    hub.on(2, 135, [](const nltest::Request&, nltest::Answer& a) { a.error("no such request"); });
    EXPECT_EQ(jobctl_is_scheduler_connected(session_, &flag), 0);
    EXPECT_THAT(error(), HasSubstr("checking server <127.0.0.1> connection failed."));
    EXPECT_EQ(jobctl_is_scheduler_connected(nullptr, &flag), 0);
    EXPECT_THAT(error(), HasSubstr("checking server <unknown name> connection failed."));
}

TEST_F(Sessions, MissingArgumentsNameTheItemAndTheSetting) {
    ASSERT_EQ(jobctl_allocate_session(&session_, 4), 1) << error();
    const struct {
        session_handle session;
        const char* server;
        const char* user;
        const char* password;
        const char* expected;
    } cases[] = {
        {nullptr, "h", "u", "p", "(<jobctl_set_credentials>/<session_handle>)"},
        {session_, nullptr, "u", "p", "(<jobctl_set_credentials>/<server>)"},
        {session_, "h", nullptr, "p", "(<jobctl_set_credentials>/<user>)"},
        {session_, "h", "u", nullptr, "(<jobctl_set_credentials>/<password>)"},
    };
    const char* settings[] = {"credentials", "server", "user", "password"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(jobctl_set_credentials(c.session, c.server, c.user, c.password, nullptr, nullptr,
                                         0, 0, 0),
                  0);
        EXPECT_THAT(error(), HasSubstr(c.expected));
        EXPECT_THAT(error(),
                    HasSubstr(std::string("session setting \"") + settings[i] + "\" has failed"));
    }
    EXPECT_EQ(jobctl_connect(nullptr), 0);
    EXPECT_THAT(error(), HasSubstr("connection to server <unknown> failed"));
    int flag = 0;
    EXPECT_EQ(jobctl_is_connected(nullptr, &flag), 0);
    EXPECT_THAT(error(), HasSubstr("checking server <unknown name> connection failed."));
    EXPECT_EQ(jobctl_is_administrator(session_, nullptr), 0);
    EXPECT_THAT(error(), HasSubstr("session allocation has failed"));
}

TEST_F(Sessions, AScrambledPasswordWinsAndOneThatDoesNotDecodeChangesNothing) {
    nltest::FakeHub hub;
    ASSERT_EQ(jobctl_allocate_session(&session_, 4), 1) << error();
    EXPECT_EQ(jobctl_set_credentials(session_, "127.0.0.1", "alice", "plain", "NOT-5-BIT", nullptr,
                                     0, hub.port(), 0),
              0);
    EXPECT_THAT(error(), HasSubstr("error decrypting <scrambled_controller_password>"));
    EXPECT_EQ(nodelink_get_session_controller(session_), nullptr) << "left unchanged";

    ASSERT_EQ(jobctl_set_credentials(session_, "127.0.0.1", "alice", "plain",
                                     scrambled("hidden").c_str(), nullptr, 0, hub.port(), 0),
              1)
        << error();
    ASSERT_EQ(jobctl_connect(session_), 1) << error();
    EXPECT_EQ(logon_password(hub), "hidden");
}

TEST_F(Sessions, TheKeyPhraseIsAnInstallationSetting) {
    std::string with_default = scrambled("pw");
    set_machine_setting("ScrambleKeyPhrase", "another phrase");
    std::string plain;
    EXPECT_FALSE(descramble_password(with_default.c_str(), &plain));
    err_clear_error_stack();
    EXPECT_TRUE(descramble_password(scrambled("pw").c_str(), &plain));
    EXPECT_EQ(plain, "pw");
    EXPECT_EQ(error(), "") << "reading the setting leaves no error behind";
}

TEST_F(Sessions, OverLongPasswordsAreRefusedNotCut) {
    ASSERT_EQ(jobctl_allocate_session(&session_, 4), 1) << error();
    std::string long_password(255, 'p');
    EXPECT_EQ(jobctl_set_credentials(session_, "h", "u", long_password.c_str(), nullptr, nullptr, 0,
                                     1, 0),
              0);
    EXPECT_THAT(error(), HasSubstr("(<jobctl_set_credentials>/<password>)"));
    std::string deciphered_too_long = scrambled(std::string(101, 'q').c_str());
    EXPECT_EQ(jobctl_set_credentials(session_, "h", "u", nullptr, deciphered_too_long.c_str(),
                                     nullptr, 0, 1, 0),
              0);
    EXPECT_THAT(error(), HasSubstr("(<jobctl_set_credentials>/<scrambled_controller_password>)"));

    session_handle own = nullptr;
    std::string long_host(100, 'h');
    EXPECT_EQ(open_controller_session(&own, 2, long_host.c_str(), "u", "p", nullptr, nullptr, 0, 1,
                                      0, nullptr, nullptr),
              0);
    EXPECT_THAT(error(), HasSubstr("(<open_controller_session>/<server>)"));
    EXPECT_EQ(own, nullptr) << "refused before anything is allocated";
}

TEST_F(Sessions, HandlersTakeRegistryDefaultsThenTheCommandLine) {
    nltest::FakeHub hub;
    set_machine_setting("VxServiceName", std::to_string(hub.port()));
    const char* key = "SOFTWARE\\Vantorix";
    set_user_setting(key, "controller", "127.0.0.1");
    set_user_setting(key, "user", "registry-user");
    set_user_setting(key, "password", scrambled("registry-pw"));
    set_user_setting(key, "port", "0");

    parse("hold -job=1");
    session_handle own = nullptr;
    ASSERT_EQ(connect_to_vx_svr(&own, 2), 1) << error();
    EXPECT_EQ(logon_password(hub), "registry-pw");
    close_own_session(&own);
    cli_clean_up();

    nltest::FakeHub other;
    parse("hold -job=1 -controller_user=cli -controller_password=cli-pw -controller_port=" +
          std::to_string(other.port()));
    connection_settings settings;
    ASSERT_EQ(get_session_info(&settings), 1) << error();
    EXPECT_EQ(settings.user, "cli");
    EXPECT_EQ(settings.server, "127.0.0.1");
    EXPECT_EQ(settings.port, other.port());
    ASSERT_EQ(connect_to_vx_svr(&own, 2), 1) << error();
    EXPECT_EQ(logon_password(other), "cli-pw");
    close_own_session(&own);
    cli_clean_up();
}

TEST_F(Sessions, PortZeroMeansTheDefaultPortAndNoRegistryLeavesNoError) {
    parse("hold -job=1 -controller=somewhere -controller_port=0");
    connection_settings settings;
    ASSERT_EQ(get_session_info(&settings), 1) << error();
    EXPECT_EQ(settings.port, JOBCTL_DEFAULT_PORT);
    EXPECT_EQ(settings.server, "somewhere");
    EXPECT_EQ(error(), "");
    uint16_t port = 0;
    EXPECT_EQ(jobctl_get_default_port(&port), 1);
    EXPECT_EQ(port, JOBCTL_DEFAULT_PORT);
    cli_clean_up();
}

TEST_F(Sessions, DeploymentModeWithoutAUserFailsBeforeAnyConnection) {
    nltest::FakeHub hub;
    parse("hold -job=1 -controller=127.0.0.1 -use_deployment_mode -controller_port=" +
          std::to_string(hub.port()));
    session_handle own = nullptr;
    err_add_error(0x1002, "earlier");
    EXPECT_EQ(connect_to_vx_svr(&own, 2), 0);
    EXPECT_EQ(error(),
              "QMTAPI-E-NDPLYUQ, Qualifier 'center_deployment_user' must be specified when using "
              "'use_deployment_mode'.");
    EXPECT_EQ(hub.connections(), 0);
    EXPECT_EQ(own, nullptr);
    cli_clean_up();
}

TEST_F(Sessions, AScrambledQualifierThatDoesNotDecodeFailsTheHandlerConnect) {
    parse("hold -job=1 -controller=127.0.0.1 -scrambled_controller_password=ZZZ!");
    session_handle own = nullptr;
    EXPECT_EQ(connect_to_vx_svr(&own, 2), 0);
    EXPECT_THAT(error(), HasSubstr("error decrypting <scrambled_controller_password>"));
    EXPECT_EQ(own, nullptr);
    cli_clean_up();
}

TEST_F(Sessions, AFailedConnectNamesTheServer) {
    nltest::FakeHub hub;
    uint16_t closed_port = hub.port();
    ASSERT_EQ(jobctl_allocate_session(&session_, 4), 1) << error();
    {
        nltest::FakeHub gone;
        closed_port = gone.port();
    }
    ASSERT_EQ(jobctl_set_credentials(session_, "127.0.0.1", "u", "p", nullptr, nullptr, 0,
                                     closed_port, 5),
              1);
    EXPECT_EQ(jobctl_connect(session_), 0);
    EXPECT_EQ(error().rfind("QMTAPI-E-CON, connection to server <127.0.0.1> failed", 0), 0u)
        << error();
}

int run_program(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Sessions, SslAsksForTls) {
    std::string ssl = root() + "/config/SSL";
    ASSERT_EQ(run_program({VX_DEV_PKI, ssl}), 0);
    nltest::FakeHub::Options options;
    options.certificate = ssl + "/qmt_server_cert.pem";
    options.private_key = ssl + "/qmt_server_key.pem";
    options.private_key_pass = "gulbrosrv";
    options.ca = ssl + "/trusted_ca_cert.pem";
    nltest::FakeHub hub(options);

    parse(
        "hold -job=1 -controller=localhost -controller_user=u -controller_password=tls-pw "
        "-controller_ssl -controller_port=" +
        std::to_string(hub.port()));
    session_handle own = nullptr;
    ASSERT_EQ(connect_to_vx_svr(&own, 2), 1) << error();
    close_own_session(&own);
    cli_clean_up();
    std::vector<nltest::Request> sent = hub.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.back().secured);
    EXPECT_EQ(logon_password(hub), "tls-pw");
}

// ---- Hosts catalog ------------------------------------------------------------

class Catalog : public JobctlTest {
  protected:
    void SetUp() override {
        JobctlTest::SetUp();
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix\\HXB", "RootDir", REG_SZ,
                                        root().c_str(), static_cast<uint32_t>(root().size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    std::string catalog() const { return root() + "/console/catalogs/hosts.cat"; }
};

TEST_F(Catalog, StoredBytesComeBackAndTheSizeCanBeAskedFirst) {
    const char text[] = "hostA;hostB";
    ASSERT_EQ(jobctl_store_catalog(text, sizeof text), 1) << error();
    std::string stored = vxtest::read_file(catalog());
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back(), '\0');
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUV"), stored.size() - 1);

    int size = 0;
    EXPECT_EQ(jobctl_load_catalog(nullptr, &size), 1);
    EXPECT_EQ(size, static_cast<int>(sizeof text));
    std::vector<char> buffer(sizeof text - 1, 'x');
    size = static_cast<int>(buffer.size());
    err_clear_error_stack();
    EXPECT_EQ(jobctl_load_catalog(buffer.data(), &size), 0) << "one byte short";
    EXPECT_EQ(size, static_cast<int>(sizeof text));
    EXPECT_EQ(error(), "");
    buffer.assign(64, 'x');
    size = 64;
    EXPECT_EQ(jobctl_load_catalog(buffer.data(), &size), 1);
    EXPECT_STREQ(buffer.data(), text);
    EXPECT_EQ(size, 64);
}

TEST_F(Catalog, EmptyCatalogsAndMissingFiles) {
    char buffer[8] = "xxxxxxx";
    int size = sizeof buffer;
    EXPECT_EQ(jobctl_load_catalog(buffer, &size), 2);
    EXPECT_STREQ(buffer, "");

    ASSERT_EQ(jobctl_store_catalog("", 1), 1);
    EXPECT_EQ(vxtest::read_file(catalog()), std::string(1, '\0'));
    std::strcpy(buffer, "xxxxxxx");
    EXPECT_EQ(jobctl_load_catalog(buffer, &size), 1);
    EXPECT_STREQ(buffer, "");

    vxtest::write_file(catalog(), "");
    std::strcpy(buffer, "xxxxxxx");
    EXPECT_EQ(jobctl_load_catalog(buffer, &size), 1) << "an empty file is an empty catalog";
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(jobctl_load_catalog(nullptr, &size), 1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(jobctl_load_catalog(buffer, nullptr), 0);
    EXPECT_THAT(error(), HasSubstr("Loading Catalog, NULL pointer passed as an argument"));
}

TEST_F(Catalog, StoringReplacesTheFileThroughATemporary) {
    ASSERT_EQ(jobctl_store_catalog("first", 6), 1);
    ASSERT_EQ(jobctl_store_catalog("second", 7), 1);
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(catalog()).parent_path()))
        if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, 1) << "no temporary is left behind";
    char buffer[16];
    int size = sizeof buffer;
    EXPECT_EQ(jobctl_load_catalog(buffer, &size), 1);
    EXPECT_STREQ(buffer, "second");
}

TEST_F(Catalog, WithoutTheConsoleDirectoryThePlacementIsUnknown) {
    new_reg_delete_value("SOFTWARE\\Vantorix\\HXB", "RootDir", REG_ROOT_LOCAL_MACHINE);
    keytables_names_clean();
    int size = 0;
    EXPECT_EQ(jobctl_load_catalog(nullptr, &size), 0);
    EXPECT_THAT(error(), HasSubstr("Catalog Loading, unable to determine HXB catalog placement"));
    EXPECT_EQ(jobctl_store_catalog("x", 2), 0);
    EXPECT_THAT(error(), HasSubstr("Catalog Storing, unable to determine HXB catalog placement"));
}

}  // namespace
}  // namespace jctest
