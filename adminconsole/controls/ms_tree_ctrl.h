// Trees in which several items can be selected with Ctrl and Shift, and in
// which one kind of item can be made unselectable (the remote browser's
// folders and files); the shared icon lists of those trees; and the
// drawing of a tree's rows onto any device context.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxDC;

class ADMINCONSOLE_API CMSTreeCtrl : public wxTreeCtrl {
  public:
    enum : uint32_t {
        kMultipleSelection = 0x8,
        kDataOneUnselectable = 0x100,   // items whose data is 1
        kDataZeroUnselectable = 0x200,  // items whose data is 0
    };

    CMSTreeCtrl() = default;
    // The tree is always made with wxTR_MULTIPLE, so that several items can
    // carry the selected state; the flags decide what the user can do.
    CMSTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize,
                long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize,
                long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);

    uint32_t m_flags = 0;

    // Item data is a number kept in the item (0 files, 1 folders in the
    // remote browser).
    void SetItemNumber(const wxTreeItemId& item, long number);
    long GetItemNumber(const wxTreeItemId& item) const;

    wxTreeItemId GetNextItemInOrder(const wxTreeItemId& item) const;
    wxTreeItemId GetNextSelectedItem(const wxTreeItemId& item) const;
    int GetSelectedCount() const;
    void SelectTreeItem(const wxTreeItemId& item, BOOL focus);
    void DeselectTreeItem(const wxTreeItemId& item);
    void ClearSelection();
    BOOL IsOneTypeSelection(const wxTreeItemId& item) const;
    wxTreeItemId GetItemByName(const wxTreeItemId& parent, const CString& name) const;
    // Moves the caret without changing which items are selected.
    void FocusItem(const wxTreeItemId& item);

    wxTreeItemId GetAnchor() const { return m_anchor; }

  private:
    bool Multiple() const { return (m_flags & kMultipleSelection) != 0; }
    // The first item of the walk: the root, or the first top-level item of
    // a tree whose root is hidden.
    wxTreeItemId FirstInOrder() const;
    void MoveCaret(const wxTreeItemId& item);
    void SetSelectedBit(const wxTreeItemId& item, bool on);
    void SelectRange(const wxTreeItemId& target, bool state);
    void DeselectAllBut(const wxTreeItemId& keep);
    void AfterCaretMove(const wxTreeItemId& before, bool always);

    void OnLButtonDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnFocusChange(wxFocusEvent& event);

    wxTreeItemId m_anchor;
    bool m_swallowUp = false;
    bool m_quiet = false;
};

// One pair of icon lists (16 and 32 pixels) for the whole process, shared
// by every object: folder, open folder, drive and file, then one icon per
// file type met, from the MIME type of the extension.
class ADMINCONSOLE_API CSystemImageList {
  public:
    enum : int { kFolder = 0, kOpenFolder = 1, kDrive = 2, kFile = 3 };

    CSystemImageList();
    virtual ~CSystemImageList();
    CSystemImageList(const CSystemImageList&) = delete;
    CSystemImageList& operator=(const CSystemImageList&) = delete;

    wxImageList* GetImageList(BOOL small) const;
    // The path need not exist; see IconQueryFor for its forms.
    int GetIconIndex(const CString& path, BOOL open, BOOL small, BOOL selected) const;

    static int InstanceCount();
};

// Draws a tree's rows as the tree shows them, for printing.
class ADMINCONSOLE_API TreeCtrlPrint {
  public:
    virtual ~TreeCtrlPrint() = default;
    void ExpandAll(wxTreeCtrl& tree) const;
    // `imageSource` is unused: the tree's own image list gives the pictures.
    void PrintItem(wxTreeCtrl& tree, const wxTreeItemId& item, wxDC& dc, const wxRect& row,
                   wxWindow* imageSource) const;
};
