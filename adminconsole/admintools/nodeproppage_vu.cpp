#include "admintools/nodeproppage_vu.h"

#include <wx/artprov.h>
#include <wx/toolbar.h>

#include <cstring>
#include <exception>

#include "admintools/vu_add_update_virtual.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/data_grid.h"
#include "core/admintools/virtual_user_rules.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "nodelink.h"
#include "organizer/host_calls.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/local_files.h"
#include "ui/run_blocking.h"
#include "ui/window_thread.h"

#define GUI_ASSERT_CAPTION "User Definition Tab"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr const char* kSourceName = "vx_admin_nodeproppage_vu";

// clang-format off
constexpr ControlSpec kControls[] = {
    {IDC_VU_GRID, ControlKind::Static, "", true, 0, {7, 33, 416, 237}},
    {IDC_VU_TOOLBAR_PLACE, ControlKind::Static, "", true, 1, {7, 5, 153, 24}, ui::kControlHidden},
    {IDC_VU_ROOT_ONLY_NOTE, ControlKind::Static, "", true, 2, {165, 5, 258, 26}, ui::kControlHidden},
};
// clang-format on

constexpr ui::DialogTemplate kTemplate{IDD_ADMIN_NODE_VU, "User Definition", 430, 277, kControls};

constexpr const char* kUser = "User";
constexpr const char* kDomain = "Domain";
constexpr const char* kType = "Type";
constexpr const char* kPassword = "Password";

std::string Utf8(const CString& text) {
    CStringToUTF8 bytes(text);
    return bytes.c_str() != nullptr ? std::string(bytes.c_str()) : std::string();
}

void CopyField(char (&field)[VU_TEXT_SIZE], const CString& text) {
    std::string bytes = Utf8(text);
    // The dialog refuses longer texts; a longer value from elsewhere is
    // refused here too rather than cut.
    if (bytes.size() > kVuFieldMaxBytes) throw DataSetError("a value does not fit its field");
    std::memcpy(field, bytes.c_str(), bytes.size() + 1);
}

DxGridColumn Column(const char* field, int width) {
    DxGridColumn column;
    column.field = field;
    column.caption = field;
    column.width = width;
    return column;
}

}  // namespace

CString VuCommandString(int id) {
    switch (id) {
        case ID_VU_ADD_USER:
            return "New User\nNew User";
        case ID_VU_USER_UPDATE:
            return "Update User\nUpdate User";
        case ID_VU_USER_DELETE:
            return "Remove User\nRemove User";
        case ID_VU_USER_APPLY:
            return "Save users list\nSave Users";
        default:
            return CString();
    }
}

CString VuToolTipText(int id, size_t limit) {
    CString text = VuCommandString(id);
    size_t newline = text.find('\n');
    if (newline == CString::npos) return CString();
    return text.substr(newline + 1, limit);
}

bool VuCommandEnabled(int id, int selected, bool modified, bool oldHost) {
    if (oldHost) return false;
    switch (id) {
        case ID_VU_USER_DELETE:
            return selected >= 1;
        case ID_VU_ADD_USER:
            return true;
        case ID_VU_USER_UPDATE:
            return selected == 1;
        case ID_VU_USER_APPLY:
            return modified;
        default:
            return false;
    }
}

CAdminNodePropPage_VU::CAdminNodePropPage_VU() : CAdminNodePage(kTemplate) {
    // The tool runs, one per user, keep every window painted.
    m_storage.SetRunner([](const std::function<void()>& call) { ui::RunBlocking(call); });
}

CAdminNodePropPage_VU::~CAdminNodePropPage_VU() {
    GuiDeletePlainFile(m_storage.node_conf_file);
    GuiDeletePlainFile(m_storage.m_localLog);
}

template <typename Step>
bool CAdminNodePropPage_VU::GridStep(const char* message, int line, Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        CString what = CStringU(error.what()).Left(255);
        CheckError(
            this, CString::Format("%s\n%s\nFile: %s\nLine: %d\n", message, what, kSourceName, line),
            kVuCaption, FALSE, kErrorBox, FALSE);
        return false;
    }
}

HostCalls* CAdminNodePropPage_VU::Host() {
    if (m_testHost) return m_testHost.get();
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    if (connection == nullptr || connection->m_session == nullptr) return nullptr;
    if (!m_host) m_host = std::make_unique<NodelinkHostCalls>(connection->m_session);
    return m_host.get();
}

