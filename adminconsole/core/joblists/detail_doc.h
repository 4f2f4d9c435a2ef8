// The detail record of one replication job for its details window and
// panels: the center's detail buffer (the job file's fields with the
// scheduler's query fields of the job, one cf text) parsed into one handle
// that carries both key tables, and the fields the window shows copied out
// of it.
//
// The per-stream arrays are read only while the job transfers (display
// stage 6) and keep their earlier values otherwise; their counts may differ
// from the stream count the job reports, so readers take GetStreamCount(),
// never more entries than every array holds.
#pragma once

#include <array>
#include <vector>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The four strings of a command stage, in the job file's order.
struct CommandStrings {
    CString localCommand;
    CString localParameter;
    CString remoteCommand;
    CString remoteParameter;
};

// How the document's two error boxes are shown (the text, the thread's
// error stack under it, the caption): the shell installs CheckError's;
// without one they are traced. Returns the one it replaced.
using DetailDocReporter = void (*)(const CString& text, const char* caption);
ADMINCONSOLE_API DetailDocReporter SetDetailDocReporter(DetailDocReporter reporter);

class ADMINCONSOLE_API CDetailDoc {
  public:
    // Binds both key tables; when that fails the "Configuration Error." box
    // is shown and IsBound answers FALSE (the window then ends).
    CDetailDoc();
    ~CDetailDoc();
    CDetailDoc(const CDetailDoc&) = delete;
    CDetailDoc& operator=(const CDetailDoc&) = delete;

    BOOL IsBound() const { return m_handle != nullptr; }
    // Parses a NUL-terminated detail buffer; FALSE when it is missing or a
    // field cannot be read (the fields read before keep their new values).
    BOOL GetDetailData(const char* buffer);

    // The streams every per-stream array has an entry for.
    int GetStreamCount() const;

    CString m_name;
    CString m_description;
    CString m_targetDir;
    BOOL m_isUpload = FALSE;
    int m_applicationType = 0;
    BOOL m_remoteIsUnix = FALSE;
    CString m_remoteHost;
    int m_recoveryAttempts = 0;
    int m_existingReports = 0;
    CStringArray m_transferReports;
    int m_schedulerState = 0;
    int m_stage = 0;
    int m_transferSubStage = 0;
    int m_displayStage = 0;
    BOOL m_useExpressTransfer = FALSE;
    int m_unicastEngine = 0;
    int m_nextSchedule = 0;  // read only for a held job
    CString m_systemMessage;
    int m_transferredFiles = 0;
    int m_failedFiles = 0;
    CString m_bytesTransferred;  // decimal text of a large count
    CString m_bytesToTransfer;
    int m_sourceFilesToReplicate = 0;
    int m_targetFilesToReplicate = 0;
    int m_accumulatedDeleted = 0;
    // Read only in display stage 6.
    int m_actualStreams = 0;
    CStringArray m_sourceFileNames;
    std::vector<int> m_filesPerStream;
    std::vector<int> m_copiedFilesPerStream;
    std::vector<int> m_failedFilesPerStream;
    std::vector<int> m_streamStates;
    int m_logic = 0;
    CommandStrings m_preCommands;
    CommandStrings m_postCommands;
    // The rollback recorder's progress.
    int m_recordFileIndex = 0;
    int m_recordFileTotal = 0;
    int m_recordStatus = 0;
    CString m_recordMessage;
    int m_recordStartTime = 0;  // seconds since 1970
    int m_recordEndTime = 0;

  private:
    BOOL ReadStreamFields();

    conf_handle* m_handle = nullptr;
};
