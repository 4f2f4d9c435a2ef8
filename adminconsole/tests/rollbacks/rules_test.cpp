// The rollback windows' rules without a display: the rollback point text
// both ways, the sheet's pages by mode, and the fields the General and
// Execution pages read and write in each case.
#include "core/rollbacks/rules.h"

#include <gtest/gtest.h>

#include <string>

#include "conf_keys.h"
#include "jobdef/conf_handle_object.h"
#include "plantables.h"

namespace {

using conftest::Text;

// Reads a field as an integer and, when that fails, as a boolean, so the tests need not know the
// type of a key. If neither read succeeds the result is -99, which differs from the -1 that stands
// for no priority.
int Int(conf_handle* handle, int32_t key) {
    int32_t value = -99;
    if (!conf_get_int_field_by_const(handle, key, &value))
        conf_get_bool_field_by_const(handle, key, &value);
    return value;
}
// The relative text uses the plural fields days, hours and minutes, the absolute one the singular
// day to minute. Day 7, month 3, year 2026 at 9:05 gives 07 03 2026 09 05 and then 00 for the
// seconds, 14 digits in all. The all-recorded point is a fixed text that ignores the same filled
// fields, and a kind that is none of the three, here 7, gives an empty text.
TEST(RollbackPoint, BuildsEachKind) {
    RollbackPointFields fields;
    fields.hours = 2;
    fields.minutes = 30;
    EXPECT_EQ(BuildRollbackTime(kRollbackRelative, fields), "-00 days 02 hours 30 minutes");
    fields = {};
    fields.day = 7;
    fields.month = 3;
    fields.year = 2026;
    fields.hour = 9;
    fields.minute = 5;
    EXPECT_EQ(BuildRollbackTime(kRollbackAbsolute, fields), "07032026090500");
    EXPECT_EQ(BuildRollbackTime(kRollbackAbsolute, fields).length(), 14u);
    EXPECT_EQ(BuildRollbackTime(kRollbackAllRecorded, fields), "01012000000000");
    EXPECT_EQ(BuildRollbackTime(7, fields), "");
}

TEST(RollbackPoint, ParsesWhatItMatches) {
    // The kind passed in is the answer for a text that matches nothing, such as "later" or an
    // empty one. Digits alone are enough for the absolute kind, so "0703" and impossible dates are
    // still absolute but not complete. relativeFields counts the numbers found: "-5 days" gives 1,
    // the full text 3.
    const struct {
        const char* text;
        int kind;
        int relativeFields;
        bool complete;
    } cases[] = {
        {"01012000000000", kRollbackAllRecorded, 0, false},
        {"-00 days 02 hours 30 minutes", kRollbackRelative, 3, false},
        {"-5 days", kRollbackRelative, 1, false},
        {"07032026090512", kRollbackAbsolute, 0, true},
        {"0703", kRollbackAbsolute, 0, false},
        {"13132026090500", kRollbackAbsolute, 0, false},  // month 13
        {"07032026240000", kRollbackAbsolute, 0, false},  // hour 24
        {"30022024100000", kRollbackAbsolute, 0, false},  // 30 February
        {"later", kRollbackAllRecorded, 0, false},
        {"", kRollbackAllRecorded, 0, false},
    };
    for (const auto& c : cases) {
        RollbackPointFields fields;
        fields.days = 9;  // a field the text does not name keeps its value
        RollbackPointParse parsed = ParseRollbackTime(c.text, kRollbackAllRecorded, fields);
        EXPECT_EQ(parsed.kind, c.kind) << c.text;
        EXPECT_EQ(parsed.relativeFields, c.relativeFields) << c.text;
        EXPECT_EQ(parsed.absoluteComplete, c.complete) << c.text;
        // The fields are made anew for each row, so a year of 2000 after the call means that an
        // incomplete or impossible date did not write part of itself into them. A caller has to
        // look at absoluteComplete before it uses the date.
        if (!c.complete) {
            EXPECT_EQ(fields.year, 2000) << "the pickers keep their time: " << c.text;
        }
    }
    // One object goes through both parses, so the second has to overwrite whatever the first left.
    // The trailing 12 seconds of the text have no place among the five fields compared.
    RollbackPointFields fields;
    ParseRollbackTime("-5 days", kRollbackAllRecorded, fields);
    EXPECT_EQ(fields.days, 5);
    ParseRollbackTime("07032026090512", kRollbackAllRecorded, fields);
    EXPECT_EQ((std::vector<int>{fields.day, fields.month, fields.year, fields.hour, fields.minute}),
              (std::vector<int>{7, 3, 2026, 9, 5}));
    // The fallback differs from the one in the table, which shows that an empty text returns the
    // caller's kind and not a fixed one.
    EXPECT_EQ(ParseRollbackTime("", kRollbackRelative, fields).kind, kRollbackRelative);
}

// Pages, help ids and tab titles by mode; the trace and metabase pages
// only when their flags are set.
TEST(RollbackSheet, PagesByMode) {
    using P = RollbackPage;
    using M = RollbackSheetMode;
    // The expected ids belong to the pair of mode and page, not to the page alone: edge execution
    // has 133 in a distribution and 122 in an override. The override row also sets trace and still
    // expects no trace page.
    const struct {
        M mode;
        bool trace, metabase;
        std::vector<P> pages;
        std::vector<int> help;
    } cases[] = {
        {M::Replication,
         false,
         false,
         {P::General, P::CenterExecution, P::CenterExit, P::Purge},
         {121, 122, 123, 126}},
        {M::Replication,
         true,
         true,
         {P::General, P::Trace, P::CenterExecution, P::CenterExit, P::Purge, P::Metabase},
         {121, 0, 122, 123, 126, 127}},
        {M::Distribution,
         true,
         false,
         {P::General, P::Trace, P::CenterExecution, P::EdgeExecution, P::CenterExit, P::EdgeExit,
          P::Purge},
         {131, 0, 133, 133, 123, 123, 126}},
        {M::Override, true, false, {P::EdgeInfo, P::EdgeExecution, P::EdgeExit}, {135, 122, 123}},
    };
    for (const auto& c : cases) {
        std::vector<P> pages;
        std::vector<int> help;
        for (const RollbackPageEntry& entry : RollbackSheetPages(c.mode, c.trace, c.metabase)) {
            pages.push_back(entry.page);
            help.push_back(entry.helpId);
        }
        // The rows have no name, so a failure prints the row's index, counted from 0.
        EXPECT_EQ(pages, c.pages) << &c - cases;
        EXPECT_EQ(help, c.help) << &c - cases;
    }
    // An entry may have a null title, in which case the page keeps its own caption. A std::string
    // must not be made from a null pointer, hence the "(own)" put in its place; here that is the
    // purge page.
    std::vector<std::string> titles;
    for (const RollbackPageEntry& entry : RollbackSheetPages(M::Distribution, false, false))
        titles.push_back(entry.title != nullptr ? entry.title : "(own)");
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Center Execution", "Edge Execution",
                                                "Center Exit", "Edge Exit", "(own)"}));
}

