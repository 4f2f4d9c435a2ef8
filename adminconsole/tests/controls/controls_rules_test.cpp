// The common controls' rules without a display: the job tooltip's markup
// and the state images, the markup reader, the editable list's commit
// decision, column moves, sort order, cell geometry, hit test and empty
// rows, the report rows of a mask, and the rich edit's text forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/richeditctrlgs.h"
#include "core/controls/list_edit_rules.h"
#include "core/controls/tooltip_markup.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/joblists/report_kinds.h"

namespace {

// A job record with fixed values.
struct FakeJob : JobTooltipRecord {
    // The defaults describe a running job at a stage just before the progress lines appear, so a
    // test changes only the fields it is about.
    int state = 2;
    int runType = 0;
    int kind = 1;
    int holdMode = 0;
    CString id = "42";
    CString stage = "Transfer";
    CString message;
    int displayStage = 5;
    CString byFiles = "Total 3 files out of 10 (30%)";
    CString bySize = "Total 1 KB out of 4 KB (25%)";

    int State() const override { return state; }
    int RunType() const override { return runType; }
    int Kind() const override { return kind; }
    int HoldMode() const override { return holdMode; }
    CString JobIdText() const override { return id; }
    CString StageText() const override { return stage; }
    CString Message() const override { return message; }
    int DisplayStage() const override { return displayStage; }
    // The two texts differ in wording and numbers, so swapped file and size lines would show up in
    // the markup.
    CString ProgressText(bool files) const override { return files ? byFiles : bySize; }
};

// The part that every job with these default values shares. State 2 gives both the image number
// and the word Running, while the id and the stage are the record's own texts.
const char kHeader42Running[] =
    "<ilst = 2><t = 1><b><ct = 0x0000FF>Job ID [42]</b><br><ct = 0x00AA00><hr = "
    "100%></ct><br> <b>State:<t = 2></b>Running<br> <b>Stage:<t = 2></b>Transfer<br>";

struct MarkupCase {
    const char* name;
    CString message;
    int displayStage;
    // Only what follows the common header, so an empty tail means that neither a message nor
    // progress is shown.
    CString expectedTail;
};

// Two rules work independently. The message line appears when there is a message, whatever the
// stage, and the two progress lines appear at stage 6 but not at stage 5. Stage 11 with an empty
// message shows progress alone.
TEST(JobTooltipMarkup, MessageAndProgressLinesByStage) {
    const MarkupCase cases[] = {
        {"empty message, early stage", "", 5, ""},
        {"message, stage below 6", "copying", 5, " <b>Message:<t = 1></b>copying<br>"},
        {"message, stage 6", "copying", 6,
         " <b>Message:<t = 1></b>copying<br> <b>Transfer by Files:<t = 1></b>Total 3 files out "
         "of 10 (30%)<br> <b>Transfer by Size:<t = 1></b>Total 1 KB out of 4 KB (25%)<br>"},
        {"empty message, stage 11", "", 11,
         " <b>Transfer by Files:<t = 1></b>Total 3 files out of 10 (30%)<br> <b>Transfer by "
         "Size:<t = 1></b>Total 1 KB out of 4 KB (25%)<br>"},
    };
    for (const MarkupCase& c : cases) {
        FakeJob job;
        job.message = c.message;
        job.displayStage = c.displayStage;
        EXPECT_EQ(BuildJobTooltipMarkup(job), CString(kHeader42Running) + c.expectedTail) << c.name;
    }
}

// Values from a job may contain the characters the markup is made of. Each value is escaped as it
// goes in, so <job.cf> in a message becomes &lt;job.cf&gt; and is not taken for a tag.
TEST(JobTooltipMarkup, ValuesAreDataNotMarkup) {
    FakeJob job;
    job.id = "7<b>";
    job.stage = "a&b";
    job.message = "error opening configuration file <job.cf>";
    const CString markup = BuildJobTooltipMarkup(job);
    EXPECT_NE(markup.Find("Job ID [7&lt;b&gt;]"), wxNOT_FOUND);
    EXPECT_NE(markup.Find("</b>a&amp;b<br>"), wxNOT_FOUND);
    EXPECT_NE(markup.Find("file &lt;job.cf&gt;<br>"), wxNOT_FOUND);

    // Read back, the message is shown whole.
    CString shown;
    // Joins the text items only and leaves out images, tabs, breaks and rules, which gives the
    // words as a user would read them.
    for (const MarkupItem& item : ParseTooltipMarkup(markup)) {
        if (item.kind == MarkupItem::Text) shown += item.text;
    }
    EXPECT_NE(shown.Find("error opening configuration file <job.cf>"), wxNOT_FOUND);
    EXPECT_NE(shown.Find("Job ID [7<b>]"), wxNOT_FOUND);
}

// A line is added only to markup that already has content and only for a value that is not empty;
// otherwise the markup stays as it was. The last argument becomes the tab number, 3 giving <t =
// 3>.
TEST(JobTooltipMarkup, AddToTooltipNeedsAHeaderAndAValue) {
    CString markup;
    AddToTooltip(markup, "Message", "text", 1);
    EXPECT_TRUE(markup.empty());
    markup = "<b>x</b>";
    AddToTooltip(markup, "Message", "", 1);
    EXPECT_EQ(markup, "<b>x</b>");
    AddToTooltip(markup, "Message", "text", 3);
    EXPECT_EQ(markup, "<b>x</b> <b>Message:<t = 3></b>text<br>");
}

// The state picks the image, and for some states another field refines it. State 2 gives 2, but 13
// for kind 0x100 and 15 for kind 0x80. State 8 looks at the hold mode, where 1, 2 and 3 give 17,
// 19 and 18 and 0 falls back to 1. States outside the known range, 11 and -1 here, give 6.
TEST(JobStateImageIndex, Table) {
    struct Case {
        int state, runType, kind, holdMode, image;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0},     {1, 0, 1, 0, 1},      {2, 0, 1, 0, 2},     {2, 0, 0x100, 0, 13},
        {2, 0, 0x80, 0, 15}, {3, 0, 1, 0, 3},      {4, 0, 1, 0, 4},     {5, 0, 1, 0, 5},
        {6, 0, 1, 0, 6},     {6, 0, 0x400, 0, 14}, {6, 0, 0x80, 0, 16}, {6, 1, 1, 0, 11},
        {7, 0, 1, 0, 7},     {7, 1, 1, 0, 10},     {8, 0, 1, 1, 17},    {8, 0, 1, 2, 19},
        {8, 0, 1, 3, 18},    {8, 0, 1, 0, 1},      {9, 0, 1, 0, 8},     {10, 0, 1, 0, 9},
        {11, 0, 1, 0, 6},    {-1, 0, 1, 0, 6},
    };
    for (const Case& c : cases) {
        // The inputs are printed with a failure, since the rows of this table have no names.
        EXPECT_EQ(GetJobStateImageIndex(c.state, c.runType, c.kind, c.holdMode), c.image)
            << "state " << c.state << " run type " << c.runType << " kind " << c.kind << " hold "
            << c.holdMode;
    }
}

