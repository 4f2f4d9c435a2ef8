// IIS metabase job settings and their checks: texts, the per-element keys,
// web site identifiers, name splits, binding lines and whole configurations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"

namespace {

enum : int {
    kGenParams = 0x100E,
    kGenGeneral = 0x1002,
    kBadPort = 0x111C,
    kServerBindingsMissing = 0x1010A,
    kNameMissing = 0x1010C,
    kVirtualDirName = 0x1010D,
    kContinuousUpdate = 0x1010E,
    kServerBinding = 0x10115,
    kSslBinding = 0x10116,
    kAddress = 0x10117,
    kPortFormat = 0x10119,
    kUnknownKind = 0x1011A,
    kReplicateAll = 0x1011B,
};

// The codes of the error stack, newest first.
std::vector<int> stack_codes() {
    std::vector<int> codes;
    for (int i = 0; i < err_get_stack_depth(); ++i) codes.push_back(err_get_error_code(i));
    return codes;
}

TEST(MetabaseTexts, DisplayTexts) {
    EXPECT_STREQ(getMbRepTypeStr(0), "Content only");
    EXPECT_STREQ(getMbRepTypeStr(2), "Content and IIS Metabase");
    EXPECT_STREQ(getMbRepTypeStr(3), "");
    EXPECT_STREQ(getMbEntityTypeStr(1, 1), "Virtual Directories");
    EXPECT_STREQ(getMbEntityTypeStr(2, 0), "Application Pool");
    EXPECT_STREQ(getMbEntityTypeStr(3, 0), "");
    EXPECT_STREQ(getMbEntityTypeStr(-1, 1), "");
    EXPECT_STREQ(getMbLogicTypeStr(1), "Merge");
    EXPECT_STREQ(getMbLogicTypeStr(2), "");
}

TEST(MetabaseSettings, JobFileConstantOfASetting) {
    const struct {
        int element, kind, result;
        int32_t constant;  // with 777 set before the call
        int error;
    } cases[] = {
        {0, E_IIS_METABASE_REPLICATE_ALL, 1, 1370, 0},
        {1, E_IIS_METABASE_TARGET_KEY, 1, 1318, 0},
        {2, E_IIS_METABASE_USE_DEFAULT_ATTRS_EXCLUDES_LIST, 1, 1350, 0},
        {1, E_IIS_PATHS_REPLACE_TO, 1, 1346, 0},
        {2, E_IIS_APPLY_PATHS_AUTO_CONVERSION, 1, -1, 0},  // pools have no path settings
        {1, 13, 0, -1, kUnknownKind},
        {0, -1, 0, -1, kUnknownKind},
        {5, E_IIS_METABASE_SOURCE_NAME, 1, 777, 0},  // unknown element: left alone
    };
    for (const auto& c : cases) {
        err_clear_error_stack();
        int32_t constant = 777;
        EXPECT_EQ(getCfConstByMetabaseType(c.element, c.kind, &constant), c.result)
            << c.element << "/" << c.kind;
        EXPECT_EQ(constant, c.constant) << c.element << "/" << c.kind;
        EXPECT_EQ(c.error ? err_get_error_code(0) : 0, c.error);
    }
    int32_t constant = 0;
    EXPECT_EQ(getCfConstByMetabaseType(0, -1, &constant), 0);
    EXPECT_STREQ(err_get_error_text(0), "Unknown Metabase cf field type <-1>.");
}

TEST(MetabaseSettings, WebSiteIdentifier) {
    const struct {
        int element;
        const char* key;
        const char* identifier;
    } cases[] = {
        {0, "/LM/W3SVC/12/ROOT", "12"}, {1, "x/LM/W3SVC/7", "7"}, {0, "/LM/W3SVC/ROOT", ""},
        {2, "/LM/W3SVC/12/ROOT", ""},   {0, "/lm/w3svc/12", ""},  {0, nullptr, ""},
        {0, "/LM/W3SVC/123456789", ""},  // does not fit the buffer: no cut identifier
    };
    for (const auto& c : cases) {
        char buffer[8] = "junk";
        EXPECT_EQ(getMbElementIdentifierStr(c.element, c.key, buffer, sizeof buffer), buffer);
        EXPECT_STREQ(buffer, c.identifier) << (c.key ? c.key : "(null)");
    }
}

TEST(MetabaseSettings, ParentAndChild) {
    const struct {
        const char* name;
        int result;
        const char *parent, *child;
    } cases[] = {
        {"site/dir", 1, "site", "dir"}, {"a/b/c", 1, "a", "b/c"}, {"nodir", 0, "", ""},
        {"site/", 0, "", ""},           {"/a/b", 0, "", ""},      {"/", 0, "", ""},
    };
    for (const auto& c : cases) {
        char parent[16] = "", child[16] = "";
        EXPECT_EQ(keytables_iis_metabase_extract_parent_and_child(c.name, parent, sizeof parent,
                                                                  child, sizeof child),
                  c.result)
            << c.name;
        EXPECT_STREQ(parent, c.parent);
        EXPECT_STREQ(child, c.child);
    }
    char small[4], child[16];
    EXPECT_EQ(
        keytables_iis_metabase_extract_parent_and_child("long/x", small, sizeof small, child, 16),
        0);
}

// A job file handle with the scheduler's "Run Type" beside the job keys.
class MetabaseJob : public ::testing::Test {
  protected:
    void SetUp() override {
        const cf_key_def* job = keytables_get_job_cf_table();
        rows_.assign(job, job + keytables_get_job_cf_keys_number());
        rows_.push_back({10400, "Scheduler", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr});
        rows_.push_back({10411, "Run Type", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr});
        ASSERT_EQ(conf_allocate_handle(&job_), 1);
        ASSERT_EQ(conf_set_table(job_, rows_.data(), static_cast<int>(rows_.size())), 1);
    }
    void TearDown() override { conf_free_handle(&job_); }

