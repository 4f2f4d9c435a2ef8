// Reads random tooltip markup and checks what every answer must hold: no
// item is an empty text, images, tab stops and rules are never negative,
// rules stay within 100 percent, colours fit 24 bits, and a text escaped
// and read back is the text itself, whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/controls/tooltip_markup.h"

namespace {

constexpr size_t kMaxLength = 4096;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxLength) return 0;
    const CString markup = CString::FromUTF8(reinterpret_cast<const char*>(data), size);

    for (const MarkupItem& item : ParseTooltipMarkup(markup)) {
        switch (item.kind) {
            case MarkupItem::Text:
                Check(!item.text.empty());
                Check(item.colour <= 0xFFFFFFu);
                break;
            case MarkupItem::Rule:
                Check(item.value >= 0 && item.value <= 100);
                break;
            case MarkupItem::Image:
            case MarkupItem::Tab:
                Check(item.value >= 0);
                break;
            case MarkupItem::Break:
                break;
        }
    }

    // Escaped outside text is data: one text item, exactly the input.
    const auto escaped = ParseTooltipMarkup(EscapeMarkup(markup));
    if (markup.empty()) {
        Check(escaped.empty());
    } else {
        Check(escaped.size() == 1 && escaped[0].kind == MarkupItem::Text &&
              escaped[0].text == markup && !escaped[0].bold && !escaped[0].coloured);
    }
    return 0;
}
