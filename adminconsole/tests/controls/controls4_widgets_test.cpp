// The multi-selection tree, the shared icon lists, the tree printer, the
// saved window placement, the image button and the tool bar's combo box on
// real widgets, driven through the X server as a person would.
#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "controls/ms_tree_ctrl.h"
#include "controls/sx_button.h"
#include "controls/window_state_saver.h"
#include "core/controls/window_placement.h"
#include "gui_test.h"
#include "resources/console_resource_ids.h"
#include "stored_placement.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::ClickAt;
using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// These numbers are stored with the tree items, and the tree's flags choose by them:
// kDataZeroUnselectable bars the items numbered 0, which are the files here.
constexpr long kFile = 0;
constexpr long kFolder = 1;

// A frame that counts the tree's selection notices.
class TreeFrame : public wxFrame {
  public:
    TreeFrame() : wxFrame(nullptr, wxID_ANY, "MS tree", wxPoint(40, 40), wxSize(300, 320)) {
        tree = new CMSTreeCtrl(this, 4100, wxDefaultPosition, wxDefaultSize,
                               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
        // Tree events travel up to the parent window, so the frame can count them without touching
        // the tree's own handlers.
        Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { ++notices; });
        // The order of these calls is the order of the rows: C:, data, logs, a.txt, b.txt, c.txt.
        // The range selections in the tests count on it.
        root = Add({}, "C:", kFolder);
        data = Add(root, "data", kFolder);
        logs = Add(root, "logs", kFolder);
        fileA = Add(root, "a.txt", kFile);
        fileB = Add(root, "b.txt", kFile);
        fileC = Add(root, "c.txt", kFile);
        // A label has a rectangle only while its row is visible, so the root must be open before
        // LabelOf can serve the other items.
        tree->Expand(root);
    }
    // An empty parent makes the item the root, which works once per tree. Every later call has to
    // pass a valid parent.
    wxTreeItemId Add(const wxTreeItemId& parent, const char* text, long number) {
        wxTreeItemId item = parent.IsOk() ? tree->AppendItem(parent, text) : tree->AddRoot(text);
        tree->SetItemNumber(item, number);
        return item;
    }
    // Gives a screen point 4 pixels inside the label and halfway down its height. The rectangle
    // covers the text only, so the click lands on the label and not on the expand button.
    wxPoint LabelOf(const wxTreeItemId& item) const {
        wxRect rect;
        tree->GetBoundingRect(item, rect, true);
        return tree->ClientToScreen(rect.GetPosition() + wxPoint(4, rect.height / 2));
    }
    CMSTreeCtrl* tree;
    wxTreeItemId root, data, logs, fileA, fileB, fileC;
    int notices = 0;
};

// Moves the real pointer and clicks, with the modifier held down around the click; 0 means no
// modifier. The key is released before returning, or it would alter the next click.
void ClickWith(const wxPoint& where, int modifierKey) {
    wxUIActionSimulator simulator;
    simulator.MouseMove(where);
    wxYield();
    if (modifierKey != 0) simulator.KeyDown(modifierKey);
    simulator.MouseClick();
    if (modifierKey != 0) simulator.KeyUp(modifierKey);
    wxYield();
    // The condition is never true, so this simply lets events run for 0.2 seconds. It also sets
    // two clicks apart in time.
    RunUntil([] { return false; }, 0.2);
}

class Controls4Test : public GuiTest {
  protected:
    // Empties the error stack after each test, so that errors left by one test are not seen by the
    // next.
    void TearDown() override { err_clear_error_stack(); }
};

