/*
 * Fills and keeps the details window's edge list: lays out its columns from the preferences, puts
 * records into rows, sorts them, and hands widths and order back to the preferences. The item data
 * of a row is a pointer to a record this object owns, so rows have to leave through DeleteRow or
 * RemoveListItems, which free it. InitializeListHeaders must run before rows are filled, because
 * it builds the table from displayed to data columns that filling, header clicks and saving go by.
 */
#include "distributions/edge_list.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <memory>

#include "baselib.h"
#include "controls/resource_loader.h"
#include "core/joblists/columns.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "distributions/details_prefs.h"
#include "resources/console_resource_ids.h"
#include "shell/check_error.h"
#include "shell/communication.h"

namespace {

namespace prefs = distribution_details;

// Times show in the center's zone, as the last query told it.
int CenterMinutesFromGmt() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr ? communication->GetControllerMinutesFromGmt() : 781;
}

}  // namespace

// Until InitializeListHeaders reads the kept directions, a sort by whichever column runs
// ascending.
CEdgeListRows::CEdgeListRows(wxListCtrl* list) : m_list(list) {
    m_ascending.fill(true);
}

// The list control must still exist here, as its rows are walked to free the records. SetImageList
// leaves the images with this object, so they are deleted as well.
CEdgeListRows::~CEdgeListRows() {
    RemoveListItems();
    delete m_images;
}

void CEdgeListRows::InitializeListHeaders() {
    if (m_list == nullptr) return;
    m_list->DeleteAllColumns();
    m_shownColumns.clear();
    const int clientWidth = m_list->GetClientSize().GetWidth();
    for (int column = 0; column < kEdgeListColumnCount; ++column) {
        const prefs::EdgeColumnSetting setting = prefs::EdgeColumn(column);
        // The direction is read before hidden columns are skipped, so the whole array, indexed by
        // data column, is filled.
        m_ascending[static_cast<size_t>(column)] = setting.ascending;
        if (!setting.shown) continue;
        // A list not laid out yet has no client width, and then the kept width is not capped. The
        // minimum for the texts comes after the cap and wins: a kept width of 40 under a title 70
        // pixels wide ends as 70 + 2 * 6 = 82.
        int width = clientWidth > 0 ? std::min(setting.width, clientWidth) : setting.width;
        // The default widths are for a narrower font than the toolkit's: a
        // column starts no narrower than its header's text, nor than the
        // texts it usually shows (an edge job's kind, its host's address,
        // its stages).
        width = std::max(width, m_list->GetTextExtent(setting.title).x + 2 * 6);
        std::vector<CString> usual;
        if (column == kEdgeType) usual = JobKindWords(false);
        if (column == kEdgeHost) usual = {WidestHostAddress()};
        if (column == kEdgeStage) usual = ReplicationStageWords(IsJ5Console());
        for (const CString& text : usual)
            width = std::max(width, m_list->GetTextExtent(text).x + 2 * 6);
        m_list->AppendColumn(setting.title, wxLIST_FORMAT_LEFT, width);
        m_shownColumns.push_back(column);
    }
    // An order kept for another set of columns does not fit these.
    const std::vector<int> order = prefs::EdgeColumnsOrder();
    if (!order.empty() && order.size() == m_shownColumns.size()) {
        m_list->SetColumnsOrder(wxArrayInt(order.begin(), order.end()));
    }
    // The headers may be set up again, but the images are made once. The strip is cut into 16 by
    // 16 icons with magenta as the transparent colour.
    if (m_images == nullptr) {
        CResourceLoader loader;
        wxBitmap strip = loader.LoadImage(IDB_JOB_STATES, IMAGE_BITMAP, 0, 0, 0);
        if (strip.IsOk()) {
            m_images = new wxImageList(16, 16, true);
            m_images->Add(strip, wxColour(255, 0, 255));
            m_list->SetImageList(m_images, wxIMAGE_LIST_SMALL);
        }
    }
}

int CEdgeListRows::DataColumnOf(int displayed) const {
    if (displayed < 0 || displayed >= static_cast<int>(m_shownColumns.size())) return -1;
    return m_shownColumns[static_cast<size_t>(displayed)];
}

void CEdgeListRows::SortByDisplayed(int displayed) {
    const int column = DataColumnOf(displayed);
    if (column < 0) return;
    m_sortColumn = column;
    // The kept direction is reversed before sorting, so the first click on a column kept as
    // ascending already sorts it descending.
    m_ascending[static_cast<size_t>(column)] = !m_ascending[static_cast<size_t>(column)];
    prefs::SetEdgeColumnAscending(column, m_ascending[static_cast<size_t>(column)]);
    Sort();
}

