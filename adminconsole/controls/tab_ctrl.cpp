#include "controls/tab_ctrl.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <cstddef>

#define GUI_ASSERT_CAPTION "E8F8B750"
#include "shell/replicationutil.h"

namespace {

// A hidden window that strips never shown are made on as they go. The
// toolkit keeps an application running while any top-level window is left,
// shown or not: this one says it keeps nothing alive, so that closing the
// console's window still ends it, and the toolkit deletes it with the other
// top-level windows at the end.
class ParkingFrame : public wxFrame {
  public:
    ParkingFrame() : wxFrame(nullptr, wxID_ANY, "tab strips") {}
    bool ShouldPreventAppExit() const override { return false; }
};

wxWindow* ParkingWindow() {
    static wxWeakRef<wxFrame> parking;
    if (!parking) parking = new ParkingFrame;
    return parking.get();
}

}  // namespace

CTabCtrlES::CTabCtrlES() = default;

CTabCtrlES::~CTabCtrlES() {
    // The toolkit's notebook lets go of its widget's signals as it goes,
    // made or not: a strip whose page was never shown (a sheet closed
    // before its page was opened) is made on the parking window first, so
    // that it has a widget to let go of instead of a null one to complain
    // about.
    if (GetHandle() == nullptr && wxTheApp != nullptr && wxTheApp->IsGUI()) {
        if (wxWindow* parking = ParkingWindow()) wxNotebook::Create(parking, wxID_ANY);
    }
    // Pages the caller owns outlive the strip: they leave it whole, so that
    // the strip does not delete them with its other children.
    for (const TabDelete& entry : entries_) {
        auto* page = static_cast<CTabPageES*>(entry.page);
        page->SetHolder(nullptr);
        if (entry.owned) continue;
        int index = FindPage(page);
        if (index != wxNOT_FOUND) RemovePage(static_cast<size_t>(index));
        RemoveChild(page);
        page->SetParent(nullptr);
    }
}

void CTabCtrlES::ForgetPage(wxWindow* page) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].page != page) continue;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(i));
        int index = FindPage(page);
        if (index != wxNOT_FOUND) RemovePage(static_cast<size_t>(index));
        return;
    }
}

bool CTabCtrlES::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                        long style) {
    if (!wxNotebook::Create(parent, id, at, size, style)) return false;
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &CTabCtrlES::OnSelChanging, this);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CTabCtrlES::OnSelChange, this);
    return true;
}

int CTabCtrlES::AddTab(const CString& title, uint32_t tabId, CTabPageES* page) {
    return AddTab(title, tabId, page, FALSE);
}

int CTabCtrlES::AddTab(const CString& title, uint32_t tabId, int templateId) {
    auto* page = new CTabPageES(templateId);
    if (!page->CreatePage(this)) {
        delete page;
        return -1;
    }
    return AddTab(title, tabId, page, TRUE);
}

int CTabCtrlES::AddTab(const CString& title, uint32_t tabId, CTabPageES* page, BOOL owned) {
    if (page == nullptr) return -1;
    if (page->GetHandle() == nullptr && !page->CreatePage(this)) return -1;
    if (page->GetParent() != this) page->Reparent(this);
    int index = GetTabCount();
    // The strip shows and hides its pages itself; GTK never selects a page
    // that is hidden.
    page->Show();
    // Added without selecting: the first tab is shown by the strip itself.
    if (!InsertPage(static_cast<size_t>(index), page, title, false)) return -1;
    entries_.push_back({page, owned});
    ids_.push_back(tabId);
    page->SetHolder(this);
    OnTabAdded(index, tabId);
    return index;
}

BOOL CTabCtrlES::DeleteTab(int index) {
    if (!IsTab(index)) return FALSE;
    OnTabDeleting(index, ids_[static_cast<size_t>(index)]);
    int count = GetTabCount();
    if (count > 1 && index == GetSelection()) {
        ChangeSelection(static_cast<size_t>(index + 1 < count ? index + 1 : count - 2));
    }
    TabDelete entry = entries_[static_cast<size_t>(index)];
    entries_.erase(entries_.begin() + index);
    ids_.erase(ids_.begin() + index);
    static_cast<CTabPageES*>(entry.page)->SetHolder(nullptr);
    if (entry.owned) {
        DeletePage(static_cast<size_t>(index));
    } else {
        // The caller's page: off the strip, out of sight, still the caller's.
        RemovePage(static_cast<size_t>(index));
        entry.page->Hide();
    }
    Refresh();
    return TRUE;
}

