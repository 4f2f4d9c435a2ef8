// Operations on the target through the client session, against the real
// connection server in-process on loopback (its "satellite" is this
// host's file system), and the choice of way by the satellite's version
// against a scripted server.
#include <fcntl.h>
#include <nodelink.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "fake_hub.h"
#include "hub_test.h"
#include "transfer/rollback/rollback.h"
#include "transfer_fixture.h"

namespace {

namespace fs = std::filesystem;
using jobtest::TransferTest;

class SessionWays : public TransferTest {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        install_ = std::make_unique<hubtest::Installation>();
        server_ = std::make_unique<hubtest::Server>();
        // The engine reads the installation's registry from here on.
        set_registry("SOFTWARE\\Vantorix", "ClearDebug", "clear");
        set_registry("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory",
                     XFERAGENT_SCRIPTED_DIR);
        vxtest::write_file(install_->path("config/vx_basic_vars.dat"), "I os_type\n");
        nodelink_init();
        satellite_ = job_.root() + "/satellite";
        fs::create_directories(satellite_ + "/jobs/j17");
        fs::create_directories(satellite_ + "/target");
        job_.set_text(jcf::kRemoteNode, "127.0.0.1");
        job_.set_bool(jcf::kUseAlternatePorts, true);
        job_.set_int(jcf::kSatelliteInfoPort, server_->port());
        job_.set_text(jcf::kUserName, "root");
        job_.set_text(jcf::kPassword, "");
        job_.set_text(jcf::kDomain, "");
        job_.set_text(jcf::kRemoteDir, satellite_ + "/jobs/j17");
        job_.set_text(jcf::kTargetDir, satellite_ + "/target");
        job_.set_bool(jcf::kDebug, true);
        ASSERT_EQ(core_debug_init(job_.job()), 1);
        ASSERT_EQ(core_report_init(), 1);
    }
    void TearDown() override {
        disconnect_session();
        TransferTest::TearDown();
    }

    std::string target(const std::string& name) const { return satellite_ + "/target/" + name; }
    static void touch(const std::string& path, const std::string& text = "x") {
        fs::create_directories(fs::path(path).parent_path());
        vxtest::write_file(path, text);
    }

    std::unique_ptr<hubtest::Installation> install_;
    std::unique_ptr<hubtest::Server> server_;
    std::string satellite_;
};

TEST_F(SessionWays, DirectoriesAreCreatedOnceAndReportedAlways) {
    std::string dir = satellite_ + "/jobs/j17/temp/1_stream_temp_dir";
    ASSERT_EQ(create_directory(job_.job(), dir.c_str(), 1), 1) << err_get_error_msg();
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(create_directory(job_.job(), dir.c_str(), 1), 1) << "already there";
    std::string local = job_.path("temp/2_stream_temp_dir");
    EXPECT_EQ(create_directory(job_.job(), local.c_str(), 0), 1);
    EXPECT_EQ(create_directory(job_.job(), local.c_str(), 0), 1);
    EXPECT_EQ(fs::status(local).permissions() & fs::perms::all, fs::perms::owner_all);
    std::string debug = job_.read("debug.rpl");
    size_t created = 0;
    for (size_t at = debug.find("was created"); at != std::string::npos;
         at = debug.find("was created", at + 1))
        ++created;
    EXPECT_EQ(created, 4u) << debug;
}

TEST_F(SessionWays, OneFileGoesUpAndComesBack) {
    job_.write("params.cf", "line one\nline two\n");
    ASSERT_EQ(general_upload_file(job_.job(), "params.cf", 0), 1) << err_get_error_msg();
    std::string remote = satellite_ + "/jobs/j17/params.cf";
    EXPECT_EQ(vxtest::read_file(remote), "line one\nline two\n");
    ASSERT_EQ(cs_download_file(job_.job(), remote.c_str(), job_.path("back.cf").c_str(), 1), 1)
        << err_get_error_msg();
    EXPECT_EQ(job_.read("back.cf"), "line one\nline two\n");
    EXPECT_EQ(cs_download_file(job_.job(), nullptr, job_.path("x").c_str(), 1), 0);
}

