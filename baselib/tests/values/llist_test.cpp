// Linked lists and locked lists with iterators.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "baselib.h"

namespace {

int g_a = 1, g_b = 2, g_c = 3;

// ---- ll list ----

class LlListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        list_ = ll_init_list();
        ASSERT_NE(list_, nullptr);
        for (int* data : {&g_a, &g_b, &g_c}) ASSERT_NE(ll_add_node_last(list_, data), nullptr);
    }
    void TearDown() override {
        ll_dispose_list(&list_);
        EXPECT_EQ(list_, nullptr);
    }
    void* next() {
        ll_node* node = ll_get_next_node(list_);
        return node != nullptr ? node->data : nullptr;
    }
    void* prev() {
        ll_node* node = ll_get_prev_node(list_);
        return node != nullptr ? node->data : nullptr;
    }
    ll_list* list_ = nullptr;
};

TEST_F(LlListTest, CursorWalksForwardThenStartsOver) {
    EXPECT_EQ(list_->count, 3);
    EXPECT_EQ(next(), &g_a);
    EXPECT_EQ(next(), &g_b);
    EXPECT_EQ(next(), &g_c);
    EXPECT_EQ(next(), nullptr);
    EXPECT_EQ(next(), &g_a);
}

TEST_F(LlListTest, CursorWalksBackward) {
    EXPECT_EQ(prev(), &g_c);
    EXPECT_EQ(prev(), &g_b);
    EXPECT_EQ(prev(), &g_a);
    EXPECT_EQ(prev(), nullptr);
    EXPECT_EQ(ll_get_first_node(list_)->data, &g_a);
    EXPECT_EQ(ll_get_last_node(list_)->data, &g_c);
    EXPECT_EQ(prev(), &g_b);
}

TEST_F(LlListTest, FreeingTheCursorNodeKeepsTheWalkGoing) {
    EXPECT_EQ(next(), &g_a);
    EXPECT_EQ(next(), &g_b);
    ll_free_node(list_, list_->cursor);  // in the middle
    EXPECT_EQ(next(), &g_c);
    ll_free_node(list_, ll_get_first_node(list_));  // at the front
    EXPECT_EQ(next(), &g_c);
    ll_free_node(list_, list_->cursor);  // the only node
    EXPECT_EQ(list_->count, 0);
    EXPECT_EQ(next(), nullptr);
    EXPECT_EQ(ll_get_first_node(list_), nullptr);
}

TEST(LlListNull, NullListIsHarmless) {
    EXPECT_EQ(ll_add_node_last(nullptr, &g_a), nullptr);
    EXPECT_EQ(ll_get_next_node(nullptr), nullptr);
    ll_free_node(nullptr, nullptr);
    ll_list* none = nullptr;
    ll_dispose_list(&none);
    ll_dispose_list(nullptr);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
    cs_critical_section section;
    cs_initialize_critical_section(&section);
    cs_enter_critical_section(&section);
    cs_enter_critical_section(&section);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        cs_enter_critical_section(&section);
        entered = true;
        cs_leave_critical_section(&section);
    });
    cs_leave_critical_section(&section);
    std_os_sleep(50);
    EXPECT_FALSE(entered);  // still held once
    cs_leave_critical_section(&section);
    other.join();
    EXPECT_TRUE(entered);
    cs_delete_critical_section(&section);
}

// ---- lln list ----

std::vector<void*>* g_seen = nullptr;
void record_freed(void* data) {
    g_seen->push_back(data);
}

class LlnListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen = &freed_;
        list_ = lln_init_list();
        ASSERT_NE(list_, nullptr);
        lln_set_cb(list_, record_freed);
        for (int* data : {&g_a, &g_b, &g_c}) ASSERT_EQ(lln_add_node_last(list_, data), data);
    }
    void TearDown() override {
        if (list_ != nullptr) lln_dispose_list(list_);
        g_seen = nullptr;
    }
    std::vector<void*> walk() {
        std::vector<void*> seen;
        lln_iterator* it = lln_get_list_iterator(list_);
        for (lln_iterator_move_first(it); !lln_iterator_end(it); lln_iterator_move_next(it)) {
            seen.push_back(lln_iterator_get_data(it));
        }
        lln_free_list_iterator(it);
        return seen;
    }
    lln_list* list_ = nullptr;
    std::vector<void*> freed_;
};

