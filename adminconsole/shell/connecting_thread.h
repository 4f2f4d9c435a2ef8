// The connect of a connection on a worker thread of its own, with the
// progress window ("Connecting to <center>...", or "Retrieving <center>
// Jobs..." while a job list is fetched) shown meanwhile. The GUI thread's
// other windows are disabled, as under a modal dialog, and keep painting:
// the wait for the worker serves every event. The worker starts with the
// caller's default registry key and hands its error stack back.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"
#include "ui/worker_thread.h"

class wxWindow;

struct nodelink_session;

// The progress window's template.
inline constexpr int IDD_CONNECTING = 3952;
inline constexpr int IDC_CONNECTING_TEXT = 3953;

// Modes of the progress window.
enum ConnectingMode : int {
    kConnectingToCenter = 0,
    kRetrievingJobs = 4,
};

class ADMINCONSOLE_API CConnectingThread : public ui::WorkerThread {
  public:
    CString m_serverName;
    int m_mode = kConnectingToCenter;
    nodelink_session* m_session = nullptr;
    BOOL m_noWindow = FALSE;
    std::atomic<bool> m_running{false};

    // The progress window's text for the mode.
    CString ProgressText() const;

    // Runs `connect` on a new worker and, unless told not to, shows the
    // progress window (over `owner`, or alone) until it has returned; answers its result with its
    // error stack on the caller's thread. Off the GUI thread, or when no
    // worker can start, the connect runs inline. A connect that has not
    // returned after `longest` is given up: *abandoned is set, and the
    // worker runs `release` (which frees what the connect used) when the
    // connect returns at last.
    static int RunConnect(const CString& server, int mode, BOOL showWindow, wxWindow* owner,
                          const std::function<int()>& connect, const std::function<void()>& release,
                          bool* abandoned,
                          std::chrono::milliseconds longest = std::chrono::minutes(2));

  protected:
    BOOL InitInstance() override;
    int Run() override;

  private:
    std::function<int()> connect_;
    std::function<void()> release_;
    std::string registryKey_;
    std::vector<err_stack_entry> errors_;
    std::atomic<int> result_{0};
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> done_{false};
};
