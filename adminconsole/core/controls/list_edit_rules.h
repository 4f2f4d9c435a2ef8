// The rules of the console's editable lists that need no window: what a
// finished cell edit does to the row, which column the editor moves to, how
// rows sort, where an editor goes over a cell, which row and column lie
// under a point, and which rows count as empty. CSortListCtrl
// (controls/sort_listctrl.h) applies them to its widget.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// The list style bits.
enum SortListStyle : unsigned {
    seLabelEdit = 0x0001,
    seCombo = 0x0002,
    seIPAddress = 0x0004,
    seCheckBox = 0x0010,
    seReadOnly = 0x0020,
    se2Columns = 0x0040,
    seNoSort = 0x0080,
    seNoFullRowSelect = 0x0100,
    seSynchronized = 0x0200,
    seGridLines = 0x0400,
    seImageList = 0x0800,
    se3ColumnCombo = 0x1000,
    seToolTips = 0x2000,
    seMultiColumns = 0x4000,
};
// se2Columns or seMultiColumns: every test of "the multi-column modes".
inline constexpr unsigned kMultiColumnModes = se2Columns | seMultiColumns;

inline bool IsMultiColumnMode(unsigned style) {
    return (style & kMultiColumnModes) != 0;
}

// What a finished edit does.
enum class CommitAction {
    Remove,  // the row goes (a new row left empty in a one-column list)
    Keep,    // the cell stays as it was (cancelled, or emptied and undone)
    Reject,  // refused: the operator is told and the editor reopens with the text
    Commit,  // the text is stored in the cell
};

struct CommitRequest {
    unsigned style = seLabelEdit;
    bool hasSecondEditColumn = false;
    CString oldText;     // the cell's text before the edit
    CString editedText;  // what the editor reported (absent counts as empty)
    bool cancelled = false;
    // Another row holds the text in the edit column, compared without case.
    std::function<bool(const CString&)> existsInOtherRow;
    // The owner's check; unset accepts every text.
    std::function<bool(const CString&)> verify;
};

struct CommitDecision {
    CommitAction action = CommitAction::Keep;
    CString text;         // the trimmed text: stored on Commit, reopened on Reject
    int rejectError = 0;  // GUI error text 36 (duplicate) or 38 (failed the check)
};

inline constexpr int kGuiErrorDuplicate = 36;
inline constexpr int kGuiErrorInvalid = 38;

// The commit protocol. A cancelled edit leaves the cell as it was in every
// mode; only a one-column list's new row that was never filled goes.
ADMINCONSOLE_API CommitDecision DecideCommit(const CommitRequest& request);

// The column the editor moves to from `current` with Ctrl+Left (right =
// false) or Ctrl+Right; -1 when `current` is not a column the mode edits.
struct EditColumns {
    int edit = 0;
    int second = -1;
    int combo = 2;
};
ADMINCONSOLE_API int NextEditColumn(unsigned style, const EditColumns& columns, int columnCount,
                                    int current, bool right);

// Two cell texts in sort order: Unicode text without regard to case ("A"
// before "b", "10" before "9"); negative, 0 or positive.
ADMINCONSOLE_API int CompareListTexts(const CString& first, const CString& second);

// A rectangle in the list's client pixels, right and bottom excluded.
struct CellRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Where an editor goes over column `column` of a row whose bounds are
// `row`: none for a column past the last or narrower than 10 pixels.
// `scrollBy` is what the list scrolls sideways first to bring the cell in.
ADMINCONSOLE_API std::optional<CellRect> CellEditorRect(const CellRect& row,
                                                        const std::vector<int>& columnWidths,
                                                        int column, int clientWidth, int* scrollBy);

// The row and column under a point among the visible rows [top, top +
// perPage), not past `count`; row -1 when none. A column's span includes
// both its edges; the first column that holds x wins.
struct HitCell {
    int row = -1;
    int column = 0;
};
ADMINCONSOLE_API HitCell HitTestRows(int x, int y, int top, int perPage, int count,
                                     const std::function<CellRect(int)>& rowBounds,
                                     const std::vector<int>& columnWidths);

// RemoveEmptyLines' test of one row: every column empty in seMultiColumns
// mode, both edit columns in se2Columns mode, else the edit column.
ADMINCONSOLE_API bool IsEmptyListRow(unsigned style, const EditColumns& columns,
                                     const std::vector<CString>& texts);
