#define GUI_ASSERT_CAPTION "Configuration"

#include "jobdef/conf_handle_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/string_lists.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "plantables.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"
#include "ui/threads.h"

namespace {

constexpr const char* kCaption = "Configuration";

// Job file keys the object reads or writes.
enum : int32_t {
    kIsUpload = 51,
    kFileSpecs = 53,
    kRemoteNode = 54,
    kTargetDir = 55,
    kExclude = 62,
    kRecursiveExclude = 63,
    kIncludeNonRecursive = 171,
    kIncludeRecursive = 172,
    kExcludeNonRecursive = 173,
    kExcludeRecursive = 174,
    kFilterVersion = 175,
    kReplicationName = 502,
    kUserName = 602,
    kPassword = 603,
};
// The edge rollback file's name of the edge.
constexpr int32_t kRollbackSatellite = 601;

FilterFormQuery g_filterFormQuery = nullptr;

ConfKeyTable JobTable() {
    return {keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
}
ConfKeyTable SchedulerFileTable() {
    return {get_plantables_file_table(), get_Num_PlantablesFile()};
}
ConfKeyTable QueryFieldsTable() {
    return {get_query_fields_table(), get_Num_QueryFields()};
}

// A handle that frees itself unless it is taken.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    ~OwnedHandle() { conf_free_handle(&handle_); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    // A new handle with the tables bound.
    bool Allocate(const std::vector<ConfKeyTable>& tables) {
        if (!conf_allocate_handle(&handle_)) return false;
        for (const ConfKeyTable& table : tables) {
            if (!conf_set_table(handle_, table.rows, table.count)) return false;
        }
        return true;
    }
    conf_handle* get() const { return handle_; }
    conf_handle* release() { return std::exchange(handle_, nullptr); }

  private:
    conf_handle* handle_ = nullptr;
};

bool ReadSource(conf_handle* handle, const char* source, BOOL fromFile) {
    if (source == nullptr || *source == '\0') return true;  // the tables' defaults
    return fromFile ? conf_read_file_to_handle(handle, source) != 0
                    : conf_read_buffer_to_handle(handle, source) != 0;
}

// The filter lives in the job file: a handle without the job table (a new
// object's, or one of another file kind) has none to convert.
bool CarriesFilter(int kind, const std::vector<ConfKeyTable>& tables) {
    if (!IsJobConfKind(kind)) return false;
    for (const ConfKeyTable& table : tables) {
        if (table.rows == keytables_get_job_cf_table()) return true;
    }
    return false;
}

// Buffers of the configuration library may hold enciphered passwords:
// nothing of them stays in freed memory.
void WipeAndFree(char** buffer) {
    if (buffer == nullptr || *buffer == nullptr) return;
    explicit_bzero(*buffer, std::strlen(*buffer));
    conf_free_buffer(buffer);
}

// Every field of `from` into `to` (bound to the same tables), the fields
// outside the tables included.
bool CopyContents(conf_handle* from, conf_handle* to) {
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(from, &buffer, &length)) return false;
    bool read = conf_read_buffer_to_handle(to, buffer) != 0;
    WipeAndFree(&buffer);
    return read;
}

CString StringField(conf_handle* handle, int32_t constant) {
    char* value = nullptr;
    if (handle == nullptr || !conf_get_string_field_by_const(handle, constant, &value)) {
        return CString();
    }
    return CStringU(value);
}

bool SetStringField(conf_handle* handle, int32_t constant, const CString& value) {
    CStringToUTF8 utf8(value);
    if (utf8.c_str() == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "conf_set_string_field_by_const", "value");
        return false;
    }
    return conf_set_string_field_by_const(handle, constant, utf8) != 0;
}

// The field that holds a kind's name; 0 for the kinds that keep it only in
// the object.
int32_t NameFieldOf(int kind) {
    switch (kind) {
        case CONF_KIND_EDGE:
            return kRemoteNode;
        case CONF_KIND_JOB:
        case CONF_KIND_PRE_DOWNLOAD:
        case CONF_KIND_CORE:
            return kReplicationName;
        case CONF_KIND_EDGE_ROLLBACK:
            return kRollbackSatellite;
        default:
            return 0;
    }
}

