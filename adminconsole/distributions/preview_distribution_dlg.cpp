// Shows a unicast distribution's previews one edge at a time and confirms the distribution once
// the edited edges' lists have been sent. FillEdgeList fetches the lists for the edges up front,
// but an edge gets its trees only when its row is first shown. The inherited m_sourceTree and
// m_targetTree act as a cursor: loading, resetting, totals and layout work on whichever pair they
// point to, so code here sets them before calling the base's helpers. Both OnOK and OnCancel go
// through CleanUp, which stops the load timer before the trees and fetched files go.
#define GUI_ASSERT_CAPTION "Distribution Preview"
#include "distributions/preview_distribution_dlg.h"

#include <wx/listctrl.h>

#include <algorithm>

#include "baselib.h"
#include "core/joblists/query_doc.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "joblists/shared_dialogs.h"
#include "shell/check_error.h"
#include "shell/help.h"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;

constexpr unsigned kReadOnly = ui::kControlReadOnly;
// Given to the base's own Confirm, Cancel and Help buttons, which exist in this template but whose
// commands the event table swallows.
constexpr unsigned kHidden = ui::kControlHidden;

// Rectangles are x, y, width and height: the edge group runs from 7 to 117 across, and the legend
// starts at 123. The base's control IDs are reused for the legend and the preview group.
// IDC_DP_RESET_EDGE has the same value as the base's IDC_PREVIEW_RESET, 1000; wxWidgets searches
// the derived class's event table first, so its click goes to OnResetEdgeButton.
constexpr ui::ControlSpec kDistributionPreviewControls[] = {
    {IDC_DP_EDGES_GROUP, ControlKind::GroupBox, "Unicast Edges", true, 0, {7, 4, 110, 258}},
    {IDC_DP_EDGES, ControlKind::List, "", true, 1, {13, 16, 98, 240}},
    {IDC_PREVIEW_LEGEND, ControlKind::GroupBox, "Legend", true, 2, {123, 4, 406, 30}},
    {IDC_LEGEND_IGNORE, ControlKind::Edit, "Ignore", true, 3, {130, 15, 60, 12}, kReadOnly},
    {IDC_LEGEND_TRANSFER, ControlKind::Edit, "Transfer", true, 4, {196, 15, 60, 12}, kReadOnly},
    {IDC_LEGEND_REPLACE, ControlKind::Edit, "Replace", true, 5, {262, 15, 60, 12}, kReadOnly},
    {IDC_LEGEND_PERMISSIONS,
     ControlKind::Edit,
     "Permissions",
     true,
     6,
     {328, 15, 60, 12},
     kReadOnly},
    {IDC_LEGEND_PRE_DELETION,
     ControlKind::Edit,
     "Pre Deletion",
     true,
     7,
     {394, 15, 60, 12},
     kReadOnly},
    {IDC_LEGEND_POST_DELETION,
     ControlKind::Edit,
     "Post Deletion",
     true,
     8,
     {460, 15, 60, 12},
     kReadOnly},
    {IDC_PREVIEW_GROUP, ControlKind::GroupBox, "Unicast Previews", true, 9, {123, 38, 406, 224}},
    {IDC_PREVIEW_SOURCE_LABEL, ControlKind::Static, "Source", true, 10, {133, 48, 188, 9}},
    {IDC_PREVIEW_TARGET_LABEL, ControlKind::Static, "Target", true, 11, {329, 48, 188, 9}},
    {IDC_DP_RESET_EDGE, ControlKind::PushButton, "Reset &Edge", true, 12, {133, 243, 50, 14}},
    {IDOK, ControlKind::DefPushButton, "&Confirm", true, 13, {7, 268, 50, 14}},
    {IDC_DP_RESET_ALL, ControlKind::PushButton, "Reset &All", true, 14, {62, 268, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Ca&ncel", true, 15, {117, 268, 50, 14}},
    {IDC_DP_HELP, ControlKind::PushButton, "&Help", true, 16, {172, 268, 50, 14}},
    {IDC_PREVIEW_CONFIRM, ControlKind::PushButton, "&Save", true, 17, {230, 268, 50, 14}, kHidden},
    {IDC_PREVIEW_CANCEL, ControlKind::PushButton, "Canc&el", true, 18, {285, 268, 50, 14}, kHidden},
    {IDC_PREVIEW_HELP, ControlKind::PushButton, "Hel&p", true, 19, {340, 268, 50, 14}, kHidden},
};

constexpr ui::DialogTemplate kDistributionPreviewTemplate{
    IDD_DISTRIBUTION_PREVIEW, "Distribution Preview", 536, 288, kDistributionPreviewControls};

// Registration is a side effect of initialising this constant, so it does not depend on a dialog
// having been built; the constructor's cast to void only keeps the constant referenced.
const bool g_registered = RegisterSharedDialog(kDistributionPreviewTemplate);

const char* const kCaption = "Distribution Preview";
constexpr int kHelpTopic = 74;

}  // namespace

// Does not destroy the trees: they are windows and go with the dialog. To remove them while the
// dialog lives on, call DestroyTrees.
CPreviewObject::~CPreviewObject() = default;

// An edge that was never shown has no trees and so counts as unedited, which lets OnOK pass over
// it. A change in either tree is enough to make the whole edge edited.
bool CPreviewObject::IsEdited() const {
    return HasTrees() && (m_sourceTree->IsEdited() || m_targetTree->IsEdited());
}

// Each tree is checked separately because ShowEdge also calls this when only one of the two could
// be made. The dialog's current pair may still point at the same trees, so a caller has to clear
// or replace those pointers itself, as CleanUp does.
void CPreviewObject::DestroyTrees() {
    if (m_sourceTree != nullptr) m_sourceTree->Destroy();
    if (m_targetTree != nullptr) m_targetTree->Destroy();
    m_sourceTree = m_targetTree = nullptr;
}

// The base's partner toggle, Confirm gating and its own buttons are not
// this dialog's: they are swallowed here rather than passed to the base.
wxBEGIN_EVENT_TABLE(CPreviewDistributionDlg,
                    CPreviewDialog) EVT_LIST_ITEM_SELECTED(IDC_DP_EDGES,
                                                           CPreviewDistributionDlg::OnEdgeSelected)
    EVT_BUTTON(IDC_DP_RESET_EDGE, CPreviewDistributionDlg::OnResetEdgeButton)
        EVT_BUTTON(IDC_DP_RESET_ALL, CPreviewDistributionDlg::OnResetAllButton) EVT_BUTTON(
            IDC_DP_HELP,
            CPreviewDistributionDlg::OnHelp74) EVT_MENU(ID_PREVIEW_PARTNER_TOGGLE,
                                                        CPreviewDistributionDlg::OnSwallowCommand)
            EVT_BUTTON(IDC_PREVIEW_CONFIRM, CPreviewDistributionDlg::OnSwallowCommand)
                EVT_BUTTON(IDC_PREVIEW_CANCEL, CPreviewDistributionDlg::OnSwallowCommand)
                    EVT_BUTTON(IDC_PREVIEW_HELP, CPreviewDistributionDlg::OnSwallowCommand)
                        EVT_UPDATE_UI(IDC_PREVIEW_CONFIRM, CPreviewDistributionDlg::OnSwallowUpdate)
                            EVT_SIZE(CPreviewDistributionDlg::OnSizeEdges) wxEND_EVENT_TABLE()

                                CPreviewDistributionDlg::CPreviewDistributionDlg(wxWindow* parent)
    : CPreviewDialog(IDD_DISTRIBUTION_PREVIEW, parent) {
    (void)g_registered;
}

CPreviewDistributionDlg::~CPreviewDistributionDlg() {
    // A dialog that ended without Confirm or Cancel still leaves no list
    // behind (the trees go with the window).
    for (const std::unique_ptr<CPreviewObject>& object : m_objects) {
        // CleanUp empties m_objects, so after Confirm or Cancel this loop finds nothing and no
        // list is deleted twice.
        DeleteFetchedLists(object->m_lists);
    }
}

wxListCtrl* CPreviewDistributionDlg::GetEdgeList() const {
    return static_cast<wxListCtrl*>(GetDlgItem(IDC_DP_EDGES));
}

// Rows are sorted by name while m_objects keeps the order of fetching, so the row number is never
// used as an index; the item data is. With "Paris" fetched before "Berlin", row 0 shows Berlin and
// carries 1. A row out of range, such as -1 for no selection, gives null. The object stays owned
// by m_objects.
CPreviewObject* CPreviewDistributionDlg::ObjectOfRow(long row) const {
    wxListCtrl* list = GetEdgeList();
    if (list == nullptr || row < 0 || row >= list->GetItemCount()) return nullptr;
    const auto index = static_cast<size_t>(list->GetItemData(row));
    return index < m_objects.size() ? m_objects[index].get() : nullptr;
}

BOOL CPreviewDistributionDlg::OnInitDialog() {
    if (!CPreviewDialog::OnInitDialog()) return FALSE;
    GetEdgeList()->SetSingleStyle(wxLC_SINGLE_SEL, true);
    if (wxWindow* group = GetDlgItem(IDC_DP_EDGES_GROUP)) {
        // Measured while the template's layout is still in place. LayoutEdges takes 0 to mean that
        // this has not happened yet and leaves the controls alone, which covers size events that
        // arrive during creation.
        m_edgeGroupBottomMargin = GetClientSize().y - group->GetRect().GetBottom();
    }
    // The base's own pair stays empty: each edge brings its own.
    if (m_sourceTree != nullptr) m_sourceTree->Hide();
    if (m_targetTree != nullptr) m_targetTree->Hide();
    FillEdgeList();
    if (GetEdgeList()->GetItemCount() > 0) {
        GetEdgeList()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        // If the selection above has already raised the selected event, the pair exists by now and
        // this call merely shows it again.
        ShowEdge(0);
    }
    Refresh();
    return TRUE;
}

// Works from parallel arrays of the caller, matched by position. Without a caller the list keeps
// its column and stays empty.
void CPreviewDistributionDlg::FillEdgeList() {
    wxListCtrl* list = GetEdgeList();
    list->ClearAll();
    list->InsertColumn(0, "Edges List", wxLIST_FORMAT_LEFT, list->GetClientSize().x);
    if (m_caller == nullptr) return;
    const CStringArray& names = m_caller->m_edges;
    const CStringArray& ids = m_caller->m_edgeJobIds;
    const CStringArray& targets = m_caller->m_targetDirectories;
    // With unequal counts a name could be paired with another edge's job ID, so no edge is listed
    // at all.
    if (names.GetCount() != ids.GetCount()) {
        CheckError(this, "Configuration Error.", kCaption, FALSE, MB_OK | MB_ICONSTOP, FALSE);
        return;
    }
    CString leftOut;
    for (size_t n = 0; n < names.GetCount(); ++n) {
        auto object = std::make_unique<CPreviewObject>();
        if (!FetchPreviewLists(ids[n], object->m_lists)) {
            // The names are gathered for a single message after the loop, and the remaining edges
            // are still listed.
            leftOut << "\n" << names[n];
            continue;
        }
        object->m_jobId = ids[n];
        object->m_name = names[n];
        // A short target array is tolerated, unlike a short ID array: with three edges and two
        // directories, the third edge gets an empty one.
        object->m_targetDirectory = n < targets.GetCount() ? targets[n] : CString();
        m_objects.push_back(std::move(object));
    }
    // The rows are sorted by edge name.
    std::vector<size_t> order(m_objects.size());
    for (size_t n = 0; n < order.size(); ++n) order[n] = n;
    // Sorts indexes rather than the objects. Names that differ only in case keep their fetched
    // order: "b", "A", "a" give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return m_objects[a]->m_name.CmpNoCase(m_objects[b]->m_name) < 0;
    });
    for (size_t index : order) {
        const long row = list->InsertItem(list->GetItemCount(), m_objects[index]->m_name);
        if (!GUI_ASSERT(row >= 0)) break;
        // From here on m_objects must not be reordered or shortened while the rows exist, or the
        // rows would lead to the wrong edge.
        list->SetItemData(row, static_cast<long>(index));
    }
    if (!leftOut.IsEmpty()) {
        DisplayString(this,
                      "The preview lists of these edges could not be retrieved; they are left "
                      "out:" +
                          leftOut,
                      kCaption, MB_OK | MB_ICONINFORMATION);
    }
}

