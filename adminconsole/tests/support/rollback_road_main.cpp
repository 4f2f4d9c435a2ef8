// rollback_road_check USER PASSWORD-FILE CONTROLLER-PORT JOB-ID [POINT]: a
// rollback defined and followed from the QMT console on the road, as the
// operator would do it: the console window connects to the controller's
// connection server (TLS) as USER; on the row of job JOB-ID the operator
// chooses Rollback; in the rollback dialog (mode 154) the operator picks
// the rollback point POINT ("all" recorded content, the default; "absolute":
// yesterday at 0:00; "relative": one day back), types the job user's
// password and presses Submit. The rollback's row then shows in the list,
// and its Details open the rollback details window, followed until the
// rollback and its own row there have completed. Prints "job <id>" for the
// rollback job. Each step is printed and pictures of the windows go where
// the widget tests' go; the first failure ends with 1. Needs a display.
// Never installed.
#include <wx/app.h>
#include <wx/datectrl.h>
#include <wx/docview.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "baselib/registry.h"
#include "core/joblists/command_rules.h"
#include "core/joblists/job_window_modes.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "joblists/ctrl.h"
#include "joblists/new_detail.h"
#include "joblists/view_commands.h"
#include "nodelink.h"
#include "road_check.h"
#include "rollbacks/calls.h"
#include "rollbacks/detail_dist.h"
#include "rollbacks/submit_dlg.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/gui_entry.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "shell/thread_list.h"
#include "test_env.h"
#include "ui/console_app.h"
#include "ui/testing/modal_hook.h"
#include "ui/window_thread.h"

namespace {

// The connection dialog's template.
constexpr int kServerDialogTemplate = 178;

// Flushed line by line, because stdout into a pipe is buffered in blocks and the last steps would
// be lost if the run hung or was killed.
void Say(const std::string& text) {
    std::printf("rollback road: %s\n", text.c_str());
    std::fflush(stdout);
}

// Returns the exit status, so that a step can end the run with "return Fail(...)". The boxes the
// hook caught are printed too, as they often hold the console's own reason.
int Fail(const std::string& step, const ui::ModalHook& hook) {
    std::fprintf(stderr, "rollback road: %s failed\n", step.c_str());
    for (const auto& message : hook.messagesShown())
        std::fprintf(stderr, "  box: %s\n", message.text.utf8_str().data());
    return 1;
}

// The converted text is copied into the result before the temporary it lives in is destroyed.
std::string Utf8(const CString& text) {
    return CStringToUTF8(text).c_str();
}

// Keeps events running while it waits; a plain sleep would stall the windows the condition depends
// on. False means the time ran out.
bool ServeUntil(const std::function<bool()>& done, int seconds) {
    return ui::ServeEventsUntil(done, std::chrono::seconds(seconds), ui::TimeoutFrom::kStart) ==
           ui::WaitEnd::kDone;
}

// A null window is passed over, so a picture never decides whether the run succeeds.
void Picture(wxWindow* window, const std::string& name) {
    if (window != nullptr) ui::testing::SaveScreenshot(window, "rollback_road_" + name);
}

using roadcheck::Settle;

// The rollback point the operator picks in the dialog.
bool PickPoint(CRollBackSubmitDlg& dialog, const std::string& point) {
    // Any word other than "absolute" or "relative" picks the whole recording, so a misspelt point
    // is treated as "all".
    const int radio = point == "absolute"   ? IDC_RB_ABSOLUTE
                      : point == "relative" ? IDC_RB_RELATIVE
                                            : IDC_RB_ALL;
    auto* button = dynamic_cast<wxRadioButton*>(dialog.GetDlgItem(radio));
    if (button == nullptr || !button->IsEnabled()) {
        Say("the " + point + " rollback point is not offered");
        return false;
    }
    // Setting a radio button from code sends no event in wxWidgets, so the dialog's handler is
    // called by hand. It has to run before the checks below, which expect the fields of the chosen
    // point to be open for input.
    button->SetValue(true);
    dialog.OnRadio();
    if (point == "absolute") {
        // Yesterday at 0:00, on the target's clock (this host's).
        const wxDateTime yesterday = wxDateTime::Today() - wxDateSpan::Day();
        auto* date = dynamic_cast<wxDatePickerCtrl*>(dialog.GetDlgItem(IDC_RB_DATE));
        auto* time = dynamic_cast<wxTimePickerCtrl*>(dialog.GetDlgItem(IDC_RB_TIME));
        if (date == nullptr || time == nullptr || !date->IsEnabled()) return false;
        // Both controls get the same moment, one for its date and one for its time: run on 10
        // March at 15:20, it is 9 March at 0:00.
        date->SetValue(yesterday);
        time->SetValue(yesterday);
    } else if (point == "relative") {
        auto* days = dynamic_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_RB_DAYS));
        if (days == nullptr || !days->IsEditable()) return false;
        days->SetValue("1");
    }
    // Prints the time as the dialog itself builds it, which shows what the controls were really
    // understood to say.
    Say("rollback point: " + Utf8(dialog.BuildRollbackTime()));
    return true;
}

