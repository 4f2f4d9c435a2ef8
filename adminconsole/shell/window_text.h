// The edition's words in windows: the texts of a window, of dialog items
// and of a window's direct children, changed in place. The texts operators
// type (edit boxes, rich edit boxes, combo boxes) are never touched.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxWindow;

// Replaces `from` by `to` in the text of the parent's item `id` (skipped
// when missing), of the window itself (an empty text is left alone), or of
// every listed item that exists. The text is set only when it changed.
ADMINCONSOLE_API void ReplaceWindowText(const CString& from, const CString& to, int id,
                                        wxWindow* parent);
ADMINCONSOLE_API void ReplaceWindowText(const CString& from, const CString& to, wxWindow* window);
ADMINCONSOLE_API void ReplaceWindowText(const CString& from, const CString& to,
                                        const std::vector<int>& ids, wxWindow* parent);

// The edition's table applied to the window's text, to one item or to the
// listed items; nothing under J5.
ADMINCONSOLE_API void ReplaceWindowTextJ5ToQMT(wxWindow* window);
ADMINCONSOLE_API void ReplaceWindowTextJ5ToQMT(int id, wxWindow* parent);
ADMINCONSOLE_API void ReplaceWindowTextJ5ToQMT(const std::vector<int>& ids, wxWindow* parent);

// The table applied to every direct child's text except edit, rich edit and
// combo boxes; under J5 and NVO only when forced.
ADMINCONSOLE_API void ReplaceWindowChildrenTextJ5ToQMT(wxWindow* window, BOOL force = FALSE);
