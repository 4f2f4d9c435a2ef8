// The console's own data exchange and validation functions, on top of
// ui::DataExchange. Unless a function says otherwise it acts only while
// saving, and only on a control that is shown, enabled and (for an edit
// box) writable: what the operator cannot change is not held against them.
// A refused value is explained in a box over the dialog and fails the
// exchange, which puts the focus back on the control.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/data_exchange.h"
#include "ui/vocabulary.h"

// An int in an edit box as "%d". Loading always writes it; saving skips a
// hidden, disabled or read-only box and refuses an empty or malformed text.
ADMINCONSOLE_API void DDX_TextInt(ui::DataExchange* pDX, int id, int& value);
// The last exchanged edit box takes at most `digits` characters; saving
// refuses a value with more.
ADMINCONSOLE_API void DDV_MaxCharsInt(ui::DataExchange* pDX, int value, int digits);
// The last exchanged edit box's value must lie in [minimum, maximum]. The
// prompt names the field by the label `labelId` (and " -> " the label
// `secondLabelId` when that is not -1), without ':' and '&'.
ADMINCONSOLE_API void DDV_MinMaxIntField(ui::DataExchange* pDX, int value, long minimum,
                                         long maximum, const CString& caption, int labelId,
                                         int secondLabelId = -1);
// The name must be a valid Windows file name ("file name validation:" and
// the reason, under "Utilities").
ADMINCONSOLE_API void DDV_WindowsFileName(ui::DataExchange* pDX, int id, const CString& name);
// TRUE when the name holds none of the characters Windows file names
// forbid (an empty name passes); with `report`, a refusal is shown as
// "Error in <kind> name validation:" and the reason.
ADMINCONSOLE_API BOOL ValidateWindowsFileName(const CString& name, const CString& kind,
                                              const CString& caption = "Utilities",
                                              BOOL report = TRUE);
// A position among `count` items: digits only, 1 to count; empty passes.
ADMINCONSOLE_API void DDV_PositionNumber(ui::DataExchange* pDX, int id, const CString& text,
                                         int count);
// The value must hold none of the characters; `word` names the kind of
// field in the prompt. Empty passes.
ADMINCONSOLE_API void DDV_IllegalCharacters(ui::DataExchange* pDX, int id, const CString& value,
                                            const CString& word, const CString& characters);
// A value may not hold both a parenthesis and a blank (shown and enabled
// boxes, read-only ones too).
ADMINCONSOLE_API void DDV_ParenthesesAndSpaces(ui::DataExchange* pDX, int id, const CString& value);
// A protection text "000" to "777" (empty passes).
ADMINCONSOLE_API void DDV_Permissions(ui::DataExchange* pDX, int id, const CString& text);
// Every address of a comma- or semicolon-separated list holds an at sign.
ADMINCONSOLE_API void DDV_EmailAddresses(ui::DataExchange* pDX, int id, const CString& text);
