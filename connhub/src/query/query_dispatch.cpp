// The query family's dispatcher.
#include "connection/handlers.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "query/query.h"

namespace connhub {

namespace {

struct QueryEntry {
    int16_t sub_code;
    QueryHandler handler;
};

constexpr QueryEntry kQueries[] = {
    {20, handle_list_request},
    {38, handle_controller_time_request},
    {170, inquire},
};

}  // namespace

int deencaps_query(thread_data* state, cvm_message* request, cvm_message* answer,
                   std::string* temp_dir) {
    int16_t sub_code = 0;
    if (!read_code(request, &sub_code)) return 0;
    for (const QueryEntry& entry : kQueries) {
        if (entry.sub_code == sub_code) return entry.handler(state, request, answer, temp_dir);
    }
    if (cvm_skip_element(request)) return 1;
    err_add_error(QMTSVR_MSGKND, static_cast<int>(sub_code));
    return 0;
}

}  // namespace connhub
