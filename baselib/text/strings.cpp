// String utilities shared by the whole system. Results in the thread's
// buffers are built aside first and then moved in, so an argument may point
// into a buffer of an earlier call and a failed call leaves the buffers as
// they were.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "baselib/errors.h"
#include "baselib/path_names.h"
#include "baselib/str_utils.h"
#include "module_frame.h"
#include "strings_internal.h"
#include "trace.h"

namespace {

constexpr int kTraceBit = 20;
constexpr const char* kModule = "strings";

struct StrState {
    char password[vx::kPasswordSize] = {};
    char* token_cursor = nullptr;  // NULL when no tokenizing is under way
    std::string token;
    std::string escape;   // str_re_escape and str_re_escape_intern
    std::string blanks;   // str_handle_double_spaces
    std::string wrap;     // str_wrap_for_cli
    std::string address;  // str_conv_addr_to_string
    std::string path[2];  // str_unix_to_native, str_unix_to_native_2
    std::string number;   // str_ltoa, str_dtoa
    std::string replace;  // str_replace_string_in_string

    StrState() = default;
    StrState(const StrState&) = delete;
    StrState& operator=(const StrState&) = delete;
    ~StrState() { explicit_bzero(password, sizeof password); }
};

}  // namespace

VX_MODULE_FRAME(str, StrState, vx::kSlotStrings)