TEST_F(Controls4Test, TreeClicksWithCtrlAndShift) {
    auto* frame = new TreeFrame;
    // A top-level window is closed with Destroy, not with delete, because events for it may still
    // be waiting. The guard does this also when an ASSERT leaves the test early.
    std::unique_ptr<TreeFrame, void (*)(TreeFrame*)> closer(frame,
                                                            [](TreeFrame* f) { f->Destroy(); });
    CMSTreeCtrl& tree = *frame->tree;
    tree.m_flags = CMSTreeCtrl::kMultipleSelection | CMSTreeCtrl::kDataZeroUnselectable;
    frame->Show();
    ASSERT_TRUE(RunUntil([&] { return frame->IsShownOnScreen(); }));
    RunUntil([] { return false; }, 0.3);

    ClickWith(frame->LabelOf(frame->data), 0);
    ASSERT_TRUE(RunUntil([&] { return tree.IsSelected(frame->data); }, 3));
    // The plain click also sets the anchor, the fixed end from which later Shift selections are
    // measured.
    EXPECT_EQ(tree.GetAnchor(), frame->data);
    ClickWith(frame->LabelOf(frame->logs), WXK_CONTROL);
    EXPECT_TRUE(tree.IsSelected(frame->data));
    EXPECT_TRUE(tree.IsSelected(frame->logs));
    EXPECT_EQ(tree.GetSelectedCount(), 2);

    // A file (data 0) takes the focus only; the folders stay selected.
    ClickWith(frame->LabelOf(frame->fileA), 0);
    EXPECT_EQ(tree.GetFocusedItem(), frame->fileA);
    EXPECT_FALSE(tree.IsSelected(frame->fileA));
    EXPECT_TRUE(tree.IsSelected(frame->data));
    EXPECT_TRUE(tree.IsSelected(frame->logs));

    // Ctrl+click toggles: the selected one goes, the other stays.
    ClickWith(frame->LabelOf(frame->logs), WXK_CONTROL);
    EXPECT_FALSE(tree.IsSelected(frame->logs));
    EXPECT_TRUE(tree.IsSelected(frame->data));
    // The focus moves to the clicked item even though the click has just deselected it. Focus and
    // selection are separate states in this tree.
    EXPECT_EQ(tree.GetFocusedItem(), frame->logs);
    EXPECT_GT(frame->notices, 0);
    SaveScreenshot(frame, "ms_tree_ctrl_clicks");

    // Shift+Down three times from the anchor, every item selectable.
    tree.m_flags = CMSTreeCtrl::kMultipleSelection;
    // With the new flags a plain click reduces the selection to one item and puts the anchor on
    // data, which gives the key presses below a known start.
    ClickWith(frame->LabelOf(frame->data), 0);
    ASSERT_TRUE(RunUntil([&] { return tree.GetSelectedCount() == 1; }, 3));
    // The caret goes from data over logs and a.txt to b.txt. With the anchor included that makes
    // four selected items, while the root above and c.txt below stay out.
    for (int i = 0; i < 3; ++i) PressKey(WXK_DOWN, wxMOD_SHIFT);
    // The result of the wait is not used here. The checks that follow report the difference if the
    // time runs out.
    RunUntil([&] { return tree.GetFocusedItem() == frame->fileB; }, 3);
    EXPECT_EQ(tree.GetFocusedItem(), frame->fileB);
    for (const wxTreeItemId& item : {frame->data, frame->logs, frame->fileA, frame->fileB})
        EXPECT_TRUE(tree.IsSelected(item)) << tree.GetItemText(item);
    EXPECT_FALSE(tree.IsSelected(frame->root));
    EXPECT_FALSE(tree.IsSelected(frame->fileC));
    EXPECT_EQ(tree.GetSelectedCount(), 4);

    // A plain key moves the caret and leaves only it selected.
    PressKey(WXK_DOWN);
    RunUntil([&] { return tree.GetSelectedCount() == 1; }, 3);
    EXPECT_EQ(tree.GetFocusedItem(), frame->fileC);
    EXPECT_TRUE(tree.IsSelected(frame->fileC));
    // A plain key moves the anchor along with the caret, so the next range would start from c.txt.
    EXPECT_EQ(tree.GetAnchor(), frame->fileC);
    SaveScreenshot(frame, "ms_tree_ctrl_range");

    // Shift+click selects from the anchor to the clicked item.
    ClickWith(frame->LabelOf(frame->logs), 0);
    ASSERT_TRUE(RunUntil([&] { return tree.GetAnchor() == frame->logs; }, 3));
    ClickWith(frame->LabelOf(frame->fileC), WXK_SHIFT);
    EXPECT_EQ(tree.GetFocusedItem(), frame->fileC);
    // The range is logs, a.txt, b.txt and c.txt. The row data lies above the anchor and stays out.
    EXPECT_EQ(tree.GetSelectedCount(), 4);
    EXPECT_FALSE(tree.IsSelected(frame->data));
    EXPECT_TRUE(tree.IsSelected(frame->logs));
    EXPECT_TRUE(tree.IsSelected(frame->fileC));
}