TEST(TooltipMarkup, ReadsEveryTagAndEntity) {
    const auto items = ParseTooltipMarkup(
        "<ilst = 3><t = 1><b><ct = 0x0000FF>Id</b> x</ct><br><hr = 100%>&lt;a&gt;&amp;");
    // Text is split where its style changes, so "Id" and " x" are two items: the first is bold and
    // coloured, the second only coloured because the bold tag closes earlier. Bold and colour tags
    // make no items of their own.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].kind, MarkupItem::Image);
    EXPECT_EQ(items[0].value, 3);
    EXPECT_EQ(items[1].kind, MarkupItem::Tab);
    EXPECT_EQ(items[1].value, 1);
    EXPECT_EQ(items[2].text, "Id");
    EXPECT_TRUE(items[2].bold);
    EXPECT_TRUE(items[2].coloured);
    EXPECT_EQ(items[2].colour, 0x0000FFu);
    EXPECT_EQ(items[3].text, " x");
    EXPECT_FALSE(items[3].bold);
    EXPECT_TRUE(items[3].coloured);
    // A closing colour goes back to the default, not to an earlier colour.
    const auto nested = ParseTooltipMarkup("<ct = 0xFF>a<ct = 0xAA00>b</ct>c");
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(nested[1].colour, 0xAA00u);
    EXPECT_FALSE(nested[2].coloured);
    EXPECT_EQ(items[4].kind, MarkupItem::Break);
    EXPECT_EQ(items[5].kind, MarkupItem::Rule);
    EXPECT_EQ(items[5].value, 100);
    // The three entities are decoded and joined into one text item, as no style change lies
    // between them.
    EXPECT_EQ(items[6].text, "<a>&");
    EXPECT_FALSE(items[6].coloured);
}

