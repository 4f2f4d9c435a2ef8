// The remote directory browser's tree without the toolkit: its items
// (drives or one root directory on top, directories with a placeholder
// child until they are loaded, files as leaves), the loading of one level
// from the remote host, the path of an item in the host's form, the walk
// along an initial path and what OK returns for the browse flags.
#pragma once

#include <cstddef>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// Browse flags.
enum RemoteBrowseFlag : int {
    REMOTE_BROWSE_ONLY_FILES = 0x1,
    REMOTE_BROWSE_SHOW_FILES = 0x2,
    REMOTE_BROWSE_FROM_ROOT = 0x10,
    REMOTE_BROWSE_EXPAND_FIRST = 0x20,
    REMOTE_BROWSE_NAMES_ONLY = 0x40,
    REMOTE_BROWSE_RELATIVE = 0x80,
    REMOTE_BROWSE_DIR_SEPARATOR = 0x400,
    REMOTE_BROWSE_INCLUDE_ROOT = 0x2000,
    REMOTE_BROWSE_CAN_NAVIGATE = 0x4000,
    REMOTE_BROWSE_SATELLITE = 0x8000,
};

// One entry of a remote listing as the client library gives it.
struct RemoteTreeEntry {
    int level = 1;  // from 1 below the listed directory
    int kind = 0;   // 0 directory, 1 file, 2 linked directory, 3 linked file
    CString name;   // the full name; the tree keeps its last element
};

// The remote host's directories, one level at a time.
class ADMINCONSOLE_API RemoteTreeSource {
  public:
    virtual ~RemoteTreeSource() = default;
    // The entries one level below `path` (files too when asked); FALSE with
    // the reason on the error stack when the host cannot list it.
    virtual BOOL List(const CString& path, BOOL withFiles,
                      std::vector<RemoteTreeEntry>& entries) = 0;
};

// What OK gives.
struct RemoteBrowseChoice {
    CString result;  // the texts joined by ","
    std::vector<CString> paths;
    std::vector<int> kinds;  // 1 file, 0 directory
};

class ADMINCONSOLE_API RemoteDirModel {
  public:
    static constexpr int kNone = -1;
    enum ItemData : int { kDirectory = 0, kFile = 1 };

    struct Item {
        CString text;
        int data = kDirectory;
        bool placeholder = false;
        int parent = kNone;
        std::vector<int> children;
    };

    RemoteDirModel(int flags, const CString& separator, BOOL windowsHost, const CString& rootDir);

    // A drive's text: on a Windows host the name, then " (<file system>)"
    // and " (<volume>)" for those the drive reports; elsewhere the name.
    static CString DriveText(const CString& name, const CString& fileSystem, const CString& volume,
                             BOOL windowsHost);

    // A top item with a placeholder child.
    int AddTopItem(const CString& text);
    const std::vector<int>& TopItems() const { return m_top; }
    const Item& GetItem(int item) const { return m_items.at(static_cast<size_t>(item)); }
    // The children shown, placeholders included.
    const std::vector<int>& Children(int item) const { return GetItem(item).children; }

    // What expanding does: the placeholder goes, an item without children
    // is loaded from the source, and the children are sorted (directories
    // first, then by text). FALSE when the listing failed (the item stays
    // without children); *failedPath is the path asked for.
    BOOL Expand(int item, RemoteTreeSource& source, CString* failedPath = nullptr);
    // TRUE while the item still waits for its first expansion.
    BOOL NeedsLoading(int item) const;

    // The item's path on the remote host.
    CString GetItemPath(int item) const;
    // The path below the root directory (REMOTE_BROWSE_RELATIVE).
    CString GetRelativePath(int item) const;
    // The child of `parent` (kNone: the top items) named `name`: letter case
    // is ignored on a Windows host only, where a drive ("C:...") matches by
    // its first two characters.
    int GetItemByName(int parent, const CString& name) const;
    // The elements of an initial path that are opened at start: each one
    // followed by a separator (a leading separator is an element itself).
    std::vector<CString> InitialPathElements(const CString& path) const;
    // Opens the initial path's elements one by one; the items opened, in
    // order. The walk stops at the first element not found.
    std::vector<int> WalkInitialPath(const CString& path, RemoteTreeSource& source);

    // Items in tree order (depth first, placeholders left out).
    std::vector<int> ItemsInOrder() const;
    // OK's result for the selected items (multiple selection) or, when none
    // is selected, the caret item. FALSE when neither gives an item.
    BOOL Choose(const std::vector<int>& selected, int caret, RemoteBrowseChoice& choice) const;

    int Flags() const { return m_flags; }
    const CString& Separator() const { return m_separator; }

  private:
    int NewItem(const CString& text, int data, int parent, bool placeholder);
    void Load(int item, const std::vector<RemoteTreeEntry>& entries);
    void SortChildren(int item);
    CString ChoiceText(int item) const;
    bool EndsWithSeparator(const CString& text) const;

    int m_flags;
    CString m_separator;
    BOOL m_windowsHost;
    CString m_rootDir;
    std::vector<Item> m_items;
    std::vector<int> m_top;
};
