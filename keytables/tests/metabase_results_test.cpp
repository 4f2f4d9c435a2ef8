// Result files of the metabase scripts: reading, the judgement per
// operation kind, the alternate file, and the snapshot and transform
// handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

enum : int {
    kGenGeneral = 0x1002,
    kFileOpen = 0x1709,
    kSnp = 0x10102,
    kImp = 0x10105,
    kDel = 0x10106,
    kGen = 0x10101,
};

struct Entry {
    int code;  // -1: a plain text entry
    std::string text;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.code << ", \"" << e.text << "\"}";
}

std::vector<Entry> stack_entries() {
    std::vector<Entry> entries;
    for (int i = 0; i < err_get_stack_depth(); ++i) {
        int code = err_get_error_code(i);
        entries.push_back({code == 0xFFFF ? -1 : code, err_get_error_text(i)});
    }
    return entries;
}

class ResultFiles : public ::testing::Test {
  protected:
    std::string write(const std::string& content, const char* name = "result.rpl") {
        std::string path = dir_.file(name);
        vxtest::write_file(path, content);
        return path;
    }
    vxtest::TempDir dir_;
};

TEST_F(ResultFiles, ReadsTheRecord) {
    std::string file = write(
        "Version=1.2\n"
        "  status = success\n"  // blanks around "=" belong to the name: no status here
        "Status=SuCcEsS\r\n"
        "bMetaElemFound=7x\n"
        "sMetabaseKey=/LM/W3SVC/3=x\n"
        "iMetabaseKeyType=4\n"
        "iSysErrorNumber=-12\n"
        "iSysFacilityErrorCode=abc\n"
        "sSysErrMsgName=NAME\n"
        "sSysErrMsgText=first\n"
        "continued line\n"
        "sUnknown=\n"  // empty value: skipped, the continuation goes on
        "also continued\n"
        "sSysErrMsgText=second\n"
        "sAdvancedErrMsgText=dropped\n"
        "dropped too\n"
        "sAdvancedErrMsgText=kept\n"
        "and its tail\n"
        "iSysErrorCode=5\n"
        "not continued\n");
    mb_script_res record{};
    ASSERT_EQ(read_metabase_script_result_file(file.c_str(), &record), 1) << err_get_error_msg();
    EXPECT_STREQ(record.version, "1.2");
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.element_found, 1);
    EXPECT_STREQ(record.metabase_key, "/LM/W3SVC/3=x");
    EXPECT_EQ(record.key_type, 4);
    EXPECT_EQ(record.sys_error_number, -12);
    EXPECT_EQ(record.sys_facility_error_code, 0);
    EXPECT_EQ(record.sys_error_code, 5);
    EXPECT_STREQ(record.sys_error_name, "NAME");
    EXPECT_STREQ(record.sys_message, " first\n continued line\n also continued\n second\n");
    EXPECT_STREQ(record.advanced_message, " kept\n and its tail\n");
    free_metabase_script_result(&record);
    EXPECT_EQ(record.sys_message, nullptr);
    free_metabase_script_result(nullptr);
}

TEST_F(ResultFiles, JudgementPerKind) {
    const std::string no_data = " error, no data on failure reason\n";
    const struct {
        const char* content;
        int kind;
        int result;
        std::vector<Entry> stack;  // newest first
    } cases[] = {
        {"STATUS=SUCCESS\n", MB_KIND_TOOLS, 1, {}},
        {"status=success\n", MB_KIND_DELETE, 1, {}},
        {"STATUS=OK\n", MB_KIND_DELETE, 0, {{kDel, "IIS Metabase deletion" + no_data}}},
        {"STATUS=FAILED\n", 99, 0, {{kGen, "IIS Metabase general" + no_data}}},
        {"STATUS=FAILED\nsSysErrMsgText=disk full\niSysFacilityErrorCode=7\niSysErrorCode=5\n"
         "sAdvancedErrMsgText=could not import\n",
         MB_KIND_IMPORT,
         0,
         {{kImp, " could not import"}, {-1, "WJ_7_5SYS-E-ERRMSG,  disk full"}}},
        {"STATUS=FAILED\nsSysErrMsgText=only system\n",
         MB_KIND_IMPORT,
         0,
         {{-1, "WJ_0_0SYS-E-ERRMSG,  only system"}}},
        {"Version=1\n",
         MB_KIND_TOOLS,
         0,
         {{kGenGeneral, "Metabase script result file is corrupted.\n"}}},
        {"", MB_KIND_TOOLS, 0, {{kGenGeneral, "Metabase script result file is corrupted.\n"}}},
    };
    for (const auto& c : cases) {
        std::string file = write(c.content);
        mb_script_res record{};
        EXPECT_EQ(handle_result_intern(file.c_str(), nullptr, &record, c.kind), c.result)
            << c.content;
        EXPECT_EQ(stack_entries(), c.stack) << c.content;
        free_metabase_script_result(&record);
    }
}

