// console_settings_road_check CONSOLE RUN ANSWER ROLE USER PASSWORD-FILE
// PORT: a console's start on the road as the account that runs this check
// (ROLE plain: the road's plain account; admin: an administrator of the
// controller who is not root), as a person new to it would go. CONSOLE is qmt, j5 or admin (the QMT
// job console, the J-5 one, the administration console). RUN first: the connection dialog filled by
// hand (the controller's connection server on this host, TLS, on PORT, as USER), Connect, "Save
// with password?" answered ANSWER (yes or no). RUN again: the console started anew shows the
// controller it remembers with its user, SSL and port at once, and the password when it was saved
// with it (else the password is typed); Connect, and the same answer. Either way the console's
// window opens naming the controller, the remembered controllers hold it with the user (and the
// password only when saved with it), and no box comes on the way (but, for a plain account, the
// administration console's word that the account does not administer the controller, once its
// window is open). Prints where the account's settings are kept ("settings <path>"). The job
// consoles then keep a refresh rate of the account's own in its preferences, which the next start
// reads back, and File > Exit shows no box (boxes are shown then, not kept: each one is
// photographed and counted). Screenshots of the dialogs, the window and the screen after Exit. The
// first failure ends with 1. Needs a display. For the road's check; never installed.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "jobdef/replication_doc.h"
#include "platform/registry.h"
#include "rollbacks/doc.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/controller_list.h"
#include "shell/debug_class.h"
#include "shell/gui_entry.h"
#include "shell/preferences_doc.h"
#include "shell/server_dialog.h"
#include "test_env.h"

namespace {

using ui::testing::RunUntil;
using ui::testing::SaveScreenScreenshot;
using ui::testing::SaveScreenshot;
using ui::testing::WhenShown;

constexpr const char* kCenter = "127.0.0.1";
constexpr int kOwnRefreshRate = 37;  // not the installation's

struct Check {
    std::string console;  // qmt, j5, admin
    bool again = false;
    bool withPassword = false;
    bool administrator = false;
    std::string user;
    CString password;
    int port = 0;
    std::string name;  // of the screenshots
};

int g_failures = 0;

void Say(const Check& check, const std::string& text) {
    std::printf("console settings road (%s): %s\n", check.name.c_str(), text.c_str());
    std::fflush(stdout);
}

void Expect(const Check& check, bool holds, const std::string& what) {
    if (holds) return;
    ++g_failures;
    std::fprintf(stderr, "console settings road (%s): FAILED %s\n", check.name.c_str(),
                 what.c_str());
    if (!g_consoleGlobals.lastMessage.empty()) {
        std::fprintf(stderr, "  box: %s\n", g_consoleGlobals.lastMessage.utf8_str().data());
    }
    const char* stack = err_get_error_msg();
    if (stack != nullptr && *stack != '\0') std::fprintf(stderr, "  errors: %s\n", stack);
}

std::string Utf8(const CString& text) {
    return CStringToUTF8(text).c_str();
}

void Screenshot(const Check& check, wxWindow* window, const std::string& what) {
    std::string path = SaveScreenshot(window, "console_settings_" + check.name + "_" + what);
    if (!path.empty()) Say(check, "screenshot " + path);
}

template <typename T>
T* Item(wxWindow* window, int id) {
    return dynamic_cast<T*>(window->FindWindow(id));
}

// What a person's click or key gives the dialog's handlers.
void Send(wxWindow* control, wxEventType type) {
    if (control == nullptr) return;
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) event.SetInt(box->GetValue() ? 1 : 0);
    if (auto* combo = dynamic_cast<wxComboBox*>(control)) event.SetInt(combo->GetSelection());
    control->GetEventHandler()->ProcessEvent(event);
}

void Type(wxWindow* dialog, int id, const CString& text) {
    if (auto* edit = Item<wxTextCtrl>(dialog, id)) edit->SetValue(text);  // its change event runs
}

void Tick(wxWindow* dialog, int id) {
    auto* box = Item<wxCheckBox>(dialog, id);
    if (box == nullptr || box->GetValue()) return;
    box->SetValue(true);
    Send(box, wxEVT_CHECKBOX);
}

