// The base of the console's job, distribution and node property pages: a
// page that scrolls its contents in 5-pixel steps once its sheet had to be
// made shorter than the screen allows (ResizePropertySheet turns that on),
// over a virtual height of twice the client height it was made with; and
// Enter moves to the next control as Tab does.
#pragma once

#include <wx/scrolbar.h>

#include "core/controls/scroll_models.h"
#include "shell/window_layout.h"
#include "ui/property_sheet.h"

class ADMINCONSOLE_API CPropertyPageLarge : public ui::PropertyPage, public ScrollablePage {
  public:
    enum : int { kStepPixels = 5 };

    explicit CPropertyPageLarge(int templateId);
    explicit CPropertyPageLarge(const ui::DialogTemplate& dialogTemplate);

    BOOL OnInitDialog() override;
    void SetScrollable(BOOL scrollable) override { m_scrollable = scrollable; }
    BOOL IsScrollable() const { return m_scrollable; }
    void UpdateScrolling() override;
    // A request of the vertical scroll bar; nothing while not scrollable.
    void OnVScroll(ScrollRequest request, int thumb = 0);

    const ScrollAxis& GetScroll() const { return scroll_; }
    int GetVirtualHeight() const { return virtualHeight_; }
    wxScrollBar* GetScrollBar() const { return bar_; }

  protected:
    BOOL m_scrollable = FALSE;

  private:
    void ScrollToTop();
    void RecomputeRange();
    void MoveContents(int dy);
    void PlaceBar();
    void OnScrollEvent(wxScrollEvent& event);

    ScrollAxis scroll_;
    int virtualHeight_ = 0;
    wxScrollBar* bar_ = nullptr;
};