TEST_F(SessionWays, DeletionsAppendTheirSectionToTheReport) {
    struct Case {
        const char* name;
        int post;
        std::string header;
    };
    const Case cases[] = {
        {"pre", 0, "Pre Transfer Deletions: \n" + std::string(22, '=') + "\n"},
        {"post", 1, "Post Transfer Deletions: \n" + std::string(23, '=') + "\n"},
    };
    job_.write("deleted_files.log", "earlier section\n");
    std::string expected_start = "earlier section\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        touch(target(std::string(c.name) + "/a.txt"));
        touch(target(std::string(c.name) + "/b.txt"));
        job_.write("target_delete.rpl", "ignore_all_delete_errors\n" +
                                            target(std::string(c.name) + "/a.txt") + "\n" +
                                            target(std::string(c.name) + "/b.txt") + "\n");
        ASSERT_EQ(cs_delete_remote_list(job_.job(), "target_delete.rpl", 0, c.post), 1)
            << err_get_error_msg();
        EXPECT_FALSE(fs::exists(target(std::string(c.name) + "/a.txt")));
        EXPECT_FALSE(fs::exists(target(std::string(c.name) + "/b.txt")));
        std::string report = job_.read("deleted_files.log");
        expected_start += c.header;
        EXPECT_EQ(report.compare(0, expected_start.size(), expected_start), 0) << report;
        EXPECT_NE(report.find(target(std::string(c.name) + "/b.txt")), std::string::npos) << report;
        expected_start = report;
    }
}

TEST_F(SessionWays, AMoveRootMovesTheEntriesInsteadOfDeletingThem) {
    touch(target("keep/deep/a.txt"), "a");
    touch(target("keep/b.txt"), "b");
    std::string move_root = satellite_ + "/moved/";
    job_.write("target_pre_delete.rpl", "abort_all_delete_errors\n" + move_root + "\n" +
                                            satellite_ + "/target/\n" + target("keep/deep/a.txt") +
                                            "\n" + target("keep/b.txt") + "\n");
    ASSERT_EQ(cs_delete_remote_list(job_.job(), "target_pre_delete.rpl", 1, 0), 1)
        << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(move_root + "keep/deep/a.txt"), "a");
    EXPECT_EQ(vxtest::read_file(move_root + "keep/b.txt"), "b");
    EXPECT_FALSE(fs::exists(target("keep/b.txt")));

    // A backslash is a character of a Unix satellite's names: the entry
    // goes below "w" of the move root.
    touch(target("w/a\\b"), "w");
    job_.write("target_pre_delete.rpl", "abort_all_delete_errors\n" + move_root + "\n" +
                                            satellite_ + "/target/\n" + target("w/a\\b") + "\n");
    ASSERT_EQ(cs_delete_remote_list(job_.job(), "target_pre_delete.rpl", 1, 0), 1)
        << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(move_root + "w/a\\b"), "w");
    EXPECT_FALSE(fs::exists(move_root + "w/a"));

    // An entry outside the target root stays, and the step fails.
    touch(satellite_ + "/elsewhere.txt");
    job_.write("target_pre_delete.rpl", "abort_all_delete_errors\n" + move_root + "\n" +
                                            satellite_ + "/target/\n" + satellite_ +
                                            "/elsewhere.txt\n");
    EXPECT_EQ(cs_delete_remote_list(job_.job(), "target_pre_delete.rpl", 1, 0), 0);
    EXPECT_TRUE(fs::exists(satellite_ + "/elsewhere.txt"));
}

TEST_F(SessionWays, AnOvsSatelliteRunsItsProcedureAndTheReportKeepsItsSections) {
    job_.set_text(jcf::kSatelliteFileSystem, "OVS");
    job_.set_text(jcf::kRemoteVantorixDir, OVS_STANDINS_DIR);
    setenv("VX_OVS_ROOT", (satellite_ + "/target").c_str(), 1);
    touch(target("ovs/a.txt"));
    touch(satellite_ + "/outside.txt");
    job_.write("deleted_files.log", "earlier section\n");
    job_.write("target_pre_delete.rpl", "ignore_all_delete_errors\n" + target("ovs/a.txt") + "\n");
    EXPECT_EQ(cs_delete_remote_list(job_.job(), "target_pre_delete.rpl", 0, 0), 1)
        << err_get_error_msg();
    EXPECT_FALSE(fs::exists(target("ovs/a.txt")));
    std::string report = job_.read("deleted_files.log");
    EXPECT_EQ(report.rfind("earlier section\n", 0), 0u) << report;
    EXPECT_NE(report.find("deleted <" + target("ovs/a.txt") + ">"), std::string::npos) << report;

    job_.write("target_pre_delete.rpl",
               "ignore_all_delete_errors\n" + satellite_ + "/outside.txt\n");
    cs_delete_remote_list(job_.job(), "target_pre_delete.rpl", 0, 0);
    EXPECT_TRUE(fs::exists(satellite_ + "/outside.txt")) << "the procedure stays below its root";
    unsetenv("VX_OVS_ROOT");
}

