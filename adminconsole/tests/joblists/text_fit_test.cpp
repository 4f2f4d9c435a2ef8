// The job lists and the details windows on the screen, in the toolkit's
// font and each edition's words: the console window of each edition with
// every list column shown and its status panes filled, the job details
// window, the continuous update details window with its sons, the
// distribution and rollback details windows.
#include "text_fit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include <filesystem>
#include <memory>
#include <span>

#include "cf_text.h"
#include "controls/data_grid.h"
#include "controls/text_progress_ctrl.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "detail_fixture.h"
#include "distributions/detail_distribution_dlg.h"
#include "gui_test.h"
#include "joblists/ctrl.h"
#include "joblists/detail_dialog.h"
#include "joblists/detail_realtime_dlg.h"
#include "joblists/new_detail.h"
#include "joblists/transfer_dialog.h"
#include "keytables.h"
#include "nl_env.h"
#include "plantables.h"
#include "rollbacks/detail_dist.h"
#include "shell/communication.h"
#include "shell/gui_entry.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "shell/thread_list.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"

namespace {

using ui::testing::CheckEditionWords;
using ui::testing::CheckShownWindow;
using ui::testing::Describe;
using ui::testing::FitProblem;
using ui::testing::RunUntil;

// Takes `more` by value, so its problems can be moved out instead of copied. The tests gather the
// problems of several windows this way and expect an empty vector once at the end, so one bad
// window does not hide those after it.
void Append(std::vector<FitProblem>& to, std::vector<FitProblem> more) {
    for (FitProblem& problem : more) to.push_back(std::move(problem));
}

// A query control that says it is valid and idle, has no session and does nothing when told to
// stop. A list given this one gets no rows from it, so the rows a test adds are the ones measured.
class NoQuery : public JobQueryControl {
  public:
    bool IsValid() const override { return true; }
    bool IsDoingQuery() const override { return false; }
    bool IsFirstLoad() const override { return false; }
    bool IsSessionConnected() const override { return false; }
    void ExitQuery() override {}
    void DisconnectSession() override {}
    // Reports the request as posted though nothing runs. The mask is owned by the parameter, so it
    // is freed with the call.
    bool PostInitQuery(std::unique_ptr<CRepMask>, wxWindow*) override { return true; }
    bool PostDisconnect(bool, wxWindow*) override { return true; }
    void Terminate() override {}
};

// Makes a running job with the fields the cells need; callers overwrite the ones their case is
// about, such as m_remote or m_displayStage. The caller gets a bare pointer, which the tests here
// hand to AddJobItem and do not delete themselves.
CQueryDoc* Job(int number, const char* name, int kind) {
    auto* job = new CQueryDoc;
    job->m_jobNumber = number;
    job->m_jobId = wxString::Format("%d", number);
    job->m_name = name;
    job->m_description = "nightly copy of the web tree";
    job->m_remote = "edge-host-1.example.org";
    job->m_state = kJobRunning;
    job->m_applicationType = kind;
    return job;
}

// Opens the real main frame without a center behind it. A test calls OpenView, adds jobs to the
// list it gets back, calls UpdatePanes, measures, and then calls CloseFrame before it opens the
// next view.
class TextFitJobLists : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // GTEST_SKIP leaves SetUp here, before the base class is set up, and the test body does
        // not run. GoogleTest still calls TearDown, which is why that one asks IsSkipped first.
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        NodelinkTest::SetUp();
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        std::filesystem::create_directories(root() + "/console/preferences");
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        // The fields below are set after this call, so whatever it initialises cannot overwrite
        // them.
        InitConsoleGlobals();
        g_consoleGlobals.captureMessages = 1;
        // The globals hold a bare pointer; TearDown deletes the document.
        g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
        g_consoleGlobals.pCommunication = &communication_;
        // The factory is static and outlives the test, so it must be in place before OpenView
        // makes a list, and TearDown takes it away again. Each list gets its own NoQuery.
        CJobListCtrl::SetQueryFactory([](CJobListCtrl&) { return std::make_shared<NoQuery>(); });
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // A test that left early by a failed ASSERT still has its frame open. It is closed first,
        // while the preferences document and the query factory it was made with still exist.
        CloseFrame();
        CJobListCtrl::SetQueryFactory(nullptr);
        delete g_consoleGlobals.pPreferencesDoc;
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        NodelinkTest::TearDown();
    }
    // Sets the edition and its preferences, gets a document template from gui_allocate and creates
    // an empty document from it, after which the main frame is looked up and shown. Returns null
    // when a step fails, so callers must check the result before they use it.
    CJobListCtrl* OpenView(int edition) {
        g_consoleGlobals.appType = edition;
        // Only a J-5 view changes the key, and opening a QMT view does not change it back. A QMT
        // view opened after a J-5 one in the same test would run under the J-5 key, so each list
        // of cases here has the QMT ones first.
        if (edition == kEditionJ5) new_reg_set_key("SOFTWARE\\Vantorix\\J5");
        CPreferencesDoc& preferences = *g_consoleGlobals.pPreferencesDoc;
        // The same preferences document serves each view of a test, so it goes back to its
        // defaults first. The columns are switched on after that, or the defaults could hide some
        // of them again.
        preferences.SetDefaults();
        for (CColumnRecord& column : preferences.m_QMTColumns) column.shown = TRUE;
        for (CColumnRecord& column : preferences.m_J5Columns) column.shown = TRUE;
        // The old manager must be gone by now, see CloseFrame. Assigning over a live one would
        // destroy it after the new one was made, and the destructor of wxDocManager clears the
        // toolkit's pointer to the current manager.
        manager_ = std::make_unique<wxDocManager>();
        void* made = nullptr;
        // An EXPECT, because the ASSERT macros return without a value and this function returns a
        // pointer. The null check below does the leaving instead.
        EXPECT_EQ(gui_allocate(0, &made), 1);
        if (!made) return nullptr;
        if (!static_cast<wxDocTemplate*>(made)->CreateDocument(wxEmptyString, wxDOC_NEW))
            return nullptr;
        CMainFrame* frame = GetMainFrame();
        if (!frame) return nullptr;
        frame->SetSize(wxSize(1200, 500));
        frame->Show();
        RunUntil([frame] { return frame->IsShownOnScreen(); }, 5);
        // The cast gives null if the frame's view window is of another class, and the tests'
        // ASSERT_NE then reports it.
        return dynamic_cast<CJobListCtrl*>(frame->GetViewWindow());
    }
    // May be called with no frame open: a test calls it after each view and TearDown calls it once
    // more, which then finds nothing to close.
    void CloseFrame() {
        if (CMainFrame* frame = GetMainFrame()) {
            frame->Close(true);
            // Close may only schedule the frame for deletion. Events are run until the frame is
            // really gone, so that the manager is not destroyed under a living frame and the next
            // OpenView does not find the old one.
            RunUntil([] { return GetMainFrame() == nullptr; }, 5);
        }
        manager_.reset();
    }

    // The globals point to this object, so it has to live as long as the fixture.
    CCommunication communication_;
    std::unique_ptr<wxDocManager> manager_;
};

