#include "organizer/tree_node.h"

#include <cstdlib>
#include <new>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/node_properties.h"
#include "organizer/tree_node_prop_sheet.h"
#include "organizer/tree_node_thread.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/controller_list.h"
#include "shell/local_files.h"
#include "shell/thread_list.h"
#include "ui/stacking.h"
#include "ui/threads.h"
#include "ui/window_thread.h"

#define GUI_ASSERT_CAPTION "Host Tree Node"
#include "shell/replicationutil.h"

namespace {

constexpr int kOutOfMemory = 4097;  // "out of memory (%s at %s-%d)"
constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;

enum NodeKey : int32_t {
    kKeyNodeName = 62,
    kKeyConnectAtLaunch = 72,
    kKeyLogonUser = 73,
    kKeyLogonPassword = 74,
    kKeyLogonDomain = 75,
    kKeyUseSsl = 76,
    kKeySaveSettings = 77,
    kKeyUseAlternatePort = 78,
    kKeyAlternatePort = 79,
};

struct Trace {
    explicit Trace(const char* name) : name_(name) {
        new_dbg_str(kConsoleTraceMask, "->%s\n", name_);
    }
    ~Trace() { new_dbg_str(kConsoleTraceMask, "<-%s\n", name_); }
    const char* name_;
};

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

CString StringField(conf_handle* handle, int32_t key, bool* ok) {
    char* value = nullptr;
    if (conf_get_string_field_by_const(handle, key, &value) != 1) {
        *ok = false;
        return CString();
    }
    return CString::FromUTF8(value != nullptr ? value : "");
}

int IntField(conf_handle* handle, int32_t key, bool boolean, bool* ok) {
    int32_t value = 0;
    int read = boolean ? conf_get_bool_field_by_const(handle, key, &value)
                       : conf_get_int_field_by_const(handle, key, &value);
    if (read != 1) *ok = false;
    return value;
}

// The connection a node file holds, named `name`; false (nothing to
// compare with) when a field or the password cannot be read.
bool ReadStoredEntry(conf_handle* handle, const CString& name, CControllerObject& entry) {
    ErrorStackKeeper keep;  // a file that cannot be read holds nothing
    bool ok = true;
    entry.m_center = name;
    entry.m_user = StringField(handle, kKeyLogonUser, &ok);
    CString enciphered = StringField(handle, kKeyLogonPassword, &ok);
    entry.m_domain = StringField(handle, kKeyLogonDomain, &ok);
    entry.m_useSsl = IntField(handle, kKeyUseSsl, true, &ok);
    entry.m_useAlternatePort = IntField(handle, kKeyUseAlternatePort, true, &ok);
    entry.m_port = IntField(handle, kKeyAlternatePort, false, &ok);
    if (ok && !enciphered.empty()) ok = Decrypt(Utf8(enciphered).c_str(), entry.m_password) != 0;
    return ok;
}

}  // namespace

conf_handle* NewNodeHandle(wxWindow* owner, const char* caption) {
    conf_handle* handle = nullptr;
    if (conf_allocate_handle(&handle) != 1 || handle == nullptr) {
        CheckError(owner, "Error in allocating configuration memory", caption, TRUE, kErrorBox,
                   FALSE);
        return nullptr;
    }
    // Node files carry credentials: their local copies are the user's alone.
    if (conf_set_table(handle, keytables_get_em_node_table(),
                       keytables_get_em_node_table_keys_number()) != 1 ||
        conf_set_owner_only(handle) != 1) {
        conf_free_handle(&handle);
        CheckError(owner, GuiFormat(0), caption, TRUE, kErrorBox, FALSE);
        return nullptr;
    }
    return handle;
}

nodelink_session* OrganizerSession() {
    CCommunication* organizer = GetCommunication();
    return organizer != nullptr && organizer->IsConnected() ? organizer->m_session : nullptr;
}

CTreeNode::CTreeNode() = default;

CTreeNode::~CTreeNode() {
    Destroy();
}

