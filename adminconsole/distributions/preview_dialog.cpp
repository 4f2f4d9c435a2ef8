// Shows a job's source and target lists as two trees side by side, where the operator can change,
// reset and confirm them. SetData has to come before the dialog starts, because OnInitDialog hands
// its file names to the trees; a short timer then loads both lists through LoadCurrentPair. A
// change in one tree arrives as a command event and is passed on to the other. m_loaded guards the
// Confirm button: it is set only when both lists have been read and is cleared before a reload.
// Edits reach the list files only through OnOK.
#define GUI_ASSERT_CAPTION "Preview"
#include "distributions/preview_dialog.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "baselib.h"
#include "controls/progress_dlg.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "joblists/shared_dialogs.h"
#include "shell/check_error.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr unsigned kReadOnly = ui::kControlReadOnly;

// Positions are in dialog units, not pixels. The two trees are missing here because OnInitDialog
// creates them in the free space of the group box. The positions of the group's contents are only
// a start: LayoutPreview recomputes the button row and the labels from the group's current frame.
constexpr ui::ControlSpec kPreviewControls[] = {
    {IDC_PREVIEW_LEGEND, ControlKind::GroupBox, "Legend", true, 0, {7, 4, 406, 30}},
    {IDC_LEGEND_IGNORE, ControlKind::Edit, "Ignore", true, 1, {14, 15, 60, 12}, kReadOnly},
    {IDC_LEGEND_TRANSFER, ControlKind::Edit, "Transfer", true, 2, {80, 15, 60, 12}, kReadOnly},
    {IDC_LEGEND_REPLACE, ControlKind::Edit, "Replace", true, 3, {146, 15, 60, 12}, kReadOnly},
    {IDC_LEGEND_PERMISSIONS,
     ControlKind::Edit,
     "Permissions",
     true,
     4,
     {212, 15, 60, 12},
     kReadOnly},
    {IDC_LEGEND_PRE_DELETION,
     ControlKind::Edit,
     "Pre Deletion",
     true,
     5,
     {278, 15, 60, 12},
     kReadOnly},
    {IDC_LEGEND_POST_DELETION,
     ControlKind::Edit,
     "Post Deletion",
     true,
     6,
     {344, 15, 60, 12},
     kReadOnly},
    {IDC_PREVIEW_GROUP, ControlKind::GroupBox, "", true, 7, {7, 38, 406, 240}},
    {IDC_PREVIEW_SOURCE_LABEL, ControlKind::Static, "Source", true, 8, {17, 48, 188, 9}},
    {IDC_PREVIEW_TARGET_LABEL, ControlKind::Static, "Target", true, 9, {213, 48, 188, 9}},
    {IDC_PREVIEW_CONFIRM, ControlKind::DefPushButton, "Con&firm", true, 10, {17, 259, 50, 14}},
    {IDC_PREVIEW_CANCEL, ControlKind::PushButton, "&Cancel", true, 11, {72, 259, 50, 14}},
    {IDC_PREVIEW_RESET, ControlKind::PushButton, "&Reset", true, 12, {127, 259, 50, 14}},
    {IDC_PREVIEW_HELP, ControlKind::PushButton, "&Help", true, 13, {182, 259, 50, 14}},
};

constexpr ui::DialogTemplate kPreviewTemplate{IDD_PREVIEW, "Preview", 420, 284, kPreviewControls};

// Registers the template during static initialization, before a dialog can ask for it by its id.
const bool g_registered = RegisterSharedDialog(kPreviewTemplate);

// The next three arrays run in parallel: index 3, for instance, is the permissions box, its code
// and its text. A new kind needs an entry at the same index in each, a larger m_legend and a new
// bound in the loops that count to 6.
constexpr int kLegendIds[6] = {IDC_LEGEND_IGNORE,       IDC_LEGEND_TRANSFER,
                               IDC_LEGEND_REPLACE,      IDC_LEGEND_PERMISSIONS,
                               IDC_LEGEND_PRE_DELETION, IDC_LEGEND_POST_DELETION};
