/*
 * Works out scrolling in whole steps for a window smaller than its design. Resize derives the
 * range and starts again at 0; Scroll then applies what ScrollMovement allows for the stored
 * position and range. Both return a step count by which the caller can shift the contents.
 */
#include "core/controls/scroll_models.h"

#include <algorithm>

int ScrollExcess(int designed, int current, int step) {
    // Designed 500, current 430 and step 20 give 3: the partial step is dropped. A step of 0 or
    // less gives no excess.
    return step > 0 ? (designed - current) / step : 0;
}

int ScrollRange(int excess) {
    return std::max(excess, 0);
}

int ScrollPage(int excess) {
    return excess >= 1 ? excess : 1;
}

int ScrollMovement(ScrollRequest request, int position, int range, int page, int thumb) {
    int wanted = 0;
    switch (request) {
        case ScrollRequest::LineBack:
            wanted = -1;
            break;
        case ScrollRequest::LineForward:
            wanted = 1;
            break;
        case ScrollRequest::PageBack:
            wanted = -page;
            break;
        case ScrollRequest::PageForward:
            wanted = page;
            break;
        case ScrollRequest::ThumbTrack:
            wanted = thumb - position;
            break;
        case ScrollRequest::ToStart:
            wanted = -position;
            break;
        case ScrollRequest::ToEnd:
            wanted = range - position;
            break;
        case ScrollRequest::Other:
            break;
    }
    // A range below the position (a window that grew) still lets the
    // contents go back, never further forward.
    int lowest = -position;
    // At position 5 with a range of 3 the bounds are -5 and -2, so even a line forward moves 2
    // back.
    int highest = std::max(range - position, lowest);
    return std::clamp(wanted, lowest, highest);
}

int ScrollAxis::Resize(int designed, int current, int step) {
    int movedBack = position;
    position = 0;
    excess = ScrollExcess(designed, current, step);
    range = ScrollRange(excess);
    return movedBack;
}

int ScrollAxis::Scroll(ScrollRequest request, int page, int thumb) {
    int movement = ScrollMovement(request, position, range, page, thumb);
    position += movement;
    return movement;
}
