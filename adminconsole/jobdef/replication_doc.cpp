#define GUI_ASSERT_CAPTION "Replication Job"

#include "jobdef/replication_doc.h"

#include <cstdlib>
#include <cstring>

#include "baselib/debug.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/string_lists.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_fields.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_session_calls.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/console_titles.h"
#include "shell/installation.h"
#include "shell/preferences_doc.h"
#include "shell/replicationutil.h"
#include "ui/run_blocking.h"
#include "ui/threads.h"

namespace {

constexpr const char* kCaption = "Replication Job";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;

// Keys of the job file's table.
enum JobKey : int32_t {
    kIsUpload = 51,
    kSourceDir = 52,
    kRemoteNode = 54,
    kTargetDir = 55,
    kControllerPlatform = 76,
    kControllerFileSystem = 77,
    kSatelliteFileSystem = 78,
    kRemoteOs = 362,
    kSatOs = 406,
    kReplicationName = 502,
    kReplicationDescription = 503,
    kUserName = 602,
    kPassword = 603,
    kDomain = 604,
};

// Scheduler fields beside plantables.h's.
enum SchedulerKey : int32_t {
    kJobId = 10203,
    kApplicationType = 10708,
    kApprovedUsers = 10805,
    kApprovedGroups = 10806,
};

CString ErrorText() {
    return CStringU(err_get_error_msg());
}

BOOL WriteText(conf_handle* handle, int32_t constant, const CString& member) {
    CStringToUTF8 utf8(member);
    if (utf8.c_str() == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "conf_set_string_field_by_const", "value");
        return FALSE;
    }
    return conf_set_string_field_by_const(handle, constant, utf8) != 0 ? TRUE : FALSE;
}

// A heap copy of a C text for the schedule record; FALSE after recording
// the allocation failure.
BOOL CopyText(const CString& text, char** copy) {
    CStringToUTF8 utf8(text);
    *copy = strdup(utf8.c_str() != nullptr ? utf8.c_str() : "");
    if (*copy != nullptr) return TRUE;
    err_set_error(ERR_GEN_MEMORY, "GetSceduleProperties", __FILE__, __LINE__);
    CheckError(nullptr, CString(), kCaption, TRUE, kErrorBox, FALSE);
    return FALSE;
}

BOOL PlatformWord(int code, CString& word) {
    return GetPlatformPrefix(code, word);
}

BOOL CenterConnected() {
    return JobCalls().centerConnected();
}

// The stored object's request as the client library takes it.
nodelink_object_request ObjectRequest(uint32_t kind, const char* name) {
    nodelink_object_request request{};
    request.object_type = kind;
    request.object_name = name;
    return request;
}

BOOL StoreObject(uint32_t kind, const char* name, const char* buffer, int length) {
    nodelink_object_request request = ObjectRequest(kind, name);
    nodelink_session* session = CenterSession();
    RemoteCallCursor wait;
    return ui::RunBlocking(
        [&] { return JobCalls().storeObject(session, &request, buffer, length) != 0; });
}

BOOL RetrieveObject(uint32_t kind, const char* name, char** buffer, int* length) {
    nodelink_object_request request = ObjectRequest(kind, name);
    nodelink_session* session = CenterSession();
    RemoteCallCursor wait;
    return ui::RunBlocking(
        [&] { return JobCalls().retrieveObject(session, &request, buffer, length) != 0; });
}

// Templates kept as containers carry one of these bits.
constexpr uint32_t kContainerTemplateBits = (1u << 20) | (1u << 24) | (1u << 28);

}  // namespace

CReplicationDoc::CReplicationDoc() {
    m_context = new (std::nothrow) CConfHandleObject();
    if (m_context == nullptr) {
        err_set_error(ERR_GEN_MEMORY, "CReplicationDoc::CReplicationDoc()", __FILE__, __LINE__);
        CheckError(nullptr, CString(), kCaption, TRUE, kErrorBox, FALSE);
        ui::EndThisThread(0);
    }
}

CReplicationDoc::~CReplicationDoc() {
    delete m_context;
    FreeScheduleStruct(&m_cv_activity);
    // The password leaves no copy behind in freed memory.
    m_password.assign(m_password.length(), wxUniChar('\0'));
}

