// Management information read, changed and sent back, the e-mail test,
// against the scripted connection server as an administrator and not.
#include <gmock/gmock.h>

#include "query_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

// A hub built with default options connects a session that is not an administrator, which is what
// ManageRefused relies on. The management calls in the Manage tests need this flag set.
nltest::FakeHub::Options administrator() {
    nltest::FakeHub::Options options;
    options.admin = true;
    return options;
}

// One scheduler control request's job, operation and parameter.
struct SentControl {
    // The defaults stand for "not sent": the handler overwrites the parameter only when the
    // request carries item 44, so "(none)" in a check means the item was absent, not empty.
    std::string job;
    uint32_t operation = 99;
    std::string parameter = "(none)";
};

// Scripts the node's side of a management exchange and records what arrives in three lists:
// configuration texts in sent_, registry writes in registry_, scheduler controls in controls_.
// Handlers must be in place before connect(), the last step of SetUp.
class Manage : public QueryTest {
  protected:
    void SetUp() override {
        QueryTest::SetUp();
        hub_.on(2, 1065, [](const nltest::Request&, nltest::Answer& a) {
            a.success().code(201).code(1075).i(1076, 1).v(
                1077, "[Schedule Information]\nAdministrator View All Jobs=FALSE\nSubmit Freq=7\n");
        });
        // The text is recorded before refuse_ is looked at, so a refused send still counts in
        // sent_.
        hub_.on(2, 1060, [this](const nltest::Request& r, nltest::Answer& a) {
            sent_.push_back(r.find(1062)->bytes);
            if (refuse_) {
                a.error("the node refused");
                return;
            }
            a.success().code(201).code(1070);
            if (r.find(1061)->number == 2) a.s(1071, nullptr);  // no refusal
        });
        // This registry answer of "3" deliberately disagrees with the FALSE in the configuration
        // text above, so the read test can tell which source decides field 108.
        hub_.on(13, 920, [](const nltest::Request&, nltest::Answer& a) {
            a.success().code(922).s(923, "3");
        });
        // Writes are kept as name=value; an empty value therefore shows as a bare
        // "GroupAdminPriv=".
        hub_.on(13, 925, [this](const nltest::Request& r, nltest::Answer& a) {
            registry_.push_back(r.find(927)->bytes + "=" + r.find(923)->bytes);
            a.success().code(928);
        });
        hub_.on(3, 40, [this](const nltest::Request& r, nltest::Answer& a) {
            SentControl control;
            control.job = r.find(65)->bytes;
            control.operation = r.find(43)->number;
            if (r.find(44) != nullptr) control.parameter = r.find(44)->bytes;
            controls_.push_back(control);
            a.success().code(202).code(250).i(251, 1).code(10);
        });
        session_ = connect(hub_);
    }
    // Tests that never fill handle_ still pass through here, so the free call has to accept a
    // handle that is null.
    void TearDown() override {
        jobctl_free_manage_info(&handle_);
        QueryTest::TearDown();
    }

    nltest::FakeHub hub_{administrator()};
    std::vector<std::string> sent_;
    std::vector<std::string> registry_;
    std::vector<SentControl> controls_;
    bool refuse_ = false;
    manage_handle handle_ = nullptr;
};

