// A distribution's submit directory and the files written into it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

class SubmitPrep : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        keytables_names_clean();
        ASSERT_EQ(keytables_set_alternative_j5_root_dir(dir_.path().c_str()), 1);
        ASSERT_EQ(gf_make_path(dir_.file("temp").c_str(), 0755), 1);
    }
    void TearDown() override { keytables_names_clean(); }

    std::set<std::string> files_in(const std::string& dir) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
        return names;
    }

    vxtest::TempDir dir_;
    char submit_[256] = "";
};

TEST_F(SubmitPrep, WritesTheTextsIntoAPrivateDirectory) {
    const char* names[] = {"nodes.cf"};
    const char* texts[] = {"[Nodes]\nedge 1=host-a\n"};
    ASSERT_EQ(sprd_utils_prepare_submit("[Job]\nName=dist\nUnknown Key=kept\n", "[Core]\nA=1\n", 1,
                                        names, texts, submit_, sizeof submit_),
              1)
        << err_get_error_msg();
    std::string dir = submit_;
    EXPECT_EQ(fs::path(dir).parent_path(), dir_.file("temp"));
    EXPECT_EQ(fs::path(dir).filename().string().rfind("sprd_submit", 0), 0u);
    struct stat facts {};
    ASSERT_EQ(stat(dir.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0700u);
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"job.cf", "core.cf", "nodes.cf"}));
    std::string job = vxtest::read_file(dir + "/job.cf");
    EXPECT_NE(job.find("Unknown Key=kept"), std::string::npos) << job;
    EXPECT_NE(vxtest::read_file(dir + "/nodes.cf").find("edge 1=host-a"), std::string::npos);

    ASSERT_EQ(sprd_utils_prepare_submit("[Job]\n", "[Core]\n", 0, nullptr, nullptr, submit_,
                                        sizeof submit_),
              1);
    EXPECT_EQ(files_in(submit_), (std::set<std::string>{"job.cf", "core.cf"}));
}

TEST_F(SubmitPrep, Refusals) {
    // Not a configuration text: the directory stays for the caller.
    EXPECT_EQ(sprd_utils_prepare_submit("not a cf text\n", "[Core]\n", 0, nullptr, nullptr, submit_,
                                        sizeof submit_),
              0);
    EXPECT_TRUE(files_in(submit_).empty());
    const char* texts[] = {"[A]\n"};
    for (const char* name : {"../escape.cf", "sub/x.cf", "..", ""}) {
        const char* names[] = {name};
        EXPECT_EQ(sprd_utils_prepare_submit("[Job]\n", "[Core]\n", 1, names, texts, submit_,
                                            sizeof submit_),
                  0)
            << name;
    }
    EXPECT_FALSE(fs::exists(dir_.file("escape.cf")));
    std::string long_name(250, 'n');
    const char* names[] = {long_name.c_str()};
    EXPECT_EQ(
        sprd_utils_prepare_submit("[Job]\n", "[Core]\n", 1, names, texts, submit_, sizeof submit_),
        0);
    EXPECT_NE(std::string(err_get_error_msg()).find("longer than 255"), std::string::npos);
    char small[8];
    size_t before = files_in(dir_.file("temp")).size();
    EXPECT_EQ(
        sprd_utils_prepare_submit("[Job]\n", "[Core]\n", 0, nullptr, nullptr, small, sizeof small),
        0);
    EXPECT_EQ(files_in(dir_.file("temp")).size(), before);  // nothing left that no one can name
}

}  // namespace

namespace {

// How many of a distribution's edges must complete, from its own file.
TEST(DistributionSuccess, TheRequiredEdgesFollowTheSettings) {
    const struct {
        const char* settings;
        int32_t edges;
        int32_t required;  // -1: refused
    } cases[] = {
        {"", 3, 3},  // every edge, by default
        {"All Edges Required=TRUE\nMinimum Participating Nodes=1\n", 3, 3},
        {"All Edges Required=FALSE\nMinimum Participating Nodes=2\n", 3, 2},
        {"All Edges Required=FALSE\nMinimum Participating Nodes=0\n", 3, 1},
        {"All Edges Required=FALSE\n", 3, 1},
        {"All Edges Required=FALSE\nMinimum Participating Nodes=3\n", 3, 3},
        {"All Edges Required=FALSE\nMinimum Participating Nodes=4\n", 3, -1},
    };
    for (const auto& c : cases) {
        conf_handle* handle = nullptr;
        ASSERT_EQ(conf_allocate_handle(&handle), 1);
        ASSERT_EQ(conf_set_table(handle, keytables_get_sprd_cf_table(),
                                 keytables_get_sprd_cf_keys_number()),
                  1);
        std::string text = std::string("[Submit Information]\n") + c.settings;
        ASSERT_EQ(conf_read_buffer_to_handle(handle, text.c_str()), 1) << c.settings;
        int32_t required = -7;
        int ok = keytables_distribution_required_edges(handle, c.edges, &required);
        conf_free_handle(&handle);
        if (c.required < 0) {
            EXPECT_EQ(ok, 0) << c.settings;
            EXPECT_NE(std::string(err_get_error_msg()).find("minimum of 4 edges is more than its 3"),
                      std::string::npos)
                << err_get_error_msg();
        } else {
            EXPECT_EQ(ok, 1) << c.settings << err_get_error_msg();
            EXPECT_EQ(required, c.required) << c.settings;
        }
        err_clear_error_stack();
    }
}

}  // namespace