TEST(TooltipMarkup, UnknownTagsAndBrokenEntitiesStayText) {
    // A tag counts only in its exact form. A colour that is not a number, a rule without a width
    // and a bracket followed by a space all stay as written, and the whole string remains one
    // item.
    const auto items = ParseTooltipMarkup("a <job.cf> &nbsp; <b c> <ct = red> <hr> < b");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "a <job.cf> &nbsp; <b c> <ct = red> <hr> < b");
    EXPECT_TRUE(ParseTooltipMarkup("").empty());
    // Unbalanced closings change nothing.
    const auto closing = ParseTooltipMarkup("</b></ct>x");
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_FALSE(closing[0].bold);
    // Only the ampersand and the angle brackets are replaced. Quotes stay, since they mean nothing
    // in this markup.
    EXPECT_EQ(EscapeMarkup("<a href=\"x\">&"), "&lt;a href=\"x\"&gt;&amp;");
}

// Digits are compared as characters and not as numbers, so "10" comes before "9", and both stand
// before the letters.
TEST(ListSortOrder, TextWithoutCase) {
    std::vector<CString> texts = {"b", "A", "c", "9", "10"};
    std::sort(texts.begin(), texts.end(),
              [](const CString& a, const CString& b) { return CompareListTexts(a, b) < 0; });
    EXPECT_EQ(texts, (std::vector<CString>{"10", "9", "A", "b", "c"}));
    // Case is ignored letter by letter, also beyond ASCII as the next line shows, but one letter
    // is not matched with two: ß and SS stay different.
    EXPECT_EQ(CompareListTexts("straße", "STRASSE") != 0, true);
    EXPECT_EQ(CompareListTexts("Éa", "éa"), 0);
}

// One row is the state of a cell when its edit ends, the answers the two checks would give, and
// the expected decision. The error number is 0 unless the edit is rejected.
struct CommitCase {
    const char* name;
    unsigned style;
    bool second;
    const char* oldText;
    const char* edited;
    bool cancelled;
    bool duplicate;
    bool valid;
    CommitAction action;
    const char* text;
    int error;
};

