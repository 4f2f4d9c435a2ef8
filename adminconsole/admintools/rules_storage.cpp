#include "admintools/rules_storage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/admintools/rule_install_script.h"
#include "core/organizer/host_file_names.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "organizer/host_calls.h"
#include "shell/check_error.h"
#include "shell/local_files.h"

#define GUI_ASSERT_CAPTION "Rules Tab"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr const char* kSaveFilesText = "Error in saving Rule Base files";
constexpr const char* kWorkDirText = "Error in retrieving remote working directory";
constexpr const char* kEngineLocationText =
    "Failed to retrieve user definition settings file location.\n";
constexpr const char* kWindowsEngineKey =
    "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion\\Binaries Directory";

std::string Utf8(const CString& text) {
    CStringToUTF8 bytes(text);
    return bytes.c_str() != nullptr ? std::string(bytes.c_str()) : std::string();
}

void Show(wxWindow* parent, const CString& text, bool withStack,
          const char* caption = kRulesTabCaption) {
    CheckError(parent, text, caption, withStack ? TRUE : FALSE, kErrorBox, FALSE);
}

BOOL UniqueLocal(CString& name, const char* pattern, const CString& displayName) {
    if (!name.empty()) return TRUE;
    return GuiUniqueName(name, CString::Format(pattern, FileNamePart(displayName)), TRUE);
}

bool MissingName(const CString& name) {
    return name.empty();
}

}  // namespace

CRuleBaseStorage::~CRuleBaseStorage() = default;

BOOL CRuleBaseStorage::GetSecurityFileFromServer(HostCalls* host, RuleHostInfo& info,
                                                 wxWindow* parent) {
    if (host == nullptr || info.root == nullptr) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_RET", "host != nullptr", kRulesTabCaption);
        return FALSE;
    }
    if (m_remote_security_file.empty()) {
        const char* name = keytables_get_security_file_name();
        if (name == nullptr) {
            Show(parent, CString(), true);
            return FALSE;
        }
        CString mapped;
        if (!host->MapPath(CStringU(name), mapped, *info.root)) {
            Show(parent, "Failed to retrieve security settings file location.\n", true);
            return FALSE;
        }
        m_remote_security_file = mapped;
        m_remote_security_staging = mapped + kRuleStagingSuffix;
        new_dbg_str(kConsoleTraceMask,
                    "CAdminNodePropPage_Rules::GetSecurityFileFromServer():: result path is "
                    "[%s]\n",
                    Utf8(mapped).c_str());
    }
    int exists = 0;
    if (host->FileExist(Utf8(m_remote_security_file), &exists) != 1) {
        Show(parent, "Error in retrieving security properties (client-server issue)\n", true);
        return FALSE;
    }
    if (!UniqueLocal(m_local_security_file, "__em_node_rules_local_vx_security_%s.cf",
                     info.displayName))
        return FALSE;
    if (exists && host->GetFile(Utf8(m_remote_security_file), Utf8(m_local_security_file)) != 1) {
        Show(parent, "Failed to retrieve security file from controller.\n", true);
        return FALSE;
    }
    if (!exists) GuiDeletePlainFile(m_local_security_file);
    return TRUE;
}

BOOL CRuleBaseStorage::ReadEngineFile(HostCalls& host, const char* valueName, const char* fallback,
                                      CString& path) {
    if (!path.empty()) return TRUE;
    std::string value;
    // A value the host cannot give, or an empty one: the engine's own
    // default file.
    if (host.GetRegistryValue(std::string(kEngineProxyKey) + "\\" + valueName, value) != 1 ||
        value.empty()) {
        err_clear_error_stack();
        value = fallback;
    }
    path = CStringU(value.c_str());
    return TRUE;
}

