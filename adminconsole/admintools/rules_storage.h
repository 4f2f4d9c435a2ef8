// The host side of the Rules tab: the local copies of a host's rule files
// and their host names (kept for the life of the page, so every save
// reuses them), the fetch of the core security file, and the install of
// new rule files: staged uploads, a generated script in the save's private
// directory, its run on the host, and its log when it fails.
#pragma once

#include <functional>
#include <string>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "keytables.h"
#include "organizer/host_save_dir.h"
#include "ui/vocabulary.h"

class HostCalls;
class wxWindow;

inline constexpr const char* kRulesTabCaption = "Rules Tab";
inline constexpr const char* kRulesListCaption = "Rules List";
// The transfer engine's registry key on our hosts and the values that name
// its rules and login files, with the files it reads without them.
inline constexpr const char* kEngineProxyKey = "SOFTWARE\\Corvalen\\GlobalInfo\\ProxyFile";
inline constexpr const char* kEngineRulesDefault = "/etc/corvalen.security";
inline constexpr const char* kEngineLoginDefault = "/etc/corvalen.login";

// What the storage needs to know of the host node.
struct RuleHostInfo {
    CString displayName;
    bool unixHost = false;
    // The node's root string: read from the host at most once, kept there.
    CString* root = nullptr;
    // The account the console is logged on to the host as (empty: not known).
    CString logonUser;
};

// Writes the local rule files from the rules: the core security file, and
// with `ruleFiles` the engine's rules and login files; FALSE after showing
// "Error in saving Rule Base" (or "Error in saving Rules Base" for a
// missing name).
ADMINCONSOLE_API BOOL WriteRuleBase(const user_pair* pairs, int count, const CString& security,
                                    const CString& engineRules, const CString& engineLogin,
                                    int ruleFiles, wxWindow* parent);

class ADMINCONSOLE_API CRuleBaseStorage {
  public:
    CRuleBaseStorage() = default;
    ~CRuleBaseStorage();
    CRuleBaseStorage(const CRuleBaseStorage&) = delete;
    CRuleBaseStorage& operator=(const CRuleBaseStorage&) = delete;

    // Fetches the host's core security file into the local copy (none
    // fetched when the host has none); FALSE after showing the failure.
    BOOL GetSecurityFileFromServer(HostCalls* host, RuleHostInfo& info, wxWindow* parent);
    // The transfer engine's host files, staging names and local names.
    BOOL GetCorvalenFilesFromServer(HostCalls& host, RuleHostInfo& info, wxWindow* parent);
    // Writes the local files from the rules (and the engine's with
    // `ruleFiles`); FALSE after showing "Error in saving Rule Base".
    BOOL WriteLocalFiles(const user_pair* pairs, int count, int ruleFiles, wxWindow* parent);
    // Uploads the local files under their staging names, writes, uploads
    // and runs the install script; FALSE after showing the failure (the
    // script's log when it came back).
    BOOL SetRuleFilesOnServer(HostCalls& host, RuleHostInfo& info, int ruleFiles, wxWindow* parent);
    BOOL CreateBatchFile(HostCalls& host, RuleHostInfo& info, int ruleFiles, wxWindow* parent);
    // The page's end: the local work files, and the host's script and log
    // when a host is given.
    void CleanUp(HostCalls* host);

    // How a long remote call runs (inline unless the page says otherwise).
    void SetRunner(std::function<void(const std::function<void()>&)> runner) {
        m_runner = std::move(runner);
    }

    CString m_local_security_file;
    CString m_local_corvalen_security_file;
    CString m_local_corvalen_login_file;
    CString m_remote_security_file;
    CString m_remote_corvalen_security_file;
    CString m_remote_corvalen_login_file;
    CString m_remote_security_staging;
    CString m_remote_corvalen_security_staging;
    CString m_remote_corvalen_login_staging;
    CString m_remote_log;
    CString m_local_log;
    CString m_local_script;
    CString m_remote_script;
    HostSaveDir m_saveDir{"rules"};

  private:
    BOOL ReadEngineFile(HostCalls& host, const char* valueName, const char* fallback,
                        CString& path);
    BOOL ShowFailureLog(HostCalls& host, const CString& executionError, wxWindow* parent);

    std::function<void(const std::function<void()>&)> m_runner;
};
