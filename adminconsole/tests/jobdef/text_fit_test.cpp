// The job definition windows on the screen in the toolkit's font: the job
// property sheet of each edition and direction with every page shown, and
// no toolkit criticals while a sheet opens and closes.
#include <gtest/gtest.h>

#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/replication_doc.h"
#include "text_fit.h"

namespace {

using ui::testing::CheckTextFit;
using ui::testing::Describe;
using ui::testing::FitProblem;

class JobWindowsFitTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        communication_->m_server = "hub1";
        communication_->m_schedulerConnected = TRUE;
        communication_->m_remoteVersion = 2.027;
        communication_->m_offline = TRUE;
        fake_.connected = true;
        for (const char* word : {"Windows", "Unix"}) {
            CPlatformPrefix entry;
            entry.platform = word;
            preferences_->m_PlatformPrefixes.push_back(entry);
        }
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
    }

    // Shows the sheet, every page in turn, and closes it; what did not fit.
    std::vector<FitProblem> ShowSheet(const CString& caption, const std::string& name,
                                      std::vector<std::string>* criticals) {
        std::vector<FitProblem> problems;
        ui::testing::GlibCriticalCounter counter;
        {
            CMyPropSheet sheet(caption);
            sheet.SetDocument(&doc_);
            sheet.AddPages();
            ui::testing::WhenShown(&sheet, [&] {
                for (int i = 0; i < sheet.GetPageCount(); ++i) {
                    sheet.SetActivePage(i);
                    ui::testing::RunUntil([] { return false; }, 0.05);
                    ui::testing::SaveScreenshot(&sheet, name + "-" + std::to_string(i));
                    for (auto& p : CheckTextFit(sheet.GetPage(i),
                                                name + " page \"" +
                                                    std::string(sheet.GetPage(i)->GetTitle().utf8_str()) +
                                                    "\"")) {
                        problems.push_back(p);
                    }
                }
                sheet.OnCancel();
            });
            sheet.DoModal();
        }
        ui::testing::RunUntil([] { return false; }, 0.05);
        *criticals = counter.Stop();
        return problems;
    }

    CReplicationDoc doc_;
};

TEST_F(JobWindowsFitTest, JobSheetsOfBothEditionsFitAndLogNoCriticals) {
    struct Case {
        int edition;
        int upload;
        int satellite;
        const char* caption;
        const char* name;
    };
    const Case cases[] = {
        {kEditionQMT, 1, kPlatformWindows, "Upload Properties", "fit-qmt-upload"},
        {kEditionQMT, 0, kPlatformUnix, "Download Properties", "fit-qmt-download-unix"},
        {kEditionJ5, 1, kPlatformUnix, "Upload Properties", "fit-j5-upload-unix"},
    };
    std::vector<FitProblem> problems;
    std::vector<std::string> criticals;
    for (const Case& c : cases) {
        g_consoleGlobals.appType = c.edition;
        doc_.m_is_upload = c.upload;
        doc_.m_controller_platform = kPlatformUnix;
        doc_.m_satellite_platform = c.satellite;
        std::vector<std::string> logged;
        for (auto& p : ShowSheet(c.caption, c.name, &logged)) problems.push_back(p);
        for (auto& m : logged) criticals.push_back(std::string(c.name) + ": " + m);
    }
    EXPECT_TRUE(problems.empty()) << Describe(problems);
    EXPECT_TRUE(criticals.empty()) << criticals.size() << " criticals";
}

}  // namespace
