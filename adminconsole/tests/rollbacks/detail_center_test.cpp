// The distribution rollback details window against a real controller on
// loopback: a distribution with rollback recording runs to two edges, its
// rollback is defined in the rollback dialog and submitted, and the window,
// opened by its details thread as a listed job's window is, follows the
// rollback job to its end while its edge rollbacks (jobs of their own in the
// rollback's job group) appear in the sons grid and complete; a Delete, a
// Hold and a Continue sent from the window to a son reach the scheduler. In
// the QMT console the sons grid's footers read each under its own column.
#include <wx/app.h>
#include <wx/grid.h>

#include <algorithm>
#include <chrono>

#include "controls/data_grid.h"
#include "core/shell/console_globals.h"
#include "joblists/detail_panels.h"
#include "joblists/new_detail.h"
#include "rollback_road_fixture.h"
#include "rollbacks/detail_dist.h"
#include "shell/thread_list.h"
#include "text_fit.h"
#include "ui/window_thread.h"

namespace {

using namespace rollbackroad;
using ui::testing::RunUntil;

constexpr int kRunning = 2;  // scheduler states
constexpr int kCompleted = 3;
constexpr int kHeld = 8;
// The scheduler's own states of a job asked to hold while it runs, and of
// a held job.
constexpr char kCenterHoldRequest[] = "250";
constexpr char kCenterHolding[] = "300";
constexpr int kEdgeRollbackJob = 512;  // application type of an edge rollback

class MessageSink : public wxEvtHandler {
  public:
    MessageSink() {
        Bind(ui::EVT_CONSOLE_MESSAGE,
             [this](ui::MessageEvent& event) { received.push_back(event.GetThreadMessage()); });
    }
    std::vector<ui::ThreadMessage> received;
};

struct Son {
    std::string id;
    std::string edge;
    int state;
    int applicationType;
};

class RollbackDetailCenterTest : public RollbackRoadTest {
  protected:
    RollbackDetailCenterTest() : RollbackRoadTest("vxrbd") {}

    // The details window of the rollback as the job list opens it: its
    // thread, started for a job of kind 128 (a distribution rollback).
    CRollbackDetailDist* OpenDetails(const std::string& rollback) {
        StartNewDetail(CString::FromUTF8(rollback.c_str()), 0, 128, 0, ui::WindowRef(&owner_),
                       &threads_);
        EXPECT_EQ(threads_.size(), 1u);
        if (threads_.empty()) return nullptr;
        record_ = threads_.front();
        thread_ = std::dynamic_pointer_cast<CNewDetail>(record_->handle);
        if (thread_ == nullptr) return nullptr;
        EXPECT_TRUE(
            RunUntil([&] { return thread_->IsFinished() || thread_->GetDialog() != nullptr; }, 30));
        EXPECT_EQ(thread_->GetDialogType(), kDetailDialogRollback);
        return dynamic_cast<CRollbackDetailDist*>(thread_->GetDialog());
    }
    void CloseDetails() {
        if (record_ == nullptr || record_->finished != 0) return;
        ASSERT_TRUE(ui::PostThreadMessage(
            record_->threadId,
            {ID_THREAD_TERMINATE_REQUEST, 1, reinterpret_cast<intptr_t>(&owner_)}));
        EXPECT_TRUE(RunUntil([&] { return record_->finished != 0; }, 30));
    }
    void TearDown() override {
        if (!IsSkipped()) CloseDetails();
        RollbackRoadTest::TearDown();
    }

