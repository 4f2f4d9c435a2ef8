// The keys of the job's Transfer, Trace, Performance, On Exit and
// permission pages and the rollback Trace page, and the rules of their
// controls, over real configuration handles without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf_keys.h"
#include "core/jobdef/exit_settings.h"
#include "core/jobdef/permission_keys.h"
#include "core/jobdef/transfer_page_keys.h"
#include "core/shell/key_io.h"
#include "core/shell/stringu.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"

namespace {

using conftest::Number;
using conftest::Text;

using Strings = std::vector<std::string>;

// Copies a null-terminated list into strings the tests can compare. The marker "(unread)" keeps a
// failed read apart from a key that is merely empty, which gives an empty result.
Strings List(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return {"(unread)"};
    Strings out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

// Turns the console's string arrays into UTF-8 standard strings, which gtest can compare and
// print.
Strings StringsOf(const CStringArray& array) {
    Strings out;
    for (const CString& text : array) out.emplace_back(text.utf8_string());
    return out;
}

// The way back, from UTF-8 literals to the array type the settings hold.
CStringArray ArrayOf(const Strings& texts) {
    CStringArray array;
    for (const auto& text : texts) array.push_back(wxString::FromUTF8(text));
    return array;
}

// Gives each test a new job document with its default keys, and beside it a handle without a key
// table on which the failure returns can be tried.
class PageKeysTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
        // Borrowed from the document's context and not freed here. It is taken after the load and
        // used only while doc_ lives.
        handle_ = doc_.m_context->GetHandle();
        ASSERT_TRUE(empty_.Init());  // no table: every key fails
    }
    CReplicationDoc doc_;
    conf_handle* handle_ = nullptr;
    CConfHandleObject empty_;
};

// ---- Transfer ----

TEST_F(PageKeysTest, TransferTempDirectoryFollowsTheDirectionAndClearsTheOtherSide) {
    // Both directions use the same handle. Each pass sets both directories again, because the
    // write at the end of a pass empties one of them.
    for (BOOL download : {FALSE, TRUE}) {
        SCOPED_TRACE(download ? "download" : "upload");
        ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyControllerTempDir, "/c/tmp"));
        ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeySatelliteTempDir, "/s/tmp"));
        TransferPageValues values;
        ASSERT_TRUE(ReadTransferPage(handle_, download, values));
        // A download reads the controller's directory, an upload the satellite's. After the write
        // with "/new" a download leaves "/new" for the controller and an empty text for the
        // satellite; an upload leaves the reverse.
        EXPECT_EQ(values.tempDirectory, download ? "/c/tmp" : "/s/tmp");
        values.tempDirectory = "/new";
        values.renameProcedure = "mv \"$1\" 'a b'; rm -rf /";  // kept as typed
        values.overwriteAfterCompletion = 1;
        ASSERT_TRUE(WriteTransferPage(handle_, download, values));
        EXPECT_EQ(Text(handle_, kKeyControllerTempDir), download ? "/new" : "");
        EXPECT_EQ(Text(handle_, kKeySatelliteTempDir), download ? "" : "/new");
        EXPECT_EQ(Text(handle_, kKeyRenameHook), "mv \"$1\" 'a b'; rm -rf /");
        EXPECT_EQ(Number(handle_, kKeyOverrideAfterCompletion), 1);
        EXPECT_EQ(TempDirectoryLabel(download),
                  download ? "Center Temporary Directory:" : "Edge Temporary Directory:");
    }
    TransferPageValues values;
    // Without a key table both functions report failure through their return value.
    EXPECT_FALSE(ReadTransferPage(empty_.GetHandle(), FALSE, values));
    EXPECT_FALSE(WriteTransferPage(empty_.GetHandle(), FALSE, values));
}

TEST(TransferPageLayout, BrowseAndUnixBoxesByOwner) {
    struct Case {
        const char* name;
        TransferPageOwnerFacts facts;
        bool browse, unixBoxes;
    };
    // The facts are positional. The second and third rows differ in the first flag alone, and
    // setting it takes away both the browse button and the Unix boxes. The last row has that flag
    // too, but with the second and fourth set both come back, although the third is off.
    const Case cases[] = {
        {"job to Windows", {}, true, false},
        {"job between Unix hosts", {FALSE, FALSE, TRUE, FALSE}, true, true},
        {"distribution core page", {TRUE, FALSE, TRUE, FALSE}, false, false},
        {"distribution edge of a Unix controller", {TRUE, TRUE, FALSE, TRUE}, true, true},
    };
    for (const Case& c : cases) {
        TransferPageLayout layout = TransferPageLayoutFor(c.facts);
        EXPECT_EQ(layout.browse, c.browse) << c.name;
        EXPECT_EQ(layout.unixBoxes, c.unixBoxes) << c.name;
    }
}

// ---- Trace ----