CString Text(wxWindow* dialog, int id) {
    auto* edit = Item<wxTextCtrl>(dialog, id);
    return edit != nullptr ? edit->GetValue() : CString();
}

wxWindow* ShownDialogOf(const std::function<bool(wxWindow*)>& kind) {
    for (wxWindow* window : wxTopLevelWindows) {
        if (kind(window) && window->IsShownOnScreen()) return window;
    }
    return nullptr;
}

// The connection dialog as the operator fills it: the first time every
// field typed; the next time the remembered controller chosen from the
// list, which fills the rest (the password only when it was saved).
void FillConnectionDialog(const Check& check, wxWindow* dialog) {
    auto* center = Item<wxComboBox>(dialog, IDC_CENTER);
    Expect(check, center != nullptr, "the connection dialog's controller box");
    if (center == nullptr) return;
    // The options, where "Use SSL" and the port are, come out first.
    wxWindow* ssl = dialog->FindWindow(IDC_USE_SSL);
    if (ssl != nullptr && !ssl->IsShown()) Send(dialog->FindWindow(IDC_OPTIONS), wxEVT_BUTTON);
    if (!check.again) {
        center->SetValue(kCenter);
        Type(dialog, IDC_USER, CStringU(check.user.c_str()));
        Type(dialog, IDC_PASSWORD, check.password);
        Tick(dialog, IDC_USE_SSL);
        Tick(dialog, IDC_USE_ALTERNATE_PORT);
        Type(dialog, IDC_PORT, wxString::Format("%d", check.port));
    } else {
        // No default controller is set: the box shows the remembered one
        // at open, with its values, and nothing is picked for it.
        int at = center->FindString(kCenter);
        Expect(check, at != wxNOT_FOUND, "the remembered controller offered in the dialog");
        Expect(check, Utf8(center->GetValue()) == kCenter,
               "the remembered controller shown at open (\"" + Utf8(center->GetValue()) + "\")");
        Expect(check, Utf8(Text(dialog, IDC_USER)) == check.user,
               "the remembered user filled in (\"" + Utf8(Text(dialog, IDC_USER)) + "\")");
        const bool passwordFilled = !Text(dialog, IDC_PASSWORD).empty();
        Expect(check, passwordFilled == check.withPassword,
               check.withPassword ? "the saved password filled in"
                                  : "no password filled in: it was not saved");
        auto* useSsl = Item<wxCheckBox>(dialog, IDC_USE_SSL);
        Expect(check, useSsl != nullptr && useSsl->GetValue(), "the remembered \"Use SSL\"");
        Expect(check, Text(dialog, IDC_PORT) == wxString::Format("%d", check.port),
               "the remembered port (" + Utf8(Text(dialog, IDC_PORT)) + ")");
        if (!passwordFilled) Type(dialog, IDC_PASSWORD, check.password);
    }
    Screenshot(check, dialog, "connect");
    Send(dialog->FindWindow(IDOK), wxEVT_BUTTON);
}

void AnswerSavePrompt(const Check& check, wxWindow* prompt) {
    Screenshot(check, prompt, "save_prompt");
    Say(check,
        std::string("\"Save with password?\" answered ") + (check.withPassword ? "Yes" : "No"));
    Send(prompt->FindWindow(check.withPassword ? IDOK : IDNOSAVE), wxEVT_BUTTON);
}

CString ExpectedTitle(const Check& check) {
    if (check.console == "j5") return CString("J-5 Console - ") + kCenter;
    if (check.console == "admin") return CString("QMT Organizer - ") + kCenter;
    return CString("QMT Console - ") + kCenter;
}

void CheckRemembered(const Check& check) {
    CControllerDoc list;
    Expect(check, list.LoadControllerList(), "reading the remembered controllers");
    const CControllerObject* entry = list.Find(kCenter);
    Expect(check, entry != nullptr, "the controller remembered");
    if (entry == nullptr) return;
    Expect(check, Utf8(entry->m_user) == check.user, "the remembered user");
    Expect(check, entry->m_useSsl != 0 && entry->m_port == check.port,
           "the remembered \"Use SSL\" and port");
    Expect(check, entry->m_password == (check.withPassword ? check.password : CString()),
           check.withPassword ? "the password remembered" : "no password remembered");
    Say(check, std::string("remembered: ") + Utf8(entry->m_center) + " as " + Utf8(entry->m_user) +
                   (entry->m_password.empty() ? ", no password" : ", with its password"));
}

