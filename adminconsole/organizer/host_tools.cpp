#include "organizer/host_tools.h"

#include <wx/filename.h>

#include <random>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/local_files.h"
#include "ui/run_blocking.h"

#define GUI_ASSERT_CAPTION "SSL Information"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr const char* kEngineKey =
    "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion\\Binaries Directory";
constexpr int kRestartService = 17;
constexpr int kRegistryTextSize = 256;

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

CString StackText() {
    return CString::FromUTF8(err_get_error_msg());
}

CString RandomName() {
    std::random_device random;
    return CString::Format("__vx_run_%08x%08x", random(), random());
}

int SetPhrase(nodelink_session* session, int component, const char* stored) {
    switch (component) {
        case kSslControllerServer:
            return nodelink_set_controller_srv_ssl_password(session, stored);
        case kSslControllerClient:
            return nodelink_set_controller_client_ssl_password(session, stored);
        case kSslSatelliteServer:
            return nodelink_set_satellite_srv_ssl_password(session, stored);
        default:
            return nodelink_set_console_client_ssl_password(session, stored);
    }
}

}  // namespace

nodelink_session* NodeSession(CTreeNode* node) {
    CCommunication* connection = node != nullptr ? node->GetConnection() : nullptr;
    return connection != nullptr ? connection->m_session : nullptr;
}

BOOL HostRunDirectory::Make() {
    Remove();
    nodelink_session* session = NodeSession(m_node);
    if (session == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "HostRunDirectory::Make", "session");
        return FALSE;
    }
    CString temp;
    if (!GetControllerKeytablesFunction(session, CString::FromUTF8(keytables_get_temp_dir()), temp,
                                        m_node->m_rootDir, 0))
        return FALSE;
    AddTrailingSeparator(temp);
    CString path = temp + RandomName();
    // No protection bit: the server makes it 0700 and refuses a name that
    // exists already.
    if (nodelink_mkdir(session, Utf8(path).c_str(), 0, 0, 0, 0) != 1) return FALSE;
    m_path = path;
    return TRUE;
}

void HostRunDirectory::Remove() {
    if (m_path.empty()) return;
    nodelink_session* session = NodeSession(m_node);
    if (session != nullptr && nodelink_rmdir(session, Utf8(m_path).c_str()) != 1)
        new_dbg_str(kConsoleTraceMask, "HostRunDirectory: [%s] not removed\n",
                    Utf8(m_path).c_str());
    m_path.clear();
}

CString HostRunDirectory::File(const CString& name) const {
    CString path = m_path;
    AddTrailingSeparator(path);
    return path + name;
}

bool NodeSslHost::ReadRegistryText(const std::string& valueName, int userHive, std::string& text) {
    nodelink_session* session = NodeSession(m_node);
    if (session == nullptr) return false;
    char value[kRegistryTextSize] = {};
    std::string key = "SOFTWARE\\Vantorix\\" + valueName;
    // A longer value fails the call: it is never cut into another phrase.
    bool ok =
        ui::RunBlocking([&] {
            return nodelink_get_reg_key_value(session, key.c_str(), value, sizeof value, userHive);
        }) == 1;
    if (ok) text = value;
    explicit_bzero(value, sizeof value);
    return ok;
}

bool NodeSslHost::PhrasesWithheld() {
    nodelink_session* session = NodeSession(m_node);
    nodelink_session_settings settings{};
    if (session == nullptr || nodelink_get_session_settings(session, &settings) != 1) return true;
    return settings.user == nullptr || std::string(settings.user) != "root";
}

bool NodeSslHost::SavePassPhrase(int component, const std::string& stored) {
    nodelink_session* nodeSession = NodeSession(m_node);
    nodelink_session_settings settings{};
    if (nodeSession == nullptr || nodelink_get_session_settings(nodeSession, &settings) != 1)
        return false;
    nodelink_init();
    // A session of its own, to the node's host with the node's logon: the
    // phrase belongs to that host and to nobody else's.
    nodelink_session* session = nodelink_allocate_session(128);
    if (session == nullptr) return false;
    bool ok = nodelink_set_session_connect_info(session, settings.node, settings.port) == 1 &&
              nodelink_set_session_credentials(session, settings.user, settings.password,
                                               settings.domain) == 1 &&
              nodelink_set_session_use_ssl(session, settings.use_ssl) == 1 &&
              SetPhrase(session, component, stored.c_str()) == 1 &&
              ui::RunBlocking([&] { return nodelink_save_ssl_pass_data(session); }) == 1;
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
    return ok;
}