// The four cases: which configuration keys each reads and writes. The
// same constants 443 and 473 are timeouts in the distribution table and
// remote commands in the edge table.
TEST(RollbackExecution, KeysOfEachCase) {
    using C = RollbackExecutionCase;
    // The upload flag changes the command keys of a replication: 443, 444, 473 and 474 with it,
    // 441, 442, 471 and 472 without. The timeouts stay 475 and 445 in both. The last row is the
    // one that needs the distribution table, where the timeouts are 473 and 443.
    const struct {
        C which;
        bool upload;
        bool distributionTable;
        RollbackExecutionKeys keys;
    } cases[] = {
        {C::Replication, true, false, {475, 445, 443, 444, 473, 474}},
        {C::Replication, false, false, {475, 445, 441, 442, 471, 472}},
        {C::Override, false, false, {475, 445, 443, 444, 473, 474}},
        {C::DistributionEdge, false, false, {475, 445, 443, 444, 473, 474}},
        {C::DistributionCenter, false, true, {473, 443, 441, 442, 471, 472}},
    };
    for (const auto& c : cases) {
        const RollbackExecutionKeys keys = RollbackExecutionKeysFor(c.which, c.upload);
        // Comparing whole vectors makes a failure print all six numbers of both sides at once.
        EXPECT_EQ(
            (std::vector<int32_t>{keys.postTimeout, keys.preTimeout, keys.preCommand,
                                  keys.preParameters, keys.postCommand, keys.postParameters}),
            (std::vector<int32_t>{c.keys.postTimeout, c.keys.preTimeout, c.keys.preCommand,
                                  c.keys.preParameters, c.keys.postCommand, c.keys.postParameters}))
            << &c - cases;

        // The configuration has to be of the table that the keys were chosen for. Key 443 takes
        // "pre.sh" in an edge configuration but is the timeout before the command in a
        // distribution one, so a mismatch would aim a value at another field.
        CConfHandleObject object;
        ASSERT_TRUE(c.distributionTable ? object.InitSPRDRollBack(nullptr, FALSE)
                                        : object.InitRollBackEdge(nullptr, FALSE));
        RollbackExecutionValues values;
        values.preCommand = "pre.sh";
        values.preParameters = "-a";
        values.postCommand = "post.sh";
        values.postParameters = "-b";
        // The state of a timeout box has no key of its own; it is carried by the number. A checked
        // box with 30 stores 30, an unchecked one with 99 stores 0, and reading turns 30 back into
        // checked and 0 into unchecked. The 99 is therefore lost on saving.
        values.postTimeoutOn = 1;
        values.postTimeout = 30;
        values.preTimeoutOn = 0;
        values.preTimeout = 99;  // unchecked: saved as 0
        ASSERT_TRUE(WriteRollbackExecution(object.GetHandle(), keys, values)) << &c - cases;
        conf_handle* handle = object.GetHandle();
        EXPECT_EQ(Int(handle, keys.postTimeout), 30);
        EXPECT_EQ(Int(handle, keys.preTimeout), 0);
        EXPECT_EQ(Text(handle, keys.preCommand), "pre.sh");
        EXPECT_EQ(Text(handle, keys.postParameters), "-b");

        // Reading into a new object makes sure the values come from the configuration and are not
        // left over from the write.
        RollbackExecutionValues back;
        ASSERT_TRUE(ReadRollbackExecution(handle, keys, back));
        EXPECT_EQ(back.postTimeoutOn, 1);
        EXPECT_EQ(back.preTimeoutOn, 0);
        EXPECT_EQ(back.postCommand, "post.sh");
        EXPECT_EQ(back.preParameters, "-a");
    }
}

