// The colour and font controls on the X server: colour values, the colours
// a control gets, font styles, and the controls on a dialog.
#include "controls/color_ctrl.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/settings.h>

#include "gui_test.h"

namespace {

using ui::testing::GuiTest;

// Checks how colour values become toolkit colours, how a control's kind fills in a colour that was
// not given, and how styles are applied to a font, then looks at the finished controls on a
// dialog. The first three tests call the free functions directly, and the last shows the same
// rules at work through Create, ChangeFontStyle and a system colour change. Expected system
// colours are read from the running desktop, so the tests hold under any theme.
class ColorCtrlTest : public GuiTest {};

wxColour System(wxSystemColour index) {
    return wxSystemSettings::GetColour(index);
}

TEST_F(ColorCtrlTest, ColourValues) {
    EXPECT_EQ(ResolveColorValue(kColorTooltipBackground), System(wxSYS_COLOUR_INFOBK));
    // The top byte 0x80 marks a system colour whose index is in the remaining bytes. Index 5 is
    // the window background; an index without a colour gives no value, as the last check shows.
    EXPECT_EQ(ResolveColorValue(0x80000005), System(wxSYS_COLOUR_WINDOW));
    EXPECT_FALSE(ResolveColorValue(kColorDefault).has_value());
    EXPECT_EQ(ResolveColorValue(RGB(255, 0, 0)), wxColour(255, 0, 0));
    // Red is in the lowest byte, as RGB packs it: 0x40 is red, 0x80 green and 0xFF blue.
    EXPECT_EQ(ResolveColorValue(0x00FF8040), wxColour(0x40, 0x80, 0xFF));
    EXPECT_EQ(ResolveColorValue(0x12FF8040), wxColour(0x40, 0x80, 0xFF)) << "low 24 bits";
    EXPECT_FALSE(ResolveColorValue(0x80FFFFFF).has_value()) << "no such system colour";
}

// With neither colour given there is nothing to apply. With one given, the other comes from the
// system colours for that kind, so red text gets the button face behind a static but the window
// colour behind an edit. A scroll bar gets none even with a text colour.
TEST_F(ColorCtrlTest, ColoursByControlKind) {
    struct Case {
        uint32_t text;
        uint32_t back;
        ColorControlKind kind;
        bool colours;
        wxColour textColour;
        wxColour backColour;
    };
    const wxColour red(255, 0, 0);
    const Case cases[] = {
        {kColorDefault, kColorDefault, ColorControlKind::Static, false, {}, {}},
        {RGB(255, 0, 0), kColorDefault, ColorControlKind::Static, true, red,
         System(wxSYS_COLOUR_BTNFACE)},
        {RGB(255, 0, 0), kColorDefault, ColorControlKind::Edit, true, red,
         System(wxSYS_COLOUR_WINDOW)},
        {RGB(255, 0, 0), kColorDefault, ColorControlKind::ScrollBar, false, {}, {}},
        {kColorDefault, kColorTooltipBackground, ColorControlKind::Static, true,
         System(wxSYS_COLOUR_INFOTEXT), System(wxSYS_COLOUR_INFOBK)},
        {kColorDefault, 0x80000005, ColorControlKind::Static, true, System(wxSYS_COLOUR_WINDOWTEXT),
         System(wxSYS_COLOUR_WINDOW)},
        {kColorDefault, RGB(255, 0, 0), ColorControlKind::Button, true,
         System(wxSYS_COLOUR_BTNTEXT), red},
    };
    for (const Case& c : cases) {
        std::optional<ControlColors> colours = ChooseControlColors(c.text, c.back, c.kind);
        // Ends the test on a mismatch, so colours is read below only when it holds a value that
        // the case expects.
        ASSERT_EQ(colours.has_value(), c.colours) << static_cast<int>(c.kind);
        if (!colours) continue;
        EXPECT_EQ(colours->text, c.textColour);
        EXPECT_EQ(colours->background, c.backColour);
    }
}

TEST_F(ColorCtrlTest, FontStylesClearingWins) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    int size = font.GetPointSize();
    // The arguments are the styles to set, the styles to clear and a height in pixels, where 0
    // keeps the present size.
    ApplyFontStyle(font, kFontBold | kFontItalic | kFontUnderline, 0, 0);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_TRUE(font.GetUnderlined());
    ApplyFontStyle(font, kFontBold, 0, 0);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD) << "no bolder than bold";
    EXPECT_EQ(font.GetPointSize(), size);
    // Bold is both set and cleared here and ends up normal, while strike-out, which is only set,
    // stays.
    ApplyFontStyle(font, kFontBold | kFontStrikeOut, kFontBold | kFontItalic | kFontUnderline, 0);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_FALSE(font.GetUnderlined());
    EXPECT_TRUE(font.GetStrikethrough());
    ApplyFontStyle(font, 0, 0, 20);
    EXPECT_NEAR(font.GetPixelSize().y, 20, 1) << "the toolkit rounds to its font sizes";
}

