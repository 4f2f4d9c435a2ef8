// One distribution (one source tree sent to many edges) while the console
// defines, edits, views or submits it: the distribution's own settings, the
// core job every edge starts from, one full job per edge that has settings
// of its own and one per pre-distribution download. The document reads it
// from the buffers the center returns or from a directory (defaults,
// templates), writes it into a new private directory (submission, defaults,
// templates), keeps a copy of the core so that changes to it can be carried
// into the edges, and holds the schedule the schedule dialog edits.
//
// The core's and the edges' enciphered passwords are in every file the
// document writes: its directories are 0700 and their files 0600, and the
// callers remove them once used (only the local stores keep theirs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/jobdef/schedule_model.h"
#include "core/jobdef/schedule_record.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "jobdef/conf_changes.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_submission.h"
#include "ui/vocabulary.h"

struct nodelink_session;
struct nodelink_object_request;

// The stored-object kinds of the distribution defaults and templates.
inline constexpr uint32_t kSprdDefaultsCommon = 0x4000000;  // on the center
inline constexpr uint32_t kSprdDefaultsLocal = 0x40000000;  // this host
inline constexpr uint32_t kSprdTemplateLocal = 0x10000000;  // this host
inline constexpr uint32_t kSprdTemplateUserSpecific = 0x100000;
inline constexpr uint32_t kSprdTemplateCommon = 0x1000000;

// The client library's container calls of the document; a member left
// null keeps the library's own. Tests put recording stand-ins in place.
struct DistributionStoreCalls {
    // local_dir holds NODELINK_CONTAINER_DIR_SIZE bytes.
    std::function<int(nodelink_session*, const nodelink_object_request*, char* localDir)>
        retrieveContainer;
    std::function<int(nodelink_session*, const nodelink_object_request*, const char* sourceDir)>
        storeContainer;
    std::function<int(nodelink_session*, const nodelink_object_request*)> deleteObject;
};
// Puts `calls` in place and returns the table that was there.
ADMINCONSOLE_API DistributionStoreCalls SetDistributionStoreCalls(DistributionStoreCalls calls);

// Why a son cannot be written under its name, or kSonFileNameOk.
enum SonFileNameCheck : int {
    kSonFileNameOk = 0,
    kSonFileNameNotOneComponent,  // empty, ".", "..", or holds "/" or NUL
    kSonFileNameReserved,         // would be job.cf or core.cf
    kSonFileNameRepeated,         // another son's file of the same name
};
// The son file name check WriteDataToDir applies; `written` holds the file
// names already written (compared exactly).
ADMINCONSOLE_API SonFileNameCheck CheckSonFileName(const CString& fileName,
                                                   const std::vector<CString>& written);

class ADMINCONSOLE_API CDistributionDoc : public DistributionSubmitSource {
  public:
    CDistributionDoc();
    ~CDistributionDoc() override;
    CDistributionDoc(const CDistributionDoc&) = delete;
    CDistributionDoc& operator=(const CDistributionDoc&) = delete;

    // An existing distribution as the center returns it; the sons bound to
    // the scheduler interface table when withSchedulerTable, else to the
    // query fields. Failures are left on the error stack for the caller.
    BOOL GetDataFromBuffer(const char* sprdBuffer, const char* coreBuffer, char* const* sonBuffers,
                           int sonCount, BOOL withSchedulerTable);
    // A distribution in directory form; an empty directory gives the key
    // tables' defaults. Failures are shown.
    BOOL GetDataFromDir(const CString& directory, BOOL readSons, BOOL withSchedulerTable,
                        BOOL checkFiles);
    // Writes the distribution into a new private directory (prefix "tmp"
    // when null) and gives its path. On failure the error is shown and
    // nothing stays on disk.
    BOOL WriteDataToDir(const char* prefix, CString& directory, BOOL writeSons);

