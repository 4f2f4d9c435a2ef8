// The cf text reader: merges a text (from a file or a buffer) into a handle.
#include <cstring>

#include "vx_config_file.h"
#include "vx_config_internal.h"

namespace vx::conf {

namespace {

constexpr std::string_view kMlText = "_ml_text_";
constexpr std::string_view kMlInt = "_ml_int_";
constexpr std::string_view kMlBool = "_ml_bool_";

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Complete lines of a text, trimmed; a last line without a line feed is not
// read. Line ends may be LF or CRLF.
class LineReader {
  public:
    LineReader(const char* begin, const char* end) : pos_(begin), end_(end) {}

    bool get(std::string_view* line) {
        const void* found = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_));
        if (found == nullptr) return false;
        const char* start = pos_;
        const char* stop = static_cast<const char*>(found);
        previous_ = pos_;
        pos_ = stop + 1;
        ++number_;
        while (start < stop && blank(*start)) ++start;
        while (stop > start && (blank(stop[-1]) || stop[-1] == '\r' || stop[-1] == '\n')) --stop;
        *line = std::string_view(start, static_cast<size_t>(stop - start));
        return true;
    }

    // Puts back the line that get() gave last.
    void unget() {
        pos_ = previous_;
        --number_;
    }

    int number() const { return number_; }

  private:
    const char* pos_;
    const char* end_;
    const char* previous_ = nullptr;
    int number_ = 0;
};

struct Reader {
    conf_handle* h;
    LineReader lines;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string_view after(std::string_view value, size_t prefix) {
    return value.size() > prefix ? value.substr(prefix) : std::string_view();
}

int read_failed(conf_field* field) {
    err_add_error(CONF_ERR_READ, field->name.c_str());
    return 0;
}

}  // namespace

std::string_view unescaped(std::string_view stored, std::string* storage) {
    if (!stored.starts_with(kEscapedValue)) return stored;
    std::string plain;
    plain.reserve(stored.size());
    for (size_t i = kEscapedValue.size(); i < stored.size(); ++i) {
        char c = stored[i];
        if (c != '\\') {
            plain += c;
            continue;
        }
        if (i + 1 < stored.size() && stored[i + 1] == '\\') {
            plain += '\\';
            i += 1;
            continue;
        }
        int high = i + 3 < stored.size() && stored[i + 1] == 'x' ? hex_digit(stored[i + 2]) : -1;
        int low = high >= 0 ? hex_digit(stored[i + 3]) : -1;
        if (low < 0) return stored;  // not a whole escape: not written escaped
        plain += static_cast<char>(high << 4 | low);
        i += 3;
    }
    *storage = std::move(plain);
    return *storage;
}

