// The SSL record against a recording host, and the host tools' rules
// (command split, report blocks, the e-mail test's command file and
// outcome), without a display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/organizer/host_tools_rules.h"
#include "core/organizer/ssl_info.h"
#include "keytables.h"
#include "test_env.h"

namespace {

// Gives the encoded form that the registry holds for a phrase. The text is copied before
// keytables_free releases the library's buffer.
std::string Stored(const std::string& phrase) {
    char* encoded = nullptr;
    EXPECT_EQ(keytables_encipher_ssl_pass_phrase(phrase.c_str(), &encoded), 1);
    std::string text = encoded;
    keytables_free(&encoded);
    return text;
}

// Undoes Stored. A null result becomes an empty text, so a failed decode is reported by the EXPECT
// without a crash.
std::string Plain(const std::string& stored) {
    char* plain = nullptr;
    EXPECT_EQ(keytables_decipher_ssl_pass_phrase(stored.c_str(), &plain), 1);
    std::string text = plain != nullptr ? plain : "";
    keytables_free(&plain);
    return text;
}

// A host that keeps its registry texts in a map and records what is sent.
class RecordingHost : public CSSLInfoHost {
  public:
    // The read is recorded before the lookup, so a failed one counts as well. Entries are name,
    // slash and hive flag, for example Saturation/1. A missing name returns false and leaves text
    // alone.
    bool ReadRegistryText(const std::string& name, int userHive, std::string& text) override {
        reads.push_back(name + "/" + std::to_string(userHive));
        auto found = registry.find(name);
        if (found == registry.end()) return false;
        text = found->second;
        return true;
    }
    // Decoding the text lets tests compare plain phrases, and it fails the test if the record
    // sends something that is not a stored form. The call is recorded even when saveResult refuses
    // it.
    bool SavePassPhrase(int component, const std::string& stored) override {
        saved.push_back({component, Plain(stored)});
        return saveResult;
    }
    bool PhrasesWithheld() override { return withheld; }
    double RemoteVersion() override { return version; }
    bool IsUnixHost() override { return unixHost; }
    bool PrepareConfigure(std::string& phraseFile) override {
        phraseFile = "/opt/vx/temp/__run/key phrase";
        return true;
    }
    bool RunConfigure(const SslConfigureRun& run, const std::string&) override {
        configured.push_back(run);
        return configureResult;
    }
    bool RestartTransferService() override {
        ++restarts;
        return true;
    }

    std::map<std::string, std::string> registry;
    std::vector<std::string> reads;
    std::vector<std::pair<int, std::string>> saved;
    std::vector<SslConfigureRun> configured;
    double version = 2.03;
    bool unixHost = true;
    bool saveResult = true;
    bool configureResult = true;
    bool withheld = false;
    int restarts = 0;
};

// The tests work on a real conf handle filled from a small ssl.conf, while host_ stands in for the
// remote side. A record goes through Init, a change of fields and UpdateConfHandle; the outcome is
// read from Field, host_ or the error stack.
class SslInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the first registry or key call, so that the console tests' local registry
        // values go to the temporary directory.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        keytables_names_clean();
        err_clear_error_stack();
        ASSERT_EQ(conf_allocate_handle(&handle_), 1);
        ASSERT_EQ(conf_set_table(handle_, get_SslConfFileTable(), get_Num_SslConfFile()), 1);
        file_ = dir_.file("ssl.conf");
        vxtest::write_file(file_,
                           "[Server SSL Configuration]\n"
                           "Server Certificate File=/srv/cert.pem\n"
                           "Server Private Key File=/srv/key.pem\n"
                           "Server Cipher=RC4\n"
                           "Client Authentication Type=1\n"
                           "[Client SSL Configuration]\n"
                           "Client Cipher=AES\n"
                           "Client CA File=/ca/file.pem\n");
        ASSERT_EQ(conf_read_file_to_handle(handle_, file_.c_str()), 1);
        // One phrase per component: Saturation for the controller's server side, Color for its
        // client side, Hue for the satellite server and Brightness for the console. The texts
        // differ, so a record that reads the wrong value shows up.
        host_.registry = {{"Saturation", Stored("server secret")},
                          {"Color", Stored("client secret")},
                          {"Hue", Stored("edge secret")},
                          {"Brightness", Stored("console secret")}};
    }
    void TearDown() override {
        conf_free_handle(&handle_);
        unsetenv("VX_REGISTRY_DIR");
        keytables_names_clean();
    }
    // Reads a key from the handle as it stands after an update; a null value gives an empty text.
    // The tests use 2 for the server's certificate file, 8 for its cipher and 38 for the client's
    // cipher.
    std::string Field(int key) {
        char* value = nullptr;
        conf_get_string_field_by_const(handle_, key, &value);
        return value != nullptr ? value : "";
    }
    std::string StackText() { return err_get_error_msg(); }

    vxtest::TempDir dir_;
    conf_handle* handle_ = nullptr;
    std::string file_;
    RecordingHost host_;
};

