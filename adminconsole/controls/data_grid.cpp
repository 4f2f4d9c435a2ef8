/*
 * Shows a data set in a read-only grid with a strip of footer cells below it. The table keeps no
 * copy: each cell is read from the data set, formatted and offered to event handlers, which may
 * replace the text. Columns have two numberings, the index in m_columns and the position among the
 * visible ones the grid uses, and VisibleToColumn and ColumnToVisible convert between them.
 * Selection and current row travel both ways, and m_syncing marks a transfer under way so that one
 * side's reaction does not start the other. Layout changes go through m_columns and then Refresh,
 * which brings the grid into line.
 */
#include "controls/data_grid.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/rearrangectrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "ui/window_thread.h"

wxDEFINE_EVENT(EVT_DXGRID, DxGridEvent);

DxGridEvent::DxGridEvent(wxEventType type, int windowId, int dispatchId)
    : wxCommandEvent(type, windowId), m_dispatchId(dispatchId) {}

// The theme's tooltip background if it is light, otherwise a fixed pale yellow, so the footer
// colour stays light on a dark theme too.
wxColour FooterBackgroundColour() {
    const wxColour info = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK);
    if (info.IsOk() && info.GetLuminance() >= 0.5) return info;
    return wxColour(255, 255, 225);
}

namespace {
constexpr int kFooterHeight = 20;
constexpr int kFooterMargin = 2;  // each side of a footer cell, inside its column

// A grid that tells when its cells move sideways: scroll bar, keys and
// programs all scroll through ScrollWindow.
class SidewaysScrollGrid : public wxGrid {
  public:
    SidewaysScrollGrid(wxWindow* parent, std::function<void()> scrolled)
        : wxGrid(parent, wxID_ANY), m_scrolled(std::move(scrolled)) {}
    void ScrollWindow(int dx, int dy, const wxRect* rect) override {
        // The cells move first, then the callback runs. A purely vertical scroll leaves the
        // footers where they are, so it is not reported.
        wxGrid::ScrollWindow(dx, dy, rect);
        if (dx != 0 && m_scrolled) m_scrolled();
    }

  private:
    std::function<void()> m_scrolled;
};

int ShiftState(const wxKeyboardState& state) {
    return (state.ShiftDown() ? kDxShift : 0) | (state.ControlDown() ? kDxCtrl : 0) |
           (state.AltDown() ? kDxAlt : 0);
}

// Draws a column's image: the field's integer indexes the image list.
class ImageRenderer : public wxGridCellStringRenderer {
  public:
    explicit ImageRenderer(CdxDBGrid* grid) : m_owner(grid) {}
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool selected) override {
        // The call skips the string renderer and goes to the base class, which paints just the
        // background; otherwise the index would show as a number beneath the image. Text that is
        // no number, or an index outside the list, leaves the cell blank.
        wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, selected);
        wxImageList* images = m_owner->GetImageList();
        long index = 0;
        if (images == nullptr || !grid.GetCellValue(row, col).ToLong(&index)) return;
        if (index < 0 || index >= images->GetImageCount()) return;
        images->Draw(static_cast<int>(index), dc, rect.x + 2, rect.y + 1,
                     wxIMAGELIST_DRAW_TRANSPARENT);
    }
    wxGridCellRenderer* Clone() const override { return new ImageRenderer(m_owner); }

  private:
    CdxDBGrid* m_owner;
};