TEST_F(TextFitJobLists, ConsoleWindowsOfBothEditionsWithEveryColumn) {
    std::vector<FitProblem> problems;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        const bool j5 = edition == kEditionJ5;
        const std::string name = j5 ? "fit-job-list-j5" : "fit-job-list-qmt";
        CJobListCtrl* list = OpenView(edition);
        ASSERT_NE(list, nullptr);
        // The J-5 view gets a distribution, the QMT view a plain replication job, each with the
        // long host name that Job fills in.
        list->AddJobItem(0, Job(12, "web-mirror", j5 ? CVS_SPRD : CVS_QMT_CORE));
        list->UpdatePanes();
        Append(problems, CheckShownWindow(GetMainFrame(), name));
        Append(problems, CheckEditionWords(GetMainFrame(), name, j5));
        CloseFrame();
    }
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

// The usual jobs of a list: an upload to the local host by its address
// after its transfer, a download on the LAN engine, and (in the J-5
// edition) a distribution and its rollback.
void AddUsualJobs(CJobListCtrl& list, bool j5) {
    CQueryDoc* upload = Job(12, "web", CVS_QMT_CORE);
    upload->m_upload = TRUE;
    upload->m_remote = "127.0.0.1";
    upload->m_displayStage = 9;  // "Post-Replication"
    // The index is the row. The QMT list ends with rows 0 and 1, the J-5 list with rows 0 to 3.
    list.AddJobItem(0, upload);
    CQueryDoc* download = Job(13, "logs", CVS_QMT_CORE);
    download->m_remote = "192.168.100.200";
    download->m_expressTransfer = 1;
    list.AddJobItem(1, download);
    if (!j5) return;
    CQueryDoc* distribution = Job(14, "site", CVS_SPRD);
    distribution->m_remote = "10.0.0.7";
    distribution->m_multicastEngine = 1;
    distribution->m_edgeLevelComplement = 1;
    list.AddJobItem(2, distribution);
    CQueryDoc* rollback = Job(15, "undo", CVS_SPRD_ROLLBACK);
    rollback->m_remote = "10.0.0.7";
    list.AddJobItem(3, rollback);
}

TEST_F(TextFitJobLists, UsualJobKindsAndHostAddressesReadWholeInTheirColumns) {
    std::vector<FitProblem> problems;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        const bool j5 = edition == kEditionJ5;
        const std::string name = j5 ? "job-list-cells-j5" : "job-list-cells-qmt";
        CJobListCtrl* list = OpenView(edition);
        ASSERT_NE(list, nullptr);
        AddUsualJobs(*list, j5);
        list->UpdatePanes();
        // The columns whose texts are known: the others hold the operator's.
        Append(problems,
               ui::testing::CheckListCells(
                   list, name, {"Type", "Satellite", "Edge", "Stage", "Transport engine"}));
        ui::testing::SaveScreenshot(GetMainFrame(), name);
        CloseFrame();
    }
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

