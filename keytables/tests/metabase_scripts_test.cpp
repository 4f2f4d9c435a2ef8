// The metabase operations through a stand-in script host put first on the
// search path, and the default exclude list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "process_checks.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

enum : int {
    kIisVersion = 0x10109,
    kAdmins = 0x10111,
    kCscript = 0x10113,
    kExcludes = 0x10118,
};

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

bool exists(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0;
}

class MetabaseScripts : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        keytables_names_clean();
        set_text("SOFTWARE\\Vantorix", "RootDir", root_);
        for (const std::string& sub : {root_ + "/temp", root_ + "/Metabase", work_, bin_})
            ASSERT_EQ(gf_make_path(sub.c_str(), 0755), 1);
        ASSERT_EQ(symlink(VX_CSCRIPT_STANDIN, (bin_ + "/cscript").c_str()), 0);
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", bin_.c_str(), 1);
        setenv("VX_TEST_CSCRIPT_RECORD", record_.c_str(), 1);
        setenv("VX_TEST_CSCRIPT_RESULT", "STATUS=SUCCESS\nsMetabaseKey=/LM/W3SVC/5\n", 1);
        temp_ = keytables_get_temp_dir();
        err_clear_error_stack();
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        for (const char* name :
             {"VX_TEST_CSCRIPT_RECORD", "VX_TEST_CSCRIPT_RESULT", "VX_TEST_CSCRIPT_OUTPUT",
              "VX_TEST_CSCRIPT_EXIT", "VX_TEST_CSCRIPT_BARE_EXIT"})
            unsetenv(name);
        keytables_names_clean();
    }

    static void set_text(const char* key, const char* name, const std::string& text) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, text.c_str(), text.size() + 1,
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    static void set_iis_version(uint32_t major) {
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Microsoft\\InetStp", "MajorVersion", REG_DWORD,
                                        &major, sizeof major, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }

    struct Field {
        int32_t constant;
        std::string text;  // strings
        int32_t number;    // ints and bools
    };
    // A parameter cf file of the table with the working directory and the
    // fields given.
    std::string params(const cf_key_def* table, int32_t rows, const std::vector<Field>& fields) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, table, rows);
        conf_set_string_field_by_const(handle, 1, work_.c_str());
        for (const Field& f : fields) {
            int type = -1;
            for (int i = 0; i < rows; ++i)
                if (table[i].constant == f.constant) type = table[i].type;
            if (type == CF_TYPE_STRING)
                conf_set_string_field_by_const(handle, f.constant, f.text.c_str());
            else if (type == CF_TYPE_BOOL)
                conf_set_bool_field_by_const(handle, f.constant, f.number);
            else
                conf_set_int_field_by_const(handle, f.constant, f.number);
        }
        std::string path = dir_.file("params.cf");
        EXPECT_EQ(conf_write(handle, path.c_str()), 1) << err_get_error_msg();
        conf_free_handle(&handle);
        return path;
    }
    std::string create_params(const std::vector<Field>& fields = {}) {
        return params(GetIIsMetabaseCreateTable(), GetIIsMetabaseCreateNum(), fields);
    }
    std::string import_params(const std::vector<Field>& fields = {}) {
        return params(GetIIsMetabaseImportTable(), GetIIsMetabaseImportNum(), fields);
    }
    std::string delete_params(const std::vector<Field>& fields = {}) {
        return params(GetIIsMetabaseDeleteTable(), GetIIsMetabaseDeleteNum(), fields);
    }
    // What the script host was given: arguments, "--", the parameter file.
    std::string recorded() const {
        return exists(record_) ? vxtest::read_file(record_) : "<not run>";
    }
    std::string script(const char* name) const { return root_ + "/Metabase/" + name; }

    vxtest::TempDir dir_;
    std::string root_ = dir_.file("root");
    std::string work_ = dir_.file("work");
    std::string bin_ = dir_.file("bin");
    std::string record_ = dir_.file("record.txt");
    std::string result_cf_ = dir_.file("result.cf");
    std::string temp_;
    std::string saved_path_;
};

