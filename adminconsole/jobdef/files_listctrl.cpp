#define GUI_ASSERT_CAPTION "File Specifications List"

#include "jobdef/files_listctrl.h"

#include "baselib/debug.h"
#include "baselib/string_lists.h"
#include "controls/list_geometry.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"

namespace {

constexpr const char* kCaption = "File Specifications List";
constexpr const wchar_t* kToolTipTitle = L"What File Specification Did I Write?";

bool IsBlank(const CString& text) {
    return text.find_first_not_of(L' ') == CString::npos;
}

}  // namespace

CFilesListCtrl::CFilesListCtrl() {
    SetListStyle(se2Columns);
    m_columnHeadings.push_back("Non-Recursive");
    m_columnHeadings.push_back("Recursive");
}

void CFilesListCtrl::SetBrowseRoot(const CString& root, BOOL browsable) {
    browseRoot_ = root;
    browsable_ = browsable;
    SetRootDirectory(root);
}

BOOL CFilesListCtrl::Init() {
    FunctionTrace trace("CFilesListCtrl::Init()");
    GUI_ASSERT_RET(GetHandle() != nullptr, FALSE);
    const unsigned style = GetListStyle();
    checkBoxColumn_ = (style & seCheckBox) != 0;
    twoTextColumns_ = (style & se2Columns) != 0;
    comboColumn_ = (style & se3ColumnCombo) != 0;
    int fixedColumn = -1;
    CString fixedText;
    if (style & seLabelEdit) {
        SetEditColumn(0);
        m_columnHeadings.clear();
        m_columnHeadings.push_back("File Specification");
    } else if (checkBoxColumn_ && !twoTextColumns_) {
        m_columnHeadings.clear();
        m_columnHeadings.push_back("Recursive");
        m_columnHeadings.push_back("File Specification");
        SetEditColumn(1);
        fixedColumn = 0;
        fixedText = "  Recursive  ";
    } else if (twoTextColumns_) {
        SetEditColumn(0);
        SetSecondEditColumn(1);
        if (comboColumn_) {
            m_columnHeadings.push_back("Includes");
            SetComboColumn(2);
            ComboStrings().clear();
            for (const wchar_t* choice : {kIncludesFiles, kIncludesDirectories, kIncludesAll})
                ComboStrings().push_back(choice);
            fixedColumn = 2;
            fixedText = "  Directories  ";
        }
    }
    const int count = static_cast<int>(m_columnHeadings.size());
    const int fixedWidth = fixedColumn >= 0 ? GetTextExtent(fixedText).x : 0;
    const int others = fixedColumn >= 0 ? count - 1 : count;
    const int otherWidth = others > 0 ? (GetClientSize().x - fixedWidth) / others : 0;
    for (int column = 0; column < count; ++column) {
        const int width = column == fixedColumn ? fixedWidth : otherWidth;
        GUI_ASSERT_RET(
            InsertColumn(column, m_columnHeadings[column], wxLIST_FORMAT_LEFT, width) >= 0, FALSE);
    }
    ListRowsWindow(this)->Bind(wxEVT_MOTION, &CFilesListCtrl::OnRowsMotionFiles, this);
    initialised_ = true;
    return TRUE;
}

BOOL CFilesListCtrl::AddData(const CStringArray& specifications, BOOL recursive) {
    FunctionTrace trace("CFilesListCtrl::AddData(CStringArray)");
    const int editColumn = checkBoxColumn_ && !twoTextColumns_ ? 1 : 0;
    for (const CString& specification : specifications) {
        if (specification.empty()) continue;
        const long row = InsertItem(GetItemCount(), CString());
        GUI_ASSERT_RET(row >= 0, FALSE);
        GUI_ASSERT_RET(SetItem(row, editColumn, specification), FALSE);
        StoreRowText(row, specification);
        if (checkBoxColumn_) CheckItem(row, recursive != FALSE);
    }
    return TRUE;
}

BOOL CFilesListCtrl::AddData(char* const* specifications, BOOL recursive) {
    if (specifications == nullptr || specifications[0] == nullptr) {
        new_dbg_str(kConsoleTraceMask, "files_listctrl:: ML is NULL\n");
        return TRUE;
    }
    CStringArray strings;
    if (!Copy_ml_to_CStringArray(specifications, strings)) {
        new_dbg_str(kConsoleTraceMask, "files_listctrl:: error Copy_ml_to_CStringArray\n");
        return FALSE;
    }
    return AddData(strings, recursive);
}

