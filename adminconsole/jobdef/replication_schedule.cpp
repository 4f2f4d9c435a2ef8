/*
 * Moves a replication job's schedule between its document and the values the dialog edits: reading
 * copies the C record into value types, and saving builds fresh C strings that the document then
 * owns.
 */
#include "jobdef/replication_schedule.h"

#include <cstdlib>
#include <cstring>

#include "baselib/errors.h"
#include "baselib/string_lists.h"
#include "core/shell/ml_lists.h"
#include "jobdef/schedule_page.h"
#include "shell/check_error.h"

CString ScheduleText(const char* text) {
    return CString::FromUTF8(text != nullptr ? text : "");
}

bool MakeScheduleRecord(const ScheduleValues& values, ScheduleStruct* record) {
    *record = ScheduleStruct{};
    record->run_option = values.run_option;
    record->hold_until = static_cast<int32_t>(values.hold_until);
    record->every_minutes = values.every_minutes;
    record->daily.hour = values.daily_hour;
    record->daily.minute = values.daily_minute;
    record->terminate_after = values.terminate_after;
    record->sat_trigger_intervals = values.record_sat_check_interval;
    // After a failed copy the remaining ones are skipped, so the first failure decides the result.
    // An empty list or text allocates nothing and leaves its field null, which ScheduleText reads
    // back as an empty text.
    bool copied =
        values.daily_list.empty() || StringsArrayTo_Ml(values.daily_list, &record->daily_list);
    auto copyText = [&copied](const CString& text, char*& field) {
        if (!copied || text.empty()) return;
        field = strdup(text.utf8_str().data());
        copied = field != nullptr;
    };
    copyText(values.weekly, record->weekly);
    copyText(values.record_trigger_file, record->trigger_file);
    copyText(values.record_sattelite_trigger_file, record->sattelite_trigger_file);
    if (copied) return true;
    // The record may be half filled here; it started out zeroed, so the fields not reached are
    // null.
    FreeScheduleStruct(record);
    err_set_error(ERR_GEN_MEMORY, "GetData", __FILE__, __LINE__);
    return false;
}

ScheduleValues ReplicationScheduleDocument::GetScheduleValues() const {
    return ReadScheduleValues(document_);
}

BOOL ReplicationScheduleDocument::SetScheduleValues(const ScheduleValues& values) {
    ScheduleStruct record;
    if (!MakeScheduleRecord(values, &record)) {
        CheckError(nullptr, CString(), "Schedule", TRUE, MB_OK | MB_ICONERROR, FALSE);
        return FALSE;
    }
    // MakeScheduleRecord does not set run_concurrently, so it is carried over from the old record,
    // and this has to happen before StoreScheduleValues frees and overwrites that record.
    record.run_concurrently = document_.m_cv_activity.run_concurrently;
    StoreScheduleValues(values, record, document_);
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
