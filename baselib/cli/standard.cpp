// The standard form: file specifications as six marked components, plain
// values with "%1"/"%2" file words, and parse results as command streams of
// marked elements that can be restated as a command line for another host.
#include "baselib/standard.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "baselib/cli.h"
#include "baselib/errors.h"
#include "baselib/str_utils.h"
#include "cli_state.h"
#include "standard_internal.h"
#include "thread_record.h"
#include "trace.h"

namespace {

using namespace vx::stdform;

// The row is the table code held in StdRecord::table_code and the column is an entry such as
// kField or kMarker, so the three rows must keep the same column order. A text can only be read
// back under the table it was written with, because the readers compare against the bytes of the
// current one.
constexpr unsigned char kTables[3][kSeparators] = {
    {0xC8, 0xCA, 0xCC, 0xCE, 0xD0, 0xD2, 0xD4, 0xD6, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED,
     0xEE},
    {0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
     0x27},
    {0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D,
     0x1E},
};

// These stand without the leading kMarker byte, which depends on the table; set_table puts it in
// front. standard_to_filespec tests the first one bare, because by then the byte before "!ND!" has
// been consumed.
const char* const kMarkers[6] = {"!ND!", "!DV!", "!DI!", "!NA!", "!TY!", "!VE!"};

// Reading limits of stream elements.
constexpr size_t kMaxCommandName = 255;
constexpr size_t kMaxQualifierId = 10;
constexpr size_t kMaxFilespecValue = 500;
constexpr size_t kMaxPlainValue = 1000;

// One record per thread holds the table, the host code and the syntax texts, so a table or host
// chosen on one thread has no effect on another.
struct StdRecord {
    // The default member values are in place before this body runs, so a fresh record is usable
    // even when init_standard has not been called on the thread.
    StdRecord() {
        set_table(2);
        load_syntax();
    }

    // `code` indexes kTables directly and must be 0 to 2; std_set_table checks it for outside
    // callers. The markers are rebuilt together with `sep`, since each starts with the table's
    // kMarker byte and a stale one would no longer be found in the text.
    void set_table(int code) {
        table_code = code;
        std::memcpy(sep, kTables[code], kSeparators);
        for (int i = 0; i < 6; ++i)
            markers[i] = std::string(1, static_cast<char>(sep[kMarker])) + kMarkers[i];
    }

    // The negation text follows the parse mode at the moment of this call, "NO" for mode 1 and "-"
    // otherwise. A later change of mode is seen only after init_standard loads the texts again.
    void load_syntax() {
        prefix = unix_qualifier_prefix();
        assign = unix_value_assignment();
        list_open = unix_list_open();
        list_close = unix_list_close();
        negation = nt_negation();
        list_separator = nt_list_separator();
    }

    // The cast lets an entry such as 0xC8 compare equal to the same byte in a std::string, whether
    // or not plain char is signed.
    char s(int entry) const { return static_cast<char>(sep[entry]); }

    // Set by init_standard and cleared by std_clean. It decides whether the next init_standard
    // goes back to table 2 or keeps the table in use.
    bool initialised = false;
    int os = STD_OS_UNIX;
    int table_code = 2;
    unsigned char sep[kSeparators] = {};
    std::string markers[6];
    std::string prefix, assign, list_open, list_close, negation, list_separator;
    std::string last_failed;  // error context of the last refused specification
};

using Records = vx::ThreadRecord<StdRecord>;

// Shared by all threads, unlike the records. Only the pointer is kept, so the structure must stay
// alive and unchanged while a conversion may use it; release on store and acquire on load make its
// contents visible along with the pointer.
std::atomic<const std_form_hooks*> g_form_hooks{nullptr};

// A hook's new text, taken over and freed.
bool take_text(char* text, std::string* out) {
    // A null text leaves *out as it was. filespec_to_standard counts on this: when the escape hook
    // declines, `escaped` still holds the original name.
    if (text == nullptr) return false;
    *out = text;
    // The text is released with free, so a hook must return memory from malloc or strdup.
    std::free(text);
    return true;
}

// The result belongs to the caller, who releases it with free. The copy ends at the first NUL byte
// of the text, and null is returned with the error already set.
char* heap_copy(const std::string& text, const char* operation) {
    char* copy = strdup(text.c_str());
    if (copy == nullptr) err_set_error(ERR_GEN_MEMORY, operation, "standard", __LINE__);
    return copy;
}

// ---------------------------------------------------------------------------
// File specifications

// The escape mark behind "!FSP!": "#E", two digits of length, the marker
// and "#". Each "<marker><two hex digits>" of the name stands for a byte.
constexpr size_t kMarkMin = 7;

// The length of the mark at `at` of `text`, 0 when there is none.
size_t mark_length(const std::string& text, size_t at) {
    // `at` may equal the length of the text, where compare finds no match, but must not exceed it,
    // or compare throws.
    if (text.compare(at, 2, "#E") != 0 || text.size() < at + 4) return 0;
    if (!std::isdigit(static_cast<unsigned char>(text[at + 2])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 3])))
        return 0;
    // For "#E02ab#" at 0 the two digits give 2, so `end` is 0 + 4 + 2 = 6, the closing "#", and
    // the length returned is 7. That is also the smallest mark that holds a two-letter marker,
    // hence kMarkMin.
    size_t end = at + 4 + static_cast<size_t>(std::atoi(text.substr(at + 2, 2).c_str()));
    if (end >= text.size() || text[end] != '#') return 0;
    return end + 1 - at;
}

