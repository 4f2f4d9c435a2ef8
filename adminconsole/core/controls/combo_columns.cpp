/*
 * Places the cells from left to right by adding up the widths.
 */
#include "core/controls/combo_columns.h"

#include <cstddef>

std::vector<ComboColumnCell> ComboColumnCells(int itemLeft, int itemRight, int imageWidth,
                                              const std::vector<int>& widths) {
    int left = itemLeft + 1 + imageWidth;
    int right = itemRight - 1;
    std::vector<ComboColumnCell> cells;
    int offset = 0;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        // An item from 0 to 100 with widths 30 and 20 gives cells 2 to 31 and 32 to 99.
        bool last = column + 1 == widths.size();
        int end = left + offset + widths[column];
        cells.push_back({left + offset + 1, last ? right : end, last ? -1 : end});
        offset += widths[column];
    }
    return cells;
}
