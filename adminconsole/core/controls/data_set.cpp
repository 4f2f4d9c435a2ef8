/*
 * Holds typed rows in memory with a cursor, an edit state, a selection and one pointer per row,
 * and turns values, counts and dates into text. m_rows and m_rowData run in parallel and
 * m_selected and m_current hold row indexes, so code that removes or reorders rows must adjust all
 * four together. The edit state decides whether SetValue may write, and moving the cursor to
 * another row posts an open edit first. Changes to rows, cursor or selection go through Changed,
 * which calls the listener at once or, inside an update, leaves one call for the last EndUpdate.
 */
#include "core/controls/data_set.h"

#include <algorithm>

void DataSet::AddField(const CString& name, DataFieldType type, int size) {
    if (name.empty() || FieldIndex(name) >= 0)
        throw DataSetError("invalid or duplicate field name: " + std::string(name.utf8_str()));
    m_fields.push_back(DataField{name, type, size});
    // Existing rows get an empty value for the new field, because cells are found by field
    // position and each row must be as long as m_fields.
    for (auto& row : m_rows) row.emplace_back();
}

void DataSet::SetKeyField(const CString& name) {
    RequireField(name);
    m_keyField = name;
}

int DataSet::FieldIndex(const CString& name) const {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int DataSet::RequireField(const CString& name) const {
    int index = FieldIndex(name);
    if (index < 0) throw DataSetError("field not found: " + std::string(name.utf8_str()));
    return index;
}

void DataSet::CheckActive() const {
    if (!m_active) throw DataSetError("data set is not active");
}

void DataSet::BeginUpdate() {
    ++m_updates;
}

// Updates nest: only the call that brings the count to 0 reports, and only if something changed
// meanwhile. An extra EndUpdate leaves the count at 0.
void DataSet::EndUpdate() {
    if (m_updates > 0) --m_updates;
    if (m_updates == 0 && m_pendingChange) Changed();
}

void DataSet::Changed() {
    if (m_updates > 0) {
        m_pendingChange = true;
        return;
    }
    // Cleared before the listener runs, so a listener that opens and closes an update of its own
    // without changing anything does not set off a second report.
    m_pendingChange = false;
    if (m_listener) m_listener();
}

void DataSet::PostPending() {
    if (m_state != State::kBrowse) Post();
}

void DataSet::First() {
    CheckActive();
    PostPending();
    m_current = m_rows.empty() ? -1 : 0;
    m_eof = m_rows.empty();
    Changed();
}

void DataSet::Next() {
    CheckActive();
    PostPending();
    // On the last record the cursor stays where it is and only m_eof rises, so a First/Next loop
    // ends while Value can still read that last record.
    if (m_current + 1 < RecordCount()) {
        ++m_current;
    } else {
        m_eof = true;
    }
    Changed();
}

bool DataSet::Eof() const {
    return m_eof || m_rows.empty();
}

void DataSet::MoveTo(int row) {
    CheckActive();
    if (row < -1 || row >= RecordCount()) throw DataSetError("row index out of range");
    if (row == m_current && row >= 0) {
        // Staying on the record keeps its edit open.
        m_eof = false;
        return;
    }
    // Only a real move gets here, so an open edit ends now. Row -1 is accepted too: it leaves no
    // current record and makes Eof true.
    PostPending();
    m_current = row;
    m_eof = row < 0;
    Changed();
}

void DataSet::Edit() {
    CheckActive();
    if (m_current < 0) throw DataSetError("no current record to edit");
    if (m_state == State::kBrowse) m_state = State::kEdit;
}

void DataSet::Append() {
    CheckActive();
    PostPending();
    // The new row starts with every field empty. Its pointer slot is added in the same step, since
    // both vectors are indexed by the same row number.
    m_rows.emplace_back(m_fields.size());
    m_rowData.push_back(nullptr);
    m_current = RecordCount() - 1;
    m_eof = false;
    m_state = State::kInsert;
    Changed();
}

void DataSet::Post() {
    CheckActive();
    // SetValue has already written the values into the row, so posting only closes the state and
    // reports.
    m_state = State::kBrowse;
    Changed();
}

void DataSet::Cancel() {
    // An appended record is the last row for as long as the insert state lasts, so Delete leaves
    // the cursor on the row before it, or on none if it was the only one.
    if (m_state == State::kInsert && m_current >= 0) {
        m_state = State::kBrowse;
        Delete();
        return;
    }
    m_state = State::kBrowse;
}

void DataSet::Delete() {
    CheckActive();
    if (m_current < 0 || m_current >= RecordCount()) throw DataSetError("no current record");
    m_state = State::kBrowse;
    m_rows.erase(m_rows.begin() + m_current);
    m_rowData.erase(m_rowData.begin() + m_current);
    // Rows below the deleted one move up, so their selected indexes drop by one: with row 2
    // deleted, {1, 2, 4} becomes {1, 3}.
    std::set<int> selected;
    for (int row : m_selected) {
        if (row < m_current) selected.insert(row);
        if (row > m_current) selected.insert(row - 1);
    }
    m_selected = std::move(selected);
    // After the last row is deleted the cursor goes to the new last one. If no row is left this
    // gives -1, which stands for no current record.
    if (m_current >= RecordCount()) m_current = RecordCount() - 1;
    m_eof = m_rows.empty();
    Changed();
}

DataValue DataSet::Value(const CString& field) const {
    CheckActive();
    int index = RequireField(field);
    if (m_current < 0) throw DataSetError("no current record");
    return m_rows[m_current][index];
}

CString DataSet::Text(const CString& field) const {
    return ValueText(Value(field));
}

// Reads by position without using the cursor, and unlike Value also works while the set is
// inactive.
DataValue DataSet::ValueAt(int row, int field) const {
    if (row < 0 || row >= RecordCount() || field < 0 || field >= static_cast<int>(m_fields.size()))
        throw DataSetError("cell out of range");
    return m_rows[row][field];
}

CString DataSet::TextAt(int row, int field) const {
    return ValueText(ValueAt(row, field));
}

void DataSet::CheckValue(int field, const DataValue& value) const {
    const DataField& def = m_fields[field];
    // An empty value fits a field of every type.
    bool fits = std::holds_alternative<std::monostate>(value);
    switch (def.type) {
        case DataFieldType::kInteger:
            fits = fits || std::holds_alternative<int32_t>(value);
            break;
        case DataFieldType::kInt64:
            fits = fits || std::holds_alternative<int64_t>(value) ||
                   std::holds_alternative<int32_t>(value);
            break;
        case DataFieldType::kText:
            fits = fits || std::holds_alternative<CString>(value);
            break;
        case DataFieldType::kDate:
            fits = fits || std::holds_alternative<wxDateTime>(value);
            break;
    }
    if (!fits)
        throw DataSetError("value of the wrong type for field " + std::string(def.name.utf8_str()));
    // The limit counts characters and concerns texts alone: size 5 takes "abcde" and refuses a
    // sixth character.
    if (def.size > 0 && std::holds_alternative<CString>(value) &&
        static_cast<int>(std::get<CString>(value).length()) > def.size)
        throw DataSetError("value too long for field " + std::string(def.name.utf8_str()));
}

void DataSet::SetValue(const CString& field, const DataValue& value) {
    CheckActive();
    int index = RequireField(field);
    // Past this check m_current is a valid row: Edit refuses to start without a current record,
    // and Append creates one.
    if (m_state == State::kBrowse) throw DataSetError("data set is not in edit or insert state");
    CheckValue(index, value);
    // A 32-bit number is widened before it goes into a kInt64 field. ValueBefore orders by the
    // kind of value first, so a mix would sort every 32-bit number ahead of all the 64-bit ones.
    DataValue stored = value;
    if (m_fields[index].type == DataFieldType::kInt64 && std::holds_alternative<int32_t>(value))
        stored = static_cast<int64_t>(std::get<int32_t>(value));
    m_rows[m_current][index] = stored;
    Changed();
}

bool DataSet::Locate(const CString& field, const DataValue& value) {
    CheckActive();
    int index = RequireField(field);
    for (int row = 0; row < RecordCount(); ++row) {
        // Values are compared as text, so a 32-bit 5 finds a 64-bit 5, and an empty value also
        // matches an empty text. Unlike sorting, this heeds case.
        if (ValueText(m_rows[row][index]) == ValueText(value)) {
            MoveTo(row);
            return true;
        }
    }
    return false;
}

namespace {

// Ascending: nothing first, then numbers and dates by value, texts without
// case; values of different kinds by kind.
bool ValueBefore(const DataValue& a, const DataValue& b) {
    if (a.index() != b.index()) return a.index() < b.index();
    if (const auto* text = std::get_if<CString>(&a))
        return text->CmpNoCase(std::get<CString>(b)) < 0;
    if (const auto* date = std::get_if<wxDateTime>(&a)) {
        const wxDateTime& other = std::get<wxDateTime>(b);
        // IsEarlierThan needs two valid dates, so invalid ones are ordered here: before any valid
        // date and equal to each other.
        if (!date->IsValid() || !other.IsValid()) return !date->IsValid() && other.IsValid();
        return date->IsEarlierThan(other);
    }
    return a < b;
}

}  // namespace

void DataSet::SortBy(const CString& field) {
    CheckActive();
    const int index = RequireField(field);
    PostPending();
    // Row indexes are sorted instead of the rows, so that order[to] tells where each row came from
    // and its pointer, selection and cursor can follow. Rows C, A, B give the order {1, 2, 0}, and
    // a cursor on row 0 ends on row 2.
    std::vector<int> order(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ValueBefore(m_rows[a][index], m_rows[b][index]); });
    std::vector<std::vector<DataValue>> rows;
    std::vector<void*> data;
    std::set<int> selected;
    int current = -1;
    for (size_t to = 0; to < order.size(); ++to) {
        const int from = order[to];
        // Rows can be moved out only now that the sort is over, because its comparison reads them
        // through m_rows.
        rows.push_back(std::move(m_rows[from]));
        data.push_back(m_rowData[from]);
        if (m_selected.count(from) != 0) selected.insert(static_cast<int>(to));
        if (from == m_current) current = static_cast<int>(to);
    }
    m_rows = std::move(rows);
    m_rowData = std::move(data);
    m_selected = std::move(selected);
    m_current = current;
    Changed();
}

