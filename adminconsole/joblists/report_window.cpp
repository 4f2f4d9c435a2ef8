#include "joblists/report_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "baselib.h"
#include "core/shell/edition_words.h"
#include "ui/window_thread.h"

namespace {

// More than this is not shown: the window says where the report was cut.
constexpr std::streamsize kLargestShown = 32 * 1024 * 1024;

// The file's text: UTF-8, else Latin-1 (a report may carry names in any
// encoding), with line ends made one character.
bool ReadReport(const CString& path, CString* contents, bool* cut) {
    std::ifstream file(path.utf8_string(), std::ios::binary);
    if (!file) {
        if (errno == 0) errno = ENOENT;
        return false;
    }
    std::string bytes;
    bytes.resize(static_cast<size_t>(kLargestShown) + 1);
    file.read(bytes.data(), kLargestShown + 1);
    if (file.bad()) {
        errno = EIO;
        return false;
    }
    bytes.resize(static_cast<size_t>(file.gcount()));
    *cut = bytes.size() > static_cast<size_t>(kLargestShown);
    if (*cut) bytes.resize(static_cast<size_t>(kLargestShown));
    CString text = CString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty()) text = CString(bytes.data(), wxConvISO8859_1, bytes.size());
    text.Replace("\r\n", "\n");
    *contents = text;
    return true;
}

// Ends with its window.
class ReportWindowHandle final : public ui::Waitable {
  public:
    explicit ReportWindowHandle(CReportWindow* window) : window_(window) {}
    ~ReportWindowHandle() override { EndByForce(); }
    Kind GetKind() const override { return Kind::kOther; }
    State GetState() override {
        return window_ && !window_->IsBeingDeleted() ? State::kActive : State::kEnded;
    }
    bool EndByForce() override {
        if (window_ && !window_->IsBeingDeleted()) window_->Destroy();
        window_ = nullptr;
        return true;
    }
    CReportWindow* Window() const {
        return window_ && !window_->IsBeingDeleted() ? window_.get() : nullptr;
    }

  private:
    wxWeakRef<CReportWindow> window_;
};

}  // namespace

CReportWindow* CReportWindow::Open(const CString& localFile, const CString& title, wxWindow* near) {
    CString contents;
    bool cut = false;
    if (!ReadReport(localFile, &contents, &cut)) return nullptr;
    auto* window = new CReportWindow(near, title, contents);
    if (cut) {
        window->status_->SetLabel(
            CString::Format("Only the first %lld MB of the report are shown.",
                            static_cast<long long>(kLargestShown / (1024 * 1024))));
    }
    window->Show();
    window->Raise();
    window->text_->SetFocus();
    return window;
}

