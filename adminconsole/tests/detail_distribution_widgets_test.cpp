// The distribution details window on the screen, without a center: its
// template, the father's fields and bars, the scheduled collapse and the
// close with its query threads still running.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/toolbar.h>

#include <string>
#include <utility>
#include <vector>

#include "cf_text.h"
#include "core/console_globals.h"
#include "gui_test.h"
#include "keytables.h"
#include "plantables.h"
#include "shell/detail_distribution_dlg.h"
#include "shell/detail_panels.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::RunUntil;

// Opens a fresh window for each test. Tests fill the document by hand and then call the display
// methods themselves, so what they check does not depend on a reply arriving.
class DistributionDetailsTest : public GuiTest {
  protected:
    // The job id has to be set before OpenWindow, since the window's title and id field are
    // checked against it right after opening. The console globals are set up before the dialog is
    // constructed.
    void SetUp() override {
        GuiTest::SetUp();
        InitConsoleGlobals();  // no connection: every query request is dropped
        dialog = new CDetailDistributionDlg;
        dialog->SetJobId("00077");
        dialog->SetApplicationType(2);
        ASSERT_TRUE(dialog->OpenWindow());
    }
    void TearDown() override {
        // Null when SetUp ended before the dialog was made. Destroy may put off the deletion of a
        // top level window, so pending events are processed before the next test starts.
        if (dialog != nullptr) dialog->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    CString Shown(int id) const { return GetShownText(dialog->GetDlgItem(id)); }
    CString BarText(int id) const { return dialog->GetBar(id)->GetText(); }
    bool IsBold(int id) const {
        return dialog->GetDlgItem(id)->GetFont().GetWeight() == wxFONTWEIGHT_BOLD;
    }
    // A running multicast distribution of two edges.
    void FillRunning(CDetailDistributionDoc& doc) {
        // The numbers are chosen to give round results: 5 of 10 multicast files shows as 50%, and
        // the unicast progress is already a percentage, 40. Nothing reaches the screen until
        // DisplayFatherData is called.
        doc.m_state = 2;
        doc.m_stateText = "Running";
        doc.m_stageText = "Transfer";
        doc.m_sourceDirectory = "/srv/share";
        doc.m_totalEdges = 2;
        doc.m_runningEdges = 2;
        doc.m_multicastEdges = 2;
        doc.m_distributionType = 0;
        doc.m_multicastEngine = "mcast-1";
        doc.m_filesInMulticast = 10;
        doc.m_multicastFilesProgress = 5;
        doc.m_totalMulticastBytes = "2048";
        doc.m_multicastBytesProgress = "512";
        doc.m_unicastTransferProgress = 40;
        // Two bits set, which the reports box shows as two entries.
        doc.m_existingReports = 0x3;
        doc.m_exitMessage = "line one\nline two";
    }
    // A raw pointer: the window is ended through Destroy in TearDown, never with delete.
    CDetailDistributionDlg* dialog = nullptr;
};

// An edge answer: (job id, name) pairs, every one changed.
class EdgeAnswerFake {
  public:
    // Both buffers of every edge are built up front, because the reader hands out pointers into
    // them. The edge's name goes into the job buffer, its id into the scheduler buffer as well as
    // into the answer itself.
    explicit EdgeAnswerFake(std::vector<std::pair<std::string, std::string>> edges)
        : edges_(std::move(edges)) {
        for (const auto& [id, name] : edges_) {
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            scheduler.text(10203, id).number(10708, 64).number(10103, 2);
            actest::CfText job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
            job.text(502, name);
            buffers_.push_back({job.str(), scheduler.str()});
        }
    }
    // Starts again at the first edge and returns a callable that fills in one edge per call, then
    // returns false once the edges run out. It captures this, so the fake must outlive the reader,
    // and a second Reader call rewinds the first one too.
    EdgeAnswer Reader() {
        next_ = 0;
        return [this](EdgeAnswerJob* job) {
            if (next_ >= edges_.size()) return false;
            job->id = CString::FromUTF8(edges_[next_].first.c_str());
            // The pointer stays valid as long as buffers_ is left alone, which holds after the
            // constructor.
            job->jobBuffer = buffers_[next_].first.c_str();
            job->schedulerBuffer = buffers_[next_].second.c_str();
            job->changed = true;
            ++next_;
            return true;
        };
    }

