// The tray icon on a display without a tray, its menu and its handlers
// against a stand-in main window; the hyperlink's size and its opener.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controls/hyper_link.h"
#include "controls/sys_tray_icon.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "ui/menus.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::RunUntil;

// Puts a plain frame in the place of the main window and collects the ids of the menu commands
// that reach it.
class TrayWindowTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        g_consoleGlobals.appType = kEditionNVO;
        frame_ = new wxFrame(nullptr, wxID_ANY, "Organizer stand-in");
        frame_->Bind(wxEVT_MENU,
                     [this](wxCommandEvent& event) { commands_.push_back(event.GetId()); });
        frame_->Show();
        previousTop_ = wxTheApp->GetTopWindow();
        wxTheApp->SetTopWindow(frame_);
        wxImage image(16, 16);
        icon_.CopyFromBitmap(wxBitmap(image));
    }
    void TearDown() override {
        if (frame_ != nullptr) {
            wxTheApp->SetTopWindow(previousTop_);
            frame_->Destroy();
            // wxWidgets deletes a top-level window later, from its event loop; processing events
            // here lets that happen before the next test.
            RunUntil([] { return false; }, 0.1);
        }
        InitConsoleGlobals();
    }
    wxFrame* frame_ = nullptr;
    wxWindow* previousTop_ = nullptr;
    wxIcon icon_;
    std::vector<int> commands_;
};

struct MenuEntry {
    int id;
    std::string text;
    int depth;
    bool operator==(const MenuEntry&) const = default;
};
// Walks the menu depth first: an item is listed before the contents of its submenu, which follow
// one level deeper. "Help" at depth 0 is thus followed by "Contents" at depth 1. Separators get
// the id 0, as their own id carries no meaning.
void ListMenu(wxMenu* menu, int depth, std::vector<MenuEntry>* entries) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        entries->push_back(
            {item->IsSeparator() ? 0 : item->GetId(), item->GetItemLabel().utf8_string(), depth});
        if (item->GetSubMenu() != nullptr) ListMenu(item->GetSubMenu(), depth + 1, entries);
    }
}

TEST_F(TrayWindowTest, TrayMenuHoldsItsItems) {
    std::unique_ptr<wxMenu> menu(ui::LoadPopupMenu(IDR_SYSTEM_TRAY, 0));
    ASSERT_NE(menu, nullptr);
    std::vector<MenuEntry> entries;
    ListMenu(menu.get(), 0, &entries);
    // The help pop-up's id is the toolkit's own; only its place matters.
    ASSERT_GT(entries.size(), 3u);
    entries[3].id = 0;
    EXPECT_EQ(entries, (std::vector<MenuEntry>{
                           {35001, "Show &Organizer", 0},
                           {32787, "&Connect NVO", 0},
                           {0, "", 0},
                           {0, "&Help", 0},
                           {32891, "&Contents", 1},
                           {57666, "&Index", 1},
                           {57667, "&Search", 1},
                           {32885, "&Knowledge Base", 0},
                           {32886, "&Support", 0},
                           {57664, "&About NVO", 0},
                           {57665, "E&xit", 0},
                       }));
}

TEST_F(TrayWindowTest, HandlersRunWithoutATray) {
    // The test's X server has no tray: the icon stays out of it and nothing
    // fails.
    CMySysTrayIcon tray;
    // Adding succeeds although nothing can be displayed. The missing tray shows in RefreshIcon's
    // FALSE and in the icon's flags, which stay 0.
    ASSERT_TRUE(tray.AddIcon(icon_, 1, "NVO"));
    EXPECT_FALSE(tray.RefreshIcon(1));
    EXPECT_EQ(tray.FindIcon(1)->uFlags, 0u);

    // The handler is called directly, as if the tray had sent the message. The command is checked
    // without processing events in between, so it has to reach the frame before the call returns.
    tray.GetWindow().OnTrayNotify(1, WM_LBUTTONDBLCLK);
    EXPECT_EQ(commands_, std::vector<int>{ID_SHOW_ORGANIZER});
    tray.GetWindow().OnTrayNotify(1, WM_MOUSEMOVE);
    // Moving the mouse rewrites the tip from "NVO" to one that includes the connection state; no
    // connection has been made in this test.
    EXPECT_EQ(tray.FindIcon(1)->tip, "NVO - Not Connected");
    EXPECT_EQ(tray.GetWindow().OnTrayNotify(1, 0x7777), 0) << "other messages are ignored";

    // The right button opens the tray menu over the main window; choosing
    // its first item sends that command there.
    bool opened = false;
    // Skip passes the event on, so watching for the menu does not change how it is handled.
    frame_->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        opened = true;
        event.Skip();
    });
    // An open menu runs its own event loop and holds up the call that opened it, so the keys have
    // to come from a timer. It ticks until the menu has opened, then stops and sends Down, which
    // marks the first item, and Enter.
    wxTimer chooser;
    chooser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!opened) return;
        chooser.Stop();
        wxUIActionSimulator keys;
        keys.Char(WXK_DOWN);
        keys.Char(WXK_RETURN);
    });
    chooser.Start(200);
    wxTimer guard;  // a menu that never opened is closed, failing the test
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxUIActionSimulator keys;
        keys.Char(WXK_ESCAPE);
    });
    guard.StartOnce(8000);
    // Removes the id left by the double click, which would otherwise end the wait below at once
    // and pass for the menu's command.
    commands_.clear();
    tray.GetWindow().OnTrayNotify(1, WM_RBUTTONDOWN);
    RunUntil([&] { return !commands_.empty(); }, 3);
    EXPECT_TRUE(opened);
    EXPECT_EQ(commands_, std::vector<int>{ID_SHOW_ORGANIZER});
}

