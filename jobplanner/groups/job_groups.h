// Job groups: the jobs that belong to one owner job, kept in memory by the
// scheduler interface server.
#pragma once

#include <list>
#include <string>

namespace jobplanner {

struct JobGroup {
    std::string name;
    std::list<std::string> members;  // in order of addition; repeats allowed
};

using JobGroupList = std::list<JobGroup>;

// Names longer than this are refused: cutting them could merge two groups.
constexpr size_t kMaxGroupName = 255;

// Adds the job to the group its job file names ("Job Group"); a job without
// a group is accepted and joins none.
int add_job_to_group(JobGroupList* groups, const char* job_id, bool cached);
int add_group_to_list(JobGroupList* groups, const char* group_name, JobGroup** group);
void delete_job_from_group(JobGroupList* groups, const char* job_id, const char* group_name);
void delete_group(JobGroupList* groups, const char* group_name);
// The members of a group, for an abort of every one of them.
const JobGroup* find_group(const JobGroupList& groups, const char* group_name);

}  // namespace jobplanner