// Both letter cases are accepted, although keep_bytes writes upper case only; -1 tells the caller
// that the pair is ordinary text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The written form of an escaped specification with its bytes restored:
// through the installed hook when there is one, which may know more marks.
std::string unescaped(const std::string& mark, const std::string& written) {
    // An empty mark means that nothing was escaped, so letters that happen to look like an escape
    // must stay as they are.
    if (mark.empty()) return written;
    const std_form_hooks* hooks = g_form_hooks.load(std::memory_order_acquire);
    std::string restored;
    if (hooks != nullptr && hooks->unescape != nullptr) {
        // With an unescape hook installed the built-in decoding below is not tried: when the hook
        // returns null, the text is handed back unchanged.
        if (take_text(hooks->unescape(mark.c_str(), written.c_str()), &restored)) return restored;
        return written;
    }
    if (mark.size() < kMarkMin) return written;
    // The marker letters follow "#E" and the two digits. With the mark "#E02ab#" the text "xab5Cy"
    // becomes "x", the byte 0x5C, which is "\", and "y".
    const char first = mark[4], second = mark[5];
    for (size_t i = 0; i < written.size(); ++i) {
        // All four characters must be present and the last two must be hex digits. Otherwise the
        // letter is copied as plain text, so "abZZ" or an "ab" at the very end passes through
        // unchanged.
        if (i + 3 < written.size() && written[i] == first && written[i + 1] == second &&
            hex_value(written[i + 2]) >= 0 && hex_value(written[i + 3]) >= 0) {
            restored +=
                static_cast<char>(hex_value(written[i + 2]) * 16 + hex_value(written[i + 3]));
            // Together with the loop's own step this moves past the four characters of one escape.
            i += 3;
            continue;
        }
        restored += written[i];
    }
    return restored;
}

// The first pair of different letters from "a" to "y" that does not stand
// side by side in the text; the pair the escape hook chooses the same way.
bool choose_marker(const std::string& text, char marker[2]) {
    // An empty text gives "ab"; "cab" already contains that pair and gets "ac". Because the pair
    // does not occur in the name, each place where it is later found was put there by the
    // escaping.
    for (char first = 'a'; first <= 'y'; ++first) {
        for (char second = 'a'; second <= 'y'; ++second) {
            // Equal letters would be ambiguous behind the same letter. With "aa", a name "a"
            // followed by an escaped "\" would be "aaa5C", and reading from the left would take
            // "aaa5" as the byte 0xA5.
            if (first == second) continue;
            const char pair[3] = {first, second, '\0'};
            if (text.find(pair) != std::string::npos) continue;
            marker[0] = first;
            marker[1] = second;
            return true;
        }
    }
    // Reached only when all 600 pairs occur in the text; keep_bytes then leaves the name unescaped
    // and without a mark.
    return false;
}

// Whether the NT form gives the text back byte for byte: it reads "\" and
// ":" as separators, "." and ".." after them as steps, and a byte of the
// separator table would split the stream.
bool nt_form_keeps(const StdRecord& rec, const std::string& text) {
    // Table bytes are looked for first, because the round trip below compares only the names and
    // would not show that such a byte splits the stream around it.
    for (unsigned char c : text) {
        for (unsigned char entry : rec.sep) {
            if (c == entry) return false;
        }
    }
    std_filespec parts{};
    if (!nt_to_standard(text.c_str(), &parts)) return false;
    // The version is kept here (no_version is 0), since dropping it would make a name that carries
    // one look changed. The returned text lives in the thread's NT record and is valid only until
    // the next standard_to_nt call.
    const char* written = standard_to_nt(&parts, 0);
    return written != nullptr && text == written;
}

