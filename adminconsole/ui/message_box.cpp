#include "ui/message_box.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdio>

#include "core/shell/stringu.h"
#include "ui/stacking.h"
#include "ui/testing/modal_hook.h"
#include "ui/threads.h"
#include "ui/window_thread.h"

namespace ui {

namespace {

const char* ButtonLabel(int code) {
    switch (code) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDABORT:
            return "&Abort";
        case IDRETRY:
            return "&Retry";
        case IDIGNORE:
            return "&Ignore";
        case IDYES:
            return "&Yes";
        case IDNO:
            return "&No";
        case IDTRYAGAIN:
            return "&Try Again";
        case IDCONTINUE:
            return "&Continue";
        default:
            return "";
    }
}

// What Escape and the close box answer: Cancel, else No; OK in an OK box;
// 0 when the box cannot be left so.
int EscapeAnswer(const std::vector<int>& buttons) {
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end()) return IDCANCEL;
    if (std::find(buttons.begin(), buttons.end(), IDNO) != buttons.end()) return IDNO;
    if (buttons.size() == 1 && buttons.front() == IDOK) return IDOK;
    return 0;
}

int DefaultAnswer(const std::vector<int>& buttons, unsigned type) {
    size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

wxArtID IconOf(unsigned type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return wxART_ERROR;
        case MB_ICONQUESTION:
            return wxART_QUESTION;
        case MB_ICONEXCLAMATION:
            return wxART_WARNING;
        case MB_ICONASTERISK:
            return wxART_INFORMATION;
        default:
            return wxArtID();
    }
}

class MessageDialog : public wxDialog {
  public:
    MessageDialog(wxWindow* parent, const CString& text, const CString& caption, unsigned type)
        // A box without a parent is told the window it belongs to as it is
        // run: the toolkit would otherwise put it over whichever window is
        // active then.
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | (parent == nullptr ? wxDIALOG_NO_PARENT : 0)),
          buttons_(MessageBoxButtons(type)),
          escape_(EscapeAnswer(buttons_)) {
        auto* body = new wxBoxSizer(wxHORIZONTAL);
        if (wxArtID icon = IconOf(type); !icon.empty()) {
            body->Add(new wxStaticBitmap(this, wxID_ANY,
                                         wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)),
                      0, wxALL, 10);
        }
        auto* label = new wxStaticText(this, wxID_ANY, text);
        label->Wrap(ConvertDialogToPixels(wxSize(240, 0)).x);
        body->Add(label, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);

        auto* row = new wxBoxSizer(wxHORIZONTAL);
        int preferred = DefaultAnswer(buttons_, type);
        for (int code : buttons_) {
            auto* button = new wxButton(this, code, ButtonLabel(code));
            button->Bind(wxEVT_BUTTON, [this, code](wxCommandEvent&) { End(code); });
            row->Add(button, 0, wxALL, 4);
            if (code == preferred) {
                button->SetDefault();
                button->SetFocus();
            }
        }
        auto* all = new wxBoxSizer(wxVERTICAL);
        all->Add(body, 1, wxEXPAND);
        all->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 6);
        SetSizerAndFit(all);
        CentreOverOwner(*this);

        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_ESCAPE) {
                if (escape_ != 0) End(escape_);
                return;
            }
            event.Skip();
        });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            if (escape_ != 0 || !event.CanVeto()) {
                End(escape_ != 0 ? escape_ : buttons_.front());
            } else {
                event.Veto();
            }
        });
    }

  private:
    // Modal to the whole console, or to its window thread (shown, with the
    // answer kept as the return code).
    void End(int code) {
        if (IsModal()) {
            EndModal(code);
        } else {
            SetReturnCode(code);
            Hide();
        }
    }

    std::vector<int> buttons_;
    int escape_;
};

}  // namespace

std::vector<int> MessageBoxButtons(unsigned type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE:
            return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        default:
            return {IDOK};
    }
}

int MessageBox(wxWindow* parent, const CString& text, const CString& caption, unsigned type) {
    std::vector<int> buttons = MessageBoxButtons(type);
    int preferred = DefaultAnswer(buttons, type);
    if (ModalHook* hook = ModalHook::Active()) {
        return hook->AnswerMessageBox(text, caption, type, preferred);
    }
    if (wxTheApp == nullptr || !wxTheApp->IsGUI() || !IsMainThread()) {
        // A process without a display (a tool, a service) still learns what
        // went wrong; nobody can press a button, so the default one stands.
        // Windows belong to the GUI thread: another thread's box goes the
        // same way until it can be handed to that thread.
        std::fprintf(stderr, "%s: %s\n", CStringToUTF8(caption).c_str(),
                     CStringToUTF8(text).c_str());
        return preferred;
    }
    // Above the window that asked, and modal to its thread only, as the
    // console's dialogs are. Without a window of the caller's, the box goes
    // over the window it is opened from, which is not made its parent: that
    // window may go while the box is up, and would take the box with it.
    if (parent != nullptr && (parent->IsBeingDeleted() || wxGetTopLevelParent(parent) == nullptr ||
                              wxGetTopLevelParent(parent)->IsBeingDeleted())) {
        parent = nullptr;
    }
    MessageDialog box(parent, text, caption, type);
    return ShowModalInThread(box);
}

}  // namespace ui
