#include "controls/list_geometry.h"

wxWindow* ListRowsWindow(wxListCtrl* list) {
    // The toolkit's list makes its rows window first, before the header
    // and before any editor of ours.
    const wxWindowList& children = list->GetChildren();
    return children.empty() ? static_cast<wxWindow*>(list) : children.front();
}

wxPoint ListPointFromRows(wxListCtrl* list, const wxPoint& rowsPoint) {
    wxWindow* rows = ListRowsWindow(list);
    if (rows == list) return rowsPoint;
    return rowsPoint + rows->GetPosition();
}

long ListHitTest(wxListCtrl* list, const wxPoint& listPoint, int* flags) {
    wxWindow* rows = ListRowsWindow(list);
    const wxPoint point = rows == list ? listPoint : listPoint - rows->GetPosition();
    int hitFlags = 0;
    const long row = list->HitTest(point, hitFlags);
    if (flags != nullptr) *flags = hitFlags;
    return row;
}