constexpr int kLegendCodes[6] = {kPreviewIgnored,     kPreviewTransfer,    kPreviewReplace,
                                 kPreviewPermissions, kPreviewPreDeletion, kPreviewPostDeletion};
constexpr const char* kLegendTexts[6] = {"Ignore",      "Transfer",     "Replace",
                                         "Permissions", "Pre Deletion", "Post Deletion"};
constexpr int kHelpTopic = 73;
// Long enough for OnInitDialog to return before the lists are read, so loading starts from the
// event loop and not from within the dialog's start.
constexpr int kLoadDelayMs = 20;

// A COLORREF keeps red in its lowest byte, so 0x000000FF becomes wxColour(255, 0, 0); passing the
// number to wxColour channel by channel avoids relying on the byte order.
wxColour ColourOf(COLORREF value) {
    return wxColour(GetRValue(value), GetGValue(value), GetBValue(value));
}

}  // namespace

wxBEGIN_EVENT_TABLE(CPreviewDialog, ui::Dialog) EVT_SIZE(CPreviewDialog::OnSizeEvent)
    EVT_UPDATE_UI(IDC_PREVIEW_CONFIRM, CPreviewDialog::OnUpdateConfirm)
        EVT_BUTTON(IDC_PREVIEW_CONFIRM, CPreviewDialog::OnConfirmButton)
            EVT_BUTTON(IDC_PREVIEW_CANCEL, CPreviewDialog::OnCancelButton)
                EVT_BUTTON(IDC_PREVIEW_RESET, CPreviewDialog::OnResetButton)
                    EVT_BUTTON(IDC_PREVIEW_HELP, CPreviewDialog::OnHelpButton)
                        EVT_MENU(ID_PREVIEW_PARTNER_TOGGLE, CPreviewDialog::OnPartnerToggle)
                            EVT_MENU(ID_PREVIEW_TOTALS, CPreviewDialog::OnTotals)
                                EVT_TIMER(IDT_PREVIEW_LOAD, CPreviewDialog::OnLoadTimer)
                                    wxEND_EVENT_TABLE()

                                        CPreviewDialog::CPreviewDialog(wxWindow* parent)
    : CPreviewDialog(IDD_PREVIEW, parent) {}

// Takes the template id as a parameter so that a dialog with another template can share this code.
// The legend texts are set here because DoDataExchange copies them into the controls at the first
// UpdateData(FALSE).
CPreviewDialog::CPreviewDialog(int templateId, wxWindow* parent)
    : ui::Dialog(templateId, parent), m_loadTimer(this, IDT_PREVIEW_LOAD) {
    (void)g_registered;
    for (int n = 0; n < 6; ++n) m_legend[n] = kLegendTexts[n];
}

// Stops a pending load so that it cannot fire into a dialog that is being destroyed.
CPreviewDialog::~CPreviewDialog() {
    m_loadTimer.Stop();
}

// Only stores the values. The two files are both input and output: the trees read them, and OnOK
// saves the edited lists under the same names. The caller pointer is kept as it is, without
// ownership.
void CPreviewDialog::SetData(const CString& jobId, const CString& sourceRoot,
                             const CString& targetRoot, const CString& sourceFile,
                             const CString& targetFile, const CQueryDoc* caller) {
    m_jobId = jobId;
    m_sourceRoot = sourceRoot;
    m_targetRoot = targetRoot;
    m_sourceFile = sourceFile;
    m_targetFile = targetFile;
    m_caller = caller;
}

void CPreviewDialog::DoDataExchange(ui::DataExchange& dx) {
    for (int n = 0; n < 6; ++n) DDX_Text(&dx, kLegendIds[n], m_legend[n]);
    DDX_Text(&dx, IDC_PREVIEW_SOURCE_LABEL, m_sourceTotals);
    DDX_Text(&dx, IDC_PREVIEW_TARGET_LABEL, m_targetTotals);
}

