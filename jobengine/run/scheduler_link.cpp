// The run's link to the local scheduler through the scheduler interface
// client: a session under the process's own identity, and the touch that
// makes the scheduler look at the job as soon as the run has ended.
#include "run/scheduler_link.h"

#include <plantables.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

void* open_scheduler_session(char* error, size_t error_size) {
    sa_session* session = nullptr;
    char* text = nullptr;
    if (sa_allocate_handle(&session, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0,
                           nullptr, nullptr, nullptr, &text)) {
        sa_free(&text);
        return session;
    }
    if (error && error_size) snprintf(error, error_size, "%s", text ? text : error_text().c_str());
    sa_free(&text);
    return nullptr;
}

void touch_job_at_scheduler(void* session, conf_handle* job) {
    auto* scheduler = static_cast<sa_session*>(session);
    sa_touch_job(scheduler, get_unique_id(), static_cast<int32_t>(time(nullptr) + 2));
    std::string coordinator_job;
    if (is_sprd_break_enabled(job) && read_text(job, jcf::kSprdId, &coordinator_job))
        sa_touch_job(scheduler, coordinator_job.c_str(), static_cast<int32_t>(time(nullptr) + 3));
}

void free_scheduler_session(void* session) {
    auto* scheduler = static_cast<sa_session*>(session);
    sa_free_handle(&scheduler);
}

}  // namespace jobengine
