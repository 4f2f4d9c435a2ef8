// The job's file specification rows, the keys of the Files and General
// pages and of the synchronisation options, and their gates, without a
// display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/jobdef/file_spec_rows.h"
#include "core/jobdef/job_page_keys.h"
#include "core/shell/stringu.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"

namespace {

using Strings = std::vector<std::string>;

// A NULL-terminated list over the texts (valid while the texts live).
struct MlOf {
    explicit MlOf(const Strings& texts) {
        for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
        pointers.push_back(nullptr);
    }
    char* const* get() { return pointers.data(); }
    std::vector<char*> pointers;
};

Strings StringsOf(char* const* list) {
    Strings out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

FileSpecRow Row(const wchar_t* n, const wchar_t* r, const wchar_t* i) {
    return {CString(n), CString(r), CString(i)};
}

TEST(FileSpecRows, ParallelListsBecomeRowsAndWriteBack) {
    struct Case {
        const char* name;
        Strings nonRecursive, recursive;
        std::vector<FileSpecRow> rows;
        Strings nonRecursiveBack, recursiveBack;
    };
    const std::vector<Case> cases = {
        {"files and directories entries merge into All",
         {"src/", "src/"},
         {"*.c", "*.c/"},
         {Row(L"src/", L"*.c", L"All")},
         {"src/", "src/"},
         {"*.c", "*.c/"}},
        {"a recursive pattern alone names files",
         {""},
         {"*"},
         {Row(L"", L"*", L"Files")},
         {""},
         {"*"}},
        {"a trailing separator without a recursive part names a directory",
         {"logs/"},
         {""},
         {Row(L"logs", L"", L"Directories")},
         {"logs/"},
         {""}},
        {"bytes past the last code point show one character each and keep the entry",
         {"\xf4\xa0\xa0\xa0"},
         {""},
         {Row(L"\xf4\xa0\xa0\xa0", L"", L"Files")},
         {"\xc3\xb4\xc2\xa0\xc2\xa0\xc2\xa0"},
         {""}},
        {"one list empty adds nothing", {"a"}, {}, {}, {}, {}},
        {"both empty add nothing", {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MlOf nonRecursive(c.nonRecursive), recursive(c.recursive);
        std::vector<FileSpecRow> rows;
        ASSERT_TRUE(FileSpecRowsFromLists(nonRecursive.get(), recursive.get(), rows));
        EXPECT_EQ(rows, c.rows);
        ml_list backNon = nullptr, backRec = nullptr;
        ASSERT_TRUE(FileSpecListsFromRows(rows, '/', &backNon, &backRec));
        EXPECT_EQ(StringsOf(backNon), c.nonRecursiveBack);
        EXPECT_EQ(StringsOf(backRec), c.recursiveBack);
        ml_free(backNon);
        ml_free(backRec);
    }
}

TEST(FileSpecRows, NullListsAddNoRowsAndSucceed) {
    std::vector<FileSpecRow> rows;
    EXPECT_TRUE(FileSpecRowsFromLists(nullptr, nullptr, rows));
    EXPECT_TRUE(rows.empty());
}

TEST(FileSpecRows, IncludesTextsAndFlags) {
    struct Case {
        const wchar_t* text;
        BOOL known;
        int files, dirs;
    };
    for (const Case& c :
         {Case{L"All", TRUE, 1, 1}, Case{L"files", TRUE, 1, 0}, Case{L"DIRECTORIES", TRUE, 0, 1},
          Case{L"Everything", FALSE, 0, 0}, Case{L"", FALSE, 0, 0}}) {
        int files = 7, dirs = 7;
        EXPECT_EQ(ComboIncludesToInts(c.text, files, dirs), c.known) << CStringToUTF8(c.text);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(dirs, c.dirs);
    }
    EXPECT_EQ(IntsToComboIncludes(1, 1), L"All");
    EXPECT_EQ(IntsToComboIncludes(1, 0), L"Files");
    EXPECT_EQ(IntsToComboIncludes(0, 1), L"Directories");
    EXPECT_EQ(IntsToComboIncludes(0, 0), L"All");
}

TEST(FileSpecRows, TooltipSentences) {
    struct Case {
        FileSpecRow row;
        const wchar_t* root;
        const wchar_t* text;
    };
    const std::vector<Case> cases = {
        {Row(L"*.log", L"", L"Files"), L"/data", L"Files matching \"*.log\" in \"/data\" only."},
        {Row(L"logs", L"", L"Directories"), L"/data",
         L"Directories named \"logs\" in \"/data\" only."},
        {Row(L"", L"*", L"Files"), L"/data",
         L"Files matching \"*\" in \"/data\" and its subdirectories."},
        {Row(L"", L"core", L"All"), L"/data",
         L"Files & Directories named \"core\" in \"/data\" and its subdirectories."},
        {Row(L"a*", L"*.c", L"Files"), L"/data",
         L"Files matching \"*.c\" in directories matching \"/data/a*\" and their "
         L"subdirectories."},
        {Row(L"a?", L"Makefile", L"Files"), L"/data",
         L"Files named \"Makefile\" in directories matching \"/data/a?\" and their "
         L"subdirectories."},
        {Row(L"src", L"*.h", L"Files"), L"/data",
         L"Files matching \"*.h\" in \"/data/src\" and its subdirectories."},
        {Row(L"src", L"tmp", L"Directories"), L"/data",
         L"Directories named \"tmp\" in \"/data/src\" and its subdirectories."},
        {Row(L"x", L"", L"Files"), L"", L"Files named \"x\" in \"[Source Directory]\" only."},
        {Row(L"", L"", L"Files"), L"/data", L""},
        {Row(L"x", L"", L""), L"/data", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileSpecTooltipFormat(c.row, c.root, L'/'), c.text);
    }
}

TEST(FileSpecRows, BlankOldFormRowsAreNotWritten) {
    CStringArray rows, specifications;
    for (const wchar_t* text : {L"*.c", L"", L"   ", L"a b"}) rows.push_back(text);
    OldFormSpecifications(rows, specifications);
    ASSERT_EQ(specifications.size(), 2u);
    EXPECT_EQ(specifications[0], L"*.c");
    EXPECT_EQ(specifications[1], L"a b");
}

class JobPageKeysTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
        handle_ = doc_.m_context->GetHandle();
    }
    int Int(int32_t key) {
        int32_t value = -99;
        if (!conf_get_int_field_by_const(handle_, key, &value))
            conf_get_bool_field_by_const(handle_, key, &value);
        return value;
    }
    std::vector<int> Ints(std::initializer_list<int32_t> keys) {
        std::vector<int> values;
        for (int32_t key : keys) values.push_back(Int(key));
        return values;
    }
    CReplicationDoc doc_;
    conf_handle* handle_ = nullptr;
};

const std::initializer_list<int32_t> kGeneralKeys = {
    kKeyLogic,         kKeyRetryFactor,          kKeyNumberOfRetries,      kKeyBaseInterval,
    kKeyMaxInterval,   kKeyReplicationTolerance, kKeyPreCommandsTolerance, kKeyReplicateOnEmpty,
    kKeyConfirm,       kKeyReportStyle,          kKeyAbortSnapshotter,     kKeyAbortDelete,
    kKeyAbortTransfer, kKeyAbortMissingFiles,    kKeyRetryNackLists};
const std::initializer_list<int32_t> kSynchKeys = {kKeyZephlaneTolerance, kKeyMinimalPurgeAge,
                                                   kKeyBackupReplaceRule, kKeyTransferRecentAge,
                                                   kKeyUseTransferRecent, kKeyPurgeFolders};

TEST_F(JobPageKeysTest, GeneralDefaultsShowAndWriteBackUnchanged) {
    std::vector<int> before = Ints(kGeneralKeys);
    GeneralPageValues values;
    ASSERT_TRUE(ReadGeneralPage(handle_, values));
    EXPECT_EQ(values.logic, kSynchMirror);
    EXPECT_EQ(values.transferErrorChoice, 0);
    EXPECT_EQ(values.maxRetries, 25);
    EXPECT_EQ(values.snapshotHours, 1);
    EXPECT_EQ(values.snapshotMinutes, 0);
    EXPECT_EQ(values.preCommandsHours, 1);
    EXPECT_EQ(values.preCommandsMinutes, 20);
    EXPECT_EQ(values.reportStyle, 1);
    EXPECT_EQ(values.ignoreMissing, 0);
    EXPECT_EQ(values.abortOnEmptySource, 1);
    ASSERT_TRUE(WriteGeneralPage(handle_, values));
    EXPECT_EQ(Ints(kGeneralKeys), before);
}

TEST_F(JobPageKeysTest, GeneralToleranceLosesItsSeconds) {
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyReplicationTolerance, 3599));
    GeneralPageValues values;
    ASSERT_TRUE(ReadGeneralPage(handle_, values));
    EXPECT_EQ(values.snapshotHours, 0);
    EXPECT_EQ(values.snapshotMinutes, 59);
    ASSERT_TRUE(WriteGeneralPage(handle_, values));
    EXPECT_EQ(Int(kKeyReplicationTolerance), 3540);
}

