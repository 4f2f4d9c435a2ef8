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
    {21, nullptr},  // job details
    {22, nullptr},  // hosts list
    {23, nullptr},  // drives list
    {24, nullptr},  // files list
    {25, nullptr},  // report
    {26, nullptr},  // retrieve object
    {27, nullptr},  // retrieve container
    {28, nullptr},  // confirmation list
    {29, nullptr},  // object list
    {36, nullptr},  // container exists
    {37, nullptr},  // multicast confirmation list
    {38, handle_controller_time_request},
    {39, nullptr},   // remote job directories
    {135, nullptr},  // scheduler connected
    {170, inquire},
    {223, nullptr},   // job directory name
    {1020, nullptr},  // distribution job details
    {1050, nullptr},  // IIS metabase file
    {1052, nullptr},  // IIS metabase allowed
    {1060, nullptr},  // set management settings
    {1065, nullptr},  // get management settings
    {1080, nullptr},  // performance logs
    {1085, nullptr},  // performance data
    {1094, nullptr},  // performance objects
    {1097, nullptr},  // performance counters and instances
    {1500, nullptr},  // files list through a satellite
    {1503, nullptr},  // satellite version
    {1506, nullptr},  // satellite drives list
    {1508, nullptr},  // satellite information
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
