// Express and file-sync clients: after the connect answer their
// connection belongs to the program that serves the session, started as
// the connected user with the socket; a failed express session's error
// file reaches the client as element 23 before the connection ends.
#include <sys/socket.h>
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
namespace fs = std::filesystem;

class HandOverTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    vxtest::TempDir files;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        // The file-sync program lies in the J5 installation.
        std::string j5 = install.path("j5");
        ASSERT_EQ(
            new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "RootDir", REG_SZ, j5.c_str(),
                                  static_cast<uint32_t>(j5.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
            1);
        keytables_names_clean();
        // The express program is played by a fixture; the file-sync
        // program is the installed one.
        std::pair<const char*, const char*> programs[] = {
            {keytables_get_express_image_name(), SESSION_FIXTURE},
            {keytables_get_filesync_image_name(), FILESYNCER},
        };
        for (const auto& [image, program] : programs) {
            ASSERT_NE(image, nullptr);
            fs::create_directories(fs::path(image).parent_path());
            fs::create_symlink(program, image);
        }
        server = std::make_unique<hubtest::Server>();
    }

    // Connects as a client of the kind and reads the connect answer.
    std::unique_ptr<Client> connect(int32_t appl_id, const std::string& user = "root") {
        auto client = std::make_unique<Client>(server->port());
        client->set_temp_dir(files.path());
        Request request;
        hubtest::connect_request(request, appl_id, user, nullptr);
        Answer answer;
        EXPECT_TRUE(client->exchange(request, answer));
        answer.expect_ok();
        return client;
    }

    static int socket_of(Client& client) {
        int socket = -1;
        cv_net_get_socket(client.net(), &socket);
        return socket;
    }
    static std::string read_line(int socket) {
        std::string line;
        char c = 0;
        while (read(socket, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    static void say(int socket, const std::string& line) {
        std::string text = line + "\n";
        ASSERT_EQ(write(socket, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    static bool closed(int socket) {
        char c = 0;
        return read(socket, &c, 1) == 0;
    }
};

TEST_F(HandOverTest, TheProgramServesTheSessionOnTheConnection) {
    auto client = connect(16);
    int socket = socket_of(*client);
    EXPECT_EQ(read_line(socket), "served VXE_SERVER params= uid=0 attachments=yes");
    say(socket, "done");
    EXPECT_TRUE(closed(socket)) << "the connection ends with the program";
}

// This host serves no file synchronisation: the file-sync program takes
// the handed connection and ends it at once, saying so in its trace.
TEST_F(HandOverTest, TheFileSyncProgramTakesTheConnectionAndEndsIt) {
    std::string trace = files.file("filesync.log");
    install.write_server_conf("File Sync Debug Mask=FILESYNCER\nFile sync Debug File=" + trace +
                              "\n");
    auto client = connect(1024);
    EXPECT_TRUE(closed(socket_of(*client))) << "the client learns at once the session is over";
    ASSERT_TRUE(server->wait_idle(60000));
    EXPECT_THAT(vxtest::read_file(trace),
                HasSubstr("closed: no file synchronisation is served on this host"));
}

TEST_F(HandOverTest, AFailedExpressSessionSendsItsErrorsOnce) {
    auto client = connect(16);
    int socket = socket_of(*client);
    ASSERT_THAT(read_line(socket), HasSubstr("served VXE_SERVER"));
    say(socket, "fail");
    cvm_message* message = nullptr;
    ASSERT_EQ(cvm_allocate_handle(&message), 1);
    ASSERT_EQ(cvm_recv(message, client->net()), 1) << err_get_error_msg();
    int16_t code = 0;
    char* text = nullptr;
    ASSERT_EQ(cvm_get_code(message, &code), 1);
    EXPECT_EQ(code, 23);
    ASSERT_EQ(cvm_get_string(message, &text), 1);
    EXPECT_STREQ(text, "a\nb") << "the empty line and the last line end are dropped";
    cv_free(&text);
    cvm_free_handle(&message);
    EXPECT_TRUE(closed(socket));
    for (const auto& entry : fs::directory_iterator(install.path("logs"))) {
        EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr("express")))
            << "the error file is deleted once sent";
    }

    // Without an error file nothing is sent: the connection just closes.
    auto quiet = connect(16);
    int quiet_socket = socket_of(*quiet);
    read_line(quiet_socket);
    say(quiet_socket, "fail-quietly");
    EXPECT_TRUE(closed(quiet_socket));
}

TEST_F(HandOverTest, TheProgramRunsAsTheConnectedUser) {
    hubtest::TestUser user{"vxhand"};
    if (!user.made()) GTEST_SKIP() << "a second user is made as root";
    auto client = connect(16, user.name());
    int socket = socket_of(*client);
    EXPECT_THAT(read_line(socket), HasSubstr("uid=" + std::to_string(user.uid())));
    say(socket, "done");
    EXPECT_TRUE(closed(socket));
}

TEST_F(HandOverTest, ATlsSessionIsNotHandedOver) {
    Client client(server->port());
    Request hello;
    hello.code(5).code(52).integer(120, 16).integer(103, 1);
    Answer greeted;
    ASSERT_TRUE(client.exchange(hello, greeted));
    ASSERT_TRUE(client.start_tls(install.pki())) << err_get_error_msg();
    Request request;
    hubtest::connect_request(request, 16, "root", nullptr);
    Answer answer;
    ASSERT_TRUE(client.exchange(request, answer));
    std::string failure;
    ASSERT_TRUE(answer.failed(&failure));
    EXPECT_THAT(failure, HasSubstr("plain connections only"));
}

}  // namespace
