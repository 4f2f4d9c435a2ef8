// The exported list helpers: a process list (process id to process-runner
// handle) and a list of texts kept sorted by an integer key.
#include <cstdlib>
#include <cstring>
#include <new>

#include "jobplanner_internal.h"

extern "C" {

// Sets the caller's head cell to an empty list. This has to come before the first insert, which
// reads the old head.
int list_init(sched_process_node** head) {
    if (head == nullptr) return 0;
    *head = nullptr;
    return 1;
}

// Puts the new node at the front, so when a pid occurs twice, search and delete meet the latest
// one first. The handle is stored as given.
int list_insert(sched_process_node** head, int pid, void* handle) {
    if (head == nullptr) return 0;
    new_dbg_str(jobplanner::kTrace, "inserting to list, pid %d, ps_handle %p\n", pid, handle);
    auto* node = new (std::nothrow) sched_process_node{pid, handle, nullptr, *head};
    if (node == nullptr) return 0;
    if (*head != nullptr) (*head)->previous = node;
    *head = node;
    return 1;
}

// Returns the stored handle as an integer, or -5 when no node has the pid. Zero is no sign of a
// miss: a node inserted with a null handle yields it.
intptr_t list_search(const sched_process_node* first, int pid) {
    for (const sched_process_node* node = first; node != nullptr; node = node->next)
        if (node->pid == pid) return reinterpret_cast<intptr_t>(node->handle);
    return -5;
}

// Looks the node up by handle and replaces its pid, the reverse of list_search. Only the first
// match changes, and its place in the list stays the same.
int list_update_item(sched_process_node** head, int pid, void* handle) {
    if (head == nullptr) return 0;
    for (sched_process_node* node = *head; node != nullptr; node = node->next) {
        if (node->handle == handle) {
            new_dbg_str(jobplanner::kTrace, "update list, new pid %d, ps_handle %p\n", pid, handle);
            node->pid = pid;
            return 1;
        }
    }
    new_dbg_str(jobplanner::kTrace, "update list FAILED, new pid <%d>, ps_handle <%p>\n", pid,
                handle);
    return 0;
}

// Unlinks and deletes the first node with this pid; older duplicates stay. The handle itself is
// not closed or freed, so that remains with the caller.
int list_delete(sched_process_node** head, int pid) {
    if (head == nullptr) return 0;
    new_dbg_str(jobplanner::kTrace, "in list delete pid %d\n", pid);
    for (sched_process_node* node = *head; node != nullptr; node = node->next) {
        if (node->pid != pid) continue;
        if (node->previous != nullptr) node->previous->next = node->next;
        if (node->next != nullptr) node->next->previous = node->previous;
        if (*head == node) *head = node->next;
        delete node;
        return 1;
    }
    return 0;
}

// Deletes every node and then the head cell too, so the caller must not use head afterwards. The
// stored handles are left alone.
int list_free(sched_process_node** head) {
    if (head == nullptr) return 1;
    for (sched_process_node* node = *head; node != nullptr;) {
        // Read before the delete, since node->next is gone after it.
        sched_process_node* next = node->next;
        delete node;
        node = next;
    }
    std::free(head);  // the head cell comes from the heap
    return 1;
}

int sorted_list_init(sched_sorted_node** head) {
    if (head == nullptr) return 0;
    *head = nullptr;
    return 1;
}

// The list keeps its own copy of the text, so the caller's buffer may change or go away
// afterwards. Duplicate texts are accepted.
int sorted_list_insert(sched_sorted_node** head, const char* text, int key) {
    if (head == nullptr || text == nullptr) return 0;
    char* copy = strdup(text);
    auto* node = copy != nullptr ? new (std::nothrow) sched_sorted_node{copy, key, nullptr, nullptr}
                                 : nullptr;
    // Covers both a failed copy and a failed node; freeing a null copy does nothing.
    if (node == nullptr) {
        std::free(copy);
        return 0;
    }
    // After every node whose key is not greater: equal keys keep their order.
    sched_sorted_node* before = nullptr;
    // With keys 10, 20, 20, 30 and a new key 20, before stops at the second 20 and the node lands
    // ahead of 30. With a new key 5 it stays null and the node becomes the head.
    for (sched_sorted_node* at = *head; at != nullptr && at->key <= key; at = at->next) before = at;
    node->previous = before;
    node->next = before != nullptr ? before->next : *head;
    if (node->next != nullptr) node->next->previous = node;
    if (before != nullptr) {
        before->next = node;
    } else {
        *head = node;
    }
    return 1;
}

int sorted_list_item_exist(const sched_sorted_node* first, const char* text) {
    if (text == nullptr) return 0;
    for (const sched_sorted_node* node = first; node != nullptr; node = node->next)
        if (std::strcmp(node->text, text) == 0) return 1;
    return 0;
}

// Takes a node, not the head cell. The text handed out is a heap copy the caller must free; when
// copying fails, the key is set all the same and 0 is returned.
int sorted_list_get_item(const sched_sorted_node* node, char** text, int* key) {
    if (node == nullptr || text == nullptr || key == nullptr) return 0;
    *text = strdup(node->text);
    *key = node->key;
    return *text != nullptr ? 1 : 0;
}

// Matches by exact text, not key. Of duplicate texts, the one with the lowest key goes, as it
// comes first.
int sorted_list_delete(sched_sorted_node** head, const char* text) {
    if (head == nullptr || text == nullptr) return 0;
    for (sched_sorted_node* node = *head; node != nullptr; node = node->next) {
        if (std::strcmp(node->text, text) != 0) continue;
        if (node->previous != nullptr) node->previous->next = node->next;
        if (node->next != nullptr) node->next->previous = node->previous;
        if (*head == node) *head = node->next;
        std::free(node->text);
        delete node;
        return 1;
    }
    return 0;
}

int sorted_list_is_empty(const sched_sorted_node* first) {
    return first == nullptr ? 1 : 0;
}

// Unlike list_free, this leaves the head cell to the caller, who must run sorted_list_init on it
// before using it for another list.
int sorted_list_free(sched_sorted_node** head) {
    if (head == nullptr) return 1;
    for (sched_sorted_node* node = *head; node != nullptr;) {
        sched_sorted_node* next = node->next;
        std::free(node->text);
        delete node;
        node = next;
    }
    return 1;
}

}  // extern "C"
