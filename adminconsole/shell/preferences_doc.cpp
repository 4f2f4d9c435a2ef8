// The preferences document: its fields in the stored object's cf text.
#include "shell/preferences_doc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/replicationutil.h"

namespace {

// Sections and keys of the stored text. "Location" is the key tables' own
// section, which the C API reads from the same file.
constexpr const char* kWindowSection = "Main Window";
// Shared by the J5 list and the other editions' list, so a key such as "State width" has the same
// name in both.
constexpr const char* kColumnsSection = "View columns";
constexpr const char* kPreferencesSection = "Preferences";
constexpr const char* kFilterSection = "Filter";
constexpr const char* kEdgeFilterSection = "Edge Filter";
constexpr const char* kEdgePreferencesSection = "Edge Preferences";
constexpr const char* kEdgeColumnsSection = "Edge View columns";
constexpr const char* kTransferSection = "Transfer columns";
constexpr const char* kLocationSection = "Location";
constexpr const char* kViewerSection = "Report Viewer";
constexpr const char* kPlatformSection = "Platform Prefixes";

// Every state of a job (0 Submit .. 10 Waiting For Confirm) shown.
constexpr int kAllStatesMask = 0x7FF;

// Starting values of one column. The key base is the stem of its three stored keys: "State" gives
// "State name", "State width" and "State flag". Changing a key base makes the values already
// stored under the old one unreachable, while the title can be changed freely.
struct ColumnDefault {
    const char* keyBase;
    const char* title;
    int width;
    bool shown;
};

// A row's position is the column's index, and the sort directions are stored by that index.
// Inserting a row in the middle would therefore give stored directions to the wrong columns;
// names, widths and flags are found by key and would not shift.
constexpr ColumnDefault kJ5Defaults[kJ5ColumnCount] = {
    {"State", "State", 50, true},
    {"Name", "Name", 50, true},
    {"Description", "Description", 150, false},
    {"Type", "Type", 50, true},
    {"Host", "Edge", 50, true},
    {"Source directory", "Source Directory", 150, true},
    {"Target directory", "Target Directory", 150, true},
    {"Stage", "Stage", 70, true},
    {"Transport engine", "Transport engine", 70, true},
    {"Submit time", "Submit Time", 150, true},
    {"Files to transfer by multicast", "Multicast Files", 50, true},
    {"Files to transfer by unicast", "Unicast Files", 50, false},
    {"Files copied", "Files copied", 50, true},
    {"Error", "Completion message", 150, true},
    {"Scheduled time", "Scheduled Time", 150, false},
    {"RepID", "Unique ID", 150, true},
    {"Priority", "Priority", 150, true},
};

// The indexes differ from the J5 table: 8 is "Submit time" here and "Transport engine" there. An
// index is meaningful only together with its edition's table.
constexpr ColumnDefault kQMTDefaults[kQMTColumnCount] = {
    {"State", "State", 50, true},
    {"Name", "Name", 50, true},
    {"Description", "Description", 150, false},
    {"Type", "Type", 50, true},
    {"Host", "Satellite", 50, true},
    {"Source directory", "Source Directory", 150, true},
    {"Target directory", "Target Directory", 150, false},
    {"Stage", "Stage", 70, true},
    {"Submit time", "Submit Time", 150, true},
    {"Files to transfer", "Files to Transfer", 50, false},
    {"Files copied", "Files copied", 50, false},
    {"Error", "Completion message", 150, false},
    {"Scheduled time", "Scheduled Time", 150, false},
    {"RepID", "Unique ID", 150, false},
    {"Priority", "Priority", 150, false},
};

// The "Edge " prefix belongs to the stored keys and not to the titles.
constexpr ColumnDefault kEdgeDefaults[kEdgeColumnRecordCount] = {
    {"Edge State", "State", 50, true},
    {"Edge Name", "Name", 50, true},
    {"Edge Description", "Description", 150, false},
    {"Edge Type", "Type", 50, true},
    {"Edge Host", "Satellite", 50, true},
    {"Edge Source directory", "Source Directory", 150, true},
    {"Edge Target directory", "Target Directory", 150, true},
    {"Edge Stage", "Stage", 70, true},
    {"Edge Submit time", "Submit Time", 150, true},
    {"Edge Files to transfer", "Files to Transfer", 50, true},
    {"Edge Files copied", "Files copied", 50, true},
    {"Edge Error", "Completion message", 150, true},
    {"Edge Scheduled time", "Scheduled Time", 150, false},
    {"Edge RepID", "Unique ID", 150, true},
    {"Edge Priority", "Priority", 150, true},
};

// These columns have a title and a width but no shown flag, so two keys are stored for each, such
// as "Transfer Number name" and "Transfer Number width".
const CTransferColumn kTransferDefaults[kTransferColumnCount] = {
    {101, "Transfer Number", "Stream", 60},
    {103, "Transfer State", "State", 60},
    {105, "Transfer To transfer", "Files to transfer", 120},
    {107, "Transfer Current", "Current file", 100},
    {109, "Transfer Copied", "Copied", 60},
    {111, "Transfer Failed", "Failed", 60},
    {113, "Transfer percent", "Percent", 60},
};

// Both parameters share N, so a record array and a table of different lengths do not compile
// together. The sort direction is not in the tables and starts as 1 for every column.
template <size_t N>
void SetColumnDefaults(std::array<CColumnRecord, N>& columns, const ColumnDefault (&defaults)[N]) {
    for (size_t i = 0; i < N; ++i) {
        columns[i].keyBase = defaults[i].keyBase;
        columns[i].title = defaults[i].title;
        columns[i].width = defaults[i].width;
        columns[i].shown = defaults[i].shown ? TRUE : FALSE;
        columns[i].sortType = 1;
    }
}

// conf_free_handle takes the address of the pointer, so it gets that of the parameter, a local
// copy. unique_ptr doesn't call this for a null handle.
struct HandleFree {
    void operator()(conf_handle* handle) const { conf_free_handle(&handle); }
};
using Handle = std::unique_ptr<conf_handle, HandleFree>;

// The key table of the stored text, made once: the list fields need their
// types, which an untyped file does not carry.
class PreferencesTable {
  public:
    // Lists the sections and keys that Write and Read use, with their types. A new stored field
    // needs a row here, a line in both of those methods, a default in SetDefaults and an entry in
    // kStoredFields; the name and section must match exactly. Section has to come before its
    // fields, as a field belongs to the section last opened.
    PreferencesTable() {
        Section(kWindowSection);
        Field("Placement", CF_TYPE_ML_INT);
        Section(kColumnsSection);
        // Both editions' columns are declared, since one table serves either edition. Field drops
        // the bases they share.
        for (const ColumnDefault& column : kJ5Defaults) ColumnFields(column.keyBase);
        for (const ColumnDefault& column : kQMTDefaults) ColumnFields(column.keyBase);
        Section(kPreferencesSection);
        Field("Column sorting type", CF_TYPE_ML_INT);
        Field("Columns Order", CF_TYPE_ML_INT);
        Field("Sorted by column", CF_TYPE_INT);
        Field("Refresh rate", CF_TYPE_INT);
        Field("Auto refresh", CF_TYPE_INT);
        Field("Tooltip flag", CF_TYPE_BOOL);
        Field("Tooltip delay time", CF_TYPE_INT);
        Field("Satellite history", CF_TYPE_ML_STRING);
        Section(kFilterSection);
        Field("Filter mask", CF_TYPE_INT);
        Section(kEdgeFilterSection);
        Field("Edge Filter mask", CF_TYPE_INT);
        Section(kEdgePreferencesSection);
        Field("Edge Sorted by column", CF_TYPE_INT);
        Field("Edge Columns shown", CF_TYPE_ML_INT);
        Field("Edge Column sorting type", CF_TYPE_ML_INT);
        Field("Edge Columns Order", CF_TYPE_ML_INT);
        Section(kEdgeColumnsSection);
        for (const ColumnDefault& column : kEdgeDefaults) ColumnFields(column.keyBase);
        Section(kTransferSection);
        for (const CTransferColumn& column : kTransferDefaults) {
            // Builds the same text as Key does for Write and Read, with one space between base and
            // word.
            Field(std::string(CStringToUTF8(column.keyBase).c_str()) + " name", CF_TYPE_STRING);
            Field(std::string(CStringToUTF8(column.keyBase).c_str()) + " width", CF_TYPE_INT);
        }
        Section(kLocationSection);
        for (const char* name : {"Defaults location", "Template location", "Template type",
                                 "Container location", "Container type"})
            Field(name, CF_TYPE_INT);
        Section(kViewerSection);
        Field("Report viewer path", CF_TYPE_STRING);
        Section(kPlatformSection);
        Field("Platform Types", CF_TYPE_ML_STRING);
        Field("Prefixes", CF_TYPE_ML_STRING);
    }
    const cf_key_def* rows() const { return rows_.data(); }
    int count() const { return static_cast<int>(rows_.size()); }

