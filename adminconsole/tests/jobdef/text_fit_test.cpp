// The job definition windows on the screen, in the toolkit's font and each
// edition's words: the job property sheet of each edition and direction
// with every page shown, the new-job wizard's pages and the upload and
// download definition dialogs; and no toolkit criticals while a sheet opens
// and closes, with its pages visited or not.
#include <gtest/gtest.h>
#include <wx/app.h>

#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/new_job_sheet.h"
#include "jobdef/replication_dialog.h"
#include "jobdef/replication_doc.h"
#include "text_fit.h"

namespace {

using ui::testing::CheckEditionWords;
using ui::testing::CheckShownWindow;
using ui::testing::Describe;
using ui::testing::FitProblem;
using ui::testing::RunUntil;

// The second list comes by value, so a checker's result can be passed straight in and its entries
// moved out. What is already in the first list stays, which lets one test gather the problems of
// several windows and print them together at its end.
void Append(std::vector<FitProblem>& to, std::vector<FitProblem> more) {
    for (FitProblem& problem : more) to.push_back(std::move(problem));
}

// The document and the faked connection are shared by all windows opened within one test; gtest
// builds a new fixture object for each test.
class TextFitJobWindows : public jobtest::JobDocFixture {
  protected:
    // The display is checked before the toolkit starts. An unset or an empty DISPLAY skips the
    // test, and after a skip or a failed ASSERT here gtest doesn't run the test body.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        // The base set-up has to come before the lines below, which use the inherited
        // communication_, preferences_ and fake_.
        JobDocFixture::SetUp();
        communication_->m_server = "hub1";
        communication_->m_schedulerConnected = TRUE;
        communication_->m_remoteVersion = 2.027;
        communication_->m_offline = TRUE;  // the metabase gate passes without asking
        fake_.connected = true;
        for (const char* word : {"Windows", "Unix"}) {
            CPlatformPrefix entry;
            entry.platform = word;
            preferences_->m_PlatformPrefixes.push_back(entry);
        }
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
    }

  public:
    // Public although the fixture's other parts are protected: the table kSheets below names this
    // type outside the class.
    struct SheetCase {
        int edition;
        int upload;
        int satellite;
        const char* caption;
        const char* name;
    };

  protected:
    // The edition is a global and the document outlives one case, so each value that differs
    // between cases is written again and nothing of the previous case remains. The controller is
    // Unix in each of them.
    void Prepare(const SheetCase& c) {
        g_consoleGlobals.appType = c.edition;
        doc_.m_is_upload = c.upload;
        doc_.m_controller_platform = kPlatformUnix;
        doc_.m_satellite_platform = c.satellite;
    }

    CReplicationDoc doc_;
};

// The caption goes with the direction: upload 1 is "Upload Properties", 0 is "Download
// Properties". The last text labels the problems found, so it should stay unique per row.
constexpr TextFitJobWindows::SheetCase kSheets[] = {
    {kEditionQMT, 1, kPlatformWindows, "Upload Properties", "fit-job-sheet-qmt-upload"},
    {kEditionQMT, 0, kPlatformUnix, "Download Properties", "fit-job-sheet-qmt-download-unix"},
    {kEditionJ5, 1, kPlatformUnix, "Upload Properties", "fit-job-sheet-j5-upload-unix"},
    {kEditionJ5, 1, kPlatformWindows, "Upload Properties", "fit-job-sheet-j5-upload"},
};

TEST_F(TextFitJobWindows, JobSheetPagesFitInEachEditionsWords) {
    // Misfits are gathered over all the sheets and judged once at the end, while a sheet that
    // can't be created or shown stops the test at once.
    std::vector<FitProblem> problems;
    for (const SheetCase& c : kSheets) {
        Prepare(c);
        CMyPropSheet sheet(c.caption);
        sheet.SetDocument(&doc_);
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        sheet.Show();
        // The pages are visited only after the sheet is really on the screen.
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }));
        // No page filter is passed here, unlike in the wizard test below.
        Append(problems, ui::testing::VisitSheetPages(sheet, c.name, nullptr,
                                                      c.edition == kEditionJ5));
        Append(problems, CheckEditionWords(&sheet, c.name, c.edition == kEditionJ5));
        sheet.Hide();
    }
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

