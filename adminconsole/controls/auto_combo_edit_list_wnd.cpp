#define GUI_ASSERT_CAPTION "Auto Combo-Edit Control"
#include "controls/auto_combo_edit_list_wnd.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/auto_combo_edit.h"
#include "shell/replicationutil.h"

namespace {

// Up to this many shown entries, keyboard scrolling is animated.
constexpr int kAnimateLimit = 50;

int Border() {
    return std::max(1, wxSystemSettings::GetMetric(wxSYS_BORDER_Y));
}

int ScrollBarWidth() {
    return wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
}

int HScrollHeight() {
    return std::max(8, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y));
}

wxRect ParentRectOf(wxWindow* control) {
    wxWindow* top = wxGetTopLevelParent(control);
    return top != nullptr ? top->GetScreenRect() : wxRect();
}

}  // namespace

CACListWnd::CACListWnd(wxWindow* parent)
    : wxPopupWindow(parent, wxBORDER_SIMPLE),
      m_hideCheck(this),
      m_clickClose(this),
      m_scrollStep(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CACListWnd::OnPaint, this);
    Bind(wxEVT_MOTION, &CACListWnd::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &CACListWnd::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CACListWnd::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &CACListWnd::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &CACListWnd::OnMouse, this);
    Bind(wxEVT_SIZE, &CACListWnd::OnSize, this);
    Bind(wxEVT_TIMER, &CACListWnd::OnHideCheck, this, m_hideCheck.GetId());
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { Show(false); }, m_clickClose.GetId());
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            // One row nearer to the model's top, until it is reached.
            if (m_drawTop < m_model.top) ++m_drawTop;
            if (m_drawTop > m_model.top) --m_drawTop;
            if (m_scroll != nullptr) m_scroll->SetThumbPosition(m_drawTop);
            Refresh();
            if (m_drawTop != m_model.top) m_scrollStep.StartOnce(kScrollStepMs);
        },
        m_scrollStep.GetId());
}

CACListWnd::~CACListWnd() {
    m_model.RemoveAll();
}

CACEdit* CACListWnd::OwnerOrAssert() const {
    GUI_ASSERT(m_owner != nullptr);
    return m_owner;
}

void CACListWnd::Init(CACEdit* owner) {
    m_scroll = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 100), wxSB_VERTICAL);
    m_scroll->Bind(wxEVT_SCROLL_THUMBTRACK, &CACListWnd::OnScroll, this);
    m_scroll->Bind(wxEVT_SCROLL_CHANGED, &CACListWnd::OnScroll, this);
    m_scroll->Bind(wxEVT_SCROLL_LINEUP, &CACListWnd::OnScroll, this);
    m_scroll->Bind(wxEVT_SCROLL_LINEDOWN, &CACListWnd::OnScroll, this);
    m_scroll->Bind(wxEVT_SCROLL_PAGEUP, &CACListWnd::OnScroll, this);
    m_scroll->Bind(wxEVT_SCROLL_PAGEDOWN, &CACListWnd::OnScroll, this);
    m_owner = owner;
    PlaceScrollBar();
    m_model.top = m_drawTop = 0;
    UpdateScrollInfo();
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    m_rowHeight = std::max(1, GetTextExtent("Hg").y);
}

int CACListWnd::EntryWidth() const {
    int width = GetClientSize().x;
    if (m_scroll != nullptr && m_scroll->IsShown()) width -= m_scroll->GetSize().x;
    return std::max(0, width);
}

wxRect CACListWnd::GripRect() const {
    int side = ScrollBarWidth();
    wxSize client = GetClientSize();
    return wxRect(client.x - side, client.y - side, side, side);
}

wxSize CACListWnd::MinimumTrackSize() const {
    const int n = m_model.Count();
    int content = n * m_rowHeight + 2 * Border();
    int floor = 2 * HScrollHeight() + 2 * Border() + ScrollBarWidth();
    int height = (m_model.rows > n - 1 && content < floor) ? content : floor;
    int width = m_owner != nullptr && m_owner->Control() != nullptr
                    ? m_owner->Control()->GetSize().x
                    : 4 * wxSystemSettings::GetMetric(wxSYS_HSCROLL_ARROW_X);
    return wxSize(width, height);
}