BOOL CReplicationDoc::GetFromFile(const CString& path) {
    FunctionTrace trace("CReplicationDoc::GetFromFile");
    CStringToUTF8 utf8(path);
    if (!m_context->InitQMTJob(utf8, TRUE, TRUE)) {
        new_dbg_str(kConsoleTraceMask, "CReplicationDoc::GetFromFile : InitQMTJob failed\n");
        return FALSE;
    }
    return ReadDataFromHandle(m_context->GetHandle(), TRUE);
}

BOOL CReplicationDoc::GetDataFromBuffer(const char* buffer, BOOL withSchedulerFields) {
    FunctionTrace trace("CReplicationDoc::GetDataFromBuffer");
    if (!m_context->InitQMTJob(buffer, FALSE, withSchedulerFields)) {
        new_dbg_str(kConsoleTraceMask, "CReplicationDoc::GetDataFromBuffer : InitQMTJob failed\n");
        return FALSE;
    }
    return ReadDataFromHandle(m_context->GetHandle(), withSchedulerFields);
}

BOOL CReplicationDoc::WriteToFile(const CString& path) {
    FunctionTrace trace("CReplicationDoc::WriteToFile");
    if (!WriteDataToHandle(m_context->GetHandle()) || !m_context->WriteToFile(path)) {
        new_dbg_str(kConsoleTraceMask, "CReplicationDoc::WriteToFile : %s\n",
                    static_cast<const char*>(CStringToUTF8(ErrorText())));
        return FALSE;
    }
    return TRUE;
}

BOOL CReplicationDoc::WriteToBuffer(char** buffer, int* length) {
    FunctionTrace trace("CReplicationDoc::WriteToBuffer");
    if (!WriteDataToHandle(m_context->GetHandle())) return FALSE;
    return m_context->HandleToBuffer(buffer, length);
}

BOOL CReplicationDoc::WriteFetchedJobWithChanges(char** buffer, int* length) {
    FunctionTrace trace("CReplicationDoc::WriteFetchedJobWithChanges");
    // The job as this document would write it unchanged: what the windows
    // set of their own (the center's platform, the file system they never
    // offer) counts as no change.
    CReplicationDoc unchanged;
    if (!unchanged.GetDataFromBuffer(m_fetched_job.c_str(), FALSE)) return FALSE;
    unchanged.m_controller_platform = m_controller_platform;
    unchanged.m_satellite_file_system = m_satellite_file_system;
    if (!unchanged.WriteDataToHandle(unchanged.m_context->GetHandle()) ||
        !WriteDataToHandle(m_context->GetHandle()))
        return FALSE;
    // The fetched job as it came, without this console's conversions, takes
    // the fields that changed.
    conf_handle* fetched = nullptr;
    BOOL ok = conf_allocate_handle(&fetched);
    for (const ConfKeyTable& table : m_context->GetTables())
        ok = ok && conf_set_table(fetched, table.rows, table.count);
    ok = ok && conf_read_buffer_to_handle(fetched, m_fetched_job.c_str());
    for (const ConfKeyTable& table : m_context->GetTables()) {
        int* marks = nullptr;
        int any = 0;
        ok = ok &&
             CConfHandleObject::GetDeferentFields(unchanged.m_context->GetHandle(),
                                                  m_context->GetHandle(), table.rows, table.count,
                                                  &marks, &any) &&
             (any == 0 || conf_copy_handle_by_table_by_fields(m_context->GetHandle(), fetched,
                                                              table.rows, table.count, marks));
        cv_free(&marks);
    }
    ok = ok && conf_write_buffer(fetched, buffer, length);
    if (fetched != nullptr) conf_free_handle(&fetched);
    return ok;
}

BOOL CReplicationDoc::ReadDataFromHandle(conf_handle* handle, BOOL withSchedulerFields) {
    FunctionTrace trace("CReplicationDoc::ReadDataFromHandle");
    if (!ReadReplicationForm(handle, withSchedulerFields)) {
        new_dbg_str(kConsoleTraceMask, "Error in reading replication form \n");
        return FALSE;
    }
    if (!GetScheduleProperties(handle)) {
        new_dbg_str(kConsoleTraceMask, "Error in reading schedule properties \n");
        return FALSE;
    }
    return TRUE;
}

