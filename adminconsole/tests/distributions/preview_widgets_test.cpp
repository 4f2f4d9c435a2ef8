// The preview dialog and its trees on the screen: Confirm waits for both
// lists, the legend's colours, the partner toggle, Reset, Cancel leaving
// the files as fetched, and a save that fails keeping the dialog open.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "distributions/multicast_preview_dlg.h"
#include "distributions/preview_calls.h"
#include "distributions/preview_dialog.h"
#include "distributions/preview_distribution_dlg.h"
#include "gui_test.h"
#include "nodelink.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::GuiTest;

// Reads the bytes unchanged, so comparisons cover line feeds too; a missing file gives "".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts two small lists on disk for a test, hands their paths to the dialog and later compares the
// files with what was written. The distribution and multicast fixtures below build on it.
class PreviewDialogTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_consoleGlobals.appType = kEditionJ5;  // the distributions' edition: "edge" stays
        dir_ = std::filesystem::temp_directory_path() /
               ("preview_dialog_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        source_ = Write("source", kSource);
        target_ = Write("target", kTarget);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        InitConsoleGlobals();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Takes source_ and target_ as they stand at the call, so a test with other lists writes them
    // first.
    void Prepare(CPreviewDialog& dialog) {
        dialog.SetData("77", "/src", "/dst", CString::FromUTF8(source_),
                       CString::FromUTF8(target_));
    }
    // What the item menu and its Ignore/Undo entry do.
    static void Toggle(CMyPreview* tree, const std::string& path) {
        // Marks the tree as edited and picks the item that OnToggle switches. When the assertion
        // fails it leaves this helper alone, not the test.
        ASSERT_TRUE(tree->PrepareItemMenu(tree->FindPathName(path))) << path;
        tree->OnToggle();
    }

    // 105 bytes in 2 files: the directory line adds none.
    static constexpr const char* kSource = "T F 100 new/a.txt\nT D 0 new\nT F 5 keep.txt\n";
    // Has 7 bytes of pre-deletion more than the source. The source lacks old, so a toggle of it
    // finds no partner there.
    static constexpr const char* kTarget =
        "B F 7 old/x\nB D 0 old\nT F 100 new/a.txt\nT D 0 new\nT F 5 keep.txt\n";
    std::filesystem::path dir_;
    std::string source_;
    std::string target_;
};

TEST_F(PreviewDialogTest, ConfirmWaitsForBothLists) {
    ui::ModalHook hook;
    // The hook runs this in place of the modal loop, so loading and refreshing the controls are
    // called by hand.
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDialog&>(base);
        dialog.UpdateDialogControls();
        EXPECT_FALSE(dialog.GetDlgItem(IDC_PREVIEW_CONFIRM)->IsEnabled());
        // SendCommand reaches the handler past the disabled button, so the handler itself has to
        // refuse while the lists are not loaded.
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);  // not loaded: nothing happens
        EXPECT_FALSE(dialog.IsEnded());
        dialog.LoadTrees();
        dialog.UpdateDialogControls();
        EXPECT_TRUE(dialog.GetDlgItem(IDC_PREVIEW_CONFIRM)->IsEnabled());
        EXPECT_EQ(dialog.GetDlgItem(IDC_PREVIEW_SOURCE_LABEL)->GetLabel(),
                  "Source : 105 bytes (2 files)");
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);
        return 0;
    });
    CPreviewDialog dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Nothing was edited: the lists stay byte for byte.
    EXPECT_EQ(ReadFile(source_), kSource);
    EXPECT_EQ(ReadFile(target_), kTarget);
}

