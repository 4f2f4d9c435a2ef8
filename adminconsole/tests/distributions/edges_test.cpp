// The edge list without its window: the file reader and writer, import and
// export with their questions, the participant list after a rename, the
// credentials rule and the sort order; and the property sheet's pages.
#include "distributions/edges.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/distributions/edge_list_file.h"
#include "core/distributions/sheet_pages.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "job_doc_fixture.h"

namespace {

using jobtest::JobDocFixture;

// Key of the participant list; the tests write and read the list through this one number.
constexpr int32_t kParticipants = 106;

// Copies a list field into strings. The list stays with the handle and is not freed here; a field
// without a value leaves the pointer null and gives an empty vector.
std::vector<std::string> List(conf_handle* handle, int32_t constant) {
    char** list = nullptr;
    conf_get_ml_string_field_by_const(handle, constant, &list);
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

TEST(EdgeListFile, ReadsLinuxAndWindowsLinesAndStopsAtNul) {
    // Blanks around a name are trimmed, those inside it stay, and empty lines are skipped. A NUL
    // at the start of a line ends the file as invalid, while one after some text only cuts that
    // line, so x and z are both read. A line holds 9999 characters at most: 10005 give one name of
    // 9999 and one of 6. The texts with a NUL need their explicit length, or they would end at it.
    const struct {
        std::string bytes;
        std::vector<std::string> names;
        bool invalid;
    } cases[] = {
        {"a\nb\n", {"a", "b"}, false},
        {"a\r\nb\r\n", {"a", "b"}, false},
        {" \t a b \t\r\n\n   \n\r\nc", {"a b", "c"}, false},
        {std::string("a\n\0b\nc\n", 8), {"a"}, true},
        {std::string("x\0y\nz\n", 6), {"x", "z"}, false},
        {std::string(9999, 'n') + "\n", {std::string(9999, 'n')}, false},
        {std::string(10005, 'n'), {std::string(9999, 'n'), "nnnnnn"}, false},
        {"", {}, false},
    };
    for (const auto& c : cases) {
        EdgeListFileContents read = ReadEdgeListText(c.bytes);
        // The pointer difference is the index of the case, so a failure tells which row of the
        // table it was.
        EXPECT_EQ(read.names, c.names) << &c - cases;
        EXPECT_EQ(read.invalid, c.invalid) << &c - cases;
    }
    EXPECT_EQ(WriteEdgeListText({"a", "b"}), "a\nb\n") << "Linux text form";
}

TEST(EdgeListSort, NamesWithoutCaseAndOwnSettingsFlag) {
    // The sort state is shared and returned by reference, so it is saved here and put back at the
    // end for other tests.
    EdgeSortState saved = EdgeListSortState();
    CEdgeListObject plain("alpha", 0);
    CEdgeListObject own("Beta", 1);
    EdgeListSortState() = {1, true};
    // By bytes the capital B would come before a; only a comparison without case puts alpha first.
    EXPECT_LT(CompareEdges(&plain, &own), 0);
    EdgeListSortState() = {1, false};
    EXPECT_GT(CompareEdges(&plain, &own), 0);
    // The first click on "Modified" flips ascending: own settings first.
    EdgeListSortState() = {0, false};
    EXPECT_LT(CompareEdges(&own, &plain), 0);
    // A missing object compares as equal instead of being read.
    EXPECT_EQ(CompareEdges(nullptr, &own), 0);
    EdgeListSortState() = saved;
}

// A document with both contexts loaded and an import target that needs no window. The callbacks of
// the target keep the added names in added_, where the tests look for them.
class DistributionEdges : public JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        g_consoleGlobals.appType = kEditionJ5;  // distributions are the J5 console's
        // The tests reach into the two contexts of the document, so nothing below makes sense if
        // this load fails.
        ASSERT_TRUE(doc_.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
        // Looks through the names added so far, without case. A name repeated within one file, or
        // in a later file of the same import, therefore counts as listed.
        target_.isListed = [this](const CString& name) {
            for (const CString& listed : added_)
                if (listed.CmpNoCase(name) == 0) return TRUE;
            return FALSE;
        };
        target_.add = [this](const CString& name) {
            added_.push_back(name);
            return TRUE;
        };
    }
    // Writes the bytes exactly as given, so line ends and NULs reach the reader unchanged, and
    // returns the path.
    CString File(const std::string& name, const std::string& bytes) {
        std::string path = dir_.file(name);
        vxtest::write_file(path, bytes);
        return CStringU(path.c_str());
    }
    // Replaces the whole participant list. With no names the list stays null, which stores an
    // empty field.
    void SetParticipants(std::vector<std::string> names) {
        CStringArray array;
        for (const auto& name : names) array.Add(CStringU(name.c_str()));
        ml_list list = nullptr;
        if (!array.empty()) {
            ASSERT_TRUE(StringsArrayTo_Ml(array, &list));
        }
        ASSERT_TRUE(conf_set_ml_string_field_by_const(Sprd(), kParticipants, list, nullptr));
        // The local list is freed once the field is set; the tests read the names back from the
        // handle after this.
        Free_Ml(&list);
    }
    conf_handle* Sprd() { return doc_.m_sprd_context->GetHandle(); }

    CDistributionDoc doc_;
    std::vector<CString> added_;
    EdgeImportTarget target_;
};

// Import asks about a repeated name and an invalid one; Yes goes on, No
// ends that file only; an unreadable file is reported and skipped; a NUL
// line ends the file with its notice.
TEST_F(DistributionEdges, ImportAsksAboutRepeatedAndInvalidNames) {
    CString first = File("first.txt", "a\r\nb\r\nA\r\nc:d\r\ne\r\n");
    CString second = File("second.txt", "f\nb\ng\n");
    CString third = File("third.txt", std::string("h\n\0\ni\n", 6));
    // Answers are used up in the order they are queued, so they must follow the files as passed
    // below: first, missing, second, third.
    hook_.AnswerMessageBox(IDYES);  // the repeated A
    hook_.AnswerMessageBox(IDYES);  // c:d
    hook_.AnswerMessageBox(IDOK);   // the missing file
    hook_.AnswerMessageBox(IDNO);   // the repeated b ends second.txt
    ImportEdgeListFiles({first, CStringU(dir_.file("missing").c_str()), second, third}, target_,
                        nullptr);
    // The first file gives a, b and e, without the repeated A and the invalid c:d. The second
    // gives f and stops at b, so g is lost. The third gives h and stops at the NUL line, before i.
    EXPECT_EQ(added_, (std::vector<CString>{"a", "b", "e", "f", "h"}));
    std::vector<CString> shown = MessagesShown();
    // One more message than answers queued above: the last is the notice about the NUL line.
    ASSERT_EQ(shown.size(), 5u);
    // The message quotes the name as the file spells it, A, and not the listed a.
    EXPECT_TRUE(shown[0].StartsWith("Failed to add edge <A> to the distribution list."))
        << shown[0];
    EXPECT_TRUE(shown[0].EndsWith("\nContinue to import next edge?"));
    EXPECT_TRUE(shown[1].Contains("Edge name [c:d] is invalid (will not be added)")) << shown[1];
    EXPECT_TRUE(shown[2].StartsWith("Failed to open edges list <")) << shown[2];
    EXPECT_TRUE(shown[3].Contains("<b>")) << shown[3];
    EXPECT_TRUE(shown[4].Contains("is invalid as an imported file.")) << shown[4];
}

// Export writes the list's order in Linux text form, asks before replacing
// a file, and an import of it gives the same names back.
TEST_F(DistributionEdges, ExportThenImportKeepsTheNamesInOrder) {
    CStringArray names;
    // Neither sorted nor plain ASCII, so the file shows both that the order is kept and that the
    // text is written as UTF-8.
    for (const char* name : {"zeta", "Alpha", "m\u00fcnchen"}) names.Add(CString::FromUTF8(name));
    const std::string path = dir_.file("edges.txt");
    // No such file exists yet, so this export asks nothing.
    ASSERT_TRUE(ExportEdgeListFile(CStringU(path.c_str()), names, nullptr));
    EXPECT_EQ(vxtest::read_file(path), "zeta\nAlpha\nm\u00fcnchen\n");
    hook_.AnswerMessageBox(IDCANCEL);
    // The list is empty on purpose: had the file been opened for writing before the question, its
    // content would be gone and the check below would fail.
    EXPECT_FALSE(ExportEdgeListFile(CStringU(path.c_str()), CStringArray(), nullptr));
    EXPECT_TRUE(MessagesShown().back().Contains("Are you sure you want to overwrite"));
    EXPECT_EQ(vxtest::read_file(path), "zeta\nAlpha\nm\u00fcnchen\n") << "Cancel keeps the file";
    // added_ is still empty, so no name counts as repeated and the import asks nothing.
    ImportEdgeListFiles({CStringU(path.c_str())}, target_, nullptr);
    ASSERT_EQ(added_.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(added_[i], names[i]);
}

// A renamed participant moves to the end under its new name; a
// non-participant leaves the list as it was; an entry that differs only
// in case stays and nothing is added.
TEST_F(DistributionEdges, RenameMovesTheParticipant) {
    const struct {
        std::vector<std::string> before;
        const char* oldName;
        const char* newName;
        std::vector<std::string> after;
    } cases[] = {
        {{"a", "b", "c"}, "a", "x", {"b", "c", "x"}},
        {{"a", "b"}, "q", "x", {"a", "b"}},
        {{"Edge1", "b"}, "edge1", "x", {"Edge1", "b"}},
        {{}, "a", "x", {}},
    };
    for (const auto& c : cases) {
        // Each case sets its own list, so the outcome does not depend on the case before it.
        SetParticipants(c.before);
        // Also expected to succeed when the old name is not found and the list stays as it is.
        ASSERT_TRUE(ChangeMCParticipantList(Sprd(), c.oldName, c.newName));
        EXPECT_EQ(List(Sprd(), kParticipants), c.after) << c.oldName;
    }
}

// The defaults or every edge's own settings must give user, password and
// target directory.
TEST_F(DistributionEdges, CredentialsRule) {
    // The core handle holds the defaults that apply to an edge without its own settings.
    conf_handle* core = doc_.m_core_context->GetHandle();
    const int32_t user = 602, password = 603, target = 55;
    // The second argument is the number of edges. It lets the rule notice edges that have no
    // settings of their own.
    EXPECT_FALSE(DistributionCredentialsComplete(doc_, 1)) << "nothing defined";
    ASSERT_TRUE(conf_set_string_field_by_const(core, user, "op"));
    ASSERT_TRUE(conf_set_string_field_by_const(core, target, "/srv"));
    // No default password; the one own edge has one.
    ConfObjPosition at;
    // Only the password is set on this edge below; user and target directory come from the
    // defaults above.
    CConfHandleObject* own = doc_.AllocateNewSonFromCoreHandle("e1", &at);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(conf_set_string_field_by_const(own->GetHandle(), password, "pw"));
    EXPECT_TRUE(DistributionCredentialsComplete(doc_, 1)) << "the edge's own password";
    // With two edges and one set of own settings, the other edge depends on the defaults, which
    // still lack a password.
    EXPECT_FALSE(DistributionCredentialsComplete(doc_, 2)) << "a second edge has none";
    ASSERT_TRUE(conf_set_string_field_by_const(core, password, "pw"));
    EXPECT_TRUE(DistributionCredentialsComplete(doc_, 2));
    // An empty user counts as no user. It is cleared both in the defaults and in the edge, so
    // neither can supply one.
    ASSERT_TRUE(conf_set_string_field_by_const(core, user, ""));
    ASSERT_TRUE(conf_set_string_field_by_const(own->GetHandle(), user, ""));
    EXPECT_FALSE(DistributionCredentialsComplete(doc_, 1)) << "no user anywhere";
}

TEST(DistributionSheetPages, OrderAndHelpIdsByModeAndCenter) {
    using P = DistributionPage;
    // Turns the entries into pairs of page and help id, so a whole sheet can be compared at once.
    // The four flags keep the order of the test's name list: edge mode, Unix center, metabase,
    // trace.
    auto pages = [](bool edge, bool unixCenter, bool metabase, bool trace) {
        std::vector<std::pair<P, int>> out;
        for (const auto& entry : DistributionSheetPages({edge, unixCenter, metabase, trace}))
            out.emplace_back(entry.page, entry.helpId);
        return out;
    };
    using V = std::vector<std::pair<P, int>>;
    // One edge's sheet: it starts with the edge's own information and has no Multicast, Snapshot,
    // SecondExit or Purge page.
    EXPECT_EQ(pages(true, false, true, false), (V{{P::EdgeInformation, 48},
                                                  {P::EdgeGeneral, 41},
                                                  {P::Files, 46},
                                                  {P::Metabase, 76},
                                                  {P::Rollback, 50},
                                                  {P::Unicast, 43},
                                                  {P::Transfer, 10},
                                                  {P::Permission, 47},
                                                  {P::Execution, 44},
                                                  {P::FirstExit, 13},
                                                  {P::Advanced, 16}}));
    V edgeUnix = pages(true, true, false, true);
    // Without the metabase an empty page takes its place under the same help id, so the pages
    // after it keep their positions.
    EXPECT_EQ(edgeUnix[3], (std::pair<P, int>{P::Empty, 76}));
    // A Unix center swaps the permission page for another type at the same position and with the
    // same help id.
    EXPECT_EQ(edgeUnix[7], (std::pair<P, int>{P::PermissionUx, 47}));
    // Trace closes the sheet when it is asked for. Its help id depends on the mode: 40 for one
    // edge, 49 for the distribution.
    EXPECT_EQ(edgeUnix.back(), (std::pair<P, int>{P::Trace, 40}));
    EXPECT_EQ(pages(false, false, true, true), (V{{P::General, 40},
                                                  {P::EdgeGeneral, 41},
                                                  {P::Files, 46},
                                                  {P::Metabase, 76},
                                                  {P::Rollback, 50},
                                                  {P::Unicast, 43},
                                                  {P::Transfer, 10},
                                                  {P::Multicast, 42},
                                                  {P::Snapshot, 45},
                                                  {P::Permission, 47},
                                                  {P::Execution, 44},
                                                  {P::FirstExit, 13},
                                                  {P::SecondExit, 13},
                                                  {P::Purge, 18},
                                                  {P::Advanced, 16},
                                                  {P::Trace, 49}}));
    V coreUnix = pages(false, true, true, false);
    EXPECT_EQ(coreUnix[9], (std::pair<P, int>{P::PermissionUx, 47}));
    // Links comes right after the permission page here; the distribution sheet of a center that is
    // not Unix has none.
    EXPECT_EQ(coreUnix[10], (std::pair<P, int>{P::Links, 15}));
    // The fifteen pages of the list above without Trace, plus Links.
    EXPECT_EQ(coreUnix.size(), 16u);
}

}  // namespace
