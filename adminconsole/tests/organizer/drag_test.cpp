// Drag and drop in the Organizer's hosts tree against the real connection
// server on loopback: hosts and groups dragged by the mouse through the X
// server, moved, copied with Ctrl, and refused onto their own parent, into
// their own subgroup, next to an item of the same name, and on an organizer
// too old for groups. The tree and the master directory are compared
// after each drop. Boxes are recorded by the hook.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/docview.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "basic_vars.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "hub_test.h"
#include "nodelink.h"
#include "organizer/consoleview.h"
#include "organizer/mainframe.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "organizer_frame.h"
#include "shell/communication.h"
#include "shell/gui_entry.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;

namespace {

using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// The frame is not held here but fetched through GetOrganizerFrame. A test calls OpenFrame first,
// because View and Tree dereference that frame without a check. Item, ScreenPointOf and Drag then
// turn a tree path into mouse input.
class OrganizerDragTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip inside GuiTest::SetUp returns from that function alone, so it has to be tested
        // here before the server is started.
        if (IsSkipped()) return;
        if (geteuid() != 0) GTEST_SKIP() << "the organizer session is root's";
        install_ = std::make_unique<hubtest::Installation>();
        WriteBasicVars(*install_);
        server_ = std::make_unique<hubtest::Server>();
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        master_ = install_->path("EM/master");
        // lab/{h1, inner/h2}, ops/{H1}, Web
        fs::create_directories(master_ + "/lab/inner");
        fs::create_directories(master_ + "/ops");
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before a frame reads the directory. h1 in lab and H1 in ops differ by case
        // alone: a case-sensitive file system would hold both, so the clash has to be found by the
        // program.
        std::ofstream(master_ + "/lab/h1") << "[Node]\nname=h1\n";
        std::ofstream(master_ + "/lab/inner/h2") << "[Node]\nname=h2\n";
        std::ofstream(master_ + "/ops/H1") << "[Node]\nname=H1\n";
        std::ofstream(master_ + "/Web") << "[Node]\nname=Web\n";
    }
    // GoogleTest runs this after a skip or failure in SetUp too, when the pointers may still be
    // null; reset accepts that. The frame goes first, while its manager and server still exist,
    // and the server ends before its installation.
    void TearDown() override {
        if (CMainFrameAdminCosole* frame = GetOrganizerFrame()) {
            // wxWidgets deletes a closed top-level window later, from the event loop, so events
            // must run until the frame is gone.
            frame->Close(true);
            RunUntil([] { return GetOrganizerFrame() == nullptr; }, 5);
        }
        manager_.reset();
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        server_.reset();
        install_.reset();
    }

    // Returns false if no session or no frame came up. organizerVersion is written into the
    // console's own connection object, so 2.006 makes the console treat the organizer as old while
    // the same server runs.
    bool OpenFrame(double organizerVersion = 2.030) {
        auto* organizer = new CCommunication;
        organizer->m_session = hubtest::connect_root_session(*server_, *install_);
        if (organizer->m_session == nullptr) return false;
        organizer->m_server = "127.0.0.1";
        organizer->m_remoteVersion = organizerVersion;
        g_consoleGlobals.pCommunication = organizer;
        manager_ = std::make_unique<wxDocManager>();
        CMainFrameAdminCosole* frame = consoletest::OpenOrganizerFrame();
        if (frame == nullptr) return false;
        frame->Show();
        frame->Raise();
        RunUntil([frame] { return frame->IsShownOnScreen(); }, 5);
        // ScreenPointOf needs visible rows, so the branches are opened first. The predicate on the
        // next line never holds, which makes RunUntil handle events for the whole 0.3 seconds;
        // Drag pauses in the same way.
        Tree()->ExpandAll();
        RunUntil([] { return false; }, 0.3);
        return true;
    }

    CVx_admin_consoleView* View() { return GetOrganizerFrame()->GetAdminView(); }
    CMyTreeCtrl* Tree() { return View()->GetTree(); }
    // The item at the slash-separated path below the root; invalid when
    // there is none.
    wxTreeItemId Item(const std::string& path) {
        // For lab/inner/h2 the passes look up lab, inner and h2, while rest goes from inner/h2 to
        // h2 to empty. An unknown name gives an invalid item, which ends the loop. Parents are
        // expanded on the way, so a branch that was just moved or copied is opened too. An empty
        // path gives the root.
        wxTreeItemId item = Tree()->GetRootItem();
        std::string rest = path;
        while (item.IsOk() && !rest.empty()) {
            std::string name = rest.substr(0, rest.find('/'));
            rest = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/') + 1);
            Tree()->Expand(item);
            item = Tree()->FindChildItem(item, CStringU(name.c_str()));
        }
        return item;
    }
    std::string NodePath(const std::string& path) {
        CTreeNode* node = Tree()->GetNode(Item(path));
        return node != nullptr ? std::string(node->m_path.utf8_str().data()) : "<none>";
    }
    wxPoint ScreenPointOf(const wxTreeItemId& item) {
        wxRect rect;
        // The rectangle covers the label alone, in client coordinates, while the mouse simulator
        // takes screen coordinates. A label at (40, 60), 20 high, gives (44, 70) before
        // conversion. ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(Tree()->GetBoundingRect(item, rect, true));
        return Tree()->ClientToScreen(rect.GetPosition() + wxPoint(4, rect.height / 2));
    }
    // Presses the left button on `from`, moves in steps to `to` and, unless
    // `beforeRelease` ends the drag, releases it there.
    void Drag(const wxPoint& from, const wxPoint& to, bool withCtrl = false,
              const std::function<void()>& beforeRelease = nullptr) {
        wxUIActionSimulator mouse;
        mouse.MouseMove(from);
        RunUntil([] { return false; }, 0.1);
        mouse.MouseDown();
        RunUntil([] { return false; }, 0.1);
        const int steps = 8;
        // The pointer has to travel with the button down for the tree to see a drag and not a
        // click. Multiplying before dividing keeps the last step exact: from (100, 50) to (180,
        // 90) the first move goes to (110, 55), the eighth to (180, 90).
        for (int i = 1; i <= steps; ++i) {
            mouse.MouseMove(from + (to - from) * i / steps);
            RunUntil([] { return false; }, 0.05);
        }
        // Ctrl goes down when the pointer is on the target and comes up after the pause that
        // follows the release, so it is held while the drop is handled.
        if (withCtrl) mouse.KeyDown(WXK_CONTROL);
        RunUntil([] { return false; }, 0.1);
        if (beforeRelease) beforeRelease();
        mouse.MouseUp();
        RunUntil([] { return false; }, 0.3);
        if (withCtrl) mouse.KeyUp(WXK_CONTROL);
        RunUntil([] { return false; }, 0.1);
    }
    void DragItem(const std::string& from, const std::string& to, bool withCtrl = false) {
        // Both items are looked up before a position is taken, since Item expands nodes and that
        // can shift the rows. The ASSERT leaves this helper alone; the calling test goes on.
        wxTreeItemId source = Item(from);
        wxTreeItemId target = Item(to);
        ASSERT_TRUE(source.IsOk() && target.IsOk()) << from << " -> " << to;
        Drag(ScreenPointOf(source), ScreenPointOf(target), withCtrl);
    }
    std::string LastMessage() {
        // The latest box of the whole test, not of the last drop, so a caller that must know
        // whether a drop raised one compares counts.
        auto shown = hook_.messagesShown();
        return shown.empty() ? "" : std::string(shown.back().text.utf8_str().data());
    }

    std::unique_ptr<hubtest::Installation> install_;
    std::unique_ptr<hubtest::Server> server_;
    ui::ModalHook hook_;
    std::unique_ptr<wxDocManager> manager_;
    std::string master_;
};