// Goes by job id, not by position, since rows can move between refreshes. Rows without a record
// are passed over, and rowOut is written only on a match.
CQueryDoc* RecordOf(CJobListCtrl* list, const std::string& id, int* rowOut = nullptr) {
    for (int row = 0; row < list->GetItemCount(); ++row) {
        CQueryDoc* record = list->GetItemDataFromHash(row);
        if (record != nullptr && Utf8(record->m_jobId) == id) {
            if (rowOut != nullptr) *rowOut = row;
            return record;
        }
    }
    return nullptr;
}

// Called on each poll of a wait, so it starts a new query only when none is running; without a
// query control it does nothing.
void Refresh(CJobListCtrl* list) {
    if (list->QueryControl() != nullptr && !list->QueryControl()->IsDoingQuery())
        list->DisplayList();
}

// Selects the job's row (once it is listed) and runs the command on it, as
// the row's context menu would; false when the list does not offer it.
bool OnTheRow(CJobListCtrl* list, const std::string& id, int command, const char* name) {
    int row = -1;
    if (!ServeUntil(
            [&] {
                Refresh(list);
                return RecordOf(list, id, &row) != nullptr;
            },
            120)) {
        Say("job " + id + " is not listed");
        return false;
    }
    // The other rows are deselected as well, so the command acts on this job alone. The row number
    // comes from the last poll, with no further wait in between that could reorder the list.
    for (int other = 0; other < list->GetItemCount(); ++other)
        list->SetItemState(other, other == row ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    JobListCommandTarget target(*list);
    const std::vector<int> enabled = JobCommandStates(target, false).enabled;
    // A command the list would show greyed out is refused here instead of being forced through.
    if (std::find(enabled.begin(), enabled.end(), command) == enabled.end()) {
        Say(std::string(name) + " is not offered on the row of job " + id);
        return false;
    }
    Say(std::string(name) + " chosen on the row of job " + id);
    return RunJobCommand(target, command, false);
}

// Takes the steps in the operator's order and returns 0 only when the rollback has completed and
// the windows are closed. The hook is made first, so that boxes from the earliest steps are caught
// too.
int Run(const char* user, const CString& password, int port, const std::string& jobId,
        const std::string& point) {
    ui::ModalHook hook;
    auto* communication = roadcheck::NewConnection(user, password, port);
    communication->m_saveFlags = kSaveNever;
    // The connect runs directly in the calling thread, so its outcome is settled when OnConnect
    // returns and IsConnected can be asked right away.
    CCommunication::ConnectRunner previousRunner = CCommunication::SetConnectRunner(
        [](const std::function<int()>& connect) { return connect(); });
    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    // A wxDocManager makes itself the current one when constructed, so it must exist before the
    // template and its document are created.
    auto manager = std::make_unique<wxDocManager>();
    void* made = nullptr;
    if (gui_allocate(0, &made) != 1 || made == nullptr ||
        !static_cast<wxDocTemplate*>(made)->CreateDocument("", wxDOC_NEW))
        return Fail("opening the console's window", hook);
    CMainFrame* frame = GetMainFrame();
    frame->Show();
    auto* list = dynamic_cast<CJobListCtrl*>(frame->GetViewWindow());
    if (list == nullptr) return Fail("finding the job list", hook);
    // Registered before OnConnect, which opens the dialog this answers.
    hook.AnswerDialog(kServerDialogTemplate, IDOK);
    list->OnConnect();
    if (!communication->IsConnected()) return Fail("connecting to the controller", hook);
    Say("the console is connected to the controller");

    std::string rollbackId;
    RollbackCalls calls;
    // Wraps the real submission only to learn the new job's id, which stays empty if the
    // controller refuses.
    calls.rollbackSubmit = [&](nodelink_session* session, const void* buffer, int size, char* id,
                               const char* users) {
        const int done = nodelink_rollback_submit(session, buffer, size, id, users);
        if (done == 1) rollbackId = id;
        return done;
    };
    SetRollbackCalls(calls);

    bool answered = false;
    hook.AnswerDialog(IDD_ROLLBACK_SUBMIT, [&](ui::Dialog& shownDialog) -> int {
        auto& dialog = static_cast<CRollBackSubmitDlg&>(shownDialog);
        // The destructor sets the flag on whichever return leaves this callback, so the wait below
        // also ends promptly when the dialog is cancelled. Whether a rollback was sent is then
        // told by rollbackId, not by the flag.
        struct Done {
            bool& flag;
            ~Done() { flag = true; }
        } done{answered};
        dialog.Show();
        Settle();
        Say("dialog: " + dialog.GetTitle().utf8_string());
        if (!PickPoint(dialog, point)) return IDCANCEL;
        static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_RB_PASSWORD))->SetValue(password);
        // Brings the buttons up to date with the password just typed, before Submit's state is
        // read.
        dialog.UpdateButtons();
        Settle();
        Picture(&dialog, "dialog_" + point);
        if (!dialog.GetDlgItem(IDC_RB_SUBMIT)->IsEnabled()) {
            Say("Submit stays disabled (user <" + dialog.m_user.utf8_string() + ">, center " +
                (communication->m_schedulerConnected ? "connected" : "not connected") + ")");
            return IDCANCEL;
        }
        dialog.SendCommand(IDC_RB_SUBMIT);
        // A dialog still open after Submit has not accepted it, so it is cancelled instead of
        // being left waiting for an operator.
        return dialog.IsEnded() ? dialog.GetResult() : IDCANCEL;
    });
    if (!OnTheRow(list, jobId, ID_JOB_ROLLBACK, "Rollback"))
        return Fail("choosing Rollback on the job's row", hook);
    // The dialog runs on the job window thread the command started.
    if (!ServeUntil([&] { return answered; }, 120) || rollbackId.empty())
        return Fail("submitting the rollback", hook);
    Say("rollback " + rollbackId + " submitted");

    if (!OnTheRow(list, rollbackId, ID_JOB_DETAILS, "Details"))
        return Fail("choosing Details on the rollback's row", hook);
    // Holding a share of the thread keeps the object valid for IsFinished even after the list
    // drops its record.
    std::shared_ptr<CNewDetail> thread;
    CRollbackDetailDist* window = nullptr;
    // The result is not looked at: a timeout and a thread that finished without a window both
    // leave window null, which is tested next.
    ServeUntil(
        [&] {
            for (const auto& record : *list->GetThreadList()) {
                // The list may hold other kinds of window threads, such as the one that ran the
                // rollback dialog; the cast passes them over.
                auto detail = std::dynamic_pointer_cast<CNewDetail>(record->handle);
                if (detail == nullptr) continue;
                thread = detail;
                window = dynamic_cast<CRollbackDetailDist*>(detail->GetDialog());
            }
            return window != nullptr || (thread != nullptr && thread->IsFinished());
        },
        60);
    if (window == nullptr) return Fail("opening the rollback details window", hook);
    Say("details window \"" + Utf8(window->GetTitle()) + "\" opened from the list");
    std::string last;
    const bool ended = ServeUntil(
        [&] {
            // Ends the wait at once if the window closes by itself. That returns true as well, so
            // the check after the wait asks for IsFinished again to tell it from success.
            if (thread->IsFinished()) return true;
            CRollbackDistDetailDoc* doc = window->GetDocument();
            RollbackSonsList* sons = window->GetSons();
            // The row may not be there in the first polls; until it is, the line printed says so
            // and the wait goes on.
            CQueryDoc* own =
                sons != nullptr ? sons->FindSonRecord(CStringU(rollbackId.c_str())) : nullptr;
            const std::string seen =
                doc == nullptr
                    ? std::string()
                    : Utf8(doc->m_stateText) + " / " + Utf8(doc->m_stageText) +
                          (own != nullptr ? "; its row: state " + std::to_string(own->m_state) +
                                                ", " + Utf8(own->m_stageText)
                                          : std::string("; no row yet"));
            // Printed only on a change, so a long rollback gives one line per stage and not one
            // per poll.
            if (seen != last) Say("details: " + seen);
            last = seen;
            // Both the window's document and the rollback's own row must say completed, as one can
            // be updated before the other.
            return doc != nullptr && doc->m_state == kJobCompleted && own != nullptr &&
                   own->m_state == kJobCompleted;
        },
        300);
    if (!ended || thread->IsFinished())
        return Fail("following the rollback to its end in its details window", hook);
    Picture(window, "details_" + point);
    Say("details: the rollback of job " + Utf8(window->GetDocument()->m_distributionJobId) +
        " completed: \"" + Utf8(window->GetDocument()->m_systemMessage) + "\"");
    // The window belongs to its own thread, so the close is sent there instead of being called
    // from here. Everything needed from its document has been printed by now, because the window
    // may not be touched afterwards.
    ui::DispatchInThread(window, [&] { window->OnCancel(); });
    if (!ServeUntil([&] { return thread->IsFinished(); }, 200))
        return Fail("closing the details window", hook);
    // Printed without the usual prefix, so a calling script can pick out the id.
    std::printf("job %s\n", rollbackId.c_str());
    std::fflush(stdout);

    // The forced close cannot be vetoed. The window is destroyed later, from the event loop, so
    // events are served until it is gone and only then is the document manager released.
    frame->Close(true);
    ServeUntil([] { return GetMainFrame() == nullptr; }, 30);
    manager.reset();
    // The installed wrapper refers to the local rollbackId, so it has to be replaced before this
    // function returns.
    SetRollbackCalls(RollbackCalls{});
    CCommunication::SetConnectRunner(previousRunner);
    delete g_consoleGlobals.pPreferencesDoc;
    g_consoleGlobals.pPreferencesDoc = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The count includes the program's name, so four arguments make 5. Status 2 marks a run that
    // never began, against 1 for a failed step.
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s USER PASSWORD-FILE CONTROLLER-PORT JOB-ID [POINT]\n",
                     argv[0]);
        return 2;
    }
    const std::string point = argc > 5 ? argv[5] : "all";
    // wxWidgets is given the program's name alone, so it does not try to parse this tool's
    // arguments as its own.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    // The console's application: events run in their window threads.
    wxApp::SetInstance(new ui::ConsoleApp);
    // CallOnInit is called by hand because wxEntry, which would do it, is not used: Run serves the
    // events itself while it waits.
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "rollback road: no display\n");
        return 2;
    }
    InitConsoleGlobals();
    g_consoleGlobals.appType = kEditionQMT;
    new_reg_set_key("SOFTWARE\\Vantorix");
    // Only the file's name is an argument, so the password does not show in the process list.
    CString password = CStringU(vxtest::read_file(argv[2]).c_str());
    const int result = Run(argv[1], password, std::atoi(argv[3]), argv[4], point);
    // The result is held back so that the password is wiped and the library shut down whether Run
    // succeeded or failed.
    WipeText(password);
    wxEntryCleanup();
    return result;
}
