// The tagging table is a file of the installation's config directory and the
// delete list comes from the comparison of the trees: the table's reader and
// the filter must take any bytes, end, and never lose or invent an entry (a
// lost one would stay on the target, an invented one would be deleted).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stages/tagging.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

void check_rows(const std::vector<jobengine::TaggingRow>& rows) {
    for (const jobengine::TaggingRow& row : rows)
        if (row.tagged.empty() || row.tagging.empty() ||
            row.tagged.find_first_of(kBlanks) != std::string::npos ||
            row.tagging.find_first_of(kBlanks) != std::string::npos)
            abort();
}

bool is_tagging_extension(const std::vector<jobengine::TaggingRow>& rows,
                          const std::string& entry) {
    size_t dot = entry.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = entry.substr(dot + 1);
    for (const jobengine::TaggingRow& row : rows)
        if (row.tagging == extension) return true;
    return false;
}

}  // namespace

// The input: the table, a NUL byte, then the delete list's entries.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string_view table = input.substr(0, split);
    std::string_view list = split == std::string_view::npos ? "" : input.substr(split + 1);

    std::vector<jobengine::TaggingRow> rows = jobengine::parse_tagging_table(table);
    check_rows(rows);

    std::unordered_map<std::string, long> balance;
    std::vector<std::string> entries = lines_of(list);
    for (const std::string& entry : entries) ++balance[entry];
    jobengine::TaggingFilter filter(
        rows, [&](const std::string& entry) { --balance[entry]; },
        [&](const std::string& entry) {
            if (!is_tagging_extension(rows, entry)) abort();
            --balance[entry];
        });
    for (const std::string& entry : entries) filter.take(entry);
    filter.finish();
    for (const auto& [entry, count] : balance)
        if (count != 0) abort();
    return 0;
}
