// Job priorities: only the jobs of the highest level present run; lower
// levels wait held for priority (350), and "Stop All Jobs" holds every
// level administratively.
#include <algorithm>
#include <array>
#include <list>
#include <string>

#include "active/active.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int kLevels = 21;
constexpr int kAdministrative = 21;
constexpr int32_t kInternalContextKey = 10902;

std::array<std::list<std::string>, kLevels> levels;
int current_maximum = 0;

bool write_job(const char* job_file) {
    return cconf_write_handle(job_file) != 0;
}

const char* prefix_of(int32_t type) {
    if (type == 1 || type == 32) return "QMT-I-";
    if (type == 8192) return "HXB-I-";
    return "J5-I-";
}

int32_t priority_of(conf_handle* handle, bool* ok) {
    int32_t priority = 0;
    *ok = conf_get_int_field_by_const(handle, SCHED_JOB_PRIORITY, &priority) != 0;
    return std::min<int32_t>(priority, 20);
}

void hold_for_priority(const char* job_file, conf_handle* handle, int32_t return_state) {
    int32_t type = 0;
    conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type);
    bool administrative = current_maximum == kAdministrative;
    std::string message = std::string(prefix_of(type)) +
                          (administrative ? "Job is held due to administrative hold"
                                          : "Job is held due to insufficient priority");
    conf_set_int_field_by_const(handle, SCHED_PRE_HOLD_STATE, return_state);
    conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_HOLDING_PRIORITY);
    conf_set_int_field_by_const(handle, SCHED_HOLD_MODE, administrative ? 3 : 2);
    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, message.c_str(),
                                                nullptr);
    write_job(job_file);
}

template <typename Action>
void for_each_job(int level, Action action) {
    std::list<std::string> ids = levels[level];  // the action may change the lists
    for (const std::string& id : ids) {
        std::string path = join(sched_get_private_dir(), id + ".active");
        conf_handle* handle = nullptr;
        if (!cconf_allocate_handle(&handle, path.c_str(), get_sched_file_table(0),
                                   get_Num_SchedFile())) {
            new_dbg_str(kTrace, "cannot open <%s>: %s", path.c_str(), err_get_error_msg());
            err_clear_error_stack();
            continue;
        }
        action(path.c_str(), handle, id);
        cconf_free_handle(path.c_str());
    }
}

void holdp_jobs(int level) {
    for_each_job(level, [](const char* path, conf_handle* handle, const std::string& id) {
        int32_t state = 0;
        conf_get_int_field_by_const(handle, SCHED_STATE, &state);
        if (state == SCHED_STATE_HOLDING_PRIORITY) return;
        if (state == SCHED_STATE_RUNNING) {
            holdp_job(path, handle, id.c_str());
            return;
        }
        hold_for_priority(path, handle, state);
    });
}

void resumep_jobs(int level) {
    for_each_job(level, [](const char* path, conf_handle* handle, const std::string&) {
        int32_t state = 0, saved = 0;
        conf_get_int_field_by_const(handle, SCHED_STATE, &state);
        conf_get_int_field_by_const(handle, SCHED_PRE_HOLD_STATE, &saved);
        if (state != SCHED_STATE_HOLDING_PRIORITY || saved == 0) return;
        conf_set_int_field_by_const(handle, SCHED_STATE, saved);
        conf_set_int_field_by_const(handle, SCHED_PRE_HOLD_STATE, 0);
        conf_set_int_field_by_const(handle, SCHED_HOLD_MODE, 0);
        conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, "",
                                                    nullptr);
        write_job(path);
    });
}

}  // namespace

int current_max_priority() {
    return current_maximum;
}

void enforce_max_priority(int maximum) {
    int old = current_maximum;
    current_maximum = maximum;
    if (maximum > old && old < kLevels) {
        holdp_jobs(old);
    } else if (maximum < old && maximum < kLevels) {
        resumep_jobs(maximum);
    }
}

void recalc_max_priority(bool force) {
    if (current_maximum == kAdministrative && !force) return;
    for (int level = kLevels - 1; level >= 0; --level) {
        if (!levels[level].empty()) {
            enforce_max_priority(level);
            return;
        }
    }
    current_maximum = 0;
}

