#include "controls/sort_listctrl.h"

#include <wx/renderer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#define GUI_ASSERT_CAPTION "E8F8B7E8"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/button_st.h"
#include "controls/in_place_editors.h"
#include "controls/list_geometry.h"
#include "controls/remote_dir_dialog.h"
#include "core/controls/tooltip_markup.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "resources/console_resource_ids.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/dialog_groups.h"
#include "shell/menu_text_helpers.h"
#include "shell/replicationutil.h"
#include "ui/template_host.h"

namespace {

constexpr int kToolTipAutoPopMs = 20000;
constexpr int kEffectGradient = 10;
constexpr const char* kRowToolTip =
    "<ct = 0x0000FF><b>%s</b><br><ct = 0x00AA00><hr = 100%%></ct><br><b> %s </b><br>";
// Rows up to this index show the row tooltip below the pointer.
constexpr long kLastRowShownBelow = 7;

wxRect ToWxRect(const CellRect& cell) {
    return wxRect(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
}

CellRect ToCellRect(const wxRect& rect) {
    return CellRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

// What the row sort compares for one row.
struct SortKey {
    bool missing = false;
    bool byCheck = false;
    int check = 0;
    CString text;
};

struct SortContext {
    std::vector<SortKey> keys;
    bool ascending = true;
};

int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr data) {
    const auto* context = reinterpret_cast<const SortContext*>(data);
    const SortKey& a = context->keys[static_cast<size_t>(first)];
    const SortKey& b = context->keys[static_cast<size_t>(second)];
    if (a.missing || b.missing) return 0;
    const int order = a.byCheck ? a.check - b.check : CompareListTexts(a.text, b.text);
    return context->ascending ? order : -order;
}

}  // namespace

CSortListCtrl::CSortListCtrl() = default;

CSortListCtrl::CSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                             long style) {
    Create(parent, id, at, size, style);
}

bool CSortListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                           long style, const wxValidator& validator, const wxString& name) {
    style = (style & ~(wxLC_ICON | wxLC_SMALL_ICON | wxLC_LIST)) | wxLC_REPORT;
    if (!wxListCtrl::Create(parent, id, at, size, style, validator, name)) return false;
    Init();
    return true;
}

CSortListCtrl::~CSortListCtrl() {
    tooltip_.Pop();
    for (wxUIntPtr data : ownedData_) std::free(reinterpret_cast<char*>(data));
    ownedData_.clear();
}

void CSortListCtrl::Init() {
    ApplyExtendedStyles();
    BindHandlers();
    SetUpToolTip();
}

void CSortListCtrl::BindHandlers() {
    Bind(wxEVT_LIST_COL_CLICK, &CSortListCtrl::OnColumnClick, this);
    Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, &CSortListCtrl::OnBeginLabelEdit, this);
    Bind(wxEVT_LIST_END_LABEL_EDIT, &CSortListCtrl::OnEndLabelEdit, this);
    Bind(wxEVT_LIST_DELETE_ITEM, &CSortListCtrl::OnDeleteItem, this);
    Bind(wxEVT_LIST_DELETE_ALL_ITEMS, &CSortListCtrl::OnDeleteAllItems, this);
    Bind(wxEVT_LIST_KEY_DOWN, &CSortListCtrl::OnListKeyDown, this);
    Bind(wxEVT_CHAR_HOOK, &CSortListCtrl::OnCharHook, this);
    Bind(wxEVT_UPDATE_UI, &CSortListCtrl::OnUpdateUI, this);
    auto selectionChanged = [this](wxListEvent& event) {
        event.Skip();
        if (!applyingFromCompanion_) SynchronizeSelections();
    };
    Bind(wxEVT_LIST_ITEM_SELECTED, selectionChanged);
    Bind(wxEVT_LIST_ITEM_DESELECTED, selectionChanged);

    wxWindow* rows = ListRowsWindow(this);
    rows->Bind(wxEVT_LEFT_DOWN, &CSortListCtrl::OnRowsLeftDown, this);
    rows->Bind(wxEVT_MOTION, &CSortListCtrl::OnRowsMotion, this);
    rows->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        event.Skip();
        tooltipSet_ = false;
        tooltip_.Pop();
    });
    // A scroll bar click closes an open editor (the list takes the focus),
    // and the companions follow the vertical position.
    auto scrolled = [this, rows](wxScrollWinEvent& event) {
        event.Skip();
        if (wxWindow::FindFocus() != rows) SetFocus();
        if (event.GetOrientation() != wxVERTICAL || (listStyle_ & seSynchronized) == 0 ||
            applyingFromCompanion_) {
            return;
        }
        CallAfter([this] {
            for (CSortListCtrl* companion : companions_) {
                if (companion == nullptr || companion->GetItemCount() == 0) continue;
                wxRect mine;
                wxRect theirs;
                if (GetItemCount() == 0 || !GetItemRect(0, mine) ||
                    !companion->GetItemRect(0, theirs)) {
                    continue;
                }
                companion->applyingFromCompanion_ = true;
                companion->ScrollList(0, theirs.y - mine.y);
                companion->applyingFromCompanion_ = false;
            }
        });
    };
    for (const auto& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
          wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
          wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        rows->Bind(type, scrolled);
    }
}

