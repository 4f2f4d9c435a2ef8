// The center platform chooser of a console that works offline: the
// operator says whether the center the job is made for runs Windows or
// Unix. The choice is in m_platform (0 Windows, 1 Unix; Unix until the
// caller sets another, as a job file's own default is); IDOK or IDCANCEL.
#pragma once

#include "core/shell/console_api.h"
#include "ui/dialog.h"

enum ControllerPlatformId : int {
    IDD_CONTROLLER_PLATFORM = 313,
    IDC_PLATFORM_PROMPT = 1000,
    IDC_PLATFORM_WINDOWS = 1001,
    IDC_PLATFORM_UNIX = 1002,
};

enum ControllerPlatformChoice : int {
    kControllerPlatformWindows = 0,
    kControllerPlatformUnix = 1,
};

class ADMINCONSOLE_API CControllerPlatform : public ui::Dialog {
  public:
    CControllerPlatform();

    int m_platform = kControllerPlatformUnix;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};
