// The console window and its start-up pieces on the screen: the splash
// window's edge cases, the main frame's menus, panes, stage bar, refresh
// timer, placement and cascade, the preferences sheet's OK and the About box.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/docview.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "baselib/registry.h"
#include "controls/window_state_saver.h"
#include "core/controls/window_placement.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "gui_test.h"
#include "keytables.h"
#include "shell/about_dlg.h"
#include "shell/gui_entry.h"
#include "shell/main_frame.h"
#include "shell/preference_prop_sheet.h"
#include "shell/preferences_doc.h"
#include "shell/splash_wnd.h"
#include "shell/window_layout.h"
#include "shell/window_slot.h"
#include "stored_placement.h"
#include "test_env.h"
#include "text_fit.h"
#include "window_manager.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::RunUntil;
using ui::testing::SaveScreenScreenshot;
using ui::testing::SaveScreenshot;

// The splash window's statics, as a test sees them.
struct SplashProbe : CSplashWnd {
    static CSplashWnd* Shown() { return c_pSplashWnd; }
    static int TimerInterval(CSplashWnd* splash) {
        return static_cast<SplashProbe*>(splash)->timer_.GetInterval();
    }
    static void StopTimer(CSplashWnd* splash) { static_cast<SplashProbe*>(splash)->timer_.Stop(); }
    static int TimerId(CSplashWnd* splash) {
        return static_cast<SplashProbe*>(splash)->timer_.GetId();
    }
};

// wx destroys top-level windows later, from the event loop, so callers that expect zero wait for
// this count with RunUntil instead of reading it once.
int CountSplashWindows() {
    int count = 0;
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<CSplashWnd*>(window) && !window->IsBeingDeleted()) ++count;
    return count;
}

// Hands the splash's message filter a bare event that no window received and returns whether the
// filter consumed it. The event remains the test's own and is deleted here.
BOOL Filter(wxEventType type) {
    wxEvent* event = nullptr;
    // Key types need a wxKeyEvent; the other types the tests pass are mouse types, so the else
    // branch makes a wxMouseEvent for them.
    if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) {
        event = new wxKeyEvent(type);
    } else {
        event = new wxMouseEvent(type);
    }
    BOOL consumed = CSplashWnd::PreTranslateAppMessage(event);
    delete event;
    return consumed;
}

// A job list's stand-in that counts the updates the frame asks for.
int g_viewUpdates = 0;

class CountingView : public wxView {
  public:
    bool OnCreate(wxDocument* document, long flags) override {
        if (!wxView::OnCreate(document, flags)) return false;
        // The view makes the console frame itself and gives it a plain list as its view window,
        // which is what takes the keyboard focus in the F5 test.
        CMainFrame* frame = NewConsoleFrame(this);
        frame->SetViewWindow(
            new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT));
        return true;
    }
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject*) override { ++g_viewUpdates; }

  private:
    wxDECLARE_DYNAMIC_CLASS(CountingView);
};

// Supplies the class information through which SetConsoleViewClass names this view and wx can
// create it.
wxIMPLEMENT_DYNAMIC_CLASS(CountingView, wxView);

class ConsoleWindowTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before anything is set up.
        if (IsSkipped()) return;
        // Both folders are set before the first registry call below, so that what the tests store
        // goes to the temporary folder.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        std::filesystem::create_directories(dir_.file("console/preferences"));
        // The installation's common folder holds the console library.
        std::filesystem::create_directory_symlink(VX_LIB_DIR, dir_.file("common"));
        std::string root = dir_.path();
        // The length counts the terminating zero, as a REG_SZ value does.
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        new_reg_set_key("SOFTWARE\\Vantorix");
        keytables_names_clean();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
    }
    void TearDown() override {
        // The frame goes first, because closing it writes its placement into the preferences
        // document that is deleted further down.
        CloseFrame();
        // The enabled state is static and would pass to the next test, while
        // SplashNeedsEnablingAndShowsOnce relies on starting with it off.
        CSplashWnd::EnableSplashScreen(FALSE);
        if (CSplashWnd* splash = SplashProbe::Shown()) splash->Destroy();
        RunUntil([] { return CountSplashWindows() == 0; }, 5);
        // The tests allocate the document and leave it to this line; deleting null is harmless
        // where a test set none. InitConsoleGlobals then drops the stale pointer.
        delete g_consoleGlobals.pPreferencesDoc;
        InitConsoleGlobals();
        keytables_names_clean();
        new_reg_set_key(nullptr);
    }

    CMainFrame* OpenFrame() {
        // A wx document template belongs to a document manager, so the manager is made first and
        // is kept until the frame has gone.
        manager_ = std::make_unique<wxDocManager>();
        void* made = nullptr;
        EXPECT_EQ(gui_allocate(0, &made), 1);
        if (!made) return nullptr;
        auto* consoleTemplate = static_cast<wxDocTemplate*>(made);
        // Creating the document creates its view, and the view creates the main frame, which is
        // why the frame is fetched from GetMainFrame() afterwards. Any failure on the way returns
        // null, so callers assert on the result.
        if (!consoleTemplate->CreateDocument(wxEmptyString, wxDOC_NEW)) return nullptr;
        CMainFrame* frame = GetMainFrame();
        if (frame) {
            frame->Show();
            RunUntil([frame] { return frame->IsShownOnScreen(); }, 5);
        }
        return frame;
    }
    void CloseFrame() {
        if (CMainFrame* frame = GetMainFrame()) {
            // A forced close cannot be vetoed, but the frame is destroyed only later by the event
            // loop. The wait keeps the manager alive until then. With no frame open only the
            // manager is reset, so TearDown can call this again after a test did.
            frame->Close(true);
            RunUntil([] { return GetMainFrame() == nullptr; }, 5);
        }
        manager_.reset();
    }

    vxtest::TempDir dir_;
    std::unique_ptr<wxDocManager> manager_;
};

TEST_F(ConsoleWindowTest, SplashNeedsEnablingAndShowsOnce) {
    // Until it is enabled, showing does nothing, and with no splash on the screen the filter lets
    // a key press through.
    CSplashWnd::ShowSplashScreen(nullptr);
    EXPECT_EQ(SplashProbe::Shown(), nullptr);
    EXPECT_FALSE(Filter(wxEVT_KEY_DOWN));

    CSplashWnd::EnableSplashScreen(TRUE);
    CSplashWnd::ShowSplashScreen(nullptr);
    CSplashWnd* splash = SplashProbe::Shown();
    ASSERT_NE(splash, nullptr);
    CSplashWnd::ShowSplashScreen(nullptr);
    // A second request while the splash is up keeps the same window rather than making another.
    EXPECT_EQ(SplashProbe::Shown(), splash);
    EXPECT_EQ(CountSplashWindows(), 1);
    EXPECT_EQ(SplashProbe::TimerId(splash), 1);
    EXPECT_EQ(SplashProbe::TimerInterval(splash), 2000);

    // A null parent: a 292 by 171 window in the middle of the screen (kept
    // there for the look, past its two seconds).
    SplashProbe::StopTimer(splash);
    RunUntil([splash] { return splash->GetScreenRect().GetSize() == wxSize(292, 171); }, 5);
    wxRect rect = splash->GetScreenRect();
    EXPECT_EQ(rect.GetSize(), wxSize(292, 171));
    wxRect screen = wxDisplay(0u).GetGeometry();
    // The tolerance covers whole-pixel halving: half of the height 171 is taken as 85.
    EXPECT_NEAR(rect.GetLeft() + rect.GetWidth() / 2, screen.GetWidth() / 2, 2);
    EXPECT_NEAR(rect.GetTop() + rect.GetHeight() / 2, screen.GetHeight() / 2, 2);
    splash->Update();
    // A condition that is never true simply runs the event loop for 0.3 s, so the window is
    // painted before the picture is taken.
    RunUntil([] { return false; }, 0.3);
    SaveScreenshot(splash, "splash_qmt");
}

