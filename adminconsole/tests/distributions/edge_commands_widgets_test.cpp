// The details window's edge commands over a real edge list and a
// stand-in client library: the menu's enabling, abort, hold and continue
// in one request with refusals and per-edge failures, and one edge's
// preview and confirmation.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/joblists/query_doc.h"
#include "core/joblists/report_menu.h"
#include "core/shell/console_globals.h"
#include "distributions/edge_commands.h"
#include "distributions/edge_list.h"
#include "distributions/preview_calls.h"
#include "distributions/preview_dialog.h"
#include "gui_test.h"
#include "joblists/abort_dlg.h"
#include "joblists/command_error.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/thread_list.h"
#include "ui/testing/modal_hook.h"
#include "ui/threads.h"

namespace {

using ui::testing::GuiTest;

// One entry of a control request, copied out as strings while the call runs, so a test can compare
// it after the command has returned.
struct SentEntry {
    std::string jobId;
    int operation;
    std::string parameter;  // "(none)" without one
    bool operator==(const SentEntry&) const = default;
};

// Lets gtest print a mismatch as job id, operation and parameter, for example 301/1/0, instead of
// dumping the object's bytes.
std::ostream& operator<<(std::ostream& out, const SentEntry& entry) {
    return out << entry.jobId << "/" << entry.operation << "/" << entry.parameter;
}

// Puts real rows in a real list control and catches the requests at the control call. A test adds
// edges, selects rows, runs a command and then looks at sent, at calls and at what the modal hook
// saw.
class EdgeCommandsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Set before the commands are attached: the abort test expects a reason that starts with
        // J5-E-. TearDown resets the globals so that this edition does not reach the next test.
        g_consoleGlobals.appType = kEditionJ5;
        frame_ = new wxFrame(nullptr, wxID_ANY, "edges");
        list_ = new wxListCtrl(frame_, wxID_ANY, wxDefaultPosition, wxSize(400, 200), wxLC_REPORT);
        rows_ = std::make_unique<CEdgeListRows>(list_);
        rows_->InitializeListHeaders();
        // The result is a plain pointer that the fixture does not delete. The commands get the
        // same list, rows and thread list that the tests work on, and a callback that does
        // nothing.
        commands_ = AttachDistributionEdgeCommands(list_, rows_.get(), &threads_,
                                                   ui::WindowRef(frame_), [] {});
        previous_ = SetEdgeControlCall([this](nodelink_session*, control_req** table, int count) {
            ++calls;
            for (int n = 0; n < count; ++n) {
                // A null parameter must be replaced here, because a std::string cannot be built
                // from a null pointer. The text also lets a test tell no parameter from an empty
                // one.
                sent.push_back({table[n]->job_id, table[n]->operation,
                                table[n]->parameters ? table[n]->parameters : "(none)"});
                // failing is empty unless a test sets it, so an edge with a non-empty id succeeds
                // by default.
                table[n]->result = failing == table[n]->job_id ? 0 : 1;
                // The message is a heap copy that travels with the table; the fixture keeps no
                // pointer to it and does not free it.
                if (table[n]->result == 0) table[n]->error_message = strdup("refused by center");
            }
            return 1;
        });
    }
    void TearDown() override {
        SetEdgeControlCall(std::move(previous_));
        rows_.reset();
        frame_->Destroy();
        InitConsoleGlobals();
    }
    // Hands a new record to the rows and does not delete it here. The name comes from the number,
    // so 101 gives edge101; state and holdMode are what the menu tests vary.
    void AddEdge(const char* id, int number, int state, int holdMode = 0) {
        auto* record = new CQueryDoc();
        record->m_jobId = id;
        record->m_jobNumber = number;
        record->m_state = state;
        record->m_holdMode = holdMode;
        record->m_name = CString::Format("edge%d", number);
        rows_->AppendRow(record);
    }
    void SelectAll() {
        for (long row = 0; row < list_->GetItemCount(); ++row) {
            list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    // Writes the state of each row, so an earlier selection is cleared as well. A value that is no
    // row index, such as -1, leaves nothing selected.
    void SelectOnly(long selected) {
        for (long row = 0; row < list_->GetItemCount(); ++row) {
            list_->SetItemState(row, row == selected ? wxLIST_STATE_SELECTED : 0,
                                wxLIST_STATE_SELECTED);
        }
    }
    // Gives the enabled ids in the order of the list below, not in menu order, so expected vectors
    // must follow it. No menu and a menu with nothing enabled both give an empty vector; a test
    // that needs the difference calls BuildEdgeMenu itself.
    std::vector<int> EnabledItems() {
        std::vector<int> enabled;
        std::unique_ptr<wxMenu> menu = commands_->BuildEdgeMenu();
        if (!menu) return enabled;
        for (int id :
             {ID_EDGE_ABORT, ID_EDGE_HOLD_INDEFINITELY, ID_EDGE_HOLD_UNTIL, ID_EDGE_CONTINUE,
              ID_EDGE_ROLLBACK, ID_EDGE_PREVIEW, ID_EDGE_DETAIL, ID_EDGE_PROPERTIES}) {
            if (menu->IsEnabled(id)) enabled.push_back(id);
        }
        return enabled;
    }

    wxFrame* frame_ = nullptr;
    // A child of frame_, which destroys it; the fixture only borrows the pointer.
    wxListCtrl* list_ = nullptr;
    std::unique_ptr<CEdgeListRows> rows_;
    ThreadList threads_;
    DistributionEdgeCommands* commands_ = nullptr;
    // The call that was in place before SetUp, put back by TearDown.
    EdgeControlCall previous_;
    std::vector<SentEntry> sent;
    std::string failing;
    // Counts requests, while sent collects their entries: two edges in one request give calls 1
    // and two entries.
    int calls = 0;
};

TEST_F(EdgeCommandsTest, TheMenuFollowsTheSelection) {
    AddEdge("101", 101, 10);    // waiting for confirmation
    AddEdge("102", 102, 8, 0);  // held
    AddEdge("103", 103, 5);     // interrupted
    SelectOnly(0);
    // State 10 allows a preview and an abort, but neither hold nor continue.
    EXPECT_EQ(EnabledItems(), (std::vector<int>{ID_EDGE_ABORT, ID_EDGE_PREVIEW, ID_EDGE_DETAIL,
                                                ID_EDGE_PROPERTIES}));
    SelectOnly(1);
    EXPECT_EQ(EnabledItems(),
              (std::vector<int>{ID_EDGE_ABORT, ID_EDGE_HOLD_INDEFINITELY, ID_EDGE_HOLD_UNTIL,
                                ID_EDGE_CONTINUE, ID_EDGE_DETAIL, ID_EDGE_PROPERTIES}));
    SelectOnly(2);  // an interrupted edge alone cannot be aborted...
    EXPECT_EQ(EnabledItems(), (std::vector<int>{ID_EDGE_DETAIL, ID_EDGE_PROPERTIES}));
    // Adds the held edge to the interrupted one without clearing it, so states 8 and 5 are
    // selected together. Detail and Properties, enabled for each edge alone, are then off.
    list_->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // ...but a selection that holds it can; continue needs every edge held.
    EXPECT_EQ(EnabledItems(),
              (std::vector<int>{ID_EDGE_ABORT, ID_EDGE_HOLD_INDEFINITELY, ID_EDGE_HOLD_UNTIL}));
    // With an empty selection there is no menu at all, which is stronger than a menu with every
    // item disabled.
    SelectOnly(-1);
    EXPECT_FALSE(commands_->BuildEdgeMenu());
}

TEST_F(EdgeCommandsTest, AbortSendsOneRequestAndNamesTheRefusedEdge) {
    AddEdge("201", 201, 2);
    AddEdge("202", 202, 3);  // completed
    AddEdge("203", 203, 8);
    SelectAll();
    ui::ModalHook hook;
    CString question;
    // The question is copied while the dialog still exists and checked only after the command has
    // returned.
    hook.AnswerDialog(IDD_ABORT_DLG, [&](ui::Dialog& dialog) {
        question = static_cast<CAbortDlg&>(dialog).m_question;
        return IDOK;
    });
    commands_->OnCommand(ID_EDGE_ABORT);
    // The question counts the whole selection, three edges, although the completed one is left out
    // of the request afterwards.
    EXPECT_EQ(question, "Abort 3 selected jobs?");
    EXPECT_EQ(calls, 1);
    // Operation 0 is the abort, and its parameter carries the reason. Edge 202 must not appear,
    // since it is refused before anything is sent.
    EXPECT_EQ(sent, (std::vector<SentEntry>{{"201", 0, "J5-E-Aborted by user command"},
                                            {"203", 0, "J5-E-Aborted by user command"}}));
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_EQ(hook.messagesShown()[0].text, "Cannot abort job [202]");
    // Only the first word of the caption is compared, so the rest of it may vary.
    EXPECT_EQ(hook.messagesShown()[0].caption.BeforeFirst(' '), "Distribution");
}

TEST_F(EdgeCommandsTest, HoldContinueAndCancelSendWhatTheyShould) {
    AddEdge("301", 301, 8);
    SelectAll();
    ui::ModalHook hook;
    // No answer is queued for this command. The check below for a single message proves that it
    // asked nothing.
    commands_->OnCommand(ID_EDGE_HOLD_INDEFINITELY);  // no question
    hook.AnswerMessageBox(IDYES);
    commands_->OnCommand(ID_EDGE_CONTINUE);
    hook.AnswerDialog(IDD_ABORT_DLG, IDCANCEL);
    commands_->OnCommand(ID_EDGE_ABORT);  // cancelled: nothing sent
    // Hold is operation 1 with the parameter 0, continue is operation 2 with no parameter. A third
    // entry would mean that the cancelled abort was sent after all.
    EXPECT_EQ(sent, (std::vector<SentEntry>{{"301", 1, "0"}, {"301", 2, "(none)"}}));
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_EQ(hook.messagesShown()[0].text, "Continue job [301]?");
}

// A row that lost its record asks the validation prompt: Retry and Ignore
// go on (the menu comes with nothing enabled, nothing is sent), Abort ends
// the window's thread.
TEST_F(EdgeCommandsTest, ARowWithoutItsRecordAsksAndAbortEndsTheWindow) {
    struct Ended {};
    // The replacement throws, so control leaves the command at the point where the thread would
    // end, and the test can catch it and go on with the next case.
    ui::ThreadEnder previous = ui::SetThreadEnder([](int) { throw Ended{}; });
    // Inserted straight into the control, past rows_, so the row exists on screen but has no
    // record behind it.
    list_->InsertItem(0, wxString());
    SelectOnly(0);
    ui::ModalHook hook;
    struct Case {
        int command;  // 0: the context menu
        int answer;
        bool ends;
    } cases[] = {{0, IDRETRY, false},
                 {0, IDIGNORE, false},
                 {0, IDABORT, true},
                 {ID_EDGE_SEND_TO_SUPPORT, IDIGNORE, false},
                 {ID_EDGE_SEND_TO_SUPPORT, IDABORT, true},
                 {ID_REPORT_FIRST_STREAM, IDABORT, true}};
    // Each turn queues one answer and must use it up: the final count of messages equals the
    // number of cases, so a second prompt or a missing one would show.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " answered " << c.answer);
        hook.AnswerMessageBox(c.answer);
        bool ended = false;
        try {
            if (c.command == 0) {
                std::unique_ptr<wxMenu> menu = commands_->BuildEdgeMenu();
                // Reached only after Retry or Ignore. With Abort the exception leaves
                // BuildEdgeMenu and these checks are skipped.
                ASSERT_TRUE(menu);
                EXPECT_FALSE(menu->IsEnabled(ID_EDGE_PROPERTIES));
            } else {
                commands_->OnCommand(c.command);
            }
        } catch (const Ended&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.ends);
    }
    // The ender is not part of the fixture, so TearDown would not restore it; left in place, it
    // would throw a type that no other test catches.
    ui::SetThreadEnder(previous);
    EXPECT_EQ(hook.messagesShown().size(), std::size(cases));
    EXPECT_TRUE(sent.empty());
}

