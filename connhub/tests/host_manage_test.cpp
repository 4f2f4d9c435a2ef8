// A host's management settings as the administration console reads and
// writes them: the round trip through server.conf, vx_mail.cf,
// failover.cf, the SSL files and the pass phrases in the registry; the
// secrets that travel over TLS only; who may ask; and the e-mail test
// with a stand-in for the e-mail sender.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fake_scheduler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"

namespace {

using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The value of a key in a configuration text ("" when absent).
std::string value_of(const std::string& text, const std::string& key) {
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "<absent>";
    at += key.size() + 2;
    std::string value = text.substr(at, text.find('\n', at) - at);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

std::string registry_value(const char* name, int root) {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value("SOFTWARE\\Vantorix", name, &data, &count, root)) {
        err_clear_error_stack();
        return "";
    }
    std::string text(data);
    new_reg_free(&data);
    return text;
}

class HostManageTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    vxtest::TempDir files;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        install.write_server_conf(
            "Allow new process creation=TRUE\n[Scheduler Submit Server]\nScan Frequency=7\n"
            "[Scheduler Active Server]\nScan Frequency=9\nMax Running Jobs=4\n"
            "[Performance Server]\nScan Interval=30\n");
        server = std::make_unique<hubtest::Server>();
    }

    // A console logged on as root, over TLS or in the clear.
    std::unique_ptr<Client> console(bool tls) {
        if (!tls) return hubtest::log_on(server->port(), files.path(), 1);
        auto client = std::make_unique<Client>(server->port());
        Request hello;
        hello.code(5).code(52).integer(120, 128).integer(103, 1);
        Answer greeted;
        EXPECT_TRUE(client->exchange(hello, greeted));
        EXPECT_TRUE(client->start_tls(install.pki())) << err_get_error_msg();
        Request connect;
        hubtest::connect_request(connect, 1, "root", nullptr);
        Answer connected;
        EXPECT_TRUE(client->exchange(connect, connected));
        connected.expect_ok();
        return client;
    }

    std::string get(Client& client) {
        Request request;
        request.code(2).code(1065).integer(1066, 4);
        Answer answer;
        std::string failure = hubtest::run(client, request, answer);
        EXPECT_EQ(failure, "");
        if (!failure.empty()) return "";
        EXPECT_EQ(answer.code(), 201);
        EXPECT_EQ(answer.code(), 1075);
        EXPECT_EQ(answer.code(), 1076);
        EXPECT_EQ(answer.integer(), 4u);
        EXPECT_EQ(answer.code(), 1077);
        return "\n" + answer.bytes();
    }

    // Sends a set; the failure text, or "" with the e-mail output.
    std::string set(Client& client, int version, const std::string& data, std::string* output) {
        Request request;
        request.code(2).code(1060).integer(1061, static_cast<uint32_t>(version));
        request.bytes(1062, data + "\xFF");
        Answer answer;
        std::string failure = hubtest::run(client, request, answer);
        if (!failure.empty()) return failure;
        EXPECT_EQ(answer.code(), 201);
        EXPECT_EQ(answer.code(), 1070);
        if (output != nullptr) {
            output->clear();
            if (answer.code() == 1071) *output = answer.text();
        }
        return "";
    }

    std::string file(const std::string& relative) {
        return fs::exists(install.path(relative)) ? "\n" + vxtest::read_file(install.path(relative))
                                                  : "";
    }
};