TEST_F(PreviewDialogTest, OnTheScreenTheLegendHasItsColours) {
    CPreviewDialog dialog;
    Prepare(dialog);
    // Set up before DoModal, which blocks: the action runs once the window is found and has to end
    // the dialog, or DoModal would not return.
    ui::testing::WhenShown([] { return ui::testing::FindTopLevel("Preview"); },
                           [&](wxWindow*) {
                               // Here the dialog loads its trees by itself while events run.
                               ui::testing::RunUntil([&] { return dialog.IsLoaded() != FALSE; });
                               dialog.GetSourceTree()->ExpandAll();
                               dialog.GetTargetTree()->ExpandAll();
                               ui::testing::SaveScreenshot(&dialog, "preview_dialog");
                               dialog.EndDialog(IDCANCEL);
                           });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const struct {
        int id;
        wxColour background;
    } legend[] = {
        {IDC_LEGEND_IGNORE, wxColour(0, 255, 255)},
        {IDC_LEGEND_TRANSFER, wxColour(0, 255, 0)},
        {IDC_LEGEND_REPLACE, wxColour(150, 255, 0)},
        {IDC_LEGEND_PERMISSIONS, wxColour(0, 0, 255)},
        {IDC_LEGEND_PRE_DELETION, wxColour(255, 255, 0)},
        {IDC_LEGEND_POST_DELETION, wxColour(255, 0, 0)},
    };
    for (const auto& box : legend) {
        EXPECT_EQ(dialog.GetDlgItem(box.id)->GetBackgroundColour(), box.background) << box.id;
    }
}

TEST_F(PreviewDialogTest, PartnerFollowsAndConfirmSavesBothLists) {
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDialog&>(base);
        dialog.LoadTrees();
        EXPECT_TRUE(dialog.IsLoaded());
        // The target's pre-deletion ignored: the source has no "old", so
        // only the target changes; a transfer ignored in the source stays
        // in the source until it is restored.
        Toggle(dialog.GetTargetTree(), "old/x");
        Toggle(dialog.GetSourceTree(), "new");
        EXPECT_FALSE(
            dialog.GetTargetTree()->GetItemIgnore(dialog.GetTargetTree()->FindPathName("new")));
        // Ignoring the directory takes a.txt with it: 105 less 100.
        EXPECT_EQ(dialog.GetSourceTotals(), "Source : 5 bytes (1 files)");
        Toggle(dialog.GetSourceTree(), "new");  // restored: the target's "new" follows
        EXPECT_FALSE(
            dialog.GetTargetTree()->GetItemIgnore(dialog.GetTargetTree()->FindPathName("new")));
        // Ignoring a transfer is not passed on, so keep.txt stays in the target's file below.
        Toggle(dialog.GetSourceTree(), "keep.txt");
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);
        return 0;
    });
    CPreviewDialog dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(ReadFile(source_), "T F 100 new/a.txt\nT D 0 new\n");
    EXPECT_EQ(ReadFile(target_), "T F 100 new/a.txt\nT D 0 new\nT F 5 keep.txt\n");
}

TEST_F(PreviewDialogTest, APreDeletionIgnoredInTheSourceIsIgnoredInTheTarget) {
    const std::string both = "B F 7 old/x\nB D 0 old\nT F 1 y\n";
    source_ = Write("source", both);
    target_ = Write("target", both);
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDialog&>(base);
        dialog.LoadTrees();
        // old/x climbs to old and the partner gets that path, so both lists lose the directory and
        // the file.
        Toggle(dialog.GetSourceTree(), "old/x");
        EXPECT_TRUE(
            dialog.GetTargetTree()->GetItemIgnore(dialog.GetTargetTree()->FindPathName("old")));
        EXPECT_EQ(dialog.GetTargetTotals(), "Target : 1 bytes (1 files)");
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);
        return 0;
    });
    CPreviewDialog dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The partner was never menu-opened, yet its file follows.
    EXPECT_EQ(ReadFile(source_), "T F 1 y\n");
    EXPECT_EQ(ReadFile(target_), "T F 1 y\n");
}

