// Printing in both forms: the plain column layout, tag names and escapes,
// and "silent" on the line the thread parsed last.
#include <gmock/gmock.h>

#include "jobctl_command_table.h"
#include "jobctl_env.h"

using ::testing::HasSubstr;

namespace jctest {
namespace {

class Print : public JobctlTest {
  protected:
    PlainOutput plain_;
    OutputCapture out_;
};

TEST_F(Print, PlainValueLinesPutTheSeparatorInColumn28) {
    jobctl_print_formated_string("source_dir", "/data/in");
    jobctl_print_tag("excludes", 1);
    jobctl_print_tag("excludes", 0);
    jobctl_print_val_no_tag("*.tmp");
    jobctl_print_formated_int("count", -42);
    jobctl_print_formated_int("zero", 0);
    EXPECT_EQ(out_.text(),
              "Source dir                 : /data/in\n"
              "Excludes                   :\n"
              "                           - *.tmp\n"
              "Count                      : -42\n"
              "Zero                       : 0\n");
    EXPECT_EQ(out_.text().find(": /data/in"), 27u) << "the separator starts in column 28";
}

TEST_F(Print, TaggedValuesEscapeMarkupAndTagNamesLoseReservedCharacters) {
    jobctl_print_set_tagged_output(1);
    jobctl_print_formated_string("source_dir", "a<b & \"c\"");
    jobctl_print_formated_string("non-recursive", "x");
    jobctl_print_tag("files (all)", 1);
    jobctl_print_tag("files (all)", 0);
    jobctl_print_val_no_tag("same in both forms");
    EXPECT_EQ(out_.text(),
              "<source_dir>a&lt;b &amp; \"c\"</source_dir>\n"
              "<non-recursive>x</non-recursive>\n"
              "<files _all_>\n"
              "</files _all_>\n"
              "                           - same in both forms\n");
}

TEST_F(Print, LongValuesArePrintedWhole) {
    jobctl_print_set_tagged_output(1);
    jobctl_print_formated_string("v", std::string(1000, '&').c_str());
    std::string expected = "<v>";
    for (int i = 0; i < 1000; ++i) expected += "&amp;";
    EXPECT_EQ(out_.text(), expected + "</v>\n");

    jobctl_print_set_tagged_output(0);
    std::string long_value(5000, 'z');
    jobctl_print_formated("long", "%s-%d", long_value.c_str(), 7);
    EXPECT_THAT(out_.text(), HasSubstr(long_value + "-7\n"));
}

TEST_F(Print, SilentOnTheParsedLineSuppressesLinesButNotCopiedFiles) {
    std::string report = file("report.log");
    vxtest::write_file(report, "line one\n");
    cli_init();
    cli_set_parse_mode(1);
    cli_set_command_table(command_table(), VERB_COUNT);
    ASSERT_EQ(cli_dcl_parse("help -silent"), 1) << error();
    jobctl_set_under_parse(1);
    EXPECT_NE(print_to_output_stream("%s", "hidden\n"), 0);
    jobctl_print_formated_string("name", "hidden");
    print_file_to_output_stream(report.c_str());
    cli_clean_up();
    jobctl_print_formated_string("name", "shown");
    EXPECT_EQ(out_.text(), "line one\nName                       : shown\n");
}

TEST_F(Print, NoStreamPrintsNothingAndAMissingFileIsReported) {
    jobctl_set_output_stream(nullptr);
    EXPECT_EQ(print_to_output_stream("%s", "x"), 0);
    print_file_to_output_stream(file("missing.log").c_str());
    EXPECT_THAT(error(), HasSubstr("error opening file <" + file("missing.log") + ">"));
}

}  // namespace
}  // namespace jctest
