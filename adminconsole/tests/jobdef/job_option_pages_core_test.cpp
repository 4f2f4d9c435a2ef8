// The keys of the Snapshot, Rollback, Advanced, Execution, Purge Policy and
// Links pages over a job's handle, their mappings and gates, and the
// transfer progress panel's texts and bar values from detail records,
// without a display.
#include <gtest/gtest.h>

#include <climits>

#include "core/jobdef/job_option_pages.h"
#include "core/joblists/detail_doc.h"
#include "core/joblists/transfer_progress.h"
#include "core/shell/stringu.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"

namespace {

// Each test starts from a document loaded without a buffer, which leaves the key table's defaults
// in place. The handle belongs to the document's context, so tests do not free it.
class OptionPagesTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
        handle_ = doc_.m_context->GetHandle();
    }
    // Reads a key of either type: the integer getter is tried first, then the boolean one. The
    // starting value -99 is one that no test here expects, so a key neither getter can read shows
    // up as a mismatch.
    int Int(int32_t key) {
        int32_t value = -99;
        if (!conf_get_int_field_by_const(handle_, key, &value))
            conf_get_bool_field_by_const(handle_, key, &value);
        return value;
    }
    // Keeps a failed read, "(unread)", apart from a null string, which reads as empty.
    CString Text(int32_t key) {
        char* text = nullptr;
        if (!conf_get_string_field_by_const(handle_, key, &text)) return "(unread)";
        return CStringU(text != nullptr ? text : "");
    }
    void SetInt(int32_t key, int value) {
        ASSERT_TRUE(conf_set_int_field_by_const(handle_, key, value));
    }
    CReplicationDoc doc_;
    conf_handle* handle_ = nullptr;
};

// Takes each page's keys through its value struct and back without an edit. Opening a page and
// pressing OK must not change a job, so the integers and flags read before and after have to be
// equal.
TEST_F(OptionPagesTest, KeyTableDefaultsShowAndWriteBackUnchanged) {
    const int32_t keys[] = {kKeyListSource,         kKeyUdlStyle,
                            kKeyUseUdlOnTarget,     kKeyCenterSnapshotCpu,
                            kKeySkipSnapshot,       kKeyRollbackEnabled,
                            kKeyRollbackPurgeAfter, kKeyWanConnectTimeout,
                            kKeyLanSendTimeout,     kKeySatelliteInfoPort,
                            kKeySatelliteDataPort,  kKeyUseAlternatePorts,
                            kKeyPreCommandsTimeout, kKeyPostCommandsTimeout,
                            kKeyPurgeAbort,         kKeyPurgeError,
                            kKeyPurgeSuccess,       kKeyLinksToFiles,
                            kKeyLinksToDirectories, kKeyFollowDirectoryLinks};
    std::vector<int> before;
    // Values are gathered in the order of the key array, so the position of a difference in the
    // two vectors tells which key changed.
    for (int32_t key : keys) before.push_back(Int(key));

    SnapshotKeys snapshot;
    ASSERT_TRUE(ReadSnapshotKeys(handle_, snapshot));
    EXPECT_EQ(snapshot.useUdlOnTarget, 1);
    RollbackValues rollback;
    ASSERT_TRUE(ReadRollbackKeys(handle_, rollback));
    EXPECT_EQ(rollback.days, 7);
    AdvancedValues advanced;
    ASSERT_TRUE(ReadAdvancedKeys(handle_, advanced));
    EXPECT_EQ(advanced.wanSend, 60);
    EXPECT_EQ(advanced.infoPort, 2837);
    EXPECT_EQ(advanced.dataPort, 5745);
    ExecutionValues execution;
    ASSERT_TRUE(ReadExecutionKeys(handle_, execution));
    // The default time-out counts as unchecked. An unchecked time-out is written as 0, so the
    // later comparison also proves that the default is 0.
    EXPECT_FALSE(execution.usePreTimeout);
    PurgeValues purge;
    ASSERT_TRUE(ReadPurgeKeys(handle_, purge));
    // The purge defaults are times, not the special values: 10080 minutes show as 7 days, 4320 as
    // 3 and 1440 as 1.
    EXPECT_EQ(purge[kPurgeGroupError].choice, kPurgeAfter);
    EXPECT_EQ(purge[kPurgeGroupError].days, 7);
    EXPECT_EQ(purge[kPurgeGroupAbort].days, 3);
    EXPECT_EQ(purge[kPurgeGroupSuccess].days, 1);
    LinksValues links;
    // FALSE means that both ends are on the same platform. With TRUE, links kept as links would be
    // read as copies, and the write below could then change the job.
    ASSERT_TRUE(ReadLinksKeys(handle_, FALSE, links));

    ASSERT_TRUE(WriteSnapshotKeys(handle_, snapshot));
    ASSERT_TRUE(WriteRollbackKeys(handle_, rollback));
    ASSERT_TRUE(WriteAdvancedKeys(handle_, advanced));
    ASSERT_TRUE(WriteExecutionKeys(handle_, execution));
    ASSERT_TRUE(WritePurgeKeys(handle_, purge));
    ASSERT_TRUE(WriteLinksKeys(handle_, links));
    std::vector<int> after;
    for (int32_t key : keys) after.push_back(Int(key));
    EXPECT_EQ(after, before);
}