void DataSet::SetSelected(int row, bool selected) {
    if (row < 0 || row >= RecordCount()) throw DataSetError("row index out of range");
    if (selected)
        m_selected.insert(row);
    else
        m_selected.erase(row);
    Changed();
}

void DataSet::SelectAll() {
    for (int row = 0; row < RecordCount(); ++row) m_selected.insert(row);
    Changed();
}

void DataSet::ClearSelection() {
    m_selected.clear();
    Changed();
}

int DataSet::SelectedRow(int index) const {
    if (index < 0 || index >= SelectedCount()) return -1;
    // The set keeps its indexes ascending, which gives row order, but its iterator goes one step
    // at a time, so the cost grows with index.
    auto it = m_selected.begin();
    std::advance(it, index);
    return *it;
}

// The set only stores the pointer. Delete drops the slot without freeing what it points to, so
// that stays with the owner.
void DataSet::SetRowData(void* data) {
    CheckActive();
    if (m_current < 0) throw DataSetError("no current record");
    m_rowData[m_current] = data;
}

void DataSet::SetRowData(int row, void* data) {
    if (row < 0 || row >= RecordCount()) throw DataSetError("row index out of range");
    m_rowData[static_cast<size_t>(row)] = data;
}

void* DataSet::RowData() const {
    return m_current < 0 ? nullptr : m_rowData[m_current];
}

