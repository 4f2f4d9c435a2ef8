// CdxDBGrid: the console's data grid, a wxGrid over a DataSet through a
// table of the data set's rows. Columns name a field, a caption, a width,
// a display format and whether they show; a column may show images (the
// field's integer is an index into the grid's image list), or an image
// before its text (chosen from the stored text), and a text colour of its
// own. Footers are a
// one-row strip under the grid, each cell under its column (and moving with
// it when the grid scrolls sideways); a footer can count the rows in a
// display format ("# Users"). The grid is read-only: rows change only through the
// data set. Its events carry the ids its users bind to (27 double click,
// 51 key down, 16 click, 22 cell text, 24 footer text, 38 column layout).
#pragma once

#include <wx/grid.h>
#include <wx/imaglist.h>
#include <wx/panel.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/controls/data_set.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

enum DxGridEventId : int {
    kDxEventClick = 16,
    kDxEventCellText = 22,
    kDxEventFooterText = 24,
    kDxEventDblClick = 27,
    kDxEventColumnLayout = 38,
    kDxEventKeyDown = 51,
};

// Shift states of the key event, as the grid's users test them.
enum : int { kDxShift = 1, kDxCtrl = 2, kDxAlt = 4 };

class ADMINCONSOLE_API DxGridEvent : public wxCommandEvent {
  public:
    DxGridEvent(wxEventType type, int windowId, int dispatchId);
    wxEvent* Clone() const override { return new DxGridEvent(*this); }

    int DispatchId() const { return m_dispatchId; }
    // Key down: the key code (the handler may set it to 0 to consume) and
    // the shift state.
    int key = 0;
    int shift = 0;
    // Cell and footer text: the row and column asked for, and the text the
    // handler may change.
    int row = -1;
    int column = -1;
    CString text;
    // Footer text: the footer's value (the row count of a counting footer,
    // else 0) and the cell's colour, which the handler may set.
    int64_t value = 0;
    wxColour colour;

  private:
    int m_dispatchId;
};

wxDECLARE_EXPORTED_EVENT(ADMINCONSOLE_API, EVT_DXGRID, DxGridEvent);

struct DxGridColumn {
    CString field;
    CString caption;
    int width = 80;
    bool visible = true;
    CString displayFormat;  // numbers: a count format such as "# Users"
    bool countFooter = false;
    CString footerFormat;
    bool image = false;
};

// Black or white, whichever reads on `background`.
ADMINCONSOLE_API wxColour ReadableTextOn(const wxColour& background);
// The colour footer cells are drawn on, so that each reads as its column's
// own: the tooltip background. GTK themes draw tooltips dark (Adwaita's is
// near black), which would make the row a black bar, so a dark one gives
// way to the classic pale tooltip yellow.
ADMINCONSOLE_API wxColour FooterBackgroundColour();

class ADMINCONSOLE_API CdxDBGrid : public wxPanel {
  public:
    CdxDBGrid(wxWindow* parent, int id, const wxPoint& position, const wxSize& size);
    ~CdxDBGrid() override;

    DataSet& GetDataSet() { return m_data; }
    const DataSet& GetDataSet() const { return m_data; }
    void SetColumns(std::vector<DxGridColumn> columns);
    const std::vector<DxGridColumn>& GetColumns() const { return m_columns; }
    // The column of a field among all columns, -1 when none.
    int ColumnByField(const CString& field) const;
    void SetMinColumnWidth(int width);
    void SetImageList(wxImageList* images) { m_images = images; }
    wxImageList* GetImageList() const { return m_images; }
    // The image drawn before the text of the field's cells, from the
    // field's stored text (-1: none); before SetColumns.
    using ImageOfText = std::function<int(const CString& stored)>;
    void SetImageOfText(const CString& field, ImageOfText image) {
        m_imageOfText[field] = std::move(image);
    }
    // The text colour of the field's cells; before SetColumns.
    void SetTextColour(const CString& field, const wxColour& colour) {
        m_textColour[field] = colour;
    }
    // The image that the field's ImageOfText gives a cell, -1 when none.
    int ImageOfCell(int row, int column) const;

    // The data set's rows and state onto the screen.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    // The rectangle (grid client coordinates) of a row's cell in the
    // column of the field; empty when the row or column is not shown.
    wxRect CellRect(int row, const CString& field) const;
    // The footer's text under a column, and its colour (not IsOk(): the
    // strip's own).
    CString FooterText(int column) const;
    wxColour FooterColour(int column) const;
    // The first row shown; the data set learns it (users scroll the grid
    // without telling it).
    int ReadTopRow();
    // Spreads the grid's spare width over the visible columns in equal
    // shares.
    void FitColumns();
    // The column list with check boxes: order and visibility.
    bool CustomizeColumns();
    // Applies a customisation: `order` holds column indexes, negative
    // (~index) for hidden ones, as wxRearrangeList reports them.
    void ApplyColumnOrder(const std::vector<int>& order);

    wxGrid* GetGridWindow() const { return m_grid; }
    wxWindow* GetFooterWindow() const { return m_footer; }

  private:
    class Table;
    void SyncSelectionToGrid();
    int HeaderWidth(int col) const;
    void OnGridSelect();
    // The selected rows' text colour, readable on what the toolkit paints
    // them on with and without the focus.
    void UpdateSelectionColours(bool focused);
    void Send(int dispatchId, DxGridEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnDoubleClick();
    void LayoutFooter();
    void PlaceFooterCells();
    DxGridEvent FooterEvent(int column) const;
    void ScrollToTopRow();
    int VisibleToColumn(int visible) const;
    int ColumnToVisible(int column) const;

    DataSet m_data;
    std::vector<DxGridColumn> m_columns;
    wxGrid* m_grid = nullptr;
    wxPanel* m_footer = nullptr;
    std::vector<wxWindow*> m_footerCells;
    Table* m_table = nullptr;
    wxImageList* m_images = nullptr;
    std::map<CString, ImageOfText> m_imageOfText;
    std::map<CString, wxColour> m_textColour;
    bool m_syncing = false;

    friend class Table;
};