TEST_F(ResultFiles, ValuesThatDoNotFitAreRefused) {
    for (const std::string& line : {"sMetabaseKey=" + std::string(MB_KEY_SIZE, 'k'),
                                    "Version=" + std::string(MB_VERSION_SIZE, '9')}) {
        std::string file = write("STATUS=SUCCESS\n" + line + "\n");
        mb_script_res record{};
        EXPECT_EQ(read_metabase_script_result_file(file.c_str(), &record), 0);
        EXPECT_STREQ(err_get_error_text(0), "Metabase script result file is corrupted.\n");
    }
    std::string fits = "sMetabaseKey=" + std::string(MB_KEY_SIZE - 1, 'k');
    std::string file = write("STATUS=SUCCESS\n" + fits + "\n");
    mb_script_res record{};
    EXPECT_EQ(read_metabase_script_result_file(file.c_str(), &record), 1);
}

TEST_F(ResultFiles, AlternateFile) {
    std::string missing = dir_.file("missing.rpl");
    std::string good = write("STATUS=SUCCESS\n", "log.rpl");
    mb_script_res record{};
    EXPECT_EQ(handle_result_intern(missing.c_str(), good.c_str(), &record, MB_KIND_BROWSE), 1);

    std::string bad_alternate = write("no status\n", "bad.rpl");
    for (const std::string& alternate : {dir_.file("none.rpl"), bad_alternate}) {
        EXPECT_EQ(handle_result_intern(missing.c_str(), alternate.c_str(), &record, 1), 0);
        EXPECT_NE(std::string(err_get_error_msg()).find("error opening file <" + missing + ">"),
                  std::string::npos)
            << err_get_error_msg();
    }
    EXPECT_EQ(handle_result_intern(missing.c_str(), "", &record, 1), 0);
    EXPECT_EQ(err_get_error_code(0), kFileOpen);
}

TEST_F(ResultFiles, SnapshotAndTransform) {
    const struct {
        const char* content;
        int result;
        const char* message;
        int32_t found;
        int32_t key_type;
    } cases[] = {
        {"STATUS=SUCCESS\nbMetaElemFound=1\nsMetabaseKey=/LM/W3SVC/1\niMetabaseKeyType=3\n", 1,
         nullptr, 1, 3},
        {"STATUS=SUCCESS\n", 0, "IIS Metabase snapshot produced an illegal metabase key.\n", 0, 0},
        {"STATUS=SUCCESS\nbMetaElemFound=1\nsMetabaseKey=/LM/W3SVC/1\niMetabaseKeyType=6\n", 0,
         "IIS Metabase snapshot produced an illegal metabase key type <6>.\n", 1, 6},
        {"STATUS=BAD\nsAdvancedErrMsgText=no site\n", 0, " no site", 0, 0},
    };
    for (const auto& c : cases) {
        std::string file = write(c.content);
        mb_snap_res snapshot{};
        snapshot.key_type = 42;
        EXPECT_EQ(handle_snapshot_result(file.c_str(), &snapshot), c.result) << c.content;
        if (c.message != nullptr) {
            EXPECT_EQ(err_get_error_code(0), kSnp);
            EXPECT_STREQ(err_get_error_text(0), c.message);
        }
        EXPECT_EQ(snapshot.element_found, c.found);
        EXPECT_EQ(snapshot.key_type, c.key_type);
    }
    EXPECT_EQ(handle_transform_result(write("STATUS=SUCCESS\n").c_str()), 1);
    EXPECT_EQ(handle_transform_result(write("STATUS=NO\n").c_str()), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "IIS Metabase transformation error, no data on failure reason\n");
}

TEST(ParamAndValue, Splits) {
    const struct {
        const char* line;
        int result;
        const char *name, *value;
    } cases[] = {
        {"a=b=c", 1, "a", "b=c"},
        {"novalue=", 1, "novalue", ""},
        {"plain", 1, "", "plain"},
        {"", 1, "", ""},
        {"=v", 1, "", "v"},
        {"toolongname=v", 0, "", ""},
        {"n=toolongvalue", 0, "", ""},
    };
    for (const auto& c : cases) {
        char name[8] = "x", value[8] = "x";
        EXPECT_EQ(extract_param_and_value(c.line, '=', name, sizeof name, value, sizeof value),
                  c.result)
            << c.line;
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(value, c.value);
    }
    char name[8], value[8];
    EXPECT_EQ(extract_param_and_value(nullptr, '=', name, 8, value, 8), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "invalid function parameter (<extract_param_and_value>/<buffer>)");
}

}  // namespace