TEST_F(LlnListTest, IteratorWalksInOrder) {
    EXPECT_EQ(walk(), (std::vector<void*>{&g_a, &g_b, &g_c}));
    EXPECT_EQ(lln_get_count(list_), 3);
}

TEST_F(LlnListTest, RemovedNodeUnderIteratorIsUncountedButFreedOnlyWhenLeft) {
    lln_iterator* it = lln_get_list_iterator(list_);
    lln_iterator* other = lln_get_list_iterator(list_);
    lln_iterator_move_next(it);
    lln_iterator_move_next(it);      // on b
    lln_iterator_move_first(other);  // on a
    lln_iterator_move_next(other);   // on b
    EXPECT_EQ(lln_iterator_remove_node_move_next(it), 1);
    EXPECT_EQ(lln_iterator_get_data(it), &g_c);
    EXPECT_EQ(lln_get_count(list_), 2);
    EXPECT_EQ(lln_iterator_get_data(other), nullptr);
    EXPECT_FALSE(lln_iterator_end(other));
    EXPECT_TRUE(freed_.empty());  // the other iterator still holds it
    EXPECT_EQ(walk(), (std::vector<void*>{&g_a, &g_c}));

    lln_iterator_move_next(other);
    EXPECT_EQ(lln_iterator_get_data(other), &g_c);
    EXPECT_EQ(freed_, (std::vector<void*>{&g_b}));
    lln_free_list_iterator(it);
    lln_free_list_iterator(other);
}

TEST_F(LlnListTest, NodeMovesWalkBothWaysAndReleaseTheNodeLeft) {
    lln_iterator* it = lln_get_list_iterator(list_);
    lln_iterator* other = lln_get_list_iterator(list_);
    // From no node, previous means the last and next the first.
    ASSERT_NE(lln_get_prev_node(it), nullptr);
    EXPECT_EQ(lln_iterator_get_data(it), &g_c);
    ASSERT_NE(lln_get_prev_node(it), nullptr);
    EXPECT_EQ(lln_iterator_get_data(it), &g_b);
    EXPECT_NE(lln_get_last_node(other), nullptr);
    ASSERT_NE(lln_get_first_node(other), nullptr);
    EXPECT_EQ(lln_iterator_get_data(other), &g_a);

    // b is removed under `it`: it lives while held and is passed over.
    ASSERT_EQ(lln_free_node(list_, &g_b), 1);
    EXPECT_TRUE(freed_.empty());
    ASSERT_NE(lln_get_next_node(other), nullptr);
    EXPECT_EQ(lln_iterator_get_data(other), &g_c);
    ASSERT_NE(lln_get_prev_node(it), nullptr);
    EXPECT_EQ(lln_iterator_get_data(it), &g_a);
    EXPECT_EQ(freed_, (std::vector<void*>{&g_b}));

    EXPECT_EQ(lln_get_prev_node(it), nullptr);  // past the first node
    EXPECT_TRUE(lln_iterator_end(it));
    EXPECT_EQ(lln_get_next_node(other), nullptr);
    EXPECT_EQ(lln_get_next_node(nullptr), nullptr);
    lln_free_list_iterator(it);
    lln_free_list_iterator(other);
}

TEST_F(LlnListTest, FreeNodeRemovesTheFirstLiveMatch) {
    ASSERT_EQ(lln_add_node_last(list_, &g_a), &g_a);
    EXPECT_EQ(lln_free_node(list_, &g_a), 1);
    EXPECT_EQ(walk(), (std::vector<void*>{&g_b, &g_c, &g_a}));
    EXPECT_EQ(lln_free_node(list_, &g_a), 1);
    EXPECT_EQ(lln_free_node(list_, &g_a), 0);
    EXPECT_EQ(freed_, (std::vector<void*>{&g_a, &g_a}));
}

