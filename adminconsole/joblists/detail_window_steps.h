// Steps the job details windows (a distribution's and a real-time run's)
// take alike: the busy bar while their first data is on the way, and the
// end of their query threads and of the window itself.
#pragma once

#include <wx/gauge.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <memory>

#include "core/distributions/edge_list_model.h"
#include "core/shell/console_api.h"
#include "distributions/query_thread.h"
#include "shell/thread_info.h"
#include "shell/thread_list.h"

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
// events, so a reply under way completes (and finds the data gone);
// `thread` is empty after.
ADMINCONSOLE_API void EndDetailsQueryThread(std::shared_ptr<CDistributionQueryThread>& thread);

// The end of a cleaned-up details window: the thread that hosts it is asked
// to end (and destroys it); without one, the window is destroyed here.
ADMINCONSOLE_API void EndDetailsWindow(const std::weak_ptr<CThreadInfo>& host, wxWindow* window);
