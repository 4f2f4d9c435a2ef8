// new_job_road_check FLOW USER PASSWORD-FILE CONTROLLER-PORT TARGET-HUB-PORT
// TARGET-ZLANE-PORT SOURCE TARGET: a new job defined in the console's job
// windows on the road, as an operator new to them would: connected to the
// controller's connection server (TLS) as USER, with the preferences'
// defaults. Each flow prints its steps; one that submits prints "job <id>"
// for the road to follow. The first failure ends with 1. Needs a display.
// Never installed.
//
//   wizard   the new-job wizard with its defaults (its "Use SSL" as the
//            console's session has it); the upload dialog opens on the
//            satellite's own platform; the properties sheet offers "Use
//            SSL" for the express engine and takes the satellite's ports
//            on its Advanced page; submitted.
//   scratch  the upload dialog of a new job, typed; the platform follows
//            the satellite once its fields are left; the sheet's Unix
//            Permissions page keeps permissions, owners and the extended
//            attributes, its Links page makes links; submitted.
//   wrong    as scratch, but the operator picks "Windows" for the Unix
//            satellite: Submit is refused with the reason, nothing is
//            submitted.
//   nossl    the wizard with its "Use SSL" cleared: the job cannot reach
//            the satellite, which takes TLS sessions only; submitted.
//   failed ID  the details window and the job list of the failing job ID
//            show its cause, as its report has it.
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/docview.h>
#include <wx/init.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/joblists/columns.h"
#include "core/joblists/job_display_texts.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/joblists/job_window_modes.h"
#include "core/joblists/layout.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "jobdef/advanced_prop.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/links_prop.h"
#include "jobdef/new_job_sheet.h"
#include "jobdef/performance_prop.h"
#include "jobdef/permission_prop.h"
#include "jobdef/replication_dialog.h"
#include "joblists/ctrl.h"
#include "joblists/detail_dialog.h"
#include "joblists/detail_panels.h"
#include "joblists/job_window_threads.h"
#include "joblists/new_detail.h"
#include "nodelink.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/gui_entry.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "shell/thread_list.h"
#include "test_env.h"
#include "ui/property_sheet.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"
#include "ui/window_thread.h"

namespace {

using ui::testing::FindTopLevel;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;
using ui::testing::WhenShown;

// The connection dialog's template (shell/server_dialog.h, whose ids clash
// with the job pages').
constexpr int kServerDialog = 178;
// The QMT list's "Completion message" column.
constexpr int kCompletionColumn = 11;

// The attributes the road's sample tree carries.
constexpr const char* kAttributeNames = "user.vx.origin,user.vx.colour,system.posix_acl_access";

struct Road {
    std::string flow;
    std::string user;
    CString password;
    int controllerPort = 0;
    int hubPort = 0;
    int zlanePort = 0;
    std::string source;
    std::string target;
};

std::vector<std::string> g_failures;

void Say(const std::string& text) {
    std::printf("new job road: %s\n", text.c_str());
    std::fflush(stdout);
}

// A failed check; the flow goes on where it can, so one run shows every
// fault.
void Check(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "new job road: FAILED %s\n", what.c_str());
    const char* stack = err_get_error_msg();
    if (stack != nullptr && *stack != '\0') std::fprintf(stderr, "  errors: %s\n", stack);
    if (!g_consoleGlobals.lastMessage.empty())
        std::fprintf(stderr, "  last box: %s\n", g_consoleGlobals.lastMessage.utf8_str().data());
    g_failures.push_back(what);
}

std::string Utf8(const CString& text) {
    return CStringToUTF8(text).c_str();
}

void Screenshot(wxWindow* window, const std::string& name) {
    std::string path = SaveScreenshot(window, "new_job_road_" + name);
    if (!path.empty()) Say("screenshot " + path);
}

template <typename T = wxWindow>
T* Item(wxWindow* window, int id) {
    return window != nullptr ? dynamic_cast<T*>(window->FindWindow(id)) : nullptr;
}

