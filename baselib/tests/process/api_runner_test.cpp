// Running user programs: logs, parameters, environment, exit codes,
// time-outs, kills, process identity and runs as another user.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "baselib.h"
#include "process_checks.h"
#include "test_accounts.h"
#include "test_env.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vxtest::file_of;

// Starts a small test program through the handle-based calls and checks what it wrote, how it
// ended and what the caller's error stack says. Most tests use run(), a synchronous start whose
// output lands in a log in the test's temporary directory; start_async() returns a handle that the
// test itself must wait on or kill, and free. Outcomes come back as the return value, the log
// file, and the state and exit code kept on the handle. A test often reuses the fixture's handle,
// and settings such as the secured flag or a program descriptor stay on it from one run to the
// next.
const std::string kChild = VX_TEST_CHILD;

class RunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
        setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        // The hold test below leaves this variable set, and a value of FALSE from the surrounding
        // environment would refuse the starts.
        unsetenv("VX_SERVER_ALLOW_NEW_PROCS");
        err_clear_error_stack();
        ASSERT_EQ(api_allocate_handle(&handle, API_KIND_USER), 1);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when the handle may still be -1.
        if (handle > 0) api_free_handle(handle);
    }
    // Runs the test child synchronously with its output in the log.
    int run(const std::string& parameters, const char* directory = nullptr) {
        return api_sync_execute_user_image(handle, kChild.c_str(), parameters.c_str(), log.c_str(),
                                           nullptr, nullptr, nullptr, directory, 0);
    }
    // The caller owns the returned handle and must free it. The checks are EXPECT because a fatal
    // ASSERT can stand only in a function returning void; after a failure the handle is returned
    // all the same.
    GAhandle start_async(const std::string& program, const std::string& parameters) {
        GAhandle async = -1;
        EXPECT_EQ(api_allocate_handle(&async, API_KIND_USER), 1);
        EXPECT_EQ(api_async_execute_user_image(program.c_str(), parameters.c_str(), nullptr,
                                               nullptr, nullptr, nullptr, nullptr, async, 0),
                  1)
            << err_get_error_msg();
        return async;
    }
    // The pairs seen in these tests: state 0 while running, 1 with the program's own exit code, 2
    // with -1 after a signal from outside, and 4 with -2 after a kill or time-out by the library.
    // A failed ASSERT leaves only this helper, not the test that called it.
    static void state_of(GAhandle h, int* state, int* code) {
        ASSERT_EQ(api_get_image_state_and_exit_code(h, state, code), 1);
    }
    vxtest::TempDir dir;
    std::string log = dir.file("cmd.log");
    GAhandle handle = -1;
};

TEST_F(RunnerTest, LogReceivesOutputAndErrorsNameTheProgram) {
    ASSERT_EQ(run("write hello"), 1) << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(log), "hello\nerr:hello\n");

    struct Case {
        const char* parameters;
        std::string message;
    } cases[] = {
        {"exit 3", "image <" + kChild + "> exited with error code 3"},
        {"crash", "image <" + kChild + "> was unexpectedly terminated"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or the message of the case before could satisfy the check.
        err_clear_error_stack();
        EXPECT_EQ(run(c.parameters), 0) << c.parameters;
        EXPECT_THAT(err_get_error_msg(), HasSubstr(c.message));
    }
    int code = 0;
    // Here an exit code other than zero is a result, not a failure: the call returns 1 and hands
    // back 4. Only the crash below makes it return 0, whereas run() fails for both.
    EXPECT_EQ(api_system_command(kChild.c_str(), "exit 4", &code), 1);
    EXPECT_EQ(code, 4);
    err_clear_error_stack();
    EXPECT_EQ(api_system_command(kChild.c_str(), "crash", &code), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("was unexpectedly terminated"));
}

TEST_F(RunnerTest, StandardInputServesOneStart) {
    const std::string secret(5000, 's');  // beyond one atomic pipe write
    ASSERT_EQ(api_set_user_image_input(handle, secret.data(), static_cast<int>(secret.size())), 1);
    ASSERT_EQ(run("stdin"), 1) << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(log), "[" + secret + "]\n");
    // Zero bytes are still an input of their own: were the earlier one used again, the log would
    // hold 5000 letters between the brackets.
    ASSERT_EQ(api_set_user_image_input(handle, "", 0), 1);
    ASSERT_EQ(run("stdin"), 1) << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(log), "[]\n") << "empty input is an immediate end";

    // The buffer holds 5000 bytes, fewer than the length claimed, so the call has to refuse on the
    // length alone, before it reads the data.
    EXPECT_EQ(api_set_user_image_input(handle, secret.data(), API_STANDARD_INPUT_MAX + 1), 0);
}

