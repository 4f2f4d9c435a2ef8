// The edition's words. The console's texts are written in the J5 edition's
// words ("Center", "Edge", "Distribution", "J-5"); the QMT and NVO editions
// show their own through a table of replacements applied in order, so that
// "an Edge" changes before "Edge" and the article follows the word. Also the
// edition's product name, registry key and help book.
#pragma once

#include <span>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The debug mask of every console trace.
inline constexpr uint32_t kConsoleTraceMask = 0x40000;

struct EditionWord {
    const char* from;  // UTF-8
    const char* to;
};

// The running edition's table: six records under NVO, fifteen otherwise
// (J5 applies them only when forced).
ADMINCONSOLE_API std::span<const EditionWord> EditionWordTable();

// The text with every record of the table applied in order, each replacing
// all occurrences (plain substrings, case kept). Under J5 the text comes
// back unchanged unless forced.
ADMINCONSOLE_API CString ReplaceTextJ5ToQMT(const CString& text, BOOL force = FALSE);

// "QMT", "NVO", "J-5"; "Unknown Application Type" for any other edition.
ADMINCONSOLE_API CString GetProductName();
// SOFTWARE\Vantorix, SOFTWARE\Vantorix\NVO, SOFTWARE\Vantorix\J5; empty for
// any other edition. The per-user settings (HKCU) and the machine-wide ones
// (HKLM) live under it.
ADMINCONSOLE_API CString GetEditionRegistryKey();
// The edition's HTML help book: <docs dir>/QMT.htb, <NVO docs dir>/NVO.htb,
// <J5 console dir>/J-5.htb; "Unknown Application Type" for any other.
ADMINCONSOLE_API CString GetHelpFileName();

// Whether the edition's registry trace switch (HKLM TraceFlag) is on: the
// switch that shows internal assertion failures.
ADMINCONSOLE_API bool IsEditionTraceEnabled();
