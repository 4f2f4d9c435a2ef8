// SSL sessions between zlane and zlaned: both handshakes on one socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "baselib.h"
#include "engine_env.h"
#include "test_net.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zltest::remote;

// Runs real zlane and zlaned programs against each other with a throwaway set of certificates,
// then judges each run by its exit code, its messages and whether the target file equals the
// source. The base fixture supplies a source file and matching option lists for both sides; a test
// copies a list and adds the one option it is about. The derived fixture runs zlaned -configure,
// reads the stored settings back, and starts a daemon that has nothing but those settings to work
// from. Because success is read from the target file, a copy left by an earlier run has to be
// removed before a refusal is checked.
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

    // Declared before pki, whose constructor takes env's directory: members are built in
    // declaration order.
    zltest::EngineEnv env;
    vxtest::TestPki pki;
};

TEST_F(SslTest, FileCrossesUnderSsl) {
    zltest::Daemon daemon(env, daemon_options());
    ASSERT_TRUE(daemon.running());
    std::vector<std::string> args = {env.file("src/a.bin"), remote(env.file("dst/"))};
    for (const std::string& option : client_options()) args.push_back(option);
    zltest::RunResult run = zltest::zlane(daemon, args);
    // zlane reports success as 1, not 0; zlaned -configure, tested further down, uses 0.
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
    EXPECT_THAT(run.out, HasSubstr("ZLANE-I-SSLSESS, this session is SSL activated using: "));
}

// Small files in one message each, many in flight at once under SSL, each
// sealed with its own file key: every one arrives whole.
TEST_F(SslTest, SmallFilesInFlightCrossUnderSsl) {
    zltest::Daemon daemon(env, daemon_options());
    ASSERT_TRUE(daemon.running());
    constexpr int kFiles = 400;
    gf_make_path(env.file("src/tree").c_str(), 0755);
    // Sizes run from 50 to 50 + 91 * 399 = 36359 bytes, all below the 55000 given as the small
    // file limit. Each file has its own seed, so contents delivered under the wrong name would
    // show up.
    for (int i = 0; i < kFiles; ++i)
        vxtest::write_file(env.file("src/tree/f" + std::to_string(i)),
                           zltest::random_bytes(50 + 91 * i, i + 1));
    std::vector<std::string> args = {env.file("src/tree/*"), remote(env.file("dst/tree/")),
                                     "-recursion=both", "-path_create", "-replace",
                                     "-max_small_file=55000"};
    for (const std::string& option : client_options()) args.push_back(option);
    zltest::RunResult run = zltest::zlane(daemon, args);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = "tree/f" + std::to_string(i);
        EXPECT_TRUE(zltest::same_file(env.file("src/" + name), env.file("dst/" + name))) << name;
    }
}

TEST_F(SslTest, ServerNameAndPolicyRefusals) {
    zltest::Daemon daemon(env, daemon_options());
    ASSERT_TRUE(daemon.running());
    std::vector<std::string> args = {env.file("src/a.bin"), remote(env.file("dst/"))};
    for (const std::string& option : client_options()) args.push_back(option);
    // Each refusal starts from a copy of the working arguments, so the added option is the only
    // difference from a run that succeeds.
    std::vector<std::string> other_name = args;
    other_name.push_back("-peer_common_name=someone else");
    zltest::RunResult run = zltest::zlane(daemon, other_name);
    // 60 >> 3 is 7, the network category of zlane's short status.
    EXPECT_EQ(run.exit_code, 60);
    EXPECT_THAT(run.err, HasSubstr("FULLSERVAUTH"));
    std::vector<std::string> old_cipher = args;
    old_cipher.push_back("-cipher=DES");
    run = zltest::zlane(daemon, old_cipher);
    EXPECT_NE(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("BADCIPHER"));
    // Checked once after both runs: neither refused session may have delivered the file.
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
    // The second row adds "-nossl" behind the "-ssl" already in the options and still expects TLS
    // to be required and served, so the setting has to win over the option.
    struct Case {
        const char* option;  // added to the daemon's TLS options
        bool setting;        // DaemonRequireSsl=1
    } cases[] = {{"-require_ssl", false}, {"-nossl", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Nothing in the loop takes the setting back, so the row that uses it must stay last;
        // ahead of the other row it would make that one pass without its option.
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
        // Without this the next row would find the file already delivered and its check after the
        // plain session would fail.
        std::remove(env.file("dst/a.bin").c_str());
    }
}

// ---- zlaned -configure ------------------------------------------------------

std::string engine_value(const char* name) {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", name, &data, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        // A missing value is an expected answer here, so the error it left behind is dropped
        // rather than carried into later calls.
        err_clear_error_stack();
        // Kept apart from an empty string, which is a value that was stored.
        return "<unset>";
    }
    // The text is copied before the buffer is given back.
    std::string text(data);
    new_reg_free(&data);
    return text;
}