namespace {

StrState* state_for(const char* function) {
    StrState* state = str_local_vars();
    if (state == nullptr) err_add_error(ERR_GEN_PARAMS, function, "local variables");
    return state;
}

int params_error(const char* function, const char* argument) {
    err_add_error(ERR_GEN_PARAMS, function, argument);
    return 0;
}

int memory_error(const char* operation, int line) {
    err_add_error(ERR_GEN_MEMORY, operation, kModule, line);
    return 0;
}

// Builds a text with `build` and moves it into one of the thread's buffers.
template <typename Build>
const char* into_buffer(const char* function, std::string StrState::*buffer, Build build) {
    StrState* state = state_for(function);
    if (state == nullptr) return nullptr;
    try {
        std::string text = build();
        state->*buffer = std::move(text);
        return (state->*buffer).c_str();
    } catch (const std::bad_alloc&) {
        memory_error(function, __LINE__);
        return nullptr;
    }
}

// A heap copy for the caller, or NULL with GEN MEMORY.
char* heap_copy(const std::string& text, const char* operation) {
    char* copy = strndup(text.data(), text.size());
    if (copy == nullptr) memory_error(operation, __LINE__);
    return copy;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// -1, 0 or 1 in byte order; without case as the C library's strcasecmp.
int compare_view(std::string_view a, std::string_view b, bool case_sensitive) {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        auto x = static_cast<unsigned char>(case_sensitive ? a[i] : ascii_lower(a[i]));
        auto y = static_cast<unsigned char>(case_sensitive ? b[i] : ascii_lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool same_text(std::string_view a, std::string_view b, bool case_sensitive) {
    return a.size() == b.size() && compare_view(a, b, case_sensitive) == 0;
}

// ---- wildcards ----

bool chars_match(char p, char n, bool case_sensitive, bool strike) {
    if (p == '?') return !(strike && n == '*');
    return case_sensitive ? p == n : ascii_upper(p) == ascii_upper(n);
}

// "*" matches any run (the empty one too), "?" any one character. The last
// "*" seen is the only point to go back to, so a match costs at most
// pattern length times name length steps, whatever the pattern.
bool glob(std::string_view pattern, std::string_view name, bool case_sensitive, bool strike) {
    size_t p = 0, n = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && chars_match(pattern[p], name[n], case_sensitive, strike)) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The text up to the first backslash.
std::string_view first_element(const char* path) {
    const char* cut = std::strchr(path, '\\');
    return cut != nullptr ? std::string_view(path, static_cast<size_t>(cut - path)) : path;
}

template <typename T>
void store(T* address, T value) {
    if (address != nullptr) *address = value;
}

// ---- tokens ----

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

void skip_blanks(char*& cursor) {
    while (is_blank(*cursor)) ++cursor;
}

// The inside of a quoted run; the cursor stands after the opening quote.
// Returns with the cursor after the closing quote or at the end.
void read_quoted(char*& cursor, std::string& token, bool keep_quotes) {
    int backslashes = 0;
    while (*cursor != '\0') {
        char c = *cursor++;
        if (!keep_quotes) {
            if (c == '"') return;
            if (c == '\\') {
                if (*cursor == '\0') return;
                c = *cursor++;
            }
            token += c;
            continue;
        }
        token += c;
        if (c == '"' && backslashes % 2 == 0) return;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    if (keep_quotes) token += '"';
}

// One token from the cursor on; true when it ended at a comma.
bool read_token(char*& cursor, std::string& token, bool keep_quotes) {
    char previous = '\0';
    while (*cursor != '\0' && !is_blank(*cursor)) {
        char c = *cursor++;
        if (c == ',' && previous != '\\') return true;
        if (c == '"' && previous != '\\') {
            if (keep_quotes) token += '"';
            read_quoted(cursor, token, keep_quotes);
            previous = '"';
            continue;
        }
        token += c;
        previous = c;
    }
    return false;
}

// ---- escapes ----

std::string escaped(std::string_view text, bool intern) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '"' && intern) {
            out += "\\\\\\";
        } else if (c == '"' || c == '\t' || c == '\n' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// ---- lines ----

// Reads one line of any length; CRLF and LF ends alike. With `join`, a line
// that ends in a backslash goes on with the next one, keeping the backslash
// and a line feed.
int read_line(FILE* stream, char** line, bool join, const char* function) {
    if (stream == nullptr) return params_error(function, "stream");
    if (line == nullptr) return params_error(function, "line");
    *line = nullptr;
    char* piece = nullptr;
    size_t capacity = 0;
    std::string text;
    bool any = false;
    try {
        for (;;) {
            ssize_t got = getline(&piece, &capacity, stream);
            if (got < 0) {
                if (ferror(stream)) {
                    err_add_system_error(1);
                    std::free(piece);
                    return 0;
                }
                break;
            }
            any = true;
            text.append(piece, static_cast<size_t>(got));
            if (text.back() != '\n') break;  // the last line, without a line end
            text.pop_back();
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (!join || text.empty() || text.back() != '\\') break;
            text += '\n';
        }
    } catch (const std::bad_alloc&) {
        std::free(piece);
        return memory_error("str_read_next_line", __LINE__);
    }
    std::free(piece);
    if (!any) return 1;
    *line = heap_copy(text, "str_read_next_line");
    return *line != nullptr;
}

// ---- replacing ----

const char* find_text(const char* text, const char* sub, bool case_sensitive) {
    if (case_sensitive) return std::strstr(text, sub);
    size_t length = std::strlen(sub);
    for (; *text != '\0'; ++text) {
        if (strncasecmp(text, sub, length) == 0) return text;
    }
    return nullptr;
}

}  // namespace

// ---- wildcards and paths ----

int str_contain_wildcards(const char* text) {
    return text != nullptr && std::strpbrk(text, "*?~") != nullptr;
}

int match_wildcard_with_strike(const char* pattern, const char* name, int case_sensitive,
                               int strike) {
    if (pattern == nullptr || name == nullptr) return 1;
    return glob(pattern, name, case_sensitive != 0, strike != 0);
}

int match_wildcard(const char* pattern, const char* name, int case_sensitive) {
    return match_wildcard_with_strike(pattern, name, case_sensitive, 0);
}

int str_iterative_match_wildcard_with_strike(const char* pattern, const char* name,
                                             int case_sensitive, const char** pattern_rest,
                                             const char** name_rest, int strike) {
    if (pattern == nullptr) return params_error("str_iterative_match_wildcard", "pattern");
    if (name == nullptr) return params_error("str_iterative_match_wildcard", "name");
    bool cs = case_sensitive != 0;
    for (;;) {
        const char* pattern_cut = std::strchr(pattern, '\\');
        const char* name_cut = std::strchr(name, '\\');
        if (pattern_cut == nullptr && name_cut == nullptr && *pattern != '\0' && *name != '\0' &&
            glob(pattern, name, cs, strike != 0)) {
            return 1;
        }
        if (same_text(pattern, name, cs)) return 1;
        if (*pattern == '\0') return store(name_rest, name), 2;
        if (*name == '\0') return store(pattern_rest, pattern), 3;
        if (!glob(first_element(pattern), first_element(name), cs, strike != 0)) return 0;
        if (pattern_cut == nullptr) {
            if (name_cut == nullptr) return 1;
            return store(name_rest, name_cut + 1), 2;
        }
        if (name_cut == nullptr) return store(pattern_rest, pattern_cut + 1), 3;
        pattern = pattern_cut + 1;
        name = name_cut + 1;
    }
}

int str_iterative_match_wildcard(const char* pattern, const char* name, int case_sensitive,
                                 const char** pattern_rest, const char** name_rest) {
    return str_iterative_match_wildcard_with_strike(pattern, name, case_sensitive, pattern_rest,
                                                    name_rest, 0);
}

int str_file_name_iterative_strcmp(const char* a, const char* b, int case_sensitive) {
    std::string_view x = a != nullptr ? a : "", y = b != nullptr ? b : "";
    bool cs = case_sensitive != 0;
    while (!same_text(x, y, cs)) {
        size_t x_cut = x.find('\\'), y_cut = y.find('\\');
        int order = compare_view(x.substr(0, x_cut), y.substr(0, y_cut), cs);
        if (order != 0) return order;
        x = x_cut == std::string_view::npos ? std::string_view() : x.substr(x_cut + 1);
        y = y_cut == std::string_view::npos ? std::string_view() : y.substr(y_cut + 1);
    }
    return 0;
}

// Its callers check names whose form they do not know (a share of a NAS
// device), so both separators count; a Linux name asks vx::names in the
// Unix form instead.
int str_relative_up_dir_included(const char* path) {
    if (path == nullptr) return 0;
    return vx::names::climbs(path, vx::names::Form::kNT) ? 1 : 0;
}

int str_is_sub_dir_with_case_sensitive_and_equal_option(const char* dir, const char* candidate,
                                                        int case_sensitive, char separator,
                                                        int same_allowed, int* answer) {
    const char* function = "str_is_sub_dir_with_case_sensitive_and_equal_option";
    if (dir == nullptr) return params_error(function, "dir");
    if (candidate == nullptr) return params_error(function, "suspected_to_be_sub_dir");
    if (answer == nullptr) return params_error(function, "answer");
    std::string_view d = dir, c = candidate;
    if (d.size() > 1 && d.back() == separator) d.remove_suffix(1);
    if (c.size() > 1 && c.back() == separator) c.remove_suffix(1);
    bool shape = (same_allowed && c.size() == d.size()) ||
                 (c.size() >= d.size() + 2 && c[d.size()] == separator);
    *answer = shape && same_text(c.substr(0, d.size()), d, case_sensitive != 0);
    return 1;
}

int str_is_sub_dir_with_case_sensitive_option(const char* dir, const char* candidate,
                                              int case_sensitive) {
    int answer = 0;
    str_is_sub_dir_with_case_sensitive_and_equal_option(dir, candidate, case_sensitive, '\\', 0,
                                                        &answer);
    return answer;
}

// ---- lists and separated texts ----

int str_convert_list_to_string_with_sep(char* const* list, const char* separator, char** result) {
    const char* function = "str_convert_list_to_string_with_sep";
    if (separator == nullptr) return params_error(function, "sep");
    if (result == nullptr) return params_error(function, "result");
    try {
        std::string text;
        for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
            if (i > 0) text += separator;
            text += list[i];
        }
        *result = heap_copy(text, function);
    } catch (const std::bad_alloc&) {
        return memory_error(function, __LINE__);
    }
    return *result != nullptr;
}

int str_convert_list_to_string(char* const* list, char** result) {
    return str_convert_list_to_string_with_sep(list, ",", result);
}

int str_convert_string_to_list(const char* text, ml_list* list) {
    const char* function = "str_convert_string_to_list";
    if (list == nullptr) return params_error(function, "list");
    ml_list out = nullptr;
    if (!ml_init_list(0, &out)) return 0;
    for (std::string_view rest = text != nullptr ? text : ""; !rest.empty();) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        size_t first = item.find_first_not_of(' ');
        if (first == std::string_view::npos) continue;
        item = item.substr(first, item.find_last_not_of(' ') - first + 1);
        if (!ml_add_element(&out, std::string(item).c_str())) {
            ml_free(out);
            return memory_error(function, __LINE__);
        }
    }
    *list = out;
    return 1;
}

int str_convert_string_to_list_with_sep(const char* text, char separator, ml_list* list) {
    const char* function = "str_convert_string_to_list_with_sep";
    if (list == nullptr) return params_error(function, "list");
    ml_list out = nullptr;
    if (!ml_init_list(0, &out)) return 0;
    std::string piece;
    bool ok = true;
    for (const char* at = text != nullptr ? text : ""; *at != '\0' && ok; ++at) {
        if (*at != '\r' && *at != '\n' && *at != separator) {
            piece += *at;
            continue;
        }
        if (at[0] == '\r' && at[1] == '\n') ++at;  // one line end
        ok = ml_add_element(&out, piece.c_str());
        piece.clear();
    }
    if (ok && !piece.empty()) ok = ml_add_element(&out, piece.c_str());
    if (!ok) {
        ml_free(out);
        return memory_error(function, __LINE__);
    }
    *list = out;
    return 1;
}

char* str_pack_command_line(int count, char* const* strings, const char* first) {
    try {
        std::string line = first != nullptr ? first : "";
        for (int i = 1; strings != nullptr && i < count; ++i) {
            if (strings[i] == nullptr) continue;
            line += strings[i];
            line += ' ';
        }
        return heap_copy(line, "str_pack_command_line");
    } catch (const std::bad_alloc&) {
        memory_error("str_pack_command_line", __LINE__);
        return nullptr;
    }
}

// ---- in-place edits ----

char* str_trim(char* text) {
    if (text == nullptr) return nullptr;
    size_t start = std::strspn(text, " ");
    size_t length = std::strlen(text + start);
    while (length > 0 && text[start + length - 1] == ' ') --length;
    std::memmove(text, text + start, length);
    text[length] = '\0';
    return text;
}

char* str_trim_end_crlf(char* text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    while (length > 0 && std::strchr("\r\n ", text[length - 1]) != nullptr) text[--length] = '\0';
    return text;
}

char* str_remove_nl(char* text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
    return text;
}

int str_remove_end_sign(char* text, char sign) {
    if (text == nullptr) return params_error("str_remove_end_sign", "str");
    size_t length = std::strlen(text);
    while (sign != '\0' && length > 0 && text[length - 1] == sign) text[--length] = '\0';
    return 1;
}

int str_up_string(char* text) {
    if (text == nullptr) return 0;
    for (; *text != '\0'; ++text) *text = ascii_upper(*text);
    return 1;
}

int str_replace_char_in_string(char* text, char old_char, char new_char) {
    if (text == nullptr) return params_error("str_replace_char_in_string", "str");
    for (; old_char != '\0' && *text != '\0'; ++text) {
        if (*text == old_char) *text = new_char;
    }
    return 1;
}

int str_replace_charset_in_string(char* text, const char* set, char new_char, int* replaced) {
    store(replaced, 0);
    if (text == nullptr) return params_error("str_replace_charset_in_string", "sString");
    if (set == nullptr) return params_error("str_replace_charset_in_string", "sCharSet");
    for (; *text != '\0'; ++text) {
        if (std::strchr(set, *text) == nullptr) continue;
        *text = new_char;
        store(replaced, 1);
    }
    return 1;
}

int str_cat_with_realloc(char** text, const char* tail, size_t* size) {
    if (text == nullptr) return params_error("str_cat_with_realloc", "str");
    if (size == nullptr) return params_error("str_cat_with_realloc", "size");
    if (tail == nullptr) return 1;
    size_t have = *text != nullptr ? std::strlen(*text) : 0;
    size_t added = std::strlen(tail);
    size_t joined = have + added;
    if (*text == nullptr || *size < joined + 10) {
        auto* grown = static_cast<char*>(std::realloc(*text, joined + 100));
        if (grown == nullptr) return memory_error("str_cat_with_realloc", __LINE__);
        grown[have] = '\0';
        *text = grown;
        *size = joined + 100;
    }
    std::memcpy(*text + have, tail, added + 1);
    return 1;
}

// ---- tests and comparisons ----

int str_match_head(const char* text, const char* head, int case_sensitive) {
    if (text == nullptr || head == nullptr) return 0;
    std::string_view t = text, h = head;
    return t.size() >= h.size() && same_text(t.substr(0, h.size()), h, case_sensitive != 0);
}

int str_match_tail(const char* text, const char* tail, int case_sensitive) {
    if (text == nullptr || tail == nullptr) return 0;
    std::string_view t = text, e = tail;
    return t.size() >= e.size() && same_text(t.substr(t.size() - e.size()), e, case_sensitive != 0);
}

int str_is_empty(const char* text) {
    return text == nullptr || *text == '\0';
}

int str_is_not_empty(const char* text) {
    return !str_is_empty(text);
}

int strcmp_with_case_sensitive_option(const char* a, const char* b, int case_sensitive) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
    if (!case_sensitive) return strcasecmp(a, b);
    return compare_view(a, b, true);
}

int str_char_in_string(char c, const char* text) {
    return text != nullptr && c != '\0' && std::strchr(text, c) != nullptr;
}

int str_count_nl_in_string(const char* text) {
    int count = 0;
    for (; text != nullptr && *text != '\0'; ++text) count += *text == '\n';
    return count;
}

char* stristr(const char* text, const char* sub) {
    if (text == nullptr) return params_error("stristr", "String To Search"), nullptr;
    if (sub == nullptr) return params_error("stristr", "String To Be Searched For"), nullptr;
    if (*text == '\0' || *sub == '\0') return nullptr;
    return const_cast<char*>(find_text(text, sub, false));
}

// ---- numbers, addresses and native paths ----

const char* str_ltoa(int value) {
    return into_buffer("str_ltoa", &StrState::number, [&] { return std::to_string(value); });
}

const char* str_dtoa(double value) {
    return into_buffer("str_dtoa", &StrState::number, [&] {
        int length = std::snprintf(nullptr, 0, "%f", value);
        std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
        std::snprintf(text.data(), text.size() + 1, "%f", value);
        return text;
    });
}

double str_atof(const char* text) {
    return text != nullptr ? std::atof(text) : 0.0;
}

double str_atod(const char* text) {
    return str_atof(text);
}

long str_atol(const char* text) {
    return text != nullptr ? std::atol(text) : 0;
}

const char* str_conv_addr_to_string(const unsigned char* bytes, int count) {
    return into_buffer("str_conv_addr_to_string", &StrState::address, [&] {
        std::string text;
        for (int i = 0; bytes != nullptr && i < count && i < 8; ++i) {
            if (i > 0) text += '.';
            text += std::to_string(bytes[i]);
        }
        return text;
    });
}

namespace {

const char* to_native(const char* path, int which, const char* function) {
    if (path == nullptr) return params_error(function, "path"), nullptr;
    StrState* state = state_for(function);
    if (state == nullptr) return nullptr;
    try {
        std::string text = path;
        for (char& c : text) c = c == '/' ? '\\' : c;
        state->path[which] = std::move(text);
        return state->path[which].c_str();
    } catch (const std::bad_alloc&) {
        memory_error(function, __LINE__);
        return nullptr;
    }
}

}  // namespace

const char* str_unix_to_native(const char* path) {
    return to_native(path, 0, "str_unix_to_native");
}

const char* str_unix_to_native_2(const char* path) {
    return to_native(path, 1, "str_unix_to_native_2");
}

// ---- tokens ----

int str_init_tokens(char* text) {
    if (text == nullptr) return params_error("str_init_tokens", "str");
    StrState* state = state_for("str_init_tokens");
    if (state == nullptr) return 0;
    str_trim(text);
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == ')') text[--length] = '\0';
    state->token_cursor = text[0] == '(' ? text + 1 : text;
    state->token.clear();
    return 1;
}

