#include "core/distributions/edge_list_file.h"

namespace {

bool IsTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Trim(const std::string& piece) {
    size_t first = 0;
    size_t last = piece.size();
    while (first < last && IsTrimmed(piece[first])) ++first;
    while (last > first && IsTrimmed(piece[last - 1])) --last;
    return piece.substr(first, last - first);
}

}  // namespace

EdgeListFileContents ReadEdgeListText(const std::string& bytes) {
    EdgeListFileContents contents;
    size_t at = 0;
    while (at < bytes.size()) {
        // One piece: up to the line feed, at most the limit of bytes.
        size_t end = at;
        while (end < bytes.size() && end - at < kEdgeListLineLimit && bytes[end] != '\n') ++end;
        if (end < bytes.size() && bytes[end] == '\n' && end - at < kEdgeListLineLimit) ++end;
        std::string piece = bytes.substr(at, end - at);
        at = end;
        // A piece that starts with NUL reads as an empty line of no length.
        if (piece[0] == '\0') {
            contents.invalid = true;
            break;
        }
        // Bytes after a NUL inside a line are not part of the name.
        size_t nul = piece.find('\0');
        if (nul != std::string::npos) piece.resize(nul);
        std::string name = Trim(piece);
        if (!name.empty()) contents.names.push_back(std::move(name));
    }
    return contents;
}

std::string WriteEdgeListText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += name;
        text += '\n';
    }
    return text;
}