// A name of this host whose bytes the NT form would not give back is
// written with the escape mark: "\", ":" (and, if needed, ".") and bytes of
// the separator table become "<marker><hex>", so the form reads it as one
// plain name. A leading "\\node\" stays the node it names. Names the form
// keeps are written as ever. `mark` is the hook's mark, if it escaped.
void keep_bytes(const StdRecord& rec, const std::string& original, std::string& text,
                std::string& mark) {
    if (nt_form_keeps(rec, text)) return;
    char marker[2];
    // When the hook has already escaped the name, its marker is used again, because one mark has
    // to decode both the hook's escapes and those added here.
    if (mark.size() >= kMarkMin) {
        marker[0] = mark[4];
        marker[1] = mark[5];
    } else if (!choose_marker(original, marker)) {
        return;
    }
    // For "\\ab\c:d" the search from 2 finds the "\" at 4, so node_end is 5 and only "c:d" is open
    // to escaping. An empty node, as in "\\\x", does not count and node_end stays 0.
    size_t node_end = 0;
    if (text.compare(0, 2, "\\\\") == 0) {
        size_t end = text.find('\\', 2);
        if (end != std::string::npos && end > 2) node_end = end + 1;
    }
    // Copies everything before `from` untouched and escapes odd bytes after it. With marker "ab"
    // the name "a:b" becomes "aab3Ab", and unescaped() turns "ab3A" back into ":".
    auto escape = [&](size_t from, bool dots) {
        std::string out = text.substr(0, from);
        for (size_t i = from; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            bool odd = c == '\\' || c == ':' || (dots && c == '.');
            for (unsigned char entry : rec.sep) odd = odd || c == entry;
            if (!odd) {
                out += static_cast<char>(c);
                continue;
            }
            // Two digits and the closing NUL; `c` is unsigned, so bytes from 0x80 up also print as
            // exactly two digits.
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", c);
            out += marker[0];
            out += marker[1];
            out += hex;
        }
        return out;
    };
    // Three attempts, each escaping more than the one before: separators and table bytes behind
    // the node, then dots as well, then the node part too. Each starts again from `text`, so no
    // escape is escaped a second time. The result of the last attempt is taken without another
    // check.
    std::string escaped = escape(node_end, false);
    if (!nt_form_keeps(rec, escaped)) escaped = escape(node_end, true);
    if (!nt_form_keeps(rec, escaped)) escaped = escape(0, true);
    text = escaped;
    // The mark goes into the stream next to the name; without it the reader would leave the hex
    // escapes in the restored name.
    char mark_text[16];
    std::snprintf(mark_text, sizeof mark_text, "#E%02d%c%c#", 2, marker[0], marker[1]);
    mark = mark_text;
}

// `exact`: the file specification is one of this host's own names, written in
// the NT form, whose bytes must come back when the form is read.
bool filespec_to_standard(StdRecord& rec, const char* filespec, int os, std::string& out,
                          bool exact = false) {
    const std_form_hooks* hooks = g_form_hooks.load(std::memory_order_acquire);
    const std::string original = filespec;
    std::string escaped = original;
    std::string mark;
    if (hooks != nullptr && hooks->escape != nullptr) {
        char* mark_text = nullptr;
        // The mark is taken only when the hook has returned a new text, since a mark without
        // escaped text would make the reader decode bytes that were never encoded.
        if (take_text(hooks->escape(filespec, &mark_text), &escaped)) take_text(mark_text, &mark);
    }
    // This comes after the hook, so the round trip is tested on the text that will really be
    // parsed, and before `filespec` is pointed at it.
    if (exact && os == STD_OS_NT) keep_bytes(rec, original, escaped, mark);
    // From here `filespec` points into `escaped`, which must not be changed while the parsing
    // below uses it.
    filespec = escaped.c_str();
    std_filespec parts{};
    // Codes other than NT and Unix depend on the read hook; without one the conversion fails just
    // as for an unreadable name.
    int ok = os == STD_OS_NT                              ? nt_to_standard(filespec, &parts)
             : os == STD_OS_UNIX                          ? unix_to_standard(filespec, &parts)
             : hooks != nullptr && hooks->read != nullptr ? hooks->read(os, filespec, &parts)
                                                          : 0;
    if (!ok) {
        vx_trace(DBG_BIT_STANDARD, "Error Parsing filespec <%s>\n", filespec);
        rec.last_failed = filespec;
        return false;
    }
    const std_filespec_part* list[6] = {&parts.node, &parts.device, &parts.directory,
                                        &parts.name, &parts.type,   &parts.version};
    // Builds "!FSP!", the mark if any, kField and the six marked components. The closing field
    // separator is left to the callers that build streams; std_filespec_to_standard returns the
    // text without it.
    out = "!FSP!" + mark;
    out += rec.s(kField);
    for (int i = 0; i < 6; ++i) {
        // Each marker is written even for an empty component, because standard_to_filespec refuses
        // a text in which one is absent.
        out += rec.markers[i];
        // The text goes by its length and need not end in NUL. A null text must come with length
        // 0.
        out.append(list[i]->text != nullptr ? list[i]->text : "", list[i]->length);
    }
    return true;
}

// `text` is the components part, starting with "!ND!".
bool standard_to_filespec(const StdRecord& rec, const std::string& text, int os, int no_version,
                          std::string& out) {
    const std_form_hooks* hooks = g_form_hooks.load(std::memory_order_acquire);
    bool known = os == STD_OS_NT || os == STD_OS_UNIX;
    // Refusing here also guarantees that the write hook called further down is not null.
    if (!known && (hooks == nullptr || hooks->write == nullptr)) return false;
    if (text.compare(0, 4, kMarkers[0]) != 0) return false;
    size_t begin[6] = {4};
    size_t end[6] = {};
    // Each marker is searched from the start of the component before it, so the order is fixed and
    // a missing one ends the reading. Where nothing stands between two markers, begin and end
    // coincide and the component has length 0.
    for (int i = 1; i < 6; ++i) {
        size_t at = text.find(rec.markers[i], begin[i - 1]);
        if (at == std::string::npos) return false;
        end[i - 1] = at;
        begin[i] = at + rec.markers[i].size();
    }
    end[5] = text.size();
    std_filespec parts{};
    std_filespec_part* list[6] = {&parts.node, &parts.device, &parts.directory,
                                  &parts.name, &parts.type,   &parts.version};
    for (int i = 0; i < 6; ++i) {
        // The parts point into `text` and are not NUL-terminated, so a writer has to go by the
        // lengths and must not keep the pointers after the call.
        list[i]->text = text.c_str() + begin[i];
        list[i]->length = static_cast<int32_t>(end[i] - begin[i]);
    }
    const char* written = os == STD_OS_UNIX ? standard_to_unix(&parts, no_version)
                          : os == STD_OS_NT ? standard_to_nt(&parts, no_version)
                                            : hooks->write(os, &parts, no_version);
    if (written == nullptr) return false;
    // Copied at once, since the writer may return its own per-thread buffer, as standard_to_nt
    // does.
    out = written;
    return true;
}

