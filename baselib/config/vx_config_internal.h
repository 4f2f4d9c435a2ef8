// The configuration engine's in-memory model, shared by its sources.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/hash_table.h"
#include "baselib/lists.h"

namespace vx::conf {

inline constexpr const char* kModule = "vx_config";
inline constexpr const char* kHeaderName = "_cf_header_";
inline constexpr int32_t kUntyped = -1;
inline constexpr int kGenErrOpen = 0x1006;  // GEN ERROPEN "error opening file <%s>"

using Text = std::optional<std::string>;

inline Text copy_text(const char* text) {
    return text ? Text(text) : std::nullopt;
}

// ASCII case-folding hash and equality: names compare without regard to case.
// The hash is left without noexcept on purpose: the map then keeps each
// node's hash code instead of hashing neighbours again during look-ups.
struct CaseHash {
    size_t operator()(std::string_view text) const;
};
struct CaseEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};
bool equal_nocase(std::string_view a, std::string_view b);

}  // namespace vx::conf

struct conf_field {
    std::string name;
    int32_t constant = -1;
    int32_t type = vx::conf::kUntyped;
    uint32_t flags = CF_FLAG_FIELD;
    vx::conf::Text default_text;
    int32_t default_number = 0;
    vx::conf::Text text;  // string value, or the raw text of an untyped field
    std::optional<std::vector<std::string>> lines;  // multi-line strings
    std::vector<char*> line_view;                   // NULL-terminated view of lines
    int32_t number = 0;                             // int or bool value
    std::optional<std::vector<int32_t>> numbers;    // multi-line ints or bools
    std::unique_ptr<cvbn> big;
    vx::conf::Text marker;  // block marker of a multi-line field
    vx::conf::Text key_phrase;
    bool deciphered = true;
    bool changed = true;
    bool read_mark = false;
    int8_t key_writable = -1;  // whether the writer can write the name: -1 not checked yet
    int8_t keeps_bytes = -1;   // whether list elements keep edge blanks: -1 not looked up yet

    void set_lines(std::optional<std::vector<std::string>> value);
    char** list() { return lines ? line_view.data() : nullptr; }
};

struct conf_section {
    std::string name;
    int32_t constant = -1;
    std::vector<std::unique_ptr<conf_field>> fields;
    // First field of each name; keys view the fields' own names.
    std::unordered_map<std::string_view, conf_field*, vx::conf::CaseHash, vx::conf::CaseEqual>
        by_name;
    bool changed = true;
    vx::conf::Text key_phrase;
    int32_t low = -1;
    int32_t high = -1;
    bool read_mark = false;
};

struct conf_handle {
    vx::conf::Text file_name;
    std::vector<std::unique_ptr<conf_section>> sections;
    bool changed = false;
    bool table_bound = false;
    vx::conf::Text key_phrase;
    int32_t version = -1;
    bool write_with_temp = false;
    bool owner_only = false;       // written 0600 though no field of a table is secret
    bool flush_data_only = false;  // the directory is not flushed after the rename
    bool use_lock_file = false;
    cvh_hash_table* name_index = nullptr;
    bool only_table_on_read = false;
    bool only_table_on_write = false;
    bool write_xml = false;
    vx::conf::Text xml_root;
    bool writing_for_conf_write = false;
    bool xml_header = true;
    vx::conf::Text xml_prefix;
    vx::conf::Text xml_suffix;
    bool check_access = false;
    int test_mode = 0;
    bool use_cs = false;
    cs_critical_section cs{};
    // Look-up by constant, rebuilt after any change of sections, fields or
    // constants (const_index_valid false).
    std::unordered_map<int32_t, conf_field*> const_index;
    bool const_index_valid = false;
};

struct conf_search_context {
    conf_handle* handle = nullptr;
    conf_section* section = nullptr;  // field contexts only
    size_t first = 0;
    size_t current = 0;
};

namespace vx::conf {

// Holds the handle's own critical section, when it has one, for a scope.
class HandleLock {
  public:
    explicit HandleLock(conf_handle* handle)
        : handle_(handle && handle->use_cs ? handle : nullptr) {
        if (handle_) cs_enter_critical_section(&handle_->cs);
    }
    ~HandleLock() {
        if (handle_) cs_leave_critical_section(&handle_->cs);
    }
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;

