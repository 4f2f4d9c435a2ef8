/*
 * Parses a line-based list of planned actions into a tree and writes the lines that are not
 * ignored back to disk. LoadText appends nodes to the flat m_nodes vector, where they refer to
 * each other by index, and stops at the first bad line with a message in its result. ToggleItem
 * and SetPathNameIgnore then set the ignored flags of a whole subtree, and SetItemIgnore keeps
 * m_size and m_filesCount in step. A load adds to these totals without zeroing them, so
 * SetPreviewFile or Reset has to come first. Flags move the totals only once a load has completed
 * since that reset.
 */
#include "core/distributions/preview_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct ActionRow {
    char letter;
    int code;
};
// Searched in both directions, so letters and codes must each stay unique. Codes 0 and 5 have no
// letter here, so no line can load as them and SavedText writes no line for them.
constexpr ActionRow kActions[] = {
    {'B', kPreviewPreDeletion}, {'A', kPreviewPostDeletion},     {'T', kPreviewTransfer},
    {'M', kPreviewPermissions}, {'P', kPreviewPermissionChange}, {'R', kPreviewReplace},
};

struct TypeRow {
    char letter;
    int code;
    PreviewIcons icons;
};
constexpr TypeRow kTypes[] = {
    {'D', FILE_TYPE_DIR, {3, 5, 7}},      {'F', kPreviewFile, {6, 6, 8}},
    {'L', kPreviewLink, {12, 12, 10}},    {'M', kPreviewFourthKind, {11, 11, 9}},
    {'B', kPreviewSecondFile, {6, 6, 8}},
};

CString Text(std::string_view bytes) {
    return CString::FromUTF8(bytes.data(), bytes.size());
}

// A line's size as the list gives it: a size that is no number, or a
// negative one, counts as nothing.
int64_t SizeOf(std::string_view text) {
    // from_chars leaves the value alone when it fails, so text without a number and a number too
    // large for 64 bits both give 0. It stops at the first non-digit: "12x" counts as 12.
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return std::max<int64_t>(value, 0);
}

// The list is outside input: its sizes may sum past what a total can hold,
// so the total stops at the largest one instead of wrapping.
int64_t AddSize(int64_t total, int64_t size) {
    int64_t sum = 0;
    return __builtin_add_overflow(total, size, &sum) ? INT64_MAX : sum;
}

// Decides what enters the totals. Loading and SetItemIgnore must both ask here, or ignoring an
// element would subtract something that was never added.
bool Counted(const PreviewNode& node) {
    return node.type != FILE_TYPE_DIR && node.action != kPreviewPermissions &&
           node.action != kPreviewPermissionChange;
}

// The level table of the path being read: one entry a depth, -1 when the
// entry was cleared and everything from there down is made afresh.
struct Level {
    int item = -1;
};

// Appends to the message vector of the LoadResult and keeps only a view of the file name, so it
// must not outlive either of them.
class Loader {
  public:
    Loader(std::string_view file, std::vector<PreviewMessage>& messages)
        : file_(file), messages_(messages) {}

    // The format has to take the file, the line number and the line's text in exactly this order
    // (%s, %d, %s).
    void Corrupted(int line, std::string_view text, const char* format) {
        Report(kPreviewCaption, CString::Format(format, Text(file_), line, Text(text)));
    }
    void CorruptedLine(int line, std::string_view text) {
        Corrupted(line, text, "File [%s] is corrupted.\nLine: [%d].\nCorrupted Line: [%s].");
    }
    void Report(const char* caption, const CString& text, bool assertion = false) {
        messages_.push_back({caption, text, MB_OK | MB_ICONSTOP, assertion});
    }

  private:
    std::string_view file_;
    std::vector<PreviewMessage>& messages_;
};

}  // namespace

int PreviewActionOf(char letter) {
    for (const ActionRow& row : kActions) {
        if (row.letter == letter) return row.code;
    }
    return -1;
}

char PreviewActionLetter(int code) {
    for (const ActionRow& row : kActions) {
        if (row.code == code) return row.letter;
    }
    return '\0';
}

int PreviewTypeOf(char letter) {
    for (const TypeRow& row : kTypes) {
        if (row.letter == letter) return row.code;
    }
    return -1;
}

