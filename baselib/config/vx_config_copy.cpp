// Copies between handles, conversion tables, reduced tables and differences.
#include <cstdlib>
#include <functional>

#include "trace.h"
#include "vx_config_internal.h"

using namespace vx::conf;

namespace {

int copy_failed(int32_t from, int32_t to) {
    err_add_error(CONF_ERR_COPYCST, from, to);
    return 0;
}

int copy_big(conf_handle* from, int32_t fc, conf_handle* to, int32_t tc) {
    cvbn value{};
    cvbn* pointer = &value;
    return conf_get_big_int_field_by_const(from, fc, &pointer) &&
           conf_set_big_int_field_by_const(to, tc, &value);
}

int copy_field_by_const(conf_handle* from, int32_t fc, conf_handle* to, int32_t tc, int32_t type) {
    char* text = nullptr;
    char** list = nullptr;
    int32_t number = 0;
    int32_t* array = nullptr;
    int32_t count = 0;
    int ok = 0;
    switch (type) {
        case CF_TYPE_STRING:
            ok = conf_get_string_field_by_const(from, fc, &text) &&
                 conf_set_string_field_by_const(to, tc, text);
            break;
        case CF_TYPE_INT:
            ok = conf_get_int_field_by_const(from, fc, &number) &&
                 conf_set_int_field_by_const(to, tc, number);
            break;
        case CF_TYPE_BOOL:
            ok = conf_get_bool_field_by_const(from, fc, &number) &&
                 conf_set_bool_field_by_const(to, tc, number);
            break;
        case CF_TYPE_BIG_INT:
            return copy_big(from, fc, to, tc);
        case CF_TYPE_ML_STRING:
            ok = conf_get_ml_string_field_by_const(from, fc, &list) &&
                 conf_set_ml_string_field_by_const(to, tc, list, nullptr);
            break;
        case CF_TYPE_ML_INT:
            ok = conf_get_ml_int_field_by_const(from, fc, &array, &count) &&
                 conf_set_ml_int_field_by_const(to, tc, array, count, nullptr);
            break;
        case CF_TYPE_ML_BOOL:
            ok = conf_get_ml_bool_field_by_const(from, fc, &array, &count) &&
                 conf_set_ml_bool_field_by_const(to, tc, array, count, nullptr);
            break;
        default:
            err_add_error(CONF_ERR_TYPE, fc, "unknown");
            err_add_error(CONF_ERR_GENERAL, "no such field type", "");
            break;
    }
    return ok ? 1 : copy_failed(fc, tc);
}

// Sets a field of the target as the source field holds it (markers kept).
int set_like(conf_handle* to, const char* section, int32_t constant, conf_field* field) {
    const char* marker = field->marker ? field->marker->c_str() : nullptr;
    int32_t* array = field->numbers ? field->numbers->data() : nullptr;
    int32_t count = field->numbers ? static_cast<int32_t>(field->numbers->size()) : 0;
    switch (field->type) {
        case CF_TYPE_STRING:
            return section
                       ? conf_set_string_field_by_section(
                             to, section, constant, field->text ? field->text->c_str() : nullptr)
                       : conf_set_string_field_by_const(
                             to, constant, field->text ? field->text->c_str() : nullptr);
        case CF_TYPE_INT:
            return section ? conf_set_int_field_by_section(to, section, constant, field->number)
                           : conf_set_int_field_by_const(to, constant, field->number);
        case CF_TYPE_BOOL:
            return section ? conf_set_bool_field_by_section(to, section, constant, field->number)
                           : conf_set_bool_field_by_const(to, constant, field->number);
        case CF_TYPE_BIG_INT: {
            cvbn zero{};
            const cvbn* value = field->big ? field->big.get() : &zero;
            return section ? conf_set_big_int_field_by_section(to, section, constant, value)
                           : conf_set_big_int_field_by_const(to, constant, value);
        }
        case CF_TYPE_ML_STRING:
            return section ? conf_set_ml_string_field_by_section(to, constant, field->list(),
                                                                 marker, section)
                           : conf_set_ml_string_field_by_const(to, constant, field->list(), marker);
        case CF_TYPE_ML_INT:
            return section ? conf_set_ml_int_field_by_section(to, constant, array, count, marker,
                                                              section)
                           : conf_set_ml_int_field_by_const(to, constant, array, count, marker);
        case CF_TYPE_ML_BOOL:
            return section ? conf_set_ml_bool_field_by_section(to, constant, array, count, marker,
                                                               section)
                           : conf_set_ml_bool_field_by_const(to, constant, array, count, marker);
        default:
            return 0;
    }
}

int copy_sections(conf_handle* from, conf_handle* to, const cf_key_def* rows, int count) {
    HandleLock lock(from);
    for (int i = 0; i < count; ++i) {
        if (rows[i].type != CF_TYPE_SECTION || rows[i].key_name == nullptr) continue;
        conf_section* section = find_section_by_name(from, rows[i].key_name);
        if (section == nullptr || section->fields.empty()) return 0;
        for (const auto& field : section->fields) {
            if (field->constant == -1 || field->type == kUntyped) continue;
            set_like(to, section->name.c_str(), field->constant, field.get());  // failures pass
        }
    }
    return 1;
}

bool selected_constant(int32_t constant, const int32_t* constants, int count) {
    for (int i = 0; i < count; ++i) {
        if (constants[i] == constant) return true;
    }
    return false;
}

int convert_failed(const char* second) {
    err_add_error(CONF_ERR_GENERAL, "Failed to convert between the configuration tables", second);
    return 0;
}

// The pair of a key: the hinted index first, then the pairs after it, then
// those before it. Returns the index, or -1.
int find_converted_field(const cf_key_conversion* pairs, int pair_count, int32_t key, int hint,
                         bool forward) {
    if (pairs == nullptr || pair_count <= 0) {
        params("conf_find_converted_field", pairs == nullptr ? "convert_table" : "handle");
        err_add_error(CONF_ERR_CONVTABL);
        return -1;
    }
    std::string key_text = std::to_string(key);
    if (hint < 0 || hint >= pair_count) {
        err_add_error(CONF_ERR_NOTFOUND, key_text.c_str());
        params("conf_find_converted_field", "table_index");
        return -1;
    }
    auto matches = [&](const cf_key_conversion& pair) {
        return forward ? pair.interface_constant == key && pair.file_constant != -1
                       : pair.file_constant == key && pair.interface_constant != -1;
    };
    for (int i = hint; i < pair_count; ++i) {
        if (matches(pairs[i])) return i;
    }
    for (int i = 0; i < hint; ++i) {
        if (matches(pairs[i])) return i;
    }
    err_add_error(CONF_ERR_NOTFOUND, key_text.c_str());
    return -1;
}

int find_offset(const cf_key_conversion* pairs, int pair_count, int32_t* offset) {
    for (int i = 0; i < pair_count; ++i) {
        if (pairs[i].interface_constant == -1) continue;
        *offset = pairs[i].interface_constant - i;
        if (*offset != -1) return 1;
        break;
    }
    err_add_error(CONF_ERR_GENERAL, "Failed to convert between the configuration tables.",
                  "internal: a corrupted conversion table - param: offset.");
    return 0;
}

const char* row_name(const cf_key_def& row) {
    return row.key_name ? row.key_name : "*NULL*";
}

int convert_rows(conf_handle* from, conf_handle* to, const cf_key_def* rows, int count,
                 const cf_key_conversion* pairs, int pair_count, bool forward) {
    int32_t offset = 0;
    if (forward && !find_offset(pairs, pair_count, &offset)) return 0;
    for (int i = 0; i < count; ++i) {
        const cf_key_def& row = rows[i];
        if (row.type == CF_TYPE_SECTION) continue;
        int hint = forward ? row.constant - offset : 0;
        int index = find_converted_field(pairs, pair_count, row.constant, hint, forward);
        if (index < 0) {
            if (!forward) continue;  // the target keeps its default
            convert_failed("");
            err_add_error(CONF_ERR_FIND_NAME, row_name(row));
            return 0;
        }
        int32_t source = forward ? pairs[index].file_constant : pairs[index].interface_constant;
        if (!copy_field_by_const(from, source, to, row.constant, row.type)) {
            err_add_error(
                CONF_ERR_GENERAL,
                "Failed to copy between the configuration tables. Field name: ", row_name(row));
            return 0;
        }
    }
    return 1;
}

bool lists_differ(char** a, char** b) {
    for (size_t i = 0;; ++i) {
        const char* x = a ? a[i] : nullptr;
        const char* y = b ? b[i] : nullptr;
        if (x == nullptr || y == nullptr) return x != y;
        if (std::strcmp(x, y) != 0) return true;
    }
}

bool numbers_differ(const conf_field& a, const conf_field& b) {
    if (a.numbers.has_value() != b.numbers.has_value()) return true;
    return a.numbers && *a.numbers != *b.numbers;
}

bool fields_differ(conf_field& a, conf_field& b) {
    switch (a.type) {
        case CF_TYPE_STRING:
            return a.text != b.text;
        case CF_TYPE_INT:
        case CF_TYPE_BOOL:
            return a.number != b.number;
        case CF_TYPE_ML_STRING:
            return lists_differ(a.list(), b.list());
        case CF_TYPE_ML_INT:
        case CF_TYPE_ML_BOOL:
            return numbers_differ(a, b);
        case CF_TYPE_BIG_INT:
            if (!a.big || !b.big) return (a.big == nullptr) != (b.big == nullptr);
            return a.big->low != b.big->low || a.big->high != b.big->high;
        default:
            return false;
    }
}

std::string shown_value(conf_field& field, const char* mask) {
    if (field.flags & CF_FLAG_ENCRYPTED) return mask;
    switch (field.type) {
        case CF_TYPE_STRING:
            return field.text ? *field.text : "(null)";
        case CF_TYPE_INT:
        case CF_TYPE_BOOL:
            return std::to_string(field.number);
        case CF_TYPE_BIG_INT:
            return field.big ? cvbn_text(*field.big) : "(null)";
        default:
            return "(multi-line)";
    }
}

int compare_row(conf_handle* first, conf_handle* second, const cf_key_def& row, int* flag) {
    conf_field* a = find_field_by_const(first, row.constant);
    conf_field* b = a ? find_field_by_const(second, row.constant) : nullptr;
    if (a == nullptr || b == nullptr) {
        err_add_error(CONF_ERR_FIND_NAME, row_name(row));
        err_add_error(CONF_ERR_FIND, row.constant);
        return 0;
    }
    if (a->type != b->type) {
        err_add_error(CONF_ERR_COMP, a->name.c_str(), b->name.c_str());
        return 0;
    }
    if (!fields_differ(*a, *b)) return 1;
    *flag = 1;
    vx_trace(DBG_BIT_CONFIG, "field <%s> differs: <%s> <%s>\n", a->name.c_str(),
             shown_value(*a, "***password1****").c_str(),
             shown_value(*b, "***password2****").c_str());
    return 1;
}

}  // namespace