TEST_F(PreviewDialogTest, CancelAndResetLeaveTheFilesAsFetched) {
    ui::ModalHook hook;
    hook.AnswerMessageBox(IDYES);  // Reset's question
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDialog&>(base);
        dialog.LoadTrees();
        Toggle(dialog.GetSourceTree(), "keep.txt");
        Toggle(dialog.GetTargetTree(), "old");
        // Reset asks first and is answered from the queue above. It empties the trees and leaves
        // them unloaded, so LoadTrees has to run again before an item can be found.
        dialog.SendCommand(IDC_PREVIEW_RESET);
        EXPECT_FALSE(dialog.IsLoaded());
        EXPECT_EQ(dialog.GetSourceTotals(), "Source : 0 bytes (0 files)");
        dialog.LoadTrees();
        EXPECT_FALSE(dialog.GetSourceTree()->IsEdited());
        EXPECT_FALSE(dialog.GetSourceTree()->GetItemIgnore(
            dialog.GetSourceTree()->FindPathName("keep.txt")));
        EXPECT_EQ(dialog.GetSourceTotals(), "Source : 105 bytes (2 files)");
        // Gives Cancel an edit to throw away. It does so without asking, as the single message
        // counted below is Reset's question.
        Toggle(dialog.GetSourceTree(), "keep.txt");
        dialog.SendCommand(IDC_PREVIEW_CANCEL);
        return 0;
    });
    CPreviewDialog dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_EQ(hook.messagesShown()[0].text, "Reset will discard your changes\n          Continue?");
    EXPECT_EQ(ReadFile(source_), kSource);
    EXPECT_EQ(ReadFile(target_), kTarget);
}

TEST_F(PreviewDialogTest, AFailedSaveKeepsTheDialogOpenAndTheListWhole) {
    // The save goes through target_ + ".temp"; a directory in that place makes it fail.
    std::filesystem::create_directory(target_ + ".temp");
    ui::ModalHook hook;
    bool stayed = false;
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDialog&>(base);
        dialog.LoadTrees();
        Toggle(dialog.GetTargetTree(), "keep.txt");
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);
        // Noted here because the Cancel that follows ends the dialog in either case.
        stayed = !dialog.IsEnded();
        dialog.SendCommand(IDC_PREVIEW_CANCEL);
        return 0;
    });
    CPreviewDialog dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_NE(hook.messagesShown()[0].text.Find("Failed to save in preview format."), wxNOT_FOUND);
    EXPECT_EQ(ReadFile(target_), kTarget);
}

TEST_F(PreviewDialogTest, AListThatCannotBeReadClosesTheDialog) {
    target_ = Write("target", "T Q 1 bad\n");
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        // The source list is fine; the target's type Q fails the load, and LoadTrees itself ends
        // the dialog: DoModal gives IDCANCEL though this callback sends no command and returns 0.
        static_cast<CPreviewDialog&>(base).LoadTrees();
        return 0;
    });
    CPreviewDialog dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_TRUE(hook.messagesShown()[0].text.StartsWith("Mismatch file type in preview file ["));
}

// The center as the distribution dialogs see it: per job id the lists it
// hands out, what it was sent, and which calls fail.
class FakeCenter {
  public:
    // Installs functions that hold this object's address, so the object must stay where it is
    // until its destructor puts the former calls back. Dialogs have to run within that time.
    explicit FakeCenter(std::filesystem::path dir) : dir_(std::move(dir)) {
        PreviewListCalls calls;
        calls.lists = [this](nodelink_session*, const char* jobId, char* source, char* target) {
            const auto lists = lists_.find(jobId);
            // A job id without lists is answered with 0, the failure, and no file is handed out.
            if (lists == lists_.end()) return 0;
            Hand(std::string(jobId) + ".src", lists->second.first, source);
            Hand(std::string(jobId) + ".dst", lists->second.second, target);
            return 1;
        };
        calls.confirm = [this](nodelink_session*, const char* jobId, const char* source,
                               const char* target, int confirm) {
            // The files are read at once, since the caller may delete them after the call, and the
            // attempt is noted before failUpload is looked at: a refused upload is in sent too.
            sent.push_back({jobId, ReadFile(source) + "|" + ReadFile(target), confirm});
            return failUpload.count(jobId) ? 0 : 1;
        };
        calls.multicastList = [this](nodelink_session*, const char* jobId, char* file) {
            if (multicast.empty()) return 0;
            Hand(std::string(jobId) + ".mc", multicast, file);
            return 1;
        };
        calls.multicastConfirm = [this](nodelink_session*, const char* jobId, const char* file,
                                        int confirm) {
            // A null file is a confirmation without a list; it is noted as "(none)" to tell it
            // from an empty list.
            sent.push_back({jobId, file != nullptr ? ReadFile(file) : "(none)", confirm});
            return 1;
        };
        previous_ = SetPreviewListCalls(calls);
    }
    ~FakeCenter() { SetPreviewListCalls(std::move(previous_)); }
    void AddEdge(const std::string& jobId, const std::string& source, const std::string& target) {
        lists_[jobId] = {source, target};
    }
    // One call as the center got it. lists is the source text, a bar and the target text, or else
    // the multicast list; confirm is 0 for a mere upload and 1 when the job may go on.
    struct Sent {
        std::string jobId;
        std::string lists;
        int confirm;
        bool operator==(const Sent&) const = default;
    };
    std::vector<Sent> sent;
    // Paths given out, so that a test can check afterwards that the dialogs deleted them.
    std::vector<std::string> handed;
    std::set<std::string> failUpload;
    // Empty means that the request for the multicast list fails.
    std::string multicast;

