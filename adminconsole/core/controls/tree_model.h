// Toolkit-free rules of the console's trees: the depth-first walk that the
// multi-selection tree and the tree printer share, the items a Shift
// selection covers, the kind of each cell of a printed row, and the form
// in which the system image list asks for a path's icon.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/shell/console_api.h"

// The next item in depth-first order over any tree: `Tree` gives Root(),
// FirstChild(i), NextSibling(i), Parent(i), HasChildren(i) and IsNone(i).
// From none, the root; an item that reports children goes to its first
// child; else its next sibling; else the next sibling of the nearest
// ancestor that has one; none after the last item.
template <class Tree, class Item>
Item NextItemInOrder(const Tree& tree, const Item& item) {
    if (tree.IsNone(item)) return tree.Root();
    if (tree.HasChildren(item)) {
        Item child = tree.FirstChild(item);
        if (!tree.IsNone(child)) return child;
    }
    for (Item at = item; !tree.IsNone(at); at = tree.Parent(at)) {
        Item next = tree.NextSibling(at);
        if (!tree.IsNone(next)) return next;
    }
    return Item{};
}

// Which items a range selection leaves selected, over the items in walk
// order: those from the first of anchor and target to the second, both
// included. A missing anchor (or target) selects just the other one.
ADMINCONSOLE_API std::vector<bool> RangeSelection(std::size_t count, std::ptrdiff_t anchor,
                                                  std::ptrdiff_t target);

// What a printed row draws in one cell of its indentation.
enum class TreeCell : int {
    kNothing = 0,
    kPlusLast = 1,   // box with plus, line from the left when lines are on
    kPlusMore = 2,   // box with plus, lines from the left and downwards
    kMinusLast = 3,  // box with minus
    kMinusMore = 4,  // box with minus and the lines
    kCorner = 5,     // line from the top to the middle and to the right
    kTee = 6,        // vertical line through the cell and line to the right
    kVertical = 7,   // an ancestor's column: vertical line through the cell
};

struct TreeCellQuery {
    bool ownColumn = false;  // the printed item's column, or else an ancestor's
    bool buttons = false;
    bool lines = false;
    bool hasChildren = false;
    bool expanded = false;
    bool hasNextSibling = false;  // of the item, or of the ancestor for its column
};

ADMINCONSOLE_API TreeCell TreeCellKind(const TreeCellQuery& cell);

// How an icon is asked for a path that may be a remote Windows path shown
// as data: a lone "\" stands for a generic folder, "X:" for the drive's
// root folder "X:\".
struct IconQuery {
    std::string path;
    bool folder = false;
    bool drive = false;     // a drive's root, "X:\"
    std::string extension;  // of a file, lower case, without the dot
};

ADMINCONSOLE_API IconQuery IconQueryFor(const std::string& path);
