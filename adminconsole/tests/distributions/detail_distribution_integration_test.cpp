// The distribution details window against a real controller on loopback:
// the connection server over TLS, the scheduler's daemons, the
// distribution coordinator of the build and a fixture in the job engine's
// place. A distribution of two edges, one of which waits for the test, is
// watched until it completes: the father's fields follow it, and its edge
// jobs appear in the list, are merged on later answers and complete. The
// controller runs its jobs as a user of the test's own, so the test needs
// root.
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distribution_console_road.h"
#include "distribution_job.h"
#include "distributions/detail_distribution_dlg.h"
#include "distributions/edge_list.h"
#include "gui_test.h"
#include "joblists/detail_panels.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "ui/testing/modal_hook.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunning = 2;
constexpr int kCompleted = 3;

class DistributionDetailsRoad : public consoletest::DistributionConsoleRoad {
  protected:
    DistributionDetailsRoad() : DistributionConsoleRoad("vxddw") {}

    void TearDown() override {
        if (IsSkipped()) return;
        if (dialog_ != nullptr) {
            dialog_->CleanUp();
            dialog_->Destroy();
            ui::testing::RunUntil([] { return false; }, 0.2);
        }
        for (const std::string& edge : edgeIds_) ReleaseEdge(edge);
        EndRoad();
    }

    // The core job with the user's logon to the edges, whose satellite is
    // this controller's connection server.
    std::string CoreJob() {
        return hubtest::core_job(
            "[Replication]\nTarget dir=/shop/data\n[ID]\nReplication Name=core\n\xFF", user.name(),
            hubtest::TestUser::kPassword, server->port());
    }
    std::string Distribute(const std::vector<std::string>& edges) {
        const std::string dir = files_.file("submit");
        fs::create_directories(dir);
        vxtest::write_file(dir + "/job.cf",
                           "[Submit Information]\n" +
                               hubtest::cf_lines("Distribution list", edges) +
                               "Distribution type=1\n"
                               // The quick edge completes without waiting for the other.
                               "Stop Jobs Before Complete=FALSE\n"
                               "[Id]\nDistribution name=shops\n"
                               "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n"
                               "[Recovery]\nNumber of Retries=0\n\xFF");
        vxtest::write_file(dir + "/core.cf", CoreJob());
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_sprd_submit(session_, dir.c_str(), id, nullptr), 1)
            << err_get_error_msg();
        return id;
    }

    void Open(const std::string& id) {
        dialog_ = new CDetailDistributionDlg;
        dialog_->SetJobId(CString::FromUTF8(id));
        dialog_->SetApplicationType(2);
        ASSERT_TRUE(dialog_->OpenWindow());
    }
    // Refreshes until `done`; the window's own timer would take seconds.
    bool Follow(const std::function<bool()>& done, double seconds = 90) {
        return ui::testing::RunUntil(
            [&] {
                if (done()) return true;
                dialog_->OnRefresh();
                return false;
            },
            seconds);
    }
    // The edges the list shows: host to record.
    std::map<std::string, CQueryDoc*> Rows() {
        std::map<std::string, CQueryDoc*> rows;
        CEdgeListRows* list = dialog_->GetEdgeRows();
        for (int row = 0; list != nullptr && row < list->GetRowCount(); ++row) {
            if (CQueryDoc* record = list->GetRecord(row)) {
                rows[CStringToUTF8(record->m_remote).c_str()] = record;
            }
        }
        return rows;
    }
    // The list's Name cell of each edge: host to text.
    std::map<std::string, std::string> NameCells() {
        std::map<std::string, std::string> names;
        wxListCtrl* list = dialog_->GetEdgeList();
        CEdgeListRows* rows = dialog_->GetEdgeRows();
        int column = -1;
        for (int at = 0; at < list->GetColumnCount(); ++at) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(at, item);
            if (item.GetText() == "Name") column = at;
        }
        if (column < 0 || rows == nullptr) return names;
        for (int row = 0; row < rows->GetRowCount(); ++row) {
            if (CQueryDoc* record = rows->GetRecord(row)) {
                names[CStringToUTF8(record->m_remote).c_str()] =
                    list->GetItemText(row, column).utf8_str().data();
            }
        }
        return names;
    }
    int StateOf(const std::string& host) {
        auto rows = Rows();
        auto found = rows.find(host);
        return found == rows.end() ? -1 : found->second->m_state;
    }
    std::string Facts() {
        std::string facts = "father: ";
        if (CDetailDistributionDoc* doc = dialog_->GetDocument()) {
            facts += CStringToUTF8(doc->m_stateText).c_str();
            facts += " / ";
            facts += CStringToUTF8(doc->m_stageText).c_str();
        }
        facts += "; edges:";
        for (const auto& [host, record] : Rows()) {
            facts += " " + host + "=" + std::to_string(record->m_state);
        }
        for (const auto& message : hook_.messagesShown()) {
            facts += "\nbox: ";
            facts += message.text.utf8_str().data();
        }
        return facts;
    }

    CDetailDistributionDlg* dialog_ = nullptr;
    std::vector<std::string> edgeIds_;
    ui::ModalHook hook_;  // a box never waits for a person
};

