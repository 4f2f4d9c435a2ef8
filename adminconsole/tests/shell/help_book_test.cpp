// The help books the build makes: every help id the console opens resolves
// to a page of each edition's book, the pages are in the edition's words,
// and a window's Help button opens the book at its page on the screen.
#include <gtest/gtest.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdata.h>
#include <wx/html/helpdlg.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/timer.h>

#include <filesystem>
#include <set>
#include <string>

#include "admintools/ids.h"
#include "admintools/migration_wizard.h"
#include "admintools/propagate_wizard.h"
#include "admintools/rule_dialogs.h"
#include "admintools/vu_add_update_virtual.h"
#include "baselib/registry.h"
#include "controls/small_dialogs.h"
#include "core/distributions/sheet_pages.h"
#include "core/jobdef/job_sheet_pages.h"
#include "core/rollbacks/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "distributions/multicast.h"
#include "distributions/pre_download_dlg.h"
#include "distributions/replication.h"
#include "gui_test.h"
#include "jobdef/container_resources.h"
#include "jobdef/general_prop.h"
#include "jobdef/replication_dialog.h"
#include "jobdef/schedule_page.h"
#include "jobdef/template_dialog.h"
#include "joblists/detail_dialog.h"
#include "keytables.h"
#include "organizer/ids.h"
#include "organizer/nodeproppage_execution.h"
#include "organizer/nodeproppage_internal_processes.h"
#include "organizer/tree_node_prop_sheet.h"
#include "shell/help.h"
#include "shell/server_dialog.h"
#include "test_env.h"
#include "window_manager.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::GuiTest;

// Every context id a window of the console opens its help at.
std::set<int> ConsoleHelpIds() {
    std::set<int> ids = {
        kDetailsHelpTopic, kSynchOptionsHelpTopic, kContainersHelpTopic, kReplicationDialogHelp,
        kTemplateHelpContext, kScheduleHelpTopic, kRecoveryOptionsHelpTopic,
        kMulticastPackingHelpTopic, kDistributionDialogHelp, kPreDownloadHelp,
        kOrganizerHelpContext, kHelpInfoPage, kHelpHostsPage, kHelpSchedPage, kHelpEmailPage,
        kHelpVirtualUsersPage, kHelpRulesPage, kHelpSslPage, kHelpToolsPage, kHelpEraserTab,
        kHelpFailoverTab, kExecutionHelpTopic, kHelpAddUpdateVirtual, kHelpRuleDialogs,
        kMigrationHelpId, kPropagateHelpId, kPasswordUtilHelpId,
        // Kept inside their windows' sources: the connection dialog (5), the
        // continuous, distribution and rollback details windows (60), the
        // preview windows (73, 74, 75) and the rollback definition (120,
        // 130).
        5, 60, 73, 74, 75, 120, 130};
    // The sheets' pages, for every kind of job the sheets are made for.
    for (int bits = 0; bits < 128; ++bits) {
        JobSheetFacts facts;
        facts.j5 = bits & 1;
        facts.metabaseAllowed = bits & 2;
        facts.samePlatform = bits & 4;
        facts.targetUnix = bits & 8;
        facts.unixToUnix = bits & 16;
        facts.sourceUnix = bits & 32;
        facts.traceEnabled = bits & 64;
        for (const JobPageEntry& entry : JobSheetPages(facts)) ids.insert(entry.helpId);
    }
    for (int bits = 0; bits < 16; ++bits) {
        DistributionSheetFacts facts;
        facts.edgeMode = bits & 1;
        facts.controllerUnix = bits & 2;
        facts.metabaseAllowed = bits & 4;
        facts.traceEnabled = bits & 8;
        for (const DistributionPageEntry& entry : DistributionSheetPages(facts))
            ids.insert(entry.helpId);
    }
    for (RollbackSheetMode mode : {RollbackSheetMode::Replication, RollbackSheetMode::Distribution,
                                   RollbackSheetMode::Override}) {
        for (int bits = 0; bits < 4; ++bits) {
            for (const RollbackPageEntry& entry : RollbackSheetPages(mode, bits & 1, bits & 2)) {
                // 0: the page has no topic of its own (the book's contents).
                if (entry.helpId != 0) ids.insert(entry.helpId);
            }
        }
    }
    return ids;
}

std::string Book(const char* edition) {
    return std::string(VX_HELP_BOOKS_DIR) + "/" + edition + ".htb";
}

// The books' archives readable for as long as it lives.
class ArchiveReader {
  public:
    ArchiveReader() : handler_(new wxArchiveFSHandler) { wxFileSystem::AddHandler(handler_); }
    ~ArchiveReader() { delete wxFileSystem::RemoveHandler(handler_); }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

  private:
    wxFileSystemHandler* handler_;
};

