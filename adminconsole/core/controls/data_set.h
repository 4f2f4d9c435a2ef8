// An in-memory data set, the toolkit-free half of the console's data grid:
// named, typed fields, rows with a key field, a current record walked with
// First/Next/Eof, edit and append states ended by Post, location by a
// field's value, and the grid's row state (focused, selected and top row).
// Misuse (an unknown field, a write outside edit or append, an inactive
// set) throws DataSetError, as the grid's callers expect of a grid.
#pragma once

#include <wx/datetime.h>

#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

enum class DataFieldType { kInteger, kInt64, kText, kDate };

using DataValue = std::variant<std::monostate, int32_t, int64_t, CString, wxDateTime>;

struct DataField {
    CString name;
    DataFieldType type = DataFieldType::kText;
    int size = 0;  // texts: the longest value in characters; 0 no limit
};

class ADMINCONSOLE_API DataSetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ADMINCONSOLE_API DataSet {
  public:
    enum class State { kBrowse, kEdit, kInsert };

    void AddField(const CString& name, DataFieldType type, int size = 0);
    void SetKeyField(const CString& name);
    const CString& KeyField() const { return m_keyField; }
    const std::vector<DataField>& Fields() const { return m_fields; }
    int FieldIndex(const CString& name) const;  // -1 when unknown

    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }

    // Changes between BeginUpdate and EndUpdate reach the listener once.
    void BeginUpdate();
    void EndUpdate();
    void SetListener(std::function<void()> listener) { m_listener = std::move(listener); }

    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    void First();
    void Next();
    bool Eof() const;
    // The current record's index, -1 without one.
    int RecNo() const { return m_current; }
    void MoveTo(int row);

    State GetState() const { return m_state; }
    void Edit();
    void Append();
    void Post();
    void Cancel();
    // Deletes the current record; the next one (or the new last) becomes
    // current.
    void Delete();

    DataValue Value(const CString& field) const;
    // The value as text: numbers in decimal, dates as ISO dates, nothing as "".
    CString Text(const CString& field) const;
    void SetValue(const CString& field, const DataValue& value);
    DataValue ValueAt(int row, int field) const;
    CString TextAt(int row, int field) const;

    // Moves to the first record whose field equals the value.
    bool Locate(const CString& field, const DataValue& value);
    // Orders the rows by the field, ascending (numbers and dates by value,
    // texts without case, empty values first; equal values keep their
    // order). Each row keeps its pointer, its selection and, when it is
    // the current record, the cursor. Posts a pending edit first.
    void SortBy(const CString& field);

    // The grid's row state: the focused row is the current record.
    int FocusedRow() const { return m_current; }
    void SetFocusedRow(int row) { MoveTo(row); }
    int TopRow() const { return m_topRow; }
    void SetTopRow(int row) {
        m_topRow = row;
        m_topRowRequested = true;
        Changed();
    }
    bool IsSelected(int row) const { return m_selected.count(row) != 0; }
    void SetSelected(int row, bool selected);
    void SelectAll();
    void ClearSelection();
    int SelectedCount() const { return static_cast<int>(m_selected.size()); }
    // The index-th selected row in row order; -1 past the end.
    int SelectedRow(int index) const;

    // Each row's slot for its owner's pointer (the row's record): it moves
    // with the row, is never shown and holds a whole address, as no
    // integer field of 32 bits could.
    void SetRowData(void* data);
    void SetRowData(int row, void* data);
    void* RowData() const;  // the current row's; null without one
    void* RowDataAt(int row) const;

    // A top row set since the grid last scrolled to one; the grid takes it.
    bool TakeTopRowRequest() { return std::exchange(m_topRowRequested, false); }
    // The grid's own top row after the user scrolled (no request).
    void NoteTopRow(int row) { m_topRow = row; }

    static CString ValueText(const DataValue& value);

  private:
    void CheckActive() const;
    void PostPending();
    void Changed();
    int RequireField(const CString& name) const;
    void CheckValue(int field, const DataValue& value) const;

    std::vector<DataField> m_fields;
    CString m_keyField;
    std::vector<std::vector<DataValue>> m_rows;
    std::vector<void*> m_rowData;
    std::set<int> m_selected;
    int m_current = -1;
    bool m_eof = true;
    int m_topRow = 0;
    bool m_topRowRequested = false;
    State m_state = State::kBrowse;
    bool m_active = true;
    int m_updates = 0;
    bool m_pendingChange = false;
    std::function<void()> m_listener;
};

// A count in a display format: the first run of "#" becomes the number
// ("# Users" and 3 give "3 Users", and 1 "1 User": the word after the
// number loses its plural "s" for one); a format without one gets the
// number in front.
ADMINCONSOLE_API CString FormatCount(const CString& format, int count);
// A date in a display format of the grid's letters: "hh" hours, "nn" or an
// "mm" that follows the hours minutes, "ss" seconds, "dd" day, any other
// "mm" month, "yy" or "yyyy" year ("hh:mm:ss dd/mm/yy"); other characters
// stay.
ADMINCONSOLE_API CString FormatDate(const CString& format, const wxDateTime& date);