// Both filter forms emptied, the version left at the form the center
// reads: the tabs find an empty filter of their own form.
void ClearFileSpecification(conf_handle* handle, BOOL newForm) {
    conf_set_string_field_by_const(handle, kFileSpecs, "");
    for (int32_t list : {kExclude, kRecursiveExclude, kIncludeNonRecursive, kIncludeRecursive,
                         kExcludeNonRecursive, kExcludeRecursive}) {
        conf_set_ml_string_field_by_const(handle, list, nullptr, nullptr);
    }
    conf_set_int_field_by_const(handle, kFilterVersion, newForm ? 1 : 0);
}

// The filter of a job handle in the chosen form; on failure the operator
// is told and the filter cleared.
void ConvertFilter(conf_handle* handle) {
    BOOL newForm = IsNewFilterForm();
    int converted = 0;
    if (newForm) {
        converted = convert_old_to_new_filter(handle);
    } else {
        int gentle = 0;
        char** gentle_list = nullptr;
        converted = convert_new_to_old_filter(handle, &gentle, &gentle_list);
        if (converted && gentle) {
            for (char** item = gentle_list; item != nullptr && *item != nullptr; ++item) {
                new_dbg_str(kConsoleTraceMask, "FilterConvert: <%s> widened in the old form\n",
                            *item);
            }
        }
        ml_free(gentle_list);
    }
    if (converted) return;
    CheckError(nullptr, "Failed to convert - clearing File Specification field.", kCaption, TRUE,
               MB_OK | MB_ICONSTOP, FALSE);
    ClearFileSpecification(handle, newForm);
}

void ShowConfigurationError() {
    CheckError(nullptr, GuiFormat(0), kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
}

// The names of the differing fields, for the trace; an enciphered field
// is left out.
void TraceDifferences(const cf_key_def* rows, int count, const int* marks) {
    for (int i = 0; i < count; ++i) {
        if (!marks[i] || (rows[i].flags & CF_FLAG_ENCRYPTED) != 0) continue;
        new_dbg_str(kConsoleTraceMask, "GetDeferentFields: <%s> differs\n",
                    rows[i].key_name != nullptr ? rows[i].key_name : "");
    }
}

}  // namespace

bool IsJobConfKind(int kind) {
    return kind == CONF_KIND_JOB || kind == CONF_KIND_EDGE || kind == CONF_KIND_PRE_DOWNLOAD ||
           kind == CONF_KIND_CORE;
}

void SetFilterFormQuery(FilterFormQuery query) {
    g_filterFormQuery = query;
}

BOOL IsNewFilterForm() {
    return g_filterFormQuery != nullptr ? g_filterFormQuery() : TRUE;
}

CConfHandleObject::CConfHandleObject() {
    if (!Init()) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_QUIT", "Init()", GUI_ASSERT_CAPTION);
        ui::EndThisThread(0);
    }
}

CConfHandleObject::~CConfHandleObject() {
    FreeHandle();
}

BOOL CConfHandleObject::Init() {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return FALSE;
    FreeHandle();
    m_handle = handle;
    return TRUE;
}

void CConfHandleObject::FreeHandle() {
    conf_free_handle(&m_handle);
    m_tables.clear();
}

BOOL CConfHandleObject::Load(std::vector<ConfKeyTable> tables, const char* source, BOOL fromFile,
                             int kind) {
    // The box shown on failure names this failure only.
    err_clear_error_stack();
    OwnedHandle handle;
    if (!handle.Allocate(tables) || !ReadSource(handle.get(), source, fromFile)) return FALSE;
    if (CarriesFilter(kind, tables)) ConvertFilter(handle.get());
    FreeHandle();
    m_handle = handle.release();
    m_tables = std::move(tables);
    m_kind = kind;
    return TRUE;
}

BOOL CConfHandleObject::InitQMTJob(const char* source, BOOL fromFile, BOOL withSchedulerFields) {
    if (Load({JobTable(), withSchedulerFields ? SchedulerFileTable() : QueryFieldsTable()}, source,
             fromFile, CONF_KIND_JOB)) {
        return TRUE;
    }
    ShowConfigurationError();
    return FALSE;
}

