// Filter parameter files of both sides of a job, user-defined lists in
// their three encodings, and line conversion to UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

using Texts = std::vector<std::string>;

Texts texts_of(char* const* list) {
    Texts out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

class Handle {
  public:
    Handle() { conf_allocate_handle(&handle_); }
    ~Handle() { conf_free_handle(&handle_); }
    operator conf_handle*() const { return handle_; }
    Texts list(int32_t constant) const {
        char** value = nullptr;
        conf_get_ml_string_field_by_const(handle_, constant, &value);
        return texts_of(value);
    }
    int32_t number(int32_t constant) const {
        int32_t value = -1;
        conf_get_int_field_by_const(handle_, constant, &value);
        return value;
    }
    int32_t flag(int32_t constant) const {
        int32_t value = -1;
        conf_get_bool_field_by_const(handle_, constant, &value);
        return value;
    }
    std::string text(int32_t constant) const {
        char* value = nullptr;
        conf_get_string_field_by_const(handle_, constant, &value);
        return value ? value : "<none>";
    }
    void set_list(int32_t constant, Texts items) {
        std::vector<char*> pointers;
        for (std::string& item : items) pointers.push_back(item.data());
        pointers.push_back(nullptr);
        conf_set_ml_string_field_by_const(handle_, constant, pointers.data(), nullptr);
    }

  private:
    conf_handle* handle_ = nullptr;
};

class FilterFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        conf_set_table(job_, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_set_int_field_by_const(job_, 392, 1);
        conf_set_string_field_by_const(job_, 52, "/src");
        conf_set_string_field_by_const(job_, 55, "/dst");
        conf_set_int_field_by_const(job_, 82, 2);
        conf_set_int_field_by_const(job_, 83, 3);
        conf_set_bool_field_by_const(job_, 84, 1);
        conf_set_bool_field_by_const(job_, 88, 0);
        conf_set_bool_field_by_const(job_, 64, 1);
        job_.set_list(171, {"sub/"});
        job_.set_list(172, {"*.c"});
        job_.set_list(173, {"tmp/*.o"});
        job_.set_list(174, {""});
    }
    std::string udl(const std::string& bytes) {
        std::string file = dir_.file("list.udl");
        vxtest::write_file(file, bytes);
        return file;
    }
    vxtest::TempDir dir_;
    Handle job_;
};

TEST_F(FilterFiles, OldFormRunLeavesTheHandleUntouched) {
    conf_set_int_field_by_const(job_, 392, 0);
    Handle filter;
    int recursive = -1;
    ASSERT_EQ(build_filter_param_files(job_, filter, nullptr, 0, 1, 1, &recursive), 1);
    int32_t value = 0;
    EXPECT_EQ(conf_get_bool_field_by_const(filter, 3, &value), 0) << "no table bound";
}

TEST_F(FilterFiles, EachSideGetsItsBaseAndLinkHandling) {
    const struct {
        int source_side;
        int to_unix;
        const char* base;
        int32_t links_to_files, links_to_dirs, follow;
        Texts include, exclude;
    } cases[] = {
        {1, 1, "/src", 2, 3, 1, {"sub/"}, {"tmp/*.o"}},
        {0, 0, "/dst", 1, 1, 0, {"sub\\"}, {"tmp\\*.o"}},
    };
    for (const auto& c : cases) {
        Handle filter;
        int recursive = -1;
        ASSERT_EQ(build_filter_param_files(job_, filter, nullptr, 1, c.source_side, c.to_unix,
                                           &recursive),
                  1)
            << err_get_error_msg();
        EXPECT_EQ(filter.text(14), c.base);
        EXPECT_EQ(filter.number(7), c.links_to_files);
        EXPECT_EQ(filter.number(8), c.links_to_dirs);
        EXPECT_EQ(filter.flag(9), c.follow);
        EXPECT_EQ(filter.list(12), c.include);
        EXPECT_EQ(filter.list(13), Texts{"*.c"});
        EXPECT_EQ(filter.list(1), c.exclude);
        EXPECT_EQ(recursive, 1);
        EXPECT_EQ(filter.flag(3), 1);
        EXPECT_EQ(filter.flag(4), 1);
        EXPECT_EQ(filter.flag(6), 0);
        EXPECT_EQ(filter.flag(11), 1);
        EXPECT_EQ(filter.flag(10), 1);
    }
}

