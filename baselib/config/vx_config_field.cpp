// Typed field access: getters and setters in three address modes.
#include <charconv>
#include <cstdlib>
#include <ctime>

#include "baselib/des.h"
#include "baselib/str_utils.h"
#include "baselib/string_lists.h"
#include "trace.h"
#include "vx_config_internal.h"

namespace vx::conf {

namespace {

enum class Mode { kConst, kSection, kName };

struct Address {
    const char* operation;
    Mode mode;
    const char* section;
    int32_t constant;
    const char* name;
};

Address by_const(const char* op, int32_t c) {
    return {op, Mode::kConst, nullptr, c, nullptr};
}
Address by_section(const char* op, const char* s, int32_t c) {
    return {op, Mode::kSection, s, c, nullptr};
}
Address by_name(const char* op, const char* s, const char* n) {
    return {op, Mode::kName, s, -1, n};
}

const char* type_word(int32_t type) {
    switch (type) {
        case CF_TYPE_INT:
            return "int";
        case CF_TYPE_BOOL:
            return "bool";
        case CF_TYPE_STRING:
            return "text";
        case CF_TYPE_BIG_INT:
            return "big_int";
        case CF_TYPE_ML_INT:
            return "ml_int";
        case CF_TYPE_ML_BOOL:
            return "ml_bool";
        default:
            return "ml_text";
    }
}

bool is_scalar(int32_t type) {
    return type == CF_TYPE_STRING || type == CF_TYPE_INT || type == CF_TYPE_BOOL ||
           type == CF_TYPE_BIG_INT;
}

int check_address(conf_handle* h, const Address& a) {
    if (h == nullptr) return params(a.operation, "handle");
    if (a.mode != Mode::kConst && a.section == nullptr) return params(a.operation, "section_name");
    if (a.mode == Mode::kName && a.name == nullptr) return params(a.operation, "field_name");
    return 1;
}

conf_field* locate(conf_handle* h, const Address& a) {
    if (a.mode == Mode::kConst) return find_field_by_const(h, a.constant);
    conf_section* section = find_section_by_name(h, a.section);
    if (section == nullptr) return nullptr;
    if (a.mode == Mode::kSection) return find_field_by_section(section, a.constant);
    return find_field_by_name(section, a.name);
}

std::string label(const conf_field* field) {
    return field->name.empty() ? std::to_string(field->constant) : field->name;
}

int denied(const conf_field* field, int first_code) {
    std::string name = label(field);
    err_add_error(first_code, name.c_str());
    err_add_error(CONF_ERR_ACCESS, name.c_str());
    return 0;
}

int type_mismatch(const Address& a, int32_t type) {
    err_add_error(CONF_ERR_TYPE, a.mode == Mode::kName ? -1 : a.constant, type_word(type));
    return 0;
}

// Finds the field for a getter and checks access, typing and type.
conf_field* readable(conf_handle* h, const Address& a, int32_t type) {
    conf_field* field = locate(h, a);
    if (field == nullptr) return nullptr;
    if (h->check_access && (field->flags & CF_FLAG_NO_READ))
        return denied(field, CONF_ERR_READ), nullptr;
    if (field->type == kUntyped &&
        (type == CF_TYPE_INT || type == CF_TYPE_BOOL || type == CF_TYPE_STRING)) {
        if (!type_untyped(field, type)) return nullptr;
    }
    if (field->type != type || !field->deciphered) return type_mismatch(a, type), nullptr;
    return field;
}

// Finds the field for a setter and checks access and type.
conf_field* writable(conf_handle* h, const Address& a, int32_t type) {
    conf_field* field = locate(h, a);
    if (field == nullptr) return nullptr;
    if (h->check_access && (field->flags & CF_FLAG_NO_WRITE))
        return denied(field, CONF_ERR_WRITE), nullptr;
    if (field->type == kUntyped && is_scalar(type)) {
        field->type = type;
        field->text.reset();
    }
    if (field->type != type) return type_mismatch(a, type), nullptr;
    return field;
}

void mark_set(conf_handle* h, conf_field* field) {
    h->changed = true;
    field->changed = true;
    field->deciphered = true;
}

template <typename Body>
int access(conf_handle* h, const Address& a, Body&& body) {
    if (!check_address(h, a)) return 0;
    HandleLock lock(h);
    return guarded(a.operation, __LINE__, body);
}

int get_number(conf_handle* h, const Address& a, int32_t type, int32_t* value) {
    if (value == nullptr) return params(a.operation, "value");
    return access(h, a, [&] {
        conf_field* field = readable(h, a, type);
        if (field == nullptr) return 0;
        *value = field->number;
        return 1;
    });
}

int get_string(conf_handle* h, const Address& a, char** value) {
    if (value == nullptr) return params(a.operation, "value");
    return access(h, a, [&] {
        conf_field* field = readable(h, a, CF_TYPE_STRING);
        if (field == nullptr) return 0;
        *value = field->text ? field->text->data() : nullptr;
        return 1;
    });
}

// The text copied while the handle's critical section is held, so that a
// setter on another thread cannot free it under the caller.
int get_string_copy(conf_handle* h, const Address& a, char** copy) {
    if (copy == nullptr) return params(a.operation, "value");
    *copy = nullptr;
    return access(h, a, [&] {
        conf_field* field = readable(h, a, CF_TYPE_STRING);
        if (field == nullptr) return 0;
        if (!field->text) return 1;
        *copy = static_cast<char*>(std::malloc(field->text->size() + 1));
        if (*copy == nullptr) return out_of_memory(a.operation, __LINE__);
        std::memcpy(*copy, field->text->c_str(), field->text->size() + 1);
        return 1;
    });
}

int get_big(conf_handle* h, const Address& a, cvbn** value) {
    if (value == nullptr) return params("conf_get_big_int_field_intern", "value");
    return access(h, a, [&] {
        conf_field* field = readable(h, a, CF_TYPE_BIG_INT);
        if (field == nullptr) return 0;
        if (*value == nullptr && (*value = cvbn_allocate_handle()) == nullptr) return 0;
        cvbn zero{};
        cvbn_copy(*value, field->big ? field->big.get() : &zero);
        return 1;
    });
}

int get_ml_numbers(conf_handle* h, const Address& a, int32_t type, int32_t** array,
                   int32_t* count) {
    if (array == nullptr || count == nullptr) return params(a.operation, "value");
    return access(h, a, [&] {
        conf_field* field = readable(h, a, type);
        if (field == nullptr) return 0;
        *array = field->numbers ? field->numbers->data() : nullptr;
        *count = field->numbers ? static_cast<int32_t>(field->numbers->size()) : 0;
        return 1;
    });
}

int get_ml_strings(conf_handle* h, const Address& a, char*** list) {
    if (list == nullptr) return params(a.operation, "value");
    return access(h, a, [&] {
        conf_field* field = readable(h, a, CF_TYPE_ML_STRING);
        if (field == nullptr) return 0;
        *list = field->list();
        return 1;
    });
}

int set_number(conf_handle* h, const Address& a, int32_t type, int32_t value) {
    return access(h, a, [&] {
        conf_field* field = writable(h, a, type);
        if (field == nullptr) return 0;
        if (type == CF_TYPE_BOOL && value != 0 && value != 1)
            return value_error(field, std::to_string(value));
        field->number = value;
        mark_set(h, field);
        return 1;
    });
}

int set_string(conf_handle* h, const Address& a, const char* value) {
    return access(h, a, [&] {
        conf_field* field = writable(h, a, CF_TYPE_STRING);
        if (field == nullptr) return 0;
        field->text = copy_text(value);
        mark_set(h, field);
        return 1;
    });
}

int set_big(conf_handle* h, const Address& a, const cvbn* value) {
    if (value == nullptr) return params("conf_set_big_int_field_intern", "value");
    return access(h, a, [&] {
        conf_field* field = writable(h, a, CF_TYPE_BIG_INT);
        if (field == nullptr) return 0;
        if (!field->big) field->big = std::make_unique<cvbn>();
        cvbn_copy(field->big.get(), value);
        mark_set(h, field);
        return 1;
    });
}

// A marker that the reader can find again: an empty one would lose the block.
Text marker_or_time(const char* marker) {
    return marker != nullptr && marker[0] != '\0' ? Text(marker) : Text(time_marker());
}

int set_ml_numbers(conf_handle* h, const Address& a, int32_t type, const int32_t* array,
                   int32_t count, const char* marker) {
    if ((array == nullptr && count > 0) || count < 0) return params(a.operation, "array");
    return access(h, a, [&] {
        conf_field* field = writable(h, a, type);
        if (field == nullptr) return 0;
        // The array may be the field's own (a copy within one handle):
        // it is copied before the old value goes.
        std::vector<int32_t> numbers(array, array + (array ? count : 0));
        field->marker = marker_or_time(marker);
        field->numbers.reset();
        for (int32_t n : numbers) {
            if (type == CF_TYPE_ML_BOOL && n != 0 && n != 1)
                return value_error(field, std::to_string(n));
        }
        if (array != nullptr) field->numbers = std::move(numbers);
        mark_set(h, field);
        return 1;
    });
}

int set_ml_strings(conf_handle* h, const Address& a, char* const* list, const char* marker) {
    return access(h, a, [&] {
        conf_field* field = writable(h, a, CF_TYPE_ML_STRING);
        if (field == nullptr) return 0;
        Text new_marker = marker_or_time(marker);
        std::optional<std::vector<std::string>> lines;
        if (list != nullptr) {
            lines.emplace();
            for (char* const* item = list; *item != nullptr; ++item) lines->emplace_back(*item);
        }
        field->marker = std::move(new_marker);
        field->set_lines(std::move(lines));
        mark_set(h, field);
        return 1;
    });
}

int get_joined(conf_handle* h, const Address& a, char** text, const char* separator) {
    if (text == nullptr) return params(a.operation, "value");
    if (separator == nullptr) return params(a.operation, "separator");
    // Joined under the handle's critical section: the lines are the field's
    // own, and a setter on another thread would free them under the join.
    return access(h, a, [&] {
        conf_field* field = readable(h, a, CF_TYPE_ML_STRING);
        if (field == nullptr) return 0;
        return str_convert_list_to_string_with_sep(field->list(), separator, text);
    });
}

int set_split(conf_handle* h, const Address& a, const char* text, const char* marker,
              char separator) {
    ml_list list = nullptr;
    if (!str_convert_string_to_list_with_sep(text, separator, &list)) {
        vx_trace(DBG_BIT_CONFIG, "Failed in str_convert_string_to_list_with_sep\n");
        return 0;
    }
    int ok = set_ml_strings(h, a, list, marker);
    ml_free(list);
    return ok;
}

}  // namespace

bool parse_int(std::string_view text, int32_t* value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, error] = std::from_chars(first, last, *value);
    return error == std::errc() && end == last && first != last;
}