TEST_F(PageKeysTest, TraceBoxesFollowTheirTextsAndClearedBoxesWriteEmpty) {
    // The two boxes expected on have a text stored; the remote trace has none, so its box reads as
    // off.
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyTrace, "-t=all"));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyQualifiersReplication, "-q"));
    TracePageValues values;
    ASSERT_TRUE(ReadTracePage(handle_, values));
    EXPECT_TRUE(values.localTrace);
    EXPECT_FALSE(values.remoteTrace);
    EXPECT_TRUE(values.qualifiers);

    values.localTrace = 0;  // the edit still holds its text
    values.remoteTrace = 1;
    values.remoteText = "-r";
    values.internalTrace = 1;
    values.internalMask = "0x40000";
    // The last argument says that the host trace is on; the next test passes FALSE for it.
    ASSERT_TRUE(WriteTracePage(handle_, values, TRUE));
    // The box decides, not the edit: localText still holds "-t=all" from the read, yet the key
    // becomes empty. The qualifiers were neither unticked nor edited and keep "-q".
    EXPECT_EQ(Text(handle_, kKeyTrace), "");
    EXPECT_EQ(Text(handle_, kKeyRemoteTrace), "-r");
    EXPECT_EQ(Text(handle_, kKeyQualifiersReplication), "-q");
    EXPECT_EQ(Text(handle_, kKeyInternalDebugMask), "0x40000");
    EXPECT_EQ(Number(handle_, kKeyInternalDebug), 1);

    // A second read shows the price of unticking: the text is gone from the job, so ticking the
    // box later starts with an empty edit.
    TracePageValues again;
    ASSERT_TRUE(ReadTracePage(handle_, again));
    EXPECT_FALSE(again.localTrace);
    EXPECT_TRUE(again.localText.empty());
}

TEST_F(PageKeysTest, TraceWritesNothingWhileTheHostTraceIsOff) {
    TracePageValues values;
    values.coreTrace = 1;
    values.localTrace = 1;
    values.localText = "-t";
    // A skipped write counts as success. The debug and trace keys keep their defaults although the
    // values ask for both.
    EXPECT_TRUE(WriteTracePage(handle_, values, FALSE));
    EXPECT_EQ(Number(handle_, kKeyDebug), 0);
    EXPECT_EQ(Text(handle_, kKeyTrace), "");
    // With the host trace off even a handle without a table succeeds, since no key is touched. The
    // same call with TRUE reaches the keys and fails.
    EXPECT_TRUE(WriteTracePage(empty_.GetHandle(), values, FALSE));
    EXPECT_FALSE(WriteTracePage(empty_.GetHandle(), values, TRUE));
}

TEST_F(PageKeysTest, RollbackTraceRoundTripsInBothRollbackTables) {
    // Two owners with different key tables; one pair of read and write functions has to serve
    // both.
    CConfHandleObject edge, distribution;
    ASSERT_TRUE(edge.InitRollBackEdge(nullptr, FALSE));
    ASSERT_TRUE(distribution.InitSPRDRollBack(nullptr, FALSE));
    for (CConfHandleObject* object : {&edge, &distribution}) {
        RollbackTraceValues values;
        ASSERT_TRUE(ReadRollbackTrace(object->GetHandle(), values));
        EXPECT_FALSE(values.enabled);
        // The number ticks the box and the mask is kept as text, so "0x7" comes back exactly as
        // written and isn't turned into a number.
        values = {1, "0x7"};
        ASSERT_TRUE(WriteRollbackTrace(object->GetHandle(), values));
        RollbackTraceValues back;
        ASSERT_TRUE(ReadRollbackTrace(object->GetHandle(), back));
        EXPECT_EQ(back.enabled, 1);
        EXPECT_EQ(back.mask, "0x7");
    }
}

// ---- Performance ----

TEST_F(PageKeysTest, PerformanceDefaultsRoundTrip) {
    // Nothing has been stored yet, so this read shows the defaults: three streams, the Express
    // engine and the unit under its long name.
    PerformanceValues values;
    ASSERT_TRUE(ReadPerformancePage(handle_, values));
    EXPECT_EQ(values.streams, 3);
    EXPECT_EQ(values.engineIndex, kEngineExpress);
    EXPECT_FALSE(values.compression);  // the key's default "none"
    EXPECT_EQ(values.bandwidthUnit, "MBytes");
    EXPECT_EQ(values.maintainPriorSecurity, 1);
    ASSERT_TRUE(WritePerformancePage(handle_, values));
    // An unticked compression box is written as the word "none", an unticked comparison as an
    // empty text.
    EXPECT_EQ(Text(handle_, kKeyCompression), "none");
    EXPECT_EQ(Text(handle_, kKeyVerification), "");
    // Reading again after an unchanged write must give the same page, or opening and closing the
    // sheet would alter the job.
    PerformanceValues back;
    ASSERT_TRUE(ReadPerformancePage(handle_, back));
    EXPECT_EQ(back.streams, values.streams);
    EXPECT_EQ(back.engineIndex, values.engineIndex);
    EXPECT_FALSE(ReadPerformancePage(empty_.GetHandle(), back));
    EXPECT_FALSE(WritePerformancePage(empty_.GetHandle(), back));
}

