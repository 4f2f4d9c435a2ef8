// The job lists' rich tooltip: when the pointer rests on a job's state
// icon, the job's id, state, stage, message and transfer progress. A row's
// item data is its job record (JobTooltipRecord).
#pragma once

#include <wx/listctrl.h>

#include "controls/pptooltip.h"
#include "core/console_api.h"
#include "core/job_tooltip_text.h"
#include "ui/vocabulary.h"

// The tooltip's looks, its auto-pop delay, the state images (strip 185)
// and one tool over the whole list.
ADMINCONSOLE_API void InitJobsToolTip(wxWindow* list, CPPToolTip* tooltip, int autoPopMs);

// From the list's mouse-move handler, the pointer in the list's client
// coordinates. Nothing while tooltips are off (shown keeps its value);
// otherwise tool 0 takes the job under the pointer's state icon and shown
// says whether there was one.
ADMINCONSOLE_API void ShowJobListTooltip(unsigned mouseFlags, const wxPoint& where,
                                         wxListCtrl* list, wxWindow* unused, CPPToolTip* tooltip,
                                         BOOL tooltipsEnabled, BOOL* shown);
