// Keeps a distribution rollback in memory as two job objects and a list of overrides, and moves it
// to and from buffers, directories and the defaults store. Loading replaces the two jobs; saving
// writes a private directory, hands it to the library and removes it. Edits of the general
// settings go through TakeEdgeSnapshot, ConfHandleWasChanged and InheritChangesToOverrides in that
// order, sharing the marks in m_edge_changes. The current override is a borrowed pointer with its
// list position, and the removal methods reset both together.
#define GUI_ASSERT_CAPTION "Distribution Rollback"

#include "rollbacks/dist_doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/tree_ops.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_fields.h"
#include "jobdef/conf_object_list.h"
#include "jobdef/job_session_calls.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"
#include "rollbacks/calls.h"
#include "rollbacks/doc.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"
#include "ui/run_blocking.h"
#include "ui/threads.h"

namespace {

constexpr const char* kCaption = "Distribution Rollback";
constexpr const char* kJobFile = "job.cf";
constexpr const char* kEdgeFile = "erb.cf";

// This table and the scheduler table below serve both the change marks and the copying of a new
// override, so the same fields are compared and copied.
const cf_key_def* EdgeRows() {
    return GetEdgeRolbckTable();
}
int EdgeRowCount() {
    return GetEdgeRolbckNum();
}
const cf_key_def* SchedulerRows() {
    return get_plantables_file_table();
}
int SchedulerRowCount() {
    return get_Num_PlantablesFile();
}

// The text is copied because the converter and its pointer end with this function. A null
// conversion becomes an empty string, which the callers below take as no path.
std::string Utf8(const CString& text) {
    CStringToUTF8 utf8(text);
    return utf8.c_str() != nullptr ? utf8.c_str() : "";
}

void ShowError(const CString& text, BOOL withStack = TRUE) {
    CheckError(nullptr, text, kCaption, withStack, MB_OK | MB_ICONERROR, FALSE);
}

template <typename Init>
BOOL AllocateContext(CConfHandleObject*& context, const char* function, Init init) {
    return ReplaceConfContext(context, function, init, [] { ShowError(CString()); });
}

}  // namespace

bool IsOverrideFileName(const CString& edgeName) {
    // The name is joined to a directory and ".cf", so a slash would lead into another directory
    // and a NUL would cut the path short in C calls.
    if (edgeName.empty() || edgeName == "." || edgeName == ".." ||
        edgeName.find('/') != CString::npos || edgeName.find(wxUniChar(0)) != CString::npos)
        return false;
    // "JOB" would give JOB.cf, the same file as job.cf on a volume that ignores case, so it is
    // refused, while "job2" passes.
    return edgeName.CmpNoCase("job") != 0 && edgeName.CmpNoCase("erb") != 0;
}

void RemoveRollbackDir(const CString& directory) {
    const std::string path = Utf8(directory);
    // The removal takes the whole tree under the path, so pass just a directory the document owns.
    if (!path.empty() && gf_is_dir(path.c_str()) == 1) gf_remove_recursive(path.c_str(), 1);
}

CRollBackDistributionDoc::CRollBackDistributionDoc() {
    FunctionTrace trace("CRollBackDistributionDoc::CRollBackDistributionDoc");
    // The list has to exist before its end can be taken. A null m_current_son goes with the end
    // position, the pair the removal methods restore.
    AllocateSonsObjList();
    m_current_son_pos = m_sons->end();
    if (!AllocateSprdHandle(nullptr, FALSE)) {
        ShowError("Error in allocating sprd rollback job  \n");
        ui::EndThisThread(0);
    }
    if (!AllocateEdgeHandle(nullptr, FALSE)) {
        ShowError("Error in allocating rollback edge job  \n");
        ui::EndThisThread(0);
    }
    InitMustFields();
}

CRollBackDistributionDoc::~CRollBackDistributionDoc() {
    // The list owns the current override, so this pointer is dropped and not deleted; the two jobs
    // below are owned raw pointers.
    m_current_son = nullptr;
    m_sons.reset();
    delete m_edge_defaults;
    delete m_dist_rollback_job;
}

BOOL CRollBackDistributionDoc::AllocateSprdHandle(const char* data, BOOL fromFile) {
    FunctionTrace trace("CRollBackDistributionDoc::AllocateSprdHandle");
    return AllocateContext(
        m_dist_rollback_job, "AllocateSprdHandle",
        [&](CConfHandleObject& object) { return object.InitSPRDRollBack(data, fromFile); });
}

BOOL CRollBackDistributionDoc::AllocateEdgeHandle(const char* data, BOOL fromFile) {
    FunctionTrace trace("CRollBackDistributionDoc::AllocateEdgeHandle");
    return AllocateContext(m_edge_defaults, "AllocateEdgeHandle", [&](CConfHandleObject& object) {
        return object.InitRollBackEdge(data, fromFile);
    });
}

