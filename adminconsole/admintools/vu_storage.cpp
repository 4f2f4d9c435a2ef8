#include "admintools/vu_storage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/path_names.h"
#include "core/admintools/virtual_user_rules.h"
#include "core/organizer/host_file_names.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "organizer/host_calls.h"
#include "shell/check_error.h"
#include "shell/connection_defaults.h"
#include "shell/local_files.h"

#define GUI_ASSERT_CAPTION "User Definition Tab"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr const char* kLocationText =
    "Failed to retrieve user definition settings file location.\n";
constexpr const char* kSaveFailedText = "Error in saving Users Definition list\n";
constexpr const char* kEngineKey =
    "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion\\Binaries Directory";

std::string Utf8(const CString& text) {
    CStringToUTF8 bytes(text);
    return bytes.c_str() != nullptr ? std::string(bytes.c_str()) : std::string();
}

void Show(wxWindow* parent, const CString& text, bool withStack) {
    CheckError(parent, text, kVuCaption, withStack ? TRUE : FALSE, kErrorBox, FALSE);
}

CString BaseName(const char* path) {
    // A file of this installation: "\" is a byte of its name.
    return CStringU(
        std::string(vx::names::last_element(path != nullptr ? path : "", vx::names::Form::kUnix))
            .c_str());
}

}  // namespace

CVirtualUsersStorage::CVirtualUsersStorage() = default;

CVirtualUsersStorage::~CVirtualUsersStorage() {
    FreeList();
}

void CVirtualUsersStorage::FreeList() {
    if (m_UserProfile != nullptr && !m_borrowed) vu_free_users_list(m_UserProfile);
    m_UserProfile = nullptr;
    m_count = 0;
    m_borrowed = false;
}

void CVirtualUsersStorage::SetList(valid_user* list, int count) {
    FreeList();
    m_UserProfile = list;
    m_count = count;
}

void CVirtualUsersStorage::ChangeUsers(valid_user* list, int count) {
    FreeList();
    m_UserProfile = list;
    m_count = count;
    m_borrowed = true;
}

void CVirtualUsersStorage::ReturnUsers() {
    if (!m_borrowed) return;
    m_UserProfile = nullptr;
    m_count = 0;
    m_borrowed = false;
}

BOOL CVirtualUsersStorage::MapFile(HostCalls& host, const char* consoleName, CString& hostName,
                                   CString& root) {
    if (!hostName.empty()) return TRUE;
    CString mapped;
    if (!host.MapPath(CStringU(consoleName != nullptr ? consoleName : ""), mapped, root))
        return FALSE;
    hostName = mapped;
    return TRUE;
}

BOOL CVirtualUsersStorage::ComputePasswordNames(HostCalls& host, VuHostInfo& info) {
    return MapFile(host, keytables_get_password_file_name(), m_server_password_file, *info.root) &&
           MapFile(host, keytables_get_password_temp_file_name(), m_server_password_file_temp,
                   *info.root);
}

BOOL CVirtualUsersStorage::ComputeEngineNames(HostCalls& host, VuHostInfo& info) {
    if (!m_server_password_file_cv.empty() && !m_server_password_file_temp_cv.empty()) return TRUE;
    if (info.linuxHost) {
        // Our hosts keep the engine's files in its own "Binaries Directory".
        std::string directory;
        if (host.GetRegistryValue(kEngineKey, directory) != 1 || directory.empty()) return FALSE;
        CString dir = CStringU(directory.c_str());
        if (!dir.EndsWith("/")) dir += "/";
        m_server_password_file_cv = dir + BaseName(keytables_get_cv_password_file_name());
        m_server_password_file_temp_cv = dir + BaseName(keytables_get_cv_password_temp_file_name());
        return TRUE;
    }
    CString finalPath = VuFinalPath(*info.root, info.unixHost, info.engineFlag);
    return MapFile(host, keytables_get_cv_password_file_name(), m_server_password_file_cv,
                   finalPath) &&
           MapFile(host, keytables_get_cv_password_temp_file_name(), m_server_password_file_temp_cv,
                   finalPath);
}

