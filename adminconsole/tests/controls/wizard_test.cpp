// The wizard framework on the screen: four pages of a fake wizard driven
// through the buttons and the keys.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/new_wiz_dialog.h"
#include "gui_test.h"
#include "resources/console_resource_ids.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::ControlKind;
using ui::testing::GuiTest;

enum : int {
    IDD_TEST_WIZARD = 5300,
    IDD_TEST_WIZARD_NO_FRAME = 5301,
    IDD_PAGE_FIRST = 5310,
    IDC_PLACEHOLDER = 1010,
    IDC_PAGE_EDIT = 5320,
};

constexpr ui::ControlSpec kWizardControls[] = {
    {IDC_PLACEHOLDER, ControlKind::GroupBox, "", true, 0, {7, 7, 260, 120}},
    {CNewWizDialog::ID_WIZBACK, ControlKind::PushButton, "< &Back", true, 1, {60, 135, 50, 14}},
    {CNewWizDialog::ID_WIZNEXT, ControlKind::DefPushButton, "&Next >", true, 2, {110, 135, 50, 14}},
    {CNewWizDialog::ID_WIZFINISH,
     ControlKind::PushButton,
     "&Finish",
     true,
     3,
     {110, 135, 50, 14},
     ui::kControlHidden},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 4, {165, 135, 50, 14}},
    {CNewWizDialog::ID_WIZHELP, ControlKind::PushButton, "&Help", true, 5, {217, 135, 50, 14}},
};
constexpr ui::DialogTemplate kWizard{IDD_TEST_WIZARD, "Test Wizard", 274, 156, kWizardControls};
constexpr ui::DialogTemplate kWizardNoFrame{IDD_TEST_WIZARD_NO_FRAME, "No Frame", 274, 156,
                                            kWizardControls};

constexpr ui::ControlSpec kPageControls[] = {
    {-1, ControlKind::Static, "&Value:", true, 0, {7, 9, 40, 8}},
    {IDC_PAGE_EDIT, ControlKind::Edit, "", true, 1, {50, 7, 120, 12}},
};
constexpr ui::DialogTemplate kPages[] = {
    {IDD_PAGE_FIRST, "", 250, 110, kPageControls},
    {IDD_PAGE_FIRST + 1, "", 250, 110, kPageControls},
    {IDD_PAGE_FIRST + 2, "", 250, 110, kPageControls},
    {IDD_PAGE_FIRST + 3, "", 250, 110, kPageControls},
};

// A page that answers as it is told and counts what it is asked.
class FakePage : public CNewWizPage {
  public:
    explicit FakePage(const ui::DialogTemplate& page) : CNewWizPage(page) {}
    int next = 0;
    BOOL mayLeave = TRUE;
    BOOL mayCancel = TRUE;
    int created = 0;
    int destroyed = 0;
    int activations = 0;

    BOOL OnCreatePage() override {
        ++created;
        return TRUE;
    }
    void OnDestroyPage() override { ++destroyed; }
    BOOL OnKillActive() override { return mayLeave; }
    void OnSetActive() override { ++activations; }
    BOOL OnQueryCancel() override { return mayCancel; }
    int OnWizardNext() override { return next; }
};

// The wizard with its pages as members, as the console's wizards hold them.
class FakeWizard : public CNewWizDialog {
  public:
    explicit FakeWizard(int pageCount, const ui::DialogTemplate& shape = kWizard)
        : CNewWizDialog(shape) {
        for (int i = 0; i < pageCount; ++i) {
            pages.push_back(std::make_unique<FakePage>(kPages[i]));
            AddPage(pages.back().get(), static_cast<unsigned>(IDD_PAGE_FIRST + i));
        }
        if (&shape == &kWizard) SetPlaceholderID(IDC_PLACEHOLDER);
    }
    ~FakeWizard() override { pages.clear(); }
    std::vector<std::unique_ptr<FakePage>> pages;

    bool Enabled(int id) { return GetDlgItem(id)->IsEnabled(); }
};

class WizardTest : public GuiTest {};

TEST_F(WizardTest, OnePageHasNeitherBackNorNext) {
    FakeWizard wizard(1);
    ASSERT_TRUE(wizard.CreateFromTemplate());
    EXPECT_FALSE(wizard.Enabled(CNewWizDialog::ID_WIZBACK));
    EXPECT_FALSE(wizard.Enabled(CNewWizDialog::ID_WIZNEXT));
    EXPECT_TRUE(wizard.Enabled(CNewWizDialog::ID_WIZFINISH));
    EXPECT_TRUE(wizard.Enabled(IDCANCEL));
    EXPECT_EQ(wizard.GetActiveIndex(), 0);
}

