#include "core/shell/text_helpers.h"

#include <cstdio>
#include <cstring>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"

int NormalizeNewLines(CString& text) {
    if (text.find(wxT('\r')) != CString::npos) text.Replace(wxT("\r"), wxEmptyString);
    return static_cast<int>(text.Replace(wxT("\n"), wxT("\r\n")));
}

void TrimSpaces(CString& text) {
    static const wxChar kBlanks[] = wxT(" \t\n");
    size_t first = text.find_first_not_of(kBlanks);
    if (first == CString::npos) {
        text.clear();
        return;
    }
    size_t last = text.find_last_not_of(kBlanks);
    text = text.substr(first, last - first + 1);
}

BOOL IsStringNotBlank(const CString& text) {
    CString copy = text;
    TrimSpaces(copy);
    return !copy.empty();
}

BOOL handle_double_spaces(char* text, std::size_t size) {
    if (text == nullptr) return FALSE;
    std::size_t length = strnlen(text, size);
    if (length == size) {
        new_dbg_str(kConsoleTraceMask, "handle_double_spaces - text without its end\n");
        return FALSE;
    }
    new_dbg_str(kConsoleTraceMask, "->handle_double_spaces [%s]\n", text);
    std::size_t blanks = 0;
    for (std::size_t i = 0; i < length; ++i) blanks += text[i] == ' ';
    std::size_t escaped = length + blanks;
    if (escaped >= size || escaped > kDoubleSpacesMaxChars) {
        new_dbg_str(kConsoleTraceMask,
                    "handle_double_spaces - escaped text of %zu characters does not fit, "
                    "text left as it is\n",
                    escaped);
        return FALSE;
    }
    // From the end backwards, so that the text moves within its own buffer.
    text[escaped] = '\0';
    for (std::size_t from = length, to = escaped; from > 0;) {
        char c = text[--from];
        text[--to] = c;
        if (c == ' ') text[--to] = '\\';
    }
    new_dbg_str(kConsoleTraceMask, "<-handle_double_spaces [%s]\n", text);
    return TRUE;
}

void IntToString(int value, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return;
    std::snprintf(buffer, size, "%d", value);
}

std::string ShellQuote(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}