  private:
    std::vector<std::pair<std::string, std::string>> edges_;
    // Job text first, scheduler text second, at the same index as the edge in edges_.
    std::vector<std::pair<std::string, std::string>> buffers_;
    size_t next_ = 0;
};

// Covers the window's first moments: the template texts are checked before any event is run, then
// the event loop turns until the first answer releases the window.
TEST_F(DistributionDetailsTest, StartsAsTheTemplateAndIsReleasedByTheFirstEdgeAnswer) {
    EXPECT_EQ(dialog->GetTitle(), "Details of Distribution: 00077  ");
    EXPECT_EQ(Shown(IDC_DD_ID), "00077");
    for (int id : {IDC_DD_LABEL_ID, IDC_DD_LABEL_SCHEDULE_TYPE, IDC_DD_LABEL_UC_EDGES, IDC_DD_EDGES,
                   IDC_DD_REPORTS_GROUP}) {
        EXPECT_TRUE(IsBold(id)) << id;
    }
    EXPECT_FALSE(IsBold(IDC_DD_ID));
    EXPECT_EQ(BarText(IDC_DD_UC_BAR), "UC Files: % of Transferred Files");
    EXPECT_EQ(BarText(IDC_DD_MC_BYTES_BAR), "MC Bytes: N.A.");
    EXPECT_EQ(BarText(IDC_DD_MC_PACKING_BAR), "MC Packing: N.A.");
    EXPECT_EQ(Shown(IDC_DD_MC_FILES_PERCENT), "0%");
    EXPECT_NE(dynamic_cast<wxListCtrl*>(dialog->GetDlgItem(IDC_DD_EDGE_LIST)), nullptr);
    // The stage bars' ids must stay consecutive, as the loop visits each number from the first to
    // the last.
    for (int id = IDC_DD_STAGE_BAR_FIRST; id <= IDC_DD_STAGE_BAR_LAST; ++id) {
        EXPECT_NE(dialog->GetBar(id), nullptr) << id;
    }
    // The window is disabled while the busy label is up; it is enabled again only after the edge
    // data has counted as received.
    EXPECT_FALSE(dialog->IsEnabled());
    // Disconnected, the sons request comes back without an answer; that
    // counts as the first edge data and the busy bar lets the window go.
    EXPECT_TRUE(RunUntil([&] { return dialog->HasEdgeData(); }));
    EXPECT_TRUE(RunUntil([&] { return dialog->IsEnabled(); }));
    EXPECT_FALSE(dialog->GetDlgItem(IDC_DD_BUSY_LABEL)->IsShown());
    EXPECT_TRUE(dialog->MaySendSonsQuery());  // refreshing resumes once connected
}

TEST_F(DistributionDetailsTest, ShowsTheFatherAndKeepsMulticastBarsWithoutFiles) {
    CDetailDistributionDoc& doc = *dialog->GetDocument();
    FillRunning(doc);
    // With no files in multicast there is no total to take a percentage of, so the bar has to say
    // N.A. and the percentage stay at 0%, although the progress field still holds 5.
    doc.m_filesInMulticast = 0;
    dialog->DisplayFatherData();
    EXPECT_EQ(BarText(IDC_DD_MC_FILES_BAR), "MC Files: N.A.");
    EXPECT_EQ(Shown(IDC_DD_MC_FILES_PERCENT), "0%");

    doc.m_filesInMulticast = 10;
    dialog->DisplayFatherData();
    EXPECT_EQ(Shown(IDC_DD_STATE), "Running");
    EXPECT_EQ(Shown(IDC_DD_SOURCE), "/srv/share");
    EXPECT_EQ(Shown(IDC_DD_TOTAL), "2");
    EXPECT_EQ(Shown(IDC_DD_ENGINE), "MC: mcast-1");
    EXPECT_EQ(BarText(IDC_DD_MC_FILES_BAR), "MC Files: Total 5 files out of 10");
    EXPECT_EQ(Shown(IDC_DD_MC_FILES_PERCENT), "50%");
    // The unicast progress is used as it is, both as the bar's position and as the percentage
    // beside it.
    EXPECT_EQ(dialog->GetBar(IDC_DD_UC_BAR)->GetPos(), 40);
    EXPECT_EQ(Shown(IDC_DD_UC_PERCENT), "40%");
    auto* reports = dynamic_cast<wxComboBox*>(dialog->GetDlgItem(IDC_DD_REPORTS));
    ASSERT_EQ(reports->GetCount(), 2u);
    EXPECT_EQ(reports->GetString(1), "Transfer");
    EXPECT_TRUE(dialog->GetDlgItem(IDC_DD_VIEW)->IsThisEnabled());
    ui::testing::SaveScreenshot(dialog, "distribution_details_running");
}

TEST_F(DistributionDetailsTest, ScheduledDistributionCollapsesToItsUpperPart) {
    // Waits for the opening query to finish. Otherwise the later check that MaySendSonsQuery is
    // false could pass just because that query was still under way.
    ASSERT_TRUE(RunUntil([&] { return dialog->MaySendSonsQuery(); }));
    const int height = dialog->GetSize().GetHeight();
    CDetailDistributionDoc& doc = *dialog->GetDocument();
    // State 7 is what makes the window collapse; the state text is only shown.
    doc.m_state = 7;
    doc.m_stateText = "Scheduled";
    dialog->DisplayFatherData();
    dialog->OnRefresh();
    EXPECT_TRUE(dialog->IsSonsAreaHidden());
    EXPECT_FALSE(dialog->GetDlgItem(IDC_DD_EDGE_LIST)->IsShown());
    EXPECT_FALSE(dialog->GetDlgItem(IDC_DD_TRANSFER)->IsShown());
    EXPECT_LT(dialog->GetSize().GetHeight(), height);
    EXPECT_FALSE(dialog->MaySendSonsQuery());  // no edge query for a scheduled one
    EXPECT_TRUE(RunUntil([&] { return dialog->IsEnabled(); }));
    ui::testing::SaveScreenshot(dialog, "distribution_details_scheduled");
}

// Cleaning up twice must count once and drop the document. The calls after it stand for replies
// and a refresh that arrive late: they find no document and have to return without touching it.
TEST_F(DistributionDetailsTest, CloseEndsTheQueryThreadsOnceAndLateRepliesDoNothing) {
    dialog->OnRefresh();  // requests under way while the window closes
    dialog->CleanUp();
    dialog->CleanUp();
    EXPECT_EQ(dialog->GetCleanUpCount(), 1);
    EXPECT_EQ(dialog->GetDocument(), nullptr);
    dialog->OnDisplayFather(nullptr);
    dialog->OnDisplayList(nullptr);
    dialog->OnRefresh();
    EXPECT_TRUE(dialog->IsCleanedUp());
}

TEST_F(DistributionDetailsTest, EdgeAnswersMergeSortAndEmptyTheList) {
    wxListCtrl* list = dialog->GetEdgeList();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetColumnCount(), 0);
    // Given in the order bravo, alpha, so that the sorted rows cannot come from the order of
    // arrival.
    EdgeAnswerFake first({{"00022", "bravo"}, {"00021", "alpha"}});
    dialog->MergeEdges(first.Reader());
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 1), "alpha");  // sorted by name
    EXPECT_EQ(list->GetItemText(1, 1), "bravo");

    // A selected edge moves the stage bars off their names only when alone.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dialog->UpdateStageBars();
    EXPECT_EQ(dialog->GetBar(IDC_DD_STAGE_BAR_FIRST)->GetText(), "Init");
    ui::testing::SaveScreenshot(dialog, "distribution_details_edges");

    EdgeAnswerFake second(std::vector<std::pair<std::string, std::string>>{{"00022", "bravo"}});
    // An answer is the complete set of edges: a row missing from it is removed, so alpha goes and
    // bravo moves up to row 0.
    dialog->MergeEdges(second.Reader());
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 1), "bravo");
    // An empty function object, unlike a reader that returns no edges.
    dialog->MergeEdges(EdgeAnswer());  // no context: the list empties
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(dialog->MaySendSonsQuery());
}

