// Schedule calculation: every N minutes, daily, weekly, trigger files,
// file specifications and demands.
#include "submit/schedule.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "store/job_owner.h"
#include "store/store.h"
#include "submit/satellite.h"

namespace jobplanner {

namespace {

constexpr int32_t kDemandFlagKey = 10413;
constexpr int32_t kEveryMinutesKey = 10403;
constexpr int32_t kDailyHourKey = 10404;
constexpr int32_t kDailyMinuteKey = 10405;
constexpr int32_t kDailyMultiKey = 10417;
constexpr int32_t kWeeklyKey = 10406;
constexpr int32_t kFilenameKey = 10409;
constexpr int32_t kSatCheckInitKey = 10508;
constexpr int kErrDaily = 0x721C;  // "failed to submit by daily scheduling."

time_t system_now() {
    return std::time(nullptr);
}
Clock clock_in_use = system_now;

struct tm local_of(time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    return local;
}

// Local time with the given fields; mktime settles daylight saving.
time_t make_local(struct tm local) {
    local.tm_isdst = -1;
    return mktime(&local);
}

bool minute_of_day(const std::string& text, int* minute) {
    int hour = 0, minutes = 0;
    if (std::sscanf(text.c_str(), "%d:%d", &hour, &minutes) == 2 && hour >= 0 && hour < 24 &&
        minutes >= 0 && minutes < 60) {
        *minute = hour * 60 + minutes;
        return true;
    }
    zltime parsed{};
    if (!conv_string_to_zlane(text.c_str(), &parsed)) return false;
    struct tm local = local_of(conv_zephlane_to_sys(&parsed));
    *minute = local.tm_hour * 60 + local.tm_min;
    return true;
}

void store_message(conf_handle* handle, const char* text) {
    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, text, nullptr);
}

std::string job_dir_file(const char* id, const char* name) {
    return join(join(sched_get_submit_dir(), id), name);
}

// A controller trigger: the file fires once and is consumed. The file's
// name comes from the job: it is looked for and deleted as the job's
// owner, and the mark is made in the job's directory as the owner too.
bool cns_trigger(conf_handle* handle, const std::string& file, const char* id, bool mark,
                 time_t now, time_t* next) {
    std::string trigger_mark = job_dir_file(id, "controller_trig");
    ActingAs acting(job_owner(handle));
    if (!acting.ok()) return false;
    if (file_exists(trigger_mark)) {
        *next = now;
        return true;
    }
    struct stat facts {};
    // stat, not access: access asks with the real ids, which are root's.
    if (file.empty() || stat(file.c_str(), &facts) != 0) {
        new_dbg_str(kTrace, "cns_trigger, file <%s> does not exist\n", file.c_str());
        *next = 0;
        return true;
    }
    if (unlink(file.c_str()) != 0) {
        system_error();
        store_message(handle, err_get_error_msg());
        return false;
    }
    if (mark) {
        int fd = open(trigger_mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    *next = now;
    return true;
}

// Matching files are looked for as the job's owner: the job learns of no
// file its owner may not see.
bool cns_file_spec(conf_handle* handle, const std::string& spec, time_t now, time_t* next) {
    ActingAs acting(job_owner(handle));
    if (!acting.ok()) return false;
    glob_t found{};
    int result = glob(spec.c_str(), GLOB_NOSORT, nullptr, &found);
    globfree(&found);
    *next = result == 0 ? now : 0;
    return result == 0 || result == GLOB_NOMATCH;
}

bool satellite_trigger(conf_handle* handle, const char* id, time_t* next, bool* changed) {
    int32_t fired = 0;
    int touched = 0;
    bool ok = cns_sat_trigger(handle, id, &fired, 1, &touched) == 1;
    if (touched) *changed = true;
    *next = fired;
    return ok;
}

// Run option 8: whichever trigger comes first; a controller trigger that
// fired (or failed) stops a satellite check that may still run.
bool cns_cont_or_sat_trigger(conf_handle* handle, const std::string& file, const char* id,
                             time_t now, time_t* next, bool* changed) {
    bool ok = cns_trigger(handle, file, id, false, now, next);
    if (!ok) new_dbg_str(kTrace, "cns_cont_or_sat_trigger, cns_trigger failed\n");
    if (!ok || *next != 0) {
        write_satellite_stop_file(handle, id);
        return ok;
    }
    return satellite_trigger(handle, id, next, changed);
}

// Run option 9: both triggers. The controller's is remembered by its mark
// until the satellite's fires too.
bool cns_cont_and_sat_trigger(conf_handle* handle, const std::string& file, const char* id,
                              time_t now, time_t* next, bool* changed) {
    int32_t initialised = 0;
    if (!conf_get_int_field_by_const(handle, kSatCheckInitKey, &initialised)) {
        new_dbg_str(kTrace, "failed to get sat_check_init field\n");
        store_message(handle, err_get_error_msg());
        return false;
    }
    new_dbg_str(kTrace, "cns_cont_and_sat_trigger, sat_check_init %d \n", initialised);
    if (initialised == 0) {
        if (!cns_trigger(handle, file, id, true, now, next)) {
            new_dbg_str(kTrace, "cns_cont_and_sat_trigger, cns_trigger failed\n");
            return false;
        }
        if (*next == 0) return true;
    }
    bool ok = satellite_trigger(handle, id, next, changed);
    if (*next != 0) {
        ActingAs acting(job_owner(handle));
        if (acting.ok()) unlink(job_dir_file(id, "controller_trig").c_str());
    }
    return ok;
}

}  // namespace

void set_schedule_clock(Clock clock) {
    clock_in_use = clock != nullptr ? clock : system_now;
}
time_t schedule_now() {
    return clock_in_use();
}

time_t cns_every_minutes(time_t now, time_t stored, int minutes) {
    if (stored == 0) return now;
    return now + static_cast<time_t>(minutes) * 60;
}

bool cns_daily_list(time_t now, time_t stored, const std::vector<std::string>& times,
                    time_t* next) {
    if (times.empty()) return false;
    time_t base = stored - now <= 60 ? now + 60 : now;
    struct tm local = local_of(base);
    local.tm_sec = 0;
    int current = local.tm_hour * 60 + local.tm_min;
    int earliest = 1440, nearest = 1440;
    for (const std::string& entry : times) {
        int minute = 0;
        if (!minute_of_day(entry, &minute)) return false;
        earliest = std::min(earliest, minute);
        if (minute > current) nearest = std::min(nearest, minute - current);
    }
    int distance = nearest < 1440 ? nearest : earliest - current + 1440;
    // Whole days and minutes from the start of today, so that a change of
    // daylight saving keeps the wall-clock time.
    struct tm target = local;
    target.tm_hour = 0;
    target.tm_min = current + distance;
    *next = make_local(target);
    return true;
}

time_t cns_daily_single(time_t now, time_t stored, int hour, int minute) {
    struct tm local = local_of(now);
    bool tomorrow = stored - now <= 60 || hour * 60 + minute < local.tm_hour * 60 + local.tm_min;
    if (tomorrow) local.tm_mday += 1;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    return make_local(local);
}

bool cns_weekly(time_t now, time_t stored, const std::string& expression, time_t* next) {
    time_t base = (stored != 0 && stored - now < 3600) ? now + 60 : now;
    struct tm local = local_of(base);
    local.tm_sec = 0;
    int current = local.tm_wday * 1440 + local.tm_hour * 60 + local.tm_min;
    int earliest = INT_MAX, nearest = INT_MAX;
    bool any = false;
    size_t start = 0;
    while (start <= expression.size()) {
        size_t end = expression.find('(', start);
        std::string entry =
            expression.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t colon = entry.find(':');
        int day = 0, hour = 0, minute = 0;
        if (colon != std::string::npos &&
            std::sscanf(entry.c_str() + colon, ":%d:%d:%d", &day, &hour, &minute) == 3) {
            int at = day * 1440 + hour * 60 + minute;
            any = true;
            earliest = std::min(earliest, at);
            if (at > current) nearest = std::min(nearest, at - current);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!any) return false;
    int distance = nearest != INT_MAX ? nearest : earliest - current + 10080;
    struct tm target = local;
    target.tm_min += distance;
    *next = make_local(target);
    return true;
}

int is_schedule_time_arrived(conf_handle* handle) {
    int32_t next = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_NEXT_SCHEDULE, &next)) return 0;
    if (next == 0) {
        new_dbg_str(kTrace, "job is not dependent by time...\n");
        return -1;
    }
    if (next <= schedule_now()) {
        new_dbg_str(kTrace, "job schedule time has arrived.\n");
        return 1;
    }
    return 0;
}

int calc_next_schedule(const char* job_file, conf_handle* handle, const char* id) {
    time_t now = schedule_now();
    int32_t stored = 0, option = 0, demand = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_NEXT_SCHEDULE, &stored) ||
        !conf_get_int_field_by_const(handle, SCHED_RUN_OPTION, &option) ||
        !conf_get_bool_field_by_const(handle, kDemandFlagKey, &demand))
        return 0;
    bool changed = false;
    time_t next = 0;
    bool ok = true;
    auto text_of = [&](int32_t key) {
        char* value = nullptr;
        if (!conf_get_string_field_by_const(handle, key, &value)) ok = false;
        return std::string(value != nullptr ? value : "");
    };
    if (demand) {
        conf_set_bool_field_by_const(handle, kDemandFlagKey, 0);
        next = now;
        changed = true;
    } else {
        switch (option) {
            case 2: {
                int32_t minutes = 0;
                ok = conf_get_int_field_by_const(handle, kEveryMinutesKey, &minutes);
                next = cns_every_minutes(now, stored, minutes);
                break;
            }
            case 3: {
                char** list = nullptr;
                conf_get_ml_string_field_by_const(handle, kDailyMultiKey, &list);
                std::vector<std::string> times;
                for (char** item = list; item != nullptr && *item != nullptr; ++item)
                    if (**item != '\0') times.emplace_back(*item);
                if (!times.empty()) {
                    if (!cns_daily_list(now, stored, times, &next)) {
                        err_add_error(kErrDaily);
                        store_message(handle, err_get_error_msg());
                        // A failed calculation must not start the job in a
                        // loop: the next try is a day later.
                        next = now + 86400;
                        changed = true;
                    }
                } else {
                    int32_t hour = 0, minute = 0;
                    ok = conf_get_int_field_by_const(handle, kDailyHourKey, &hour) &&
                         conf_get_int_field_by_const(handle, kDailyMinuteKey, &minute);
                    next = cns_daily_single(now, stored, hour, minute);
                }
                break;
            }
            case 4:
                if (!cns_weekly(now, stored, text_of(kWeeklyKey), &next)) {
                    store_message(
                        handle, "Failed to calculate schedule time, weekly expression is invalid");
                    next = stored;
                    changed = true;
                }
                break;
            case 5:
                ok = cns_trigger(handle, text_of(kFilenameKey), id, false, now, &next);
                break;
            case 6:
                ok = cns_file_spec(handle, text_of(kFilenameKey), now, &next);
                break;
            case 7:
                ok = satellite_trigger(handle, id, &next, &changed);
                break;
            case 8:
                ok = cns_cont_or_sat_trigger(handle, text_of(kFilenameKey), id, now, &next,
                                             &changed);
                break;
            case 9:
                ok = cns_cont_and_sat_trigger(handle, text_of(kFilenameKey), id, now, &next,
                                              &changed);
                break;
            case 10:
                next = 0;
                break;
            default:
                next = now;
        }
    }
    if (!ok) {
        new_dbg_str(kTrace, "failed to calculate next schedule\n");
        cconf_write_handle(job_file);
        return 0;
    }
    if (next != 0 && next < now) next = now;
    if (next == stored) return changed ? cconf_write_handle(job_file) : 1;
    new_dbg_str(kTrace, "setting next to <%d>\n", static_cast<int>(next));
    conf_set_int_field_by_const(handle, SCHED_NEXT_SCHEDULE, static_cast<int32_t>(next));
    return cconf_write_handle(job_file);
}

}  // namespace jobplanner
