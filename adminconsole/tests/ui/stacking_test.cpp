// How the console's windows stack under a window manager: a sheet run modal
// from a job window opens over that window, stays over it and takes the
// keys; a job window is a window of its own, which a click raises over the
// report viewer it opened and the console's main window, and under them; a
// box or dialog opened with no window of its own never belongs to the help
// window.
#include "ui/stacking.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "controls/progress_dlg.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "joblists/report_window.h"
#include "shell/check_error.h"
#include "shell/controller_list.h"
#include "test_env.h"
#include "ui/dialog.h"
#include "ui/dialog_template.h"
#include "ui/message_box.h"
#include "ui/property_sheet.h"
#include "ui/window_thread.h"
#include "window_manager.h"

namespace {

namespace gui = vxtest::gui;
using ui::testing::GuiTest;
using ui::testing::RunUntil;

constexpr unsigned kOpenViewer = 0x9202;
constexpr int kPageEdit = 100;

constexpr ui::ControlSpec kJobWindowControls[] = {
    {IDOK, ui::ControlKind::DefPushButton, "&Properties", true, 0, {5, 5, 60, 14}},
    {IDCANCEL, ui::ControlKind::PushButton, "Close", true, 1, {70, 5, 50, 14}},
};
constexpr ui::DialogTemplate kJobWindow = {4301, "Stacking Job Window", 200, 120,
                                           kJobWindowControls};
constexpr ui::ControlSpec kPageControls[] = {
    {kPageEdit, ui::ControlKind::Edit, "", true, 0, {10, 10, 120, 12}},
};
constexpr ui::DialogTemplate kPage = {4302, "General", 180, 80, kPageControls};
constexpr ui::DialogTemplate kPlainDialog = {4303, "Stacking Dialog", 160, 60, kJobWindowControls};
// A dialog none of whose controls takes the keyboard (a notice).
constexpr ui::ControlSpec kNoticeControls[] = {
    {-1, ui::ControlKind::Static, "Stacking notice", true, 0, {10, 10, 120, 10}},
};
constexpr ui::DialogTemplate kNotice = {4304, "Stacking Notice", 160, 40, kNoticeControls};
constexpr ui::DialogTemplate kInnerDialog = {4305, "Stacking Inner", 160, 60, kJobWindowControls};

// A job window's thread (job details): its window shows on its own (no
// parent, as the console's job windows are made); on request it opens a
// report in the console's viewer.
class JobWindowThread : public ui::WindowThread {
  public:
    ui::Dialog* window = nullptr;
    std::string reportFile;
    std::shared_ptr<ui::Waitable> viewer;

  protected:
    BOOL InitInstance() override {
        window = new ui::Dialog(kJobWindow);
        if (!window->CreateFromTemplate()) return FALSE;
        window->Show();
        window->Move(60, 60);
        return TRUE;
    }
    void OnThreadMessage(const ui::ThreadMessage& message) override {
        if (message.message == kOpenViewer) {
            viewer = ShowReportInWindow(reportFile, "Stacking Report", ui::WindowRef(window));
            return;
        }
        ui::WindowThread::OnThreadMessage(message);
    }
};

// A job definition window's thread, as the console makes it: a hidden
// anchor window, then the definition window run modal to the thread;
// its Properties button runs the job's sheet modal over it.
class DefinitionWindow : public ui::Dialog {
  public:
    DefinitionWindow() : ui::Dialog(kJobWindow) {}
    int sheetResult = 0;
    int sheetsDone = 0;
    CString typed;

    void OnOK() override {
        ui::PropertySheet sheet("Stacking Job Properties");
        ui::PropertyPage page(kPage);
        sheet.AddPage(&page);
        sheetResult = sheet.DoModal();
        if (auto* edit = dynamic_cast<wxTextCtrl*>(page.GetDlgItem(kPageEdit)))
            typed = edit->GetValue();
        ++sheetsDone;
    }
};

class DefinitionThread : public ui::WindowThread {
  public:
    DefinitionWindow* window = nullptr;

