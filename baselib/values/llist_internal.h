// The lln list's layout, for modules of the library that build on it (the
// hash table keeps its rows in place and walks them without allocating).
#pragma once

#include <cstdint>
#include <mutex>

#include "baselib/lists.h"

struct lln_node {
    lln_node* next = nullptr;
    lln_node* prev = nullptr;
    void* data = nullptr;
    int32_t hold = 0;  // iterators standing on the node
    int32_t id = 0;    // names the node in traces
    int32_t tag = 0;   // the owner's (the hash table keeps the key's hash here)
    bool removed = false;
};

struct lln_list {
    lln_node* first = nullptr;
    lln_node* last = nullptr;
    int32_t count = 0;    // nodes not yet freed, removed ones included
    int32_t removed = 0;  // nodes marked removed but still held
    int32_t iterators = 0;
    int32_t next_id = 0;
    bool disposing = false;
    bool free_data = false;
    lln_free_callback callback = nullptr;
    std::recursive_mutex lock;
};

struct lln_iterator {
    lln_list* list = nullptr;
    lln_node* current = nullptr;
};

namespace vx::lln {

// Enter and leave a list's lock; entering fails only when the system refuses.
bool lock(lln_list* list);
void unlock(lln_list* list);

// An iterator in storage of the caller's (counted as open until closed).
void open_iterator(lln_list* list, lln_iterator* iterator);
void close_iterator(lln_iterator* iterator);

// Under the list's lock: appends a node (nullptr when memory is short), and
// removes a node as an iterator would (freed now unless an iterator holds it).
lln_node* append(lln_list* list, void* data, int32_t tag = 0);
void remove(lln_list* list, lln_node* node);
// Under the list's lock: frees every node, held or not (the list's owner is
// going away and its iterators with it).
void clear(lln_list* list);

}  // namespace vx::lln
