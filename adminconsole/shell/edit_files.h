// Text files shown in and saved from edit boxes (logs, reports), and the
// starting folder of a file dialog. Files are UTF-8; a saved text has
// carriage return and line feed line ends.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxFileDialog;
class wxTextCtrl;

// Replaces the box's text with the file's; FALSE, the box unchanged and
// the reason on the error stack, when the file cannot be read.
ADMINCONSOLE_API BOOL StreamToRichEdit(const CString& path, wxTextCtrl& control);
ADMINCONSOLE_API BOOL StreamToEdit(const CString& path, wxTextCtrl& control);

// Writes the box's text to the file. A missing rich edit box or an empty
// file name is shown as an error ("Error - log file name is empty") and
// writes nothing; a missing plain edit box is only traced.
ADMINCONSOLE_API BOOL RichEditToStream(wxTextCtrl* control, const CString& path);
ADMINCONSOLE_API BOOL EditToStream(wxTextCtrl* control, const CString& path);

// The dialog starts in the nearest existing folder above the path (the
// path itself is never taken), and the path becomes that folder; nothing
// changes when none exists. Always TRUE.
ADMINCONSOLE_API BOOL SetInitDirectory(wxFileDialog& dialog, CString& path);
