// The query family's dispatcher.
#include "connection/handlers.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "query/query.h"

namespace connhub {

namespace {

struct QueryEntry {
    int16_t sub_code;
    QueryHandler handler;  // none: not served by this server yet
};

// Every query a client may send. One without a handler fails as an unknown
// one does: an empty success would tell the client there is nothing.
constexpr QueryEntry kQueries[] = {
    {20, handle_list_request},
    {21, handle_job_details_request},
    {22, build_hosts_list},
    {23, build_local_drives_list},
    {24, handle_local_files_list},
    {25, handle_report_request},
    {26, handle_retrieve_object_request},
    {27, handle_retrieve_container_request},
    {28, handle_get_confirm_request},
    {29, handle_object_list_request},
    {36, handle_exist_container},
    {37, handle_get_confirm_mc_request},
    {38, handle_controller_time_request},
    {39, handle_get_remote_job_dir_request},
    {135, handle_sched_connected},
    {170, inquire},
    {223, handle_job_dirname_request},
    {1020, handle_sprd_job_details_request},        // distribution job details
    {1050, handle_get_iis_metabase_file},           // IIS metabase file
    {1052, handle_is_allowing_iis_metabase},        // IIS metabase allowed
    {1060, handle_set_manage_request},              // set management settings
    {1065, handle_get_manage_request},              // get management settings
    {1080, handle_get_perform_logs_request},        // performance logs
    {1085, handle_query_perform_data_request},      // performance data
    {1094, handle_get_perform_objs_request},        // performance objects
    {1097, handle_get_perform_cnts_insts_request},  // performance counters and instances
    {1500, handle_satellite_files_list},
    {1503, handle_sat_version_request},
    {1506, build_satellite_drives_list},
    {1508, handle_sat_info_request},
};

}  // namespace

int deencaps_query(thread_data* state, cvm_message* request, cvm_message* answer,
                   std::string* temp_dir) {
    int16_t sub_code = 0;
    if (!read_code(request, &sub_code)) return 0;
    for (const QueryEntry& entry : kQueries) {
        if (entry.sub_code != sub_code) continue;
        if (entry.handler != nullptr) return entry.handler(state, request, answer, temp_dir);
        err_add_error(QMTSVR_MSGKND, static_cast<int>(sub_code));
        return 0;
    }
    if (cvm_skip_element(request)) return 1;
    err_add_error(QMTSVR_MSGKND, static_cast<int>(sub_code));
    return 0;
}

}  // namespace connhub
