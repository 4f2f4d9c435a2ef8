// "Filter By...": the satellite name pattern of the jobs list, typed or
// picked from the recent patterns. The caller sets the history and the
// current pattern, and after IDOK reads both back (the new pattern first,
// at most 15 kept).
#pragma once

#include <wx/combobox.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"

enum FilterByDlgId : int {
    IDD_FILTER_BY = 8026,
    IDC_FILTER_BY_COMBO = 30134,
};

class ADMINCONSOLE_API FilterByDlg : public ui::Dialog {
  public:
    explicit FilterByDlg(wxWindow* parent = nullptr);

    // Copies the history (null keeps it); TRUE.
    BOOL SetSatList(const CStringArray* history);
    const CStringArray& GetSatList() const { return m_history; }
    void SetFilter(const CString& filter) { m_filter = filter; }
    const CString& GetFilter() const { return m_filter; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::DataExchange& dx) override;

  private:
    CStringArray m_history;
    CString m_filter;
    // Made at the first exchange, as a child of the dialog (a toolkit
    // combo box cannot be destroyed before it is created).
    wxComboBox* m_combo = nullptr;
};
