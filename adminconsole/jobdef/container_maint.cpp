#include "jobdef/container_maint.h"

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "core/shell/console_globals.h"
#include "core/shell/function_trace.h"
#include "jobdef/container_dialog.h"
#include "jobdef/container_name_dialogs.h"
#include "jobdef/container_resources.h"
#include "jobdef/job_session_calls.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/help.h"
#include "shell/preferences_doc.h"
#include "shell/replicationutil.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"
#include "ui/menus.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr unsigned kExclamationBox = MB_OK | MB_ICONEXCLAMATION;
constexpr long kNoItem = -1;

// Shared by every containers list of the process.
int g_sortColumn = 1;
bool g_sortAscending = true;

CString FromUTF8(const char* text) {
    return text != nullptr ? wxString::FromUTF8(text) : CString();
}

int wxCALLBACK CompareEntries(wxIntPtr first, wxIntPtr second, wxIntPtr /*data*/) {
    const auto* a = reinterpret_cast<const nodelink_stored_container*>(first);
    const auto* b = reinterpret_cast<const nodelink_stored_container*>(second);
    int order = 0;
    switch (g_sortColumn) {
        case 0:
            order = FromUTF8(a->name).CmpNoCase(FromUTF8(b->name));
            break;
        case 1:
            order = FromUTF8(a->description).CmpNoCase(FromUTF8(b->description));
            break;
        default:
            order = a->jobs_count < b->jobs_count ? -1 : (a->jobs_count > b->jobs_count ? 1 : 0);
            break;
    }
    return g_sortAscending ? order : -order;
}

}  // namespace

CContainerMaint::CContainerMaint(wxWindow* parent)
    : ui::Dialog(IDD_CONTAINER_MAINT, parent),
      m_service(NewClientContainerService()),
      m_submit(DefaultContainerJobSubmitter()) {
    RegisterContainerResources();
}

CContainerMaint::~CContainerMaint() {
    ClearList();
}

int CContainerMaint::DoModal() {
    return RunContainerDialog(*this, IDD_CONTAINER_MAINT);
}

int CContainerMaint::SortColumn() {
    return g_sortColumn;
}

bool CContainerMaint::SortAscending() {
    return g_sortAscending;
}

void CContainerMaint::SetContainerService(std::unique_ptr<ContainerService> service) {
    m_service = std::move(service);
}