int CVirtualUsersStorage::Exists(HostCalls& host, const CString& name, int& exists) {
    exists = 0;
    return host.FileExist(Utf8(name), &exists);
}

BOOL CVirtualUsersStorage::GetServerPasswordFile(HostCalls* host, VuHostInfo& info,
                                                 wxWindow* parent) {
    if (host == nullptr || info.root == nullptr) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_RET", "host != nullptr", kVuCaption);
        return FALSE;
    }
    if (!MapFile(*host, keytables_get_password_file_name(), m_server_password_file, *info.root)) {
        Show(parent, kLocationText, true);
        new_dbg_str(kConsoleTraceMask, "%s", err_get_error_msg());
        return FALSE;
    }
    int exists = 0;
    if (Exists(*host, m_server_password_file, exists) != 1) {
        Show(parent, "Error in retrieving user definition properties (client-server issue)\n",
             true);
        return FALSE;
    }
    if (!exists) {
        new_dbg_str(kConsoleTraceMask,
                    "CAdminNodePropPage_VU::GetServerPasswordFile() file not found (%s)\n",
                    Utf8(m_server_password_file).c_str());
        return TRUE;
    }
    if (node_conf_file.empty() &&
        !GuiUniqueName(node_conf_file,
                       CString::Format("__em_node_vu_%s.cf", FileNamePart(info.displayName)), TRUE))
        return FALSE;
    if (host->GetFile(Utf8(m_server_password_file), Utf8(node_conf_file)) != 1) {
        Show(parent, "Failed to retrieve user definition file from controller.\n", true);
        GuiDeletePlainFile(node_conf_file);
        return FALSE;
    }
    // The copy holds the host's passwords: private while it is read, gone
    // once the list holds them. The name stays, as the page's sign that
    // the host has a password file.
    chmod(Utf8(node_conf_file).c_str(), 0600);
    FreeList();
    valid_user* list = nullptr;
    int count = 0;
    int read = vu_em_get_users(&list, &count, Utf8(node_conf_file).c_str(),
                               VuByteOrderFlag(info.unixHost, info.platform));
    GuiDeletePlainFile(node_conf_file);
    if (!read) {
        Show(parent, "Error in retrieving users from users configuration file.", true);
        return FALSE;
    }
    SetList(list, count);
    return TRUE;
}

BOOL CVirtualUsersStorage::DeleteWorkFile(HostCalls& host, const CString& name, const char* askText,
                                          const char* deleteText, wxWindow* parent) {
    int exists = 0;
    if (Exists(host, name, exists) != 1) {
        Show(parent, askText, true);
        return FALSE;
    }
    if (exists && host.DeleteFile(Utf8(name)) != 1) {
        Show(parent, CString::Format(deleteText, name), true);
        return FALSE;
    }
    return TRUE;
}

BOOL CVirtualUsersStorage::ComputeLogNames(VuHostInfo& info, wxWindow* parent) {
    if (!m_localLog.empty() && !m_remoteLog.empty()) return TRUE;
    CString part = FileNamePart(info.displayName);
    CString local;
    if (!GuiUniqueName(local, CString::Format("em_execute_local_log_vu_%s.cf", part), TRUE))
        return FALSE;
    // The tool's log on the host lies in the save's private directory: it
    // exists on the host whatever the console's own directories are, and
    // goes with the directory.
    if (m_saveDir.Path().empty()) {
        Show(parent, "Failed to retrieve remote log path.\n", true);
        GuiDeletePlainFile(local);
        return FALSE;
    }
    m_localLog = local;
    m_remoteLog = m_saveDir.FilePath(CString::Format("em_execute_remote_log_vu_%s.cf", part));
    return TRUE;
}