// The stage texts of the system's own that a list's Stage column shows,
// by the job file's stage as the query reads it, and a distribution's
// progress in the J-5 view's Files copied column.
TEST_F(TextFitJobLists, LongStageAndProgressTextsReadWholeInTheirColumns) {
    // One row of the list. The text comes from the naming function of the job's kind, called with
    // `stage`, so the test measures the words the console really uses; the quoted words beside the
    // cases only tell the reader which ones they are.
    struct Case {
        int kind;
        const char* (*stageText)(int);
        int stage;
        int displayStage;  // what the QMT view shows
    };
    const Case qmtCases[] = {
        {CVS_QMT_CORE, enum_to_core_stage, 14, 6},  // "Continuous Update Idle"
        {CVS_QMT_CORE, enum_to_core_stage, 2, 2},   // "Pre-Replication"
        {CVS_QMT_CORE, enum_to_core_stage, 16, 9},  // "Post-Replication"
    };
    const Case j5Cases[] = {
        {CVS_QMT_CORE, enum_to_core_j5_stage, 4, 1},              // "Create Edge Working Directory"
        {CVS_QMT_CORE, enum_to_core_j5_stage, 2, 1},              // "Gather Edge Information"
        {CVS_QMT_CORE, enum_to_core_j5_stage, 13, 7},             // "Post Transfer Deletion"
        {CVS_SPRD, enum_to_sprd_stage, 3, 1},                     // "Pre Distribution Download"
        {CVS_SPRD, enum_to_sprd_stage, 7, 4},                     // "Edges Enable Pre Command"
        {CVS_SPRD, enum_to_sprd_stage, 16, 7},                    // "Edges-Post-Command"
        {CVS_SPRD, enum_to_sprd_stage, 18, 9},                    // "Center-Post-Command"
        {CVS_J5_EDGE_ROLLBACK, enum_to_rollback_stage, 50, 1},    // "Working Directory Creation"
        {CVS_SPRD_ROLLBACK, enum_to_rollback_sprd_stage, 70, 7},  // "Edges Post Command"
        {CVS_SPRD_ROLLBACK, enum_to_rollback_sprd_stage, 90, 9},  // "Center Post Command"
    };
    std::vector<FitProblem> problems;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        const bool j5 = edition == kEditionJ5;
        const std::string name = j5 ? "job-list-stages-j5" : "job-list-stages-qmt";
        CJobListCtrl* list = OpenView(edition);
        ASSERT_NE(list, nullptr);
        int row = 0;
        // The two arrays have different lengths, 3 and 10, so they are different types and cannot
        // be the two sides of the conditional as they stand. The spans give both one type and let
        // a single loop serve both editions.
        for (const Case& c :
             j5 ? std::span<const Case>(j5Cases) : std::span<const Case>(qmtCases)) {
            // The numbers follow the rows, so no two jobs share one: the J-5 view has 30 to 39
            // here and 60 for the distribution added below.
            CQueryDoc* job = Job(30 + row, "stage", c.kind);
            job->m_jobStage = c.stage;
            job->m_displayStage = c.displayStage;
            // Job leaves the stage text empty and no query runs to fill it, so it is set by hand
            // from the same stage number.
            job->m_stageText = CString::FromUTF8(c.stageText(c.stage));
            list->AddJobItem(row++, job);
        }
        if (j5) {
            // A multicast distribution's progress: "MC :12345 files(61%), UC :100%".
            CQueryDoc* distribution = Job(60, "site", CVS_SPRD);
            distribution->m_jobStage = 13;
            distribution->m_stageText = CString::FromUTF8(enum_to_sprd_stage(13));
            distribution->m_multicastFiles = 20000;
            // 12345 of 20000 files is 61.7 percent; the expected text above says 61%, so the share
            // is rounded down.
            distribution->m_multicastFilesDone = 12345;
            distribution->m_unicastProgress = 100;
            list->AddJobItem(row++, distribution);
        }
        list->UpdatePanes();
        Append(problems, ui::testing::CheckListCells(list, name, {"Stage", "Files copied"}));
        ui::testing::SaveScreenshot(GetMainFrame(), name);
        CloseFrame();
    }
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

