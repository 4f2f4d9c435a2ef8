// The continuous update details window without a display: the sons merge
// against a scripted answer, the cells' and footers' texts, the count
// down, the stage bars, the commands' enabling and the control tables.
#include "core/joblists/realtime_details.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cf_text.h"
#include "core/joblists/job_display_texts.h"
#include "core/joblists/query_doc.h"
#include "keytables.h"
#include "plantables.h"

namespace {

namespace field = sons_field;

// Counts the records alive, so that a removed row is seen to free its own.
class CountedDoc : public CQueryDoc {
  public:
    CountedDoc() { ++alive; }
    ~CountedDoc() override { --alive; }
    // One count serves the whole process and nothing resets it. The tests expect exact numbers, so
    // each must end with its records freed or the next one starts too high.
    static inline int alive = 0;
};

// One job of a scripted answer. The defaults make it running (state 2) and changed; a test passes
// false as the last value to say that the job is the same as in the answer before.
struct Son {
    int id;
    std::string name;
    int state = 2;
    bool changed = true;
};

// Builds all its texts in the constructor and then only reads them, so the pointers that NextJob
// hands out stay good for as long as the answer lives.
class ScriptedAnswer : public SonsAnswer {
  public:
    explicit ScriptedAnswer(const std::vector<Son>& sons) {
        for (const Son& son : sons) {
            // The id and the state travel in the scheduler's text and the name in the job's own
            // text, so a row shows the right id and name only if the merge reads both.
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            scheduler.text(10203, std::to_string(son.id))
                .number(10708, 4)
                .number(10103, son.state)
                .number(10411, 0);
            actest::CfText job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
            job.text(502, son.name);
            m_jobs.push_back({std::to_string(son.id), job.str(), scheduler.str(), son.changed});
        }
    }
    // Gives the jobs in the order they were scripted. At the end it returns false and leaves the
    // caller's job as it was.
    bool NextJob(SonsJob& job) override {
        if (m_next >= m_jobs.size()) return false;
        const Buffers& next = m_jobs[m_next++];
        job.jobId = CString::FromUTF8(next.id.c_str());
        job.jobBuffer = next.job.c_str();
        job.schedulerBuffer = next.scheduler.c_str();
        job.changed = next.changed;
        return true;
    }

  private:
    // Owns the characters, because SonsJob carries bare pointers to its two buffers.
    struct Buffers {
        std::string id, job, scheduler;
        bool changed;
    };
    std::vector<Buffers> m_jobs;
    // Only moves forward, so an answer can be read once; the fixture's Merge makes a new one for
    // each call.
    size_t m_next = 0;
};

// The data set is declared before the sons because they are built on it: it is made first and
// destroyed last.
class SonsMerge : public ::testing::Test {
  protected:
    // The factory makes the merge create CountedDoc records, which is what lets the tests count
    // them. The fields are added only after the sons were built on the still empty data set.
    SonsMerge() : sons(data, [] { return std::make_unique<CountedDoc>(); }) { AddSonsFields(data); }
    // Runs while the data set and the sons both still exist, so that rows left by one test do not
    // count in the next.
    ~SonsMerge() override { sons.RemoveListItems(); }

    // Pass false for dataShown to play the first answer of a window and true for a later one. The
    // null last argument means that nothing asks for a stop.
    CRealTimeSons::MergeEnd Merge(const std::vector<Son>& answer, bool dataShown = true) {
        ScriptedAnswer scripted(answer);
        return sons.Merge(scripted, dataShown, nullptr);
    }
    // Reads the grid's cells, not the records, so it shows what the merge really wrote into the
    // rows.
    std::vector<CString> Names() {
        std::vector<CString> names;
        for (int row = 0; row < data.RecordCount(); ++row)
            names.push_back(data.TextAt(row, data.FieldIndex(field::kName)));
        return names;
    }
    // Goes from each selected row to its record and takes the id there, so a selection that stuck
    // to a row number instead of a job shows up. Every selected row must have a record, as the
    // pointer is not tested.
    std::vector<int> SelectedIds() {
        std::vector<int> ids;
        for (int i = 0; i < data.SelectedCount(); ++i)
            ids.push_back(JobNumberFromText(sons.RecordAt(data.SelectedRow(i))->m_jobId));
        return ids;
    }