// A full "!FSP!" text to its escape mark (if any) and the components part;
// false without the prefix.
bool components_of(const StdRecord& rec, const std::string& text, std::string& mark,
                   std::string& components) {
    if (text.compare(0, 5, "!FSP!") != 0) return false;
    // Without a mark the length is 0, so `at` stays 5 and `mark` becomes empty.
    size_t at = 5 + mark_length(text, 5);
    mark = text.substr(5, at - 5);
    // The kMarker byte is consumed along with the field separator, which leaves `components`
    // starting with the bare "!ND!". A text written under another table fails this comparison.
    std::string rest = std::string(1, rec.s(kField)) + rec.s(kMarker);
    if (text.compare(at, rest.size(), rest) != 0) return false;
    components = text.substr(at + rest.size());
    return true;
}

// Goes straight from one reader to the other writer without the marked text, so neither the hooks
// nor the escape mark take part. The version is dropped, because no_version is 1.
char* convert_path(const char* filespec, bool from_nt) {
    if (filespec == nullptr) return nullptr;
    std_filespec parts{};
    if (!(from_nt ? nt_to_standard(filespec, &parts) : unix_to_standard(filespec, &parts)))
        return nullptr;
    const char* written = from_nt ? standard_to_unix(&parts, 1) : standard_to_nt(&parts, 1);
    return written != nullptr ? heap_copy(written, "std_malloc") : nullptr;
}

// ---------------------------------------------------------------------------
// Command streams: writing

// The file names of a parse result are this host's own: on a Unix host they
// are Linux names, each of whose bytes the stream must give back.
bool own_names(const StdRecord& rec) {
    return rec.os == STD_OS_UNIX;
}

// Appends one value with its closing field separator. A file item is read in the NT form whatever
// the host is, while own_names decides whether its bytes must survive exactly.
bool add_item(StdRecord& rec, std::string& out, const std::string& item, bool filespec) {
    std::string value;
    if (filespec) {
        if (!filespec_to_standard(rec, item.c_str(), STD_OS_NT, value, own_names(rec)))
            return false;
    } else {
        // The converted text may contain "%2" file words that carry a field separator of their
        // own; Reader::plain_value knows how to read past it.
        char* plain = convert_to_standard(item.c_str());
        if (plain == nullptr) return false;
        value = std::string("!PLN!") + rec.s(kField) + plain;
        std::free(plain);
    }
    out += value;
    out += rec.s(kField);
    return true;
}

// One qualifier element; false with the error set.
bool add_qualifier(StdRecord& rec, std::string& out, const cli_std_token& token, int pass) {
    // Defaulted qualifiers are left out on each pass. Pass 1 also leaves out those marked optional
    // and puts the word SECRET in place of a secret value.
    if (token.marks & CLI_MARK_DEFAULTED) {
        vx_trace(DBG_BIT_STANDARD, "qualifier is default, skipping\n");
        return true;
    }
    if (pass == 1 && (token.marks & CLI_MARK_OPTIONAL)) {
        vx_trace(DBG_BIT_STANDARD, "qualifier should not be passed, skipping\n");
        return true;
    }
    out += "!QUL!";
    out += rec.s(kField);
    // The stream carries the number instead of the name; Reader::qualifier looks it up again, so
    // the reading side must know the same ids.
    out += std::to_string(token.id);
    out += rec.s(kField);
    if (token.given == 0) {
        out += rec.s(kNegated);
        out += rec.s(kEndValue);
        return true;
    }
    // The row-default mark counts here even when a value is present: the qualifier is then written
    // as given without one.
    if (token.value == nullptr || (token.marks & CLI_MARK_ROW_DEFAULT)) {
        out += rec.s(kNoValue);
        out += rec.s(kEndValue);
        return true;
    }
    std::string value = (pass == 1 && (token.marks & CLI_MARK_SECRET)) ? "SECRET" : token.value;
    std::vector<std::string> items;
    // An empty value is a single empty item. As a list it might yield no items at all, and the
    // reader expects at least one.
    if (value.empty()) {
        out += "!SNG!";
        items.emplace_back();
    } else {
        out += "!LST!";
        char separator = cli_get_separator_char();
        items = cli::qual_items(value, separator);
        if (items.empty()) {
            err_set_error(STD_INCOCLI);
            return false;
        }
        // A file qualifier's one name keeps its edge blanks: the list
        // reading trims them as the syntax around the items of a list.
        size_t first = value.find_first_not_of(" \t");
        // `first` is tested before it is used as an index, because a value of blanks alone has no
        // such position. A quoted value, or one containing the separator, keeps the reading of
        // qual_items.
        if (token.filespec != 0 && items.size() == 1 &&
            value.find(separator) == std::string::npos &&
            (first == std::string::npos || value[first] != '"'))
            items[0] = value;
    }
    out += rec.s(kField);
    for (size_t i = 0; i < items.size(); ++i) {
        // add_item has already closed the item before with kField, so kListNext stands between two
        // closed items and kEndValue follows the last.
        if (i > 0) out += rec.s(kListNext);
        if (!add_item(rec, out, items[i], token.filespec != 0)) return false;
    }
    out += rec.s(kEndValue);
    return true;
}

