#include "jobdef/container_dialog.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "baselib/errors.h"
#include "controls/resource_loader.h"
#include "core/shell/function_trace.h"
#include "jobdef/container_name_dialogs.h"
#include "jobdef/container_resources.h"
#include "jobdef/new_replication.h"
#include "joblists/detail_dialog.h"
#include "joblists/job_window_threads.h"
#include "keytables.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "shell/thread_list.h"
#include "ui/data_exchange.h"
#include "ui/menus.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"
#include "ui/window_thread.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr int kImageSize = 16;

// The job windows' modes.
enum ContainerJobMode : int { kJobNew = 1, kJobClone = 2, kJobUpdate = 3, kJobSend = 4 };

CString FromUTF8(const char* text) {
    return text != nullptr ? wxString::FromUTF8(text) : CString();
}

wxBitmap JobTypeImage(int iconId, const wxArtID& fallback) {
    CResourceLoader loader;
    wxIcon icon = loader.LoadIcon(iconId, kImageSize, kImageSize, 0);
    if (icon.IsOk()) return wxBitmap(icon);
    return wxArtProvider::GetBitmap(fallback, wxART_LIST, wxSize(kImageSize, kImageSize));
}

}  // namespace

int RunContainerDialog(ui::Dialog& dialog, int templateId) {
    if (ui::ModalHook* hook = ui::ModalHook::Active())
        return hook->AnswerDialog(templateId, dialog);
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return -1;
    if (!dialog.CreateFromTemplate()) return -1;
    if (dialog.IsEnded()) return dialog.GetResult();
    dialog.CentreOnParent();
    ui::DoModalIn(dialog);
    return dialog.GetResult();
}

CContainerDialog::CContainerDialog(wxWindow* parent)
    : ui::Dialog(IDD_CONTAINER_DIALOG, parent), m_submit(DefaultContainerJobSubmitter()) {
    RegisterContainerResources();
}

CContainerDialog::~CContainerDialog() {
    EndJobWindows();
    delete m_images;
}

int CContainerDialog::DoModal() {
    return RunContainerDialog(*this, IDD_CONTAINER_DIALOG);
}

BOOL CContainerDialog::OnInitDialog() {
    FunctionTrace trace("CContainerDialog::OnInitDialog");
    if (!GUI_ASSERT(m_container != nullptr)) return TRUE;
    char* name = nullptr;
    char* description = nullptr;
    if (get_container_name(m_container, &name)) m_container_name = FromUTF8(name);
    if (get_container_description(m_container, &description))
        m_container_description = FromUTF8(description);
    SetTitle(CString(m_action == kContainerActionNew ? "Adding " : "Updating ") +
             "Container: " + m_container_name);
    m_list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_CONTAINER_JOBS));
    Bind(wxEVT_CHAR_HOOK, &CContainerDialog::OnCharHookEditor, this);
    Bind(ui::EVT_CONSOLE_MESSAGE, &CContainerDialog::OnConsoleMessage, this);
    Bind(wxEVT_UPDATE_UI, &CContainerDialog::OnUpdateControls, this);
    struct Command {
        int id;
        void (CContainerDialog::*handler)();
    };
    for (const Command& command : {
             Command{IDC_CONTAINER_NEW_DOWNLOAD, &CContainerDialog::OnContainerNewD},
             Command{IDC_CONTAINER_NEW_UPLOAD, &CContainerDialog::OnContainerNewU},
             Command{IDC_CONTAINER_TEMPLATE, &CContainerDialog::OnContainerTemp},
             Command{IDC_CONTAINER_CLONE, &CContainerDialog::OnContainerJobClone},
             Command{IDC_CONTAINER_UPDATE, &CContainerDialog::OnContainerUpdate},
             Command{IDC_CONTAINER_SEND, &CContainerDialog::OnContainerSend},
             Command{IDC_CONTAINER_REMOVE, &CContainerDialog::OnContainerJobRemove},
             Command{IDC_CONTAINER_SELECT_ALL, &CContainerDialog::OnContainerSelectAll},
             Command{IDC_CONTAINER_SAVE, &CContainerDialog::OnContainerSave},
         }) {
        Bind(
            wxEVT_BUTTON, [this, command](wxCommandEvent&) { (this->*command.handler)(); },
            command.id);
    }
    for (const Command& command : {
             Command{ID_CONTAINER_MENU_UPDATE, &CContainerDialog::OnContainerUpdate},
             Command{ID_CONTAINER_MENU_CLONE, &CContainerDialog::OnContainerJobClone},
             Command{ID_CONTAINER_MENU_REMOVE, &CContainerDialog::OnContainerJobRemove},
         }) {
        Bind(
            wxEVT_MENU,
            [this, command](wxCommandEvent&) {
                (this->*command.handler)();
                FocusList();
            },
            command.id);
    }
    if (m_list != nullptr) {
        m_list->Bind(wxEVT_CONTEXT_MENU, &CContainerDialog::OnContextMenu, this);
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
            if (m_list->GetItemCount() > 0) OnContainerUpdate();
        });
        // The rows are the job indexes: a header click sorts nothing.
        m_list->Bind(wxEVT_LIST_COL_CLICK, [](wxListEvent&) {});
    }
    InitializeList();
    DisplayContainer();
    ui::Dialog::OnInitDialog();
    if (m_list != nullptr && m_list->GetItemCount() > 0) {
        m_list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        FocusList();
    }
    SetWindowStyleFlag(GetWindowStyleFlag() | wxRESIZE_BORDER);
    m_last_width = GetClientSize().GetWidth();
    m_last_height = GetClientSize().GetHeight();
    Bind(wxEVT_SIZE, &CContainerDialog::OnSizeEditor, this);
    m_initialised = true;
    return m_list == nullptr || m_list->GetItemCount() == 0;
}

