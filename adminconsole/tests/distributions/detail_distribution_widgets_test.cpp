// The distribution details window on the screen, without a center: its
// template, the father's fields and bars, the scheduled collapse and the
// close with its query threads still running.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/toolbar.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "cf_text.h"
#include "core/shell/console_globals.h"
#include "distributions/detail_distribution_dlg.h"
#include "gui_test.h"
#include "joblists/detail_panels.h"
#include "keytables.h"
#include "plantables.h"
#include "shell/preferences_doc.h"
#include "test_env.h"
#include "text_fit.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::RunUntil;

class DistributionDetailsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        InitConsoleGlobals();  // no connection: every query request is dropped
        dialog = new CDetailDistributionDlg;
        dialog->SetJobId("00077");
        dialog->SetApplicationType(2);
        ASSERT_TRUE(dialog->OpenWindow());
    }
    void TearDown() override {
        if (dialog != nullptr) dialog->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    // Disconnected, the first sons request comes back without an answer,
    // which empties the list; that one handled and the refresh stopped, the
    // edges come only from the test while "Retrieving job..." still shows.
    void AwaitTheFirstEdgeAnswer() {
        ASSERT_TRUE(RunUntil([&] { return dialog->HasEdgeData(); }));
        dialog->GetRefreshTimer().Stop();
    }
    CString Shown(int id) const { return GetShownText(dialog->GetDlgItem(id)); }
    CString BarText(int id) const { return dialog->GetBar(id)->GetText(); }
    bool IsBold(int id) const {
        return dialog->GetDlgItem(id)->GetFont().GetWeight() == wxFONTWEIGHT_BOLD;
    }
    // A running multicast distribution of two edges.
    void FillRunning(CDetailDistributionDoc& doc) {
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
        doc.m_existingReports = 0x3;
        doc.m_exitMessage = "line one\nline two";
    }
    CDetailDistributionDlg* dialog = nullptr;
};

// An edge answer: (job id, name) pairs, every one changed.
class EdgeAnswerFake {
  public:
    // The edges' hosts, when given, the first an upload's, and their
    // stages (the job file's numbers).
    struct Hosts {
        std::vector<std::string> names;
        std::vector<int> stages;
    };
    explicit EdgeAnswerFake(std::vector<std::pair<std::string, std::string>> edges,
                            const Hosts& given = {})
        : edges_(std::move(edges)) {
        const std::vector<std::string>& hosts = given.names;
        for (size_t i = 0; i < edges_.size(); ++i) {
            const auto& [id, name] = edges_[i];
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            scheduler.text(10203, id).number(10708, 64).number(10103, 2);
            actest::CfText job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
            job.text(502, name);
            if (i < hosts.size()) job.text(54, hosts[i]).flag(51, i == 0);
            if (i < given.stages.size()) job.number(402, given.stages[i]);
            buffers_.push_back({job.str(), scheduler.str()});
        }
    }
    EdgeAnswer Reader() {
        next_ = 0;
        return [this](EdgeAnswerJob* job) {
            if (next_ >= edges_.size()) return false;
            job->id = CString::FromUTF8(edges_[next_].first.c_str());
            job->jobBuffer = buffers_[next_].first.c_str();
            job->schedulerBuffer = buffers_[next_].second.c_str();
            job->changed = true;
            ++next_;
            return true;
        };
    }

  private:
    std::vector<std::pair<std::string, std::string>> edges_;
    std::vector<std::pair<std::string, std::string>> buffers_;
    size_t next_ = 0;
};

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
    for (int id = IDC_DD_STAGE_BAR_FIRST; id <= IDC_DD_STAGE_BAR_LAST; ++id) {
        EXPECT_NE(dialog->GetBar(id), nullptr) << id;
    }
    EXPECT_FALSE(dialog->TakesInput());
    // Disconnected, the sons request comes back without an answer; that
    // counts as the first edge data and the busy bar lets the window go.
    EXPECT_TRUE(RunUntil([&] { return dialog->HasEdgeData(); }));
    EXPECT_TRUE(RunUntil([&] { return dialog->TakesInput(); }));
    EXPECT_FALSE(dialog->GetDlgItem(IDC_DD_BUSY_LABEL)->IsShown());
    EXPECT_TRUE(dialog->MaySendSonsQuery());  // refreshing resumes once connected
}