BOOL CRuleBaseStorage::GetCorvalenFilesFromServer(HostCalls& host, RuleHostInfo& info,
                                                  wxWindow* parent) {
    if (info.unixHost) {
        // The engine reads the files its registry values name.
        ReadEngineFile(host, "ProxyFileName", kEngineRulesDefault, m_remote_corvalen_security_file);
        ReadEngineFile(host, "LoginFileName", kEngineLoginDefault, m_remote_corvalen_login_file);
    } else if (m_remote_corvalen_security_file.empty() || m_remote_corvalen_login_file.empty()) {
        std::string directory;
        if (host.GetRegistryValue(kWindowsEngineKey, directory) != 1 || directory.empty()) {
            Show(parent, kEngineLocationText, true);
            return FALSE;
        }
        CString dir = CStringU(directory.c_str());
        if (!dir.EndsWith("\\")) dir += "\\";
        if (m_remote_corvalen_security_file.empty())
            m_remote_corvalen_security_file = dir + "corvalen.security";
        if (m_remote_corvalen_login_file.empty())
            m_remote_corvalen_login_file = dir + "corvalen.login";
    }
    m_remote_corvalen_security_staging = m_remote_corvalen_security_file + kRuleStagingSuffix;
    m_remote_corvalen_login_staging = m_remote_corvalen_login_file + kRuleStagingSuffix;
    return UniqueLocal(m_local_corvalen_security_file,
                       "__em_node_rules_local_corvalen_security_%s.cf", info.displayName) &&
           UniqueLocal(m_local_corvalen_login_file, "__em_node_rules_local_corvalen_login_%s.cf",
                       info.displayName);
}

BOOL WriteRuleBase(const user_pair* pairs, int count, const CString& security,
                   const CString& engineRules, const CString& engineLogin, int ruleFiles,
                   wxWindow* parent) {
    if (security.empty() || (ruleFiles && (engineRules.empty() || engineLogin.empty()))) {
        err_set_error(ERR_GEN_PARAMS, "CRulesListCtrl::Apply",
                      "vx_security, corvalen security, corvalen login");
        Show(parent, "Error in saving Rules Base", true, kRulesListCaption);
        return FALSE;
    }
    std::string login = Utf8(engineLogin);
    std::string rules = Utf8(engineRules);
    std::string core = Utf8(security);
    if (!vu_em_set_pairs(pairs, count, login.c_str(), rules.c_str(), core.c_str(), ruleFiles)) {
        Show(parent, "Error in saving Rule Base", true, kRulesListCaption);
        return FALSE;
    }
    return TRUE;
}

BOOL CRuleBaseStorage::WriteLocalFiles(const user_pair* pairs, int count, int ruleFiles,
                                       wxWindow* parent) {
    return WriteRuleBase(pairs, count, m_local_security_file, m_local_corvalen_security_file,
                         m_local_corvalen_login_file, ruleFiles, parent);
}