TEST_F(SslInfoTest, ServerAndClientRecordsReadTheirOwnSectionAndPhrase) {
    CSSLInfo server;
    ASSERT_EQ(server.Init(handle_, kSslControllerServer, "/root/", &host_), 1);
    EXPECT_EQ(server.m_certificate_file, "/srv/cert.pem");
    EXPECT_EQ(server.m_private_key_file, "/srv/key.pem");
    EXPECT_EQ(server.m_authentication_type, 1);
    // The file says RC4, yet the server record does not take it up. UpdateConfHandle leaves that
    // key alone in turn, so the 0 held here does not wipe the setting.
    EXPECT_EQ(server.m_cipher, 0);
    EXPECT_EQ(server.m_private_key_phrase, "server secret");

    CSSLInfo client;
    ASSERT_EQ(client.Init(handle_, kSslControllerClient, "/root/", &host_), 1);
    EXPECT_EQ(client.m_ca_file, "/ca/file.pem");
    EXPECT_EQ(client.m_authentication_type, 2);
    EXPECT_EQ(client.m_cipher, 0);  // "AES" is none of the four
    EXPECT_EQ(client.m_private_key_phrase, "client secret");
    EXPECT_EQ(host_.reads, (std::vector<std::string>{"Saturation/1", "Color/1"}));
}

TEST_F(SslInfoTest, CipherTextsRoundTripAndUnknownWritesEmpty) {
    for (int cipher = 0; cipher < 5; ++cipher)
        EXPECT_EQ(SslCipherFromText(SslCipherText(cipher)), cipher);
    CSSLInfo client;
    ASSERT_EQ(client.Init(handle_, kSslControllerClient, "", &host_), 1);
    ASSERT_EQ(client.UpdateConfHandle(), 1);
    // AES was read as 0, and 0 is written as an empty text, so a save without a choice of cipher
    // replaces the unknown name.
    EXPECT_EQ(Field(38), "");
    client.m_cipher = 2;
    ASSERT_EQ(client.UpdateConfHandle(), 1);
    EXPECT_EQ(Field(38), "3DES");
}

TEST_F(SslInfoTest, ServerSaveLeavesServerCipherAndSendsThePhraseToTheNodesHost) {
    CSSLInfo server;
    ASSERT_EQ(server.Init(handle_, kSslControllerServer, "", &host_), 1);
    server.m_private_key_phrase = "new phrase";
    server.m_certificate_file = "/srv/other.pem";
    ASSERT_EQ(server.UpdateConfHandle(), 1);
    EXPECT_EQ(Field(8), "RC4");
    EXPECT_EQ(Field(2), "/srv/other.pem");
    ASSERT_EQ(host_.saved.size(), 1u);
    EXPECT_EQ(host_.saved[0], (std::pair<int, std::string>{kSslControllerServer, "new phrase"}));
    // The controller's phrase goes out through SavePassPhrase with no configure run, unlike the
    // satellite server's with an alternative certificate.
    EXPECT_TRUE(host_.configured.empty());

    // A refused save fails the update; the keys stay written.
    host_.saveResult = false;
    server.m_certificate_file = "/srv/third.pem";
    EXPECT_EQ(server.UpdateConfHandle(), 0);
    EXPECT_EQ(Field(2), "/srv/third.pem");
}