TEST_F(EdgeCommandsTest, AnEdgeTheCenterRefusedIsListedAndALongIdIsNeverCut) {
    AddEdge("401", 401, 2);
    AddEdge("402", 402, 2);
    // As many characters as NODELINK_JOB_ID_SIZE leave no room for the ending NUL in a field of
    // that size. The edge must be refused, because a shortened id could name another job.
    AddEdge(std::string(NODELINK_JOB_ID_SIZE, '4').c_str(), 403, 2);
    // The center refuses 402 after it was sent, while 403 is stopped before sending, so the two
    // kinds of failure meet in one command.
    failing = "402";
    SelectAll();
    ui::ModalHook hook;
    std::vector<int> resultsShown;
    hook.AnswerDialog(IDD_COMMAND_ERROR, [&](ui::Dialog& dialog) {
        resultsShown.push_back(
            static_cast<wxListCtrl*>(dialog.GetDlgItem(IDC_COMMAND_RESULTS))->GetItemCount());
        return IDOK;
    });
    commands_->OnCommand(ID_EDGE_HOLD_INDEFINITELY);
    EXPECT_EQ(sent, (std::vector<SentEntry>{{"401", 1, "0"}, {"402", 1, "0"}}));
    // One results dialog with one row: 402 is listed, while 401, which succeeded, is not.
    EXPECT_EQ(resultsShown, std::vector<int>{1});
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    // The message names the job number, not the id. Only this edge has an id that differs from its
    // number, so only here can the two be told apart.
    EXPECT_EQ(hook.messagesShown()[0].text, "Cannot hold job [403]");
}