TEST_F(ColorCtrlTest, ControlsOnADialog) {
    wxDialog dialog(nullptr, wxID_ANY, "Colours", wxDefaultPosition, wxSize(360, 160));
    // The controls are declared after the dialog and so are destroyed before it. In the other
    // order the dialog would try to delete child windows that live on the stack.
    CTipColorStatic tip;
    ASSERT_TRUE(tip.Create(&dialog, wxID_ANY, "On the tooltip background", wxPoint(10, 10),
                           wxSize(300, 20), 0));
    CColorStatic plain;
    ASSERT_TRUE(plain.Create(&dialog, wxID_ANY, "Plain", wxPoint(10, 40), wxSize(300, 20), 0));
    CFontCtrl<wxStaticText> label;
    ASSERT_TRUE(label.Create(&dialog, wxID_ANY, "Label", wxPoint(10, 70), wxSize(300, 20), 0));
    CBoldCtrl<CTipColorEdit> edit;
    ASSERT_TRUE(edit.Create(&dialog, wxID_ANY, "bold edit", wxPoint(10, 100), wxSize(300, 24), 0));

    EXPECT_EQ(tip.GetBackgroundColour(), System(wxSYS_COLOUR_INFOBK));
    EXPECT_EQ(tip.GetForegroundColour(), System(wxSYS_COLOUR_INFOTEXT));
    EXPECT_FALSE(plain.UseBackgroundColour()) << "paints as a plain static";
    EXPECT_FALSE(plain.UseForegroundColour());
    EXPECT_FALSE(tip.IsBlinkTimerRunning()) << "nothing blinks";

    // Kept to show that a style change starts from the control's present font and leaves size and
    // face alone.
    wxFont before = label.GetFont();
    label.ChangeFontStyle(kFontBold, 0, TRUE);
    EXPECT_EQ(label.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(label.GetFont().GetPointSize(), before.GetPointSize());
    EXPECT_EQ(label.GetFont().GetFaceName(), before.GetFaceName());
    label.ChangeFontStyle(kFontBold, 0, TRUE);
    EXPECT_EQ(label.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    label.ChangeFontStyle(kFontBold, kFontBold, TRUE);
    EXPECT_EQ(label.GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);

    // Both layers take effect from Create alone: bold from the outer template, the tooltip colours
    // from the control inside it.
    EXPECT_EQ(edit.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(edit.GetBackgroundColour(), System(wxSYS_COLOUR_INFOBK));

    // A system colour value is resolved again when the system's colours
    // change.
    tip.SetBackgroundColour(*wxRED);
    // The red set just before makes the check count: the tooltip colour can only be back if
    // handling this event resolved the value again.
    wxSysColourChangedEvent changed;
    changed.SetEventObject(&tip);
    tip.ProcessWindowEvent(changed);
    EXPECT_EQ(tip.GetBackgroundColour(), System(wxSYS_COLOUR_INFOBK));

    dialog.Show();
    ui::testing::RunUntil([] { return false; }, 0.3);
    ui::testing::SaveScreenshot(&dialog, "colour_controls");
}

}  // namespace
