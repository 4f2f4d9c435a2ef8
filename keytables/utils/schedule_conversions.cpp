// Job-file and schedule conversions for hosts of older versions, the
// transfer engine a job uses, durations and period sentences.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "baselib.h"
#include "keytables.h"

namespace {

// Converts job and schedule settings between two forms, in place in an open conf_handle. The
// express pair compares the job's stored version with 2.018, adjusts fields and ends by stamping a
// version through set_job_version_to_min. The daily pair moves a run time between a list of times
// and separate hour and minute fields. check_job_transfer_engine works out a job's effective
// engine, on which the express pair depends. The period functions are arithmetic and text:
// format_period_sentence_2 splits seconds and passes the parts to format_period_sentence_1.
enum : int {
    kErrNewToOld = 0x1028,    // "failed in \"%s\" new to old conversion."
    kErrLosingData = 0x1029,  // "loosing data in new to old \"%s\" conversion."
    kErrOldToNew = 0x102A     // "failed in \"%s\" old to new conversion."
};

// Job file keys.
enum : int32_t {
    kUseExpress = 107,
    kUnicastEngine = 108,
    kRenameHook = 119,
    kRenameHookParameter = 120,
    kReplicationVersion = 504,
    kApplicationType = 505,
    kOverrideAfterCompletion = 608,
    kControllerTempDir = 618,
    kSatelliteTempDir = 619,
};

// Scheduler interface file keys.
enum : int32_t {
    kRunOption = 10401,
    kDailyHour = 10404,
    kDailyMinute = 10405,
    kMultipleDaily = 10417,
};
// Schedules with another run option pass through both daily conversions unchanged and count as
// success.
constexpr int32_t kDailyRunOption = 3;

// The boundary of the express conversions: new-to-old adjusts jobs at or above it, old-to-new jobs
// below it.
constexpr double kExpressKeysVersion = 2.018;
// The highest version set_job_version_to_min writes, and its fallback for a remote version out of
// range.
constexpr double kNewestVersion = 2.027;
constexpr int kExpressEngine = 2;

// The job file's "Replication Version" as a number; false (with the
// error) when it is missing or empty.
bool job_version(conf_handle* job, double* version) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(job, kReplicationVersion, &text)) return false;
    // Reading the field can succeed and still yield no text, which must not be taken for version
    // 0.
    if (text == nullptr || *text == '\0') {
        err_set_error(ERR_GEN_GENERAL, "Got empty job cf version");
        return false;
    }
    *version = str_atod(text);
    return true;
}

// Asks for the effective engine, since the express flag alone does not decide when a unicast
// engine is set.
bool express_engine(conf_handle* job, bool* express) {
    int engine = 0;
    if (!check_job_transfer_engine(job, &engine)) return false;
    *express = engine == kExpressEngine;
    return true;
}

// "HHMM" (or "HH:MM") of a daily run time.
bool parse_daily_time(const char* text, int* hour, int* minute) {
    int h = 0, m = 0;
    // Four characters are tried as HHMM first: "0730" gives 7 and 30, and the empty body keeps
    // them. "7:30" also has four characters, but the second %2d fails at the colon, so the next
    // branch reads it.
    if (strlen(text) == 4 && sscanf(text, "%2d%2d", &h, &m) == 2) {
    } else if (sscanf(text, "%d:%d", &h, &m) != 2) {
        return false;
    }
    // Rejects values such as "2460"; the outputs are untouched on failure.
    if (h < 0 || h > 23 || m < 0 || m > 59) return false;
    *hour = h;
    *minute = m;
    return true;
}

}  // namespace

extern "C" {

KEYTABLES_API int check_job_transfer_engine(conf_handle* job, int* engine) {
    if (job == nullptr || engine == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "check_job_transfer_engine",
                      job == nullptr ? "cf" : "engine");
        return 0;
    }
    int32_t unicast = 0, application = 0, express = 0;
    if (!conf_get_int_field_by_const(job, kUnicastEngine, &unicast) ||
        !conf_get_int_field_by_const(job, kApplicationType, &application) ||
        !conf_get_bool_field_by_const(job, kUseExpress, &express)) {
        return 0;
    }
    // Application type 1 disregards the unicast engine, and 0 means none is set; in both cases the
    // express flag picks 2 or 1. Type 1 with unicast 3 and the flag set gives 2, while type 0 with
    // unicast 3 gives 3.
    if (application == 1 || unicast == 0) {
        *engine = express ? kExpressEngine : 1;
    } else {
        *engine = unicast;
    }
    return 1;
}

