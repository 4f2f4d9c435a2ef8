// What the eraser and failover tabs of a host's "Internal Processes" page
// share: the host's settings file through the remote settings round trip,
// the running internal job watched by a state poll on a timer of the
// tab's own, its report fetched into a local copy (deleted with the tab),
// the state icon and the tab's modified flag with its save prompts.
// Every host call blocks the sheet's thread until it returns; the poll's
// gate keeps a timer event that comes during a message box from starting
// a second poll.
#pragma once

#include <wx/timer.h>

#include "controls/button_st.h"
#include "controls/icon_wnd.h"
#include "controls/tab_page.h"
#include "core/organizer/internal_jobs_rules.h"
#include "organizer/remote_settings.h"

class CCommunication;
class CTreeNode;
class wxTextCtrl;
struct nodelink_session;

// The texts and names one internal job's tab uses.
struct InternalJobTexts {
    const char* jobName;          // "eraser", "failover"
    const char* detailsError;     // %s: the error stack
    const char* reportPathError;  // %s: the error stack
    const char* reportError;      // %s: the error stack
    const char* handleError;      // the job answers' handle cannot be made
};

// The controls both tabs have, by id.
struct InternalJobControls {
    int stateFrame;
    int stateText;
    int message;
    int report;
};

inline constexpr int IDC_INTERNAL_JOB_STATE_ICON = 1212;
// The job commands' icons.
enum InternalJobIconId : int {
    IDI_JOB_HOLD = 5022,
    IDI_JOB_CONTINUE = 5023,
    IDI_JOB_REFRESH = 5024,
};
inline constexpr int kInternalJobPollMs = 10000;

class ADMINCONSOLE_API CInternalJobTab : public CTabPageES {
  public:
    ~CInternalJobTab() override;

    void SetNode(CTreeNode* node) { m_node = node; }
    CTreeNode* GetNode() const { return m_node; }

    // The state refresh: 1 at once while a poll runs or polling stopped.
    virtual int GetData();
    // A get-job answer into the state, its icon and the message.
    int GetDetailData(const char* answer);
    virtual int GetGeneralReport();
    // The report's local copy into the report box, scrolled to its end.
    void ShowReport();

    // Asks to save when modified (the tab's own text and save); the answer,
    // IDOK when nothing was modified, and IDCANCEL when the save failed.
    int OnSavePrompt(unsigned style);
    BOOL IsModified() const { return m_modified; }
    const CRemoteSettingsFile& GetFile() const { return m_file; }
    const CString& GetStateText() const { return m_stateText; }
    const CString& GetMessage() const { return m_message; }
    int GetJobState() const { return m_state; }
    const CString& GetLocalReportPath() const { return m_localReportPath; }
    bool IsPollStopped() const { return m_gate.IsShut(); }
    wxTimer& PollTimer() { return m_pollTimer; }
    CIconWnd* StateIcon() const { return m_stateIcon; }

    // Leaving the tab asks Yes/No/Cancel; Cancel keeps it.
    BOOL ValidatePage() override;
    // Escape: a Yes/No prompt; the tab never closes.
    virtual void OnCancel();

    // Test hook: the intervals of the tabs' timers, in milliseconds.
    static void SetTimerIntervals(int pollMs, int afterApplyMs);
    static int PollInterval();
    static int AfterApplyInterval();

  protected:
    CInternalJobTab(const ui::DialogTemplate& dialogTemplate, const RemoteSettingsKind& kind,
                    const InternalJobTexts& texts, const InternalJobControls& controls,
                    int pollTimerId);

    // The tab's own save and prompt text.
    virtual BOOL SaveSettings() = 0;
    virtual const char* SavePromptText() const = 0;
    virtual void OnPollTimer();

    const char* Caption() const { return m_file.Kind().caption; }
    nodelink_session* Session() const;
    CCommunication* Connection() const;
    void CreateStateIcon();
    void SetUpIconButton(CButtonST& button, int icon, const char* tooltip);
    void ShowError(const CString& text);
    // Members into the controls without marking the tab modified.
    void PutMembers();
    void StartPolling();
    // Escape goes to OnCancel; bound after the page's own keys, so it
    // comes first.
    void BindEscape();

    CTreeNode* m_node = nullptr;
    CRemoteSettingsFile m_file;
    CString m_stateText = "N.A.";
    CString m_message = "N.A.";
    int m_state = -1;
    int m_job_ok = 0;
    BOOL m_modified = FALSE;
    bool m_loading = false;
    CString m_hostReportPath;
    CString m_localReportPath;
    CIconWnd* m_stateIcon = nullptr;
    wxTimer m_pollTimer;

  private:
    void OnCharHook(wxKeyEvent& event);
    void FailDetails();

    const InternalJobTexts& m_texts;
    const InternalJobControls& m_controls;
    JobPollGate m_gate;
};
