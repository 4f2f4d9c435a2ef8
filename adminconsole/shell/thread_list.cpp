/*
 * Finds, waits for and ends the threads and processes recorded in a window's list. Waits serve
 * events, so handlers can run and change the list in the meantime. For that reason the walks that
 * remove records go over a copy of the shared pointers and edit the real list, which keeps a
 * record alive while it is handled. The terminating flag keeps nested calls away from a record
 * that is being ended, and finished lets it be dropped. Viewers that outlive their window move to
 * a second list, which a timer sweeps and the process's end clears.
 */
#include "shell/thread_list.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/datetime.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>

#include "baselib.h"
#include "core/shell/edition_words.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"
#include "shell/report_copies.h"
#include "ui/window_thread.h"
#include "ui/worker_thread.h"

namespace {

using Record = std::shared_ptr<CThreadInfo>;

bool IsEmpty(const ThreadList* list) {
    return list == nullptr || list->empty();
}

bool IsListed(const ThreadList& list, const Record& record) {
    return std::find(list.begin(), list.end(), record) != list.end();
}

// Unlinks the record; it is destroyed once the walks holding it let go.
void Remove(ThreadList& list, const Record& record) {
    // Does nothing when a handler has already taken the record off the list.
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

// Empty entries stand for the invalid ones of the list: dropped untouched.
void DropInvalid(ThreadList& list) {
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

// A record is finished when its thread marked it so, or when its handle
// has ended (a thread whose end did not reach its record).
bool IsFinished(CThreadInfo& record) {
    // The result is stored, so a record once finished stays finished even if its handle is later
    // let go. An unreadable state does not count as ended.
    if (!record.finished && record.handle != nullptr &&
        record.handle->GetState() == ui::Waitable::State::kEnded) {
        record.finished = 1;
    }
    return record.finished != 0;
}

bool IsWorker(const std::shared_ptr<ui::Waitable>& handle) {
    return handle != nullptr && handle->GetKind() == ui::Waitable::Kind::kWorker;
}

void DeleteFileIfNamed(const CString& name) {
    if (!name.empty()) GuiDeletePlainFile(name);
}

// The active test of threads and processes: FALSE without a handle and
// when the state cannot be read (the reason on the error stack).
BOOL IsActive(const std::shared_ptr<ui::Waitable>& handle, const char* function, const char* what) {
    if (handle == nullptr) {
        new_dbg_str(kConsoleTraceMask, "%s:: invalid %s handle\n", function, what);
        return FALSE;
    }
    switch (handle->GetState()) {
        case ui::Waitable::State::kActive:
            return TRUE;
        case ui::Waitable::State::kEnded:
            return FALSE;
        case ui::Waitable::State::kUnknown:
            break;
    }
    err_set_system_error(0);
    new_dbg_str(kConsoleTraceMask, "%s:: Failed to retrieve %s active flag - %s\n", function, what,
                err_get_error_msg());
    return FALSE;
}

// Posts IDCANCEL and then a close to the window, as a person would press
// Cancel and then the close box.
void AskWindowToClose(const ui::WindowRef& window) {
    auto* target = dynamic_cast<wxWindow*>(window.Get());
    // An empty reference, or a window already gone, ends up here, so callers need not check first.
    if (target == nullptr) return;
    wxCommandEvent cancel(wxEVT_BUTTON, IDCANCEL);
    cancel.SetEventObject(target);
    target->GetEventHandler()->AddPendingEvent(cancel);
    // Captures the reference, not the pointer: the Cancel handler may destroy the window before
    // this runs, and then there is nothing left to close.
    wxTheApp->CallAfter([window] {
        if (auto* still = dynamic_cast<wxWindow*>(window.Get())) still->Close();
    });
}

}  // namespace

BOOL IsThreadActive(const std::shared_ptr<ui::Waitable>& handle) {
    return IsActive(handle, "IsThreadActive", "thread");
}

BOOL IsProcessActive(const std::shared_ptr<ui::Waitable>& handle) {
    return IsActive(handle, "IsProcessActive", "process");
}

DWORD GuiWaitWithMessageLoop(const std::shared_ptr<ui::Waitable>& handle, DWORD timeout) {
    return GuiWaitWithMessageLoop(handle, timeout, [] { return false; });
}

DWORD GuiWaitWithMessageLoop(const std::shared_ptr<ui::Waitable>& handle, DWORD timeout,
                             const std::function<bool()>& giveUp) {
    std::optional<std::chrono::milliseconds> limit;
    // INFINITE leaves the limit unset, which means no time-out.
    if (timeout != INFINITE) limit = std::chrono::milliseconds(timeout);
    bool failed = false;
    ui::WaitEnd end = ui::ServeEventsUntil(
        [&] {
            // Asked before the handle, so a true answer ends the wait with 1 even while the handle
            // is still active.
            if (giveUp()) return true;
            // Only giveUp or the time-out can end such a wait, so a null handle with INFINITE
            // needs a giveUp that will answer true.
            if (handle == nullptr) return false;  // nothing signals: events only
            ui::Waitable::State state = handle->GetState();
            // An unreadable state also stops the wait; the flag turns the result into 0 instead of
            // 1.
            failed = state == ui::Waitable::State::kUnknown;
            return state != ui::Waitable::State::kActive;
        },
        limit);
    if (failed) return 0;
    if (end == ui::WaitEnd::kTimedOut) {
        new_dbg_str(kConsoleTraceMask, "GuiWaitWithMessageLoop:: WAIT_TIMEOUT\n");
        return WAIT_TIMEOUT;
    }
    return 1;
}

int TerminateThreadGui(DWORD threadId, const std::shared_ptr<ui::Waitable>& handle,
                       const ui::WindowRef& window) {
    // Also covers a null handle and an unreadable state: nothing is asked or ended, and the result
    // is 0.
    if (!IsThreadActive(handle)) {
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::TerminateThreadGui IsThreadActive Error\n");
        return 0;
    }
    if (IsWorker(handle)) {
        // Its call cannot be cut short: it is asked to stop and let go.
        handle->EndByForce();
        return 1;
    }
    AskWindowToClose(window);
    // With the id -1 no message is posted, but the wait below still runs. A failed post returns 1
    // without waiting, so 1 does not prove that the thread has ended; the list functions check
    // IsFinished afterwards.
    if (threadId != static_cast<DWORD>(-1) &&
        !ui::PostThreadMessage(threadId, {ID_THREAD_TERMINATE_REQUEST, 1, 0})) {
        new_dbg_str(kConsoleTraceMask, "TerminateThreadGui:: Error PostThreadMessage\n");
        return 1;
    }
    // A thread whose modal loop runs this wait cannot end before the wait
    // returns: once it has taken the request it is ended at once (its
    // windows go when its own code has returned).
    auto* windowThread = dynamic_cast<ui::WindowThread*>(handle.get());
    bool heldBelow = false;
    // The wait returns 1 both when the handle ends and when it is given up, so heldBelow records
    // which of the two happened.
    DWORD result = GuiWaitWithMessageLoop(
        handle, static_cast<DWORD>(ui::WindowThreadEndTimeout().count()), [&] {
            heldBelow = windowThread != nullptr && windowThread->IsHeldBelow();
            return heldBelow;
        });
    if (heldBelow) {
        windowThread->EndThread(0);
        return 1;
    }
    // The time-out value is still returned after the forced end: a caller sees 258 (0x102), not 1.
    if (result == WAIT_TIMEOUT) handle->EndByForce();
    return static_cast<int>(result);
}

BOOL TerminateWorkingThreadGui(const std::shared_ptr<ui::Waitable>& handle, BOOL wait,
                               const char* sourceFile, int sourceLine) {
    if (!IsThreadActive(handle)) {
        new_dbg_str(kConsoleTraceMask, "TerminateWorkingThreadGui:: IsThreadActive Error\n");
        return FALSE;
    }
    // A refused request is logged and still gives TRUE, since FALSE is kept for a thread that was
    // not active.
    if (!handle->EndByForce()) {
        if (sourceFile != nullptr) SetGuiAssertError(sourceFile, sourceLine, CString());
        new_dbg_str(kConsoleTraceMask,
                    "TerminateWorkingThreadGui:: error terminating working thread [%lX]\n%s\n",
                    reinterpret_cast<unsigned long>(handle.get()),
                    err_get_stack_depth() > 0 ? err_get_error_msg() : "");
        return TRUE;
    }
    // The limit counts from the start of the wait, so a steady flow of events cannot prolong it.
    // Running out of time is only logged.
    if (wait) {
        std::chrono::milliseconds limit = ui::WorkerExitWait();
        ui::WaitEnd end =
            ui::ServeEventsUntil([&] { return handle->GetState() != ui::Waitable::State::kActive; },
                                 limit, ui::TimeoutFrom::kStart);
        if (end == ui::WaitEnd::kTimedOut) {
            new_dbg_str(kConsoleTraceMask,
                        "TerminateWorkingThreadGui:: working thread [%lX] still running after %lld "
                        "ms, left to end on its own\n",
                        reinterpret_cast<unsigned long>(handle.get()),
                        static_cast<long long>(limit.count()));
        }
    }
    return TRUE;
}

// The handle is taken by reference because the caller's own copy is let go once an end was
// attempted. The file is deleted on all three paths: already ended, could not be killed, and
// killed.
BOOL TerminateProcessGui(std::shared_ptr<ui::Waitable>& handle, const char* sourceFile,
                         int sourceLine, const CString& fileToDelete) {
    if (!IsProcessActive(handle)) {
        DeleteFileIfNamed(fileToDelete);
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::TerminateProcessGui IsProcessActive Error\n");
        return TRUE;
    }
    if (!handle->EndByForce()) {
        err_set_system_error(0);
        if (sourceFile != nullptr) SetGuiAssertError(sourceFile, sourceLine, CString());
        new_dbg_str(kConsoleTraceMask, "TerminateProcessGui:: error terminating process\n%s\n",
                    err_get_error_msg());
        handle.reset();
        DeleteFileIfNamed(fileToDelete);
        return FALSE;
    }
    handle.reset();
    DeleteFileIfNamed(fileToDelete);
    return TRUE;
}

BOOL IsThreadRunning(ThreadList* list, const CString& jobId, int kind, DWORD* threadId) {
    // Set before the first return, so the caller never reads a stale id after FALSE.
    if (threadId != nullptr) *threadId = 0;
    if (IsEmpty(list)) return FALSE;
    DropInvalid(*list);
    // Reads the leading digits only: "12x" looks for job 12.
    int wanted = std::atoi(jobId.utf8_str().data());
    // Removing from the list while looping over it would invalidate the loop, and the copy also
    // keeps the removed record alive until the return.
    ThreadList walk = *list;
    for (const Record& record : walk) {
        if (record->jobId != wanted || record->kind != kind) continue;
        // The first record with this job and kind decides the answer, and the search stops there
        // either way.
        if (!IsThreadActive(record->handle)) {
            new_dbg_str(kConsoleTraceMask, "IsThreadRunning:: IsThreadActive Error\n");
            Remove(*list, record);
            return FALSE;
        }
        if (threadId != nullptr) *threadId = record->threadId;
        return TRUE;
    }
    return FALSE;
}

BOOL RemoveFromThreadsList(ThreadList* list, int jobId, int kind) {
    if (IsEmpty(list)) return TRUE;
    DropInvalid(*list);
    ThreadList walk = *list;
    for (const Record& record : walk) {
        // A record that is being ended stays until it is finished. For job 7 and kind 138, an idle
        // record goes now, while one with terminating set goes only if its thread has already
        // ended.
        bool named = record->jobId == jobId && record->kind == kind && !record->terminating;
        if (IsFinished(*record) || named) Remove(*list, record);
    }
    return TRUE;
}

BOOL RemoveAllDetailsThreads(ThreadList* list) {
    if (IsEmpty(list)) return TRUE;
    DropInvalid(*list);
    ThreadList walk = *list;
    for (const Record& record : walk) {
        if (!IsListed(*list, record)) continue;  // a handler removed it
        // Tested before terminating, so a record that an earlier call left unfinished is dropped
        // here once its thread has ended.
        if (IsFinished(*record)) {
            Remove(*list, record);
            continue;
        }
        if (record->terminating) continue;
        if (record->kind != kThreadKindDetails && record->kind != kThreadKindReport) continue;
        // Set before the wait below: a handler that calls a list function during it then skips
        // this record instead of ending it a second time.
        record->terminating = 1;
        TerminateThreadGui(record->threadId, record->handle, record->window);
        if (IsWorker(record->handle)) record->finished = 1;  // let go
        // A thread that has not ended yet keeps its record listed, with terminating still set, for
        // a later sweep to drop.
        if (IsFinished(*record)) Remove(*list, record);
    }
    return TRUE;
}

// Ends nothing itself: it only drops records whose thread or process is found inactive. Dropping
// the last reference to a record also deletes its file.
BOOL RemoveAllUnTerminatedThreadsAndProcesses(ThreadList* list) {
    if (IsEmpty(list)) return TRUE;
    DropInvalid(*list);
    ThreadList walk = *list;
    for (const Record& record : walk) {
        if (IsFinished(*record)) {
            Remove(*list, record);
            continue;
        }
        if (record->terminating) continue;
        if (record->kind == kThreadKindProcess) {
            // A null handle or an unreadable state counts as inactive too, so such a record is
            // removed as well.
            if (!IsProcessActive(record->handle)) {
                new_dbg_str(kConsoleTraceMask,
                            "RemoveAllUnTerminatedThreadsAndProcesses:: IsProcessActive is not "
                            "active.removing from list.\n");
                Remove(*list, record);
            }
        } else if (!IsThreadActive(record->handle)) {
            new_dbg_str(kConsoleTraceMask,
                        "RemoveAllUnTerminatedThreadsAndProcesses:: IsThreadActive is not "
                        "active.removing from list.\n");
            Remove(*list, record);
        }
    }
    return TRUE;
}

namespace {

// Ends one record's thread or process and waits until it is finished.
void EndRecord(CThreadInfo& record) {
    record.terminating = 1;
    if (record.kind == kThreadKindProcess) {
        TerminateProcessGui(record.handle, __FILE__, __LINE__, record.fileToDelete);
        record.fileToDelete.clear();  // deleted already
        // Set by hand: the handle may have been let go just above, and IsFinished could then no
        // longer see the end.
        record.finished = 1;
        return;
    }
    // The empty window reference means that no Cancel or close is posted; a window thread gets
    // only the terminate request.
    TerminateThreadGui(record.threadId, record.handle, ui::WindowRef());
    // A worker is let go; a window thread ended by force is finished.
    if (IsWorker(record.handle)) record.finished = 1;
    // TerminateThreadGui can return before the thread has ended, so this loop holds the caller
    // until it has. Each round serves events for at most 500 ms, counted from its start, and then
    // forces the end again.
    while (!IsFinished(record)) {
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::RemoveAllThreadsAndProcesses not terminated yet at time "
                    "[%s]\n",
                    wxDateTime::Now().FormatTime().utf8_str().data());
        ui::ServeEventsUntil([&] { return IsFinished(record); }, std::chrono::milliseconds(500),
                             ui::TimeoutFrom::kStart);
        // A thread that still has not ended after its time ends by force.
        if (!IsFinished(record) && record.handle != nullptr) record.handle->EndByForce();
    }
}

}  // namespace

ThreadList& ViewersLeftOpen() {
    static auto* left = new ThreadList();  // windows may outlive static data
    return *left;
}

void EndViewersAtExit() {
    // Walks the list itself, without a copy: no events are served here and no entry is removed.
    for (const Record& record : ViewersLeftOpen()) {
        // A forked child that exits normally runs this too; the process id keeps it from ending
        // its parent's viewers and deleting their files.
        if (record == nullptr || record->ownerProcess != getpid()) continue;
        if (record->kind == kThreadKindProcess && record->handle != nullptr &&
            record->handle->GetState() == ui::Waitable::State::kActive)
            record->handle->EndByForce();
        if (!record->fileToDelete.empty()) {
            // Plain calls: at the process's end the console's own file
            // layer may be gone already.
            ::unlink(record->fileToDelete.utf8_string().c_str());
            // Cleared so that neither a second call nor the record's destructor deletes the file
            // again.
            record->fileToDelete.clear();
        }
    }
    RemoveOwnReportCopies();
}

namespace {

// The viewers left open live until the person closes them, which may be
// after the console's window has gone: the console's end (its process's
// end, after every window) removes what they still show.
struct ViewersEnd {
    ~ViewersEnd() { EndViewersAtExit(); }
} g_viewersEnd;

}  // namespace

namespace {

// Drops the records of viewers left open once they have ended, now and then
// while any is listed.
void WatchViewersLeftOpen() {
    static wxTimer* timer = nullptr;
    if (timer == nullptr) {
        // One timer serves the whole process and is never deleted; it is stopped and started again
        // as needed.
        timer = new wxTimer();
        timer->Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            RemoveAllUnTerminatedThreadsAndProcesses(&ViewersLeftOpen());
            // Stops once nothing is left to watch; the next LeaveViewersOpen that adds a record
            // starts it again.
            if (ViewersLeftOpen().empty()) timer->Stop();
        });
    }
    // A running timer is left alone, because starting it again would push back its next tick.
    if (!timer->IsRunning()) timer->Start(1000);
}

}  // namespace

