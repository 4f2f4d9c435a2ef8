// Names and paths in the Unix and NT forms: a Unix name is its bytes, and
// the NT form applies only where it is asked for.
#include "baselib/path_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vx::names::Form;

// Only "Windows NT" and "NT" select the NT form here. An empty name falls back to Unix, and "NTFS"
// shows that beginning with "NT" is not enough.
TEST(PathNames, SystemsDeclareTheirForm) {
    EXPECT_EQ(vx::names::form_of_system("Unix"), Form::kUnix);
    EXPECT_EQ(vx::names::form_of_system("linux"), Form::kUnix);
    EXPECT_EQ(vx::names::form_of_system("OVS"), Form::kUnix);
    EXPECT_EQ(vx::names::form_of_system(""), Form::kUnix);
    EXPECT_EQ(vx::names::form_of_system("Windows NT"), Form::kNT);
    EXPECT_EQ(vx::names::form_of_system("NT"), Form::kNT);
    EXPECT_EQ(vx::names::form_of_system("NTFS"), Form::kUnix);
}

// One root as given, the form it is read in and the text expected back. The form decides what is
// trimmed: "/data/src\" keeps its backslash under kUnix, while "C:\data/" loses its slash under
// kNT. A separator that is itself the root stays, so "//" shrinks to "/" and not to "", and "C:\"
// and "\\node\share\" are left whole.
struct RootCase {
    const char* given;
    Form form;
    const char* tidy;
};

// Only trailing separators go; blanks, backslashes and dots are the name.
const RootCase kRoots[] = {
    {"/data/src", Form::kUnix, "/data/src"},
    {"/data/src/", Form::kUnix, "/data/src"},
    {"/data/src//", Form::kUnix, "/data/src"},
    {"/", Form::kUnix, "/"},
    {"//", Form::kUnix, "/"},
    {"/data/src ", Form::kUnix, "/data/src "},
    {"/data/src\\", Form::kUnix, "/data/src\\"},
    {"/data/srcx\\..", Form::kUnix, "/data/srcx\\.."},
    {"/data/ \xFF/", Form::kUnix, "/data/ \xFF"},
    {"C:\\data\\", Form::kNT, "C:\\data"},
    {"C:\\data/", Form::kNT, "C:\\data"},
    {"C:\\", Form::kNT, "C:\\"},
    {"\\\\node\\share\\", Form::kNT, "\\\\node\\share\\"},
    {"\\\\node\\share\\dir\\", Form::kNT, "\\\\node\\share\\dir"},
};

TEST(PathNames, RootsLoseOnlyTrailingSeparators) {
    for (const RootCase& c : kRoots)
        EXPECT_EQ(vx::names::tidy_root(c.given, c.form), c.tidy) << c.given;
}

// The same text is judged under both forms, so a row with two different answers is a name whose
// meaning hangs on the backslash or the drive colon.
struct BelowCase {
    const char* relative;
    bool unix_below;
    bool nt_below;
};

// "x\..\y" is a single element in Unix but three in NT, the middle one climbing. "..." and " " are
// ordinary names in both. An empty element is refused wherever it stands, which rules out "a//b",
// "a/", "/a" and "".
const BelowCase kRelatives[] = {
    {"a", true, true},           {"a/b", true, true},    {"x\\..\\y", true, false},
    {"..\\x", true, false},      {"a\\..", true, false}, {"\\..\\x", true, false},
    {"\\\\srv\\x", true, false}, {"C:\\x", true, false}, {"c:", true, false},
    {"...", true, true},         {" ", true, true},      {"a\\b", true, true},
    {"..", false, false},        {".", false, false},    {"a/../b", false, false},
    {"a/./b", false, false},     {"a//b", false, false}, {"a/", false, false},
    {"/a", false, false},        {"", false, false},
};

TEST(PathNames, RelativeNamesStayBelowByTheirFormsElements) {
    for (const BelowCase& c : kRelatives) {
        EXPECT_EQ(vx::names::stays_below(c.relative, Form::kUnix), c.unix_below) << c.relative;
        EXPECT_EQ(vx::names::stays_below(c.relative, Form::kNT), c.nt_below) << c.relative;
    }
    // climbs asks only about ".." elements, so it can also be put to an absolute path such as
    // "/a/../b".
    EXPECT_FALSE(vx::names::climbs("x\\..\\y", Form::kUnix));
    EXPECT_TRUE(vx::names::climbs("x\\..\\y", Form::kNT));
    EXPECT_TRUE(vx::names::climbs("/a/../b", Form::kUnix));
}

