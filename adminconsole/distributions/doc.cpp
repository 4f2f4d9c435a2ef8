// Holds one distribution as two configuration handles, the job's own and the core's, two lists of
// edge handles (edges and downloads) and a schedule record, and moves it between these and
// buffers, directories and the nodelink store. A load goes job handle, schedule fields, core
// handle, then edges, because the schedule is read out of the job handle and edges are built over
// the core's text. Saving goes through a fresh directory that is handed to the store. Edits to the
// core reach the edges through m_core_changes: take a snapshot, compare, then inherit. The
// schedule dialog works on the document's members, and SetScheduleProperties writes them back into
// the job handle.
#define GUI_ASSERT_CAPTION "Distribution"

#include "distributions/doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <system_error>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/tree_ops.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_fields.h"
#include "jobdef/conf_object_list.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/replication_schedule.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/installation.h"
#include "shell/preferences_doc.h"
#include "shell/replicationutil.h"
#include "ui/run_blocking.h"

namespace {

constexpr const char* kCaption = "Distribution";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr const char* kJobFile = "job.cf";
constexpr const char* kCoreFile = "core.cf";
// Put before a download's file name when it is written. Reading does not look at it:
// GetDataFromDir sorts an object into the edge or the download list by the flag InitSon returns.
constexpr const char* kPreDownloadPrefix = "__pd_";

// Keys of the job file's table.
enum CoreKey : int32_t {
    // MetabaseValidity sets this field to 0 in the core when the center's version has no metabase
    // support.
    kIisMetabaseReplicationType = 139,
};

// The job file keys every edge takes from the core.
constexpr int32_t kMustJobKeys[] = {
    58,    // All Files
    53,    // File specs
    62,    // Exclude
    63,    // Recursive Exclude
    172,   // Include Recursive
    171,   // Include Non Recursive
    174,   // Exclude Recursive
    173,   // Exclude Non Recursive
    88,    // ignore_UNIX_hidden_file
    64,    // Ignore Windows Invalid File Names
    66,    // Acl detect
    79,    // List Source
    80,    // List Name
    129,   // Snapshot Compression
    130,   // Snapshot BandWidth
    74,    // Cont snapshotter Reduce CPU Level
    75,    // Sat snapshotter Reduce CPU Level
    86,    // preserve UNIX file permission change
    87,    // preserve UNIX file ownership change
    97,    // transfer uid
    98,    // transfer gid
    99,    // transfer suid
    100,   // transfer sgid
    114,   // Replicate Extended Attributes
    115,   // Extended Attributes Names
    82,    // handling_of_UNIX_links_to_files
    83,    // handling_of_UNIX_links_to_directories
    84,    // follow_UNIX_links_to_directories
    1069,  // RT skip snapshot
    113,   // Use UDL on Target
};

// Scheduler fields beside plantables.h's.
enum SchedulerKey : int32_t {
    // Both hold name lists, read and written with ReadConfNameList and WriteConfNameList into
    // m_on_demand_users and m_on_demand_groups.
    kApprovedUsers = 10805,
    kApprovedGroups = 10806,
};

// The row tables and their counts must be used in pairs. A key's row index in the job table is
// also its index in the must marks that InitMustFields sets.
const cf_key_def* JobRows() {
    return keytables_get_job_cf_table();
}
int JobRowCount() {
    return keytables_get_job_cf_keys_number();
}
const cf_key_def* SchedulerRows() {
    return get_plantables_file_table();
}
int SchedulerRowCount() {
    return get_Num_PlantablesFile();
}

// One set of replacement calls for the whole process, built on first use. An empty member means
// that the nodelink function is called instead, so a caller may replace just one of the three.
DistributionStoreCalls& StoreCalls() {
    static DistributionStoreCalls calls;
    return calls;
}

int RetrieveContainer(nodelink_session* session, const nodelink_object_request* request,
                      char* localDir) {
    if (StoreCalls().retrieveContainer)
        return StoreCalls().retrieveContainer(session, request, localDir);
    return nodelink_retrieve_container(session, request, localDir);
}
int StoreContainer(nodelink_session* session, const nodelink_object_request* request,
                   const char* sourceDir) {
    if (StoreCalls().storeContainer)
        return StoreCalls().storeContainer(session, request, sourceDir);
    return nodelink_store_container(session, request, sourceDir);
}
int DeleteObject(nodelink_session* session, const nodelink_object_request* request) {
    if (StoreCalls().deleteObject) return StoreCalls().deleteObject(session, request);
    return nodelink_delete_object(session, request);
}

// Asked through JobCalls(), so whoever replaces those calls also decides which branch the defaults
// and template methods take.
BOOL CenterConnected() {
    return JobCalls().centerConnected();
}

// Turns a failed conversion, a null c_str(), into an empty string, since building a std::string
// from null is undefined. The result ends at the first zero character, which is why
// CheckSonFileName refuses names that contain one.
std::string Utf8(const CString& text) {
    CStringToUTF8 utf8(text);
    return utf8.c_str() != nullptr ? utf8.c_str() : "";
}

const char* StackText() {
    return err_get_error_msg();
}

void TraceStack(const char* what) {
    new_dbg_str(kConsoleTraceMask, "CDistributionDoc::%s %s\n", what, StackText());
}

// Callers pass an empty text where the error stack alone is to give the reason. Pass FALSE for
// withStack when the text should stand without it.
void ShowError(const CString& text, BOOL withStack = TRUE) {
    CheckError(nullptr, text, kCaption, withStack, kErrorBox, FALSE);
}

// Removes a directory the document wrote or retrieved, with its files.
void RemoveDirectory(const std::string& path) {
    // An empty path or one that is not a directory is left alone, so cleanup code can call this
    // with a path buffer that was never filled.
    if (!path.empty() && gf_is_dir(path.c_str()) == 1) gf_remove_recursive(path.c_str(), 1);
}

// Without a preferences document the defaults count as local.
bool DefaultsRemote() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr && preferences->m_DefaultsLocation != 0;
}

// The request keeps the caller's pointer, not a copy, so the name must outlive the store call. It
// is null for defaults, which are found by kind alone.
nodelink_object_request ObjectRequest(uint32_t kind, const char* name) {
    nodelink_object_request request{};
    request.object_type = kind;
    request.object_name = name;
    return request;
}

BOOL WriteText(conf_handle* handle, int32_t constant, const CString& member) {
    // The named local keeps the UTF-8 bytes alive until the field has been set.
    const std::string utf8 = Utf8(member);
    return conf_set_string_field_by_const(handle, constant, utf8.c_str()) != 0 ? TRUE : FALSE;
}

