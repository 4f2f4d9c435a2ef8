// The cf writer: renders a handle as text (or XML) into a buffer or a file.
#include <charconv>
#include <cstring>

#include "baselib/des.h"
#include "module_frame.h"
#include "vx_config_file.h"
#include "vx_config_render.h"

namespace {

// The calling thread's buffer for the disk form of conf_write, kept between
// writes so repeated writes do not allocate.
struct ConfState {
    std::string disk;
};

}  // namespace

VX_MODULE_FRAME(conf, ConfState, vx::kSlotConf)

namespace vx::conf {

namespace {

constexpr size_t kStartSize = 25600;
constexpr const char* kMlText = "_ml_text_";
constexpr const char* kMlInt = "_ml_int_";
constexpr const char* kMlBool = "_ml_bool_";

std::string decimal(int32_t value) {
    char text[16];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

const char* bool_text(int32_t value) {
    return value ? "TRUE" : "FALSE";
}

const char* type_prefix(int32_t type) {
    return type == CF_TYPE_ML_INT ? kMlInt : type == CF_TYPE_ML_BOOL ? kMlBool : kMlText;
}

// Stored form of one value: enciphered when the field is flagged.
struct Encoder {
    conf_handle* h;
    conf_section* section;
    conf_field* field;
    bool* enciphered;

    int operator()(std::string plain, std::string* out) {
        if (!(field->flags & CF_FLAG_ENCRYPTED)) {
            *out = std::move(plain);
            return 1;
        }
        *enciphered = true;
        return encrypt_value(phrase_in_force(h, section, field), plain, out);
    }
};

// A plain value is written from the field itself; others are made in
// out->storage.
int scalar_text(conf_field* field, int32_t type, Encoder& encode, FieldTexts* out) {
    bool plain = !(field->flags & CF_FLAG_ENCRYPTED);
    int ok = 1;
    switch (type) {
        case CF_TYPE_STRING:
            if (!field->text) return 1;  // no value: written empty
            if (plain) return out->value = *field->text, 1;
            ok = encode(*field->text, &out->storage);
            break;
        case CF_TYPE_INT:
            ok = encode(decimal(field->number), &out->storage);
            break;
        case CF_TYPE_BOOL:
            if (plain) return out->value = bool_text(field->number), 1;
            ok = encode(bool_text(field->number), &out->storage);
            break;
        default:
            if (!field->big) return 1;
            ok = encode(cvbn_text(*field->big), &out->storage);
            break;
    }
    out->value = out->storage;
    return ok;
}

int element_texts(conf_field* field, int32_t type, Encoder& encode, std::vector<std::string>* out) {
    std::vector<std::string> plain;
    if (type == CF_TYPE_ML_STRING) {
        if (field->lines) plain = *field->lines;
    } else if (field->numbers) {
        for (int32_t n : *field->numbers)
            plain.push_back(type == CF_TYPE_ML_INT ? decimal(n) : bool_text(n));
    }
    out->resize(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        if (!encode(std::move(plain[i]), &(*out)[i])) return 0;
    }
    return 1;
}

// No line feed (it would split the line) and no 0xFF (it ends a buffer);
// eight bytes at a time, as every value of every write passes here.
bool line_safe(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    constexpr uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0Aull;
    auto has_zero_byte = [](uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (has_zero_byte(word ^ kLineFeeds) || has_zero_byte(~word)) return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\xFF') return false;
    }
    return true;
}

bool trimmed_at_end(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A block's marker as the reader reads it back from the opening and closing
// lines, which it trims at their end: a marker written otherwise would not
// close its block where the writer thought it would.
std::string marker_as_read(std::string_view marker) {
    while (!marker.empty() && trimmed_at_end(marker.back())) marker.remove_suffix(1);
    return std::string(marker);
}

}  // namespace

bool needs_escape(std::string_view text, bool element) {
    if (text.empty()) return false;
    if (!line_safe(text) || text.starts_with(kEscapedValue)) return true;
    // A scalar keeps the reader's trimming of its end, which messages rely
    // on, and so does an element of a list of words; a name (an element of
    // a list of names, a job's root) is kept whole.
    char first = text.front();
    return element && (trimmed_at_end(text.back()) || first == ' ' || first == '\t');
}

std::string escape_value(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    size_t kept = text.size();  // the bytes before the trailing run the reader trims
    while (kept > 0 && trimmed_at_end(text[kept - 1])) --kept;
    std::string out(kEscapedValue);
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n' || c == '\xFF' || i >= kept) {
            auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// A single value the reader would take for the opening line of a block.
bool reads_as_block(std::string_view value) {
    return value.starts_with(kMlText) || value.starts_with(kMlInt) || value.starts_with(kMlBool);
}

// The reader must find the same key again: no "=", no leading blank, no "[".
bool key_safe(std::string_view key) {
    return line_safe(key) && key.find('=') == std::string_view::npos &&
           (key.empty() || (key[0] != '[' && key[0] != ' ' && key[0] != '\t'));
}

// An element of a list of names is escaped wherever the reader would not
// give it back whole; one of a list of words only where the word it reads
// as (trimmed) would not be the element's own, as when it holds a line
// feed or its word starts with the escape mark.
bool element_needs_escape(std::string_view element, bool whole) {
    if (whole) return needs_escape(element, true);
    return needs_escape(element, false) || trimmed_word(element).starts_with(kEscapedValue);
}

// An element read as the closing line would end the block early (an
// escaped one starts with the escape byte, which no closing line does).
bool reads_as_closing(std::string_view element, const FieldTexts& texts) {
    std::string_view line = trimmed_word(element);
    return line == type_prefix(texts.type) + texts.marker ||
           (texts.type == CF_TYPE_ML_STRING && line == texts.marker);
}

bool elements_safe(const FieldTexts& texts) {
    for (const auto& element : texts.elements)
        if (reads_as_closing(element, texts)) return false;
    return line_safe(texts.marker);
}

int write_field_text(Output* out, conf_field* field, FieldTexts& texts) {
    bool multi = texts.type == CF_TYPE_ML_STRING || texts.type == CF_TYPE_ML_INT ||
                 texts.type == CF_TYPE_ML_BOOL;
    if (field->key_writable < 0) field->key_writable = key_safe(field->name) ? 1 : 0;
    if (multi) {
        bool whole = texts.type == CF_TYPE_ML_STRING && keeps_edge_blanks(field);
        for (auto& element : texts.elements)
            if (element_needs_escape(element, whole) || reads_as_closing(element, texts))
                element = escape_value(element);
    } else if (needs_escape(texts.value, keeps_edge_blanks(field)) || reads_as_block(texts.value)) {
        texts.storage = escape_value(texts.value);
        texts.value = texts.storage;
    }
    if (!field->key_writable || (multi && !elements_safe(texts))) return write_failed(field->name);
    bool ok = out->append(field->name) && out->append("=");
    if (!multi) return ok && out->append(texts.value) && out->append("\n");
    std::string closing = std::string(type_prefix(texts.type)) + texts.marker + "\n";
    ok = ok && out->append(closing);
    for (const auto& element : texts.elements) ok = ok && out->append(element) && out->append("\n");
    return ok && out->append(closing);
}

int write_section_text(conf_handle* h, Output* out, conf_section* section, bool* enciphered) {
    if (!line_safe(section->name) || section->name.find(']') != std::string::npos)
        return write_failed(section->name);
    if (!out->append("[") || !out->append(section->name) || !out->append("]\n")) return 0;
    for (const auto& field : section->fields) {
        if (skipped(h, field->read_mark)) continue;
        FieldTexts texts;
        if (!field_texts(h, section, field.get(), &texts, enciphered) ||
            !write_field_text(out, field.get(), texts))
            return 0;
    }
    return out->append("\n");
}

int append_failed() {
    err_add_system_error(1);
    err_add_error(CONF_ERR_FILE_WRITE);
    return 0;
}

// Every line feed becomes CR LF; the text keeps its 0xFF and NUL end.
const std::string& disk_form(const char* text, size_t length, std::string& disk) {
    disk.clear();
    disk.reserve(2 * length + 1);
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (lf == nullptr) {
            disk.append(p, end);
            break;
        }
        disk.append(p, lf);
        disk.append("\r\n");
        p = lf + 1;
    }
    disk.push_back('\0');
    return disk;
}

int write_file(conf_handle* h, const std::string& name, const char* text, int length,
               bool enciphered) {
    ConfState* state = conf_local_vars();
    std::string local;
    std::string& disk = state ? state->disk : local;
    disk_form(text, static_cast<size_t>(length), disk);
    size_t size = h->write_xml ? disk.size() - 2 : disk.size();  // XML drops 0xFF and NUL
    LockFile lock;
    if (h->use_lock_file && !lock.take(name.c_str(), true)) return 0;
    if (!replace_file(name, disk.data(), size, enciphered || h->owner_only, !h->flush_data_only)) {
        err_add_error(CONF_ERR_FILE_WRITE);
        return 0;
    }
    return 1;
}

}  // namespace

Output::Output() : data_(static_cast<char*>(std::malloc(kStartSize))), capacity_(kStartSize) {
    if (data_ == nullptr) capacity_ = 0;
}

bool Output::append(std::string_view piece) {
    if (data_ == nullptr) return failed_ = true, false;
    if (piece.empty()) return true;
    size_t need = size_ + piece.size() + 10;
    if (need > capacity_) {
        size_t capacity = capacity_;
        while (capacity < need) capacity *= 2;
        char* grown = static_cast<char*>(std::realloc(data_, capacity));
        if (grown == nullptr) return failed_ = true, false;
        data_ = grown;
        capacity_ = capacity;
    }
    std::memcpy(data_ + size_, piece.data(), piece.size());
    size_ += piece.size();
    return true;
}

bool skipped(const conf_handle* h, bool read_mark) {
    return h->only_table_on_write && !read_mark;
}

int write_failed(std::string_view name) {
    err_add_error(CONF_ERR_WRITE, std::string(name).c_str());
    return 0;
}

int field_texts(conf_handle* h, conf_section* section, conf_field* field, FieldTexts* out,
                bool* enciphered) {
    out->type = field->type != kUntyped ? field->type
                : field->lines          ? CF_TYPE_ML_STRING
                                        : CF_TYPE_STRING;
    Encoder encode{h, section, field, enciphered};
    int ok;
    if (out->type == CF_TYPE_ML_STRING || out->type == CF_TYPE_ML_INT ||
        out->type == CF_TYPE_ML_BOOL) {
        out->marker = field->marker ? marker_as_read(*field->marker) : std::string();
        ok = element_texts(field, out->type, encode, &out->elements);
        if (out->marker.empty() && !out->elements.empty()) out->marker = time_marker();
    } else if (is_header(section->name) && field->name == "version") {
        // The writer always writes the version 2 form and says so; a text
        // read as version 1 would otherwise grow its block markers.
        out->value = "2";
        ok = 1;
    } else {
        ok = scalar_text(field, out->type, encode, out);
    }
    return ok ? 1 : write_failed(field->name);
}

int render_text(conf_handle* h, Output* out, bool* enciphered) {
    for (const auto& section : h->sections) {
        if (skipped(h, section->read_mark)) continue;
        if (!write_section_text(h, out, section.get(), enciphered)) return 0;
    }
    return 1;
}

int write_intern(conf_handle* h, char** buffer, int* length, bool* enciphered) {
    HandleLock lock(h);
    Output out;
    *enciphered = false;
    int ok = out.ok() &&
             (h->write_xml ? render_xml(h, &out, enciphered) : render_text(h, &out, enciphered));
    if (!ok) return out.failed() ? append_failed() : 0;
    size_t text_length = out.size();
    if (!out.append(std::string_view("\xFF\0", 2))) return append_failed();
    if (text_length + 1 > static_cast<size_t>(INT32_MAX)) return append_failed();
    char* data = out.release();
    *length = static_cast<int>(text_length + 1);
    if (h->write_xml && !h->writing_for_conf_write) {
        data[text_length] = '\0';
        *length = text_length > 0 ? static_cast<int>(text_length) - 1 : 0;
    }
    *buffer = data;
    return 1;
}

}  // namespace vx::conf

using namespace vx::conf;

int conf_write_buffer(conf_handle* h, char** buffer, int* length) {
    if (h == nullptr) return params("conf_write_buffer", "handle");
    if (buffer == nullptr || length == nullptr) return params("conf_write_buffer", "buffer");
    bool enciphered = false;
    return guarded("conf_write_buffer", __LINE__,
                   [&] { return write_intern(h, buffer, length, &enciphered); });
}

void conf_free_buffer(char** buffer) {
    cv_free(buffer);
}

int conf_write(conf_handle* h, const char* file_name) {
    if (h == nullptr) return params("conf_write", "handle");
    return guarded("conf_write", __LINE__, [&] {
        if (file_name != nullptr) h->file_name = file_name;
        if (!h->file_name) return params("conf_write", "file_handle->name");
        std::string name = *h->file_name;
        char* text = nullptr;
        int length = 0;
        bool enciphered = false;
        h->writing_for_conf_write = true;
        int ok = write_intern(h, &text, &length, &enciphered);
        h->writing_for_conf_write = false;
        if (!ok) return 0;
        ok = write_file(h, name, text, length, enciphered);
        std::free(text);
        return ok;
    });
}

int conf_enable_write_with_temp(conf_handle* h) {
    if (h == nullptr) return params("conf_enable_write_with_temp", "handle");
    h->write_with_temp = true;
    return 1;
}

int conf_set_owner_only(conf_handle* h) {
    if (h == nullptr) return params("conf_set_owner_only", "handle");
    h->owner_only = true;
    return 1;
}

int conf_set_flush_data_only(conf_handle* h) {
    if (h == nullptr) return params("conf_set_flush_data_only", "handle");
    h->flush_data_only = true;
    return 1;
}

int conf_disable_write_with_temp(conf_handle* h) {
    if (h == nullptr) return params("conf_disable_write_with_temp", "handle");
    h->write_with_temp = false;
    return 1;
}

int conf_delete_lock_file(conf_handle* h) {
    if (h == nullptr) return params("conf_delete_lock_file", "handle");
    if (!h->file_name) return 1;
    return delete_lock_file(*h->file_name);
}
