// The job lists' control commands under X: a view of the test's own,
// stand-ins for the client library's control calls, and the dialogs and
// boxes answered through the modal hook.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/joblists/command_rules.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/rep_mask.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "joblists/abort_dlg.h"
#include "joblists/command_error.h"
#include "joblists/commands.h"
#include "joblists/filter_by_dlg.h"
#include "joblists/hold_dialog.h"
#include "joblists/keys.h"
#include "joblists/window_commands.h"
#include "nodelink.h"
#include "ui/testing/modal_hook.h"

namespace {

class FakeView : public JobListView {
  public:
    std::vector<CQueryDoc*> SelectedRecords() override { return selected; }
    wxWindow* ViewWindow() override { return nullptr; }
    void DisplayList() override { ++refreshes; }

    CQueryDoc* Add(const char* jobId, int kind = 1, int runOption = 2, int runType = 0) {
        auto record = std::make_unique<CQueryDoc>();
        record->m_jobId = jobId;
        record->m_applicationType = kind;
        record->m_runOption = runOption;
        record->m_runType = runType;
        selected.push_back(record.get());
        owned.push_back(std::move(record));
        return selected.back();
    }

    std::vector<CQueryDoc*> selected;
    std::vector<std::unique_ptr<CQueryDoc>> owned;
    int refreshes = 0;
};

struct SentEntry {
    std::string jobId;
    int operation;
    std::string parameter;  // "<none>" for none
};

class JobListCommandsTest : public ui::testing::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        g_consoleGlobals.appType = kEditionQMT;
        JobControlCalls calls;
        calls.control = [this](nodelink_session*, control_req** table, int count) {
            singles = Record(table, count);
            for (int n = 0; n < count; ++n) Answer(*table[n]);
            return controlResult;
        };
        calls.sprdControl = [this](nodelink_session*, control_req** table, int count, int scope,
                                   int* affected, control_req*** result) {
            distributions = Record(table, count);
            this->scope = scope;
            // The affected jobs come back in a table of the library's.
            *affected = count;
            *result = static_cast<control_req**>(std::calloc(count, sizeof(control_req*)));
            for (int n = 0; n < count; ++n) {
                (*result)[n] = static_cast<control_req*>(std::calloc(1, sizeof(control_req)));
                std::strcpy((*result)[n]->job_id, table[n]->job_id);
                Answer(*(*result)[n]);
            }
            return 1;
        };
        previous_ = SetJobControlCalls(calls);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        SetJobControlCalls(std::move(previous_));
        InitConsoleGlobals();
    }

    std::vector<SentEntry> Record(control_req** table, int count) {
        std::vector<SentEntry> sent;
        for (int n = 0; n < count; ++n) {
            sent.push_back({table[n]->job_id, table[n]->operation,
                            table[n]->parameters != nullptr ? table[n]->parameters : "<none>"});
        }
        return sent;
    }
    // Jobs named in `failing` fail with their text.
    void Answer(control_req& entry) {
        auto found = failing.find(entry.job_id);
        entry.result = found == failing.end() ? 1 : 0;
        if (found != failing.end() && !found->second.empty()) {
            entry.error_message = strdup(found->second.c_str());
        }
    }
    // The Action Error list's rows, when it is shown.
    void CaptureList(ui::ModalHook& hook) {
        hook.AnswerDialog(IDD_COMMAND_ERROR, [this](ui::Dialog& dialog) {
            for (const auto& row : static_cast<CCommandError&>(dialog).GetResults()) {
                listed.push_back(row.jobId.utf8_string() + ":" + row.text.utf8_string());
            }
            return IDOK;
        });
    }

    FakeView view;
    std::vector<SentEntry> singles, distributions;
    std::map<std::string, std::string> failing;
    std::vector<std::string> listed;
    int controlResult = 1;
    int scope = -1;

  private:
    JobControlCalls previous_;
};

TEST_F(JobListCommandsTest, QmtHoldIndefinitelySendsZeroAndAsksNothing) {
    view.Add("11");
    view.Add("12");
    ui::ModalHook hook;
    CommonCommand(view, "Hold", kControlHold, 0, false);
    ASSERT_EQ(singles.size(), 2u);
    EXPECT_EQ(singles[0].jobId, "11");
    EXPECT_EQ(singles[0].operation, kControlHold);
    EXPECT_EQ(singles[0].parameter, "0");
    EXPECT_TRUE(hook.messagesShown().empty());
    EXPECT_TRUE(hook.dialogsShown().empty());
    EXPECT_EQ(view.refreshes, 1);
}

