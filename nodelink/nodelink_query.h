// The query definition, its cache of jobs and the query context, shared by
// the query module, its fuzz target and its benchmark.
#pragma once

#include <set>

#include "keytables.h"
#include "nodelink_internal.h"

// One job of the cache, as the last answers left it.
struct CachedJob {
    char id[NODELINK_JOB_ID_SIZE] = {};
    int vx_timestamp = 0;
    char* vx_info = nullptr;  // length + 30 bytes, zero-filled
    int vx_length = 0;
    int sched_timestamp = 0;
    char* sched_info = nullptr;
    int sched_length = 0;
    int changed = 0;
};

struct query_definition {
    conf_handle* config = nullptr;
    char current_section[260] = {};
    int first_query = 0;
    hash_table* cache = nullptr;  // CachedJob by the job id's number
    hash_enum_context* walk = nullptr;
};

struct query_context {
    int count = 0;
    int position = 0;
    query_definition* qd = nullptr;
    nodelink_session* session = nullptr;
};

namespace nodelink {

// The server time facts of query and controller-time answers; with
// defaults, what older servers leave out takes its default value.
bool read_time_facts(const nodelink_session* session, cvm_message* m, int* server_time,
                     int* minutes_from_gmt, int* daylight_saving, bool defaults);
// The jobs an answer's records named; whole when every record was read.
struct NamedJobs {
    std::set<int> keys;
    bool whole = true;
};

// Merges the job records of a query answer into the cache; the number of
// records read. With `named`, the ids of the records are noted there.
int read_query_records(query_definition* qd, cvm_message* m, NamedJobs* named = nullptr);
// Drops the cached jobs a whole answer did not name.
void drop_unnamed_jobs(query_definition* qd, const NamedJobs& named);

}  // namespace nodelink
