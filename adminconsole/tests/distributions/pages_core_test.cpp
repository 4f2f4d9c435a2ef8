// The distribution sheet's own pages as functions over the document: what
// General, Edge General, Execution and Trace read and write, and the
// enabling rules they apply, without a display.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "conf_keys.h"
#include "core/distributions/page_rules.h"
#include "core/jobdef/job_option_pages.h"
#include "core/jobdef/transfer_page_keys.h"
#include "core/shell/key_io.h"
#include "distributions/doc.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "keytables.h"
#include "shell/communication.h"

namespace {

using conftest::Text;

using jobtest::JobDocFixture;

// Reads a key of either kind: as an integer first, and as a boolean if that is refused. If neither
// works the result stays -1, which matches no value expected in these tests.
int Number(conf_handle* handle, int32_t key) {
    int32_t value = -1;
    if (!conf_get_int_field_by_const(handle, key, &value))
        conf_get_bool_field_by_const(handle, key, &value);
    return value;
}
// A null list and a list that holds only its ending null pointer both count as 0 lines.
size_t LineCount(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    conf_get_ml_string_field_by_const(handle, key, &list);
    size_t count = 0;
    for (; list != nullptr && list[count] != nullptr; ++count) {
    }
    return count;
}

// Loads a document and keeps its two handles at hand: sprd_ for the distribution's own keys, core_
// for the job settings its edges start from. The handles belong to the document.
class DistributionPages : public JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        ASSERT_TRUE(doc_.GetDataFromDir(CString(), FALSE, TRUE, FALSE)) << err_get_error_msg();
        sprd_ = doc_.m_sprd_context->GetHandle();
        core_ = doc_.m_core_context->GetHandle();
    }
    CDistributionDoc doc_;
    conf_handle* sprd_ = nullptr;
    conf_handle* core_ = nullptr;
};

// A distribution's own settings round-trip; "Distribution type" 0 is the
// Multicast radio and no radio saves as unicast (1).
TEST_F(DistributionPages, GeneralRoundTripsAndMapsTheKind) {
    DistributionGeneralValues values;
    ASSERT_TRUE(ReadDistributionGeneral(sprd_, values));
    EXPECT_EQ(values.kind, kDistributionUnicast) << "the key table's default is 1";
    values.kind = kDistributionMulticast;
    values.minimumEdges = 7;
    values.maxRetries = 12;
    values.retryFactor = 3;
    values.stopAfterPre = 1;
    // The accented letter makes the round trip also check the text conversion, not just the
    // storing.
    values.subsetFile = L"/srv/subset \u00e9.lst";
    values.crossPlatform = 2;
    // TRUE as the last argument means that no downloads are defined; the next test shows what it
    // changes.
    ASSERT_TRUE(WriteDistributionGeneral(sprd_, core_, values, TRUE));
    // Checked in the handle itself, because reading back through the same mapping would hide a
    // wrong stored number.
    EXPECT_EQ(Number(sprd_, kSprdType), 0);

    DistributionGeneralValues back;
    ASSERT_TRUE(ReadDistributionGeneral(sprd_, back));
    EXPECT_EQ(back.kind, kDistributionMulticast);
    EXPECT_EQ(back.minimumEdges, 7);
    EXPECT_EQ(back.maxRetries, 12);
    EXPECT_EQ(back.retryFactor, 3);
    EXPECT_EQ(back.stopAfterPre, 1);
    EXPECT_EQ(back.subsetFile, values.subsetFile);
    EXPECT_EQ(back.crossPlatform, 2) << "written even when the combo is hidden";

    // -1 stands for neither radio chosen.
    back.kind = -1;
    ASSERT_TRUE(WriteDistributionGeneral(sprd_, core_, back, TRUE));
    EXPECT_EQ(Number(sprd_, kSprdType), 1);
}

