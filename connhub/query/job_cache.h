// The worker's cache of the scheduler's job details, shared by every
// connection thread, and the readers of a job's own file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "connection/thread_data.h"
#include "connhub.h"

namespace connhub {

// Makes the cache with the given number of rows; without it the worker
// runs uncached.
void create_sched_hash_table(int rows);
// Drops every cached job the scheduler no longer has; 0 without a cache.
int delete_sched_hash_entries_by_jobs_list();
// 1 when the scheduler still holds the job in one of its stores.
int check_job_exists(const std::string& unique_id);
// How many jobs the cache holds.
CONNHUB_API size_t sched_hash_entry_count();

// The jobs that leave the scheduler's stores: a thread of its own watches
// the private directory (inotify) and, as soon as a job file left it (a job
// purged, or moved on from one part of the store to the next), drops the
// cached jobs the scheduler no longer has and gives the freed pages back,
// at most once a second. Without it a purged job's details wait for the
// timed scan, minutes later.
class CONNHUB_API JobDepartureWatch {
  public:
    JobDepartureWatch() = default;
    ~JobDepartureWatch();
    JobDepartureWatch(const JobDepartureWatch&) = delete;
    JobDepartureWatch& operator=(const JobDepartureWatch&) = delete;

    // False with errno set when the directory cannot be watched (the timed
    // scan is left).
    bool start(const std::string& private_dir);
    bool watching() const { return watch_ >= 0; }
    // How many times gone jobs were dropped (for tests).
    long drops() const { return drops_; }

  private:
    void run();
    int watch_ = -1;
    int wake_ = -1;  // an eventfd that ends the thread
    std::atomic<long> drops_{0};
    std::thread thread_;
};

// A job the job list asks about.
struct CachedJobRequest {
    std::string unique_id;
    std::string location;
    int32_t client_stamp = 0;  // the scheduler time stamp the client has
};

// The scheduler's details of a job at a query level, from the cache when
// its time stamp is the client's, else from the scheduler. On failure
// *deleted tells whether the job is gone.
int sched_get_app_details_by_hash_table(thread_data* state, int32_t level,
                                        const CachedJobRequest& job, int32_t* stamp,
                                        std::string* details, bool* deleted);

// Job-file statuses.
enum JobFileStatus : int32_t {
    kFileUnchanged = 0,
    kFileChanged = 1,
    kFileDeleted = 2,
    kFileNew = 3
};

// What the job-file readers give back.
struct JobFileAnswer {
    int32_t status = kFileUnchanged;
    int32_t stamp = 0;
    std::string buffer;  // empty when nothing is to be sent
    bool deleted = false;
    std::vector<std::string> list;  // the distribution readers' lists
};

// The stage a job's running instance has reached in its own file, and
// when that file last changed.
struct InstanceStage {
    int32_t stage = 0;
    time_t modified = 0;
};
// Reads the instance's stage; false when it has no readable job file.
bool read_instance_stage(const std::string& instance_dir, InstanceStage* stage);

// A replication job's file; with `stage`, the file as its running instance
// has it: that stage in place of the job's own, and the answer changing
// whenever the instance's file does.
int vx_get_app_details(thread_data* state, const std::string& job_dir, int32_t level,
                       bool keys_only, int32_t client_stamp, const std::string& unique_id,
                       const std::string& file_name, JobFileAnswer* answer,
                       const InstanceStage* stage = nullptr);
int vx_get_rollback_details(thread_data* state, const std::string& job_dir, bool keys_only,
                            int32_t client_stamp, const std::string& unique_id,
                            const std::string& file_name, JobFileAnswer* answer);
int vx_get_sprd_details(thread_data* state, const std::string& job_dir, bool keys_only,
                        int32_t client_stamp, const std::string& unique_id, bool want_list,
                        JobFileAnswer* answer);
int vx_get_sprd_rollback_details(thread_data* state, const std::string& job_dir, bool keys_only,
                                 int32_t client_stamp, const std::string& unique_id, bool want_list,
                                 JobFileAnswer* answer);

// A job the scheduler still holds whose own file in its folder is
// missing, empty or garbled, as a crash or a full disk can leave it.
bool job_file_is_damaged(thread_data* state, const std::string& job_dir,
                         const std::string& unique_id, const std::string& file_name);
// What a job list sends for such a file: an empty job file, so that the
// job is listed with its scheduler record's state and message.
void damaged_job_file_answer(int32_t client_stamp, JobFileAnswer* answer);

}  // namespace connhub
