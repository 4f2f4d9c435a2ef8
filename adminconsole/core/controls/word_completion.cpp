#include "core/controls/word_completion.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

namespace {

unsigned char Fold(unsigned char c, bool caseSensitive) {
    return (!caseSensitive && c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int CompareBytes(const std::string& a, const std::string& b, std::size_t n, bool caseSensitive) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? Fold(static_cast<unsigned char>(a[i]), caseSensitive) : 0;
        unsigned char y = i < b.size() ? Fold(static_cast<unsigned char>(b[i]), caseSensitive) : 0;
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

std::string Utf8(const CString& text) {
    return text.utf8_string();
}

// Unicode letters whatever the process's own locale is.
locale_t UnicodeCtype() {
    static locale_t ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return ctype;
}

}  // namespace

int CompareWords(const std::string& a, const std::string& b, bool caseSensitive) {
    return CompareBytes(a, b, std::max(a.size(), b.size()) + 1, caseSensitive);
}

int CompareWordPrefix(const std::string& a, const std::string& b, std::size_t n,
                      bool caseSensitive) {
    return CompareBytes(a, b, n, caseSensitive);
}

bool IsWordLetter(wxUniChar c) {
    wxUniChar::value_type v = c.GetValue();
    if (v < 0x80) return (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z');
    if (locale_t ctype = UnicodeCtype(); ctype != static_cast<locale_t>(0))
        return iswalpha_l(static_cast<wint_t>(v), ctype) != 0;
    // Without the Unicode locale: the Latin letters of the first blocks.
    return v >= 0xC0 && v != 0xD7 && v != 0xF7 && v < 0x250;
}

int CompletionWords::Compare(const CString& a, const CString& b) const {
    return CompareWords(Utf8(a), Utf8(b), caseSensitive_);
}

int CompletionWords::ContainsWord(const CString& word) const {
    auto at =
        std::lower_bound(words_.begin(), words_.end(), word,
                         [this](const CString& a, const CString& b) { return Compare(a, b) < 0; });
    return at != words_.end() && Compare(*at, word) == 0 ? 1 : 0;
}

int CompletionWords::AddWord(const CString& word) {
    if (word.empty() || ContainsWord(word)) return 0;
    auto at = std::find_if(words_.begin(), words_.end(),
                           [&](const CString& stored) { return Compare(stored, word) > 0; });
    words_.insert(at, word);
    return 1;
}

// The completion after `current`: the first match whose rest (its text
// after the prefix) sorts after `current`; else the first whose rest sorts
// before it, so that repeated calls go round the matches; else nothing
// with a single match (it alternates with its completion), or the first
// rest.
CString CompletionWords::FindMatches(const CString& prefix, const CString& current,
                                     std::vector<CString>* matches) const {
    matches->clear();
    const std::string wanted = Utf8(prefix);
    const std::size_t n = wanted.size();
    auto first = std::partition_point(words_.begin(), words_.end(), [&](const CString& word) {
        return CompareWordPrefix(Utf8(word), wanted, n, caseSensitive_) < 0;
    });
    for (auto at = first; at != words_.end(); ++at) {
        if (CompareWordPrefix(Utf8(*at), wanted, n, caseSensitive_) != 0) break;
        matches->push_back(*at);
    }
    if (matches->empty()) return CString();
    const std::size_t length = prefix.length();
    const std::string now = Utf8(current);
    const CString* smaller = nullptr;
    std::vector<CString> rests;
    rests.reserve(matches->size());
    for (const CString& match : *matches) rests.push_back(match.Mid(length));
    for (const CString& rest : rests) {
        int order = CompareWords(Utf8(rest), now, caseSensitive_);
        if (order > 0) return rest;
        if (order < 0 && smaller == nullptr) smaller = &rest;
    }
    if (smaller != nullptr) return *smaller;
    return matches->size() < 2 ? CString() : rests.front();
}

CString WordBeforeCaret(const CString& line, long caretInLine) {
    long caret = std::clamp<long>(caretInLine, 0, static_cast<long>(line.length()));
    long start = caret;
    while (start > 0 && line[static_cast<size_t>(start - 1)] != ' ') --start;
    return line.Mid(static_cast<size_t>(start), static_cast<size_t>(caret - start));
}

CString TrimForLearning(const CString& word) {
    std::size_t begin = 0;
    std::size_t end = word.length();
    while (begin < end && !IsWordLetter(word[begin])) ++begin;
    while (end > begin && !IsWordLetter(word[end - 1])) --end;
    return end - begin >= 2 ? word.Mid(begin, end - begin) : CString();
}

CString TrimDoubleClicked(const CString& text) {
    CString trimmed = text;
    while (!trimmed.empty() && CString("()= ").Find(trimmed.Last()) != wxNOT_FOUND)
        trimmed.RemoveLast();
    return trimmed;
}

int MatchListRows(int entries) {
    return std::min(entries + 1, 10);
}
