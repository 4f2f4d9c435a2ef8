// The base of the large detail windows: a dialog built from its template
// that can be made smaller than its design and then scrolls its contents
// (8-pixel columns, 4-pixel rows), with a size grip in the bottom-right
// corner while no scroll bar is needed. It can load an accelerator table,
// so that the detail windows answer the job commands' keys.
#pragma once

#include <wx/scrolbar.h>

#include "core/controls/scroll_models.h"
#include "ui/dialog.h"

// The request a scroll bar's event makes.
ADMINCONSOLE_API ScrollRequest ScrollRequestOfEvent(wxEventType type);

// The size grip. GTK 3 draws none of its own: dragging this small window
// resizes the dialog it sits in.
class ADMINCONSOLE_API CGripper : public wxWindow {
  public:
    bool Create(wxWindow* parent, const wxPoint& at, const wxSize& size);

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxPoint dragStart_;
    wxSize sizeAtStart_;
};

class ADMINCONSOLE_API CScrollDialog : public ui::Dialog {
  public:
    enum : int { kColumnPixels = 8, kRowPixels = 4 };

    explicit CScrollDialog(int templateId, wxWindow* parent = nullptr);
    explicit CScrollDialog(const ui::DialogTemplate& dialogTemplate, wxWindow* parent = nullptr);

    // The accelerator table OnInitDialog loads; -1 loads none.
    void SetAccelerators(int id) { acceleratorId_ = id; }

    BOOL OnInitDialog() override;
    // A new client size: the contents go back to the top-left corner, the
    // ranges follow the new excesses, the grip shows only when nothing
    // needs scrolling and the window is not maximised.
    virtual void OnSize();
    // A scroll request of the vertical or horizontal bar.
    void OnVScroll(ScrollRequest request, int thumb = 0);
    void OnHScroll(ScrollRequest request, int thumb = 0);

    const ScrollAxis& GetVertical() const { return vertical_; }
    const ScrollAxis& GetHorizontal() const { return horizontal_; }
    wxSize GetDesignedClientSize() const { return designed_; }
    CGripper& GetGripper() { return gripper_; }
    wxScrollBar* GetScrollBar(int orientation) const;
    bool HasAccelerators() const { return accelerators_.IsOk(); }

  private:
    void Scroll(ScrollAxis& axis, wxScrollBar* bar, ScrollRequest request, int page, int thumb,
                bool vertical);
    // Moves every child but the bars and the grip.
    void MoveContents(int dx, int dy);
    void PlaceFrameWindows();
    void OnSizeEvent(wxSizeEvent& event);
    void OnScrollEvent(wxScrollEvent& event);

    int acceleratorId_ = -1;
    wxAcceleratorTable accelerators_;
    ScrollAxis horizontal_;
    ScrollAxis vertical_;
    wxSize designed_;
    bool initialised_ = false;
    CGripper gripper_;
    wxScrollBar* verticalBar_ = nullptr;
    wxScrollBar* horizontalBar_ = nullptr;
};
