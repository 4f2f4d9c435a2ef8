// Configuration handles, key tables, sections and fields.
#include <cstdio>
#include <new>

#include "trace.h"
#include "vx_config_internal.h"

namespace vx::conf {

namespace {

constexpr cf_key_def kHeaderRows[] = {
    {-1, "CF_HEADER_NAME", CF_TYPE_SECTION, "", 0, CF_FLAG_FIELD, nullptr},
    {-1, "version", CF_TYPE_INT, "", 2, CF_FLAG_FIELD, nullptr},
};

unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

bool known_type(int32_t type) {
    return type >= CF_TYPE_STRING && type <= CF_TYPE_BIG_INT;
}

void index_field(conf_section* section, conf_field* field) {
    section->by_name.emplace(std::string_view(field->name), field);
}

int apply_header_rows(conf_handle* h, conf_section* header) {
    for (const auto& row : kHeaderRows) {
        if (!update_field_by_section(h, header, row)) return 0;
    }
    return 1;
}

int enter_in_index(conf_handle* h, conf_section* section) {
    if (h->name_index == nullptr) return 1;
    if (cvh_insert_to_table(h->name_index, section->name.c_str(), section)) return 1;
    err_add_error(ERR_GEN_MEMORY, "conf_add_section#3", kModule, __LINE__);
    return 0;
}

void append_section(conf_handle* h, std::unique_ptr<conf_section> section) {
    h->sections.push_back(std::move(section));
    h->changed = true;
    invalidate_constants(h);
}

int add_header(conf_handle* h, std::unique_ptr<conf_section> header) {
    conf_section* raw = header.get();
    if (!enter_in_index(h, raw)) return 0;
    append_section(h, std::move(header));
    return apply_header_rows(h, raw);
}

void build_constant_index(conf_handle* h) {
    h->const_index.clear();
    for (const auto& section : h->sections) {
        if (section->constant == -1) continue;
        for (const auto& field : section->fields) {
            int32_t c = field->constant;
            if (c == -1) continue;
            if (section->low != -1 && section->high != -1 &&
                (c < section->low || c > section->high))
                continue;
            h->const_index.emplace(c, field.get());
        }
    }
    h->const_index_valid = true;
}

// Fills a field that a table row creates.
int fill_from_row(conf_field* field, const cf_key_def& row) {
    field->constant = row.constant;
    field->flags = row.flags;
    field->key_phrase = copy_text(row.key_phrase);
    field->type = row.type;
    field->default_number = row.default_number;
    switch (row.type) {
        case CF_TYPE_STRING:
            field->text = copy_text(row.default_text);
            field->default_text = copy_text(row.default_text);
            return 1;
        case CF_TYPE_INT:
        case CF_TYPE_BOOL:
            field->number = row.default_number;
            return 1;
        case CF_TYPE_BIG_INT:
            field->default_text = copy_text(row.default_text);
            return get_cvbn(field, row.default_text ? row.default_text : "");
        default:  // the multi-line types
            field->set_lines(std::nullopt);
            field->numbers.reset();
            field->marker = time_marker();
            return 1;
    }
}

int type_error(const cf_key_def& row) {
    err_add_error(CONF_ERR_TYPE, row.constant, "a known constant");
    err_add_error(CONF_ERR_GENERAL, "no field type for field", row.key_name ? row.key_name : "");
    return 0;
}

int apply_section_row(conf_handle* h, const cf_key_def& row, conf_section** current) {
    const char* name = row.key_name ? row.key_name : "";
    conf_section* section = find_section_by_name(h, name);
    if (section == nullptr && !add_section(h, create_section(name), &section)) return 0;
    section->constant = row.constant;
    section->key_phrase = copy_text(row.key_phrase);
    section->changed = true;
    invalidate_constants(h);
    *current = section;
    return 1;
}

int apply_field_row(conf_handle* h, const cf_key_def& row, conf_section* section) {
    if (section == nullptr) return params("conf_set_table", "Psection");
    const char* name = row.key_name ? row.key_name : "";
    conf_field* field = find_field_by_name(section, name);
    if (field == nullptr) {
        field = create_field(h, section, name);
        if (!fill_from_row(field, row)) return 0;
        set_section_range(section, row.constant);
    }
    return update_field(h, section, field, row);
}

// Converts the raw text (and lines) of an untyped field by the row's type.
// strict: bool texts other than TRUE/FALSE fail (the section path).
int convert_untyped(conf_field* field, const cf_key_def& row, bool strict) {
    Text raw = std::move(field->text);
    field->text.reset();
    field->default_number = row.default_number;
    int32_t value = 0;
    switch (row.type) {
        case CF_TYPE_STRING:
            field->default_text = Text(row.default_text ? row.default_text : "");
            field->text = raw ? std::move(raw) : field->default_text;
            return 1;
        case CF_TYPE_INT:
            if (!raw) return field->number = row.default_number, 1;
            if (!parse_int(*raw, &value)) return value_error(field, *raw);
            return field->number = value, 1;
        case CF_TYPE_BOOL:
            if (!raw) return field->number = row.default_number, 1;
            if (!parse_bool(*raw, &value)) {
                if (strict) return value_error(field, *raw);
                value = 0;
            }
            return field->number = value, 1;
        case CF_TYPE_ML_STRING:
            if (!field->marker) field->marker = time_marker();
            return 1;
        case CF_TYPE_ML_INT:
        case CF_TYPE_ML_BOOL: {
            if (!field->marker) field->marker = time_marker();
            if (!field->lines) return 1;
            std::vector<int32_t> numbers;
            for (const auto& line : *field->lines) {
                bool ok =
                    row.type == CF_TYPE_ML_INT ? parse_int(line, &value) : parse_bool(line, &value);
                if (!ok) return strict ? value_error(field, line) : 0;
                numbers.push_back(value);
            }
            field->numbers = std::move(numbers);
            field->set_lines(std::nullopt);
            return 1;
        }
        case CF_TYPE_BIG_INT:
            field->default_text = copy_text(row.default_text);
            if (raw) return get_cvbn(field, *raw);
            return get_cvbn(field, row.default_text ? row.default_text : "");
        default:
            err_add_error(CONF_ERR_GENERAL, "illegal field type", " ");
            return 0;
    }
}

// Deciphers the raw text and lines of an untyped field flagged 2.
int decipher_raw(const char* phrase, conf_field* field) {
    if (field->text && !field->text->empty()) {
        std::string plain;
        if (!decrypt_value(phrase, field, *field->text, &plain)) return 0;
        field->text = std::move(plain);
    }
    if (!field->lines) return 1;
    std::vector<std::string> lines;
    for (const auto& line : *field->lines) {
        std::string plain;
        if (!line.empty() && !decrypt_value(phrase, field, line, &plain)) return 0;
        lines.push_back(line.empty() ? line : plain);
    }
    field->set_lines(std::move(lines));
    return 1;
}

// Types an untyped field from a row: type, flags and phrase, the stored
// text deciphered under `phrase`, then converted.
int type_from_row(conf_field* field, const cf_key_def& row, const char* phrase, bool strict) {
    if (!known_type(row.type)) {
        err_add_error(CONF_ERR_GENERAL, "illegal field type", " ");
        return 0;
    }
    field->type = row.type;
    field->flags = row.flags;
    field->key_phrase = copy_text(row.key_phrase);
    if ((field->flags & CF_FLAG_ENCRYPTED) && !decipher_raw(phrase, field)) {
        err_add_error(CONF_ERR_WRITE, field->name.c_str());
        return 0;
    }
    return convert_untyped(field, row, strict);
}

}  // namespace

// Eight bytes at a time; OR-ing 0x20 folds letters to lower case (and a few
// other bytes together, which equality then tells apart).
size_t CaseHash::operator()(std::string_view text) const {
    constexpr uint64_t kFold = 0x2020202020202020ull;
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = text.size() * kMultiplier;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        hash = (hash ^ (word | kFold)) * kMultiplier;
        hash ^= hash >> 29;
    }
    uint64_t tail = 0;
    for (size_t shift = 0; i < text.size(); ++i, shift += 8)
        tail |= uint64_t{static_cast<unsigned char>(text[i]) | 0x20u} << shift;
    hash = (hash ^ tail) * kMultiplier;
    return static_cast<size_t>(hash ^ (hash >> 32));
}

