#include "core/controls/window_placement.h"

#include <algorithm>

namespace {

void PutWord(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetWord(const unsigned char* at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}

int32_t GetInt(const unsigned char* at) {
    return static_cast<int32_t>(GetWord(at));
}

}  // namespace

std::array<unsigned char, kPlacementSize> EncodePlacement(const WINDOWPLACEMENT& placement) {
    std::array<unsigned char, kPlacementSize> bytes{};
    const uint32_t words[] = {
        static_cast<uint32_t>(kPlacementSize),
        placement.flags,
        placement.showCmd,
        static_cast<uint32_t>(placement.ptMinPosition.x),
        static_cast<uint32_t>(placement.ptMinPosition.y),
        static_cast<uint32_t>(placement.ptMaxPosition.x),
        static_cast<uint32_t>(placement.ptMaxPosition.y),
        static_cast<uint32_t>(placement.rcNormalPosition.left),
        static_cast<uint32_t>(placement.rcNormalPosition.top),
        static_cast<uint32_t>(placement.rcNormalPosition.right),
        static_cast<uint32_t>(placement.rcNormalPosition.bottom),
    };
    for (std::size_t i = 0; i < std::size(words); ++i) PutWord(bytes.data() + 4 * i, words[i]);
    return bytes;
}

bool DecodePlacement(const unsigned char* data, std::size_t size, WINDOWPLACEMENT* placement) {
    if (data == nullptr || placement == nullptr || size != kPlacementSize) return false;
    if (GetWord(data) != kPlacementSize || GetWord(data + 4) == kPlacementUnusable) return false;
    WINDOWPLACEMENT read{};
    read.length = GetWord(data);
    read.flags = GetWord(data + 4);
    read.showCmd = GetWord(data + 8);
    read.ptMinPosition = {GetInt(data + 12), GetInt(data + 16)};
    read.ptMaxPosition = {GetInt(data + 20), GetInt(data + 24)};
    read.rcNormalPosition = {GetInt(data + 28), GetInt(data + 32), GetInt(data + 36),
                             GetInt(data + 40)};
    *placement = read;
    return true;
}

uint32_t ShowCommandForRestore(uint32_t stored, bool minimisedNow, bool maximisedNow) {
    if (minimisedNow) return SW_RESTORE;
    if (maximisedNow) return SW_SHOWMAXIMIZED;
    return stored;
}

RECT FitToWorkArea(const RECT& normal, const RECT& workArea) {
    // 64-bit sums: the stored corners are arbitrary 32-bit numbers.
    int64_t left = normal.left, top = normal.top, right = normal.right, bottom = normal.bottom;
    const int64_t areaWidth = int64_t{workArea.right} - workArea.left;
    const int64_t areaHeight = int64_t{workArea.bottom} - workArea.top;
    right -= std::max<int64_t>(0, (right - left) - areaWidth);
    bottom -= std::max<int64_t>(0, (bottom - top) - areaHeight);
    const int64_t overRight = std::max<int64_t>(0, right - workArea.right);
    const int64_t overBottom = std::max<int64_t>(0, bottom - workArea.bottom);
    left -= overRight;
    right -= overRight;
    top -= overBottom;
    bottom -= overBottom;
    const int64_t underLeft = std::max<int64_t>(0, workArea.left - left);
    const int64_t underTop = std::max<int64_t>(0, workArea.top - top);
    left += underLeft;
    right += underLeft;
    top += underTop;
    bottom += underTop;
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {clamp(left), clamp(top), clamp(right), clamp(bottom)};
}

RECT CascadeInWorkArea(const RECT& normal, int index, int step, const RECT& workArea) {
    const RECT fitted = FitToWorkArea(normal, workArea);
    if (index <= 0 || step <= 0) return fitted;
    const int64_t width = int64_t{fitted.right} - fitted.left;
    const int64_t height = int64_t{fitted.bottom} - fitted.top;
    // The steps the window can go from (x, y) before it leaves the area.
    auto room = [&](int64_t x, int64_t y) {
        return std::max<int64_t>(0, std::min((workArea.right - width - x) / step,
                                             (workArea.bottom - height - y) / step));
    };
    int64_t x = fitted.left;
    int64_t y = fitted.top;
    int64_t steps = index;
    const int64_t first = room(x, y);
    if (steps > first) {
        steps = (steps - first - 1) % (room(workArea.left, workArea.top) + 1);
        x = workArea.left;
        y = workArea.top;
    }
    x += steps * step;
    y += steps * step;
    return {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
            static_cast<int32_t>(y + height)};
}
