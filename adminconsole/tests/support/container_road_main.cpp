// container_road_check USER PASSWORD-FILE CONTROLLER-PORT TEMPLATE: the
// containers dialogs on the road, as the operator would drive them:
// connected to the controller's connection server (TLS) as USER, the
// containers list shows the user's center containers; New makes the
// container "road-box", whose editor takes one upload job (the local job
// template TEMPLATE, as the job window would save it) and is saved and
// closed, which stores the container on the center; Submit then submits
// its job. Prints "job <id>" for the new job. Each step is printed; the
// first failure ends with 1. Needs a display. Never installed.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "jobdef/container_dialog.h"
#include "jobdef/container_maint.h"
#include "jobdef/container_resources.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/job_submission.h"
#include "jobdef/new_replication.h"
#include "jobdef/replication_doc.h"
#include "keytables.h"
#include "nodelink.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"
#include "ui/window_thread.h"

namespace {

constexpr const char* kContainerName = "road-box";

void Say(const std::string& text) {
    std::printf("container road: %s\n", text.c_str());
    std::fflush(stdout);
}

int Fail(const char* step, const ui::ModalHook& hook) {
    std::fprintf(stderr, "container road: %s failed\n", step);
    for (const auto& message : hook.messagesShown())
        std::fprintf(stderr, "  box: %s\n", message.text.utf8_str().data());
    return 1;
}

using roadcheck::Settle;

void ClickRadio(ui::Dialog& dialog, int id) {
    auto* radio = static_cast<wxRadioButton*>(dialog.GetDlgItem(id));
    radio->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, id);
    click.SetEventObject(radio);
    radio->GetEventHandler()->ProcessEvent(click);
}

long FindContainer(wxListCtrl* list) {
    for (long row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemText(row, 0) == kContainerName) return row;
    }
    return -1;
}

int Run(const char* user, const CString& password, int port, const char* templateName) {
    ui::ModalHook hook;
    auto* communication = roadcheck::NewConnection(user, password, port);
    if (!communication->RestartCommunication()) return Fail("connecting to the controller", hook);
    Say("connected to the controller");

    // The job the operator would define in the upload window.
    CReplicationDoc job;
    if (!job.LoadTemplate(keytables_get_template_location(0, 0), templateName))
        return Fail("reading the job template", hook);
    job.m_password = password;
    job.m_job_name = "road-container-job";

    std::string jobId;
    JobSessionCalls calls;
    calls.submit = [&](nodelink_session* session, const void* buffer, int size, char* id,
                       const char* list) {
        int done = nodelink_submit(session, buffer, size, id, list);
        if (done == 1) jobId = id;
        return done;
    };
    SetJobSessionCalls(calls);

    bool stored = false;
    hook.AnswerDialog(IDD_CONTAINER_NEW, [&](ui::Dialog& dialog) {
        dialog.Show();
        static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_CONTAINER_NAME))->SetValue(kContainerName);
        static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_CONTAINER_NEW_DESCRIPTION))
            ->SetValue("the road's container");
        Settle();
        dialog.SendCommand(IDOK);
        return 0;
    });
    hook.AnswerDialog(IDD_CONTAINER_DIALOG, [&](ui::Dialog& dialog) {
        auto& editor = static_cast<CContainerDialog&>(dialog);
        editor.Show();
        // What the upload window does on OK: the job into the container,
        // then command 1000 to the editor.
        if (SaveJobInContainer(editor.m_container, 1, -1, &job) != kContainerSaved) return IDCANCEL;
        ui::PostToWindow(ui::WindowRef(&editor),
                         {kWmCommand, static_cast<uintptr_t>(ID_CONTAINER_REFRESH), 0});
        ui::ServeEventsUntil([&] { return editor.JobList()->GetItemCount() == 1; },
                             std::chrono::seconds(10), ui::TimeoutFrom::kStart);
        Settle();
        Say("editor: " + editor.GetTitle().utf8_string() + ", " +
            std::to_string(editor.JobList()->GetItemCount()) + " job");
        editor.SendCommand(IDC_CONTAINER_SAVE);
        stored = editor.IsEnded() && editor.GetResult() == IDOK;
        return IDCANCEL;
    });

    CContainerMaint maint;
    if (!maint.CreateFromTemplate()) return Fail("opening the containers list", hook);
    maint.Show();
    ClickRadio(maint, IDC_CONT_CENTER);
    ClickRadio(maint, IDC_CONT_USER_SPECIFIC);
    Settle();
    Say("containers list on the center (user specific): " +
        std::to_string(maint.ContainerList()->GetItemCount()) + " containers");
    maint.SendCommand(IDC_CONT_NEW);
    if (!stored) return Fail("saving the new container", hook);
    long row = FindContainer(maint.ContainerList());
    if (row < 0) return Fail("listing the stored container", hook);
    Say(std::string("container ") + kContainerName + " stored on the center with " +
        maint.ContainerList()->GetItemText(row, 2).utf8_string() + " job");

    maint.ContainerList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    maint.UpdateDialogControls();
    if (!maint.GetDlgItem(IDC_CONT_SUBMIT)->IsEnabled()) return Fail("enabling Submit", hook);
    maint.SendCommand(IDC_CONT_SUBMIT);
    if (jobId.empty()) return Fail("submitting the container", hook);
    if (!maint.IsEnabled()) return Fail("enabling the list after Submit", hook);
    std::printf("job %s\n", jobId.c_str());
    std::fflush(stdout);
    maint.SendCommand(IDCANCEL);
    maint.Destroy();
    communication->Disconnect();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s USER PASSWORD-FILE CONTROLLER-PORT TEMPLATE\n", argv[0]);
        return 2;
    }
    return roadcheck::RunOnDisplay("container road", argv[0], argv[2],
                                   [&](const CString& password) {
                                       g_consoleGlobals.appType = kEditionQMT;
                                       return Run(argv[1], password, std::atoi(argv[3]), argv[4]);
                                   });
}