// Qualifiers bound to the walk's parameter; false with the error set.
bool add_bound_qualifiers(StdRecord& rec, std::string& out, int pass) {
    // A result of 0 means there is no further qualifier. A result of 2 means the token just filled
    // is the last one, so it is still added before the loop ends.
    cli_std_token token{};
    for (int more; (more = cli_std_iterate_pos(&token)) != 0;) {
        bool ok = add_qualifier(rec, out, token, pass);
        // Freed before the result is tested, so the early return does not lose the value.
        std::free(token.value);
        if (!ok) return false;
        if (more == 2) break;
    }
    return true;
}

// Writes each value followed by its own "!PQS!" to "!PQE!" block of qualifiers, and kEndParam
// after the last. The loop moves the shared token walk forward, so the caller's walk continues
// behind this parameter.
bool add_parameter(StdRecord& rec, std::string& out, const cli_std_token& token, int pass) {
    out += "!PAR!";
    out += rec.s(kField);
    out += token.single ? "!SNG!" : "!LST!";
    out += rec.s(kField);
    // A parameter without a value is written as an empty file specification. The copy gives the
    // first value the same ownership as the later ones, so the loop can free each of them.
    char* value = token.value != nullptr ? strdup(token.value) : strdup("");
    while (value != nullptr) {
        std::string spec;
        bool ok = filespec_to_standard(rec, value, STD_OS_NT, spec, own_names(rec));
        std::free(value);
        if (!ok) return false;
        out += spec;
        out += rec.s(kField);
        // In a list each value is followed by kListNext, the last one included; the end is
        // recognised by kEndParam, not by the missing separator.
        out += token.single ? rec.s(kEndValue) : rec.s(kListNext);
        out += "!PQS!";
        out += rec.s(kField);
        // The bound qualifiers have to be fetched before the next value, because the walk they
        // come from moves on with it.
        if (!add_bound_qualifiers(rec, out, pass)) return false;
        out += "!PQE!";
        out += rec.s(kField);
        value = cli_std_token_get_next_value();
    }
    out += rec.s(kEndParam);
    return true;
}

// ---------------------------------------------------------------------------
// Command streams: reading

struct StreamError {
    // `id` has a meaning only for STD_QUALUNKOWN, where it becomes an argument of the error
    // message.
    int code;
    int id = 0;
};

// Reads the stream from left to right with a single position, one method for each element, and
// builds the command line as it goes. Errors leave as StreamError. A method returning false may
// already have moved the position, so its caller gives up instead of trying another reading.
class Reader {
  public:
    Reader(StdRecord& rec, const std::string& stream, int os) : rec_(rec), text_(stream), os_(os) {}

    std::string run() {
        std::string local;
        while (pos_ < text_.size()) {
            // An element needs "!" and one letter to be chosen by; the method called then checks
            // the whole word. A stray "!PQS!" therefore goes to parameter() and ends in
            // STD_GETPARAM.
            if (text_[pos_] != '!' || pos_ + 1 >= text_.size()) throw StreamError{STD_STREAM};
            switch (text_[pos_ + 1]) {
                case 'C':
                    local += command();
                    break;
                case 'P':
                    local += parameter();
                    break;
                case 'Q':
                    local += qualifier();
                    break;
                default:
                    throw StreamError{STD_STREAM};
            }
        }
        return local;
    }

  private:
    bool take(const std::string& word) {
        // pos_ stays within the length of the text, so compare does not throw; a remainder shorter
        // than the word is simply a mismatch.
        if (text_.compare(pos_, word.size(), word) != 0) return false;
        pos_ += word.size();
        return true;
    }

