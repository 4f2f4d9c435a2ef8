// The key tables: counts, the rules every table keeps, sampled rows, and the
// defaults a file lacking its keys reads through the cf engine.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

struct TableGetters {
    const char* name;
    const cf_key_def* (*table)();
    int32_t (*count)();
    int32_t expected;
};

const TableGetters kTables[] = {
    {"keytables_get_job_cf_table", keytables_get_job_cf_table, keytables_get_job_cf_keys_number,
     431},
    {"keytables_get_trans_cf_table", keytables_get_trans_cf_table,
     keytables_get_trans_cf_keys_number, 11},
    {"keytables_basic_query_job_cf_table", keytables_basic_query_job_cf_table,
     keytables_basic_query_keys_number, 35},
    {"get_ServerConfFileTable", get_ServerConfFileTable, get_Num_ServerConfFile, 66},
    {"get_SslConfFileTable", get_SslConfFileTable, get_Num_SslConfFile, 22},
    {"get_ManageTable", get_ManageTable, get_Num_ManageTable, 92},
    {"get_FailoverTable", get_FailoverTable, get_Num_Failover, 2},
    {"get_FailoverSchedTable", get_FailoverSchedTable, get_Num_FailoverSched, 20},
    {"get_FailoverJobTable", get_FailoverJobTable, get_Num_FailoverJob, 38},
    {"get_PerformanceDefTable", get_PerformanceDefTable, get_Num_PerformanceDef, 3},
    {"get_PerformanceObjDefTable", get_PerformanceObjDefTable, get_Num_PerformanceObjDef, 4},
    {"get_PerformanceTable", get_PerformanceTable, get_Num_Performance, 4},
    {"get_PerformanceSamplingTable", get_PerformanceSamplingTable, get_Num_PerformanceSampling, 4},
    {"GetActiveStatusTable", GetActiveStatusTable, GetActiveStatusNum, 2},
    {"GetProcessNameTable", GetProcessNameTable, GetProcessNameNum, 2},
    {"get_RemoteKillList", get_RemoteKillList, get_Num_RemoteKillList, 12},
    {"GetEraserTable", GetEraserTable, GetEraserNum, 21},
    {"GetEraserProgTable", GetEraserProgTable, GetEraserProgNum, 6},
    {"GetVxUpdatePasswdTable", GetVxUpdatePasswdTable, GetVxUpdatePasswdNum, 7},
    {"keytables_get_host_section_table", keytables_get_host_section_table,
     keytables_get_host_section_number, 3},
    {"keytables_get_em_node_table", keytables_get_em_node_table,
     keytables_get_em_node_table_keys_number, 20},
    {"keytables_get_location_table", keytables_get_location_table,
     keytables_get_location_keys_number, 6},
    {"keytables_get_platform_table", keytables_get_platform_table,
     keytables_get_platform_keys_number, 3},
    {"get_EmVantorixTable", get_EmVantorixTable, get_Num_EmVantorixTable, 7},
    {"get_EmSubmitTable", get_EmSubmitTable, get_Num_EmSubmitTable, 7},
    {"get_EmActiveTable", get_EmActiveTable, get_Num_EmActiveTable, 8},
    {"get_EmArchiveTable", get_EmArchiveTable, get_Num_EmArchiveTable, 10},
    {"get_EmZlaneTable", get_EmZlaneTable, get_Num_EmZlaneTable, 6},
    {"get_EmDriveMapTable", get_EmDriveMapTable, get_Num_EmDriveMapTable, 7},
    {"get_EmSchedulerTable", get_EmSchedulerTable, get_Num_EmSchedulerTable, 6},
    {"filesyncer_cf_table", filesyncer_cf_table, filesyncer_cf_keys_number, 24},
    {"keytables_get_sprd_cf_table", keytables_get_sprd_cf_table, keytables_get_sprd_cf_keys_number,
     183},
    {"keytables_get_sprd_node_section_table", keytables_get_sprd_node_section_table,
     keytables_get_sprd_node_section_number, 3},
    {"GetDstrbRolbckTable", GetDstrbRolbckTable, GetDstrbRolbckNum, 96},
    {"GetEdgeRolbckTable", GetEdgeRolbckTable, GetEdgeRolbckNum, 108},
    {"keytables_get_sprd_core_bp_cf_table", keytables_get_sprd_core_bp_cf_table,
     keytables_get_sprd_core_bp_cf_keys_number, 2},
    {"GetSprdRbEdgeBpCfTable", GetSprdRbEdgeBpCfTable, GetSprdRbEdgeBpCfKeysNum, 2},
    {"keytables_get_sprd_core_rt_cf_table", keytables_get_sprd_core_rt_cf_table,
     keytables_get_sprd_core_rt_cf_keys_number, 3},
    {"keytables_get_sprd_core_filter_cf_table", keytables_get_sprd_core_filter_cf_table,
     keytables_get_sprd_core_filter_cf_keys_number, 2},
    {"GetRolbckRecTable", GetRolbckRecTable, GetRolbckRecNum, 38},
    {"GetRolbckInnerRecTable", GetRolbckInnerRecTable, GetRolbckInnerRecNum, 4},
    {"GetRolbckRelTable", GetRolbckRelTable, GetRolbckRelNum, 17},
    {"GetExecutiveSummaryTable", GetExecutiveSummaryTable, GetExecutiveSummaryNum, 23},
    {"ML_get_CommandFileTable", ML_get_CommandFileTable, ML_get_Num_CommandFile, 43},
    {"ML_get_OvsCommandFileTable", ML_get_OvsCommandFileTable, ML_get_Ovs_Num_CommandFile, 2},
    {"ML_get_UlCommandFileTable", ML_get_UlCommandFileTable, ML_get_Ul_Num_CommandFile, 4},
    {"GetScannerTable", GetScannerTable, GetScannerNum, 37},
    {"vxe_get_cf_table", vxe_get_cf_table, vxe_get_cf_keys_number, 49},
    {"GetMCGenericTable", GetMCGenericTable, GetMCGenericNum, 23},
    {"GetMCDFTable", GetMCDFTable, GetMCDFNum, 27},
    {"GetMCVXTable", GetMCVXTable, GetMCVXNum, 20},
    {"GetMCEDGETable", GetMCEDGETable, GetMCEDGENum, 3},
    {"GetUCGenericTable", GetUCGenericTable, GetUCGenericNum, 43},
    {"GetUCDFTable", GetUCDFTable, GetUCDFNum, 24},
    {"GetUCZLTable", GetUCZLTable, GetUCZLNum, 22},
    {"GetUCDFETable", GetUCDFETable, GetUCDFENum, 16},
    {"GetDstrbNodeSectionTable", GetDstrbNodeSectionTable, GetDstrbNodeSectionNum, 3},
    {"keytables_get_api_job_cf_table", keytables_get_api_job_cf_table,
     keytables_get_api_job_cf_keys_number, 259},
    {"keytables_get_api_basic_job_cf_table", keytables_get_api_basic_job_cf_table,
     keytables_get_api_basic_job_cf_keys_number, 30},
    {"keytables_get_sprd_api_job_cf_table", keytables_get_sprd_api_job_cf_table,
     keytables_get_sprd_api_job_cf_keys_number, 130},
    {"GetApiDstrbRolbckTable", GetApiDstrbRolbckTable, GetApiDstrbRolbckNum, 76},
    {"GetApiEdgeRolbckTable", GetApiEdgeRolbckTable, GetApiEdgeRolbckNum, 78},
    {"keytables_get_api_sched_submit_table", keytables_get_api_sched_submit_table,
     keytables_get_api_sched_submit_keys_number, 47},
    {"keytables_get_api_sched_cf_table", keytables_get_api_sched_cf_table,
     keytables_get_api_sched_cf_keys_number, 60},
    {"keytables_get_api_sched_basic_query_table", keytables_get_api_sched_basic_query_table,
     keytables_get_api_sched_basic_query_keys_number, 34},
    {"keytables_get_api_sched_detailed_query_table", keytables_get_api_sched_detailed_query_table,
     keytables_get_api_sched_detailed_query_keys_number, 4},
    {"get_ApiManageTable", get_ApiManageTable, get_Num_ApiManageTable, 92},
};

