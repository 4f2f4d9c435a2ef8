// The job details window's widgets under X: the state icon cell, the stage
// status picture, the panels, the details window and its thread.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "controls/icon_wnd.h"
#include "controls/resource_loader.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "detail_fixture.h"
#include "gui_test.h"
#include "joblists/detail_dialog.h"
#include "joblists/detail_panels.h"
#include "joblists/job_reports.h"
#include "joblists/new_detail.h"
#include "joblists/report_window.h"
#include "nl_env.h"
#include "resources/console_resource_ids.h"
#include "shell/communication.h"
#include "shell/thread_list.h"
#include "ui/testing/modal_hook.h"
#include "ui/window_thread.h"

namespace {

using ui::testing::GuiTest;

// Holds one shown top-level frame as the parent for the widgets under test. The widgets are made
// with new because wx owns a created child window: each test ends its own with Destroy(), never
// with delete, and TearDown destroys the frame after that.
class IconCellTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "icons");
        frame->Show();
    }
    void TearDown() override { frame->Destroy(); }
    wxFrame* frame = nullptr;
};

// The colour is built from red, green and blue only, so a comparison with another colour made this
// way never depends on an alpha channel.
wxColour PixelOf(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST_F(IconCellTest, StretchedCellShowsTheFourthPictureDoubled) {
    auto& icon = *new CIconWnd;
    ASSERT_TRUE(icon.Create(frame, 1014, wxPoint(0, 0), wxSize(32, 32)));
    ASSERT_TRUE(icon.LoadBitmap(IDB_JOB_STATES));
    // Pictures count from 0, so 3 picks the fourth. TRUE stretches the 16-pixel picture over the
    // whole 32 by 32 window.
    icon.SetIcon(3, TRUE);
    wxImage shown = icon.RenderImage().ConvertToImage();
    CResourceLoader loader;
    wxImage strip = loader.LoadImage(IDB_JOB_STATES, IMAGE_BITMAP, 0, 0, 0).ConvertToImage();
    // The centre of the fourth 16-pixel cell in the strip: x = 3 * 16 + 8 = 56, y = 8. The strip
    // is loaded separately so that the expected colour comes from the resource and not from the
    // control under test.
    wxColour expected(strip.GetRed(3 * 16 + 8, 8), strip.GetGreen(3 * 16 + 8, 8),
                      strip.GetBlue(3 * 16 + 8, 8));
    // Doubling maps window pixel 16 back to picture pixel 16 / 2 = 8, the point sampled from the
    // strip.
    EXPECT_EQ(PixelOf(shown, 16, 16), expected);  // the cell's centre, doubled
    // Near the corner the stretched cell shows the window behind (the mask).
    EXPECT_NE(wxColour(shown.GetRed(0, 0), shown.GetGreen(0, 0), shown.GetBlue(0, 0)),
              wxColour(255, 0, 255));
    icon.Destroy();
}

TEST_F(IconCellTest, UnstretchedWideWindowShowsTheFollowingCells) {
    auto& icon = *new CIconWnd;
    // The window is two cells wide and one cell high. Without stretching there is room for the
    // chosen picture and for the one after it in the strip.
    ASSERT_TRUE(icon.Create(frame, 1014, wxPoint(0, 0), wxSize(32, 16)));
    ASSERT_TRUE(icon.LoadBitmap(IDB_JOB_STATES));
    icon.SetIcon(2, FALSE);
    wxImage shown = icon.RenderImage().ConvertToImage();
    CResourceLoader loader;
    wxImage strip = loader.LoadImage(IDB_JOB_STATES, IMAGE_BITMAP, 0, 0, 0).ConvertToImage();
    // Both visible cells are sampled at their centres. Cell 2 is at x = 8 in the window and 2 * 16
    // + 8 = 40 in the strip; cell 3 is at x = 24 and 56.
    for (int cell : {2, 3}) {
        int x = (cell - 2) * 16 + 8;
        EXPECT_EQ(wxColour(shown.GetRed(x, 8), shown.GetGreen(x, 8), shown.GetBlue(x, 8)),
                  wxColour(strip.GetRed(cell * 16 + 8, 8), strip.GetGreen(cell * 16 + 8, 8),
                           strip.GetBlue(cell * 16 + 8, 8)))
            << cell;
    }
    icon.Destroy();
}

TEST_F(IconCellTest, StageStatusRepaintsOnlyOnAChangeAndOnlyWithAWindow) {
    // Create() is not called on this one, so it has no window and can live on the stack. A status
    // set in that condition is dropped, not kept for later: GetStatus() still gives 0.
    CStageStatusBtn before;
    before.SetStatus(2);  // no window yet
    EXPECT_EQ(before.GetStatus(), 0);
    auto& status = *new CStageStatusBtn;
    ASSERT_TRUE(status.Create(frame, 2000, wxPoint(40, 0), wxSize(16, 16)));
    EXPECT_TRUE(status.SetBitmaps("one", "zero", "two"));
    // 0 is the status a new button already has, so setting it is no change and causes no repaint.
    // The step to 1 paints once, and repeating 1 leaves the count at 1.
    status.SetStatus(0);
    EXPECT_EQ(status.GetRepaintCount(), 0);
    status.SetStatus(1);
    EXPECT_EQ(status.GetStatus(), 1);
    EXPECT_EQ(status.GetRepaintCount(), 1);
    status.SetStatus(1);
    EXPECT_EQ(status.GetRepaintCount(), 1);
    status.Destroy();
}

using namespace detail_fixture;
using namespace std::chrono_literals;

// The panels from their templates, filled from a record.
TEST_F(IconCellTest, EndPanelShowsTotalsAndSizes) {
    // Panels are made in two steps: the constructor alone gives no controls, and CreatePage()
    // builds them from the template under the given parent. Update() and GetValueText() come after
    // that.
    auto* panel = new CEndDialog;
    ASSERT_TRUE(panel->CreatePage(frame));
    CDetailDoc record;
    record.m_transferredFiles = 7;
    record.m_sourceFilesToReplicate = 9;
    record.m_failedFiles = 2;
    record.m_accumulatedDeleted = 1;
    // The byte count arrives as text. Empty or non-numeric text counts as 0. Below 1024 the number
    // is shown in bytes, so 1000 stays "1000 bytes"; above it is divided by 1024, so 600000 / 1024
    // = 585.94 is shown as "585.9 KB".
    const struct {
        const char* bytes;
        const char* shown;
    } sizes[] = {
        {"", "0 bytes"}, {"none", "0 bytes"}, {"600000", "585.9 KB"}, {"1000", "1000 bytes"}};
    // One panel takes all four updates, so each Update() must replace the text left by the one
    // before. The counters checked after the loop come from the last update.
    for (const auto& size : sizes) {
        record.m_bytesTransferred = size.bytes;
        panel->Update(record);
        EXPECT_EQ(panel->GetValueText(IDC_END_TOTAL_SIZE), size.shown) << size.bytes;
    }
    EXPECT_EQ(panel->GetValueText(IDC_END_TRANSFERRED), "7");
    EXPECT_EQ(panel->GetValueText(IDC_END_TO_REPLICATE), "9");
    EXPECT_EQ(panel->GetValueText(IDC_END_FAILED), "2");
    EXPECT_EQ(panel->GetValueText(IDC_END_DELETED), "1");
    EXPECT_TRUE(panel->GetDlgItem(IDC_DETAIL_LABEL_1)->GetFont().GetWeight() >= wxFONTWEIGHT_BOLD);
    panel->Destroy();
}

TEST_F(IconCellTest, CommandPanelLabelsInTheEditionsWords) {
    const struct {
        int edition;
        const char* center;
        const char* edge;
    } editions[] = {{kEditionJ5, "Center Command:", "Edge Command:"},
                    {kEditionQMT, "Controller Command:", "Satellite Command:"}};
    for (const auto& edition : editions) {
        // The edition is set before the panel is made, and a new panel is made in each round: the
        // labels are already checked before Update() runs, so they come from the making of the
        // panel and not from the record.
        g_consoleGlobals.appType = edition.edition;
        auto* panel = new CExecDialog;
        ASSERT_TRUE(panel->CreatePage(frame));
        EXPECT_EQ(panel->GetValueText(IDC_DETAIL_LABEL_1), edition.center);
        EXPECT_EQ(panel->GetValueText(IDC_DETAIL_LABEL_2), edition.edge);
        CDetailDoc record;
        // wx reads a single ampersand in a label as a mnemonic mark. A command line must show its
        // own ampersand unchanged, which is why the sample holds one.
        record.m_postCommands.localCommand = "/opt/run & more";
        record.m_postCommands.remoteParameter = "-x";
        panel->Update(record);
        EXPECT_EQ(panel->GetValueText(IDC_EXEC_LOCAL_COMMAND), "/opt/run & more");
        EXPECT_EQ(panel->GetValueText(IDC_EXEC_REMOTE_PARAMETER), "-x");
        panel->Destroy();
    }
    // The edition is process-wide state. It is put back so that the tests that run after this one
    // don't inherit the last row's edition.
    InitConsoleGlobals();
}

TEST(DetailTemplate, IdsAndTextsOfTheWindow) {
    CDetailDialog* made = nullptr;  // the template registers with the class
    (void)made;
    const ui::DialogTemplate* dialog = ui::FindDialogTemplate(IDD_JOB_DETAILS);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, "Replication Details");
    const struct {
        int id;
        // The texts are the template's raw ones, with the ampersand that marks the access key
        // still in them. The last three rows have no text of their own: they check that the
        // control exists and that its text is an empty string and not a null pointer, which STREQ
        // tells apart.
        const char* text;
    } controls[] = {{1558, "Replication ID:"},
                    {1567, "Edge:"},
                    {1568, "Logic:"},
                    {1377, "Target Directory:"},
                    {1569, "Recovery Attempts:"},
                    {1378, "Stage:"},
                    {1570, "Engine:"},
                    {1602, "&Reports"},
                    {1127, "&View"},
                    {1131, "&System Message"},
                    {IDCANCEL, "&Close"},
                    {1006, ""},
                    {1097, ""},
                    {1520, ""}};
    for (const auto& control : controls) {
        const ui::ControlSpec* spec = dialog->Find(control.id);
        // A fatal check, because the next line reads through the pointer.
        ASSERT_NE(spec, nullptr) << control.id;
        EXPECT_STREQ(spec->text, control.text) << control.id;
    }
}

