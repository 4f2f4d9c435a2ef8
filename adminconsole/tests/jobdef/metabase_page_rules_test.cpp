/*
 * Exercises the rules behind the Metabase page without opening a window. Job keys are read from a
 * configuration handle into MetabasePageValues, changed there and written back, while separate
 * functions choose the machine to browse and check the names against their form or a parsed
 * listing. Failed name checks leave their text on the client library's error stack, which outlives
 * a single check, so the tests clear it between steps.
 */
#include "core/jobdef/metabase_page_rules.h"

#include <gtest/gtest.h>

#include "baselib/errors.h"
#include "keytables.h"

namespace {

// Gives each test a new handle that knows the job file's key table, so that fields can be
// addressed by number.
class MetabasePage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(conf_allocate_handle(&handle_));
        ASSERT_TRUE(conf_set_table(handle_, keytables_get_job_cf_table(),
                                   keytables_get_job_cf_keys_number()));
    }
    void TearDown() override {
        conf_free_handle(&handle_);
        // The stack is shared by the tests of the process, so an error left here could be taken
        // for one of the next test.
        err_clear_error_stack();
    }
    CString Text(int32_t key) {
        char* value = nullptr;
        EXPECT_TRUE(conf_get_string_field_by_const(handle_, key, &value));
        return CString::FromUTF8(value != nullptr ? value : "");
    }
    int Number(int32_t key) {
        // Starting from -1 keeps a failed read apart from a stored 0.
        int32_t value = -1;
        EXPECT_TRUE(conf_get_int_field_by_const(handle_, key, &value));
        return value;
    }
    int Bool(int32_t key) {
        int32_t value = -1;
        EXPECT_TRUE(conf_get_bool_field_by_const(handle_, key, &value));
        return value;
    }
    conf_handle* handle_ = nullptr;
};

TEST_F(MetabasePage, StoredTypeToIndexAndBack) {
    // "All Application Pools" has no stored type of its own: it is type 2 together with flag 1372.
    // Reading the pair gives the list index, and writing gives back 2 and the flag.
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, 139, 1));
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, 1301, 2));
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, 1372, 1));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 1316, "Site/dir"));
    MetabasePageValues values;
    ASSERT_TRUE(values.Read(handle_));
    EXPECT_EQ(values.TypeIndex(), kTypeAllApplicationPools);
    EXPECT_EQ(values.NameOf(kSourceSide), nullptr);
    // Names of types other than the chosen one are read as well, so they are there when the type
    // changes.
    EXPECT_EQ(values.names[kTypeVirtualDirectory][kTargetSide].name, "Site/dir");
    ASSERT_TRUE(values.Write(handle_));
    EXPECT_EQ(Number(1301), 2);
    EXPECT_EQ(Bool(1372), 1);

    // A type change clears every replicate-all flag, shown or not.
    values.webSiteReplicateAll = values.virtualDirReplicateAll = TRUE;
    values.SetType(kTypeVirtualDirectory);
    EXPECT_FALSE(values.AnyReplicateAll());
    EXPECT_EQ(values.TypeIndex(), kTypeVirtualDirectory);
    // Choosing this entry first clears all flags and then sets the one for application pools,
    // which is what marks it off from plain type 2.
    values.SetType(kTypeAllApplicationPools);
    EXPECT_EQ(values.elementType, 2);
    EXPECT_TRUE(values.appPoolReplicateAll);
    EXPECT_FALSE(values.webSiteReplicateAll);
}

TEST_F(MetabasePage, WriteOrderAndDistributeCleared) {
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 1302, "kept"));
    MetabasePageValues values;
    ASSERT_TRUE(values.Read(handle_));
    values.names[kTypeWebSite][kSourceSide].name = "changed";
    // The first argument decides: with FALSE the stored type is 0 even though the second is TRUE.
    // With TRUE and FALSE, below, it is 2.
    values.SetDistribution(FALSE, TRUE);
    ASSERT_TRUE(values.Write(handle_));
    EXPECT_EQ(Number(139), 0);
    EXPECT_EQ(Text(1302), "kept");  // nothing else written

    values.SetDistribution(TRUE, FALSE);
    values.names[kTypeApplicationPool][kTargetSide] = {"Pool", TRUE, "/LM/W3SVC/AppPools/Pool"};
    ASSERT_TRUE(values.Write(handle_));
    EXPECT_EQ(Number(139), 2);
    // The change made before the first write was held in the values all along and reaches the file
    // once distribution is on.
    EXPECT_EQ(Text(1302), "changed");
    // Web site and application pool names are written together, so Write does not stop at the
    // names of one type.
    EXPECT_EQ(Text(1319), "Pool");
    EXPECT_EQ(Bool(1320), 1);
    EXPECT_EQ(Text(1321), "/LM/W3SVC/AppPools/Pool");
}

