/*
 * Shows a job's executive summary as a tree, beside a second tree for the job archived before it.
 * Each tree loads itself in two steps: GetCFData fetches the report from the center and reads it
 * into m_data, then AddTreeLevel turns that data into items. Every inserted item carries a
 * CESTreeNode, from which the tooltips and the opening of details work. The previous job's id
 * comes out of the current tree's data, so the current tree has to be loaded first. The template,
 * the images and the window factory are registered by static objects before any window is made.
 */
#include "joblists/executive_summary_dlg.h"

#include <wx/button.h>
#include <wx/utils.h>

#include <cstring>
#include <utility>

#include "baselib.h"
#include "console_images.inc"
#include "controls/resource_loader.h"
#include "core/joblists/report_menu.h"
#include "core/shell/edition_words.h"
#include "jobdef/job_session_calls.h"
#include "joblists/job_reports.h"
#include "joblists/shared_dialogs.h"
#include "joblists/tooltip.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/dialog_groups.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"
#include "shell/thread_list.h"
#include "ui/data_exchange.h"
#include "ui/resources.h"
#include "ui/window_thread.h"

namespace {

using ui::ControlKind;

const char* const kTreeCaption = "Executive Summary Tree";
// The strip is 64 by 16 pixels, which makes four square images of this size.
constexpr int kSummaryImageSize = 16;

constexpr ui::ControlSpec kSummaryControls[] = {
    {-1, ControlKind::Static, "&Current Job:", true, 0, {7, 7, 39, 8}},
    {IDC_SUMMARY_CURRENT_TREE, ControlKind::Tree, "", true, 1, {7, 18, 118, 124}},
    {IDC_SUMMARY_PREVIOUS_LABEL, ControlKind::Static, "&Previous Job:", true, 2, {142, 7, 44, 8}},
    {IDC_SUMMARY_PREVIOUS_TREE, ControlKind::Tree, "", true, 3, {143, 18, 118, 124}},
    {IDC_SUMMARY_SPLITTER, ControlKind::Static, "", true, 4, {132, 18, 4, 124}},
    {IDC_SUMMARY_REPORT, ControlKind::PushButton, "&Report", true, 5, {7, 148, 50, 14}},
    {IDC_SUMMARY_REGENERATE, ControlKind::PushButton, "Re&generate", true, 6, {75, 148, 50, 14}},
    {IDC_SUMMARY_PREVIOUS_BUTTON,
     ControlKind::PushButton,
     "&Previous Job",
     true,
     7,
     {142, 148, 50, 14}},
    {IDCANCEL, ControlKind::DefPushButton, "&Close", true, 8, {211, 148, 50, 14}},
};

constexpr ui::DialogTemplate kSummaryTemplate{IDD_EXECUTIVE_SUMMARY, "Monitor", 268, 169,
                                              kSummaryControls};

// The variable exists for its initialiser, which registers the template when the module's static
// objects are set up; the dialog's constructor refers to it.
const bool g_registered = RegisterSharedDialog(kSummaryTemplate);

// The tree's image strip: two spare images, a distribution, a job.
constexpr ui::BitmapResource kSummaryBitmaps[] = {
    {IDB_SUMMARY_TREE_IMAGES, {64, 16, kImage_summary_tree_images}},
};
constexpr ui::ResourceTable kSummaryResources{.bitmaps = kSummaryBitmaps};

// The constructor does the work, once, for g_resources below. It has to run before a tree's Create
// asks the loader for the strip.
struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kSummaryResources); }
};
Registration g_resources;

// A static inside the function is built on first use, so an opener can be set from another static
// initialiser whatever order they run in.
SummaryDetailsOpener& DetailsOpener() {
    static SummaryDetailsOpener opener;
    return opener;
}

// The summary window of the executive summary thread.
const bool g_factory = [] {
    SetExecutiveSummaryFactory(
        [](const CString& jobId, const std::shared_ptr<CThreadInfo>& record) {
            auto* dialog = new CExecutiveSummaryDlg;
            dialog->SetJobId(jobId);
            dialog->SetThreadInfo(record);
            // The cast makes the interface the lambda's return type; without it the type would be
            // the dialog's own.
            return static_cast<ExecutiveSummaryWindow*>(dialog);
        });
    return true;
}();

