// Installation names, alternatives across threads, ports and unique names,
// each test with a registry directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

constexpr const char* kVantorix = "SOFTWARE\\Vantorix";
constexpr const char* kZephlane = "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion";

class Names : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        keytables_names_clean();
        err_clear_error_stack();
    }
    void TearDown() override { keytables_names_clean(); }

    static void set_value(const char* key, const char* name, const std::string& text) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, text.c_str(), text.size() + 1,
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1)
            << err_get_error_msg();
    }
    static std::string text(const char* name) { return name ? name : "<null>"; }
    static bool error_has(const std::string& part) {
        return std::string(err_get_error_msg()).find(part) != std::string::npos;
    }

    vxtest::TempDir dir_;
};

TEST_F(Names, NamesAreJoinedBelowTheirRootsWithoutProgramExtensions) {
    set_value(kVantorix, "RootDir", "/opt/vx/");
    set_value("SOFTWARE\\Vantorix\\J5", "RootDir", "/opt/j5");
    set_value(kZephlane, "Binaries Directory", "/opt/zl");
    const std::string pid = std::to_string(getpid());
    const struct {
        const char* (*getter)();
        std::string expected;
    } cases[] = {
        {keytables_get_root_dir, "/opt/vx"},
        {keytables_get_config_file_name, "/opt/vx/config/server.conf"},
        {keytables_get_common_dir, "/opt/vx/common"},
        {keytables_get_connhub_image_name, "/opt/vx/common/hubworker"},
        {keytables_get_email_application_name, "/opt/vx/controller/bin/notifier"},
        {keytables_get_scheduler_srv_image_name, "/opt/vx/controller/scheduler/bin/planservice"},
        {keytables_get_eraser_dir, "/opt/vx/controller/scheduler/active/active_eraser"},
        {keytables_get_em_admin_dir, "/opt/vx/EM/ADMIN"},
        {keytables_get_em_components_config_file_name, "/opt/vx/EM/Config/components_names.cf"},
        {keytables_get_ssl_default_server_ca_path, "/opt/vx/config/SSL/cert"},
        {keytables_get_metabase_transform_xsl_image_name,
         "/opt/vx/Metabase/iis_metabase_transform.xsl"},
        {keytables_get_password_util_exe_file_name, "/opt/vx/utilities/credrotator"},
        {keytables_get_hubservice_logfile_name, "/opt/vx/logs/hubservice_" + pid + ".log"},
        {keytables_get_j5_center_bin_dir, "/opt/j5/center/bin"},
        {keytables_get_unicast_image_name, "/opt/j5/center/bin/unicastsender"},
        {keytables_get_vx_transfer_image_name, "/opt/zl/xferagent"},
        {keytables_get_cv_password_temp_file_name, "/opt/zl/cv_passwd.tmp_work"},
        {keytables_get_cscript_image_name, "cscript"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.getter()), c.expected);

    EXPECT_EQ(text(keytables_get_ssl_config_file_name(128)), "/opt/vx/config/SSL/ssl_data.conf");
    EXPECT_EQ(text(keytables_get_ssl_config_file_name(4096)),
              "/opt/vx/config/SSL/ssl_control.conf");
}

TEST_F(Names, NamesStayValidUntilTheCacheIsCleaned) {
    set_value(kVantorix, "RootDir", "/first");
    const char* data = keytables_get_ssl_config_file_name(128);
    const char* control = keytables_get_ssl_config_file_name(1);
    const char* config = keytables_get_config_dir();
    EXPECT_EQ(keytables_get_ssl_config_file_name(128), data);
    EXPECT_STREQ(data, "/first/config/SSL/ssl_data.conf") << "still readable after other calls";
    EXPECT_STREQ(control, "/first/config/SSL/ssl_control.conf");

    set_value(kVantorix, "RootDir", "/second");
    EXPECT_EQ(keytables_get_config_dir(), config) << "read from the registry once per thread";
    keytables_names_clean();
    EXPECT_EQ(text(keytables_get_config_dir()), "/second/config");
}

