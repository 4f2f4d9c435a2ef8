// Copies between handles, conversion tables, reduced tables and differences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf_table.h"

namespace {

using namespace vxtest;

// The interface's constants of kTable's fields: 1000 + index.
std::vector<cf_key_conversion> interface_pairs() {
    // The three fillers take indexes 0 to 2, so the first real pair lands at index 3. The tests
    // below rely on this: they use 1003 and 1004 as literals and start their loop over the pairs
    // at 3.
    std::vector<cf_key_conversion> pairs = {{-1, -1}, {-1, -1}, {-1, -1}};
    // The order fixes the numbers, since the size is read before each push: kName gets 1003,
    // kCount 1004. kLevel is left out, so it is the field without a pair when values are converted
    // back.
    for (int32_t c : {kName, kCount, kActive, kSize, kList, kNumbers, kSwitches, kPassword})
        pairs.push_back({static_cast<int32_t>(1000 + pairs.size()), c});
    return pairs;
}

TEST(ConfCopyTest, FieldsAndWholeTables) {
    Conf from;
    Conf to;
    ASSERT_TRUE(conf_set_string_field_by_const(from, kName, "copied"));
    int32_t numbers[] = {1, 2};
    ASSERT_TRUE(conf_set_ml_int_field_by_const(from, kNumbers, numbers, 2, "M"));
    EXPECT_TRUE(conf_copy_string_field_by_const(from, kName, to, kName));
    EXPECT_TRUE(conf_copy_ml_int_field_by_const(from, kNumbers, to, kNumbers));
    EXPECT_TRUE(conf_copy_big_int_field_by_const(from, kSize, to, kSize));
    EXPECT_EQ(get_string(to, kName), "copied");
    err_clear_error_stack();
    // kName holds text and kCount an int, so a copy through the int call has to fail, and its
    // error names both constants.
    EXPECT_FALSE(conf_copy_int_field_by_const(from, kName, to, kCount));
    EXPECT_TRUE(
        error_has("Failed to copy between the configuration handles, from consts <101> to <102>"))
        << error_text();
    // Copying a field onto itself keeps the value.
    EXPECT_TRUE(conf_copy_ml_int_field_by_const(from, kNumbers, from, kNumbers));
    int32_t* array = nullptr;
    int32_t count = 0;
    // Source and target were the same field, so a copy that released the target's array before
    // reading the source would lose both numbers.
    ASSERT_TRUE(conf_get_ml_int_field_by_const(from, kNumbers, &array, &count));
    EXPECT_EQ(count, 2);

    ASSERT_TRUE(conf_set_int_field_by_const(from, kLevel, 77));
    // No table is bound here, so the sections and fields that appear in the rendered text come
    // from the copy itself.
    Conf whole(false);
    ASSERT_TRUE(conf_copy_handle_by_table(from, whole, kTable, kRows));
    EXPECT_EQ(render(whole), render(from));
    // A source that lacks one of the table's sections fails the copy.
    ASSERT_TRUE(conf_remove_section(from, "Other"));
    Conf partial(false);
    EXPECT_FALSE(conf_copy_handle_by_table(from, partial, kTable, kRows));
    // The failed copy is not rolled back: name was copied before the missing section was reached
    // and stays in the target.
    EXPECT_EQ(get_string(partial, kName), "copied");

    // The flags are indexed by table row, not by field constant, and a zero leaves that row out.
    int selected[kRows] = {};
    selected[2] = 1;  // count
    ASSERT_TRUE(conf_set_int_field_by_const(from, kCount, 31));
    Conf some;
    ASSERT_TRUE(conf_copy_handle_by_table_by_fields(from, some, kTable, kRows, selected));
    EXPECT_EQ(get_int(some, kCount), 31);
    // The source holds "copied", so reading "default" shows that the unselected row was not
    // touched.
    EXPECT_EQ(get_string(some, kName), "default");
}

TEST(ConfCopyTest, ReducedTable) {
    cf_key_def out[kRows];
    const int32_t wanted[] = {kLevel, kLevel};
    // Asking for kLevel twice yields it once. The count of 2 includes the section row kOther,
    // which is put in front of its field though nobody asked for it.
    ASSERT_EQ(conf_create_dynamic_table(kTable, kRows, out, wanted, 2), 2);
    EXPECT_EQ(out[0].constant, kOther);
    EXPECT_EQ(out[1].constant, kLevel);
    const int32_t two[] = {kCount, kName};
    ASSERT_EQ(conf_create_dynamic_table(kTable, kRows, out, two, 2), 3);
    EXPECT_EQ(out[1].constant, kName);  // in table order
    EXPECT_EQ(out[2].constant, kCount);
}

TEST(ConfCopyTest, ConversionTables) {
    auto pairs = interface_pairs();
    // The interface's own table: the same fields under interface constants.
    std::vector<cf_key_def> api = {{1, "Api", CF_TYPE_SECTION, nullptr, 0, 1, nullptr}};
    // Starts at 3 to skip the filler pairs, whose constants are -1.
    for (size_t i = 3; i < pairs.size(); ++i) {
        int index = 0;
        ASSERT_TRUE(conf_get_field_index_by_const(kTable, kRows, pairs[i].file_constant, &index));
        // Works on a copy of the row, so kTable keeps its own constant while name, type and
        // default carry over.
        cf_key_def row = kTable[index];
        row.constant = pairs[i].interface_constant;
        api.push_back(row);
    }
    Conf file;
    ASSERT_TRUE(conf_set_string_field_by_const(file, kName, "converted"));
    ASSERT_TRUE(conf_set_int_field_by_const(file, kCount, 12));
    Conf iface(false);
    ASSERT_TRUE(conf_set_table(iface, api.data(), static_cast<int>(api.size())));
    // The table passed is the target's. The last argument sets the direction: 1 goes from file
    // constants to interface constants, 0 the other way. A null selection with count 0 converts
    // every row.
    ASSERT_TRUE(conf_copy_handle_consts_table_by_conversion_table(
        file, iface, api.data(), static_cast<int>(api.size()), pairs.data(),
        static_cast<int>(pairs.size()), nullptr, 0, 1))
        << error_text();
    EXPECT_EQ(get_string(iface, 1003), "converted");
    EXPECT_EQ(get_int(iface, 1004), 12);

    // Back again: rows without a pair keep their defaults.
    Conf back;
    // 13 differs from both the 12 in file and the default 5, so the value read from back can only
    // have come from iface.
    ASSERT_TRUE(conf_set_int_field_by_const(iface, 1004, 13));
    ASSERT_TRUE(conf_copy_handle_consts_table_by_conversion_table(
        iface, back, kTable, kRows, pairs.data(), static_cast<int>(pairs.size()), nullptr, 0, 0))
        << error_text();
    EXPECT_EQ(get_int(back, kCount), 13);
    EXPECT_EQ(get_int(back, kLevel), 7);

    // Forward, a row without a pair fails naming the row.
    std::vector<cf_key_def> extra = api;
    extra.push_back({1500, "unpaired", CF_TYPE_INT, nullptr, 0, 1, nullptr});
    Conf target(false);
    ASSERT_TRUE(conf_set_table(target, extra.data(), static_cast<int>(extra.size())));
    err_clear_error_stack();
    EXPECT_FALSE(conf_copy_handle_consts_table_by_conversion_table(
        file, target, extra.data(), static_cast<int>(extra.size()), pairs.data(),
        static_cast<int>(pairs.size()), nullptr, 0, 1));
    EXPECT_TRUE(error_has("did not find field by name <unpaired>.")) << error_text();

    // A selection converts only the selected constants.
    Conf selected(false);
    // Going forward, the selection is given in interface constants: 1004 stands for kCount.
    const int32_t only[] = {1004};
    ASSERT_TRUE(conf_copy_handle_consts_table_by_conversion_table(
        file, selected, api.data(), static_cast<int>(api.size()), pairs.data(),
        static_cast<int>(pairs.size()), only, 1, 1))
        << error_text();
    EXPECT_EQ(get_int(selected, 1004), 12);
    char* value = nullptr;
    // This handle has no table bound, so an unconverted field is absent and the get fails instead
    // of returning a default.
    EXPECT_FALSE(conf_get_string_field_by_const(selected, 1003, &value));
}

// Null against an empty string counts as a difference, and so do equal numbers in another order.
TEST(ConfCopyTest, Differences) {
    Conf a;
    Conf b;
    int32_t first[] = {1, 2};
    int32_t second[] = {2, 1};
    ASSERT_TRUE(conf_set_ml_int_field_by_const(a, kNumbers, first, 2, "M"));
    ASSERT_TRUE(conf_set_ml_int_field_by_const(b, kNumbers, second, 2, "M"));
    ASSERT_TRUE(conf_set_string_field_by_const(a, kName, nullptr));
    ASSERT_TRUE(conf_set_string_field_by_const(b, kName, ""));
    ASSERT_TRUE(conf_set_string_field_by_const(a, kPassword, "one"));
    ASSERT_TRUE(conf_set_string_field_by_const(b, kPassword, "two"));
    int* flags = nullptr;
    int any = 0;
    ASSERT_TRUE(conf_get_deferent_fields(a, b, kTable, kRows, &flags, &any));
    EXPECT_EQ(any, 1);
    // The flags array holds one int per table row and belongs to the caller, so it is copied out
    // before being freed.
    std::vector<int> differ(flags, flags + kRows);
    cv_free(&flags);
    std::vector<int> expected(kRows, 0);
    expected[1] = expected[6] = expected[8] = 1;  // name, numbers, password
    EXPECT_EQ(differ, expected);

    Conf same;
    ASSERT_TRUE(conf_get_deferent_fields(same, same, kTable, kRows, &flags, &any));
    EXPECT_EQ(any, 0);
    // The array is handed out even when nothing differs, so it still has to be freed.
    cv_free(&flags);
    Conf unbound(false);
    EXPECT_FALSE(conf_get_deferent_fields(same, unbound, kTable, kRows, &flags, &any));
    // A failed comparison leaves a null array, so the caller has nothing to free.
    EXPECT_EQ(flags, nullptr);
}

}  // namespace
