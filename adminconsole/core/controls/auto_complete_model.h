// The rules of the auto-complete edit without its windows: which entries
// the list shows for a text, in which order, how tall the list is, how the
// navigation keys step and scroll it, where a token begins and ends, and
// the listing of a typed directory. The windows only draw this state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

enum : uint32_t {
    ACE_MODE_WHOLE_TEXT = 0x1,
    ACE_MODE_TOKENS = 0x2,
    ACE_MODE_PATH = 0x4,
    ACE_MODE_DIRECTORY_NAMES = 0x8,
    ACE_MODE_SHOW_ALL_ON_KEY = 0x10,
    ACE_MODE_MATCH_ANYWHERE = 0x20,
    ACE_MODE_NO_DIRECTORIES = 0x10000,
    ACE_MODE_NO_FILES = 0x20000,
};

// The parent's notice codes.
enum : int {
    ACN_ENTRY_TAKEN = 256,
    ACN_TEXT_CHANGED = 1024,
};

// The navigation keys of the list.
enum class ACKey { kDown, kUp, kPageDown, kPageUp, kHome, kEnd };

inline constexpr int kACMaxRows = 8;

// Case-insensitive ascending order of whole entries.
ADMINCONSOLE_API void SortEntries(std::vector<CString>& entries);

// Index after the first separator at or before `i` (0 when none), and
// index of the first separator at or after `i` (the length when none).
ADMINCONSOLE_API int FindTokenStart(const CString& text, int i, const CString& separators);
ADMINCONSOLE_API int FindTokenEnd(const CString& text, int i, const CString& separators);

class ADMINCONSOLE_API ACListModel {
  public:
    std::vector<CString> words;  // every entry
    std::vector<CString> shown;  // the entries matching the text, sorted
    uint32_t flags = 0;          // only ACE_MODE_MATCH_ANYWHERE counts here
    int top = 0;                 // shown entry in the first row
    int selection = -1;          // index into `shown`, -1 for none
    int rows = 0;                // rows that fit in the window

    int Count() const { return static_cast<int>(shown.size()); }

    void SetWords(const std::vector<CString>& entries);  // non-empty ones, sorted
    void AddEntry(const CString& text) { words.push_back(text); }
    void RemoveEntry(const CString& text);  // the first equal ignoring case
    void RemoveAll();

    // -1: nothing to show (no text, or a start beyond the list); 1: the
    // shown list was made, and may be empty. `showAll` keeps `shown`.
    int FilterEntries(int startAfter, const CString& text, bool showAll);
    // Every word shown; false when there are none.
    bool ShowAllEntries();

    // Pixels the list needs for its rows: at most eight rows.
    int Height(int rowHeight, int border) const;
    // Rows that fit in `height`, the top row kept so that the last page is
    // full.
    void UpdateScrollInfo(int height, int rowHeight);
    bool ScrollBarShown() const { return Count() > rows; }

    CString SelectedText() const;
    // Moves the selection by the key (wrapping below the first and past
    // the last), scrolls it into view and answers its text.
    CString StepSelection(ACKey key);
    // Moves the top row until the entry is in view; false when it was.
    bool ScrollToEntry(int index);
    // -1 keeps the selection and scrolls it into view (false); an index
    // above the count is refused (false).
    bool SelectEntry(int index);
    // The shown entry in a row of the window, or -1.
    int EntryAtRow(int y, int rowHeight) const;
    // Called when the list is hidden.
    void Reset();
    // The first word after `startAfter` equal to the text, case included.
    int FindExact(int startAfter, const CString& text) const;
};

// The entries of a typed directory, with a cache of the last one listed.
// Linux forms: "/" separates, names beginning with a dot are hidden,
// directories end in "/" and are compared with case.
class ADMINCONSOLE_API ACDirectoryLister {
  public:
    // `path` names a directory (ending in "/") or an entry in one. Fills
    // `words` and answers true when it read the directory; false, leaving
    // `words` alone, when the directory is the one last listed and `words`
    // is not empty, or when it cannot be read.
    bool Load(const std::string& path, uint32_t modeFlags, std::vector<CString>* words);
    const std::string& LastListed() const { return last_; }

  private:
    std::string last_;
};