// A heap copy for the schedule record; FALSE after showing the failure.
BOOL CopyText(const CString& text, char** copy) {
    *copy = strdup(Utf8(text).c_str());
    // strdup gives the record its own malloc'ed string, separate from the CString member of the
    // same content, and FreeScheduleStruct is what the document calls to release the record. An
    // empty text still gives a valid one-byte copy, so null here means that memory ran out.
    if (*copy != nullptr) return TRUE;
    err_set_error(ERR_GEN_MEMORY, "GetScheduleProperties", __FILE__, __LINE__);
    ShowError(CString());
    return FALSE;
}

// A file's text, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text) {
    // Binary mode keeps the bytes as they are on disk. A file that opens but is empty succeeds
    // with an empty text; false is for one that cannot be opened or whose stream went bad.
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Wipes a text that held a configuration (its passwords) before it goes.
void Wipe(std::string& text) {
    // The characters are overwritten before clear(), because clear() by itself only sets the
    // length to zero and leaves the bytes in the buffer.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// Call it only for a refusal: the default branch words a repeated file name, so kSonFileNameOk
// would get that message too.
CString SonRefusal(SonFileNameCheck check, const CString& name, const CString& fileName) {
    switch (check) {
        case kSonFileNameNotOneComponent:
            return CString::Format("Cannot write edge <%s>: its name is not a valid file name.",
                                   name);
        case kSonFileNameReserved:
            return CString::Format(
                "Cannot write edge <%s>: its file <%s> would replace the "
                "distribution's own file.",
                name, fileName);
        default:
            return CString::Format(
                "Cannot write edge <%s>: another edge or download already "
                "has the file <%s>.",
                name, fileName);
    }
}

}  // namespace

// Returns the calls that were in force, so a caller can put them back by passing them in again.
DistributionStoreCalls SetDistributionStoreCalls(DistributionStoreCalls calls) {
    DistributionStoreCalls previous = StoreCalls();
    StoreCalls() = std::move(calls);
    return previous;
}

// Checks the whole file name, prefix and ".cf" included, before anything is opened. The order
// gives the most basic reason first: not a single path component, then one of the two fixed files,
// then a name already in `written`. For example "a/b.cf" is refused because it would land in
// another directory, and an edge called "core" because it gives "core.cf".
SonFileNameCheck CheckSonFileName(const CString& fileName, const std::vector<CString>& written) {
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find('/') != CString::npos || fileName.find(wxUniChar(0)) != CString::npos)
        return kSonFileNameNotOneComponent;
    if (fileName == kJobFile || fileName == kCoreFile) return kSonFileNameReserved;
    if (std::find(written.begin(), written.end(), fileName) != written.end())
        return kSonFileNameRepeated;
    return kSonFileNameOk;
}

// The lists must exist before the last line, which takes the edge list's end() as the mark for no
// current position. m_controller_unix is 1 only while connected to a Unix center; offline, or
// without a communication object, it is 0.
CDistributionDoc::CDistributionDoc() {
    AllocateSonsObjList();
    InitMustFields();
    CCommunication* communication = GetCommunication();
    m_controller_unix =
        CenterConnected() && communication != nullptr && communication->IsUnixCenter() ? 1 : 0;
    m_current_position = m_edge_list->end();
}

// m_current_edge is a plain pointer into the edge list, so it is dropped before the list deletes
// its objects. The two contexts are owned raw pointers and may still be null, which delete
// accepts.
CDistributionDoc::~CDistributionDoc() {
    m_current_edge = nullptr;
    m_edge_list.reset();
    m_pd_list.reset();
    delete m_sprd_context;
    delete m_core_context;
    FreeScheduleStruct(&m_cv_activity);
}

// Replaces both lists, destroying the objects of any earlier ones. make_unique throws when memory
// runs out instead of returning null, so a return from here is TRUE.
BOOL CDistributionDoc::AllocateSonsObjList() {
    m_edge_list = std::make_unique<CConfObjList>();
    m_pd_list = std::make_unique<CConfObjList>();
    return TRUE;
}

// Binds m_core_changes to the two field tables and marks the rows of kMustJobKeys as must fields.
// IsMustOverride and InheritChangesToEdges depend on these marks.
void CDistributionDoc::InitMustFields() {
    FunctionTrace trace("CDistributionDoc::InitMustFields");
    m_core_changes.Reset({JobRows(), JobRowCount()}, {SchedulerRows(), SchedulerRowCount()});
    std::vector<int>& must = m_core_changes.Must(ConfChangeMarks::kFields);
    for (int32_t constant : kMustJobKeys) {
        // The marks are kept by table row, not by key constant. If key 58 sat in row 12, must[12]
        // would become 1. The bounds test guards the write into the vector, and a key the table
        // does not have ends the marking with a message.
        int index = -1;
        if (!conf_get_field_index_by_const(JobRows(), JobRowCount(), constant, &index) ||
            index < 0 || index >= JobRowCount()) {
            ShowError(CString());
            return;
        }
        must[static_cast<size_t>(index)] = 1;
    }
}

namespace {

// Shared by both contexts: takes the member by reference so that it can be replaced, the step that
// fills the new object, and a callback that shows the error stack on failure.
template <typename Init>
BOOL AllocateContext(CConfHandleObject*& context, const char* function, Init init) {
    return ReplaceConfContext(context, function, init, [] { ShowError(CString()); });
}

}  // namespace

// `data` is a file path when fromFile is TRUE and the configuration text itself when it is FALSE.
// GetDataFromDir passes null with FALSE when there is no job file to read.
BOOL CDistributionDoc::AllocateSprdHandle(const char* data, BOOL fromFile) {
    FunctionTrace trace("CDistributionDoc::AllocateSprdHandle");
    return AllocateContext(m_sprd_context, "AllocateSprdHandle", [&](CConfHandleObject& object) {
        return object.InitSprd(data, fromFile);
    });
}

// Takes `data` and `fromFile` as AllocateSprdHandle does. The metabase field is adjusted here, so
// each way of loading a core gets it; the result of that step does not change this method's own.
BOOL CDistributionDoc::AllocateCoreHandle(const char* data, BOOL fromFile) {
    FunctionTrace trace("CDistributionDoc::AllocateCoreHandle");
    if (!AllocateContext(m_core_context, "AllocateCoreHandle", [&](CConfHandleObject& object) {
            return object.InitCore(data, fromFile);
        }))
        return FALSE;
    MetabaseValidity();
    return TRUE;
}

