// The arithmetic of windows that scroll their contents in fixed steps when
// they are smaller than their design: how far short a window falls (the
// excess, in steps), the scroll range that follows, and how far one scroll
// request moves. A scroll never leaves 0..range.
#pragma once

#include "core/shell/console_api.h"

// The requests of a scroll bar, vertical or horizontal alike.
enum class ScrollRequest {
    LineBack,     // line up, line left
    LineForward,  // line down, line right
    PageBack,
    PageForward,
    ThumbTrack,
    ToStart,  // top, left
    ToEnd,    // bottom, right
    Other,    // thumb position, end scroll: no movement
};

// (designed - current) / step, truncated toward zero; negative when the
// window is larger than designed.
ADMINCONSOLE_API int ScrollExcess(int designed, int current, int step);
// The excess, never below 0.
ADMINCONSOLE_API int ScrollRange(int excess);
// The page a page request moves: the excess when it is 1 or more, else 1.
ADMINCONSOLE_API int ScrollPage(int excess);

// The movement, in steps, that a request asks for from `position` within
// 0..range, clamped so that the position stays inside; `page` is the step
// count of a page request, `thumb` the thumb's position of a track request.
ADMINCONSOLE_API int ScrollMovement(ScrollRequest request, int position, int range, int page,
                                    int thumb);

// One scroll bar of a scrolling window: its range and position in steps.
struct ScrollAxis {
    int excess = 0;
    int range = 0;
    int position = 0;

    // A new size: the position goes back to 0, the range follows the
    // excess. The steps the contents moved back (the old position).
    int Resize(int designed, int current, int step);
    // A request with the given page; the movement made.
    int Scroll(ScrollRequest request, int page, int thumb = 0);
};
