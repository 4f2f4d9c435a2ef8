// One configuration of the console's job, distribution and rollback
// windows: a name, a kind and a configuration handle bound to the key
// tables of its file kind. Every initialiser builds the new configuration
// in a handle of its own and takes it only once it was read whole, so a bad
// file or buffer leaves the object as it was, never half filled.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// What a configuration object holds. The job kinds (0 to 2 and 6) carry a
// file filter, which is kept in the form the center reads.
enum ConfObjectKind : int {
    CONF_KIND_JOB = 0,                    // a replication job
    CONF_KIND_EDGE = 1,                   // an edge of a distribution
    CONF_KIND_PRE_DOWNLOAD = 2,           // a pre-distribution download
    CONF_KIND_DISTRIBUTION = 3,           // a distribution's own settings
    CONF_KIND_EDGE_ROLLBACK = 4,          // the rollback of an edge
    CONF_KIND_DISTRIBUTION_ROLLBACK = 5,  // the rollback of a distribution
    CONF_KIND_CORE = 6,                   // a distribution's core job
};

// True for the kinds whose handle holds a job file with its filter.
ADMINCONSOLE_API bool IsJobConfKind(int kind);

// Which filter form the connected center reads: the connection object
// installs its own answer; without one the console works offline, where
// the new form is used.
using FilterFormQuery = BOOL (*)();
ADMINCONSOLE_API void SetFilterFormQuery(FilterFormQuery query);
ADMINCONSOLE_API BOOL IsNewFilterForm();

class CConfHandleObject;
// A list of configuration objects that owns them, and a place in it
// (jobdef/conf_object_list.h has its functions).
using CConfObjList = std::list<std::unique_ptr<CConfHandleObject>>;
using ConfObjPosition = CConfObjList::iterator;

// One key table bound to a handle.
struct ConfKeyTable {
    const cf_key_def* rows;
    int count;
};

class ADMINCONSOLE_API CConfHandleObject {
  public:
    // Allocates the handle; when that fails the failure is traced and the
    // calling user-interface thread ends.
    CConfHandleObject();
    ~CConfHandleObject();
    CConfHandleObject(const CConfHandleObject&) = delete;
    CConfHandleObject& operator=(const CConfHandleObject&) = delete;

    // A replication job: the job table and either the scheduler interface
    // file table or the query fields table. Kind 0.
    BOOL InitQMTJob(const char* source, BOOL fromFile, BOOL withSchedulerFields);
    // A distribution's core job: the job table and the scheduler interface
    // file table. Kind 6.
    BOOL InitCore(const char* source, BOOL fromFile);
    // A distribution: the distribution table and the scheduler interface
    // file table. Kind 3.
    BOOL InitSprd(const char* source, BOOL fromFile);
    // An edge or a pre-distribution download: the core's data (when given)
    // and the son's over it in one handle. *download on input writes
    // "IsUpload" FALSE; otherwise it is set when "IsUpload" is FALSE. Kind
    // 2 for a download, 1 for an edge; an empty name takes "Remote node"
    // (edge) or "Replication Name" (download). `unused` is kept for the
    // callers' sake.
    BOOL InitSon(const CString& name, const char* sonData, const char* coreData,
                 BOOL withSchedulerTable, BOOL fromFiles, BOOL* download, int unused = 0);
    // An edge's rollback: the edge rollback table and the scheduler
    // interface file table; kind 4, named by its "Satellite".
    BOOL InitRollBackEdge(const char* source, BOOL fromFile);
    // A distribution's rollback: the distribution rollback table, the
    // scheduler interface file table and, with withQueryFields, the query
    // fields table. Kind 5.
    BOOL InitSPRDRollBack(const char* source, BOOL fromFile, BOOL withQueryFields = TRUE);

    // A new, empty handle in place of the old one (no table bound).
    BOOL Init();
    void FreeHandle();

    // Reads a file or buffer over the handle's contents; a job kind's
    // filter is then brought to the center's form. Failure leaves the
    // handle as it was, with the reason on the error stack.
    BOOL BufferToHandle(const char* source, BOOL fromFile);
    // The filter of a job kind in the form IsNewFilterForm selects; a
    // filter that cannot be converted is reported and cleared.
    BOOL FilterConvert();

    // The handle as a new buffer, freed with FreeBuffer.
    BOOL HandleToBuffer(char** buffer, int* length) const;
    // Wipes a buffer of the configuration library and frees it.
    static void FreeBuffer(char** buffer);
    BOOL WriteToFile(const CString& path) const;
    // The handle written into a new file readable by its owner only (made
    // 0600 from its first byte, never over a file or a link that is
    // there); FALSE with the reason on the error stack.
    BOOL WriteToNewFile(const std::string& path) const;

    // Name, kind, tables and every field of the other object, in a handle
    // of this object's own.
    BOOL CopyObject(const CConfHandleObject& other);
    // Sets name and kind; the kinds 0 and 6 also hold the name in the job.
    BOOL SetObjectName(const CString& name, int kind);
    // The name in the object and in the field that names this kind.
    BOOL SetNameField(const CString& name);
    // A pre-distribution download's new name, in the job and the object.
    BOOL SetPreDistributionName(const CString& name);

    BOOL HasUserName() const;
    BOOL HasPassword() const;
    BOOL HasTargetDir() const;

    // One mark per row of the table, 1 where this handle and `other`
    // differ; *any tells whether one does. The caller frees *marks with
    // cv_free. On failure shows the configuration error.
    BOOL GetDeferentFields(conf_handle* other, const cf_key_def* rows, int count, int** marks,
                           int* any) const;
    static BOOL GetDeferentFields(conf_handle* first, conf_handle* second, const cf_key_def* rows,
                                  int count, int** marks, int* any);

    // Whether an object of that name, compared without case, is in the list.
    static BOOL ExistInConfList(const CConfObjList& list, const CString& name);

    const CString& GetName() const { return m_name; }
    int GetKind() const { return m_kind; }
    conf_handle* GetHandle() const { return m_handle; }
    const std::vector<ConfKeyTable>& GetTables() const { return m_tables; }

    CString m_name;
    int m_kind = CONF_KIND_JOB;

  private:
    // Binds the tables to a new handle, reads the source over their
    // defaults and takes the handle, the tables and the kind.
    BOOL Load(std::vector<ConfKeyTable> tables, const char* source, BOOL fromFile, int kind);

    conf_handle* m_handle = nullptr;
    std::vector<ConfKeyTable> m_tables;
};
