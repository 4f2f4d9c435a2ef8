// Message boxes with every button set the console's code asks for (the
// toolkit's own box lacks Abort/Retry/Ignore and Retry/Cancel), answering
// the codes of the button pressed: IDOK, IDCANCEL, IDABORT, IDRETRY,
// IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxWindow;

namespace ui {

// `type`: an MB_ button set, icon and default button. Escape and the close
// box answer IDCANCEL when the box has a Cancel button, else IDNO when it
// has No, IDOK for an OK box, and do nothing otherwise (Abort/Retry/Ignore).
ADMINCONSOLE_API int MessageBox(wxWindow* parent, const CString& text, const CString& caption,
                                unsigned type);

// The buttons of a type's set, left to right.
ADMINCONSOLE_API std::vector<int> MessageBoxButtons(unsigned type);

}  // namespace ui
