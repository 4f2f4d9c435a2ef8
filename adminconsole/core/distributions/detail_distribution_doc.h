// What a distribution's details window shows about the distribution (the
// father job): the distribution job file of a query answer read into one
// handle and the scheduler's fields of the job into another, and the
// values turned into display texts and numbers.
//
// A failed refresh leaves the fields read before the failure with their
// new values and the rest with their old ones; the window shows nothing of
// such a refresh.
#pragma once

#include "baselib/conf.h"
#include "core/jobdef/execution_commands.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// How the document's error boxes are shown (the text with the thread's
// error stack, the caption): the shell installs CheckError's, without one
// they are traced. Returns the one it replaced.
using DistributionDocReporter = void (*)(const CString& text, const char* caption);
ADMINCONSOLE_API DistributionDocReporter
SetDetailDistributionDocReporter(DistributionDocReporter reporter);

class ADMINCONSOLE_API CDetailDistributionDoc {
  public:
    // Binds both handles; when that fails "Configuration Error." is shown
    // and IsBound answers FALSE (the window's thread then ends).
    CDetailDistributionDoc();
    ~CDetailDistributionDoc();
    CDetailDistributionDoc(const CDetailDistributionDoc&) = delete;
    CDetailDistributionDoc& operator=(const CDetailDistributionDoc&) = delete;

    BOOL IsBound() const { return m_jobHandle != nullptr && m_schedulerHandle != nullptr; }

    // Reads the answer's distribution job file and scheduler fields (both
    // NUL-terminated); times are shown with the center's bias (781: none).
    // 1 when every value was read, 0 at the first that was not.
    BOOL GetDetailData(const char* jobBuffer, const char* schedulerBuffer, int minutesFromGmt);

    CStringArray m_edgesList;
    CStringArray m_targetDirsList;
    CString m_message;
    CString m_uniqueId;
    CString m_name;
    CString m_description;
    CString m_stageText;
    CString m_stateText;
    CString m_sourceDirectory;
    CString m_multicastEngine;
    CString m_multicastBytesProgress = "0";
    CString m_totalMulticastBytes = "0";
    CString m_endTime;
    CString m_submitTime;
    CString m_nextSchedule;
    CString m_weekly;
    CString m_triggerFile;
    CString m_exitMessage;
    CString m_scheduleType;
    CString m_preCommand;
    CString m_preCommandParam;
    CString m_postCommand;
    CString m_postCommandParam;
    BOOL m_edgeLevelComplement = FALSE;
    BOOL m_fileLevelComplement = FALSE;
    int m_totalEdges = 0;
    int m_runningEdges = 0;
    int m_completedEdges = 0;
    int m_abortedEdges = 0;
    int m_failedEdges = 0;
    int m_multicastEdges = 0;
    int m_unicastEdges = 0;
    int m_filesInMulticast = 0;
    int m_multicastFilesProgress = 0;
    int m_unicastTransferProgress = 0;
    int m_packedFiles = 0;
    int m_packedFilesProgress = 0;
    int m_runOption = 0;
    int m_everyMinutes = 0;
    int m_dailyHour = 0;
    int m_dailyMinute = 0;
    int m_retries = 0;
    int m_existingReports = 0;
    int m_distributionType = 0;  // 0 multicast, 1 unicast
    int m_state = 0;
    int m_stage = 0;
    int m_priority = 0;
    int m_runType = 0;
    // A distribution keeps its commands in the fields above; this stays empty.
    CExecutionCommands m_executionCommands;

  private:
    BOOL ReadSchedulerFields(int minutesFromGmt);
    BOOL ReadScheduleType();
    BOOL ReadJobFields();

    conf_handle* m_jobHandle = nullptr;
    conf_handle* m_schedulerHandle = nullptr;
};
