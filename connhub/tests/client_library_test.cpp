// The client library against the real server: log on plain and under TLS,
// be refused as the policy says, move files, run programs, and fetch a
// satellite's file through the controller.
#include <baselib/tree_times.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "nodelink.h"

namespace {

using ::testing::HasSubstr;

class ClientLibraryTest : public ::testing::Test {
  protected:
    hubtest::Installation install;
    hubtest::Server server;
    vxtest::TempDir files;

    void SetUp() override { chmod(files.path().c_str(), 0777); }

    // A session of the core kind to this host's server.
    nodelink_session* session(const char* user, const char* password, bool tls) {
        nodelink_session* made = nodelink_allocate_session(128);
        EXPECT_NE(made, nullptr) << err_get_error_msg();
        nodelink_set_session_connect_info(made, "127.0.0.1", server.port());
        nodelink_set_session_credentials(made, user, password, nullptr);
        nodelink_set_session_temp_dir(made, files.path().c_str());
        if (tls) {
            EXPECT_EQ(nodelink_set_session_ssl(made, 1, 0, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr),
                      1)
                << err_get_error_msg();
        }
        return made;
    }

    static void release(nodelink_session* made) {
        nodelink_disconnect(made);
        nodelink_free_session(made);
        nodelink_free_session_handle(made);
    }
};

TEST_F(ClientLibraryTest, LogsOnPlainAndUnderTls) {
    for (bool tls : {false, true}) {
        nodelink_session* made = session("root", nullptr, tls);
        ASSERT_EQ(nodelink_connect(made), 1) << (tls ? "TLS: " : "plain: ") << err_get_error_msg();
        double version = 0;
        nodelink_get_remote_version(made, &version);
        EXPECT_DOUBLE_EQ(version, 2.027);
        EXPECT_EQ(nodelink_is_controller_unix(made), 1);
        int exists = 0;
        ASSERT_EQ(nodelink_file_exist(made, install.root().c_str(), &exists), 1);
        EXPECT_EQ(exists, 1);
        release(made);
    }
}

TEST_F(ClientLibraryTest, IsRefusedAsThePolicySays) {
    install.write_server_conf("Use SSL=0\n");
    nodelink_session* plain = session("root", nullptr, false);
    EXPECT_EQ(nodelink_connect(plain), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("only ssl session is allowed"));
    release(plain);
    nodelink_session* tls = session("root", nullptr, true);
    EXPECT_EQ(nodelink_connect(tls), 1) << err_get_error_msg();
    release(tls);
    err_clear_error_stack();
    nodelink_session* wrong = session("root", "not the password", true);
    EXPECT_EQ(nodelink_connect(wrong), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("invalid user name or password"));
    release(wrong);
}

TEST_F(ClientLibraryTest, MovesFilesAndRunsPrograms) {
    nodelink_session* made = session("root", nullptr, true);
    ASSERT_EQ(nodelink_connect(made), 1) << err_get_error_msg();
    std::string local = files.file("local");
    std::string remote = files.file("remote");
    vxtest::write_file(local, "payload");
    ASSERT_EQ(nodelink_put_file(made, local.c_str(), remote.c_str(), 1), 1) << err_get_error_msg();
    std::string back = files.file("back");
    ASSERT_EQ(nodelink_get_file(made, remote.c_str(), back.c_str(), 1), 1) << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(back), "payload");
    std::string log = files.file("run.log");
    std::string fetched = files.file("fetched.log");
    ASSERT_EQ(nodelink_execute(made, "/bin/echo", "hello", 1, log.c_str(), fetched.c_str()), 1)
        << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(fetched), "hello\n");
    ASSERT_EQ(nodelink_delete_file(made, remote.c_str()), 1);
    EXPECT_NE(access(remote.c_str(), F_OK), 0);
    release(made);
}

