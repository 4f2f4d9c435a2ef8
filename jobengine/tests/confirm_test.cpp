// Confirmation of the comparative snapshot: the out document built from the
// picture lists, and answers written by the test applied back to them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "in_process.h"
#include "run/job_keys.h"
#include "worklists/list_seal.h"

namespace {

// Takes a pair of picture lists through the confirmation round trip inside the test process.
// build_confirmation_xml merges both lists into one XML tree, and consolidate_confirmation_xml
// then rewrites the lists from the answer document, if there is one. The build comes first in
// every test that consolidates. Confirm holds the job settings and the helpers that write and read
// the files in the job directory, and Answers runs a table of answer bodies against one fixed pair
// of lists.
class Confirm : public jobtest::InProcess {
  protected:
    // The report is opened here so that a failing assertion can print report(). The directories,
    // the node and the two platforms set below come back as attributes of the root element, with
    // "Windows NT" losing its space there.
    void SetUp() override {
        InProcess::SetUp();
        ASSERT_EQ(core_report_init(), 1);
        set_job_direction(1);
        job_.set_text(jcf::kWorkingMode, "Unix");
        job_.set_text(jcf::kSourceDir, "/srv/s");
        job_.set_text(jcf::kTargetDir, "/srv/t");
        job_.set_text(jcf::kRemoteNode, "sat1");
        job_.set_text(jcf::kLocalOS, "Unix");
        job_.set_text(jcf::kRemoteOS, "Windows NT");
    }

