// A job's "Links" page: how Unix symbolic links found on the source are
// replicated (shown when the source runs Unix); and the "Metabase" page that
// stands in for the IIS metabase page when that page cannot be used, with
// the reason in large type.
#pragma once

#include <wx/stattext.h>

#include "controls/color_ctrl.h"
#include "core/jobdef/job_option_pages.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/option_page_support.h"

enum LinksPageIds : int {
    IDD_LINKS_PROP = 219,
    IDC_FILE_LINKS_IGNORE = 1247,
    IDC_FILE_LINKS_CREATE = 1190,
    IDC_FILE_LINKS_COPY = 1191,
    IDC_DIRECTORY_LINKS_IGNORE = 1192,
    IDC_DIRECTORY_LINKS_CREATE = 1193,
    IDC_DIRECTORY_LINKS_COPY = 1194,
    IDC_FOLLOW_DIRECTORY_LINKS = 1186,
    IDD_EMPTY_PROP = 8060,
    IDC_EMPTY_TEXT = 25019,
    kEmptyTextHeight = 16,
};

class ADMINCONSOLE_API CLinksProp : public CJobPage {
  public:
    CLinksProp();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    void SetDistribution(JobPageDistribution* distribution) { m_distribution = distribution; }
    void UpdateEnabledState();

    BOOL m_view_only = FALSE;
    BOOL m_mixed_platforms = FALSE;
    LinksValues m_values;

  private:
    conf_handle* Handle();

    JobPageDistribution* m_distribution = nullptr;
};

class ADMINCONSOLE_API CEmptyProp : public CJobPage {
  public:
    CEmptyProp();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    CFontCtrl<CColorCtrl<wxStaticText>> m_text;
};