const char* str_get_next_token(int keep_quotes) {
    StrState* state = str_local_vars();
    if (state == nullptr || state->token_cursor == nullptr) return nullptr;
    char*& cursor = state->token_cursor;
    bool debug = dbg_get_debug_flag() != 0;
    if (debug) vx_trace(kTraceBit, "start: %s\n", cursor);
    skip_blanks(cursor);
    if (*cursor == '\0') {
        cursor = nullptr;
        std::string().swap(state->token);
        if (debug) vx_trace(kTraceBit, "<no token>\n");
        return nullptr;
    }
    try {
        std::string token;
        if (!read_token(cursor, token, keep_quotes != 0)) {
            skip_blanks(cursor);
            if (*cursor == ',') ++cursor;
        }
        state->token = std::move(token);
    } catch (const std::bad_alloc&) {
        memory_error("str_get_next_token", __LINE__);
        return nullptr;
    }
    if (debug) vx_trace(kTraceBit, "get_next_token(): token is <%s>\n", state->token.c_str());
    return state->token.c_str();
}

// ---- escapes ----

const char* str_re_escape(const char* text) {
    if (text == nullptr) return params_error("str_re_escape", "str"), nullptr;
    return into_buffer("str_re_escape", &StrState::escape, [&] { return escaped(text, false); });
}