BOOL CContainerMaint::OnInitDialog() {
    FunctionTrace trace("CContainerMaint::OnInitDialog");
    if (CPreferencesDoc* preferences = GetPreferencesDoc()) {
        m_location = preferences->m_ContainerLocation == 1 ? 1 : 0;
        m_scope = preferences->m_ContainerType == 1 ? 1 : 0;
    }
    m_list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_CONT_LIST));
    if (!IsCenterConnected()) {
        if (m_location == 1) {
            DisplayStringIDs(this, IDS_CONTAINER_OFFLINE_REMOTE, kContainersListCaption,
                             kExclamationBox);
        }
        // The preferred place stays in the settings for the next session.
        m_location = 0;
        if (wxWindow* center = GetDlgItem(IDC_CONT_CENTER)) center->Disable();
    }
    for (int id : {IDC_CONT_LOCAL, IDC_CONT_CENTER, IDC_CONT_USER_SPECIFIC, IDC_CONT_COMMON})
        Bind(wxEVT_RADIOBUTTON, &CContainerMaint::OnRadio, this, id);
    struct Command {
        int id;
        void (CContainerMaint::*handler)();
    };
    for (const Command& command : {
             Command{IDC_CONT_NEW, &CContainerMaint::OnContNew},
             Command{IDC_CONT_UPDATE, &CContainerMaint::OnContUpdate},
             Command{IDC_CONT_REMOVE, &CContainerMaint::OnContRemove},
             Command{IDC_CONT_SUBMIT, &CContainerMaint::OnContSubmit},
         }) {
        Bind(
            wxEVT_BUTTON, [this, command](wxCommandEvent&) { (this->*command.handler)(); },
            command.id);
    }
    for (const Command& command : {
             Command{ID_CONT_MENU_UPDATE, &CContainerMaint::OnContUpdate},
             Command{ID_CONT_MENU_REMOVE, &CContainerMaint::OnContRemove},
             Command{ID_CONT_MENU_SUBMIT, &CContainerMaint::OnContSubmit},
         }) {
        Bind(
            wxEVT_MENU, [this, command](wxCommandEvent&) { (this->*command.handler)(); },
            command.id);
    }
    auto rename = [this](wxCommandEvent&) { ContainerCopyRename(kContainerRenameMode); };
    auto copy = [this](wxCommandEvent&) { ContainerCopyRename(kContainerCopyMode); };
    Bind(wxEVT_BUTTON, rename, IDC_CONT_RENAME);
    Bind(wxEVT_MENU, rename, ID_CONT_MENU_RENAME);
    Bind(wxEVT_BUTTON, copy, IDC_CONT_COPY);
    Bind(wxEVT_MENU, copy, ID_CONT_MENU_COPY);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(kContainersHelpTopic, this); },
        IDC_CONT_HELP);
    Bind(wxEVT_UPDATE_UI, &CContainerMaint::OnUpdateControls, this);
    Bind(wxEVT_CHAR_HOOK, &CContainerMaint::OnCharHookList, this);
    ui::Dialog::OnInitDialog();
    if (m_list != nullptr) {
        int width = m_list->GetClientSize().GetWidth();
        m_list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, width * 3 / 10);
        m_list->InsertColumn(1, "Description", wxLIST_FORMAT_LEFT, width * 5 / 10);
        m_list->InsertColumn(2, "No. of jobs", wxLIST_FORMAT_LEFT, width * 2 / 10);
        m_list->Bind(wxEVT_LIST_COL_CLICK, &CContainerMaint::OnColumnClick, this);
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnContUpdate(); });
        m_list->Bind(wxEVT_CONTEXT_MENU, &CContainerMaint::OnContextMenu, this);
    }
    EnableScope();
    DisplayContainerList();
    ReplaceWindowTextJ5ToQMT(IDC_CONT_CENTER, this);
    BOOL focusFirst = TRUE;
    if (m_list != nullptr && m_list->GetItemCount() > 0) {
        m_list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        FocusList();
        focusFirst = FALSE;
    }
    SetWindowStyleFlag(GetWindowStyleFlag() | wxRESIZE_BORDER);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        LayOut();
    });
    m_initialised = true;
    return focusFirst;
}

void CContainerMaint::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_CONT_LOCAL, m_location);
    DDX_Radio(&dx, IDC_CONT_USER_SPECIFIC, m_scope);
    DDX_Text(&dx, IDC_CONT_COUNT, m_count);
}