TEST_F(JobPageKeysTest, SynchDefaultsWriteBackUnchanged) {
    std::vector<int> before = Ints(kSynchKeys);
    SynchOptionsValues values;
    ASSERT_TRUE(ReadSynchOptions(handle_, values));
    ASSERT_TRUE(WriteSynchOptions(handle_, values));
    EXPECT_EQ(Ints(kSynchKeys), before);
}

TEST_F(JobPageKeysTest, SynchNormalisesPurgeAgeAndInvertsPurgeFolders) {
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyMinimalPurgeAge, 90061));
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyPurgeFolders, 0));
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyTransferRecentAge, 7200));
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyUseTransferRecent, 0));
    SynchOptionsValues values;
    ASSERT_TRUE(ReadSynchOptions(handle_, values));
    EXPECT_TRUE(values.purgeOlder);
    EXPECT_EQ(values.purgeDays, 1);
    EXPECT_EQ(values.purgeHours, 1);
    EXPECT_EQ(values.purgeMinutes, 1);
    EXPECT_TRUE(values.purgeFilesOnly);
    EXPECT_EQ(values.transferHours, 2);
    values.transferHours = 3;  // edited while its check box is clear
    ASSERT_TRUE(WriteSynchOptions(handle_, values));
    EXPECT_EQ(Int(kKeyMinimalPurgeAge), 90060);
    EXPECT_EQ(Int(kKeyPurgeFolders), 0);
    EXPECT_EQ(Int(kKeyTransferRecentAge), 10800);
    values.purgeOlder = 0;
    values.tolerance = 0;
    values.toleranceSeconds = 30;
    ASSERT_TRUE(WriteSynchOptions(handle_, values));
    EXPECT_EQ(Int(kKeyMinimalPurgeAge), 0);
    EXPECT_EQ(Int(kKeyZephlaneTolerance), 0);
}

