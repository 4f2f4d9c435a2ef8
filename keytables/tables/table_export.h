// Exports a constant key table through its pair of getters.
#pragma once

#include <cstdint>

// The table getter returns the first row, the count getter the number of
// rows. Both touch nothing but constant data, so any thread may call them at
// any time, before any other call into the library.
#define KT_EXPORT_TABLE(table_getter, count_getter, rows)              \
    KEYTABLES_API const cf_key_def* table_getter(void) {               \
        return rows;                                                   \
    }                                                                  \
    KEYTABLES_API int32_t count_getter(void) {                         \
        return static_cast<int32_t>(sizeof(rows) / sizeof((rows)[0])); \
    }

// The same for a conversion table of {interface constant, file constant}
// pairs.
#define KT_EXPORT_CONVERSION(table_getter, count_getter, pairs)          \
    KEYTABLES_API const cf_key_conversion* table_getter(void) {          \
        return pairs;                                                    \
    }                                                                    \
    KEYTABLES_API int32_t count_getter(void) {                           \
        return static_cast<int32_t>(sizeof(pairs) / sizeof((pairs)[0])); \
    }
