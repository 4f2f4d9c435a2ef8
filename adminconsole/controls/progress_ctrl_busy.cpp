/*
 * Paints a row of blocks from the model in state_ and from block sizes worked out from the client
 * area. While the timer runs it calls Step, which advances the model and asks for a repaint.
 * OnPaint gets the layout from the model, fills the background and passes each block to one of the
 * virtual Draw methods, which a derived class can replace.
 */
#include "controls/progress_ctrl_busy.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/text_progress_ctrl.h"

CProgressCtrlBusy::CProgressCtrlBusy(int blocks, int position)
    : state_(blocks, position),
      backgroundColour_(ColorRefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE))) {}

CProgressCtrlBusy::~CProgressCtrlBusy() {
    timer_.Stop();
}

bool CProgressCtrlBusy::Create(wxWindow* parent, wxWindowID id, const wxPoint& at,
                               const wxSize& size, long style) {
    // A new width changes the place of the blocks, so a resize must repaint the whole control, not
    // just the uncovered strip.
    if (!wxControl::Create(parent, id, at, size,
                           style | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)) {
        return false;
    }
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The timer is tied to the control only here, so Create must come before Start.
    timer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    Bind(wxEVT_PAINT, &CProgressCtrlBusy::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // area_ has to be refreshed first: RecalcSize reads the client rectangle by itself only
        // while area_ is empty.
        area_ = GetClientRect();
        RecalcSize();
        event.Skip();
    });
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        if (systemBackground_) {
            backgroundColour_ = ColorRefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
            Refresh();
        }
        event.Skip();
    });
    RecalcSize();
    return true;
}

void CProgressCtrlBusy::RecalcSize() {
    if (area_.IsEmpty()) area_ = GetClientRect();
    // One gap is counted for each block, the last included: 120 pixels, 10 blocks and a gap of 1
    // give (120 - 10) / 10 = 11. The fraction is kept, so 125 pixels give 11.5.
    blockWidth_ = static_cast<double>(area_.width - state_.blocks * gap_) / state_.blocks;
    blockHeight_ = area_.height;
}

void CProgressCtrlBusy::SetBlockSize(int count) {
    state_.SetBlocks(count);
    RecalcSize();
    Refresh();
}

void CProgressCtrlBusy::SetPos(int position) {
    state_.position = position;
    Refresh();
}

void CProgressCtrlBusy::SetGap(int gap) {
    gap_ = gap;
    RecalcSize();
    Refresh();
}

void CProgressCtrlBusy::SetRange(int lower, int upper) {
    state_.lower = lower;
    state_.upper = upper;
    Refresh();
}

void CProgressCtrlBusy::GetRange(int& lower, int& upper) const {
    lower = state_.lower;
    upper = state_.upper;
}

void CProgressCtrlBusy::SetBusyMode(int mode) {
    Stop();
    state_.SetMode(mode);
    Refresh();
}

void CProgressCtrlBusy::Start() {
    if (state_.mode != kBusyModeBusy) return;
    Stop();
    // At least 1 ms, since wxTimer takes -1 as a wish to reuse its former interval. A value from
    // SetInterval takes effect at the next Start.
    timer_.Start(std::max(interval_, 1));
}

void CProgressCtrlBusy::Stop() {
    timer_.Stop();
}

void CProgressCtrlBusy::Step() {
    state_.Step();
    Refresh();
}

// Like SetFillStyle and Reset, this changes only the model; the effect is seen at the next
// repaint.
void CProgressCtrlBusy::SetAnimation(int animation) {
    state_.SetAnimation(animation);
}

void CProgressCtrlBusy::SetFillStyle(int style) {
    state_.SetFillStyle(style);
}

void CProgressCtrlBusy::Reset() {
    state_.Reset();
}

void CProgressCtrlBusy::SetUseSysColour(BOOL use) {
    systemBackground_ = use;
    if (use) backgroundColour_ = ColorRefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    Refresh();
}

void CProgressCtrlBusy::DrawBackground(wxDC& dc, const wxRect& area) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ColourOfRef(backgroundColour_)));
    dc.DrawRectangle(area);
}

// Uses the pen and brush that OnPaint selected before its loop. The other block methods change
// them through scoped changers, which put them back for the next plain block.
void CProgressCtrlBusy::DrawBlock(wxDC& dc, const wxRect& block) {
    dc.DrawRectangle(block);
}

void CProgressCtrlBusy::DrawActiveBlock(wxDC& dc, const wxRect& block) {
    wxDCPenChanger pen(dc, wxPen(ColourOfRef(progressBorderColour_)));
    wxDCBrushChanger brush(dc, wxBrush(ColourOfRef(progressColour_)));
    dc.DrawRectangle(block);
}

void CProgressCtrlBusy::DrawPartialBlock(wxDC& dc, const wxRect& block, int width) {
    wxRect fill = block;
    fill.Inflate(1);
    fill.width = std::min(width, block.GetRight() - fill.x);
    if (fill.width <= 0) return;
    wxDCPenChanger pen(dc, *wxTRANSPARENT_PEN);
    wxDCBrushChanger brush(dc, wxBrush(ColourOfRef(progressColour_)));
    dc.DrawRectangle(fill);
}

void CProgressCtrlBusy::OnPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    DrawBackground(dc, area_);
    dc.SetPen(wxPen(ColourOfRef(blockBorderColour_)));
    dc.SetBrush(wxBrush(ColourOfRef(blockColour_)));
    std::vector<BusyBlock> layout = state_.Layout(blockWidth_);
    double left = 0;
    for (const BusyBlock& block : layout) {
        // Both edges are cut from the running fractional position, so rounding does not add up
        // along the row. With width 11.5 and gap 1, the blocks start at 0, 12 and 25 and are 11,
        // 12 and 11 pixels wide.
        wxRect rect(static_cast<int>(left), 0,
                    static_cast<int>(left + blockWidth_) - static_cast<int>(left),
                    static_cast<int>(blockHeight_));
        if (block.active) {
            DrawActiveBlock(dc, rect);
        } else {
            DrawBlock(dc, rect);
            if (block.partialWidth > 0) DrawPartialBlock(dc, rect, block.partialWidth);
        }
        left += gap_ + blockWidth_;
    }
}
