// CAdminNodePropPage_VU: the "User Definition" page of a host's property
// sheet. It lists the users of the host's password database (virtual users
// with a password of their own, real accounts with a stored system
// password) in a data grid, adds and edits them through CAddUpdateVirtual,
// removes them, and saves the whole list back through the host's password
// database tool (CVirtualUsersStorage).
#pragma once

#include <memory>
#include <vector>

#include "admintools/vu_storage.h"
#include "organizer/host_calls.h"
#include "organizer/node_page.h"

class CdxDBGrid;
class DxGridEvent;
class wxToolBar;

enum VuPageId : int {
    IDD_ADMIN_NODE_VU = 1011,
    IDC_VU_GRID = 1097,
    IDC_VU_TOOLBAR_PLACE = 1609,
    IDC_VU_ROOT_ONLY_NOTE = 1610,
    IDR_VU_TOOLBAR = 1004,
    ID_VU_USER_DELETE = 32901,
    ID_VU_ADD_USER = 32902,
    ID_VU_USER_UPDATE = 32903,
    ID_VU_USER_APPLY = 32904,
};

// The tool bar's string resources: a status text, a newline, a tool tip.
ADMINCONSOLE_API CString VuCommandString(int id);
// What a tool tip shows: the part after the first newline, at most
// `limit` characters; empty for an id without a string.
ADMINCONSOLE_API CString VuToolTipText(int id, size_t limit);
// The enabling rule of the tool bar's commands.
ADMINCONSOLE_API bool VuCommandEnabled(int id, int selected, bool modified, bool oldHost);

class ADMINCONSOLE_API CAdminNodePropPage_VU : public CAdminNodePage {
  public:
    CAdminNodePropPage_VU();
    ~CAdminNodePropPage_VU() override;

    BOOL GetServerPasswordFile();
    BOOL SetUsers();
    void ChangeUsers(valid_user* list, int count) { m_storage.ChangeUsers(list, count); }
    void ReturnUsers() { m_storage.ReturnUsers(); }
    CVirtualUsersStorage& Storage() { return m_storage; }

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override { return KillActiveWithPrompt(); }
    int OnSavePrompt(unsigned style) override;
    int QuerySaveChanges(unsigned style) { return OnSavePrompt(style); }

    BOOL GetList();
    void OnAddUser();
    void OnVuUserUpdate();
    void OnVuUserDelete();
    void OnVuUserApply();
    void OnOnDblClickDxdbgrid1();
    void OnOnKeyDownDxdbgrid1(short* key, int shift);
    // Whether this account may change the host's user definitions: the
    // one rule that New, Update, Remove, Save and the question at leaving
    // all follow.
    bool MaySaveUsers();
    BOOL IsCommandEnabled(int id);
    void UpdateToolBarButtons();
    CString GetRecordData(const CString& field);

    // Tests put a recording host, and what the node would say of it, in
    // place of the client library's.
    void SetHostCalls(std::unique_ptr<HostCalls> host, const VuHostInfo& info) {
        m_testHost = std::move(host);
        m_testInfo = info;
        m_rootCopy = info.root != nullptr ? *info.root : CString();
        m_testInfo.root = &m_rootCopy;
    }
    CdxDBGrid* GetGrid() const { return m_grid; }
    wxToolBar* GetToolBar() const { return m_toolBar; }
    BOOL IsModified() const { return m_modified; }

  private:
    bool CreateUserToolBar();
    void ShowRootOnlyNote();
    bool OldHost();
    HostCalls* Host();
    VuHostInfo HostInfo();
    void GetUserDomainList(std::vector<CString>& users, std::vector<CString>& domains, int& count);
    void SetNewUpdatedValues(const CString& user, const CString& password, const CString& domain,
                             bool isVirtual);
    void DeselectAllAndSelectFocused();
    void OnGridEvent(DxGridEvent& event);
    void OnCharHook(wxKeyEvent& event);
    // Runs one step against the grid; a grid failure is shown with the
    // step's message and the line, and answers false.
    template <typename Step>
    bool GridStep(const char* message, int line, Step&& step);

    CVirtualUsersStorage m_storage;
    CdxDBGrid* m_grid = nullptr;
    wxToolBar* m_toolBar = nullptr;
    BOOL m_modified = FALSE;
    std::unique_ptr<HostCalls> m_host;
    std::unique_ptr<HostCalls> m_testHost;
    CString m_rootCopy;
    VuHostInfo m_testInfo;
};
