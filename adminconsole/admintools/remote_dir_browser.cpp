#define GUI_ASSERT_CAPTION "Remote Browser"

#include "admintools/remote_dir_browser.h"

#include <wx/imaglist.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/ms_tree_ctrl.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_handle_object.h"
#include "joblists/shared_dialogs.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/installation.h"
#include "shell/names_and_addresses.h"
#include "shell/replicationutil.h"
#include "shell/satellite_sessions.h"
#include "ui/data_exchange.h"
#include "ui/run_blocking.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Remote Browser";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;

constexpr ui::ControlSpec kControls[] = {
    {IDC_REMOTE_DIR_TREE, ControlKind::Tree, "", true, 0, {7, 7, 186, 150}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 1, {89, 163, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 2, {143, 163, 50, 14}},
};
constexpr ui::DialogTemplate kTemplate{IDD_REMOTE_DIR_DIALOG, "Browser", 200, 184, kControls};
const bool g_registered = RegisterSharedDialog(kTemplate);

// The editable lists browse with this window.
const bool g_factoryInstalled = [] {
    SetRemoteDirDialogFactory([] { return std::make_unique<CRemoteDirBrowser>(); });
    return true;
}();

// Keys of the job file's table.
enum BrowseKey : int32_t {
    kRemoteNode = 54,
    kUseSsl = 127,
    kRemoteOs = 362,
    kUserName = 602,
    kPassword = 603,
    kDomain = 604,
    kSatelliteInfoPort = 622,
    kUseAlternatePorts = 623,
};

// The oldest center that browses satellites.
constexpr long kSatelliteBrowseVersion = 2025;

void ShowError(const CString& text, BOOL withStack) {
    CheckError(nullptr, ReplaceTextJ5ToQMT(text), kCaption, withStack, kErrorBox, FALSE);
}

CString Text(conf_handle* cf, int32_t constant) {
    char* value = nullptr;
    if (cf == nullptr || !conf_get_string_field_by_const(cf, constant, &value)) return CString();
    return CStringU(value);
}

// The remote host through the client library: the controller, or a
// satellite reached through it.
class LibraryBrowseHost : public RemoteBrowseHost {
  public:
    LibraryBrowseHost(nodelink_session* center, nodelink_session* satellite, BOOL windows,
                      const CString& separator, const CString& host)
        : center_(center),
          satellite_(satellite),
          windows_(windows),
          separator_(separator),
          host_(host) {}

    BOOL IsWindows() override { return windows_; }
    CString Separator() override { return separator_; }
    CString HostName() override { return host_; }

    BOOL List(const CString& path, BOOL withFiles, std::vector<RemoteTreeEntry>& entries) override {
        CStringToUTF8 root(path);
        nodelink_tree_entry* listed = nullptr;
        int count = 0;
        BOOL ok = ui::RunBlocking([&] {
            int fileKind = withFiles ? 1 : 0;
            return (satellite_ != nullptr
                        ? nodelink_get_satellite_tree(center_, satellite_, root, 1, fileKind, 0, 0,
                                                      &listed, &count)
                        : nodelink_get_controller_tree(center_, root, 1, fileKind, 0, 0, &listed,
                                                       &count)) != 0;
        });
        for (int i = 0; ok && listed != nullptr && i < count; ++i) {
            entries.push_back({listed[i].level, listed[i].kind, CStringU(listed[i].name)});
        }
        if (listed != nullptr) nodelink_free_controller_tree(&listed, count);
        return ok;
    }

    BOOL Drives(std::vector<RemoteDrive>& drives) override {
        nodelink_drive records[NODELINK_MAX_DRIVES] = {};
        int count = 0;
        BOOL ok = ui::RunBlocking([&] {
            return (satellite_ != nullptr
                        ? nodelink_get_satellite_drives(center_, satellite_, records, &count)
                        : nodelink_get_controller_drives(center_, records, &count)) != 0;
        });
        // Never more records than the array holds, whatever the count says.
        if (count > NODELINK_MAX_DRIVES) {
            new_dbg_str(kConsoleTraceMask, "CRemoteDirDialog : %d drives, %d kept\n", count,
                        static_cast<int>(NODELINK_MAX_DRIVES));
            count = NODELINK_MAX_DRIVES;
        }
        if (count < 0) count = 0;
        for (int i = 0; ok && i < count; ++i) {
            drives.push_back({CStringU(records[i].name), CStringU(records[i].fs_type),
                              CStringU(records[i].volume_name)});
        }
        nodelink_free_drives_array(records, count);
        return ok;
    }

    BOOL DirectoryExists(const CString& path, BOOL& exists) override {
        CStringToUTF8 name(path);
        int found = 0;
        BOOL ok = ui::RunBlocking([&] { return nodelink_file_exist(center_, name, &found) != 0; });
        exists = found ? TRUE : FALSE;
        return ok;
    }

  private:
    nodelink_session* center_;
    nodelink_session* satellite_;
    BOOL windows_;
    CString separator_;
    CString host_;
};

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CRemoteDirBrowser, ui::Dialog)
    EVT_TREE_ITEM_EXPANDING(IDC_REMOTE_DIR_TREE, CRemoteDirBrowser::OnItemExpanding)
    EVT_TREE_KEY_DOWN(IDC_REMOTE_DIR_TREE, CRemoteDirBrowser::OnTreeKeyDown)
    EVT_SIZE(CRemoteDirBrowser::OnSize)
    EVT_UPDATE_UI(IDOK, CRemoteDirBrowser::OnUpdateOK)