TEST_F(PageKeysTest, PerformanceCompressionAndComparisonTexts) {
    struct Case {
        const char* stored;
        int compression;
    };
    // An empty text and "none" in any of these spellings mean no compression, "ap" means it is on.
    // Writing brings them to one form: "NONE" is read as 0 and stored as "none".
    for (const Case& c : {Case{"", 0}, Case{"None", 0}, Case{"NONE", 0}, Case{"ap", 1}}) {
        ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyCompression, c.stored));
        // Set again in each pass, because the write below empties it when the comparison is
        // switched off.
        ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyVerification, "compare"));
        PerformanceValues values;
        ASSERT_TRUE(ReadPerformancePage(handle_, values));
        EXPECT_EQ(values.compression, c.compression) << c.stored;
        EXPECT_TRUE(values.compare);
        values.compare = 0;
        ASSERT_TRUE(WritePerformancePage(handle_, values));
        EXPECT_EQ(Text(handle_, kKeyCompression), c.compression ? "ap" : "none");
        EXPECT_EQ(Text(handle_, kKeyVerification), "");
    }
}

TEST_F(PageKeysTest, PerformanceBandwidthKeysByStyle) {
    struct Case {
        int style;
        const char* bandwidth;
        const char* unit;
    };
    // Before each write the keys hold "old" and "KB".
    const Case cases[] = {
        {kBandwidthNone, "old", "KB"},
        {kBandwidthAbsolute, "512", "Kb"},
        {kBandwidthRelative, "40", "%"},
        {kBandwidthExpression, "08:00-17:00=10%", "KB"},
    };
    // None leaves both keys alone, so "old" and "KB" stay. Absolute writes the number and the
    // short unit, 512 and "Kb". Relative writes 40 and "%". Expression replaces the bandwidth text
    // but not the unit, which stays "KB".
    for (const Case& c : cases) {
        ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyBandwidth, "old"));
        ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyBandwidthUnit, "KB"));
        PerformanceValues values;
        // The fields of all the styles are filled at once, so the style alone decides which of
        // them reaches the keys.
        values.bandwidthStyle = c.style;
        values.absoluteBandwidth = 512;
        values.bandwidthUnit = "Kbits";  // also shown for Relative: "%" is written
        values.relativeBandwidth = 40;
        values.bandwidthExpression = "08:00-17:00=10%";
        ASSERT_TRUE(WritePerformancePage(handle_, values));
        EXPECT_EQ(Text(handle_, kKeyBandwidth), c.bandwidth) << c.style;
        EXPECT_EQ(Text(handle_, kKeyBandwidthUnit), c.unit) << c.style;
        PerformanceValues back;
        ASSERT_TRUE(ReadPerformancePage(handle_, back));
        EXPECT_EQ(back.bandwidthStyle, c.style);
        // Just the fields that belong to the stored style are compared after the read. For
        // Absolute the stored "Kb" has to come back as "Kbits", the name the page shows.
        if (c.style == kBandwidthAbsolute) {
            EXPECT_EQ(back.absoluteBandwidth, 512);
            EXPECT_EQ(back.bandwidthUnit, "Kbits");
        }
        if (c.style == kBandwidthRelative) {
            EXPECT_EQ(back.relativeBandwidth, 40);
        }
        if (c.style == kBandwidthExpression) {
            EXPECT_EQ(back.bandwidthExpression, c.bandwidth);
        }
    }
}

TEST(PerformanceRules, EngineChoicesByEdition) {
    PerformanceValues values;
    // With the unicast engine at 0 the selection follows engineIndex, here 1, the Express engine.
    values.engineIndex = 1;
    values.unicastEngine = 0;
    EngineChoices qmt = EngineChoicesFor(FALSE, values);
    ASSERT_EQ(qmt.names.size(), 2u);
    EXPECT_EQ(qmt.names[0], "Wide Area Transfer Engine");
    EXPECT_EQ(qmt.names[1], "Express LAN Transfer Engine");
    EXPECT_EQ(qmt.selection, 1);
    // The unicast engine counts from 1 and the list from 0, with 0 standing for not set. So 1
    // selects entry 0 in the J5 edition, while the other edition ignores it and stays on entry 1.
    values.unicastEngine = 1;  // the J5 edition goes by the unicast engine when set
    EXPECT_EQ(EngineChoicesFor(TRUE, values).selection, 0);
    EXPECT_EQ(EngineChoicesFor(FALSE, values).selection, 1);

    // Storing keeps both fields in step in either edition: entry 1 gives engineIndex 1 and unicast
    // engine 2, entry 0 gives 0 and 1.
    StoreEngineSelection(TRUE, 1, values);
    EXPECT_EQ(values.engineIndex, 1);
    EXPECT_EQ(values.unicastEngine, 2);
    StoreEngineSelection(FALSE, 0, values);
    EXPECT_EQ(values.engineIndex, 0);
    EXPECT_EQ(values.unicastEngine, 1);
}