TEST_F(Names, MissingRootFailsUnlessTheThreadHasAnAlternative) {
    EXPECT_EQ(keytables_get_config_dir(), nullptr);
    EXPECT_TRUE(error_has("failed to resolve installation root directory name"));

    ASSERT_EQ(keytables_set_alternative_root_dir("/alt/inst"), 1);
    EXPECT_EQ(text(keytables_get_config_dir()), "/alt/inst/config");

    std::string other_thread;
    std::thread([&] { other_thread = text(keytables_get_config_dir()); }).join();
    EXPECT_EQ(other_thread, "<null>") << "an alternative serves only its own thread";

    ASSERT_EQ(keytables_set_alternative_root_dir("/elsewhere"), 1);
    EXPECT_EQ(text(keytables_get_config_dir()), "/alt/inst/config")
        << "a cached root is not replaced before the names are cleaned";
    keytables_names_clean();
    EXPECT_EQ(keytables_get_config_dir(), nullptr) << "cleaning drops the alternative too";
}

TEST_F(Names, EachThreadReadsTheRegistryForItself) {
    set_value(kVantorix, "RootDir", "/one");
    EXPECT_EQ(text(keytables_get_logs_dir()), "/one/logs");
    set_value(kVantorix, "RootDir", "/two");
    std::string other_thread;
    std::thread([&] { other_thread = text(keytables_get_logs_dir()); }).join();
    EXPECT_EQ(other_thread, "/two/logs");
    EXPECT_EQ(text(keytables_get_logs_dir()), "/one/logs");
}

TEST_F(Names, TransferEngineDirectoryMissingGivesNoRootError) {
    set_value(kVantorix, "RootDir", "/opt/vx");
    EXPECT_EQ(keytables_get_vx_transfer_image_name(), nullptr);
    EXPECT_FALSE(error_has("installation root"));
    ASSERT_EQ(keytables_set_alternative_zlane_dir("/console/zl/"), 1);
    EXPECT_EQ(text(keytables_get_zlaned_srv_image_name()), "/console/zl//xferservice")
        << "the transfer engine's directory is used as read";
}

TEST_F(Names, AlternativeSettersRefuseNull) {
    EXPECT_EQ(keytables_set_alternative_j5_root_dir(nullptr), 0);
    EXPECT_TRUE(error_has("keytables_set_alternative_j5_root_dir>/<alternative_j5_root_dir"));
    EXPECT_EQ(keytables_set_alternative_zlane_dir(nullptr), 0);
    EXPECT_TRUE(error_has("alternative_zlane_dir"));
}

TEST_F(Names, EnvironmentIsHandedOutUnchanged) {
    EXPECT_EQ(keytables_get_environment(), nullptr);
    set_value(kVantorix, "Environment", " Production ");
    EXPECT_EQ(text(keytables_get_environment()), " Production ");
}

TEST_F(Names, PortsFollowTheServiceRule) {
    uint16_t port = 0;
    ASSERT_EQ(keytables_get_connhub_port_number(&port), 1) << err_get_error_msg();
    EXPECT_EQ(port, 2837);
    ASSERT_EQ(keytables_get_sched_port_number(&port), 1);
    EXPECT_EQ(port, 8908);
    EXPECT_EQ(err_get_stack_depth(), 0);

    set_value(kVantorix, "VxServiceName", "no-such-vantorix-service");
    EXPECT_EQ(keytables_get_connhub_port_number(&port), 0) << "a named service must resolve";
    set_value(kVantorix, "ScdServiceName", "40123");
    ASSERT_EQ(keytables_get_sched_port_number(&port), 1);
    EXPECT_EQ(port, 40123) << "digits name the port itself";

    if (access("/etc/services", R_OK) != 0) GTEST_SKIP() << "no services database";
    set_value(kVantorix, "ScdServiceName", "ssh");
    ASSERT_EQ(keytables_get_sched_port_number(&port), 1) << err_get_error_msg();
    EXPECT_EQ(port, 22);
}

std::string expected_stamp_prefix(time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    char text[32];
    snprintf(text, sizeof text, "%02d%02d%04d%02d%02d%02d", local.tm_mday, local.tm_mon,
             local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

TEST_F(Names, UniqueNamesCarryTheTimeWithTheMonthFromZeroAndAreCreated) {
    set_value(kVantorix, "RootDir", dir_.path());
    ASSERT_EQ(mkdir(dir_.file("temp").c_str(), 0755), 0);
    time_t before = time(nullptr);
    char* made = keytables_get_unique_name();
    time_t after = time(nullptr);
    ASSERT_NE(made, nullptr) << err_get_error_msg();
    std::string name = made;
    keytables_free(&made);
    EXPECT_EQ(made, nullptr);

    const std::string head = dir_.file("temp") + "/__VX__.";
    ASSERT_EQ(name.compare(0, head.size(), head), 0) << name;
    std::string stamp = name.substr(head.size());
    ASSERT_EQ(stamp.size(), 18u) << name;
    EXPECT_TRUE(stamp.compare(0, 14, expected_stamp_prefix(before)) == 0 ||
                stamp.compare(0, 14, expected_stamp_prefix(after)) == 0)
        << stamp;
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);

    struct stat info {};
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask) << "a log or work file, never a program";
}