// The text of a page of the book.
std::string PageText(const std::string& book, const wxString& page) {
    wxFileSystem files;
    std::unique_ptr<wxFSFile> file(
        files.OpenFile(wxFileSystem::FileNameToURL(wxFileName(book)) + "#zip:" + page));
    if (file == nullptr) return std::string();
    wxInputStream* stream = file->GetStream();
    std::string text;
    char buffer[4096];
    while (!stream->Eof()) {
        stream->Read(buffer, sizeof buffer);
        text.append(buffer, stream->LastRead());
        if (stream->LastRead() == 0) break;
    }
    return text;
}

// The toolkit reads the book's files through its file systems.
class HelpBook : public GuiTest {};

TEST_F(HelpBook, EveryHelpIdTheConsoleUsesResolvesToAPageOfEachEditionsBook) {
    ArchiveReader archives;
    const std::set<int> ids = ConsoleHelpIds();
    ASSERT_GT(ids.size(), 40u);
    struct Edition {
        const char* name;
        const char* centerWord;
        const char* foreignWord;
    };
    for (const Edition& edition :
         {Edition{"QMT", "Controller", "Edge"}, Edition{"J-5", "Center", "Satellite"},
          Edition{"NVO", "Organizer", "Edge"}}) {
        SCOPED_TRACE(edition.name);
        const std::string book = Book(edition.name);
        ASSERT_TRUE(fs::exists(book)) << book;
        wxHtmlHelpData data;
        ASSERT_TRUE(data.AddBook(wxFileSystem::FileNameToURL(wxFileName(book)) + "#zip:book.hhp"));
        for (int id : ids) {
            const wxString url = data.FindPageById(id);
            ASSERT_FALSE(url.empty()) << "no page for help id " << id;
            const std::string page = PageText(book, url.AfterLast(':'));
            EXPECT_NE(page.find("<h1>"), std::string::npos) << "help id " << id << ": " << url;
            EXPECT_NE(page.find("Fields"), std::string::npos)
                << "help id " << id << " tells no fields: " << url;
        }
        const std::string connect = PageText(book, "connect.html");
        EXPECT_NE(connect.find(edition.centerWord), std::string::npos);
        EXPECT_EQ(connect.find(edition.foreignWord), std::string::npos);
    }
}

// A page says what each choice, box, field and button does: no
// definition only restates its label ("Ignore: Choose it for: ignore.",
// "SUID: When checked: SUID. Unchecked, it does not."). Each page the
// contents list is read from the book.
TEST_F(HelpBook, NoPageRestatesALabelAsItsMeaning) {
    ArchiveReader archives;
    const std::string book = Book("J-5");
    wxHtmlHelpData data;
    ASSERT_TRUE(data.AddBook(wxFileSystem::FileNameToURL(wxFileName(book)) + "#zip:book.hhp"));
    std::set<std::string> pages;
    const wxHtmlHelpDataItems& contents = data.GetContentsArray();
    for (size_t index = 0; index < contents.size(); ++index)
        pages.insert(std::string(contents[index].page.BeforeFirst('#').utf8_str().data()));
    ASSERT_GT(pages.size(), 40u);
    for (const std::string& name : pages) {
        const std::string page = PageText(book, wxString::FromUTF8(name));
        ASSERT_FALSE(page.empty()) << name;
        for (const char* restated :
             {"</dt><dd>Choose it for: ", "</dt><dd>When checked: ", "</dt><dd>Shows or sets the ",
              "</dt><dd>Opens or runs &quot;"}) {
            const size_t at = page.find(restated);
            EXPECT_EQ(at, std::string::npos)
                << name << ": " << page.substr(at == std::string::npos ? 0 : at, 90);
        }
    }
    // The links page tells what the choice new jobs have does with a link
    // to a file: both engines leave it out.
    const std::string links = PageText(book, "page_links.html");
    EXPECT_NE(links.find("What new jobs have. The link is left out of the job, whichever engine"),
              std::string::npos);
    EXPECT_EQ(links.find("makes it on the target as a link"), std::string::npos);
}

class HelpButtonTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        fs::create_directories(dir_.file("root/docs"));
        fs::copy_file(Book("QMT"), dir_.file("root/docs/QMT.htb"));
        const std::string root = dir_.file("root");
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        static_cast<uint32_t>(root.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        keytables_names_clean();
        g_consoleGlobals.appType = kEditionQMT;
    }
    void TearDown() override {
        if (wxWindow* viewer = ShownViewer()) viewer->Close(true);
        ui::testing::RunUntil([] { return false; }, 0.3);
        InitConsoleGlobals();
    }
    // The help viewer's window on the screen: a dialog of its own over a
    // modal dialog (the dialog's grab would leave a frame dead to the
    // mouse), else a frame.
    static wxWindow* ShownViewer() {
        wxHtmlHelpController* help = HelpViewerController();
        if (help == nullptr) return nullptr;
        wxWindow* window = help->GetDialog();
        if (window == nullptr) window = help->GetFrame();
        return window != nullptr && window->IsShownOnScreen() ? window : nullptr;
    }
    vxtest::TempDir dir_;
};