bool parse_bool(std::string_view text, int32_t* value) {
    if (equal_nocase(text, "TRUE")) return *value = 1, true;
    if (equal_nocase(text, "FALSE")) return *value = 0, true;
    return false;
}

// The local time as the C run-time's 24-character time text.
std::string time_marker() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Walks set thousands of list fields a second: the text is made once a
    // second per thread.
    thread_local time_t made_at = -1;
    thread_local std::string made;
    time_t now = std::time(nullptr);
    if (now == made_at) return made;
    struct tm local {};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
    made = text;
    made_at = now;
    return made;
}

int value_error(const conf_field* field, std::string_view text) {
    // The plain value of an enciphered field stays off the error stack.
    std::string shown = (field->flags & CF_FLAG_ENCRYPTED) ? "***" : std::string(text);
    err_add_error(CONF_ERR_VALUE, field->name.c_str(), shown.c_str());
    return 0;
}

int type_untyped(conf_field* field, int32_t type) {
    int32_t value = 0;
    if (type == CF_TYPE_INT && field->text && !parse_int(*field->text, &value))
        return value_error(field, *field->text);
    if (type == CF_TYPE_BOOL && field->text && !parse_bool(*field->text, &value))
        return value_error(field, *field->text);
    field->type = type;
    if (type == CF_TYPE_STRING) return 1;
    field->number = value;
    field->text.reset();
    return 1;
}

}  // namespace vx::conf