// The stage bar under the list: each pane holds its caption and the
// transfer pane its widest share where the window has room for them
// together; in a narrower one a pane may cut its text, and then tells it
// whole in its tooltip.
TEST_F(TextFitJobLists, StageBarPanesHoldTheirTextsOrTellThemInTheirTooltips) {
    // A frame width and what is asked of the panes at it: with roomForAll each text must fit,
    // without it a text may be cut if the pane makes up for that.
    struct Case {
        int edition;
        int frameWidth;
        bool roomForAll;
    };
    const Case cases[] = {
        {kEditionQMT, 1200, true}, {kEditionQMT, 760, true}, {kEditionJ5, 1200, true},
        {kEditionJ5, 900, true},   {kEditionJ5, 600, false},
    };
    for (const Case& c : cases) {
        const bool j5 = c.edition == kEditionJ5;
        const std::string name = std::string("job-list-stage-bar-") + (j5 ? "j5-" : "qmt-") +
                                 std::to_string(c.frameWidth);
        SCOPED_TRACE(name);
        CJobListCtrl* list = OpenView(c.edition);
        ASSERT_NE(list, nullptr);
        CMainFrame* frame = GetMainFrame();
        frame->SetSize(wxSize(c.frameWidth, 500));
        wxStatusBar* bar = frame->GetStageBar();
        ASSERT_NE(bar, nullptr);
        // OpenView made the frame 1200 wide, so in the narrower cases the bar still has its old
        // width until the resize reaches it. At 1200 the condition may hold at once.
        ASSERT_TRUE(RunUntil([&] { return bar->GetClientSize().x <= c.frameWidth; }, 5));
        // The condition is never true, so this just runs events until the time is up. The false it
        // returns is expected and not checked.
        RunUntil([] { return false; }, 0.3);  // the frame lays itself out
        // wxWidgets keeps children in the order they were made, and the transfer pane is found
        // below by its index in that order. Children of other classes are left out by the cast.
        std::vector<CTextProgressCtrl*> panes;
        for (wxWindow* child : bar->GetChildren()) {
            if (auto* pane = dynamic_cast<CTextProgressCtrl*>(child)) panes.push_back(pane);
        }
        // Must stop the test when it fails, as the next lines index into the vector.
        ASSERT_EQ(panes.size(), j5 ? 10u : 6u);
        // Sixth of the ten J-5 panes, fourth of the six QMT ones.
        const size_t transfer = j5 ? 5 : 3;
        // The widest share a transfer pane shows.
        panes[transfer]->SetText(j5 ? "MC:100% UC:100%" : "Transfer 100%");
        for (CTextProgressCtrl* pane : panes) {
            const wxString text = pane->GetText();
            if (text.empty()) continue;
            SCOPED_TRACE(text.utf8_string());
            // Measured after the layout has settled and after the transfer pane got its widest
            // text, so the pane has to hold that text at the width it has now.
            const int room = pane->GetClientSize().x;
            // In a narrow window a pane whose text still fits is not looked at further. If a text
            // needs 80 pixels and the pane has 60, the tooltip must hold the whole text and the
            // drawn text must differ from it.
            if (c.roomForAll) {
                EXPECT_LE(pane->NeededWidth(text), room) << "the pane cuts its text";
            } else if (pane->NeededWidth(text) > room) {
                EXPECT_EQ(pane->GetToolTipText().utf8_string(), text.utf8_string())
                    << "a cut text is told in the tooltip";
                EXPECT_NE(pane->GetShownText().utf8_string(), text.utf8_string())
                    << "a cut text is drawn with an ellipsis";
            }
        }
        ui::testing::SaveScreenshot(frame, name);
        CloseFrame();
    }
}

// The status bar's size grip, where the generic bar draws it: a square as
// high as the bar at its right end.
wxRect GripRect(wxStatusBar* bar) {
    // For a bar of 1200 by 24 pixels this gives x 1174, y 2, width 22 and height 20, so the grip
    // covers the pixels 1174 to 1195.
    const wxSize size = bar->GetClientSize();
    return {size.x - size.y - 2, 2, size.y - 2, size.y - 4};
}

TEST_F(TextFitJobLists, RefreshIntervalPaneStaysClearOfTheSizeGripAtEveryWidth) {
    // The filter is dereferenced to build the case's name, so it must be an empty string and not
    // null when there is none.
    struct Case {
        int edition;
        const char* satelliteFilter;  // the QMT view's last pane
        int frameWidth;
    };
    const Case cases[] = {
        {kEditionQMT, "", 1200},    {kEditionQMT, "", 900},     {kEditionQMT, "", 660},
        {kEditionQMT, "sat*", 900}, {kEditionQMT, "sat*", 760}, {kEditionJ5, "", 1200},
        {kEditionJ5, "", 660},      {kEditionJ5, "", 600},
    };
    const int refreshPane = 4;  // the panes' order in the frame's bar
    const int satellitePane = 5;
    for (const Case& c : cases) {
        const std::string name = std::string(c.edition == kEditionJ5 ? "j5" : "qmt") + "-" +
                                 std::to_string(c.frameWidth) +
                                 (*c.satelliteFilter ? "-filter" : "");
        SCOPED_TRACE(name);
        CJobListCtrl* list = OpenView(c.edition);
        ASSERT_NE(list, nullptr);
        // Set before UpdatePanes, so that the panes are refreshed with the filter already in
        // place.
        list->StateFilter().SetSatelliteFilter(c.satelliteFilter);
        list->AddJobItem(0, Job(12, "web", CVS_QMT_CORE));
        list->UpdatePanes();
        CMainFrame* frame = GetMainFrame();
        frame->SetSize(wxSize(c.frameWidth, 500));
        wxStatusBar* bar = frame->GetStatusBar();
        // As with the stage bar, waits for the resize to reach the bar; measuring sooner would use
        // the field positions of the 1200 pixel frame.
        ASSERT_TRUE(RunUntil([&] { return bar->GetClientSize().x <= c.frameWidth; }, 5));
        RunUntil([] { return false; }, 0.3);  // the frame lays itself out
        const wxRect grip = GripRect(bar);
        // Both panes are held against the grip, since which one comes last with text depends on
        // the edition and the filter. A pane without text has nothing to be covered.
        for (int pane : {refreshPane, satellitePane}) {
            const wxString text = bar->GetStatusText(pane);
            if (text.empty()) continue;
            SCOPED_TRACE(text.utf8_string());
            wxRect field;
            ASSERT_TRUE(bar->GetFieldRect(pane, field));
            // The bar keeps 2 pixels of a pane on each side of its text.
            wxRect textArea(field.x, field.y, bar->GetTextExtent(text).x + 4, field.height);
            // Compares the text's area and not the whole field: a field may run under the grip as
            // long as its text ends before it. With a field at 1000 and a text of 60 pixels, the
            // area is 1000 to 1063.
            EXPECT_FALSE(textArea.Intersects(grip))
                << "text at " << textArea.x << ".." << textArea.GetRight() << ", grip at " << grip.x
                << ".." << grip.GetRight();
            // GetRight is the last pixel inside the rectangle, so the added 1 allows one pixel
            // over. In a field of 100 pixels a text area of 101 passes and one of 102 fails.
            EXPECT_LE(textArea.GetRight(), field.GetRight() + 1) << "the pane cuts its text";
        }
        ui::testing::SaveScreenshot(frame, "job-list-status-" + name);
        CloseFrame();
    }
}