// The downloads flag holds only with downloads; the list key is emptied on
// every save; Abort on empty source is stored inverted in both handles.
TEST_F(DistributionPages, GeneralDownloadsAndEmptySource) {
    // The lines are writable arrays because the setter takes plain char pointers; the null pointer
    // ends the list. One old line is enough to see that saving empties the key.
    char old[] = "old";
    char* lines[] = {old, nullptr};
    ASSERT_TRUE(conf_set_ml_string_field_by_const(sprd_, kSprdPdDownloadsList, lines, nullptr));
    DistributionGeneralValues values;
    ASSERT_TRUE(ReadDistributionGeneral(sprd_, values));
    values.usePreDownloads = 1;
    values.abortOnEmptySource = 1;
    ASSERT_TRUE(WriteDistributionGeneral(sprd_, core_, values, TRUE));
    // The box was checked, yet 0 is stored, because the save was told that there are no downloads.
    EXPECT_EQ(Number(sprd_, kSprdPerformPdDownload), 0) << "no downloads defined";
    EXPECT_EQ(LineCount(sprd_, kSprdPdDownloadsList), 0u);
    // Abort 1 becomes continue 0, and the core's own key must agree with it.
    EXPECT_EQ(Number(sprd_, kSprdContinueOnEmpty), 0);
    EXPECT_EQ(Number(core_, kKeyReplicateOnEmpty), 0);

    values.abortOnEmptySource = 0;
    ASSERT_TRUE(WriteDistributionGeneral(sprd_, core_, values, FALSE));
    // The same checked box is kept once downloads are defined; only the last argument differs from
    // the save above.
    EXPECT_EQ(Number(sprd_, kSprdPerformPdDownload), 1);
    EXPECT_EQ(Number(sprd_, kSprdContinueOnEmpty), 1);
    EXPECT_EQ(Number(core_, kKeyReplicateOnEmpty), 1);
    DistributionGeneralValues back;
    ASSERT_TRUE(ReadDistributionGeneral(sprd_, back));
    EXPECT_EQ(back.abortOnEmptySource, 0);
}

TEST(DistributionGeneralEnabling, FollowsTheChecksTheViewAndTheGate) {
    DistributionGeneralValues values;
    values.allEdgesRequired = 1;
    // The arguments after the values are view-only and the version gate. The combo is shown while
    // the gate is FALSE and hidden once it passes.
    auto enabling = DistributionGeneralEnablingFor(values, FALSE, FALSE);
    // A minimum makes no sense to edit while all edges are required, so the field is locked.
    EXPECT_FALSE(enabling.minimumEdgesWritable);
    EXPECT_FALSE(enabling.preDownloadsButton);
    EXPECT_TRUE(enabling.crossPlatformShown);
    EXPECT_TRUE(enabling.others);

    values.allEdgesRequired = 0;
    values.usePreDownloads = 1;
    enabling = DistributionGeneralEnablingFor(values, FALSE, TRUE);
    EXPECT_TRUE(enabling.minimumEdgesWritable);
    EXPECT_TRUE(enabling.preDownloadsButton);
    EXPECT_FALSE(enabling.crossPlatformShown);

    enabling = DistributionGeneralEnablingFor(values, TRUE, TRUE);
    EXPECT_FALSE(enabling.others);
    // View-only wins over the cleared All Edges check, which alone would make the field writable.
    EXPECT_FALSE(enabling.minimumEdgesWritable);
    EXPECT_TRUE(enabling.preDownloadsButton) << "opens the downloads read-only";
}

// Both gates: 2.027 and newer, or offline, pass.
TEST(DistributionGates, CrossPlatformAndSkipMissingFiles) {
    struct Case {
        double version;
        BOOL offline;
        BOOL passes;
    } cases[] = {
        {2.026, FALSE, FALSE}, {2.027, FALSE, TRUE}, {2.1, FALSE, TRUE}, {1.0, TRUE, TRUE}};
    // Both gates must agree in each case, the limit 2.027 included. Version 1.0 passes only
    // because it is offline.
    for (const Case& c : cases) {
        CCommunication communication;
        communication.m_remoteVersion = c.version;
        communication.m_offline = c.offline;
        EXPECT_EQ(IsCrossPlatformNoCheckVersion(&communication), c.passes) << c.version;
        EXPECT_EQ(SkipMissingFilesGate(&communication), c.passes) << c.version;
    }
    EXPECT_TRUE(IsCrossPlatformNoCheckVersion(nullptr)) << "no connection works offline";
}

