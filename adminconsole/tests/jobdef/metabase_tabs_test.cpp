#include "core/jobdef/metabase_tabs.h"

#include <gtest/gtest.h>

#include "baselib/errors.h"
#include "core/rollbacks/metabase_rollback.h"
#include "core/shell/key_io.h"
#include "keytables.h"

namespace {

// A handle bound to the replication job file's table, with its defaults.
class JobFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(conf_allocate_handle(&handle_));
        ASSERT_TRUE(conf_set_table(handle_, keytables_get_job_cf_table(),
                                   keytables_get_job_cf_keys_number()));
    }
    void TearDown() override {
        conf_free_handle(&handle_);
        err_clear_error_stack();
    }
    CStringArray List(int32_t key) {
        CStringArray value;
        EXPECT_TRUE(KeyReader{handle_}.Strings(key, value).ok);
        return value;
    }
    void SetList(int32_t key, const CStringArray& value) {
        ASSERT_TRUE(KeyWriter{handle_}.Strings(key, value).ok);
    }
    int Bool(int32_t key) {
        int32_t value = -1;
        EXPECT_TRUE(conf_get_bool_field_by_const(handle_, key, &value));
        return value;
    }
    conf_handle* handle_ = nullptr;
};

CStringArray Strings(std::initializer_list<const char*> items) {
    CStringArray array;
    for (const char* item : items) array.Add(item);
    return array;
}

TEST_F(JobFile, ServerBindingsRoundTrip) {
    SetList(kKeyServerBindingsList, Strings({"10.0.0.1:80:www", ":443:"}));
    BindingsValues bindings;
    ASSERT_TRUE(bindings.Read(handle_, false));
    EXPECT_EQ(bindings.rows, (MetabaseRows{{"10.0.0.1", "80", "www"}, {"", "443", ""}}));
    EXPECT_EQ(bindings.preserve, TRUE);     // the default
    bindings.rows.push_back({"", "", ""});  // an empty row is dropped on save
    ASSERT_TRUE(bindings.Write(handle_, false));
    EXPECT_EQ(List(kKeyServerBindingsList), Strings({"10.0.0.1:80:www", ":443:"}));
}

TEST(MetabaseRowsSplit, MalformedStringStopsTheFill) {
    struct Case {
        CStringArray stored;
        bool ssl;
        size_t rowsKept;
        const char* why;
    } cases[] = {
        {Strings({"1.2.3.4:80:h", "nocolon", "5.6.7.8:81:"}), false, 1, "corrupted data"},
        {Strings({"1.2.3.4:80"}), false, 0, "corrupted data #2"},
        {Strings({"1.2.3.4:443", "bad"}), true, 1, "corrupted data"},
    };
    for (const Case& c : cases) {
        MetabaseRows rows;
        CString why;
        bool complete = c.ssl ? SplitSslBindings(c.stored, rows, &why)
                              : SplitServerBindings(c.stored, rows, &why);
        EXPECT_FALSE(complete);
        EXPECT_EQ(rows.size(), c.rowsKept);
        EXPECT_EQ(why, c.why);
    }
    // The host header is everything after the second ":"; the port after
    // the first for SSL.
    MetabaseRows rows;
    ASSERT_TRUE(SplitServerBindings(Strings({"a:1:h:x"}), rows));
    EXPECT_EQ(rows[0], (MetabaseRow{"a", "1", "h:x"}));
    ASSERT_TRUE(SplitSslBindings(Strings({"a:1:2"}), rows));
    EXPECT_EQ(rows[0], (MetabaseRow{"a", "1:2"}));
}

TEST_F(JobFile, FindReplaceKeysByKindAndPairs) {
    SetList(kKeyWebSiteReplaceFrom, Strings({"c:\\a", "c:\\b", "c:\\c"}));
    SetList(kKeyWebSiteReplaceTo, Strings({"d:\\a", "d:\\b"}));
    FindReplaceValues site;
    ASSERT_TRUE(site.Read(handle_, FALSE));
    EXPECT_EQ(site.rows, (MetabaseRows{{"c:\\a", "d:\\a"}, {"c:\\b", "d:\\b"}}));
    EXPECT_EQ(site.autoConversion, TRUE);

    // A virtual directory writes its own four keys and never the site's.
    FindReplaceValues directory;
    directory.autoConversion = FALSE;
    directory.extraFindReplace = TRUE;
    directory.rows = {{"", "only to"}, {"", ""}, {"x", "y"}};
    ASSERT_TRUE(directory.Write(handle_, TRUE));
    EXPECT_EQ(List(kKeyVirtualDirReplaceFrom), Strings({"", "x"}));
    EXPECT_EQ(List(kKeyVirtualDirReplaceTo), Strings({"only to", "y"}));
    EXPECT_EQ(Bool(kKeyVirtualDirAutoConversion), FALSE);
    EXPECT_EQ(Bool(kKeyVirtualDirExtraFindReplace), TRUE);
    EXPECT_EQ(List(kKeyWebSiteReplaceFrom), Strings({"c:\\a", "c:\\b", "c:\\c"}));
    EXPECT_EQ(Bool(kKeyWebSiteAutoConversion), TRUE);
    EXPECT_EQ(Bool(kKeyWebSiteExtraFindReplace), FALSE);
}

