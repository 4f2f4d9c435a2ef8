// The distribution rollback details window without a display: the father's
// detail data from its two buffers, the sons list merged over a data set
// from scripted answers, the stage bars, the command rules and requests,
// the Reports entries and the list's layout rule.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "cf_text.h"
#include "core/distributions/detail_distribution_texts.h"
#include "core/rollbacks/dist_detail_doc.h"
#include "core/rollbacks/sons_list.h"
#include "core/shell/display_formats.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "plantables.h"

namespace {

using actest::CfText;

// Copies the converted bytes into a std::string before the temporary from CStringToUTF8 goes away,
// so the result can be kept, compared with a literal and printed by gtest when an expectation
// fails.
std::string U8(const CString& text) {
    return std::string(CStringToUTF8(text).c_str());
}

// ---- the father ------------------------------------------------------------

std::string FatherJob(int stage) {
    // Only the stage (217) varies between tests. The rest are fixed inputs that the expectations
    // trace back: 211 to 214 hold 2, 1, 3 and 4, whose sum of 10 is expected in m_totalEdges, 601
    // comes back as m_distributionJobId, 472 as m_centerPostParameter and 651 as
    // m_existingReports. Changing a number here means changing those checks too.
    CfText job(GetDstrbRolbckTable(), GetDstrbRolbckNum());
    job.text(1, "undo nightly")
        .text(3, "R42")
        .text(601, "D7")
        .number(211, 2)
        .number(212, 1)
        .number(213, 3)
        .number(214, 4)
        .number(217, stage)
        .text(218, "edges back")
        .text(441, "pre.sh")
        .text(442, "-a")
        .text(471, "post.sh")
        .text(472, "-b")
        .number(651, 0x5);
    return job.str();
}

std::string FatherScheduler(int state, int next, int submit = 1700000000) {
    // State, next run and submit time are the parameters. 10202 comes back as the priority 5,
    // 10504 as the attempt number 2, and the two lines of 10706 end up in m_systemMessage.
    CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
    scheduler.number(10103, state)
        .number(10202, 5)
        .number(10411, 0)
        .number(10501, submit)
        .number(10503, next)
        .number(10504, 2)
        .number(10507, 0)
        .lines(10706, {"first", "second"});
    return scheduler.str();
}

TEST(RollbackDistDetailDoc, ReadsTheFatherIntoTexts) {
    // The next-run time 0 has two readings: with state 8 it means "Indefinitely", with states 2
    // and 3 "Not Scheduled". Stage 55 has no text and falls back to "N.A.". A null `scheduled`
    // marks the row whose text is a real time and has to be formatted in the loop.
    const struct {
        int state;
        int next;
        int stage;
        int submit;
        const char* stateText;
        const char* scheduled;
        const char* stageText;
    } cases[] = {
        {8, 0, 60, 1700000000, "Hold", "Indefinitely", "Reloading"},
        {2, 0, 30, 1700000000, "Running", "Not Scheduled", "Center Pre Commands"},
        {3, 0, 55, 0, "Completed", "Not Scheduled", "N.A."},
        {7, 1700003600, 100, 1700000000, "Scheduled", nullptr, "Cleanup"},
    };
    for (const auto& c : cases) {
        CRollbackDistDetailDoc doc;
        ASSERT_TRUE(doc.IsBound());
        // Each row starts from a new document, so no text can survive from the row before. The
        // error text is added to the failure output because a false return alone does not tell
        // which field failed.
        ASSERT_TRUE(doc.GetDetailData(FatherJob(c.stage).c_str(),
                                      FatherScheduler(c.state, c.next, c.submit).c_str(),
                                      kNoCenterBias))
            << err_get_error_msg();
        EXPECT_EQ(U8(doc.m_stateText), c.stateText);
        EXPECT_EQ(U8(doc.m_stageText), c.stageText) << c.stage;
        // The document was given kNoCenterBias while the expected text is made with 781, so this
        // check also holds the two to the same output. Formatting the expected value, rather than
        // writing it out, keeps the test independent of the machine's time zone.
        const CString scheduled =
            c.scheduled != nullptr ? CString(c.scheduled) : TimeToCString(c.next, 781, TRUE);
        EXPECT_EQ(doc.m_scheduledText, scheduled);
        // A submit time of 0 stands for no time and reads "N.A." instead of a date in 1970.
        EXPECT_EQ(doc.m_submitTime,
                  c.submit == 0 ? CString("N.A.") : TimeToCString(c.submit, 781, TRUE));
        EXPECT_EQ(U8(doc.m_endTime), "N.A.");
        EXPECT_EQ(U8(doc.m_name), "undo nightly");
        EXPECT_EQ(U8(doc.m_distributionJobId), "D7");
        EXPECT_EQ(U8(doc.m_centerPostParameter), "-b");
        EXPECT_EQ(doc.m_totalEdges, 10) << "the sum of the four counters";
        EXPECT_EQ(doc.m_existingReports, 0x5);
        EXPECT_EQ(doc.m_attemptNumber, 2);
        EXPECT_EQ(doc.m_priority, 5);
        // Looks only for the second line inside the message, which shows that reading goes on past
        // the first line without fixing how the lines are joined.
        EXPECT_NE(doc.m_systemMessage.Find("second"), wxNOT_FOUND);
    }
}

TEST(RollbackDistDetailDoc, ABiasMovesTheTimesAndMissingPartsFail) {
    CRollbackDistDetailDoc doc;
    ASSERT_TRUE(doc.GetDetailData(FatherJob(10).c_str(), FatherScheduler(2, 0).c_str(), 60));
    // The same instant is formatted twice: equal with bias 60, different with 781. The second
    // check is needed because the first alone would also hold if the bias had no effect on the
    // text.
    EXPECT_EQ(doc.m_submitTime, TimeToCString(1700000000, 60, TRUE));
    EXPECT_NE(doc.m_submitTime, TimeToCString(1700000000, 781, TRUE));

    // The reporter lambda captures nothing, so the text it receives has to go to a static
    // variable.
    static CString shown;
    RollbackDistDocReporter previous =
        SetRollbackDistDetailDocReporter([](const CString& text, const char*) { shown = text; });
    // One null buffer is enough to fail the read, even with a good scheduler buffer and a document
    // that was filled a moment ago. The failure is both returned and reported.
    EXPECT_FALSE(doc.GetDetailData(nullptr, FatherScheduler(2, 0).c_str(), 781));
    EXPECT_EQ(U8(shown), "Configuration Error.");
    // Puts the earlier reporter back so that later tests do not write into `shown`. The checks in
    // between are EXPECTs, which do not leave the test, so a failing one cannot skip this line.
    SetRollbackDistDetailDocReporter(previous);
}

// The rollback of one job: an edge rollback file names the job rolled
// back, its stage in the edge rollbacks' words, the commands of the side
// they ran on, and no edges.
TEST(RollbackDistDetailDoc, ReadsTheRollbackOfOneJob) {
    // Both values of flag 612 run over the same buffer, which holds commands for both sides.
    // Without the flag the document must take 441 and 471, with it 443 and 473; the trace names
    // the pass that failed.
    for (bool upload : {false, true}) {
        SCOPED_TRACE(upload);
        CfText job(GetEdgeRolbckTable(), GetEdgeRolbckNum());
        // The field numbers differ from the father's: the name is in 2 instead of 1, and the job
        // rolled back is in 551 instead of 601. The stage is in 201 instead of 217.
        job.text(2, "undo road")
            .text(551, "1042")
            .number(201, 60)
            .text(202, "reloading")
            .text(441, "local-pre.sh")
            .text(443, "remote-pre.sh")
            .text(471, "local-post.sh")
            .text(473, "remote-post.sh")
            .flag(612, upload)
            .number(751, 0x201);
        // The constructor argument makes the document read the edge rollback table; the other
        // tests leave it out and read the distribution rollback table.
        CRollbackDistDetailDoc doc(true);
        ASSERT_TRUE(doc.IsBound());
        EXPECT_TRUE(doc.IsEdgeRollback());
        ASSERT_TRUE(doc.GetDetailData(job.str().c_str(), FatherScheduler(3, 0).c_str(),
                                      kNoCenterBias))
            << err_get_error_msg();
        EXPECT_EQ(U8(doc.m_name), "undo road");
        EXPECT_EQ(U8(doc.m_distributionJobId), "1042");
        EXPECT_EQ(U8(doc.m_stateText), "Completed");
        // Stage 60 is "Reloading" for a distribution's father, so the expected text is taken from
        // the edge rollback function rather than from those words.
        EXPECT_EQ(U8(doc.m_stageText), enum_to_rollback_stage(60));
        EXPECT_EQ(U8(doc.m_centerPreCommand), upload ? "remote-pre.sh" : "local-pre.sh");
        EXPECT_EQ(U8(doc.m_centerPostCommand), upload ? "remote-post.sh" : "local-post.sh");
        EXPECT_EQ(doc.m_existingReports, 0x201);
        // The buffer has none of the four edge counters, so the sum stays 0.
        EXPECT_EQ(doc.m_totalEdges, 0);
        EXPECT_EQ(doc.m_attemptNumber, 2);
        EXPECT_NE(doc.m_systemMessage.Find("second"), wxNOT_FOUND);
    }
}

// ---- the sons list ---------------------------------------------------------

std::string SonScheduler(int id, int state, int submit) {
    // The job number goes in as text, while Keys() later reads it from the data set as an integer,
    // so the conversion on the way is covered by each merge.
    CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
    scheduler.text(10203, std::to_string(id))
        .number(10708, 512)
        .number(10103, state)
        .number(10501, submit)
        .number(10202, 3);
    return scheduler.str();
}

// The name is a parameter only so that a test can pass one longer than its column.
std::string SonJob(const std::string& edge, int stage, const std::string& name = "undo edge") {
    CfText edgeFile(GetEdgeRolbckTable(), GetEdgeRolbckNum());
    edgeFile.text(2, name).text(601, edge).number(201, stage);
    return edgeFile.str();
}

// One son of a scripted answer.
struct ScriptedSon {
    // The strings live in the struct because a scripted answer hands out plain pointers into them.
    // An empty `job` is delivered as a null buffer, and `changed` set to false tells the list that
    // it may leave the buffers unread.
    int id;
    int state = 2;
    bool changed = true;
    std::string job;
    std::string scheduler;
};

ScriptedSon Son(int id, int state = 2, int stage = 60, bool changed = true) {
    // Job 13 gets a submit time of 0, which lets a test check the "N.A." date; every other id gets
    // a real time.
    return {id, state, changed, SonJob("edge" + std::to_string(id), stage),
            SonScheduler(id, state, id == 13 ? 0 : 1700000000)};
}

EdgeAnswer AnswerOf(const std::vector<ScriptedSon>& sons) {
    // The cursor is shared because the lambda cannot change its own captures and because copies of
    // the function must go on from the same place. The sons are captured by value, so the buffer
    // pointers given to the list stay valid as long as the function object does. Once the sons run
    // out, each further call returns false.
    auto position = std::make_shared<size_t>(0);
    return [sons, position](EdgeAnswerJob* job) {
        if (*position >= sons.size()) return false;
        const ScriptedSon& son = sons[(*position)++];
        job->id = CString::Format("%d", son.id);
        job->jobBuffer = son.job.empty() ? nullptr : son.job.c_str();
        job->schedulerBuffer = son.scheduler.c_str();
        job->changed = son.changed;
        return true;
    };
}

class SonsListTest : public ::testing::Test {
  protected:
    SonsListTest()
        : list_(data_, nullptr, [this](const CString& text, bool) { shown_.push_back(U8(text)); }) {
        // The fields are defined before the listener is set, so defining them is not counted in
        // `notices_`. The list works on `data_` by reference, which is why `data_` is declared
        // ahead of it: it is built first and destroyed last.
        DefineRollbackSonsFields(data_);
        data_.SetListener([this] { ++notices_; });
    }
    // The rows carry their CQueryDoc records as raw pointers, so they are let go here, while both
    // the list and the data set still exist.
    ~SonsListTest() override { list_.RemoveListItems(); }

