// Splitter bars for dialogs: a thin control between two groups of controls
// becomes a bar the operator drags; the controls attached to its first side
// (left or top) and its second side (right or bottom) follow it, within
// minimum sizes. CxSplitterWnd is dragged left and right, CySplitterWnd up
// and down. After a drag the parent gets the moved notice (the distance and
// the bar's id).
//
// The geometry works along the bar's axis only, in the parent's client
// coordinates, so it is the same for both bars and needs no display.
#pragma once

#include <wx/event.h>
#include <wx/overlay.h>
#include <wx/window.h>

#include <optional>
#include <span>
#include <vector>

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

// ---- geometry along the axis ------------------------------------------------

// A stretch of the axis: start included, end excluded.
struct SplitterSpan {
    int start;
    int end;
    int Length() const { return end - start; }
    bool operator==(const SplitterSpan&) const = default;
};

struct SplitterPaneSpan {
    SplitterSpan span;
    int margin;      // pixels between the pane's near edge and the bar
    bool resizable;  // only the near edge follows (the pane limits the drag)
};

// Where the bar may go: its start no lower than lo, its end no higher than
// hi.
struct SplitterLimits {
    int lo;
    int hi;
};

// The drag limits inside the parent's client stretch; none when there is
// no room to drag.
ADMINCONSOLE_API std::optional<SplitterLimits> SplitterDragLimits(
    SplitterSpan client, std::span<const SplitterPaneSpan> first,
    std::span<const SplitterPaneSpan> second, int minFirst, int minSecond);
// The distance `delta` cut so that the moved bar stays within the limits.
ADMINCONSOLE_API int ClampSplitterDelta(SplitterSpan bar, SplitterLimits limits, int delta);
// Where a pane goes after the bar: a first-side pane ends `margin` before
// the bar, a second-side pane starts `margin` after it; a pane that is not
// resizable keeps its length.
ADMINCONSOLE_API SplitterSpan PlaceFirstPane(SplitterSpan bar, const SplitterPaneSpan& pane);
ADMINCONSOLE_API SplitterSpan PlaceSecondPane(SplitterSpan bar, const SplitterPaneSpan& pane);

// ---- the moved notice -------------------------------------------------------

// The notice's number among the console's window messages.
inline constexpr int WM_SPLITTER_MOVED = 2024;
// Sent to the parent after a drag that moved the bar: GetInt() the signed
// distance in pixels along the bar's axis, GetId() the bar's id.
wxDECLARE_EXPORTED_EVENT(ADMINCONSOLE_API, VX_EVT_SPLITTER_MOVED, wxCommandEvent);

// ---- the bars ---------------------------------------------------------------

class ADMINCONSOLE_API CSplitterBar : public wxWindow {
  public:
    ~CSplitterBar() override;

    // Takes the place of the parent's control of that id (its rectangle and
    // id; the control goes) and sets both minimum sizes to 10. Always TRUE.
    BOOL BindToControl(wxWindow* parent, int controlId);
    // Forgets every pane.
    void Unbind();
    void SetMinPaneSizes(int first, int second);
    // A pane by the parent's control id or by window. Always TRUE.
    BOOL AttachFirstPane(int controlId, int margin, BOOL resizable);
    BOOL AttachFirstPane(wxWindow* pane, int margin, BOOL resizable);
    BOOL AttachSecondPane(int controlId, int margin, BOOL resizable);
    BOOL AttachSecondPane(wxWindow* pane, int margin, BOOL resizable);
    // Places every pane after the bar's current position.
    void RecalcLayout();

    bool IsDragging() const { return dragging_; }
    int GetMinFirst() const { return minFirst_; }
    int GetMinSecond() const { return minSecond_; }

  protected:
    // horizontal: the bar moves left and right.
    explicit CSplitterBar(bool horizontal) : horizontal_(horizontal) {}

  private:
    struct Pane {
        bool byWindow;
        int id;
        wxWindow* window;
        int margin;
        bool resizable;
    };

    wxWindow* PaneWindow(const Pane& pane) const;
    SplitterSpan Along(const wxRect& rect) const;
    wxRect WithSpan(wxRect rect, SplitterSpan span) const;
    std::vector<SplitterPaneSpan> Spans(const std::vector<Pane>& panes) const;
    int AlongPoint(const wxPoint& point) const;
    // The mouse in the parent's client coordinates.
    wxPoint MouseInParent(const wxMouseEvent& event) const;

    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void DrawDragRectangle();
    // Ends the drag and applies the last distance.
    void EndDrag();

    bool horizontal_;
    wxWindow* parent_ = nullptr;
    std::vector<Pane> first_;
    std::vector<Pane> second_;
    int minFirst_ = 10;
    int minSecond_ = 10;

    bool dragging_ = false;
    int dragStart_ = 0;  // the mouse along the axis when the button went down
    int delta_ = 0;
    SplitterLimits limits_{};
    wxOverlay overlay_;

    wxDECLARE_EVENT_TABLE();
};

class ADMINCONSOLE_API CxSplitterWnd : public CSplitterBar {
  public:
    CxSplitterWnd() : CSplitterBar(true) {}
};

class ADMINCONSOLE_API CySplitterWnd : public CSplitterBar {
  public:
    CySplitterWnd() : CSplitterBar(false) {}
};
