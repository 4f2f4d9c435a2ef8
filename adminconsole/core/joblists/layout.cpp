// The job lists' column arithmetic.
#include "core/joblists/layout.h"

#include <numeric>

namespace {

constexpr int kMostGrownColumns = 16;

}  // namespace

int TableColumnOfSubItem(std::span<const int> shown, int subItem) {
    if (subItem < 0) return -1;
    int seen = 0;
    for (size_t column = 0; column < shown.size(); ++column) {
        if (!shown[column]) continue;
        if (seen == subItem) return static_cast<int>(column);
        ++seen;
    }
    return -1;
}

int SubItemOfTableColumn(std::span<const int> shown, int column) {
    if (column < 0 || column >= static_cast<int>(shown.size()) || !shown[column]) return -1;
    int subItem = 0;
    for (int i = 0; i < column; ++i)
        if (shown[i]) ++subItem;
    return subItem;
}

bool SavedOrderApplies(const std::vector<int>& order, int columns) {
    if (columns <= 0 || static_cast<int>(order.size()) != columns) return false;
    std::vector<bool> named(columns, false);
    for (int subItem : order) {
        if (subItem < 0 || subItem >= columns || named[subItem]) return false;
        named[subItem] = true;
    }
    return true;
}

std::vector<int> NaturalOrder(int columns) {
    std::vector<int> order(columns > 0 ? columns : 0);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

std::vector<int> GrownColumnWidths(const std::vector<int>& widths, int clientWidth, int gained) {
    const int count = static_cast<int>(widths.size());
    if (count < 1 || count > kMostGrownColumns || gained <= 0) return {};
    int64_t sum = std::accumulate(widths.begin(), widths.end(), int64_t{0});
    if (clientWidth < sum) return {};
    std::vector<int> grown = widths;
    for (int& width : grown) width = std::max(1, width + gained / count);
    return grown;
}

int CompareNumbers(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareTextsNoCase(const CString& a, const CString& b) {
    int result = a.CmpNoCase(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
