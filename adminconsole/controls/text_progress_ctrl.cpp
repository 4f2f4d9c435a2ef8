/*
 * Paints a progress bar with text over it and shares out the width of a row of such bars so that
 * their texts fit. SetPos stores the position and repaints at once, but only when the filled width
 * in pixels changes; OnPaint then draws from the stored range, colours and text. NeededWidth is
 * the common measure: it decides when a text is cut, when the tip shows the whole text and what
 * each bar asks for in FitBarRow. FitBarRow gathers the widths, gets the needs from BarRowNeeds,
 * lets FitWidthsToNeeds divide the total and moves the bars.
 */
#include "controls/text_progress_ctrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdint>

#include "core/controls/progress_models.h"

namespace {

// The room kept between a bar's edges and its text.
constexpr int kTextMargin = 3;

}  // namespace

COLORREF ColorRefOf(const wxColour& colour) {
    return RGB(colour.Red(), colour.Green(), colour.Blue());
}

wxColour ColourOfRef(COLORREF colour) {
    return wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The text takes the bar's colour over the empty part and the window's colour over the filled
// part, so it stands out on both.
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
        // The remembered fill belongs to the old size; -1 keeps the next SetPos from comparing
        // with it.
        filledWidth_ = -1;
        UpdateTip();
        event.Skip();
    });
    return true;
}

// Does not repaint; SetLabel is the call that does.
void CTextProgressCtrl::SetText(const CString& text) {
    text_ = text;
    UpdateTip();
}

// Measuring, cutting and drawing all take this font, or a text judged to fit could be drawn too
// wide.
wxFont CTextProgressCtrl::TextFont() const {
    return GetParent() != nullptr ? GetParent()->GetFont() : GetFont();
}

// Includes both margins: a text 100 pixels wide needs 106. An empty text needs 0 and so claims no
// room.
int CTextProgressCtrl::NeededWidth(const wxString& text) const {
    if (text.empty()) return 0;
    const wxFont font = TextFont();
    int width = 0;
    GetTextExtent(text, &width, nullptr, nullptr, nullptr, &font);
    return width + 2 * kTextMargin;
}

CString CTextProgressCtrl::GetShownText() const {
    if (text_.empty() || GetHandle() == nullptr) return text_;
    const int room = GetClientSize().x;
    if (NeededWidth(text_) <= room) return text_;
    wxClientDC dc(const_cast<CTextProgressCtrl*>(this));
    dc.SetFont(TextFont());
    // The dots must fit between the margins, so a bar 50 pixels wide leaves 44 for the text; below
    // 6 pixels the limit stays at 0.
    return wxControl::Ellipsize(text_, dc, wxELLIPSIZE_END, std::max(room - 2 * kTextMargin, 0));
}

void CTextProgressCtrl::UpdateTip() {
    if (GetHandle() == nullptr) return;
    // The same test as in GetShownText, so the tip appears just when the drawn text is cut.
    const bool cut = showText_ && !text_.empty() && NeededWidth(text_) > GetClientSize().x;
    const wxString tip = cut ? wxString(text_) : wxString();
    if (GetToolTipText() == tip) return;
    if (tip.empty()) {
        UnsetToolTip();
    } else {
        SetToolTip(tip);
    }
}

void CTextProgressCtrl::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
}

void CTextProgressCtrl::GetRange(int& lower, int& upper) const {
    lower = lower_;
    upper = upper_;
}