// One message for every failure after the download in GetCFData: the handle's set-up, the reading
// of the file and the reading of its values. The last two also trace the library's error text.
void ConfigurationError() {
    CheckError(nullptr, GuiFormat(0), kTreeCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
}

// A COLORREF keeps red in its lowest byte, so the parts are taken out one by one instead of
// passing the number on as it is.
wxColour FromColorRef(COLORREF colour) {
    return wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

}  // namespace

// Hands back the opener that was set before, so a caller can put it back later.
SummaryDetailsOpener SetSummaryDetailsOpener(SummaryDetailsOpener opener) {
    return std::exchange(DetailsOpener(), std::move(opener));
}

// The result is TRUE in both cases; without an opener the only sign is the trace. The busy cursor
// lasts until the function returns.
BOOL CESTreeNode::OpenDetails(wxWindow* tree) const {
    wxBusyCursor wait;
    if (!DetailsOpener()) {
        new_dbg_str(kConsoleTraceMask, "CESTreeNode::OpenDetails:: no details window for [%s]\n",
                    m_node.id.utf8_str().data());
        return TRUE;
    }
    DetailsOpener()(m_node, tree);
    return TRUE;
}

// Naming g_factory has no effect at run time; it only marks the variable as used.
CExecutiveSummaryTreeCtrl::CExecutiveSummaryTreeCtrl() {
    (void)g_factory;
}

CExecutiveSummaryTreeCtrl::~CExecutiveSummaryTreeCtrl() {
    // The tooltip is taken down first, while the tree it was set up for still exists.
    m_tooltip.Pop();
    if (m_handle != nullptr) conf_free_handle(&m_handle);
}

bool CExecutiveSummaryTreeCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& at,
                                       const wxSize& size, long) {
    if (!wxTreeCtrl::Create(parent, id, at, size,
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxTR_HIDE_ROOT |
                                wxBORDER_SUNKEN)) {
        return false;
    }
    CResourceLoader loader;
    wxBitmap strip = loader.LoadImage(IDB_SUMMARY_TREE_IMAGES, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    // Adding the 64 pixel strip cuts it into its four images, with magenta as the transparent
    // colour. SetImageList does not take ownership, so m_images has to live as long as the tree
    // uses it. Without the strip the list stays empty and the tree still works, with no pictures.
    m_images = std::make_unique<wxImageList>(kSummaryImageSize, kSummaryImageSize, true, 4);
    if (strip.IsOk()) m_images->Add(strip, wxColour(255, 0, 255));
    SetImageList(m_images.get());
    InitJobsToolTip(this, &m_tooltip, 5000);
    m_tooltip.SetAutoPopDelay(0);
    m_tooltip.SetNotify(this);
    // The hidden root holds the job's node as its only child.
    AddRoot(CString());
    Bind(wxEVT_MOTION, &CExecutiveSummaryTreeCtrl::OnMouseMove, this);
    Bind(wxEVT_LEFT_DOWN, &CExecutiveSummaryTreeCtrl::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CExecutiveSummaryTreeCtrl::OnRightDown, this);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &CExecutiveSummaryTreeCtrl::OnItemActivated, this);
    Bind(wxEVT_KEY_DOWN, &CExecutiveSummaryTreeCtrl::OnKeyDown, this);
    return true;
}

