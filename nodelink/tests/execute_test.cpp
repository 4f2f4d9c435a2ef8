// Remote execution, internal images, processes, internal functions, the
// kill of a job's remote kill list, security and registry requests.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nl_env.h"

namespace nltest {
namespace {

class Execute : public NodelinkTest {
  protected:
    FakeHub::Options version(int minor) {
        FakeHub::Options options;
        options.minor = minor;
        return options;
    }
};

TEST_F(Execute, SynchronousRunBringsItsLogAndDeletesTheRemoteOne) {
    FakeHub hub;
    std::string log = file("served-log");
    vxtest::write_file(log, "ran fine\n");
    hub.on(13, 188, [&log](const Request&, Answer& a) { a.success().code(214).att(192, log); });
    hub.on(13, 180, [](const Request&, Answer& a) { a.success().code(211); });
    session_ = connected(hub);
    vxtest::write_file(file("local.log"), "stale");
    ASSERT_EQ(nodelink_execute(session_, "/bin/tool", "-x 1", 1, "/r/tool.log",
                               file("local.log").c_str()),
              1)
        << error();
    EXPECT_EQ(vxtest::read_file(file("local.log")), "ran fine\n");
    std::vector<Request> sent = hub.commands();
    EXPECT_EQ(sent[0].codes(), (std::vector<int>{189, 190, 193, 191}));
    EXPECT_EQ(sent[1].find(181)->bytes, "/r/tool.log");

    hub.on(13, 188, [](const Request&, Answer& a) { a.error("tool exited with 3"); });
    EXPECT_EQ(nodelink_execute(session_, "/bin/tool", nullptr, 1, nullptr, nullptr), 0);
    EXPECT_TRUE(error_has("tool exited with 3")) << error();
    EXPECT_TRUE(error_has("failed to execute remote command.")) << error();
}

TEST_F(Execute, GeneralRunCarriesEnvironmentCommandAndDirectory) {
    FakeHub hub;
    hub.on(13, 1510, [](const Request&, Answer& a) { a.success(); });
    session_ = connected(hub);
    nodelink_env_var vars[] = {{"A", "1"}, {"B", nullptr}};
    ASSERT_EQ(nodelink_execute_general(session_, "/bin/tool", nullptr, vars, 2, 0, nullptr, nullptr,
                                       1, "tool --all", "/work", 1, 30),
              1)
        << error();
    Request sent = hub.commands().at(0);
    EXPECT_EQ(sent.codes(), (std::vector<int>{189, 193, 1512, 1513, 1514, 1520, 1516, 1515, 1518,
                                              1519, 10, 1518, 1519, 10}));
    EXPECT_EQ(sent.find(1519, 1)->bytes, "") << "a null value is sent empty";
    EXPECT_FALSE(sent.find(1519, 1)->null_string);

    nodelink_env_var nameless[] = {{"", "x"}};
    EXPECT_EQ(nodelink_execute_general(session_, "/bin/tool", nullptr, nameless, 1, 0, nullptr,
                                       nullptr, 1, nullptr, nullptr, -1, 0),
              0);
    EXPECT_TRUE(error_has("Missing parameter <env_var_name>")) << error();
    EXPECT_EQ(hub.commands().size(), 1u);
}

TEST_F(Execute, OlderServersAreRefusedWhatTheyCannotRun) {
    FakeHub hub(version(22));
    hub.on(13, 188, [](const Request&, Answer& a) { a.success(); });
    session_ = connected(hub);
    const struct {
        int variables;
        const char* command;
        const char* working_dir;
        const char* refusal;
    } cases[] = {
        {1, nullptr, nullptr, "including environment variable at remote execution"},
        {0, nullptr, "/work", "setting the current working directory on the remote"},
        {0, "tool", nullptr, "setting a command for the execution"},
    };
    nodelink_env_var var = {"A", "1"};
    for (const auto& c : cases) {
        EXPECT_EQ(nodelink_execute_general(session_, "/bin/tool", nullptr, &var, c.variables, 0,
                                           nullptr, nullptr, 1, c.command, c.working_dir, -1, 0),
                  0);
        EXPECT_TRUE(error_has(c.refusal)) << error();
        EXPECT_TRUE(error_has("failed to execute remote command.")) << error();
    }
    EXPECT_TRUE(hub.commands().empty());
    ASSERT_EQ(nodelink_execute_general(session_, "/bin/tool", nullptr, nullptr, 0, 0, nullptr,
                                       nullptr, 1, nullptr, nullptr, 1, 5),
              1)
        << "without the new fields it runs as a plain execution: " << error();
    EXPECT_EQ(hub.commands().at(0).request, 188);
}

TEST_F(Execute, InternalImagesAndTheirChecks) {
    FakeHub hub;
    hub.on(13, 260, [](const Request&, Answer& a) { a.success().s(300, "UID-42"); });
    int state = 1;
    hub.on(13, 250, [&state](const Request&, Answer& a) {
        a.success().code(560).i(562, state);
        if (state == 1) a.i(563, 3).s(564, "ended badly");
    });
    hub.on(13, 270, [](const Request&, Answer& a) { a.success().code(561).i(562, 1); });
    session_ = connected(hub);
    char* id = nullptr;
    EXPECT_EQ(nodelink_execute_internal_image(session_, 5, "-p", 0, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(error_has("handle")) << error();
    ASSERT_EQ(nodelink_execute_internal_image(session_, 5, "-p", 0, nullptr, nullptr, &id), 1)
        << error();
    EXPECT_STREQ(id, "UID-42");
    EXPECT_EQ(hub.commands().at(0).codes(), (std::vector<int>{261, 190, 193}));

    int current = -1;
    int status = -1;
    char* message = nullptr;
    ASSERT_EQ(
        nodelink_check_vx_async_execute(session_, id, 5, "/r/exit", &current, &status, &message), 1)
        << error();
    EXPECT_EQ(current, 1);
    EXPECT_EQ(status, 3);
    EXPECT_STREQ(message, "ended badly");
    nodelink_free_buffer(message);
    state = 0;
    ASSERT_EQ(
        nodelink_check_vx_async_execute(session_, id, 5, "/r/exit", &current, &status, &message),
        1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(message, nullptr);
    ASSERT_EQ(nodelink_kill_vx_async_execute(session_, id, 5, 2, &current), 1);
    EXPECT_EQ(hub.commands().back().find(271)->number, 2u);
    nodelink_free_buffer(id);
}

TEST_F(Execute, MulticastAndDistributionProcesses) {
    FakeHub hub;
    hub.on(12, 142, [](const Request&, Answer& a) { a.success().code(208).s(318, "MC-1"); });
    hub.on(12, 144, [](const Request&, Answer& a) {
        a.success().code(208).i(310, 1).i(311, 0).s(312, "done");
    });
    hub.on(12, 147, [](const Request&, Answer& a) {
        a.success().code(208).i(311, 4).s(312, "coordinator failed");
    });
    session_ = connected(hub);
    vxtest::write_file(file("mc.cf"), "[MC]\n");
    char* id = nullptr;
    ASSERT_EQ(nodelink_create_mc_process(session_, 2, file("mc.cf").c_str(), "/r/w", &id), 1)
        << error();
    EXPECT_STREQ(id, "MC-1");
    EXPECT_EQ(hub.commands().at(0).codes(), (std::vector<int>{140, 139, 148}));
    int state = 0;
    int status = -1;
    char* text = nullptr;
    ASSERT_EQ(nodelink_check_mc_process(session_, id, "/r/w", &state, &status, &text), 1);
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(text, "done");
    nodelink_free_buffer(text);
    ASSERT_EQ(nodelink_check_vxdf_process(session_, "DF-1", "/r/w", &status, &text), 1);
    EXPECT_EQ(status, 4);
    EXPECT_STREQ(text, "coordinator failed");
    nodelink_free_buffer(text);
    nodelink_free_buffer(id);
}

TEST_F(Execute, InternalFunctionsSendTypedParametersAndReadTheirResults) {
    FakeHub hub;
    std::string log = file("served-log");
    vxtest::write_file(log, "removed /a\r\nremoved /b\n");
    hub.on(13, 910, [&log](const Request& r, Answer& a) {
        a.success().code(578);
        switch (r.find(911)->number) {
            case 7:
                a.s(280, "/r/tmp/unique_dir");
                break;
            case 9:
                a.att(219, log);
                break;
            case 15:
                a.s(283, "12345").i(285, 1700000000).b(286, 1);
                break;
        }
    });
    hub.on(13, 180, [](const Request&, Answer& a) { a.success().code(211); });
    session_ = connected(hub);

    int number = 7;
    char buffer[64] = "";
    EXPECT_EQ(
        nodelink_run_internal_function(session_, 3, 5, &number, 0, 0, nullptr, 0, 0, nullptr, 0, 0,
                                       nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0),
        0);
    EXPECT_TRUE(hub.commands().empty()) << "a parameter of type 5 fails before sending";

    char dir[] = "/r/tmp";
    ASSERT_EQ(nodelink_run_internal_function(session_, 7, 3, dir, 0, 1, &number, 0, 3, buffer,
                                             sizeof buffer, 0, nullptr, 0, 0, nullptr, 0, 0,
                                             nullptr, 0, 0, nullptr, 0),
              1)
        << error();
    EXPECT_STREQ(buffer, "/r/tmp/unique_dir");
    Request sent = hub.commands().at(0);
    EXPECT_EQ(sent.codes(), (std::vector<int>{911, 914, 912, 914}));
    EXPECT_EQ(sent.find(912)->number, 7u);
    char small[8] = "";
    EXPECT_EQ(nodelink_run_internal_function(session_, 7, 3, dir, 0, 1, &number, 0, 3, small,
                                             sizeof small, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr,
                                             0, 0, nullptr, 0),
              0);
    EXPECT_TRUE(error_has("invalid function parameter")) << "never cut or overflowed";

    vxtest::write_file(file("report"), "head\n");
    char list[] = "/r/list";
    char remote_report[] = "/r/report";
    std::string local_report = file("report");
    int debug = 0;
    char empty[] = "";
    ASSERT_EQ(nodelink_run_internal_function(session_, 9, 3, list, 0, 3, empty, 0, 3, empty, 0, 3,
                                             empty, 0, 1, &debug, 0, 3, remote_report, 0, 3,
                                             local_report.data(), 0),
              1)
        << error();
    EXPECT_EQ(vxtest::read_file(file("report")), "head\nremoved /a\nremoved /b\n");
    EXPECT_EQ(hub.commands().back().find(181)->bytes, "/r/report");

    char size[16] = "";
    int time = 0;
    int exists = 0;
    char path[] = "/r/f";
    ASSERT_EQ(
        nodelink_run_internal_function(session_, 15, 3, path, 0, 3, size, sizeof size, 1, &time, 0,
                                       1, &exists, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0),
        1)
        << error();
    EXPECT_STREQ(size, "12345");
    EXPECT_EQ(time, 1700000000);
    EXPECT_EQ(exists, 1);
}

TEST_F(Execute, RegistryValuesFitTheCallersBuffer) {
    for (int minor : {14, 15}) {
        FakeHub hub(version(minor));
        hub.on(13, 920, [](const Request&, Answer& a) {
            a.success().code(922).s(923, "C:\\Program Files\\Vantorix");
        });
        nodelink_session* session = connected(hub);
        char value[64];
        ASSERT_EQ(nodelink_get_reg_key_value(session, "SOFTWARE\\Vantorix\\RootDir", value,
                                             sizeof value, 1),
                  1)
            << error();
        EXPECT_STREQ(value, "C:\\Program Files\\Vantorix");
        EXPECT_EQ(hub.commands().at(0).count(924), minor >= 15 ? 1 : 0);
        char small[10];
        EXPECT_EQ(nodelink_get_reg_key_value(session, "K", small, sizeof small, 0), 0);
        EXPECT_TRUE(error_has("reg_value")) << error();
        free_session(session);
    }
}

TEST_F(Execute, SecurityBuffersTravelBothWays) {
    FakeHub hub;
    hub.on(13, 225, [](const Request&, Answer& a) { a.success().code(570); });
    hub.on(13, 228, [](const Request&, Answer& a) {
        a.success().code(571).v(572, std::string("\x01\x02\x00\x03", 4));
    });
    session_ = connected(hub);
    ASSERT_EQ(nodelink_set_security(session_, "/r/f", "\x05\x06", 2), 1) << error();
    EXPECT_EQ(hub.commands().at(0).find(227)->bytes, "\x05\x06");
    void* security = nullptr;
    int size = 0;
    ASSERT_EQ(nodelink_get_security(session_, "/r/f", "DACL", &security, &size), 1) << error();
    EXPECT_EQ(std::string(static_cast<char*>(security), size), std::string("\x01\x02\x00\x03", 4));
    cv_free(&security);
    EXPECT_EQ(nodelink_get_security(session_, "/r/f", nullptr, &security, &size), 0);
    EXPECT_TRUE(error_has("NULL param")) << error();
}

// ---- kill by list ------------------------------------------------------------

class KillByList : public NodelinkTest {
  protected:
    void write_list(uint16_t port, const std::vector<std::string>& ids) {
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        conf_set_table(h, get_RemoteKillList(), get_Num_RemoteKillList());
        std::vector<char*> list;
        std::vector<int32_t> types;
        std::vector<int32_t> modes;
        for (const std::string& id : ids) {
            list.push_back(const_cast<char*>(id.c_str()));
            types.push_back(static_cast<int32_t>(types.size() + 1));
            modes.push_back(1);
        }
        list.push_back(nullptr);
        EXPECT_TRUE(conf_set_string_field_by_const(h, 1, "127.0.0.1") &&
                    conf_set_string_field_by_const(h, 3, "runner") &&
                    conf_set_bool_field_by_const(h, 6, 1) &&
                    conf_set_int_field_by_const(h, 7, port) &&
                    conf_set_ml_string_field_by_const(h, 101, list.data(), nullptr) &&
                    conf_set_ml_int_field_by_const(h, 102, types.data(),
                                                   static_cast<int32_t>(types.size()), nullptr) &&
                    conf_set_ml_int_field_by_const(h, 103, modes.data(),
                                                   static_cast<int32_t>(modes.size()), nullptr) &&
                    conf_write(h, file("remote_kill_list.cf").c_str()))
            << error();
        conf_free_handle(&h);
    }

    // The three lists as they were written back.
    std::vector<std::string> ids_left() {
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        conf_set_table(h, get_RemoteKillList(), get_Num_RemoteKillList());
        EXPECT_EQ(conf_read_file_to_handle(h, file("remote_kill_list.cf").c_str()), 1) << error();
        char** ids = nullptr;
        int32_t* types = nullptr;
        int32_t count = -1;
        conf_get_ml_string_field_by_const(h, 101, &ids);
        conf_get_ml_int_field_by_const(h, 102, &types, &count);
        std::vector<std::string> left;
        for (int i = 0; ids != nullptr && ids[i] != nullptr; ++i) left.push_back(ids[i]);
        EXPECT_EQ(count, 0);
        conf_free_handle(&h);
        return left;
    }
};

TEST_F(KillByList, AFailedKillIsPassedAndTheListsAreEmptiedWhateverHappened) {
    FakeHub hub;
    hub.on(13, 270, [](const Request& r, Answer& a) {
        if (r.find(65)->bytes == "P2")
            a.error("no such process");
        else
            a.success().code(561).i(562, 1);
    });
    write_list(hub.port(), {"P1", "P2", "P3"});
    EXPECT_EQ(nodelink_kill_vx_async_by_list(1, dir_.path().c_str()), 0);
    std::vector<Request> kills = hub.commands();
    ASSERT_EQ(kills.size(), 3u);
    EXPECT_EQ(kills[2].find(65)->bytes, "P3");
    EXPECT_EQ(kills[2].find(261)->number, 3u);
    EXPECT_TRUE(ids_left().empty());
}

TEST_F(KillByList, AnEmptyFirstIdKillsNothingButTheListsAreStillWritten) {
    FakeHub hub;
    write_list(hub.port(), {"", "P2"});
    EXPECT_EQ(nodelink_kill_vx_async_by_list(1, dir_.path().c_str()), 1) << error();
    EXPECT_TRUE(hub.commands().empty());
    EXPECT_TRUE(ids_left().empty());
}

}  // namespace
}  // namespace nltest
