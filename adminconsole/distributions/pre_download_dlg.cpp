/*
 * Runs the modal dialog in which the pre distribution downloads are listed, added, renamed, edited
 * and deleted. It works straight on the list that m_list points to, and Cancel undoes nothing, so
 * a caller that wants to be able to drop the changes has to pass a copy. Rows and objects are tied
 * by name alone, because sorting rearranges the rows and not m_list; that is why names must stay
 * unique. New and Update pass a CReplicationDoc through the download dialog and turn the result
 * into a CConfHandleObject before they touch m_list. The members OnInitDialog reads, m_list and
 * m_read_only, must be set before the dialog is shown.
 */
#include "distributions/pre_download_dlg.h"

#include <wx/button.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <utility>
#include <vector>

#include "baselib.h"
#include "controls/small_dialogs.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_object_list.h"
#include "jobdef/replication_dialog.h"
#include "jobdef/replication_doc.h"
#include "joblists/shared_dialogs.h"
#include "shell/check_error.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;

const char* const kCaption = "Pre Distribution Download";
constexpr int kGuiNameTaken = 34;         // "Failed to add ... already exists."
constexpr int kGuiNameTakenOffered = 35;  // ... "(An alternate name is <%s>)."
constexpr int kRenamePreDownload = 6;
// The kernel's code for the key; OnListKey adds 8 to get the X keycode, 30 + 8 = 38.
constexpr int kAScanCode = 30;

// Positions are x, y, width, height in a 255 by 155 dialog with a margin of 7: the button column
// ends at 194 + 54 = 248 and the bottom row at 134 + 14 = 148. The access letters N, E, R, U, H, O
// and C must stay distinct, which is why Rename uses E beside Remove's R.
constexpr ui::ControlSpec kControls[] = {
    {IDC_PRE_DOWNLOAD_LIST, ControlKind::List, "", true, 0, {7, 7, 180, 120}},
    {IDC_PRE_DOWNLOAD_NEW, ControlKind::PushButton, "&New", true, 1, {194, 7, 54, 14}},
    {IDC_PRE_DOWNLOAD_RENAME, ControlKind::PushButton, "R&ename", true, 2, {194, 24, 54, 14}},
    {IDC_PRE_DOWNLOAD_REMOVE, ControlKind::PushButton, "&Remove", true, 3, {194, 41, 54, 14}},
    {IDC_PRE_DOWNLOAD_UPDATE, ControlKind::PushButton, "&Update", true, 4, {194, 58, 54, 14}},
    {IDC_PRE_DOWNLOAD_HELP, ControlKind::PushButton, "&Help", true, 5, {194, 75, 54, 14}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 6, {140, 134, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 7, {198, 134, 50, 14}},
};
constexpr ui::DialogTemplate kTemplate{IDD_PRE_DOWNLOAD, "Pre Distribution Downloads", 255, 155,
                                       kControls};

// Registration is the side effect of this initialiser and has to happen before a dialog looks up
// IDD_PRE_DOWNLOAD. kTemplate is constexpr, so it is ready whatever the order of dynamic
// initialisation.
const bool g_registered = RegisterSharedDialog(kTemplate);

// The locale's case-sensitive order of two names.
bool CollatesBefore(const CString& a, const CString& b) {
    // strcoll follows the process's LC_COLLATE setting and reads the bytes in that locale's
    // encoding, so the order is only right for non-ASCII names under a UTF-8 locale. In the plain
    // "C" locale it compares bytes, and "B" comes before "a".
    return std::strcoll(CStringToUTF8(a).c_str(), CStringToUTF8(b).c_str()) < 0;
}

// Keeps caption and icon the same for each failure. Only the row failure in OnInitDialog turns
// withStack off.
void ShowFailure(wxWindow* parent, const CString& text, BOOL withStack = TRUE) {
    CheckError(parent, text, kCaption, withStack, MB_OK | MB_ICONERROR, FALSE);
}

}  // namespace