void PrintTo(const TableGetters& t, std::ostream* out) {
    *out << t.name;
}

class EveryTable : public ::testing::TestWithParam<TableGetters> {};

TEST_P(EveryTable, HasItsCountAndKeepsTheRowRules) {
    const TableGetters& t = GetParam();
    ASSERT_EQ(t.count(), t.expected);
    const cf_key_def* rows = t.table();
    ASSERT_EQ(rows, t.table()) << "the same constant array on every call";
    ASSERT_EQ(rows[0].type, CF_TYPE_SECTION);

    std::set<int32_t> key_constants;
    std::set<std::string> names_in_section;
    for (int i = 0; i < t.expected; ++i) {
        const cf_key_def& row = rows[i];
        SCOPED_TRACE(std::string(row.key_name) + " (" + std::to_string(row.constant) + ")");
        EXPECT_GE(row.type, CF_TYPE_SECTION);
        EXPECT_LE(row.type, CF_TYPE_BIG_INT);
        EXPECT_TRUE(row.flags == CF_FLAG_FIELD || row.flags == CF_FLAG_ENCRYPTED);
        EXPECT_EQ(row.key_phrase, nullptr);
        if (row.type == CF_TYPE_SECTION) {
            names_in_section.clear();
            continue;
        }
        EXPECT_TRUE(key_constants.insert(row.constant).second) << "constant repeated";
        std::string lowered = row.key_name;
        for (char& c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names_in_section.insert(lowered).second) << "name repeated in its section";
    }
}