TEST_F(ConsoleWindowTest, SplashHidesOnPressesOnly) {
    CSplashWnd::EnableSplashScreen(TRUE);
    CSplashWnd::ShowSplashScreen(nullptr);
    ASSERT_NE(SplashProbe::Shown(), nullptr);
    const wxEventType notPresses[] = {wxEVT_KEY_UP, wxEVT_MOTION, wxEVT_LEFT_UP, wxEVT_RIGHT_UP};
    for (wxEventType type : notPresses) {
        // Releases and movement pass through unconsumed. Otherwise letting go of the key or button
        // that started the console would already hide the splash.
        EXPECT_FALSE(Filter(type));
        EXPECT_NE(SplashProbe::Shown(), nullptr);
    }
    EXPECT_TRUE(Filter(wxEVT_RIGHT_DOWN));
    // The static pointer is cleared at once, although the window itself goes later. The next press
    // therefore finds no splash and is not swallowed.
    EXPECT_EQ(SplashProbe::Shown(), nullptr);
    EXPECT_FALSE(Filter(wxEVT_RIGHT_DOWN));
    ASSERT_TRUE(RunUntil([] { return CountSplashWindows() == 0; }, 5));

    // Once hidden it can come again, and a key hides it as well.
    CSplashWnd::ShowSplashScreen(nullptr);
    ASSERT_NE(SplashProbe::Shown(), nullptr);
    EXPECT_TRUE(Filter(wxEVT_KEY_DOWN));
    EXPECT_EQ(SplashProbe::Shown(), nullptr);
}

TEST_F(ConsoleWindowTest, SplashPictureFollowsTheEdition) {
    CSplashWnd::EnableSplashScreen(TRUE);
    struct Case {
        int edition;
        int bitmap;
    };
    // Only J-5 has a picture of its own. 77 is no edition and falls back to the same picture as
    // QMT and NVO.
    for (Case c :
         {Case{kEditionJ5, 320}, Case{kEditionQMT, 287}, Case{kEditionNVO, 287}, Case{77, 287}}) {
        g_consoleGlobals.appType = c.edition;
        CSplashWnd::ShowSplashScreen(nullptr);
        CSplashWnd* splash = SplashProbe::Shown();
        ASSERT_NE(splash, nullptr) << c.edition;
        EXPECT_EQ(splash->GetBitmapId(), c.bitmap) << c.edition;
        if (c.edition == kEditionJ5) {
            SplashProbe::StopTimer(splash);
            RunUntil([splash] { return splash->IsShownOnScreen(); }, 5);
            SaveScreenshot(splash, "splash_j5");
        }
        // Hides this splash, so that the next turn makes a new one; a splash still showing would
        // be kept with its old picture.
        Filter(wxEVT_LEFT_DOWN);
        EXPECT_EQ(SplashProbe::Shown(), nullptr);
    }
}