// Fetches the report of m_jobId and reads it into m_data, telling the person about any failure. A
// failure before the last reading step leaves m_data as it was, so it may still describe the job
// loaded earlier; callers go by the result before they build items.
BOOL CExecutiveSummaryTreeCtrl::GetCFData() {
    wxBusyCursor wait;
    char received[NODELINK_FILE_NAME_SIZE] = {};
    if (ReportCalls().getJobReport(CenterSession(), m_jobId.utf8_str(),
                                   kExecutiveSummaryConfigReport, received) != 1) {
        CheckError(
            nullptr,
            CString::Format("Error in retrieving executive summary report for job [%s]", m_jobId),
            kTreeCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        return FALSE;
    }
    m_localFile = CString::FromUTF8(received);
    // The handle and its table are set up on the first load and used again for each later one,
    // until the destructor frees the handle.
    if (m_handle == nullptr) {
        // The table is set only if the allocation worked, so the handle may be null or not when
        // this fails. A handle without its table is freed instead of being kept for the next load.
        if (!conf_allocate_handle(&m_handle) ||
            !conf_set_table(m_handle, GetExecutiveSummaryTable(), GetExecutiveSummaryNum())) {
            if (m_handle != nullptr) conf_free_handle(&m_handle);
            ConfigurationError();
            return FALSE;
        }
    }
    if (!conf_read_file_to_handle(m_handle, m_localFile.utf8_str())) {
        new_dbg_str(kConsoleTraceMask, "GetCFData:: %s\n", err_get_error_msg());
        ConfigurationError();
        return FALSE;
    }
    if (!ReadExecutiveSummary(m_handle, m_data)) {
        new_dbg_str(kConsoleTraceMask, "error config %s\n", err_get_error_msg());
        ConfigurationError();
        return FALSE;
    }
    // Everything shown from here on comes from m_data, so the local copy is no longer needed.
    GuiDeletePlainFile(m_localFile);
    m_localFile.clear();
    return TRUE;
}

void CExecutiveSummaryTreeCtrl::ApplyLooks(const wxTreeItemId& item, const SummaryNode& node) {
    const SummaryNodeLooks looks = SummaryNodeLooksOf(node);
    SetItemBold(item, looks.bold);
    // Nodes without a colour of their own keep the tree's normal background.
    if (looks.coloured) SetItemBackgroundColour(item, FromColorRef(looks.background));
}

// Adds one item and returns its id. A kind without an image is reported and gives an invalid id:
// AddTreeLevel gives up when that happens to the root, while for an edge only that edge is left
// out.
wxTreeItemId CExecutiveSummaryTreeCtrl::InsertNewItem(const wxTreeItemId& parent,
                                                      const SummaryNode& node) {
    const int image = SummaryNodeImage(node.kind);
    if (image < 0) {
        new_dbg_str(kConsoleTraceMask,
                    "CExecutiveSummaryTreeCtrl::InsertNewItem - Error inserting item [%s] , "
                    "invalid type [%d]\n",
                    node.id.utf8_str().data(), node.kind);
        CheckError(nullptr,
                   CString::Format("Error inserting tree node [%s]\nInvalid Item type.\n", node.id),
                   kTreeCaption, FALSE, MB_OK | MB_ICONSTOP, FALSE);
        return wxTreeItemId();
    }
    // The tree owns the node data and deletes it together with the item.
    wxTreeItemId item =
        AppendItem(parent, SummaryNodeLabel(node), image, image, new CESTreeNode(node));
    // The distribution gets its expand button even when it turns out to have no edges.
    if (node.kind == kSummaryDistributionKind) SetItemHasChildren(item, true);
    ApplyLooks(item, node);
    // Sorting after each insertion keeps the siblings in order whatever order the edges come in;
    // the comparison is OnCompareItems.
    SortChildren(parent);
    return item;
}

// Only adds: items of an earlier load must be removed first, as LoadTree does, or the job would
// appear twice.
BOOL CExecutiveSummaryTreeCtrl::AddTreeLevel() {
    const SummaryTree tree = BuildSummaryTree(m_data);
    wxTreeItemId root = InsertNewItem(GetRootItem(), tree.root);
    if (!root.IsOk()) return TRUE;
    for (const SummaryNode& edge : tree.edges) InsertNewItem(root, edge);
    // Expanded last, when the edges are already there to be shown.
    Expand(root);
    return TRUE;
}

// Removes everything below the hidden root but keeps the root, which AddTreeLevel needs as a
// parent. The tooltip goes first, as it may describe an item about to be deleted. The base class
// has to be named in the call, because this method hides its version that takes an item.
void CExecutiveSummaryTreeCtrl::DeleteChildren() {
    HideToolTip();
    wxTreeCtrl::DeleteChildren(GetRootItem());
}

// Sorts by the label as shown, without regard to case, so "Alpha" and "alpha" count as equal.
int CExecutiveSummaryTreeCtrl::OnCompareItems(const wxTreeItemId& first,
                                              const wxTreeItemId& second) {
    return GetItemText(first).CmpNoCase(GetItemText(second));
}

// One tool, number 0, serves the whole tree: its text is replaced for the item at hand. FALSE
// means there is nothing to show, for an invalid item, one without a node such as the hidden root,
// or a missing tool.
BOOL CExecutiveSummaryTreeCtrl::SetJobToolTip(const wxTreeItemId& item) {
    auto* node = item.IsOk() ? dynamic_cast<CESTreeNode*>(GetItemData(item)) : nullptr;
    PPTOOLTIP_INFO tool;
    if (node == nullptr || !m_tooltip.GetTool(0, tool)) return FALSE;
    tool.sTooltip = SummaryNodeTooltip(node->Node());
    // The bounds are the whole client area and not the item's, since the callers decide which item
    // is meant.
    tool.rectBounds = GetClientRect();
    tool.nDirection = m_tooltipDirection;
    tool.nMask |= PPTOOLTIP_MASK_DIRECTION;
    m_tooltip.SetTool(0, tool);
    return TRUE;
}

void CExecutiveSummaryTreeCtrl::HideToolTip() {
    if (m_tooltip.GetToolCount() > 0 && m_tooltip.IsShown()) m_tooltip.Pop();
}

wxTreeItemId CExecutiveSummaryTreeCtrl::ItemAt(const wxPoint& where) const {
    int flags = 0;
    wxTreeItemId item = HitTest(where, flags);
    // Only the icon, the label and the state icon count as the item. The expand button, the indent
    // and the empty space beside the label give an invalid id, although HitTest may name an item
    // there.
    const int onItem =
        wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMSTATEICON;
    return item.IsOk() && (flags & onItem) != 0 ? item : wxTreeItemId();
}

void CExecutiveSummaryTreeCtrl::OnMouseMove(wxMouseEvent& event) {
    wxTreeItemId item = ItemAt(event.GetPosition());
    m_tooltipShown = item.IsOk() ? SetJobToolTip(item) : FALSE;
    // Moves are passed on only over an item whose text has just been set, so no text of another
    // item appears over empty space.
    if (m_tooltipShown) m_tooltip.RelayEvent(this, event.GetPosition());
    event.Skip();
}

void CExecutiveSummaryTreeCtrl::OnLeftDown(wxMouseEvent& event) {
    // Shows the tooltip at once, with the text the last mouse move put into the tool.
    if (ItemAt(event.GetPosition()).IsOk()) m_tooltip.ShowNow(0, event.GetPosition());
    event.Skip();
}

void CExecutiveSummaryTreeCtrl::OnRightDown(wxMouseEvent& event) {
    wxTreeItemId item = ItemAt(event.GetPosition());
    // Moves the selection to the item under the pointer; a click beside the items leaves the
    // selection alone.
    if (item.IsOk()) SelectItem(item);
    event.Skip();
}

void CExecutiveSummaryTreeCtrl::OnItemActivated(wxTreeEvent& event) {
    auto* node =
        event.GetItem().IsOk() ? dynamic_cast<CESTreeNode*>(GetItemData(event.GetItem())) : nullptr;
    if (node != nullptr) node->OpenDetails(this);
    // Skipping lets the tree go on with its own handling of the activation.
    event.Skip();
}

void CExecutiveSummaryTreeCtrl::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE) {
        wxTreeItemId item = GetSelection();
        wxRect text;
        // The keyboard's way to the tooltip. The text is set before the tooltip is shown, and
        // GetBoundingRect fails for an item scrolled out of view, so none appears then. The
        // tooltip opens at the label's top left corner, as there is no pointer position to use.
        if (item.IsOk() && SetJobToolTip(item) && GetBoundingRect(item, text, true)) {
            m_tooltip.ShowNow(0, text.GetTopLeft());
        }
    }
    event.Skip();
}