TEST_F(HostManageTest, SettingsMakeTheRoundTripThroughTheirFiles) {
    auto client = console(true);
    // The controller's client settings (this session's TLS is already set).
    install.write_ssl_conf("ssl_data.conf",
                           "[Client SSL Configuration]\nClient Cipher=rc4\n"
                           "Client Use alternative CA=TRUE\nClient Use CA File=TRUE\n");
    std::string info = get(*client);
    EXPECT_EQ(value_of(info, "Submit Freq"), "7");
    EXPECT_EQ(value_of(info, "Active Freq"), "9");
    EXPECT_EQ(value_of(info, "Maximum Active Jobs"), "4");
    EXPECT_EQ(value_of(info, "Performance Interval"), "30");
    EXPECT_EQ(value_of(info, "Root Directory QMT"), install.root());
    EXPECT_EQ(value_of(info, "Ctrl Client Encryption Method"), "0") << "rc4 is not RC4";
    EXPECT_EQ(value_of(info, "Ctrl Client CA Cert Method"), "1");
    EXPECT_EQ(value_of(info, "Failover Server Alternate Port"), "2837")
        << "no failover.cf: its defaults";
    EXPECT_TRUE(fs::exists(install.path("config/vx_mail.cf"))) << "a get makes it";

    std::string changed =
        "[Schedule Information]\nSubmit Freq=11\nMaximum Active Jobs=6\nAllow New Processes=FALSE\n"
        "[Email Configuration]\nSMTP Host=mail.example\nSMTP Authentication Password=s3cret\n"
        "[Failover Server Information]\nFailover Server Run Option=2\n"
        "[SSL Information]\nCtrl Client CA Cert Method=0\nCtrl Client Encryption Method=3\n"
        "Cons Client Cert Private Phrase=console phrase\nCtrl Server Cert Private Phrase=ctrl\n"
        "[Performance Information]\nPerformance Paths=_ml_END\n\\Processor(_Total)\\% Processor "
        "Time\n_ml_END\n";
    ASSERT_EQ(set(*client, 1, changed, nullptr), "");

    std::string server_conf = file("config/server.conf");
    EXPECT_EQ(value_of(server_conf, "Max Running Jobs"), "6");
    EXPECT_EQ(value_of(server_conf, "Allow new process creation"), "FALSE");
    EXPECT_EQ(value_of(file("config/vx_mail.cf"), "SMTP Host Name"), "mail.example");
    EXPECT_THAT(file("config/vx_mail.cf"), Not(HasSubstr("s3cret"))) << "kept enciphered";
    EXPECT_FALSE(fs::exists(install.path("config/failover.cf"))) << "a set makes none";
    std::string data_conf = file("config/SSL/ssl_data.conf");
    EXPECT_EQ(value_of(data_conf, "Client Use alternative CA"), "FALSE");
    EXPECT_EQ(value_of(data_conf, "Client Use CA File"), "TRUE") << "method 0 leaves it";
    EXPECT_EQ(value_of(data_conf, "Client Cipher"), "RC2");
    // The console's phrase is the machine's, the others the service's own.
    EXPECT_NE(registry_value("Brightness", REG_ROOT_LOCAL_MACHINE), "");
    EXPECT_EQ(registry_value("Brightness", REG_ROOT_CURRENT_USER), "");
    EXPECT_NE(registry_value("Saturation", REG_ROOT_CURRENT_USER), "");
    EXPECT_THAT(registry_value("Saturation", REG_ROOT_CURRENT_USER), Not(HasSubstr("ctrl")));

    info = get(*client);
    EXPECT_EQ(value_of(info, "Submit Freq"), "11");
    EXPECT_EQ(value_of(info, "SMTP Authentication Password"), "s3cret");
    EXPECT_EQ(value_of(info, "Cons Client Cert Private Phrase"), "console phrase");
    EXPECT_EQ(value_of(info, "Ctrl Server Cert Private Phrase"), "ctrl");
    EXPECT_EQ(value_of(info, "Ctrl Client CA Cert Method"), "0");
    EXPECT_EQ(value_of(info, "Ctrl Client Encryption Method"), "3");
    EXPECT_THAT(info, HasSubstr("Processor(_Total)"));
}

TEST_F(HostManageTest, SecretsTravelOverTlsOnly) {
    auto secure = console(true);
    get(*secure);  // makes vx_mail.cf, which a set only changes
    ASSERT_EQ(set(*secure, 1,
                  "[Email Configuration]\nSMTP Authentication Password=first\n"
                  "[SSL Information]\nCons Client Cert Private Phrase=phrase one\n",
                  nullptr),
              "");
    auto plain = console(false);
    std::string info = get(*plain);
    EXPECT_THAT(info, Not(HasSubstr("first")));
    EXPECT_THAT(info, Not(HasSubstr("phrase one")));
    ASSERT_EQ(set(*plain, 1,
                  "[Email Configuration]\nSMTP Host=plain.example\n"
                  "SMTP Authentication Password=second\n"
                  "[SSL Information]\nCons Client Cert Private Phrase=phrase two\n",
                  nullptr),
              "");
    info = get(*secure);
    EXPECT_EQ(value_of(info, "SMTP Host"), "plain.example");
    EXPECT_EQ(value_of(info, "SMTP Authentication Password"), "first") << "the stored one stays";
    EXPECT_EQ(value_of(info, "Cons Client Cert Private Phrase"), "phrase one");
}

