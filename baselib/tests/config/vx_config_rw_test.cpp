// The cf text form: reader, writer, round trips, files and lock files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "conf_table.h"
#include "test_env.h"

namespace {

using namespace vxtest;

// Gives every field of kTable a value unlike its default.
void fill(conf_handle* h) {
    char* list[] = {const_cast<char*>("first line"), const_cast<char*>(""),
                    const_cast<char*>("x=y [z]"), nullptr};
    int32_t numbers[] = {-2147483647 - 1, 0, 2147483647};
    int32_t switches[] = {0, 1, 1};
    cvbn big{123456, 789};
    ASSERT_TRUE(conf_set_string_field_by_const(h, kName, "a value = with, signs"));
    ASSERT_TRUE(conf_set_int_field_by_const(h, kCount, -42));
    ASSERT_TRUE(conf_set_bool_field_by_const(h, kActive, 0));
    ASSERT_TRUE(conf_set_big_int_field_by_const(h, kSize, &big));
    ASSERT_TRUE(conf_set_ml_string_field_by_const(h, kList, list, nullptr));
    ASSERT_TRUE(conf_set_ml_int_field_by_const(h, kNumbers, numbers, 3, nullptr));
    ASSERT_TRUE(
        conf_set_ml_bool_field_by_const(h, kSwitches, switches, 3, "Wed Jan 02 02:03:55 1980"));
    ASSERT_TRUE(conf_set_string_field_by_const(h, kPassword, "secret"));
    ASSERT_TRUE(conf_set_int_field_by_const(h, kLevel, 0));
}

void expect_filled(conf_handle* h) {
    EXPECT_EQ(get_string(h, kName), "a value = with, signs");
    EXPECT_EQ(get_int(h, kCount), -42);
    int32_t flag = -1;
    ASSERT_TRUE(conf_get_bool_field_by_const(h, kActive, &flag));
    EXPECT_EQ(flag, 0);
    cvbn* big = nullptr;
    ASSERT_TRUE(conf_get_big_int_field_by_const(h, kSize, &big));
    EXPECT_EQ(big->high, 789u);
    EXPECT_EQ(big->low, 123456u);
    cvbn_free_handle(big);
    char** list = nullptr;
    ASSERT_TRUE(conf_get_ml_string_field_by_const(h, kList, &list));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "first line");
    EXPECT_STREQ(list[1], "");
    EXPECT_STREQ(list[2], "x=y [z]");
    EXPECT_EQ(list[3], nullptr);
    int32_t* array = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(conf_get_ml_int_field_by_const(h, kNumbers, &array, &count));
    EXPECT_EQ(std::vector<int32_t>(array, array + count),
              (std::vector<int32_t>{-2147483647 - 1, 0, 2147483647}));
    ASSERT_TRUE(conf_get_ml_bool_field_by_const(h, kSwitches, &array, &count));
    EXPECT_EQ(std::vector<int32_t>(array, array + count), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(get_string(h, kPassword), "secret");
    EXPECT_EQ(get_int(h, kLevel), 0);
}

TEST(ConfRoundTripTest, BufferCarriesEveryType) {
    Conf source;
    fill(source);
    char* buffer = nullptr;
    int length = 0;
    ASSERT_TRUE(conf_write_buffer(source, &buffer, &length));
    ASSERT_GT(length, 1);
    EXPECT_EQ(static_cast<unsigned char>(buffer[length - 1]), 0xFF);
    EXPECT_EQ(buffer[length], '\0');
    EXPECT_EQ(std::string(buffer, 25), "[_cf_header_]\nversion=2\n\n");

    Conf bound;
    ASSERT_TRUE(conf_read_buffer_to_handle(bound, buffer)) << error_text();
    expect_filled(bound);
    EXPECT_EQ(render(bound), render(source));

    // Read without a table the fields stay untyped and are written back the same.
    Conf untyped(false);
    ASSERT_TRUE(conf_read_buffer_to_handle(untyped, buffer)) << error_text();
    EXPECT_EQ(render(untyped), render(source));
    conf_free_buffer(&buffer);
    EXPECT_EQ(buffer, nullptr);
}

TEST(ConfRoundTripTest, FileHasDiskFormAndReadsBack) {
    TempDir dir;
    std::string path = dir.file("job.cf");
    Conf source;
    fill(source);
    ASSERT_TRUE(conf_set_lock_use_on_handle(source, 1));
    ASSERT_TRUE(conf_write(source, path.c_str())) << error_text();
    std::string bytes = read_file(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 15), "[_cf_header_]\r\n");
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\n\xFF\0", 4));
    std::string lf_form = render(source);
    size_t lines = std::count(lf_form.begin(), lf_form.end(), '\n');
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), static_cast<long>(lines));

    Conf back;
    ASSERT_TRUE(conf_set_lock_use_on_handle(back, 1));
    ASSERT_TRUE(conf_read_file_to_handle(back, path.c_str())) << error_text();
    expect_filled(back);
    EXPECT_EQ(access((path + ".temp").c_str(), F_OK), -1);  // renamed over the file

    // The same text with LF line ends reads the same, and no value keeps a CR.
    write_file(path, lf_form);
    Conf lf;
    ASSERT_TRUE(conf_read_file_to_handle(lf, path.c_str()));
    expect_filled(lf);
}

struct ReadCase {
    const char* name;
    const char* text;
    bool ok;
    const char* error;  // expected in the error text when the read fails
};

