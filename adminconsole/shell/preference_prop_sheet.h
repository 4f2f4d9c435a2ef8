// The "Preferences" sheet: a General page (refresh and tooltips) and a
// Location page (where preferences, defaults, templates and containers are
// kept, and the report viewer). The job lists add their column pages.
// DoOK copies the pages into the preferences document and saves it.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "shell/column_prop.h"
#include "ui/property_sheet.h"

class CPreferencesDoc;

enum PreferencesId : int {
    IDD_PREFERENCES_GENERAL = 330,
    IDD_PREFERENCES_LOCATION = 331,
    IDC_PREF_REFRESH_LABEL = 1000,
    IDC_PREF_REFRESH_RATE = 1001,
    IDC_PREF_AUTO_REFRESH = 1002,
    IDC_PREF_TOOLTIP_FLAG = 1003,
    IDC_PREF_TOOLTIP_DELAY_LABEL = 1004,
    IDC_PREF_TOOLTIP_DELAY = 1005,
    IDC_PREF_LOCATION_LOCAL = 1010,
    IDC_PREF_LOCATION_CENTER = 1011,
    IDC_PREF_DEFAULTS_LOCAL = 1012,
    IDC_PREF_DEFAULTS_CENTER = 1013,
    IDC_PREF_VIEWER_LABEL = 1014,
    IDC_PREF_VIEWER_PATH = 1015,
};

class ADMINCONSOLE_API CPreferencesGeneralPage : public ui::PropertyPage {
  public:
    CPreferencesGeneralPage();
    void DoDataExchange(ui::DataExchange& dx) override;

    int m_refreshRate = 10;
    int m_autoRefresh = 1;
    int m_tooltipFlag = 1;
    int m_tooltipDelay = 10;
};

class ADMINCONSOLE_API CPreferencesLocationPage : public ui::PropertyPage {
  public:
    CPreferencesLocationPage();
    void DoDataExchange(ui::DataExchange& dx) override;

    int m_location = 0;          // 0 this console, 1 the center
    int m_defaultsLocation = 0;  // 0 this console, 1 the center
    CString m_viewerPath;
};

class ADMINCONSOLE_API CPreferencePropSheet : public ui::PropertySheet {
  public:
    CPreferencePropSheet(const CString& caption, wxWindow* parent, int selectPage);

    // Copies the pages into the preferences document and saves it.
    BOOL DoOK();
    void OnOK() override;

    CPreferencesGeneralPage m_general;
    CPreferencesLocationPage m_location;
    // The job list's "Columns" page: the J5 edition's, or the other editions'.
    CColumnProp m_columns;
    CColumnPropJ5 m_columnsJ5;
    // Set by a page whose choice changed.
    BOOL m_modified = FALSE;

  private:
    CColumnPropBase& ColumnsPage();
    void LoadPages(const CPreferencesDoc& preferences);
};
