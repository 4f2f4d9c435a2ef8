// The fields a document's defaults changed while the operator edited them
// (a distribution's core, a distribution rollback's edge defaults), against
// a snapshot taken before, over the defaults' two key tables (the job's or
// the edge's, and the scheduler's), and the passing on of the changes to
// the edges that override them: all of them, or only those of the fields
// every override must take (its "must" fields).
#pragma once

#include <vector>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "jobdef/conf_handle_object.h"

// One key table: its rows and their number.
struct ConfTable {
    const cf_key_def* rows = nullptr;
    int count = 0;
};

class ADMINCONSOLE_API ConfChangeMarks {
  public:
    enum Table { kFields = 0, kScheduler = 1 };

    // No field marked; the must fields are the caller's to mark.
    void Reset(ConfTable fields, ConfTable scheduler);
    std::vector<int>& Must(Table table) { return must_[table]; }
    const std::vector<int>& Must(Table table) const { return must_[table]; }
    const std::vector<int>& Changed(Table table) const { return changed_[table]; }
    const ConfTable& Rows(Table table) const { return tables_[table]; }

    // The snapshot the changes are counted from: a copy of `object`, field
    // by field, so that an empty value stays apart from a missing one.
    BOOL TakeSnapshot(const CConfHandleObject& object);
    // Marks the fields `object` has changed since the snapshot; `any` (may
    // be null) tells for each table whether one has. False when the tables
    // cannot be compared.
    bool Compare(const CConfHandleObject& object, bool any[2] = nullptr);
    int ChangedCount(Table table) const;
    // Whether every changed field is a must field.
    bool OnlyMustChanged() const;
    // Unmarks the changed fields that are not must fields; `any` tells for
    // each table whether a field stays marked.
    void KeepMustOnly(bool any[2]);
    // The marked fields of the tables asked copied from `from` to `to`.
    bool CopyChanged(const CConfHandleObject& from, const CConfHandleObject& to, bool fields,
                     bool scheduler) const;

  private:
    ConfTable tables_[2];
    std::vector<int> must_[2];
    std::vector<int> changed_[2];
    CConfHandleObject snapshot_;
};
