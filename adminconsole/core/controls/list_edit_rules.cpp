/*
 * Works out what an editable list does from the values and callbacks it is given, and keeps no
 * state of its own. The style bits pick the branch: where a function tests both seMultiColumns and
 * se2Columns by themselves, seMultiColumns comes first and wins when both are set. The geometry
 * functions take the row bounds and column widths from the caller and add the widths up from the
 * row's left edge.
 */
#include "core/controls/list_edit_rules.h"

#include <algorithm>

#include "core/shell/text_helpers.h"

CommitDecision DecideCommit(const CommitRequest& request) {
    CommitDecision decision;
    decision.text = request.editedText;
    TrimSpaces(decision.text);
    const bool multi = IsMultiColumnMode(request.style);

    // Escape keeps the cell; a new one-column row that was never filled has
    // nothing to keep.
    if (request.cancelled) {
        decision.action =
            (!multi && request.oldText.empty()) ? CommitAction::Remove : CommitAction::Keep;
        decision.text = request.oldText;
        return decision;
    }

    if (decision.text.empty()) {
        if (request.oldText.empty()) {
            decision.action = multi ? CommitAction::Keep : CommitAction::Remove;
        } else if (multi) {
            // A cell of a multi-column row may be emptied on purpose.
            decision.action = CommitAction::Commit;
        } else {
            decision.action = CommitAction::Keep;
            decision.text = request.oldText;
        }
        return decision;
    }

    // Only lists with a single edit column are checked. An unchanged text skips the duplicate
    // search but still goes to verify. The duplicate test runs first, so a text that fails both is
    // refused as a duplicate.
    if ((request.style & seMultiColumns) == 0 && !request.hasSecondEditColumn) {
        if (decision.text != request.oldText && request.existsInOtherRow &&
            request.existsInOtherRow(decision.text)) {
            decision.action = CommitAction::Reject;
            decision.rejectError = kGuiErrorDuplicate;
            return decision;
        }
        if (request.verify && !request.verify(decision.text)) {
            decision.action = CommitAction::Reject;
            decision.rejectError = kGuiErrorInvalid;
            return decision;
        }
    }
    decision.action = CommitAction::Commit;
    return decision;
}

int NextEditColumn(unsigned style, const EditColumns& columns, int columnCount, int current,
                   bool right) {
    if (style & seMultiColumns) {
        if (current < 0 || current >= columnCount) return -1;
        // Right wraps round and left stops at the first column: of 3 columns, right of 2 is 0,
        // while left of 0 stays 0.
        if (right) return (current + 1) % columnCount;
        return std::max(current - 1, 0);
    }
    // se3ColumnCombo has an effect only together with se2Columns; alone it ends here.
    if ((style & se2Columns) == 0) return -1;
    if (style & se3ColumnCombo) {
        // Left: edit -> combo -> second -> edit; Right the other way round.
        if (current == columns.edit) return right ? columns.second : columns.combo;
        if (current == columns.combo) return right ? columns.edit : columns.second;
        if (current == columns.second) return right ? columns.combo : columns.edit;
        return -1;
    }
    // With two columns either direction leads to the other one, so right is not looked at.
    if (current == columns.edit) return columns.second;
    if (current == columns.second) return columns.edit;
    return -1;
}

int CompareListTexts(const CString& first, const CString& second) {
    return first.CmpNoCase(second);
}

std::optional<CellRect> CellEditorRect(const CellRect& row, const std::vector<int>& columnWidths,
                                       int column, int clientWidth, int* scrollBy) {
    if (scrollBy != nullptr) *scrollBy = 0;
    if (column < 0 || column >= static_cast<int>(columnWidths.size())) return std::nullopt;
    const int width = columnWidths[static_cast<size_t>(column)];
    if (width < 10) return std::nullopt;
    int offset = 0;
    for (int i = 0; i < column; ++i) offset += columnWidths[static_cast<size_t>(i)];

    CellRect cell = row;
    // A cell that starts outside the client area is scrolled to its left edge. With row.left 0,
    // three columns of 100 and a client width of 150, column 2 starts at 200: the scroll is 200
    // and the editor runs from 4 to 101. A cell that starts inside but runs past the edge is not
    // scrolled, only cut off by the min below.
    if (offset + cell.left < 0 || offset + cell.left > clientWidth) {
        const int scroll = offset + cell.left;
        if (scrollBy != nullptr) *scrollBy = scroll;
        cell.left -= scroll;
    }
    cell.left += offset + 4;
    cell.right = std::min(cell.left + width - 3, clientWidth);
    return cell;
}

HitCell HitTestRows(int x, int y, int top, int perPage, int count,
                    const std::function<CellRect(int)>& rowBounds,
                    const std::vector<int>& columnWidths) {
    HitCell hit;
    const int last = std::min(top + perPage, count);
    for (int row = std::max(top, 0); row < last; ++row) {
        const CellRect bounds = rowBounds(row);
        if (!bounds.Contains(x, y)) continue;
        hit.row = row;
        int left = bounds.left;
        for (size_t column = 0; column < columnWidths.size(); ++column) {
            // Neighbours share an edge, and the left one takes it: with widths 50 and 50 from 0, x
            // = 50 is column 0 and 51 is column 1. Right of the last column the row is still
            // reported, with column left at 0.
            if (x >= left && x <= left + columnWidths[column]) {
                hit.column = static_cast<int>(column);
                break;
            }
            left += columnWidths[column];
        }
        break;
    }
    return hit;
}

bool IsEmptyListRow(unsigned style, const EditColumns& columns, const std::vector<CString>& texts) {
    // A column outside texts counts as empty, so with second at its default of -1 the edit column
    // alone decides.
    auto empty = [&texts](int column) {
        return column < 0 || column >= static_cast<int>(texts.size()) ||
               texts[static_cast<size_t>(column)].empty();
    };
    if (style & seMultiColumns) {
        return std::all_of(texts.begin(), texts.end(),
                           [](const CString& text) { return text.empty(); });
    }
    if (style & se2Columns) return empty(columns.edit) && empty(columns.second);
    return empty(columns.edit);
}