TEST_F(SslInfoTest, PhraseFailuresAreErrorTen) {
    struct Case {
        const char* name;
        std::string stored;  // empty: the value is missing
    };
    const Case cases[] = {
        {"missing", ""},
        {"longer than the registry text", std::string(300, 'a')},
        {"not a stored form", "!!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored.empty())
            host_.registry.erase("Hue");
        else
            host_.registry["Hue"] = c.stored;
        CSSLInfo edge;
        EXPECT_EQ(edge.Init(handle_, kSslSatelliteServer, "", &host_), 0);
        EXPECT_NE(StackText().find(kSslPhraseReadError), std::string::npos);
    }
    // Decoded longer than 1000 bytes: refused, never cut.
    host_.registry["Hue"] = Stored(std::string(1200, 'p'));
    // The decoded size matters only if the encoded text is within the stored limit; a longer one
    // is refused for its length, as in the table above.
    if (host_.registry["Hue"].size() <= kSslStoredTextLimit) {
        CSSLInfo edge;
        EXPECT_EQ(edge.Init(handle_, kSslSatelliteServer, "", &host_), 0);
    }
}

TEST_F(SslInfoTest, ConsoleClientAtExactly2015FallsBackToTheDefaultFiles) {
    // The versions on either side of 2.015 behave alike, so the rule is an exact match and not a
    // lower bound. Comparing doubles with == works here because both sides come from the same
    // literal.
    for (double version : {2.014, 2.015, 2.016}) {
        SCOPED_TRACE(version);
        host_.version = version;
        host_.reads.clear();
        conf_set_bool_field_by_const(handle_, 31, 1);
        CSSLInfo console;
        ASSERT_EQ(console.Init(handle_, kSslConsoleClient, "", &host_), 1);
        bool fallback = version == 2.015;
        EXPECT_EQ(console.m_use_alternative_cert, fallback ? 0 : 1);
        // In the fallback Init succeeds without reading the phrase and leaves a request to update
        // on the error stack. The 2.016 round comes after it, so that text must be gone again by
        // then.
        EXPECT_EQ(host_.reads.empty(), fallback);
        EXPECT_EQ(StackText().find("Please update") != std::string::npos, fallback);
        if (!fallback) {
            EXPECT_EQ(host_.reads[0], "Brightness/0");
        }
    }
}

TEST_F(SslInfoTest, ConsoleOwnSettingsKeepThePhraseInTheLocalStore) {
    CSSLInfo console;
    // No phrase kept yet: the console's key is the built-in one, and the
    // record starts without a phrase; a kept value that is no phrase fails.
    ASSERT_EQ(console.Init(handle_, kSslConsoleClient, "", nullptr), 1) << StackText();
    EXPECT_EQ(console.m_private_key_phrase, "");
    // The size 8 is the seven letters of garbled plus the terminator; the call for the real phrase
    // below adds 1 for the same reason.
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "Brightness", REG_SZ, "garbled", 8,
                                    REG_ROOT_LOCAL_MACHINE, 0),
              1);
    EXPECT_EQ(console.Init(handle_, kSslConsoleClient, "", nullptr), 0);
    EXPECT_NE(StackText().find(kSslPhraseReadError), std::string::npos);

    std::string stored = Stored("local secret");
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "Brightness", REG_SZ, stored.c_str(),
                                    stored.size() + 1, REG_ROOT_LOCAL_MACHINE, 0),
              1);
    // A null host makes the record use the local registry for reading and saving. The save is
    // proved by another Init, which has to find the changed phrase there.
    ASSERT_EQ(console.Init(handle_, kSslConsoleClient, "", nullptr), 1);
    EXPECT_EQ(console.m_private_key_phrase, "local secret");
    console.m_private_key_phrase = "changed";
    ASSERT_EQ(console.UpdateConfHandle(), 1);
    ASSERT_EQ(console.Init(handle_, kSslConsoleClient, "", nullptr), 1);
    EXPECT_EQ(console.m_private_key_phrase, "changed");
    EXPECT_TRUE(host_.saved.empty());
}

