/*
 * Computes the top left points of a button's image and text, each handled only if present, from
 * the offsets in automatic layout or from the given positions, and then adds the pressed shift.
 */
#include "core/controls/sx_button_layout.h"

#include <algorithm>

namespace {

// Negative when the inner size is larger, so the content overhangs on both sides.
int Centred(int outer, int inner) {
    return (outer - inner) / 2;
}

}  // namespace

SxButtonLayout LayOutSxButton(const SxButtonLayoutInput& in) {
    SxButtonLayout out;
    if (in.hasImage) {
        if (in.automatic) {
            // Beside a text the image keeps its fixed offset; alone it is centred.
            out.image.x = in.hasText ? in.imageOffset : Centred(in.clientWidth, in.imageWidth);
            out.image.y = Centred(in.clientHeight, in.imageHeight);
        } else {
            out.image.x =
                in.imagePos.x == -1 ? Centred(in.clientWidth, in.imageWidth) : in.imagePos.x;
            out.image.y =
                in.imagePos.y == -1 ? Centred(in.clientHeight, in.imageHeight) : in.imagePos.y;
        }
        out.image.x += in.pressed;
        out.image.y += in.pressed;
    }
    if (in.hasText) {
        bool centredY = true;
        if (in.automatic && in.hasImage) {
            int used = in.imageWidth + in.textOffset + in.imageOffset;
            // The text is centred in what the image leaves. Client width 100, image 16, offsets 4
            // and 8 and text 40 give used 28, left 32 and x 44. A text that is too wide starts at
            // `used` rather than sliding over the image.
            int left = std::max(0, in.clientWidth - used - in.textWidth);
            out.text.x = used + left / 2;
        } else if (in.automatic) {
            out.text.x = Centred(in.clientWidth, in.textWidth);
        } else {
            out.text.x = in.textPos.x == -1 ? Centred(in.clientWidth, in.textWidth) : in.textPos.x;
        }
        if (in.automatic || in.textPos.y == -1) {
            out.text.y = Centred(in.clientHeight, in.textHeight);
        } else {
            out.text.y = in.textPos.y;
            centredY = false;
        }
        // A vertically centred text sits one pixel higher.
        if (centredY) out.text.y -= 1;
        out.text.x += in.pressed;
        out.text.y += in.pressed;
    }
    return out;
}