void LeaveViewersOpen(ThreadList* list) {
    if (list == nullptr) return;
    ThreadList& left = ViewersLeftOpen();
    RemoveAllUnTerminatedThreadsAndProcesses(&left);
    // Drops ended records first, so that only those still running, or being ended, are left to
    // sort below.
    RemoveAllUnTerminatedThreadsAndProcesses(list);
    for (Record& record : *list) {
        // A record being ended is not moved, and the clear below lets it go; a walk that is still
        // ending it holds its own reference.
        if (record != nullptr && !record->terminating) left.push_back(std::move(record));
    }
    list->clear();
    if (!left.empty()) WatchViewersLeftOpen();
}

BOOL RemoveAllThreadsAndProcesses(ThreadList* list) {
    if (IsEmpty(list)) return TRUE;
    bool endedOne = true;
    // Each round ends at most one record, then starts over from a fresh copy. With A and C running
    // and B finished, the first round ends A, the second drops B and ends C, and the empty list
    // stops the loop.
    while (endedOne && !list->empty()) {
        endedOne = false;
        DropInvalid(*list);
        ThreadList walk = *list;
        for (const Record& record : walk) {
            if (!IsListed(*list, record)) continue;
            if (IsFinished(*record)) {
                Remove(*list, record);
                continue;
            }
            // Being ended by an outer call, perhaps the one whose wait led here; waiting for it
            // could block both. When only such records remain, endedOne stays false and the
            // function returns with them still listed.
            if (record->terminating) continue;
            EndRecord(*record);
            Remove(*list, record);
            // Handlers ran during the wait: walk again from the head.
            endedOne = true;
            break;
        }
    }
    return TRUE;
}

