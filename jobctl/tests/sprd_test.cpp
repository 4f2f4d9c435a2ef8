// The distribution side's definition files through the internal commands:
// the core definition, a node's partial definition and a node's
// pre-download definition, written into the test's folder.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <string>

#include "query_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

namespace fs = std::filesystem;

// The leading space lets this be appended straight to a command line. It names no satellite,
// because each pre-download command that uses it gives its own.
const char* const kJob = " -download -user=u -password=p -source_directory=/s -target_directory=/t";

// The session is opened in SetUp and kept in session_, so the inherited TearDown disconnects and
// frees it. That happens while hub_ still exists, because a fixture's members are destroyed only
// after TearDown.
class Distribution : public QueryTest {
  protected:
    void SetUp() override {
        // The base step has to come first: it points the registry and RootDir at this test's own
        // folder, and the connection below must already run under those settings.
        QueryTest::SetUp();
        // This description is a marker. When it turns up in a definition whose command gave no
        // description, it can only have come from the console's defaults.
        write_console("[ID]\nReplication Description=from the defaults\n");
        session_ = connect(hub_);
    }
    nltest::FakeHub hub_;
};

// Both runs write the same core.cf. The first finds no such file and fills the description from
// the defaults. The second passes only a description, so the name "first" can survive only by
// being read back from core.cf.
TEST_F(Distribution, TheCoreDefinitionStartsFromItsOwnFileOnceItExists) {
    std::string core = file("core.cf");
    ASSERT_EQ(run("__sprd_core_def -satellite=edge -name=first -out_core_default=" + core),
              QMT_API_SUCCESS)
        << output_;
    std::string first = vxtest::read_file(core);
    EXPECT_THAT(first, HasSubstr("Replication Name=first"));
    EXPECT_THAT(first, HasSubstr("Replication Description=from the defaults"));
    ASSERT_EQ(run("__sprd_core_def -description=second -out_core_default=" + core), QMT_API_SUCCESS)
        << output_;
    std::string second = vxtest::read_file(core);
    EXPECT_THAT(second, HasSubstr("Replication Name=first"));
    EXPECT_THAT(second, HasSubstr("Replication Description=second"));

    // The output path is the one that worked above, so the null session is the only reason left
    // for this run to fail.
    EXPECT_EQ(run_command("__sprd_core_def -out_core_default=" + core, nullptr), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("session"));
}

// The first run gives a description and the second a name. After the second run the file holds
// both, which shows that a run adds to the existing partial definition instead of replacing it.
TEST_F(Distribution, ANodesPartialDefinitionGrowsByTheFieldsOfEachRun) {
    std::string partial = file("edge7.cf");
    ASSERT_EQ(run("__sprd_node_override -description=near -out_patrial_config=" + partial),
              QMT_API_SUCCESS)
        << output_;
    std::string first = vxtest::read_file(partial);
    EXPECT_THAT(first, HasSubstr("Replication Description=near"));
    // This field is written although the command did not name it, so a partial definition is not
    // strictly limited to the qualifiers given.
    EXPECT_THAT(first, HasSubstr("Use Alternate Ports"));
    // The name must be absent here, or finding it after the second run would prove nothing about
    // that run.
    EXPECT_THAT(first, Not(HasSubstr("Replication Name")));
    ASSERT_EQ(run("__sprd_node_override -name=edge -out_patrial_config=" + partial),
              QMT_API_SUCCESS)
        << output_;
    std::string second = vxtest::read_file(partial);
    EXPECT_THAT(second, HasSubstr("Replication Description=near"));
    EXPECT_THAT(second, HasSubstr("Replication Name=edge"));
}

// The name is built from the satellite and, if given, the count: edge7 with 3 gives __pd_edge7_3,
// and edge7 alone gives __pd_edge7. The result text leaves out the .cf extension that the file on
// disk carries.
TEST_F(Distribution, ThePreDownloadFileIsNamedForItsNode) {
    std::string dir = file("pd");
    fs::create_directories(dir);
    const struct {
        const char* extra;
        const char* name;
    } cases[] = {{" -satellite=edge7 -pd_count=3", "__pd_edge7_3"},
                 {" -satellite=edge7", "__pd_edge7"}};
    for (const auto& c : cases) {
        // A fresh buffer on each pass keeps the first case's name from standing in for the
        // second's.
        char result[JOBCTL_PRE_DOWNLOAD_TEXT_SIZE] = "";
        OutputCapture out;
        // The function is called directly because the test needs the result text as well as the
        // status and the printed output.
        ASSERT_EQ(jobctl_pre_download(
                      (std::string("__sprd_pre_download -out_download_dir=") + dir + c.extra + kJob)
                          .c_str(),
                      result, session_),
                  QMT_API_SUCCESS)
            << out.text();
        EXPECT_STREQ(result, c.name);
        EXPECT_TRUE(fs::exists(dir + "/" + c.name + ".cf")) << c.name;
    }
    // The satellite becomes part of a file name, so a value with a path separator is refused, and
    // the message names the field as "Remote node".
    EXPECT_EQ(run("__sprd_pre_download -satellite=../up -out_download_dir=" + dir + kJob),
              QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("Remote node"));
    EXPECT_FALSE(fs::exists(file("__pd_..")));
    // The directory is 261 characters long, a slash and 260 letters. The command fails and its
    // message names the qualifier that carried the path.
    EXPECT_EQ(
        run("__sprd_pre_download -satellite=e -out_download_dir=/" + std::string(260, 'd') + kJob),
        QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("out_download_dir"));
}