// The order matters: the base class comes first because the trees are placed by the controls it
// provides, and the margins are measured before LayoutPreview needs them. The lists themselves are
// not read here; the timer does that.
BOOL CPreviewDialog::OnInitDialog() {
    new_dbg_str(kConsoleTraceMask, "CPreviewDialog::OnInitDialog:: enter\n");
    ui::Dialog::OnInitDialog();
    SetWindowStyleFlag(GetWindowStyleFlag() | wxRESIZE_BORDER);
    PaintLegend();
    m_sourceTotals = "Source";
    m_targetTotals = "Target";
    m_sourceTree = MakeTree(IDC_PREVIEW_SOURCE_TREE, SourcePlace());
    m_targetTree = MakeTree(IDC_PREVIEW_TARGET_TREE, TargetPlace());
    if (m_sourceTree == nullptr || m_targetTree == nullptr) {
        err_set_error(4097, "CPreviewDialog::OnInitDialog", __FILE__, __LINE__);
        CheckError(this, CString(), m_caption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        return FALSE;
    }
    m_sourceTree->SetPreviewFile(m_sourceFile, m_sourceRoot);
    m_targetTree->SetPreviewFile(m_targetFile, m_targetRoot);
    const wxSize client = GetClientSize();
    if (wxWindow* legend = GetDlgItem(IDC_PREVIEW_LEGEND)) {
        // The distance to the client edge is remembered once and kept at every resize, so a client
        // area 100 pixels wider makes the legend 100 pixels wider too.
        m_legendRightMargin = client.x - legend->GetRect().GetRight();
    }
    if (wxWindow* group = GetDlgItem(IDC_PREVIEW_GROUP)) {
        m_groupRightMargin = client.x - group->GetRect().GetRight();
        m_groupBottomMargin = client.y - group->GetRect().GetBottom();
    }
    UpdateData(FALSE);
    LayoutPreview();
    m_loadTimer.StartOnce(kLoadDelayMs);
    return TRUE;
}

// Creation has two steps. Once Create succeeds, the parent window owns the tree and destroys it;
// if it fails, nobody else does, so the object is deleted here and null is returned.
CMyPreview* CPreviewDialog::MakeTree(int id, const wxRect& place) {
    auto* tree = new CMyPreview();
    if (!tree->Create(this, id, place.GetPosition(), place.GetSize(), wxTR_FULL_ROW_HIGHLIGHT)) {
        delete tree;
        return nullptr;
    }
    return tree;
}

void CPreviewDialog::PaintLegend() {
    for (int n = 0; n < 6; ++n) {
        wxWindow* box = GetDlgItem(kLegendIds[n]);
        if (box == nullptr) continue;
        const PreviewColours colours = PreviewColoursOf(kLegendCodes[n]);
        box->SetBackgroundColour(ColourOf(colours.background));
        box->SetForegroundColour(ColourOf(colours.text));
    }
}

// Computes the source tree's pixel rectangle from the group, the label above and the button row
// below, so it must run after those have been placed. A missing control gives an empty rectangle.
wxRect CPreviewDialog::SourcePlace() const {
    wxWindow* group = GetDlgItem(IDC_PREVIEW_GROUP);
    wxWindow* label = GetDlgItem(IDC_PREVIEW_SOURCE_LABEL);
    wxWindow* confirm = GetDlgItem(IDC_PREVIEW_CONFIRM);
    if (group == nullptr || label == nullptr || confirm == nullptr) return {};
    const wxRect frame = group->GetRect();
    const int unit = ConvertDialogToPixels(wxSize(1, 0)).x;
    // Three gaps of 10 units are taken off: left, middle and right. With a unit of 2 pixels and a
    // frame 812 wide, each tree gets (812 - 60) / 2 = 376. The minimum of 10 keeps a very small
    // window from producing a negative size.
    const int width = std::max(10, (frame.width - 30 * unit) / 2);
    const int top = label->GetRect().GetBottom() + 5 * unit;
    // The 10 units are the 5 below the buttons, as LayoutPreview places them, and 5 more between
    // the buttons and the tree.
    const int bottom = frame.GetBottom() - confirm->GetSize().y - 10 * unit;
    return {frame.x + 10 * unit, top, width, std::max(10, bottom - top)};
}

// Derived from SourcePlace, so both trees have the same size and top edge.
wxRect CPreviewDialog::TargetPlace() const {
    wxRect place = SourcePlace();
    const int unit = ConvertDialogToPixels(wxSize(1, 0)).x;
    place.x += place.width + 10 * unit;
    return place;
}

// Works from the outside in: the legend and group follow the client area first, then the buttons,
// trees and labels are placed from the group's new frame. Size events can arrive before
// OnInitDialog has measured the margins, and those must not move anything.
void CPreviewDialog::LayoutPreview() {
    wxWindow* legend = GetDlgItem(IDC_PREVIEW_LEGEND);
    wxWindow* group = GetDlgItem(IDC_PREVIEW_GROUP);
    if (legend == nullptr || group == nullptr) return;
    const wxSize client = GetClientSize();
    const int unit = ConvertDialogToPixels(wxSize(1, 0)).x;
    if (m_groupBottomMargin == 0) return;  // before the start has measured them
    legend->SetSize(legend->GetPosition().x, legend->GetPosition().y,
                    std::max(100, client.x - m_legendRightMargin - legend->GetPosition().x), -1);
    group->SetSize(group->GetPosition().x, group->GetPosition().y,
                   std::max(100, client.x - m_groupRightMargin - group->GetPosition().x),
                   std::max(100, client.y - m_groupBottomMargin - group->GetPosition().y));
    const wxRect frame = group->GetRect();
    const int buttons[] = {IDC_PREVIEW_CONFIRM, IDC_PREVIEW_CANCEL, IDC_PREVIEW_RESET,
                           IDC_PREVIEW_HELP};
    wxWindow* confirm = GetDlgItem(IDC_PREVIEW_CONFIRM);
    if (confirm == nullptr) return;
    const wxSize size = confirm->GetSize();
    int x = frame.x + 10 * unit;
    for (int id : buttons) {
        wxWindow* button = GetDlgItem(id);
        // A hidden button takes no room: x does not advance, so the following buttons close the
        // gap.
        if (button == nullptr || !button->IsShown()) continue;
        button->SetSize(x, frame.GetBottom() - 5 * unit - size.y, size.x, size.y);
        x += size.x + 5 * unit;
    }
    const wxRect source = SourcePlace();
    const wxRect target = TargetPlace();
    if (m_sourceTree != nullptr) m_sourceTree->SetSize(source);
    if (m_targetTree != nullptr) m_targetTree->SetSize(target);
    if (wxWindow* label = GetDlgItem(IDC_PREVIEW_TARGET_LABEL)) {
        label->SetSize(target.x, target.y - 5 * unit - label->GetSize().y, target.width, -1);
    }
    if (wxWindow* label = GetDlgItem(IDC_PREVIEW_SOURCE_LABEL)) {
        // The y of -1 keeps the label's vertical position, which SourcePlace uses to find the top
        // of the trees.
        label->SetSize(source.x, -1, source.width, -1);
    }
}

void CPreviewDialog::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    LayoutPreview();
}