BOOL CReplicationDoc::WriteDataToHandle(conf_handle* handle) {
    FunctionTrace trace("CReplicationDoc::WriteDataToHandle");
    if (!WriteReplicationForm(handle)) {
        CheckError(nullptr, "Error in writing replication form \n", kCaption, TRUE, kErrorBox,
                   FALSE);
        return FALSE;
    }
    if (!SetScheduleProperties(handle)) {
        CheckError(nullptr, "Error in writing 'Schedule' tab properties.\n", kCaption, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    return TRUE;
}

BOOL CReplicationDoc::ReadReplicationForm(conf_handle* handle, BOOL withSchedulerFields) {
    FunctionTrace trace("CReplicationDoc::ReadReplicationForm");
    if (!withSchedulerFields && (!ReadConfText(handle, kJobId, m_job_id) ||
                                 !ReadConfNumber(handle, kApplicationType, m_application_type))) {
        return FALSE;
    }
    CString word;
    if (!ReadConfFlag(handle, kIsUpload, m_is_upload) ||
        !ReadConfText(handle, kReplicationName, m_job_name) ||
        !ReadConfText(handle, kReplicationDescription, m_job_description) ||
        !ReadConfText(handle, kRemoteNode, m_remote_node) ||
        !ReadConfText(handle, kRemoteOs, word)) {
        return FALSE;
    }
    m_satellite_platform = IsUnixPlatform(word) ? kPlatformUnix : kPlatformWindows;
    if (!ReadConfText(handle, kTargetDir, m_target_dir) ||
        !ReadConfText(handle, kSourceDir, m_source_dir) ||
        !ReadConfText(handle, kDomain, m_domain) || !ReadConfText(handle, kUserName, m_user_name) ||
        !ReadConfText(handle, kPassword, m_password) ||
        !ReadConfText(handle, kControllerFileSystem, m_controller_file_system) ||
        !ReadConfText(handle, kSatelliteFileSystem, m_satellite_file_system) ||
        !ReadConfText(handle, kControllerPlatform, word)) {
        return FALSE;
    }
    m_controller_platform = IsUnixPlatform(word) ? kPlatformUnix : kPlatformWindows;
    return TRUE;
}

BOOL CReplicationDoc::WriteReplicationForm(conf_handle* handle) {
    FunctionTrace trace("CReplicationDoc::WriteReplicationForm");
    CString satelliteWord;
    CString controllerWord;
    return WriteText(handle, kReplicationName, m_job_name) &&
           WriteText(handle, kReplicationDescription, m_job_description) &&
           WriteText(handle, kRemoteNode, m_remote_node) &&
           conf_set_bool_field_by_const(handle, kIsUpload, m_is_upload ? 1 : 0) &&
           WriteText(handle, kPassword, m_password) && WriteText(handle, kDomain, m_domain) &&
           WriteText(handle, kControllerFileSystem, m_controller_file_system) &&
           WriteText(handle, kSatelliteFileSystem, m_satellite_file_system) &&
           PlatformWord(m_satellite_platform, satelliteWord) &&
           WriteText(handle, kSatOs, satelliteWord) &&
           WriteText(handle, kRemoteOs, satelliteWord) &&
           WriteText(handle, kUserName, m_user_name) &&
           WriteText(handle, kSourceDir, m_source_dir) &&
           WriteText(handle, kTargetDir, m_target_dir) &&
           PlatformWord(m_controller_platform, controllerWord) &&
           WriteText(handle, kControllerPlatform, controllerWord);
}

BOOL CReplicationDoc::GetScheduleProperties(conf_handle* handle) {
    FunctionTrace trace("CReplicationDoc::GetScheduleProperties");
    FreeScheduleStruct(&m_cv_activity);
    ScheduleStruct& record = m_cv_activity;
    auto number = [&](int32_t constant, int& member) {
        return ReadConfNumber(handle, constant, member);
    };
    auto text = [&](int32_t constant, CString& member) {
        return ReadConfText(handle, constant, member);
    };
    GUI_ASSERT_RET(number(PLANTABLES_RUN_OPTION, record.run_option), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_RUN_TYPE, m_run_type), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_JOB_PRIORITY, m_priority_level), FALSE);
    GUI_ASSERT_RET(text(PLANTABLES_EXEC_WINDOW, m_exec_window), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_ARCHIVED_MAX_NUM, m_purge_level), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_SYNC_MAX_DELAY, m_max_sync_delay), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_TERMINATE_AFTER, record.terminate_after), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_HOLD_UNTIL, record.hold_until), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_EVERY_MINUTES, record.every_minutes), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_DAILY_HOUR, record.daily.hour), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_DAILY_MINUTE, record.daily.minute), FALSE);
    char** daily = nullptr;
    GUI_ASSERT_RET(conf_get_ml_string_field_by_const(handle, PLANTABLES_DAILY_MULTI, &daily),
                   FALSE);
    GUI_ASSERT_RET(ML_to_Local_ML(&record.daily_list, daily), FALSE);
    GUI_ASSERT_RET(text(PLANTABLES_WEEKLY, weekly_schedule), FALSE);
    if (!CopyText(weekly_schedule, &record.weekly)) return FALSE;
    GUI_ASSERT_RET(text(PLANTABLES_FILENAME, trigger_file), FALSE);
    if (!CopyText(trigger_file, &record.trigger_file)) return FALSE;
    GUI_ASSERT_RET(text(PLANTABLES_SAT_FILENAME, sattelite_trigger_file), FALSE);
    if (!CopyText(sattelite_trigger_file, &record.sattelite_trigger_file)) return FALSE;
    GUI_ASSERT_RET(number(PLANTABLES_SAT_CHECK_INTERVAL, sat_trigger_intervals), FALSE);
    record.sat_trigger_intervals = sat_trigger_intervals;
    GUI_ASSERT_RET(ReadConfNameList(handle, kApprovedUsers, m_on_demand_users), FALSE);
    GUI_ASSERT_RET(ReadConfNameList(handle, kApprovedGroups, m_on_demand_groups), FALSE);
    GUI_ASSERT_RET(ReadConfFlag(handle, PLANTABLES_DEMAND_UNDER_DEMANDED_USER_CONTEXT,
                                m_use_under_user_context),
                   FALSE);
    return TRUE;
}