// A window's stand-in: it keeps the messages it is posted.
class MessageSink : public wxEvtHandler {
  public:
    // Posted messages arrive as events, so nothing shows up in received until the event loop has
    // run. A test must pump with RunUntil before it reads the list, and also before it claims that
    // no message came.
    MessageSink() {
        Bind(ui::EVT_CONSOLE_MESSAGE,
             [this](ui::MessageEvent& event) { received.push_back(event.GetThreadMessage()); });
    }
    std::vector<ui::ThreadMessage> received;
};

// The details window against the scripted server: it answers the get-job
// request with the buffer the test holds.
class DetailsWindowTest : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as no display. The skip comes before anything is set up, which
        // lets TearDown return at once for a skipped test.
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        NodelinkTest::SetUp();
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        // The handler shares buffer_, fetches_ and failFetch_ with the test, so it works under
        // lock_. It reads buffer_ at the moment of the answer, after any wait, so a buffer set
        // during a held fetch is the one sent.
        hub_.on(2, 21, [this](const nltest::Request&, nltest::Answer& answer) {
            std::lock_guard held(lock_);
            ++fetches_;
            if (holdFetch_) {
                // The lock is let go for the wait, so that SetBuffer() is not blocked by a held
                // fetch. It must be taken again before the handler goes on, because the guard
                // above unlocks it on return.
                lock_.unlock();
                // The wait is at most 500 * 10 ms = 5 seconds, so a test that fails before it
                // clears holdFetch_ cannot hang the server for good.
                for (int i = 0; i < 500 && holdFetch_; ++i) std::this_thread::sleep_for(10ms);
                lock_.lock();
            }
            if (failFetch_) {
                answer.error("no such job");
                return;
            }
            answer.success().code(201).code(221).v(222, buffer_);
        });
        communication_.m_server = "127.0.0.1";
        communication_.m_user = "tester";
        communication_.m_password = "pw";
        communication_.m_useAlternatePort = 1;
        communication_.m_port = hub_.port();
        // The connect step runs directly on the calling thread and its result is handed back. The
        // runner is set before the first connection is made, and the former one is kept for
        // TearDown to restore.
        previous_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        ASSERT_TRUE(communication_.RestartCommunication());
        // The console reaches the connection through this global pointer, which now points at a
        // member of the fixture. TearDown clears it before the connection is closed.
        g_consoleGlobals.pCommunication = &communication_;
        // The lost-connection notice is remembered across windows, so it is reset here; the test
        // that expects exactly one notice depends on starting afresh.
        ResetCenterNotConnectedNotice();
        SetBuffer(2, 10);
    }
    void TearDown() override {
        if (HasFatalFailure() || IsSkipped()) return;
        // Windows that a test left open are ended first, while the connection and the globals they
        // use still stand. A record may have no handle, hence the check.
        for (auto& record : list_) {
            if (record->handle) record->handle->EndByForce();
        }
        // The condition is never true, so this only runs the event loop for a tenth of a second
        // and lets pending events of the ended windows be handled. The same idiom is used in the
        // tests wherever something is given time to happen.
        ui::testing::RunUntil([] { return false; }, 0.1);
        g_consoleGlobals.pCommunication = nullptr;
        communication_.Disconnect();
        CCommunication::SetConnectRunner(previous_);
        InitConsoleGlobals();
        NodelinkTest::TearDown();
    }
    // A running upload at a stage of the test's choice.
    void SetBuffer(int state, int stage, int reports = 0x11, int transferReports = 0) {
        // In reports, each set bit stands for one report on offer. The default 0x11 has two bits
        // and gives a list of two entries; 0x1FF has nine. With transfer streams, one of these
        // entries is replaced by an entry for each stream.
        DetailBuffer buffer;
        std::vector<std::string> streams;
        for (int i = 0; i < transferReports; ++i) streams.push_back("stream" + std::to_string(i));
        buffer.Bool(kIsUpload, true)
            .Text(kName, "nightly")
            .Text(kDescription, "")
            .Text(kRemoteNode, "edge-1")
            .Text(kTargetDir, "/srv/www")
            .Int(kApplicationType, 1)
            .Int(kSchedulerState, state)
            .Int(kStage, stage)
            .Int(kExistingReports, reports)
            .Lines(kTransferReports, streams)
            .Large(kBytesTransferred, "600000")
            .Text(kPreLocalCommand, "pre.sh")
            .Text(kPostLocalCommand, "post.sh");
        // The text is built outside the lock and only stored under it. A window doesn't see the
        // new buffer until its next fetch, so a test follows SetBuffer() with Tick() or Open().
        std::lock_guard held(lock_);
        buffer_ = buffer.Text();
    }
    // Starts a details thread and runs the event loop until its dialog is up or the thread has
    // finished, since a refused kind or a failing factory never gives a dialog. It expects the new
    // record to be the only one, so a test that opens a second window clears list_ first.
    CNewDetail* Open(int kind = 1, int runType = 0) {
        StartNewDetail("00042", 0, kind, runType, ui::WindowRef(&owner_), &list_);
        EXPECT_EQ(list_.size(), 1u);
        auto thread = std::dynamic_pointer_cast<CNewDetail>(list_.back()->handle);
        EXPECT_TRUE(ui::testing::RunUntil([&] {
            return thread->IsFinished() || dynamic_cast<CDetailDialog*>(thread->GetDialog());
        }));
        // The raw pointer doesn't keep the thread object alive; the handle in its record does. It
        // stays valid only while list_ or a copy of the record is held.
        return thread.get();
    }
    static CDetailDialog* DialogOf(CNewDetail* thread) {
        // Gives null both when there is no dialog and when the dialog is of another class, so
        // callers check the result before using it.
        return dynamic_cast<CDetailDialog*>(thread->GetDialog());
    }
    static wxComboBox* Reports(CDetailDialog* dialog) {
        return dynamic_cast<wxComboBox*>(dialog->GetDlgItem(IDC_DETAIL_REPORTS));
    }
    static CString Shown(CDetailDialog* dialog, int id) {
        return GetShownText(dialog->GetDlgItem(id));
    }
    void Tick(CDetailDialog* dialog) {
        // The event is built from the dialog's own refresh timer, so it carries that timer's id
        // and reaches the same handler as a real tick. The test doesn't have to wait out the
        // interval, and the refresh is done when Tick() returns.
        wxTimerEvent tick(dialog->GetRefreshTimer());
        ui::DispatchInThread(dialog, [&] { dialog->GetEventHandler()->ProcessEvent(tick); });
    }

    nltest::FakeHub hub_;
    std::mutex lock_;
    std::string buffer_;
    int fetches_ = 0;
    bool failFetch_ = false;
    // Atomic because the handler polls it after letting go of lock_, while the test sets and
    // clears it without the lock.
    std::atomic<bool> holdFetch_{false};
    CCommunication communication_;
    CCommunication::ConnectRunner previous_;
    // Passed to each details thread as the window that opened it. An empty received list therefore
    // shows that the opener was sent no exit reply.
    MessageSink owner_;
    ThreadList list_;
};