// The sons of a continuous update job, as the center answers them.
class Sons : public SonsAnswer {
  public:
    // Sons of a kind at a job file stage, in a scheduler state.
    explicit Sons(int count, int stage = 14, int state = 2, int kind = 16) {
        // Ids count up from 21, so Sons(3) answers 21, 22 and 23. All texts are built here, and
        // NextJob only hands them out.
        for (int id = 21; id < 21 + count; ++id) {
            // Each son takes two records: the scheduler's with its id, kind and state, and the job
            // file's with its name, such as "edge21", and its stage.
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            scheduler.text(10203, std::to_string(id)).number(10708, kind).number(10103, state);
            actest::CfText job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
            job.text(502, "edge" + std::to_string(id)).number(402, stage);
            m_jobs.push_back({std::to_string(id), job.str(), scheduler.str()});
        }
    }
    // Hands out one son a call, then returns false and leaves `job` untouched. The position is not
    // set back, so each window needs a Sons object of its own.
    bool NextJob(SonsJob& job) override {
        if (m_next >= m_jobs.size()) return false;
        // Bound by reference, so the c_str pointers below point into m_jobs and not into a copy
        // that ends with this call. The vector does not change after the constructor, so they hold
        // for as long as the Sons object lives.
        const auto& [id, jobText, schedulerText] = m_jobs[m_next++];
        job = SonsJob{CString::FromUTF8(id.c_str()), jobText.c_str(), schedulerText.c_str(), true};
        return true;
    }

  private:
    std::vector<std::tuple<std::string, std::string, std::string>> m_jobs;
    size_t m_next = 0;
};

class TextFitDetailsWindows : public ui::testing::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base class returns only from the base's SetUp, so it has to be asked for
        // here as well.
        if (IsSkipped()) return;
        InitConsoleGlobals();  // no connection: the query requests are dropped
    }
    void TearDown() override {
        InitConsoleGlobals();
        wxTheApp->ProcessPendingEvents();
    }
    ui::ModalHook hook_;  // the boxes of a console without an installation
};

TEST_F(TextFitDetailsWindows, ContinuousUpdateDetailsOfBothEditions) {
    std::vector<FitProblem> problems;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        g_consoleGlobals.appType = edition;
        const bool j5 = edition == kEditionJ5;
        const std::string name = j5 ? "fit-continuous-details-j5" : "fit-continuous-details-qmt";
        auto* window = new CRealTimeDetailsDlg;
        window->SetJobId("00077");
        window->SetApplicationType(4);
        ASSERT_TRUE(window->OpenWindow());
        // The window has to show its data and be ready for its sons before the test puts in its
        // own. Merging earlier could have the window's own loading change the grid afterwards.
        ASSERT_TRUE(RunUntil([&] { return window->IsDataShown() && window->MaySendSonsQuery(); }));
        // Stopped before MergeSons, so that no worker changes the rows between the merge and the
        // checks.
        window->StopWorkers();
        Sons sons(3);
        window->MergeSons(sons);
        Append(problems, CheckShownWindow(window, name));
        Append(problems, CheckEditionWords(window, name, j5));
        window->Destroy();
        // Destroy may only schedule the window for deletion; running the pending events frees it
        // before the next edition's window opens.
        wxTheApp->ProcessPendingEvents();
    }
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