    void set_int(int32_t constant, int32_t value) {
        ASSERT_EQ(conf_set_int_field_by_const(job_, constant, value), 1);
    }
    void set_bool(int32_t constant, bool value) {
        ASSERT_EQ(conf_set_bool_field_by_const(job_, constant, value ? 1 : 0), 1);
    }
    void set_text(int32_t constant, const char* value) {
        ASSERT_EQ(conf_set_string_field_by_const(job_, constant, value), 1);
    }
    void set_lines(int32_t constant, std::vector<const char*> lines) {
        lines.push_back(nullptr);
        ASSERT_EQ(conf_set_ml_string_field_by_const(job_, constant,
                                                    const_cast<char* const*>(lines.data()), ""),
                  1);
    }
    // A web site job with valid names and preserved bindings.
    void web_site_job() {
        set_int(RPL_IIS_METABASE_REPLICATION_TYPE, RPL_IIS_METABASE_ONLY);
        set_int(RPL_IIS_METABASE_ELEMENT_TYPE, RPL_IIS_METABASE_WEB_SITE);
        set_text(1302, "Default Web Site");
        set_text(1313, "Copy");
    }
    int validity(int run_type = 0, int from_handle = 0) {
        return keytables_iis_metabase_configuration_validity(job_, run_type, from_handle);
    }