  private:
    // Forgetting the field names here lets the same key appear again in another section. The row
    // keeps the name's pointer without a copy, so the name must outlive the table, as the section
    // constants do.
    void Section(const char* name) {
        rows_.push_back({-1, name, CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr});
        fields_.clear();
    }
    // Adds a row unless the current section already has the key. The text is copied into names_
    // first, because callers pass temporaries and the row keeps just a pointer.
    void Field(const std::string& name, int32_t type) {
        if (!fields_.insert(name).second) return;  // the two lists share key bases
        names_.push_back(name);
        rows_.push_back({-1, names_.back().c_str(), type, nullptr, 0, CF_FLAG_FIELD, nullptr});
    }
    void ColumnFields(const char* keyBase) {
        Field(std::string(keyBase) + " name", CF_TYPE_STRING);
        Field(std::string(keyBase) + " width", CF_TYPE_INT);
        Field(std::string(keyBase) + " flag", CF_TYPE_BOOL);
    }

    // push_back on a deque leaves existing elements in place. A vector would move its strings as
    // it grew, and the pointers in rows_ to short names held inside the string objects would
    // dangle.
    std::deque<std::string> names_;  // stable addresses for the rows
    std::set<std::string> fields_;   // of the current section
    std::vector<cf_key_def> rows_;
};

// Returns an empty handle that knows the key table, or null on failure. The table is built at the
// first call and kept until the program ends, so its rows outlast the handles in use. Ownership is
// taken before conf_set_table, so a failure there still frees the handle.
Handle NewHandle() {
    static const PreferencesTable table;
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return nullptr;
    Handle owned(handle);
    if (!conf_set_table(handle, table.rows(), table.count())) return nullptr;
    return owned;
}

// Joins base and word as the table does: "Edge State" and "width" give "Edge State width".
std::string Key(const CString& base, const char* word) {
    return std::string(CStringToUTF8(base).c_str()) + " " + word;
}

void SetText(conf_handle* h, const char* section, const std::string& name, const CString& text) {
    conf_set_string_field(h, section, name.c_str(), CStringToUTF8(text));
}

// Leaves *value alone when the field can't be read. Read depends on this to keep the defaults
// already in the members.
void GetInt(conf_handle* h, const char* section, const std::string& name, int* value) {
    int32_t read = 0;
    if (conf_get_int_field(h, section, name.c_str(), &read)) *value = read;
}

// Keeps the old text when the field is absent or null, as GetInt does. The text read is copied and
// not freed here.
void GetText(conf_handle* h, const char* section, const std::string& name, CString* text) {
    char* read = nullptr;
    if (conf_get_string_field(h, section, name.c_str(), &read) && read) *text = CStringU(read);
}

// An empty list is not written at all, so its key is missing from a new handle and GetInts finds
// nothing to read back.
void SetInts(conf_handle* h, const char* section, const char* name, const std::vector<int>& v) {
    std::vector<int32_t> values(v.begin(), v.end());
    if (values.empty()) return;
    conf_set_ml_int_field(h, section, name, values.data(), static_cast<int32_t>(values.size()),
                          nullptr);
}

// Replaces *out only on success; on failure it is left as it was.
bool GetInts(conf_handle* h, const char* section, const char* name, std::vector<int>* out) {
    int32_t* values = nullptr;
    int32_t count = 0;
    if (!conf_get_ml_int_field(h, section, name, &values, &count)) return false;
    out->assign(values, values + count);  // the handle's own array
    return true;
}

void SetTexts(conf_handle* h, const char* section, const char* name,
              const std::vector<CString>& texts) {
    if (texts.empty()) return;
    // All the strings are gathered before any pointer to them is taken. With a single loop, growth
    // of the vector would move the strings and leave earlier pointers dangling.
    std::vector<std::string> utf8;
    for (const CString& text : texts) utf8.emplace_back(CStringToUTF8(text).c_str());
    std::vector<char*> list;
    for (std::string& text : utf8) list.push_back(text.data());
    // The closing null ends the list; GetTexts stops at the same mark.
    list.push_back(nullptr);
    conf_set_ml_string_field(h, section, name, list.data(), nullptr);
}

// Returns an empty list when the field is missing. Unlike GetInt and GetText, it gives the caller
// no way to tell that from a stored empty list.
std::vector<CString> GetTexts(conf_handle* h, const char* section, const char* name) {
    std::vector<CString> texts;
    char** list = nullptr;
    if (!conf_get_ml_string_field(h, section, name, &list) || !list) return texts;
    for (char** item = list; *item; ++item) texts.emplace_back(CStringU(*item));
    return texts;
}

// Where a list's column records are kept: the records' section, and the
// section and key of their sort directions.
struct ColumnKeys {
    const char* section;
    const char* sortSection;
    const char* sortKey;
};
constexpr ColumnKeys kJobListColumnKeys{kColumnsSection, kPreferencesSection,
                                        "Column sorting type"};
constexpr ColumnKeys kEdgeColumnKeys{kEdgeColumnsSection, kEdgePreferencesSection,
                                     "Edge Column sorting type"};

// Name, width and flag go under keys of the column's own, but the sort directions are gathered
// into one list in column order. ReadColumns undoes exactly this layout, so the two change
// together.
template <size_t N>
void WriteColumns(conf_handle* h, const std::array<CColumnRecord, N>& columns,
                  const ColumnKeys& keys = kJobListColumnKeys) {
    std::vector<int> sortTypes;
    for (const CColumnRecord& column : columns) {
        SetText(h, keys.section, Key(column.keyBase, "name"), column.title);
        conf_set_int_field(h, keys.section, Key(column.keyBase, "width").c_str(), column.width);
        conf_set_bool_field(h, keys.section, Key(column.keyBase, "flag").c_str(), column.shown);
        sortTypes.push_back(column.sortType);
    }
    SetInts(h, keys.sortSection, keys.sortKey, sortTypes);
}

// Reads over the records in place. They must already have their key bases and defaults, since the
// keys are built from the bases and a missing field keeps the present value.
template <size_t N>
void ReadColumns(conf_handle* h, std::array<CColumnRecord, N>& columns,
                 const ColumnKeys& keys = kJobListColumnKeys) {
    for (CColumnRecord& column : columns) {
        GetText(h, keys.section, Key(column.keyBase, "name"), &column.title);
        GetInt(h, keys.section, Key(column.keyBase, "width"), &column.width);
        int32_t shown = column.shown;
        if (conf_get_bool_field(h, keys.section, Key(column.keyBase, "flag").c_str(), &shown))
            column.shown = shown ? TRUE : FALSE;
    }
    // Directions are matched by position up to the shorter length. A stored list of 15 over 17
    // columns sets the first 15 and leaves the last two as they were.
    std::vector<int> sortTypes;
    if (GetInts(h, keys.sortSection, keys.sortKey, &sortTypes))
        for (size_t i = 0; i < N && i < sortTypes.size(); ++i) columns[i].sortType = sortTypes[i];
}

// Whether two values of a stored field are the same.
template <typename T>
bool Same(const T& one, const T& other) {
    // Used for the plain members: numbers, strings and lists of them. The overloads below take
    // over for the record types.
    return one == other;
}

// The length member is left out: it is the size of the structure and not a setting, and Read sets
// it itself.
bool Same(const WINDOWPLACEMENT& one, const WINDOWPLACEMENT& other) {
    return one.flags == other.flags && one.showCmd == other.showCmd &&
           one.ptMinPosition.x == other.ptMinPosition.x &&
           one.ptMinPosition.y == other.ptMinPosition.y &&
           one.ptMaxPosition.x == other.ptMaxPosition.x &&
           one.ptMaxPosition.y == other.ptMaxPosition.y &&
           one.rcNormalPosition.left == other.rcNormalPosition.left &&
           one.rcNormalPosition.top == other.rcNormalPosition.top &&
           one.rcNormalPosition.right == other.rcNormalPosition.right &&
           one.rcNormalPosition.bottom == other.rcNormalPosition.bottom;
}

// The shown flags are compared as true or false, so 1 and any other nonzero value are equal.
bool Same(const CColumnRecord& one, const CColumnRecord& other) {
    return one.keyBase == other.keyBase && (one.shown != 0) == (other.shown != 0) &&
           one.title == other.title && one.width == other.width && one.sortType == other.sortType;
}

bool Same(const CTransferColumn& one, const CTransferColumn& other) {
    return one.nameConstant == other.nameConstant && one.keyBase == other.keyBase &&
           one.title == other.title && one.width == other.width;
}

bool Same(const CPlatformPrefix& one, const CPlatformPrefix& other) {
    return one.platform == other.platform && one.prefix == other.prefix;
}

// Passing both ends makes std::equal return false for lists of different length instead of running
// past the shorter. The overloads for the element types must stand above this template, where the
// lookup of Same can find them.
template <typename Range>
bool SameItems(const Range& one, const Range& other) {
    return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                      [](const auto& a, const auto& b) { return Same(a, b); });
}

