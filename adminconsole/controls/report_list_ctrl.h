// The check-box list in which an operator picks job report kinds (the
// reports a job's exit notification carries, or a support request holds).
// Each row is one kind of the mask given to InitReportList and carries the
// kind's bit as its item data; the list reads and sets the checked kinds as
// one mask. Its rows are fixed: no adding, removing or editing, while the
// check boxes and Space work.
#pragma once

#include <cstdint>

#include "controls/sort_listctrl.h"
#include "core/joblists/report_kinds.h"

class ADMINCONSOLE_API CReportListCtrl : public CSortListCtrl {
  public:
    CReportListCtrl();
    CReportListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CReportListCtrl() override;

    void InitReportList(uint32_t mask);
    uint32_t GetCheckedMask();
    void SetCheckedMask(uint32_t mask);
    uint32_t GetReportMask() const { return reportMask_; }

  protected:
    bool RowsEditable() const override { return false; }

  private:
    uint32_t reportMask_ = 0;
};