// A second call destroys the old list with its overrides and does not touch m_current_son or its
// position, so the caller has to set both anew.
BOOL CRollBackDistributionDoc::AllocateSonsObjList() {
    m_sons = std::make_unique<CConfObjList>();
    return TRUE;
}

void CRollBackDistributionDoc::InitMustFields() {
    FunctionTrace trace("CRollBackDistributionDoc::InitMustFields");
    // Reset comes before the flagging because SetFieldFlagByConst writes straight into the array
    // that Must hands out. The flagged row is how a changed rollback time reaches the overrides
    // when InheritChangesToOverrides runs without allChanges.
    m_edge_changes.Reset({EdgeRows(), EdgeRowCount()}, {SchedulerRows(), SchedulerRowCount()});
    SetFieldFlagByConst(EdgeRows(), EdgeRowCount(),
                        m_edge_changes.Must(ConfChangeMarks::kFields).data(), kRbRollBackToTime);
}

// The jobs are replaced first, then the overrides are added. A failure in the loop keeps those
// already added, so treat the document as half loaded after FALSE.
BOOL CRollBackDistributionDoc::GetDataFromBuffer(const char* sprdBuffer, const char* edgeBuffer,
                                                 char* const* edgeBuffers, int edgeCount) {
    FunctionTrace trace("CRollBackDistributionDoc::GetDataFromBuffer");
    if (!AllocateSprdHandle(sprdBuffer, FALSE) || !AllocateEdgeHandle(edgeBuffer, FALSE)) {
        ShowError(GuiFormat(8));
        return FALSE;
    }
    // A null entry ends the list early: with edgeCount 3 and buffers A, null, C, just A becomes an
    // override.
    for (int i = 0; edgeBuffers != nullptr && i < edgeCount && edgeBuffers[i] != nullptr; ++i) {
        auto son = std::unique_ptr<CConfHandleObject>(new (std::nothrow) CConfHandleObject());
        if (!son || !son->InitRollBackEdge(edgeBuffers[i], FALSE)) {
            ShowError(GuiFormat(6, son ? son->GetName() : CString("NO NAME")));
            return FALSE;
        }
        m_sons->push_back(std::move(son));
    }
    return TRUE;
}