void CContainerDialog::OnSizeEditor(wxSizeEvent& event) {
    event.Skip();
    if (!m_initialised) return;
    wxSize client = GetClientSize();
    int dx = client.GetWidth() - m_last_width;
    int dy = client.GetHeight() - m_last_height;
    if (dx == 0 && dy == 0) return;
    m_last_width = client.GetWidth();
    m_last_height = client.GetHeight();
    auto move = [&](int id, int byX, int byY) {
        if (wxWindow* control = GetDlgItem(id))
            control->Move(control->GetPosition() + wxSize(byX, byY));
    };
    if (m_list != nullptr) m_list->SetSize(m_list->GetSize() + wxSize(dx, dy));
    for (int id : std::initializer_list<int>{IDC_CONTAINER_NEW_DOWNLOAD, IDC_CONTAINER_NEW_UPLOAD,
                                             IDC_CONTAINER_TEMPLATE, IDOK, IDC_CONTAINER_SEND,
                                             IDC_CONTAINER_CLONE, IDC_CONTAINER_REMOVE,
                                             IDC_CONTAINER_UPDATE, IDC_CONTAINER_SELECT_ALL}) {
        move(id, dx, dy);
    }
    // The status text sits on the row of Save and Close and Cancel, below
    // the list: it goes down with them.
    for (int id : std::initializer_list<int>{IDC_CONTAINER_STATUS, IDC_CONTAINER_SAVE, IDCANCEL})
        move(id, 0, dy);
    Refresh();
}

void CContainerDialog::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_CONTAINER_DESCRIPTION, m_container_description);
}

void CContainerDialog::InitializeList() {
    if (!GUI_ASSERT(m_list != nullptr)) return;
    m_images = new wxImageList(kImageSize, kImageSize, true, 2);
    m_images->Add(JobTypeImage(IDI_DOWNLOAD_JOB, wxART_GO_DOWN));
    m_images->Add(JobTypeImage(IDI_UPLOAD_JOB, wxART_GO_UP));
    m_list->SetImageList(m_images, wxIMAGE_LIST_SMALL);
    int width = m_list->GetClientSize().GetWidth();
    m_list->InsertColumn(0, "Type", wxLIST_FORMAT_LEFT, 40);
    m_list->InsertColumn(1, "Name", wxLIST_FORMAT_LEFT, 100);
    m_list->InsertColumn(2, "Description", wxLIST_FORMAT_LEFT, std::max(width - 139, 40));
}

