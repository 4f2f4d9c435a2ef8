// One replication job (an upload or a download between the controller and
// one satellite) while the console shows, creates or edits it. The job lives
// in a configuration object bound to the job file's key table and either the
// scheduler interface file table or the query fields table; the document
// carries it between that handle and its members, and between the handle
// and a job file, a configuration buffer, a named template and the user's
// job defaults. A plain class: it has no view and is never serialised.
//
// The satellite password lives in the members, the handle and every buffer
// written from them: it never goes to a trace or a box, and the buffers are
// wiped when freed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "baselib/conf.h"
#include "core/jobdef/schedule_record.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "core/shell/ml_lists.h"
#include "shell/console_titles.h"
#include "ui/vocabulary.h"

class CConfHandleObject;

// Run types.
enum RunType : int { RUN_TYPE_SCHEDULED = 0, RUN_TYPE_CONTINUOUS = 1 };

// The stored-object kinds the document uses for its defaults and templates.
inline constexpr uint32_t kDefaultsOnCenter = 0x40;  // VX_DEFAULTS_COMMON
inline constexpr uint32_t kDefaultsLocal = 0x400;    // VX_DEFAULTS_LOCAL
inline constexpr uint32_t kTemplateLocal = 0x100;    // VX_TEMPLATE_LOCAL

class ADMINCONSOLE_API CReplicationDoc {
  public:
    // Allocates the configuration object; when that fails the error is
    // shown and the calling user-interface thread ends.
    CReplicationDoc();
    ~CReplicationDoc();
    CReplicationDoc(const CReplicationDoc&) = delete;
    CReplicationDoc& operator=(const CReplicationDoc&) = delete;

    // A job file, with the scheduler fields.
    BOOL GetFromFile(const CString& path);
    // A buffer: without scheduler fields for a job the controller returned
    // (the job id and the application type are read then), with them for
    // templates and defaults. A null buffer gives the key tables' defaults.
    BOOL GetDataFromBuffer(const char* buffer, BOOL withSchedulerFields);
    BOOL WriteToFile(const CString& path);
    // The caller frees *buffer with CConfHandleObject::FreeBuffer (it holds
    // the enciphered password).
    BOOL WriteToBuffer(char** buffer, int* length);

    BOOL ReadDataFromHandle(conf_handle* handle, BOOL withSchedulerFields);
    BOOL WriteDataToHandle(conf_handle* handle);
    BOOL ReadReplicationForm(conf_handle* handle, BOOL withSchedulerFields);
    BOOL WriteReplicationForm(conf_handle* handle);
    BOOL GetScheduleProperties(conf_handle* handle);
    BOOL SetScheduleProperties(conf_handle* handle);

    // The user's job defaults: on the center when connected and the
    // preferences keep them there, else the local defaults file.
    BOOL ReadDefaults();
    BOOL SaveDefaults();
    // A named template (UTF-8 name); offline every template is local.
    BOOL LoadTemplate(uint32_t objectKind, const char* name);
    BOOL SaveTemplate(uint32_t objectKind, const char* name, BOOL replacing,
                      uint32_t oldObjectKind);

    // Another account's job, fetched for a resubmit, comes without its
    // logons, which the center keeps for it: the job as the center handed
    // it is kept here, and while the password stays empty the resubmit
    // sends it back with only what was changed in the windows. The center
    // keeps such a job its owner's as long as nothing but its schedule
    // changed.
    void KeepLogonOnCenter(const char* fetched) { m_fetched_job = fetched; }
    BOOL LogonKeptOnCenter() const { return !m_fetched_job.empty(); }
    BOOL WriteFetchedJobWithChanges(char** buffer, int* length);

    // Derives the six view flags from the platforms and the direction.
    void InitializeProperties();
    void SetUpload(BOOL upload) { m_is_upload = upload; }

    CConfHandleObject* m_context = nullptr;
    CString m_job_id;
    int m_is_upload = 0;
    int m_application_type = 0;
    int m_unix_to_unix = 0;
    int m_unix_to_unix_transfer = 0;
    int m_same_platform = 0;
    int m_source_unix = 0;
    int m_unix_to_windows = 0;
    int m_target_unix = 0;
    int m_view_only = 0;
    int m_active_page = 0;
    CString m_job_name;
    CString m_job_description;
    CString m_remote_node;
    CString m_user_name;
    int m_controller_platform = kPlatformWindows;
    CString m_password;
    CString m_domain;
    CString m_source_dir;
    CString m_target_dir;
    int m_satellite_platform = kPlatformWindows;
    CString m_satellite_file_system;
    CString m_controller_file_system;
    CString weekly_schedule;
    CString trigger_file;
    CString sattelite_trigger_file;
    int sat_trigger_intervals = 0;
    ScheduleStruct m_cv_activity;
    CString m_exec_window;
    int m_priority_level = 0;
    int m_purge_level = 0;
    int m_max_sync_delay = 0;
    int m_run_type = RUN_TYPE_SCHEDULED;
    CString m_on_demand_users;
    CString m_on_demand_groups;
    int m_use_under_user_context = 0;

  private:
    std::string m_fetched_job;
    // Whether continuous update may stay on for this job.
    BOOL ContinuousUpdateAllowed() const;
    BOOL WriteRunOptionFields(conf_handle* handle);
};