TEST_F(JobFile, GeneralAndAppPoolFields) {
    WebSiteGeneralValues general;
    ASSERT_TRUE(general.Read(handle_));
    EXPECT_EQ(general.startWebSite, TRUE);
    EXPECT_EQ(general.preserveId, FALSE);
    general.preserveId = TRUE;
    general.continueOnIdFailure = TRUE;
    ASSERT_TRUE(general.Write(handle_));
    EXPECT_EQ(Bool(kKeyContinueOnWebSiteIdFailure), TRUE);

    AppPoolValues pool;
    ASSERT_TRUE(pool.Read(handle_));
    EXPECT_EQ(pool.restartIis, FALSE);
    EXPECT_EQ(pool.startAppPool, TRUE);
    pool.restartIis = TRUE;  // hidden on the page, still written
    ASSERT_TRUE(pool.Write(handle_));
    EXPECT_EQ(Bool(kKeyRestartIisAfterAppPool), TRUE);
}

TEST(MetabaseBindingsCheck, PreserveEmptyAndRejectedRows) {
    BindingsValues server;
    server.preserve = FALSE;
    server.rows = {{"", "", ""}};
    EXPECT_EQ(CheckBindings(server, false), BindingsVerdict::kNeedEntries);
    EXPECT_TRUE(server.rows.empty());
    BindingsValues ssl;
    ssl.preserve = FALSE;
    EXPECT_EQ(CheckBindings(ssl, true), BindingsVerdict::kAccepted);

    server.rows = {{"10.0.0.1", "80", "www"}, {"10.0.0.1", "not a port", ""}};
    size_t rejected = 99;
    EXPECT_EQ(CheckBindings(server, false, &rejected), BindingsVerdict::kRejected);
    EXPECT_EQ(rejected, 1u);
    server.preserve = TRUE;  // preserved bindings are not checked
    EXPECT_EQ(CheckBindings(server, false), BindingsVerdict::kAccepted);
    err_clear_error_stack();
}

}  // namespace

namespace {

TEST(MetabaseRollback, DefaultsRoundTripAndConfigurationChoice) {
    conf_handle* edge = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&edge));
    ASSERT_TRUE(conf_set_table(edge, GetEdgeRolbckTable(), GetEdgeRolbckNum()));
    MetabaseRollbackValues values;
    values.startWebSite = values.startAppPool = -1;
    ASSERT_TRUE(values.Read(edge));
    EXPECT_EQ(values.startWebSite, TRUE);
    EXPECT_EQ(values.startAppPool, TRUE);
    EXPECT_EQ(values.restartIis, FALSE);
    values.restartIis = TRUE;
    values.startWebSite = FALSE;
    ASSERT_TRUE(values.Write(edge));
    MetabaseRollbackValues again;
    ASSERT_TRUE(again.Read(edge));
    EXPECT_EQ(again.restartIis, TRUE);
    EXPECT_EQ(again.startWebSite, FALSE);
    conf_free_handle(&edge);

    // Fake handles stand for the three configurations.
    auto* job = reinterpret_cast<conf_handle*>(1);
    auto* selected = reinterpret_cast<conf_handle*>(2);
    auto* all = reinterpret_cast<conf_handle*>(3);
    EXPECT_EQ(ChooseMetabaseRollbackConfiguration({job, TRUE, selected, all}), job);
    EXPECT_EQ(ChooseMetabaseRollbackConfiguration({nullptr, TRUE, selected, all}), selected);
    EXPECT_EQ(ChooseMetabaseRollbackConfiguration({nullptr, FALSE, selected, all}), all);
}

}  // namespace
