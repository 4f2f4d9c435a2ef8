// The integer-keyed hash table: buckets, insertion order, duplicates,
// deletion, enumeration, and data that stays the caller's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "baselib.h"
#include "keytables.h"

namespace {

struct Table {
    explicit Table(int buckets) : table(hash_init(buckets)) {}
    ~Table() { hash_clean(table); }
    hash_table* table;
};

std::vector<std::pair<int, void*>> walk(hash_table* table) {
    std::vector<std::pair<int, void*>> seen;
    hash_enum_context* context = hash_enum(table);
    int key = 0;
    void* data = nullptr;
    while (hash_get_next(table, context, &key, &data)) seen.emplace_back(key, data);
    hash_free_enum(context);
    return seen;
}

TEST(HashTable, EntriesComeBucketByBucketInInsertionOrder) {
    Table t(1024);
    int a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(hash_insert(t.table, 1029, &a), 1);
    ASSERT_EQ(hash_insert(t.table, 7, &b), 1);
    ASSERT_EQ(hash_insert(t.table, 5, &c), 1);
    ASSERT_EQ(hash_insert(t.table, 0, &d), 1);
    std::vector<std::pair<int, void*>> expected = {{0, &d}, {1029, &a}, {5, &c}, {7, &b}};
    EXPECT_EQ(walk(t.table), expected) << "1029 and 5 share bucket 5, 1029 first";
}

TEST(HashTable, DuplicatesAreRefusedAndTheFirstEntryKept) {
    Table t(1024);
    int first = 1, second = 2;
    ASSERT_EQ(hash_insert(t.table, 7, &first), 1);
    EXPECT_EQ(hash_insert(t.table, 7, &second), 0);
    EXPECT_NE(std::string(err_get_error_msg()).find("duplicate key into hash table <7>"),
              std::string::npos)
        << err_get_error_msg();
    void* found = nullptr;
    ASSERT_EQ(hash_search(t.table, 7, &found), 1);
    EXPECT_EQ(found, &first);
    EXPECT_EQ(hash_insert(t.table, -1, &first), 0) << "keys start at 0";
}

TEST(HashTable, DeleteGivesTheDataBackAndLeavesOthersInPlace) {
    Table t(4);
    int values[6] = {};
    for (int key = 0; key < 6; ++key) ASSERT_EQ(hash_insert(t.table, key * 4, &values[key]), 1);
    void* data = nullptr;
    ASSERT_EQ(hash_delete(t.table, 8, &data), 1);
    EXPECT_EQ(data, &values[2]);
    void* untouched = &values[0];
    EXPECT_EQ(hash_delete(t.table, 8, &untouched), 0);
    EXPECT_EQ(untouched, &values[0]);
    EXPECT_EQ(hash_search(t.table, 9, &untouched), 0);
    std::vector<int> keys;
    for (auto& [key, value] : walk(t.table)) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int>{0, 4, 12, 16, 20}));
}

TEST(HashTable, EmptyTablesAndNullArguments) {
    Table t(16);
    EXPECT_TRUE(walk(t.table).empty());
    EXPECT_EQ(hash_insert(nullptr, 1, nullptr), 0);
    EXPECT_EQ(hash_enum(nullptr), nullptr);
    EXPECT_EQ(hash_get_next(t.table, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(hash_init(0), nullptr);
    hash_clean(nullptr);
    hash_free_enum(nullptr);
}

TEST(HashTable, CleanLeavesTheCallersData) {
    auto data = std::make_unique<std::string>("still mine");
    hash_table* table = hash_init(8);
    ASSERT_EQ(hash_insert(table, 3, data.get()), 1);
    hash_clean(table);
    EXPECT_EQ(*data, "still mine");  // the sanitizer would see a free of it
}

}  // namespace
