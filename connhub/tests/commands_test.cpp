// The commands family as clients use it: files, directories, programs,
// internal images and functions, security and registry requests, each
// served with the connected user's rights.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"
#include "platform/process.h"

namespace {

using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;
using ::testing::HasSubstr;

class CommandsTest : public ::testing::Test {
  protected:
    hubtest::Installation install;
    hubtest::Server server;
    vxtest::TempDir files;
    std::unique_ptr<Client> client;

    void SetUp() override {
        chmod(files.path().c_str(), 0777);
        client = connect_as("root");
    }

    std::unique_ptr<Client> connect_as(const std::string& user, int minor = 27) {
        auto made = std::make_unique<Client>(server.port());
        made->set_temp_dir(files.path());
        Request request;
        hubtest::connect_request(request, 128, user, nullptr, minor);
        Answer answer;
        EXPECT_TRUE(made->exchange(request, answer));
        answer.expect_ok();
        return made;
    }

    // Sends a request of the commands family and gives the failure text,
    // or "" when it passed (the answer then stands after its code 1).
    std::string command(Client& on, Request& request, Answer& answer) {
        EXPECT_TRUE(on.exchange(request, answer)) << err_get_error_msg();
        std::string text;
        return answer.failed(&text) ? text : std::string();
    }
    std::string command(Request& request, Answer& answer) {
        return command(*client, request, answer);
    }