// A char hook reaches the dialog before the focused control gets the key, so F1 works wherever the
// focus is.
wxBEGIN_EVENT_TABLE(CPreDownloadDlg, ui::Dialog) EVT_CHAR_HOOK(CPreDownloadDlg::OnHelpKey)
    wxEND_EVENT_TABLE()

        CPreDownloadDlg::CPreDownloadDlg(wxWindow* parent)
    : ui::Dialog(IDD_PRE_DOWNLOAD, parent) {
    (void)g_registered;
    for (int id : {IDC_PRE_DOWNLOAD_NEW, IDC_PRE_DOWNLOAD_RENAME, IDC_PRE_DOWNLOAD_REMOVE,
                   IDC_PRE_DOWNLOAD_UPDATE, IDC_PRE_DOWNLOAD_HELP}) {
        Bind(wxEVT_BUTTON, &CPreDownloadDlg::OnButton, this, id);
        Bind(wxEVT_UPDATE_UI, &CPreDownloadDlg::OnUpdateUI, this, id);
    }
    // OK gets only its enabled state from here. Cancel is left out, so it stays available in
    // read-only mode.
    Bind(wxEVT_UPDATE_UI, &CPreDownloadDlg::OnUpdateUI, this, IDOK);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CPreDownloadDlg::OnActivated, this, IDC_PRE_DOWNLOAD_LIST);
    Bind(wxEVT_LIST_COL_CLICK, &CPreDownloadDlg::OnColumnClick, this, IDC_PRE_DOWNLOAD_LIST);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SelectAll(); }, ID_PRE_DOWNLOAD_SELECT_ALL);
}

// Gives null when the control is absent or of another class, so callers test the result before
// using it.
wxListCtrl* CPreDownloadDlg::List() const {
    return dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_PRE_DOWNLOAD_LIST));
}

BOOL CPreDownloadDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    wxListCtrl* list = List();
    if (list == nullptr) return FALSE;
    // ClearAll drops columns as well as rows, so the column has to be inserted after it.
    list->ClearAll();
    list->InsertColumn(0, "Pre Distribution Download", wxLIST_FORMAT_LEFT,
                       list->GetClientSize().GetWidth());
    // Key events do not propagate to the parent window, so this must be bound to the list itself;
    // bound to the dialog, it would miss keys typed in the list.
    list->Bind(wxEVT_KEY_DOWN, &CPreDownloadDlg::OnListKey, this);
    if (m_list != nullptr) {
        for (const auto& object : *m_list) {
            if (list->InsertItem(list->GetItemCount(), object->GetName()) < 0) {
                ShowFailure(this, "Error in adding to pre distribution downloads list", FALSE);
            }
        }
    }
    SortItems();
    // In read-only mode Cancel, relabelled Close, becomes the default button, so Enter closes the
    // dialog. Update stays usable as View.
    if (m_read_only) {
        GetDlgItem(IDOK)->Hide();
        auto* cancel = dynamic_cast<wxButton*>(GetDlgItem(IDCANCEL));
        cancel->SetLabel("&Close");
        cancel->SetDefault();
        GetDlgItem(IDC_PRE_DOWNLOAD_UPDATE)->SetLabel("&View");
    } else if (auto* add = dynamic_cast<wxButton*>(GetDlgItem(IDC_PRE_DOWNLOAD_NEW))) {
        add->SetDefault();
    }
    return FALSE;
}

// Names come in display order, which need not be the order of m_list.
std::vector<CString> CPreDownloadDlg::GetNames() const {
    std::vector<CString> names;
    if (wxListCtrl* list = List()) {
        for (int row = 0; row < list->GetItemCount(); ++row)
            names.push_back(list->GetItemText(row));
    }
    return names;
}

