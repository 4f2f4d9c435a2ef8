// The preferences the distribution details window reads and writes, behind
// functions: the preferences' column counts and the edge list's data
// columns are both global names, so the window's code never sees the
// preferences' header together with the edge list's.
#pragma once
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

namespace distribution_details {
// Whether the console has preferences; without them the getters give the
// defaults and the setters do nothing.
ADMINCONSOLE_API bool HasPreferences();
ADMINCONSOLE_API int EdgeFilterMask();
ADMINCONSOLE_API void SetEdgeFilterMask(int mask);
ADMINCONSOLE_API int RefreshRate();
ADMINCONSOLE_API int EdgeSortedByColumn();
ADMINCONSOLE_API void SetEdgeSortedByColumn(int column);
// Whether the edge columns changed since the last answer; clears the mark.
ADMINCONSOLE_API bool EdgeColumnsChanged();
ADMINCONSOLE_API void ClearEdgeColumnsChanged();
// One edge column of the preferences, by data index (0 the State column).
struct EdgeColumnSetting {
    CString title;
    int width = 0;
    bool shown = true;
    bool ascending = true;
};
ADMINCONSOLE_API int EdgeColumnCount();
ADMINCONSOLE_API EdgeColumnSetting EdgeColumn(int column);
ADMINCONSOLE_API void SetEdgeColumnWidth(int column, int width);
ADMINCONSOLE_API void SetEdgeColumnAscending(int column, bool ascending);
// "Edge Columns Order": the displayed columns' order as the header keeps it.
ADMINCONSOLE_API std::vector<int> EdgeColumnsOrder();
ADMINCONSOLE_API void SetEdgeColumnsOrder(const std::vector<int>& order);
// The rich tooltips' "Tooltip flag" and "Tooltip delay time" (seconds).
ADMINCONSOLE_API bool TooltipsEnabled();
ADMINCONSOLE_API int TooltipDelaySeconds();
// TRUE when saved (or when there is nothing to save).
ADMINCONSOLE_API BOOL SavePreferences();
}  // namespace distribution_details