char PreviewTypeLetter(int code) {
    for (const TypeRow& row : kTypes) {
        if (row.code == code) return row.letter;
    }
    return '\0';
}

PreviewIcons PreviewIconsOf(int typeCode) {
    for (const TypeRow& row : kTypes) {
        if (row.code == typeCode) return row.icons;
    }
    return {-1, -1, -1};
}

PreviewColours PreviewColoursOf(int actionCode) {
    const COLORREF black = RGB(0, 0, 0);
    const COLORREF white = RGB(255, 255, 255);
    switch (actionCode) {
        case kPreviewNoAction:
            return {white, black};
        case kPreviewPreDeletion:
            return {RGB(255, 255, 0), black};
        case kPreviewPostDeletion:
            return {RGB(255, 0, 0), white};
        case kPreviewTransfer:
            return {RGB(0, 255, 0), black};
        case kPreviewPermissions:
        case kPreviewPermissionChange:
            return {RGB(0, 0, 255), white};
        case kPreviewIgnored:
            return {RGB(0, 255, 255), black};
        case kPreviewReplace:
            return {RGB(150, 255, 0), black};
        default:
            return {black, white};
    }
}

void PreviewTree::SetPreviewFile(const std::string& path, const std::string& rootName) {
    m_file = path;
    m_rootName = rootName;
    Reset();
}

// Leaves the nodes in place but sets m_loading, so flags changed before the next completed load
// are stored without moving the totals.
void PreviewTree::Reset() {
    m_size = 0;
    m_filesCount = 0;
    m_loading = true;
    m_edited = false;
}

// The new node's index is always higher than its parent's. Appending can move the whole vector, so
// references to nodes taken before this call must not be used after it.
int PreviewTree::AddItem(int parent, std::string_view name, int action, int type) {
    const int index = static_cast<int>(m_nodes.size());
    PreviewNode& node = m_nodes.emplace_back();
    node.parent = parent;
    node.action = action;
    node.type = type;
    node.name.assign(name);
    if (parent >= 0) m_nodes[static_cast<size_t>(parent)].children.push_back(index);
    return index;
}

PreviewTree::LoadResult PreviewTree::Load(const Progress& progress) {
    if (m_file.empty() || m_rootName.empty()) {
        m_nodes.clear();
        return {};
    }
    std::ifstream in(m_file, std::ios::binary);
    if (!in) {
        m_nodes.clear();
        LoadResult result;
        result.ok = false;
        result.messages.push_back({kPreviewCaption,
                                   CString::Format("Error in retrieving preview details.\n%s\n",
                                                   Text(std::strerror(errno))),
                                   MB_OK | MB_ICONINFORMATION, false});
        return result;
    }
    std::ostringstream text;
    // An empty file inserts nothing and only sets the fail bit of the string stream; the text is
    // then empty and loads as a tree with just the root.
    text << in.rdbuf();
    return LoadText(text.str(), progress);
}