// The order of the rules matters. Cancel is looked at first, then the trimmed text is tested for
// being empty, then for a duplicate with error 36, and last by the verify callback with error 38.
// A new one-column row left empty is removed, while an old one gets its former text back.
// Multi-column cells and the second edit column skip the two checks.
TEST(CommitDecision, Table) {
    const CommitCase cases[] = {
        {"new one-column row left empty", seLabelEdit, false, "", "  \t", false, false, true,
         CommitAction::Remove, "", 0},
        {"one-column row emptied is undone", seCheckBox, false, "a", "", false, false, true,
         CommitAction::Keep, "a", 0},
        {"multi-column cell emptied", seMultiColumns, false, "a", " ", false, false, true,
         CommitAction::Commit, "", 0},
        {"multi-column new cell left empty", se2Columns, true, "", "", false, false, true,
         CommitAction::Keep, "", 0},
        {"trimmed commit", seLabelEdit, false, "a", " b\n", false, false, true,
         CommitAction::Commit, "b", 0},
        {"duplicate", seLabelEdit, false, "a", "B", false, true, true, CommitAction::Reject, "B",
         36},
        {"unchanged text is no duplicate", seCombo, false, "a", "a", false, true, true,
         CommitAction::Commit, "a", 0},
        {"verify refuses", seCheckBox, false, "a", "b", false, false, false, CommitAction::Reject,
         "b", 38},
        {"duplicate wins over verify", seCheckBox, false, "", "b", false, true, false,
         CommitAction::Reject, "b", 36},
        {"multi-column skips the checks", seMultiColumns, false, "", "b", false, true, false,
         CommitAction::Commit, "b", 0},
        {"second edit column skips the checks", se2Columns, true, "", "b", false, true, false,
         CommitAction::Commit, "b", 0},
        {"cancel keeps a cell", seCombo, false, "a", "", true, false, true, CommitAction::Keep, "a",
         0},
        {"cancel keeps a multi-column cell", se2Columns | se3ColumnCombo, true, "Files", "", true,
         false, true, CommitAction::Keep, "Files", 0},
        {"cancel on a new one-column row", seIPAddress, false, "", "", true, false, true,
         CommitAction::Remove, "", 0},
        {"cancel on a new multi-column row", seMultiColumns, false, "", "", true, false, true,
         CommitAction::Keep, "", 0},
    };
    for (const CommitCase& c : cases) {
        CommitRequest request;
        request.style = c.style;
        request.hasSecondEditColumn = c.second;
        request.oldText = c.oldText;
        request.editedText = c.edited;
        request.cancelled = c.cancelled;
        // The callback answers from the table whatever text it is given. Even for unchanged text
        // it reports a duplicate, so that case proves that the commit ignores it. The reference to
        // the row is used only within this pass of the loop.
        request.existsInOtherRow = [&c](const CString&) { return c.duplicate; };
        request.verify = [&c](const CString&) { return c.valid; };
        const CommitDecision decision = DecideCommit(request);
        // The texts compared next are the trimmed ones: " b\n" commits as "b", and a rejected "B"
        // is handed back so that editing can go on with it.
        EXPECT_EQ(decision.action, c.action) << c.name;
        EXPECT_EQ(decision.text, c.text) << c.name;
        EXPECT_EQ(decision.rejectError, c.error) << c.name;
    }
}

TEST(EditColumnMoves, MultiColumnsWrapRightAndStopLeft) {
    // The second column is -1 here, yet the moves go 0, 1, 2. In this mode every column can be
    // edited and the named columns play no part.
    const EditColumns columns{0, -1, 2};
    EXPECT_EQ(NextEditColumn(seMultiColumns, columns, 3, 2, true), 0);
    EXPECT_EQ(NextEditColumn(seMultiColumns, columns, 3, 0, true), 1);
    // To the left there is no wrapping, so column 0 stays at 0, whereas going right from the last
    // column 2 returns to 0.
    EXPECT_EQ(NextEditColumn(seMultiColumns, columns, 3, 0, false), 0);
    EXPECT_EQ(NextEditColumn(seMultiColumns, columns, 3, 2, false), 1);
    // Column 5 does not exist in a list of three, and -1 says that there is nowhere to go.
    EXPECT_EQ(NextEditColumn(seMultiColumns, columns, 3, 5, false), -1);
}

TEST(EditColumnMoves, TwoColumnsWithAndWithoutCombo) {
    const EditColumns columns{0, 1, 2};
    EXPECT_EQ(NextEditColumn(se2Columns, columns, 3, 0, true), 1);
    EXPECT_EQ(NextEditColumn(se2Columns, columns, 3, 1, false), 0);
    // Without the combo style the third column is not part of the round, so a move from it finds
    // no target.
    EXPECT_EQ(NextEditColumn(se2Columns, columns, 3, 2, false), -1);
    const unsigned combo = se2Columns | se3ColumnCombo;
    // Left: edit -> combo -> second -> edit.
    EXPECT_EQ(NextEditColumn(combo, columns, 3, 0, false), 2);
    EXPECT_EQ(NextEditColumn(combo, columns, 3, 2, false), 1);
    EXPECT_EQ(NextEditColumn(combo, columns, 3, 1, false), 0);
    // Right: edit -> second -> combo -> edit.
    EXPECT_EQ(NextEditColumn(combo, columns, 3, 0, true), 1);
    EXPECT_EQ(NextEditColumn(combo, columns, 3, 1, true), 2);
    EXPECT_EQ(NextEditColumn(combo, columns, 3, 2, true), 0);
    // Modes with a single edit column have no neighbour to move to.
    EXPECT_EQ(NextEditColumn(seCheckBox, columns, 3, 0, true), -1);
}