TEST_F(Controls4Test, TreeQueriesAndPrinting) {
    auto* frame = new TreeFrame;
    std::unique_ptr<TreeFrame, void (*)(TreeFrame*)> closer(frame,
                                                            [](TreeFrame* f) { f->Destroy(); });
    CMSTreeCtrl& tree = *frame->tree;
    // The search ignores case, and with an empty parent it finds an item below the root. An item
    // without children, such as a.txt, gives an invalid id and no error.
    EXPECT_EQ(tree.GetItemByName({}, "DATA"), frame->data);
    EXPECT_EQ(tree.GetItemByName(frame->root, "Logs"), frame->logs);
    EXPECT_FALSE(tree.GetItemByName(frame->fileA, "x").IsOk());
    EXPECT_FALSE(tree.GetItemByName(frame->root, "none").IsOk());

    // The type test follows the flag: with kDataOneUnselectable set it is true for data, numbered
    // 1, and false for a.txt, numbered 0.
    tree.m_flags = CMSTreeCtrl::kDataOneUnselectable;
    EXPECT_TRUE(tree.IsOneTypeSelection(frame->data));
    EXPECT_FALSE(tree.IsOneTypeSelection(frame->fileA));

    // FALSE adds to the selection, so both items end up selected. The flag set above does not stop
    // this call either, although logs is numbered 1.
    tree.SelectTreeItem(frame->logs, FALSE);
    tree.SelectTreeItem(frame->fileB, FALSE);
    // An empty id starts the walk at the top, and each result is passed back to get the next one
    // in row order. An invalid id marks the end.
    EXPECT_EQ(tree.GetNextSelectedItem({}), frame->logs);
    EXPECT_EQ(tree.GetNextSelectedItem(frame->logs), frame->fileB);
    EXPECT_FALSE(tree.GetNextSelectedItem(frame->fileB).IsOk());
    tree.ClearSelection();
    EXPECT_EQ(tree.GetSelectedCount(), 0);

    // This tree has no root at all, and counting or walking must cope with that. The frame is its
    // parent and destroys it.
    CMSTreeCtrl* empty = new CMSTreeCtrl(frame, wxID_ANY);
    EXPECT_EQ(empty->GetSelectedCount(), 0);
    EXPECT_FALSE(empty->GetNextItemInOrder({}).IsOk());

    // Printing: every row of the expanded tree onto a bitmap.
    wxTreeItemId deep = frame->Add(frame->data, "nested\tname", kFile);
    // The branch is closed first so that ExpandAll has something to open. Otherwise the check
    // after it would prove nothing.
    tree.Collapse(frame->data);
    TreeCtrlPrint printer;
    printer.ExpandAll(tree);
    EXPECT_TRUE(tree.IsExpanded(frame->data));
    // Eight rows of 18 pixels are room for the seven items that get printed, with one row to
    // spare.
    wxBitmap page(300, 18 * 8);
    {
        // The inner scope ends the device context and thereby lets go of the bitmap, which must
        // happen before the page is converted to an image.
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        int row = 0;
        for (wxTreeItemId item = tree.GetRootItem(); item.IsOk();
             item = tree.GetNextItemInOrder(item), ++row)
            printer.PrintItem(tree, item, dc, wxRect(0, row * 18, 300, 18), nullptr);
        // The walk in display order passes C:, data, the nested item, logs, a.txt, b.txt and
        // c.txt. The nested one is reached because its parent was expanded.
        EXPECT_EQ(row, 7);
    }
    // The root's own column holds its minus box: not all white there.
    wxImage printed = page.ConvertToImage();
    bool marked = false;
    // Searches the first 18 by 18 pixels for one dark enough, with a red value below 200. The
    // exact look of the box is left open.
    for (int x = 0; x < 18 && !marked; ++x)
        for (int y = 0; y < 18 && !marked; ++y) marked = printed.GetRed(x, y) < 200;
    EXPECT_TRUE(marked);
    std::string dir = SaveScreenshot(frame, "ms_tree_ctrl_tree");
    if (!dir.empty()) {
        // The returned name is that of a file, so it is cut at the last slash to put the printed
        // page beside the screenshot. An empty name means there is no folder to write to.
        std::string path = dir.substr(0, dir.rfind('/')) + "/tree_ctrl_print.png";
        printed.SaveFile(path, wxBITMAP_TYPE_PNG);
    }
    (void)deep;
}

