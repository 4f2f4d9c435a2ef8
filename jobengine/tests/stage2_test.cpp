// Stage 2: satellite file-specification helpers, the hosts information
// file, the answer analyses, the route choice and the checks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "in_process.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so nothing of a longer earlier text remains. A new file gets its mode from the
// umask, which is why tests that depend on a certain mode call chmod afterwards.
void write_whole(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

using jobtest::InProcess;

// Gives each test an installation tree below the job's root, an open report and the local machine
// name. Tests then either call one stage 2 function directly or, through OldSatellite, the whole
// of core_get_remote_info.
class Stage2 : public InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        // The hosts file lives in this directory, so it must exist before the first update.
        fs::create_directories(job_.root() + "/install/temp");
        fs::create_directories(job_.root() + "/install/config");
        ASSERT_EQ(core_report_init(), 1);
        set_local_machine_name();
    }
    std::string report() { return job_.read("report.log"); }
    // Puts a satellite's answer into the job directory and returns its path, which is what the
    // analysis functions take.
    std::string answer(const std::string& name, const std::string& text) {
        job_.write(name, text);
        return job_.path(name);
    }
    // The file of the account the tests run as.
    std::string hosts_file() {
        // The effective user id is part of the name, so accounts that share one installation keep
        // separate files.
        return job_.root() + "/install/temp/hosts_info." + std::to_string(geteuid()) + ".cf";
    }
};

TEST_F(Stage2, FileSpecificationHelpers) {
    job_.set_text(jcf::kRemoteNode, "node");
    std::string prefix = get_remote_unc_prefix(job_.job());
    // In the literal each pair of backslashes is one character: four, then "node", then two, which
    // makes the 10 characters counted below.
    EXPECT_EQ(prefix, "\\\\\\\\node\\\\");
    EXPECT_EQ(prefix.size(), 10u);
    // trim_line_end shortens the text in place, so it needs a writable array, not a literal. It
    // takes spaces, carriage returns and line feeds off the end, down to an empty text if nothing
    // else is there, and leaves the space inside "a b".
    char line[] = "value \r\n";
    trim_line_end(line);
    EXPECT_STREQ(line, "value");
    char ends[] = "\r\n\r\n";
    trim_line_end(ends);
    EXPECT_STREQ(ends, "");
    char inner[] = "a b\n";
    trim_line_end(inner);
    EXPECT_STREQ(inner, "a b");
    EXPECT_STREQ(get_local_platform_name(), "Unix");
}

TEST_F(Stage2, HostsFileRecordsEachSatelliteOnce) {
    job_.set_text(jcf::kRemoteNode, "sat1");
    job_.set_text(jcf::kRemoteOS, "Unix");
    // No file exists yet, so nothing is known about sat1 and the inquiry may still be tried
    // another way. After the update below the same call returns 1.
    EXPECT_EQ(should_not_try_zlane_get_remote_info(job_.job()), 0);
    ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.027"), 1);
    ASSERT_EQ(update_hosts_info_file(job_.job()), 1) << err_get_error_msg();
    std::string text = read_whole(hosts_file());
    EXPECT_EQ(text.find("[_cf_header_]"), 0u) << text;
    EXPECT_NE(text.find("[sat1]"), std::string::npos);
    struct stat facts {};
    stat(hosts_file().c_str(), &facts);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_EQ(should_not_try_zlane_get_remote_info(job_.job()), 1);

    // The inode number changes when a new file takes the old one's place, so an equal number after
    // a second update with the same facts shows that the file was not replaced.
    ino_t before = facts.st_ino;
    ASSERT_EQ(update_hosts_info_file(job_.job()), 1);
    stat(hosts_file().c_str(), &facts);
    EXPECT_EQ(facts.st_ino, before) << "an unchanged satellite rewrote the file";
}