TEST(PathNames, ElementsSplitAtTheFormsSeparatorsOnly) {
    using Parts = std::vector<std::string_view>;
    EXPECT_EQ(vx::names::elements("a\\b/c", Form::kUnix), (Parts{"a\\b", "c"}));
    EXPECT_EQ(vx::names::elements("a\\b/c", Form::kNT), (Parts{"a", "b", "c"}));
    // Empty elements are kept and not merged: the leading slash yields the first "" and the
    // doubled one the third part, which is how a caller can notice them.
    EXPECT_EQ(vx::names::elements("/a//b", Form::kUnix), (Parts{"", "a", "", "b"}));
    EXPECT_EQ(vx::names::last_element("/r/x\\y", Form::kUnix), "x\\y");
    EXPECT_EQ(vx::names::last_element("/r/x\\y", Form::kNT), "y");
    // After a trailing separator the last element is empty; there is no falling back to "r".
    EXPECT_EQ(vx::names::last_element("/r/", Form::kUnix), "");
    EXPECT_EQ(vx::names::parent_of("/r/x\\y", Form::kUnix), "/r");
    // A parent that is a root keeps its separator ("/", "C:\"), whereas a name without any
    // separator has the empty parent.
    EXPECT_EQ(vx::names::parent_of("/x", Form::kUnix), "/");
    EXPECT_EQ(vx::names::parent_of("x", Form::kUnix), "");
    EXPECT_EQ(vx::names::parent_of("C:\\x", Form::kNT), "C:\\");
}

TEST(PathNames, JoinAndBelowWorkByWholeElements) {
    EXPECT_EQ(vx::names::join("/r", "a\\b", Form::kUnix), "/r/a\\b");
    EXPECT_EQ(vx::names::join("/r/", "a", Form::kUnix), "/r/a");
    // The backslash ends the name "r\" in Unix, so a slash must still be added; "/r/" above
    // already has one and gets no second.
    EXPECT_EQ(vx::names::join("/r\\", "a", Form::kUnix), "/r\\/a");
    EXPECT_EQ(vx::names::join("C:\\r", "a", Form::kNT), "C:\\r\\a");
    EXPECT_EQ(vx::names::join("/r", "", Form::kUnix), "/r");

    std::string_view rest;
    EXPECT_TRUE(vx::names::below("/r", "/r/a\\b", Form::kUnix, &rest));
    EXPECT_EQ(rest, "a\\b");
    EXPECT_TRUE(vx::names::below("/", "/a", Form::kUnix, &rest));
    EXPECT_EQ(rest, "a");
    // "/r" is a prefix of "/rx/a" as text, but the next byte is "x" and not a separator. The root
    // itself, with or without a trailing slash, is not below itself either.
    EXPECT_FALSE(vx::names::below("/r", "/rx/a", Form::kUnix));
    EXPECT_FALSE(vx::names::below("/r", "/r", Form::kUnix));
    EXPECT_FALSE(vx::names::below("/r", "/r/", Form::kUnix));
    EXPECT_FALSE(vx::names::below("/r", "/r\\a", Form::kUnix));
    EXPECT_TRUE(vx::names::below("C:\\r", "C:\\r/a", Form::kNT, &rest));
    EXPECT_EQ(rest, "a");
    // The blank belongs to the root's name, so "/src " and "/src" are two different folders.
    EXPECT_TRUE(vx::names::below("/src ", "/src /a", Form::kUnix));
    EXPECT_FALSE(vx::names::below("/src ", "/src/a", Form::kUnix));
}

TEST(PathNames, ConversionRefusesANameTheOtherFormCannotSpell) {
    std::string out = "untouched";
    EXPECT_TRUE(vx::names::convert("a/b c", Form::kUnix, Form::kNT, &out));
    EXPECT_EQ(out, "a\\b c");
    EXPECT_TRUE(vx::names::convert("a\\b/c", Form::kNT, Form::kUnix, &out));
    EXPECT_EQ(out, "a/b/c");
    // The marker is set again so that the next check can tell a refused conversion from one that
    // wrote a partial result.
    out = "untouched";
    // One Unix element "a\b" would read as two elements in NT, so the conversion fails instead of
    // changing the meaning.
    EXPECT_FALSE(vx::names::convert("a\\b", Form::kUnix, Form::kNT, &out));
    EXPECT_EQ(out, "untouched");
    // With the same form on both sides nothing needs respelling, and even a byte that is not valid
    // UTF-8 passes through.
    EXPECT_TRUE(vx::names::convert("a\\b/\xFF", Form::kUnix, Form::kUnix, &out));
    EXPECT_EQ(out, "a\\b/\xFF");
}

}  // namespace