TEST_F(SessionWays, SatelliteDirectoriesAreRemovedOnlyWhenSafe) {
    std::string temp = satellite_ + "/user_temp";
    touch(temp + "/x");
    touch(satellite_ + "/jobs/j17/y");
    job_.set_text(jcf::kUserUniqueSatelliteTempDir, temp);
    for (const char* bad : {"/", "", "/opt/../", "C:\\"}) {
        job_.set_text(jcf::kRemoteDir, bad);
        EXPECT_EQ(cs_delete_remote_dir(job_.job(), 1), 0) << bad;
    }
    job_.set_text(jcf::kRemoteDir, satellite_ + "/jobs/j17");
    job_.set_text(jcf::kUserUniqueSatelliteTempDir, "/");
    EXPECT_EQ(cs_delete_remote_dir(job_.job(), 1), 0);
    EXPECT_TRUE(fs::exists(satellite_ + "/jobs/j17/y")) << "nothing goes when one path is bad";
    job_.set_text(jcf::kUserUniqueSatelliteTempDir, temp);
    ASSERT_EQ(cs_delete_remote_dir(job_.job(), 1), 1) << err_get_error_msg();
    EXPECT_FALSE(fs::exists(satellite_ + "/jobs/j17"));
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(SessionWays, AnUnknownEngineFailsAndStillRemovesTheLockFiles) {
    job_.set_int(jcf::kMultiStreamsActualNumber, 3);
    for (int n = 1; n <= 3; ++n) job_.write(std::to_string(n) + "_job.cf.lock", "");
    for (int engine : {0, 3}) {
        err_clear_error_stack();
        EXPECT_EQ(
            download_from_remote_list(job_.job(), "source_transfer.rpl", "/s", "/t", 1, engine), 0);
        EXPECT_NE(std::string(err_get_error_msg()).find("engine type not sutable for job"),
                  std::string::npos);
    }
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(job_.exists(std::to_string(n) + "_job.cf.lock"));
    job_.write("1_job.cf.lock", "");
    EXPECT_EQ(remove_stream_lock_files(0), 1);
    EXPECT_TRUE(job_.exists("1_job.cf.lock"));
}

// The permission passes between two Unix trees: the security tool exports
// here, its output goes up, and the satellite (this host through the
// connection server) imports it below the target root.
class PermissionPasses : public SessionWays {
  protected:
    void SetUp() override {
        SessionWays::SetUp();
        source_ = job_.root() + "/source";
        fs::create_directories(source_);
        // The tool in the controller's common folder and the satellite's bin.
        std::string common = keytables_get_common_dir();
        std::string installation = satellite_ + "/installation";
        for (const std::string& dir : {common, installation + "/bin"}) {
            fs::create_directories(dir);
            fs::create_symlink(UNIXSECHELPER, dir + "/unixsechelper");
        }
        job_.set_text(jcf::kRemoteVantorixDirInControllerFormat, installation);
        job_.set_text(jcf::kRemoteDirInControllerFormat, satellite_ + "/jobs/j17");
        job_.set_text(jcf::kSourceDir, source_);
        job_.set_bool(jcf::kPreserveIntermediateFiles, false);
        job_.set_bool(jcf::kSetDirectoriesPermission, false);
        job_.set_bool(jcf::kSetFilesPermission, false);
        job_.set_bool(jcf::kSetDirPermissionOnCreation, true);
        job_.set_bool(jcf::kCopyRootSecurity, false);
        job_.set_bool(jcf::kSetRootPermission, false);
        job_.set_text(jcf::kRootPermission, "700");
    }

    void item(const std::string& name, mode_t source_mode, bool on_target = true) {
        touch(source_ + "/" + name);
        ::chmod((source_ + "/" + name).c_str(), source_mode);
        if (!on_target) return;
        touch(target(name));
        ::chmod(target(name).c_str(), 0600);
    }

    // The transform's list; its logs carry another engine's process id.
    void files_list(const std::string& names,
                    const std::string& list = "source_unix_security_modify.rpl",
                    const std::string& output = "source_unix_security_modify_output.rpl") {
        job_.write(list,
                   "source root=" + source_ + "\ntarget root=" + satellite_ +
                       "/target\ntransfer uid=TRUE\ntransfer gid=TRUE\nmode bit mask=ffffffff\n"
                       "links to files=0\nlinks to directories=0\nextended attributes names=\n"
                       "output file=" +
                       job_.path(output) + "\nexport log=" + job_.path("local_acl_modify1.log") +
                       "\nimport log=" + satellite_ + "/jobs/j17/remote_acl_modify1.log\n===\n" +
                       names);
    }

    static mode_t mode_of(const std::string& path) {
        struct stat facts {};
        EXPECT_EQ(::stat(path.c_str(), &facts), 0) << path;
        return facts.st_mode & 07777;
    }

    std::string source_;
};

TEST_F(PermissionPasses, AnUploadPassCarriesTheModesAndReadsTheLogsTheListNames) {
    item("a.txt", 0604);
    item("sub/b.txt", 0640);
    files_list("a.txt\nsub/b.txt\n");
    ASSERT_EQ(core_security_modify(job_.job(), 1), 1) << err_get_error_msg();
    EXPECT_EQ(mode_of(target("a.txt")), 0604u);
    EXPECT_EQ(mode_of(target("sub/b.txt")), 0640u);
    EXPECT_NE(job_.read("local_acl_modify1.log").find("status=OK"), std::string::npos);
    EXPECT_NE(job_.read("remote_acl_modify1.log").find("status=OK"), std::string::npos);
    std::string report = job_.read("report.log");
    EXPECT_NE(report.find("Starting files permissions replication\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Finished files permissions replication \n"), std::string::npos);
}

// A protection the job fixes outlasts the import that carries the owners
// (and with them the source's modes): files get theirs after the files'
// import, directories made with theirs get it again after the directories'.
TEST_F(PermissionPasses, AFixedProtectionOutlastsTheImport) {
    struct Case {
        const char* name;
        int files_pass;
        int32_t set_key;
        const char *mode, *work_list, *output, *names_list;
        mode_t expected;
    };
    const Case cases[] = {
        {"files", 1, jcf::kSetFilesPermission, "640", "source_unix_security_modify.rpl",
         "source_unix_security_modify_output.rpl", "source_transfer.rpl", 0640},
        {"directories made with it", 0, jcf::kSetDirectoriesPermission, "750",
         "source_unix_dir_security_modify.rpl", "source_posixlister_security_modify_output.rpl",
         "sorted_source_skeleton_transfer.rpl", 0750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = std::string(c.files_pass ? "f" : "d") + "/x";
        if (c.files_pass) {
            item(name, 0604);
            job_.set_text(jcf::kFilesPermission, c.mode);
        } else {
            fs::create_directories(source_ + "/" + name);
            fs::create_directories(target(name));
            ::chmod((source_ + "/" + name).c_str(), 0705);
            ::chmod(target(name).c_str(), 0750);  // as it was made
            job_.set_text(jcf::kDirectoriesPermission, c.mode);
        }
        job_.set_bool(c.set_key, true);
        files_list(name + "\n", c.work_list, c.output);
        job_.write(c.names_list, source_ + "/" + name + "\n");
        ASSERT_EQ(core_security_modify(job_.job(), c.files_pass), 1) << err_get_error_msg();
        EXPECT_EQ(mode_of(target(name)), c.expected);
        std::string report = job_.read("report.log");
        std::string what = c.files_pass ? "files" : "directories";
        size_t replicated = report.find("Finished " + what + " ownership information replication");
        size_t set = report.find("Finished " + what + " permissions setting");
        EXPECT_NE(replicated, std::string::npos) << report;
        EXPECT_NE(set, std::string::npos) << report;
        EXPECT_LT(replicated, set) << report;
        job_.set_bool(c.set_key, false);
    }
}

// The directories' pass before the files leaves a read-only folder
// writable by its owner (its files still go in); the pass after them gives
// it its mode. A writable folder gets its mode from the first.
TEST_F(PermissionPasses, AReadOnlyFolderGetsItsModeAfterItsFiles) {
    for (const char* name : {"ro", "rw"}) {
        fs::create_directories(source_ + "/" + name);
        fs::create_directories(target(name));
        ::chmod(target(name).c_str(), 0700);
    }
    ::chmod((source_ + "/ro").c_str(), 0555);
    ::chmod((source_ + "/rw").c_str(), 0750);
    files_list("ro\nrw\n", "source_unix_dir_security_modify.rpl",
               "source_posixlister_security_modify_output.rpl");
    ASSERT_EQ(core_security_modify(job_.job(), JOBENGINE_PASS_DIRECTORIES_BEFORE_FILES), 1)
        << err_get_error_msg();
    EXPECT_EQ(mode_of(target("ro")), 0755u);
    EXPECT_EQ(mode_of(target("rw")), 0750u);
    ASSERT_EQ(core_security_modify(job_.job(), JOBENGINE_PASS_DIRECTORIES), 1)
        << err_get_error_msg();
    EXPECT_EQ(mode_of(target("ro")), 0555u);
    EXPECT_EQ(mode_of(target("rw")), 0750u);
}

// The target's item cannot be reached (its folder there is a file): the
// tool's words name it in the report, the other items are set and the pass
// goes on, the item counted for the run's end and left pending. (An item
// the target simply lacks is one that never arrived, and is passed over.)
// A tool that fails as a whole fails the pass, its cause alone on the stack.
TEST_F(PermissionPasses, AnItemTheTargetRefusesStopsNeitherThePassNorTheOthers) {
    item("a.txt", 0604);
    item("d/x.txt", 0604, false);
    touch(target("d"));
    files_list("a.txt\nd/x.txt\n");
    EXPECT_EQ(core_security_modify(job_.job(), 1), 1) << err_get_error_msg();
    std::string report = job_.read("report.log");
    EXPECT_NE(report.find("Warning: the security of 1 target item(s) could not be set:\n"
                          "\tcannot reach <d>"),
              std::string::npos)
        << report;
    EXPECT_EQ(mode_of(target("a.txt")), 0604u) << "the other items are still set";
    EXPECT_EQ(core_security_not_set_items(), 1);
    // A later attempt that sets them all clears the count.
    fs::remove(target("d"));
    item("d/x.txt", 0604);
    EXPECT_EQ(core_security_modify(job_.job(), 1), 1) << err_get_error_msg();
    EXPECT_EQ(core_security_not_set_items(), 0);

    fs::remove_all(source_);
    files_list("a.txt\n");
    EXPECT_EQ(core_security_modify(job_.job(), 1), 0);
    report = job_.read("report.log");
    EXPECT_NE(report.find("Error exporting permissions by user <jobuser>:\n"
                          "\tcannot reach the source root"),
              std::string::npos)
        << report;
    EXPECT_EQ(err_get_stack_depth(), 1) << "the cause alone, for the stage's final message";
}

TEST_F(PermissionPasses, NothingToDoWithoutAList) {
    EXPECT_EQ(core_security_modify(job_.job(), 1), 1) << "no list";
    job_.write("source_unix_security_modify.rpl", "");
    EXPECT_EQ(core_security_modify(job_.job(), 1), 1) << "empty list";
    EXPECT_EQ(job_.read("report.log").find("Starting files"), std::string::npos);
}

TEST_F(PermissionPasses, HostsOfDifferentKindsReplicateNothing) {
    job_.set_text(jcf::kRemoteOS, "Windows_NT");
    item("a.txt", 0604);
    files_list("a.txt\n");
    EXPECT_EQ(core_security_modify(job_.job(), 1), 1);
    EXPECT_NE(job_.read("debug.rpl").find("job is cross platform - skipping stage \n"),
              std::string::npos);
    EXPECT_EQ(job_.read("report.log").find("Starting files"), std::string::npos);
    EXPECT_EQ(mode_of(target("a.txt")), 0600u);
}

// Inside the continuous-update loop the satellite deletes with the
// scanner's filter: the scanner file goes up once per process to 2.013 and
// later, and in its older form before every deletion to older satellites.
TEST_F(SessionWays, EventDrivenDeletionsSendTheScannerFileByVersion) {
    struct Case {
        const char* version;
        int sends;     // of the scanner file over two deletions
        uint32_t age;  // "Minimal Purge Age" as the satellite gets it
    } cases[] = {{"2.013", 1, 0}, {"2.012", 2, 0xF0000001u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // A new engine process for each satellite.
        disconnect_session();
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_unique_id("job17");
        set_job_direction(1);
        // The session tells its own version when it opens: this one stands for it.
        ASSERT_NE(get_session(job_.job()), nullptr) << err_get_error_msg();
        set_remote_version_from_string(job_.job(), c.version);
        job_.set_bool(jcf::kRealTimeEnabled, true);
        job_.set_bool(jcf::kInRealTimeStage, true);
        job_.set_int(jcf::kFilterVersion, 0);
        job_.set_text(jcf::kTargetDirInSatelliteFormat, satellite_ + "/target");
        job_.set_bool(jcf::kInternalDebug, false);
        conf_handle* scanner = nullptr;
        ASSERT_TRUE(conf_allocate_handle(&scanner) &&
                    conf_set_table(scanner, GetScannerTable(), GetScannerNum()) &&
                    conf_set_int_field_by_const(scanner, 28, 0) &&
                    conf_write(scanner, job_.path("dirwatch.cf").c_str()));
        conf_free_handle(&scanner);
        std::string remote_scanner = satellite_ + "/jobs/j17/dirwatch.cf";
        fs::remove(remote_scanner);
        // The satellite's copy as the deletion left it: its age, or -1 without one.
        auto remote_age = [&] {
            int32_t age = -1;
            conf_handle* file = nullptr;
            if (conf_allocate_handle(&file) &&
                conf_set_table(file, GetScannerTable(), GetScannerNum()) &&
                conf_read_file_to_handle(file, remote_scanner.c_str()))
                conf_get_int_field_by_const(file, 28, &age);
            err_clear_error_stack();
            if (file) conf_free_handle(&file);
            return age;
        };
        int sends = 0;
        for (int round = 0; round < 2; ++round) {
            job_.write("target_delete.rpl", "ignore_all_delete_errors\n");
            ASSERT_EQ(cs_delete_remote_list(job_.job(), "target_delete.rpl", 0, 1), 1)
                << err_get_error_msg();
            int32_t age = remote_age();
            if (age != 99) ++sends;
            if (round == 0) {
                EXPECT_EQ(static_cast<uint32_t>(age), c.age);
            }
            // Marked, to see whether the next deletion sends it again.
            ASSERT_TRUE(conf_allocate_handle(&scanner) &&
                        conf_set_table(scanner, GetScannerTable(), GetScannerNum()) &&
                        conf_read_file_to_handle(scanner, remote_scanner.c_str()) &&
                        conf_set_int_field_by_const(scanner, 28, 99) &&
                        conf_write(scanner, remote_scanner.c_str()));
            conf_free_handle(&scanner);
        }
        EXPECT_EQ(sends, c.sends);
        EXPECT_NE(job_.read("deleted_files.log")
                      .find("Event Driven Agent Deletions: \n" + std::string(33, '=') + "\n"),
                  std::string::npos);
    }
}

// An upload's recorder runs on the satellite (internal image 5 of its
// connection server); its files come back into the job directory.
TEST_F(SessionWays, AnUploadRecordsOnTheSatellite) {
    std::string common = keytables_get_common_dir();
    fs::create_directories(common);
    fs::create_symlink(CHANGELOGGER, common + "/changelogger");
    fs::create_directories(keytables_get_eraser_dir());
    set_local_machine_name();
    ASSERT_NE(get_session(job_.job()), nullptr) << err_get_error_msg();
    set_remote_version_from_string(job_.job(), "2.030");
    ASSERT_EQ(init_remote_kill_list(job_.job()), 1) << "as stage 0 makes it";
    job_.set_bool(jcf::kRBEnabled, true);
    job_.set_text(jcf::kRBRecordingDir, satellite_ + "/records");
    job_.set_int(jcf::kRBPurgeAfter, 10080);
    job_.set_int(jcf::kSubmitTime, 100);
    job_.set_text(jcf::kSprdId, "");
    touch(target("old.txt"), "before the run");
    job_.write("source_action.rpl", "R F 14 old.txt\n");
    job_.write("target_action.rpl", "");
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int result = 4;
    while (result == 4 && std::chrono::steady_clock::now() < give_up) {
        result = rb_step(job_.job());
        if (result == 4) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string report = job_.read("report.log");
    ASSERT_EQ(result, 5) << report << err_get_error_msg();
    std::string unique = std::string(get_local_machine_name()) + "_127.0.0.1_job17_100";
    EXPECT_NE(report.find("Data will be retained in <" + satellite_ + "/records/" + unique +
                          "> for 7 days \n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(fs::exists(satellite_ + "/records/" + unique + "/1/record.pack"));
    EXPECT_TRUE(job_.exists("recorder_report.log")) << "fetched from the satellite";
    EXPECT_FALSE(fs::exists(satellite_ + "/jobs/j17/recorder_exit.info")) << "taken";
    ASSERT_EQ(rb_unregister(job_.job(), nullptr), 1);
    EXPECT_EQ(job_.get_text(jcf::kRBProcessID), "");
}

TEST_F(PermissionPasses, TheRootGetsItsProtectionOnlyFromAnOctalText) {
    job_.set_bool(jcf::kSetRootPermission, true);
    struct Case {
        const char* text;
        int result;
        mode_t mode;
    };
    const Case cases[] = {{"750", 1, 0750}, {"644", 1, 0644}, {"7x9", 0, 0644}, {"", 0, 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        job_.set_text(jcf::kRootPermission, c.text);
        EXPECT_EQ(core_security_modify(job_.job(), 0), c.result);
        EXPECT_EQ(mode_of(satellite_ + "/target"), c.mode);
    }
    EXPECT_NE(job_.read("report.log")
                  .find("Failed to set root directory <" + satellite_ + "/target> permissions. \n"),
              std::string::npos);
}

// The root was made with the owner's access only: a job that keeps the
// source's permissions gives it the source root's mode, another leaves it.
TEST_F(PermissionPasses, TheRootKeepsTheSourcesModeWhenPermissionsAreKept) {
    ::chmod(source_.c_str(), 0755);
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        ::chmod((satellite_ + "/target").c_str(), 0700);
        job_.set_bool(jcf::kPreserveUNIXFilePermissionChange, keep);
        EXPECT_EQ(core_security_modify(job_.job(), 0), 1) << job_.read("report.log");
        EXPECT_EQ(mode_of(satellite_ + "/target"), keep ? 0755 : 0700);
    }
}

// After the run the satellite's directories, its root among them, and links
// carry the source's times to the nanosecond; a link the target holds where
// the source has a directory is not followed.
TEST_F(PermissionPasses, DirectoriesAndLinksTakeTheSourcesTimesAfterTheRun) {
    std::string outside = job_.root() + "/outside";
    for (const std::string& root : {source_, satellite_ + "/target"}) {
        fs::create_directories(root + "/d/e");
        fs::create_symlink("nowhere", root + "/d/link");
    }
    fs::create_directories(source_ + "/away");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, target("away"));
    struct timespec old_times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, outside.c_str(), old_times, 0), 0);
    long nanoseconds = 1;
    for (const char* name : {"d/e", "d/link", "d", "away", "."}) {
        struct timespec times[2] = {{0, UTIME_OMIT}, {1100000000 + nanoseconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, (source_ + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW),
                  0);
        ++nanoseconds;
    }
    auto same = [&](const std::string& name) {
        struct stat a {};
        struct stat b {};
        return ::lstat((source_ + "/" + name).c_str(), &a) == 0 &&
               ::lstat(target(name).c_str(), &b) == 0 && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    };
    job_.set_bool(jcf::kRecursive, false);
    ASSERT_EQ(core_keep_tree_times(job_.job()), 1) << job_.read("report.log");
    EXPECT_TRUE(same("."));
    EXPECT_FALSE(same("d")) << "a job without recursion keeps the root's time only";

    job_.set_bool(jcf::kRecursive, true);
    ASSERT_EQ(core_keep_tree_times(job_.job()), 1) << job_.read("report.log");
    for (const char* name : {"d/e", "d/link", "d", "."}) EXPECT_TRUE(same(name)) << name;
    struct stat facts {};
    ASSERT_EQ(::stat(outside.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(job_.read("report.log").find("not kept"), std::string::npos)
        << job_.read("report.log");
}

// A job given a list of names runs without recursion, yet the links it names
// lie below the root: they and their folders take the source's times too.
TEST_F(PermissionPasses, AListedJobKeepsTheTimesBelowTheRoot) {
    for (const std::string& root : {source_, satellite_ + "/target"}) {
        fs::create_directories(root + "/d");
        fs::create_symlink("nowhere", root + "/d/link");
    }
    for (const char* name : {"d/link", "d"}) {
        struct timespec times[2] = {{0, UTIME_OMIT}, {1300000000, 9}};
        ASSERT_EQ(utimensat(AT_FDCWD, (source_ + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW),
                  0);
    }
    job_.set_bool(jcf::kRecursive, false);
    job_.set_int(jcf::kListSource, 3);
    ASSERT_EQ(core_keep_tree_times(job_.job()), 1) << job_.read("report.log");
    for (const char* name : {"d/link", "d"}) {
        struct stat facts {};
        ASSERT_EQ(::lstat(target(name).c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mtim.tv_sec, 1300000000) << name;
        EXPECT_EQ(facts.st_mtim.tv_nsec, 9) << name;
    }
}

// A download: the satellite lists its tree's times, the controller's target
// takes them and the list leaves neither host.
TEST_F(PermissionPasses, ADownloadTakesTheSatellitesTimes) {
    std::string remote = satellite_ + "/source", local = job_.root() + "/local";
    for (const std::string& root : {remote, local}) {
        fs::create_directories(root + "/d");
        fs::create_symlink("nowhere", root + "/link");
    }
    for (const char* name : {"d", "link", "."}) {
        struct timespec times[2] = {{0, UTIME_OMIT}, {1200000000, 7}};
        ASSERT_EQ(utimensat(AT_FDCWD, (remote + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW),
                  0);
    }
    set_job_direction(0);
    job_.set_text(jcf::kSourceDir, remote);
    job_.set_text(jcf::kTargetDir, local);
    job_.set_bool(jcf::kRecursive, true);
    ASSERT_EQ(core_keep_tree_times(job_.job()), 1) << job_.read("report.log");
    for (const char* name : {"d", "link", "."}) {
        struct stat facts {};
        ASSERT_EQ(::lstat((local + "/" + name).c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mtim.tv_sec, 1200000000) << name;
        EXPECT_EQ(facts.st_mtim.tv_nsec, 7) << name;
    }
    EXPECT_FALSE(fs::exists(satellite_ + "/jobs/j17/tree_times.rpl"));
    EXPECT_FALSE(fs::exists(job_.path("tree_times.rpl")));

    // A source folder that is gone: the report names it, the run goes on.
    job_.set_text(jcf::kSourceDir, satellite_ + "/absent");
    ASSERT_EQ(core_keep_tree_times(job_.job()), 1);
    EXPECT_NE(job_.read("report.log").find("Directory and link modification times not kept"),
              std::string::npos)
        << job_.read("report.log");
    set_job_direction(1);
}

// Times the satellite could not set (here its target root is gone) are
// counted in the report and the run goes on.
TEST_F(PermissionPasses, TimesNotKeptAreReportedWithoutFailingTheRun) {
    job_.set_bool(jcf::kRecursive, true);
    job_.set_text(jcf::kTargetDir, satellite_ + "/absent");
    ASSERT_EQ(core_keep_tree_times(job_.job()), 1);
    EXPECT_NE(job_.read("report.log")
                  .find("Could not keep the modification time of 1 directories or links on "
                        "target"),
              std::string::npos)
        << job_.read("report.log");
}

// The way by version: the transfer agent below 2.002, the session from it.
class WayByVersion : public TransferTest {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        nodelink_init();
        fs::create_directories(job_.root() + "/install/temp");
        fs::create_directories(job_.root() + "/install/config/SSL");
        job_.write("../install/config/vx_basic_vars.dat", "I os_type\n");
        job_.set_text(jcf::kRemoteNode, "127.0.0.1");
        job_.set_bool(jcf::kUseAlternatePorts, true);
        job_.write("script_default", "status\t1\n");
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
    }
    static void answer_everything(nltest::FakeHub& hub) {
        using nltest::Answer;
        using nltest::Request;
        hub.on(13, 910, [](const Request&, Answer& a) { a.success().code(578); });
        hub.on(13, 196, [](const Request&, Answer& a) { a.success().b(216, 0); });
        hub.on(13, 210, [](const Request&, Answer& a) { a.success(); });
        hub.on(13, 185, [](const Request&, Answer& a) { a.success().code(213); });
    }
    static std::vector<int> requests(const nltest::FakeHub& hub) {
        std::vector<int> codes;
        for (const nltest::Request& request : hub.commands())
            if (request.request != 910) codes.push_back(request.request);
        return codes;
    }
};

TEST_F(WayByVersion, TheSatellitesVersionChoosesTheWay) {
    struct Case {
        int minor;
        bool session;
    };
    for (Case c : {Case{1, false}, Case{2, true}, Case{12, true}, Case{13, true}}) {
        SCOPED_TRACE(c.minor);
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
        nltest::FakeHub::Options options;
        options.minor = c.minor;
        nltest::FakeHub hub(options);
        answer_everything(hub);
        job_.set_int(jcf::kSatelliteInfoPort, hub.port());
        job_.write("params.cf", "p\n");
        forget_commands();
        EXPECT_EQ(create_directory(job_.job(), "/sat/dir", 1), 1) << err_get_error_msg();
        EXPECT_EQ(general_upload_file(job_.job(), "params.cf", 0), 1) << err_get_error_msg();
        if (c.session) {
            EXPECT_EQ(requests(hub), (std::vector<int>{196, 210, 185}));
            EXPECT_EQ(commands(), "");
        } else {
            EXPECT_EQ(requests(hub), std::vector<int>{});
            std::string log = commands();
            EXPECT_NE(log.find("__mkdir__"), std::string::npos) << log;
            EXPECT_NE(log.find("upload_list.log"), std::string::npos) << log;
        }
        disconnect_session();
    }
}

TEST_F(WayByVersion, AnAgentFailureWithoutMessageLeavesOneReason) {
    nltest::FakeHub::Options options;
    options.minor = 1;
    nltest::FakeHub hub(options);
    answer_everything(hub);
    job_.set_int(jcf::kSatelliteInfoPort, hub.port());
    job_.write("script_default", "status\t4\n");
    EXPECT_EQ(create_directory(job_.job(), "/sat/dir", 1), 0);
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_EQ(std::string(err_get_error_msg()), "no additional data on reason for failure.");
    disconnect_session();
}

}  // namespace
