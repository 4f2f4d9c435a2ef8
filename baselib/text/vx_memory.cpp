// String lists, heap strings, report lines and code pages. Nothing here
// keeps per-thread state: lists belong to their holder, report lines are
// formatted in storage of their own call.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/string_lists.h"
#include "trace.h"

namespace {

constexpr const char* kModule = "vx_memory";

void report_memory(const char* operation, int line) {
    err_add_error(ERR_GEN_MEMORY, operation, kModule, line);
}

// Room for `count` strings and the terminator, all NULL.
char** new_array(size_t count) {
    return static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
}

bool same_text(const char* a, const char* b, bool case_sensitive) {
    return case_sensitive ? std::strcmp(a, b) == 0 : strcasecmp(a, b) == 0;
}

// Index of the first entry equal to `text`, or -1.
int find_entry(char* const* list, const char* text, bool case_sensitive) {
    if (list == nullptr || text == nullptr) return -1;
    for (int i = 0; list[i] != nullptr; ++i) {
        if (same_text(list[i], text, case_sensitive)) return i;
    }
    return -1;
}

// Frees entry[0] and moves the later entries (and the terminator) down.
void remove_at(char** entry) {
    std::free(*entry);
    for (; *entry != nullptr; ++entry) entry[0] = entry[1];
}

// Deep copy of `count` strings; nothing is left behind when memory runs out.
char** copy_strings(char* const* list, int count) {
    char** copy = new_array(static_cast<size_t>(count));
    if (copy == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        copy[i] = strdup(list[i]);
        if (copy[i] == nullptr) {
            ml_free(copy);
            return nullptr;
        }
    }
    return copy;
}

bool format_text(std::string& out, const char* format, va_list args) {
    if (format == nullptr) return false;
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    if (length >= 0) {
        out.resize(static_cast<size_t>(length));
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    return length >= 0;
}

// Writes `text` whole and flushes; the count written, or 0 when it failed.
int write_report(FILE* stream, const std::string& text) {
    size_t written = std::fwrite(text.data(), 1, text.size(), stream);
    if (std::fflush(stream) != 0 || written != text.size()) return 0;
    return static_cast<int>(text.size());
}

std::string time_prefix() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d ", local.tm_hour, local.tm_min,
                  local.tm_sec);
    return prefix;
}

int report(FILE* stream, const char* lead, bool with_time, const char* format, va_list args) {
    try {
        std::string text;
        if (!format_text(text, format, args)) return 0;
        if (stream == nullptr) return static_cast<int>(text.size());
        std::string line = with_time ? time_prefix() : std::string(lead);
        line += text;
        return write_report(stream, line);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void report_conversion(const char* function, const char* problem, long position) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s at position %ld", function, problem, position);
    err_add_error(ERR_GEN_GENERAL, text);
}

}  // namespace

// ---- string lists ----

void ml_init(int count, ml_list* list) {
    if (list == nullptr) return;
    *list = new_array(count > 0 ? static_cast<size_t>(count) : 0);
}

int ml_init_list(int count, ml_list* list) {
    if (list == nullptr) return err_add_error(ERR_GEN_PARAMS, "ml_init_list", "list"), 0;
    ml_init(count, list);
    if (*list == nullptr) return report_memory("ml_init_list", __LINE__), 0;
    return 1;
}

char* ml_add(ml_list* list, const char* text) {
    if (list == nullptr || text == nullptr) return nullptr;
    char* copy = strdup(text);
    if (copy == nullptr) return nullptr;
    int count = ml_list_count(*list);
    void* grown = std::realloc(*list, (static_cast<size_t>(count) + 2) * sizeof(char*));
    if (grown == nullptr) {
        std::free(copy);
        return nullptr;
    }
    *list = static_cast<char**>(grown);
    (*list)[count] = copy;
    (*list)[count + 1] = nullptr;
    return copy;
}

int ml_add_element(ml_list* list, const char* text) {
    if (list == nullptr || text == nullptr) {
        return err_add_error(ERR_GEN_PARAMS, "ml_add_element", list == nullptr ? "list" : "str"), 0;
    }
    if (ml_add(list, text) == nullptr) return report_memory("ml_add_element", __LINE__), 0;
    return 1;
}