KEYTABLES_API int set_job_version_to_min(conf_handle* job, double remote_version) {
    // The version already stored in the job is not consulted. A remote version of 2.01 is written
    // as "2.010"; 0, a negative number or 3.0 becomes "2.027".
    double version =
        remote_version > 0 && remote_version <= kNewestVersion ? remote_version : kNewestVersion;
    char text[32];
    snprintf(text, sizeof text, "%2.3f", version);
    return conf_set_string_field_by_const(job, kReplicationVersion, text);
}

KEYTABLES_API int convert_express_new_to_old(conf_handle* job, double remote_version) {
    double version = 0;
    if (!job_version(job, &version)) return 0;
    int32_t override_after = 0;
    // This tests the job's own version; remote_version affects just the stamp at the end. A job
    // below the boundary has its version rewritten and nothing else.
    if (version >= kExpressKeysVersion) {
        if (!conf_get_bool_field_by_const(job, kOverrideAfterCompletion, &override_after)) return 0;
        bool express = false;
        // With the override set, express stays false and the four fields below are kept. An
        // express job without it has them emptied.
        if (!override_after) {
            if (!express_engine(job, &express)) return 0;
        }
        if (express) {
            for (int32_t key :
                 {kControllerTempDir, kSatelliteTempDir, kRenameHook, kRenameHookParameter}) {
                if (!conf_set_string_field_by_const(job, key, "")) return 0;
            }
        }
    }
    return set_job_version_to_min(job, remote_version);
}

KEYTABLES_API int convert_express_old_to_new(conf_handle* job, double remote_version) {
    double version = 0;
    if (!job_version(job, &version)) return 0;
    if (version < kExpressKeysVersion) {
        bool express = false;
        if (!express_engine(job, &express)) return 0;
        // The counterpart of the test in convert_express_new_to_old: an older express job gets the
        // override, so converting it back does not empty its directories and rename hook.
        if (express && !conf_set_bool_field_by_const(job, kOverrideAfterCompletion, 1)) return 0;
    }
    return set_job_version_to_min(job, remote_version);
}

KEYTABLES_API int convert_daily_new_to_old(conf_handle* cf) {
    if (cf == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "convert_daily_new_to_old", "cf");
        return 0;
    }
    // Drops earlier errors, so that what is on the stack afterwards comes from this conversion.
    err_clear_error_stack();
    int32_t option = 0;
    char** times = nullptr;
    if (!conf_get_int_field_by_const(cf, kRunOption, &option)) {
        err_add_error(kErrNewToOld, "daily");
        return 0;
    }
    if (option != kDailyRunOption) return 1;
    if (!conf_get_ml_string_field_by_const(cf, kMultipleDaily, &times)) {
        err_add_error(kErrNewToOld, "daily");
        return 0;
    }
    int count = ml_list_count(times);
    // Without listed times, the hour and minute fields are left as they stand.
    if (count == 0) return 1;
    // The old form has room for one time a day, so several are refused before any field is
    // changed.
    if (count > 1) {
        err_set_error(kErrLosingData, "daily");
        return 0;
    }
    int hour = 0, minute = 0;
    if (!parse_daily_time(times[0], &hour, &minute)) {
        err_set_error(ERR_GEN_GENERAL, "invalid daily time");
        err_add_error(kErrNewToOld, "daily");
        return 0;
    }
    // One entry "0730" becomes hour 7 and minute 30, and the list is emptied, which marks the old
    // form.
    if (!conf_set_int_field_by_const(cf, kDailyHour, hour) ||
        !conf_set_int_field_by_const(cf, kDailyMinute, minute) ||
        !conf_set_ml_string_field_by_const(cf, kMultipleDaily, nullptr, nullptr)) {
        err_add_error(kErrNewToOld, "daily");
        return 0;
    }
    return 1;
}