    bool take(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    // Text up to the terminator (consumed), within `limit` characters.
    bool until(char end, size_t limit, std::string& out) {
        // The limit counts the characters before the terminator. On failure the position stays
        // where it was.
        size_t at = text_.find(end, pos_);
        if (at == std::string::npos || at - pos_ > limit) return false;
        out = text_.substr(pos_, at - pos_);
        pos_ = at + 1;
        return true;
    }

    char s(int entry) const { return rec_.s(entry); }

    std::string command() {
        std::string name;
        if (!take("!COM!") || !take(s(kField)) || !until(s(kEndValue), kMaxCommandName, name))
            throw StreamError{STD_GETCMD};
        return name + " ";
    }

    // The text of a plain value up to its closing field separator. A word
    // "%1<file>" of the value was written as "%2" and the file's standard
    // form, whose own field separator belongs to the value.
    bool plain_value(std::string& plain) {
        if (!until(s(kField), kMaxPlainValue, plain)) return false;
        // The value "%1a b" is written as "%2!FSP!", the separator, the components and " b". The
        // first read stops at the inner separator with "%2!FSP!" as the last word, so reading goes
        // on; the next part ends in the word "b" and the value is complete. The limit applies to
        // each part, not to the whole.
        for (;;) {
            // Only the last word can be cut in half, because the text read so far ends exactly at
            // a field separator.
            size_t word = plain.rfind(' ');
            word = word == std::string::npos ? 0 : word + 1;
            bool open_file_word = plain.compare(word, 7, "%2!FSP!") == 0 &&
                                  plain.find(s(kField), word) == std::string::npos;
            if (!open_file_word) return true;
            std::string rest;
            if (!until(s(kField), kMaxPlainValue, rest)) return false;
            plain += s(kField);
            plain += rest;
        }
    }

    // One value item: "!PLN!" or "!FSP!" with its text; false when unreadable.
    bool item(std::string& value) {
        if (take("!PLN!")) {
            std::string plain;
            if (!take(s(kField)) || !plain_value(plain)) return false;
            // File words inside a plain value are written in the form of the record's own host
            // code, whereas filespec() uses the code passed to the reader.
            char* local = convert_from_standard(plain.c_str(), 0);
            if (local == nullptr) return false;
            value = local;
            std::free(local);
            return true;
        }
        if (take("!FSP!")) return filespec(value);
        return false;
    }

    // The rest of a file specification after "!FSP!": its escape mark, if
    // any, and its components, written in the reader's form with the
    // escaped bytes restored.
    bool filespec(std::string& value) {
        // mark_length gives 0 when there is no mark, so the position does not move and the mark
        // stays empty.
        std::string mark = text_.substr(pos_, mark_length(text_, pos_));
        pos_ += mark.size();
        std::string components, spec;
        if (!take(s(kField)) || !take(s(kMarker)) ||
            !until(s(kField), kMaxFilespecValue, components) ||
            !standard_to_filespec(rec_, components, os_, 0, spec))
            return false;
        // The bytes are restored only after the path is written; earlier, an escaped "\" or ":"
        // would have been taken for a separator.
        value = unescaped(mark, spec);
        return true;
    }

    // The escaped text is copied into the result at once and not freed here. A null is passed on
    // as bad_alloc, which standard_to_command reports as a memory error.
    static std::string quoted(const std::string& value) {
        const char* escaped = str_re_escape(value.c_str());
        if (escaped == nullptr) throw std::bad_alloc();
        return std::string("\"") + escaped + "\"";
    }

    std::string qualifier() {
        std::string id_text;
        if (!take("!QUL!") || !take(s(kField)) || !until(s(kField), kMaxQualifierId, id_text))
            throw StreamError{STD_GETQUAL};
        int id = std::atoi(id_text.c_str());
        const char* name = cli_std_get_qual_name(id);
        if (name == nullptr) throw StreamError{STD_QUALUNKOWN, id};
        std::string out = rec_.prefix;
        // Two entries are accepted for a qualifier without a value, although add_qualifier writes
        // only kNoValue.
        if (take(s(kNoValue)) || take(s(kNoValueAlt))) {
            out += name;
        } else if (take(s(kNegated))) {
            // "NO" goes before the name (named qualifiers), "-" after it.
            out += rec_.negation == "NO" ? rec_.negation + name : name + rec_.negation;
        } else {
            // values() consumes kEndValue itself, so this branch returns before the check that the
            // other two need.
            out += name + rec_.assign + values();
            return out + " ";
        }
        if (!take(s(kEndValue))) throw StreamError{STD_GETQUAL};
        return out + " ";
    }

    std::string values() {
        bool single = take("!SNG!");
        if (!single && !take("!LST!")) throw StreamError{STD_GETQUAL};
        if (!take(s(kField))) throw StreamError{STD_GETQUAL};
        std::vector<std::string> items;
        // An item is read before the end is tested, so `items` holds at least one entry when the
        // loop finishes.
        for (;;) {
            std::string value;
            if (!item(value)) throw StreamError{STD_GETQUAL};
            items.push_back(value);
            if (take(s(kEndValue))) break;
            if (!take(s(kListNext))) throw StreamError{STD_GETQUAL};
        }
        // A single value is quoted alone. A list is joined first and quoted as a whole: with ","
        // as separator, a and b become "a,b" in one pair of quotes between list_open and
        // list_close.
        if (single) return quoted(items[0]);
        std::string joined;
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) joined += rec_.list_separator;
            joined += items[i];
        }
        return rec_.list_open + quoted(joined) + rec_.list_close;
    }

    std::string parameter() {
        if (!take("!PAR!") || !take(s(kField)) || !(take("!SNG!") || take("!LST!")) ||
            !take(s(kField)))
            throw StreamError{STD_GETPARAM};
        std::string out;
        // kEndParam is tested before each value, so a parameter without values yields an empty
        // text, and the kListNext after the last value does no harm.
        for (bool first = true; !take(s(kEndParam)); first = false) {
            std::string spec;
            if (!take("!FSP!") || !filespec(spec)) throw StreamError{STD_GETPARAM};
            if (!take(s(kEndValue)) && !take(s(kListNext))) throw StreamError{STD_GETPARAM};
            if (!take("!PQS!") || !take(s(kField))) throw StreamError{STD_GETPARAM};
            // The separator is put before a later value, behind the blank and the qualifiers of
            // the one before, so two values without qualifiers give: "a" ,"b" with a blank at the
            // end.
            if (!first) out += rec_.list_separator;
            out += quoted(spec) + " ";
            while (!take("!PQE!")) {
                // Between "!PQS!" and "!PQE!" only qualifiers are accepted. The test also ends the
                // loop when the stream breaks off before "!PQE!".
                if (pos_ + 1 >= text_.size() || text_[pos_] != '!' || text_[pos_ + 1] != 'Q')
                    throw StreamError{STD_GETPARAM};
                out += qualifier();
            }
            if (!take(s(kField))) throw StreamError{STD_GETPARAM};
        }
        return out;
    }

    // Both are references, so the record and the stream text must outlive the reader.
    StdRecord& rec_;
    const std::string& text_;
    int os_;
    size_t pos_ = 0;
};

}  // namespace