TEST_F(JobPageKeysTest, TabsWriteTheUnusedFormEmpty) {
    Strings nonRec = {"src/"}, rec = {"*.c"};
    MlOf nonRecursive(nonRec), recursive(rec);
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyFileSpecs, "*.old"));
    ASSERT_TRUE(
        WriteIncludeKeys(handle_, TRUE, 0, 1, "*.old", nonRecursive.get(), recursive.get()));
    IncludeKeys include;
    ASSERT_TRUE(ReadIncludeKeys(handle_, include));
    EXPECT_TRUE(include.specifications.empty());
    EXPECT_EQ(StringsOf(include.nonRecursive), nonRec);
    EXPECT_EQ(include.recursive, 1);
    ASSERT_TRUE(
        WriteIncludeKeys(handle_, FALSE, 0, 0, "*.c,*.h", nonRecursive.get(), recursive.get()));
    ASSERT_TRUE(ReadIncludeKeys(handle_, include));
    EXPECT_EQ(include.specifications, L"*.c,*.h");
    EXPECT_TRUE(StringsOf(include.nonRecursive).empty());

    ASSERT_TRUE(WriteExcludeKeys(handle_, TRUE, recursive.get(), recursive.get(),
                                 nonRecursive.get(), recursive.get()));
    ExcludeKeys exclude;
    ASSERT_TRUE(ReadExcludeKeys(handle_, exclude));
    EXPECT_TRUE(StringsOf(exclude.exclude).empty());
    EXPECT_TRUE(StringsOf(exclude.recursiveExclude).empty());
    EXPECT_EQ(StringsOf(exclude.recursiveParts), rec);
}