BOOL CVirtualUsersStorage::BuildLines(VuHostInfo& info, std::vector<std::string>& lines,
                                      std::vector<CString>& valuePaths, wxWindow* parent) {
    int values = 0;
    for (int i = 0; i < m_count; ++i) {
        const valid_user& entry = m_UserProfile[i];
        CString valuePath;
        if (entry.password[0] != '\0') valuePath = m_saveDir.ValuePath(++values);
        std::string line;
        switch (BuildCredstoreAddLine(entry, "@" + Utf8(valuePath), info.unixHost, line)) {
            case VuLine::kOk:
                break;
            case VuLine::kWrapFailed:
                GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_RET", "str_wrap_for_cli",
                                kVuCaption);
                return FALSE;
            case VuLine::kTooLong:
                err_set_error(
                    kGuiTextMessage,
                    CStringToUTF8(CString::Format("The command line of user [%s] is longer than "
                                                  "%d bytes.",
                                                  CString(CStringU(entry.user_name)),
                                                  static_cast<int>(kVuCommandLineMax)))
                        .c_str());
                Show(parent, kSaveFailedText, true);
                return FALSE;
        }
        lines.push_back(line);
        valuePaths.push_back(valuePath);
    }
    return TRUE;
}

BOOL CVirtualUsersStorage::RunEntry(HostCalls& host, const valid_user& entry,
                                    const std::string& line, const CString& valuePath, bool& shown,
                                    bool& endNow, wxWindow* parent) {
    if (!valuePath.empty()) {
        char* enciphered = nullptr;
        if (!Encrypt(CStringU(entry.password), &enciphered)) {
            Show(parent, "Error in encrypting password", true);
            endNow = true;
            return FALSE;
        }
        std::string value = enciphered;
        explicit_bzero(enciphered, std::strlen(enciphered));
        std::free(enciphered);
        BOOL put = m_saveDir.PutValue(host, value, valuePath);
        explicit_bzero(value.data(), value.size());
        if (!put) return FALSE;
    }
    int ran = 0;
    std::function<void()> call = [&] {
        ran = host.Execute(Utf8(m_execute), line, Utf8(m_remoteLog), Utf8(m_localLog));
    };
    if (m_runner)
        m_runner(call);
    else
        call();
    if (ran == 1) return TRUE;
    CString executionError = CStringU(err_get_error_msg());
    new_dbg_str(kConsoleTraceMask, "ExecuteStorageCommand:: Error nodelink_execute() \n%s \n",
                Utf8(executionError).c_str());
    int exists = 0;
    if (Exists(host, m_remoteLog, exists) != 1) {
        DisplayString(parent,
                      CString::Format("Error in checking execution failure reason in "
                                      "log.\n%s\nExecution error: %s\n",
                                      CString(CStringU(err_get_error_msg())), executionError),
                      kVuCaption, kErrorBox);
        host.DeleteFile(Utf8(m_remoteLog));
        endNow = true;
        return FALSE;
    }
    if (!exists) return FALSE;
    GuiDeletePlainFile(m_localLog);
    if (host.GetFile(Utf8(m_remoteLog), Utf8(m_localLog)) != 1) {
        DisplayString(parent,
                      CString::Format("Error in receiving execution failure "
                                      "reason.\n%s\nExecution error: %s\n",
                                      CString(CStringU(err_get_error_msg())), executionError),
                      kVuCaption, kErrorBox);
        host.DeleteFile(Utf8(m_remoteLog));
        endNow = true;
        return FALSE;
    }
    host.DeleteFile(Utf8(m_remoteLog));
    CString heading = kSaveFailedText;
    // The host's files refused the account: say what would save them.
    if (!m_rootNote.empty()) {
        std::ifstream log(Utf8(m_localLog));
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (text.find(strerror(EACCES)) != std::string::npos) heading += m_rootNote;
    }
    CheckErrorStreamToMessageBox(parent, heading, kVuCaption, m_localLog, kErrorBox);
    shown = true;
    return FALSE;
}

BOOL CVirtualUsersStorage::PutInPlace(HostCalls& host, const CString& work, const CString& final) {
    int workExists = 0;
    if (Exists(host, work, workExists) != 1) workExists = 0;
    if (workExists) return host.RenameFile(Utf8(work), Utf8(final)) == 1;
    int finalExists = 0;
    if (Exists(host, final, finalExists) != 1) finalExists = 0;
    // No entry was written: the host keeps no users.
    if (finalExists) host.DeleteFile(Utf8(final));
    return TRUE;
}

bool VuSaveNeedsRoot(const VuHostInfo& info) {
    return HostFilesNeedRoot(info.unixHost, info.logonUser);
}

