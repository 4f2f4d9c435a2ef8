/*
 * Uses a combo box as a tab control: each item stands for a page, and choosing one shows its page
 * and hides the others. Item i, entries_[i] and ids_[i] describe the same tab, so every insertion
 * and removal must change all three together. A choice by the user and a call of SelectTab both
 * end in OnSelChange, which places and shows the page, calls OnTabSelected and may post a notice
 * to the parent. Pages are children of the combo box's parent, and the owned flag decides whether
 * this control destroys them.
 */
#include "controls/tab_combo_ctrl.h"

#include <cstddef>

#define GUI_ASSERT_CAPTION "E8F8B751"
#include "shell/replicationutil.h"
#include "shell/window_layout.h"

wxDEFINE_EVENT(EVT_TAB_COMBO_SELECTED, wxCommandEvent);

CTabComboCtrl::CTabComboCtrl() = default;

CTabComboCtrl::~CTabComboCtrl() {
    // Each page is detached from this control before anything else, as pages it doesn't own live
    // on and must not keep a pointer to it. Only owned pages are destroyed.
    for (const TabDelete& entry : entries_) {
        auto* page = static_cast<CTabPageES*>(entry.page);
        page->SetHolder(nullptr);
        if (entry.owned) page->Destroy();
    }
}

// Drops the tab of a page without calling, hiding or destroying the page itself, unlike DeleteTab.
// An unknown page is ignored. The loop must end after the erase, because the indexes behind it
// have shifted.
void CTabComboCtrl::ForgetPage(wxWindow* page) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].page != page) continue;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(i));
        Delete(static_cast<unsigned>(i));
        return;
    }
}

bool CTabComboCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                           long style) {
    if (!CComboBoxSuper::Create(parent, id, at, size, style)) return false;
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
        OnSelChange();
        // Lets other handlers of the selection event run too.
        event.Skip();
    });
    return true;
}

bool CTabComboCtrl::Create(wxWindow* parent, wxWindowID id, const wxString&, const wxPoint& at,
                           const wxSize& size, int, const wxString[], long style) {
    return Create(parent, id, at, size, style);
}

int CTabComboCtrl::AddTab(const CString& title, uint32_t tabId, CTabPageES* page) {
    return AddTab(title, tabId, page, FALSE);
}

// Builds the page from a template and hands it over as owned, so DeleteTab or the destructor
// destroys it. If the page can't be created, it is deleted here and the result is -1.
int CTabComboCtrl::AddTab(const CString& title, uint32_t tabId, int templateId) {
    auto* page = new CTabPageES(templateId);
    page->SetViewOnly(viewOnlyPages_);
    if (GetParent() == nullptr || !page->CreatePage(GetParent())) {
        delete page;
        return -1;
    }
    return AddTab(title, tabId, page, TRUE);
}

int CTabComboCtrl::AddTab(const CString& title, uint32_t tabId, CTabPageES* page, BOOL owned) {
    if (page == nullptr) return -1;
    wxWindow* parent = GetParent();
    // A page without a window yet is created under the combo box's parent. This comes before
    // Append, so a failure leaves no item without a page.
    if (page->GetHandle() == nullptr && (parent == nullptr || !page->CreatePage(parent))) return -1;
    int index = Append(title);
    if (index < 0) return -1;
    entries_.push_back({page, owned});
    ids_.push_back(tabId);
    page->SetHolder(this);
    if (parent != nullptr && page->GetParent() != parent) page->Reparent(parent);
    PlacePage(index);
    OnTabAdded(index, tabId);
    // PlacePage leaves the page hidden, so the first one is shown explicitly. Later pages stay
    // hidden until they are selected.
    if (index == 0) page->Show();
    return index;
}

void CTabComboCtrl::PlacePage(int index) {
    wxWindow* page = GetTabPage(index);
    if (page == nullptr) return;
    GUI_ASSERT_QUIT(GetParent() != nullptr);
    ResizeTabPageCB(GetParent(), this, page, insertAfter_, pageOffset_);
    // Placing a page always hides it, so a caller that wants it visible must call Show afterwards,
    // as OnSelChange does.
    page->Hide();
}

