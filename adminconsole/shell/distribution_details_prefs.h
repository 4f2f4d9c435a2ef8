// The preferences the distribution details window reads and writes, behind
// functions: the preferences' column counts and the edge list's data
// columns are both global names, so the window's code never sees the
// preferences' header together with the edge list's.
#pragma once
#include "core/console_api.h"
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
// TRUE when saved (or when there is nothing to save).
ADMINCONSOLE_API BOOL SavePreferences();
}  // namespace distribution_details