  protected:
    BOOL InitInstance() override {
        (new wxFrame(nullptr, wxID_ANY, "anchor"))->Hide();
        CallAfter([this] {
            DefinitionWindow shown;
            window = &shown;
            shown.DoModal();
            window = nullptr;
            EndThread(0);
        });
        return TRUE;
    }
};

class StackingTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        std::string why;
        if (!manager_.Start(&why)) GTEST_SKIP() << why;
    }
    void TearDown() override {
        if (thread_ != nullptr && !thread_->IsFinished()) thread_->EndByForce();
        if (definition_ != nullptr && !definition_->IsFinished()) definition_->EndByForce();
        if (frame_ != nullptr) frame_->Destroy();
        RunUntil([] { return false; }, 0.2);
    }

    std::shared_ptr<JobWindowThread> StartJobWindow() {
        thread_ = std::make_shared<JobWindowThread>();
        thread_->Resume();
        EXPECT_TRUE(RunUntil([&] { return gui::FindClient(kJobWindow.caption) != 0; }))
            << "the job window was not managed; " << gui::StackingText();
        return thread_;
    }

    // Clicks a window's title bar as a person would.
    static void ClickTitle(unsigned long window) {
        int x = 0;
        int y = 0;
        ASSERT_TRUE(gui::TitleBarPoint(window, &x, &y)) << gui::StackingText();
        ui::testing::ClickAt(wxPoint(x, y));
    }
    // True once `upper` stands above `lower` in the window manager's stack.
    static bool Above(unsigned long upper, unsigned long lower) {
        return RunUntil([&] { return gui::StackIndex(upper) > gui::StackIndex(lower); }, 5);
    }

    // The sheet over the definition window, as a person finds it.
    static void CheckSheet(wxWindow* sheet, unsigned long definition, int round) {
        unsigned long shown = 0;
        ASSERT_TRUE(RunUntil([&] {
            shown = gui::FindClient("Stacking Job Properties");
            return shown != 0 && gui::ActiveWindow() == shown;
        })) << "the sheet was not given the keyboard; "
            << gui::StackingText();
        EXPECT_EQ(gui::TransientFor(shown), definition);
        EXPECT_TRUE(Above(shown, definition)) << "the sheet opened behind; " << gui::StackingText();
        if (round == 1) ui::testing::SaveScreenScreenshot("stacking_sheet_over_definition");
        ClickTitle(definition);
        RunUntil([] { return false; }, 0.3);
        EXPECT_TRUE(Above(shown, definition))
            << "a click on the definition window hid its sheet; " << gui::StackingText();
        wxWindow* edit = sheet->FindWindow(kPageEdit);
        ASSERT_NE(edit, nullptr);
        ui::testing::ClickAt(edit->GetScreenRect().GetPosition() + wxPoint(5, 5));
        wxUIActionSimulator().Text("abc");
        RunUntil([&] { return static_cast<wxTextCtrl*>(edit)->GetValue() == "abc"; });
        ui::testing::PressKey(WXK_ESCAPE);
    }

    gui::WindowManager manager_;
    std::shared_ptr<DefinitionThread> definition_;
    std::shared_ptr<JobWindowThread> thread_;
    wxFrame* frame_ = nullptr;
};