BOOL CTabComboCtrl::DeleteTab(int index) {
    if (!IsTab(index)) return FALSE;
    OnTabDeleting(index, ids_[static_cast<size_t>(index)]);
    int count = GetTabCount();
    // The selection moves off the tab while its page still exists: to the next tab, or to the
    // previous one for the last. With 3 tabs, deleting 1 selects 2, and deleting 2 selects 1. A
    // sole tab has no neighbour to select.
    if (count > 1 && index == GetSelection()) SelectTab(index + 1 < count ? index + 1 : count - 2);
    TabDelete entry = entries_[static_cast<size_t>(index)];
    entries_.erase(entries_.begin() + index);
    ids_.erase(ids_.begin() + index);
    static_cast<CTabPageES*>(entry.page)->SetHolder(nullptr);
    // Read before Delete, which can change the selection. If tab 1 is removed while 2 is selected,
    // the same item is selected again as 1.
    int selection = GetSelection();
    Delete(static_cast<unsigned>(index));
    // The item after the removed one keeps its selection.
    if (selection > index) SetSelection(selection - 1);
    if (entry.owned) {
        entry.page->Destroy();
    } else {
        entry.page->Hide();
    }
    Refresh();
    return TRUE;
}

uint32_t CTabComboCtrl::GetTabID(int index) const {
    // An invalid index gives 0xFFFFFFFF, so a tab with that id could not be told from a missing
    // one.
    return IsTab(index) ? ids_[static_cast<size_t>(index)] : static_cast<uint32_t>(-1);
}

uint32_t CTabComboCtrl::SetTabID(int index, uint32_t tabId) {
    if (!IsTab(index)) return static_cast<uint32_t>(-1);
    uint32_t old = ids_[static_cast<size_t>(index)];
    ids_[static_cast<size_t>(index)] = tabId;
    return old;
}

BOOL CTabComboCtrl::SelectTab(int index) {
    if (!IsTab(index)) return FALSE;
    int current = GetSelection();
    if (index == current) return TRUE;
    // With nothing selected, current is -1 and GetTabPage gives null, so there is no page to hide.
    if (wxWindow* shown = GetTabPage(current)) shown->Hide();
    SetCurSel(index);
    return TRUE;
}

wxWindow* CTabComboCtrl::GetTabPage(int index) const {
    return IsTab(index) ? entries_[static_cast<size_t>(index)].page : nullptr;
}

int CTabComboCtrl::FindTab(uint32_t tabId) const {
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == tabId) return static_cast<int>(i);
    }
    return -1;
}

// Setting the selection in code raises no toolkit event, so the change is handled by a direct
// call.
void CTabComboCtrl::SetCurSel(int index) {
    SetSelection(index);
    OnSelChange();
}

void CTabComboCtrl::OnSelChange() {
    int index = GetSelection();
    if (!IsTab(index)) return;
    if (wxWindow* page = GetTabPage(index)) {
        // The page is placed anew at each selection, so it follows any change of the parent's
        // layout made while it was hidden.
        PlacePage(index);
        page->Show();
        for (int other = 0; other < GetTabCount(); ++other) {
            if (other != index && GetTabPage(other) != nullptr) GetTabPage(other)->Hide();
        }
    }
    OnTabSelected(index, ids_[static_cast<size_t>(index)]);
    if (notifyParent_ && GetParent() != nullptr) {
        // Each notice is an event of its own: its sender and id travel
        // with it.
        wxCommandEvent notice(EVT_TAB_COMBO_SELECTED, GetId());
        notice.SetEventObject(this);
        notice.SetInt(1);
        // The notice is queued, so the parent handles it after this method has returned, with the
        // new page already shown.
        wxPostEvent(GetParent(), notice);
    }
}