// Switches the panes to another edge. An edge with trees is only resized and shown, without a
// reload, which is what preserves its edits; a first visit makes the trees and leaves the loading
// to the timer. A row without an object changes nothing.
void CPreviewDistributionDlg::ShowEdge(long row) {
    CPreviewObject* object = ObjectOfRow(row);
    if (object == nullptr) return;
    const wxRect source = SourcePlace();
    const wxRect target = TargetPlace();
    if (m_sourceTree != nullptr) m_sourceTree->Hide();
    if (m_targetTree != nullptr) m_targetTree->Hide();
    if (object->HasTrees()) {
        m_sourceTree = object->m_sourceTree;
        m_targetTree = object->m_targetTree;
        m_sourceTree->SetSize(source);
        m_targetTree->SetSize(target);
        m_sourceTree->Show();
        m_targetTree->Show();
        ShowTotals();
        return;
    }
    object->m_sourceTree = MakeTree(IDC_PREVIEW_SOURCE_TREE, source);
    object->m_targetTree = MakeTree(IDC_PREVIEW_TARGET_TREE, target);
    if (!object->HasTrees()) {
        // One of the two may have been made; it is removed so that the next selection of this edge
        // starts afresh.
        object->DestroyTrees();
        err_set_error(4097, "CPreviewDistributionDlg::ShowEdge", __FILE__, __LINE__);
        CheckError(this, CString(), kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        return;
    }
    object->m_sourceTree->SetPreviewFile(object->m_lists.source, m_sourceRoot);
    object->m_targetTree->SetPreviewFile(object->m_lists.target, object->m_targetDirectory);
    // The current pair has to be the new one before the layout and the timer, since LayoutPreview
    // and LoadTrees take no edge as argument.
    m_sourceTree = object->m_sourceTree;
    m_targetTree = object->m_targetTree;
    LayoutPreview();
    // Loading waits for a one-shot timer, so control first returns to the event loop and the
    // window can be drawn.
    m_loadTimer.StartOnce(20);
}

// A failed or cancelled load ends the whole dialog, not just this edge: OnCancel discards the
// trees and lists of the other edges too.
void CPreviewDistributionDlg::LoadTrees() {
    m_loadTimer.Stop();
    if (!LoadCurrentPair()) OnCancel();
}

void CPreviewDistributionDlg::OnEdgeSelected(wxListEvent& event) {
    ShowEdge(event.GetIndex());
}

// The base resets the current pair, which is the shown edge's, so the other edges keep their
// edits.
void CPreviewDistributionDlg::OnResetEdgeButton(wxCommandEvent&) {
    OnReset();
}

// Moves the current pair over the edges in turn so that the base's reset and load can be used for
// each. Edges without trees are skipped, as they have nothing to discard.
void CPreviewDistributionDlg::OnResetAll() {
    if (DisplayString(this,
                      "Reset will discard all your edges' preview changes\n          Continue?",
                      kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    wxListCtrl* list = GetEdgeList();
    const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    CMyPreview* shownSource = m_sourceTree;
    CMyPreview* shownTarget = m_targetTree;
    for (long row = 0; row < list->GetItemCount(); ++row) {
        CPreviewObject* object = ObjectOfRow(row);
        if (object == nullptr || !object->HasTrees()) continue;
        m_sourceTree = object->m_sourceTree;
        m_targetTree = object->m_targetTree;
        ResetCurrentPair();
        if (!LoadCurrentPair()) {
            // OnCancel has destroyed the trees and emptied the list, so neither the loop nor the
            // saved pointers may be used after it.
            OnCancel();
            return;
        }
    }
    // Put back before ShowEdge, which hides the current pair, and also needed when no row is
    // selected, as the pointers would otherwise stay on the last edge reset.
    m_sourceTree = shownSource;
    m_targetTree = shownTarget;
    if (selected >= 0) ShowEdge(selected);
}

void CPreviewDistributionDlg::OnResetAllButton(wxCommandEvent&) {
    OnResetAll();
}

void CPreviewDistributionDlg::OnHelp74(wxCommandEvent&) {
    ShowHelpTopic(kHelpTopic, this);
}

// Not calling Skip is what stops the event: wxWidgets then looks no further for a handler, so the
// base's does not run.
void CPreviewDistributionDlg::OnSwallowCommand(wxCommandEvent&) {}

void CPreviewDistributionDlg::OnSwallowUpdate(wxUpdateUIEvent&) {}

// Saves and sends each edited edge, asks if any of them failed, then confirms the distribution
// under its own job ID. One edge's failure does not stop the others from being sent.
void CPreviewDistributionDlg::OnOK() {
    new_dbg_str(kConsoleTraceMask, "CPreviewDistributionDlg::OnOK:: enter\n");
    wxListCtrl* list = GetEdgeList();
    CString failed;
    for (long row = 0; row < list->GetItemCount(); ++row) {
        CPreviewObject* object = ObjectOfRow(row);
        if (object == nullptr || !object->IsEdited()) continue;
        m_sourceTree = object->m_sourceTree;
        m_targetTree = object->m_targetTree;
        if (!m_sourceTree->Save(object->m_lists.source) ||
            !m_targetTree->Save(object->m_lists.target)) {
            CheckError(this,
                       CString::Format("Failed to save the edited preview lists of edge [%s]",
                                       object->m_name),
                       kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
            failed << "\n" << object->m_name;
            // An edge whose lists were not both saved is never sent.
            continue;
        }
        if (!SendPreviewLists(object->m_jobId, object->m_lists, 0)) {
            DisplayString(this,
                          CString::Format("Failed to confirm preview on edge [%s]", object->m_name),
                          kCaption, MB_OK | MB_ICONINFORMATION);
            failed << "\n" << object->m_name;
        }
    }
    // An edge whose edits did not reach the center would run its lists as
    // fetched: the distribution is confirmed only when the operator says so.
    if (!failed.IsEmpty() &&
        DisplayString(this,
                      "The edited previews of these edges were not sent:" + failed +
                          "\nThey would run as fetched. Confirm the distribution anyway?",
                      kCaption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) {
        OnCancel();
        return;
    }
    // The lists have been sent by now, so their files can go. The confirmation below needs only
    // m_jobId, which belongs to the dialog and not to an edge.
    CleanUp();
    if (!ConfirmMulticast(m_jobId, CString())) {
        new_dbg_str(kConsoleTraceMask, "CPreviewDistributionDlg::failed to confirm job <%s>\n",
                    CStringToUTF8(m_jobId).c_str());
        CheckError(this, CString::Format("Failed to confirm snapshot for job <%s>", m_jobId),
                   kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
    }
    EndDialog(IDOK);
}

// The order matters: the timer stops first so that no load starts on a destroyed tree, and the
// current pair is cleared before the trees it may point to are destroyed. A second call finds no
// objects and does no harm.
void CPreviewDistributionDlg::CleanUp() {
    m_loadTimer.Stop();
    m_sourceTree = nullptr;
    m_targetTree = nullptr;
    for (std::unique_ptr<CPreviewObject>& object : m_objects) {
        object->DestroyTrees();
        DeleteFetchedLists(object->m_lists);
    }
    m_objects.clear();
    if (GetEdgeList() != nullptr) GetEdgeList()->DeleteAllItems();
}

void CPreviewDistributionDlg::OnCancel() {
    CleanUp();
    EndDialog(IDCANCEL);
}

void CPreviewDistributionDlg::LayoutEdges() {
    wxWindow* group = GetDlgItem(IDC_DP_EDGES_GROUP);
    wxWindow* list = GetDlgItem(IDC_DP_EDGES);
    wxWindow* confirm = GetDlgItem(IDOK);
    if (group == nullptr || list == nullptr || confirm == nullptr || m_edgeGroupBottomMargin == 0) {
        return;
    }
    const wxSize client = GetClientSize();
    const int unit = ConvertDialogToPixels(wxSize(1, 0)).x;
    // Keeps the group's distance from the bottom edge: with a client height of 600, a margin of 60
    // and the group's top at 8, the height is 532. The floor of 60 keeps it positive in a very
    // small window.
    const int groupHeight =
        std::max(60, client.y - m_edgeGroupBottomMargin - group->GetPosition().y);
    group->SetSize(-1, -1, -1, groupHeight);
    list->SetSize(-1, -1, -1, std::max(30, groupHeight - 14 * unit));
    const wxSize size = confirm->GetSize();
    int x = group->GetPosition().x;
    const int top = client.y - size.y - 6 * unit;
    // Left to right in this order, each taking the size of Confirm. With a unit of 2 pixels, a
    // width of 100 and the group at 14, the buttons start at 14, 124, 234 and 344. A button that
    // does not exist leaves no gap, because x advances only for those placed.
    for (int id : {static_cast<int>(IDOK), static_cast<int>(IDC_DP_RESET_ALL),
                   static_cast<int>(IDCANCEL), static_cast<int>(IDC_DP_HELP)}) {
        if (wxWindow* button = GetDlgItem(id)) {
            button->SetSize(x, top, size.x, size.y);
            x += size.x + 5 * unit;
        }
    }
}

void CPreviewDistributionDlg::OnSizeEdges(wxSizeEvent& event) {
    LayoutPreview();
    LayoutEdges();
    event.Skip();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kDistributionPreviewTemplate};
}  // namespace
