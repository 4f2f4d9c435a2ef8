// The host pages' rules without a display: the inquiry answer, the host
// list's operations and the scheduler settings in a server.conf handle.
#include "core/organizer/node_pages_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "core/organizer/rules.h"
#include "keytables.h"

namespace {

const char kSevenLines[] = "Linux 6.1\n/opt/vantorix\\\n2.021\n4\nx86_64\nlinux\n/opt/vantorix\n";

TEST(InquireAnswer, LinesAsTheTableSays) {
    struct Case {
        const char* name;
        std::string bytes;
        InquireParse result;
        const char* rootDir;
        const char* osName;
    };
    const Case cases[] = {
        {"seven lines", kSevenLines, InquireParse::kOk, "/opt/vantorix", "Unix"},
        {"one leading empty line", std::string("\n") + kSevenLines, InquireParse::kOk,
         "/opt/vantorix", "Unix"},
        {"two leading empty lines", std::string("\n\n") + kSevenLines, InquireParse::kEmptyLine, "",
         ""},
        {"six lines", "a\nb\nc\n4\ne\nf\n", InquireParse::kTooFewLines, "b", "Unix"},
        {"eight lines", std::string(kSevenLines) + "extra\n", InquireParse::kOk, "/opt/vantorix",
         "Unix"},
        {"no final line feed, CR LF ends", "a\r\nC:\\vx\\ \r\nc\r\n3\r\ne\r\nf\r\ng",
         InquireParse::kOk, "C:\\vx", "Windows 2000/XP"},
        {"empty line inside", "a\nb\n\n4\ne\nf\ng\n", InquireParse::kEmptyLine, "b", ""},
        {"not UTF-8", "a\n\xff\xfe\nc\n4\ne\nf\ng\n", InquireParse::kNotUtf8, "", ""},
        {"a line longer than 999 bytes stays one line",
         std::string(5000, 'x') + "\nb\nc\n5\ne\nf\ng\n", InquireParse::kOk, "b", "Unix"},
        {"format text is data", "%s%n%x\n%s\nc\n2\ne\n%n\ng\n", InquireParse::kOk, "%s",
         "Windows NT4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InquireAnswer answer;
        EXPECT_EQ(ParseInquireAnswer(c.bytes, answer), c.result);
        EXPECT_EQ(answer.rootDir, c.rootDir);
        EXPECT_EQ(answer.osName, c.osName);
    }
}

TEST(InquireAnswer, OsCodesAndHostType) {
    const std::pair<const char*, const char*> codes[] = {
        {"2", "Windows NT4"}, {"3x", "Windows 2000/XP"},
        {"4", "Unix"},        {"5", "Unix"},
        {"7", "N.A."},        {"1", "N.A."},
        {"", "N.A."},
    };
    for (const auto& [code, name] : codes) EXPECT_EQ(InquireOsName(code), name) << code;

    InquireAnswer answer;
    ASSERT_EQ(ParseInquireAnswer("Unix\n/r\n2.021\n5\nx\nlinux\n/r\n", answer), InquireParse::kOk);
    EXPECT_EQ(answer.osDetail, "linux");
    EXPECT_EQ(answer.j5RootDir, "/r");
    EXPECT_EQ(InquireHostType(answer, true, "Windows Server"), "Unix - linux");
    EXPECT_EQ(InquireHostType(answer, false, "Windows Server"), "Windows Server");
    EXPECT_EQ(InquireHostType(answer, false, ""), "Unix");
}

TEST(HostList, NewNamesAreNumberedRegardlessOfCase) {
    EXPECT_EQ(NextNewHostName({}), "New Host");
    EXPECT_EQ(NextNewHostName({"new host", "NEW HOST0"}), "New Host1");
    std::vector<CString> all{"New Host"};
    for (int i = 0; i < kHostNameNumbers; ++i) all.push_back(CString::Format("New Host%d", i));
    EXPECT_EQ(NextNewHostName(all), "");

    const std::vector<CString> names{"alpha", "Beta", "gamma"};
    EXPECT_TRUE(HostListHolds(names, -1, "BETA"));
    EXPECT_FALSE(HostListHolds(names, 1, "beta"));  // its own row is skipped
    EXPECT_TRUE(HostListHolds(names, 0, "Gamma"));
}

TEST(HostList, ImportTrimsSkipsBlanksAndRefusesBinary) {
    HostImport import = ReadHostImport("  web01 \n\n\t\nweb02\t\r\nbad:name\nlast");
    EXPECT_FALSE(import.binary);
    ASSERT_EQ(import.names.size(), 4u);
    EXPECT_EQ(import.names[0], "web01");
    EXPECT_EQ(import.names[1], "web02");
    EXPECT_FALSE(IsValidHostListName(import.names[2]));
    EXPECT_EQ(import.names[3], "last");
    for (const char* bad : {"a/b", "a\\b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", ""})
        EXPECT_FALSE(IsValidHostListName(bad)) << bad;
    EXPECT_TRUE(IsValidHostListName("web-01.example.com"));

    EXPECT_TRUE(ReadHostImport(std::string("web\0x\n", 6)).binary);
    EXPECT_TRUE(ReadHostImport("ok\n\xc3\x28\n").notUtf8);
}

TEST(HostList, ExportBytesAndMoves) {
    std::vector<CString> names{"alpha", CString::FromUTF8("b\xc3\xa9ta"), "gamma"};
    EXPECT_EQ(HostListBytes(names), "alpha\nb\xc3\xa9ta\ngamma\n");
    EXPECT_EQ(HostListBytes({}), "");

    EXPECT_EQ(MoveHostUp(names, 0), -1);
    EXPECT_EQ(MoveHostDown(names, 2), -1);
    EXPECT_EQ(MoveHostUp(names, 2), 1);
    EXPECT_EQ(names[1], "gamma");
    EXPECT_EQ(MoveHostDown(names, 0), 1);
    EXPECT_EQ(names[0], "gamma");
    EXPECT_EQ(names[1], "alpha");
}

TEST(SchedulerRules, PurgeConversionAndDaysOverflow) {
    PurgeRow row;
    ApplyPurgeValue(1500, row);
    EXPECT_EQ(row.never, 0);
    EXPECT_EQ(row.days, 1);
    EXPECT_EQ(row.hours, 1);
    EXPECT_EQ(row.minutes, 0);
    int32_t minutes = 0;
    ASSERT_TRUE(PurgeRowMinutes(row, minutes));
    EXPECT_EQ(minutes, 1500);

    PurgeRow kept{0, 3, 4, 5};
    ApplyPurgeValue(0, kept);  // 0 keeps the fields
    EXPECT_EQ(kept.days, 3);
    ApplyPurgeValue(-1, kept);
    EXPECT_EQ(kept.never, 1);
    ASSERT_TRUE(PurgeRowMinutes(kept, minutes));
    EXPECT_EQ(minutes, -1);  // whatever the greyed fields hold

    // 1,491,308 days and the rest fit; one day more passes 2147483646.
    PurgeRow largest{0, 1491308, 0, 0};
    ASSERT_TRUE(PurgeRowMinutes(largest, minutes));
    EXPECT_EQ(minutes, 1491308 * 1440);
    PurgeRow over{0, 1491309, 0, 0};
    EXPECT_FALSE(PurgeRowMinutes(over, minutes));
    PurgeRow huge{0, 2000000000, 0, 0};
    EXPECT_FALSE(PurgeRowMinutes(huge, minutes));
}

class SchedulerHandle : public ::testing::Test {
  protected:
    void SetUp() override { Reload(); }
    // A fresh handle over the same file text.
    void Reload() {
        if (handle_ != nullptr) conf_free_handle(&handle_);
        ASSERT_EQ(conf_allocate_handle(&handle_), 1);
        ASSERT_EQ(conf_set_table(handle_, get_ServerConfFileTable(), get_Num_ServerConfFile()), 1);
        std::string text =
            "[Vantorix Server]\nAllow new process creation=FALSE\nJobs Hash Table Size=77\n"
            "[Scheduler Active Server]\nStop All Jobs=TRUE\nScan Frequency=9\n"
            "[Scheduler Archive Server]\nSuccess Purge Policy=-1\nError Purge Policy=1500\n"
            "Abort Purge Policy=0\nWarning Purge Policy=99\n\xff";
        ASSERT_EQ(conf_read_buffer_to_handle(handle_, text.c_str()), 1);
    }
    void TearDown() override { conf_free_handle(&handle_); }
    int32_t Int(int key) {
        int32_t value = 0;
        EXPECT_EQ(conf_get_int_field_by_const(handle_, key, &value), 1);
        return value;
    }
    int32_t Bool(int key) {
        int32_t value = 0;
        EXPECT_EQ(conf_get_bool_field_by_const(handle_, key, &value), 1);
        return value;
    }
    conf_handle* handle_ = nullptr;
};

TEST_F(SchedulerHandle, MembersToHandleAndBackByVersion) {
    for (double version : {2.013, 2.014, 2.021}) {
        SCOPED_TRACE(version);
        Reload();
        SchedulerSettings s;
        ASSERT_EQ(LoadSchedulerSettings(handle_, version, s), 1);
        EXPECT_EQ(s.success.never, 1);
        EXPECT_EQ(s.error.days, 1);
        EXPECT_EQ(s.error.hours, 1);
        EXPECT_EQ(s.abort.never, 0);
        EXPECT_EQ(s.activeScan, 9);
        EXPECT_EQ(s.submitScan, 15);  // the table's default
        const bool actions = version >= 2.014;
        EXPECT_EQ(s.holdAllJobs, actions ? 1 : 0);
        EXPECT_EQ(s.preventNewProcesses, actions ? 1 : 0);

        s.submitScan = 30;
        s.holdAllJobs = 0;
        s.preventNewProcesses = 0;
        s.abort = PurgeRow{0, 0, 2, 5};
        ASSERT_EQ(StoreSchedulerSettings(handle_, version, s), 1);
        EXPECT_EQ(Int(31), 30);
        EXPECT_EQ(Int(106), -1);
        EXPECT_EQ(Int(104), 1500);
        EXPECT_EQ(Int(103), 125);
        EXPECT_EQ(Int(105), 99);  // not shown, kept
        EXPECT_EQ(Int(18), 77);   // another section, kept
        EXPECT_EQ(Bool(56), actions ? 0 : 1);
        EXPECT_EQ(Bool(17), actions ? 1 : 0);
    }
}

TEST_F(SchedulerHandle, APurgeThatDoesNotFitStoresNothingAfterIt) {
    SchedulerSettings s;
    ASSERT_EQ(LoadSchedulerSettings(handle_, 2.021, s), 1);
    s.error = PurgeRow{0, 1491309, 0, 0};
    s.submitScan = 44;
    EXPECT_EQ(StoreSchedulerSettings(handle_, 2.021, s), 0);
    EXPECT_EQ(Int(104), 1500);
    EXPECT_EQ(Int(31), 15);
}

TEST(SchedulerRules, ActionTextsAndAdminBox) {
    struct Case {
        int flags;
        double version;
        const char* text;
        bool preventEnabled;
        bool holdEnabled;
    };
    const Case cases[] = {
        {kComponentJ5Edge | kComponentSatellite, 2.014, "Prevent new Edge processes", true, true},
        {kComponentSatellite, 2.021, "Prevent new Satellite processes", true, true},
        {kComponentController, 2.014, "Prevent new Satellite processes", false, true},
        {kComponentJ5Center, 2.014, "", false, true},
        {kComponentSatellite, 2.013, "Enable new Satellite processes", false, false},
        {kComponentJ5Console, 2.013, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SchedActionTexts texts = SchedulerActionTexts(c.flags, c.version);
        EXPECT_EQ(texts.preventText, c.text);
        EXPECT_EQ(texts.preventEnabled, c.preventEnabled);
        EXPECT_EQ(texts.holdEnabled, c.holdEnabled);
    }
    EXPECT_TRUE(GroupAdminPrivEnabled(true, 2.021));
    EXPECT_FALSE(GroupAdminPrivEnabled(true, 2.02));
    EXPECT_FALSE(GroupAdminPrivEnabled(false, 2.03));
    EXPECT_EQ(GroupAdminPrivChecked("1"), 1);
    EXPECT_EQ(GroupAdminPrivChecked("10"), 0);
    EXPECT_EQ(GroupAdminPrivChecked(""), 0);
}

}  // namespace