CExecutiveSummaryDlg::CExecutiveSummaryDlg() : ui::Dialog(IDD_EXECUTIVE_SUMMARY) {
    (void)g_registered;
    Bind(wxEVT_SIZE, &CExecutiveSummaryDlg::OnSize, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonPrev(); }, IDC_SUMMARY_PREVIOUS_BUTTON);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonReport(); }, IDC_SUMMARY_REPORT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonRegenerate(); }, IDC_SUMMARY_REGENERATE);
    // The button follows the previous tree's job id. That id stays empty when the first load fails
    // or the job names no archived one, and the button is then disabled.
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Enable(!m_previousTree.m_jobId.IsEmpty()); },
        IDC_SUMMARY_PREVIOUS_BUTTON);
}

CExecutiveSummaryDlg::~CExecutiveSummaryDlg() {
    // Does nothing after OnCancel, which has already cleaned up; it matters for a window that goes
    // without being closed that way.
    CleanUp();
}

void CExecutiveSummaryDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_SUMMARY_PREVIOUS_TREE, m_previousTree);
    DDX_Control(&dx, IDC_SUMMARY_CURRENT_TREE, m_currentTree);
}

BOOL CExecutiveSummaryDlg::OnInitDialog() {
    // The base class comes first, because the positions of the controls are read below.
    ui::Dialog::OnInitDialog();
    SetWindowStyleFlag(GetWindowStyleFlag() | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
                       wxSYSTEM_MENU | wxCAPTION);
    SetTitle(CString::Format("Job [%s] - Monitor", m_jobId));
    // The starting point for the differences OnSize works with.
    m_lastSize = GetClientSize();
    m_splitter.BindToControl(this, IDC_SUMMARY_SPLITTER);
    m_splitter.SetMinPaneSizes(10, 10);
    // The distances are measured from the laid-out controls, so they follow the template. In its
    // units the splitter ends at 132 + 4 = 136 and the right tree starts at 143, a gap of 7; the
    // left tree ends at 125, again 7 before the splitter.
    const int gap = m_previousTree.GetPosition().x -
                    (m_splitter.GetPosition().x + m_splitter.GetSize().GetWidth());
    m_splitter.AttachSecondPane(IDC_SUMMARY_PREVIOUS_TREE, gap, TRUE);
    m_splitter.AttachSecondPane(IDC_SUMMARY_PREVIOUS_LABEL, gap, FALSE);
    m_splitter.AttachFirstPane(IDC_SUMMARY_CURRENT_TREE,
                               m_splitter.GetPosition().x - (m_currentTree.GetPosition().x +
                                                             m_currentTree.GetSize().GetWidth()),
                               TRUE);
    m_splitter.RecalcLayout();
    m_currentTree.m_jobId = m_jobId;
    if (m_currentTree.GetCFData()) {
        // Only the id is taken over here; the previous job's report is not fetched until its
        // button is pressed.
        m_previousTree.m_jobId = m_currentTree.Data().lastArchivedId;
        m_currentTree.AddTreeLevel();
    }
    m_previousTree.m_tooltipDirection = 1;
    return TRUE;
}