using namespace vx::conf;

// Getters.
int conf_get_int_field_by_const(conf_handle* h, int32_t c, int32_t* v) {
    return get_number(h, by_const("conf_get_int_field_by_const", c), CF_TYPE_INT, v);
}
int conf_get_int_field_by_section(conf_handle* h, const char* s, int32_t c, int32_t* v) {
    return get_number(h, by_section("conf_get_int_field_by_section", s, c), CF_TYPE_INT, v);
}
int conf_get_int_field(conf_handle* h, const char* s, const char* n, int32_t* v) {
    return get_number(h, by_name("conf_get_int_field", s, n), CF_TYPE_INT, v);
}
int conf_get_bool_field_by_const(conf_handle* h, int32_t c, int32_t* v) {
    return get_number(h, by_const("conf_get_bool_field_by_const", c), CF_TYPE_BOOL, v);
}
int conf_get_bool_field_by_section(conf_handle* h, const char* s, int32_t c, int32_t* v) {
    return get_number(h, by_section("conf_get_bool_field_by_section", s, c), CF_TYPE_BOOL, v);
}
int conf_get_bool_field(conf_handle* h, const char* s, const char* n, int32_t* v) {
    return get_number(h, by_name("conf_get_bool_field", s, n), CF_TYPE_BOOL, v);
}
int conf_get_string_field_by_const(conf_handle* h, int32_t c, char** v) {
    return get_string(h, by_const("conf_get_string_field_by_const", c), v);
}
int conf_get_string_field_by_const_copy(conf_handle* h, int32_t c, char** v) {
    return get_string_copy(h, by_const("conf_get_string_field_by_const_copy", c), v);
}
int conf_get_string_field_by_section(conf_handle* h, const char* s, int32_t c, char** v) {
    return get_string(h, by_section("conf_get_string_field_by_section", s, c), v);
}
int conf_get_string_field(conf_handle* h, const char* s, const char* n, char** v) {
    return get_string(h, by_name("conf_get_string_field", s, n), v);
}
int conf_get_big_int_field_by_const(conf_handle* h, int32_t c, cvbn** v) {
    return get_big(h, by_const("conf_get_big_int_field_by_const", c), v);
}
int conf_get_big_int_field_by_section(conf_handle* h, const char* s, int32_t c, cvbn** v) {
    return get_big(h, by_section("conf_get_big_int_field_by_section", s, c), v);
}
int conf_get_big_int_field(conf_handle* h, const char* s, const char* n, cvbn** v) {
    return get_big(h, by_name("conf_get_big_int_field", s, n), v);
}
int conf_get_ml_int_field_by_const(conf_handle* h, int32_t c, int32_t** a, int32_t* n) {
    return get_ml_numbers(h, by_const("conf_get_ml_int_field_by_const", c), CF_TYPE_ML_INT, a, n);
}
int conf_get_ml_int_field_by_section(conf_handle* h, const char* s, int32_t c, int32_t** a,
                                     int32_t* n) {
    return get_ml_numbers(h, by_section("conf_get_ml_int_field_by_section", s, c), CF_TYPE_ML_INT,
                          a, n);
}
int conf_get_ml_int_field(conf_handle* h, const char* s, const char* name, int32_t** a,
                          int32_t* n) {
    return get_ml_numbers(h, by_name("conf_get_ml_int_field", s, name), CF_TYPE_ML_INT, a, n);
}
int conf_get_ml_bool_field_by_const(conf_handle* h, int32_t c, int32_t** a, int32_t* n) {
    return get_ml_numbers(h, by_const("conf_get_ml_bool_field_by_const", c), CF_TYPE_ML_BOOL, a, n);
}
int conf_get_ml_bool_field_by_section(conf_handle* h, const char* s, int32_t c, int32_t** a,
                                      int32_t* n) {
    return get_ml_numbers(h, by_section("conf_get_ml_bool_field_by_section", s, c), CF_TYPE_ML_BOOL,
                          a, n);
}
int conf_get_ml_bool_field(conf_handle* h, const char* s, const char* name, int32_t** a,
                           int32_t* n) {
    return get_ml_numbers(h, by_name("conf_get_ml_bool_field", s, name), CF_TYPE_ML_BOOL, a, n);
}
int conf_get_ml_string_field_by_const(conf_handle* h, int32_t c, char*** l) {
    return get_ml_strings(h, by_const("conf_get_ml_string_field_by_const", c), l);
}
int conf_get_ml_string_field_by_section(conf_handle* h, const char* s, int32_t c, char*** l) {
    return get_ml_strings(h, by_section("conf_get_ml_string_field_by_section", s, c), l);
}
int conf_get_ml_string_field(conf_handle* h, const char* s, const char* n, char*** l) {
    return get_ml_strings(h, by_name("conf_get_ml_string_field", s, n), l);
}