template <size_t N>
bool Same(const std::array<CColumnRecord, N>& one, const std::array<CColumnRecord, N>& other) {
    return SameItems(one, other);
}

template <size_t N>
bool Same(const std::array<CTransferColumn, N>& one, const std::array<CTransferColumn, N>& other) {
    return SameItems(one, other);
}

bool Same(const std::vector<CPlatformPrefix>& one, const std::vector<CPlatformPrefix>& other) {
    return SameItems(one, other);
}

// One field of the stored text: compared between two documents, and taken
// from one into the other.
struct StoredField {
    bool (*same)(const CPreferencesDoc&, const CPreferencesDoc&);
    void (*take)(CPreferencesDoc&, const CPreferencesDoc&);
};

// Makes the pair of functions for one member. The lambdas capture nothing and so convert to plain
// function pointers; the member's type picks the Same overload that compares it.
template <auto Member>
constexpr StoredField Field() {
    return {[](const CPreferencesDoc& one, const CPreferencesDoc& other) {
                return Same(one.*Member, other.*Member);
            },
            [](CPreferencesDoc& to, const CPreferencesDoc& from) { to.*Member = from.*Member; }};
}

// Every field the stored text holds (the view's run-time flags are none).
const StoredField kStoredFields[] = {
    Field<&CPreferencesDoc::m_WindowPlacement>(),   Field<&CPreferencesDoc::m_J5Columns>(),
    Field<&CPreferencesDoc::m_QMTColumns>(),        Field<&CPreferencesDoc::m_ColumnOrder>(),
    Field<&CPreferencesDoc::m_SortedByColumn>(),    Field<&CPreferencesDoc::m_StateFilterMask>(),
    Field<&CPreferencesDoc::m_SatelliteHistory>(),  Field<&CPreferencesDoc::m_RefreshRate>(),
    Field<&CPreferencesDoc::m_AutoRefresh>(),       Field<&CPreferencesDoc::m_TooltipFlag>(),
    Field<&CPreferencesDoc::m_TooltipDelay>(),      Field<&CPreferencesDoc::m_EdgeColumnShown>(),
    Field<&CPreferencesDoc::m_EdgeFilterMask>(),    Field<&CPreferencesDoc::m_EdgeSortedByColumn>(),
    Field<&CPreferencesDoc::m_EdgeColumns>(),       Field<&CPreferencesDoc::m_EdgeColumnOrder>(),
    Field<&CPreferencesDoc::m_TransferColumns>(),   Field<&CPreferencesDoc::m_DefaultsLocation>(),
    Field<&CPreferencesDoc::m_TemplateLocation>(),  Field<&CPreferencesDoc::m_TemplateType>(),
    Field<&CPreferencesDoc::m_ContainerLocation>(), Field<&CPreferencesDoc::m_ContainerType>(),
    Field<&CPreferencesDoc::m_ReportViewerPath>(),  Field<&CPreferencesDoc::m_PlatformPrefixes>(),
};

}  // namespace