VuHostInfo CAdminNodePropPage_VU::HostInfo() {
    if (m_testHost) return m_testInfo;
    VuHostInfo info;
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    if (m_node != nullptr) {
        info.displayName = m_node->m_name;
        info.unixHost = m_node->m_unix != 0;
        info.engineFlag = m_node->GetComponentFlag20() || m_node->GetComponentFlag40();
        info.root = &m_node->m_rootDir;
    } else {
        info.root = &m_rootCopy;
    }
    if (connection != nullptr) {
        info.version = connection->m_remoteVersion;
        info.linuxHost = connection->m_linuxCenter != FALSE;
        info.platform = connection->m_osVersion.BeforeFirst(' ');
        info.logonUser = SessionLogonUser(connection->m_session);
    }
    return info;
}

bool CAdminNodePropPage_VU::OldHost() {
    return HostInfo().version < kVuVersion;
}

BOOL CAdminNodePropPage_VU::GetServerPasswordFile() {
    VuHostInfo info = HostInfo();
    return m_storage.GetServerPasswordFile(Host(), info, IsShown() ? this : nullptr);
}

BOOL CAdminNodePropPage_VU::SetUsers() {
    VuHostInfo info = HostInfo();
    return m_storage.SetUsers(Host(), info, IsShown() ? this : nullptr);
}

bool CAdminNodePropPage_VU::CreateUserToolBar() {
    wxWindow* place = GetDlgItem(IDC_VU_TOOLBAR_PLACE);
    if (place == nullptr) return false;
    m_toolBar = new wxToolBar(this, wxID_ANY, place->GetPosition(), wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    const std::pair<int, wxArtID> tools[] = {
        {ID_VU_ADD_USER, wxART_NEW},
        {ID_VU_USER_UPDATE, wxART_EDIT},
        {ID_VU_USER_DELETE, wxART_DELETE},
    };
    wxSize size(19, 18);
    auto add = [&](int id, const wxArtID& art) {
        CString text = VuCommandString(id);
        m_toolBar->AddTool(id, text.BeforeFirst('\n'),
                           wxArtProvider::GetBitmap(art, wxART_TOOLBAR, size),
                           VuToolTipText(id, 160), wxITEM_NORMAL);
        m_toolBar->SetToolLongHelp(id, text.BeforeFirst('\n'));
    };
    for (const auto& [id, art] : tools) add(id, art);
    m_toolBar->AddSeparator();
    add(ID_VU_USER_APPLY, wxART_FILE_SAVE);
    if (!m_toolBar->Realize()) return false;
    m_toolBar->SetSize(place->GetPosition().x, place->GetPosition().y,
                       std::max(place->GetSize().GetWidth(), m_toolBar->GetBestSize().GetWidth()),
                       m_toolBar->GetBestSize().GetHeight());
    m_toolBar->Show();
    for (int id : {ID_VU_ADD_USER, ID_VU_USER_UPDATE, ID_VU_USER_DELETE, ID_VU_USER_APPLY}) {
        m_toolBar->Bind(
            wxEVT_TOOL,
            [this, id](wxCommandEvent&) {
                switch (id) {
                    case ID_VU_ADD_USER:
                        return OnAddUser();
                    case ID_VU_USER_UPDATE:
                        return OnVuUserUpdate();
                    case ID_VU_USER_DELETE:
                        return OnVuUserDelete();
                    default:
                        return OnVuUserApply();
                }
            },
            id);
    }
    UpdateToolBarButtons();
    return true;
}

BOOL CAdminNodePropPage_VU::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    wxWindow* place = GetDlgItem(IDC_VU_GRID);
    GUI_ASSERT_RET(place != nullptr, FALSE);
    m_grid = new CdxDBGrid(this, wxID_ANY, place->GetPosition(), place->GetSize());
    m_grid->MoveAfterInTabOrder(place);
    place->SetId(wxID_ANY);
    place->Destroy();
    m_grid->SetId(IDC_VU_GRID);
    DataSet& data = m_grid->GetDataSet();
    // The texts take what the dialog takes, so nothing it accepted is
    // refused or cut on the way into the grid.
    data.AddField(kUser, DataFieldType::kText, kVuEditMaxChars);
    data.AddField(kDomain, DataFieldType::kText, kVuEditMaxChars);
    data.AddField(kType, DataFieldType::kText, 50);
    data.AddField(kPassword, DataFieldType::kText, kVuEditMaxChars);
    data.SetKeyField(kUser);
    DxGridColumn user = Column(kUser, 230);
    user.countFooter = true;
    user.footerFormat = "# Users";
    DxGridColumn password = Column(kPassword, 130);
    password.visible = false;
    m_grid->SetColumns({user, Column(kDomain, 230), Column(kType, 152), password});
    m_grid->SetMinColumnWidth(20);
    m_grid->Bind(EVT_DXGRID, &CAdminNodePropPage_VU::OnGridEvent, this);
    Bind(wxEVT_CHAR_HOOK, &CAdminNodePropPage_VU::OnCharHook, this);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { UpdateToolBarButtons(); });

    if (!CreateUserToolBar()) {
        new_dbg_str(kConsoleTraceMask, "vx_admin_nodeproppage_vu:: Error creating toolbar\n");
        CheckError(this, "Failed to create user definition tool bar", kVuCaption, TRUE, kErrorBox,
                   FALSE);
        if (GetSheet() != nullptr) GetSheet()->Close();
        return FALSE;
    }
    if (!GetList()) {
        new_dbg_str(kConsoleTraceMask, "CAdminNodePropPage_VU::OnInitDialog():: Error GetList()\n");
        return FALSE;
    }
    m_toolBar->SetFocus();
    ShowRootOnlyNote();
    if (OldHost()) {
        CheckError(this,
                   CString::Format("Host [%s] does not support user definition.\nPlease contact "
                                   "Vantorix Support for available upgrades.\n",
                                   HostInfo().displayName),
                   kVuCaption, FALSE, kErrorBox, FALSE);
    }
    return FALSE;
}