void CTreeNode::Destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    // The property set's pages read the connection as they go.
    DeleteNodeProperties();
    FreeNode();
    if (!m_localNodeFile.empty()) GuiDeletePlainFile(m_localNodeFile);
    if (m_threadId != kNoThread && m_ownsThread) {
        if (m_sheetWindow) {
            ui::PostThreadMessage(m_threadId, ui::ThreadMessage{ID_THREAD_SET_FOCUS_REQUEST});
            CloseProp(FALSE);
        } else {
            TerminatePropThread();
        }
    }
    // A thread that could not be ended must not reach this node again.
    if (auto thread = std::dynamic_pointer_cast<CAdminTreeNodeThread>(m_threadHandle)) {
        if (m_ownsThread) thread->DetachNode(this);
    }
    m_threadHandle.reset();
    if (m_ownsConnection) m_connection.reset();
}

void CTreeNode::SetNodeInfo(const CString& name, const CString& path, int kind) {
    m_name = name;
    m_path = path;
    m_kind = kind;
}

void CTreeNode::CopyNodeFile(const CTreeNode& other) {
    if (other.m_localNodeFile.empty()) return;
    CString copy;
    if (GuiCopyPlainFile(other.m_localNodeFile, copy)) {
        if (!m_localNodeFile.empty()) GuiDeletePlainFile(m_localNodeFile);
        m_localNodeFile = copy;
    }
}

CTreeNode& CTreeNode::operator=(const CTreeNode& other) {
    if (this == &other) return *this;
    m_kind = other.m_kind;
    CopyNodeFile(other);
    m_path = other.m_path;
    m_name = other.m_name;
    m_pOwner = other.m_pOwner;
    m_sheetWindow = other.m_sheetWindow.get();
    CopyCF(other.m_nodeFile);
    return *this;
}

void CTreeNode::CopyDetached(const CTreeNode& other) {
    *this = other;
    m_sheetWindow = nullptr;
    m_components = other.m_components;
    m_unix = other.m_unix;
    m_rootDir = other.m_rootDir;
    m_j5RootDir = other.m_j5RootDir;
}

void CTreeNode::CopyFull(const CTreeNode& other) {
    *this = other;
    m_components = other.m_components;
    m_unix = other.m_unix;
    m_rootDir = other.m_rootDir;
    m_j5RootDir = other.m_j5RootDir;
    m_threadHandle = other.m_threadHandle;
    m_threadId = other.m_threadId;
    m_checked = other.m_checked;
    m_untouchable = other.m_untouchable;
    m_connection.reset();
    m_sharedConnection = other.m_connection ? std::weak_ptr<CCommunication>(other.m_connection)
                                            : other.m_sharedConnection;
    m_ownsConnection = 0;
    m_ownsThread = 0;
}

BOOL CTreeNode::CopyCF(conf_handle* other) {
    if (other == nullptr) return TRUE;
    conf_handle* copy = NewNodeHandle(m_pOwner, kTreeNodeCaption);
    if (copy == nullptr) return FALSE;
    if (conf_copy_handle_by_table(other, copy, keytables_get_em_node_table(),
                                  keytables_get_em_node_table_keys_number()) != 1) {
        conf_free_handle(&copy);
        ReportConfigurationError();
        return FALSE;
    }
    FreeNode();
    m_nodeFile = copy;
    return TRUE;
}

void CTreeNode::ReportConfigurationError() const {
    CheckError(m_pOwner, GuiFormat(0), kTreeNodeCaption, TRUE, kErrorBox, FALSE);
}

void CTreeNode::FreeNode() {
    if (m_nodeFile != nullptr) conf_free_handle(&m_nodeFile);
    m_nodeFile = nullptr;
}

