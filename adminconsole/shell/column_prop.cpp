// The preferences sheet's "Columns" pages (layouts of our own).
#include "shell/column_prop.h"

#include <wx/checkbox.h>

#include "joblists/shared_dialogs.h"
#include "shell/dialog_children.h"
#include "shell/preference_prop_sheet.h"
#include "shell/preferences_doc.h"

namespace {

using ui::ControlKind;

// Two columns of check boxes inside a group box.
constexpr int kLeftX = 15;
// The left column ends at 15 + 100 = 115, before the right one starts; the right one ends at 222,
// inside the group box, whose edge is at 227.
constexpr int kRightX = 122;
constexpr int kCheckWidth = 100;
// Seven rows from 20 put the last box at 92 to 102, above the lower edge of the first template's
// group at 111. An eighth row, as in the J5 template, ends at 114 and needs the taller group
// there.
constexpr int kRowHeight = 12;

// The flag after the text is set for tab 1 alone, the first check box of a template. In the jobs
// groups the tab number equals the column number; in the edge group it is the column number plus
// 17.
constexpr ui::ControlSpec Check(int id, const char* text, int tab, int x, int y) {
    return {id, ControlKind::CheckBox, text, tab == 1, tab, {x, y, kCheckWidth, 10}};
}

// Template 336: the QMT jobs list's columns 1 to 14.
constexpr ui::ControlSpec kQMTControls[] = {
    {-1, ControlKind::GroupBox, "Select job Details Columns", true, 0, {7, 7, 220, 104}},
    Check(IDC_COLUMN_NAME, "&Name", 1, kLeftX, 20),
    Check(IDC_COLUMN_DESCRIPTION, "&Description", 2, kLeftX, 20 + kRowHeight),
    Check(IDC_COLUMN_TYPE, "&Type", 3, kLeftX, 20 + 2 * kRowHeight),
    Check(IDC_COLUMN_HOST, "&Satellite", 4, kLeftX, 20 + 3 * kRowHeight),
    Check(IDC_COLUMN_SOURCE, "S&ource Directory", 5, kLeftX, 20 + 4 * kRowHeight),
    Check(IDC_COLUMN_TARGET, "Ta&rget Directory", 6, kLeftX, 20 + 5 * kRowHeight),
    Check(IDC_COLUMN_STAGE, "Sta&ge", 7, kLeftX, 20 + 6 * kRowHeight),
    Check(IDC_COLUMN_SUBMIT_TIME, "Su&bmit Time", 8, kRightX, 20),
    Check(IDC_COLUMN_FILES_TO_TRANSFER, "&Files to Transfer", 9, kRightX, 20 + kRowHeight),
    Check(IDC_COLUMN_FILES_TRANSFERRED, "Files Tra&nsferred", 10, kRightX, 20 + 2 * kRowHeight),
    Check(IDC_COLUMN_COMPLETION, "Completion &Message", 11, kRightX, 20 + 3 * kRowHeight),
    Check(IDC_COLUMN_SCHEDULED_TIME, "Sc&heduled Time", 12, kRightX, 20 + 4 * kRowHeight),
    Check(IDC_COLUMN_JOB_ID, "&Job ID", 13, kRightX, 20 + 5 * kRowHeight),
    Check(IDC_COLUMN_PRIORITY, "&Priority", 14, kRightX, 20 + 6 * kRowHeight),
};

// The jobs group above ends at 7 + 112 = 119, which leaves a gap of 6. The last edge row ends at
// 125 + 13 + 72 + 10 = 220, inside the group's end at 225; a change here also has to fit the
// template height of 232.
constexpr int kEdgeTop = 125;

// Template 230: the J5 jobs list's columns 1 to 16, then the edge list's 1
// to 14.
constexpr ui::ControlSpec kJ5Controls[] = {
    {-1, ControlKind::GroupBox, "Select Job Details Columns", true, 0, {7, 7, 220, 112}},
    Check(IDC_COLUMN_NAME, "&Name", 1, kLeftX, 20),
    Check(IDC_COLUMN_DESCRIPTION, "&Description", 2, kLeftX, 20 + kRowHeight),
    Check(IDC_COLUMN_TYPE, "&Type", 3, kLeftX, 20 + 2 * kRowHeight),
    Check(IDC_COLUMN_HOST, "&Edge", 4, kLeftX, 20 + 3 * kRowHeight),
    Check(IDC_COLUMN_SOURCE, "&Source Directory", 5, kLeftX, 20 + 4 * kRowHeight),
    Check(IDC_COLUMN_TARGET, "Target Di&rectory", 6, kLeftX, 20 + 5 * kRowHeight),
    Check(IDC_COLUMN_STAGE, "Sta&ge", 7, kLeftX, 20 + 6 * kRowHeight),
    Check(IDC_COLUMN_TRANSPORT_ENGINE, "Trans&port Engine", 8, kLeftX, 20 + 7 * kRowHeight),
    Check(IDC_COLUMN_SUBMIT_TIME, "S&ubmit Time", 9, kRightX, 20),
    Check(IDC_COLUMN_MULTICAST_FILES, "&Multicast Files", 10, kRightX, 20 + kRowHeight),
    Check(IDC_COLUMN_FILES_TO_TRANSFER, "&Unicast Files", 11, kRightX, 20 + 2 * kRowHeight),
    Check(IDC_COLUMN_FILES_TRANSFERRED, "UC &Files Transferred", 12, kRightX, 20 + 3 * kRowHeight),
    Check(IDC_COLUMN_COMPLETION, "&Completion &Message", 13, kRightX, 20 + 4 * kRowHeight),
    Check(IDC_COLUMN_SCHEDULED_TIME, "Sc&heduled Time", 14, kRightX, 20 + 5 * kRowHeight),
    Check(IDC_COLUMN_JOB_ID, "Job &ID", 15, kRightX, 20 + 6 * kRowHeight),
    Check(IDC_COLUMN_PRIORITY, "Priorit&y", 16, kRightX, 20 + 7 * kRowHeight),
    {IDC_EDGE_COLUMNS_GROUP,
     ControlKind::GroupBox,
     "Select Edge Details Columns",
     true,
     17,
     {7, kEdgeTop, 220, 100}},
    Check(IDC_EDGE_COLUMN_NAME, "N&ame", 18, kLeftX, kEdgeTop + 13),
    Check(IDC_EDGE_COLUMN_DESCRIPTION, "Descripti&on", 19, kLeftX, kEdgeTop + 13 + kRowHeight),
    Check(IDC_EDGE_COLUMN_TYPE, "T&ype", 20, kLeftX, kEdgeTop + 13 + 2 * kRowHeight),
    Check(IDC_EDGE_COLUMN_HOST, "&Edge", 21, kLeftX, kEdgeTop + 13 + 3 * kRowHeight),
    Check(IDC_EDGE_COLUMN_SOURCE, "&Source Directory", 22, kLeftX, kEdgeTop + 13 + 4 * kRowHeight),
    Check(IDC_EDGE_COLUMN_TARGET, "&Target Directory", 23, kLeftX, kEdgeTop + 13 + 5 * kRowHeight),
    Check(IDC_EDGE_COLUMN_STAGE, "Sta&ge", 24, kLeftX, kEdgeTop + 13 + 6 * kRowHeight),
    Check(IDC_EDGE_COLUMN_SUBMIT_TIME, "S&ubmit Time", 25, kRightX, kEdgeTop + 13),
    Check(IDC_EDGE_COLUMN_FILES_TO_TRANSFER, "Files to &Transfer", 26, kRightX,
          kEdgeTop + 13 + kRowHeight),
    Check(IDC_EDGE_COLUMN_FILES_TRANSFERRED, "&Files Transferred", 27, kRightX,
          kEdgeTop + 13 + 2 * kRowHeight),
    Check(IDC_EDGE_COLUMN_COMPLETION, "&Completion &Message", 28, kRightX,
          kEdgeTop + 13 + 3 * kRowHeight),
    Check(IDC_EDGE_COLUMN_SCHEDULED_TIME, "Sc&heduled Time", 29, kRightX,
          kEdgeTop + 13 + 4 * kRowHeight),
    Check(IDC_EDGE_COLUMN_JOB_ID, "Job &ID", 30, kRightX, kEdgeTop + 13 + 5 * kRowHeight),
    Check(IDC_EDGE_COLUMN_PRIORITY, "Priorit&y", 31, kRightX, kEdgeTop + 13 + 6 * kRowHeight),
};

constexpr ui::DialogTemplate kQMTTemplate{IDD_COLUMN_PROP, "Columns", 234, 131, kQMTControls};
constexpr ui::DialogTemplate kJ5Template{IDD_COLUMN_PROP_J5, "Columns", 234, 232, kJ5Controls};

// The second template is registered only if the first registration succeeds.
const bool g_registered = RegisterSharedDialog(kQMTTemplate) && RegisterSharedDialog(kJ5Template);

// The check boxes and the columns they show (the QMT jobs list's numbering
// for template 336, the J5 one's for 230).
constexpr ColumnCheck kQMTChecks[] = {
    {IDC_COLUMN_NAME, 1},
    {IDC_COLUMN_FILES_TRANSFERRED, 10},
    {IDC_COLUMN_DESCRIPTION, 2},
    {IDC_COLUMN_COMPLETION, 11},
    {IDC_COLUMN_HOST, 4},
    {IDC_COLUMN_JOB_ID, 13},
    {IDC_COLUMN_SCHEDULED_TIME, 12},
    {IDC_COLUMN_SOURCE, 5},
    {IDC_COLUMN_STAGE, 7},
    {IDC_COLUMN_SUBMIT_TIME, 8},
    {IDC_COLUMN_TARGET, 6},
    {IDC_COLUMN_FILES_TO_TRANSFER, 9},
    {IDC_COLUMN_TYPE, 3},
    {IDC_COLUMN_PRIORITY, 14},
};

// Sixteen jobs entries, then fourteen edge entries marked true. The mark is needed because the
// numbers overlap: column 10 is the multicast files in the jobs list but the files transferred in
// the edge list. The position in this table is also the index into flags_, so the page needs room
// for 30 flags.
constexpr ColumnCheck kJ5Checks[] = {
    {IDC_COLUMN_FILES_TRANSFERRED, 12},
    {IDC_COLUMN_NAME, 1},
    {IDC_COLUMN_DESCRIPTION, 2},
    {IDC_COLUMN_COMPLETION, 13},
    {IDC_COLUMN_HOST, 4},
    {IDC_COLUMN_JOB_ID, 15},
    {IDC_COLUMN_SCHEDULED_TIME, 14},
    {IDC_COLUMN_SOURCE, 5},
    {IDC_COLUMN_STAGE, 7},
    {IDC_COLUMN_TRANSPORT_ENGINE, 8},
    {IDC_COLUMN_SUBMIT_TIME, 9},
    {IDC_COLUMN_PRIORITY, 16},
    {IDC_COLUMN_TARGET, 6},
    {IDC_COLUMN_FILES_TO_TRANSFER, 11},
    {IDC_COLUMN_MULTICAST_FILES, 10},
    {IDC_COLUMN_TYPE, 3},
    {IDC_EDGE_COLUMN_FILES_TRANSFERRED, 10, true},
    {IDC_EDGE_COLUMN_NAME, 1, true},
    {IDC_EDGE_COLUMN_DESCRIPTION, 2, true},
    {IDC_EDGE_COLUMN_COMPLETION, 11, true},
    {IDC_EDGE_COLUMN_HOST, 4, true},
    {IDC_EDGE_COLUMN_JOB_ID, 13, true},
    {IDC_EDGE_COLUMN_PRIORITY, 14, true},
    {IDC_EDGE_COLUMN_SCHEDULED_TIME, 12, true},
    {IDC_EDGE_COLUMN_SOURCE, 5, true},
    {IDC_EDGE_COLUMN_STAGE, 7, true},
    {IDC_EDGE_COLUMN_SUBMIT_TIME, 8, true},
    {IDC_EDGE_COLUMN_TARGET, 6, true},
    {IDC_EDGE_COLUMN_FILES_TO_TRANSFER, 9, true},
    {IDC_EDGE_COLUMN_TYPE, 3, true},
};

// The edge list keeps the flags of its columns 1 to 14 (not State's) in
// that order.
template <typename Preferences>
auto EdgeShown(Preferences& preferences, int column)
    -> decltype(&preferences.m_EdgeColumnShown[0]) {
    // Column 1 is slot 0. A number outside the range gives null, which both callers test for. As a
    // template this serves LoadFrom with a const document and SaveTo with a writable one, and the
    // pointer type follows.
    if (column < 1 || column > kEdgeColumnCount) return nullptr;
    return &preferences.m_EdgeColumnShown[column - 1];
}

}  // namespace