int conf_copy_string_field_by_const(conf_handle* f, int32_t fc, conf_handle* t, int32_t tc) {
    return copy_field_by_const(f, fc, t, tc, CF_TYPE_STRING);
}
int conf_copy_int_field_by_const(conf_handle* f, int32_t fc, conf_handle* t, int32_t tc) {
    return copy_field_by_const(f, fc, t, tc, CF_TYPE_INT);
}
int conf_copy_bool_field_by_const(conf_handle* f, int32_t fc, conf_handle* t, int32_t tc) {
    return copy_field_by_const(f, fc, t, tc, CF_TYPE_BOOL);
}
int conf_copy_big_int_field_by_const(conf_handle* f, int32_t fc, conf_handle* t, int32_t tc) {
    return copy_field_by_const(f, fc, t, tc, CF_TYPE_BIG_INT);
}
int conf_copy_ml_string_field_by_const(conf_handle* f, int32_t fc, conf_handle* t, int32_t tc) {
    return copy_field_by_const(f, fc, t, tc, CF_TYPE_ML_STRING);
}
int conf_copy_ml_int_field_by_const(conf_handle* f, int32_t fc, conf_handle* t, int32_t tc) {
    return copy_field_by_const(f, fc, t, tc, CF_TYPE_ML_INT);
}
int conf_copy_ml_bool_field_by_const(conf_handle* f, int32_t fc, conf_handle* t, int32_t tc) {
    return copy_field_by_const(f, fc, t, tc, CF_TYPE_ML_BOOL);
}

