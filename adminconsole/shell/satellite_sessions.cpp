/*
 * Opens nodelink sessions to a satellite and copies their settings back out.
 * AllocateSatelliteSession gathers the values from the job configuration and the caller's texts,
 * asks through the prompt when user, password or host is still blank, and only then allocates and
 * sets up the session. The caller's pointer is filled after the last setting succeeded; a failure
 * before that releases what was allocated. SessionToCredentials and SessionToConfig read a
 * session's settings and write them to a list entry or a configuration.
 */
#include "shell/satellite_sessions.h"

#include <cstdint>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_fields.h"
#include "jobdef/job_session_calls.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/controller_list.h"
#include "shell/replicationutil.h"
#include "shell/server_dialog.h"

namespace {

// Keys of the job file's table.
enum SessionKey : int32_t {
    kRemoteNode = 54,
    kUseSsl = 127,
    kUserName = 602,
    kPassword = 603,
    kDomain = 604,
    kSatelliteInfoPort = 622,
    kUseAlternatePorts = 623,
    kSendTimeout = 1101,
    kRecvTimeout = 1102,
    kConnectTimeout = 1103,
};

// The console's application id for its sessions to satellites.
constexpr int kConsoleApplicationId = 128;

// The text goes into a "%s" of the traces, so a null becomes an empty text.
const char* StackText() {
    const char* text = err_get_error_msg();
    return text != nullptr ? text : "";
}

// Runs the dialog filled with the credentials and copies its values back on IDOK alone; after any
// other answer the caller's credentials are unchanged.
int ShowConnectionDialog(SatelliteCredentials& credentials) {
    CServerDialog dialog(nullptr);
    // Set before DoModal, because the dialog arranges its controls for the mode while it
    // initialises.
    dialog.m_remoteBrowserMode = 1;
    dialog.m_pCommunication = GetCommunication();
    dialog.m_user = credentials.user;
    dialog.m_password = credentials.password;
    dialog.m_domain = credentials.domain;
    dialog.m_center = credentials.host;
    dialog.m_useSsl = credentials.useSsl;
    dialog.m_useAlternatePort = credentials.useAlternatePort;
    dialog.m_port = credentials.port;
    int result = dialog.DoModal();
    if (result == IDOK) {
        credentials.user = dialog.m_user;
        credentials.password = dialog.m_password;
        credentials.domain = dialog.m_domain;
        credentials.host = dialog.m_center;
        credentials.useSsl = dialog.m_useSsl;
        credentials.useAlternatePort = dialog.m_useAlternatePort;
        credentials.port = dialog.m_port;
    }
    return result;
}

// A static inside the function is built at the first call, so the prompt can be replaced even
// while other static data is still being set up.
CredentialsPrompt& Prompt() {
    static CredentialsPrompt prompt = ShowConnectionDialog;
    return prompt;
}

// The job's values of the session; FALSE after the trace of the failed read.
struct JobValues {
    CString user, password, domain, host;
    int useSsl = 0;
    int sendTimeout = 0, recvTimeout = 0, connectTimeout = 0;
    int configuredPort = 0;
    int useAlternatePorts = 0;
};

// The reads stop at the first failure, and what was read before it stays in `values`; the caller
// then gives up and drops them. The two port fields are read apart from the others, so the trace
// tells which group failed.
BOOL ReadJobValues(conf_handle* cf, JobValues& values) {
    if (!ReadConfText(cf, kUserName, values.user) ||
        !ReadConfText(cf, kPassword, values.password) ||
        !ReadConfText(cf, kDomain, values.domain) || !ReadConfText(cf, kRemoteNode, values.host) ||
        !conf_get_bool_field_by_const(cf, kUseSsl, &values.useSsl) ||
        !conf_get_int_field_by_const(cf, kSendTimeout, &values.sendTimeout) ||
        !conf_get_int_field_by_const(cf, kRecvTimeout, &values.recvTimeout) ||
        !conf_get_int_field_by_const(cf, kConnectTimeout, &values.connectTimeout)) {
        new_dbg_str(kConsoleTraceMask,
                    "AllocateSatelliteSession : failed in config file operation <%s>\n",
                    StackText());
        return FALSE;
    }
    if (!conf_get_int_field_by_const(cf, kSatelliteInfoPort, &values.configuredPort) ||
        !conf_get_bool_field_by_const(cf, kUseAlternatePorts, &values.useAlternatePorts)) {
        new_dbg_str(kConsoleTraceMask, "get_port : failed to get port from config <%s>\n",
                    StackText());
        return FALSE;
    }
    return TRUE;
}

// The library fills in the port; it is 0 here until then.
int InstallationPort() {
    uint16_t port = 0;
    keytables_get_connhub_port_number(&port);
    return port;
}

// freeSession still needs the handle, so it runs before freeSessionHandle. The pointer is cleared
// afterwards, which makes a second FreeSatelliteSession on it do nothing.
void Release(nodelink_session** session) {
    JobCalls().freeSession(*session);
    JobCalls().freeSessionHandle(*session);
    *session = nullptr;
}

// Steps 6 to 9: the session's settings; FALSE after the trace naming the
// failed call.
BOOL SetUpSession(nodelink_session* session, const SatelliteCredentials& values, int port,
                  const JobValues* job) {
    const JobSessionCalls& calls = JobCalls();
    CStringToUTF8 host(values.host);
    if (!calls.setConnectInfo(session, host, port)) {
        new_dbg_str(kConsoleTraceMask,
                    "AllocateSatelliteSession : failed in nodelink_set_session_connect_info "
                    "<%s>\n",
                    StackText());
        return FALSE;
    }
    CStringToUTF8 user(values.user);
    CStringToUTF8 password(values.password);
    CStringToUTF8 domain(values.domain);
    if (!calls.setCredentials(session, user, password, domain)) {
        new_dbg_str(kConsoleTraceMask,
                    "AllocateSatelliteSession : failed in nodelink_set_session_credentials "
                    "<%s>\n",
                    StackText());
        return FALSE;
    }
    // Timeouts come from a job configuration alone. Without one, `job` is null and the session
    // keeps the timeouts it was allocated with.
    if (job != nullptr) {
        struct Timeout {
            int value;
            const std::function<int(nodelink_session*, int)>& set;
            const char* name;
        };
        const Timeout timeouts[] = {
            {job->sendTimeout, calls.setSendTimeout, "send"},
            {job->recvTimeout, calls.setRecvTimeout, "recv"},
            {job->connectTimeout, calls.setConnectTimeout, "connect"},
        };
        for (const Timeout& timeout : timeouts) {
            // A value below 1 counts as not configured: 0 is passed over without a call, 30 is
            // set, and a refusal of it ends the setup.
            if (timeout.value < 1 || timeout.set(session, timeout.value)) continue;
            new_dbg_str(kConsoleTraceMask,
                        "AllocateSatelliteSession : failed in nodelink_set_session_%s_timeout - "
                        "%s\n",
                        timeout.name, StackText());
            return FALSE;
        }
    }
    // SSL is only switched on here; with the flag off the session is left as allocated.
    if (values.useSsl && !calls.setUseSsl(session, 1)) {
        new_dbg_str(kConsoleTraceMask,
                    "AllocateSatelliteSession : failed in nodelink_set_session_ssl - %s\n",
                    StackText());
        return FALSE;
    }
    return TRUE;
}

}  // namespace

