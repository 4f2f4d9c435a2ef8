// The executive summary's file read into the tree's nodes, without a
// display: summary files written through the key table as fixtures.
#include "core/joblists/executive_summary_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"

namespace {

// A summary file of the test's own, through the summary key table.
class SummaryFile {
  public:
    // The key table is attached before any setter runs, since the fields are addressed by the
    // numeric keys it defines.
    SummaryFile() {
        conf_allocate_handle(&handle_);
        conf_set_table(handle_, GetExecutiveSummaryTable(), GetExecutiveSummaryNum());
    }
    ~SummaryFile() { conf_free_handle(&handle_); }
    // The setters return the object itself, so a test can chain the fields it changes on top of
    // Complete.
    SummaryFile& Text(int key, const char* value) {
        conf_set_string_field_by_const(handle_, key, value);
        return *this;
    }
    SummaryFile& Number(int key, int value) {
        conf_set_int_field_by_const(handle_, key, value);
        return *this;
    }
    SummaryFile& Texts(int key, std::vector<const char*> values) {
        // The setter gets no count, so a null pointer ends the list; an empty list still passes an
        // array holding that terminator.
        values.push_back(nullptr);
        conf_set_ml_string_field_by_const(handle_, key, const_cast<char**>(values.data()), nullptr);
        return *this;
    }
    SummaryFile& Numbers(int key, std::vector<int32_t> values) {
        // Number lists have no terminator and pass their length instead.
        conf_set_ml_int_field_by_const(handle_, key, values.data(),
                                       static_cast<int32_t>(values.size()), nullptr);
        return *this;
    }
    // A job of the kind, every key present, lists empty.
    static SummaryFile Complete(int kind) {
        SummaryFile file;
        file.Text(52, "").Text(76, "61").Text(83, "In progress");
        // Keys 77 to 82 hold single numbers; further down, 101, 102 and 109 hold text lists and
        // 103 to 108 number lists.
        for (int key = 77; key <= 82; ++key) file.Number(key, 0);
        file.Number(84, kind);
        for (int key : {101, 102, 109}) file.Texts(key, {});
        for (int key = 103; key <= 108; ++key) file.Numbers(key, {});
        return file;
    }
    // Written and read back, as the window reads the fetched copy.
    BOOL ReadBack(ExecutiveSummaryData& data) {
        // The process id in the name keeps test processes running at the same time from sharing a
        // file.
        const std::string path =
            ::testing::TempDir() + "summary_" + std::to_string(getpid()) + ".cf";
        // EXPECT rather than ASSERT, because ASSERT cannot return from a function that has a
        // result; the clean-up below also still runs.
        EXPECT_EQ(conf_write(handle_, path.c_str()), 1) << err_get_error_msg();
        conf_handle* read = nullptr;
        // A second handle makes the values come from the file and not from the memory they were
        // written from.
        conf_allocate_handle(&read);
        conf_set_table(read, GetExecutiveSummaryTable(), GetExecutiveSummaryNum());
        BOOL ok =
            conf_read_file_to_handle(read, path.c_str()) == 1 && ReadExecutiveSummary(read, data);
        // The tests use data after this handle is gone, so data must not point into it.
        conf_free_handle(&read);
        std::filesystem::remove(path);
        return ok;
    }