TEST_F(DistributionDetailsTest, ShowsTheFatherAndKeepsMulticastBarsWithoutFiles) {
    CDetailDistributionDoc& doc = *dialog->GetDocument();
    FillRunning(doc);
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
    EXPECT_EQ(dialog->GetBar(IDC_DD_UC_BAR)->GetPos(), 40);
    EXPECT_EQ(Shown(IDC_DD_UC_PERCENT), "40%");
    auto* reports = dynamic_cast<wxComboBox*>(dialog->GetDlgItem(IDC_DD_REPORTS));
    ASSERT_EQ(reports->GetCount(), 2u);
    EXPECT_EQ(reports->GetString(1), "Transfer");
    // View waits for the window to take input, then follows the reports.
    ASSERT_TRUE(RunUntil([&] { return dialog->TakesInput(); }));
    EXPECT_TRUE(dialog->GetDlgItem(IDC_DD_VIEW)->IsEnabled());
    ui::testing::SaveScreenshot(dialog, "distribution_details_running");
}

TEST_F(DistributionDetailsTest, ScheduledDistributionCollapsesToItsUpperPart) {
    ASSERT_TRUE(RunUntil([&] { return dialog->MaySendSonsQuery(); }));
    const int height = dialog->GetSize().GetHeight();
    CDetailDistributionDoc& doc = *dialog->GetDocument();
    doc.m_state = 7;
    doc.m_stateText = "Scheduled";
    dialog->DisplayFatherData();
    dialog->OnRefresh();
    EXPECT_TRUE(dialog->IsSonsAreaHidden());
    EXPECT_FALSE(dialog->GetDlgItem(IDC_DD_EDGE_LIST)->IsShown());
    EXPECT_FALSE(dialog->GetDlgItem(IDC_DD_TRANSFER)->IsShown());
    EXPECT_LT(dialog->GetSize().GetHeight(), height);
    EXPECT_FALSE(dialog->MaySendSonsQuery());  // no edge query for a scheduled one
    EXPECT_TRUE(RunUntil([&] { return dialog->TakesInput(); }));
    EXPECT_FALSE(dialog->GetFilterToolBar()->IsEnabled()) << "the filter stays off without edges";
    ui::testing::SaveScreenshot(dialog, "distribution_details_scheduled");
}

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
    AwaitTheFirstEdgeAnswer();
    wxListCtrl* list = dialog->GetEdgeList();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetColumnCount(), 0);
    EdgeAnswerFake first({{"00022", "bravo"}, {"00021", "alpha"}});
    dialog->MergeEdges(first.Reader());
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 1), "alpha");  // sorted by name
    EXPECT_EQ(list->GetItemText(1, 1), "bravo");

    // A selected edge moves the stage bars off their names only when alone.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dialog->UpdateStageBars();
    EXPECT_EQ(dialog->GetBar(IDC_DD_STAGE_BAR_FIRST)->GetText(), "Init");
    EXPECT_EQ(ui::testing::UndrawnListRows(list), std::vector<long>{});
    ui::testing::SaveScreenshot(dialog, "distribution_details_edges");

    EdgeAnswerFake second(std::vector<std::pair<std::string, std::string>>{{"00022", "bravo"}});
    dialog->MergeEdges(second.Reader());
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 1), "bravo");
    dialog->MergeEdges(EdgeAnswer());  // no context: the list empties
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(dialog->MaySendSonsQuery());
}

