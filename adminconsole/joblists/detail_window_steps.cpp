#include "joblists/detail_window_steps.h"

#include "nodelink.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"

namespace {

constexpr int kBusyBarCeiling = 90;
constexpr int kFullBarMilliseconds = 1500;

}  // namespace

void StepBusyBar(wxGauge* bar, bool arrived, wxTimer& busy, wxTimer& release) {
    if (arrived) {
        busy.Stop();
        if (bar != nullptr) bar->SetValue(100);
        release.StartOnce(kFullBarMilliseconds);
    } else if (bar != nullptr && bar->GetValue() != kBusyBarCeiling) {
        bar->SetValue(bar->GetValue() + 1);
    }
}

void HideBusyBar(wxGauge* bar, wxWindow* label) {
    if (bar != nullptr) bar->Hide();
    if (label != nullptr) label->Hide();
}

void EndDetailsQueryThread(std::shared_ptr<CDistributionQueryThread>& thread) {
    if (!thread) return;
    ui::PostThreadMessage(thread->GetThreadId(), {ID_THREAD_TERMINATE_REQUEST, 0, 0});
    TerminateWorkingThreadGui(thread, TRUE, __FILE__, __LINE__);
    thread.reset();
}

void EndDetailsWindow(const std::weak_ptr<CThreadInfo>& host, wxWindow* window) {
    if (std::shared_ptr<CThreadInfo> record = host.lock()) {
        ui::PostThreadMessage(record->threadId, {ID_THREAD_TERMINATE_REQUEST, 1, 0});
    } else {
        window->Destroy();  // no thread to end it
    }
}

EdgeAnswer EdgeAnswerOf(query_context* context) {
    if (context == nullptr) return EdgeAnswer();
    return [context](EdgeAnswerJob* job) {
        char jobId[NODELINK_JOB_ID_SIZE] = {};
        char* jobBuffer = nullptr;
        char* schedulerBuffer = nullptr;
        int jobLength = 0;
        int schedulerLength = 0;
        int changed = 0;
        if (!nodelink_query_next_job(context, &jobBuffer, &jobLength, &schedulerBuffer,
                                     &schedulerLength, &changed, jobId)) {
            return false;
        }
        job->id = CString::FromUTF8(jobId);
        job->jobBuffer = jobBuffer;
        job->schedulerBuffer = schedulerBuffer;
        job->changed = changed != 0;
        return true;
    };
}