// The search starts after row -1, so row 0 is included. The result -1 stands both for no selection
// and for no list control.
int CPreDownloadDlg::FirstSelected() const {
    wxListCtrl* list = List();
    return list != nullptr
               ? static_cast<int>(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
               : -1;
}

int CPreDownloadDlg::SelectedCount() const {
    wxListCtrl* list = List();
    return list != nullptr ? list->GetSelectedItemCount() : 0;
}

// Pass -1 to check against all rows, or an entry's own row so that it does not clash with itself.
bool CPreDownloadDlg::NameExists(const CString& name, int skippedRow) const {
    return ExistInList(List(), name, 0, skippedRow) != FALSE;
}

// Sorts by rewriting the rows in place: names and selection are copied out, sorted and written
// back, so the selection travels with its name. With "b" selected above "a", row 0 becomes "a"
// unselected and row 1 "b" selected. A non-empty keep then replaces the selection with that one
// name.
void CPreDownloadDlg::SortItems(const CString& keep) {
    wxListCtrl* list = List();
    if (list == nullptr || list->GetItemCount() < 2) {
        if (list != nullptr && !keep.empty()) FocusList(keep);
        return;
    }
    std::vector<std::pair<CString, bool>> rows;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        rows.emplace_back(list->GetItemText(row),
                          list->GetItemState(row, wxLIST_STATE_SELECTED) != 0);
    }
    // Names that collate as equal keep their order, so repeated sorting does not shuffle them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return CollatesBefore(a.first, b.first); });
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        list->SetItemText(row, rows[row].first);
        list->SetItemState(row, rows[row].second ? wxLIST_STATE_SELECTED : 0,
                           wxLIST_STATE_SELECTED);
    }
    if (!keep.empty()) FocusList(keep);
}

// An empty name only moves the keyboard focus and leaves the selection alone. Otherwise rows that
// do not match are deselected, and the match ignores case.
void CPreDownloadDlg::FocusList(const CString& select) {
    wxListCtrl* list = List();
    if (list == nullptr) return;
    list->SetFocus();
    if (select.empty()) return;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        bool chosen = list->GetItemText(row).CmpNoCase(select) == 0;
        list->SetItemState(row, chosen ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        if (chosen) list->EnsureVisible(row);
    }
}

// The dialog edits the caller's document in place, so after IDOK the new name and settings are
// read from it. The upload flag is set here, after the callers have loaded the document, and so
// overrides what loading put there.
int CPreDownloadDlg::RunDownloadDialog(CReplicationDoc& document) {
    document.m_is_upload = 0;
    document.m_view_only = m_read_only;
    CDownReplication dialog;
    dialog.m_pre_download = TRUE;
    dialog.SetData(m_read_only ? 129 : 136, &document, CString(), document.m_controller_platform);
    return dialog.DoModal();
}

// Converts by way of a buffer. Null means that the user has already been told, so callers just
// return.
std::unique_ptr<CConfHandleObject> CPreDownloadDlg::ObjectFromDocument(CReplicationDoc& document) {
    char* buffer = nullptr;
    int length = 0;
    if (!document.WriteToBuffer(&buffer, &length)) {
        ShowFailure(this, CString::Format("Error in handling pre download data of [%s]\n ",
                                          document.m_job_name));
        return nullptr;
    }
    auto object = std::make_unique<CConfHandleObject>();
    BOOL download = TRUE;
    BOOL made = object->InitSon(document.m_job_name, buffer, nullptr, FALSE, FALSE, &download);
    // Freed before the result is tested, so that both outcomes release it.
    CConfHandleObject::FreeBuffer(&buffer);
    if (!made) {
        new_dbg_str(kConsoleTraceMask, "CPreDownloadDlg - InitSon failed: %s\n",
                    err_get_error_msg());
        ShowFailure(this, CString::Format("Error in handling pre download data of [%s]\n ",
                                          document.m_job_name));
        return nullptr;
    }
    return object;
}

