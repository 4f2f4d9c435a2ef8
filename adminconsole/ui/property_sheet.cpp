/*
 * Builds a property sheet around a wxWidgets book control, whose page indexes run parallel to
 * pages_. CreateSheet makes the window, turns each added page into a child of the book, connects
 * the events and activates the starting page; DoModal does this and then waits for EndDialog to
 * set the result. A page change takes one of two routes: a switch made by the book itself arrives
 * through OnPageChanging and OnPageChanged, while SetActivePage calls the same page hooks
 * directly. On either route OnKillActive can refuse the move, and Activate runs once the new page
 * is selected.
 */
#include "ui/property_sheet.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <algorithm>

#include "ui/resources.h"
#include "ui/stacking.h"
#include "ui/window_thread.h"

namespace ui {

// Only the number is kept here; the template is looked up, and the panel's window made, in
// CreatePage.
PropertyPage::PropertyPage(int templateId) : TemplateHost(nullptr), templateId_(templateId) {}

// The id is copied from the template so that FindPageOfTemplate finds pages made either way.
PropertyPage::PropertyPage(const DialogTemplate& dialogTemplate)
    : TemplateHost(&dialogTemplate), templateId_(dialogTemplate.id) {}

PropertyPage::~PropertyPage() {
    // A page that goes first leaves its sheet, which would otherwise keep
    // showing a window that no longer exists.
    if (sheet_ != nullptr) sheet_->ForgetPage(this);
}

CString PropertyPage::GetTitle() const {
    // A page made from an id has no template until CreatePage has run, so its title is empty
    // before then; CreateSheet asks for the title only afterwards.
    const DialogTemplate* dialog = GetTemplate();
    return wxString::FromUTF8(dialog != nullptr && dialog->caption != nullptr ? dialog->caption
                                                                              : "");
}

bool PropertyPage::CreatePage(PropertySheet* sheet, wxWindow* book) {
    sheet_ = sheet;
    // Clearing the flag makes the next Activate run OnInitDialog against the newly made controls.
    initialised_ = false;
    if (GetTemplate() == nullptr) SetTemplate(FindDialogTemplate(templateId_));
    const DialogTemplate* dialog = GetTemplate();
    if (dialog == nullptr || !Create(book, wxID_ANY)) return false;
    // The template's size is in dialog units, which wxWidgets converts using the window's font, so
    // this has to follow Create.
    SetMinSize(ConvertDialogToPixels(wxSize(dialog->cx, dialog->cy)));
    BuildControls();
    return true;
}

void PropertyPage::Activate() {
    if (!initialised_) {
        // Set before the call, so that an Activate reached from inside OnInitDialog does not
        // initialise the page a second time.
        initialised_ = true;
        OnInitDialog();
    }
    OnSetActive();
}

BOOL PropertyPage::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL PropertyPage::OnSetActive() {
    return TRUE;
}

BOOL PropertyPage::OnKillActive() {
    // The result of saving the controls' data decides whether the page may be left: FALSE stops a
    // page switch, OK or Finish.
    return UpdateData(TRUE);
}

PropertySheet::PropertySheet(const CString& caption, wxWindow* parent, int selectPage)
    : caption_(caption), parent_(parent), startPage_(selectPage) {}

PropertySheet::~PropertySheet() {
    // Pages that outlive the sheet leave it whole, so that the book does not
    // delete them with its other children.
    removingPages_ = true;
    wxBookCtrlBase* book = GetBookCtrl();
    for (PropertyPage* page : pages_) {
        // A page destroyed later finds no sheet here and so does not call ForgetPage on an object
        // that is gone.
        page->sheet_ = nullptr;
        // Pages whose window was never made in this book have nothing to detach.
        if (book == nullptr || page->GetParent() != book) continue;
        int index = book->FindPage(page);
        if (index != wxNOT_FOUND) book->RemovePage(index);
        book->RemoveChild(page);
        page->SetParent(nullptr);
    }
}

void PropertySheet::AddPage(PropertyPage* page) {
    // The link is set before any window exists, so a page destroyed early still removes itself
    // from pages_. CreateSheet walks pages_ once, so pages have to be added before it runs.
    page->sheet_ = this;
    pages_.push_back(page);
}

void PropertySheet::ForgetPage(PropertyPage* page) {
    if (wxBookCtrlBase* book = GetBookCtrl()) {
        int index = book->FindPage(page);
        // The book selects another page as one goes (a sheet's pages go
        // one by one as it is destroyed): none is shown, or made, for that,
        // since what a page reads when it is first shown may have gone.
        removingPages_ = true;
        if (index != wxNOT_FOUND) book->RemovePage(index);
        removingPages_ = false;
    }
    // The page leaves both the book and this list, which keeps their indexes equal: when the first
    // of three pages goes, the second becomes 0 in each.
    std::erase(pages_, page);
}

PropertyPage* PropertySheet::GetPage(int index) const {
    // An index of -1, which the book reports when nothing is selected, gives null, so callers can
    // pass a selection without checking it.
    return index >= 0 && index < GetPageCount() ? pages_[index] : nullptr;
}

int PropertySheet::GetActiveIndex() const {
    wxBookCtrlBase* book = GetBookCtrl();
    return book != nullptr ? book->GetSelection() : startPage_;
}

PropertyPage* PropertySheet::GetActivePage() const {
    return GetPage(GetActiveIndex());
}

// Before the book exists this only records where CreateSheet will start. Choosing the page already
// shown succeeds without asking its OnKillActive.
BOOL PropertySheet::SetActivePage(int index) {
    wxBookCtrlBase* book = GetBookCtrl();
    if (GetPage(index) == nullptr) return FALSE;
    if (book == nullptr) {
        startPage_ = index;
        return TRUE;
    }
    if (index == book->GetSelection()) return TRUE;
    // ChangeSelection sends no events: the refusal is asked for here.
    if (PropertyPage* shown = GetActivePage(); shown != nullptr && !shown->OnKillActive()) {
        return FALSE;
    }
    book->ChangeSelection(index);
    // OnPageChanged does not run for this change either, so the page is activated directly.
    pages_[index]->Activate();
    return TRUE;
}

BOOL PropertySheet::CreateSheet() {
    if (GetBookCtrl() != nullptr) return TRUE;
    if (!Create(parent_, wxID_ANY, caption_, wxDefaultPosition, wxDefaultSize, createStyle_)) {
        return FALSE;
    }
    if (wizard_) {
        CreateWizardButtons();
    } else {
        CreateButtons(wxOK | wxCANCEL);
    }
    wxBookCtrlBase* book = GetBookCtrl();
    for (PropertyPage* page : pages_) {
        if (!page->CreatePage(this, book)) return FALSE;
        book->AddPage(page, page->GetTitle());
    }
    LayoutDialog();
    // Connected only after the pages are in, so that selection changes made while the book is
    // being filled do not reach the page hooks.
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &PropertySheet::OnPageChanging, this);
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &PropertySheet::OnPageChanged, this);
    if (!wizard_) {
        Bind(wxEVT_CHAR_HOOK, &PropertySheet::OnSheetKey, this);
        book->Bind(wxEVT_LEFT_DOWN, &PropertySheet::OnTabStripClick, this);
    }
    // These handlers do not skip the event, so wxDialog's own button handling does not close the
    // dialog, and a page that refuses in OnOK keeps it open.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto()) {
            OnCancel();
        } else {
            // A close that cannot be refused goes on to the default handling, without OnCancel.
            event.Skip();
        }
    });
    // A starting index outside the list falls back to the first page: 5 in a sheet of three pages
    // gives 0.
    int first = GetPage(startPage_) != nullptr ? startPage_ : 0;
    if (!pages_.empty()) {
        book->ChangeSelection(first);
        pages_[first]->Activate();
    }
    return TRUE;
}