// The connection dialog's Help button, pressed as a person does, opens the
// book at the dialog's page, in a viewer that answers the mouse while the
// dialog is up.
TEST_F(HelpButtonTest, TheConnectionDialogsHelpButtonOpensItsPage) {
    CServerDialog dialog;
    dialog.m_center = "hub1";
    wxString opened;
    bool viewerAnswers = false;
    ui::testing::WhenShown(&dialog, [&] {
        wxWindow* help = dialog.GetDlgItem(IDC_HELP_BUTTON);
        ASSERT_NE(help, nullptr);
        ui::testing::WhenShown(
            [] { return ShownViewer(); },
            [&](wxWindow* viewer) {
                viewerAnswers = viewer->IsEnabled();
                opened = HelpViewerController()->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
                ui::testing::SaveScreenshot(viewer, "help_connection_dialog");
                if (auto* modal = dynamic_cast<wxDialog*>(viewer); modal && modal->IsModal())
                    modal->EndModal(wxID_CANCEL);
                else
                    viewer->Close(true);
            },
            20);
        const wxRect button = help->GetScreenRect();
        ui::testing::ClickAt(button.GetPosition() + button.GetSize() / 2);
        ui::testing::RunUntil([&] { return !opened.empty(); }, 20);
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_TRUE(opened.EndsWith("connect.html")) << opened;
    EXPECT_TRUE(viewerAnswers);
}

// Under a window manager, as a person has it: with Help open from the
// connection dialog, the dialog's Connect still works, and the help window
// takes a click of its own.
TEST_F(HelpButtonTest, ConnectWorksWhileTheHelpOfTheConnectionDialogIsOpen) {
    vxtest::gui::WindowManager manager;
    std::string why;
    if (!manager.Start(&why)) GTEST_SKIP() << why;
    // Over the console's window, as the console asks for a connection.
    auto* console = new wxFrame(nullptr, wxID_ANY, "Help Test Console");
    console->Show();
    ASSERT_TRUE(ui::testing::RunUntil([] {
        return vxtest::gui::FindClient("Help Test Console") != 0;
    })) << vxtest::gui::StackingText();
    CServerDialog dialog(console);
    dialog.m_center = "hub1";
    dialog.m_user = "operator";
    bool helpTookTheClick = false;
    // A help window that holds all input keeps the test's own steps from
    // running until it closes: closed after a while, the test goes on to
    // fail instead of waiting for good.
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (wxWindow* shown = ShownViewer()) shown->Close(true);
    });
    guard.StartOnce(30000);
    ui::testing::WhenShown(&dialog, [&] {
        wxWindow* help = dialog.GetDlgItem(IDC_HELP_BUTTON);
        ASSERT_NE(help, nullptr);
        // Once the window manager has placed the dialog.
        ASSERT_TRUE(ui::testing::RunUntil([&] {
            return vxtest::gui::ActiveWindow() ==
                   vxtest::gui::FindClient(dialog.GetLabel().utf8_str().data());
        })) << vxtest::gui::StackingText();
        ASSERT_TRUE(ui::testing::ClickWhenReady(help));
        unsigned long viewer = 0;
        ASSERT_TRUE(ui::testing::RunUntil(
            [&] {
                wxWindow* shown = ShownViewer();
                viewer =
                    shown != nullptr
                        ? vxtest::gui::FindClient(std::string(shown->GetLabel().utf8_str().data()))
                        : 0;
                return viewer != 0;
            },
            20))
            << vxtest::gui::StackingText();
        int x = 0;
        int y = 0;
        ASSERT_TRUE(vxtest::gui::TitleBarPoint(viewer, &x, &y));
        ui::testing::ClickAt(wxPoint(x, y));
        helpTookTheClick =
            ui::testing::RunUntil([&] { return vxtest::gui::ActiveWindow() == viewer; }, 5);
        ui::testing::SaveScreenScreenshot("help_beside_connection_dialog");
        if (!helpTookTheClick) ADD_FAILURE() << vxtest::gui::StackingText();
        // Connect, clicked as a person does, ends the dialog.
        wxWindow* connect = dialog.GetDlgItem(IDOK);
        ASSERT_TRUE(ui::testing::ClickWhenReady(connect));
        if (!ui::testing::RunUntil([&] { return dialog.IsEnded(); }, 10)) {
            ADD_FAILURE() << "Connect did nothing while Help was open";
            if (wxWindow* shown = ShownViewer()) shown->Close(true);
            dialog.EndDialog(IDCANCEL);
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    guard.Stop();
    EXPECT_TRUE(helpTookTheClick) << vxtest::gui::StackingText();
    console->Destroy();
}

}  // namespace