// The pointer may be null, and the preferences sheet tests for that before using it.
CPreferencesDoc* GetPreferencesDoc() {
    return g_consoleGlobals.pPreferencesDoc;
}

CPreferencesDoc::CPreferencesDoc() {
    SetDefaults();
}

CPreferencesDoc::~CPreferencesDoc() = default;

// Resets the fields that the stored text holds, along with the view's change flags. FromText
// relies on this being complete: a field forgotten here would keep an earlier value when the text
// lacks it. The location, the pending choice and the copy last read are left alone, since they are
// not part of the text.
void CPreferencesDoc::SetDefaults() {
    m_WindowPlacement = WINDOWPLACEMENT{};
    m_WindowPlacement.length = sizeof(WINDOWPLACEMENT);
    SetColumnDefaults(m_J5Columns, kJ5Defaults);
    SetColumnDefaults(m_QMTColumns, kQMTDefaults);
    // The default order is the identity, 0 up to the column count of the running edition less one.
    size_t count = IsJ5Console() ? kJ5ColumnCount : kQMTColumnCount;
    m_ColumnOrder.clear();
    for (size_t i = 0; i < count; ++i) m_ColumnOrder.push_back(static_cast<int>(i));
    m_SortedByColumn = 1;
    m_StateFilterMask = kAllStatesMask;
    m_StateFilterModified = FALSE;
    m_SatelliteHistory.clear();
    m_RefreshRate = 10;
    m_AutoRefresh = 1;
    m_TooltipFlag = TRUE;
    m_TooltipDelay = 10;
    m_ColumnsChanged = FALSE;
    m_EdgeColumnsChanged = FALSE;
    m_EdgeColumnShown.fill(TRUE);
    // 2015 is 0x7DF, which is kAllStatesMask (2047) without bit 5 (32).
    m_EdgeFilterMask = 2015;
    m_EdgeSortedByColumn = 1;
    SetColumnDefaults(m_EdgeColumns, kEdgeDefaults);
    // Left empty, so SetInts writes no key for it until an order has been set.
    m_EdgeColumnOrder.clear();
    for (size_t i = 0; i < kTransferColumnCount; ++i) m_TransferColumns[i] = kTransferDefaults[i];
    m_DefaultsLocation = 0;
    m_TemplateLocation = 0;
    m_TemplateType = 0;
    m_ContainerLocation = 0;
    m_ContainerType = 0;
    m_ReportViewerPath.clear();
    m_PlatformPrefixes.clear();
}

