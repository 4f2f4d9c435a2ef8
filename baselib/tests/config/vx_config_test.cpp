// Configuration handles: key tables, look-up, typed access, removal and
// search contexts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "conf_table.h"

namespace {

using namespace vxtest;

// Binds the table and renders the whole handle as text, so one comparison covers section order,
// field order, number formats and the framing of multi-line values.
TEST(ConfTableTest, BindingGivesHeaderAndDefaults) {
    Conf h;
    // The text list carries its own end in the closing null, while the int and bool arrays below
    // have no end mark and are passed with a count of 2.
    char* list[] = {const_cast<char*>("a"), const_cast<char*>("b"), nullptr};
    int32_t numbers[] = {3, -4};
    int32_t switches[] = {1, 0};
    ASSERT_TRUE(conf_set_ml_string_field_by_const(h, kList, list, "M1"));
    ASSERT_TRUE(conf_set_ml_int_field_by_const(h, kNumbers, numbers, 2, "M2"));
    ASSERT_TRUE(conf_set_ml_bool_field_by_const(h, kSwitches, switches, 2, "M3"));
    // The last argument of the setters ends up in the lines framing the value: "M1" gives
    // _ml_text_M1 before and after a and b. Rows that were not set appear with their defaults, and
    // bools are written as TRUE or FALSE.
    EXPECT_EQ(render(h),
              "[_cf_header_]\nversion=2\n\n"
              "[Params]\nname=default\ncount=5\nactive=TRUE\nsize=1234567890123\n"
              "list=_ml_text_M1\na\nb\n_ml_text_M1\n"
              "numbers=_ml_int_M2\n3\n-4\n_ml_int_M2\n"
              "switches=_ml_bool_M3\nTRUE\nFALSE\n_ml_bool_M3\n"
              "password=\nhidden=h\nfrozen=f\n\n"
              "[Other]\nlevel=7\n\n");
    // A bool row's default text is not used; its default number is.
    int32_t active = 0;
    ASSERT_TRUE(conf_get_bool_field_by_const(h, kActive, &active));
    EXPECT_EQ(active, 1);
    // The header can be read by name like an ordinary section, although no row constant is used
    // for it here.
    int32_t version = 0;
    ASSERT_TRUE(conf_get_int_field(h, "_cf_header_", "version", &version));
    EXPECT_EQ(version, 2);
}

TEST(ConfTableTest, BadTables) {
    Conf h(false);
    // A field row needs a section row before it. This table starts with a field, so binding fails
    // and the error names Psection.
    const cf_key_def field_first[] = {{1, "name", CF_TYPE_STRING, nullptr, 0, 1, nullptr}};
    err_clear_error_stack();
    EXPECT_FALSE(conf_set_table(h, field_first, 1));
    EXPECT_TRUE(error_has("conf_set_table")) << error_text();
    EXPECT_TRUE(error_has("Psection"));

    // The section row is valid, so the failure comes from the second row, whose type 9 is not a
    // known one. The errors give both its constant, 11, and its name.
    const cf_key_def bad_type[] = {{10, "S", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
                                   {11, "odd", 9, nullptr, 0, 1, nullptr}};
    err_clear_error_stack();
    EXPECT_FALSE(conf_set_table(h, bad_type, 2));
    EXPECT_TRUE(error_has("field type mismatch for const <11> (not a known constant)."))
        << error_text();
    EXPECT_TRUE(error_has("no field type for field odd"));

    // Freeing through the address of a null handle counts as success, so cleanup code need not
    // test for it first.
    conf_handle* none = nullptr;
    EXPECT_TRUE(conf_free_handle(&none));
}

TEST(ConfTableTest, LookUpByConstant) {
    // Constant 5 stands in both sections with different defaults, 1 under A and 2 under B, so the
    // value read back tells which row was found.
    const cf_key_def twice[] = {{1, "A", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
                                {5, "x", CF_TYPE_INT, nullptr, 1, 1, nullptr},
                                {2, "B", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
                                {5, "y", CF_TYPE_INT, nullptr, 2, 1, nullptr}};
    Conf h(false);
    ASSERT_TRUE(conf_set_table(h, twice, 4));
    EXPECT_EQ(get_int(h, 5), 1);  // the earlier section wins

    // Fields of a section made by name are reached by section only.
    const cf_key_def item[] = {{20, "size", CF_TYPE_INT, nullptr, 9, 1, nullptr}};
    // The rows given here hold fields without a section row, since the section name is passed
    // separately. Constant 20 is not in the bound table, so the look-up by constant fails, while
    // the look-up through "item1" succeeds and also shows that case is ignored.
    ASSERT_TRUE(conf_set_section(h, "Item1", item, 1));
    int32_t value = 0;
    err_clear_error_stack();
    EXPECT_FALSE(conf_get_int_field_by_const(h, 20, &value));
    EXPECT_TRUE(error_has("could not retrieve field constant <20>")) << error_text();
    ASSERT_TRUE(conf_get_int_field_by_section(h, "item1", 20, &value));
    EXPECT_EQ(value, 9);

    // Look-up by constant needs a bound table.
    Conf unbound(false);
    // The section does hold constant 20, so the failure below is due to the unbound table and not
    // to an absent field.
    ASSERT_TRUE(conf_set_section(unbound, "S", item, 1));
    err_clear_error_stack();
    EXPECT_FALSE(conf_get_int_field_by_const(unbound, 20, &value));
    EXPECT_TRUE(error_has("file_handle->table"));

    // The index is a zero-based position in the row array. Constant 5 is at positions 1 and 3, and
    // the first match, 1, is returned.
    int index = -1;
    EXPECT_TRUE(conf_get_field_index_by_const(twice, 4, 5, &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(conf_get_field_index_by_const(twice, 4, 99, &index));
    // Section rows are searched as well as field rows: constant 2 belongs to section B. An unknown
    // constant gives null instead of a name.
    EXPECT_STREQ(conf_get_field_name(twice, 4, 2), "B");
    EXPECT_EQ(conf_get_field_name(twice, 4, 99), nullptr);
}

TEST(ConfTableTest, SectionNamesAndTheNameIndex) {
    const cf_key_def none[] = {{1, "v", CF_TYPE_INT, nullptr, 0, 1, nullptr}};
    // Runs the same steps without and with the name index, because the two modes treat names that
    // differ in case differently.
    for (int indexed : {0, 1}) {
        Conf h(false);
        if (indexed) {
            ASSERT_TRUE(conf_use_hash_table(h, 1, 17));
        }
        ASSERT_TRUE(conf_set_section(h, "Item", none, 1));
        // Without the index, "ITEM" matches the existing "Item" and no second section appears.
        // With it, the two spellings are separate sections, hence one name or two in the count
        // below.
        ASSERT_TRUE(conf_set_section(h, "ITEM", none, 1));
        conf_search_context* context = nullptr;
        ASSERT_TRUE(conf_init_section_search_context(h, &context));
        std::vector<std::string> names;
        const char* name = nullptr;
        while (conf_get_next_section(context, &name)) names.push_back(name);
        EXPECT_EQ(name, nullptr);
        conf_free_search_context(context);
        EXPECT_EQ(names.size(), indexed ? 2u : 1u);  // the header is never listed

        // Renaming to a name already in use is refused, even when it is the section's own. The
        // removal then has to find the section under its new name, and a second removal fails
        // because it is gone.
        EXPECT_TRUE(conf_rename_section(h, "Item", "Renamed"));
        EXPECT_FALSE(conf_rename_section(h, "Renamed", "Renamed"));
        EXPECT_TRUE(conf_remove_section(h, "Renamed"));
        EXPECT_FALSE(conf_remove_section(h, "Renamed"));
    }
    int matched = 0;
    Conf h(false);
    ASSERT_TRUE(conf_set_section(h, "Job_1", none, 1));
    ASSERT_TRUE(conf_set_section(h, "job_2", none, 1));
    ASSERT_TRUE(conf_set_section(h, "Other", none, 1));
    // The prefix is compared without regard to case, so "JOB_" matches Job_1 and job_2 but not
    // Other, and matched becomes 2.
    ASSERT_TRUE(conf_set_sections_by_prefix(h, "JOB_", none, 1, &matched));
    EXPECT_EQ(matched, 2);
}

TEST(ConfAccessTest, ReadAndSetEveryType) {
    Conf h;
    // The setters reach their fields by constant, by name and by section plus constant. The values
    // are then read back by constant, which shows that these routes lead to the same field;
    // "params" and "COUNT" also match despite their case.
    ASSERT_TRUE(conf_set_string_field_by_const(h, kName, "job one"));
    ASSERT_TRUE(conf_set_int_field(h, "params", "COUNT", -17));
    ASSERT_TRUE(conf_set_bool_field_by_section(h, "Params", kActive, 0));
    cvbn big{999999, 4294};
    ASSERT_TRUE(conf_set_big_int_field_by_const(h, kSize, &big));
    EXPECT_EQ(get_string(h, kName), "job one");
    EXPECT_EQ(get_int(h, kCount), -17);
    cvbn* out = nullptr;
    // The getter hands out a number that the caller must release with cvbn_free_handle.
    ASSERT_TRUE(conf_get_big_int_field_by_const(h, kSize, &out));
    EXPECT_EQ(out->high, 4294u);
    EXPECT_EQ(out->low, 999999u);
    cvbn_free_handle(out);

    ASSERT_TRUE(conf_set_string_field_by_const(h, kName, nullptr));
    EXPECT_EQ(get_string(h, kName), "<null>");

    err_clear_error_stack();
    // A bool takes 0 or 1. The value 2 is refused with an error that names the field and the
    // value.
    EXPECT_FALSE(conf_set_bool_field_by_const(h, kActive, 2));
    EXPECT_TRUE(error_has("illegal value: field <active>  value <2>")) << error_text();
    EXPECT_FALSE(conf_set_int_field_by_const(h, kName, 3));
    EXPECT_TRUE(error_has("field type mismatch for const <101> (not int).")) << error_text();
    int32_t value = 0;
    // The field was looked up by name, so the mismatch error shows -1 where the look-up by
    // constant above showed 101.
    EXPECT_FALSE(conf_get_int_field(h, "Params", "name", &value));
    EXPECT_TRUE(error_has("field type mismatch for const <-1> (not int)."));
    // An unknown field or section makes the getter fail; it does not fall back to a default.
    EXPECT_FALSE(conf_get_int_field(h, "Params", "missing", &value));
    EXPECT_FALSE(conf_get_int_field(h, "Nowhere", "count", &value));
}

// A handle shared by threads is read with the copying getter: the copy is
// made under the handle's critical section, so a setter on another thread
// never frees the text under the reader.
TEST(ConfAccessTest, CopyingGetterIsSafeAgainstAConcurrentSetter) {
    Conf h(true, 1);
    // The texts differ in length and letter, so a read that mixed the two would equal neither and
    // be counted in odd.
    const std::string one(40, 'a'), two(300, 'b');
    ASSERT_TRUE(conf_set_string_field_by_const(h, kName, one.c_str()));
    std::thread setter([&] {
        for (int i = 0; i < 20000; ++i) {
            conf_set_string_field_by_const(h, kName, (i % 2 ? one : two).c_str());
        }
    });
    int odd = 0;
    for (int i = 0; i < 20000; ++i) {
        char* copy = nullptr;
        ASSERT_TRUE(conf_get_string_field_by_const_copy(h, kName, &copy));
        ASSERT_NE(copy, nullptr);
        std::string seen = copy;
        // Each copy belongs to the caller and is freed in the same pass, after its text has been
        // moved into a std::string.
        cv_free(&copy);
        if (seen != one && seen != two) ++odd;
    }
    setter.join();
    EXPECT_EQ(odd, 0);

    ASSERT_TRUE(conf_set_string_field_by_const(h, kName, nullptr));
    // Starting from a non-null pointer proves that the getter itself writes null for a null text
    // and still reports success. The same getter refuses kCount, which is not a text field.
    char* copy = reinterpret_cast<char*>(1);
    ASSERT_TRUE(conf_get_string_field_by_const_copy(h, kName, &copy));
    EXPECT_EQ(copy, nullptr);
    EXPECT_FALSE(conf_get_string_field_by_const_copy(h, kCount, &copy));
}

// The joining getter builds its text under the handle's critical section
// too: a setter replacing the lines on another thread never frees them
// while they are joined.
TEST(ConfAccessTest, JoiningGetterIsSafeAgainstAConcurrentSetter) {
    Conf h(true, 1);
    // The two values have different line counts, two and three, so a join that caught a
    // half-replaced list would match neither. Both use a bare newline, which is what the joining
    // getter puts between lines.
    const std::string one = std::string(40, 'a') + "\n" + std::string(40, 'c');
    const std::string two = std::string(300, 'b') + "\nx\ny";
    ASSERT_TRUE(conf_set_ml_string_field_by_const_as_string(h, kList, one.c_str(), nullptr));
    std::thread setter([&] {
        for (int i = 0; i < 20000; ++i)
            conf_set_ml_string_field_by_const_as_string(h, kList, (i % 2 ? one : two).c_str(),
                                                        nullptr);
    });
    int odd = 0;
    for (int i = 0; i < 20000; ++i) {
        char* joined = nullptr;
        ASSERT_TRUE(conf_get_ml_string_field_by_const_as_string(h, kList, &joined));
        ASSERT_NE(joined, nullptr);
        std::string seen = joined;
        cv_free(&joined);
        if (seen != one && seen != two) ++odd;
    }
    setter.join();
    EXPECT_EQ(odd, 0);
}

TEST(ConfAccessTest, MultiLineValues) {
    Conf h;
    // Both line ending styles split the text, but the joined result uses a plain newline, so
    // "a\nb\r\nc" comes back as "a\nb\nc".
    ASSERT_TRUE(conf_set_ml_string_field_by_const_as_string(h, kList, "a\nb\r\nc", nullptr));
    char* joined = nullptr;
    ASSERT_TRUE(conf_get_ml_string_field_as_string(h, "Params", "list", &joined));
    EXPECT_STREQ(joined, "a\nb\nc");
    cv_free(&joined);
    ASSERT_TRUE(
        conf_set_ml_string_field_by_const_as_string_by_separator(h, kList, "x;y", "m", ';'));
    // The separator for joining is a string and is independent of the character used to split:
    // "x;y" split at ';' and joined with ", " gives "x, y".
    ASSERT_TRUE(conf_get_ml_string_field_by_const_as_string_with_sep(h, kList, &joined, ", "));
    EXPECT_STREQ(joined, "x, y");
    cv_free(&joined);
    // A null list is a legal value. The array getter then returns null, while the joining getter
    // returns an empty string that is still released with cv_free.
    ASSERT_TRUE(conf_set_ml_string_field_by_const(h, kList, nullptr, nullptr));
    char** list = reinterpret_cast<char**>(1);
    ASSERT_TRUE(conf_get_ml_string_field_by_const(h, kList, &list));
    EXPECT_EQ(list, nullptr);
    ASSERT_TRUE(conf_get_ml_string_field_as_string(h, "Params", "list", &joined));
    EXPECT_STREQ(joined, "");
    cv_free(&joined);

    // One bad element is enough to refuse the array: 1 is a valid bool, 3 is not, and the error
    // quotes the 3.
    int32_t bad[] = {1, 3};
    err_clear_error_stack();
    EXPECT_FALSE(conf_set_ml_bool_field_by_const(h, kSwitches, bad, 2, nullptr));
    EXPECT_TRUE(error_has("value <3>"));
    int32_t ints[] = {4, 5, 6};
    ASSERT_TRUE(conf_set_ml_int_field(h, "Params", "numbers", ints, 3, nullptr));
    int32_t* array = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(conf_get_ml_int_field_by_section(h, "Params", kNumbers, &array, &count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(array[2], 6);
    // Multi-line setters need the exact type.
    EXPECT_FALSE(conf_set_ml_int_field_by_const(h, kSwitches, ints, 3, nullptr));
}

TEST(ConfAccessTest, AccessChecks) {
    Conf h;
    char* value = nullptr;
    // Access checks are off at first, so the hidden field can be read and the frozen one written.
    // The same calls fail once checking is turned on.
    EXPECT_TRUE(conf_get_string_field_by_const(h, kHidden, &value));
    EXPECT_TRUE(conf_set_string_field_by_const(h, kFrozen, "x"));
    ASSERT_TRUE(conf_use_check_read_write_access(h, 1));
    int flag = 0;
    ASSERT_TRUE(conf_is_check_read_write_access(h, &flag));
    EXPECT_EQ(flag, 1);
    err_clear_error_stack();
    EXPECT_FALSE(conf_get_string_field_by_const(h, kHidden, &value));
    // A refused access leaves two errors, one giving the reason and one saying whether a read or a
    // write failed.
    EXPECT_TRUE(error_has("access field <hidden> is denied.")) << error_text();
    EXPECT_TRUE(error_has("failed to read field <hidden>."));
    err_clear_error_stack();
    EXPECT_FALSE(conf_set_string_field_by_const(h, kFrozen, "y"));
    EXPECT_TRUE(error_has("failed to write field <frozen>.")) << error_text();
    EXPECT_TRUE(error_has("access field <frozen> is denied."));
    // Frozen blocks writing but not reading. The value is still the "x" stored before checking was
    // turned on, so the refused "y" changed nothing.
    EXPECT_TRUE(conf_get_string_field_by_const(h, kFrozen, &value));
    EXPECT_STREQ(value, "x");
}

TEST(ConfAccessTest, UntypedFieldsAreTypedOnFirstAccess) {
    Conf h(false);
    ASSERT_TRUE(conf_read_buffer_to_handle(h, "[S]\nn=12\nb=true\nt=x\nbad=yes\n\xFF"));
    int32_t value = 0;
    // This first successful read settles n as an int, which is why the text getter below is
    // refused although the file held plain text.
    ASSERT_TRUE(conf_get_int_field(h, "S", "n", &value));
    EXPECT_EQ(value, 12);
    char* text = nullptr;
    err_clear_error_stack();
    EXPECT_FALSE(conf_get_string_field(h, "S", "n", &text));
    EXPECT_TRUE(error_has("(not text)")) << error_text();
    ASSERT_TRUE(conf_get_bool_field(h, "S", "b", &value));
    EXPECT_EQ(value, 1);
    // "yes" is neither a bool nor an int here; the accepted bool spelling used above is "true".
    EXPECT_FALSE(conf_get_bool_field(h, "S", "bad", &value));
    EXPECT_FALSE(conf_get_int_field(h, "S", "bad", &value));
    EXPECT_TRUE(error_has("illegal value: field <bad>  value <yes>"));
    int32_t type = 0;
    // Asking for the type does not settle it: t still reports -1, and the text getter can then
    // claim it.
    ASSERT_TRUE(conf_get_field_type(h, "S", "t", &type));
    EXPECT_EQ(type, -1);
    ASSERT_TRUE(conf_get_string_field(h, "S", "t", &text));
    EXPECT_STREQ(text, "x");

    // Binding a table types the field by its row.
    const cf_key_def rows[] = {{1, "S", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
                               {2, "late", CF_TYPE_INT, nullptr, 0, 1, nullptr}};
    ASSERT_TRUE(conf_read_buffer_to_handle(h, "[S]\nlate=41\n\xFF"));
    ASSERT_TRUE(conf_set_table(h, rows, 2));
    void* pointer = nullptr;
    // The generic getter returns an untyped pointer plus the type, and the cast to int32_t below
    // is valid because that type is CF_TYPE_INT. The text 41 has by then been converted to a
    // number.
    ASSERT_TRUE(conf_get_field_by_const(h, 2, &pointer, &type));
    EXPECT_EQ(type, CF_TYPE_INT);
    EXPECT_EQ(*static_cast<int32_t*>(pointer), 41);
}

TEST(ConfAccessTest, RemovalAndFieldSearch) {
    Conf h;
    conf_search_context* context = nullptr;
    ASSERT_TRUE(conf_init_field_search_context(h, "Other", &context));
    const char* name = nullptr;
    // The context keeps the position between calls. Other holds the single field level, so the
    // second call returns false to mark the end.
    ASSERT_TRUE(conf_get_next_field(context, &name));
    EXPECT_STREQ(name, "level");
    EXPECT_FALSE(conf_get_next_field(context, &name));
    conf_free_search_context(context);
    EXPECT_TRUE(conf_free_search_context(nullptr));

    EXPECT_TRUE(conf_remove_field(h, "Other", "LEVEL"));
    EXPECT_FALSE(conf_remove_field(h, "Other", "level"));
    // With its one field removed, Other no longer allows a field search to start.
    EXPECT_FALSE(conf_init_field_search_context(h, "Other", &context));
    int32_t value = 0;
    // The table still has a row for kLevel, but the field itself is gone, so the getter fails
    // instead of supplying the row's default of 7.
    EXPECT_FALSE(conf_get_int_field_by_const(h, kLevel, &value));
    EXPECT_EQ(get_int(h, kCount), 5);  // other constants still found
}

}  // namespace