wxEND_EVENT_TABLE()
    // clang-format on

    CRemoteDirBrowser::CRemoteDirBrowser(wxWindow* parent)
    : ui::Dialog(IDD_REMOTE_DIR_DIALOG, parent) {
    (void)g_registered;
    (void)g_factoryInstalled;
    m_flags = 4;
}

CRemoteDirBrowser::~CRemoteDirBrowser() {
    // The shared pictures go with m_images, before the window's children.
    if (m_tree != nullptr && m_tree->GetParent() != nullptr) m_tree->SetImageList(nullptr);
    FreeSatelliteSession(&m_sat_session);
    if (m_owns_sat_cf) conf_free_handle(&m_sat_cf);
}

void CRemoteDirBrowser::DoDataExchange(ui::DataExchange& dx) {
    if (m_tree == nullptr) m_tree = new CMSTreeCtrl;
    DDX_Control(&dx, IDC_REMOTE_DIR_TREE, *m_tree);
}

BOOL CRemoteDirBrowser::SetSatelliteSession(conf_handle* cf, const char* host, const char* domain,
                                            const char* password, const char* user, BOOL useSsl,
                                            int port) {
    FunctionTrace trace("CRemoteDirDialog::SetSatelliteSession()");
    nodelink_session* session = nullptr;
    int result = AllocateSatelliteSession(&session, cf, host, domain, password, user, useSsl, port);
    if (result == kSatelliteSessionCancelled) return FALSE;
    if (result != kSatelliteSessionReady) {
        CString name = host != nullptr ? CString(CStringU(host)) : Text(cf, kRemoteNode);
        CString text = "Error in retrieving edge credentials";
        text += name.empty() ? CString(".\nEdge name is missing.\n") : " on <" + name + ">\n";
        ShowError(text, TRUE);
        return FALSE;
    }
    FreeSatelliteSession(&m_sat_session);
    m_sat_session = session;
    if (cf == nullptr) {
        if (!m_owns_sat_cf || m_sat_cf == nullptr) {
            conf_handle* own = nullptr;
            if (!conf_allocate_handle(&own) ||
                !conf_set_table(own, keytables_get_job_cf_table(),
                                keytables_get_job_cf_keys_number())) {
                new_dbg_str(kConsoleTraceMask,
                            "CRemoteDirDialog::SetSatelliteSession() - error in setting session "
                            "to config - %s \n",
                            err_get_error_msg());
                conf_free_handle(&own);
                return FALSE;
            }
            if (m_owns_sat_cf) conf_free_handle(&m_sat_cf);
            m_sat_cf = own;
            m_owns_sat_cf = true;
        }
    } else if (cf != m_sat_cf) {
        if (m_owns_sat_cf) conf_free_handle(&m_sat_cf);
        m_sat_cf = cf;
        m_owns_sat_cf = false;
    }
    if (!SessionToConfig(m_sat_session, m_sat_cf)) {
        new_dbg_str(kConsoleTraceMask,
                    "CRemoteDirDialog::SetSatelliteSession() - error in setting SessionToConfig - "
                    "%s \n",
                    err_get_error_msg());
        return FALSE;
    }
    return TRUE;
}

