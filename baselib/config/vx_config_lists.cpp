// What the elements of each list field (and the few single values that name
// a folder) are: names, kept byte for byte, or words, trimmed. The one place that decides it; the
// reader and the writer only ask.
#include "vx_config_internal.h"

namespace vx::conf {

namespace {

enum class Elements { kNames, kWords };

struct ListField {
    std::string_view name;
    Elements elements;
};

constexpr Elements N = Elements::kNames;
constexpr Elements W = Elements::kWords;

// Names: the elements name files, folders, paths or extended attributes. A
// Linux name is its bytes, so " ", "a " and " b" are names of their own:
// their edge blanks are written escaped and read back.
// Words: patterns a person types (a stray blank there would make a filter
// match nothing) and messages (whose continuation lines start with a
// blank). Their elements are trimmed at both ends, as the reader always
// trimmed them, and so is every list this table does not name (ids, hosts,
// addresses, keywords).
constexpr ListField kListFields[] = {
    // a job's roots, single values: "src " and "src\\" are folders of their
    // own, beside "src"
    {"Source dir", N},
    {"Target dir", N},
    {"Source dir in controller format", N},
    {"Target dir in controller format", N},
    {"Source dir in satellite format", N},
    {"Target dir in satellite format", N},
    // the roots a transfer's and a snapshot's parameter files hand on
    {"Source Root", N},
    {"Target Root", N},
    {"base directory", N},
    // packs and their unpacking
    {"Files Names", N},
    // a job's files and the folders of its transfers
    {"source_files", N},
    {"target_files", N},
    {"Job files", N},
    {"Target Files List", N},
    {"Temp Files List", N},
    {"Work Directories List", N},
    {"Recursive Directories List", N},
    {"Jobs Directories List", N},
    {"Satellite dir list", N},
    {"Targets directory list", N},
    {"Recording dir list", N},
    {"RB recording dirs", N},
    {"Purge List", N},
    // extended attributes to carry
    {"Extended Attributes Names", N},
    // files that mails attach or include
    {"MIME Attachments", N},
    {"Success Application Include Files", N},
    {"Success User Include Files", N},
    {"Error Application Include Files", N},
    {"Error User Include Files", N},
    {"Abort Application Include Files", N},
    {"Abort User Include Files", N},
    // files and paths that performance sampling follows
    {"Paths List", N},
    {"Performance File Names", N},
    // a snapshot's filter file: written by the job engine from the job's
    // filters, already trimmed as they were read, and from its user list,
    // whose lines are names (" ." is a file of its own)
    {"Include Non Recursive Part List", N},
    {"Include Recursive Part List", N},
    {"Exclude Non Recursive Part List", N},
    {"Exclude Recursive Part List", N},
    // filters, as a person types them
    {"Exclude", W},
    {"Recursive Exclude", W},
    {"Include Non Recursive", W},
    {"Include Recursive", W},
    {"Exclude Non Recursive", W},
    {"Exclude Recursive", W},
    {"multiple_file_spec", W},
    {"Mac Specs", W},
    {"r_exclude", W},
    // messages
    {"Last_MSG", W},
    {"Multi Line Exit Message", W},
    {"Application Exit Msg", W},
    {"Edges Status Msgs", W},
    {"Edges msgs", W},
};

}  // namespace

bool list_holds_names(std::string_view field_name) {
    for (const ListField& row : kListFields)
        if (equal_nocase(row.name, field_name)) return row.elements == Elements::kNames;
    return false;
}

bool keeps_edge_blanks(conf_field* field) {
    if (field->keeps_bytes < 0) field->keeps_bytes = list_holds_names(field->name) ? 1 : 0;
    return field->keeps_bytes == 1;
}

std::string_view trimmed_word(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
    size_t last = text.size();
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' ||
                            text[last - 1] == '\r' || text[last - 1] == '\n'))
        --last;
    return text.substr(first, last - first);
}

}  // namespace vx::conf