TEST_F(TextFitJobWindows, JobSheetsOpenAndCloseWithoutToolkitCriticals) {
    for (const SheetCase& c : kSheets) {
        // Each sheet opens twice: closed straight away with its pages unvisited, then again after
        // a walk through each page.
        for (bool visit : {false, true}) {
            Prepare(c);
            // The counter is declared outside the inner block, so criticals raised while the sheet
            // is destroyed are counted too.
            ui::testing::GlibCriticalCounter counter;
            {
                CMyPropSheet sheet(c.caption);
                sheet.SetDocument(&doc_);
                sheet.AddPages();
                // This has to be set up before DoModal, which returns only when the dialog ends;
                // the callback's OnCancel is what ends it. With visit false the loop stops before
                // its first page.
                ui::testing::WhenShown(&sheet, [&] {
                    for (int i = 0; visit && i < sheet.GetPageCount(); ++i) sheet.SetActivePage(i);
                    sheet.OnCancel();
                });
                sheet.DoModal();
            }
            // Events queued while the sheet closed run here, before the count is read, so their
            // criticals belong to this case and not to the next.
            wxTheApp->ProcessPendingEvents();
            // gtest evaluates the streamed message only on failure, so front() isn't called on an
            // empty list.
            EXPECT_TRUE(counter.Stop().empty())
                << c.name << (visit ? " with its pages visited" : "") << ": "
                << counter.Stop().size() << " criticals, the first: " << counter.Stop().front();
        }
    }
}

TEST_F(TextFitJobWindows, NewJobWizardPagesFitInEachEditionsWords) {
    std::vector<FitProblem> problems;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        g_consoleGlobals.appType = edition;
        const std::string name = edition == kEditionJ5 ? "fit-wizard-j5" : "fit-wizard-qmt";
        ui::testing::GlibCriticalCounter counter;
        {
            // The edition is already set when the title is worded and the wizard is built.
            CNewJob wizard(ReplaceTextJ5ToQMT("New Distribution Job"));
            ASSERT_TRUE(wizard.CreateWizard());
            wizard.Show();
            ASSERT_TRUE(RunUntil([&] { return wizard.IsShownOnScreen(); }));
            // The distribution's edges come only in the J-5 edition's flow.
            Append(problems, ui::testing::VisitSheetPages(wizard, name, [&](ui::PropertyPage* page) {
                // A page that isn't a CWizPage casts to null and is visited. So in the J-5 edition
                // every page passes, and in the other one just kWizDistributionEdges is left out.
                auto* shown = dynamic_cast<CWizPage*>(page);
                return edition == kEditionJ5 || shown == nullptr ||
                       shown->Page() != kWizDistributionEdges;
            }, edition == kEditionJ5));
            Append(problems, CheckEditionWords(&wizard, name, edition == kEditionJ5));
            wizard.Hide();
        }
        // The wizard is gone by now; what it left in the event queue still counts towards this
        // edition.
        wxTheApp->ProcessPendingEvents();
        EXPECT_TRUE(counter.Stop().empty()) << name << ": " << counter.Stop().front();
    }
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

TEST_F(TextFitJobWindows, DefinitionDialogsFitInEachEditionsWords) {
    std::vector<FitProblem> problems;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        g_consoleGlobals.appType = edition;
        const std::string suffix = edition == kEditionJ5 ? "-j5" : "-qmt";
        // Both dialogs are built anew for each edition, after the global is set. Each gets its
        // data before its window is created and is shown before it is measured.
        CUpReplication up;
        up.SetData(136, &doc_, "");
        ASSERT_TRUE(up.CreateFromTemplate());
        up.Show();
        Append(problems, CheckShownWindow(&up, "fit-upload-definition" + suffix));
        Append(problems, CheckEditionWords(&up, "upload definition" + suffix, edition == kEditionJ5));
        // Hidden before the download dialog opens, so the two aren't on the screen together.
        up.Hide();
        CDownReplication down;
        down.SetData(136, &doc_, "", 0);
        ASSERT_TRUE(down.CreateFromTemplate());
        down.Show();
        Append(problems, CheckShownWindow(&down, "fit-download-definition" + suffix));
        Append(problems,
               CheckEditionWords(&down, "download definition" + suffix, edition == kEditionJ5));
        down.Hide();
    }
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

}  // namespace