int PropertySheet::DoModal() {
    ended_ = false;
    // Cleared so that a second run cannot return the previous answer.
    result_ = 0;
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return -1;
    if (!CreateSheet()) return -1;
    CentreOverOwner(*this);
    ShowModalInThread(*this);
    return result_;
}

void PropertySheet::EndDialog(int result) {
    ended_ = true;
    // Stored before the modal loop ends, because DoModal returns result_. A sheet that is not
    // modal is only hidden, and GetResult still gives the answer.
    result_ = result;
    if (IsModal()) {
        EndModal(result);
    } else if (GetHandle() != nullptr) {
        Hide();
    }
}

// Only the shown page is asked, since the others were asked when they were left. Pages never
// visited are passed over: their OnInitDialog has not run.
void PropertySheet::OnOK() {
    if (PropertyPage* shown = GetActivePage(); shown != nullptr && !shown->OnKillActive()) return;
    for (PropertyPage* page : pages_) {
        if (page->IsInitialised()) page->OnOK();
    }
    EndDialog(IDOK);
}

void PropertySheet::OnCancel() {
    for (PropertyPage* page : pages_) {
        if (page->IsInitialised()) page->OnCancel();
    }
    EndDialog(IDCANCEL);
}

// wxPropertySheetDialog calls this from its Create, so wizard mode has to be chosen before
// CreateSheet. wxSimplebook has no tabs.
wxBookCtrlBase* PropertySheet::CreateBookCtrl() {
    if (!wizard_) return wxPropertySheetDialog::CreateBookCtrl();
    return new wxSimplebook(this, wxID_ANY);
}