    DataSet data;
    CRealTimeSons sons;
};

TEST_F(SonsMerge, FirstAnswerFocusesAndSelectsTheFirstRowOnly) {
    EXPECT_EQ(Merge({{1, "a"}, {2, "b"}, {3, "c"}}, false), CRealTimeSons::MergeEnd::kMerged);
    EXPECT_EQ(Names(), (std::vector<CString>{"a", "b", "c"}));
    EXPECT_EQ(data.FocusedRow(), 0);
    EXPECT_EQ(SelectedIds(), std::vector<int>{1});
    EXPECT_EQ(CountedDoc::alive, 3);
    // Each row holds its own record, by its id.
    EXPECT_EQ(sons.RecordAt(2)->m_jobId, "3");
    // The cell and the record hold the id separately; both must name the same job.
    EXPECT_EQ(data.TextAt(2, data.FieldIndex(field::kUniqueId)), "3");

    // A later answer with no focus left does not select anything new.
    data.ClearSelection();
    // Takes the current row away as well, so that the next merge finds neither a selection nor a
    // focus to keep.
    data.MoveTo(-1);
    Merge({{1, "a", 2, false}, {2, "b", 2, false}, {3, "c", 2, false}}, true);
    EXPECT_TRUE(SelectedIds().empty());
    // The focus returns to the first row, but the row is not selected: selecting it belongs to the
    // first answer, when no data was shown.
    EXPECT_EQ(data.FocusedRow(), 0);
}

TEST_F(SonsMerge, KeepsFocusDistanceAndSelectionByIdAcrossRemovalsAndAdditions) {
    Merge({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}, false);
    data.SetFocusedRow(2);  // id 3, one below the top row
    data.SetTopRow(1);
    // Drops the row that the first answer selected, so that ids 2 and 3 are the whole selection.
    data.ClearSelection();
    data.SetSelected(1, true);
    data.SetSelected(2, true);

    // Job 1 is gone, 3 changed, 5 is new; 2 and 4 unchanged.
    Merge({{2, "b", 2, false}, {3, "c2"}, {4, "d", 2, false}, {5, "e"}});
    EXPECT_EQ(Names(), (std::vector<CString>{"b", "c2", "d", "e"}));
    // One write for the changed job 3 and one for the new job 5. Unchanged jobs must cost none.
    EXPECT_EQ(sons.RowsWritten(), 2);
    // Four records before, one freed with job 1 and one made for job 5.
    EXPECT_EQ(CountedDoc::alive, 4);
    EXPECT_EQ(JobNumberFromText(sons.RecordAt(data.FocusedRow())->m_jobId), 3);
    // Id 3 moved from row 2 to row 1 when job 1 left, so the top row has to go from 1 to 0 to keep
    // the focused job at the same height on the screen.
    EXPECT_EQ(data.FocusedRow() - data.TopRow(), 1);
    EXPECT_EQ(SelectedIds(), (std::vector<int>{2, 3}));

    // A job that comes back is a new row at the end.
    Merge({{1, "a"},
           {2, "b", 2, false},
           {3, "c2", 2, false},
           {4, "d", 2, false},
           {5, "e", 2, false}});
    // Job 1 comes first in the answer but last in the grid: rows already there keep their places
    // whatever the order of the answer.
    EXPECT_EQ(Names().back(), "a");
    EXPECT_EQ(CountedDoc::alive, 5);

    // An empty answer empties the grid and frees every record.
    Merge({});
    EXPECT_EQ(data.RecordCount(), 0);
    EXPECT_EQ(CountedDoc::alive, 0);
}

TEST_F(SonsMerge, MissingBuffersRowsWithoutRecordsAndAStoppedWindow) {
    // A new job without its buffers is not added.
    struct NoBuffers : SonsAnswer {
        // Ends the answer after one job; without it NextJob would return true for ever and the
        // merge would not finish.
        bool sent = false;
        bool NextJob(SonsJob& job) override {
            if (sent) return false;
            sent = true;
            // The job is marked as changed, so the missing buffers are the only reason left for
            // not adding it.
            job = SonsJob{"9", nullptr, nullptr, true};
            return true;
        }
    } empty;
    sons.Merge(empty, false, nullptr);
    EXPECT_EQ(data.RecordCount(), 0);

    Merge({{1, "a"}, {2, "b"}}, false);
    // A stopped window keeps its rows as they were.
    ScriptedAnswer gone({});
    // The answer is empty and would clear the grid if it were merged, so the two rows that remain
    // show that the stop came before any removal.
    EXPECT_EQ(sons.Merge(gone, true, [] { return true; }), CRealTimeSons::MergeEnd::kStopped);
    EXPECT_EQ(data.RecordCount(), 2);

    // A row without a record ends the merge before the answer is read.
    data.Append();
    // The row gets an id but no SetRowData call, which is what leaves it without a record.
    data.SetValue(field::kUniqueId, static_cast<int32_t>(7));
    data.Post();
    EXPECT_EQ(Merge({{1, "a"}}), CRealTimeSons::MergeEnd::kRowWithoutRecord);
    // Job 2 is not in the answer, yet its row is still there: the merge gave up before removing
    // anything.
    EXPECT_EQ(data.RecordCount(), 3);
}

TEST(DataSetRows, RowSlotsMoveWithTheirRowsAndTheTopRowIsAskedOnce) {
    DataSet data;
    data.AddField("Id", DataFieldType::kInteger);
    // Only the addresses matter here; they tell the three rows apart.
    int records[3] = {};
    for (int& record : records) {
        data.Append();
        data.SetRowData(&record);
        data.Post();
    }
    data.MoveTo(1);
    // With the middle row gone, the third row becomes row 1 and must bring its slot along.
    // Otherwise a grid row would lead to another job's record.
    data.Delete();
    EXPECT_EQ(data.RowDataAt(0), &records[0]);
    EXPECT_EQ(data.RowDataAt(1), &records[2]);
    // A row past the end throws instead of returning null, so null can only mean a row without
    // data.
    EXPECT_THROW(data.RowDataAt(2), DataSetError);
    EXPECT_FALSE(data.TakeTopRowRequest());
    data.SetTopRow(1);
    // Taking the request also clears it, so one SetTopRow scrolls the view once.
    EXPECT_TRUE(data.TakeTopRowRequest());
    EXPECT_FALSE(data.TakeTopRowRequest());
    // NoteTopRow records where the view already stands, so unlike SetTopRow it must not ask for a
    // scroll.
    data.NoteTopRow(0);
    EXPECT_FALSE(data.TakeTopRowRequest());
}

TEST(DataSetRows, DatesInDisplayFormats) {
    // The parts are all different and below ten, so a swapped part or a missing leading zero shows
    // in the text.
    const wxDateTime date(5, wxDateTime::Mar, 2026, 7, 8, 9);
    EXPECT_EQ(FormatDate(kSonsDateFormat, date), "07:08:09 05/03/26");
    // Minutes are written nn because mm is the month: here 08 and 03.
    EXPECT_EQ(FormatDate("dd/mm/yyyy hh:nn", date), "05/03/2026 07:08");
    // A default wxDateTime is not a valid date and gives an empty text.
    EXPECT_EQ(FormatDate(kSonsDateFormat, wxDateTime()), "");
}

// The numbers all differ, so a column that reads the wrong field fails.
std::unique_ptr<CQueryDoc> Job(int type, int stage) {
    auto made = std::make_unique<CQueryDoc>();
    CQueryDoc& job = *made;
    job.m_applicationType = type;
    job.m_jobStage = stage;
    job.m_multicastFiles = 10;
    job.m_multicastFilesDone = 5;
    job.m_unicastProgress = 40;
    job.m_filesToReplicate = 12;
    job.m_transferredFiles = 7;
    job.m_deletedFiles = 3;
    return made;
}

TEST(SonsTexts, FileColumnsByRowKindAndStage) {
    // Type 16 rows fill the multicast column and, from stage 13, a combined text: 5 of 10 files is
    // 50%, while the 40% is the job's own unicast progress. Type 4 rows gain one column at a time:
    // files at stage 8, copied at 9, deleted at 10.
    struct Case {
        int type, stage;
        const char *multicast, *unicast, *copied, *deleted;
    } cases[] = {
        {16, 12, "10", "N.A.", "N.A.", "N.A."},
        {16, 13, "10", "N.A.", "MC :5 files(50%), UC :40%", "N.A."},
        {4, 7, "N.A.", "N.A.", "N.A.", "N.A."},
        {4, 8, "N.A.", "12", "N.A.", "N.A."},
        {4, 9, "N.A.", "12", "7", "N.A."},
        {4, 10, "N.A.", "12", "7", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.stage);
        const auto job = Job(c.type, c.stage);
        EXPECT_EQ(SonsMulticastFilesText(*job), c.multicast);
        EXPECT_EQ(SonsUnicastFilesText(*job), c.unicast);
        EXPECT_EQ(SonsCopiedFilesText(*job), c.copied);
        EXPECT_EQ(SonsDeletedFilesText(*job), c.deleted);
    }
    const auto unicastOnly = Job(16, 13);
    // With a total of zero there is no percentage to work out, so the multicast part is left out
    // although five files still count as done.
    unicastOnly->m_multicastFiles = 0;
    EXPECT_EQ(SonsCopiedFilesText(*unicastOnly), "UC :40%");
    EXPECT_EQ(SonsMulticastFilesText(*unicastOnly), "N.A.");
}

TEST(SonsTexts, TransportEngine) {
    // The same record is used throughout and its settings add up, so the order of the steps
    // matters: the complement flag is still on when types 1 and 5 are tried.
    CQueryDoc job;
    job.m_distributionType = 0;
    job.m_multicastEngine = 0;
    const CString engine = GetMulticastEngineName(0);
    EXPECT_EQ(RealTimeEngineText(job, true), "MC: " + engine);
    job.m_fileLevelComplement = TRUE;
    EXPECT_EQ(RealTimeEngineText(job, true), "MC: " + engine + " UC: Per Edge");
    job.m_distributionType = 1;
    EXPECT_EQ(RealTimeEngineText(job, true), "UC: Per Edge");
    job.m_distributionType = 5;
    EXPECT_EQ(RealTimeEngineText(job, true), "N.A.");
    job.m_unicastEngine = 2;
    // With false the distribution type no longer counts: it is still 5, which gave N.A. just
    // above.
    EXPECT_EQ(RealTimeEngineText(job, false), "UC: " + GetTransferEngineTypeName(2));
    job.m_unicastEngine = 0;
    job.m_expressTransfer = TRUE;
    EXPECT_EQ(RealTimeEngineText(job, false), "UC: " + GetTransferEngineName(1));
}

TEST(SonsTexts, CellsFootersCountDownPriorityAndTitle) {
    // A time without a value reads N.A., while a name without one stays blank. A cell that has a
    // value keeps the text it was given.
    EXPECT_EQ(SonsCellText(field::kSubmitTime, std::monostate{}, ""), "N.A.");
    EXPECT_EQ(SonsCellText(field::kEndTime, wxDateTime(1, wxDateTime::Jan, 2026), "x"), "x");
    EXPECT_EQ(SonsCellText(field::kName, std::monostate{}, ""), "");

    // With a count of zero the footer ignores the text passed in and uses a fixed one for its
    // column.
    const std::pair<const char*, const char*> zeroFooters[] = {
        {field::kUniqueId, "No Jobs"},
        {field::kSubmitTime, "N.A."},
        {field::kEndTime, "N.A."},
        {field::kCopiedFiles, "Total: 0 Files"},
        {field::kDeletedFiles, "Total: 0 Files"},
        {field::kMulticastFiles, "Total: 0 Files"},
        {field::kUnicastFiles, "Total: 0 Files"},
        {field::kName, ""},
    };
    for (const auto& [name, text] : zeroFooters) EXPECT_EQ(SonsFooterText(name, 0, ""), text);
    EXPECT_EQ(SonsFooterText(field::kUniqueId, 2, "Total: 2 Jobs"), "Total: 2 Jobs");

    // Zero means that no time is set. A time already past gives zeros rather than a negative
    // count.
    EXPECT_EQ(CountDownText(0, 100), "N.A.");
    EXPECT_EQ(CountDownText(50, 100), "0:00:00:00");
    // 93784 seconds ahead are 1 day, 2 hours, 3 minutes and 4 seconds.
    EXPECT_EQ(CountDownText(100 + 86400 + 3600 * 2 + 60 * 3 + 4, 100), "1:02:03:04");

    EXPECT_EQ(RealTimePriorityText(-1), "N.A.");
    EXPECT_EQ(RealTimePriorityText(3), "3");
    // Without a name the title falls back to the job's number, and the two spaces at the end
    // belong to the expected text. With names the number is left out.
    EXPECT_EQ(RealTimeTitle("", "17", ""), "Continuous Update Job: 17  ");
    EXPECT_EQ(RealTimeTitle("cu", "17", "shops"), "Continuous Update Job: cu - shops");
}

TEST(SonsStageBars, EachDisplayStageAndSeveralRows) {
    // Positions of the ten bars by display stage; -1 marks the transfer bar,
    // which shows the job's own percentage from stage 6 on.
    const std::map<int, std::array<int, 10>> expected = {
        {1, {50, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, {100, 50, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3, {100, 100, 50, 0, 0, 0, 0, 0, 0, 0}},
        {4, {100, 100, 100, 50, 0, 0, 0, 0, 0, 0}},
        {5, {100, 100, 100, 100, 50, 0, 0, 0, 0, 0}},
        {6, {100, 100, 100, 100, 100, -1, 0, 0, 0, 0}},
        {7, {100, 100, 100, 100, 100, -1, 50, 0, 0, 0}},
        {8, {100, 100, 100, 100, 100, -1, 100, 50, 0, 0}},
        {9, {100, 100, 100, 100, 100, -1, 100, 100, 50, 0}},
        {10, {100, 100, 100, 100, 100, -1, 100, 100, 100, 50}},
        {11, {100, 100, 100, 100, 100, -1, 100, 100, 100, 100}},
    };
    // Bars before the current stage are full, the current one is half full and later ones are
    // empty, so stage 3 gives 100, 100, 50 and then zeros. Stage 11 fills them all except the
    // transfer bar.
    for (const auto& [stage, positions] : expected) {
        SCOPED_TRACE(stage);
        CQueryDoc job;
        job.m_applicationType = 4;
        job.m_displayStage = stage;
        job.m_filesToReplicate = 4;
        job.m_transferredFiles = 1;
        const StageBarValues bars = ComputeStageBarValues(&job);
        CString progress, detail;
        // The expected percentage comes from the same function for the same job, 1 of 4 files, so
        // the test checks that the bar agrees with it and not the figure itself.
        const int transfer = GetProgressString(job, progress, detail, FALSE, TRUE);
        for (int bar = 0; bar < 10; ++bar) {
            EXPECT_EQ(bars[bar].position, positions[bar] < 0 ? transfer : positions[bar]) << bar;
        }
        // The sixth bar has a fixed caption until its stage is reached and shows the progress text
        // from then on.
        EXPECT_EQ(bars[5].caption, stage >= 6 ? progress : CString("Transfer"));
        EXPECT_EQ(bars[0].caption, "Init");
    }
    for (const StageBarValue& bar : ComputeStageBarValues(nullptr)) EXPECT_EQ(bar.position, 0);
}

std::shared_ptr<CQueryDoc> StateJob(int state, int holdMode = 0, int runType = 0,
                                    int runOption = 0) {
    auto job = std::make_shared<CQueryDoc>();
    job->m_state = state;
    job->m_holdMode = holdMode;
    job->m_runType = runType;
    job->m_runOption = runOption;
    return job;
}

TEST(SonsCommands, EnablingForOneRow) {
    struct Case {
        std::shared_ptr<CQueryDoc> job;
        bool detail, del, abort, cont, hold;
    };
    // The state alone does not decide. A held job (8) with hold mode 1 loses Continue and both
    // Hold commands, and state 7 offers details with run type 1 but not with 0.
    const Case cases[] = {
        {StateJob(2), true, false, true, false, true},
        {StateJob(3), true, true, false, false, false},
        {StateJob(8), true, false, true, true, true},
        {StateJob(8, 1), true, false, true, false, false},
        {StateJob(7, 0, 0), false, false, true, false, true},
        {StateJob(7, 0, 1), true, false, true, false, true},
        {StateJob(4, 0, 0, 3), false, true, false, false, false},
        {StateJob(10), true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.job->m_state);
        const std::vector<const CQueryDoc*> one{c.job.get()};
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_DETAILS, one), c.detail);
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_DELETE, one), c.del);
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_ABORT, one), c.abort);
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_CONTINUE, one), c.cont);
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_HOLD_UNTIL, one), c.hold);
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_HOLD_INDEFINITELY, one), c.hold);
        EXPECT_TRUE(RealTimeCommandEnabled(ID_JOB_PROPERTIES, one));
    }
    // Properties is allowed in every state above, but it needs a row that has a record.
    EXPECT_FALSE(RealTimeCommandEnabled(ID_JOB_PROPERTIES, {}));
    EXPECT_FALSE(RealTimeCommandEnabled(ID_JOB_PROPERTIES, {nullptr}));
}

