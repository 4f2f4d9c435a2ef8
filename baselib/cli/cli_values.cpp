// Value functions over time texts, the multi-list form of a qualifier value
// and the canonical command line of a parse result.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/cli.h"
#include "baselib/errors.h"
#include "baselib/str_utils.h"
#include "baselib/string_lists.h"
#include "baselib/zltime.h"
#include "cli_state.h"
#include "trace.h"

// ---------------------------------------------------------------------------
// Dates and durations

int cli_check_date(int operation, const char* text, struct tm* date) {
    zltime value{};
    if (text == nullptr || date == nullptr || !conv_string_to_zlane(text, &value)) return 0;
    conv_zephlane_to_tm(&value, date);
    return 1;
}

int cli_asc_to_clidate(const char* text, struct tm* date) {
    zltime value{};
    if (text == nullptr || date == nullptr) return 0;
    conv_string_to_zlane(text, &value);
    return conv_zephlane_to_tm(&value, date);
}

int cli_check_time_string_format(int operation, char* text, void**, const cli_qualifier_row*) {
    if (operation != CLI_OP_CHECK) return 1;
    return text != nullptr && check_time_string_format(text);
}

int cli_conv_string_to_seconds(int operation, char* text, void**, const cli_qualifier_row*) {
    if (operation != CLI_OP_CHECK) return 1;
    int32_t seconds = 0;
    if (text == nullptr || !conv_string_to_seconds(text, &seconds)) return 0;
    std::snprintf(text, CLI_BUFFER_SIZE, "%d", seconds);
    return 1;
}

int cli_conv_string_to_minutes(int operation, char* text, void**, const cli_qualifier_row*) {
    if (operation != CLI_OP_CHECK) return 1;
    if (text == nullptr) return 0;
    bool digits = *text != '\0';
    for (const char* p = text; *p != '\0' && digits; ++p)
        digits = std::isdigit(static_cast<unsigned char>(*p));
    if (digits) return 1;
    int32_t seconds = 0;
    if (!conv_string_to_seconds(text, &seconds)) return 0;
    std::snprintf(text, CLI_BUFFER_SIZE, "%d", seconds / 60);
    return 1;
}

// ---------------------------------------------------------------------------
// Multi-list form

namespace {

using cli::State;

std::string trimmed(const std::string& text, const char* blanks) {
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The "]" that closes the element opened at `open`, passing over the
// brackets of quoted items; npos when none does.
size_t element_end(const std::string& text, size_t open, char separator) {
    const std::string closers = std::string(1, separator) + "]";
    size_t at = open + 1;
    for (;;) {
        size_t start = at;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
        size_t close = cli::quoted_item_end(text, start, closers, false);
        if (close != std::string::npos) start = close;
        size_t end = text.find_first_of(closers, start);
        if (end == std::string::npos || text[end] == ']') return end;
        at = end + 1;
    }
}

std::vector<std::string> elements_of(const std::string& text, char separator) {
    std::vector<std::string> elements;
    if (text.find('[') == std::string::npos) {
        elements.push_back(text);
        return elements;
    }
    for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at)) {
        size_t end = element_end(text, at, separator);
        elements.push_back(text.substr(at + 1, end == std::string::npos ? end : end - at - 1));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return elements;
}

// Builds the lists; false when memory runs out.
bool build_lists(State& st, const std::vector<std::string>& elements) {
    int lists = 0;
    int longest = 0;
    auto add = [&](int k, const char* item, int element) {
        if (k >= lists) {
            for (int i = 0; i < element; ++i)
                if (!ml_add_element(&st.multi[k], "")) return false;
            lists = k + 1;
        }
        if (!ml_add_element(&st.multi[k], item)) return false;
        longest = std::max(longest, ml_list_count(st.multi[k]));
        return true;
    };
    for (int e = 0; e < static_cast<int>(elements.size()); ++e) {
        std::string element = trimmed(elements[e], " \t");
        std::vector<std::string> items = cli::qual_items(element, st.separator);
        int count = static_cast<int>(std::min<size_t>(items.size(), CLI_MULTI_LISTS));
        for (int k = 0; k < count; ++k)
            if (!add(k, items[k].c_str(), e)) return false;
        if (!element.empty() && element.back() == st.separator && count < CLI_MULTI_LISTS)
            if (!add(count, "", e)) return false;
        for (int k = 0; k < lists; ++k)
            while (ml_list_count(st.multi[k]) < longest)
                if (!ml_add_element(&st.multi[k], "")) return false;
    }
    st.multi_max_index = lists - 1;
    st.multi_max_len = longest;
    return true;
}

}  // namespace

void cli::free_multi_lists(State& st) {
    for (char**& list : st.multi) {
        ml_free(list);
        list = nullptr;
    }
    st.multi_next = 0;
    st.multi_max_index = -1;
    st.multi_max_len = 0;
}

