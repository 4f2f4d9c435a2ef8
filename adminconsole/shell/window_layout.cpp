#include "shell/window_layout.h"

#include <wx/bookctrl.h>
#include <wx/display.h>
#include <wx/font.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "ui/property_sheet.h"

namespace {

class TraceScope {
  public:
    explicit TraceScope(const char* label) : label_(label) {
        new_dbg_str(kConsoleTraceMask, "->%s\n", label_);
    }
    ~TraceScope() { new_dbg_str(kConsoleTraceMask, "<-%s\n", label_); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

  private:
    const char* label_;
};

// A rectangle on the screen in the window's client coordinates.
wxRect ToClient(wxWindow* window, const wxRect& screen) {
    return wxRect(window->ScreenToClient(screen.GetPosition()), screen.GetSize());
}

// A child's rectangle in its parent's client coordinates, grown by the
// margins (negative ones shrink it).
void GrowBy(wxWindow* child, int left, int top, int right, int bottom) {
    wxRect rect = child->GetRect();
    rect.x -= left;
    rect.y -= top;
    rect.width += left + right;
    rect.height += top + bottom;
    child->SetSize(rect);
    child->Refresh();
}

void ShrinkHeight(wxWindow* window, int by) {
    wxSize size = window->GetSize();
    window->SetSize(size.x, size.y - by);
}

void TabStrip(wxWindow* tabControl, int* itemHeight, int* rows, bool* vertical) {
    if (auto* metrics = dynamic_cast<TabStripMetrics*>(tabControl)) {
        *itemHeight = metrics->GetTabItemHeight();
        *rows = metrics->GetTabRowCount();
        *vertical = metrics->HasVerticalTabs();
        return;
    }
    *itemHeight = 0;
    *rows = 1;
    *vertical = false;
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(tabControl); book && book->GetPageCount() > 0)
        *itemHeight = book->GetPage(0)->GetPosition().y;
}

}  // namespace

int GetWindowMetrixMaxCY(wxWindow* window) {
    TraceScope trace("replicationutil::GetWindowMetrixMaxCY");
    GUI_ASSERT_RET(window != nullptr, 0);
    int index = wxDisplay::GetFromWindow(window);
    wxDisplay display(index != wxNOT_FOUND ? static_cast<unsigned>(index) : 0u);
    int reduce = window->GetSize().y - display.GetClientArea().height;
    new_dbg_str(kConsoleTraceMask, "replicationutil::GetWindowMetrixMaxCY - reduce %d \n", reduce);
    return reduce;
}

void ResizePropertySheet(ui::PropertySheet* sheet) {
    TraceScope trace("replicationutil::ResizePropertySheet");
    GUI_ASSERT_QUIT(sheet != nullptr && sheet->GetHandle() != nullptr);
    int reduce = GetWindowMetrixMaxCY(sheet);
    if (reduce <= 0) return;
    // From here the sheet's items are placed by the sums below, not by its
    // sizers, which would put them back at their fitted sizes.
    sheet->SetSizer(nullptr);
    sheet->SetMinSize(wxDefaultSize);
    ShrinkHeight(sheet, reduce);
    if (sheet->IsIconized()) sheet->Iconize(false);
    // The toolkit gives the standard buttons ids of its own.
    MoveWindows(0, -reduce,
                std::vector<int>{IDOK, IDCANCEL, ID_APPLY_NOW, wxID_OK, wxID_CANCEL, wxID_APPLY},
                sheet);
    if (wxBookCtrlBase* tabs = sheet->GetBookCtrl()) {
        tabs->SetMinSize(wxDefaultSize);
        ShrinkHeight(tabs, reduce);
    }
    if (ui::PropertyPage* shown = sheet->GetActivePage()) {
        shown->SetMinSize(wxDefaultSize);
        wxSize client = shown->GetClientSize();
        shown->SetClientSize(client.x, client.y - reduce);
        if (auto* scrolling = dynamic_cast<ScrollablePage*>(shown)) {
            scrolling->SetScrollable(TRUE);
            scrolling->UpdateScrolling();
        }
        shown->Refresh();
    }
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        if (auto* scrolling = dynamic_cast<ScrollablePage*>(sheet->GetPage(i)))
            scrolling->SetScrollable(TRUE);
    }
}

void ResizeTabPage(wxWindow* parent, wxWindow* tabControl, wxWindow* page) {
    TraceScope trace("replicationutil::ResizeTabPage");
    GUI_ASSERT_QUIT(parent != nullptr && tabControl != nullptr && page != nullptr);
    int itemHeight = 0;
    int rowCount = 1;
    bool vertical = false;
    TabStrip(tabControl, &itemHeight, &rowCount, &vertical);
    // Tabs down a side have no placement of their own: the page stays.
    if (vertical) return;
    wxRect area = ToClient(parent, tabControl->GetScreenRect());
    int rows = itemHeight * rowCount;
    if (page->GetParent() != parent) page->Reparent(parent);
    page->SetSize(area.x + 1, area.y + rows + 5, area.width - 8, area.height - rows - 8);
    page->Raise();
    page->Show();
}

void ResizeTabPageCB(wxWindow* container, wxWindow* selector, wxWindow* page, wxWindow* insertAfter,
                     int offset) {
    TraceScope trace("replicationutil::ResizeTabPageCB");
    GUI_ASSERT_QUIT(container != nullptr && selector != nullptr && page != nullptr);
    wxRect screen = container->GetScreenRect();
    wxRect below = selector->GetScreenRect();
    int top = below.y + below.height;
    screen.height -= top - screen.y;
    screen.y = top;
    wxRect area = ToClient(container, screen);
    wxSize size = page->GetSize();
    int width = std::min(size.x, area.width);
    int height = std::min(size.y, area.height - 3);
    if (page->GetParent() != container) page->Reparent(container);
    page->SetSize(area.x, area.y + offset, width, height);
    if (insertAfter != nullptr && insertAfter->GetParent() == container)
        page->MoveAfterInTabOrder(insertAfter);
    page->Raise();
    page->Show();
}