TEST_F(DetailsWindowTest, FollowsTheRunThroughItsPanelsAndClosesWithoutAReply) {
    CNewDetail* thread = Open();
    CDetailDialog* dialog = DialogOf(thread);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetTitle(), "Job Details of nightly  ");
    EXPECT_EQ(Shown(dialog, IDC_DETAIL_JOB_ID), "00042");
    EXPECT_EQ(Shown(dialog, IDC_DETAIL_REMOTE_HOST), "edge-1");
    EXPECT_EQ(Shown(dialog, IDC_DETAIL_STAGE), "Transfer - Skeleton");
    // Stage 10 in the default buffer is a transfer stage, so the transfer panel is in front from
    // the first fetch.
    EXPECT_EQ(dialog->GetCurrentPanel(), dialog->GetTransferPanel());
    ASSERT_EQ(Reports(dialog)->GetCount(), 2u);
    EXPECT_EQ(Reports(dialog)->GetString(1), "Local Post Command");
    EXPECT_TRUE(dialog->GetDlgItem(IDC_DETAIL_VIEW)->IsEnabled());
    EXPECT_EQ(dialog->GetRefreshTimer().GetInterval(), 3000);  // no preferences: a rate of 0
    ui::testing::SaveScreenshot(dialog, "job_details_transfer");

    SetBuffer(3, 18, 0x1FF, 3);  // completed
    Tick(dialog);
    EXPECT_EQ(dialog->GetCurrentPanel(), dialog->GetEndPanel());
    EXPECT_TRUE(dialog->GetEndPanel()->IsShown());
    EXPECT_FALSE(dialog->GetTransferPanel()->IsShown());
    EXPECT_EQ(dialog->GetEndPanel()->GetValueText(IDC_END_TOTAL_SIZE), "585.9 KB");
    // 0x1FF offers nine reports. The transfer report becomes three stream entries, so the list has
    // 9 - 1 + 3 = 11. The streams are labelled from 1 by position, whatever names the buffer gives
    // them.
    EXPECT_EQ(Reports(dialog)->GetCount(), 11u);
    EXPECT_EQ(Reports(dialog)->GetString(3), "Transfer Stream 3");
    ui::testing::SaveScreenshot(dialog, "job_details_end");

    // The operator's close: cleaned once, the thread ends, no reply.
    std::shared_ptr<CThreadInfo> record = list_.front();
    // The record was copied out of the list beforehand, so its finished mark can still be read
    // whatever happens to the list.
    ui::DispatchInThread(dialog, [&] { dialog->SendCommand(IDCANCEL); });
    EXPECT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    EXPECT_TRUE(owner_.received.empty());
    // The thread has finished, so there is nothing left to wait for: the call succeeds and its
    // record leaves the list.
    EXPECT_TRUE(RemoveAllUnTerminatedThreadsAndProcesses(&list_));
    EXPECT_TRUE(list_.empty());
}

