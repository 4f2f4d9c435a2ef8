// rollback_road_check USER PASSWORD-FILE CONTROLLER-PORT JOB-ID: the
// rollback submission dialog on the road, as the operator would drive it:
// connected to the controller's connection server (TLS) as USER, the job
// window opens the rollback of job JOB-ID (mode 154); in the dialog the
// operator keeps "all recorded content", types the job user's password and
// presses Submit. Prints "job <id>" for the rollback job. Each step is
// printed; the first failure ends with 1. Needs a display. Never installed.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "baselib/registry.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "jobdef/new_replication.h"
#include "nodelink.h"
#include "road_check.h"
#include "rollbacks/calls.h"
#include "rollbacks/submit_dlg.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"
#include "ui/window_thread.h"

namespace {

void Say(const std::string& text) {
    std::printf("rollback road: %s\n", text.c_str());
    std::fflush(stdout);
}

int Fail(const char* step, const ui::ModalHook& hook) {
    std::fprintf(stderr, "rollback road: %s failed\n", step);
    for (const auto& message : hook.messagesShown())
        std::fprintf(stderr, "  box: %s\n", message.text.utf8_str().data());
    return 1;
}

using roadcheck::Settle;

bool ListJobs(nodelink_session* session) {
    query_definition* query = nodelink_init_qd();
    char** ids = nullptr;
    const bool listed = query != nullptr && nodelink_add_section_to_qd(query, "Query Section") &&
                        nodelink_add_item_to_qd(query, 10103, "(x|2047)") &&
                        nodelink_get_jobs_list(session, 1, query, &ids);
    if (ids != nullptr) nodelink_free_jobs_list(ids);
    if (query != nullptr) nodelink_free_qd(query);
    return listed;
}

int Run(const char* user, const CString& password, int port, const char* jobId) {
    ui::ModalHook hook;
    auto* communication = roadcheck::NewConnection(user, password, port);
    if (!communication->RestartCommunication()) return Fail("connecting to the controller", hook);
    // The job list's first query tells the console the scheduler is up; the
    // dialog's Submit asks that.
    if (!ListJobs(communication->m_session) || !communication->CheckSchedulerConnected() ||
        !communication->m_schedulerConnected)
        return Fail("reaching the controller's scheduler", hook);
    Say("connected to the controller");

    std::string rollbackId;
    RollbackCalls calls;
    calls.rollbackSubmit = [&](nodelink_session* session, const void* buffer, int size, char* id,
                               const char* users) {
        const int done = nodelink_rollback_submit(session, buffer, size, id, users);
        if (done == 1) rollbackId = id;
        return done;
    };
    SetRollbackCalls(calls);

    bool shown = false;
    hook.AnswerDialog(IDD_ROLLBACK_SUBMIT, [&](ui::Dialog& shownDialog) -> int {
        auto& dialog = static_cast<CRollBackSubmitDlg&>(shownDialog);
        shown = true;
        dialog.Show();
        Settle();
        Say("dialog: " + dialog.GetTitle().utf8_string());
        auto* all = static_cast<wxRadioButton*>(dialog.GetDlgItem(IDC_RB_ALL));
        all->SetValue(true);
        dialog.OnRadio();
        static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_RB_PASSWORD))->SetValue(password);
        dialog.UpdateButtons();
        Settle();
        if (!dialog.GetDlgItem(IDC_RB_SUBMIT)->IsEnabled()) {
            Say("Submit stays disabled (user <" + dialog.m_user.utf8_string() + ">, center " +
                (communication->m_schedulerConnected ? "connected" : "not connected") + ")");
            return IDCANCEL;
        }
        dialog.SendCommand(IDC_RB_SUBMIT);
        return dialog.IsEnded() ? dialog.GetResult() : IDCANCEL;
    });

    auto thread = std::make_shared<CNewReplication>();
    thread->SetJobInfo(ROLLBACK_JOB_SUBMIT, CStringU(jobId), ui::WindowRef());
    if (thread->RunModelessDialog() != 1 || !shown) return Fail("opening the rollback", hook);
    if (rollbackId.empty()) return Fail("submitting the rollback", hook);
    std::printf("job %s\n", rollbackId.c_str());
    std::fflush(stdout);
    communication->Disconnect();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s USER PASSWORD-FILE CONTROLLER-PORT JOB-ID\n", argv[0]);
        return 2;
    }
    return roadcheck::RunOnDisplay("rollback road", argv[0], argv[2], [&](const CString& password) {
        g_consoleGlobals.appType = kEditionQMT;
        return Run(argv[1], password, std::atoi(argv[3]), argv[4]);
    });
}
