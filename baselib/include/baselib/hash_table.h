/* Locked hash table: text keys (exact, case-sensitive) mapped to user data.
 *
 * Each row has its own re-entrant lock, held for one call, between
 * cvh_lock_row and cvh_release_row, and while an iterator stands on an
 * element of the row. A thread holding a row must not wait for another
 * thread that needs the same row. The table never owns the user data. */
#ifndef BASELIB_HASH_TABLE_H
#define BASELIB_HASH_TABLE_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

enum {
    ERR_GEN_HASHDUP = 0x1012 /* "Failed to insert duplicate key into hash table <%s>" */
};

typedef struct cvh_hash_table cvh_hash_table;
typedef struct cvh_element cvh_element;
typedef struct cvh_iterator cvh_iterator;

/* Called with an element's user data when the element is removed or the
 * table freed. */
typedef void (*cvh_cleanup_callback)(cvh_hash_table* table, void* user_data);
/* A key's hash; the row is its absolute value modulo the row count. The
 * default is the CRC-32 of the key's bytes. */
typedef int32_t (*cvh_hash_callback)(const char* key);

/* Rows are fixed here; set the callbacks before sharing the table. */
BASELIB_API cvh_hash_table* cvh_allocate_hash_table(int32_t rows);
BASELIB_API void cvh_free_hash_table(cvh_hash_table* table);
BASELIB_API int32_t cvh_get_size(cvh_hash_table* table);
BASELIB_API int cvh_set_appl_cleanup_cb(cvh_hash_table* table, cvh_cleanup_callback callback);
BASELIB_API int cvh_set_hash_cb(cvh_hash_table* table, cvh_hash_callback callback);

/* 1 when inserted; 0 with GEN HASHDUP when the key is present. */
BASELIB_API int cvh_insert_to_table(cvh_hash_table* table, const char* key, void* user_data);
BASELIB_API void* cvh_find_element(cvh_hash_table* table, const char* key);
/* The removed element's user data (after the clean-up callback saw it). */
BASELIB_API void* cvh_remove_from_table(cvh_hash_table* table, const char* key);
/* Hold the key's row across several calls, e.g. to find and then insert. */
BASELIB_API int cvh_lock_row(cvh_hash_table* table, const char* key);
BASELIB_API int cvh_release_row(cvh_hash_table* table, const char* key);

/* An element's user data; its key through *key when key is not NULL. */
BASELIB_API void* cvh_get_user_data(cvh_element* element, const char** key);

/* Iterators walk every element row by row, holding the current row's lock;
 * they belong to the thread that made them. */
BASELIB_API int cvh_get_iterator(cvh_hash_table* table, cvh_iterator** iterator);
BASELIB_API cvh_element* cvh_iterator_move_first(cvh_iterator* iterator);
BASELIB_API cvh_element* cvh_iterator_move_next(cvh_iterator* iterator);
/* Removes the current element and moves on; its user data, or NULL. */
BASELIB_API void* cvh_iterator_remove_node_move_next(cvh_iterator* iterator);
BASELIB_API int cvh_iterator_is_eol(cvh_iterator* iterator);
BASELIB_API const char* cvh_iterator_get_key(cvh_iterator* iterator);
BASELIB_API void* cvh_iterator_get_user_data(cvh_iterator* iterator);
BASELIB_API int cvh_free_iterator(cvh_iterator** iterator);

BASELIB_EXTERN_C_END

#endif