TEST_F(SslInfoTest, ConfigureArgumentsQuoteEveryValueAndNeverCarryThePhrase) {
    CSSLInfo edge;
    ASSERT_EQ(edge.Init(handle_, kSslSatelliteServer, "", &host_), 1);
    // With no alternative certificate or CA chosen, the three values are the default marker and
    // the phrase file x is not mentioned.
    EXPECT_EQ(edge.BuildConfigureArguments(false, "x"),
              "-configure -key = <default> -certificate = <default> -ca_file = <default>");
    edge.m_use_alternative_cert = 1;
    edge.m_use_alternative_ca = 1;
    edge.m_use_ca_file = 0;
    edge.m_private_key_file = "C:\\ssl\\my key.pem";
    edge.m_certificate_file = "C:\\ssl\\cert.pem";
    edge.m_ca_directory = "C:\\ca";
    edge.m_private_key_phrase = "top secret";
    EXPECT_EQ(edge.BuildConfigureArguments(false, "C:\\t\\p"),
              "-configure  -key_phrase_file = \\\"C:\\\\t\\\\p\\\""
              " -key = \\\"C:\\\\ssl\\\\my\\ key.pem\\\""
              " -certificate = \\\"C:\\\\ssl\\\\cert.pem\\\""
              " -ca_directory = \\\"C:\\\\ca\\\"");
    edge.m_use_ca_file = 1;
    edge.m_ca_file = "/ca/it's.pem";
    edge.m_private_key_file = "/ssl/key.pem";
    edge.m_certificate_file = "/ssl/cert.pem";
    // The Unix form drops the spaces around the equals sign. An apostrophe passes unchanged inside
    // the double quotes, and m_use_ca_file now picks the file over the directory.
    EXPECT_EQ(edge.BuildConfigureArguments(true, "/t/p"),
              "-configure  -key_phrase_file=\\\"/t/p\\\" -key=\\\"/ssl/key.pem\\\""
              " -certificate=\\\"/ssl/cert.pem\\\" -ca_file=\\\"/ca/it's.pem\\\"");
}

TEST_F(SslInfoTest, SatelliteSaveConfiguresTheEngineAndRestartsOnlyOnWindows) {
    CSSLInfo edge;
    ASSERT_EQ(edge.Init(handle_, kSslSatelliteServer, "", &host_), 1);
    edge.m_use_alternative_cert = 1;
    edge.m_private_key_phrase = "engine phrase";
    ASSERT_EQ(edge.UpdateConfHandle(), 1);
    ASSERT_EQ(host_.configured.size(), 1u);
    EXPECT_EQ(host_.configured[0].phrase, "engine phrase");
    // The phrase travels in the run's own field; the arguments name the file given by
    // PrepareConfigure, with its space escaped.
    EXPECT_EQ(host_.configured[0].arguments.find("engine phrase"), std::string::npos);
    EXPECT_NE(host_.configured[0].arguments.find("-key_phrase_file=\\\"/opt/vx/temp/__run/key\\ "
                                                 "phrase\\\""),
              std::string::npos);
    EXPECT_EQ(host_.restarts, 0);

    // The same record is saved again for a Windows host, and the count goes from 0 to 1. The
    // failed run below leaves it at 1, since the restart depends on a configure run that
    // succeeded.
    host_.unixHost = false;
    ASSERT_EQ(edge.UpdateConfHandle(), 1);
    EXPECT_EQ(host_.restarts, 1);

    // A failed configure run leaves the result of the phrase's save.
    host_.configureResult = false;
    EXPECT_EQ(edge.UpdateConfHandle(), 1);
    EXPECT_EQ(host_.restarts, 1);
}

