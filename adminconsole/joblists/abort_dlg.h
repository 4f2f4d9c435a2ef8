// The "Abort Confirmation" dialog of the job commands: the caller sets the
// question and the reason the abort request will carry; the operator may
// change the reason, and after IDOK the caller reads it back exactly as it
// was left (an empty reason included).
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"

enum AbortDlgId : int {
    IDD_ABORT_DLG = 314,
    IDC_ABORT_QUESTION = 1000,
    IDC_ABORT_REASON_LABEL = 1001,
    IDC_ABORT_REASON = 1002,
};

class ADMINCONSOLE_API CAbortDlg : public ui::Dialog {
  public:
    CAbortDlg();

    CString m_question;
    CString m_reason;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};
