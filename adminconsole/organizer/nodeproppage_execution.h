// CAdminNodeDialog_Execution: the modal "Run Command Utility" of a host's
// Tools page. A typed command, or a program picked on the host, runs on the
// host through the node's connection, as the connected user; the dialog
// waits for it and appends its output, or why it failed, to the report.
// Only a connection with the administrator flag may run anything.
#pragma once

#include "controls/richeditctrlgs.h"
#include "core/shell/console_api.h"
#include "ui/dialog.h"

class CTreeNode;
class HostRunDirectory;
class wxTextCtrl;

enum ExecutionDialogId : int {
    IDD_NODE_EXECUTION = 1009,
    IDC_EXECUTION_COMMAND_GROUP = 1045,
    IDC_EXECUTION_COMMAND = 1083,
    IDC_EXECUTION_RUN = 1075,
    IDC_EXECUTION_UNDO = 1080,
    IDC_EXECUTION_LOAD = 1076,
    IDC_EXECUTION_REPORT_GROUP = 1078,
    IDC_EXECUTION_REPORT = 21027,
    IDC_EXECUTION_CLEAR = 1077,
    IDC_EXECUTION_HELP = 21019,
};
inline constexpr int kExecutionHelpTopic = 86;
inline constexpr unsigned kExecutionBrowseFlags = 0x4006;
inline constexpr const char* kExecutionCaption = "Remote Execution";

class ADMINCONSOLE_API CAdminNodeDialog_Execution : public ui::Dialog {
  public:
    explicit CAdminNodeDialog_Execution(wxWindow* parent = nullptr);
    ~CAdminNodeDialog_Execution() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    void OnButtonExecutionExecute();
    void OnButtonExecutionLoad();
    void OnButtonExecutionClear();
    void OnButtonExecutionUndo();
    BOOL GetUniqueLogFile(HostRunDirectory& runDir, CString& hostPath);
    void CreateLocalFileNames();

    CString ReportText() const;
    CString CommandText() const;
    bool MayRun() const { return m_administrator; }

    CTreeNode* m_node = nullptr;
    CString m_local_filename_command;
    CString m_local_filename_log;
    CString m_last_path;

  protected:
    // The program picked on the host; tests pick without the browser.
    virtual BOOL ChooseExecutable(CString& path);

  private:
    void OnUpdateButtons(wxUpdateUIEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void AppendBlock(const CString& report, const CString& block);
    void DeleteLocalFiles();

    wxTextCtrl* m_edit_log = nullptr;
    CRichEditCtrlGS m_richedit_command;
    bool m_administrator = false;
};
