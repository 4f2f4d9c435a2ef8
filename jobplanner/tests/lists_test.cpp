// The exported list utilities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "jobplanner.h"

namespace {

std::vector<std::string> walk(const sched_sorted_node* node) {
    std::vector<std::string> texts;
    for (; node != nullptr; node = node->next) texts.emplace_back(node->text);
    return texts;
}

// Equal keys keep their order of arrival: inserting 5, 3, 5, 9 must read three, five-a, five-b,
// nine, with the later 5 behind the earlier one.
TEST(Lists, SortedTextsKeepInsertionOrderForEqualKeys) {
    sched_sorted_node* head = nullptr;
    ASSERT_TRUE(sorted_list_init(&head));
    EXPECT_TRUE(sorted_list_is_empty(head));
    for (auto [text, key] : std::vector<std::pair<const char*, int>>{
             {"five-a", 5}, {"three", 3}, {"five-b", 5}, {"nine", 9}})
        ASSERT_TRUE(sorted_list_insert(&head, text, key));
    EXPECT_EQ(walk(head), (std::vector<std::string>{"three", "five-a", "five-b", "nine"}));
    EXPECT_TRUE(sorted_list_item_exist(head, "five-b"));
    EXPECT_FALSE(sorted_list_item_exist(head, "Five-b"));
    ASSERT_TRUE(sorted_list_delete(&head, "five-a"));
    // Deleting an absent text reports failure, and the walk below shows that it leaves the list as
    // it was.
    EXPECT_FALSE(sorted_list_delete(&head, "absent"));
    EXPECT_EQ(walk(head), (std::vector<std::string>{"three", "five-b", "nine"}));
    // With five-a gone from between them, five-b must point back to three, the head; walk follows
    // only the forward links and would miss a stale one.
    EXPECT_EQ(head->next->previous, head);
    char* text = nullptr;
    int key = 0;
    ASSERT_TRUE(sorted_list_get_item(head->next, &text, &key));
    EXPECT_STREQ(text, "five-b");
    EXPECT_EQ(key, 5);
    // The text is handed over to the caller, who releases it with free, apart from the list.
    std::free(text);
    sorted_list_free(&head);
}

TEST(Lists, ProcessListLooksAtTheFirstMatch) {
    auto** head = static_cast<sched_process_node**>(std::malloc(sizeof(sched_process_node*)));
    ASSERT_TRUE(list_init(head));
    // The answer is an integer that carries either the stored pointer or -5 for no match.
    EXPECT_EQ(list_search(*head, 10), -5);
    int a = 0, b = 0;
    ASSERT_TRUE(list_insert(head, 10, &a));
    ASSERT_TRUE(list_insert(head, 10, &b));  // at the front
    EXPECT_EQ(list_search(*head, 10), reinterpret_cast<intptr_t>(&b));
    ASSERT_TRUE(list_update_item(head, 11, &a));
    EXPECT_EQ(list_search(*head, 11), reinterpret_cast<intptr_t>(&a));
    EXPECT_FALSE(list_update_item(head, 12, nullptr));
    // Both entries began under 10. Once one answers to 11, this delete leaves nothing under 10, so
    // a second one fails.
    ASSERT_TRUE(list_delete(head, 10));
    EXPECT_EQ(list_search(*head, 10), -5);
    EXPECT_FALSE(list_delete(head, 10));
    EXPECT_TRUE(list_free(head));
}

}  // namespace