TEST_F(ConsoleWindowTest, FrameHasMenusPanesAndStageBar) {
    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "QMT Console");
    wxMenuBar* menus = frame->GetMenuBar();
    ASSERT_NE(menus, nullptr);
    ASSERT_GE(menus->GetMenuCount(), 4u);
    EXPECT_EQ(menus->GetMenuLabelText(3), "Actions");

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 6);
    // Each pane is given its own id as text, so the read of pane 144 below shows that the text
    // went to the right pane.
    for (int id : kStatusPaneIds) EXPECT_TRUE(frame->SetPaneText(id, CString::Format("%d", id)));
    EXPECT_EQ(frame->GetPaneText(144), "144");
    // An id that belongs to no pane is refused with false.
    EXPECT_FALSE(frame->SetPaneText(4711, "none"));

    wxStatusBar* stage = frame->GetStageBar();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->GetId(), ID_JOB_STAGE_BAR);
    EXPECT_EQ(stage->GetFieldsCount(), 6);
    int width = frame->GetClientSize().GetWidth();
    // Widths are shares of the client width: at 1000 px pane 138 gets 420 and each of the other
    // five 90. One pixel of tolerance covers the rounding.
    EXPECT_NEAR(frame->GetStagePaneWidth(138), width * 0.42, 1.0);
    for (int id : {135, 136, 137, 139, 140})
        EXPECT_NEAR(frame->GetStagePaneWidth(id), width * 0.09, 1.0) << id;
    EXPECT_TRUE(frame->SetPaneText(138, "Transfer"));

    // The job list holds the focus.
    ASSERT_NE(frame->GetViewWindow(), nullptr);
    // The wait's result is not checked here; the comparison after it reports both windows if the
    // focus never came.
    RunUntil([frame] { return wxWindow::FindFocus() == frame->GetViewWindow(); }, 5);
    EXPECT_EQ(wxWindow::FindFocus(), frame->GetViewWindow());
    SaveScreenshot(frame, "console_window_qmt");
}

// The frame with its menus under test: what each check item's mark says.
using MainFrameTest = ConsoleWindowTest;

// View > Status Bar, View > Job Stage Bar and Actions > Pause Refresh are
// check items whose marks follow what they switch, as the frame's menu
// updates set them (a plain item would refuse the mark: the toolkit's
// check fails the test).
TEST_F(MainFrameTest, BarsAndPauseRefreshAreCheckItemsThatFollowTheirState) {
    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        g_consoleGlobals.appType = edition;
        // Refresh is on at the start of each turn, so the first expected marks are the same for
        // both editions.
        g_consoleGlobals.pPreferencesDoc->m_AutoRefresh = 1;
        CMainFrame* frame = OpenFrame();
        ASSERT_NE(frame, nullptr);
        wxMenuBar* menus = frame->GetMenuBar();
        ASSERT_NE(menus, nullptr);
        auto item = [menus](int id) { return menus->FindItem(id); };
        for (int id : {ID_VIEW_STATUS_BAR, ID_VIEW_STAGE_BAR, ID_PAUSE_REFRESH}) {
            ASSERT_NE(item(id), nullptr) << id;
            EXPECT_TRUE(item(id)->IsCheckable()) << id;
        }
        auto marks = [&] {
            // Sends the menu update events now instead of waiting for idle time, so the marks read
            // next belong to the current state.
            frame->UpdateWindowUI();
            return std::vector<bool>{item(ID_VIEW_STATUS_BAR)->IsChecked(),
                                     item(ID_VIEW_STAGE_BAR)->IsChecked(),
                                     item(ID_PAUSE_REFRESH)->IsChecked()};
        };
        auto press = [frame](int id) {
            // Goes straight to the frame's command handlers without opening the menu.
            wxCommandEvent command(wxEVT_MENU, id);
            frame->ProcessWindowEvent(command);
        };
        ui::testing::GlibCriticalCounter criticals;
        // The order is status bar, stage bar, pause. The third mark runs the other way from the
        // timer: it is set when refresh has stopped.
        EXPECT_EQ(marks(), (std::vector<bool>{true, true, false}));
        press(ID_VIEW_STATUS_BAR);
        EXPECT_FALSE(frame->GetStatusBar()->IsShown());
        EXPECT_EQ(marks(), (std::vector<bool>{false, true, false}));
        press(ID_VIEW_STAGE_BAR);
        EXPECT_FALSE(frame->GetStageBar()->IsShown());
        EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
        press(ID_PAUSE_REFRESH);
        EXPECT_FALSE(frame->IsRefreshRunning());
        EXPECT_EQ(marks(), (std::vector<bool>{false, false, true}));
        SaveScreenshot(frame, edition == kEditionJ5 ? "main_frame_bars_hidden_j5"
                                                    : "main_frame_bars_hidden_qmt");
        // Each command is a toggle, so pressing all three once more must bring back the starting
        // state, marks included.
        for (int id : {ID_VIEW_STATUS_BAR, ID_VIEW_STAGE_BAR, ID_PAUSE_REFRESH}) press(id);
        EXPECT_TRUE(frame->GetStatusBar()->IsShown());
        EXPECT_TRUE(frame->IsRefreshRunning());
        EXPECT_EQ(marks(), (std::vector<bool>{true, true, false}));
        // The text after << is evaluated only when the check fails, so front() is not asked of an
        // empty list.
        EXPECT_TRUE(criticals.Stop().empty()) << criticals.Stop().front();
        // Closed within the loop, because the next turn opens a new frame for another edition and
        // replaces the document manager.
        CloseFrame();
    }
}

