// The send-to-support confirmation: a warning, the report kinds on offer as
// a check-box list, and the question. Before DoModal the caller sets the
// kinds offered; after IDOK the mask holds the kinds the operator checked,
// after Cancel still the ones offered.
#pragma once

#include <wx/stattext.h>

#include <cstdint>

#include "controls/color_ctrl.h"
#include "controls/report_list_ctrl.h"
#include "core/shell/console_api.h"
#include "ui/dialog.h"

enum SupportDialogId : int {
    IDD_SUPPORT = 333,
    IDC_SUPPORT_ICON = 1614,
    IDC_SUPPORT_WARNING = 1558,
    IDC_SUPPORT_REPORTS = 30098,
    IDS_SUPPORT_WARNING = 141,
};

class ADMINCONSOLE_API CSupportDlg : public ui::Dialog {
  public:
    explicit CSupportDlg(wxWindow* parent = nullptr);

    void SetReportMask(uint32_t mask) { m_reportMask = mask; }
    uint32_t GetReportMask() const { return m_reportMask; }

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    uint32_t m_reportMask = 0;
    CFontCtrl<CColorCtrl<wxStaticText>> m_warning;
    CReportListCtrl m_reportList;
};
