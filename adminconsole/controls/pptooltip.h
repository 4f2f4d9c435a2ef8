// The console's rich tooltip: tools with a rectangle, a markup text
// (core/controls/tooltip_markup.h), an icon, a direction and an auto-pop delay,
// shown in a popup beside the pointer while it rests in a tool's rectangle.
// Behaviour, background effect and colour slots are kept as given; the
// popup draws on the first background colour slot.
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/imaglist.h>
#include <wx/timer.h>

#include <map>
#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxPopupWindow;
class wxWindow;

// Where the popup goes from the pointer.
enum PPToolTipDirection : int {
    PPTOOLTIP_LEFT_TOP = 0,
    PPTOOLTIP_RIGHT_TOP = 1,
    PPTOOLTIP_LEFT_BOTTOM = 2,
    PPTOOLTIP_RIGHT_BOTTOM = 3,
};

// Which fields of a tool hold a value of their own.
enum PPToolTipMask : unsigned {
    PPTOOLTIP_MASK_DIRECTION = 0x4,
};

// Colour slots of the background.
enum PPToolTipColour : int {
    PPTOOLTIP_COLOR_BK_BEGIN = 18,
    PPTOOLTIP_COLOR_BK_MID = 19,
    PPTOOLTIP_COLOR_BK_END = 20,
};

struct PPTOOLTIP_INFO {
    wxWindow* window = nullptr;
    wxRect rectBounds;  // in the window's client coordinates; empty: all of it
    CString sTooltip;   // markup
    int nIDIcon = 0;
    wxSize iconSize;  // 0 by 0: the icon's own size
    int nDirection = PPTOOLTIP_RIGHT_BOTTOM;
    unsigned nMask = 0;
};

class ADMINCONSOLE_API CPPToolTip : public wxEvtHandler {
  public:
    CPPToolTip();
    ~CPPToolTip() override;
    CPPToolTip(const CPPToolTip&) = delete;
    CPPToolTip& operator=(const CPPToolTip&) = delete;

    // False when there is no window to show over.
    bool Create(wxWindow* parent);

    void SetNotify(wxWindow* window) { notify_ = window; }
    wxWindow* GetNotify() const { return notify_; }
    void SetBehaviour(int behaviour) { behaviour_ = behaviour; }
    int GetBehaviour() const { return behaviour_; }
    void SetEffectBk(int effect, int granularity);
    int GetEffectBk() const { return effect_; }
    int GetEffectGranularity() const { return granularity_; }
    void SetColor(int slot, COLORREF colour) { colours_[slot] = colour; }
    COLORREF GetColor(int slot) const;
    void SetAutoPopDelay(int milliseconds) { autoPop_ = milliseconds; }
    int GetAutoPopDelay() const { return autoPop_; }
    // The images of a bitmap resource, side by side, `colourMask` clear.
    bool SetImageList(int bitmapId, int width, int height, int count, COLORREF colourMask);
    int GetImageCount() const;

    void AddTool(wxWindow* window, const CString& text, int iconId = 0,
                 const wxSize& iconSize = wxSize());
    int GetToolCount() const { return static_cast<int>(tools_.size()); }
    bool GetTool(int index, PPTOOLTIP_INFO& tool) const;
    void SetTool(int index, const PPTOOLTIP_INFO& tool);

    // The pointer moved over a tool's window (client coordinates): the
    // popup shows after a short rest inside the tool's rectangle and goes
    // when the pointer leaves it or the auto-pop delay passes.
    void RelayEvent(wxWindow* window, const wxPoint& where);
    // Shows tool `index` at once, as the rest would.
    void ShowNow(int index, const wxPoint& where);
    void Pop();
    bool IsShown() const;
    // The markup of the shown popup; empty while none shows.
    CString ShownMarkup() const;

  private:
    int ToolAt(wxWindow* window, const wxPoint& where) const;
    void OnShowTimer(wxTimerEvent& event);
    void OnPopTimer(wxTimerEvent& event);

    wxWindow* parent_ = nullptr;
    wxWindow* notify_ = nullptr;
    int behaviour_ = 0;
    int effect_ = 0;
    int granularity_ = 0;
    int autoPop_ = 5000;
    std::map<int, COLORREF> colours_;
    std::unique_ptr<wxImageList> images_;
    std::vector<PPTOOLTIP_INFO> tools_;
    wxTimer showTimer_;
    wxTimer popTimer_;
    int pendingTool_ = -1;
    wxPoint pendingAt_;
    wxPopupWindow* popup_ = nullptr;
    int shownTool_ = -1;
    CString shownMarkup_;
};