// A field filled as the keyboard would: it has the focus, its text is set
// (the change events run) and the focus moves on to `next`.
void Fill(wxWindow* window, int id, const std::string& text, int next = 0) {
    auto* entry = Item<wxWindow>(window, id);
    Check(entry != nullptr, "finding field " + std::to_string(id));
    if (entry == nullptr) return;
    entry->SetFocus();
    RunUntil([&] { return entry->HasFocus(); }, 2);
    if (auto* edit = dynamic_cast<wxTextEntry*>(entry)) edit->SetValue(wxString::FromUTF8(text));
    if (wxWindow* after = next != 0 ? Item(window, next) : nullptr) {
        after->SetFocus();
        RunUntil([&] { return after->HasFocus(); }, 2);
    }
}

// A click on a check box or a radio button, as the control sends it.
void Click(wxWindow* window, int id, bool on = true) {
    wxWindow* item = Item(window, id);
    Check(item != nullptr && item->IsEnabled(), "clicking enabled control " + std::to_string(id));
    if (item == nullptr) return;
    wxEventType type = wxEVT_CHECKBOX;
    if (auto* box = dynamic_cast<wxCheckBox*>(item)) {
        box->SetValue(on);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(item)) {
        radio->SetValue(true);
        type = wxEVT_RADIOBUTTON;
    }
    wxCommandEvent event(type, id);
    event.SetEventObject(item);
    event.SetInt(on ? 1 : 0);
    item->GetEventHandler()->ProcessEvent(event);
}

bool Checked(wxWindow* window, int id) {
    auto* box = Item<wxCheckBox>(window, id);
    return box != nullptr && box->GetValue();
}

bool Usable(wxWindow* window, int id) {
    wxWindow* item = Item(window, id);
    return item != nullptr && item->IsShown() && item->IsEnabled();
}

