// CAdminNodePropPage_Hosts: the "Hosts" page of a controller's property
// sheet. It shows and edits the controller's host list (its hosts file):
// new, rename, remove, reorder, import, export, and saves the whole list
// back as the host's hosts file.
#pragma once

#include <vector>

#include "organizer/node_page.h"

class wxListCtrl;
class wxListEvent;
class wxKeyEvent;

enum HostsPageControlId : int {
    IDC_HOSTS_LIST = 1401,
    IDC_HOSTS_NEW,
    IDC_HOSTS_REMOVE,
    IDC_HOSTS_RENAME,
    IDC_HOSTS_UP,
    IDC_HOSTS_DOWN,
    IDC_HOSTS_IMPORT,
    IDC_HOSTS_EXPORT,
    IDC_HOSTS_SAVE,
    IDC_HOSTS_UNDO,
};

inline constexpr const char* kHostsCaption = "Host List Tab";
// The heading of the list's one column.
inline constexpr const char* kHostsColumnTitle = "Host Name";

// Which of the page's buttons are enabled, from the list's state.
struct HostsButtonStates {
    bool rename, remove, up, down, exportList, save;
};
ADMINCONSOLE_API HostsButtonStates HostsButtons(int selected, int count, int firstSelected,
                                                bool modified);

class ADMINCONSOLE_API CAdminNodePropPage_Hosts : public CAdminNodePage {
  public:
    CAdminNodePropPage_Hosts();

    BOOL GetHostsFromServer();
    void ArrayToListCtrl();
    BOOL OnButtonHostsSave();
    void OnEdgeUp();
    void OnEdgeDown();
    int InsertHost(int index, const CString& name);
    bool IsHostInList(int skip, const CString& name) const;
    int OnSavePrompt(unsigned style) override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override { return KillActiveWithPrompt(); }

    // For the page's commands and its tests.
    void OnNewHost();
    void OnRemove();
    void OnRename();
    void OnImport();
    void OnExport();
    void OnUndoAll();
    // Reads import files as the Import dialog's choice would.
    void ImportFiles(const wxArrayString& paths);
    BOOL ExportTo(const CString& path);
    std::vector<CString> ListNames() const;
    wxListCtrl* GetList() const { return m_list; }
    BOOL IsModified() const { return m_modified; }
    const std::vector<CString>& LoadedNames() const { return m_loaded; }

  private:
    void Move(bool up);
    void UpdateButtons();
    void OnEndLabelEdit(wxListEvent& event);
    void OnListKey(wxKeyEvent& event);
    int SelectedCount() const;
    int FirstSelected() const;

    BOOL m_modified = FALSE;
    wxListCtrl* m_list = nullptr;
    std::vector<CString> m_loaded;
};