void CPreferencesDoc::Write(conf_handle* h) const {
    const WINDOWPLACEMENT& p = m_WindowPlacement;
    // Eleven numbers in a fixed order: length, flags, show command, two for each of the two
    // points, and four for the rectangle. Read picks them out by index, so the order may not
    // change.
    SetInts(h, kWindowSection, "Placement",
            {static_cast<int>(p.length), static_cast<int>(p.flags), static_cast<int>(p.showCmd),
             p.ptMinPosition.x, p.ptMinPosition.y, p.ptMaxPosition.x, p.ptMaxPosition.y,
             p.rcNormalPosition.left, p.rcNormalPosition.top, p.rcNormalPosition.right,
             p.rcNormalPosition.bottom});
    // Only the running edition's columns are written. The editions also store under different
    // object types, so neither overwrites the other's columns.
    if (IsJ5Console()) {
        WriteColumns(h, m_J5Columns);
    } else {
        WriteColumns(h, m_QMTColumns);
    }
    SetInts(h, kPreferencesSection, "Columns Order", m_ColumnOrder);
    conf_set_int_field(h, kPreferencesSection, "Sorted by column", m_SortedByColumn);
    conf_set_int_field(h, kPreferencesSection, "Refresh rate", m_RefreshRate);
    conf_set_int_field(h, kPreferencesSection, "Auto refresh", m_AutoRefresh);
    conf_set_bool_field(h, kPreferencesSection, "Tooltip flag", m_TooltipFlag);
    conf_set_int_field(h, kPreferencesSection, "Tooltip delay time", m_TooltipDelay);
    SetTexts(h, kPreferencesSection, "Satellite history", m_SatelliteHistory);
    conf_set_int_field(h, kFilterSection, "Filter mask", m_StateFilterMask);
    conf_set_int_field(h, kEdgeFilterSection, "Edge Filter mask", m_EdgeFilterMask);
    conf_set_int_field(h, kEdgePreferencesSection, "Edge Sorted by column", m_EdgeSortedByColumn);
    SetInts(h, kEdgePreferencesSection, "Edge Columns shown",
            std::vector<int>(m_EdgeColumnShown.begin(), m_EdgeColumnShown.end()));
    WriteColumns(h, m_EdgeColumns, kEdgeColumnKeys);
    SetInts(h, kEdgePreferencesSection, "Edge Columns Order", m_EdgeColumnOrder);
    for (const CTransferColumn& column : m_TransferColumns) {
        SetText(h, kTransferSection, Key(column.keyBase, "name"), column.title);
        conf_set_int_field(h, kTransferSection, Key(column.keyBase, "width").c_str(), column.width);
    }
    conf_set_int_field(h, kLocationSection, "Defaults location", m_DefaultsLocation);
    conf_set_int_field(h, kLocationSection, "Template location", m_TemplateLocation);
    conf_set_int_field(h, kLocationSection, "Template type", m_TemplateType);
    conf_set_int_field(h, kLocationSection, "Container location", m_ContainerLocation);
    conf_set_int_field(h, kLocationSection, "Container type", m_ContainerType);
    // An empty path leaves the key out, which reads back as the empty default.
    if (!m_ReportViewerPath.empty())
        SetText(h, kViewerSection, "Report viewer path", m_ReportViewerPath);
    // The pairs are split into two lists of equal length, matched again by position in Read.
    std::vector<CString> platforms, prefixes;
    for (const CPlatformPrefix& entry : m_PlatformPrefixes) {
        platforms.push_back(entry.platform);
        prefixes.push_back(entry.prefix);
    }
    SetTexts(h, kPlatformSection, "Platform Types", platforms);
    SetTexts(h, kPlatformSection, "Prefixes", prefixes);
}