std::vector<std::string> Choices(wxComboBox* combo) {
    std::vector<std::string> words;
    for (unsigned i = 0; combo != nullptr && i < combo->GetCount(); ++i)
        words.push_back(Utf8(combo->GetString(i)));
    return words;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

std::function<wxWindow*()> Titled(const std::string& title) {
    return [title] { return FindTopLevel(title); };
}

// The console's job windows, their thread list and their owner.
class JobWindows {
  public:
    JobWindows() {
        owner_.Bind(ui::EVT_CONSOLE_MESSAGE, [this](ui::MessageEvent& event) {
            if (event.GetMessageNumber() == ID_THREAD_EXITED_REPLY) ++exited_;
        });
        JobSessionCalls calls;
        calls.submit = [this](nodelink_session* session, const void* buffer, int size, char* jobId,
                              const char* list) {
            int done = nodelink_submit(session, buffer, size, jobId, list);
            if (done == 1) submitted_.push_back(jobId);
            return done;
        };
        previous_ = SetJobSessionCalls(calls);
    }
    ~JobWindows() {
        for (auto& record : list_) {
            if (record->handle) record->handle->EndByForce();
        }
        SetJobSessionCalls(previous_);
    }
    // Starts the definition window of `mode` and serves it until its thread
    // has ended.
    bool Run(int mode) {
        const int before = exited_;
        StartNewReplication(mode, 1, 0, ui::WindowRef(&owner_), &list_);
        return RunUntil([&] { return exited_ > before; }, 300);
    }
    const std::vector<std::string>& Submitted() const { return submitted_; }
    wxEvtHandler& Owner() { return owner_; }
    ThreadList& List() { return list_; }

  private:
    wxEvtHandler owner_;
    ThreadList list_;
    int exited_ = 0;
    std::vector<std::string> submitted_;
    JobSessionCalls previous_;
};

// The upload dialog's satellite side, as it stands.
struct Satellite {
    std::vector<std::string> platforms;
    std::string platform;
    bool ssl = false;
    bool domainShown = false;
};

Satellite LookAt(wxWindow* dialog) {
    Satellite seen;
    auto* platform = Item<wxComboBox>(dialog, IDC_UP_PLATFORM);
    seen.platforms = Choices(platform);
    seen.platform = platform != nullptr ? Utf8(platform->GetStringSelection()) : "";
    seen.ssl = Checked(dialog, IDC_UP_USE_SSL);
    wxWindow* domain = Item(dialog, IDC_UP_DOMAIN);
    seen.domainShown = domain != nullptr && domain->IsShown();
    return seen;
}

// The sheet's page of that template, made active; null when the sheet has
// none.
wxWindow* ShowPage(ui::PropertySheet& sheet, int templateId) {
    int index = sheet.FindPageOfTemplate(templateId);
    if (index < 0) return nullptr;
    sheet.SetActivePage(index);
    RunUntil([] { return false; }, 0.2);
    return sheet.GetPage(index);
}

// The Advanced page: the satellite's connection server and transfer
// engine listen on ports of the road's own.
void SetAlternatePorts(ui::PropertySheet& sheet, const Road& road) {
    wxWindow* advanced = ShowPage(sheet, IDD_ADVANCED_PROP);
    Check(advanced != nullptr, "an Advanced page");
    if (advanced == nullptr) return;
    Click(advanced, IDC_USE_ALTERNATE_PORTS);
    Fill(advanced, IDC_INFO_PORT, std::to_string(road.hubPort));
    Fill(advanced, IDC_DATA_PORT, std::to_string(road.zlanePort));
    Screenshot(&sheet, road.flow + "_advanced");
}

// The Performance page: "Use SSL" offered for the engine in use (the
// express engine by default) and holding what the job asks.
void LookAtPerformance(ui::PropertySheet& sheet, const Road& road, bool ssl) {
    wxWindow* performance = ShowPage(sheet, IDD_PERFORMANCE_PROP);
    Check(performance != nullptr, "a Performance page");
    if (performance == nullptr) return;
    auto* engine = Item<wxComboBox>(performance, IDC_ENGINE);
    Say("Performance page: engine \"" +
        (engine != nullptr ? Utf8(engine->GetStringSelection()) : std::string("?")) +
        "\", Use SSL " + (Checked(performance, IDC_USE_SSL) ? "checked" : "clear") +
        (Usable(performance, IDC_USE_SSL) ? "" : " (not offered)"));
    Check(Usable(performance, IDC_USE_SSL), "\"Use SSL\" offered on the Performance page");
    Check(Checked(performance, IDC_USE_SSL) == ssl,
          "\"Use SSL\" of the job on the Performance page");
    Screenshot(&sheet, road.flow + "_performance");
}

// The Unix Permissions page keeps what the source has; the Links page makes
// links of links.
void KeepWhatTheSourceHas(ui::PropertySheet& sheet, const Road& road) {
    wxWindow* permissions = ShowPage(sheet, IDD_PERMISSION_UX_PROP);
    Check(permissions != nullptr, "a Unix Permissions page for the Unix satellite");
    if (permissions != nullptr) {
        Click(permissions, IDC_PRESERVE_UNIX_PERMISSION);
        Click(permissions, IDC_PRESERVE_OWNERSHIP);
        Click(permissions, IDC_PRESERVE_ATTRIBUTES);
        Fill(permissions, IDC_ATTRIBUTE_NAMES, kAttributeNames);
        // The set-id bits travel with the permissions when asked.
        Click(permissions, IDC_SUID);
        Click(permissions, IDC_SGID);
        Check(Checked(permissions, IDC_SUID) && Checked(permissions, IDC_SGID),
              "set-id bits kept with the permissions");
        Screenshot(&sheet, road.flow + "_permissions");
    }
    wxWindow* links = ShowPage(sheet, IDD_LINKS_PROP);
    Check(links != nullptr, "a Links page");
    if (links != nullptr) {
        Check(Usable(links, IDC_FILE_LINKS_CREATE), "\"Create Links\" offered");
        Click(links, IDC_FILE_LINKS_CREATE);
        Click(links, IDC_DIRECTORY_LINKS_CREATE);
        Screenshot(&sheet, road.flow + "_links");
    }
}

// The wizard with its defaults up to Finish; `ssl` is what its "Use SSL"
// is left at.
void DriveWizard(const Road& road, bool ssl) {
    WhenShown(Titled("New Distribution Job"), [&road, ssl](wxWindow* window) {
        auto& wizard = *static_cast<CNewJob*>(window);
        auto page = [&] { return wizard.GetActivePage(); };
        wizard.PressWizardNext();  // the job type: upload
        wizard.PressWizardNext();
        Fill(page(), IDC_WIZ_SOURCE_DIR, road.source);
        wizard.PressWizardNext();
        Fill(page(), IDC_WIZ_TARGET_EDGE, "127.0.0.1");
        Fill(page(), IDC_WIZ_TARGET_USER, road.user);
        Fill(page(), IDC_WIZ_TARGET_PASSWORD, Utf8(road.password));
        Check(Usable(page(), IDC_WIZ_TARGET_USE_SSL), "\"Use SSL\" offered by the wizard");
        Check(Checked(page(), IDC_WIZ_TARGET_USE_SSL),
              "the wizard's \"Use SSL\" on as the console's session is");
        Screenshot(&wizard, road.flow + "_wizard_credentials");
        if (!ssl) Click(page(), IDC_WIZ_TARGET_USE_SSL, false);
        wizard.PressWizardNext();
        Fill(page(), IDC_WIZ_TARGET_DIR, road.target);
        for (int step = 0; step < 3; ++step) wizard.PressWizardNext();
        wizard.PressWizardFinish();
    });
}

void Submit(ui::Dialog* dialog) {
    bool enabled = RunUntil(
        [&] {
            dialog->UpdateDialogControls();
            return dialog->FindWindow(IDOK)->IsEnabled();
        },
        10);
    Check(enabled, "Submit enabled");
    if (!enabled) {
        dialog->SendCommand(IDCANCEL);
        return;
    }
    g_consoleGlobals.lastMessage.clear();
    dialog->SendCommand(IDOK);
    if (!dialog->IsEnded()) {
        Check(false, "submitting: " + Utf8(g_consoleGlobals.lastMessage));
        dialog->SendCommand(IDCANCEL);
    }
}

int Wizard(const Road& road, JobWindows& windows, bool ssl) {
    DriveWizard(road, ssl);
    WhenShown(Titled("Upload Definition"), [&](wxWindow* window) {
        auto* dialog = static_cast<ui::Dialog*>(window);
        const Satellite seen = LookAt(dialog);
        Say("upload dialog: platforms " + Joined(seen.platforms) + "; \"" + seen.platform +
            "\" chosen; Use SSL " + (seen.ssl ? "checked" : "clear"));
        Check(seen.platforms.size() >= 2, "the platforms listed");
        Check(seen.platform == "Unix", "the satellite's own platform (Unix) chosen");
        Check(!seen.domainShown, "no Domain for a Unix satellite");
        Check(Usable(dialog, IDC_UP_USE_SSL), "\"Use SSL\" offered by the upload dialog");
        Check(seen.ssl == ssl, "the upload dialog's \"Use SSL\" as the wizard left it");
        Screenshot(dialog, road.flow + "_upload_dialog");
        WhenShown(Titled("Upload Properties"), [&](wxWindow* shown) {
            auto& sheet = *static_cast<ui::PropertySheet*>(shown);
            LookAtPerformance(sheet, road, ssl);
            SetAlternatePorts(sheet, road);
            sheet.OnOK();
        });
        dialog->SendCommand(IDC_UP_PROPERTIES);
        Submit(dialog);
    });
    Check(windows.Run(JOB_WIZARD), "the wizard's windows ending");
    Check(windows.Submitted().size() == 1, "one job submitted");
    if (windows.Submitted().size() != 1) return 1;
    std::printf("job %s\n", windows.Submitted().front().c_str());
    return 0;
}

// The upload dialog of a new job, typed from the name down; `platform`
// is what the operator picks, empty to leave the dialog's choice.
void TypeUploadDialog(ui::Dialog* dialog, const Road& road) {
    Fill(dialog, IDC_UP_NAME, "road " + road.flow);
    Fill(dialog, IDC_UP_SOURCE_DIR, road.source);
    Fill(dialog, IDC_UP_EDGE, "127.0.0.1", IDC_UP_USER);
    Fill(dialog, IDC_UP_USER, road.user, IDC_UP_PASSWORD);
    Fill(dialog, IDC_UP_PASSWORD, Utf8(road.password), IDC_UP_TARGET_DIR);
    Fill(dialog, IDC_UP_TARGET_DIR, road.target);
}

int Scratch(const Road& road, JobWindows& windows) {
    WhenShown(Titled("Upload Definition"), [&](wxWindow* window) {
        auto* dialog = static_cast<ui::Dialog*>(window);
        Check(LookAt(dialog).ssl, "a new job's \"Use SSL\" on as the console's session is");
        TypeUploadDialog(dialog, road);
        // The satellite listens on the road's own ports, which the sheet's
        // Advanced page sets; the controller is asked for its platform
        // again once the sheet is closed.
        WhenShown(Titled("Upload Properties"), [&](wxWindow* shown) {
            auto& sheet = *static_cast<ui::PropertySheet*>(shown);
            LookAtPerformance(sheet, road, true);
            KeepWhatTheSourceHas(sheet, road);
            SetAlternatePorts(sheet, road);
            sheet.OnOK();
        });
        dialog->SendCommand(IDC_UP_PROPERTIES);
        RunUntil([&] { return LookAt(dialog).platform == "Unix"; }, 30);
        Satellite seen = LookAt(dialog);
        Say("upload dialog typed: platforms " + Joined(seen.platforms) + "; \"" + seen.platform +
            "\" chosen");
        Check(seen.platform == "Unix", "the satellite's own platform (Unix) chosen");
        Check(!seen.domainShown, "no Domain for a Unix satellite");
        Screenshot(dialog, road.flow + "_upload_dialog");
        Submit(dialog);
    });
    Check(windows.Run(JOB_REGULAR), "the upload window ending");
    Check(windows.Submitted().size() == 1, "one job submitted");
    if (windows.Submitted().size() != 1) return 1;
    std::printf("job %s\n", windows.Submitted().front().c_str());
    return 0;
}

int WrongPlatform(const Road& road, JobWindows& windows) {
    WhenShown(Titled("Upload Definition"), [&](wxWindow* window) {
        auto* dialog = static_cast<ui::Dialog*>(window);
        TypeUploadDialog(dialog, road);
        WhenShown(Titled("Upload Properties"), [&](wxWindow* shown) {
            auto& sheet = *static_cast<ui::PropertySheet*>(shown);
            SetAlternatePorts(sheet, road);
            sheet.OnOK();
        });
        dialog->SendCommand(IDC_UP_PROPERTIES);
        RunUntil([&] { return LookAt(dialog).platform == "Unix"; }, 30);
        Check(LookAt(dialog).platform == "Unix", "the satellite's own platform (Unix) chosen");
        // The operator insists on Windows.
        auto* platform = Item<wxComboBox>(dialog, IDC_UP_PLATFORM);
        platform->SetStringSelection("Windows");
        wxCommandEvent chosen(wxEVT_COMBOBOX, IDC_UP_PLATFORM);
        chosen.SetEventObject(platform);
        platform->GetEventHandler()->ProcessEvent(chosen);
        Check(LookAt(dialog).domainShown, "Domain shown for a Windows satellite");
        g_consoleGlobals.lastMessage.clear();
        dialog->SendCommand(IDOK);
        const std::string box = Utf8(g_consoleGlobals.lastMessage);
        Say("Submit with Windows for the Unix satellite: " +
            (dialog->IsEnded() ? std::string("the dialog closed") : "refused: " + box));
        Check(!dialog->IsEnded(), "the dialog staying open");
        Check(box.find("as a Unix host") != std::string::npos &&
                  box.find("choose Unix") != std::string::npos,
              "the refusal naming both platforms");
        Screenshot(dialog, road.flow + "_refused");
        if (!dialog->IsEnded()) dialog->SendCommand(IDCANCEL);
    });
    Check(windows.Run(JOB_REGULAR), "the upload window ending");
    Check(windows.Submitted().empty(), "nothing submitted");
    return 0;
}

// ---- a failing job's cause --------------------------------------------------

bool ServeUntil(const std::function<bool()>& done, int seconds) {
    return ui::ServeEventsUntil(done, std::chrono::seconds(seconds), ui::TimeoutFrom::kStart) ==
           ui::WaitEnd::kDone;
}

// The job list of the console's window, connected through its dialog.
CJobListCtrl* OpenJobList() {
    void* made = nullptr;
    if (gui_allocate(0, &made) != 1 || made == nullptr) return nullptr;
    if (!static_cast<wxDocTemplate*>(made)->CreateDocument("", wxDOC_NEW)) return nullptr;
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr) return nullptr;
    frame->Show();
    auto* list = dynamic_cast<CJobListCtrl*>(frame->GetViewWindow());
    if (list == nullptr) return nullptr;
    // The connection dialog's answer is the road's controller, as set; the
    // connection is made inline, as the hook answers no progress window.
    CCommunication::ConnectRunner previous = CCommunication::SetConnectRunner(
        [](const std::function<int()>& connect) { return connect(); });
    {
        ui::ModalHook hook;
        hook.AnswerDialog(kServerDialog, IDOK);
        list->OnConnect();
    }
    CCommunication::SetConnectRunner(previous);
    return list;
}