void PropertySheet::CreateWizardButtons() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    auto* back = new wxButton(this, ID_WIZBACK, "< &Back");
    auto* next = new wxButton(this, ID_WIZNEXT, "&Next >");
    auto* finish = new wxButton(this, ID_WIZFINISH, "&Finish");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    row->Add(back, 0, wxALL, 2);
    row->Add(next, 0, wxALL, 2);
    row->Add(finish, 0, wxALL, 2);
    row->AddSpacer(8);
    row->Add(cancel, 0, wxALL, 2);
    GetInnerSizer()->Add(row, 0, wxEXPAND | wxALL, 4);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { PressWizardBack(); }, ID_WIZBACK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { PressWizardNext(); }, ID_WIZNEXT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { PressWizardFinish(); }, ID_WIZFINISH);
    // Applies flags that were set before the buttons existed.
    SetWizardButtons(wizardButtons_);
}

// The flags are stored first, so a call made before the buttons exist is not lost. For example, 5
// (Back and Finish) enables Back, hides Next and shows Finish as the default button.
void PropertySheet::SetWizardButtons(unsigned flags) {
    wizardButtons_ = flags;
    auto* back = FindWindow(ID_WIZBACK);
    auto* next = FindWindow(ID_WIZNEXT);
    auto* finish = FindWindow(ID_WIZFINISH);
    if (back == nullptr || next == nullptr || finish == nullptr) return;
    bool finishing = (flags & PSWIZB_FINISH) != 0;
    back->Enable((flags & PSWIZB_BACK) != 0);
    next->Show(!finishing);
    next->Enable((flags & PSWIZB_NEXT) != 0);
    finish->Show(finishing);
    finish->Enable(finishing);
    // Enter presses the button that moves on.
    if (auto* button = dynamic_cast<wxButton*>(finishing ? finish : next)) button->SetDefault();
    // A sizer gives hidden buttons no room, so swapping Next and Finish needs a new layout.
    Layout();
}

int PropertySheet::FindPageOfTemplate(int templateId) const {
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i]->GetTemplateId() == templateId) return static_cast<int>(i);
    }
    return -1;
}

// With page 2 shown, answer 0 and step 1 lead to page 3. A step past either end, or a template id
// that no page has, gives no page and the wizard stays put. SetActivePage still asks OnKillActive,
// for Back as well as Next.
void PropertySheet::GoToWizardPage(int answer, int step) {
    if (answer == -1) return;
    int index = answer == 0 ? GetActiveIndex() + step : FindPageOfTemplate(answer);
    if (GetPage(index) != nullptr) SetActivePage(index);
}

void PropertySheet::PressWizardNext() {
    // The flag is tested here because code can call this without the button. OnWizardNext runs
    // before the page's OnKillActive, which comes later in SetActivePage.
    if ((wizardButtons_ & PSWIZB_NEXT) == 0) return;
    if (PropertyPage* shown = GetActivePage()) GoToWizardPage(shown->OnWizardNext(), 1);
}

void PropertySheet::PressWizardBack() {
    if ((wizardButtons_ & PSWIZB_BACK) == 0) return;
    if (PropertyPage* shown = GetActivePage()) GoToWizardPage(shown->OnWizardBack(), -1);
}