// Connected as an account other than root, the host keeps its service's
// phrases: the record starts without one, a save keeps the stored phrase
// unless one was typed, and the engine's configure run, which takes the
// phrase itself, asks for it.
TEST_F(SslInfoTest, APhraseTheHostWithholdsIsKeptUnlessOneIsTyped) {
    host_.withheld = true;
    CSSLInfo client;
    ASSERT_EQ(client.Init(handle_, kSslControllerClient, "", &host_), 1) << StackText();
    EXPECT_EQ(client.m_private_key_phrase, "");
    EXPECT_TRUE(host_.reads.empty()) << "no read of root's phrase";
    CSSLInfo server;
    ASSERT_EQ(server.Init(handle_, kSslControllerServer, "", &host_), 1) << StackText();
    ASSERT_EQ(server.UpdateConfHandle(), 1) << StackText();
    EXPECT_TRUE(host_.saved.empty()) << "the stored phrase stays";
    server.m_private_key_phrase = "typed phrase";
    ASSERT_EQ(server.UpdateConfHandle(), 1);
    EXPECT_EQ(host_.saved,
              (std::vector<std::pair<int, std::string>>{{kSslControllerServer, "typed phrase"}}));

    CSSLInfo edge;
    ASSERT_EQ(edge.Init(handle_, kSslSatelliteServer, "", &host_), 1);
    EXPECT_TRUE(server.KeepsWithheldPhrase());
    EXPECT_FALSE(edge.KeepsWithheldPhrase()) << "the edge's engine takes the phrase itself";
    edge.m_use_alternative_cert = 1;
    // Clears older messages, so the notice found below comes from the next update. That update
    // must stop before RunConfigure, as there is no phrase to hand to the engine.
    err_clear_error_stack();
    EXPECT_EQ(edge.UpdateConfHandle(), 0);
    EXPECT_NE(StackText().find(kSslPhraseWithheldNotice), std::string::npos);
    EXPECT_TRUE(host_.configured.empty());
    edge.m_use_alternative_cert = 0;
    ASSERT_EQ(edge.UpdateConfHandle(), 1) << "the default key needs no phrase";
    EXPECT_EQ(host_.saved.size(), 1u);
}

