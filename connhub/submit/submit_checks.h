// Checks and conversions every submit shares: the hosts file, the trigger
// file, the IIS metabase, the pre-sorted list, the filter lists, the
// scheduler file's times, and the abort of a resubmitted job.
#pragma once

#include <cstdint>
#include <string>

#include "baselib.h"
#include "connection/thread_data.h"

namespace connhub {

// Scheduler API job file constants the submit reads and writes.
enum SchedField : int32_t {
    kSchedJobName = 10201,
    kSchedJobPriority = 10202,
    kSchedFatherId = 10204,
    kSchedChildId = 10205,
    kSchedJobGroup = 10206,
    kSchedArchivedIds = 10207,
    kSchedRollbackSource = 10209,
    kSchedExecWindow = 10210,
    kSchedExecWindowPreState = 10211,
    kSchedRunOption = 10401,
    kSchedHoldUntil = 10402,
    kSchedWeekly = 10406,
    kSchedFilename = 10409,
    kSchedRunType = 10411,
    kSchedApplicationName = 10701,
    kSchedApplicationLockFiles = 10707,
    kSchedApplicationType = 10708,
    kSchedUserName = 10801,
    kSchedUserDomain = 10802,
    kSchedUserPassword = 10803,
    kSchedApprovedUsers = 10805,
    kSchedApprovedGroups = 10806,
    kSchedPurgeAbort = 11401,
    kSchedPurgeError = 11402,
    kSchedPurgeWarning = 11403,
    kSchedPurgeSuccess = 11404,
    kSchedRetries = 10601,
    kSchedSatellite = 11801,
    kSchedSatelliteUser = 11802,
    kSchedSatelliteDomain = 11803,
    kSchedSatellitePassword = 11804,
    kSchedSatellitePort = 11805,
    kSchedSatelliteAlternatePort = 11806,
    kSchedOnDemandUser = 12001,
    kSchedOnDemandDomain = 12002,
};

// Filter entries longer than this are refused.
inline constexpr size_t kLongestFilterEntry = 7799;

int insert_host_into_hosts_file(conf_handle* request);
int trigger_file_sanity_check(thread_data* state, conf_handle* request, const std::string& job_id);
int iis_metabase_validation_check(thread_data* state, conf_handle* handle);
int check_pre_sorted_file_list_allowed(conf_handle* job, int32_t run_type);
int fix_filter_defs(conf_handle* job, const std::string& job_file);
int clean_and_validate_shced_cf(conf_handle* sched);
// Kinds of job file whose exit commands a submit hands to the scheduler.
enum JobKind : int {
    kReplicationJob = 0,
    kDistributionJob = 1,
    kEdgeRollbackJob = 3,
    kDistributionRollbackJob = 4,
};
int update_exit_commands_fields(conf_handle* request, int job_kind, const std::string& job_dir,
                                const std::string& user);
int remove_existing_job(thread_data* state, const std::string& job_id, int32_t application_type);
// An update or resubmit replaces the job it names: allowed to the job's
// owner and to a privileged session (an administrator the scheduler
// trusts with every job); others get the scheduler's refusal.
int check_job_replaceable(thread_data* state, const std::string& job_id);

}  // namespace connhub
