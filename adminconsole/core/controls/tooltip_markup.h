// The small markup of the console's rich tooltips (CPPToolTip): an image
// of the tooltip's image list, tab stops, bold and coloured text, a rule
// and line breaks. Outside texts put into markup go through EscapeMarkup
// first, so that a name in angle brackets stays text.
//
//   <ilst = N>   image N of the image list
//   <t = N>      move to tab stop N
//   <b> </b>     bold on, off
//   <ct = C> </ct>  text colour C (0x00BBGGRR) on, back to the default
//   <hr = P%>    a rule P percent of the width
//   <br>         line break
//   &lt; &gt; &amp;  the characters < > &
//
// Anything else that looks like a tag or an entity is shown as it stands.
#pragma once

#include <cstdint>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

struct MarkupItem {
    enum Kind { Text, Image, Tab, Rule, Break };
    Kind kind = Text;
    CString text;           // Text: the characters, entities resolved
    bool bold = false;      // Text
    bool coloured = false;  // Text: colour holds a value, else the default colour
    uint32_t colour = 0;    // Text: 0x00BBGGRR
    int value = 0;          // Image: the index; Tab: the stop; Rule: the percent
};

ADMINCONSOLE_API std::vector<MarkupItem> ParseTooltipMarkup(const CString& markup);

// The text with <, > and & written as entities.
ADMINCONSOLE_API CString EscapeMarkup(const CString& text);
