// The worker's cache of the scheduler's job details, shared by every
// connection thread.
#pragma once

namespace connhub {

// Makes the cache with the given number of rows; without it the worker
// runs uncached.
void create_sched_hash_table(int rows);
// Drops every cached job the scheduler no longer has.
void delete_sched_hash_entries_by_jobs_list();

}  // namespace connhub