BOOL CRuleBaseStorage::SetRuleFilesOnServer(HostCalls& host, RuleHostInfo& info, int ruleFiles,
                                            wxWindow* parent) {
    // Who may replace the host's rule files is the host's decision: the
    // script runs with the connected user's rights and the files are
    // root's on our hosts, so another user's install fails in the script
    // and the previous files stay. (The page offers such an account no
    // change: HostFilesNeedRoot. An install from elsewhere still meets the
    // host's refusal.)
    bool missing = MissingName(m_local_security_file) || MissingName(m_remote_security_file);
    if (ruleFiles) {
        missing = missing || MissingName(m_local_corvalen_security_file) ||
                  MissingName(m_local_corvalen_login_file) ||
                  MissingName(m_remote_corvalen_security_file) ||
                  MissingName(m_remote_corvalen_login_file);
    }
    if (missing) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT", "rule file names", kRulesTabCaption);
        err_add_error(ERR_GEN_PARAMS, "CAdminNodePropPage_Rules::SetRuleFilesOnServer",
                      "Rule Files");
        Show(parent, kSaveFilesText, true);
        return FALSE;
    }
    struct Upload {
        const CString& local;
        const CString& staging;
        const CString& live;
        bool used;
    };
    const Upload uploads[] = {
        {m_local_security_file, m_remote_security_staging, m_remote_security_file, true},
        {m_local_corvalen_security_file, m_remote_corvalen_security_staging,
         m_remote_corvalen_security_file, ruleFiles != 0},
        {m_local_corvalen_login_file, m_remote_corvalen_login_staging, m_remote_corvalen_login_file,
         ruleFiles != 0},
    };
    for (const Upload& upload : uploads) {
        if (!upload.used || !GuiFileExist(upload.local)) continue;
        if (host.PutFile(Utf8(upload.local), Utf8(upload.staging)) != 1) {
            Show(parent, CString::Format("Error in saving Rule Base file [%s]", upload.live), true);
            return FALSE;
        }
    }
    if (!m_saveDir.ComputeName(host, info.displayName, *info.root, info.unixHost) ||
        !m_saveDir.Make(host)) {
        Show(parent, kWorkDirText, true);
        return FALSE;
    }
    auto finish = [&](BOOL result) {
        m_saveDir.Remove(host);
        return result;
    };
    if (!CreateBatchFile(host, info, ruleFiles, parent)) return finish(FALSE);
    if (m_local_log.empty() || m_remote_log.empty()) {
        if (!UniqueLocal(m_local_log, "__em_execute_local_log_rule_%s.cf", info.displayName))
            return finish(FALSE);
        m_remote_log =
            m_saveDir.Path() + (info.unixHost ? "/" : "\\") +
            CString::Format("__em_execute_remote_log_rule_%s.cf", FileNamePart(info.displayName));
    }
    std::string image = Utf8(m_remote_script);
    std::string parameters;
    if (info.unixHost) {
        // The shell reads the script: no uploaded file needs an execute bit.
        // The host splits parameters by the shell's word rules.
        parameters = ShellQuote(image);
        image = "/bin/sh";
    }
    new_dbg_str(kConsoleTraceMask, "executing %s\n", Utf8(m_remote_script).c_str());
    int ran = 0;
    std::function<void()> call = [&] {
        ran = host.Execute(image, parameters, Utf8(m_remote_log), Utf8(m_local_log));
    };
    if (m_runner)
        m_runner(call);
    else
        call();
    if (ran) return finish(TRUE);
    CString executionError = CStringU(err_get_error_msg());
    ShowFailureLog(host, executionError, parent);
    return finish(FALSE);
}

BOOL CRuleBaseStorage::ShowFailureLog(HostCalls& host, const CString& executionError,
                                      wxWindow* parent) {
    int exists = 0;
    if (host.FileExist(Utf8(m_remote_log), &exists) != 1) {
        Show(parent,
             CString::Format("Error in checking execution failure reason in log.\n%s\nExecution "
                             "error: %s\n",
                             CString(CStringU(err_get_error_msg())), executionError),
             false);
        host.DeleteFile(Utf8(m_remote_log));
        return FALSE;
    }
    if (!exists) return FALSE;
    GuiDeletePlainFile(m_local_log);
    if (host.GetFile(Utf8(m_remote_log), Utf8(m_local_log)) != 1) {
        Show(parent,
             CString::Format("Error in receiving execution failure reason.\nExecution error: %s\n",
                             executionError),
             true);
        host.DeleteFile(Utf8(m_remote_log));
        return FALSE;
    }
    host.DeleteFile(Utf8(m_remote_log));
    if (!CheckErrorStreamToMessageBox(parent, "Error in saving Rule Base", kRulesTabCaption,
                                      m_local_log, kErrorBox)) {
        Show(parent, CString::Format("Error in saving Rule Base.\n%s\n", executionError), false);
    }
    return FALSE;
}