bool CAdminNodePropPage_VU::MaySaveUsers() {
    return !VuSaveNeedsRoot(HostInfo());
}

void CAdminNodePropPage_VU::ShowRootOnlyNote() {
    if (!MaySaveUsers())
        ShowRootOnlyNoteIn(GetDlgItem(IDC_VU_ROOT_ONLY_NOTE), "the users of this host",
                           HostInfo().logonUser);
}

BOOL CAdminNodePropPage_VU::GetList() {
    if (m_storage.node_conf_file.empty()) return TRUE;
    if (m_storage.Users() == nullptr || m_storage.Count() == 0) {
        new_dbg_str(kConsoleTraceMask, "<-CAdminNodePropPage_VU::GetList():: no users\n");
        return TRUE;
    }
    DataSet& data = m_grid->GetDataSet();
    if (!data.Active()) {
        CheckError(this,
                   "Users list dataset is not in active state.\nNew version of "
                   "libadminconsole.so is needed.Please contact support.\n",
                   kVuCaption, FALSE, kErrorBox, FALSE);
        return FALSE;
    }
    if (!GridStep("Error in retrieving users list.", __LINE__, [&] {
            data.First();
            while (data.RecordCount() != 0) data.Delete();
        }))
        return FALSE;
    bool filled = GridStep("Error in inserting exist users to list.", __LINE__, [&] {
        data.BeginUpdate();
        for (int i = 0; i < m_storage.Count(); ++i) {
            const valid_user& entry = m_storage.Users()[i];
            data.Append();
            data.SetValue(kUser, CString(CStringU(entry.user_name)));
            data.SetValue(kDomain, CString(CStringU(entry.domain)));
            data.SetValue(kType, VuTypeText(entry.password_flag != 0));
            data.SetValue(kPassword, CString(CStringU(entry.password)));
            data.Post();
        }
        if (data.RecordCount() > 0) {
            data.SetFocusedRow(0);
            data.SetSelected(0, true);
        }
        data.EndUpdate();
    });
    if (!filled) return FALSE;
    if (data.RecordCount() > 0) m_grid->GetGridWindow()->SetFocus();
    return TRUE;
}

void CAdminNodePropPage_VU::GetUserDomainList(std::vector<CString>& users,
                                              std::vector<CString>& domains, int& count) {
    count = 0;
    DataSet& data = m_grid->GetDataSet();
    int focused = data.FocusedRow();
    GridStep("Error in retrieving users list", __LINE__, [&] {
        count = data.RecordCount();
        data.First();
        for (int i = 0; i < count && !data.Eof(); ++i) {
            users.push_back(data.Text(kUser));
            domains.push_back(data.Text(kDomain));
            data.Next();
        }
    });
    if (focused != -1 && focused < data.RecordCount()) data.SetFocusedRow(focused);
}

void CAdminNodePropPage_VU::DeselectAllAndSelectFocused() {
    DataSet& data = m_grid->GetDataSet();
    data.BeginUpdate();
    data.ClearSelection();
    if (data.FocusedRow() >= 0) data.SetSelected(data.FocusedRow(), true);
    data.EndUpdate();
}

