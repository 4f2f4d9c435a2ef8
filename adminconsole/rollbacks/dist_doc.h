// The rollback of a distribution while the console defines, views or
// submits it: the distribution rollback job, the general settings every
// edge's rollback job gets, and one override per edge whose settings
// differ. It travels as a directory: job.cf, erb.cf and one <edge>.cf per
// override; the console reads back only the first two. Overrides are found
// by edge name without case; a new one starts as a copy of the general
// settings, and a change of the general settings can be carried into
// every override (RollBack To Time always is).
//
// The files hold the enciphered password: the directories are 0700, their
// files 0600, and every directory the document writes for a consumer is
// removed by it (the defaults store, the submission) once used.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "jobdef/conf_changes.h"
#include "jobdef/conf_handle_object.h"
#include "ui/vocabulary.h"

class CDistributionDoc;

// Whether an edge name can name its override file: one path component
// (not empty, ".", "..", no "/" or NUL) and not "job" or "erb" in any case,
// whose files are the rollback's own.
ADMINCONSOLE_API bool IsOverrideFileName(const CString& edgeName);

// Removes a directory the rollback windows wrote or retrieved, with its
// files; nothing for an empty name or one that is not a directory.
ADMINCONSOLE_API void RemoveRollbackDir(const CString& directory);

class ADMINCONSOLE_API CRollBackDistributionDoc {
  public:
    // The rollback job and the general settings with the table defaults,
    // an empty override list. When either cannot be made the error is
    // shown and the calling user-interface thread ends.
    CRollBackDistributionDoc();
    ~CRollBackDistributionDoc();
    CRollBackDistributionDoc(const CRollBackDistributionDoc&) = delete;
    CRollBackDistributionDoc& operator=(const CRollBackDistributionDoc&) = delete;

    // A new object from the text as a file name (fromFile) or a buffer (no
    // text: the table defaults); on failure the member is null.
    BOOL AllocateSprdHandle(const char* data, BOOL fromFile);
    BOOL AllocateEdgeHandle(const char* data, BOOL fromFile);
    BOOL AllocateSonsObjList();

    // A submitted rollback as the center returns it; the edge buffers are
    // appended to the overrides.
    BOOL GetDataFromBuffer(const char* sprdBuffer, const char* edgeBuffer, char* const* edgeBuffers,
                           int edgeCount);
    // job.cf and erb.cf of the directory (a missing one gives the table
    // defaults); override files are not read.
    BOOL GetDataFromDir(const CString& directory);
    // A new private directory (prefix "tmp" when null) with job.cf, erb.cf
    // and, with writeSons, the overrides. On failure the error is shown and
    // nothing stays on disk.
    BOOL WriteDataToDir(const char* prefix, CString& directory, BOOL writeSons);

    BOOL SaveDefaults();
    BOOL ReadDefaults();

    CConfHandleObject* FindSon(const CString& edgeName, ConfObjPosition* position);
    BOOL HasSon(const CString& edgeName);
    CConfHandleObject* AllocateNewSonFromEdgeHandle(const CString& edgeName,
                                                    ConfObjPosition* position);
    void SetCurrentSon(CConfHandleObject* son, ConfObjPosition position);
    BOOL RemoveCurrentSon();
    BOOL RemoveSon(CConfObjList& list, CConfHandleObject* son, ConfObjPosition position);

    BOOL TakeEdgeSnapshot(const CConfHandleObject* edge);
    // Which fields of `edge` differ from the snapshot: the marks into the
    // changed-field arrays, their numbers into the counts.
    BOOL ConfHandleWasChanged(const CConfHandleObject* edge, int* edgeCount, int* schedulerCount);
    // Copies the changed fields of the general settings into every
    // override: all of them with allChanges, else only the must fields.
    BOOL InheritChangesToOverrides(BOOL allChanges, BOOL edgeChanged, BOOL schedulerChanged);
    void InitMustFields();

    CConfObjList& Sons() { return *m_sons; }
    CConfHandleObject* GetCurrentSon() const { return m_current_son; }

    CDistributionDoc* m_orig_dist_doc = nullptr;  // not owned
    CConfHandleObject* m_edge_defaults = nullptr;
    CConfHandleObject* m_dist_rollback_job = nullptr;
    std::unique_ptr<CConfObjList> m_sons;
    int m_editing_override = 0;
    int m_sons_changed = 0;
    int m_view_only = 0;
    ConfObjPosition m_current_son_pos;
    CConfHandleObject* m_current_son = nullptr;
    // What the edge defaults' sheet changed, against TakeEdgeSnapshot's copy.
    ConfChangeMarks m_edge_changes;
    int m_last_defaults_page = 0;
    int m_last_override_page = 0;
};