int conf_copy_handle_by_table(conf_handle* from, conf_handle* to, const cf_key_def* rows,
                              int count) {
    if (from == nullptr) return params("conf_copy_handle_by_table", "from_cf");
    if (!conf_set_table(to, rows, count)) return 0;
    return guarded("conf_copy_handle_by_table", __LINE__,
                   [&] { return copy_sections(from, to, rows, count); });
}

int conf_copy_handle_by_table_by_fields(conf_handle* from, conf_handle* to, const cf_key_def* rows,
                                        int count, const int* selected) {
    if (from == nullptr || to == nullptr)
        return params("conf_copy_handle_by_table", "from_cf or to_cf");
    if (rows == nullptr) return params("conf_copy_handle_by_table", "keytable");
    if (selected == nullptr) return params("conf_copy_handle_by_table", "specific_entries");
    return guarded("conf_copy_handle_by_table_by_fields", __LINE__, [&] {
        HandleLock lock(from);
        for (int i = 0; i < count; ++i) {
            if (rows[i].type == CF_TYPE_SECTION || !selected[i]) continue;
            conf_field* field = find_field_by_const(from, rows[i].constant);
            if (field == nullptr || !set_like(to, nullptr, rows[i].constant, field)) return 0;
        }
        return 1;
    });
}