TEST(ConfReaderTest, LinesAndErrors) {
    const ReadCase cases[] = {
        {"trailing text after the header", "[Params] trailing\nname=n\n", true, nullptr},
        {"free text in a section is skipped", "[Params]\nsome words\nname=n\n", true, nullptr},
        {"free text before a section", "some words\n[Params]\n", false,
         "found an illegal line in file: some words"},
        {"header without bracket", "[Params\nname=n\n", false, "bad section name: Params"},
        {"bool yes", "[Params]\nactive=yes\n", false, "illegal value: field <active>  value <yes>"},
        {"int yes", "[Params]\ncount=yes\n", false, "failed to read field <count>."},
        {"int out of range", "[Params]\ncount=99999999999\n", false,
         "failed to read field <count>."},
        {"big int with letters", "[Params]\nsize=12a\n", false, "failed to read field <size>."},
        {"unterminated block", "[Params]\nlist=_ml_text_M\na\nb\n", false,
         "unique string wasn't found for field  list"},
        {"undecipherable value", "[Params]\npassword=ZZZZ\n", false,
         "encryption failed on <conf_decrypt>"},
    };
    for (const auto& c : cases) {
        Conf h;
        err_clear_error_stack();
        std::string text = std::string(c.text) + "\xFF";
        EXPECT_EQ(conf_read_buffer_to_handle(h, text.c_str()), c.ok ? 1 : 0) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(error_has(c.error)) << c.name << ": " << error_text();
        } else {
            EXPECT_EQ(get_string(h, kName), "n") << c.name;
        }
    }
}

TEST(ConfReaderTest, ValuesAndMerging) {
    Conf h;
    ASSERT_TRUE(conf_set_int_field_by_const(h, kCount, 9));
    ASSERT_TRUE(conf_read_buffer_to_handle(h,
                                           "[Params]\r\n"
                                           "  name=first  \r\n"
                                           "name=second\r\n"
                                           "count=\r\n"
                                           "key = value\r\n"
                                           "[Extra]\r\n"
                                           "free=text\r\n"
                                           "partial=line\xFF"));
    EXPECT_EQ(get_string(h, kName), "second");  // the later line wins
    EXPECT_EQ(get_int(h, kCount), 5);           // empty: the row's default
    char* value = nullptr;
    ASSERT_TRUE(conf_get_string_field(h, "Params", "key ", &value));
    EXPECT_STREQ(value, " value");
    ASSERT_TRUE(conf_get_string_field(h, "Extra", "free", &value));
    EXPECT_STREQ(value, "text");
    EXPECT_FALSE(conf_get_string_field(h, "Extra", "partial", &value));

    // A failed read keeps what came before it.
    err_clear_error_stack();
    EXPECT_FALSE(
        conf_read_buffer_to_handle(h, "[Params]\nname=third\nactive=maybe\nlevel=3\n\xFF"));
    EXPECT_TRUE(error_has("error at line 3")) << error_text();
    EXPECT_EQ(get_string(h, kName), "third");

    // Only-table reading skips what the table does not declare.
    Conf only;
    ASSERT_TRUE(conf_use_only_table_on_read(only, 1));
    ASSERT_TRUE(
        conf_read_buffer_to_handle(only, "[Params]\nname=n\nextra=1\n[Unknown]\nx=1\n\xFF"));
    EXPECT_FALSE(conf_get_string_field(only, "Params", "extra", &value));
    conf_search_context* context = nullptr;
    EXPECT_FALSE(conf_init_field_search_context(only, "Unknown", &context));
    EXPECT_EQ(get_string(only, kName), "n");
}

TEST(ConfReaderTest, MultiLineForms) {
    // Without a header the handle reads version 1: the whole value is the marker.
    Conf v1;
    ASSERT_TRUE(conf_read_buffer_to_handle(v1, "[Params]\nlist=_ml_text_M\na\n_ml_text_M\n\xFF"));
    char** list = nullptr;
    ASSERT_TRUE(conf_get_ml_string_field_by_const(v1, kList, &list));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "a");
    EXPECT_EQ(list[1], nullptr);

    // An untyped field followed by free lines is a version 1 block.
    Conf raw(false);
    ASSERT_TRUE(conf_read_buffer_to_handle(raw, "[S]\nk=A\nB\nC\nA\nnext=1\n\xFF"));
    ASSERT_TRUE(conf_get_ml_string_field(raw, "S", "k", &list));
    EXPECT_STREQ(list[0], "B");
    EXPECT_STREQ(list[1], "C");
    EXPECT_EQ(list[2], nullptr);
    int32_t next = 0;
    EXPECT_TRUE(conf_get_int_field(raw, "S", "next", &next));
    EXPECT_EQ(next, 1);

    // A line longer than the reader's chunk is read whole.
    TempDir dir;
    std::string path = dir.file("long.cf");
    std::string value(20000, 'v');
    write_file(path, "[Params]\nname=" + value + "\n");
    Conf h;
    ASSERT_TRUE(conf_read_file_to_handle(h, path.c_str()));
    EXPECT_EQ(get_string(h, kName), value);

    // In a file a last line without its line end is not read.
    write_file(path, "[Params]\nname=n");
    Conf cut;
    ASSERT_TRUE(conf_read_file_to_handle(cut, path.c_str()));
    EXPECT_EQ(get_string(cut, kName), "default");
    write_file(path, "");
    err_clear_error_stack();
    EXPECT_FALSE(conf_read_file_to_handle(cut, path.c_str()));
    EXPECT_TRUE(error_has("configuration files is empty or currupted.")) << error_text();
    EXPECT_TRUE(error_has("error reading configuration file <" + path + ">"));
    err_clear_error_stack();
    EXPECT_FALSE(conf_read_file_to_handle(cut, dir.file("missing.cf").c_str()));
    EXPECT_TRUE(error_has("error opening file <")) << error_text();
}

// Texts that once read back differently from what was written.
TEST(ConfRoundTripTest, OddTextsReadBackAsWritten) {
    const char* texts[] = {
        "[_cf_header_]\nversion=1\n\n[Params]\n",  // written as version 2
        "[_cf_heAder_]\nversion=2\n",              // takes the header's place
        "[S]\n=ml_bool_Q\nfree\nml_bool_Q\n",      // marker holds a prefix
        "[S]\nk=A\nB\nA\nx=ab_ml_int_M\ny=1\n",    // a value holding a block's mark
    };
    for (bool bound : {false, true}) {
        for (const char* text : texts) {
            Conf first(bound);
            ASSERT_TRUE(conf_read_buffer_to_handle(first, (std::string(text) + "\xFF").c_str()))
                << text << error_text();
            std::string written = render(first);
            Conf second(bound);
            ASSERT_TRUE(conf_read_buffer_to_handle(second, (written + "\xFF").c_str())) << written;
            EXPECT_EQ(render(second), written) << text;
        }
    }
}

