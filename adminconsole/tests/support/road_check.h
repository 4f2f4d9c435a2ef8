// What the road's console checks share: the toolkit started on the road's
// display, the user's password read from its file and wiped after the
// check, and the console's connection to a connection server on this host.
#pragma once

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "local_connection.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "test_env.h"
#include "ui/window_thread.h"

namespace roadcheck {

// Declared right after a road's document manager: the frames its documents
// opened are deleted before it is. A frame whose deletion was left to the
// toolkit's clean-up asks the manager, gone by then, for a view. The
// documents a check left open (it stopped at a failed step) are closed
// first, while their views' frames still stand.
struct FramesEndFirst {
    FramesEndFirst() = default;
    FramesEndFirst(const FramesEndFirst&) = delete;
    FramesEndFirst& operator=(const FramesEndFirst&) = delete;
    ~FramesEndFirst() {
        if (wxDocManager* documents = wxDocManager::GetDocumentManager())
            documents->CloseDocuments(true);
        for (wxWindow* window : wxTopLevelWindows) window->Destroy();
        if (wxTheApp != nullptr) wxTheApp->ProcessIdle();
    }
};

// Lets the toolkit draw what was shown.
inline void Settle() {
    ui::ServeEventsUntil([] { return false; }, std::chrono::milliseconds(300),
                         ui::TimeoutFrom::kStart);
}

// The console's connection, installed as the console's own, to the
// connection server on this host at `port` over TLS; not yet connected.
inline CCommunication* NewConnection(const char* user, const CString& password, int port) {
    auto* communication = new CCommunication;
    consoletest::AimAtLocalServer(*communication, user, password, port);
    g_consoleGlobals.pCommunication = communication;
    return communication;
}

// Runs the check `road` of `program` with the toolkit started and the
// password read from `passwordFile`; the password is wiped and the toolkit
// ended after it. 2 when there is no display, else what `run` returns.
inline int RunOnDisplay(const char* road, char* program, const char* passwordFile,
                        const std::function<int(const CString& password)>& run) {
    int wxArgc = 1;
    char* wxArgv[] = {program, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "%s: no display\n", road);
        return 2;
    }
    // The screenshots are PNGs: without the handler each save fails, and
    // the toolkit's report of it is a message box nobody answers.
    wxInitAllImageHandlers();
    new_reg_set_key("SOFTWARE\\Vantorix");
    CString password = CStringU(vxtest::read_file(passwordFile).c_str());
    const int result = run(password);
    WipeText(password);
    wxEntryCleanup();
    return result;
}

}  // namespace roadcheck