int conf_create_dynamic_table(const cf_key_def* rows, int count, cf_key_def* out,
                              const int32_t* constants, int constant_count) {
    if (rows == nullptr || out == nullptr) return params("conf_create_dynamic_table", "key_table");
    if (constants == nullptr && constant_count > 0)
        return params("conf_create_dynamic_table", "constants");
    if (count <= 0 || rows[0].type != CF_TYPE_SECTION)
        return params("conf_create_dynamic_table", "key_table");
    int written = 0;
    int section = -1;
    bool section_written = false;
    for (int i = 0; i < count; ++i) {
        if (rows[i].type == CF_TYPE_SECTION) {
            section = i;
            section_written = false;
            continue;
        }
        if (!selected_constant(rows[i].constant, constants, constant_count)) continue;
        if (!section_written) out[written++] = rows[section];
        section_written = true;
        out[written++] = rows[i];
    }
    return written;
}

int conf_copy_handle_consts_table_by_conversion_table(conf_handle* from, conf_handle* to,
                                                      const cf_key_def* rows, int count,
                                                      const cf_key_conversion* pairs,
                                                      int pair_count, const int32_t* constants,
                                                      int constant_count, int forward) {
    const char* missing = from == nullptr                   ? "from_cf"
                          : to == nullptr                   ? "to_handle"
                          : (rows == nullptr || count <= 0) ? "table_of_to_handle"
                                                            : nullptr;
    if (missing != nullptr) {
        params("conf_copy_handle_consts_table_by_conversion_table", missing);
        return convert_failed("");
    }
    return guarded("conf_copy_handle_consts_table_by_conversion_table", __LINE__, [&] {
        std::vector<cf_key_def> reduced;
        if (constant_count > 0) {
            reduced.resize(count);
            int rows_made =
                conf_create_dynamic_table(rows, count, reduced.data(), constants, constant_count);
            if (rows_made <= 0)
                return convert_failed("Failed to create a dynamic configuration table");
            reduced.resize(rows_made);
            if (!conf_set_table(to, reduced.data(), rows_made)) return convert_failed("");
            rows = reduced.data();
            count = rows_made;
        }
        if (pairs == nullptr || pair_count <= 0) {
            if (conf_copy_handle_by_table(from, to, rows, count)) return 1;
            err_add_error(CONF_ERR_GENERAL, "Failed to copy between the configuration tables.", "");
            return 0;
        }
        return convert_rows(from, to, rows, count, pairs, pair_count, forward == 1);
    });
}

int conf_get_deferent_fields(conf_handle* first, conf_handle* second, const cf_key_def* rows,
                             int count, int** flags, int* any) {
    if (first == nullptr || second == nullptr)
        return params("conf_get_deferent_fields", "from_cf or to_cf");
    if (rows == nullptr || count < 0) return params("conf_copy_handle_by_table", "keytable");
    if (flags == nullptr || any == nullptr) return params("conf_get_deferent_fields", "flags");
    *any = 0;
    *flags = static_cast<int*>(std::calloc(count > 0 ? count : 1, sizeof(int)));
    if (*flags == nullptr) return out_of_memory("conf_get_deferent_fields", __LINE__);
    int ok = guarded("conf_get_deferent_fields", __LINE__, [&] {
        // Both handles are held, always in the same order, so two threads
        // comparing them either way round cannot deadlock.
        bool in_order = std::less<conf_handle*>()(first, second);
        HandleLock lock_low(in_order ? first : second);
        HandleLock lock_high(in_order ? second : first);
        for (int i = 0; i < count; ++i) {
            if (rows[i].type == CF_TYPE_SECTION) continue;
            if (!compare_row(first, second, rows[i], &(*flags)[i])) return 0;
            if ((*flags)[i]) *any = 1;
        }
        return 1;
    });
    if (!ok) std::free(*flags), *flags = nullptr;
    return ok;
}
