// Tabs chosen with a combo box: each item selects a page, placed under the
// box inside the box's parent. Every page is a sibling of the box; the
// pages the control made from a template are its own to delete.
#pragma once

#include <wx/event.h>

#include <vector>

#include "controls/combo_box_super.h"
#include "controls/tab_ctrl.h"
#include "controls/tab_page.h"

// Posted to the box's parent after each selection while notify parent is
// set: the event's object is the box, its id the box's id and its int 1.
wxDECLARE_EXPORTED_EVENT(ADMINCONSOLE_API, EVT_TAB_COMBO_SELECTED, wxCommandEvent);

class ADMINCONSOLE_API CTabComboCtrl : public CComboBoxSuper, public TabPageHolder {
  public:
    CTabComboCtrl();
    ~CTabComboCtrl() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& at,
                const wxSize& size, int count, const wxString choices[], long style);

    int AddTab(const CString& title, uint32_t tabId, CTabPageES* page);
    // A plain page from the template, owned, view-only when the control's
    // setting for made pages is on.
    int AddTab(const CString& title, uint32_t tabId, int templateId);
    BOOL DeleteTab(int index);
    int GetTabCount() const { return static_cast<int>(entries_.size()); }
    uint32_t GetTabID(int index) const;
    uint32_t SetTabID(int index, uint32_t tabId);
    BOOL SelectTab(int index);
    int GetActiveTab() const { return GetSelection(); }
    wxWindow* GetTabPage(int index) const;
    int FindTab(uint32_t tabId) const;
    // Selects the item and runs the selection handling, changed or not.
    void SetCurSel(int index);

    void SetViewOnly(BOOL viewOnly) { viewOnlyPages_ = viewOnly; }
    BOOL GetViewOnly() const { return viewOnlyPages_; }
    void SetPageOffset(int offset) { pageOffset_ = offset; }
    int GetPageOffset() const { return pageOffset_; }
    void SetInsertAfter(wxWindow* window) { insertAfter_ = window; }
    wxWindow* GetInsertAfter() const { return insertAfter_; }
    void SetNotifyParent(BOOL notify) { notifyParent_ = notify; }

    virtual BOOL OnTabAdded(int index, uint32_t tabId) { return TRUE; }
    virtual void OnTabSelected(int index, uint32_t tabId) {}
    virtual void OnTabSelecting(int index, uint32_t tabId) {}
    virtual void OnTabDeleting(int index, uint32_t tabId) {}

    // A page that goes before the control leaves its tab.
    void ForgetPage(wxWindow* page) override;

  private:
    int AddTab(const CString& title, uint32_t tabId, CTabPageES* page, BOOL owned);
    bool IsTab(int index) const { return index >= 0 && index < GetTabCount(); }
    void PlacePage(int index);
    void OnSelChange();

    BOOL notifyParent_ = FALSE;
    int pageOffset_ = 0;
    wxWindow* insertAfter_ = nullptr;
    std::vector<TabDelete> entries_;
    std::vector<uint32_t> ids_;
    BOOL viewOnlyPages_ = FALSE;
};