void add_job_to_priority_array(conf_handle* handle) {
    bool ok = false;
    int32_t priority = priority_of(handle, &ok);
    char* id = nullptr;
    if (!ok || priority < 0 || !conf_get_string_field_by_const(handle, SCHED_JOB_ID, &id) ||
        id == nullptr)
        return;
    std::list<std::string>& list = levels[priority];
    if (std::find(list.begin(), list.end(), id) == list.end()) list.emplace_back(id);
}

void remove_job_from_priority_array(conf_handle* handle) {
    bool ok = false;
    int32_t priority = priority_of(handle, &ok);
    char* id = nullptr;
    if (!ok || priority < 0 || !conf_get_string_field_by_const(handle, SCHED_JOB_ID, &id) ||
        id == nullptr)
        return;
    levels[priority].remove(id);
    recalc_max_priority(false);
}

int holdp_job(const char* job_file, conf_handle* handle, const char* id) {
    int32_t context = 0;
    conf_get_int_field_by_const(handle, kInternalContextKey, &context);
    int32_t return_state = SCHED_STATE_RUNNING;
    if (context == 0) {
        return_state = SCHED_STATE_READY;
    } else {
        int image_state = 0, exit_code = 0;
        GAhandle runner = handle_of(context);
        bool known =
            context > 0 && api_get_image_state_and_exit_code(runner, &image_state, &exit_code);
        ActiveState& active = active_state();
        if (known && image_state == 0) {
            api_kill_process(runner, 0);
            activate_kill_list_without_handle(id, 1);
            active.running_images--;
            api_free_handle(runner);
            conf_set_int_field_by_const(handle, kInternalContextKey, 0);
            return_state = SCHED_STATE_READY;
        } else if (known && (image_state == 1 || image_state == 2)) {
            activate_kill_list_without_handle(id, 2);
            active.running_images--;
            conf_set_int_field_by_const(handle, kInternalContextKey, 0);
            write_job(job_file);
            handle_image_exit_info(job_file, handle, id, exit_code, &return_state, true);
            api_free_handle(runner);
        } else if (known && image_state == 4) {
            active.running_images--;
            activate_kill_list_without_handle(id, 2);
            api_free_handle(runner);
            conf_set_int_field_by_const(handle, kInternalContextKey, 0);
            return_state = SCHED_STATE_COMPLETED;
        }
    }
    hold_for_priority(job_file, handle, return_state);
    return 1;
}

// State 100: 1 when the job may run now.
bool priority_allows_run(const char* job_file, conf_handle* handle) {
    bool ok = false;
    int32_t priority = priority_of(handle, &ok);
    if (!((ok && priority != -1) || current_maximum == kAdministrative)) return true;
    add_job_to_priority_array(handle);
    if (priority < current_maximum) {
        hold_for_priority(job_file, handle, SCHED_STATE_READY);
        return false;
    }
    if (priority > current_maximum) {
        recalc_max_priority(false);
        if (priority != current_maximum) return false;
    }
    return true;
}

// State 350: released when its level is the current one.
void priority_release_check(const char* job_file, conf_handle* handle, int32_t* state) {
    bool ok = false;
    int32_t priority = priority_of(handle, &ok);
    if (!ok) return;
    bool release =
        priority == current_maximum || (priority == -1 && current_maximum != kAdministrative);
    if (!release) return;
    int32_t saved = 0;
    conf_get_int_field_by_const(handle, SCHED_PRE_HOLD_STATE, &saved);
    *state = saved;
    conf_set_int_field_by_const(handle, SCHED_STATE, saved);
    conf_set_int_field_by_const(handle, SCHED_PRE_HOLD_STATE, 0);
    conf_set_int_field_by_const(handle, SCHED_HOLD_MODE, 0);
    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, "", nullptr);
    conf_set_int_field_by_const(handle, SCHED_APPLICATION_EXIT_CODE, -1);
    write_job(job_file);
}

}  // namespace jobplanner