    SonsMergeEnd Merge(const std::vector<ScriptedSon>& sons) {
        // The second argument tells the list whether an answer has already arrived. It is false
        // for the first merge and stays false after a grid error, so the next merge counts as the
        // first again.
        const SonsMergeEnd end = list_.Merge(AnswerOf(sons), arrived_);
        if (end != SonsMergeEnd::kGridError) arrived_ = true;
        return end;
    }
    std::vector<int> Keys() {
        std::vector<int> keys;
        const int key = data_.FieldIndex(sons_fields::kUniqueId);
        for (int row = 0; row < data_.RecordCount(); ++row) {
            // std::get throws if the key is stored as anything but a 32-bit integer, so a change
            // of the field's type shows up here.
            keys.push_back(std::get<int32_t>(data_.ValueAt(row, key)));
        }
        return keys;
    }
    CString Cell(int row, const char* field) { return data_.TextAt(row, data_.FieldIndex(field)); }

    DataSet data_;
    RollbackSonsList list_;
    std::vector<std::string> shown_;
    int notices_ = 0;
    bool arrived_ = false;
};

TEST_F(SonsListTest, AFirstAnswerFillsTheRowsAndFocusesTheFirst) {
    // The three sons cover three cases: running by default, held (8), and completed (3) with the
    // submit time of 0 that id 13 gets.
    ASSERT_EQ(Merge({Son(11), Son(12, 8), Son(13, 3)}), SonsMergeEnd::kMerged);
    EXPECT_EQ(Keys(), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(data_.FocusedRow(), 0);
    EXPECT_TRUE(data_.IsSelected(0));
    EXPECT_EQ(data_.SelectedCount(), 1);
    EXPECT_EQ(U8(Cell(1, sons_fields::kState)), "Hold");
    EXPECT_EQ(U8(Cell(0, sons_fields::kEdge)), "edge11");
    EXPECT_EQ(U8(Cell(0, sons_fields::kType)), "Rollback");
    EXPECT_EQ(U8(FormatSonDate(data_.ValueAt(2, data_.FieldIndex(sons_fields::kSubmitTime)))),
              "N.A.")
        << "a submit time of 0";
    CQueryDoc* record = list_.GetFocusedSonRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_jobNumber, 11);
    // Records are looked up by the job id as text. An empty id and an id that is not listed both
    // give null, so callers have to check the result.
    EXPECT_EQ(list_.FindSonRecord("13")->m_state, 3);
    EXPECT_EQ(list_.FindSonRecord(""), nullptr);
    EXPECT_EQ(list_.FindSonRecord("99"), nullptr);
}

TEST_F(SonsListTest, UnchangedSonsAreNotReReadAndGoneSonsLeave) {
    ASSERT_EQ(Merge({Son(11), Son(12), Son(13)}), SonsMergeEnd::kMerged);
    CQueryDoc* kept = list_.FindSonRecord("11");
    // Reading the buffers again would put "undo edge" back into the name, so the mark shows
    // whether the record was touched.
    kept->m_name = "marked";
    // 11 unchanged with other buffers, 12 gone, 13 changed to completed.
    ASSERT_EQ(Merge({Son(11, 4, 60, false), Son(13, 3)}), SonsMergeEnd::kMerged);
    EXPECT_EQ(Keys(), (std::vector<int>{11, 13}));
    // The same pointer is expected, not just equal content: the record of a son that stays is kept
    // across answers.
    EXPECT_EQ(list_.FindSonRecord("11"), kept);
    EXPECT_EQ(U8(kept->m_name), "marked") << "an unchanged son is not read again";
    EXPECT_EQ(U8(Cell(0, sons_fields::kState)), "Running") << "nor rewritten";
    // The son flagged as changed is rewritten in the same merge that left its neighbour alone, so
    // the flag works son by son.
    EXPECT_EQ(U8(Cell(1, sons_fields::kState)), "Completed");

    ASSERT_EQ(Merge({}), SonsMergeEnd::kMerged);
    EXPECT_EQ(data_.RecordCount(), 0) << "an empty answer empties the list";
}

TEST_F(SonsListTest, ANewSonThatCannotBeReadIsSkippedThenRetried) {
    // The state line is broken by editing the finished text. The newlines around it make the
    // search match that whole line, 9 characters long, and the ASSERT stops the test if the
    // builder no longer writes it that way, as the replace would then be meaningless.
    ScriptedSon unreadable = Son(12);
    // A state that is no number cannot be read.
    const size_t state = unreadable.scheduler.find("\nState=2\n");
    ASSERT_NE(state, std::string::npos);
    unreadable.scheduler.replace(state, 9, "\nState=x\n");
    ScriptedSon bufferless = Son(14);
    bufferless.job.clear();
    // A son that cannot be read and one with no job buffer are left out one by one; the rest of
    // the answer is still merged and the result is kMerged, not an error.
    ASSERT_EQ(Merge({Son(11), unreadable, bufferless}), SonsMergeEnd::kMerged);
    EXPECT_EQ(Keys(), (std::vector<int>{11}));
    // Because the skipped sons have no row yet, the next answer adds them as new ones. Job 11
    // comes as unchanged and keeps its row.
    ASSERT_EQ(Merge({Son(11, 2, 60, false), Son(12), Son(14)}), SonsMergeEnd::kMerged);
    EXPECT_EQ(Keys(), (std::vector<int>{11, 12, 14}));
}

TEST_F(SonsListTest, FocusTopRowAndSelectionAreKeptByKey) {
    ASSERT_EQ(Merge({Son(11), Son(12), Son(13), Son(14)}), SonsMergeEnd::kMerged);
    // The first merge selected row 0, so that has to be cleared before the test makes its own
    // selection.
    data_.ClearSelection();
    data_.SetSelected(2, true);
    data_.SetSelected(3, true);
    data_.SetTopRow(1);
    data_.SetFocusedRow(3);  // 14, two below the top row
    // 11 leaves: every row moves up by one.
    ASSERT_EQ(Merge({Son(12, 2, 60, false), Son(13, 2, 60, false), Son(14, 2, 60, false)}),
              SonsMergeEnd::kMerged);
    EXPECT_EQ(Keys(), (std::vector<int>{12, 13, 14}));
    EXPECT_EQ(data_.FocusedRow(), 2);
    // Focus on row 3 with top row 1 is a distance of 2. Job 14 is now on row 2, so the top row
    // becomes 2 - 2 = 0 and the view does not jump.
    EXPECT_EQ(data_.TopRow(), 0);
    EXPECT_FALSE(data_.IsSelected(0));
    EXPECT_TRUE(data_.IsSelected(1));
    EXPECT_TRUE(data_.IsSelected(2));
    EXPECT_EQ(list_.GetSelectedCount(), 2);
    // The index counts selected sons in row order, so 0 is job 13 and not the first row of the
    // list.
    EXPECT_EQ(list_.GetSelectedSonRecord(0)->m_jobNumber, 13);
}

// The rows read in Job ID order whatever order the center answers in; a
// new son takes its place, and the focused and selected sons keep being
// focused and selected where they went.
TEST_F(SonsListTest, RowsStayInJobIdOrderAndFollowTheirSons) {
    // 112 is what tells number order from text order: sorted as text it would come between 11 and
    // 12, sorted as a number it comes last.
    ASSERT_EQ(Merge({Son(13), Son(11), Son(112), Son(12)}), SonsMergeEnd::kMerged);
    EXPECT_EQ(Keys(), (std::vector<int>{11, 12, 13, 112}));
    EXPECT_EQ(list_.GetFocusedSonRecord()->m_jobNumber, 11) << "the first row, once sorted";
    data_.ClearSelection();
    // Locate makes the row of job 13 the current one, which gives RecNo() its value and is also
    // what the focus check after the merge relies on.
    ASSERT_TRUE(data_.Locate(sons_fields::kUniqueId, 13));
    data_.SetSelected(data_.RecNo(), true);
    ASSERT_EQ(Merge({Son(112, 2, 60, false), Son(10), Son(13, 3), Son(11, 2, 60, false)}),
              SonsMergeEnd::kMerged);
    // Job 12 has left and job 10 has come in ahead of the others, so 11 moves from row 0 to row 1.
    // Job 13 is on row 2 before and after, and its state cell is rewritten because it was flagged
    // as changed.
    EXPECT_EQ(Keys(), (std::vector<int>{10, 11, 13, 112}));
    EXPECT_EQ(list_.GetFocusedSonRecord()->m_jobNumber, 13);
    EXPECT_EQ(list_.GetSelectedCount(), 1);
    EXPECT_EQ(list_.GetSelectedSonRecord(0)->m_jobNumber, 13);
    EXPECT_EQ(U8(Cell(2, sons_fields::kState)), "Completed");
    for (int row = 0; row < data_.RecordCount(); ++row) {
        // The key comes from the cell and the job number from the record attached to the row, so
        // this fails if sorting moves the cells without their records.
        EXPECT_EQ(static_cast<CQueryDoc*>(data_.RowDataAt(row))->m_jobNumber, Keys()[row])
            << "each row keeps its son";
    }
}

TEST_F(SonsListTest, ErrorExitsResumeTheNotifications) {
    ASSERT_EQ(Merge({Son(11), Son(12)}), SonsMergeEnd::kMerged);
    // A row without record abandons the answer.
    delete list_.FindSonRecord("12");
    // The record was deleted by hand just before, so the row must drop its pointer too; otherwise
    // the merge would follow a dangling one.
    data_.SetRowData(1, nullptr);
    ASSERT_EQ(Merge({Son(11)}), SonsMergeEnd::kAbandoned);
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back(), "Error in implementing list data");
    // The count is set to zero so that only the change on the next line is seen. One notice shows
    // that the exit on error did not leave the notifications switched off.
    notices_ = 0;
    data_.ClearSelection();
    EXPECT_EQ(notices_, 1) << "the data set notifies the grid again";
    // The row without a record is removed so that RemoveListItems in the fixture's destructor does
    // not meet it.
    data_.MoveTo(1);
    data_.Delete();
}