int ml_add_element_ex(ml_list* list, const char* text, int skip_duplicates, int case_sensitive) {
    if (list != nullptr && skip_duplicates && find_entry(*list, text, case_sensitive) >= 0)
        return 1;
    return ml_add_element(list, text);
}

int ml_list_count(char* const* list) {
    int count = 0;
    if (list != nullptr) {
        while (list[count] != nullptr) ++count;
    }
    return count;
}

int ml_find_item(char* const* list, const char* text, int* found) {
    if (found != nullptr) *found = find_entry(list, text, true) >= 0;
    return 1;
}

int ml_find_insensitive_item(char* const* list, const char* text, int* found) {
    if (found != nullptr) *found = find_entry(list, text, false) >= 0;
    return 1;
}

int ml_find_index(char* const* list, const char* text, int* index) {
    if (index != nullptr) *index = find_entry(list, text, true);
    return 1;
}

int ml_get_last_item(char* const* list, char** last) {
    if (list == nullptr || last == nullptr) return 1;
    int count = ml_list_count(list);
    if (count == 0) {
        *last = nullptr;
        return 1;
    }
    *last = strdup(list[count - 1]);
    if (*last == nullptr) return report_memory("ml_get_last_item", __LINE__), 0;
    return 1;
}

int is_list_of_empty_strs(char* const* list, int* is_empty_strs_list) {
    if (list == nullptr) {
        vx_trace(DBG_BIT_STANDARD, "is_list_of_empty_strs: NULL list");
        return 0;
    }
    if (is_empty_strs_list == nullptr) {
        vx_trace(DBG_BIT_STANDARD, "is_list_of_empty_strs: NULL is_empty_strs_list");
        return 0;
    }
    *is_empty_strs_list = 1;
    for (int i = 0; list[i] != nullptr; ++i) {
        if (list[i][0] != '\0') *is_empty_strs_list = 0;
    }
    return 1;
}

void ml_print(char* const* list) {
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        vx_trace(DBG_BIT_STANDARD, "ml_print:: %d - %s\n", i, list[i]);
    }
}

int ml_remove_item(ml_list list, const char* text, int* removed) {
    int index = find_entry(list, text, true);
    if (index >= 0) remove_at(&list[index]);
    if (removed != nullptr) *removed = index >= 0;
    return 1;
}

void ml_remove(char** entry) {
    if (entry != nullptr && *entry != nullptr) remove_at(entry);
}

ml_list ml_diff(char* const* a, char* const* b) {
    ml_list result = nullptr;
    if (!ml_init_list(0, &result)) return nullptr;
    for (int i = 0; a != nullptr && a[i] != nullptr; ++i) {
        if (a[i][0] == '\0' || find_entry(b, a[i], true) >= 0) continue;
        if (ml_add(&result, a[i]) == nullptr) {
            ml_free(result);
            return report_memory("ml_diff", __LINE__), nullptr;
        }
    }
    return result;
}

ml_list ml_dup(char* const* list) {
    char** copy = copy_strings(list, ml_list_count(list));
    if (copy == nullptr) report_memory("ml_dup", __LINE__);
    return copy;
}

int ml_copy(ml_list* result, char* const* list) {
    if (result == nullptr) return err_add_error(ERR_GEN_PARAMS, "ml_copy", "result"), 0;
    int count = ml_list_count(list);
    *result = nullptr;
    if (count == 0) return 1;
    *result = copy_strings(list, count);
    if (*result == nullptr) return report_memory("ml_copy", __LINE__), 0;
    return 1;
}

void ml_free_list_items(ml_list list) {
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        std::free(list[i]);
        list[i] = nullptr;
    }
}

void ml_free(ml_list list) {
    if (list == nullptr) return;
    for (int i = 0; list[i] != nullptr; ++i) std::free(list[i]);
    std::free(list);
}

// ---- heap strings ----

int cv_strdup(const char* text, char** copy) {
    if (text == nullptr) return 1;
    if (copy == nullptr) return err_add_error(ERR_GEN_PARAMS, "cv_strdup", "copy"), 0;
    *copy = strdup(text);
    if (*copy == nullptr) return report_memory("cv_strdup", __LINE__), 0;
    return 1;
}