// Draws the cell's image, then its text beside it.
class TextImageRenderer : public wxGridCellStringRenderer {
  public:
    // `column` is an index into m_columns, not a grid position, so that ImageOfCell can use it
    // directly.
    TextImageRenderer(CdxDBGrid* grid, int column) : m_owner(grid), m_column(column) {}
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool selected) override {
        wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, selected);
        wxRect text = rect;
        wxImageList* images = m_owner->GetImageList();
        const int index = m_owner->ImageOfCell(row, m_column);
        if (images != nullptr && index >= 0 && index < images->GetImageCount()) {
            int width = 0, height = 0;
            images->GetSize(index, width, height);
            images->Draw(index, dc, rect.x + 2, rect.y + std::max(0, (rect.height - height) / 2),
                         wxIMAGELIST_DRAW_TRANSPARENT);
            // An image 16 wide moves the text 20 pixels right and takes 20 from its width; a cell
            // narrower than that gets width 0, not a negative one.
            text.x += width + 4;
            text.width = std::max(0, text.width - width - 4);
        }
        // The string renderer's own Draw is not called, so its colours and font have to be set
        // here before the text is drawn.
        SetTextColoursAndFont(grid, attr, dc, selected);
        int horizontal = 0, vertical = 0;
        attr.GetAlignment(&horizontal, &vertical);
        grid.DrawTextRectangle(dc, grid.GetCellValue(row, col), text, horizontal, vertical);
    }
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override {
        wxSize size = wxGridCellStringRenderer::GetBestSize(grid, attr, dc, row, col);
        // Automatic sizing has to leave room for the image: 20 pixels beside the text and a row at
        // least 18 high.
        return {size.x + 20, std::max(size.y, 18)};
    }
    wxGridCellRenderer* Clone() const override { return new TextImageRenderer(m_owner, m_column); }

  private:
    CdxDBGrid* m_owner;
    int m_column;
};
}  // namespace

// Answers the grid's questions straight from the owner's columns and data set. The grid keeps row
// and column counts of its own, so Refresh has to announce when the numbers given here have
// changed.
class CdxDBGrid::Table : public wxGridTableBase {
  public:
    explicit Table(CdxDBGrid& owner) : m_owner(owner) {}
    int GetNumberRows() override { return m_owner.m_data.RecordCount(); }
    int GetNumberCols() override {
        int count = 0;
        for (const DxGridColumn& column : m_owner.m_columns) count += column.visible ? 1 : 0;
        return count;
    }
    wxString GetValue(int row, int col) override {
        int column = m_owner.VisibleToColumn(col);
        if (column < 0) return wxString();
        int field = m_owner.m_data.FieldIndex(m_owner.m_columns[column].field);
        // An unknown field or a row past the end gives an empty text, and no event is sent for it.
        if (field < 0 || row >= m_owner.m_data.RecordCount()) return wxString();
        DataValue value = m_owner.m_data.ValueAt(row, field);
        CString text = DataSet::ValueText(value);
        const CString& format = m_owner.m_columns[column].displayFormat;
        // A display format works on whole numbers and dates; a value of another type keeps its
        // plain text.
        if (!format.empty() &&
            (std::holds_alternative<int32_t>(value) || std::holds_alternative<int64_t>(value))) {
            long number = 0;
            if (text.ToLong(&number)) text = FormatCount(format, static_cast<int>(number));
        }
        if (!format.empty() && std::holds_alternative<wxDateTime>(value))
            text = FormatDate(format, std::get<wxDateTime>(value));
        DxGridEvent event(EVT_DXGRID, m_owner.GetId(), kDxEventCellText);
        event.row = row;
        event.column = column;
        event.text = text;
        // Handlers run before Send returns and may overwrite event.text, so the text is taken from
        // the event, not from the local variable. They run whenever the grid asks for a cell, so
        // they should be quick.
        m_owner.Send(kDxEventCellText, event);
        return event.text;
    }
    // Edits are dropped here, so the data set is never changed through the grid's cells.
    void SetValue(int, int, const wxString&) override {}
    wxString GetColLabelValue(int col) override {
        int column = m_owner.VisibleToColumn(col);
        return column < 0 ? wxString() : wxString(m_owner.m_columns[column].caption);
    }
    bool IsEmptyCell(int row, int col) override { return GetValue(row, col).empty(); }

  private:
    CdxDBGrid& m_owner;
};

