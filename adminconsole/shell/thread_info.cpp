/*
 * Keeps a job record in the registry of live objects from construction to destruction and links it
 * to its window thread's end.
 */
#include "shell/thread_info.h"

#include "shell/local_files.h"
#include "ui/window_thread.h"

CThreadInfo::CThreadInfo() {
    ui::RegisterLiveObject(this);
}

CThreadInfo::~CThreadInfo() {
    ui::UnregisterLiveObject(this);
    if (!fileToDelete.empty()) GuiDeletePlainFile(fileToDelete);
}

void CThreadInfo::AttachWindowThread(const std::shared_ptr<ui::WindowThread>& thread) {
    handle = thread;
    threadId = thread->GetThreadId();
    thread->SetOwner(parentWindow, kind, jobId);
    // Held weakly, so the thread's callback cannot keep the record, and with it the file, alive.
    std::weak_ptr<CThreadInfo> record = weak_from_this();
    thread->SetOnFinished([record] {
        if (auto held = record.lock()) held->finished = 1;
    });
}