TEST_F(MetabaseScripts, CreateHandsOverItsParametersAndKeepsTheKey) {
    std::string cf = create_params({{VX_CREATE_IIS_METABASE_ELEMENT_TYPE, "", 0},
                                    {VX_CREATE_IIS_METABASE_NAME_FOR_CREATE, "My \"Site\"", 0},
                                    {VX_CREATE_IIS_METABASE_PHYSICAL_DIR, "/srv/www", 0},
                                    {VX_CREATE_WS_USE_SPECIFIED_ID_ON_CREATION, "", 1},
                                    {VX_CREATE_WS_ID_ON_CREATION, "5", 0},
                                    {VX_CREATE_DEBUG_ON, "", 1}});
    ASSERT_EQ(keytables_iis_metabase_create(cf.c_str(), result_cf_.c_str()), 1)
        << err_get_error_msg();
    EXPECT_EQ(recorded(), "//nologo\n" + script("iis_metabase_create.wsf") + "\n/params:" + work_ +
                              "/mb_create_params.rpl\n--\n"
                              "iMbCreateElemType=0\n"
                              "sMbCreateElemName=My \"Site\"\n"
                              "sMbCreateElemKey=\n"
                              "iMbCreateElemKeyType=2\n"
                              "sMbCreateElemPhysicalDir=/srv/www\n"
                              "bMbCreateWsUseSpecifiedIdOnCreate=1\n"
                              "sMbCreateWsIdOnCreate=5\n"
                              "bMbCreateWsContinueOnIdFailure=0\n"
                              "sMbCreateResFn=" +
                              work_ + "/mb_create_result.rpl\nbMbCreateDebugOn=1\n");
    conf_handle* result = nullptr;
    conf_allocate_handle(&result);
    conf_set_table(result, GetIIsMetabaseCreateResultTable(), GetIIsMetabaseCreateResultNum());
    ASSERT_EQ(conf_read_file_to_handle(result, result_cf_.c_str()), 1);
    char* key = nullptr;
    conf_get_string_field_by_const(result, VX_CREATED_IIS_METABASE_KEY, &key);
    EXPECT_STREQ(key, "/LM/W3SVC/5");
    conf_free_handle(&result);
    EXPECT_TRUE(names_in(work_).empty());
}

TEST_F(MetabaseScripts, PreserveFilesKeepsTheIntermediateFiles) {
    const std::set<std::string> three{"mb_create_params.rpl", "mb_create_result.rpl",
                                      "mb_create_debug.rpl"};
    for (bool succeed : {true, false}) {
        setenv("VX_TEST_CSCRIPT_OUTPUT", "working\n", 1);
        setenv("VX_TEST_CSCRIPT_RESULT",
               succeed ? "STATUS=SUCCESS\nsMetabaseKey=k\n" : "STATUS=NO\n", 1);
        for (int preserve : {1, 0}) {
            std::string cf = create_params({{VX_CREATE_PRESERVE_FILES, "", preserve}});
            EXPECT_EQ(keytables_iis_metabase_create(cf.c_str(), result_cf_.c_str()),
                      succeed ? 1 : 0);
            EXPECT_EQ(names_in(work_), preserve ? three : std::set<std::string>{})
                << succeed << preserve;
        }
    }
}

TEST_F(MetabaseScripts, CreateFailures) {
    // Success without a key: nothing is written.
    setenv("VX_TEST_CSCRIPT_RESULT", "STATUS=SUCCESS\n", 1);
    EXPECT_EQ(keytables_iis_metabase_create(create_params().c_str(), result_cf_.c_str()), 0);
    std::string message = err_get_error_msg();
    EXPECT_EQ(message.rfind("Error during IIS Metabase creation.\n -IISMB-E-CREATE, IIS Metabase "
                            "creation produced an illegal metabase key.",
                            0),
              0u)
        << message;
    EXPECT_FALSE(exists(result_cf_));

    setenv("VX_TEST_CSCRIPT_RESULT", "STATUS=SUCCESS\nsMetabaseKey=k\n", 1);
    std::string unwritable = dir_.file("missing/result.cf");
    EXPECT_EQ(keytables_iis_metabase_create(create_params().c_str(), unwritable.c_str()), 0);
    EXPECT_EQ(keytables_iis_metabase_create(nullptr, result_cf_.c_str()), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "invalid function parameter (<keytables_iis_metabase_create>/"
                 "<create_params_cf_name>)");
    EXPECT_EQ(keytables_iis_metabase_create(dir_.file("none.cf").c_str(), result_cf_.c_str()), 0);
    EXPECT_STREQ(err_get_error_text(0), "Error during IIS Metabase creation.");
    EXPECT_EQ(recorded().rfind("//nologo", 0), 0u);  // only the first two ran the script
}