// Does nothing and returns TRUE without a communication object or when the center supports the
// metabase. Otherwise the core handle must already exist, so call it after the core is allocated.
BOOL CDistributionDoc::MetabaseValidity() {
    CCommunication* communication = GetCommunication();
    if (communication == nullptr || communication->IsMetabaseVersion()) return TRUE;
    GUI_ASSERT_RET(m_core_context != nullptr && m_core_context->GetHandle() != nullptr, FALSE);
    if (!conf_set_int_field_by_const(m_core_context->GetHandle(), kIisMetabaseReplicationType, 0)) {
        ShowError("Error in validating distribution job\n");
        return FALSE;
    }
    return TRUE;
}

// Loads from texts in memory, in the same order as GetDataFromDir, but reports its own failures
// with AddError instead of ShowError. Edges are added to what the lists already hold, and loading
// stops at the first one that fails.
BOOL CDistributionDoc::GetDataFromBuffer(const char* sprdBuffer, const char* coreBuffer,
                                         char* const* sonBuffers, int sonCount,
                                         BOOL withSchedulerTable) {
    FunctionTrace trace("CDistributionDoc::GetDataFromBuffer");
    // Starts from an empty error stack, so what TraceStack logs further down belongs to this load.
    err_clear_error_stack();
    if (!AllocateSprdHandle(sprdBuffer, FALSE)) {
        AddError(CString::Format("Error in initializing %s.", CString("distribution job")));
        return FALSE;
    }
    if (!GetScheduleProperties()) {
        TraceStack("GetDataFromBuffer");
        AddError("Error in initializing distribution schedule properties\n");
        return FALSE;
    }
    if (!AllocateCoreHandle(coreBuffer, FALSE)) {
        AddError("Error in initializing distribution core job\n");
        return FALSE;
    }
    // A null array means no edges, and a null entry ends the list early: with sonCount 5 and a
    // null at index 2, two edges are read.
    for (int i = 0; sonBuffers != nullptr && i < sonCount && sonBuffers[i] != nullptr; ++i) {
        auto son = std::unique_ptr<CConfHandleObject>(new (std::nothrow) CConfHandleObject());
        if (!son) {
            AddError(CString::Format("Error in initializing edge <%s>.", CString("NO NAME")));
            return FALSE;
        }
        // InitSon reports through this flag whether the text describes a download, and the flag
        // picks the list below. Names must be unique within a list, but an edge and a download may
        // share one.
        BOOL download = FALSE;
        if (!son->InitSon(CString(), sonBuffers[i], coreBuffer, withSchedulerTable, FALSE,
                          &download)) {
            AddError(CString::Format("Error in initializing edge <%s>.", son->GetName()));
            return FALSE;
        }
        CConfObjList& list = download ? *m_pd_list : *m_edge_list;
        if (CConfHandleObject::ExistInConfList(list, son->GetName())) {
            AddError(CString::Format("Error in initializing edge <%s>.", son->GetName()));
            AddError(
                CString::Format("Failed to add edge <%s> to the distribution list. An edge "
                                "with the same name already exists.",
                                son->GetName()));
            return FALSE;
        }
        // Ownership passes to the list here. Before this point an early return destroys the
        // half-made object through the unique_ptr.
        list.push_back(std::move(son));
    }
    return TRUE;
}

// An empty directory is valid and means no files: both handles are then made from null data, which
// is how ReadDefaults falls back to application defaults. With checkFiles a missing directory, job
// file or core file is an error shown to the user; without it a missing file is treated like an
// empty directory. readSons decides whether edges are loaded, but the old ones are dropped either
// way.
BOOL CDistributionDoc::GetDataFromDir(const CString& directory, BOOL readSons,
                                      BOOL withSchedulerTable, BOOL checkFiles) {
    FunctionTrace trace("CDistributionDoc::GetDataFromDir");
    const std::string dir = Utf8(directory);
    const std::string jobFile = dir.empty() ? std::string() : dir + "/" + kJobFile;
    const std::string coreFile = dir.empty() ? std::string() : dir + "/" + kCoreFile;
    // Returns FALSE so that the callers can show the message and leave in one statement.
    auto missing = [&](const std::string& file) {
        DisplayString(nullptr,
                      CString::Format("Error in retrieving data from directory <%s>.\nFile <%s> "
                                      "is missing.\n",
                                      directory, CString(CStringU(file.c_str()))),
                      kCaption, kErrorBox);
        return FALSE;
    };
    if (checkFiles && !dir.empty()) {
        if (gf_is_dir(dir.c_str()) != 1) {
            DisplayString(nullptr,
                          CString::Format("Error in retrieving data from directory "
                                          "<%s>.\nDirectory does not exist.\n",
                                          directory),
                          kCaption, kErrorBox);
            return FALSE;
        }
        if (!gf_file_exist_no_error(jobFile.c_str())) return missing(jobFile);
    }
    const bool hasJob = !jobFile.empty() && gf_file_exist_no_error(jobFile.c_str());
    // The second argument doubles as the fromFile flag: a path goes with TRUE, null with FALSE.
    if (!AllocateSprdHandle(hasJob ? jobFile.c_str() : nullptr, hasJob)) {
        TraceStack("GetDataFromDir");
        ShowError("Error in allocating sprd job  \n");
        return FALSE;
    }
    // Has to follow the job handle, which it reads, and fills the schedule members and
    // m_cv_activity from it.
    if (!GetScheduleProperties()) {
        ShowError("Error in initializing distribution schedule properties\n");
        return FALSE;
    }
    if (checkFiles && !coreFile.empty() && !gf_file_exist_no_error(coreFile.c_str()))
        return missing(coreFile);
    const bool hasCore = !coreFile.empty() && gf_file_exist_no_error(coreFile.c_str());
    if (!AllocateCoreHandle(hasCore ? coreFile.c_str() : nullptr, hasCore)) {
        ShowError("Error in allocating core job  \n");
        return FALSE;
    }
    // The current edge points into the list, so it is reset before clear() destroys the objects.
    // The position is taken again afterwards, because clear() invalidates iterators to the erased
    // elements.
    m_current_edge = nullptr;
    m_edge_list->clear();
    m_pd_list->clear();
    m_current_position = m_edge_list->end();
    if (!readSons || dir.empty()) return TRUE;

    // Sons in name order, so a directory reads the same way every time.
    std::vector<std::string> sons;
    std::error_code failure;
    // When the directory cannot be opened the iterator equals the end, so the loop body never runs
    // and the error code is examined after it.
    for (const auto& entry : std::filesystem::directory_iterator(dir, failure)) {
        const std::string name = entry.path().filename().string();
        // Compares the last three characters: for "east.cf", seven long, the comparison starts at
        // index 4. The length test comes first because size() - 3 would wrap around for a shorter
        // name.
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".cf") != 0) continue;
        if (name == kJobFile || name == kCoreFile) continue;
        sons.push_back(name);
    }
    if (failure) {
        new_dbg_str(kConsoleTraceMask, "CDistributionDoc::GetDataFromDir: cannot list <%s>\n",
                    dir.c_str());
        return FALSE;
    }
    std::sort(sons.begin(), sons.end());
    // The core is read once; every son is read over it from memory.
    std::string core;
    if (hasCore && !ReadWholeFile(coreFile, core)) {
        err_set_system_error(0);
        ShowError("Error in allocating core job  \n");
        return FALSE;
    }
    // Wipes the text on every way out of the function, including the early returns in the loop.
    // The guards are declared after the strings they refer to, so they run while those strings
    // still exist.
    struct WipeOnExit {
        std::string& text;
        ~WipeOnExit() { Wipe(text); }
    } wipeCore{core};
    std::string sonText;
    WipeOnExit wipeSon{sonText};
    for (const std::string& name : sons) {
        auto son = std::unique_ptr<CConfHandleObject>(new (std::nothrow) CConfHandleObject());
        if (!son) {
            err_set_error(ERR_GEN_MEMORY, "GetDataFromDir", __FILE__, __LINE__);
            ShowError(CString());
            return FALSE;
        }
        BOOL download = FALSE;
        // Cleared before it is reused, so the bytes of one edge are overwritten before the next
        // edge's text is read into the same string.
        Wipe(sonText);
        if (!ReadWholeFile(dir + "/" + name, sonText)) {
            err_set_system_error(0);
            ShowError(CString::Format("Error in initializing edge <%s>.",
                                      CString(CStringU(name.c_str()))));
            return FALSE;
        }
        // The edge's text is read over the core's, or over null when there is no core file. The
        // name argument is empty here, unlike in AllocateNewSonFromCoreHandle, which names a new
        // edge.
        if (!son->InitSon(CString(), sonText.c_str(), hasCore ? core.c_str() : nullptr,
                          withSchedulerTable, FALSE, &download)) {
            ShowError(CString::Format("Error in initializing edge <%s>.", son->GetName()), FALSE);
            return FALSE;
        }
        (download ? *m_pd_list : *m_edge_list).push_back(std::move(son));
    }
    return TRUE;
}