TEST_F(Stage2, VersionAbove2002MakesTheInquiryFailureFinal) {
    job_.set_text(jcf::kRemoteNode, "sat1");
    // The limit itself is excluded: 2.002 still allows another attempt, 2.003 does not.
    for (auto [version, final_failure] : {std::pair{"2.002", 0}, {"2.003", 1}}) {
        // Clears what the process remembers, so the job directory must be named again. The hosts
        // file is on disk and stays, so the second pass changes the record that the first one
        // made.
        jobengine_reset_process_state();
        set_local_job_dir(job_.dir().c_str());
        set_remote_version_from_string(job_.job(), version);
        ASSERT_EQ(update_hosts_info_file(job_.job()), 1) << err_get_error_msg() << version;
        EXPECT_EQ(should_not_try_zlane_get_remote_info(job_.job()), final_failure) << version;
    }
}

TEST_F(Stage2, AVersionTextOutOfRangeIsRefused) {
    // A version is kept as major * 1000 + minor in one integer. The first text would overflow it,
    // the second is negative, the minor part of the third goes past 999 and the last has no
    // digits.
    for (const char* version : {"2147483647.1", "-1.5", "2.1000", "x.y"})
        EXPECT_EQ(set_remote_version_from_string(job_.job(), version), 0) << version;
    // The accepted text gives 1000000 * 1000 + 999 = 1000000999, which still fits in 32 bits.
    EXPECT_EQ(set_remote_version_from_string(job_.job(), "1000000.999"), 1);
}

TEST_F(Stage2, TwoProcessesUpdatingTwoSatellitesKeepBoth) {
    pid_t children[2];
    const char* nodes[2] = {"alpha", "beta"};
    for (int i = 0; i < 2; ++i) {
        // After fork each child has its own copy of the job, so the different node names do not
        // disturb each other. The hosts file is what the two share.
        children[i] = fork();
        if (children[i] == 0) {
            job_.set_text(jcf::kRemoteNode, nodes[i]);
            set_remote_version_from_string(job_.job(), i ? "2.027" : "2.013");
            int ok = 1;
            for (int round = 0; round < 20; ++round) {
                // Changing the version in every round gives every update something to write; with
                // a constant one, later rounds would find the record unchanged and hardly compete
                // for the file.
                set_remote_version_from_string(job_.job(), round % 2 ? "2.027" : "2.013");
                ok &= update_hosts_info_file(job_.job());
            }
            // Leaves without destructors or exit handlers, so the child neither tears down the
            // fixture that the parent still uses nor goes on with the remaining tests. Its result
            // travels in the exit status.
            _exit(ok ? 0 : 1);
        }
    }
    // Both children must have ended before the file is read, or the text could be a state between
    // two updates.
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // If one process wrote back a text it had read before the other's change, one of the two
    // sections would be gone.
    std::string text = read_whole(hosts_file());
    EXPECT_NE(text.find("[alpha]"), std::string::npos) << text;
    EXPECT_NE(text.find("[beta]"), std::string::npos) << text;
}

// An update keeps the file itself.
TEST_F(Stage2, AnUpdateRewritesTheSharedFileInPlace) {
    job_.set_text(jcf::kRemoteNode, "sat1");
    ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.013"), 1);
    ASSERT_EQ(update_hosts_info_file(job_.job()), 1) << err_get_error_msg();
    struct stat before {};
    ASSERT_EQ(stat(hosts_file().c_str(), &before), 0);
    ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.027"), 1);
    ASSERT_EQ(update_hosts_info_file(job_.job()), 1) << err_get_error_msg();
    struct stat after {};
    ASSERT_EQ(stat(hosts_file().c_str(), &after), 0);
    // The version did change here, unlike in the test of the unchanged satellite, so an equal
    // inode means that the new text was written into the existing file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    // 2.027 is stored as 2 * 1000 + 27 = 2027.
    EXPECT_NE(read_whole(hosts_file()).find("2027"), std::string::npos);
    EXPECT_FALSE(fs::exists(job_.path("hosts_info.cf.new")));
}