TEST_F(MetabaseScripts, ParameterValuesAreCheckedBeforeTheScriptRuns) {
    for (const Field& bad :
         {Field{VX_CREATE_IIS_METABASE_NAME_FOR_CREATE, "a\rb", 0},
          Field{VX_CREATE_IIS_METABASE_NAME_FOR_CREATE, std::string(7801, 'n'), 0},
          Field{VX_CREATE_WS_ID_ON_CREATION, std::string(256, '1'), 0},
          Field{VX_CREATE_WORKING_DIR, "", 0}}) {
        EXPECT_EQ(keytables_iis_metabase_create(create_params({bad}).c_str(), result_cf_.c_str()),
                  0);
        EXPECT_NE(std::string(err_get_error_msg()).find("Error during IIS Metabase creation."),
                  std::string::npos);
    }
    EXPECT_EQ(recorded(), "<not run>");
}

TEST_F(MetabaseScripts, ImportKeepsItsXmlFileInTheWorkingDirectory) {
    const struct {
        std::string xml;
        std::string used;  // empty: refused
    } cases[] = {
        {"site.xml", work_ + "/site.xml"},
        {work_ + "/sub/site.xml", work_ + "/sub/site.xml"},
        {"../site.xml", ""},
        {"sub/../../site.xml", ""},
        {"/etc/site.xml", ""},
        {work_ + "x/site.xml", ""},  // same leading bytes, another directory
        {work_, ""},
    };
    for (const auto& c : cases) {
        std::remove(record_.c_str());
        std::string cf = import_params({{VX_IMPORT_XML_FILE_NAME, c.xml, 0}});
        EXPECT_EQ(keytables_iis_metabase_import(cf.c_str()), c.used.empty() ? 0 : 1) << c.xml;
        std::string given = recorded();
        if (c.used.empty()) {
            EXPECT_EQ(given, "<not run>") << c.xml;
            EXPECT_NE(std::string(err_get_error_msg()).find("Error during IIS Metabase import."),
                      std::string::npos);
        } else {
            EXPECT_NE(given.find("\nsImportXmlFileName=" + c.used + "\n"), std::string::npos)
                << given;
        }
    }
    std::string cf = import_params({{VX_IMPORT_XML_FILE_NAME, "x.xml", 0},
                                    {VX_IMPORT_IIS_METABASE_IMPORT_LOGIC, "", 1},
                                    {VX_IMPORT_ALL, "", 1}});
    ASSERT_EQ(keytables_iis_metabase_import(cf.c_str()), 1);
    EXPECT_EQ(recorded(), "//nologo\n" + script("iis_metabase_import.wsf") + "\n/params:" + work_ +
                              "/mb_import_params.rpl\n--\n"
                              "iMetabaseImportElementType=1\nsImportSrcMetabaseName=\n"
                              "sImportSrcMetabaseKey=\niImportSrcMetabaseKeyType=2\n"
                              "sImportTrgtMetabaseName=\nsImportTrgtMetabaseKey=\n"
                              "iImportTrgtMetabaseKeyType=2\niImportLogic=1\n"
                              "bImportIncludeChildren=1\nbImportIncludeInheritedProperties=0\n"
                              "bStartElementAfterImport=1\nbRestartIIsAfterImport=0\n"
                              "sImportXmlFileName=" +
                              work_ + "/x.xml\nsMbImportResFn=" + work_ +
                              "/mb_import_result.rpl\nbImportDebugOn=0\nbAll=1\n");
}

TEST_F(MetabaseScripts, DeleteReportsTheScriptsReasons) {
    setenv("VX_TEST_CSCRIPT_RESULT",
           "STATUS=FAILED\nsSysErrMsgText=access denied\niSysFacilityErrorCode=7\n"
           "iSysErrorCode=5\nsAdvancedErrMsgText=site is locked\n",
           1);
    std::string cf = delete_params({{VX_DELETE_IIS_METABASE_NAME_FOR_DELETE, "Old Site", 0}});
    EXPECT_EQ(keytables_iis_metabase_delete(cf.c_str()), 0);
    EXPECT_EQ(std::string(err_get_error_msg()),
              "Error during IIS Metabase deletion.\n -IISMB-E-DEL,  site is locked\n"
              " -WJ_7_5SYS-E-ERRMSG,  access denied");
    EXPECT_NE(recorded().find("--\niMetabaseDeleteElementType=1\n"
                              "sDeleteMetabaseElementName=Old Site\nsDeleteMetabaseElementKey=\n"
                              "iDeleteMetabaseElementKeyType=2\nsMbDeleteResFn=" +
                              work_ + "/mb_delete_result.rpl\nbDeleteDebugOn=0\nbAll=0\n"),
              std::string::npos)
        << recorded();
    EXPECT_TRUE(names_in(work_).empty());
}