BOOL CFilesListCtrl::AppendRow(const FileSpecRow& spec) {
    const long row = InsertItem(GetItemCount(), CString());
    GUI_ASSERT_RET(row >= 0, FALSE);
    GUI_ASSERT_RET(SetItem(row, 0, spec.nonRecursive), FALSE);
    GUI_ASSERT_RET(SetItem(row, 1, spec.recursive), FALSE);
    GUI_ASSERT_RET(SetItem(row, 2, spec.includes), FALSE);
    StoreRowText(row, spec.nonRecursive);
    return TRUE;
}

BOOL CFilesListCtrl::AddData(char* const* nonRecursive, char* const* recursive) {
    FunctionTrace trace("CFilesListCtrl::AddData(ML non_rec, ML rec)");
    GUI_ASSERT_RET(IsNewFormLayout(), FALSE);
    std::vector<FileSpecRow> rows;
    if (!FileSpecRowsFromLists(nonRecursive, recursive, rows)) {
        CheckError(this, "Error in retrieving file specifications.", kCaption, TRUE,
                   MB_OK | MB_ICONERROR, FALSE);
        return FALSE;
    }
    Freeze();
    BOOL added = TRUE;
    for (const FileSpecRow& row : rows) {
        if (!AppendRow(row)) {
            added = FALSE;
            break;
        }
    }
    Thaw();
    return added;
}

BOOL CFilesListCtrl::GetData(CStringArray& specifications, BOOL recursive) {
    FunctionTrace trace("CFilesListCtrl::GetData(CStringArray)");
    GUI_ASSERT_RET(GetHandle() != nullptr, FALSE);
    specifications.clear();
    const bool checkLayout = checkBoxColumn_ && !twoTextColumns_;
    const int editColumn = checkLayout ? 1 : 0;
    for (long row = 0; row < GetItemCount(); ++row) {
        if (checkLayout && IsItemChecked(row) != (recursive != FALSE)) continue;
        const CString text = GetItemText(row, editColumn);
        if (!IsBlank(text)) specifications.push_back(text);
    }
    return TRUE;
}

BOOL CFilesListCtrl::GetData(ml_list* specifications, BOOL recursive) {
    CStringArray strings;
    if (!GetData(strings, recursive)) return FALSE;
    if (!StringsArrayTo_Ml(strings, specifications)) {
        new_dbg_str(kConsoleTraceMask, "files_listctrl:: Error StringsArrayTo_Ml\n");
        return FALSE;
    }
    return TRUE;
}

std::vector<FileSpecRow> CFilesListCtrl::GetRows() const {
    std::vector<FileSpecRow> rows;
    for (long row = 0; row < GetItemCount(); ++row)
        rows.push_back({GetItemText(row, 0), GetItemText(row, 1), GetItemText(row, 2)});
    return rows;
}

BOOL CFilesListCtrl::GetData(ml_list* nonRecursive, ml_list* recursive, char separator) {
    FunctionTrace trace("CFilesListCtrl::GetData(ML &non_rec, ML &rec)");
    GUI_ASSERT_RET(IsNewFormLayout() && GetHandle() != nullptr, FALSE);
    const char used = separator != 0 ? separator : static_cast<char>(separator_);
    bool outOfMemory = false;
    if (FileSpecListsFromRows(GetRows(), used, nonRecursive, recursive, &outOfMemory)) return TRUE;
    // Out of memory keeps the job window and its edits: the box, and the
    // tab saves nothing this time.
    CheckError(this, outOfMemory ? CString() : CString("Error in parsing filters."), kCaption, TRUE,
               MB_OK | MB_ICONERROR, FALSE);
    return FALSE;
}

CString CFilesListCtrl::GetFileSpecTooltipFormat(int row) const {
    if (row < 0 || row >= GetItemCount()) return CString();
    FileSpecRow spec{GetItemText(row, 0), GetItemText(row, 1), GetItemText(row, 2)};
    return ::GetFileSpecTooltipFormat(spec, browsable_ ? browseRoot_ : CString(), separator_);
}

void CFilesListCtrl::OnRowsMotionFiles(wxMouseEvent& event) {
    event.Skip();
    if ((GetListStyle() & seToolTips) == 0) return;
    const wxPoint point = ListPointFromRows(this, event.GetPosition());
    int column = 0;
    const int row = HitTestEx(point, &column);
    if (row < 0) {
        SetToolTipTexts(CString(), CString());
        return;
    }
    SetToolTipTexts(kToolTipTitle, GetFileSpecTooltipFormat(row));
}