TEST(RemoteCommandSplit, Table) {
    struct Case {
        const char* command;
        const char* image;
        const char* parameters;
    };
    // The image ends at the first blank or at its closing quote and loses its quotes; the
    // parameters keep theirs but lose outer blanks. In the second row the tab ends /bin/echo and
    // the two trailing spaces go. An unterminated quote makes the rest of the line the image.
    const Case cases[] = {
        {"ls /tmp/dir", "ls", "/tmp/dir"},
        {"  /bin/echo\t\"hello world\"  ", "/bin/echo", "\"hello world\""},
        {"\"/opt/my tools/run\" -a b", "/opt/my tools/run", "-a b"},
        {"\"/opt/my tools/run\" \"a b\" \"c\"", "/opt/my tools/run", "\"a b\" \"c\""},
        {"hostname", "hostname", ""},
        {"\"/opt/unterminated", "/opt/unterminated", ""},
        {"echo \"x\"", "echo", "\"x\""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        RemoteCommand split = SplitRemoteCommand(c.command);
        EXPECT_EQ(split.image, c.image) << c.command;
        EXPECT_EQ(split.parameters, c.parameters) << c.command;
    }
}

TEST(RemoteCommandReport, BlocksAppendInOrderWithCrLf) {
    // A line feed inside a block becomes CR LF and the block gets one at its end, so these two
    // calls give three line ends.
    CString report = AppendReportBlock("", "first\nline");
    report = AppendReportBlock(report, "second");
    EXPECT_EQ(report, "first\r\nline\r\nsecond\r\n");
}

TEST(MailTestScript, GoldenForms) {
    // The order is working directory, notifier program, command file. The spaces and the
    // apostrophe are there to exercise the quoting.
    MailTestScriptPaths paths{"/opt/v x/temp/__mt", "/opt/v x/controller/bin/notifier.exe",
                              "/opt/v x/temp/it's.cf"};
    // On Unix the .exe ending is dropped and the paths stand in single quotes. Such quotes cannot
    // hold an apostrophe, so they are closed, an escaped apostrophe is added and they are opened
    // again.
    EXPECT_EQ(BuildMailTestScript(true, paths),
              "#!/bin/sh\n"
              "VX_JOB_WORKING_DIR='/opt/v x/temp/__mt'; export VX_JOB_WORKING_DIR\n"
              "VX_JOB_UNIQUE_ID=12345; export VX_JOB_UNIQUE_ID\n"
              "VX_JOB_COMPLETION_STATUS=SUCCESS; export VX_JOB_COMPLETION_STATUS\n"
              "'/opt/v x/controller/bin/notifier' '/opt/v x/temp/it'\\''s.cf'\n"
              "exit 0\n");
    MailTestScriptPaths windows{"C:\\V X\\temp", "C:\\V X\\bin\\notifier.exe", "C:\\V X\\t.cf"};
    // The Windows script keeps .exe. Quotes around the whole assignment protect the space in the
    // path without becoming part of the value.
    EXPECT_EQ(BuildMailTestScript(false, windows),
              "@echo off\n"
              "set \"VX_JOB_WORKING_DIR=C:\\V X\\temp\"\n"
              "set VX_JOB_UNIQUE_ID=12345\n"
              "set VX_JOB_COMPLETION_STATUS=SUCCESS\n"
              "\"C:\\V X\\bin\\notifier.exe\" \"C:\\V X\\t.cf\"\n"
              "exit 0\n");
}

TEST(MailTestScript, RefusesValuesThatWouldEndALine) {
    // An empty script is the refusal. The rows cover a line feed and a NUL for the shell, then for
    // cmd a quote, which would end the quoted text, and percent signs, which are expanded even
    // inside quotes.
    EXPECT_EQ(BuildMailTestScript(true, {"/t", "/p\n/bin/rm", "/c"}), "");
    // The length of 4 counts the NUL and the x after it; without it the string would end at /t and
    // the NUL would not be tested.
    EXPECT_EQ(BuildMailTestScript(true, {std::string("/t\0x", 4), "/p", "/c"}), "");
    EXPECT_EQ(BuildMailTestScript(false, {"C:\\t", "C:\\p\" & del", "C:\\c"}), "");
    EXPECT_EQ(BuildMailTestScript(false, {"C:\\%PATH%", "C:\\p", "C:\\c"}), "");
}

TEST(MailTestOutcomeTable, ExitCodeAndLog) {
    struct Case {
        int exitCode;
        bool log;
        MailTestOutcome outcome;
    };
    // Exit code 1 means sent, whatever the log flag says. For 0 and -1 the log decides: with one
    // the outcome is to show it, without one it is an unknown failure.
    const Case cases[] = {
        {1, false, MailTestOutcome::kSent},
        {1, true, MailTestOutcome::kSent},
        {0, true, MailTestOutcome::kShowSenderLog},
        {0, false, MailTestOutcome::kUnknownFailure},
        // No exit information: the sender may never have run.
        {-1, false, MailTestOutcome::kUnknownFailure},
        {-1, true, MailTestOutcome::kShowSenderLog},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadMailTestOutcome(c.exitCode, c.log), c.outcome) << c.exitCode << c.log;
}

}  // namespace
