// Locked hash table.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "baselib.h"

namespace {

std::vector<std::string> keys_in_order(cvh_hash_table* table) {
    std::vector<std::string> keys;
    cvh_iterator* it = nullptr;
    EXPECT_EQ(cvh_get_iterator(table, &it), 1);
    for (cvh_element* element = cvh_iterator_move_first(it); element != nullptr;
         element = cvh_iterator_move_next(it)) {
        const char* key = nullptr;
        cvh_get_user_data(element, &key);
        EXPECT_STREQ(key, cvh_iterator_get_key(it));
        keys.emplace_back(key);
    }
    EXPECT_TRUE(cvh_iterator_is_eol(it));
    cvh_free_iterator(&it);
    EXPECT_EQ(it, nullptr);
    return keys;
}

class HashTableTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }
    void TearDown() override { cvh_free_hash_table(table_); }
    void make(int rows) {
        table_ = cvh_allocate_hash_table(rows);
        ASSERT_NE(table_, nullptr);
    }
    cvh_hash_table* table_ = nullptr;
    int one_ = 1, two_ = 2;
};

TEST_F(HashTableTest, FindsByExactKey) {
    make(17);
    EXPECT_EQ(cvh_get_size(table_), 17);
    EXPECT_EQ(cvh_insert_to_table(table_, "Alpha", &one_), 1);
    EXPECT_EQ(cvh_insert_to_table(table_, "", &two_), 1);
    EXPECT_EQ(cvh_find_element(table_, "Alpha"), &one_);
    EXPECT_EQ(cvh_find_element(table_, ""), &two_);
    EXPECT_EQ(cvh_find_element(table_, "alpha"), nullptr);
    EXPECT_EQ(cvh_find_element(table_, "Alph"), nullptr);
    EXPECT_EQ(cvh_remove_from_table(table_, "Alpha"), &one_);
    EXPECT_EQ(cvh_find_element(table_, "Alpha"), nullptr);
    EXPECT_EQ(cvh_remove_from_table(table_, "Alpha"), nullptr);
}

TEST_F(HashTableTest, DuplicateKeyIsRefusedAndKeepsTheFirstData) {
    make(5);
    ASSERT_EQ(cvh_insert_to_table(table_, "job-1", &one_), 1);
    EXPECT_EQ(cvh_insert_to_table(table_, "job-1", &two_), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_HASHDUP);
    EXPECT_STREQ(err_get_error_text(0), "Failed to insert duplicate key into hash table <job-1>");
    EXPECT_EQ(cvh_find_element(table_, "job-1"), &one_);
}

TEST_F(HashTableTest, OneRowKeepsInsertionOrder) {
    make(1);
    for (const char* key : {"c", "a", "b", "aa"}) cvh_insert_to_table(table_, key, &one_);
    EXPECT_EQ(keys_in_order(table_), (std::vector<std::string>{"c", "a", "b", "aa"}));
}

// The default hash is the CRC-32 of the key; the row its absolute value
// modulo the row count. Iteration shows the rows.
TEST_F(HashTableTest, DefaultHashPlacesKeysByCrc) {
    constexpr int kRows = 7;
    make(kRows);
    std::multimap<int, std::string> by_row;
    for (int i = 0; i < 40; ++i) {
        std::string key = "key" + std::to_string(i);
        updcrc(nullptr, 0);
        auto hash = static_cast<int32_t>(
            updcrc(reinterpret_cast<const unsigned char*>(key.data()), key.size()));
        int64_t wide = hash;
        by_row.emplace(static_cast<int>((wide < 0 ? -wide : wide) % kRows), key);
        cvh_insert_to_table(table_, key.c_str(), &one_);
    }
    std::vector<std::string> expected;
    for (auto& [row, key] : by_row) expected.push_back(key);
    EXPECT_EQ(keys_in_order(table_), expected);
}

TEST_F(HashTableTest, HashingLeavesTheThreadsRunningCrcAlone) {
    make(3);
    updcrc(nullptr, 0);
    updcrc(reinterpret_cast<const unsigned char*>("ab"), 2);
    cvh_insert_to_table(table_, "key", &one_);
    cvh_find_element(table_, "key");
    uint32_t crc = updcrc(reinterpret_cast<const unsigned char*>("c"), 1);
    uint32_t reg = 0xFFFFFFFFu;
    EXPECT_EQ(crc, buffer_crc(&reg, reinterpret_cast<const unsigned char*>("abc"), 3));
}

int32_t number_hash(const char* key) {
    return std::strcmp(key, "min") == 0 ? INT32_MIN : std::atoi(key);
}

TEST_F(HashTableTest, NegativeHashesUseTheirAbsoluteValue) {
    make(3);
    cvh_set_hash_cb(table_, number_hash);
    // rows: |-5| % 3 = 2, 2147483648 % 3 = 2, 4 % 3 = 1, -3 -> 0
    for (const char* key : {"-5", "min", "4", "-3"}) {
        ASSERT_EQ(cvh_insert_to_table(table_, key, &one_), 1) << key;
    }
    EXPECT_EQ(keys_in_order(table_), (std::vector<std::string>{"-3", "4", "-5", "min"}));
    EXPECT_EQ(cvh_find_element(table_, "min"), &one_);
}

std::vector<void*>* g_cleaned = nullptr;
void record_cleanup(cvh_hash_table*, void* data) {
    g_cleaned->push_back(data);
}