// A Linux name's "\" is a byte of it on a Unix side, never a separator; a
// Windows side reads "\" and "/" alike as separators and gets "\".
TEST_F(FilterFiles, BackslashesReachEachSideInItsForm) {
    job_.set_list(171, {"", "x\\..\\y/", "", "d\\"});
    job_.set_list(172, {"k\\l", "", "*\\", "*.c"});
    job_.set_list(173, {"a\\b", "\\x", "\\\\"});
    job_.set_list(174, {"", "", ""});
    Handle filter;
    int recursive = -1;
    ASSERT_EQ(build_filter_param_files(job_, filter, nullptr, 1, 1, 1, &recursive), 1)
        << err_get_error_msg();
    // The folder marks: the folder a recursive part applies below, and
    // every folder ("*\"); the closing "\" of the file "\\" is its own.
    EXPECT_EQ(filter.list(12), (Texts{"", "x\\..\\y/", "", "d/"}));
    EXPECT_EQ(filter.list(13), (Texts{"k\\l", "", "*/", "*.c"}));
    EXPECT_EQ(filter.list(1), (Texts{"a\\b", "\\x", "\\\\"}));

    Handle windows;
    ASSERT_EQ(build_filter_param_files(job_, windows, nullptr, 0, 0, 0, &recursive), 1)
        << err_get_error_msg();
    EXPECT_EQ(windows.list(12), (Texts{"", "x\\..\\y\\", "", "d\\"}));
    EXPECT_EQ(windows.list(13), (Texts{"k\\l", "", "*\\", "*.c"}));
    EXPECT_EQ(windows.list(1), (Texts{"a\\b", "\\x", "\\\\"}));
}

// A user list's names reach a Unix side's filter as their bytes, as a
// walk carries them: none is rewritten into a name that climbs or starts
// at the root.
TEST_F(FilterFiles, UserListNamesHoldingBackslashesStayAsTheyAre) {
    const Texts names = {"\\x", "C:\\x", "x\\..\\y", "..\\x", "a\\..", "sub/a\\b", "x\\"};
    std::string list;
    for (const std::string& name : names) list += name + "\n";
    Handle filter;
    int recursive = -1;
    ASSERT_EQ(build_filter_param_files(job_, filter, udl(list).c_str(), 1, 1, 1, &recursive), 1)
        << err_get_error_msg();
    Texts expected = {"sub/"};
    expected.insert(expected.end(), names.begin(), names.end());
    EXPECT_EQ(filter.list(12), expected);
}

// Names with blanks at their ends keep them through the filter file as the
// snapshot reads it: " .." and " " are folders of their own, and trimmed
// they would climb or start at the root.
TEST_F(FilterFiles, UserListNamesKeepTheirEdgeBlanksInTheWrittenFile) {
    const Texts names = {" ../f", " /f", " / /f", ". ", "sub/a ", " \\ /x.."};
    std::string list;
    for (const std::string& name : names) list += name + "\n";
    Handle built;
    conf_set_table(built, vx_get_filter_cf_table(), vx_get_filter_cf_keys_number());
    int recursive = -1;
    ASSERT_EQ(build_filter_param_files(job_, built, udl(list).c_str(), 1, 1, 1, &recursive), 1)
        << err_get_error_msg();
    std::string file = dir_.file("con_filter_params.rpl");
    ASSERT_EQ(conf_write(built, file.c_str()), 1) << err_get_error_msg();
    Handle read;
    conf_set_table(read, vx_get_filter_cf_table(), vx_get_filter_cf_keys_number());
    ASSERT_EQ(conf_read_file_to_handle(read, file.c_str()), 1) << err_get_error_msg();
    Texts expected = {"sub/"};
    expected.insert(expected.end(), names.begin(), names.end());
    EXPECT_EQ(read.list(12), expected);
    filter_handle* filter = nullptr;
    ASSERT_EQ(init_filter(read, &filter), 1) << err_get_error_msg();
    for (const std::string& name : names) {
        int skip = -1;
        EXPECT_EQ(include_check(filter, ("/src/" + name).c_str(), GF_TYPE_FILE, &skip), 1);
        EXPECT_EQ(skip, 0) << name;
    }
    close_filter(&filter);
}

