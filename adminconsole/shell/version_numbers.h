// Version numbers of the system's programs and centers: a whole number and
// a fraction in thousandths ("2.027" is whole 2, fraction 27). They are
// read and written in the C locale whatever the operator's locale says, so
// that a decimal comma never turns 2.027 into 2 or into "2,027" and every
// version gate keeps its meaning.
#pragma once

#include <optional>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxWindow;

// whole + fraction / 1000.
ADMINCONSOLE_API double GetVersion(int fraction, int whole);
// The decimal number the text starts with (blanks and a '+' before it
// allowed); 0 when it starts with none.
ADMINCONSOLE_API double GetVersion(const CString& text);
// The version as "%2.3f" ("2.027").
ADMINCONSOLE_API CString GetVersionString(int fraction, int whole);
ADMINCONSOLE_API CString GetVersionString(double version);

// Whether a center of `centerVersion` is at least `required`; versions
// that differ by less than the thousandths they are made of count as
// equal (2 + 27 / 1000 and 2.027 are not the same double).
ADMINCONSOLE_API bool IsVersionAtLeast(double centerVersion, double required);

// The guard of an operation that older centers do not support: TRUE when
// there is no session (no center version) or the center's version is at
// least `required`; otherwise shows the text under the caption (error
// icon, no error stack) and answers FALSE. The connection object's caller
// passes its center version, or nothing when there is no connection object.
ADMINCONSOLE_API BOOL GuiCheckControllerVersion(std::optional<double> centerVersion,
                                                double required, const CString& text,
                                                const CString& caption, wxWindow* parent);
