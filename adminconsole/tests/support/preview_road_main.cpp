// preview_road_check HUB-PORT USER PASSWORD-FILE JOB-ID NEW-DIRECTORY DELETED-FILE:
// the Preview dialog on the road, as the operator would use it. It
// connects the console to the controller's connection server as USER,
// fetches the preview lists of the job waiting for confirmation, opens the
// Preview dialog, ignores the new directory in the source list and the
// deletion of the file in the target list through the item menu's
// command, confirms, and sends the saved lists back. Each step is printed;
// the first failure ends with 1. Needs a display. For the road's check;
// never installed.
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distributions/preview_calls.h"
#include "distributions/preview_dialog.h"
#include "shell/communication.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

int Fail(const std::string& step, const ui::ModalHook& hook) {
    auto shown = hook.messagesShown();
    std::fprintf(stderr, "preview road: %s failed: %s\n", step.c_str(),
                 shown.empty() ? err_get_error_msg() : shown.back().text.utf8_str().data());
    return 1;
}

void Say(const std::string& text) {
    std::printf("preview road: %s\n", text.c_str());
    std::fflush(stdout);
}

// The item menu's Ignore on the element of the path; false when the tree
// has no such element.
bool Ignore(CMyPreview* tree, const std::string& path) {
    if (!tree->PrepareItemMenu(tree->FindPathName(path))) return false;
    tree->OnToggle();
    return true;
}

int Run(CCommunication& console, const std::string& jobId, const std::string& newDirectory,
        const std::string& deletedFile) {
    ui::ModalHook hook;
    if (!console.RestartCommunication()) return Fail("connecting the console", hook);
    g_consoleGlobals.pCommunication = &console;
    Say("console connected to the controller");
    FetchedLists lists;
    if (!FetchPreviewLists(CStringU(jobId.c_str()), lists)) return Fail("fetching the lists", hook);
    Say("lists fetched into " + lists.source.utf8_string() + " and " + lists.target.utf8_string());
    bool ignored = false;
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& shown) -> int {
        auto& dialog = static_cast<CPreviewDialog&>(shown);
        dialog.LoadTrees();
        if (!dialog.IsLoaded()) return IDCANCEL;
        ignored = Ignore(dialog.GetSourceTree(), newDirectory) &&
                  Ignore(dialog.GetTargetTree(), deletedFile);
        if (!ignored) return IDCANCEL;
        Say("ignored: " + dialog.GetSourceTotals().utf8_string() + ", " +
            dialog.GetTargetTotals().utf8_string());
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);
        return dialog.GetResult();
    });
    CPreviewDialog dialog;
    dialog.SetData(CStringU(jobId.c_str()), "source", "target", lists.source, lists.target);
    const int result = dialog.DoModal();
    if (result != IDOK || !ignored) {
        DeleteFetchedLists(lists);
        return Fail("ignoring the new directory and the deletion", hook);
    }
    const bool sent = SendPreviewLists(CStringU(jobId.c_str()), lists, 1);
    DeleteFetchedLists(lists);
    if (!sent) return Fail("confirming the preview", hook);
    Say("preview confirmed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: %s HUB-PORT USER PASSWORD-FILE JOB-ID NEW-DIRECTORY DELETED-FILE\n",
                     argv[0]);
        return 2;
    }
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "preview road: no display\n");
        return 2;
    }
    g_consoleGlobals.appType = kEditionJ5;
    std::string password = vxtest::read_file(argv[3]);
    while (!password.empty() && (password.back() == '\n' || password.back() == ' '))
        password.pop_back();
    int result = 0;
    {
        CCommunication console;
        console.m_server = "127.0.0.1";
        console.m_user = CStringU(argv[2]);
        console.m_password = CStringU(password.c_str());
        console.m_useSsl = 1;
        console.m_useAlternatePort = 1;
        console.m_port = std::atoi(argv[1]);
        result = Run(console, argv[4], argv[5], argv[6]);
        g_consoleGlobals.pCommunication = nullptr;
        console.Disconnect();
    }
    wxEntryCleanup();
    return result;
}