// The installed check sees only secured images started without a user,
// and its refusal keeps the program from starting.
std::string g_checked_image;
// The check is a plain function without a context argument, so its answer and what it saw pass
// through globals. Tests must set the answer before a run and clear the recorded name when they
// want to prove a new call.
int g_check_answer = 1;
int record_check(GAhandle, const char* image) {
    g_checked_image = image;
    if (g_check_answer == 0) err_add_text_error("refused by the check");
    return g_check_answer;
}

TEST_F(RunnerTest, SecuredImagesPassTheInstalledCheck) {
    // Installed without a handle, so it holds beyond this one; the test takes it out again at its
    // end with a null pointer, or later tests would meet it.
    api_set_secured_image_check(record_check);
    ASSERT_EQ(api_set_image_sec_flags(handle, API_SEC_SECURED_IMAGE), 1);
    g_check_answer = 0;
    EXPECT_EQ(run("write refused"), 0);
    EXPECT_EQ(g_checked_image, kChild);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("refused by the check"));
    // The missing log shows that the refusal came before the log was opened, not just before the
    // program ran.
    EXPECT_FALSE(std::filesystem::exists(log));

    g_check_answer = 1;
    g_checked_image.clear();
    EXPECT_EQ(run("write allowed"), 1) << err_get_error_msg();
    EXPECT_EQ(g_checked_image, kChild);
    EXPECT_EQ(vxtest::read_file(log), "allowed\nerr:allowed\n");

    // An image that is not secured never reaches the check.
    GAhandle plain = -1;
    // A fresh handle is needed because the secured flag set above stays on the fixture's.
    ASSERT_EQ(api_allocate_handle(&plain, API_KIND_USER), 1);
    g_checked_image.clear();
    EXPECT_EQ(api_sync_execute_user_image(plain, kChild.c_str(), "write plain", log.c_str(),
                                          nullptr, nullptr, nullptr, nullptr, 0),
              1);
    EXPECT_EQ(g_checked_image, "");
    api_free_handle(plain);
    api_set_secured_image_check(nullptr);
}

TEST_F(RunnerTest, AppendedAndVersionedLogs) {
    vxtest::write_file(log, "before\n");
    ASSERT_EQ(api_set_user_image_name(handle, kChild.c_str()), 1);
    ASSERT_EQ(api_set_user_image_params(handle, "write after"), 1);
    // The last argument of 1 asks for appending, so the line written beforehand must stay in front
    // of the program's output.
    ASSERT_EQ(api_set_log_filename(handle, log.c_str(), 1), 1);
    ASSERT_EQ(api_run_user_image(handle), 1) << err_get_error_msg();
    // The run's outcome is asked for in a second call: api_run_user_image starts the program,
    // api_check_user_image tells whether it succeeded.
    ASSERT_EQ(api_check_user_image(handle), 1);
    EXPECT_EQ(vxtest::read_file(log), "before\nafter\nerr:after\n");

    // Each run of a versioned log writes a new version of its own.
    for (const char* text : {"first", "second"}) {
        GAhandle versioned = -1;
        // The second pass has a new handle that knows nothing of the first, so the next number
        // cannot come from the handle: run.log becomes run.log.00001, then run.log.00002.
        ASSERT_EQ(api_allocate_handle(&versioned, API_KIND_USER), 1);
        ASSERT_EQ(api_set_int_param(versioned, API_PAR_LOG_VERSIONS, 1), 1);
        ASSERT_EQ(api_sync_execute_user_image(versioned, kChild.c_str(),
                                              (std::string("write ") + text).c_str(), "run.log",
                                              nullptr, nullptr, nullptr, dir.path().c_str(), 0),
                  1)
            << err_get_error_msg();
        api_free_handle(versioned);
    }
    EXPECT_EQ(vxtest::read_file(dir.file("run.log.00001")), "first\nerr:first\n");
    EXPECT_EQ(vxtest::read_file(dir.file("run.log.00002")), "second\nerr:second\n");
}

TEST_F(RunnerTest, ParametersBecomeArgumentsWithoutAShell) {
    // Wrapping protects the value through two readers. The split done here removes one layer, so
    // the program receives the single argument "say \"hi\"" with its quotes and backslashes still
    // in place, as the last line of the log shows.
    std::string wrapped = str_wrap_for_cli("say \"hi\"", 0);
    // $HOME and the backquoted id arrive as typed, which a shell would have replaced; the
    // semicolon inside single quotes stays part of its word.
    ASSERT_EQ(run("argv \"two words\" 'x;y' $HOME `id` \\\"q\\\" " + wrapped), 1);
    EXPECT_EQ(vxtest::read_file(log),
              "[two words]\n[x;y]\n[$HOME]\n[`id`]\n[\"q\"]\n[\"say \\\"hi\\\"\"]\n");

    err_clear_error_stack();
    // The split fails on the open quote, so the run ends in an error instead of guessing where the
    // word stops.
    EXPECT_EQ(run("argv \"unclosed"), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("unclosed quote"));
}

