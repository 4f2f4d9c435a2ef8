// The rollback verbs through the interpreter against the scripted
// connection server: the definition made from the stored rollback defaults
// and the command's qualifiers, its checks, and what reaches the controller.
#include <gmock/gmock.h>

#include "jobctl_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "query_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

class Rollback : public QueryTest {
  protected:
    void SetUp() override {
        QueryTest::SetUp();
        write_console("[ID]\n");
        hub_.on(1, 134, [this](const nltest::Request& r, nltest::Answer& a) {
            sent_.push_back(r.find(60) != nullptr ? r.find(60)->bytes : "");
            a.success().code(100).s(300, "700");
        });
        session_ = connect(hub_);
    }
    void rollback_defaults(const std::string& text) {
        vxtest::write_file(root() + "/console/preferences/rollback_defaults.cf", text);
    }
    // A field of the definition the controller received.
    std::string sent_text(const char* section, const char* name) {
        conf_handle* cf = nullptr;
        conf_allocate_handle(&cf);
        conf_set_table(cf, GetEdgeRolbckTable(), GetEdgeRolbckNum());
        conf_set_table(cf, get_plantables_file_table(), get_Num_PlantablesFile());
        std::string value;
        char* read = nullptr;
        job_field field = section != nullptr ? rollback_key(section, name) : sched_key(name);
        if (!sent_.empty() && conf_read_buffer_to_handle(cf, sent_.back().c_str())) {
            if (field.type == CF_TYPE_INT) {
                int32_t number = 0;
                if (conf_get_int_field_by_const(cf, field.constant, &number))
                    value = std::to_string(number);
            } else if (conf_get_string_field_by_const(cf, field.constant, &read) && read) {
                value = read;
            }
        }
        conf_free_handle(&cf);
        return value;
    }

    nltest::FakeHub hub_;
    std::vector<std::string> sent_;
};

TEST_F(Rollback, TheDefinitionCarriesTheKindTheJobAndTheScrambledPassword) {
    std::string scrambled;
    ASSERT_TRUE(scramble_password("from scramble", &scrambled));
    char result[JOBCTL_RESULT_TEXT_SIZE] = "";
    OutputCapture out;
    ASSERT_EQ(jobctl_do_command(("mirrorrevert -job=1234 -user=u -password=plain "
                                 "-scrambled_password=" +
                                 scrambled)
                                    .c_str(),
                                session_, result),
              QMT_API_SUCCESS)
        << out.text();
    EXPECT_STREQ(result, "700");
    EXPECT_THAT(out.text(), HasSubstr("job <700> successfully submitted"));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_text("Reload_info", "Original Unique id"), "1234");
    EXPECT_EQ(sent_text("General", "Name"), "Rollback of job [1234]");
    EXPECT_EQ(sent_text("General", "Sched Application type"), "1024");
    EXPECT_EQ(sent_text(nullptr, "Application Type"), "1024");
    EXPECT_EQ(sent_text("Original Job Info", "User"), "u");
    EXPECT_EQ(sent_text("Reload_info", "Password"), "from scramble");
    EXPECT_THAT(sent_[0], Not(HasSubstr("from scramble"))) << "the password travels enciphered";

    ASSERT_EQ(run("rollback -job=5 -name=back -user=u -password=p -run_option=once"),
              QMT_API_SUCCESS)
        << output_;
    EXPECT_EQ(sent_text("General", "Name"), "back");
    EXPECT_EQ(sent_text(nullptr, "Application Type"), "256");
    EXPECT_EQ(sent_text(nullptr, "Run Option"), "0") << "once without a time runs at once";
}

TEST_F(Rollback, RefusalsSendNothing) {
    rollback_defaults("[Job Properties]\nJob Priority=11\n");
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"rollback -user=u", "qualifier 'job' can not be omitted!"},
        {"rollback -job=5 -scrambled_password=zz", "error decrypting <scrambled_password>"},
        {"rollback -job=5", "specified priority \"11\" out of range [-1 to 10]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), QMT_API_ERROR) << c.line;
        EXPECT_THAT(output_, HasSubstr(c.message)) << c.line;
    }
    EXPECT_TRUE(sent_.empty());
}

}  // namespace
}  // namespace jctest
