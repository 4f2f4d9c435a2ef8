#include "core/organizer/internal_jobs_rules.h"

#include <cmath>
#include <limits>

#include "baselib.h"
#include "baselib/debug.h"
#include "core/jobdef/schedutil.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"
#include "keytables.h"
#include "plantables.h"

namespace {

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

bool ReadString(conf_handle* handle, int32_t key, CString& value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &text)) return false;
    value = CString::FromUTF8(text != nullptr ? text : "");
    return true;
}

bool WriteString(conf_handle* handle, int32_t key, const CString& value) {
    return conf_set_string_field_by_const(handle, key, Utf8(value).c_str()) == 1;
}

bool ReadInt(conf_handle* handle, int32_t key, int32_t& value) {
    return conf_get_int_field_by_const(handle, key, &value) == 1;
}

void TraceRead(const char* key, const CString& value) {
    new_dbg_str(kConsoleTraceMask, "mail settings: %s = <%s>\n", key, Utf8(value).c_str());
}

}  // namespace

// ---- Mail ----------------------------------------------------------------

bool EmailAuthenticationAllowed(double version, bool offline) {
    bool allowed = offline || std::lround(version * 1000) >= 2027;
    new_dbg_str(kConsoleTraceMask, "%s: %.3f, offline %d: %d\n", "VER_EMAIL_AUTHENTICATION",
                version, offline ? 1 : 0, allowed ? 1 : 0);
    return allowed;
}

int LoadMailSettings(conf_handle* handle, MailSettings& settings) {
    if (!ReadString(handle, kMailSmtpHost, settings.smtpHost)) return 0;
    TraceRead("SMTP Host Name", settings.smtpHost);
    if (!ReadString(handle, kMailFrom, settings.sender)) return 0;
    TraceRead("From", settings.sender);
    int32_t authenticate = 0;
    if (!conf_get_bool_field_by_const(handle, kMailAuthenticate, &authenticate)) return 0;
    settings.authenticate = authenticate ? 1 : 0;
    new_dbg_str(kConsoleTraceMask, "mail settings: Authenticate = %d\n", settings.authenticate);
    if (!ReadString(handle, kMailAuthUser, settings.authUser)) return 0;
    TraceRead("Auth User", settings.authUser);
    // The password is read, never traced.
    if (!ReadString(handle, kMailAuthPass, settings.authPass)) return 0;
    return 1;
}

CString SenderDomain(const CString& sender) {
    int at = sender.Find('@');
    return at == wxNOT_FOUND ? CString() : sender.Mid(static_cast<size_t>(at) + 1);
}

MailStoreResult StoreMailSettings(conf_handle* handle, const MailSettings& settings) {
    if (!WriteString(handle, kMailSmtpHost, settings.smtpHost) ||
        !WriteString(handle, kMailFrom, settings.sender))
        return MailStoreResult::kWriteFailed;
    if (!settings.sender.empty()) {
        if (settings.sender.Find('@') == wxNOT_FOUND) return MailStoreResult::kSenderWithoutAt;
        if (!WriteString(handle, kMailSenderDomain, SenderDomain(settings.sender)))
            return MailStoreResult::kWriteFailed;
    }
    if (conf_set_bool_field_by_const(handle, kMailAuthenticate, settings.authenticate ? 1 : 0) !=
            1 ||
        !WriteString(handle, kMailAuthUser, settings.authUser) ||
        !WriteString(handle, kMailAuthPass, settings.authPass))
        return MailStoreResult::kWriteFailed;
    return MailStoreResult::kOk;
}

// ---- Eraser ----------------------------------------------------------------

int LoadEraserSettings(conf_handle* handle, EraserSettings& settings) {
    int32_t scan = 0;
    int32_t cleanup = 0;
    if (!ReadInt(handle, kEraserScanFrequency, scan) ||
        !ReadInt(handle, kEraserReportCleanup, cleanup))
        return 0;
    settings.scanFrequency = scan;
    settings.reportCleanup = cleanup;
    return 1;
}

int StoreEraserSettings(conf_handle* handle, const EraserSettings& settings) {
    return conf_set_int_field_by_const(handle, kEraserScanFrequency, settings.scanFrequency) == 1 &&
                   conf_set_int_field_by_const(handle, kEraserReportCleanup,
                                               settings.reportCleanup) == 1
               ? 1
               : 0;
}

// ---- Failover ----------------------------------------------------------------

bool FailoverRunChoiceOf(int runType, int runOption, int& choice) {
    if (runType == 1) {
        choice = kRunContinuous;
    } else if (runType == 0) {
        choice = runOption == kFailoverRunOptionEvery ? kRunEvery : kRunImmediately;
    } else {
        choice = kRunChoiceNone;
        return false;
    }
    return true;
}

FailoverScheduling FailoverSchedulingOf(int choice) {
    switch (choice) {
        case kRunImmediately:
            return {kFailoverRunOptionOther, 0, 1};
        case kRunEvery:
            return {kFailoverRunOptionEvery, 0, 0};
        case kRunContinuous:
            return {kFailoverRunOptionOther, 1, 0};
        default:
            return {kFailoverRunOptionOther, 0, 0};
    }
}