// Three times over (it used to open behind two times of three): the sheet
// belongs to the definition window, opens over it with the keyboard, stays
// over it when the definition window's title is clicked, and takes what is
// typed.
TEST_F(StackingTest, ASheetOpenedFromAJobWindowOpensOverItAndTakesTheKeys) {
    auto thread = std::make_shared<DefinitionThread>();
    definition_ = thread;
    int rounds = 0;
    ui::testing::WhenShown(
        [] { return ui::testing::FindTopLevel(kJobWindow.caption); },
        [&](wxWindow* shown) {
            auto* window = static_cast<DefinitionWindow*>(shown);
            unsigned long definition = 0;
            ASSERT_TRUE(RunUntil([&] {
                return (definition = gui::FindClient(kJobWindow.caption)) != 0;
            })) << gui::StackingText();
            for (int round = 1; round <= 3; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                ui::testing::WhenShown(
                    [] { return ui::testing::FindTopLevel("Stacking Job Properties"); },
                    [&](wxWindow* sheet) { CheckSheet(sheet, definition, round); });
                ASSERT_TRUE(ui::testing::ClickAndServe(
                    window->GetDlgItem(IDOK), [&] { return window->sheetsDone == round; }, 30));
                EXPECT_EQ(window->typed, "abc");
                EXPECT_EQ(window->sheetResult, IDCANCEL);
                rounds = round;
            }
            window->SendCommand(IDCANCEL);
        });
    thread->Resume();
    ASSERT_TRUE(RunUntil([&] { return thread->IsFinished(); }, 120));
    EXPECT_EQ(rounds, 3);
}

// The report viewer opens over the job window that asked for it; a click
// on either title raises that one, and the console's main window goes over
// and under the job window the same way.
TEST_F(StackingTest, AJobWindowIsAWindowOfItsOwnUnderAndOverTheOthers) {
    frame_ =
        new wxFrame(nullptr, wxID_ANY, "Stacking Console", wxDefaultPosition, wxSize(500, 400));
    frame_->Show();
    ASSERT_TRUE(RunUntil([] { return gui::FindClient("Stacking Console") != 0; }));
    // Apart from the others, so that each title bar can be clicked.
    frame_->Move(500, 600);
    std::shared_ptr<JobWindowThread> thread = StartJobWindow();
    const unsigned long jobWindow = gui::FindClient(kJobWindow.caption);
    const unsigned long console = gui::FindClient("Stacking Console");

    vxtest::TempDir dir;
    thread->reportFile = dir.file("report.log");
    std::ofstream(thread->reportFile) << "transfer report\n";
    ui::PostThreadMessage(thread->GetThreadId(), {kOpenViewer, 0, 0});
    unsigned long viewer = 0;
    ASSERT_TRUE(RunUntil([&] { return (viewer = gui::FindClient("Stacking Report")) != 0; }))
        << gui::StackingText();
    EXPECT_TRUE(Above(viewer, jobWindow)) << "the viewer opened behind; " << gui::StackingText();
    if (CReportWindow* window = ReportWindowOf(thread->viewer)) window->Move(700, 120);
    RunUntil([] { return false; }, 0.3);

    ClickTitle(jobWindow);
    EXPECT_TRUE(Above(jobWindow, viewer)) << gui::StackingText();
    ClickTitle(viewer);
    EXPECT_TRUE(Above(viewer, jobWindow))
        << "a click did not raise the viewer; " << gui::StackingText();
    EXPECT_EQ(gui::ActiveWindow(), viewer);
    ui::testing::SaveScreenScreenshot("stacking_viewer_raised");
    ClickTitle(console);
    EXPECT_TRUE(Above(console, jobWindow))
        << "the job window stays over the console; " << gui::StackingText();
    ClickTitle(jobWindow);
    EXPECT_TRUE(Above(jobWindow, console)) << gui::StackingText();
    if (thread->viewer) thread->viewer->EndByForce();
}

