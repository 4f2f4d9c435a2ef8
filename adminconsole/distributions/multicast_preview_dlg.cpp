#define GUI_ASSERT_CAPTION "Multicast Preview"
#include "distributions/multicast_preview_dlg.h"

#include <fcntl.h>
#include <unistd.h>
#include <wx/artprov.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "baselib.h"
#include "core/joblists/query_doc.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "distributions/my_preview.h"
#include "distributions/preview_calls.h"
#include "joblists/shared_dialogs.h"
#include "shell/check_error.h"
#include "shell/help.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"
#include "ui/menus.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kMulticastControls[] = {
    {IDC_MC_SOURCE_GROUP, ControlKind::GroupBox, "&Multicast Source", true, 0, {7, 7, 180, 200}},
    {IDC_MC_SOURCE_LIST, ControlKind::List, "", true, 1, {14, 19, 166, 181}},
    {IDC_MC_SPLITTER, ControlKind::Static, "", true, 2, {189, 7, 5, 200}},
    {IDC_MC_EDGES_GROUP, ControlKind::GroupBox, "Multicast &Edges", true, 3, {196, 7, 217, 200}},
    {IDC_MC_EDGES_LIST, ControlKind::List, "", true, 4, {203, 19, 203, 181}},
    {IDOK, ControlKind::DefPushButton, "&Confirm", true, 5, {7, 213, 50, 14}},
    {IDC_MC_RESET, ControlKind::PushButton, "&Reset", true, 6, {62, 213, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "C&ancel", true, 7, {117, 213, 50, 14}},
    {IDC_MC_HELP, ControlKind::PushButton, "&Help", true, 8, {172, 213, 50, 14}},
};

constexpr ui::DialogTemplate kMulticastTemplate{IDD_MULTICAST_PREVIEW, "Multicast Preview", 420,
                                                233, kMulticastControls};

const bool g_registered = RegisterSharedDialog(kMulticastTemplate);

const char* const kCaption = kMulticastCaption;
constexpr int kHelpTopic = 75;
constexpr int kMinPane = 150;

std::unique_ptr<wxImageList> MakeImages() {
    auto images = std::make_unique<wxImageList>(16, 16, true, 2);
    images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, wxSize(16, 16)));
    images->Add(wxArtProvider::GetBitmap(wxART_CROSS_MARK, wxART_LIST, wxSize(16, 16)));
    return images;
}

void ShowError(wxWindow* parent, const CString& text) {
    CheckError(parent, text, kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
}

}  // namespace

wxBEGIN_EVENT_TABLE(CMulticastPreviewDlg, ui::Dialog)
    EVT_LIST_ITEM_SELECTED(IDC_MC_SOURCE_LIST, CMulticastPreviewDlg::OnSourceSelected)
        EVT_LIST_ITEM_RIGHT_CLICK(IDC_MC_SOURCE_LIST, CMulticastPreviewDlg::OnSourceRightClick)
            EVT_LIST_ITEM_RIGHT_CLICK(IDC_MC_EDGES_LIST, CMulticastPreviewDlg::OnEdgesRightClick)
                EVT_MENU(ID_MC_TOGGLE_FILES, CMulticastPreviewDlg::OnToggleFiles)
                    EVT_MENU(ID_MC_TOGGLE_EDGES, CMulticastPreviewDlg::OnToggleEdges)
                        EVT_BUTTON(IDC_MC_RESET, CMulticastPreviewDlg::OnResetButton)
                            EVT_BUTTON(IDC_MC_HELP, CMulticastPreviewDlg::OnHelpButton)
                                EVT_SIZE(CMulticastPreviewDlg::OnSizeEvent) wxEND_EVENT_TABLE()

                                    CMulticastPreviewDlg::CMulticastPreviewDlg(wxWindow* parent)
    : ui::Dialog(IDD_MULTICAST_PREVIEW, parent) {
    (void)g_registered;
}

CMulticastPreviewDlg::~CMulticastPreviewDlg() {
    // A dialog that ended without Confirm or Cancel still leaves no list
    // behind.
    if (!m_listFile.IsEmpty() && GuiFileExist(m_listFile)) GuiDeletePlainFile(m_listFile);
}