// Overwrites the members whose fields the handle has and mostly leaves the others, so the caller
// sets the defaults first. The satellite history and the platform prefixes are replaced in any
// case and become empty when missing.
void CPreferencesDoc::Read(conf_handle* h) {
    std::vector<int> placement;
    // A list of any other length is ignored as a whole, since its numbers couldn't be matched to
    // the members. The stored length, placement[0], is skipped in favour of the structure's real
    // size.
    if (GetInts(h, kWindowSection, "Placement", &placement) && placement.size() == 11) {
        WINDOWPLACEMENT& p = m_WindowPlacement;
        p.length = sizeof(WINDOWPLACEMENT);
        p.flags = static_cast<uint32_t>(placement[1]);
        p.showCmd = static_cast<uint32_t>(placement[2]);
        p.ptMinPosition = {placement[3], placement[4]};
        p.ptMaxPosition = {placement[5], placement[6]};
        p.rcNormalPosition = {placement[7], placement[8], placement[9], placement[10]};
    }
    if (IsJ5Console()) {
        ReadColumns(h, m_J5Columns);
    } else {
        ReadColumns(h, m_QMTColumns);
    }
    std::vector<int> order;
    if (GetInts(h, kPreferencesSection, "Columns Order", &order)) m_ColumnOrder = order;
    GetInt(h, kPreferencesSection, "Sorted by column", &m_SortedByColumn);
    GetInt(h, kPreferencesSection, "Refresh rate", &m_RefreshRate);
    GetInt(h, kPreferencesSection, "Auto refresh", &m_AutoRefresh);
    // Read through an int32_t of its own, so that a failed read keeps the present flag and any
    // nonzero value becomes TRUE.
    int32_t flag = m_TooltipFlag;
    if (conf_get_bool_field(h, kPreferencesSection, "Tooltip flag", &flag))
        m_TooltipFlag = flag ? TRUE : FALSE;
    GetInt(h, kPreferencesSection, "Tooltip delay time", &m_TooltipDelay);
    m_SatelliteHistory = GetTexts(h, kPreferencesSection, "Satellite history");
    GetInt(h, kFilterSection, "Filter mask", &m_StateFilterMask);
    GetInt(h, kEdgeFilterSection, "Edge Filter mask", &m_EdgeFilterMask);
    GetInt(h, kEdgePreferencesSection, "Edge Sorted by column", &m_EdgeSortedByColumn);
    // Stored as a list of numbers. Entries beyond the array are ignored, and columns beyond the
    // list keep their default.
    std::vector<int> shown;
    if (GetInts(h, kEdgePreferencesSection, "Edge Columns shown", &shown))
        for (size_t i = 0; i < shown.size() && i < m_EdgeColumnShown.size(); ++i)
            m_EdgeColumnShown[i] = shown[i] ? TRUE : FALSE;
    ReadColumns(h, m_EdgeColumns, kEdgeColumnKeys);
    std::vector<int> edgeOrder;
    if (GetInts(h, kEdgePreferencesSection, "Edge Columns Order", &edgeOrder))
        m_EdgeColumnOrder = edgeOrder;
    for (CTransferColumn& column : m_TransferColumns) {
        GetText(h, kTransferSection, Key(column.keyBase, "name"), &column.title);
        GetInt(h, kTransferSection, Key(column.keyBase, "width"), &column.width);
    }
    GetInt(h, kLocationSection, "Defaults location", &m_DefaultsLocation);
    GetInt(h, kLocationSection, "Template location", &m_TemplateLocation);
    GetInt(h, kLocationSection, "Template type", &m_TemplateType);
    GetInt(h, kLocationSection, "Container location", &m_ContainerLocation);
    GetInt(h, kLocationSection, "Container type", &m_ContainerType);
    GetText(h, kViewerSection, "Report viewer path", &m_ReportViewerPath);
    std::vector<CString> platforms = GetTexts(h, kPlatformSection, "Platform Types");
    std::vector<CString> prefixes = GetTexts(h, kPlatformSection, "Prefixes");
    m_PlatformPrefixes.clear();
    // Pairs are made up to the shorter list: three platforms with two prefixes give two pairs.
    for (size_t i = 0; i < platforms.size() && i < prefixes.size(); ++i)
        m_PlatformPrefixes.push_back({platforms[i], prefixes[i]});
}

