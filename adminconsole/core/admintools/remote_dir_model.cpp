#include "core/admintools/remote_dir_model.h"

#include <algorithm>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"

RemoteDirModel::RemoteDirModel(int flags, const CString& separator, BOOL windowsHost,
                               const CString& rootDir)
    : m_flags(flags), m_separator(separator), m_windowsHost(windowsHost), m_rootDir(rootDir) {}

CString RemoteDirModel::DriveText(const CString& name, const CString& fileSystem,
                                  const CString& volume, BOOL windowsHost) {
    if (!windowsHost) return name;
    CString text = name;
    if (!fileSystem.empty()) text += " (" + fileSystem + ")";
    if (!volume.empty()) text += " (" + volume + ")";
    return text;
}

int RemoteDirModel::NewItem(const CString& text, int data, int parent, bool placeholder) {
    Item item;
    item.text = text;
    item.data = data;
    item.parent = parent;
    item.placeholder = placeholder;
    m_items.push_back(item);
    int index = static_cast<int>(m_items.size()) - 1;
    if (parent != kNone) m_items[static_cast<size_t>(parent)].children.push_back(index);
    return index;
}

int RemoteDirModel::AddTopItem(const CString& text) {
    int item = NewItem(text, kDirectory, kNone, false);
    m_top.push_back(item);
    NewItem(CString(), kDirectory, item, true);
    return item;
}

BOOL RemoteDirModel::NeedsLoading(int item) const {
    const std::vector<int>& children = Children(item);
    return !children.empty() && GetItem(children.front()).placeholder ? TRUE : FALSE;
}

BOOL RemoteDirModel::Expand(int item, RemoteTreeSource& source, CString* failedPath) {
    Item& expanded = m_items.at(static_cast<size_t>(item));
    if (!expanded.children.empty() &&
        m_items[static_cast<size_t>(expanded.children.front())].placeholder)
        expanded.children.erase(expanded.children.begin());
    BOOL listed = TRUE;
    if (m_items[static_cast<size_t>(item)].children.empty()) {
        CString path = GetItemPath(item);
        std::vector<RemoteTreeEntry> entries;
        listed = source.List(path, (m_flags & REMOTE_BROWSE_SHOW_FILES) != 0, entries);
        if (listed) {
            Load(item, entries);
        } else if (failedPath != nullptr) {
            *failedPath = path;
        }
    }
    SortChildren(item);
    return listed;
}

void RemoteDirModel::Load(int item, const std::vector<RemoteTreeEntry>& entries) {
    const bool showFiles = (m_flags & REMOTE_BROWSE_SHOW_FILES) != 0;
    const bool onlyFiles = (m_flags & REMOTE_BROWSE_ONLY_FILES) != 0;
    for (const RemoteTreeEntry& entry : entries) {
        // One level was asked for: anything deeper is not this item's child.
        if (entry.level != 1) {
            new_dbg_str(kConsoleTraceMask, "RemoteDirModel::Load : entry of level %d skipped\n",
                        entry.level);
            continue;
        }
        size_t cut = m_separator.empty() ? CString::npos : entry.name.rfind(m_separator);
        CString name =
            cut == CString::npos ? entry.name : entry.name.Mid(cut + m_separator.length());
        if (name.empty()) continue;
        if (showFiles && entry.kind == 1) {
            NewItem(name, kFile, item, false);
        } else if (!onlyFiles) {
            int directory = NewItem(name, kDirectory, item, false);
            NewItem(CString(), kDirectory, directory, true);
        }
    }
}

void RemoteDirModel::SortChildren(int item) {
    std::vector<int>& children = m_items.at(static_cast<size_t>(item)).children;
    std::stable_sort(children.begin(), children.end(), [this](int a, int b) {
        const Item& first = m_items[static_cast<size_t>(a)];
        const Item& second = m_items[static_cast<size_t>(b)];
        if (first.placeholder != second.placeholder) return first.placeholder;
        if (first.data != second.data) return first.data < second.data;
        int byText = first.text.CmpNoCase(second.text);
        return byText != 0 ? byText < 0 : first.text.Cmp(second.text) < 0;
    });
}

bool RemoteDirModel::EndsWithSeparator(const CString& text) const {
    return !m_separator.empty() && text.EndsWith(m_separator);
}