// The job id has to be set before this call, since the title and the first load use it.
BOOL CExecutiveSummaryDlg::OpenWindow() {
    if (!CreateFromTemplate()) return FALSE;
    Show();
    return TRUE;
}

void CExecutiveSummaryDlg::LoadTree(CExecutiveSummaryTreeCtrl& tree) {
    // Emptied before anything else, so a missing id or a failed load leaves an empty tree and not
    // the items of the job shown before.
    tree.DeleteChildren();
    if (tree.m_jobId.IsEmpty()) return;
    if (tree.GetCFData()) tree.AddTreeLevel();
}

void CExecutiveSummaryDlg::OnButtonPrev() {
    m_previousTree.HideToolTip();
    // The id is read again on each press, because regenerating the current tree may have brought a
    // different one.
    m_previousTree.m_jobId = m_currentTree.Data().lastArchivedId;
    LoadTree(m_previousTree);
}

void CExecutiveSummaryDlg::OnButtonRegenerate() {
    m_currentTree.HideToolTip();
    // Only the current tree is loaded again; the previous one keeps its items until its own button
    // is pressed.
    LoadTree(m_currentTree);
}

void CExecutiveSummaryDlg::OnButtonReport() {
    std::shared_ptr<CThreadInfo> record;
    if (ReportSwitch(kExecutiveSummaryTextReport, m_jobId, nullptr, record, &m_threads,
                     ui::WindowRef(), -1, ID_REPORT_FIRST_STREAM) &&
        record) {
        // Entries of threads that have ended are dropped before the new one is added, so the list
        // does not grow with each report. A report that starts without a thread record is not
        // tracked.
        RemoveAllUnTerminatedThreadsAndProcesses(&m_threads);
        m_threads.push_back(record);
    }
}

