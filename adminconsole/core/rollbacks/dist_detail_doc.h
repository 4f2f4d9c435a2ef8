// What a rollback's details window shows about the rollback job itself
// (the father): one job of a father answer, its rollback job file and the
// scheduler's fields of the job, read into one handle bound to both key
// tables, with the numbers turned into display texts. A distribution
// rollback's file is the distribution rollback table's; a rollback of one
// job (a replication, an upload or one edge) is an edge rollback file,
// which has no edges to count and names the job it rolls back.
//
// The fields are read in a fixed order and the read stops at the first one
// missing: the fields read before keep their new values, the rest their
// old ones, and the window stops refreshing the father.
#pragma once

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// How the document's error box is shown (the text with the thread's error
// stack, the caption): the window installs CheckError's; without one it is
// traced. Returns the one it replaced.
using RollbackDistDocReporter = void (*)(const CString& text, const char* caption);
ADMINCONSOLE_API RollbackDistDocReporter
SetRollbackDistDetailDocReporter(RollbackDistDocReporter reporter);

// The center's minutes from GMT when it did not say.
inline constexpr int kNoCenterBias = 781;

class ADMINCONSOLE_API CRollbackDistDetailDoc {
  public:
    // Binds the handle (to the edge rollback table for the rollback of one
    // job); when that fails "Configuration Error." is shown and IsBound
    // answers FALSE (the window's thread then ends).
    explicit CRollbackDistDetailDoc(bool edgeRollback = false);
    ~CRollbackDistDetailDoc();
    CRollbackDistDetailDoc(const CRollbackDistDetailDoc&) = delete;
    CRollbackDistDetailDoc& operator=(const CRollbackDistDetailDoc&) = delete;

    BOOL IsBound() const { return m_handle != nullptr; }
    bool IsEdgeRollback() const { return m_edgeRollback; }

    // Reads the answer's two buffers (NUL-terminated); times are shown with
    // the center's bias. TRUE when every field was read.
    BOOL GetDetailData(const char* jobBuffer, const char* schedulerBuffer, int minutesFromGmt);

    int m_priority = -1;
    int m_state = -1;
    int m_runType = 0;
    CString m_uniqueId;
    // The job rolled back: a distribution rollback's "Original job", an
    // edge rollback's "Original Unique id".
    CString m_distributionJobId;
    CString m_name;
    int m_stage = 0;
    CString m_stageText;
    CString m_stateText;
    CString m_endTime;
    CString m_submitTime;
    CString m_systemMessage;
    CString m_centerPreCommand;
    CString m_centerPreParameter;
    CString m_centerPostCommand;
    CString m_centerPostParameter;
    CString m_stateMessage;
    CString m_scheduledText;
    int m_existingReports = 0;
    int m_completedEdges = 0;
    int m_abortedEdges = 0;
    int m_failedEdges = 0;
    int m_runningEdges = 0;
    int m_totalEdges = 0;
    int m_attemptNumber = 0;

  private:
    BOOL ReadFields(int minutesFromGmt);
    BOOL ReadEdgeRollbackFields(int minutesFromGmt);
    // The scheduler's state, times, schedule, retries and exit message.
    BOOL ReadSchedulerFields(int minutesFromGmt);

    conf_handle* m_handle = nullptr;
    bool m_edgeRollback = false;
};