PreviewTree::LoadResult PreviewTree::LoadText(std::string_view text, const Progress& progress) {
    LoadResult result;
    m_nodes.clear();
    if (m_rootName.empty()) return result;
    Loader report(m_file, result.messages);
    // The minimum of 100 keeps hundredth at 1 or more, so the divisions below never divide by
    // zero.
    const uint64_t length = std::max<uint64_t>(text.size(), 100);
    const uint64_t hundredth = length / 100;

    // The vector was just cleared, so the root gets index 0, which kRoot relies on.
    const int root = AddItem(-1, m_rootName, kPreviewNoAction, FILE_TYPE_DIR);
    m_nodes[0].implied = true;
    std::vector<Level> levels(kPreviewLevels);
    levels[0] = {root};

    uint64_t bytesRead = 0;
    size_t at = 0;
    // Every failure leaves through here without clearing m_loading, and the nodes read so far stay
    // in the tree.
    const auto fail = [&result]() -> LoadResult& {
        result.ok = false;
        return result;
    };
    // Lines count from 0, and the messages show that number. A line feed at the very end does not
    // produce a further, empty line.
    for (int lineNumber = 0; at < text.size(); ++lineNumber) {
        size_t end = text.find('\n', at);
        const bool lastWithoutFeed = end == std::string_view::npos;
        if (lastWithoutFeed) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = lastWithoutFeed ? end : end + 1;
        const uint64_t previous = bytesRead;
        bytesRead += line.size() + 1;
        // Reports when the count enters a new hundredth. With 1000 bytes a hundredth is 10: going
        // from 18 to 25 calls progress, going from 21 to 28 does not, and a long line that crosses
        // several calls it once.
        if (progress && hundredth > 0 && bytesRead / hundredth != previous / hundredth &&
            !progress(bytesRead, text.size())) {
            result.cancelled = true;
            return fail();
        }
        // With the limit at 10000, a line of 9998 bytes passes and one of 9999 is refused. The
        // message carries just the first 64 bytes.
        if (line.size() + 1 > kPreviewLineLimit - 1) {
            report.CorruptedLine(lineNumber, line.substr(0, 64));
            return fail();
        }
        // Has to come before line[0] is read; the two length checks further down protect line[2]
        // and the size at position 4 in the same way.
        if (line.empty()) {
            report.CorruptedLine(lineNumber, line);
            return fail();
        }
        const int action = PreviewActionOf(line[0]);
        if (action < 0) {
            report.Report(kPreviewUtilitiesCaption,
                          "Preview file is corrupted.\nImproper action type\n");
            report.Corrupted(lineNumber, line,
                             "Mismatch action type in preview file [%s].\nFile is corrupted in "
                             "line [%d].\nCorrupted line:[%s].");
            return fail();
        }
        if (line.size() < 3) {
            report.CorruptedLine(lineNumber, line);
            return fail();
        }
        const int type = PreviewTypeOf(line[2]);
        if (type < 0) {
            report.Corrupted(lineNumber, line,
                             "Mismatch file type in preview file [%s].\nFile is corrupted in line "
                             "[%d].\nCorrupted line:[%s].");
            return fail();
        }
        if (line.size() < 5) {
            report.CorruptedLine(lineNumber, line);
            return fail();
        }
        // The first blank from position 4 on ends the size, so later blanks belong to the path: "T
        // F 120 docs/a b.txt" gives size "120" and path "docs/a b.txt".
        const size_t blank = line.find(' ', 4);
        if (blank == std::string_view::npos) {
            report.Corrupted(lineNumber, line,
                             "Mismatch preview format in file [%s].\nFile is corrupted.\nLine: "
                             "[%d].\nCorrupted Line: [%s].");
            return fail();
        }
        const std::string_view sizeText = line.substr(4, blank - 4);
        std::string_view path = line.substr(blank + 1);

        // Walks the directories of the path from the root at depth 0, leaving the last name in
        // path. Depth grows before levels is indexed, so the root's entry is never replaced and
        // 999 is the deepest level.
        int depth = 0;
        for (size_t cut = path.find(m_separator); cut != std::string_view::npos;
             cut = path.find(m_separator)) {
            const std::string_view element = path.substr(0, cut);
            path.remove_prefix(cut + 1);
            const int parent = levels[static_cast<size_t>(depth)].item;
            if (++depth >= kPreviewLevels) {
                report.Report(kPreviewCaption, "Preview path is deeper than 999 levels", true);
                return fail();
            }
            Level& level = levels[static_cast<size_t>(depth)];
            // Compares only with the latest directory at this depth. The lines "a/x", "b/y", "a/z"
            // therefore make two nodes named "a", while neighbouring lines of one directory share
            // its node.
            if (level.item < 0 || m_nodes[static_cast<size_t>(level.item)].name != element) {
                const int item = AddItem(parent, element, kPreviewNoAction, FILE_TYPE_DIR);
                PreviewNode& made = m_nodes[static_cast<size_t>(item)];
                made.implied = true;
                made.sizeText.assign(sizeText);
                level = {item};
                // Without this, "a/x/1" followed by "b/x/2" would still find a's "x" at depth 2
                // and hang "2" under it. Clearing one level is enough, because a directory made
                // there clears the next in turn.
                if (depth + 1 < kPreviewLevels) levels[static_cast<size_t>(depth) + 1].item = -1;
            }
        }
        const int parent = levels[static_cast<size_t>(depth)].item;
        if (type != FILE_TYPE_DIR) {
            const int item = AddItem(parent, path, action, type);
            PreviewNode& made = m_nodes[static_cast<size_t>(item)];
            made.sizeText.assign(sizeText);
            if (Counted(made)) {
                m_size = AddSize(m_size, SizeOf(sizeText));
                ++m_filesCount;
            }
            continue;
        }
        if (++depth >= kPreviewLevels) {
            report.Report(kPreviewCaption, "Preview path is deeper than 999 levels", true);
            return fail();
        }
        Level& level = levels[static_cast<size_t>(depth)];
        // A directory's line may follow its contents, as SavedText writes them. The node implied
        // by those contents then takes over the line's action instead of getting a twin.
        if (level.item >= 0 && m_nodes[static_cast<size_t>(level.item)].name == path) {
            PreviewNode& existing = m_nodes[static_cast<size_t>(level.item)];
            existing.action = action;
            existing.implied = false;
            // Its own line's size, not the one of the line that implied it.
            existing.sizeText.assign(sizeText);
            continue;
        }
        const int item = AddItem(parent, path, action, type);
        PreviewNode& made = m_nodes[static_cast<size_t>(item)];
        made.sizeText.assign(sizeText);
        level = {item};
        if (depth + 1 < kPreviewLevels) levels[static_cast<size_t>(depth) + 1].item = -1;
    }
    // Reached only when every line was accepted; from here on SetItemIgnore moves the totals.
    m_loading = false;
    return result;
}