TEST_F(ConsoleWindowTest, J5StageBarHasTenPanes) {
    g_consoleGlobals.appType = kEditionJ5;
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "J-5 Console");
    // The frame is opened here without a preferences document, which it must allow. The QMT stage
    // bar has 6 panes.
    EXPECT_EQ(frame->GetStageBar()->GetFieldsCount(), 10);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabelText(3), "Actions");
}

TEST_F(ConsoleWindowTest, RefreshTimerFollowsThePreferences) {
    {
        CMainFrame* frame = OpenFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->IsRefreshRunning());  // no preferences: every 10 seconds
        EXPECT_EQ(frame->GetRefreshMilliseconds(), 10000);
        CloseFrame();
    }
    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    g_consoleGlobals.pPreferencesDoc->m_RefreshRate = 7;
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsRefreshRunning());
    // The preference is in seconds and the timer in milliseconds: 7 becomes 7000.
    EXPECT_EQ(frame->GetRefreshMilliseconds(), 7000);

    wxCommandEvent pause(wxEVT_MENU, ID_PAUSE_REFRESH);
    frame->ProcessWindowEvent(pause);
    // One command changes both the stored preference and the running timer; sending it again
    // starts the timer once more.
    EXPECT_EQ(g_consoleGlobals.pPreferencesDoc->m_AutoRefresh, 0);
    EXPECT_FALSE(frame->IsRefreshRunning());
    frame->ProcessWindowEvent(pause);
    EXPECT_TRUE(frame->IsRefreshRunning());
}

TEST_F(ConsoleWindowTest, F5RefreshesTheJobListFromTheKeyboard) {
    SetConsoleViewClass(0, wxCLASSINFO(CountingView));
    CMainFrame* frame = OpenFrame();
    // The view is created inside OpenFrame, so the replacement class can be withdrawn at once.
    // Doing it before the assertion keeps it from staying set when the test ends early.
    SetConsoleViewClass(0, nullptr);
    ASSERT_NE(frame, nullptr);
    frame->Raise();
    // A key press goes to whatever window has the focus, so F5 is sent only once the list has it.
    ASSERT_TRUE(RunUntil([frame] { return wxWindow::FindFocus() == frame->GetViewWindow(); }));
    // Opening the frame may already have caused updates, so counting starts afresh just before the
    // key.
    g_viewUpdates = 0;
    ui::testing::PressKey(WXK_F5);
    EXPECT_TRUE(RunUntil([] { return g_viewUpdates > 0; }, 5));
}