BOOL CTreeNode::GetNodeFromServer() {
    Trace trace("CTreeNode::GetNodeFromServer");
    if (m_path.empty()) {
        CheckError(m_pOwner, "No relevant path for tree node", kTreeNodeCaption, FALSE, kErrorBox,
                   FALSE);
        return FALSE;
    }
    if (m_localNodeFile.empty() &&
        !GuiUniqueName(m_localNodeFile, "__em_node__" + m_name + ".cf", TRUE)) {
        return FALSE;
    }
    if (nodelink_get_file(OrganizerSession(), Utf8(m_path).c_str(), Utf8(m_localNodeFile).c_str(),
                          0) != 1) {
        CheckError(m_pOwner, "Failed to retrieve node file from controller.\n", kTreeNodeCaption,
                   TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    FreeNode();
    if (conf_allocate_handle(&m_nodeFile) != 1 || m_nodeFile == nullptr) {
        m_nodeFile = nullptr;
        CheckError(m_pOwner, "Error in allocating configuration memory", kTreeNodeCaption, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    if (conf_set_table(m_nodeFile, keytables_get_em_node_table(),
                       keytables_get_em_node_table_keys_number()) != 1 ||
        conf_set_owner_only(m_nodeFile) != 1 ||
        conf_read_file_to_handle(m_nodeFile, Utf8(m_localNodeFile).c_str()) != 1) {
        ReportConfigurationError();
        return FALSE;
    }
    return TRUE;
}

BOOL CTreeNode::WriteNode() {
    GUI_ASSERT_RET(m_nodeFile != nullptr, FALSE);
    if (conf_write(m_nodeFile, Utf8(m_localNodeFile).c_str()) != 1) {
        ReportConfigurationError();
        return FALSE;
    }
    return TRUE;
}

BOOL CTreeNode::SetNodeOnServer() {
    if (nodelink_put_file(OrganizerSession(), Utf8(m_localNodeFile).c_str(), Utf8(m_path).c_str(),
                          0) != 1) {
        CheckError(m_pOwner,
                   CString::Format("Failed to put file [%s] on controller\n", m_localNodeFile),
                   kTreeNodeCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    return TRUE;
}

int CTreeNode::ConnectionPort() const {
    if (IsConnected()) return GetConnection()->ConnectionPort();
    if (m_nodeFile == nullptr) return 0;
    ErrorStackKeeper keep;  // a setting not written is the default
    bool ok = true;
    const int useAlternatePort = IntField(m_nodeFile, kKeyUseAlternatePort, true, &ok);
    const int port = IntField(m_nodeFile, kKeyAlternatePort, false, &ok);
    return CCommunication::PortReached(ok ? useAlternatePort : 0, port);
}

CCommunication* CTreeNode::GetConnection() const {
    if (m_connection) return m_connection.get();
    return m_sharedConnection.lock().get();
}

CCommunication* CTreeNode::EnsureConnection() {
    if (CCommunication* connection = GetConnection()) return connection;
    auto* made = new (std::nothrow) CCommunication;
    if (made == nullptr) {
        err_set_error(kOutOfMemory, "CTreeNode::ConnectToNode", __FILE__, __LINE__);
        CheckError(nullptr, CString(), kTreeNodeCaption, TRUE, kErrorBox, FALSE);
        ui::EndThisThread(0);
        return nullptr;
    }
    m_connection.reset(made);
    m_sharedConnection.reset();
    m_ownsConnection = 1;
    return made;
}

bool CTreeNode::IsConnected() const {
    CCommunication* connection = GetConnection();
    return connection != nullptr && connection->IsConnected();
}

void CTreeNode::Disconnect() {
    if (IsConnected()) GetConnection()->Disconnect();
}

BOOL CTreeNode::GetCredentials(CString& user, CString& password, CString& domain, int& useSsl,
                               int& useAlternatePort, int& port, int& connectAtLaunch,
                               int& saveFlags) {
    GUI_ASSERT_RET(m_nodeFile != nullptr, FALSE);
    if (IsConnected()) {
        CCommunication* connection = GetConnection();
        user = connection->m_user;
        password = connection->m_password;
        domain = connection->m_domain;
        useSsl = connection->m_useSsl;
        useAlternatePort = connection->m_useAlternatePort;
        port = connection->m_port;
        connectAtLaunch = 0;
        saveFlags = connection->GetConnectFlags();
        return TRUE;
    }
    bool ok = true;
    user = StringField(m_nodeFile, kKeyLogonUser, &ok);
    CString stored = StringField(m_nodeFile, kKeyLogonPassword, &ok);
    domain = StringField(m_nodeFile, kKeyLogonDomain, &ok);
    saveFlags = IntField(m_nodeFile, kKeySaveSettings, false, &ok);
    connectAtLaunch = IntField(m_nodeFile, kKeyConnectAtLaunch, true, &ok);
    useAlternatePort = IntField(m_nodeFile, kKeyUseAlternatePort, true, &ok);
    port = IntField(m_nodeFile, kKeyAlternatePort, false, &ok);
    useSsl = IntField(m_nodeFile, kKeyUseSsl, true, &ok);
    if (!ok) {
        ReportConfigurationError();
        return FALSE;
    }
    password.clear();
    if (!stored.empty() && !Decrypt(Utf8(stored).c_str(), password)) {
        password.clear();
        CheckError(nullptr, "Error in decrypting password.\nPassword will be empty!",
                   kTreeNodeCaption, TRUE, kErrorBox, FALSE);
    }
    return TRUE;
}

BOOL CTreeNode::ConnectToNode() {
    Trace trace("CTreeNode::ConnectToNode");
    GUI_ASSERT_RET(m_nodeFile != nullptr, FALSE);
    CString user, password, domain;
    int useSsl = 0, useAlternatePort = 0, port = 0, connectAtLaunch = 0, saveFlags = 0;
    if (!GetCredentials(user, password, domain, useSsl, useAlternatePort, port, connectAtLaunch,
                        saveFlags)) {
        return FALSE;
    }
    CCommunication* connection = EnsureConnection();
    if (connection == nullptr) return FALSE;
    connection->SetNodeConnection(m_name, user, password, domain, useSsl, useAlternatePort, port,
                                  m_explicitConnect, saveFlags, m_showProgress);
    password.assign(password.length(), ' ');
    int started = connection->StartCommunication();
    if (started == 0 || started == -1) return FALSE;
    // The prompt and boxes below belong to the connect: over the window it
    // was asked from, never the help window opened from its dialog.
    ui::OwnerScope boxes(connection->Opener());
    // What the file holds before this connect's settings replace it.
    CControllerObject stored;
    const bool storedRead = ReadStoredEntry(m_nodeFile, m_name, stored);

    int flags = connection->GetConnectFlags();
    bool remember = (flags & kSaveAutomatic) != 0;
    bool ok =
        conf_set_string_field_by_const(m_nodeFile, kKeyNodeName, Utf8(m_name).c_str()) == 1 &&
        conf_set_string_field_by_const(m_nodeFile, kKeyLogonUser,
                                       remember ? Utf8(connection->m_user).c_str() : "") == 1 &&
        conf_set_string_field_by_const(m_nodeFile, kKeyLogonDomain,
                                       remember ? Utf8(connection->m_domain).c_str() : "") == 1 &&
        conf_set_bool_field_by_const(m_nodeFile, kKeyConnectAtLaunch, 1) == 1 &&
        conf_set_bool_field_by_const(m_nodeFile, kKeyUseSsl, remember ? connection->m_useSsl : 0) ==
            1 &&
        conf_set_bool_field_by_const(m_nodeFile, kKeyUseAlternatePort,
                                     remember ? connection->m_useAlternatePort : 0) == 1 &&
        conf_set_int_field_by_const(m_nodeFile, kKeyAlternatePort,
                                    remember ? connection->m_port : 0) == 1 &&
        conf_set_int_field_by_const(m_nodeFile, kKeySaveSettings, flags) == 1;
    if (!ok) {
        ReportConfigurationError();
        return FALSE;
    }
    // Asked only when the file does not hold this very entry yet, and not
    // again when this connect's save into the console's list asked.
    CString kept = PasswordToKeep(flags, connection->m_password, [&] {
        return connection->ConfirmSavingUnlessStored(storedRead ? &stored : nullptr) == 1;
    });
    char* enciphered = nullptr;
    if (!Encrypt(kept, &enciphered)) {
        CheckError(nullptr,
                   "Error in encrypting password key to registry:\nPassword will not be saved!",
                   kTreeNodeCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    kept.assign(kept.length(), ' ');
    int set = conf_set_string_field_by_const(m_nodeFile, kKeyLogonPassword, enciphered);
    free(enciphered);
    if (set != 1) {
        ReportConfigurationError();
        return FALSE;
    }
    return TRUE;
}

BOOL CTreeNode::ConnectToNode(const CString& host, const CString& user, const CString& password,
                              const CString& domain, int useSsl, int useAlternatePort, int port,
                              int explicitConnect, int showProgress, int saveFlags) {
    Trace trace("CTreeNode::ConnectToNode by params");
    CCommunication* connection = EnsureConnection();
    if (connection == nullptr) return FALSE;
    m_name = host;
    connection->SetNodeConnection(host, user, password, domain, useSsl, useAlternatePort, port,
                                  explicitConnect, saveFlags, showProgress);
    int started = connection->StartCommunication();
    return started == 0 || started == -1 ? FALSE : TRUE;
}

int CTreeNode::GetControllerComponents() {
    Trace trace("CTreeNode::GetControllerComponents");
    m_components = 0;
    if (!IsConnected()) {
        new_dbg_str(kConsoleTraceMask, "CTreeNode::GetControllerComponents - not connected\n");
        return 0;
    }
    CCommunication* connection = GetConnection();
    m_unix = connection->IsUnixCenter() ? 1 : 0;
    std::vector<ComponentProbe> probes = BuildComponentProbes(m_unix != 0);
    wxArrayString locals;
    std::vector<int> j5Marks;
    for (const ComponentProbe& probe : probes) {
        locals.Add(probe.localPath);
        j5Marks.push_back(probe.j5);
    }
    wxArrayString mapped;
    wxArrayString roots;
    if (!GetControllerKeytablesFunctions(connection->m_session, locals, j5Marks, mapped, roots) ||
        mapped.size() != probes.size()) {
        CheckError(m_pOwner, "Error in retrieving installed components\n", kTreeNodeCaption, TRUE,
                   kErrorBox, FALSE);
        return 0;
    }
    m_rootDir = roots.size() > 0 ? roots[0] : CString();
    m_j5RootDir = roots.size() > 1 ? roots[1] : CString();
    m_components = kComponentsKnown;
    for (size_t i = 0; i < probes.size(); ++i) {
        if (mapped[i].CmpNoCase("ERR") == 0 || probes[i].localPath.empty()) {
            new_dbg_str(kConsoleTraceMask, "GetControllerComponents: no root for <%s>\n",
                        Utf8(probes[i].localPath).c_str());
            continue;
        }
        int exists = 0;
        if (nodelink_file_exist(connection->m_session, Utf8(mapped[i]).c_str(), &exists) != 1) {
            CheckError(m_pOwner, "Error in retrieving installed components (client-server issue)\n",
                       kTreeNodeCaption, TRUE, kErrorBox, FALSE);
            return 0;
        }
        if (exists) m_components |= probes[i].flag;
    }
    return m_components;
}

BOOL CTreeNode::DisplayPropertySheet() {
    auto thread = std::make_shared<CAdminTreeNodeThread>(this);
    m_threadHandle = thread;
    m_threadId = thread->GetThreadId();
    m_ownsThread = 1;
    thread->Resume();
    return TRUE;
}

BOOL CTreeNode::FocusPropertySheet() {
    if (m_threadId == kNoThread) return FALSE;
    return ui::PostThreadMessage(m_threadId, ui::ThreadMessage{ID_THREAD_SET_FOCUS_REQUEST})
               ? TRUE
               : FALSE;
}

void CTreeNode::CloseProp(BOOL disconnectAfterwards) {
    if (!m_sheetWindow) return;
    to_disconnect = disconnectAfterwards ? 1 : 0;
    MarkSheetTerminating();
    TerminateThreadGui(m_threadId, m_threadHandle, ui::WindowRef(m_sheetWindow.get()));
}

int CTreeNode::TerminatePropThread() {
    if (!m_threadHandle || m_threadId == kNoThread) return 1;
    MarkSheetTerminating();
    return TerminateThreadGui(m_threadId, m_threadHandle,
                              ui::WindowRef(m_sheetWindow ? m_sheetWindow.get() : nullptr));
}

void CTreeNode::MarkSheetTerminating() {
    // The close that follows is the node's, not the operator's: the sheet
    // ends without its save prompts, whose Cancel would keep it open.
    if (auto* sheet = dynamic_cast<CTreeNodePropSheet*>(m_sheetWindow.get())) {
        sheet->SetTerminating();
    }
}

void CTreeNode::OnPropertySheetEnded() {
    m_sheetWindow = nullptr;
    m_threadId = kNoThread;
    if (to_disconnect) {
        to_disconnect = 0;
        Disconnect();
    }
}
