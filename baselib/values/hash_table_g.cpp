// Locked hash table: one lln list per row, each with its own lock.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "baselib/checksums.h"
#include "baselib/errors.h"
#include "baselib/hash_table.h"
#include "llist_internal.h"
#include "trace.h"

// One allocation holds the element and its key; the rows free it with
// free() when its node goes. The node's tag holds the key's hash, so a
// search touches an element only when the hashes match.
struct cvh_element {
    void* user_data;
    const char* key;
};

struct cvh_hash_table {
    int32_t rows = 0;
    lln_list* row = nullptr;
    cvh_cleanup_callback cleanup = nullptr;
    cvh_hash_callback hash = nullptr;
};

struct cvh_iterator {
    cvh_hash_table* table = nullptr;
    int32_t row = 0;
    lln_iterator on_row{};  // valid while row_locked
    bool row_locked = false;
    bool eol = false;
};

namespace {

constexpr const char* kModule = "hash_table_g";

// The CRC-32 of the key, on a register of our own: the thread's running CRC
// of updcrc is left alone.
int32_t default_hash(const char* key) {
    uint32_t reg = 0xFFFFFFFFu;
    return static_cast<int32_t>(buffer_crc(&reg, reinterpret_cast<const unsigned char*>(key),
                                           static_cast<unsigned int>(std::strlen(key))));
}

int32_t hash_of(const cvh_hash_table* table, const char* key) {
    return table->hash != nullptr ? table->hash(key) : default_hash(key);
}

// A hash of INT32_MIN counts as 2147483648.
lln_list* row_of(cvh_hash_table* table, int32_t hash) {
    int64_t wide = hash;
    uint64_t magnitude = static_cast<uint64_t>(wide < 0 ? -wide : wide);
    return &table->row[magnitude % static_cast<uint64_t>(table->rows)];
}

cvh_element* element_of(const lln_node* node) {
    return static_cast<cvh_element*>(node->data);
}

lln_node* find_in_row(lln_list* row, const char* key, int32_t hash) {
    for (lln_node* node = row->first; node != nullptr; node = node->next) {
        if (node->tag != hash || node->removed) continue;
        if (std::strcmp(element_of(node)->key, key) == 0) return node;
    }
    return nullptr;
}

cvh_element* new_element(const char* key, void* user_data) {
    size_t length = std::strlen(key);
    auto* element = static_cast<cvh_element*>(std::malloc(sizeof(cvh_element) + length + 1));
    if (element == nullptr) return nullptr;
    char* copy = reinterpret_cast<char*>(element + 1);
    std::memcpy(copy, key, length + 1);
    element->user_data = user_data;
    element->key = copy;
    return element;
}

void cleanup(cvh_hash_table* table, void* user_data) {
    if (table->cleanup != nullptr) table->cleanup(table, user_data);
}

// Locks the key's row for one call; `row` is nullptr when that failed.
class RowGuard {
  public:
    RowGuard(cvh_hash_table* table, const char* key, const char* function)
        : hash_(hash_of(table, key)), row_(row_of(table, hash_)) {
        if (!vx::lln::lock(row_)) {
            vx_trace(DBG_BIT_MISC, "%s failed to lock list\n", function);
            row_ = nullptr;
        }
    }
    ~RowGuard() {
        if (row_ != nullptr) vx::lln::unlock(row_);
    }
    RowGuard(const RowGuard&) = delete;
    RowGuard& operator=(const RowGuard&) = delete;

    lln_list* row() const { return row_; }
    int32_t hash() const { return hash_; }

  private:
    int32_t hash_;
    lln_list* row_;
};

void leave_row(cvh_iterator* iterator) {
    if (!iterator->row_locked) return;
    lln_list* row = iterator->on_row.list;
    vx::lln::close_iterator(&iterator->on_row);
    vx::lln::unlock(row);
    iterator->row_locked = false;
}

cvh_element* current_element(cvh_iterator* iterator) {
    if (!iterator->row_locked) return nullptr;
    return static_cast<cvh_element*>(lln_iterator_get_data(&iterator->on_row));
}

// Moves on from the current row: to the next node of the row the iterator
// holds, else to the first node of the following rows.
cvh_element* advance(cvh_iterator* iterator) {
    cvh_hash_table* table = iterator->table;
    while (!iterator->eol) {
        if (iterator->row_locked) {
            if (lln_iterator_move_next(&iterator->on_row)) return current_element(iterator);
            leave_row(iterator);
            ++iterator->row;
            continue;
        }
        if (iterator->row >= table->rows) {
            iterator->eol = true;
            break;
        }
        lln_list* row = &table->row[iterator->row];
        if (!vx::lln::lock(row)) {
            vx_trace(DBG_BIT_MISC, "cvh_iterator_move_next failed to lock list\n");
            ++iterator->row;
            continue;
        }
        vx::lln::open_iterator(row, &iterator->on_row);
        iterator->row_locked = true;
    }
    return nullptr;
}

}  // namespace

