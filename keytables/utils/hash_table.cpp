// The integer-keyed hash table: chained buckets on the foundation's linked
// lists. An entry sits in bucket key mod bucket count and keeps its place
// in insertion order; the enumeration walks a bucket with its list's own
// cursor, so a table is used by one thread at a time.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "baselib.h"
#include "keytables.h"

// Maps non-negative integer keys to pointers that the caller owns. bucket_of picks the list by
// remainder and find scans it; insert, search and delete are built on these two. Entries are
// allocated on insert and freed by hash_delete or hash_clean, while the data pointers are handed
// back and not freed. An enumeration keeps half its position in its context and half in the bucket
// list's cursor, so two enumerations of one table cannot be interleaved.
struct hash_table {
    int bucket_count;
    ll_list** buckets;
};

// bucket is the index being walked; first_in_bucket is 1 until the walk of that bucket has begun.
// The current node is held by the bucket list's cursor.
struct hash_enum_context {
    int first_in_bucket;
    int bucket;
};

namespace {

struct Entry {
    int key;
    void* data;
};

// Returns 0 so that an int function can report the failure and return in one statement.
int memory_error(const char* function, int line) {
    err_set_error(ERR_GEN_MEMORY, function, "hash_table", line);
    return 0;
}

// The key must not be negative: -1 % 10 is -1 in C++, outside the array. With 10 buckets, keys 3
// and 13 share bucket 3.
ll_list* bucket_of(const hash_table* table, int key) {
    return table->buckets[key % table->bucket_count];
}

// The node of the key in its bucket. The walk holds the bucket's lock
// once and leaves its cursor alone, so lookups do not disturb an
// enumeration.
ll_node* find(const hash_table* table, int key) {
    ll_list* bucket = bucket_of(table, key);
    cs_enter_critical_section(bucket->lock);
    ll_node* node = bucket->first;
    while (node != nullptr && static_cast<Entry*>(node->data)->key != key) node = node->next;
    cs_leave_critical_section(bucket->lock);
    // The lock is already released, so the node stays usable only until its key is deleted.
    return node;
}

bool usable_key(int key, const char* function) {
    if (key >= 0) return true;
    err_set_error(ERR_GEN_PARAMS, function, "key");
    return false;
}

}  // namespace

extern "C" {

KEYTABLES_API hash_table* hash_init(int bucket_count) {
    if (bucket_count < 1) {
        err_set_error(ERR_GEN_PARAMS, "hash_init", "bucket_count");
        return nullptr;
    }
    auto* table = new (std::nothrow) hash_table{bucket_count, nullptr};
    if (table != nullptr)
        table->buckets = static_cast<ll_list**>(std::calloc(bucket_count, sizeof(ll_list*)));
    if (table == nullptr || table->buckets == nullptr) {
        // One branch serves both failures: deleting a null table does nothing, and without a
        // bucket array there are no lists to dispose.
        delete table;
        memory_error("hash_init", __LINE__);
        return nullptr;
    }
    for (int i = 0; i < bucket_count; ++i) {
        table->buckets[i] = ll_init_list();
        if (table->buckets[i] == nullptr) {
            // calloc left the remaining slots null, and hash_clean stops at the first null, so it
            // disposes exactly the lists made so far.
            hash_clean(table);
            return nullptr;
        }
    }
    return table;
}

KEYTABLES_API void hash_clean(hash_table* table) {
    if (table == nullptr) return;
    for (int i = 0; i < table->bucket_count && table->buckets[i] != nullptr; ++i) {
        ll_list* bucket = table->buckets[i];
        // The entries go before their list, whose nodes are the way to reach them.
        for (ll_node* node = ll_get_first_node(bucket); node != nullptr;
             node = ll_get_next_node(bucket)) {
            delete static_cast<Entry*>(node->data);  // the caller's data stays
        }
        ll_dispose_list(&table->buckets[i]);
    }
    std::free(table->buckets);
    delete table;
}

KEYTABLES_API int hash_insert(hash_table* table, int key, void* data) {
    if (table == nullptr || !usable_key(key, "hash_insert")) return 0;
    // A duplicate is refused, not overwritten: the first data stays and the error carries the key
    // as text.
    if (find(table, key) != nullptr) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", key);
        err_set_error(ERR_GEN_HASHDUP, text);
        return 0;
    }
    auto* entry = new (std::nothrow) Entry{key, data};
    if (entry == nullptr) return memory_error("hash_insert", __LINE__);
    if (ll_add_node_last(bucket_of(table, key), entry) == nullptr) {
        // No list refers to the entry yet, so it has to be freed here.
        delete entry;
        return memory_error("hash_insert", __LINE__);
    }
    return 1;
}

KEYTABLES_API int hash_search(hash_table* table, int key, void** data) {
    if (table == nullptr || key < 0) return 0;
    ll_node* node = find(table, key);
    if (node == nullptr) return 0;
    // A stored null pointer is still a hit, so the return value, not *data, tells whether the key
    // exists.
    if (data != nullptr) *data = static_cast<Entry*>(node->data)->data;
    return 1;
}

KEYTABLES_API int hash_delete(hash_table* table, int key, void** data) {
    if (table == nullptr || key < 0) return 0;
    ll_node* node = find(table, key);
    if (node == nullptr) return 0;
    auto* entry = static_cast<Entry*>(node->data);
    if (data != nullptr) *data = entry->data;
    delete entry;
    ll_free_node(bucket_of(table, key), node);
    return 1;
}

KEYTABLES_API hash_enum_context* hash_enum(hash_table* table) {
    if (table == nullptr) return nullptr;
    auto* context = new (std::nothrow) hash_enum_context{1, 0};
    if (context == nullptr) memory_error("hash_enum", __LINE__);
    return context;
}

KEYTABLES_API int hash_get_next(hash_table* table, hash_enum_context* context, int* key,
                                void** data) {
    if (table == nullptr || context == nullptr) return 0;
    // With three buckets and one entry in bucket 2, the first call passes 0 and 1 and returns the
    // entry; the second finds the end of bucket 2, moves to 3 and returns 0, as do later calls.
    while (context->bucket < table->bucket_count) {
        ll_list* bucket = table->buckets[context->bucket];
        ll_node* node =
            context->first_in_bucket ? ll_get_first_node(bucket) : ll_get_next_node(bucket);
        context->first_in_bucket = 0;
        if (node != nullptr) {
            auto* entry = static_cast<Entry*>(node->data);
            if (key != nullptr) *key = entry->key;
            if (data != nullptr) *data = entry->data;
            return 1;
        }
        ++context->bucket;
        context->first_in_bucket = 1;
    }
    return 0;
}

KEYTABLES_API void hash_free_enum(hash_enum_context* context) {
    delete context;
}

}  // extern "C"