  private:
    // Writes the list to a file and puts its path in out, which must have room for
    // NODELINK_FILE_NAME_SIZE bytes.
    void Hand(const std::string& name, const std::string& text, char* out) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        std::strncpy(out, path.c_str(), NODELINK_FILE_NAME_SIZE - 1);
        handed.push_back(path);
    }
    std::filesystem::path dir_;
    std::map<std::string, std::pair<std::string, std::string>> lists_;
    PreviewListCalls previous_;
};

// googletest uses it to print the entries when a comparison of sent fails.
std::ostream& operator<<(std::ostream& out, const FakeCenter::Sent& sent) {
    return out << sent.jobId << " [" << sent.lists << "] " << sent.confirm;
}

class DistributionPreviewTest : public PreviewDialogTest {
  protected:
    void SetUp() override {
        // Comes first because the center writes into dir_, which the base class makes.
        PreviewDialogTest::SetUp();
        center_ = std::make_unique<FakeCenter>(dir_);
        record_.m_jobId = "900";
        record_.m_source = "/src";
        // The names are out of order and the ids match them by position: gamma 903, alpha 901,
        // beta 902. The dialog sorts its rows, so an id looked up by row number in record_ would
        // belong to another edge.
        for (const char* name : {"gamma", "alpha", "beta"}) record_.m_edges.push_back(name);
        for (const char* id : {"903", "901", "902"}) record_.m_edgeJobIds.push_back(id);
        for (const char* dir : {"/g", "/a", "/b"}) record_.m_targetDirectories.push_back(dir);
        for (const char* id : {"901", "902", "903"}) center_->AddEdge(id, kSource, kTarget);
    }
    void TearDown() override {
        // Puts the former list calls back before the base class removes the directory that the
        // center's files are in.
        center_.reset();
        PreviewDialogTest::TearDown();
    }
    // Passes the father's id and no file names: the dialog fetches the lists per edge through the
    // calls.
    void Prepare(CPreviewDistributionDlg& dialog) {
        dialog.SetData("900", "/src", CString(), CString(), CString(), &record_);
    }
    bool AllHandedFilesGone() const {
        for (const std::string& path : center_->handed) {
            if (std::filesystem::exists(path)) return false;
        }
        return true;
    }
    std::unique_ptr<FakeCenter> center_;
    CQueryDoc record_;
};

TEST_F(DistributionPreviewTest, EditedEdgesAreUploadedThenTheDistributionConfirmedOnce) {
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_DISTRIBUTION_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDistributionDlg&>(base);
        wxListCtrl* edges = dialog.GetEdgeList();
        EXPECT_EQ(edges->GetItemCount(), 3);
        // Sorted by name: the rows are alpha, beta, gamma, whatever the order in record_.
        EXPECT_EQ(edges->GetItemText(0), "alpha");
        dialog.LoadTrees();  // alpha, shown first
        Toggle(dialog.GetSourceTree(), "keep.txt");
        dialog.ShowEdge(1);  // beta: shown, not edited
        dialog.LoadTrees();
        dialog.ShowEdge(0);  // alpha again: its edit is still there, nothing reloads
        EXPECT_TRUE(dialog.GetSourceTree()->GetItemIgnore(
            dialog.GetSourceTree()->FindPathName("keep.txt")));
        EXPECT_EQ(dialog.GetSourceTotals(), "Source : 100 bytes (1 files)");
        dialog.SendCommand(IDOK);
        return 0;
    });
    CPreviewDistributionDlg dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // alpha is the one upload, with both of its lists though just the source changed. beta was
    // shown but not edited and gamma was not shown, so neither is sent; the single confirmation
    // follows last.
    EXPECT_EQ(center_->sent,
              (std::vector<FakeCenter::Sent>{
                  {"901", std::string("T F 100 new/a.txt\nT D 0 new\n|") + kTarget, 0},
                  {"900", "(none)", 1}}));
    EXPECT_TRUE(AllHandedFilesGone());
}