void cv_free_params(int count, ...) {
    vx_trace(DBG_BIT_STANDARD, "->cv_free_params(%d)\n", count);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        char** address = va_arg(args, char**);
        if (address == nullptr) {
            vx_trace(DBG_BIT_STANDARD, "cv_free_params - A NULL pointer at (%d)\n", i);
            break;
        }
        cv_free(address);
    }
    va_end(args);
    vx_trace(DBG_BIT_STANDARD, "<-cv_free_params()\n");
}

// ---- report lines ----

int rpt_report_init(FILE** stream, const char* path) {
    if (stream == nullptr) return 0;
    *stream = path != nullptr ? std::fopen(path, "a+e") : nullptr;
    return *stream != nullptr;
}

int rpt_report_line(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = report(stream, "", true, format, args);
    va_end(args);
    return result;
}

int rpt_report_2nd_line(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = report(stream, " ", false, format, args);
    va_end(args);
    return result;
}

int rpt_report_space_line(FILE* stream) {
    if (stream == nullptr) return 0;
    return write_report(stream, " \n");
}

int rpt_file_to_report(FILE* stream, const char* path) {
    if (path == nullptr) return 0;
    FILE* file = std::fopen(path, "re");
    if (file == nullptr) return 0;
    char piece[500];  // a line goes over in pieces of at most 499 characters
    while (std::fgets(piece, sizeof piece, file) != nullptr) {
        rpt_report_2nd_line(stream, "%s", piece);
    }
    rpt_report_space_line(stream);
    std::fclose(file);
    return 1;
}

// ---- code pages ----

char* MyWideCharToMultiByte(int size, const char16_t* text, char* out) {
    if (text == nullptr || out == nullptr) {
        return err_add_error(ERR_GEN_PARAMS, "MyWideCharToMultiByte",
                             text == nullptr ? "text" : "buffer"),
               nullptr;
    }
    long used = 0;
    for (long i = 0;; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            char32_t low = c <= 0xDBFF ? text[i + 1] : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                return report_conversion("MyWideCharToMultiByte", "invalid UTF-16 sequence", i),
                       nullptr;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        int length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (used + length > size) {
            return report_conversion("MyWideCharToMultiByte", "output buffer too small", i),
                   nullptr;
        }
        if (length == 1) {
            out[used++] = static_cast<char>(c);
        } else {
            static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
            out[used] = static_cast<char>(kLead[length] | (c >> (6 * (length - 1))));
            for (int k = 1; k < length; ++k) {
                out[used + k] = static_cast<char>(0x80 | ((c >> (6 * (length - 1 - k))) & 0x3F));
            }
            used += length;
        }
        if (c == 0) return out;
    }
}

namespace {

// Decodes one UTF-8 sequence at `s`; its length, or 0 when it is not valid
// (overlong, a surrogate, beyond U+10FFFF, or cut short).
int decode_utf8(const unsigned char* s, char32_t& c) {
    if (s[0] < 0x80) return c = s[0], 1;
    int length = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || s[0] > 0xF4) return 0;
    c = s[0] & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[k] & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

char16_t* MyMultiByteToWideChar(int size, const char* text, char16_t* out) {
    if (text == nullptr || out == nullptr) {
        return err_add_error(ERR_GEN_PARAMS, "MyMultiByteToWideChar",
                             text == nullptr ? "text" : "buffer"),
               nullptr;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    long used = 0;
    for (long i = 0;;) {
        char32_t c = 0;
        int length = decode_utf8(bytes + i, c);
        if (length == 0) {
            return report_conversion("MyMultiByteToWideChar", "invalid UTF-8 sequence", i), nullptr;
        }
        int units = c >= 0x10000 ? 2 : 1;
        if (used + units > size) {
            return report_conversion("MyMultiByteToWideChar", "output buffer too small", i),
                   nullptr;
        }
        if (units == 2) {
            out[used++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[used++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[used++] = static_cast<char16_t>(c);
        }
        if (c == 0) return out;
        i += length;
    }
}