INSTANTIATE_TEST_SUITE_P(KeyTables, EveryTable, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

// A row as the tests compare it.
struct Row {
    int32_t constant;
    std::string name;
    int32_t type;
    std::string text;  // "<null>" for none
    int32_t number;
    uint32_t flags;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << r.constant << ", \"" << r.name << "\", " << r.type << ", " << r.text
               << ", " << r.number << ", " << r.flags << "}";
}

Row as_row(const cf_key_def& d) {
    return {d.constant,       d.key_name, d.type, d.default_text ? d.default_text : "<null>",
            d.default_number, d.flags};
}

// The row with the constant in the section with the given name.
Row find(const cf_key_def* rows, int count, const std::string& section, int32_t constant) {
    std::string current;
    for (int i = 0; i < count; ++i) {
        if (rows[i].type == CF_TYPE_SECTION) {
            current = rows[i].key_name;
            if (current == section && rows[i].constant == constant) return as_row(rows[i]);
        } else if (current == section && rows[i].constant == constant) {
            return as_row(rows[i]);
        }
    }
    return {-1, "<missing>", -1, "", 0, 0};
}

struct Sample {
    const char* table;
    const cf_key_def* (*rows)();
    int32_t (*count)();
    const char* section;
    Row row;
};

constexpr int kS = CF_TYPE_SECTION, kStr = CF_TYPE_STRING, kInt = CF_TYPE_INT, kBool = CF_TYPE_BOOL,
              kMl = CF_TYPE_ML_STRING, kMlInt = CF_TYPE_ML_INT, kBig = CF_TYPE_BIG_INT;
constexpr uint32_t kPlain = CF_FLAG_FIELD, kEnc = CF_FLAG_ENCRYPTED;

const Sample kSamples[] = {
    // job.cf: first and last rows, stored texts that lose to the number, odd names.
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Connection",
     {1, "Connection", kS, "<null>", 0, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Replication Advanced",
     {1405, "Abort Missing Files on Transfer", kBool, "TRUE", 1, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Replication",
     {89, "cross_platform_case_sensitive", kBool, "TRUE", 0, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Replication",
     {129, "Snapshot Compression", kBool, "<null>", 0, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Replication",
     {109, "File size For Express Transfer", kBig, "<null>", 20000, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Replication",
     {118, "CVM Buffer Size", kInt, "<null>", 98304, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Replication",
     {76, "Controller Platform", kStr, "UNIX", 0, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Zephlane Qualifiers",
     {603, "Password", kStr, "<null>", 0, kEnc}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "ID",
     {505, "Core Appication Type", kInt, "<null>", 1, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Run Time Information",
     {365, "Multi Streaming State", kMlInt, "<null>", 0, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Pre Commands",
     {201, "Local Command", kStr, "<null>", 0, kPlain}},
    {"job",
     keytables_get_job_cf_table,
     keytables_get_job_cf_keys_number,
     "Post Commands",
     {251, "Local Command", kStr, "<null>", 0, kPlain}},
    // The stream file and the basic view.
    {"trans",
     keytables_get_trans_cf_table,
     keytables_get_trans_cf_keys_number,
     "Trans conf File",
     {707, "Finished", kBool, "FALSE", 0, kPlain}},
    {"basic",
     keytables_basic_query_job_cf_table,
     keytables_basic_query_keys_number,
     "Replication",
     {51, "IsUpload", kBool, "<null>", 1, kPlain}},
    {"basic",
     keytables_basic_query_job_cf_table,
     keytables_basic_query_keys_number,
     "Report Kind",
     {801, "Existing Reports", kInt, "0", 0, kPlain}},
    {"basic",
     keytables_basic_query_job_cf_table,
     keytables_basic_query_keys_number,
     "RollBack",
     {1161, "RB Process Status", kInt, "<null>", 0, kPlain}},
    // Host settings.
    {"server",
     get_ServerConfFileTable,
     get_Num_ServerConfFile,
     "Vantorix Server",
     {0, "Vantorix Server", kS, "<null>", 0, kPlain}},
    {"ssl",
     get_SslConfFileTable,
     get_Num_SslConfFile,
     "Server SSL Configuration",
     {0, "Server SSL Configuration", kS, "<null>", 0, kPlain}},
    {"ssl",
     get_SslConfFileTable,
     get_Num_SslConfFile,
     "Server SSL Configuration",
     {5, "Server Use CA File", kBool, "TRUE", 0, kPlain}},
    {"eraser",
     GetEraserTable,
     GetEraserNum,
     "Eraser Params",
     {13, "Number of Retries ", kInt, "<null>", 0, kPlain}},
    {"eraser",
     GetEraserTable,
     GetEraserNum,
     "Eraser Params",
     {2, "Password", kStr, "<null>", 0, kEnc}},
    {"failover sched",
     get_FailoverSchedTable,
     get_Num_FailoverSched,
     "Job Scheduling Policy",
     {10403, "Every Minutes", kInt, "0", 120, kPlain}},
    {"failover sched",
     get_FailoverSchedTable,
     get_Num_FailoverSched,
     "Satellite Info",
     {11804, "Satellite User Password", kStr, "<null>", 0, kEnc}},
    {"process names",
     GetProcessNameTable,
     GetProcessNameNum,
     "Processes",
     {1, "Process_names", kMl, "<null>", 0, kPlain}},
    {"manage",
     get_ManageTable,
     get_Num_ManageTable,
     "General Information",
     {1, "Platform", kStr, "Unknown Platform", 0, kPlain}},
    {"em node",
     keytables_get_em_node_table,
     keytables_get_em_node_table_keys_number,
     "Node General",
     {74, "Logon Password", kStr, "<null>", 0, kEnc}},
    {"filesyncer",
     filesyncer_cf_table,
     filesyncer_cf_keys_number,
     "Sync Params",
     {12, "Check CRC", kBool, "TRUE", 0, kPlain}},
};

TEST(TableRows, SampledRowsStandAsGiven) {
    for (const Sample& s : kSamples) {
        EXPECT_EQ(find(s.rows(), s.count(), s.section, s.row.constant), s.row) << s.table;
    }
}

// A handle bound to a table and read from a file of the given text.
class BoundFile {
  public:
    BoundFile(const cf_key_def* rows, int count, const std::string& text) {
        vxtest::write_file(path_, text);
        conf_allocate_handle(&handle_);
        EXPECT_EQ(conf_set_table(handle_, rows, count), 1) << err_get_error_msg();
        EXPECT_EQ(conf_read_file_to_handle(handle_, path_.c_str()), 1) << err_get_error_msg();
    }
    ~BoundFile() { conf_free_handle(&handle_); }
    conf_handle* get() const { return handle_; }
    const std::string& path() const { return path_; }

    int32_t number(int32_t constant, bool as_bool = false) const {
        int32_t value = -12345;
        int ok = as_bool ? conf_get_bool_field_by_const(handle_, constant, &value)
                         : conf_get_int_field_by_const(handle_, constant, &value);
        EXPECT_EQ(ok, 1) << constant << ": " << err_get_error_msg();
        return value;
    }
    std::string big(int32_t constant) const {
        cvbn* value = nullptr;
        if (!conf_get_big_int_field_by_const(handle_, constant, &value)) return "<failed>";
        char digits[64] = {};
        cvbn_toasc(value, digits);
        cvbn_free_handle(value);
        return digits;
    }
    std::string text(int32_t constant) const {
        char* value = nullptr;
        if (!conf_get_string_field_by_const(handle_, constant, &value)) return "<failed>";
        return value ? value : "<null>";
    }

  private:
    vxtest::TempDir dir_;
    std::string path_ = dir_.file("job.cf");
    conf_handle* handle_ = nullptr;
};

TEST(JobFile, KeysMissingFromTheFileReadTheRowDefaults) {
    BoundFile job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                  "[Replication]\nSource dir=/data/src\n");
    EXPECT_EQ(job.number(97, true), 0) << "transfer uid: the number wins over the text";
    EXPECT_EQ(job.number(89, true), 0) << "cross_platform_case_sensitive";
    EXPECT_EQ(job.number(51, true), 1) << "IsUpload";
    EXPECT_EQ(job.number(106), 3) << "Transfer Multi Streams Number";
    EXPECT_EQ(job.number(118), 98304) << "CVM Buffer Size";
    EXPECT_EQ(job.big(370), "0") << "Total Transfered file size";
    EXPECT_EQ(job.big(109), "0") << "File size For Express Transfer: a missing key reads 0";
    EXPECT_EQ(job.text(76), "UNIX");
    EXPECT_EQ(job.text(52), "/data/src");
    EXPECT_EQ(job.number(622), 2837) << "Satellite info Port";
}

TEST(JobFile, SameNameInTwoSectionsAndUnknownKeysSurviveAWrite) {
    BoundFile job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                  "[Pre Commands]\nLocal Command=before\n"
                  "[Post Commands]\nLocal Command=after\nSomething Newer=kept\n"
                  "[Future Section]\nAnswer=42\n");
    EXPECT_EQ(job.text(201), "before");
    EXPECT_EQ(job.text(251), "after");
    ASSERT_EQ(conf_set_int_field_by_const(job.get(), 402, 7), 1);
    ASSERT_EQ(conf_write(job.get(), nullptr), 1) << err_get_error_msg();

    BoundFile again(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                    vxtest::read_file(job.path()));
    EXPECT_EQ(again.number(402), 7);
    char* kept = nullptr;
    ASSERT_EQ(conf_get_string_field(again.get(), "Post Commands", "Something Newer", &kept), 1);
    EXPECT_STREQ(kept, "kept");
    ASSERT_EQ(conf_get_string_field(again.get(), "Future Section", "Answer", &kept), 1);
    EXPECT_STREQ(kept, "42");
}

TEST(JobFile, PasswordIsWrittenEnciphered) {
    BoundFile job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                  "[Zephlane Qualifiers]\nUser Name=operator\n");
    ASSERT_EQ(conf_set_string_field_by_const(job.get(), 603, "s3cret-word"), 1);
    ASSERT_EQ(conf_write(job.get(), nullptr), 1) << err_get_error_msg();
    std::string written = vxtest::read_file(job.path());
    EXPECT_EQ(written.find("s3cret-word"), std::string::npos);
    BoundFile again(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(), written);
    EXPECT_EQ(again.text(603), "s3cret-word");
}

TEST(StreamFile, FinishedIsFalseUntilSet) {
    BoundFile stream(keytables_get_trans_cf_table(), keytables_get_trans_cf_keys_number(),
                     "[Trans conf File]\nfiles_copied=4\n");
    EXPECT_EQ(stream.number(707, true), 0);
    EXPECT_EQ(stream.number(702), 4);
}

TEST(HostSettings, MissingKeysReadTheirDefaults) {
    BoundFile server(get_ServerConfFileTable(), get_Num_ServerConfFile(),
                     "[Vantorix Server]\nUse SSL=0\n");
    EXPECT_EQ(server.number(53), 500) << "Max Running Jobs";
    EXPECT_EQ(server.number(51), 5) << "Scan Frequency of the active daemon";
    EXPECT_EQ(server.number(18), 2000) << "Jobs Hash Table Size";
    EXPECT_EQ(server.number(103), 120);
    EXPECT_EQ(server.number(104), 1440);
    EXPECT_EQ(server.number(105), 4320);
    EXPECT_EQ(server.number(106), 240);
    for (int32_t frequency : {19, 35, 57, 109, 155}) EXPECT_EQ(server.number(frequency), 600);

    BoundFile ssl(get_SslConfFileTable(), get_Num_SslConfFile(), "[Client SSL Configuration]\n");
    EXPECT_EQ(ssl.number(40), 2);
    EXPECT_EQ(ssl.number(10), 2);
    EXPECT_EQ(ssl.number(5, true), 0) << "Server Use CA File";

    BoundFile failover(get_FailoverJobTable(), get_Num_FailoverJob(), "[Failover job]\n");
    EXPECT_EQ(failover.number(106), 2) << "Transfer Multi Streams Number";
    EXPECT_EQ(failover.number(108), 2) << "Unicast Engine";

    BoundFile manage(get_ManageTable(), get_Num_ManageTable(), "[Schedule Information]\n");
    EXPECT_EQ(manage.text(1), "Unknown Platform");
}

TEST(ParameterFiles, MissingKeysReadTheirDefaults) {
    BoundFile sprd(keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number(), "[Stage]\n");
    EXPECT_EQ(sprd.text(210), "234.5.6.7");
    EXPECT_EQ(sprd.number(211), 8910);
    EXPECT_EQ(sprd.number(212), 32);
    EXPECT_EQ(sprd.number(214), 64512);

    BoundFile edge(GetEdgeRolbckTable(), GetEdgeRolbckNum(), "[General]\n");
    EXPECT_EQ(edge.number(616), 2837) << "Rollback Port";

    BoundFile express(vxe_get_cf_table(), vxe_get_cf_keys_number(), "[Params]\n");
    for (int32_t timeout : {36, 37, 38}) EXPECT_EQ(express.number(timeout), 30);
    EXPECT_EQ(express.number(17), 65535) << "Cvm Buffer Size";

    BoundFile command(ML_get_CommandFileTable(), ML_get_Num_CommandFile(), "[params]\n");
    EXPECT_EQ(command.number(19, true), 1) << "recurse";
    EXPECT_EQ(command.number(20), 0) << "depth_limit: the number wins over the stored \"5\"";
}

TEST(ParameterFiles, OddNamesAreWrittenAsTheyStand) {
    const cf_key_def* scanner = GetScannerTable();
    bool found = false;
    for (int i = 0; i < GetScannerNum(); ++i) {
        if (scanner[i].constant == 26 && scanner[i].type != CF_TYPE_SECTION) {
            EXPECT_STREQ(scanner[i].key_name, "Logic\t\t");
            found = true;
        }
    }
    EXPECT_TRUE(found);
    EXPECT_STREQ(keytables_get_sprd_core_filter_cf_table()[0].key_name, "Sprd Core Filte File ");
    EXPECT_STREQ(keytables_get_sprd_core_bp_cf_table()[0].key_name, "Sprd Core Break Points File ");
    EXPECT_EQ(GetDstrbNodeSectionTable(), keytables_get_sprd_node_section_table());
    EXPECT_EQ(get_ApiManageTable(), get_ManageTable());
}

struct ConversionGetters {
    const char* name;
    const cf_key_conversion* (*pairs)();
    int32_t (*count)();
    int32_t expected;
    int32_t first;  // the interface constant of position 0
};

const ConversionGetters kConversions[] = {
    // Positions 2000 to 2412: the job view's last key, 2412, has its pair.
    {"job", keytables_get_conversion_api_job_cf_table,
     keytables_get_conversion_api_job_cf_keys_number, 413, 2000},
    {"distribution", keytables_get_conversion_sprd_api_job_cf_table,
     keytables_get_conversion_sprd_api_job_cf_keys_number, 177, 0},
    {"distribution rollback", GetApiConvertDstrbRolbckTable, GetApiConvertDstrbRolbckNum, 88, 3000},
    {"edge rollback", GetApiConvertEdgeRolbckTable, GetApiConvertEdgeRolbckNum, 101, 1499},
    {"scheduler", keytables_get_conversion_api_sched_cf_table,
     keytables_get_conversion_api_sched_cf_keys_number, 113, 500},
};

TEST(Conversions, PairsArePositionalWithFillers) {
    for (const ConversionGetters& c : kConversions) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.count(), c.expected);
        const cf_key_conversion* pairs = c.pairs();
        for (int i = 0; i < c.expected; ++i) {
            if (pairs[i].interface_constant != -1) {
                EXPECT_EQ(pairs[i].interface_constant, c.first + i);
            }
        }
    }
    EXPECT_EQ(keytables_get_conversion_api_job_cf_table()[3].interface_constant, 2003);
    EXPECT_EQ(keytables_get_conversion_api_job_cf_table()[3].file_constant, 54);
    ASSERT_EQ(get_Num_ApiConvertManageTable(), 85);
    for (int i = 0; i < 85; ++i) {
        EXPECT_EQ(get_ApiConvertManageTable()[i].interface_constant,
                  get_ApiConvertManageTable()[i].file_constant);
    }
}

// Every key of a view finds its pair, so a forward conversion never fails
// for want of one.
TEST(Conversions, EveryViewKeyHasAPair) {
    const struct {
        const cf_key_def* (*rows)();
        int32_t (*count)();
        const cf_key_conversion* (*pairs)();
        int32_t (*pair_count)();
    } views[] = {
        {keytables_get_api_job_cf_table, keytables_get_api_job_cf_keys_number,
         keytables_get_conversion_api_job_cf_table,
         keytables_get_conversion_api_job_cf_keys_number},
        {keytables_get_api_basic_job_cf_table, keytables_get_api_basic_job_cf_keys_number,
         keytables_get_conversion_api_job_cf_table,
         keytables_get_conversion_api_job_cf_keys_number},
        {keytables_get_sprd_api_job_cf_table, keytables_get_sprd_api_job_cf_keys_number,
         keytables_get_conversion_sprd_api_job_cf_table,
         keytables_get_conversion_sprd_api_job_cf_keys_number},
        {GetApiDstrbRolbckTable, GetApiDstrbRolbckNum, GetApiConvertDstrbRolbckTable,
         GetApiConvertDstrbRolbckNum},
        {GetApiEdgeRolbckTable, GetApiEdgeRolbckNum, GetApiConvertEdgeRolbckTable,
         GetApiConvertEdgeRolbckNum},
        {keytables_get_api_sched_submit_table, keytables_get_api_sched_submit_keys_number,
         keytables_get_conversion_api_sched_cf_table,
         keytables_get_conversion_api_sched_cf_keys_number},
        {keytables_get_api_sched_cf_table, keytables_get_api_sched_cf_keys_number,
         keytables_get_conversion_api_sched_cf_table,
         keytables_get_conversion_api_sched_cf_keys_number},
        {keytables_get_api_sched_basic_query_table, keytables_get_api_sched_basic_query_keys_number,
         keytables_get_conversion_api_sched_cf_table,
         keytables_get_conversion_api_sched_cf_keys_number},
        {get_ApiManageTable, get_Num_ApiManageTable, get_ApiConvertManageTable,
         get_Num_ApiConvertManageTable},
    };
    for (const auto& v : views) {
        std::set<int32_t> paired;
        for (int i = 0; i < v.pair_count(); ++i) paired.insert(v.pairs()[i].interface_constant);
        for (int i = 0; i < v.count(); ++i) {
            const cf_key_def& row = v.rows()[i];
            if (row.type == CF_TYPE_SECTION) continue;
            EXPECT_TRUE(paired.count(row.constant)) << row.key_name << " " << row.constant;
        }
    }
}

// A job.cf handle converted into the job view and back.
TEST(Conversions, JobFileToTheViewAndBack) {
    BoundFile job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                  "[Replication]\nFile specs=*.txt\nSource dir=/src\n[State]\nState=7\n"
                  "[Express Qualifiers]\nExpress Maintain Prior Security On Target=FALSE\n");
    conf_handle* view = nullptr;
    conf_allocate_handle(&view);
    conf_set_table(view, keytables_get_api_job_cf_table(), keytables_get_api_job_cf_keys_number());
    ASSERT_EQ(
        conf_copy_handle_consts_table_by_conversion_table(
            job.get(), view, keytables_get_api_job_cf_table(),
            keytables_get_api_job_cf_keys_number(), keytables_get_conversion_api_job_cf_table(),
            keytables_get_conversion_api_job_cf_keys_number(), nullptr, 0, 1),
        1)
        << err_get_error_msg();
    int32_t value = -1;
    ASSERT_EQ(conf_get_int_field_by_const(view, 2154, &value), 1);
    EXPECT_EQ(value, 7) << "Stage carries State";
    ASSERT_EQ(conf_get_bool_field_by_const(view, 2310, &value), 1);
    EXPECT_EQ(value, 0);

    conf_handle* back = nullptr;
    conf_allocate_handle(&back);
    conf_set_table(back, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    ASSERT_EQ(conf_copy_handle_consts_table_by_conversion_table(
                  view, back, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                  keytables_get_conversion_api_job_cf_table(),
                  keytables_get_conversion_api_job_cf_keys_number(), nullptr, 0, 0),
              1)
        << err_get_error_msg();
    char* text = nullptr;
    ASSERT_EQ(conf_get_string_field_by_const(back, 52, &text), 1);
    EXPECT_STREQ(text, "/src");
    ASSERT_EQ(conf_get_string_field_by_const(back, 53, &text), 1);
    EXPECT_TRUE(text == nullptr || *text == '\0') << "File specs has no interface key";
    conf_free_handle(&back);
    conf_free_handle(&view);
}

TEST(Conversions, DistributionRollbackKeysWithTheirOwnNames) {
    BoundFile rollback(GetDstrbRolbckTable(), GetDstrbRolbckNum(),
                       "[Original Job Info]\nOriginal Submit time=11\nOrg Submit Time=22\n");
    conf_handle* view = nullptr;
    conf_allocate_handle(&view);
    conf_set_table(view, GetApiDstrbRolbckTable(), GetApiDstrbRolbckNum());
    ASSERT_EQ(conf_copy_handle_consts_table_by_conversion_table(
                  rollback.get(), view, GetApiDstrbRolbckTable(), GetApiDstrbRolbckNum(),
                  GetApiConvertDstrbRolbckTable(), GetApiConvertDstrbRolbckNum(), nullptr, 0, 1),
              1)
        << err_get_error_msg();
    int32_t value = -1;
    conf_get_int_field_by_const(view, 3053, &value);
    EXPECT_EQ(value, 11);
    conf_get_int_field_by_const(view, 3057, &value);
    EXPECT_EQ(value, 22);
    conf_free_handle(&view);
}

}  // namespace
