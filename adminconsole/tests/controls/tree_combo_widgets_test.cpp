// The tree combo box on real widgets over a fixture metabase listing,
// driven through the X server as a person would.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "controls/tree_combo_box.h"
#include "gui_test.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

constexpr const char* kListing =
    "<?xml version=\"1.0\"?>\n"
    "<metabase name=\"host\">\n"
    "<service location=\"/LM/W3SVC\" name=\"Web Sites\">\n"
    "\t<site location=\"/LM/W3SVC/1\" name=\"Default Web Site\">\n"
    "\t\t<vdir location=\"/LM/W3SVC/1/ROOT/shop\" name=\"shop\"/>\n"
    "\t</site>\n"
    "\t<pools location=\"/LM/W3SVC/AppPools\" name=\"Application Pools\"/>\n"
    "</service>\n"
    "</metabase>\n";

std::string WriteListing() {
    char path[] = "/tmp/tree_combo_listingXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    const std::string text = kListing;
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return path;
}

void Settle(double seconds = 0.3) {
    RunUntil([] { return false; }, seconds);
}

// A combo is pressed on its arrow; the middle of it is the edit field.
void ClickOn(wxWindow* window) {
    wxUIActionSimulator simulator;
    const wxRect rect = window->GetScreenRect();
    const int x = dynamic_cast<CTreeComboBox*>(window) != nullptr ? rect.GetRight() - 8
                                                                  : rect.x + rect.width / 2;
    simulator.MouseMove(wxPoint(x, rect.y + rect.height / 2));
    wxYield();
    simulator.MouseClick();
    wxYield();
    Settle();
}

// A frame with two combos that load the listing on their click command, as
// the metabase page does, and a plain button elsewhere.
class ComboFrame : public wxFrame {
  public:
    explicit ComboFrame(const std::string& listing, int x = 40)
        : wxFrame(nullptr, wxID_ANY, "Tree combos", wxPoint(x, 40), wxSize(420, 420)) {
        auto* panel = new wxPanel(this);
        first = Make(panel, 3001, 10, listing);
        second = Make(panel, 3002, 210, listing);
        elsewhere = new wxButton(panel, 3003, "Elsewhere", wxPoint(300, 340));
        panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            if (event.GetId() == 3001 || event.GetId() == 3002) {
                auto* combo = static_cast<CTreeComboBox*>(event.GetEventObject());
                ++clicks;
                if (!combo->IsLoaded()) {
                    combo->RefreshTree();
                    combo->SetLoaded(TRUE);
                }
            }
            event.Skip();
        });
        panel->Bind(wxEVT_TREECOMBO_NOTIFY,
                    [this](wxCommandEvent& event) { notices.push_back(event.GetInt()); });
    }
    static CTreeComboBox* Make(wxWindow* parent, int id, int x, const std::string& listing) {
        auto* combo =
            new CTreeComboBox(parent, id, "Pick, an element", wxPoint(x, 20), wxSize(190, 24));
        CXmlDocument& doc = combo->GetXmlDocument();
        doc.SetDisplayAttributeName("name");
        doc.SetKeyAttributeName("location");
        doc.SetFileName(listing);
        for (const char* name : {"service", "site", "vdir", "pools"}) {
            CXmlDDT type;
            type.m_strTypeName = name;
            type.m_bSelectable = std::string(name) != "pools";
            type.m_bToolTip = std::string(name) == "site";
            doc.AddDataType(type);
        }
        return combo;
    }
    wxTreeItemId Find(CTreeComboBox* combo, const char* display, const char* key) {
        CXmlElement pattern;
        pattern.m_strDisplayText = display;
        pattern.m_strKey = key;
        return combo->GetTree()->SearchElement(wxTreeItemId(), &pattern);
    }
    CTreeComboBox* first;
    CTreeComboBox* second;
    wxButton* elsewhere;
    int clicks = 0;
    std::vector<int> notices;
};

using FramePtr = std::unique_ptr<ComboFrame, void (*)(ComboFrame*)>;

class TreeComboTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        listing_ = WriteListing();
    }
    void TearDown() override {
        std::remove(listing_.c_str());
        err_clear_error_stack();
    }
    FramePtr Show(int x = 40) {
        FramePtr frame(new ComboFrame(listing_, x), [](ComboFrame* f) { f->Destroy(); });
        frame->Show();
        EXPECT_TRUE(RunUntil([&] { return frame->IsShownOnScreen(); }));
        Settle();
        return frame;
    }
    std::string listing_;
};

TEST_F(TreeComboTest, StartsInertAndTakesTheCaptionWithLineBreaks) {
    FramePtr frame = Show();
    CTreeComboBox* combo = frame->first;
    EXPECT_FALSE(combo->IsLoaded() || combo->IsDropDownEnabled() || combo->IsPathMode() ||
                 combo->IsReadOnly() || combo->IsPressed());
    EXPECT_EQ(combo->GetText(), "Pick\r\nan element");
    // A press with the drop-down disabled sends nothing and opens nothing.
    ClickOn(combo);
    EXPECT_EQ(frame->clicks, 0);
    EXPECT_EQ(CTreeComboBox::OpenCombo(), nullptr);
}