// A move has to agree in three places: the tree item, the path kept in its node and the file on
// disk.
TEST_F(OrganizerDragTest, AHostMovesAndCopiesWithCtrl) {
    ASSERT_TRUE(OpenFrame());
    ASSERT_TRUE(Item("lab/h1").IsOk());
    DragItem("lab/h1", "lab/inner");
    EXPECT_TRUE(Item("lab/inner/h1").IsOk()) << LastMessage();
    EXPECT_FALSE(Item("lab/h1").IsOk());
    EXPECT_EQ(NodePath("lab/inner/h1"), master_ + "/lab/inner/h1");
    EXPECT_TRUE(fs::is_regular_file(master_ + "/lab/inner/h1")) << LastMessage();
    EXPECT_FALSE(fs::exists(master_ + "/lab/h1"));
    EXPECT_FALSE(View()->IsDragging());

    DragItem("Web", "ops", true);
    EXPECT_TRUE(Item("ops/Web").IsOk()) << LastMessage();
    EXPECT_TRUE(Item("Web").IsOk()) << "a copy leaves the source";
    EXPECT_EQ(NodePath("ops/Web"), master_ + "/ops/Web");
    std::ifstream copied(master_ + "/ops/Web");
    std::string line;
    // The first line is the [Node] header; the second holds the name.
    std::getline(copied, line);
    std::getline(copied, line);
    EXPECT_EQ(line, "name=Web") << "the node file is fetched and put";
    EXPECT_TRUE(fs::is_regular_file(master_ + "/Web"));
    CTreeNode* copy = Tree()->GetNode(Item("ops/Web"));
    ASSERT_NE(copy, nullptr);
    // The copy needs a node of its own, without the source's connection or thread.
    EXPECT_NE(copy, Tree()->GetNode(Item("Web")));
    EXPECT_EQ(copy->GetConnection(), nullptr);
    EXPECT_EQ(copy->m_threadId, kNoThread);
    SaveScreenshot(GetOrganizerFrame(), "organizer_drag_copy");
    EXPECT_TRUE(hook_.messagesShown().empty()) << LastMessage();
}