    // Refreshes both halves once a second, inside the window's thread, until
    // the condition holds or the window has gone (the window's own timer is
    // slower than the test wants).
    bool Follow(CRollbackDetailDist* dialog, const std::function<bool()>& done) {
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        return RunUntil(
                   [&] {
                       if (thread_->IsFinished()) return true;
                       if (done()) return true;
                       const auto now = std::chrono::steady_clock::now();
                       if (now - last >= std::chrono::seconds(1)) {
                           last = now;
                           ui::DispatchInThread(dialog, [&] { dialog->OnRefresh(); });
                       }
                       return false;
                   },
                   120) &&
               !thread_->IsFinished();
    }
    static std::vector<Son> Sons(CRollbackDetailDist* dialog) {
        std::vector<Son> sons;
        DataSet& rows = dialog->GetGrid()->GetDataSet();
        for (int row = 0; row < rows.RecordCount(); ++row) {
            const auto* son = static_cast<const CQueryDoc*>(rows.RowDataAt(row));
            if (son == nullptr) continue;
            sons.push_back({son->m_jobId.utf8_str().data(), son->m_remote.utf8_str().data(),
                            son->m_state, son->m_applicationType});
        }
        return sons;
    }
    static std::string Shown(const std::vector<Son>& sons) {
        std::string shown;
        for (const Son& son : sons)
            shown += son.id + " " + son.edge + " state " + std::to_string(son.state) + " type " +
                     std::to_string(son.applicationType) + "\n";
        return shown;
    }

    // A distribution to the two edges, run and recorded, and its rollback
    // defined in the rollback dialog and submitted: the distribution's id and
    // the rollback's.
    std::pair<std::string, std::string> SubmitRollback(const std::string& target,
                                                       const std::string& recordings) {
        const std::string id = Distribute(kEdges, target, recordings, {});
        EXPECT_FALSE(id.empty());
        if (id.empty() || !Ended(id)) {
            ADD_FAILURE() << Facts(id);
            return {};
        }
        EXPECT_EQ(ExitCode(id), "3") << Record(id);
        for (const std::string& edge : kEdges) {
            RecordRun(ArchiveDir(id) + "/" + edge + ".cf", edge, target, recordings, id);
            if (HasFatalFailure()) return {};
        }
        HandToTheUser({target, recordings});
        RunJobWindow(ROLLBACK_DISTRIBUTION_SUBMIT, id,
                     [&](CRollBackSubmitDlg& dialog) { return Submit(dialog); });
        EXPECT_FALSE(submitted_.empty()) << Messages(hook_);
        return {id, submitted_};
    }
    // The rollback reloader waits until the gate opens, so the edge
    // rollbacks stay running meanwhile.
    void GateTheReloader(const std::string& gate) {
        const std::string script = files_.file("gated-restorer");
        vxtest::write_file(script, "#!/bin/sh\nwhile [ ! -e '" + gate +
                                       "' ]; do sleep 0.1; done\nexec '" + RESTORER + "' \"$@\"\n");
        fs::permissions(script, fs::perms(0755));
        for (const std::string& common : {install.path("common"), install.path("J5") + "/common"}) {
            fs::remove(common + "/restorer");
            fs::create_symlink(script, common + "/restorer");
        }
    }
    // Selects the son alone and sends the command to it; its question, when
    // it asks one, is answered yes.
    void SendToSon(CRollbackDetailDist* dialog, const std::string& son, int command,
                   const std::string& question = {}) {
        const size_t shownBefore = hook_.messagesShown().size();
        if (!question.empty()) hook_.AnswerMessageBox(IDYES);
        ui::DispatchInThread(dialog, [&] {
            DataSet& rows = dialog->GetGrid()->GetDataSet();
            rows.ClearSelection();
            for (int row = 0; row < rows.RecordCount(); ++row) {
                const auto* record = static_cast<const CQueryDoc*>(rows.RowDataAt(row));
                if (record == nullptr || record->m_jobId != CString::FromUTF8(son.c_str()))
                    continue;
                rows.SetSelected(row, true);
                rows.SetFocusedRow(row);
            }
            wxCommandEvent event(wxEVT_MENU, command);
            dialog->ProcessWindowEvent(event);
        });
        ASSERT_EQ(hook_.messagesShown().size(), shownBefore + (question.empty() ? 0 : 1))
            << Messages(hook_);
        if (!question.empty()) {
            EXPECT_EQ(hook_.messagesShown().back().text, CString::FromUTF8(question.c_str()));
        }
    }
    // The scheduler's state of a job, from its record.
    std::string CenterState(const std::string& job) const {
        for (const char* suffix : {".active", ".archive", ".submit"}) {
            const std::string file = sched_root.private_file(job + suffix);
            if (fs::exists(file)) return CfValue(vxtest::read_file(file), "State");
        }
        return "";
    }