TEST_F(DetailsWindowTest, J5CommandStagesShowPreThenPostCommands) {
    ui::ModalHook hook;  // this registry has no J5 key: the trace log's box
    // SetUp chose the other edition. This has to change before Open(), because the panel labels
    // and the mapping from buffer stage to display stage both follow it.
    g_consoleGlobals.appType = kEditionJ5;
    SetBuffer(2, 5);  // the J5 edition's pre-command stage: display stage 4
    CNewDetail* thread = Open();
    CDetailDialog* dialog = DialogOf(thread);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetCurrentPanel(), dialog->GetCommandPanel());
    EXPECT_EQ(dialog->GetCommandPanel()->GetValueText(IDC_EXEC_LOCAL_COMMAND), "pre.sh");
    EXPECT_EQ(dialog->GetCommandPanel()->GetValueText(IDC_DETAIL_LABEL_1), "Center Command:");
    SetBuffer(2, 15);  // post-commands: display stage 7, read from the buffer
    // Both command stages use the same panel, so the tick must replace its contents: the
    // pre-command text gives way to the post-command text while the panel itself stays in front.
    Tick(dialog);
    EXPECT_EQ(dialog->GetCurrentPanel(), dialog->GetCommandPanel());
    EXPECT_EQ(dialog->GetCommandPanel()->GetValueText(IDC_EXEC_LOCAL_COMMAND), "post.sh");
    ui::testing::SaveScreenshot(dialog, "job_details_commands");
}

