// A waiting job's preview list (one side's planned actions, one element a
// line: action letter, type letter, size text, relative path) as a tree of
// elements without widgets: loading with the reader's messages, implied
// directories for paths that have no line of their own, ignore flags with
// their totals, the toggle that moves a pre-deletion up its chain and the
// partner tree's half of it, and the filtered copy written back.
//
// Paths and names stay the bytes of the file (UTF-8), compared exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

enum PreviewActionCode : int {
    kPreviewNoAction = 0,  // the root and implied directories
    kPreviewPreDeletion = 1,
    kPreviewPostDeletion = 2,
    kPreviewTransfer = 3,
    kPreviewPermissions = 4,
    kPreviewIgnored = 5,  // how an ignored element is drawn; never in a file
    kPreviewPermissionChange = 6,
    kPreviewReplace = 7,
};

enum PreviewTypeCode : int {
    FILE_TYPE_DIR = 0,
    kPreviewFile = 1,
    kPreviewLink = 2,
    kPreviewFourthKind = 3,
    kPreviewSecondFile = 4,
};

// -1 / '\0' for letters and codes outside the tables.
ADMINCONSOLE_API int PreviewActionOf(char letter);
ADMINCONSOLE_API char PreviewActionLetter(int code);
ADMINCONSOLE_API int PreviewTypeOf(char letter);
ADMINCONSOLE_API char PreviewTypeLetter(int code);

// The legend's colours of an action code (black on white for 0, white on
// black for codes outside the table).
struct PreviewColours {
    COLORREF background;
    COLORREF text;
};
ADMINCONSOLE_API PreviewColours PreviewColoursOf(int actionCode);

// Icons of the preview image list by type: normal, selected, ignored (-1
// for an unknown type).
struct PreviewIcons {
    int normal;
    int selected;
    int ignored;
};
ADMINCONSOLE_API PreviewIcons PreviewIconsOf(int typeCode);

inline constexpr size_t kPreviewLineLimit = 10000;  // bytes a line may take, line feed included
inline constexpr int kPreviewLevels = 1000;
inline constexpr const char* kPreviewCaption = "Preview & Confirmation";
inline constexpr const char* kPreviewUtilitiesCaption = "Preview Utilities";

// One box the loader or the writer asks to show.
struct PreviewMessage {
    CString caption;
    CString text;
    unsigned style = MB_OK | MB_ICONSTOP;
    bool assertion = false;  // shown only when tracing is on
};

struct PreviewNode {
    int parent = -1;
    std::vector<int> children;
    int action = kPreviewNoAction;
    int type = FILE_TYPE_DIR;
    bool ignored = false;
    bool implied = false;  // drawn ghosted: a directory without a line of its own
    std::string name;
    std::string sizeText;
};

class ADMINCONSOLE_API PreviewTree {
  public:
    static constexpr int kRoot = 0;

    explicit PreviewTree(char separator = '/') : m_separator(separator) {}

    // A new file: totals 0, loading, not edited; the tree stays as it is
    // until Load.
    void SetPreviewFile(const std::string& path, const std::string& rootName);
    const std::string& FilePath() const { return m_file; }
    const std::string& RootName() const { return m_rootName; }

    // Called near each hundredth of the file with the bytes read so far;
    // false cancels the load.
    using Progress = std::function<bool(uint64_t bytesRead, uint64_t fileLength)>;
    struct LoadResult {
        bool ok = true;
        bool cancelled = false;
        std::vector<PreviewMessage> messages;
    };
    // Empties the tree and loads the file (an empty path or root name
    // loads nothing and succeeds). On a failure the elements read so far
    // stay.
    LoadResult Load(const Progress& progress = {});
    // The same from text already in memory (the file name only for the
    // messages).
    LoadResult LoadText(std::string_view text, const Progress& progress = {});

    // The dialog's reset: totals 0, loading, not edited (the elements stay
    // until the next load).
    void Reset();

    bool Empty() const { return m_nodes.empty(); }
    size_t Size() const { return m_nodes.size(); }
    const PreviewNode& Node(int index) const { return m_nodes[static_cast<size_t>(index)]; }
    int64_t GetSize() const { return m_size; }
    int GetFilesCount() const { return m_filesCount; }
    bool IsLoading() const { return m_loading; }
    bool IsEdited() const { return m_edited; }
    // The item menu was opened (what makes Save write).
    void MarkEdited() { m_edited = true; }

    // Stores the flag; outside a load a changed flag of a counted element
    // (not a directory, action neither M nor P) moves the totals. True when
    // the totals moved.
    bool SetItemIgnore(int item, bool ignored);

    std::string GetItemPath(int item) const;
    // -1 when the path names no element (or is empty).
    int FindPathName(std::string_view path) const;

    // The operator's toggle of an item: a pre-deletion moves up to the top
    // of its unbroken chain of pre-deletions; the item reached and its
    // whole subtree take the opposite of its flag.
    struct Toggle {
        int item = -1;         // the item reached
        bool changed = false;  // the totals moved
        bool notifyPartner = false;
        std::string path;
        bool previousState = false;
    };
    Toggle ToggleItem(int item);
    // The partner tree's half: the element of the path (if any) and its
    // subtree take the opposite of `previousState`. The tree then counts as
    // edited, so Save writes it too and the two lists stay in step.
    int SetPathNameIgnore(std::string_view path, bool previousState);

    // The lines of the relevant elements that had lines of their own,
    // directories after their contents.
    std::string SavedText() const;
    // Writes SavedText into `<path>.temp` (0600) and renames it over the
    // list; does nothing unless the tree was edited. On failure the list is
    // untouched and the message says why.
    bool Save(const std::string& path, PreviewMessage* failure = nullptr) const;

  private:
    int AddItem(int parent, std::string_view name, int action, int type);
    void ApplySubtree(int item, bool ignored, bool& changed);
    int ChainTop(int item) const;

    char m_separator;
    std::string m_file;
    std::string m_rootName;
    std::vector<PreviewNode> m_nodes;
    int64_t m_size = 0;
    int m_filesCount = 0;
    bool m_loading = true;
    bool m_edited = false;
};