BOOL CReplicationDoc::ContinuousUpdateAllowed() const {
    if (!IsContinuousUpdateEnabled()) return FALSE;
    if (!m_is_upload) return FALSE;
    if (!CenterConnected()) return TRUE;
    CCommunication* communication = GetCommunication();
    if (communication == nullptr) return TRUE;
    // A Linux center of this system runs continuous update like a Windows
    // one; only another Unix center does not.
    if (communication->IsUnixCenter() && !communication->IsLinuxCenter()) return FALSE;
    return communication->IsRemoteQMT2_2_J53_2_20_OCT_2003();
}

BOOL CReplicationDoc::SetScheduleProperties(conf_handle* handle) {
    FunctionTrace trace("CReplicationDoc::SetScheduleProperties");
    auto number = [&](int32_t constant, int value) {
        return conf_set_int_field_by_const(handle, constant, value) != 0;
    };
    auto text = [&](int32_t constant, const CString& value) {
        return WriteText(handle, constant, value);
    };
    GUI_ASSERT_RET(number(PLANTABLES_RUN_OPTION, m_cv_activity.run_option), FALSE);
    if (m_run_type == RUN_TYPE_CONTINUOUS && !ContinuousUpdateAllowed()) {
        new_dbg_str(kConsoleTraceMask,
                    "CReplicationDoc::SetScheduleProperties : continuous update is not "
                    "available for this job, it is scheduled\n");
        m_run_type = RUN_TYPE_SCHEDULED;
    }
    GUI_ASSERT_RET(number(PLANTABLES_RUN_TYPE, m_run_type), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_TERMINATE_AFTER, m_cv_activity.terminate_after), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_JOB_PRIORITY, m_priority_level), FALSE);
    GUI_ASSERT_RET(text(PLANTABLES_EXEC_WINDOW, m_exec_window), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_ARCHIVED_MAX_NUM, m_purge_level), FALSE);
    GUI_ASSERT_RET(number(PLANTABLES_SYNC_MAX_DELAY, m_max_sync_delay), FALSE);
    GUI_ASSERT_RET(WriteConfNameList(handle, kApprovedUsers, m_on_demand_users, ", ", false),
                   FALSE);
    GUI_ASSERT_RET(WriteConfNameList(handle, kApprovedGroups, m_on_demand_groups, ", ", false),
                   FALSE);
    return WriteRunOptionFields(handle);
}