TEST(MetabaseBrowseSide, ByJobKindAndDirection) {
    // Direction matters only for a replication, where the satellite is the source or the target. A
    // distribution has its target there either way.
    struct Case {
        BOOL distribution;
        BOOL fromSatellite;
        bool sourceRemote;
        bool targetRemote;
    } cases[] = {
        {FALSE, TRUE, true, false},
        {FALSE, FALSE, false, true},
        {TRUE, TRUE, false, true},
        {TRUE, FALSE, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrowseOnSatellite(c.distribution, c.fromSatellite, kSourceSide), c.sourceRemote);
        EXPECT_EQ(BrowseOnSatellite(c.distribution, c.fromSatellite, kTargetSide), c.targetRemote);
    }
}

TEST(MetabaseNameChecks, MissingNamesAndVirtualDirectoryPathSourceFirst) {
    MetabasePageValues values;
    values.SetDistribution(TRUE, FALSE);
    values.SetType(kTypeWebSite);
    // Both names are empty here, and the source is the one reported; the target's turn comes once
    // the source is filled.
    MetabaseNameCheck check = CheckMetabaseNames(values);
    EXPECT_EQ(check.problem, MetabaseNameProblem::kMissing);
    EXPECT_EQ(check.subject, "Web Site Source Name");
    values.names[kTypeWebSite][kSourceSide].name = "a";
    EXPECT_EQ(CheckMetabaseNames(values).subject, "Web Site Target Name");

    values.SetType(kTypeVirtualDirectory);
    // Neither name contains a slash, so both break the full path rule and the order of checking
    // shows.
    values.names[kTypeVirtualDirectory][kSourceSide].name = "nodir";
    values.names[kTypeVirtualDirectory][kTargetSide].name = "alsonodir";
    check = CheckMetabaseNames(values);
    EXPECT_EQ(check.problem, MetabaseNameProblem::kNoFullPath);
    EXPECT_EQ(check.side, kSourceSide);
    EXPECT_NE(CString::FromUTF8(err_get_error_msg()).Find("VDNAME"), wxNOT_FOUND);
    // Removes the text of the failed check before the next one adds its own.
    err_clear_error_stack();
    values.names[kTypeVirtualDirectory][kSourceSide].name = "Site/dir";
    EXPECT_EQ(CheckMetabaseNames(values).side, kTargetSide);
    values.names[kTypeVirtualDirectory][kTargetSide].name = "Site/other";
    EXPECT_EQ(CheckMetabaseNames(values).problem, MetabaseNameProblem::kNone);
    err_clear_error_stack();

    values.SetType(kTypeAllApplicationPools);  // no names to check
    EXPECT_EQ(CheckMetabaseNames(values).problem, MetabaseNameProblem::kNone);
}

TEST(MetabaseSourceName, ExistenceAndKeyClearing) {
    CXmlDocument listing;
    listing.SetDisplayAttributeName("name");
    listing.SetKeyAttributeName("location");
    for (const char* type : {"IIsWebService", "IIsWebServer"}) {
        CXmlDDT record;
        record.m_strTypeName = type;
        listing.AddDataType(record);
    }
    ASSERT_TRUE(listing.Parse(
        "<m><IIsWebService location=\"/LM/W3SVC\" name=\"Web Sites\">"
        "<IIsWebServer location=\"/LM/W3SVC/1\" name=\"Shop\"/></IIsWebService></m>"));

    // The listing has "Shop"; names are compared without regard to case.
    MetabaseName typed{"shop", FALSE, ""};
    EXPECT_TRUE(CheckSourceNameExist(&listing, typed));
    // The name is listed but the key is not. The check passes on the name and drops the key, so a
    // job cannot go on with a key that belongs to no listed entry.
    MetabaseName stale{"Shop", TRUE, "/LM/W3SVC/9"};
    EXPECT_TRUE(CheckSourceNameExist(&listing, stale));
    EXPECT_FALSE(stale.keyGiven);
    EXPECT_TRUE(stale.key.empty());
    // This key differs from the listed one only in case, which counts as a match, so it is kept.
    MetabaseName matching{"Shop", TRUE, "/lm/w3svc/1"};
    EXPECT_TRUE(CheckSourceNameExist(&listing, matching));
    EXPECT_TRUE(matching.keyGiven);
    MetabaseName unknown{"Blog", FALSE, ""};
    EXPECT_FALSE(CheckSourceNameExist(&listing, unknown));
    // Never browsed: no listing, no check.
    EXPECT_TRUE(CheckSourceNameExist(nullptr, unknown));
}

}  // namespace