namespace {

int plain_of(Reader& r, conf_section* section, conf_field* field, std::string_view stored,
             std::string* plain) {
    const char* phrase =
        (field->flags & CF_FLAG_ENCRYPTED) ? phrase_in_force(r.h, section, field) : nullptr;
    return decrypt_value(phrase, field, stored, plain);
}

bool closes_block(std::string_view line, int32_t type, const std::string& marker) {
    std::string_view prefix = type == CF_TYPE_ML_INT    ? kMlInt
                              : type == CF_TYPE_ML_BOOL ? kMlBool
                                                        : kMlText;
    if (type == CF_TYPE_ML_STRING && line == marker) return true;
    return line.size() == prefix.size() + marker.size() &&
           line.substr(0, prefix.size()) == prefix && line.substr(prefix.size()) == marker;
}

void store_block(conf_field* field, int32_t type, std::vector<std::string>& texts,
                 std::vector<int32_t>& numbers) {
    if (type == CF_TYPE_ML_STRING) {
        field->set_lines(std::move(texts));
    } else {
        field->numbers = std::move(numbers);
    }
}

// Reads the element lines of a block up to its closing line.
int read_block(Reader& r, conf_section* section, conf_field* field, int32_t type) {
    const std::string marker = *field->marker;
    // A list of words is trimmed also where an element came escaped (a
    // message's continuation line or a pattern's stray blank, as written
    // for a while); a list of names keeps what the escape carried.
    const bool words = type == CF_TYPE_ML_STRING && !keeps_edge_blanks(field);
    std::vector<std::string> texts;
    std::vector<int32_t> numbers;
    std::string_view line;
    while (r.lines.get(&line)) {
        if (closes_block(line, type, marker)) {
            store_block(field, type, texts, numbers);
            return 1;
        }
        std::string plain, storage;
        std::string_view stored = unescaped(line, &storage);
        if (words && stored.data() != line.data()) stored = trimmed_word(stored);
        if (!stored.empty() && !plain_of(r, section, field, stored, &plain))
            return read_failed(field);
        if (type == CF_TYPE_ML_STRING) {
            texts.push_back(std::move(plain));
            continue;
        }
        int32_t value = 0;
        bool ok = type == CF_TYPE_ML_INT ? parse_int(plain, &value) : parse_bool(plain, &value);
        if (!ok) return value_error(field, plain), read_failed(field);
        numbers.push_back(value);
    }
    store_block(field, type, texts, numbers);
    err_add_error(CONF_ERR_GENERAL, "unique string wasn't found for field ", field->name.c_str());
    return 0;
}

int start_block(Reader& r, conf_section* section, conf_field* field, int32_t type,
                std::string_view marker) {
    if (marker.empty()) return 1;  // no marker: the field stays as it was
    field->marker = std::string(marker);
    return read_block(r, section, field, type);
}

int read_scalar(Reader& r, conf_section* section, conf_field* field, std::string_view stored) {
    std::string storage;
    std::string_view value = unescaped(stored, &storage);
    std::string plain;
    int32_t number = 0;
    // Plain fields use the line itself; only enciphered ones need a copy.
    bool enciphered = field->flags & CF_FLAG_ENCRYPTED;
    if (!value.empty() && enciphered && !plain_of(r, section, field, value, &plain))
        return read_failed(field);
    std::string_view text = enciphered ? std::string_view(plain) : value;
    switch (field->type) {
        case CF_TYPE_STRING:
            if (value.empty()) return field->text = field->default_text, 1;
            return field->text.emplace(text), 1;
        case CF_TYPE_INT:
        case CF_TYPE_BOOL: {
            if (value.empty()) return field->number = field->default_number, 1;
            bool ok =
                field->type == CF_TYPE_INT ? parse_int(text, &number) : parse_bool(text, &number);
            if (!ok) return value_error(field, text), read_failed(field);
            return field->number = number, 1;
        }
        default:  // big int
            if (value.empty()) {
                return field->default_text ? get_cvbn(field, *field->default_text) : 1;
            }
            return get_cvbn(field, text) ? 1 : read_failed(field);
    }
}

// A field that no row typed: a multi-line block if the value starts with a
// block's type mark, else a version 1 block when free lines follow, else
// the raw text.
int read_untyped(Reader& r, conf_section* section, conf_field* field, std::string_view value) {
    const std::pair<std::string_view, int32_t> kinds[] = {
        {kMlInt, CF_TYPE_ML_INT}, {kMlBool, CF_TYPE_ML_BOOL}, {kMlText, CF_TYPE_ML_STRING}};
    // Every writer puts the type mark first, and a single value that starts
    // with one is written escaped: a mark further on is part of a value (or
    // of a block marker that holds another kind's mark).
    for (const auto& [prefix, type] : kinds) {
        if (!value.starts_with(prefix)) continue;
        field->type = type;
        return start_block(r, section, field, type, value.substr(prefix.size()));
    }
    std::string_view next;
    if (r.lines.get(&next)) {
        bool free_line =
            !next.empty() && next.find('=') == std::string_view::npos && next[0] != '[';
        r.lines.unget();
        if (free_line) {
            field->type = CF_TYPE_ML_STRING;
            return start_block(r, section, field, CF_TYPE_ML_STRING, value);
        }
    }
    std::string storage;
    if (!value.empty()) field->text = std::string(unescaped(value, &storage));
    return 1;
}

int read_value(Reader& r, conf_section* section, conf_field* field, std::string_view value) {
    switch (field->type) {
        case kUntyped:
            return read_untyped(r, section, field, value);
        case CF_TYPE_ML_STRING:
            return start_block(r, section, field, CF_TYPE_ML_STRING,
                               r.h->version == 2 ? after(value, kMlText.size()) : value);
        case CF_TYPE_ML_INT:
            return start_block(r, section, field, CF_TYPE_ML_INT, after(value, kMlInt.size()));
        case CF_TYPE_ML_BOOL:
            return start_block(r, section, field, CF_TYPE_ML_BOOL, after(value, kMlBool.size()));
        default:
            return read_scalar(r, section, field, value);
    }
}

// Texts mostly list a section's fields in the handle's own order, so the
// field after the last one found is tried before the name index. Names are
// unique within a section, so this finds the same field.
conf_field* find_in_order(conf_section* section, std::string_view key, size_t* next) {
    auto& fields = section->fields;
    if (*next < fields.size() && equal_nocase(fields[*next]->name, key))
        return fields[(*next)++].get();
    conf_field* field = find_field_by_name(section, key);
    if (field != nullptr && *next + 1 < fields.size() && fields[*next + 1].get() == field)
        *next += 2;
    return field;
}

int read_section(Reader& r, conf_section* section) {
    std::string_view line;
    size_t next = 0;
    while (r.lines.get(&line)) {
        if (!line.empty() && line[0] == '[') {
            r.lines.unget();
            return 1;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = line.substr(0, equals);
        conf_field* field = find_in_order(section, key, &next);
        if (field != nullptr) {
            if (r.h->only_table_on_write) field->read_mark = true;
        } else if (r.h->only_table_on_read) {
            continue;
        } else {
            field = create_field(r.h, section, key);
        }
        if (!read_value(r, section, field, line.substr(equals + 1))) return 0;
    }
    return 1;
}

void skip_section(Reader& r) {
    std::string_view line;
    while (r.lines.get(&line)) {
        if (!line.empty() && line[0] == '[') {
            r.lines.unget();
            return;
        }
    }
}

int take_version(conf_handle* h, conf_section* header) {
    conf_field* field = find_field_by_name(header, "version");
    if (field == nullptr) return 1;  // a header without a version keeps the handle's
    if (field->type == kUntyped && !type_untyped(field, CF_TYPE_INT)) return 0;
    if (field->type != CF_TYPE_INT || !field->deciphered) {
        err_add_error(CONF_ERR_TYPE, field->constant, "int");
        return 0;
    }
    h->version = field->number;
    return 1;
}

int open_section(Reader& r, std::string_view line, bool* header_seen) {
    if (line[0] != '[') {
        err_add_error(CONF_ERR_GENERAL,
                      "found an illegal line in file:", std::string(line).c_str());
        return 0;
    }
    size_t close = line.find(']');
    if (close == std::string_view::npos) {
        err_add_error(CONF_ERR_GENERAL, "bad section name:", std::string(line.substr(1)).c_str());
        return 0;
    }
    std::string_view name = line.substr(1, close - 1);
    conf_section* section = find_section_by_name(r.h, name);
    if (section != nullptr) {
        if (r.h->only_table_on_write) section->read_mark = true;
    } else if (r.h->only_table_on_read) {
        skip_section(r);
        return 1;
    } else if (!add_section(r.h, create_section(name), &section)) {
        return 0;
    }
    if (!read_section(r, section)) return 0;
    if (is_header(name) && !*header_seen) {
        *header_seen = true;
        return take_version(r.h, section);
    }
    return 1;
}

}  // namespace

int read_text(conf_handle* h, const char* begin, const char* end, bool file_mode) {
    Reader r{h, LineReader(begin, end)};
    std::string_view line;
    if (!r.lines.get(&line)) {
        if (!file_mode) return 1;
        err_add_error(CONF_ERR_EMPTY);
        return 0;
    }
    bool header_seen = false;
    do {
        if (line.empty()) continue;
        if (!open_section(r, line, &header_seen)) {
            std::string where = std::to_string(r.lines.number());
            err_add_error(CONF_ERR_GENERAL, "error at line", where.c_str());
            return 0;
        }
    } while (r.lines.get(&line));
    return 1;
}

}  // namespace vx::conf