// Writes one list and stops at the first refusal or failure, having shown the message itself; the
// files already written are left for WriteDataToDir to remove. `written` is shared by the calls
// for both lists, so clashes between them are found too: an edge "__pd_x" and a download "x" both
// give "__pd_x.cf", and the second is refused.
BOOL CDistributionDoc::WriteSons(const CString& directory, CConfObjList& list,
                                 const CString& filePrefix, const char* failureFormat,
                                 std::vector<CString>& written) {
    for (const auto& son : list) {
        const CString fileName = filePrefix + son->GetName() + ".cf";
        SonFileNameCheck check = CheckSonFileName(fileName, written);
        if (check != kSonFileNameOk) {
            DisplayString(nullptr, SonRefusal(check, son->GetName(), fileName), kCaption,
                          kErrorBox);
            return FALSE;
        }
        if (!son->WriteToNewFile(Utf8(directory) + "/" + Utf8(fileName))) {
            ShowError(CString::Format(failureFormat, son->GetName()));
            return FALSE;
        }
        // Recorded only after the write succeeded, so the list names files that this save has
        // really made.
        written.push_back(fileName);
    }
    return TRUE;
}

// Creates a new directory and writes the job, the core and, if asked, both lists into it. On
// success the directory is the caller's to remove or hand on. A null prefix becomes "tmp".
BOOL CDistributionDoc::WriteDataToDir(const char* prefix, CString& directory, BOOL writeSons) {
    FunctionTrace trace("CDistributionDoc::WriteDataToDir");
    char* made = keytables_create_j5_unique_dir(prefix != nullptr ? prefix : "tmp");
    if (made == nullptr) {
        TraceStack("WriteDataToDir");
        ShowError(CString());
        return FALSE;
    }
    // Copied first, because the library's buffer is given back on the next line.
    const std::string path = made;
    keytables_free(&made);
    // The files hold the enciphered passwords: nobody else may look in, not
    // even while they are being written.
    if (::chmod(path.c_str(), 0700) != 0) {
        err_set_system_error(0);
        ShowError(CString());
        RemoveDirectory(path);
        return FALSE;
    }
    // Set before the files are written because WriteSons builds its paths from it. `fail` clears
    // it again, so the caller is not left with the path of a directory that has been removed.
    directory = CStringU(path.c_str());
    auto fail = [&](const CString& text) {
        if (!text.empty()) ShowError(text);
        RemoveDirectory(path);
        directory.clear();
        return FALSE;
    };
    // A context that was never allocated is skipped without an error, and its file is then absent
    // from the directory.
    if (m_sprd_context != nullptr && !m_sprd_context->WriteToNewFile(path + "/" + kJobFile))
        return fail("Error in writing distribution job data\n");
    if (m_core_context != nullptr && !m_core_context->WriteToNewFile(path + "/" + kCoreFile))
        return fail("Error in writing distribution job core data");
    if (writeSons) {
        std::vector<CString> written;
        // The failure text passed to `fail` below is empty because WriteSons has already told the
        // user.
        if (!WriteSons(directory, *m_edge_list, CString(), "Error in writing edge <%s> job data \n",
                       written) ||
            !WriteSons(directory, *m_pd_list, kPreDownloadPrefix,
                       "Error in writing edge <%s> job data\n", written))
            return fail(CString());
    }
    return TRUE;
}

// For callers with a CString prefix; the edges and downloads are included.
BOOL CDistributionDoc::WriteDataToDir(const CString& purpose, CString& directory) {
    const std::string prefix = Utf8(purpose);
    return WriteDataToDir(prefix.c_str(), directory, TRUE);
}

// The job handle handed out is the core's, not the one read from job.cf.
conf_handle* CDistributionDoc::GetJobHandle() {
    return m_core_context != nullptr ? m_core_context->GetHandle() : nullptr;
}

