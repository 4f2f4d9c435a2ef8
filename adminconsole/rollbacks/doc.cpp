// Holds one set of edge rollback settings in a job object and moves it as a buffer between that
// object and the defaults store. Construction makes the object with its built-in values and then
// reads the stored defaults into it. RollbackDefaultsKind decides, for saving and for reading,
// whether the local or the common defaults are meant.
#define GUI_ASSERT_CAPTION "Replication Rollback"

#include "rollbacks/doc.h"

#include <cstring>
#include <new>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/function_trace.h"
#include "jobdef/job_session_calls.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/preferences_doc.h"
#include "ui/run_blocking.h"
#include "ui/threads.h"

namespace {

constexpr const char* kCaption = "Replication Rollback";

void ShowError(const CString& text) {
    CheckError(nullptr, text, kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
}

// Without a preferences document the defaults count as local.
bool DefaultsRemote() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr && preferences->m_DefaultsLocation != 0;
}

}  // namespace

// The common kind needs both a connected center and a remote defaults location; otherwise the
// answer is local. Cancel still returns kRollbackDefaultsLocal, so a saving caller must pass
// cancelled and test it before using the result.
uint32_t RollbackDefaultsKind(bool saving, const CString& caption, bool* cancelled) {
    if (cancelled != nullptr) *cancelled = false;
    const bool remote = DefaultsRemote();
    if (JobCalls().centerConnected())
        return remote ? kRollbackDefaultsCommon : kRollbackDefaultsLocal;
    if (!remote) return kRollbackDefaultsLocal;
    if (saving) {
        int answer = DisplayString(nullptr,
                                   "You are currently in \"Offline\" mode and your defaults "
                                   "location is remote.\nDefaults will be saved locally.\n\nAre "
                                   "you sure you want to overwrite your local defaults?",
                                   caption, MB_OKCANCEL | MB_ICONEXCLAMATION);
        if (answer != IDOK && cancelled != nullptr) *cancelled = true;
    } else {
        DisplayString(nullptr,
                      "You are currently in \"Offline\" mode and your defaults location is "
                      "remote.\nDefaults will be retrieved locally.\n",
                      caption, MB_OK | MB_ICONINFORMATION);
    }
    return kRollbackDefaultsLocal;
}

CRollBackDoc::CRollBackDoc() {
    FunctionTrace trace("CRollBackDoc::CRollBackDoc");
    m_rollback_context = new (std::nothrow) CConfHandleObject();
    if (m_rollback_context == nullptr) {
        err_set_error(ERR_GEN_MEMORY, "CRollBackDoc::CRollBackDoc", __FILE__, __LINE__);
        ShowError(CString());
        ui::EndThisThread(0);
    }
    // On failure the member is set back to null, which the destructor and the checks in
    // SaveDefaults and ReadDefaults allow for.
    if (!m_rollback_context->InitRollBackEdge(nullptr, FALSE)) {
        delete m_rollback_context;
        m_rollback_context = nullptr;
        ui::EndThisThread(0);
    }
    // The result can be ignored: when nothing is retrieved, the object keeps the values
    // InitRollBackEdge gave it.
    ReadDefaults();
}

CRollBackDoc::~CRollBackDoc() {
    delete m_rollback_context;
}

BOOL CRollBackDoc::SaveDefaults() {
    FunctionTrace trace("CRollBackDoc::SaveDefaults");
    bool cancelled = false;
    const uint32_t kind = RollbackDefaultsKind(true, kCaption, &cancelled);
    if (cancelled) return FALSE;
    char* buffer = nullptr;
    int length = 0;
    if (m_rollback_context == nullptr || !m_rollback_context->HandleToBuffer(&buffer, &length)) {
        ShowError("Error saving defaults template");
        return FALSE;
    }
    nodelink_object_request request{kind, nullptr};
    nodelink_session* session = CenterSession();
    BOOL stored;
    {
        RemoteCallCursor wait;
        stored = ui::RunBlocking([&] {
            return JobCalls().storeObject(session, &request, buffer, length) != 0 ? TRUE : FALSE;
        });
    }
    // This buffer came from HandleToBuffer and goes back through FreeBuffer, unlike the one
    // ReadDefaults gets from the library. It must live until the store call has returned.
    CConfHandleObject::FreeBuffer(&buffer);
    if (!stored) ShowError("Error saving defaults template");
    return stored;
}

// FALSE covers both a failed retrieval and a buffer that could not be read into the object; this
// method shows no error box for either.
BOOL CRollBackDoc::ReadDefaults() {
    FunctionTrace trace("CRollBackDoc::ReadDefaults");
    const uint32_t kind = RollbackDefaultsKind(false, kCaption, nullptr);
    nodelink_object_request request{kind, nullptr};
    nodelink_session* session = CenterSession();
    char* buffer = nullptr;
    int size = 0;
    BOOL retrieved;
    {
        RemoteCallCursor wait;
        retrieved = ui::RunBlocking([&] {
            return JobCalls().retrieveObject(session, &request, &buffer, &size) != 0 ? TRUE : FALSE;
        });
    }
    if (!retrieved || buffer == nullptr) {
        new_dbg_str(kConsoleTraceMask,
                    "Error in retrieving user defaults.\nApplication defaults will be "
                    "retrieved.\n");
        // A failed call may still have set the buffer, so it is freed on this path too.
        if (buffer != nullptr) nodelink_free_object_buf(buffer);
        return FALSE;
    }
    BOOL read = m_rollback_context != nullptr && m_rollback_context->BufferToHandle(buffer, FALSE)
                    ? TRUE
                    : FALSE;
    // The buffer holds the enciphered password.
    std::memset(buffer, 0, static_cast<size_t>(size > 0 ? size : 0));
    nodelink_free_object_buf(buffer);
    return read;
}