const char* str_re_escape_intern(const char* text) {
    if (text == nullptr) return params_error("str_re_escape_intern", "str"), nullptr;
    return into_buffer("str_re_escape_intern", &StrState::escape,
                       [&] { return escaped(text, true); });
}

const char* str_handle_double_spaces(const char* text) {
    if (text == nullptr) return params_error("str_handle_double_spaces", "str"), nullptr;
    return into_buffer("str_handle_double_spaces", &StrState::blanks, [&] {
        std::string out;
        for (const char* at = text; *at != '\0'; ++at) {
            if (*at == ' ') out += '\\';
            out += *at;
        }
        return out;
    });
}

const char* str_wrap_for_cli(const char* text, int outer_quotes) {
    const char* function = "str_wrap_for_cli";
    if (text == nullptr) return params_error(function, "str_to_wrap"), nullptr;
    const char* escaped_text = str_re_escape_intern(text);
    if (escaped_text == nullptr) {
        vx_trace(kTraceBit, "%s: Failed in str_re_escape_intern:\n%s\n", function,
                 err_get_error_msg());
        return nullptr;
    }
    const char* spaced = str_handle_double_spaces(escaped_text);
    if (spaced == nullptr) {
        vx_trace(kTraceBit, "%s: Failed in str_handle_double_spaces:\n%s\n", function,
                 err_get_error_msg());
        return nullptr;
    }
    return into_buffer(function, &StrState::wrap, [&] {
        return outer_quotes ? "\"\\\"" + std::string(spaced) + "\\\"\""
                            : "\\\"" + std::string(spaced) + "\\\"";
    });
}