void CMulticastPreviewDlg::SetData(const CString& jobId, const CString& sourceDirectory,
                                   const CQueryDoc* record) {
    m_jobId = jobId;
    m_sourceDirectory = sourceDirectory;
    m_record = record;
}

wxListCtrl* CMulticastPreviewDlg::GetSourceList() const {
    return static_cast<wxListCtrl*>(GetDlgItem(IDC_MC_SOURCE_LIST));
}

wxListCtrl* CMulticastPreviewDlg::GetEdgesList() const {
    return static_cast<wxListCtrl*>(GetDlgItem(IDC_MC_EDGES_LIST));
}

BOOL CMulticastPreviewDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetWindowStyleFlag(GetWindowStyleFlag() | wxRESIZE_BORDER);
    GetSourceList()->SetSingleStyle(wxLC_SINGLE_SEL, true);
    m_images = MakeImages();
    FetchAndLoad();
    m_splitter.BindToControl(this, IDC_MC_SPLITTER);
    m_splitter.SetMinPaneSizes(kMinPane, kMinPane);
    m_splitter.AttachFirstPane(IDC_MC_SOURCE_LIST, 7, TRUE);
    m_splitter.AttachFirstPane(IDC_MC_SOURCE_GROUP, 0, TRUE);
    m_splitter.AttachSecondPane(IDC_MC_EDGES_LIST, 7, TRUE);
    m_splitter.AttachSecondPane(IDC_MC_EDGES_GROUP, 0, TRUE);
    Bind(wxEVT_DESTROY, &CMulticastPreviewDlg::OnDestroyWindow, this);
    Bind(wxEVT_CHAR_HOOK, &CMulticastPreviewDlg::OnKeys, this);
    if (m_loaded && GetSourceList()->GetItemCount() > 0) {
        GetSourceList()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        ShowEdges();
    }
    return TRUE;
}

void CMulticastPreviewDlg::OnDestroyWindow(wxWindowDestroyEvent& event) {
    if (event.GetWindow() == this) m_splitter.Unbind();
    event.Skip();
}

void CMulticastPreviewDlg::SetupColumns() {
    wxListCtrl* source = GetSourceList();
    wxListCtrl* edges = GetEdgesList();
    source->ClearAll();
    edges->ClearAll();
    source->InsertColumn(0, "Source :" + m_sourceDirectory, wxLIST_FORMAT_LEFT,
                         source->GetClientSize().x);
    const int half = edges->GetClientSize().x / 2;
    edges->InsertColumn(0, "Transfer To Edges", wxLIST_FORMAT_LEFT, half);
    edges->InsertColumn(1, "Target", wxLIST_FORMAT_LEFT, half);
    source->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    edges->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
}

void CMulticastPreviewDlg::FetchAndLoad() {
    if (m_record == nullptr || m_record->m_edges.IsEmpty()) return;
    CString file;
    if (!FetchMulticastList(m_jobId, file)) {
        ShowError(this, "Error in retrieving multicast list.");
        return;
    }
    m_loaded = TRUE;
    m_listFile = file;
    SetupColumns();
    LoadFile();
}

void CMulticastPreviewDlg::LoadFile() {
    std::ifstream in(m_listFile.utf8_string(), std::ios::binary);
    if (!in) {
        err_set_error(ERR_SYS_ERRMSG, std::strerror(errno));
        new_dbg_str(kConsoleTraceMask, "CMulticastPreviewDlg::failed to open multicast list <%s>\n",
                    CStringToUTF8(m_listFile).c_str());
        ShowError(this, CString::Format("Failed to open multicast list <%s>\n", m_listFile));
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    MulticastListRead read = ReadMulticastList(text.str());
    for (int n = 0; n < read.corruptLines; ++n) {
        CheckError(this,
                   CString::Format("Multicast list file [%s] is corrupted.\nNot all entries are "
                                   "shown in that list.\n",
                                   m_listFile),
                   kCaption, FALSE, MB_OK | MB_ICONSTOP, FALSE);
    }
    const std::string source = m_sourceDirectory.utf8_string();
    // The list is sorted by what its rows show.
    std::stable_sort(
        read.files.begin(), read.files.end(), [&](const CMCListObject& a, const CMCListObject& b) {
            return MulticastDisplayPath(a.path, source) < MulticastDisplayPath(b.path, source);
        });
    wxListCtrl* list = GetSourceList();
    for (CMCListObject& file : read.files) {
        const long row = list->InsertItem(
            list->GetItemCount(), CString::FromUTF8(MulticastDisplayPath(file.path, source)), 0);
        if (!GUI_ASSERT(row >= 0)) return;
        list->SetItemData(row, static_cast<long>(m_files.size()));
        m_files.push_back(std::make_unique<CMCListObject>(std::move(file)));
    }
}

void CMulticastPreviewDlg::ClearRows() {
    if (GetSourceList() != nullptr) GetSourceList()->DeleteAllItems();
    if (GetEdgesList() != nullptr) GetEdgesList()->DeleteAllItems();
    m_files.clear();
}

const CMCListObject* CMulticastPreviewDlg::FileOfRow(long row) const {
    wxListCtrl* list = GetSourceList();
    if (row < 0 || row >= list->GetItemCount()) return nullptr;
    const auto index = static_cast<size_t>(list->GetItemData(row));
    return index < m_files.size() ? m_files[index].get() : nullptr;
}

std::vector<long> CMulticastPreviewDlg::SelectedRows(wxListCtrl* list) const {
    std::vector<long> rows;
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        rows.push_back(row);
    }
    return rows;
}