// Gives the stored form of the fields, or an empty string on failure. Callers treat the empty
// string as nothing to store or to compare with.
std::string CPreferencesDoc::ToText() const {
    Handle handle = NewHandle();
    if (!handle) return "";
    Write(handle.get());
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(handle.get(), &buffer, &length) || !buffer) return "";
    // Copied by length before the library's buffer is freed, so the trimming below works on the
    // document's own string.
    std::string text(buffer, static_cast<size_t>(length));
    conf_free_buffer(&buffer);
    // The buffer's end mark is no part of the stored text.
    while (!text.empty() && (text.back() == '\0' || text.back() == '\xFF')) text.pop_back();
    return text;
}

BOOL CPreferencesDoc::FromText(const std::string& text) {
    // The defaults go into the handle first and the text over them: a
    // field the copy lacks (a copy the installation wrote holds only its
    // locations) keeps its default instead of reading as 0 or false, which
    // hid every column and filtered out every job.
    SetDefaults();
    Handle handle = NewHandle();
    if (!handle) return FALSE;
    Write(handle.get());
    if (!conf_read_buffer_to_handle(handle.get(), text.c_str())) {
        SetDefaults();
        return FALSE;
    }
    // The first reset supplied the defaults written into the handle; this one readies the members
    // for Read, which leaves those without a key untouched. A text with only "Defaults location"
    // set to 1 therefore gives that value, a refresh rate of 10 and the default columns.
    SetDefaults();
    Read(handle.get());
    return TRUE;
}

// Null unless the communication object exists and is connected. The session is borrowed from it,
// so it is asked for again when needed and not kept.
nodelink_session* CPreferencesDoc::CenterSession() const {
    CCommunication* communication = GetCommunication();
    return communication && communication->IsConnected() ? communication->m_session : nullptr;
}

// Location and edition together select one of four objects. m_location must be settled before
// anything is retrieved or stored, since both requests take their type from here.
uint32_t CPreferencesDoc::ObjectType() const {
    if (m_location == kPreferencesOnCenter)
        return IsJ5Console() ? VX_J5_PREFERENCES_USER_SPECIFIC : VX_PREFERENCES_USER_SPECIFIC;
    return IsJ5Console() ? VX_J5_PREFERENCES_LOCAL : VX_PREFERENCES_LOCAL;
}

// A location that can't be read counts as local, as does a stored 0.
int CPreferencesDoc::ReadLocation() const {
    int location = 0;
    int ok = IsJ5Console() ? keytables_get_j5_preferences_location(&location)
                           : keytables_get_preferences_location(&location);
    return ok && location ? kPreferencesOnCenter : kPreferencesLocal;
}

// When the center is chosen but no session is there, the local copy is used for now and
// m_remoteSetAside remembers it. The user's recorded choice is not changed.
void CPreferencesDoc::SetPreferencesLocation() {
    int location = ReadLocation();
    m_remoteSetAside = location == kPreferencesOnCenter && CenterSession() == nullptr;
    m_location = m_remoteSetAside ? kPreferencesLocal : location;
}

BOOL CPreferencesDoc::RestorePreferencesLocation() {
    if (!m_remoteSetAside) return FALSE;
    m_remoteSetAside = false;
    m_location = kPreferencesOnCenter;
    return TRUE;
}

// Settles the location first, because it decides which object is fetched, and then loads that
// object's text. When none can be fetched the defaults apply: that counts as success for the local
// copy, which may not exist yet, and as failure for the center's.
BOOL CPreferencesDoc::GetPreferences() {
    SetPreferencesLocation();
    m_ReloadedOffline = m_remoteSetAside ? TRUE : FALSE;
    std::string text;
    if (!RetrieveStoredText(CenterSession(), &text)) {
        // Nothing kept yet, or a copy that cannot be fetched: the defaults.
        SetDefaults();
        KeepAsRead();
        return m_location == kPreferencesLocal ? TRUE : FALSE;
    }
    if (FromText(text)) {
        KeepAsRead();
        return TRUE;
    }
    SetDefaults();
    return FALSE;
}