void CPreviewDialog::OnLoadTimer(wxTimerEvent&) {
    LoadTrees();
}

// Reads the source list, then the target list only if the first succeeded. It clears m_loaded at
// the start, so Confirm stays disabled during the load and after a failure.
BOOL CPreviewDialog::LoadCurrentPair() {
    m_loaded = FALSE;
    if (m_sourceTree == nullptr || m_targetTree == nullptr) return FALSE;
    CProgressDlg progress;
    m_sourceTree->SetProgress(&progress, "Retrieving source list...");
    BOOL ok = m_sourceTree->GetListDescription();
    // The progress dialog is a local object, so each tree must drop its pointer before this
    // function returns, also when reading failed.
    m_sourceTree->SetProgress(nullptr);
    if (ok) {
        m_targetTree->SetProgress(&progress, "Retrieving target list...");
        ok = m_targetTree->GetListDescription();
        m_targetTree->SetProgress(nullptr);
    }
    progress.DestroyWindow();
    if (!ok) return FALSE;
    m_loaded = TRUE;
    ShowTotals();
    Refresh();
    return TRUE;
}

// Without both lists there is nothing to confirm, so a failed load closes the dialog as cancelled.
void CPreviewDialog::LoadTrees() {
    m_loadTimer.Stop();
    if (!LoadCurrentPair()) EndDialog(IDCANCEL);
}