TEST_F(OrganizerDragTest, AGroupMovesWithItsBranchAndCopiesOnTheOrganizer) {
    ASSERT_TRUE(OpenFrame());
    // The copy leaves lab/inner in place, so the move of lab below carries a second inner. That
    // one lands in ops/lab and does not clash with ops/inner.
    DragItem("lab/inner", "ops", true);
    EXPECT_TRUE(Item("ops/inner/h2").IsOk()) << LastMessage();
    EXPECT_TRUE(fs::is_regular_file(master_ + "/ops/inner/h2")) << LastMessage();
    EXPECT_TRUE(fs::is_regular_file(master_ + "/lab/inner/h2"));

    DragItem("lab", "ops");
    EXPECT_FALSE(Item("lab").IsOk());
    // Paths of nodes deep in the moved branch have to be rewritten too, not just that of lab.
    EXPECT_EQ(NodePath("ops/lab/inner/h2"), master_ + "/ops/lab/inner/h2");
    EXPECT_EQ(NodePath("ops/lab/h1"), master_ + "/ops/lab/h1");
    EXPECT_TRUE(fs::is_regular_file(master_ + "/ops/lab/inner/h2")) << LastMessage();
    EXPECT_FALSE(fs::exists(master_ + "/lab"));
    EXPECT_TRUE(hook_.messagesShown().empty()) << LastMessage();
}