TEST_F(TextFitDetailsWindows, DistributionAndRollbackDetails) {
    // One edition is enough here, as neither window is opened for the QMT one.
    g_consoleGlobals.appType = kEditionJ5;
    std::vector<FitProblem> problems;
    auto* distribution = new CDetailDistributionDlg;
    distribution->SetJobId("00078");
    distribution->SetApplicationType(2);
    ASSERT_TRUE(distribution->OpenWindow());
    Append(problems, CheckShownWindow(distribution, "fit-distribution-details"));
    distribution->Destroy();
    wxTheApp->ProcessPendingEvents();

    // Rollbacks undo distributions: they come only in the J-5 edition.
    auto* rollback = new CRollbackDetailDist;
    rollback->SetJobId("R42");
    rollback->SetApplicationType(128);
    ASSERT_TRUE(rollback->OpenWindow());
    Append(problems, CheckShownWindow(rollback, "fit-rollback-details"));
    rollback->Destroy();
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

// The stage bars of a details window, each with the texts it shows in
// turn (its caption, a transfer bar's widest shares).
struct BarTexts {
    int id;
    // Bare pointers: the strings must outlive the check. They are literals, except the widest
    // transfer text, which the test keeps in a variable.
    std::vector<const char*> texts;
};

// Each bar holds each of its texts whole, and the bars stay side by side
// in the window without covering one another.
std::vector<FitProblem> CheckStageBars(wxWindow* window, const std::string& name,
                                       const std::vector<BarTexts>& bars) {
    std::vector<FitProblem> problems;
    // One less than the first pixel, so a first bar at x 0 does not count as covering another. The
    // entries must be listed from left to right, as each bar is held against the one before it.
    int lastRight = -1;
    for (const BarTexts& entry : bars) {
        auto* bar = dynamic_cast<CTextProgressCtrl*>(window->FindWindow(entry.id));
        if (bar == nullptr) {
            // Reported and passed over, so the other bars are still checked. The next bar is then
            // compared with the last one found.
            problems.push_back({name, entry.id, "stage bar", "", "is missing"});
            continue;
        }
        const int room = bar->GetClientSize().x;
        for (const char* text : entry.texts) {
            // Measures the text without setting it, so the bar keeps what it shows and the
            // screenshot taken later is not changed.
            const int need = bar->NeededWidth(text);
            if (need <= room) continue;
            problems.push_back(
                {name, entry.id, "stage bar", text,
                 "is " + std::to_string(room) + " px, needs " + std::to_string(need) + " px"});
        }
        const wxRect rect = bar->GetRect();
        // GetRight is the last pixel of a bar. After a bar over 0 to 49 the next one may start at
        // 50, while one at 49 shares a pixel and is reported.
        if (rect.x <= lastRight) {
            problems.push_back({name, entry.id, "stage bar", bar->GetText().utf8_string(),
                                "covers the bar before it"});
        }
        // In a parent 600 pixels wide the last pixel is 599, so a bar may end there but not at
        // 600.
        if (rect.GetRight() >= bar->GetParent()->GetClientSize().x) {
            problems.push_back({name, entry.id, "stage bar", bar->GetText().utf8_string(),
                                "reaches past the window"});
        }
        lastRight = rect.GetRight();
    }
    return problems;
}

// The cells of a data grid's columns headed by `captions` that the grid
// cuts: a cell keeps 4 pixels on each side of its text.
std::vector<FitProblem> CheckGridCells(CdxDBGrid& grid, const std::string& name,
                                       const std::vector<std::string>& captions) {
    std::vector<FitProblem> problems;
    wxGrid* cells = grid.GetGridWindow();
    // wxGrid draws its cells in an inner window, so the measuring is done there, with the font the
    // cells use by default and not the window's own.
    wxClientDC dc(cells->GetGridWindow());
    dc.SetFont(cells->GetDefaultCellFont());
    for (int col = 0; col < cells->GetNumberCols(); ++col) {
        const std::string caption = cells->GetColLabelValue(col).utf8_string();
        // Columns not asked for are passed over. A caption in `captions` that no column has gives
        // no problem either, so the names must match the grid's labels exactly.
        if (std::find(captions.begin(), captions.end(), caption) == captions.end()) continue;
        for (int row = 0; row < cells->GetNumberRows(); ++row) {
            const wxString text = cells->GetCellValue(row, col);
            // The 8 is the 4 pixels on each side: a text of 92 pixels needs 100 and just fits a
            // column of 100.
            const int need = dc.GetTextExtent(text).x + 8;
            if (text.empty() || need <= cells->GetColSize(col)) continue;
            // A cell has no window id, so the row number stands in its place in the report.
            problems.push_back({name, row, "grid cell", text.utf8_string(),
                                "column \"" + caption + "\" is " +
                                    std::to_string(cells->GetColSize(col)) + " px, needs " +
                                    std::to_string(need) + " px"});
        }
    }
    return problems;
}

TEST_F(TextFitDetailsWindows, StageBarsAndSonsCellsHoldTheLongestStageTexts) {
    // In the order the bars stand in the window, as CheckStageBars needs it. The transfer bar must
    // hold all three of its texts at one width, since it changes them while a job runs.
    const std::vector<BarTexts> realTimeBars = {
        {kRealTimeStageBarIds[0], {"Init"}},
        {kRealTimeStageBarIds[1], {"Pre-Command"}},
        {kRealTimeStageBarIds[2], {"E-Connect"}},
        {kRealTimeStageBarIds[3], {"E-Pre-Command"}},
        {kRealTimeStageBarIds[4], {"Planning"}},
        {kRealTimeStageBarIds[5], {"Transfer", "Transfer 100%", "MC:100% UC:100%"}},
        {kRealTimeStageBarIds[6], {"E-Post-Command"}},
        {kRealTimeStageBarIds[7], {"E-Completion"}},
        {kRealTimeStageBarIds[8], {"Post-Command"}},
        {kRealTimeStageBarIds[9], {"Cleanup"}},
    };
    std::vector<FitProblem> problems;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        g_consoleGlobals.appType = edition;
        const bool j5 = edition == kEditionJ5;
        const std::string name = j5 ? "continuous-stages-j5" : "continuous-stages-qmt";
        auto* window = new CRealTimeDetailsDlg;
        window->SetJobId("00077");
        window->SetApplicationType(4);
        ASSERT_TRUE(window->OpenWindow());
        ASSERT_TRUE(RunUntil([&] { return window->IsDataShown() && window->MaySendSonsQuery(); }));
        window->StopWorkers();
        // Replication sons creating their working directories on their
        // hosts, waiting for a confirmation.
        Sons sons(3, 4, 10, CVS_QMT_CORE);
        window->MergeSons(sons);
        Append(problems, CheckStageBars(window, name, realTimeBars));
        Append(problems, CheckGridCells(*window->GetGrid(), name,
                                        {"State", "Type", "Stage", "Transport Engine"}));
        ui::testing::SaveScreenshot(window, name);
        window->Destroy();
        wxTheApp->ProcessPendingEvents();
    }

    g_consoleGlobals.appType = kEditionJ5;
    auto* distribution = new CDetailDistributionDlg;
    distribution->SetJobId("00078");
    distribution->SetApplicationType(2);
    ASSERT_TRUE(distribution->OpenWindow());
    // Kept in a named string because BarTexts stores only its pointer, which must stay good until
    // CheckStageBars returns.
    const std::string widestTransfer =
        "UC Transferred files: 100% ( 1024.000 GB out of 1024.000 GB )";
    Append(problems,
           CheckStageBars(distribution, "distribution-stages",
                          {{IDC_DD_STAGE_BAR_FIRST, {"Init"}},
                           {IDC_DD_STAGE_BAR_FIRST + 1, {"Pre-Command"}},
                           {IDC_DD_STAGE_BAR_FIRST + 2, {"Planning"}},
                           {IDC_DD_STAGE_BAR_FIRST + 3, {"Transfer", widestTransfer.c_str()}},
                           {IDC_DD_STAGE_BAR_FIRST + 4, {"Post-Command"}},
                           {IDC_DD_STAGE_BAR_FIRST + 5, {"Cleanup"}}}));
    ui::testing::SaveScreenshot(distribution, "distribution-stages");
    distribution->Destroy();
    wxTheApp->ProcessPendingEvents();

    auto* rollback = new CRollbackDetailDist;
    rollback->SetJobId("R42");
    rollback->SetApplicationType(128);
    ASSERT_TRUE(rollback->OpenWindow());
    Append(problems, CheckStageBars(rollback, "rollback-stages",
                                    {{IDC_RD_BAR_INIT, {"Init"}},
                                     {IDC_RD_BAR_PRE, {"Pre-Command"}},
                                     {IDC_RD_BAR_RELOADING, {"Reloading", "Reloaded"}},
                                     {IDC_RD_BAR_POST, {"Post-Command"}},
                                     {IDC_RD_BAR_CLEANUP, {"Cleanup"}}}));
    rollback->Destroy();
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

// A job's transfer streams in every state the list words, and the panel's
// totals at their widest.
TEST_F(TextFitDetailsWindows, TransferStreamStatesReadWholeInTheirColumn) {
    // The frame is the parent of the panel, so destroying the frame at the end frees the panel
    // too.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Details", wxDefaultPosition, wxSize(700, 300));
    auto* panel = new CTransferDialog;
    ASSERT_TRUE(panel->CreatePage(frame));
    panel->SetSize(frame->GetClientSize());
    panel->Show();
    frame->Show();
    ASSERT_TRUE(RunUntil([&] { return frame->IsShownOnScreen(); }, 5));
    CDetailDoc record;
    const std::vector<int> states = {0, 1, 2, 3, 9};  // 9: "Unknown"
    const int count = static_cast<int>(states.size());
    // Each of the vectors below and the file names get one entry for each stream, five here, so
    // that the panel finds a value for every row it makes.
    record.m_actualStreams = count;
    record.m_filesPerStream.assign(count, 10);
    record.m_copiedFilesPerStream.assign(count, 5);
    record.m_failedFilesPerStream.assign(count, 0);
    record.m_streamStates = states;
    for (int i = 0; i < count; ++i) record.m_sourceFileNames.Add(CString::Format("/f%d", i));
    // The totals at their widest: just short of a tebibyte, a million files.
    record.m_bytesTransferred = "1099511627775";
    record.m_bytesToTransfer = "1099511627775";
    record.m_transferredFiles = 1234567;
    record.m_sourceFilesToReplicate = 1234567;
    panel->Update(record);
    wxListCtrl* list = panel->GetStreamList();
    ASSERT_NE(list, nullptr);
    // A row for each state, so none of them goes unmeasured when the cells are checked.
    ASSERT_EQ(list->GetItemCount(), count);
    std::vector<FitProblem> problems =
        ui::testing::CheckListCells(list, "transfer streams", {"State"});
    Append(problems, ui::testing::CheckTextFit(panel, "transfer panel"));
    RunUntil([] { return false; }, 0.2);  // the rows are drawn
    ui::testing::SaveScreenshot(frame, "transfer-stream-states");
    frame->Destroy();
    // Gives the scheduled deletion of the frame time to happen before the test ends.
    RunUntil([] { return false; }, 0.05);
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

// Widths of a row of panes for their needs: the total is kept, and each
// pane gets its need where the total allows it.
TEST(FitWidthsToNeedsTest, MovesRoomToThePanesShortOfTheirNeed) {
    // In the second case the middle pane lacks 20 pixels and the others have 30 and 10 to spare,
    // 40 together. Each gives half of its spare room, which leaves 50 - 15 = 35 and 50 - 5 = 45.
    struct Case {
        std::vector<int> widths;
        std::vector<int> needs;
        std::vector<int> expected;
    };
    // In the last case the needs come to 130 for a total of 90. The pane needing 20 gets it, and
    // the two larger ones are cut to the same width, 70 / 2 = 35.
    const Case cases[] = {
        {{50, 50, 50}, {20, 30, 40}, {50, 50, 50}},  // every pane has room: none moves
        {{50, 50, 50}, {20, 70, 40}, {35, 70, 45}},  // the lack comes from the room, by share
        {{30, 30, 30}, {60, 20, 10}, {60, 20, 10}},  // just enough: every pane at its need
        {{50, 50}, {100, 100}, {50, 50}},            // too little for all: the widest cut
        {{40, 40}, {100, 20}, {60, 20}},
        {{30, 30, 30}, {20, 50, 60}, {20, 35, 35}},
    };
    for (const Case& c : cases) {
        const std::vector<int> fitted = FitWidthsToNeeds(c.widths, c.needs);
        EXPECT_EQ(fitted, c.expected);
        // The sums are compared as well as the widths, so a case whose expected widths do not keep
        // the total fails too.
        int total = 0;
        for (int width : fitted) total += width;
        int before = 0;
        for (int width : c.widths) before += width;
        EXPECT_EQ(total, before);
    }
}

// A window's stand-in for the details thread's owner.
class MessageSink : public wxEvtHandler {
  public:
    // The empty handler takes the console messages sent to this owner and does nothing with them.
    MessageSink() {
        Bind(ui::EVT_CONSOLE_MESSAGE, [](ui::MessageEvent&) {});
    }
};

// Runs the job details thread against a hub in the test itself: SetUp builds one job's answer,
// connects communication_ to the hub and puts it in the globals, where the console code finds it.
class TextFitJobDetails : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        NodelinkTest::SetUp();
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        InitConsoleGlobals();
        using namespace detail_fixture;
        DetailBuffer buffer;
        buffer.Bool(kIsUpload, true)
            .Text(kName, "nightly")
            .Text(kDescription, "the web tree")
            .Text(kRemoteNode, "host-1.example.org")
            .Text(kTargetDir, "/srv/www")
            .Int(kApplicationType, 1)
            .Int(kSchedulerState, 2)
            .Int(kStage, 10)
            .Int(kExistingReports, 0x11)
            .Large(kBytesTransferred, "600000")
            .Text(kPreLocalCommand, "pre.sh")
            .Text(kPostLocalCommand, "post.sh");
        // Kept in a member because the hub answers long after SetUp has returned, and its local
        // buffer with it. The same text is sent for both editions.
        buffer_ = buffer.Text();
        hub_.on(2, 21, [this](const nltest::Request&, nltest::Answer& answer) {
            answer.success().code(201).code(221).v(222, buffer_);
        });
        communication_.m_server = "127.0.0.1";
        communication_.m_user = "tester";
        communication_.m_password = "pw";
        communication_.m_useAlternatePort = 1;
        communication_.m_port = hub_.port();
        // Runs the connect function directly in the calling thread, so RestartCommunication has
        // its result when it returns. The runner is static, so the former one is kept for TearDown
        // to put back.
        previous_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        ASSERT_TRUE(communication_.RestartCommunication());
        g_consoleGlobals.pCommunication = &communication_;
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Ends the threads a test left running, as after a failed ASSERT. This comes before the
        // connection is closed, since they may still be using it.
        for (auto& record : list_) {
            if (record->handle) record->handle->EndByForce();
        }
        // Lets the events those threads posted be handled while the globals still point to the
        // connection.
        RunUntil([] { return !wxTheApp->Pending(); }, 1);
        g_consoleGlobals.pCommunication = nullptr;
        communication_.Disconnect();
        CCommunication::SetConnectRunner(previous_);
        InitConsoleGlobals();
        NodelinkTest::TearDown();
    }

    nltest::FakeHub hub_;
    std::string buffer_;
    CCommunication communication_;
    CCommunication::ConnectRunner previous_;
    // Declared before list_, so it is destroyed after it: the threads in the list hold a reference
    // to this owner.
    MessageSink owner_;
    ThreadList list_;
};