// The temporary directory is writable by all: what another account plants
// under the shared name or this account's name, or a file of this account
// that others may write, is neither trusted nor written through.
TEST_F(Stage2, AHostsFilePlantedByAnotherAccountIsNotTrusted) {
    job_.set_text(jcf::kRemoteNode, "sat1");
    ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.002"), 1);
    // The text claims version 2027 for sat1, while the job holds 2.002. If it were believed, the
    // inquiry's failure would count as final and the call below would return 1 instead of 0.
    const std::string poison = "[_cf_header_]\nversion=2\n[sat1]\nplatform=2\nversion=2027\n";
    std::string shared = job_.root() + "/install/temp/hosts_info.cf";
    std::string target = job_.path("target.cf");
    enum class Plant { kSharedName, kLink, kOthersMayWrite, kForeignOwner };
    for (Plant plant :
         {Plant::kSharedName, Plant::kLink, Plant::kOthersMayWrite, Plant::kForeignOwner}) {
        // Removing a symbolic link removes the link and not its target, so each round starts
        // without a hosts file, and the target is written anew below.
        fs::remove(hosts_file());
        fs::remove(shared);
        write_whole(target, poison);
        switch (plant) {
            case Plant::kSharedName:
                write_whole(shared, poison);
                // The mode is set after writing because the umask would take the write bits of
                // others away when the file is created.
                chmod(shared.c_str(), 0666);
                break;
            case Plant::kLink:
                fs::create_symlink(target, hosts_file());
                break;
            case Plant::kOthersMayWrite:
                write_whole(hosts_file(), poison);
                chmod(hosts_file().c_str(), 0666);
                break;
            case Plant::kForeignOwner:
                // This continue belongs to the for loop, not to the switch, so the checks below
                // are skipped as well when the tests do not run as root.
                if (geteuid() != 0) continue;  // only root can give a file away
                write_whole(hosts_file(), poison);
                // With 0644 others cannot write the file, so the foreign owner is the one thing
                // left that can cause the refusal.
                chmod(hosts_file().c_str(), 0644);
                ASSERT_EQ(chown(hosts_file().c_str(), 65534, 65534), 0);
                break;
        }
        int index = static_cast<int>(plant);
        EXPECT_EQ(should_not_try_zlane_get_remote_info(job_.job()), 0) << index;
        // Refusing the file is no failure of the job: the update still returns 1 and the reason
        // goes to the report.
        EXPECT_EQ(update_hosts_info_file(job_.job()), 1) << index << err_get_error_msg();
        // In the link case this shows that the update did not write through the link into the file
        // behind it.
        EXPECT_EQ(read_whole(target), poison) << index;
        // With the shared name nothing stands under this account's own name, so there is no
        // planted text to find there and no refusal to report.
        if (plant != Plant::kSharedName) {
            EXPECT_EQ(read_whole(hosts_file()), poison) << index;
            EXPECT_NE(report().find("is not this account's"), std::string::npos) << index;
        }
    }
}

// A crash in the middle of the in-place write can leave any text: the file
// only caches what runs learn, so it starts afresh instead of failing jobs.
TEST_F(Stage2, AnUnreadableHostsFileStartsAfresh) {
    job_.set_text(jcf::kRemoteNode, "sat1");
    ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.027"), 1);
    // One text breaks off inside a key, one begins with bytes that are no text, and one has a
    // version that is no number and a section that never closes.
    for (const char* damaged :
         {"[_cf_header_]\nversion=2\n[sat1]\nplatf", "\x01\xff[[[=\n", "version=banana\n[\n"}) {
        std::ofstream(hosts_file(), std::ios::trunc) << damaged;
        ASSERT_EQ(update_hosts_info_file(job_.job()), 1) << err_get_error_msg() << damaged;
        // The answer 1 needs a readable record with a version above 2.002, so the update has not
        // just returned success but replaced the damage with a usable file.
        EXPECT_EQ(should_not_try_zlane_get_remote_info(job_.job()), 1) << damaged;
    }
}

