// A small modeless dialog with a status line, a progress bar, a percentage
// and a Cancel button, for work that runs on the user-interface thread:
// every position change serves the waiting events, so the console stays
// usable and Cancel can be pressed, and the work asks CheckCancelButton
// between its steps. While it is shown its owner is disabled.
#pragma once

#include <wx/gauge.h>
#include <wx/weakref.h>

#include "ui/dialog.h"

// The dialog's bar, made in the template control's place.
class ADMINCONSOLE_API CProgressBar : public wxGauge {
  public:
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size, long style);
};

class ADMINCONSOLE_API CProgressDlg : public ui::Dialog {
  public:
    enum : int { IDD = 148, IDC_PROGRESS = 1003, IDC_PERCENT = 1004, IDC_STATUS = 1005 };

    // The caption's string id; 0 for "progress...".
    explicit CProgressDlg(int captionId = 0);
    ~CProgressDlg() override;

    // Makes and shows the dialog for the window's top-level window (none:
    // the window the work was started from), which is disabled until
    // DestroyWindow. FALSE when it cannot be made.
    BOOL Create(wxWindow* window = nullptr);
    // Closes the dialog and enables its owner again.
    BOOL DestroyWindow();

    void SetStatus(const CString& text);
    void SetRange(int lower, int upper);
    int SetStep(int step);
    // Each serves the waiting events first; the old position.
    int SetPos(int position);
    int OffsetPos(int delta);
    int StepIt();
    // Serves the waiting events, then answers whether Cancel was pressed
    // since the last call.
    BOOL CheckCancelButton();

    BOOL OnInitDialog() override;
    void OnOK() override {}
    // Cancel only marks the request; the dialog stays.
    void OnCancel() override { m_bCancel = TRUE; }
    void DoDataExchange(ui::DataExchange& dx) override;

    int GetPos() const { return position_; }
    CString GetPercentText() const;

  private:
    void UpdatePercent(int position);

    CProgressBar m_Progress;
    int m_nCaptionID;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nStep = 10;
    BOOL m_bCancel = FALSE;
    int position_ = 0;
    // Enabled again as the dialog closes, unless it went meanwhile.
    wxWeakRef<wxWindow> owner_;
};