// Edge General's 1117/1118 as a table of radio x version x center x view.
TEST(EdgeGeneralEnabling, RadioVersionPlatformAndView) {
    // Radio 0 goes with the box for missing files, radio 1 with the one for NACK lists, and -1
    // with neither. Both need the version gate. For radio 1 the platform counts too: a SunOS
    // center turns the box off, a Linux one does not. View-only turns everything off.
    struct Case {
        int radio;
        double version;
        const char* os;  // the center's OS text, null for a Windows center
        BOOL viewOnly;
        bool ignoreMissing, retryNack, others;
    } cases[] = {
        {0, 2.027, nullptr, FALSE, true, false, true},
        {1, 2.027, nullptr, FALSE, false, true, true},
        {1, 2.027, "SunOS 5.10", FALSE, false, false, true},
        {1, 2.027, "Linux 6.1.0-13-amd64", FALSE, false, true, true},
        {0, 2.026, nullptr, FALSE, false, false, true},
        {1, 2.026, "Linux 6.1.0", FALSE, false, false, true},
        {-1, 2.027, nullptr, FALSE, false, false, true},
        {1, 2.027, nullptr, TRUE, false, false, false},
    };
    for (const Case& c : cases) {
        CCommunication communication;
        communication.m_remoteVersion = c.version;
        communication.m_unixCenter = c.os != nullptr;
        // The null check must come first, since a string cannot be built from null. rfind with
        // position 0 finds Linux only at the very start of the text.
        communication.m_linuxCenter = c.os != nullptr && std::string(c.os).rfind("Linux", 0) == 0;
        GeneralPageValues values;
        values.transferErrorChoice = c.radio;
        GeneralPageFacts facts;
        facts.viewOnly = c.viewOnly;
        // The facts come from the same functions the gate test checks, so the table covers the way
        // from version and platform to the enabled boxes.
        facts.skipMissingGate = SkipMissingFilesGate(&communication);
        facts.controllerUnix = ControllerCountsAsUnix(&communication, 0);
        auto enabling = GeneralPageEnablingFor(values, facts);
        SCOPED_TRACE(testing::Message() << c.radio << " " << c.version << " "
                                        << (c.os ? c.os : "Windows") << " " << c.viewOnly);
        EXPECT_EQ(enabling.ignoreMissing, c.ignoreMissing);
        EXPECT_EQ(enabling.retryNackLists, c.retryNack);
        EXPECT_EQ(enabling.others, c.others);
    }
}