KEYTABLES_API int convert_daily_old_to_new(conf_handle* cf) {
    if (cf == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "convert_daily_old_to_new", "cf");
        err_add_error(kErrOldToNew, "daily");
        return 0;
    }
    err_clear_error_stack();
    int32_t option = 0, hour = 0, minute = 0;
    char** times = nullptr;
    if (!conf_get_int_field_by_const(cf, kRunOption, &option) ||
        !conf_get_ml_string_field_by_const(cf, kMultipleDaily, &times) ||
        !conf_get_int_field_by_const(cf, kDailyHour, &hour) ||
        !conf_get_int_field_by_const(cf, kDailyMinute, &minute)) {
        err_add_error(kErrOldToNew, "daily");
        return 0;
    }
    // A list with entries means the schedule is already in the new form, so a repeated conversion
    // changes nothing.
    if (option != kDailyRunOption || ml_list_count(times) > 0) return 1;
    char text[16];
    // The remainders keep non-negative values within four digits: hour 24 and minute 5 give
    // "0005".
    snprintf(text, sizeof text, "%02d%02d", hour % 24, minute % 60);
    char* list[] = {text, nullptr};
    if (!conf_set_ml_string_field_by_const(cf, kMultipleDaily, list, nullptr) ||
        !conf_set_int_field_by_const(cf, kDailyHour, 0) ||
        !conf_set_int_field_by_const(cf, kDailyMinute, 0)) {
        err_add_error(kErrOldToNew, "daily");
        return 0;
    }
    return 1;
}

KEYTABLES_API void convert_seconds_2_DHMS(int seconds, int* days, int* hours, int* minutes,
                                          int* secs) {
    int d = 0, h = 0, m = 0, s = 0;
    // Zero and negative input leave all four parts at 0. 93784 seconds give 1 day, 2 hours, 3
    // minutes and 4 seconds.
    if (seconds >= 1) {
        s = seconds % 60;
        m = (seconds / 60) % 60;
        h = (seconds / 3600) % 24;
        d = seconds / 86400;
    }
    // Each output may be null if the caller does not need that part.
    if (days) *days = d;
    if (hours) *hours = h;
    if (minutes) *minutes = m;
    if (secs) *secs = s;
}

KEYTABLES_API int convert_DHMS_2_seconds(int days, int hours, int minutes, int seconds) {
    // Parts are not limited to their usual ranges: 90 minutes count as 5400 seconds. With the
    // other parts zero, 24855 days is the most that fits a 32-bit int.
    return ((days * 24 + hours) * 60 + minutes) * 60 + seconds;
}

KEYTABLES_API int format_period_sentence_1(int days, int hours, int minutes, int seconds,
                                           int empty_for_zero, char* sentence, size_t size) {
    if (sentence == nullptr || size == 0) {
        err_set_error(ERR_GEN_PARAMS, "format_period_sentence_1", "formatted_period_sentence");
        return 0;
    }
    // Negative parts count as absent, just as zero does.
    bool d = days > 0, h = hours > 0, m = minutes > 0, s = seconds > 0;
    std::string text;
    if (!d && !h && !m && !s) {
        if (!empty_for_zero) text = "less than a second";
    } else {
        // Each separator depends on whether a larger part precedes it. 1, 2, 3 and 4 give "1
        // day(s), 2 hour(s), 3 minute(s) and 4 second(s)".
        const char* day_form = "%d day(s)";
        const char* hour_form = d ? ", %d hour(s)" : "%d hour(s)";
        const char* minute_form = (d || h) ? ", %d minute(s)" : "%d minute(s)";
        const char* second_form = (d || h || m) ? " and %d second(s)" : "%d second(s)";
        // Without seconds, the last part present takes the " and " instead: 1, 2, 3, 0 ends in "
        // and 3 minute(s)", and 1, 2, 0, 0 gives "1 day(s) and 2 hour(s)".
        if (!s) {
            if (m && (d || h)) minute_form = " and %d minute(s)";
            if (!m && d && h) hour_form = " and %d hour(s)";
        }
        char piece[52];
        auto add = [&](bool present, const char* form, int value) {
            if (!present) return;
            snprintf(piece, sizeof piece, form, value);
            text += piece;
        };
        add(d, day_form, days);
        add(h, hour_form, hours);
        add(m, minute_form, minutes);
        add(s, second_form, seconds);
    }
    // A sentence too long for the buffer is cut to size - 1 characters, and the call still returns
    // 1.
    snprintf(sentence, size, "%s", text.c_str());
    return 1;
}

KEYTABLES_API int format_period_sentence_2(int seconds, int empty_for_zero, char* sentence,
                                           size_t size) {
    if (sentence == nullptr || size == 0) {
        err_set_error(ERR_GEN_PARAMS, "format_period_sentence_2", "formatted_period_sentence");
        return 0;
    }
    *sentence = '\0';
    // Without empty_for_zero, zero and negative values go on as four zeros and come out as "less
    // than a second".
    if (seconds <= 0 && empty_for_zero) return 1;
    int d = 0, h = 0, m = 0, s = 0;
    convert_seconds_2_DHMS(seconds, &d, &h, &m, &s);
    return format_period_sentence_1(d, h, m, s, empty_for_zero, sentence, size);
}

}  // extern "C"