// The General page's saving: the connection timeout to the general edge
// settings, the rest to the job; run once writes Hold Until and Run
// Option 1, run immediately neither; no priority is -1.
TEST(RollbackGeneral, SaveWritesEachFieldWhereItBelongs) {
    CConfHandleObject edge, job;
    ASSERT_TRUE(edge.InitRollBackEdge(nullptr, FALSE));
    ASSERT_TRUE(job.InitSPRDRollBack(nullptr, FALSE));
    // The first handle receives the connection timeout, the second the other fields, and the flag
    // says whether the rollback has a success definition.
    RollbackGeneralHandles handles{edge.GetHandle(), job.GetHandle(), true};
    RollbackGeneralValues values;
    // The values are read before anything is changed, so the fields the test does not set are
    // written back as they were loaded.
    ASSERT_TRUE(ReadRollbackGeneral(handles, values));
    EXPECT_EQ(values.runOnce, 0);
    EXPECT_EQ(values.allRequired, 1) << "the table's default";

    // Saving "run immediately" must leave this option as it is, so the value from before the write
    // is what the test compares with later.
    const int runOptionBefore = Int(job.GetHandle(), PLANTABLES_RUN_OPTION);
    values.timeout = 45;
    values.allRequired = 0;
    values.minEdges = 3;
    values.syncPre = 1;
    // Priority 7 is kept in the values while its switch is off, and the job receives -1. The
    // second write turns the switch on without setting the number again and the job then gets the
    // 7.
    values.usePriority = 0;
    values.priority = 7;
    values.maxRetries = 12;
    ASSERT_EQ(WriteRollbackGeneral(handles, values), RollbackGeneralWrite::Written);
    EXPECT_EQ(Int(edge.GetHandle(), kRbGeneralConnectTimeout), 45);
    EXPECT_EQ(Int(job.GetHandle(), kDrbAllEdgesRequired), 0);
    EXPECT_EQ(Int(job.GetHandle(), kDrbMinimumNodes), 3);
    EXPECT_EQ(Int(job.GetHandle(), kDrbSyncBeforePre), 1);
    EXPECT_EQ(Int(job.GetHandle(), PLANTABLES_JOB_PRIORITY), -1);
    EXPECT_EQ(Int(job.GetHandle(), 10601), 12);
    EXPECT_EQ(Int(job.GetHandle(), PLANTABLES_HOLD_UNTIL), 0);
    EXPECT_EQ(Int(job.GetHandle(), PLANTABLES_RUN_OPTION), runOptionBefore);

    // The same handles and values are used again, so this also covers the change of a job already
    // saved as "run immediately".
    values.runOnce = 1;
    values.holdUntil = 1800000000;
    values.usePriority = 1;
    ASSERT_EQ(WriteRollbackGeneral(handles, values), RollbackGeneralWrite::Written);
    EXPECT_EQ(Int(job.GetHandle(), PLANTABLES_HOLD_UNTIL), 1800000000);
    EXPECT_EQ(Int(job.GetHandle(), PLANTABLES_RUN_OPTION), 1);
    EXPECT_EQ(Int(job.GetHandle(), PLANTABLES_JOB_PRIORITY), 7);

    RollbackGeneralValues back;
    ASSERT_TRUE(ReadRollbackGeneral(handles, back));
    EXPECT_EQ(back.runOnce, 1);
    EXPECT_EQ(back.usePriority, 1);
    EXPECT_EQ(back.timeout, 45);

    // A replication rollback keeps everything in its one configuration and
    // has no success definition.
    CConfHandleObject single;
    ASSERT_TRUE(single.InitRollBackEdge(nullptr, FALSE));
    // Both handles name the same configuration, so the timeout and the job fields must land side
    // by side in it. The flag is false here, as there is no success definition to save.
    RollbackGeneralHandles replication{single.GetHandle(), single.GetHandle(), false};
    ASSERT_EQ(WriteRollbackGeneral(replication, values), RollbackGeneralWrite::Written);
    EXPECT_EQ(Int(single.GetHandle(), kRbGeneralConnectTimeout), 45);
    EXPECT_EQ(Int(single.GetHandle(), PLANTABLES_HOLD_UNTIL), 1800000000);
    // The first argument is the run time, the second the present. The comparison is strict: 100
    // against 200 is past, while a run time equal to the present is not.
    EXPECT_TRUE(RunTimeInPast(100, 200));
    EXPECT_FALSE(RunTimeInPast(200, 200));
}

}  // namespace