TEST_F(JobListCommandsTest, DeleteAsksYesNoAndNoSendsNothing) {
    view.Add("11");
    {
        ui::ModalHook hook;
        hook.AnswerMessageBox(IDNO);
        CommonCommand(view, "Delete", kControlDelete, 0, false);
        ASSERT_EQ(hook.messagesShown().size(), 1u);
        EXPECT_EQ(hook.messagesShown()[0].text, "Delete job [11]?");
        EXPECT_TRUE(hook.messagesShown()[0].caption.Contains("Delete Confirmation"));
    }
    EXPECT_TRUE(singles.empty());
    ui::ModalHook hook;
    hook.AnswerMessageBox(IDYES);
    CommonCommand(view, "Delete", kControlDelete, 0, false);
    ASSERT_EQ(singles.size(), 1u);
    EXPECT_EQ(singles[0].parameter, "<none>");
}

TEST_F(JobListCommandsTest, AbortSendsTheReasonAsEdited) {
    view.Add("11");
    view.Add("12");
    ui::ModalHook hook;
    CString preset, question;
    hook.AnswerDialog(IDD_ABORT_DLG, [&](ui::Dialog& dialog) {
        auto& abort = static_cast<CAbortDlg&>(dialog);
        preset = abort.m_reason;
        question = abort.m_question;
        abort.m_reason = "operator: disk full";
        return IDOK;
    });
    CommonCommand(view, "Abort", kControlAbort, 0, true);
    EXPECT_EQ(preset, "J5-E-Aborted by user command");
    EXPECT_EQ(question, "Abort 2 selected jobs?");
    ASSERT_EQ(singles.size(), 2u);
    EXPECT_EQ(singles[1].parameter, "operator: disk full");
}

TEST_F(JobListCommandsTest, QmtListsOnlyFailuresAndOneFailureWithoutTextStillShows) {
    view.Add("1");
    view.Add("2");
    view.Add("3");
    failing = {{"2", "Access denied"}};
    {
        ui::ModalHook hook;
        CaptureList(hook);
        CommonCommand(view, "Continue", kControlContinue, 0, false);
    }
    EXPECT_EQ(listed, std::vector<std::string>{"2:Access denied"});

    // One job that fails without a text: its row in the list.
    listed.clear();
    view.selected.resize(1);
    failing = {{"1", ""}};
    {
        ui::ModalHook hook;
        CaptureList(hook);
        CommonCommand(view, "Demand Submission", kControlDemandSubmission, 0, false);
        EXPECT_EQ(singles[0].parameter, "<none>");
    }
    EXPECT_EQ(listed, std::vector<std::string>{"1:"});

    // With a text: an error box, no list.
    listed.clear();
    failing = {{"1", "Job is gone"}};
    ui::ModalHook hook;
    CaptureList(hook);
    CommonCommand(view, "Hold", kControlHold, 0, false);
    EXPECT_TRUE(listed.empty());
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_TRUE(hook.messagesShown()[0].text.Contains("Job is gone"));
}

TEST_F(JobListCommandsTest, J5SendsDistributionsFirstAndListsBoth) {
    view.Add("1", 2, 0);  // distribution
    view.Add("2", 1, 2);  // single target
    view.Add("3", 2, 2);  // a distribution every N minutes: single target
    failing = {{"3", "Busy"}};
    ui::ModalHook hook;
    CaptureList(hook);
    CommonCommand(view, "Hold", kControlHold, 1700000000, true);
    ASSERT_EQ(distributions.size(), 1u);
    EXPECT_EQ(distributions[0].jobId, "1");
    EXPECT_EQ(distributions[0].parameter, "1700000000");
    EXPECT_EQ(scope, 2);
    ASSERT_EQ(singles.size(), 2u);
    EXPECT_EQ(listed, (std::vector<std::string>{"1:Operation succeeded", "2:Operation succeeded",
                                                "3:Busy"}));
}

// A failed single-target exchange shows its error box and no result list,
// also when the distributions' request went first.
TEST_F(JobListCommandsTest, J5FailedSingleExchangeShowsTheErrorAndNoList) {
    view.Add("1", 2, 0);
    view.Add("2", 1, 2);
    controlResult = 0;
    ui::ModalHook hook;
    CaptureList(hook);
    CommonCommand(view, "Hold", kControlHold, 0, true);
    EXPECT_EQ(distributions.size(), 1u) << "the distributions were sent first";
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_TRUE(hook.messagesShown()[0].text.Contains("Error in command handling"));
    EXPECT_TRUE(listed.empty());
}