TEST(PerformanceRules, ExpressEngineHidesTheWideAreaSectionsButSsl) {
    // The last argument counts for the Unix security part alone: it shows under the Express engine
    // when the argument is TRUE, and not under the wide-area engine.
    PerformanceView wide = PerformanceViewFor(kEngineWideArea, kBandwidthRelative, TRUE);
    EXPECT_TRUE(wide.sections);
    EXPECT_FALSE(wide.unixSecurity);
    EXPECT_TRUE(wide.relative);
    EXPECT_FALSE(wide.absolute || wide.expression);
    // The style is still Relative, but its controls are hidden together with the sections around
    // them.
    PerformanceView express = PerformanceViewFor(kEngineExpress, kBandwidthRelative, TRUE);
    EXPECT_FALSE(express.sections || express.relative);
    EXPECT_TRUE(express.unixSecurity);
    EXPECT_TRUE(wide.ssl && express.ssl);  // both engines run under TLS
    EXPECT_FALSE(PerformanceViewFor(kEngineExpress, kBandwidthNone, FALSE).unixSecurity);
    EXPECT_TRUE(PerformanceViewFor(7, kBandwidthNone, FALSE).sections);  // unknown: wide area

    PerformanceValues values;
    values.compression = 1;
    values.doNotCompressFlag = 1;
    values.differential = 1;
    // The same ticked boxes are tried under both engines. Under Express the options go off
    // whatever the boxes say; SSL stays on in both.
    PerformanceEnabling on = PerformanceEnablingFor(values, kEngineWideArea);
    EXPECT_TRUE(on.wideAreaOptions && on.doNotCompressWritable && on.minSizeWritable);
    PerformanceEnabling off = PerformanceEnablingFor(values, kEngineExpress);
    EXPECT_FALSE(off.wideAreaOptions || off.doNotCompressBox || off.doNotCompressWritable ||
                 off.minSizeWritable || off.bandwidthWritable);
    EXPECT_TRUE(on.ssl && off.ssl);
    // The do-not-compress box depends on compression as well as on the engine, so it goes off here
    // although its own flag is still set.
    values.compression = 0;
    EXPECT_FALSE(PerformanceEnablingFor(values, kEngineWideArea).doNotCompressBox);
}

// ---- On exit ----

TEST(ExitRules, CommandTypesMasksWordsAndReportKinds) {
    // The command key holds either a marker or a real command. The marker must match exactly, case
    // included: "__mail__" is taken as a command of the user's own.
    EXPECT_EQ(ExitTypeOfCommand(""), kExitNone);
    EXPECT_EQ(ExitTypeOfCommand("__MAIL__"), kExitEmail);
    EXPECT_EQ(ExitTypeOfCommand("__FULL_FILE_LIST__"), kExitFileList);
    EXPECT_EQ(ExitTypeOfCommand("__mail__"), kExitCustom);
    // The bits don't follow the order of the statuses: Error has 4 and Abort 2. They have to come
    // from EventReportBit and not from shifting by the status number.
    EXPECT_EQ(EventReportBit(kExitSuccess), 1);
    EXPECT_EQ(EventReportBit(kExitError), 4);
    EXPECT_EQ(EventReportBit(kExitAbort), 2);

    struct Word {
        const char* word;
        int index;
        const char* back;
    };
    // Words are read without regard to case and written in lower case: "EMAIL" gives 1, and 1
    // gives "email". An unknown word such as "print" falls to 0 and so turns into "none" when
    // written back.
    for (const Word& w : {Word{"EMAIL", 1, "email"}, Word{"Execute", 2, "execute"},
                          Word{"", 0, "none"}, Word{"print", 0, "none"}}) {
        EXPECT_EQ(FileListActionIndex(w.word), w.index) << w.word;
        EXPECT_EQ(FileListActionWord(FileListActionIndex(w.word)), w.back) << w.word;
    }
    // An index outside the list is answered with "none" as well.
    EXPECT_EQ(FileListActionWord(9), "none");

    // A job offers the nine lowest bits and the distribution center the six lowest. The
    // distribution rollback has bits 0, 3 and 5; the edge rollback adds bit 9, which lies outside
    // the job's nine.
    EXPECT_EQ(ExitReportMaskFor(ExitReportVariant::Job), 0x1FFu);
    EXPECT_EQ(ExitReportMaskFor(ExitReportVariant::DistributionCenter), 0x03Fu);
    EXPECT_EQ(ExitReportMaskFor(ExitReportVariant::DistributionRollback), 0x029u);
    EXPECT_EQ(ExitReportMaskFor(ExitReportVariant::EdgeRollback), 0x229u);

    // Both separators split, blanks after one are trimmed and empty parts are dropped, while a
    // blank inside a name stays, as in "c d@z". Joining uses a plain comma.
    EXPECT_EQ(StringsOf(SplitRecipients("a@x; b@y,,c d@z,")), (Strings{"a@x", "b@y", "c d@z"}));
    EXPECT_EQ(JoinRecipients(ArrayOf({"a@x", "b@y"})), "a@x,b@y");
}