    // Overwrites both lists. A line holds the action letter, F or D for file or directory, the
    // size and the path.
    void pictures(const std::string& source, const std::string& target) {
        job_.write("source_action.rpl", source);
        job_.write("target_action.rpl", target);
    }
    std::string out() { return job_.read("source_target_action_out.xml"); }
    // Plain substring search over the whole document, so it does not prove where an element sits.
    // The end of the searched text does tell something: "/>" means an element without children,
    // ">" one that has some.
    bool has(const std::string& text) { return out().find(text) != std::string::npos; }
    // Replaces any earlier answer. The body lands directly below the root, so an action element at
    // its top level speaks for the whole tree. An empty body still leaves an answer file, which is
    // not the same as having none.
    void answer(const std::string& body) {
        job_.write("source_target_action_in.xml",
                   "<?xml version=\"1.0\"?>\n<answer>" + body + "</answer>\n");
    }
    std::string report() { return job_.read("report.log"); }
};

TEST_F(Confirm, EmptyListsGiveTheRootAlone) {
    pictures("", "");
    ASSERT_EQ(build_confirmation_xml(job_.job()), 1) << report();
    std::string text = out();
    // The search text stops after the opening quote of centerName, leaving that value open.
    EXPECT_NE(
        text.find("<rootConfirmation sourceName=\"/srv/s\" targetName=\"/srv/t\" edgeName=\"sat1\" "
                  "centerName=\""),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("sourcePlatform=\"Unix\" targetPlatform=\"WindowsNT\"/>"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("<confirmation"), std::string::npos);
}

TEST_F(Confirm, DirectoriesHoldTheirEntries) {
    // d/f comes before the record of d, so the directory element has to exist before its own line
    // is read. e never gets a line at all, and x stands in both lists with different sizes.
    pictures("T F 5 d/f\nT D 0 d\nT F 1 x\n", "A F 3 e/g\nA F 2 x\n");
    ASSERT_EQ(build_confirmation_xml(job_.job()), 1) << report();
    EXPECT_TRUE(has("<confirmation name=\"d\" size=\"0\" type=\"D\" source=\"T\" target=\"N\">"))
        << out();
    EXPECT_TRUE(has("<confirmation name=\"f\" size=\"5\" type=\"F\" source=\"T\" target=\"N\"/>"));
    // A directory without a record of its own: defaults, C where below.
    EXPECT_TRUE(has("<confirmation name=\"e\" size=\"0\" type=\"D\" source=\"N\" target=\"C\">"))
        << out();
    // One element for both sides: the lists say 1 and 2, and the source's 1 is shown.
    EXPECT_TRUE(has("<confirmation name=\"x\" size=\"1\" type=\"F\" source=\"T\" target=\"A\"/>"))
        << out();
}

// "A" and "a" become two elements, each with N on the side that lacks it, although the remote
// system in SetUp is a Windows one.
TEST_F(Confirm, UnixNamesOfOtherCaseStayApart) {
    pictures("T F 1 A\n", "A F 1 a\n");
    ASSERT_EQ(build_confirmation_xml(job_.job()), 1) << report();
    EXPECT_TRUE(has("name=\"A\" size=\"1\" type=\"F\" source=\"T\" target=\"N\"")) << out();
    EXPECT_TRUE(has("name=\"a\" size=\"1\" type=\"F\" source=\"N\" target=\"A\"")) << out();
}

// The lists a confirmation leaves are the run's: the console's own text in
// the comparison's place, or those rebuilt from its answer, are read by the
// transformation as whole, against the seal the comparison left.
TEST_F(Confirm, ConfirmedListsAreSealedAsTheRunsOwn) {
    // The first pass has no answer file and replaces the lists directly after the build; the
    // second leaves them to be rebuilt from an answer.
    for (bool document : {false, true}) {
        SCOPED_TRACE(document ? "an answer document" : "the console's lists");
        ASSERT_TRUE(jobengine::seal_written_lists({}, true));
        pictures("T F 1 a\nT F 1 b\n", "A F 1 c\n");
        // Sealed only after the lists have their text, since a seal has to match what is in the
        // file.
        ASSERT_TRUE(
            jobengine::seal_written_lists({"source_action.rpl", "target_action.rpl"}, false));
        ASSERT_EQ(build_confirmation_xml(job_.job()), 1) << report();
        if (document)
            answer("<confirmation name=\"b\" type=\"F\" source=\"N\" target=\"N\"/>");
        else
            pictures("T F 1 a\n", "");
        ASSERT_EQ(consolidate_confirmation_xml(job_.job()), 1) << report();
        for (const char* list : {"source_action.rpl", "target_action.rpl"}) {
            std::string why;
            EXPECT_EQ(jobengine::check_work_list(list, &why), jobengine::ListState::kWhole)
                << list << ": " << why;
        }
        // Clears the answer so that no pass can find one from before. The result is ignored
        // because the first pass has no such file.
        std::remove(job_.path("source_target_action_in.xml").c_str());
    }
}

// Without an answer file the lists stay byte for byte as they were. An empty answer does rewrite
// them: in NoActionAnywhereKeepsAll below, x takes the source's size and e gains a C line.
TEST_F(Confirm, NoAnswerLeavesTheLists) {
    pictures("T F 1 a\n", "A F 1 b\n");
    ASSERT_EQ(build_confirmation_xml(job_.job()), 1);
    ASSERT_EQ(consolidate_confirmation_xml(job_.job()), 1);
    EXPECT_EQ(job_.read("source_action.rpl"), "T F 1 a\n");
    EXPECT_EQ(job_.read("target_action.rpl"), "A F 1 b\n");
}

// The picture lists after consolidation. A merged name keeps the source
// list's size on both sides; a directory element marked C (an action below
// it) gives a C line, which the transform passes over.
struct AnswerCase {
    // Becomes part of the test's name, so gtest needs it unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string body;
    // The full expected text of both lists, line order included; an entry comes before the
    // directory that holds it.
    std::string source, target;
};

// Found by gtest through the argument's namespace; without it a failing row would be printed as
// raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

// Every row starts from the lists written in ApplyOnlyTheChosenLines. With no action at the root,
// unset entries stay, so skipping x removes only x. With sourceAction="apply" at the root, the
// target side, which nobody chose, is emptied; a targetAction="apply" on x then brings back just
// "A F 1 x", its size 1 taken from the source, not the 2 in the target list. Skipping d does not
// drop its line while f below it is applied.
const AnswerCase kAnswers[] = {
    {"NoActionAnywhereKeepsAll", "", "T F 5 d/f\nT D 0 d\nT F 1 x\n",
     "A F 3 e/g\nC D 0 e\nA F 1 x\n"},
    {"RootAppliesTheSourceOnly", "<action sourceAction=\"apply\"/>",
     "T F 5 d/f\nT D 0 d\nT F 1 x\n", ""},
    {"OwnApplyBeatsTheRoot",
     "<action sourceAction=\"apply\"/><confirmation name=\"x\" type=\"F\"><action "
     "targetAction=\"apply\"/>"
     "</confirmation>",
     "T F 5 d/f\nT D 0 d\nT F 1 x\n", "A F 1 x\n"},
    {"IgnoreIsSkip",
     "<confirmation name=\"x\" type=\"F\"><action sourceAction=\"ignore\" "
     "targetAction=\"skip\"/></confirmation>",
     "T F 5 d/f\nT D 0 d\n", "A F 3 e/g\nC D 0 e\n"},
    {"OtherCapitalsAreUnset",
     "<confirmation name=\"x\" type=\"F\"><action sourceAction=\"Apply\" "
     "targetAction=\"SKIP\"/></confirmation>",
     "T F 5 d/f\nT D 0 d\nT F 1 x\n", "A F 3 e/g\nC D 0 e\nA F 1 x\n"},
    {"SkippedDirectoryKeepsItsAppliedEntry",
     "<confirmation name=\"d\" type=\"D\"><action sourceAction=\"skip\"/>"
     "<confirmation name=\"f\" type=\"F\"><action "
     "sourceAction=\"apply\"/></confirmation></confirmation>",
     "T F 5 d/f\nT D 0 d\nT F 1 x\n", "A F 3 e/g\nC D 0 e\nA F 1 x\n"},
    {"LastActionCounts",
     "<confirmation name=\"x\" type=\"F\"><action sourceAction=\"skip\"/><action "
     "sourceAction=\"apply\"/>"
     "</confirmation>",
     "T F 5 d/f\nT D 0 d\nT F 1 x\n", "A F 3 e/g\nC D 0 e\nA F 1 x\n"},
};

class Answers : public Confirm, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, ApplyOnlyTheChosenLines) {
    const AnswerCase& c = GetParam();
    pictures("T F 5 d/f\nT D 0 d\nT F 1 x\n", "A F 3 e/g\nA F 2 x\n");
    ASSERT_EQ(build_confirmation_xml(job_.job()), 1) << report();
    answer(c.body);
    ASSERT_EQ(consolidate_confirmation_xml(job_.job()), 1) << report();
    // Whole texts are compared, so a changed order or a missing line end fails as well.
    EXPECT_EQ(job_.read("source_action.rpl"), c.source);
    EXPECT_EQ(job_.read("target_action.rpl"), c.target);
}

INSTANTIATE_TEST_SUITE_P(Rows, Answers, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// A target directory met before the source entries below it gives two
// sibling elements of its name; the answer's second one must find the
// second.
TEST_F(Confirm, RepeatedNameMatchesTheNextElement) {
    // The target's a is met first and gets the first element; the source's a/b then opens a second
    // a with b inside. If both answers went to the first element, b would not be found and its
    // skip would be lost.
    pictures("T F 1 a/b\n", "B D 0 a\n");
    ASSERT_EQ(build_confirmation_xml(job_.job()), 1) << report();
    answer(
        "<confirmation name=\"a\" type=\"D\"/>"
        "<confirmation name=\"a\" type=\"D\"><confirmation name=\"b\" type=\"F\">"
        "<action sourceAction=\"skip\"/></confirmation></confirmation>");
    ASSERT_EQ(consolidate_confirmation_xml(job_.job()), 1) << report();
    // The second a still yields a C line although its only entry is gone.
    EXPECT_EQ(job_.read("source_action.rpl"), "C D 0 a\n") << "b skipped";
    EXPECT_EQ(job_.read("target_action.rpl"), "B D 0 a\n");
}

TEST_F(Confirm, AnswerThatMatchesNothingOrIsNoXmlFails) {
    pictures("T F 1 a\n", "");
    ASSERT_EQ(build_confirmation_xml(job_.job()), 1);
    // The tags do not match, so parsing fails: the call returns 0 and the list keeps its text.
    job_.write("source_target_action_in.xml", "<answer><unclosed></answer>");
    EXPECT_EQ(consolidate_confirmation_xml(job_.job()), 0);
    EXPECT_NE(report().find("Failed to integrate xml\n"), std::string::npos) << report();
    EXPECT_EQ(job_.read("source_action.rpl"), "T F 1 a\n");
    // The name exists, but as a file; asked for as a directory it matches nothing, and the call
    // still succeeds.
    answer("<confirmation name=\"a\" type=\"D\"/>");
    EXPECT_EQ(consolidate_confirmation_xml(job_.job()), 1) << "a failed level is only traced";
    // No element is called zz, yet the root's skip after it is applied and empties the source
    // list.
    answer("<confirmation name=\"zz\" type=\"F\"/><action sourceAction=\"skip\"/>");
    EXPECT_EQ(consolidate_confirmation_xml(job_.job()), 1);
    EXPECT_EQ(job_.read("source_action.rpl"), "") << "the root's answer still counts";
    // The step before emptied the list, so it is filled again to show whether the next answer
    // changes it.
    pictures("T F 1 a\n", "");
    // An external entity is not fetched or substituted.
    job_.write(
        "source_target_action_in.xml",
        "<?xml version=\"1.0\"?><!DOCTYPE answer [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<answer><confirmation name=\"a\" type=\"F\"><action "
        "sourceAction=\"&e;\"/></confirmation></answer>");
    // The result is left unchecked, as only the effects matter: no text of the named file in the
    // out document, and an action value that is neither apply nor skip, so the line of a stays.
    consolidate_confirmation_xml(job_.job());
    EXPECT_EQ(out().find("root:"), std::string::npos);
    EXPECT_EQ(job_.read("source_action.rpl"), "T F 1 a\n");
}

// A path with a ".." part makes the whole build return 0, rather than only dropping that line.
TEST_F(Confirm, UnsafePictureNameFailsTheBuild) {
    pictures("T F 1 ../x\n", "");
    EXPECT_EQ(build_confirmation_xml(job_.job()), 0);
}

}  // namespace