TEST_F(LlnListTest, DisposeWithOpenIteratorLivesUntilItIsFreed) {
    lln_iterator* it = lln_get_list_iterator(list_);
    lln_iterator_move_first(it);
    EXPECT_EQ(lln_dispose_list(list_), 1);
    EXPECT_EQ(lln_get_list_iterator(list_), nullptr);
    EXPECT_EQ(lln_add_node_last(list_, &g_a), nullptr);
    EXPECT_EQ(lln_get_count(list_), 0);
    EXPECT_EQ(freed_, (std::vector<void*>{&g_b, &g_c}));  // a is still held
    EXPECT_EQ(lln_iterator_get_data(it), nullptr);
    EXPECT_EQ(lln_iterator_move_next(it), 0);
    EXPECT_EQ(freed_.size(), 3u);
    // Frees the list; the sanitizer reports it if it does not.
    EXPECT_EQ(lln_free_list_iterator(it), 1);
    list_ = nullptr;
}

TEST(LlnFreeData, FreeDataFlagWinsOverTheCallback) {
    std::vector<void*> freed;
    g_seen = &freed;
    lln_list* list = lln_init_list();
    lln_set_cb(list, record_freed);
    lln_set_free_data_flag(list, 1);
    for (int i = 0; i < 3; ++i) lln_add_node_last(list, std::malloc(16));
    lln_iterator* it = lln_get_list_iterator(list);
    lln_iterator_move_first(it);
    lln_iterator_remove_node_move_next(it);
    lln_free_list_iterator(it);
    lln_dispose_list(list);  // the sanitizer reports data left behind
    EXPECT_TRUE(freed.empty());
    g_seen = nullptr;
}

TEST(LlnNull, NullArgumentsAreRefused) {
    err_clear_error_stack();
    EXPECT_EQ(lln_add_node_last(nullptr, &g_a), nullptr);
    EXPECT_EQ(lln_get_count(nullptr), 0);
    EXPECT_EQ(lln_get_list_iterator(nullptr), nullptr);
    EXPECT_EQ(lln_free_list_iterator(nullptr), 0);
    EXPECT_EQ(err_get_stack_depth(), 0);
    EXPECT_EQ(lln_lock_list(nullptr), 0);
    EXPECT_STREQ(err_get_error_text(0), "invalid function parameter (<lln_lock_list>/<NULL>)");
    EXPECT_EQ(lln_unlock_list(nullptr), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);

    lln_list* list = lln_init_list();
    EXPECT_EQ(lln_add_node_last(list, nullptr), nullptr);
    EXPECT_EQ(lln_get_count(list), 0);
    lln_dispose_list(list);
}

// Writers append and remove while readers walk and remove under iterators;
// every node is freed exactly once and the count comes out right.
TEST(LlnStress, ConcurrentAddRemoveAndWalk) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    lln_list* list = lln_init_list();
    std::atomic<int> freed{0};
    static std::atomic<int>* counter;
    counter = &freed;
    lln_set_cb(list, [](void*) { counter->fetch_add(1); });

    std::vector<std::thread> threads;
    std::vector<std::vector<int>> values(kThreads, std::vector<int>(kPerThread));
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                lln_add_node_last(list, &values[t][i]);
                if (i % 2 == 1) lln_free_node(list, &values[t][i - 1]);
                if (i % 100 == 0 && i > 0) {
                    lln_iterator* it = lln_get_list_iterator(list);
                    for (lln_iterator_move_first(it); !lln_iterator_end(it);) {
                        void* data = lln_iterator_get_data(it);
                        if (data == &values[t][i - 1]) {
                            lln_iterator_remove_node_move_next(it);
                        } else {
                            lln_iterator_move_next(it);
                        }
                    }
                    lln_free_list_iterator(it);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    int removed_by_walk = kThreads * (kPerThread / 100 - 1);
    int expected_left = kThreads * kPerThread / 2 - removed_by_walk;
    EXPECT_EQ(lln_get_count(list), expected_left);
    EXPECT_EQ(freed.load(), kThreads * kPerThread / 2 + removed_by_walk);
    lln_dispose_list(list);
    EXPECT_EQ(freed.load(), kThreads * kPerThread);
}

}  // namespace