TEST_F(Stage2, UnixSatelliteBefore2013) {
    set_remote_version_from_string(job_.job(), "2.012");
    std::string file =
        answer("vx_inq_res.log", "Unix\n/opt/vantorix/\n2012\n5\nvalid\nlinux\n/opt/vantorix\n");
    // Starts at the opposite of the expected value, so the 0 must have been written by the call.
    int fall_back = 1;
    ASSERT_EQ(analyze_vx_result_file(job_.job(), file.c_str(), &fall_back), 1) << report();
    EXPECT_EQ(fall_back, 0);
    EXPECT_EQ(job_.get_text(jcf::kRemoteOS), "Unix");
    EXPECT_EQ(job_.get_text(jcf::kLocalOS), "Unix");
    // The mode is "Unix" because both hosts are; a Windows satellite under a Unix controller gives
    // "Cross" in the OldSatellite tests.
    EXPECT_EQ(job_.get_text(jcf::kWorkingMode), "Unix");
    EXPECT_EQ(job_.get_text(jcf::kRemoteVantorixDir13), "/opt/vantorix/");
    EXPECT_EQ(job_.get_int(jcf::kRemoteVantorixVersion), 2012);
    EXPECT_TRUE(job_.get_bool(jcf::kSatelliteGotAdvancedFSType));
    EXPECT_EQ(job_.get_text(jcf::kSatelliteOSName), "linux");
    EXPECT_NE(report().find(" Satellite Operating System is Unix (linux) \n"), std::string::npos)
        << report();
    // The answer file is entered in the cleanup list of the job, so that it does not stay behind
    // after the run.
    EXPECT_NE(job_.read("local_cleanup.rpl").find(file), std::string::npos);
}

TEST_F(Stage2, From2013TheDigitGivesOnlyTheAdvancedFlag) {
    set_remote_version_from_string(job_.job(), "2.027");
    for (auto [digit, advanced] : {std::pair{"5", true}, {"4", false}}) {
        // The flag is first set to the opposite of what is expected, so a call that left it alone
        // would fail for both digits.
        job_.set_bool(jcf::kSatelliteGotAdvancedFSType, !advanced);
        std::string file = answer("vx_inq_res.log", std::string("Unix\n/opt/vx\n2027\n") + digit +
                                                        "\n\nlinux\n/opt/vx\n");
        int fall_back = 0;
        ASSERT_EQ(analyze_vx_result_file(job_.job(), file.c_str(), &fall_back), 1);
        EXPECT_EQ(job_.get_bool(jcf::kSatelliteGotAdvancedFSType), advanced) << digit;
        // The system line that a satellite before 2.013 gets must not appear, although the answer
        // names "linux" in the same place.
        EXPECT_EQ(report().find("Satellite Operating System is Unix"), std::string::npos);
        EXPECT_EQ(report().find("(linux)"), std::string::npos);
    }
}

// One answer and its expected outcome. A null text means that no file is written at all, and a
// null report_part leaves the report unchecked.
struct AnswerCase {
    const char* name;
    const char* text;
    int result;
    int fall_back;
    const char* report_part;
};

// The test framework finds this by its signature and prints the case's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class Answers : public Stage2, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, ClientLibraryAnswer) {
    const AnswerCase& c = GetParam();
    set_remote_version_from_string(job_.job(), "2.027");
    std::string file = c.text ? answer("vx_inq_res.log", c.text) : job_.path("vx_inq_res.log");
    // Neither expected value is -1, so the flag has to be set on every path, failures included.
    int fall_back = -1;
    EXPECT_EQ(analyze_vx_result_file(job_.job(), file.c_str(), &fall_back), c.result);
    EXPECT_EQ(fall_back, c.fall_back);
    if (c.report_part) {
        EXPECT_NE(report().find(c.report_part), std::string::npos) << report();
    }
}

// One empty line at the start is skipped, but a second one is taken as an empty platform and asks
// for the fallback. The seven lines are all required: six fail, and without a fallback. An
// installation directory of "ERR" is likewise a final failure, while a missing file leaves the
// other road open.
const AnswerCase kAnswers[] = {
    {"EmptyFirstLineSkippedOnce", "\nWindows NT\nC:\\vx\\\n2027\n3\n\nintel_nt\nC:\\vx\n", 1, 0,
     "Satellite installation directory is <C:\\vx>"},
    {"TwoEmptyFirstLines", "\n\nWindows NT\nC:\\vx\n2027\n3\n\n\n", 0, 1, nullptr},
    {"InstallationDirectoryErr", "Unix\nERR\n2027\n5\n\nlinux\n/x\n", 0, 0,
     "Failed to retrieve Satellite installation directory. Make sure you are not running with "
     "user GUEST.\n"},
    {"SevenLines", "Unix\n/vx\n2027\n5\n\nlinux\n/vx\n", 1, 0, nullptr},
    {"SixLines", "Unix\n/vx\n2027\n5\n\nlinux\n", 0, 0, nullptr},
    {"MissingFile", nullptr, 0, 1, nullptr},
};