cvh_hash_table* cvh_allocate_hash_table(int32_t rows) {
    vx_trace(DBG_BIT_MISC, "cvh_allocate_hash_table - number of rows is %d\n", rows);
    if (rows <= 0) {
        err_add_error(ERR_GEN_PARAMS, "cvh_allocate_hash_table", "rows");
        return nullptr;
    }
    auto* table = new (std::nothrow) cvh_hash_table;
    lln_list* row = new (std::nothrow) lln_list[static_cast<size_t>(rows)];
    if (table == nullptr || row == nullptr) {
        delete table;
        delete[] row;
        err_add_error(ERR_GEN_MEMORY, "cvh_allocate_hash_table", kModule, __LINE__);
        return nullptr;
    }
    for (int32_t i = 0; i < rows; ++i) row[i].free_data = true;
    table->rows = rows;
    table->row = row;
    return table;
}

void cvh_free_hash_table(cvh_hash_table* table) {
    if (table == nullptr) return;
    vx_trace(DBG_BIT_MISC, "cvh_free_hash_table - freeing %d rows\n", table->rows);
    for (int32_t i = 0; i < table->rows; ++i) {
        lln_list* row = &table->row[i];
        if (!vx::lln::lock(row)) {
            vx_trace(DBG_BIT_MISC, "cvh_free_hash_table failed to lock list\n");
            continue;
        }
        for (lln_node* node = row->first; node != nullptr; node = node->next) {
            if (!node->removed) cleanup(table, element_of(node)->user_data);
        }
        vx::lln::clear(row);
        vx::lln::unlock(row);
    }
    delete[] table->row;
    delete table;
}

int32_t cvh_get_size(cvh_hash_table* table) {
    return table != nullptr ? table->rows : 0;
}

int cvh_set_appl_cleanup_cb(cvh_hash_table* table, cvh_cleanup_callback callback) {
    if (table == nullptr) return 0;
    table->cleanup = callback;
    return 1;
}

int cvh_set_hash_cb(cvh_hash_table* table, cvh_hash_callback callback) {
    if (table == nullptr) return 0;
    table->hash = callback;
    return 1;
}

int cvh_insert_to_table(cvh_hash_table* table, const char* key, void* user_data) {
    if (table == nullptr) return 0;
    if (key == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "cvh_insert_to_table", "key");
        return 0;
    }
    vx_trace(DBG_BIT_MISC, "cvh_insert_to_table - key is <%s>\n", key);
    RowGuard guard(table, key, "cvh_insert_to_table");
    if (guard.row() == nullptr) return 0;
    if (find_in_row(guard.row(), key, guard.hash()) != nullptr) {
        vx_trace(DBG_BIT_MISC, "cvh_insert_to_table - ERROR - key <%s> already exist\n", key);
        err_add_error(ERR_GEN_HASHDUP, key);
        return 0;
    }
    cvh_element* element = new_element(key, user_data);
    if (element == nullptr || vx::lln::append(guard.row(), element, guard.hash()) == nullptr) {
        std::free(element);
        err_add_error(ERR_GEN_MEMORY, "cvh_insert_to_table", kModule, __LINE__);
        return 0;
    }
    return 1;
}

void* cvh_find_element(cvh_hash_table* table, const char* key) {
    if (table == nullptr || key == nullptr) return nullptr;
    vx_trace(DBG_BIT_MISC, "cvh_find_element - key is <%s>\n", key);
    RowGuard guard(table, key, "cvh_find_element");
    if (guard.row() == nullptr) return nullptr;
    vx_trace(DBG_BIT_MISC, "cvh_find_element_intern - searching item on row %d\n",
             static_cast<int>(guard.row() - table->row));
    lln_node* node = find_in_row(guard.row(), key, guard.hash());
    return node != nullptr ? element_of(node)->user_data : nullptr;
}