TEST(CellGeometry, OffsetsClipAndScroll) {
    const CellRect row{0, 20, 300, 38};
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int scroll = -1;
    auto cell = CellEditorRect(row, {100, 80, 120}, 1, 250, &scroll);
    ASSERT_TRUE(cell);
    EXPECT_EQ(scroll, 0);
    // The left edge is the sum of the widths before the column plus 4, so 100 + 4. The right edge
    // is one pixel past the column's end, 100 + 80 + 1.
    EXPECT_EQ(cell->left, 104);
    EXPECT_EQ(cell->right, 181);
    EXPECT_EQ(cell->top, 20);
    EXPECT_EQ(cell->bottom, 38);
    // The last column is cut at the client's right edge.
    cell = CellEditorRect(row, {100, 80, 120}, 2, 250, &scroll);
    ASSERT_TRUE(cell);
    // Here the column starts at 180 and would end at 301, which lies outside the client's 250.
    EXPECT_EQ(cell->left, 184);
    EXPECT_EQ(cell->right, 250);
    // A column beyond the right edge scrolls it in.
    cell = CellEditorRect(row, {200, 100, 120}, 2, 250, &scroll);
    ASSERT_TRUE(cell);
    // The column starts at 200 + 100 = 300, beyond 250, so the list has to scroll by that amount.
    // The editor then stands at 300 - 300 + 4.
    EXPECT_EQ(scroll, 300);
    EXPECT_EQ(cell->left, 4);
    // Narrow and missing columns get no editor.
    EXPECT_FALSE(CellEditorRect(row, {100, 9}, 1, 250, &scroll));
    EXPECT_FALSE(CellEditorRect(row, {100}, 1, 250, &scroll));
}

TEST(CellGeometry, HitTestFindsRowAndColumnAmongVisibleRows) {
    // Rows are 20 high and start at 0, so y 45 lies in row 2, which covers 40 to 60, and x 150 in
    // column 1.
    auto bounds = [](int row) { return CellRect{0, row * 20, 300, row * 20 + 20}; };
    const std::vector<int> widths = {100, 100, 100};
    HitCell hit = HitTestRows(150, 45, 0, 10, 5, bounds, widths);
    EXPECT_EQ(hit.row, 2);
    EXPECT_EQ(hit.column, 1);
    // Both edges belong to a column; the first that holds x wins.
    EXPECT_EQ(HitTestRows(100, 5, 0, 10, 5, bounds, widths).column, 0);
    EXPECT_EQ(HitTestRows(101, 5, 0, 10, 5, bounds, widths).column, 1);
    // Past the last row, above the top visible one, or beyond the count.
    EXPECT_EQ(HitTestRows(10, 105, 0, 10, 5, bounds, widths).row, -1);
    EXPECT_EQ(HitTestRows(10, 5, 1, 10, 5, bounds, widths).row, -1);
    EXPECT_EQ(HitTestRows(10, 65, 0, 3, 5, bounds, widths).row, -1);
}

