// How the console shows a message or an error: one box with the text, the
// calling thread's error stack under it when asked. While the console
// captures messages (the connection code does, around a connection attempt)
// nothing is shown and the text is kept for it.
#pragma once

#include "core/console_api.h"
#include "core/cstring.h"
#include "ui/vocabulary.h"

class wxWindow;

// Shows the text in a message box over the parent and answers the button.
// While captureMessages is set: shows nothing, keeps the text in
// lastMessage and answers IDOK. `flag` is kept for the callers' sake.
ADMINCONSOLE_API int DisplayString(wxWindow* parent, const CString& text, const CString& caption,
                                   unsigned type, int flag = 0);

// Shows `text`, followed by the error stack when appendErrorStack is set and
// the stack is not empty. With systemErrorFirst the stack is first replaced
// by the text of the system error `systemError` (-1: errno). Answers the
// button pressed.
ADMINCONSOLE_API int CheckError(wxWindow* parent, const CString& text, const CString& caption,
                                BOOL appendErrorStack, unsigned type, BOOL systemErrorFirst,
                                int systemError = -1);
