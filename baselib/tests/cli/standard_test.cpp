// Standard form: NT and Unix file specifications, plain values and command
// streams, seen through the exported interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "baselib.h"

using ::testing::HasSubstr;
using ::testing::Not;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Takes over text the library allocated: copies it into a std::string, then frees it, so the
// pointer must not be used afterwards. A null result becomes "<null>", which makes a failed
// conversion show up as a readable mismatch instead of undefined behaviour; free() accepts null.
std::string take(char* text) {
    std::string copy = text != nullptr ? text : "<null>";
    std::free(text);
    return copy;
}

class StandardTest : public ::testing::Test {
  protected:
    // Host form, separator table and error stack outlive a single test, and some tests leave them
    // changed (SeparatorTables ends on table 0), so each test starts from NT, table 2 and an empty
    // stack.
    void SetUp() override {
        ASSERT_EQ(init_standard(STD_OS_NT), 1);
        std_set_table(2);
        err_clear_error_stack();
    }
};

// Table 2 entries that the expected texts spell out.
const std::string kField = "\x0f", kMarker = "\x11", kRoot = "\x1a", kDirSep = "\x1c";

// The third column is separate because the round trip may normalise. "C:dir\f.txt" has no root and
// gives "/dev/C/dir/f.txt", with one slash after the device, yet returns as "C:\dir\f.txt".
// Likewise "\\server" returns with a closing backslash.
TEST_F(StandardTest, NtPathsConvertToUnixAndBack) {
    struct Case {
        const char* nt;
        const char* unix_form;
        const char* back;  // the NT text it returns to
    } cases[] = {
        {"C:\\dir\\f.txt", "/dev/C//dir/f.txt", "C:\\dir\\f.txt"},
        {"C:dir\\f.txt", "/dev/C/dir/f.txt", "C:\\dir\\f.txt"},
        {"C:\\", "/dev/C//", "C:\\"},
        {"\\\\server\\share\\dir\\f.txt", "server:share/dir/f.txt",
         "\\\\server\\share\\dir\\f.txt"},
        {"\\\\server", "server:", "\\\\server\\"},
        {"dir\\sub\\", "dir/sub/", "dir\\sub\\"},
        {".\\x", "./x", ".\\x"},
        {"..\\x\\y", "../x/y", "..\\x\\y"},
        {"...\\x", ".../x", "...\\x"},
        {"My Documents\\a b.txt", "My Documents/a b.txt", "My Documents\\a b.txt"},
        {"file.", "file.", "file."},
        {"a.b.c", "a.b.c", "a.b.c"},
        {"\\usr\\lib\\x.so", "/usr/lib/x.so", "\\usr\\lib\\x.so"},
        {"x\\a:b", "x/a:b", "x\\a:b"},
        {".hidden", ".hidden", ".hidden"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nt);
        std::string unix_form = take(std_convert_nt_to_unix(c.nt));
        EXPECT_EQ(unix_form, c.unix_form);
        // The way back starts from the text actually produced, not from the expected column, so a
        // wrong first step may fail here as well.
        EXPECT_EQ(take(std_convert_unix_to_nt(unix_form.c_str())), c.back);
    }
}