// Without a window the position is not stored and the result is -1.
int CTextProgressCtrl::SetPos(int position) {
    if (GetHandle() == nullptr) return -1;
    int old = position_;
    position_ = position;
    int filled = ProgressFilledWidth(GetClientSize().x, position_, lower_, upper_);
    if (filled != filledWidth_) {
        filledWidth_ = filled;
        ++redraws_;
        Refresh();
        // Paints now instead of at the next turn of the event loop, so that the bar moves even
        // while the caller is busy.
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
    SetText(label);
    Refresh();
}

void CTextProgressCtrl::SetShowText(BOOL show) {
    // Compares truth values, since two different nonzero BOOLs both mean shown.
    bool changed = (show != FALSE) != (showText_ != FALSE);
    showText_ = show;
    UpdateTip();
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
    // Rounded down, with the rest going to the empty part: half of 101 pixels gives 50 filled and
    // 51 empty.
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
    const CString shown = GetShownText();
    dc.SetFont(TextFont());
    dc.SetBackgroundMode(wxTRANSPARENT);
    int alignment = wxALIGN_CENTER_VERTICAL | (centred_ ? wxALIGN_CENTER_HORIZONTAL : wxALIGN_LEFT);
    {
        // The whole text is drawn twice at the same place, each time clipped to one part, so a
        // letter across the edge changes colour there. The block ends the first clip before the
        // second is set; otherwise the two would intersect.
        wxDCClipper clip(dc, filled);
        dc.SetTextForeground(ColourOfRef(barTextColour_));
        dc.DrawLabel(shown, client, alignment);
    }
    {
        wxDCClipper clip(dc, empty);
        dc.SetTextForeground(ColourOfRef(textColour_));
        dc.DrawLabel(shown, client, alignment);
    }
}

int CTextProgressCtrl::UsualWidth() const {
    int width = NeededWidth(text_);
    for (const CString& text : usualTexts_) width = std::max(width, NeededWidth(text));
    return width;
}

// Keeps the sum of the widths. They come back unchanged when the lists differ in length, are empty
// or no pane is short.
std::vector<int> FitWidthsToNeeds(const std::vector<int>& widths, const std::vector<int>& needs) {
    std::vector<int> fitted = widths;
    if (widths.size() != needs.size() || widths.empty()) return fitted;
    int64_t total = 0;
    int64_t needed = 0;
    int64_t short_ = 0;  // what the panes short of their need lack
    int64_t room = 0;    // what the others have above theirs
    for (size_t i = 0; i < widths.size(); ++i) {
        total += widths[i];
        needed += needs[i];
        if (widths[i] < needs[i]) short_ += needs[i] - widths[i];
        if (widths[i] > needs[i]) room += widths[i] - needs[i];
    }
    if (short_ == 0) return fitted;
    if (needed > total) {
        // Too little for every need: the widest panes are cut down to one
        // width, as far as it takes, so that the narrow ones stay whole.
        int low = 0;
        // Looks for the largest cap whose total still fits. Widths 40, 40, 41 with needs 20, 90,
        // 90 give a total of 121 and a cap of 50.
        int high = *std::max_element(needs.begin(), needs.end());
        auto capped = [&needs](int cap) {
            int64_t sum = 0;
            for (int need : needs) sum += std::min(need, cap);
            return sum;
        };
        while (low < high) {
            // Rounded up so that the search ends: with low 4 and high 5 it tries 5, while rounding
            // down would try 4 for ever.
            const int cap = low + (high - low + 1) / 2;
            if (capped(cap) <= total) {
                low = cap;
            } else {
                high = cap - 1;
            }
        }
        // One more pixel of cap would not fit, so fewer pixels are left than there are capped
        // panes. In the example one is left, and the result is 20, 51, 50.
        int64_t left = total - capped(low);
        for (size_t i = 0; i < widths.size(); ++i) {
            fitted[i] = std::min(needs[i], low);
            if (needs[i] > low && left > 0) {
                ++fitted[i];
                --left;
            }
        }
        fitted.back() += static_cast<int>(left);
        return fitted;
    }
    // Each roomy pane gives its part of the lack, rounded up, and the
    // pixels given beyond the lack go back to the first roomy panes.
    int64_t given = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] < needs[i]) {
            fitted[i] = needs[i];
        } else if (widths[i] > needs[i]) {
            // Here room is at least short_, so no pane gives more than it has to spare. Widths 50,
            // 100, 100 with needs 61, 60, 60 lack 11: each roomy pane gives 6, one pixel goes
            // back, and the result is 61, 95, 94.
            const int64_t part = (short_ * (widths[i] - needs[i]) + room - 1) / room;
            fitted[i] = widths[i] - static_cast<int>(part);
            given += part;
        }
    }
    for (size_t i = 0; i < widths.size() && given > short_; ++i) {
        if (widths[i] > needs[i] && fitted[i] < widths[i]) {
            ++fitted[i];
            --given;
        }
    }
    return fitted;
}

// Takes no null bars; FitBarRow drops them first. The second set of needs may exceed the total as
// well, and FitWidthsToNeeds then caps it.
std::vector<int> BarRowNeeds(const std::vector<CTextProgressCtrl*>& bars, int total, int frame) {
    std::vector<int> needs;
    int64_t sum = 0;
    for (CTextProgressCtrl* bar : bars) {
        needs.push_back(bar->UsualWidth() + frame);
        sum += needs.back();
    }
    if (sum <= total) return needs;
    // No room for every usual text: the texts shown now first.
    needs.clear();
    for (CTextProgressCtrl* bar : bars) needs.push_back(bar->NeededWidth(bar->GetText()) + frame);
    return needs;
}

void FitBarRow(const std::vector<CTextProgressCtrl*>& bars) {
    std::vector<CTextProgressCtrl*> row;
    std::vector<wxRect> rects;
    std::vector<int> widths;
    int total = 0;
    for (CTextProgressCtrl* bar : bars) {
        if (bar == nullptr) continue;
        row.push_back(bar);
        rects.push_back(bar->GetRect());
        widths.push_back(rects.back().width);
        total += widths.back();
    }
    if (row.empty()) return;
    const std::vector<int> given = FitWidthsToNeeds(widths, BarRowNeeds(row, total, 0));
    int x = rects.front().x;
    // Works from the rectangles read before any bar moved. With bars at 0 to 99 and from 104, the
    // gap is 104 - 99 - 1 = 4. As gaps and total width are kept, the row ends where it did.
    for (size_t i = 0; i < row.size(); ++i) {
        // The gap before each bar stays as the template had it.
        if (i > 0) x += rects[i].x - rects[i - 1].GetRight() - 1;
        row[i]->SetSize(x, rects[i].y, given[i], rects[i].height);
        x += given[i];
    }
}