  private:
    conf_handle* handle_ = nullptr;
};

TEST(ExecutiveSummaryModel, ASingleTargetJobIsOneNodeLabelledWithItsId) {
    SummaryFile file = SummaryFile::Complete(4);
    file.Text(52, "58").Number(77, 2).Number(81, 1).Number(82, 3);
    ExecutiveSummaryData data;
    ASSERT_TRUE(file.ReadBack(data));
    EXPECT_EQ(data.lastArchivedId, "58");
    SummaryTree tree = BuildSummaryTree(data);
    EXPECT_TRUE(tree.edges.empty());
    // No name was set for the root, so its label falls back to the id under key 76.
    EXPECT_EQ(SummaryNodeLabel(tree.root), "61");
    EXPECT_EQ(SummaryNodeImage(tree.root.kind), 3);
    EXPECT_EQ(tree.root.retries, 1);
    EXPECT_EQ(tree.root.message, "In progress");
}

TEST(ExecutiveSummaryModel, ADistributionHasOneEdgePerIdEvenWithShortLists) {
    SummaryFile file = SummaryFile::Complete(16);
    // The id list alone sets the number of edges: three ids give three edges, though there are two
    // names, two states and one message. The shorter lists are matched by position, and the tail
    // reads as 0 or empty text.
    file.Texts(101, {"62", "63", "64"})
        .Texts(102, {"shop1", ""})
        .Numbers(103, {2, 4})
        .Numbers(107, {0, 0, 2})
        .Texts(109, {"ok"});
    ExecutiveSummaryData data;
    ASSERT_TRUE(file.ReadBack(data));
    SummaryTree tree = BuildSummaryTree(data);
    EXPECT_EQ(SummaryNodeImage(tree.root.kind), 2);
    ASSERT_EQ(tree.edges.size(), 3u);
    EXPECT_EQ(SummaryNodeLabel(tree.edges[0]), "shop1");
    EXPECT_EQ(SummaryNodeLabel(tree.edges[1]), "63");  // an empty name shows the id
    EXPECT_EQ(SummaryNodeLabel(tree.edges[2]), "64");
    EXPECT_EQ(tree.edges[1].state, 4);
    EXPECT_EQ(tree.edges[2].state, 0);  // missing: 0
    // The third entry of key 107 stays with the third id, even though that edge has no state of
    // its own.
    EXPECT_EQ(tree.edges[2].retries, 2);
    EXPECT_EQ(tree.edges[0].message, "ok");
    EXPECT_EQ(tree.edges[2].message, "");
    for (const SummaryNode& edge : tree.edges) EXPECT_EQ(edge.kind, kSummaryEdgeKind);
}

TEST(ExecutiveSummaryModel, KindsTheTreeDoesNotShowAndMissingKeys) {
    EXPECT_EQ(SummaryNodeImage(1), -1);
    EXPECT_EQ(SummaryNodeImage(0x20), 3);
    EXPECT_EQ(SummaryNodeImage(0x40), 3);
    // Type 1 is not a distribution: no edges are read into nodes.
    SummaryFile plain = SummaryFile::Complete(1);
    // An id is present, so it is the kind and not an empty list that keeps the edges away.
    plain.Texts(101, {"62"});
    ExecutiveSummaryData data;
    ASSERT_TRUE(plain.ReadBack(data));
    EXPECT_TRUE(BuildSummaryTree(data).edges.empty());

    // Keys the file lacks read as the table's defaults; no handle fails.
    ExecutiveSummaryData none;
    EXPECT_FALSE(ReadExecutiveSummary(nullptr, none));
}

TEST(ExecutiveSummaryModel, FailedAndRetriedNodesStandOut) {
    struct Case {
        int state;
        int retries;
        bool bold;
        COLORREF colour;
    };
    // States 4 and 5 count as failed whatever the retries: state 5 with 2 retries gets the failed
    // colour, not the retried one. State 2 with 1 retry gets the retried colour, and state 3
    // without retries stays plain with background 0.
    for (Case c : {Case{4, 0, true, kSummaryFailedColour}, Case{5, 2, true, kSummaryFailedColour},
                   Case{2, 1, true, kSummaryRetriedColour}, Case{3, 0, false, 0}}) {
        SummaryNode node;
        node.state = c.state;
        node.retries = c.retries;
        SummaryNodeLooks looks = SummaryNodeLooksOf(node);
        // The state is printed on failure to show which row of the table broke.
        EXPECT_EQ(looks.bold, c.bold) << c.state;
        EXPECT_EQ(looks.background, c.colour) << c.state;
    }
}

TEST(ExecutiveSummaryModel, TooltipEscapesWhatTheCenterSent) {
    SummaryNode node;
    // Id, name and message each carry characters that mean something in markup, so a field
    // inserted unescaped shows up in one of the checks below.
    node.id = "62<b>";
    node.name = "shop & co";
    node.message = "<ct = 0xFF>red";
    node.retries = 1;
    node.possibleRetries = 3;
    node.kind = kSummaryEdgeKind;
    const CString markup = SummaryNodeTooltip(node);
    // Ampersands have to be escaped before angle brackets; the other way round, the ampersands of
    // the bracket entities would be escaped a second time.
    EXPECT_TRUE(markup.Contains("Job ID [62&lt;b&gt;]")) << markup;
    EXPECT_TRUE(markup.Contains("shop &amp; co")) << markup;
    EXPECT_TRUE(markup.Contains("&lt;ct = 0xFF&gt;red")) << markup;
    EXPECT_TRUE(markup.Contains("1 out of 3")) << markup;
    SummaryNode unnamed;
    // A node left at its defaults still gives a tooltip, with N.A. in place of a missing value.
    EXPECT_TRUE(SummaryNodeTooltip(unnamed).Contains("N.A.")) << SummaryNodeTooltip(unnamed);
}

}  // namespace
