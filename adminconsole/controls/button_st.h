// The console's small picture buttons (the list buttons, the schedule
// bars, the host and rule pages): a bitmap button with an icon for the
// pointer over it and one for the rest of the time, colour slots, a tooltip
// that can be switched off, and flat drawing. It takes the focus, Space and
// Enter press it, and since it shows no caption its tooltip text is its
// accessible name.
#pragma once

#include <wx/bmpbuttn.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API CButtonST : public wxBitmapButton {
  public:
    enum : int {
        BTNST_OK = 0,
        BTNST_INVALIDRESOURCE = 1,
        BTNST_INVALIDINDEX = 3,
    };
    // Colour slots.
    enum : int {
        BTNST_COLOR_BK_IN = 0,  // background while the pointer is over it
        BTNST_COLOR_FG_IN,
        BTNST_COLOR_BK_OUT,
        BTNST_COLOR_FG_OUT,
        BTNST_COLOR_BK_FOCUS,
        BTNST_COLOR_FG_FOCUS,
        BTNST_MAX_COLORS,
    };

    CButtonST();
    CButtonST(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);
    // The form a dialog's data exchange makes it in, in a template
    // button's place; the button's text becomes its name.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& at,
                const wxSize& size, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // The console's embedded icons by id: `iconIn` while the pointer is
    // over the button, `iconOut` otherwise (0: the same as iconIn).
    int SetIcon(int iconIn, int iconOut = 0);
    int GetIconIn() const { return iconIn_; }
    int GetIconOut() const { return iconOut_; }

    int SetColor(int index, COLORREF color, BOOL repaint = TRUE);
    int GetColor(int index, COLORREF* color) const;

    // The tooltip, which also names the button.
    void SetTooltipText(const CString& text, BOOL activate = TRUE);
    void ActivateTooltip(BOOL activate = TRUE);
    CString GetTooltipText() const { return tooltip_; }
    bool IsTooltipActive() const { return tooltipActive_; }

    int SetFlat(BOOL flat = TRUE, BOOL repaint = TRUE);
    bool IsFlat() const { return flat_; }
    bool IsPointerOver() const { return pointerOver_; }

  private:
    void Init();
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void ShowColours();

    int iconIn_ = 0;
    int iconOut_ = 0;
    COLORREF colors_[BTNST_MAX_COLORS] = {};
    bool colorSet_[BTNST_MAX_COLORS] = {};
    CString tooltip_;
    bool tooltipActive_ = false;
    bool flat_ = true;
    bool pointerOver_ = false;
};