CdxDBGrid::CdxDBGrid(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, id, position, size, wxTAB_TRAVERSAL | wxBORDER_SUNKEN) {
    // The footers follow their columns when the grid scrolls sideways.
    m_grid = new SidewaysScrollGrid(this, [this] { PlaceFooterCells(); });
    m_table = new Table(*this);
    // The grid takes ownership of the table (the `true`) and deletes it; m_table is just a second
    // pointer to it.
    m_grid->SetTable(m_table, true, wxGrid::wxGridSelectRows);
    m_grid->EnableEditing(false);
    m_grid->SetRowLabelSize(0);
    m_grid->DisableDragRowSize();
    m_grid->SetCellHighlightPenWidth(0);
    m_footer = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, kFooterHeight));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_grid, 1, wxEXPAND);
    sizer->Add(m_footer, 0, wxEXPAND);
    SetSizer(sizer);
    // The grid takes the panel's size now rather than at the panel's first
    // size event: rows shown before then would give it scroll bars in the
    // few pixels it was made with, which the toolkit refuses.
    Layout();
    // A change in the data set comes back as a Refresh of the panel, which does nothing while
    // m_syncing is set.
    m_data.SetListener([this] { Refresh(); });
    // The toolkit paints the selected rows of a grid without the focus on
    // its button shadow colour, light under GTK, in the selection's own
    // text colour, white: the rows' text follows the focus so that it
    // stays readable on either.
    UpdateSelectionColours(false);
    m_grid->GetGridWindow()->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        UpdateSelectionColours(true);
        event.Skip();
    });
    m_grid->GetGridWindow()->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        UpdateSelectionColours(false);
        event.Skip();
    });

    m_grid->Bind(wxEVT_GRID_SELECT_CELL, [this](wxGridEvent& event) {
        // Moves the data set's current record with the grid's cursor. The flag keeps the
        // listener's Refresh from answering this change, and a cursor move made by the panel
        // itself from being written back.
        if (!m_syncing && event.GetRow() >= 0 && event.GetRow() < m_data.RecordCount()) {
            m_syncing = true;
            m_data.SetFocusedRow(event.GetRow());
            m_syncing = false;
        }
        event.Skip();
    });
    m_grid->Bind(wxEVT_GRID_RANGE_SELECTED, [this](wxGridRangeSelectEvent& event) {
        OnGridSelect();
        event.Skip();
    });
    m_grid->Bind(wxEVT_GRID_CELL_LEFT_CLICK, [this](wxGridEvent& event) {
        DxGridEvent click(EVT_DXGRID, GetId(), kDxEventClick);
        Send(kDxEventClick, click);
        event.Skip();
    });
    // Every double click on the grid reaches its users, on a row, on the
    // header or below the last row: they tell the places apart.
    m_grid->Bind(wxEVT_GRID_CELL_LEFT_DCLICK, [this](wxGridEvent&) { OnDoubleClick(); });
    m_grid->Bind(wxEVT_GRID_LABEL_LEFT_DCLICK, [this](wxGridEvent&) { OnDoubleClick(); });
    m_grid->GetGridWindow()->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        // YToRow wants a position in the whole grid, not in the window: scrolled down by 200
        // pixels, a click at y 30 lies at 230. On a row the event is passed on and the grid sends
        // its own cell event, so a double click is reported from one place.
        int row = m_grid->YToRow(m_grid->CalcUnscrolledPosition(event.GetPosition()).y);
        if (row == wxNOT_FOUND) return OnDoubleClick();
        event.Skip();
    });
    m_grid->Bind(wxEVT_KEY_DOWN, &CdxDBGrid::OnKey, this);
    m_grid->Bind(wxEVT_GRID_COL_SIZE, [this](wxGridSizeEvent& event) {
        int column = VisibleToColumn(event.GetRowOrCol());
        // The new width is stored with the column, as Refresh sets the grid's widths from there
        // and would otherwise undo the drag.
        if (column >= 0) m_columns[column].width = m_grid->GetColSize(event.GetRowOrCol());
        LayoutFooter();
        DxGridEvent layout(EVT_DXGRID, GetId(), kDxEventColumnLayout);
        Send(kDxEventColumnLayout, layout);
        event.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // Deferred so that the footers are laid out after the sizer has given the grid and the
        // strip their new sizes.
        CallAfter([this] { LayoutFooter(); });
    });
}

