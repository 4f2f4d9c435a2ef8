// The rules of the word-completing rich edit without its window: the
// sorted word list and its compares over UTF-8 bytes, the matches of a
// typed prefix and the completion that cycles through them, the word
// before the caret, the learning trim and the height of the match list.
#pragma once

#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// Byte compares of UTF-8 texts; without case only ASCII A-Z fold, by our
// own code, whatever the process's locale.
ADMINCONSOLE_API int CompareWords(const std::string& a, const std::string& b, bool caseSensitive);
ADMINCONSOLE_API int CompareWordPrefix(const std::string& a, const std::string& b, std::size_t n,
                                       bool caseSensitive);

// A letter for the typing rules and the learning trim: any Unicode letter.
ADMINCONSOLE_API bool IsWordLetter(wxUniChar c);

class ADMINCONSOLE_API CompletionWords {
  public:
    // 0 for an empty word or one already stored; else 1, kept in order.
    int AddWord(const CString& word);
    int ContainsWord(const CString& word) const;
    void Clear() { words_.clear(); }
    const std::vector<CString>& Words() const { return words_; }
    // The stored order is kept as it is.
    void SetCaseSensitive(bool on) { caseSensitive_ = on; }

    // The matches of the prefix, in list order, and the completion to put
    // in place of `current` (see the cycling rules in the .cpp).
    CString FindMatches(const CString& prefix, const CString& current,
                        std::vector<CString>* matches) const;

  private:
    int Compare(const CString& a, const CString& b) const;
    std::vector<CString> words_;
    bool caseSensitive_ = false;
};

// The word that ends at the caret's offset in its line: after the nearest
// space before it, or from the line's start.
ADMINCONSOLE_API CString WordBeforeCaret(const CString& line, long caretInLine);

// The word without the non-letters at both ends; empty when fewer than two
// characters remain.
ADMINCONSOLE_API CString TrimForLearning(const CString& word);

// A double-clicked word without the trailing characters of "()= ".
ADMINCONSOLE_API CString TrimDoubleClicked(const CString& text);

// Rows of the match list: one more than the entries, at most ten.
ADMINCONSOLE_API int MatchListRows(int entries);