void CSortListCtrl::InsertColumns(const wchar_t* const* names, int count) {
    if (names == nullptr) {
        new_dbg_str(kConsoleTraceMask, "sort_listctrl::InsertColumns() - NULL columns!!!\n");
        return;
    }
    size_t total = 0;
    int inserted = 0;
    for (; inserted < count; ++inserted) {
        if (names[inserted] == nullptr) {
            new_dbg_str(kConsoleTraceMask,
                        "sort_listctrl::InsertColumns() - wrong num_of_cols!!!\n");
            break;
        }
        total += std::wcslen(names[inserted]);
    }
    const int width = GetClientSize().x;
    for (int column = 0; column < inserted; ++column) {
        const size_t length = std::wcslen(names[column]);
        const int columnWidth = total == 0 ? 0
                                           : static_cast<int>(static_cast<double>(length) /
                                                              static_cast<double>(total) * width);
        InsertColumn(column, CString(names[column]), wxLIST_FORMAT_LEFT, columnWidth);
    }
}

void CSortListCtrl::SetListStyle(unsigned bits) {
    listStyle_ = bits;
    readOnly_ = (listStyle_ & seReadOnly) != 0;
    ApplyExtendedStyles();
}

void CSortListCtrl::AddListStyle(unsigned bits) {
    SetListStyle(listStyle_ | bits);
}

void CSortListCtrl::RemoveListStyle(unsigned bits) {
    SetListStyle(listStyle_ & ~bits);
}

void CSortListCtrl::ApplyExtendedStyles() {
    if ((listStyle_ & seImageList) && !images_) {
        images_ = std::make_unique<wxImageList>(16, 16, true, 10);
        SetImageList(images_.get(), wxIMAGE_LIST_SMALL);
    }
    if (GetHandle() == nullptr) return;
    EnableCheckBoxes((listStyle_ & seCheckBox) != 0);
    SetSingleStyle(wxLC_HRULES, (listStyle_ & seGridLines) != 0);
    SetSingleStyle(wxLC_VRULES, (listStyle_ & seGridLines) != 0);
}

void CSortListCtrl::SetUpToolTip() {
    if (!tooltip_.Create(this)) {
        DisplayString(this, "Unable To create ToolTip", CString(), MB_OK | MB_ICONERROR);
        return;
    }
    tooltip_.SetNotify(this);
    tooltip_.SetBehaviour(1);
    tooltip_.SetEffectBk(kEffectGradient, 2);
    tooltip_.SetColor(PPTOOLTIP_COLOR_BK_BEGIN, RGB(255, 255, 200));
    tooltip_.SetColor(PPTOOLTIP_COLOR_BK_MID, RGB(255, 238, 170));
    tooltip_.SetColor(PPTOOLTIP_COLOR_BK_END, RGB(255, 232, 138));
    tooltip_.SetAutoPopDelay(kToolTipAutoPopMs);
    tooltip_.SetImageList(IDB_JOB_STATES, 16, 16, 16, RGB(255, 0, 255));
    tooltip_.AddTool(this, "Tooltip list description", IDI_LIST_TOOLTIP);
    tooltipReady_ = true;
}

void CSortListCtrl::SetToolTipTexts(const CString& title, const CString& text) {
    tooltipTitle_ = title;
    tooltipText_ = text;
}

void CSortListCtrl::SetOnVerifyFunction(SortListVerifyFunction verify, long a, long b) {
    if (verify == nullptr) return;
    new_dbg_str(kConsoleTraceMask, "CSortListCtrl::SetOnVerifyFunction\n");
    verify_ = verify;
    verifyArguments_[0] = a;
    verifyArguments_[1] = b;
}

void CSortListCtrl::SetCompanions(CSortListCtrl* first, CSortListCtrl* second) {
    companions_[0] = first;
    companions_[1] = second;
}

// Buttons.

void CSortListCtrl::EnableControl(BOOL enable) {
    readOnly_ = !enable;
    if (GetHandle() == nullptr) return;
    UpdateButtons();
    Enable(enable != FALSE);
}

void CSortListCtrl::ShowControl(BOOL show) {
    Show(show != FALSE);
    for (CButtonST* button : buttons_) {
        if (button != nullptr) button->Show(show != FALSE);
    }
}

void CSortListCtrl::AttachButton(CButtonST* button, int kind, const CString& itemName) {
    switch (kind) {
        case kSortListAdd:
            InitListAddButton(button, itemName);
            break;
        case kSortListBrowse:
            InitListBrowseAddButton(button, itemName);
            break;
        case kSortListRemove:
            InitListRemoveButton(button, itemName);
            break;
        case kSortListUp:
            InitListMoveUpButton(button, itemName);
            break;
        case kSortListDown:
            InitListMoveDownButton(button, itemName);
            break;
        default:
            return;
    }
    buttons_[kind] = button;
}