// Edge General reads and writes the handle it is given: an edge's leaves
// the core alone; no radio writes "Abort Transfer on Error" FALSE.
TEST_F(DistributionPages, EdgeGeneralWritesOnlyItsHandle) {
    CConfHandleObject* edge = doc_.AllocateNewSonFromCoreHandle(L"e1", nullptr);
    ASSERT_NE(edge, nullptr);
    GeneralPageValues values, coreBefore;
    // Read before anything is written, as the reference that shows at the end that the core was
    // not touched.
    ASSERT_TRUE(ReadEdgeGeneral(core_, coreBefore));
    ASSERT_TRUE(ReadEdgeGeneral(edge->GetHandle(), values));
    EXPECT_EQ(values.reportStyle, 1) << "Log is the key table's default";
    EXPECT_EQ(values.transferErrorChoice, 0);
    values.logic = kSynchBackup;
    values.maxRetries = 9;
    values.ignoreMissing = 1;
    // No radio chosen. It is stored as FALSE and therefore comes back below as choice 1, not as
    // -1.
    values.transferErrorChoice = -1;
    ASSERT_TRUE(WriteEdgeGeneral(edge->GetHandle(), values));
    EXPECT_EQ(Number(edge->GetHandle(), kKeyAbortTransfer), 0);
    // Stored the other way round: ignoring missing files, 1, is kept as abort on missing files, 0.
    EXPECT_EQ(Number(edge->GetHandle(), kKeyAbortMissingFiles), 0);

    GeneralPageValues back, core;
    ASSERT_TRUE(ReadEdgeGeneral(edge->GetHandle(), back));
    EXPECT_EQ(back.logic, kSynchBackup);
    EXPECT_EQ(back.maxRetries, 9);
    EXPECT_EQ(back.ignoreMissing, 1);
    EXPECT_EQ(back.transferErrorChoice, 1);
    ASSERT_TRUE(ReadEdgeGeneral(core_, core));
    // Three fields that were changed for the edge still have their earlier values in the core.
    EXPECT_EQ(core.logic, coreBefore.logic);
    EXPECT_EQ(core.maxRetries, coreBefore.maxRetries);
    EXPECT_EQ(core.transferErrorChoice, coreBefore.transferErrorChoice);
}

// Timeouts: a box is set by a positive timeout, a cleared box stores 0;
// the distribution's own commands stay where they are when not written.
TEST_F(DistributionPages, ExecutionTimeoutsAndCommands) {
    // Only the timeout before the job is set, so one box should come up checked and the other
    // cleared.
    ASSERT_TRUE(conf_set_int_field_by_const(core_, kKeyPreCommandsTimeout, 120));
    DistributionExecutionValues values;
    ASSERT_TRUE(ReadDistributionCommands(sprd_, values));
    // The two reads fill different parts of the same values: the distribution's commands from one
    // handle, the job's from the other.
    ASSERT_TRUE(ReadJobCommands(core_, values));
    EXPECT_EQ(values.preTimeoutEnabled, 1);
    EXPECT_EQ(values.preTimeout, 120);
    EXPECT_EQ(values.postTimeoutEnabled, 0);

    values.postTimeout = 300;  // typed, then the box cleared
    values.postTimeoutEnabled = 0;
    values.distributionPreCommand = L"/opt/pre.sh";
    values.edgePostCommand = L"/opt/edge post.sh";
    values.centerPreParameter = L"-v";
    ASSERT_TRUE(WriteJobCommands(core_, values));
    // The typed 300 is lost on purpose: the cleared box decides, and the key has no other place to
    // keep it.
    EXPECT_EQ(Number(core_, kKeyPostCommandsTimeout), 0);
    EXPECT_EQ(Number(core_, kKeyPreCommandsTimeout), 120);
    // The command was already set in the values, but the job's writer leaves it alone. Only the
    // next call brings it into the distribution.
    EXPECT_EQ(Text(sprd_, kSprdPreLocalCommand), "") << "edge mode writes no distribution key";
    ASSERT_TRUE(WriteDistributionCommands(sprd_, values));

    DistributionExecutionValues back;
    ASSERT_TRUE(ReadDistributionCommands(sprd_, back));
    ASSERT_TRUE(ReadJobCommands(core_, back));
    EXPECT_EQ(back.distributionPreCommand, values.distributionPreCommand);
    EXPECT_EQ(back.edgePostCommand, values.edgePostCommand);
    EXPECT_EQ(back.centerPreParameter, values.centerPreParameter);
}