TEST_F(DistributionPreviewTest, AFailedUploadAsksBeforeConfirming) {
    center_->failUpload.insert("902");
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        // The center lives through both rounds and would keep the first round's calls.
        center_->sent.clear();
        ui::ModalHook hook;
        hook.AnswerMessageBox(IDOK);    // the failed upload
        hook.AnswerMessageBox(answer);  // confirm anyway?
        hook.AnswerDialog(IDD_DISTRIBUTION_PREVIEW, [&](ui::Dialog& base) {
            auto& dialog = static_cast<CPreviewDistributionDlg&>(base);
            dialog.ShowEdge(1);  // beta
            dialog.LoadTrees();
            Toggle(dialog.GetTargetTree(), "old");
            dialog.SendCommand(IDOK);
            return 0;
        });
        CPreviewDistributionDlg dialog;
        Prepare(dialog);
        EXPECT_EQ(dialog.DoModal(), answer == IDYES ? IDOK : IDCANCEL);
        const std::vector<CString> texts = [&] {
            std::vector<CString> out;
            for (const auto& message : hook.messagesShown()) out.push_back(message.text);
            return out;
        }();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], "Failed to confirm preview on edge [beta]");
        EXPECT_TRUE(texts[1].Contains("beta"));
        // The second button is No, so Enter alone does not confirm.
        EXPECT_NE(hook.messagesShown()[1].type & MB_DEFBUTTON2, 0u);
        ASSERT_FALSE(center_->sent.empty());
        // The refused upload is noted too: after No it is the last entry, after Yes the father's
        // confirmation is.
        EXPECT_EQ(center_->sent.back().jobId, answer == IDYES ? "900" : "902");
        EXPECT_TRUE(AllHandedFilesGone());
    }
}

TEST_F(DistributionPreviewTest, EdgesWithoutListsAreNamedAndCountsMustAgree) {
    // The old center has to go first. make_unique would run before the old one is destroyed, so
    // the new one would save the old one's calls, and the old destructor would then put the former
    // calls back over the new ones.
    center_.reset();
    center_ = std::make_unique<FakeCenter>(dir_);
    center_->AddEdge("901", kSource, kTarget);
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_DISTRIBUTION_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDistributionDlg&>(base);
        EXPECT_EQ(dialog.GetEdgeList()->GetItemCount(), 1);
        dialog.SendCommand(IDCANCEL);
        return 0;
    });
    CPreviewDistributionDlg dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    // Named in the order of record_, not sorted.
    EXPECT_TRUE(hook.messagesShown()[0].text.Contains("gamma\nbeta"));
    EXPECT_TRUE(center_->sent.empty());
    EXPECT_TRUE(AllHandedFilesGone());

    // Three edges against two job ids: the pairing by position no longer holds, so the dialog
    // reports it, lists no edge and leaves the father's confirmation possible.
    record_.m_edgeJobIds.pop_back();
    ui::ModalHook second;
    second.AnswerDialog(IDD_DISTRIBUTION_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDistributionDlg&>(base);
        EXPECT_EQ(dialog.GetEdgeList()->GetItemCount(), 0);
        dialog.SendCommand(IDOK);  // still confirms the distribution
        return 0;
    });
    CPreviewDistributionDlg mismatched;
    Prepare(mismatched);
    EXPECT_EQ(mismatched.DoModal(), IDOK);
    ASSERT_EQ(second.messagesShown().size(), 1u);
    EXPECT_EQ(second.messagesShown()[0].text, "Configuration Error.");
    EXPECT_EQ(center_->sent, (std::vector<FakeCenter::Sent>{{"900", "(none)", 1}}));
}

