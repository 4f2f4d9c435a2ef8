// What the containers dialogs do to containers, apart from their windows:
// where a container lives, opening one into a container handle, storing or
// updating it after the editor, removing, copying, renaming and submitting
// containers, and the editor's removal, save and submission of jobs.
//
// Containers are reached through a ContainerService (the client library on
// the console's session in the console; a stand-in in tests). Every box
// goes through the console's message routines over `parent`, with the
// caption the calling dialog passes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CReplicationDoc;
class wxWindow;
struct container_handle;

// The editor's actions: a new container, an existing one.
inline constexpr int kContainerActionNew = 155;
inline constexpr int kContainerActionOpen = 156;
// The copy/rename dialog's modes.
inline constexpr int kContainerRenameMode = 1;
inline constexpr int kContainerCopyMode = 2;
// The submit mode of the container dialogs.
inline constexpr int kContainerSubmitMode = 136;

// Captions of the two dialogs' boxes.
inline constexpr const char* kContainersListCaption = "Containers List";
inline constexpr const char* kContainersCaption = "Containers";

// String resources of the containers dialogs.
enum ContainerStringId : int {
    IDS_CONTAINER_STORE_FAILED = 57346,      // "Container store failed"
    IDS_CONTAINER_RETRIEVAL_FAILED = 57347,  // "Container retrieval failed"
    IDS_CONTAINER_UPDATE_FAILED = 57349,     // "Container update failed"
    IDS_CONTAINER_DELETION_FAILED = 57350,   // "Container deletion failed"
    IDS_CONTAINER_COPY_FAILED = 57351,       // "Container copy failed"
    IDS_CONTAINER_RENAME_FAILED = 57352,     // "Container rename failed"
    IDS_CONTAINER_SAME_TARGET = 57353,       // "Source and target are the same"
    IDS_CONTAINER_JOB_DELETION_FAILED = 57354,
    IDS_CONTAINER_OFFLINE_REMOTE = 57359,
    IDS_CONTAINER_SUBMIT_SOME = 61458,    // "Submitting %1 jobs out of %2"
    IDS_CONTAINER_EXISTS = 61463,         // Container "%1" already exists.
    IDS_CONTAINER_NAMED = 61464,          // container named "%1"
    IDS_CONTAINERS_SELECTED = 61465,      // "%1 selected containers"
    IDS_CONTAINER_JOB_QUESTION = 61467,   // "Are you sure you want to %1 container job [%2]?"
    IDS_CONTAINER_JOBS_SELECTED = 61468,  // "%1 selected container jobs"
};

// One container: where it lives (VX_CONTAINER_LOCAL, _USER_SPECIFIC or
// _COMMON) and its name.
struct ContainerRef {
    uint32_t location = 0;
    CString name;
};

// The client library's container calls, each TRUE on success with the
// reason on the calling thread's error stack otherwise.
class ADMINCONSOLE_API ContainerService {
  public:
    virtual ~ContainerService() = default;
    virtual BOOL Exists(const ContainerRef& container, BOOL* exists) = 0;
    // The container's directory: a local container's own, or a new
    // temporary directory holding the fetched container.
    virtual BOOL Retrieve(const ContainerRef& container, CString* directory) = 0;
    // Stores the directory as the container: a local store moves the
    // directory into place, a center store sends its files.
    virtual BOOL Store(const ContainerRef& container, const CString& directory) = 0;
    // VX_UPDATE from the directory (no target), or VX_RENAME / VX_COPY onto
    // the target.
    virtual BOOL Update(int action, const ContainerRef& container, const ContainerRef* target,
                        const CString& directory) = 0;
    virtual BOOL Delete(const ContainerRef& container) = 0;
};

// The client library's calls on the console's session (none while offline:
// local containers only).
ADMINCONSOLE_API std::unique_ptr<ContainerService> NewClientContainerService();

// The location code of the two radio values (location 0 local, 1 center;
// scope 0 user specific, 1 common).
ADMINCONSOLE_API uint32_t ContainerLocationCode(int location, int scope);
ADMINCONSOLE_API bool IsLocalContainer(uint32_t location);

// A container name must be one path component ("." and ".." name the
// containers folder and its parent) that Windows accepts as a file name.
// A refusal shows "file name validation:" and the reason under
// "Utilities" and answers FALSE.
ADMINCONSOLE_API BOOL CheckContainerName(wxWindow* parent, const CString& name);

