// The short history of a combo box: the newest text at the top (or at a
// given index), no copies, at most `size` texts. Written over any list that
// gives Count(), Text(i), Delete(i) and Insert(i, text), so the same rules
// hold for the toolkit's combo box and for a plain vector.
#pragma once

#include <vector>

#include "core/shell/cstring.h"

inline constexpr int kComboHistorySize = 10;

// The index the text went in at; -1 for an empty text.
template <class List>
int InsertInHistory(List& list, int index, const CString& text, int size = kComboHistorySize) {
    if (text.IsEmpty()) return -1;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Text(i) == text) {
            list.Delete(i);
            if (i < index) --index;
            break;
        }
    }
    if (size > 0 && list.Count() >= size) list.Delete(list.Count() - 1);
    if (index < 0 || index > list.Count()) index = list.Count();
    list.Insert(index, text);
    return index;
}

template <class List>
int AddToHistory(List& list, const CString& text, int size = kComboHistorySize) {
    return InsertInHistory(list, 0, text, size);
}

// A history kept in memory.
struct TextHistory {
    std::vector<CString> texts;
    int Count() const { return static_cast<int>(texts.size()); }
    CString Text(int i) const { return texts[static_cast<std::size_t>(i)]; }
    void Delete(int i) { texts.erase(texts.begin() + i); }
    void Insert(int i, const CString& text) { texts.insert(texts.begin() + i, text); }
};