bool PreviewTree::SetItemIgnore(int item, bool ignored) {
    if (item < 0 || static_cast<size_t>(item) >= m_nodes.size()) return false;
    PreviewNode& node = m_nodes[static_cast<size_t>(item)];
    const bool changed = node.ignored != ignored;
    node.ignored = ignored;
    // The flag is already stored at this point. Skipping unchanged flags keeps a repeated call
    // from subtracting the same size twice.
    if (m_loading || !changed || !Counted(node)) return false;
    const int64_t size = SizeOf(node.sizeText);
    if (ignored) {
        // The total may have stopped at INT64_MAX during loading, below the true sum, so
        // subtracting every size could go under zero. With sizes INT64_MAX and 10, ignoring both
        // would otherwise end at -10.
        m_size = std::max<int64_t>(m_size - size, 0);
        --m_filesCount;
    } else {
        m_size = AddSize(m_size, size);
        ++m_filesCount;
    }
    return true;
}

// The root's name is left out, so the result has the form of a path in the list and FindPathName
// can look it up. The root itself gives an empty string.
std::string PreviewTree::GetItemPath(int item) const {
    std::vector<int> chain;
    for (int at = item; at > kRoot; at = m_nodes[static_cast<size_t>(at)].parent) {
        chain.push_back(at);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The second test matters when the first element has an empty name: "/etc/x" loads as "",
        // "etc", "x", and path is still empty when the separator before "etc" is due.
        if (!path.empty() || it != chain.rbegin()) path += m_separator;
        path += m_nodes[static_cast<size_t>(*it)].name;
    }
    return path;
}

int PreviewTree::FindPathName(std::string_view path) const {
    if (path.empty() || m_nodes.empty()) return -1;
    int current = kRoot;
    while (true) {
        const size_t cut = path.find(m_separator);
        const std::string_view element = path.substr(0, cut);
        int found = -1;
        // Takes the first child with the name and never returns to try a later one of the same
        // name.
        for (int child : m_nodes[static_cast<size_t>(current)].children) {
            if (m_nodes[static_cast<size_t>(child)].name == element) {
                found = child;
                break;
            }
        }
        if (found < 0) return -1;
        current = found;
        if (cut == std::string_view::npos) return current;
        path.remove_prefix(cut + 1);
    }
}

// The item must be a valid index, which both callers check. With pre-deletions a, a/b and a/b/c, c
// leads to a; if b has another action, c stays c.
int PreviewTree::ChainTop(int item) const {
    if (m_nodes[static_cast<size_t>(item)].action != kPreviewPreDeletion) return item;
    while (true) {
        const int parent = m_nodes[static_cast<size_t>(item)].parent;
        if (parent < 0 || m_nodes[static_cast<size_t>(parent)].action != kPreviewPreDeletion) {
            return item;
        }
        item = parent;
    }
}

