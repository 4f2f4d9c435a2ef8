// The job lists' commands that open something for the first selected job:
// its job windows (raised when open, never doubled), its preview and
// confirmation, its reports and its hand-off to support; and the console
// SSL settings of the Manage menu.
#pragma once

#include <functional>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "joblists/commands.h"
#include "shell/thread_info.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"

// What the window commands need of a view beyond the control commands.
class ADMINCONSOLE_API JobWindowView : public JobListView {
  public:
    virtual ThreadList* Threads() = 0;
    virtual ui::WindowRef Owner() = 0;
};

// Properties, Resubmit, Immediate Instance and Rollback of the first
// selected job, the window code mapped by edition and kind.
ADMINCONSOLE_API void OpenJobWindowCommand(JobWindowView& view, int command, bool j5);

// The preview dialogs: run modally over the fetched actions files; the
// dialog's result. The dialog names the job by `title`: the J5 list gives
// the job's id, the QMT list its name. Kind 2 jobs of the J5 list go to
// the distribution dialogs (preview type 0 per edge, 1 multicast).
struct PreviewRunners {
    std::function<int(const CQueryDoc& job, const CString& title, const CString& sourceActions,
                      const CString& targetActions)>
        preview;
    std::function<int(const CQueryDoc& job, int previewType)> distributionPreview;
};
ADMINCONSOLE_API PreviewRunners SetPreviewRunners(PreviewRunners runners);

// The client library's preview calls; tests put stand-ins in place.
struct PreviewCalls {
    std::function<int(nodelink_session*, const char* jobId, char* source, char* target)> lists;
    std::function<int(nodelink_session*, const char* jobId, const char* source, const char* target)>
        confirm;
};
ADMINCONSOLE_API PreviewCalls SetPreviewCalls(PreviewCalls calls);

// Preview and confirmation; the fetched files are deleted whatever the
// outcome.
ADMINCONSOLE_API void PreviewCommand(JobWindowView& view, bool j5);

// A report command of the Reports pop-up (1626-1637 but 1630, a stream
// 1638-1737, a job file 1741-1941) for the first selected job.
ADMINCONSOLE_API void ReportCommand(JobWindowView& view, int commandId);

// Hands a copy of the first selected job's record to the main window
// (CMainFrame's kSendToSupportMessage).
ADMINCONSOLE_API void SendToSupportCommand(JobWindowView& view);

// Filter By Satellite: the "Filter By..." dialog over the preferences'
// pattern history and the preferences' job-list filter; on OK a changed
// pattern (without regard to case) goes into the view's filter and from
// there into the preferences' filter, the history is stored and the list
// refreshed. No preferences: the history is not stored.
class CRepMask;
ADMINCONSOLE_API void FilterBySatelliteCommand(JobListView& view, CRepMask& viewFilter,
                                               CRepMask* preferencesFilter);

// The console SSL settings dialog (Manage menu, 33005 and 37006), run
// modally without a parent; until the host pages install theirs, a
// stand-in says it is not available and changes nothing.
using ConsoleSettingsRunner = std::function<void()>;
ADMINCONSOLE_API ConsoleSettingsRunner SetConsoleSettingsRunner(ConsoleSettingsRunner runner);
ADMINCONSOLE_API void ConsoleSslSettingsCommand();