BOOL CVirtualUsersStorage::SetUsers(HostCalls* host, VuHostInfo& info, wxWindow* parent) {
    if (host == nullptr || info.root == nullptr) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_RET", "host != nullptr", kVuCaption);
        return FALSE;
    }
    if (info.version < kVuVersion) {
        Show(parent,
             CString::Format("Host [%s] does not support user definition.\nPlease contact "
                             "Vantorix Support for available upgrades.\n",
                             info.displayName),
             false);
        return FALSE;
    }
    // Who may change the host's password files is the host's decision: the
    // tool runs with the logged-on user's rights, and the files are root's
    // on our hosts, so another account's save fails in the runs below and
    // is told it needs root. (The page offers such an account no edit:
    // VuSaveNeedsRoot. A save from elsewhere still meets the host's
    // refusal, with the account it would need.)
    m_rootNote.clear();
    if (VuSaveNeedsRoot(info))
        m_rootNote = CString::Format(
            "Saving the users of host [%s] needs its root account: the host's user definition "
            "files are written with the rights of the account the console is logged on as "
            "([%s]).\nLog on to the host as root to save them.\n",
            info.displayName, info.logonUser);
    if (!ComputePasswordNames(*host, info) ||
        !m_saveDir.ComputeName(*host, info.displayName, *info.root, info.unixHost)) {
        Show(parent, kLocationText, true);
        return FALSE;
    }
    // Every line is built and checked before anything on the host changes.
    std::vector<std::string> lines;
    std::vector<CString> valuePaths;
    if (!BuildLines(info, lines, valuePaths, parent)) return FALSE;
    if (!DeleteWorkFile(*host, m_server_password_file_temp,
                        "Error in retrieving user definition password temp file (client-server "
                        "issue)\n",
                        "Error in deleting user definition password temp file [%s]", parent))
        return FALSE;
    if (m_execute.empty()) {
        CString tool = CStringU(keytables_get_common_dir());
        tool += info.unixHost ? "/credstore" : "\\credstore.exe";
        if (!MapFile(*host, Utf8(tool).c_str(), m_execute, *info.root)) {
            Show(parent, kLocationText, true);
            return FALSE;
        }
    }
    int toolExists = 0;
    if (Exists(*host, m_execute, toolExists) != 1) {
        Show(parent,
             "Error in retrieving user definition password temp file (client-server issue)\n",
             true);
        return FALSE;
    }
    if (!toolExists) {
        Show(parent,
             CString::Format("Error in saving user definition.Execution file [%s] was not found",
                             m_execute),
             false);
        return FALSE;
    }
    if (!ComputeEngineNames(*host, info)) {
        Show(parent, kLocationText, true);
        return FALSE;
    }
    if (!DeleteWorkFile(*host, m_server_password_file_temp_cv,
                        "Error in retrieving user definition cv_password temp file (client-server "
                        "issue)\n",
                        "Error in deleting user definition password temp file (CV) [%s]", parent))
        return FALSE;
    if (!ComputeLogNames(info, parent)) return FALSE;

    bool success = true;
    bool shown = false;
    if (m_count > 0 && !m_saveDir.Make(*host)) {
        Show(parent, kSaveFailedText, true);
        return FALSE;
    }
    for (int i = 0; i < m_count && success; ++i) {
        bool endNow = false;
        if (RunEntry(*host, m_UserProfile[i], lines[i], valuePaths[i], shown, endNow, parent))
            continue;
        success = false;
        if (endNow) {
            m_saveDir.Remove(*host);
            return FALSE;
        }
    }
    m_saveDir.Remove(*host);
    if (success) {
        success = PutInPlace(*host, m_server_password_file_temp, m_server_password_file) &&
                  PutInPlace(*host, m_server_password_file_temp_cv, m_server_password_file_cv);
    }
    if (!success) {
        new_dbg_str(kConsoleTraceMask, "after execute command failed\n");
        host->DeleteFile(Utf8(m_server_password_file_temp));
        host->DeleteFile(Utf8(m_server_password_file_temp_cv));
    }
    if (!success && !shown) Show(parent, kSaveFailedText, true);
    return success ? TRUE : FALSE;
}