TEST_F(FilterFiles, UserDefinedListsInEachEncoding) {
    const std::string utf16_text =
        std::string("\xFF\xFE", 2) + std::string("x\0,\0y\0\r\0\n\0\xE9\0", 12);
    const struct {
        std::string bytes;
        Texts non_recursive, recursive;
    } cases[] = {
        // UTF-8: mark and CR LF gone, a line without comma adds an empty part.
        {"\xEF\xBB\xBF"
         "a.txt,*.c\r\nb\r\n",
         {"sub\\", "a.txt", "b"},
         {"*.c", "*.c", ""}},
        // Unmarked: the bytes of the names, UTF-8 or not.
        {"\xC3\xA9,\xE9\x80\n", {"sub\\", "\xC3\xA9"}, {"*.c", "\xE9\x80"}},
        {utf16_text, {"sub\\", "x", "\xC3\xA9"}, {"*.c", "y", ""}},
    };
    for (const auto& c : cases) {
        Handle filter;
        int recursive = -1;
        ASSERT_EQ(build_filter_param_files(job_, filter, udl(c.bytes).c_str(), 0, 0, 0, &recursive),
                  1)
            << err_get_error_msg();
        EXPECT_EQ(filter.list(12), c.non_recursive);
        EXPECT_EQ(filter.list(13), c.recursive);
    }
}

TEST_F(FilterFiles, ListReplacesIncludeEverythingAndFollowsTheCodePageSetting) {
    ml_list all_nonrec = nullptr, all_rec = nullptr;
    ASSERT_EQ(convert_include_old_to_new("", 1, 1, &all_nonrec, &all_rec, '/'), 1);
    conf_set_ml_string_field_by_const(job_, 171, all_nonrec, nullptr);
    conf_set_ml_string_field_by_const(job_, 172, all_rec, nullptr);
    ml_free(all_nonrec);
    ml_free(all_rec);
    const char* greek = "ISO-8859-7";
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "AnsiCodePage", REG_SZ, greek,
                                    strlen(greek) + 1, REG_ROOT_LOCAL_MACHINE, 0),
              1);
    Handle filter;
    int recursive = -1;
    ASSERT_EQ(build_filter_param_files(job_, filter, udl("\xE9\n").c_str(), 0, 1, 1, &recursive), 1)
        << err_get_error_msg();
    EXPECT_EQ(filter.list(12), Texts{"\xCE\xB9"}) << "iota, not e acute";
    EXPECT_EQ(filter.list(13), Texts{""});
    EXPECT_EQ(recursive, 0);
}

TEST_F(FilterFiles, MissingOrUndecodableListsFail) {
    Handle filter;
    int recursive = -1;
    std::string missing = dir_.file("none.udl");
    EXPECT_EQ(build_filter_param_files(job_, filter, missing.c_str(), 0, 1, 1, &recursive), 0);
    EXPECT_EQ(std::string(err_get_error_text(0)),
              "User Defined List <" + missing + "> does not exist");
    // A lone high surrogate is no character.
    std::string broken = std::string("\xFF\xFE", 2) + std::string("\x00\xD8\n\0", 4);
    EXPECT_EQ(build_filter_param_files(job_, filter, udl(broken).c_str(), 0, 1, 1, &recursive), 0);
}

TEST(FileFormat, ByTheFirstBytes) {
    vxtest::TempDir dir;
    const struct {
        std::string bytes;
        int format;
    } cases[] = {
        {"\xEF\xBB\xBFx", 1},
        {"\xFF\xFE", 2},
        {"\xFE\xFFx", 0},
        {"ab", 0},
        {"", 0},
        {std::string("\xFF\xFE"
                     "a\0\n\0",
                     6),
         2},
        // A list of bytes whose first name begins with FF FE holds no NUL.
        {"\xFF\xFE"
         "ab\n\xC3\xA9\n",
         0},
    };
    for (const auto& c : cases) {
        vxtest::write_file(dir.file("f"), c.bytes);
        EXPECT_EQ(get_file_format(dir.file("f").c_str()), c.format);
    }
    EXPECT_EQ(get_file_format(dir.file("missing").c_str()), 0);
}

TEST(Utf8Lines, NeedRoomForTheTerminator) {
    char buffer[4];
    EXPECT_EQ(convert2utf8("abcd", 1, buffer, sizeof buffer), 0);
    ASSERT_EQ(convert2utf8("abc", 1, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "abc");
    // Unless AnsiCodePage names a code page, an unmarked line is its bytes,
    // as the names of this host are: UTF-8 or not.
    ASSERT_EQ(convert2utf8("\xC3\xA9", 0, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "\xC3\xA9");
    ASSERT_EQ(convert2utf8("\xE9\x81", 0, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "\xE9\x81");
    const char16_t wide[] = {u'\u00E9', 0};
    ASSERT_EQ(convert2utf8(wide, 2, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "\xC3\xA9");
}

}  // namespace
