// Key tables of the scheduler interface's file kinds. The four job-field
// tables share one list of rows: each row says, per table, whether the table
// holds it and with which default, so the constants cannot drift apart.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plantables.h"

namespace {

constexpr int S = CF_TYPE_SECTION;
constexpr int T = CF_TYPE_STRING;
constexpr int I = CF_TYPE_INT;
constexpr int B = CF_TYPE_BOOL;
constexpr int M = CF_TYPE_ML_STRING;

const cf_key_def kControlRequest[] = {
    {10, "Control Request", S, nullptr, 0, 1, nullptr},
    {11, "Job Id", T, nullptr, 0, 1, nullptr},
    {12, "Control Type", I, "0", 0, 1, nullptr},
    {13, "Parameters", T, nullptr, 0, 1, nullptr},
    {14, "Group", T, nullptr, 0, 1, nullptr},
};

const cf_key_def kControlAnswer[] = {
    {20, "Control Answer", S, nullptr, 0, 1, nullptr},
    {21, "Job Id", T, nullptr, 0, 1, nullptr},
    {22, "Result", I, "0", 0, 1, nullptr},
    {23, "Error Message", T, nullptr, 0, 1, nullptr},
    {24, "Group", T, nullptr, 0, 1, nullptr},
    {25, "Error Code", I, nullptr, 0, 1, nullptr},
    {26, "ML Error Message", M, nullptr, 0, 1, nullptr},
};

const char kCustomSection[] = "Query Custom Fields";

const cf_key_def kQueryType[] = {
    {10, "Query Type Section", S, nullptr, 0, 1, nullptr},
    {11, "Query Type", I, "0", 0, 1, nullptr},
    {20, kCustomSection, S, nullptr, 0, 1, nullptr},
};

const cf_key_def kRunTimeFile[] = {
    {0, "Query", S, nullptr, 0, 1, nullptr},
    {1, "State", T, nullptr, 0, 1, nullptr},
    {2, "Status", T, nullptr, 0, 1, nullptr},
    {3, "Completion Status", T, nullptr, 0, 1, nullptr},
    {4, "Job Name", T, nullptr, 0, 1, nullptr},
    {5, "Job Unique Id", T, nullptr, 0, 1, nullptr},
    {6, "Father Unique Id", T, nullptr, 0, 1, nullptr},
    {7, "Child Unique Id", T, nullptr, 0, 1, nullptr},
    {8, "Process Id", T, nullptr, 0, 1, nullptr},
    {9, "Submit Time", T, nullptr, 0, 1, nullptr},
    {10, "Process Exit Code", T, nullptr, 0, 1, nullptr},
    {11, "Process Exit Msg", T, nullptr, 0, 1, nullptr},
    {12, "run option", T, nullptr, 0, 1, nullptr},
    {13, "Hold Until", T, nullptr, 0, 1, nullptr},
    {14, "Every Minutes", T, "120", 0, 1, nullptr},
    {15, "Daily Hour", T, nullptr, 0, 1, nullptr},
    {16, "Daily Minute", T, nullptr, 0, 1, nullptr},
    {52, "Multiple Daily", M, nullptr, 0, 1, nullptr},
    {17, "Weekly", T, nullptr, 0, 1, nullptr},
    {18, "Run Concurrently", T, nullptr, 0, 1, nullptr},
    {19, "Terminate After", T, nullptr, 0, 1, nullptr},
    {20, "Filename", T, nullptr, 0, 1, nullptr},
    {21, "Job Start Time", T, nullptr, 0, 1, nullptr},
    {22, "Next Schedule", T, nullptr, 0, 1, nullptr},
    {23, "Current Number of Tries", T, "0", 0, 1, nullptr},
    {24, "Current Interval", T, nullptr, 0, 1, nullptr},
    {25, "Application Name", T, nullptr, 0, 1, nullptr},
    {26, "User Name", T, nullptr, 0, 1, nullptr},
    {27, "User Domain", T, nullptr, 0, 1, nullptr},
    {28, "Init Procedure Status", T, nullptr, 0, 1, nullptr},
    {29, "Init Procedure", T, nullptr, 0, 1, nullptr},
    {30, "Init Command Continue Policy", T, "0", 0, 1, nullptr},
    {31, "Init Procedure Policy", T, nullptr, 0, 1, nullptr},
    {32, "Init Procedure Cv Tool", T, nullptr, 0, 1, nullptr},
    {33, "Pre Run Command Status", T, nullptr, 0, 1, nullptr},
    {34, "Pre Run Command", T, nullptr, 0, 1, nullptr},
    {35, "Pre Run Command Continue Policy", T, nullptr, 0, 1, nullptr},
    {36, "Pre Run Procedure Policy", T, nullptr, 0, 1, nullptr},
    {37, "Pre Run Procedure Cv Tool", T, nullptr, 0, 1, nullptr},
    {38, "Post Run Command Status", T, nullptr, 0, 1, nullptr},
    {39, "Post Run Command", T, nullptr, 0, 1, nullptr},
    {40, "Post Run Command Continue Policy", T, nullptr, 0, 1, nullptr},
    {41, "Post Run Procedure Policy", T, nullptr, 0, 1, nullptr},
    {42, "Post Run Procedure Cv Tool", T, nullptr, 0, 1, nullptr},
    {43, "Exit Command Status", T, nullptr, 0, 1, nullptr},
    {44, "Exit Command", T, nullptr, 0, 1, nullptr},
    {45, "Exit Command Continue Policy", T, nullptr, 0, 1, nullptr},
    {46, "Exit Procedure Policy", T, nullptr, 0, 1, nullptr},
    {47, "Exit Procedure Cv Tool", T, nullptr, 0, 1, nullptr},
    {48, "Purge Abort", T, "4320", 0, 1, nullptr},
    {49, "Purge Error", T, "10080", 0, 1, nullptr},
    {50, "Purge Warning", T, "4320", 0, 1, nullptr},
    {51, "Purge Success", T, "1440", 0, 1, nullptr},
};

// One row of the job fields. Each table column is "-" (not in the table),
// "yes" (in it, no default), or the default text, followed by " (n)" when
// the default number differs from the text.
struct JobFieldRow {
    int32_t constant;
    const char* key;
    int type;
    bool enciphered;
    const char* query;
    const char* basic;
    const char* detailed;
    const char* api;
};

const JobFieldRow kJobFields[] = {
    {10100, "Job State", S, false, "yes", "yes", "yes", "-"},
    {10101, "Location", T, false, "yes", "-", "-", "-"},
    {10102, "Command", T, false, "yes", "-", "-", "-"},
    {10103, "State", I, false, "yes", "yes", "yes", "-"},
    {10104, "Stage", I, false, "yes", "-", "-", "-"},
    {10105, "Status", T, false, "yes", "-", "-", "-"},
    {10106, "Completion Status", T, false, "yes", "-", "-", "-"},
    {10107, "Final Completion Code", I, false, "yes", "-", "-", "-"},
    {10109, "Hold Mode", I, false, "yes", "yes", "yes", "-"},
    {10200, "Job Properties", S, false, "yes", "yes", "-", "yes"},
    {10201, "Job Name", T, false, "yes", "yes", "-", "yes"},
    {10202, "Job Priority", I, false, "5", "5", "-", "5"},
    {10203, "Job Id", T, false, "yes", "yes", "-", "-"},
    {10204, "Father Id", T, false, "yes", "yes", "-", "yes"},
    {10205, "Child Id", T, false, "yes", "yes", "-", "yes"},
    {10206, "Job Group", T, false, "yes", "yes", "-", "yes"},
    {10207, "Archived Unique Id's list", M, false, "yes", "-", "-", "yes"},
    {10208, "Max Archived Instances", I, false, "10", "-", "-", "10"},
    {10209, "Rollback Source", T, false, "-", "-", "-", "yes"},
    {10210, "Exec Window", T, false, "yes", "yes", "-", "yes"},
    {10211, "Exec Window Pre State", I, false, "yes", "yes", "-", "yes"},
    {10300, "Job Execution Policy", S, false, "yes", "-", "-", "-"},
    {10301, "Process Id", I, false, "0", "-", "-", "-"},
    {10302, "Exit Msg", T, false, "yes", "-", "-", "-"},
    {10400, "Job Scheduling Policy", S, false, "yes", "yes", "-", "yes"},
    {10401, "Run Option", I, false, "0", "0", "-", "0"},
    {10402, "Hold Until", I, false, "0", "0", "-", "0"},
    {10403, "Every Minutes", I, false, "0 (120)", "0 (120)", "-", "0 (120)"},
    {10404, "Daily Hour", I, false, "0", "0", "-", "0"},
    {10405, "Daily Minute", I, false, "0", "0", "-", "0"},
    {10417, "Multiple Daily", M, false, "yes", "yes", "-", "yes"},
    {10406, "Weekly", T, false, "yes", "yes", "-", "yes"},
    {10407, "Run Concurrently", I, false, "0", "0", "-", "0"},
    {10408, "Terminate After", I, false, "0", "0", "-", "0"},
    {10409, "Filename", T, false, "yes", "yes", "-", "yes"},
    {10410, "Satellite Filename", T, false, "yes", "yes", "-", "yes"},
    {10411, "Run Type", I, false, "0", "0", "-", "0"},
    {10412, "Continuous Update Color", I, false, "0", "0", "-", "0"},
    {10413, "Run an on demand job", B, false, "yes", "yes", "-", "yes"},
    {10414, "Max Syncronyze delay", I, false, "60", "-", "-", "60"},
    {10415, "Hold Until string", T, false, "yes", "-", "-", "yes"},
    {10500, "Run Time Properties", S, false, "yes", "yes", "yes", "-"},
    {10501, "Submit Time", I, false, "0", "0", "-", "-"},
    {10502, "Start Time", I, false, "0", "0", "-", "-"},
    {10503, "Next Schedule", I, false, "0", "0", "-", "-"},
    {10504, "Current Number of Retries", I, false, "0", "0", "0", "-"},
    {10505, "Current Interval", I, false, "0", "-", "-", "-"},
    {10507, "End Time", I, false, "0", "0", "-", "-"},
    {10509, "Next Schedule String", T, false, "0", "0", "-", "-"},
    {10600, "Recovery", S, false, "yes", "yes", "-", "yes"},
    {10601, "Number of Retries", I, false, "0", "0", "-", "25"},
    {10602, "Base Interval", I, false, "0", "-", "-", "10"},
    {10603, "Retry Factor", I, false, "0", "-", "-", "30"},
    {10604, "Max Interval", I, false, "0", "-", "-", "120"},
    {10605, "Satellite Check Interval", I, false, "0", "-", "-", "60"},
    {10700, "Application", S, false, "yes", "yes", "-", "yes"},
    {10701, "Application Name", T, false, "yes", "-", "-", "yes"},
    {10702, "Application Params", T, false, "yes", "-", "-", "yes"},
    {10703, "Application Continue Policy", I, false, "yes", "-", "-", "yes"},
    {10704, "Application Cv Tool", I, false, "yes", "-", "-", "yes"},
    {10707, "Application Lock Files", M, false, "-", "-", "-", "yes"},
    {10705, "Application Exit Code", I, false, "yes", "-", "-", "-"},
    {10706, "Application Exit Msg", M, false, "yes", "yes", "-", "-"},
    {10708, "Application Type", I, false, "1", "1", "-", "1"},
    {10800, "Ownership", S, false, "yes", "-", "-", "yes"},
    {10801, "User Name", T, false, "yes", "-", "-", "yes"},
    {10802, "User Domain", T, false, "yes", "-", "-", "yes"},
    {10803, "User Password", T, true, "-", "-", "-", "yes"},
    {10805, "Approved Users", M, false, "yes", "-", "-", "yes"},
    {10806, "Approved Groups", M, false, "yes", "-", "-", "yes"},
    {11000, "Init Procedure", S, false, "yes", "-", "-", "yes"},
    {11001, "Init Command", T, false, "yes", "-", "-", "yes"},
    {11002, "Init Command Params", T, false, "yes", "-", "-", "yes"},
    {11003, "Init Command Continue Policy", I, false, "0", "-", "-", "0"},
    {11004, "Init Procedure Cv Tool", I, false, "0", "-", "-", "0"},
    {11005, "Init Procedure Exit Code", I, false, "yes", "-", "-", "-"},
    {11100, "Pre Run Procedure", S, false, "yes", "-", "-", "yes"},
    {11101, "Pre Run Command", T, false, "yes", "-", "-", "yes"},
    {11102, "Pre Run Command Params", T, false, "yes", "-", "-", "yes"},
    {11103, "Pre Run Command Continue Policy", I, false, "0", "-", "-", "0"},
    {11104, "Pre Run Procedure Run Once", I, false, "1", "-", "-", "1"},
    {11105, "Pre Run Procedure Cv Tool", I, false, "0", "-", "-", "0"},
    {11106, "Pre Run Procedure Exit Code", I, false, "yes", "-", "-", "-"},
    {11200, "Post Run Procedure", S, false, "yes", "-", "-", "yes"},
    {11201, "Post Run Command", T, false, "yes", "-", "-", "yes"},
    {11202, "Post Run Command Params", T, false, "yes", "-", "-", "yes"},
    {11203, "Post Run Command Continue Policy", I, false, "0", "-", "-", "0"},
    {11204, "Post Run Procedure Run Once", I, false, "1", "-", "-", "1"},
    {11205, "Post Run Procedure Cv Tool", I, false, "0", "-", "-", "0"},
    {11206, "Post Run Procedure Exit Code", I, false, "yes", "-", "-", "-"},
    {11300, "Exit Procedure", S, false, "yes", "-", "-", "yes"},
    {11301, "Abort Exit Command", T, false, "yes", "-", "-", "yes"},
    {11302, "Abort Exit Command Params", T, false, "yes", "-", "-", "yes"},
    {11303, "Error Exit Command", T, false, "yes", "-", "-", "yes"},
    {11304, "Error Exit Command Params", T, false, "yes", "-", "-", "yes"},
    {11305, "Warning Exit Command", T, false, "yes", "-", "-", "yes"},
    {11306, "Warning Exit Command Params", T, false, "yes", "-", "-", "yes"},
    {11307, "Success Exit Command", T, false, "yes", "-", "-", "yes"},
    {11308, "Success Exit Command Params", T, false, "yes", "-", "-", "yes"},
    {11309, "Exit Procedure Cv Tool", I, false, "0", "-", "-", "0"},
    {11310, "Exit Procedure Exit Code", I, false, "yes", "-", "-", "-"},
    {11311, "Event Report Mask", I, false, "yes", "-", "-", "yes"},
    {11400, "Purge Policy", S, false, "yes", "-", "-", "yes"},
    {11401, "Purge Abort", I, false, "0", "-", "-", "4320"},
    {11402, "Purge Error", I, false, "0", "-", "-", "10080"},
    {11403, "Purge Warning", I, false, "0", "-", "-", "4320"},
    {11404, "Purge Success", I, false, "0", "-", "-", "1440"},
    {11405, "Purge By Job ID", T, false, "yes", "-", "-", "yes"},
    {11800, "Satellite Info", S, false, "yes", "-", "-", "yes"},
    {11801, "Satellite", T, false, "yes", "-", "-", "yes"},
    {11802, "Satellite User Name", T, false, "yes", "-", "-", "yes"},
    {11803, "Satellite User Domain", T, false, "yes", "-", "-", "yes"},
    {11804, "Satellite User Password", T, true, "yes", "-", "-", "yes"},
    {11805, "Satellite Port", I, true, "-", "-", "-", "2837"},
    {11806, "Satellite Use Alternate Port", B, false, "-", "-", "-", "yes"},
    {11900, "Sprd Info", S, false, "yes", "-", "-", "yes"},
    {11901, "Sprd Distribution List", M, false, "yes", "-", "-", "yes"},
    {12000, "On Demand Info", S, false, "yes", "-", "-", "yes"},
    {12001, "On Demand User Name", T, false, "yes", "-", "-", "yes"},
    {12002, "On Demand User Domain", T, false, "yes", "-", "-", "yes"},
    {12003, "ON Demand User Password", T, true, "yes", "-", "-", "yes"},
    {12004, "On Demand Under Demanded User Context", B, false, "FALSE (0)", "-", "-", "FALSE (0)"},
};

enum class Column { kQuery, kBasic, kDetailed, kApi };

const char* column_of(const JobFieldRow& row, Column column) {
    switch (column) {
        case Column::kQuery:
            return row.query;
        case Column::kBasic:
            return row.basic;
        case Column::kDetailed:
            return row.detailed;
        case Column::kApi:
            return row.api;
    }
    return "-";
}

// Parses "text" or "text (n)" into the row's defaults. The texts are kept in
// a list that lives as long as the tables.
void set_default(cf_key_def* def, const char* cell, std::vector<std::string>* texts) {
    if (std::strcmp(cell, "yes") == 0) return;
    std::string text = cell;
    int32_t number = 0;
    size_t open = text.find(" (");
    if (open != std::string::npos) {
        number = std::atoi(text.c_str() + open + 2);
        text.resize(open);
    } else if (text == "FALSE" || text == "TRUE") {
        number = text == "TRUE" ? 1 : 0;
    } else {
        number = std::atoi(text.c_str());
    }
    texts->push_back(text);
    def->default_text = texts->back().c_str();
    def->default_number = number;
}

struct JobFieldTable {
    std::vector<std::string> texts;
    std::vector<cf_key_def> rows;
};

JobFieldTable* build(Column column) {
    auto* table = new JobFieldTable();
    table->texts.reserve(std::size(kJobFields));
    for (const JobFieldRow& row : kJobFields) {
        const char* cell = column_of(row, column);
        if (std::strcmp(cell, "-") == 0) continue;
        cf_key_def def{row.constant,
                       row.key,
                       row.type,
                       nullptr,
                       0,
                       row.enciphered ? uint32_t{CF_FLAG_ENCRYPTED} : uint32_t{CF_FLAG_FIELD},
                       nullptr};
        // The detailed query names the tries as its readers call them.
        if (column == Column::kDetailed && row.constant == 10504)
            def.key_name = "Current Number of Tries";
        set_default(&def, cell, &table->texts);
        table->rows.push_back(def);
    }
    return table;
}

// Built once and kept for the life of the process: callers hold the rows.
const JobFieldTable& table_of(Column column) {
    static const JobFieldTable* query = build(Column::kQuery);
    static const JobFieldTable* basic = build(Column::kBasic);
    static const JobFieldTable* detailed = build(Column::kDetailed);
    static const JobFieldTable* api = build(Column::kApi);
    switch (column) {
        case Column::kQuery:
            return *query;
        case Column::kBasic:
            return *basic;
        case Column::kDetailed:
            return *detailed;
        case Column::kApi:
            break;
    }
    return *api;
}

}  // namespace

