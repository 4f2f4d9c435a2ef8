// The change password utility as a member of AdminGroup who is not root
// starts it through the connection server: the built utility runs as root,
// and whatever the member words into the request's values, root acts on no
// file of the member's choosing with its own rights. The member comes from
// its own socket without a password and as a remote peer with it.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"

namespace {

namespace fs = std::filesystem;
using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char kRootsBytes[] = "root's own bytes\n";
constexpr const char kSecretLine[] = "root:$6$vx-shadow-line$Zq:19000:0:99999:7:::";

enum class Logon { kOwnSocket, kRemotePeer };

std::string logon_name(Logon logon) {
    return logon == Logon::kOwnSocket ? "own socket" : "remote peer";
}

class PasswordUtilityAsMember : public ::testing::Test {
  protected:
    hubtest::Installation install;
    hubtest::TestGroup admins{"vxpwg"};
    std::unique_ptr<hubtest::TestUser> member;
    std::unique_ptr<hubtest::Server> server;
    vxtest::TempDir files;
    std::string theirs;  // the member's folder
    std::string roots;   // root's folder, as /etc is
    std::string params;

    void SetUp() override {
        if (!admins.made()) GTEST_SKIP() << "the accounts are made only as root";
        member = std::make_unique<hubtest::TestUser>("vxpwm", admins.name());
        ASSERT_TRUE(member->made());
        install.set_setting("AdminGroup", admins.name());
        place_utility();
        server = std::make_unique<hubtest::Server>();
        chmod(files.path().c_str(), 0755);
        theirs = files.file("theirs");
        fs::create_directories(theirs);
        ASSERT_EQ(chown(theirs.c_str(), member->uid(), group()), 0);
        roots = files.file("roots");
        fs::create_directories(roots);
        chmod(roots.c_str(), 0755);
        vxtest::write_file(target(), kRootsBytes);
        chmod(target().c_str(), 0644);
        vxtest::write_file(secret(), std::string(kSecretLine) + "\n");
        chmod(secret().c_str(), 0600);
        params = theirs + "/params.cf";
        write_params(params);
        ASSERT_EQ(chown(params.c_str(), member->uid(), group()), 0);
    }

    // The built utility and the libraries it binds, as installed.
    void place_utility() {
        hubtest::Installation::place_programs({{install.path("utilities/credrotator").c_str(),
                                                std::string(VX_TOOLS_BIN_DIR) + "/credrotator"}});
        for (const char* library : {"libbaselib.so", "libkeytables.so", "libplantables.so",
                                    "libcredtools.so", "libcredrotator.so"})
            fs::create_symlink(std::string(VX_TOOLS_LIB_DIR) + "/" + library,
                               install.path(std::string("common/") + library));
        fs::create_symlink(std::string(VX_TOOLS_LIB_DIR) + "/libjobplanner.so",
                           install.path("controller/scheduler/bin/libjobplanner.so"));
    }

    static void write_params(const std::string& path) {
        conf_handle* handle = nullptr;
        ASSERT_TRUE(conf_allocate_handle(&handle));
        conf_set_table(handle, GetVxUpdatePasswdTable(), GetVxUpdatePasswdNum());
        char host[] = "hosta";
        char* hosts[] = {host, nullptr};
        conf_set_ml_string_field_by_const(handle, 1, hosts, nullptr);
        conf_set_string_field_by_const(handle, 2, "someone");
        conf_set_string_field_by_const(handle, 4, "Old-Pw");
        conf_set_string_field_by_const(handle, 5, "New-Pw");
        EXPECT_TRUE(conf_write(handle, path.c_str())) << err_get_error_msg();
        conf_free_handle(&handle);
    }

    gid_t group() const {
        passwd* entry = getpwuid(member->uid());
        return entry != nullptr ? entry->pw_gid : 0;
    }
    std::string target() const { return roots + "/target"; }
    std::string secret() const { return roots + "/secret"; }
    std::string report() const { return theirs + "/report.txt"; }

    // Starts the utility synchronously as the member: the failure text,
    // empty when it ran.
    std::string start(Logon logon, const std::string& parameters) {
        if (logon == Logon::kRemotePeer) return start_as_remote_peer(parameters);
        return start_from_own_socket(parameters);
    }

    static std::string request_start(Client& client, const std::string& parameters) {
        Request change;
        change.code(13).code(260).integer(261, 7).text(190, parameters).boolean(193, true);
        Answer answer;
        if (!client.exchange(change, answer)) return "<no answer>";
        std::string text;
        return answer.failed(&text) ? text : std::string();
    }

    std::string start_as_remote_peer(const std::string& parameters) {
        Client client(server->port(), "127.0.0.1", "127.0.0.2");
        Request hello;
        hello.code(5).code(52).integer(120, 128).integer(103, 1);
        Answer greeted;
        if (!client.exchange(hello, greeted) || greeted.failed()) return "<no hello>";
        if (!client.start_tls(install.pki())) return "<no TLS>";
        std::string password = hubtest::TestUser::kPassword;
        Request logon;
        hubtest::connect_request(logon, 128, member->name(), &password);
        Answer connected;
        std::string refused;
        if (!client.exchange(logon, connected) || connected.failed(&refused))
            return "<no logon: " + refused + ">";
        return request_start(client, parameters);
    }

