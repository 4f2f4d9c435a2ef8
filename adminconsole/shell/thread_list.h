// A window's thread list: finding an open job window, forgetting ended
// threads, and ending threads and processes without freezing the windows
// (every wait here runs the event loop, so windows paint and worker sends
// are served).
//
// All of them run on the GUI thread, in the owning window's thread. A NULL
// list counts as empty. A record another operation is ending (terminating)
// is left alone. Handlers that run during a wait may change the list: a
// walk holds its records and restarts from the head where it must.
//
// Ending: a window thread is asked (ID_THREAD_TERMINATE_REQUEST, wParam 1)
// and given WindowThreadEndTimeout() to end, then ended by force (its
// windows destroyed, its exit run, its record finished). A worker is asked
// to stop and forgotten: no GUI code waits for a call it cannot cut short.
// A process is killed through its pidfd and reaped.
#pragma once

#include <functional>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "shell/thread_info.h"
#include "ui/vocabulary.h"

inline constexpr DWORD WAIT_TIMEOUT = 0x102;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;

// TRUE and the thread id when a running thread of the job (its id as text;
// a text that is not a number means 0) and kind is listed. A listed one
// whose thread has ended is removed and gives FALSE. threadId is 0 unless
// TRUE.
ADMINCONSOLE_API BOOL IsThreadRunning(ThreadList* list, const CString& jobId, int kind,
                                      DWORD* threadId);
// Removes the finished records and the record of the job and kind unless it
// is being ended. TRUE.
ADMINCONSOLE_API BOOL RemoveFromThreadsList(ThreadList* list, int jobId, int kind);
// Ends the job details and job report window threads (kinds 138 and 140).
ADMINCONSOLE_API BOOL RemoveAllDetailsThreads(ThreadList* list);
// Removes the records whose thread or process is no longer active.
ADMINCONSOLE_API BOOL RemoveAllUnTerminatedThreadsAndProcesses(ThreadList* list);
// Ends every thread and process of the list and removes their records.
ADMINCONSOLE_API BOOL RemoveAllThreadsAndProcesses(ThreadList* list);
// For a window that closes before the viewers it opened: the records still
// running move from the list to the application's own, where each stays
// (with the report copy it shows) until the person closes its viewer. The
// list is left empty.
ADMINCONSOLE_API void LeaveViewersOpen(ThreadList* list);
// The records left open so far (ended ones are dropped a moment after).
ADMINCONSOLE_API ThreadList& ViewersLeftOpen();
// The console's end for the viewers left open: their programs are ended and
// every report copy they showed is removed, with the folder of this
// console's copies. Runs by itself when the console's process ends; it
// touches no window.
ADMINCONSOLE_API void EndViewersAtExit();

// Asks a window thread to end (IDCANCEL, then close, to the window when it
// still is one; ID_THREAD_TERMINATE_REQUEST to the thread id unless it is
// -1) and waits; ends it by force after the time-out. A worker is asked to
// stop and forgotten: 1 at once. 0 when it is not active; else the wait's
// result.
ADMINCONSOLE_API int TerminateThreadGui(DWORD threadId, const std::shared_ptr<ui::Waitable>& handle,
                                        const ui::WindowRef& window);
// Asks a worker to stop and forgets it; with `wait`, first waits for it
// (serving events) for at most WorkerExitWait(). FALSE when it is not
// active.
ADMINCONSOLE_API BOOL TerminateWorkingThreadGui(const std::shared_ptr<ui::Waitable>& handle,
                                                BOOL wait, const char* sourceFile, int sourceLine);
// Kills the process and reaps it, lets the handle go and deletes the file
// (also when the process had ended already: then TRUE as well). FALSE when
// it could not be killed.
ADMINCONSOLE_API BOOL TerminateProcessGui(std::shared_ptr<ui::Waitable>& handle,
                                          const char* sourceFile, int sourceLine,
                                          const CString& fileToDelete);
// 1 when the handle has ended, WAIT_TIMEOUT when no event of the calling
// thread came for `timeout` ms (INFINITE: none), 0 when its state cannot be
// read. Without a handle it serves events for the whole time-out.
ADMINCONSOLE_API DWORD GuiWaitWithMessageLoop(const std::shared_ptr<ui::Waitable>& handle,
                                              DWORD timeout);
// The same wait, ended early (1) when `giveUp` answers true.
ADMINCONSOLE_API DWORD GuiWaitWithMessageLoop(const std::shared_ptr<ui::Waitable>& handle,
                                              DWORD timeout, const std::function<bool()>& giveUp);
ADMINCONSOLE_API BOOL IsThreadActive(const std::shared_ptr<ui::Waitable>& handle);
// A process is active until it has been reaped.
ADMINCONSOLE_API BOOL IsProcessActive(const std::shared_ptr<ui::Waitable>& handle);
// Dispatches the events that are waiting, then the idle processing.
ADMINCONSOLE_API BOOL PumpWaitingMessages();
// Closes the calling window thread's main window (outside window threads:
// the console's top window); FALSE when there is none.
ADMINCONSOLE_API BOOL PostCloseToMainWindow();

// Whether the object is a live record or thread object (asked of the
// registry of live objects; no memory is read).
ADMINCONSOLE_API BOOL IsValidObject(const CThreadInfo* record);
ADMINCONSOLE_API BOOL IsValidObject(const ui::Waitable* object);
ADMINCONSOLE_API BOOL IsValidPointer(const ui::Waitable* handle);
ADMINCONSOLE_API BOOL IsValidPointer(const void* pointer);
