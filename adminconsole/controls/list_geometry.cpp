#include "controls/list_geometry.h"

wxWindow* ListRowsWindow(wxListCtrl* list) {
    for (wxWindow* child : list->GetChildren()) {
        if (child->GetClassInfo() != nullptr &&
            wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow") {
            return child;
        }
    }
    return list;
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