TEST_F(MetabaseScripts, TheScriptsOutputStandsInForItsResult) {
    // A failed run: its output explains it.
    unsetenv("VX_TEST_CSCRIPT_RESULT");
    setenv("VX_TEST_CSCRIPT_OUTPUT", "cannot reach IIS\n", 1);
    setenv("VX_TEST_CSCRIPT_EXIT", "3", 1);
    EXPECT_EQ(keytables_iis_metabase_delete(delete_params().c_str()), 0);
    std::string message = err_get_error_msg();
    EXPECT_EQ(message.rfind("Error during IIS Metabase deletion.", 0), 0u) << message;
    EXPECT_NE(message.find("cannot reach IIS"), std::string::npos) << message;
    // A run that wrote no result but said it on its output.
    setenv("VX_TEST_CSCRIPT_OUTPUT", "STATUS=SUCCESS\n", 1);
    setenv("VX_TEST_CSCRIPT_EXIT", "0", 1);
    EXPECT_EQ(keytables_iis_metabase_delete(delete_params().c_str()), 1) << err_get_error_msg();
}

TEST_F(MetabaseScripts, Iis5RefusesEveryOperation) {
    set_iis_version(5);
    char xml[256];
    EXPECT_EQ(keytables_iis_metabase_create(create_params().c_str(), result_cf_.c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), kIisVersion);
    EXPECT_EQ(keytables_iis_metabase_import(import_params().c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), kIisVersion);
    EXPECT_EQ(keytables_iis_metabase_delete(delete_params().c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), kIisVersion);
    EXPECT_EQ(keytables_iis_metabase_browse(xml, sizeof xml), 0);
    EXPECT_EQ(err_get_error_code(0), kIisVersion);
    EXPECT_EQ(keytables_iis_metabase_check_tools(nullptr, 0, 0), 0);
    EXPECT_EQ(err_get_error_code(0), kIisVersion);
    EXPECT_EQ(recorded(), "<not run>");
    // IIS 6 and later: the operations run, the tools need no check.
    set_iis_version(6);
    EXPECT_EQ(keytables_iis_metabase_check_tools(nullptr, 0, 0), 1);
    EXPECT_EQ(recorded(), "<not run>");
    EXPECT_EQ(keytables_iis_metabase_delete(delete_params().c_str()), 1);
}

TEST_F(MetabaseScripts, BrowseLeavesOnlyItsXmlFile) {
    char xml[256] = "";
    ASSERT_EQ(keytables_iis_metabase_browse(xml, sizeof xml), 1) << err_get_error_msg();
    std::string name = xml;
    EXPECT_EQ(name.rfind(temp_ + "/", 0), 0u);
    EXPECT_EQ(names_in(temp_), std::set<std::string>{fs::path(name).filename()});
    EXPECT_EQ(vxtest::read_file(name), "<metabase/>\n");
    std::string given = recorded();
    EXPECT_EQ(
        given.rfind(
            "//nologo\n" + script("iis_metabase_browse.wsf") + "\n/resfn:" + temp_ + "/__VX__.", 0),
        0u)
        << given;
    EXPECT_NE(given.find("mb_browse_result.rpl\n/browsefn:" + name + "\n/debug:1\n--\n"),
              std::string::npos)
        << given;
    std::remove(name.c_str());

    setenv("VX_TEST_CSCRIPT_RESULT", "STATUS=FAILED\n", 1);
    EXPECT_EQ(keytables_iis_metabase_browse(xml, sizeof xml), 0);
    EXPECT_EQ(std::string(err_get_error_msg()).rfind("Error during IIS Metabase browse.", 0), 0u);
    EXPECT_TRUE(names_in(temp_).empty());
    char small[8];
    setenv("VX_TEST_CSCRIPT_RESULT", "STATUS=SUCCESS\n", 1);
    EXPECT_EQ(keytables_iis_metabase_browse(small, sizeof small), 0);
    EXPECT_TRUE(names_in(temp_).empty());
}