int cli_init_qual_multi_list_iterator(const char* text) {
    State* st = cli::state();
    if (st == nullptr) return 0;
    cli::free_multi_lists(*st);
    if (text == nullptr) {
        err_set_error(CLI_EMPSTR);
        return 0;
    }
    std::string whole = trimmed(text, " \t");
    if (whole.empty()) return 1;
    if (!build_lists(*st, elements_of(whole, st->separator))) {
        cli::free_multi_lists(*st);
        err_set_error(CLI_MALLOCF, "cli_init_qual_multi_list_iterator", __LINE__);
        return 0;
    }
    for (int k = 0; k <= st->multi_max_index; ++k)
        for (char** item = st->multi[k]; item != nullptr && *item != nullptr; ++item)
            vx_trace(DBG_BIT_CLI, "multi list %d: <%s>\n", k, *item);
    return 1;
}

int cli_qual_multi_list_iterator_next(char*** list) {
    State* st = cli::state();
    if (st == nullptr || list == nullptr) return 0;
    if (st->multi_next > st->multi_max_index || st->multi_next >= CLI_MULTI_LISTS) return 0;
    *list = st->multi[st->multi_next++];
    return 1;
}

// ---------------------------------------------------------------------------
// Canonical command line

namespace {

// The qualifier's value as the canonical line states it; false when the
// escape fails.
bool canonical_value(const cli_parse_node* node, bool strip, std::string& out) {
    const cli_qualifier_row* row = node->definition;
    std::string value;
    char rendered[CLI_RENDER_SIZE] = "";
    void* converted = node->converted;
    if (row->value_function != nullptr &&
        row->value_function(CLI_OP_RENDER, rendered, &converted, row)) {
        rendered[CLI_RENDER_SIZE - 1] = '\0';
        value = rendered;
    } else {
        value = node->value != nullptr ? node->value : "";
        if (strip) std::erase_if(value, [](char c) { return c == ' ' || c == ',' || c == '.'; });
    }
    const char* escaped = str_re_escape(value.c_str());
    if (escaped == nullptr) return false;
    bool quoted = node->marks & CLI_MARK_QUOTED;
    out += '=';
    if (quoted) out += '"';
    out += escaped;
    if (quoted) out += '"';
    return true;
}

}  // namespace

char* cli_new_get_canon_command_line(int strip) {
    State* st = cli::state();
    if (st == nullptr || st->building == nullptr) return nullptr;
    const cli_command_row* command = cli::parsed_command(*st);
    std::string out;
    for (const cli_parse_node* n = st->building; n != nullptr; n = n->next) {
        if (n->kind == 'C') {
            out += command != nullptr && command->name != nullptr ? command->name : "";
            out += ' ';
        } else if (n->kind == 'P') {
            out += n->value != nullptr ? n->value : "";
            out += ' ';
        } else if (!(n->marks & CLI_MARK_DEFAULTED) && n->definition != nullptr) {
            const cli_qualifier_row* row = n->definition;
            out += '-';
            if ((row->flags & CLI_NEGATABLE) && n->given == 0) out += "no";
            out += row->name != nullptr ? row->name : "";
            if (n->given && !(n->marks & CLI_MARK_ROW_DEFAULT)) {
                if (row->flags & CLI_NUMERIC) {
                    out += '=' + std::to_string(n->number);
                } else if ((row->flags & CLI_VALUE) && !canonical_value(n, strip != 0, out)) {
                    return nullptr;
                }
            }
            out += ' ';
        }
    }
    char* text = strdup(out.c_str());
    if (text == nullptr)
        err_set_error(ERR_GEN_MEMORY, "cli_new_get_canon_command_line", "cli", __LINE__);
    return text;
}

char* cli_get_canon_command_line(void) {
    return cli_new_get_canon_command_line(0);
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

size_t skip_blanks(std::string_view text, size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

// The unquoted item text between `at` and `end`: leading blanks and tabs and
// trailing blanks dropped.
std::string plain_item(std::string_view text, size_t at, size_t end) {
    std::string_view item = text.substr(at, end - at);
    size_t first = item.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    size_t last = item.find_last_not_of(' ');
    return std::string(item.substr(first, last - first + 1));
}

// The text of a quoted item, its quotes removed and doubled quotes made one.
std::string unquoted(std::string_view text, size_t open, size_t close) {
    std::string item;
    for (size_t i = open + 1; i + 1 < close; ++i) {
        item += text[i];
        if (text[i] == '"') ++i;
    }
    return item;
}

}  // namespace

size_t cli::quoted_item_end(std::string_view text, size_t at, std::string_view closers,
                            bool escapes) {
    if (at >= text.size() || text[at] != '"') return std::string_view::npos;
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (escapes && text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
                continue;
            }
            size_t next = skip_blanks(text, i + 1);
            if (next == text.size() || closers.find(text[next]) != std::string_view::npos)
                return i + 1;
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

size_t cli::next_item(std::string_view text, size_t at, char separator, std::string& item) {
    size_t start = skip_blanks(text, at);
    size_t close = quoted_item_end(text, start, std::string_view(&separator, 1), false);
    if (close != std::string_view::npos) {
        item = unquoted(text, start, close);
        size_t end = skip_blanks(text, close);
        return end < text.size() ? end : std::string_view::npos;
    }
    size_t end = text.find(separator, at);
    item = plain_item(text, at, end == std::string_view::npos ? text.size() : end);
    return end;
}

std::vector<std::string> cli::qual_items(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t at = 0;
    while (at < text.size()) {
        std::string item;
        size_t end = next_item(text, at, separator, item);
        items.push_back(std::move(item));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return items;
}