void CContainerDialog::DisplayContainer() {
    if (m_list == nullptr) return;
    m_list->DeleteAllItems();
    if (!GUI_ASSERT(m_container != nullptr)) return;
    int count = get_container_number_of_jobs(m_container);
    for (int index = 0; index < count; ++index) {
        container_job* entry = nullptr;
        if (!get_container_job_data(m_container, index, &entry) || entry == nullptr) {
            CheckError(this,
                       CString::Format("Error in displaying container [%s].\nError in retrieving "
                                       "job number [%d] data\n",
                                       m_container_name, index),
                       kContainersCaption, TRUE, kErrorBox, FALSE);
            return;
        }
        long row = m_list->InsertItem(index, CString(), entry->job_type == 1 ? 1 : 0);
        if (!GUI_ASSERT(row == index)) return;
        m_list->SetItem(row, 1, FromUTF8(entry->job_name));
        m_list->SetItem(row, 2, FromUTF8(entry->job_description));
        m_list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(entry));
    }
    UpdateData(FALSE);
}

std::vector<int> CContainerDialog::SelectedRows() const {
    std::vector<int> rows;
    if (m_list == nullptr) return rows;
    for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        rows.push_back(static_cast<int>(row));
    }
    return rows;
}

int CContainerDialog::SelectedCount() const {
    return m_list != nullptr ? m_list->GetSelectedItemCount() : 0;
}

int CContainerDialog::FirstSelectedRow() const {
    return m_list != nullptr
               ? static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
               : -1;
}

CString CContainerDialog::StatusText() const {
    int jobs = m_list != nullptr ? m_list->GetItemCount() : 0;
    return CString::Format("Total Number of Jobs: %d\nTotal Selected Jobs:   %d", jobs,
                           SelectedCount());
}

void CContainerDialog::FocusList() {
    if (m_list != nullptr) m_list->SetFocus();
}

void CContainerDialog::OnUpdateControls(wxUpdateUIEvent& event) {
    int jobs = m_list != nullptr ? m_list->GetItemCount() : 0;
    int selected = SelectedCount();
    switch (event.GetId()) {
        case IDC_CONTAINER_NEW_DOWNLOAD:
        case IDC_CONTAINER_NEW_UPLOAD:
            event.Enable(!m_container_name.empty());
            break;
        case IDC_CONTAINER_CLONE:
        case IDC_CONTAINER_UPDATE:
        case IDC_CONTAINER_SEND:
            event.Enable(selected == 1);
            break;
        case IDC_CONTAINER_REMOVE:
            event.Enable(selected >= 1);
            break;
        case IDOK:
            event.Enable(selected >= 1 && IsCenterConnected());
            break;
        case IDC_CONTAINER_SELECT_ALL:
            event.Enable(selected < jobs);
            break;
        case IDC_CONTAINER_SAVE:
            event.Enable(jobs >= 1);
            break;
        case IDC_CONTAINER_STATUS:
            if (auto* status = dynamic_cast<wxStaticText*>(GetDlgItem(IDC_CONTAINER_STATUS));
                status != nullptr && status->GetLabel() != StatusText()) {
                status->SetLabel(StatusText());
            }
            break;
        default:
            event.Skip();
            break;
    }
}

wxMenu* CContainerDialog::MakeContextMenu() {
    wxMenu* menu = ui::LoadPopupMenu(IDR_CONTAINER_DIALOG_MENU, 0);
    if (menu == nullptr) return nullptr;
    bool one = SelectedCount() == 1;
    menu->Enable(ID_CONTAINER_MENU_UPDATE, one);
    menu->Enable(ID_CONTAINER_MENU_CLONE, one);
    return menu;
}

void CContainerDialog::OnContextMenu(wxContextMenuEvent& /*event*/) {
    if (m_list == nullptr || m_list->GetItemCount() == 0 || SelectedCount() == 0) return;
    std::unique_ptr<wxMenu> menu(MakeContextMenu());
    if (menu) PopupMenu(menu.get());
}

void CContainerDialog::OnCharHookEditor(wxKeyEvent& event) {
    if (!event.HasAnyModifiers() && event.GetKeyCode() == WXK_F1) {
        ShowHelpTopic(kContainersHelpTopic, this);
        return;
    }
    // Submit Jobs is not the default button: Enter outside a button does
    // nothing.
    bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    if (enter && !event.HasAnyModifiers() && dynamic_cast<wxButton*>(FindFocus()) == nullptr) {
        return;
    }
    event.Skip();
}