    BOOL AllocateSprdHandle(const char* data, BOOL fromFile);
    BOOL AllocateCoreHandle(const char* data, BOOL fromFile);
    BOOL AllocateSonsObjList();
    // A new edge copied from the core, appended to the edge list.
    CConfHandleObject* AllocateNewSonFromCoreHandle(const CString& name, ConfObjPosition* position);
    void SetCurrentEdge(CConfHandleObject* edge, ConfObjPosition position);
    BOOL RemoveCurrentEdge();
    CConfHandleObject* GetCurrentEdge() const { return m_current_edge; }
    CConfHandleObject* FindObjectInList(CConfObjList& list, const CString& name,
                                        ConfObjPosition* position);
    BOOL ExistEdge(const CString& name) const;
    BOOL RemoveObjectFromList(CConfObjList& list, CConfHandleObject* object,
                              ConfObjPosition position);

    BOOL SaveCoreCopy(const CConfHandleObject* core);
    BOOL ConfHandleWasChanged(const CConfHandleObject* core, BOOL* jobFieldsChanged,
                              BOOL* schedulerFieldsChanged);
    BOOL IsMustOverride() const;
    BOOL InheritChangesToEdges(BOOL allChanges, BOOL jobFieldsChanged, BOOL schedulerFieldsChanged);
    BOOL MetabaseValidity();

    // Schedule, defaults and templates.
    BOOL GetScheduleProperties();
    BOOL SetScheduleProperties();
    BOOL ReadDefaults();
    BOOL SaveDefaults();
    BOOL SaveTemplate(uint32_t objectKind, const char* name, BOOL replace);
    BOOL LoadTemplate(uint32_t objectKind, const char* name);
    // The schedule members back to their first values (the record freed).
    void ClearSchedule();

    // Job submission's view of the document: every file, sons included.
    BOOL WriteDataToDir(const CString& purpose, CString& directory) override;
    // The core job: it carries the user-list settings.
    conf_handle* GetJobHandle() override;
    void SetJobId(const CString& jobId) override { m_submitted_job_id = jobId; }

    CConfObjList& EdgeList() { return *m_edge_list; }
    CConfObjList& PreDownloadList() { return *m_pd_list; }
    const std::vector<int>& MustJobFields() const {
        return m_core_changes.Must(ConfChangeMarks::kFields);
    }
    const std::vector<int>& ChangedJobFields() const {
        return m_core_changes.Changed(ConfChangeMarks::kFields);
    }

    int m_edge_mode = 0;
    int m_new_edge = 0;
    int m_view_only = 0;
    int m_controller_unix = 0;
    CStringArray m_edge_names;
    CString m_submitted_job_id;
    CConfHandleObject* m_sprd_context = nullptr;
    CConfHandleObject* m_core_context = nullptr;
    int m_last_core_page = 0;

    // The schedule members.
    ScheduleStruct m_cv_activity;
    CString weekly_schedule;
    CString trigger_file;
    CString sattelite_trigger_file;
    int sat_trigger_intervals = 60;
    CString m_exec_window;
    int m_priority_level = 0;
    int m_purge_level = -1;
    int m_max_sync_delay = 0;
    int m_run_type = 0;
    CString m_on_demand_users;
    CString m_on_demand_groups;
    int m_use_under_user_context = 0;

  private:
    void InitMustFields();
    // Whether continuous update may stay on for this distribution.
    BOOL ContinuousUpdateAllowed() const;
    BOOL WriteRunOptionFields(conf_handle* handle);
    // Writes every son of the list under its file name; FALSE after the
    // error was shown.
    BOOL WriteSons(const CString& directory, CConfObjList& list, const CString& filePrefix,
                   const char* failureFormat, std::vector<CString>& written);

    std::unique_ptr<CConfObjList> m_edge_list;
    std::unique_ptr<CConfObjList> m_pd_list;
    ConfObjPosition m_current_position;
    CConfHandleObject* m_current_edge = nullptr;
    // What the core's sheet changed, against the copy SaveCoreCopy took.
    ConfChangeMarks m_core_changes;
};

// The schedule dialog's view of a distribution: its values are the
// document's schedule members, and keeping them writes them into the
// distribution's configuration.
class ADMINCONSOLE_API DistributionScheduleDocument : public ScheduleDocument {
  public:
    explicit DistributionScheduleDocument(CDistributionDoc& document) : document_(document) {}
    ScheduleValues GetScheduleValues() const override;
    BOOL SetScheduleValues(const ScheduleValues& values) override;
    BOOL IsDownloadReplication() const override { return FALSE; }

  private:
    CDistributionDoc& document_;
};