// Values a line cannot hold as they stand come back exactly as elements of
// a list of names, through a buffer and a file; a scalar too, but for the
// blanks at its end, which it loses as it always did unless it holds a
// line feed or a 0xFF.
constexpr int32_t kFilesNames = 120;  // a list of names added to kTable's section

TEST(ConfRoundTripTest, EscapedValuesReadBackExactly) {
    const std::string values[] = {
        "end\xFF",
        "\xFF",
        "two\nlines",
        "crlf\r\n",
        "trailing ",
        " ",
        "   ",
        " . ",
        "\ttab\t",
        "cr\r",
        "\x1B leads",
        "\x1B\\x41",
        "new \\ name",
        "c:\\x41 \\xFF ",
        "a\\",
        "\\",
        "wild*?[]{}\\\"' ",
    };
    const cf_key_def names_row = {kFilesNames, "Files Names", CF_TYPE_ML_STRING, nullptr, 0,
                                  1,           nullptr};
    TempDir dir;
    for (const std::string& value : values) {
        Conf h;
        ASSERT_TRUE(conf_add_field_to_section(h, "Params", &names_row));
        ASSERT_TRUE(conf_set_string_field_by_const(h, kName, value.c_str()));
        char* list[] = {const_cast<char*>(value.c_str()), const_cast<char*>("plain"), nullptr};
        ASSERT_TRUE(conf_set_ml_string_field_by_const(h, kFilesNames, list, "M"));
        std::string text = render(h);
        EXPECT_EQ(text.find('\xFF'), std::string::npos) << text;
        Conf buffered;
        ASSERT_TRUE(conf_add_field_to_section(buffered, "Params", &names_row));
        ASSERT_TRUE(conf_read_buffer_to_handle(buffered, (text + "\xFF").c_str())) << error_text();
        std::string path = dir.file("escaped.cf");
        ASSERT_TRUE(conf_write(h, path.c_str())) << error_text();
        Conf filed;
        ASSERT_TRUE(conf_add_field_to_section(filed, "Params", &names_row));
        ASSERT_TRUE(conf_read_file_to_handle(filed, path.c_str())) << error_text();
        std::string scalar = value;
        if (value.find_first_of("\n\xFF") == std::string::npos && !value.starts_with("\x1B\\")) {
            while (!scalar.empty() && std::strchr(" \t\r", scalar.back())) scalar.pop_back();
            if (scalar.empty()) scalar = "default";  // an empty value reads as the default
        }
        for (conf_handle* back : {buffered.get(), filed.get()}) {
            EXPECT_EQ(get_string(back, kName), scalar) << text;
            char** lines = nullptr;
            ASSERT_TRUE(conf_get_ml_string_field_by_const(back, kFilesNames, &lines));
            ASSERT_NE(lines, nullptr);
            EXPECT_EQ(std::string(lines[0]), value) << text;
            EXPECT_STREQ(lines[1], "plain");
        }
    }
}