void CACListWnd::PlaceScrollBar() {
    if (m_scroll == nullptr) return;
    wxSize client = GetClientSize();
    int width = ScrollBarWidth();
    m_scroll->SetSize(client.x - width, -1, width, std::max(1, client.y - HScrollHeight() + 1));
    m_scroll->SetThumbPosition(m_model.top);
}

void CACListWnd::UpdateScrollInfo() {
    if (m_model.Count() == 0) return;
    m_model.UpdateScrollInfo(GetClientSize().y, m_rowHeight);
    if (m_scroll != nullptr) {
        m_scroll->SetScrollbar(m_model.top, std::max(1, m_model.rows), m_model.Count(),
                               std::max(1, m_model.rows));
        m_scroll->Show(m_model.ScrollBarShown());
    }
    if (!IsAnimating()) m_drawTop = m_model.top;
}

void CACListWnd::Place() {
    wxWindow* control = m_owner->Control();
    wxRect owner = control->GetScreenRect();
    wxSize size(owner.width, m_model.Height(m_rowHeight, Border()));
    if (m_remembered != wxDefaultSize) size = m_remembered;
    SetSize(owner.x, owner.y + owner.height, size.x, size.y);
    PlaceScrollBar();
    UpdateScrollInfo();
}

int CACListWnd::FilterEntries(int startAfter, const CString& text, bool showAll) {
    if (!showAll && m_owner == nullptr) {
        Show(false);
        return -1;
    }
    int result = m_model.FilterEntries(startAfter, text, showAll);
    if (result == -1) {
        Show(false);
        return -1;
    }
    if (m_model.Count() == 0) {
        Show(false);
        return 1;
    }
    if (OwnerOrAssert() == nullptr) {
        Show(false);
        return -1;
    }
    Place();
    Show(true);
    Refresh();
    return 1;
}

int CACListWnd::FilterAndSelect(const CString& text) {
    int result = FilterEntries(-1, text, false);
    if (result == 1 && m_model.Count() > 0) SelectEntry(0);
    return result;
}

void CACListWnd::ShowAllEntries() {
    if (m_model.ShowAllEntries()) FilterEntries(0, CString(), true);
}

void CACListWnd::StartAnimation(bool animate) {
    if (m_scroll != nullptr) m_scroll->SetThumbPosition(m_model.top);
    if (!animate || m_model.Count() > kAnimateLimit) {
        m_scrollStep.Stop();
        m_drawTop = m_model.top;
        Refresh();
        return;
    }
    if (m_drawTop != m_model.top && !m_scrollStep.IsRunning())
        m_scrollStep.StartOnce(kScrollStepMs);
    Refresh();
}

CString CACListWnd::StepSelection(ACKey key) {
    CString text = m_model.StepSelection(key);
    StartAnimation(true);
    return text;
}

bool CACListWnd::SelectEntry(int index) {
    bool selected = m_model.SelectEntry(index);
    StartAnimation(index != -1);
    return selected;
}

bool CACListWnd::GetEntryText(int index, CString* out) const {
    if (index < 0 || index >= static_cast<int>(m_model.words.size())) return false;
    *out = m_model.words[static_cast<std::size_t>(index)];
    return true;
}

bool CACListWnd::Show(bool show) {
    if (show) {
        m_hideCheck.Start(kHideCheckMs);
        if (OwnerOrAssert() != nullptr) m_ownerParentRect = ParentRectOf(m_owner->Control());
    } else {
        m_hideCheck.Stop();
        m_clickClose.Stop();
        m_scrollStep.Stop();
        m_model.Reset();
        m_drawTop = 0;
        if (m_dragging && HasCapture()) ReleaseMouse();
        m_dragging = false;
    }
    return wxPopupWindow::Show(show);
}

void CACListWnd::OnHideCheck(wxTimerEvent&) {
    if (OwnerOrAssert() == nullptr) return;
    // A moved or resized dialog leaves the list behind: close it.
    if (ParentRectOf(m_owner->Control()) != m_ownerParentRect) Show(false);
}

void CACListWnd::OnSize(wxSizeEvent& event) {
    PlaceScrollBar();
    UpdateScrollInfo();
    if (m_remembered != wxDefaultSize) m_remembered = GetSize();
    Refresh();
    event.Skip();
}