// The specification readers and writers take their bytes from here, which keeps them on the same
// table as the markers of this thread. The pointer leads into the record, so a later std_set_table
// changes what it shows. Without a record the default table 2 is used.
const unsigned char* vx::stdform::separators() {
    StdRecord* rec = Records::get();
    return rec != nullptr ? rec->sep : kTables[2];
}

int init_standard(int os_code) {
    StdRecord* rec = Records::get();
    if (rec == nullptr) return 0;
    // The first call, and the first one after std_clean, goes back to table 2, which also replaces
    // a table chosen before it. Later calls keep the current table.
    if (!rec->initialised) {
        rec->set_table(2);
        rec->initialised = true;
    }
    // Only the low byte counts, so 258 selects host code 2.
    rec->os = os_code & 0xFF;
    // For other codes the syntax texts already loaded stay in use.
    if (rec->os == STD_OS_UNIX || rec->os == 1 || rec->os == STD_OS_NT) rec->load_syntax();
    rec->set_table(rec->table_code);
    return 1;
}

// Uses peek so that cleaning does not create a record. It returns 0 when there is nothing to
// clean, which includes a second call in a row. Text obtained from standard_to_nt on this thread
// must not be used afterwards, because nt_clean resets the record that holds it.
int std_clean(void) {
    StdRecord* rec = Records::peek();
    if (rec == nullptr || !rec->initialised) return 0;
    nt_clean();
    unix_clean();
    rec->last_failed.clear();
    rec->last_failed.shrink_to_fit();
    rec->initialised = false;
    return 1;
}

// Applies to the calling thread only. The range check protects the indexing of kTables, and a
// refused code leaves the current table in place.
int std_set_table(int code) {
    if (code < 0 || code > 2) return 0;
    StdRecord* rec = Records::get();
    if (rec == nullptr) return 0;
    rec->set_table(code);
    return 1;
}

int std_get_table(void) {
    StdRecord* rec = Records::get();
    return rec != nullptr ? rec->table_code : 2;
}

// The name is read in the form of the thread's host code, without the exact-bytes treatment that
// stream names get. An empty name gives an empty text without "!FSP!"; otherwise null means
// failure, and the result is freed by the caller.
char* std_filespec_to_standard(const char* filespec) {
    if (filespec == nullptr) return nullptr;
    StdRecord* rec = Records::get();
    if (rec == nullptr) return nullptr;
    if (*filespec == '\0') return heap_copy("", "std_malloc");
    try {
        std::string out;
        if (!filespec_to_standard(*rec, filespec, rec->os, out)) return nullptr;
        return heap_copy(out, "std_malloc");
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "std_malloc", "standard", __LINE__);
        return nullptr;
    }
}

char* std_standard_to_filespec(const char* text, int no_version) {
    if (text == nullptr) return nullptr;
    StdRecord* rec = Records::get();
    if (rec == nullptr) return nullptr;
    if (*text == '\0') return heap_copy("", "std_malloc");
    try {
        std::string mark, components, out;
        // A text without the prefix, or with components that cannot be written for this host,
        // gives null.
        if (!components_of(*rec, text, mark, components) ||
            !standard_to_filespec(*rec, components, rec->os, no_version, out))
            return nullptr;
        return heap_copy(unescaped(mark, out), "standard_to_filespec");
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "standard_to_filespec", "standard", __LINE__);
        return nullptr;
    }
}

// Null takes the hooks out again. The change affects the conversions of all threads, not just
// those of the caller.
int std_set_form_hooks(const std_form_hooks* hooks) {
    g_form_hooks.store(hooks, std::memory_order_release);
    return 1;
}

// Returns 0 for an index outside the table; the byte otherwise depends on the table the calling
// thread has selected.
char std_get_element_char(int element) {
    if (element < 0 || element >= kSeparators) return 0;
    const unsigned char* table = separators();
    return table != nullptr ? static_cast<char>(table[element]) : 0;
}