BOOL CRemoteDirBrowser::SetSatelliteSession(CConfHandleObject* jobConfig) {
    return SetSatelliteSession(jobConfig != nullptr ? jobConfig->GetHandle() : nullptr, nullptr,
                               nullptr, nullptr, nullptr, FALSE, 0);
}

void CRemoteDirBrowser::GetSelectedItems(CStringArray& paths, std::vector<int>& kinds) {
    paths.clear();
    for (const CString& path : m_paths) paths.push_back(path);
    kinds = m_kinds;
}

BOOL CRemoteDirBrowser::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    FunctionTrace trace("CRemoteDirDialog::OnInitDialog()");
    err_clear_error_stack();
    m_tree->m_flags = static_cast<uint32_t>(m_flags);
    m_images = std::make_unique<CSystemImageList>();
    if (wxImageList* pictures = m_images->GetImageList(TRUE)) {
        m_tree->SetImageList(pictures);
        // The window's small icon: the open folder of the tree's pictures.
        if (pictures->GetImageCount() > CSystemImageList::kOpenFolder) {
            wxIcon icon;
            icon.CopyFromBitmap(pictures->GetBitmap(CSystemImageList::kOpenFolder));
            SetIcon(icon);
        }
    }
    m_tree->Bind(wxEVT_LEFT_DCLICK, &CRemoteDirBrowser::OnDblClick, this);
    m_result.clear();
    KeepLayout();
    if (!Start()) EndDialog(IDCANCEL);
    return TRUE;
}

void CRemoteDirBrowser::KeepLayout() {
    wxSize client = GetClientSize();
    wxPoint corner(client.x, client.y);
    wxWindow* ok = GetDlgItem(IDOK);
    wxWindow* cancel = GetDlgItem(IDCANCEL);
    if (ok == nullptr || cancel == nullptr || m_tree == nullptr) return;
    m_okFromCorner = corner - ok->GetPosition();
    m_cancelFromCorner = corner - cancel->GetPosition();
    m_treeMargin = client - m_tree->GetSize();
    m_layoutKept = true;
}

BOOL CRemoteDirBrowser::Start() {
    wxBusyCursor wait;
    if (m_communication == nullptr) m_communication = GetCommunication();
    if (m_session == nullptr && m_communication != nullptr) m_session = m_communication->m_session;
    const bool satellite = (m_flags & REMOTE_BROWSE_SATELLITE) != 0;
    if (!m_host) {
        if (satellite) {
            if (!SatellitePlatform()) return FALSE;
        } else {
            m_is_unix = nodelink_is_controller_unix(m_session);
            m_is_windows = nodelink_is_controller_windows(m_session);
            m_separator = CString(wxUniChar(GetControllerDirSeparator(m_session)));
        }
        CString host = satellite ? Text(m_sat_cf, kRemoteNode)
                                 : CString(CStringU(nodelink_get_session_controller(m_session)));
        m_host = std::make_unique<LibraryBrowseHost>(m_session, satellite ? m_sat_session : nullptr,
                                                     m_is_windows, m_separator, host);
    } else {
        m_is_windows = m_host->IsWindows();
        m_is_unix = !m_is_windows;
        m_separator = m_host->Separator();
    }
    m_model = std::make_unique<RemoteDirModel>(static_cast<int>(m_flags), m_separator, m_is_windows,
                                               m_rootDirectory);
    if (!AddTopItems()) return FALSE;
    for (int opened : m_model->WalkInitialPath(m_initial_path, *m_host)) ExpandShown(opened);
    if ((m_flags & (REMOTE_BROWSE_FROM_ROOT | REMOTE_BROWSE_EXPAND_FIRST)) &&
        !m_model->TopItems().empty()) {
        int last = m_model->TopItems().back();
        if (m_model->NeedsLoading(last)) m_model->Expand(last, *m_host);
        ExpandShown(last);
    }
    SetTitle(CString::Format("Browse on [%s] - %s", m_host->HostName(), CRemoteDirDialog::m_title));
    return TRUE;
}