// The framework allows only letters, digits and underscores in these names, so a new case needs a
// name of that form that no other case has.
INSTANTIATE_TEST_SUITE_P(Stage2, Answers, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stage2, AnswerLineBeyondTheBoundFailsWithoutShiftingLines) {
    set_remote_version_from_string(job_.job(), "2.027");
    std::string file =
        answer("vx_inq_res.log", "Unix\n" + std::string(70000, 'x') + "\n2027\n5\n\nlinux\n/vx\n");
    int fall_back = 0;
    EXPECT_EQ(analyze_vx_result_file(job_.job(), file.c_str(), &fall_back), 0);
    EXPECT_EQ(job_.get_text(jcf::kRemoteVantorixDir13), "");
}

// The transfer engine's road, with its agent replaced by a double that
// leaves the answer the satellite would give.
class OldSatellite : public Stage2 {
  protected:
    // The doubles below are lambdas without captures and cannot reach the fixture object, so the
    // answer, the count and the result they use are static.
    static inline std::string g_answer;
    static inline int g_commands = 0;
    static inline int g_result = 1;
    void SetUp() override {
        Stage2::SetUp();
        // Static members outlive a test, so each SetUp sets them back; otherwise a count or an
        // answer would leak into the next test.
        g_commands = 0;
        g_result = 1;
        // The order differs from the client library's answer: directory, platform, directory,
        // version as "major.minor", file system digit, system name and an empty line.
        g_answer = "C:\\vx\\\nWindows NT\nC:\\vx\n2.1\n3\nWINDOWS-NT-AXP\n\n";
        jobengine_stage_ops* ops = jobengine_get_stage_ops();
        ops->set_zlane_command = [](const char*) { return 1; };
        ops->set_log_file_qualifier = [](const char*) { return 1; };
        ops->set_context_file_qualifier = [](const char*) { return 1; };
        // Counts the call and writes the answer even when g_result is 0. A test can thus make the
        // command fail while a well-formed answer lies ready.
        ops->execute_zlane_command = [](conf_handle*, const char*) {
            ++g_commands;
            std::ofstream(std::string(get_local_job_dir()) + "/zl_inq_res.log") << g_answer;
            return g_result;
        };
        ops->delete_remote_file = [](conf_handle*, const char*) { return 1; };
        ops->check_transfer_engine = [](conf_handle*, int* engine) {
            *engine = 1;
            return 1;
        };
        // The request file the installation carries for this road.
        std::filesystem::create_directories(keytables_get_config_dir());
        // Without this file the transfer engine is not tried at all, as the next test shows by
        // removing it.
        std::ofstream(request_file()) << "request\n";
    }
    static std::string request_file() {
        return std::string(keytables_get_config_dir()) + "/zl_remote_vars.dat";
    }
};

// Without the request file the second road cannot run: the report keeps
// the first road's cause instead of a missing local file.
TEST_F(OldSatellite, WithoutTheRequestFileTheFirstCauseStands) {
    std::filesystem::remove(request_file());
    EXPECT_EQ(core_get_remote_info(job_.job()), 0);
    // The count tells apart a second road that was never taken from one that was taken and failed;
    // both return 0.
    EXPECT_EQ(g_commands, 0);
    std::string text = report();
    EXPECT_NE(text.find("\nError during Satellite information retrieval,\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Attempting alternate information retrieval"), std::string::npos) << text;
    EXPECT_EQ(text.find("zl_remote_vars.dat"), std::string::npos) << text;
    // The cause the report tells stays for the message of the job's end.
    const char* resolving = "failed to resolve hostname <target>";
    EXPECT_NE(text.find(resolving), std::string::npos) << text;
    EXPECT_NE(std::string(err_get_error_msg()).find(resolving), std::string::npos);
}

