// Linked lists (ll), locked lists with iterators (lln) and critical sections.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>

#include "baselib/errors.h"
#include "baselib/lists.h"
#include "llist_internal.h"
#include "trace.h"

namespace {

static_assert(sizeof(std::recursive_mutex) <= sizeof(cs_critical_section));
static_assert(alignof(std::recursive_mutex) <= alignof(cs_critical_section));

std::recursive_mutex* mutex_of(cs_critical_section* section) {
    return std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}

// The lock refuses only when the system does (too deep a recursion); callers
// of these C functions must never see an exception.
bool enter(std::recursive_mutex& mutex) {
    try {
        mutex.lock();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// ---- ll list ----

// The list and its lock come in one allocation.
struct LlBlock {
    ll_list list;
    cs_critical_section section;
};

class LlGuard {
  public:
    explicit LlGuard(ll_list* list) : list_(list) { cs_enter_critical_section(list->lock); }
    ~LlGuard() { cs_leave_critical_section(list_->lock); }
    LlGuard(const LlGuard&) = delete;
    LlGuard& operator=(const LlGuard&) = delete;

  private:
    ll_list* list_;
};

ll_node* set_cursor(ll_list* list, ll_node* node) {
    list->cursor = node;
    return node;
}

// ---- lln list ----

void trace_null(const char* function, const char* what) {
    vx_trace(DBG_BIT_MISC, "%s: %s is NULL, return...\n", function, what);
}

void free_node(lln_list* list, lln_node* node) {
    vx_trace(DBG_BIT_MISC, "lln_internal_free_node %d\n", node->id);
    if (list->free_data) {
        std::free(node->data);
    } else if (list->callback != nullptr) {
        list->callback(node->data);
    }
    (node->prev != nullptr ? node->prev->next : list->first) = node->next;
    (node->next != nullptr ? node->next->prev : list->last) = node->prev;
    if (node->removed) --list->removed;
    --list->count;
    delete node;
}

void release(lln_list* list, lln_node* node) {
    if (node == nullptr) return;
    --node->hold;
    vx_trace(DBG_BIT_MISC, "_decrease_ref_count - node %d, ref-count is %d\n", node->id,
             node->hold);
    if (node->hold == 0 && node->removed) {
        vx_trace(DBG_BIT_MISC, "_decrease_ref_count - going to free %d, ref is %d\n", node->id,
                 node->hold);
        free_node(list, node);
    }
}

void mark_removed(lln_list* list, lln_node* node) {
    if (node->removed) return;
    node->removed = true;
    ++list->removed;
}

lln_node* first_live(lln_node* node) {
    while (node != nullptr && node->removed) node = node->next;
    return node;
}

// The new node gains its hold before the old one loses its own, so a move
// onto the same node never frees it.
void move_to(lln_iterator* iterator, lln_node* start) {
    lln_node* old = iterator->current;
    lln_node* next = first_live(start);
    if (next != nullptr) ++next->hold;
    iterator->current = next;
    release(iterator->list, old);
}

class LlnGuard {
  public:
    explicit LlnGuard(lln_list* list) : list_(list), held_(vx::lln::lock(list)) {}
    ~LlnGuard() {
        if (held_) vx::lln::unlock(list_);
    }
    LlnGuard(const LlnGuard&) = delete;
    LlnGuard& operator=(const LlnGuard&) = delete;
    explicit operator bool() const { return held_; }

  private:
    lln_list* list_;
    bool held_;
};

}  // namespace

// ---- critical sections ----

void cs_initialize_critical_section(cs_critical_section* section) {
    if (section != nullptr) new (section->storage) std::recursive_mutex();
}

void cs_enter_critical_section(cs_critical_section* section) {
    if (section != nullptr) enter(*mutex_of(section));
}

void cs_leave_critical_section(cs_critical_section* section) {
    if (section != nullptr) mutex_of(section)->unlock();
}

void cs_delete_critical_section(cs_critical_section* section) {
    if (section != nullptr) mutex_of(section)->~recursive_mutex();
}

// ---- ll list ----

ll_list* ll_init_list() {
    auto* block = static_cast<LlBlock*>(std::calloc(1, sizeof(LlBlock)));
    if (block == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "ll_init_list", "llist", __LINE__);
        return nullptr;
    }
    cs_initialize_critical_section(&block->section);
    block->list.lock = &block->section;
    return &block->list;
}

void ll_dispose_list(ll_list** list) {
    if (list == nullptr || *list == nullptr) return;
    ll_list* doomed = *list;
    cs_enter_critical_section(doomed->lock);
    for (ll_node* node = doomed->first; node != nullptr;) {
        ll_node* next = node->next;
        std::free(node);
        node = next;
    }
    cs_leave_critical_section(doomed->lock);
    cs_delete_critical_section(doomed->lock);
    std::free(reinterpret_cast<LlBlock*>(doomed));
    *list = nullptr;
}

ll_node* ll_add_node_last(ll_list* list, void* data) {
    if (list == nullptr) return nullptr;
    auto* node = static_cast<ll_node*>(std::malloc(sizeof(ll_node)));
    if (node == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "ll_add_node_last", "llist", __LINE__);
        return nullptr;
    }
    LlGuard guard(list);
    node->data = data;
    node->next = nullptr;
    node->prev = list->last;
    (list->last != nullptr ? list->last->next : list->first) = node;
    list->last = node;
    ++list->count;
    return node;
}