CdxDBGrid::~CdxDBGrid() {
    // The listener holds a pointer to this panel, so it is removed before the panel goes.
    m_data.SetListener(nullptr);
}

int CdxDBGrid::ImageOfCell(int row, int column) const {
    if (column < 0 || column >= static_cast<int>(m_columns.size())) return -1;
    const CString& name = m_columns[column].field;
    const auto image = m_imageOfText.find(name);
    const int field = m_data.FieldIndex(name);
    // A column without an image function, an unknown field or a row outside the data gives -1,
    // which the renderer takes as no image.
    if (image == m_imageOfText.end() || field < 0 || row < 0 || row >= m_data.RecordCount())
        return -1;
    return image->second(m_data.TextAt(row, field));
}

void CdxDBGrid::Send(int dispatchId, DxGridEvent& event) {
    event.SetEventObject(this);
    // Handlers run before this returns, so callers can read back what they changed in the event.
    GetEventHandler()->ProcessEvent(event);
}

void CdxDBGrid::OnDoubleClick() {
    DxGridEvent event(EVT_DXGRID, GetId(), kDxEventDblClick);
    Send(kDxEventDblClick, event);
}

void CdxDBGrid::OnKey(wxKeyEvent& key) {
    DxGridEvent event(EVT_DXGRID, GetId(), kDxEventKeyDown);
    event.key = key.GetKeyCode();
    event.shift = ShiftState(key);
    Send(kDxEventKeyDown, event);
    // A handler swallows the key by setting event.key to 0; otherwise the grid handles it as
    // usual.
    if (event.key != 0) key.Skip();
}

// With columns A, B (hidden) and C, position 1 gives index 2. A position past the last visible
// column gives -1.
int CdxDBGrid::VisibleToColumn(int visible) const {
    int seen = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_columns[i].visible) continue;
        if (seen++ == visible) return static_cast<int>(i);
    }
    return -1;
}

// The way back: of A, B (hidden) and C, index 2 gives position 1 and index 1 gives -1.
int CdxDBGrid::ColumnToVisible(int column) const {
    if (column < 0 || column >= static_cast<int>(m_columns.size()) || !m_columns[column].visible)
        return -1;
    int visible = 0;
    for (int i = 0; i < column; ++i) visible += m_columns[i].visible ? 1 : 0;
    return visible;
}

int CdxDBGrid::ColumnByField(const CString& field) const {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].field == field) return static_cast<int>(i);
    }
    return -1;
}

void CdxDBGrid::SetColumns(std::vector<DxGridColumn> columns) {
    m_columns = std::move(columns);
    Refresh();
}

int CdxDBGrid::HeaderWidth(int col) const {
    // The column widths are given for a narrower font than the toolkit's;
    // a column is never narrower than its header's text.
    const wxString text = m_grid->GetColLabelValue(col);
    if (text.empty()) return 0;
    wxClientDC dc(m_grid->GetGridColLabelWindow());
    dc.SetFont(m_grid->GetLabelFont());
    // The header text gets 6 pixels of space on each side.
    return dc.GetTextExtent(text).x + 2 * 6;
}

void CdxDBGrid::SetMinColumnWidth(int width) {
    m_grid->SetColMinimalAcceptableWidth(width);
}