// The first edges come while "Retrieving job..." still shows over the
// disabled window: the list draws them at once, not only once the window is
// let go.
TEST_F(DistributionDetailsTest, EdgesAnsweredWhileRetrievingAreDrawnAtOnce) {
    AwaitTheFirstEdgeAnswer();
    wxListCtrl* list = dialog->GetEdgeList();
    EdgeAnswerFake answer({{"00021", "alpha"}, {"00022", "bravo"}},
                          EdgeAnswerFake::Hosts{{"127.0.0.1", "192.168.100.200"}, {}});
    dialog->MergeEdges(answer.Reader());
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(ui::testing::UndrawnListRows(list), std::vector<long>{});
    ui::testing::SaveScreenshot(dialog, "distribution_details_retrieving_edges");
    EXPECT_TRUE(dialog->GetDlgItem(IDC_DD_BUSY_LABEL)->IsShown()) << "still retrieving";
    EXPECT_FALSE(dialog->TakesInput());
    // Let go, the window still shows them.
    ASSERT_TRUE(RunUntil([&] { return dialog->TakesInput(); }));
    EXPECT_EQ(ui::testing::UndrawnListRows(list), std::vector<long>{});
}

// While the job is first retrieved the window takes no input, and its busy
// bar is drawn moving: GTK would draw a bar in a disabled window empty.
TEST_F(DistributionDetailsTest, WhileRetrievingNothingTakesInputAndTheBusyBarIsDrawn) {
    dialog->GetBusyTimer().Stop();
    dialog->GetReleaseTimer().Stop();
    wxGauge* bar = dialog->GetBusyBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsShownOnScreen());
    EXPECT_FALSE(dialog->TakesInput());
    for (int id : {int{IDC_DD_EDGE_LIST}, int{IDC_DD_REPORTS}, int{IDCANCEL}})
        EXPECT_FALSE(dialog->GetDlgItem(id)->IsEnabled()) << id;
    EXPECT_FALSE(dialog->GetFilterToolBar()->IsEnabled());
    EXPECT_TRUE(dialog->GetDlgItem(IDC_DD_BUSY_LABEL)->IsEnabled()) << "its label is not greyed";
    // At half, the trough's last quarter is empty and its first filled: on
    // some row of the bar the two differ.
    bar->SetValue(50);
    RunUntil([] { return false; }, 0.3);  // let the bar draw itself
    const wxSize size = bar->GetClientSize();
    bool filled = false;
    for (int y = 0; y < size.GetHeight() && !filled; ++y) {
        const long first = ui::testing::ColourOnScreen(bar, wxPoint(size.GetWidth() / 4, y));
        const long last = ui::testing::ColourOnScreen(bar, wxPoint(size.GetWidth() * 3 / 4, y));
        filled = first != -1 && first != last;
    }
    EXPECT_TRUE(filled) << "the bar at half shows no fill";
    ui::testing::SaveScreenshot(dialog, "distribution_details_retrieving_busy_bar");
    dialog->GetReleaseTimer().StartOnce(1);
    ASSERT_TRUE(RunUntil([&] { return dialog->TakesInput(); }));
    for (int id : {int{IDC_DD_EDGE_LIST}, int{IDC_DD_REPORTS}, int{IDCANCEL}})
        EXPECT_TRUE(dialog->GetDlgItem(id)->IsEnabled()) << id;
    EXPECT_FALSE(dialog->GetDlgItem(IDC_DD_VIEW)->IsEnabled()) << "no report to view";
}

TEST_F(DistributionDetailsTest, EdgeKindsAndHostAddressesReadWholeInTheirColumns) {
    AwaitTheFirstEdgeAnswer();  // the rows stay as answered for the picture
    wxListCtrl* list = dialog->GetEdgeList();
    ASSERT_NE(list, nullptr);
    // The longest stages of an edge: its working directory's creation, the
    // gathering of its host's facts, its post commands.
    EdgeAnswerFake answer(
        {{"00021", "alpha"}, {"00022", "bravo"}, {"00023", "charlie"}},
        EdgeAnswerFake::Hosts{{"127.0.0.1", "192.168.100.200", "10.0.0.7"}, {4, 2, 15}});
    dialog->MergeEdges(answer.Reader());
    ASSERT_EQ(list->GetItemCount(), 3);
    std::vector<ui::testing::FitProblem> cut = ui::testing::CheckListCells(
        list, "distribution edges", {"Type", "Satellite", "Edge", "Stage"});
    EXPECT_TRUE(cut.empty()) << ui::testing::Describe(cut);
    bool upload = false;
    for (long row = 0; row < list->GetItemCount(); ++row) {
        for (int column = 0; column < list->GetColumnCount(); ++column)
            upload = upload || list->GetItemText(row, column) == "Upload";
    }
    EXPECT_TRUE(upload) << "the answer's upload is listed";
    EXPECT_EQ(ui::testing::UndrawnListRows(list), std::vector<long>{});
    ui::testing::SaveScreenshot(dialog, "distribution_details_edge_cells");
}