TEST(ExitRules, KeySetsGiveEachStatusItsKeys) {
    struct Case {
        ExitKeySet set;
        int status;
        ExitKeys keys;
    };
    // Key numbers mean something only within their own set. 805 is the reports key of an aborted
    // job but the command key of an aborted edge rollback, so a set used with another owner's
    // handle would read or write unrelated keys.
    const Case cases[] = {
        {ExitKeySet::Job, kExitSuccess, {803, 901, 903, 1004, 1001, 1003, 1002, 851, 852}},
        {ExitKeySet::Job, kExitAbort, {805, 907, 909, 1012, 1009, 1011, 1010, 855, 856}},
        {ExitKeySet::Distribution, kExitError, {723, 574, 576, 748, 745, 747, 746, 553, 554}},
        {ExitKeySet::EdgeRollback, kExitAbort, {754, 857, 859, 912, 909, 911, 910, 805, 806}},
        {ExitKeySet::DistributionRollback,
         kExitError,
         {653, 754, 756, 788, 785, 787, 786, 557, 558}},
    };
    for (const Case& c : cases) {
        const ExitKeys k = ExitKeysFor(c.set, c.status);
        const ExitKeys& e = c.keys;
        // Both sides are laid out as plain lists in the same field order, so one comparison covers
        // all nine keys and a failure prints them.
        EXPECT_EQ((std::vector<int>{k.reports, k.recipients, k.attachments, k.fileListRecipients,
                                    k.fileListAction, k.fileListDirectory, k.fileListTemplate,
                                    k.command, k.parameters}),
                  (std::vector<int>{e.reports, e.recipients, e.attachments, e.fileListRecipients,
                                    e.fileListAction, e.fileListDirectory, e.fileListTemplate,
                                    e.command, e.parameters}))
            << static_cast<int>(c.set) << "/" << c.status;
    }
}

TEST_F(PageKeysTest, ExitCommandsClassifyAndWriteBackWithTheEventMask) {
    // In the job's set 851, 853 and 855 are the commands for success, error and abort, and 854
    // holds the parameters for error.
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 851, "__MAIL__"));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 853, "/opt/notify.sh"));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 854, "--job \"$JOB\""));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 855, "__FULL_FILE_LIST__"));
    // 5 is 1 for success plus 4 for error, so abort is read as not reported.
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyEventReportMask, 5));
    ExitSettings settings;
    ASSERT_TRUE(GetExitProperties(handle_, settings, ExitKeySet::Job));
    EXPECT_EQ(settings[kExitSuccess].type, kExitEmail);
    // The marker is turned into the type and doesn't appear as a command; a custom exit keeps its
    // command and parameters as stored.
    EXPECT_TRUE(settings[kExitSuccess].command.empty());
    EXPECT_EQ(settings[kExitError].type, kExitCustom);
    EXPECT_EQ(settings[kExitError].command, "/opt/notify.sh");
    EXPECT_EQ(settings[kExitError].parameters, "--job \"$JOB\"");
    EXPECT_EQ(settings[kExitAbort].type, kExitFileList);
    // The file list was chosen but no action stored, so the action stays empty and isn't replaced
    // by a default word.
    EXPECT_EQ(settings[kExitAbort].fileListAction, "");
    EXPECT_EQ((std::vector<int>{settings[0].reportEvent, settings[1].reportEvent,
                                settings[2].reportEvent}),
              (std::vector<int>{1, 1, 0}));

    settings[kExitSuccess].recipients = SplitRecipients("a@x;b@y,,c@z");
    // Error is dropped from the mask and abort added: 5 - 4 + 2 gives the 3 expected below. The
    // mask is one key for all three statuses, so it is built from the settings as a whole.
    settings[kExitError].reportEvent = 0;
    settings[kExitAbort].reportEvent = 1;
    ASSERT_TRUE(SetExitProperties(handle_, settings, ExitKeySet::Job));
    EXPECT_EQ(Number(handle_, kKeyEventReportMask), 3);
    // Mixed separators and the doubled comma still give three list entries. The commands stand as
    // before, the markers written back from the types.
    EXPECT_EQ(List(handle_, 901), (Strings{"a@x", "b@y", "c@z"}));
    EXPECT_EQ(Text(handle_, 851), "__MAIL__");
    EXPECT_EQ(Text(handle_, 853), "/opt/notify.sh");
    EXPECT_EQ(Text(handle_, 855), "__FULL_FILE_LIST__");

    // An e-mail exit without recipients writes no command; None empties it.
    settings[kExitSuccess].recipients.clear();
    settings[kExitError].type = kExitNone;
    ASSERT_TRUE(SetExitProperties(handle_, settings, ExitKeySet::Job));
    // 851 still reads as it did after the first write, while 853 loses the script it held.
    EXPECT_EQ(Text(handle_, 851), "__MAIL__");
    EXPECT_EQ(Text(handle_, 853), "");
    EXPECT_FALSE(GetExitProperties(empty_.GetHandle(), settings, ExitKeySet::Job));
    EXPECT_FALSE(SetExitProperties(empty_.GetHandle(), settings, ExitKeySet::Job));
}