TEST_F(DistributionPreviewTest, ADialogEndedOtherwiseLeavesNoListBehind) {
    center_->multicast = "1 0 /src/x\n";
    ui::ModalHook hook;
    // Neither Confirm nor Cancel: the window just goes.
    hook.AnswerDialog(IDD_DISTRIBUTION_PREVIEW, [](ui::Dialog&) { return IDCANCEL; });
    hook.AnswerDialog(IDD_MULTICAST_PREVIEW, [](ui::Dialog&) { return IDCANCEL; });
    {
        // The scope ends both dialogs, destructors included, before the files are checked.
        CPreviewDistributionDlg dialog;
        Prepare(dialog);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        CMulticastPreviewDlg multicast;
        multicast.SetData("900", "/src", &record_);
        EXPECT_EQ(multicast.DoModal(), IDCANCEL);
    }
    // Two lists for each of three edges and one multicast list: the edges' lists are fetched
    // without an edge being picked, not one edge at a time as it is shown.
    EXPECT_EQ(center_->handed.size(), 7u);
    EXPECT_TRUE(AllHandedFilesGone());
    EXPECT_TRUE(center_->sent.empty());
}

// Adds nothing to the fixture; it gives the multicast tests a group name of their own.
class MulticastPreviewTest : public DistributionPreviewTest {};

TEST_F(MulticastPreviewTest, ExcludedEdgesAndIgnoredFilesLeaveTheConfirmedList) {
    // Brings the edges to 13, so that index 12 in the list below is the last valid one.
    for (int n = 3; n < 13; ++n) record_.m_edges.push_back(CString::Format("e%d", n));
    for (int n = 3; n < 13; ++n) record_.m_targetDirectories.push_back(CString::Format("/t%d", n));
    center_->multicast = "2 0 3 /src/a/f.txt\n2 12 7 /src/b.txt\n1 1 /other/c.txt\n";
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_MULTICAST_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CMulticastPreviewDlg&>(base);
        wxListCtrl* files = dialog.GetSourceList();
        wxListCtrl* edges = dialog.GetEdgesList();
        EXPECT_EQ(files->GetItemText(0), "/other/c.txt");  // not under the source: shown whole
        EXPECT_EQ(files->GetItemText(1), "a/f.txt");
        EXPECT_EQ(files->GetItemText(2), "b.txt");
        files->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.ShowEdges();
        EXPECT_EQ(edges->GetItemCount(), 2);
        // Indexes count in the order of record_, not by name: 0 is gamma, and 3 is e3 with /t3.
        EXPECT_EQ(edges->GetItemText(0), "gamma");
        EXPECT_EQ(edges->GetItemText(1, 1), "/t3");
        edges->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.ToggleEdges();  // edge 3 of a/f.txt excluded
        EXPECT_TRUE(dialog.IsModified());
        files->SetItemState(1, 0, wxLIST_STATE_SELECTED);
        files->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.ShowEdges();
        // The line of b.txt reads 12 then 7, and the rows keep that order.
        EXPECT_EQ(edges->GetItemText(0), "e12");
        dialog.SelectAllEdges();
        dialog.ToggleEdges();  // every edge of b.txt excluded: its line goes
        dialog.SendCommand(IDOK);
        return 0;
    });
    CMulticastPreviewDlg dialog;
    dialog.SetData("900", "/src", &record_);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // f.txt has one edge left, as many as c.txt, so the two keep their row order. The path is
    // written in full though the row shows a/f.txt.
    EXPECT_EQ(center_->sent,
              (std::vector<FakeCenter::Sent>{{"900", "1 1 /other/c.txt\n1 0 /src/a/f.txt\n", 1}}));
    EXPECT_TRUE(AllHandedFilesGone());
}