CMCListObject* CMulticastPreviewDlg::SelectedFile() const {
    const std::vector<long> rows = SelectedRows(GetSourceList());
    return rows.empty() ? nullptr : const_cast<CMCListObject*>(FileOfRow(rows.front()));
}

void CMulticastPreviewDlg::ShowEdges() {
    wxListCtrl* edges = GetEdgesList();
    edges->DeleteAllItems();
    const CMCListObject* file = SelectedFile();
    if (file == nullptr || file->edges.empty() || file->edges.size() != file->excluded.size()) {
        return;
    }
    const size_t names = m_record != nullptr ? m_record->m_edges.GetCount() : 0;
    const size_t targets = m_record != nullptr ? m_record->m_targetDirectories.GetCount() : 0;
    for (size_t n = 0; n < file->edges.size(); ++n) {
        const int index = file->edges[n];
        const CString problem = MulticastEdgeIndexProblem(index, names, targets);
        if (!problem.IsEmpty()) {
            if (DisplayAssertValidation(__FILE__, __LINE__, problem,
                                        MB_ABORTRETRYIGNORE | MB_ICONSTOP)) {
                EndDialog(IDCANCEL);
                return;
            }
            continue;
        }
        const long row =
            edges->InsertItem(edges->GetItemCount(), m_record->m_edges[static_cast<size_t>(index)],
                              file->excluded[n]);
        edges->SetItem(row, 1, m_record->m_targetDirectories[static_cast<size_t>(index)]);
        edges->SetItemData(row, static_cast<long>(n));
    }
    GetSourceList()->SetFocus();
}

void CMulticastPreviewDlg::OnSourceSelected(wxListEvent&) {
    ShowEdges();
}

void CMulticastPreviewDlg::ToggleFiles() {
    wxListCtrl* list = GetSourceList();
    const std::vector<long> rows = SelectedRows(list);
    if (rows.empty()) return;
    const CMCListObject* first = FileOfRow(rows.front());
    if (first == nullptr) return;
    const int flag = first->ignored != 0 ? 0 : 1;
    for (long row : rows) {
        auto* file = const_cast<CMCListObject*>(FileOfRow(row));
        if (file == nullptr || file->ignored == flag) continue;
        file->ignored = flag;
        list->SetItemImage(row, flag);
        m_modified = TRUE;
    }
    ShowEdges();
}

