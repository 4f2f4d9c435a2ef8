// The "Job Details" window of one replication job (template 182): the job's
// identity, its state icon, the system message, its reports with View, and
// the stage panel that follows the run. It fetches the job's detail buffer
// when it opens and again on timer 2020; the fetch runs off the GUI thread
// with the windows left usable, and a tick during a refresh does nothing.
//
// It runs modeless as the main window of its details thread. Closing it
// cleans it up and asks its own thread to end (0x8103 with wParam 1 and no
// window to tell), so the thread ends without a reply and the list that
// started it drops the record by its finished flag.
#pragma once

#include <wx/timer.h>

#include <memory>

#include "controls/icon_wnd.h"
#include "core/joblists/detail_doc.h"
#include "core/shell/console_api.h"
#include "joblists/detail_panels.h"
#include "joblists/new_detail.h"
#include "shell/thread_info.h"
#include "ui/dialog.h"

enum DetailDialogId : int {
    IDD_JOB_DETAILS = 182,
    IDC_DETAIL_FRAME = 1520,
    IDC_DETAIL_LABEL_STAGE = 1378,
    IDC_DETAIL_LABEL_ENGINE = 1570,
    IDC_DETAIL_RECOVERY = 1001,
    IDC_DETAIL_REPORTS = 1006,
    IDC_DETAIL_STATE_ICON = 1014,
    IDC_DETAIL_LOGIC = 1090,
    IDC_DETAIL_JOB_ID = 1093,
    IDC_DETAIL_STAGE = 1094,
    IDC_DETAIL_REMOTE_HOST = 1095,
    IDC_DETAIL_TARGET_DIR = 1096,
    IDC_DETAIL_SYSTEM_MESSAGE = 1097,
    IDC_DETAIL_VIEW = 1127,
    IDC_DETAIL_MESSAGE_GROUP = 1131,
    IDC_DETAIL_ENGINE = 1519,
    IDC_DETAIL_REPORTS_GROUP = 1602,
    IDT_DETAIL_REFRESH = 2020,
    IDI_UPLOAD_JOB = 191,
    IDI_DOWNLOAD_JOB = 192,
    kDetailsHelpTopic = 60,
};

// Opens a report of the job in a viewer: report name, job id, the transfer
// report names, the viewer list; the new viewer's record, or none. Unset
// (the console's way), View opens the report through ReportSwitch; tests
// put a stand-in in place.
using DetailReportOpener = std::function<std::shared_ptr<CThreadInfo>(
    const CString& report, const CString& jobId, const CStringArray& transferReports,
    ThreadList* viewers)>;
ADMINCONSOLE_API DetailReportOpener SetDetailReportOpener(DetailReportOpener opener);

class ADMINCONSOLE_API CDetailDialog : public ui::Dialog, public DetailsDialog {
  public:
    CDetailDialog();
    ~CDetailDialog() override;

    void SetJobId(const CString& jobId) { m_jobId = jobId; }
    void SetThreadInfo(const std::shared_ptr<CThreadInfo>& record) { m_threadInfo = record; }
    void SetApplicationType(int type) { m_applicationType = type; }

    // Makes the window (OnInitDialog fetches the job) and shows it; FALSE
    // when it could not be made or the first fetch failed without a
    // connection.
    BOOL Open();

    // One refresh: fetch, parse, show. TRUE when the job could be fetched
    // or a refresh was running already.
    BOOL GetCFData();
    // Ends the report viewers and deletes the panels and the document; once.
    void CleanUp() override;
    wxDialog* GetWindow() override { return this; }
    BOOL OpenWindow() override { return Open(); }
    // Nothing but the refresh timer sends to the window.
    void StopWorkers() override { m_timer.Stop(); }
    static CString GetLogicString(int logic) { return DetailLogicString(logic); }

    BOOL OnInitDialog() override;
    void OnCancel() override;

    const CDetailDoc* GetDocument() const { return m_document.get(); }
    CDetailPanel* GetCurrentPanel() const { return m_currentPanel; }
    CRecordDlg* GetRecordPanel() const { return m_recordPanel; }
    CDetailPanel* GetTransferPanel() const { return m_transferPanel; }
    CEndDialog* GetEndPanel() const { return m_endPanel; }
    CExecDialog* GetCommandPanel() const { return m_commandPanel; }
    ThreadList* GetViewers() const { return m_viewers.get(); }
    BOOL IsCleanedUp() const { return m_cleanedUp; }
    BOOL IsRefilling() const { return m_refillReports; }
    wxTimer& GetRefreshTimer() { return m_timer; }
    int GetCleanUpCount() const { return m_cleanUps; }

    BOOL m_update_data_flag = FALSE;

  private:
    void CreatePanels();
    void CreateStateIcon();
    void ShowTexts();
    void FillReports();
    void ShowPanel();
    BOOL FailedFetch();
    BOOL FailedParse();
    void OnTimer(wxTimerEvent& event);
    void OnDropDown(wxCommandEvent& event);
    void OnCloseUp(wxCommandEvent& event);
    void OnView(wxCommandEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnDestroyWindow(wxWindowDestroyEvent& event);
    BOOL IsConsoleConnected() const;

    CDetailPanel* m_currentPanel = nullptr;
    std::unique_ptr<CDetailDoc> m_document;
    CIconWnd* m_stateIcon = nullptr;
    CString m_selectedReport;
    CRecordDlg* m_recordPanel = nullptr;
    CDetailPanel* m_transferPanel = nullptr;
    CEndDialog* m_endPanel = nullptr;
    CExecDialog* m_commandPanel = nullptr;
    BOOL m_refillReports = TRUE;
    CString m_jobId;
    std::weak_ptr<CThreadInfo> m_threadInfo;
    std::unique_ptr<ThreadList> m_viewers;
    int m_applicationType = 0;
    BOOL m_cleanedUp = FALSE;
    int m_cleanUps = 0;
    wxTimer m_timer;
};
