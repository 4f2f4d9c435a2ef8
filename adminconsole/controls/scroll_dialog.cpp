#include "controls/scroll_dialog.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "ui/menus.h"

namespace {

int SystemMetric(wxSystemMetric metric, int fallback) {
    int value = wxSystemSettings::GetMetric(metric);
    return value > 0 ? value : fallback;
}

}  // namespace

ScrollRequest ScrollRequestOfEvent(wxEventType type) {
    if (type == wxEVT_SCROLL_LINEUP) return ScrollRequest::LineBack;
    if (type == wxEVT_SCROLL_LINEDOWN) return ScrollRequest::LineForward;
    if (type == wxEVT_SCROLL_PAGEUP) return ScrollRequest::PageBack;
    if (type == wxEVT_SCROLL_PAGEDOWN) return ScrollRequest::PageForward;
    if (type == wxEVT_SCROLL_THUMBTRACK) return ScrollRequest::ThumbTrack;
    if (type == wxEVT_SCROLL_TOP) return ScrollRequest::ToStart;
    if (type == wxEVT_SCROLL_BOTTOM) return ScrollRequest::ToEnd;
    return ScrollRequest::Other;
}

bool CGripper::Create(wxWindow* parent, const wxPoint& at, const wxSize& size) {
    if (!wxWindow::Create(parent, wxID_ANY, at, size, wxFULL_REPAINT_ON_RESIZE)) return false;
    SetCursor(wxCursor(wxCURSOR_SIZENWSE));
    Bind(wxEVT_PAINT, &CGripper::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CGripper::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CGripper::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CGripper::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CGripper::OnCaptureLost, this);
    return true;
}

void CGripper::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    // Three diagonal ridges towards the corner.
    for (int offset = 3; offset < size.x && offset < size.y; offset += 4) {
        dc.DrawLine(size.x - 1, size.y - 1 - offset, size.x - 1 - offset, size.y - 1);
    }
}

void CGripper::OnLeftDown(wxMouseEvent& event) {
    wxWindow* dialog = wxGetTopLevelParent(this);
    if (dialog == nullptr) return;
    dragStart_ = wxGetMousePosition();
    sizeAtStart_ = dialog->GetSize();
    CaptureMouse();
}

void CGripper::OnMotion(wxMouseEvent& event) {
    if (!HasCapture() || !event.Dragging()) return;
    wxWindow* dialog = wxGetTopLevelParent(this);
    // Where the pointer is on the screen: the grip itself moves with the
    // corner it sizes, so positions relative to it go stale.
    wxPoint now = wxGetMousePosition();
    dialog->SetSize(sizeAtStart_ + wxSize(now.x - dragStart_.x, now.y - dragStart_.y));
}

void CGripper::OnLeftUp(wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
}

void CGripper::OnCaptureLost(wxMouseCaptureLostEvent&) {}

CScrollDialog::CScrollDialog(int templateId, wxWindow* parent) : ui::Dialog(templateId, parent) {}

CScrollDialog::CScrollDialog(const ui::DialogTemplate& dialogTemplate, wxWindow* parent)
    : ui::Dialog(dialogTemplate, parent) {}

BOOL CScrollDialog::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    horizontal_ = {};
    vertical_ = {};
    if (initialised_) return TRUE;  // shown again: the frame is made already
    designed_ = GetClientSize();
    initialised_ = true;

    int barWidth = SystemMetric(wxSYS_VSCROLL_X, 16);
    int barHeight = SystemMetric(wxSYS_HSCROLL_Y, 16);
    verticalBar_ =
        new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxSize(barWidth, -1), wxSB_VERTICAL);
    horizontalBar_ =
        new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxSize(-1, barHeight), wxSB_HORIZONTAL);
    verticalBar_->Hide();
    horizontalBar_->Hide();
    for (wxScrollBar* bar : {verticalBar_, horizontalBar_}) {
        for (const wxEventTypeTag<wxScrollEvent>& type :
             {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
              wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_TOP,
              wxEVT_SCROLL_BOTTOM}) {
            bar->Bind(type, &CScrollDialog::OnScrollEvent, this);
        }
    }
    gripper_.Create(this, wxPoint(designed_.x - barWidth, designed_.y - barHeight),
                    wxSize(barWidth, barHeight));

    // A frame the user can size, minimise and maximise.
    SetWindowStyleFlag(GetWindowStyleFlag() | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
                       wxSYSTEM_MENU | wxCAPTION);
    Bind(wxEVT_SIZE, &CScrollDialog::OnSizeEvent, this);

    if (acceleratorId_ != -1) {
        accelerators_ = ui::LoadAccelerators(acceleratorId_);
        if (accelerators_.IsOk()) SetAcceleratorTable(accelerators_);
    }
    return TRUE;
}