bool CaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    return equal_nocase(a, b);
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true;  // the common case: the same spelling
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

int params(const char* operation, const char* argument) {
    err_add_error(ERR_GEN_PARAMS, operation, argument);
    return 0;
}

int out_of_memory(const char* operation, int line) {
    err_add_error(ERR_GEN_MEMORY, operation, kModule, line);
    return 0;
}

bool is_header(std::string_view name) {
    return name == kHeaderName;
}

void invalidate_constants(conf_handle* h) {
    h->const_index_valid = false;
}

conf_section* find_section_by_name(conf_handle* h, std::string_view name) {
    if (h->name_index != nullptr) {
        std::string key(name);
        return static_cast<conf_section*>(cvh_find_element(h->name_index, key.c_str()));
    }
    for (const auto& section : h->sections) {
        if (equal_nocase(section->name, name)) return section.get();
    }
    return nullptr;
}

conf_field* find_field_by_name(conf_section* section, std::string_view name) {
    auto it = section->by_name.find(name);
    return it == section->by_name.end() ? nullptr : it->second;
}

conf_field* find_field_by_section(conf_section* section, int32_t constant) {
    for (const auto& field : section->fields) {
        if (field->constant == constant) return field.get();
    }
    return nullptr;
}

conf_field* find_field_by_const(conf_handle* h, int32_t constant) {
    if (!h->table_bound) {
        params("conf_find_field_by_const", "file_handle->table");
        return nullptr;
    }
    if (!h->const_index_valid) build_constant_index(h);
    auto it = h->const_index.find(constant);
    if (it != h->const_index.end()) return it->second;
    err_add_error(CONF_ERR_FIND, constant);
    return nullptr;
}