BOOL CConfHandleObject::InitCore(const char* source, BOOL fromFile) {
    if (Load({JobTable(), SchedulerFileTable()}, source, fromFile, CONF_KIND_CORE)) return TRUE;
    ShowConfigurationError();
    return FALSE;
}

BOOL CConfHandleObject::InitSprd(const char* source, BOOL fromFile) {
    if (Load({{keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()},
              SchedulerFileTable()},
             source, fromFile, CONF_KIND_DISTRIBUTION)) {
        return TRUE;
    }
    ShowConfigurationError();
    return FALSE;
}

BOOL CConfHandleObject::InitSon(const CString& name, const char* sonData, const char* coreData,
                                BOOL withSchedulerTable, BOOL fromFiles, BOOL* download,
                                int unused) {
    (void)unused;
    std::vector<ConfKeyTable> tables{
        JobTable(), withSchedulerTable ? SchedulerFileTable() : QueryFieldsTable()};
    BOOL isDownload = download != nullptr && *download;
    err_clear_error_stack();
    OwnedHandle handle;
    int32_t upload = 1;
    bool read = handle.Allocate(tables) && ReadSource(handle.get(), coreData, fromFiles) &&
                ReadSource(handle.get(), sonData, fromFiles);
    if (read && isDownload) {
        read = conf_set_bool_field_by_const(handle.get(), kIsUpload, 0) != 0;
    } else if (read) {
        read = conf_get_bool_field_by_const(handle.get(), kIsUpload, &upload) != 0;
        isDownload = upload ? FALSE : TRUE;
    }
    if (!read) {
        CheckError(nullptr, GuiFormat(6, name), kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        return FALSE;
    }
    ConvertFilter(handle.get());
    FreeHandle();
    m_handle = handle.release();
    m_tables = std::move(tables);
    m_kind = isDownload ? CONF_KIND_PRE_DOWNLOAD : CONF_KIND_EDGE;
    m_name =
        !name.empty() ? name : StringField(m_handle, isDownload ? kReplicationName : kRemoteNode);
    if (download != nullptr) *download = isDownload;
    return TRUE;
}

BOOL CConfHandleObject::InitRollBackEdge(const char* source, BOOL fromFile) {
    if (!Load({{GetEdgeRolbckTable(), GetEdgeRolbckNum()}, SchedulerFileTable()}, source, fromFile,
              CONF_KIND_EDGE_ROLLBACK)) {
        ShowConfigurationError();
        return FALSE;
    }
    m_name = StringField(m_handle, kRollbackSatellite);
    return TRUE;
}

BOOL CConfHandleObject::InitSPRDRollBack(const char* source, BOOL fromFile, BOOL withQueryFields) {
    std::vector<ConfKeyTable> tables{{GetDstrbRolbckTable(), GetDstrbRolbckNum()},
                                     SchedulerFileTable()};
    if (withQueryFields) tables.push_back(QueryFieldsTable());
    if (Load(std::move(tables), source, fromFile, CONF_KIND_DISTRIBUTION_ROLLBACK)) return TRUE;
    CheckError(nullptr, "Error in initializing rollback of a distribution job \n", kCaption, TRUE,
               MB_OK | MB_ICONSTOP, FALSE);
    return FALSE;
}

BOOL CConfHandleObject::BufferToHandle(const char* source, BOOL fromFile) {
    OwnedHandle handle;
    if (!handle.Allocate(m_tables) ||
        (m_handle != nullptr && !CopyContents(m_handle, handle.get())) ||
        !ReadSource(handle.get(), source, fromFile)) {
        return FALSE;
    }
    if (CarriesFilter(m_kind, m_tables)) ConvertFilter(handle.get());
    conf_free_handle(&m_handle);
    m_handle = handle.release();
    return TRUE;
}

BOOL CConfHandleObject::FilterConvert() {
    if (m_handle == nullptr) return FALSE;
    if (CarriesFilter(m_kind, m_tables)) ConvertFilter(m_handle);
    return TRUE;
}

BOOL CConfHandleObject::HandleToBuffer(char** buffer, int* length) const {
    int written = 0;
    if (buffer == nullptr) return FALSE;
    *buffer = nullptr;
    if (!conf_write_buffer(m_handle, buffer, &written)) return FALSE;
    if (length != nullptr) *length = written;
    return TRUE;
}

void CConfHandleObject::FreeBuffer(char** buffer) {
    WipeAndFree(buffer);
}

BOOL CConfHandleObject::WriteToFile(const CString& path) const {
    CStringToUTF8 utf8(path);
    if (m_handle != nullptr && utf8.c_str() != nullptr && conf_write(m_handle, utf8)) return TRUE;
    CheckError(nullptr, CString::Format("Error in writing file <%s>", path), kCaption, TRUE,
               MB_OK | MB_ICONSTOP, FALSE);
    return FALSE;
}

BOOL CConfHandleObject::WriteToNewFile(const std::string& path) const {
    char* buffer = nullptr;
    int length = 0;
    if (!HandleToBuffer(&buffer, &length)) return FALSE;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (int done = 0; written && done < length;) {
        const ssize_t n = ::write(fd, buffer + done, static_cast<size_t>(length - done));
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<int>(n);
    }
    if (!written) err_set_system_error(0);
    if (fd >= 0 && ::close(fd) != 0 && written) {
        err_set_system_error(0);
        written = false;
    }
    FreeBuffer(&buffer);
    return written ? TRUE : FALSE;
}

BOOL CConfHandleObject::CopyObject(const CConfHandleObject& other) {
    if (&other == this) return TRUE;
    OwnedHandle handle;
    if (other.m_handle == nullptr || !handle.Allocate(other.m_tables) ||
        !CopyContents(other.m_handle, handle.get())) {
        return FALSE;
    }
    FreeHandle();
    m_handle = handle.release();
    m_tables = other.m_tables;
    m_name = other.m_name;
    m_kind = other.m_kind;
    return TRUE;
}

BOOL CConfHandleObject::SetObjectName(const CString& name, int kind) {
    if ((kind == CONF_KIND_JOB || kind == CONF_KIND_CORE) &&
        !SetStringField(m_handle, kReplicationName, name)) {
        return FALSE;
    }
    m_name = name;
    m_kind = kind;
    return TRUE;
}

BOOL CConfHandleObject::SetNameField(const CString& name) {
    int32_t field = NameFieldOf(m_kind);
    if (field != 0 && !SetStringField(m_handle, field, name)) {
        CheckError(nullptr, CString::Format("Error in changing <%s> name", m_name), kCaption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        return FALSE;
    }
    m_name = name;
    return TRUE;
}

BOOL CConfHandleObject::SetPreDistributionName(const CString& name) {
    if (!SetStringField(m_handle, kReplicationName, name)) return FALSE;
    m_name = name;
    return TRUE;
}

BOOL CConfHandleObject::HasUserName() const {
    return !StringField(m_handle, kUserName).empty();
}

BOOL CConfHandleObject::HasPassword() const {
    char* value = nullptr;
    return m_handle != nullptr && conf_get_string_field_by_const(m_handle, kPassword, &value) &&
           value != nullptr && *value != '\0';
}

BOOL CConfHandleObject::HasTargetDir() const {
    return !StringField(m_handle, kTargetDir).empty();
}

BOOL CConfHandleObject::GetDeferentFields(conf_handle* other, const cf_key_def* rows, int count,
                                          int** marks, int* any) const {
    return GetDeferentFields(m_handle, other, rows, count, marks, any);
}

BOOL CConfHandleObject::GetDeferentFields(conf_handle* first, conf_handle* second,
                                          const cf_key_def* rows, int count, int** marks,
                                          int* any) {
    if (!conf_get_deferent_fields(first, second, rows, count, marks, any)) {
        ShowConfigurationError();
        return FALSE;
    }
    TraceDifferences(rows, count, *marks);
    return TRUE;
}

BOOL CConfHandleObject::ExistInConfList(const CConfObjList& list, const CString& name) {
    for (const auto& object : list) {
        if (object->m_name.CmpNoCase(name) == 0) return TRUE;
    }
    return FALSE;
}
