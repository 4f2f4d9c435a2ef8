#include "core/controls/auto_complete_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

void SortEntries(std::vector<CString>& entries) {
    if (entries.size() < 2) return;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CString& a, const CString& b) { return a.CmpNoCase(b) < 0; });
}

int FindTokenStart(const CString& text, int i, const CString& separators) {
    int length = static_cast<int>(text.length());
    for (int at = std::min(i, length - 1); at >= 0; --at)
        if (separators.Find(text[static_cast<size_t>(at)]) != wxNOT_FOUND) return at + 1;
    return 0;
}

int FindTokenEnd(const CString& text, int i, const CString& separators) {
    int length = static_cast<int>(text.length());
    for (int at = std::max(i, 0); at < length; ++at)
        if (separators.Find(text[static_cast<size_t>(at)]) != wxNOT_FOUND) return at;
    return length;
}

void ACListModel::SetWords(const std::vector<CString>& entries) {
    RemoveAll();
    for (const CString& entry : entries)
        if (!entry.empty()) words.push_back(entry);
    SortEntries(words);
}

void ACListModel::RemoveEntry(const CString& text) {
    auto found = std::find_if(words.begin(), words.end(),
                              [&](const CString& word) { return word.CmpNoCase(text) == 0; });
    if (found != words.end()) words.erase(found);
}

void ACListModel::RemoveAll() {
    words.clear();
    shown.clear();
}

int ACListModel::FilterEntries(int startAfter, const CString& text, bool showAll) {
    int before = Count();
    if (!showAll) {
        if (startAfter >= static_cast<int>(words.size()) || text.empty()) return -1;
        shown.clear();
        CString wanted = text.Upper();
        bool anywhere = (flags & ACE_MODE_MATCH_ANYWHERE) != 0;
        for (std::size_t i = static_cast<std::size_t>(std::max(startAfter + 1, 0));
             i < words.size(); ++i) {
            CString entry = words[i].Upper();
            bool match = anywhere ? entry.Find(wanted) != wxNOT_FOUND : entry.StartsWith(wanted);
            if (match) shown.push_back(words[i]);
        }
    }
    if (Count() != before) selection = -1;
    SortEntries(shown);
    return 1;
}

bool ACListModel::ShowAllEntries() {
    shown = words;
    if (shown.empty()) return false;
    FilterEntries(0, CString(), true);
    return true;
}

int ACListModel::Height(int rowHeight, int border) const {
    return std::min(Count(), kACMaxRows) * rowHeight + 2 * border;
}

void ACListModel::UpdateScrollInfo(int height, int rowHeight) {
    if (Count() == 0) return;
    rows = rowHeight > 0 ? std::max(0, height / rowHeight) : 0;
    if (top + rows > Count()) top = std::max(0, Count() - rows);
}

CString ACListModel::SelectedText() const {
    if (shown.empty()) return CString();
    if (selection < 0 || selection >= Count()) return shown.front();
    return shown[static_cast<std::size_t>(selection)];
}

CString ACListModel::StepSelection(ACKey key) {
    const int n = Count();
    int next = selection;
    switch (key) {
        case ACKey::kDown:
            next = selection + 1;
            break;
        case ACKey::kUp:
            next = selection - 1;
            break;
        case ACKey::kPageDown:
            next = std::min(selection + rows, n - 1);
            break;
        case ACKey::kPageUp:
            next = std::max(selection - rows, 0);
            break;
        case ACKey::kEnd:
            next = n - 1;
            break;
        case ACKey::kHome:
            next = 0;
            break;
    }
    if (next < 0) next = n - 1;
    if (next >= n) next = 0;
    selection = next;
    ScrollToEntry(selection);
    return SelectedText();
}

bool ACListModel::ScrollToEntry(int index) {
    const int n = Count();
    if ((top < index && index < top + rows) || index == top) return false;
    if (index >= top + rows) {
        while (top < n - rows && top + rows <= index) ++top;
    } else {
        while (index < top && top > 0) --top;
    }
    return true;
}

bool ACListModel::SelectEntry(int index) {
    if (index > Count()) return false;
    if (index == -1) {
        ScrollToEntry(selection);
        return false;
    }
    selection = index;
    ScrollToEntry(index);
    return true;
}

int ACListModel::EntryAtRow(int y, int rowHeight) const {
    if (rowHeight <= 0 || y < 0) return -1;
    int index = top + y / rowHeight;
    return index < Count() && y / rowHeight < std::max(rows, 1) ? index : -1;
}

void ACListModel::Reset() {
    selection = -1;
    top = 0;
}

int ACListModel::FindExact(int startAfter, const CString& text) const {
    if (startAfter >= static_cast<int>(words.size())) return -1;
    for (std::size_t i = static_cast<std::size_t>(std::max(startAfter + 1, 0)); i < words.size();
         ++i)
        if (words[i] == text) return static_cast<int>(i);
    return -1;
}

bool ACDirectoryLister::Load(const std::string& path, uint32_t modeFlags,
                             std::vector<CString>* words) {
    // The directory part by plain string work: the typed text can be of
    // any length.
    std::string directory = path;
    if (directory.empty() || directory.back() != '/') {
        std::size_t slash = directory.rfind('/');
        if (slash == std::string::npos) return false;
        directory.resize(slash + 1);
    }
    if (directory == last_ && !words->empty()) return false;
    last_ = directory;

    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    if (error) return false;
    std::vector<CString> found;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        bool isDirectory = entry.is_directory(error);
        if (isDirectory) {
            if ((modeFlags & ACE_MODE_NO_DIRECTORIES) != 0) continue;
            name += '/';
        } else if ((modeFlags & ACE_MODE_NO_FILES) != 0) {
            continue;
        }
        std::string text = (modeFlags & ACE_MODE_DIRECTORY_NAMES) != 0 ? name : directory + name;
        found.push_back(CString::FromUTF8(text));
    }
    *words = std::move(found);
    return true;
}