void CSortListCtrl::EnableButton(int kind, BOOL enable) {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CSortListCtrl::EnableButton");
    if (kind >= kSortListAdd && kind <= kSortListDown) buttonEnabled_[kind] = enable != FALSE;
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CSortListCtrl::EnableButton");
}

void CSortListCtrl::UpdateButtons() {
    if (openingEditor_ || GetHandle() == nullptr) return;
    const bool anySelected = GetSelectedItemCount() > 0;
    for (int kind = kSortListAdd; kind <= kSortListDown; ++kind) {
        CButtonST* button = buttons_[kind];
        if (button == nullptr) continue;
        button->Show(!readOnly_);
        bool enable = !readOnly_ && buttonEnabled_[kind];
        if (kind == kSortListBrowse && browseNeedsRoot_) enable = enable && !rootDirectory_.empty();
        if (kind >= kSortListRemove) enable = enable && anySelected;
        button->Enable(enable);
    }
}

void CSortListCtrl::OnUpdateUI(wxUpdateUIEvent& event) {
    event.Skip();
    UpdateButtons();
}

// Rows and their data.

std::vector<long> CSortListCtrl::SelectedRows() const {
    std::vector<long> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        rows.push_back(row);
    }
    return rows;
}

std::vector<int> CSortListCtrl::ColumnWidths() const {
    std::vector<int> widths;
    for (int column = 0; column < GetColumnCount(); ++column) {
        widths.push_back(GetColumnWidth(column));
    }
    return widths;
}

void CSortListCtrl::SelectOnly(long row) {
    for (long selected : SelectedRows()) {
        if (selected != row) SetItemState(selected, 0, wxLIST_STATE_SELECTED);
    }
    if (row < 0) return;
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(row);
}

void CSortListCtrl::FreeRowData(long row) {
    const wxUIntPtr data = GetItemData(row);
    auto owned = ownedData_.find(data);
    if (data == 0 || owned == ownedData_.end()) return;
    ownedData_.erase(owned);
    std::free(reinterpret_cast<char*>(data));
}

void CSortListCtrl::StoreRowText(long row, const CString& text) {
    char* copy = strdup(text.utf8_string().c_str());
    if (copy == nullptr) {
        err_add_error(4097, "CSortListCtrl::OnEndlabeledit", "sort_listctrl", __LINE__);
        CheckError(this, CString(), GUI_ASSERT_CAPTION, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        return;
    }
    FreeRowData(row);
    if (!GUI_ASSERT(SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(copy)))) {
        std::free(copy);
        return;
    }
    ownedData_.insert(reinterpret_cast<wxUIntPtr>(copy));
}

CString CSortListCtrl::GetRowDataText(long row) const {
    const wxUIntPtr data = GetItemData(row);
    if (data == 0 || ownedData_.count(data) == 0) return CString();
    return CString::FromUTF8(reinterpret_cast<const char*>(data));
}

void CSortListCtrl::OnDeleteItem(wxListEvent& event) {
    FreeRowData(event.GetIndex());
    if ((listStyle_ & seSynchronized) && !applyingFromCompanion_) {
        for (CSortListCtrl* companion : companions_) {
            if (companion == nullptr || event.GetIndex() >= companion->GetItemCount()) continue;
            companion->applyingFromCompanion_ = true;
            companion->DeleteItem(event.GetIndex());
            companion->applyingFromCompanion_ = false;
        }
    }
    modified_ = true;
}

void CSortListCtrl::OnDeleteAllItems(wxListEvent& event) {
    event.Skip();
    for (long row = 0; row < GetItemCount(); ++row) FreeRowData(row);
}

// Sorting.

void CSortListCtrl::OnColumnClick(wxListEvent& event) {
    const int column = event.GetColumn();
    const bool ascending = !(column == sortColumn_ && ascending_);
    SortColumn(column, ascending);
}

void CSortListCtrl::SortColumn(int column, BOOL ascending) {
    if (listStyle_ & seNoSort) return;
    sortColumn_ = column;
    ascending_ = ascending != FALSE;
    SortContext context;
    context.ascending = ascending_;
    const long count = GetItemCount();
    std::vector<wxUIntPtr> data(static_cast<size_t>(count));
    const bool byCheck =
        (listStyle_ & seCheckBox) && column != columns_.edit && column != columns_.second;
    for (long row = 0; row < count; ++row) {
        data[static_cast<size_t>(row)] = GetItemData(row);
        SortKey key;
        if (listStyle_ & seLabelEdit) {
            key.missing = ownedData_.count(data[static_cast<size_t>(row)]) == 0;
            if (!key.missing) key.text = GetRowDataText(row);
        } else if (byCheck) {
            key.byCheck = true;
            key.check = IsItemChecked(row) ? 1 : 0;
        } else {
            key.text = GetItemText(row, column);
        }
        context.keys.push_back(key);
        // The rows sort by their index into the keys; their data come back
        // afterwards.
        SetItemPtrData(row, static_cast<wxUIntPtr>(row));
    }
    SortItems(CompareRows, reinterpret_cast<wxIntPtr>(&context));
    for (long row = 0; row < count; ++row) {
        SetItemPtrData(row, data[GetItemData(row)]);
    }
}