// The template and the table of checks must belong together, since the table's ids are the ones
// looked up in the dialog. checks_ is a view, not a copy, so the table has to outlive the page;
// the two tables above are static.
CColumnPropBase::CColumnPropBase(int templateId, std::span<const ColumnCheck> checks)
    : CPropertyPageLarge(templateId), j5_(templateId == IDD_COLUMN_PROP_J5), checks_(checks) {
    (void)g_registered;
    // Bound id by id, so the handler hears of the boxes in the table and no others.
    for (const ColumnCheck& check : checks_)
        Bind(wxEVT_CHECKBOX, &CColumnPropBase::OnColumnCheck, this, check.checkId);
}

// Finds the flag by control id through the parallel order of checks_ and flags_.
int& CColumnPropBase::Flag(int checkId) {
    for (size_t i = 0; i < checks_.size(); ++i)
        if (checks_[i].checkId == checkId) return flags_[i];
    static int none;
    // An unknown id gets a shared dummy that is set to zero on each such call, so it reads as
    // unchecked and a value written to it does not reach a column.
    none = 0;
    return none;
}

void CColumnPropBase::DoDataExchange(ui::DataExchange& dx) {
    // The same loop serves both directions; the exchange object decides whether flags_ goes to the
    // boxes or the boxes to flags_.
    for (size_t i = 0; i < checks_.size(); ++i) DDX_Check(&dx, checks_[i].checkId, flags_[i]);
}