TEST_F(DistributionDetailsTest, FilterTogglesWithinASecondMakeOneRefresh) {
    dialog->GetRefreshTimer().Stop();
    wxToolBar* bar = dialog->GetFilterToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetToolsCount(), 9u);
    // Outside a frame nothing sizes the bar: it takes the size of its tools.
    EXPECT_GE(bar->GetSize().GetWidth(), 9 * 16);
    EXPECT_GE(bar->GetSize().GetHeight(), 16);
    EXPECT_EQ(dialog->GetFilterMask(), 2015);
    EXPECT_TRUE(bar->GetToolState(ID_FILTER_RUNNING));
    EXPECT_EQ(bar->GetToolShortHelp(ID_FILTER_HOLD), "Held");
    const int before = dialog->GetRefreshCount();
    for (int command : {ID_FILTER_RUNNING, ID_FILTER_FAILED}) {
        wxCommandEvent click(wxEVT_TOOL, command);
        click.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(click);
    }
    EXPECT_EQ(dialog->GetFilterMask(), 2015 & ~0x14);
    EXPECT_FALSE(bar->GetToolState(ID_FILTER_RUNNING));
    EXPECT_EQ(dialog->GetRefreshCount(), before);
    EXPECT_TRUE(RunUntil([&] { return !dialog->GetFilterTimer().IsRunning(); }));
    EXPECT_EQ(dialog->GetRefreshCount(), before + 1);
}

// The window over preferences of its own, saved into a temporary console
// installation.
class DistributionDetailsPreferencesTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        std::filesystem::create_directories(dir_.file("console/preferences"));
        const std::string root = dir_.path();
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        new_reg_set_key("SOFTWARE\\Vantorix");
        keytables_names_clean();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        g_consoleGlobals.pPreferencesDoc = &preferences_;
        // Description shown, Priority hidden by the preferences sheet, the
        // name column renamed and widened, the columns in reverse.
        preferences_.m_EdgeColumns[2].shown = TRUE;
        preferences_.m_EdgeColumnShown[13] = FALSE;
        preferences_.m_EdgeColumns[1].title = "Edge name";
        preferences_.m_EdgeColumns[1].width = 130;  // wider than its header needs
        for (int displayed = 12; displayed >= 0; --displayed)
            preferences_.m_EdgeColumnOrder.push_back(displayed);
    }
    void TearDown() override {
        if (dialog != nullptr) dialog->Destroy();
        wxTheApp->ProcessPendingEvents();
        InitConsoleGlobals();
        keytables_names_clean();
        new_reg_set_key(nullptr);
    }
    void Open() {
        dialog = new CDetailDistributionDlg;
        dialog->SetJobId("00077");
        dialog->SetApplicationType(2);
        ASSERT_TRUE(dialog->OpenWindow());
    }
    // As DistributionDetailsTest::AwaitTheFirstEdgeAnswer.
    void AwaitTheFirstEdgeAnswer() {
        ASSERT_TRUE(RunUntil([&] { return dialog->HasEdgeData(); }));
        dialog->GetRefreshTimer().Stop();
    }
    CString Header(int displayed) const {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        dialog->GetEdgeList()->GetColumn(displayed, item);
        return item.GetText();
    }

    vxtest::TempDir dir_;
    CPreferencesDoc preferences_;
    CDetailDistributionDlg* dialog = nullptr;
};

