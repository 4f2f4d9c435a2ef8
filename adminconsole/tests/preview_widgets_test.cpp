// The preview dialog and its trees on the screen: Confirm waits for both
// lists, the legend's colours, the partner toggle, Reset, Cancel leaving
// the files as fetched, and a save that fails keeping the dialog open.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gui_test.h"
#include "shell/preview_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::GuiTest;

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, so a lost list shows up as a mismatch with the expected text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own directory holding a source and a target list, and the helpers to point a
// dialog at them and edit its trees.
class PreviewDialogTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The process id and the test name keep test processes running side by side out of each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("preview_dialog_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        source_ = Write("source", kSource);
        target_ = Write("target", kTarget);
    }
    // Removes everything below the directory, including the ".temp" directory that the failed save
    // test puts there.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Replaces a file that already exists, so a test can swap in its own list. The temporary
    // stream is destroyed at the end of its statement, so the text is on disk before the path is
    // returned.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Hands over the paths as they are now, so a test that rewrites source_ or target_ does so
    // before calling this.
    void Prepare(CPreviewDialog& dialog) {
        dialog.SetData("77", "/src", "/dst", CString::FromUTF8(source_),
                       CString::FromUTF8(target_));
    }
    // What the item menu and its Ignore/Undo entry do.
    static void Toggle(CMyPreview* tree, const std::string& path) {
        // OnToggle takes no item, so the menu has to be prepared for one first. A failed assertion
        // returns from this helper only: the toggle is skipped and the calling test runs on.
        ASSERT_TRUE(tree->PrepareItemMenu(tree->FindPathName(path))) << path;
        tree->OnToggle();
    }

    // Each line holds a letter, F or D for file or folder, a size and a path. The F lines give the
    // totals the tests expect: 100 + 5 = 105 bytes in 2 files, with the folder "new" not counted.
    static constexpr const char* kSource = "T F 100 new/a.txt\nT D 0 new\nT F 5 keep.txt\n";
    // The source's three lines preceded by a deletion, "old" and its file, that the source does
    // not have.
    static constexpr const char* kTarget =
        "B F 7 old/x\nB D 0 old\nT F 100 new/a.txt\nT D 0 new\nT F 5 keep.txt\n";
    std::filesystem::path dir_;
    std::string source_;
    std::string target_;
};

TEST_F(PreviewDialogTest, ConfirmWaitsForBothLists) {
    // The answer is registered before DoModal, which hands the dialog to the lambda.
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDialog&>(base);
        dialog.UpdateDialogControls();
        EXPECT_FALSE(dialog.GetDlgItem(IDC_PREVIEW_CONFIRM)->IsEnabled());
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);  // not loaded: nothing happens
        EXPECT_FALSE(dialog.IsEnded());
        dialog.LoadTrees();
        dialog.UpdateDialogControls();
        EXPECT_TRUE(dialog.GetDlgItem(IDC_PREVIEW_CONFIRM)->IsEnabled());
        EXPECT_EQ(dialog.GetDlgItem(IDC_PREVIEW_SOURCE_LABEL)->GetLabel(),
                  "Source : 105 bytes (2 files)");
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);
        // The handler's 0 is not what DoModal is expected to return: the IDOK below comes from the
        // Confirm command.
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
    // Set up before DoModal, which does not return until the dialog ends. No ModalHook is used
    // here, so the dialog really appears.
    ui::testing::WhenShown([] { return ui::testing::FindTopLevel("Preview"); },
                           [&](wxWindow*) {
                               // Nothing here calls LoadTrees: the shown dialog has to load its
                               // lists by itself, and the test waits for that.
                               ui::testing::RunUntil([&] { return dialog.IsLoaded() != FALSE; });
                               dialog.GetSourceTree()->ExpandAll();
                               dialog.GetTargetTree()->ExpandAll();
                               ui::testing::SaveScreenshot(&dialog, "preview_dialog");
                               // Without this DoModal would keep waiting.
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
    // The dialog is a local object, so its controls can still be read after DoModal has returned.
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
        // Ignoring the folder "new" takes its file along: 105 - 100 leaves 5 bytes in 1 file.
        EXPECT_EQ(dialog.GetSourceTotals(), "Source : 5 bytes (1 files)");
        Toggle(dialog.GetSourceTree(), "new");  // restored: the target's "new" follows
        EXPECT_FALSE(
            dialog.GetTargetTree()->GetItemIgnore(dialog.GetTargetTree()->FindPathName("new")));
        Toggle(dialog.GetSourceTree(), "keep.txt");
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);
        return 0;
    });
    CPreviewDialog dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Only keep.txt is missing, as "new" was toggled twice.
    EXPECT_EQ(ReadFile(source_), "T F 100 new/a.txt\nT D 0 new\n");
    // Both B lines are gone although only old/x was toggled: the folder went with its only file.
    // keep.txt stays, since a transfer ignored in the source does not carry over.
    EXPECT_EQ(ReadFile(target_), "T F 100 new/a.txt\nT D 0 new\nT F 5 keep.txt\n");
}