TEST_F(OldSatellite, FactsComeThroughTheTransferEngine) {
    ASSERT_EQ(core_get_remote_info(job_.job()), 1) << report();
    EXPECT_EQ(g_commands, 1);
    EXPECT_EQ(job_.get_int(jcf::kRemoteVantorixVersion), 2);
    // "2.1" is major 2 and minor 1, so 2 * 1000 + 1 = 2001 and it reads 2.001, not 2.100.
    EXPECT_EQ(job_.get_int(jcf::kSatelliteVersion), 2001);
    EXPECT_DOUBLE_EQ(get_remote_version(job_.job()), 2.001);
    EXPECT_EQ(job_.get_text(jcf::kRemoteVantorixDir), "C:\\vx");
    // The system name in the answer says AXP, yet the result is intel_nt: the digit 3 decides.
    // With the digit 4 the same name gives axp_nt in the next test.
    EXPECT_EQ(job_.get_text(jcf::kSatelliteOSName), "intel_nt");
    EXPECT_EQ(job_.get_text(jcf::kWorkingMode), "Cross");
    EXPECT_NE(report().find("Satellite Version: 2.001\n"), std::string::npos);
    // One Unix host and one not: the Unix options go.
    EXPECT_FALSE(job_.get_bool(jcf::kPreserveUNIXFilePermissionChange));
    EXPECT_NE(report().find("Finished Satellite information retrieval\n"), std::string::npos);
}

TEST_F(OldSatellite, PlatformNamesOfTheTransferEngine) {
    g_answer = "/vx\nAIX\n/vx\n2.1\n4\nWINDOWS-NT-AXP\n\n";
    ASSERT_EQ(core_get_remote_info(job_.job()), 1) << report();
    EXPECT_EQ(job_.get_text(jcf::kSatelliteOSName), "axp_nt");
    // Known names are reduced to a short form without regard to version numbers or case, and an
    // unknown one such as "Plan9" is kept as given.
    for (auto [name, short_name] :
         {std::pair{"LINUX 2.4", "linux"}, {"Solaris-2-x86", "solaris_x86"}, {"Plan9", "Plan9"}}) {
        ASSERT_EQ(set_os_name(job_.job(), name), 1);
        EXPECT_EQ(job_.get_text(jcf::kSatelliteOSName), short_name);
    }
}

TEST_F(OldSatellite, ANewerSatelliteMustAnswerTheClientLibrary) {
    // The minor part is a whole number, so "2.10" is 2010 while the accepted "2.1" is 2001. The
    // answer is complete in form and is turned down for its version.
    g_answer = "/vx\nUnix\n/vx\n2.10\n5\nlinux\n\n";
    EXPECT_EQ(core_get_remote_info(job_.job()), 0);
    EXPECT_NE(report().find("\nError during Satellite information retrieval,\n"),
              std::string::npos);
}

// An answer whose version is no "major.minor" (what this installation's
// registry holds) cannot be used: the client library's failure is told.
TEST_F(OldSatellite, AnUnusableAnswerTellsTheFirstFailure) {
    g_answer = "/vx\nUnix\n/vx\n2027\n5\nlinux\n/vx\n";
    EXPECT_EQ(core_get_remote_info(job_.job()), 0);
    // The command did run, so the failure comes from the content of the answer and not from a road
    // that was left out.
    EXPECT_EQ(g_commands, 1);
    EXPECT_NE(report().find("\nError during Satellite information retrieval,\n"), std::string::npos)
        << report();
}

TEST_F(OldSatellite, FailedCommandGivesPortHints) {
    // The double still writes a usable answer, so this return value is the only reason to fail.
    g_result = 0;
    job_.set_lines(jcf::kLastMSG, {"Connection timed out", "Connection refused"});
    EXPECT_EQ(core_get_remote_info(job_.job()), 0);
    std::string text = report();
    EXPECT_NE(text.find("Attempting alternate information retrieval\nConnection timed out\n"),
              std::string::npos)
        << text;
    std::string hint =
        "->Make sure Satellite is accessible and that port 5745 (or alternative "
        "default) is open\n";
    size_t first = text.find(hint);
    ASSERT_NE(first, std::string::npos) << text;
    // Two messages were left, a timeout and a refusal, and each brings its own hint. Searching
    // from first + 1 finds the second copy and not the same one again.
    EXPECT_NE(text.find(hint, first + 1), std::string::npos);
    EXPECT_NE(text.find("faq_009.html"), std::string::npos);
    EXPECT_NE(text.find("faq_019.html"), std::string::npos);
}

