/* Linked lists, locked lists and critical sections.
 *
 * Both list types point at data they do not own (unless an lln list is told
 * to free it) and take their own re-entrant lock in every call, so any number
 * of threads may use one list. */
#ifndef BASELIB_LISTS_H
#define BASELIB_LISTS_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* A re-entrant lock: the thread that holds it may enter it again and leaves
 * it as often as it entered. The caller provides the storage. */
typedef union cs_critical_section {
    unsigned char storage[64];
    void* align_pointer;
    long long align_integer;
} cs_critical_section;

BASELIB_API void cs_initialize_critical_section(cs_critical_section* section);
BASELIB_API void cs_enter_critical_section(cs_critical_section* section);
BASELIB_API void cs_leave_critical_section(cs_critical_section* section);
BASELIB_API void cs_delete_critical_section(cs_critical_section* section);

/* ll list: a doubly linked list with one cursor shared by all its users.
 * Read the fields only while holding `lock`. */
typedef struct ll_node {
    struct ll_node* next;
    struct ll_node* prev;
    void* data;
} ll_node;

typedef struct ll_list {
    ll_node* first;
    ll_node* last;
    ll_node* cursor; /* NULL: before the first node */
    int32_t count;
    cs_critical_section* lock;
} ll_list;

BASELIB_API ll_list* ll_init_list(void);
/* Frees the nodes (not their data) and the list; sets *list to NULL. */
BASELIB_API void ll_dispose_list(ll_list** list);
BASELIB_API ll_node* ll_add_node_last(ll_list* list, void* data);
BASELIB_API void ll_free_node(ll_list* list, ll_node* node);
/* Cursor moves: each returns the node the cursor now stands on. Freeing the
 * cursor's node leaves the cursor invalid: take the next node first. */
BASELIB_API ll_node* ll_get_first_node(ll_list* list);
BASELIB_API ll_node* ll_get_last_node(ll_list* list);
BASELIB_API ll_node* ll_get_next_node(ll_list* list);
BASELIB_API ll_node* ll_get_prev_node(ll_list* list);

/* lln list: a doubly linked list walked by any number of iterators while
 * other threads add and remove nodes. A removed node that an iterator stands
 * on is freed when the last iterator leaves it; a disposed list with open
 * iterators lives until the last one is freed. */
typedef struct lln_list lln_list;
typedef struct lln_iterator lln_iterator;
/* Receives a node's data when the node is freed (unless the list frees the
 * data itself). */
typedef void (*lln_free_callback)(void* data);

BASELIB_API lln_list* lln_init_list(void);
BASELIB_API int lln_set_cb(lln_list* list, lln_free_callback callback);
/* Non-zero: free each node's data with free() when the node is freed. */
BASELIB_API int lln_set_free_data_flag(lln_list* list, int flag);
/* Returns data, or NULL when refused (NULL argument, list disposed, memory
 * short). */
BASELIB_API void* lln_add_node_last(lln_list* list, void* data);
/* Removes the first live node holding data; 1 when one was found. */
BASELIB_API int lln_free_node(lln_list* list, void* data);
BASELIB_API int lln_dispose_list(lln_list* list);
/* Hold the list's lock across several calls. */
BASELIB_API int lln_lock_list(lln_list* list);
BASELIB_API int lln_unlock_list(lln_list* list);
/* Live nodes (removed ones not counted); 0 once disposed. */
BASELIB_API int lln_get_count(lln_list* list);

/* A new iterator before the first node; NULL once the list is disposed. */
BASELIB_API lln_iterator* lln_get_list_iterator(lln_list* list);
BASELIB_API int lln_free_list_iterator(lln_iterator* iterator);
/* Moves skip removed nodes; each returns 1 when the iterator stands on a
 * node afterwards, 0 at the end. */
BASELIB_API int lln_iterator_move_first(lln_iterator* iterator);
BASELIB_API int lln_iterator_move_next(lln_iterator* iterator);
BASELIB_API int lln_iterator_end(lln_iterator* iterator);
/* Node-returning moves (next from no node is the first, previous from no
 * node the last): the iterator stands on the node returned, which stays
 * alive until the iterator moves on; NULL past either end. Its data is
 * lln_iterator_get_data's. */
typedef struct lln_node lln_node;
BASELIB_API lln_node* lln_get_first_node(lln_iterator* iterator);
BASELIB_API lln_node* lln_get_last_node(lln_iterator* iterator);
BASELIB_API lln_node* lln_get_next_node(lln_iterator* iterator);
BASELIB_API lln_node* lln_get_prev_node(lln_iterator* iterator);
/* NULL when there is no current node or it has been removed. */
BASELIB_API void* lln_iterator_get_data(lln_iterator* iterator);
BASELIB_API int lln_iterator_remove_node_move_next(lln_iterator* iterator);
/* Traces the list's nodes under the MISC debug bit. */
BASELIB_API void lln_dump_list(lln_list* list);

BASELIB_EXTERN_C_END

#endif