BOOL CReplicationDoc::WriteRunOptionFields(conf_handle* handle) {
    auto number = [&](int32_t constant, int value) {
        return conf_set_int_field_by_const(handle, constant, value) != 0;
    };
    auto text = [&](int32_t constant, const CString& value) {
        return WriteText(handle, constant, value);
    };
    const ScheduleStruct& record = m_cv_activity;
    switch (record.run_option) {
        case kRunOnce:
            GUI_ASSERT_RET(number(PLANTABLES_HOLD_UNTIL, record.hold_until), FALSE);
            break;
        case kRunEveryMinutes:
            GUI_ASSERT_RET(number(PLANTABLES_EVERY_MINUTES, record.every_minutes), FALSE);
            break;
        case kRunDaily:
            if (record.daily_list == nullptr || record.daily_list[0] == nullptr) {
                GUI_ASSERT_RET(number(PLANTABLES_DAILY_HOUR, record.daily.hour), FALSE);
                GUI_ASSERT_RET(number(PLANTABLES_DAILY_MINUTE, record.daily.minute), FALSE);
            } else {
                GUI_ASSERT_RET(conf_set_ml_string_field_by_const(handle, PLANTABLES_DAILY_MULTI,
                                                                 record.daily_list, nullptr),
                               FALSE);
            }
            break;
        case kRunWeekly:
            GUI_ASSERT_RET(text(PLANTABLES_WEEKLY, weekly_schedule), FALSE);
            break;
        case kRunByTriggerFile:
        case kRunByTriggerFileOld:
            GUI_ASSERT_RET(text(PLANTABLES_FILENAME, trigger_file), FALSE);
            break;
        case kRunByRemoteTriggerFile:
            GUI_ASSERT_RET(text(PLANTABLES_SAT_FILENAME, sattelite_trigger_file), FALSE);
            GUI_ASSERT_RET(number(PLANTABLES_SAT_CHECK_INTERVAL, sat_trigger_intervals), FALSE);
            break;
        case kRunByTriggerFileOr:
        case kRunByTriggerFileAnd:
            GUI_ASSERT_RET(text(PLANTABLES_SAT_FILENAME, sattelite_trigger_file), FALSE);
            GUI_ASSERT_RET(text(PLANTABLES_FILENAME, trigger_file), FALSE);
            GUI_ASSERT_RET(number(PLANTABLES_SAT_CHECK_INTERVAL, sat_trigger_intervals), FALSE);
            break;
        case kRunOnDemand:
            GUI_ASSERT_RET(
                conf_set_bool_field_by_const(handle, PLANTABLES_DEMAND_UNDER_DEMANDED_USER_CONTEXT,
                                             m_use_under_user_context ? 1 : 0),
                FALSE);
            break;
        default:
            break;
    }
    return TRUE;
}

void CReplicationDoc::InitializeProperties() {
    FunctionTrace trace("CReplicationDoc::InitializeProperties");
    m_unix_to_unix = m_unix_to_unix_transfer = m_same_platform = 0;
    m_source_unix = m_unix_to_windows = m_target_unix = 0;
    const bool satelliteUnix = m_satellite_platform == kPlatformUnix;
    switch (m_controller_platform) {
        case kPlatformWindows:
            if (!satelliteUnix) {
                m_same_platform = 1;
            } else if (m_is_upload) {
                m_target_unix = 1;
            } else {
                m_unix_to_windows = m_source_unix = 1;
            }
            break;
        case kPlatformUnix: {
            CString word;
            CString prefix;
            bool prefixUnix = false;
            {
                ErrorStackKeeper keep;  // an unknown code is the case below, not an error
                CPreferencesDoc* preferences = GetPreferencesDoc();
                if ((m_satellite_platform == kPlatformWindows ||
                     m_satellite_platform == kPlatformUnix) &&
                    preferences != nullptr) {
                    prefixUnix = PlatformWord(m_satellite_platform, word) &&
                                 preferences->GetPlatformPrefix(word, prefix) &&
                                 prefix.CmpNoCase("Unix") == 0;
                }
            }
            if (satelliteUnix || prefixUnix) {
                m_unix_to_unix = m_unix_to_unix_transfer = m_same_platform = 1;
                m_source_unix = m_target_unix = 1;
            }
            if (!satelliteUnix) {
                if (m_is_upload) {
                    m_unix_to_windows = m_source_unix = 1;
                } else {
                    m_target_unix = 1;
                }
            }
            break;
        }
        default:
            new_dbg_str(kConsoleTraceMask,
                        "CReplicationDoc::InitializeProperties : improper center type %d\n",
                        m_controller_platform);
            DisplayString(nullptr, "Improper center type", kCaption, kErrorBox);
            break;
    }
}

namespace {

// The defaults' kind: on the center only when connected and the
// preferences keep them there.
bool DefaultsRemote() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr && preferences->m_DefaultsLocation != 0;
}

}  // namespace