// The counterpart of InitializeListHeaders, to be called while the columns still stand. Widths go
// back under the data column's number, and hidden columns keep their settings.
void CEdgeListRows::GatherColumnInfo() {
    if (m_list == nullptr) return;
    const int clientWidth = m_list->GetClientSize().GetWidth();
    for (size_t displayed = 0; displayed < m_shownColumns.size(); ++displayed) {
        int width = m_list->GetColumnWidth(static_cast<int>(displayed));
        if (clientWidth > 0) width = std::min(width, clientWidth);
        prefs::SetEdgeColumnWidth(m_shownColumns[displayed], width);
    }
    // A list that keeps no order of its own (the toolkit's generic list)
    // leaves the kept one as it is.
    const wxArrayInt order = m_list->GetColumnsOrder();
    if (order.size() == m_shownColumns.size()) {
        prefs::SetEdgeColumnsOrder(std::vector<int>(order.begin(), order.end()));
    }
}

CQueryDoc* CEdgeListRows::GetSingleSelection() const {
    if (m_list == nullptr || m_list->GetSelectedItemCount() != 1) return nullptr;
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row < 0 ? nullptr : reinterpret_cast<CQueryDoc*>(m_list->GetItemData(row));
}

void CEdgeListRows::RemoveListItems() {
    if (m_list == nullptr) return;
    // The list knows its item data only as numbers and frees nothing, so the records go before the
    // rows. Pointers got from GetRecord or GetSingleSelection are invalid afterwards.
    for (int row = 0; row < m_list->GetItemCount(); ++row) delete GetRecord(row);
    m_list->DeleteAllItems();
}

int CEdgeListRows::GetRowCount() {
    return m_list != nullptr ? m_list->GetItemCount() : 0;
}

CQueryDoc* CEdgeListRows::GetRecord(int row) {
    return reinterpret_cast<CQueryDoc*>(m_list->GetItemData(row));
}

BOOL CEdgeListRows::ChangeRow(int row) {
    CQueryDoc* record = GetRecord(row);
    if (record == nullptr) return FALSE;
    for (size_t displayed = 0; displayed < m_shownColumns.size(); ++displayed) {
        const int column = m_shownColumns[displayed];
        if (column == kEdgeState) {
            // The state cell carries an icon and no text.
            m_list->SetItem(
                row, static_cast<int>(displayed), wxString(),
                GetJobStateImageIndex(record->m_state, record->m_runType, 0, record->m_holdMode));
            continue;
        }
        if (!m_list->SetItem(row, static_cast<int>(displayed),
                             EdgeCellText(*record, column, CenterMinutesFromGmt()))) {
            CheckError(m_list,
                       CString::Format("Error in setting data of job [%s] in the main jobs list",
                                       record->m_jobId),
                       "Distribution Details", TRUE, MB_OK | MB_ICONERROR, FALSE);
            return FALSE;
        }
    }
    return TRUE;
}

int CEdgeListRows::AppendRow(CQueryDoc* record) {
    // The record belongs to this function from the start, so it is freed if the row cannot be
    // inserted. Once it is item data, the row carries it: a -1 after a failed ChangeRow leaves the
    // row and its record in the list. Callers must not delete the record in either case.
    std::unique_ptr<CQueryDoc> owned(record);
    const long row = m_list->InsertItem(m_list->GetItemCount(), wxString());
    if (row < 0) return -1;
    m_list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(owned.release()));
    return ChangeRow(static_cast<int>(row)) ? static_cast<int>(row) : -1;
}

void CEdgeListRows::DeleteRow(int row) {
    // The record goes first: after DeleteItem the same index would name the next row.
    delete GetRecord(row);
    m_list->DeleteItem(row);
}

void CEdgeListRows::Sort() {
    struct Order {
        int column;
        bool ascending;
    };
    // The callback is a plain function without captures, so column and direction reach it through
    // this local's address, which holds as SortItems returns only when done. Each row must carry a
    // record, since the callback dereferences both.
    Order order{m_sortColumn, m_ascending[static_cast<size_t>(m_sortColumn)]};
    m_list->SortItems(
        [](wxIntPtr a, wxIntPtr b, wxIntPtr data) {
            const auto* how = reinterpret_cast<const Order*>(data);
            return CompareEdges(*reinterpret_cast<const CQueryDoc*>(a),
                                *reinterpret_cast<const CQueryDoc*>(b), how->column,
                                how->ascending);
        },
        reinterpret_cast<wxIntPtr>(&order));
}