TEST_F(RunnerTest, DirectoryAndEnvironmentReachOnlyTheChild) {
    std::string work = dir.file("work");
    mkdir(work.c_str(), 0755);
    std::string cwd_before = std::filesystem::current_path();
    // Taken before the runs, like the directory above, so that the checks below can tell whether a
    // run changed the test process itself.
    ino_t stdout_file = file_of(1);
    ASSERT_EQ(api_add_env_var_to_handle(handle, "VX_RUNNER_TEST_VAR", "from handle"), 1);
    ASSERT_EQ(run("env VX_RUNNER_TEST_VAR", work.c_str()), 1) << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(log), "from handle\n");
    ASSERT_EQ(run("whoami", work.c_str()), 1);
    // The blank in front and the line end behind make this match the whole last field, not a
    // longer path that merely contains it.
    EXPECT_THAT(vxtest::read_file(log), HasSubstr(" " + work + "\n"));

    EXPECT_EQ(std::getenv("VX_RUNNER_TEST_VAR"), nullptr);
    EXPECT_EQ(std::filesystem::current_path(), cwd_before);
    EXPECT_EQ(file_of(1), stdout_file);

    // A relative log name lies in the run's directory.
    ASSERT_EQ(api_sync_execute_user_image(handle, kChild.c_str(), "write rel", "rel.log", nullptr,
                                          nullptr, nullptr, work.c_str(), 0),
              1);
    EXPECT_EQ(vxtest::read_file(work + "/rel.log"), "rel\nerr:rel\n");
}

TEST_F(RunnerTest, EnvironmentListsAndTheProcessEnvironment) {
    EXPECT_EQ(api_add_env_var_list_to_handle(handle, nullptr, 1), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("env_vars_list"));
    // With a count of 4, VX_RT_A becomes 1 and VX_RT_B, whose value is null, becomes empty rather
    // than unset. The third pair has no name and ends the list, so VX_RT_C is never added although
    // the count reaches it.
    api_env_var pairs[] = {
        {"VX_RT_A", "1"}, {"VX_RT_B", nullptr}, {nullptr, "x"}, {"VX_RT_C", "3"}};
    EXPECT_EQ(api_add_env_var_list_to_handle(handle, pairs, 0), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("number_of_env_vars"));
    EXPECT_EQ(api_add_env_var_to_handle(handle, nullptr, "v"), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("got bad parameter (api_add_env_var_to_handle)"));

    // The list stops at the first pair without a name.
    ASSERT_EQ(api_add_env_var_list_to_handle(handle, pairs, 4), 1);
    ASSERT_EQ(run("env VX_RT_B"), 1);
    // The child prints an empty line for a variable that is set but empty, and <unset> for one it
    // does not have; the two results tell a null value from a skipped pair.
    EXPECT_EQ(vxtest::read_file(log), "\n");
    ASSERT_EQ(run("env VX_RT_C"), 1);
    EXPECT_EQ(vxtest::read_file(log), "<unset>\n");

    // This call changes the environment of the calling process, unlike the runs above, so both
    // variables are removed afterwards to keep them from later tests and their children.
    ASSERT_EQ(api_set_env_vars(handle), 1);
    EXPECT_STREQ(std::getenv("VX_RT_A"), "1");
    EXPECT_STREQ(std::getenv("VX_RT_B"), "");
    unsetenv("VX_RT_A");
    unsetenv("VX_RT_B");
}