void CPreDownloadDlg::OnNew() {
    if (m_read_only || m_list == nullptr) return;
    CReplicationDoc document;
    // A new download starts from the core's settings when there is a core configuration, else from
    // the defaults. The settings are read from a copy made in the document's own context, not from
    // the core's object.
    if (m_core_config != nullptr) {
        if (!document.m_context->CopyObject(*m_core_config) ||
            !document.ReadDataFromHandle(document.m_context->GetHandle(), FALSE)) {
            ShowFailure(this, "Error in creating new Pre Distribution Download.\n");
            return;
        }
    } else if (!document.ReadDefaults()) {
        ShowFailure(this, "Error in reading download defaults \n");
        return;
    }
    if (RunDownloadDialog(document) != IDOK) {
        FocusList(CString());
        return;
    }
    CString name = document.m_job_name;
    if (NameExists(name, -1)) {
        CString alternative;
        // Tries suffixes from 2 upwards: if "job" and "job2" are taken, it offers "job3".
        for (int n = 2;; ++n) {
            alternative = CString::Format("%s%d", name, n);
            if (!NameExists(alternative, -1)) break;
        }
        // The name must be in the document before ObjectFromDocument runs, since the object takes
        // its name from there. If the user declines, the local document is dropped with it.
        document.m_job_name = alternative;
        if (DisplayString(this, GuiFormat(kGuiNameTakenOffered, name, alternative), kCaption,
                          MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
            FocusList(CString());
            return;
        }
        name = alternative;
    }
    std::unique_ptr<CConfHandleObject> object = ObjectFromDocument(document);
    if (!object) return;
    // The object is complete before m_list or the rows change, so a failed conversion leaves both
    // as they were.
    m_list->push_back(std::move(object));
    List()->InsertItem(List()->GetItemCount(), name);
    SortItems(name);
}

void CPreDownloadDlg::OnRename() {
    int row = FirstSelected();
    if (m_read_only || row < 0 || m_list == nullptr) return;
    const CString oldName = List()->GetItemText(row);
    CNewEdgeDlg dialog(this);
    dialog.m_nMode = kRenamePreDownload;
    dialog.m_strOldName = oldName;
    dialog.m_strName = oldName;
    if (dialog.DoModal() == IDOK) {
        const CString newName = dialog.m_strName;
        // The entry's own row is skipped, so confirming the unchanged name is not refused as a
        // duplicate.
        if (NameExists(newName, row)) {
            DisplayString(this, GuiFormat(kGuiNameTaken, newName), kCaption,
                          MB_OK | MB_ICONINFORMATION);
            return;
        }
        CConfHandleObject* object = FindConfObjByName(*m_list, oldName);
        // The object is renamed before its row; if that fails, the row still shows the name by
        // which the object can be found.
        if (object == nullptr || !object->SetPreDistributionName(newName)) {
            ShowFailure(this,
                        CString::Format("Error in handling pre download data of [%s]\n ", oldName));
            return;
        }
        List()->SetItemText(row, newName);
        SortItems(newName);
        return;
    }
    FocusList(oldName);
}

void CPreDownloadDlg::OnRemove() {
    int count = SelectedCount();
    if (m_read_only || count == 0 || m_list == nullptr) return;
    CString question =
        count == 1
            ? CString("Are you sure you want to delete this pre distribution download?")
            : CString::Format(
                  "Are you sure you want to delete those <%d> pre distribution downloads?", count);
    if (DisplayString(this, question, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // The first selected row is looked up afresh each time because deleting shifts the rows below.
    // With rows 1 and 3 selected, deleting row 1 moves the other to row 2, where the next pass
    // finds it. The count is fixed beforehand, and a missing object ends the loop with earlier
    // removals kept.
    for (int i = 0; i < count; ++i) {
        int row = FirstSelected();
        if (row < 0) break;
        const CString name = List()->GetItemText(row);
        ConfObjPosition position;
        CConfHandleObject* object = FindConfObjByName(*m_list, name, &position);
        if (object == nullptr) break;
        RemoveConfObjAt(*m_list, object, position);
        List()->EnsureVisible(row);
        List()->DeleteItem(row);
    }
    SortItems();
}

// Also serves View, so read-only mode does not stop it here; it is tested after the dialog
// instead, before anything is written back.
void CPreDownloadDlg::OnUpdate() {
    int row = FirstSelected();
    if (row < 0 || m_list == nullptr) return;
    const CString name = List()->GetItemText(row);
    // Marks the slot in m_list that later receives the rebuilt object. It must stay valid while
    // the modal dialog is open, so nothing in between may alter m_list. Once the slot is replaced,
    // the old object is gone and its pointer must not be used.
    ConfObjPosition position;
    CConfHandleObject* object = FindConfObjByName(*m_list, name, &position);
    if (object == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CPreDownloadDlg::OnUpdate - no object named <%s>\n",
                    CStringToUTF8(name).c_str());
        return;
    }
    // Editing happens on this separate document, so cancelling leaves the entry as it was.
    CReplicationDoc document;
    char* buffer = nullptr;
    int length = 0;
    if (!object->HandleToBuffer(&buffer, &length)) {
        ShowFailure(
            this, CString::Format("Error in retrieving pre distribution download [%s] properties.",
                                  name));
        return;
    }
    BOOL read = document.GetDataFromBuffer(buffer, FALSE);
    CConfHandleObject::FreeBuffer(&buffer);
    if (!read) {
        ShowFailure(this, CString::Format(
                              "Error in reading pre distribution download [%s] properties.", name));
        return;
    }
    if (RunDownloadDialog(document) == IDOK && !m_read_only) {
        const CString newName = document.m_job_name;
        if (NameExists(newName, row)) {
            DisplayString(this, GuiFormat(kGuiNameTaken, newName), kCaption,
                          MB_OK | MB_ICONINFORMATION);
            return;
        }
        // The entry's new configuration is made first: when that fails the
        // entry keeps the one it had.
        std::unique_ptr<CConfHandleObject> rebuilt = ObjectFromDocument(document);
        if (!rebuilt) {
            FocusList(name);
            return;
        }
        *position = std::move(rebuilt);
        List()->SetItemText(row, newName);
        SortItems(newName);
        return;
    }
    FocusList(name);
}

void CPreDownloadDlg::SelectAll() {
    wxListCtrl* list = List();
    if (list == nullptr) return;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        // The mask limits the change to the selected state; the focused row stays as it is.
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    list->SetFocus();
}

// Writes nothing, since the edits are already in m_list; IDOK only tells the caller to keep them.
// In read-only mode the dialog ends through Cancel alone.
void CPreDownloadDlg::OnOK() {
    if (m_read_only) return;
    EndDialog(IDOK);
}

void CPreDownloadDlg::OnCancel() {
    EndDialog(IDCANCEL);
}

void CPreDownloadDlg::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
        case IDC_PRE_DOWNLOAD_NEW:
            OnNew();
            break;
        case IDC_PRE_DOWNLOAD_RENAME:
            OnRename();
            break;
        case IDC_PRE_DOWNLOAD_REMOVE:
            OnRemove();
            break;
        case IDC_PRE_DOWNLOAD_UPDATE:
            OnUpdate();
            break;
        case IDC_PRE_DOWNLOAD_HELP:
            ShowHelpTopic(kPreDownloadHelp, this);
            break;
        default:
            break;
    }
}