void CdxDBGrid::Refresh(bool eraseBackground, const wxRect* rect) {
    if (m_grid == nullptr) return wxPanel::Refresh(eraseBackground, rect);
    // A request that arrives during a transfer is dropped, not queued.
    if (m_syncing) return;
    // The grid's own reactions to new rows (its cursor, its selection)
    // must not move the data set's current record.
    m_syncing = true;
    m_grid->BeginBatch();
    int rows = m_grid->GetNumberRows(), wanted = m_data.RecordCount();
    // The grid is told just the difference in rows, always at the end: with 10 shown and 7 wanted,
    // 3 are deleted from position 7. The contents need no message, as they are read anew when
    // painted.
    if (rows < wanted) {
        wxGridTableMessage message(m_table, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, wanted - rows);
        m_grid->ProcessTableMessage(message);
    } else if (rows > wanted) {
        wxGridTableMessage message(m_table, wxGRIDTABLE_NOTIFY_ROWS_DELETED, wanted, rows - wanted);
        m_grid->ProcessTableMessage(message);
    }
    int cols = m_grid->GetNumberCols(), wantedCols = m_table->GetNumberCols();
    if (cols < wantedCols) {
        wxGridTableMessage message(m_table, wxGRIDTABLE_NOTIFY_COLS_APPENDED, wantedCols - cols);
        m_grid->ProcessTableMessage(message);
    } else if (cols > wantedCols) {
        wxGridTableMessage message(m_table, wxGRIDTABLE_NOTIFY_COLS_DELETED, wantedCols,
                                   cols - wantedCols);
        m_grid->ProcessTableMessage(message);
    }
    for (int col = 0; col < wantedCols; ++col) {
        // wantedCols counts the visible columns, so the lookup finds one for each `col` and the
        // index is not -1.
        const DxGridColumn& column = m_columns[VisibleToColumn(col)];
        m_grid->SetColSize(col, std::max(column.width, HeaderWidth(col)));
        const bool imageOfText = m_imageOfText.count(column.field) != 0;
        const auto colour = m_textColour.find(column.field);
        if (column.image || imageOfText || colour != m_textColour.end()) {
            auto* attr = new wxGridCellAttr;
            if (column.image) attr->SetRenderer(new ImageRenderer(this));
            // Set after the plain image renderer, so this one wins when a column has both. The
            // grid takes over the attribute with SetColAttr.
            if (imageOfText) attr->SetRenderer(new TextImageRenderer(this, VisibleToColumn(col)));
            if (colour != m_textColour.end()) attr->SetTextColour(colour->second);
            m_grid->SetColAttr(col, attr);
        }
    }
    // The flag has to be cleared first, because SyncSelectionToGrid does nothing while it is set.
    m_syncing = false;
    SyncSelectionToGrid();
    m_grid->EndBatch();
    // Scrolling waits for the end of the batch, when the grid has worked out its scroll range for
    // the new rows.
    ScrollToTopRow();
    m_grid->ForceRefresh();
    LayoutFooter();
}

wxColour ReadableTextOn(const wxColour& background) {
    return background.GetLuminance() < 0.5 ? *wxWHITE : *wxBLACK;
}