TEST_F(TextFitJobDetails, JobDetailsOfBothEditions) {
    ui::ModalHook hook;  // this registry has no J-5 key: the trace log's box
    std::vector<FitProblem> problems;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        g_consoleGlobals.appType = edition;
        const bool j5 = edition == kEditionJ5;
        const std::string name = j5 ? "fit-job-details-j5" : "fit-job-details-qmt";
        StartNewDetail("00042", 0, 1, 0, ui::WindowRef(&owner_), &list_);
        // back() on an empty list is undefined, so the test must stop here if no thread was added.
        ASSERT_FALSE(list_.empty());
        // Holds its own share of the thread object, which therefore lives through the waits below
        // even if its record leaves the list.
        auto thread = std::dynamic_pointer_cast<CNewDetail>(list_.back()->handle);
        ASSERT_TRUE(RunUntil([&] {
            // A thread that finishes without a dialog ends the wait as well, so a failure shows at
            // once in the check below and not after the time limit.
            return thread->IsFinished() || dynamic_cast<CDetailDialog*>(thread->GetDialog());
        }));
        auto* dialog = dynamic_cast<CDetailDialog*>(thread->GetDialog());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->IsShown());
        Append(problems, CheckShownWindow(dialog, name));
        Append(problems, CheckEditionWords(dialog, name, j5));
        thread->EndByForce();
        // The next round changes appType for the whole console, so this thread has to be done with
        // it first.
        RunUntil([&] { return thread->IsFinished(); });
    }
    EXPECT_TRUE(problems.empty()) << Describe(problems);
}

}  // namespace
