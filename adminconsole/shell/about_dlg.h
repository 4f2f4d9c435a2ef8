// The About box: the edition's name, the version records of the console
// library and of the host program, and the console's information text.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"

enum AboutDlgId : int {
    IDD_ABOUTBOX = 100,
    IDC_ABOUT_PRODUCT = 1000,
    IDC_ABOUT_LIBRARY_VERSION = 1001,
    IDC_ABOUT_PROGRAM_VERSION = 1002,
    IDC_ABOUT_INFORMATION = 1003,
};

class ADMINCONSOLE_API CAboutDlg : public ui::Dialog {
  public:
    explicit CAboutDlg(wxWindow* parent = nullptr);

    BOOL OnInitDialog() override;

    // The lines the box shows, in its order (for the box and its tests).
    CString GetProductLine() const;
    CString GetLibraryVersionLine() const;
    CString GetProgramVersionLine() const;
    CString GetInformationText() const;
};
