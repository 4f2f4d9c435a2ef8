// Where the multi-column combo box draws an item's columns: the cells side
// by side from the text's left edge (after the image, when the box shows
// images), a separator line after every column but the last, the last cell
// reaching the right edge.
#pragma once

#include <vector>

#include "core/shell/console_api.h"

struct ComboColumnCell {
    int left;   // first pixel of the cell's text
    int right;  // the cell's right edge
    int line;   // x of the separator after the cell; -1 after the last
};

// The cells of an item whose rectangle runs from itemLeft to itemRight:
// the text starts 1 pixel in from either edge, then `imageWidth` further
// right (0 without images).
ADMINCONSOLE_API std::vector<ComboColumnCell> ComboColumnCells(int itemLeft, int itemRight,
                                                               int imageWidth,
                                                               const std::vector<int>& widths);
