#include "organizer/nodeproppage_debug.h"

#include <fcntl.h>
#include <unistd.h>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/host_tools.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/local_files.h"
#include "ui/data_exchange.h"
#include "ui/run_blocking.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;

// clang-format off
constexpr ControlSpec kDebugControls[] = {
    {-1, ControlKind::GroupBox, "Server Configuration", true, 0, {7, 7, 416, 252}},
    {IDC_DEBUG_EDITOR, ControlKind::RichEdit, "", true, 1, {14, 20, 402, 232}, ui::kControlMultiline},
    {IDC_DEBUG_UNDO, ControlKind::PushButton, "&Undo", true, 2, {300, 266, 58, 14}},
    {IDC_DEBUG_SAVE, ControlKind::DefPushButton, "&Save", true, 3, {365, 266, 58, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kDebugTemplate{0, "Debug", 430, 290, kDebugControls};

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// Into the copy the page made (0600), never a new file: a copy that went
// missing or was replaced fails the write.
bool WriteExisting(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    bool ok = done == text.size();
    return close(fd) == 0 && ok;
}

}  // namespace

CAdminNodePropPage_Debug::CAdminNodePropPage_Debug() : CAdminNodePage(kDebugTemplate) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, IDC_DEBUG_SAVE);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (m_editor.CanUndo()) m_editor.Undo();
        },
        IDC_DEBUG_UNDO);
    Bind(wxEVT_UPDATE_UI, &CAdminNodePropPage_Debug::OnUpdateButtons, this, IDC_DEBUG_SAVE);
    Bind(wxEVT_UPDATE_UI, &CAdminNodePropPage_Debug::OnUpdateButtons, this, IDC_DEBUG_UNDO);
}

CAdminNodePropPage_Debug::~CAdminNodePropPage_Debug() {
    GuiDeletePlainFile(m_localPath);
}

BOOL CAdminNodePropPage_Debug::GetDebugFile() {
    nodelink_session* session = NodeSession(m_node);
    if (session == nullptr) return FALSE;
    CString hostPath;
    if (!GetControllerKeytablesFunction(session,
                                        CString::FromUTF8(keytables_get_config_file_name()),
                                        hostPath, m_node->m_rootDir, 0)) {
        CheckError(nullptr, "Failed to retrieve debug file location.\n", kDebugCaption, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    // The host has no such file to offer.
    if (hostPath.Left(3).CmpNoCase("ERR") == 0) return FALSE;
    m_hostPath = hostPath;
    if (m_localPath.empty() &&
        !GuiUniqueName(m_localPath, CString::Format("__em_node_debug_%s.cf", m_node->m_name), TRUE))
        return FALSE;
    int exists = 0;
    if (nodelink_file_exist(session, Utf8(m_hostPath).c_str(), &exists) != 1) {
        CheckError(nullptr, "Error in retrieving debug file (client-server issue)\n", kDebugCaption,
                   TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    if (exists && ui::RunBlocking([&] {
                      return nodelink_get_file(session, Utf8(m_hostPath).c_str(),
                                               Utf8(m_localPath).c_str(), 0);
                  }) != 1) {
        CheckError(nullptr, "Failed to retrieve debug file from controller.\n", kDebugCaption, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    return TRUE;
}

void CAdminNodePropPage_Debug::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_DEBUG_EDITOR, m_editor);
}

BOOL CAdminNodePropPage_Debug::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    if (!m_editor.LoadFile(m_localPath))
        new_dbg_str(kConsoleTraceMask, "Debug page: [%s] not loaded\n", Utf8(m_localPath).c_str());
    m_editor.DiscardEdits();
    return TRUE;
}

BOOL CAdminNodePropPage_Debug::OnSetActive() {
    BOOL active = CAdminNodePage::OnSetActive();
    if (wxWindow* save = FindWindow(IDC_DEBUG_SAVE)) save->SetFocus();
    return active;
}

bool CAdminNodePropPage_Debug::HasSomethingToSave() const {
    return m_editor.GetParent() != nullptr && !m_editor.IsEmpty() && m_editor.IsModified();
}

void CAdminNodePropPage_Debug::OnUpdateButtons(wxUpdateUIEvent& event) {
    if (event.GetId() == IDC_DEBUG_SAVE)
        event.Enable(HasSomethingToSave());
    else
        event.Enable(m_editor.GetParent() != nullptr && m_editor.CanUndo());
}

bool CAdminNodePropPage_Debug::WriteLocalCopy(bool unixHost) {
    // The editor keeps line feeds; a Windows host's file has CR LF.
    CString text = m_editor.GetValue();
    if (!unixHost) text = ToCrLfText(text);
    return WriteExisting(Utf8(m_localPath), Utf8(text));
}

BOOL CAdminNodePropPage_Debug::Save() {
    nodelink_session* session = NodeSession(m_node);
    if (session == nullptr || m_localPath.empty()) return FALSE;
    // A copy that was not written would replace the host's file with a
    // stale or empty one.
    if (!WriteLocalCopy(nodelink_is_controller_unix(session) == 1)) {
        CheckError(this, "Failed to save debug file locally.\n", kDebugCaption, TRUE, kErrorBox,
                   FALSE);
        return FALSE;
    }
    if (ui::RunBlocking([&] {
            return nodelink_put_file(session, Utf8(m_localPath).c_str(), Utf8(m_hostPath).c_str(),
                                     0);
        }) != 1) {
        CheckError(this, "Failed to put debug file on server\n", kDebugCaption, TRUE, kErrorBox,
                   FALSE);
        return FALSE;
    }
    m_editor.DiscardEdits();
    DisplayString(this, "Saving server.conf on controlller completed successfully.", kDebugCaption,
                  kInfoBox);
    return TRUE;
}

int CAdminNodePropPage_Debug::OnSavePrompt(unsigned style) {
    if (!HasSomethingToSave()) return IDOK;
    CString caption =
        m_node != nullptr ? m_node->m_name + " - " + kDebugCaption : CString(kDebugCaption);
    int answer = DisplayString(this, "Would you like to save new server.conf?", caption, style);
    if (answer == IDYES) return Save() ? IDYES : IDCANCEL;
    if (answer == IDNO) m_editor.DiscardEdits();
    return answer;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kDebugTemplate};
}  // namespace