void CSortListCtrl::Resort() {
    SortColumn(sortColumn_, ascending_);
}

// Remote browsing.

int CSortListCtrl::Browse(const CString& rootDir, const CString& title, long addFlags,
                          long removeFlags, unsigned baseFlags, CConfHandleObject* jobConfig) {
    std::unique_ptr<CRemoteDirDialog> dialog = NewRemoteDirDialog();
    GUI_ASSERT_RET(dialog != nullptr, FALSE);
    unsigned flags = baseFlags;
    if (addFlags != -1) flags |= static_cast<unsigned>(addFlags);
    if (removeFlags != -1) flags &= ~static_cast<unsigned>(removeFlags);
    dialog->m_rootDirectory = rootDir;
    dialog->m_title = title;
    dialog->m_flags = flags;

    CCommunication* communication = GetCommunication();
    if (communication == nullptr || !communication->IsConnected()) {
        if (communication != nullptr && !communication->m_lastError.empty()) {
            DisplayString(this, communication->m_lastError, CString(), MB_OK | MB_ICONERROR);
        } else {
            DisplayStringIDs(this, IDS_CENTER_NOT_CONNECTED, CString(), MB_OK | MB_ICONERROR,
                             communication != nullptr ? communication->m_server : CString());
        }
        return FALSE;
    }
    if (flags & kRemoteDirNeedsRoot) {
        if (rootDir.empty()) {
            DisplayString(this, "Browser root directory is missing!", CString(),
                          MB_OK | MB_ICONEXCLAMATION);
            return 2;
        }
        browseNeedsRoot_ = true;
    }
    if ((flags & kRemoteDirSatellite) && !dialog->SetSatelliteSession(jobConfig)) {
        new_dbg_str(kConsoleTraceMask, "CSortListCtrl::Browse() - error in GetSatelliteSession\n");
        DisplayString(this, "Browser satellite credentials are missing!", CString(),
                      MB_OK | MB_ICONEXCLAMATION);
        return 2;
    }

    const long selectedBefore = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const int result = dialog->DoModal();
    if (result == IDOK) {
        CStringArray paths;
        std::vector<int> kinds;
        dialog->GetSelectedItems(paths, kinds);
        const CString browseRoot = dialog->GetBrowseRootPath();
        const bool fileColumns = (listStyle_ & se2Columns) && (listStyle_ & se3ColumnCombo);
        for (size_t index = 0; index < paths.size(); ++index) {
            const CString text = paths[index] == browseRoot ? CString() : paths[index];
            const long row = InsertItem(GetItemCount(), CString());
            if (row < 0) {
                DisplayString(this, "Error in adding new item to list", CString(),
                              MB_OK | MB_ICONERROR);
                return -1;
            }
            GUI_ASSERT_RET(SetItem(row, columns_.edit, text), FALSE);
            StoreRowText(row, text);
            if (fileColumns) {
                const bool file = index < kinds.size() && kinds[index] == kRemoteItemFile;
                GUI_ASSERT_RET(SetItem(row, columns_.combo, file ? "Files" : "All"), FALSE);
                if (!file) GUI_ASSERT_RET(SetItem(row, columns_.second, "*"), FALSE);
            }
            EnsureVisible(row);
        }
    }
    if (selectedBefore >= 0 && selectedBefore < GetItemCount()) SelectOnly(selectedBefore);
    return result;
}

// Geometry.

int CSortListCtrl::HitTestEx(const wxPoint& point, int* column) const {
    if (column != nullptr) *column = 0;
    auto* self = const_cast<CSortListCtrl*>(this);
    if (!InReportView()) return static_cast<int>(ListHitTest(self, point, nullptr));
    const HitCell hit = HitTestRows(
        point.x, point.y, static_cast<int>(GetTopItem()), GetCountPerPage() + 1, GetItemCount(),
        [self](int row) {
            wxRect bounds;
            self->GetItemRect(row, bounds, wxLIST_RECT_BOUNDS);
            return ToCellRect(bounds);
        },
        ColumnWidths());
    if (column != nullptr) *column = hit.column;
    return hit.row;
}

int CSortListCtrl::GetPressedColumn(const wxPoint& point) const {
    int left = 0;
    if (GetItemCount() > 0) {
        wxRect bounds;
        if (GetItemRect(0, bounds, wxLIST_RECT_BOUNDS)) left = bounds.x;
    }
    const std::vector<int> widths = ColumnWidths();
    for (size_t column = 0; column < widths.size(); ++column) {
        if (point.x >= left && point.x < left + widths[column]) {
            new_dbg_str(kConsoleTraceMask,
                        "sort_listctrl::CSortListCtrl::GetPressedColumn() - returns [%d]\n",
                        static_cast<int>(column));
            return static_cast<int>(column);
        }
        left += widths[column];
    }
    new_dbg_str(kConsoleTraceMask,
                "sort_listctrl::CSortListCtrl::GetPressedColumn() - error column not found\n");
    return -1;
}