double NodeSslHost::RemoteVersion() {
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    return connection != nullptr ? connection->m_remoteVersion : 0;
}

bool NodeSslHost::IsUnixHost() {
    nodelink_session* session = NodeSession(m_node);
    return session != nullptr && nodelink_is_controller_unix(session) == 1;
}

bool NodeSslHost::PrepareConfigure(std::string& phraseFile) {
    if (!m_runDir.Make()) {
        CheckError(m_parent, "Failed to make the work directory of the transfer engine's run.\n",
                   kSslInfoCaption, TRUE, kErrorBox, FALSE);
        return false;
    }
    phraseFile = Utf8(m_runDir.File("key_phrase"));
    return true;
}

bool NodeSslHost::RunConfigure(const SslConfigureRun& run, const std::string& phraseFile) {
    struct Cleanup {
        HostRunDirectory& dir;
        ~Cleanup() { dir.Remove(); }
    } cleanup{m_runDir};
    nodelink_session* session = NodeSession(m_node);
    if (session == nullptr) return false;
    CString binaries;
    if (!GetControllerRegistryKey(session, kEngineKey, binaries)) {
        CheckError(m_parent,
                   "Failed to retrieve user definition settings file location (CV temp).\n",
                   kSslInfoCaption, TRUE, kErrorBox, FALSE);
        return false;
    }
    AddTrailingSeparator(binaries);
    CString image = binaries + "zlaned" + GetExecutableExtension(IsUnixHost());
    CString localLog;
    if (!GuiUniqueName(localLog, "__em_node_ssl_log.cf", FALSE)) return false;
    GuiDeletePlainFile(localLog);
    // The log goes in the run's own directory: the connected user may not
    // write the host's logs directory, and nobody else may read this one.
    CString remoteLog = m_runDir.File("__em_node_ssl_remote_node.log");
    if (!run.phrase.empty() &&
        nodelink_put_buffer_as_file(session, run.phrase.data(), static_cast<int>(run.phrase.size()),
                                    phraseFile.c_str(), 0) != 1) {
        CheckError(m_parent, "Failed to put the key phrase for the transfer engine.\n",
                   kSslInfoCaption, TRUE, kErrorBox, FALSE);
        return false;
    }
    std::string imageText = Utf8(image);
    std::string remote = Utf8(remoteLog);
    std::string local = Utf8(localLog);
    int ran = ui::RunBlocking([&] {
        return nodelink_execute(session, imageText.c_str(), run.arguments.c_str(), 1,
                                remote.c_str(), local.c_str());
    });
    CString failure;
    if (ran == 1) {
        nodelink_delete_file(session, remote.c_str());
    } else {
        failure = StackText();
        int exists = 0;
        if (nodelink_file_exist(session, remote.c_str(), &exists) != 1) {
            CheckError(m_parent, "Error in checking execution failure reason.", kSslInfoCaption,
                       TRUE, kErrorBox, FALSE);
            nodelink_delete_file(session, remote.c_str());
            return false;
        }
        if (exists && nodelink_get_file(session, remote.c_str(), local.c_str(), 0) != 1) {
            CheckError(m_parent, "Error in receiving execution failure reason.", kSslInfoCaption,
                       TRUE, kErrorBox, FALSE);
            nodelink_delete_file(session, remote.c_str());
            return false;
        }
        nodelink_delete_file(session, remote.c_str());
    }
    CString message =
        CString::Format("Error in setting Zephlane Server SSL settings.\n%s", failure);
    if (GuiFileExist(localLog)) {
        if (ran != 1 &&
            !CheckErrorStreamToMessageBox(m_parent, message, kSslInfoCaption, localLog, kErrorBox))
            CheckError(m_parent, message, kSslInfoCaption, FALSE, kErrorBox, FALSE);
        GuiDeletePlainFile(localLog);
    } else if (ran != 1) {
        CheckError(m_parent, message, kSslInfoCaption, FALSE, kErrorBox, FALSE);
    }
    return ran == 1;
}

bool NodeSslHost::RestartTransferService() {
    nodelink_session* session = NodeSession(m_node);
    if (session == nullptr) return false;
    char service[] = "xferservice.exe";
    int restarted = 0;
    int called = ui::RunBlocking([&] {
        return nodelink_run_internal_function(
            session, kRestartService, NODELINK_PARAM_STRING, service, sizeof service,
            NODELINK_PARAM_INT, &restarted, sizeof restarted, 0, nullptr, 0, 0, nullptr, 0, 0,
            nullptr, 0, 0, nullptr, 0, 0, nullptr, 0);
    });
    return called == 1 && restarted != 0;
}
