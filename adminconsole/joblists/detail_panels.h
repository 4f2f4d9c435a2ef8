// The stage panels of the job details window: the totals of a finished run
// (CEndDialog, 184), the commands of a command stage (CExecDialog, 185) and
// the rollback recorder's progress (CRecordDlg, 8033). Passive children of
// the window, hidden until it shows one; each takes the detail record in
// its update.
#pragma once

#include <functional>
#include <memory>

#include "controls/tab_page.h"
#include "core/joblists/detail_doc.h"
#include "core/shell/console_api.h"
#include "joblists/detail_view_rules.h"

enum DetailPanelId : int {
    IDD_END_PANEL = 184,
    IDD_EXEC_PANEL = 185,
    IDD_RECORD_PANEL = 8033,
    IDD_TRANSFER_PANEL = 183,
    // Labels (the same ids in several panels and in the window).
    IDC_DETAIL_LABEL_1 = 1558,
    IDC_DETAIL_LABEL_2 = 1567,
    IDC_DETAIL_LABEL_3 = 1568,
    IDC_DETAIL_LABEL_4 = 1377,
    IDC_DETAIL_LABEL_5 = 1569,
    // End panel values.
    IDC_END_TRANSFERRED = 1104,
    IDC_END_TO_REPLICATE = 1105,
    IDC_END_FAILED = 1106,
    IDC_END_DELETED = 1108,
    IDC_END_TOTAL_SIZE = 1109,
    // Command panel fields.
    IDC_EXEC_LOCAL_COMMAND = 1110,
    IDC_EXEC_LOCAL_PARAMETER = 1111,
    IDC_EXEC_REMOTE_COMMAND = 1112,
    IDC_EXEC_REMOTE_PARAMETER = 1113,
    // Record panel.
    IDC_RECORD_ITEMS = 23542,
    IDC_RECORD_PROGRESS_LABEL = 23543,
    IDC_RECORD_PROGRESS = 23544,
    IDC_RECORD_PERCENT = 23545,
    IDC_RECORD_MESSAGE_LABEL = 23547,
    IDC_RECORD_START_TIME = 23548,
    IDC_RECORD_START_LABEL = 23549,
    IDC_RECORD_END_TIME = 23550,
    IDC_RECORD_END_LABEL = 23551,
    IDC_RECORD_STAGE_LABEL = 23564,
    IDC_RECORD_MESSAGE = 23565,
};

// Texts of labels and read-only fields, set and read as text: an ampersand
// in a path is no mnemonic.
ADMINCONSOLE_API void SetShownText(wxWindow* control, const CString& text);
ADMINCONSOLE_API CString GetShownText(const wxWindow* control);
// The font of each control bold.
ADMINCONSOLE_API void MakeBold(const ui::TemplateHost& host, std::initializer_list<int> ids);

// A panel of the details window.
class ADMINCONSOLE_API CDetailPanel : public CTabPageES {
  public:
    explicit CDetailPanel(int templateId) : CTabPageES(templateId) {}
    virtual void Update(const CDetailDoc& record) = 0;

    void SetValueText(int id, const CString& text);
    CString GetValueText(int id) const;

  protected:
    void MakeLabelsBold(std::initializer_list<int> ids);
};

class ADMINCONSOLE_API CEndDialog : public CDetailPanel {
  public:
    CEndDialog() : CDetailPanel(IDD_END_PANEL) {}
    BOOL OnInitDialog() override;
    void Update(const CDetailDoc& record) override;

    CString m_deleted;
    CString m_failed;
    CString m_transferred;
    CString m_toReplicate;
    CString m_totalSize;
};

class ADMINCONSOLE_API CExecDialog : public CDetailPanel {
  public:
    CExecDialog() : CDetailPanel(IDD_EXEC_PANEL) {}
    BOOL OnInitDialog() override;
    // Shows the record's post-command strings.
    void Update(const CDetailDoc& record) override;
    void DoDataExchange(ui::DataExchange& dx) override;

    CommandStrings m_commands;
};

class ADMINCONSOLE_API CRecordDlg : public CDetailPanel {
  public:
    CRecordDlg() : CDetailPanel(IDD_RECORD_PANEL) {}
    BOOL OnInitDialog() override;
    void Update(const CDetailDoc& record) override { ShowRecord(record); }
    void ShowRecord(const CDetailDoc& record);
    // The time the estimate counts from (tests set it).
    std::function<time_t()> m_clock;
};

// The transfer panel (CTransferDialog) comes with the transfer progress
// dialog; until then, and without an installed maker, an empty panel takes
// its place.
using TransferPanelFactory = std::function<CDetailPanel*()>;
ADMINCONSOLE_API TransferPanelFactory SetTransferPanelFactory(TransferPanelFactory factory);
ADMINCONSOLE_API CDetailPanel* MakeTransferPanel();
