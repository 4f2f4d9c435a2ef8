// Old and new forms of filter specifications: conversions both ways, what
// each form cannot say, and the reports of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "baselib.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A string list owned by the test.
class List {
  public:
    // A default list stays a null pointer, the state in which the tests hand it to the converters
    // through out().
    List() = default;
    // Items go in one by one in order, so index i here is index i of the vector. The converters
    // read two such lists side by side, which makes the order part of the input.
    explicit List(const std::vector<std::string>& items) {
        ml_init_list(0, &list_);
        for (const std::string& item : items) ml_add_element(&list_, item.c_str());
    }
    ~List() { ml_free(list_); }
    // A copy would hold the same pointer and both destructors would pass it to ml_free.
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    // The address is handed out, not the pointer, so that a call can put a new list into list_;
    // the destructor then frees what it finds there.
    ml_list* out() { return &list_; }
    char* const* get() const { return list_; }
    // Copies up to the closing null pointer. A list that is still null gives an empty vector, so
    // the tests see no difference between null and empty.
    std::vector<std::string> items() const {
        std::vector<std::string> out;
        for (int i = 0; list_ != nullptr && list_[i] != nullptr; ++i) out.emplace_back(list_[i]);
        return out;
    }

  private:
    ml_list list_ = nullptr;
};

// Joins element i of both lists into one pair. Lists of unequal length fail the test here, and the
// loop stops at the shorter one: sizes 3 and 2 give two pairs and a reported failure, not a read
// past the end.
Pairs pairs_of(const List& nonrec, const List& rec) {
    Pairs out;
    std::vector<std::string> a = nonrec.items(), b = rec.items();
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) out.emplace_back(a[i], b[i]);
    return out;
}

// What one conversion to the old form gave back. The flags start at -1, a value no test expects,
// so a flag the converter left unwritten shows up.
struct Old {
    int result = 0;
    int recursive = -1;
    std::string text;
    int gentle = -1;
    std::vector<std::string> gentle_list;
};

// Splits the pairs into two parallel lists, converts them and copies all results into plain
// values, so the tests have nothing to free. The error stack is cleared first, so a message read
// after the return comes from this call and not from the conversion before it.
Old include_to_old(const Pairs& pairs, char sep = '\\') {
    std::vector<std::string> a, b;
    for (const auto& [nonrec, rec] : pairs) a.push_back(nonrec), b.push_back(rec);
    List nonrec(a), rec(b), gentle;
    Old old;
    char* text = nullptr;
    err_clear_error_stack();
    old.result = convert_include_new_to_old(nonrec.get(), rec.get(), &old.recursive, &text, sep,
                                            &old.gentle, gentle.out());
    // A std::string must not be built from a null pointer, so without a text old.text stays empty.
    // The copy has to come before cv_free.
    if (text != nullptr) old.text = text;
    cv_free(reinterpret_cast<void**>(&text));
    old.gentle_list = gentle.items();
    return old;
}

class FilterFormsTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }
};

TEST_F(FilterFormsTest, RecursiveIncludeGoesToNewFormAndBack) {
    List nonrec, rec;
    // The two numbers after the text are the all-files flag and the recursive flag.
    ASSERT_EQ(convert_include_old_to_new("docs\\src\\*.c", 0, 1, nonrec.out(), rec.out(), '\\'), 1);
    EXPECT_EQ(
        pairs_of(nonrec, rec),
        (Pairs{
            {"docs\\src\\", "*.c"}, {"docs\\src\\", ""}, {"docs\\src\\", "*\\"}, {"docs\\", ""}}));
    Old old = include_to_old(pairs_of(nonrec, rec));
    ASSERT_EQ(old.result, 1) << err_get_error_msg();
    EXPECT_EQ(old.text, "docs\\src\\*.c");
    EXPECT_EQ(old.recursive, 1);
    // Nothing was missing from the pairs, so the conversion was exact and not gentle.
    EXPECT_EQ(old.gentle, 0);
}

TEST_F(FilterFormsTest, SlashSeparatedSpecificationsConvertAlike) {
    List nonrec, rec;
    ASSERT_EQ(convert_include_old_to_new(" a/b/*.txt , *.c ,", 0, 1, nonrec.out(), rec.out(), '/'),
              1);
    EXPECT_EQ(
        pairs_of(nonrec, rec),
        (Pairs{
            {"a/b/", "*.txt"}, {"a/b/", ""}, {"a/b/", "*/"}, {"a/", ""}, {"", "*.c"}, {"", "*/"}}));
    Old old = include_to_old(pairs_of(nonrec, rec), '/');
    ASSERT_EQ(old.result, 1) << err_get_error_msg();
    EXPECT_EQ(old.text, "a/b/*.txt,*.c");
}