// The coordinator's fields live in the distribution, the engine's in the
// job handle; an empty mask is stored empty, not left at its default.
TEST_F(DistributionPages, TraceSplitsItsFields) {
    DistributionTraceValues values;
    ASSERT_TRUE(ReadSprdTrace(sprd_, values));
    EXPECT_EQ(values.sprdMask, L"VX_SPRD");
    values.sprdTrace = 1;
    // Starts from a default that is not empty, so a save that skipped empty texts would leave
    // VX_SPRD behind and fail the check below.
    values.sprdMask.clear();
    values.stopBeforeStage = kLastStopStage;
    values.coreTrace = 1;
    values.internalMask = L"VX_ALL";
    values.remoteTrace = L"-t 3";
    ASSERT_TRUE(WriteSprdTrace(sprd_, values));
    ASSERT_TRUE(WriteJobTrace(core_, values));
    EXPECT_EQ(Text(sprd_, kSprdDebugMask), "");
    EXPECT_EQ(Number(core_, kKeyDebug), 1);

    DistributionTraceValues back;
    // Both reads are needed to fill one set of values, just as both writes were needed to store
    // it.
    ASSERT_TRUE(ReadSprdTrace(sprd_, back));
    ASSERT_TRUE(ReadJobTrace(core_, back));
    EXPECT_EQ(back.sprdTrace, 1);
    EXPECT_EQ(back.sprdMask, L"");
    EXPECT_EQ(back.stopBeforeStage, kLastStopStage);
    EXPECT_EQ(back.internalMask, L"VX_ALL");
    EXPECT_EQ(back.remoteTrace, L"-t 3");
}

// The engine: "Unicast Engine" picks it, or "Use Express Transfer" when
// it is 0; OK stores the selection + 1.
TEST_F(DistributionPages, UnicastEngineSelection) {
    // The express flag counts only while the stored engine is 0. With 1 and the flag on, the
    // engine is still wide area; with 2 and the flag off it is still express. An unknown number
    // such as 7 reads as wide area.
    struct Case {
        int stored, express, index;
    } cases[] = {{0, 1, kEngineExpress},
                 {0, 0, kEngineWideArea},
                 {1, 1, kEngineWideArea},
                 {2, 0, kEngineExpress},
                 {7, 0, kEngineWideArea}};
    for (const Case& c : cases) {
        ASSERT_TRUE(conf_set_int_field_by_const(core_, kKeyUnicastEngine, c.stored));
        ASSERT_TRUE(conf_set_bool_field_by_const(core_, kKeyUseExpressTransfer, c.express));
        PerformanceValues values;
        ASSERT_TRUE(ReadDistributionUnicast(core_, values));
        EXPECT_EQ(values.engineIndex, c.index) << c.stored << " " << c.express;
        ASSERT_TRUE(WriteDistributionUnicast(core_, values));
        // After one save the key is no longer 0, so the express flag stops deciding: 0 with the
        // flag on becomes kEngineExpress + 1.
        EXPECT_EQ(Number(core_, kKeyUnicastEngine), c.index + 1);
    }
}

// Compression: anything but empty or None (any case) reads as on and saves
// as "ap"; a cleared Don't Compress box stores an empty list; the default
// list fills an empty one.
TEST_F(DistributionPages, UnicastCompression) {
    // Each text is stored, read and saved again without a change, so the second check shows what
    // merely pressing OK does to it.
    for (const char* stored : {"none", "NONE", "", "ap", "zlib"}) {
        ASSERT_TRUE(conf_set_string_field_by_const(core_, kKeyCompression, stored));
        PerformanceValues values;
        ASSERT_TRUE(ReadDistributionUnicast(core_, values));
        const bool on = std::string(stored) == "ap" || std::string(stored) == "zlib";
        EXPECT_EQ(values.compression != 0, on) << stored;
        ASSERT_TRUE(WriteDistributionUnicast(core_, values));
        // A name such as zlib does not survive a save: on is always written as ap, off as none,
        // even where the key was empty.
        EXPECT_EQ(Text(core_, kKeyCompression), on ? "ap" : "none") << stored;
    }
    ASSERT_TRUE(conf_set_string_field_by_const(core_, kKeyDoNotCompress, ".iso"));
    PerformanceValues values;
    ASSERT_TRUE(ReadDistributionUnicast(core_, values));
    EXPECT_EQ(values.doNotCompressFlag, 1);
    // Only the box is cleared; the list in the values still holds .iso. The empty key below shows
    // that the box decides.
    values.doNotCompressFlag = 0;
    ASSERT_TRUE(WriteDistributionUnicast(core_, values));
    EXPECT_EQ(Text(core_, kKeyDoNotCompress), "");

    values.doNotCompress.clear();
    values.doNotCompressFlag = 1;
    // Applies to a checked box with an empty list, the state a user reaches by checking the box
    // for the first time.
    FillDefaultDoNotCompress(values);
    EXPECT_EQ(values.doNotCompress, CString(kDefaultDoNotCompress));
    // Splitting at commas checks that the default is a list of 15 entries and not one long text.
    EXPECT_EQ(SplitAt(values.doNotCompress, ",").size(), 15u);
}

