#include "controls/splitter_wnd.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

wxDEFINE_EVENT(VX_EVT_SPLITTER_MOVED, wxCommandEvent);

namespace {

constexpr int kDefaultMinimum = 10;

}  // namespace

// ---- geometry ----------------------------------------------------------------

std::optional<SplitterLimits> SplitterDragLimits(SplitterSpan client,
                                                 std::span<const SplitterPaneSpan> first,
                                                 std::span<const SplitterPaneSpan> second,
                                                 int minFirst, int minSecond) {
    SplitterLimits limits{client.start + minFirst, client.end - minSecond};
    for (const SplitterPaneSpan& pane : first) {
        if (pane.resizable) limits.lo = std::max(limits.lo, pane.span.start + minFirst);
    }
    for (const SplitterPaneSpan& pane : second) {
        if (pane.resizable) limits.hi = std::min(limits.hi, pane.span.end - minSecond);
    }
    if (limits.lo >= limits.hi) return std::nullopt;
    return limits;
}

int ClampSplitterDelta(SplitterSpan bar, SplitterLimits limits, int delta) {
    delta = std::min(delta, limits.hi - bar.end);
    return std::max(delta, limits.lo - bar.start);
}

SplitterSpan PlaceFirstPane(SplitterSpan bar, const SplitterPaneSpan& pane) {
    int end = bar.start - pane.margin;
    return {pane.resizable ? pane.span.start : end - pane.span.Length(), end};
}

SplitterSpan PlaceSecondPane(SplitterSpan bar, const SplitterPaneSpan& pane) {
    int start = bar.end + pane.margin;
    return {start, pane.resizable ? pane.span.end : start + pane.span.Length()};
}

// ---- the bar -------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CSplitterBar, wxWindow) EVT_LEFT_DOWN(CSplitterBar::OnLeftDown)
    EVT_MOTION(CSplitterBar::OnMotion) EVT_LEFT_UP(CSplitterBar::OnLeftUp)
        EVT_RIGHT_DOWN(CSplitterBar::OnRightDown) EVT_KEY_DOWN(CSplitterBar::OnKeyDown)
            EVT_MOUSE_CAPTURE_LOST(CSplitterBar::OnCaptureLost) wxEND_EVENT_TABLE()

                CSplitterBar::~CSplitterBar() {
    // A bar destroyed in a drag lets the mouse go; nothing is applied.
    if (HasCapture()) ReleaseMouse();
}

BOOL CSplitterBar::BindToControl(wxWindow* parent, int controlId) {
    parent_ = parent;
    minFirst_ = kDefaultMinimum;
    minSecond_ = kDefaultMinimum;
    wxWindow* placeholder = parent->FindWindow(controlId);
    wxRect rect = placeholder != nullptr ? placeholder->GetRect() : wxRect();
    if (GetParent() == nullptr) {
        Create(parent, controlId, rect.GetPosition(), rect.GetSize(), wxWANTS_CHARS);
    } else {
        SetSize(rect);
    }
    if (placeholder != nullptr && placeholder != this) {
        MoveAfterInTabOrder(placeholder);
        placeholder->Destroy();
    }
    SetCursor(wxCursor(horizontal_ ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS));
    return TRUE;
}

void CSplitterBar::Unbind() {
    first_.clear();
    second_.clear();
}

void CSplitterBar::SetMinPaneSizes(int first, int second) {
    minFirst_ = first;
    minSecond_ = second;
}

BOOL CSplitterBar::AttachFirstPane(int controlId, int margin, BOOL resizable) {
    first_.push_back({false, controlId, nullptr, margin, resizable != FALSE});
    return TRUE;
}

BOOL CSplitterBar::AttachFirstPane(wxWindow* pane, int margin, BOOL resizable) {
    first_.push_back({true, 0, pane, margin, resizable != FALSE});
    return TRUE;
}

BOOL CSplitterBar::AttachSecondPane(int controlId, int margin, BOOL resizable) {
    second_.push_back({false, controlId, nullptr, margin, resizable != FALSE});
    return TRUE;
}

BOOL CSplitterBar::AttachSecondPane(wxWindow* pane, int margin, BOOL resizable) {
    second_.push_back({true, 0, pane, margin, resizable != FALSE});
    return TRUE;
}

wxWindow* CSplitterBar::PaneWindow(const Pane& pane) const {
    if (pane.byWindow) return pane.window;
    return parent_ != nullptr ? parent_->FindWindow(pane.id) : nullptr;
}

SplitterSpan CSplitterBar::Along(const wxRect& rect) const {
    return horizontal_ ? SplitterSpan{rect.x, rect.x + rect.width}
                       : SplitterSpan{rect.y, rect.y + rect.height};
}

