// A row of blocks that shows activity or progress: in busy mode a timer on
// the window's thread moves one block along (or fills the blocks in
// sub-steps) at an interval; in progress mode the lit blocks show a
// position within a range. The work runs on the window's own thread, so
// the state needs no lock: Start and Stop only start and stop the timer.
#pragma once

#include <wx/control.h>
#include <wx/timer.h>

#include "core/controls/progress_models.h"
#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API CProgressCtrlBusy : public wxControl {
  public:
    explicit CProgressCtrlBusy(int blocks = 10, int position = 0);
    ~CProgressCtrlBusy() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    void SetBlockSize(int count);
    int GetBlockSize() const { return state_.blocks; }
    void SetPos(int position);
    int GetPos() const { return state_.position; }
    void SetGap(int gap);
    int GetGap() const { return gap_; }
    void SetInterval(int milliseconds) { interval_ = milliseconds; }
    int GetInterval() const { return interval_; }
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Stops the animation; 1 (busy) and 2 (progress) are the modes.
    void SetBusyMode(int mode);
    int GetBusyMode() const { return state_.mode; }
    // Busy mode only: the animation starts (again) at the interval.
    void Start();
    void Stop();
    bool IsRunning() const { return timer_.IsRunning(); }
    // One step and a repaint.
    void Step();
    void SetAnimation(int animation);
    void SetFillStyle(int style);
    void Reset();
    void SetUseSysColour(BOOL use);
    void SetBlockColor(COLORREF colour) { blockColour_ = colour; }
    COLORREF GetBlockColor() const { return blockColour_; }
    void SetProgressColor(COLORREF colour) { progressColour_ = colour; }
    COLORREF GetProgressColor() const { return progressColour_; }
    void RecalcSize();

    const BusyProgress& GetState() const { return state_; }
    double GetBlockWidth() const { return blockWidth_; }

  protected:
    virtual void DrawBackground(wxDC& dc, const wxRect& area);
    virtual void DrawBlock(wxDC& dc, const wxRect& block);
    virtual void DrawActiveBlock(wxDC& dc, const wxRect& block);
    virtual void DrawPartialBlock(wxDC& dc, const wxRect& block, int width);
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(120, 16)); }

  private:
    void OnPaint(wxPaintEvent& event);

    BusyProgress state_;
    wxRect area_;
    int gap_ = 1;
    double blockHeight_ = 0;
    double blockWidth_ = 0;
    int interval_ = 100;
    BOOL systemBackground_ = TRUE;
    COLORREF backgroundColour_;
    COLORREF blockColour_ = RGB(160, 190, 220);
    COLORREF blockBorderColour_ = RGB(50, 90, 135);
    COLORREF progressColour_ = RGB(190, 230, 255);
    COLORREF progressBorderColour_ = RGB(50, 90, 135);
    wxTimer timer_;
};