// Takes sizes and counts from the trees as they are now, so it has to run again after each change
// to them. UpdateData(FALSE) then copies the texts to the labels.
void CPreviewDialog::ShowTotals() {
    if (m_sourceTree == nullptr || m_targetTree == nullptr) return;
    m_sourceTotals =
        CString::Format("Source : %s (%d files)", FormatByteSize(m_sourceTree->GetSize()),
                        m_sourceTree->GetFilesCount());
    m_targetTotals =
        CString::Format("Target : %s (%d files)", FormatByteSize(m_targetTree->GetSize()),
                        m_targetTree->GetFilesCount());
    UpdateData(FALSE);
}

void CPreviewDialog::OnTotals(wxCommandEvent&) {
    ShowTotals();
}

// The sender tells which tree was changed; its last path and the state before that change are
// applied to the other one, which keeps the pair in step. The last branch is also reached when the
// sender is known but its partner is null, and the assertion then holds.
void CPreviewDialog::OnPartnerToggle(wxCommandEvent& event) {
    wxObject* sender = event.GetEventObject();
    if (sender == m_sourceTree && m_targetTree != nullptr) {
        m_targetTree->SetPathNameIgnore(m_sourceTree->GetLastPath(),
                                        m_sourceTree->GetLastPreviousState());
    } else if (sender == m_targetTree && m_sourceTree != nullptr) {
        m_sourceTree->SetPathNameIgnore(m_targetTree->GetLastPath(),
                                        m_targetTree->GetLastPreviousState());
    } else {
        GUI_ASSERT(sender == m_sourceTree || sender == m_targetTree);
    }
}

// Resets the trees without asking or reloading; OnReset adds both.
void CPreviewDialog::ResetCurrentPair() {
    if (m_sourceTree != nullptr) m_sourceTree->ResetTree();
    if (m_targetTree != nullptr) m_targetTree->ResetTree();
    ShowTotals();
}

void CPreviewDialog::OnReset() {
    if (DisplayString(this, "Reset will discard your changes\n          Continue?", m_caption,
                      MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    ResetCurrentPair();
    // Disables Confirm until the timer has read both files again through LoadTrees.
    m_loaded = FALSE;
    m_loadTimer.StartOnce(kLoadDelayMs);
}

void CPreviewDialog::OnOK() {
    new_dbg_str(kConsoleTraceMask, "CPreviewDialog::OnOK:: enter\n");
    if (m_sourceTree == nullptr || m_targetTree == nullptr) return;
    // A list that cannot be written would be sent as fetched: the operator
    // hears of it and the dialog stays.
    if (!m_sourceTree->Save(m_sourceFile) || !m_targetTree->Save(m_targetFile)) {
        CheckError(this, "Failed to save the edited preview lists.", m_caption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        return;
    }
    // Reached only when both files have been written, so IDOK tells the caller that they hold the
    // edited lists.
    EndDialog(IDOK);
}

void CPreviewDialog::OnUpdateConfirm(wxUpdateUIEvent& event) {
    event.Enable(m_loaded != FALSE);
}

// Tests m_loaded again because the button's state changes only with UI updates; a click before the
// next one must not save trees whose lists are not loaded.
void CPreviewDialog::OnConfirmButton(wxCommandEvent&) {
    if (m_loaded) OnOK();
}

void CPreviewDialog::OnCancelButton(wxCommandEvent&) {
    OnCancel();
}

void CPreviewDialog::OnResetButton(wxCommandEvent&) {
    OnReset();
}

void CPreviewDialog::OnHelpButton(wxCommandEvent&) {
    ShowHelpTopic(kHelpTopic, this);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kPreviewTemplate};
}  // namespace