wxRect CSplitterBar::WithSpan(wxRect rect, SplitterSpan span) const {
    if (horizontal_) {
        rect.x = span.start;
        rect.width = span.Length();
    } else {
        rect.y = span.start;
        rect.height = span.Length();
    }
    return rect;
}

std::vector<SplitterPaneSpan> CSplitterBar::Spans(const std::vector<Pane>& panes) const {
    std::vector<SplitterPaneSpan> spans;
    for (const Pane& pane : panes) {
        if (wxWindow* window = PaneWindow(pane)) {
            spans.push_back({Along(window->GetRect()), pane.margin, pane.resizable});
        }
    }
    return spans;
}

int CSplitterBar::AlongPoint(const wxPoint& point) const {
    return horizontal_ ? point.x : point.y;
}

wxPoint CSplitterBar::MouseInParent(const wxMouseEvent& event) const {
    return event.GetPosition() + GetPosition();
}

void CSplitterBar::RecalcLayout() {
    if (parent_ == nullptr) return;
    SplitterSpan bar = Along(GetRect());
    for (const Pane& pane : first_) {
        if (wxWindow* window = PaneWindow(pane)) {
            wxRect rect = window->GetRect();
            window->SetSize(
                WithSpan(rect, PlaceFirstPane(bar, {Along(rect), pane.margin, pane.resizable})));
        }
    }
    for (const Pane& pane : second_) {
        if (wxWindow* window = PaneWindow(pane)) {
            wxRect rect = window->GetRect();
            window->SetSize(
                WithSpan(rect, PlaceSecondPane(bar, {Along(rect), pane.margin, pane.resizable})));
        }
    }
    parent_->Refresh();
}

void CSplitterBar::OnLeftDown(wxMouseEvent& event) {
    if (parent_ == nullptr || dragging_ || wxWindow::GetCapture() != nullptr) return;
    wxSize client = parent_->GetClientSize();
    std::vector<SplitterPaneSpan> first = Spans(first_);
    std::vector<SplitterPaneSpan> second = Spans(second_);
    std::optional<SplitterLimits> limits = SplitterDragLimits(
        {0, horizontal_ ? client.x : client.y}, first, second, minFirst_, minSecond_);
    if (!limits) return;  // no room to move
    limits_ = *limits;
    dragging_ = true;
    dragStart_ = AlongPoint(MouseInParent(event));
    delta_ = 0;
    SetFocus();  // Escape ends the drag
    CaptureMouse();
    DrawDragRectangle();
}

void CSplitterBar::OnMotion(wxMouseEvent& event) {
    if (!dragging_) return;
    delta_ = ClampSplitterDelta(Along(GetRect()), limits_,
                                AlongPoint(MouseInParent(event)) - dragStart_);
    DrawDragRectangle();
}

void CSplitterBar::OnLeftUp(wxMouseEvent& /*event*/) {
    if (dragging_) EndDrag();
}

void CSplitterBar::OnRightDown(wxMouseEvent& /*event*/) {
    if (dragging_) EndDrag();
}

void CSplitterBar::OnKeyDown(wxKeyEvent& event) {
    if (!dragging_) {
        event.Skip();
        return;
    }
    // Other keys are swallowed while the bar moves.
    if (event.GetKeyCode() == WXK_ESCAPE) EndDrag();
}

void CSplitterBar::OnCaptureLost(wxMouseCaptureLostEvent& /*event*/) {
    if (dragging_) EndDrag();
}

void CSplitterBar::DrawDragRectangle() {
    wxClientDC dc(parent_);
    wxDCOverlay overlay(overlay_, &dc);
    overlay.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW)));
    wxRect rect = GetRect();
    if (horizontal_) {
        rect.x += delta_;
    } else {
        rect.y += delta_;
    }
    dc.DrawRectangle(rect);
}

void CSplitterBar::EndDrag() {
    dragging_ = false;
    {
        wxClientDC dc(parent_);
        wxDCOverlay overlay(overlay_, &dc);
        overlay.Clear();
    }
    overlay_.Reset();
    if (HasCapture()) ReleaseMouse();
    if (delta_ == 0) return;
    int delta = delta_;
    delta_ = 0;
    wxRect rect = GetRect();
    SetSize(WithSpan(rect, {Along(rect).start + delta, Along(rect).end + delta}));
    RecalcLayout();
    wxCommandEvent moved(VX_EVT_SPLITTER_MOVED, GetId());
    moved.SetInt(delta);
    moved.SetEventObject(this);
    parent_->GetEventHandler()->ProcessEvent(moved);
}