// Gives every node the same flag whatever it had before, so a mixed subtree becomes uniform. It
// only ever sets changed to true, so the caller must start it at false.
void PreviewTree::ApplySubtree(int item, bool ignored, bool& changed) {
    std::vector<int> pending{item};
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        if (SetItemIgnore(at, ignored)) changed = true;
        const std::vector<int>& children = m_nodes[static_cast<size_t>(at)].children;
        pending.insert(pending.end(), children.begin(), children.end());
    }
}

PreviewTree::Toggle PreviewTree::ToggleItem(int item) {
    Toggle toggle;
    if (item < 0 || static_cast<size_t>(item) >= m_nodes.size()) return toggle;
    const int start = m_nodes[static_cast<size_t>(item)].action;
    toggle.item = ChainTop(item);
    // Read before ApplySubtree overwrites the flag. SetPathNameIgnore derives its new flag from
    // this same value, which gives both trees the same state.
    toggle.previousState = m_nodes[static_cast<size_t>(toggle.item)].ignored;
    ApplySubtree(toggle.item, !toggle.previousState, toggle.changed);
    // A pre-deletion concerns the partner in both directions, a transfer or replace only when it
    // is switched from ignored back to active.
    toggle.notifyPartner =
        start == kPreviewPreDeletion ||
        ((start == kPreviewTransfer || start == kPreviewReplace) && toggle.previousState);
    toggle.path = GetItemPath(toggle.item);
    return toggle;
}

int PreviewTree::SetPathNameIgnore(std::string_view path, bool previousState) {
    int item = FindPathName(path);
    if (item < 0) return -1;
    // Climbs the chain in this tree, which may end higher than the element the path names.
    item = ChainTop(item);
    bool changed = false;
    ApplySubtree(item, !previousState, changed);
    m_edited = true;
    return item;
}

std::string PreviewTree::SavedText() const {
    std::string text;
    if (m_nodes.empty()) return text;
    const auto write = [&](int index) {
        const PreviewNode& node = m_nodes[static_cast<size_t>(index)];
        const char action = PreviewActionLetter(node.action);
        const char type = PreviewTypeLetter(node.type);
        // Implied directories still have no action and drop out here. The flag is tested per node,
        // so an ignored directory does not by itself suppress its children's lines.
        if (node.action == kPreviewNoAction || node.ignored || action == '\0' || type == '\0') {
            return;
        }
        text += action;
        text += ' ';
        text += type;
        text += ' ';
        text += node.sizeText;
        text += ' ';
        text += GetItemPath(index);
        text += '\n';
    };
    // Post-order without recursion: each directory after its contents.
    struct Frame {
        int item;
        size_t next;
    };
    std::vector<Frame> stack{{kRoot, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::vector<int>& children = m_nodes[static_cast<size_t>(frame.item)].children;
        if (frame.next < children.size()) {
            // The index is read and advanced before the push, which may move the stack and leave
            // frame dangling; the loop then fetches the top again.
            stack.push_back({children[frame.next++], 0});
            continue;
        }
        const int done = frame.item;
        stack.pop_back();
        if (done != kRoot) write(done);
    }
    return text;
}

bool PreviewTree::Save(const std::string& path, PreviewMessage* failure) const {
    const auto fail = [&](int error) {
        if (failure != nullptr) {
            *failure = {kPreviewCaption,
                        CString::Format("Failed to save in preview format.\n%s\n%s", Text(path),
                                        Text(std::strerror(error))),
                        MB_OK | MB_ICONSTOP, false};
        }
        return false;
    };
    if (path.empty()) return fail(EINVAL);
    // An unedited tree counts as success without touching the disk. Save leaves m_edited set, so a
    // later call writes again.
    if (m_nodes.empty() || !m_edited) return true;
    const std::string text = SavedText();
    // The temporary file lies in the list's own directory, so the rename stays within one file
    // system.
    const std::string temp = path + ".temp";
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(errno);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, because close and unlink may overwrite errno. A write that returns 0
            // sets no errno, hence EIO.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            return fail(error);
        }
        written += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the list's
    // name on an incomplete file.
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    // close comes first in the condition so that the descriptor is released even when the sync
    // failed; the sync's error then takes precedence in the message.
    if (::close(fd) != 0 || !synced) {
        const int error = synced ? errno : syncError;
        ::unlink(temp.c_str());
        return fail(error);
    }
    // The rename replaces the list in one step, so a reader finds either the old content or the
    // whole new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(error);
    }
    return true;
}
