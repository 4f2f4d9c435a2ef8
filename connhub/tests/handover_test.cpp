// Express and file-sync clients: after the connect answer their
// connection belongs to the program that serves the session, started as
// the connected user with the socket; a failed express session's error
// file reaches the client as element 23 before the connection ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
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
        install.set_j5_root("j5");
        // The express program is played by a fixture; the file-sync
        // program is the installed one.
        hubtest::Installation::place_programs({
            {keytables_get_express_image_name(), SESSION_FIXTURE},
            {keytables_get_filesync_image_name(), FILESYNCER},
        });
        server = std::make_unique<hubtest::Server>();
    }

    // Connects as a client of the kind, under TLS when asked, and reads the
    // connect answer.
    std::unique_ptr<Client> connect(int32_t appl_id, bool tls = false,
                                    const std::string& user = "root") {
        Answer answer;
        auto client = try_connect(appl_id, tls, user, &answer);
        answer.expect_ok();
        return client;
    }
    // The same, leaving the answer to the caller; a plain client says no
    // hello, as the client library does.
    std::unique_ptr<Client> try_connect(int32_t appl_id, bool tls, const std::string& user,
                                        Answer* answer) {
        auto client = std::make_unique<Client>(server->port());
        client->set_temp_dir(files.path());
        if (tls) {
            Request hello;
            hello.code(5).code(52).integer(120, appl_id).integer(103, 1);
            Answer greeted;
            EXPECT_TRUE(client->exchange(hello, greeted));
            EXPECT_TRUE(client->start_tls(install.pki())) << err_get_error_msg();
        }
        Request request;
        hubtest::connect_request(request, appl_id, user, nullptr);
        EXPECT_TRUE(client->exchange(request, *answer));
        return client;
    }

    // The program's line protocol, on the connection as the client sees it
    // (through the TLS session when there is one).
    static std::string read_line(Client& client) {
        std::string line;
        char c = 0;
        int count = 0;
        while (cv_net_recv(client.net(), &c, 1, &count) == 1 && count == 1 && c != '\n') line += c;
        return line;
    }
    static void say(Client& client, const std::string& line) {
        std::string text = line + "\n";
        ASSERT_EQ(cv_net_send(client.net(), text.data(), static_cast<int>(text.size()), nullptr),
                  1);
    }
    static bool closed(Client& client) {
        char c = 0;
        int count = 0;
        return cv_net_recv(client.net(), &c, 1, &count) == 0 || count <= 0;
    }
};

TEST_F(HandOverTest, TheProgramServesTheSessionOnTheConnection) {
    for (bool tls : {false, true}) {
        // Under TLS the session stays with the server, which relays it.
        SCOPED_TRACE(tls ? "under TLS" : "plain");
        auto client = connect(16, tls);
        EXPECT_EQ(read_line(*client), "served VXE_SERVER params= uid=0 attachments=yes");
        say(*client, "done");
        EXPECT_TRUE(closed(*client)) << "the connection ends with the program";
    }
}

// Streams larger than the relay's buffers pass whole and in order both
// ways, one after the other on the same session, and the program still
// sees the client's end once the client is done.
TEST_F(HandOverTest, LargeStreamsPassBothWaysInOrder) {
    auto hash_of = [](const std::string& bytes) {
        uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
        return std::string(text);
    };
    const size_t sizes[] = {0, 1, (3u << 20) + 17, 9u << 20};
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "under TLS" : "plain");
        auto client = connect(16, tls);
        ASSERT_THAT(read_line(*client), HasSubstr("served VXE_SERVER"));
        for (size_t size : sizes) {
            SCOPED_TRACE(size);
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 509);
            say(*client, "count " + std::to_string(size));
            // In pieces of several sizes, as the express client sends.
            for (size_t at = 0, piece = 1; at < size; at += piece, piece = piece * 3 + 1) {
                piece = std::min(piece, size - at);
                ASSERT_EQ(cv_net_send(client->net(), bytes.data() + at, static_cast<int>(piece),
                                      nullptr),
                          1);
            }
            EXPECT_EQ(read_line(*client), "got " + std::to_string(size) + " " + hash_of(bytes));

            say(*client, "send " + std::to_string(size));
            std::string back(size, '\0');
            int count = 0;
            if (size > 0) {
                ASSERT_EQ(cv_net_recv(client->net(), back.data(), static_cast<int>(size), &count),
                          1);
            }
            for (size_t i = 0; i < size; ++i) {
                if (back[i] != static_cast<char>(i * 7 + i / 251)) {
                    ADD_FAILURE() << "byte " << i << " differs";
                    break;
                }
            }
            EXPECT_EQ(read_line(*client), "sent");
        }
        say(*client, "done");
        EXPECT_TRUE(closed(*client)) << "the connection ends with the program";
    }
}