// ---- lines ----

int str_read_next_line(FILE* stream, char** line) {
    return read_line(stream, line, true, "str_read_next_line");
}

int str_read_next_plain_line(FILE* stream, char** line) {
    return read_line(stream, line, false, "str_read_next_plain_line");
}

// ---- replacing ----

int str_replace_string_in_string(const char* text, char** result, const char* old_text,
                                 const char* new_text, int case_sensitive, int* replaced) {
    const char* function = "str_replace_string_in_string";
    store(replaced, 0);
    if (text == nullptr) return params_error(function, "sOriginalString");
    if (old_text == nullptr) return params_error(function, "sOld");
    if (new_text == nullptr) return params_error(function, "sNew");
    if (*text == '\0' || *old_text == '\0' || std::strcmp(old_text, new_text) == 0) return 1;
    const char* hit = find_text(text, old_text, case_sensitive != 0);
    if (hit == nullptr) return 1;
    if (result == nullptr) return params_error(function, "result");
    StrState* state = state_for(function);
    if (state == nullptr) return 0;
    size_t old_length = std::strlen(old_text);
    try {
        std::string out;
        for (; hit != nullptr; hit = find_text(text, old_text, case_sensitive != 0)) {
            out.append(text, static_cast<size_t>(hit - text));
            out += new_text;
            text = hit + old_length;
        }
        out += text;
        state->replace = std::move(out);
    } catch (const std::bad_alloc&) {
        return memory_error(function, __LINE__);
    }
    *result = state->replace.data();
    store(replaced, 1);
    return 1;
}

// ---- password buffer ----

char* str_password_buffer() {
    StrState* state = state_for("getpass");
    return state != nullptr ? state->password : nullptr;
}
