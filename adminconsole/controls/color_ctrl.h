// Colour and font styles for a dialog's statics and edit boxes, without a
// control class per dialog: a dialog declares a member such as
// CBoldCtrl<CColorCtrlEx<wxStaticText>> and binds it onto its template's
// control (DDX_Control), which creates the member in the control's place
// with the colours and the font applied.
//
// Colour values are 32-bit: top byte 0x80 names a system colour by its
// index in the low 24 bits (0x80000018, index 24, is the tooltip
// background), 0xFF000000 is the control's default colour, anything else
// an RGB colour (0x00BBGGRR) in the low 24 bits.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <optional>
#include <type_traits>
#include <utility>

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

inline constexpr uint32_t kColorDefault = 0xFF000000;
inline constexpr uint32_t kColorTooltipBackground = 0x80000018;

// The colour a value stands for now; none for the default.
ADMINCONSOLE_API std::optional<wxColour> ResolveColorValue(uint32_t value);

// What kind of control is coloured: the defaults of the other colour
// depend on it.
enum class ColorControlKind { Static, Edit, ListBox, Button, ScrollBar };

struct ControlColors {
    wxColour text;
    wxColour background;
};
// The text and background colours of a control of that kind; none when
// both values are the default (the control paints as it always does) or
// for a scroll bar whose background is the default. The default text on
// the tooltip background is the tooltip's text colour.
ADMINCONSOLE_API std::optional<ControlColors> ChooseControlColors(uint32_t text,
                                                                  uint32_t background,
                                                                  ColorControlKind kind);

// Font style flags.
enum : unsigned {
    kFontBold = 0x1,
    kFontItalic = 0x2,
    kFontUnderline = 0x4,
    kFontStrikeOut = 0x8,
};
// Applies the flags to set, then the flags to clear (so clearing wins), and
// a height in pixels other than 0.
ADMINCONSOLE_API void ApplyFontStyle(wxFont& font, unsigned setFlags, unsigned clearFlags,
                                     int height);

template <typename BASE>
class CColorCtrl : public BASE {
  public:
    CColorCtrl() {
        m_blinkTimer.SetOwner(this, kBlinkTimerId);
        this->Bind(wxEVT_TIMER, &CColorCtrl::OnTimer, this, kBlinkTimerId);
        this->Bind(wxEVT_SYS_COLOUR_CHANGED, &CColorCtrl::OnSysColourChanged, this);
    }
    // The blink timer stops when the window goes, and the phase with it.
    ~CColorCtrl() override {
        m_blinkTimer.Stop();
        m_blinkPhase = 0;
    }

    // Creation as the base's, then the colours apply and the blink timer
    // starts when something blinks.
    template <typename... Args>
    bool Create(Args&&... args) {
        if (!BASE::Create(std::forward<Args>(args)...)) return false;
        PreSubclassWindow();
        return true;
    }
    void PreSubclassWindow() {
        StartBlinkTimerIfNeeded();
        ApplyColors();
    }

    void SetTextColor(uint32_t value) {
        m_textColor = value;
        ApplyColors();
    }
    void SetBkColor(uint32_t value) {
        m_bkColor = value;
        ApplyColors();
    }
    uint32_t GetTextColor() const { return m_textColor; }
    uint32_t GetBkColor() const { return m_bkColor; }
    bool IsBlinkTimerRunning() const { return m_blinkTimer.IsRunning(); }

    // The colours for the current blink phase, set on the control.
    void ApplyColors() {
        if (this->GetHandle() == nullptr) return;
        uint32_t text = m_textBlinks ? m_blinkTextColors[m_blinkPhase] : m_textColor;
        uint32_t back = m_bkBlinks ? m_blinkBkColors[m_blinkPhase] : m_bkColor;
        std::optional<ControlColors> colors = ChooseControlColors(text, back, Kind());
        this->SetForegroundColour(colors ? colors->text : wxNullColour);
        this->SetBackgroundColour(colors ? colors->background : wxNullColour);
        this->Refresh();
    }