void CdxDBGrid::UpdateSelectionColours(bool focused) {
    wxColour text = focused ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                            : ReadableTextOn(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    // Focus changes are frequent, so the grid is repainted just when the colour differs.
    if (m_grid->GetSelectionForeground() == text) return;
    m_grid->SetSelectionForeground(text);
    m_grid->ForceRefresh();
}

// Copies the selected rows and the current row from the data set to the grid. With the flag set,
// the events this raises are not taken for the operator's own selection.
void CdxDBGrid::SyncSelectionToGrid() {
    if (m_syncing) return;
    m_syncing = true;
    m_grid->ClearSelection();
    for (int i = 0; i < m_data.SelectedCount(); ++i) m_grid->SelectRow(m_data.SelectedRow(i), true);
    int focused = m_data.FocusedRow();
    // A cursor needs a real cell, so the row is checked and at least one column required. The
    // cursor keeps its column, or takes column 0 when there was none yet.
    if (focused >= 0 && focused < m_grid->GetNumberRows() && m_grid->GetNumberCols() > 0)
        m_grid->SetGridCursor(focused, std::max(0, m_grid->GetGridCursorCol()));
    m_syncing = false;
}

// The other direction: the grid's selection replaces the data set's. The listener may fire along
// the way, but its Refresh returns at once because of the flag.
void CdxDBGrid::OnGridSelect() {
    if (m_syncing) return;
    m_syncing = true;
    wxArrayInt rows = m_grid->GetSelectedRows();
    m_data.BeginUpdate();
    m_data.ClearSelection();
    for (int row : rows) {
        if (row >= 0 && row < m_data.RecordCount()) m_data.SetSelected(row, true);
    }
    m_data.EndUpdate();
    m_syncing = false;
}

wxRect CdxDBGrid::CellRect(int row, const CString& field) const {
    int col = ColumnToVisible(ColumnByField(field));
    // A hidden or unknown column, or a row outside the grid, gives an empty rectangle.
    if (row < 0 || row >= m_grid->GetNumberRows() || col < 0) return wxRect();
    wxRect rect = m_grid->CellToRect(row, col);
    rect.SetPosition(m_grid->CalcScrolledPosition(rect.GetPosition()));
    // From the grid window's coordinates to the grid's own: the column
    // header lies above them.
    rect.Offset(m_grid->GetGridWindow()->GetPosition());
    return rect;
}

// Builds the footer of one column: the formatted record count if the column asks for it, otherwise
// an empty text. Handlers may then change text and colour. An index outside the columns returns an
// event that was never sent.
DxGridEvent CdxDBGrid::FooterEvent(int column) const {
    DxGridEvent event(EVT_DXGRID, GetId(), kDxEventFooterText);
    if (column < 0 || column >= static_cast<int>(m_columns.size())) return event;
    const DxGridColumn& spec = m_columns[column];
    event.column = column;
    event.value = spec.countFooter ? m_data.RecordCount() : 0;
    event.text =
        spec.countFooter ? FormatCount(spec.footerFormat, m_data.RecordCount()) : CString();
    const_cast<CdxDBGrid*>(this)->Send(kDxEventFooterText, event);
    return event;
}

// FooterText and FooterColour each send the footer event again, so its handlers have to give the
// same answer however often they run.
CString CdxDBGrid::FooterText(int column) const {
    return FooterEvent(column).text;
}

wxColour CdxDBGrid::FooterColour(int column) const {
    return FooterEvent(column).colour;
}

int CdxDBGrid::ReadTopRow() {
    int top = 0;
    if (m_grid->GetNumberRows() > 0) {
        // The view's start is in scroll units: start 6 with units of 15 pixels is y 90, which in
        // rows 20 high falls in row 4.
        int y = m_grid->GetViewStart().y * m_grid->GetScrollLineY();
        top = m_grid->YToRow(y);
        if (top == wxNOT_FOUND) top = 0;
    }
    m_data.NoteTopRow(top);
    return top;
}

void CdxDBGrid::ScrollToTopRow() {
    // Without a pending request the view stays where the operator scrolled it.
    if (!m_data.TakeTopRowRequest()) return;
    int top = std::min(m_data.TopRow(), m_grid->GetNumberRows() - 1);
    if (top < 0 || m_grid->GetScrollLineY() <= 0) return;
    // The division rounds down so that the row's top stays in view: a top at 80 with units of 15
    // scrolls to unit 5, pixel 75. The -1 leaves the sideways position alone.
    m_grid->Scroll(-1, m_grid->CellToRect(top, 0).GetTop() / m_grid->GetScrollLineY());
}

void CdxDBGrid::LayoutFooter() {
    if (m_footer == nullptr || m_grid == nullptr) return;
    // The cells are rebuilt from scratch, one for each visible column in order; PlaceFooterCells
    // relies on that order to match them up.
    for (wxWindow* cell : m_footerCells) cell->Destroy();
    m_footerCells.clear();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_columns[i].visible) continue;
        DxGridEvent footer = FooterEvent(static_cast<int>(i));
        auto* cell = new wxStaticText(m_footer, wxID_ANY, footer.text, wxDefaultPosition,
                                      wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        if (footer.colour.IsOk()) {
            cell->SetBackgroundColour(footer.colour);
            cell->SetForegroundColour(ReadableTextOn(footer.colour));
        }
        m_footerCells.push_back(cell);
    }
    PlaceFooterCells();
}

