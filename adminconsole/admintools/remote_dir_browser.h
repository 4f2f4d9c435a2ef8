// The remote directory browser (template 189, "Browser"): the drives or one
// root directory of the controller, or of a satellite reached through it,
// as a tree whose directories load when they are first expanded; OK gives
// the chosen paths. The tree's rules are in core/admintools/remote_dir_model.h; this
// window shows them, asks the remote host and reports its failures. It is
// the browser behind controls/remote_dir_dialog.h's CRemoteDirDialog, whose
// factory the library installs when it is loaded.
#pragma once

#include <wx/treebase.h>

#include <map>
#include <memory>
#include <vector>

#include "baselib/conf.h"
#include "controls/remote_dir_dialog.h"
#include "core/admintools/remote_dir_model.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"
#include "ui/vocabulary.h"

class CCommunication;
class CMSTreeCtrl;
class CSystemImageList;
class wxTreeEvent;
class wxTreeItemId;
struct nodelink_session;

enum RemoteDirDialogId : int {
    IDD_REMOTE_DIR_DIALOG = 189,
    IDC_REMOTE_DIR_TREE = 1119,
    IDI_REMOTE_BROWSER = 1014,
};

// A drive as the remote host reports it.
struct RemoteDrive {
    CString name;
    CString fileSystem;
    CString volume;
};

// What the browser asks of the remote host; the console's own goes through
// the client library, tests put a host of their own in place.
class ADMINCONSOLE_API RemoteBrowseHost : public RemoteTreeSource {
  public:
    // The host's platform: TRUE for Windows; its separator.
    virtual BOOL IsWindows() = 0;
    virtual CString Separator() = 0;
    virtual CString HostName() = 0;
    virtual BOOL Drives(std::vector<RemoteDrive>& drives) = 0;
    virtual BOOL DirectoryExists(const CString& path, BOOL& exists) = 0;
};

class ADMINCONSOLE_API CRemoteDirBrowser : public ui::Dialog, public CRemoteDirDialog {
  public:
    explicit CRemoteDirBrowser(wxWindow* parent = nullptr);
    ~CRemoteDirBrowser() override;

    // Opens the satellite session of a job (values not given come from the
    // configuration) and keeps it for the browse; FALSE after reporting a
    // failure, or when the operator cancelled the credentials.
    BOOL SetSatelliteSession(conf_handle* cf, const char* host, const char* domain,
                             const char* password, const char* user, BOOL useSsl, int port);
    nodelink_session* GetSatelliteSession() const { return m_sat_session; }
    conf_handle* GetSatelliteCF() const { return m_sat_cf; }

    // The editable lists' interface.
    BOOL SetSatelliteSession(CConfHandleObject* jobConfig) override;
    int DoModal() override { return ui::Dialog::DoModal(); }
    // Empties both arrays and copies the chosen paths and their kinds.
    void GetSelectedItems(CStringArray& paths, std::vector<int>& kinds) override;
    CString GetBrowseRootPath() const override { return m_rootDirectory; }

    // Tests browse a host of their own instead of the client library's.
    void SetBrowseHost(std::unique_ptr<RemoteBrowseHost> host) { m_host = std::move(host); }

    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnItemExpanding(wxTreeEvent& event);
    void OnDblClick(wxMouseEvent& event);
    void OnTreeKeyDown(wxTreeEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnUpdateOK(wxUpdateUIEvent& event);

    // The tree item of a model item, and back.
    wxTreeItemId ItemOf(int modelItem) const;
    int ModelItemOf(const wxTreeItemId& item) const;
    const RemoteDirModel* Model() const { return m_model.get(); }

    CCommunication* m_communication = nullptr;
    nodelink_session* m_session = nullptr;
    nodelink_session* m_sat_session = nullptr;
    conf_handle* m_sat_cf = nullptr;
    CString m_result;
    CString m_initial_path;
    std::vector<int> m_kinds;
    std::vector<CString> m_paths;
    // m_title, m_flags (4 at construction) and m_rootDirectory (the root
    // shown under REMOTE_BROWSE_FROM_ROOT) are the interface's.
    CString m_separator;
    int m_is_unix = 0;
    int m_is_windows = 0;
    CMSTreeCtrl* m_tree = nullptr;  // made by the first data exchange, owned by the window

  private:
    BOOL Start();
    BOOL SatellitePlatform();
    BOOL AskSatelliteCredentials();
    BOOL AddTopItems();
    // The model's children of the item shown under its tree item.
    void ShowChildren(int modelItem);
    int AddTreeItem(int modelItem, const wxTreeItemId& parent);
    void ExpandShown(int modelItem);

    std::unique_ptr<RemoteBrowseHost> m_host;
    std::unique_ptr<RemoteDirModel> m_model;
    std::unique_ptr<CSystemImageList> m_images;  // the shared pictures, kept while shown
    bool m_owns_sat_cf = false;
    // The buttons' distance from the bottom-right corner and the tree's
    // margin, as the template places them.
    void KeepLayout();
    bool m_layoutKept = false;
    wxPoint m_okFromCorner;
    wxPoint m_cancelFromCorner;
    wxSize m_treeMargin;
    std::vector<wxTreeItemId> m_treeItems;  // by model item
    std::map<void*, int> m_modelItems;      // by tree item

    wxDECLARE_EVENT_TABLE();
};