    // The blink fields are kept, but nothing in the console turns blinking
    // on.
    int m_blinkPhase = 0;
    int m_blinkPeriod = 1000;
    int m_textBlinks = 0;
    int m_bkBlinks = 0;
    uint32_t m_textColor = kColorDefault;
    uint32_t m_blinkTextColors[2] = {kColorDefault, kColorDefault};
    uint32_t m_bkColor = kColorDefault;
    uint32_t m_blinkBkColors[2] = {kColorDefault, kColorDefault};

  private:
    static constexpr int kBlinkTimerId = 1;

    static constexpr ColorControlKind Kind() {
        return std::is_base_of_v<wxTextCtrl, BASE> ? ColorControlKind::Edit
                                                   : ColorControlKind::Static;
    }
    void StartBlinkTimerIfNeeded() {
        if (!m_blinkTimer.IsRunning() && (m_textBlinks || m_bkBlinks)) {
            m_blinkTimer.Start(m_blinkPeriod);
        }
    }
    void OnTimer(wxTimerEvent& event) {
        if (!m_textBlinks && !m_bkBlinks) {
            event.Skip();
            return;
        }
        m_blinkPhase = m_blinkPhase == 0 ? 1 : 0;
        ApplyColors();
    }
    // A system colour value follows the system's colours when they change.
    void OnSysColourChanged(wxSysColourChangedEvent& event) {
        ApplyColors();
        event.Skip();
    }

    wxTimer m_blinkTimer;
};

template <typename BASE, uint32_t TEXT, uint32_t BACK>
class CColorCtrlEx : public CColorCtrl<BASE> {
  public:
    CColorCtrlEx() {
        this->m_textColor = TEXT;
        this->m_bkColor = BACK;
    }
};

template <typename BASE>
class CFontCtrl : public BASE {
  public:
    CFontCtrl() = default;

    // Creation as the base's, then the style applies to the control's font.
    template <typename... Args>
    bool Create(Args&&... args) {
        if (!BASE::Create(std::forward<Args>(args)...)) return false;
        ChangeFont(FALSE);
        return true;
    }
    void PreSubclassWindow() {
        ChangeFont(FALSE);
        if constexpr (requires(BASE & base) { base.PreSubclassWindow(); }) {
            BASE::PreSubclassWindow();
        }
    }

    // Builds the control's own font from the style and sets it.
    void ChangeFont(BOOL redraw) {
        if (m_setFlags == 0 && m_clearFlags == 0 && m_height == 0) {
            if (m_font.IsOk()) SetOwnFont(redraw);
            return;
        }
        wxFont font = m_font.IsOk() ? m_font : this->GetFont();
        if (!font.IsOk()) return;
        ApplyFontStyle(font, m_setFlags, m_clearFlags, m_height);
        m_font = font;
        SetOwnFont(redraw);
    }
    void ChangeFontStyle(unsigned setFlags, unsigned clearFlags, BOOL redraw) {
        m_setFlags = setFlags;
        m_clearFlags = clearFlags;
        if (this->GetHandle() != nullptr) ChangeFont(redraw);
    }

    wxFont m_font;
    unsigned m_setFlags = 0;
    unsigned m_clearFlags = 0;
    int m_height = 0;

  private:
    void SetOwnFont(BOOL redraw) {
        this->SetFont(m_font);
        if (redraw) this->Refresh();
    }
};

template <typename BASE, unsigned FLAGS, int HEIGHT>
class CFontCtrlEx : public CFontCtrl<BASE> {
  public:
    CFontCtrlEx() {
        this->m_setFlags = FLAGS;
        this->m_height = HEIGHT;
    }
};

template <typename BASE>
class CBoldCtrl : public CFontCtrlEx<BASE, kFontBold, 0> {};

// The instances the console's dialogs use.
using CColorStatic = CColorCtrl<wxStaticText>;
using CColorEdit = CColorCtrl<wxTextCtrl>;
using CTipColorStatic = CColorCtrlEx<wxStaticText, kColorDefault, kColorTooltipBackground>;
using CTipColorEdit = CColorCtrlEx<wxTextCtrl, kColorDefault, kColorTooltipBackground>;
