// The filter of a job list: which job states it shows (one bit per state
// number of the job records) and which satellite's jobs (empty for all).
// The list views change it from their Filter menu and hand a heap copy to
// the query thread with each request; the modified flag tells the list
// that the query must be rebuilt.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The Filter menu's commands.
enum FilterCommand : int {
    ID_FILTER_SUBMITTED = 32796,
    ID_FILTER_RUNNING = 32798,
    ID_FILTER_COMPLETED = 32799,
    ID_FILTER_FAILED = 104,
    ID_FILTER_USER_ABORTED = 32801,
    ID_FILTER_SCHEDULED = 32802,
    ID_FILTER_HOLD = 105,
    ID_FILTER_RECOVERING = 108,
    ID_FILTER_PREVIEW = 32835,
};

// The state bits.
enum : int {
    kMaskSubmit = 0x001,
    kMaskInitializing = 0x002,
    kMaskRunning = 0x004,
    kMaskCompleted = 0x008,
    kMaskFail = 0x010,
    kMaskInterrupted = 0x020,
    kMaskAbort = 0x040,
    kMaskScheduled = 0x080,
    kMaskHold = 0x100,
    kMaskHoldRecovering = 0x200,
    kMaskWaitForConfirm = 0x400,
    kMaskAllButInterrupted = 0x7DF,
    kMaskInitial = kMaskInterrupted,
};

// How an id outside the nine commands is reported. By default it is
// traced; the shell puts the console's validation prompt in place, whose
// Abort ends the calling thread.
using UnknownJobStateReporter = void (*)(const char* file, int line, const char* text);
ADMINCONSOLE_API UnknownJobStateReporter
SetUnknownJobStateReporter(UnknownJobStateReporter reporter);

class ADMINCONSOLE_API CRepMask {
  public:
    CRepMask() = default;
    explicit CRepMask(int mask) : m_mask(mask) {}
    CRepMask(const CRepMask& other) { Copy(&other); }
    CRepMask& operator=(const CRepMask&) = delete;
    virtual ~CRepMask() = default;

    // Whether any bit of the command's row is set.
    BOOL IsStateSet(int commandId) const;
    // Clears the row's bits when any is set, else sets them all; the
    // modified flag is left alone.
    void ToggleState(int commandId);

    int GetMask() const { return m_mask; }
    // A different mask replaces it and marks the filter modified.
    void SetMask(int mask);
    const CString& GetSatelliteFilter() const { return m_satelliteFilter; }
    // A name that differs other than in case replaces it and marks the
    // filter modified; one that differs only in case is ignored.
    void SetSatelliteFilter(const CString& satellite);

    BOOL IsModified() const { return m_modified; }
    void ClearModified() { m_modified = FALSE; }

    // Takes over the other's mask and filter text; modified exactly when
    // the mask or the filter (without regard to case) differed. A null
    // other changes nothing.
    void Copy(const CRepMask* other);

  private:
    // The bits of a command's row; an unknown id is reported and gives the
    // first row's.
    static int BitsOf(int commandId);

    int m_mask = kMaskInitial;
    CString m_satelliteFilter;
    BOOL m_modified = FALSE;
};
