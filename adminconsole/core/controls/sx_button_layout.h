// Where the image button puts its image and its text in its client area.
// Pure arithmetic, so the toolkit's drawing only paints at these points.
#pragma once

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

struct SxButtonLayoutInput {
    int clientWidth = 0;
    int clientHeight = 0;
    bool hasImage = false;
    int imageWidth = 0;
    int imageHeight = 0;
    bool hasText = false;
    int textWidth = 0;
    int textHeight = 0;
    bool automatic = true;   // by the offsets; else by the two positions
    int imageOffset = 4;     // from the left edge to the image
    int textOffset = 8;      // between the image and the text
    POINT imagePos{-1, -1};  // without automatic layout; -1 centres
    POINT textPos{-1, -1};
    int pressed = 0;  // 1 while pressed: contents shift by (1, 1)
};

struct SxButtonLayout {
    POINT image{0, 0};
    POINT text{0, 0};
};

ADMINCONSOLE_API SxButtonLayout LayOutSxButton(const SxButtonLayoutInput& in);
