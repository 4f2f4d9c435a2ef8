/*
 * Turns relayed pointer moves into a delayed popup. RelayEvent finds the tool under the pointer
 * and arms showTimer_. When that fires, ShowNow builds a popup from the tool's markup, places it
 * beside the pointer and arms popTimer_. Pop undoes all of this, and ShowNow calls it first, so at
 * most one popup is up at a time. The popup uses one layout routine both to find its size and to
 * paint.
 */
#include "controls/pptooltip.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <algorithm>

#include "controls/resource_loader.h"
#include "core/controls/tooltip_markup.h"

namespace {

constexpr int kShowDelayMs = 400;
constexpr int kTabWidth = 40;
constexpr int kMargin = 6;
constexpr int kGap = 4;
constexpr int kMinRuleWidth = 160;

// A COLORREF keeps red in its lowest byte, so the channels are taken out one by one rather than
// passed on as a number.
wxColour FromColorRef(COLORREF colour) {
    return wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The popup: the tool's icon on the left, the markup laid out line by line.
class TooltipPopup : public wxPopupWindow {
  public:
    // The markup is parsed once here, and each paint walks the kept items. The image list is
    // borrowed, not owned, and may be null.
    TooltipPopup(wxWindow* parent, const CString& markup, const wxBitmap& icon, wxImageList* images,
                 const wxColour& background)
        : wxPopupWindow(parent, wxBORDER_SIMPLE),
          items_(ParseTooltipMarkup(markup)),
          icon_(icon),
          images_(images) {
        // wxAutoBufferedPaintDC needs this style. The system then erases nothing, so the paint
        // handler clears the whole area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetBackgroundColour(background);
        wxClientDC dc(this);
        // The measuring pass gives the window its size. Painting repeats the same steps, so a
        // change to the layout must advance x and y alike in both passes.
        SetClientSize(Layout(dc, false));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC paint(this);
            paint.SetBackground(GetBackgroundColour());
            paint.Clear();
            Layout(paint, true);
        });
    }

  private:
    // Measures (draw = false) or draws the items; the size they take.
    wxSize Layout(wxDC& dc, bool draw) {
        const wxFont normal = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        wxFont bold = normal;
        bold.MakeBold();
        // Text starts right of the icon: with a 32 pixel icon at 6 + 32 + 4 = 42, without one at
        // 6.
        const int left = kMargin + (icon_.IsOk() ? icon_.GetWidth() + kGap : 0);
        if (draw && icon_.IsOk()) dc.DrawBitmap(icon_, kMargin, kMargin, true);
        dc.SetFont(normal);
        // At least 16 pixels, the width an inline image is given below, plus 2 between lines: a 13
        // pixel font still gives 18.
        const int lineHeight = std::max(dc.GetCharHeight(), 16) + 2;
        int x = left;
        int y = kMargin;
        int widest = left + kMinRuleWidth;
        std::vector<std::pair<int, int>> rules;  // (y, percent), drawn once the width is known
        for (const MarkupItem& item : items_) {
            switch (item.kind) {
                case MarkupItem::Text: {
                    dc.SetFont(item.bold ? bold : normal);
                    dc.SetTextForeground(item.coloured ? FromColorRef(item.colour)
                                                       : wxColour(*wxBLACK));
                    if (draw) dc.DrawText(item.text, x, y);
                    x += dc.GetTextExtent(item.text).GetWidth();
                    break;
                }
                case MarkupItem::Image:
                    // An index outside the list, or no list at all, draws nothing and takes no
                    // width.
                    if (images_ != nullptr && item.value >= 0 &&
                        item.value < images_->GetImageCount()) {
                        if (draw) images_->Draw(item.value, dc, x, y, wxIMAGELIST_DRAW_TRANSPARENT);
                        x += 16 + kGap;
                    }
                    break;
                case MarkupItem::Tab:
                    // Tab stops are columns counted from left, not from x. With left 6, value 3
                    // means x = 126; text already at 130 moves on by the gap to 134 instead of
                    // going back.
                    x = std::max(x + kGap, left + item.value * kTabWidth);
                    break;
                case MarkupItem::Rule:
                    rules.emplace_back(y + lineHeight / 2, item.value);
                    break;
                case MarkupItem::Break:
                    widest = std::max(widest, x);
                    x = left;
                    y += lineHeight;
                    break;
            }
        }
        // The last line has no Break to close it, so its width and height are counted here. Markup
        // that ends in a Break leaves x at left and gets no extra line.
        widest = std::max(widest, x);
        if (x != left) y += lineHeight;
        if (draw) {
            for (const auto& [ruleY, percent] : rules) {
                dc.SetPen(wxPen(wxColour(0, 0xAA, 0)));
                // The percentage is of the content width: left 6, widest 206 and 50 percent draw
                // from 6 to 106.
                dc.DrawLine(left, ruleY, left + (widest - left) * percent / 100, ruleY);
            }
        }
        const int iconBottom = icon_.IsOk() ? kMargin + icon_.GetHeight() : 0;
        // The taller of text and icon decides: one 18 pixel line ends at 24, a 32 pixel icon at
        // 38, so the height is 38 + 6 = 44.
        return wxSize(widest + kMargin, std::max(y, iconBottom) + kMargin);
    }