// Lists of each kind: names, words typed by a person, messages, and a list
// no kind was chosen for.
enum : int32_t {
    kLists = 300,
    kNames = 301,
    kAttributes = 302,
    kExclude = 303,
    kMessage = 304,
    kIds = 305,
    kSourceRoot = 306,
    kNote = 307,
};
const cf_key_def kListTable[] = {
    {kLists, "Lists", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {kNames, "Files Names", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {kAttributes, "Extended Attributes Names", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {kExclude, "Exclude", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {kMessage, "Last_MSG", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {kIds, "Job ID list", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {kSourceRoot, "Source dir", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {kNote, "Job Description", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
};

std::vector<std::string> elements(conf_handle* h, int32_t list) {
    char** lines = nullptr;
    if (!conf_get_ml_string_field_by_const(h, list, &lines) || lines == nullptr)
        return {"<failed: " + error_text() + ">"};
    std::vector<std::string> out;
    for (char** line = lines; *line != nullptr; ++line) out.emplace_back(*line);
    return out;
}

// A handle of the list table, or one that reads without a table.
struct ListConf : Conf {
    explicit ListConf(bool bind = true) : Conf(false) {
        if (bind) conf_set_table(get(), kListTable, static_cast<int>(std::size(kListTable)));
    }
};

// Every element into every list, through a buffer and a file: a list of
// names keeps each byte, a list of words reads trimmed at both ends, and a
// message's continuation lines are stored as they stand.
TEST(ConfListKindsTest, NamesKeepTheirBytesWordsAreTrimmed) {
    const std::pair<std::string, std::string> cases[] = {
        // element, the word it reads as
        {" ", ""},
        {"   ", ""},
        {"a ", "a"},
        {" b", "b"},
        {" . ", "."},
        {"\tc\t", "c"},
        {"cr\r", "cr"},
        {"*.tmp ", "*.tmp"},
        {" -CNF-F-FILE, error opening file <a >", "-CNF-F-FILE, error opening file <a >"},
        {"two\nlines ", "two\nlines"},
        {" odd\xFF ", "odd\xFF"},
        {" \x1B\\x41 ", "\x1B\\x41"},  // a word that starts with the escape mark
        {"in side", "in side"},
    };
    std::vector<char*> list;
    for (const auto& [element, word] : cases) list.push_back(const_cast<char*>(element.c_str()));
    list.push_back(nullptr);
    ListConf h;
    for (int32_t field : {kNames, kAttributes, kExclude, kMessage, kIds})
        ASSERT_TRUE(conf_set_ml_string_field_by_const(h, field, list.data(), "M"));
    std::string text = render(h);
    EXPECT_NE(text.find("\n -CNF-F-FILE, error opening file <a >\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n*.tmp \n"), std::string::npos) << text;

    TempDir dir;
    std::string path = dir.file("lists.cf");
    ASSERT_TRUE(conf_write(h, path.c_str())) << error_text();
    ListConf buffered, filed;
    ASSERT_TRUE(conf_read_buffer_to_handle(buffered, (text + "\xFF").c_str())) << error_text();
    ASSERT_TRUE(conf_read_file_to_handle(filed, path.c_str())) << error_text();
    std::vector<std::string> names, words;
    for (const auto& [element, word] : cases) names.push_back(element), words.push_back(word);
    for (conf_handle* back : {buffered.get(), filed.get()}) {
        EXPECT_EQ(elements(back, kNames), names);
        EXPECT_EQ(elements(back, kAttributes), names);
        EXPECT_EQ(elements(back, kExclude), words);
        EXPECT_EQ(elements(back, kMessage), words);
        EXPECT_EQ(elements(back, kIds), words);
    }
}

// A job's root is the folder named: its edge blanks and a closing "\\"
// come back from a file, where another single value loses its trailing
// blanks.
TEST(ConfListKindsTest, ARootKeepsItsBytes) {
    const std::pair<std::string, std::string> cases[] = {
        // value, what a single value of words reads as
        {"/srv/src ", "/srv/src"},
        {"/srv/src\\", "/srv/src\\"},
        {" /srv/x\t", " /srv/x"},
        {"/srv/s\xFF ", "/srv/s\xFF "},  // escaped for its 0xFF: whole either way
    };
    for (const auto& [value, word] : cases) {
        ListConf h;
        ASSERT_TRUE(conf_set_string_field_by_const(h, kSourceRoot, value.c_str()));
        ASSERT_TRUE(conf_set_string_field_by_const(h, kNote, value.c_str()));
        TempDir dir;
        std::string path = dir.file("job.cf");
        ASSERT_TRUE(conf_write(h, path.c_str())) << error_text();
        ListConf back;
        ASSERT_TRUE(conf_read_file_to_handle(back, path.c_str())) << error_text();
        char* root = nullptr;
        char* note = nullptr;
        ASSERT_TRUE(conf_get_string_field_by_const(back, kSourceRoot, &root));
        ASSERT_TRUE(conf_get_string_field_by_const(back, kNote, &note));
        EXPECT_EQ(std::string(root), value);
        EXPECT_EQ(std::string(note), word);
    }
}

// A file from the writer that escaped the edge blanks of every list reads
// back, with or without a table: its names as they were, its words trimmed
// (a stray blank of an exclude no longer makes it match nothing), and what
// only an escape carries (a line feed, 0xFF) in either kind. Written again,
// a message's continuation line is stored plain.
TEST(ConfListKindsTest, AFileOfEveryEscapedElementReadsBack) {
    const std::string stored =
        "[_cf_header_]\r\nversion=2\r\n\r\n[Lists]\r\n"
        "Files Names=_ml_text_M\r\n\x1B\\\\x20\r\n\x1B\\a\\x20\r\n\x1B\\ b\r\n"
        "\x1B\\ff\\xFF\\x20\r\n_ml_text_M\r\n"
        "Exclude=_ml_text_M\r\n\x1B\\*.tmp\\x20\r\n*.bak\r\n_ml_text_M\r\n"
        "Last_MSG=_ml_text_M\r\n-QMT-E-FAILED, the copy failed\r\n"
        "\x1B\\ -CNF-F-FILE, error opening file <a >\r\n\x1B\\ two\\x0Alines\\x20\r\n"
        "_ml_text_M\r\n\r\n";
    TempDir dir;
    std::string path = dir.file("job.cf");
    write_file(path, stored);
    const std::vector<std::string> names = {" ", "a ", " b", "ff\xFF "};
    const std::vector<std::string> message = {"-QMT-E-FAILED, the copy failed",
                                              "-CNF-F-FILE, error opening file <a >", "two\nlines"};
    for (bool bound : {true, false}) {
        ListConf h(bound);
        ASSERT_TRUE(conf_read_file_to_handle(h, path.c_str())) << error_text();
        char** lines = nullptr;
        ASSERT_TRUE(conf_get_ml_string_field(h, "Lists", "Files Names", &lines)) << bound;
        EXPECT_EQ(std::vector<std::string>(lines, lines + names.size()), names) << bound;
        EXPECT_EQ(lines[names.size()], nullptr);
        ASSERT_TRUE(conf_get_ml_string_field(h, "Lists", "Exclude", &lines));
        EXPECT_STREQ(lines[0], "*.tmp") << bound;
        EXPECT_STREQ(lines[1], "*.bak");
        ASSERT_TRUE(conf_get_ml_string_field(h, "Lists", "Last_MSG", &lines));
        EXPECT_EQ(std::vector<std::string>(lines, lines + message.size()), message) << bound;

        std::string again = render(h);
        EXPECT_NE(again.find("\n-CNF-F-FILE, error opening file <a >\n"), std::string::npos)
            << again;
        ListConf reread(bound);
        ASSERT_TRUE(conf_read_buffer_to_handle(reread, (again + "\xFF").c_str())) << error_text();
        EXPECT_EQ(render(reread), again);
    }
}

// Texts written before values were escaped read as they did: a backslash
// or an escape byte without a whole escape is the value itself, and what
// needs no escape is written as it stands.
TEST(ConfRoundTripTest, UnescapedValuesReadAsBefore) {
    const std::pair<const char*, const char*> cases[] = {
        {"c:\\x41", "c:\\x41"},       {"\x1B[0m", "\x1B[0m"},     {"\x1B\\\\q\\", "\x1B\\\\q\\"},
        {"\x1B\\\\x4", "\x1B\\\\x4"}, {"\x1B\\\\x41\\\\", "A\\"}, {"a\\b ", "a\\b"},
    };
    for (const auto& [stored, read] : cases) {
        Conf h;
        std::string text = std::string("[Params]\nname=") + stored + "\nlist=_ml_text_M\n" +
                           stored + "\n_ml_text_M\n\xFF";
        ASSERT_TRUE(conf_read_buffer_to_handle(h, text.c_str())) << error_text();
        EXPECT_EQ(get_string(h, kName), read) << stored;
        char** lines = nullptr;
        ASSERT_TRUE(conf_get_ml_string_field_by_const(h, kList, &lines));
        EXPECT_EQ(std::string(lines[0]), read) << stored;
    }
    Conf plain;
    ASSERT_TRUE(conf_set_string_field_by_const(plain, kName, " c:\\x\\ a=b"));
    EXPECT_NE(render(plain).find("\nname= c:\\x\\ a=b\n"), std::string::npos) << render(plain);
}

// An element that reads as the closing line, also once trimmed as a word,
// is written escaped: the block does not end early, the element comes back
// as the word it is in this list of words, and what was read is written
// again as it was.
TEST(ConfWriterTest, AnElementThatReadsAsTheClosingLineIsWrittenEscaped) {
    const std::pair<const char*, const char*> cases[] = {
        {"_ml_text_M", "_ml_text_M"}, {" _ml_text_M ", "_ml_text_M"}, {"\tM", "M"}};
    for (const auto& [element, word] : cases) {
        Conf h;
        char* closing[] = {const_cast<char*>(element), const_cast<char*>("after"), nullptr};
        ASSERT_TRUE(conf_set_ml_string_field_by_const(h, kList, closing, "M"));
        std::string text = render(h);
        Conf again;
        ASSERT_TRUE(conf_read_buffer_to_handle(again, (text + "\xFF").c_str())) << text;
        char** lines = nullptr;
        ASSERT_TRUE(conf_get_ml_string_field_by_const(again, kList, &lines));
        ASSERT_NE(lines, nullptr);
        ASSERT_NE(lines[0], nullptr) << text;
        EXPECT_EQ(std::string(lines[0]), word) << text;
        ASSERT_NE(lines[1], nullptr) << text;
        EXPECT_STREQ(lines[1], "after") << text;
        std::string written = render(again);
        Conf third;
        ASSERT_TRUE(conf_read_buffer_to_handle(third, (written + "\xFF").c_str())) << written;
        EXPECT_EQ(render(third), written);
    }
}

TEST(ConfWriterTest, RefusesWhatTheReaderCouldNotGiveBack) {
    char* buffer = nullptr;
    int length = 0;
    Conf keys(false);
    ASSERT_TRUE(conf_read_buffer_to_handle(keys, "[S]\nk=1\n\xFF"));
    const cf_key_def odd[] = {{-1, "a=b", CF_TYPE_STRING, "x", 0, 1, nullptr}};
    ASSERT_TRUE(conf_add_field_to_section(keys, "S", odd));
    EXPECT_FALSE(conf_write_buffer(keys, &buffer, &length));
    EXPECT_TRUE(error_has("failed to write field <a=b>."));
}

TEST(ConfWriterTest, EmptyHandleAndOnlyTableWriting) {
    Conf empty(false);
    char* buffer = nullptr;
    int length = 0;
    ASSERT_TRUE(conf_write_buffer(empty, &buffer, &length));
    EXPECT_EQ(length, 1);
    EXPECT_EQ(std::string(buffer, 2), std::string("\xFF\0", 2));
    conf_free_buffer(&buffer);

    Conf h;
    ASSERT_TRUE(conf_use_only_table_on_write(h, 1));
    ASSERT_TRUE(conf_read_buffer_to_handle(h, "[Params]\ncount=3\nextra=1\n\xFF"));
    // Only keys that the file had and the table declares are written back.
    EXPECT_EQ(render(h), "[Params]\ncount=3\n\n");
}

TEST(ConfEncipheredTest, StoredFormAndPhrases) {
    Conf h;
    ASSERT_TRUE(conf_set_string_field_by_const(h, kPassword, "secret"));
    std::string text = render(h);
    size_t at = text.find("password=");
    ASSERT_NE(at, std::string::npos);
    std::string stored = text.substr(at + 9, text.find('\n', at) - at - 9);
    EXPECT_EQ(stored.size(), 26u);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUV"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);

    // Written under the handle's phrase, read back without it: the read fails.
    ASSERT_TRUE(conf_set_encryption_to_handle(h, "handle phrase"));
    text = render(h);
    Conf other;
    err_clear_error_stack();
    EXPECT_FALSE(conf_read_buffer_to_handle(other, (text + "\xFF").c_str()));
    EXPECT_TRUE(error_has("encryption failed on <conf_decrypt>")) << error_text();
    EXPECT_TRUE(error_has("failed to read field <password>."));
    char* value = nullptr;
    EXPECT_FALSE(conf_get_string_field_by_const(other, kPassword, &value));
    EXPECT_TRUE(error_has("(not text)"));
    Conf same;
    ASSERT_TRUE(conf_set_encryption_to_handle(same, "handle phrase"));
    ASSERT_TRUE(conf_read_buffer_to_handle(same, (text + "\xFF").c_str())) << error_text();
    EXPECT_EQ(get_string(same, kPassword), "secret");

    // A value too long for the frame is refused, not cut.
    std::string huge(40000, 'p');
    ASSERT_TRUE(conf_set_string_field_by_const(same, kPassword, huge.c_str()));
    char* buffer = nullptr;
    int length = 0;
    err_clear_error_stack();
    EXPECT_FALSE(conf_write_buffer(same, &buffer, &length));
    EXPECT_TRUE(error_has("failed to write field <password>.")) << error_text();

    char* out = nullptr;
    err_clear_error_stack();
    EXPECT_FALSE(conf_encrypt_string("x", "", &out));
    EXPECT_TRUE(error_has("encrypt_phrase"));
    ASSERT_TRUE(conf_encrypt_string("x", "p", &out));
    out[3] = out[3] == 'A' ? 'B' : 'A';  // damaged: caught by the frame check
    char* plain = nullptr;
    err_clear_error_stack();
    EXPECT_FALSE(conf_decrypt_string(out, "p", &plain));
    EXPECT_TRUE(error_has("encryption failed on <cv_desdec>")) << error_text();
    conf_free_buffer(&out);
}

// The installation's default phrase is a registry setting; without it the
// built-in phrase of files already written applies.
TEST(ConfEncipheredTest, DefaultPhraseComesFromTheRegistry) {
    TempDir dir;
    setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
    Conf written;
    ASSERT_TRUE(conf_set_string_field_by_const(written, kPassword, "secret"));
    std::string builtin = render(written);

    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "ConfKeyPhrase", REG_SZ, "site phrase",
                                    12, 0, 0),
              1);
    Conf site;
    err_clear_error_stack();
    EXPECT_FALSE(conf_read_buffer_to_handle(site, (builtin + "\xFF").c_str()));
    ASSERT_TRUE(conf_set_string_field_by_const(site, kPassword, "secret"));
    std::string under_site = render(site);
    EXPECT_NE(under_site, builtin);

    ASSERT_EQ(new_reg_delete_value("SOFTWARE\\Vantorix", "ConfKeyPhrase", 0), 1);
    Conf back;
    ASSERT_TRUE(conf_read_buffer_to_handle(back, (builtin + "\xFF").c_str())) << error_text();
    EXPECT_EQ(get_string(back, kPassword), "secret");
    unsetenv("VX_REGISTRY_DIR");
    unsetenv("VX_RUNTIME_DIR");
}

TEST(ConfEncipheredTest, SectionAndFieldPhrasesAndMultiLine) {
    const cf_key_def rows[] = {
        {1, "Secrets", CF_TYPE_SECTION, nullptr, 0, 1, "section phrase"},
        {2, "a", CF_TYPE_STRING, nullptr, 0, 3, nullptr},
        {3, "b", CF_TYPE_STRING, nullptr, 0, 3, "own phrase"},
        {4, "lines", CF_TYPE_ML_STRING, nullptr, 0, 3, nullptr},
    };
    Conf h(false);
    ASSERT_TRUE(conf_set_table(h, rows, 4));
    ASSERT_TRUE(conf_set_encryption_to_handle(h, "handle phrase"));
    ASSERT_TRUE(conf_set_string_field_by_const(h, 2, "alpha"));
    ASSERT_TRUE(conf_set_string_field_by_const(h, 3, "beta"));
    char* lines[] = {const_cast<char*>("one"), const_cast<char*>("two"), nullptr};
    ASSERT_TRUE(conf_set_ml_string_field_by_const(h, 4, lines, "MARK"));
    std::string text = render(h);
    EXPECT_NE(text.find("lines=_ml_text_MARK\n"), std::string::npos);
    EXPECT_NE(text.find("\n_ml_text_MARK\n"), std::string::npos);
    EXPECT_EQ(text.find("one"), std::string::npos);

    auto stored = [&](const char* key) {
        size_t at = text.find(std::string("\n") + key + "=") + std::strlen(key) + 2;
        return text.substr(at, text.find('\n', at) - at);
    };
    char* plain = nullptr;
    ASSERT_TRUE(conf_decrypt_string(stored("a").c_str(), "section phrase", &plain));
    EXPECT_STREQ(plain, "alpha");
    cv_free(&plain);
    ASSERT_TRUE(conf_decrypt_string(stored("b").c_str(), "own phrase", &plain));
    EXPECT_STREQ(plain, "beta");
    cv_free(&plain);

    Conf back(false);
    ASSERT_TRUE(conf_set_table(back, rows, 4));
    ASSERT_TRUE(conf_read_buffer_to_handle(back, (text + "\xFF").c_str())) << error_text();
    char** list = nullptr;
    ASSERT_TRUE(conf_get_ml_string_field_by_const(back, 4, &list));
    EXPECT_STREQ(list[1], "two");
    EXPECT_EQ(get_string(back, 3), "beta");
}

TEST(ConfFileTest, ModesOwnersAndLockFiles) {
    TempDir dir;
    std::string path = dir.file("plain.cf");
    mode_t old_mask = umask(077);
    Conf h;
    ASSERT_TRUE(conf_set_lock_use_on_handle(h, 1));
    write_file(path, "[Params]\nname=old\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(conf_set_string_field_by_const(h, kPassword, nullptr));
    // No enciphered value is written: the file keeps its mode.
    Conf plain_only(false);
    ASSERT_TRUE(conf_read_buffer_to_handle(plain_only, "[S]\nk=v\n\xFF"));
    ASSERT_TRUE(conf_write(plain_only, path.c_str())) << error_text();
    struct stat facts {};
    ASSERT_EQ(stat(path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0644u);

    // A file holding enciphered values is readable by its owner only.
    ASSERT_TRUE(conf_set_string_field_by_const(h, kPassword, "pw"));
    ASSERT_TRUE(conf_write(h, path.c_str())) << error_text();
    ASSERT_EQ(stat(path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);

    // The lock file has the file's read and write bits as they were when it
    // was last taken, whatever the umask, and is never reached through a link.
    ASSERT_EQ(stat((path + ".lock").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0644u);
    ASSERT_TRUE(conf_read_file_to_handle(h, path.c_str())) << error_text();
    ASSERT_EQ(stat((path + ".lock").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    umask(old_mask);
    ASSERT_TRUE(conf_delete_lock_file(h));
    EXPECT_TRUE(conf_delete_lock_file(h));  // already gone: still success
    std::string target = dir.file("elsewhere");
    write_file(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), (path + ".lock").c_str()), 0);
    err_clear_error_stack();
    EXPECT_FALSE(conf_write(h, path.c_str()));
    EXPECT_TRUE(error_has("failed to create lock file")) << error_text();
    EXPECT_FALSE(conf_read_file_to_handle(h, path.c_str()));
    EXPECT_EQ(read_file(target), "keep");

    // Without a file name there is nothing to write to.
    Conf unnamed;
    err_clear_error_stack();
    EXPECT_FALSE(conf_write(unnamed, nullptr));
    EXPECT_TRUE(error_has("file_handle->name"));
}

TEST(ConfFileTest, BusyTemporaryIsWaitedForThenRefused) {
    TempDir dir;
    std::string path = dir.file("busy.cf");
    int fd = open((path + ".temp").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    Conf h;
    err_clear_error_stack();
    EXPECT_FALSE(conf_write(h, path.c_str()));
    EXPECT_TRUE(error_has("error opening configuration file <" + path + ".temp>")) << error_text();
    close(fd);
    EXPECT_TRUE(conf_write(h, path.c_str())) << error_text();
}

// Flushing the data alone changes how much is flushed, nothing else: the
// file is replaced whole through its temporary, keeps its mode, waits for a
// busy temporary and fails where a full flush fails.
TEST(ConfFileTest, ADataOnlyFlushReplacesTheFileAsAFullFlushDoes) {
    for (bool data_only : {false, true}) {
        SCOPED_TRACE(data_only ? "data only" : "file and directory");
        TempDir dir;
        std::string path = dir.file("step.cf");
        write_file(path, "[Params]\nname=old\n");
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        Conf h(false);
        if (data_only) {
            ASSERT_TRUE(conf_set_flush_data_only(h));
        }
        ASSERT_TRUE(conf_set_lock_use_on_handle(h, 1));
        ASSERT_TRUE(conf_read_buffer_to_handle(h, "[Params]\nname=new\n\xFF"));
        ASSERT_TRUE(conf_write(h, path.c_str())) << error_text();
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "renamed over, never written in place";
        EXPECT_EQ(after.st_mode & 0777, 0644u);
        std::string bytes = read_file(path);
        EXPECT_NE(bytes.find("[Params]\r\nname=new\r\n"), std::string::npos) << bytes;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\xFF\0", 2)) << "whole";
        EXPECT_EQ(access((path + ".temp").c_str(), F_OK), -1);

        int fd = open((path + ".temp").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
        err_clear_error_stack();
        EXPECT_FALSE(conf_write(h, path.c_str()));
        close(fd);

        // A directory in the file's place cannot be replaced.
        std::string taken = dir.file("taken.cf");
        ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
        err_clear_error_stack();
        EXPECT_FALSE(conf_write(h, taken.c_str()));
        struct stat still {};
        ASSERT_EQ(stat(taken.c_str(), &still), 0);
        EXPECT_TRUE(S_ISDIR(still.st_mode));
    }
}

// A write that fails part way (here: the file size limit) leaves no
// temporary readable by others: the enciphered password is never out there.
TEST(ConfFileTest, AFailedWriteLeavesNoReadableTemporary) {
    TempDir dir;
    std::string path = dir.file("secret.cf");
    write_file(path, "[S]\nk=old\n");
    mode_t old_mask = umask(022);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
        Conf h;
        conf_set_string_field_by_const(h, kPassword, "secret");
        conf_set_string_field_by_const(h, kName, std::string(2000, 'n').c_str());
        _exit(conf_write(h, path.c_str()) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    umask(old_mask);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat temp {};
    if (stat((path + ".temp").c_str(), &temp) == 0) {
        EXPECT_EQ(temp.st_mode & 077, 0u);
    }
    EXPECT_EQ(read_file(path), "[S]\nk=old\n");
}

// A "<file>.temp" planted by another account is never used: the write
// fails and the file keeps its owner.
TEST(ConfFileTest, APlantedTemporaryIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "planting as another account needs root";
    TempDir dir;
    std::string path = dir.file("p.cf");
    write_file(path + ".temp", "");
    ASSERT_EQ(chmod((path + ".temp").c_str(), 0666), 0);
    ASSERT_EQ(chown((path + ".temp").c_str(), 65534, 65534), 0);
    Conf h;
    ASSERT_TRUE(conf_set_string_field_by_const(h, kName, "root's"));
    err_clear_error_stack();
    EXPECT_FALSE(conf_write(h, path.c_str()));
    EXPECT_TRUE(error_has("error opening configuration file <" + path + ".temp>")) << error_text();
    struct stat facts {};
    EXPECT_NE(stat(path.c_str(), &facts), 0);
    // A leftover of our own is made afresh.
    ASSERT_EQ(chown((path + ".temp").c_str(), 0, 0), 0);
    ASSERT_TRUE(conf_write(h, path.c_str())) << error_text();
    ASSERT_EQ(stat(path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 0u);
}

// Lock files carry the guarded file's owner, group and read and write bits;
// one left open to all by an earlier version is tightened.
TEST(ConfFileTest, LockFilesFollowTheGuardedFile) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to another account needs root";
    TempDir dir;
    std::string path = dir.file("user.cf");
    write_file(path, "[S]\nk=v\n");
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    Conf h;
    ASSERT_TRUE(conf_set_lock_use_on_handle(h, 1));
    ASSERT_TRUE(conf_read_file_to_handle(h, path.c_str())) << error_text();
    struct stat lock {};
    ASSERT_EQ(stat((path + ".lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_uid, 65534u);
    EXPECT_EQ(lock.st_gid, 65534u);
    EXPECT_EQ(lock.st_mode & 07777, 0640u);

    ASSERT_EQ(chown((path + ".lock").c_str(), 0, 0), 0);
    ASSERT_EQ(chmod((path + ".lock").c_str(), 0666), 0);
    ASSERT_TRUE(conf_write(h, path.c_str())) << error_text();
    ASSERT_EQ(stat((path + ".lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_uid, 65534u);
    EXPECT_EQ(lock.st_mode & 07777, 0640u);
}

// A holder that never lets go of the lock costs readers and writers a
// failure after the setting LockWaitMs, not a wait without end.
TEST(ConfFileTest, LockWaitsAreBounded) {
    TempDir dir;
    setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "LockWaitMs", REG_SZ, "200", 4, 0, 0), 1);
    std::string path = dir.file("held.cf");
    write_file(path, "[S]\nk=v\n");
    Conf h;
    ASSERT_TRUE(conf_set_lock_use_on_handle(h, 1));
    ASSERT_TRUE(conf_read_file_to_handle(h, path.c_str())) << error_text();
    int holder = open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_len = 1;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
    auto start = std::chrono::steady_clock::now();
    err_clear_error_stack();
    EXPECT_FALSE(conf_read_file_to_handle(h, path.c_str()));
    EXPECT_TRUE(error_has("failed in gf_lock_wait_file")) << error_text();
    EXPECT_FALSE(conf_write(h, path.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    close(holder);
    EXPECT_TRUE(conf_read_file_to_handle(h, path.c_str())) << error_text();
    ASSERT_EQ(new_reg_delete_value("SOFTWARE\\Vantorix", "LockWaitMs", 0), 1);
    unsetenv("VX_REGISTRY_DIR");
    unsetenv("VX_RUNTIME_DIR");
}

}  // namespace

namespace {

std::vector<int32_t> numbers_of(conf_handle* h, int32_t list, bool switches = false) {
    int32_t* array = nullptr;
    int32_t count = 0;
    bool read = switches ? conf_get_ml_bool_field_by_const(h, list, &array, &count)
                         : conf_get_ml_int_field_by_const(h, list, &array, &count);
    if (!read) return {-999};
    return std::vector<int32_t>(array, array + count);
}

}  // namespace

// A block marker the reader would read otherwise (ending in a blank, a tab
// or a carriage return, which its lines lose, or nothing but blanks) is
// written as the reader reads it: every list comes back whole, also when
// an element reads as the marker, through a buffer and a file, with or
// without a table.
TEST(ConfRoundTripTest, ListsWithMarkersTheReaderTrimsReadBackWhole) {
    const char* markers[] = {"M ", "M\t", "M\r", "M \t\r", " M ", "   ", "\t"};
    const std::vector<std::string> texts = {"M", "_ml_text_M", "a"};
    const std::vector<int32_t> numbers = {7, -1};
    TempDir dir;
    std::string path = dir.file("lists.cf");
    for (const char* marker : markers) {
        SCOPED_TRACE(std::string("marker <") + marker + ">");
        Conf h;
        std::vector<char*> list;
        for (const std::string& text : texts) list.push_back(const_cast<char*>(text.c_str()));
        list.push_back(nullptr);
        ASSERT_TRUE(conf_set_ml_string_field_by_const(h, kList, list.data(), marker));
        ASSERT_TRUE(conf_set_ml_int_field_by_const(h, kNumbers, numbers.data(), 2, marker));
        int32_t switches[] = {1, 0};
        ASSERT_TRUE(conf_set_ml_bool_field_by_const(h, kSwitches, switches, 2, marker));
        ASSERT_TRUE(conf_set_int_field_by_const(h, kCount, 3));
        std::string text = render(h);
        ASSERT_TRUE(conf_write(h, path.c_str())) << error_text();
        for (bool bound : {true, false}) {
            Conf buffered(bound), filed(bound);
            ASSERT_TRUE(conf_read_buffer_to_handle(buffered, (text + "\xFF").c_str()))
                << text << error_text();
            ASSERT_TRUE(conf_read_file_to_handle(filed, path.c_str())) << error_text();
            for (conf_handle* back : {buffered.get(), filed.get()}) {
                if (bound) {
                    EXPECT_EQ(elements(back, kList), texts) << text;
                    EXPECT_EQ(numbers_of(back, kNumbers), numbers) << text;
                    EXPECT_EQ(numbers_of(back, kSwitches, true), (std::vector<int32_t>{1, 0}));
                    EXPECT_EQ(get_int(back, kCount), 3) << text;
                }
                EXPECT_EQ(render(back), text);
            }
        }
    }
}

// A single value holding a block's type mark, at its start or within it,
// plain or escaped, is read back as that value, with or without a table,
// and the fields after it keep theirs.
TEST(ConfRoundTripTest, ValuesHoldingABlockMarkReadBackAsValues) {
    const std::string values[] = {
        "_ml_text_X", "_ml_int_5",      "_ml_bool_TRUE",         "_ml_text_",    "a _ml_text_b",
        "x_ml_int_M", "ends _ml_bool_", "two\nlines _ml_text_M", "_ml_int_\xFF", " _ml_text_ blank",
    };
    for (const std::string& value : values) {
        Conf h;
        ASSERT_TRUE(conf_set_string_field_by_const(h, kName, value.c_str()));
        ASSERT_TRUE(conf_set_int_field_by_const(h, kCount, 3));
        std::string text = render(h);
        for (bool bound : {true, false}) {
            Conf back(bound);
            ASSERT_TRUE(conf_read_buffer_to_handle(back, (text + "\xFF").c_str()))
                << text << error_text();
            char* name = nullptr;
            ASSERT_TRUE(conf_get_string_field(back, "Params", "name", &name)) << text;
            EXPECT_EQ(std::string(name), value) << text;
            int32_t count = 0;
            ASSERT_TRUE(conf_get_int_field(back, "Params", "count", &count)) << text;
            EXPECT_EQ(count, 3) << text;
            EXPECT_EQ(render(back), text) << bound;
        }
    }
    // An earlier writer wrote such a value plain: with a table it reads as it did.
    Conf earlier;
    ASSERT_TRUE(conf_read_buffer_to_handle(earlier, "[Params]\nname=_ml_text_X\ncount=3\n\xFF"));
    EXPECT_EQ(get_string(earlier, kName), "_ml_text_X");
    EXPECT_EQ(get_int(earlier, kCount), 3);
}