// Freeing the cursor's node leaves the cursor on the node before it, so a
// walk forward continues with the freed node's successor.
void ll_free_node(ll_list* list, ll_node* node) {
    if (list == nullptr || node == nullptr) return;
    LlGuard guard(list);
    if (list->cursor == node) list->cursor = node->prev;
    (node->prev != nullptr ? node->prev->next : list->first) = node->next;
    (node->next != nullptr ? node->next->prev : list->last) = node->prev;
    --list->count;
    std::free(node);
}

ll_node* ll_get_first_node(ll_list* list) {
    if (list == nullptr) return nullptr;
    LlGuard guard(list);
    return set_cursor(list, list->first);
}

ll_node* ll_get_last_node(ll_list* list) {
    if (list == nullptr) return nullptr;
    LlGuard guard(list);
    return set_cursor(list, list->last);
}

ll_node* ll_get_next_node(ll_list* list) {
    if (list == nullptr) return nullptr;
    LlGuard guard(list);
    return set_cursor(list, list->cursor == nullptr ? list->first : list->cursor->next);
}

ll_node* ll_get_prev_node(ll_list* list) {
    if (list == nullptr) return nullptr;
    LlGuard guard(list);
    return set_cursor(list, list->cursor == nullptr ? list->last : list->cursor->prev);
}

// ---- lln list: internals shared with the hash table ----

bool vx::lln::lock(lln_list* list) {
    return enter(list->lock);
}

void vx::lln::unlock(lln_list* list) {
    list->lock.unlock();
}

void vx::lln::open_iterator(lln_list* list, lln_iterator* iterator) {
    iterator->list = list;
    iterator->current = nullptr;
    ++list->iterators;
}

void vx::lln::close_iterator(lln_iterator* iterator) {
    release(iterator->list, iterator->current);
    iterator->current = nullptr;
    --iterator->list->iterators;
}

lln_node* vx::lln::append(lln_list* list, void* data, int32_t tag) {
    auto* node = new (std::nothrow) lln_node;
    if (node == nullptr) return nullptr;
    node->data = data;
    node->tag = tag;
    node->id = ++list->next_id;
    node->prev = list->last;
    (list->last != nullptr ? list->last->next : list->first) = node;
    list->last = node;
    ++list->count;
    return node;
}

void vx::lln::remove(lln_list* list, lln_node* node) {
    mark_removed(list, node);
    if (node->hold == 0) free_node(list, node);
}