void CAdminNodePropPage_VU::OnAddUser() {
    if (!MaySaveUsers()) return;
    CAddUpdateVirtual dialog(this);
    dialog.m_unix = HostInfo().unixHost ? 1 : 0;
    std::vector<CString> users, domains;
    int count = 0;
    GetUserDomainList(users, domains, count);
    dialog.SetUsersList(users, domains, count);
    if (dialog.DoModal() != IDOK) return;
    DataSet& data = m_grid->GetDataSet();
    GridStep("Error in adding new user", __LINE__, [&] {
        data.BeginUpdate();
        data.Append();
        data.SetValue(kUser, dialog.m_user);
        data.SetValue(kDomain, dialog.m_domain);
        data.SetValue(kType, VuTypeText(dialog.m_type == 1));
        data.SetValue(kPassword, dialog.m_password);
        data.Post();
        data.EndUpdate();
        m_modified = TRUE;
        DeselectAllAndSelectFocused();
    });
}

CString CAdminNodePropPage_VU::GetRecordData(const CString& field) {
    if (field.empty()) return CString();
    CString value;
    GridStep("Error in retrieving record data", __LINE__,
             [&] { value = m_grid->GetDataSet().Text(field); });
    return value;
}

void CAdminNodePropPage_VU::OnVuUserUpdate() {
    if (!MaySaveUsers()) return;
    if (OldHost()) {
        new_dbg_str(kConsoleTraceMask,
                    "vx_admin_nodeproppage_vu::OnVuUserUpdate - There is a newer version for Unix "
                    "Users Definition.\nPlease contact support for a new version.\n");
        return;
    }
    if (m_grid->GetDataSet().FocusedRow() < 0) return;
    CAddUpdateVirtual dialog(this);
    dialog.m_editMode = 1;
    dialog.m_unix = HostInfo().unixHost ? 1 : 0;
    dialog.m_user = GetRecordData(kUser);
    dialog.m_password = GetRecordData(kPassword);
    dialog.m_domain = GetRecordData(kDomain);
    dialog.m_type = IsVirtualTypeText(GetRecordData(kType)) ? 1 : 0;
    std::vector<CString> users, domains;
    int count = 0;
    GetUserDomainList(users, domains, count);
    dialog.SetUsersList(users, domains, count);
    if (dialog.DoModal() != IDOK) return;
    SetNewUpdatedValues(dialog.m_user, dialog.m_password, dialog.m_domain, dialog.m_type == 1);
    m_modified = TRUE;
}

void CAdminNodePropPage_VU::SetNewUpdatedValues(const CString& user, const CString& password,
                                                const CString& domain, bool isVirtual) {
    CString message = CString::Format("Error in updating user [%s].", user);
    DataSet& data = m_grid->GetDataSet();
    GridStep(Utf8(message).c_str(), __LINE__, [&] {
        data.Edit();
        data.SetValue(kUser, user);
        data.SetValue(kDomain, domain);
        data.SetValue(kType, VuTypeText(isVirtual));
        data.SetValue(kPassword, password);
    });
}