// Every row here must return unchanged, so two columns are enough. In "host:/srv/f" the slash
// after the colon is the root, kept in NT text as a second backslash after the host; "ho:st" has
// no root and gets just one.
TEST_F(StandardTest, UnixPathsConvertToNtAndBack) {
    struct Case {
        const char* unix_form;
        const char* nt;
    } cases[] = {
        {"/usr/lib/x.so", "\\usr\\lib\\x.so"},
        {"host:/srv/f", "\\\\host\\\\srv\\f"},
        {"ho:st", "\\\\ho\\st"},
        {"rel/dir/", "rel\\dir\\"},
        {"/dev/C//x", "C:\\x"},
        {"../up.tar.gz", "..\\up.tar.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unix_form);
        std::string nt = take(std_convert_unix_to_nt(c.unix_form));
        EXPECT_EQ(nt, c.nt);
        EXPECT_EQ(take(std_convert_nt_to_unix(nt.c_str())), c.unix_form);
    }
}

TEST_F(StandardTest, DoubledSlashesDoNotBecomeAServerName) {
    // Copying both slashes would give "\\srv\f", where srv reads as a server. Right after a
    // device, though, the doubled slash means the root.
    EXPECT_EQ(take(std_convert_unix_to_nt("//srv/f")), "\\srv\\f");
    EXPECT_EQ(take(std_convert_unix_to_nt("/dev/C//x")), "C:\\x");
}

TEST_F(StandardTest, ReadersGiveTheEncodedComponents) {
    // The same struct is filled four times, so the zero lengths checked further down also show
    // that a reader overwrites what an earlier call left, such as the name "f". Components are
    // compared by pointer and length, without relying on a terminator.
    std_filespec parts{};
    ASSERT_EQ(nt_to_standard("C:\\dir\\f.txt", &parts), 1);
    EXPECT_EQ(std::string(parts.device.text, parts.device.length), "C");
    // The root is a byte of its own in front, and each directory step is closed by the separator,
    // so "\dir\" becomes 0x1a, "dir", 0x1c.
    EXPECT_EQ(std::string(parts.directory.text, parts.directory.length), kRoot + "dir" + kDirSep);
    EXPECT_EQ(std::string(parts.name.text, parts.name.length), "f");
    EXPECT_EQ(std::string(parts.type.text, parts.type.length), "txt");
    EXPECT_EQ(parts.node.length, 0);
    ASSERT_EQ(unix_to_standard("/dev/", &parts), 1);
    EXPECT_EQ(std::string(parts.device.text, parts.device.length), "\x1e") << "no device";
    EXPECT_STREQ(standard_to_unix(&parts, 0), "/dev/");
    ASSERT_EQ(unix_to_standard(".profile", &parts), 1);
    // A name whose only dot comes first has an empty name part; all the text after the dot is the
    // type.
    EXPECT_EQ(parts.name.length, 0);
    EXPECT_EQ(std::string(parts.type.text, parts.type.length), "profile");
    // Without a slash after it, "c" is still the device and not a file name, and its lower case is
    // kept.
    ASSERT_EQ(unix_to_standard("/dev/c", &parts), 1);
    EXPECT_EQ(std::string(parts.device.text, parts.device.length), "c");
    EXPECT_EQ(parts.name.length, 0);
}

TEST_F(StandardTest, FilespecTextAndBack) {
    EXPECT_EQ(take(std_filespec_to_standard("")), "");
    // Null in gives null out, whereas the empty string gives an allocated empty string; take()
    // would show the null as "<null>".
    EXPECT_EQ(std_filespec_to_standard(nullptr), nullptr);
    std::string text = take(std_filespec_to_standard("C:\\dir\\f.txt"));
    // Every component keeps its tag even when empty, here node and version, with a marker between
    // neighbours. The tags stand in fixed order: node, device, directory, name, type, version.
    EXPECT_EQ(text, "!FSP!" + kField + kMarker + "!ND!" + kMarker + "!DV!C" + kMarker + "!DI!" +
                        kRoot + "dir" + kDirSep + kMarker + "!NA!f" + kMarker + "!TY!txt" +
                        kMarker + "!VE!");
    EXPECT_EQ(take(std_standard_to_filespec(text.c_str(), 0)), "C:\\dir\\f.txt");
    // The encoded text does not depend on the host; the form set by init_standard when it is read
    // decides between NT and Unix spelling.
    init_standard(STD_OS_UNIX);
    EXPECT_EQ(take(std_standard_to_filespec(text.c_str(), 0)), "/dev/C//dir/f.txt");
    // The tag must be followed by the field separator and the components; anything else yields
    // null.
    EXPECT_EQ(std_standard_to_filespec("!FSP!junk", 0), nullptr);
    init_standard(STD_OS_NT);
    // The type is empty both for "name." and for "name", so the closing dot has to survive the
    // encoding by other means than the type's text.
    std::string dotted = take(std_filespec_to_standard("name."));
    EXPECT_EQ(take(std_standard_to_filespec(dotted.c_str(), 0)), "name.");
}

TEST_F(StandardTest, SeparatorTables) {
    EXPECT_EQ(std_get_table(), 2);
    // Table 3 is refused with 0, while a valid table number returns 1.
    EXPECT_EQ(std_set_table(3), 0);
    ASSERT_EQ(std_set_table(0), 1);
    std::string text = take(std_filespec_to_standard("a\\b"));
    // Same layout as with table 2, in table 0's bytes: 0xca after the tag, 0xce between
    // components, 0xec closing a directory step.
    EXPECT_EQ(text, "!FSP!\xca\xce!ND!\xce!DV!\xce!DI!a\xec\xce!NA!b\xce!TY!\xce!VE!");
    EXPECT_EQ(take(std_standard_to_filespec(text.c_str(), 0)), "a\\b");
    // Another thread keeps its own table.
    std::string other;
    // This thread is on table 0, but the new one has set none and gets table 2's field byte at
    // index 5, right behind the five characters of "!FSP!". The join comes before `other` is read,
    // so there is no race.
    std::thread([&] { other = take(std_filespec_to_standard("a\\b")); }).join();
    EXPECT_EQ(other.substr(5, 1), kField);
}

TEST_F(StandardTest, PlainValuesCarryFileWords) {
    // "%1" introduces a file word that runs to the next blank. Its standard form follows "%2",
    // while the text around it, including the double blank, passes through untouched.
    std::string standard = take(convert_to_standard("copy %1C:\\x.txt  now"));
    EXPECT_THAT(standard, HasSubstr("copy %2!FSP!"));
    EXPECT_THAT(standard, HasSubstr("  now"));
    // The second argument decides whether the "%1" is put back: 0 keeps it, 1 leaves just the file
    // name.
    EXPECT_EQ(take(convert_from_standard(standard.c_str(), 0)), "copy %1C:\\x.txt  now");
    EXPECT_EQ(take(convert_from_standard(standard.c_str(), 1)), "copy C:\\x.txt  now");
}

// --- command streams --------------------------------------------------------

enum { Q_USER = 1, Q_WAIT, Q_COUNT, Q_PASSWORD, Q_DEST, Q_NODE, Q_QUIET, Q_LEVEL };

// The codes travel through the streams as decimal text, and tests below spell some out: "1" for
// user, "5" for dest, and 99 as one that must stay unused. Reordering the enum breaks those
// literals. The default "3" of level shows up in none of the restated lines.
const cli_qualifier_row kRows[] = {
    {"user", Q_USER, CLI_VALUE},
    {"wait", Q_WAIT, CLI_NEGATABLE},
    {"count", Q_COUNT, CLI_VALUE | CLI_NUMERIC},
    {"password", Q_PASSWORD, CLI_VALUE | CLI_SECRET},
    {"dest", Q_DEST, CLI_VALUE | CLI_FILESPEC},
    {"node", Q_NODE, CLI_VALUE | CLI_POSITIONAL},
    {"quiet", Q_QUIET, CLI_OPTIONAL_PASS},
    {"level", Q_LEVEL, CLI_VALUE | CLI_DEFAULT, nullptr, 0, nullptr, 0, nullptr, 0, "3"},
};
// One parameter that takes a list and positional qualifiers, so "a,b -node=n1" attaches the node
// to the items.
const cli_parameter_def kParams[] = {{CLI_PARAM_LIST | CLI_PARAM_POSITIONAL, nullptr}};
// The 1 and the 8 are the lengths of kParams and kRows; adding a row means raising the count too.
cli_command_row g_table[] = {{"copy", nullptr, 0, nullptr, kParams, 1, nullptr, kRows, 8}};

class StreamTest : public StandardTest {
  protected:
    // The base SetUp selects NT, so the switch to Unix has to come after it.
    void SetUp() override {
        StandardTest::SetUp();
        cli_init();
        cli_set_command_table(g_table, 1);
        cli_set_parse_mode(1);
        init_standard(STD_OS_UNIX);  // syntax texts of parse mode 1
    }
    // Runs even when an ASSERT ends the test early, so a hook installed by one test cannot reach
    // the next.
    void TearDown() override {
        std_set_form_hooks(nullptr);
        cli_clean_up();
    }
};

TEST_F(StreamTest, ParseResultRestatedForAnotherHost) {
    ASSERT_EQ(cli_dcl_parse("copy a,b -node=n1 -nowait -count=3 -password=p "
                            "-dest=C:\\tmp\\f.txt -quiet -user=\"x,y\""),
              1)
        << err_get_error_msg();
    // With argument 1 the password's value stays out of the stream and is restated as "SECRET";
    // with 0, further down, the real "p" is carried.
    std::string stream = take(command_to_standard(1));
    EXPECT_THAT(stream, Not(HasSubstr("!PLN!" + kField + "p" + kField)));
    char* line = nullptr;
    ASSERT_EQ(standard_to_command(stream.c_str(), &line, STD_OS_UNIX), 1) << err_get_error_msg();
    // The node given once after "a,b" is repeated for each item, and the line ends in a blank. The
    // NT file name becomes "/dev/C//tmp/f.txt" for the Unix host; the NT line below keeps it, with
    // backslashes doubled inside the quotes.
    EXPECT_EQ(take(line),
              "copy \"a\" -node=\"n1\" ,\"b\" -node=\"n1\" -NOwait -count=\"3\" "
              "-password=\"SECRET\" -dest=\"/dev/C//tmp/f.txt\" -user=\"x,y\" ");
    stream = take(command_to_standard(0));
    ASSERT_EQ(standard_to_command(stream.c_str(), &line, STD_OS_NT), 1) << err_get_error_msg();
    EXPECT_EQ(take(line),
              "copy \"a\" -node=\"n1\" ,\"b\" -node=\"n1\" -NOwait -count=\"3\" "
              "-password=\"p\" -dest=\"C:\\\\tmp\\\\f.txt\" -quiet -user=\"x,y\" ");
}

TEST_F(StreamTest, APeersCommandConvertsBeforeAnyParse) {
    ASSERT_EQ(cli_dcl_parse("copy a -node=n1"), 1);
    std::string stream = take(command_to_standard(0));
    // Drops the parse result; the stream survives because take() copied it. Only the command table
    // is set again, so the conversion must manage without a parsed command.
    cli_clean_up();
    cli_init();
    cli_set_command_table(g_table, 1);
    char* line = nullptr;
    ASSERT_EQ(standard_to_command(stream.c_str(), &line, STD_OS_UNIX), 1) << err_get_error_msg();
    EXPECT_EQ(take(line), "copy \"a\" -node=\"n1\" ");
}

TEST_F(StreamTest, EmptyAndListValues) {
    ASSERT_EQ(cli_dcl_parse("copy a -user=\"\""), 1);
    std::string stream = take(command_to_standard(0));
    // An empty value is still written as a single value under code 1, so -user="" stays distinct
    // from a missing qualifier.
    EXPECT_THAT(stream, HasSubstr("!QUL!" + kField + "1" + kField + "!SNG!"));
    ASSERT_EQ(cli_dcl_parse("copy a -user=(x, y)"), 1);
    stream = take(command_to_standard(0));
    // In a list, 0x10 separates the items and 0x0e closes the whole value.
    std::string items = "!LST!" + kField + "!PLN!" + kField + "x" + kField + "\x10" + "!PLN!" +
                        kField + "y" + kField + "\x0e";
    EXPECT_THAT(stream, HasSubstr(items));
}

// A plain value with file words ("%1<file>") reads back whole: the files'
// standard forms carry field separators of their own.
TEST_F(StreamTest, PlainValuesWithFileWordsReadBack) {
    // The file words are named "%t" and "%s", which printf would take as conversions, so this text
    // reads back only if it is never used as a format string.
    ASSERT_EQ(cli_dcl_parse("copy a -user=\"%1%t b %1%s\""), 1) << err_get_error_msg();
    std::string stream = take(command_to_standard(0));
    char* line = nullptr;
    ASSERT_EQ(standard_to_command(stream.c_str(), &line, STD_OS_NT), 1) << err_get_error_msg();
    EXPECT_EQ(take(line), "copy \"a\" -user=\"%1%t b %1%s\" ");
}

// A value as the command language quotes it: "\" and the quote escaped.
std::string quoted_value(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        // The backslash goes in before the character it protects: C:\a becomes "C:\\a", quotes
        // included.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// This host's own names go through the stream and back, as the parameter
// and as a file qualifier, and parse again to the same bytes: "\", ":",
// "." and ".." steps, edge blanks and bytes above 0x7F are the name's own.
// A leading "\\node\" still names the node, and names the NT form always
// carried are written as before.
TEST_F(StreamTest, ThisHostsNamesComeBackByteForByte) {
    const char* names[] = {
        "/d/srcx\\..",
        "/d/x\\.",
        "C:x",
        "x:",
        "/d/src ",
        " lead",
        "/d/src\xff/",
        "\xc8\xee\xff",
        "/d/a\\b\\c",
        "\\",
        "\\\\",
        "\\\\srv",
        "\\x",
        "a\\",
        "..",
        ".",
        "..\\x",
        "a\\..\\b",
        "/d/\xe9t\xe9",
        "x\\..\\y.txt",
        "\\\\node\\/d/src\xff/",
        "\\\\node\\/d/x\\..",
        "/dev/x:y",
        "a;1",
        "-dash",
    };
    // Plain NT conversion would alter some of these names: "C:x" would come back as "C:\x", with a
    // root it never had. The stream has to carry enough to undo that.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string q = quoted_value(name);
        ASSERT_EQ(cli_dcl_parse(("copy " + q + " -dest=" + q).c_str()), 1) << err_get_error_msg();
        std::string stream = take(command_to_standard(0));
        char* line = nullptr;
        ASSERT_EQ(standard_to_command(stream.c_str(), &line, STD_OS_NT), 1) << err_get_error_msg();
        std::string restated = take(line);
        EXPECT_EQ(restated, "copy " + q + " -dest=" + q + " ");
        // Text equality alone would not prove the line usable, so it is parsed again and the
        // stored values are compared with the raw, unquoted name.
        ASSERT_EQ(cli_dcl_parse(restated.c_str()), 1) << err_get_error_msg();
        cli_parse_node* node = nullptr;
        ASSERT_EQ(cli_get_value(-1, 'P', &node), 1);
        EXPECT_STREQ(node->value, name);
        ASSERT_EQ(cli_get_value(Q_DEST, 'Q', &node), 1);
        EXPECT_STREQ(node->value, name);
    }
    // The form of a name the NT form carries is the one peers always got.
    ASSERT_EQ(
        cli_dcl_parse(("copy " + quoted_value("\\\\node\\/d/src/") + " -dest=/d/t.txt").c_str()),
        1);
    std::string stream = take(command_to_standard(0));
    // A name that needs no help must not get an escape mark, so its encoding stays in the plain
    // form.
    EXPECT_THAT(stream, Not(HasSubstr("#E")));
    EXPECT_THAT(stream, HasSubstr("!FSP!" + kField + kMarker + "!ND!node" + kMarker + "!DV!"));
}

// An escape hook like the transfer library's: 0xFF as "ab" and its hex.
char* escape_ff(const char* spec, char** mark) {
    // Returns null and leaves *mark alone when there is nothing to escape. Otherwise both results
    // are malloc'd copies, because `out` dies with the call; "x" followed by 0xFF gives "xabFF".
    std::string text = spec, out;
    if (text.find('\xff') == std::string::npos) return nullptr;
    for (char c : text) out += c == '\xff' ? std::string("abFF") : std::string(1, c);
    *mark = strdup("#E02ab#");
    return strdup(out.c_str());
}

// With a hook that escaped a name, the bytes the NT form would lose share
// its mark: one mark, every byte back.
TEST_F(StreamTest, HooksEscapeAndThisHostsNamesShareOneMark) {
    // Static, so the pointer handed to the library stays valid until TearDown removes the hooks.
    static const std_form_hooks hooks = {nullptr, nullptr, escape_ff, nullptr};
    std_set_form_hooks(&hooks);
    // Holds both kinds of trouble: 0xFF, which the hook escapes, and a backslash belonging to the
    // name, which NT form would read as a directory step.
    const std::string name = "\\\\node\\/d/x\\..\xff", q = quoted_value(name);
    ASSERT_EQ(cli_dcl_parse(("copy " + q + " -dest=" + q).c_str()), 1) << err_get_error_msg();
    std::string stream = take(command_to_standard(0));
    // The field separator directly behind the mark shows that no second mark follows it.
    EXPECT_THAT(stream, HasSubstr("!FSP!#E02ab#" + kField));
    EXPECT_THAT(stream, HasSubstr("!ND!node"));
    char* line = nullptr;
    ASSERT_EQ(standard_to_command(stream.c_str(), &line, STD_OS_NT), 1) << err_get_error_msg();
    EXPECT_EQ(take(line), "copy " + q + " -dest=" + q + " ");
}

// A stream's file specification may carry an escape mark behind "!FSP!" (a
// peer that escapes bytes above 199 writes one): read as a parameter and as
// a qualifier's value, with the bytes restored.
TEST_F(StreamTest, EscapeMarksReadBack) {
    const std::string spec = "!FSP!#E02ab#" + kField + kMarker + "!ND!" + kMarker + "!DV!" +
                             kMarker + "!DI!" + kMarker + "!NA!srcabFF" + kMarker + "!TY!" +
                             kMarker + "!VE!" + kField;
    // Built by hand, so the reader is tested without the writer. Code 5 is Q_DEST, and "srcabFF"
    // must come back as "src" and the byte 0xFF.
    const std::string stream = "!COM!" + kField + "copy\x0e" + "!PAR!" + kField + "!SNG!" + kField +
                               spec + "\x0e" + "!PQS!" + kField + "!PQE!" + kField + "\x15" +
                               "!QUL!" + kField + "5" + kField + "!SNG!" + kField + spec + "\x0e";
    char* line = nullptr;
    ASSERT_EQ(standard_to_command(stream.c_str(), &line, STD_OS_NT), 1) << err_get_error_msg();
    EXPECT_EQ(take(line), "copy \"src\xff\" -dest=\"src\xff\" ");
    // Drops the closing field separator, which belongs to the stream; a specification on its own
    // ends at "!VE!".
    EXPECT_EQ(take(std_standard_to_filespec(spec.substr(0, spec.size() - 1).c_str(), 0)),
              "src\xff");
}

// Each stream breaks at a different level: no known tag, a command name without its closing 0x0e,
// a parameter value with no value tag, an unlisted qualifier code, and a list item with an unknown
// tag.
TEST_F(StreamTest, StreamErrors) {
    ASSERT_EQ(cli_dcl_parse("copy a"), 1);
    struct Case {
        std::string stream;
        int code;
        const char* text;
    } cases[] = {
        {"x", STD_STREAM, "Error detected in stream"},
        {"!Z!", STD_STREAM, "Error detected in stream"},
        {"!COM!" + kField + "copy", STD_GETCMD, "Error getting command name from cli"},
        {"!PAR!" + kField + "!SNG!" + kField + "junk", STD_GETPARAM,
         "Error getting parameter from standard spec"},
        {"!QUL!" + kField + "99" + kField + "\x12\x0e", STD_QUALUNKOWN,
         "qualifier code 99 is unknown"},
        {"!QUL!" + kField + "1" + kField + "!LST!" + kField + "!XXX!", STD_GETQUAL,
         "Error getting qualifier from standard spec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        char* line = nullptr;
        EXPECT_EQ(standard_to_command(c.stream.c_str(), &line, STD_OS_UNIX), 0);
        EXPECT_EQ(line, nullptr);
        // The error stack is not cleared between cases, so entry 0 has to be the failure this call
        // raised, not one from an earlier case.
        EXPECT_EQ(err_get_error_code(0), c.code);
        EXPECT_STREQ(err_get_error_text(0), c.text);
    }
}

}  // namespace
