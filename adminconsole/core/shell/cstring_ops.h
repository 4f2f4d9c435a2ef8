// The console's wide string with editing and searching by position:
// insertion with padding, deletion, replacement, searches from a position
// with or without regard to case, backward searches, and fields between
// delimiters. Positions count characters from 0; -1 is "not found".
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API CStringOps : public CString {
  public:
    CStringOps() = default;
    CStringOps(const CString& text) : CString(text) {}  // NOLINT: edits any console string
    CStringOps(const wchar_t* text) : CString(text) {}  // NOLINT
    CStringOps(const char* text) : CString(text) {}     // NOLINT

    // Inserts the text at the position; a position at or past the end
    // first pads with blanks up to it. An empty text changes nothing.
    CStringOps& InsertAt(int position, const CString& text);
    CStringOps& InsertAt(int position, wxChar character);
    // Removes count characters at the position; a negative count, or one
    // reaching past the end, removes up to the end. A position at or past
    // the end changes nothing.
    CStringOps& DeleteAt(int position, int count);
    CStringOps& ReplaceAt(int position, int count, const CString& text);

    // First occurrence at or after the start; -1 for an empty text.
    int FindFrom(wxChar character, int start) const;
    int FindFrom(const CString& text, int start) const;
    // The first of the character's lower-case and upper-case forms found
    // at or after the start.
    int FindNoCase(wxChar character, int start) const;
    int FindNoCase(const CString& text, int start) const;

    // Replaces the first occurrence, or every one when `all` is set; a
    // replacement is never searched again. An empty pattern replaces
    // nothing. The number of replacements.
    int ReplaceText(const CString& pattern, const CString& replacement, BOOL all);
    int ReplaceTextNoCase(const CString& pattern, const CString& replacement, BOOL all);

    // The last occurrence that starts at or before the start (-1 or a
    // position past the end: the last character); -1 when the string or
    // the text is empty.
    int FindLast(const CString& text, int start) const;
    int FindLastNoCase(const CString& text, int start) const;
    int FindLastNoCase(wxChar character, int start) const;

    // Field `number` (from 0) of the string split at the delimiter; empty
    // when there are fewer. An empty delimiter gives one field, the string.
    CString GetField(const CString& delimiter, int number) const;
    CString GetField(wxChar delimiter, int number) const;
    // Occurrences of the delimiter plus 1; 1 for an empty delimiter.
    int CountFields(const CString& delimiter) const;
    int CountFields(wxChar delimiter) const;

    // The number-th text (from 0) between an opening delimiter and the
    // next closing one; after each, the next opening delimiter is looked
    // for from the previous one's position plus the closing delimiter's
    // length. Empty when there is none, or when a delimiter is empty.
    CString GetEnclosed(const CString& opening, const CString& closing, int number) const;
};
