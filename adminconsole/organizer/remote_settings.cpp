#include "organizer/remote_settings.h"

#include <string>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/local_files.h"

#define GUI_ASSERT_CAPTION "Host Node"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

nodelink_session* SessionOf(CTreeNode* node) {
    CCommunication* connection = node != nullptr ? node->GetConnection() : nullptr;
    return connection != nullptr ? connection->m_session : nullptr;
}

}  // namespace

const RemoteSettingsKind& SchedulerSettingsKind() {
    static const RemoteSettingsKind kind{
        "Scheduler Tab",
        keytables_get_config_file_name,
        "__em_node_scheduler_%s.cf",
        {{get_ServerConfFileTable(), get_Num_ServerConfFile()}},
        true,
        "Failed to retrieve scheduler settings file location.\n",
        "Error in retrieving scheduler properties (client-server issue)\n",
        "Error in retrieving scheduler properties.\nFile [%s] was not found",
        "Failed to retrieve scheduler file from the controller.\n",
        "Failed to put file [%s] on the controller\n"};
    return kind;
}

const RemoteSettingsKind& EraserSettingsKind() {
    static const RemoteSettingsKind kind{
        "Eraser",
        keytables_get_config_file_name,
        "__em_node_eraser_%s.cf",
        {{get_ServerConfFileTable(), get_Num_ServerConfFile()}},
        true,
        "Failed to retrieve eraser settings file location.\n",
        "Error in retrieving eraser properties (client-server issue)\n",
        "Error in retrieving eraser properties.\nFile [%s] was not found",
        "Failed to retrieve eraser file from controller.\n",
        "Failed to put file [%s] on controller\n"};
    return kind;
}

const RemoteSettingsKind& FailoverSettingsKind() {
    static const RemoteSettingsKind kind{
        "Failover",
        keytables_get_failover_file_name,
        "__em_node_failover_%s.cf",
        {{get_FailoverTable(), get_Num_Failover()},
         {get_FailoverSchedTable(), get_Num_FailoverSched()},
         {get_FailoverJobTable(), get_Num_FailoverJob()}},
        false,
        "Failed to retrieve failover settings file location.\n",
        "Error in retrieving failover properties (client-server issue)\n",
        "Error in retrieving failover properties.\nFile [%s] was not found",
        "Failed to retrieve failover file from controller.\n",
        "Failed to overwrite file [%s] on server\n"};
    return kind;
}

CRemoteSettingsFile::~CRemoteSettingsFile() {
    DeleteLocalCopy();
    if (m_handle != nullptr) conf_free_handle(&m_handle);
}

void CRemoteSettingsFile::DeleteLocalCopy() {
    if (m_localPath.empty()) return;
    GuiDeletePlainFile(m_localPath);
    GuiDeletePlainFile(m_localPath + ".lock");
    // The next fetch reserves a new name rather than writing one that
    // someone else may have made meanwhile.
    m_localPath.clear();
}

void CRemoteSettingsFile::ReportConfigurationError(wxWindow* parent) const {
    CheckError(parent, GuiFormat(0), m_kind.caption, TRUE, kErrorBox, FALSE);
}

BOOL CRemoteSettingsFile::Fail(wxWindow* parent, const CString& text, bool deleteCopy) {
    CheckError(parent, text, m_kind.caption, TRUE, kErrorBox, FALSE);
    if (deleteCopy) DeleteLocalCopy();
    return FALSE;
}

BOOL CRemoteSettingsFile::BindHandle() {
    for (const RemoteSettingsTable& table : m_kind.tables) {
        if (conf_set_table(m_handle, table.rows, table.count) != 1) return FALSE;
    }
    if (m_kind.lockUse && conf_set_lock_use_on_handle(m_handle, 1) != 1) return FALSE;
    // Written back through a temporary and a rename: the copy stays 0600.
    if (conf_set_owner_only(m_handle) != 1) return FALSE;
    return conf_read_file_to_handle(m_handle, Utf8(m_localPath).c_str()) == 1;
}

BOOL CRemoteSettingsFile::Fetch(CTreeNode* node, wxWindow* parent) {
    nodelink_session* session = SessionOf(node);
    GUI_ASSERT_RET(session != nullptr, FALSE);
    CString hostPath;
    if (!GetControllerKeytablesFunction(session, CString::FromUTF8(m_kind.localFile()), hostPath,
                                        node->m_rootDir, 0))
        return Fail(parent, m_kind.locationText, false);
    int exists = 0;
    if (nodelink_file_exist(session, Utf8(hostPath).c_str(), &exists) != 1)
        return Fail(parent, m_kind.clientServerText, false);
    if (!exists) return Fail(parent, CString::Format(m_kind.notFoundText, hostPath), false);
    if (m_localPath.empty() &&
        !GuiUniqueName(m_localPath, CString::Format(m_kind.suffix, node->m_name), TRUE))
        return FALSE;
    if (nodelink_get_file(session, Utf8(hostPath).c_str(), Utf8(m_localPath).c_str(), 0) != 1)
        return Fail(parent, m_kind.fetchText, true);
    m_hostPath = hostPath;
    if (m_handle != nullptr) conf_free_handle(&m_handle);
    if (conf_allocate_handle(&m_handle) != 1)
        return Fail(parent, "Error in allocating configuration memory", true);
    if (!BindHandle()) return Fail(parent, GuiFormat(0), true);
    return TRUE;
}

BOOL CRemoteSettingsFile::PutBack(CTreeNode* node, wxWindow* parent) {
    if (m_handle == nullptr) return FALSE;
    nodelink_session* session = SessionOf(node);
    GUI_ASSERT_RET(session != nullptr, FALSE);
    if (conf_write(m_handle, nullptr) != 1) return Fail(parent, GuiFormat(0), false);
    if (nodelink_put_file(session, Utf8(m_localPath).c_str(), Utf8(m_hostPath).c_str(), 0) != 1)
        return Fail(parent, CString::Format(m_kind.putText, m_localPath), false);
    return TRUE;
}
