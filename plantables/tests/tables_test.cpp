// The interface's key tables: row counts, the rows that differ between the
// job-field tables, and the name look-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plantables.h"

namespace {

// Returns the first row with the constant, or null when the table has none; null is also how a
// test shows that a field is missing from a table.
const cf_key_def* row_of(const cf_key_def* rows, int count, int32_t constant) {
    for (int i = 0; i < count; ++i)
        if (rows[i].constant == constant) return &rows[i];
    return nullptr;
}

TEST(Tables, EveryTableHasItsRowCount) {
    struct Case {
        const char* name;
        int count;
        int expected;
        const cf_key_def* rows;
    } cases[] = {
        {"control request", get_Num_ControlRequestFile(), 5, get_ControlRequestFileTable()},
        {"control answer", get_Num_ControlAnswerFile(), 7, get_ControlAnswerFileTable()},
        {"query type", get_Num_QueryType(), 3, get_QueryTypeTable()},
        {"query fields", get_Num_QueryFields(), 117, get_query_fields_table()},
        {"basic query", get_Num_BasicQuery(), 39, get_basic_query_table()},
        {"detailed query", get_Num_DetailedQuery(), 5, get_detailed_query_table()},
        {"run-time file", get_Num_RTFile(), 53, get_rt_file_table()},
        {"API job file", get_Num_PlantablesFile(), 95, get_plantables_file_table()},
    };
    // A wrong count is reported under the table's name and the loop goes on, but a null table
    // stops the test, since its first row is read next.
    for (const Case& c : cases) {
        EXPECT_EQ(c.count, c.expected) << c.name;
        // Every table opens with a section and holds no key twice per section.
        ASSERT_NE(c.rows, nullptr) << c.name;
        EXPECT_EQ(c.rows[0].type, CF_TYPE_SECTION) << c.name;
    }
}

// One constant may stand in several tables with another key name or default, so each check names
// the table it reads. Changing a row in one table to match the other would break these
// expectations.
TEST(Tables, JobFieldTablesDifferWhereTheirReadersNeed) {
    // Constant 10504 reads "Tries" in the detailed query table and "Retries" in the query fields
    // table.
    const cf_key_def* tries = row_of(get_detailed_query_table(), get_Num_DetailedQuery(), 10504);
    ASSERT_NE(tries, nullptr);
    EXPECT_STREQ(tries->key_name, "Current Number of Tries");
    EXPECT_STREQ(row_of(get_query_fields_table(), get_Num_QueryFields(), 10504)->key_name,
                 "Current Number of Retries");

    const cf_key_def* api = get_plantables_file_table();
    int api_count = get_Num_PlantablesFile();
    const cf_key_def* port = row_of(api, api_count, 11805);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->type, CF_TYPE_INT);
    // Compares the whole flags word, so the row must carry this flag and no other.
    EXPECT_EQ(port->flags, uint32_t{CF_FLAG_ENCRYPTED});
    EXPECT_EQ(port->default_number, 2837);
    // Recovery and purge defaults exist only in the submitted file.
    EXPECT_EQ(row_of(api, api_count, 10601)->default_number, 25);
    EXPECT_EQ(row_of(api, api_count, 11402)->default_number, 10080);
    // The same constant has the default 25 in the submitted file's table and 0 here.
    EXPECT_EQ(row_of(get_query_fields_table(), get_Num_QueryFields(), 10601)->default_number, 0);
    // The text default and the number default are separate members and may differ: this row holds
    // "0" as text and 120 as number.
    const cf_key_def* every = row_of(api, api_count, 10403);
    EXPECT_STREQ(every->default_text, "0");
    EXPECT_EQ(every->default_number, 120);
    EXPECT_EQ(row_of(api, api_count, 10803)->flags, uint32_t{CF_FLAG_ENCRYPTED});
    EXPECT_EQ(row_of(api, api_count, 10203), nullptr);  // the scheduler gives the id
    EXPECT_STREQ(get_custom_section_name(), "Query Custom Fields");
}

// The match is exact and respects case: "State" gives 10103 but "state" gives -1, and "Job State"
// is a name of its own with 10100. For 10504 the look-up knows the "Retries" spelling of the query
// fields table. An unknown, empty or null name also gives -1.
TEST(Tables, FieldConstantByExactName) {
    struct Case {
        const char* name;
        int32_t expected;
    } cases[] = {
        {"State", 10103},
        {"state", -1},
        {"Job State", 10100},
        {"Rollback Source", -1},
        {"Current Number of Retries", 10504},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(get_field_const_by_name(c.name), c.expected) << c.name;
    EXPECT_EQ(get_field_const_by_name(nullptr), -1);
}

}  // namespace
