// What the library gives other programs about jobs: the hosts that jobs
// have named, and the job-file keys of the basic and detailed job queries.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "baselib.h"
#include "connection/protocol.h"
#include "connhub.h"
#include "keytables.h"

namespace {

constexpr int kMostHosts = 8000;

}  // namespace

extern "C" {

int get_satellite_host_list(char** hosts, int* count) {
    if (hosts == nullptr || count == nullptr) {
        err_add_error(connhub::GEN_PARAMS, "get_satellite_host_list",
                      hosts == nullptr ? "hosts" : "count");
        return 0;
    }
    *count = 0;
    const char* name = keytables_get_hosts_file_name();
    if (name == nullptr) return 0;
    FILE* file = gf_noninheritfopen(name, "r");
    if (file == nullptr) {
        // No job has named a host yet.
        err_clear_error_stack();
        return 1;
    }
    int ok = 1;
    while (*count < kMostHosts) {
        char* line = nullptr;
        if (!str_read_next_line(file, &line)) {
            ok = 0;
            break;
        }
        if (line == nullptr) break;
        if (line[0] != '#' && line[0] != '\0') {
            hosts[*count] = line;
            ++*count;
        } else {
            cv_free(&line);
        }
    }
    gf_fclose(file);
    return ok;
}

int free_satellite_host_list(char** hosts, int count) {
    if (hosts == nullptr) return 1;
    for (int i = 0; i < count; ++i) cv_free(&hosts[i]);
    return 1;
}

// Every row has flag 1 and no key phrase; empty default texts are none.
#define ROW(constant, name, type, text, number) \
    { constant, name, type, text, number, 1, nullptr }

const cf_key_def basic_query_job_cf_table[] = {
    ROW(50, "Replication", CF_TYPE_SECTION, nullptr, 0),
    ROW(51, "IsUpload", CF_TYPE_BOOL, nullptr, 1),
    ROW(52, "Source dir", CF_TYPE_STRING, nullptr, 0),
    ROW(54, "Remote node", CF_TYPE_STRING, nullptr, 0),
    ROW(55, "Target dir", CF_TYPE_STRING, nullptr, 0),
    ROW(60, "Logic", CF_TYPE_INT, nullptr, 0),
    ROW(76, "Controller Platform", CF_TYPE_STRING, "UNIX", 0),
    ROW(107, "Use Express Transfer", CF_TYPE_BOOL, "TRUE", 1),
    ROW(108, "Unicast Engine", CF_TYPE_INT, nullptr, 0),
    ROW(500, "ID", CF_TYPE_SECTION, nullptr, 0),
    ROW(502, "Replication Name", CF_TYPE_STRING, nullptr, 0),
    ROW(503, "Replication Description", CF_TYPE_STRING, nullptr, 0),
    ROW(504, "Replication Version", CF_TYPE_STRING, "2", 2),
    ROW(350, "Run Time Information", CF_TYPE_SECTION, nullptr, 0),
    ROW(362, "Remote OS", CF_TYPE_STRING, nullptr, 0),
    ROW(371, "Total Transfered files", CF_TYPE_INT, nullptr, 0),
    ROW(370, "Total Transfered file size", CF_TYPE_BIG_INT, nullptr, 0),
    ROW(400, "State", CF_TYPE_SECTION, nullptr, 0),
    ROW(401, "Replication MSG", CF_TYPE_STRING, nullptr, 0),
    ROW(402, "State", CF_TYPE_INT, "0", 0),
    ROW(550, "Statistics", CF_TYPE_SECTION, nullptr, 0),
    ROW(552, "Source FilesToReplicate", CF_TYPE_INT, "0", 0),
    ROW(700, "Zephlane Operation", CF_TYPE_SECTION, nullptr, 0),
    ROW(704, "total_bytes_transferred", CF_TYPE_BIG_INT, "0", 0),
    ROW(750, "Spread Director Coordination", CF_TYPE_SECTION, nullptr, 0),
    ROW(751, "Sprd_Id", CF_TYPE_STRING, nullptr, 0),
    ROW(800, "Report Kind", CF_TYPE_SECTION, nullptr, 0),
    ROW(801, "Existing Reports", CF_TYPE_INT, "0", 0),
    ROW(802, "Transfer Reports", CF_TYPE_ML_STRING, nullptr, 0),
    ROW(1050, "Real Time Properties", CF_TYPE_SECTION, nullptr, 0),
    ROW(1064, "RT Accumulated deleted", CF_TYPE_INT, nullptr, 0),
    ROW(1065, "RT total bytes to transfer", CF_TYPE_BIG_INT, "0", 0),
    ROW(1150, "RollBack", CF_TYPE_SECTION, nullptr, 0),
    ROW(1151, "RB enabled", CF_TYPE_BOOL, "FALSE", 0),
};
const int basic_query_keys_number = static_cast<int>(std::size(basic_query_job_cf_table));

// "Zephlane File" stands twice, as consoles have always received it.
const cf_key_def detailed_query_job_cf_table[] = {
    ROW(50, "Replication", CF_TYPE_SECTION, nullptr, 0),
    ROW(54, "Remote node", CF_TYPE_STRING, nullptr, 0),
    ROW(500, "ID", CF_TYPE_SECTION, nullptr, 0),
    ROW(502, "Replication Name", CF_TYPE_STRING, nullptr, 0),
    ROW(503, "Replication Description", CF_TYPE_STRING, nullptr, 0),
    ROW(504, "Replication Version", CF_TYPE_STRING, "2", 2),
    ROW(107, "Use Express Transfer", CF_TYPE_BOOL, "FALSE", 0),
    ROW(350, "Run Time Information", CF_TYPE_SECTION, nullptr, 0),
    ROW(365, "Multi Streaming State", CF_TYPE_ML_INT, nullptr, 0),
    ROW(366, "Multi Streams Actual Number", CF_TYPE_INT, nullptr, 0),
    ROW(367, "Number Of Files Per Stream", CF_TYPE_ML_INT, nullptr, 0),
    ROW(368, "Number Of Copied Files Per Stream", CF_TYPE_ML_INT, nullptr, 0),
    ROW(369, "Number Of Failed Files Per Stream", CF_TYPE_ML_INT, nullptr, 0),
    ROW(370, "Total Transfered file size", CF_TYPE_BIG_INT, nullptr, 0),
    ROW(371, "Total Transfered files", CF_TYPE_INT, nullptr, 0),
    ROW(375, "Total Transfered failed files", CF_TYPE_INT, nullptr, 0),
    ROW(400, "State", CF_TYPE_SECTION, nullptr, 0),
    ROW(401, "Replication MSG", CF_TYPE_STRING, nullptr, 0),
    ROW(402, "State", CF_TYPE_INT, "0", 0),
    ROW(550, "Statistics", CF_TYPE_SECTION, nullptr, 0),
    ROW(552, "Source FilesToReplicate", CF_TYPE_INT, "0", 0),
    ROW(555, "Target FilesToReplicate", CF_TYPE_INT, "0", 0),
    ROW(554, "Target FilesToDeleteBefore", CF_TYPE_INT, "0", 0),
    ROW(556, "Target FilesToDeleteAfter", CF_TYPE_INT, "0", 0),
    ROW(650, "Zephlane File", CF_TYPE_SECTION, nullptr, 0),
    ROW(655, "source_file", CF_TYPE_STRING, nullptr, 0),
    ROW(650, "Zephlane File", CF_TYPE_SECTION, nullptr, 0),
    ROW(652, "source_files", CF_TYPE_ML_STRING, nullptr, 0),
    ROW(653, "target_files", CF_TYPE_ML_STRING, nullptr, 0),
    ROW(700, "Zephlane Operation", CF_TYPE_SECTION, nullptr, 0),
    ROW(704, "total_bytes_transferred", CF_TYPE_BIG_INT, "0", 0),
    ROW(706, "Last_MSG", CF_TYPE_ML_STRING, nullptr, 0),
    ROW(800, "Report Kind", CF_TYPE_SECTION, nullptr, 0),
    ROW(801, "Existing Reports", CF_TYPE_INT, "0", 0),
    ROW(802, "Transfer Reports", CF_TYPE_ML_STRING, nullptr, 0),
    ROW(1050, "Real Time Properties", CF_TYPE_SECTION, nullptr, 0),
    ROW(1063, "RT Actual Streams num", CF_TYPE_INT, nullptr, 1),
    ROW(1064, "RT Accumulated deleted", CF_TYPE_INT, nullptr, 0),
    ROW(1065, "RT total bytes to transfer", CF_TYPE_BIG_INT, "0", 0),
};
const int detailed_query_keys_number = static_cast<int>(std::size(detailed_query_job_cf_table));

#undef ROW

}  // extern "C"