// Bandwidth styles and units: absolute by the unit code, relative always
// "%", an empty expression stores None with both keys empty; the absolute
// number is read as atoi reads it.
TEST_F(DistributionPages, UnicastBandwidthStylesAndUnits) {
    // What the screen holds and what must be stored. An unknown unit such as Furlongs falls back
    // to MB. Relative ignores the chosen unit and writes a percent sign. An expression without
    // text is saved as None, and None drops whatever numbers or text are left in the other fields.
    struct Case {
        int style;
        int absolute, relative;
        const char* unit;  // display text
        const char* expression;
        int storedStyle;
        const char* storedBandwidth;
        const char* storedUnit;
    } cases[] = {
        {kBandwidthAbsolute, 12, 0, "Kbits", "", kBandwidthAbsolute, "12", "Kb"},
        {kBandwidthAbsolute, 5, 0, "Furlongs", "", kBandwidthAbsolute, "5", "MB"},
        {kBandwidthRelative, 0, 40, "KBytes", "", kBandwidthRelative, "40", "%"},
        {kBandwidthExpression, 0, 0, "MBytes", "", kBandwidthNone, "", ""},
        {kBandwidthExpression, 0, 0, "MBytes", "9-17:50%", kBandwidthExpression, "9-17:50%", ""},
        {kBandwidthNone, 3, 3, "MBytes", "x", kBandwidthNone, "", ""},
    };
    for (const Case& c : cases) {
        PerformanceValues values;
        // Reading first gives sound values to all the fields that the case does not set, since the
        // save writes the whole page.
        ASSERT_TRUE(ReadDistributionUnicast(core_, values));
        values.bandwidthStyle = c.style;
        values.absoluteBandwidth = c.absolute;
        values.relativeBandwidth = c.relative;
        values.bandwidthUnit = c.unit;
        values.bandwidthExpression = c.expression;
        ASSERT_TRUE(WriteDistributionUnicast(core_, values));
        // Added only after the save, so the style is named for the three comparisons below.
        SCOPED_TRACE(c.style);
        EXPECT_EQ(Number(core_, kKeyBandwidthStyle), c.storedStyle);
        EXPECT_EQ(Text(core_, kKeyBandwidth), c.storedBandwidth);
        EXPECT_EQ(Text(core_, kKeyBandwidthUnit), c.storedUnit);
    }
    ASSERT_TRUE(conf_set_int_field_by_const(core_, kKeyBandwidthStyle, kBandwidthAbsolute));
    // Reading stops at the k, which gives 64. The unit comes from its own key and is turned into
    // its display text.
    ASSERT_TRUE(conf_set_string_field_by_const(core_, kKeyBandwidth, "64k"));
    ASSERT_TRUE(conf_set_string_field_by_const(core_, kKeyBandwidthUnit, "KB"));
    PerformanceValues values;
    ASSERT_TRUE(ReadDistributionUnicast(core_, values));
    EXPECT_EQ(values.absoluteBandwidth, 64);
    EXPECT_EQ(values.bandwidthUnit, L"KBytes");
    // No digits give 0, leading blanks and a sign are accepted, and a number too large for an int
    // stops at INT_MAX instead of wrapping.
    EXPECT_EQ(LeadingNumber(L"abc"), 0);
    EXPECT_EQ(LeadingNumber(L" -7x"), -7);
    EXPECT_EQ(LeadingNumber(L"99999999999"), INT_MAX);
}

