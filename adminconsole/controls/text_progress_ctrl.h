// A progress bar that draws itself: the filled part and the empty part in
// colours of their own, and a centred text drawn in contrasting colours
// over the two parts (the job lists' stage bars, the details windows).
// An empty range draws nothing and fills nothing.
#pragma once

#include <wx/control.h>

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
    void SetText(const CString& text) { text_ = text; }
    CString GetText() const { return text_; }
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

    int position_ = 0;
    int step_ = 1;
    int upper_ = 100;
    int lower_ = 0;
    CString text_;
    BOOL showText_ = TRUE;
    int filledWidth_ = -1;
    COLORREF barColour_;
    COLORREF backgroundColour_;
    COLORREF textColour_;
    COLORREF barTextColour_;
    bool centred_ = true;
    int redraws_ = 0;
};

// A colour of the toolkit's as a colour value.
ADMINCONSOLE_API COLORREF ColorRefOf(const wxColour& colour);
ADMINCONSOLE_API wxColour ColourOfRef(COLORREF colour);