    // The whole exchange in a child that acts as the member, so that the
    // socket is the member's own.
    std::string start_from_own_socket(const std::string& parameters) {
        int ends[2];
        if (pipe(ends) != 0) return "<no pipe>";
        uint16_t port = server->port();
        pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            std::string text = "<not as the member>";
            if (setgid(group()) == 0 && setuid(member->uid()) == 0) {
                try {
                    Client client(port);
                    Request logon;
                    hubtest::connect_request(logon, 128, member->name(), nullptr);
                    Answer connected;
                    std::string refused;
                    text = !client.exchange(logon, connected) || connected.failed(&refused)
                               ? "<no logon: " + refused + ">"
                               : request_start(client, parameters);
                } catch (const std::exception& error) {
                    text = std::string("<") + error.what() + ">";
                }
            }
            ssize_t written = write(ends[1], text.data(), text.size());
            _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
        }
        close(ends[1]);
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        close(ends[0]);
        waitpid(child, nullptr, 0);
        return text;
    }
};

// Each value of the attack lines words more qualifiers into a
// value with a quote (or a line end); a second parameters file names a
// root-only file. Every one is refused before root opens anything, from
// either logon.
TEST_F(PasswordUtilityAsMember, AValueThatWordsMoreQualifiersIsRefused) {
    const std::string base = "change -params_file=" + params + " -report_file=" + report();
    const std::string debug = roots + "/debug.log";
    const struct {
        std::string extra;
        const char* why;
    } cases[] = {
        {" -exit_file='" + theirs + "/e.cf\" -report_file=\"" + target() + "'",
         "the exit_file holds a quote or a control character"},
        {" -user_exit_file='" + theirs + "/u.cf\" -report_file=\"" + target() + "'",
         "the user_exit_file holds a quote or a control character"},
        {" -debug_mask='ALL\" -debug_file=\"" + debug + "'",
         "the debug_mask holds a quote or a control character"},
        {" -exit_file='" + theirs + "/e.cf\" -params_file=\"" + secret() + "'",
         "the exit_file holds a quote or a control character"},
        {" -exit_file='" + theirs + "/e.cf\n-report_file=" + target() + "'",
         "the exit_file holds a quote or a control character"},
        {" -params_file=" + secret(), "the params_file is named more than once"},
    };
    for (Logon logon : {Logon::kOwnSocket, Logon::kRemotePeer}) {
        for (const auto& c : cases) {
            fs::remove(report());
            vxtest::write_file(target(), kRootsBytes);
            fs::remove(debug);
            std::string refusal = start(logon, base + c.extra);
            SCOPED_TRACE(logon_name(logon) + ":" + c.extra);
            EXPECT_THAT(refusal, HasSubstr(c.why));
            EXPECT_THAT(refusal, Not(HasSubstr("vx-shadow-line")));
            EXPECT_EQ(vxtest::read_file(target()), kRootsBytes);
            EXPECT_FALSE(fs::exists(debug));
            if (fs::exists(report())) {
                EXPECT_THAT(vxtest::read_file(report()), Not(HasSubstr("vx-shadow-line")));
            }
        }
    }
    EXPECT_EQ(vxtest::read_file(secret()), std::string(kSecretLine) + "\n");
}

// The console's own request still runs: its report and exit file are the
// member's, in the member's folder.
TEST_F(PasswordUtilityAsMember, TheConsolesRequestRuns) {
    auto wrapped = [](const std::string& text) { return "\"\\\"" + text + "\\\"\""; };
    const std::string exit = theirs + "/exit.cf";
    for (Logon logon : {Logon::kOwnSocket, Logon::kRemotePeer}) {
        SCOPED_TRACE(logon_name(logon));
        fs::remove(report());
        fs::remove(exit);
        ASSERT_EQ(start(logon, "change -params_file=" + wrapped(params) + " -report_file=" +
                                   wrapped(report()) + " -exit_file=" + wrapped(exit) +
                                   " -user_exit_file=" + wrapped(theirs + "/stop.cf")),
                  "");
        std::string text = vxtest::read_file(report());
        EXPECT_THAT(text, HasSubstr("\tUser: <someone>\n"));
        EXPECT_THAT(text, HasSubstr("Change Password Utility Completed"));
        EXPECT_THAT(vxtest::read_file(exit), HasSubstr("completed successfully"));
        for (const std::string& file : {report(), exit}) {
            struct stat facts {};
            ASSERT_EQ(stat(file.c_str(), &facts), 0) << file;
            EXPECT_EQ(facts.st_uid, member->uid()) << file << " is the member's";
        }
    }
}

// With a debug mask the utility writes its trace, which names the
// accounts and hosts it changes, under a name it draws in the logs folder:
// root's alone.
TEST_F(PasswordUtilityAsMember, TheUtilitysDebugLogIsRootsAlone) {
    auto wrapped = [](const std::string& text) { return "\"\\\"" + text + "\\\"\""; };
    ASSERT_EQ(start(Logon::kOwnSocket, "change -params_file=" + wrapped(params) + " -report_file=" +
                                           wrapped(report()) + " -debug_mask=ALL"),
              "");
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(install.path("logs")))
        if (entry.path().filename().string().find("passwordutil_debug.log") != std::string::npos)
            logs.push_back(entry.path().string());
    ASSERT_FALSE(logs.empty()) << "the utility wrote its debug log";
    for (const std::string& log : logs) {
        struct stat facts {};
        ASSERT_EQ(stat(log.c_str(), &facts), 0) << log;
        EXPECT_EQ(facts.st_uid, 0u) << log;
        EXPECT_EQ(facts.st_mode & 07777, 0600u) << log;
    }
}

}  // namespace
