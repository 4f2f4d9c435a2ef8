// SSL sessions between zlane and zlaned: both handshakes on one socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "baselib.h"
#include "engine_env.h"
#include "test_net.h"

namespace {

using ::testing::HasSubstr;
using zltest::remote;

class SslTest : public ::testing::Test {
  protected:
    SslTest() : pki(env.dir().path()) {}
    void SetUp() override {
        gf_make_path(env.file("src").c_str(), 0755);
        gf_make_path(env.file("dst").c_str(), 0755);
        vxtest::write_file(env.file("src/a.bin"), zltest::random_bytes(150000, 3));
    }
    std::vector<std::string> daemon_options() const {
        return {"-mode=user", "-ssl", "-ca_file=" + pki.ca_cert, "-certificate=" + pki.server_cert,
                "-key=" + pki.server_key};
    }
    std::vector<std::string> client_options() const {
        return {"-encryption",
                "-authenticate",
                "-ca_file=" + pki.ca_cert,
                "-certificate=" + pki.client_cert,
                "-key=" + pki.client_key,
                "-report"};
    }

    zltest::EngineEnv env;
    vxtest::TestPki pki;
};

TEST_F(SslTest, FileCrossesUnderSsl) {
    zltest::Daemon daemon(env, daemon_options());
    ASSERT_TRUE(daemon.running());
    std::vector<std::string> args = {env.file("src/a.bin"), remote(env.file("dst/"))};
    for (const std::string& option : client_options()) args.push_back(option);
    zltest::RunResult run = zltest::zlane(daemon, args);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
    EXPECT_THAT(run.out, HasSubstr("ZLANE-I-SSLSESS, this session is SSL activated using: "));
}

TEST_F(SslTest, ServerNameAndPolicyRefusals) {
    zltest::Daemon daemon(env, daemon_options());
    ASSERT_TRUE(daemon.running());
    std::vector<std::string> args = {env.file("src/a.bin"), remote(env.file("dst/"))};
    for (const std::string& option : client_options()) args.push_back(option);
    std::vector<std::string> other_name = args;
    other_name.push_back("-peer_common_name=someone else");
    zltest::RunResult run = zltest::zlane(daemon, other_name);
    EXPECT_EQ(run.exit_code, 60);
    EXPECT_THAT(run.err, HasSubstr("FULLSERVAUTH"));
    std::vector<std::string> old_cipher = args;
    old_cipher.push_back("-cipher=DES");
    run = zltest::zlane(daemon, old_cipher);
    EXPECT_NE(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("BADCIPHER"));
    EXPECT_FALSE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
}

TEST_F(SslTest, ADaemonWithoutSslRefusesBeforeAnyPassword) {
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    std::vector<std::string> args = {env.file("src/a.bin"), remote(env.file("dst/"))};
    for (const std::string& option : client_options()) args.push_back(option);
    zltest::RunResult run = zltest::zlane(daemon, args);
    EXPECT_EQ(run.exit_code, 60);
    EXPECT_THAT(run.err, HasSubstr("SSLREJ"));
}

// A daemon that requires TLS, by its option or by its setting, refuses a
// plain session before any logon, and still serves one under TLS.
TEST_F(SslTest, ADaemonRequiringSslRefusesAPlainSession) {
    struct Case {
        const char* option;  // added to the daemon's TLS options
        bool setting;        // DaemonRequireSsl=1
    } cases[] = {{"-require_ssl", false}, {"-nossl", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        if (c.setting) env.set_engine_number("DaemonRequireSsl", 1);
        std::vector<std::string> options = daemon_options();
        options.push_back(c.option);
        zltest::Daemon daemon(env, options);
        ASSERT_TRUE(daemon.running());
        std::vector<std::string> files = {env.file("src/a.bin"), remote(env.file("dst/"))};
        zltest::RunResult plain = zltest::zlane(daemon, files);
        EXPECT_EQ(plain.exit_code, 60) << plain.out << plain.err;
        EXPECT_THAT(plain.err, HasSubstr("SSLCONREQ"));
        EXPECT_FALSE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
        std::vector<std::string> secured = files;
        for (const std::string& option : client_options()) secured.push_back(option);
        zltest::RunResult run = zltest::zlane(daemon, secured);
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        EXPECT_TRUE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
        std::remove(env.file("dst/a.bin").c_str());
    }
}

}  // namespace
