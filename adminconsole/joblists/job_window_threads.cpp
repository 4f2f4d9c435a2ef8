#include "joblists/job_window_threads.h"

#include <new>
#include <utility>

#include "baselib.h"
#include "core/joblists/query_doc.h"
#include "jobdef/replication_doc.h"
#include "shell/check_error.h"
#include "shell/thread_list.h"
#include "ui/threads.h"

namespace {

constexpr int kOutOfMemory = 4097;  // "out of memory (%s at %s-%d)"
const char* const kCaption = "Replication Routines";

JobDefinitionThreadFactory& Factory() {
    static JobDefinitionThreadFactory factory;
    return factory;
}

JobDialogRunners& Runners() {
    static JobDialogRunners runners;
    return runners;
}

void ShowOutOfMemory(const char* operation, int line) {
    err_set_error(kOutOfMemory, operation, __FILE__, line);
    CheckError(nullptr, CString(), kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
}

std::shared_ptr<JobDefinitionThread> MakeThread(const char* operation, int line) {
    std::shared_ptr<JobDefinitionThread> thread;
    try {
        if (Factory()) thread = Factory()();
    } catch (const std::bad_alloc&) {
        thread.reset();
    }
    if (!thread) ShowOutOfMemory(operation, line);
    return thread;
}

std::shared_ptr<CThreadInfo> NewRecord() {
    try {
        return std::make_shared<CThreadInfo>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Lists the record of a new definition window and starts it.
void ListAndResume(const std::shared_ptr<JobDefinitionThread>& thread,
                   const std::shared_ptr<CThreadInfo>& record, ThreadList* list) {
    record->AttachWindowThread(thread);
    thread->SetThreadInfo(record);
    if (list != nullptr) {
        RemoveAllUnTerminatedThreadsAndProcesses(list);
        list->push_back(record);
    }
    thread->Resume();
}

void StartNew(const std::shared_ptr<JobDefinitionThread>& thread, int kind,
              const ui::WindowRef& owner, ThreadList* list, const char* operation, int line) {
    std::shared_ptr<CThreadInfo> record = NewRecord();
    if (!record) {
        // The new thread was never resumed: it simply goes.
        ShowOutOfMemory(operation, line);
        ui::EndThisThread(0);
    }
    record->kind = kind;
    record->parentWindow = owner;
    ListAndResume(thread, record, list);
}

}  // namespace

JobDefinitionThreadFactory SetJobDefinitionThreadFactory(JobDefinitionThreadFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

BOOL InitThreadInfo(std::shared_ptr<CThreadInfo>& record) {
    record = NewRecord();
    if (record) return TRUE;
    ShowOutOfMemory("InitThreadInfo", __LINE__);
    return FALSE;
}

void StartNewReplication(int mode, int direction, int thirdValue, const ui::WindowRef& owner,
                         ThreadList* list) {
    std::shared_ptr<JobDefinitionThread> thread = MakeThread("StartNewReplication()", __LINE__);
    if (!thread) return;
    thread->SetNewJobInfo(mode, direction, thirdValue, owner);
    StartNew(thread, mode, owner, list, "StartNewReplication()", __LINE__);
}

void StartNewContainerReplication(int containerAction, const CString& containerJob,
                                  const CString& containerId, BOOL useTemplate, int direction,
                                  const ui::WindowRef& owner, ThreadList* list) {
    std::shared_ptr<JobDefinitionThread> thread =
        MakeThread("StartNewContainerReplication()", __LINE__);
    if (!thread) return;
    thread->SetContainerJobInfo(containerAction, containerJob, containerId, useTemplate, direction,
                                owner);
    StartNew(thread, JOB_CONTAINER, owner, list, "StartNewContainerReplication()", __LINE__);
}

void StartNewContainerReplication(int containerAction, int containerJob,
                                  container_handle* container, BOOL useTemplate, int direction,
                                  const ui::WindowRef& owner, ThreadList* list) {
    std::shared_ptr<JobDefinitionThread> thread =
        MakeThread("StartNewContainerReplication()", __LINE__);
    if (!thread) return;
    thread->SetContainerJobInfo(containerAction, CString::Format("%d", containerJob), CString(),
                                useTemplate, direction, owner);
    thread->SetContainerHandle(container);
    StartNew(thread, JOB_CONTAINER, owner, list, "StartNewContainerReplication()", __LINE__);
}

void StartJobWindowThread(int mode, const CString& jobId, const ui::WindowRef& owner,
                          const std::shared_ptr<CThreadInfo>& record) {
    if (!record) return;
    std::shared_ptr<JobDefinitionThread> thread = MakeThread("StartJobWindowThread", __LINE__);
    if (!thread) return;
    record->jobId = JobNumberFromText(jobId);
    record->kind = mode;
    record->parentWindow = owner;
    thread->SetJobInfo(mode, jobId, owner);
    // The caller lists the record after Resume; InitInstance runs from the
    // event queue, after that.
    ListAndResume(thread, record, nullptr);
}

JobDialogRunners SetJobDialogRunners(JobDialogRunners runners) {
    return std::exchange(Runners(), std::move(runners));
}

CString PropertiesCaption(BOOL isUpload) {
    return isUpload ? "Upload Properties" : "Download Properties";
}

void DisplayPropertiesDialog(CReplicationDoc& document, wxWindow* parent) {
    const JobDialogRunners& runners = Runners();
    // The sheet's result is not used: its OK has written the document.
    if (!runners.runPropertySheet ||
        !runners.runPropertySheet(document, PropertiesCaption(document.m_is_upload),
                                  document.m_active_page, parent)) {
        ShowOutOfMemory("DisplayPropertiesDialog", __LINE__);
    }
}

void DisplayScheduleDialog(CReplicationDoc& document, BOOL viewOnly, BOOL isDistribution) {
    if (Runners().runSchedule) Runners().runSchedule(document, viewOnly, isDistribution);
}
