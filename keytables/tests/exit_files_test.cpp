// What a job runs when it ends: the file-list command's parameters and the
// completion mail file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

using Texts = std::vector<std::string>;

class Handle {
  public:
    Handle(const cf_key_def* table, int count) {
        conf_allocate_handle(&handle_);
        conf_set_table(handle_, table, count);
    }
    Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Handle(const Handle&) = delete;
    ~Handle() { conf_free_handle(&handle_); }
    operator conf_handle*() const { return handle_; }
    void set_list(int32_t constant, Texts items) {
        std::vector<char*> pointers;
        for (std::string& item : items) pointers.push_back(item.data());
        pointers.push_back(nullptr);
        conf_set_ml_string_field_by_const(handle_, constant, pointers.data(), nullptr);
    }
    Texts list(int32_t constant) const {
        char** value = nullptr;
        conf_get_ml_string_field_by_const(handle_, constant, &value);
        Texts out;
        for (; value != nullptr && *value != nullptr; ++value) out.emplace_back(*value);
        return out;
    }
    std::string text(int32_t constant) const {
        char* value = nullptr;
        conf_get_string_field_by_const(handle_, constant, &value);
        return value ? value : "";
    }

  private:
    conf_handle* handle_ = nullptr;
};

Handle job_handle() {
    return Handle(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
}

TEST(FileListParameters, QuotedFieldsThenRecipients) {
    const struct {
        int outcome;
        int kind;
        int32_t first;  // action type constant of the outcome
        Texts values;   // action type, template, temp directory
        Texts recipients;
        const char* expected;
    } cases[] = {
        {0, 0, 1001, {"mail", "t.xsl", "C:\\tmp\\"}, {}, "\"mail\" \"t.xsl\" \"C:\\tmp\""},
        {1,
         2,
         1005,
         {"", "t", "/tmp/"},
         {"a@x", "b@y"},
         "\"Unknown_Param\" \"t\" \"/tmp/\" a@x b@y"},
        {2, 1, 749, {"copy", "", ""}, {"c@z"}, "\"copy\" \"Unknown_Param\" \"Unknown_Param\" c@z"},
    };
    for (const auto& c : cases) {
        Handle handle =
            c.kind == 1 ? Handle(keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number())
                        : job_handle();
        for (int i = 0; i < 3; ++i)
            conf_set_string_field_by_const(handle, c.first + i, c.values[i].c_str());
        handle.set_list(c.first + 3, c.recipients);
        char* text = nullptr;
        ASSERT_EQ(build_file_list_param(c.outcome, handle, &text, c.kind), 1)
            << err_get_error_msg();
        EXPECT_STREQ(text, c.expected);
        cv_free(&text);
    }
    Handle handle = job_handle();
    char* untouched = reinterpret_cast<char*>(&handle);
    char* text = untouched;
    EXPECT_EQ(build_file_list_param(3, handle, &text, 0), 0);
    EXPECT_EQ(text, untouched);
}

TEST(FileListParameters, ValuesThatWouldAddArgumentsAreRefused) {
    const struct {
        int32_t constant;
        Texts recipients;
        const char* value;
    } cases[] = {
        {1002, {}, "t\" -evil \""},
        {1001, {}, "mail\nrm"},
        {1003, {"a@x -evil"}, "/tmp"},
    };
    for (const auto& c : cases) {
        Handle handle = job_handle();
        conf_set_string_field_by_const(handle, c.constant, c.value);
        handle.set_list(1004, c.recipients);
        char* text = nullptr;
        EXPECT_EQ(build_file_list_param(0, handle, &text, 0), 0) << c.value;
        EXPECT_EQ(text, nullptr);
        EXPECT_NE(std::string(err_get_error_msg()).find("refused"), std::string::npos);
    }
}

class MailFile : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        keytables_names_clean();
        std::string root = dir_.file("root");
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        root.size() + 1, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        ASSERT_EQ(gf_make_path((root + "/config").c_str(), 0755), 1);
        ASSERT_EQ(gf_make_path(job_dir_.c_str(), 0755), 1);
    }
    void TearDown() override { keytables_names_clean(); }
    void write_defaults() {
        Handle defaults(get_MailConfigTable(), get_Num_MailConfigTable());
        conf_set_string_field_by_const(defaults, 2, "smtp.example");
        conf_set_string_field_by_const(defaults, 4, "vx@example");
        defaults.set_list(5, {"default-to@example"});
        conf_set_bool_field_by_const(defaults, 10, 1);
        conf_set_string_field_by_const(defaults, 11, "mailer");
        conf_set_string_field_by_const(defaults, 12, "s3cret");
        ASSERT_EQ(conf_write(defaults, (dir_.file("root") + "/config/vx_mail.cf").c_str()), 1)
            << err_get_error_msg();
    }
    Handle read_mail(const std::string& name) {
        Handle mail(get_MailConfigTable(), get_Num_MailConfigTable());
        EXPECT_EQ(conf_read_file_to_handle(mail, (job_dir_ + "/" + name).c_str()), 1)
            << err_get_error_msg();
        return mail;
    }
    vxtest::TempDir dir_;
    std::string job_dir_ = dir_.file("job");
};

