// A tab strip that owns the list of its tabs (title, page, tab id) and
// checks the shown page before the user may leave it. The pages are the
// strip's children; a page the strip made from a template is the strip's
// to delete, a page the caller gave stays the caller's.
#pragma once

#include <wx/notebook.h>

#include <cstdint>
#include <vector>

#include "controls/tab_page.h"
#include "core/shell/cstring.h"
#include "shell/window_layout.h"

struct TabDelete {
    wxWindow* page = nullptr;
    BOOL owned = FALSE;  // made by the control from a template
};

class ADMINCONSOLE_API CTabCtrlES : public wxNotebook,
                                    public TabStripMetrics,
                                    public TabPageHolder {
  public:
    CTabCtrlES();
    ~CTabCtrlES() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // A tab for a page the caller owns; the index or -1.
    int AddTab(const CString& title, uint32_t tabId, CTabPageES* page);
    // A plain page made from the template, owned by the control; -1 when
    // it cannot be made.
    int AddTab(const CString& title, uint32_t tabId, int templateId);
    BOOL DeleteTab(int index);
    int GetTabCount() const { return static_cast<int>(entries_.size()); }
    BOOL GetTabText(int index, CString& text) const;
    BOOL SetTabText(int index, const CString& text);
    uint32_t GetTabID(int index) const;
    // The old id, or -1.
    uint32_t SetTabID(int index, uint32_t tabId);
    BOOL SelectTab(int index);
    int GetActiveTab() const { return GetSelection(); }
    wxWindow* GetTabPage(int index) const;
    int FindTab(uint32_t tabId) const;

    // Tab events: the index and the tab's id.
    virtual BOOL OnTabAdded(int index, uint32_t tabId) { return TRUE; }
    virtual void OnTabSelected(int index, uint32_t tabId) {}
    // The user is about to leave the tab, before its page is checked: the
    // page gets the focus.
    virtual void OnTabSelecting(int index, uint32_t tabId);
    virtual void OnTabDeleting(int index, uint32_t tabId) {}

    // The program's change asks the shown page as the user's does (the
    // toolkit's own would switch in spite of a refusal).
    int SetSelection(size_t page) override;

    int GetTabItemHeight() const override;
    int GetTabRowCount() const override { return 1; }
    bool HasVerticalTabs() const override;

    // A page that goes before the control leaves its tab.
    void ForgetPage(wxWindow* page) override;

  private:
    int AddTab(const CString& title, uint32_t tabId, CTabPageES* page, BOOL owned);
    bool IsTab(int index) const { return index >= 0 && index < GetTabCount(); }
    void OnSelChanging(wxBookCtrlEvent& event);
    void OnSelChange(wxBookCtrlEvent& event);

    std::vector<TabDelete> entries_;
    std::vector<uint32_t> ids_;
};
