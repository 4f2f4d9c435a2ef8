// Tagging files on the target: the table of extension pairs and the filter
// that keeps a tagging file out of the post-transfer delete list unless the
// file it tags goes with it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jobengine {

// One row of tagging_ext_table.rpl: the extension of a tagged file and of
// its tagging file, without dots.
struct TaggingRow {
    std::string tagged, tagging;
};

// The rows of the table's text: the first two blank-separated words of each
// line; a line with fewer words is no row.
std::vector<TaggingRow> parse_tagging_table(std::string_view text);

// Entries of a delete list go in, in their order; the ones to delete come
// out through `keep_deleting`, the tagging files that stay on the target
// through `excluded`. Entries sharing a name up to the last dot form a group
// decided when the name changes (and at finish()).
class TaggingFilter {
  public:
    using Sink = std::function<void(const std::string&)>;
    TaggingFilter(std::vector<TaggingRow> rows, Sink keep_deleting, Sink excluded);

    void take(const std::string& entry);
    void finish();

  private:
    struct Held {
        std::string name, extension;
        bool tagging;
    };
    bool is_tagging_pair(const std::string& tagged, const std::string& tagging) const;

    std::vector<TaggingRow> rows_;
    Sink keep_deleting_, excluded_;
    std::vector<Held> group_;
};

}  // namespace jobengine