void PropertySheet::PressWizardFinish() {
    if ((wizardButtons_ & PSWIZB_FINISH) == 0) return;
    PropertyPage* shown = GetActivePage();
    // The page's own check comes first, then the saving of its data; either can keep the wizard
    // open. Ending this way does not run the pages' OnOK.
    if (shown != nullptr && (!shown->OnWizardFinish() || !shown->OnKillActive())) return;
    EndDialog(ID_WIZFINISH);
}

void PropertySheet::OnPageChanging(wxBookCtrlEvent& event) {
    if (removingPages_) return;
    PropertyPage* leaving = GetPage(event.GetOldSelection());
    if (leaving != nullptr && !leaving->OnKillActive()) event.Veto();
}

void PropertySheet::StepPage(int step, bool wrap) {
    const int count = GetPageCount();
    if (count < 2) return;
    int index = GetActiveIndex() + step;
    if (wrap) {
        // Adding count keeps the remainder from going negative: with three pages, stepping back
        // from 0 gives (-1 + 3) % 3 = 2, and forward from 2 gives 0.
        index = (index + count) % count;
    } else if (index < 0 || index >= count) {
        return;
    }
    if (SetActivePage(index)) {
        if (wxBookCtrlBase* book = GetBookCtrl()) book->SetFocus();
    }
}

void PropertySheet::OnSheetKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    int step = 0;
    if (modifiers == wxMOD_CONTROL && (key == WXK_PAGEDOWN || key == WXK_TAB)) step = 1;
    if ((modifiers == wxMOD_CONTROL && key == WXK_PAGEUP) ||
        (modifiers == (wxMOD_CONTROL | wxMOD_SHIFT) && key == WXK_TAB)) {
        step = -1;
    }
    if (step == 0) {
        // Keys not taken here must be passed on, or the controls would never receive them.
        event.Skip();
        return;
    }
    StepPage(step, true);
}

void PropertySheet::OnTabStripClick(wxMouseEvent& event) {
    // Lets the book handle the click too, whatever is decided below.
    event.Skip();
    wxBookCtrlBase* book = GetBookCtrl();
    if (book == nullptr || GetPageCount() < 2) return;
    const wxPoint at = event.GetPosition();
    wxWindow* page = book->GetCurrentPage();
    if (page == nullptr || at.y >= page->GetPosition().y) return;  // below the strip
    if (book->HitTest(at) != wxNOT_FOUND) return;                  // on a tab
    // The tabs the strip shows along the clicked row: when some are
    // scrolled out of it, its two ends hold the scroll arrows.
    std::vector<bool> seen(static_cast<size_t>(GetPageCount()), false);
    int firstX = -1;
    int lastX = -1;
    const int width = book->GetClientSize().x;
    for (int x = 0; x < width; x += 2) {
        int tab = book->HitTest(wxPoint(x, at.y));
        if (tab == wxNOT_FOUND || tab >= GetPageCount()) continue;
        seen[static_cast<size_t>(tab)] = true;
        if (firstX < 0) firstX = x;
        lastX = x;
    }
    // If every tab was seen, nothing is scrolled away and the click hit empty strip, not an arrow.
    if (firstX < 0 || std::find(seen.begin(), seen.end(), false) == seen.end()) return;
    int step = 0;
    if (at.x < firstX) step = -1;
    if (at.x > lastX) step = 1;
    if (step == 0) return;
    // The toolkit's own arrows may move the page themselves; only a click
    // they left without effect is taken here.
    const int before = book->GetSelection();
    wxWeakRef<PropertySheet> self(this);
    // Runs after the book has dealt with the click; the weak reference covers a sheet destroyed in
    // the meantime. Without wrapping, a click at either end does nothing.
    CallAfter([self, before, step] {
        if (self == nullptr) return;
        wxBookCtrlBase* shown = self->GetBookCtrl();
        if (shown != nullptr && shown->GetSelection() == before) self->StepPage(step, false);
    });
}

void PropertySheet::OnPageChanged(wxBookCtrlEvent& event) {
    if (removingPages_) return;
    // The book has already switched by now, so this only initialises the page if needed and tells
    // it that it is shown.
    if (PropertyPage* shown = GetPage(event.GetSelection())) shown->Activate();
}

bool PropertySheet::Show(bool show) {
    if (show) BeforeShowing(*this);
    return wxPropertySheetDialog::Show(show);
}

}  // namespace ui