BOOL CReplicationDoc::ReadDefaults() {
    FunctionTrace trace("CReplicationDoc::ReadDefaults");
    const bool connected = CenterConnected();
    uint32_t kind = connected && DefaultsRemote() ? kDefaultsOnCenter : kDefaultsLocal;
    if (!connected && DefaultsRemote()) {
        DisplayString(nullptr,
                      "You are currently in \"Offline\" mode and your defaults location is "
                      "remote.\nDefaults will be retrieved locally.\n",
                      kCaption, MB_OK | MB_ICONINFORMATION);
    }
    char* buffer = nullptr;
    int length = 0;
    if (!RetrieveObject(kind, nullptr, &buffer, &length)) {
        CheckError(nullptr,
                   "Error in retrieving user defaults.\nApplication defaults will be "
                   "retrieved.",
                   kCaption, TRUE, MB_OK | MB_ICONINFORMATION, FALSE);
        buffer = nullptr;
    }
    BOOL read = GetDataFromBuffer(buffer, TRUE);
    if (buffer != nullptr) {
        std::memset(buffer, 0, static_cast<size_t>(length));
        nodelink_free_object_buf(buffer);
    }
    if (!read) {
        CheckError(nullptr, "Error in reading replication defaults", kCaption, TRUE, kErrorBox,
                   FALSE);
        return FALSE;
    }
    return TRUE;
}

BOOL CReplicationDoc::SaveDefaults() {
    FunctionTrace trace("CReplicationDoc::SaveDefaults");
    const bool connected = CenterConnected();
    uint32_t kind = connected && DefaultsRemote() ? kDefaultsOnCenter : kDefaultsLocal;
    if (!connected && DefaultsRemote() &&
        DisplayString(nullptr,
                      "You are currently in \"Offline\" mode and your defaults location is "
                      "remote.\nDefaults will be saved locally.\n\nAre you sure you want to "
                      "overwrite your local defaults?",
                      kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
        return FALSE;
    }
    char* buffer = nullptr;
    int length = 0;
    BOOL saved = WriteToBuffer(&buffer, &length) && StoreObject(kind, nullptr, buffer, length);
    CConfHandleObject::FreeBuffer(&buffer);
    if (!saved) {
        CheckError(nullptr, "Error saving defaults template", kCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    return TRUE;
}

BOOL CReplicationDoc::LoadTemplate(uint32_t objectKind, const char* name) {
    FunctionTrace trace("CReplicationDoc::LoadTemplate");
    if (!CenterConnected()) objectKind = kTemplateLocal;
    const CString shown = CStringU(name);
    char* buffer = nullptr;
    int length = 0;
    if (!RetrieveObject(objectKind, name, &buffer, &length)) {
        CheckError(nullptr, CString::Format("Error in retrieving template <%s>", shown), kCaption,
                   TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    BOOL read = GetDataFromBuffer(buffer, TRUE);
    std::memset(buffer, 0, static_cast<size_t>(length));
    nodelink_free_object_buf(buffer);
    if (!read) {
        CheckError(nullptr, CString::Format("Error in reading template <%s>", shown), kCaption,
                   TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    m_cv_activity.run_concurrently = 0;
    return TRUE;
}

BOOL CReplicationDoc::SaveTemplate(uint32_t objectKind, const char* name, BOOL replacing,
                                   uint32_t oldObjectKind) {
    FunctionTrace trace("CReplicationDoc::SaveTemplate");
    if (!CenterConnected()) {
        if (objectKind != kTemplateLocal &&
            DisplayString(nullptr,
                          "You are currently in \"Offline\" mode and your preferred templates "
                          "location is remote.\nTemplates will be saved locally.\n\nAre you "
                          "sure you want to save template?",
                          kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
            return TRUE;
        }
        objectKind = kTemplateLocal;
    }
    char* buffer = nullptr;
    int length = 0;
    BOOL saved = WriteToBuffer(&buffer, &length);
    if (saved && replacing && (oldObjectKind & kContainerTemplateBits) != 0) {
        nodelink_object_request request = ObjectRequest(oldObjectKind, name);
        nodelink_session* session = CenterSession();
        saved = ui::RunBlocking([&] { return JobCalls().deleteContainer(session, &request) != 0; });
    }
    if (saved) saved = StoreObject(objectKind, name, buffer, length);
    CConfHandleObject::FreeBuffer(&buffer);
    if (!saved) {
        CheckError(nullptr, GuiFormat(46, CString(CStringU(name))), kCaption, TRUE, kErrorBox,
                   FALSE);
        return FALSE;
    }
    return TRUE;
}