TEST_F(Controls4Test, TwoImageListObjectsShareOnePair) {
    // Counted from the present value, as other objects of the class may be alive already.
    int before = CSystemImageList::InstanceCount();
    // Held by a pointer so that it can be released while the second object lives on. The lists
    // must then remain the same ones, since one user is left.
    auto first = std::make_unique<CSystemImageList>();
    CSystemImageList second;
    EXPECT_EQ(CSystemImageList::InstanceCount(), before + 2);
    EXPECT_EQ(first->GetImageList(TRUE), second.GetImageList(TRUE));
    EXPECT_EQ(first->GetImageList(FALSE), second.GetImageList(FALSE));
    // TRUE asks for the small icons of 16 pixels, FALSE for the large ones of 32.
    wxImageList* small = second.GetImageList(TRUE);
    first.reset();
    ASSERT_EQ(second.GetImageList(TRUE), small);
    EXPECT_GE(small->GetImageCount(), 4);
    int width = 0, height = 0;
    small->GetSize(0, width, height);
    EXPECT_EQ(width, 16);
    second.GetImageList(FALSE)->GetSize(0, width, height);
    EXPECT_EQ(width, 32);

    EXPECT_EQ(second.GetIconIndex("C:", FALSE, TRUE, FALSE), CSystemImageList::kDrive);
    EXPECT_EQ(second.GetIconIndex("\\", FALSE, TRUE, FALSE), CSystemImageList::kFolder);
    EXPECT_EQ(second.GetIconIndex("\\", TRUE, TRUE, FALSE), CSystemImageList::kOpenFolder);
    // Neither this file nor the next one has to exist, as the name alone decides. Without an
    // extension the index is that of the plain file icon.
    EXPECT_EQ(second.GetIconIndex("C:\\no\\such\\README", FALSE, TRUE, FALSE),
              CSystemImageList::kFile);
    int text = second.GetIconIndex("C:\\no\\such\\file.txt", FALSE, TRUE, FALSE);
    EXPECT_GE(text, 0);
    EXPECT_LT(text, small->GetImageCount());
    // The same extension in capitals, with other flags, must give the same index as before.
    EXPECT_EQ(second.GetIconIndex("other.TXT", FALSE, FALSE, TRUE), text);
}

class PlacementTest : public Controls4Test {
  protected:
    void SetUp() override {
        Controls4Test::SetUp();
        // A skip raised in the base SetUp only ends that function, so this one has to stop by
        // itself. TearDown still runs then, which is why it tests the frame pointer.
        if (IsSkipped()) return;
        // The registry is pointed at the test's own folder before the first key is set, so that
        // the stored values of the person running the tests are not touched.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        new_reg_set_key("SOFTWARE\\Vantorix\\J5");
        frame_ = new wxFrame(nullptr, wxID_ANY, "Placement", wxPoint(30, 30), wxSize(400, 300));
        frame_->Show();
        RunUntil([this] { return frame_->IsShownOnScreen(); });
    }
    void TearDown() override {
        if (frame_ != nullptr) frame_->Destroy();
        new_reg_set_key(nullptr);
        Controls4Test::TearDown();
    }
    // The function returns nothing because ASSERT_EQ can only be used in such functions. A failed
    // write ends this function and marks the test as failed, but the caller goes on.
    static void Store(const std::string& bytes) {
        ASSERT_EQ(
            new_reg_set_key_value(nullptr, "OrganizerWndPlacement", REG_BINARY, bytes.data(),
                                  static_cast<uint32_t>(bytes.size()), REG_ROOT_CURRENT_USER, 0),
            1);
    }
    // Builds the stored bytes with the console's own encoder, so the tests work on the real layout
    // and damage it only where they mean to.
    static std::string Record(const RECT& normal, uint32_t showCmd) {
        WINDOWPLACEMENT placement{};
        placement.showCmd = showCmd;
        placement.rcNormalPosition = normal;
        auto bytes = EncodePlacement(placement);
        return std::string(bytes.begin(), bytes.end());
    }
    vxtest::TempDir dir_;
    wxFrame* frame_ = nullptr;
};