extern "C" {

const cf_key_def* get_ControlRequestFileTable(void) {
    return kControlRequest;
}
int get_Num_ControlRequestFile(void) {
    return static_cast<int>(std::size(kControlRequest));
}
const cf_key_def* get_ControlAnswerFileTable(void) {
    return kControlAnswer;
}
int get_Num_ControlAnswerFile(void) {
    return static_cast<int>(std::size(kControlAnswer));
}
const cf_key_def* get_QueryTypeTable(void) {
    return kQueryType;
}
int get_Num_QueryType(void) {
    return static_cast<int>(std::size(kQueryType));
}
const cf_key_def* get_rt_file_table(void) {
    return kRunTimeFile;
}
int get_Num_RTFile(void) {
    return static_cast<int>(std::size(kRunTimeFile));
}

const cf_key_def* get_query_fields_table(void) {
    return table_of(Column::kQuery).rows.data();
}
int get_Num_QueryFields(void) {
    return static_cast<int>(table_of(Column::kQuery).rows.size());
}
const cf_key_def* get_basic_query_table(void) {
    return table_of(Column::kBasic).rows.data();
}
int get_Num_BasicQuery(void) {
    return static_cast<int>(table_of(Column::kBasic).rows.size());
}
const cf_key_def* get_detailed_query_table(void) {
    return table_of(Column::kDetailed).rows.data();
}
int get_Num_DetailedQuery(void) {
    return static_cast<int>(table_of(Column::kDetailed).rows.size());
}
const cf_key_def* get_plantables_file_table(void) {
    return table_of(Column::kApi).rows.data();
}
int get_Num_PlantablesFile(void) {
    return static_cast<int>(table_of(Column::kApi).rows.size());
}

const char* get_custom_section_name(void) {
    return kCustomSection;
}

int32_t get_field_const_by_name(const char* name) {
    if (name == nullptr) return -1;
    for (const cf_key_def& row : table_of(Column::kQuery).rows)
        if (std::strcmp(row.key_name, name) == 0) return row.constant;
    return -1;
}

}  // extern "C"