// Makes an edge by writing the core to a buffer and reading it back under the new name, then adds
// it to the edge list and sets m_new_edge. The list owns the result, so the returned pointer is
// good only while the edge stays there. Null means that nothing was added. The name is not checked
// for repeats here; ExistEdge answers that.
CConfHandleObject* CDistributionDoc::AllocateNewSonFromCoreHandle(const CString& name,
                                                                  ConfObjPosition* position) {
    FunctionTrace trace("CDistributionDoc::AllocateNewSonFromCoreHandle");
    if (m_core_context == nullptr) return nullptr;
    char* buffer = nullptr;
    int length = 0;
    if (!m_core_context->HandleToBuffer(&buffer, &length)) return nullptr;
    auto son = std::unique_ptr<CConfHandleObject>(new (std::nothrow) CConfHandleObject());
    if (!son) {
        CConfHandleObject::FreeBuffer(&buffer);
        err_set_error(ERR_GEN_MEMORY, "AllocateNewSonFromCoreHandle", __FILE__, __LINE__);
        ShowError(CString());
        return nullptr;
    }
    BOOL download = FALSE;
    // The buffer already is the complete core, so no separate core text is passed to read it over.
    BOOL made = son->InitSon(name, buffer, nullptr, TRUE, FALSE, &download);
    // Freed before the result is looked at, so success and failure both release it.
    CConfHandleObject::FreeBuffer(&buffer);
    // Field by field too, so that an edge nobody changed compares equal to
    // the core and keeps following it.
    made = made &&
           conf_copy_handle_by_table(m_core_context->GetHandle(), son->GetHandle(), JobRows(),
                                     JobRowCount()) &&
           conf_copy_handle_by_table(m_core_context->GetHandle(), son->GetHandle(), SchedulerRows(),
                                     SchedulerRowCount());
    if (!made) return nullptr;
    CConfHandleObject* object = son.get();
    m_edge_list->push_back(std::move(son));
    // The new object was pushed last, so the element before end() is its position.
    if (position != nullptr) *position = std::prev(m_edge_list->end());
    m_new_edge = 1;
    return object;
}

// Edge and position must belong together and to the edge list, since RemoveCurrentEdge uses both
// to remove the object.
void CDistributionDoc::SetCurrentEdge(CConfHandleObject* edge, ConfObjPosition position) {
    m_current_edge = edge;
    m_current_position = position;
}

// Returns FALSE when no edge is current. After the removal the pointer would dangle, so it is set
// to null and the position goes back to end().
BOOL CDistributionDoc::RemoveCurrentEdge() {
    if (m_current_edge == nullptr) return FALSE;
    RemoveConfObjAt(*m_edge_list, m_current_edge, m_current_position);
    m_current_edge = nullptr;
    m_current_position = m_edge_list->end();
    return TRUE;
}

CConfHandleObject* CDistributionDoc::FindObjectInList(CConfObjList& list, const CString& name,
                                                      ConfObjPosition* position) {
    return FindConfObjByName(list, name, position);
}

BOOL CDistributionDoc::ExistEdge(const CString& name) const {
    return CConfHandleObject::ExistInConfList(*m_edge_list, name);
}

// Works on either list. If the object is the current edge, that selection is dropped first,
// because the object is about to be destroyed.
BOOL CDistributionDoc::RemoveObjectFromList(CConfObjList& list, CConfHandleObject* object,
                                            ConfObjPosition position) {
    if (object == nullptr) return FALSE;
    if (object == m_current_edge) {
        m_current_edge = nullptr;
        m_current_position = m_edge_list->end();
    }
    RemoveConfObjAt(list, object, position);
    return TRUE;
}

// Call this before the core is edited: ConfHandleWasChanged compares against the copy taken here,
// and the inheritance to the edges follows from that comparison.
BOOL CDistributionDoc::SaveCoreCopy(const CConfHandleObject* core) {
    if (core == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "SaveCoreCopy", "core");
        ShowError(CString());
        return FALSE;
    }
    return m_core_changes.TakeSnapshot(*core);
}

// The two groups of fields are reported separately, and either output may be null if the caller
// does not need it. The return value tells whether the comparison could be made, not whether
// anything changed; on FALSE the outputs are not set.
BOOL CDistributionDoc::ConfHandleWasChanged(const CConfHandleObject* core, BOOL* jobFieldsChanged,
                                            BOOL* schedulerFieldsChanged) {
    FunctionTrace trace("CDistributionDoc::ConfHandleWasChanged");
    if (core == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "ConfHandleWasChanged", "conf handle object");
        ShowError(CString());
        return FALSE;
    }
    bool any[2] = {false, false};
    if (!m_core_changes.Compare(*core, any)) {
        ShowError("Configuration Error.");
        return FALSE;
    }
    if (jobFieldsChanged != nullptr) *jobFieldsChanged = any[ConfChangeMarks::kFields];
    if (schedulerFieldsChanged != nullptr)
        *schedulerFieldsChanged = any[ConfChangeMarks::kScheduler];
    return TRUE;
}

// Answers from the marks left by the last comparison, so ConfHandleWasChanged has to run first.
BOOL CDistributionDoc::IsMustOverride() const {
    return m_core_changes.OnlyMustChanged() ? TRUE : FALSE;
}

// Copies the changed core fields into the edges; downloads are not touched. The two flags limit
// the copy to job fields, scheduler fields or both. An edge that fails ends the loop, and those
// before it keep the values they have received.
BOOL CDistributionDoc::InheritChangesToEdges(BOOL allChanges, BOOL jobFieldsChanged,
                                             BOOL schedulerFieldsChanged) {
    FunctionTrace trace("CDistributionDoc::InheritChangesToEdges");
    if (!allChanges) {
        bool any[2] = {false, false};
        // Narrows the marks to the must fields and reports which group still has any. If
        // jobFieldsChanged is the only flag set and any[kFields] comes back false, there is
        // nothing to copy and the method succeeds without looking at an edge.
        m_core_changes.KeepMustOnly(any);
        if (!(jobFieldsChanged && any[ConfChangeMarks::kFields]) &&
            !(schedulerFieldsChanged && any[ConfChangeMarks::kScheduler])) {
            return TRUE;
        }
    }
    if (m_core_context == nullptr) return FALSE;
    for (const auto& edge : *m_edge_list) {
        if (!m_core_changes.CopyChanged(*m_core_context, *edge, jobFieldsChanged != FALSE,
                                        schedulerFieldsChanged != FALSE)) {
            ShowError("Error in inheriting changes to override edges");
            return FALSE;
        }
    }
    return TRUE;
}