bool CSortListCtrl::EditorCellRect(long row, int column, wxRect* cell) {
    EnsureVisible(row);
    wxRect bounds;
    if (!GetItemRect(row, bounds, wxLIST_RECT_BOUNDS)) return false;
    int scroll = 0;
    const std::optional<CellRect> rect =
        CellEditorRect(ToCellRect(bounds), ColumnWidths(), column, GetClientSize().x, &scroll);
    if (!rect) return false;
    if (scroll != 0) ScrollList(scroll, 0);
    *cell = ToWxRect(*rect);
    return true;
}

// Editors.

bool CSortListCtrl::HasOpenEditor() const {
    if (const_cast<CSortListCtrl*>(this)->GetEditControl() != nullptr) return true;
    for (const wxWindow* child : GetChildren()) {
        if (!child->IsShown() || child->IsBeingDeleted()) continue;
        if (dynamic_cast<const CEditInPlace*>(child) != nullptr ||
            dynamic_cast<const CComboInPlaceList*>(child) != nullptr ||
            dynamic_cast<const CIPAddressInPlace*>(child) != nullptr) {
            return true;
        }
    }
    return false;
}

void CSortListCtrl::OpenTextEdit(long row, int column, const CString& text) {
    tooltip_.Pop();
    wxRect cell;
    if (!EditorCellRect(row, column, &cell)) return;
    auto* editor = new CEditInPlace(static_cast<int>(row), column, text);
    if (!editor->Create(this, cell)) {
        delete editor;
        return;
    }
    currentEditColumn_ = column;
}

void CSortListCtrl::OpenTextEdit(long row, int column) {
    OpenTextEdit(row, column, GetItemText(row, column));
}

void CSortListCtrl::OpenCombo(long row, int column) {
    tooltip_.Pop();
    if (comboStrings_.empty()) return;
    wxRect cell;
    if (!EditorCellRect(row, column, &cell)) return;
    const int index = comboStrings_.Index(GetItemText(row, column));
    auto* editor = new CComboInPlaceList(static_cast<int>(row), column, comboStrings_,
                                         index == wxNOT_FOUND ? 0 : index);
    if (!editor->Create(this, cell)) {
        delete editor;
        return;
    }
    currentEditColumn_ = column;
}

void CSortListCtrl::OpenIPAddress(long row, int column) {
    tooltip_.Pop();
    wxRect cell;
    if (!EditorCellRect(row, column, &cell)) return;
    auto* editor = new CIPAddressInPlace(static_cast<int>(row), column, GetItemText(row, column));
    if (!editor->Create(this, cell)) {
        delete editor;
        return;
    }
    currentEditColumn_ = column;
}

void CSortListCtrl::OpenLabelEdit(long row, const CString& text) {
    tooltip_.Pop();
    wxTextCtrl* edit = EditLabel(row);
    if (edit == nullptr) return;
    if (!text.empty()) edit->SetValue(text);
    edit->SelectAll();
}

void CSortListCtrl::OpenEditorOnColumn(long row, int column) {
    if ((listStyle_ & se3ColumnCombo) && column == columns_.combo) {
        OpenCombo(row, column);
    } else {
        OpenTextEdit(row, column);
    }
}

void CSortListCtrl::OpenEditorByClick(long row, int column) {
    openingEditor_ = true;
    if (listStyle_ & seLabelEdit) {
        // The list's own label edit answers the click.
    } else if (listStyle_ & seCombo) {
        OpenCombo(row, column);
    } else if (listStyle_ & seIPAddress) {
        OpenIPAddress(row, column);
    } else if (listStyle_ & seCheckBox) {
        if (column == columns_.edit || column == columns_.second) OpenTextEdit(row, column);
    } else if (IsMultiColumnMode(listStyle_)) {
        if ((listStyle_ & seMultiColumns) || column == columns_.edit || column == columns_.second) {
            OpenTextEdit(row, column);
        } else if ((listStyle_ & se3ColumnCombo) && column == columns_.combo) {
            OpenCombo(row, column);
        } else {
            GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT", "editable column",
                            GUI_ASSERT_CAPTION);
        }
    }
    openingEditor_ = false;
}

void CSortListCtrl::ReopenAfterRejection(long row, int column, const CString& text) {
    if (row < 0 || row >= GetItemCount()) return;
    SetFocus();
    if (listStyle_ & seLabelEdit) {
        // The refused text goes back into the editor, never into the cell.
        OpenLabelEdit(row, text);
    } else if (listStyle_ & seCombo) {
        OpenCombo(row, column);
    } else if (listStyle_ & seIPAddress) {
        OpenIPAddress(row, column);
    } else if ((listStyle_ & se3ColumnCombo) && column == columns_.combo) {
        OpenCombo(row, column);
    } else {
        OpenTextEdit(row, column, text);
    }
}