void* DataSet::RowDataAt(int row) const {
    if (row < 0 || row >= RecordCount()) throw DataSetError("row index out of range");
    return m_rowData[row];
}

CString DataSet::ValueText(const DataValue& value) {
    if (const auto* text = std::get_if<CString>(&value)) return *text;
    if (const auto* number = std::get_if<int32_t>(&value)) return CString::Format("%d", *number);
    if (const auto* big = std::get_if<int64_t>(&value))
        return CString::Format("%lld", static_cast<long long>(*big));
    if (const auto* date = std::get_if<wxDateTime>(&value))
        return date->IsValid() ? date->FormatISODate() : CString();
    return CString();
}

CString FormatCount(const CString& format, int count) {
    // Only the first run of "#" is replaced, whatever its length: "### of #" with 12 gives "12 of
    // #".
    size_t first = format.find('#');
    CString number = CString::Format("%d", count);
    if (first == CString::npos) return number + format;
    size_t last = first;
    while (last < format.length() && format[last] == '#') ++last;
    CString rest = format.substr(last);
    // One of a kind reads in the singular: the plural "s" of the word that
    // follows the number goes ("# Users" gives "1 User").
    if (count == 1) {
        size_t word = 0;
        while (word < rest.length() && rest[word] == ' ') ++word;
        size_t end = word;
        auto letter = [](wxUniChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        while (end < rest.length() && letter(rest[end])) ++end;
        // A lone "s" is kept, as a word needs two letters or more to lose one. Words further on
        // are untouched: "# Users online" gives "1 User online".
        if (end - word > 1 && (rest[end - 1] == 's' || rest[end - 1] == 'S'))
            rest.erase(end - 1, 1);
    }
    return format.substr(0, first) + number + rest;
}

namespace {
wxUniChar Lower(wxUniChar letter) {
    return letter >= 'A' && letter <= 'Z' ? wxUniChar(letter.GetValue() - 'A' + 'a') : letter;
}
}  // namespace

CString FormatDate(const CString& format, const wxDateTime& date) {
    if (!date.IsValid()) return CString();
    const wxDateTime::Tm tm = date.GetTm();
    CString text;
    // Tells the two meanings of "mm" apart. In "hh:mm:ss dd/mm/yy" the hours set it, the first
    // "mm" is read as minutes and clears it, and the second becomes the month: 14:05:09 on 3
    // February 2024 gives "14:05:09 03/02/24".
    bool afterHours = false;
    for (size_t at = 0; at < format.length();) {
        auto run = [&](wxUniChar letter) {
            size_t end = at;
            while (end < format.length() && Lower(format[end]) == letter) ++end;
            return end - at;
        };
        const wxUniChar letter = Lower(format[at]);
        const size_t length = run(letter);
        auto two = [](int value) { return CString::Format("%02d", value); };
        if (letter == 'h' && length == 2) {
            text += two(tm.hour);
            afterHours = true;
        } else if ((letter == 'n' && length == 2) || (letter == 'm' && length == 2 && afterHours)) {
            text += two(tm.min);
            afterHours = false;
        } else if (letter == 's' && length == 2) {
            text += two(tm.sec);
        } else if (letter == 'd' && length == 2) {
            text += two(tm.mday);
        } else if (letter == 'm' && length == 2) {
            // wxDateTime counts months from 0, so January prints as 01.
            text += two(tm.mon + 1);
        } else if (letter == 'y' && (length == 2 || length == 4)) {
            text += length == 2 ? two(tm.year % 100) : CString::Format("%04d", tm.year);
        } else {
            // A run of any other length is copied whole, so "ddd" stays as it is and is not read
            // as "dd" and a "d". A run has at least one character, so the loop moves on each time.
            text += format.substr(at, length);
            at += length;
            continue;
        }
        at += length;
    }
    return text;
}