    const Strings kEdges = {"localhost", "127.0.0.1"};
    MessageSink owner_;
    ThreadList threads_;
    std::shared_ptr<CThreadInfo> record_;
    std::shared_ptr<CNewDetail> thread_;
};

TEST_F(RollbackDetailCenterTest, FollowsADistributionRollbackAndItsEdgesAndDeletesOne) {
    const Strings& edges = kEdges;
    const std::string target = files_.file("shop");
    const std::string recordings = files_.file("rec");
    const auto [id, rollback] = SubmitRollback(target, recordings);
    ASSERT_FALSE(rollback.empty());

    // The window opens on the submitted rollback and follows it to its end.
    CRollbackDetailDist* dialog = OpenDetails(rollback);
    ASSERT_NE(dialog, nullptr) << Messages(hook_);
    EXPECT_EQ(dialog->GetTitle(),
              CString::FromUTF8(
                  ("Rollback Job [" + rollback + "] : of Distribution Job [" + id + "]").c_str()));
    ASSERT_TRUE(Follow(dialog,
                       [&] {
                           const CRollbackDistDetailDoc* father = dialog->GetDocument();
                           return father != nullptr && father->m_state == kCompleted;
                       }))
        << "the father never showed completed\n"
        << Messages(hook_) << Facts(rollback);
    EXPECT_EQ(GetShownText(dialog->GetDlgItem(IDC_RD_STATE)), "Completed");
    EXPECT_EQ(dialog->GetDocument()->m_distributionJobId, CString::FromUTF8(id.c_str()));
    // The rollback's own counts of its edges, kept by its coordinator.
    EXPECT_EQ(GetShownText(dialog->GetDlgItem(IDC_RD_STAGE)), "End");
    for (const auto& [field, shown] : std::vector<std::pair<int, CString>>{{IDC_RD_TOTAL, "2"},
                                                                           {IDC_RD_COMPLETED, "2"},
                                                                           {IDC_RD_RUNNING, "0"},
                                                                           {IDC_RD_FAILED, "0"},
                                                                           {IDC_RD_ABORTED, "0"}})
        EXPECT_EQ(GetShownText(dialog->GetDlgItem(field)), shown) << field;
    EXPECT_EQ(vxtest::read_file(target + "/localhost.txt"), "before");
    EXPECT_EQ(vxtest::read_file(target + "/127.0.0.1.txt"), "before");

    // Its edge rollbacks are listed, one per edge, until both complete.
    ASSERT_TRUE(Follow(dialog,
                       [&] {
                           const std::vector<Son> sons = Sons(dialog);
                           return sons.size() == edges.size() &&
                                  std::all_of(sons.begin(), sons.end(), [](const Son& son) {
                                      return son.state == kCompleted;
                                  });
                       }))
        << "the edge rollbacks never showed completed:\n"
        << Shown(Sons(dialog)) << Messages(hook_) << Facts(rollback);
    std::vector<Son> sons = Sons(dialog);
    Strings sonEdges;
    for (const Son& son : sons) {
        EXPECT_EQ(son.applicationType, kEdgeRollbackJob) << son.id;
        EXPECT_TRUE(fs::exists(ArchiveDir(son.id))) << son.id;
        sonEdges.push_back(son.edge);
    }
    std::sort(sonEdges.begin(), sonEdges.end());
    EXPECT_EQ(sonEdges, (Strings{"127.0.0.1", "localhost"}));
    ui::testing::SaveScreenshot(dialog, "rollback_detail_dist_center");

    // Delete on one finished son: asked once, sent, gone from the
    // scheduler's archive and then from the list; the other stays.
    const Son deleted = sons.front();
    ui::DispatchInThread(dialog, [&] {
        DataSet& rows = dialog->GetGrid()->GetDataSet();
        rows.ClearSelection();
        rows.SetSelected(0, true);
        rows.SetFocusedRow(0);
    });
    const size_t shownBefore = hook_.messagesShown().size();
    hook_.AnswerMessageBox(IDYES);
    ui::DispatchInThread(dialog, [&] {
        wxCommandEvent command(wxEVT_MENU, ID_SON_DELETE);
        dialog->ProcessWindowEvent(command);
    });
    ASSERT_EQ(hook_.messagesShown().size(), shownBefore + 1) << Messages(hook_);
    EXPECT_EQ(hook_.messagesShown().back().text,
              CString::FromUTF8(("Delete job [" + deleted.id + "]?").c_str()));
    EXPECT_TRUE(vxtest::eventually(
        [&] {
            return !fs::exists(ArchiveDir(deleted.id)) &&
                   !fs::exists(sched_root.private_file(deleted.id + ".archive"));
        },
        30000))
        << "the delete never reached the scheduler\n"
        << Messages(hook_) << Facts(deleted.id, false);
    EXPECT_TRUE(Follow(dialog,
                       [&] {
                           const std::vector<Son> left = Sons(dialog);
                           return left.size() == 1 && left.front().id == sons.back().id;
                       }))
        << "the deleted son stayed listed:\n"
        << Shown(Sons(dialog));
    EXPECT_TRUE(fs::exists(ArchiveDir(sons.back().id))) << "the other son is kept";
}

// Hold and Continue from the window on an edge rollback that is still
// running (its reloader waits behind a gate): the hold reaches the
// scheduler as a hold request, the run ends once the gate opens and the son
// waits held; continued, it leaves the hold and the rollback ends.
TEST_F(RollbackDetailCenterTest, HoldsAndContinuesARunningEdgeRollback) {
    const std::string gate = files_.file("gate");
    GateTheReloader(gate);
    const std::string target = files_.file("shop");
    const std::string recordings = files_.file("rec");
    const auto [id, rollback] = SubmitRollback(target, recordings);
    ASSERT_FALSE(rollback.empty());
    CRollbackDetailDist* dialog = OpenDetails(rollback);
    ASSERT_NE(dialog, nullptr) << Messages(hook_);

    std::string held;
    ASSERT_TRUE(Follow(dialog,
                       [&] {
                           for (const Son& son : Sons(dialog))
                               if (son.state == kRunning) held = son.id;
                           return !held.empty();
                       }))
        << "no edge rollback showed running:\n"
        << Shown(Sons(dialog)) << Facts(rollback);
    SendToSon(dialog, held, ID_SON_HOLD_INDEFINITELY);
    EXPECT_TRUE(vxtest::eventually([&] { return CenterState(held) == kCenterHoldRequest; }, 30000))
        << "the hold never reached the scheduler: " << CenterState(held) << "\n"
        << Messages(hook_) << Facts(held, false);

    vxtest::write_file(gate, "");
    ASSERT_TRUE(Follow(dialog,
                       [&] {
                           for (const Son& son : Sons(dialog))
                               if (son.id == held) return son.state == kHeld;
                           return false;
                       }))
        << "the son never showed held:\n"
        << Shown(Sons(dialog)) << CenterState(held);
    ASSERT_TRUE(vxtest::eventually([&] { return CenterState(held) == kCenterHolding; }, 30000))
        << "the son's run ended, but it is not held: " << CenterState(held);
    SendToSon(dialog, held, ID_SON_CONTINUE, "Continue job [" + held + "]?");
    EXPECT_TRUE(vxtest::eventually([&] { return CenterState(held) != kCenterHolding; }, 30000))
        << "the continue never reached the scheduler\n"
        << Messages(hook_) << Facts(held, false);
    EXPECT_TRUE(Follow(dialog,
                       [&] {
                           const CRollbackDistDetailDoc* father = dialog->GetDocument();
                           const std::vector<Son> sons = Sons(dialog);
                           return father != nullptr && father->m_state == kCompleted &&
                                  sons.size() == kEdges.size() &&
                                  std::all_of(sons.begin(), sons.end(), [](const Son& son) {
                                      return son.state == kCompleted;
                                  });
                       }))
        << "the rollback and its edges never completed after the continue:\n"
        << Shown(Sons(dialog)) << Messages(hook_) << Facts(rollback);
    EXPECT_EQ(vxtest::read_file(target + "/localhost.txt"), "before");
    EXPECT_EQ(vxtest::read_file(target + "/127.0.0.1.txt"), "before");
}

// The QMT console's window over a finished rollback: the Submit Time and
// End Time footers ("Last: " and the latest time) read each under its own
// column, whole, at the window's first size; with a column widened past the
// grid's width and the grid scrolled to its right end, the footers follow
// their columns.
TEST_F(RollbackDetailCenterTest, TheFootersOfAQmtRollbackReadEachUnderItsColumn) {
    const auto [id, rollback] = SubmitRollback(files_.file("shop"), files_.file("rec"));
    ASSERT_FALSE(rollback.empty());
    g_consoleGlobals.appType = kEditionQMT;
    CRollbackDetailDist* dialog = OpenDetails(rollback);
    ASSERT_NE(dialog, nullptr) << Messages(hook_);
    ASSERT_TRUE(Follow(dialog,
                       [&] {
                           const std::vector<Son> sons = Sons(dialog);
                           return sons.size() == kEdges.size() &&
                                  std::all_of(sons.begin(), sons.end(), [](const Son& son) {
                                      return son.state == kCompleted;
                                  });
                       }))
        << Shown(Sons(dialog)) << Messages(hook_) << Facts(rollback);
    CdxDBGrid* grid = dialog->GetGrid();
    ASSERT_NE(grid, nullptr);
    ui::DispatchInThread(dialog, [&] { dialog->GetRefreshTimer().Stop(); });
    RunUntil([] { return false; }, 0.5);  // the last answer shown

    std::vector<std::pair<std::string, std::string>> footers;
    std::vector<std::string> problems;
    ui::DispatchInThread(dialog,
                         [&] { problems = ui::testing::GridFooterProblems(*grid, &footers); });
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    ASSERT_EQ(footers.size(), 3u) << testing::PrintToString(footers);
    EXPECT_EQ(footers[0], (std::pair<std::string, std::string>{"Job ID", "2 Jobs"}));
    EXPECT_EQ(footers[1].first, "Submit Time");
    EXPECT_EQ(footers[2].first, "End Time");
    for (const auto& footer : {footers[1], footers[2]})
        EXPECT_EQ(footer.second.rfind("Last: ", 0), 0u) << footer.second;
    ui::testing::SaveScreenshot(dialog, "rollback_detail_qmt_footers");

    // The completion message widened as a person drags its border, then the
    // grid scrolled to its last column.
    ui::DispatchInThread(dialog, [&] {
        wxGrid* cells = grid->GetGridWindow();
        const int message = 3;
        ASSERT_EQ(cells->GetColLabelValue(message), "Completion Message");
        cells->SetColSize(message, cells->GetColSize(message) + 400);
        wxGridSizeEvent dragged(cells->GetId(), wxEVT_GRID_COL_SIZE, cells, message);
        cells->ProcessWindowEvent(dragged);
        cells->MakeCellVisible(0, cells->GetNumberCols() - 1);
    });
    RunUntil([] { return false; }, 0.3);
    footers.clear();
    ui::DispatchInThread(dialog, [&] {
        EXPECT_GT(grid->GetGridWindow()->CalcUnscrolledPosition(wxPoint(0, 0)).x, 0)
            << "the grid did not scroll";
        problems = ui::testing::GridFooterProblems(*grid, &footers);
    });
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    EXPECT_EQ(footers.size(), 3u) << testing::PrintToString(footers);
    ui::testing::SaveScreenshot(dialog, "rollback_detail_qmt_footers_scrolled");
}

}  // namespace