TEST_F(TreeComboTest, SecondComboTakesOverAndAClickElsewhereCloses) {
    FramePtr frame = Show();
    frame->first->SetDropDownEnabled(TRUE);
    frame->second->SetDropDownEnabled(TRUE);
    ClickOn(frame->first);
    ASSERT_TRUE(RunUntil([&] { return frame->first->IsTreeOpen(); }, 3));
    EXPECT_EQ(frame->clicks, 1);
    EXPECT_TRUE(frame->first->GetTree()->IsShown());
    SaveScreenshot(frame.get(), "tree_combo_open");

    ClickOn(frame->second);
    ASSERT_TRUE(RunUntil([&] { return frame->second->IsTreeOpen(); }, 3));
    EXPECT_FALSE(frame->first->GetTree()->IsShown());

    ClickOn(frame->elsewhere);
    EXPECT_TRUE(RunUntil([] { return CTreeComboBox::OpenCombo() == nullptr; }, 3));
    EXPECT_FALSE(frame->second->GetTree()->IsShown());
}

TEST_F(TreeComboTest, PickingInPathModeAndUnselectableItems) {
    FramePtr frame = Show();
    CTreeComboBox* combo = frame->first;
    combo->SetDropDownEnabled(TRUE);
    combo->SetPathMode(TRUE);
    combo->GetEdit()->SetFocus();
    PressKey(WXK_DOWN);  // the arrow opens the tree
    ASSERT_TRUE(RunUntil([&] { return combo->IsTreeOpen(); }, 3));
    // Loading happens on the click command; this combo was opened by key.
    combo->RefreshTree();
    combo->SetLoaded(TRUE);

    wxTreeItemId pools = frame->Find(combo, "Application Pools", "/LM/W3SVC/AppPools");
    ASSERT_TRUE(pools.IsOk());
    combo->GetTree()->SelectItem(pools);
    combo->GetTree()->SetFocus();
    PressKey(WXK_RETURN);
    Settle();
    EXPECT_TRUE(frame->notices.empty());
    EXPECT_TRUE(combo->IsTreeOpen());

    wxTreeItemId shop = frame->Find(combo, "SHOP", "/lm/w3svc/1/root/shop");
    ASSERT_TRUE(shop.IsOk());
    EXPECT_EQ(combo->GetTree()->GetItemPath(shop), "Default Web Site/shop");
    combo->GetTree()->SelectItem(shop);
    PressKey(WXK_RETURN);
    ASSERT_TRUE(RunUntil([&] { return !frame->notices.empty(); }, 3));
    EXPECT_EQ(frame->notices, std::vector<int>{1});
    EXPECT_EQ(combo->GetText(), "Default Web Site/shop");
    EXPECT_EQ(combo->GetChosenElement().m_strKey, "/LM/W3SVC/1/ROOT/shop");
    EXPECT_FALSE(combo->IsTreeOpen());

    combo->SetPathMode(FALSE);
    combo->DropDown();
    combo->GetTree()->SelectItem(shop);
    combo->PickSelected();
    EXPECT_EQ(combo->GetText(), "shop");

    // Escape closes; typing in the edit tells the parent.
    combo->DropDown();
    ASSERT_TRUE(combo->IsTreeOpen());
    combo->GetTree()->SetFocus();
    PressKey(WXK_ESCAPE);
    EXPECT_TRUE(RunUntil([&] { return !combo->IsTreeOpen(); }, 3));
    frame->notices.clear();
    combo->GetEdit()->SetValue("typed");
    ASSERT_TRUE(RunUntil([&] { return !frame->notices.empty(); }, 3));
    EXPECT_EQ(frame->notices.back(), 768);
}

TEST_F(TreeComboTest, ToolTipOnlyForTypesWithTheFlag) {
    FramePtr frame = Show();
    CTreeComboBox* combo = frame->first;
    combo->RefreshTree();
    CComboTree* tree = combo->GetTree();
    EXPECT_FALSE(tree->SetToolTipText(frame->Find(combo, "shop", "/LM/W3SVC/1/ROOT/shop")));
    ASSERT_TRUE(tree->SetToolTipText(frame->Find(combo, "Default Web Site", "/LM/W3SVC/1")));
    EXPECT_NE(tree->PreparedToolTip().Find("Default Web Site"), wxNOT_FOUND);
    EXPECT_NE(tree->PreparedToolTip().Find("Identifier"), wxNOT_FOUND);
    EXPECT_FALSE(tree->SearchElement(wxTreeItemId(), nullptr).IsOk());
}

TEST_F(TreeComboTest, DialogsOpenedAndClosedInEitherOrder) {
    for (bool closeFirstOpened : {true, false}) {
        FramePtr a = Show(40);
        FramePtr b = Show(480);
        for (ComboFrame* f : {a.get(), b.get()}) {
            f->first->SetDropDownEnabled(TRUE);
            f->first->RefreshTree();
            f->first->SetLoaded(TRUE);
        }
        // A combo destroyed with its tree open leaves no open combo behind.
        b->first->DropDown();
        ASSERT_TRUE(b->first->IsTreeOpen());
        if (closeFirstOpened) {
            b.reset();
        } else {
            a.reset();
        }
        Settle();
        if (closeFirstOpened) {
            EXPECT_EQ(CTreeComboBox::OpenCombo(), nullptr);
        }
        ComboFrame* left = closeFirstOpened ? a.get() : b.get();
        left->first->CloseUp();
        left->first->DropDown();
        ASSERT_TRUE(left->first->IsTreeOpen());
        // The remaining window still has its outside-click filter.
        ClickOn(left->elsewhere);
        EXPECT_TRUE(RunUntil([] { return CTreeComboBox::OpenCombo() == nullptr; }, 3))
            << "close first opened: " << closeFirstOpened;
    }
}

}  // namespace