TEST_F(DetailsWindowTest, DroppedDownListIsLeftAloneAndViewTakesTheFocusAfter) {
    CNewDetail* thread = Open();
    CDetailDialog* dialog = DialogOf(thread);
    ASSERT_NE(dialog, nullptr);
    wxCommandEvent down(wxEVT_COMBOBOX_DROPDOWN, IDC_DETAIL_REPORTS);
    // The event is sent by hand, so no list really drops down; the dialog only learns that one is
    // open. From then on refreshes must leave the entries alone, or the choice would change under
    // the person's pointer.
    ui::DispatchInThread(dialog, [&] { dialog->GetEventHandler()->ProcessEvent(down); });
    EXPECT_FALSE(dialog->IsRefilling());
    SetBuffer(2, 10, 0x1FF);
    // The server now offers nine reports, but the list is still marked as open and keeps its two
    // entries.
    Tick(dialog);
    EXPECT_EQ(Reports(dialog)->GetCount(), 2u);
    wxCommandEvent up(wxEVT_COMBOBOX_CLOSEUP, IDC_DETAIL_REPORTS);
    ui::DispatchInThread(dialog, [&] { dialog->GetEventHandler()->ProcessEvent(up); });
    EXPECT_TRUE(dialog->IsRefilling());
    // The focus moves only once events have run, so it is polled for up to two seconds. The result
    // is not used here; the check below decides.
    ui::testing::RunUntil(
        [&] { return wxWindow::FindFocus() == dialog->GetDlgItem(IDC_DETAIL_VIEW); }, 2);
    EXPECT_EQ(wxWindow::FindFocus(), dialog->GetDlgItem(IDC_DETAIL_VIEW));
    // The list is closed again, so this tick is allowed to refill it with one entry for each of
    // the nine bits in 0x1FF.
    Tick(dialog);
    EXPECT_EQ(Reports(dialog)->GetCount(), 9u);
}

// The console's report window as the test sees it: open until ended.
class ReportWindowStandIn : public ui::Waitable {
  public:
    Kind GetKind() const override { return Kind::kOther; }
    // Reports itself active until EndByForce() is called and never ends on its own, so the viewer
    // counts as open for as long as the test needs it.
    State GetState() override { return ended_ ? State::kEnded : State::kActive; }
    bool EndByForce() override {
        ended_ = true;
        return true;
    }

  private:
    bool ended_ = false;
};

// View, with no viewer program set, fetches the chosen report and shows it
// in the console's own window, over the details window.
TEST_F(DetailsWindowTest, ViewShowsTheChosenReportInTheConsolesWindow) {
    SetBuffer(2, 10, 0x1FF);
    CNewDetail* thread = Open();
    CDetailDialog* dialog = DialogOf(thread);
    ASSERT_NE(dialog, nullptr);
    ASSERT_GT(Reports(dialog)->GetCount(), 0u);
    // The process id in the name keeps test programs that run side by side from writing to the
    // same file.
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("vx-detail-view-" + std::to_string(getpid()));
    std::vector<std::string> fetched;
    std::vector<std::string> shown;
    wxEvtHandler* over = nullptr;
    JobReportCalls calls;
    calls.getJobReport = [&](nodelink_session*, const char* jobId, const char* report,
                             char* fileName) {
        fetched.push_back(std::string(jobId) + "/" + report);
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the file name is handed back. Returning 1 reports success.
        std::ofstream(copy) << "report text";
        std::strncpy(fileName, copy.c_str(), NODELINK_FILE_NAME_SIZE - 1);
        return 1;
    };
    calls.showInWindow = [&](const CString&, const CString& title,
                             const ui::WindowRef& parent) -> std::shared_ptr<ui::Waitable> {
        shown.push_back(title.utf8_string());
        over = parent.Get();
        return std::make_shared<ReportWindowStandIn>();
    };
    JobReportCalls previous = SetJobReportCalls(calls);
    Reports(dialog)->SetSelection(0);
    const std::string chosen = Reports(dialog)->GetString(0).utf8_string();
    wxCommandEvent view(wxEVT_BUTTON, IDC_DETAIL_VIEW);
    ui::DispatchInThread(dialog, [&] { dialog->GetEventHandler()->ProcessEvent(view); });
    SetJobReportCalls(previous);
    ASSERT_EQ(fetched.size(), 1u) << chosen;
    // rfind with position 0 matches only at the very start, so this checks that the request was
    // made for the window's own job, id with leading zeros included.
    EXPECT_EQ(fetched[0].rfind("00042/", 0), 0u) << fetched[0];
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("of job 00042"), std::string::npos) << shown[0];
    // The parent was stored as an event handler, so the dialog is converted to that base before
    // the addresses are compared.
    EXPECT_EQ(over, static_cast<wxEvtHandler*>(dialog))
        << "the report goes over the details window";
    std::filesystem::remove(copy);
}

