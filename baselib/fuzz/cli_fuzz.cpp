// Outside command lines through the parser over a sample command table in
// both lexical modes, then through password hiding, the canonical line and
// the standard command stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const char* const kModes[] = {"append", "replace", "ffu_x"};
const char* const kColours[] = {"red", "green", "blue"};
const int32_t kExcluded[] = {2};
const int32_t kCompanions[] = {3};
// The row that uses this table passes no count, so the null name must stay last.
const cli_bit_keyword kDays[] = {{"mon", 1}, {"tue", 2}, {"sun", 159}, {nullptr, 0}};

// These two rows serve twice: as the group behind the "group" row and as the rows of the "run"
// command. Their ids, 20 and 21, stay clear of the ids 0 to 16 in kRows.
const cli_qualifier_row kGroupRows[] = {{"grouped", 20, CLI_VALUE}, {"gx", 21, 0}};
const cli_qualifier_group kGroup = {kGroupRows, 2};

cli_command_row g_alt[] = {{"run", nullptr, 0, nullptr, nullptr, -1, nullptr, kGroupRows, 2}};
cli_table_ref g_alt_ref = {g_alt, 1};

// Order matters here: "status" takes just the first three rows, so a row inserted above "wait"
// changes what that command accepts, while "submit" and "show" take the whole table.
const cli_qualifier_row kRows[] = {
    {"output", 1, CLI_VALUE | CLI_PREFERRED},
    {"output_mode", 2, CLI_VALUE, kModes, 3, kExcluded, 1},
    {"wait", 3, CLI_NEGATABLE},
    {"count", 4, CLI_VALUE | CLI_NUMERIC, nullptr, 0, nullptr, 0, kCompanions, 1},
    {"password", 5, CLI_VALUE | CLI_PASSWORD | CLI_SECRET},
    {"controller_password", 6, CLI_VALUE | CLI_PASSWORD},
    {"tags", 7, CLI_VALUE | CLI_LIST, kColours, 3},
    {"node", 8, CLI_VALUE | CLI_POSITIONAL | CLI_FILESPEC},
    {"priority", 9, CLI_VALUE | CLI_NUMERIC | CLI_DEFAULT, nullptr, 0, nullptr, 0, nullptr, 0, "5"},
    {"retry", 10, CLI_VALUE | CLI_CONDEF, nullptr, 0, nullptr, 0, kCompanions, 1, "3"},
    {"days", 11, CLI_VALUE, nullptr, 0, nullptr, 0, nullptr, 0, "mon", cli_user_bit_mask, kDays},
    {"timeout", 12, CLI_VALUE, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
     cli_conv_string_to_seconds},
    {"context", 13, CLI_VALUE | CLI_ERROR_CONTEXT},
    {"group", 0, CLI_GROUP, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, &kGroup},
    {"alt", 14, CLI_SYNTAX_SWITCH, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     &g_alt_ref},
    {"nothing", 15, CLI_NOPARAMS},
    {"any", 16, CLI_ANY_PARAMS},
};
const cli_parameter_def kParams[] = {
    {CLI_PARAM_LIST | CLI_PARAM_POSITIONAL, nullptr},
    {CLI_PARAM_OPTIONAL, "dflt"},
    {CLI_PARAM_OPTIONAL | CLI_PARAM_REST, nullptr},
};

// Leaves the buffer untouched and returns 0, so a run never waits here for outside input.
int no_answer(const cli_command_row*, char*, size_t) {
    return 0;
}

cli_command_row g_table[] = {
    {"submit", nullptr, 0, nullptr, kParams, 3, no_answer, kRows, sizeof kRows / sizeof kRows[0]},
    {"show", nullptr, 0, nullptr, nullptr, -1, nullptr, kRows, sizeof kRows / sizeof kRows[0]},
    {"status", nullptr, 0, nullptr, nullptr, 0, nullptr, kRows, 3},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // One byte drives every switch, so an input replays the same way. For example 0x29 sets bits
    // 0, 3 and 5: parse mode 1, no unescape, '-' as the switch character, STD_OS_NT, and 1 for
    // command_to_standard. The top bit is not read.
    uint8_t settings = data[0];
    std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    // After the cut, size() equals the C string length, which the length checks below count on:
    // the bytes "a", NUL, "b" leave a line of size 1.
    line = line.c_str();  // up to the first NUL

    cli_init();
    cli_set_files_lists(0);  // the fuzzer must not open files
    cli_set_command_table(g_table, 3);
    cli_set_parse_mode(settings & 1);
    cli_set_unescape((settings >> 1) & 1);
    cli_set_switch_char((settings & 4) ? '/' : '-');
    init_standard((settings & 8) ? STD_OS_NT : STD_OS_UNIX);

    if (cli_dcl_parse(line.c_str())) {
        char* canonical = cli_new_get_canon_command_line(settings >> 4 & 1);
        if (canonical == nullptr) std::abort();
        cv_free(&canonical);
        char* stream = command_to_standard(settings >> 5 & 1);
        if (stream != nullptr) {
            char* restated = nullptr;
            // The reading side has its own bit, so a stream built under one system setting may be
            // read back under the other. The result is ignored, as a refusal is a valid end.
            standard_to_command(stream, &restated, (settings & 64) ? STD_OS_NT : STD_OS_UNIX);
            cv_free(&restated);
            cv_free(&stream);
        }
        // cli_hide works in place, and the iterators below still need the line unchanged.
        std::string hidden = line;
        if (cli_hide(hidden.data()) && hidden.size() > line.size()) std::abort();
        if (std::strlen(hidden.c_str()) > line.size()) std::abort();  // never written beyond
    }
    // From here on the calls also run for lines the parser refused.
    cli_init_qual_multi_list_iterator(line.c_str());
    // The list reader on any text (quoted items included) ends: no more
    // items than the text has separators, plus one.
    cli_init_qual_iterator(line.c_str());
    // Room for an item as long as the whole line plus its NUL, and never zero bytes, even for an
    // empty line.
    std::vector<char> item(line.size() + 1);
    // The limit is the line length plus one: "a,b" has size 3, so a fifth item would abort.
    for (size_t items = 0; cli_qual_iterator_next(item.data(), item.size()); ++items)
        if (items > line.size()) std::abort();
    // Refused lines are normal here, so their reports are dropped before the next input runs in
    // this process.
    err_clear_error_stack();
    cli_clean_up();
    cli_set_command_table(g_table, 3);  // cli_clean_up keeps no table pointers alive
    return 0;
}