// With the all-files flag set the text plays no part. Without recursion one pair covers the top
// level; with it there are two, one for files and one for directories.
TEST_F(FilterFormsTest, AllFilesFlagGivesTheWholeTree) {
    List nonrec, rec;
    ASSERT_EQ(convert_include_old_to_new("ignored", 1, 0, nonrec.out(), rec.out(), '\\'), 1);
    EXPECT_EQ(pairs_of(nonrec, rec), (Pairs{{"*", ""}}));
    List nonrec2, rec2;
    ASSERT_EQ(convert_include_old_to_new("ignored", 1, 1, nonrec2.out(), rec2.out(), '\\'), 1);
    EXPECT_EQ(pairs_of(nonrec2, rec2), (Pairs{{"", "*"}, {"", "*\\"}}));
    List nonrec3, rec3;
    // No text and no all-files flag is a success with empty lists, not an error.
    ASSERT_EQ(convert_include_old_to_new(nullptr, 0, 1, nonrec3.out(), rec3.out(), '\\'), 1);
    EXPECT_THAT(nonrec3.items(), IsEmpty());
}

TEST_F(FilterFormsTest, OldExcludeNamesFileAndDirectory) {
    List old_nonrec({"tmp", "cache\\"}), old_rec({"logs\\*.log"}), nonrec, rec;
    ASSERT_EQ(
        convert_exclude_old_to_new(old_nonrec.get(), old_rec.get(), nonrec.out(), rec.out(), '\\'),
        1);
    EXPECT_EQ(pairs_of(nonrec, rec), (Pairs{{"tmp", ""},
                                            {"tmp\\", ""},
                                            {"cache\\", ""},
                                            {"cache", ""},
                                            {"logs\\", "*.log"},
                                            {"logs\\", "*.log\\"}}));
    List back_nonrec, back_rec;
    ASSERT_EQ(convert_exclude_new_to_old(nonrec.get(), rec.get(), back_nonrec.out(), back_rec.out(),
                                         '\\'),
              1)
        << err_get_error_msg();
    EXPECT_THAT(back_nonrec.items(), ElementsAre("tmp", "cache"));
    EXPECT_THAT(back_rec.items(), ElementsAre("logs\\*.log"));
}

TEST_F(FilterFormsTest, WildcardsBeforeTheLastElementCannotBeConverted) {
    List nonrec, rec;
    // ok.txt is convertible, but one bad element fails the whole call. The message lists the
    // element at fault.
    EXPECT_EQ(convert_include_old_to_new("ok.txt,a*\\b.txt", 0, 1, nonrec.out(), rec.out(), '\\'),
              0);
    std::string text = err_get_error_msg();
    EXPECT_THAT(text, HasSubstr("Failed to convert Include File Specifications."));
    EXPECT_THAT(text, HasSubstr("  Only the final part of the file specification may contain "
                                "wildcard:\n\t<a*\\b.txt>"));
    EXPECT_THAT(text, HasSubstr("For more information, please refer to ["));

    // A question mark counts as a wildcard just like the star, and the exclude direction reports
    // under its own heading.
    List old_nonrec({"a?\\x"}), nonrec2, rec2;
    EXPECT_EQ(
        convert_exclude_old_to_new(old_nonrec.get(), nullptr, nonrec2.out(), rec2.out(), '\\'), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("Failed to convert Exclude File Specifications."));
}

// Without recursion the old form reaches the top level alone. top.txt fits; a\b.txt lies one level
// down, so the call fails and names it.
TEST_F(FilterFormsTest, DeeperOldNonRecursiveIncludeIsReportedNotDropped) {
    List nonrec, rec;
    EXPECT_EQ(convert_include_old_to_new("top.txt,a\\b.txt", 0, 0, nonrec.out(), rec.out(), '\\'),
              0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("only one level, and files only:\n\t<a\\b.txt>"));
}

TEST_F(FilterFormsTest, NewIncludeThatTheOldFormCannotSay) {
    struct Case {
        const char* what;
        Pairs pairs;
        const char* listed;
    } cases[] = {
        {"a recursive pair beside an unrelated file pair",
         {{"docs\\", "*.txt"}, {"docs\\", "*\\"}, {"docs\\", ""}, {"other.txt", ""}},
         "Mixed recursive and non-recursive Include list."},
        {"a recursive part below a part without separator",
         {{"docs", "*.txt"}, {"", "*\\"}},
         "should end with a directory separator:\n\t<docs>, <*.txt>"},
        {"a wildcard in the directory",
         {{"d*\\", "*.txt"}, {"", "*\\"}},
         "may contain wildcard:\n\t<d*>, <*.txt>"},
        {"a recursive part of two levels",
         {{"", "a\\b"}, {"", "*\\"}},
         "The recursive part may contain only one level:\n\t<>, <a\\b>"},
        {"a directory pattern without its file twin",
         {{"", "tmp\\"}, {"", "*\\"}},
         "should be specified both as a file and as a directory:\n\t<>, <tmp>"},
    };
    for (const Case& c : cases) {
        // The five cases share the checks below, so the trace is what tells which one failed.
        SCOPED_TRACE(c.what);
        Old old = include_to_old(c.pairs);
        EXPECT_EQ(old.result, 0);
        std::string text = err_get_error_msg();
        EXPECT_THAT(text, HasSubstr(c.listed));
        EXPECT_THAT(text, HasSubstr("Failed to convert Include File Specifications."));
    }
}

