// Paths of a center's installation and the center's registry values,
// through a stand-in for the client library's inquire request that answers
// from a script.
#include "shell/center_paths.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

class CenterPathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        SetRoot("SOFTWARE\\Vantorix", root_);
        SetRoot("SOFTWARE\\Vantorix\\J5", j5Root_);
        keytables_names_clean();
        ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/temp").c_str(), 01777), 0);
        g_consoleGlobals.appType = kEditionQMT;
        err_clear_error_stack();
        previous_ =
            SetCenterCalls(CenterCalls{[this](nodelink_session*, const char* request,
                                              const char* reply) { return Answer(request, reply); },
                                       [this](nodelink_session*) { return unix_ ? 1 : 0; },
                                       [this](nodelink_session*) { return os_.c_str(); }});
    }
    void TearDown() override {
        SetCenterCalls(previous_);
        InitConsoleGlobals();
        keytables_names_clean();
    }
    static void SetRoot(const char* key, const std::string& root) {
        ASSERT_EQ(new_reg_set_key_value(key, "RootDir", REG_SZ, root.c_str(),
                                        static_cast<uint32_t>(root.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    int Answer(const char* request, const char* reply) {
        requests_.push_back(vxtest::read_file(request));
        if (!inquireWorks_) return 0;
        vxtest::write_file(reply, reply_);
        return 1;
    }
    // What is left in the console's private directory.
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        std::string dir = root_ + "/temp/console-" + std::to_string(geteuid());
        if (DIR* listing = opendir(dir.c_str())) {
            while (dirent* entry = readdir(listing)) {
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            }
            closedir(listing);
        }
        return names;
    }
    CString Local(const char* rest) const { return CStringU((root_ + "/").c_str()) + rest; }

    vxtest::TempDir dir_;
    std::string root_ = dir_.file("root");
    std::string j5Root_ = dir_.file("j5root");
    ui::ModalHook hook_;
    CenterCalls previous_;
    nodelink_session* session_ = reinterpret_cast<nodelink_session*>(&dir_);
    std::vector<std::string> requests_;
    std::string reply_;
    bool unix_ = true;
    bool inquireWorks_ = true;
    std::string os_ = "SunOS 5.10";
};

TEST_F(CenterPathsTest, OnePathOntoEachKindOfCenter) {
    struct Case {
        bool unixCenter;
        const char* os;
        const char* centerRoot;
        const char* value;  // after the local root
        const char* result;
    };
    const Case cases[] = {
        {true, "SunOS 5.10", "/opt/vx", "config\\server.conf", "/opt/vx/config/server.conf"},
        {true, "SunOS 5.10", "/opt/vx/", "bin\\Tool.exe", "/opt/vx/bin/tool"},
        {true, "SunOS 5.10", "/opt/vx", "config\\SSL\\Cert.pem", "/opt/vx/config/SSL/Cert.pem"},
        {true, "Linux 6.1.0, Debian GNU/Linux 12", "/opt/vx", "EM/Config/Tool.exe",
         "/opt/vx/EM/Config/Tool"},
        {true, "linux 6.1.0", "/opt/vx", "config/SSL/qmt_server_cert.pem",
         "/opt/vx/config/SSL/qmt_server_cert.pem"},
        {false, "Windows", "D:\\Inst", "config\\server.conf", "D:\\Inst\\config\\server.conf"},
        {false, "Windows", "D:\\Inst\\", "config/server.conf", "D:\\Inst\\config\\server.conf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        unix_ = c.unixCenter;
        os_ = c.os;
        reply_ = std::string(c.centerRoot) + "\r\n";
        CString root;
        CString result;
        ASSERT_TRUE(GetControllerKeytablesFunction(session_, Local(c.value), result, root, 0));
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(root.EndsWith(c.unixCenter ? "/" : "\\")) << root;
    }
    EXPECT_EQ(requests_.size(), std::size(cases));
    EXPECT_EQ(requests_[0], "r SOFTWARE\\Vantorix\\RootDir\n");
    EXPECT_TRUE(WorkFiles().empty());

    // A filled cache asks nothing.
    CString root = "/srv/vx/";
    CString result;
    ASSERT_TRUE(GetControllerKeytablesFunction(session_, CStringU((j5Root_ + "/logs").c_str()),
                                               result, root, 1));
    EXPECT_EQ(requests_.size(), std::size(cases));
    EXPECT_EQ(result, "/srv/vx/logs") << "the J5 flag cuts the J5 root";
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(CenterPathsTest, SeveralPathsInOneRequest) {
    struct Case {
        const char* os;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"SunOS 5.10", "/opt/vx/config/ssl/cert.pem", "ERR"},
        {"Linux 6.1.0, Debian GNU/Linux 12", "/opt/vx/config/SSL/Cert.pem", "ERR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        os_ = c.os;
        reply_ = "/opt/vx\nerr\n";
        wxArrayString values;
        values.Add(Local("config\\SSL\\Cert.pem"));
        values.Add(CStringU((j5Root_ + "/bin/Tool.exe").c_str()));
        wxArrayString results;
        wxArrayString roots;
        ASSERT_TRUE(GetControllerKeytablesFunctions(session_, values, {0, 1}, results, roots));
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0], c.first);
        EXPECT_EQ(results[1], c.second);
        ASSERT_EQ(roots.size(), 2u);
        EXPECT_EQ(roots[0], "/opt/vx/");
        EXPECT_EQ(roots[1], "err");
    }
    EXPECT_EQ(requests_[0], "r SOFTWARE\\Vantorix\\RootDir\nr SOFTWARE\\Vantorix\\J5\\RootDir\n");

    // Windows: ".exe" stays, this console's slashes become backslashes.
    unix_ = false;
    reply_ = "D:\\Inst\nD:\\J5\n";
    wxArrayString values;
    values.Add(CStringU((j5Root_ + "/bin/Tool.exe").c_str()));
    wxArrayString results;
    wxArrayString roots;
    ASSERT_TRUE(GetControllerKeytablesFunctions(session_, values, {1}, results, roots));
    EXPECT_EQ(results[0], "D:\\J5\\bin\\Tool.exe");
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(CenterPathsTest, RegistryValues) {
    // A long value is one line: the values after it stay with their keys.
    reply_ = std::string(3000, 'x') + "\nsecond\n";
    wxArrayString keys;
    keys.Add("SOFTWARE/Vantorix/Long");
    keys.Add("SOFTWARE\\Vantorix\\Second");
    wxArrayString values;
    std::vector<int> found;
    ASSERT_TRUE(GetControllerRegistryKeys(session_, keys, values, found));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], CString(std::string(999, 'x')));
    EXPECT_EQ(values[1], "second");
    EXPECT_EQ(found, (std::vector<int>{1, 1}));
    EXPECT_EQ(requests_.back(), "r SOFTWARE\\Vantorix\\Long\nr SOFTWARE\\Vantorix\\Second\n");

    // Fewer lines than keys.
    reply_ = "only\n";
    EXPECT_FALSE(GetControllerRegistryKeys(session_, keys, values, found));
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_EQ(hook_.messagesShown()[0].text,
              "There are missing registry keys on controller:\n"
              "[SOFTWARE/Vantorix/Long]   :   [only]\n"
              "[SOFTWARE\\Vantorix\\Second]   :   [ERROR]\n");

    // "err" in any case: no such value.
    reply_ = "Err\n";
    CString value;
    EXPECT_FALSE(GetControllerRegistryKey(session_, "SOFTWARE\\Vantorix\\Missing", value));
    ASSERT_EQ(hook_.messagesShown().size(), 2u);
    EXPECT_EQ(hook_.messagesShown()[1].text,
              "Controller Registry key [SOFTWARE\\Vantorix\\Missing] does not exist");
    CString root;
    CString result;
    EXPECT_FALSE(GetControllerKeytablesFunction(session_, Local("x"), result, root, 0));
    EXPECT_TRUE(root.empty()) << "a failed read leaves the cache empty";

    reply_ = "  value with blanks  \r\n";
    ASSERT_TRUE(GetControllerRegistryKey(session_, "SOFTWARE\\Vantorix\\Name", value));
    EXPECT_EQ(value, "value with blanks");
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(CenterPathsTest, Failures) {
    CString value;
    EXPECT_FALSE(GetControllerRegistryKey(nullptr, "SOFTWARE\\Vantorix\\RootDir", value));
    EXPECT_EQ(err_get_error_code(0), 0x100E);
    EXPECT_FALSE(GetControllerRegistryKey(session_, "", value));
    CString result;
    CString root;
    EXPECT_FALSE(GetControllerKeytablesFunction(session_, "", result, root, 0));
    EXPECT_NE(CStringU(err_get_error_msg()).Find("Failed to retrieve keytables.DLL function."),
              wxNOT_FOUND);
    wxArrayString none;
    wxArrayString results;
    wxArrayString roots;
    EXPECT_FALSE(GetControllerKeytablesFunctions(session_, none, {0}, results, roots));
    EXPECT_TRUE(requests_.empty());

    // A failed exchange with nothing to say, and no work file left.
    inquireWorks_ = false;
    err_clear_error_stack();
    EXPECT_FALSE(GetControllerRegistryKey(session_, "SOFTWARE\\Vantorix\\RootDir", value));
    EXPECT_NE(
        CStringU(err_get_error_msg()).Find("Unknown Internal Error(nodelink.dll:nodelink_inquire)"),
        wxNOT_FOUND);
    EXPECT_TRUE(WorkFiles().empty());
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(CenterPathsTest, LocalRootMissing) {
    ASSERT_EQ(new_reg_delete_value("SOFTWARE\\Vantorix", "RootDir", REG_ROOT_LOCAL_MACHINE), 1);
    EXPECT_TRUE(GetRegistryRoot(0).empty());
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(hook_.messagesShown()[0].text.StartsWith(
        "Error in installation.\nError in retrieving registry key:[RootDir]"));
    EXPECT_EQ(GetRegistryRoot(1), CStringU((j5Root_ + "/").c_str()));

    // The value stays as it is before the center's root (the work files
    // need the local temporary directory, which the J5 root gives here).
    CString root = "/opt/vx/";
    CString result;
    ASSERT_TRUE(GetControllerKeytablesFunction(session_, "config\\server.conf", result, root, 0));
    EXPECT_EQ(result, "/opt/vx/config/server.conf");
}

}  // namespace