// Removes a directory tree when it exists; the error stack is left as it was.
ADMINCONSOLE_API void RemoveContainerDirectory(const CString& directory);

// An open container: its handle and whether its directory is a temporary
// one that goes when the container is released.
struct OpenedContainer {
    container_handle* handle = nullptr;
    CString directory;
    bool temporary = false;
};

// Opens the container for the action: an existing one is retrieved (57347
// and the error stack when that fails), a new one is built in a new unique
// temporary directory "container..." and given the description. When the
// handle cannot be made the box 57347 shows why and the directory fetched
// or made for it goes. TRUE with the handle.
ADMINCONSOLE_API BOOL ContainerRetrieval(ContainerService& service, wxWindow* parent, int action,
                                         uint32_t location, const CString& name,
                                         const CString& description, OpenedContainer* opened);
// Frees the handle and removes a temporary directory.
ADMINCONSOLE_API void ReleaseContainer(OpenedContainer& opened);

// Runs the editor on the handle; IDOK after a successful save.
using ContainerEditorRunner =
    std::function<int(int action, container_handle* handle, uint32_t location)>;
// Opens the container, runs the editor and, after OK, stores the new
// container or updates the existing one. No temporary directory outlives
// it and the handle is freed on every way out. TRUE when the list should
// be refilled (a store or update succeeded).
ADMINCONSOLE_API BOOL LoadContainer(ContainerService& service, wxWindow* parent, int action,
                                    uint32_t location, const CString& name,
                                    const CString& description,
                                    const ContainerEditorRunner& runEditor);

// Whether a new container may take the name: FALSE after "Error in adding a
// new container." (the check failed, *checked FALSE) or 61463 (it exists).
ADMINCONSOLE_API BOOL CheckNewContainer(ContainerService& service, wxWindow* parent,
                                        const ContainerRef& container, BOOL* checked);

// Asks, then deletes the containers in order: TRUE when all went (refill),
// FALSE when the operator said No or a deletion failed (57350; the ones
// before stay deleted).
ADMINCONSOLE_API BOOL RemoveContainers(ContainerService& service, wxWindow* parent,
                                       uint32_t location, const std::vector<CString>& names);

// Copies or renames the source onto the target, replacing an existing
// target after Yes. TRUE when the list should be refilled.
ADMINCONSOLE_API BOOL CopyRenameContainer(ContainerService& service, wxWindow* parent, int mode,
                                          const ContainerRef& source, const ContainerRef& target);

// Submits the document as a new job: 0 when it went (the console's own
// submits its own failures).
using ContainerJobSubmitter = std::function<int(CReplicationDoc& document)>;
ADMINCONSOLE_API ContainerJobSubmitter DefaultContainerJobSubmitter();
// Reads one job file into a new document and submits it; a failure shows
// "Error in submitting container [<name>]." with the error stack. TRUE when
// submitted.
ADMINCONSOLE_API BOOL SubmitContainerJob(wxWindow* parent, const CString& caption,
                                         const CString& containerName, const CString& jobFile,
                                         const ContainerJobSubmitter& submit);
// Submits every job of the container in its order, stopping at the first
// failure; the container is released afterwards. TRUE when all went.
ADMINCONSOLE_API BOOL SubmitContainer(ContainerService& service, wxWindow* parent,
                                      uint32_t location, const CString& name,
                                      const ContainerJobSubmitter& submit);

// The editor's side, over its handle.
// Asks about removing the jobs of the rows, marks them removed on Yes, and
// (whatever the answer) compacts the job table and rewrites it. TRUE when
// the container should be redisplayed.
ADMINCONSOLE_API BOOL RemoveContainerJobs(wxWindow* parent, container_handle* handle,
                                          const std::vector<int>& rows);
// The save after the fields were read: the name check for a Windows center,
// name, description and job table into the handle, unlisted job files
// deleted, the container file written and closed. TRUE when saved.
ADMINCONSOLE_API BOOL SaveContainerHandle(wxWindow* parent, container_handle* handle,
                                          const CString& name, const CString& description,
                                          BOOL windowsCenter);
// Submits the jobs of the rows after asking 61458 when not all are
// selected. Stopped: FALSE, *declined TRUE when the operator refused the
// question.
ADMINCONSOLE_API BOOL SubmitContainerJobs(wxWindow* parent, container_handle* handle,
                                          const std::vector<int>& rows,
                                          const ContainerJobSubmitter& submit, BOOL* declined);