// Strictly, *.c at every level also needs the pair for the directories on the way. Its absence is
// tolerated: the call succeeds, sets the gentle flag and lists the pair concerned, so the caller
// can warn.
TEST_F(FilterFormsTest, FilePatternWithoutTheWayDownConvertsGently) {
    Old old = include_to_old({{"", "*.c"}});
    ASSERT_EQ(old.result, 1) << err_get_error_msg();
    EXPECT_EQ(old.text, "*.c");
    EXPECT_EQ(old.gentle, 1);
    EXPECT_THAT(old.gentle_list, ElementsAre("<>, <*.c>"));
}

TEST_F(FilterFormsTest, NewIncludeEdgeForms) {
    List empty;
    char* text = nullptr;
    int recursive = -1, gentle = -1;
    ASSERT_EQ(
        convert_include_new_to_old(nullptr, nullptr, &recursive, &text, '\\', &gentle, empty.out()),
        1);
    // Null lists give an empty text, not a null one, and the caller still has to free it.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    cv_free(reinterpret_cast<void**>(&text));

    // Pairs with an empty second part are plain files at the top, so the recursive flag comes out
    // as 0. A wildcard is allowed here because it stands in the last element.
    Old plain = include_to_old({{"a.txt", ""}, {"b*.doc", ""}});
    ASSERT_EQ(plain.result, 1) << err_get_error_msg();
    EXPECT_EQ(plain.text, "a.txt,b*.doc");
    EXPECT_EQ(plain.recursive, 0);

    // Lists of one and two elements cannot be paired, so the call is refused. The call after it
    // has equal lists but null output pointers, and its report names the function.
    List one({"x"}), two({"", "y"}), gentle_list;
    EXPECT_EQ(convert_include_new_to_old(one.get(), two.get(), &recursive, &text, '\\', &gentle,
                                         gentle_list.out()),
              0);
    EXPECT_EQ(
        convert_include_new_to_old(one.get(), one.get(), nullptr, &text, '\\', &gentle, nullptr),
        0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("convert_include_new_to_old"));
}

TEST_F(FilterFormsTest, NewExcludeDirectoryWithoutItsFileTwin) {
    List nonrec({"tmp\\"}), rec({""}), old_nonrec, old_rec;
    EXPECT_EQ(
        convert_exclude_new_to_old(nonrec.get(), rec.get(), old_nonrec.out(), old_rec.out(), '\\'),
        0);
    std::string text = err_get_error_msg();
    EXPECT_THAT(text, HasSubstr("  Each File Specification should be specified both as a file "
                                "and as a directory:\n\t<tmp>, <>"));
    EXPECT_THAT(text, HasSubstr("Failed to convert Exclude File Specifications."));

    // Below an excluded directory nothing more is needed.
    List nonrec2({"tmp\\", "tmp", "tmp\\sub\\"}), rec2({"", "", ""});
    List old_nonrec2, old_rec2;
    EXPECT_EQ(convert_exclude_new_to_old(nonrec2.get(), rec2.get(), old_nonrec2.out(),
                                         old_rec2.out(), '\\'),
              1)
        << err_get_error_msg();
    // tmp\sub is kept as an entry of its own although tmp already covers it.
    EXPECT_THAT(old_nonrec2.items(), ElementsAre("tmp", "tmp\\sub"));

    List none_nonrec, none_rec;
    EXPECT_EQ(convert_exclude_new_to_old(nullptr, nullptr, none_nonrec.out(), none_rec.out(), '/'),
              1);
    EXPECT_THAT(none_nonrec.items(), IsEmpty());
}

// The flag is 1 for exactly two pairs with empty first parts, one * and one * with a separator, in
// either order and with either slash. A missing pair, a directory in front or a narrower pattern
// such as *.txt gives 0.
TEST_F(FilterFormsTest, IncludeSpecIsAll) {
    struct Case {
        std::vector<std::string> nonrec, rec;
        int flag;
    } cases[] = {
        {{"", ""}, {"*", "*\\"}, 1},     {{"", ""}, {"*/", "*"}, 1},    {{""}, {"*"}, 0},
        {{"", "docs"}, {"*", "*\\"}, 0}, {{"", ""}, {"*", "*.txt"}, 0}, {{}, {}, 0},
    };
    for (const Case& c : cases) {
        List nonrec(c.nonrec), rec(c.rec);
        int flag = -1;
        // The return value says that the question could be answered; the answer itself is in flag.
        // A flag still at -1 would mean nothing was written.
        ASSERT_EQ(include_spec_is_all(nonrec.get(), rec.get(), &flag), 1);
        EXPECT_EQ(flag, c.flag) << testing::PrintToString(c.rec);
    }
    List any({""});
    int flag = 0;
    // A null list is a bad parameter here, unlike in the converters above, and the report names
    // both function and parameter.
    EXPECT_EQ(include_spec_is_all(nullptr, any.get(), &flag), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("<include_spec_is_all>/<include_non_rec>"));
}

}  // namespace