TEST_F(Names, UniqueNamesInOneSecondDoNotCollideAcrossThreads) {
    std::set<std::string> names;
    std::mutex lock;
    auto draw = [&] {
        for (int i = 0; i < 50; ++i) {
            char* made = keytables_get_unique_name_in_dir(dir_.path().c_str(), "part");
            ASSERT_NE(made, nullptr) << err_get_error_msg();
            std::lock_guard<std::mutex> hold(lock);
            names.insert(made);
            EXPECT_EQ(std::string(made).substr(std::strlen(made) - 5), "_part");
            keytables_free(&made);
        }
    };
    std::thread a(draw), b(draw);
    a.join();
    b.join();
    EXPECT_EQ(names.size(), 100u);
}

// A trace that may name accounts and hosts is its maker's alone.
TEST_F(Names, PrivateUniqueFilesAreTheirMakersAlone) {
    char* trace = keytables_get_private_unique_name_in_dir(dir_.path().c_str(), "debug.log");
    ASSERT_NE(trace, nullptr) << err_get_error_msg();
    struct stat info {};
    ASSERT_EQ(stat(trace, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(std::string(trace).substr(std::strlen(trace) - 10), "_debug.log");
    keytables_free(&trace);
    EXPECT_EQ(keytables_get_private_unique_name_in_dir(nullptr, "x"), nullptr);
}

TEST_F(Names, UniqueDirectoriesAndTheirFailures) {
    set_value(kVantorix, "RootDir", dir_.path());
    ASSERT_EQ(mkdir(dir_.file("temp").c_str(), 0755), 0);
    // The maker's alone even under an open umask: nobody else may look in
    // between its making and a later chmod.
    mode_t mask = umask(0);
    char* made = keytables_create_unique_dir("job");
    umask(mask);
    ASSERT_NE(made, nullptr) << err_get_error_msg();
    EXPECT_EQ(std::string(made).rfind(dir_.file("temp") + "/job___VX__.", 0), 0u) << made;
    struct stat info {};
    EXPECT_EQ(stat(made, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    keytables_free(&made);

    umask(0);
    made = keytables_create_unique_dir_by_dir(dir_.path().c_str(), "app");
    umask(mask);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made).rfind(dir_.file("app___VX____"), 0), 0u) << made;
    EXPECT_EQ(stat(made, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    keytables_free(&made);

    EXPECT_EQ(keytables_create_unique_dir_by_dir(nullptr, "app"), nullptr);
    EXPECT_TRUE(error_has("<keytables_create_unique_dir_by_dir>/<dir>"));
    EXPECT_EQ(keytables_create_unique_dir_by_dir(dir_.path().c_str(), nullptr), nullptr);
    EXPECT_TRUE(error_has("<app_prefix>"));

    const std::string missing = dir_.file("missing");
    EXPECT_EQ(keytables_create_unique_dir_by_dir(missing.c_str(), "app"), nullptr);
    EXPECT_TRUE(error_has("failed to create directory <" + missing + "/app___VX____"));
    EXPECT_EQ(keytables_get_unique_name_in_dir(missing.c_str(), nullptr), nullptr)
        << "a missing directory fails at once";

    keytables_free(nullptr);
    char* none = nullptr;
    keytables_free(&none);
}

TEST_F(Names, NamesGivenToAThreadAreFreedWhenItEnds) {
    set_value(kVantorix, "RootDir", "/opt/vx");
    // The leak checker reports the cache if the thread's key destructor
    // does not free it.
    std::thread([] {
        for (const char* (*getter)() : {keytables_get_config_file_name, keytables_get_jobs_dir,
                                        keytables_get_hubservice_logfile_name}) {
            ASSERT_NE(getter(), nullptr);
        }
        ASSERT_EQ(keytables_set_alternative_tkl_root_dir("/tkl"), 1);
    }).join();
}

}  // namespace