    std::string path(const std::string& name) const { return files.file(name); }
};

TEST_F(CommandsTest, PutGetAndDeleteAFile) {
    std::string target = path("copy.txt");
    Request put;
    put.code(13).code(185).text(186, target).buffer_file(187, "some bytes\n");
    Answer put_answer;
    ASSERT_EQ(command(put, put_answer), "");
    EXPECT_EQ(put_answer.code(), 213);
    EXPECT_EQ(vxtest::read_file(target), "some bytes\n");

    Request get;
    get.code(13).code(182).text(183, target).integer(184, 1).bytes(9999, "skipped");
    Answer got;
    ASSERT_EQ(command(get, got), "");
    EXPECT_EQ(got.code(), 212) << "the file itself";
    EXPECT_EQ(vxtest::read_file(got.attachment()), "some bytes\n");

    for (int round = 0; round < 2; ++round) {
        Request remove;
        remove.code(13).code(180).text(181, target);
        Answer removed;
        ASSERT_EQ(command(remove, removed), "") << "a missing file counts as deleted";
        EXPECT_EQ(removed.code(), 211);
    }
    EXPECT_NE(access(target.c_str(), F_OK), 0);

    Request missing;
    missing.code(13).code(182).text(183, target).integer(184, 1);
    Answer none;
    EXPECT_THAT(command(missing, none), HasSubstr("cannot get file name"));
}

TEST_F(CommandsTest, APutIntoAnotherFileSystemReplacesTheFileWhole) {
    struct statfs here {
    }, there{};
    if (statfs(files.path().c_str(), &here) != 0 || statfs("/dev/shm", &there) != 0 ||
        here.f_type == there.f_type)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    std::string target = "/dev/shm/vx-put-" + std::to_string(getpid());
    vxtest::write_file(target, "the earlier contents, longer than the new");
    chmod(target.c_str(), 0640);
    Request put;
    put.code(13).code(185).text(186, target).buffer_file(187, "new bytes\n");
    Answer answer;
    EXPECT_EQ(command(put, answer), "");
    EXPECT_EQ(vxtest::read_file(target), "new bytes\n");
    unlink(target.c_str());
}

TEST_F(CommandsTest, NothingIsTouchedBeforeALogon) {
    std::string kept = path("kept");
    vxtest::write_file(kept, "x");
    Client stranger(server.port());
    Request remove;
    remove.code(13).code(180).text(181, kept);
    Answer answer;
    EXPECT_THAT(command(stranger, remove, answer), HasSubstr("no connect request"));
    // A message with an attachment is refused, the connection with it.
    std::string planted = path("planted");
    Request put;
    put.code(13).code(1400);
    cvm_set_att_with_target_fn(put.get(), 187, kept.c_str(), planted.c_str(), 1, 0, 0, 0, 0, 1);
    Answer refused;
    EXPECT_FALSE(stranger.exchange(put, refused));
    EXPECT_EQ(vxtest::read_file(kept), "x");
    EXPECT_NE(access(planted.c_str(), F_OK), 0);
}

TEST_F(CommandsTest, DirectoriesAndLists) {
    std::string made = path("a/b");
    Request mkdir;
    mkdir.code(13).code(210).text(211, made).integer(212, 0).integer(215, 0755);
    Answer answer;
    ASSERT_EQ(command(mkdir, answer), "");
    struct stat facts {};
    ASSERT_EQ(stat(made.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u) << "without the protection bit";
    Request again;
    again.code(13).code(210).text(211, made).integer(212, 4).integer(215, 0755);
    Answer twice;
    EXPECT_THAT(command(again, twice), HasSubstr("failed to create directory <" + made + ">"));

    Request list;
    list.code(13).code(216).buffer_file(218, made + "\n" + path("c") + "\n");
    Answer listed;
    ASSERT_EQ(command(list, listed), "");
    EXPECT_EQ(listed.code(), 220);
    EXPECT_EQ(listed.code(), 219);
    std::string report = vxtest::read_file(listed.attachment());
    EXPECT_THAT(report, HasSubstr("Error - directory <" + made + "> already exists."));
    EXPECT_THAT(report, HasSubstr("directory <" + path("c") + "> was successfully made"));
    EXPECT_THAT(report, ::testing::MatchesRegex("^[0-9]{2}/[0-9]{2}/[0-9]{4}, [0-9:]{8} "
                                                "Beginning creation(.|\n)*"));

    Request rmdir;
    rmdir.code(13).code(220).text(211, path("nothing"));
    Answer not_there;
    std::string failure = command(rmdir, not_there);
    EXPECT_THAT(failure, HasSubstr("failed to find directory <" + path("nothing") + ">"));
    EXPECT_THAT(failure, HasSubstr("directory <" + path("nothing") + ">"));

    vxtest::write_file(path("c/doomed"), "x");
    Request remove;
    remove.code(13).code(219).buffer_file(218,
                                          "ignore_all_delete_errors\n" + path("c/doomed") + "\n");
    Answer removed;
    ASSERT_EQ(command(remove, removed), "");
    EXPECT_EQ(removed.code(), 218);
    EXPECT_EQ(removed.code(), -2) << "no report was asked for";
    EXPECT_NE(access(path("c/doomed").c_str(), F_OK), 0);
}

TEST_F(CommandsTest, ProgramsRunAndReportTheirEnd) {
    std::string log = path("run.log");
    Request sync;
    sync.code(13)
        .code(1510)
        .text(189, "shown")
        .text(1512, "/bin/sh")
        .text(190, "-c \"echo $HELLO\"")
        .boolean(193, true)
        .text(191, log)
        .integer(1516, 1)
        .code(1515)
        .text(1518, "HELLO")
        .text(1519, "world")
        .code(10);
    Answer ran;
    ASSERT_EQ(command(sync, ran), "");
    EXPECT_EQ(ran.code(), 1511);
    EXPECT_EQ(ran.code(), 192);
    EXPECT_EQ(vxtest::read_file(ran.attachment()), "world\n");
    EXPECT_EQ(getenv("HELLO"), nullptr) << "the environment is the child's only";

    Request failing;
    failing.code(13)
        .code(1510)
        .text(189, "shown")
        .text(1512, "/bin/sh")
        .text(190, "-c \"exit 3\"")
        .boolean(193, true);
    Answer failed;
    std::string failure = command(failing, failed);
    EXPECT_THAT(failure, HasSubstr("image <shown> exited with error code 3"));
    EXPECT_THAT(failure, HasSubstr("failed to execute remote command."));

    std::string mark = path("later");
    Request async;
    async.code(13)
        .code(188)
        .text(189, "/bin/sh")
        .text(190, "-c \"sleep 1; touch " + mark + "\"")
        .boolean(193, false);
    Answer started;
    ASSERT_EQ(command(async, started), "");
    EXPECT_EQ(started.code(), -2) << "an asynchronous run answers 1 alone";
    for (int i = 0; i < 100 && access(mark.c_str(), F_OK) != 0; ++i) usleep(50000);
    EXPECT_EQ(access(mark.c_str(), F_OK), 0) << "the program outlived the answer";

    Request refused;
    refused.code(13).code(1510).text(189, "/bin/true").boolean(193, false).integer(1520, 5);
    Answer combination;
    EXPECT_THAT(command(refused, combination),
                HasSubstr("<timeout> and <async execution> combination is not a valid action."));
}

TEST_F(CommandsTest, LongRunsKeepNewClientsWaitingPatiently) {
    auto old_client = connect_as("root", 24);
    auto run = [&](Client& on, int* keep_alives) {
        Request sync;
        sync.code(13).code(188).text(189, "/bin/sleep").text(190, "11").boolean(193, true);
        Answer answer;
        EXPECT_TRUE(on.exchange(sync, answer, keep_alives));
        answer.expect_ok();
    };
    int to_new = -1;
    int to_old = -1;
    std::thread other([&] { run(*old_client, &to_old); });
    run(*client, &to_new);
    other.join();
    EXPECT_EQ(to_new, 1);
    EXPECT_EQ(to_old, 0);
}

TEST_F(CommandsTest, InternalImagesAreCheckedByExitFileOrProcess) {
    std::string exit_file = path("exit");
    vxtest::write_file(exit_file,
                       "noise\nExit status of executable = 3\nExit Message of "
                       "executable = first line\nsecond line\n");
    Request check;
    check.code(13)
        .code(250)
        .text(65, "0000000000000001000000000000000")
        .text(251, exit_file)
        .integer(261, 5);
    Answer checked;
    ASSERT_EQ(command(check, checked), "");
    EXPECT_EQ(checked.code(), 560);
    EXPECT_EQ(checked.code(), 562);
    EXPECT_EQ(checked.integer(), 1u);
    EXPECT_EQ(checked.code(), 563);
    EXPECT_EQ(checked.integer(), 3u);
    EXPECT_EQ(checked.code(), 564);
    EXPECT_EQ(checked.text(), "first line\nsecond line\n");

    // No such process and no exit file.
    std::string gone = "7FFFFFF0000000000000000000000001";
    Request lost;
    lost.code(13).code(250).text(65, gone).text(251, path("none")).integer(261, 5);
    Answer unknown;
    ASSERT_EQ(command(lost, unknown), "");
    EXPECT_EQ(unknown.code(), 560);
    EXPECT_EQ(unknown.code(), 562);
    EXPECT_EQ(unknown.integer(), 2u);
    EXPECT_EQ(unknown.code(), 563);
    EXPECT_EQ(unknown.integer(), 0u);
    EXPECT_EQ(unknown.code(), 564);
    EXPECT_EQ(unknown.text(), "");

    Request kill_gone;
    kill_gone.code(13).code(270).text(65, gone).integer(261, 5).integer(271, 1);
    Answer killed;
    ASSERT_EQ(command(kill_gone, killed), "");
    EXPECT_EQ(killed.code(), 561);
    EXPECT_EQ(killed.code(), 562);
    EXPECT_EQ(killed.integer(), 1u);

    Request bad_code;
    bad_code.code(13).code(250).text(65, gone).text(251, path("none")).integer(261, 9);
    Answer unsupported;
    EXPECT_THAT(command(bad_code, unsupported), HasSubstr("unsupported image code <9>"));
}

TEST_F(CommandsTest, InternalFunctions) {
    struct Case {
        int32_t function;
        std::string parameter;
        int16_t code;
        bool truth;
    };
    vxtest::write_file(path("plain"), "12345");
    for (const Case& c :
         {Case{13, path("missing"), 284, false}, Case{13, files.path(), 284, true},
          Case{16, path("plain"), 287, true}, Case{16, path("missing"), 287, false}}) {
        Request request;
        request.code(13).code(910).integer(911, c.function).text(914, c.parameter);
        Answer answer;
        ASSERT_EQ(command(request, answer), "") << c.function;
        EXPECT_EQ(answer.code(), 578);
        EXPECT_EQ(answer.code(), c.code);
        EXPECT_EQ(answer.boolean(), c.truth) << c.function << " " << c.parameter;
    }
    Request facts;
    facts.code(13).code(910).integer(911, 15).text(914, path("missing"));
    Answer absent;
    ASSERT_EQ(command(facts, absent), "");
    EXPECT_EQ(absent.code(), 578);
    EXPECT_EQ(absent.code(), 283);
    EXPECT_EQ(absent.text(), "0");
    uint32_t time_value = 0;
    EXPECT_TRUE(absent.find_int(285, &time_value));
    EXPECT_EQ(absent.code(), 286);
    EXPECT_FALSE(absent.boolean());

    Request crowded;
    crowded.code(13).code(910).integer(911, 13);
    for (int i = 0; i < 8; ++i) crowded.text(914, "p");
    Answer refused;
    EXPECT_THAT(command(crowded, refused), HasSubstr("unknown msg code (914)"));

    // The metabase tools check is the key tables': this host has no script host.
    Request tools;
    tools.code(13).code(910).integer(911, 25).text(914, files.path()).integer(912, 0);
    tools.integer(912, 0);
    Answer no_iis;
    EXPECT_NE(command(tools, no_iis), "");

    // The list of times is read and removed only when it came with the
    // request: a name given as text is refused and its file left alone.
    std::string planted = path("planted");
    vxtest::write_file(planted, "d 1 0 .\n");
    Request named;
    named.code(13).code(910).integer(911, 27).text(914, files.path()).text(914, planted);
    Answer not_sent;
    EXPECT_THAT(command(named, not_sent), HasSubstr("must come with the request"));
    EXPECT_EQ(vxtest::read_file(planted), "d 1 0 .\n");

    Request unknown;
    unknown.code(13).code(910).integer(911, 12);
    Answer none;
    EXPECT_THAT(command(unknown, none),
                HasSubstr("handle_run_internal_function : unknown function"));
}

TEST_F(CommandsTest, ACorrectedFileIsComparedWhole) {
    std::string target = path("patched");
    std::string source = "0123456789abcdef";
    uint32_t reg = 0xFFFFFFFF;
    uint32_t crc = buffer_crc(&reg, reinterpret_cast<const unsigned char*>(source.data()),
                              static_cast<unsigned>(source.size()));
    Request correct;
    correct.code(13)
        .code(940)
        .text(941, target)
        .integer(944, 8)
        .integer(943, crc)
        .integer(945, 8)
        .bytes(946, "89abcdef")
        .integer(945, 0)
        .bytes(946, "01234567");
    Answer answer;
    ASSERT_EQ(command(correct, answer), "");
    EXPECT_EQ(answer.code(), 948);
    EXPECT_TRUE(answer.boolean());
    struct stat facts {};
    ASSERT_EQ(stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0111, 0u) << "a data file is not made executable";
}

TEST_F(CommandsTest, InquireAnswersInScriptOrder) {
    Request inquire;
    inquire.code(2).code(170).buffer_file(
        171,
        "I os_type\nI os_name\nI other\nR\nx nothing\nr SOFTWARE\\Vantorix\\RootDir\n"
        "r NoSuchValue\n",
        0);
    Answer answer;
    ASSERT_EQ(command(inquire, answer), "");
    EXPECT_EQ(answer.code(), 201);
    EXPECT_EQ(answer.code(), 172);
    EXPECT_EQ(answer.text(), install.path("temp/__ATT_AS_BUFFER__"));
    EXPECT_EQ(answer.code(), 209);
    EXPECT_EQ(vxtest::read_file(answer.attachment()),
              "Unix\nlinux\n\n" + install.root() + "\nERR\n");

    Request empty;
    empty.code(2).code(170).buffer_file(171, "", 0);
    Answer nothing;
    ASSERT_EQ(command(empty, nothing), "");
    nothing.code();
    nothing.code();
    nothing.text();
    EXPECT_EQ(nothing.code(), 209);
    EXPECT_EQ(vxtest::read_file(nothing.attachment()), "");
}

TEST_F(CommandsTest, RegistryRequests) {
    Request write;
    write.code(13)
        .code(925)
        .text(926, "SOFTWARE\\Vantorix\\Test")
        .text(927, "Value")
        .text(923, "text \n");
    Answer written;
    ASSERT_EQ(command(write, written), "");
    EXPECT_EQ(written.code(), 928);
    Request read;
    read.code(13).code(920).text(921, "SOFTWARE\\Vantorix\\Test\\Value");
    Answer value;
    ASSERT_EQ(command(read, value), "");
    EXPECT_EQ(value.code(), 922);
    EXPECT_EQ(value.code(), 923);
    EXPECT_EQ(value.text(), "text");
    Request nameless;
    nameless.code(13).code(920).boolean(924, false);
    Answer refused;
    EXPECT_THAT(command(nameless, refused),
                HasSubstr("\"registry key\" is missing from server request"));
}

TEST_F(CommandsTest, UnixSecurityFieldsComeInTheirPlace) {
    Request whole;
    whole.code(13)
        .code(229)
        .text(230, path("x"))
        .integer(232, 0)
        .integer(233, 0)
        .integer(234, 0)
        .integer(235, 0)
        .integer(236, 0)
        .text(237, "");
    Answer answer;
    ASSERT_EQ(command(whole, answer), "");
    EXPECT_EQ(answer.code(), 573);
    EXPECT_EQ(answer.code(), 572);
    EXPECT_EQ(answer.bytes(), "");
    Request misplaced;
    misplaced.code(13).code(229).text(230, path("x")).integer(232, 0).integer(234, 0);
    Answer refused;
    EXPECT_THAT(command(misplaced, refused),
                HasSubstr("message kind <234> not match mesage  <233>"));
}

class UserCommandsTest : public CommandsTest {
  protected:
    hubtest::TestUser user{"vxcmd"};
    void SetUp() override {
        if (!user.made()) GTEST_SKIP() << "a second user is made only when the test runs as root";
        CommandsTest::SetUp();
    }
};

TEST_F(UserCommandsTest, TheUsersRightsApply) {
    auto as_user = connect_as(user.name());
    std::string secret = path("secret");
    vxtest::write_file(secret, "root only");
    chmod(secret.c_str(), 0600);
    std::string closed = path("closed");
    mkdir(closed.c_str(), 0755);

    Request get;
    get.code(13).code(182).text(183, secret).integer(184, 1);
    Answer refused;
    EXPECT_NE(command(*as_user, get, refused), "");
    Request put;
    put.code(13).code(185).text(186, closed + "/new").buffer_file(187, "x");
    Answer denied;
    EXPECT_NE(command(*as_user, put, denied), "");
    EXPECT_NE(access((closed + "/new").c_str(), F_OK), 0);

    std::string log = path("whoami.log");
    Request who;
    who.code(13)
        .code(188)
        .text(189, "/usr/bin/id")
        .text(190, "-u")
        .text(191, log)
        .boolean(193, true);
    Answer ran;
    ASSERT_EQ(command(*as_user, who, ran), "");
    EXPECT_EQ(ran.code(), 214);
    EXPECT_EQ(ran.code(), 192);
    EXPECT_EQ(vxtest::read_file(ran.attachment()), std::to_string(user.uid()) + "\n");

    Request restart;
    restart.code(13).code(910).integer(911, 17).text(914, "anything");
    Answer not_allowed;
    EXPECT_THAT(command(*as_user, restart, not_allowed), HasSubstr("only an administrator"));

    // Nor does a plain user start the change password utility.
    Request change;
    change.code(13).code(260).integer(261, 7).text(190, "change -params_file=x").boolean(193, false);
    Answer not_run;
    EXPECT_THAT(command(*as_user, change, not_run), HasSubstr("only an administrator"));
}

TEST_F(UserCommandsTest, AUserCannotEndAnotherUsersProcess) {
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    std::string id;
    ASSERT_TRUE(vx::platform::process::unique_id_of(child, &id));
    auto as_user = connect_as(user.name());
    Request kill_it;
    kill_it.code(13).code(270).text(65, id).integer(261, 5).integer(271, 1);
    Answer refused;
    EXPECT_THAT(command(*as_user, kill_it, refused), HasSubstr("belongs to another user"));
    EXPECT_TRUE(vx::platform::process::is_running(child));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// The change password utility as an administrator who is not root starts
// it: as the service, with nothing of the administrator's choosing opened
// by root. A stand-in program in the utility's place tells whose it ran as,
// what it was given on its command line and input, and writes its report
// through the descriptor it was handed.
class PasswordUtilityStart : public CommandsTest {
  protected:
    hubtest::TestGroup admins{"vxpug"};
    hubtest::TestUser admin{"vxpua", admins.name()};
    std::string seen;    // root's: what the stand-in saw
    std::string theirs;  // the administrator's own folder
    void SetUp() override {
        if (!admins.made() || !admin.made()) GTEST_SKIP() << "the accounts are made only as root";
        install.set_setting("AdminGroup", admins.name());
        CommandsTest::SetUp();
        seen = path("seen");
        mkdir(seen.c_str(), 0700);
        theirs = path("theirs");
        mkdir(theirs.c_str(), 0755);
        ASSERT_EQ(chown(theirs.c_str(), admin.uid(), admin.uid()), 0);
        mkdir(install.path("utilities").c_str(), 0755);
        std::string utility = install.path("utilities/credrotator");
        vxtest::write_file(utility,
                           "#!/bin/bash\n"
                           "id -u > " +
                               seen +
                               "/uid\n"
                               "echo \"$@\" > " +
                               seen +
                               "/args\n"
                               "cat > " +
                               seen +
                               "/input\n"
                               "echo \"$VX_PASSWORD_UTIL_ACCOUNT\" > " +
                               seen +
                               "/account\n"
                               "echo \"$VX_PASSWORD_UTIL_EXIT_FILE\" > " +
                               seen +
                               "/exit\n"
                               "echo \"$VX_PASSWORD_UTIL_USER_EXIT_FILE\" > " +
                               seen +
                               "/user_exit\n"
                               "echo 'the report' >&$VX_PASSWORD_UTIL_REPORT_FD\n"
                               "[ -e " +
                               seen +
                               "/wait ] && exec sleep 60\n"
                               "exit 0\n");
        chmod(utility.c_str(), 0755);
    }
    // A file of the administrator's in their folder.
    std::string owned(const std::string& name, const std::string& text, mode_t mode = 0600) {
        std::string file = theirs + "/" + name;
        vxtest::write_file(file, text);
        chmod(file.c_str(), mode);
        EXPECT_EQ(chown(file.c_str(), admin.uid(), admin.uid()), 0);
        return file;
    }
    // A link the administrator planted in their folder.
    std::string planted(const std::string& name, const std::string& target) {
        std::string link = theirs + "/" + name;
        EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
        EXPECT_EQ(lchown(link.c_str(), admin.uid(), admin.uid()), 0);
        return link;
    }
    std::string start(Client& as, const std::string& parameters) {
        Request change;
        change.code(13).code(260).integer(261, 7).text(190, parameters).boolean(193, true);
        Answer answer;
        return command(as, change, answer);
    }
};

TEST_F(PasswordUtilityStart, AnAdministratorsRunIsTheServicesWithTheRequestOnItsInput) {
    std::string params = owned("params.cf", "[Vx Update Passwd Params]\nUser Name = someone\n");
    std::string report = theirs + "/report.log";
    std::string exit = theirs + "/exit.cf";
    auto as_admin = connect_as(admin.name());
    // Each path wrapped as the console wraps it for a Unix host.
    auto wrapped = [](const std::string& text) { return "\"\\\"" + text + "\\\"\""; };
    ASSERT_EQ(start(*as_admin, "change -params_file=" + wrapped(params) + " -report_file=" +
                                   wrapped(report) + " -exit_file=" + wrapped(exit) +
                                   " -user_exit_file=" + wrapped(theirs + "/stop.cf")),
              "");
    EXPECT_EQ(vxtest::read_file(seen + "/uid"), "0\n");
    EXPECT_EQ(vxtest::read_file(seen + "/input"), vxtest::read_file(params));
    EXPECT_EQ(vxtest::read_file(seen + "/args"), "change -params_file=-\n")
        << "no name of the administrator's is on the command line of root's program";
    EXPECT_EQ(vxtest::read_file(seen + "/exit"), exit + "\n") << "handed over as checked";
    EXPECT_EQ(vxtest::read_file(seen + "/user_exit"), theirs + "/stop.cf\n");
    EXPECT_EQ(vxtest::read_file(seen + "/account"), std::to_string(admin.uid()) + "\n");
    EXPECT_EQ(vxtest::read_file(report), "the report\n");
    struct stat facts {};
    ASSERT_EQ(stat(report.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, admin.uid()) << "made as the administrator";
}

// The run is root's process: the administrator who started it checks and
// stops it, a plain account may not.
TEST_F(PasswordUtilityStart, TheAdministratorFollowsAndStopsTheRun) {
    hubtest::TestUser plain{"vxpup"};
    ASSERT_TRUE(plain.made());
    vxtest::write_file(seen + "/wait", "");
    std::string params = owned("params.cf", "[Vx Update Passwd Params]\n");
    auto as_admin = connect_as(admin.name());
    Request change;
    change.code(13)
        .code(260)
        .integer(261, 7)
        .text(190, "change -params_file=" + params + " -report_file=" + theirs + "/r.log")
        .boolean(193, false);
    Answer started;
    ASSERT_EQ(command(*as_admin, change, started), "");
    std::string id;
    ASSERT_TRUE(started.find_text(300, &id));
    Request check;
    check.code(13).code(250).text(65, id).text(251, theirs + "/exit.cf").integer(261, 7);
    Answer running;
    ASSERT_EQ(command(*as_admin, check, running), "");
    EXPECT_EQ(running.code(), 560);
    EXPECT_EQ(running.code(), 562);
    EXPECT_EQ(running.integer(), 0u) << "still running";

    auto as_plain = connect_as(plain.name());
    Request kill_it;
    kill_it.code(13).code(270).text(65, id).integer(261, 7).integer(271, 1);
    Answer refused;
    EXPECT_THAT(command(*as_plain, kill_it, refused), HasSubstr("belongs to another user"));
    Answer killed;
    EXPECT_EQ(command(*as_admin, kill_it, killed), "");
    pid_t pid = static_cast<pid_t>(std::stoull(id.substr(0, 16), nullptr, 16));
    auto ended = [&] {  // gone, or a child not yet reaped
        std::string stat = vxtest::read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
    };
    for (int i = 0; i < 200 && !ended(); ++i) usleep(50000);
    EXPECT_TRUE(ended());

    // The utility's exit file is a configuration file: its code and its
    // message lines are the run's.
    conf_handle* exit_info = nullptr;
    conf_allocate_handle(&exit_info);
    conf_set_table(exit_info, keytables_get_exit_info_table(),
                   keytables_get_exit_info_keys_number());
    conf_set_int_field_by_const(exit_info, KT_EXIT_CODE, 1);
    char first[] = "Error during Change Password Utility.", second[] = "the cause";
    char* lines[] = {first, second, nullptr};
    conf_set_ml_string_field_by_const(exit_info, KT_EXIT_MULTI_LINE_MESSAGE, lines, nullptr);
    ASSERT_TRUE(conf_write(exit_info, (theirs + "/exit.cf").c_str()));
    conf_free_handle(&exit_info);
    Answer ended_run;
    ASSERT_EQ(command(*as_admin, check, ended_run), "");
    EXPECT_EQ(ended_run.code(), 560);
    EXPECT_EQ(ended_run.code(), 562);
    EXPECT_EQ(ended_run.integer(), 1u);
    EXPECT_EQ(ended_run.code(), 563);
    EXPECT_EQ(ended_run.integer(), 1u);
    EXPECT_EQ(ended_run.code(), 564);
    EXPECT_EQ(ended_run.text(), "Error during Change Password Utility.\nthe cause");
}

// What an administrator could make root open in their stead: each request
// is refused before the utility starts, and root's files stay as they were.
TEST_F(PasswordUtilityStart, NothingOfRootsIsOpenedForTheAdministrator) {
    std::string secret = path("secret");
    vxtest::write_file(secret, "root only\n");
    chmod(secret.c_str(), 0600);
    std::string shared = path("shared");
    vxtest::write_file(shared, "root's, written by all\n");
    chmod(shared.c_str(), 0666);
    std::string folder = path("roots");  // as /etc is: root's, 0755
    mkdir(folder.c_str(), 0755);
    std::string params = owned("params.cf", "[Vx Update Passwd Params]\n");
    std::string linked = theirs + "/hard";
    ASSERT_EQ(link(shared.c_str(), linked.c_str()), 0);
    const struct {
        std::string parameters;
        const char* why;
    } cases[] = {
        {"change -params_file=" + params + " -report_file=" + planted("to_secret", secret),
         "cannot open the report file"},
        {"change -params_file=" + params + " -report_file=" + planted("to_roots", folder) +
             "/shadow",
         "cannot open the report file"},
        {"change -params_file=" + params + " -report_file=" + linked,
         "must be a plain file of the asking account's own"},
        {"change -params_file=" + planted("params_link", secret) + " -report_file=" + theirs +
             "/r.log",
         "cannot open the parameters file"},
        {"change -params_file=" + secret + " -report_file=" + theirs + "/r.log",
         "cannot open the parameters file"},
        {"change -host_names=h -user=u -old_password=- -new_password=- -report_file=" + theirs +
             "/r.log",
         "is not taken here"},
        {"change -params_file=" + params + " -report_file=" + theirs +
             "/r.log -debug_file=" + secret,
         "is not taken here"},
        {"change -params_file=" + params + " -report_file=report.log", "must be an absolute path"},
        {"help", "must be \"change\""},
        {"change -params_file=" + params + " -report_file=" + theirs + "/r.log Old-Pw-1",
         "a word of the request is no qualifier with a value"},
    };
    auto as_admin = connect_as(admin.name());
    for (const auto& c : cases) {
        std::string refusal = start(*as_admin, c.parameters);
        EXPECT_THAT(refusal, HasSubstr(c.why)) << c.parameters;
        EXPECT_THAT(refusal, ::testing::Not(HasSubstr("Old-Pw-1"))) << "a secret repeated";
        EXPECT_NE(access((seen + "/uid").c_str(), F_OK), 0) << c.parameters;
    }
    EXPECT_EQ(vxtest::read_file(secret), "root only\n");
    EXPECT_EQ(vxtest::read_file(shared), "root's, written by all\n");
    EXPECT_NE(access((folder + "/shadow").c_str(), F_OK), 0);
}

// A root client acts on names in a folder another account owns, while that
// account swaps a link to a folder of root's in under a name of the path,
// racing each request a bounded number of times: root's folder must come
// out as it was.
class RootInAnothersFolder : public UserCommandsTest {
  protected:
    void SetUp() override {
        UserCommandsTest::SetUp();
        if (IsSkipped()) return;
        passwd* entry = getpwuid(user.uid());
        ASSERT_NE(entry, nullptr);
        gid_ = entry->pw_gid;
        theirs_ = path("theirs");
        mkdir(theirs_.c_str(), 0755);
        ASSERT_EQ(chown(theirs_.c_str(), user.uid(), gid_), 0);
        secret_ = path("secret");
        mkdir(secret_.c_str(), 0700);
        vxtest::write_file(secret_ + "/file", "root's own");
    }
    void TearDown() override {
        if (swapper_ > 0) {
            kill(swapper_, SIGKILL);
            waitpid(swapper_, nullptr, 0);
        }
    }
    // The account's swapping, over and over, in a child of its own.
    void start_swapping(const std::function<void()>& swap) {
        swapper_ = fork();
        if (swapper_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (setgid(gid_) != 0 || setuid(user.uid()) != 0) _exit(2);
            for (;;) swap();
        }
    }
    // Sends the request until root's folder changed or the tries are spent.
    void race(const std::function<void(Request&)>& fill) {
        for (int attempt = 0; attempt < kAttempts && intact(); ++attempt) {
            Request request;
            fill(request);
            Answer answer;
            command(request, answer);
        }
        TearDown();
        swapper_ = -1;
    }
    bool intact() const {
        struct stat facts {};
        return lstat(secret_.c_str(), &facts) == 0 && (facts.st_mode & 07777) == 0700 &&
               access((secret_ + "/file").c_str(), F_OK) == 0;
    }

    static constexpr int kAttempts = 150;
    gid_t gid_ = 0;
    pid_t swapper_ = -1;
    std::string theirs_, secret_;
};

TEST_F(RootInAnothersFolder, ANewDirectoryNeverLendsItsModeToALinkedFolder) {
    std::string made = theirs_ + "/made";
    start_swapping([&] {
        rmdir(made.c_str());
        symlink(secret_.c_str(), made.c_str());
        unlink(made.c_str());
    });
    race([&](Request& request) {
        request.code(13).code(210).text(211, made).integer(212, 4).integer(215, 0777);
    });
    EXPECT_TRUE(intact());
}

TEST_F(RootInAnothersFolder, ADeleteNeverFollowsALinkedParentFolder) {
    std::string sub = theirs_ + "/sub", aside = theirs_ + "/aside";
    mkdir(sub.c_str(), 0755);
    chown(sub.c_str(), user.uid(), gid_);
    ASSERT_EQ(symlink(secret_.c_str(), aside.c_str()), 0);
    lchown(aside.c_str(), user.uid(), gid_);
    start_swapping([&] {
        renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE);
        int fd = open((sub + "/file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    });
    race([&](Request& request) { request.code(13).code(180).text(181, sub + "/file"); });
    EXPECT_TRUE(intact());
}

}  // namespace