CredentialsPrompt SetCredentialsPrompt(CredentialsPrompt prompt) {
    CredentialsPrompt previous = Prompt();
    // Calling an empty std::function throws, so a null prompt is replaced by the console's dialog
    // and Prompt() always holds something callable.
    Prompt() = prompt ? std::move(prompt) : CredentialsPrompt(ShowConnectionDialog);
    return previous;
}

int AskSatelliteCredentials(SatelliteCredentials& credentials) {
    return Prompt()(credentials);
}

int AllocateSatelliteSession(nodelink_session** session, conf_handle* cf, const char* host,
                             const char* domain, const char* password, const char* user,
                             BOOL useSsl, int port) {
    FunctionTrace trace("AllocateSatelliteSession");
    // This must come first, as the next step writes through the pointer. From then on every early
    // return leaves the caller with a null session.
    if (session == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "AllocateSatelliteSession", "session");
        return kSatelliteSessionFailed;
    }
    *session = nullptr;
    JobValues job;
    if (cf != nullptr) {
        if (!ReadJobValues(cf, job)) return kSatelliteSessionFailed;
    } else {
        // With alternate ports off, the port given by the caller is not used for the connection
        // directly; it only reaches the dialog's port field further down.
        job.configuredPort = port;
        job.useAlternatePorts = 0;
    }
    // A configured port of 5000 is used when alternate ports are on. With them off, or with a
    // configured port of 0, the installation's port is taken.
    int workingPort = job.configuredPort;
    if (job.configuredPort == 0 || !job.useAlternatePorts)
        workingPort = InstallationPort() & 0xFFFF;

    SatelliteCredentials values;
    // The test is for null, not for blank: an empty text from the caller replaces the job's value,
    // and for user, password or host it then brings up the prompt.
    values.user = user != nullptr ? CString(CStringU(user)) : job.user;
    values.password = password != nullptr ? CString(CStringU(password)) : job.password;
    values.domain = domain != nullptr ? CString(CStringU(domain)) : job.domain;
    values.host = host != nullptr ? CString(CStringU(host)) : job.host;
    // The flag has no value for "not given", so the caller's is ignored as soon as there is a
    // configuration.
    values.useSsl = cf != nullptr ? job.useSsl : useSsl;
    values.useAlternatePort = job.useAlternatePorts;

    // A blank domain is allowed and does not bring up the prompt.
    if (values.user.empty() || values.password.empty() || values.host.empty()) {
        // The dialog shows the configured port even when alternate ports are off: 5000 with the
        // option off pre-fills 5000, while a configured 0 pre-fills the installation's port.
        values.port =
            !job.useAlternatePorts && job.configuredPort != 0 ? job.configuredPort : workingPort;
        if (Prompt()(values) != IDOK) {
            // Puts a reason on the error stack for a cancel too, where no library call has failed.
            SetError(GuiFormat(21));
            return kSatelliteSessionCancelled;
        }
        workingPort = values.port;
    }

    // Allocated only after the prompt, so a cancel has no session to release.
    nodelink_session* allocated = JobCalls().allocateSession(kConsoleApplicationId);
    if (allocated == nullptr) {
        new_dbg_str(kConsoleTraceMask,
                    "AllocateSatelliteSession : failed to allocate nodelink session <%s>\n",
                    StackText());
        return kSatelliteSessionFailed;
    }
    // Sets up through a local pointer, so the caller never sees a half-configured session.
    if (!SetUpSession(allocated, values, workingPort, cf != nullptr ? &job : nullptr)) {
        Release(&allocated);
        return kSatelliteSessionFailed;
    }
    *session = allocated;
    return kSatelliteSessionReady;
}