// The QMT console's Defaults buttons: the job defaults and the replication
// rollback's are the account's own, saved without a box (the installation's
// folder is not the account's to write) and read back at the next start.
void KeepOwnDefaults(const Check& check) {
    const CString own = CStringU(("defaults of " + check.user).c_str());
    g_consoleGlobals.lastMessage.clear();
    if (check.again) {
        CReplicationDoc read;
        Expect(check, read.GetDataFromBuffer(nullptr, TRUE) && read.ReadDefaults(),
               "the job defaults read");
        Expect(check, read.m_job_name == own,
               "the account's own job defaults read back (\"" + Utf8(read.m_job_name) + "\")");
        if (read.m_job_name == own) Say(check, "defaults read back");
    }
    CReplicationDoc job;
    Expect(check, job.GetDataFromBuffer(nullptr, TRUE), "a job document");
    job.m_job_name = own;
    const bool jobKept = job.SaveDefaults() != FALSE;
    CRollBackDoc rollback;
    g_consoleGlobals.lastMessage.clear();  // none kept yet: the construction said so
    const bool rollbackKept = rollback.SaveDefaults() != FALSE;
    Expect(check, jobKept && rollbackKept && g_consoleGlobals.lastMessage.empty(),
           "the defaults saved without a box (" + Utf8(g_consoleGlobals.lastMessage) + ")");
    if (jobKept && rollbackKept && g_consoleGlobals.lastMessage.empty())
        Say(check, "defaults kept");
    g_consoleGlobals.lastMessage.clear();
}