BOOL CTabCtrlES::GetTabText(int index, CString& text) const {
    if (!IsTab(index)) return FALSE;
    text = GetPageText(static_cast<size_t>(index)).Left(1023);
    return TRUE;
}

BOOL CTabCtrlES::SetTabText(int index, const CString& text) {
    if (!IsTab(index) || !SetPageText(static_cast<size_t>(index), text)) return FALSE;
    Refresh();
    return TRUE;
}

uint32_t CTabCtrlES::GetTabID(int index) const {
    return IsTab(index) ? ids_[static_cast<size_t>(index)] : static_cast<uint32_t>(-1);
}

uint32_t CTabCtrlES::SetTabID(int index, uint32_t tabId) {
    if (!IsTab(index)) return static_cast<uint32_t>(-1);
    uint32_t old = ids_[static_cast<size_t>(index)];
    ids_[static_cast<size_t>(index)] = tabId;
    return old;
}

BOOL CTabCtrlES::SelectTab(int index) {
    if (!IsTab(index)) return FALSE;
    if (index == GetSelection()) return TRUE;
    // Chosen by the program: no page is asked, as the user's change would.
    ChangeSelection(static_cast<size_t>(index));
    return TRUE;
}

int CTabCtrlES::SetSelection(size_t page) {
    int old = GetSelection();
    if (page >= GetPageCount() || static_cast<int>(page) == old) {
        return wxNotebook::SetSelection(page);
    }
    wxBookCtrlEvent changing(wxEVT_NOTEBOOK_PAGE_CHANGING, GetId(), static_cast<int>(page), old);
    changing.SetEventObject(this);
    if (GetEventHandler()->ProcessEvent(changing) && !changing.IsAllowed()) return old;
    ChangeSelection(page);
    wxBookCtrlEvent changed(wxEVT_NOTEBOOK_PAGE_CHANGED, GetId(), static_cast<int>(page), old);
    changed.SetEventObject(this);
    GetEventHandler()->ProcessEvent(changed);
    return old;
}

wxWindow* CTabCtrlES::GetTabPage(int index) const {
    return IsTab(index) ? entries_[static_cast<size_t>(index)].page : nullptr;
}

int CTabCtrlES::FindTab(uint32_t tabId) const {
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == tabId) return static_cast<int>(i);
    }
    return -1;
}

void CTabCtrlES::OnTabSelecting(int index, uint32_t) {
    if (wxWindow* page = GetTabPage(index)) page->SetFocus();
}

int CTabCtrlES::GetTabItemHeight() const {
    // Where the pages start below the strip's top; before any page is
    // placed, a line of text and its margins.
    int height = GetPageCount() > 0 ? GetPage(0)->GetPosition().y : 0;
    return height > 0 ? height : GetCharHeight() + 8;
}

bool CTabCtrlES::HasVerticalTabs() const {
    return (GetWindowStyleFlag() & (wxNB_LEFT | wxNB_RIGHT)) != 0;
}

void CTabCtrlES::OnSelChanging(wxBookCtrlEvent& event) {
    if (event.GetEventObject() != this) {
        event.Skip();
        return;
    }
    int current = event.GetOldSelection();
    if (!IsTab(current)) return;
    OnTabSelecting(current, ids_[static_cast<size_t>(current)]);
    auto* page = dynamic_cast<CTabPageES*>(GetTabPage(current));
    if (page != nullptr && !page->ValidatePage()) event.Veto();
}

void CTabCtrlES::OnSelChange(wxBookCtrlEvent& event) {
    if (event.GetEventObject() != this) {
        event.Skip();
        return;
    }
    int index = event.GetSelection();
    if (!IsTab(index)) return;
    OnTabSelected(index, ids_[static_cast<size_t>(index)]);
}
