// Reads arbitrary parallel lists as a job's new-form file specifications,
// shows them as rows and writes the rows back: nothing fails but by a
// refusal, and what one round trip writes, a second writes the same. Parts
// that are separators alone or hold doubled separators are normalised by
// the filter library over several rounds, and bytes that are no UTF-8
// show byte for byte (so two spellings may meet after the first round):
// for them only the first two rounds' success is checked.
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/string_lists.h"
#include "core/jobdef/file_spec_rows.h"

namespace {

void Check(bool holds) {
    if (!holds) abort();
}

std::vector<std::string> Texts(char* const* list) {
    std::vector<std::string> texts;
    for (; list != nullptr && *list != nullptr; ++list) texts.emplace_back(*list);
    return texts;
}

// Rows of the lists written back; false when either step refused them.
bool RoundTrip(char* const* nonRecursive, char* const* recursive,
               std::vector<std::string>& nonRecursiveBack,
               std::vector<std::string>& recursiveBack) {
    std::vector<FileSpecRow> rows;
    if (!FileSpecRowsFromLists(nonRecursive, recursive, rows)) return false;
    ml_list first = nullptr;
    ml_list second = nullptr;
    if (!FileSpecListsFromRows(rows, '/', &first, &second)) return false;
    nonRecursiveBack = Texts(first);
    recursiveBack = Texts(second);
    Check(nonRecursiveBack.size() == recursiveBack.size());
    ml_free(first);
    ml_free(second);
    return true;
}

bool HasDegenerateSeparators(const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        if (part.find("//") != std::string::npos || part.find("\\\\") != std::string::npos ||
            part.find("/\\") != std::string::npos || part.find("\\/") != std::string::npos ||
            (!part.empty() && part.find_first_not_of("/\\") == std::string::npos) ||
            (!part.empty() && wxString::FromUTF8(part.c_str()).empty())) {
            return true;
        }
    }
    return false;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lines alternate between the two lists; a NUL ends a C string early.
    std::vector<std::string> parts[2];
    std::string line;
    size_t index = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            parts[index % 2].push_back(line);
            line.clear();
            ++index;
        } else if (data[i] != '\0') {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    parts[0].resize(parts[1].size());
    std::vector<char*> nonRecursive = Pointers(parts[0]);
    std::vector<char*> recursive = Pointers(parts[1]);
    std::vector<std::string> once[2];
    if (!RoundTrip(nonRecursive.data(), recursive.data(), once[0], once[1])) return 0;
    std::vector<char*> onceNon = Pointers(once[0]);
    std::vector<char*> onceRec = Pointers(once[1]);
    std::vector<std::string> twice[2];
    Check(RoundTrip(onceNon.data(), onceRec.data(), twice[0], twice[1]));
    if (HasDegenerateSeparators(parts[0]) || HasDegenerateSeparators(parts[1])) return 0;
    Check(twice[0] == once[0] && twice[1] == once[1]);
    return 0;
}
