/*
 * Draws the items of a read-only drop-down list from their strings and from optional records
 * attached as client data. The setters fetch an item's record, making it if needed, change it and
 * mostly repaint; OnDrawItem looks records up without making any, so an item without one is drawn
 * plainly. Column widths and the image list belong to the control as a whole and apply to each
 * item.
 */
#include "controls/combo_box_super.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include "core/controls/combo_columns.h"

namespace {

// A COLORREF keeps red in its lowest byte: 0x000080FF gives red 255, green 128, blue 0.
wxColour ColourOf(COLORREF colour) {
    return wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void DrawCentred(wxDC& dc, const wxString& text, const wxRect& cell) {
    if (cell.width <= 0 || text.empty()) return;
    // Clipping keeps a long text from running into the next column. The height is the font's, not
    // the text's, so the texts of one row share a line: a font 14 high in a cell of 20 starts 3
    // pixels down.
    wxDCClipper clip(dc, cell);
    int height = dc.GetCharHeight();
    dc.DrawText(text, cell.x, cell.y + (cell.height - height) / 2);
}

}  // namespace

CComboBoxSuper::CComboBoxSuper() = default;

bool CComboBoxSuper::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                            long style) {
    return wxOwnerDrawnComboBox::Create(parent, id, wxEmptyString, at, size, 0, nullptr,
                                        (style & ~wxCB_SORT) | wxCB_READONLY);
}

// The text and the choices are not used: the list starts empty, and items are added afterwards.
bool CComboBoxSuper::Create(wxWindow* parent, wxWindowID id, const wxString&, const wxPoint& at,
                            const wxSize& size, int, const wxString[], long style) {
    return Create(parent, id, at, size, style);
}

void CComboBoxSuper::SetImageList(wxImageList* images) {
    images_ = images;
}

void CComboBoxSuper::SetShowImages(BOOL show) {
    showImages_ = show;
    Refresh();
}

void CComboBoxSuper::SetColumnCount(int count) {
    // Columns that stay keep their widths and new ones get 50 pixels: {80} with a count of 3
    // becomes {80, 50, 50}. A negative count counts as 0.
    widths_.resize(static_cast<size_t>(std::max(count, 0)), 50);
    Refresh();
}

void CComboBoxSuper::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount()) return;
    widths_[static_cast<size_t>(column)] = width;
    Refresh();
}

ComboItemRecord* CComboBoxSuper::GetItemRecord(int index) {
    if (!IsItem(index)) return nullptr;
    // The toolkit asserts when client objects are asked of a list that holds none, hence the check
    // first. The cast is unchecked, so nothing but a ComboItemRecord may be set as an item's
    // client object.
    auto* record =
        HasClientObjectData()
            ? static_cast<ComboItemRecord*>(GetClientObject(static_cast<unsigned>(index)))
            : nullptr;
    if (record == nullptr) {
        record = new ComboItemRecord;
        SetClientObject(static_cast<unsigned>(index), record);  // owned by the item
    }
    return record;
}

const ComboItemRecord* CComboBoxSuper::FindItemRecord(int index) const {
    if (!IsItem(index) || !HasClientObjectData()) return nullptr;
    return static_cast<const ComboItemRecord*>(GetClientObject(static_cast<unsigned>(index)));
}

void CComboBoxSuper::SetItemImage(int index, int image) {
    if (ComboItemRecord* record = GetItemRecord(index)) {
        record->imageIndex = image;
        Refresh();
    }
}

void CComboBoxSuper::SetItemColor(int index, COLORREF colour) {
    if (ComboItemRecord* record = GetItemRecord(index)) {
        record->textColour = colour;
        Refresh();
    }
}

void CComboBoxSuper::SetItemBold(int index, BOOL bold) {
    if (ComboItemRecord* record = GetItemRecord(index)) {
        record->bold = bold;
        Refresh();
    }
}

void CComboBoxSuper::SetItemText(int index, int column, const CString& text) {
    if (ComboItemRecord* record = GetItemRecord(index)) record->columnTexts[column] = text;
}

CString CComboBoxSuper::GetItemText(int index, int column) {
    if (!IsItem(index)) return CString();
    if (column == 0) return GetString(static_cast<unsigned>(index));
    // The index was checked above, so the record is not null. Reading a column without a text adds
    // an empty one to the map, and may make the record, which is why this getter is not const.
    return GetItemRecord(index)->columnTexts[column];
}

void CComboBoxSuper::SetItemUserData(int index, unsigned value) {
    if (ComboItemRecord* record = GetItemRecord(index)) record->userValue = value;
}

unsigned CComboBoxSuper::GetItemUserData(int index) const {
    const ComboItemRecord* record = FindItemRecord(index);
    return record != nullptr ? record->userValue : 0;
}

void CComboBoxSuper::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
    // The toolkit passes a negative item when it paints the control with nothing selected.
    if (GetCount() == 0 || item < 0 || item >= static_cast<int>(GetCount())) return;
    wxString text = GetString(static_cast<unsigned>(item));
    const ComboItemRecord* record = FindItemRecord(item);
    bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;

    wxColour textColour = selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    // A record's own colour, except black on a selected item, which keeps
    // the highlight's.
    if (record != nullptr && !(selected && record->textColour == 0)) {
        // A record made for another reason, such as an image, still has colour 0, so its
        // unselected item is drawn black.
        textColour = ColourOf(record->textColour);
    }
    wxRect textRect = rect;
    textRect.x += 1;
    textRect.width -= 2;
    int imageWidth = 0;
    if (images_ != nullptr && showImages_) {
        if (record != nullptr && record->imageIndex != -1) {
            images_->Draw(record->imageIndex, dc, textRect.x, textRect.y,
                          wxIMAGELIST_DRAW_TRANSPARENT);
        }
        int height = 0;
        // The width of the first image is reserved for items without an image as well, so that the
        // texts line up.
        images_->GetSize(0, imageWidth, height);
    }
    // The device context may serve further items, so its font is put back at the end and bold does
    // not spread to them.
    wxFont font = dc.GetFont();
    if (record != nullptr && record->bold) {
        wxFont bold = font;
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        dc.SetFont(bold);
    }
    dc.SetTextForeground(textColour);
    dc.SetBackgroundMode(wxTRANSPARENT);
    if (widths_.size() < 2) {
        wxRect cell = textRect;
        cell.x += imageWidth;
        cell.width -= imageWidth;
        DrawCentred(dc, text, cell);
    } else {
        // The cells are measured from the full item rectangle, not the inset one. A negative
        // `line` means that no divider is drawn for that cell.
        std::vector<ComboColumnCell> cells =
            ComboColumnCells(rect.x, rect.x + rect.width, imageWidth, widths_);
        dc.SetPen(wxPen(wxColour(192, 192, 192), 1));
        for (size_t column = 0; column < cells.size(); ++column) {
            const ComboColumnCell& cell = cells[column];
            if (cell.line >= 0)
                dc.DrawLine(cell.line, textRect.y, cell.line, textRect.GetBottom() + 1);
            wxRect area(cell.left, textRect.y, cell.right - cell.left, textRect.height);
            if (column == 0) {
                DrawCentred(dc, text, area);
            } else if (record != nullptr) {
                // The lookup uses find because operator[] would add entries, which a const record
                // does not allow.
                auto found = record->columnTexts.find(static_cast<int>(column));
                if (found != record->columnTexts.end()) DrawCentred(dc, found->second, area);
            }
        }
    }
    dc.SetFont(font);
}