BOOL CRollBackDistributionDoc::GetDataFromDir(const CString& directory) {
    FunctionTrace trace("CRollBackDistributionDoc::GetDataFromDir");
    const std::string dir = Utf8(directory);
    // Gives an empty string for a missing file, which the calls below turn into null with fromFile
    // FALSE. A directory holding just erb.cf thus loads that file and gives the job its table
    // defaults.
    auto fileIn = [&](const char* name) {
        if (dir.empty()) return std::string();
        std::string path = dir + "/" + name;
        return gf_file_exist_no_error(path.c_str()) ? path : std::string();
    };
    const std::string jobFile = fileIn(kJobFile);
    if (!AllocateSprdHandle(jobFile.empty() ? nullptr : jobFile.c_str(), !jobFile.empty())) {
        ShowError("Error in allocating sprd job\n");
        return FALSE;
    }
    const std::string edgeFile = fileIn(kEdgeFile);
    if (!AllocateEdgeHandle(edgeFile.empty() ? nullptr : edgeFile.c_str(), !edgeFile.empty())) {
        ShowError("Error in allocating edge job\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CRollBackDistributionDoc::WriteDataToDir(const char* prefix, CString& directory,
                                              BOOL writeSons) {
    FunctionTrace trace("CRollBackDistributionDoc::WriteDataToDir");
    // Cleared first and set at the end, so a caller gets a name only after success and has nothing
    // to remove after a failure.
    directory.clear();
    char* made = keytables_create_j5_unique_dir(prefix != nullptr ? prefix : "tmp");
    if (made == nullptr) {
        ShowError(CString());
        return FALSE;
    }
    const std::string path = made;
    keytables_free(&made);
    const CString madeDir = CStringU(path.c_str());
    auto fail = [&](const CString& text) {
        if (!text.empty()) ShowError(text);
        RemoveRollbackDir(madeDir);
        return FALSE;
    };
    // The mode is tightened before the first file is written, so the enciphered password does not
    // lie in a directory open to group or others.
    if (::chmod(path.c_str(), 0700) != 0) {
        err_set_system_error(0);
        return fail(CString());
    }
    if (m_dist_rollback_job != nullptr &&
        !m_dist_rollback_job->WriteToNewFile(path + "/" + kJobFile))
        return fail("Error in writing sprd job data\n");
    if (m_edge_defaults != nullptr && !m_edge_defaults->WriteToNewFile(path + "/" + kEdgeFile))
        return fail("Error in writing edge job data\n");
    if (writeSons) {
        // The name is checked just before it becomes a path: "edge7" goes to edge7.cf, while "erb"
        // or "a/b" fails the whole write, and the files already written are removed.
        for (const auto& son : *m_sons) {
            const CString& name = son->GetName();
            if (!IsOverrideFileName(name) || !son->WriteToNewFile(path + "/" + Utf8(name) + ".cf"))
                return fail(CString::Format("Error in writing edge <%s> job data\n", name));
        }
    }
    directory = madeDir;
    return TRUE;
}

BOOL CRollBackDistributionDoc::SaveDefaults() {
    FunctionTrace trace("CRollBackDistributionDoc::SaveDefaults");
    bool cancelled = false;
    const uint32_t kind = RollbackDefaultsKind(true, kCaption, &cancelled);
    if (cancelled) return FALSE;
    CString directory;
    // Overrides are left out, since GetDataFromDir reads back just the job and the general
    // settings.
    if (!WriteDataToDir("Defaults", directory, FALSE)) {
        ShowError("Error saving defaults template");
        return FALSE;
    }
    const std::string dir = Utf8(directory);
    nodelink_object_request request{kind, nullptr};
    nodelink_session* session = CenterSession();
    BOOL stored;
    {
        RemoteCallCursor wait;
        stored = ui::RunBlocking([&] {
            return RollbackLibraryCalls().storeContainer(session, &request, dir.c_str()) != 0
                       ? TRUE
                       : FALSE;
        });
    }
    if (!stored) ShowError("Error in saving defaults\n");
    // A local store moved the files into its place; the center's store sent
    // them and left the directory, which holds the password.
    RemoveRollbackDir(directory);
    return stored;
}

// TRUE does not prove that defaults were read: a failed retrieval is traced and the document keeps
// the settings it had. FALSE means a retrieved directory could not be loaded.
BOOL CRollBackDistributionDoc::ReadDefaults() {
    FunctionTrace trace("CRollBackDistributionDoc::ReadDefaults");
    const uint32_t kind = RollbackDefaultsKind(false, kCaption, nullptr);
    nodelink_object_request request{kind, nullptr};
    nodelink_session* session = CenterSession();
    // Zeroed so that a call that fails before filling it leaves an empty name, for which the
    // removal does nothing.
    char path[NODELINK_CONTAINER_DIR_SIZE + 1] = {};
    BOOL retrieved;
    {
        RemoteCallCursor wait;
        retrieved = ui::RunBlocking([&] {
            return RollbackLibraryCalls().retrieveContainer(session, &request, path) != 0 ? TRUE
                                                                                          : FALSE;
        });
    }
    const CString directory = CStringU(path);
    // The retrieved directory is a copy (of the account's own defaults or
    // of the center's) and holds the password: it is the document's to
    // remove.
    auto removeCopy = [&] { RemoveRollbackDir(directory); };
    if (!retrieved) {
        new_dbg_str(kConsoleTraceMask,
                    "Error in retrieving user defaults\n\nApplication defaults will be "
                    "retrieved\n");
        removeCopy();
        return TRUE;
    }
    BOOL result = TRUE;
    // GetDataFromDir replaces both jobs, so it must not run for an empty name or a missing
    // directory: either would put table defaults over the current settings.
    if (!directory.empty() && gf_is_dir(path) == 1 && !GetDataFromDir(directory)) {
        ShowError("Problem reading defaults");
        result = FALSE;
    }
    removeCopy();
    return result;
}

CConfHandleObject* CRollBackDistributionDoc::FindSon(const CString& edgeName,
                                                     ConfObjPosition* position) {
    ConfObjPosition found = m_sons->end();
    CConfHandleObject* son = FindConfObjByName(*m_sons, edgeName, &found);
    if (position != nullptr) *position = found;
    return son;
}

BOOL CRollBackDistributionDoc::HasSon(const CString& edgeName) {
    return FindSon(edgeName, nullptr) != nullptr ? TRUE : FALSE;
}

// The copy joins the list only when each step has worked, so a failure leaves the list and
// m_sons_changed as they were. It does not look for an override of the same name; HasSon can
// answer that beforehand.
CConfHandleObject* CRollBackDistributionDoc::AllocateNewSonFromEdgeHandle(
    const CString& edgeName, ConfObjPosition* position) {
    FunctionTrace trace("CRollBackDistributionDoc::AllocateNewSonFromEdgeHandle");
    if (m_edge_defaults == nullptr) return nullptr;
    char* buffer = nullptr;
    int length = 0;
    if (!m_edge_defaults->HandleToBuffer(&buffer, &length)) return nullptr;
    auto son = std::unique_ptr<CConfHandleObject>(new (std::nothrow) CConfHandleObject());
    BOOL made = son && son->InitRollBackEdge(buffer, FALSE);
    CConfHandleObject::FreeBuffer(&buffer);
    // Field by field too: a buffer does not keep an empty value apart from
    // a missing one, and an override nobody changed must compare equal.
    made = made &&
           conf_copy_handle_by_table(m_edge_defaults->GetHandle(), son->GetHandle(), EdgeRows(),
                                     EdgeRowCount()) &&
           conf_copy_handle_by_table(m_edge_defaults->GetHandle(), son->GetHandle(),
                                     SchedulerRows(), SchedulerRowCount()) &&
           son->SetObjectName(edgeName, CONF_KIND_EDGE_ROLLBACK);
    if (!made) return nullptr;
    // Taken before the move below, which leaves son null.
    CConfHandleObject* object = son.get();
    m_sons->push_back(std::move(son));
    if (position != nullptr) *position = std::prev(m_sons->end());
    m_sons_changed = 1;
    return object;
}

// Both arguments must name the same list entry, as RemoveCurrentSon later passes them together to
// RemoveConfObjAt. Nothing is checked here and no ownership is taken.
void CRollBackDistributionDoc::SetCurrentSon(CConfHandleObject* son, ConfObjPosition position) {
    m_current_son = son;
    m_current_son_pos = position;
}

BOOL CRollBackDistributionDoc::RemoveCurrentSon() {
    if (m_current_son == nullptr) return FALSE;
    RemoveConfObjAt(*m_sons, m_current_son, m_current_son_pos);
    m_current_son = nullptr;
    m_current_son_pos = m_sons->end();
    return TRUE;
}

BOOL CRollBackDistributionDoc::RemoveSon(CConfObjList& list, CConfHandleObject* son,
                                         ConfObjPosition position) {
    if (son == nullptr) return FALSE;
    // The list may be one other than m_sons, so the object's address decides whether the current
    // override is affected. The reset comes first, so the pointer does not outlive the object.
    if (son == m_current_son) {
        m_current_son = nullptr;
        m_current_son_pos = m_sons->end();
    }
    RemoveConfObjAt(list, son, position);
    return TRUE;
}

// ConfHandleWasChanged compares with the copy taken here, so take it before the settings are
// edited; taken afterwards, it would hide the edit.
BOOL CRollBackDistributionDoc::TakeEdgeSnapshot(const CConfHandleObject* edge) {
    if (edge == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "TakeEdgeSnapshot", "conf_object");
        ShowError(CString());
        return FALSE;
    }
    return m_edge_changes.TakeSnapshot(*edge);
}

// FALSE means the comparison could not be made, and the counts are then left unwritten. An
// unchanged edge gives TRUE with counts of 0. Either count pointer may be null.
BOOL CRollBackDistributionDoc::ConfHandleWasChanged(const CConfHandleObject* edge, int* edgeCount,
                                                    int* schedulerCount) {
    FunctionTrace trace("CRollBackDistributionDoc::ConfHandleWasChanged");
    if (edge == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "ConfHandleWasChanged", "conf_object");
        ShowError(CString());
        return FALSE;
    }
    if (!m_edge_changes.Compare(*edge)) {
        ShowError("Error in finding changes between configuration files");
        return FALSE;
    }
    if (edgeCount != nullptr) *edgeCount = m_edge_changes.ChangedCount(ConfChangeMarks::kFields);
    if (schedulerCount != nullptr) {
        *schedulerCount = m_edge_changes.ChangedCount(ConfChangeMarks::kScheduler);
    }
    return TRUE;
}