TEST(SonsListGridError, AGridErrorIsShownAndResumesTheNotifications) {
    // A data set without the "Stage" field fails as the grid would.
    DataSet data;
    // The lambda returns a copy of the fields, since `full` is gone when it returns, and the
    // range-for keeps that copy alive for the whole loop.
    for (const DataField& field : [] {
             DataSet full;
             DefineRollbackSonsFields(full);
             return full.Fields();
         }()) {
        if (field.name != sons_fields::kStage) data.AddField(field.name, field.type, field.size);
    }
    std::vector<std::string> shown;
    RollbackSonsList list(data, nullptr,
                          [&](const CString& text, bool) { shown.push_back(U8(text)); });
    int notices = 0;
    data.SetListener([&] { ++notices; });
    const ScriptedSon son = Son(11);
    EXPECT_EQ(list.Merge(AnswerOf({son}), false), SonsMergeEnd::kGridError);
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 tests only the start of the text, as error details follow. The message
    // has to name the job, here 11, and later the place in the source.
    EXPECT_EQ(shown[0].rfind("Error in retrieving job [11] data\n", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("\nFile: "), std::string::npos);
    // Notices from the merge itself do not matter here, so counting starts again before the single
    // change.
    notices = 0;
    data.ClearSelection();
    EXPECT_EQ(notices, 1);
    // The half-written row keeps its record; it goes with the list.
    list.RemoveListItems();
}

TEST_F(SonsListTest, LongTextsAreCutToTheirField) {
    ScriptedSon son = Son(11);
    son.job = SonJob("edge11", 60, std::string(150, 'n'));
    ASSERT_EQ(Merge({son}), SonsMergeEnd::kMerged);
    // The name has 150 characters and its field holds 100, so the last 50 are dropped and the
    // merge still succeeds.
    EXPECT_EQ(Cell(0, sons_fields::kName).length(), 100u);
}

TEST(SonsListCells, StatesMapToTextsAndImages) {
    // Some stored texts are shown in another form, such as "Submit" as "Submitted", and others as
    // they are. "Fail" and "N.A." share image 4, while an empty state has its own image, 10.
    const std::map<std::string, std::pair<std::string, int>> cases = {
        {"Submit", {"Submitted", 0}},
        {"Hold", {"Hold", 1}},
        {"Running", {"Running", 13}},
        {"Fail", {"Failed", 4}},
        {"N.A.", {"N.A.", 4}},
        {"Abort", {"Aborted", 14}},
        {"Scheduled", {"Scheduled", 7}},
        {"Waiting For Confirm", {"Waiting For Confirm", 9}},
        {"", {"", 10}},
    };
    for (const auto& [stored, expected] : cases) {
        const SonStateCell cell = MapSonState(stored);
        EXPECT_EQ(U8(cell.shown), expected.first) << stored;
        EXPECT_EQ(cell.image, expected.second) << stored;
    }
    // Minutes after the hours, the month after the day.
    const wxDateTime date(19, wxDateTime::Dec, 2026, 20, 5, 9);
    // Day 19, month 12, hour 20 and minute 5 are all different, so swapping minutes and month
    // would change the text. The year is cut to two digits, and an empty value gives "N.A.".
    EXPECT_EQ(U8(FormatSonDate(DataValue(date))), "20:05:09 19/12/26");
    EXPECT_EQ(U8(FormatSonDate(DataValue())), "N.A.");
}

// ---- stage bars --------------------------------------------------------------

TEST(RollbackStageBars, FollowTheDisplayStage) {
    // The step in progress stands at 50, the ones before it at 100 and the ones after it at 0; at
    // stage 11 every bar is full. Stages 2 and 5 give the same bars, and 0, 3, 4, 7 and 8 give
    // none at all. Stage 6 is left for the end of the test because it needs file counts.
    const struct {
        int stage;
        std::array<int, 5> bars;
    } cases[] = {
        {1, {50, 0, 0, 0, 0}},          {2, {100, 50, 0, 0, 0}},
        {5, {100, 50, 0, 0, 0}},        {9, {100, 100, 100, 50, 0}},
        {10, {100, 100, 100, 100, 50}}, {11, {100, 100, 100, 100, 100}},
        {0, {0, 0, 0, 0, 0}},           {3, {0, 0, 0, 0, 0}},
        {4, {0, 0, 0, 0, 0}},           {7, {0, 0, 0, 0, 0}},
        {8, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CQueryDoc son;
        son.m_displayStage = c.stage;
        const RollbackStageBars bars = ComputeRollbackStageBars(&son);
        EXPECT_EQ(bars.percent, c.bars) << c.stage;
        EXPECT_EQ(U8(bars.reloadingText), "Reloading");
    }
    // No son is a valid input and gives five empty bars.
    EXPECT_EQ(ComputeRollbackStageBars(nullptr).percent, (std::array<int, 5>{}));

    CQueryDoc reloading;
    ASSERT_TRUE(reloading.GetQueryDataFromBuffer(SonJob("edge1", 60).c_str(),
                                                 SonScheduler(1, 2, 1).c_str()));
    // The display stage and the progress, file 3 of 4, are set by hand after reading the buffers.
    // The two steps before the reloading bar must then be full, and the post bar still at 0.
    reloading.m_displayStage = 6;
    reloading.m_recorderFileIndex = 3;
    reloading.m_recorderFileTotal = 4;
    const RollbackStageBars bars = ComputeRollbackStageBars(&reloading);
    EXPECT_EQ(bars.percent[0], 100);
    EXPECT_EQ(bars.percent[1], 100);
    EXPECT_EQ(bars.percent[3], 0);
}

// ---- commands ----------------------------------------------------------------

TEST(RollbackSonCommands, OneSonByStateAndHoldMode) {
    // Abort and Delete never apply to the same state: one takes 0, 1, 2 and 7 to 10, the other 3,
    // 4 and 6. State 5 allows Properties alone, and state 10 can be aborted but not held. The bare
    // id 32781 is allowed in no state.
    const struct {
        int command;
        std::vector<int> allowed;  // states with hold mode 0
    } cases[] = {
        {ID_SON_ABORT, {0, 1, 2, 7, 8, 9, 10}},
        {ID_SON_DELETE, {3, 4, 6}},
        {ID_SON_HOLD_UNTIL, {0, 1, 2, 7, 8, 9}},
        {ID_SON_HOLD_INDEFINITELY, {0, 1, 2, 7, 8, 9}},
        {ID_SON_CONTINUE, {8}},
        {ID_SON_PROPERTIES, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {32781, {}},
    };
    for (const auto& c : cases) {
        // Runs through all the states, so the ones missing from `allowed` are checked as refused
        // and not just left out.
        for (int state = 0; state <= 10; ++state) {
            const bool expected =
                std::find(c.allowed.begin(), c.allowed.end(), state) != c.allowed.end();
            EXPECT_EQ(SingleSonAllows(c.command, state, 0), expected) << c.command << " " << state;
        }
    }
    // Held in another hold mode: Abort and Properties only.
    for (int command : {ID_SON_CONTINUE, ID_SON_HOLD_UNTIL, ID_SON_HOLD_INDEFINITELY}) {
        EXPECT_FALSE(SingleSonAllows(command, 8, 1)) << command;
    }
    EXPECT_TRUE(SingleSonAllows(ID_SON_ABORT, 8, 1));
}

TEST(RollbackSonCommands, SeveralSonsByEveryState) {
    // One son in an unsuitable state refuses the command for the whole selection: {2, 10} cannot
    // be held because of the 10. An entry without a state does not block Abort. Properties is
    // refused for two sons although each alone would allow it.
    const struct {
        int command;
        std::vector<std::optional<int>> states;
        bool allowed;
    } cases[] = {
        {ID_SON_CONTINUE, {8, 8}, true},
        {ID_SON_CONTINUE, {8, 2}, false},
        {ID_SON_ABORT, {2, 7, std::nullopt}, true},
        {ID_SON_ABORT, {2, 3}, false},
        {ID_SON_HOLD_UNTIL, {2, 10}, false},
        {ID_SON_DELETE, {3, 4, 6}, true},
        {ID_SON_DELETE, {3, 8}, false},
        {ID_SON_PROPERTIES, {2, 2}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SonsListAllows(c.command, c.states), c.allowed) << c.command;
    }
}

TEST(RollbackSonCommands, TheSplitByApplicationAndRunType) {
    const std::vector<SonControl> sons = {
        {"11", 512, 0}, {"12", 2, 0}, {"13", 2, 1}, {"14", 1024, 0}};
    // Only job 12, with 2 and 0 in its two numbers, goes to the per-edge table. Job 13 has the
    // same first number but 1 as the second, so it joins 11 and 14 in the jobs table. Both tables
    // keep the order of the input, and the group and parameter are copied into the entries.
    const SonControlTables tables = SplitSonControls(sons, 1, "0");
    ASSERT_EQ(tables.perEdge.size(), 1u);
    EXPECT_EQ(U8(tables.perEdge[0].jobId), "12");
    ASSERT_EQ(tables.jobs.size(), 3u);
    EXPECT_EQ(U8(tables.jobs[0].jobId), "11");
    EXPECT_EQ(U8(tables.jobs[1].jobId), "13");
    EXPECT_EQ(tables.jobs[2].group, 1);
    EXPECT_EQ(U8(tables.jobs[2].parameter), "0");
}

TEST_F(SonsListTest, TheSelectionSnapshotSendsToTheSonsStillListed) {
    ASSERT_EQ(Merge({Son(11), Son(12), Son(13)}), SonsMergeEnd::kMerged);
    const std::vector<SonControl> snapshot = {{"11", 512, 0}, {"12", 512, 0}, {"13", 512, 0}};
    // 12 leaves while the question is open.
    ASSERT_EQ(Merge({Son(11, 2, 60, false), Son(13, 2, 60, false)}), SonsMergeEnd::kMerged);
    // The snapshot is filtered against the list as it is now: 12 no longer has a record and drops
    // out, and the others keep their order.
    const std::vector<SonControl> listed = StillListed(snapshot, list_);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(U8(listed[0].jobId), "11");
    EXPECT_EQ(U8(listed[1].jobId), "13");
}

TEST(RollbackReports, EntriesInTheirOrderWithTheirBits) {
    // Six bits give six entries. Pre and post commands appear twice with the same text, once for
    // each side, so an entry can be told apart only by its bit. Row 3 carries 0x8 and follows a
    // post command, which shows that the entries are not in the order of their bits.
    const std::vector<ReportRow> rows = RollbackReportRows(0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x200);
    std::vector<std::string> texts;
    for (const ReportRow& row : rows) texts.push_back(U8(row.text));
    EXPECT_EQ(texts, (std::vector<std::string>{"General", "Rollback Pre Command",
                                               "Rollback Post Command", "Rollback Pre Command",
                                               "Rollback Post Command", "Rollback Reloader"}));
    EXPECT_EQ(rows[3].bit, 0x8u);
    // The report's own name does say which side it belongs to, unlike the entry text.
    EXPECT_EQ(U8(RollbackReportName(rows[3].bit)), "Remote Pre Command");
    EXPECT_EQ(U8(RollbackReportName(0x10)), "Local Post Command");
    EXPECT_EQ(RollbackReportRows(0x4 | 0x8).size(), 2u);
    // Bits 0x2 and 0x40 have no entry here, so a mask made up only of them gives an empty list.
    EXPECT_TRUE(RollbackReportRows(0x2 | 0x40).empty());
}

// ---- layout --------------------------------------------------------------------

TEST(RollbackRepositionControls, TheListGrowsButNeverShrinksBelowItsFirstSize) {
    // The width and height come first, then the right and bottom margins; the cases below use the
    // same order.
    const ListLayout initial{600, 200, 10, 40};
    const struct {
        int width, height, right, bottom, dx, dy;
        int movedX, movedY;
    } cases[] = {
        {600, 200, 10, 40, -50, -30, 0, 0},  // smaller than the template: nothing moves
        {600, 200, 10, 40, 0, 0, 0, 0},
        {600, 200, 60, 70, 50, 30, 50, 30},      // the margins grew past the first ones
        {650, 230, 10, 40, -20, -10, -20, -10},  // larger than at first: follows in full
        {600, 230, 10, 40, 5, -10, 0, -10},
    };
    for (const auto& c : cases) {
        // Width and height are decided separately. In the last case the width is still 600 with a
        // margin of 10, so a change of 5 becomes 0, while the height of 230 is above 200 and takes
        // its -10 in full.
        const ListMove move =
            ComputeListMove(initial, c.width, c.height, c.right, c.bottom, c.dx, c.dy);
        EXPECT_EQ(move.dx, c.movedX) << c.width << "x" << c.height;
        EXPECT_EQ(move.dy, c.movedY) << c.width << "x" << c.height;
    }
    // A period of 0 falls back to three seconds; other values are seconds turned into
    // milliseconds, so 10 gives 10000.
    EXPECT_EQ(DistributionRefreshPeriodMs(0), 3000);
    EXPECT_EQ(DistributionRefreshPeriodMs(10), 10000);
}

}  // namespace
