// What the job lists' rich tooltip says about one job, and the state icon
// a job list shows for it. The job is read through JobTooltipRecord, so the
// text does not depend on how the job lists keep their records.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// The image of strip 185 (20 images) for a job: state, run type (1:
// continuous update), job kind and hold mode.
ADMINCONSOLE_API int GetJobStateImageIndex(int state, int runType, int kind, int holdMode);

// The fields of a job record the tooltip shows.
class ADMINCONSOLE_API JobTooltipRecord {
  public:
    virtual ~JobTooltipRecord();
    virtual int State() const = 0;
    virtual int RunType() const = 0;
    virtual int Kind() const = 0;
    virtual int HoldMode() const = 0;
    virtual CString JobIdText() const = 0;
    virtual CString StageText() const = 0;
    virtual CString Message() const = 0;
    // 0..11; the transfer lines show from 6 (Transfer) on.
    virtual int DisplayStage() const = 0;
    // The progress text by files (byFiles) or by bytes.
    virtual CString ProgressText(bool byFiles) const = 0;
};

// Appends " <b>label:<t = tab></b>value<br>" to markup that already has
// its header; an empty markup or value adds nothing. The label and the
// value are escaped.
ADMINCONSOLE_API void AddToTooltip(CString& markup, const CString& label, const CString& value,
                                   int tab);

// The whole markup of a job: header with the state image, id, state and
// stage, then the message and, from the transfer stage on, the progress.
ADMINCONSOLE_API CString BuildJobTooltipMarkup(const JobTooltipRecord& job);