void* cvh_remove_from_table(cvh_hash_table* table, const char* key) {
    if (table == nullptr || key == nullptr) return nullptr;
    vx_trace(DBG_BIT_MISC, "cvh_remove_from_table - key is <%s>\n", key);
    RowGuard guard(table, key, "cvh_remove_from_table");
    if (guard.row() == nullptr) return nullptr;
    lln_node* node = find_in_row(guard.row(), key, guard.hash());
    if (node == nullptr) return nullptr;
    void* user_data = element_of(node)->user_data;
    cleanup(table, user_data);
    vx_trace(DBG_BIT_MISC, "cvh_remove_from_table - freed node <%s>\n", key);
    vx::lln::remove(guard.row(), node);
    return user_data;
}

int cvh_lock_row(cvh_hash_table* table, const char* key) {
    if (table == nullptr || key == nullptr) return 0;
    vx_trace(DBG_BIT_MISC, "cvh_lock_row - key is <%s>\n", key);
    if (vx::lln::lock(row_of(table, hash_of(table, key)))) return 1;
    vx_trace(DBG_BIT_MISC, "cvh_lock_row failed to lock list\n");
    return 0;
}

int cvh_release_row(cvh_hash_table* table, const char* key) {
    if (table == nullptr || key == nullptr) return 0;
    vx_trace(DBG_BIT_MISC, "cvh_release_row - key is <%s>\n", key);
    vx::lln::unlock(row_of(table, hash_of(table, key)));
    return 1;
}

void* cvh_get_user_data(cvh_element* element, const char** key) {
    if (element == nullptr) return nullptr;
    if (key != nullptr) *key = element->key;
    return element->user_data;
}

int cvh_get_iterator(cvh_hash_table* table, cvh_iterator** iterator) {
    if (table == nullptr || iterator == nullptr) return 0;
    auto* made = new (std::nothrow) cvh_iterator;
    if (made == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "cvh_get_iterator", kModule, __LINE__);
        return 0;
    }
    made->table = table;
    *iterator = made;
    return 1;
}

cvh_element* cvh_iterator_move_first(cvh_iterator* iterator) {
    if (iterator == nullptr) return nullptr;
    vx_trace(DBG_BIT_MISC, "cvh_iterator_move_first\n");
    leave_row(iterator);
    iterator->row = 0;
    iterator->eol = false;
    return advance(iterator);
}

cvh_element* cvh_iterator_move_next(cvh_iterator* iterator) {
    if (iterator == nullptr) return nullptr;
    vx_trace(DBG_BIT_MISC, "cvh_iterator_move_next - row %d\n", iterator->row);
    return advance(iterator);
}

void* cvh_iterator_remove_node_move_next(cvh_iterator* iterator) {
    cvh_element* element = iterator != nullptr ? current_element(iterator) : nullptr;
    if (element == nullptr) return nullptr;
    void* user_data = element->user_data;
    cleanup(iterator->table, user_data);
    vx_trace(DBG_BIT_MISC, "cvh_iterator_remove_node_move_next - freed node <%s>\n", element->key);
    // The move releases the node, which frees the element.
    if (!lln_iterator_remove_node_move_next(&iterator->on_row)) {
        leave_row(iterator);
        ++iterator->row;
        advance(iterator);
    }
    return user_data;
}

int cvh_iterator_is_eol(cvh_iterator* iterator) {
    return iterator == nullptr || iterator->eol;
}

const char* cvh_iterator_get_key(cvh_iterator* iterator) {
    cvh_element* element = iterator != nullptr ? current_element(iterator) : nullptr;
    return element != nullptr ? element->key : nullptr;
}

void* cvh_iterator_get_user_data(cvh_iterator* iterator) {
    cvh_element* element = iterator != nullptr ? current_element(iterator) : nullptr;
    return element != nullptr ? element->user_data : nullptr;
}

int cvh_free_iterator(cvh_iterator** iterator) {
    if (iterator == nullptr || *iterator == nullptr) return 0;
    leave_row(*iterator);
    delete *iterator;
    *iterator = nullptr;
    return 1;
}