TEST(SonsCommands, EnablingForSeveralRows) {
    // The list lives to the end of the test and keeps the records alive for the bare pointers
    // taken from it.
    const auto jobs = {StateJob(3), StateJob(4), StateJob(2), StateJob(8), StateJob(10)};
    const CQueryDoc* completed = jobs.begin()[0].get();
    const CQueryDoc* failed = jobs.begin()[1].get();
    const CQueryDoc* running = jobs.begin()[2].get();
    const CQueryDoc* held = jobs.begin()[3].get();
    const CQueryDoc* preview = jobs.begin()[4].get();
    struct Case {
        std::vector<const CQueryDoc*> rows;
        bool del, abort, cont, hold;
    };
    // A command is enabled only when every record allows it. A completed job can be deleted but
    // not aborted and a running one the other way round, so together they allow neither.
    const Case cases[] = {
        {{completed, failed}, true, false, false, false},
        {{completed, running}, false, false, false, false},
        {{held, held}, false, true, true, true},
        {{running, preview}, false, true, false, false},
        // Rows without a record do not block.
        {{completed, nullptr}, true, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_DELETE, c.rows), c.del);
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_ABORT, c.rows), c.abort);
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_CONTINUE, c.rows), c.cont);
        EXPECT_EQ(RealTimeCommandEnabled(ID_JOB_HOLD_UNTIL, c.rows), c.hold);
        // These two work on a single row. Completed with null is refused too, so rows are counted
        // here, not records.
        EXPECT_FALSE(RealTimeCommandEnabled(ID_JOB_DETAILS, c.rows));
        EXPECT_FALSE(RealTimeCommandEnabled(ID_JOB_PROPERTIES, c.rows));
    }
}

