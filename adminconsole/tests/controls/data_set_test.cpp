// The data grid's data set without a display: fields and their types,
// walking, edit and append states, deletion with the selection following,
// location and the count format of footers.
#include "core/controls/data_set.h"

#include <gtest/gtest.h>

namespace {

DataSet Users() {
    DataSet data;
    data.AddField("User", DataFieldType::kText, 100);
    data.AddField("Id", DataFieldType::kInteger);
    data.AddField("Size", DataFieldType::kInt64);
    data.AddField("Since", DataFieldType::kDate);
    data.SetKeyField("User");
    for (const char* name : {"ann", "bob", "cid"}) {
        data.Append();
        data.SetValue("User", CString(name));
        data.SetValue("Id", static_cast<int32_t>(name[0]));
        data.Post();
    }
    return data;
}

TEST(DataSet, WalksAllRecordsInOrder) {
    DataSet data = Users();
    std::vector<CString> seen;
    for (data.First(); !data.Eof(); data.Next()) seen.push_back(data.Text("User"));
    EXPECT_EQ(seen, (std::vector<CString>{"ann", "bob", "cid"}));
    DataSet empty;
    empty.AddField("User", DataFieldType::kText);
    empty.First();
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.RecNo(), -1);
}

TEST(DataSet, ValuesAreTypedAndWrittenOnlyInEditOrInsert) {
    DataSet data = Users();
    data.First();
    EXPECT_THROW(data.SetValue("User", CString("x")), DataSetError);
    data.Edit();
    EXPECT_THROW(data.SetValue("Id", CString("text")), DataSetError);
    EXPECT_THROW(data.SetValue("User", CString(101, 'x')), DataSetError);
    EXPECT_THROW(data.SetValue("Nope", CString("x")), DataSetError);
    data.SetValue("Size", static_cast<int32_t>(7));
    data.SetValue("Since", wxDateTime(1, wxDateTime::Feb, 2024));
    // Moving on posts the pending edit.
    data.Next();
    EXPECT_EQ(data.GetState(), DataSet::State::kBrowse);
    EXPECT_EQ(data.TextAt(0, data.FieldIndex("Size")), "7");
    EXPECT_TRUE(std::holds_alternative<int64_t>(data.ValueAt(0, data.FieldIndex("Size"))));
    EXPECT_EQ(data.TextAt(0, data.FieldIndex("Since")), "2024-02-01");
    EXPECT_EQ(data.TextAt(1, data.FieldIndex("Since")), "");
    // Staying on the record keeps an edit open; another record posts it.
    data.Edit();
    data.MoveTo(1);
    EXPECT_EQ(data.GetState(), DataSet::State::kEdit);
    data.MoveTo(0);
    EXPECT_EQ(data.GetState(), DataSet::State::kBrowse);
}

TEST(DataSet, DeleteKeepsTheSelectionOnItsRows) {
    DataSet data = Users();
    data.SetSelected(0, true);
    data.SetSelected(2, true);
    data.MoveTo(1);
    data.Delete();
    EXPECT_EQ(data.RecordCount(), 2);
    EXPECT_EQ(data.SelectedCount(), 2);
    EXPECT_EQ(data.SelectedRow(1), 1);
    EXPECT_EQ(data.Text("User"), "cid");
    // Removing the selected rows one by one, as the pages do.
    while (data.SelectedCount() > 0) {
        data.MoveTo(data.SelectedRow(0));
        data.Delete();
    }
    EXPECT_EQ(data.RecordCount(), 0);
    EXPECT_EQ(data.FocusedRow(), -1);
    EXPECT_THROW(data.Delete(), DataSetError);
}

TEST(DataSet, LocateSelectAllAndInactiveSet) {
    DataSet data = Users();
    EXPECT_TRUE(data.Locate("User", CString("bob")));
    EXPECT_EQ(data.RecNo(), 1);
    EXPECT_FALSE(data.Locate("User", CString("zed")));
    EXPECT_EQ(data.RecNo(), 1);
    data.SelectAll();
    EXPECT_EQ(data.SelectedCount(), 3);
    data.SetActive(false);
    EXPECT_THROW(data.First(), DataSetError);
}

TEST(DataSet, UpdatesReachTheListenerOnce) {
    DataSet data = Users();
    int calls = 0;
    data.SetListener([&] { ++calls; });
    data.BeginUpdate();
    data.Append();
    data.SetValue("User", CString("dan"));
    data.Post();
    EXPECT_EQ(calls, 0);
    data.EndUpdate();
    EXPECT_EQ(calls, 1);
}

TEST(DataSet, CountFormats) {
    EXPECT_EQ(FormatCount("# Users", 3), "3 Users");
    EXPECT_EQ(FormatCount("Total: ### rows", 12), "Total: 12 rows");
    EXPECT_EQ(FormatCount(" rows", 0), "0 rows");
    // One reads in the singular; the texts around the word stay.
    EXPECT_EQ(FormatCount("# Users", 1), "1 User");
    EXPECT_EQ(FormatCount("Total: # Jobs", 1), "Total: 1 Job");
    EXPECT_EQ(FormatCount("# Jobs.", 1), "1 Job.");
    EXPECT_EQ(FormatCount("# s", 1), "1 s");
}

}  // namespace