TEST_F(DistributionDetailsTest, FilterTogglesWithinASecondMakeOneRefresh) {
    // The periodic refresh would also raise the refresh count, which the test needs to trace to
    // the filter alone.
    dialog->GetRefreshTimer().Stop();
    wxToolBar* bar = dialog->GetFilterToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetToolsCount(), 9u);
    EXPECT_EQ(dialog->GetFilterMask(), 2015);
    EXPECT_TRUE(bar->GetToolState(ID_FILTER_RUNNING));
    EXPECT_EQ(bar->GetToolShortHelp(ID_FILTER_HOLD), "Held");
    const int before = dialog->GetRefreshCount();
    for (int command : {ID_FILTER_RUNNING, ID_FILTER_FAILED}) {
        wxCommandEvent click(wxEVT_TOOL, command);
        click.SetEventObject(bar);
        // The event goes straight to the handler without a real click, so the toolbar does not
        // flip the button by itself; the state checked below has to be set by the window.
        bar->GetEventHandler()->ProcessEvent(click);
    }
    // The two clicks together clear the bits 4 and 16, both set in 2015, which leaves 1995. The
    // mask changes at once, while the refresh waits for the filter timer.
    EXPECT_EQ(dialog->GetFilterMask(), 2015 & ~0x14);
    EXPECT_FALSE(bar->GetToolState(ID_FILTER_RUNNING));
    EXPECT_EQ(dialog->GetRefreshCount(), before);
    EXPECT_TRUE(RunUntil([&] { return !dialog->GetFilterTimer().IsRunning(); }));
    // One refresh for two clicks: the second click falls within the wait begun by the first.
    EXPECT_EQ(dialog->GetRefreshCount(), before + 1);
}

}  // namespace
