/*
 * Lets a page taller than its window scroll by moving its child controls under a scroll bar of its
 * own. scroll_ counts in steps of kStepPixels, and the children sit that many steps above their
 * places in the template. OnVScroll and ScrollToTop therefore change the position and move the
 * children together.
 */
#include "controls/property_page_large.h"

#include <wx/settings.h>

#include <algorithm>

#include "controls/scroll_dialog.h"
#include "shell/dialog_groups.h"

CPropertyPageLarge::CPropertyPageLarge(int templateId) : ui::PropertyPage(templateId) {}

CPropertyPageLarge::CPropertyPageLarge(const ui::DialogTemplate& dialogTemplate)
    : ui::PropertyPage(dialogTemplate) {}

BOOL CPropertyPageLarge::OnInitDialog() {
    ui::PropertyPage::OnInitDialog();
    // Runs once even if the page is initialised again, since a second pass would add another bar
    // and bind the handlers twice.
    if (bar_ == nullptr) {
        int width = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
        bar_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition,
                               wxSize(width > 0 ? width : 16, -1), wxSB_VERTICAL);
        bar_->Hide();
        for (const wxEventTypeTag<wxScrollEvent>& type :
             {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
              wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_TOP,
              wxEVT_SCROLL_BOTTOM}) {
            bar_->Bind(type, &CPropertyPageLarge::OnScrollEvent, this);
        }
        Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) { HandleEnterAsTab(event); });
    }
    scroll_ = {};
    // The content is taken to be twice the client height: 300 pixels visible means 600 in all.
    virtualHeight_ = 2 * GetClientSize().y;
    if (m_scrollable) UpdateScrolling();
    return TRUE;
}

void CPropertyPageLarge::UpdateScrolling() {
    ScrollToTop();
    RecomputeRange();
}

void CPropertyPageLarge::ScrollToTop() {
    // The old position tells how far down to move, so it is cleared only afterwards.
    MoveContents(scroll_.position * kStepPixels);
    scroll_.position = 0;
    if (bar_ != nullptr) bar_->SetThumbPosition(0);
}

void CPropertyPageLarge::RecomputeRange() {
    scroll_.excess = ScrollExcess(virtualHeight_, GetClientSize().y, kStepPixels);
    scroll_.range = ScrollRange(scroll_.excess);
    scroll_.position = std::min(scroll_.position, scroll_.range);
    PlaceBar();
}

void CPropertyPageLarge::PlaceBar() {
    if (bar_ == nullptr) return;
    wxSize client = GetClientSize();
    bool shown = m_scrollable && scroll_.range > 0;
    // A thumb of 1 in range + 1 units lets the bar reach 0 to range: a range of 7 gives 8 units
    // and a last position of 7.
    bar_->SetScrollbar(scroll_.position, 1, scroll_.range + 1, 1);
    bar_->SetSize(client.x - bar_->GetSize().x, 0, bar_->GetSize().x, client.y);
    bar_->Show(shown);
    if (shown) bar_->Raise();
}

void CPropertyPageLarge::OnVScroll(ScrollRequest request, int thumb) {
    if (!m_scrollable) return;
    int movement = scroll_.Scroll(request, ScrollPage(scroll_.excess), thumb);
    // Contents move against the scroll: 2 steps down shift the children up by 2 * kStepPixels.
    if (movement != 0) MoveContents(-kStepPixels * movement);
    if (bar_ != nullptr) bar_->SetThumbPosition(scroll_.position);
}

void CPropertyPageLarge::OnScrollEvent(wxScrollEvent& event) {
    ScrollRequest request = ScrollRequestOfEvent(event.GetEventType());
    OnVScroll(request, event.GetPosition());
}

void CPropertyPageLarge::MoveContents(int dy) {
    if (dy == 0) return;
    for (wxWindow* child : GetChildren()) {
        // The bar is a child too and must stay in place.
        if (child != bar_) child->Move(child->GetPosition() + wxPoint(0, dy));
    }
    Refresh();
}