BOOL CRuleBaseStorage::CreateBatchFile(HostCalls& host, RuleHostInfo& info, int ruleFiles,
                                       wxWindow* parent) {
    auto refuse = [&] {
        Show(parent, kSaveFilesText, true);
        return FALSE;
    };
    bool missing = m_remote_security_file.empty() || m_remote_security_staging.empty();
    if (ruleFiles) {
        missing = missing || m_remote_corvalen_security_file.empty() ||
                  m_remote_corvalen_login_file.empty() ||
                  m_remote_corvalen_security_staging.empty() ||
                  m_remote_corvalen_login_staging.empty();
    }
    if (missing) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT", "rule file names", kRulesTabCaption);
        err_add_error(ERR_GEN_PARAMS, "CAdminNodePropPage_Rules::CreateBatchFile", "Rule Files");
        return refuse();
    }
    if (m_local_script.empty() &&
        !UniqueLocal(m_local_script, "__em_node_rules_local_bat_%s.cf", info.displayName))
        return FALSE;
    // The script lies in the save's private directory, which only the
    // connected user can write.
    m_remote_script =
        m_saveDir.Path() + (info.unixHost ? "/" : "\\") +
        CString::Format("__em_node_rules_remote_bat_%s%s", FileNamePart(info.displayName),
                        GetScriptExtension(info.unixHost ? TRUE : FALSE));
    CString work;
    if (!host.MapPath(CStringU(keytables_get_temp_dir()), work, *info.root)) {
        Show(parent, kWorkDirText, true);
        return FALSE;
    }
    RuleScriptValues values;
    values.security = Utf8(m_remote_security_file);
    values.securityStaging = Utf8(m_remote_security_staging);
    values.engineRules = Utf8(m_remote_corvalen_security_file);
    values.engineLogin = Utf8(m_remote_corvalen_login_file);
    values.engineRulesStaging = Utf8(m_remote_corvalen_security_staging);
    values.engineLoginStaging = Utf8(m_remote_corvalen_login_staging);
    values.workingDirectory = Utf8(work);
    // The engine's files are the ones the host names (read again here, so
    // a name changed in between is refused rather than written over).
    CString engineRules, engineLogin;
    if (ruleFiles && info.unixHost) {
        ReadEngineFile(host, "ProxyFileName", kEngineRulesDefault, engineRules);
        ReadEngineFile(host, "LoginFileName", kEngineLoginDefault, engineLogin);
    } else {
        engineRules = m_remote_corvalen_security_file;
        engineLogin = m_remote_corvalen_login_file;
    }
    if (!CheckRuleScriptValues(values, ruleFiles != 0, Utf8(*info.root), Utf8(engineRules),
                               Utf8(engineLogin), info.unixHost))
        return refuse();
    std::string text = info.unixHost ? BuildRuleShellScript(values, ruleFiles != 0)
                                     : BuildRuleBatchFile(values, ruleFiles != 0);
    std::string local = Utf8(m_local_script);
    FILE* file = std::fopen(local.c_str(), "wb");
    if (file == nullptr) {
        int error = errno;
        err_set_error(ERR_SYS_ERRMSG, std::strerror(error));
        Show(parent,
             CString::Format("Failed to open file <%s>\n%s", m_local_script,
                             CString(CStringU(std::strerror(error)))),
             true);
        return FALSE;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    written = std::fclose(file) == 0 && written;
    if (!written) {
        int error = errno;
        err_set_error(ERR_SYS_ERRMSG, std::strerror(error));
        Show(parent,
             CString::Format("Failed to open file <%s>\n%s", m_local_script,
                             CString(CStringU(std::strerror(error)))),
             true);
        return FALSE;
    }
    if (host.PutFile(local, Utf8(m_remote_script)) != 1) {
        Show(parent, CString::Format("Error in saving Rule Base by file [%s]", m_remote_script),
             true);
        return FALSE;
    }
    return TRUE;
}

void CRuleBaseStorage::CleanUp(HostCalls* host) {
    for (const CString* name : {&m_local_security_file, &m_local_corvalen_security_file,
                                &m_local_corvalen_login_file, &m_local_log, &m_local_script}) {
        if (!name->empty()) GuiDeletePlainFile(*name);
    }
    if (host == nullptr) return;
    if (!m_remote_log.empty()) host->DeleteFile(Utf8(m_remote_log));
    if (!m_remote_script.empty()) host->DeleteFile(Utf8(m_remote_script));
}
