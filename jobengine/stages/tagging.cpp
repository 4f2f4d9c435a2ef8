#include "stages/tagging.h"

#include <utility>

namespace jobengine {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

// The next blank-separated word of *rest, consumed; empty at the end.
std::string_view next_word(std::string_view* rest) {
    size_t start = rest->find_first_not_of(kBlanks);
    if (start == std::string_view::npos) {
        *rest = {};
        return {};
    }
    size_t end = rest->find_first_of(kBlanks, start);
    std::string_view word = rest->substr(start, end - start);
    *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end);
    return word;
}

}  // namespace

std::vector<TaggingRow> parse_tagging_table(std::string_view text) {
    std::vector<TaggingRow> rows;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string_view tagged = next_word(&line);
        std::string_view tagging = next_word(&line);
        if (!tagging.empty()) rows.push_back({std::string(tagged), std::string(tagging)});
    }
    return rows;
}

TaggingFilter::TaggingFilter(std::vector<TaggingRow> rows, Sink keep_deleting, Sink excluded)
    : rows_(std::move(rows)),
      keep_deleting_(std::move(keep_deleting)),
      excluded_(std::move(excluded)) {}

bool TaggingFilter::is_tagging_pair(const std::string& tagged, const std::string& tagging) const {
    for (const TaggingRow& row : rows_)
        if (row.tagged == tagged && row.tagging == tagging) return true;
    return false;
}

void TaggingFilter::take(const std::string& entry) {
    size_t dot = entry.rfind('.');
    if (dot == std::string::npos) return keep_deleting_(entry);
    std::string name = entry.substr(0, dot + 1), extension = entry.substr(dot + 1);
    // Whole extensions are compared: "a.t" is no tagging file of a "tag"
    // row, and a name ending in a dot matches no row.
    for (const TaggingRow& row : rows_) {
        bool tagging = row.tagging == extension;
        if (tagging || row.tagged == extension) {
            if (!group_.empty() && group_.front().name != name) finish();
            group_.push_back({std::move(name), std::move(extension), tagging});
            return;
        }
    }
    keep_deleting_(entry);
}

// A tagging file goes with the group when a tagged file of the group pairs
// with it, whichever came first.
void TaggingFilter::finish() {
    for (const Held& held : group_) {
        bool deleted = !held.tagging;
        for (const Held& other : group_)
            if (held.tagging && !other.tagging && is_tagging_pair(other.extension, held.extension))
                deleted = true;
        (deleted ? keep_deleting_ : excluded_)(held.name + held.extension);
    }
    group_.clear();
}

}  // namespace jobengine