CReportWindow::CReportWindow(wxWindow* near, const CString& title, const CString& contents)
    : wxFrame(nullptr, wxID_ANY, title) {
    auto* panel = new wxPanel(this);
    text_ =
        new wxTextCtrl(panel, IDC_REPORT_TEXT, contents, wxDefaultPosition, wxDefaultSize,
                       wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL | wxTE_NOHIDESEL);
    text_->SetFont(
        wxFont(wxFontInfo(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize())
                   .Family(wxFONTFAMILY_TELETYPE)));
    text_->SetInsertionPoint(0);

    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    bar->Add(new wxStaticText(panel, wxID_ANY, "Fi&nd:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    find_ = new wxTextCtrl(panel, IDC_REPORT_FIND, wxEmptyString, wxDefaultPosition,
                           wxSize(panel->FromDIP(220), -1), wxTE_PROCESS_ENTER);
    bar->Add(find_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    auto* next = new wxButton(panel, IDC_REPORT_FIND_NEXT, "Find &Next");
    auto* previous = new wxButton(panel, IDC_REPORT_FIND_PREVIOUS, "Find &Previous");
    bar->Add(next, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    bar->Add(previous, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    matchCase_ = new wxCheckBox(panel, IDC_REPORT_MATCH_CASE, "Match &case");
    bar->Add(matchCase_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    status_ = new wxStaticText(panel, IDC_REPORT_FIND_STATUS, wxEmptyString);
    bar->Add(status_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    auto* close = new wxButton(panel, wxID_CLOSE, "&Close");
    bar->Add(close, 0, wxALIGN_CENTER_VERTICAL);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(text_, 1, wxEXPAND | wxALL, 6);
    all->Add(bar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    panel->SetSizer(all);

    next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindFromBar(true); });
    previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindFromBar(false); });
    find_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { FindFromBar(true); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    Bind(wxEVT_CHAR_HOOK, &CReportWindow::OnKey, this);

    // Over the window that asked, as large as the screen allows.
    wxSize size = FromDIP(wxSize(820, 600));
    int screen = wxDisplay::GetFromWindow(near != nullptr ? near : this);
    wxRect area = wxDisplay(screen != wxNOT_FOUND ? screen : 0).GetClientArea();
    size.DecTo(wxSize(area.width * 9 / 10, area.height * 9 / 10));
    SetSize(size);
    // The text takes its size now rather than at the window's first size
    // event: the report's lines would otherwise give it scroll bars in the
    // few pixels it was made with, which the toolkit refuses.
    Layout();
    panel->Layout();
    if (near != nullptr) {
        wxRect over = near->GetScreenRect();
        wxPoint at(over.x + (over.width - size.x) / 2, over.y + (over.height - size.y) / 2);
        at.x = std::max(area.x, std::min(at.x, area.GetRight() - size.x));
        at.y = std::max(area.y, std::min(at.y, area.GetBottom() - size.y));
        Move(at);
    } else {
        Centre();
    }
}

void CReportWindow::OnKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == 'F' && event.GetModifiers() == wxMOD_CONTROL) {
        find_->SetFocus();
        find_->SelectAll();
    } else if (key == WXK_F3 && (event.GetModifiers() & ~wxMOD_SHIFT) == 0) {
        FindFromBar(!event.ShiftDown());
    } else if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
        Close();
    } else {
        event.Skip();
    }
}

void CReportWindow::FindFromBar(bool forward) {
    if (find_->GetValue().empty()) {
        find_->SetFocus();
        return;
    }
    Find(find_->GetValue(), forward);
}

void CReportWindow::SetFindText(const CString& text) {
    find_->ChangeValue(text);
}

void CReportWindow::SetMatchCase(bool on) {
    matchCase_->SetValue(on);
}

CString CReportWindow::StatusText() const {
    return status_->GetLabel();
}

bool CReportWindow::Find(const CString& text, bool forward) {
    if (text.empty()) return false;
    const bool exact = matchCase_->GetValue();
    const CString all = exact ? text_->GetValue() : text_->GetValue().Lower();
    const CString wanted = exact ? text : text.Lower();
    long from = 0;
    long to = 0;
    text_->GetSelection(&from, &to);
    size_t found = CString::npos;
    if (forward) {
        const size_t start = from != to ? static_cast<size_t>(from) + 1 : static_cast<size_t>(to);
        found = all.find(wanted, std::min(start, all.length()));
        if (found == CString::npos) found = all.find(wanted);
    } else {
        if (from > 0) found = all.rfind(wanted, static_cast<size_t>(from) - 1);
        if (found == CString::npos) found = all.rfind(wanted);
    }
    if (found == CString::npos) {
        status_->SetLabel(CString::Format("\"%s\" was not found.", text));
        wxBell();
        return false;
    }
    status_->SetLabel(wxEmptyString);
    const long start = static_cast<long>(found);
    const long end = start + static_cast<long>(wanted.length());
    text_->SetSelection(start, end);
    text_->ShowPosition(start);
    return true;
}

std::shared_ptr<ui::Waitable> ShowReportInWindow(const CString& localFile, const CString& title,
                                                 const ui::WindowRef& near) {
    wxWindow* over = nullptr;
    if (auto* window = dynamic_cast<wxWindow*>(near.Get())) over = wxGetTopLevelParent(window);
    if (over == nullptr || !over->IsShown()) over = nullptr;
    CReportWindow* window = CReportWindow::Open(localFile, title, over);
    if (window == nullptr) return nullptr;
    // Not the asking window's thread's: the report lives on when that closes.
    ui::GiveToApplication(window);
    new_dbg_str(kConsoleTraceMask, "ShowReportInWindow:: [%s] shown\n",
                localFile.utf8_str().data());
    return std::make_shared<ReportWindowHandle>(window);
}

CReportWindow* ReportWindowOf(const std::shared_ptr<ui::Waitable>& handle) {
    auto* shown = dynamic_cast<ReportWindowHandle*>(handle.get());
    return shown != nullptr ? shown->Window() : nullptr;
}
