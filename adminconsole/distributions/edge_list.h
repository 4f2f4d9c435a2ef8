// The distribution details window's edge list on the screen: a report list
// whose rows carry their edge records as item data, with the data columns
// that are shown and the sort the operator chose.
#pragma once
#include <array>
#include <vector>

#include "core/distributions/edge_list_model.h"
#include "core/shell/console_api.h"

class wxImageList;
class wxListCtrl;

class ADMINCONSOLE_API CEdgeListRows : public EdgeListRows {
  public:
    // The list stays the window's; the rows' records are this object's.
    explicit CEdgeListRows(wxListCtrl* list);
    ~CEdgeListRows() override;
    CEdgeListRows(const CEdgeListRows&) = delete;
    CEdgeListRows& operator=(const CEdgeListRows&) = delete;

    // One column per data column the preferences show, in data order, no
    // wider than the list, then in the preferences' order when it fits; the
    // state icons from the job states' strip.
    void InitializeListHeaders();
    // The data column of a displayed one; -1 when there is none.
    int DataColumnOf(int displayed) const;
    // A click on a displayed column: sorts by it, reversing its direction
    // (kept in the preferences).
    void SortByDisplayed(int displayed);
    // The shown columns' widths and the header's order into the preferences.
    void GatherColumnInfo();
    int GetSortColumn() const { return m_sortColumn; }
    void SetSortColumn(int column) { m_sortColumn = column; }
    // The one selected row's record; null with none or several selected.
    CQueryDoc* GetSingleSelection() const;
    // Deletes every row with its record.
    void RemoveListItems();

    int GetRowCount() override;
    CQueryDoc* GetRecord(int row) override;
    BOOL ChangeRow(int row) override;
    int AppendRow(CQueryDoc* record) override;
    void DeleteRow(int row) override;
    void Sort() override;

  private:
    wxListCtrl* m_list;
    wxImageList* m_images = nullptr;
    std::vector<int> m_shownColumns;
    std::array<bool, kEdgeListColumnCount> m_ascending{};
    int m_sortColumn = kEdgeName;
};