TEST_F(OrganizerDragTest, RefusedDropsChangeNothing) {
    ASSERT_TRUE(OpenFrame());
    struct Case {
        std::string from;
        std::string to;
        bool ctrl;
        std::string message;  // empty: none
    };
    const Case cases[] = {
        // The own parent never becomes the drop target.
        {"ops/H1", "ops", false, ""},
        // A host and a group dropped onto themselves or onto a host.
        {"lab/h1", "Web", false, ""},
        {"lab", "lab", false, ""},
        {"lab", "lab/inner", false,
         "Cannot move [lab] into [inner]: The destination group is a subgroup of the source group"},
        {"lab", "lab/inner", true,
         "Cannot copy [lab] into [inner]: The destination group is a subgroup of the source group"},
        // Names match without regard to case, for a copy as well.
        {"lab/h1", "ops", true,
         "Failed to move [h1] to [ops].\nItem with the same name already exists.\n"},
    };
    // The cases share one tree, so a later case relies on the earlier ones having changed nothing.
    for (const Case& c : cases) {
        // Boxes add up over the loop: the first refusal with a message takes the count from 0 to
        // 1, the next from 1 to 2.
        size_t shown = hook_.messagesShown().size();
        DragItem(c.from, c.to, c.ctrl);
        EXPECT_FALSE(View()->IsDragging());
        EXPECT_FALSE(Tree()->HasCapture()) << "the mouse is released on every path";
        if (c.message.empty()) {
            EXPECT_EQ(hook_.messagesShown().size(), shown) << c.from << " -> " << c.to;
        } else {
            ASSERT_EQ(hook_.messagesShown().size(), shown + 1) << c.from << " -> " << c.to;
            // Compared as a prefix, so the box may go on after the expected text; a shorter
            // message still fails.
            EXPECT_EQ(LastMessage().substr(0, c.message.size()), c.message);
        }
        EXPECT_TRUE(Item("lab/h1").IsOk()) << c.from << " -> " << c.to;
        EXPECT_TRUE(Item("lab/inner/h2").IsOk());
        EXPECT_TRUE(Item("ops/H1").IsOk());
        EXPECT_TRUE(fs::is_regular_file(master_ + "/lab/h1"));
        EXPECT_TRUE(fs::is_regular_file(master_ + "/lab/inner/h2"));
        EXPECT_FALSE(fs::exists(master_ + "/ops/h1"));
    }
    // On empty space below the items.
    wxRect client = Tree()->GetClientRect();
    // The target lies 5 pixels above the lower edge, which is empty only while the expanded items
    // leave room there. A larger set of hosts could put a row under it.
    Drag(ScreenPointOf(Item("lab/h1")),
         Tree()->ClientToScreen(wxPoint(client.width / 2, client.height - 5)));
    EXPECT_TRUE(Item("lab/h1").IsOk());
    // Escape ends a drag without a change.
    Drag(ScreenPointOf(Item("lab/h1")), ScreenPointOf(Item("ops")), false, [this] {
        // Shows that a drag was under way before Escape; a press that started nothing would
        // otherwise pass. The release that Drag sends afterwards over ops must not count as a
        // drop.
        EXPECT_TRUE(View()->IsDragging());
        PressKey(WXK_ESCAPE);
        RunUntil([this] { return !View()->IsDragging(); }, 2);
    });
    EXPECT_TRUE(Item("lab/h1").IsOk());
    EXPECT_EQ(Tree()->GetChildrenCount(Item("ops"), false), 1u);
    EXPECT_FALSE(fs::exists(master_ + "/ops/h1"));
}

TEST_F(OrganizerDragTest, AnOldOrganizerRefusesToDragGroups) {
    ASSERT_TRUE(OpenFrame(2.006));
    DragItem("lab/inner", "ops");
    EXPECT_EQ(LastMessage(),
              "Cannot copy group on connected server version.Please contact support for a newer "
              "version");
    EXPECT_TRUE(Item("lab/inner").IsOk());
    EXPECT_FALSE(Item("ops/inner").IsOk());
    // Hosts still move.
    DragItem("lab/h1", "lab/inner");
    EXPECT_TRUE(Item("lab/inner/h1").IsOk());
}

}  // namespace