TEST_F(PlacementTest, NoUsableValueChangesNothing) {
    CWindowStateSaver saver(frame_, "OrganizerWndPlacement");
    wxRect before = frame_->GetRect();
    EXPECT_EQ(saver.RestoreWindowPlacement(), FALSE);

    // Cut to 40 bytes, the value is too short to be a full record and must be refused before it is
    // used.
    std::string shortValue = Record({0, 0, 500, 500}, SW_SHOWNORMAL).substr(0, 40);
    Store(shortValue);
    EXPECT_EQ(saver.RestoreWindowPlacement(), FALSE);
    std::string unusable = Record({0, 0, 500, 500}, SW_SHOWNORMAL);
    // The length stays right and four bytes inside become 0xFF, so here it is the content that is
    // refused.
    unusable.replace(4, 4, std::string(4, '\xFF'));
    Store(unusable);
    EXPECT_EQ(saver.RestoreWindowPlacement(), FALSE);
    // A move of the window may arrive late, so events run for a moment before the rectangle is
    // compared.
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(frame_->GetRect(), before);
}

TEST_F(PlacementTest, LargeRectangleFitsTheWorkAreaAndSavesBack) {
    // The record is larger than the screen, 3000 by 2000, and is expected to be reduced to the
    // work area. The test relies on a display of 1280 by 1024 without reserved edges.
    Store(Record({0, 0, 3000, 2000}, SW_SHOWNORMAL));
    CWindowStateSaver saver(frame_, "OrganizerWndPlacement");
    ASSERT_EQ(saver.RestoreWindowPlacement(), TRUE);
    RunUntil([this] { return frame_->GetSize() == wxSize(1280, 1024); }, 3);
    EXPECT_EQ(frame_->GetSize(), wxSize(1280, 1024));
    EXPECT_EQ(frame_->GetPosition(), wxPoint(0, 0));

    frame_->SetSize(wxRect(50, 60, 640, 480));
    RunUntil([this] { return frame_->GetSize() == wxSize(640, 480); }, 3);
    saver.SaveWindowPlacement();
    WINDOWPLACEMENT read{};
    ASSERT_TRUE(consoletest::ReadStoredPlacement("OrganizerWndPlacement", &read));
    EXPECT_EQ(read.showCmd, SW_SHOWNORMAL);
    // The size is compared and not the position, as a difference of edges does not depend on where
    // the window stands.
    EXPECT_EQ(read.rcNormalPosition.right - read.rcNormalPosition.left, 640);
    EXPECT_EQ(read.rcNormalPosition.bottom - read.rcNormalPosition.top, 480);
    SaveScreenshot(frame_, "window_state_saver");
}

TEST_F(PlacementTest, MaximisedWindowStaysMaximised) {
    frame_->Maximize(true);
    if (!RunUntil([this] { return frame_->IsMaximized(); }, 3))
        GTEST_SKIP() << "the X server has no window manager that maximises";
    Store(Record({10, 10, 300, 200}, SW_SHOWNORMAL));
    CWindowStateSaver saver(frame_, "OrganizerWndPlacement");
    // The call succeeds although the record asks for a normal window. The maximised state wins
    // over the stored one.
    ASSERT_EQ(saver.RestoreWindowPlacement(), TRUE);
    RunUntil([] { return false; }, 0.3);
    EXPECT_TRUE(frame_->IsMaximized());
}

enum : int { IDC_SX_ICON = 4201, IDC_SX_TEXT = 4202, IDC_SX_COMBO = 4203 };