// Works from the marks of the last ConfHandleWasChanged, so call that first. The first failed copy
// stops the loop, and overrides already handled keep their new values.
BOOL CRollBackDistributionDoc::InheritChangesToOverrides(BOOL allChanges, BOOL edgeChanged,
                                                         BOOL schedulerChanged) {
    FunctionTrace trace("CRollBackDistributionDoc::InheritChangesToOverrides");
    if (!allChanges) {
        // Each flag tells whether its group has a marked must field. With both arguments TRUE,
        // kFields true and kScheduler false, just the edge group is copied; with both flags false
        // there is nothing to carry and the call succeeds early.
        bool any[2] = {false, false};
        m_edge_changes.KeepMustOnly(any);
        const bool edge = edgeChanged && any[ConfChangeMarks::kFields];
        const bool scheduler = schedulerChanged && any[ConfChangeMarks::kScheduler];
        if (!edge && !scheduler) return TRUE;
        edgeChanged = edge ? TRUE : FALSE;
        schedulerChanged = scheduler ? TRUE : FALSE;
    }
    if (m_edge_defaults == nullptr) return FALSE;
    for (const auto& son : *m_sons) {
        if (!m_edge_changes.CopyChanged(*m_edge_defaults, *son, edgeChanged != FALSE,
                                        schedulerChanged != FALSE)) {
            ShowError("Error in inheriting changes to override edges");
            return FALSE;
        }
    }
    return TRUE;
}