// "distribute" sends the distribution as a console does: its job.cf with
// the name and the edges, the core definition as core.cf, and the
// override file of each listed edge that has one.
TEST_F(Distribution, DistributeSubmitsTheCoreToTheEdgesWithTheirOverrides) {
    // Item 300 of the answer carries the new job's id as text, and the command prints it back as
    // job <41>.
    hub_.on(1, 132,
            [](const nltest::Request&, nltest::Answer& a) { a.success().code(207).s(300, "41"); });
    std::string core = file("core.cf");
    std::string edges = file("edges");
    fs::create_directories(edges);
    ASSERT_EQ(run("__sprd_core_def -name=shops -user=u -password=p -target_directory=/t "
                  "-out_core_default=" +
                  core),
              QMT_API_SUCCESS)
        << output_;
    // The override is tied to its edge by file name alone: west.cf in the edges folder belongs to
    // the edge called west.
    ASSERT_EQ(run("__sprd_node_override -target_directory=/t/west -out_patrial_config=" + edges +
                  "/west.cf"),
              QMT_API_SUCCESS)
        << output_;
    // A file for an edge outside the list. If it were sent, the count of files below would be
    // four.
    vxtest::write_file(edges + "/north.cf", "not listed");

    ASSERT_EQ(run("distribute -distribution_name=road -source_directory=/s -edges=(east,west) "
                  "-description=near -core_definition=" +
                  core + " -edge_definitions=" + edges),
              QMT_API_SUCCESS)
        << output_;
    EXPECT_THAT(output_, HasSubstr("job <41> successfully submitted"));
    nltest::Request sent = hub_.commands().back();
    ASSERT_EQ(sent.request, 132);
    std::map<std::string, std::string> files;
    // Names and contents travel as two parallel series, so the name in the i-th item 1000 belongs
    // to the contents in the i-th item 1001.
    for (int i = 0; i < sent.count(1000); ++i)
        files[sent.find(1000, i)->bytes] = sent.find(1001, i)->bytes;
    // The three are job.cf, core.cf and west.cf. The edge east is listed but has no override file,
    // and north has a file but is not listed.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_THAT(files["job.cf"], HasSubstr("Distribution name=road"));
    // The edges stand one to a line in the order of the command. The break before "east" shows
    // that it starts a line of its own.
    EXPECT_THAT(files["job.cf"], HasSubstr("\r\neast\r\nwest\r\n"));
    EXPECT_THAT(files["job.cf"], HasSubstr("Distribution type=1"));
    EXPECT_THAT(files["job.cf"], HasSubstr("Source Directory=/s\r\n"));
    EXPECT_THAT(files["core.cf"], HasSubstr("Replication Name=shops"));
    EXPECT_THAT(files["core.cf"], HasSubstr("Replication Description=near"));
    EXPECT_THAT(files["west.cf"], HasSubstr("Target dir=/t/west"));

    // The distribution's own settings, as a console writes them, under the
    // command's name, source and edges.
    std::string definition = file("distribution.cf");
    // The file disagrees with the command on purpose, with /elsewhere against /s and "other"
    // against "road". The command must win on both, while settings it does not mention, such as
    // the two retries, pass through.
    vxtest::write_file(definition,
                       "[Submit Information]\nAll Edges Required=FALSE\n"
                       "Minimum Participating Nodes=1\nStop Jobs Before Post Commands=TRUE\n"
                       "Source Directory=/elsewhere\n[Id]\nDistribution name=other\n"
                       "[Recovery]\nNumber of Retries=2\n");
    ASSERT_EQ(run("distribute -distribution_name=road -source_directory=/s -edges=(east) "
                  "-core_definition=" + core + " -distribution_definition=" + definition),
              QMT_API_SUCCESS)
        << output_;
    sent = hub_.commands().back();
    // Without this, entries from the first submission, such as west.cf, would stay in the map.
    files.clear();
    for (int i = 0; i < sent.count(1000); ++i)
        files[sent.find(1000, i)->bytes] = sent.find(1001, i)->bytes;
    for (const char* line : {"All Edges Required=FALSE", "Minimum Participating Nodes=1",
                             "Stop Jobs Before Post Commands=TRUE", "Number of Retries=2",
                             "Distribution name=road", "Source Directory=/s\r\n"})
        EXPECT_THAT(files["job.cf"], HasSubstr(line));

    // Bad input is refused before anything is sent.
    size_t sent_before = hub_.commands().size();
    // The line is a std::string because it is joined at run time, and a plain pointer into that
    // temporary text would dangle. Each reason is the part of the message that tells the user
    // which input was refused.
    const struct {
        std::string line;
        const char* reason;
    } refused[] = {{"distribute -core_definition=" + core, "edge(s) list not specified"},
                   {"distribute -edges=(../up) -core_definition=" + core, "edge ../up"},
                   {"distribute -edges=(east) -core_definition=" + core +
                        " -distribution_definition=" + file("missing.cf"),
                    "missing.cf"}};
    for (const auto& c : refused) {
        EXPECT_EQ(run(c.line), QMT_API_ERROR) << c.line;
        EXPECT_THAT(output_, HasSubstr(c.reason)) << c.line;
    }
    // An unchanged count shows that none of the three refused commands reached the hub.
    EXPECT_EQ(hub_.commands().size(), sent_before);
}

}  // namespace
}  // namespace jctest
