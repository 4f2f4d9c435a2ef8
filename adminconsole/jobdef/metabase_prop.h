// The "Metabase" page of the job and distribution sheets: whether the job
// carries IIS metabase settings, a few options, the kind of element copied
// (a web site, a virtual directory, one or all application pools), the
// source and target elements picked from a host's metabase listing in two
// tree combo boxes, and that kind's tab below (jobdef/metabase_job_tabs.h).
// The data rules are in core/jobdef/metabase_page_rules.h.
//
// The same page serves both sheets; CMetabaseProp is the job sheet's and
// CDistributionMetabaseProp the distribution sheet's. A listing is fetched
// from the controller or the satellite once per page, the first time its
// box is pressed, and its temporary file goes with the page.
#pragma once

#include <wx/imaglist.h>

#include <functional>

#include "controls/tab_combo_ctrl.h"
#include "controls/tree_combo_box.h"
#include "core/jobdef/metabase_page_rules.h"
#include "core/shell/console_api.h"
#include "distributions/prop_sheet.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/metabase_job_tabs.h"

struct nodelink_session;
class CReplicationDoc;
class CDistributionDoc;

enum MetabasePageIds : int {
    IDD_METABASE_PROP = 1635,
    IDC_MB_DISTRIBUTE = 25013,
    IDC_MB_NO_WEB_SITE_FILES = 25014,
    IDC_MB_BACKUP = 25015,
    IDC_MB_INCLUDE_INHERIT = 25016,
    IDC_MB_TYPE = 1484,
    IDC_MB_SOURCE_NAME = 1072,
    IDC_MB_TARGET_NAME = 1073,
    IDI_METABASE_ALL_POOLS = 8033,
    IDI_METABASE_APP_POOL = 8034,
    IDI_METABASE_WEB_SITE = 8035,
    IDI_METABASE_VIRTUAL_DIR = 8036,
};

// The client library's two listing calls; tests put stand-ins in place. A
// member left null keeps the library's own.
struct MetabaseBrowseCalls {
    std::function<int(nodelink_session* session, char* fileName, int size)> browse;
    std::function<int(nodelink_session* session, nodelink_session* satellite, char* fileName,
                      int size)>
        browseSatellite;
};
// Returns the table in place before.
ADMINCONSOLE_API MetabaseBrowseCalls SetMetabaseBrowseCalls(MetabaseBrowseCalls calls);

template <class PageBase>
class ADMINCONSOLE_API CMetabasePage : public PageBase {
  public:
    CMetabasePage();
    ~CMetabasePage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL OnKillActive() override;
    void OnOK() override;

    // Fetches a listing from the satellite (remote) or the controller into
    // a temporary file whose name goes to fileName.
    BOOL GetXmlFileName(BOOL remote, BOOL source, CString& fileName);
    BOOL CheckSourceNameExist(MetabaseName& source);
    void DecideAboutXmlKind(MetabaseSide side);
    void SetRadioMembers();
    BOOL ValidatePage();

    CTreeComboBox* Box(MetabaseSide side) const {
        return side == kSourceSide ? m_source_box : m_target_box;
    }
    BOOL MayBrowse(MetabaseSide side) const {
        return side == kSourceSide ? m_source_browse : m_target_browse;
    }
    const CString& ListingFile(MetabaseSide side) const {
        return side == kSourceSide ? m_source_xml : m_target_xml;
    }
    int TypeIndex() const { return m_type_index; }

    // Set by the sheet before the page is made: exactly one of the two.
    CReplicationDoc* m_pReplicationDoc = nullptr;
    CDistributionDoc* m_pDistributionDoc = nullptr;

    MetabasePageValues m_values;
    int m_distribute = FALSE;
    int m_no_web_site_files = FALSE;
    int m_type_index = kTypeWebSite;
    BOOL m_page_view_only = FALSE;
    BOOL m_initialised = FALSE;

    CTabComboCtrl m_type_list;
    CTabWebSite m_tab_web_site;
    CTabVirtualDirectory m_tab_virtual_directory;
    CTabAppPool m_tab_app_pool;
    CTabAppPool m_tab_all_app_pools;

  private:
    conf_handle* Handle() const;
    BOOL EdgeMode() const;
    void MakeBoxes();
    void SetUpTypeList();
    void PlaceTabs();
    void SetUpTrees();
    void ApplyEnabling();
    void OnDistribute();
    void OnTypeChanged();
    void OnBoxNotify(wxCommandEvent& event);
    void OnBrowse(MetabaseSide side);
    BOOL ShowBrowseFailure(const CString& text, const CString& host, BOOL hostKnown);
    CTabPageES* TabOf(int index);
    void FailSave();

    CTreeComboBox* m_source_box = nullptr;
    CTreeComboBox* m_target_box = nullptr;
    BOOL m_source_browse = FALSE;
    BOOL m_target_browse = FALSE;
    CString m_source_xml;
    CString m_target_xml;
    wxImageList m_type_images;
};

extern template class CMetabasePage<CJobPage>;
extern template class CMetabasePage<CDistributionPage>;

// The job sheet's page.
class ADMINCONSOLE_API CMetabaseProp : public CMetabasePage<CJobPage> {
  public:
    void SetDocument(CReplicationDoc* document) override;
};

// The distribution sheet's page.
class ADMINCONSOLE_API CDistributionMetabaseProp : public CMetabasePage<CDistributionPage> {
  public:
    void SetDocument(CDistributionDoc* document) override;
};
