// A combo box whose drop-down is a tree of a host's IIS metabase listing:
// an owner-drawn control with an icon, an edit field and an arrow. Pressing
// it sends the parent a button command (wxEVT_BUTTON with the combo's id;
// the page loads the listing there) and opens the tree; picking an element
// copies it into the chosen element and posts wxEVT_TREECOMBO_NOTIFY to the
// parent (GetInt() 1: picked, 768: the edit's text changed).
//
// At most one tree is open in the process. The tree is a child of the
// combo's parent raised over its siblings (not a pop-up), so that it takes
// the keyboard like any other control and a lone panel still fills its
// frame. Each top-level window holding combos has
// its own outside-click filter, added by its first combo and removed by its
// last: a click, a command or a move elsewhere in that window closes the
// open tree.
#pragma once

#include <wx/control.h>
#include <wx/imaglist.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <memory>
#include <vector>

#include "controls/pptooltip.h"
#include "core/jobdef/xml_document.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

wxDECLARE_EXPORTED_EVENT(ADMINCONSOLE_API, wxEVT_TREECOMBO_NOTIFY, wxCommandEvent);

class CTreeComboBox;

class ADMINCONSOLE_API CComboTree : public wxTreeCtrl {
  public:
    CComboTree(wxWindow* parent, CTreeComboBox* owner);
    ~CComboTree() override;

    // Prepares the item's rich tooltip: 0 without an element or when its
    // type shows none.
    BOOL SetToolTipText(const wxTreeItemId& item);
    CString GetItemPath(const wxTreeItemId& item) const;
    // The first item below start (or among the top-level items) whose
    // element has the pattern's display text and key, ignoring case.
    wxTreeItemId SearchElement(const wxTreeItemId& start, const CXmlElement* pattern);
    CXmlElement* ElementOf(const wxTreeItemId& item) const;
    wxTreeItemId Root() const { return GetRootItem(); }
    CPPToolTip* ToolTip() { return tooltip_.get(); }
    CString PreparedToolTip() const { return prepared_; }

  private:
    void EnsureToolTip();
    void OnKeyDown(wxKeyEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    bool OnItemPart(const wxPoint& where, wxTreeItemId* item);
    bool SelectedIsSelectable() const;

    CTreeComboBox* owner_;
    std::unique_ptr<CPPToolTip> tooltip_;
    BOOL tooltipCreated_ = FALSE;
    CString prepared_;
};

class ADMINCONSOLE_API CComboEdit : public wxTextCtrl {
  public:
    CComboEdit(CTreeComboBox* owner, const CString& text);
    void UpdateToolTip();

  private:
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnText(wxCommandEvent& event);

    CTreeComboBox* owner_;
};

class ADMINCONSOLE_API CTreeComboBox : public wxControl {
  public:
    CTreeComboBox(wxWindow* parent, wxWindowID id, const CString& caption,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(240, 24));
    ~CTreeComboBox() override;

    CXmlDocument& GetXmlDocument() { return document_; }
    // Icons by resource id (count -1), image i being the i-th.
    void SetImageList(const std::vector<int>& iconIds, int count);
    // A strip of 16-pixel images with pure red as the transparent colour.
    void SetImageList(int bitmapId);
    wxImageList* GetImageList() { return images_.get(); }
    void RefreshTree();

    void SetLoaded(BOOL on) { loaded_ = on; }
    BOOL IsLoaded() const { return loaded_; }
    void SetDropDownEnabled(BOOL on);
    BOOL IsDropDownEnabled() const { return dropDownEnabled_; }
    void SetPathMode(BOOL on) { pathMode_ = on; }
    BOOL IsPathMode() const { return pathMode_; }
    void SetReadOnly(BOOL on);
    BOOL IsReadOnly() const { return readOnly_; }
    BOOL IsPressed() const { return pressed_; }

    void SetText(const CString& text);
    CString GetText() const { return edit_->GetValue(); }
    void SetIcon(const wxBitmap& icon);
    void SetIconByIndex(int index);
    BOOL HasIcon() const { return icon_.IsOk(); }
    const CXmlElement& GetChosenElement() const { return chosen_; }

    void DropDown();
    void CloseUp();
    BOOL IsTreeOpen() const { return openCombo_ == this; }
    static CTreeComboBox* OpenCombo() { return openCombo_; }

    CComboTree* GetTree() { return tree_; }
    CComboEdit* GetEdit() { return edit_; }

    // Takes the tree's selected item (Enter, double click).
    void PickSelected();
    void PostNotify(int code);

  private:
    friend class CComboTree;
    friend class CComboEdit;
    class OutsideClickFilter;

    void Press();
    void PlaceEdit();
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    void AttachFilter();
    void DetachFilter();

    CComboEdit* edit_ = nullptr;
    CComboTree* tree_ = nullptr;
    CXmlElement chosen_;
    std::unique_ptr<wxImageList> images_;
    CXmlDocument document_;
    wxBitmap icon_;
    BOOL pressed_ = FALSE;
    BOOL loaded_ = FALSE;
    BOOL dropDownEnabled_ = FALSE;
    BOOL pathMode_ = FALSE;
    BOOL readOnly_ = FALSE;
    wxWindow* filtered_ = nullptr;  // the top-level window whose filter counts this combo

    static CTreeComboBox* openCombo_;
};
