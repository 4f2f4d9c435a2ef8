/*
 * Carries out the steps the father-and-sons details windows share, from filling the template's
 * places to ending the window. The first father query runs to its end on the calling thread and
 * lends its open context to a callback, which can walk the jobs with NextAnswerJob or
 * EdgeAnswerOf. The busy bar is driven by two timers the window owns: StepBusyBar serves the first
 * and starts the second, whose tick is meant for HideBusyBar. Nothing is kept here between calls.
 */
#include "joblists/detail_window_steps.h"

#include <wx/settings.h>

#include "baselib.h"
#include "controls/icon_wnd.h"
#include "controls/text_progress_ctrl.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"

namespace {

// The bar waits here until the data arrives, so a full bar always means an answer.
constexpr int kBusyBarCeiling = 90;
constexpr int kFullBarMilliseconds = 1500;
constexpr int kDetailedLevel = 2;

// The stage bars' colours, which the transfer bars share.
constexpr COLORREF kFilledColour = RGB(49, 101, 156);
constexpr COLORREF kTextOverFilled = RGB(255, 255, 166);
constexpr COLORREF kTextOverEmpty = RGB(0, 0, 0);

// StatesItem(12), for example, becomes field 10103 with the value "(x|12)".
QueryItem Item(int field, const std::string& value) {
    return {field, "(x|" + value + ")"};
}

}  // namespace

CTextProgressCtrl* ReplaceWithTextBar(wxWindow* place, bool darkText) {
    if (place == nullptr) return nullptr;
    wxWindow* parent = place->GetParent();
    // Parent, id and rectangle are read before Destroy, because the place is gone after it.
    // Callers must not use their pointer to the place again.
    const int id = place->GetId();
    const wxRect rect = place->GetRect();
    place->Destroy();
    auto* bar = new CTextProgressCtrl;
    bar->Create(parent, id, rect.GetPosition(), rect.GetSize());
    bar->SetRange(0, 100);
    bar->SetPos(0);
    bar->SetBgColor(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU).GetRGB());
    bar->SetBarColor(kFilledColour);
    bar->SetBarTextColor(kTextOverFilled);
    // Without darkText the control keeps its own default colour for this text.
    if (darkText) bar->SetTextColor(kTextOverEmpty);
    bar->SetShowText(TRUE);
    return bar;
}

wxGauge* ReplaceWithBusyBar(wxWindow* place) {
    if (place == nullptr) return nullptr;
    wxWindow* parent = place->GetParent();
    const int id = place->GetId();
    const wxRect rect = place->GetRect();
    place->Destroy();
    // The range of 100 matches the values StepBusyBar sets.
    auto* bar = new wxGauge(parent, id, 100, rect.GetPosition(), rect.GetSize());
    bar->SetValue(0);
    return bar;
}

CIconWnd* PlaceStateIcon(wxWindow* frame, int id, int strip) {
    if (frame == nullptr) return nullptr;
    const wxRect rect = frame->GetRect();
    auto* icon = new CIconWnd;
    // The icon becomes a sibling of the frame, not its child, and takes the frame's rectangle at
    // this moment; it does not follow later moves.
    icon->Create(frame->GetParent(), id, rect.GetPosition(), rect.GetSize());
    icon->LoadBitmap(strip);
    return icon;
}

QueryItem JobIdItem(const CString& jobId) {
    return Item(10203, jobId.utf8_string());
}

QueryItem StatesItem(int states) {
    return Item(10103, std::to_string(states));
}

QueryItem AppTypeItem(int appType) {
    return Item(10708, std::to_string(appType));
}