TEST_F(JobListCommandsTest, FilterBySatelliteMovesAChangedPatternIntoBothFilters) {
    CRepMask viewFilter(0x7FF);
    CRepMask preferencesFilter(0x7FF);
    preferencesFilter.SetSatelliteFilter("edge*");
    viewFilter.SetSatelliteFilter("edge*");
    ui::ModalHook hook;
    CString shown;
    hook.AnswerDialog(IDD_FILTER_BY, [&](ui::Dialog& dialog) {
        auto& filter = static_cast<FilterByDlg&>(dialog);
        shown = filter.GetFilter();
        filter.SetFilter("shop?");
        return IDOK;
    });
    FilterBySatelliteCommand(view, viewFilter, &preferencesFilter);
    EXPECT_EQ(shown, "edge*");
    EXPECT_EQ(viewFilter.GetSatelliteFilter(), "shop?");
    EXPECT_EQ(preferencesFilter.GetSatelliteFilter(), "shop?");
    EXPECT_EQ(view.refreshes, 1);
    // Cancelled: nothing changes.
    hook.AnswerDialog(IDD_FILTER_BY, IDCANCEL);
    FilterBySatelliteCommand(view, viewFilter, &preferencesFilter);
    EXPECT_EQ(view.refreshes, 1);
}

TEST_F(JobListCommandsTest, HoldUntilCancelledSendsNothing) {
    view.Add("1");
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_HOLD_DIALOG, IDCANCEL);
    HoldUntilCommand(view, false, false);
    EXPECT_TRUE(singles.empty());
    hook.AnswerDialog(IDD_HOLD_DIALOG, [](ui::Dialog& dialog) {
        static_cast<CHoldDialog&>(dialog).m_holdTime = 1800000000;
        return IDOK;
    });
    HoldUntilCommand(view, true, true);
    ASSERT_EQ(singles.size(), 1u);
    EXPECT_EQ(singles[0].operation, kControlDemandSubmission);
    EXPECT_EQ(singles[0].parameter, "1800000000");
}

}  // namespace

namespace {

// The keys reach the commands through the list view's accelerator table.
TEST(JobListKeys, EveryShortcutSendsItsCommand) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
    std::string why;
    ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "job list keys");
    auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    frame->SetAcceleratorTable(JobListAccelerators());
    std::vector<int> commands;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& event) { commands.push_back(event.GetId()); });
    frame->Show();
    list->SetFocus();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return list->HasFocus(); }, 5));
    const struct {
        int key;
        int modifiers;
        int command;
    } keys[] = {
        {WXK_END, wxMOD_CONTROL, ID_JOB_ABORT},
        {WXK_DELETE, 0, ID_JOB_DELETE},
        {'R', wxMOD_CONTROL, ID_JOB_RESUBMIT},
        {WXK_LEFT, wxMOD_CONTROL, ID_JOB_HOLD_INDEFINITELY},
        {WXK_LEFT, wxMOD_CONTROL | wxMOD_SHIFT, ID_JOB_HOLD_UNTIL},
        {WXK_RIGHT, wxMOD_CONTROL, ID_JOB_CONTINUE},
        {'I', wxMOD_CONTROL, ID_JOB_IMMEDIATE_INSTANCE},
        {'E', wxMOD_CONTROL, ID_JOB_REINITIALIZE},
        {'B', wxMOD_CONTROL, ID_JOB_SUBMIT_NOW},
        {'B', wxMOD_CONTROL | wxMOD_SHIFT, ID_JOB_SUBMIT_AND_HOLD_UNTIL},
        {WXK_SPACE, wxMOD_CONTROL, ID_JOB_PROPERTIES},
        {WXK_SPACE, 0, ID_JOB_DETAILS},
        {WXK_RETURN, 0, ID_JOB_DETAILS},
        {'N', wxMOD_CONTROL, ID_JOB_NEW_DISTRIBUTION},
        {'D', wxMOD_CONTROL, ID_JOB_NEW_DOWNLOAD},
        {'U', wxMOD_CONTROL, ID_JOB_NEW_UPLOAD},
        {'T', wxMOD_CONTROL, ID_JOB_TEMPLATE},
        {'O', wxMOD_CONTROL, ID_JOB_CONTAINER},
        {'W', wxMOD_CONTROL, ID_JOB_WIZARD},
        {'A', wxMOD_CONTROL, ID_JOB_SELECT_ALL},
    };
    for (const auto& key : keys) {
        commands.clear();
        ui::testing::PressKey(key.key, key.modifiers);
        EXPECT_TRUE(ui::testing::RunUntil([&] { return !commands.empty(); }, 3)) << key.command;
        if (!commands.empty()) {
            EXPECT_EQ(commands.front(), key.command);
        }
    }
    frame->Destroy();
    ui::testing::RunUntil([] { return false; }, 0.1);
}

}  // namespace
