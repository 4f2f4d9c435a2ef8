// The edge list's merge of sons answers into its rows, its cell texts and
// order, and the stage bars, against a list stand-in (no display).
#include "core/distributions/edge_list_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cf_text.h"
#include "core/joblists/job_display_texts.h"
#include "core/shell/console_globals.h"
#include "keytables.h"
#include "plantables.h"

namespace {

// The list: rows in order, each owning its record; counts the writes.
class FakeRows : public EdgeListRows {
  public:
    int GetRowCount() override { return static_cast<int>(rows.size()); }
    CQueryDoc* GetRecord(int row) override { return rows[static_cast<size_t>(row)].get(); }
    // Notes only the job number, which is enough to tell which rows a merge rewrote and which it
    // left alone. Appended rows are not counted here.
    BOOL ChangeRow(int row) override {
        written.push_back(rows[static_cast<size_t>(row)]->m_jobNumber);
        return TRUE;
    }
    // Takes ownership of the record and returns its index, which is the last one.
    int AppendRow(CQueryDoc* record) override {
        rows.emplace_back(record);
        return static_cast<int>(rows.size()) - 1;
    }
    // Deletes the record together with the row. The rows behind it move up by one, so an index
    // held by the caller no longer fits them.
    void DeleteRow(int row) override { rows.erase(rows.begin() + row); }
    // Orders by name, ascending, with the same comparison the tests check below. The sort is
    // stable, so equal names keep their order.
    void Sort() override {
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return CompareEdges(*a, *b, kEdgeName, true) < 0;
        });
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& row : rows) names.push_back(row->m_name.utf8_string());
        return names;
    }

    std::vector<std::unique_ptr<CQueryDoc>> rows;
    std::vector<int> written;
};

// One edge of an answer. By default it counts as changed and is in state 2, so a test spells out
// only what it varies.
struct Edge {
    std::string id;
    std::string name;
    bool changed = true;
    int state = 2;
};

// An answer's buffers, kept while it is merged.
class FakeAnswer {
  public:
    // Builds every buffer before the first read. The reader hands out pointers into these strings,
    // so buffers_ must not grow or change while a merge runs.
    explicit FakeAnswer(std::vector<Edge> edges) : edges_(std::move(edges)) {
        for (const Edge& edge : edges_) {
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            // The id and the state go into the scheduler buffer, the name into the job buffer, so
            // a merge has to read both to fill a row.
            scheduler.text(10203, edge.id).number(10708, 1).number(10103, edge.state);
            actest::CfText job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
            job.text(502, edge.name);
            buffers_.push_back({job.str(), scheduler.str()});
        }
    }
    // Starts again at the first edge, so one answer can be merged more than once. The reader
    // refers to this object and shares next_ with other readers of it, so the answer must outlive
    // it and only one may be in use at a time.
    EdgeAnswer Reader() {
        next_ = 0;
        return [this](EdgeAnswerJob* job) {
            // False ends the answer and leaves the job untouched.
            if (next_ >= edges_.size()) return false;
            job->id = CString::FromUTF8(edges_[next_].id.c_str());
            job->jobBuffer = buffers_[next_].first.c_str();
            job->schedulerBuffer = buffers_[next_].second.c_str();
            job->changed = edges_[next_].changed;
            ++next_;
            return true;
        };
    }

  private:
    std::vector<Edge> edges_;
    std::vector<std::pair<std::string, std::string>> buffers_;
    size_t next_ = 0;
};

class EdgeListModelTest : public ::testing::Test {
  protected:
    void SetUp() override { g_consoleGlobals.appType = kEditionQMT; }
    void TearDown() override { InitConsoleGlobals(); }
};

TEST_F(EdgeListModelTest, MergeAddsSortsRereadsChangedAndRemovesGoneEdges) {
    FakeRows rows;
    // Given out of order, so the names come out alphabetical only if the merge sorts after adding.
    FakeAnswer first({{"00012", "bravo"}, {"00011", "alpha"}, {"00013", "charlie"}});
    EdgeMergeResult merged = MergeEdgeAnswer(rows, first.Reader(), false, nullptr);
    EXPECT_EQ(merged.added, 3);
    EXPECT_TRUE(merged.sorted);
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"alpha", "bravo", "charlie"}));

    // bravo gone, alpha renamed (changed), charlie unchanged, delta new.
    FakeAnswer second(
        {{"00011", "aardvark", true}, {"00013", "ignored", false}, {"00014", "delta", true}});
    // Drops the writes of the first merge, so that the check below sees only those of the second.
    rows.written.clear();
    merged = MergeEdgeAnswer(rows, second.Reader(), false, nullptr);
    // Edges are matched by id: 00011 and 00013 are known, 00014 is new and 00012 is missing. That
    // gives one added, one changed and one removed.
    EXPECT_EQ(merged.added, 1);
    EXPECT_EQ(merged.changed, 1);
    EXPECT_EQ(merged.removed, 1);
    EXPECT_EQ(rows.written, std::vector<int>{11}) << "only the changed row is rewritten";
    // charlie keeps its name although the answer says ignored: the buffers of an edge marked
    // unchanged are not taken over.
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"aardvark", "charlie", "delta"}));

    // Nothing added: no sort; changed columns rewrite every row unread.
    FakeAnswer third({{"00011", "x", false}, {"00013", "y", false}, {"00014", "z", false}});
    rows.written.clear();
    // With the third argument true all three rows are written again, yet x, y and z do not show
    // up, so the records themselves were not read anew.
    merged = MergeEdgeAnswer(rows, third.Reader(), true, nullptr);
    EXPECT_FALSE(merged.sorted);
    EXPECT_EQ(rows.written.size(), 3u);
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"aardvark", "charlie", "delta"}));
}

