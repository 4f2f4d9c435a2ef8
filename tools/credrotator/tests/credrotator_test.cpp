// credrotator as the console runs it on a host: a private installation
// with a file of each kind the run visits, the program run, and the files
// read back.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "credtools.h"
#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;

// Builds a small private installation, runs credrotator against it as a separate program, and
// reads the changed files, the report and the exit file back. A configuration field is reached by
// its number within a table, so write_cf and field both take the tables a file is made of.
// make_installation lays down one scheduler job and two templates, to which single tests add jobs,
// containers, defaults or a user database before they call rotate. What a run is to find must be
// on disk before it starts; only the test that terminates a hold writes during one.
struct Table {
    const cf_key_def* rows;
    int count;
};

Table job_table() {
    return {keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
}
Table sched_table() {
    return {get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile()};
}
Table server_table() {
    return {get_ServerConfFileTable(), get_Num_ServerConfFile()};
}

// Holds the paths and helpers the tests share. Tests run the utility through rotate(), or through
// run_tool when they need other arguments, and judge it by what it left on disk.
class CredrotatorTest : public tooltest::ToolTest {
  protected:
    // The base class goes first, because root() and file() are used from the next step on. No
    // jobengine file is made here, so a test that does nothing more has a host without the
    // controller.
    void SetUp() override {
        ToolTest::SetUp();
        for (const char* sub :
             {"root/logs", "root/docs", "root/common", "root/controller/scheduler/bin",
              "root/controller/scheduler/private", "root/controller/scheduler/archive/J1",
              "root/controller/scheduler/active/active_eraser", "root/controller/common/templates",
              "root/controller/users/ann/templates"})
            fs::create_directories(file(sub));
        fs::create_symlink(std::string(VX_TOOLS_LIB_DIR) + "/libjobplanner.so",
                           root() + "/controller/scheduler/bin/libjobplanner.so");
        fs::copy_file(VX_USAGE_TEXT, root() + "/docs/pass_util_user_usage.txt");
        // Called once the new tree stands. Tests that later enter a directory in the registry call
        // the first of the two again before they go on.
        keytables_names_clean();
        sched_names_clean();
    }

    // An empty file is enough: its presence is what makes the host a controller, and without it
    // the run visits no job or template.
    void make_controller() { vxtest::write_file(root() + "/controller/bin/jobengine", ""); }

    // The tables are set before fill runs, since fill names its fields by their numbers in those
    // tables. The function returns void because ASSERT_TRUE leaves it with a plain return.
    static void write_cf(const std::string& path, const std::vector<Table>& tables,
                         const std::function<void(conf_handle*)>& fill) {
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        for (const Table& t : tables) conf_set_table(h, t.rows, t.count);
        fill(h);
        ASSERT_TRUE(conf_write(h, path.c_str())) << err_get_error_msg();
        conf_free_handle(&h);
    }
    // A file or field that cannot be read gives a marker text rather than an empty string, so a
    // comparison with either password fails and the message shows why.
    static std::string field(const std::string& path, const std::vector<Table>& tables,
                             int32_t constant) {
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        for (const Table& t : tables) conf_set_table(h, t.rows, t.count);
        char* value = nullptr;
        std::string out = "<unreadable>";
        if (conf_read_file_to_handle(h, path.c_str()) &&
            conf_get_string_field_by_const(h, constant, &value))
            out = value != nullptr ? value : "";
        conf_free_handle(&h);
        return out;
    }
    // The value stays -1 when the file cannot be read, so a check for 0 fails on a missing file
    // just as a check for 1 does.
    static int32_t flag(const std::string& path, int32_t constant) {
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        Table t = server_table();
        conf_set_table(h, t.rows, t.count);
        int32_t value = -1;
        conf_read_file_to_handle(h, path.c_str());
        conf_get_bool_field_by_const(h, constant, &value);
        conf_free_handle(&h);
        return value;
    }

    std::string server_conf() const { return root() + "/config/server.conf"; }
    std::string private_file() const { return root() + "/controller/scheduler/private/J1.job"; }
    std::string job_file() const { return root() + "/controller/scheduler/archive/J1/job.cf"; }
    std::string template_file() const { return root() + "/controller/common/templates/t1.cf"; }
    std::string user_template() const { return root() + "/controller/users/ann/templates/mine.cf"; }

    // A controller with one archived replication job, a common and a
    // user's template, all holding the account's old password.
    void make_installation(int running_jobs = 0) {
        make_controller();
        write_cf(server_conf(), {server_table()}, [](conf_handle* h) {
            // This is the state the run has to bring back: new processes allowed (17) and no stop
            // of all jobs (56). The hold turns both around while it lasts.
            conf_set_bool_field_by_const(h, 17, 1);
            conf_set_bool_field_by_const(h, 56, 0);
        });
        // The count of running jobs is fixed, for no scheduler runs here to change it. With 0 the
        // hold is over as soon as it looks; with 1 it can end only by its time limit or a
        // termination request.
        write_cf(root() + "/config/active_status.cf",
                 {{GetActiveStatusTable(), GetActiveStatusNum()}},
                 [&](conf_handle* h) { conf_set_int_field_by_const(h, 1, running_jobs); });
        // The scheduler's own file for J1 says where the job's directory is and holds the
        // credential the job runs under. That credential names no host and belongs to the local
        // computer.
        write_cf(private_file(), {sched_table()}, [](conf_handle* h) {
            conf_set_string_field_by_const(h, 10101, "ARCHIVE_DIR");
            conf_set_string_field_by_const(h, 10203, "J1");
            conf_set_int_field_by_const(h, 10708, 1);
            conf_set_string_field_by_const(h, 10801, "alice");
            conf_set_string_field_by_const(h, 10803, "Old-Pw");
        });
        // Neither this nor the lock file is a job. Were one read as a job it would count as a
        // failure, and the exit file would no longer report plain success.
        vxtest::write_file(root() + "/controller/scheduler/private/tmp_J2.job", "garbage");
        vxtest::write_file(root() + "/controller/scheduler/private/J3.lock", "");
        // One credential for hosta, written to three files: the job, the common template and the
        // user's template. The report's count of 3 passwords for hosta comes from these.
        auto replication = [](conf_handle* h) {
            conf_set_string_field_by_const(h, 54, "hosta");
            conf_set_string_field_by_const(h, 602, "alice");
            conf_set_string_field_by_const(h, 603, "Old-Pw");
        };
        write_cf(job_file(), {job_table()}, replication);
        // This file carries the fields of a second table as well. The job table alone is enough to
        // read the password back from it.
        write_cf(template_file(),
                 {job_table(), {get_plantables_file_table(), get_Num_PlantablesFile()}},
                 replication);
        write_cf(user_template(), {job_table()}, replication);
        // An entry beside the users' directories that is not a directory, which the run has to
        // pass over without a failure.
        vxtest::write_file(root() + "/controller/users/plain-file", "not a user");
    }

    // The input holds the old password on the first line and the new one on the second, matching
    // the two "-" options. Tests change it to give a wrong old password or the same one twice.
    tooltest::Outcome rotate(const std::vector<std::string>& extra = {},
                             const std::string& input = "Old-Pw\nNew-Pw\n") {
        // The scheduler's own credential is for the local computer.
        char local[256] = {};
        uint32_t size = sizeof local;
        env_get_nodename(local, &size);
        // Three hosts are named because a password is changed only for a host in the list: hosta
        // for the replication files, host-b.example for the second edge of distribution jobs, and
        // the local name for the scheduler's files.
        std::vector<std::string> args = {"change",
                                         "-host_names=hosta,host-b.example," + std::string(local),
                                         "-user=alice",
                                         "-old_password=-",
                                         "-new_password=-",
                                         "-report_file=" + report(),
                                         "-exit_file=" + exit_file()};
        args.insert(args.end(), extra.begin(), extra.end());
        // run_tool hands over the input set last, so this has to come before it.
        set_input(input);
        return run_tool("credrotator", args, {}, false, 120);
    }
    std::string report() const { return file("report.txt"); }
    std::string exit_file() const { return file("exit.cf"); }
    // Empty when no report was written, so it can be added to any failure message without failing
    // itself.
    std::string report_text() const {
        return fs::exists(report()) ? vxtest::read_file(report()) : "";
    }
};

TEST_F(CredrotatorTest, NoArgumentsPrintsTheUsage) {
    auto outcome = run_tool("credrotator", {});
    // Asking for nothing is not an error: the usage is printed and the status is 0, unlike the
    // refused requests of the next test, which give 1.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.output.find("Usage: credrotator change"), std::string::npos);
}

TEST_F(CredrotatorTest, RequestsTheParserOrTheCheckRefuse) {
    make_controller();
    // Each case is a command line that has to be refused, the input it would read, and a piece of
    // the message expected.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string text;
    } cases[] = {
        {"params file with user",
         {"change", "-params_file=x.cf", "-user=a"},
         "",
         "command line syntax error."},
        {"both old forms",
         {"change", "-user=a", "-old_password=-", "-scrambled_old_password=-"},
         "",
         "command line syntax error."},
        {"user alone", {"change", "-user=a"}, "", "qualifier \"host_names\" must be specified."},
        {"no old password",
         {"change", "-user=a", "-host_names=h", "-new_password=-"},
         "n\n",
         "either \"old_password\" or \"scrambled_old_password\" must be specified."},
        {"literal password",
         {"change", "-user=a", "-host_names=h", "-old_password=secret"},
         "",
         "-old_password=-"},
    };
    for (const Case& c : cases) {
        // Set for each case, empty or not, so that no case reads the input left by the one before.
        set_input(c.input);
        auto outcome = run_tool("credrotator", c.args);
        EXPECT_EQ(outcome.status, 1) << c.name << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(c.text), std::string::npos)
            << c.name << ": " << outcome.output;
        // The password given literally on the command line must not be repeated at the end of a
        // line of output.
        EXPECT_EQ(outcome.output.find("secret\n"), std::string::npos);
    }
}