// The engine decides between two groups: wide area shows its own settings, express shows the Unix
// security ones. The bandwidth style picks its field separately.
TEST(UnicastView, EngineAndStyleGroups) {
    PerformanceValues values;
    values.engineIndex = kEngineExpress;
    values.bandwidthStyle = kBandwidthRelative;
    UnicastView view = UnicastViewFor(values);
    EXPECT_FALSE(view.wideAreaGroups);
    EXPECT_TRUE(view.unixSecurity);
    EXPECT_TRUE(view.relative);
    values.engineIndex = kEngineWideArea;
    values.compression = 1;
    values.doNotCompressFlag = 0;
    view = UnicastViewFor(values);
    EXPECT_TRUE(view.wideAreaGroups);
    EXPECT_FALSE(view.unixSecurity);
    // The box can be used because compression is on, but its list stays locked until the box
    // itself is checked.
    EXPECT_TRUE(view.doNotCompressBox);
    EXPECT_FALSE(view.doNotCompressWritable);
}

// ---- Multicast ----

void SetLines(conf_handle* handle, int32_t key, std::vector<std::string> lines) {
    // The pointers lead into the parameter's own strings, which is why it is taken by value: they
    // stay valid and writable until the function returns. The null pointer at the end closes the
    // list.
    std::vector<char*> list;
    for (auto& line : lines) list.push_back(line.data());
    list.push_back(nullptr);
    ASSERT_TRUE(conf_set_ml_string_field_by_const(handle, key, list.data(), nullptr));
}
// Copies the names and leaves the list with the handle. A key without a list gives an empty
// vector.
std::vector<std::string> Lines(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    conf_get_ml_string_field_by_const(handle, key, &list);
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

// Participants match edges without case; only checked lines are written,
// so a name gone from the edge list drops out.
TEST_F(DistributionPages, MulticastParticipants) {
    SetLines(sprd_, kSprdDistributionList, {"edge1", "edge2", "edge3"});
    SetLines(sprd_, kSprdMulticastParticipants, {"EDGE1", "gone", "edge3"});
    // Must be off here, as otherwise every line counts as checked and the participant names would
    // not matter.
    ASSERT_TRUE(conf_set_bool_field_by_const(sprd_, kSprdAllMulticastParticipants, 0));
    MulticastValues values;
    ASSERT_TRUE(ReadMulticast(sprd_, values));
    // One flag per line of the edge list, in its order. EDGE1 matches edge1, and gone has no line
    // to match.
    EXPECT_EQ(ParticipantChecks(values), (std::vector<bool>{true, false, true}));
    CStringArray checked;
    const auto checks = ParticipantChecks(values);
    // Collects the names as the edge list spells them, so the save stores edge1 where EDGE1 stood
    // before.
    for (size_t i = 0; i < checks.size(); ++i)
        if (checks[i]) checked.push_back(values.distributionList[i]);
    ASSERT_TRUE(WriteMulticast(sprd_, values, checked));
    EXPECT_EQ(Lines(sprd_, kSprdMulticastParticipants),
              (std::vector<std::string>{"edge1", "edge3"}));

    values.allEdges = 1;
    // All Edges overrides the stored names: edge2 is checked too, although it is not among them.
    EXPECT_EQ(ParticipantChecks(values), (std::vector<bool>{true, true, true}));
}

// All Edges and Edge Level Complement keep one of them on; clearing the
// complement also checks every line, as setting All Edges does.
TEST(MulticastRules, AllEdgesAndEdgeComplement) {
    MulticastValues values;
    values.allEdges = 0;
    values.edgeComplement = 0;
    // The values already hold the box's new state when this is called. The result tells the caller
    // whether to check every line. With both boxes off the complement is switched on and the lines
    // stay as they are.
    EXPECT_FALSE(AllEdgesClicked(values));
    EXPECT_EQ(values.edgeComplement, 1);
    values.allEdges = 1;
    EXPECT_TRUE(AllEdgesClicked(values));

    values.allEdges = 0;
    values.edgeComplement = 0;
    // The other direction: with the complement cleared and All Edges off, All Edges is switched on
    // and so every line is to be checked.
    EXPECT_TRUE(EdgeComplementClicked(values));
    EXPECT_EQ(values.allEdges, 1);
    values.allEdges = 0;
    values.edgeComplement = 1;
    EXPECT_FALSE(EdgeComplementClicked(values));
    EXPECT_EQ(values.allEdges, 0);
}

// The panel's values: units compared exactly, the absolute rate as atoi
// reads it, the expression as stored; written back as codes and "%d".
TEST_F(DistributionPages, MulticastRateUnitsAndDefaults) {
    MulticastValues values;
    // Nothing was written before, so the group, port and quorum below are the defaults.
    ASSERT_TRUE(ReadMulticast(sprd_, values));
    EXPECT_EQ(values.panel.group, L"234.5.6.7");
    EXPECT_EQ(values.panel.port, 8910);
    EXPECT_EQ(values.fileQuorum, 2);
    struct Case {
        // Index 0 stands for MBSec and also for any unit that is not recognized. Case separates
        // bytes from bits, so kbsec must not be taken for KBSec or KbSec.
        const char* units;
        int index;
    } cases[] = {{"MBSec", 0}, {"KBSec", 1}, {"MbSec", 2}, {"KbSec", 3}, {"kbsec", 0}, {"", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(conf_set_int_field_by_const(sprd_, kSprdRateStyle, kRateAbsolute));
        ASSERT_TRUE(conf_set_string_field_by_const(sprd_, kSprdRateUnits, c.units));
        // Only the leading number counts, so this reads as 250.
        ASSERT_TRUE(conf_set_string_field_by_const(sprd_, kSprdRate, "250 per second"));
        ASSERT_TRUE(ReadMulticast(sprd_, values));
        EXPECT_EQ(values.panel.unitsIndex, c.index) << c.units;
        EXPECT_EQ(values.panel.absoluteRate, 250);
    }
    values.panel.unitsIndex = 2;
    ASSERT_TRUE(WriteMulticast(sprd_, values, {}));
    EXPECT_EQ(Text(sprd_, kSprdRateUnits), "MbSec");
    // The text behind the number is gone after a save: only the number that was read is written
    // back.
    EXPECT_EQ(Text(sprd_, kSprdRate), "250");

    // The expression goes through the same rate setting as a number but is kept as text, not cut
    // down to its leading 8.
    values.panel.rateStyle = kRateExpression;
    values.panel.rateExpression = L"8-18:1";
    ASSERT_TRUE(WriteMulticast(sprd_, values, {}));
    MulticastValues back;
    ASSERT_TRUE(ReadMulticast(sprd_, back));
    EXPECT_EQ(back.panel.rateExpression, L"8-18:1");
    // Only checked to be positive, so the test does not depend on a particular port.
    EXPECT_GT(DefaultMulticastPort(), 0);
}

// ---- Edge Information ----

TEST(EdgeInformation, BrowseNeedsAConnected2025CenterOutsideAView) {
    // The arguments are connected, view-only and the center's version. 2.025 itself passes and
    // 2.024 does not; a newer version helps neither without a connection nor in a view.
    EXPECT_TRUE(EdgeBrowseAllowed(TRUE, FALSE, 2.025));
    EXPECT_TRUE(EdgeBrowseAllowed(TRUE, FALSE, 2.1));
    EXPECT_FALSE(EdgeBrowseAllowed(TRUE, FALSE, 2.024));
    EXPECT_FALSE(EdgeBrowseAllowed(FALSE, FALSE, 2.1));
    EXPECT_FALSE(EdgeBrowseAllowed(TRUE, TRUE, 2.1));
}

}  // namespace