// ---- Schedule ----------------------------------------------------------

void CDistributionDoc::ClearSchedule() {
    // Resets the document's members only; the job handle keeps its values until
    // SetScheduleProperties runs. The interval goes back to 60 and the purge level to -1, not to
    // 0.
    FreeScheduleStruct(&m_cv_activity);
    weekly_schedule.clear();
    trigger_file.clear();
    sattelite_trigger_file.clear();
    sat_trigger_intervals = 60;
    m_exec_window.clear();
    m_priority_level = 0;
    m_purge_level = -1;
    m_max_sync_delay = 0;
    m_run_type = 0;
    m_on_demand_users.clear();
    m_on_demand_groups.clear();
    m_use_under_user_context = 0;
}

// Reads the schedule from the job handle into m_cv_activity and the separate members. Weekly text,
// trigger files and the check interval are kept in both places, and the two must agree. The first
// field that fails ends the reading, leaving the earlier ones already replaced.
BOOL CDistributionDoc::GetScheduleProperties() {
    FunctionTrace trace("CDistributionDoc::GetScheduleProperties");
    if (m_sprd_context == nullptr || m_sprd_context->GetHandle() == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "GetScheduleProperties", "SPRD context");
        return FALSE;
    }
    conf_handle* handle = m_sprd_context->GetHandle();
    // Releases what an earlier read left in the record before CopyText stores new pointers over
    // the old ones.
    FreeScheduleStruct(&m_cv_activity);
    ScheduleStruct& record = m_cv_activity;
    auto failed = [](const char* call) {
        new_dbg_str(kConsoleTraceMask, "CDistributionDoc::GetScheduleProperties %s: %s\n", call,
                    StackText());
        return FALSE;
    };
    int value = 0;
// Logs the text of the failing call with the error stack and leaves the method, so each read below
// needs no check of its own.
#define VX_READ(call) \
    if (!(call)) return failed(#call)
    VX_READ(ReadConfNumber(handle, PLANTABLES_RUN_OPTION, value));
    record.run_option = value;
    VX_READ(ReadConfNumber(handle, PLANTABLES_RUN_TYPE, m_run_type));
    VX_READ(ReadConfNumber(handle, PLANTABLES_TERMINATE_AFTER, value));
    record.terminate_after = value;
    VX_READ(ReadConfNumber(handle, PLANTABLES_JOB_PRIORITY, m_priority_level));
    VX_READ(ReadConfText(handle, PLANTABLES_EXEC_WINDOW, m_exec_window));
    VX_READ(ReadConfNumber(handle, PLANTABLES_ARCHIVED_MAX_NUM, m_purge_level));
    VX_READ(ReadConfNumber(handle, PLANTABLES_SYNC_MAX_DELAY, m_max_sync_delay));
    VX_READ(ReadConfNumber(handle, PLANTABLES_HOLD_UNTIL, value));
    record.hold_until = value;
    VX_READ(ReadConfNumber(handle, PLANTABLES_EVERY_MINUTES, value));
    record.every_minutes = value;
    VX_READ(ReadConfNumber(handle, PLANTABLES_DAILY_HOUR, value));
    record.daily.hour = value;
    VX_READ(ReadConfNumber(handle, PLANTABLES_DAILY_MINUTE, value));
    record.daily.minute = value;
    char** daily = nullptr;
    VX_READ(conf_get_ml_string_field_by_const(handle, PLANTABLES_DAILY_MULTI, &daily));
    VX_READ(ML_to_Local_ML(&record.daily_list, daily));
    VX_READ(ReadConfText(handle, PLANTABLES_WEEKLY, weekly_schedule));
    if (!CopyText(weekly_schedule, &record.weekly)) return FALSE;
    VX_READ(ReadConfText(handle, PLANTABLES_FILENAME, trigger_file));
    if (!CopyText(trigger_file, &record.trigger_file)) return FALSE;
    VX_READ(ReadConfText(handle, PLANTABLES_SAT_FILENAME, sattelite_trigger_file));
    if (!CopyText(sattelite_trigger_file, &record.sattelite_trigger_file)) return FALSE;
    VX_READ(ReadConfNumber(handle, PLANTABLES_SAT_CHECK_INTERVAL, sat_trigger_intervals));
    record.sat_trigger_intervals = sat_trigger_intervals;
    VX_READ(ReadConfNameList(handle, kApprovedUsers, m_on_demand_users));
    VX_READ(ReadConfNameList(handle, kApprovedGroups, m_on_demand_groups));
    VX_READ(ReadConfFlag(handle, PLANTABLES_DEMAND_UNDER_DEMANDED_USER_CONTEXT,
                         m_use_under_user_context));
#undef VX_READ
    return TRUE;
}

// Asks from the general to the specific: the feature switch first, then whether there is a center
// to object. Offline, or without a communication object, the answer is yes; otherwise the kind of
// center and then its version decide.
BOOL CDistributionDoc::ContinuousUpdateAllowed() const {
    if (!IsContinuousUpdateEnabled()) return FALSE;
    if (!CenterConnected()) return TRUE;
    CCommunication* communication = GetCommunication();
    if (communication == nullptr) return TRUE;
    // This system's Linux centers take continuous-update distributions;
    // another system's Unix center does not.
    if (communication->IsUnixCenter() && !communication->IsLinuxCenter()) return FALSE;
    return communication->IsRemoteQMT2_2_J53_2_20_OCT_2003();
}

// Writes the members back to the job handle in the order run option, general fields, then the
// fields of the chosen option. The handle is changed in memory only; a file appears when
// WriteDataToDir is called. A failed write ends the method and leaves the earlier fields set.
BOOL CDistributionDoc::SetScheduleProperties() {
    FunctionTrace trace("CDistributionDoc::SetScheduleProperties");
    if (m_sprd_context == nullptr || m_sprd_context->GetHandle() == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "SetScheduleProperties", "sprd context");
        return FALSE;
    }
    conf_handle* handle = m_sprd_context->GetHandle();
    auto failed = [](int line, const char* call) {
        new_dbg_str(kConsoleTraceMask, "GUI call failed %s distribution_doc %d %s\n", call, line,
                    StackText());
        return FALSE;
    };
