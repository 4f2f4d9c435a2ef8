// What the job's Snapshot, Rollback, Advanced, Execution, Purge Policy and
// Links pages share: the distribution and rollback documents as the pages
// see them (the documents themselves come with the distribution and
// rollback windows), the job's handle, closing the sheet after a failed
// read or write, range-checked numbers, and sliders and spin buttons in
// their templates' places that follow the keyboard.
#pragma once

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "jobdef/job_page_support.h"
#include "ui/data_exchange.h"
#include "ui/vocabulary.h"

class CConfHandleObject;
class CReplicationDoc;
class wxSlider;
class wxSpinButton;
class wxWindow;

// A distribution as its job pages see it: the edge being edited, or the
// distribution's own settings (the default edge's job configuration).
class ADMINCONSOLE_API JobPageDistribution {
  public:
    virtual ~JobPageDistribution() = default;
    virtual BOOL IsViewOnly() const = 0;
    // The configuration of the edge being edited; null for the default edge.
    virtual CConfHandleObject* EditedEdge() const = 0;
    // The job configuration every edge starts from.
    virtual CConfHandleObject* DefaultEdge() const = 0;
    // The distribution file itself.
    virtual conf_handle* DistributionHandle() const = 0;
};

// A rollback job (of a replication job or of a distribution) as the
// Purge Policy page sees it.
class ADMINCONSOLE_API JobPageRollback {
  public:
    virtual ~JobPageRollback() = default;
    virtual BOOL IsViewOnly() const = 0;
    virtual conf_handle* Handle() const = 0;
};

// The edge being edited, else the distribution's default edge.
ADMINCONSOLE_API CConfHandleObject* EdgeOrDefault(const JobPageDistribution* distribution);
ADMINCONSOLE_API conf_handle* HandleOfObject(const CConfHandleObject* object);

// An int in an edit box with at most `digits` digits in [low, high]; the
// prompt names the field by its label (-1: none).
ADMINCONSOLE_API void ExchangeNumber(ui::DataExchange& dx, int id, int& value, int digits, long low,
                                     long high, const char* caption, int labelId,
                                     int secondLabelId = -1);

inline void EnableItem(wxWindow* dialog, int id, bool enable) {
    EnableItems(dialog, {id}, enable);
}
inline void ShowItem(wxWindow* dialog, int id, bool show) {
    ShowItems(dialog, {id}, show);
}
// Only the edit's writability changes (SetItemsWritable also enables it).
ADMINCONSOLE_API void SetItemWritable(wxWindow* dialog, int id, bool writable);

// A horizontal slider in the place and keyboard position of the dialog's
// placeholder item of that id, under the same id; the arrow keys move it.
ADMINCONSOLE_API wxSlider* ReplaceWithSlider(wxWindow* dialog, int id, int low, int high);
// A spin button in the placeholder's place that writes its position into
// the edit box, and follows Up and Down pressed in the edit box.
ADMINCONSOLE_API wxSpinButton* ReplaceWithBuddySpin(wxWindow* dialog, int id, int editId, int low,
                                                    int high);
// Puts the focus into an edit box with its whole text selected.
ADMINCONSOLE_API void FocusEdit(wxWindow* dialog, int id);