FailoverLoadResult LoadFailoverSettings(conf_handle* handle, FailoverSettings& settings) {
    int32_t generate = 0, cleanup = 0, alternate = 0, port = 0;
    int32_t runOption = 0, runType = 0, every = 0;
    CString user, password, domain, server;
    if (!ReadInt(handle, kFailoverGenerate, generate) ||
        !ReadInt(handle, kFailoverCleanup, cleanup) ||
        conf_get_bool_field_by_const(handle, kFailoverUseAlternatePorts, &alternate) != 1 ||
        !ReadInt(handle, kFailoverPort, port) || !ReadString(handle, kFailoverUser, user) ||
        !ReadString(handle, kFailoverPassword, password) ||
        !ReadString(handle, kFailoverDomain, domain) ||
        !ReadString(handle, kFailoverRemoteNode, server) ||
        !ReadInt(handle, kFailoverRunOption, runOption) ||
        !ReadInt(handle, kFailoverRunType, runType) ||
        !ReadInt(handle, kFailoverEveryMinutes, every))
        return FailoverLoadResult::kReadFailed;
    settings.enabled = generate != 0 ? 1 : 0;
    settings.cleanup = cleanup;
    settings.useAlternatePort = alternate ? 1 : 0;
    settings.port = port;
    settings.user = user;
    settings.password = password;
    settings.domain = domain;
    settings.server = server;
    ConvertMinutesToDHM(every, settings.days, settings.hours, settings.minutes);
    bool known = FailoverRunChoiceOf(runType, runOption, settings.choice);
    if (!known) {
        new_dbg_str(kConsoleTraceMask, "failover settings: improper run type %d\n", runType);
        return FailoverLoadResult::kUnknownRunType;
    }
    return FailoverLoadResult::kOk;
}

int StoreFailoverSettings(conf_handle* handle, const FailoverSettings& settings) {
    const FailoverScheduling scheduling = FailoverSchedulingOf(settings.choice);
    if (settings.days < 0 || settings.hours < 0 || settings.minutes < 0) return 0;
    const int64_t every =
        int64_t{settings.days} * 1440 + int64_t{settings.hours} * 60 + settings.minutes;
    if (every > std::numeric_limits<int32_t>::max()) return 0;
    return conf_set_int_field_by_const(handle, kFailoverGenerate, settings.enabled ? 1 : 0) == 1 &&
                   conf_set_int_field_by_const(handle, kFailoverCleanup, settings.cleanup) == 1 &&
                   WriteString(handle, kFailoverUser, settings.user) &&
                   WriteString(handle, kFailoverPassword, settings.password) &&
                   WriteString(handle, kFailoverDomain, settings.domain) &&
                   WriteString(handle, kFailoverRemoteNode, settings.server) &&
                   conf_set_int_field_by_const(handle, kFailoverPort, settings.port) == 1 &&
                   conf_set_bool_field_by_const(handle, kFailoverUseAlternatePorts,
                                                settings.useAlternatePort ? 1 : 0) == 1 &&
                   conf_set_int_field_by_const(handle, kFailoverRunOption, scheduling.runOption) ==
                       1 &&
                   conf_set_int_field_by_const(handle, kFailoverRunType, scheduling.runType) == 1 &&
                   conf_set_int_field_by_const(handle, kFailoverEveryMinutes,
                                               static_cast<int32_t>(every)) == 1 &&
                   conf_set_bool_field_by_const(handle, kFailoverOnDemand, scheduling.onDemand) == 1
               ? 1
               : 0;
}

// ---- Internal jobs -------------------------------------------------------------

CString ActiveJobId(const char* jobName) {
    return CString("active_") + jobName;
}

conf_handle* NewJobDetailsHandle() {
    conf_handle* handle = nullptr;
    if (conf_allocate_handle(&handle) != 1) return nullptr;
    if (conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) !=
            1 ||
        conf_set_table(handle, get_query_fields_table(), get_Num_QueryFields()) != 1) {
        conf_free_handle(&handle);
        return nullptr;
    }
    return handle;
}

int ReadInternalJobDetail(const char* answer, InternalJobDetail& detail) {
    if (answer == nullptr) return 0;
    conf_handle* handle = NewJobDetailsHandle();
    if (handle == nullptr) return 0;
    int32_t state = 0;
    bool ok = conf_read_buffer_to_handle(handle, answer) == 1 &&
              conf_get_int_field_by_const(handle, kQueryFieldState, &state) == 1;
    if (ok) {
        detail.state = state;
        detail.stateText = CString::FromUTF8(enum_to_state(state, 0));
        char* message = nullptr;
        if (conf_get_ml_string_field_by_const_as_string(handle, kQueryFieldExitMessage, &message) ==
                1 &&
            message != nullptr) {
            detail.message = CString::FromUTF8(message);
        } else {
            detail.message.clear();
        }
        cv_free(&message);
        NormalizeNewLines(detail.message);
    }
    conf_free_handle(&handle);
    return ok ? 1 : 0;
}

std::vector<ControlEntry> InternalJobControlEntries(const char* jobName, int group, int holdUntil) {
    const CString parameter = group == kControlHold ? CString::Format("%d", holdUntil) : CString();
    return {{ActiveJobId(jobName), group, parameter}, {CString(jobName), group, parameter}};
}

bool JobPollGate::Begin() {
    if (busy_) return false;
    busy_ = true;
    return true;
}

void JobPollGate::End(bool succeeded, bool connected) {
    if (succeeded || connected) busy_ = false;
}