void FreeSatelliteSession(nodelink_session** session) {
    FunctionTrace trace("FreeSatelliteSession");
    if (session == nullptr || *session == nullptr) return;
    Release(session);
}

// Nothing in the entry changes unless the settings could be read. Its alternate-port flag is not
// written: the settings are copied with their port number alone.
BOOL SessionToCredentials(nodelink_session* session, CControllerObject* entry) {
    FunctionTrace trace("SessionToCredentials");
    nodelink_session_settings settings{};
    if (session == nullptr || entry == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "SessionToCredentials",
                      session == nullptr ? "session" : "entry");
        return FALSE;
    }
    if (!JobCalls().getSessionSettings(session, &settings)) return FALSE;
    entry->m_center = CStringU(settings.node);
    entry->m_user = CStringU(settings.user);
    entry->m_password = CStringU(settings.password);
    entry->m_domain = CStringU(settings.domain);
    entry->m_port = settings.port;
    entry->m_useSsl = settings.use_ssl;
    return TRUE;
}

BOOL SessionToConfig(nodelink_session* session, conf_handle* cf) {
    FunctionTrace trace("SessionToConfig");
    if (session == nullptr || cf == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "SessionToConfig",
                      session == nullptr ? "session" : "configuration handle");
        return FALSE;
    }
    nodelink_session_settings settings{};
    if (!JobCalls().getSessionSettings(session, &settings)) return FALSE;
    // A text missing from the session is written as an empty one, which also replaces an older
    // value in the configuration.
    auto text = [](const char* value) { return value != nullptr ? value : ""; };
    // The chain stops at the first write that fails. The fields before it are then already changed
    // in `cf`, so after FALSE the configuration holds a mixture of old and new values.
    BOOL written = conf_set_string_field_by_const(cf, kUserName, text(settings.user)) &&
                   conf_set_string_field_by_const(cf, kPassword, text(settings.password)) &&
                   conf_set_string_field_by_const(cf, kDomain, text(settings.domain)) &&
                   conf_set_int_field_by_const(cf, kSatelliteInfoPort, settings.port) &&
                   conf_set_string_field_by_const(cf, kRemoteNode, text(settings.node)) &&
                   conf_set_bool_field_by_const(cf, kUseSsl, settings.use_ssl ? 1 : 0) &&
                   conf_set_int_field_by_const(cf, kSendTimeout, settings.send_timeout) &&
                   conf_set_int_field_by_const(cf, kRecvTimeout, settings.recv_timeout) &&
                   conf_set_int_field_by_const(cf, kConnectTimeout, settings.connect_timeout);
    if (!written) {
        new_dbg_str(kConsoleTraceMask, "SessionToConfig : failed in config file operation <%s>\n",
                    StackText());
        return FALSE;
    }
    return TRUE;
}
