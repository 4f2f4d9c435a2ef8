/*
 * Makes a hyperlink control that can size itself to its text and whose click starts xdg-open as a
 * child process. Both Create forms bind the click handler once the native control exists, and a
 * click passes the control's current address to GotoURL. GotoURL is static and reports a failed
 * start itself, so the click handler can ignore its result.
 */
#include "controls/hyper_link.h"

#include <sys/wait.h>
#include <wx/utils.h>

#include <string>
#include <thread>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "ui/waitable.h"

namespace {

constexpr long kLinkStyle = wxHL_CONTEXTMENU | wxNO_BORDER | wxHL_ALIGN_LEFT;

}  // namespace

CHyperLink::CHyperLink(wxWindow* parent, wxWindowID id, const CString& text, const CString& url,
                       const wxPoint& at) {
    Create(parent, id, text, url, at);
}

// The given size is kept here, but a later SetLabel replaces it with the best size of the new
// text.
bool CHyperLink::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                        long /*style*/) {
    // A link needs an address to be made; it is set by SetURL afterwards.
    if (!wxHyperlinkCtrl::Create(parent, id, " ", " ", at, size, kLinkStyle)) return false;
    Bind(wxEVT_HYPERLINK, &CHyperLink::OnClicked, this);
    return true;
}

bool CHyperLink::Create(wxWindow* parent, wxWindowID id, const CString& text, const CString& url,
                        const wxPoint& at) {
    if (!wxHyperlinkCtrl::Create(parent, id, text, url.empty() ? CString(" ") : url, at,
                                 wxDefaultSize, kLinkStyle)) {
        return false;
    }
    Bind(wxEVT_HYPERLINK, &CHyperLink::OnClicked, this);
    FitToText();
    return true;
}

void CHyperLink::SetLabel(const wxString& text) {
    wxHyperlinkCtrl::SetLabel(text);
    FitToText();
}

void CHyperLink::FitToText() {
    // wxWidgets caches the best size, so without this GetBestSize could still answer for the old
    // text.
    InvalidateBestSize();
    SetSize(GetBestSize());
}

// The event is not skipped: wxWidgets opens the address itself when a link event goes unhandled.
void CHyperLink::OnClicked(wxHyperlinkEvent& /*event*/) {
    GotoURL(GetURL(), SW_SHOWNORMAL);
}

long CHyperLink::GotoURL(const CString& url, int /*showCommand*/) {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CHyperLink::GotoURL");
    std::shared_ptr<ui::ChildProcess> opener =
        ui::ChildProcess::Spawn({"xdg-open", CStringToUTF8(url).c_str()});
    if (!opener) {
        wxBell();
        DisplayString(nullptr, CString::Format("Unable to open the address:\n%s", url), "Hyperlink",
                      MB_OK | MB_ICONEXCLAMATION);
        new_dbg_str(kConsoleTraceMask, "<-%s\n", "CHyperLink::GotoURL");
        return 0;
    }
    // The opener hands the address to the desktop and ends; it is reaped
    // aside so the operator's window never waits for it.
    std::thread([opener] { waitpid(opener->GetPid(), nullptr, 0); }).detach();
    // The waiting thread holds its own reference to the child, and the opener's exit status is
    // discarded.
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CHyperLink::GotoURL");
    return kHyperLinkOpened;
}
