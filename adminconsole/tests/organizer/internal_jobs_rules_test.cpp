// The mail page's and the internal jobs' tabs' rules without a display:
// the mail fields to a vx_mail.cf handle and back, the failover run choice
// both ways and its fields, a get-job answer read into state and message,
// the control entries of hold and continue, and the poll's gate.
#include "core/organizer/internal_jobs_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "detail_fixture.h"
#include "keytables.h"

namespace {

// Owns one conf_handle for the length of a test; the key tables given to it decide which keys the
// handle knows. The destructor frees the handle, so two objects must not hold the same one: the
// builders below return an unnamed object, which C++17 constructs straight in the caller's
// variable, with no copy to free twice.
class Handle {
  public:
    // The checks are EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    explicit Handle(std::initializer_list<std::pair<const cf_key_def*, int>> tables) {
        EXPECT_EQ(conf_allocate_handle(&handle_), 1);
        for (const auto& [rows, count] : tables) EXPECT_EQ(conf_set_table(handle_, rows, count), 1);
    }
    ~Handle() { conf_free_handle(&handle_); }
    operator conf_handle*() const { return handle_; }
    // A key that cannot be read gives "<unreadable>", so a failed read is not mistaken for an
    // empty value. A read that succeeds with a null pointer counts as empty.
    std::string Text(int32_t key) const {
        char* value = nullptr;
        if (conf_get_string_field_by_const(handle_, key, &value) != 1) return "<unreadable>";
        return value != nullptr ? value : "";
    }
    // The return code is not looked at: value starts at -99, which no test here expects, so a read
    // that leaves it untouched fails the comparison.
    int Int(int32_t key) const {
        int32_t value = -99;
        conf_get_int_field_by_const(handle_, key, &value);
        return value;
    }
    // The same -99 start as Int(), so a flag that was not read is neither 0 nor 1.
    int Bool(int32_t key) const {
        int32_t value = -99;
        conf_get_bool_field_by_const(handle_, key, &value);
        return value;
    }

  private:
    conf_handle* handle_ = nullptr;
};

Handle MailHandle() {
    return Handle({{get_MailConfigTable(), get_Num_MailConfigTable()}});
}
// The failover fields are spread over three tables, and all three must be set before a settings
// load or store can reach every field.
Handle FailoverHandle() {
    return Handle({{get_FailoverTable(), get_Num_Failover()},
                   {get_FailoverSchedTable(), get_Num_FailoverSched()},
                   {get_FailoverJobTable(), get_Num_FailoverJob()}});
}

TEST(MailSettings, AnEmptyFileGivesTheTableDefaults) {
    Handle handle = MailHandle();
    MailSettings settings;
    // The old value shows that a load overwrites the field even when the file holds nothing for
    // it.
    settings.smtpHost = "stale";
    ASSERT_EQ(LoadMailSettings(handle, settings), 1);
    EXPECT_EQ(settings.smtpHost, "");
    EXPECT_EQ(settings.sender, "");
    EXPECT_EQ(settings.authenticate, 0);
}

