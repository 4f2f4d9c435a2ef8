/*
 * Asks the center which platform a job's satellite runs and reduces the answer to Unix, Windows or
 * -1. ReportedSatellitePlatform first checks the center connection and the credentials, then opens
 * a satellite session, makes the remote call and parses the returned buffer. SatelliteReportKey
 * joins the settings such a report depends on into one text, and its empty result doubles as the
 * check for missing credentials.
 */
#include "jobdef/satellite_platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/job_session_calls.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/console_titles.h"
#include "shell/satellite_sessions.h"
#include "ui/run_blocking.h"

namespace {

// Keys of the job file's table.
enum PlatformKey : int32_t {
    kRemoteNode = 54,
    kUseSsl = 127,
    kRemoteOs = 362,
    kUserName = 602,
    kPassword = 603,
    kDomain = 604,
    kSatelliteInfoPort = 622,
    kUseAlternatePorts = 623,
};

CString Text(conf_handle* handle, int32_t key) {
    char* value = nullptr;
    if (handle == nullptr || !conf_get_string_field_by_const(handle, key, &value)) return {};
    return CStringU(value);
}

// Tries the key as a number and then as a flag, so one helper serves ports and switches alike. An
// absent key and a stored zero both give 0.
int Number(conf_handle* handle, int32_t key) {
    int32_t value = 0;
    if (handle == nullptr) return 0;
    if (!conf_get_int_field_by_const(handle, key, &value) &&
        !conf_get_bool_field_by_const(handle, key, &value))
        return 0;
    return value;
}

// The Remote OS line of the center's answer.
int PlatformOfAnswer(const char* answer) {
    conf_handle* read = nullptr;
    bool ok =
        conf_allocate_handle(&read) &&
        conf_set_table(read, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
        conf_read_buffer_to_handle(read, answer);
    CString os = ok ? Text(read, kRemoteOs) : CString();
    // The handle may have been allocated even though a later step failed, so it is freed on both
    // paths.
    if (read != nullptr) conf_free_handle(&read);
    if (!ok || os.empty()) return -1;
    // Any system name other than Unix, in whatever letter case, counts as Windows; only a missing
    // name or an unreadable answer gives -1.
    return os.CmpNoCase("Unix") == 0 ? kPlatformUnix : kPlatformWindows;
}

}  // namespace

BOOL CenterSessionUsesTls() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr && communication->m_useSsl ? TRUE : FALSE;
}

CString SatelliteReportKey(conf_handle* job) {
    CString host = Text(job, kRemoteNode);
    CString user = Text(job, kUserName);
    CString password = Text(job, kPassword);
    // The line breaks keep neighbouring fields apart: user "ab" with password "c" differs from
    // user "a" with password "bc". The domain may be empty.
    if (host.empty() || user.empty() || password.empty()) return {};
    // Host names compare without regard to case; the rest as typed.
    return host.Lower() + "\n" + user + "\n" + password + "\n" + Text(job, kDomain) + "\n" +
           CString::Format("%d %d %d", Number(job, kSatelliteInfoPort),
                           Number(job, kUseAlternatePorts), Number(job, kUseSsl));
}

int ReportedSatellitePlatform(conf_handle* job) {
    FunctionTrace trace("ReportedSatellitePlatform");
    if (job == nullptr || !JobCalls().centerConnected()) return -1;
    nodelink_session* center = CenterSession();
    if (SatelliteReportKey(job).empty()) return -1;  // the operator is not asked here
    nodelink_session* satellite = nullptr;
    if (AllocateSatelliteSession(&satellite, job, nullptr, nullptr, nullptr, nullptr, FALSE, 0) !=
        kSatelliteSessionReady) {
        return -1;
    }
    char* answer = nullptr;
    int length = 0;
    RemoteCallCursor cursor;
    const int got = ui::RunBlocking(
        [&] { return JobCalls().getSatelliteInfo(center, satellite, &answer, &length); });
    // The session is released before the result is looked at, so the failure path below has no
    // session left to clean up.
    FreeSatelliteSession(&satellite);
    if (got != 1 || answer == nullptr) {
        new_dbg_str(kConsoleTraceMask, "ReportedSatellitePlatform : no answer <%s>\n",
                    err_get_error_msg());
        return -1;
    }
    int platform = PlatformOfAnswer(answer);
    // The answer repeats the job's credentials, the password among them.
    std::memset(answer, 0, static_cast<size_t>(std::max(length, 0)));
    nodelink_free_buffer(answer);
    return platform;
}