CQueryDoc* Listed(CJobListCtrl* list, const std::string& id) {
    for (int row = 0; row < list->GetItemCount(); ++row) {
        CQueryDoc* record = list->GetItemDataFromHash(row);
        if (record != nullptr && Utf8(record->m_jobId) == id) return record;
    }
    return nullptr;
}

int Failed(const Road& road, CJobListCtrl* list, const std::string& id, const std::string& cause) {
    // The details window, as the list opens it.
    wxEvtHandler owner;
    ThreadList threads;
    StartNewDetail(CStringU(id.c_str()), 0, 1, 0, ui::WindowRef(&owner), &threads);
    Check(threads.size() == 1, "starting the details window");
    if (threads.size() != 1) return 1;
    std::shared_ptr<CThreadInfo> record = threads.front();
    auto thread = std::dynamic_pointer_cast<CNewDetail>(record->handle);
    bool open =
        thread != nullptr &&
        ServeUntil([&] { return thread->IsFinished() || thread->GetDialog() != nullptr; }, 60);
    auto* dialog = open ? dynamic_cast<CDetailDialog*>(thread->GetDialog()) : nullptr;
    Check(dialog != nullptr, "opening the details window");
    if (dialog == nullptr) return 1;
    CString shown;
    bool reached = ServeUntil(
        [&] {
            if (thread->IsFinished()) return true;
            ui::DispatchInThread(dialog, [&] { dialog->GetCFData(); });
            if (thread->IsFinished()) return true;
            shown = GetShownText(dialog->GetDlgItem(IDC_DETAIL_SYSTEM_MESSAGE));
            if (Utf8(shown).find(cause) != std::string::npos) return true;
            RunUntil([] { return false; }, 1);
            return false;
        },
        240);
    Check(!thread->IsFinished(), "the details window staying open");
    Say("details window: System Message \"" + Utf8(shown) + "\", stage \"" +
        Utf8(GetShownText(dialog->GetDlgItem(IDC_DETAIL_STAGE))) + "\"");
    Check(reached && Utf8(shown).find(cause) != std::string::npos,
          "the cause in the details window's System Message");
    Screenshot(dialog, road.flow + "_details");
    ui::PostThreadMessage(record->threadId,
                          {ID_THREAD_TERMINATE_REQUEST, 1, reinterpret_cast<intptr_t>(&owner)});
    ServeUntil([&] { return record->finished != 0; }, 30);

    // The job list: its row's completion message and tooltip.
    CQueryDoc* job = nullptr;
    ServeUntil(
        [&] {
            job = Listed(list, id);
            if (job != nullptr && Utf8(job->m_exitMessage).find(cause) != std::string::npos)
                return true;
            if (list->QueryControl() && !list->QueryControl()->IsDoingQuery()) list->DisplayList();
            RunUntil([] { return false; }, 1);
            return false;
        },
        120);
    Check(job != nullptr, "the job listed");
    if (job != nullptr) {
        const CString text = JobColumnText(JobListEdition::QMT, kCompletionColumn, *job, 0);
        JobListRow row(job);
        const CString tooltip = BuildJobTooltipMarkup(row);
        row.Release();  // the list keeps its record
        Say("job list: stage \"" + Utf8(GetStageString(job->m_displayStage)) +
            "\", completion message \"" + Utf8(text) + "\"");
        Check(Utf8(text).find(cause) != std::string::npos,
              "the cause in the list's completion message");
        Check(Utf8(tooltip).find(cause) != std::string::npos, "the cause in the row's tooltip");
    }
    Screenshot(GetMainFrame(), road.flow + "_job_list");
    return 0;
}

