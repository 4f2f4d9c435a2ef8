// How the console shows a message or an error: one box with the text, the
// calling thread's error stack under it when asked, in the edition's words,
// captioned "<caption> - <product name>". While the console captures
// messages (the connection code does, around a connection attempt) nothing
// is shown and the text is kept for it.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxWindow;

// String resources the error boxes insert into (%1, %2).
enum ConsoleErrorStringId : int {
    IDS_CENTER_NOT_CONNECTED = 61471,  // "Center [%1] is not connected.\n..."
    IDS_TRIGGER_FILE_NEEDED = 61475,   // "Trigger file path is needed!"
    IDS_NUMBER_BETWEEN = 61476,        // "Please enter a number between %1 and %2"
};

// The box's caption: the caption, " - " and the product name; the product
// name alone for an empty caption.
ADMINCONSOLE_API CString MessageCaption(const CString& caption);

// Shows the text, in the edition's words, over the parent (none: the
// application's main window) and answers the button (IDOK .. IDNO). While
// captureMessages is set: shows nothing, keeps the text in lastMessage and
// answers IDOK. `flag` is kept for the callers' sake.
ADMINCONSOLE_API int DisplayString(wxWindow* parent, const CString& text, const CString& caption,
                                   unsigned type, int flag = 0);
// The same with the text of a string resource, %1 and %2 filled with the
// inserts. A missing resource is an internal check failure and answers 0.
ADMINCONSOLE_API int DisplayStringIDs(wxWindow* parent, int stringId, const CString& caption,
                                      unsigned type, const CString& insert1 = CString(),
                                      const CString& insert2 = CString());

// Shows `text`, followed by the error stack when appendErrorStack is set and
// the stack is not empty. With appendSystemError the text of the system
// error `systemError` (-1: errno) is first pushed on the stack. An empty
// text with nothing to append shows nothing and answers IDOK.
ADMINCONSOLE_API int CheckError(wxWindow* parent, const CString& text, const CString& caption,
                                BOOL appendErrorStack, unsigned type, BOOL appendSystemError,
                                int systemError = -1);
// The same with the text of a string resource, %1 and %2 filled.
ADMINCONSOLE_API int CheckError(wxWindow* parent, int stringId, const CString& caption,
                                BOOL appendErrorStack, unsigned type, BOOL appendSystemError,
                                int systemError = -1, const CString& insert1 = CString(),
                                const CString& insert2 = CString());

// Shows the text, a line break and the contents of a local file; 0 and
// nothing shown when the file cannot be read or is empty.
ADMINCONSOLE_API int CheckErrorStreamToMessageBox(wxWindow* parent, const CString& text,
                                                  const CString& caption, const CString& path,
                                                  unsigned type);

// A text with %1 .. %9 replaced by the inserts, as the Windows message
// formatter fills them ("%%" gives "%"); an insert that is not given
// becomes empty.
ADMINCONSOLE_API CString FormatInserts(const CString& text, const CString& insert1,
                                       const CString& insert2 = CString());