std::unique_ptr<conf_section> create_section(std::string_view name) {
    auto section = std::make_unique<conf_section>();
    section->name = std::string(name);
    return section;
}

conf_field* create_field(conf_handle* h, conf_section* section, std::string_view name) {
    auto field = std::make_unique<conf_field>();
    field->name = std::string(name);
    conf_field* raw = field.get();
    section->fields.push_back(std::move(field));
    index_field(section, raw);
    section->changed = true;
    invalidate_constants(h);
    return raw;
}

int add_section(conf_handle* h, std::unique_ptr<conf_section> section, conf_section** added) {
    conf_section* raw = section.get();
    if (is_header(raw->name)) {
        if (!add_header(h, std::move(section))) return 0;
        conf_field* version = find_field_by_name(raw, "version");
        if (version != nullptr && version->type == CF_TYPE_INT) h->version = version->number;
    } else {
        // A first section that look-up takes for the header (its name differs
        // only in case) stands in its place: another header in front of it
        // would hide it from look-up.
        bool header_like = h->name_index == nullptr && equal_nocase(raw->name, kHeaderName);
        if (h->sections.empty() && !header_like && !add_header(h, create_section(kHeaderName)))
            return 0;
        if (!enter_in_index(h, raw)) return 0;
        append_section(h, std::move(section));
    }
    if (added != nullptr) *added = raw;
    return 1;
}

void set_section_range(conf_section* section, int32_t constant) {
    section->low = section->low == -1 ? constant : std::min(section->low, constant);
    section->high = section->high == -1 ? constant : std::max(section->high, constant);
}

int update_field(conf_handle* h, conf_section* section, conf_field* field, const cf_key_def& row) {
    field->constant = row.constant;
    invalidate_constants(h);
    if (field->type != kUntyped) return 1;
    field->key_phrase = copy_text(row.key_phrase);  // the phrase in force starts with it
    // Only an enciphered field needs a phrase: the installation's default
    // is a registry read, too dear for every field of every binding.
    bool enciphered = (row.flags & CF_FLAG_ENCRYPTED) != 0;
    return type_from_row(field, row, enciphered ? phrase_in_force(h, section, field) : nullptr,
                         false);
}

int update_field_by_section(conf_handle* h, conf_section* section, const cf_key_def& row) {
    if (row.type == CF_TYPE_SECTION) {
        section->key_phrase = copy_text(row.key_phrase);
        return 1;
    }
    const char* name = row.key_name ? row.key_name : "";
    conf_field* field = find_field_by_name(section, name);
    if (field == nullptr) field = create_field(h, section, name);
    field->constant = row.constant;
    invalidate_constants(h);
    if (field->type != kUntyped) return 1;
    const char* phrase = (row.flags & CF_FLAG_ENCRYPTED) == 0 ? nullptr
                         : row.key_phrase                     ? row.key_phrase
                                                              : default_key_phrase();
    return type_from_row(field, row, phrase, true);
}

void remove_field(conf_handle* h, conf_section* section, conf_field* field) {
    auto it = section->by_name.find(std::string_view(field->name));
    bool indexed = it != section->by_name.end() && it->second == field;
    if (indexed) section->by_name.erase(it);
    std::string name = field->name;
    for (auto f = section->fields.begin(); f != section->fields.end(); ++f) {
        if (f->get() == field) {
            section->fields.erase(f);
            break;
        }
    }
    if (indexed) {  // a later field of the same name becomes the first
        for (const auto& other : section->fields) {
            if (equal_nocase(other->name, name)) {
                index_field(section, other.get());
                break;
            }
        }
    }
    invalidate_constants(h);
}