int Run(Check& check) {
    const bool admin = check.console == "admin";
    gui_set_dll_app_type(check.console == "j5" ? kEditionJ5 : kEditionQMT);
    // Boxes are kept, not shown: none may come.
    g_consoleGlobals.captureMessages = 1;
    CCommunication::SetConnectRunner([](const std::function<int()>& connect) { return connect(); });

    WhenShown(
        [] { return ShownDialogOf([](wxWindow* w) { return dynamic_cast<CServerDialog*>(w); }); },
        [&](wxWindow* dialog) { FillConnectionDialog(check, dialog); }, 60);
    WhenShown(
        [] { return ShownDialogOf([](wxWindow* w) { return dynamic_cast<CSaveMessage*>(w); }); },
        [&](wxWindow* prompt) { AnswerSavePrompt(check, prompt); }, 60);

    wxDocManager manager;
    const int started = gui_start();
    Expect(check, started == 1,
           "the console's start (gui_start answered " + std::to_string(started) + ")");
    Expect(check, g_consoleGlobals.lastMessage.empty(), "no box on the way");
    if (started != 1) return 1;
    CCommunication* communication = g_consoleGlobals.pCommunication;
    Expect(check, communication != nullptr && communication->IsConnected(), "connected");

    void* made = nullptr;
    wxFrame* frame = nullptr;
    if (gui_allocate(admin ? 3 : 0, &made) == 1 && made != nullptr &&
        static_cast<wxDocTemplate*>(made)->CreateDocument("", wxDOC_NEW)) {
        frame = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow());
    }
    Expect(check, frame != nullptr, "the console's window");
    if (frame == nullptr) return 1;
    frame->Show();
    RunUntil([&] { return frame->GetTitle() == ExpectedTitle(check); }, 30);
    Expect(check, frame->GetTitle() == ExpectedTitle(check),
           "the window's title \"" + Utf8(frame->GetTitle()) + "\"");
    RunUntil([] { return false; }, 1);  // drawn
    Screenshot(check, frame, "window");
    Say(check, "window \"" + Utf8(frame->GetTitle()) + "\"");

    CheckRemembered(check);
    if (admin && !check.administrator) {
        const CString refusal = "The account [" + CStringU(check.user.c_str()) +
                                "] may not administer host [" + kCenter + "]";
        Expect(check, g_consoleGlobals.lastMessage.StartsWith(refusal),
               "the hosts refused to a plain account");
        Say(check, "box: " + Utf8(g_consoleGlobals.lastMessage.BeforeFirst('\n')));
    } else {
        Expect(check, g_consoleGlobals.lastMessage.empty(), "no box after the start");
    }
    Say(check, "settings " + vx::platform::registry::store_path(
                                 vx::platform::registry::Root::kCurrentUser, false));
    // The job consoles keep the account's preferences at Exit and read
    // them back at the next start: a refresh rate of the account's own.
    CPreferencesDoc* preferences = g_consoleGlobals.pPreferencesDoc;
    const bool jobConsole = !admin;
    if (jobConsole) {
        Expect(check, preferences != nullptr, "the console's preferences");
        if (preferences != nullptr && check.again) {
            Expect(check, preferences->m_RefreshRate == kOwnRefreshRate,
                   "the account's own preferences read back (refresh rate " +
                       std::to_string(preferences->m_RefreshRate) + ")");
        }
        if (preferences != nullptr) preferences->m_RefreshRate = kOwnRefreshRate;
    }
    if (check.console == "qmt") KeepOwnDefaults(check);
    // File > Exit, as the menu's command does it, with boxes shown as a
    // person sees them: each one that comes is photographed, counted and
    // dismissed.
    int boxes = 0;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* box = dynamic_cast<wxDialog*>(window);
            if (box == nullptr || !box->IsShown() || !box->IsModal()) continue;
            ++boxes;
            Say(check, "box at Exit: \"" + Utf8(box->GetTitle()) + "\"");
            std::string path = SaveScreenScreenshot("console_settings_" + check.name + "_exit_box");
            if (!path.empty()) Say(check, "screenshot " + path);
            box->EndModal(wxID_OK);
        }
    });
    watch.Start(300);
    g_consoleGlobals.captureMessages = 0;
    frame->Close();
    RunUntil([] { return false; }, 1);
    watch.Stop();
    g_consoleGlobals.captureMessages = 1;
    Expect(check, boxes == 0, std::to_string(boxes) + " boxes at Exit, not none");
    {
        std::string path = SaveScreenScreenshot("console_settings_" + check.name + "_exit");
        if (!path.empty()) Say(check, "screenshot " + path);
    }
    if (jobConsole && boxes == 0) Say(check, "exit without a box");
    // What the window leaves of the start (the administration console's
    // window takes its connection along).
    delete g_consoleGlobals.pCommunication;
    g_consoleGlobals.pCommunication = nullptr;
    delete g_consoleGlobals.pPreferencesDoc;
    g_consoleGlobals.pPreferencesDoc = nullptr;
    delete g_consoleGlobals.pMainTrace;
    g_consoleGlobals.pMainTrace = nullptr;
    return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: %s qmt|j5|admin first|again yes|no plain|admin USER PASSWORD-FILE "
                     "PORT\n",
                     argv[0]);
        return 2;
    }
    Check check;
    check.console = argv[1];
    check.again = std::strcmp(argv[2], "again") == 0;
    check.withPassword = std::strcmp(argv[3], "yes") == 0;
    check.administrator = std::strcmp(argv[4], "admin") == 0;
    check.user = argv[5];
    check.port = std::atoi(argv[7]);
    check.name = check.console + "_" + argv[4] + "_" + argv[2];
    std::string why;
    if (!ui::testing::StartToolkit(&why)) {
        std::fprintf(stderr, "console settings road: %s\n", why.c_str());
        return 2;
    }
    InitConsoleGlobals();
    check.password = CStringU(vxtest::read_file(argv[6]).c_str());
    int result = Run(check);
    WipeText(check.password);
    if (result == 0 && g_failures != 0) result = 1;
    Say(check, g_failures == 0 ? "all checks held" : std::to_string(g_failures) + " checks failed");
    wxEntryCleanup();
    return result;
}