TEST_F(ConsoleWindowTest, ClosingTheFrameKeepsItsPlacement) {
    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    // The rectangle holds left, top, right and bottom, so the size is 740 - 40 = 700 by 550 - 50 =
    // 500.
    g_consoleGlobals.pPreferencesDoc->m_WindowPlacement.rcNormalPosition = {40, 50, 740, 550};
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSize(), wxSize(700, 500));
    frame->SetSize(wxSize(640, 480));
    // The window system applies the new size from the event loop; closing before that could keep
    // the old one.
    RunUntil([frame] { return frame->GetSize() == wxSize(640, 480); }, 5);
    CloseFrame();
    const RECT& kept = g_consoleGlobals.pPreferencesDoc->m_WindowPlacement.rcNormalPosition;
    EXPECT_EQ(kept.right - kept.left, 640);
    EXPECT_EQ(kept.bottom - kept.top, 480);
    // Kept as the account's own copy, which the next start reads back.
    CPreferencesDoc again;
    // A fresh document reads the stored copy, which shows that the placement was written and not
    // just changed in memory.
    ASSERT_TRUE(again.GetPreferences());
    EXPECT_EQ(again.m_WindowPlacement.rcNormalPosition.right -
                  again.m_WindowPlacement.rcNormalPosition.left,
              640);
}

// A window manager whose frame changes once it has mapped a window (here
// its bottom grip grows by 4 px, as one that adds a grip does): the
// placement kept at exit is still the one the window was placed at, and
// placed again it is kept the same, instead of 4 px taller at each start.
// Only the size is compared: once the forged frame changes, the window
// stands elsewhere (the window manager places it anew). Where a console
// opens is ASecondConsoleOpensAStepFromTheFirst's.
void AddGripOnceShown(wxTopLevelWindow* window) {
    // The window of a start before may still be listed under the same
    // title, framed, until the window manager lets it go, and a loaded
    // window manager may take a window in more than once: the window is
    // the newest of its title never given a grip that still tells its frame
    // once it has settled where it was put.
    static std::set<unsigned long> gripped;
    const std::string title(window->GetTitle().utf8_str());
    unsigned long client = 0;
    std::vector<long> extents;
    RunUntil(
        [&] {
            client = 0;
            for (const vxtest::gui::ClientWindow& listed : vxtest::gui::StackingOrder()) {
                // The highest window id is taken as the newest. Ids already gripped are passed
                // over, so the second start does not pick the window of the first.
                if (listed.title == title && listed.id > client && gripped.count(listed.id) == 0 &&
                    vxtest::gui::FrameExtents(listed.id).size() == 4)
                    client = listed.id;
            }
            if (client == 0) return false;
            // Lets the window settle for 0.3 s inside the outer wait and then asks for its frame
            // again. If the frame is no longer told, the outer wait tries afresh, for up to 10 s.
            RunUntil([] { return false; }, 0.3);
            extents = vxtest::gui::FrameExtents(client);
            return extents.size() == 4;
        },
        10);
    // A failed assertion leaves only this helper; the calling test goes on and reports its own
    // sizes.
    ASSERT_EQ(extents.size(), 4u) << "the window manager tells no frame of \"" << title << "\"; "
                                  << vxtest::gui::StackingText();
    gripped.insert(client);
    // The extents are in the order left, right, top, bottom, so the last one is the bottom edge.
    extents[3] += 4;
    ASSERT_TRUE(vxtest::gui::SetFrameExtents(client, extents));
    // The toolkit learns of the new frame only when the event loop runs, so this is still the old
    // size. The wait after it ends after 2 s even if the size stays the same, and that is no
    // failure.
    const wxSize before = window->GetSize();
    RunUntil([&] { return window->GetSize() != before; }, 2);
}

TEST_F(ConsoleWindowTest, ThePlacementKeptAtExitIsTheOneGivenBackAtTheNextStart) {
    vxtest::gui::WindowManager manager;
    std::string why;
    if (!manager.Start(&why)) GTEST_SKIP() << why;
    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    // The size is 740 - 40 = 700 by 629 - 50 = 579, the numbers expected after each start.
    g_consoleGlobals.pPreferencesDoc->m_WindowPlacement.rcNormalPosition = {40, 50, 740, 629};
    // The second start opens with what the first one kept. A grip counted into the height would
    // show as 583 instead of 579 after the first start.
    for (int start = 1; start <= 2; ++start) {
        CMainFrame* frame = OpenFrame();
        ASSERT_NE(frame, nullptr);
        AddGripOnceShown(frame);
        if (start == 2) SaveScreenScreenshot("console_placement_second_start");
        CloseFrame();
        const RECT& kept = g_consoleGlobals.pPreferencesDoc->m_WindowPlacement.rcNormalPosition;
        EXPECT_EQ(kept.right - kept.left, 700) << "start " << start;
        EXPECT_EQ(kept.bottom - kept.top, 579) << "start " << start;
    }
}