// One handle goes through the whole cycle: read, two fields changed, sent, then sent again under
// refusal. The second half builds on the first, since controls_ keeps growing from one entry to
// two.
TEST_F(Manage, ReadChangedAndSentBackWithTheEraserFollowing) {
    ASSERT_EQ(jobctl_get_manage_info(session_, &handle_), 1) << error();
    int all_jobs = 0;
    ASSERT_EQ(jobctl_get_bool_value_by_api_const(handle_, 108, &all_jobs), 1) << error();
    EXPECT_EQ(all_jobs, 1) << "the node's registry value 3 wins over its answer";
    char* platform = nullptr;
    ASSERT_EQ(jobctl_get_string_value_by_api_const(handle_, 1, &platform), 1);
    EXPECT_STREQ(platform, "Linux test host");
    int frequency = 0;
    jobctl_get_int_value_by_api_const(handle_, 101, &frequency);
    EXPECT_EQ(frequency, 7);

    // The two fields take different routes. Clearing 108 ends up as a registry write with an empty
    // value, while setting 228 appears both in the configuration text as Internal Process
    // Hold=TRUE and as operation 1 with parameter "0" on the eraser job.
    jobctl_set_bool_value_by_api_const(handle_, 108, 0);
    jobctl_set_bool_value_by_api_const(handle_, 228, 1);
    ASSERT_EQ(jobctl_set_manage_info(session_, handle_), 1) << error();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_THAT(sent_[0], HasSubstr("Internal Process Hold=TRUE"));
    EXPECT_EQ(registry_, std::vector<std::string>{"GroupAdminPriv="});
    ASSERT_EQ(controls_.size(), 1u);
    EXPECT_EQ(controls_[0].job, "eraser");
    EXPECT_EQ(controls_[0].operation, 1u);
    EXPECT_EQ(controls_[0].parameter, "0");

    // A refused send still moves the eraser and keeps the node's text.
    refuse_ = true;
    // Clearing 228 gives the opposite control: operation 2, sent without a parameter. The call
    // returns 0 because of the refusal, yet the control is expected all the same.
    jobctl_set_bool_value_by_api_const(handle_, 228, 0);
    EXPECT_EQ(jobctl_set_manage_info(session_, handle_), 0);
    EXPECT_THAT(error(), HasSubstr("the node refused"));
    ASSERT_EQ(controls_.size(), 2u);
    EXPECT_EQ(controls_[1].operation, 2u);
    EXPECT_EQ(controls_[1].parameter, "(none)");
    EXPECT_EQ(jobctl_set_manage_info(session_, nullptr), 0);
    EXPECT_THAT(error(), HasSubstr("manage_handle"));
}

TEST_F(Manage, TheEmailTestCarriesItsSettings) {
    const struct {
        const char* sender;
        const char* user;
        std::vector<std::string> expected;
    } cases[] = {
        {"ops@example.org",
         "",
         {"SMTP Sender SMTP=example.org", "Authenticate=FALSE", "From=ops@example.org"}},
        {"ops", "mailer", {"SMTP Sender SMTP=\n", "Authenticate=TRUE", "Auth User=mailer"}},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that the size check below means one request per call and
        // sent_[0] belongs to the current case.
        sent_.clear();
        ASSERT_EQ(jobctl_test_email_manage_info(session_, nullptr, "smtp.example.org", c.sender,
                                                "a@x;b@y", c.user, ""),
                  1)
            << error();
        ASSERT_EQ(sent_.size(), 1u);
        for (const std::string& line : c.expected) EXPECT_THAT(sent_[0], HasSubstr(line));
        EXPECT_THAT(sent_[0], HasSubstr("a@x"));
        EXPECT_THAT(sent_[0], HasSubstr("b@y"));
        EXPECT_THAT(sent_[0], Not(HasSubstr("a@x;b@y"))) << "one recipient a line";
    }
}

class ManageRefused : public QueryTest {};

TEST_F(ManageRefused, ANonAdministratorIsRefusedBeforeAnythingIsSent) {
    nltest::FakeHub hub;
    session_ = connect(hub);
    session_handle session = session_;
    // Counted after connect(), because connecting may itself send commands; the comparison below
    // then covers the refused call alone.
    size_t before = hub.commands().size();
    manage_handle handle = nullptr;
    EXPECT_EQ(jobctl_get_manage_info(session, &handle), 0);
    EXPECT_STREQ(err_get_error_msg(),
                 "an under priviledged user tried to obtain management information.");
    EXPECT_EQ(hub.commands().size(), before);
    EXPECT_EQ(jobctl_get_manage_info(nullptr, &handle), 0);
}

}  // namespace
}  // namespace jctest