TEST_F(PageKeysTest, ExitSettingsRoundTripInEveryKeySet) {
    struct Owner {
        ExitKeySet set;
        BOOL (CConfHandleObject::*init)(const char*, BOOL);
    };
    CConfHandleObject job, distribution, edge, rollback;
    // Each owner gets its own key table, since the four sets use different and partly overlapping
    // numbers.
    ASSERT_TRUE(job.InitQMTJob(nullptr, FALSE, TRUE));
    ASSERT_TRUE(distribution.InitSprd(nullptr, FALSE));
    ASSERT_TRUE(edge.InitRollBackEdge(nullptr, FALSE));
    ASSERT_TRUE(rollback.InitSPRDRollBack(nullptr, FALSE));
    // Each set is paired with the object whose table holds its keys; a wrong pair would address
    // other fields.
    const std::pair<ExitKeySet, CConfHandleObject*> owners[] = {
        {ExitKeySet::Job, &job},
        {ExitKeySet::Distribution, &distribution},
        {ExitKeySet::EdgeRollback, &edge},
        {ExitKeySet::DistributionRollback, &rollback},
    };
    for (const auto& [set, object] : owners) {
        SCOPED_TRACE(static_cast<int>(set));
        ExitSettings settings;
        // Reading first fills the fields not assigned below with what the handle already has.
        ASSERT_TRUE(GetExitProperties(object->GetHandle(), settings, set));
        // Each status takes another type, so one round trip covers the e-mail, file list and
        // custom command keys of a set.
        settings[kExitSuccess].type = kExitEmail;
        settings[kExitSuccess].recipients = ArrayOf({"ops@example.org"});
        settings[kExitSuccess].attachments = ArrayOf({"/var/log/a.log"});
        settings[kExitSuccess].reports = 0x21;
        settings[kExitError].type = kExitFileList;
        settings[kExitError].fileListAction = "email";
        settings[kExitError].fileListRecipients = ArrayOf({"x@y"});
        settings[kExitError].fileListTemplate = "/t.tpl";
        settings[kExitError].fileListDirectory = "/out";
        settings[kExitAbort].type = kExitCustom;
        settings[kExitAbort].command = "/bin/cleanup";
        settings[kExitAbort].parameters = "-v";
        settings[kExitAbort].reportEvent = 1;
        ASSERT_TRUE(SetExitProperties(object->GetHandle(), settings, set));
        // Read into new settings, so a key that wasn't written can't hide behind the value set
        // above.
        ExitSettings back;
        ASSERT_TRUE(GetExitProperties(object->GetHandle(), back, set));
        EXPECT_EQ(back[kExitSuccess].type, kExitEmail);
        EXPECT_EQ(StringsOf(back[kExitSuccess].recipients), Strings{"ops@example.org"});
        EXPECT_EQ(StringsOf(back[kExitSuccess].attachments), Strings{"/var/log/a.log"});
        EXPECT_EQ(back[kExitSuccess].reports, 0x21);
        EXPECT_EQ(back[kExitError].type, kExitFileList);
        EXPECT_EQ(back[kExitError].fileListAction, "email");
        EXPECT_EQ(StringsOf(back[kExitError].fileListRecipients), Strings{"x@y"});
        EXPECT_EQ(back[kExitError].fileListTemplate, "/t.tpl");
        EXPECT_EQ(back[kExitError].fileListDirectory, "/out");
        EXPECT_EQ(back[kExitAbort].command, "/bin/cleanup");
        EXPECT_EQ(back[kExitAbort].parameters, "-v");
        // Abort is the one status set to be reported and its bit is 2. The result also shows that
        // a new handle of each kind reports neither success nor error.
        EXPECT_EQ(Number(object->GetHandle(), kKeyEventReportMask), 2);
    }
}

TEST(ExitRules, PropagateCopiesOnlyTheShownTypesSettings) {
    ExitSettings settings;
    // These two values belong to types other than the one being copied; they are there to show
    // that copying leaves them alone.
    settings[kExitSuccess].type = kExitEmail;
    settings[kExitSuccess].recipients = ArrayOf({"keep@x"});
    settings[kExitAbort].fileListTemplate = "/keep.tpl";
    settings[kExitError].type = kExitCustom;
    settings[kExitError].command = "/bin/run";
    settings[kExitError].parameters = "-a";
    settings[kExitError].reportEvent = 1;
    // The source status passes on its type, that type's fields and its report flag. The other
    // statuses become custom exits with the same command but keep their recipients and file list
    // template, checked at the end.
    PropagateExitSettings(settings, kExitError);
    for (int status : {kExitSuccess, kExitAbort}) {
        EXPECT_EQ(settings[status].type, kExitCustom);
        EXPECT_EQ(settings[status].command, "/bin/run");
        EXPECT_EQ(settings[status].parameters, "-a");
        EXPECT_EQ(settings[status].reportEvent, 1);
    }
    EXPECT_EQ(StringsOf(settings[kExitSuccess].recipients), Strings{"keep@x"});
    EXPECT_EQ(settings[kExitAbort].fileListTemplate, "/keep.tpl");
}

