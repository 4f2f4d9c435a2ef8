// distribution_details_road_check USER PASSWORD-FILE CONTROLLER-PORT ID: the
// distribution details window on the road, as the operator would use it:
// connected to the controller's connection server (TLS) as USER, the
// details window of distribution ID opens on its own details thread and
// refreshes on its own timer until the distribution and every edge it
// lists have completed; each change of the father's state and stage and of
// the edges' states is printed. Then a refresh is asked for and the window
// closed at once, while the replies are under way: its thread must end.
// The first failure ends with 1. Needs a display. Never installed.
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distributions/detail_distribution_dlg.h"
#include "joblists/new_detail.h"
#include "nodelink.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/thread_list.h"
#include "test_env.h"
#include "ui/console_app.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"
#include "ui/window_thread.h"

namespace {

constexpr int kCompleted = 3;
constexpr int kDistribution = 2;

void Say(const std::string& text) {
    std::printf("distribution details road: %s\n", text.c_str());
    std::fflush(stdout);
}

int Fail(const std::string& step, const ui::ModalHook& hook) {
    std::fprintf(stderr, "distribution details road: %s failed\n", step.c_str());
    const char* stack = err_get_error_msg();
    if (stack != nullptr && *stack != '\0') std::fprintf(stderr, "  errors: %s\n", stack);
    for (const auto& message : hook.messagesShown())
        std::fprintf(stderr, "  box: %s\n", message.text.utf8_str().data());
    return 1;
}

std::string Utf8(const CString& text) {
    return CStringToUTF8(text).c_str();
}

bool ServeUntil(const std::function<bool()>& done, int seconds) {
    return ui::ServeEventsUntil(done, std::chrono::seconds(seconds), ui::TimeoutFrom::kStart) ==
           ui::WaitEnd::kDone;
}

// What the window shows: the father's state and stage, each edge's state.
struct Seen {
    int fatherState = -1;
    std::string father;
    std::map<std::string, int> edges;
    bool operator!=(const Seen& other) const {
        return father != other.father || edges != other.edges;
    }
};

Seen Look(CDetailDistributionDlg* dialog) {
    Seen seen;
    if (CDetailDistributionDoc* doc = dialog->GetDocument()) {
        seen.fatherState = doc->m_state;
        seen.father = Utf8(doc->m_stateText) + " / " + Utf8(doc->m_stageText);
    }
    CEdgeListRows* rows = dialog->GetEdgeRows();
    for (int row = 0; rows != nullptr && row < rows->GetRowCount(); ++row) {
        if (CQueryDoc* edge = rows->GetRecord(row)) {
            seen.edges[Utf8(edge->m_remote) + " (job " + Utf8(edge->m_jobId) + ")"] = edge->m_state;
        }
    }
    return seen;
}

std::string Describe(const Seen& seen) {
    std::string text = "distribution " + seen.father + "; edges:";
    for (const auto& [edge, state] : seen.edges) text += " " + edge + "=" + std::to_string(state);
    return text;
}

bool Completed(const Seen& seen, size_t edges) {
    if (seen.fatherState != kCompleted || seen.edges.size() != edges) return false;
    for (const auto& [edge, state] : seen.edges) {
        if (state != kCompleted) return false;
    }
    return true;
}

int Run(const char* user, const CString& password, int controllerPort, const std::string& id) {
    ui::ModalHook hook;
    auto* communication = roadcheck::NewConnection(user, password, controllerPort);
    if (!communication->RestartCommunication()) return Fail("connecting to the controller", hook);
    Say("connected to the controller");

    wxEvtHandler owner;
    ThreadList threads;
    StartNewDetail(CStringU(id.c_str()), 0, kDistribution, 0, ui::WindowRef(&owner), &threads);
    if (threads.size() != 1) return Fail("starting the details thread", hook);
    std::shared_ptr<CThreadInfo> record = threads.front();
    auto thread = std::dynamic_pointer_cast<CNewDetail>(record->handle);
    if (thread == nullptr ||
        !ServeUntil([&] { return thread->IsFinished() || thread->GetDialog() != nullptr; }, 60)) {
        return Fail("opening the details window", hook);
    }
    auto* dialog = dynamic_cast<CDetailDistributionDlg*>(thread->GetDialog());
    if (dialog == nullptr) return Fail("opening the distribution details window", hook);
    Say("window \"" + Utf8(dialog->GetTitle()) + "\" open");

    Seen last;
    constexpr size_t kEdges = 2;
    bool completed = ServeUntil(
        [&] {
            if (thread->IsFinished()) return true;
            const Seen seen = Look(dialog);
            if (seen != last) Say(Describe(seen));
            last = seen;
            return Completed(seen, kEdges);
        },
        900);
    if (thread->IsFinished()) return Fail("keeping the window open", hook);
    if (!completed) return Fail("following the distribution to its end", hook);
    Say("the distribution and its edges completed");

    // The figures the edges reported: every file transferred, both edges
    // by unicast, each edge's job under its own name.
    std::string figures;
    bool reported = ServeUntil(
        [&] {
            if (thread->IsFinished()) return true;
            CDetailDistributionDoc* doc = dialog->GetDocument();
            CEdgeListRows* rows = dialog->GetEdgeRows();
            if (doc == nullptr || rows == nullptr) return false;
            figures = "UC files " + std::to_string(doc->m_unicastTransferProgress) +
                      "%, unicast edges " + std::to_string(doc->m_unicastEdges) + ", names:";
            bool named = rows->GetRowCount() == static_cast<int>(kEdges);
            for (int row = 0; row < rows->GetRowCount(); ++row) {
                CQueryDoc* edge = rows->GetRecord(row);
                std::string name = edge != nullptr ? Utf8(edge->m_name) : "";
                figures += " \"" + name + "\"";
                named = named && !name.empty();
            }
            return doc->m_unicastTransferProgress == 100 &&
                   doc->m_unicastEdges == static_cast<int>(kEdges) && named;
        },
        60);
    if (thread->IsFinished() || !reported)
        return Fail("reading the edges' figures (" + figures + ")", hook);
    Say(figures);

    // Closed right after the refresh was asked for: both threads are then
    // on their way with an answer, which finds the window's data gone.
    ui::DispatchInThread(dialog, [&] {
        dialog->OnRefresh();
        dialog->OnCancel();
    });
    if (!ServeUntil([&] { return record->finished != 0; }, 200))
        return Fail("closing the window while its replies were under way", hook);
    Say("closed while its replies were under way");
    if (!hook.messagesShown().empty()) return Fail("watching without a message box", hook);
    g_consoleGlobals.pCommunication = nullptr;
    communication->Disconnect();
    delete communication;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s USER PASSWORD-FILE CONTROLLER-PORT ID\n", argv[0]);
        return 2;
    }
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    // The console's application: events run in their window threads.
    wxApp::SetInstance(new ui::ConsoleApp);
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "distribution details road: no display\n");
        return 2;
    }
    InitConsoleGlobals();
    g_consoleGlobals.appType = kEditionJ5;
    new_reg_set_key("SOFTWARE\\Vantorix");
    CString password = CStringU(vxtest::read_file(argv[2]).c_str());
    int result = Run(argv[1], password, std::atoi(argv[3]), argv[4]);
    WipeText(password);
    wxEntryCleanup();
    return result;
}