char* std_convert_nt_to_unix(const char* filespec) {
    return convert_path(filespec, true);
}

char* std_convert_unix_to_nt(const char* filespec) {
    return convert_path(filespec, false);
}

// Works word by word: "-f %1a.c" keeps "-f" and the blank, and "%1a.c" becomes "%2" followed by
// the standard form of "a.c". The result is freed by the caller.
char* convert_to_standard(const char* value) {
    if (value == nullptr) return nullptr;
    StdRecord* rec = Records::get();
    if (rec == nullptr) return nullptr;
    try {
        std::string out, text = value;
        for (size_t at = 0; at < text.size();) {
            // Blanks are copied one at a time, so runs of them and those at either end survive.
            if (text[at] == ' ') {
                out += text[at++];
                continue;
            }
            size_t end = text.find(' ', at);
            std::string word = text.substr(at, end == std::string::npos ? end : end - at);
            at = end == std::string::npos ? text.size() : end;
            if (word.compare(0, 2, "%1") == 0) {
                std::string spec;
                // One unreadable file word makes the whole conversion fail, while the way back
                // passes such a word through as it is.
                if (!filespec_to_standard(*rec, word.c_str() + 2, rec->os, spec)) return nullptr;
                out += "%2" + spec;
            } else {
                out += word;
            }
        }
        return heap_copy(out, "convert_to_standard");
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "convert_to_standard", "standard", __LINE__);
        return nullptr;
    }
}

// The reverse of convert_to_standard, except that versions are dropped. A "%2" word that is no
// valid standard form is copied unchanged and is not an error.
char* convert_from_standard(const char* text, int keep_marker) {
    if (text == nullptr) return nullptr;
    StdRecord* rec = Records::get();
    if (rec == nullptr) return nullptr;
    try {
        std::string out, all = text;
        for (size_t at = 0; at < all.size();) {
            if (all[at] == ' ') {
                out += all[at++];
                continue;
            }
            size_t end = all.find(' ', at);
            std::string word = all.substr(at, end == std::string::npos ? end : end - at);
            at = end == std::string::npos ? all.size() : end;
            std::string mark, components, spec;
            if (word.compare(0, 2, "%2") == 0 &&
                components_of(*rec, word.substr(2), mark, components) &&
                standard_to_filespec(*rec, components, rec->os, 1, spec)) {
                // Zero puts "%1" before the restored name, as Reader::item needs for a command
                // line; non-zero leaves the bare name.
                if (!keep_marker) out += "%1";
                out += unescaped(mark, spec);
            } else {
                out += word;
            }
        }
        return heap_copy(out, "std_malloc");
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "std_malloc", "standard", __LINE__);
        return nullptr;
    }
}

// Walks the tokens of the current parse result and writes one element for each. `pass` 1 applies
// the filtering described in add_qualifier. The caller frees the result, and null means that no
// stream was produced.
char* command_to_standard(int pass) {
    StdRecord* rec = Records::get();
    if (rec == nullptr) return nullptr;
    try {
        std::string out;
        // The walk keeps its position outside this function, so it has to be restarted before the
        // first token.
        cli_std_init_iterator();
        cli_std_token token{};
        while (cli_std_iterate(&token)) {
            bool ok = true;
            if (token.kind == 0) {
                out += "!COM!";
                out += rec->s(kField);
                out += token.value != nullptr ? token.value : "";
                out += rec->s(kEndValue);
            } else if (token.kind == 1) {
                ok = add_parameter(*rec, out, token, pass);
            } else {
                ok = add_qualifier(*rec, out, token, pass);
            }
            // The value is freed whether or not the element was written, and cleared so that the
            // token does not carry a freed pointer into the next step of the walk.
            std::free(token.value);
            token.value = nullptr;
            if (!ok) return nullptr;
        }
        return heap_copy(out, "std_malloc");
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "std_malloc", "standard", __LINE__);
        return nullptr;
    }
}

// Restates a stream as a command line and returns 1, or 0 with the error set. `os_code` selects
// the form of the file specifications, while the syntax texts come from the thread's record. The
// caller frees *out.
int standard_to_command(const char* stream, char** out, int os_code) {
    if (stream == nullptr || out == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "standard_to_command", stream == nullptr ? "stream" : "out");
        return 0;
    }
    StdRecord* rec = Records::get();
    if (rec == nullptr) return 0;
    try {
        // The reader keeps a reference to this copy, which therefore has to be declared before it
        // and stay unchanged.
        std::string text = stream;
        Reader reader(*rec, text, os_code);
        std::string local = reader.run();
        *out = heap_copy(local, "std_malloc");
        // The copy may have failed although the reading succeeded; heap_copy has then set the
        // error.
        return *out != nullptr;
    } catch (const StreamError& e) {
        // This message takes the id of the unknown qualifier as an argument; the other stream
        // errors have none. In each of these cases *out has not been touched.
        if (e.code == STD_QUALUNKOWN) {
            err_set_error(e.code, e.id);
        } else {
            err_set_error(e.code);
        }
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "std_get_qual", "standard", __LINE__);
    }
    return 0;
}