// Closing the details window leaves the report it opened on the screen,
// with its copy; the copy goes once the person closes the report.
TEST_F(DetailsWindowTest, ClosingTheWindowLeavesTheReportItOpenedOpen) {
    SetBuffer(2, 10, 0x1FF);
    CNewDetail* thread = Open();
    CDetailDialog* dialog = DialogOf(thread);
    ASSERT_NE(dialog, nullptr);
    ASSERT_GT(Reports(dialog)->GetCount(), 0u);
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("vx-detail-left-" + std::to_string(getpid()));
    JobReportCalls calls;
    calls.getJobReport = [&](nodelink_session*, const char*, const char*, char* fileName) {
        std::ofstream(copy) << "report text";
        std::strncpy(fileName, copy.c_str(), NODELINK_FILE_NAME_SIZE - 1);
        return 1;
    };
    JobReportCalls previous = SetJobReportCalls(calls);  // the console's own window
    Reports(dialog)->SetSelection(0);
    wxCommandEvent view(wxEVT_BUTTON, IDC_DETAIL_VIEW);
    ui::DispatchInThread(dialog, [&] { dialog->GetEventHandler()->ProcessEvent(view); });
    SetJobReportCalls(previous);
    ASSERT_EQ(dialog->GetViewers()->size(), 1u);
    // A weak reference turns null when the window is destroyed. That lets the test ask after the
    // close whether the report still exists, where a plain pointer would dangle.
    wxWeakRef<CReportWindow> report(ReportWindowOf(dialog->GetViewers()->front()->handle));
    ASSERT_TRUE(report);
    std::shared_ptr<CThreadInfo> record = list_.front();

    ui::DispatchInThread(dialog, [&] { dialog->SendCommand(IDCANCEL); });
    ASSERT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    // Time for a close that would spread from the details window to the report: checking at once
    // could pass before such a close had been handled.
    ui::testing::RunUntil([] { return false; }, 0.3);
    ASSERT_TRUE(report) << "the report closed with the details window";
    EXPECT_TRUE(report->IsShown());
    EXPECT_TRUE(std::filesystem::exists(copy));
    ui::testing::SaveScreenshot(report, "job_details_report_left_open");

    report->Close();
    // The copy goes some time after the report's close has been handled, so the file is polled for
    // rather than checked once.
    EXPECT_TRUE(ui::testing::RunUntil([&] { return !std::filesystem::exists(copy); }, 5))
        << "the copy outlived its report";
    EXPECT_TRUE(ViewersLeftOpen().empty());
    std::filesystem::remove(copy);
}

// A report still open when the console ends: its copy goes at the end,
// not only once the person closes the report.
TEST_F(DetailsWindowTest, TheConsolesEndRemovesTheCopyOfAReportLeftOpen) {
    SetBuffer(2, 10, 0x1FF);
    CNewDetail* thread = Open();
    CDetailDialog* dialog = DialogOf(thread);
    ASSERT_NE(dialog, nullptr);
    ASSERT_GT(Reports(dialog)->GetCount(), 0u);
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("vx-detail-end-" + std::to_string(getpid()));
    JobReportCalls calls;
    calls.getJobReport = [&](nodelink_session*, const char*, const char*, char* fileName) {
        std::ofstream(copy) << "report text";
        std::strncpy(fileName, copy.c_str(), NODELINK_FILE_NAME_SIZE - 1);
        return 1;
    };
    JobReportCalls previous = SetJobReportCalls(calls);
    Reports(dialog)->SetSelection(0);
    wxCommandEvent view(wxEVT_BUTTON, IDC_DETAIL_VIEW);
    ui::DispatchInThread(dialog, [&] { dialog->GetEventHandler()->ProcessEvent(view); });
    SetJobReportCalls(previous);
    ASSERT_EQ(dialog->GetViewers()->size(), 1u);
    wxWeakRef<CReportWindow> report(ReportWindowOf(dialog->GetViewers()->front()->handle));
    ASSERT_TRUE(report);
    std::shared_ptr<CThreadInfo> record = list_.front();
    ui::DispatchInThread(dialog, [&] { dialog->SendCommand(IDCANCEL); });
    ASSERT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    // Looks for this test's own copy by path instead of counting the list, which is shared by the
    // whole process. An entry may be null and is passed over.
    auto leftOpen = [&] {
        for (const auto& left : ViewersLeftOpen())
            if (left != nullptr && left->fileToDelete.utf8_string() == copy.string()) return true;
        return false;
    };
    // Checked first so that the file's absence later on is the work of EndViewersAtExit() and not
    // of the window's close.
    ASSERT_TRUE(leftOpen());
    ASSERT_TRUE(std::filesystem::exists(copy));

    EndViewersAtExit();
    // No events are run in between: the copy must be gone when EndViewersAtExit() returns, because
    // at the console's end there may be no event loop left to do it.
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the copy outlived the console";

    // The report may still be open or may already be gone, which the weak reference tells. Events
    // are then run so that a closing window is finished within the test.
    if (report) report->Close();
    ui::testing::RunUntil([] { return false; }, 0.3);
    std::filesystem::remove(copy);
}

