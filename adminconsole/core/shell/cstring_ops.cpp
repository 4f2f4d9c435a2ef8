/*
 * Adds position-based editing and searching to the wide string, taking int positions where the
 * underlying string calls use size_t and npos. The editing methods change the string in place;
 * those that insert, delete or replace at a position return it, so calls can be chained, while the
 * text replacements return a count. Overloads for a single character mostly wrap it in a string
 * and forward to the text version. Searches without regard to case work on lower-cased copies, so
 * the string itself keeps its case.
 */
#include "core/shell/cstring_ops.h"

#include <wx/wxcrt.h>

#include <algorithm>

namespace {

int PositionOf(size_t found) {
    return found == CString::npos ? -1 : static_cast<int>(found);
}

}  // namespace

// An empty text returns before the padding, so no trailing blanks are left behind. A negative
// position counts as 0. Inserting "x" at 4 into "ab" appends two blanks and then the text, giving
// "ab  x"; at exactly the end the padding is zero blanks long.
CStringOps& CStringOps::InsertAt(int position, const CString& text) {
    if (text.empty()) return *this;
    size_t at = static_cast<size_t>(std::max(position, 0));
    if (at >= length()) {
        append(at - length(), wxT(' '));
        append(text);
    } else {
        insert(at, text);
    }
    return *this;
}

CStringOps& CStringOps::InsertAt(int position, wxChar character) {
    return InsertAt(position, CString(character));
}

CStringOps& CStringOps::DeleteAt(int position, int count) {
    if (position < 0 || static_cast<size_t>(position) >= length()) return *this;
    size_t at = static_cast<size_t>(position);
    // The count is compared with what remains after the position, which cannot wrap because the
    // position is already known to lie inside the string. For "abcdef", position 4 and count 5,
    // only 2 characters remain, so everything from 4 on goes.
    if (count < 0 || static_cast<size_t>(count) > length() - at) {
        erase(at);
    } else {
        erase(at, static_cast<size_t>(count));
    }
    return *this;
}

CStringOps& CStringOps::ReplaceAt(int position, int count, const CString& text) {
    // The two steps treat odd positions differently: past the end nothing is deleted but the
    // insertion still pads, and a negative position deletes nothing and inserts at 0. An empty
    // text makes this a plain deletion.
    DeleteAt(position, count);
    return InsertAt(position, text);
}

int CStringOps::FindFrom(wxChar character, int start) const {
    return FindFrom(CString(character), start);
}

int CStringOps::FindFrom(const CString& text, int start) const {
    if (text.empty()) return -1;
    size_t from = static_cast<size_t>(std::max(start, 0));
    if (from >= length()) return -1;
    return PositionOf(find(text, from));
}

int CStringOps::FindNoCase(wxChar character, int start) const {
    int lower = FindFrom(static_cast<wxChar>(wxTolower(character)), start);
    int upper = FindFrom(static_cast<wxChar>(wxToupper(character)), start);
    // A miss is -1 and would win the minimum below, so both misses are sorted out first.
    if (lower < 0) return upper;
    if (upper < 0) return lower;
    return std::min(lower, upper);
}

int CStringOps::FindNoCase(const CString& text, int start) const {
    return CStringOps(Lower()).FindFrom(text.Lower(), start);
}

int CStringOps::ReplaceText(const CString& pattern, const CString& replacement, BOOL all) {
    if (pattern.empty()) return 0;
    int count = 0;
    size_t at = find(pattern);
    while (at != npos) {
        replace(at, pattern.length(), replacement);
        ++count;
        if (!all) break;
        // Resuming behind the inserted text keeps the loop finite when the replacement contains
        // the pattern, as in "a" replaced by "aa".
        at = find(pattern, at + replacement.length());
    }
    return count;
}

int CStringOps::ReplaceTextNoCase(const CString& pattern, const CString& replacement, BOOL all) {
    if (pattern.empty()) return 0;
    // Occurrences are found in a lower-cased copy that is never edited, and
    // replaced at the same places of the string, moved by the change in
    // length the replacements before them made.
    const CString lowered = Lower();
    const CString loweredPattern = pattern.Lower();
    const long change =
        static_cast<long>(replacement.length()) - static_cast<long>(pattern.length());
    int count = 0;
    size_t at = lowered.find(loweredPattern);
    while (at != npos) {
        // For "abAB", pattern "ab" and replacement "xyz", the change is 1: the match at 0 stays at
        // 0, the one at 2 is replaced at 3, giving "xyzxyz". The sum is signed because a shorter
        // replacement moves later matches left.
        replace(static_cast<size_t>(static_cast<long>(at) + change * count), pattern.length(),
                replacement);
        ++count;
        if (!all) break;
        at = lowered.find(loweredPattern, at + pattern.length());
    }
    return count;
}

int CStringOps::FindLast(const CString& text, int start) const {
    if (empty() || text.empty()) return -1;
    // The empty string has returned already, so length() - 1 cannot wrap.
    size_t from = start < 0 || static_cast<size_t>(start) >= length() ? length() - 1
                                                                      : static_cast<size_t>(start);
    return PositionOf(rfind(text, from));
}

int CStringOps::FindLastNoCase(const CString& text, int start) const {
    return CStringOps(Lower()).FindLast(text.Lower(), start);
}

int CStringOps::FindLastNoCase(wxChar character, int start) const {
    return FindLastNoCase(CString(character), start);
}

CString CStringOps::GetField(const CString& delimiter, int number) const {
    if (number < 0) return CString();
    if (delimiter.empty()) return number == 0 ? CString(*this) : CString();
    size_t begin = 0;
    for (int field = 0; field < number; ++field) {
        // Each round skips one delimiter. In "a;b;;c", field 2 starts at 4, where the next
        // delimiter also stands, so the result is empty, just like a field that does not exist;
        // CountFields tells the two apart.
        size_t next = find(delimiter, begin);
        if (next == npos) return CString();
        begin = next + delimiter.length();
    }
    size_t end = find(delimiter, begin);
    return substr(begin, end == npos ? npos : end - begin);
}

CString CStringOps::GetField(wxChar delimiter, int number) const {
    return GetField(CString(delimiter), number);
}

int CStringOps::CountFields(const CString& delimiter) const {
    if (delimiter.empty()) return 1;
    int count = 1;
    for (size_t at = find(delimiter); at != npos; at = find(delimiter, at + delimiter.length()))
        ++count;
    return count;
}

int CStringOps::CountFields(wxChar delimiter) const {
    return CountFields(CString(delimiter));
}

CString CStringOps::GetEnclosed(const CString& opening, const CString& closing, int number) const {
    // A closing delimiter of at least one character moves each search past the previous opening
    // one, so the loop ends. An opening delimiter without a closing one gives an empty result.
    if (opening.empty() || closing.empty() || number < 0) return CString();
    size_t from = 0;
    for (int index = 0;; ++index) {
        size_t open = find(opening, from);
        if (open == npos) return CString();
        size_t begin = open + opening.length();
        size_t close = find(closing, begin);
        if (close == npos) return CString();
        if (index == number) return substr(begin, close - begin);
        from = open + closing.length();
    }
}