TEST_F(CredrotatorTest, ControllerFilesChangeAndTheSchedulerSettingsComeBack) {
    make_installation();
    auto outcome = rotate();
    ASSERT_EQ(outcome.status, 0) << outcome.output << report_text();
    // The same change has to reach four files of different kinds: the job, the scheduler's private
    // file, the common template and the user's own template.
    EXPECT_EQ(field(job_file(), {job_table()}, 603), "New-Pw") << report_text();
    EXPECT_EQ(field(private_file(), {sched_table()}, 10803), "New-Pw");
    EXPECT_EQ(field(template_file(), {job_table()}, 603), "New-Pw");
    EXPECT_EQ(field(user_template(), {job_table()}, 603), "New-Pw");
    EXPECT_EQ(flag(server_conf(), 17), 1);
    EXPECT_EQ(flag(server_conf(), 56), 0);
    std::string text = report_text();
    // The count for hosta is 3, from job.cf, t1.cf and mine.cf. The fourth password, in the
    // scheduler's private file, is counted for the local host.
    for (const char* line :
         {"Change Password Utility Starting\n\n", "Password will be changed for:\n",
          "\tUser: <alice>\n", "Hold all running jobs...\n\n", "Starting update of jobs.\n\n",
          "Resume all running jobs...\n\n", "Update for user <ann>...\n",
          "Change Password Utility Completed\n\n", "Result for each host:\n",
          "\t<hosta>: 3 passwords changed\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find(std::string(48, '=') + "\n\n"), std::string::npos);
    // Neither password may appear anywhere in the report, not even in the lines about the files
    // that were changed.
    EXPECT_EQ(text.find("Old-Pw"), std::string::npos);
    EXPECT_EQ(text.find("New-Pw"), std::string::npos);
    EXPECT_NE(
        vxtest::read_file(exit_file()).find("Change Password Utility completed successfully."),
        std::string::npos);
}

TEST_F(CredrotatorTest, SatelliteOnlyHostRunsNoStep) {
    // No installation was made, so the run has nothing to step through. It still completes with
    // status 0 and writes its report.
    auto outcome = rotate();
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    std::string text = report_text();
    EXPECT_NE(text.find("Completed"), std::string::npos);
    EXPECT_EQ(text.find("Starting update"), std::string::npos) << text;
}

TEST_F(CredrotatorTest, TerminationRequestBeforeTheRunStopsAtTheFirstCheck) {
    make_installation();
    vxtest::write_file(file("stop"), "");
    auto outcome = rotate({"-user_exit_file=" + file("stop")});
    // Being asked to stop is not a failure. The status is 0 and the exit file speaks of success;
    // only the report says that the run was terminated, and the job keeps its old password.
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(field(job_file(), {job_table()}, 603), "Old-Pw");
    EXPECT_NE(report_text().find("Change Password Utility terminated by user request.\n"),
              std::string::npos);
    EXPECT_NE(vxtest::read_file(exit_file()).find("completed successfully"), std::string::npos);
}

TEST_F(CredrotatorTest, HoldThatNeverEndsIsBoundedAndRestored) {
    // One job is reported running and nothing will ever lower the count, so only the limit of one
    // second set below ends the hold.
    make_installation(1);
    set_setting("PasswordUtilHoldTimeout", "1");
    auto outcome = rotate();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(report_text().find("Failed to hold all running jobs"), std::string::npos);
    // The hold had already written both flags when it gave up, so the failing run has to put them
    // back before it ends. No password may have changed, since the jobs were not held.
    EXPECT_EQ(flag(server_conf(), 17), 1);
    EXPECT_EQ(flag(server_conf(), 56), 0);
    EXPECT_EQ(field(job_file(), {job_table()}, 603), "Old-Pw");
    EXPECT_NE(vxtest::read_file(exit_file()).find("Error during Change Password Utility."),
              std::string::npos);
}

TEST_F(CredrotatorTest, TerminationDuringTheHoldRestoresTheSettings) {
    make_installation(1);
    std::thread stopper([&] {
        // Once the hold has written server.conf, ask the run to stop.
        for (int i = 0; i < 12000 && flag(server_conf(), 56) != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        vxtest::write_file(file("stop"), "");
    });
    auto outcome = rotate({"-user_exit_file=" + file("stop")});
    stopper.join();
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    // Termination leaves the run from within the hold, and the flags must come back on that way
    // out too.
    EXPECT_EQ(flag(server_conf(), 17), 1);
    EXPECT_EQ(flag(server_conf(), 56), 0);
    EXPECT_NE(report_text().find("terminated by user request"), std::string::npos);
}

TEST_F(CredrotatorTest, ScrambledPasswordsAndAParametersFile) {
    make_installation();
    char old_text[3001], new_text[3001];
    // The scrambled forms are made in the test process and passed on standard input, one on each
    // line, just as plain passwords are.
    ASSERT_TRUE(encrypt_passwd("Old-Pw", old_text, sizeof old_text));
    ASSERT_TRUE(encrypt_passwd("New-Pw", new_text, sizeof new_text));
    // The parameters file as the console writes it.
    std::string params = file("params.cf");
    // The parameters carry the host list in field 1, the user in 2, the old password in 4 and the
    // new one in 5. The list is an array of writable strings ended by a null pointer.
    write_cf(params, {{GetVxUpdatePasswdTable(), GetVxUpdatePasswdNum()}}, [](conf_handle* h) {
        char host[] = "hosta";
        char* hosts[] = {host, nullptr};
        conf_set_ml_string_field_by_const(h, 1, hosts, nullptr);
        conf_set_string_field_by_const(h, 2, "alice");
        conf_set_string_field_by_const(h, 4, "Old-Pw");
        conf_set_string_field_by_const(h, 5, "New-Pw");
    });
    // The passwords were set as plain text, so this shows that conf_write does not store them in
    // that form.
    EXPECT_EQ(vxtest::read_file(params).find("Old-Pw"), std::string::npos);
    set_input(std::string(old_text) + "\n" + new_text + "\n");
    auto scrambled = run_tool(
        "credrotator", {"change", "-host_names=hosta", "-user=alice", "-scrambled_old_password=-",
                        "-scrambled_new_password=-", "-report_file=" + report()});
    ASSERT_EQ(scrambled.status, 0) << scrambled.output << report_text();
    EXPECT_EQ(field(job_file(), {job_table()}, 603), "New-Pw");
    auto from_file =
        run_tool("credrotator", {"change", "-params_file=" + params, "-report_file=" + report()});
    // The files already hold the new password: nothing to do, still success.
    EXPECT_EQ(from_file.status, 0) << from_file.output << report_text();
}

// As the connection server starts it for an administrator who is not
// root: the parameters file on standard input, the report on a descriptor
// it was handed, and the run's own files (the exit file, the termination
// request) touched with the asking account's rights only.
TEST_F(CredrotatorTest, AServiceRunForAnotherAccount) {
    const passwd* nobody = getpwnam("nobody");
    // Only root can take on another account's rights, and an account must exist to be taken on.
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "as root, with the account nobody";
    make_installation();
    std::string params = file("params.cf");
    write_cf(params, {{GetVxUpdatePasswdTable(), GetVxUpdatePasswdNum()}}, [](conf_handle* h) {
        char host[] = "hosta";
        char* hosts[] = {host, nullptr};
        conf_set_ml_string_field_by_const(h, 1, hosts, nullptr);
        conf_set_string_field_by_const(h, 2, "alice");
        conf_set_string_field_by_const(h, 4, "Old-Pw");
        conf_set_string_field_by_const(h, 5, "New-Pw");
    });
    // Two directories set the scene: this one belongs to the account, the closed one to root
    // alone. What the run can do in each shows whose rights it used.
    std::string theirs = file("theirs");
    fs::create_directories(theirs);
    chmod(fs::path(theirs).parent_path().c_str(), 0711);  // the account passes through
    ASSERT_EQ(chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // Root's request file, which the account cannot see, is no request.
    std::string closed = file("closed");
    fs::create_directories(closed);
    chmod(closed.c_str(), 0700);
    vxtest::write_file(closed + "/stop", "");
    // Opened by the test as root with mode 0600, so the account could not open the report by name.
    // The run gets it as an inherited descriptor, and the number must be 3 or more to lie beyond
    // the standard streams.
    int fd = open(report().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 3);
    // Both values travel as decimal text: the descriptor's number, and the account given by its
    // user id rather than its name.
    std::map<std::string, std::string> env = {
        {"VX_PASSWORD_UTIL_REPORT_FD", std::to_string(fd)},
        {"VX_PASSWORD_UTIL_ACCOUNT", std::to_string(nobody->pw_uid)}};
    set_input(vxtest::read_file(params));
    auto outcome = run_tool("credrotator",
                            {"change", "-params_file=-", "-exit_file=" + theirs + "/exit.cf",
                             "-user_exit_file=" + closed + "/stop"},
                            env);
    close(fd);
    ASSERT_EQ(outcome.status, 0) << outcome.output << report_text();
    // The changed job also shows that root's stop file was not taken as a request; had it been,
    // the run would have ended with the old password still in place.
    EXPECT_EQ(field(job_file(), {job_table()}, 603), "New-Pw") << report_text();
    EXPECT_NE(report_text().find("Change Password Utility Completed"), std::string::npos);
    struct stat facts {};
    ASSERT_EQ(stat((theirs + "/exit.cf").c_str(), &facts), 0);
    // The owner of the new file tells whose rights created it: root's own would have left user id
    // 0 here.
    EXPECT_EQ(facts.st_uid, nobody->pw_uid) << "written as the account";
    EXPECT_NE(vxtest::read_file(theirs + "/exit.cf").find("completed successfully"),
              std::string::npos);

    // An exit file where the account may not write is not written by root.
    env.erase("VX_PASSWORD_UTIL_REPORT_FD");
    set_input(vxtest::read_file(params));
    auto refused = run_tool("credrotator",
                            {"change", "-params_file=-", "-exit_file=" + closed + "/exit.cf"}, env);
    // Failing to write the exit file does not fail the run. The test process is root and can look
    // into the closed directory, so the missing file below is a real absence.
    EXPECT_EQ(refused.status, 0) << refused.output;
    EXPECT_FALSE(fs::exists(closed + "/exit.cf"));
}

// Each argument reaches the parser as one value: a quote inside a value
// starts no qualifier of its own, and a qualifier given twice (a second
// parameters file) is refused rather than one of them dropped unseen.
TEST_F(CredrotatorTest, EachArgumentStaysOneValue) {
    std::string target = file("target");
    vxtest::write_file(target, "kept\n");
    std::string secret = file("secret");
    vxtest::write_file(secret, "root:vx-shadow-line:19000\n");
    // Parameters written by hand in the file's text form, with a section line and one key on each
    // line. They hold no passwords, because these tests look only at how the arguments are taken.
    const std::string params = "[Vx Update Passwd Params]\nHost Names=hosta\nUser Name=alice\n";
    set_input(params);
    // The exit file's value contains a quote followed by what looks like a report option. Split at
    // the quote, it would create e.cf and write the report over target; kept whole, it touches
    // neither.
    auto quoted = run_tool(
        "credrotator",
        {"change", "-params_file=-", "-exit_file=" + file("e.cf") + "\" -report_file=\"" + target});
    EXPECT_EQ(vxtest::read_file(target), "kept\n") << quoted.output;
    EXPECT_FALSE(fs::exists(file("e.cf"))) << "the exit file's name is the whole value";

    set_input(params);
    auto twice = run_tool("credrotator", {"change", "-params_file=-", "-params_file=" + secret});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.output.find("qualifier \"params_file\" is given more than once"),
              std::string::npos)
        << twice.output;
    // The second parameters file holds a recognisable line, whose absence from the output shows
    // that refusing the request did not print the file's content.
    EXPECT_EQ(twice.output.find("vx-shadow-line"), std::string::npos) << twice.output;
}

// Run by the server for another account, every file named by path is
// opened with that account's rights, and the values the server handed
// over in the environment are taken as they are, never beside the same
// qualifier on the command line.
TEST_F(CredrotatorTest, AServiceRunOpensEveryNamedFileAsTheAccount) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "as root, with the account nobody";
    std::string params = file("params.cf");
    write_cf(params, {{GetVxUpdatePasswdTable(), GetVxUpdatePasswdNum()}}, [](conf_handle* h) {
        char host[] = "hosta";
        char* hosts[] = {host, nullptr};
        conf_set_ml_string_field_by_const(h, 1, hosts, nullptr);
        conf_set_string_field_by_const(h, 2, "alice");
        conf_set_string_field_by_const(h, 4, "Old-Pw");
        conf_set_string_field_by_const(h, 5, "New-Pw");
    });
    std::string theirs = file("theirs");
    fs::create_directories(theirs);
    chmod(fs::path(theirs).parent_path().c_str(), 0711);
    ASSERT_EQ(chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    std::string closed = file("closed");  // root's alone
    fs::create_directories(closed);
    chmod(closed.c_str(), 0700);
    vxtest::write_file(closed + "/secret", "root:vx-shadow-line:19000\n");
    const std::map<std::string, std::string> account = {
        {"VX_PASSWORD_UTIL_ACCOUNT", std::to_string(nobody->pw_uid)}};
    // insert keeps a key that is already there, so a value in extra would win over the account's
    // entry of the same name. The result always names the account.
    auto with = [&](std::map<std::string, std::string> extra) {
        extra.insert(account.begin(), account.end());
        return extra;
    };
    // Each case names a file the account may not open or a qualifier given twice. The run itself
    // starts as root, so opening the file with root's rights would succeed and the expected text
    // would not appear.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string text;
    } cases[] = {
        {"report file",
         {"change", "-params_file=-", "-report_file=" + closed + "/report.txt"},
         account,
         "error opening file"},
        {"debug file",
         {"change", "-params_file=-", "-debug_mask=all", "-debug_file=" + closed + "/debug.log"},
         account,
         "error opening file"},
        {"parameters file", {"change", "-params_file=" + closed + "/secret"}, account, "Error"},
        {"exit file twice",
         {"change", "-params_file=-", "-exit_file=" + closed + "/exit.cf"},
         with({{"VX_PASSWORD_UTIL_EXIT_FILE", theirs + "/exit.cf"}}),
         "qualifier \"exit_file\" is given both on the command line and by the server"},
    };
    for (const auto& c : cases) {
        set_input(vxtest::read_file(params));
        auto outcome = run_tool("credrotator", c.args, c.env);
        EXPECT_EQ(outcome.status, 1) << c.name << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(c.text), std::string::npos)
            << c.name << ": " << outcome.output;
        EXPECT_EQ(outcome.output.find("vx-shadow-line"), std::string::npos) << c.name;
    }
    // None of the refused requests may leave a file behind in the directory that only root can
    // write.
    for (const char* made : {"report.txt", "debug.log", "exit.cf"})
        EXPECT_FALSE(fs::exists(closed + "/" + made)) << made;

    // What the server hands over is what the run uses.
    set_input(vxtest::read_file(params));
    // Removed if it is there, so that the file examined below can only come from this run.
    fs::remove(theirs + "/exit.cf");
    // The exit file and the debug mask are given in the environment alone, while the command line
    // names just the parameters on standard input.
    auto handed = run_tool("credrotator", {"change", "-params_file=-"},
                           with({{"VX_PASSWORD_UTIL_EXIT_FILE", theirs + "/exit.cf"},
                                 {"VX_PASSWORD_UTIL_DEBUG_MASK", "all"}}));
    ASSERT_EQ(handed.status, 0) << handed.output;
    struct stat facts {};
    ASSERT_EQ(stat((theirs + "/exit.cf").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, nobody->pw_uid) << "written as the account";
    EXPECT_NE(vxtest::read_file(theirs + "/exit.cf").find("completed successfully"),
              std::string::npos);
}

// A wrong old password is a failure of single files: the run goes on and
// its last word, in the report and the exit file, says it had failures.
TEST_F(CredrotatorTest, AWrongOldPasswordEndsWithTheFailuresCounted) {
    make_installation();
    auto outcome = rotate({}, "Not-Old\nNew-Pw\n");
    // Passwords that do not match are reported file by file and left alone, and the run still goes
    // through to its end with status 0.
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(field(job_file(), {job_table()}, 603), "Old-Pw");
    std::string text = report_text();
    EXPECT_NE(text.find("does not match the used password"), std::string::npos) << text;
    EXPECT_NE(text.find("Change Password Utility completed with "), std::string::npos) << text;
    // The text is matched across the line break, so hosta has to be the first host listed. Its 3
    // are the job and the two templates, none of which held the password given as old.
    EXPECT_NE(text.find("Result for each host:\n\t<hosta>: 3 passwords not the old one, left as "
                        "they were\n"),
              std::string::npos)
        << text;
    EXPECT_NE(vxtest::read_file(exit_file()).find("Change Password Utility completed with "),
              std::string::npos);
}

// A run whose jobs hold the new password already says so for each host,
// not that no password of the user was found.
TEST_F(CredrotatorTest, PasswordsThatAreTheNewOneAlreadyAreNamedSo) {
    make_installation();
    // The old and the new password are the same and the files hold it, so each one is found to be
    // up to date before any replacement.
    auto outcome = rotate({}, "Old-Pw\nOld-Pw\n");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(field(job_file(), {job_table()}, 603), "Old-Pw");
    std::string text = report_text();
    EXPECT_EQ(text.find("no password of the user was found"), std::string::npos) << text;
    EXPECT_NE(text.find("Result for each host:\n\t<hosta>: 3 passwords already the new one, "
                        "left as they were\n"),
              std::string::npos)
        << text;
}

TEST_F(CredrotatorTest, DistributionEdgesAndAnEraserJob) {
    make_installation();
    Table sprd{keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()};
    std::string active = root() + "/controller/scheduler/active";
    fs::create_directories(active + "/J4");
    write_cf(root() + "/controller/scheduler/private/J4.job", {sched_table()}, [](conf_handle* h) {
        conf_set_string_field_by_const(h, 10101, "ACTIVE_DIR");
        conf_set_string_field_by_const(h, 10203, "J4");
        conf_set_int_field_by_const(h, 10708, 2);
    });
    // A distribution job names its edges in a list and keeps each edge's credential in a file
    // called after that edge.
    write_cf(active + "/J4/job.cf", {sprd}, [](conf_handle* h) {
        char first[] = "hosta", second[] = "host-b.example";
        char* edges[] = {first, second, nullptr};
        conf_set_ml_string_field_by_const(h, 104, edges, nullptr);
    });
    // Makes a filler for one host. The pointer is captured by value and stays valid because the
    // callers pass string literals.
    auto credential = [](const char* node) {
        return [node](conf_handle* h) {
            conf_set_string_field_by_const(h, 54, node);
            conf_set_string_field_by_const(h, 602, "alice");
            conf_set_string_field_by_const(h, 603, "Old-Pw");
        };
    };
    Table plan{get_plantables_file_table(), get_Num_PlantablesFile()};
    // The common file that edges without one of their own start from. Its host is a placeholder,
    // so its password is not one to change.
    write_cf(active + "/J4/core.cf", {job_table(), plan}, credential("unused"));
    // Only hosta gets an edge file. For host-b.example the run has to make one from core.cf, put
    // the edge's name in field 54 and store the new password.
    write_cf(active + "/J4/hosta.cf", {job_table(), plan}, credential("hosta"));
    // An eraser job: only its scheduler file holds a password.
    write_cf(root() + "/controller/scheduler/private/J5.job", {sched_table()}, [](conf_handle* h) {
        conf_set_string_field_by_const(h, 10101, "ACTIVE_DIR");
        conf_set_string_field_by_const(h, 10203, "J5");
        // The value of this field decides how a job's files are handled: 1 for J1's replication, 2
        // for J4's distribution, and this one for an eraser job. No directory is made for J5, and
        // that must not count against the run.
        conf_set_int_field_by_const(h, 10708, 0x800);
        conf_set_string_field_by_const(h, 10801, "alice");
        conf_set_string_field_by_const(h, 10803, "Old-Pw");
    });
    auto outcome = rotate();
    ASSERT_EQ(outcome.status, 0) << outcome.output << report_text();
    EXPECT_EQ(field(active + "/J4/hosta.cf", {job_table()}, 603), "New-Pw") << report_text();
    EXPECT_EQ(field(active + "/J4/host-b.example.cf", {job_table()}, 603), "New-Pw");
    EXPECT_EQ(field(active + "/J4/host-b.example.cf", {job_table()}, 54), "host-b.example");
    // The common file keeps the old password although a file with the new one was made from it.
    EXPECT_EQ(field(active + "/J4/core.cf", {job_table()}, 603), "Old-Pw");
    EXPECT_EQ(field(root() + "/controller/scheduler/private/J5.job", {sched_table()}, 10803),
              "New-Pw");
}

// A scheduler job of the active store: its private file and directory.
void add_active_job(const std::string& root, const char* id, int32_t application_type) {
    fs::create_directories(root + "/controller/scheduler/active/" + id);
    Table sched{get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile()};
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_table(h, sched.rows, sched.count);
    // The store's name and the id together lead to the job's directory. No user or password is set
    // in this file, so the credentials these jobs contribute are those in the directory itself.
    conf_set_string_field_by_const(h, 10101, "ACTIVE_DIR");
    conf_set_string_field_by_const(h, 10203, id);
    conf_set_int_field_by_const(h, 10708, application_type);
    ASSERT_TRUE(conf_write(h, (root + "/controller/scheduler/private/" + id + ".job").c_str()));
    conf_free_handle(&h);
}

TEST_F(CredrotatorTest, ExpressStreamsOfAJobInTransfer) {
    make_installation();
    add_active_job(root(), "J6", 1);
    std::string dir = root() + "/controller/scheduler/active/J6";
    write_cf(dir + "/job.cf", {job_table()}, [](conf_handle* h) {
        conf_set_string_field_by_const(h, 54, "hosta");
        conf_set_string_field_by_const(h, 602, "alice");
        conf_set_string_field_by_const(h, 603, "Old-Pw");
        // These three settings make the run look for stream files: the job is in transfer, uses
        // the express engine and has three streams, so the names run from 1_express.cf to
        // 3_express.cf.
        conf_set_int_field_by_const(h, 402, 12);  // transferring
        conf_set_bool_field_by_const(h, 107, 1);  // through the express engine
        conf_set_int_field_by_const(h, 366, 3);   // three streams
    });
    Table express{vxe_get_cf_table(), vxe_get_cf_keys_number()};
    // Stream 2 has no file of its own: that is no failure.
    for (const char* stream : {"1", "3"})
        write_cf(dir + "/" + stream + "_express.cf", {express}, [](conf_handle* h) {
            // The stream files have their own table, in which host, user and password are fields
            // 3, 4 and 5.
            conf_set_string_field_by_const(h, 3, "hosta");
            conf_set_string_field_by_const(h, 4, "alice");
            conf_set_string_field_by_const(h, 5, "Old-Pw");
        });
    auto outcome = rotate();
    ASSERT_EQ(outcome.status, 0) << outcome.output << report_text();
    EXPECT_EQ(field(dir + "/job.cf", {job_table()}, 603), "New-Pw");
    EXPECT_EQ(field(dir + "/1_express.cf", {express}, 5), "New-Pw");
    EXPECT_EQ(field(dir + "/3_express.cf", {express}, 5), "New-Pw");
    // The stream without a file stays without one; the run must not create it.
    EXPECT_FALSE(fs::exists(dir + "/2_express.cf"));
    EXPECT_EQ(report_text().find("LAN transfer"), std::string::npos) << report_text();
}

TEST_F(CredrotatorTest, AHeldWideAreaTransferRestartsFromASnapshot) {
    make_installation();
    add_active_job(root(), "J7", 1);
    std::string dir = root() + "/controller/scheduler/active/J7";
    write_cf(dir + "/job.cf", {job_table()}, [](conf_handle* h) {
        conf_set_string_field_by_const(h, 54, "hosta");
        conf_set_string_field_by_const(h, 602, "alice");
        conf_set_string_field_by_const(h, 603, "Old-Pw");
        conf_set_int_field_by_const(h, 402, 12);
        // With this flag off, the same stage of transfer takes another path. The job is not
        // patched in the middle of its transfer but sent back to an earlier stage.
        conf_set_bool_field_by_const(h, 107, 0);  // the wide-area engine
        int32_t states[] = {1};
        conf_set_ml_int_field_by_const(h, 365, states, 1, nullptr);
        // The 4 set here comes back in the job's log as the number of files copied, which is
        // checked at the end.
        conf_set_int_field_by_const(h, 373, 4);
    });
    vxtest::write_file(dir + "/upload.fcf_1", "context");
    auto outcome = rotate();
    ASSERT_EQ(outcome.status, 0) << outcome.output << report_text();
    EXPECT_EQ(field(dir + "/job.cf", {job_table()}, 603), "New-Pw");
    // The context of the interrupted transfer has to go, since the job begins again from a new
    // snapshot.
    EXPECT_FALSE(fs::exists(dir + "/upload.fcf_1"));
    // field() reads strings, so the number in field 402 needs a handle of its own. It was written
    // as 12, transferring, and has to be 6 afterwards.
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_table(h, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    int32_t state = 0;
    ASSERT_TRUE(conf_read_file_to_handle(h, (dir + "/job.cf").c_str()));
    conf_get_int_field_by_const(h, 402, &state);
    conf_free_handle(&h);
    EXPECT_EQ(state, 6);  // the snapshot stage
    // This is the log in the job's own directory, where the job's owner is told of the restart,
    // not the report of the utility.
    std::string log = vxtest::read_file(dir + "/report.log");
    EXPECT_NE(log.find("\t4 file(s) copied\n"), std::string::npos) << log;
    EXPECT_NE(log.find("forced snapshot generation"), std::string::npos) << log;
}

TEST_F(CredrotatorTest, RollbackJobsAndTheirEdges) {
    make_installation();
    // Numbers have a meaning only within their table. Field 603 is a password in the job table but
    // the list of edges in the distribution rollback's table, so each file must be read with the
    // table it was written with.
    Table edge_rollback{GetEdgeRolbckTable(), GetEdgeRolbckNum()};
    Table distribution_rollback{GetDstrbRolbckTable(), GetDstrbRolbckNum()};
    Table plan{get_plantables_file_table(), get_Num_PlantablesFile()};
    auto edge_credential = [](const char* node) {
        return [node](conf_handle* h) {
            // In an edge rollback the host is field 601 and the password field 553; only the user
            // shares its number, 602, with the job table.
            conf_set_string_field_by_const(h, 601, node);
            conf_set_string_field_by_const(h, 602, "alice");
            conf_set_string_field_by_const(h, 553, "Old-Pw");
        };
    };
    // An edge rollback: its one job file.
    add_active_job(root(), "R1", 0x200);
    std::string edge = root() + "/controller/scheduler/active/R1";
    write_cf(edge + "/job.cf", {edge_rollback}, edge_credential("hosta"));
    // A distribution rollback: its own submit credential and its edges'
    // files (one there, one made from the common file).
    add_active_job(root(), "R2", 0x80);
    std::string dist = root() + "/controller/scheduler/active/R2";
    write_cf(dist + "/job.cf", {distribution_rollback}, [](conf_handle* h) {
        // The distribution rollback's own job file carries a credential too, apart from those of
        // its edges, so the run has two kinds of passwords to change here.
        conf_set_string_field_by_const(h, 551, "alice");
        conf_set_string_field_by_const(h, 552, "Old-Pw");
        char first[] = "hosta", second[] = "host-b.example";
        char* edges[] = {first, second, nullptr};
        conf_set_ml_string_field_by_const(h, 603, edges, nullptr);
    });
    // Plays the part that core.cf plays for distribution jobs: host-b.example.cf is made from it
    // under the edge's name, and it keeps the old password itself.
    write_cf(dist + "/erb.cf", {edge_rollback, plan}, edge_credential("unused"));
    write_cf(dist + "/hosta.cf", {edge_rollback, plan}, edge_credential("hosta"));
    auto outcome = rotate();
    ASSERT_EQ(outcome.status, 0) << outcome.output << report_text();
    EXPECT_EQ(field(edge + "/job.cf", {edge_rollback}, 553), "New-Pw") << report_text();
    EXPECT_EQ(field(dist + "/job.cf", {distribution_rollback}, 552), "New-Pw");
    EXPECT_EQ(field(dist + "/hosta.cf", {edge_rollback}, 553), "New-Pw");
    EXPECT_EQ(field(dist + "/host-b.example.cf", {edge_rollback}, 553), "New-Pw");
    EXPECT_EQ(field(dist + "/host-b.example.cf", {edge_rollback}, 601), "host-b.example");
    EXPECT_EQ(field(dist + "/erb.cf", {edge_rollback}, 553), "Old-Pw");
}

TEST_F(CredrotatorTest, ContainersAndDefaultsOfTheControllerNeverThroughALink) {
    make_installation();
    auto replication = [](conf_handle* h) {
        conf_set_string_field_by_const(h, 54, "hosta");
        conf_set_string_field_by_const(h, 602, "alice");
        conf_set_string_field_by_const(h, 603, "Old-Pw");
    };
    Table plan{get_plantables_file_table(), get_Num_PlantablesFile()};
    std::string common = root() + "/controller/common";
    // A container two levels down, and a link to a tree outside the store.
    fs::create_directories(common + "/containers/group/nightly");
    write_cf(common + "/containers/group/nightly/job.cf", {job_table(), plan}, replication);
    fs::create_directories(file("outside"));
    write_cf(file("outside/job.cf"), {job_table(), plan}, replication);
    // The tree outside holds the same credential as the container, so following the link would
    // change it. Its old password at the end shows that the link was left alone.
    fs::create_directory_symlink(file("outside"), common + "/containers/linked");
    fs::create_directories(common + "/preferences");
    write_cf(common + "/preferences/defaults.cf", {job_table(), plan}, replication);
    // The defaults come in two files with different tables, one for replication and one for
    // rollback, and both have to be changed.
    Table edge_rollback{GetEdgeRolbckTable(), GetEdgeRolbckNum()};
    write_cf(common + "/preferences/rollback_defaults.cf", {edge_rollback, plan},
             [](conf_handle* h) {
                 conf_set_string_field_by_const(h, 601, "hosta");
                 conf_set_string_field_by_const(h, 602, "alice");
                 conf_set_string_field_by_const(h, 553, "Old-Pw");
             });
    auto outcome = rotate();
    ASSERT_EQ(outcome.status, 0) << outcome.output << report_text();
    EXPECT_EQ(field(common + "/containers/group/nightly/job.cf", {job_table()}, 603), "New-Pw")
        << report_text();
    EXPECT_EQ(field(file("outside/job.cf"), {job_table()}, 603), "Old-Pw");
    EXPECT_EQ(field(common + "/preferences/defaults.cf", {job_table()}, 603), "New-Pw");
    EXPECT_EQ(field(common + "/preferences/rollback_defaults.cf", {edge_rollback}, 553), "New-Pw");
}

TEST_F(CredrotatorTest, J5CenterTemplatesAreOnlyTheirJobFiles) {
    make_installation();
    std::string j5 = file("j5");
    // The center's directory is found through this registry value, which must be there before the
    // run starts. The size includes the terminating null, and 1 is the answer for success.
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "RootDir", REG_SZ, j5.c_str(),
                              static_cast<uint32_t>(j5.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1);
    keytables_names_clean();
    fs::create_directories(j5 + "/center/bin");
    vxtest::write_file(j5 + "/center/bin/spreadhost", "");  // a J-5 center
    Table sprd{keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()};
    Table plan{get_plantables_file_table(), get_Num_PlantablesFile()};
    // The credential here is the submitter's, in fields 111 and 112, with no host set beside it.
    auto submitter = [](conf_handle* h) {
        conf_set_string_field_by_const(h, 111, "alice");
        conf_set_string_field_by_const(h, 112, "Old-Pw");
    };
    std::string templates = j5 + "/center/common/templates/weekly";
    fs::create_directories(templates);
    write_cf(templates + "/job.cf", {sprd, plan}, submitter);
    write_cf(templates + "/notes.cf", {sprd, plan}, submitter);  // not a template's job file
    std::string defaults = j5 + "/center/common/preferences/defaults";
    fs::create_directories(defaults);
    write_cf(defaults + "/job.cf", {sprd, plan}, submitter);
    auto outcome = rotate();
    ASSERT_EQ(outcome.status, 0) << outcome.output << report_text();
    EXPECT_EQ(field(templates + "/job.cf", {sprd}, 112), "New-Pw") << report_text();
    // It holds the same credential in the same directory as job.cf, so its old password shows that
    // the file's name decided.
    EXPECT_EQ(field(templates + "/notes.cf", {sprd}, 112), "Old-Pw");
    EXPECT_EQ(field(defaults + "/job.cf", {sprd}, 112), "New-Pw");
    EXPECT_NE(report_text().find("Starting update of J-5 Templates.\n"), std::string::npos);
}

// Adds the user database to the installation. Records are made and read in the test process
// through the vxp functions, while the utility changes them from its own.
class PasswordDatabase : public CredrotatorTest {
  protected:
    // The database tool and the transfer engine's password tool, installed.
    void SetUp() override {
        CredrotatorTest::SetUp();
        make_installation();
        fs::create_symlink(std::string(VX_TOOLS_BIN_DIR) + "/credstore",
                           root() + "/common/credstore");
        std::string engine = file("zl");
        fs::create_directories(engine);
        // Tells the programs where the transfer engine's tools are, so that the link to cvpasswd
        // made below is found there.
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion",
                                        "Binaries Directory", REG_SZ, engine.c_str(),
                                        static_cast<uint32_t>(engine.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        fs::create_symlink(std::string(VX_TOOLS_BIN_DIR) + "/cvpasswd", engine + "/cvpasswd");
        keytables_names_clean();
    }
    // A record can hold two passwords, one of the system account and one kept in the database
    // alone. This reads the first, database_password the second, and both give a marker when there
    // is no answer.
    std::string system_password(const char* user) {
        keytables_names_clean();
        char system[64] = {}, password[64] = {};
        if (!vxp_get_system_password(user, system, sizeof system, password, sizeof password, 1))
            return "<none>";
        return system;
    }
    std::string database_password(const char* user) {
        keytables_names_clean();
        char system[64] = {}, password[64] = {};
        if (!vxp_get_system_password(user, system, sizeof system, password, sizeof password, 1))
            return "<none>";
        return password;
    }
};

TEST_F(PasswordDatabase, ARealUserChangesAndAVirtualOneIsPassedOver) {
    // alice is a real user with a system password and no database one; carol is a virtual user
    // with only a database password. The run is to change the first and pass over the second
    // without a failure.
    ASSERT_TRUE(vxp_add_record("alice", nullptr, "Old-Pw", nullptr, 0x8)) << err_get_error_msg();
    ASSERT_TRUE(vxp_add_record("carol", "Db-Pw", nullptr, nullptr, 0)) << err_get_error_msg();
    auto outcome = rotate();
    ASSERT_EQ(outcome.status, 0) << outcome.output << report_text();
    EXPECT_EQ(report_text().find("Failed to update Users Definition list"), std::string::npos)
        << report_text();
    EXPECT_EQ(system_password("alice"), "New-Pw");
    EXPECT_EQ(database_password("carol"), "Db-Pw");
}

TEST_F(PasswordDatabase, ARealUserWithAnotherPasswordSavesNothing) {
    ASSERT_TRUE(vxp_add_record("alice", nullptr, "Other-Pw", nullptr, 0x8)) << err_get_error_msg();
    auto outcome = rotate();
    // The record does not hold the password given as old, so the step over the database has to
    // fail and leave the record as it was. The status is not checked, only what was reported and
    // saved.
    EXPECT_NE(report_text().find("Failed to update Users Definition list"), std::string::npos)
        << outcome.output << report_text();
    EXPECT_NE(report_text().find("does not match"), std::string::npos) << report_text();
    EXPECT_EQ(system_password("alice"), "Other-Pw");
    // The rest of the installation changed all the same.
    EXPECT_EQ(field(job_file(), {job_table()}, 603), "New-Pw");
}

}  // namespace