TEST_F(Controls4Test, ImageButtonLayoutAndReturn) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "SX button", wxPoint(60, 60), wxSize(320, 160));
    std::unique_ptr<wxFrame, void (*)(wxFrame*)> closer(frame, [](wxFrame* f) { f->Destroy(); });
    auto* panel = new wxPanel(frame);
    auto* iconOnly = new CSXButton(panel, IDC_SX_ICON, "", wxPoint(10, 10), wxSize(40, 30));
    auto* withText =
        new CSXButton(panel, IDC_SX_TEXT, "&Details", wxPoint(10, 60), wxSize(160, 30));
    ASSERT_TRUE(iconOnly->SetIcon(IDI_SSL, 16, 16));
    ASSERT_TRUE(withText->SetIcon(IDI_SSL, 16, 16));
    // There is no icon with this number, so the call fails, and the icon set before stays in use:
    // the layout checks below still count its 16 pixels.
    EXPECT_FALSE(withText->SetIcon(65000, 16, 16));
    withText->SetColorTab(RGB(200, 0, 0));
    int clicks = 0;
    // Button events pass up to the parent, so the panel sees the clicks of both buttons and counts
    // those of the text button by its id.
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        if (event.GetId() == IDC_SX_TEXT) ++clicks;
    });
    frame->Show();
    ASSERT_TRUE(RunUntil([&] { return frame->IsShownOnScreen(); }));

    wxSize client = iconOnly->GetClientSize();
    // Without text the icon is centred both ways. In a client area of 40 by 30 that would be the
    // point 12, 7.
    EXPECT_EQ(iconOnly->GetImagePoint().x, (client.x - 16) / 2);
    EXPECT_EQ(iconOnly->GetImagePoint().y, (client.y - 16) / 2);
    EXPECT_EQ(withText->GetImagePoint().x, 4);
    // Measured without the ampersand, which marks the shortcut letter and takes no room.
    int textWidth = withText->GetTextExtent("Details").x;
    // The icon's 16 pixels and 12 of spacing come to 28, and the text is centred in what is left.
    // With a client width of 160 and a text of 42 it starts at 28 + 90 / 2 = 73; a text that is
    // too wide starts at 28.
    int used = 16 + 8 + 4;
    EXPECT_EQ(withText->GetTextPoint().x,
              used + std::max(0, withText->GetClientSize().x - used - textWidth) / 2);

    withText->SetFocus();
    // The key goes to whichever window has the focus, so the test waits for it before pressing
    // Return.
    ASSERT_TRUE(RunUntil([&] { return withText->HasFocus(); }, 3));
    PressKey(WXK_RETURN);
    EXPECT_TRUE(RunUntil([&] { return clicks == 1; }, 3));
    ClickAt(withText->GetScreenRect().GetPosition() + wxPoint(20, 15));
    EXPECT_TRUE(RunUntil([&] { return clicks == 2; }, 3));
    withText->Disable();
    SaveScreenshot(frame, "sx_button");
}

TEST_F(Controls4Test, ToolBarComboKeepsItsHistory) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Tool bar", wxPoint(80, 80), wxSize(420, 120));
    std::unique_ptr<wxFrame, void (*)(wxFrame*)> closer(frame, [](wxFrame* f) { f->Destroy(); });
    auto* bar = new CToolBarWithCombo(frame, wxID_ANY);
    bar->AddTool(wxID_OPEN, "Open", wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_TOOLBAR));
    bar->AddTool(wxID_SAVE, "Save", wxArtProvider::GetBitmap(wxART_FILE_SAVE, wxART_TOOLBAR));
    ASSERT_TRUE(bar->CreateComboBox(1, IDC_SX_COMBO, 180, 24));
    // A second combo box on the same bar is refused, and the one created first remains.
    EXPECT_FALSE(bar->CreateComboBox(1, IDC_SX_COMBO, 180, 24));
    frame->SetToolBar(bar);
    // The combo box is not counted among the tools, so the number is that of the two AddTool
    // calls.
    EXPECT_EQ(bar->GetToolsCount(), 2u);
    CSmartComboBox* combo = bar->GetComboBox();
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < 10; ++i) combo->AddToHistory(CString::Format("text %d", i));
    // A text that is already there moves to the front and is not added twice, so the count stays
    // at 10 and the returned index is 0.
    EXPECT_EQ(combo->AddToHistory("text 4"), 0);
    EXPECT_EQ(combo->GetCount(), 10u);
    EXPECT_EQ(combo->GetString(0), "text 4");
    // The list is full at 10 entries, so the new one pushes out the oldest. That was "text 0",
    // which leaves "text 1" in last place.
    combo->AddToHistory("eleventh");
    EXPECT_EQ(combo->GetCount(), 10u);
    EXPECT_EQ(combo->GetString(9), "text 1");

    frame->Show();
    ASSERT_TRUE(RunUntil([&] { return frame->IsShownOnScreen(); }));
    // The hook has to stand before Return is pressed, because the message box is modal and would
    // otherwise wait for a person.
    ui::ModalHook hook;
    hook.AnswerMessageBox(IDOK);
    combo->SetFocus();
    // The focus may land on an inner part of the combo box, so any focused window is accepted.
    RunUntil([&] { return combo->HasFocus() || wxWindow::FindFocus() != nullptr; }, 2);
    // ChangeValue sets the text without sending a change event, so the command below can only come
    // from the Return key.
    combo->ChangeValue("typed");
    PressKey(WXK_RETURN);
    RunUntil([&] { return !hook.messagesShown().empty(); }, 3);
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_EQ(hook.messagesShown()[0].text, "Command from ComboBox: typed");
    // Return also puts the text at the front of the history.
    EXPECT_EQ(combo->GetString(0), "typed");
    SaveScreenshot(frame, "tool_bar_with_combo");
}

}  // namespace