TEST_F(DistributionDetailsPreferencesTest, ColumnsFollowThePreferencesAndAClickSavesThem) {
    Open();
    wxListCtrl* list = dialog->GetEdgeList();
    ASSERT_EQ(list->GetColumnCount(), 13);  // without Scheduled Time and Priority
    EXPECT_EQ(Header(1), "Edge name");
    EXPECT_EQ(list->GetColumnWidth(1), 130);
    EXPECT_EQ(Header(2), "Description");
    EXPECT_EQ(Header(12), "Unique ID");
    // The toolkit's generic list draws its columns in data order: the kept
    // order is written back unchanged.
    const std::vector<int> order = preferences_.m_EdgeColumnOrder;

    // A click on Stage (displayed 7, data 7) sorts by it the other way and
    // saves the sort, the widths and the order.
    list->SetColumnWidth(2, 99);
    wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
    click.m_col = 7;
    click.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(preferences_.m_EdgeSortedByColumn, 7);
    EXPECT_EQ(preferences_.m_EdgeColumns[7].sortType, 0);
    EXPECT_EQ(preferences_.m_EdgeColumns[2].width, 99);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.empty()) << g_consoleGlobals.lastMessage;
    CPreferencesDoc saved;
    g_consoleGlobals.pPreferencesDoc = &saved;
    ASSERT_TRUE(saved.GetPreferences()) << err_get_error_msg();
    g_consoleGlobals.pPreferencesDoc = &preferences_;
    EXPECT_EQ(saved.m_EdgeSortedByColumn, 7);
    EXPECT_EQ(saved.m_EdgeColumns[7].sortType, 0);
    EXPECT_EQ(saved.m_EdgeColumns[2].width, 99);
    EXPECT_EQ(saved.m_EdgeColumnOrder, order);
}

TEST_F(DistributionDetailsPreferencesTest, TooltipsTellTheFieldsAndTheEdgeUnderItsIcon) {
    preferences_.m_EdgeColumnOrder.clear();
    Open();
    CDistributionDetailsTooltips* tooltips = dialog->GetTooltips();
    ASSERT_NE(tooltips, nullptr);
    EXPECT_EQ(tooltips->Fields().GetToolCount(), 7);
    EXPECT_EQ(tooltips->Rows().GetAutoPopDelay(), 10000);
    SetShownText(dialog->GetDlgItem(IDC_DD_SCHEDULE_TYPE), "Weekly on:Mon,Tue");
    tooltips->SetFieldTool(IDC_DD_SCHEDULE_TYPE);
    PPTOOLTIP_INFO tool;
    ASSERT_TRUE(tooltips->Fields().GetTool(6, tool));
    EXPECT_EQ(tool.window, dialog->GetDlgItem(IDC_DD_SCHEDULE_TYPE));
    EXPECT_EQ(tool.sTooltip, "Weekly on:<br><t = 1>Mon<br><t = 1>Tue");

    AwaitTheFirstEdgeAnswer();
    EdgeAnswerFake answer(std::vector<std::pair<std::string, std::string>>{{"00021", "alpha"}});
    dialog->MergeEdges(answer.Reader());
    wxListCtrl* list = dialog->GetEdgeList();
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(0, row, wxLIST_RECT_BOUNDS));
    EXPECT_FALSE(tooltips->SetRowTool(row.GetTopLeft() + wxPoint(list->GetColumnWidth(0) + 20, 4)))
        << "only the state icon tells";
    ASSERT_TRUE(tooltips->SetRowTool(row.GetTopLeft() + wxPoint(6, 4)));
    ASSERT_TRUE(tooltips->Rows().GetTool(0, tool));
    EXPECT_TRUE(tool.sTooltip.Contains("Job ID [00021]")) << tool.sTooltip;
    EXPECT_EQ(tool.nDirection, PPTOOLTIP_RIGHT_BOTTOM);
    tooltips->Rows().ShowNow(0, row.GetTopLeft());
    EXPECT_TRUE(tooltips->Rows().IsShown());
    ui::testing::SaveScreenshot(dialog, "distribution_details_row_tooltip");
    tooltips->Pop();
}

}  // namespace