  private:
    conf_handle* handle_;
};

// Error helpers.
int params(const char* operation, const char* argument);  // GEN PARAMS; returns 0
int out_of_memory(const char* operation, int line);       // GEN MEMORY; returns 0

// Runs body (returning int); an exhausted heap becomes GEN MEMORY.
template <typename Body>
int guarded(const char* operation, int line, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return out_of_memory(operation, line);
    }
}

// Sections and fields (handles and tables).
conf_section* find_section_by_name(conf_handle* h, std::string_view name);
conf_field* find_field_by_name(conf_section* section, std::string_view name);
conf_field* find_field_by_section(conf_section* section, int32_t constant);
conf_field* find_field_by_const(conf_handle* h, int32_t constant);  // pushes FIND/PARAMS
std::unique_ptr<conf_section> create_section(std::string_view name);
conf_field* create_field(conf_handle* h, conf_section* section, std::string_view name);
int add_section(conf_handle* h, std::unique_ptr<conf_section> section, conf_section** added);
int update_field(conf_handle* h, conf_section* section, conf_field* field, const cf_key_def& row);
int update_field_by_section(conf_handle* h, conf_section* section, const cf_key_def& row);
void set_section_range(conf_section* section, int32_t constant);
void remove_field(conf_handle* h, conf_section* section, conf_field* field);
void invalidate_constants(conf_handle* h);
int get_cvbn(conf_field* field, std::string_view digits);  // PARAMS on a non-digit
std::string cvbn_text(const cvbn& value);
bool is_header(std::string_view name);

// Value conversions.
bool parse_int(std::string_view text, int32_t* value);
bool parse_bool(std::string_view text, int32_t* value);  // "TRUE"/"FALSE", any case
std::string time_marker();
int value_error(const conf_field* field, std::string_view text);  // CNF VALUE; returns 0

// Enciphered fields.
const char* default_key_phrase();
const char* phrase_in_force(const conf_handle* h, const conf_section* section,
                            const conf_field* field);
// Gives the plain form of a stored text (deciphered when the field is
// flagged 2); on failure clears the field's deciphered flag.
int decrypt_value(const char* phrase, conf_field* field, std::string_view stored,
                  std::string* plain);
int encrypt_value(const char* phrase, std::string_view plain, std::string* stored);

// Field access used across sources.
int type_untyped(conf_field* field, int32_t type);  // the getters' typing of raw text

// Values a line cannot hold as they are (a line feed, the end byte 0xFF,
// and for elements of a list of names blanks at either end and a trailing
// carriage return, which the reader trims) are written escaped:
// kEscapedValue (ESC and a backslash, a pair no text starts with) first, then the value with "\\"
// for a backslash and "\xHH" for such a byte. A value that does not start with that pair, as every
// value written before did, reads as it stands; one whose escapes are not whole reads as it stands
// too.
constexpr std::string_view kEscapedValue = "\x1B\\";
// element: the text is an element of a list that keeps its edge blanks.
bool needs_escape(std::string_view text, bool element);
std::string escape_value(std::string_view text);
// The plain form of a stored value: unescaped when it is escaped, else the
// stored text itself.
std::string_view unescaped(std::string_view stored, std::string* storage);

// What a list field's elements are (vx_config_lists.cpp). A list of names
// keeps every byte of its elements, edge blanks too; any other list holds
// words (patterns, messages, ids), trimmed at both ends when read, as a
// plain element line always was. The few single values the table names (a
// job's roots) keep their bytes the same way.
bool list_holds_names(std::string_view field_name);
bool keeps_edge_blanks(conf_field* field);  // looked up once per field
// A word as the reader keeps it: without leading blanks and tabs, and
// without trailing blanks, tabs and line ends.
std::string_view trimmed_word(std::string_view text);

// Reading a text into the handle (file mode: an empty text is an error).
int read_text(conf_handle* h, const char* begin, const char* end, bool file_mode);

// Rendering (text and XML) into a new heap buffer.
int write_intern(conf_handle* h, char** buffer, int* length, bool* enciphered);

}  // namespace vx::conf