TEST_F(EdgeListModelTest, AnAnswerWithoutContextEmptiesAndTheNextFillsAgain) {
    FakeRows rows;
    FakeAnswer answer({{"1", "alpha"}, {"2", "bravo"}});
    MergeEdgeAnswer(rows, answer.Reader(), false, nullptr);
    ASSERT_EQ(rows.GetRowCount(), 2);
    // An empty EdgeAnswer is not an error but an answer with no edges, so both rows go.
    EdgeMergeResult emptied = MergeEdgeAnswer(rows, EdgeAnswer(), false, nullptr);
    EXPECT_EQ(emptied.removed, 2);
    EXPECT_EQ(rows.GetRowCount(), 0);
    // The same answer can be used again because Reader starts from its first edge.
    MergeEdgeAnswer(rows, answer.Reader(), false, nullptr);
    EXPECT_EQ(rows.GetRowCount(), 2);
}

TEST_F(EdgeListModelTest, FileCountersReadNotAvailableBeforeTheirStage) {
    CQueryDoc edge;
    edge.m_filesToReplicate = 40;
    edge.m_transferredFiles = 12;
    edge.m_priority = -1;
    // The steps on both sides of each limit: the number to transfer appears from stage 8 on, the
    // number copied from stage 9 on. Before that the counters stay hidden although the record
    // already holds 40 and 12.
    const struct {
        int stage;
        const char* toTransfer;
        const char* copied;
    } cases[] = {{7, "N.A.", "N.A."}, {8, "40", "N.A."}, {9, "40", "12"}};
    for (const auto& c : cases) {
        edge.m_jobStage = c.stage;
        EXPECT_EQ(EdgeCellText(edge, kEdgeFilesToTransfer, 781), c.toTransfer) << c.stage;
        EXPECT_EQ(EdgeCellText(edge, kEdgeFilesCopied, 781), c.copied) << c.stage;
    }
    // A priority of -1 is shown as not available rather than as a number.
    EXPECT_EQ(EdgeCellText(edge, kEdgePriority, 781), "N.A.");
    EXPECT_EQ(EdgeCellText(edge, kEdgeState, 781), "");
}

TEST_F(EdgeListModelTest, OrderByNumbersOrTextsAndItsReverse) {
    CQueryDoc a;
    CQueryDoc b;
    a.m_name = "Alpha";
    b.m_name = "bravo";
    a.m_jobNumber = 100;
    b.m_jobNumber = 20;
    EXPECT_LT(CompareEdges(a, b, kEdgeName, true), 0) << "texts without regard to case";
    EXPECT_GT(CompareEdges(a, b, kEdgeName, false), 0);
    // As numbers 100 comes after 20; compared as texts, 100 would come first. The two values are
    // chosen so that only the numeric order passes.
    EXPECT_GT(CompareEdges(a, b, kEdgeRepId, true), 0) << "ids as numbers";
    EXPECT_LT(CompareEdges(a, b, kEdgeRepId, false), 0);
}

TEST_F(EdgeListModelTest, StageBarsFollowTheDisplayStage) {
    // One row per display stage, with the six bars from left to right. A stage still running shows
    // 50, a finished one 100; the fourth bar shows the real share of files. Stages 0 and 8 have no
    // bar of their own and leave all six empty.
    const struct {
        int displayStage;
        std::array<int, 6> percent;
    } cases[] = {
        {1, {50, 0, 0, 0, 0, 0}},
        {3, {50, 0, 0, 0, 0, 0}},
        {4, {100, 50, 0, 0, 0, 0}},
        {5, {100, 100, 50, 0, 0, 0}},
        {6, {100, 100, 100, 25, 0, 0}},
        {7, {100, 100, 100, 25, 50, 0}},
        {10, {100, 100, 100, 25, 100, 50}},
        {11, {100, 100, 100, 25, 100, 100}},
        {8, {0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0}},
    };
    CQueryDoc edge;
    // The shares of files and bytes differ on purpose, 2 of 8 against 100 of 1000, so the expected
    // 25 shows that the percentage comes from the files.
    edge.m_filesToReplicate = 8;
    edge.m_transferredFiles = 2;  // 25% of the files
    edge.m_bytesToTransfer = "1000";
    edge.m_transferredBytes = "100";  // 10% of the bytes
    for (const auto& c : cases) {
        edge.m_displayStage = c.displayStage;
        EdgeStageBars bars = ComputeEdgeStageBars(&edge);
        EXPECT_EQ(bars.percent, c.percent) << c.displayStage;
        // The detailed text is expected exactly where the fourth bar is not empty; otherwise the
        // label must not start that way.
        const bool transfer = c.percent[3] != 0;
        EXPECT_EQ(bars.transferText.StartsWith("UC Transferred files: 25% ( "), transfer)
            << bars.transferText.utf8_string();
    }
    // Bytes sent past the planned total (a file grew): never more done
    // than the total.
    edge.m_displayStage = 6;
    // The sent bytes exceed the total by 4199. The text then shows the sent size on both sides,
    // while the percentage stays at 25 because it counts files.
    edge.m_bytesToTransfer = "3221811";
    edge.m_transferredBytes = "3226010";
    CString text = ComputeEdgeStageBars(&edge).transferText;
    CString sent = FormatSizeOrRate("3226010");
    EXPECT_EQ(text, CString::Format("UC Transferred files: 25%% ( %s out of %s )", sent, sent))
        << text.utf8_string();
    // Two selected edges (none passed): every bar empty, the plain label.
    EdgeStageBars none = ComputeEdgeStageBars(nullptr);
    // A value-initialized array is six zeros, the same as for a stage without bars.
    EXPECT_EQ(none.percent, (std::array<int, 6>{}));
    EXPECT_EQ(none.transferText, "Transfer");
}

}  // namespace