// One stored number carries both method and origin: 0 is File System, and 1 to 4 are a list from
// the console, from the center at submission, from the center at run time and from the edge at run
// time. Style 1 turns a list into a pre-sorted one, provided the gate is open. Each case goes from
// keys to choice and back.
TEST(SnapshotChoice, MethodAndOriginFromListSourceAndStyleAndBack) {
    struct Case {
        int listSource, udlStyle;
        BOOL sortedGate;
        int method, origin;
        int listSourceBack, udlStyleBack;
    };
    // Not every pair comes back as it was. 0/1 returns as 0/0, because style has no meaning
    // without a list, while 4/1 becomes pre-sorted from the edge at run time and returns
    // unchanged.
    const Case cases[] = {
        {0, 0, TRUE, kMethodFileSystem, kOriginConsole, 0, 0},
        {0, 1, TRUE, kMethodFileSystem, kOriginConsole, 0, 0},
        {1, 0, TRUE, kMethodUserList, kOriginConsole, 1, 0},
        {3, 0, TRUE, kMethodUserList, kOriginCenterRuntime, 3, 0},
        {4, 1, TRUE, kMethodPreSorted, kOriginEdgeRuntime, 4, 1},
        // A center older than 2.019 has no sorted lists: OK writes style 0.
        {2, 1, FALSE, kMethodUserList, kOriginCenterSubmit, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.listSource << "/" << c.udlStyle);
        SnapshotChoice choice = SnapshotChoiceFromKeys(c.listSource, c.udlStyle, c.sortedGate);
        EXPECT_EQ(choice.method, c.method);
        EXPECT_EQ(choice.origin, c.origin);
        // Starting at -1, which no case expects, exposes an output that the function leaves unset.
        int listSource = -1, udlStyle = -1;
        SnapshotKeysFromChoice(choice, listSource, udlStyle);
        EXPECT_EQ(listSource, c.listSourceBack);
        EXPECT_EQ(udlStyle, c.udlStyleBack);
    }
    // Choosing File System keeps the origin out of List Source.
    int listSource = -1, udlStyle = -1;
    SnapshotKeysFromChoice({kMethodFileSystem, kOriginEdgeRuntime}, listSource, udlStyle);
    EXPECT_EQ(listSource, 0);
}

// Starts with both version gates closed, then turns the job into a download to see which controls
// depend on the direction.
TEST(SnapshotChoice, EnablingByMethodGatesAndConnection) {
    SnapshotFacts facts;
    facts.sortedListGate = FALSE;
    facts.skipSnapshotGate = FALSE;
    SnapshotEnabling fileSystem = SnapshotEnablingFor(kMethodFileSystem, facts);
    EXPECT_FALSE(fileSystem.listNameWritable);
    EXPECT_FALSE(fileSystem.origins);
    EXPECT_FALSE(fileSystem.preSortedChecks);
    EXPECT_FALSE(fileSystem.preSortedMethod);
    EXPECT_FALSE(fileSystem.skipSnapshot);
    SnapshotEnabling list = SnapshotEnablingFor(kMethodUserList, facts);
    EXPECT_TRUE(list.origins);
    EXPECT_FALSE(list.edgeOrigin);
    EXPECT_FALSE(list.preSortedChecks);
    // The sorted list gate is still closed here, yet the pre-sorted checks are enabled: they
    // follow the chosen method, while the gate governs whether that method is offered.
    facts.download = TRUE;
    EXPECT_TRUE(SnapshotEnablingFor(kMethodPreSorted, facts).edgeOrigin);
    EXPECT_TRUE(SnapshotEnablingFor(kMethodPreSorted, facts).preSortedChecks);

    // The answer has three values. The console's own files can be browsed without a connection,
    // the center's cannot; a false first argument gives 0 even when connected; and -1 reports an
    // origin outside the known ones, here 7.
    EXPECT_EQ(SnapshotBrowseEnabled(true, kOriginConsole, FALSE), 1);
    EXPECT_EQ(SnapshotBrowseEnabled(true, kOriginCenterSubmit, FALSE), 0);
    EXPECT_EQ(SnapshotBrowseEnabled(true, kOriginEdgeRuntime, TRUE), 1);
    EXPECT_EQ(SnapshotBrowseEnabled(false, kOriginCenterRuntime, TRUE), 0);
    EXPECT_EQ(SnapshotBrowseEnabled(true, 7, TRUE), -1);
}