void CContainerDialog::OnConsoleMessage(wxEvent& base) {
    auto& event = static_cast<ui::MessageEvent&>(base);
    if (event.GetMessageNumber() == kWmCommand && event.GetWParam() == ID_CONTAINER_REFRESH) {
        OnContainerRefresh();
    } else if (event.GetMessageNumber() == ID_THREAD_EXITED_REPLY) {
        FunctionTrace trace("CContainerDialog::OnDetailExited");
    } else {
        event.Skip();
    }
}

void CContainerDialog::OnContainerRefresh() {
    FunctionTrace trace("CContainerDialog::OnContainerRefresh");
    DisplayContainer();
}

void CContainerDialog::StartReplication(BOOL useTemplate, int jobType, int mode, int jobIndex) {
    if (!GUI_ASSERT(m_container != nullptr)) return;
    StartNewContainerReplication(mode, jobIndex, m_container, useTemplate, jobType,
                                 ui::WindowRef(this), &m_thread_list);
}

void CContainerDialog::OnContainerNewD() {
    StartReplication(FALSE, 0, kJobNew, -1);
}

void CContainerDialog::OnContainerNewU() {
    StartReplication(FALSE, 1, kJobNew, -1);
}

void CContainerDialog::OnContainerTemp() {
    StartReplication(TRUE, 0, kJobNew, -1);
}

void CContainerDialog::StartFromRow(int mode, const char* failure) {
    int row = FirstSelectedRow();
    if (row < 0) return;
    container_job* entry = nullptr;
    if (!get_container_job_data(m_container, row, &entry) || entry == nullptr) {
        CheckError(this,
                   CString::Format(failure, m_container_name) +
                       CString::Format("\nError in retrieving job number [%d] data\n", row),
                   kContainersCaption, TRUE, kErrorBox, FALSE);
    } else {
        StartReplication(FALSE, entry->job_type, mode, row);
    }
    FocusList();
}

void CContainerDialog::OnContainerJobClone() {
    StartFromRow(kJobClone, "Error in cloning a job in container [%s].");
}

void CContainerDialog::OnContainerUpdate() {
    StartFromRow(kJobUpdate, "Error in updating container [%s].");
}

void CContainerDialog::OnContainerSend() {
    int row = FirstSelectedRow();
    if (GUI_ASSERT(row >= 0)) StartReplication(FALSE, 0, kJobSend, row);
    FocusList();
}

void CContainerDialog::OnContainerJobRemove() {
    if (!GUI_ASSERT(m_container != nullptr)) return;
    if (RemoveContainerJobs(this, m_container, SelectedRows())) DisplayContainer();
    FocusList();
}

void CContainerDialog::OnContainerSelectAll() {
    if (m_list == nullptr) return;
    for (long row = 0; row < m_list->GetItemCount(); ++row)
        m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    FocusList();
}

void CContainerDialog::OnOK() {
    std::vector<int> rows = SelectedRows();
    wxWindow* owner = GetParent();
    BOOL declined = FALSE;
    BOOL complete = FALSE;
    {
        wxBusyCursor wait;
        Disable();
        if (owner != nullptr) owner->Disable();
        complete = SubmitContainerJobs(this, m_container, rows, m_submit, &declined);
        if (owner != nullptr) owner->Enable();
        Enable();
    }
    if (complete || declined) FocusList();
}

BOOL CContainerDialog::CheckValidFileName(const CString& name) {
    return !IsWindowsCenter() || ValidateWindowsFileName(name, "container", "Utilities", TRUE);
}

BOOL CContainerDialog::SaveContainer() {
    if (!UpdateData(TRUE)) return FALSE;
    if (!GUI_ASSERT(m_container != nullptr)) return FALSE;
    if (!CheckValidFileName(m_container_name)) return FALSE;
    // The name was checked just now.
    return SaveContainerHandle(this, m_container, m_container_name, m_container_description, FALSE);
}

void CContainerDialog::OnContainerSave() {
    FunctionTrace trace("CContainerDialog::OnContainerSave");
    if (!SaveContainer()) {
        CheckError(this, CString::Format("Error in saving container [%s].\n", m_container_name),
                   kContainersCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    UpdateData(TRUE);
    EndJobWindows();
    EndDialog(IDOK);
}

void CContainerDialog::OnCancel() {
    EndJobWindows();
    EndDialog(IDCANCEL);
}

void CContainerDialog::EndJobWindows() {
    if (!m_thread_list.empty()) RemoveAllThreadsAndProcesses(&m_thread_list);
}
