// A progress bar that draws itself: the filled part and the empty part in
// colours of their own, and a centred text drawn in contrasting colours
// over the two parts (the job lists' stage bars, the details windows).
// An empty range draws nothing and fills nothing. A text the bar has no
// room for is drawn cut with an ellipsis, and the bar's tooltip tells it
// whole.
#pragma once

#include <wx/control.h>

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API CTextProgressCtrl : public wxControl {
  public:
    CTextProgressCtrl();
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // -1 without a window; otherwise the old position. Repaints when the
    // filled width changes.
    int SetPos(int position);
    int GetPos() const { return position_; }
    int OffsetPos(int delta) { return SetPos(position_ + delta); }
    int StepIt() { return SetPos(position_ + step_); }
    int SetStep(int step);
    // The text, without a repaint (SetLabel repaints when it changes).
    void SetText(const CString& text);
    CString GetText() const { return text_; }
    // The text as drawn: whole where it fits, else cut with an ellipsis.
    CString GetShownText() const;
    // The width `text` needs to be drawn whole, in the font the bar draws
    // with, its margins included.
    int NeededWidth(const wxString& text) const;
    // The texts the bar shows in turn, which the layouts of bar rows give
    // it room for, and the width the widest of them (or of its current
    // text) needs.
    void SetUsualTexts(std::vector<CString> texts) { usualTexts_ = std::move(texts); }
    int UsualWidth() const;
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return text_; }
    void SetShowText(BOOL show);
    void AlignTextLeft() { centred_ = false; }
    void AlignTextCentre() { centred_ = true; }

    void SetBarColor(COLORREF colour) { barColour_ = colour; }
    COLORREF GetBarColor() const { return barColour_; }
    void SetBgColor(COLORREF colour) { backgroundColour_ = colour; }
    COLORREF GetBgColor() const { return backgroundColour_; }
    void SetTextColor(COLORREF colour) { textColour_ = colour; }
    COLORREF GetTextColor() const { return textColour_; }
    void SetBarTextColor(COLORREF colour) { barTextColour_ = colour; }
    COLORREF GetBarTextColor() const { return barTextColour_; }
    void Redraw() { Refresh(false); }

    // The filled width at the last position change; -1 after a resize.
    int GetFilledWidth() const { return filledWidth_; }
    // How often the bar was drawn again because its filled part changed.
    int GetRedrawCount() const { return redraws_; }

  protected:
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(100, 16)); }

  private:
    void OnPaint(wxPaintEvent& event);
    wxFont TextFont() const;
    // The tooltip tells the text whole while it is drawn cut.
    void UpdateTip();

    int position_ = 0;
    int step_ = 1;
    int upper_ = 100;
    int lower_ = 0;
    CString text_;
    std::vector<CString> usualTexts_;
    BOOL showText_ = TRUE;
    int filledWidth_ = -1;
    COLORREF barColour_;
    COLORREF backgroundColour_;
    COLORREF textColour_;
    COLORREF barTextColour_;
    bool centred_ = true;
    int redraws_ = 0;
};

// Widths of a row of panes that together keep `widths`' total, each pane
// at least its need where the total allows: the panes short of their need
// are given it, out of the room the others have above theirs (each gives
// in proportion to its room); where the total is less than the needs
// together, the widest panes are cut down to a common width, so that the
// narrower ones keep their need.
ADMINCONSOLE_API std::vector<int> FitWidthsToNeeds(const std::vector<int>& widths,
                                                   const std::vector<int>& needs);

// What each of a row of bars (none null) needs, `frame` pixels round it
// included: room for its usual texts where `total` holds them all, else
// for the text it shows now.
ADMINCONSOLE_API std::vector<int> BarRowNeeds(const std::vector<CTextProgressCtrl*>& bars,
                                              int total, int frame);

// Lays out a row of bars (left to right, the gaps between them kept) in
// the span they cover together, by FitWidthsToNeeds, so that each has
// room for its usual texts (its current text besides); a bar still too
// narrow draws them cut and tells them in its tooltip. Null bars are
// skipped.
ADMINCONSOLE_API void FitBarRow(const std::vector<CTextProgressCtrl*>& bars);

// A colour of the toolkit's as a colour value.
ADMINCONSOLE_API COLORREF ColorRefOf(const wxColour& colour);
ADMINCONSOLE_API wxColour ColourOfRef(COLORREF colour);