// Retention is kept in minutes and shown in three boxes: 90 becomes 0 days, 1 hour, 30 minutes and
// is written as 90 again.
TEST_F(OptionPagesTest, RollbackRetentionSplitsIntoDaysHoursMinutes) {
    struct Case {
        int stored;
        int days, hours, minutes;
        int written;
    };
    // A stored -1 reads as zero in all boxes and is therefore written back as 0, not -1. The last
    // case is 10000 days of 1440 minutes plus one minute, so the days box is not limited to a
    // year.
    const Case cases[] = {
        {10080, 7, 0, 0, 10080},           {90, 0, 1, 30, 90}, {0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0},
        {14400001, 10000, 0, 1, 14400001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SetInt(kKeyRollbackPurgeAfter, c.stored);
        RollbackValues values;
        ASSERT_TRUE(ReadRollbackKeys(handle_, values));
        EXPECT_EQ(values.days, c.days);
        EXPECT_EQ(values.hours, c.hours);
        EXPECT_EQ(values.minutes, c.minutes);
        ASSERT_TRUE(WriteRollbackKeys(handle_, values));
        EXPECT_EQ(Int(kKeyRollbackPurgeAfter), c.written);
    }
}

// Zero and negative time-outs both show as an unchecked box. The stored -5 is then written back as
// 0, since a cleared check does not keep the old number.
TEST_F(OptionPagesTest, ExecutionTimeoutsFollowTheirChecksAndTextsSurviveUtf8) {
    SetInt(kKeyPreCommandsTimeout, 0);
    SetInt(kKeyPostCommandsTimeout, -5);
    // The two escaped bytes are the UTF-8 form of U+00FC, so the text read must hold that one
    // character and not two.
    ASSERT_TRUE(
        conf_set_string_field_by_const(handle_, kKeyPreLocalCommand, "/opt/b\xc3\xbcro/pre.sh"));
    ExecutionValues values;
    ASSERT_TRUE(ReadExecutionKeys(handle_, values));
    EXPECT_FALSE(values.usePreTimeout);
    EXPECT_FALSE(values.usePostTimeout);
    EXPECT_EQ(values.preLocalCommand, CString(L"/opt/b\u00fcro/pre.sh"));

    values.usePreTimeout = 1;
    values.preTimeout = 30;
    // Two characters of three UTF-8 bytes each, together with quotes, a semicolon and a dollar
    // sign: the parameter is stored as plain text, and none of it may be escaped or cut.
    values.postRemoteParameter = L"--name=\u65e5\u672c \"quoted; $(not run)\"";
    ASSERT_TRUE(WriteExecutionKeys(handle_, values));
    EXPECT_EQ(Int(kKeyPreCommandsTimeout), 30);
    EXPECT_EQ(Int(kKeyPostCommandsTimeout), 0);
    EXPECT_EQ(Text(kKeyPostRemoteParameter), values.postRemoteParameter);

    // A cleared check writes 0 whatever its edit holds.
    values.usePreTimeout = 0;
    values.preTimeout = 120;
    ASSERT_TRUE(WriteExecutionKeys(handle_, values));
    EXPECT_EQ(Int(kKeyPreCommandsTimeout), 0);
}

// The sign of the number selects the choice: -1 is never, 0 the server's default, and a positive
// number a time. 1501 splits into 1440 + 60 + 1, that is one day, one hour and one minute. Each
// case also converts back to its own minutes.
TEST_F(OptionPagesTest, PurgeMinutesMapToTheThreeChoices) {
    struct Case {
        int minutes;
        int choice, days, hours, mins;
    };
    const Case cases[] = {
        {-1, kPurgeNever, 0, 0, 0},           {0, kPurgeServerDefault, 0, 0, 0},
        {10080, kPurgeAfter, 7, 0, 0},        {1501, kPurgeAfter, 1, 1, 1},
        {14400000, kPurgeAfter, 10000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        PurgePolicy policy = PurgePolicyFromMinutes(c.minutes);
        EXPECT_EQ(policy.choice, c.choice);
        EXPECT_EQ(policy.days, c.days);
        EXPECT_EQ(policy.hours, c.hours);
        EXPECT_EQ(policy.minutes, c.mins);
        EXPECT_EQ(PurgeMinutesOf(policy), c.minutes);
    }
    SetInt(kKeyPurgeSuccess, 0);
    SetInt(kKeyPurgeError, -1);
    PurgeValues values;
    ASSERT_TRUE(ReadPurgeKeys(handle_, values));
    EXPECT_EQ(values[kPurgeGroupSuccess].choice, kPurgeServerDefault);
    EXPECT_EQ(values[kPurgeGroupError].choice, kPurgeNever);
    // The members are choice, days, hours and minutes, so this stores 2 * 1440 = 2880. The other
    // two groups must pass through the write with their special values intact.
    values[kPurgeGroupAbort] = {kPurgeAfter, 2, 0, 0};
    ASSERT_TRUE(WritePurgeKeys(handle_, values));
    EXPECT_EQ(Int(kKeyPurgeAbort), 2880);
    EXPECT_EQ(Int(kKeyPurgeError), -1);
    EXPECT_EQ(Int(kKeyPurgeSuccess), 0);
}

// A time of zero is an error only for a group set to "after"; the value-initialized groups are all
// zero and still pass. Groups are searched in a fixed order with Abort before Error, whichever was
// set first.
TEST(PurgeChecks, OnlyTheFirstZeroGroupIsReported) {
    PurgeValues values{};
    EXPECT_EQ(FirstZeroPurgeGroup(values), -1);
    values[kPurgeGroupError] = {kPurgeAfter, 0, 0, 0};
    EXPECT_EQ(FirstZeroPurgeGroup(values), kPurgeGroupError);
    values[kPurgeGroupAbort] = {kPurgeAfter, 0, 0, 0};
    EXPECT_EQ(FirstZeroPurgeGroup(values), kPurgeGroupAbort);
    EXPECT_EQ(ZeroPurgeMessage(kPurgeGroupAbort), "'Abort Purge Policy' cannot be 0");
    EXPECT_EQ(ZeroPurgeMessage(kPurgeGroupError), "'Error Purge Policy' cannot be 0");
    EXPECT_EQ(ZeroPurgeMessage(kPurgeGroupSuccess), "'Success Purge Policy' cannot be 0");
    // Two ways out of the error: a single minute makes Abort's time non-zero, and Never takes
    // Error out of the check although its time is still 0.
    values[kPurgeGroupAbort].minutes = 1;
    values[kPurgeGroupError].choice = kPurgeNever;
    EXPECT_EQ(FirstZeroPurgeGroup(values), -1);
}

// The conversion happens in the values, not in the handle, so the second read still finds the
// stored links. Writing the converted values does change the job: links become copies once OK is
// pressed across platforms.
TEST_F(OptionPagesTest, LinksKeptAsLinksShowAsCopiesAcrossPlatforms) {
    SetInt(kKeyLinksToFiles, kLinkCreate);
    SetInt(kKeyLinksToDirectories, kLinkCreate);
    LinksValues mixed;
    ASSERT_TRUE(ReadLinksKeys(handle_, TRUE, mixed));
    EXPECT_EQ(mixed.files, kLinkCopy);
    EXPECT_EQ(mixed.directories, kLinkCopy);
    LinksValues same;
    ASSERT_TRUE(ReadLinksKeys(handle_, FALSE, same));
    EXPECT_EQ(same.files, kLinkCreate);
    ASSERT_TRUE(WriteLinksKeys(handle_, mixed));
    EXPECT_EQ(Int(kKeyLinksToFiles), kLinkCopy);
}

TEST(OptionPagesKeys, ReadsStopAtTheFirstKeyTheHandleLacks) {
    // A handle that knows only the first purge field read.
    const cf_key_def rows[] = {
        {1, "Purge", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
        {kKeyPurgeSuccess, "Purge Success", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr}};
    conf_handle* handle = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&handle));
    ASSERT_TRUE(conf_set_table(handle, rows, 2));
    PurgeValues values{};
    // A marker in a group that is reached after the failure; it has to survive, as does the list
    // name below.
    values[kPurgeGroupAbort].days = 42;
    EXPECT_FALSE(ReadPurgeKeys(handle, values));
    EXPECT_EQ(values[kPurgeGroupSuccess].hours, 1);
    EXPECT_EQ(values[kPurgeGroupAbort].days, 42);
    SnapshotKeys snapshot;
    snapshot.listName = "kept";
    EXPECT_FALSE(ReadSnapshotKeys(handle, snapshot));
    EXPECT_EQ(snapshot.listName, "kept");
    // Writing to a handle without the keys must report failure too, not pass silently.
    EXPECT_FALSE(WriteRollbackKeys(handle, RollbackValues{}));
    conf_free_handle(&handle);
}

// Offline, or with no communication object at all, the ports are shown, as there is no controller
// version to rule them out. Connected, 2.016 is the first version that has them, so the cases
// stand on both sides of it.
TEST(AlternatePorts, FromVersion2016AndOffline) {
    struct Case {
        BOOL offline;
        double version;
        BOOL shown;
    };
    for (const Case& c : {Case{TRUE, 0, TRUE}, Case{FALSE, 2.015, FALSE}, Case{FALSE, 2.016, TRUE},
                          Case{FALSE, 2.027, TRUE}}) {
        CCommunication communication;
        communication.m_offline = c.offline;
        communication.m_remoteVersion = c.version;
        EXPECT_EQ(IsAlternatePortsVersion(&communication), c.shown) << c.version;
    }
    EXPECT_TRUE(IsAlternatePortsVersion(nullptr));
    // The default is checked as a usable port number, 1 to 65535, and not for one particular
    // value.
    EXPECT_GT(DefaultAlternatePort(), 0);
    EXPECT_LT(DefaultAlternatePort(), 65536);
}

// ---- Transfer progress ----

class TransferProgressTest : public ::testing::Test {
  protected:
    // Fills the per-stream lists but leaves the stream count alone, so that a test can make the
    // count and the list lengths disagree.
    void Streams(std::vector<int> files, std::vector<int> copied, std::vector<int> failed,
                 std::vector<int> states) {
        record_.m_filesPerStream = std::move(files);
        record_.m_copiedFilesPerStream = std::move(copied);
        record_.m_failedFilesPerStream = std::move(failed);
        record_.m_streamStates = std::move(states);
    }
    CDetailDoc record_;
};

// With totals of 0 the percentages would divide by zero; they have to come out as "0%", and the
// bar gets an empty range.
TEST_F(TransferProgressTest, NoStreamsAndZeroTotalsShowZeroEverywhere) {
    record_.m_actualStreams = 0;
    record_.m_bytesTransferred = "0";
    record_.m_bytesToTransfer = "0";
    TransferProgress progress = TransferProgressOf(record_);
    EXPECT_TRUE(progress.rows.empty());
    EXPECT_EQ(progress.titleLine, "Number of concurrent transfers 0");
    EXPECT_EQ(progress.bytesPercent, "0%");
    EXPECT_EQ(progress.filesPercent, "0%");
    EXPECT_EQ(progress.filesLine, "Total 0 files out of 0");
    EXPECT_EQ(progress.bytesLine, "Total 0 bytes out of 0 bytes");
    EXPECT_EQ(progress.bytesBar.range, 0);
}

TEST_F(TransferProgressTest, RowsCarryStateWordsCountsAndCappedPercent) {
    record_.m_actualStreams = 3;
    record_.m_transferredFiles = 1;
    record_.m_sourceFilesToReplicate = 3;
    // Percent is copied plus failed over files: the first stream gives (5 + 0) / 10 = 50, the
    // second (4 + 3) / 4 = 175, cut to 100, and the third has no files and gives 0. State 7 is
    // outside the known words.
    Streams({10, 4, 0}, {5, 4, 0}, {0, 3, 0}, {1, 2, 7});
    record_.m_sourceFileNames = CStringArray();
    for (const char* name : {"/a/one", "/a/two", "/a/three"}) record_.m_sourceFileNames.Add(name);
    TransferProgress progress = TransferProgressOf(record_);
    ASSERT_EQ(progress.rows.size(), 3u);
    EXPECT_EQ(progress.rows[0].number, "1");
    EXPECT_EQ(progress.rows[0].state, "Working");
    EXPECT_EQ(progress.rows[0].percent, "  50%");
    EXPECT_EQ(progress.rows[1].state, "Completed");
    // Copied and failed beyond the stream's files: capped, padded to four.
    EXPECT_EQ(progress.rows[1].percent, " 100%");
    EXPECT_EQ(progress.rows[2].state, "Unknown");
    EXPECT_EQ(progress.rows[2].percent, "   0%");
    EXPECT_EQ(progress.rows[2].currentFile, "/a/three");
    // One file of three is 33.3 percent; text and bar position both drop the fraction.
    EXPECT_EQ(progress.filesPercent, "33%");
    EXPECT_EQ(progress.filesPosition, 33);
    for (int state : {0, 3, -1, 4})
        EXPECT_EQ(StreamStateWord(state), state == 0 ? "Idle" : state == 3 ? "Failed" : "Unknown");
}

// The count says three streams, but the lists are shorter. A missing number counts as 0, which for
// a state means "Idle", and a missing file name is empty, so no list is read past its end.
TEST_F(TransferProgressTest, AShortRecordShowsEmptyTextsAndZeroes) {
    record_.m_actualStreams = 3;
    Streams({8}, {2}, {}, {1, 1});
    record_.m_sourceFileNames.Add("/only/one");
    TransferProgress progress = TransferProgressOf(record_);
    ASSERT_EQ(progress.rows.size(), 3u);
    EXPECT_EQ(progress.rows[0].files, "8");
    EXPECT_EQ(progress.rows[0].failed, "0");
    EXPECT_EQ(progress.rows[1].currentFile, "");
    EXPECT_EQ(progress.rows[2].files, "0");
    EXPECT_EQ(progress.rows[2].state, "Idle");
    EXPECT_EQ(progress.rows[2].percent, "   0%");
}

// A bar takes int values, so big totals are divided by a unit. The first two cases sit on either
// side of the step: 2147483645 is used as it is, while 2147483646 is divided by 10000 and gives
// 214748.
TEST_F(TransferProgressTest, ByteBarsStayInRangeForHugeTotals) {
    struct Case {
        int64_t done, total;
        int64_t unit;
        int range, position;
    };
    const int64_t fiveGb = int64_t{5} << 30;
    // Dividing this total by 10000 gives 2^31, one more than an int can hold, so the unit must
    // grow to 100000. The 64-bit type in both constants is needed because the shifts would
    // overflow an int.
    const int64_t bound = (int64_t{1} << 31) * 10000;
    // INT64_MAX needs a unit of 10000000000: a tenth of that would still leave over nine billion.
    // In the last case 500 done out of 100 is held at 100, so the position stays within the range.
    const Case cases[] = {
        {100, 2147483645, 1, 2147483645, 100},
        {0, 2147483646, 10000, 214748, 0},
        {fiveGb / 2, fiveGb, 10000, static_cast<int>(fiveGb / 10000),
         static_cast<int>(fiveGb / 2 / 10000)},
        {bound, bound, 100000, static_cast<int>(bound / 100000), static_cast<int>(bound / 100000)},
        {0, INT64_MAX, 10000000000, static_cast<int>(INT64_MAX / 10000000000), 0},
        {500, 100, 1, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        ByteBar bar = ByteBarFor(c.done, c.total);
        EXPECT_EQ(bar.unit, c.unit);
        EXPECT_EQ(bar.range, c.range);
        EXPECT_EQ(bar.position, c.position);
        EXPECT_GE(bar.range, 0);
    }
    // The record keeps byte counts as text. The cast matches %lld, since int64_t may be a plain
    // long.
    record_.m_bytesTransferred = CString::Format("%lld", static_cast<long long>(fiveGb / 2));
    record_.m_bytesToTransfer = CString::Format("%lld", static_cast<long long>(fiveGb));
    TransferProgress progress = TransferProgressOf(record_);
    EXPECT_EQ(progress.bytesLine, "Total 2.500 GB out of 5.000 GB");
    EXPECT_EQ(progress.bytesPercent, "50%");
    // A negative count is shown as nothing done.
    record_.m_bytesTransferred = "-7";
    EXPECT_EQ(TransferProgressOf(record_).bytesPercent, "0%");
}

}  // namespace