// Every file of a directory tree, as one text.
std::string tree_text(const std::string& dir) {
    // Directory iteration has no fixed order, so the result is good for searching but not for
    // comparing.
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) text += vxtest::read_file(entry.path().string());
    return text;
}

// Adds the phrase file and the recording wrapper to the certificates and source file of the base
// fixture. Both paths can be initialised from env because the base class is complete by then.
class ConfigureTest : public SslTest {
  protected:
    std::string phrase_file = env.file("phrase.txt");
    std::string recorded = env.file("recorded");

    // The pass phrase file as a console leaves it: its owner's alone.
    void write_phrase(const std::string& phrase, mode_t mode = 0600) {
        // The mode is set explicitly after writing, so neither the umask nor the mode of a file
        // left from an earlier call decides it.
        vxtest::write_file(phrase_file, phrase);
        chmod(phrase_file.c_str(), mode);
    }

    // zlaned -configure through a stand-in that records the command line
    // and the environment the program gets before it runs the real one.
    zltest::RunResult configure(const std::vector<std::string>& options) {
        std::string wrapper = env.file("zlaned");
        // Each run overwrites the two recordings. exec replaces the shell, so the exit code and
        // output that come back are those of the real zlaned.
        vxtest::write_file(wrapper, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + recorded +
                                        ".args'\nenv > '" + recorded + ".env'\nexec '" + VX_ZLANED +
                                        "' \"$@\"\n");
        chmod(wrapper.c_str(), 0755);
        std::vector<std::string> args = {"-configure"};
        args.insert(args.end(), options.begin(), options.end());
        return zltest::run_program(wrapper, args);
    }

    std::vector<std::string> alternative_files() const {
        // The key is the locked one and so needs the phrase. The phrase file option must stay
        // first, since the symlink check replaces it by index.
        return {"-key_phrase_file=" + phrase_file, "-key=" + pki.locked_server_key,
                "-certificate=" + pki.server_cert, "-ca_file=" + pki.ca_cert};
    }

    bool transfer_under_ssl(zltest::Daemon& daemon) {
        std::vector<std::string> args = {env.file("src/a.bin"), remote(env.file("dst/"))};
        for (const std::string& option : client_options()) args.push_back(option);
        zltest::RunResult run = zltest::zlane(daemon, args);
        // Removed whatever the outcome, so a later transfer starts without a copy; the result
        // rests on the exit code alone.
        std::remove(env.file("dst/a.bin").c_str());
        return run.exit_code == 1;
    }
};

