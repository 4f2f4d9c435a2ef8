// The job-group list and its operations.
#include "groups/job_groups.h"

#include <cstring>
#include <iterator>

#include "jobplanner_internal.h"
#include "store/store.h"

namespace jobplanner {

namespace {

JobGroup* find(JobGroupList* groups, const char* name) {
    for (JobGroup& group : *groups)
        if (group.name == name) return &group;
    return nullptr;
}

// The job's "Job Group" through the handle cache or a plain handle.
bool read_group(const char* file, bool cached, std::string* group) {
    conf_handle* handle = nullptr;
    char* value = nullptr;
    bool ok = false;
    if (cached) {
        if (!cconf_allocate_handle(&handle, file, get_sched_file_table(0), get_Num_SchedFile())) {
            err_add_error(kErrFieldRead, "group_name");
            return false;
        }
        ok = conf_get_string_field_by_const(handle, SCHED_JOB_GROUP, &value);
        if (ok) *group = value != nullptr ? value : "";
        cconf_free_handle(file);
        // The cache gives an empty record for a file that was gone when it
        // first met the name: the value counts only while the file is there.
        if (ok && !file_exists(file)) {
            cconf_remove_handle(file);
            err_add_error(kErrConfRead, file);
            ok = false;
        }
    } else {
        if (!conf_allocate_handle(&handle)) {
            err_add_error(kErrAllocHandle);
            return false;
        }
        if (!conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile())) {
            err_add_error(kErrSetTable);
        } else if (!conf_read_file_to_handle(handle, file)) {
            err_add_error(kErrConfRead, file);
        } else {
            ok = conf_get_string_field_by_const(handle, SCHED_JOB_GROUP, &value);
            if (ok) *group = value != nullptr ? value : "";
        }
        conf_free_handle(&handle);
        if (!ok && err_get_error_code(0) != kErrConfRead && err_get_error_code(0) != kErrSetTable)
            err_add_error(kErrFieldRead, "group_name");
        return ok;
    }
    if (!ok) err_add_error(kErrFieldRead, "group_name");
    return ok;
}

}  // namespace

int add_group_to_list(JobGroupList* groups, const char* group_name, JobGroup** group) {
    if (group_name == nullptr) {
        err_add_error(kErrParams, "add_group_to_list", "group_name");
        return 0;
    }
    if (std::strlen(group_name) > kMaxGroupName) {
        err_add_error(kErrParams, "add_group_to_list", "group_name");
        return 0;
    }
    JobGroup* found = find(groups, group_name);
    if (found == nullptr) {
        groups->push_back(JobGroup{group_name, {}});
        found = &groups->back();
    }
    *group = found;
    return 1;
}

int add_job_to_group(JobGroupList* groups, const char* job_id, bool cached) {
    // The daemons move a job's file between the parts of the store while it
    // is read (a submitted job becomes active, an active one archived): a
    // file gone between its look-up and its read is looked up again where
    // it went.
    constexpr int kMostMoves = 8;
    std::string group_name;
    bool read = false;
    for (int attempt = 0; !read && attempt < kMostMoves; ++attempt) {
        char* file = get_private_file_name(job_id);
        if (file == nullptr) return 0;
        std::string name = file;
        cv_free(&file);
        read = read_group(name.c_str(), cached, &group_name);
        if (read || file_exists(name) || attempt + 1 == kMostMoves) break;
        err_clear_error_stack();
    }
    if (!read) return 0;
    if (group_name.empty()) return 1;
    JobGroup* group = nullptr;
    if (!add_group_to_list(groups, group_name.c_str(), &group)) {
        err_add_error(kErrAddGroup, group_name.c_str());
        return 0;
    }
    group->members.emplace_back(job_id);
    return 1;
}

void delete_job_from_group(JobGroupList* groups, const char* job_id, const char* group_name) {
    if (job_id == nullptr || group_name == nullptr) return;
    JobGroup* group = find(groups, group_name);
    if (group == nullptr) return;
    for (auto it = group->members.begin(); it != group->members.end(); ++it) {
        if (*it == job_id) {
            group->members.erase(it);
            return;
        }
    }
}

void delete_group(JobGroupList* groups, const char* group_name) {
    if (group_name == nullptr) return;
    for (auto it = groups->begin(); it != groups->end(); ++it) {
        if (it->name == group_name) {
            groups->erase(it);
            return;
        }
    }
    new_dbg_str(kTrace, "delete_group - job was NOT found");
}

const JobGroup* find_group(const JobGroupList& groups, const char* group_name) {
    if (group_name == nullptr) return nullptr;
    for (const JobGroup& group : groups)
        if (group.name == group_name) return &group;
    return nullptr;
}

}  // namespace jobplanner