void CPreDownloadDlg::OnListKey(wxKeyEvent& event) {
    if (m_read_only) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    // The comparison is exact, so Ctrl+Shift+N is not taken as Ctrl+N. Key-down events report
    // letters in upper case whether or not Shift is held.
    if (event.GetModifiers() == wxMOD_CONTROL) {
        if (key == 'N') return OnNew();
        if (key == 'O') return OnUpdate();
        // The A key by its place on the keyboard, whatever the layout.
        if (key == 'A' || event.GetRawKeyFlags() == kAScanCode + 8) return SelectAll();
    }
    if (key == WXK_DELETE && !event.HasAnyModifiers()) return OnRemove();
    // Keys not handled above must be passed on, or the list would lose its arrow keys.
    event.Skip();
}

void CPreDownloadDlg::OnHelpKey(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_F1 || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    ShowHelpTopic(kPreDownloadHelp, this);
}

void CPreDownloadDlg::OnActivated(wxListEvent& /*event*/) {
    // With several rows selected, OnUpdate would open just the first, so activation then does
    // nothing.
    if (SelectedCount() == 1) OnUpdate();
}

void CPreDownloadDlg::OnColumnClick(wxListEvent& /*event*/) {
    SortItems();
}

// wxWidgets sends these events in idle time, so the buttons follow the selection without being
// refreshed elsewhere. Rename and Update need exactly one row because their handlers act on the
// first selected one only.
void CPreDownloadDlg::OnUpdateUI(wxUpdateUIEvent& event) {
    const int selected = SelectedCount();
    switch (event.GetId()) {
        case IDC_PRE_DOWNLOAD_RENAME:
            event.Enable(selected == 1 && !m_read_only);
            break;
        case IDC_PRE_DOWNLOAD_REMOVE:
            event.Enable(selected >= 1 && !m_read_only);
            break;
        case IDC_PRE_DOWNLOAD_NEW:
        case IDOK:
            event.Enable(!m_read_only);
            break;
        case IDC_PRE_DOWNLOAD_UPDATE:
            event.Enable(selected == 1);
            break;
        default:
            break;
    }
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
