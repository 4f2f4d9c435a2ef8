// What runs when a job ends, per completion status (Success, Error, Abort,
// in that order): the exit procedure of each status, its e-mail, custom
// command or file-list settings and whether the completion is reported to
// the controller's system log, read from and written to the keys of the
// owner's key set, as plain functions the on-exit page calls.
//
// Exit commands and their parameters are stored as typed: the job engine
// splits them by the system's quoting rules and runs them without a shell;
// the console never runs them.
#pragma once

#include <array>
#include <cstdint>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

enum ExitStatus : int { kExitSuccess = 0, kExitError = 1, kExitAbort = 2 };
inline constexpr int kExitStatusCount = 3;

enum ExitType : int { kExitNone = 0, kExitEmail = 1, kExitCustom = 2, kExitFileList = 3 };

// Whose keys the page uses.
enum class ExitKeySet : int { Job, Distribution, EdgeRollback, DistributionRollback };

// The built-in exit commands.
inline constexpr const char* kMailExitCommand = "__MAIL__";
inline constexpr const char* kFileListExitCommand = "__FULL_FILE_LIST__";
// The scheduler field that holds every status's report event.
inline constexpr int32_t kKeyEventReportMask = 11311;

struct ExitStatusSettings {
    int type = kExitNone;
    CString command;
    CString parameters;
    CStringArray recipients;
    CStringArray attachments;
    int reports = 0;
    int reportEvent = 0;
    CString fileListAction = "none";
    CStringArray fileListRecipients;
    CString fileListTemplate;
    CString fileListDirectory;
};
using ExitSettings = std::array<ExitStatusSettings, kExitStatusCount>;

struct ExitKeys {
    int32_t reports, recipients, attachments, fileListRecipients, fileListAction, fileListDirectory,
        fileListTemplate, command, parameters;
};
ADMINCONSOLE_API ExitKeys ExitKeysFor(ExitKeySet keySet, int status);
// The status's bit of the event report mask: 1 Success, 4 Error, 2 Abort.
ADMINCONSOLE_API int EventReportBit(int status);
ADMINCONSOLE_API int ExitTypeOfCommand(const CString& command);

ADMINCONSOLE_API BOOL GetExitProperties(conf_handle* handle, ExitSettings& settings,
                                        ExitKeySet keySet);
// An e-mail exit without recipients writes no exit command for its status.
ADMINCONSOLE_API BOOL SetExitProperties(conf_handle* handle, const ExitSettings& settings,
                                        ExitKeySet keySet);
// The shown status's settings of its own type (and its type and report
// event) copied to the other two; the rest of theirs stays.
ADMINCONSOLE_API void PropagateExitSettings(ExitSettings& settings, int fromStatus);

// Recipients as the fields show them (joined by ",") and as typed (cut at
// every "," and ";", empty entries dropped).
ADMINCONSOLE_API CString JoinRecipients(const CStringArray& recipients);
ADMINCONSOLE_API CStringArray SplitRecipients(const CString& text);

// The file-list action word and the dialog's choice: "email" (any case) 1,
// "execute" 2, anything else 0; back: "none", "email", "execute".
ADMINCONSOLE_API int FileListActionIndex(const CString& word);
ADMINCONSOLE_API CString FileListActionWord(int index);

// Which report kinds the e-mail exit offers.
enum class ExitReportVariant : int { Job, DistributionCenter, DistributionRollback, EdgeRollback };
ADMINCONSOLE_API uint32_t ExitReportMaskFor(ExitReportVariant variant);
