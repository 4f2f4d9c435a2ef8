// "Hold Job": the date and time until which a job is held, in the center's
// time; a time that has already passed at the center is refused and the
// dialog stays open. In submit mode ("Submit And Hold Job") it asks when an
// on-demand job submitted now is released.
//
// The center's clock is the one its connection read last; the seconds the
// dialog has been open (monotonic) are added to it before the comparison,
// so a dialog left open does not accept a time that passed meanwhile.
#pragma once

#include <wx/datectrl.h>
#include <wx/timectrl.h>

#include <chrono>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"

class CCommunication;

enum HoldDialogId : int {
    IDD_HOLD_DIALOG = 188,
    IDC_HOLD_NOTE = 30100,
    IDC_HOLD_LABEL = 30140,
    IDC_HOLD_DATE = 1057,
    IDC_HOLD_TIME = 1058,
};

// The pickers made in their template controls' places.
class ADMINCONSOLE_API HoldDatePicker : public wxDatePickerCtrl {
  public:
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size, long);
};
class ADMINCONSOLE_API HoldTimePicker : public wxTimePickerCtrl {
  public:
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size, long);
};

class ADMINCONSOLE_API CHoldDialog : public ui::Dialog {
  public:
    explicit CHoldDialog(wxWindow* parent = nullptr);

    // Before DoModal.
    void SetAsSubmitAtDlg() { m_submitMode = TRUE; }
    // The connection of another host; none: the console's own.
    void SetCommunication(CCommunication* communication) { m_pCommunication = communication; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    // The result after IDOK: seconds since 1970 in the center's time.
    int m_holdTime = 0;
    CString m_note;

    HoldDatePicker& DatePicker() { return m_date; }
    HoldTimePicker& TimePicker() { return m_time; }

  private:
    BOOL InitDlg();

    int m_centerTime = 0;
    int m_centerMinutesFromGmt = 781;
    int m_centerDaylight = -1;
    CCommunication* m_pCommunication = nullptr;
    BOOL m_submitMode = FALSE;
    std::chrono::steady_clock::time_point m_openedAt;
    HoldDatePicker m_date;
    HoldTimePicker m_time;
};
