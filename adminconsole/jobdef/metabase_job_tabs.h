// The IIS metabase job tabs shown under the Metabase page's type list: a
// web site's (General, Server Bindings, SSL Bindings, Find && Replace on
// tabs of their own), a virtual directory's (Find && Replace) and an
// application pool's. Each reads its fields from the owner's job
// configuration when it is made, checks them before the job is saved and
// writes them when the page is saved (core/jobdef/metabase_tabs.h keeps the data).
#pragma once

#include <wx/stattext.h>

#include "baselib/conf.h"
#include "controls/button_st.h"
#include "controls/sort_listctrl.h"
#include "controls/tab_ctrl.h"
#include "controls/tab_page.h"
#include "core/jobdef/metabase_tabs.h"
#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

class CReplicationDoc;
class CDistributionDoc;

enum MetabaseTabIds : int {
    IDD_TAB_WEB_SITE = 8021,
    IDD_TAB_APP_POOL = 8023,
    IDD_TAB_VIRTUAL_DIRECTORY = 8024,
    IDD_TAB_SERVER_BINDINGS = 8025,
    IDD_TAB_FIND_REPLACE = 8027,
    IDD_TAB_SSL_BINDINGS = 8028,
    IDD_TAB_WEB_SITE_GENERAL = 8032,

    IDC_MB_OVERRIDES_TITLE = 25040,
    IDC_MB_OVERRIDES_LINE = 25041,
    IDC_MB_INNER_TABS = 25042,
    IDC_MB_START_WEB_SITE = 25043,
    IDC_MB_PRESERVE_ID = 25044,
    IDC_MB_CONTINUE_ON_ID_FAILURE = 25045,
    IDC_MB_PRESERVE_BINDINGS = 25046,
    IDC_MB_BINDINGS_LIST = 25047,
    IDC_MB_LIST_ADD = 25048,
    IDC_MB_LIST_REMOVE = 25049,
    IDC_MB_LIST_UP = 25050,
    IDC_MB_LIST_DOWN = 25051,
    IDC_MB_AUTO_CONVERSION = 25052,
    IDC_MB_EXTRA_FIND_REPLACE = 25053,
    IDC_MB_FIND_REPLACE_LIST = 25054,
    IDC_MB_START_APP_POOL = 25055,
    IDC_MB_RESTART_IIS = 25056,
};

// Whose job the tabs edit: a replication job's, or the configuration a
// distribution's sheet edits (the current edge in edge mode, else the
// core). The creating page sets one of the two.
struct ADMINCONSOLE_API MetabaseTabOwner {
    CReplicationDoc* replication = nullptr;
    CDistributionDoc* distribution = nullptr;

    conf_handle* Handle() const;
    BOOL ViewOnly() const;
    BOOL IsReplication() const { return replication != nullptr; }
};

// What every metabase tab has: its owner, the view-only flag taken from
// it, and the failure boxes titled with the tab's name.
class ADMINCONSOLE_API CMetabaseTab : public CTabPageES {
  public:
    CMetabaseTab(const ui::DialogTemplate& dialogTemplate, const char* caption);

    void SetOwner(CReplicationDoc* replication, CDistributionDoc* distribution);
    const MetabaseTabOwner& Owner() const { return m_owner; }

  protected:
    // Takes the owner's handle and view-only flag; null (an internal check
    // failure) without one.
    conf_handle* TakeHandle();
    // "Error in initializing a job properties." with the error stack, then
    // the sheet closes.
    void FailReadOrWrite();

    MetabaseTabOwner m_owner;
    const char* m_caption;
};

// The list pages' common part: a multi-column list with Add and Remove
// (and Up and Down) buttons that follow it.
class ADMINCONSOLE_API CMetabaseListTab : public CMetabaseTab {
  public:
    CMetabaseListTab(const ui::DialogTemplate& dialogTemplate, const char* caption, int checkId,
                     bool upDown);

    void DoDataExchange(ui::DataExchange& dx) override;
    void EnablePage(BOOL enable) override;

    CSortListCtrl m_list;
    CButtonST m_add;
    CButtonST m_remove;
    CButtonST m_up;
    CButtonST m_down;

