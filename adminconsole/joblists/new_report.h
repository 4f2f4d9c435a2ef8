// The executive summary window thread: it shows a job's summary window as
// its main window, cleans it up when asked to end, and tells the window
// that started it when it ends (ID_THREAD_EXITED_REPLY, kind 140, the job
// number).
//
// Ends: the operator closes the window (a terminate request to itself with
// wParam 0: one reply), a terminate request of the thread list (wParam 1:
// no reply, the list forgets the record itself), or at once when the
// console is offline (no window, no reply).
#pragma once

#include <wx/dialog.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "shell/debug_class.h"
#include "shell/thread_info.h"
#include "ui/window_thread.h"

// What the thread needs of the executive summary window. The object lives
// as long as its window (it is the window, as a rule) and goes with the
// thread's windows; a window destroyed without a terminate request cleans
// itself up.
class ADMINCONSOLE_API ExecutiveSummaryWindow {
  public:
    virtual ~ExecutiveSummaryWindow() = default;
    virtual wxDialog* GetWindow() = 0;
    // Makes and shows the window; FALSE when it could not be opened.
    virtual BOOL OpenWindow() = 0;
    // The window's clean-up (its detail threads ended, its files deleted);
    // called while the window exists.
    virtual void CleanUp() = 0;
};

// Makes the summary window of a job; the summary window installs it.
// Returns the one it replaced.
using ExecutiveSummaryFactory = std::function<ExecutiveSummaryWindow*(
    const CString& jobId, const std::shared_ptr<CThreadInfo>& record)>;
ADMINCONSOLE_API ExecutiveSummaryFactory
SetExecutiveSummaryFactory(ExecutiveSummaryFactory factory);

// Shows the console's "not connected" notice; the details windows' notice
// (shown once for every window of the console) is put in place when it is
// there. Returns the one it replaced.
using CenterLostNotice = std::function<void(const CString& caption)>;
ADMINCONSOLE_API CenterLostNotice SetReportCenterLostNotice(CenterLostNotice notice);

class ADMINCONSOLE_API CNewReport : public ui::WindowThread {
  public:
    CNewReport() = default;
    ~CNewReport() override;

    // Set by the starter before Resume.
    void SetJobInfo(const CString& jobId, const ui::WindowRef& owner);
    void SetThreadInfo(const std::shared_ptr<CThreadInfo>& record) { m_threadInfo = record; }

    // Null once the window has gone.
    ExecutiveSummaryWindow* GetSummaryWindow() const;
    int GetCleanUpCount() const { return m_cleanUps; }

  protected:
    BOOL InitInstance() override;
    int ExitInstance() override;
    void OnThreadMessage(const ui::ThreadMessage& message) override;

  private:
    void OnTerminate(uintptr_t wParam);
    void OnSetFocus();
    void CleanUpSummary();
    void EndWithoutReply();

    ui::WindowRef m_owner;
    CString m_jobId;
    ExecutiveSummaryWindow* m_summary = nullptr;
    wxWeakRef<wxWindow> m_summaryWindow;
    std::weak_ptr<CThreadInfo> m_threadInfo;
    int m_terminating = 0;
    std::unique_ptr<CDebugClass> m_trace;
    int m_cleanUps = 0;
};

// Starts the summary window thread of the job with the record (filled by
// RequestReplicationReport: job number, kind 140, parent window); FALSE
// when no summary window can be made.
ADMINCONSOLE_API BOOL StartNewReport(const CString& jobId, const ui::WindowRef& owner,
                                     const std::shared_ptr<CThreadInfo>& record);