TEST(SonsCommands, ControlTablesSplitByKindAndRefuseLongIds) {
    // One character over the limit; the id of 51 characters below is the longest accepted.
    const CString longId(52, '7');
    const RealTimeControlTables tables = BuildRealTimeControlTables({{"1", 2, 0},
                                                                     {"2", 2, 1},
                                                                     {"3", 4, 0},
                                                                     {"4", 16, 0},
                                                                     {longId, 4, 0},
                                                                     {CString(51, '8'), 2, 0}},
                                                                    kControlHold, "0");
    // Type 2 goes to the distributions only when its third value is 0, so id 2 joins 3 and 4 among
    // the jobs. Both tables keep the order of the input.
    ASSERT_EQ(tables.distributions.size(), 2u);
    EXPECT_EQ(tables.distributions[0].jobId, "1");
    EXPECT_EQ(tables.distributions[1].jobId, CString(51, '8'));
    ASSERT_EQ(tables.jobs.size(), 3u);
    EXPECT_EQ(tables.jobs[0].jobId, "2");
    EXPECT_EQ(tables.jobs[2].jobId, "4");
    EXPECT_EQ(tables.jobs[0].parameter, "0");
    EXPECT_EQ(tables.jobs[0].group, kControlHold);
    // The long id is reported whole, not cut short, and the sizes above show that neither table
    // took it.
    EXPECT_EQ(tables.refused, std::vector<CString>{longId});
}

}  // namespace