// ---- Permissions ----

TEST_F(PageKeysTest, WindowsPermissionsAdsTypeSharesAndNamesByVersion) {
    struct Case {
        int storedType;
        BOOL newVersion;
        int checked;
        const char* text;
        int writtenType;
    };
    // When the box is ticked the version decides the type written: 3 for a new one, 1 for an old
    // one, whatever was stored. The fixed text "AFP_Resource" appears just for type 1 with an old
    // version; the other rows show the stored names. With type 0 the box is off, yet the names are
    // still shown.
    const Case cases[] = {
        {3, TRUE, 1, "afp,resource", 3},  {1, TRUE, 1, "afp,resource", 3},
        {1, FALSE, 1, "AFP_Resource", 1}, {3, FALSE, 1, "afp,resource", 1},
        {0, TRUE, 0, "afp,resource", 0},
    };
    for (const Case& c : cases) {
        // Puts both inputs in one number for the failure message: 31 is stored type 3 with the new
        // version.
        SCOPED_TRACE(c.storedType * 10 + c.newVersion);
        ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyAdsDetectionType, c.storedType));
        // The setter takes a null-terminated array of writable strings, so the names are local
        // arrays and not literals. They are stored again in each pass because the write below also
        // writes the names.
        char afp[] = "afp", resource[] = "resource";
        char* names[] = {afp, resource, nullptr};
        ASSERT_TRUE(conf_set_ml_string_field_by_const(handle_, kKeyMacSpecs, names, nullptr));
        // 3 stands for both share boxes. Clearing the special one leaves 1, the disk shares.
        ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyCopyShares, 3));
        WindowsPermissionValues values;
        ASSERT_TRUE(ReadWindowsPermissions(handle_, c.newVersion, values));
        EXPECT_EQ(values.ads, c.checked);
        EXPECT_EQ(values.adsText, c.text);
        EXPECT_TRUE(values.diskShares && values.specialShares);
        values.specialShares = 0;
        // The result tells the name list apart from the other keys, so a caller can see which part
        // failed.
        WindowsPermissionWrite written = WriteWindowsPermissions(handle_, c.newVersion, values);
        EXPECT_TRUE(written.namesWritten && written.keysWritten);
        EXPECT_EQ(Number(handle_, kKeyAdsDetectionType), c.writtenType);
        EXPECT_EQ(Number(handle_, kKeyCopyShares), 1);
    }
    WindowsPermissionValues values;
    // A text of blanks holds no name, so it empties the stored list and still counts as a
    // successful write.
    values.adsText = " ";
    ASSERT_TRUE(WriteWindowsPermissions(handle_, TRUE, values).keysWritten);
    EXPECT_TRUE(List(handle_, kKeyMacSpecs).empty());
    WindowsPermissionWrite failed = WriteWindowsPermissions(empty_.GetHandle(), TRUE, values);
    EXPECT_FALSE(failed.namesWritten);
    EXPECT_FALSE(failed.keysWritten);
}

TEST_F(PageKeysTest, UnixPermissionsDefaultsNamesAndClearedIds) {
    // The key is switched on with no names stored, to show that the names decide what the box
    // reads.
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyReplicateExtendedAttributes, 1));
    UnixPermissionValues values;
    ASSERT_TRUE(ReadUnixPermissions(handle_, values));
    EXPECT_FALSE(values.extendedAttributes);  // no names: off whatever 114 held
    // These permissions come from the defaults, as nothing has been stored for them.
    EXPECT_EQ(values.set.dirPermission, "700");
    EXPECT_EQ(values.set.filesPermission, "644");
    EXPECT_EQ(values.set.rootPermission, "700");

    // All four id boxes start ticked, with ownership preserved and permissions not.
    // ClearUnpreservedIds then keeps uid and gid, which go with ownership, and clears suid and
    // sgid, which go with the permissions.
    values.uid = values.gid = values.suid = values.sgid = 1;
    values.preserveOwnership = 1;
    values.preservePermission = 0;
    values.attributeNames = "user.a, security.b";
    values.extendedAttributes = 1;
    ClearUnpreservedIds(values);
    EXPECT_TRUE(values.uid && values.gid);
    EXPECT_FALSE(values.suid || values.sgid);
    ASSERT_TRUE(WriteUnixPermissions(handle_, values));
    // The blank after the comma is dropped on the way in, and reading joins the names with a bare
    // comma, so the text comes back slightly shorter than typed.
    EXPECT_EQ(List(handle_, kKeyExtendedAttributeNames), (Strings{"user.a", "security.b"}));
    EXPECT_EQ(Number(handle_, kKeyTransferSuid), 0);
    EXPECT_EQ(Number(handle_, kKeyTransferUid), 1);
    UnixPermissionValues back;
    ASSERT_TRUE(ReadUnixPermissions(handle_, back));
    EXPECT_TRUE(back.extendedAttributes);
    EXPECT_EQ(back.attributeNames, "user.a,security.b");

    // With the names cleared and the box off, the key goes from 1 back to 0.
    back.attributeNames.clear();
    back.extendedAttributes = 0;
    ASSERT_TRUE(WriteUnixPermissions(handle_, back));
    EXPECT_EQ(Number(handle_, kKeyReplicateExtendedAttributes), 0);
    EXPECT_FALSE(ReadUnixPermissions(empty_.GetHandle(), back));
}