TEST_F(DistributionDetailsRoad, TheWindowFollowsADistributionAndItsEdgesUntilItCompletes) {
    const std::string id = Distribute({"gated-east", "west"});
    ASSERT_FALSE(id.empty());
    Open(id);
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_ID)), CString::FromUTF8(id));
    EXPECT_TRUE(dialog_->GetTitle().Contains("shops")) << dialog_->GetTitle();

    // The quick edge completes while the gated one runs: both are listed
    // with their own job ids, and the father counts them and the files the
    // edges report (4 each, the gated edge's not yet transferred).
    ASSERT_TRUE(Follow([&] {
        CDetailDistributionDoc* doc = dialog_->GetDocument();
        return StateOf("west") == kCompleted && StateOf("gated-east") == kRunning &&
               doc->m_totalEdges == 2 && doc->m_completedEdges == 1 && doc->m_runningEdges == 1 &&
               doc->m_unicastTransferProgress == 50;
    })) << Facts();
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_UC_PERCENT)), "50%");
    CDetailDistributionDoc* father = dialog_->GetDocument();
    EXPECT_EQ(father->m_state, kRunning);
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_STAGE)), "Transfer");
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_STATE)), father->m_stateText);
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_TOTAL)), "2");
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_RUNNING)), "1");
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u) << Facts();
    std::set<int> numbers;
    for (const auto& [host, record] : rows) {
        edgeIds_.push_back(CStringToUTF8(record->m_jobId).c_str());
        numbers.insert(record->m_jobNumber);
        EXPECT_EQ(record->m_fatherId, CString::FromUTF8(id)) << host;
    }
    EXPECT_EQ(numbers.size(), 2u);
    EXPECT_EQ(ui::testing::UndrawnListRows(dialog_->GetEdgeList()), std::vector<long>{});
    ui::testing::SaveScreenshot(dialog_, "distribution_details_road_running");

    // Later answers merge into the same rows: the running edge's record is
    // re-read in place, the completed one stays as it is.
    CQueryDoc* running = rows["gated-east"];
    CQueryDoc* completed = rows["west"];
    const int refreshes = dialog_->GetRefreshCount();
    ASSERT_TRUE(Follow([&] { return dialog_->GetRefreshCount() >= refreshes + 3; }));
    EXPECT_EQ(Rows()["gated-east"], running);
    EXPECT_EQ(Rows()["west"], completed);

    // Released, the gated edge completes and so does the distribution.
    const std::string gated = CStringToUTF8(running->m_jobId).c_str();
    ASSERT_TRUE(fs::exists(active_dir(gated))) << gated;
    vxtest::write_file(active_dir(gated) + "/release", "");
    ASSERT_TRUE(Follow([&] {
        CDetailDistributionDoc* doc = dialog_->GetDocument();
        return doc != nullptr && doc->m_state == kCompleted && StateOf("gated-east") == kCompleted;
    })) << Facts();
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(dialog_->GetDocument()->m_completedEdges, 2) << Facts();
    EXPECT_EQ(dialog_->GetDocument()->m_runningEdges, 0);
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_COMPLETED)), "2");
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_STAGE)), "End");
    // Every file of both edges transferred, both by unicast, each edge
    // listed under its own name.
    ASSERT_TRUE(Follow([&] { return dialog_->GetDocument()->m_unicastTransferProgress == 100; }))
        << "progress " << dialog_->GetDocument()->m_unicastTransferProgress;
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_UC_PERCENT)), "100%");
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_UC_EDGES)), "2");
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_MC_EDGES)), "0");
    EXPECT_EQ(NameCells(), (std::map<std::string, std::string>{{"gated-east", "shops - gated-east"},
                                                               {"west", "shops - west"}}));
    EXPECT_EQ(Rows()["gated-east"], running);
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_DD_STATE)), dialog_->GetDocument()->m_stateText);
    ui::testing::SaveScreenshot(dialog_, "distribution_details_road_completed");
}

}  // namespace