TEST_F(DetailsWindowTest, ATickDuringARefreshDoesNothingAndCloseTwiceCleansOnce) {
    CNewDetail* thread = Open();
    CDetailDialog* dialog = DialogOf(thread);
    ASSERT_NE(dialog, nullptr);
    int before = fetches_;
    // The raised flag means that a refresh is under way. GetCFData() then returns true without
    // asking the server, so a tick that arrives during a slow fetch doesn't start a second one.
    dialog->m_update_data_flag = TRUE;
    EXPECT_TRUE(dialog->GetCFData());
    EXPECT_EQ(fetches_, before);
    dialog->m_update_data_flag = FALSE;
    // Closing can reach CleanUp() by more than one way, so the second call must do nothing: the
    // count stays at 1 and the document, already released, stays null.
    ui::DispatchInThread(dialog, [&] {
        dialog->CleanUp();
        dialog->CleanUp();
    });
    EXPECT_EQ(dialog->GetCleanUpCount(), 1);
    EXPECT_EQ(dialog->GetDocument(), nullptr);
}

TEST_F(DetailsWindowTest, TerminateRequestsCleanUpOrReplyAsAsked) {
    // wParam 1, no window: cleaned up, no reply.
    CNewDetail* first = Open();
    ASSERT_NE(DialogOf(first), nullptr);
    std::shared_ptr<CThreadInfo> record = list_.front();
    ASSERT_TRUE(ui::PostThreadMessage(record->threadId, {ID_THREAD_TERMINATE_REQUEST, 1, 0}));
    EXPECT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    // The thread has ended but its object is still there, held by the record, so its count can be
    // read.
    EXPECT_EQ(first->GetDialogsCleanUpCount(), 1);
    EXPECT_TRUE(owner_.received.empty());
    // Open() expects a single record in the list. The first thread's object lives on in the local
    // record until that is assigned again below; first is not to be used after that.
    list_.clear();

    // wParam 0 with a window: that window is told, nothing cleaned up; a
    // second request is ignored.
    CNewDetail* second = Open();
    ASSERT_NE(DialogOf(second), nullptr);
    record = list_.front();
    MessageSink told;
    ui::PostThreadMessage(record->threadId,
                          {ID_THREAD_TERMINATE_REQUEST, 0, reinterpret_cast<intptr_t>(&told)});
    // Queued right behind the first request. Were it served too, it would clean up the dialog, and
    // the count checked below would be 1.
    ui::PostThreadMessage(record->threadId, {ID_THREAD_TERMINATE_REQUEST, 1, 0});
    EXPECT_TRUE(ui::testing::RunUntil([&] { return !told.received.empty(); }));
    // Gives the second request its chance to be handled, so that the zero and the single reply
    // below mean something.
    ui::testing::RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(second->GetDialogsCleanUpCount(), 0);
    ASSERT_EQ(told.received.size(), 1u);
    EXPECT_EQ(told.received[0].message, ID_THREAD_EXITED_REPLY);
    EXPECT_EQ(told.received[0].wParam, static_cast<uintptr_t>(JOB_DETAIL));
    // The reply carries the job id as a number, so "00042" arrives as 42.
    EXPECT_EQ(told.received[0].lParam, 42);
    EXPECT_TRUE(owner_.received.empty());
}

TEST_F(DetailsWindowTest, KindsAndRunTypesChooseTheDialog) {
    ui::ModalHook hook;
    // Kind 3 is no kind: the box names it and nothing opens.
    CNewDetail* unknown = Open(3, 0);
    EXPECT_TRUE(unknown->IsFinished());
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_NE(hook.messagesShown()[0].text.Find("Unknown replication type [3]"), wxNOT_FOUND);
    EXPECT_TRUE(owner_.received.empty());
    list_.clear();

    // Kind 2 with run type 1 is a continuous update: its dialog, not the
    // distribution's.
    int madeType = -1;
    // Makes a factory that only notes which type was asked for and returns no dialog, so the
    // thread finishes without a window and Open() returns. It holds a reference to madeType, so
    // both factories are replaced again before the test ends.
    auto stand_in = [&madeType](int type) {
        return [&madeType, type](const CString&, const std::shared_ptr<CThreadInfo>&, int) {
            madeType = type;
            return static_cast<DetailsDialog*>(nullptr);
        };
    };
    // Both candidates are replaced, so a wrong choice is noted as well and shows up as the wrong
    // number in madeType.
    DetailsDialogFactory distribution =
        SetDetailsDialogFactory(kDetailDialogDistribution, stand_in(kDetailDialogDistribution));
    DetailsDialogFactory realTime =
        SetDetailsDialogFactory(kDetailDialogRealTime, stand_in(kDetailDialogRealTime));
    Open(2, 1);
    EXPECT_EQ(madeType, kDetailDialogRealTime);
    // The order of the arguments is turned round here: ChooseDetailKind() takes the run type first
    // and then the kind, while Open() takes the kind first. Open(2, 1) above and this call are the
    // same case.
    EXPECT_EQ(ChooseDetailKind(1, 2).dialogType, kDetailDialogRealTime);
    EXPECT_EQ(ChooseDetailKind(0, 2).dialogType, kDetailDialogDistribution);
    EXPECT_EQ(ChooseDetailKind(0, 3).dialogType, kDetailDialogUnknown);
    for (int rollback : {128, 256, 512, 1024})
        EXPECT_EQ(ChooseDetailKind(0, rollback).dialogType, kDetailDialogRollback) << rollback;
    // Run type 2 with kind 1: the kind is a known one, but the run type isn't, and that alone
    // makes the result unknown.
    EXPECT_EQ(ChooseDetailKind(2, 1).dialogType, kDetailDialogUnknown);
    SetDetailsDialogFactory(kDetailDialogDistribution, std::move(distribution));
    SetDetailsDialogFactory(kDetailDialogRealTime, std::move(realTime));
}