// Gives each test an empty directory of its own for a fake opener and remembers PATH, which the
// tests change for the whole process.
class HyperLinkTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        // The process id in the name keeps test programs that run at the same time apart.
        dir_ =
            std::filesystem::temp_directory_path() / ("vx_hyperlink_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const char* path = std::getenv("PATH");
        // getenv gives null for an unset variable, which a string cannot be built from.
        oldPath_ = path != nullptr ? path : "";
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        std::filesystem::remove_all(dir_);
        InitConsoleGlobals();
    }
    std::filesystem::path dir_;
    std::string oldPath_;
};

TEST_F(HyperLinkTest, LabelIsSizedToItsText) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Link");
    // Without the panel the frame would stretch the link, and its size would say nothing about the
    // text.
    auto* panel = new wxPanel(frame);  // a frame's only child fills it
    auto* link = new CHyperLink(panel, 1624, "short", "https://example.invalid/");
    frame->Show();
    int shortWidth = link->GetSize().x;
    link->SetLabel("a label a good deal longer than the first");
    // The second text has 41 characters against 5, about eight times as many. Asking for three
    // times the width leaves room for fonts with uneven letters.
    EXPECT_GT(link->GetSize().x, shortWidth * 3);
    EXPECT_EQ(link->GetSize(), link->GetBestSize());
    link->SetURL("https://example.invalid/support");
    EXPECT_EQ(link->GetURL(), "https://example.invalid/support");
    frame->Destroy();
}

TEST_F(HyperLinkTest, OpensTheAddressByArgumentVector) {
    std::filesystem::path record = dir_ / "argv";
    std::filesystem::path opener = dir_ / "xdg-open";
    {
        // The block closes the file, so that the script is completely written before it is run.
        std::ofstream script(opener);
        // The script writes the number of its arguments and then each argument, with a bar after
        // each. It writes to a temporary name and renames that at the end, so once the record
        // exists it is complete.
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.string() << ".tmp'\n"
               << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    ::chmod(opener.c_str(), 0755);
    ::setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    // Characters a shell would act on reach the opener as one argument.
    const char* address = "https://example.invalid/a b;touch x$(id)";
    EXPECT_EQ(CHyperLink::GotoURL(address, SW_SHOWNORMAL), kHyperLinkOpened);
    // The opener runs as a process of its own and may finish after GotoURL has returned, so the
    // test waits for its record.
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(record); }, 10));
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    // The count of 1 shows that the address was not split at the space, and the unchanged "$(id)"
    // that no shell expanded it.
    EXPECT_EQ(text.str(), std::string("1|") + address + "|");
}

TEST_F(HyperLinkTest, NoOpenerIsReported) {
    ::setenv("PATH", dir_.c_str(), 1);  // holds no opener
    g_consoleGlobals.captureMessages = 1;
    // PATH names only the empty directory from SetUp, so an opener installed on the machine is not
    // found. The result is 0, and the message includes the address, so the user can still open it
    // by hand.
    EXPECT_EQ(CHyperLink::GotoURL("https://example.invalid/kb"), 0);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.Contains("https://example.invalid/kb"))
        << g_consoleGlobals.lastMessage;
}

}  // namespace