TEST(MailSettings, TheSenderRulesAndTheRoundTrip) {
    struct Case {
        const char* name;
        const char* sender;
        MailStoreResult result;
        const char* domain;  // "SMTP Sender SMTP" afterwards
    };
    const Case cases[] = {
        {"plain address", "ops@example.org", MailStoreResult::kOk, "example.org"},
        {"two at signs: all after the first", "a@b@c.org", MailStoreResult::kOk, "b@c.org"},
        {"empty sender keeps the domain", "", MailStoreResult::kOk, "kept.org"},
        {"no at sign", "operator", MailStoreResult::kSenderWithoutAt, "kept.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle handle = MailHandle();
        // The domain is filled beforehand, so the cases that expect "kept.org" prove that the
        // store left it alone and did not merely write nothing into an empty field.
        ASSERT_EQ(conf_set_string_field_by_const(handle, kMailSenderDomain, "kept.org"), 1);
        ASSERT_EQ(conf_set_string_field_by_const(handle, 6, "subject kept"), 1);
        MailSettings settings{"smtp.example.org", c.sender, "mailer", "s3cret", 1};
        EXPECT_EQ(StoreMailSettings(handle, settings), c.result);
        EXPECT_EQ(handle.Text(kMailSenderDomain), c.domain);
        EXPECT_EQ(handle.Text(6), "subject kept") << "keys the page does not edit pass";
        if (c.result != MailStoreResult::kOk) {
            EXPECT_EQ(handle.Text(kMailAuthUser), "") << "nothing after the sender is written";
            // A refused store leaves the handle partly written, so the round trip below is checked
            // for accepted senders alone.
            continue;
        }
        MailSettings read;
        ASSERT_EQ(LoadMailSettings(handle, read), 1);
        EXPECT_EQ(read.smtpHost, settings.smtpHost);
        EXPECT_EQ(read.sender, settings.sender);
        EXPECT_EQ(read.authUser, "mailer");
        EXPECT_EQ(read.authPass, "s3cret");
        EXPECT_EQ(read.authenticate, 1);
    }
}

TEST(MailSettings, ThePasswordIsStoredEnciphered) {
    Handle handle = MailHandle();
    MailSettings settings{"smtp", "a@b", "user", "plain-secret", 1};
    ASSERT_EQ(StoreMailSettings(handle, settings), MailStoreResult::kOk);
    char* text = nullptr;
    int length = 0;
    ASSERT_EQ(conf_write_buffer(handle, &text, &length), 1);
    // The string is built from the reported length and is a copy, so the buffer can be freed
    // before the searches.
    std::string rendered(text, static_cast<size_t>(length));
    conf_free_buffer(&text);
    EXPECT_EQ(rendered.find("plain-secret"), std::string::npos);
    // Finding the key's name shows that the password was written in some form; without this the
    // check above would also pass if the key had been left out.
    EXPECT_NE(rendered.find("Auth Pass"), std::string::npos);
}

TEST(MailSettings, TheAuthenticationGate) {
    EXPECT_FALSE(EmailAuthenticationAllowed(2.026, false));
    EXPECT_TRUE(EmailAuthenticationAllowed(2.027, false));
    // 2.0269999 times 1000 is 2026.9999, which counts as 2027. A direct comparison of the
    // floating-point value with 2.027 would refuse it.
    EXPECT_TRUE(EmailAuthenticationAllowed(2.0269999, false)) << "read as thousandths";
    EXPECT_TRUE(EmailAuthenticationAllowed(2.026, true)) << "offline assumes every feature";
}

// Run type is looked at first: 1 means continuous with option 2 as well as 10. With type 0, option
// 2 means "every", while 10 and the odd 7 both mean "immediately". Types 3 and -1 are reported as
// unknown, whatever the option.
TEST(FailoverRunChoice, FromTheFile) {
    struct Case {
        int runType;
        int runOption;
        bool known;
        int choice;
    };
    const Case cases[] = {
        {1, 2, true, kRunContinuous},    {1, 10, true, kRunContinuous},
        {0, 2, true, kRunEvery},         {0, 10, true, kRunImmediately},
        {0, 7, true, kRunImmediately},   {3, 2, false, kRunChoiceNone},
        {-1, 10, false, kRunChoiceNone},
    };
    for (const Case& c : cases) {
        // Starting at 99 shows that the choice is written in the unknown cases too, where the
        // function returns false and sets kRunChoiceNone.
        int choice = 99;
        EXPECT_EQ(FailoverRunChoiceOf(c.runType, c.runOption, choice), c.known)
            << c.runType << "/" << c.runOption;
        EXPECT_EQ(choice, c.choice) << c.runType << "/" << c.runOption;
    }
}

TEST(FailoverRunChoice, IntoTheFile) {
    struct Case {
        int choice;
        int runOption;
        int runType;
        int onDemand;
    };
    // "Immediately" and no choice give the same option 10 and type 0; only the on-demand flag
    // tells them apart. Continuous is told by type 1, so its option is 10 and not the 2 of
    // "every".
    const Case cases[] = {
        {kRunImmediately, 10, 0, 1},
        {kRunEvery, 2, 0, 0},
        {kRunContinuous, 10, 1, 0},
        {kRunChoiceNone, 10, 0, 0},
    };
    for (const Case& c : cases) {
        FailoverScheduling scheduling = FailoverSchedulingOf(c.choice);
        EXPECT_EQ(scheduling.runOption, c.runOption) << c.choice;
        EXPECT_EQ(scheduling.runType, c.runType) << c.choice;
        EXPECT_EQ(scheduling.onDemand, c.onDemand) << c.choice;
    }
}

TEST(FailoverSettings, LoadAndStore) {
    Handle handle = FailoverHandle();
    ASSERT_EQ(conf_set_int_field_by_const(handle, kFailoverRunOption, 2), 1);
    // 1500 minutes is loaded as 1 day (1440) and 1 hour (60) with 0 minutes left over.
    ASSERT_EQ(conf_set_int_field_by_const(handle, kFailoverEveryMinutes, 1500), 1);
    ASSERT_EQ(conf_set_string_field_by_const(handle, kFailoverPassword, "fo-secret"), 1);
    // A value other than 0 or 1 loads as enabled, and the store further down writes it back as a
    // plain 1.
    ASSERT_EQ(conf_set_int_field_by_const(handle, kFailoverGenerate, 3), 1);
    FailoverSettings settings;
    ASSERT_EQ(LoadFailoverSettings(handle, settings), FailoverLoadResult::kOk);
    EXPECT_EQ(settings.enabled, 1);
    EXPECT_EQ(settings.choice, kRunEvery);
    EXPECT_EQ(settings.days, 1);
    EXPECT_EQ(settings.hours, 1);
    EXPECT_EQ(settings.minutes, 0);
    // Port and cleanup were not set in this test, so these are the values the key tables supply.
    EXPECT_EQ(settings.port, 2837);
    EXPECT_EQ(settings.cleanup, 60);
    EXPECT_EQ(settings.password, "fo-secret");

    // "Every Minutes" is written whatever the choice.
    settings.choice = kRunImmediately;
    settings.days = 0;
    settings.hours = 2;
    settings.minutes = 5;
    settings.server = "standby";
    ASSERT_EQ(StoreFailoverSettings(handle, settings), 1);
    // 0 days, 2 hours and 5 minutes make 2 * 60 + 5 = 125.
    EXPECT_EQ(handle.Int(kFailoverEveryMinutes), 125);
    EXPECT_EQ(handle.Int(kFailoverRunOption), 10);
    EXPECT_EQ(handle.Bool(kFailoverOnDemand), 1);
    EXPECT_EQ(handle.Int(kFailoverGenerate), 1);
    EXPECT_EQ(handle.Text(kFailoverRemoteNode), "standby");

    // 2000000 days are 2,880,000,000 minutes, above the int limit of 2,147,483,647. The store must
    // notice this and return 0 instead of writing a wrapped number.
    settings.days = 2000000;
    EXPECT_EQ(StoreFailoverSettings(handle, settings), 0) << "a time past an int";
}

// An unknown type is a result of its own and not a failed load: the remaining fields are still
// filled. The choice is preset to kRunEvery to show that it is reset. Storing such settings
// replaces the file's type 4 by 0, so the unknown type does not survive a save.
TEST(FailoverSettings, AnUnknownRunTypeLoadsWithoutAChoiceAndStoresTheDefaults) {
    Handle handle = FailoverHandle();
    ASSERT_EQ(conf_set_int_field_by_const(handle, kFailoverRunType, 4), 1);
    ASSERT_EQ(conf_set_string_field_by_const(handle, kFailoverUser, "fo"), 1);
    FailoverSettings settings;
    settings.choice = kRunEvery;
    EXPECT_EQ(LoadFailoverSettings(handle, settings), FailoverLoadResult::kUnknownRunType);
    EXPECT_EQ(settings.choice, kRunChoiceNone);
    EXPECT_EQ(settings.user, "fo") << "the other fields are stored";
    ASSERT_EQ(StoreFailoverSettings(handle, settings), 1);
    EXPECT_EQ(handle.Int(kFailoverRunOption), 10);
    EXPECT_EQ(handle.Int(kFailoverRunType), 0);
    EXPECT_EQ(handle.Bool(kFailoverOnDemand), 0);
}

TEST(EraserSettings, DefaultsAndRoundTrip) {
    Handle handle({{get_ServerConfFileTable(), get_Num_ServerConfFile()}});
    EraserSettings settings;
    ASSERT_EQ(LoadEraserSettings(handle, settings), 1);
    EXPECT_EQ(settings.scanFrequency, 360);
    EXPECT_EQ(settings.reportCleanup, 60);
    // The values go in by position, the scan frequency first and the report cleanup second.
    // kEraserFieldMax itself must still be storable.
    settings = {kEraserFieldMax, 5};
    ASSERT_EQ(StoreEraserSettings(handle, settings), 1);
    EXPECT_EQ(handle.Int(kEraserScanFrequency), kEraserFieldMax);
    EXPECT_EQ(handle.Int(kEraserReportCleanup), 5);
}

// Returns the answer as a string of its own; as a temporary it lives until the call that reads its
// c_str() has returned.
std::string Answer(const detail_fixture::DetailBuffer& buffer) {
    return buffer.Text();
}

TEST(InternalJobDetail, StateAndMessageFromAnAnswer) {
    {
        detail_fixture::DetailBuffer buffer;
        // State 8 must come out as "Hold", and the two message lines are joined by "\r\n" with
        // none after the last.
        buffer.Int(kQueryFieldState, 8).Lines(kQueryFieldExitMessage, {"first", "second"});
        InternalJobDetail detail;
        ASSERT_EQ(ReadInternalJobDetail(Answer(buffer).c_str(), detail), 1);
        EXPECT_EQ(detail.state, 8);
        EXPECT_EQ(detail.stateText, "Hold");
        EXPECT_EQ(detail.message, "first\r\nsecond");
    }
    {
        // No exit message: empty, not an error, and never the last answer's.
        detail_fixture::DetailBuffer buffer;
        buffer.Int(kQueryFieldState, 2);
        InternalJobDetail detail;
        detail.message = "earlier";
        ASSERT_EQ(ReadInternalJobDetail(Answer(buffer).c_str(), detail), 1);
        EXPECT_EQ(detail.stateText, "Running");
        EXPECT_EQ(detail.message, "");
    }
    InternalJobDetail detail;
    EXPECT_EQ(ReadInternalJobDetail(nullptr, detail), 0);
}

// One command becomes two entries, first the running instance, named with "active_" before the
// job's name, then the job itself. Both carry the same group and the same time, written as decimal
// digits.
TEST(InternalJobControl, HoldCarriesTheTimeAndContinueNothing) {
    std::vector<ControlEntry> hold =
        InternalJobControlEntries(kEraserJobName, kControlHold, 1700000000);
    ASSERT_EQ(hold.size(), 2u);
    EXPECT_EQ(hold[0].jobId, "active_eraser");
    EXPECT_EQ(hold[1].jobId, "eraser");
    for (const ControlEntry& entry : hold) {
        EXPECT_EQ(entry.group, kControlHold);
        EXPECT_EQ(entry.parameter, "1700000000");
    }
    // A time of zero is still sent as "0"; an empty parameter is what a continue carries.
    EXPECT_EQ(InternalJobControlEntries(kEraserJobName, kControlHold, 0)[1].parameter, "0");
    for (const ControlEntry& entry :
         InternalJobControlEntries(kEraserJobName, kControlContinue, 1700000000)) {
        EXPECT_EQ(entry.group, kControlContinue);
        EXPECT_TRUE(entry.parameter.empty());
    }
}

// End() takes whether the poll succeeded and whether the connection is up. Success keeps the gate
// open even with the second flag false, and so does a failure on a live connection. Only failure
// and no connection together shut it, and Begin() refuses from then on.
TEST(JobPollGate, OnePollAtATimeAndNoneAfterADisconnect) {
    JobPollGate gate;
    ASSERT_TRUE(gate.Begin());
    EXPECT_FALSE(gate.Begin()) << "a nested poll is refused";
    gate.End(true, false);
    ASSERT_TRUE(gate.Begin());
    gate.End(false, true);
    ASSERT_TRUE(gate.Begin()) << "a failure while connected polls again";
    gate.End(false, false);
    EXPECT_TRUE(gate.IsShut());
    EXPECT_FALSE(gate.Begin()) << "the connection is down: polling stops";
}

}  // namespace