void vx::lln::clear(lln_list* list) {
    while (list->first != nullptr) free_node(list, list->first);
}

// ---- lln list ----

lln_list* lln_init_list() {
    return new (std::nothrow) lln_list;
}

int lln_set_cb(lln_list* list, lln_free_callback callback) {
    if (list == nullptr) return 0;
    LlnGuard guard(list);
    list->callback = callback;
    return 1;
}

int lln_set_free_data_flag(lln_list* list, int flag) {
    if (list == nullptr) return 0;
    LlnGuard guard(list);
    list->free_data = flag != 0;
    return 1;
}

void* lln_add_node_last(lln_list* list, void* data) {
    if (list == nullptr) {
        trace_null("lln_add_node_last", "list header");
        return nullptr;
    }
    if (data == nullptr) {
        trace_null("lln_add_node_last", "data");
        return nullptr;
    }
    LlnGuard guard(list);
    if (!guard || list->disposing || vx::lln::append(list, data) == nullptr) return nullptr;
    return data;
}

int lln_free_node(lln_list* list, void* data) {
    if (list == nullptr) {
        trace_null("lln_free_node", "list header");
        return 0;
    }
    LlnGuard guard(list);
    if (!guard) return 0;
    for (lln_node* node = list->first; node != nullptr; node = node->next) {
        if (!node->removed && node->data == data) {
            vx_trace(DBG_BIT_MISC, "lln_free_node going to free %d, ref is %d\n", node->id,
                     node->hold);
            vx::lln::remove(list, node);
            return 1;
        }
    }
    return 0;
}

int lln_dispose_list(lln_list* list) {
    if (list == nullptr) {
        trace_null("lln_dispose_list", "list header");
        return 0;
    }
    if (!vx::lln::lock(list)) return 0;
    if (list->disposing) {
        vx::lln::unlock(list);
        return 0;
    }
    for (lln_node* node = list->first; node != nullptr;) {
        lln_node* next = node->next;
        vx::lln::remove(list, node);
        node = next;
    }
    list->disposing = true;
    bool last_user = list->iterators == 0;
    vx::lln::unlock(list);
    if (last_user) delete list;
    return 1;
}

int lln_lock_list(lln_list* list) {
    if (list == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "lln_lock_list", "NULL");
        return 0;
    }
    return vx::lln::lock(list) ? 1 : 0;
}

int lln_unlock_list(lln_list* list) {
    if (list == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "lln_unlock_list", "NULL");
        return 0;
    }
    vx::lln::unlock(list);
    return 1;
}

int lln_get_count(lln_list* list) {
    if (list == nullptr) return 0;
    LlnGuard guard(list);
    if (!guard || list->disposing) return 0;
    return list->count - list->removed;
}

lln_iterator* lln_get_list_iterator(lln_list* list) {
    if (list == nullptr) {
        trace_null("lln_get_list_iterator", "list header");
        return nullptr;
    }
    LlnGuard guard(list);
    if (!guard || list->disposing) return nullptr;
    auto* iterator = new (std::nothrow) lln_iterator;
    if (iterator != nullptr) vx::lln::open_iterator(list, iterator);
    return iterator;
}

// Closing the last iterator of a disposed list frees the list.
int lln_free_list_iterator(lln_iterator* iterator) {
    if (iterator == nullptr) {
        trace_null("lln_free_list_iterator", "iterator");
        return 0;
    }
    lln_list* list = iterator->list;
    if (!vx::lln::lock(list)) return 0;
    vx::lln::close_iterator(iterator);
    bool last_user = list->disposing && list->iterators == 0;
    vx::lln::unlock(list);
    delete iterator;
    if (last_user) delete list;
    return 1;
}

int lln_iterator_move_first(lln_iterator* iterator) {
    if (iterator == nullptr) return 0;
    LlnGuard guard(iterator->list);
    if (!guard) return 0;
    move_to(iterator, iterator->list->first);
    return iterator->current != nullptr;
}

