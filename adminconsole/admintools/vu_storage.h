// The host side of the virtual users page: reading a host's password
// database into the page's user list, and rebuilding the host's password
// files (the system's and the transfer engine's) from the list by running
// the password database tool there once per user. The secrets go to the
// tool in value files of a private save directory, never on its command
// line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "keytables.h"
#include "organizer/host_save_dir.h"
#include "ui/vocabulary.h"

class HostCalls;
class wxWindow;

inline constexpr const char* kVuCaption = "User Definition Tab";
// The host version from which hosts keep user definitions.
inline constexpr double kVuVersion = 2.008;

// What the storage needs to know of the host node.
struct VuHostInfo {
    CString displayName;
    bool unixHost = false;
    // Our own Linux hosts (OS text "Linux..."): the transfer engine's files
    // lie in the host's "Binaries Directory".
    bool linuxHost = false;
    CString platform;
    // Component flag 0x20 or 0x40.
    bool engineFlag = false;
    double version = 0;
    // The node's root string: read from the host at most once, kept there.
    CString* root = nullptr;
    // The account the console is logged on to the host as (empty: not known).
    CString logonUser;
};

// Whether saving needs the host's root account that the console is not
// logged on as: a Unix host's user definition files are root's.
ADMINCONSOLE_API bool VuSaveNeedsRoot(const VuHostInfo& info);

class ADMINCONSOLE_API CVirtualUsersStorage {
  public:
    CVirtualUsersStorage();
    ~CVirtualUsersStorage();
    CVirtualUsersStorage(const CVirtualUsersStorage&) = delete;
    CVirtualUsersStorage& operator=(const CVirtualUsersStorage&) = delete;

    // Fills the list from the host's password database; TRUE without a
    // list when the host has none. `host` may be null (no session).
    BOOL GetServerPasswordFile(HostCalls* host, VuHostInfo& info, wxWindow* parent);
    // Rebuilds the host's password files from the list; TRUE when they
    // then hold exactly its entries.
    BOOL SetUsers(HostCalls* host, VuHostInfo& info, wxWindow* parent);
    // Frees the list and lends the given one; the lender takes it back
    // with ReturnUsers.
    void ChangeUsers(valid_user* list, int count);
    void ReturnUsers();

    // The list, owned (freed with vu_free_users_list).
    valid_user* Users() const { return m_UserProfile; }
    int Count() const { return m_count; }
    // Takes a new list (owned) in place of the current one.
    void SetList(valid_user* list, int count);
    void FreeList();

    // How a long remote call runs (inline unless the page says otherwise).
    void SetRunner(std::function<void(const std::function<void()>&)> runner) {
        m_runner = std::move(runner);
    }

    CString m_server_password_file;
    CString m_server_password_file_temp;
    CString m_server_password_file_cv;
    CString m_server_password_file_temp_cv;
    CString node_conf_file;
    CString m_execute;
    CString m_remoteLog;
    CString m_localLog;
    // What a save refused by the host's files adds to its message: the
    // account it would need (empty: the account is root, or not known).
    CString m_rootNote;
    HostSaveDir m_saveDir{"vu"};

  private:
    BOOL MapFile(HostCalls& host, const char* consoleName, CString& hostName, CString& root);
    BOOL ComputePasswordNames(HostCalls& host, VuHostInfo& info);
    BOOL ComputeEngineNames(HostCalls& host, VuHostInfo& info);
    BOOL ComputeLogNames(VuHostInfo& info, wxWindow* parent);
    BOOL BuildLines(VuHostInfo& info, std::vector<std::string>& lines,
                    std::vector<CString>& valuePaths, wxWindow* parent);
    BOOL DeleteWorkFile(HostCalls& host, const CString& name, const char* askText,
                        const char* deleteText, wxWindow* parent);
    // One entry's run; FALSE on a failure, with `shown` set when a message
    // was shown. `endNow` is set when the save must end at once.
    BOOL RunEntry(HostCalls& host, const valid_user& entry, const std::string& line,
                  const CString& valuePath, bool& shown, bool& endNow, wxWindow* parent);
    BOOL PutInPlace(HostCalls& host, const CString& work, const CString& final);
    int Exists(HostCalls& host, const CString& name, int& exists);

    valid_user* m_UserProfile = nullptr;
    int m_count = 0;
    // The list is another page's, lent by ChangeUsers: never freed here.
    bool m_borrowed = false;
    std::function<void(const std::function<void()>&)> m_runner;
};