TEST_F(HostManageTest, FailoverRunOptionsGiveTheRunTypeAndOnDemandFlag) {
    struct Case {
        int option;
        const char* run_type;
        const char* on_demand;
    } cases[] = {{0, "0", "TRUE"}, {1, "0", "FALSE"}, {2, "1", "FALSE"}, {7, "0", "FALSE"}};
    vxtest::write_file(install.path("config/failover.cf"), "[Failover]\nGenerate Failover=1\n");
    auto client = console(true);
    for (const Case& c : cases) {
        ASSERT_EQ(set(*client, 1,
                      "[Failover Server Information]\nFailover Server Run Option=" +
                          std::to_string(c.option) + "\nFailover Server Controller=backup\n",
                      nullptr),
                  "");
        std::string failover = file("config/failover.cf");
        EXPECT_EQ(value_of(failover, "Run Type"), c.run_type) << c.option;
        EXPECT_EQ(value_of(failover, "Run an on demand job"), c.on_demand) << c.option;
        EXPECT_EQ(value_of(failover, "Remote node"), "backup");
    }
    EXPECT_EQ(value_of(get(*client), "Failover Server Controller"), "backup");
}

TEST_F(HostManageTest, OddRequestsChangeNothing) {
    auto client = console(true);
    std::string before = file("config/server.conf");
    EXPECT_EQ(set(*client, 3, "[Schedule Information]\nSubmit Freq=99\n", nullptr), "");
    EXPECT_EQ(file("config/server.conf"), before) << "version 3 is not a set";

    Request no_data;
    no_data.code(2).code(1060).integer(1061, 1);
    Answer answer;
    EXPECT_THAT(hubtest::run(*client, no_data, answer), HasSubstr("management data"));

    // A set whose file cannot be written fails instead of looking done
    // (a directory stands where the file goes, for root too).
    fs::remove(install.path("config/SSL/ssl_control.conf"));
    fs::create_directories(install.path("config/SSL/ssl_control.conf/in the way"));
    EXPECT_THAT(set(*client, 1, "[SSL Information]\nCtrl Server Cert File=/x\n", nullptr),
                HasSubstr("failed to write"));
}

TEST_F(HostManageTest, OnlyAdministratorsManageTheHost) {
    hubtest::TestUser user{"vxmng"};
    if (!user.made()) GTEST_SKIP() << "a second user is made as root";
    auto client = hubtest::log_on(server->port(), files.path(), 1, user.name());
    Request request;
    request.code(2).code(1065);
    Answer answer;
    EXPECT_THAT(hubtest::run(*client, request, answer), HasSubstr("administrators only"));
    Request change;
    change.code(2).code(1060).integer(1061, 1).bytes(1062, "[Schedule Information]\n\xFF");
    Answer refused;
    EXPECT_THAT(hubtest::run(*client, change, refused), HasSubstr("administrators only"));
}

TEST_F(HostManageTest, TheEmailTestRunsTheSenderWithTheSettings) {
    // The sender's stand-in: fails for the host "fail", else reports.
    std::string sender = install.path("controller/bin/notifier");
    vxtest::write_file(sender,
                       "#!/bin/sh\n"
                       "if grep -q 'SMTP Host Name=fail' \"$1\"; then echo refused; exit 2; fi\n"
                       "echo \"sent for job $VX_JOB_UNIQUE_ID ($VX_JOB_COMPLETION_STATUS)\"\n");
    chmod(sender.c_str(), 0755);
    auto client = console(true);
    std::string output;
    ASSERT_EQ(set(*client, 2, "[Params]\nSMTP Host Name=mail.example\n", &output), "");
    EXPECT_EQ(output, "sent for job 12345 (SUCCESS)\n");

    std::string failure = set(*client, 2, "[Params]\nSMTP Host Name=fail\n", &output);
    EXPECT_THAT(failure, HasSubstr("image <" + sender + "> exited with error code 2"));
    for (const auto& entry : fs::directory_iterator(install.path("temp"))) {
        EXPECT_THAT(entry.path().string(), Not(HasSubstr("test_mail"))) << "left behind";
    }
}

}  // namespace