// What the extended-attributes box says is what the job file holds: the
// box reads back as saved, and a box with no name to keep is refused.
TEST_F(PageKeysTest, ExtendedAttributesBoxReadsBackAsSaved) {
    struct Case {
        const char* name;
        int box;
        const char* names;
        // True when the box is ticked but the text gives no name; an unticked box without names is
        // in order.
        bool missing;
        int written;  // key 114
        Strings list;
    } cases[] = {
        {"ticked with names", 1, "user.a, b", false, 1, {"user.a", "b"}},
        {"ticked without a name", 1, "", true, 0, {}},
        {"ticked with separators only", 1, " , ,", true, 0, {}},
        {"not ticked", 0, "", false, 0, {}},
    };
    for (const Case& c : cases) {
        // The key starts at 1 in each case, so a 0 afterwards must have come from the write.
        ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyReplicateExtendedAttributes, 1));
        UnixPermissionValues values;
        values.extendedAttributes = c.box;
        values.attributeNames = c.names;
        EXPECT_EQ(AttributeNamesMissing(values), c.missing) << c.name;
        // The write succeeds in the refused cases too: it stores 0 and an empty list. The refusal
        // is therefore the caller's part, by asking AttributeNamesMissing first.
        ASSERT_TRUE(WriteUnixPermissions(handle_, values)) << c.name;
        EXPECT_EQ(Number(handle_, kKeyReplicateExtendedAttributes), c.written) << c.name;
        EXPECT_EQ(List(handle_, kKeyExtendedAttributeNames), c.list) << c.name;
        UnixPermissionValues back;
        ASSERT_TRUE(ReadUnixPermissions(handle_, back)) << c.name;
        // The value read back is compared with what was written and not with the box, so a tick
        // without names comes back as off.
        EXPECT_EQ(back.extendedAttributes, c.written) << c.name;
    }
}

TEST(PermissionRules, EnablingByTargetAndBoxes) {
    WindowsPermissionValues windows;
    // One permission box and the ADS box are ticked. Towards a Unix target the directory
    // permission opens because its box is set, the files permission stays closed because its box
    // isn't, and the Windows controls are off.
    windows.set.setDirPermission = 1;
    windows.ads = 1;
    WindowsPermissionFacts facts;
    facts.targetUnix = TRUE;
    WindowsPermissionEnabling toUnix = WindowsPermissionEnablingFor(windows, facts);
    EXPECT_TRUE(toUnix.dirPermission);
    EXPECT_FALSE(toUnix.filesPermission);
    EXPECT_FALSE(toUnix.adsTextWritable);
    EXPECT_FALSE(toUnix.windowsBoxes);
    EXPECT_TRUE(toUnix.setBoxes);
    // The same boxes towards a Windows target give the opposite: the ADS text opens and the
    // directory permission closes, although its box is still ticked.
    facts.targetUnix = FALSE;
    WindowsPermissionEnabling toWindows = WindowsPermissionEnablingFor(windows, facts);
    EXPECT_FALSE(toWindows.dirPermission);
    EXPECT_TRUE(toWindows.adsTextWritable);
    EXPECT_TRUE(toWindows.windowsBoxes);
    // The ADS text needs a version that supports it as well as the ticked box and a Windows
    // target; the facts start with that version present.
    facts.adsVersion = FALSE;
    EXPECT_FALSE(WindowsPermissionEnablingFor(windows, facts).adsTextWritable);
    // View-only closes the page as a whole through its own flag.
    facts.viewOnly = TRUE;
    EXPECT_FALSE(WindowsPermissionEnablingFor(windows, facts).all);

    UnixPermissionValues unix;
    unix.set.setFilesPermission = 1;
    unix.preserveOwnership = 1;
    UnixPermissionFacts unixFacts;
    // The preserve boxes need both ends to be of the same platform. Ownership is ticked, so the
    // owner ids open; the set-id boxes stay closed while permissions aren't preserved.
    unixFacts.samePlatform = TRUE;
    UnixPermissionEnabling on = UnixPermissionEnablingFor(unix, unixFacts);
    EXPECT_TRUE(on.preserveBoxes && on.ownerIds && on.filesPermission);
    EXPECT_FALSE(on.setIds || on.names || on.dirPermission);
    // Preserving permissions and setting fixed ones exclude each other: the files permission
    // closes here although its own box is still ticked.
    unix.preservePermission = 1;
    EXPECT_FALSE(UnixPermissionEnablingFor(unix, unixFacts).filesPermission);
    // Facts left at their defaults don't claim the same platform, so the preserve boxes are off.
    EXPECT_FALSE(UnixPermissionEnablingFor(unix, UnixPermissionFacts{}).preserveBoxes);
}

}  // namespace