int Run(const Road& road, int argc, char** argv) {
    auto* communication =
        roadcheck::NewConnection(road.user.c_str(), road.password, road.controllerPort);
    communication->m_saveFlags = kSaveNever;
    // The preferences as a new console has them.
    auto preferences = std::make_unique<CPreferencesDoc>();
    g_consoleGlobals.pPreferencesDoc = preferences.get();
    // Boxes are kept, not shown: the flows read them.
    g_consoleGlobals.captureMessages = 1;
    int result = 0;
    {
        // The console's window, connected as the operator connects it; its
        // list's first query finds the scheduler running.
        wxDocManager manager;
        roadcheck::FramesEndFirst framesEndFirst;
        CJobListCtrl* list = OpenJobList();
        Check(list != nullptr && communication->IsConnected(),
              "connecting the job list: " + Utf8(communication->m_lastError));
        if (list == nullptr || !communication->IsConnected()) return 1;
        bool scheduler = ServeUntil(
            [&] {
                if (communication->m_schedulerConnected) return true;
                if (list->QueryControl() && !list->QueryControl()->IsDoingQuery())
                    list->DisplayList();
                RunUntil([] { return false; }, 0.5);
                return false;
            },
            90);
        Check(scheduler, "the controller's scheduler running");
        if (!scheduler) return 1;
        Say("connected to the controller over TLS; its scheduler runs");
        JobWindows windows;
        if (road.flow == "wizard") {
            result = Wizard(road, windows, true);
        } else if (road.flow == "nossl") {
            result = Wizard(road, windows, false);
        } else if (road.flow == "scratch") {
            result = Scratch(road, windows);
        } else if (road.flow == "wrong") {
            result = WrongPlatform(road, windows);
        } else if (road.flow == "failed" && argc > 10) {
            result = Failed(road, list, argv[9], argv[10]);
        } else {
            std::fprintf(stderr, "new job road: unknown flow %s\n", road.flow.c_str());
            result = 2;
        }
        if (CMainFrame* frame = GetMainFrame()) {
            frame->Close(true);
            ServeUntil([] { return GetMainFrame() == nullptr; }, 10);
        }
    }
    g_consoleGlobals.pPreferencesDoc = nullptr;
    g_consoleGlobals.pCommunication = nullptr;
    communication->Disconnect();
    delete communication;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 9) {
        std::fprintf(stderr,
                     "usage: %s FLOW USER PASSWORD-FILE CONTROLLER-PORT TARGET-HUB-PORT "
                     "TARGET-ZLANE-PORT SOURCE TARGET [ID CAUSE]\n",
                     argv[0]);
        return 2;
    }
    std::string why;
    if (!ui::testing::StartToolkit(&why)) {
        std::fprintf(stderr, "new job road: %s\n", why.c_str());
        return 2;
    }
    InitConsoleGlobals();
    g_consoleGlobals.appType = kEditionQMT;
    new_reg_set_key("SOFTWARE\\Vantorix");
    Road road;
    road.flow = argv[1];
    road.user = argv[2];
    road.password = CStringU(vxtest::read_file(argv[3]).c_str());
    road.controllerPort = std::atoi(argv[4]);
    road.hubPort = std::atoi(argv[5]);
    road.zlanePort = std::atoi(argv[6]);
    road.source = argv[7];
    road.target = argv[8];
    int result = Run(road, argc, argv);
    WipeText(road.password);
    if (result == 0 && !g_failures.empty()) result = 1;
    Say(g_failures.empty() ? "all checks held"
                           : std::to_string(g_failures.size()) + " checks failed");
    wxEntryCleanup();
    return result;
}