void CAdminNodePropPage_VU::OnVuUserDelete() {
    if (!MaySaveUsers()) return;
    DataSet& data = m_grid->GetDataSet();
    int selected = data.SelectedCount();
    if (selected == 0) return;
    if (DisplayString(
            this, CString::Format("Are you sure you want to remove those <%d> users?\n", selected),
            kVuCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    GridStep("Error in iterating list for deletion", __LINE__, [&] {
        data.BeginUpdate();
        while (data.SelectedCount() > 0) {
            data.MoveTo(data.SelectedRow(0));
            data.Delete();
        }
        data.EndUpdate();
    });
    m_modified = TRUE;
}

void CAdminNodePropPage_VU::OnVuUserApply() {
    if (m_grid == nullptr || !MaySaveUsers()) return;
    DataSet& data = m_grid->GetDataSet();
    int count = data.RecordCount();
    m_storage.FreeList();
    valid_user* list = nullptr;
    if (count >= 1) {
        list = static_cast<valid_user*>(calloc(static_cast<size_t>(count), sizeof(valid_user)));
        if (list == nullptr) {
            err_set_error(ERR_GEN_MEMORY, "OnVuUserApply", kSourceName, __LINE__);
            CheckError(this, CString(), kVuCaption, TRUE, kErrorBox, FALSE);
            return;
        }
    }
    m_storage.SetList(list, count);
    bool copied = GridStep("Error in saving users list (iteration exception)", __LINE__, [&] {
        data.First();
        for (int i = 0; i < count && !data.Eof(); ++i) {
            CopyField(list[i].user_name, data.Text(kUser));
            CopyField(list[i].password, data.Text(kPassword));
            CopyField(list[i].domain, data.Text(kDomain));
            list[i].password_flag = IsVirtualTypeText(data.Text(kType)) ? 1 : 0;
            data.Next();
        }
    });
    if (!copied) return;
    if (!SetUsers()) return;
    m_modified = FALSE;
    DisplayString(this, "User definition list was successfully saved.", kVuCaption,
                  MB_OK | MB_ICONINFORMATION);
}

void CAdminNodePropPage_VU::OnOnDblClickDxdbgrid1() {
    wxPoint mouse = wxGetMousePosition();
    DataSet& data = m_grid->GetDataSet();
    bool inBand = false;
    GridStep("Error in updating user.", __LINE__, [&] {
        int focused = data.FocusedRow();
        if (focused < 0) return;
        wxRect band = m_grid->GetGridWindow()->GetScreenRect();
        wxRect cell = m_grid->CellRect(focused, kUser);
        if (cell.IsEmpty()) return;
        wxPoint top = m_grid->GetGridWindow()->ClientToScreen(cell.GetTopLeft());
        band.SetTop(top.y);
        band.SetHeight(cell.GetHeight());
        inBand = band.Contains(mouse);
    });
    if (inBand) OnVuUserUpdate();
}

void CAdminNodePropPage_VU::OnOnKeyDownDxdbgrid1(short* key, int shift) {
    if (key == nullptr) return;
    int code = *key;
    if (shift == 0) {
        if (code == WXK_SPACE) {
            *key = 0;
            return OnVuUserUpdate();
        }
        if (code == WXK_DELETE) {
            *key = 0;
            return OnVuUserDelete();
        }
        return;
    }
    if (shift != kDxCtrl) return;
    if (code == 'A') {
        *key = 0;
        m_grid->GetDataSet().SelectAll();
    } else if (code == 'N') {
        *key = 0;
        OnAddUser();
    } else if (code == 'S') {
        *key = 0;
        OnVuUserApply();
    }
}

void CAdminNodePropPage_VU::OnGridEvent(DxGridEvent& event) {
    switch (event.DispatchId()) {
        case kDxEventDblClick:
            return OnOnDblClickDxdbgrid1();
        case kDxEventKeyDown: {
            short key = static_cast<short>(event.key);
            OnOnKeyDownDxdbgrid1(&key, event.shift);
            event.key = key;
            return;
        }
        default:
            event.Skip();
    }
}

void CAdminNodePropPage_VU::OnCharHook(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.GetModifiers() != wxMOD_NONE)
        return event.Skip();
    wxWindow* focus = wxWindow::FindFocus();
    for (wxWindow* w = focus; w != nullptr && w != this; w = w->GetParent()) {
        if (w == m_grid) return OnVuUserUpdate();
        if (w == m_toolBar) return OnAddUser();
    }
    event.Skip();
}

BOOL CAdminNodePropPage_VU::IsCommandEnabled(int id) {
    int selected = 0;
    if (!GridStep("Error in retrieving users updating options", __LINE__,
                  [&] { selected = m_grid->GetDataSet().SelectedCount(); }))
        return FALSE;
    // An account the host would refuse a save to is offered no edit
    // either: none of them could be kept.
    if (!MaySaveUsers()) return FALSE;
    return VuCommandEnabled(id, selected, m_modified != FALSE, OldHost()) ? TRUE : FALSE;
}

void CAdminNodePropPage_VU::UpdateToolBarButtons() {
    if (m_toolBar == nullptr || m_grid == nullptr) return;
    for (int id : {ID_VU_ADD_USER, ID_VU_USER_UPDATE, ID_VU_USER_DELETE, ID_VU_USER_APPLY}) {
        bool enabled = IsCommandEnabled(id) != FALSE;
        if (m_toolBar->GetToolEnabled(id) != enabled) m_toolBar->EnableTool(id, enabled);
    }
}

int CAdminNodePropPage_VU::OnSavePrompt(unsigned style) {
    if (!m_modified || !MaySaveUsers()) return 1;
    int answer = DisplayString(this, "Would you like to save modified user definition list?",
                               kVuCaption, style);
    if (answer == IDYES) {
        OnVuUserApply();
        // A failed save answers as Cancel would, so the page (or the
        // sheet) stays and the edits are not lost.
        if (m_modified) return IDCANCEL;
    } else if (answer == IDNO) {
        m_modified = FALSE;
    }
    return answer;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
