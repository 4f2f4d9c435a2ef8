// Stored objects and containers, on this host and on the controller.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nl_env.h"

namespace nltest {
namespace {

namespace fs = std::filesystem;

class Objects : public NodelinkTest {
  protected:
    void SetUp() override {
        NodelinkTest::SetUp();
        std::string j5 = root() + "/j5";
        ASSERT_EQ(
            new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "RootDir", REG_SZ, j5.c_str(),
                                  static_cast<uint32_t>(j5.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
            1);
        fs::create_directories(root() + "/temp");
        fs::create_directories(containers());
    }

    std::string containers() const { return root() + "/console/containers"; }
    std::string templates() const { return root() + "/console/templates"; }

    // A local container of the given job files.
    void make_container(const std::string& name, const std::vector<std::string>& jobs) {
        std::string dir = containers() + "/" + name;
        fs::create_directories(dir);
        container_handle* h = nullptr;
        ASSERT_EQ(container_allocate_handle(&h, dir.c_str(), name.c_str()), 1) << error();
        for (const std::string& job : jobs) {
            add_container_job(h, job.c_str(), job.c_str(), "", 1);
            vxtest::write_file(dir + "/" + job + ".cf", "[General]\nJob Name=" + job + "\n");
        }
        set_container_job_names(h);
        set_container_description(h, ("about " + name).c_str());
        ASSERT_EQ(close_container_file(h), 1) << error();
        container_free_handle(h);
    }

    std::vector<std::string> names_of(stored_object_search_context* context) {
        std::vector<std::string> names;
        while (nodelink_stored_object* object = nodelink_get_next_stored_object(context)) {
            names.push_back(std::string(object->object_name) + ":" +
                            std::to_string(object->object_type));
            nodelink_free_buffer(object);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Objects, LocalTemplatesAreStoredReadListedAndDeleted) {
    nodelink_object_request request{VX_TEMPLATE_LOCAL, "nightly"};
    std::string text = "[General]\nJob Name=nightly\n";
    ASSERT_EQ(nodelink_store_object(nullptr, &request, text.data(), text.size()), 1) << error();
    EXPECT_TRUE(fs::exists(templates() + "/nightly.cf"));
    char* buffer = nullptr;
    int size = 0;
    ASSERT_EQ(nodelink_retrieve_object(nullptr, &request, &buffer, &size), 1) << error();
    EXPECT_NE(std::string(buffer, size).find("Job Name=nightly"), std::string::npos);
    nodelink_free_object_buf(buffer);

    vxtest::write_file(templates() + "/weekly.cf.cf", "[General]\n");
    vxtest::write_file(templates() + "/plain", "[General]\n");
    fs::create_directories(templates() + "/bundle");
    stored_object_search_context* context =
        nodelink_init_stored_object_enum(nullptr, VX_TEMPLATE_LOCAL);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(names_of(context),
              (std::vector<std::string>{"bundle:" + std::to_string(VX_J5_TEMPLATE_LOCAL),
                                        "nightly:256", "plain:256", "weekly.cf:256"}));
    nodelink_close_stored_object_enum(context);

    ASSERT_EQ(nodelink_delete_object(nullptr, &request), 1) << error();
    EXPECT_EQ(nodelink_retrieve_object(nullptr, &request, &buffer, &size), 0);
    EXPECT_TRUE(error_has("template <nightly> does not exist")) << error();
    nodelink_object_request escaping{VX_TEMPLATE_LOCAL, "../../etc/x"};
    EXPECT_EQ(nodelink_store_object(nullptr, &escaping, text.data(), text.size()), 0);
    nodelink_object_request preferences{VX_PREFERENCES_LOCAL, nullptr};
    EXPECT_EQ(nodelink_delete_object(nullptr, &preferences), 0);
    nodelink_object_request unknown{0x3, "x"};
    EXPECT_EQ(nodelink_store_object(nullptr, &unknown, text.data(), text.size()), 0);
    EXPECT_TRUE(error_has("unknown object kind (code 3)")) << error();
}

// Templates and defaults hold an enciphered password: their files are the
// owner's alone, also where an earlier version left one readable by all.
TEST_F(Objects, LocalTemplatesAndDefaultsAreWrittenOwnerOnly) {
    fs::create_directories(templates());
    vxtest::write_file(templates() + "/old.cf", "[General]\n");
    fs::permissions(templates() + "/old.cf", fs::perms(0644));
    const std::string text = "[General]\nJob Name=secretive\n";
    for (nodelink_object_request request :
         {nodelink_object_request{VX_TEMPLATE_LOCAL, "fresh"},
          nodelink_object_request{VX_TEMPLATE_LOCAL, "old"},
          nodelink_object_request{VX_DEFAULTS_LOCAL, nullptr},
          nodelink_object_request{VX_ROLLBACK_DEFAULTS_LOCAL, nullptr}}) {
        ASSERT_EQ(nodelink_store_object(nullptr, &request, text.data(), text.size()), 1) << error();
    }
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
        // The defaults' readable copies hold no secret (below).
        if (!entry.is_regular_file() ||
            entry.path().string().find(".public.cf") != std::string::npos ||
            vxtest::read_file(entry.path().string()).find("secretive") == std::string::npos)
            continue;
        EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << entry.path();
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

// Another account cannot open the defaults (they hold a password) yet
// submits from them: it reads the readable copy, in which the password is
// empty and everything else is as stored.
TEST_F(Objects, AnotherAccountReadsTheLocalDefaultsWithoutTheirSecrets) {
    if (geteuid() != 0) GTEST_SKIP() << "the other account is made as root";
    const std::string text =
        "[Connection]\nPassword=Sat-Secret-91\nUser Name=alice\n[Replication]\nJob "
        "Name=nightly\n[Api]\nUser Password=Own-Secret-92\n";
    for (uint32_t type : {uint32_t{VX_DEFAULTS_LOCAL}, uint32_t{VX_ROLLBACK_DEFAULTS_LOCAL}}) {
        nodelink_object_request request{type, nullptr};
        ASSERT_EQ(nodelink_store_object(nullptr, &request, text.data(), text.size()), 1) << error();
    }
    std::string preferences = keytables_get_preferences_dir();
    EXPECT_EQ(fs::status(preferences + "/defaults.cf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::string copy = vxtest::read_file(preferences + "/defaults.public.cf");
    EXPECT_EQ(copy.find("Sat-Secret-91"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("Own-Secret-92"), std::string::npos) << copy;
    EXPECT_NE(copy.find("User Name=alice"), std::string::npos) << copy;
    // The road to the files and the registry is open to every account.
    open_to_every_account(preferences);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[0]);
        std::string answer;
        if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
            nodelink_object_request request{VX_DEFAULTS_LOCAL, nullptr};
            char* buffer = nullptr;
            int size = 0;
            bool direct = open((preferences + "/defaults.cf").c_str(), O_RDONLY) >= 0;
            if (nodelink_retrieve_object(nullptr, &request, &buffer, &size)) {
                answer = std::string(buffer, static_cast<size_t>(size));
                nodelink_free_object_buf(buffer);
            } else {
                answer = std::string("failed: ") + err_get_error_msg();
            }
            if (direct) answer += "\nthe defaults opened";
        } else {
            answer = "failed: no other account";
        }
        ssize_t written = write(ends[1], answer.data(), answer.size());
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    close(ends[1]);
    std::string answer;
    char block[4096];
    for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;)
        answer.append(block, static_cast<size_t>(got));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(answer.rfind("failed", 0), std::string::npos) << answer;
    EXPECT_EQ(answer.find("the defaults opened"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Job Name=nightly"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Sat-Secret-91"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Own-Secret-92"), std::string::npos) << answer;

    // The owner reads the defaults as stored.
    nodelink_object_request request{VX_DEFAULTS_LOCAL, nullptr};
    char* buffer = nullptr;
    int size = 0;
    ASSERT_EQ(nodelink_retrieve_object(nullptr, &request, &buffer, &size), 1) << error();
    EXPECT_NE(std::string(buffer, static_cast<size_t>(size)).find("Sat-Secret-91"),
              std::string::npos);
    nodelink_free_object_buf(buffer);
}

TEST_F(Objects, RemoteObjectsGoToTheController) {
    FakeHub hub;
    hub.on(6, 55, [](const Request&, Answer& a) { a.success(); });
    hub.on(2, 26,
           [](const Request&, Answer& a) { a.success().code(201).code(230).v(260, "[Prefs]\n"); });
    hub.on(2, 29, [](const Request&, Answer& a) {
        a.success()
            .code(201)
            .code(232)
            .i(262, 16)
            .s(263, "shared")
            .s(264, "a template")
            .code(10)
            .i(262, 1)
            .s(263, "mine")
            .i(777, 3)
            .code(10);
    });
    session_ = connected(hub);
    nodelink_object_request prefs{VX_PREFERENCES_COMMON, nullptr};
    ASSERT_EQ(nodelink_store_object(session_, &prefs, "[Prefs]\n", 8), 1) << error();
    EXPECT_EQ(hub.commands().at(0).codes(), (std::vector<int>{81, 80}));
    char* buffer = nullptr;
    int size = 0;
    ASSERT_EQ(nodelink_retrieve_object(session_, &prefs, &buffer, &size), 1) << error();
    EXPECT_EQ(std::string(buffer, size), "[Prefs]\n");
    nodelink_free_object_buf(buffer);
    stored_object_search_context* context =
        nodelink_init_stored_object_enum(session_, VX_TEMPLATE_COMMON | VX_TEMPLATE_USER_SPECIFIC);
    ASSERT_NE(context, nullptr) << error();
    EXPECT_EQ(names_of(context), (std::vector<std::string>{"mine:1", "shared:16"}));
    nodelink_close_stored_object_enum(context);
    EXPECT_EQ(nodelink_store_object(nullptr, &prefs, "x", 1), 0);
    EXPECT_TRUE(error_has("session")) << error();
}

TEST_F(Objects, ContainerExistenceAndDeletion) {
    nodelink_object_request rollback{VX_ROLLBACK_DEFAULTS_COMMON, nullptr};
    int exists = 0;
    ASSERT_EQ(nodelink_is_container(nullptr, &rollback, &exists), 1) << error();
    EXPECT_EQ(exists, 1) << "known without asking anyone";

    make_container("Alpha", {"j1"});
    nodelink_object_request alpha{VX_CONTAINER_LOCAL, "Alpha"};
    ASSERT_EQ(nodelink_is_container(nullptr, &alpha, &exists), 1);
    EXPECT_EQ(exists, 1);
    ASSERT_EQ(nodelink_delete_container(nullptr, &alpha), 1) << error();
    EXPECT_FALSE(fs::exists(containers() + "/Alpha"));
    ASSERT_EQ(nodelink_delete_container(nullptr, &alpha), 1);
    EXPECT_TRUE(error_has("container <Alpha> does not exist")) << error();

    FakeHub hub;
    hub.on(2, 36, [](const Request& r, Answer& a) {
        a.success().code(201).code(275).code(r.find(82)->bytes == "there" ? 277 : 276);
    });
    session_ = connected(hub);
    nodelink_object_request remote{VX_CONTAINER_COMMON, "there"};
    ASSERT_EQ(nodelink_is_container(session_, &remote, &exists), 1) << error();
    EXPECT_EQ(exists, 1);
    remote.object_name = "gone";
    ASSERT_EQ(nodelink_is_container(session_, &remote, &exists), 1);
    EXPECT_EQ(exists, 0);
}

TEST_F(Objects, StoringOverALocalContainerKeepsABackupUntilItIsDone) {
    make_container("Beta", {"old"});
    fs::create_directories(containers() + "/Beta____CRITICAL_SAVE");
    std::string source = file("incoming");
    fs::create_directories(source);
    vxtest::write_file(source + "/Beta.mcf", "[Jobs]\n");
    vxtest::write_file(source + "/new.cf", "[General]\n");
    nodelink_object_request beta{VX_CONTAINER_LOCAL, "Beta"};
    ASSERT_EQ(nodelink_store_container(nullptr, &beta, source.c_str()), 1) << error();
    EXPECT_TRUE(fs::exists(containers() + "/Beta/new.cf"));
    EXPECT_FALSE(fs::exists(containers() + "/Beta/old.cf"));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_FALSE(fs::exists(containers() + "/Beta____CRITICAL_SAVE0")) << "removed after success";
    EXPECT_TRUE(fs::exists(containers() + "/Beta____CRITICAL_SAVE")) << "the taken name is left";

    EXPECT_EQ(nodelink_update_container(nullptr, VX_UPDATE, &beta, nullptr, nullptr), 1);
    EXPECT_TRUE(fs::exists(containers() + "/Beta/new.cf"));
}

TEST_F(Objects, LocalRenameAndCopyRenameTheContainerFileToo) {
    make_container("A", {"j1", "j2"});
    nodelink_object_request a{VX_CONTAINER_LOCAL, "A"};
    nodelink_object_request b{VX_CONTAINER_LOCAL, "B"};
    nodelink_object_request c{VX_CONTAINER_LOCAL, "C"};
    ASSERT_EQ(nodelink_update_container(nullptr, VX_RENAME, &a, &b, nullptr), 1) << error();
    EXPECT_TRUE(fs::exists(containers() + "/B/B.mcf"));
    EXPECT_NE(vxtest::read_file(containers() + "/B/B.mcf").find("Container name=B"),
              std::string::npos);
    ASSERT_EQ(nodelink_update_container(nullptr, VX_COPY, &b, &c, nullptr), 1) << error();
    EXPECT_TRUE(fs::exists(containers() + "/B/j2.cf"));
    EXPECT_TRUE(fs::exists(containers() + "/C/j2.cf"));
    EXPECT_EQ(nodelink_update_container(nullptr, VX_COPY, &b, &c, nullptr), 0);
    EXPECT_TRUE(error_has("already exists")) << error();

    stored_object_search_context* context =
        nodelink_init_stored_container_enum(nullptr, VX_CONTAINER_LOCAL);
    ASSERT_NE(context, nullptr);
    std::vector<std::string> seen;
    while (nodelink_stored_container* record = nodelink_get_next_stored_container(context)) {
        seen.push_back(std::string(record->name) + "/" + record->description + "/" +
                       std::to_string(record->jobs_count));
        nodelink_free_buffer(record);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"B/about A/2", "C/about A/2"}));
    nodelink_close_stored_container_enum(context);
}

TEST_F(Objects, RemoteContainersComeIntoANewDirectory) {
    FakeHub hub;
    std::string j1 = file("served-j1");
    vxtest::write_file(j1, "[General]\nJob Name=j1\n");
    std::string bad_name;
    hub.on(2, 36, [](const Request&, Answer& a) { a.success().code(201).code(275).code(277); });
    hub.on(2, 27, [&](const Request&, Answer& a) {
        a.success().code(201).code(231);
        a.code(265).s(266, "Gamma.mcf").att(267, j1).code(10);
        a.code(265).s(266, bad_name.empty() ? "j1.cf" : bad_name.c_str()).att(267, j1).code(10);
    });
    session_ = connected(hub);
    nodelink_object_request gamma{VX_CONTAINER_COMMON, "Gamma"};
    char dir[NODELINK_CONTAINER_DIR_SIZE];
    ASSERT_EQ(nodelink_retrieve_container(session_, &gamma, dir), 1) << error();
    EXPECT_EQ(std::string(dir).rfind(root() + "/temp/nodelink_container", 0), 0u) << dir;
    EXPECT_EQ(vxtest::read_file(std::string(dir) + "/j1.cf"), "[General]\nJob Name=j1\n");
    EXPECT_TRUE(fs::exists(std::string(dir) + "/Gamma.mcf"));

    bad_name = "../../escaped.cf";
    EXPECT_EQ(nodelink_retrieve_container(session_, &gamma, dir), 0);
    EXPECT_TRUE(error_has("failed to process object")) << error();
    EXPECT_FALSE(fs::exists(root() + "/escaped.cf"));
}

TEST_F(Objects, LocalToRemoteRenameKeepsTheContainerWhenTheStoreFails) {
    make_container("Delta", {"j1"});
    FakeHub hub;
    bool refuse = true;
    hub.on(2, 36, [](const Request&, Answer& a) { a.success().code(201).code(275).code(276); });
    hub.on(6, 56, [&refuse](const Request&, Answer& a) {
        if (refuse)
            a.error("disk full on the controller");
        else
            a.success();
    });
    session_ = connected(hub);
    nodelink_object_request delta{VX_CONTAINER_LOCAL, "Delta"};
    nodelink_object_request shared{VX_CONTAINER_COMMON, "Delta"};
    EXPECT_EQ(nodelink_update_container(session_, VX_RENAME, &delta, &shared, nullptr), 0);
    EXPECT_TRUE(error_has("disk full on the controller")) << error();
    EXPECT_TRUE(fs::exists(containers() + "/Delta/j1.cf")) << "not lost";

    refuse = false;
    ASSERT_EQ(nodelink_update_container(session_, VX_RENAME, &delta, &shared, nullptr), 1)
        << error();
    EXPECT_FALSE(fs::exists(containers() + "/Delta"));
    Request store = hub.commands().back();
    EXPECT_EQ(store.request, 56);
    EXPECT_EQ(store.count(85), 2) << "the container file and the job file";
    EXPECT_EQ(store.find(82)->bytes, "Delta");
}

TEST_F(Objects, RemoteToLocalRenameBringsItHomeAndDeletesTheControllersCopy) {
    FakeHub hub;
    std::string mcf = file("served-mcf");
    vxtest::write_file(mcf, "[Jobs]\r\nContainer name=Epsilon\r\n");
    hub.on(2, 36, [](const Request& r, Answer& a) {
        a.success().code(201).code(275).code(r.find(81)->number == VX_CONTAINER_COMMON ? 277 : 276);
    });
    hub.on(2, 27, [&mcf](const Request&, Answer& a) {
        a.success().code(201).code(231).code(265).s(266, "Epsilon.mcf").att(267, mcf).code(10);
    });
    hub.on(6, 32, [](const Request&, Answer& a) { a.success(); });
    hub.on(6, 34, [](const Request&, Answer& a) { a.success(); });
    session_ = connected(hub);
    nodelink_object_request remote{VX_CONTAINER_COMMON, "Epsilon"};
    nodelink_object_request mine{VX_CONTAINER_USER_SPECIFIC, "Epsilon"};
    nodelink_object_request local{VX_CONTAINER_LOCAL, "Zeta"};
    ASSERT_EQ(nodelink_update_container(session_, VX_RENAME, &remote, &local, nullptr), 1)
        << error();
    EXPECT_TRUE(fs::exists(containers() + "/Zeta/Zeta.mcf"));
    EXPECT_EQ(hub.commands().back().request, 32);
    ASSERT_EQ(nodelink_update_container(session_, VX_RENAME, &remote, &mine, nullptr), 1)
        << error();
    Request rename = hub.commands().back();
    EXPECT_EQ(rename.codes(), (std::vector<int>{76, 77, 78, 79}));
    EXPECT_EQ(rename.find(78)->number, static_cast<uint32_t>(VX_CONTAINER_USER_SPECIFIC));
}

}  // namespace
}  // namespace nltest
