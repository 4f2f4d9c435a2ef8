// distribution_road_check USER PASSWORD-FILE CONTROLLER-PORT TARGET-PORT SOURCE TARGETS: the
// distribution definition dialog on the road, as the operator would drive
// it: connected to the controller's connection server (TLS) as USER, the
// dialog defines the distribution of SOURCE with two edges, "127.0.0.1"
// (the target host) and "localhost" (the controller), each overridden with
// its own target folder under TARGETS and its host's connection server
// port, and submits it. The distribution is then read back from the
// controller and must hold both edges and each edge's settings. Prints
// "distribution <id>". Each step is printed; the first failure ends with
// 1. Needs a display. Never installed.
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "conf_keys.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "distributions/replication.h"
#include "jobdef/conf_handle_object.h"
#include "nodelink.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/preferences_doc.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"
#include "ui/window_thread.h"

namespace {

using conftest::Text;

// This key and the next are read from the distribution's own handle; the three after them belong
// to an edge's handle.
constexpr int32_t kSprdEdges = 104;
constexpr int32_t kSprdName = 602;
constexpr int32_t kCoreTarget = 55;
constexpr int32_t kSatelliteInfoPort = 622;
constexpr int32_t kUseAlternatePorts = 623;
constexpr int kDetailsFromEdgeFiles = 5;
constexpr const char* kName = "road distribution";

// An edge's own settings: its target folder and its host's port.
struct EdgeSettings {
    std::string target;
    int port = 0;
};
using Edges = std::map<std::string, EdgeSettings>;

// Flushed at once, so the steps already done stay visible in a pipe or log if a later one hangs or
// crashes.
void Say(const std::string& text) {
    std::printf("distribution road: %s\n", text.c_str());
    std::fflush(stdout);
}

// Gives the exit code 1, which Run returns as it is. ReadBack returns a bool and writes `Fail(...)
// == 0`, which reports the failure and yields false.
int Fail(const std::string& step, const ui::ModalHook& hook) {
    std::fprintf(stderr, "distribution road: %s failed\n", step.c_str());
    const char* stack = err_get_error_msg();
    if (stack != nullptr && *stack != '\0') std::fprintf(stderr, "  errors: %s\n", stack);
    for (const auto& message : hook.messagesShown())
        std::fprintf(stderr, "  box: %s\n", message.text.utf8_str().data());
    return 1;
}

using roadcheck::Settle;

// An unreadable field gives -1, which no valid port equals, so the comparison in ReadBack fails.
int Number(conf_handle* handle, int32_t key) {
    int32_t value = -1;
    return conf_get_int_field_by_const(handle, key, &value) ? value : -1;
}

std::vector<std::string> List(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    std::vector<std::string> out;
    // The marker keeps a failed read apart from a list that was read and is empty, which gives an
    // empty vector.
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return {"(unread)"};
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

// Until the edge pages exist, the override sheet is stood in for by what
// the operator would type on them: the edge's target and port.
void OverrideEdgesAs(const Edges& edges) {
    DistributionDialogCalls calls;
    calls.runSheet = [edges](CDistributionDoc& document, const CString&, int) {
        // Outside edge mode the sheet is accepted with nothing changed; only an edge's own sheet
        // is filled in.
        if (!document.m_edge_mode) return IDOK;
        CConfHandleObject* edge = document.GetCurrentEdge();
        auto settings = edges.find(CStringToUTF8(edge->GetName()).c_str());
        // An edge the test did not plan cancels the sheet, as does a setting that cannot be
        // written.
        if (settings == edges.end()) return IDCANCEL;
        conf_handle* handle = edge->GetHandle();
        // The writes stop at the first one refused. The port is written together with the switch
        // for alternate ports.
        bool set =
            conf_set_string_field_by_const(handle, kCoreTarget, settings->second.target.c_str()) &&
            conf_set_int_field_by_const(handle, kSatelliteInfoPort, settings->second.port) &&
            conf_set_bool_field_by_const(handle, kUseAlternatePorts, 1);
        return set ? IDOK : IDCANCEL;
    };
    SetDistributionDialogCalls(calls);
}

void SelectOnly(CDistributionReplication& dialog, const std::string& name) {
    wxListCtrl* list = dialog.EdgeList();
    for (int row = 0; row < list->GetItemCount(); ++row) {
        // Rows are matched by name, not by position, since SortEdgeList may have moved them. The
        // mask names both state bits, so every other row loses its selection and focus.
        bool it = CStringToUTF8(dialog.RowObject(row)->m_name).c_str() == name;
        list->SetItemState(row, it ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
}

bool Define(CDistributionDoc& doc, const char* user, const CString& password,
            const std::string& source, const Edges& edges, ui::ModalHook& hook) {
    CDistributionReplication dialog;
    if (!dialog.SetData(150, &doc, CString())) return false;
    // The answer has to be registered before DoModal, which blocks until the dialog ends; the
    // lambda then plays the operator inside it.
    hook.AnswerDialog(IDD_DISTRIBUTION_REPLICATION, [&](ui::Dialog& shown) {
        auto& d = static_cast<CDistributionReplication&>(shown);
        d.Show();
        auto type = [&](int id, const CString& text) {
            dynamic_cast<wxTextCtrl*>(d.GetDlgItem(id))->SetValue(text);
        };
        type(IDC_SPRD_NAME, kName);
        type(IDC_SPRD_SOURCE_DIR, CStringU(source.c_str()));
        type(IDC_SPRD_USER, CStringU(user));
        type(IDC_SPRD_PASSWORD, password);
        // This common target differs from both edges' own folders, so an edge read back with its
        // own folder shows that the override was stored.
        type(IDC_SPRD_TARGET_DIR, "/nonexistent/core");
        // The row index is the current item count, so each edge is appended: the first at 0, the
        // second at 1.
        for (const auto& edge : edges)
            d.AddNewEdge(d.EdgeList()->GetItemCount(), CStringU(edge.first.c_str()));
        d.SortEdgeList();
        for (const auto& edge : edges) {
            SelectOnly(d, edge.first);
            d.OnEdgeOverride();
        }
        Settle();
        Say("dialog: " + std::to_string(d.EdgeList()->GetItemCount()) + " edges, both overridden");
        d.OnOK();
        // If OnOK leaves the dialog open, -5 is answered instead of a result; it is not IDOK, so
        // Define does not take it for a submission.
        return d.IsEnded() ? d.GetResult() : -5;
    });
    // IDOK alone is not enough: the document must also have received the id of the submitted job.
    return dialog.DoModal() == IDOK && !doc.m_submitted_job_id.empty();
}

// The distribution as the controller gives it back once its scheduler took
// it in: the distribution's list and name, and each edge's own file.
bool ReadBack(const CString& id, const Edges& edges, ui::ModalHook& hook) {
    nodelink_session* session = g_consoleGlobals.pCommunication->m_session;
    char* job = nullptr;
    char* core = nullptr;
    char** files = nullptr;
    int jobLength = 0;
    int coreLength = 0;
    int count = 0;
    int got = 0;
    // The scheduler may not have taken the distribution in yet, so the read is repeated up to 150
    // times with 200 ms between, about 30 seconds of waiting, and stops at the first success.
    for (int tries = 0; tries < 150 && got == 0; ++tries) {
        got = nodelink_get_sprd_job(session, kDetailsFromEdgeFiles, CStringToUTF8(id), &job,
                                    &jobLength, &core, &coreLength, &files, &count);
        if (got == 0) usleep(200 * 1000);
    }
    if (got == 0) return Fail("reading the distribution back", hook) == 0;
    CDistributionDoc back;
    BOOL read = back.GetDataFromBuffer(job, core, files, count, TRUE);
    // Freed before the result is checked, so the buffers are released whether or not they could be
    // parsed.
    nodelink_free_sprd_job(job, core, files, count);
    if (!read) return Fail("reading the distribution's details", hook) == 0;
    conf_handle* sprd = back.m_sprd_context->GetHandle();
    std::vector<std::string> expected;
    for (const auto& edge : edges) expected.push_back(edge.first);
    if (Text(sprd, kSprdName) != kName || List(sprd, kSprdEdges) != expected)
        return Fail("the distribution's name and edges read back", hook) == 0;
    for (const auto& [name, settings] : edges) {
        CConfHandleObject* edge =
            back.FindObjectInList(back.EdgeList(), CStringU(name.c_str()), nullptr);
        if (edge == nullptr) return Fail("reading back the edge " + name, hook) == 0;
        std::string target = Text(edge->GetHandle(), kCoreTarget);
        int port = Number(edge->GetHandle(), kSatelliteInfoPort);
        Say("edge " + name + " read back: target " + target + ", port " + std::to_string(port));
        if (target != settings.target || port != settings.port)
            return Fail("the settings of the edge " + name, hook) == 0;
    }
    return true;
}

int Run(const char* user, const CString& password, int controllerPort, int targetPort,
        const std::string& source, const std::string& targets) {
    ui::ModalHook hook;
    auto* communication = roadcheck::NewConnection(user, password, controllerPort);
    if (!communication->RestartCommunication()) return Fail("connecting to the controller", hook);
    communication->CheckSchedulerConnected();
    Say("connected to the controller");
    CPreferencesDoc preferences;
    g_consoleGlobals.pPreferencesDoc = &preferences;

    const Edges edges = {{"127.0.0.1", {targets + "/127.0.0.1", targetPort}},
                         {"localhost", {targets + "/localhost", controllerPort}}};
    OverrideEdgesAs(edges);
    CDistributionDoc doc;
    if (!doc.ReadDefaults()) return Fail("reading the distribution defaults", hook);
    if (!Define(doc, user, password, source, edges, hook))
        return Fail("submitting the distribution", hook);
    const std::string id = CStringToUTF8(doc.m_submitted_job_id).c_str();
    Say("distribution " + id + " submitted");
    // The result is kept rather than returned at once, so the steps below also run when reading
    // back fails.
    int result = ReadBack(doc.m_submitted_job_id, edges, hook) ? 0 : 1;
    if (result == 0) {
        // Printed without the "distribution road:" prefix of the step lines, and only after the
        // read-back matched, so a caller can pick the id out of the output.
        std::printf("distribution %s\n", id.c_str());
        std::fflush(stdout);
    }
    SetDistributionDialogCalls(DistributionDialogCalls{});
    g_consoleGlobals.pPreferencesDoc = nullptr;
    communication->Disconnect();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Six arguments and the program name make seven. Wrong usage ends with 2, apart from the 1 of
    // a failed step.
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: %s USER PASSWORD-FILE CONTROLLER-PORT TARGET-PORT SOURCE TARGETS\n",
                     argv[0]);
        return 2;
    }
    return roadcheck::RunOnDisplay(
        "distribution road", argv[0], argv[2], [&](const CString& password) {
            // The edition is set before Run, so it is in place when the connection and the dialog
            // are made.
            g_consoleGlobals.appType = kEditionJ5;
            return Run(argv[1], password, std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argv[6]);
        });
}