void CMulticastPreviewDlg::ToggleEdges() {
    CMCListObject* file = SelectedFile();
    wxListCtrl* edges = GetEdgesList();
    const std::vector<long> rows = SelectedRows(edges);
    if (file == nullptr || rows.empty()) return;
    const auto slotOf = [&](long row) { return static_cast<size_t>(edges->GetItemData(row)); };
    const int flag = file->excluded[slotOf(rows.front())] != 0 ? 0 : 1;
    for (long row : rows) {
        int& excluded = file->excluded[slotOf(row)];
        if (excluded == flag) continue;
        excluded = flag;
        m_modified = TRUE;
    }
    ShowEdges();
    for (long row : rows) {
        if (row < edges->GetItemCount()) {
            edges->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    edges->SetFocus();
}

void CMulticastPreviewDlg::SelectAllEdges() {
    wxListCtrl* edges = GetEdgesList();
    for (long row = 0; row < edges->GetItemCount(); ++row) {
        edges->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    edges->SetFocus();
}

void CMulticastPreviewDlg::OpenFileMenu(long row, const wxPoint& at) {
    const CMCListObject* file = FileOfRow(row);
    if (file == nullptr) return;
    GetSourceList()->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    const CMCListObject* first = SelectedFile();
    wxMenu menu;
    menu.Append(ID_MC_TOGGLE_FILES, first != nullptr && first->ignored ? "Undo" : "Ignore");
    PopupMenu(&menu, GetSourceList()->GetPosition() + at);
}

void CMulticastPreviewDlg::OpenEdgeMenu(long row, const wxPoint& at) {
    wxListCtrl* edges = GetEdgesList();
    const CMCListObject* file = SelectedFile();
    if (file == nullptr || row < 0 || row >= edges->GetItemCount()) return;
    edges->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    const bool excluded = file->excluded[static_cast<size_t>(edges->GetItemData(row))] != 0;
    wxMenu menu;
    menu.Append(ID_MC_TOGGLE_EDGES, excluded ? "Undo" : "Ignore");
    PopupMenu(&menu, edges->GetPosition() + at);
}

void CMulticastPreviewDlg::OnSourceRightClick(wxListEvent& event) {
    OpenFileMenu(event.GetIndex(), event.GetPoint());
}

void CMulticastPreviewDlg::OnEdgesRightClick(wxListEvent& event) {
    OpenEdgeMenu(event.GetIndex(), event.GetPoint());
}

void CMulticastPreviewDlg::OnKeys(wxKeyEvent& event) {
    // The lists' own key notices come after the dialog's keys: Ctrl+A and
    // the menu keys are taken here while a list has the focus.
    wxWindow* focus = wxWindow::FindFocus();
    const auto within = [focus](wxWindow* list) {
        return focus != nullptr && list != nullptr && (focus == list || list->IsDescendant(focus));
    };
    const bool edges = within(GetEdgesList());
    const bool files = within(GetSourceList());
    const int keyCode = event.GetKeyCode();
    if (edges && keyCode == 'A' && event.GetModifiers() == wxMOD_CONTROL) {
        SelectAllEdges();
        return;
    }
    const bool menuKey =
        keyCode == WXK_MENU || (keyCode == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT);
    if (!menuKey || (!edges && !files)) {
        event.Skip();
        return;
    }
    wxListCtrl* list = edges ? GetEdgesList() : GetSourceList();
    long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (row < 0) row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    wxRect rect;
    list->GetItemRect(row, rect);
    if (edges) {
        OpenEdgeMenu(row, rect.GetBottomLeft());
    } else {
        OpenFileMenu(row, rect.GetBottomLeft());
    }
}

void CMulticastPreviewDlg::OnToggleFiles(wxCommandEvent&) {
    ToggleFiles();
}

void CMulticastPreviewDlg::OnToggleEdges(wxCommandEvent&) {
    ToggleEdges();
}

void CMulticastPreviewDlg::OnReset() {
    if (DisplayString(this,
                      "Reset will discard all your multicast list changes\n          Continue?",
                      kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    ClearRows();
    if (m_loaded) LoadFile();
    if (GetSourceList()->GetItemCount() > 0) {
        GetSourceList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        ShowEdges();
    }
}

void CMulticastPreviewDlg::OnResetButton(wxCommandEvent&) {
    OnReset();
}

void CMulticastPreviewDlg::OnHelpButton(wxCommandEvent&) {
    ShowHelpTopic(kHelpTopic, this);
}

BOOL CMulticastPreviewDlg::WriteList(const std::string& text) {
    // Written beside the list and renamed over it: a failure leaves the
    // fetched list whole and sends nothing.
    const std::string path = m_listFile.utf8_string();
    const std::string temp = path + ".temp";
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        err_set_error(ERR_SYS_ERRMSG, std::strerror(errno));
        new_dbg_str(kConsoleTraceMask, "CMulticastPreviewDlg::failed to open multicast list <%s>\n",
                    temp.c_str());
        ShowError(this, CString::Format("Failed to open multicast list <%s>\n", m_listFile));
        return FALSE;
    }
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error = errno;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temp.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temp.c_str());
        err_set_error(ERR_SYS_ERRMSG, std::strerror(error));
        new_dbg_str(kConsoleTraceMask,
                    "CMulticastPreviewDlg::failed to fprintf to multicast list <%s>\n",
                    path.c_str());
        ShowError(this, CString::Format("Failed to write to temp multicast list file <%s>\n",
                                        m_listFile));
        return FALSE;
    }
    return TRUE;
}

void CMulticastPreviewDlg::OnOK() {
    if (m_loaded && m_modified) {
        std::vector<const CMCListObject*> rows;
        for (long row = 0; row < GetSourceList()->GetItemCount(); ++row) {
            if (const CMCListObject* file = FileOfRow(row)) rows.push_back(file);
        }
        if (WriteList(WriteMulticastList(rows)) && !ConfirmMulticast(m_jobId, m_listFile)) {
            new_dbg_str(kConsoleTraceMask,
                        "CMulticastPreviewDlg::failed to confirm multicast list <%s>\n",
                        CStringToUTF8(m_listFile).c_str());
            ShowError(this, CString::Format("Failed to confirm multicast list <%s>\n", m_listFile));
        }
    }
    if (m_loaded) ClearRows();
    if (!m_modified && !ConfirmMulticast(m_jobId, CString())) {
        new_dbg_str(kConsoleTraceMask,
                    "CMulticastPreviewDlg::failed to confirm multicast list <%s>\n",
                    CStringToUTF8(m_listFile).c_str());
        ShowError(this, CString::Format("Failed to confirm snapshot for job <%s>\n", m_jobId));
    }
    if (!m_listFile.IsEmpty()) GuiDeletePlainFile(m_listFile);
    EndDialog(IDOK);
}

void CMulticastPreviewDlg::OnCancel() {
    if (m_loaded) {
        ClearRows();
        GuiDeletePlainFile(m_listFile);
    }
    EndDialog(IDCANCEL);
}

void CMulticastPreviewDlg::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    wxWindow* confirm = GetDlgItem(IDOK);
    wxWindow* edgesGroup = GetDlgItem(IDC_MC_EDGES_GROUP);
    if (confirm == nullptr || edgesGroup == nullptr) return;
    const wxSize client = GetClientSize();
    const int unit = ConvertDialogToPixels(wxSize(1, 0)).x;
    const wxSize button = confirm->GetSize();
    const int buttonsTop = client.y - 6 * unit - button.y;
    int x = confirm->GetPosition().x;
    for (int id : {static_cast<int>(IDOK), static_cast<int>(IDC_MC_RESET),
                   static_cast<int>(IDCANCEL), static_cast<int>(IDC_MC_HELP)}) {
        if (wxWindow* b = GetDlgItem(id)) {
            b->SetPosition(wxPoint(x, buttonsTop));
            x += button.x + 5 * unit;
        }
    }
    const int bottom = buttonsTop - 6 * unit;
    for (int id : {static_cast<int>(IDC_MC_SOURCE_GROUP), static_cast<int>(IDC_MC_EDGES_GROUP)}) {
        if (wxWindow* w = GetDlgItem(id))
            w->SetSize(-1, -1, -1, std::max(40, bottom - w->GetPosition().y));
    }
    for (int id : {static_cast<int>(IDC_MC_SOURCE_LIST), static_cast<int>(IDC_MC_EDGES_LIST)}) {
        if (wxWindow* w = GetDlgItem(id)) {
            w->SetSize(-1, -1, -1, std::max(20, bottom - 7 * unit - w->GetPosition().y));
        }
    }
    const int right = client.x - 7 * unit;
    edgesGroup->SetSize(-1, -1, std::max(kMinPane, right - edgesGroup->GetPosition().x), -1);
    if (wxWindow* list = GetDlgItem(IDC_MC_EDGES_LIST)) {
        list->SetSize(-1, -1, std::max(kMinPane, right - 7 * unit - list->GetPosition().x), -1);
    }
    if (wxWindow* bar = GetDlgItem(IDC_MC_SPLITTER)) {
        bar->SetSize(-1, -1, -1, std::max(40, bottom - bar->GetPosition().y));
    }
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kMulticastTemplate};
}  // namespace
