#include "controls/button_st.h"

#include <wx/settings.h>
#include <wx/tooltip.h>

#include "controls/resource_loader.h"

namespace {

constexpr int kIconSize = 16;

wxColour ColourOf(COLORREF color) {
    return wxColour(GetRValue(color), GetGValue(color), GetBValue(color));
}

}  // namespace

CButtonST::CButtonST() {
    Init();
}

CButtonST::CButtonST(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                     long style) {
    Init();
    Create(parent, id, at, size, style);
}

void CButtonST::Init() {
    Bind(wxEVT_ENTER_WINDOW, &CButtonST::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CButtonST::OnLeave, this);
}

bool CButtonST::Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& at,
                       const wxSize& size, long style) {
    if (!Create(parent, id, at, size, style)) return false;
    if (!text.empty()) SetLabel(text);
    return true;
}

bool CButtonST::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                       long style) {
    // A picture without a caption, drawn flat until the pointer is over it.
    long own = style & ~(wxBU_LEFT | wxBU_RIGHT | wxBU_TOP | wxBU_BOTTOM);
    return wxBitmapButton::Create(parent, id, wxBitmapBundle(), at, size,
                                  own | wxBU_EXACTFIT | wxBORDER_NONE);
}

int CButtonST::SetIcon(int iconIn, int iconOut) {
    CResourceLoader loader;
    wxIcon in = loader.LoadIcon(iconIn, kIconSize, kIconSize, LR_DEFAULTCOLOR);
    wxIcon out =
        iconOut != 0 ? loader.LoadIcon(iconOut, kIconSize, kIconSize, LR_DEFAULTCOLOR) : in;
    if (!in.IsOk() || !out.IsOk()) return BTNST_INVALIDRESOURCE;
    iconIn_ = iconIn;
    iconOut_ = iconOut != 0 ? iconOut : iconIn;
    wxBitmap normal(out);
    wxBitmap over(in);
    SetBitmapLabel(normal);
    SetBitmapCurrent(over);
    SetBitmapFocus(normal);
    SetBitmapDisabled(normal.ConvertToDisabled());
    InvalidateBestSize();
    return BTNST_OK;
}

int CButtonST::SetColor(int index, COLORREF color, BOOL repaint) {
    if (index < 0 || index >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
    colors_[index] = color;
    colorSet_[index] = true;
    if (repaint) ShowColours();
    return BTNST_OK;
}

int CButtonST::GetColor(int index, COLORREF* color) const {
    if (index < 0 || index >= BTNST_MAX_COLORS || color == nullptr) return BTNST_INVALIDINDEX;
    *color = colors_[index];
    return BTNST_OK;
}

void CButtonST::SetTooltipText(const CString& text, BOOL activate) {
    tooltip_ = text;
    // No caption shows, so the tooltip's text is what names the button to
    // the keyboard and to assistive tools.
    SetLabel(text);
    ActivateTooltip(activate);
}

void CButtonST::ActivateTooltip(BOOL activate) {
    tooltipActive_ = activate && !tooltip_.empty();
    if (tooltipActive_) {
        SetToolTip(tooltip_);
    } else {
        UnsetToolTip();
    }
}

int CButtonST::SetFlat(BOOL flat, BOOL repaint) {
    flat_ = flat != FALSE;
    if (repaint) Refresh();
    return BTNST_OK;
}

void CButtonST::OnEnter(wxMouseEvent& event) {
    pointerOver_ = true;
    ShowColours();
    event.Skip();
}

void CButtonST::OnLeave(wxMouseEvent& event) {
    pointerOver_ = false;
    ShowColours();
    event.Skip();
}

// The background where the toolkit lets a button's be set: the pointer-over
// slot while the pointer is over it, the normal slot (or the theme's) else.
void CButtonST::ShowColours() {
    int slot = pointerOver_ ? BTNST_COLOR_BK_IN : BTNST_COLOR_BK_OUT;
    if (colorSet_[slot]) {
        SetBackgroundColour(ColourOf(colors_[slot]));
    } else {
        SetBackgroundColour(wxNullColour);
    }
    Refresh();
}