    std::vector<MarkupItem> items_;
    wxBitmap icon_;
    wxImageList* images_;
};

}  // namespace

// Both timers report to this object, and the timer ids tell the two handlers apart.
CPPToolTip::CPPToolTip() : showTimer_(this), popTimer_(this) {
    Bind(wxEVT_TIMER, &CPPToolTip::OnShowTimer, this, showTimer_.GetId());
    Bind(wxEVT_TIMER, &CPPToolTip::OnPopTimer, this, popTimer_.GetId());
}

CPPToolTip::~CPPToolTip() {
    Pop();
}

bool CPPToolTip::Create(wxWindow* parent) {
    parent_ = parent;
    return parent_ != nullptr;
}

void CPPToolTip::SetEffectBk(int effect, int granularity) {
    effect_ = effect;
    granularity_ = granularity;
}

COLORREF CPPToolTip::GetColor(int slot) const {
    auto found = colours_.find(slot);
    return found != colours_.end() ? found->second : RGB(255, 255, 225);
}

bool CPPToolTip::SetImageList(int bitmapId, int width, int height, int count, COLORREF colourMask) {
    CResourceLoader loader;
    wxBitmap strip = loader.LoadImage(bitmapId, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    if (!strip.IsOk()) return false;
    images_ = std::make_unique<wxImageList>(width, height, true, count);
    images_->Add(strip, FromColorRef(colourMask));
    return true;
}

int CPPToolTip::GetImageCount() const {
    return images_ ? images_->GetImageCount() : 0;
}

// The new tool covers its whole window and has no direction of its own. To narrow it, take a copy
// with GetTool, change it and hand it back to SetTool.
void CPPToolTip::AddTool(wxWindow* window, const CString& text, int iconId,
                         const wxSize& iconSize) {
    PPTOOLTIP_INFO tool;
    tool.window = window;
    tool.sTooltip = text;
    tool.nIDIcon = iconId;
    tool.iconSize = iconSize;
    tools_.push_back(tool);
}

bool CPPToolTip::GetTool(int index, PPTOOLTIP_INFO& tool) const {
    if (index < 0 || index >= GetToolCount()) return false;
    tool = tools_[static_cast<size_t>(index)];
    return true;
}

void CPPToolTip::SetTool(int index, const PPTOOLTIP_INFO& tool) {
    if (index < 0 || index >= GetToolCount()) return;
    tools_[static_cast<size_t>(index)] = tool;
}

// The first match in the order of adding wins, so a tool without a rectangle hides those added
// later for the same window.
int CPPToolTip::ToolAt(wxWindow* window, const wxPoint& where) const {
    for (size_t index = 0; index < tools_.size(); ++index) {
        const PPTOOLTIP_INFO& tool = tools_[index];
        if (tool.window != window) continue;
        if (tool.rectBounds.IsEmpty() || tool.rectBounds.Contains(where)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

void CPPToolTip::RelayEvent(wxWindow* window, const wxPoint& where) {
    const int tool = ToolAt(window, where);
    if (tool < 0) {
        showTimer_.Stop();
        Pop();
        return;
    }
    // Without this, each move inside the shown tool would arm the timer and rebuild the popup.
    if (tool == shownTool_ && IsShown()) return;
    pendingTool_ = tool;
    pendingAt_ = where;
    // Starting a running timer begins the wait anew: moves at 0 and 300 ms show the tip at 700 ms.
    showTimer_.StartOnce(kShowDelayMs);
}

void CPPToolTip::OnShowTimer(wxTimerEvent&) {
    ShowNow(pendingTool_, pendingAt_);
}

void CPPToolTip::OnPopTimer(wxTimerEvent&) {
    Pop();
}

void CPPToolTip::ShowNow(int index, const wxPoint& where) {
    // Done before the checks, so a bad index or an empty text still takes the old popup down. It
    // also cancels a pending show when this is called directly.
    Pop();
    PPTOOLTIP_INFO tool;
    if (!GetTool(index, tool) || tool.window == nullptr || tool.sTooltip.empty()) return;
    wxBitmap icon;
    if (tool.nIDIcon != 0) {
        CResourceLoader loader;
        wxIcon loaded =
            loader.LoadIcon(tool.nIDIcon, tool.iconSize.x, tool.iconSize.y, LR_DEFAULTCOLOR);
        if (loaded.IsOk()) icon = wxBitmap(loaded);
    }
    popup_ = new TooltipPopup(tool.window, tool.sTooltip, icon, images_.get(),
                              FromColorRef(GetColor(PPTOOLTIP_COLOR_BK_BEGIN)));
    const wxPoint pointer = tool.window->ClientToScreen(where);
    const wxSize size = popup_->GetSize();
    const int direction =
        (tool.nMask & PPTOOLTIP_MASK_DIRECTION) ? tool.nDirection : PPTOOLTIP_RIGHT_BOTTOM;
    const bool toLeft = direction == PPTOOLTIP_LEFT_TOP || direction == PPTOOLTIP_LEFT_BOTTOM;
    const bool above = direction == PPTOOLTIP_LEFT_TOP || direction == PPTOOLTIP_RIGHT_TOP;
    // For a pointer at (100, 100) and an 80 by 30 popup, right-bottom gives (112, 116) and
    // left-top gives (20, 70).
    wxPoint at(toLeft ? pointer.x - size.x : pointer.x + 12,
               above ? pointer.y - size.y : pointer.y + 16);
    // Kept on the screen the pointer is on.
    const int display = wxDisplay::GetFromPoint(pointer);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
    // The lower bound is applied last, so a popup larger than the area keeps its top left corner
    // in view.
    at.x = std::max(area.x, std::min(at.x, area.GetRight() - size.x));
    at.y = std::max(area.y, std::min(at.y, area.GetBottom() - size.y));
    popup_->Move(at);
    popup_->Show();
    shownTool_ = index;
    shownMarkup_ = tool.sTooltip;
    // With a delay of 0 or less the popup stays until Pop is called, for instance when the pointer
    // leaves the tool.
    if (autoPop_ > 0) popTimer_.StartOnce(autoPop_);
}

void CPPToolTip::Pop() {
    // A tip on its way does not come either.
    showTimer_.Stop();
    popTimer_.Stop();
    if (popup_ != nullptr) {
        // Clearing the pointer lets Pop be called again with nothing shown, as RelayEvent does on
        // moves outside the tools.
        popup_->Destroy();
        popup_ = nullptr;
    }
    shownTool_ = -1;
    shownMarkup_.clear();
}

bool CPPToolTip::IsShown() const {
    return popup_ != nullptr && popup_->IsShown();
}

CString CPPToolTip::ShownMarkup() const {
    return shownMarkup_;
}
