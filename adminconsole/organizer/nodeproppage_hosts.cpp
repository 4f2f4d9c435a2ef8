#include "organizer/nodeproppage_hosts.h"

#include <fcntl.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>

#include <cerrno>
#include <string>

#include "core/organizer/node_pages_rules.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/local_files.h"
#include "ui/window_thread.h"

#define GUI_ASSERT_CAPTION "Host List Tab"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr unsigned kYesNo = MB_YESNO | MB_ICONQUESTION;
// GTK's "*.*" would hide names without a dot: the pattern is "*".
constexpr const char* kAllFiles = "All Files (*.*)|*";

// clang-format off
constexpr ControlSpec kHostsControls[] = {
    {IDC_HOSTS_LIST, ControlKind::List, "", true, 0, {7, 7, 330, 276}},
    {IDC_HOSTS_NEW, ControlKind::DefPushButton, "&New", true, 1, {345, 7, 78, 14}},
    {IDC_HOSTS_REMOVE, ControlKind::PushButton, "&Remove", true, 2, {345, 25, 78, 14}},
    {IDC_HOSTS_RENAME, ControlKind::PushButton, "R&ename", true, 3, {345, 43, 78, 14}},
    {IDC_HOSTS_UP, ControlKind::PushButton, "&Up", true, 4, {345, 67, 78, 14}},
    {IDC_HOSTS_DOWN, ControlKind::PushButton, "&Down", true, 5, {345, 85, 78, 14}},
    {IDC_HOSTS_IMPORT, ControlKind::PushButton, "&Import...", true, 6, {345, 109, 78, 14}},
    {IDC_HOSTS_EXPORT, ControlKind::PushButton, "E&xport...", true, 7, {345, 127, 78, 14}},
    {IDC_HOSTS_SAVE, ControlKind::PushButton, "&Save", true, 8, {345, 251, 78, 14}},
    {IDC_HOSTS_UNDO, ControlKind::PushButton, "&Undo All", true, 9, {345, 269, 78, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kHostsTemplate{0, "Hosts", 430, 290, kHostsControls};

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// Writes the bytes into a new file the caller named (made 0600 by the
// unique-name reservation, or created here).
bool WriteBytes(const CString& path, const std::string& bytes, bool create) {
    int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = open(Utf8(path).c_str(), flags, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return close(fd) == 0;
}

bool ReadBytes(const CString& path, std::string& bytes) {
    int fd = open(Utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    int saved = errno;
    close(fd);
    errno = saved;
    return n == 0;
}

nodelink_session* SessionOf(CTreeNode* node) {
    CCommunication* connection = node != nullptr ? node->GetConnection() : nullptr;
    return connection != nullptr ? connection->m_session : nullptr;
}

}  // namespace

HostsButtonStates HostsButtons(int selected, int count, int firstSelected, bool modified) {
    bool one = selected == 1 && count >= 2;
    return HostsButtonStates{selected == 1, selected >= 1, one && firstSelected > 0,
                             one && firstSelected >= 0 && firstSelected<count - 1, count> 0,
                             modified};
}

CAdminNodePropPage_Hosts::CAdminNodePropPage_Hosts() : CAdminNodePage(kHostsTemplate) {}

BOOL CAdminNodePropPage_Hosts::GetHostsFromServer() {
    m_loaded.clear();
    char** names = nullptr;
    int count = 0;
    nodelink_session* session = SessionOf(m_node);
    if (session == nullptr || nodelink_get_host_list(session, &names, &count) != 1) {
        CheckError(IsShown() ? this : nullptr,
                   CString::Format("Failed to retrieve host list file from host <%s>\n",
                                   m_node != nullptr ? m_node->m_name : CString()),
                   kHostsCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    for (int i = 0; i < count; ++i) m_loaded.push_back(CStringU(names[i]));
    nodelink_free_host_list(names, count);
    return TRUE;
}

void CAdminNodePropPage_Hosts::ArrayToListCtrl() {
    if (m_list == nullptr) return;
    m_list->DeleteAllItems();
    for (const CString& name : m_loaded) InsertHost(m_list->GetItemCount(), name);
}

std::vector<CString> CAdminNodePropPage_Hosts::ListNames() const {
    std::vector<CString> names;
    if (m_list == nullptr) return names;
    for (int i = 0; i < m_list->GetItemCount(); ++i) names.push_back(m_list->GetItemText(i));
    return names;
}

int CAdminNodePropPage_Hosts::InsertHost(int index, const CString& name) {
    long row = m_list != nullptr ? m_list->InsertItem(index, name) : -1;
    if (row < 0) {
        CheckError(this, CString::Format("Error in adding host [%s] to host list", name),
                   kHostsCaption, FALSE, kErrorBox, FALSE);
        return -1;
    }
    return static_cast<int>(row);
}

bool CAdminNodePropPage_Hosts::IsHostInList(int skip, const CString& name) const {
    return HostListHolds(ListNames(), skip, name);
}

int CAdminNodePropPage_Hosts::SelectedCount() const {
    return m_list != nullptr ? m_list->GetSelectedItemCount() : 0;
}

int CAdminNodePropPage_Hosts::FirstSelected() const {
    return m_list != nullptr
               ? static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
               : -1;
}

BOOL CAdminNodePropPage_Hosts::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    m_list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_HOSTS_LIST));
    GUI_ASSERT_RET(m_list != nullptr, FALSE);
    m_list->SetWindowStyleFlag(m_list->GetWindowStyleFlag() | wxLC_EDIT_LABELS);
    m_list->InsertColumn(0, kHostsColumnTitle, wxLIST_FORMAT_LEFT, m_list->GetClientSize().GetWidth());
    if (GetHostsFromServer()) ArrayToListCtrl();
    if (auto* button = dynamic_cast<wxButton*>(GetDlgItem(IDC_HOSTS_NEW))) button->SetDefault();
    const std::pair<int, void (CAdminNodePropPage_Hosts::*)()> commands[] = {
        {IDC_HOSTS_NEW, &CAdminNodePropPage_Hosts::OnNewHost},
        {IDC_HOSTS_REMOVE, &CAdminNodePropPage_Hosts::OnRemove},
        {IDC_HOSTS_RENAME, &CAdminNodePropPage_Hosts::OnRename},
        {IDC_HOSTS_UP, &CAdminNodePropPage_Hosts::OnEdgeUp},
        {IDC_HOSTS_DOWN, &CAdminNodePropPage_Hosts::OnEdgeDown},
        {IDC_HOSTS_IMPORT, &CAdminNodePropPage_Hosts::OnImport},
        {IDC_HOSTS_EXPORT, &CAdminNodePropPage_Hosts::OnExport},
        {IDC_HOSTS_UNDO, &CAdminNodePropPage_Hosts::OnUndoAll},
    };
    for (const auto& [id, handler] : commands) {
        Bind(
            wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonHostsSave(); }, IDC_HOSTS_SAVE);
    m_list->Bind(wxEVT_LIST_END_LABEL_EDIT, &CAdminNodePropPage_Hosts::OnEndLabelEdit, this);
    m_list->Bind(wxEVT_KEY_DOWN, &CAdminNodePropPage_Hosts::OnListKey, this);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { UpdateButtons(); });
    UpdateButtons();
    return TRUE;
}

BOOL CAdminNodePropPage_Hosts::OnSetActive() {
    if (wxWindow* button = GetDlgItem(IDC_HOSTS_NEW)) button->SetFocus();
    return CAdminNodePage::OnSetActive();
}

void CAdminNodePropPage_Hosts::UpdateButtons() {
    HostsButtonStates states =
        HostsButtons(SelectedCount(), m_list != nullptr ? m_list->GetItemCount() : 0,
                     FirstSelected(), m_modified != FALSE);
    const std::pair<int, bool> enabling[] = {
        {IDC_HOSTS_RENAME, states.rename},
        {IDC_HOSTS_REMOVE, states.remove},
        {IDC_HOSTS_UP, states.up},
        {IDC_HOSTS_DOWN, states.down},
        {IDC_HOSTS_EXPORT, states.exportList},
        {IDC_HOSTS_SAVE, states.save},
        {IDC_HOSTS_UNDO, states.save},
    };
    for (const auto& [id, enabled] : enabling) {
        if (wxWindow* button = GetDlgItem(id)) button->Enable(enabled);
    }
}

void CAdminNodePropPage_Hosts::OnNewHost() {
    CString name = NextNewHostName(ListNames());
    if (name.empty()) {
        CheckError(this, "Failed to create a new host \n", kHostsCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    int row = InsertHost(m_list->GetItemCount(), name);
    if (row < 0) return;
    m_modified = TRUE;
    m_list->SetFocus();
    m_list->EditLabel(row);
    UpdateButtons();
}

void CAdminNodePropPage_Hosts::OnRename() {
    int row = FirstSelected();
    if (row >= 0) m_list->EditLabel(row);
}

void CAdminNodePropPage_Hosts::OnEndLabelEdit(wxListEvent& event) {
    if (event.IsEditCancelled()) return;
    CString name = event.GetLabel();
    int row = static_cast<int>(event.GetIndex());
    CString trimmed = name;
    TrimSpaces(trimmed);
    if (trimmed.empty()) {
        // An empty host name cannot stand in a hosts file: the old name stays.
        event.Veto();
        return;
    }
    if (IsHostInList(row, name)) {
        DisplayString(this, CString::Format("Host [%s] already exists", name), kHostsCaption,
                      MB_OK | MB_ICONWARNING);
        event.Veto();
        CallAfter([this, row] {
            if (m_list != nullptr && row < m_list->GetItemCount()) m_list->EditLabel(row);
        });
        return;
    }
    m_modified = TRUE;
}

void CAdminNodePropPage_Hosts::OnListKey(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_CONTROL && (key == 'A' || key == 'a')) {
        for (int i = 0; i < m_list->GetItemCount(); ++i)
            m_list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        if (m_list->GetItemCount() > 0) m_list->SetFocus();
        return;
    }
    if (event.GetModifiers() == wxMOD_CONTROL && (key == 'N' || key == 'n')) return OnNewHost();
    if (event.GetModifiers() == wxMOD_NONE) {
        if (key == WXK_DELETE) return OnRemove();
        if (key == WXK_F2) return OnRename();
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) return OnNewHost();
    }
    event.Skip();
}

void CAdminNodePropPage_Hosts::OnRemove() {
    int count = SelectedCount();
    if (count == 0) return;
    CString question =
        count == 1 ? CString("Are you sure you want to remove this host?")
                   : CString::Format("Are you sure you want to remove those <%d> hosts?", count);
    if (DisplayString(this, question, kHostsCaption, kYesNo) != IDYES) return;
    for (int i = 0; i < count; ++i) {
        int row = FirstSelected();
        if (row < 0) break;
        m_list->DeleteItem(row);
    }
    m_modified = TRUE;
    UpdateButtons();
}

void CAdminNodePropPage_Hosts::Move(bool up) {
    if (SelectedCount() != 1 || m_list->GetItemCount() < 2) return;
    std::vector<CString> names = ListNames();
    int from = FirstSelected();
    int to = up ? MoveHostUp(names, from) : MoveHostDown(names, from);
    if (to < 0) return;
    m_list->SetItemText(from, names[from]);
    m_list->SetItemText(to, names[to]);
    m_list->SetItemState(from, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->SetItemState(to, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_modified = TRUE;
    m_list->SetFocus();
    UpdateButtons();
}

void CAdminNodePropPage_Hosts::OnEdgeUp() {
    Move(true);
}
void CAdminNodePropPage_Hosts::OnEdgeDown() {
    Move(false);
}

void CAdminNodePropPage_Hosts::ImportFiles(const wxArrayString& paths) {
    int selected = FirstSelected();
    for (const wxString& path : paths) {
        std::string bytes;
        if (!ReadBytes(path, bytes)) {
            CheckError(this, CString::Format("Failed to open hosts list <%s>\n", path),
                       kHostsCaption, TRUE, kErrorBox, TRUE, errno);
            continue;
        }
        HostImport import = ReadHostImport(bytes);
        if (import.binary || import.notUtf8) {
            DisplayString(this, CString::Format("File [%s] is invalid as an imported file.", path),
                          kHostsCaption, kInfoBox);
            continue;
        }
        for (const CString& name : import.names) {
            if (IsHostInList(-1, name)) {
                if (DisplayString(this,
                                  CString::Format("Host [%s] already exists (will not be "
                                                  "added).\nContinue to import next host?",
                                                  name),
                                  kHostsCaption, kYesNo) != IDYES)
                    break;
                continue;
            }
            if (!IsValidHostListName(name)) {
                if (DisplayString(this,
                                  CString::Format("An host name cannot contain any of the "
                                                  "following characters:\n\\ / : * ? \" < > "
                                                  "|\nEdge name [%s] is invalid (will not be "
                                                  "added).\nContinue to import next host?",
                                                  name),
                                  kHostsCaption, kYesNo) != IDYES)
                    break;
                continue;
            }
            if (InsertHost(m_list->GetItemCount(), name) >= 0) m_modified = TRUE;
        }
    }
    m_list->SetFocus();
    if (selected >= 0 && selected < m_list->GetItemCount())
        m_list->SetItemState(selected, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    UpdateButtons();
}

void CAdminNodePropPage_Hosts::OnImport() {
    wxFileDialog dialog(this, wxFileSelectorPromptStr, CString(), CString(), kAllFiles,
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (ui::ShowModalInThread(dialog) != wxID_OK) return;
    wxArrayString paths;
    dialog.GetPaths(paths);
    ImportFiles(paths);
}

BOOL CAdminNodePropPage_Hosts::ExportTo(const CString& path) {
    if (GuiFileExist(path) &&
        DisplayString(this, CString::Format("Are you sure you want to overwrite [%s]?", path),
                      kHostsCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return FALSE;
    if (!WriteBytes(path, HostListBytes(ListNames()), true)) {
        CheckError(this, CString::Format("Failed to open file <%s>\n", path), kHostsCaption, TRUE,
                   kErrorBox, TRUE, errno);
        return FALSE;
    }
    return TRUE;
}

void CAdminNodePropPage_Hosts::OnExport() {
    wxFileDialog dialog(this, wxFileSelectorPromptStr, CString(), CString(), kAllFiles, wxFD_SAVE);
    if (ui::ShowModalInThread(dialog) != wxID_OK) return;
    ExportTo(dialog.GetPath());
}

BOOL CAdminNodePropPage_Hosts::OnButtonHostsSave() {
    CString local;
    if (!GuiUniqueName(local, CString::Format("__em_host_tab__%s.cf", m_node->m_name), TRUE))
        return FALSE;
    // The reservation made the file 0600 and new: only its content is written.
    if (!WriteBytes(local, HostListBytes(ListNames()), false)) {
        CheckError(this, CString::Format("Failed to open file <%s>\n", local), kHostsCaption, TRUE,
                   kErrorBox, TRUE, errno);
        GuiDeletePlainFile(local);
        return FALSE;
    }
    nodelink_session* session = SessionOf(m_node);
    CString hostPath;
    CString root = m_node->m_rootDir;
    if (session == nullptr ||
        !GetControllerKeytablesFunction(session, CString::FromUTF8(keytables_get_hosts_file_name()),
                                        hostPath, root, 0)) {
        CheckError(this, "Failed to retrieve host file location.\n", kHostsCaption, TRUE, kErrorBox,
                   FALSE);
        GuiDeletePlainFile(local);
        return FALSE;
    }
    m_node->m_rootDir = root;
    if (nodelink_put_file(session, Utf8(local).c_str(), Utf8(hostPath).c_str(), 0) != 1) {
        CheckError(this, "Failed to put host file on server\n", kHostsCaption, TRUE, kErrorBox,
                   FALSE);
        GuiDeletePlainFile(local);
        return FALSE;
    }
    GuiDeletePlainFile(local);
    m_modified = FALSE;
    UpdateButtons();
    DisplayString(this, "Hosts list was successfully saved", kHostsCaption, kInfoBox);
    return TRUE;
}

void CAdminNodePropPage_Hosts::OnUndoAll() {
    if (DisplayString(this,
                      "Are you sure you want to undo all the changes you made to hosts list?\n",
                      kHostsCaption, kYesNo) != IDYES)
        return;
    if (!GetHostsFromServer()) return;
    ArrayToListCtrl();
    m_modified = FALSE;
    UpdateButtons();
}

int CAdminNodePropPage_Hosts::OnSavePrompt(unsigned style) {
    if (!m_modified) return 1;
    int answer =
        DisplayString(this, "Would you like to save modified host list?", kHostsCaption, style);
    if (answer == IDYES) {
        // A failed save answers as Cancel would, so the sheet stays and the
        // edits are not lost.
        if (!OnButtonHostsSave()) return IDCANCEL;
    } else if (answer == IDNO) {
        m_modified = FALSE;
    }
    return answer;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kHostsTemplate};
}  // namespace