int get_cvbn(conf_field* field, std::string_view digits) {
    for (char c : digits) {
        if (c < '0' || c > '9') return params("conf_get_cvbn", "string");
    }
    if (!field->big) field->big = std::make_unique<cvbn>();
    if (digits.empty()) return cvbn_set32(field->big.get(), 0);
    std::string text(digits);
    if (!cvbn_fromasc(field->big.get(), text.c_str())) return params("conf_get_cvbn", "string");
    return 1;
}

std::string cvbn_text(const cvbn& value) {
    char buffer[CVBN_TEXT_SIZE];
    cvbn_toasc(&value, buffer);
    return buffer;
}

}  // namespace vx::conf

void conf_field::set_lines(std::optional<std::vector<std::string>> value) {
    lines = std::move(value);
    line_view.clear();
    if (!lines) return;
    line_view.reserve(lines->size() + 1);
    for (auto& line : *lines) line_view.push_back(line.data());
    line_view.push_back(nullptr);
}

using namespace vx::conf;

namespace {

void drop_sections(conf_handle* h) {
    if (h->name_index != nullptr) {
        for (const auto& section : h->sections)
            cvh_remove_from_table(h->name_index, section->name.c_str());
    }
    h->sections.clear();
    invalidate_constants(h);
}

int set_flag(conf_handle* h, const char* operation, bool conf_handle::*member, int flag) {
    if (h == nullptr) return params(operation, "handle");
    h->*member = flag != 0;
    return 1;
}

}  // namespace

int conf_allocate_handle(conf_handle** handle) {
    return conf_allocate_handle_use_cs(handle, 0);
}

int conf_allocate_handle_use_cs(conf_handle** handle, int use_cs) {
    if (handle == nullptr) return params("conf_allocate_handle", "handle");
    auto* h = new (std::nothrow) conf_handle();
    if (h == nullptr) return out_of_memory("conf_allocate_handle", __LINE__);
    if (use_cs == 1) {
        h->use_cs = true;
        cs_initialize_critical_section(&h->cs);
    }
    *handle = h;
    return 1;
}

int conf_init_handle(conf_handle* h) {
    if (h == nullptr) return params("conf_init_handle", "handle");
    drop_sections(h);
    h->file_name.reset();
    h->changed = h->table_bound = false;
    h->key_phrase.reset();
    h->write_with_temp = h->use_lock_file = h->flush_data_only = false;
    h->only_table_on_read = h->only_table_on_write = false;
    h->write_xml = h->writing_for_conf_write = false;
    h->xml_root.reset();
    h->xml_prefix.reset();
    h->xml_suffix.reset();
    h->xml_header = true;
    h->version = -1;
    return 1;
}

int conf_clean_handle(conf_handle* h) {
    if (h == nullptr) return params("conf_clean_handle", "handle");
    drop_sections(h);
    if (h->name_index != nullptr) cvh_free_hash_table(h->name_index);
    h->name_index = nullptr;
    h->const_index.clear();
    return conf_init_handle(h);
}

int conf_free_handle(conf_handle** handle) {
    if (handle == nullptr || *handle == nullptr) return 1;
    conf_handle* h = *handle;
    conf_clean_handle(h);
    if (h->use_cs) cs_delete_critical_section(&h->cs);
    delete h;
    *handle = nullptr;
    return 1;
}

int conf_set_table(conf_handle* h, const cf_key_def* rows, int count) {
    if (h == nullptr) return params("conf_set_table", "handle");
    if (rows == nullptr && count > 0) return params("conf_set_table", "key_table");
    return guarded("conf_set_table", __LINE__, [&] {
        conf_section* current = nullptr;
        for (int i = 0; i < count; ++i) {
            const cf_key_def& row = rows[i];
            int ok = row.type == CF_TYPE_SECTION ? apply_section_row(h, row, &current)
                     : known_type(row.type)      ? apply_field_row(h, row, current)
                                                 : type_error(row);
            if (!ok) return 0;
        }
        h->table_bound = true;
        return 1;
    });
}

int conf_set_section(conf_handle* h, const char* section_name, const cf_key_def* rows, int count) {
    if (h == nullptr) return params("conf_set_section", "handle");
    if (section_name == nullptr) return params("conf_set_section", "section_name");
    if (rows == nullptr && count > 0) return params("conf_set_section", "key_table");
    return guarded("conf_set_section", __LINE__, [&] {
        conf_section* section = find_section_by_name(h, section_name);
        if (section == nullptr && !add_section(h, create_section(section_name), &section)) return 0;
        for (int i = 0; i < count; ++i) {
            if (!update_field_by_section(h, section, rows[i])) return 0;
        }
        return 1;
    });
}

