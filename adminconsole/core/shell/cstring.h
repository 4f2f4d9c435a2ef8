// The console's wide string. wxString keeps the text as wchar_t (UTF-32 on
// Linux) and already has the members the console's code calls (Format,
// Left, Mid, Find, MakeUpper, Trim, ...).
#pragma once

#include <wx/string.h>

using CString = wxString;

#include <wx/arrstr.h>

// The console's string arrays (SetSize, Add, GetAt, GetCount, RemoveAll).
using CStringArray = wxArrayString;
