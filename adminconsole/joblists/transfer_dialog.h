// The transfer progress panel of a job's details window: files and bytes
// done out of the totals with their bars, and one row per transfer stream
// with its state, current file and counts. The window refreshes it with
// every detail record it fetches; the panel polls nothing itself. The
// stream list's column titles and widths come from the preferences, and the
// widths the operator leaves go back to them.
#pragma once

#include "core/joblists/transfer_progress.h"
#include "core/shell/console_api.h"
#include "joblists/detail_panels.h"

class wxGauge;
class wxWindowDestroyEvent;
class wxListCtrl;

enum TransferPanelIds : int {
    IDC_TRANSFER_STREAMS = 1271,
    IDC_TRANSFER_TITLE = 1272,
    IDC_TRANSFER_FILES_LINE = 1101,
    IDC_TRANSFER_FILES_BAR = 1099,
    IDC_TRANSFER_FILES_PERCENT = 1137,
    IDC_TRANSFER_BYTES_LINE = 1354,
    IDC_TRANSFER_BYTES_BAR = 1355,
    IDC_TRANSFER_BYTES_PERCENT = 1356,
};

class ADMINCONSOLE_API CTransferDialog : public CDetailPanel {
  public:
    CTransferDialog();
    ~CTransferDialog() override;

    BOOL OnInitDialog() override;
    void Update(const CDetailDoc& record) override;

    wxListCtrl* GetStreamList() const { return m_list; }
    wxGauge* GetFilesBar() const { return m_filesBar; }
    wxGauge* GetBytesBar() const { return m_bytesBar; }
    BOOL IsFirstRefresh() const { return m_firstRefresh; }

  private:
    void FillStreams(const TransferProgress& progress);
    void SaveColumnWidths();
    void OnListDestroyed(wxWindowDestroyEvent& event);

    wxListCtrl* m_list = nullptr;
    wxGauge* m_filesBar = nullptr;
    wxGauge* m_bytesBar = nullptr;
    BOOL m_firstRefresh = TRUE;
};