int conf_set_sections_by_prefix(conf_handle* h, const char* prefix, const cf_key_def* rows,
                                int count, int* matched) {
    if (h == nullptr) return params("conf_set_sections_by_prefix", "handle");
    if (prefix == nullptr) return params("conf_set_sections_by_prefix", "prefix");
    std::string_view wanted(prefix);
    std::vector<std::string> names;
    for (const auto& section : h->sections) {
        if (is_header(section->name) || section->name.size() < wanted.size()) continue;
        if (equal_nocase(std::string_view(section->name).substr(0, wanted.size()), wanted))
            names.push_back(section->name);
    }
    int done = 0;
    for (const auto& name : names) {
        if (!conf_set_section(h, name.c_str(), rows, count)) return 0;
        ++done;
    }
    if (matched != nullptr) *matched = done;
    return 1;
}

int conf_add_field_to_section(conf_handle* h, const char* section_name, const cf_key_def* row) {
    if (h == nullptr) return params("conf_add_field_to_section", "handle");
    if (section_name == nullptr) return params("conf_add_field_to_section", "section_name");
    if (row == nullptr) return params("conf_add_field_to_section", "key_table");
    if (row->type == CF_TYPE_SECTION) return 1;
    return guarded("conf_add_field_to_section", __LINE__, [&] {
        conf_section* section = find_section_by_name(h, section_name);
        if (section == nullptr) return 0;
        const char* name = row->key_name ? row->key_name : "";
        if (find_field_by_name(section, name) != nullptr) return 1;
        if (!known_type(row->type)) return type_error(*row);
        conf_field* field = create_field(h, section, name);
        if (!fill_from_row(field, *row)) return 0;
        set_section_range(section, row->constant);
        return 1;
    });
}

int conf_use_hash_table(conf_handle* h, int on, int rows) {
    if (h == nullptr) return params("conf_use_hash_table", "handle");
    if (!on) {
        if (h->name_index != nullptr) cvh_free_hash_table(h->name_index);
        h->name_index = nullptr;
        return 1;
    }
    if (h->name_index != nullptr) return 1;
    h->name_index = cvh_allocate_hash_table(rows > 0 ? rows : 1);
    return h->name_index != nullptr;
}

int conf_set_lock_use_on_handle(conf_handle* h, int flag) {
    return set_flag(h, "conf_set_lock_use_on_handle", &conf_handle::use_lock_file, flag);
}

int conf_use_only_table_on_read(conf_handle* h, int flag) {
    return set_flag(h, "conf_use_only_table_on_read", &conf_handle::only_table_on_read, flag);
}

int conf_use_only_table_on_write(conf_handle* h, int flag) {
    return set_flag(h, "conf_use_only_table_on_write", &conf_handle::only_table_on_write, flag);
}

int conf_use_check_read_write_access(conf_handle* h, int flag) {
    return set_flag(h, "conf_use_check_read_write_access", &conf_handle::check_access, flag);
}

int conf_is_check_read_write_access(conf_handle* h, int* flag) {
    if (h == nullptr) return params("conf_is_check_read_write_access", "handle");
    if (flag == nullptr) return params("conf_is_check_read_write_access", "flag");
    *flag = h->check_access ? 1 : 0;
    return 1;
}

int conf_set_test_mode(conf_handle* h, int mode) {
    if (h == nullptr) return params("conf_set_test_mode", "handle");
    h->test_mode = mode;
    return 1;
}

int conf_get_field_index_by_const(const cf_key_def* rows, int count, int32_t constant, int* index) {
    if (rows == nullptr) return params("conf_get_field_index_by_const", "key_table");
    if (index == nullptr) return params("conf_get_field_index_by_const", "index");
    for (int i = 0; i < count; ++i) {
        if (rows[i].constant == constant) {
            *index = i;
            return 1;
        }
    }
    err_add_error(CONF_ERR_FIND, constant);
    return 0;
}

const char* conf_get_field_name(const cf_key_def* rows, int count, int32_t constant) {
    if (rows == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (rows[i].constant == constant) return rows[i].key_name;
    }
    return nullptr;
}

int conf_dump_section(conf_handle* h, const char* section_name, const char* label) {
    if (h == nullptr) return params("conf_dump_section", "handle");
    if (section_name == nullptr) return params("conf_dump_section", "section_name");
    conf_section* section = find_section_by_name(h, section_name);
    if (section == nullptr) return 0;
    vx_trace(DBG_BIT_CONFIG, "%s: section <%s>\n", label ? label : "", section->name.c_str());
    for (const auto& field : section->fields) {
        vx_trace(DBG_BIT_CONFIG, "  field <%s> type %d const %d\n", field->name.c_str(),
                 field->type, field->constant);
    }
    return 1;
}
