// The console's property sheets beside the job sheets open and close
// without a toolkit critical or warning, with their pages visited or not:
// Preferences in each edition, the distribution sheet for the distribution
// and for an edge's override, and the rollback sheet of a replication job,
// of a distribution and of an edge's override. (A host's sheet, with its
// User Definition and Rules pages, needs a host: its case is with the
// host sheet's tests.)
#include <gtest/gtest.h>
#include <wx/app.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/shell/console_globals.h"
#include "distributions/doc.h"
#include "distributions/prop_sheet.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "rollbacks/dist_doc.h"
#include "rollbacks/doc.h"
#include "rollbacks/prop_sheet.h"
#include "shell/preference_prop_sheet.h"
#include "text_fit.h"

namespace {

using ui::testing::GlibCriticalCounter;

class SheetCriticals : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        const std::string j5 = dir_.file("J5");
        SetText("SOFTWARE\\Vantorix\\J5", "RootDir", j5);
        std::filesystem::create_directories(j5 + "/temp");
        std::filesystem::create_directories(dir_.file("console/preferences"));
        communication_->m_offline = TRUE;
    }

    // Opens the sheet as the console does (modal), shows each page in turn
    // when asked, cancels it, and answers the criticals and warnings the
    // toolkit printed from before the sheet was made until it was gone.
    static std::vector<std::string> OpenAndClose(
        const std::function<std::unique_ptr<ui::PropertySheet>()>& make, bool visit,
        const std::string& picture) {
        GlibCriticalCounter counter;
        {
            std::unique_ptr<ui::PropertySheet> sheet = make();
            if (sheet == nullptr) return {"the sheet could not be made"};
            ui::PropertySheet* shown = sheet.get();
            ui::testing::WhenShown(shown, [shown, visit, picture] {
                for (int i = 0; visit && i < shown->GetPageCount(); ++i) shown->SetActivePage(i);
                if (visit) ui::testing::SaveScreenshot(shown, picture);
                shown->OnCancel();
            });
            sheet->DoModal();
        }
        wxTheApp->ProcessPendingEvents();
        ui::testing::RunUntil([] { return false; }, 0.2);  // what the toolkit does after
        return counter.Stop();
    }
};

struct SheetCase {
    const char* name;
    std::function<std::unique_ptr<ui::PropertySheet>()> make;
};

TEST_F(SheetCriticals, SheetsOtherThanTheJobSheetsOpenAndCloseWithoutToolkitCriticals) {
    CDistributionDoc distribution;
    ASSERT_TRUE(distribution.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
    ConfObjPosition at;
    CConfHandleObject* edge = distribution.AllocateNewSonFromCoreHandle("e1", &at);
    ASSERT_NE(edge, nullptr);

    CRollBackDoc rollback;
    CRollBackDistributionDoc distributionRollback;
    ConfObjPosition rollbackAt;
    CConfHandleObject* rollbackEdge =
        distributionRollback.AllocateNewSonFromEdgeHandle("e1", &rollbackAt);
    ASSERT_NE(rollbackEdge, nullptr);
    distributionRollback.SetCurrentSon(rollbackEdge, rollbackAt);

    auto preferences = [](int edition) {
        return [edition]() -> std::unique_ptr<ui::PropertySheet> {
            g_consoleGlobals.appType = edition;
            return std::make_unique<CPreferencePropSheet>("Preferences", nullptr, 0);
        };
    };
    auto distributionSheet = [&](bool override) {
        return [&distribution, edge, at, override]() -> std::unique_ptr<ui::PropertySheet> {
            g_consoleGlobals.appType = kEditionJ5;
            distribution.m_edge_mode = override ? 1 : 0;
            if (override) distribution.SetCurrentEdge(edge, at);
            auto sheet = std::make_unique<CDistributionPropSheet>(
                override ? "Edges Override - e1" : "Distribution Job Definition");
            sheet->m_edge_mode = override ? 1 : 0;
            if (!sheet->InitializeProperties(150, &distribution)) return nullptr;
            sheet->AddPages();
            return sheet;
        };
    };
    auto rollbackSheet = [&](RollbackSheetMode mode) {
        return [&, mode]() -> std::unique_ptr<ui::PropertySheet> {
            g_consoleGlobals.appType = kEditionJ5;
            auto sheet =
                std::make_unique<CRollbackPropertySheet>("Rollback Properties", nullptr, 0);
            if (mode == RollbackSheetMode::Replication) {
                sheet->SetReplicationDocument(&rollback);
            } else {
                distributionRollback.m_editing_override = mode == RollbackSheetMode::Override;
                sheet->SetDistributionDocument(&distributionRollback);
            }
            sheet->SetPageDocuments();
            sheet->AddPages();
            return sheet;
        };
    };
    const SheetCase cases[] = {
        {"preferences-qmt", preferences(kEditionQMT)},
        {"preferences-j5", preferences(kEditionJ5)},
        {"distribution-sheet", distributionSheet(false)},
        {"distribution-override-sheet", distributionSheet(true)},
        {"rollback-sheet-replication", rollbackSheet(RollbackSheetMode::Replication)},
        {"rollback-sheet-distribution", rollbackSheet(RollbackSheetMode::Distribution)},
        {"rollback-sheet-override", rollbackSheet(RollbackSheetMode::Override)},
    };
    for (const SheetCase& c : cases) {
        for (bool visit : {false, true}) {
            const std::vector<std::string> criticals =
                OpenAndClose(c.make, visit, std::string("criticals-") + c.name);
            EXPECT_TRUE(criticals.empty())
                << c.name << (visit ? " with its pages visited" : "") << ": " << criticals.size()
                << " criticals, the first: " << criticals.front();
        }
    }
}

}  // namespace
