// Drives the console's string editing with random operations on random
// texts and checks what every answer must hold: lengths after inserting,
// deleting and replacing, positions inside the string where the text is
// found, fields and enclosed texts that are pieces of the string.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/shell/cstring_ops.h"

namespace {

constexpr size_t kMaxLength = 2048;

// The input as a stream of small numbers and short texts over a small
// alphabet, so that searches find something.
class Input {
  public:
    // The bytes are borrowed, not copied. Past the end Byte() gives 0, so an operation cut short
    // still completes, with Number() giving -16 and Text() an empty string.
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    int Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int Number() { return Byte() - 16; }  // a little below 0 up to past the end
    CString Text() {
        static const wchar_t kAlphabet[] = L"aAbB,[] \u00e9\u00c9";
        int length = Byte() % 6;
        CString text;
        // The -1 drops the terminating null, leaving ten characters: byte 23 gives 23 % 10 = 3,
        // which is 'B'.
        for (int i = 0; i < length; ++i)
            text += kAlphabet[Byte() % (sizeof kAlphabet / sizeof(wchar_t) - 1)];
        return text;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Unlike assert, this also stops the run in builds that define NDEBUG.
void Check(bool holds) {
    if (!holds) abort();
}

// A position found for `text` from `start` is one where the string holds
// the text (compared as the search compares).
void CheckFound(const CStringOps& s, const CString& text, int start, int found, bool noCase,
                bool backwards) {
    if (found < 0) {
        Check(found == -1);
        return;
    }
    // Checked before substr, which would otherwise return a shorter piece. The cast is sound
    // because negative results have already returned.
    Check(static_cast<size_t>(found) + text.length() <= s.length());
    CString piece = s.substr(static_cast<size_t>(found), text.length());
    Check(noCase ? piece.Lower() == text.Lower() : piece == text);
    // The start bounds the answer from below going forward and from above going backward. A start
    // outside the string sets no bound for a backward search.
    if (!backwards && start > 0) Check(found >= start);
    if (backwards && start >= 0 && static_cast<size_t>(start) < s.length()) Check(found <= start);
}

}  // namespace

// The string carries over from round to round, so operations run on each other's results. Every
// round consumes at least one byte, which ends the loop.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    CStringOps s(input.Text());
    while (!input.empty()) {
        const size_t before = s.length();
        // The modulus must match the number of cases. Position and text are read for every
        // operation, even where a case ignores one of them.
        int op = input.Byte() % 12;
        int position = input.Number();
        CString text = input.Text();
        switch (op) {
            case 0: {
                s.InsertAt(position, text);
                // A negative position counts as 0 and one past the end pads the string: length 3,
                // position 5 and a text of 2 give max(3, 5) + 2 = 7. An empty text changes
                // nothing, not even by padding.
                size_t at = static_cast<size_t>(position < 0 ? 0 : position);
                size_t padded = text.empty() ? before : std::max(before, at) + text.length();
                Check(s.length() == padded);
                if (!text.empty()) Check(s.substr(at, text.length()) == text);
                break;
            }
            case 1: {
                int count = input.Number();
                s.DeleteAt(position, count);
                // A position outside the string deletes nothing; a negative or too large count
                // deletes to the end. With length 10 and position 4, count 7 exceeds the remaining
                // 6 and leaves 4. The subtraction cannot wrap, since the first branch took such
                // positions.
                if (position < 0 || static_cast<size_t>(position) >= before) {
                    Check(s.length() == before);
                } else if (count < 0 || static_cast<size_t>(count) > before - position) {
                    Check(s.length() == static_cast<size_t>(position));
                } else {
                    Check(s.length() == before - static_cast<size_t>(count));
                }
                break;
            }
            case 2:
                s.ReplaceAt(position, input.Number(), text);
                // Only an upper bound: the old length, the new text and any padding up to the
                // position.
                Check(s.length() <=
                      before + text.length() + static_cast<size_t>(std::max(position, 0)));
                break;
            case 3:
                CheckFound(s, text, position, s.FindFrom(text, position), false, false);
                if (text.empty()) Check(s.FindFrom(text, position) == -1);
                break;
            case 4:
                CheckFound(s, text, position, s.FindNoCase(text, position), true, false);
                break;
            case 5:
                if (!text.empty()) {
                    int found = s.FindNoCase(static_cast<wxChar>(text[0].GetValue()), position);
                    CheckFound(s, CString(text[0]), position, found, true, false);
                    // Nothing of either case form lies between the start and the answer.
                    int from = std::max(position, 0);
                    // With no match the whole rest of the string is scanned, so a wrong -1 is
                    // caught too.
                    int end = found < 0 ? static_cast<int>(s.length()) : found;
                    for (int i = from; i < end; ++i)
                        Check(CString(s[static_cast<size_t>(i)]).Lower() !=
                              CString(text[0]).Lower());
                }
                break;
            case 6:
                CheckFound(s, text, position, s.FindLast(text, position), false, true);
                break;
            case 7:
                CheckFound(s, text, position, s.FindLastNoCase(text, position), true, true);
                break;
            case 8: {
                CString replacement = input.Text();
                int count = s.ReplaceText(text, replacement, position & 1);
                Check(count >= 0);
                if (text.empty()) Check(count == 0);
                // Adding before subtracting keeps the unsigned sum from dipping below zero: length
                // 6 with two "ab" replaced by "," gives 6 + 2 - 4 = 4. The low bit of the position
                // varies the third argument.
                Check(s.length() == before + count * replacement.length() - count * text.length());
                break;
            }
            case 9: {
                CString replacement = input.Text();
                int count = s.ReplaceTextNoCase(text, replacement, position & 1);
                Check(count >= 0);
                Check(s.length() == before + count * replacement.length() - count * text.length());
                break;
            }
            case 10: {
                int fields = s.CountFields(text);
                // Even an empty string counts as one field. Indexes at or past the count must give
                // an empty field, and an empty separator makes field 0 the whole string.
                Check(fields >= 1);
                CString field = s.GetField(text, position);
                Check(field.length() <= before);
                if (position >= fields) Check(field.empty());
                if (text.empty() && position == 0) Check(field == s);
                break;
            }
            case 11: {
                CString closing = input.Text();
                CString inner = s.GetEnclosed(text, closing, position);
                // An empty answer passes unchecked, as it may mean either no match or nothing
                // between the marks.
                Check(inner.empty() || s.find(text + inner + closing) != CString::npos);
                break;
            }
        }
        // A count of -1 cuts to the end. The limit is applied between rounds, so a single
        // replacement may exceed it for a moment, and the next round measures the shortened
        // string.
        if (s.length() > kMaxLength) s.DeleteAt(static_cast<int>(kMaxLength), -1);
    }
    return 0;
}
