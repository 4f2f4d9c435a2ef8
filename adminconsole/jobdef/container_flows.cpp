#include "jobdef/container_flows.h"

#include <new>
#include <string>

#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/nt_security.h"
#include "baselib/tree_ops.h"
#include "core/shell/console_globals.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/job_submission.h"
#include "jobdef/replication_doc.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "ui/resources.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr unsigned kExclamationBox = MB_OK | MB_ICONEXCLAMATION;
constexpr unsigned kInformationBox = MB_OK | MB_ICONINFORMATION;
constexpr unsigned kQuestionBox = MB_YESNO | MB_ICONQUESTION;

CString FromUTF8(const char* text) {
    return text != nullptr ? wxString::FromUTF8(text) : CString();
}

CString StringResource(int id, const CString& insert1) {
    return FormatInserts(FromUTF8(ui::Resources::FindString(id)), insert1);
}

nodelink_object_request Request(const ContainerRef& container, const std::string& name) {
    return nodelink_object_request{container.location, name.c_str()};
}

class ClientContainerService : public ContainerService {
  public:
    BOOL Exists(const ContainerRef& container, BOOL* exists) override {
        std::string name = container.name.utf8_string();
        nodelink_object_request request = Request(container, name);
        int found = 0;
        BOOL ok = nodelink_is_container(CenterSession(), &request, &found) ? TRUE : FALSE;
        *exists = found != 0 ? TRUE : FALSE;
        return ok;
    }
    BOOL Retrieve(const ContainerRef& container, CString* directory) override {
        std::string name = container.name.utf8_string();
        nodelink_object_request request = Request(container, name);
        // The library refuses, never cuts, a directory longer than this.
        char buffer[NODELINK_CONTAINER_DIR_SIZE] = {};
        if (!nodelink_retrieve_container(CenterSession(), &request, buffer)) return FALSE;
        *directory = FromUTF8(buffer);
        return TRUE;
    }
    BOOL Store(const ContainerRef& container, const CString& directory) override {
        std::string name = container.name.utf8_string();
        nodelink_object_request request = Request(container, name);
        return nodelink_store_container(CenterSession(), &request, directory.utf8_string().c_str())
                   ? TRUE
                   : FALSE;
    }
    BOOL Update(int action, const ContainerRef& container, const ContainerRef* target,
                const CString& directory) override {
        std::string name = container.name.utf8_string();
        nodelink_object_request request = Request(container, name);
        std::string targetName = target != nullptr ? target->name.utf8_string() : std::string();
        nodelink_object_request targetRequest{};
        if (target != nullptr) targetRequest = Request(*target, targetName);
        std::string dir = directory.utf8_string();
        return nodelink_update_container(CenterSession(), action, &request,
                                         target != nullptr ? &targetRequest : nullptr,
                                         dir.empty() ? nullptr : dir.c_str())
                   ? TRUE
                   : FALSE;
    }
    BOOL Delete(const ContainerRef& container) override {
        std::string name = container.name.utf8_string();
        nodelink_object_request request = Request(container, name);
        return nodelink_delete_container(CenterSession(), &request) ? TRUE : FALSE;
    }
};

// A new unique temporary directory for a new container; empty on failure.
CString NewTemporaryDirectory() {
    char* made = IsJ5Console() ? keytables_create_j5_unique_dir("container")
                               : keytables_create_unique_dir("container");
    CString directory = FromUTF8(made);
    keytables_free(&made);
    return directory;
}

CString HandleName(container_handle* handle) {
    char* name = nullptr;
    return handle != nullptr && get_container_name(handle, &name) ? FromUTF8(name) : CString();
}

CString HandleDirectory(container_handle* handle) {
    return FromUTF8(get_container_directory_name(handle));
}

BOOL AskYesNo(wxWindow* parent, const CString& text, const CString& caption) {
    return DisplayString(parent, text, caption, kQuestionBox) == IDYES;
}

}  // namespace

std::unique_ptr<ContainerService> NewClientContainerService() {
    return std::make_unique<ClientContainerService>();
}

uint32_t ContainerLocationCode(int location, int scope) {
    return keytables_get_container_location(location == 1 ? 1 : 0, scope == 1 ? 1 : 0);
}

bool IsLocalContainer(uint32_t location) {
    return location == VX_CONTAINER_LOCAL;
}

