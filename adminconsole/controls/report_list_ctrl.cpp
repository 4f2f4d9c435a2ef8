#include "controls/report_list_ctrl.h"

#include <wx/settings.h>

#define GUI_ASSERT_CAPTION "Report List"

#include "shell/replicationutil.h"

CReportListCtrl::CReportListCtrl() {
    SetListStyle(seCheckBox);
}

CReportListCtrl::CReportListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at,
                                 const wxSize& size, long style)
    : CSortListCtrl(parent, id, at, size, style) {
    SetListStyle(seCheckBox);
}

CReportListCtrl::~CReportListCtrl() = default;

void CReportListCtrl::InitReportList(uint32_t mask) {
    const int width = GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    InsertColumn(0, "Report Name", wxLIST_FORMAT_LEFT, width);
    reportMask_ = mask;
    long next = 0;
    for (const ReportRow& row : ReportRowsForMask(mask)) {
        const long index = InsertItem(next, row.text);
        GUI_ASSERT_QUIT(index >= 0);
        // The bit is the row's own datum: the list never frees it.
        GUI_ASSERT_QUIT(SetItemPtrData(index, row.bit));
        ++next;
    }
}

uint32_t CReportListCtrl::GetCheckedMask() {
    // The check boxes are read straight from the rows: a list has no data
    // exchange of its own to run first.
    uint32_t mask = 0;
    for (long row = 0; row < GetItemCount(); ++row) {
        if (IsItemChecked(row)) mask |= static_cast<uint32_t>(GetItemData(row));
    }
    return mask;
}

void CReportListCtrl::SetCheckedMask(uint32_t mask) {
    for (long row = 0; row < GetItemCount(); ++row) {
        const bool check = (static_cast<uint32_t>(GetItemData(row)) & mask) != 0;
        if (IsItemChecked(row) != check) CheckItem(row, check);
    }
}