TEST_F(HashTableTest, RemovingEverythingThroughTheIterator) {
    std::vector<void*> cleaned;
    g_cleaned = &cleaned;
    make(4);
    cvh_set_appl_cleanup_cb(table_, record_cleanup);
    std::vector<int> data(20);
    for (int i = 0; i < 20; ++i) cvh_insert_to_table(table_, std::to_string(i).c_str(), &data[i]);

    cvh_iterator* it = nullptr;
    cvh_get_iterator(table_, &it);
    std::vector<void*> removed;
    cvh_iterator_move_first(it);
    while (!cvh_iterator_is_eol(it)) {
        void* user = cvh_iterator_get_user_data(it);
        EXPECT_EQ(cvh_iterator_remove_node_move_next(it), user);
        removed.push_back(user);
    }
    EXPECT_EQ(cvh_iterator_remove_node_move_next(it), nullptr);
    EXPECT_EQ(cvh_iterator_move_first(it), nullptr);
    EXPECT_TRUE(cvh_iterator_is_eol(it));
    cvh_free_iterator(&it);

    EXPECT_EQ(removed.size(), 20u);
    EXPECT_EQ(cleaned, removed);
    EXPECT_TRUE(keys_in_order(table_).empty());
    g_cleaned = nullptr;
}

TEST_F(HashTableTest, FreeingTheTableCleansUpEveryElement) {
    std::vector<void*> cleaned;
    g_cleaned = &cleaned;
    make(2);
    cvh_set_appl_cleanup_cb(table_, record_cleanup);
    cvh_insert_to_table(table_, "a", &one_);
    cvh_insert_to_table(table_, "b", &two_);
    cvh_remove_from_table(table_, "a");
    EXPECT_EQ(cleaned, (std::vector<void*>{&one_}));
    cvh_free_hash_table(table_);
    table_ = nullptr;
    EXPECT_EQ(cleaned, (std::vector<void*>{&one_, &two_}));
    g_cleaned = nullptr;
}

// Removing the element the thread's own iterator stands on leaves the
// iterator on nothing; moving on continues with the rest of the row.
TEST_F(HashTableTest, RemovingTheIteratorsElementByKey) {
    make(1);
    for (const char* key : {"a", "b", "c"}) cvh_insert_to_table(table_, key, &one_);
    cvh_iterator* it = nullptr;
    cvh_get_iterator(table_, &it);
    cvh_iterator_move_first(it);
    cvh_iterator_move_next(it);  // on b
    EXPECT_EQ(cvh_remove_from_table(table_, "b"), &one_);
    EXPECT_EQ(cvh_iterator_get_key(it), nullptr);
    ASSERT_NE(cvh_iterator_move_next(it), nullptr);
    EXPECT_STREQ(cvh_iterator_get_key(it), "c");
    cvh_free_iterator(&it);
    EXPECT_EQ(keys_in_order(table_), (std::vector<std::string>{"a", "c"}));
}

TEST_F(HashTableTest, BadArguments) {
    EXPECT_EQ(cvh_allocate_hash_table(0), nullptr);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
    make(3);
    EXPECT_EQ(cvh_insert_to_table(table_, nullptr, &one_), 0);
    EXPECT_EQ(cvh_insert_to_table(nullptr, "a", &one_), 0);
    EXPECT_EQ(cvh_find_element(nullptr, "a"), nullptr);
    EXPECT_EQ(cvh_lock_row(nullptr, "a"), 0);
    EXPECT_EQ(cvh_get_iterator(table_, nullptr), 0);
    EXPECT_EQ(cvh_free_iterator(nullptr), 0);
    EXPECT_TRUE(cvh_iterator_is_eol(nullptr));
    EXPECT_EQ(cvh_get_user_data(nullptr, nullptr), nullptr);
}

// An iterator standing on a row holds its lock: another thread's insert
// into that row waits until the iterator is freed.
TEST_F(HashTableTest, IteratorBlocksItsRowForOtherThreads) {
    make(1);
    cvh_insert_to_table(table_, "a", &one_);
    cvh_iterator* it = nullptr;
    cvh_get_iterator(table_, &it);
    ASSERT_NE(cvh_iterator_move_first(it), nullptr);
    std::atomic<bool> inserted{false};
    std::thread other([&] {
        cvh_insert_to_table(table_, "b", &two_);
        inserted = true;
    });
    std_os_sleep(100);
    EXPECT_FALSE(inserted);
    cvh_free_iterator(&it);
    other.join();
    EXPECT_TRUE(inserted);
    EXPECT_EQ(cvh_find_element(table_, "b"), &two_);
}

// Threads insert-if-absent the same keys under the row lock, and insert,
// find and remove keys of their own at the same time; exactly one thread
// wins each shared key and nothing is lost.
TEST_F(HashTableTest, ConcurrentUseFromManyThreads) {
    constexpr int kThreads = 8;
    constexpr int kKeys = 3000;
    make(97);
    std::atomic<int> wins{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kKeys; ++i) {
                std::string shared = "shared-" + std::to_string(i);
                cvh_lock_row(table_, shared.c_str());
                if (cvh_find_element(table_, shared.c_str()) == nullptr &&
                    cvh_insert_to_table(table_, shared.c_str(), &one_) == 1) {
                    ++wins;
                }
                cvh_release_row(table_, shared.c_str());

                std::string own = "t" + std::to_string(t) + "-" + std::to_string(i);
                if (cvh_insert_to_table(table_, own.c_str(), &two_) != 1) ++failures;
                if (cvh_find_element(table_, own.c_str()) != &two_) ++failures;
                if (i % 2 == 0 && cvh_remove_from_table(table_, own.c_str()) != &two_) ++failures;
                if (i % 500 == 0) keys_in_order(table_);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wins.load(), kKeys);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(keys_in_order(table_).size(), static_cast<size_t>(kKeys + kThreads * kKeys / 2));
}

}  // namespace