// Which cells count depends on the mode. With many columns each cell has to be empty. With two,
// the edit and the second column decide, so the "Files" of the combo column does not make a row
// count as filled. With one, only the edit column is looked at.
TEST(EmptyRows, ByMode) {
    const EditColumns columns{0, 1, 2};
    EXPECT_TRUE(IsEmptyListRow(seMultiColumns, columns, {"", "", ""}));
    EXPECT_FALSE(IsEmptyListRow(seMultiColumns, columns, {"", "", "x"}));
    EXPECT_TRUE(IsEmptyListRow(se2Columns, columns, {"", "", "Files"}));
    EXPECT_FALSE(IsEmptyListRow(se2Columns, columns, {"", "*", ""}));
    EXPECT_TRUE(IsEmptyListRow(seLabelEdit, columns, {"", "x"}));
    EXPECT_FALSE(IsEmptyListRow(seLabelEdit, columns, {"a"}));
}

// The mask 0x1FF sets the nine lowest bits, one for each kind. The rows come in the order of the
// list and not by bit value, which is why whole texts are compared.
TEST(ReportRows, NineKindsInListOrder) {
    std::vector<CString> texts;
    for (const ReportRow& row : ReportRowsForMask(0x1FF)) texts.push_back(row.text);
    EXPECT_EQ(texts,
              (std::vector<CString>{"General", "Local Pre Command", "Local Post Command",
                                    "Transfer", "Remote Pre Command", "Remote Post Command",
                                    "Deleted Files", "Excluded Files", "Rollback Recorder"}));
}

// Bit 0x200 adds the reloader row and also changes the names of the four command rows. Their bits
// stay the same, so two rows can share a text and must be told apart by bit.
TEST(ReportRows, RollbackRenamesCommandRowsAndAddsTheReloader) {
    const std::vector<ReportRow> rows = ReportRowsForMask(0x3FF);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[1].text, "Rollback Pre Command");
    EXPECT_EQ(rows[2].text, "Rollback Post Command");
    EXPECT_EQ(rows[4].text, "Rollback Pre Command");
    // The fifth row carries 0x8, which shows that a row's place cannot be used to work out its
    // bit.
    EXPECT_EQ(rows[4].bit, 0x8u);
    EXPECT_EQ(rows[5].text, "Rollback Post Command");
    EXPECT_EQ(rows[9].text, "Rollback Reloader");
    EXPECT_EQ(rows[9].bit, 0x200u);
    EXPECT_TRUE(ReportRowsForMask(0).empty());
    // This bit yields a row by itself, without any of the others.
    ASSERT_EQ(ReportRowsForMask(0x400).size(), 1u);
    EXPECT_EQ(ReportRowsForMask(0x400)[0].text, "Edges General Reports");
}

TEST(RichEditText, LineBreaksAsCarriageReturnAndLineFeed) {
    // A line feed that already follows a carriage return is left alone, so "b\r\nc" does not get a
    // second carriage return. Texts with mixed line ends can therefore be passed in.
    EXPECT_EQ(ToCrLfText("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(FromCrLfText("a\r\nb\r\n"), "a\nb\n");
    EXPECT_EQ(ToCrLfText(""), "");
}

TEST(RichEditText, FaceNameKeepsThirtyOneBytes) {
    EXPECT_EQ(CutFaceName("Arial"), "Arial");
    // A font's face name has 32 bytes with its closing zero, which leaves 31 for the text.
    EXPECT_EQ(CutFaceName(CString('x', 40)), std::string(31, 'x'));
    // 15 two-byte letters fill 30 bytes; the sixteenth would pass 31.
    const CString wide = CString::FromUTF8("ééééééééééééééééééé");
    EXPECT_EQ(CutFaceName(wide).size(), 30u);
    // One byte for the "a" and 30 for fifteen letters fill the limit exactly. The cut counts bytes
    // but falls only between whole letters, so no broken character is left at the end.
    EXPECT_EQ(CutFaceName("a" + wide).size(), 31u);
    // The opening is recognised in capitals too, but something has to follow it: the bare "{\rtf"
    // is treated as plain text.
    EXPECT_TRUE(IsRichTextStart("{\\RTF1 x"));
    EXPECT_FALSE(IsRichTextStart("{\\rtf"));
    EXPECT_FALSE(IsRichTextStart("plain text"));
}

}  // namespace