// The callback runs at most once and before this function returns. It must not keep the context,
// which is closed right after it.
void RunFirstFatherQuery(const std::vector<QueryItem>& items, const char* who,
                         const std::function<void(query_context*, const CenterZone&)>& answer) {
    CCommunication* communication = GetCommunication();
    if (communication == nullptr || communication->m_session == nullptr) {
        new_dbg_str(kConsoleTraceMask, "%s::InitFatherQuery no session\n", who);
        return;
    }
    query_definition* qd = nodelink_init_qd();
    if (qd == nullptr) return;
    bool built = nodelink_add_section_to_qd(qd, "Query Section") != 0;
    for (const QueryItem& item : items) {
        // After the first failure the remaining items are no longer added, and the descriptor is
        // freed without being sent.
        built = built && nodelink_add_item_to_qd(qd, item.field, item.value.c_str()) != 0;
    }
    if (!built) {
        new_dbg_str(kConsoleTraceMask, "%s::InitFatherQuery descriptor failed\n", who);
        nodelink_free_qd(qd);
        return;
    }
    CenterZone zone;
    query_context* context =
        nodelink_init_query(communication->m_session, kDetailedLevel, qd, &zone.serverTime,
                            &zone.minutesFromGmt, &zone.daylight);
    if (context == nullptr) {
        new_dbg_str(kConsoleTraceMask, "%s::InitFatherQuery: %s\n", who, err_get_error_msg());
    } else {
        answer(context, zone);
        // The context is closed before the descriptor it was opened with is freed.
        nodelink_close_query(context);
    }
    nodelink_free_qd(qd);
}

bool NextAnswerJob(query_context* context, AnswerJob* job) {
    if (context == nullptr) return false;
    // One byte more than the id size, all zero, so an id of full length still ends with a zero.
    char jobId[NODELINK_JOB_ID_SIZE + 1] = {};
    char* jobBuffer = nullptr;
    char* schedulerBuffer = nullptr;
    int jobLength = 0;
    int schedulerLength = 0;
    int changed = 0;
    if (!nodelink_query_next_job(context, &jobBuffer, &jobLength, &schedulerBuffer,
                                 &schedulerLength, &changed, jobId)) {
        return false;
    }
    // The job is written only on success; at the end of the answer the caller's job stays as it
    // was. The two buffers are passed on as the library's own pointers and are not freed here.
    job->id = CString::FromUTF8(jobId);
    job->jobBuffer = jobBuffer;
    job->schedulerBuffer = schedulerBuffer;
    job->changed = changed != 0;
    return true;
}

void StepBusyBar(wxGauge* bar, bool arrived, wxTimer& busy, wxTimer& release) {
    if (arrived) {
        // The busy timer stops first, since another of its ticks would start the release timer
        // anew and keep the full bar longer.
        busy.Stop();
        if (bar != nullptr) bar->SetValue(100);
        // Started even without a bar, so that the label can still be hidden.
        release.StartOnce(kFullBarMilliseconds);
    } else if (bar != nullptr && bar->GetValue() != kBusyBarCeiling) {
        bar->SetValue(bar->GetValue() + 1);
    }
}

void HideBusyBar(wxGauge* bar, wxWindow* label) {
    if (bar != nullptr) bar->Hide();
    if (label != nullptr) label->Hide();
}

void EndDetailsQueryThread(std::shared_ptr<CDetailsQueryThread>& thread) {
    if (!thread) return;
    // The request is posted before the wait, so the thread has a reason to end while it is being
    // waited for. An empty pointer returns above, which makes a second call harmless.
    thread->Post({ID_THREAD_TERMINATE_REQUEST, 0, 0});
    TerminateWorkingThreadGui(thread, TRUE, __FILE__, __LINE__);
    thread.reset();
}

void EndDetailsWindow(const std::weak_ptr<CThreadInfo>& host, wxWindow* window) {
    // The lock keeps the record alive while its thread id is read; a host that has already gone
    // gives null and the window is destroyed directly.
    if (std::shared_ptr<CThreadInfo> record = host.lock()) {
        ui::PostThreadMessage(record->threadId, {ID_THREAD_TERMINATE_REQUEST, 1, 0});
    } else {
        window->Destroy();  // no thread to end it
    }
}

EdgeAnswer EdgeAnswerOf(query_context* context) {
    if (context == nullptr) return EdgeAnswer();
    // The returned function holds only the context's pointer: use it while the context is open,
    // and for one pass, as each call moves on to the next job.
    return [context](EdgeAnswerJob* job) {
        AnswerJob next;
        if (!NextAnswerJob(context, &next)) return false;
        job->id = next.id;
        job->jobBuffer = next.jobBuffer;
        job->schedulerBuffer = next.schedulerBuffer;
        job->changed = next.changed;
        return true;
    };
}