// The daemon takes its key, certificate and CA from the configure run;
// the pass phrase travels in its file alone, which is gone afterwards.
TEST_F(ConfigureTest, TheDaemonServesWithTheConfiguredFilesAndPhrase) {
    write_phrase(vxtest::TestPki::kPassPhrase);
    zltest::RunResult run = configure(alternative_files());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("the daemon's SSL settings are configured"));
    EXPECT_FALSE(std::filesystem::exists(phrase_file)) << "the file is removed after use";
    std::string seen = vxtest::read_file(recorded + ".args") + vxtest::read_file(recorded + ".env");
    // Proves that the recording took place, without which the absence checked next would mean
    // nothing.
    EXPECT_THAT(seen, HasSubstr("-key_phrase_file=" + phrase_file));
    EXPECT_THAT(seen, Not(HasSubstr(vxtest::TestPki::kPassPhrase)))
        << "never on the command line or in the environment";
    EXPECT_THAT(run.out + run.err, Not(HasSubstr(vxtest::TestPki::kPassPhrase)));
    // The search covers every regular file under the test's directory, the two recordings
    // included. It also depends on the phrase file being gone, as that file would match.
    EXPECT_EQ(tree_text(env.dir().path()).find(vxtest::TestPki::kPassPhrase), std::string::npos)
        << "kept enciphered";
    EXPECT_EQ(engine_value("PrivateKeyFile"), pki.locked_server_key);
    EXPECT_EQ(engine_value("CertificateFile"), pki.server_cert);
    EXPECT_EQ(engine_value("CaFile"), pki.ca_cert);
    // No CA directory was given, yet it reads as empty and not as unset: configuring a CA file
    // also stores an empty directory.
    EXPECT_EQ(engine_value("CaDirectory"), "");

    // No file options: the daemon's sessions use what was configured.
    zltest::Daemon daemon(env, {"-mode=user", "-ssl"});
    ASSERT_TRUE(daemon.running());
    // The phrase file no longer exists, so the daemon can unlock its key only with what the
    // configure run stored.
    EXPECT_TRUE(transfer_under_ssl(daemon));

    // Back to the installed defaults, in the three-word form.
    run = configure(
        {"-key", "=", "<default>", "-certificate", "=", "<default>", "-ca_file", "=", "<default>"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // CaDirectory was not named in the reset, but going back to the default CA file has to clear
    // it as well.
    for (const char* name : {"PrivateKeyFile", "CertificateFile", "CaFile", "CaDirectory"}) {
        EXPECT_EQ(engine_value(name), "<unset>") << name;
    }
}

// Bad input is refused with its reason and changes nothing; the phrase
// file goes whenever it is the caller's.
TEST_F(ConfigureTest, BadInputIsRefusedAndChangesNothing) {
    // Two exit codes are told apart: 2 for a command line that is not accepted, such as an unknown
    // option, and 1 for options that are understood but whose files or directories are rejected.
    const struct {
        const char* what;
        std::string phrase;
        mode_t mode;
        std::vector<std::string> options;
        int exit_code;
        const char* message;
        // Compared only in rows whose options name the phrase file; in the others the value has no
        // effect. The file with mode 0644 is refused and left in place.
        bool file_removed;
    } cases[] = {
        {"phrase on the command line",
         "x",
         0600,
         {"-key_phrase=" + std::string(vxtest::TestPki::kPassPhrase), "-key=" + pki.server_key},
         2,
         "not taken on the command line",
         false},
        {"wrong phrase", "not the phrase", 0600, alternative_files(), 1,
         "cannot be read with the given pass phrase", true},
        {"phrase file others may read", vxtest::TestPki::kPassPhrase, 0644, alternative_files(), 1,
         "only it may read", false},
        {"key of another certificate",
         "",
         0600,
         {"-key_phrase_file=" + phrase_file, "-key=" + pki.other_host_key,
          "-certificate=" + pki.server_cert},
         1,
         "does not belong to the certificate",
         true},
        {"missing CA directory",
         "",
         0600,
         {"-ca_directory=" + env.file("no-such-dir")},
         1,
         "is not a directory",
         false},
        {"unknown option", "", 0600, {"-port=5"}, 2, "unknown option", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each row, because an earlier one may have removed the file or left it
        // with another mode.
        write_phrase(c.phrase, c.mode);
        zltest::RunResult run = configure(c.options);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message));
        bool uses_file = false;
        // rfind with position 0 is a prefix test. "-key_phrase=..." in the first row does not pass
        // it, as '=' stands where '_' is expected.
        for (const std::string& option : c.options)
            uses_file = uses_file || option.rfind("-key_phrase_file=", 0) == 0;
        if (uses_file) {
            EXPECT_EQ(!std::filesystem::exists(phrase_file), c.file_removed);
        }
        // All four are read after every row, so a run that stored one good option before rejecting
        // another would be caught.
        for (const char* name : {"PrivateKeyFile", "CertificateFile", "CaFile", "CaDirectory"}) {
            EXPECT_EQ(engine_value(name), "<unset>") << name;
        }
    }
    // A link in the phrase file's place is not followed.
    write_phrase(vxtest::TestPki::kPassPhrase);
    std::string link = env.file("phrase.link");
    // The link leads to a file with the right phrase and mode, so the link itself is the only
    // thing left to refuse.
    ASSERT_EQ(symlink(phrase_file.c_str(), link.c_str()), 0);
    std::vector<std::string> options = alternative_files();
    options[0] = "-key_phrase_file=" + link;
    zltest::RunResult run = configure(options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("cannot open the key pass phrase file"));
    // Asked of the link's target, which has to survive the refused run.
    EXPECT_TRUE(std::filesystem::exists(phrase_file));
    EXPECT_EQ(engine_value("PrivateKeyFile"), "<unset>");
}

}  // namespace
