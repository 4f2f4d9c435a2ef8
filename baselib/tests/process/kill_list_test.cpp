// Kill lists: marked starts add and remove their lines, and the kill
// commands stop the listed processes of a job.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kChild = VX_TEST_CHILD;

class KillListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
        setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        err_clear_error_stack();
    }
    void TearDown() override {
        for (GAhandle h : handles) api_free_handle(h);
    }
    std::string list_path() const { return dir.file("kill_list.rpl"); }
    // An empty list, as the job engine makes one when a run starts.
    void write_list(const std::vector<std::string>& lines) {
        conf_handle* h = nullptr;
        ASSERT_EQ(conf_allocate_handle(&h), 1);
        ASSERT_EQ(conf_set_table(h, vx_get_kill_list_cf_table(), vx_get_kill_list_cf_keys_number()),
                  1);
        std::vector<char*> list;
        for (const std::string& line : lines) list.push_back(const_cast<char*>(line.c_str()));
        list.push_back(nullptr);
        ASSERT_EQ(conf_set_ml_string_field_by_const(h, VX_KILL_LIST_UNIQUE_PIDS_AND_NAMES,
                                                    list.data(), nullptr),
                  1);
        ASSERT_EQ(conf_write(h, list_path().c_str()), 1);
        conf_free_handle(&h);
    }
    std::vector<std::string> read_list() {
        conf_handle* h = nullptr;
        std::vector<std::string> lines;
        EXPECT_EQ(conf_allocate_handle(&h), 1);
        conf_set_table(h, vx_get_kill_list_cf_table(), vx_get_kill_list_cf_keys_number());
        EXPECT_EQ(conf_read_file_to_handle(h, list_path().c_str()), 1);
        char** list = nullptr;
        conf_get_ml_string_field_by_const(h, VX_KILL_LIST_UNIQUE_PIDS_AND_NAMES, &list);
        for (char** at = list; at != nullptr && *at != nullptr; ++at) {
            if (**at != '\0') lines.emplace_back(*at);
        }
        conf_free_handle(&h);
        return lines;
    }
    GAhandle start(const char* parameters, int indicator = 0) {
        GAhandle h = -1;
        EXPECT_EQ(api_allocate_handle(&h, API_KIND_USER), 1);
        handles.push_back(h);
        EXPECT_EQ(api_async_execute_user_image(kChild.c_str(), parameters, nullptr, nullptr,
                                               nullptr, nullptr, dir.path().c_str(), h, indicator),
                  1)
            << err_get_error_msg();
        return h;
    }
    static std::string id_of(GAhandle h) {
        char id[API_UNIQUE_ID_LENGTH + 1] = {};
        EXPECT_EQ(api_get_process_unique_id(h, id), 1);
        return id;
    }
    static int status_of(GAhandle h, int once) {
        int status = -1;
        EXPECT_EQ(api_check_async_image_status(h, &status, once), 1);
        return status;
    }
    vxtest::TempDir dir;
    std::vector<GAhandle> handles;
};

TEST_F(KillListTest, MarkedStartsWithoutAListLeaveNoFile) {
    GAhandle h = start("exit 0", API_KILL_LIST_REGULAR);
    EXPECT_EQ(status_of(h, 0), API_IMAGE_SUCCEEDED);
    EXPECT_FALSE(std::filesystem::exists(list_path()));
}

TEST_F(KillListTest, MarkedStartsComeAndGo) {
    write_list({});
    GAhandle regular = start("sleep 30", API_KILL_LIST_REGULAR);
    GAhandle kept = start("sleep 30", API_KILL_LIST_NO_RECOVER);
    GAhandle quick = start("exit 0", API_KILL_LIST_REGULAR);
    std::string regular_id = id_of(regular);
    std::string kept_id = id_of(kept);
    EXPECT_EQ(read_list().size(), 3u);

    // The end seen: its line goes.
    EXPECT_EQ(status_of(quick, 0), API_IMAGE_SUCCEEDED);
    EXPECT_THAT(read_list(),
                ElementsAre("Regular___+" + regular_id + kChild, "NoRecover_+" + kept_id + kChild));
    // The regular kill stops the regular one only.
    EXPECT_EQ(
        api_handle_kill_list_without_handle(0, nullptr, dir.path().c_str(), KILL_LIST_COMMAND_KILL),
        1);
    EXPECT_EQ(status_of(regular, 0), API_IMAGE_FAILED);
    EXPECT_EQ(status_of(kept, 1), API_IMAGE_RUNNING);
    EXPECT_THAT(read_list(), ElementsAre("NoRecover_+" + kept_id + kChild));
    EXPECT_EQ(api_handle_kill_list_without_handle(0, nullptr, dir.path().c_str(),
                                                  KILL_LIST_COMMAND_KILL_NO_RECOVER),
              1);
    EXPECT_EQ(status_of(kept, 0), API_IMAGE_FAILED);
    EXPECT_THAT(read_list(), IsEmpty());
}