using namespace vx::conf;

int conf_read_buffer_to_handle(conf_handle* h, const char* text) {
    if (h == nullptr) return params("conf_read_buffer_to_handle", "handle");
    if (text == nullptr) return params("conf_read_buffer_to_handle", "buffer");
    // The text ends at the byte 0xFF; a NUL ends it too, so a buffer that
    // lost its end byte is not read past its terminator.
    size_t length = std::strlen(text);
    const void* mark = std::memchr(text, 0xFF, length);
    const char* end = mark ? static_cast<const char*>(mark) : text + length;
    HandleLock lock(h);
    return guarded("conf_read_buffer_to_handle", __LINE__,
                   [&] { return read_text(h, text, end, false); });
}

int conf_read_file_to_handle(conf_handle* h, const char* file_name) {
    if (h == nullptr) return params("conf_read_file_to_handle", "handle");
    if (file_name == nullptr) return params("conf_read_file_to_handle", "file_name");
    HandleLock lock(h);
    return guarded("conf_read_file_to_handle", __LINE__, [&] {
        LockFile lock_file;
        if (h->use_lock_file && !lock_file.take(file_name, false)) return 0;
        std::string content;
        int read_ok = read_whole_file(file_name, &content);
        if (read_ok < 0) return 0;  // could not open: the messages stand
        h->file_name = file_name;
        int ok = read_text(h, content.data(), content.data() + content.size(), true);
        if (!ok || !read_ok) {
            err_add_error(CONF_ERR_FILE_READ, file_name);
            return 0;
        }
        return 1;
    });
}