BOOL CRemoteDirBrowser::SatellitePlatform() {
    CString host = Text(m_sat_cf, kRemoteNode);
    const CString notRetrieved =
        CString::Format("Error in retrieving host <%s> information.", host);
    double version = 0;
    if (nodelink_get_remote_version(m_session, &version) &&
        std::lround(version * 1000) < kSatelliteBrowseVersion) {
        SetError(notRetrieved);
        ShowError("Center does not support current action.", FALSE);
        return FALSE;
    }
    // The client library is linked in: the check holds unless it was built
    // without the call.
    if (!GuiCheckFunction(reinterpret_cast<const void*>(&nodelink_get_satellite_info),
                          "nodelink_get_satellite_info", "libnodelink.so", FALSE)) {
        ShowError(notRetrieved, TRUE);
        return FALSE;
    }
    char* info = nullptr;
    int length = 0;
    while (!ui::RunBlocking([&] {
        return nodelink_get_satellite_info(m_session, m_sat_session, &info, &length) != 0;
    })) {
        ShowError(notRetrieved, TRUE);
        if (!AskSatelliteCredentials()) return FALSE;
    }
    conf_handle* read = nullptr;
    BOOL ok =
        conf_allocate_handle(&read) &&
        conf_set_table(read, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
        conf_read_buffer_to_handle(read, info);
    nodelink_free_buffer(info);
    if (!ok) {
        new_dbg_str(kConsoleTraceMask, "CRemoteDirDialog : satellite information unreadable\n");
        conf_free_handle(&read);
        return FALSE;
    }
    CString os = Text(read, kRemoteOs);
    conf_free_handle(&read);
    m_is_unix = os.CmpNoCase("Unix") == 0 ? 1 : 0;
    m_is_windows = !m_is_unix;
    m_separator = m_is_unix ? "/" : "\\";
    return TRUE;
}

BOOL CRemoteDirBrowser::AskSatelliteCredentials() {
    SatelliteCredentials values;
    int32_t useSsl = 0, alternate = 0, port = 0;
    if (m_sat_cf == nullptr || !conf_get_bool_field_by_const(m_sat_cf, kUseSsl, &useSsl) ||
        !conf_get_bool_field_by_const(m_sat_cf, kUseAlternatePorts, &alternate) ||
        !conf_get_int_field_by_const(m_sat_cf, kSatelliteInfoPort, &port)) {
        ShowError("Error in retrieving credentials for browsing.\n", TRUE);
        return FALSE;
    }
    values.host = Text(m_sat_cf, kRemoteNode);
    values.user = Text(m_sat_cf, kUserName);
    values.password = Text(m_sat_cf, kPassword);
    values.domain = Text(m_sat_cf, kDomain);
    values.useSsl = useSsl;
    values.useAlternatePort = alternate;
    if (port == 0 && !alternate) {
        uint16_t serverPort = 0;
        port = keytables_get_connhub_port_number(&serverPort) ? serverPort : 2837;
    }
    values.port = port;
    if (::AskSatelliteCredentials(values) != IDOK) return FALSE;
    CStringToUTF8 host(values.host), user(values.user), password(values.password),
        domain(values.domain);
    if (!conf_set_string_field_by_const(m_sat_cf, kRemoteNode, host) ||
        !conf_set_string_field_by_const(m_sat_cf, kUserName, user) ||
        !conf_set_string_field_by_const(m_sat_cf, kPassword, password) ||
        !conf_set_string_field_by_const(m_sat_cf, kDomain, domain) ||
        !conf_set_bool_field_by_const(m_sat_cf, kUseSsl, values.useSsl ? 1 : 0) ||
        !conf_set_bool_field_by_const(m_sat_cf, kUseAlternatePorts,
                                      values.useAlternatePort ? 1 : 0) ||
        !conf_set_int_field_by_const(m_sat_cf, kSatelliteInfoPort, values.port)) {
        ShowError("Error in setting user credentials for browsing.\n", TRUE);
        return FALSE;
    }
    return SetSatelliteSession(m_sat_cf, nullptr, nullptr, nullptr, nullptr, FALSE, 0);
}

BOOL CRemoteDirBrowser::AddTopItems() {
    if (m_flags & REMOTE_BROWSE_FROM_ROOT) {
        BOOL exists = FALSE;
        if (!m_host->DirectoryExists(m_rootDirectory, exists)) {
            ShowError("Error in retrieving remote source directory.\n", TRUE);
            return FALSE;
        }
        if (!exists) {
            ShowError(
                CString::Format("Error in retrieving source directory.\nSource directory [%s] does "
                                "not exist.\nThis option is only valid for existing directories.",
                                m_rootDirectory),
                FALSE);
            return FALSE;
        }
        m_model->AddTopItem(m_rootDirectory);
    } else {
        std::vector<RemoteDrive> drives;
        if (!m_host->Drives(drives)) {
            ShowError("Error in retrieving remote drives.", TRUE);
            return FALSE;
        }
        for (const RemoteDrive& drive : drives) {
            m_model->AddTopItem(RemoteDirModel::DriveText(drive.name, drive.fileSystem,
                                                          drive.volume, m_is_windows));
        }
    }
    // The top items are the tree's first level.
    m_tree->SetWindowStyleFlag(m_tree->GetWindowStyleFlag() | wxTR_HIDE_ROOT);
    wxTreeItemId root = m_tree->AddRoot("");
    m_treeItems.assign(1, wxTreeItemId());
    for (int top : m_model->TopItems()) AddTreeItem(top, root);
    return TRUE;
}

int CRemoteDirBrowser::AddTreeItem(int modelItem, const wxTreeItemId& parent) {
    const RemoteDirModel::Item& item = m_model->GetItem(modelItem);
    int image = CSystemImageList::kFolder;
    int selected = CSystemImageList::kOpenFolder;
    if (item.parent == RemoteDirModel::kNone && !(m_flags & REMOTE_BROWSE_FROM_ROOT)) {
        image = selected = CSystemImageList::kDrive;
    } else if (item.data == RemoteDirModel::kFile) {
        image = selected = CSystemImageList::kFile;
    }
    wxTreeItemId added = m_tree->AppendItem(parent, item.text, image, selected);
    GUI_ASSERT_RET(added.IsOk(), -1);
    m_tree->SetItemNumber(added, item.data);
    m_tree->SetItemHasChildren(added, m_model->NeedsLoading(modelItem));
    if (m_treeItems.size() <= static_cast<size_t>(modelItem))
        m_treeItems.resize(static_cast<size_t>(modelItem) + 1);
    m_treeItems[static_cast<size_t>(modelItem)] = added;
    m_modelItems[added.GetID()] = modelItem;
    return modelItem;
}

void CRemoteDirBrowser::ShowChildren(int modelItem) {
    wxTreeItemId item = ItemOf(modelItem);
    if (!item.IsOk()) return;
    m_tree->DeleteChildren(item);
    for (int child : m_model->Children(modelItem)) {
        if (!m_model->GetItem(child).placeholder) AddTreeItem(child, item);
    }
    m_tree->SetItemHasChildren(item, !m_model->Children(modelItem).empty());
}

void CRemoteDirBrowser::ExpandShown(int modelItem) {
    ShowChildren(modelItem);
    wxTreeItemId item = ItemOf(modelItem);
    if (!item.IsOk()) return;
    m_tree->Expand(item);
    m_tree->EnsureVisible(item);
}

wxTreeItemId CRemoteDirBrowser::ItemOf(int modelItem) const {
    if (modelItem < 0 || static_cast<size_t>(modelItem) >= m_treeItems.size()) return {};
    return m_treeItems[static_cast<size_t>(modelItem)];
}

int CRemoteDirBrowser::ModelItemOf(const wxTreeItemId& item) const {
    auto found = m_modelItems.find(item.GetID());
    return found != m_modelItems.end() ? found->second : RemoteDirModel::kNone;
}

void CRemoteDirBrowser::OnItemExpanding(wxTreeEvent& event) {
    int modelItem = ModelItemOf(event.GetItem());
    if (modelItem == RemoteDirModel::kNone || !m_model || !m_model->NeedsLoading(modelItem)) return;
    wxBusyCursor wait;
    // The remote call disables the window for its length, which takes the
    // keyboard from the tree: it goes back there afterwards.
    const bool hadFocus = FindFocus() == m_tree;
    CString failed;
    BOOL loaded = m_model->Expand(modelItem, *m_host, &failed);
    if (hadFocus) m_tree->SetFocus();
    if (!loaded) {
        ShowError(CString::Format("Error in retrieving the contents of directory <%s>", failed),
                  TRUE);
    }
    ShowChildren(modelItem);
}

void CRemoteDirBrowser::OnDblClick(wxMouseEvent& event) {
    event.Skip();
    // After the tree's own handling of the click, which moves the caret.
    CallAfter([this] {
        if (m_tree != nullptr && m_tree->GetFocusedItem().IsOk() && !IsEnded()) OnOK();
    });
}

void CRemoteDirBrowser::OnTreeKeyDown(wxTreeEvent& event) {
    // Space adds the caret item to a multiple selection (the tree itself
    // would take it for an activation).
    if (event.GetKeyCode() == WXK_SPACE && (m_flags & CMSTreeCtrl::kMultipleSelection)) {
        wxTreeItemId caret = m_tree->GetFocusedItem();
        if (caret.IsOk() && !m_tree->IsSelected(caret)) m_tree->SelectTreeItem(caret, FALSE);
        return;
    }
    event.Skip();
}

void CRemoteDirBrowser::OnOK() {
    m_paths.clear();
    m_kinds.clear();
    if (!m_model || m_tree == nullptr) return;
    std::vector<int> selected;
    if (m_flags & CMSTreeCtrl::kMultipleSelection) {
        for (int item : m_model->ItemsInOrder()) {
            wxTreeItemId shown = ItemOf(item);
            if (shown.IsOk() && m_tree->IsSelected(shown)) selected.push_back(item);
        }
    }
    RemoteBrowseChoice choice;
    if (!m_model->Choose(selected, ModelItemOf(m_tree->GetFocusedItem()), choice)) {
        new_dbg_str(kConsoleTraceMask, "CRemoteDirDialog::OnOK() : nothing selected\n");
        return;
    }
    m_result = choice.result;
    m_paths = choice.paths;
    m_kinds = choice.kinds;
    EndDialog(IDOK);
}

void CRemoteDirBrowser::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (!m_layoutKept) return;
    // Placed from the corner, not moved by each change: the sizes a window
    // passes through before it is shown cannot push the controls away.
    wxSize client = GetClientSize();
    wxPoint corner(client.x, client.y);
    if (wxWindow* ok = GetDlgItem(IDOK)) ok->Move(corner - m_okFromCorner);
    if (wxWindow* cancel = GetDlgItem(IDCANCEL)) cancel->Move(corner - m_cancelFromCorner);
    wxSize tree = client - m_treeMargin;
    m_tree->SetSize(wxSize(std::max(tree.x, 1), std::max(tree.y, 1)));
}

void CRemoteDirBrowser::OnUpdateOK(wxUpdateUIEvent& event) {
    event.Enable(m_tree != nullptr && m_tree->GetFocusedItem().IsOk());
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