  protected:
    // Columns, buttons and list styles.
    void InitDlg(const wchar_t* const* columns, int count, unsigned addedStyles,
                 const CString& itemName);
    void FillRows(const MetabaseRows& rows);
    // The rows as shown, empty ones removed first.
    MetabaseRows ReadRows();
    // The list with its buttons follows `listEnabled` unless view-only.
    void ApplyListEnabling(BOOL listEnabled);
    virtual void ApplyEnabling() = 0;

  private:
    int m_check_id;
    bool m_up_down;
};

class ADMINCONSOLE_API CTabWebSiteGeneral : public CMetabaseTab {
  public:
    CTabWebSiteGeneral();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL SavePage() override;
    void EnablePage(BOOL enable) override;
    void ApplyEnabling();

    WebSiteGeneralValues m_values;
};

// What the server bindings tab and the SSL bindings tab share: the
// bindings list with its Preserve check box, read from and written to the
// job's keys of the one or the other kind.
class ADMINCONSOLE_API CBindingsTab : public CMetabaseListTab {
  public:
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL ValidatePage() override;
    BOOL SavePage() override;

    BindingsValues m_values;

  protected:
    // `ssl`: the SSL bindings; `columns`, `count` and `itemName` name the
    // list's columns and its rows.
    CBindingsTab(const ui::DialogTemplate& dialogTemplate, const char* caption, bool ssl,
                 const wchar_t* const* columns, int count, const char* itemName,
                 const char* traceName);
    // The rows as shown are checked, with the tab's own boxes.
    virtual BOOL CheckRows() = 0;
    void ApplyEnabling() override;

  private:
    bool m_ssl;
    const wchar_t* const* m_columns;
    int m_column_count;
    const char* m_item_name;
    const char* m_trace_name;
};

class ADMINCONSOLE_API CTabWebsiteServerBindings : public CBindingsTab {
  public:
    CTabWebsiteServerBindings();

    BOOL SetServerBindings(const MetabaseRows& rows);
    BOOL GetServerBindings(MetabaseRows& rows);
    BOOL CheckServerBindings();

  protected:
    BOOL CheckRows() override { return CheckServerBindings(); }
};

class ADMINCONSOLE_API CTabSSLBindings : public CBindingsTab {
  public:
    CTabSSLBindings();

    BOOL SetSSLBindings(const MetabaseRows& rows);
    BOOL GetSSLBindings(MetabaseRows& rows);
    BOOL CheckSSLBindings();

  protected:
    BOOL CheckRows() override { return CheckSSLBindings(); }
};

class ADMINCONSOLE_API CTabFindReplace : public CMetabaseListTab {
  public:
    // Set for a virtual directory (its own four keys), clear for a web site.
    explicit CTabFindReplace(BOOL virtualDirectory);
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL SavePage() override;

    BOOL SetFindReplace(const MetabaseRows& rows);
    BOOL GetFindReplace(MetabaseRows& rows);

    BOOL m_virtual_directory;
    FindReplaceValues m_values;

  protected:
    void ApplyEnabling() override;
};

class ADMINCONSOLE_API CTabAppPool : public CMetabaseTab {
  public:
    CTabAppPool();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL SavePage() override;

    AppPoolValues m_values;
};

// The web site's four tabs.
class ADMINCONSOLE_API CTabWebSite : public CMetabaseTab {
  public:
    CTabWebSite();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL ValidatePage() override;
    BOOL SavePage() override;
    void EnablePage(BOOL enable) override;

    CTabCtrlES m_tab;
    CTabWebSiteGeneral m_TabGeneral;
    CTabWebsiteServerBindings m_TabServerBindings;
    CTabSSLBindings m_TabSSLBindings;
    CTabFindReplace m_TabFindReplace{FALSE};
};

// The virtual directory's one tab.
class ADMINCONSOLE_API CTabVirtualDirectory : public CMetabaseTab {
  public:
    CTabVirtualDirectory();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL ValidatePage() override;
    BOOL SavePage() override;
    void EnablePage(BOOL enable) override;

    CTabCtrlES m_tab;
    CTabFindReplace m_TabFindReplace{TRUE};
};
