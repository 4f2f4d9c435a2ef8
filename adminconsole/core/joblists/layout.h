// The job lists' column arithmetic, free of the list control: which table
// column a shown column is, whether a saved column order applies, how the
// columns grow with the window, and the sort comparison's direction.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// The table column (index into `shown`) of the subItem-th shown column;
// -1 when fewer columns are shown.
ADMINCONSOLE_API int TableColumnOfSubItem(std::span<const int> shown, int subItem);
// The sub-item of a table column, -1 when it is hidden or out of range.
ADMINCONSOLE_API int SubItemOfTableColumn(std::span<const int> shown, int column);

// A saved order (sub-items in display order) applies when it names each of
// the `columns` shown columns exactly once; any other is ignored and the
// natural order used.
ADMINCONSOLE_API bool SavedOrderApplies(const std::vector<int>& order, int columns);
// The order to save: the one in force, or the natural one when the saved one
// was ignored.
ADMINCONSOLE_API std::vector<int> NaturalOrder(int columns);

// The widths after the client grew by `gained` pixels: only for 1 to 16
// columns, only when gained is above 0 and the client width is at least the
// columns' sum; each column grows by gained / count, at least 1 pixel wide.
// Empty when nothing changes.
ADMINCONSOLE_API std::vector<int> GrownColumnWidths(const std::vector<int>& widths, int clientWidth,
                                                    int gained);

// Three-way comparisons of the sort keys (never a difference, which
// overflows on times and large counts), and the direction: nonzero sorts
// ascending, 0 puts larger values first.
ADMINCONSOLE_API int CompareNumbers(int64_t a, int64_t b);
ADMINCONSOLE_API int CompareTextsNoCase(const CString& a, const CString& b);
inline int DirectedResult(int ascendingResult, int sortType) {
    return sortType ? ascendingResult : -ascendingResult;
}
// A column click's new direction: 0 becomes 1, anything else 0.
inline int InvertedSortType(int sortType) {
    return sortType ? 0 : 1;
}