TEST_F(MailFile, ReplicationJobAttachmentsRecipientsAndOwner) {
    write_defaults();
    Handle job = job_handle();
    conf_set_string_field_by_const(job, 502, "nightly");
    job.set_list(904, {"ops@example"});
    job.set_list(906, {"/srv/notes.txt"});
    conf_set_int_field_by_const(job, 804, 3);
    conf_set_int_field_by_const(job, 106, 2);
    // As root the file goes to the job's owner; otherwise it stays ours.
    const char* owner = geteuid() == 0 ? "nobody" : getpwuid(geteuid())->pw_name;
    char name[32];
    ASSERT_EQ(build_qmt_mail_file(1, job_dir_.c_str(), job, name, sizeof name, owner, 0), 1)
        << err_get_error_msg();
    EXPECT_STREQ(name, "vx_error_mail.cf");

    Handle mail = read_mail(name);
    EXPECT_EQ(mail.list(7), (Texts{"/srv/notes.txt", "report.log", "transfer.log",
                                   "001_transfer.log", "002_transfer.log"}));
    EXPECT_EQ(mail.list(5), Texts{"ops@example"});
    // The cf file drops the format's trailing blank when it is read back.
    EXPECT_EQ(mail.text(6),
              "Replication Job: <nightly> [Unique ID = <$job_id>] has completed with status "
              "$status");
    EXPECT_EQ(mail.text(2), "smtp.example");
    EXPECT_EQ(mail.text(12), "s3cret");
    EXPECT_EQ(vxtest::read_file(job_dir_ + "/" + name).find("s3cret"), std::string::npos);
    struct stat facts {};
    ASSERT_EQ(stat((job_dir_ + "/" + name).c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_EQ(facts.st_uid, getpwnam(owner)->pw_uid);
}

TEST_F(MailFile, OtherJobKindsAndEmptySelections) {
    write_defaults();
    Handle distribution(keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number());
    conf_set_string_field_by_const(distribution, 602, "spread");
    conf_set_int_field_by_const(distribution, 722, 2);
    char name[32];
    ASSERT_EQ(build_qmt_mail_file(0, job_dir_.c_str(), distribution, name, sizeof name, nullptr, 1),
              1)
        << err_get_error_msg();
    Handle mail = read_mail(name);
    EXPECT_EQ(mail.list(7), (Texts{"transfer.log", "001_transfer.log"}));
    EXPECT_EQ(mail.list(5), Texts{}) << "the defaults' recipients are never used";
    EXPECT_EQ(mail.text(6).rfind("J-5 Distribution Job: <spread>", 0), 0u);

    Handle job = job_handle();
    ASSERT_EQ(build_qmt_mail_file(2, job_dir_.c_str(), job, name, sizeof name, nullptr, 0), 1);
    EXPECT_EQ(read_mail(name).list(7), Texts{});

    EXPECT_EQ(build_qmt_mail_file(2, job_dir_.c_str(), job, name, 16, nullptr, 0), 0)
        << "\"vx_abort_mail.cf\" needs 17 bytes";
    EXPECT_EQ(build_qmt_mail_file(0, job_dir_.c_str(), job, name, sizeof name, nullptr, 5), 0);
}

TEST_F(MailFile, MissingDefaultsPointToTheManageOption) {
    Handle job = job_handle();
    char name[32];
    EXPECT_EQ(build_qmt_mail_file(0, job_dir_.c_str(), job, name, sizeof name, nullptr, 0), 0);
    EXPECT_EQ(err_get_error_code(0), 0x1014);
    EXPECT_EQ(
        std::string(err_get_error_text(0)),
        "Please use the Manage option, Email Configuration tab, to configure email settings.");
    EXPECT_EQ(err_get_error_code(1), 0x1015);
}

}  // namespace
