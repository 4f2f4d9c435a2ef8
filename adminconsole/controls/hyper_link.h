// A hyperlink label: shows its text as a link, sized to the text, and opens
// its address with the desktop's opener (xdg-open), started by argument
// vector so that nothing in the address is ever read by a shell.
#pragma once

#include <wx/hyperlink.h>

#include "core/controls/window_placement.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// What GotoURL answers when the opener started; anything up to 32 is a
// failure.
inline constexpr long kHyperLinkOpened = 33;

class ADMINCONSOLE_API CHyperLink : public wxHyperlinkCtrl {
  public:
    CHyperLink() = default;
    CHyperLink(wxWindow* parent, wxWindowID id, const CString& text, const CString& url = CString(),
               const wxPoint& at = wxDefaultPosition);
    // The forms a dialog's data exchange and its callers make it in.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const CString& text, const CString& url,
                const wxPoint& at = wxDefaultPosition);

    void SetURL(const CString& url) { wxHyperlinkCtrl::SetURL(url); }
    CString GetURL() const { return wxHyperlinkCtrl::GetURL(); }
    // The text, and the size follows it.
    void SetLabel(const wxString& text) override;

    // Opens the address: kHyperLinkOpened when the opener started; else 0,
    // after a beep and a box that names the address.
    // The show command is kept for the callers; the desktop decides.
    static long GotoURL(const CString& url, int showCommand = SW_SHOWNORMAL);

  private:
    void OnClicked(wxHyperlinkEvent& event);
    void FitToText();
};