void CContainerMaint::LayOut() {
    if (!m_initialised || m_list == nullptr) return;
    wxWindow* newButton = GetDlgItem(IDC_CONT_NEW);
    if (newButton == nullptr) return;
    auto units = [this](int x, int y) { return ConvertDialogToPixels(wxSize(x, y)); };
    wxSize client = GetClientSize();
    wxSize button = newButton->GetSize();
    int h = button.GetHeight();
    int column = client.GetWidth() - units(5, 0).GetWidth() - button.GetWidth();
    int top = m_list->GetPosition().y;
    // From the list's top: five buttons h+3 apart, Submit h+8 below Copy,
    // Close h+3 below Submit, Help h+12 below Close.
    const struct {
        int id;
        int gap;
    } buttons[] = {{IDC_CONT_NEW, 0},    {IDC_CONT_UPDATE, 3}, {IDC_CONT_REMOVE, 3},
                   {IDC_CONT_RENAME, 3}, {IDC_CONT_COPY, 3},   {IDC_CONT_SUBMIT, 8},
                   {IDCANCEL, 3},        {IDC_CONT_HELP, 12}};
    int y = top;
    for (const auto& entry : buttons) {
        if (entry.gap > 0) y += h + units(0, entry.gap).GetHeight();
        if (wxWindow* control = GetDlgItem(entry.id)) control->SetSize(column, y, button.x, h);
    }
    int left = units(7, 0).GetWidth();
    int right = column - units(5, 0).GetWidth();
    int bottom = client.GetHeight() - units(0, 20).GetHeight();
    m_list->SetSize(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
    // The count below the list.
    int countY = bottom + units(0, 6).GetHeight();
    if (wxWindow* count = GetDlgItem(IDC_CONT_COUNT)) count->Move(count->GetPosition().x, countY);
    for (wxWindow* child : GetChildren()) {
        const ui::ControlSpec* spec = ui::ControlSpecOf(child);
        if (spec != nullptr && spec->id == -1 && spec->kind == ui::ControlKind::Static)
            child->Move(child->GetPosition().x, countY);
    }
    Refresh();
}

uint32_t CContainerMaint::LocationCode() const {
    return ContainerLocationCode(m_location, m_scope);
}

void CContainerMaint::ClearList() {
    // The items point into the entries: they go first.
    if (m_list != nullptr) m_list->DeleteAllItems();
    for (nodelink_stored_container* entry : m_entries) nodelink_free_buffer(entry);
    m_entries.clear();
    if (m_enumeration != nullptr) {
        nodelink_close_stored_container_enum(m_enumeration);
        m_enumeration = nullptr;
    }
}

BOOL CContainerMaint::DisplayContainerList() {
    FunctionTrace trace("CContainerMaint::DisplayContainerList");
    UpdateData(TRUE);
    ClearList();
    if (!GUI_ASSERT(m_list != nullptr)) return FALSE;
    m_enumeration = nodelink_init_stored_container_enum(CenterSession(), LocationCode());
    if (m_enumeration == nullptr) {
        CheckError(this, "Error in listing the containers.", kContainersListCaption, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    long index = 0;
    while (nodelink_stored_container* entry = nodelink_get_next_stored_container(m_enumeration)) {
        m_entries.push_back(entry);
        long item = m_list->InsertItem(index, FromUTF8(entry->name));
        if (!GUI_ASSERT(item == index)) return FALSE;
        m_list->SetItem(item, 1, FromUTF8(entry->description));
        m_list->SetItem(item, 2, CString::Format("%d", entry->jobs_count));
        m_list->SetItemPtrData(item, reinterpret_cast<wxUIntPtr>(entry));
        ++index;
    }
    m_count = CString::Format("%ld", index);
    UpdateData(FALSE);
    return TRUE;
}

int CContainerMaint::SelectedCount() const {
    return m_list != nullptr ? m_list->GetSelectedItemCount() : 0;
}

long CContainerMaint::FirstSelected() const {
    return m_list != nullptr ? m_list->GetNextItem(kNoItem, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)
                             : kNoItem;
}

void CContainerMaint::FocusList() {
    if (m_list != nullptr) m_list->SetFocus();
}

void CContainerMaint::EnableScope() {
    for (int id : {IDC_CONT_USER_SPECIFIC, IDC_CONT_COMMON}) {
        if (wxWindow* radio = GetDlgItem(id)) radio->Enable(m_location == 1);
    }
}

void CContainerMaint::StoreChoice() const {
    if (CPreferencesDoc* preferences = GetPreferencesDoc()) {
        preferences->m_ContainerLocation = m_location;
        preferences->m_ContainerType = m_scope;
    }
}

void CContainerMaint::OnRadio(wxCommandEvent& /*event*/) {
    UpdateData(TRUE);
    EnableScope();
    DisplayContainerList();
    StoreChoice();
}

void CContainerMaint::OnColumnClick(wxListEvent& event) {
    if (m_list == nullptr) return;
    g_sortColumn = event.GetColumn();
    g_sortAscending = !g_sortAscending;
    m_list->SortItems(CompareEntries, 0);
}

void CContainerMaint::OnUpdateControls(wxUpdateUIEvent& event) {
    int selected = SelectedCount();
    switch (event.GetId()) {
        case IDC_CONT_UPDATE:
        case IDC_CONT_RENAME:
        case IDC_CONT_COPY:
            event.Enable(selected == 1);
            break;
        case IDC_CONT_REMOVE:
            event.Enable(selected >= 1);
            break;
        case IDC_CONT_SUBMIT:
            event.Enable(selected == 1 && IsCenterConnected());
            break;
        default:
            event.Skip();
            break;
    }
}

wxMenu* CContainerMaint::MakeContextMenu() {
    wxMenu* menu = ui::LoadPopupMenu(IDR_CONTAINER_MAINT_MENU, 0);
    if (menu == nullptr) return nullptr;
    bool one = SelectedCount() == 1;
    for (int id : {ID_CONT_MENU_UPDATE, ID_CONT_MENU_RENAME, ID_CONT_MENU_COPY})
        menu->Enable(id, one);
    menu->Enable(ID_CONT_MENU_SUBMIT, one && IsCenterConnected());
    return menu;
}

void CContainerMaint::OnContextMenu(wxContextMenuEvent& /*event*/) {
    if (m_list == nullptr || m_list->GetItemCount() == 0 || SelectedCount() == 0) return;
    std::unique_ptr<wxMenu> menu(MakeContextMenu());
    if (menu) PopupMenu(menu.get());
}

void CContainerMaint::OnCharHookList(wxKeyEvent& event) {
    if (!event.HasAnyModifiers() && event.GetKeyCode() == WXK_F1) {
        ShowHelpTopic(kContainersHelpTopic, this);
        return;
    }
    event.Skip();
}

void CContainerMaint::OnContNew() {
    FunctionTrace trace("CContainerMaint::OnContNew");
    UpdateData(TRUE);
    CContainerNew dialog(this);
    if (RunContainerDialog(dialog, IDD_CONTAINER_NEW) != IDOK) return;
    BOOL checked = FALSE;
    if (CheckNewContainer(*m_service, this, ContainerRef{LocationCode(), dialog.m_container_name},
                          &checked)) {
        LoadContainerDialog(kContainerActionNew, dialog.m_container_name,
                            dialog.m_container_description);
    }
    if (checked) FocusList();
}

void CContainerMaint::OnContUpdate() {
    long item = FirstSelected();
    if (item == kNoItem) return;
    LoadContainerDialog(kContainerActionOpen, m_list->GetItemText(item, 0),
                        m_list->GetItemText(item, 1));
}

void CContainerMaint::LoadContainerDialog(int action, const CString& name,
                                          const CString& description) {
    long remembered = FirstSelected();
    UpdateData(TRUE);
    ContainerEditorRunner runEditor = [this](int editorAction, container_handle* handle,
                                             uint32_t location) {
        CContainerDialog editor(this);
        editor.m_action = editorAction;
        editor.m_container = handle;
        editor.m_location = location;
        editor.SetJobSubmitter(m_submit);
        return RunContainerDialog(editor, IDD_CONTAINER_DIALOG);
    };
    if (LoadContainer(*m_service, this, action, LocationCode(), name, description, runEditor))
        DisplayContainerList();
    FocusList();
    if (remembered != kNoItem && m_list != nullptr && remembered < m_list->GetItemCount()) {
        m_list->SetItemState(remembered, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
}

void CContainerMaint::OnContRemove() {
    FunctionTrace trace("CContainerMaint::OnContRemove");
    if (m_list == nullptr) return;
    std::vector<CString> names;
    for (long item = FirstSelected(); item != kNoItem;
         item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        names.push_back(m_list->GetItemText(item, 0));
    }
    UpdateData(TRUE);
    BOOL removed = RemoveContainers(*m_service, this, LocationCode(), names);
    FocusList();
    if (removed) DisplayContainerList();
}

void CContainerMaint::ContainerCopyRename(int mode) {
    long item = FirstSelected();
    if (item == kNoItem) return;
    UpdateData(TRUE);
    ContainerRef source{LocationCode(), m_list->GetItemText(item, 0)};
    CContainerDouble dialog(this);
    dialog.m_source_name = source.name;
    dialog.m_mode = mode;
    dialog.m_location = m_location;
    dialog.m_scope = m_scope;
    if (RunContainerDialog(dialog, IDD_CONTAINER_DOUBLE) == IDOK) {
        ContainerRef target{ContainerLocationCode(dialog.m_location, dialog.m_scope),
                            dialog.m_new_name};
        if (CopyRenameContainer(*m_service, this, mode, source, target)) DisplayContainerList();
    }
    FocusList();
}

void CContainerMaint::OnContSubmit() {
    FunctionTrace trace("CContainerMaint::OnContSubmit");
    long item = FirstSelected();
    if (item == kNoItem) return;
    UpdateData(TRUE);
    wxBusyCursor wait;
    Disable();
    SubmitContainer(*m_service, this, LocationCode(), m_list->GetItemText(item, 0), m_submit);
    Enable();
}