wxScrollBar* CScrollDialog::GetScrollBar(int orientation) const {
    return orientation == wxVERTICAL ? verticalBar_ : horizontalBar_;
}

void CScrollDialog::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    OnSize();
}

void CScrollDialog::OnSize() {
    if (!initialised_) return;
    wxSize client = GetClientSize();
    int backX = horizontal_.Resize(designed_.x, client.x, kColumnPixels);
    int backY = vertical_.Resize(designed_.y, client.y, kRowPixels);
    MoveContents(backX * kColumnPixels, backY * kRowPixels);
    bool maximised = IsMaximized();
    gripper_.Show(horizontal_.excess <= 0 && vertical_.excess <= 0 && !maximised);
    PlaceFrameWindows();
}

void CScrollDialog::PlaceFrameWindows() {
    wxSize client = GetClientSize();
    bool vertical = vertical_.range > 0;
    bool horizontal = horizontal_.range > 0;
    int barWidth = verticalBar_->GetSize().x;
    int barHeight = horizontalBar_->GetSize().y;
    // The bars show one page more than the range, so that the thumb has a
    // size; a range of 0 hides the bar.
    verticalBar_->SetScrollbar(vertical_.position, 1, vertical_.range + 1, 1);
    horizontalBar_->SetScrollbar(horizontal_.position, 1, horizontal_.range + 1, 1);
    verticalBar_->SetSize(client.x - barWidth, 0, barWidth,
                          client.y - (horizontal ? barHeight : 0));
    horizontalBar_->SetSize(0, client.y - barHeight, client.x - (vertical ? barWidth : 0),
                            barHeight);
    verticalBar_->Show(vertical);
    horizontalBar_->Show(horizontal);
    if (vertical) verticalBar_->Raise();
    if (horizontal) horizontalBar_->Raise();
    if (!IsMaximized() && gripper_.GetHandle() != nullptr) {
        wxSize grip = gripper_.GetSize();
        gripper_.Move(client.x - grip.x, client.y - grip.y);
        gripper_.Raise();
        gripper_.Refresh();
    }
}

void CScrollDialog::OnVScroll(ScrollRequest request, int thumb) {
    Scroll(vertical_, verticalBar_, request, ScrollPage(vertical_.excess), thumb, true);
}

void CScrollDialog::OnHScroll(ScrollRequest request, int thumb) {
    // A horizontal page is always 8 columns.
    Scroll(horizontal_, horizontalBar_, request, 8, thumb, false);
}

void CScrollDialog::Scroll(ScrollAxis& axis, wxScrollBar* bar, ScrollRequest request, int page,
                           int thumb, bool vertical) {
    if (!initialised_) return;
    int movement = axis.Scroll(request, page, thumb);
    if (movement != 0) {
        if (vertical) {
            MoveContents(0, -kRowPixels * movement);
        } else {
            MoveContents(-kColumnPixels * movement, 0);
        }
    }
    // The bar moved its thumb itself: it is put where the contents are.
    bar->SetThumbPosition(axis.position);
}

void CScrollDialog::OnScrollEvent(wxScrollEvent& event) {
    ScrollRequest request = ScrollRequestOfEvent(event.GetEventType());
    if (event.GetEventObject() == verticalBar_) {
        OnVScroll(request, event.GetPosition());
    } else {
        OnHScroll(request, event.GetPosition());
    }
}

void CScrollDialog::MoveContents(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    for (wxWindow* child : GetChildren()) {
        if (child == verticalBar_ || child == horizontalBar_ || child == &gripper_) continue;
        child->Move(child->GetPosition() + wxPoint(dx, dy));
    }
    Refresh();
}
