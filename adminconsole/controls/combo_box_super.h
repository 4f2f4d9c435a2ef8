// An owner-drawn combo box whose items can carry an image of an image list,
// a text colour of their own, a bold face and texts in further columns
// divided by thin grey lines. Each item's drawing attributes live in a
// record the control owns, made on the first operation that needs it and
// freed with the item.
#pragma once

#include <wx/clntdata.h>
#include <wx/imaglist.h>
#include <wx/odcombo.h>

#include <map>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct ADMINCONSOLE_API ComboItemRecord : public wxClientData {
    COLORREF textColour = 0;
    int imageIndex = -1;
    std::map<int, CString> columnTexts;  // columns 1 and up
    BOOL bold = FALSE;
    unsigned userValue = 0;
};

class ADMINCONSOLE_API CComboBoxSuper : public wxOwnerDrawnComboBox {
  public:
    CComboBoxSuper();
    // A read-only drop-down list (the items are not sorted).
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& at,
                const wxSize& size, int count, const wxString choices[], long style);

    void SetImageList(wxImageList* images);  // not owned
    wxImageList* GetImageList() const { return images_; }
    void SetShowImages(BOOL show);
    void SetColumnCount(int count);
    int GetColumnCount() const { return static_cast<int>(widths_.size()); }
    void SetColumnWidth(int column, int width);
    const std::vector<int>& GetColumnWidths() const { return widths_; }

    // Item operations: an index outside the items does nothing (getters
    // answer an empty text or 0).
    void SetItemImage(int index, int image);
    void SetItemColor(int index, COLORREF colour);
    void SetItemBold(int index, BOOL bold);
    void SetItemText(int index, int column, const CString& text);
    CString GetItemText(int index, int column);
    void SetItemUserData(int index, unsigned value);
    unsigned GetItemUserData(int index) const;
    // The item's record, made when it has none; null outside the items.
    ComboItemRecord* GetItemRecord(int index);
    // The record without making one.
    const ComboItemRecord* FindItemRecord(int index) const;

  protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;

  private:
    bool IsItem(int index) const { return index >= 0 && index < static_cast<int>(GetCount()); }

    std::vector<int> widths_{50};
    wxImageList* images_ = nullptr;
    BOOL showImages_ = TRUE;
};