TEST_F(KillListTest, KillGoesOnPastEndedAndReusedEntries) {
    GAhandle live = start("sleep 30");
    GAhandle ended = start("exit 0");
    GAhandle other = start("sleep 30");
    GAhandle after = start("sleep 30");
    std::string ended_id = id_of(ended);
    EXPECT_EQ(status_of(ended, 0), API_IMAGE_SUCCEEDED);
    // The pid of a running process with another start time: a process that
    // once had that pid and is gone.
    std::string reused_id = id_of(other);
    reused_id[31] = reused_id[31] == '0' ? '1' : '0';
    write_list({"Regular___+" + id_of(live) + "a", "Regular___+" + ended_id + "b",
                "Regular___+" + reused_id + "c", "NoRecover_+" + id_of(other) + "d",
                "Regular___+" + id_of(after) + "e", "too short"});

    EXPECT_EQ(
        api_handle_kill_list_without_handle(0, nullptr, dir.path().c_str(), KILL_LIST_COMMAND_KILL),
        1);
    EXPECT_EQ(status_of(live, 0), API_IMAGE_FAILED);
    EXPECT_EQ(status_of(after, 0), API_IMAGE_FAILED);
    EXPECT_EQ(status_of(other, 1), API_IMAGE_RUNNING);
    EXPECT_THAT(read_list(), ElementsAre("NoRecover_+" + id_of(other) + "d", "too short"));
}

TEST_F(KillListTest, KillByImageAndRefusedCommands) {
    GAhandle first = start("sleep 30");
    GAhandle second = start("sleep 30");
    std::vector<std::string> lines = {"Regular___+" + id_of(first) + "agent",
                                      "NoRecover_+" + id_of(second) + "myagent"};
    write_list(lines);
    for (int command :
         {KILL_LIST_COMMAND_ADD, KILL_LIST_COMMAND_REMOVE, KILL_LIST_COMMAND_ADD_NO_RECOVER}) {
        EXPECT_EQ(api_handle_kill_list_without_handle(1234, "agent", dir.path().c_str(), command),
                  0);
    }
    EXPECT_EQ(read_list(), lines);
    EXPECT_EQ(api_handle_kill_list_without_handle(0, "agent", dir.path().c_str(),
                                                  KILL_LIST_COMMAND_KILL_IMAGE),
              1);
    EXPECT_EQ(status_of(first, 0), API_IMAGE_FAILED);
    EXPECT_EQ(status_of(second, 1), API_IMAGE_RUNNING);
    EXPECT_THAT(read_list(), ElementsAre(lines[1]));
    EXPECT_EQ(api_handle_kill_list_without_handle(0, "agent", "", KILL_LIST_COMMAND_KILL), 0);
}

TEST_F(KillListTest, KillByImagePathSparesAProcessRunningAnotherProgram) {
    GAhandle child = start("sleep 30");
    GAhandle other = start("sleep 30");
    std::string child_line = "Regular___+" + id_of(child) + kChild;
    // A line that names another program for a live process: a forged or
    // stale line, never a reason to kill what runs there now.
    write_list({child_line, "Regular___+" + id_of(other) + "/bin/true"});
    EXPECT_EQ(api_handle_kill_list_without_handle(0, "/bin/true", dir.path().c_str(),
                                                  KILL_LIST_COMMAND_KILL_IMAGE),
              1);
    EXPECT_EQ(status_of(other, 1), API_IMAGE_RUNNING);
    EXPECT_THAT(read_list(), ElementsAre(child_line));
    EXPECT_EQ(api_handle_kill_list_without_handle(0, kChild.c_str(), dir.path().c_str(),
                                                  KILL_LIST_COMMAND_KILL_IMAGE),
              1);
    EXPECT_EQ(status_of(child, 0), API_IMAGE_FAILED);
    EXPECT_THAT(read_list(), IsEmpty());
}

TEST_F(KillListTest, TheTableOfTheFile) {
    ASSERT_EQ(vx_get_kill_list_cf_keys_number(), 2);
    const cf_key_def* table = vx_get_kill_list_cf_table();
    EXPECT_STREQ(table[0].key_name, "Kill List Params");
    EXPECT_EQ(table[1].constant, VX_KILL_LIST_UNIQUE_PIDS_AND_NAMES);
    EXPECT_STREQ(table[1].key_name, "Kill List Unique Pids And Image Names");
    EXPECT_EQ(table[1].type, CF_TYPE_ML_STRING);
    EXPECT_EQ(table[2].constant, -1);
}

}  // namespace
