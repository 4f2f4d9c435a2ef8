/*
 * Turns stored 32-bit colour values into toolkit colours, completes a text and background pair
 * when one of them is left at its default, and applies font flags to a font. System colours are
 * looked up at each call, so a caller that asks again after a theme change gets the new ones.
 */
#include "controls/color_ctrl.h"

#include <wx/settings.h>

#include <cstdlib>

std::optional<wxColour> ResolveColorValue(uint32_t value) {
    // The top byte picks the case: 0x80000018 gives index 24, while 0x000000FF has top byte 0 and
    // gives pure red, as red is the lowest byte.
    switch (value >> 24) {
        case 0x80: {
            // The toolkit numbers its system colours as the stored indices do.
            uint32_t index = value & 0xFFFFFF;
            if (index >= wxSYS_COLOUR_MAX) return std::nullopt;
            return wxSystemSettings::GetColour(static_cast<wxSystemColour>(index));
        }
        case 0xFF:
            return std::nullopt;
        default:
            return wxColour(GetRValue(value), GetGValue(value), GetBValue(value));
    }
}

std::optional<ControlColors> ChooseControlColors(uint32_t text, uint32_t background,
                                                 ColorControlKind kind) {
    std::optional<wxColour> textColour = ResolveColorValue(text);
    std::optional<wxColour> backColour = ResolveColorValue(background);
    if (!textColour && !backColour) return std::nullopt;
    // From here one of the two colours is set, and the other gets the system colour usual for the
    // kind of control.
    if (!backColour) {
        switch (kind) {
            case ColorControlKind::Edit:
            case ColorControlKind::ListBox:
                backColour = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
                break;
            case ColorControlKind::ScrollBar:
                return std::nullopt;
            default:
                backColour = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
                break;
        }
    }
    if (!textColour && background == kColorTooltipBackground) {
        // The tooltip background comes with its own text colour: on themes
        // with dark tooltips the window text would not be readable on it.
        textColour = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT);
    }
    if (!textColour) {
        textColour = wxSystemSettings::GetColour(
            kind == ColorControlKind::Button ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_WINDOWTEXT);
    }
    return ControlColors{*textColour, *backColour};
}

void ApplyFontStyle(wxFont& font, unsigned setFlags, unsigned clearFlags, int height) {
    if (setFlags & kFontBold) font.SetWeight(wxFONTWEIGHT_BOLD);
    if (setFlags & kFontItalic) font.SetStyle(wxFONTSTYLE_ITALIC);
    if (setFlags & kFontUnderline) font.SetUnderlined(true);
    if (setFlags & kFontStrikeOut) font.SetStrikethrough(true);
    if (clearFlags & kFontBold) font.SetWeight(wxFONTWEIGHT_NORMAL);
    if (clearFlags & kFontItalic) font.SetStyle(wxFONTSTYLE_NORMAL);
    if (clearFlags & kFontUnderline) font.SetUnderlined(false);
    if (clearFlags & kFontStrikeOut) font.SetStrikethrough(false);
    // The sign is dropped, so -13 and 13 both give 13 pixels; width 0 lets the toolkit choose one
    // to match.
    if (height != 0) font.SetPixelSize(wxSize(0, std::abs(height)));
}
