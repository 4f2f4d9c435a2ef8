/*
 * Decides which tree items a range selects, what a printed cell shows and how a path is described
 * for an icon lookup. The three functions share no state and work only on their arguments.
 */
#include "core/controls/tree_model.h"

#include <algorithm>

std::vector<bool> RangeSelection(std::size_t count, std::ptrdiff_t anchor, std::ptrdiff_t target) {
    std::vector<bool> selected(count, false);
    auto valid = [count](std::ptrdiff_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < count;
    };
    if (!valid(anchor)) anchor = target;
    if (!valid(target)) target = anchor;
    // Still invalid only when both ends were, and then nothing is selected. Of 5 items, anchor 3
    // and target 1 select 1 to 3; anchor -1 and target 2 select just 2.
    if (!valid(anchor)) return selected;
    for (std::ptrdiff_t i = std::min(anchor, target); i <= std::max(anchor, target); ++i)
        selected[static_cast<std::size_t>(i)] = true;
    return selected;
}

TreeCell TreeCellKind(const TreeCellQuery& cell) {
    // An ancestor's column only carries its line on down to a later sibling.
    if (!cell.ownColumn) {
        return cell.lines && cell.hasNextSibling ? TreeCell::kVertical : TreeCell::kNothing;
    }
    if (cell.buttons && cell.hasChildren) {
        bool more = cell.hasNextSibling && cell.lines;
        if (cell.expanded) return more ? TreeCell::kMinusMore : TreeCell::kMinusLast;
        return more ? TreeCell::kPlusMore : TreeCell::kPlusLast;
    }
    if (cell.lines) return cell.hasNextSibling ? TreeCell::kTee : TreeCell::kCorner;
    return TreeCell::kNothing;
}

IconQuery IconQueryFor(const std::string& path) {
    IconQuery query;
    if (path == "\\") {
        query.path = "c:\\some_directory";
        query.folder = true;
        return query;
    }
    query.path = path;
    if (!path.empty() && path.back() == ':') {
        query.path += '\\';
        query.folder = true;
        query.drive = true;
        return query;
    }
    // Already a drive root such as "C:\", so the path needs no added backslash.
    if (path.size() == 3 && path[1] == ':' && path[2] == '\\') {
        query.folder = true;
        query.drive = true;
        return query;
    }
    std::size_t name = path.find_last_of("\\/");
    name = name == std::string::npos ? 0 : name + 1;
    std::size_t dot = path.rfind('.');
    // The dot must lie inside the file name, neither first nor last: "dir.d\file", ".profile" and
    // "name." have no extension, while "Setup.EXE" gives "exe".
    if (dot != std::string::npos && dot > name && dot + 1 < path.size()) {
        for (char c : path.substr(dot + 1))
            query.extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return query;
}
