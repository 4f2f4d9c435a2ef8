#include "jobdef/conf_changes.h"

#include "baselib.h"

void ConfChangeMarks::Reset(ConfTable fields, ConfTable scheduler) {
    tables_[kFields] = fields;
    tables_[kScheduler] = scheduler;
    for (int table : {kFields, kScheduler}) {
        must_[table].assign(static_cast<size_t>(tables_[table].count), 0);
        changed_[table].assign(must_[table].size(), 0);
    }
}

BOOL ConfChangeMarks::TakeSnapshot(const CConfHandleObject& object) {
    return snapshot_.CopyObject(object) &&
           conf_copy_handle_by_table(object.GetHandle(), snapshot_.GetHandle(),
                                     tables_[kFields].rows, tables_[kFields].count) &&
           conf_copy_handle_by_table(object.GetHandle(), snapshot_.GetHandle(),
                                     tables_[kScheduler].rows, tables_[kScheduler].count);
}

bool ConfChangeMarks::Compare(const CConfHandleObject& object, bool any[2]) {
    for (int table : {kFields, kScheduler}) {
        int* marks = nullptr;
        int differs = 0;
        if (!conf_get_deferent_fields(object.GetHandle(), snapshot_.GetHandle(),
                                      tables_[table].rows, tables_[table].count, &marks,
                                      &differs)) {
            return false;
        }
        changed_[table].assign(marks, marks + tables_[table].count);
        cv_free(&marks);
        if (any != nullptr) any[table] = differs != 0;
    }
    return true;
}

int ConfChangeMarks::ChangedCount(Table table) const {
    int count = 0;
    for (int mark : changed_[table]) count += mark != 0 ? 1 : 0;
    return count;
}

bool ConfChangeMarks::OnlyMustChanged() const {
    for (int table : {kFields, kScheduler}) {
        for (size_t i = 0; i < changed_[table].size(); ++i) {
            if (changed_[table][i] && !must_[table][i]) return false;
        }
    }
    return true;
}

void ConfChangeMarks::KeepMustOnly(bool any[2]) {
    for (int table : {kFields, kScheduler}) {
        any[table] = false;
        for (size_t i = 0; i < changed_[table].size(); ++i) {
            changed_[table][i] = changed_[table][i] && must_[table][i] ? 1 : 0;
            any[table] = any[table] || changed_[table][i] != 0;
        }
    }
}

bool ConfChangeMarks::CopyChanged(const CConfHandleObject& from, const CConfHandleObject& to,
                                  bool fields, bool scheduler) const {
    return (!fields || conf_copy_handle_by_table_by_fields(
                           from.GetHandle(), to.GetHandle(), tables_[kFields].rows,
                           tables_[kFields].count, changed_[kFields].data())) &&
           (!scheduler || conf_copy_handle_by_table_by_fields(
                              from.GetHandle(), to.GetHandle(), tables_[kScheduler].rows,
                              tables_[kScheduler].count, changed_[kScheduler].data()));
}