// This host serves no file synchronisation: the file-sync program takes
// the handed connection (relayed under TLS) and ends it at once, saying so
// in its trace, which the setting names in the logs folder.
TEST_F(HandOverTest, TheFileSyncProgramTakesTheConnectionAndEndsIt) {
    std::string named = files.file("filesync.log");
    std::string trace = install.path("logs/filesync.log");
    install.write_server_conf("File Sync Debug Mask=FILESYNCER\nFile sync Debug File=" + named +
                              "\n");
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "under TLS" : "plain");
        auto client = connect(1024, tls);
        EXPECT_TRUE(closed(*client)) << "the client learns at once the session is over";
    }
    ASSERT_TRUE(server->wait_idle(60000));
    EXPECT_THAT(vxtest::read_file(trace),
                HasSubstr("closed: no file synchronisation is served on this host"));
    EXPECT_FALSE(fs::exists(named));
}

TEST_F(HandOverTest, AFailedExpressSessionSendsItsErrorsOnce) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "under TLS" : "plain");
        auto client = connect(16, tls);
        ASSERT_THAT(read_line(*client), HasSubstr("served VXE_SERVER"));
        say(*client, "fail");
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
        EXPECT_TRUE(closed(*client));
        for (const auto& entry : fs::directory_iterator(install.path("logs"))) {
            EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr("express")))
                << "the error file is deleted once sent";
        }
    }

    // Without an error file nothing is sent: the connection just closes.
    auto quiet = connect(16);
    read_line(*quiet);
    say(*quiet, "fail-quietly");
    EXPECT_TRUE(closed(*quiet));
}

// Each kind's TLS policy holds for the session handed over, whether or not
// a hello came first: a client that skips it gets no express or file-sync
// session over plain TCP where TLS is required.
TEST_F(HandOverTest, TheSessionKindsTlsPolicyHoldsWithoutAHello) {
    struct Case {
        const char* settings;
        int32_t appl_id;
        bool tls;
        bool served;
    } cases[] = {
        {"Express Use SSL=0\n", 16, false, false}, {"Express Use SSL=0\n", 16, true, true},
        {"Express Use SSL=1\n", 16, false, true},  {"FS SSL=0\n", 1024, false, false},
        {"FS SSL=0\n", 1024, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.tls ? " under TLS" : " plain"));
        install.write_server_conf(c.settings);
        Answer answer;
        auto client = try_connect(c.appl_id, c.tls, "root", &answer);
        std::string text;
        if (!c.served) {
            ASSERT_TRUE(answer.failed(&text));
            EXPECT_THAT(text, HasSubstr("only ssl session is allowed"));
            continue;
        }
        ASSERT_FALSE(answer.failed(&text)) << text;
        if (c.appl_id == 16) {
            EXPECT_THAT(read_line(*client), HasSubstr("served VXE_SERVER"));
            say(*client, "done");
        }
        EXPECT_TRUE(closed(*client));
    }
}

// A hello for a kind that may go plain does not open the way for another
// kind's connect on the same connection.
TEST_F(HandOverTest, AnEarlierHelloForAnotherKindChangesNothing) {
    install.write_server_conf("Express Use SSL=0\nCore SSL=1\n");
    Client client(server->port());
    Request hello;
    hello.code(5).code(52).integer(120, 128).integer(103, 0);
    Answer greeted;
    ASSERT_TRUE(client.exchange(hello, greeted));
    greeted.expect_ok();
    Request request;
    hubtest::connect_request(request, 16, "root", nullptr);
    Answer answer;
    ASSERT_TRUE(client.exchange(request, answer));
    std::string text;
    ASSERT_TRUE(answer.failed(&text));
    EXPECT_THAT(text, HasSubstr("only ssl session is allowed"));
}

TEST_F(HandOverTest, TheProgramRunsAsTheConnectedUser) {
    hubtest::TestUser user{"vxhand"};
    if (!user.made()) GTEST_SKIP() << "a second user is made as root";
    auto client = connect(16, false, user.name());
    EXPECT_THAT(read_line(*client), HasSubstr("uid=" + std::to_string(user.uid())));
    say(*client, "fail");
    // The error file in the service's logs directory was the user's to write.
    cvm_message* message = nullptr;
    ASSERT_EQ(cvm_allocate_handle(&message), 1);
    ASSERT_EQ(cvm_recv(message, client->net()), 1) << err_get_error_msg();
    int16_t code = 0;
    ASSERT_EQ(cvm_get_code(message, &code), 1);
    EXPECT_EQ(code, 23);
    cvm_free_handle(&message);
    EXPECT_TRUE(closed(*client));
}

}  // namespace
