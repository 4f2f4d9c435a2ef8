// The job details window thread: it picks the details dialog that fits the
// job (run type first, then the job kind matched whole), shows it as its
// main window, cleans it up when asked to end, and tells the window that
// started it when it ends.
//
// Ends: a terminate request (0x8103: wParam 1 cleans the dialog up first,
// lParam a window to tell, or none), the dialog's own close (a terminate
// request to itself without a window), or at once (a lost connection, an
// exception, a window opened from the executive summary, an error the
// dialog cannot go on from): then no reply is posted. Every end first stops
// the dialog's workers, so none sends to a window that goes.
#pragma once

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <functional>
#include <memory>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "shell/debug_class.h"
#include "shell/thread_info.h"
#include "ui/window_thread.h"

// The details dialogs' types, by what runs.
enum DetailDialogType : int {
    kDetailDialogReplication = 0,  // CDetailDialog
    kDetailDialogDistribution = 1,
    kDetailDialogRealTime = 2,
    kDetailDialogRollback = 3,
    kDetailDialogUnknown = -1,
};

// What the thread needs of a details dialog.
class ADMINCONSOLE_API DetailsDialog {
  public:
    virtual ~DetailsDialog() = default;
    virtual wxTopLevelWindow* GetWindow() = 0;
    // Makes and shows the window; FALSE when it could not be opened.
    virtual BOOL OpenWindow() = 0;
    // The dialog's clean-up; runs once.
    virtual void CleanUp() = 0;
    // Stops what could still send to the window (timers, query workers) and
    // waits for it; the window stays as it is.
    virtual void StopWorkers() = 0;
};

// Makes a details dialog for the job (id, thread record, kind bits).
using DetailsDialogFactory = std::function<DetailsDialog*(
    const CString& jobId, const std::shared_ptr<CThreadInfo>& record, int kindBits)>;
// The distribution, real-time and rollback dialogs install theirs; the
// replication dialog's is built in. Returns the one it replaced.
ADMINCONSOLE_API DetailsDialogFactory SetDetailsDialogFactory(int dialogType,
                                                              DetailsDialogFactory factory);

// The factory of a dialog class with the three setters.
template <class Dialog>
DetailsDialog* MakeDetailsDialog(const CString& jobId, const std::shared_ptr<CThreadInfo>& record,
                                 int kindBits) {
    auto* dialog = new Dialog;
    dialog->SetJobId(jobId);
    dialog->SetThreadInfo(record);
    dialog->SetApplicationType(kindBits);
    return dialog;
}

// The dialog type and kind text of a run type and kind; the type is
// kDetailDialogUnknown for an unknown pair.
struct DetailKind {
    int dialogType;
    const char* kindText;
};
ADMINCONSOLE_API DetailKind ChooseDetailKind(int runType, int kindBits);

class ADMINCONSOLE_API CNewDetail : public ui::WindowThread {
  public:
    CNewDetail() = default;
    ~CNewDetail() override;

    // Set by the starter before Resume.
    void SetJobInfo(const CString& jobId, int secondValue, int kindBits, int runType,
                    const ui::WindowRef& owner);
    void SetThreadInfo(const std::shared_ptr<CThreadInfo>& record) { m_threadInfo = record; }
    // A window opened from the executive summary: told at the end (the node
    // forgets the thread), never replied to.
    void SetSummaryNode(std::function<void()> onEnd) { m_summaryNodeEnd = std::move(onEnd); }

    int GetDialogType() const { return m_dialogType; }
    DetailsDialog* GetDialog() const { return m_dialog; }
    int GetDialogsCleanUpCount() const { return m_cleanUps; }
    CString GetDetailTypeString() const;

    // The thread running this code, when it is a details thread.
    static CNewDetail* Current();
    // Ends the calling details thread at once: its dialog's workers
    // stopped, no clean-up and no reply.
    [[noreturn]] void EndAtOnce();
    // When the console's connection has gone: the one message of the
    // console, then the thread ends at once. FALSE while connected.
    BOOL CheckConnection();

  protected:
    BOOL InitInstance() override;
    int ExitInstance() override;
    void OnThreadMessage(const ui::ThreadMessage& message) override;

  private:
    void OnTerminate(uintptr_t wParam, intptr_t lParam);
    void OnSetFocus();
    void DialogsCleanUp();
    void StopDialogWorkers();
    void EndWithoutReply();
    void ShowFailure(const CString& secondLine, int line);

    std::unique_ptr<CDebugClass> m_trace;
    CString m_jobId;
    ui::WindowRef m_owner;
    int m_secondValue = 0;
    int m_kindBits = 0;
    int m_runType = 0;
    int m_dialogType = 0;
    std::weak_ptr<CThreadInfo> m_threadInfo;
    int m_terminating = 0;
    std::function<void()> m_summaryNodeEnd;
    DetailsDialog* m_dialog = nullptr;
    bool m_endAtOnce = false;
    int m_cleanUps = 0;
};

// Starts the details window of a listed job, or brings the open one to the
// front. The record (kind 138, JOB_DETAIL) is complete and listed before
// the thread runs.
ADMINCONSOLE_API void StartNewDetail(const CString& jobId, int secondValue, int kindBits,
                                     int runType, const ui::WindowRef& owner, ThreadList* list);

// The console-wide notice of a lost center: shown by the first details
// window that notices, once until the console connects again.
ADMINCONSOLE_API BOOL IsCenterNotConnectedShown();
ADMINCONSOLE_API void ShowCenterNotConnectedOnce(const CString& caption);
ADMINCONSOLE_API void ResetCenterNotConnectedNotice();