TEST_F(JobPageKeysTest, FilesOptionsRoundTrip) {
    FilesPageOptions options;
    ASSERT_TRUE(ReadFilesPageOptions(handle_, options));
    EXPECT_EQ(options.ignoreWindowsInvalid, 0);
    options.duplicateNames = 3;
    options.ignoreUnixHidden = 1;
    ASSERT_TRUE(WriteFilesPageOptions(handle_, options));
    EXPECT_EQ(Int(kKeyDuplicateNames), 3);
    EXPECT_EQ(Int(kKeyIgnoreUnixHidden), 1);
}

TEST(JobPageGates, VersionsPlatformsAndEnabling) {
    struct Case {
        BOOL offline;
        double version;
        BOOL unixCenter, linuxCenter;
        BOOL skipMissing, backupDiff, newForm, countsAsUnix;
    };
    const Case cases[] = {
        {TRUE, 0, FALSE, FALSE, TRUE, FALSE, TRUE, FALSE},
        {FALSE, 2.014, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE},
        {FALSE, 2.015, TRUE, FALSE, FALSE, FALSE, TRUE, TRUE},
        {FALSE, 2.023, TRUE, TRUE, FALSE, TRUE, TRUE, FALSE},
        {FALSE, 2.027, FALSE, FALSE, TRUE, TRUE, TRUE, FALSE},
    };
    for (const Case& c : cases) {
        CCommunication communication;
        communication.m_offline = c.offline;
        communication.m_remoteVersion = c.version;
        communication.m_unixCenter = c.unixCenter;
        communication.m_linuxCenter = c.linuxCenter;
        SCOPED_TRACE(c.version);
        EXPECT_EQ(IsSkipMissingFilesVersion(&communication), c.skipMissing);
        EXPECT_EQ(IsFileSpecNoCheckVersion(&communication), c.skipMissing);
        EXPECT_EQ(IsBackupDiffSourceVersion(&communication), c.backupDiff);
        EXPECT_EQ(UsesNewFilterForm(&communication), c.newForm);
        EXPECT_EQ(ControllerCountsAsUnix(&communication, kPlatformWindows), c.countsAsUnix);
    }
    CCommunication offline;
    offline.m_offline = TRUE;
    EXPECT_EQ(FileSpecSeparator(&offline, kPlatformUnix), L'/');
    EXPECT_EQ(FileSpecSeparator(&offline, kPlatformWindows), L'\\');
    EXPECT_TRUE(ControllerCountsAsUnix(&offline, kPlatformUnix));

    GeneralPageValues values;
    values.transferErrorChoice = 1;
    GeneralPageEnabling on = GeneralPageEnablingFor(values, {FALSE, TRUE, FALSE});
    EXPECT_TRUE(on.retryNackLists);
    EXPECT_FALSE(on.ignoreMissing);
    EXPECT_FALSE(GeneralPageEnablingFor(values, {FALSE, TRUE, TRUE}).retryNackLists);
    EXPECT_FALSE(GeneralPageEnablingFor(values, {FALSE, FALSE, FALSE}).retryNackLists);
    values.transferErrorChoice = 0;
    EXPECT_TRUE(GeneralPageEnablingFor(values, {FALSE, TRUE, TRUE}).ignoreMissing);
    EXPECT_FALSE(GeneralPageEnablingFor(values, {FALSE, FALSE, FALSE}).ignoreMissing);
    EXPECT_FALSE(GeneralPageEnablingFor(values, {TRUE, TRUE, FALSE}).others);

    SynchOptionsEnabling mirror = SynchOptionsEnablingFor(kSynchMirror, TRUE);
    EXPECT_FALSE(mirror.replaceGroup);
    EXPECT_TRUE(mirror.purgeGroup);
    SynchOptionsEnabling backup = SynchOptionsEnablingFor(kSynchBackup, TRUE);
    EXPECT_TRUE(backup.replaceGroup);
    EXPECT_FALSE(backup.purgeGroup);
    SynchOptionsEnabling purge = SynchOptionsEnablingFor(kSynchPurgeOnly, TRUE);
    EXPECT_FALSE(purge.transferGroup);
    EXPECT_FALSE(purge.replaceGroup);
    SynchOptionsEnabling old = SynchOptionsEnablingFor(kSynchBackup, FALSE);
    EXPECT_FALSE(old.transferRecentControls);
    EXPECT_FALSE(old.replaceGroup);
}

}  // namespace