// Remembers the fields as they now are, in stored form, with the place they belong to.
// TakeOthersChanges later compares against this to tell which fields were changed here.
void CPreferencesDoc::KeepAsRead() {
    m_readText = ToText();
    m_readLocation = m_location;
}

// Fetches the raw text of the object for the present location. The library's buffer is copied and
// then released with its own function; on failure *text is not touched.
BOOL CPreferencesDoc::RetrieveStoredText(nodelink_session* session, std::string* text) const {
    nodelink_object_request request{ObjectType(), nullptr};
    char* buffer = nullptr;
    int size = 0;
    if (!nodelink_retrieve_object(session, &request, &buffer, &size)) return FALSE;
    text->assign(buffer, size > 0 ? static_cast<size_t>(size) : 0);
    nodelink_free_object_buf(buffer);
    return TRUE;
}

// Merges three states field by field: the copy last read, the one stored now and this one. Suppose
// 10 was read as the refresh rate, another console has since stored 30, and here only the tooltip
// delay became 5: the result is 30 and 5. When both sides changed the same field, this document's
// value stays.
void CPreferencesDoc::TakeOthersChanges(nodelink_session* session) {
    // Another location's copy is no later state of the one read.
    if (m_readText.empty() || m_readLocation != m_location) return;
    ErrorStackKeeper keep;  // nothing stored to merge with: this copy is written whole
    std::string stored;
    if (!RetrieveStoredText(session, &stored)) return;
    // Scratch documents used just to parse the two texts. Each starts from the defaults, so a
    // field missing from both texts compares as equal.
    CPreferencesDoc asRead;
    CPreferencesDoc asStored;
    if (!asRead.FromText(m_readText) || !asStored.FromText(stored)) return;
    for (const StoredField& field : kStoredFields) {
        // An unchanged field takes the stored value. A list counts as one field, so changing the
        // width of one column here keeps this document's whole column array.
        if (field.same(*this, asRead)) field.take(*this, asStored);
    }
}

// Merges the changes others have stored, writes the result and makes it the new base for the next
// merge. FALSE means that the store failed and the user has been told.
BOOL CPreferencesDoc::SavePreferences() {
    nodelink_session* session = CenterSession();
    if (m_location == kPreferencesOnCenter && session == nullptr) {
        // The session has ended (its end kept the copy on the center), or
        // never began: there is nothing to keep them through.
        new_dbg_str(kConsoleTraceMask, "CPreferencesDoc::SavePreferences : no session, not kept\n");
        return TRUE;
    }
    TakeOthersChanges(session);
    std::string text = ToText();
    nodelink_object_request request{ObjectType(), nullptr};
    // Cleared just before the store, so that errors left by earlier calls are not taken for its
    // own.
    err_clear_error_stack();
    // An empty text means that ToText failed. It is not sent, because it would replace the stored
    // preferences with nothing, and it ends in the error box below.
    if (!text.empty() &&
        nodelink_store_object(session, &request, text.data(), static_cast<int>(text.size()))) {
        // Without this the next save would compare with the older copy and take fields already
        // saved for fresh changes, overriding what others stored in between.
        KeepAsRead();
        return TRUE;
    }
    // This is the failure's one box: callers show none of their own.
    CheckError(nullptr, "Error in saving preferences", "GUI", TRUE, MB_OK | MB_ICONSTOP, FALSE);
    return FALSE;
}

// Carries out the location set by SetPendingLocation; a negative value means that none is waiting.
// The new location is in place before the save, since ObjectType reads it. As it then usually
// differs from the one last read, the merge is skipped and the whole copy goes to the new place.
void CPreferencesDoc::ApplyPendingSettings() {
    if (m_pendingLocation < 0) return;
    // The choice is the user's registry value the key tables read back.
    const char* word = m_pendingLocation == kPreferencesLocal ? "local" : "center";
    // The size counts the closing zero of the text: 6 bytes for "local" and 7 for "center".
    new_reg_set_key_value(IsJ5Console() ? "SOFTWARE\\Vantorix\\J5" : nullptr, "preference location",
                          REG_SZ, word, static_cast<uint32_t>(strlen(word) + 1),
                          REG_ROOT_CURRENT_USER, 0);
    m_location = m_pendingLocation;
    m_pendingLocation = -1;
    // The user has now chosen outright, so a later RestorePreferencesLocation must not switch to
    // the center.
    m_remoteSetAside = false;
    SavePreferences();
}

// Returns the first entry whose platform matches without regard to case. When none does, prefix
// keeps the caller's value, so the result has to be tested before using it.
BOOL CPreferencesDoc::GetPlatformPrefix(const CString& platform, CString& prefix) const {
    for (const CPlatformPrefix& entry : m_PlatformPrefixes) {
        if (entry.platform.CmpNoCase(platform) == 0) {
            prefix = entry.prefix;
            return TRUE;
        }
    }
    return FALSE;
}