TEST_F(MetabaseScripts, ToolsCheck) {
    ASSERT_EQ(keytables_iis_metabase_check_tools(work_.c_str(), 1, 1), 1) << err_get_error_msg();
    EXPECT_EQ(recorded(), "//nologo\n" + script("iis_metabase_tools.wsf") + "\n/resfn:" + work_ +
                              "/mb_tools_result.rpl\n/debug:1\n--\n");
    EXPECT_EQ(names_in(work_),
              (std::set<std::string>{"mb_tools_debug.rpl", "mb_tools_result.rpl"}));
    std::remove(record_.c_str());
    setenv("VX_TEST_CSCRIPT_RESULT", "STATUS=NO\n", 1);
    EXPECT_EQ(keytables_iis_metabase_check_tools(nullptr, 0, 0), 0);
    EXPECT_EQ(std::string(err_get_error_msg()),
              "Error during IIS Metabase validation.\n -IISMB-E-TOOLS, IIS Metabase validation "
              "error, no data on failure reason\n");
    EXPECT_NE(recorded().find("mb_tools_result.rpl\n/debug:0\n"), std::string::npos);
    EXPECT_TRUE(names_in(temp_).empty());

    // A script host that cannot run fails the check, unless the registry
    // knows where it is.
    setenv("VX_TEST_CSCRIPT_BARE_EXIT", "1", 1);
    EXPECT_EQ(keytables_iis_metabase_check_tools(nullptr, 0, 0), 0);
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_EQ(err_get_error_code(0), kCscript);
    set_text("SOFTWARE\\Microsoft\\Windows Scripting Host\\Locations", "CScript", "/x/cscript");
    setenv("VX_TEST_CSCRIPT_RESULT", "STATUS=SUCCESS\n", 1);
    EXPECT_EQ(keytables_iis_metabase_check_tools(nullptr, 0, 0), 1) << err_get_error_msg();
}

TEST_F(MetabaseScripts, OnlyAdministratorsCheckTheTools) {
    setenv("PATH", saved_path_.c_str(), 1);  // the helper needs chown
    bool refused = vxtest::as_unprivileged(dir_.path(), [] {
        return keytables_iis_metabase_check_tools(nullptr, 0, 0) == 0 &&
               err_get_stack_depth() == 1 && err_get_error_code(0) == kAdmins;
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(recorded(), "<not run>");
}

TEST_F(MetabaseScripts, WithoutAScriptHost) {
    // A Linux host as installed: no script host anywhere.
    setenv("PATH", dir_.file("empty").c_str(), 1);
    EXPECT_EQ(keytables_iis_metabase_check_tools(nullptr, 0, 0), 0);
    EXPECT_EQ(err_get_error_code(0), kCscript);
    EXPECT_EQ(keytables_iis_metabase_delete(delete_params().c_str()), 0);
    EXPECT_EQ(std::string(err_get_error_msg()).rfind("Error during IIS Metabase deletion.\n -", 0),
              0u)
        << err_get_error_msg();
    char xml[256];
    EXPECT_EQ(keytables_iis_metabase_browse(xml, sizeof xml), 0);
    EXPECT_TRUE(names_in(temp_).empty());
}

class DefaultExcludes : public MetabaseScripts {
  protected:
    std::string file_ = root_ + "/Metabase/iis_metabase_default_excludes.dat";
};

TEST_F(DefaultExcludes, ReadsEntriesSkippingCommentsAndBlanks) {
    char** list = nullptr;
    int count = -1;
    ASSERT_EQ(keytables_iis_metabase_get_default_excludes(&list, &count), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list[0], nullptr);
    keytables_iis_metabase_free_default_excludes(&list);
    EXPECT_EQ(list, nullptr);

    vxtest::write_file(file_, "# defaults\n\n   \n  ServerComment  \r\n  # not this\nPath\n");
    ASSERT_EQ(keytables_iis_metabase_get_default_excludes(&list, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0], "ServerComment");
    EXPECT_STREQ(list[1], "Path");
    EXPECT_EQ(list[2], nullptr);
    keytables_iis_metabase_free_default_excludes(&list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(DefaultExcludes, Failures) {
    char** list = nullptr;
    int count = 0;
    EXPECT_EQ(keytables_iis_metabase_get_default_excludes(nullptr, &count), 0);
    EXPECT_EQ(err_get_error_code(0), kExcludes);
    EXPECT_EQ(err_get_stack_depth(), 2);
    // A file that cannot be read as lines.
    ASSERT_EQ(gf_make_path(file_.c_str(), 0755), 1);
    EXPECT_EQ(keytables_iis_metabase_get_default_excludes(&list, &count), 0);
    EXPECT_EQ(err_get_error_code(0), kExcludes);
    EXPECT_EQ(list, nullptr);
    // No installation root.
    ASSERT_EQ(new_reg_delete_value("SOFTWARE\\Vantorix", "RootDir", REG_ROOT_LOCAL_MACHINE), 1);
    keytables_names_clean();
    EXPECT_EQ(keytables_iis_metabase_get_default_excludes(&list, &count), 0);
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_EQ(err_get_error_code(0), kExcludes);
}

}  // namespace
