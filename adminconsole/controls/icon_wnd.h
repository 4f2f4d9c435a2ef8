// The job state icon of the job windows: one 16-pixel cell of a bitmap strip
// (the job state strip, 185), drawn at its own size or stretched over the
// window. And a static that shows one of three pictures by a status 0, 1
// or 2.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API CIconWnd : public wxWindow {
  public:
    CIconWnd() = default;
    BOOL Create(wxWindow* parent, int id, const wxPoint& position, const wxSize& size);
    // Loads the strip from the console's resources; FALSE when none has it.
    BOOL LoadBitmap(int bitmapId);
    // Shows cell `index`, stretched over the window or at its own size (a
    // window wider than 16 pixels then shows the following cells too).
    void SetIcon(int index, BOOL stretched);

    int GetIconIndex() const { return m_index; }
    BOOL IsStretched() const { return m_stretched; }
    // What the window shows, as painted (tests, screenshots).
    wxBitmap RenderImage() const;

  private:
    void OnPaint(wxPaintEvent& event);
    void Draw(wxDC& dc) const;

    int m_index = 0;
    wxBitmap m_strip;
    BOOL m_stretched = FALSE;
};

class ADMINCONSOLE_API CStageStatusBtn : public wxWindow {
  public:
    CStageStatusBtn() = default;
    // The status goes to 0; no text.
    BOOL Create(wxWindow* parent, int id, const wxPoint& position, const wxSize& size);
    // The pictures of the statuses 1, 0 and 2, by resource name; TRUE.
    BOOL SetBitmaps(const char* status1, const char* status0, const char* status2);
    // Stores a new status and repaints; nothing for the status it has, or
    // before the control has a window.
    void SetStatus(int status);
    int GetStatus() const { return m_status; }
    // Repaints asked for so far (the test of "no repaint").
    int GetRepaintCount() const { return m_repaints; }

  private:
    void OnPaint(wxPaintEvent& event);
    const wxBitmap* CurrentBitmap() const;

    wxBitmap m_status1;
    wxBitmap m_status0;
    wxBitmap m_status2;
    int m_status = 0;
    int m_repaints = 0;
};
