// One job as the job-list query returns it: the row record of the job
// lists and the job of the details windows. A query answer carries two
// configuration texts per job, the scheduler's record (read with the
// scheduler's query-field table) and the job's own file (job.cf, the
// distribution file, the edge or the distribution rollback file, chosen
// by the exact application type); GetQueryDataFromBuffer reads both.
//
// A record belongs to one thread at a time: the query thread parses a new
// one before it is listed; a listed one is read and changed only on the
// thread that owns the list.
#pragma once

#include <cstdint>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CCommunication;

// Application types (the scheduler's Application Type, a bit value).
enum ApplicationType : int {
    CVS_QMT_CORE = 1,
    CVS_SPRD = 2,
    CVS_SPRD_QMT_CORE = 8,
    CVS_SPRD_CONTINUOUS_UPDATE = 16,
    CVS_SPRD_ROLLBACK = 128,
    CVS_QMT_CORE_ROLLBACK = 256,
    CVS_EDGE_ROLLBACK = 512,
    CVS_J5_EDGE_ROLLBACK = 1024,
};

// The kinds' bits as the display texts and stage rules test them.
inline constexpr int kDistributionBits = CVS_SPRD | CVS_SPRD_CONTINUOUS_UPDATE;
inline constexpr int kRollbackBits =
    CVS_QMT_CORE_ROLLBACK | CVS_EDGE_ROLLBACK | CVS_J5_EDGE_ROLLBACK;

// Scheduler job states (the State field; the job-state filter's bits).
enum SchedulerJobState : int {
    kJobSubmit = 0,
    kJobInitializing = 1,
    kJobRunning = 2,
    kJobCompleted = 3,
    kJobFail = 4,
    kJobInterrupted = 5,
    kJobAbort = 6,
    kJobScheduled = 7,
    kJobHold = 8,
    kJobHoldRecovering = 9,
    kJobWaitForConfirm = 10,
};

// Query levels: the detailed level also reads the pre- and post-commands
// of replication jobs.
inline constexpr int kQueryLevelDetailed = 2;

// A job id text read as the leading digits of a decimal number, as atoi
// does ("00123" is 123, "12ab" is 12), but checked: a text without leading
// digits, or one beyond 32 bits, gives 0, the value of a text that is no
// number.
ADMINCONSOLE_API int JobNumberFromText(const CString& text);

// The record's members with their initial values.
struct QueryDocFields {
    BOOL m_bInList = FALSE;

    CString m_name;
    CString m_description;
    CString m_target;  // distributions: the target directories joined by ", "
    CString m_source;
    CString m_remote;  // distributions: the edges joined by ", "
    BOOL m_upload = FALSE;
    int m_applicationType = 0;
    int m_runType = 0;
    int m_queryLevel = 0;
    int m_continuousUpdateColor = 0;
    int m_retries = 0;
    int m_transferredFiles = 0;
    int m_deletedFiles = 0;
    CString m_transferredBytes;  // decimal text
    CString m_bytesToTransfer;   // decimal text
    int m_filesToReplicate = 0;
    int m_jobNumber = 0;
    CString m_jobId;
    CString m_version;
    CString m_fatherId;
    CString m_exitMessage;  // CR LF line ends
    int m_nextSchedule = 0;
    int m_holdUntil = 0;
    int m_submitTime = 0;
    int m_endTime = 0;
    int m_priority = -1;
    int m_existingReports = 0;  // report-kind bits
    CStringArray m_transferReports;
    int m_state = 0;
    int m_holdMode = 0;
    int m_jobStage = 0;
    CString m_stageText;
    int m_displayStage = 0;
    int m_controllerPlatform = 0;  // 0 Windows, 1 Unix
    int m_remotePlatform = 0;
    int m_multicastEngine = 0;
    BOOL m_edgeLevelComplement = FALSE;
    BOOL m_fileLevelComplement = FALSE;
    int m_totalEdges = 0;
    int m_multicastEdges = 0;
    int m_multicastFiles = 0;
    int m_multicastFilesDone = 0;
    CString m_multicastBytesDone;   // decimal text, from stage 13
    CString m_multicastBytesTotal;  // decimal text, from stage 13
    int m_unicastEngine = 0;
    BOOL m_expressTransfer = FALSE;
    int m_unicastEdges = 0;
    int m_unicastProgress = 0;
    int m_previewType = 0;
    int m_distributionType = 0;
    CStringArray m_edges;
    CStringArray m_edgeJobIds;
    CStringArray m_multicastEdgesList;
    CStringArray m_targetDirectories;
    CString m_preLocalCommand;
    CString m_preLocalParameter;
    CString m_preRemoteCommand;
    CString m_preRemoteParameter;
    CString m_postLocalCommand;
    CString m_postLocalParameter;
    CString m_postRemoteCommand;
    CString m_postRemoteParameter;
    CString m_scheduleText;
    int m_runOption = 0;
    BOOL m_rollbackEnabled = FALSE;
    BOOL m_rollbackRealTime = FALSE;
    int m_recorderFileIndex = 0;
    int m_recorderFileTotal = 0;
    int m_recorderStatus = 0;
    CString m_recorderMessage;
    int m_recorderStartTime = 0;
    int m_recorderEndTime = 0;

    // Kept for the lists' own use: the parse leaves them, Copy copies them.
    int m_listValue = -1;
    CStringArray m_listTexts;
    int m_seen = 0;  // the QMT list's update pass marks the rows it met
    int m_listFlag = 0;
};

class ADMINCONSOLE_API CQueryDoc : public QueryDocFields {
  public:
    CQueryDoc() { InitDoc(); }
    explicit CQueryDoc(CCommunication* session) : m_pCommunication(session) { InitDoc(); }
    CQueryDoc(const CQueryDoc&) = delete;
    CQueryDoc& operator=(const CQueryDoc&) = delete;
    virtual ~CQueryDoc() = default;

    // Every member but the session back to its initial value; TRUE.
    BOOL InitDoc();

    // Parses the job's file (may be null: the scheduler's members alone)
    // and its scheduler record into the members. FALSE when the scheduler
    // record is null or a read fails; members read before the failure keep
    // their new values.
    BOOL GetQueryDataFromBuffer(const char* jobBuffer, const char* schedulerBuffer);

    // Takes over another record's members: every text and list but the
    // recorder message, every number and flag (in-list flag and query level
    // included) but the session and the six recorder members. A null
    // source changes nothing.
    void Copy(const CQueryDoc* other);

    // "Distribution", "Rollback", "Distribution Rollback", else "Upload" or
    // "Download" by the upload flag.
    CString GetJobTypeString() const;

    // The connection the record was made for (version gates); not owned.
    CCommunication* m_pCommunication = nullptr;
};
