/*
 * Reads and writes the multicast list, a text with one file per line: the number of edges, that
 * many edge indices, then the path, separated by blanks. ReadMulticastList splits the text and has
 * ParseMulticastLine check each line, counting the bad ones instead of stopping. Exclusions are
 * kept beside the indices in the parsed objects and take effect when WriteMulticastList writes the
 * edges that are left.
 */
#include "core/distributions/multicast_list.h"

#include <algorithm>
#include <charconv>

namespace {

// A whole non-negative decimal number ending at a blank; the position after
// the blank, or npos.
size_t ReadNumber(std::string_view line, size_t at, int& value) {
    // Requiring a digit first rules out a minus sign, which from_chars would accept. A number too
    // large for int is refused through the error code below.
    if (at >= line.size() || line[at] < '0' || line[at] > '9') return std::string_view::npos;
    const char* end = line.data() + line.size();
    const auto [stop, error] = std::from_chars(line.data() + at, end, value);
    if (error != std::errc() || stop == end || *stop != ' ') return std::string_view::npos;
    return static_cast<size_t>(stop - line.data()) + 1;
}

}  // namespace

int CMCListObject::IncludedCount() const {
    return static_cast<int>(std::count(excluded.begin(), excluded.end(), 0));
}

// Each index is followed by a blank, the last one too: edges 3, 5, 9 with 5 excluded give "3 9 ".
std::string CMCListObject::IncludedEdgesText() const {
    std::string text;
    for (size_t n = 0; n < edges.size() && n < excluded.size(); ++n) {
        if (excluded[n] == 0) text += std::to_string(edges[n]) + ' ';
    }
    return text;
}

// "2 0 3 src/a b.txt" gives edges 0 and 3 and the path "src/a b.txt"; blanks in the path are kept.
// `file` is assigned only on success.
bool ParseMulticastLine(std::string_view line, CMCListObject& file) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line.size() + 1 > kMulticastLineLimit - 1) return false;
    int count = 0;
    size_t at = ReadNumber(line, 0, count);
    if (at == std::string_view::npos) return false;
    // Each index takes at least two bytes: check before reserving room.
    const size_t blanks = static_cast<size_t>(std::count(line.begin(), line.end(), ' '));
    // One blank follows the count and one each index, so a huge count in a short line fails here,
    // before memory is reserved for it.
    if (static_cast<size_t>(count) + 1 > blanks) return false;
    CMCListObject parsed;
    parsed.edges.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        int index = 0;
        at = ReadNumber(line, at, index);
        if (at == std::string_view::npos) return false;
        parsed.edges.push_back(index);
    }
    if (at >= line.size()) return false;
    parsed.path.assign(line.substr(at));
    // Runs parallel to edges, one flag per index; 0 means included.
    parsed.excluded.assign(parsed.edges.size(), 0);
    file = std::move(parsed);
    return true;
}

std::string MulticastDisplayPath(const std::string& path, const std::string& sourceDirectory) {
    if (sourceDirectory.empty() || path.compare(0, sourceDirectory.size(), sourceDirectory) != 0) {
        return path;
    }
    // "/" (or "/src/") already ends with its separator.
    const size_t separator = sourceDirectory.back() == '/' ? 0 : 1;
    if (path.size() <= sourceDirectory.size() + separator) return path;
    // The match must end at a whole directory name: with "/src", "/src/a" becomes "a" but
    // "/srcold/a" stays as it is.
    if (separator == 1 && path[sourceDirectory.size()] != '/') return path;
    return path.substr(sourceDirectory.size() + separator);
}

MulticastListRead ReadMulticastList(std::string_view text) {
    MulticastListRead read;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // An empty line is skipped and does not count as corrupt.
        if (line.empty()) continue;
        CMCListObject file;
        if (ParseMulticastLine(line, file)) {
            read.files.push_back(std::move(file));
        } else {
            ++read.corruptLines;
        }
    }
    return read;
}

std::string WriteMulticastList(const std::vector<const CMCListObject*>& files) {
    std::vector<const CMCListObject*> order = files;
    // Files with the most included edges come first, and the stable sort keeps equal ones in the
    // caller's order. The pointers are sorted in a copy.
    std::stable_sort(order.begin(), order.end(),
                     [](const CMCListObject* a, const CMCListObject* b) {
                         return a->IncludedCount() > b->IncludedCount();
                     });
    std::string text;
    for (const CMCListObject* file : order) {
        const int included = file->IncludedCount();
        if (file->ignored != 0 || included == 0) continue;
        // No blank is added before the path because IncludedEdgesText already ends with one.
        text += std::to_string(included) + ' ' + file->IncludedEdgesText() + file->path + '\n';
    }
    return text;
}

// An empty result means the index fits both lists. The names are checked first, so an index beyond
// both is reported as a distribution list overflow.
CString MulticastEdgeIndexProblem(int index, size_t edgeNames, size_t targetDirectories) {
    if (index < 0 || static_cast<size_t>(index) >= edgeNames) {
        return "Reason : edge index overflow distribution list.";
    }
    if (static_cast<size_t>(index) >= targetDirectories) {
        return "Reason : edges target index overflow.";
    }
    return CString();
}