BOOL GetDlgItemsGap(wxWindow* dialog, int id1, int id2, int* vertical, int* horizontal) {
    TraceScope trace("replicationutil::GetDlgItemsGap");
    GUI_ASSERT_RET(dialog != nullptr, FALSE);
    wxWindow* first = FindDialogItem(dialog, id1);
    GUI_ASSERT_RET(first != nullptr, FALSE);
    wxWindow* second = FindDialogItem(dialog, id2);
    GUI_ASSERT_RET(second != nullptr, FALSE);
    wxRect a = first->GetRect();
    wxRect b = second->GetRect();
    if (vertical != nullptr) *vertical = std::abs((a.y + a.height) - (b.y + b.height));
    if (horizontal != nullptr) *horizontal = std::abs((a.x + a.width) - (b.x + b.width));
    return TRUE;
}

BOOL ReduceGap(wxWindow* dialog, int id1, int id2, int gap) {
    TraceScope trace("replicationutil::ReduceGap");
    GUI_ASSERT_RET(dialog != nullptr, FALSE);
    if (gap == -1) {
        int horizontal = 0;
        if (!GetDlgItemsGap(dialog, id1, id2, &gap, &horizontal)) return FALSE;
    }
    int quarter = std::abs(gap / 4);
    MoveWindows(0, quarter, id1, dialog);
    MoveWindows(0, -quarter, id2, dialog);
    return TRUE;
}

void DeflateWindow(wxWindow* dialog, int id, int left, int top, int right, int bottom) {
    TraceScope trace("replicationutil::DeflateWindow");
    GUI_ASSERT_QUIT(dialog != nullptr);
    wxWindow* item = FindDialogItem(dialog, id);
    GUI_ASSERT_QUIT(item != nullptr);
    GrowBy(item, -left, -top, -right, -bottom);
}

void InflateWindow(wxWindow* parent, wxWindow* child, int left, int top, int right, int bottom) {
    TraceScope trace("replicationutil::InflateWindow");
    GUI_ASSERT_QUIT(parent != nullptr && child != nullptr);
    GrowBy(child, left, top, right, bottom);
}

void InflateWindow(wxWindow* dialog, int id, int left, int top, int right, int bottom) {
    TraceScope trace("replicationutil::InflateWindow");
    GUI_ASSERT_QUIT(dialog != nullptr);
    wxWindow* item = FindDialogItem(dialog, id);
    GUI_ASSERT_QUIT(item != nullptr);
    GrowBy(item, left, top, right, bottom);
}

int GetWindowHeight(wxWindow* window) {
    GUI_ASSERT_RET(window != nullptr, 0);
    return window->GetSize().y;
}

int GetWindowWidth(wxWindow* window) {
    GUI_ASSERT_RET(window != nullptr, 0);
    return window->GetSize().x;
}

wxPoint GetWindowTopLeft(wxWindow* window) {
    GUI_ASSERT_RET(window != nullptr, wxPoint(0, 0));
    return window->GetScreenRect().GetTopLeft();
}

wxPoint GetWindowBottomRight(wxWindow* window) {
    GUI_ASSERT_RET(window != nullptr, wxPoint(0, 0));
    wxRect rect = window->GetScreenRect();
    return wxPoint(rect.x + rect.width, rect.y + rect.height);
}

wxSize GetWindowFrameSize(wxTopLevelWindow* window) {
    GUI_ASSERT_RET(window != nullptr, wxSize(0, 0));
#ifdef __WXGTK__
    const auto& frame = window->m_decorSize;
    return wxSize(frame.left + frame.right, frame.top + frame.bottom);
#else
    return wxSize(0, 0);  // sizes there are the window's own
#endif
}

wxRect GetPlacementRect(wxTopLevelWindow* window) {
    GUI_ASSERT_RET(window != nullptr, wxRect());
    return wxRect(window->GetPosition(), window->GetSize() - GetWindowFrameSize(window));
}

void SetPlacementRect(wxTopLevelWindow* window, const wxRect& rect, bool move) {
    GUI_ASSERT_QUIT(window != nullptr);
    auto place = [window, rect, move] {
        const wxSize size = rect.GetSize() + GetWindowFrameSize(window);
        if (move)
            window->SetSize(rect.x, rect.y, size.x, size.y, wxSIZE_ALLOW_MINUS_ONE);
        else
            window->SetSize(size);
    };
    place();
    if (window->IsShownOnScreen()) return;
    // Until it shows, the frame is a guess (none at all in a new process):
    // placed once more then, the window has its size without the frame and
    // stands where it was, whatever frame the window manager gives it.
    auto pending = std::make_shared<bool>(true);
    window->Bind(wxEVT_SHOW, [window, place, pending](wxShowEvent& event) {
        event.Skip();
        if (!*pending || !event.IsShown()) return;
        *pending = false;
        if (!window->IsMaximized() && !window->IsIconized()) place();
    });
}

int GetTextWidth(wxWindow* window, const CString& text) {
    if (text.empty()) return 0;
    GUI_ASSERT_RET(window != nullptr, 0);
    return window->GetTextExtent(text).x;
}

void SetIconTitleFont(wxFont& font, wxWindow* window) {
    TraceScope trace("replicationutil::SetIconTitleFont");
    GUI_ASSERT_QUIT(window != nullptr);
    font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    window->SetFont(font);
    window->Refresh();
}