// Being a macro, it passes the line of the failing write to the log, which a helper function could
// not do.
#define VX_WRITE(call) \
    if (!(call)) return failed(__LINE__, #call)
    auto number = [&](int32_t constant, int value) {
        return conf_set_int_field_by_const(handle, constant, value) != 0;
    };
    VX_WRITE(number(PLANTABLES_RUN_OPTION, m_cv_activity.run_option));
    // Run type 1 is continuous update. The member itself is changed to 0, not just the written
    // field, so the document and the dialog agree with what was stored.
    if (m_run_type == 1 && !ContinuousUpdateAllowed()) {
        new_dbg_str(kConsoleTraceMask,
                    "CDistributionDoc::SetScheduleProperties: continuous update is not "
                    "available, the distribution is scheduled\n");
        m_run_type = 0;
    }
    VX_WRITE(number(PLANTABLES_RUN_TYPE, m_run_type));
    VX_WRITE(number(PLANTABLES_TERMINATE_AFTER, m_cv_activity.terminate_after));
    VX_WRITE(WriteText(handle, PLANTABLES_EXEC_WINDOW, m_exec_window));
    VX_WRITE(number(PLANTABLES_JOB_PRIORITY, m_priority_level));
    // The priority is kept in the core handle as well, so both must be set together. A document
    // whose core is not loaded yet skips this step.
    if (m_core_context != nullptr && m_core_context->GetHandle() != nullptr)
        VX_WRITE(conf_set_int_field_by_const(m_core_context->GetHandle(), PLANTABLES_JOB_PRIORITY,
                                             m_priority_level));
    VX_WRITE(number(PLANTABLES_ARCHIVED_MAX_NUM, m_purge_level));
    VX_WRITE(number(PLANTABLES_SYNC_MAX_DELAY, m_max_sync_delay));
    VX_WRITE(WriteConfNameList(handle, kApprovedUsers, m_on_demand_users, ",", true));
    VX_WRITE(WriteConfNameList(handle, kApprovedGroups, m_on_demand_groups, ",", true));
    VX_WRITE(WriteRunOptionFields(handle));
#undef VX_WRITE
    return TRUE;
}

// Writes just the fields that belong to the current run option, so those of the other options keep
// their old values in the handle. Numbers and the daily list come from the record, but texts come
// from the CString members, so changing record.weekly alone has no effect here.
BOOL CDistributionDoc::WriteRunOptionFields(conf_handle* handle) {
    auto number = [&](int32_t constant, int value) {
        return conf_set_int_field_by_const(handle, constant, value) != 0;
    };
    const ScheduleStruct& record = m_cv_activity;
    switch (record.run_option) {
        case kRunOnce:
            return number(PLANTABLES_HOLD_UNTIL, record.hold_until);
        case kRunEveryMinutes:
            return number(PLANTABLES_EVERY_MINUTES, record.every_minutes);
        case kRunDaily:
            // A null or empty list means a single time of day. With no list, hour 14 and minute
            // 30, the two number fields get 14 and 30; with a list, the list field is written
            // instead.
            if (record.daily_list == nullptr || record.daily_list[0] == nullptr)
                return number(PLANTABLES_DAILY_HOUR, record.daily.hour) &&
                       number(PLANTABLES_DAILY_MINUTE, record.daily.minute);
            return conf_set_ml_string_field_by_const(handle, PLANTABLES_DAILY_MULTI,
                                                     record.daily_list, nullptr) != 0;
        case kRunWeekly:
            return WriteText(handle, PLANTABLES_WEEKLY, weekly_schedule);
        case kRunByTriggerFile:
        case kRunByTriggerFileOld:
            return WriteText(handle, PLANTABLES_FILENAME, trigger_file);
        case kRunByRemoteTriggerFile:
            return WriteText(handle, PLANTABLES_SAT_FILENAME, sattelite_trigger_file) &&
                   number(PLANTABLES_SAT_CHECK_INTERVAL, sat_trigger_intervals);
        case kRunByTriggerFileOr:
        case kRunByTriggerFileAnd:
            return WriteText(handle, PLANTABLES_SAT_FILENAME, sattelite_trigger_file) &&
                   WriteText(handle, PLANTABLES_FILENAME, trigger_file) &&
                   number(PLANTABLES_SAT_CHECK_INTERVAL, sat_trigger_intervals);
        case kRunOnDemand:
            return conf_set_bool_field_by_const(handle,
                                                PLANTABLES_DEMAND_UNDER_DEMANDED_USER_CONTEXT,
                                                m_use_under_user_context ? 1 : 0) != 0;
        // An option with no fields of its own succeeds with nothing to write.
        default:
            return TRUE;
    }
}

// ---- Defaults and templates ----------------------------------------------

BOOL CDistributionDoc::ReadDefaults() {
    // Fetches the defaults into a directory, loads them without edges and removes the directory.
    // If fetching fails, the user is told and the application's defaults are loaded, so FALSE
    // means that even reading those did not work.
    FunctionTrace trace("CDistributionDoc::ReadDefaults");
    const bool connected = CenterConnected();
    // The common defaults are used only when connected and when the preferences ask for them; each
    // other combination uses the local ones.
    const uint32_t kind = connected && DefaultsRemote() ? kSprdDefaultsCommon : kSprdDefaultsLocal;
    if (!connected && DefaultsRemote()) {
        DisplayString(nullptr,
                      "You are currently in \"Offline\" mode and your defaults location is "
                      "remote.\nDefaults will be retrieved locally.\n",
                      kCaption, MB_OK | MB_ICONINFORMATION);
    }
    nodelink_object_request request = ObjectRequest(kind, nullptr);
    // Zeroed, so a call that fails before writing a path leaves an empty string, which
    // RemoveDirectory ignores.
    char path[NODELINK_CONTAINER_DIR_SIZE + 1] = {};
    nodelink_session* session = CenterSession();
    BOOL retrieved;
    {
        RemoteCallCursor wait;
        // The extra block destroys the wait cursor before any message box is shown.
        retrieved = ui::RunBlocking(
            [&] { return RetrieveContainer(session, &request, path) != 0 ? TRUE : FALSE; });
    }
    // The retrieved directory is a copy (of the account's own defaults or
    // of the center's) and holds the password: it is the document's to
    // remove.
    auto removeCopy = [&] { RemoveDirectory(path); };
    if (!retrieved) {
        ShowError("Error in retrieving user defaults\nApplication defaults will be retrieved\n");
        // Must run before the path is emptied, since the lambda reads the same buffer. The empty
        // path then makes GetDataFromDir build both handles from null data.
        removeCopy();
        path[0] = '\0';
    }
    // Edges are not read, and a missing file is no error: that part then gets its defaults.
    if (!GetDataFromDir(CStringU(path), FALSE, TRUE, FALSE)) {
        ShowError("Problem in reading distribution defaults");
        removeCopy();
        return FALSE;
    }
    removeCopy();
    return TRUE;
}