BOOL CheckContainerName(wxWindow* parent, const CString& name) {
    std::string text = name.utf8_string();
    if (gf_is_windows_filename_valid(text.c_str())) {
        if (keytables_is_path_component(text.c_str())) return TRUE;
        // "." and ".." would name the containers folder or its parent.
        err_set_error(ERR_GEN_GENERAL,
                      ("a container name must name one folder, not \"" + text + "\"").c_str());
    }
    CheckError(parent, "file name validation:", "Utilities", TRUE, kExclamationBox, FALSE);
    return FALSE;
}

void RemoveContainerDirectory(const CString& directory) {
    std::string path = directory.utf8_string();
    if (path.empty() || gf_is_dir(path.c_str()) != 1) return;
    // A directory left behind is no news the operator can act on; it must
    // not reach the reason of the next box either.
    bool clean = err_get_stack_depth() == 0;
    if (!gf_remove_recursive(path.c_str(), 1) && clean) err_clear_error_stack();
}

BOOL ContainerRetrieval(ContainerService& service, wxWindow* parent, int action, uint32_t location,
                        const CString& name, const CString& description, OpenedContainer* opened) {
    FunctionTrace trace("ContainerRetrieval");
    *opened = OpenedContainer{};
    CString directory;
    if (action == kContainerActionOpen) {
        if (!service.Retrieve(ContainerRef{location, name}, &directory)) {
            CheckError(parent, IDS_CONTAINER_RETRIEVAL_FAILED, kContainersListCaption, TRUE,
                       kErrorBox, FALSE);
            return FALSE;
        }
        opened->temporary = !IsLocalContainer(location);
    } else {
        directory = NewTemporaryDirectory();
        if (directory.empty()) {
            CheckError(parent, IDS_CONTAINER_RETRIEVAL_FAILED, kContainersListCaption, TRUE,
                       kErrorBox, FALSE);
            return FALSE;
        }
        opened->temporary = true;
    }
    opened->directory = directory;
    container_handle* handle = nullptr;
    BOOL ok = container_allocate_handle(&handle, directory.utf8_string().c_str(),
                                        name.utf8_string().c_str())
                  ? TRUE
                  : FALSE;
    if (ok && action == kContainerActionNew)
        ok = set_container_description(handle, description.utf8_string().c_str()) ? TRUE : FALSE;
    opened->handle = handle;
    if (!ok) {
        CheckError(parent, IDS_CONTAINER_RETRIEVAL_FAILED, kContainersListCaption, TRUE, kErrorBox,
                   FALSE);
        // What was fetched or made for the handle goes; a local
        // container's own directory stays.
        ReleaseContainer(*opened);
    }
    return ok;
}

void ReleaseContainer(OpenedContainer& opened) {
    if (opened.handle != nullptr) container_free_handle(opened.handle);
    if (opened.temporary) RemoveContainerDirectory(opened.directory);
    opened = OpenedContainer{};
}

BOOL LoadContainer(ContainerService& service, wxWindow* parent, int action, uint32_t location,
                   const CString& name, const CString& description,
                   const ContainerEditorRunner& runEditor) {
    FunctionTrace trace("LoadContainerDialog");
    // The boxes of this command tell its own reasons only.
    err_clear_error_stack();
    OpenedContainer opened;
    if (!ContainerRetrieval(service, parent, action, location, name, description, &opened))
        return FALSE;
    int result = runEditor(action, opened.handle, location);
    BOOL refill = FALSE;
    if (result == IDOK) {
        CString directory = HandleDirectory(opened.handle);
        ContainerRef container{location, name};
        if (action == kContainerActionNew) {
            refill = service.Store(container, directory);
            if (!refill) {
                CheckError(parent, IDS_CONTAINER_STORE_FAILED, kContainersListCaption, TRUE,
                           kErrorBox, FALSE);
            }
        } else {
            refill = service.Update(VX_UPDATE, container, nullptr, directory);
            if (!refill) {
                CheckError(parent, IDS_CONTAINER_UPDATE_FAILED, kContainersListCaption, TRUE,
                           kErrorBox, FALSE);
            }
        }
        // A local store has moved the new container's directory into place.
        if (refill && action == kContainerActionNew && IsLocalContainer(location))
            opened.temporary = false;
    }
    ReleaseContainer(opened);
    return refill;
}