void CSortListCtrl::EditSubItem(int row, int column) {
    if (!IsMultiColumnMode(listStyle_) || row < 0 || row >= GetItemCount()) return;
    EnsureVisible(row);
    currentEditColumn_ = column;
    skipParentUpdate_ = true;
    SelectOnly(row);
    OpenEditorByClick(row, column);
}

void CSortListCtrl::OnBeginLabelEdit(wxListEvent& event) {
    const int column = std::max(event.GetColumn(), 0);
    if (readOnly_ || !RowsEditable()) {
        event.Veto();
        return;
    }
    if ((listStyle_ & seMultiColumns) || column == columns_.edit || column == columns_.second) {
        return;
    }
    event.Veto();
}

// The commit protocol.

void CSortListCtrl::OnEndLabelEdit(wxListEvent& event) {
    // The text goes in below, trimmed, or not at all.
    event.Veto();
    if (readOnly_ || !RowsEditable()) return;
    long row = event.GetIndex();
    if (row < 0 || row >= GetItemCount()) {
        row = InsertItem(0, CString());
        if (row < 0) return;
    }
    const int column = std::max(event.GetColumn(), 0);

    CommitRequest request;
    request.style = listStyle_;
    request.hasSecondEditColumn = columns_.second >= 0;
    request.oldText = GetItemText(row, column);
    request.editedText = event.IsEditCancelled() ? CString() : event.GetLabel();
    request.cancelled = event.IsEditCancelled();
    request.existsInOtherRow = [this, row](const CString& text) {
        return ExistInList(this, text, columns_.edit, static_cast<int>(row)) != FALSE;
    };
    if (verify_ != nullptr) {
        request.verify = [this](const CString& text) { return verify_(text) != FALSE; };
    }
    const CommitDecision decision = DecideCommit(request);

    switch (decision.action) {
        case CommitAction::Remove:
            SetFocus();
            DeleteItem(row);
            return;
        case CommitAction::Keep:
            return;
        case CommitAction::Reject: {
            CString text = GuiFormat(decision.rejectError, decision.text);
            if (decision.rejectError == kGuiErrorInvalid) {
                text += "\n";
                text += CString::FromUTF8(err_get_error_msg());
            }
            DisplayString(this, text, CString(), MB_OK | MB_ICONEXCLAMATION);
            SetFocus();
            const CString rejected = decision.text;
            CallAfter(
                [this, row, column, rejected] { ReopenAfterRejection(row, column, rejected); });
            return;
        }
        case CommitAction::Commit:
            break;
    }

    if (!GUI_ASSERT(SetItem(row, column, decision.text))) return;
    StoreRowText(row, decision.text);
    SelectOnly(row);
    if (listStyle_ & seSynchronized) {
        for (CSortListCtrl* companion : companions_) {
            if (companion == nullptr || row >= companion->GetItemCount()) continue;
            companion->applyingFromCompanion_ = true;
            companion->SelectOnly(row);
            companion->applyingFromCompanion_ = false;
        }
    }
    modified_ = true;
    if (!skipParentUpdate_) {
        if (auto* host = dynamic_cast<ui::TemplateHost*>(GetParent())) host->UpdateData(TRUE);
    }
}

// Adding, removing, moving.