// The satellite gives a tree's directories and links the listed times, the
// root last; a link on the way is not followed out of the tree.
TEST_F(ClientLibraryTest, KeepsDirectoryAndLinkTimesWithoutFollowingLinks) {
    std::string target = files.file("target"), outside = files.file("outside");
    for (const std::string& dir : {target, target + "/sub", outside, outside + "/deep"})
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", (target + "/link").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (target + "/away").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat((outside + "/deep").c_str(), &before), 0);
    std::string list = files.file("times.rpl");
    ASSERT_TRUE(vx::tree_times::write_list(list, {{'d', 1000000000, 5, "."},
                                                  {'d', 1000000001, 6, "sub"},
                                                  {'l', 1000000002, 7, "link"},
                                                  {'d', 1000000003, 8, "away/deep"},
                                                  {'d', 1000000004, 9, "../outside"}}));
    nodelink_session* made = session("root", nullptr, true);
    ASSERT_EQ(nodelink_connect(made), 1) << err_get_error_msg();
    int kept = -1, failed = -1;
    ASSERT_EQ(nodelink_keep_tree_times(made, target.c_str(), list.c_str(), &kept, &failed), 1)
        << err_get_error_msg();
    release(made);
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(failed, 1) << "the name that leaves the tree";
    for (auto [name, seconds, nanoseconds] :
         {std::tuple{"", 1000000000, 5}, {"/sub", 1000000001, 6}, {"/link", 1000000002, 7}}) {
        struct stat facts {};
        ASSERT_EQ(lstat((target + name).c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mtim.tv_sec, seconds) << name;
        EXPECT_EQ(facts.st_mtim.tv_nsec, nanoseconds) << name;
    }
    struct stat after {};
    ASSERT_EQ(stat((outside + "/deep").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The satellite lists its tree's times for a download: walk 1 lists a link
// to a folder as a link, walk 3 (links to folders sent as folders) as the
// folder it points to, with that folder's time and what lies below it.
TEST_F(ClientLibraryTest, ListsTreeTimesWithLinksToFoldersEnteredWhenAsked) {
    std::string source = files.file("source");
    for (const std::string& dir : {source, source + "/real", source + "/real/inner"})
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(symlink("real", (source + "/to real").c_str()), 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 7}};
    ASSERT_EQ(utimensat(AT_FDCWD, (source + "/real").c_str(), times, 0), 0);
    nodelink_session* made = session("root", nullptr, true);
    ASSERT_EQ(nodelink_connect(made), 1) << err_get_error_msg();
    for (int walk : {1, 3}) {
        SCOPED_TRACE(walk);
        std::string remote = files.file("remote_times.rpl"), local = files.file("times.rpl");
        ASSERT_EQ(
            nodelink_list_tree_times(made, source.c_str(), walk, remote.c_str(), local.c_str()), 1)
            << err_get_error_msg();
        std::vector<vx::tree_times::Entry> entries;
        ASSERT_TRUE(vx::tree_times::read_list(local, &entries));
        std::map<std::string, vx::tree_times::Entry> by_name;
        for (const auto& entry : entries) by_name[entry.name] = entry;
        ASSERT_EQ(by_name.count("to real"), 1u);
        EXPECT_EQ(by_name["to real"].kind, walk == 3 ? 'd' : 'l');
        EXPECT_EQ(by_name["to real"].seconds == 1000000000, walk == 3);
        EXPECT_EQ(by_name.count("to real/inner"), walk == 3 ? 1u : 0u);
    }
    release(made);
}

TEST_F(ClientLibraryTest, AControllerFetchesASatellitesFileForItsClient) {
    // This server plays both parts: the satellite's credentials name it.
    std::string satellite_file = files.file("on satellite");
    vxtest::write_file(satellite_file, "from afar");
    std::string credentials =
        "[Replication]\nRemote node=127.0.0.1\n[Zephlane Qualifiers]\nUser Name=root\n"
        "Satellite info Port=" +
        std::to_string(server.port()) + "\n\xFF";
    hubtest::Client client(server.port());
    hubtest::Request connect;
    hubtest::connect_request(connect, 128, "root", nullptr);
    hubtest::Answer connected;
    ASSERT_TRUE(client.exchange(connect, connected));
    connected.expect_ok();
    client.set_temp_dir(files.path());
    hubtest::Request get;
    get.code(13).code(182).text(183, satellite_file).integer(184, 1).bytes(1502, credentials);
    hubtest::Answer answer;
    ASSERT_TRUE(client.exchange(get, answer));
    answer.expect_ok();
    EXPECT_EQ(answer.code(), 212);
    EXPECT_EQ(vxtest::read_file(answer.attachment()), "from afar");
    // The controller's own copy goes once the answer has gone.
    auto leftovers = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(install.path("temp"))) {
            if (entry.path().filename().string().find("__VX__") != std::string::npos) ++count;
        }
        return count;
    };
    for (int i = 0; i < 100 && leftovers() > 0; ++i) usleep(50000);
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(ClientLibraryTest, StoresAndReadsObjectsContainersAndTrees) {
    nodelink_session* made = session("root", nullptr, true);
    ASSERT_EQ(nodelink_connect(made), 1) << err_get_error_msg();
    nodelink_object_request daily{VX_TEMPLATE_USER_SPECIFIC, "daily"};
    std::string text = "[Replication]\nRemote node=far\n";
    ASSERT_EQ(nodelink_store_object(made, &daily, text.c_str(), static_cast<int>(text.size())), 1)
        << err_get_error_msg();
    char* back = nullptr;
    int size = 0;
    ASSERT_EQ(nodelink_retrieve_object(made, &daily, &back, &size), 1) << err_get_error_msg();
    EXPECT_THAT(std::string(back, static_cast<size_t>(size)), HasSubstr("Remote node=far"));
    nodelink_free_object_buf(back);
    stored_object_search_context* objects =
        nodelink_init_stored_object_enum(made, VX_TEMPLATE_USER_SPECIFIC);
    ASSERT_NE(objects, nullptr) << err_get_error_msg();
    nodelink_stored_object* first = nodelink_get_next_stored_object(objects);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->object_name, "daily");
    nodelink_free_buffer(first);
    nodelink_close_stored_object_enum(objects);

    std::string source = files.file("box");
    std::filesystem::create_directories(source);
    vxtest::write_file(source + "/box.mcf", "[Jobs]\nContainer description=a box\n");
    vxtest::write_file(source + "/job.cf", "[Replication]\n");
    nodelink_object_request box{VX_CONTAINER_USER_SPECIFIC, "box"};
    ASSERT_EQ(nodelink_store_container(made, &box, source.c_str()), 1) << err_get_error_msg();
    char local[NODELINK_CONTAINER_DIR_SIZE] = {};
    ASSERT_EQ(nodelink_retrieve_container(made, &box, local), 1) << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(std::string(local) + "/job.cf"), "[Replication]\n");
    std::filesystem::remove_all(local);

    nodelink_tree_entry* entries = nullptr;
    int count = 0;
    ASSERT_EQ(nodelink_get_controller_tree(made, source.c_str(), 1, 1, 0, 1, &entries, &count), 1)
        << err_get_error_msg();
    EXPECT_EQ(count, 2);
    nodelink_free_controller_tree(&entries, count);
    nodelink_drive drives[NODELINK_MAX_DRIVES] = {};
    int drive_count = 0;
    ASSERT_EQ(nodelink_get_controller_drives(made, drives, &drive_count), 1) << err_get_error_msg();
    ASSERT_EQ(drive_count, 1);
    EXPECT_STREQ(drives[0].name, "/");
    nodelink_free_drives_array(drives, drive_count);
    release(made);
}

// The console's two host-list calls read the server's hosts file through
// the same request: its names in file order, comments and blank lines
// left out.
TEST_F(ClientLibraryTest, HostListsAreTheHostsFileNames) {
    vxtest::write_file(install.path("config/hosts"),
                       "# hosts that jobs named\nedge-b\n\nEdge-A\n10.0.0.7\n");
    nodelink_session* made = session("root", nullptr, true);
    ASSERT_EQ(nodelink_connect(made), 1) << err_get_error_msg();
    for (bool licensed : {false, true}) {
        char** names = nullptr;
        int count = 0;
        ASSERT_EQ(licensed ? nodelink_get_licensed_satellite_list(made, &names, &count)
                           : nodelink_get_host_list(made, &names, &count),
                  1)
            << err_get_error_msg();
        ASSERT_EQ(count, 3);
        EXPECT_STREQ(names[0], "edge-b");
        EXPECT_STREQ(names[1], "Edge-A");
        EXPECT_STREQ(names[2], "10.0.0.7");
        EXPECT_EQ(names[3], nullptr);
        if (licensed) {
            nodelink_free_licensed_satellite_list(names, count);
        } else {
            nodelink_free_host_list(names, count);
        }
    }
    release(made);
}

}  // namespace