TEST_F(WizardTest, PagesSitInThePlaceholderAndAreWhite) {
    FakeWizard wizard(4);
    ASSERT_TRUE(wizard.CreateFromTemplate());
    wxRect frame = wizard.GetDlgItem(IDC_PLACEHOLDER)->GetRect();
    FakePage& first = *wizard.pages[0];
    EXPECT_EQ(first.GetRect(), wxRect(frame.x, frame.y, frame.width, frame.height - 2));
    EXPECT_TRUE(first.IsShown());
    EXPECT_EQ(first.GetBackgroundColour(), *wxWHITE);
    EXPECT_TRUE(first.GetTitleFont().GetWeight() == wxFONTWEIGHT_BOLD);
    EXPECT_EQ(first.GetTitleFont().GetPixelSize().y, 13);
    // Only the shown page is made.
    EXPECT_FALSE(wizard.pages[1]->IsCreated());
    // The side picture: its own size, unless stretched.
    EXPECT_FALSE(wizard.LoadBMP(4711));
    ASSERT_TRUE(wizard.LoadBMP(IDB_JOB_STATES));
    wizard.FitBmpSize(TRUE, 4, 4, 120, 12);
    wizard.Show();
    ui::testing::RunUntil([] { return false; }, 0.3);
    ui::testing::SaveScreenshot(&wizard, "wizard_first_page");
}

TEST_F(WizardTest, NextAndBackWalkTheList) {
    FakeWizard wizard(4);
    ASSERT_TRUE(wizard.CreateFromTemplate());
    EXPECT_FALSE(wizard.Enabled(CNewWizDialog::ID_WIZFINISH));
    for (int expected = 1; expected < 4; ++expected) {
        wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
        EXPECT_EQ(wizard.GetActiveIndex(), expected);
    }
    EXPECT_TRUE(wizard.Enabled(CNewWizDialog::ID_WIZFINISH));
    EXPECT_TRUE(wizard.Enabled(CNewWizDialog::ID_WIZBACK));
    EXPECT_FALSE(wizard.pages[2]->IsShown());

    // Next on the last page changes nothing.
    int activations = wizard.pages[3]->activations;
    wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
    EXPECT_EQ(wizard.GetActiveIndex(), 3);
    EXPECT_EQ(wizard.pages[3]->activations, activations);
    EXPECT_TRUE(wizard.Enabled(CNewWizDialog::ID_WIZFINISH));

    // Back to the first page: Back and Finish go off again.
    for (int expected = 2; expected >= 0; --expected) {
        wizard.SendCommand(CNewWizDialog::ID_WIZBACK);
        EXPECT_EQ(wizard.GetActiveIndex(), expected);
    }
    EXPECT_FALSE(wizard.Enabled(CNewWizDialog::ID_WIZBACK));
    EXPECT_FALSE(wizard.Enabled(CNewWizDialog::ID_WIZFINISH));
    EXPECT_TRUE(wizard.Enabled(CNewWizDialog::ID_WIZNEXT));
}

TEST_F(WizardTest, AJumpByResourceIdAndBackToTheListsPrevious) {
    FakeWizard wizard(4);
    wizard.pages[0]->next = IDD_PAGE_FIRST + 3;
    ASSERT_TRUE(wizard.CreateFromTemplate());
    wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
    EXPECT_EQ(wizard.GetActiveIndex(), 3);
    EXPECT_FALSE(wizard.pages[1]->IsCreated());
    // Back goes to the page before it in the list, not where it came from.
    wizard.SendCommand(CNewWizDialog::ID_WIZBACK);
    EXPECT_EQ(wizard.GetActiveIndex(), 2);

    // An id no page has, and -1, stay.
    wizard.pages[2]->next = 4711;
    wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
    EXPECT_EQ(wizard.GetActiveIndex(), 2);
    wizard.pages[2]->next = -1;
    wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
    EXPECT_EQ(wizard.GetActiveIndex(), 2);
    EXPECT_TRUE(wizard.SetActivePageByID(IDD_PAGE_FIRST + 1));
    EXPECT_EQ(wizard.GetActiveIndex(), 1);
    EXPECT_FALSE(wizard.SetActivePage(4));
}

TEST_F(WizardTest, APageThatRefusesToBeLeftHoldsTheWizard) {
    FakeWizard wizard(4);
    ASSERT_TRUE(wizard.CreateFromTemplate());
    wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
    ASSERT_EQ(wizard.GetActiveIndex(), 1);
    wizard.pages[1]->mayLeave = FALSE;
    wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
    EXPECT_EQ(wizard.GetActiveIndex(), 1);
    wizard.SendCommand(CNewWizDialog::ID_WIZBACK);
    EXPECT_EQ(wizard.GetActiveIndex(), 1);
    wizard.SendCommand(CNewWizDialog::ID_WIZFINISH);
    EXPECT_FALSE(wizard.IsEnded());
    wizard.pages[1]->mayLeave = TRUE;
    wizard.SendCommand(CNewWizDialog::ID_WIZFINISH);
    EXPECT_TRUE(wizard.IsEnded());
    EXPECT_EQ(wizard.GetResult(), CNewWizDialog::ID_WIZFINISH);
}