    std::vector<cf_key_def> rows_;
    conf_handle* job_ = nullptr;
};

TEST_F(MetabaseJob, ReplicationTypeAndTrailingSign) {
    int flag = -1;
    ASSERT_EQ(is_metabase_replication_job(job_, &flag), 1);
    EXPECT_EQ(flag, 0);
    set_int(RPL_IIS_METABASE_REPLICATION_TYPE, 3);
    ASSERT_EQ(is_metabase_replication_job(job_, &flag), 1);
    EXPECT_EQ(flag, 1);

    set_text(1302, "site\\\\");
    ASSERT_EQ(cf_str_remove_end_sign(job_, 1302, '\\'), 1);
    char* value = nullptr;
    conf_get_string_field_by_const(job_, 1302, &value);
    EXPECT_STREQ(value, "site\\");
    set_text(1302, "");
    EXPECT_EQ(cf_str_remove_end_sign(job_, 1302, '\\'), 1);
    EXPECT_EQ(cf_str_remove_end_sign(nullptr, 1302, '\\'), 0);
    EXPECT_EQ(err_get_error_code(0), kGenParams);
    EXPECT_EQ(cf_str_remove_end_sign(job_, 99999, '\\'), 0);  // no such field
}

TEST(MetabaseBindings, ServerAndSslLines) {
    const struct {
        const char* line;
        int server;
        std::vector<int> server_codes;  // newest first
        int ssl;
        std::vector<int> ssl_codes;
    } cases[] = {
        {":80:", 1, {}, 0, {kSslBinding}},
        {":443", 0, {kServerBinding}, 1, {}},
        {"10.1.2.3:80:www.example.com", 1, {}, 0, {kSslBinding}},
        {"10.1.2.3:443", 0, {kServerBinding}, 1, {}},
        {"::", 0, {kServerBinding, kGenGeneral}, 0, {kSslBinding}},
        {"1.2.3.4:8a:", 0, {kServerBinding, kPortFormat}, 0, {kSslBinding}},
        {":70000:", 0, {kServerBinding, kBadPort}, 0, {kSslBinding}},
        {":4294967376:", 0, {kServerBinding, kBadPort}, 0, {kSslBinding}},  // wraps to 80
        {":00080:", 1, {}, 0, {kSslBinding}},
        {"1.2.3:80:", 0, {kServerBinding, kAddress}, 0, {kSslBinding}},
        {"1.2.3.256:80:", 0, {kServerBinding, kAddress}, 0, {kSslBinding}},
        {"1..2.3.4:80:", 0, {kServerBinding, kAddress}, 0, {kSslBinding}},
        {".1.2.3.4:80:", 0, {kServerBinding, kAddress}, 0, {kSslBinding}},
        {"1.2.3.4.:80:", 0, {kServerBinding, kAddress}, 0, {kSslBinding}},
        {"1.2.3.4.5:80:", 0, {kServerBinding, kAddress}, 0, {kSslBinding}},
        {"0001.002.003.004:80:", 0, {kServerBinding, kAddress}, 0, {kSslBinding}},
        {"255.255.255.255:80:", 1, {}, 0, {kSslBinding}},
        {"1.2.3.x:80:", 0, {kServerBinding, kAddress}, 0, {kSslBinding}},
        {"1.2.3.4", 0, {kServerBinding}, 0, {kSslBinding}},
    };
    for (const auto& c : cases) {
        err_add_text_error("earlier");  // every check starts afresh
        EXPECT_EQ(keytables_iis_metabase_validate_server_bindings(c.line), c.server) << c.line;
        EXPECT_EQ(stack_codes(), c.server_codes) << c.line;
        EXPECT_EQ(keytables_iis_metabase_validate_ssl_bindings(c.line), c.ssl) << c.line;
        EXPECT_EQ(stack_codes(), c.ssl_codes) << c.line;
    }
}

TEST(MetabaseBindings, MessagesNameTheFieldAndTheLine) {
    EXPECT_EQ(keytables_iis_metabase_validate_server_bindings("::host"), 0);
    EXPECT_STREQ(err_get_error_text(1), "A port is missing.");
    EXPECT_STREQ(err_get_error_text(0),
                 "Invalid format of IIS Server Bindings <::host>.\nA valid format is: "
                 "[IP_Address:Port:Host_Header_Value].");
    EXPECT_EQ(keytables_iis_metabase_validate_ssl_bindings("1.2.3.4:99999"), 0);
    EXPECT_STREQ(err_get_error_text(1),
                 "value '99999' is not allowed port number. Allowed values are: 0 - 65535.");
    EXPECT_EQ(keytables_iis_metabase_validate_ssl_bindings(nullptr), 0);
    EXPECT_EQ(stack_codes(), (std::vector<int>{kSslBinding, kGenParams}));
}

TEST_F(MetabaseJob, ContentOnlyNeedsNothingElse) {
    set_int(RPL_IIS_METABASE_ELEMENT_TYPE, 7);  // never looked at
    EXPECT_EQ(validity(), 1);
}

TEST_F(MetabaseJob, ContinuousUpdate) {
    web_site_job();
    EXPECT_EQ(validity(1, 0), 0);
    EXPECT_EQ(stack_codes(), std::vector<int>{kContinuousUpdate});
    set_int(10411, 1);
    EXPECT_EQ(validity(-1, 1), 0);
    EXPECT_EQ(stack_codes(), std::vector<int>{kContinuousUpdate});
    EXPECT_EQ(validity(0, 0), 1) << err_get_error_msg();
    set_int(RPL_IIS_METABASE_REPLICATION_TYPE, RPL_CONTENT_AND_IIS_METABASE);
    EXPECT_EQ(validity(-1, 1), 1) << err_get_error_msg();
}

TEST_F(MetabaseJob, WebSiteBindings) {
    web_site_job();
    set_bool(1333, false);
    set_bool(1335, true);
    EXPECT_EQ(validity(), 0);
    EXPECT_EQ(stack_codes(), std::vector<int>{kServerBindingsMissing});
    set_lines(1334, {":80:", "1.2.3:81:"});
    EXPECT_EQ(validity(), 0);
    EXPECT_EQ(stack_codes(), (std::vector<int>{kServerBinding, kAddress}));
    set_lines(1334, {":80:", "1.2.3.4:81:h"});
    EXPECT_EQ(validity(), 1) << err_get_error_msg();
    set_bool(1335, false);  // an empty SSL list is fine
    EXPECT_EQ(validity(), 1) << err_get_error_msg();
    set_lines(1336, {":443", ":x"});
    EXPECT_EQ(validity(), 0);
    EXPECT_EQ(stack_codes(), (std::vector<int>{kSslBinding, kPortFormat}));
}

TEST_F(MetabaseJob, ReplicateAllAndNames) {
    web_site_job();
    set_bool(1370, true);
    EXPECT_EQ(validity(), 0);
    EXPECT_EQ(stack_codes(), std::vector<int>{kReplicateAll});
    EXPECT_NE(std::string(err_get_error_text(0)).find("of all Web Sites is not"),
              std::string::npos);

    set_int(RPL_IIS_METABASE_ELEMENT_TYPE, RPL_IIS_METABASE_APPLICATION_POOL);
    set_bool(1372, true);
    EXPECT_EQ(validity(), 1) << err_get_error_msg();  // names are not needed
    set_bool(1372, false);
    EXPECT_EQ(validity(), 0);
    EXPECT_STREQ(err_get_error_text(0), "Metabase source name is missing.");
    set_text(1308, "Pool");
    EXPECT_EQ(validity(), 0);
    EXPECT_STREQ(err_get_error_text(0), "Metabase target name is missing.");
    set_text(1319, "Pool");
    EXPECT_EQ(validity(), 1) << err_get_error_msg();

    set_int(RPL_IIS_METABASE_ELEMENT_TYPE, RPL_IIS_METABASE_VIRTUAL_DIRECTORY);
    set_text(1305, "nodir");
    set_text(1316, "site/");
    EXPECT_EQ(validity(), 0);
    EXPECT_EQ(stack_codes(), std::vector<int>{kVirtualDirName});
    EXPECT_STREQ(err_get_error_text(0),
                 "Virtual Directory source name <nodir> should include a full path.");
    set_text(1305, "site/dir");
    EXPECT_EQ(validity(), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "Virtual Directory target name <site/> should include a full path.");
    set_text(1316, "site/dir");
    EXPECT_EQ(validity(), 1) << err_get_error_msg();

    set_int(RPL_IIS_METABASE_ELEMENT_TYPE, 4);  // no such element: its keys cannot be read
    EXPECT_EQ(validity(), 0);
    EXPECT_EQ(keytables_iis_metabase_configuration_validity(nullptr, 0, 0), 0);
    EXPECT_EQ(stack_codes(), std::vector<int>{kGenParams});
}

}  // namespace