BOOL CSortListCtrl::Add(const CString& name) {
    GUI_ASSERT_RET(!(readOnly_ && name.empty()), FALSE);
    if (!RowsEditable()) return FALSE;
    const long row = InsertItem(GetItemCount(), CString());
    if (row < 0) {
        DisplayString(this, "Error in adding new name to list", CString(), MB_OK | MB_ICONERROR);
        return FALSE;
    }
    SetItemPtrData(row, 0);
    SetFocus();
    SelectOnly(-1);

    if (listStyle_ & seLabelEdit) {
        SelectOnly(row);
        if (name.empty()) {
            OpenLabelEdit(row, " ");
            return TRUE;
        }
        if (ExistInList(this, name, 0, static_cast<int>(row))) {
            DeleteItem(row);
            DisplayString(this, GuiFormat(kGuiErrorDuplicate, name), CString(),
                          MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        SetItemText(row, name);
        StoreRowText(row, name);
        return TRUE;
    }
    SelectOnly(row);
    if (listStyle_ & seCombo) {
        OpenCombo(row, columns_.edit);
    } else if (listStyle_ & seCheckBox) {
        OpenTextEdit(row, columns_.edit);
    } else if (IsMultiColumnMode(listStyle_)) {
        if ((listStyle_ & se3ColumnCombo) && !comboStrings_.empty()) {
            SetItem(row, columns_.combo, comboStrings_[0]);
        }
        const int column = pressedColumn_ >= 0 ? pressedColumn_ : columns_.edit;
        pressedColumn_ = -1;
        OpenEditorOnColumn(row, column);
    } else if (listStyle_ & seIPAddress) {
        OpenIPAddress(row, columns_.edit);
    }
    return TRUE;
}

void CSortListCtrl::RemoveSelected() {
    GUI_ASSERT_QUIT(!readOnly_);
    SetFocus();
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        EnsureVisible(row);
        DeleteItem(row);
    }
}

void CSortListCtrl::MoveUp() {
    GUI_ASSERT_QUIT(!readOnly_ && (listStyle_ & seMultiColumns));
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row <= 0) return;
    EnsureVisible(row);
    for (int column = 0; column < GetColumnCount(); ++column) {
        const CString above = GetItemText(row - 1, column);
        SetItem(row - 1, column, GetItemText(row, column));
        SetItem(row, column, above);
    }
    SetItemState(row, 0, wxLIST_STATE_SELECTED);
    SetItemState(row - 1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CSortListCtrl::MoveDown() {
    GUI_ASSERT_QUIT(!readOnly_ && (listStyle_ & seMultiColumns));
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || row + 1 >= GetItemCount()) return;
    EnsureVisible(row);
    for (int column = 0; column < GetColumnCount(); ++column) {
        const CString below = GetItemText(row + 1, column);
        SetItem(row + 1, column, GetItemText(row, column));
        SetItem(row, column, below);
    }
    SetItemState(row, 0, wxLIST_STATE_SELECTED);
    SetItemState(row + 1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CSortListCtrl::RemoveEmptyLines() {
    const int columns = GetColumnCount();
    for (long row = 0; row < GetItemCount();) {
        std::vector<CString> texts;
        for (int column = 0; column < columns; ++column) texts.push_back(GetItemText(row, column));
        if (!IsEmptyListRow(listStyle_, columns_, texts)) {
            if (listStyle_ & seMultiColumns) {
                new_dbg_str(kConsoleTraceMask,
                            "sort_listctrl::RemoveEmptyLines() - checks line [%d] in multi "
                            "columns ctrl and found it not empty\n",
                            static_cast<int>(row));
            }
            ++row;
            continue;
        }
        if (listStyle_ & seMultiColumns) {
            new_dbg_str(kConsoleTraceMask,
                        "sort_listctrl::RemoveEmptyLines() - removing line [%d] in multi columns "
                        "ctrl because it is empty\n",
                        static_cast<int>(row));
        } else if (listStyle_ & se2Columns) {
            new_dbg_str(kConsoleTraceMask,
                        "sort_listctrl::RemoveEmptyLines() - removes line [%d] in 2 columns "
                        "ctrl\n",
                        static_cast<int>(row));
        } else {
            new_dbg_str(kConsoleTraceMask,
                        "sort_listctrl::RemoveEmptyLines() - removes line [%d]\n",
                        static_cast<int>(row));
        }
        DeleteItem(row);
    }
}

void CSortListCtrl::SynchronizeSelections() {
    if ((listStyle_ & seSynchronized) == 0) return;
    new_dbg_str(kConsoleTraceMask, "CSortListCtrl::SynchronizeSelections()\n");
    for (CSortListCtrl* companion : companions_) {
        if (companion != nullptr) companion->applyingFromCompanion_ = true;
    }
    SynchronizeListsSelections(this, companions_[0], companions_[1]);
    for (CSortListCtrl* companion : companions_) {
        if (companion != nullptr) companion->applyingFromCompanion_ = false;
    }
}

// Keys.

void CSortListCtrl::OnCharHook(wxKeyEvent& event) {
    // Keys of an open editor are its own.
    wxObject* source = event.GetEventObject();
    if (source != this && source != ListRowsWindow(this)) {
        event.Skip();
        return;
    }
    if (!HandleKey(event.GetKeyCode(), event.ControlDown())) event.Skip();
}

void CSortListCtrl::OnListKeyDown(wxListEvent& event) {
    // Navigation asked for by an editor; the list's own keys came through
    // the key hook already.
    if (event.GetInt() == 0) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (readOnly_ || (key != WXK_LEFT && key != WXK_RIGHT)) return;
    if (event.GetExtraLong() == kNavigationFromEditor || wxGetKeyState(WXK_CONTROL)) {
        NavigateColumns(key);
    }
}

bool CSortListCtrl::HandleKey(int key, bool control) {
    const bool editable = !readOnly_ && RowsEditable();
    if (control && !readOnly_) {
        if (key == 'A') {
            for (long row = 0; row < GetItemCount(); ++row) {
                SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            }
            SetFocus();
            return true;
        }
        if (key == 'N') {
            if (editable) Add(CString());
            return true;
        }
        if (key == WXK_LEFT || key == WXK_RIGHT) {
            if (editable) NavigateColumns(key);
            return true;
        }
    }
    switch (key) {
        case WXK_DELETE:
            if (readOnly_) return true;
            if (editable) RemoveSelected();
            return true;
        case WXK_F2: {
            if (!editable) return true;
            const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            if (row < 0) return true;
            SetFocus();
            openingEditor_ = true;
            if (listStyle_ & seLabelEdit) {
                OpenLabelEdit(row, CString());
            } else if (listStyle_ & seCombo) {
                OpenCombo(row, columns_.edit);
            } else if ((listStyle_ & seCheckBox) || IsMultiColumnMode(listStyle_)) {
                OpenTextEdit(row, columns_.edit);
            } else if (listStyle_ & seIPAddress) {
                OpenIPAddress(row, columns_.edit);
            }
            openingEditor_ = false;
            return true;
        }
        case WXK_SPACE: {
            if (readOnly_) return true;
            const std::vector<long> selected = SelectedRows();
            if ((listStyle_ & seCheckBox) && selected.size() > 1) {
                const bool check = !IsItemChecked(selected.front());
                for (long row : selected) {
                    EnsureVisible(row);
                    CheckItem(row, check);
                }
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

void CSortListCtrl::NavigateColumns(int key) {
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    const bool right = key == WXK_RIGHT;
    if ((listStyle_ & se2Columns) && (listStyle_ & seSynchronized) &&
        currentEditColumn_ == columns_.second) {
        CSortListCtrl* companion = companions_[right ? 1 : 0];
        if (companion != nullptr) companion->SetFocus();
        return;
    }
    if (!IsMultiColumnMode(listStyle_)) return;
    const int next =
        NextEditColumn(listStyle_, columns_, GetColumnCount(), currentEditColumn_, right);
    GUI_ASSERT_QUIT(next >= 0);
    OpenEditorOnColumn(row, next);
}

// The mouse.

void CSortListCtrl::OnRowsLeftDown(wxMouseEvent& event) {
    if (readOnly_ || !HasFlag(wxLC_EDIT_LABELS) || !RowsEditable()) {
        event.Skip();
        return;
    }
    const wxPoint point = ListPointFromRows(this, event.GetPosition());
    int column = 0;
    const int row = HitTestEx(point, &column);
    if (row < 0) {
        event.Skip();
        CallAfter([this, point] {
            SelectOnly(-1);
            pressedColumn_ = GetPressedColumn(point);
            const int count = GetItemCount();
            if (count == 0) {
                Add(CString());
                return;
            }
            wxRect last;
            if (GetItemRect(count - 1, last, wxLIST_RECT_BOUNDS) && point.y >= last.GetBottom() &&
                point.y <= last.GetBottom() + last.height) {
                Add(CString());
            }
        });
        return;
    }
    // The list's own label edit, and its check boxes, answer their clicks.
    if (listStyle_ & seLabelEdit) {
        event.Skip();
        return;
    }
    if (listStyle_ & seCheckBox) {
        wxRect bounds;
        GetItemRect(row, bounds, wxLIST_RECT_BOUNDS);
        const int box = wxRendererNative::Get().GetCheckBoxSize(this).x + 8;
        if (point.x < bounds.x + box) {
            event.Skip();
            return;
        }
    }
    // The first click selects, the second edits.
    if (GetItemState(row, wxLIST_STATE_SELECTED) == 0) {
        event.Skip();
        return;
    }
    CallAfter([this, row, column] { OpenEditorByClick(row, column); });
}

void CSortListCtrl::OnRowsMotion(wxMouseEvent& event) {
    event.Skip();
    tooltipSet_ = false;
    const wxPoint point = ListPointFromRows(this, event.GetPosition());
    if (!tooltipReady_ || (listStyle_ & seToolTips) == 0 || readOnly_) return;
    int column = 0;
    const int row = HitTestEx(point, &column);
    // Only a row's own tip shows, and never over an open editor: the tool's
    // text from the set-up is a placeholder the rows replace.
    if (row < 0 || tooltipTitle_.empty() || tooltipText_.empty() || HasOpenEditor()) {
        tooltip_.Pop();
        return;
    }
    PPTOOLTIP_INFO tool;
    if (!tooltip_.GetTool(0, tool)) return;
    const CString markup =
        CString::Format(kRowToolTip, EscapeMarkup(tooltipTitle_), EscapeMarkup(tooltipText_));
    wxRect bounds;
    GetItemRect(row, bounds, wxLIST_RECT_BOUNDS);
    const bool lastColumn = column == GetColumnCount() - 1;
    const bool top = row <= kLastRowShownBelow;
    const int direction = lastColumn ? (top ? PPTOOLTIP_LEFT_BOTTOM : PPTOOLTIP_LEFT_TOP)
                                     : (top ? PPTOOLTIP_RIGHT_BOTTOM : PPTOOLTIP_RIGHT_TOP);
    const bool changed =
        tool.sTooltip != markup || tool.rectBounds != bounds || tool.nDirection != direction;
    tool.sTooltip = markup;
    tool.rectBounds = bounds;
    tool.nIDIcon = IDI_ROW_TOOLTIP;
    tool.iconSize = wxSize(32, 32);
    tool.nDirection = direction;
    tool.nMask |= PPTOOLTIP_MASK_DIRECTION;
    if (changed) {
        tooltip_.Pop();
        tooltip_.SetTool(0, tool);
    }
    tooltipSet_ = true;
    tooltip_.RelayEvent(this, point);
}