// A box raised without a window of its own while the operator reads help
// (the list's save of a password that cannot be enciphered) never belongs
// to the help window, which has the keyboard: outside a connect it is the
// console window's; in a connect, the window the connect was asked from, or
// no window's at all when there was none (the console starting).
TEST_F(StackingTest, ABoxWithoutAWindowIsNeverTheHelpWindows) {
    vxtest::TempDir dir;
    setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
    g_consoleGlobals.appType = kEditionQMT;
    ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
    frame_ =
        new wxFrame(nullptr, wxID_ANY, "Stacking Console", wxDefaultPosition, wxSize(400, 300));
    frame_->Show();
    auto* help =
        new wxFrame(nullptr, wxID_ANY, "Stacking Help", wxDefaultPosition, wxSize(400, 300));
    auto* page = new wxTextCtrl(help, wxID_ANY, "help page");  // takes the keyboard
    ui::KeepOutOfModalRuns(*help);
    help->Show();
    unsigned long console = 0;
    unsigned long viewer = 0;
    ASSERT_TRUE(RunUntil([&] {
        console = gui::FindClient("Stacking Console");
        viewer = gui::FindClient("Stacking Help");
        return console != 0 && viewer != 0;
    })) << gui::StackingText();
    frame_->Move(40, 40);
    help->Move(600, 500);
    RunUntil([] { return false; }, 0.5);
    const std::string caption(MessageCaption("Utilities").utf8_str().data());

    struct Case {
        const char* what;
        bool topWindow;                        // the console window is the application's top window
        std::optional<bool> scopeOverConsole;  // a connect's scope: over the console, or none
        bool standsAlone;
    };
    const Case cases[] = {
        {"outside a connect", true, std::nullopt, false},
        {"in a connect asked from the console window", false, true, false},
        {"in a connect at the console's start", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxTheApp->SetTopWindow(c.topWindow ? frame_ : nullptr);
        std::optional<ui::OwnerScope> scope;
        if (c.scopeOverConsole) scope.emplace(*c.scopeOverConsole ? frame_ : nullptr);
        // The operator reads help: a click in its page.
        ASSERT_TRUE(ui::testing::ClickWhenReady(page));
        ASSERT_TRUE(RunUntil(
            [&] { return gui::ActiveWindow() == viewer && wxWindow::FindFocus() == page; }, 5))
            << gui::StackingText();
        RunUntil([] { return false; }, 0.3);

        unsigned long owner = 1;
        ui::testing::WhenShown(
            [caption] { return ui::testing::FindTopLevel(caption); },
            [&](wxWindow* box) {
                unsigned long shown = 0;
                ASSERT_TRUE(RunUntil([&] { return (shown = gui::FindClient(caption)) != 0; }))
                    << gui::StackingText();
                owner = gui::TransientFor(shown);
                if (c.standsAlone) ui::testing::SaveScreenScreenshot("stacking_box_with_help");
                EXPECT_TRUE(ui::testing::ClickWhenReady(box->FindWindow(IDOK)));
            });
        CControllerObject entry;
        entry.m_center = "stacking";
        entry.m_user = "tester";
        entry.m_password = CString('x', 40000);  // longer than the cipher takes
        err_clear_error_stack();
        CControllerDoc list;
        list.SetControllerList(entry);
        EXPECT_NE(owner, 1u) << "no box";
        EXPECT_NE(owner, viewer) << "the box is the help window's";
        EXPECT_EQ(owner, c.standsAlone ? 0u : console);
    }
    wxTheApp->SetTopWindow(nullptr);
    help->Destroy();
    InitConsoleGlobals();
    new_reg_set_key(nullptr);
}

// Each kind of modal window the console opens with no window of its own,
// opened while the operator reads help: it belongs to the console window
// (the window it is opened from, the help window having the keyboard), or
// stands alone when no console window is shown (the console starting), and
// never to the help window. The toolkit's own dialogs, made or run without
// a parent, never take the help window either.
TEST_F(StackingTest, ADialogWithoutAWindowIsNeverTheHelpWindows) {
    frame_ =
        new wxFrame(nullptr, wxID_ANY, "Stacking Console", wxDefaultPosition, wxSize(400, 300));
    frame_->Show();
    auto* help =
        new wxFrame(nullptr, wxID_ANY, "Stacking Help", wxDefaultPosition, wxSize(400, 300));
    auto* page = new wxTextCtrl(help, wxID_ANY, "help page");  // takes the keyboard
    ui::KeepOutOfModalRuns(*help);
    help->Show();
    unsigned long console = 0;
    unsigned long viewer = 0;
    ASSERT_TRUE(RunUntil([&] {
        console = gui::FindClient("Stacking Console");
        viewer = gui::FindClient("Stacking Help");
        return console != 0 && viewer != 0;
    })) << gui::StackingText();
    frame_->Move(40, 40);
    help->Move(600, 500);
    RunUntil([] { return false; }, 0.5);

    // Looks at the window once it is shown (the test's check), then closes
    // it: a modal one is ended, a modeless one closed.
    using Check = std::function<void(wxWindow*)>;
    auto endWhenShown = [](const Check& check, std::function<wxWindow*()> find) {
        ui::testing::WhenShown(std::move(find), [check](wxWindow* shown) {
            check(shown);
            auto* dialog = dynamic_cast<wxDialog*>(shown);
            if (dialog != nullptr && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        });
    };
    auto byCaption = [](const char* caption) {
        return [caption] { return ui::testing::FindTopLevel(caption); };
    };
    // The toolkit's pickers keep their title out of the window's label.
    auto itself = [](wxWindow& window) {
        wxWeakRef<wxWindow> tracked(&window);
        return [tracked]() -> wxWindow* {
            wxWindow* shown = tracked.get();
            return shown != nullptr && shown->IsShown() ? shown : nullptr;
        };
    };
    struct Kind {
        const char* what;
        const char* caption;
        std::function<void(const Check&)> open;
        // The toolkit's own choice of owner (a window it made without the
        // console's run): only never the help window.
        bool toolkitsChoice = false;
    };
    const Kind kinds[] = {
        {"a template dialog", "Stacking Dialog",
         [&](const Check& check) {
             endWhenShown(check, byCaption("Stacking Dialog"));
             ui::Dialog(kPlainDialog).DoModal();
         }},
        {"a template dialog whose controls take no keyboard", "Stacking Notice",
         [&](const Check& check) {
             endWhenShown(check, byCaption("Stacking Notice"));
             ui::Dialog(kNotice).DoModal();
         }},
        {"a property sheet", "Stacking Sheet",
         [&](const Check& check) {
             ui::PropertySheet sheet("Stacking Sheet");
             ui::PropertyPage general(kPage);
             sheet.AddPage(&general);
             endWhenShown(check, byCaption("Stacking Sheet"));
             sheet.DoModal();
         }},
        {"a wizard", "Stacking Wizard",
         [&](const Check& check) {
             ui::PropertySheet wizard("Stacking Wizard");
             ui::PropertyPage first(kPage);
             wizard.AddPage(&first);
             wizard.SetWizardMode();
             endWhenShown(check, byCaption("Stacking Wizard"));
             wizard.DoModal();
         }},
        {"a message box", "Stacking Box",
         [&](const Check& check) {
             endWhenShown(check, byCaption("Stacking Box"));
             ui::MessageBox(nullptr, "Stacking text", "Stacking Box", MB_OK);
         }},
        {"a file picker", "Stacking File",
         [&](const Check& check) {
             wxFileDialog dialog(nullptr, "Stacking File");
             endWhenShown(check, itself(dialog));
             ui::ShowModalInThread(dialog);
         }},
        {"a folder picker", "Stacking Folder",
         [&](const Check& check) {
             wxDirDialog dialog(nullptr, "Stacking Folder");
             endWhenShown(check, itself(dialog));
             ui::ShowModalInThread(dialog);
         }},
        {"a text entry", "Stacking Entry",
         [&](const Check& check) {
             wxTextEntryDialog dialog(nullptr, "Name:", "Stacking Entry");
             endWhenShown(check, itself(dialog));
             ui::ShowModalInThread(dialog);
         }},
        {"a password entry", "Stacking Password",
         [&](const Check& check) {
             wxPasswordEntryDialog dialog(nullptr, "Password:", "Stacking Password");
             endWhenShown(check, itself(dialog));
             ui::ShowModalInThread(dialog);
         }},
        {"the toolkit's own modal run", "Stacking Plain",
         [&](const Check& check) {
             wxDialog dialog(nullptr, wxID_ANY, "Stacking Plain", wxDefaultPosition,
                             wxSize(240, 120));
             endWhenShown(check, itself(dialog));
             dialog.ShowModal();
         },
         true},
        {"the console's progress dialog", "progress...",
         [](const Check& check) {
             CProgressDlg progress;
             ASSERT_TRUE(progress.Create(nullptr));
             check(&progress);
             progress.DestroyWindow();
         }},
        {"the toolkit's progress dialog", "Stacking Progress",
         [](const Check& check) {
             wxProgressDialog progress("Stacking Progress", "Working", 100, nullptr);
             check(&progress);
         },
         true},
    };
    for (bool consoleShown : {true, false}) {
        SCOPED_TRACE(consoleShown ? "the console window shown" : "no console window");
        frame_->Show(consoleShown);
        wxTheApp->SetTopWindow(consoleShown ? frame_ : nullptr);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.what);
            // The operator reads help: a click in its page.
            ASSERT_TRUE(ui::testing::ClickWhenReady(page));
            ASSERT_TRUE(RunUntil(
                [&] { return gui::ActiveWindow() == viewer && wxWindow::FindFocus() == page; }, 5))
                << gui::StackingText();
            RunUntil([] { return false; }, 0.3);

            unsigned long owner = 1;
            const std::string caption = kind.caption;
            kind.open([&](wxWindow*) {
                unsigned long shown = 0;
                ASSERT_TRUE(RunUntil([&] { return (shown = gui::FindClient(caption)) != 0; }))
                    << gui::StackingText();
                owner = gui::TransientFor(shown);
                if (consoleShown && caption == "Stacking Dialog") {
                    RunUntil([] { return false; }, 0.3);
                    ui::testing::SaveScreenScreenshot("stacking_dialog_with_help");
                }
            });
            EXPECT_NE(owner, 1u) << "not shown";
            EXPECT_NE(owner, viewer) << "the help window's";
            if (!kind.toolkitsChoice) {
                EXPECT_EQ(owner, consoleShown ? console : 0u);
            }
        }
    }

    // Opened from a modal dialog (whose window has the keyboard until the
    // new one shows), it belongs to that dialog.
    frame_->Show();
    wxTheApp->SetTopWindow(frame_);
    unsigned long outer = 0;
    unsigned long innerOwner = 1;
    endWhenShown(
        [&](wxWindow* shown) {
            // Active for the window manager and the toolkit both, as a
            // dialog whose button is pressed is.
            auto* opener = static_cast<wxTopLevelWindow*>(shown);
            ASSERT_TRUE(RunUntil([&] {
                outer = gui::FindClient(kPlainDialog.caption);
                return outer != 0 && gui::ActiveWindow() == outer && opener->IsActive();
            })) << gui::StackingText();
            endWhenShown(
                [&](wxWindow*) {
                    unsigned long inner = 0;
                    ASSERT_TRUE(RunUntil([&] {
                        return (inner = gui::FindClient(kInnerDialog.caption)) != 0;
                    })) << gui::StackingText();
                    innerOwner = gui::TransientFor(inner);
                },
                byCaption(kInnerDialog.caption));
            ui::Dialog(kInnerDialog).DoModal();
        },
        byCaption(kPlainDialog.caption));
    ui::Dialog(kPlainDialog).DoModal();
    EXPECT_NE(outer, 0u);
    EXPECT_EQ(innerOwner, outer) << "the dialog is not its opener's";
    wxTheApp->SetTopWindow(nullptr);
    help->Destroy();
}

}  // namespace
