// The TimeFramePicker: a week of hour cells, one row a day from Sunday,
// one column an hour. A press on a cell marks it (or clears a marked one)
// and a drag carries that to every cell it passes; the arrow keys move the
// cell cursor, Space marks or clears the cell under it. Below the cells the
// control writes the time-frame text it stands for.
#include "WidgetPack/time_frame_picker.h"

#include <strings.h>
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstring>

#include "time_frame_cells.h"

namespace widgetpack {

namespace {

constexpr const char* kDayLetters[TimeFrameCells::kDays] = {"Sun", "Mon", "Tue", "Wed",
                                                            "Thu", "Fri", "Sat"};

class TimeFramePicker final : public wxControl, public ITimeFramePicker {
  public:
    TimeFramePicker(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
        : wxControl(parent, id, position, size, wxBORDER_NONE | wxWANTS_CHARS) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        SetName("TimeFramePicker");
        Bind(wxEVT_PAINT, &TimeFramePicker::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &TimeFramePicker::OnLeftDown, this);
        Bind(wxEVT_MOTION, &TimeFramePicker::OnMotion, this);
        Bind(wxEVT_LEFT_UP, &TimeFramePicker::OnLeftUp, this);
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
        Bind(wxEVT_KEY_DOWN, &TimeFramePicker::OnKeyDown, this);
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            Refresh();
            event.Skip();
        });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            Refresh();
            event.Skip();
        });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            Refresh();
            event.Skip();
        });
    }

    wxWindow* GetWindow() override { return this; }

    void SetEnabled(bool value) override { Enable(value); }
    bool GetEnabled() const override { return IsEnabled(); }
    void SetBorderVisible(bool value) override {
        border_ = value;
        Refresh();
    }
    bool GetBorderVisible() const override { return border_; }
    void SetControlFont(const wxFont& font) override {
        SetFont(font);
        Refresh();
    }
    wxFont GetControlFont() const override { return GetFont(); }

    void SetText(const std::string& text) override {
        text_ = text;
        cells_.Clear();
        shown_ = cells_.Parse(text);
        Refresh();
    }
    std::string GetText() const override { return text_; }

    void SetChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

    bool AcceptsFocus() const override { return IsEnabled(); }

  protected:
    wxSize DoGetBestSize() const override {
        return FromDIP(wxSize(kLabelWidth + 24 * 14, 9 * 14 + 4));
    }

  private:
    static constexpr int kLabelWidth = 34;

    struct Layout {
        int left, top, cellWidth, cellHeight;
    };

    Layout Geometry() const {
        wxSize size = GetClientSize();
        // A line of hour numbers above the cells, the text below them.
        int line = GetCharHeight() + 4;
        int left = FromDIP(kLabelWidth);
        int cellWidth = std::max(1, (size.x - left - 1) / TimeFrameCells::kHours);
        int cellHeight = std::max(1, (size.y - 2 * line - 1) / TimeFrameCells::kDays);
        return {left, line, cellWidth, cellHeight};
    }

    bool CellAt(const wxPoint& point, int& day, int& hour) const {
        Layout g = Geometry();
        if (point.x < g.left || point.y < g.top) return false;
        hour = (point.x - g.left) / g.cellWidth;
        day = (point.y - g.top) / g.cellHeight;
        return hour < TimeFrameCells::kHours && day < TimeFrameCells::kDays;
    }

    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
        dc.Clear();
        dc.SetFont(GetFont());
        Layout g = Geometry();
        bool enabled = IsEnabled();
        wxColour marked =
            enabled ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : wxColour(160, 160, 160);
        wxColour empty = enabled ? *wxWHITE : wxColour(235, 235, 235);
        dc.SetTextForeground(
            wxSystemSettings::GetColour(enabled ? wxSYS_COLOUR_WINDOWTEXT : wxSYS_COLOUR_GRAYTEXT));
        int step = dc.GetTextExtent("00").x + 4 > g.cellWidth ? 3 : 1;
        for (int hour = 0; hour < TimeFrameCells::kHours; hour += step)
            dc.DrawText(wxString::Format("%d", hour), g.left + hour * g.cellWidth + 2, 1);
        for (int day = 0; day < TimeFrameCells::kDays; ++day) {
            dc.DrawText(kDayLetters[day], 2, g.top + day * g.cellHeight);
            for (int hour = 0; hour < TimeFrameCells::kHours; ++hour) {
                dc.SetPen(wxPen(wxColour(190, 190, 190)));
                dc.SetBrush(wxBrush(cells_.Get(day, hour) ? marked : empty));
                dc.DrawRectangle(g.left + hour * g.cellWidth, g.top + day * g.cellHeight,
                                 g.cellWidth + 1, g.cellHeight + 1);
            }
        }
        if (HasFocus()) {
            dc.SetPen(wxPen(*wxBLACK, 2));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(g.left + cursorHour_ * g.cellWidth, g.top + cursorDay_ * g.cellHeight,
                             g.cellWidth + 1, g.cellHeight + 1);
        }
        int textTop = g.top + TimeFrameCells::kDays * g.cellHeight + 3;
        dc.DrawText(wxString::FromUTF8(text_.empty() ? std::string("(no time frame)") : text_),
                    g.left, textTop);
        if (border_) {
            dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(GetClientRect());
        }
    }

    void Mark(int day, int hour, bool value) {
        if (cells_.Get(day, hour) == value && shown_) return;
        cells_.Set(day, hour, value);
        shown_ = true;
        text_ = cells_.Text();
        changed_ = true;
        Refresh();
    }

    void Notify() {
        if (!changed_) return;
        changed_ = false;
        if (handler_) handler_();
    }

    void OnLeftDown(wxMouseEvent& event) {
        SetFocus();
        int day, hour;
        if (!CellAt(event.GetPosition(), day, hour)) return;
        cursorDay_ = day;
        cursorHour_ = hour;
        dragValue_ = !cells_.Get(day, hour);
        dragging_ = true;
        CaptureMouse();
        Mark(day, hour, dragValue_);
    }

    void OnMotion(wxMouseEvent& event) {
        int day, hour;
        if (dragging_ && CellAt(event.GetPosition(), day, hour)) Mark(day, hour, dragValue_);
    }

    void OnLeftUp(wxMouseEvent&) {
        if (HasCapture()) ReleaseMouse();
        EndDrag();
    }

    void EndDrag() {
        dragging_ = false;
        Notify();
    }

    void OnKeyDown(wxKeyEvent& event) {
        switch (event.GetKeyCode()) {
            case WXK_LEFT:
                cursorHour_ = std::max(0, cursorHour_ - 1);
                break;
            case WXK_RIGHT:
                cursorHour_ = std::min(TimeFrameCells::kHours - 1, cursorHour_ + 1);
                break;
            case WXK_UP:
                cursorDay_ = std::max(0, cursorDay_ - 1);
                break;
            case WXK_DOWN:
                cursorDay_ = std::min(TimeFrameCells::kDays - 1, cursorDay_ + 1);
                break;
            case WXK_SPACE:
                Mark(cursorDay_, cursorHour_, !cells_.Get(cursorDay_, cursorHour_));
                Notify();
                break;
            case WXK_TAB:
                Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                           : wxNavigationKeyEvent::IsForward);
                return;
            default:
                event.Skip();
                return;
        }
        Refresh();
    }

    TimeFrameCells cells_;
    std::string text_;
    bool shown_ = true;  // the text is the cells' own
    bool border_ = true;
    bool dragging_ = false;
    bool dragValue_ = true;
    bool changed_ = false;
    int cursorDay_ = 0;
    int cursorHour_ = 0;
    std::function<void()> handler_;
};

}  // namespace

}  // namespace widgetpack

extern "C" __attribute__((visibility("default"))) widgetpack::ITimeFramePicker*
WidgetPackCreateControl(const char* class_id, wxWindow* parent, int id, int x, int y, int width,
                        int height) {
    if (class_id == nullptr || parent == nullptr ||
        strcasecmp(class_id, widgetpack::kTimeFramePickerClassId) != 0)
        return nullptr;
    return new widgetpack::TimeFramePicker(parent, id, wxPoint(x, y), wxSize(width, height));
}