TEST_F(MulticastPreviewTest, WithoutEditsAPlainConfirmationAndAResetKeepsTheEditsNoted) {
    center_->multicast = "1 0 /src/x\n1 5 /src/y\n";
    ui::ModalHook hook;
    hook.AnswerMessageBox(IDIGNORE);  // the index outside the edges
    hook.AnswerMessageBox(IDYES);     // Reset
    hook.AnswerDialog(IDD_MULTICAST_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CMulticastPreviewDlg&>(base);
        wxListCtrl* files = dialog.GetSourceList();
        // The dialog opens with row 0 selected, so that is undone before row 1 is chosen.
        files->SetItemState(0, 0, wxLIST_STATE_SELECTED);
        files->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.ShowEdges();  // edge 5 of three: the assertion, no row
        EXPECT_EQ(dialog.GetEdgesList()->GetItemCount(), 0);
        dialog.ToggleFiles();
        EXPECT_EQ(dialog.FileOfRow(1)->ignored, 1);
        dialog.OnReset();
        // Reset brings back the list as fetched but does not clear the modified mark, so Confirm
        // sends a list and not a plain confirmation.
        EXPECT_EQ(dialog.FileOfRow(1)->ignored, 0);
        EXPECT_TRUE(dialog.IsModified());
        dialog.SendCommand(IDOK);
        return 0;
    });
    CMulticastPreviewDlg dialog;
    dialog.SetData("900", "/src", &record_);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_GE(hook.messagesShown().size(), 1u);
    EXPECT_TRUE(
        hook.messagesShown()[0].text.Contains("Reason : edge index overflow distribution list."));
    // The reset left the edits noted: the list as fetched is sent.
    EXPECT_EQ(center_->sent,
              (std::vector<FakeCenter::Sent>{{"900", "1 0 /src/x\n1 5 /src/y\n", 1}}));

    center_->sent.clear();
    ui::ModalHook plain;
    plain.AnswerDialog(IDD_MULTICAST_PREVIEW, [&](ui::Dialog& base) {
        // Confirmed without an edit, so the center is sent no file.
        base.SendCommand(IDOK);
        return 0;
    });
    CMulticastPreviewDlg unedited;
    unedited.SetData("900", "/src", &record_);
    EXPECT_EQ(unedited.DoModal(), IDOK);
    EXPECT_EQ(center_->sent, (std::vector<FakeCenter::Sent>{{"900", "(none)", 1}}));
    EXPECT_TRUE(AllHandedFilesGone());
}

TEST_F(MulticastPreviewTest, OnTheScreenCtrlASelectsEveryEdge) {
    center_->multicast = "3 0 1 2 /src/a/f.txt\n1 1 /src/b\n";
    CMulticastPreviewDlg dialog;
    dialog.SetData("900", "/src", &record_);
    // A -1 at the end would show that the action did not run.
    long selected = -1;
    ui::testing::WhenShown(
        [] { return ui::testing::FindTopLevel("Multicast Preview"); },
        [&](wxWindow*) {
            dialog.GetEdgesList()->SetFocus();
            // Keys go to the focused window, so the focus is waited for; the selection is polled
            // too, as the key is handled in the event loop.
            ui::testing::RunUntil([&] { return dialog.GetEdgesList()->HasFocus(); }, 5);
            ui::testing::PressKey('A', wxMOD_CONTROL);
            ui::testing::RunUntil(
                [&] { return dialog.GetEdgesList()->GetSelectedItemCount() == 3; }, 5);
            selected = dialog.GetEdgesList()->GetSelectedItemCount();
            ui::testing::SaveScreenshot(&dialog, "multicast_preview_dialog");
            dialog.SendCommand(IDCANCEL);
        });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(selected, 3);
    EXPECT_TRUE(center_->sent.empty());
    EXPECT_TRUE(AllHandedFilesGone());
}

TEST_F(DistributionPreviewTest, OnTheScreenEachEdgeShowsItsOwnTrees) {
    CPreviewDistributionDlg dialog;
    Prepare(dialog);
    ui::testing::WhenShown([] { return ui::testing::FindTopLevel("Distribution Preview"); },
                           [&](wxWindow*) {
                               // No edge is picked here: the dialog shows its first row, alpha,
                               // and loads the trees while events run.
                               ui::testing::RunUntil([&] { return dialog.IsLoaded() != FALSE; });
                               dialog.GetSourceTree()->ExpandAll();
                               dialog.GetTargetTree()->ExpandAll();
                               ui::testing::SaveScreenshot(&dialog, "distribution_preview_dialog");
                               dialog.SendCommand(IDCANCEL);
                           });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(center_->sent.empty());
    EXPECT_TRUE(AllHandedFilesGone());
}

}  // namespace
