#include "jobdef/job_session_calls.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "core/shell/console_globals.h"
#include "nodelink.h"
#include "shell/communication.h"

namespace {

JobSessionCalls LibraryCalls() {
    JobSessionCalls calls;
    calls.centerConnected = [] {
        CCommunication* communication = GetCommunication();
        return communication != nullptr && communication->IsConnected() ? TRUE : FALSE;
    };
    calls.storeObject = nodelink_store_object;
    calls.retrieveObject = nodelink_retrieve_object;
    calls.deleteContainer = nodelink_delete_container;
    calls.submit = nodelink_submit;
    calls.resubmit = nodelink_resubmit;
    calls.sprdSubmit = nodelink_sprd_submit;
    calls.sprdResubmit = nodelink_sprd_resubmit;
    calls.allocateSession = nodelink_allocate_session;
    calls.setConnectInfo = nodelink_set_session_connect_info;
    calls.setCredentials = nodelink_set_session_credentials;
    calls.setSendTimeout = nodelink_set_session_send_timeout;
    calls.setRecvTimeout = nodelink_set_session_recv_timeout;
    calls.setConnectTimeout = nodelink_set_session_connect_timeout;
    calls.setUseSsl = nodelink_set_session_use_ssl;
    calls.freeSession = nodelink_free_session;
    calls.freeSessionHandle = nodelink_free_session_handle;
    calls.getSessionSettings = nodelink_get_session_settings;
    calls.getSatelliteInfo = nodelink_get_satellite_info;
    return calls;
}

template <typename Call>
void KeepOrDefault(Call& member, const Call& fallback) {
    if (!member) member = fallback;
}

JobSessionCalls& Current() {
    static JobSessionCalls calls = LibraryCalls();
    return calls;
}

}  // namespace

JobSessionCalls SetJobSessionCalls(JobSessionCalls calls) {
    const JobSessionCalls library = LibraryCalls();
    KeepOrDefault(calls.centerConnected, library.centerConnected);
    KeepOrDefault(calls.storeObject, library.storeObject);
    KeepOrDefault(calls.retrieveObject, library.retrieveObject);
    KeepOrDefault(calls.deleteContainer, library.deleteContainer);
    KeepOrDefault(calls.submit, library.submit);
    KeepOrDefault(calls.resubmit, library.resubmit);
    KeepOrDefault(calls.sprdSubmit, library.sprdSubmit);
    KeepOrDefault(calls.sprdResubmit, library.sprdResubmit);
    KeepOrDefault(calls.allocateSession, library.allocateSession);
    KeepOrDefault(calls.setConnectInfo, library.setConnectInfo);
    KeepOrDefault(calls.setCredentials, library.setCredentials);
    KeepOrDefault(calls.setSendTimeout, library.setSendTimeout);
    KeepOrDefault(calls.setRecvTimeout, library.setRecvTimeout);
    KeepOrDefault(calls.setConnectTimeout, library.setConnectTimeout);
    KeepOrDefault(calls.setUseSsl, library.setUseSsl);
    KeepOrDefault(calls.freeSession, library.freeSession);
    KeepOrDefault(calls.freeSessionHandle, library.freeSessionHandle);
    KeepOrDefault(calls.getSessionSettings, library.getSessionSettings);
    KeepOrDefault(calls.getSatelliteInfo, library.getSatelliteInfo);
    JobSessionCalls previous = Current();
    Current() = std::move(calls);
    return previous;
}

const JobSessionCalls& JobCalls() {
    return Current();
}

nodelink_session* CenterSession() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr ? communication->m_session : nullptr;
}

RemoteCallCursor::RemoteCallCursor() {
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return;
    wxBeginBusyCursor();
    shown_ = true;
}

RemoteCallCursor::~RemoteCallCursor() {
    if (shown_) wxEndBusyCursor();
}
