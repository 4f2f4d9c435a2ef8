// The console's editable report list: rows of names, paths, file
// specifications and bindings that the operator adds, edits in place,
// removes, moves and sorts. One editor at a time opens over a cell (the
// list's own label edit, or a text edit, a drop-down or an address field,
// controls/in_place_editors.h); the first click on a row selects it, the
// second edits. A committed text is trimmed and checked (no empty rows, no
// duplicate names in any letter case, the owner's verify function), and a
// refused one reopens the editor. Up to five buttons beside the list (Add,
// Browse, Remove, Up, Down) follow its state, a hover tooltip describes the
// rows, and up to two companion lists are kept in step.
//
// Item data: in editable lists every row the control fills carries a heap
// UTF-8 copy of its edited text. The control frees only the data it stored
// itself, so rows whose data the owner set (a report list's kind bits) are
// never freed.
#pragma once

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <memory>
#include <set>

#include "controls/pptooltip.h"
#include "core/controls/list_edit_rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CButtonST;
class CConfHandleObject;

// The owner's check of a committed text; FALSE refuses it, with the reason
// on the error stack.
using SortListVerifyFunction = BOOL (*)(const CString& text);

// Button kinds of AttachButton and EnableButton.
enum SortListButton : int {
    kSortListAdd = 1,
    kSortListBrowse = 2,
    kSortListRemove = 3,
    kSortListUp = 4,
    kSortListDown = 5,
};

class ADMINCONSOLE_API CSortListCtrl : public wxListCtrl {
  public:
    CSortListCtrl();
    CSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_EDIT_LABELS);
    // The form a dialog's data exchange makes it in, in a template
    // control's place; always in report view.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_EDIT_LABELS,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = wxListCtrlNameStr);
    ~CSortListCtrl() override;

    void InsertColumns(const wchar_t* const* names, int count);

    void SetListStyle(unsigned bits);
    void AddListStyle(unsigned bits);
    void RemoveListStyle(unsigned bits);
    unsigned GetListStyle() const { return listStyle_; }
    void SetReadOnly() { AddListStyle(seReadOnly); }
    bool IsReadOnly() const { return readOnly_; }

    void EnableControl(BOOL enable);
    void ShowControl(BOOL show);
    void AttachButton(CButtonST* button, int kind, const CString& itemName);
    void EnableButton(int kind, BOOL enable);

    void SetEditColumn(int column) { columns_.edit = column; }
    void SetSecondEditColumn(int column) { columns_.second = column; }
    void SetComboColumn(int column) { columns_.combo = column; }
    int GetCurrentEditColumn() const { return currentEditColumn_; }
    void SetModified(BOOL modified) { modified_ = modified != FALSE; }
    BOOL IsModified() const { return modified_; }
    void SetOnVerifyFunction(SortListVerifyFunction verify, long a = 0, long b = 0);
    CStringArray& ComboStrings() { return comboStrings_; }
    void SetCompanions(CSortListCtrl* first, CSortListCtrl* second);
    void SetBrowseNeedsRoot(BOOL needsRoot) { browseNeedsRoot_ = needsRoot != FALSE; }
    void SetRootDirectory(const CString& root) { rootDirectory_ = root; }
    void SetToolTipTexts(const CString& title, const CString& text);
    wxImageList* GetListImages() const { return images_.get(); }

    BOOL Add(const CString& name);
    void RemoveSelected();
    void MoveUp();
    void MoveDown();
    void SortColumn(int column, BOOL ascending);
    void Resort();
    int GetSortColumn() const { return sortColumn_; }
    bool IsSortAscending() const { return ascending_; }
    void EditSubItem(int row, int column);
    void RemoveEmptyLines();
    // Remote browsing (controls/remote_dir_dialog.h): the chosen paths
    // become rows. The dialog's result; FALSE when the console is not
    // connected, 2 when its root or satellite session is missing, -1 when a
    // row cannot be added. The flags are baseFlags, with addFlags added and
    // removeFlags taken away unless they are -1.
    int Browse(const CString& rootDir, const CString& title, long addFlags, long removeFlags,
               unsigned baseFlags, CConfHandleObject* jobConfig = nullptr);
    // Row and column under a point of the list's client area; -1 when none.
    int HitTestEx(const wxPoint& point, int* column) const;
    int GetPressedColumn(const wxPoint& point) const;
    void SynchronizeSelections();

    // The row's item data when the control stored it: its edited text.
    CString GetRowDataText(long row) const;

    // The hover tooltip.
    CPPToolTip& ToolTip() { return tooltip_; }
    // An in-place editor (or the list's own label editor) is open.
    bool HasOpenEditor() const;
    bool IsToolTipSet() const { return tooltipSet_; }

  protected:
    // Fixed-row lists (a report list) answer false: no adding, removing
    // or editing, while check boxes still work.
    virtual bool RowsEditable() const { return true; }
    // The row's item data becomes a heap copy of the text, freed with it.
    void StoreRowText(long row, const CString& text);

  private:
    void Init();
    void BindHandlers();
    void ApplyExtendedStyles();
    void SetUpToolTip();
    void UpdateButtons();

    // Editors.
    bool EditorCellRect(long row, int column, wxRect* cell);
    void OpenTextEdit(long row, int column, const CString& text);
    void OpenTextEdit(long row, int column);
    void OpenCombo(long row, int column);
    void OpenIPAddress(long row, int column);
    void OpenLabelEdit(long row, const CString& text);
    void OpenEditorOnColumn(long row, int column);
    void ReopenAfterRejection(long row, int column, const CString& text);
    void OpenEditorByClick(long row, int column);

    // Row data.
    void FreeRowData(long row);
    void SelectOnly(long row);
    std::vector<long> SelectedRows() const;
    std::vector<int> ColumnWidths() const;

    // Handlers.
    void OnColumnClick(wxListEvent& event);
    void OnBeginLabelEdit(wxListEvent& event);
    void OnEndLabelEdit(wxListEvent& event);
    void OnDeleteItem(wxListEvent& event);
    void OnDeleteAllItems(wxListEvent& event);
    void OnListKeyDown(wxListEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnRowsLeftDown(wxMouseEvent& event);
    void OnRowsMotion(wxMouseEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    bool HandleKey(int key, bool control);
    void NavigateColumns(int key);

    int sortColumn_ = 0;
    int pressedColumn_ = -1;
    EditColumns columns_;
    int currentEditColumn_ = 0;
    bool ascending_ = true;
    bool skipParentUpdate_ = false;
    CStringArray comboStrings_;
    unsigned listStyle_ = seLabelEdit;
    CButtonST* buttons_[6] = {};
    bool buttonEnabled_[6] = {true, true, true, true, true, true};
    CSortListCtrl* companions_[2] = {};
    std::unique_ptr<wxImageList> images_;
    bool browseNeedsRoot_ = false;
    CString rootDirectory_;
    bool readOnly_ = false;
    bool modified_ = false;
    bool openingEditor_ = false;
    SortListVerifyFunction verify_ = nullptr;
    long verifyArguments_[2] = {};
    // The item data the control stored itself, freed with their rows.
    std::set<wxUIntPtr> ownedData_;
    // Set while a companion applies a change, so it is not copied back.
    bool applyingFromCompanion_ = false;
    CPPToolTip tooltip_;
    bool tooltipReady_ = false;
    bool tooltipSet_ = false;
    CString tooltipTitle_;
    CString tooltipText_;
};