void CExecutiveSummaryDlg::OnSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    const int dx = size.GetWidth() - m_lastSize.GetWidth();
    const int dy = size.GetHeight() - m_lastSize.GetHeight();
    // Stored before the early return, so a size event that is ignored is not counted again by the
    // next one.
    m_lastSize = size;
    // Size events can arrive while the window is still being built, before the trees have a
    // parent.
    if (m_currentTree.GetParent() == nullptr || (dx == 0 && dy == 0)) return;
    // Extra height goes to both trees and the splitter, extra width only to the previous tree.
    // When the client area grows from 400 by 300 to 420 by 330, the current tree gets 30 higher,
    // and the previous one 30 higher and 20 wider.
    m_currentTree.SetSize(m_currentTree.GetSize() + wxSize(0, dy));
    m_previousTree.SetSize(m_previousTree.GetSize() + wxSize(dx, dy));
    if (m_splitter.GetParent() != nullptr) m_splitter.SetSize(m_splitter.GetSize() + wxSize(0, dy));
    MoveWindows(dx, dy,
                {IDC_SUMMARY_REPORT, IDC_SUMMARY_REGENERATE, IDC_SUMMARY_PREVIOUS_BUTTON, IDCANCEL},
                this);
    Refresh();
}

void CExecutiveSummaryDlg::CleanUp() {
    if (m_cleanupDone) return;
    // Set before the work starts, so a call that comes in during the clean-up returns at once.
    m_cleanupDone = TRUE;
    // The text report opened from here stays open until the person closes it.
    LeaveViewersOpen(&m_threads);
    // A tree without a parent was never created and has no items to delete; this is the case for a
    // dialog destroyed before it was opened.
    if (m_currentTree.GetParent() != nullptr && m_previousTree.GetParent() != nullptr) {
        m_currentTree.DeleteChildren();
        m_previousTree.DeleteChildren();
    }
}

// Hides the window first, so it is gone from view during the clean-up, and then asks the thread to
// end; the window is not destroyed here. When the thread's record no longer exists, the request
// goes to the window thread running this code, if there is one.
void CExecutiveSummaryDlg::OnCancel() {
    Hide();
    CleanUp();
    // The window's own close: the thread ends and tells its owner once.
    std::shared_ptr<CThreadInfo> record = m_record.lock();
    if (record != nullptr) {
        ui::PostThreadMessage(record->threadId, {ID_THREAD_TERMINATE_REQUEST, 0, 0});
    } else if (ui::WindowThread* thread = ui::CurrentWindowThread()) {
        ui::PostThreadMessage(thread->GetThreadId(), {ID_THREAD_TERMINATE_REQUEST, 0, 0});
    }
}

// The templates above, for the checks that go over every window.
namespace {
// A template added to this file has to be listed here as well as registered above.
const ui::CataloguedTemplates g_catalogued_templates{&kSummaryTemplate};
}  // namespace