TEST_F(ConsoleWindowTest, TheOrganizerWindowKeepsItsPlacementTheSameWay) {
    vxtest::gui::WindowManager manager;
    std::string why;
    if (!manager.Start(&why)) GTEST_SKIP() << why;
    WINDOWPLACEMENT placement{};
    placement.showCmd = SW_SHOWNORMAL;
    // The size is 700 - 60 = 640 by 550 - 70 = 480.
    placement.rcNormalPosition = {60, 70, 700, 550};
    auto bytes = EncodePlacement(placement);
    ASSERT_EQ(new_reg_set_key_value(nullptr, "OrganizerWndPlacement", REG_BINARY, bytes.data(),
                                    static_cast<uint32_t>(bytes.size()), REG_ROOT_CURRENT_USER, 0),
              1);
    for (int start = 1; start <= 2; ++start) {
        // Made at 300 by 200, far from the stored size, so a restore that did nothing would be
        // noticed at the end.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Organizer placement", wxDefaultPosition,
                                  wxSize(300, 200));
        frame->CreateStatusBar();
        CWindowStateSaver saver(frame, "OrganizerWndPlacement");
        ASSERT_TRUE(saver.RestoreWindowPlacement());
        frame->Show();
        RunUntil([frame] { return frame->IsShownOnScreen(); }, 5);
        AddGripOnceShown(frame);
        // Saved while the window still exists and with the grip already grown, which is the state
        // that could falsify the height.
        saver.SaveWindowPlacement();
        frame->Destroy();
        RunUntil([] { return false; }, 0.2);
        WINDOWPLACEMENT kept{};
        ASSERT_TRUE(consoletest::ReadStoredPlacement("OrganizerWndPlacement", &kept));
        const RECT& normal = kept.rcNormalPosition;
        EXPECT_EQ(normal.right - normal.left, 640) << "start " << start;
        EXPECT_EQ(normal.bottom - normal.top, 480) << "start " << start;
    }
}

// A console started while another of the account's is open (the same
// kept placement) opens a step down and right of it, not exactly over it,
// and leaves the kept placement as it was when it closes unmoved.
TEST_F(ConsoleWindowTest, ASecondConsoleOpensAStepFromTheFirst) {
    vxtest::gui::WindowManager manager;
    std::string why;
    if (!manager.Start(&why)) GTEST_SKIP() << why;
    const RECT kept = {40, 50, 740, 629};
    // The first console: its slot, and a window where it stands.
    CWindowSlot first("jobs");
    // The slot is held until the test ends, so the frame opened later finds index 0 taken and
    // counts as the second console.
    ASSERT_EQ(first.Index(), 0);
    auto* shown =
        new wxFrame(nullptr, wxID_ANY, "QMT Console", wxDefaultPosition, wxSize(700, 579));
    // wx top-level windows are ended with Destroy() and not with delete. The guard does so even
    // when an assertion leaves the test early.
    std::unique_ptr<wxFrame, void (*)(wxFrame*)> closer(shown, [](wxFrame* f) { f->Destroy(); });
    shown->Show();
    RunUntil([shown] { return shown->IsShownOnScreen(); }, 5);
    RunUntil([] { return false; }, 0.3);
    // Positioned only after it is shown and settled, since a window manager may choose another
    // place when it first maps a window.
    SetPlacementRect(shown, wxRect(40, 50, 700, 579));
    RunUntil([shown] { return GetPlacementRect(shown).GetPosition() == wxPoint(40, 50); }, 3);

    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    g_consoleGlobals.pPreferencesDoc->m_WindowPlacement.rcNormalPosition = kept;
    CMainFrame* second = OpenFrame();
    ASSERT_NE(second, nullptr);
    // One step is 24 px each way: 40 + 24 = 64 and 50 + 24 = 74, with the size unchanged.
    const wxRect cascaded(64, 74, 700, 579);
    RunUntil([second, &cascaded] { return GetPlacementRect(second) == cascaded; }, 3);
    EXPECT_EQ(GetPlacementRect(second), cascaded);
    SaveScreenScreenshot("console_second_cascaded");
    CloseFrame();
    // Keeping the cascaded place would move the console 24 px further at each such start, so the
    // rectangle must be the first console's again.
    const RECT& after = g_consoleGlobals.pPreferencesDoc->m_WindowPlacement.rcNormalPosition;
    EXPECT_EQ(after.left, kept.left);
    EXPECT_EQ(after.top, kept.top);
    EXPECT_EQ(after.right, kept.right);
    EXPECT_EQ(after.bottom, kept.bottom);

    // Its slot went with it: the next one opened is the second again.
    EXPECT_EQ(CWindowSlot("jobs").Index(), 1);
}

