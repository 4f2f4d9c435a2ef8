#include "query/job_cache.h"

#include "baselib.h"

namespace connhub {

namespace {

cvh_hash_table* g_jobs = nullptr;

}  // namespace

void create_sched_hash_table(int rows) {
    if (g_jobs == nullptr && rows > 0) g_jobs = cvh_allocate_hash_table(rows);
}

void delete_sched_hash_entries_by_jobs_list() {}

}  // namespace connhub