CString RemoteDirModel::GetItemPath(int item) const {
    const Item& own = GetItem(item);
    const bool fromRoot = (m_flags & REMOTE_BROWSE_FROM_ROOT) != 0;
    auto topText = [&](const CString& text) {
        return m_windowsHost && !fromRoot ? text.Left(2) : text;
    };
    if (own.parent == kNone) return topText(own.text);
    CString path = own.text;
    for (int at = own.parent; at != kNone; at = GetItem(at).parent) {
        const Item& ancestor = GetItem(at);
        CString prefix = ancestor.parent == kNone ? topText(ancestor.text) : ancestor.text;
        // One separator between the parts, also after a root or drive that
        // ends with one ("/" gives "/usr", not "//usr").
        if (!EndsWithSeparator(prefix)) prefix += m_separator;
        path = prefix + path;
    }
    return path;
}

CString RemoteDirModel::GetRelativePath(int item) const {
    CString path = GetItemPath(item);
    if (m_rootDir.empty() || !path.StartsWith(m_rootDir)) return path;
    CString rest = path.Mid(m_rootDir.length());
    if (!m_separator.empty() && rest.StartsWith(m_separator)) rest = rest.Mid(m_separator.length());
    return rest;
}

int RemoteDirModel::GetItemByName(int parent, const CString& name) const {
    const std::vector<int>& items = parent == kNone ? m_top : Children(parent);
    for (int item : items) {
        const Item& candidate = GetItem(item);
        if (candidate.placeholder) continue;
        if (!m_windowsHost) {
            if (candidate.text == name) return item;
            continue;
        }
        CString text = candidate.text;
        if (text.length() >= 2 && text[1] == ':') text = text.Left(2);
        if (text.CmpNoCase(name) == 0) return item;
    }
    return kNone;
}

std::vector<CString> RemoteDirModel::InitialPathElements(const CString& path) const {
    std::vector<CString> elements;
    if (m_separator.empty()) return elements;
    size_t start = 0;
    if (path.StartsWith(m_separator)) {
        elements.push_back(m_separator);
        start = m_separator.length();
    }
    while (start < path.length()) {
        size_t at = path.find(m_separator, start);
        if (at == CString::npos) break;  // the last element is shown, not opened
        if (at > start) elements.push_back(path.Mid(start, at - start));
        start = at + m_separator.length();
    }
    return elements;
}

std::vector<int> RemoteDirModel::WalkInitialPath(const CString& path, RemoteTreeSource& source) {
    std::vector<int> opened;
    int at = kNone;
    for (const CString& element : InitialPathElements(path)) {
        int found = GetItemByName(at, element);
        if (found == kNone) break;
        Expand(found, source);
        opened.push_back(found);
        at = found;
    }
    return opened;
}

std::vector<int> RemoteDirModel::ItemsInOrder() const {
    std::vector<int> order;
    std::vector<int> stack(m_top.rbegin(), m_top.rend());
    while (!stack.empty()) {
        int item = stack.back();
        stack.pop_back();
        if (GetItem(item).placeholder) continue;
        order.push_back(item);
        const std::vector<int>& children = Children(item);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return order;
}

CString RemoteDirModel::ChoiceText(int item) const {
    CString text;
    if (m_flags & REMOTE_BROWSE_NAMES_ONLY) {
        text = GetItem(item).text;
    } else if (m_flags & REMOTE_BROWSE_RELATIVE) {
        text = GetRelativePath(item);
    } else {
        text = GetItemPath(item);
    }
    if (GetItem(item).data == kDirectory && (m_flags & REMOTE_BROWSE_DIR_SEPARATOR) &&
        !EndsWithSeparator(text))
        text += m_separator;
    return text;
}

BOOL RemoteDirModel::Choose(const std::vector<int>& selected, int caret,
                            RemoteBrowseChoice& choice) const {
    choice = RemoteBrowseChoice{};
    const bool onlyFiles = (m_flags & REMOTE_BROWSE_ONLY_FILES) != 0;
    auto take = [&](int item) {
        CString text = ChoiceText(item);
        choice.paths.push_back(text);
        choice.kinds.push_back(GetItem(item).data);
        return text;
    };
    if (!selected.empty()) {
        for (int item : ItemsInOrder()) {
            if (std::find(selected.begin(), selected.end(), item) == selected.end()) continue;
            const bool firstTop = !m_top.empty() && item == m_top.front();
            if (firstTop && !(m_flags & REMOTE_BROWSE_INCLUDE_ROOT)) continue;
            if (onlyFiles && GetItem(item).data == kDirectory) continue;
            choice.result += take(item) + ",";
        }
        while (choice.result.EndsWith(",")) choice.result.RemoveLast();
        return TRUE;
    }
    if (caret == kNone) return FALSE;
    if (onlyFiles && GetItem(caret).data == kDirectory) return TRUE;
    choice.result = take(caret);
    return TRUE;
}