TEST_F(ConsoleWindowTest, PreferencesSheetOkCopiesThePagesAndSaves) {
    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    CPreferencePropSheet sheet("Preferences", nullptr, 0);
    // The sheet is built without a modal loop, so the test can reach the pages' controls and call
    // OnOK itself.
    ASSERT_TRUE(sheet.CreateSheet());
    EXPECT_EQ(sheet.GetPageCount(), 3);  // General, Location and the job list's Columns
    auto* rate = dynamic_cast<wxTextCtrl*>(sheet.m_general.GetDlgItem(IDC_PREF_REFRESH_RATE));
    ASSERT_NE(rate, nullptr);
    // The control already shows the document's value, here the default of 10 seconds; OK copies
    // the edited text back.
    EXPECT_EQ(rate->GetValue(), "10");
    rate->SetValue("30");
    sheet.Show();
    SaveScreenshot(&sheet, "preferences_sheet");
    sheet.OnOK();
    EXPECT_EQ(sheet.GetResult(), IDOK);
    EXPECT_EQ(g_consoleGlobals.pPreferencesDoc->m_RefreshRate, 30);
    // Read again from the store, so the test fails if OK changed only the document in memory.
    CPreferencesDoc reloaded;
    ASSERT_TRUE(reloaded.GetPreferences());
    EXPECT_EQ(reloaded.m_RefreshRate, 30);
}

TEST_F(ConsoleWindowTest, AboutBoxShowsTheVersionsAndTheConsoleInformation) {
    CAboutDlg about;
    EXPECT_EQ(about.GetProductLine(), "QMT Console");
    // Only the beginning is compared, because the version that follows depends on the library in
    // use.
    EXPECT_TRUE(about.GetLibraryVersionLine().StartsWith("Administration console library "))
        << about.GetLibraryVersionLine();
    EXPECT_EQ(about.GetProgramVersionLine(), "Version: N.A.");  // the test has no record
    EXPECT_TRUE(about.GetInformationText().StartsWith(
        "Console information: \n\tVersion : " + GetEditionVersionText() + "\n\tBuild Date : "))
        << about.GetInformationText();
    // Arranged before DoModal, which does not return until the dialog is ended. The action waits
    // for the box to appear, takes the picture and ends it with the IDOK expected below.
    ui::testing::WhenShown([] { return ui::testing::FindTopLevel("About QMT Console"); },
                           [](wxWindow* window) {
                               SaveScreenshot(window, "about_box");
                               static_cast<ui::Dialog*>(window)->EndDialog(IDOK);
                           });
    EXPECT_EQ(about.DoModal(), IDOK);
}

}  // namespace