TEST_F(OldSatellite, NoSecondRoadWhenTheFailureIsFinal) {
    job_.set_bool(jcf::kSprdBreak, true);
    EXPECT_EQ(core_get_remote_info(job_.job()), 0);
    EXPECT_EQ(g_commands, 0);
    // The text ends right after "retrieval", without the comma that stands there in the tests
    // where the transfer engine could have been tried.
    EXPECT_NE(report().find("Error during Satellite information retrieval\n"), std::string::npos);

    // From here the reason is another one: not the flag but a record in the hosts file. SetUp runs
    // again by hand because the reset also undoes what it had prepared, and it sets g_commands
    // back to 0.
    jobengine_reset_process_state();
    set_local_job_dir(job_.dir().c_str());
    SetUp();
    job_.set_bool(jcf::kSprdBreak, false);
    job_.set_text(jcf::kRemoteNode, "known");
    // 2.005 is above 2.002, so once it is recorded a failure of the client library is final for
    // this satellite.
    set_remote_version_from_string(job_.job(), "2.005");
    ASSERT_EQ(update_hosts_info_file(job_.job()), 1);
    // Forgets the version held in memory, so what stops the second road has to come from the file
    // on disk.
    jobengine_reset_process_state();
    SetUp();
    EXPECT_EQ(core_get_remote_info(job_.job()), 0);
    EXPECT_EQ(g_commands, 0);
}

TEST_F(Stage2, NodeWithLeadingBackslashesFailsAtOnce) {
    // The literal stands for two backslashes and the name. The report is searched for the bare
    // name, so the check does not depend on how the backslashes are shown.
    job_.set_text(jcf::kRemoteNode, "\\\\target");
    EXPECT_EQ(core_get_remote_info(job_.job()), 0);
    EXPECT_NE(report().find("Failed in get remote info :\n\t"), std::string::npos);
    EXPECT_NE(report().find("target"), std::string::npos);
}