int lln_iterator_move_next(lln_iterator* iterator) {
    if (iterator == nullptr) return 0;
    LlnGuard guard(iterator->list);
    if (!guard) return 0;
    lln_node* current = iterator->current;
    move_to(iterator, current != nullptr ? current->next : iterator->list->first);
    return iterator->current != nullptr;
}

// Node-returning moves: the iterator takes a hold on the node it lands on
// and lets go of the one it stood on, as the moves above do. Removed nodes
// are passed over in either direction.
namespace {

lln_node* last_live(lln_node* node) {
    while (node != nullptr && node->removed) node = node->prev;
    return node;
}

enum class Step { first, last, next, prev };

lln_node* step_to_node(lln_iterator* iterator, Step step) {
    if (iterator == nullptr) return nullptr;
    LlnGuard guard(iterator->list);
    if (!guard) return nullptr;
    lln_list* list = iterator->list;
    lln_node* current = iterator->current;
    lln_node* target = nullptr;
    switch (step) {
        case Step::first:
            target = first_live(list->first);
            break;
        case Step::last:
            target = last_live(list->last);
            break;
        case Step::next:
            target = first_live(current != nullptr ? current->next : list->first);
            break;
        case Step::prev:
            target = last_live(current != nullptr ? current->prev : list->last);
            break;
    }
    if (target != nullptr) ++target->hold;
    iterator->current = target;
    release(list, current);
    return target;
}

}  // namespace

lln_node* lln_get_first_node(lln_iterator* iterator) {
    return step_to_node(iterator, Step::first);
}

lln_node* lln_get_last_node(lln_iterator* iterator) {
    return step_to_node(iterator, Step::last);
}

lln_node* lln_get_next_node(lln_iterator* iterator) {
    return step_to_node(iterator, Step::next);
}

lln_node* lln_get_prev_node(lln_iterator* iterator) {
    return step_to_node(iterator, Step::prev);
}

int lln_iterator_end(lln_iterator* iterator) {
    if (iterator == nullptr) return 1;
    LlnGuard guard(iterator->list);
    return iterator->current == nullptr;
}

void* lln_iterator_get_data(lln_iterator* iterator) {
    if (iterator == nullptr) return nullptr;
    LlnGuard guard(iterator->list);
    lln_node* node = iterator->current;
    return node != nullptr && !node->removed ? node->data : nullptr;
}

int lln_iterator_remove_node_move_next(lln_iterator* iterator) {
    if (iterator == nullptr) return 0;
    LlnGuard guard(iterator->list);
    if (!guard) return 0;
    lln_node* node = iterator->current;
    if (node == nullptr) return 0;
    vx_trace(DBG_BIT_MISC, "lln_iterator_remove_node_move_next going to free %d, ref is %d\n",
             node->id, node->hold);
    mark_removed(iterator->list, node);
    move_to(iterator, node->next);
    return iterator->current != nullptr;
}

void lln_dump_list(lln_list* list) {
    if (list == nullptr) {
        trace_null("lln_dump_list", "list header");
        return;
    }
    if (!vx_trace_enabled(DBG_BIT_MISC)) return;
    LlnGuard guard(list);
    vx_trace(DBG_BIT_MISC, "number of nodes = <%d>\n", list->count);
    vx_trace(DBG_BIT_MISC, "list reference count = <%d>\n", list->iterators);
    vx_trace(DBG_BIT_MISC, "marked for delete = <%d>\n", list->disposing ? 1 : 0);
    for (lln_node* node = list->first; node != nullptr; node = node->next) {
        vx_trace(DBG_BIT_MISC, "node <%d>  ", node->id);
        vx_trace(DBG_BIT_MISC, "reference count = <%d>  ", node->hold);
        vx_trace(DBG_BIT_MISC, "data address = <%lX>\n",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(node->data)));
    }
    vx_trace(DBG_BIT_MISC, "-- end of list --\n");
}