TEST_F(WizardTest, ARefusedCancelKeepsTheWizardOpenAndTheAbortFlagSet) {
    FakeWizard wizard(4);
    ASSERT_TRUE(wizard.CreateFromTemplate());
    wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
    wizard.pages[1]->mayCancel = FALSE;
    EXPECT_FALSE(wizard.CheckCancelButton());
    wizard.SendCommand(IDCANCEL);
    EXPECT_FALSE(wizard.IsEnded());
    EXPECT_TRUE(wizard.CheckCancelButton());
    EXPECT_TRUE(wizard.CheckCancelButton());  // it stays set
    wizard.SetAbort(FALSE);
    EXPECT_FALSE(wizard.CheckCancelButton());
    wizard.pages[1]->mayCancel = TRUE;
    wizard.SendCommand(IDCANCEL);
    EXPECT_TRUE(wizard.IsEnded());
    EXPECT_EQ(wizard.GetResult(), IDCANCEL);
}

TEST_F(WizardTest, WithoutAPlaceholderNoPageOpens) {
    FakeWizard wizard(2, kWizardNoFrame);
    ASSERT_TRUE(wizard.CreateFromTemplate());
    EXPECT_FALSE(wizard.pages[0]->IsCreated());
    EXPECT_FALSE(wizard.OnInitDialog());
    EXPECT_EQ(wizard.GetActivePage(), nullptr);
}

TEST_F(WizardTest, TheEndClosesEveryPageAndARunAgainMakesThemAfresh) {
    auto hookScope = std::make_unique<ui::ModalHook>();
    ui::ModalHook& hook = *hookScope;
    FakeWizard wizard(3);
    hook.AnswerDialog(IDD_TEST_WIZARD, [&](ui::Dialog& dialog) {
        dialog.SendCommand(CNewWizDialog::ID_WIZNEXT);
        dialog.SendCommand(CNewWizDialog::ID_WIZNEXT);
        wizard.pages[1]->mayLeave = FALSE;  // refuses, yet is closed
        dialog.SendCommand(IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    for (const auto& page : wizard.pages) {
        EXPECT_FALSE(page->IsCreated());
        EXPECT_FALSE(page->IsActive());
        EXPECT_FALSE(page->IsShown());
    }
    EXPECT_EQ(wizard.pages[0]->destroyed, 1);
    EXPECT_EQ(wizard.pages[1]->destroyed, 0);  // it refused to be left
    EXPECT_EQ(wizard.pages[2]->destroyed, 1);

    // Run again for real: the pages are made afresh, none of them dead.
    wizard.pages[1]->mayLeave = TRUE;
    wizard.SetAbort(FALSE);
    hookScope.reset();
    ui::testing::WhenShown(&wizard, [&] {
        wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
        EXPECT_TRUE(wizard.pages[1]->IsShown());
        wizard.SendCommand(CNewWizDialog::ID_WIZNEXT);
        wizard.SendCommand(CNewWizDialog::ID_WIZFINISH);
    });
    EXPECT_EQ(wizard.DoModal(), CNewWizDialog::ID_WIZFINISH);
    for (const auto& page : wizard.pages) EXPECT_EQ(page->created, 2);
}

TEST_F(WizardTest, KeysOfTheWizard) {
    ui::ModalHook hook;  // answers the help box
    FakeWizard wizard(3);
    wizard.pages[1]->SetHelpID(77);
    std::vector<int> shownAt;
    ui::testing::WhenShown(
        &wizard,
        [&] {
            using ui::testing::PressKey;
            using ui::testing::RunUntil;
            wizard.pages[0]->GetDlgItem(IDC_PAGE_EDIT)->SetFocus();
            RunUntil([] { return false; }, 0.2);
            PressKey(WXK_ESCAPE);  // nothing inside a page
            RunUntil([] { return false; }, 0.3);
            shownAt.push_back(wizard.IsEnded() ? -2 : wizard.GetActiveIndex());
            PressKey('N', wxMOD_ALT);
            RunUntil([&] { return wizard.GetActiveIndex() == 1; }, 10);
            shownAt.push_back(wizard.GetActiveIndex());
            PressKey(WXK_F1);  // the page's help topic
            RunUntil([&] { return !hook.messagesShown().empty(); }, 10);
            PressKey('B', wxMOD_ALT);
            RunUntil([&] { return wizard.GetActiveIndex() == 0; }, 10);
            shownAt.push_back(wizard.GetActiveIndex());
            PressKey('C', wxMOD_ALT);
        },
        40);
    // The wizard runs for real: the hook only answers the help's box.
    ASSERT_TRUE(wizard.CreateFromTemplate());
    wizard.CentreOnScreen();
    int result = wizard.ShowModal();
    EXPECT_EQ(shownAt, (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(hook.messagesShown().empty());
    EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