BOOL CColumnPropBase::OnInitDialog() {
    CPropertyPageLarge::OnInitDialog();
    // m_viewMode comes from LoadFrom, so the page must be loaded before it is created for view
    // mode to take effect here.
    if (m_viewMode) EnableWindowChildren(this, FALSE);
    return TRUE;
}

BOOL CColumnPropBase::OnApply() {
    // In edit mode this enables the children, in view mode it disables them again. Nothing is
    // written to the preferences here; that is left to SaveTo.
    EnableWindowChildren(this, !m_viewMode);
    CPropertyPageLarge::OnOK();
    return TRUE;
}

void CColumnPropBase::OnColumnCheck(wxCommandEvent& event) {
    // Marks a click, not a difference: ticking a box and clearing it again leaves the page
    // modified.
    m_modified = TRUE;
    // Outside a CPreferencePropSheet the cast is null and the page's own mark is all that is set.
    if (auto* sheet = dynamic_cast<CPreferencePropSheet*>(GetSheet())) sheet->m_modified = TRUE;
    // Lets other handlers of the same event run as well.
    event.Skip();
}

// Fills flags_ from the document without touching the controls; the boxes follow at the next data
// exchange.
void CColumnPropBase::LoadFrom(const CPreferencesDoc& preferences) {
    m_viewMode = preferences.m_ViewMode;
    for (size_t i = 0; i < checks_.size(); ++i) {
        const ColumnCheck& check = checks_[i];
        // The edge mark is tested before the template, because edge entries also belong to the J5
        // page and would otherwise read the jobs column with the same number.
        if (check.edge) {
            const BOOL* shown = EdgeShown(preferences, check.column);
            flags_[i] = shown && *shown ? 1 : 0;
        } else if (IsJ5Template()) {
            // The jobs lists are indexed by the column number itself, without the shift by one
            // that the edge flags need; the tables start at 1, so slot 0 is not used.
            flags_[i] = preferences.m_J5Columns[check.column].shown ? 1 : 0;
        } else {
            flags_[i] = preferences.m_QMTColumns[check.column].shown ? 1 : 0;
        }
    }
}

