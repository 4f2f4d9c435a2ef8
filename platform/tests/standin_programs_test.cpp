// The multicast programs and the file-sync program started wrongly: each
// says why on standard error and ends with 2, touching nothing it was not
// given; and the cases they handle on their own (a fan-out edge whose exit
// file is a directory, a file-sync session ended at once).
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_env.h"

namespace {

using ::testing::HasSubstr;

struct Outcome {
    int status = -1;
    std::string errors;
};

class StandInProgramsTest : public ::testing::Test {
  protected:
    vxtest::TempDir dir;

    // Runs the program with the arguments, an empty registry of its own
    // and, when given, the handed socket; its exit code and standard error.
    Outcome run(const char* program, const std::vector<std::string>& args,
                const std::string& descriptor = "") {
        std::string errors = dir.file("stderr");
        std::string registry = dir.file("registry");
        mkdir(registry.c_str(), 0700);
        pid_t child = fork();
        if (child == 0) {
            setenv("VX_REGISTRY_DIR", registry.c_str(), 1);
            if (descriptor.empty()) {
                unsetenv("VX_SESSION_DESCRIPTOR");
            } else {
                setenv("VX_SESSION_DESCRIPTOR", descriptor.c_str(), 1);
            }
            freopen(errors.c_str(), "w", stderr);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, vxtest::read_file(errors)};
    }
};

TEST_F(StandInProgramsTest, AMulticastProgramWithoutItsParameterFileEndsWithTwo) {
    std::string missing = dir.file("missing.rpl");
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {MCASTRECEIVER, {}, "usage"},
        {MCASTRECEIVER, {"a", "b"}, "usage"},
        {MCASTRECEIVER, {"\"" + missing + "\""}, "cannot read the parameter file"},
        {FANOUTEDGE, {}, "usage"},
        {FANOUTEDGE, {missing}, "cannot read the parameter file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " with " + std::to_string(c.args.size()));
        Outcome outcome = run(c.program, c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_THAT(outcome.errors, HasSubstr(c.says));
    }
}

TEST_F(StandInProgramsTest, AFanOutEdgeReportsInTheExitFileItsParametersName) {
    std::string parameters = dir.file("edge.par");
    vxtest::write_file(parameters, "[DF Multicast Params]\nTarget File=" + dir.file("t") + "\n");
    Outcome nowhere = run(FANOUTEDGE, {parameters});
    EXPECT_EQ(nowhere.status, 2) << "no exit file: nobody would learn the outcome";
    EXPECT_THAT(nowhere.errors, HasSubstr("no exit file"));

    // A directory as the exit file gets the receivers' exit file in it.
    vxtest::write_file(parameters, "[DF Multicast Params]\nSource URL=" + dir.file("none") +
                                       "\nTarget File=" + dir.file("t") +
                                       "\nExit File=" + dir.path() + "\n");
    EXPECT_EQ(run(FANOUTEDGE, {"\"" + parameters + "\""}).status, 1);
    EXPECT_THAT(vxtest::read_file(dir.file("mc_server_exit.rpl")),
                HasSubstr("Status From Multicast Server = 0\n"
                          "Exit Message From Multicast Server = failed to copy"));
}

TEST_F(StandInProgramsTest, TheFileSyncProgramTakesOnlyAHandedSocket) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string handed = std::to_string(pair[1]);
    vxtest::write_file(dir.file("plain"), "");
    int plain = open(dir.file("plain").c_str(), O_RDONLY);  // inherited, but no socket
    ASSERT_GE(plain, 0);
    struct Case {
        std::string descriptor;
        std::vector<std::string> args;
    } refused[] = {
        {"", {"1"}}, {"12x", {"1"}}, {std::to_string(plain), {"1"}}, {handed, {}}, {handed, {"2"}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE("descriptor <" + c.descriptor + ">");
        Outcome outcome = run(FILESYNCER, c.args, c.descriptor);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_THAT(outcome.errors, HasSubstr("VX_SESSION_DESCRIPTOR"));
    }

    EXPECT_EQ(run(FILESYNCER, {"1"}, handed).status, 0);
    char byte = 0;
    EXPECT_EQ(read(pair[0], &byte, 1), 0) << "the session is ended for the peer too";
    close(pair[0]);
    close(pair[1]);
    close(plain);
}

}  // namespace
