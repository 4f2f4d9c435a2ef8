/*
 * Paints images in two kinds of child window: one draws from a horizontal strip of 16-pixel cells,
 * starting at a chosen cell, the other shows one of three whole bitmaps picked by status. Both
 * load through LoadMasked and clear to the window's background colour before drawing. SetIcon and
 * SetStatus store state and request a repaint, and the paint handlers draw it. RenderImage reuses
 * the strip window's Draw for an off-screen copy.
 */
#include "controls/icon_wnd.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "controls/resource_loader.h"

namespace {

constexpr int kCell = 16;
const wxColour kMaskColour(255, 0, 255);

wxBitmap LoadMasked(const ui::ResourceName& name) {
    CResourceLoader loader;
    // A bitmap that fails to load is returned as it is, so the drawing code tests IsOk first.
    wxBitmap bitmap = loader.LoadImage(name, IMAGE_BITMAP, 0, 0, 0);
    // The strips are drawn on magenta, which shows the window behind.
    if (bitmap.IsOk() && !bitmap.GetMask()) bitmap.SetMask(new wxMask(bitmap, kMaskColour));
    return bitmap;
}

}  // namespace

BOOL CIconWnd::Create(wxWindow* parent, int id, const wxPoint& position, const wxSize& size) {
    if (!wxWindow::Create(parent, id, position, size, wxBORDER_NONE)) return FALSE;
    // With this style wxWidgets does not erase the background, so the paint handler must clear the
    // whole client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CIconWnd::OnPaint, this);
    return TRUE;
}

BOOL CIconWnd::LoadBitmap(int bitmapId) {
    m_strip = LoadMasked(bitmapId);
    return m_strip.IsOk();
}

void CIconWnd::SetIcon(int index, BOOL stretched) {
    m_index = index;
    m_stretched = stretched;
    // Before Create there is no handle to refresh; the stored index serves the first paint.
    if (GetHandle() != nullptr) Refresh();
}

void CIconWnd::Draw(wxDC& dc) const {
    wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (!m_strip.IsOk()) return;
    wxMemoryDC source(const_cast<wxBitmap&>(m_strip));
    const int sourceX = m_index * kCell;
    if (m_stretched) {
        dc.StretchBlit(0, 0, client.x, client.y, &source, sourceX, 0, kCell, kCell, wxCOPY, true);
    } else {
        // With a 64-pixel strip, index 3 starts at 48 and leaves 16 pixels to copy; index 4 leaves
        // 0, so nothing is drawn.
        int width = std::min(client.x, m_strip.GetWidth() - sourceX);
        int height = std::min(client.y, m_strip.GetHeight());
        if (width > 0 && height > 0) {
            dc.Blit(0, 0, width, height, &source, sourceX, 0, wxCOPY, true);
        }
    }
}

void CIconWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc);
}

wxBitmap CIconWnd::RenderImage() const {
    wxSize client = GetClientSize();
    // A bitmap needs a non-zero size, so an empty window yields a 1 by 1 image.
    wxBitmap image(std::max(client.x, 1), std::max(client.y, 1), 24);
    wxMemoryDC dc(image);
    Draw(dc);
    dc.SelectObject(wxNullBitmap);
    return image;
}

BOOL CStageStatusBtn::Create(wxWindow* parent, int id, const wxPoint& position,
                             const wxSize& size) {
    m_status = 0;
    if (!wxWindow::Create(parent, id, position, size, wxBORDER_NONE)) return FALSE;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CStageStatusBtn::OnPaint, this);
    return TRUE;
}

// The arguments come in the order 1, 0, 2. The result is TRUE even when a bitmap fails to load;
// that status then shows only background.
BOOL CStageStatusBtn::SetBitmaps(const char* status1, const char* status0, const char* status2) {
    m_status1 = LoadMasked(ui::ResourceName(status1));
    m_status0 = LoadMasked(ui::ResourceName(status0));
    m_status2 = LoadMasked(ui::ResourceName(status2));
    return TRUE;
}

void CStageStatusBtn::SetStatus(int status) {
    // A status set before Create is dropped, not remembered, and repeating the current one neither
    // repaints nor counts.
    if (GetHandle() == nullptr || status == m_status) return;
    m_status = status;
    ++m_repaints;
    Refresh();
}

const wxBitmap* CStageStatusBtn::CurrentBitmap() const {
    switch (m_status) {
        case 0:
            return &m_status0;
        case 1:
            return &m_status1;
        case 2:
            return &m_status2;
        default:
            return nullptr;  // not a status: nothing is drawn
    }
}

void CStageStatusBtn::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const wxBitmap* bitmap = CurrentBitmap();
    if (bitmap != nullptr && bitmap->IsOk()) dc.DrawBitmap(*bitmap, 0, 0, true);
}
