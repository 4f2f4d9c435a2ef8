// The schedule of a replication job document as the schedule dialog edits
// it, and the dialog run over a document (what the job definition windows
// install as their schedule runner).
#pragma once

#include "core/jobdef/schedule_model.h"
#include "core/shell/console_api.h"
#include "core/shell/ml_lists.h"
#include "jobdef/replication_doc.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API ReplicationScheduleDocument : public ScheduleDocument {
  public:
    explicit ReplicationScheduleDocument(CReplicationDoc& document) : document_(document) {}

    ScheduleValues GetScheduleValues() const override;
    // The new record is built whole before the document's is freed: when
    // a copy cannot be made (error 4097, shown) the document is unchanged.
    BOOL SetScheduleValues(const ScheduleValues& values) override;
    BOOL IsDownloadReplication() const override { return !document_.m_is_upload; }

  private:
    CReplicationDoc& document_;
};

// The schedule fields the job documents share (a replication and a
// distribution document have the same ones), as the dialog's values.
ADMINCONSOLE_API CString ScheduleText(const char* text);
template <typename Document>
ScheduleValues ReadScheduleValues(const Document& document) {
    const ScheduleStruct& record = document.m_cv_activity;
    ScheduleValues values;
    values.run_option = record.run_option;
    values.hold_until = record.hold_until;
    values.every_minutes = record.every_minutes;
    values.daily_hour = record.daily.hour;
    values.daily_minute = record.daily.minute;
    Copy_ml_to_CStringArray(record.daily_list, values.daily_list);
    values.weekly = ScheduleText(record.weekly);
    values.terminate_after = record.terminate_after;
    values.record_trigger_file = ScheduleText(record.trigger_file);
    values.record_sattelite_trigger_file = ScheduleText(record.sattelite_trigger_file);
    values.record_sat_check_interval = record.sat_trigger_intervals;
    values.m_run_type = document.m_run_type;
    values.m_priority_level = document.m_priority_level;
    values.m_exec_window = document.m_exec_window;
    values.m_purge_level = document.m_purge_level;
    values.m_max_sync_delay = document.m_max_sync_delay;
    values.weekly_schedule = document.weekly_schedule;
    values.trigger_file = document.trigger_file;
    values.sattelite_trigger_file = document.sattelite_trigger_file;
    values.sat_trigger_intervals = document.sat_trigger_intervals;
    values.m_on_demand_users = document.m_on_demand_users;
    values.m_on_demand_groups = document.m_on_demand_groups;
    values.m_use_under_user_context = document.m_use_under_user_context;
    return values;
}

// The schedule record of the values, built whole; false when a copy
// cannot be made (error 4097 on the stack, nothing left to free).
ADMINCONSOLE_API bool MakeScheduleRecord(const ScheduleValues& values, ScheduleStruct* record);

// Puts the record (taken over) and the values into the document, after
// freeing the document's old record.
template <typename Document>
void StoreScheduleValues(const ScheduleValues& values, const ScheduleStruct& record,
                         Document& document) {
    FreeScheduleStruct(&document.m_cv_activity);
    document.m_cv_activity = record;
    document.m_run_type = values.m_run_type;
    document.m_priority_level = values.m_priority_level;
    document.m_exec_window = values.m_exec_window;
    document.m_purge_level = values.m_purge_level;
    document.m_max_sync_delay = values.m_max_sync_delay;
    document.weekly_schedule = values.weekly_schedule;
    document.trigger_file = values.trigger_file;
    document.sattelite_trigger_file = values.sattelite_trigger_file;
    document.sat_trigger_intervals = values.sat_trigger_intervals;
    document.m_on_demand_users = values.m_on_demand_users;
    document.m_on_demand_groups = values.m_on_demand_groups;
    document.m_use_under_user_context = values.m_use_under_user_context;
}

// Constructs, initialises and runs the schedule dialog over the document;
// OK has written it when the dialog ends.
ADMINCONSOLE_API void RunScheduleDialog(CReplicationDoc& document, BOOL viewOnly,
                                        BOOL isDistribution);