TEST_F(DetailsWindowTest, LostConnectionWithThreeWindowsShowsOneMessageAndEndsThree) {
    ui::ModalHook hook;
    std::vector<std::shared_ptr<CThreadInfo>> records;
    // Open() is not used, because it expects one record in the list and three windows have to be
    // open together here. The records are kept aside to follow each thread to its end.
    for (const char* job : {"1", "2", "3"}) {
        StartNewDetail(job, 0, 1, 0, ui::WindowRef(&owner_), &list_);
        records.push_back(list_.back());
    }
    ASSERT_TRUE(ui::testing::RunUntil([&] {
        for (auto& record : records) {
            auto thread = std::dynamic_pointer_cast<CNewDetail>(record->handle);
            if (!DialogOf(thread.get())) return false;
        }
        return true;
    }));
    communication_.Disconnect();  // the center is gone
    // A request to each window makes it act on the lost connection now, without waiting for its
    // next timer tick.
    for (auto& record : records) {
        ui::PostThreadMessage(record->threadId, {ID_THREAD_SET_FOCUS_REQUEST, 0, 0});
    }
    EXPECT_TRUE(ui::testing::RunUntil([&] {
        for (auto& record : records) {
            if (!record->finished) return false;
        }
        return true;
    }));
    // Only boxes with the notice's wording are counted, so another box shown during the shutdown
    // would not upset the result. Three windows find the connection gone, and one notice must
    // serve them all.
    size_t notices = 0;
    for (const auto& message : hook.messagesShown()) {
        if (message.text.Find("is not connected") != wxNOT_FOUND) ++notices;
    }
    EXPECT_EQ(notices, 1u);
    EXPECT_TRUE(owner_.received.empty());
}

TEST_F(DetailsWindowTest, ACloseDuringAFetchEndsTheWindowOnceTheCallHasReturned) {
    CNewDetail* thread = Open();
    CDetailDialog* dialog = DialogOf(thread);
    ASSERT_NE(dialog, nullptr);
    std::shared_ptr<CThreadInfo> record = list_.front();
    // Set before the tick, so that the very next fetch is held at the server.
    holdFetch_ = true;
    bool closed = false;
    // Queued before Tick(), which doesn't return until the fetch is over. The close can therefore
    // run only if events are served during the fetch, and that is the situation under test.
    wxTheApp->CallAfter([&] {
        ui::DispatchInThread(dialog, [&] { dialog->SendCommand(IDCANCEL); });
        closed = true;
        // The terminate request is served while the fetch still runs.
        ui::testing::RunUntil([] { return false; }, 0.3);
        // Lets the held fetch return. The 0.3 seconds above are well within the handler's limit of
        // 5, so the fetch is still waiting when the close is handled.
        holdFetch_ = false;
    });
    Tick(dialog);  // returns when the fetch has
    // Shows that the close did run inside the fetch: had Tick() blocked without serving events,
    // this would still be false. The thread may end only after the call has returned into the
    // dialog.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    EXPECT_TRUE(owner_.received.empty());
}

TEST_F(DetailsWindowTest, ExceptionsOfTheDialogKeepTheirBoxes) {
    ui::ModalHook hook;
    DetailsDialogFactory previous = SetDetailsDialogFactory(
        kDetailDialogReplication,
        [](const CString&, const std::shared_ptr<CThreadInfo>&, int) -> DetailsDialog* {
            // Thrown while the details thread makes its dialog. It must not escape the thread: it
            // is caught there, shown in one box with the job id, the exception's text and a line
            // number, and the thread finishes without a window.
            throw std::runtime_error("panel refused");
        });
    CNewDetail* thread = Open();
    EXPECT_TRUE(thread->IsFinished());
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    const CString text = hook.messagesShown()[0].text;
    EXPECT_NE(text.Find("Error in initializing a details dialog for job <00042>"), wxNOT_FOUND)
        << text;
    EXPECT_NE(text.Find("panel refused"), wxNOT_FOUND);
    EXPECT_NE(text.Find("Line: "), wxNOT_FOUND);
    EXPECT_TRUE(owner_.received.empty());
    // The factories are kept for the whole process, so the real one is put back for the tests that
    // follow.
    SetDetailsDialogFactory(kDetailDialogReplication, std::move(previous));
}

}  // namespace