// Each footer cell under its column as the grid shows it now: scrolled
// sideways, the strip moves with the cells above it.
void CdxDBGrid::PlaceFooterCells() {
    if (m_footer == nullptr || m_grid == nullptr) return;
    // The scroll bar's position: it moves before the cells do (the view's
    // own start follows only once they have).
    int x = -m_grid->GetScrollPos(wxHORIZONTAL) * m_grid->GetScrollLineX();
    size_t cell = 0;
    for (size_t i = 0; i < m_columns.size() && cell < m_footerCells.size(); ++i) {
        if (!m_columns[i].visible) continue;
        int col = ColumnToVisible(static_cast<int>(i));
        // If the grid does not have the column yet, the width stored with it stands in.
        int width = col >= 0 && col < m_grid->GetNumberCols() ? m_grid->GetColSize(col)
                                                              : m_columns[i].width;
        // A column 100 wide gets a cell of 96, starting 2 pixels in; `x` still moves on by the
        // full 100.
        m_footerCells[cell++]->SetSize(x + kFooterMargin, kFooterMargin,
                                       std::max(0, width - 2 * kFooterMargin), -1);
        x += width;
    }
}

void CdxDBGrid::FitColumns() {
    int visible = m_table->GetNumberCols();
    if (visible == 0) return;
    int used = 0;
    for (int col = 0; col < visible; ++col) used += m_grid->GetColSize(col);
    int spare = m_grid->GetGridWindow()->GetClientSize().GetWidth() - used;
    if (spare <= 0) return;
    // Columns are widened but never narrowed. With 100 pixels spare and 3 columns each gains 33,
    // and the last pixel stays empty.
    int share = spare / visible;
    for (int col = 0; col < visible; ++col) {
        int column = VisibleToColumn(col);
        m_columns[column].width = m_grid->GetColSize(col) + share;
    }
    Refresh();
}

// Each entry is a column's index, or its complement if the column is hidden: {1, ~0} puts column 1
// first and hides column 0 behind it. Entries outside the columns are skipped.
void CdxDBGrid::ApplyColumnOrder(const std::vector<int>& order) {
    std::vector<DxGridColumn> columns;
    for (int entry : order) {
        int index = entry >= 0 ? entry : ~entry;
        if (index < 0 || index >= static_cast<int>(m_columns.size())) continue;
        DxGridColumn column = m_columns[index];
        column.visible = entry >= 0;
        columns.push_back(column);
    }
    // An order that yields too few or too many columns is dropped whole, and the present layout
    // stays.
    if (columns.size() != m_columns.size()) return;
    m_columns = std::move(columns);
    Refresh();
    // Sent after Refresh, so handlers that read the columns or the grid find the new layout.
    DxGridEvent layout(EVT_DXGRID, GetId(), kDxEventColumnLayout);
    Send(kDxEventColumnLayout, layout);
}

bool CdxDBGrid::CustomizeColumns() {
    wxArrayInt order;
    wxArrayString items;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // The dialog uses the same coding: a complemented index shows the item unticked. Its items
        // stay in column order, so the indices it returns fit m_columns directly.
        order.Add(m_columns[i].visible ? static_cast<int>(i) : ~static_cast<int>(i));
        items.Add(m_columns[i].caption);
    }
    wxRearrangeDialog dialog(this, "Columns", "Customize", order, items);
    // Cancelling leaves the columns untouched and sends no layout event.
    if (ui::ShowModalInThread(dialog) != wxID_OK) return false;
    wxArrayInt chosen = dialog.GetOrder();
    ApplyColumnOrder(std::vector<int>(chosen.begin(), chosen.end()));
    return true;
}
