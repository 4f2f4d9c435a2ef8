// The two small dialogs that ask for a container's name on behalf of the
// containers list: "New Container" (name and description) and the copy or
// rename dialog (new name and target place). The name is checked as a file
// name while it is typed and when OK reads it; OK stays disabled while the
// name is empty. Neither dialog asks the center about containers.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"

class wxCommandEvent;
class wxUpdateUIEvent;

// Whether the connected center runs Windows (its names then follow
// Windows' rules); FALSE offline.
ADMINCONSOLE_API BOOL IsWindowsCenter();
// Whether the console's session is connected.
ADMINCONSOLE_API BOOL IsCenterConnected();

class ADMINCONSOLE_API CContainerNew : public ui::Dialog {
  public:
    explicit CContainerNew(wxWindow* parent = nullptr);

    CString m_container_name;
    CString m_container_description;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

  private:
    void OnChangeName(wxCommandEvent& event);
    void OnUpdateOk(wxUpdateUIEvent& event);

    bool m_initialised = false;
};

class ADMINCONSOLE_API CContainerDouble : public ui::Dialog {
  public:
    explicit CContainerDouble(wxWindow* parent = nullptr);

    CString m_source_name;
    int m_mode = 0;      // 1 rename, 2 copy
    int m_location = 0;  // 0 local, 1 center
    CString m_new_name;
    int m_scope = 0;  // 0 user specific, 1 common

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

  private:
    void OnChangeName(wxCommandEvent& event);
    void OnLocation(wxCommandEvent& event);
    void OnUpdateOk(wxUpdateUIEvent& event);
    void EnableScope();

    bool m_initialised = false;
};