TEST_F(PreviewDialogTest, APreDeletionIgnoredInTheSourceIsIgnoredInTheTarget) {
    // The deletion stands in both lists, so the toggled item has a partner in the other tree.
    const std::string both = "B F 7 old/x\nB D 0 old\nT F 1 y\n";
    source_ = Write("source", both);
    target_ = Write("target", both);
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDialog&>(base);
        dialog.LoadTrees();
        Toggle(dialog.GetSourceTree(), "old/x");
        // The file is toggled in the source and the folder is checked in the target, so the mark
        // must both cross over and reach the parent.
        EXPECT_TRUE(
            dialog.GetTargetTree()->GetItemIgnore(dialog.GetTargetTree()->FindPathName("old")));
        // The 7 bytes of old/x no longer count, which leaves the 1 byte of y.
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
        dialog.SendCommand(IDC_PREVIEW_RESET);
        // Reset empties the trees, so the totals are zero until LoadTrees reads the files again.
        EXPECT_FALSE(dialog.IsLoaded());
        EXPECT_EQ(dialog.GetSourceTotals(), "Source : 0 bytes (0 files)");
        dialog.LoadTrees();
        EXPECT_FALSE(dialog.GetSourceTree()->IsEdited());
        EXPECT_FALSE(dialog.GetSourceTree()->GetItemIgnore(
            dialog.GetSourceTree()->FindPathName("keep.txt")));
        EXPECT_EQ(dialog.GetSourceTotals(), "Source : 105 bytes (2 files)");
        // A fresh edit, so that Cancel has something to discard.
        Toggle(dialog.GetSourceTree(), "keep.txt");
        dialog.SendCommand(IDC_PREVIEW_CANCEL);
        return 0;
    });
    CPreviewDialog dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The one message is Reset's question: Cancel drops the pending edit without asking.
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_EQ(hook.messagesShown()[0].text, "Reset will discard your changes\n          Continue?");
    EXPECT_EQ(ReadFile(source_), kSource);
    EXPECT_EQ(ReadFile(target_), kTarget);
}

TEST_F(PreviewDialogTest, AFailedSaveKeepsTheDialogOpenAndTheListWhole) {
    // A directory holding this name stops a file from being written there, which is how the test
    // makes the save fail.
    std::filesystem::create_directory(target_ + ".temp");
    ui::ModalHook hook;
    bool stayed = false;
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDialog&>(base);
        dialog.LoadTrees();
        Toggle(dialog.GetTargetTree(), "keep.txt");
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);
        // Read before Cancel is sent, because after that the dialog has ended either way.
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
    // The second letter is neither F nor D, so the line cannot be taken as a file or a folder.
    target_ = Write("target", "T Q 1 bad\n");
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_PREVIEW, [&](ui::Dialog& base) {
        // No command is sent: the IDCANCEL expected below has to come from the failed load itself.
        static_cast<CPreviewDialog&>(base).LoadTrees();
        return 0;
    });
    CPreviewDialog dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_TRUE(hook.messagesShown()[0].text.StartsWith("Mismatch file type in preview file ["));
}

}  // namespace
