// The pass phrase of the console's own client key: saved by the console,
// then deciphered by the client library for a console session that uses
// that key, against the real connection server on loopback. The keys are
// the development tree's TLS files.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/installation.h"

extern char** environ;

namespace {

// A kind the client library treats as a console (it reads the key's pass
// phrase from the machine's settings) and the server logs on without its
// scheduler, which this test does not run.
constexpr int kConsoleKind = 256;

int RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SslKeyPasswordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "only root writes the machine's settings";
        g_consoleGlobals.appType = kEditionQMT;
        std::string ssl = install_.path("config/SSL");
        std::filesystem::remove_all(ssl);
        ASSERT_EQ(RunProgram({VX_DEV_PKI, ssl}), 0);
        // The console's own key: the development client key, which is
        // locked under a pass phrase the console has to be told.
        std::string key = install_.path("pki/console_key.pem");
        std::filesystem::copy_file(ssl + "/qmt_client_key.pem", key);
        install_.write_ssl_conf("ssl_control.conf",
                                "[Client SSL Configuration]\n"
                                "Client Use alternative cert and key=TRUE\n"
                                "Client Certificate File=" +
                                    ssl + "/qmt_client_cert.pem\n" +
                                    "Client Private Key File=" + key + "\n");
        keytables_names_clean();
    }
    void TearDown() override { InitConsoleGlobals(); }

    // Connects a console session over TLS with the console's own key: 1
    // connected, 0 refused before or during the handshake.
    int Connect() {
        nodelink_session* session = nodelink_allocate_session(kConsoleKind);
        EXPECT_NE(session, nullptr) << err_get_error_msg();
        if (session == nullptr) return 0;
        nodelink_set_session_connect_info(session, "127.0.0.1", server_.port());
        nodelink_set_session_credentials(session, "root", nullptr, nullptr);
        nodelink_set_session_temp_dir(session, install_.path("temp").c_str());
        int connected = 0;
        if (nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr) == 1) {
            connected = nodelink_connect(session);
        }
        last_error_ = err_get_error_msg();
        if (connected == 1) nodelink_disconnect(session);
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
        return connected;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    std::string last_error_;
};

TEST_F(SslKeyPasswordTest, ASavedPassPhraseOpensTheConsolesOwnKey) {
    EXPECT_EQ(Connect(), 0);
    EXPECT_NE(last_error_.find("Failed to retrieve private key password"), std::string::npos)
        << last_error_;

    ASSERT_TRUE(SaveSslKeyPassword("not the phrase")) << err_get_error_msg();
    EXPECT_EQ(Connect(), 0) << "a wrong pass phrase opened the key";
    EXPECT_NE(last_error_.find("console_key.pem"), std::string::npos) << last_error_;

    ASSERT_TRUE(SaveSslKeyPassword("gulbroket")) << err_get_error_msg();
    EXPECT_EQ(Connect(), 1) << last_error_;
}

}  // namespace
