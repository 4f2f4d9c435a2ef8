// The job lists' rich tooltip: when the pointer rests on a job's state
// icon, the job's id, state, stage, message and transfer progress. A row's
// item data is its job record (JobTooltipRecord).
#pragma once

#include <wx/listctrl.h>

#include "controls/pptooltip.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

// The rich tooltips' looks: the gradient and its colours.
ADMINCONSOLE_API void SetJobTooltipLooks(CPPToolTip& tooltip);

// The row whose state icon (the image at the start of its first column)
// is under `where`, in the list's client coordinates, with that icon's
// rectangle; -1 when the pointer is on no row's icon.
ADMINCONSOLE_API long JobStateIconAt(wxListCtrl* list, const wxPoint& where, wxRect* icon);

// Tool 0 of `tooltip` over a row's state icon, telling `markup`: below the
// pointer for the top rows, above it further down, so it stays inside the
// list. False when the tooltip has no tool.
ADMINCONSOLE_API bool SetStateIconTool(CPPToolTip& tooltip, long row, const wxRect& icon,
                                       const CString& markup);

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