BOOL PumpWaitingMessages() {
    // Handlers run inside this call, so a caller should not rely on list contents read before it.
    ui::PumpEvents();
    return TRUE;
}

BOOL PostCloseToMainWindow() {
    wxWindow* main = nullptr;
    if (ui::WindowThread* thread = ui::CurrentWindowThread()) {
        main = thread->GetMainWindow();
    } else if (wxTheApp != nullptr) {
        main = wxTheApp->GetTopWindow();
    }
    if (main == nullptr) return FALSE;
    // The close runs later from the event loop, when the window may be gone, so a reference is
    // kept instead of the pointer. TRUE therefore means that a close was queued, not that the
    // window has closed.
    ui::WindowRef ref(main);
    wxTheApp->CallAfter([ref] {
        if (auto* window = dynamic_cast<wxWindow*>(ref.Get())) window->Close();
    });
    return TRUE;
}

BOOL IsValidObject(const CThreadInfo* record) {
    // The record's constructor enters its address in the registry and its destructor takes it out,
    // so a pointer kept past the record's end can still be asked about.
    return ui::IsLiveObject(record) ? TRUE : FALSE;
}

BOOL IsValidObject(const ui::Waitable* object) {
    return ui::IsLiveObject(object) ? TRUE : FALSE;
}

BOOL IsValidPointer(const ui::Waitable* handle) {
    return ui::IsLiveObject(handle) ? TRUE : FALSE;
}

BOOL IsValidPointer(const void* pointer) {
    return ui::IsLiveObject(pointer) ? TRUE : FALSE;
}