TEST_F(EdgeCommandsTest, OneEdgesPreviewIsConfirmedAndItsFilesGo) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("edge_preview_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> handed;
    std::vector<std::string> confirmed;
    // This local hides the fixture's counter of the same name for the rest of the test.
    PreviewListCalls calls;
    // Plays the center: writes a source and a target list for the job and returns their paths
    // through the two output buffers. Each path is noted so that the test can look for the file
    // later.
    calls.lists = [&](nodelink_session*, const char* jobId, char* source, char* target) {
        for (auto [name, out] : {std::pair{"src", source}, std::pair{"dst", target}}) {
            const std::string path = (dir / (std::string(jobId) + name)).string();
            std::ofstream(path) << "T F 1 x\n";
            std::strncpy(out, path.c_str(), NODELINK_FILE_NAME_SIZE - 1);
            handed.push_back(path);
        }
        return 1;
    };
    calls.confirm = [&](nodelink_session*, const char* jobId, const char*, const char*,
                        int confirm) {
        confirmed.push_back(std::string(jobId) + "/" + std::to_string(confirm));
        return 1;
    };
    PreviewListCalls previous = SetPreviewListCalls(calls);
    AddEdge("501", 501, 10);
    SelectAll();
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_PREVIEW, IDOK);
    // Without a session the command is an internal failure: the stand-in
    // calls never look at this one.
    CCommunication communication;
    int standIn = 0;
    communication.m_session = reinterpret_cast<nodelink_session*>(&standIn);
    g_consoleGlobals.pCommunication = &communication;
    commands_->OnCommand(ID_EDGE_PREVIEW);
    // The global and the session are both cleared before communication leaves its scope, so
    // nothing can reach the local object or use the made-up session later.
    g_consoleGlobals.pCommunication = nullptr;
    communication.m_session = nullptr;
    // OK in the dialog arrives as confirm 1 for job 501, exactly once.
    EXPECT_EQ(confirmed, std::vector<std::string>{"501/1"});
    EXPECT_EQ(handed.size(), 2u);
    // The command itself must have deleted both lists by now; the directory is removed only
    // afterwards.
    for (const std::string& path : handed) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    SetPreviewListCalls(std::move(previous));
    std::filesystem::remove_all(dir);
}

}  // namespace