// Writes the job and the core, without edges, to a new directory and stores it. Cancelling the
// offline question returns FALSE, the same as a failure, but before anything has been written.
BOOL CDistributionDoc::SaveDefaults() {
    FunctionTrace trace("CDistributionDoc::SaveDefaults");
    const bool connected = CenterConnected();
    const uint32_t kind = connected && DefaultsRemote() ? kSprdDefaultsCommon : kSprdDefaultsLocal;
    if (!connected && DefaultsRemote() &&
        DisplayString(nullptr,
                      "You are currently in \"Offline\" mode and your defaults location is "
                      "remote.\nDefaults will be saved locally.\n\nAre you sure you want to "
                      "overwrite your local defaults?",
                      kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
        return FALSE;
    }
    CString directory;
    if (!WriteDataToDir("Defaults", directory, FALSE)) {
        ShowError("Error saving defaults template");
        return FALSE;
    }
    const std::string dir = Utf8(directory);
    nodelink_object_request request = ObjectRequest(kind, nullptr);
    nodelink_session* session = CenterSession();
    BOOL stored;
    {
        RemoteCallCursor wait;
        stored = ui::RunBlocking(
            [&] { return StoreContainer(session, &request, dir.c_str()) != 0 ? TRUE : FALSE; });
    }
    if (!stored) {
        ShowError("Error in saving defaults\n");
        // After a failed store the directory is still the document's, whatever the kind.
        RemoveDirectory(dir);
        return FALSE;
    }
    // A local store took the files into its place.
    if (kind != kSprdDefaultsLocal) RemoveDirectory(dir);
    return TRUE;
}

// Stores the distribution with its edges as a template. Offline the kind is forced to local after
// a confirmation, and cancelling that returns TRUE, unlike in SaveDefaults, so TRUE does not prove
// that a template was stored.
BOOL CDistributionDoc::SaveTemplate(uint32_t objectKind, const char* name, BOOL replace) {
    FunctionTrace trace("CDistributionDoc::SaveTemplate");
    if (!CenterConnected()) {
        if (objectKind != kSprdTemplateLocal &&
            DisplayString(nullptr,
                          "You are currently in \"Offline\" mode and your preferred templates "
                          "location is remote.\nTemplates will be saved locally.\n\nAre you "
                          "sure you want to save template?",
                          kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
            return TRUE;
        }
        objectKind = kSprdTemplateLocal;
    }
    // Built once, since writing, deleting and storing all report the same text.
    const CString failure =
        CString::Format("Error in saving template <%s>", CString(CStringU(name)));
    CString directory;
    if (!WriteDataToDir("Template", directory, TRUE)) {
        ShowError(failure);
        return FALSE;
    }
    const std::string dir = Utf8(directory);
    nodelink_object_request request = ObjectRequest(objectKind, name);
    nodelink_session* session = CenterSession();
    RemoteCallCursor wait;
    constexpr uint32_t kTemplateKinds =
        kSprdTemplateUserSpecific | kSprdTemplateCommon | kSprdTemplateLocal;
    // The separate delete is for kinds that share no bit with the three template kinds; a template
    // of those kinds goes straight to the store call. The new files are written before the delete,
    // so a failed write leaves the old object in place.
    if (replace && (objectKind & kTemplateKinds) == 0 &&
        !ui::RunBlocking([&] { return DeleteObject(session, &request) != 0 ? TRUE : FALSE; })) {
        ShowError(failure);
        RemoveDirectory(dir);
        return FALSE;
    }
    if (!ui::RunBlocking(
            [&] { return StoreContainer(session, &request, dir.c_str()) != 0 ? TRUE : FALSE; })) {
        ShowError(failure);
        RemoveDirectory(dir);
        return FALSE;
    }
    if (objectKind != kSprdTemplateLocal) RemoveDirectory(dir);
    return TRUE;
}

// Loads a template with its edges and insists that the directory and both fixed files exist, as
// there is no fallback to defaults here.
BOOL CDistributionDoc::LoadTemplate(uint32_t objectKind, const char* name) {
    FunctionTrace trace("CDistributionDoc::LoadTemplate");
    nodelink_session* session = nullptr;
    if (CenterConnected()) {
        session = CenterSession();
    } else {
        // Offline there is no session and the kind becomes local. The later test on objectKind
        // relies on this change to leave the local template's directory alone.
        objectKind = kSprdTemplateLocal;
    }
    nodelink_object_request request = ObjectRequest(objectKind, name);
    char path[NODELINK_CONTAINER_DIR_SIZE + 1] = {};
    BOOL retrieved;
    {
        RemoteCallCursor wait;
        retrieved = ui::RunBlocking(
            [&] { return RetrieveContainer(session, &request, path) != 0 ? TRUE : FALSE; });
    }
    if (!retrieved) {
        ShowError("Error in retrieving template's data \n");
        return FALSE;
    }
    BOOL read = GetDataFromDir(CStringU(path), TRUE, TRUE, TRUE);
    // The retrieved copy holds the passwords; a local template is read in
    // place and stays.
    if (objectKind != kSprdTemplateLocal) RemoveDirectory(path);
    // Examined after the cleanup, so a retrieved copy is removed even when it could not be read.
    if (!read) {
        ShowError("Problem in loading a template");
        return FALSE;
    }
    return TRUE;
}

// ---- The schedule dialog's view ------------------------------------------

ScheduleValues DistributionScheduleDocument::GetScheduleValues() const {
    return ReadScheduleValues(document_);
}

// The record is made first, so values that cannot be turned into one leave the document as it was.
// Then the members are replaced and written to the job handle; if that last step fails, the
// members already hold the new values.
BOOL DistributionScheduleDocument::SetScheduleValues(const ScheduleValues& values) {
    ScheduleStruct record;
    if (!MakeScheduleRecord(values, &record)) {
        ShowError(CString());
        return FALSE;
    }
    StoreScheduleValues(values, record, document_);
    if (!document_.SetScheduleProperties()) {
        ShowError("Error in setting distribution schedule properties\n");
        return FALSE;
    }
    return TRUE;
}