TEST_F(RunnerTest, ChildContextSendsTheThreadsOutputToALog) {
    // The redirection lasts for the rest of the thread: done in a child.
    pid_t child = fork();
    if (child == 0) {
        int ok =
            api_change_nt_child_context(env_get_current_username(), nullptr, log.c_str(), 0, 0);
        std::printf("to the log\n");
        // _exit does not flush stdio buffers, so without this call the text would be lost: output
        // to a file is held back until the buffer fills.
        std::fflush(stdout);
        // Leaves the forked copy at once, so that it neither goes on with the remaining tests nor
        // runs the exit handlers it inherited from the test process.
        _exit(ok == 1 ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // This is the raw wait status; 0 means a normal exit with code 0. If waitpid failed, the -1
    // set above would remain and fail the check.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(vxtest::read_file(log), "to the log\n");
}

TEST_F(RunnerTest, ChildInheritsNoDescriptorsOfTheCaller) {
    FILE* stream = gf_noninheritfopen(dir.file("held").c_str(), "w");
    ASSERT_NE(stream, nullptr);
    // The stream must stay open across the run, since a closed descriptor would be missing from
    // the list for the wrong reason.
    EXPECT_EQ(run("fds"), 1);
    // The leading line end lets the first number of the list match as a whole line too: looking
    // for 3 between two line ends finds neither 13 nor 30.
    std::string listed = "\n" + vxtest::read_file(log);
    EXPECT_THAT(listed, Not(HasSubstr("\n" + std::to_string(fileno(stream)) + "\n")));
    fclose(stream);
}

TEST_F(RunnerTest, NamedDescriptorsAreHandedOnUnderTheirNumbers) {
    FILE* stream = gf_noninheritfopen(dir.file("held").c_str(), "w");
    FILE* second = gf_noninheritfopen(dir.file("second").c_str(), "w");
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(second, nullptr);
    int fd = fileno(stream);
    // Each descriptor has a parameter of its own. The same kind of stream was absent from the
    // child's list in the test before; naming it here is what lets it through, under the same
    // number.
    ASSERT_EQ(api_set_int_param(handle, API_PAR_INHERIT_FD, fd), 1);
    ASSERT_EQ(api_set_int_param(handle, API_PAR_INHERIT_FD_2, fileno(second)), 1);
    EXPECT_EQ(run("fds"), 1);
    std::string listed = "\n" + vxtest::read_file(log);
    EXPECT_THAT(listed, HasSubstr("\n" + std::to_string(fd) + "\n"));
    EXPECT_THAT(listed, HasSubstr("\n" + std::to_string(fileno(second)) + "\n"));
    // Handing a descriptor on does not give it away: closing it remains the caller's task.
    fclose(stream);
    fclose(second);
}

// A program the caller opened and checked runs from its descriptor: a link
// changed after the open, or a relative name, leads nowhere else, and the
// descriptor itself stays the caller's. A script cannot run so (its
// interpreter would need the descriptor): it fails and runs nothing.
TEST_F(RunnerTest, AProgramGivenByItsDescriptorRunsTheFileThatWasOpened) {
    std::string other = dir.file("other");
    vxtest::write_file(other, "#!/bin/sh\necho impostor\n");
    chmod(other.c_str(), 0755);
    std::string name = dir.file("program");
    ASSERT_EQ(symlink(kChild.c_str(), name.c_str()), 0);
    // Opened while the link still leads to the test child. An O_PATH descriptor stays bound to the
    // file it was opened on, so changing the link next makes name and descriptor disagree, and the
    // output shows which of the two was run.
    int checked = open(name.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(checked, 0);
    ASSERT_EQ(unlink(name.c_str()), 0);
    ASSERT_EQ(symlink(other.c_str(), name.c_str()), 0);
    ASSERT_EQ(api_set_int_param(handle, API_PAR_IMAGE_FD, checked), 1);
    // run() names the test child itself, so this test needs a call of its own that takes the name
    // to go with the descriptor.
    auto run_named = [&](const std::string& image, const char* parameters) {
        return api_sync_execute_user_image(handle, image.c_str(), parameters, log.c_str(), nullptr,
                                           nullptr, nullptr, dir.path().c_str(), 0);
    };
    ASSERT_EQ(run_named(name, "write checked"), 1) << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(log), "checked\nerr:checked\n");
    // The descriptor is still set on the handle from the run before; this run checks that the
    // program does not find it among its own open ones.
    ASSERT_EQ(run_named(name, "fds"), 1) << err_get_error_msg();
    EXPECT_THAT("\n" + vxtest::read_file(log), Not(HasSubstr("\n" + std::to_string(checked) + "\n")));
    err_clear_error_stack();
    // The run's directory does hold a link called program, now leading to the script. The failure
    // shows that a relative name is not looked up there while a descriptor is set.
    EXPECT_EQ(run_named("program", "write relative"), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("error executing user image <program>"));
    close(checked);

    int script = open(other.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(script, 0);
    ASSERT_EQ(api_set_int_param(handle, API_PAR_IMAGE_FD, script), 1);
    err_clear_error_stack();
    EXPECT_EQ(run_named(other, nullptr), 0);
    // The script would print this word if an interpreter got to run it, by name or by descriptor.
    EXPECT_THAT(vxtest::read_file(log), Not(HasSubstr("impostor")));
    close(script);
}

TEST_F(RunnerTest, AdministrativeHoldRefusesNewProcesses) {
    // Only the exact text FALSE holds back new processes: the loop below shows that false in small
    // letters, TRUE and an empty value let them start.
    setenv("VX_SERVER_ALLOW_NEW_PROCS", "FALSE", 1);
    EXPECT_EQ(run("write held"), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("Administrative Hold"));
    EXPECT_THAT(err_get_error_msg(), HasSubstr("For more information, please refer to ["));
    // The hold takes effect before the log is created, so a refused run leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(log));
    for (const char* value : {"false", "TRUE", ""}) {
        setenv("VX_SERVER_ALLOW_NEW_PROCS", value, 1);
        EXPECT_EQ(run("write go"), 1) << value;
    }
}

TEST_F(RunnerTest, MissingProgramsAndDirectoriesFailClearly) {
    std::string missing = dir.file("no-such-program");
    EXPECT_EQ(api_sync_execute_user_image(handle, missing.c_str(), nullptr, log.c_str(), nullptr,
                                          nullptr, nullptr, nullptr, 0),
              0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("error executing user image <" + missing + ">"));
    err_clear_error_stack();
    // Here the program exists and the directory does not. The message speaks of creating the child
    // process, not of executing the image, so the two causes can be told apart.
    EXPECT_EQ(run("write x", dir.file("no-such-dir").c_str()), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("error creating child process [pid "));
    err_clear_error_stack();
    // An empty program name is refused as a bad parameter, and the message names the called
    // function because there is no program to name.
    EXPECT_EQ(api_sync_execute_user_image(handle, "", nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, 0),
              0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("api_sync_execute_user_image"));
}

TEST_F(RunnerTest, TimeoutKillsTheCommand) {
    EXPECT_EQ(
        api_sync_execute_user_image_with_timeout(handle, kChild.c_str(), "sleep 30", nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr),
        0);
    // The time-out is the only entry: the kill that ends the command must not add a report of its
    // own about an unexpected end.
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("execute command timed out (" + kChild + ")"));
    int state = 0;
    int code = 0;
    int status = -1;
    ASSERT_EQ(api_check_async_image_status(handle, &status, 0), 1);
    state_of(handle, &state, &code);
    // State 4 with code -2 is the same pair that api_kill_process leaves, so a time-out counts as
    // a kill by the library.
    EXPECT_EQ(state, 4);
    EXPECT_EQ(code, -2);

    // The counterpart: a program that ends well within its limit succeeds as if no limit were set.
    GAhandle quick = -1;
    ASSERT_EQ(api_allocate_handle(&quick, API_KIND_USER), 1);
    EXPECT_EQ(
        api_sync_execute_user_image_with_timeout(quick, kChild.c_str(), "exit 0", nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, 30, 0, nullptr),
        1);
    api_free_handle(quick);
}

TEST_F(RunnerTest, KilledImagesShowHowTheyEnded) {
    GAhandle ours = start_async(kChild, "sleep 30");
    GAhandle outside = start_async(kChild, "sleep 30");
    EXPECT_EQ(api_kill_process(ours, 0), 1);
    int pid = 0;
    ASSERT_EQ(api_get_pid(outside, &pid), 1);
    // The signal bypasses the library, which therefore learns of this end only when it checks the
    // process.
    kill(pid, SIGKILL);

    int status = -1;
    // Both kinds of kill count as failed images; only the state and code read afterwards tell them
    // apart. The wait comes first, so that the end is recorded on the handle.
    for (GAhandle h : {ours, outside}) {
        ASSERT_EQ(api_check_async_image_status(h, &status, 0), 1);
        EXPECT_EQ(status, API_IMAGE_FAILED);
    }
    int state = 0;
    int code = 0;
    state_of(ours, &state, &code);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(code, -2);
    state_of(outside, &state, &code);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(code, -1);
    int exit_code = 0;
    EXPECT_EQ(api_get_child_exit_status(outside, &exit_code), 1);
    EXPECT_EQ(exit_code, -1);

    // An ended image: mode 1 frees its handle, mode 0 fails.
    EXPECT_EQ(api_kill_process(outside, 0), 0);
    EXPECT_EQ(api_kill_process(outside, 1), 1);
    // Fails because the handle was freed by the call above, which is also why only the other
    // handle is freed below.
    EXPECT_EQ(api_get_pid(outside, &pid), 0);
    api_free_handle(ours);
}

TEST_F(RunnerTest, AsyncStatusAndThePollInterface) {
    GAhandle good = start_async(kChild, "exit 0");
    GAhandle bad = start_async(kChild, "exit 5");
    GAhandle slow = start_async(kChild, "sleep 30");
    // Puts only the long-running child into group 7, so that the search below has exactly one to
    // find.
    api_set_group_id(slow, 7);
    int status = -1;
    // With a last argument of 1 the call reports the present status and returns; with 0, as below,
    // it waits for the end. A 0 here would hold the test for the child's full 30 seconds.
    ASSERT_EQ(api_check_async_image_status(slow, &status, 1), 1);
    EXPECT_EQ(status, API_IMAGE_RUNNING);
    ASSERT_EQ(api_check_async_image_status(good, &status, 0), 1);
    EXPECT_EQ(status, API_IMAGE_SUCCEEDED);
    ASSERT_EQ(api_check_async_image_status(bad, &status, 0), 1);
    EXPECT_EQ(status, API_IMAGE_FAILED);
    EXPECT_EQ(api_check_async_image_status(bad, nullptr, 0), 0);

    GAhandle found = -1;
    // A search is started once for a group and then stepped: each call hands out one handle, and a
    // return of 0 means that no more are left.
    ASSERT_EQ(api_init_active_search(7), 1);
    EXPECT_EQ(api_get_next_active_child(&found), 1);
    EXPECT_EQ(found, slow);
    EXPECT_EQ(api_get_next_active_child(&found), 0);
    ASSERT_EQ(api_init_search(0), 1);
    // Only the successful child is handed out: the failed one has ended too, but the search does
    // not return it.
    EXPECT_EQ(api_get_next_ended_child(&found), 1);
    EXPECT_EQ(found, good);
    EXPECT_EQ(api_get_next_ended_child(&found), 0);
    // Marking the handle takes it out of later searches. The search is started anew before the
    // next step, so the empty result comes from the mark and not from a search already at its end.
    api_set_handle_processed(good);
    api_init_search(0);
    EXPECT_EQ(api_get_next_ended_child(&found), 0);
    for (GAhandle h : {good, bad, slow}) api_free_handle(h);
}

// The wait ends with the image, not with its limit (a wait that missed the
// end would run into the test's own time limit), and returns at its limit
// while the image still runs.
TEST_F(RunnerTest, BoundedWaitEndsWithTheImage) {
    GAhandle quick = start_async(kChild, "exit 3");
    GAhandle slow = start_async(kChild, "sleep 30");
    // The limit is in milliseconds, here an hour, so returning promptly is possible only if the
    // child's end wakes the wait.
    ASSERT_EQ(api_wait_image_end(quick, 3600 * 1000), 1);
    int state = 0, code = 0;
    state_of(quick, &state, &code);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(code, 3);
    // Reaching the limit also returns 1: the result says that the wait worked, not that the image
    // ended, so the state has to be read to tell. A return of 0, as for the unknown handle below,
    // is an error.
    ASSERT_EQ(api_wait_image_end(slow, 10), 1);
    state_of(slow, &state, &code);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(api_wait_image_end(9999, 10), 0);
    api_kill_process(slow, 0);
    for (GAhandle h : {quick, slow}) api_free_handle(h);
}

TEST_F(RunnerTest, SuspendedStartWaitsForResume) {
    ASSERT_EQ(api_set_user_image_name(handle, kChild.c_str()), 1);
    ASSERT_EQ(api_set_user_image_params(handle, "exit 6"), 1);
    // Mode 1 makes the run return without waiting. A synchronous start of a suspended program
    // would wait for an end that cannot come before the resume.
    ASSERT_EQ(api_set_user_image_mode(handle, 1), 1);
    ASSERT_EQ(api_set_creation_flags(handle, API_CREATE_SUSPENDED), 1);
    ASSERT_EQ(api_run_user_image(handle), 1) << err_get_error_msg();
    int status = -1;
    // Polls with 1, since waiting before the resume would never return. A program told to exit at
    // once still counts as running because it has not been let go yet.
    ASSERT_EQ(api_check_async_image_status(handle, &status, 1), 1);
    EXPECT_EQ(status, API_IMAGE_RUNNING);
    ASSERT_EQ(api_resume(handle), 1);
    ASSERT_EQ(api_check_async_image_status(handle, &status, 0), 1);
    int exit_code = 0;
    EXPECT_EQ(api_get_child_exit_status(handle, &exit_code), 1);
    EXPECT_EQ(exit_code, 6);
}

TEST_F(RunnerTest, UniqueIdsNameProcessesNotPids) {
    GAhandle async = start_async(kChild, "sleep 30");
    // One more than the length for the closing zero, which the string comparisons below rely on.
    char id[API_UNIQUE_ID_LENGTH + 1] = {};
    ASSERT_EQ(api_get_process_unique_id(async, id), 1);
    int pid = 0;
    api_get_pid(async, &pid);
    char pid_part[17];
    // The id begins with the pid as 16 hexadecimal digits in capitals, filled up with zeros: pid
    // 4660 gives 0000000000001234. The buffer holds these and the closing zero.
    std::snprintf(pid_part, sizeof pid_part, "%016X", pid);
    EXPECT_EQ(std::string(id, 16), pid_part);
    EXPECT_EQ(is_process_alive_NT(id), 1);

    // Another start time for the same pid is another process.
    std::string other = id;
    // Index 31 lies behind the 16 digits of the pid, so the pid stays as it was. Choosing 1 for a
    // 0 and 0 for anything else makes sure the character really changes.
    other[31] = other[31] == '0' ? '1' : '0';
    EXPECT_EQ(is_process_alive_NT(other.c_str()), 0);
    GAhandle made = -1;
    int exists = 0;
    // The call fails and still sets exists to 1, so a caller must go by the return value and not
    // take exists alone as a sign that a handle was made.
    EXPECT_EQ(api_create_handle_from_unique_id(&made, other.c_str(), nullptr, &exists), 0);
    EXPECT_EQ(exists, 1);
    ASSERT_EQ(api_create_handle_from_unique_id(&made, id, nullptr, &exists), 1);
    // The new handle did not start the process, yet it can kill it. The end is then awaited on the
    // handle that did start it, so that the process is gone before the id is asked about again.
    EXPECT_EQ(api_kill_process(made, 0), 1);
    int status = -1;
    ASSERT_EQ(api_check_async_image_status(async, &status, 0), 1);
    EXPECT_EQ(is_process_alive_NT(id), 0);
    EXPECT_EQ(is_process_alive_NT(nullptr), 0);
    api_free_handle(made);
    api_free_handle(async);
}

TEST_F(RunnerTest, KillingByNameMatchesWholeNames) {
    // Two copies of the same program, so that nothing but the file name tells them apart. The
    // second name ends in the first, which would expose a comparison of name endings.
    std::string agent = dir.file("agent");
    std::string myagent = dir.file("myagent");
    std::filesystem::copy_file(kChild, agent);
    std::filesystem::copy_file(kChild, myagent);
    chmod(agent.c_str(), 0755);
    chmod(myagent.c_str(), 0755);
    GAhandle a = start_async(agent, "sleep 30");
    GAhandle m = start_async(myagent, "sleep 30");

    const char* bare[] = {"agent", nullptr};
    EXPECT_EQ(kill_os_processes(bare), 1);
    int status = -1;
    ASSERT_EQ(api_check_async_image_status(a, &status, 0), 1);
    // Polls only after the other child's end was awaited, so the kill has already done its work by
    // the time this one is seen running.
    ASSERT_EQ(api_check_async_image_status(m, &status, 1), 1);
    EXPECT_EQ(status, API_IMAGE_RUNNING) << "myagent is not agent";

    // Lists end with a null pointer. An entry that matches no process must not stop the walk: the
    // path that does match stands second.
    const char* full[] = {"/elsewhere/myagent", myagent.c_str(), nullptr};
    EXPECT_EQ(kill_os_processes(full), 1);
    ASSERT_EQ(api_check_async_image_status(m, &status, 0), 1);
    EXPECT_EQ(status, API_IMAGE_FAILED);
    api_free_handle(a);
    api_free_handle(m);
}

TEST_F(RunnerTest, ServicesAndTheExitFile) {
    EXPECT_EQ(start_service("no such service"), 0);
    // The number is the system's error 2, ENOENT: no such file or directory.
    EXPECT_THAT(err_get_error_msg(),
                HasSubstr("error opening no such service service - system error was 2"));
    err_clear_error_stack();
    EXPECT_EQ(stop_service("no such service"), 0);
    // Stopping an unknown service returns 0 just as starting one does, but leaves no entry on the
    // stack; the stack is cleared beforehand so that this shows.
    EXPECT_EQ(err_get_stack_depth(), 0);

    std::string exit_file = dir.file("exit.txt");
    ASSERT_EQ(api_write_exit_file(exit_file.c_str(), 3, "it broke"), 1);
    EXPECT_EQ(vxtest::read_file(exit_file),
              "Exit status of executable = 3\nExit Message of executable = it broke\n");
    // The directory does not exist, and the call fails rather than creating it.
    EXPECT_EQ(api_write_exit_file(dir.file("none/exit.txt").c_str(), 0, ""), 0);
}

using vxtest::account_command;

// A second user, made for the test (root only); each test process makes
// its own, so tests running side by side never share one.
class OtherUserTest : public RunnerTest {
  protected:
    // Goes between single quotes into a shell command below, so it must not contain a single quote
    // itself.
    static constexpr const char* kPassword = "Runner-Test-9q!";

    void SetUp() override {
        // Skipping here comes before the base SetUp, so the user name is still empty and the
        // handle still -1. TearDown runs all the same and has to cope with both.
        if (geteuid() != 0) GTEST_SKIP() << "runs as another user only as root";
        if (std::system("command -v useradd >/dev/null && command -v chpasswd >/dev/null") != 0) {
            GTEST_SKIP() << "useradd or chpasswd missing";
        }
        user = "vxrt" + std::to_string(getpid());
        // Pids come round again, so an account left by an earlier, broken-off run may bear this
        // name; it is removed first, and its absence is no error.
        std::system(("userdel -r " + user + " >/dev/null 2>&1").c_str());
        ASSERT_EQ(account_command("useradd -m " + user + " 2>/dev/null"), 0);
        ASSERT_EQ(account_command("echo '" + user + ":" + kPassword + "' | chpasswd 2>/dev/null"),
                  0);
        RunnerTest::SetUp();
        // The program runs as the other user and its log belongs to that user, so others than the
        // owner must be able to write in this directory.
        chmod(dir.path().c_str(), 0777);
    }
    void TearDown() override {
        RunnerTest::TearDown();
        // The empty name stands for a skipped setup, and a null entry for an account that was
        // never made; in neither case is there anything to remove. The base TearDown goes first,
        // so the handle is freed before the account disappears.
        if (passwd* entry = user.empty() ? nullptr : getpwnam(user.c_str()); entry != nullptr)
            vxtest::remove_test_account(user, entry->pw_uid);
    }
    std::string user;
};

TEST_F(OtherUserTest, RunsAsTheUserAndKeepsThePasswordToItself) {
    ASSERT_EQ(api_sync_execute_user_image(handle, kChild.c_str(), "whoami", log.c_str(),
                                          user.c_str(), kPassword, nullptr, dir.path().c_str(), 0),
              1)
        << err_get_error_msg();
    struct stat facts {};
    ASSERT_EQ(stat(log.c_str(), &facts), 0);
    std::string text = vxtest::read_file(log);
    // The child's line starts with its user id up to the first blank, so this compares the
    // identity it ran under with the owner of the log.
    EXPECT_EQ(text.substr(0, text.find(' ')), std::to_string(facts.st_uid));
    EXPECT_NE(facts.st_uid, 0u) << "the log belongs to the user";
    EXPECT_EQ(geteuid(), 0u) << "the caller stays who it was";
    EXPECT_THAT(std::string(env_get_current_username()), "root");

    // Neither environment nor command line of the child holds the password.
    GAhandle async = -1;
    // An asynchronous start, because the files under /proc can be read only while the process
    // exists; a synchronous run would be over by then.
    ASSERT_EQ(api_allocate_handle(&async, API_KIND_USER), 1);
    ASSERT_EQ(api_async_execute_user_image(kChild.c_str(), "sleep 30", nullptr, user.c_str(),
                                           kPassword, nullptr, dir.path().c_str(), async, 0),
              1);
    int pid = 0;
    api_get_pid(async, &pid);
    for (const char* part : {"environ", "cmdline"}) {
        std::string seen = vxtest::read_file("/proc/" + std::to_string(pid) + "/" + part);
        EXPECT_THAT(seen, Not(HasSubstr(kPassword))) << part;
    }
    api_free_handle(async);
}

TEST_F(OtherUserTest, FailedLogonStartsNothing) {
    EXPECT_EQ(
        api_sync_execute_user_image(handle, kChild.c_str(), "write x", log.c_str(), user.c_str(),
                                    "wrong password", nullptr, dir.path().c_str(), 0),
        0);
    EXPECT_THAT(err_get_error_msg(),
                HasSubstr("failed to change user context to user <" + user + ">"));
    // The message may name the user but must not repeat the password that was tried, as error
    // texts can end up in logs.
    EXPECT_THAT(err_get_error_msg(), Not(HasSubstr("wrong password")));
    // The logon comes before the log is opened, so a failed one leaves no file, neither as this
    // user nor as the caller.
    EXPECT_FALSE(std::filesystem::exists(log));
    err_clear_error_stack();
    // Another user without a password: no logon, nothing started.
    EXPECT_EQ(api_sync_execute_user_image(handle, kChild.c_str(), "write x", log.c_str(),
                                          user.c_str(), nullptr, nullptr, dir.path().c_str(), 0),
              0);
    EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
