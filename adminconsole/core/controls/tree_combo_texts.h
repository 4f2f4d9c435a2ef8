// Texts of the tree combo box that need no toolkit: the edit's first text
// from the control's caption and the rich tooltip of a metabase element.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// Every ", " of the caption becomes a line break.
ADMINCONSOLE_API CString ComboCaptionToEditText(const CString& caption);

// The heading (image, escaped display text) and, when the key carries a
// web site's identifier, the "Identifier" line.
ADMINCONSOLE_API CString MetabaseElementTooltip(int image, const CString& displayText,
                                                const CString& key);