// Writes from flags_, not from the boxes, so what the user ticked has to be brought in by a data
// exchange first. Columns without a check box on this page keep their setting.
void CColumnPropBase::SaveTo(CPreferencesDoc& preferences) const {
    for (size_t i = 0; i < checks_.size(); ++i) {
        const ColumnCheck& check = checks_[i];
        // Brings any non-zero check state down to TRUE.
        BOOL shown = flags_[i] ? TRUE : FALSE;
        if (check.edge) {
            if (BOOL* flag = EdgeShown(preferences, check.column)) *flag = shown;
        } else if (IsJ5Template()) {
            preferences.m_J5Columns[check.column].shown = shown;
        } else {
            preferences.m_QMTColumns[check.column].shown = shown;
        }
    }
    // Set on every save, even when no flag differs. The edge mark follows on the J5 page alone,
    // since the other table has no edge entries.
    preferences.m_ColumnsChanged = TRUE;
    if (IsJ5Template()) preferences.m_EdgeColumnsChanged = TRUE;
}

CColumnProp::CColumnProp() : CColumnPropBase(IDD_COLUMN_PROP, kQMTChecks) {}

// Takes the table with the edge entries; IsJ5Template in the base then sends the remaining entries
// to m_J5Columns.
CColumnPropJ5::CColumnPropJ5() : CColumnPropBase(IDD_COLUMN_PROP_J5, kJ5Checks) {}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kQMTTemplate, &kJ5Template};
}  // namespace