// Joined multi-line strings.
int conf_get_ml_string_field_by_const_as_string(conf_handle* h, int32_t c, char** t) {
    return get_joined(h, by_const("conf_get_ml_string_field_by_const_as_string", c), t, "\n");
}
int conf_get_ml_string_field_by_const_as_string_with_sep(conf_handle* h, int32_t c, char** t,
                                                         const char* sep) {
    return get_joined(h, by_const("conf_get_ml_string_field_by_const_as_string_with_sep", c), t,
                      sep);
}
int conf_get_ml_string_field_by_section_as_string(conf_handle* h, const char* s, int32_t c,
                                                  char** t) {
    return get_joined(h, by_section("conf_get_ml_string_field_by_section_as_string", s, c), t,
                      "\n");
}
int conf_get_ml_string_field_by_section_as_string_with_sep(conf_handle* h, const char* s, int32_t c,
                                                           char** t, const char* sep) {
    return get_joined(h, by_section("conf_get_ml_string_field_by_section_as_string_with_sep", s, c),
                      t, sep);
}
int conf_get_ml_string_field_as_string(conf_handle* h, const char* s, const char* n, char** t) {
    return get_joined(h, by_name("conf_get_ml_string_field_as_string", s, n), t, "\n");
}

// Setters.
int conf_set_int_field_by_const(conf_handle* h, int32_t c, int32_t v) {
    return set_number(h, by_const("conf_set_int_field_by_const", c), CF_TYPE_INT, v);
}
int conf_set_int_field_by_section(conf_handle* h, const char* s, int32_t c, int32_t v) {
    return set_number(h, by_section("conf_set_int_field_by_section", s, c), CF_TYPE_INT, v);
}
int conf_set_int_field(conf_handle* h, const char* s, const char* n, int32_t v) {
    return set_number(h, by_name("conf_set_int_field", s, n), CF_TYPE_INT, v);
}
int conf_set_bool_field_by_const(conf_handle* h, int32_t c, int32_t v) {
    return set_number(h, by_const("conf_set_bool_field_by_const", c), CF_TYPE_BOOL, v);
}
int conf_set_bool_field_by_section(conf_handle* h, const char* s, int32_t c, int32_t v) {
    return set_number(h, by_section("conf_set_bool_field_by_section", s, c), CF_TYPE_BOOL, v);
}
int conf_set_bool_field(conf_handle* h, const char* s, const char* n, int32_t v) {
    return set_number(h, by_name("conf_set_bool_field", s, n), CF_TYPE_BOOL, v);
}
int conf_set_string_field_by_const(conf_handle* h, int32_t c, const char* v) {
    return set_string(h, by_const("conf_set_string_field_by_const", c), v);
}
int conf_set_string_field_by_section(conf_handle* h, const char* s, int32_t c, const char* v) {
    return set_string(h, by_section("conf_set_string_field_by_section", s, c), v);
}
int conf_set_string_field(conf_handle* h, const char* s, const char* n, const char* v) {
    return set_string(h, by_name("conf_set_string_field", s, n), v);
}
int conf_set_big_int_field_by_const(conf_handle* h, int32_t c, const cvbn* v) {
    return set_big(h, by_const("conf_set_big_int_field_by_const", c), v);
}
int conf_set_big_int_field_by_section(conf_handle* h, const char* s, int32_t c, const cvbn* v) {
    return set_big(h, by_section("conf_set_big_int_field_by_section", s, c), v);
}
int conf_set_big_int_field(conf_handle* h, const char* s, const char* n, const cvbn* v) {
    return set_big(h, by_name("conf_set_big_int_field", s, n), v);
}
int conf_set_ml_string_field_by_const(conf_handle* h, int32_t c, char* const* l, const char* m) {
    return set_ml_strings(h, by_const("conf_set_ml_string_field_by_const", c), l, m);
}
int conf_set_ml_string_field_by_section(conf_handle* h, int32_t c, char* const* l, const char* m,
                                        const char* s) {
    return set_ml_strings(h, by_section("conf_set_ml_string_field_by_section", s, c), l, m);
}
int conf_set_ml_string_field(conf_handle* h, const char* s, const char* n, char* const* l,
                             const char* m) {
    return set_ml_strings(h, by_name("conf_set_ml_string_field", s, n), l, m);
}
int conf_set_ml_int_field_by_const(conf_handle* h, int32_t c, const int32_t* a, int32_t n,
                                   const char* m) {
    return set_ml_numbers(h, by_const("conf_set_ml_int_field_by_const", c), CF_TYPE_ML_INT, a, n,
                          m);
}
int conf_set_ml_int_field_by_section(conf_handle* h, int32_t c, const int32_t* a, int32_t n,
                                     const char* m, const char* s) {
    return set_ml_numbers(h, by_section("conf_set_ml_int_field_by_section", s, c), CF_TYPE_ML_INT,
                          a, n, m);
}
int conf_set_ml_int_field(conf_handle* h, const char* s, const char* name, const int32_t* a,
                          int32_t n, const char* m) {
    return set_ml_numbers(h, by_name("conf_set_ml_int_field", s, name), CF_TYPE_ML_INT, a, n, m);
}
int conf_set_ml_bool_field_by_const(conf_handle* h, int32_t c, const int32_t* a, int32_t n,
                                    const char* m) {
    return set_ml_numbers(h, by_const("conf_set_ml_bool_field_by_const", c), CF_TYPE_ML_BOOL, a, n,
                          m);
}
int conf_set_ml_bool_field_by_section(conf_handle* h, int32_t c, const int32_t* a, int32_t n,
                                      const char* m, const char* s) {
    return set_ml_numbers(h, by_section("conf_set_ml_bool_field_by_section", s, c), CF_TYPE_ML_BOOL,
                          a, n, m);
}
int conf_set_ml_bool_field(conf_handle* h, const char* s, const char* name, const int32_t* a,
                           int32_t n, const char* m) {
    return set_ml_numbers(h, by_name("conf_set_ml_bool_field", s, name), CF_TYPE_ML_BOOL, a, n, m);
}

// Split setters.
int conf_set_ml_string_field_by_const_as_string(conf_handle* h, int32_t c, const char* t,
                                                const char* m) {
    return set_split(h, by_const("conf_set_ml_string_field_by_const_as_string", c), t, m, '\n');
}
int conf_set_ml_string_field_by_const_as_string_by_separator(conf_handle* h, int32_t c,
                                                             const char* t, const char* m,
                                                             char sep) {
    return set_split(h, by_const("conf_set_ml_string_field_by_const_as_string_by_separator", c), t,
                     m, sep);
}
int conf_set_ml_string_field_by_section_as_string(conf_handle* h, int32_t c, const char* t,
                                                  const char* m, const char* s) {
    return set_split(h, by_section("conf_set_ml_string_field_by_section_as_string", s, c), t, m,
                     '\n');
}
int conf_set_ml_string_field_by_section_as_string_with_sep(conf_handle* h, int32_t c, const char* t,
                                                           const char* m, const char* s, char sep) {
    return set_split(h, by_section("conf_set_ml_string_field_by_section_as_string_with_sep", s, c),
                     t, m, sep);
}
