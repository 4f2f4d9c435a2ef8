// A submitted job's exit commands: keywords of the system's tools become
// their programs and parameters; anything else stays as given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "plantables.h"
#include "test_env.h"

namespace {

// Builds a small installation in a temporary directory, with a registry entry, a config directory
// and a job directory, and a handle holding the job's fields. Each test runs
// sa_update_exit_commands_fields on that handle and reads the fields back. Its three pairs of
// command and parameters land in 11307 and 11308, 11303 and 11304, and 11301 and 11302, in that
// order.
class ExitCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The last argument makes setenv overwrite, so each test gets its own directory even
        // though TearDown leaves the variables set.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        keytables_names_clean();
        std::string root = dir_.file("root");
        // The size counts the closing NUL of the string, hence the + 1.
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        root.size() + 1, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        ASSERT_EQ(gf_make_path((root + "/config").c_str(), 0755), 1);
        ASSERT_EQ(gf_make_path(job_dir_.c_str(), 0755), 1);
        // The API job file and the job's own keys, as the submitter holds them.
        conf_allocate_handle(&handle_);
        conf_set_table(handle_, get_plantables_file_table(), get_Num_PlantablesFile());
        conf_set_table(handle_, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        // These three fields are the source of the full file list's parameters, which are checked
        // as one quoted string below.
        conf_set_string_field_by_const(handle_, 1009, "copy");
        conf_set_string_field_by_const(handle_, 1010, "list.xsl");
        conf_set_string_field_by_const(handle_, 1011, "/tmp/");
    }
    void TearDown() override {
        conf_free_handle(&handle_);
        keytables_names_clean();
    }
    // Reads a field as text. A field without a value reads as "", so the result does not tell
    // unset from empty.
    std::string field(int32_t constant) const {
        char* value = nullptr;
        conf_get_string_field_by_const(handle_, constant, &value);
        return value != nullptr ? value : "";
    }
    static std::string program(const char* name) { return name != nullptr ? name : "<none>"; }
    // The mail keyword needs this file. A test that leaves the call out gets the failure path.
    void write_mail_defaults() {
        vxtest::write_file(dir_.file("root") + "/config/vx_mail.cf",
                           "[Params]\nSMTP Host Name=smtp.example\n");
    }

    // Must stay ahead of job_dir_, whose initializer uses it; members are initialized in the order
    // of declaration.
    vxtest::TempDir dir_;
    std::string job_dir_ = dir_.file("job");
    conf_handle* handle_ = nullptr;
};

TEST_F(ExitCommands, KeywordsBecomeTheToolsAndOthersStayAsGiven) {
    write_mail_defaults();
    ASSERT_EQ(
        sa_update_exit_commands_fields(handle_, 0, job_dir_.c_str(), nullptr, "__MAIL__", "ignored",
                                       "__FILE_LIST__", "x", "__FULL_FILE_LIST__", "y"),
        1)
        << err_get_error_msg();
    EXPECT_EQ(field(11307), program(keytables_get_email_application_name()));
    // The given parameter "ignored" is replaced by the bare file name, while the file itself is
    // written to the job directory.
    EXPECT_EQ(field(11308), "vx_success_mail.cf");
    EXPECT_TRUE(gf_file_exist_no_error((job_dir_ + "/vx_success_mail.cf").c_str()));
    EXPECT_EQ(field(11303), program(keytables_get_file_list_application_name()));
    EXPECT_EQ(field(11304), "transfer.log");
    EXPECT_EQ(field(11301), program(keytables_get_full_file_list_application_name()));
    EXPECT_EQ(field(11302), "\"copy\" \"list.xsl\" \"/tmp/\"");

    ASSERT_EQ(sa_update_exit_commands_fields(handle_, 0, job_dir_.c_str(), nullptr, "__mail__",
                                             "p1", "/bin/true", "p2", "", ""),
              1);
    // Keywords are matched by case, so the lower-case form is taken as an ordinary command.
    EXPECT_EQ(field(11307), "__mail__");
    EXPECT_EQ(field(11308), "p1");
    EXPECT_EQ(field(11303), "/bin/true");
    // An empty command clears the field, which still held the tool's name from the first call.
    EXPECT_EQ(field(11301), "");
}

TEST_F(ExitCommands, AFailedEndingStopsTheCallAndKeepsEarlierOnes) {
    conf_set_string_field_by_const(handle_, 11303, "before");
    conf_set_string_field_by_const(handle_, 11301, "before");
    // No vx_mail.cf: the error ending's mail file cannot be built.
    EXPECT_EQ(sa_update_exit_commands_fields(handle_, 0, job_dir_.c_str(), nullptr, "/bin/ok", "s",
                                             "__MAIL__", "", "__FILE_LIST__", ""),
              0);
    // The pairs are handled in order and stored one by one: the first is already in place when the
    // second fails, and the third is never reached.
    EXPECT_EQ(field(11307), "/bin/ok");
    EXPECT_EQ(field(11303), "before");
    EXPECT_EQ(field(11301), "before");
    EXPECT_NE(std::string(err_get_error_msg()).find("Manage option"), std::string::npos);

    // A refused file-list parameter fails its ending too.
    conf_set_string_field_by_const(handle_, 1010, "evil\" -x \"");
    // A quote inside the value would end its own quoting: "evil" would close early and -x would
    // become a parameter by itself. The call fails and the field keeps its old content.
    EXPECT_EQ(sa_update_exit_commands_fields(handle_, 0, job_dir_.c_str(), nullptr, "", "", "", "",
                                             "__FULL_FILE_LIST__", ""),
              0);
    EXPECT_EQ(field(11301), "before");
}

}  // namespace