// The direction decides which host a path is judged by: in an upload the source belongs to the
// controller and the target to the satellite, in a download the other way round.
struct PathCase {
    const char* name;
    bool upload;
    const char* controller_os;
    const char* satellite_os;
    const char* satellite_fs;
    const char* source;
    const char* target;
    const char* failure;  // nullptr: passes
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class Paths : public Stage2, public ::testing::WithParamInterface<PathCase> {};

TEST_P(Paths, MustBeAbsoluteInTheFormOfTheirHost) {
    const PathCase& c = GetParam();
    set_job_direction(c.upload);
    job_.set_text(jcf::kLocalOS, c.controller_os);
    job_.set_text(jcf::kRemoteOS, c.satellite_os);
    job_.set_text(jcf::kSatelliteFileSystem, c.satellite_fs);
    job_.set_text(jcf::kSourceDir, c.source);
    job_.set_text(jcf::kTargetDir, c.target);
    EXPECT_EQ(check_paths(job_.job()), c.failure ? 0 : 1);
    if (c.failure) {
        EXPECT_NE(report().find(c.failure), std::string::npos) << report();
    }
}

// An empty path counts as relative. "\share" begins with a separator but has no drive, which a
// Windows host requires. In the last case, a download, the source lies on the VMS satellite, whose
// OVS file system takes paths that start with "/".
const PathCase kPaths[] = {
    {"UnixToUnix", true, "Unix", "Unix", "File System", "/srv/a", "/srv/b", nullptr},
    {"RelativeSource", true, "Unix", "Unix", "File System", "srv/a", "/srv/b",
     "Error - source path cannot be a relative path - must start with \"/\"\n"},
    {"EmptySource", true, "Unix", "Unix", "File System", "", "/srv/b",
     "Error - source path cannot be a relative path - must start with \"/\"\n"},
    {"NtTargetNeedsDrive", true, "Unix", "Windows NT", "File System", "/srv/a", "\\share",
     "Error - target path cannot be a relative path - must start with \"DRIVE:\"\n"},
    {"NtTarget", true, "Unix", "Windows NT", "File System", "/srv/a", "D:\\dst", nullptr},
    {"OvsTakesTheSlashForm", false, "Unix", "VMS", "OVS", "/dka0/data", "/srv/b", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Stage2, Paths, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stage2, FailoverSatelliteMatchesThisInstallation) {
    job_.set_text(jcf::kLocalOS, "Unix");
    job_.set_text(jcf::kRemoteOS, "Unix");
    // The trailing slash is there on purpose: the comparison with this installation's directory
    // must pass with it and, further below, without it.
    job_.set_text(jcf::kRemoteVantorixDir13, job_.root() + "/install/");
    set_remote_version_from_string(job_.job(), "2.027");
    EXPECT_EQ(check_failover_validity(job_.job(), 101), 1) << report();
    // Differs from the real directory in case alone, which is enough to make it another path.
    job_.set_text(jcf::kRemoteVantorixDir13, job_.root() + "/INSTALL");
    EXPECT_EQ(check_failover_validity(job_.job(), 101), 0);
    EXPECT_NE(report().find("Error - failover server installation must be in identical path\n"),
              std::string::npos);
    // The path is right again, so the failure below can come only from the version, 2.024 against
    // the 2.027 of this installation.
    job_.set_text(jcf::kRemoteVantorixDir13, job_.root() + "/install");
    set_remote_version_from_string(job_.job(), "2.024");
    EXPECT_EQ(check_failover_validity(job_.job(), 101), 0);
    EXPECT_NE(report().find("Error - failover server must be of identical version\n"),
              std::string::npos);
}

TEST_F(Stage2, DistributionPlatform) {
    job_.set_text(jcf::kRemoteOS, "Unix");
    // The value 1 marks the job as meant for Windows hosts only, so a Unix satellite is refused.
    // With 0 the same satellite passes.
    job_.set_int(jcf::kCrossPlatformIndicationByUser, 1);
    EXPECT_EQ(check_dist_platform(job_.job()), 0);
    EXPECT_NE(report().find("Found a Unix edge in a Windows Only defined job\n"),
              std::string::npos);
    job_.set_int(jcf::kCrossPlatformIndicationByUser, 0);
    EXPECT_EQ(check_dist_platform(job_.job()), 1);
}

TEST_F(Stage2, DirectoriesInTheFormOfEachHost) {
    job_.set_text(jcf::kLocalOS, "Unix");
    job_.set_text(jcf::kRemoteOS, "Unix");
    job_.set_text(jcf::kRemoteVantorixDir13, "/opt/vantorix");
    // With two Unix hosts there is nothing to convert, and each path comes out as it went in.
    ASSERT_EQ(core_convert_to_controller_format(job_.job()), 1);
    EXPECT_EQ(job_.get_text(jcf::kSourceDirInControllerFormat), "/srv/src");
    EXPECT_EQ(job_.get_text(jcf::kTargetDirInSatelliteFormat), "/srv/dst");
    EXPECT_EQ(job_.get_text(jcf::kRemoteVantorixDir13InControllerFormat), "/opt/vantorix");

    // The second half has a Windows satellite, so the state of the first conversion is cleared and
    // the job directory is named again.
    jobengine_reset_process_state();
    set_local_job_dir(job_.dir().c_str());
    job_.set_text(jcf::kRemoteOS, "Windows NT");
    job_.set_text(jcf::kTargetDir, "D:\\dst\\sub");
    ASSERT_EQ(core_convert_to_controller_format(job_.job()), 1);
    EXPECT_EQ(job_.get_text(jcf::kSourceDirInControllerFormat), "/srv/src");
    EXPECT_EQ(job_.get_text(jcf::kTargetDirInSatelliteFormat), "D:\\dst\\sub");
    // Each path stays as it is in the form of its own host and must look different in the form of
    // the other one. The exact converted text is left open here.
    EXPECT_NE(job_.get_text(jcf::kTargetDirInControllerFormat), "D:\\dst\\sub");
    EXPECT_NE(job_.get_text(jcf::kSourceDirInSatelliteFormat), "/srv/src");
}

}  // namespace
