// Ctrl+Space sequences in the word-completing edit on the screen: cycling,
// a single match, typing over a completion, accepting it, learning on
// Space and the match list's height.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <memory>

#include "baselib/errors.h"
#include "controls/autocomplection_ctrl.h"
#include "gui_test.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

void Type(const char* text) {
    wxUIActionSimulator simulator;
    simulator.Text(text);
    wxYield();
    RunUntil([] { return false; }, 0.1);
}

void CtrlSpace() {
    PressKey(WXK_SPACE, wxMOD_CONTROL);
    RunUntil([] { return false; }, 0.1);
}

class WordCompletionTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        frame_ = new wxFrame(nullptr, wxID_ANY, "Completion", wxPoint(50, 50), wxSize(400, 300));
        edit_ = new CAutocomplectionCtrl(frame_, 4400);
        for (const char* word : {"alpha", "alps", "beta"}) edit_->AddWord(word);
        frame_->Show();
        ASSERT_TRUE(RunUntil([this] { return frame_->IsShownOnScreen(); }));
        edit_->SetFocus();
        ASSERT_TRUE(RunUntil([this] { return edit_->HasFocus(); }, 3));
    }
    void TearDown() override {
        if (frame_ != nullptr) frame_->Destroy();
        err_clear_error_stack();
    }
    CString Selected() const { return edit_->GetStringSelection(); }
    wxFrame* frame_ = nullptr;
    CAutocomplectionCtrl* edit_ = nullptr;
};

TEST_F(WordCompletionTest, CtrlSpaceCyclesAndTypingDecides) {
    Type("al");
    EXPECT_EQ(edit_->GetValue(), "al");
    EXPECT_FALSE(edit_->IsCompletionShown());
    EXPECT_EQ(edit_->MatchList(), nullptr);

    CtrlSpace();
    EXPECT_EQ(edit_->GetValue(), "alpha");
    EXPECT_EQ(Selected(), "pha");
    ASSERT_NE(edit_->MatchList(), nullptr);
    EXPECT_EQ(edit_->MatchList()->GetCount(), 2u);
    EXPECT_EQ(edit_->MatchListRowsShown(), 3);
    SaveScreenshot(frame_, "word_completion_list");
    CtrlSpace();
    EXPECT_EQ(edit_->GetValue(), "alps");
    EXPECT_EQ(Selected(), "ps");
    CtrlSpace();
    EXPECT_EQ(edit_->GetValue(), "alpha");

    // A letter replaces the completion and seeks again for the longer word.
    Type("x");
    EXPECT_EQ(edit_->GetValue(), "alx");
    EXPECT_TRUE(edit_->IsCompletionShown());

    // Another character accepts the completion; letters after it get none.
    edit_->SetText("");
    edit_->HideList();
    Type("al");
    CtrlSpace();
    EXPECT_TRUE(edit_->IsCompletionShown());
    EXPECT_EQ(edit_->GetValue(), "alpha");
    EXPECT_TRUE(edit_->HasFocus());
    Type(",");
    EXPECT_EQ(edit_->GetValue(), "alpha,");
    EXPECT_EQ(edit_->MatchList(), nullptr);
    Type("p");
    EXPECT_EQ(edit_->GetValue(), "alpha,p");
    EXPECT_FALSE(edit_->IsCompletionShown());
}

TEST_F(WordCompletionTest, SingleMatchAlternatesAndLearning) {
    edit_->ClearWords();
    edit_->AddWord("alpha");
    Type("al");
    CtrlSpace();
    EXPECT_EQ(edit_->GetValue(), "alpha");
    CtrlSpace();
    EXPECT_EQ(edit_->GetValue(), "al");
    CtrlSpace();
    EXPECT_EQ(edit_->GetValue(), "alpha");

    // A Space that accepts a completion learns nothing.
    edit_->SetLearnOnSpace(TRUE);
    Type(" ");
    EXPECT_EQ(edit_->GetValue(), "alpha ");
    CStringArray words;
    edit_->GetWords(words);
    EXPECT_EQ(words.GetCount(), 1u);

    Type("(foo) x 42 ");
    EXPECT_EQ(edit_->ContainsWord("foo"), 1);
    EXPECT_EQ(edit_->ContainsWord("x"), 0);
    EXPECT_EQ(edit_->ContainsWord("42"), 0);

    // Backspace over a completion shortens the word and seeks again.
    edit_->SetText("");
    edit_->HideList();
    Type("alp");
    CtrlSpace();
    EXPECT_EQ(edit_->GetValue(), "alpha");
    PressKey(WXK_BACK);
    RunUntil([] { return false; }, 0.1);
    EXPECT_EQ(edit_->GetValue(), "alpha");
    EXPECT_EQ(Selected(), "pha");
}

}  // namespace
