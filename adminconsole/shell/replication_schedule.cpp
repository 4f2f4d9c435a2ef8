#include "shell/replication_schedule.h"

#include <cstdlib>
#include <cstring>

#include "baselib/errors.h"
#include "baselib/string_lists.h"
#include "core/ml_lists.h"
#include "shell/check_error.h"
#include "shell/schedule_page.h"

namespace {

CString Text(const char* text) {
    return CString::FromUTF8(text != nullptr ? text : "");
}

// A heap UTF-8 copy the record owns; null only when memory runs out.
char* Copy(const CString& text) {
    return strdup(text.utf8_str().data());
}

}  // namespace

ScheduleValues ReplicationScheduleDocument::GetScheduleValues() const {
    const ScheduleStruct& record = document_.m_cv_activity;
    ScheduleValues values;
    values.run_option = record.run_option;
    values.hold_until = record.hold_until;
    values.every_minutes = record.every_minutes;
    values.daily_hour = record.daily.hour;
    values.daily_minute = record.daily.minute;
    Copy_ml_to_CStringArray(record.daily_list, values.daily_list);
    values.weekly = Text(record.weekly);
    values.terminate_after = record.terminate_after;
    values.record_trigger_file = Text(record.trigger_file);
    values.record_sattelite_trigger_file = Text(record.sattelite_trigger_file);
    values.record_sat_check_interval = record.sat_trigger_intervals;
    values.m_run_type = document_.m_run_type;
    values.m_priority_level = document_.m_priority_level;
    values.m_exec_window = document_.m_exec_window;
    values.m_purge_level = document_.m_purge_level;
    values.m_max_sync_delay = document_.m_max_sync_delay;
    values.weekly_schedule = document_.weekly_schedule;
    values.trigger_file = document_.trigger_file;
    values.sattelite_trigger_file = document_.sattelite_trigger_file;
    values.sat_trigger_intervals = document_.sat_trigger_intervals;
    values.m_on_demand_users = document_.m_on_demand_users;
    values.m_on_demand_groups = document_.m_on_demand_groups;
    values.m_use_under_user_context = document_.m_use_under_user_context;
    return values;
}

BOOL ReplicationScheduleDocument::SetScheduleValues(const ScheduleValues& values) {
    ScheduleStruct record;
    record.run_option = values.run_option;
    record.hold_until = static_cast<int32_t>(values.hold_until);
    record.every_minutes = values.every_minutes;
    record.daily.hour = values.daily_hour;
    record.daily.minute = values.daily_minute;
    record.terminate_after = values.terminate_after;
    record.sat_trigger_intervals = values.record_sat_check_interval;
    record.run_concurrently = document_.m_cv_activity.run_concurrently;
    bool copied = true;
    if (!values.daily_list.empty())
        copied = StringsArrayTo_Ml(values.daily_list, &record.daily_list);
    auto copyText = [&copied](const CString& text, char*& field) {
        if (!copied || text.empty()) return;
        field = Copy(text);
        copied = field != nullptr;
    };
    copyText(values.weekly, record.weekly);
    copyText(values.record_trigger_file, record.trigger_file);
    copyText(values.record_sattelite_trigger_file, record.sattelite_trigger_file);
    if (!copied) {
        FreeScheduleStruct(&record);
        err_set_error(4097, "GetData", __FILE__, __LINE__);
        CheckError(nullptr, CString(), "Schedule", TRUE, MB_OK | MB_ICONERROR, FALSE);
        return FALSE;
    }
    FreeScheduleStruct(&document_.m_cv_activity);
    document_.m_cv_activity = record;
    document_.m_run_type = values.m_run_type;
    document_.m_priority_level = values.m_priority_level;
    document_.m_exec_window = values.m_exec_window;
    document_.m_purge_level = values.m_purge_level;
    document_.m_max_sync_delay = values.m_max_sync_delay;
    document_.weekly_schedule = values.weekly_schedule;
    document_.trigger_file = values.trigger_file;
    document_.sattelite_trigger_file = values.sattelite_trigger_file;
    document_.sat_trigger_intervals = values.sat_trigger_intervals;
    document_.m_on_demand_users = values.m_on_demand_users;
    document_.m_on_demand_groups = values.m_on_demand_groups;
    document_.m_use_under_user_context = values.m_use_under_user_context;
    return TRUE;
}

void RunScheduleDialog(CReplicationDoc& document, BOOL viewOnly, BOOL isDistribution) {
    ReplicationScheduleDocument schedule(document);
    CSchedulePage page;
    // The dialog runs whatever Init answered: it showed why, and OK writes
    // one of the offered run options.
    page.Init(&schedule, viewOnly, isDistribution);
    page.DoModal();
}
