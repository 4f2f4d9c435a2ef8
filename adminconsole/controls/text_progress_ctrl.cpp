#include "controls/text_progress_ctrl.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "core/controls/progress_models.h"

COLORREF ColorRefOf(const wxColour& colour) {
    return RGB(colour.Red(), colour.Green(), colour.Blue());
}

wxColour ColourOfRef(COLORREF colour) {
    return wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

CTextProgressCtrl::CTextProgressCtrl()
    : barColour_(ColorRefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT))),
      backgroundColour_(ColorRefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW))),
      textColour_(ColorRefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT))),
      barTextColour_(ColorRefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW))) {}

bool CTextProgressCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& at,
                               const wxSize& size, long style) {
    if (!wxControl::Create(parent, id, at, size,
                           style | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)) {
        return false;
    }
    SetBackgroundStyle(wxBG_STYLE_PAINT);  // the paint handler fills everything
    Bind(wxEVT_PAINT, &CTextProgressCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        filledWidth_ = -1;
        event.Skip();
    });
    return true;
}

void CTextProgressCtrl::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
}

void CTextProgressCtrl::GetRange(int& lower, int& upper) const {
    lower = lower_;
    upper = upper_;
}

int CTextProgressCtrl::SetPos(int position) {
    if (GetHandle() == nullptr) return -1;
    int old = position_;
    position_ = position;
    int filled = ProgressFilledWidth(GetClientSize().x, position_, lower_, upper_);
    if (filled != filledWidth_) {
        filledWidth_ = filled;
        ++redraws_;
        Refresh();
        Update();
    }
    return old;
}

int CTextProgressCtrl::SetStep(int step) {
    int old = step_;
    step_ = step;
    return old;
}

void CTextProgressCtrl::SetLabel(const wxString& label) {
    if (label == text_) return;
    text_ = label;
    Refresh();
}

void CTextProgressCtrl::SetShowText(BOOL show) {
    bool changed = (show != FALSE) != (showText_ != FALSE);
    showText_ = show;
    if (changed && GetHandle() != nullptr) Refresh();
}

void CTextProgressCtrl::OnPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    wxRect client = GetClientRect();
    dc.SetBackground(GetParent() != nullptr ? GetParent()->GetBackgroundColour()
                                            : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    dc.Clear();
    if (lower_ >= upper_) return;  // an empty range: nothing to show
    double fraction = ProgressFraction(position_, lower_, upper_);
    wxRect filled = client;
    filled.width = static_cast<int>(client.width * fraction);
    wxRect empty = client;
    empty.x = filled.GetRight() + 1;
    empty.width = client.width - filled.width;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ColourOfRef(barColour_)));
    dc.DrawRectangle(filled);
    dc.SetBrush(wxBrush(ColourOfRef(backgroundColour_)));
    dc.DrawRectangle(empty);
    if (!showText_ || text_.empty()) return;
    dc.SetFont(GetParent() != nullptr ? GetParent()->GetFont() : GetFont());
    dc.SetBackgroundMode(wxTRANSPARENT);
    int alignment = wxALIGN_CENTER_VERTICAL | (centred_ ? wxALIGN_CENTER_HORIZONTAL : wxALIGN_LEFT);
    {
        wxDCClipper clip(dc, filled);
        dc.SetTextForeground(ColourOfRef(barTextColour_));
        dc.DrawLabel(text_, client, alignment);
    }
    {
        wxDCClipper clip(dc, empty);
        dc.SetTextForeground(ColourOfRef(textColour_));
        dc.DrawLabel(text_, client, alignment);
    }
}
