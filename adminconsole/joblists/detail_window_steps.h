// Steps the job details windows with father and sons (a distribution's, a
// continuous update job's and a distribution rollback's) take alike: the
// bars and the state icon in the places their templates keep, the father's
// first query and its answers, the busy bar while their first data is on
// the way, and the end of their query threads and of the window itself.
#pragma once

#include <wx/gauge.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/distributions/edge_list_model.h"
#include "core/shell/console_api.h"
#include "distributions/query_thread.h"
#include "shell/thread_info.h"
#include "shell/thread_list.h"
#include "ui/dialog_template.h"

class CIconWnd;
class CTextProgressCtrl;

// The details windows' templates: a label or a value one line high, and a
// read-only edit.
constexpr ui::ControlSpec DetailLabel(int id, const char* text, int tabOrder, int x, int y,
                                      int width) {
    return {id, ui::ControlKind::Static, text, true, tabOrder, {x, y, width, 9}};
}
constexpr ui::ControlSpec DetailField(int id, int tabOrder, int x, int y, int width) {
    return DetailLabel(id, "", tabOrder, x, y, width);
}
constexpr ui::ControlSpec DetailEdit(int id, int tabOrder, int x, int y, int width) {
    return {id, ui::ControlKind::Edit, "", true, tabOrder, {x, y, width, 11}, ui::kControlReadOnly};
}

// The template keeps a static where a control goes: the control takes its
// place, its parent and its id (none where the place is missing).
// A stage or transfer bar in the details windows' colours, the text over
// its empty part black when `darkText`.
ADMINCONSOLE_API CTextProgressCtrl* ReplaceWithTextBar(wxWindow* place, bool darkText);
// The busy bar, empty.
ADMINCONSOLE_API wxGauge* ReplaceWithBusyBar(wxWindow* place);
// The job's state icon over `frame` (which stays), with id `id`, its
// pictures from the bitmap strip `strip`.
ADMINCONSOLE_API CIconWnd* PlaceStateIcon(wxWindow* frame, int id, int strip);

// One item of a query descriptor: a field and its value as "(x|value)".
struct QueryItem {
    int field;
    std::string value;
};
ADMINCONSOLE_API QueryItem JobIdItem(const CString& jobId);
ADMINCONSOLE_API QueryItem StatesItem(int states);
ADMINCONSOLE_API QueryItem AppTypeItem(int appType);

// What the center tells beside a query's answer.
struct CenterZone {
    int serverTime = 0;
    int minutesFromGmt = 781;
    int daylight = 0;
};
// The father's first query, made on the window's own thread over the
// console's session at the detailed level with `items` in their order:
// `answer` reads the open context, which is closed after. Nothing is read
// without a session, a descriptor or an answer (traced under `who`).
ADMINCONSOLE_API void RunFirstFatherQuery(
    const std::vector<QueryItem>& items, const char* who,
    const std::function<void(query_context*, const CenterZone&)>& answer);

// The next job of an answer, as the client library hands it out.
struct AnswerJob {
    CString id;
    char* jobBuffer = nullptr;
    char* schedulerBuffer = nullptr;
    bool changed = false;
};
// FALSE at the end of the answer (and for an answer without context).
ADMINCONSOLE_API bool NextAnswerJob(query_context* context, AnswerJob* job);

// On each tick of `busy`: the bar one step further, up to 90. Once the data
// has `arrived`: the bar full, `busy` stopped and `release` started, so the
// full bar stays a moment before HideBusyBar.
ADMINCONSOLE_API void StepBusyBar(wxGauge* bar, bool arrived, wxTimer& busy, wxTimer& release);
// When `release` fires: the bar and its label hidden (either may be gone).
ADMINCONSOLE_API void HideBusyBar(wxGauge* bar, wxWindow* label);

// The sons of a query answer as the edge merge reads them, one job a call;
// an answer without context holds none.
ADMINCONSOLE_API EdgeAnswer EdgeAnswerOf(query_context* context);

// Asks a query thread to end and waits for it while this thread serves its
// events, so a reply under way completes (and finds the data gone); one
// still inside a network call when the wait's bound passes is let go, never
// killed. `thread` is empty after.
ADMINCONSOLE_API void EndDetailsQueryThread(std::shared_ptr<CDetailsQueryThread>& thread);
template <class Thread>
void EndDetailsQueryThread(std::shared_ptr<Thread>& thread) {
    std::shared_ptr<CDetailsQueryThread> base = std::move(thread);
    EndDetailsQueryThread(base);
}

// The end of a cleaned-up details window: the thread that hosts it is asked
// to end (and destroys it); without one, the window is destroyed here.
ADMINCONSOLE_API void EndDetailsWindow(const std::weak_ptr<CThreadInfo>& host, wxWindow* window);