void CACListWnd::OnScroll(wxScrollEvent& event) {
    const int n = m_model.Count();
    int top = m_model.top;
    wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLL_LINEUP)
        --top;
    else if (type == wxEVT_SCROLL_LINEDOWN)
        ++top;
    else if (type == wxEVT_SCROLL_PAGEUP)
        top -= m_model.rows;
    else if (type == wxEVT_SCROLL_PAGEDOWN)
        top += m_model.rows;
    else
        top = event.GetPosition();
    top = std::clamp(top, 0, std::max(0, n - m_model.rows));
    if (top != m_model.top) {
        m_model.top = m_drawTop = top;
        m_scroll->SetThumbPosition(top);
        Refresh();
    }
}

void CACListWnd::OnMouse(wxMouseEvent& event) {
    wxPoint at = event.GetPosition();
    if (m_dragging) {
        if (event.Dragging() || event.Moving()) {
            wxPoint screen = ClientToScreen(at);
            wxSize minimum = MinimumTrackSize();
            wxSize size(std::max(minimum.x, m_dragSize.x + screen.x - m_dragStart.x),
                        std::max(minimum.y, m_dragSize.y + screen.y - m_dragStart.y));
            m_remembered = size;
            SetSize(size);
        } else if (event.LeftUp()) {
            m_dragging = false;
            if (HasCapture()) ReleaseMouse();
        }
        return;
    }
    if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        const int n = m_model.Count();
        int top =
            std::clamp(m_model.top - event.GetWheelRotation() / std::max(1, event.GetWheelDelta()),
                       0, std::max(0, n - m_model.rows));
        m_model.top = m_drawTop = top;
        if (m_scroll != nullptr) m_scroll->SetThumbPosition(top);
        Refresh();
        return;
    }
    if (event.RightDown()) {
        Show(false);
        return;
    }
    bool inEntries = at.x >= 2 && at.x < EntryWidth();
    int index = inEntries ? m_model.EntryAtRow(at.y, m_rowHeight) : -1;
    if (event.Moving()) {
        if (index >= 0 && index != m_model.selection) {
            m_model.selection = index;
            Refresh();
        }
        return;
    }
    if (event.LeftDown()) {
        if (GripRect().Contains(at)) {
            // The corner grip is the list's only sizing area.
            m_dragging = true;
            m_dragStart = ClientToScreen(at);
            m_dragSize = GetSize();
            m_remembered = m_dragSize;
            CaptureMouse();
            return;
        }
        if (index >= 0) {
            SelectEntry(index);
            if (CACEdit* owner = OwnerOrAssert()) owner->OnListNotify(ACN_ENTRY_TAKEN);
            Update();
            m_clickClose.StartOnce(kClickCloseMs);
            return;
        }
        if (!wxRect(GetClientSize()).Contains(at)) Show(false);
    }
}

void CACListWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxSize client = GetClientSize();
    const int width = EntryWidth();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int index = m_drawTop; index < m_model.Count(); ++index) {
        int y = (index - m_drawTop) * m_rowHeight;
        if (y >= client.y) break;
        bool selected = index == m_model.selection;
        if (selected) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
            dc.DrawRectangle(0, y, width, m_rowHeight);
        }
        dc.SetTextForeground(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                                  : wxSYS_COLOUR_WINDOWTEXT));
        wxRect row(2, y, std::max(0, width - 2), m_rowHeight);
        wxString text = wxControl::Ellipsize(m_model.shown[static_cast<std::size_t>(index)], dc,
                                             wxELLIPSIZE_END, row.width, 0);
        dc.DrawLabel(text, row, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    }
    // The size grip: diagonal lines in the corner.
    wxRect grip = GripRect();
    if (m_scroll != nullptr && m_scroll->IsShown()) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.DrawRectangle(grip);
    }
    const wxColour colours[] = {wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW),
                                wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE),
                                wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW),
                                wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)};
    for (int i = 0; i < std::min(20, grip.width); ++i) {
        dc.SetPen(wxPen(colours[i % 4], 1));
        dc.DrawLine(grip.GetRight() - i, grip.GetBottom() + 1, grip.GetRight() + 1,
                    grip.GetBottom() - i);
    }
}