BOOL CheckNewContainer(ContainerService& service, wxWindow* parent, const ContainerRef& container,
                       BOOL* checked) {
    err_clear_error_stack();
    BOOL exists = FALSE;
    *checked = service.Exists(container, &exists);
    if (!*checked) {
        CheckError(parent, "Error in adding a new container.", kContainersListCaption, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    if (exists) {
        DisplayStringIDs(parent, IDS_CONTAINER_EXISTS, kContainersListCaption, kErrorBox,
                         container.name);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveContainers(ContainerService& service, wxWindow* parent, uint32_t location,
                      const std::vector<CString>& names) {
    FunctionTrace trace("OnContRemove");
    // The boxes of this command tell its own reasons only.
    err_clear_error_stack();
    if (names.empty()) return FALSE;
    CString question =
        "Delete " + (names.size() == 1 ? StringResource(IDS_CONTAINER_NAMED, names.front())
                                       : StringResource(IDS_CONTAINERS_SELECTED,
                                                        CString::Format("%zu", names.size())));
    if (!AskYesNo(parent, question, kContainersListCaption)) return FALSE;
    for (const CString& name : names) {
        if (!service.Delete(ContainerRef{location, name})) {
            CheckError(parent, IDS_CONTAINER_DELETION_FAILED, kContainersListCaption, TRUE,
                       kErrorBox, FALSE);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CopyRenameContainer(ContainerService& service, wxWindow* parent, int mode,
                         const ContainerRef& source, const ContainerRef& target) {
    FunctionTrace trace("ContainerCopyRename");
    // The boxes of this command tell its own reasons only.
    err_clear_error_stack();
    if (source.location == target.location && source.name == target.name) {
        DisplayStringIDs(parent, IDS_CONTAINER_SAME_TARGET, kContainersListCaption,
                         kExclamationBox);
        return FALSE;
    }
    BOOL exists = FALSE;
    if (!service.Exists(target, &exists)) {
        CheckError(
            parent,
            CString::Format("Error in renaming container <%s> to <%s>.", source.name, target.name),
            kContainersListCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    if (exists) {
        CString question = StringResource(IDS_CONTAINER_EXISTS, target.name) + " Confirm?";
        if (!AskYesNo(parent, question, kContainersListCaption)) return TRUE;
        if (!service.Delete(target)) {
            CheckError(parent, CString::Format("Error in deleting container [%s]", target.name),
                       kContainersListCaption, TRUE, kErrorBox, FALSE);
            return FALSE;
        }
    }
    int action = mode == kContainerRenameMode ? VX_RENAME : VX_COPY;
    if (!service.Update(action, source, &target, CString())) {
        CheckError(
            parent,
            mode == kContainerRenameMode ? IDS_CONTAINER_RENAME_FAILED : IDS_CONTAINER_COPY_FAILED,
            kContainersListCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    return TRUE;
}

ContainerJobSubmitter DefaultContainerJobSubmitter() {
    return [](CReplicationDoc& document) {
        return SubmitTheReplication(kContainerSubmitMode, &document, CString());
    };
}

BOOL SubmitContainerJob(wxWindow* parent, const CString& caption, const CString& containerName,
                        const CString& jobFile, const ContainerJobSubmitter& submit) {
    std::unique_ptr<CReplicationDoc> document;
    try {
        document = std::make_unique<CReplicationDoc>();
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "SubmitContainerJob", __FILE__, __LINE__);
        CheckError(parent, CString(), caption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    std::string path = jobFile.utf8_string();
    // A missing file is told once, in the box below (the document's reader
    // would show a box of its own first).
    bool present = !path.empty() && gf_file_exist_no_error(path.c_str());
    if (!present && !path.empty())
        err_set_error(ERR_GEN_GENERAL, ("the job file " + path + " is missing").c_str());
    if (present && document->GetFromFile(jobFile) && submit(*document) == 0) return TRUE;
    CheckError(parent, CString::Format("Error in submitting container [%s].", containerName),
               caption, TRUE, kErrorBox, FALSE);
    return FALSE;
}

BOOL SubmitContainer(ContainerService& service, wxWindow* parent, uint32_t location,
                     const CString& name, const ContainerJobSubmitter& submit) {
    FunctionTrace trace("OnContSubmit");
    // The boxes of this command tell its own reasons only.
    err_clear_error_stack();
    OpenedContainer opened;
    if (!ContainerRetrieval(service, parent, kContainerActionOpen, location, name, CString(),
                            &opened))
        return FALSE;
    BOOL all = TRUE;
    int count = get_container_number_of_jobs(opened.handle);
    for (int index = 0; all && index < count; ++index) {
        CString file = FromUTF8(get_container_job_filename(opened.handle, index));
        all = SubmitContainerJob(parent, kContainersListCaption, name, file, submit);
    }
    close_container_file(opened.handle);
    ReleaseContainer(opened);
    return all;
}

BOOL RemoveContainerJobs(wxWindow* parent, container_handle* handle, const std::vector<int>& rows) {
    FunctionTrace trace("OnContainerJobRemove");
    // The boxes of this command tell its own reasons only.
    err_clear_error_stack();
    if (handle == nullptr || rows.empty()) return FALSE;
    CString question;
    if (rows.size() == 1) {
        container_job* entry = nullptr;
        CString jobName = get_container_job_data(handle, rows.front(), &entry) && entry != nullptr
                              ? FromUTF8(entry->job_name)
                              : CString();
        question = FormatInserts(FromUTF8(ui::Resources::FindString(IDS_CONTAINER_JOB_QUESTION)),
                                 "remove", jobName);
    } else {
        question = "Delete " +
                   StringResource(IDS_CONTAINER_JOBS_SELECTED, CString::Format("%zu", rows.size()));
    }
    CString name = HandleName(handle);
    if (AskYesNo(parent, question, kContainersCaption)) {
        for (int row : rows) {
            if (!remove_container_job(handle, row)) {
                DisplayStringIDs(parent, IDS_CONTAINER_JOB_DELETION_FAILED, kContainersCaption,
                                 kInformationBox);
                return FALSE;
            }
        }
    }
    if (!container_arrange_job_table(handle)) {
        CheckError(
            parent,
            CString::Format("Error in arranging container [%s], after the jobs deletion.\n", name),
            kContainersCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    if (!set_container_job_names(handle)) {
        CheckError(parent, CString::Format("Error in setting container [%s] new jobs.\n", name),
                   kContainersCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    return TRUE;
}

BOOL SaveContainerHandle(wxWindow* parent, container_handle* handle, const CString& name,
                         const CString& description, BOOL windowsCenter) {
    FunctionTrace trace("SaveContainer");
    if (handle == nullptr) return FALSE;
    if (windowsCenter && !ValidateWindowsFileName(name, "container")) return FALSE;
    if (!set_container_name(handle, name.utf8_string().c_str()) ||
        !set_container_description(handle, description.utf8_string().c_str()) ||
        !set_container_job_names(handle))
        return FALSE;
    if (!container_job_files_remove(handle)) {
        CheckError(parent, "Container did not remove all job files", kContainersCaption, TRUE,
                   kErrorBox, FALSE);
    }
    return close_container_file(handle) ? TRUE : FALSE;
}

BOOL SubmitContainerJobs(wxWindow* parent, container_handle* handle, const std::vector<int>& rows,
                         const ContainerJobSubmitter& submit, BOOL* declined) {
    FunctionTrace trace("OnOK");
    // The boxes of this command tell its own reasons only.
    err_clear_error_stack();
    *declined = FALSE;
    int count = get_container_number_of_jobs(handle);
    int selected = static_cast<int>(rows.size());
    if (selected < count &&
        DisplayStringIDs(parent, IDS_CONTAINER_SUBMIT_SOME, kContainersCaption, kQuestionBox,
                         CString::Format("%d", selected), CString::Format("%d", count)) != IDYES) {
        *declined = TRUE;
        return FALSE;
    }
    CString name = HandleName(handle);
    for (int row : rows) {
        container_job* entry = nullptr;
        if (!get_container_job_data(handle, row, &entry) || entry == nullptr) {
            CheckError(parent,
                       CString::Format("Error in submitting container [%s].\nError in retrieving "
                                       "job number [%d] data\n",
                                       name, row),
                       kContainersCaption, TRUE, kErrorBox, FALSE);
            return FALSE;
        }
        CString file = FromUTF8(get_container_job_filename(handle, row));
        if (file.empty()) {
            CheckError(parent,
                       CString::Format("Error in submitting container [%s].\nError in retrieving "
                                       "job [%s] file name\n",
                                       name, FromUTF8(entry->job_name)),
                       kContainersCaption, TRUE, kErrorBox, FALSE);
            return FALSE;
        }
        if (!SubmitContainerJob(parent, kContainersCaption, name, file, submit)) return FALSE;
    }
    return TRUE;
}
