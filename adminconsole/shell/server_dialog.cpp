/*
 * Shows the connection dialog and the prompt about saving passwords, and registers their
 * templates. The dialog's members hold its values: UpdateData(FALSE) writes them to the controls
 * and TakeTexts reads the controls back after a change. While m_initialized is 0, TakeTexts does
 * nothing, so the code can fill controls without its own change events overwriting the members.
 * Values come from the opener, from the list of remembered centers or from the saved default
 * connection, and the save flags decide whether CSaveMessage asks before a password is stored.
 * Host mode and remote-browser mode use the same template with other words and fewer items.
 */
#include "shell/server_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbmp.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "controls/resource_loader.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/controller_list.h"
#include "shell/ddx.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "shell/window_layout.h"
#include "shell/window_text.h"
#include "ui/resources.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

// The title of the message boxes; the window's own title comes from its template.
constexpr const char* kCaption = "Connection Dialog";
constexpr int kHelpContext = 5;
constexpr int kHostIconId = 128;

// clang-format off
constexpr ControlSpec kServerControls[] = {
    {IDC_CENTER_LABEL, ControlKind::Static, "Ce&nter:", false, 0, {7, 9, 40, 8}},
    {IDC_CENTER, ControlKind::ComboBox, "", true, 1, {50, 7, 120, 80}},
    {IDC_USER_LABEL, ControlKind::Static, "&User:", false, 2, {7, 25, 40, 8}},
    {IDC_USER, ControlKind::Edit, "", true, 3, {50, 23, 120, 12}},
    {IDC_PASSWORD_LABEL, ControlKind::Static, "&Password:", false, 4, {7, 41, 40, 8}},
    {IDC_PASSWORD, ControlKind::PasswordEdit, "", true, 5, {50, 39, 120, 12}},
    {IDC_DOMAIN_LABEL, ControlKind::Static, "Do&main:", false, 6, {7, 57, 40, 8}},
    {IDC_DOMAIN, ControlKind::Edit, "", true, 7, {50, 55, 120, 12}},
    {IDC_OPTIONS, ControlKind::PushButton, "&Options >>", true, 8, {7, 73, 60, 14}},
    {IDC_OPTIONS_GROUP, ControlKind::GroupBox, "Options", true, 9, {7, 91, 216, 64}},
    {IDC_USE_SSL, ControlKind::CheckBox, "Use SS&L", false, 10, {14, 104, 90, 10}},
    {IDC_USE_ALTERNATE_PORT, ControlKind::CheckBox, "Use Alternate &Port:", false, 11, {14, 118, 90, 10}},
    {IDC_PORT, ControlKind::NumberEdit, "", false, 12, {106, 117, 40, 12}},
    {IDC_SERVER_SETTINGS, ControlKind::PushButton, "Se&ttings...", false, 13, {14, 135, 60, 14}},
    {IDC_OFFLINE, ControlKind::PushButton, "O&ffline", false, 14, {80, 135, 60, 14}},
    {IDC_SERVER_SAVE, ControlKind::PushButton, "&Save", false, 15, {156, 101, 60, 14}},
    {IDC_SERVER_REMOVE, ControlKind::PushButton, "&Remove", false, 16, {156, 118, 60, 14}},
    {IDC_SERVER_DEFAULT, ControlKind::PushButton, "Set &Default", false, 17, {156, 135, 60, 14}},
    {IDOK, ControlKind::DefPushButton, "&Connect", true, 18, {61, 162, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Ca&ncel", true, 19, {117, 162, 50, 14}},
    {IDC_HELP_BUTTON, ControlKind::PushButton, "&Help", true, 20, {173, 162, 50, 14}},
};

// One template serves every mode of the prompt: OnInitDialog hides the items a mode does not use
// and closes the gaps they leave.
constexpr ControlSpec kSaveMessageControls[] = {
    {IDC_SAVE_ICON, ControlKind::Static, "", false, 0, {10, 10, 20, 20}},
    {IDC_SAVE_WARNING, ControlKind::Static,
     "Warning!\n   Saving your password may constitute a security risk.", false, 1, {38, 6, 178, 24}},
    {IDC_SAVE_FRAME, ControlKind::EtchedLine, "", false, 2, {7, 34, 209, 1}},
    {IDC_SAVE_QUESTION, ControlKind::Static, "Save with password?", false, 3, {38, 39, 178, 8}},
    {IDC_SAVING_GROUP, ControlKind::GroupBox, "Password Saving", false, 4, {7, 50, 209, 56}},
    {IDC_CHOICE_CONFIRM, ControlKind::AutoRadioButton, "&Always &confirm before saving a password", true, 5, {14, 62, 196, 10}},
    {IDC_CHOICE_ALWAYS, ControlKind::AutoRadioButton, "&Always save with password (do not ask again)", false, 6, {14, 76, 196, 10}},
    {IDC_CHOICE_NEVER, ControlKind::AutoRadioButton, "&Never save password (do not ask again)", false, 7, {14, 90, 196, 10}},
    {IDC_AUTO_SAVE, ControlKind::CheckBox, "Automatically &save settings on successful connection", true, 8, {7, 112, 209, 10}},
    {IDOK, ControlKind::DefPushButton, "&Yes", true, 9, {56, 130, 50, 14}},
    {IDNOSAVE, ControlKind::PushButton, "&No", true, 10, {111, 130, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 11, {166, 130, 50, 14}},
};

constexpr ControlSpec kConnectionErrorControls[] = {
    {IDC_CONNECTION_ERROR_TEXT, ControlKind::Static, "", false, 0, {7, 7, 246, 64}},
    {IDOK, ControlKind::DefPushButton, "&Connect...", true, 1, {93, 78, 50, 14}},
    {kErrorRestart, ControlKind::PushButton, "&Restart", true, 2, {148, 78, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Cancel", true, 3, {203, 78, 50, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_SERVER_DIALOG, "Connect J-5 Center", 230, 183, kServerControls},
    {IDD_SAVE_MESSAGE, "Confirmation of Password Saving", 223, 151, kSaveMessageControls},
    {IDD_CONNECTION_ERROR, "Connection Error", 260, 99, kConnectionErrorControls},
};

constexpr ui::ResourceTable kConnectionTable{.dialogs = kDialogs};

// Ties the templates to the life of this module: they are registered while static data is set up
// and taken out when it is destroyed. The tables are constexpr, so they are ready before the
// constructor runs.
struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kConnectionTable); }
    ~Registration() { ui::Resources::Unregister(ui::ModuleOf(this)); }
};
Registration g_registration;

void ShowItem(ui::TemplateHost& host, std::initializer_list<int> ids, bool show) {
    for (int id : ids) {
        if (wxWindow* window = host.GetDlgItem(id)) window->Show(show);
    }
}

// Closes the rows of a dialog that only hidden items take: the shown items
// below each such run move up, keeping the space that was under the run,
// and the dialog loses that height, so it fits what it shows.
void CloseHiddenRows(wxWindow& dialog) {
    // Rows from `top` up to, but not including, `bottom`. wxRect's GetBottom is the last row
    // inside the rectangle, which is why 1 is added to it.
    struct Span {
        int top;
        int bottom;
    };
    std::vector<wxWindow*> shown;
    std::vector<Span> hidden;
    for (wxWindow* child : dialog.GetChildren()) {
        // A top-level child, such as another dialog, is placed on the screen and not in this
        // window's rows.
        if (child->IsTopLevel()) continue;
        const wxRect rect = child->GetRect();
        if (child->IsShown()) {
            shown.push_back(child);
        } else {
            hidden.push_back({rect.GetTop(), rect.GetBottom() + 1});
        }
    }
    std::sort(hidden.begin(), hidden.end(),
              [](const Span& a, const Span& b) { return a.top < b.top; });
    // Runs of hidden rows, from the bottom up (a move keeps the runs above
    // where they are).
    std::vector<Span> runs;
    // Joins spans that overlap or touch: 10-20, 18-30 and 40-50 become the runs 10-30 and 40-50.
    // The sort by top makes it enough to compare with the last run.
    for (const Span& span : hidden) {
        if (!runs.empty() && span.top <= runs.back().bottom) {
            runs.back().bottom = std::max(runs.back().bottom, span.bottom);
        } else {
            runs.push_back(span);
        }
    }
    wxSize client = dialog.GetClientSize();
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        int above = 0;                   // the lowest shown bottom above the run
        int below = client.GetHeight();  // the highest shown top below it
        bool beside = false;             // a shown item takes part of the run's rows
        for (wxWindow* item : shown) {
            const wxRect rect = item->GetRect();
            const int top = rect.GetTop();
            const int bottom = rect.GetBottom() + 1;
            if (bottom <= run->top) {
                above = std::max(above, bottom);
            } else if (top >= run->bottom) {
                below = std::min(below, top);
            } else {
                // One shown item that reaches into the rows is enough to keep the whole run open.
                beside = true;
            }
        }
        // Rows under every shown item are not the dialog's (a dialog laid
        // out before keeps its hidden items where they were).
        if (beside || below >= client.GetHeight() || run->bottom > client.GetHeight()) continue;
        // The shown items below take the run's place, as far under the
        // items above as they were under the run.
        const int shift = below - (above + std::max(0, below - run->bottom));
        // With shown items ending at 40, a run of 50-106 and the next shown item at 112, the gap
        // of 6 under the run is kept: the item goes to 46 and the shift is 66. Without a gain
        // there is nothing to move.
        if (shift <= 0) continue;
        for (wxWindow* item : shown) {
            if (item->GetRect().GetTop() >= run->bottom)
                item->Move(item->GetPosition().x, item->GetPosition().y - shift);
        }
        // The next run up is measured against the reduced height, so the shifts add up.
        client.SetHeight(client.GetHeight() - shift);
    }
    dialog.SetClientSize(client);
}

void SetItemText(ui::TemplateHost& host, int id, const CString& text) {
    if (wxWindow* window = host.GetDlgItem(id)) window->SetLabel(text);
}

// A label's words changed with its mnemonic letter kept where the new text
// has it ("Ce&nter:" reads "Co&ntroller:", "Host:").
void ReplaceLabelWords(wxWindow* label, const std::function<CString(const CString&)>& change) {
    if (label == nullptr) return;
    CString marked = label->GetLabel();
    int amp = marked.Find('&');
    CString plain = marked;
    // The mark can stand inside the word to be replaced: "Ce&nter:" does not contain "Center"
    // until it is taken out.
    plain.Replace("&", "");
    CString changed = change(plain);
    // Returns before the label is set, so an unaffected label keeps its mark where it was.
    if (changed == plain) return;
    if (amp != wxNOT_FOUND && amp + 1 < static_cast<int>(marked.length())) {
        wxUniChar letter = marked[amp + 1];
        // The first place of the letter is taken, in either case. "Ce&nter:" changed to "Edge:"
        // has no "n" left and gets no mnemonic.
        int at = changed.Lower().Find(CString(letter).Lower());
        if (at != wxNOT_FOUND) changed.insert(at, "&");
    }
    label->SetLabel(changed);
}

CString CenterWord() {
    return ReplaceTextJ5ToQMT("Center");
}

bool PortInRange(int port) {
    return port >= 1 && port <= 65535;
}

}  // namespace

// Adds the sorting style to whatever the creator asks for. An appended item can therefore land
// anywhere, and its index has to be taken from what Append returns.
bool CSortedComboBox::Create(wxWindow* parent, wxWindowID id, const wxString& value,
                             const wxPoint& pos, const wxSize& size, int n,
                             const wxString choices[], long style) {
    return wxComboBox::Create(parent, id, value, pos, size, n, choices, style | wxCB_SORT);
}

// Selects the first item that begins with the text, without regard to case: "lab" also selects
// "Lab2" when no earlier item fits. A caller that needs the exact name has to compare it
// afterwards, as OnInitDialog does.
int CSortedComboBox::SelectString(const CString& text) {
    for (unsigned i = 0; i < GetCount(); ++i) {
        if (GetString(i).Lower().StartsWith(text.Lower())) {
            SetSelection(static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Only 1 and 2 are told apart; 0 and anything else mean asking each time. Choice 2 with the box
// checked gives kSaveNever | kSaveAutomatic.
int SaveFlagsFromChoice(int choice, int autoSave) {
    int flags = choice == 1 ? kSaveAlways : choice == 2 ? kSaveNever : kSaveConfirm;
    return flags | (autoSave ? kSaveAutomatic : 0);
}

CServerDialog::CServerDialog(wxWindow* parent)
    : ui::Dialog(IDD_SERVER_DIALOG, parent), m_port(CCommunication::DefaultPort()) {
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelchangeCenter(); }, IDC_CENTER);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnEditchangeCenter(); }, IDC_CENTER);
    // The toolkit sends no selection event when the entry already shown is
    // picked again: the list's closing fills a shown entry left blank.
    Bind(
        wxEVT_COMBOBOX_CLOSEUP,
        [this](wxCommandEvent&) { CallAfter([this] { FillShownEntry(); }); }, IDC_CENTER);
    for (int id : {IDC_PASSWORD, IDC_USER, IDC_DOMAIN, IDC_PORT}) {
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { OnFieldChange(); }, id);
    }
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFieldChange(); }, IDC_USE_SSL);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUseAlternatePort(); }, IDC_USE_ALTERNATE_PORT);
    auto button = [this](int id, void (CServerDialog::*handler)()) {
        Bind(
            wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    button(IDC_HELP_BUTTON, &CServerDialog::OnHelpButton);
    button(IDC_SERVER_SAVE, &CServerDialog::OnServerSave);
    button(IDC_SERVER_SETTINGS, &CServerDialog::OnServerSettings);
    button(IDC_SERVER_DEFAULT, &CServerDialog::OnServerDefault);
    button(IDC_SERVER_REMOVE, &CServerDialog::OnServerRemove);
    button(IDC_OFFLINE, &CServerDialog::OnOffline);
    button(IDC_OPTIONS, &CServerDialog::OnOptions);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelpButton(); });
    // The handler hangs on the Connect button's update event but refreshes the other buttons and
    // the port field as well.
    Bind(wxEVT_UPDATE_UI, &CServerDialog::OnUpdateConnect, this, IDOK);
}

// The result can be null: without a communication object, when loading gives no list, or in host
// mode while none has been loaded. Host mode never starts the load itself.
CControllerDoc* CServerDialog::List() const {
    if (m_pCommunication == nullptr) return nullptr;
    // The remembered centers are read once, by whoever asks first.
    if (m_pCommunication->GetControllerDoc() == nullptr && !m_hostMode) {
        return m_pCommunication->LoadControllerDoc();
    }
    return m_pCommunication->GetControllerDoc();
}

void CServerDialog::DoDataExchange(ui::DataExchange& dx) {
    // Runs at each exchange, so the combo box object is created only the first time.
    if (m_centerCombo == nullptr) m_centerCombo = new CSortedComboBox;
    DDX_Control(&dx, IDC_CENTER, *m_centerCombo);
    DDX_Text(&dx, IDC_CENTER, m_center);
    DDX_Text(&dx, IDC_PASSWORD, m_password);
    DDX_Text(&dx, IDC_USER, m_user);
    DDX_Text(&dx, IDC_DOMAIN, m_domain);
    DDX_Check(&dx, IDC_USE_SSL, m_useSsl);
    DDX_Check(&dx, IDC_USE_ALTERNATE_PORT, m_useAlternatePort);
    DDX_TextInt(&dx, IDC_PORT, m_port);
    DDV_MaxCharsInt(&dx, m_port, 5);
    DDV_MinMaxIntField(&dx, m_port, 1, 65535, kCaption, IDC_USE_ALTERNATE_PORT);
}

// Reads the controls without the range checks of an exchange, so a half-typed port raises no
// message. While m_initialized is 0 the members are the newer side and must not be overwritten
// from the controls.
void CServerDialog::TakeTexts() {
    if (!m_initialized) return;
    m_center = m_centerCombo->GetValue();
    auto text = [this](int id) {
        auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(id));
        return edit != nullptr ? edit->GetValue() : CString();
    };
    auto check = [this](int id) {
        auto* box = dynamic_cast<wxCheckBox*>(GetDlgItem(id));
        return box != nullptr && box->GetValue() ? 1 : 0;
    };
    m_user = text(IDC_USER);
    m_password = text(IDC_PASSWORD);
    m_domain = text(IDC_DOMAIN);
    m_useSsl = check(IDC_USE_SSL);
    m_useAlternatePort = check(IDC_USE_ALTERNATE_PORT);
    long port = 0;
    CString portText = text(IDC_PORT);
    // Nine characters always fit an int, so the cast cannot overflow. "5000" gives 5000; an empty
    // field, letters or "1234567890" give 0, which lies outside the port range.
    m_port = portText.length() <= 9 && portText.ToLong(&port) ? static_cast<int>(port) : 0;
}

BOOL CServerDialog::OnInitDialog() {
    // Stays 0 until the end of this method: change events from controls that are still being
    // filled would otherwise replace the opener's values with blanks.
    m_initialized = 0;
    ui::Dialog::OnInitDialog();
    if (!m_remoteBrowserMode) {
        CResourceLoader loader;
        m_hIcon = loader.LoadIcon(kHostIconId, 32, 32, 0);
        if (m_hIcon.IsOk()) SetIcon(m_hIcon);
    }
    // OnOptions toggles, and the template is laid out with the group open, so claiming "expanded"
    // first makes this call fold it away.
    m_optionsExpanded = 1;
    OnOptions();
    if (m_hostMode) {
        // A host's name is fixed by the opener; only the other fields can be edited.
        GetDlgItem(IDC_CENTER)->Disable();
        auto toHost = [](const CString& text) {
            CString changed = text;
            changed.Replace("Center", "Host");
            return changed;
        };
        ReplaceLabelWords(GetDlgItem(IDC_CENTER_LABEL), toHost);
        ReplaceWindowText("Center", "Host", this);
        // The group keeps its own layout: its check boxes stay below its
        // caption and Settings in its last row (the buttons a host has no
        // use for are hidden, not moved into).
    } else if (m_remoteBrowserMode) {
        // The SSL and port controls move up by half the group's height and the group loses that
        // half: 100 becomes 50. The group was folded away with its full height before this, and
        // the next unfolding measures it anew, so the window then grows by 50 only.
        int h = GetWindowHeight(GetDlgItem(IDC_OPTIONS_GROUP));
        ReplaceLabelWords(GetDlgItem(IDC_CENTER_LABEL), [](const CString& text) {
            CString changed = text;
            changed.Replace("Center", "Edge");
            return changed;
        });
        SetTitle("Enter Credentials For Remote Browser");
        SetItemText(*this, IDOK, "&Browse");
        MoveWindows(0, -h / 2, {IDC_USE_SSL, IDC_USE_ALTERNATE_PORT, IDC_PORT}, this);
        DeflateWindow(this, IDC_OPTIONS_GROUP, 0, 0, 0, h / 2);
    }

    m_centerCombo->Clear();
    // Added before the remembered centers, and the loop below does not append an equal name, so
    // the opener's center appears once.
    if (!m_center.empty()) m_centerCombo->Append(m_center);
    if (!m_hostMode) {
        if (CControllerDoc* list = List()) {
            for (CControllerObject& entry : list->GetList()) {
                if (entry.m_center != m_center) {
                    m_centerCombo->Append(entry.m_center);
                    continue;
                }
                // A creator that gave no credentials for a remembered
                // center opens it with the remembered ones, as choosing it
                // would; blanks never overwrite what was remembered.
                if (m_user.empty() && m_password.empty()) {
                    TakeEntry(entry);
                    UpdateData(FALSE);
                    continue;
                }
                // `entry` is the list's own object: the opener's credentials replace the
                // remembered ones there, so choosing this center again brings back the newer
                // values. No save is called here.
                entry.m_user = m_user;
                entry.m_domain = m_domain;
                entry.m_useSsl = m_useSsl;
                entry.m_useAlternatePort = m_useAlternatePort;
                entry.m_port = m_port != 0 ? m_port : CCommunication::DefaultPort();
                entry.m_password = m_password;
            }
        }
        // Does nothing more when an item was found; a center missing from the items is appended
        // and selected by the index Append gives back.
        if (m_centerCombo->SelectString(m_center) < 0 && !m_center.empty()) {
            m_centerCombo->SetSelection(m_centerCombo->Append(m_center));
        }
    }
    // The selection goes by prefix and may have put a longer name in the box. The text has to be
    // the exact center, because TakeTexts reads it from there.
    if (!m_center.empty() && m_centerCombo->GetValue() != m_center)
        m_centerCombo->SetValue(m_center);
    if (!m_hostMode && m_center.empty() && m_user.empty() && m_password.empty()) {
        // The opener named no center (no default one is set): the box
        // shows the remembered one connected to last, else the first, with
        // its remembered values.
        if (m_centerCombo->GetCount() > 0) m_centerCombo->SetSelection(LastCenterItem());
        TakeShownEntry();
    }

    if (IsNVOConsole()) {
        ShowItem(*this, {IDOFFLINE}, false);
        ReplaceWindowText("J-5", "NVO", this);
    }
    ReplaceLabelWords(GetDlgItem(IDC_CENTER_LABEL),
                      [](const CString& text) { return ReplaceTextJ5ToQMT(text); });
    ReplaceWindowTextJ5ToQMT(this);
    // Members and controls agree from here on, so the operator's changes may be taken.
    m_initialized = 1;
    UpdateDialogControls();
    FocusFirstEmpty();
    // FALSE in the same cases in which FocusFirstEmpty looks for a blank field to put the focus
    // in.
    return m_center.empty() || m_user.empty() || m_password.empty() ? FALSE : TRUE;
}

// Gives item 0 when no last center is remembered or it is not among the items. It does not check
// for an empty box; the caller has to.
int CServerDialog::LastCenterItem() const {
    const CString last = GetLastCenter();
    int item = last.empty() ? wxNOT_FOUND : m_centerCombo->FindString(last);
    return item == wxNOT_FOUND ? 0 : item;
}

void CServerDialog::FocusFirstEmpty() {
    int id = m_center.empty()     ? IDC_CENTER
             : m_user.empty()     ? IDC_USER
             : m_password.empty() ? IDC_PASSWORD
                                  : 0;
    if (id == 0) return;
    // In host mode the center box is disabled, so a blank host name leaves the focus where it was.
    if (wxWindow* window = GetDlgItem(id); window != nullptr && window->IsEnabled()) {
        window->SetFocus();
    }
}

// Takes the center from the selected item and fills the fields from its remembered entry. For a
// name that is not in the list the user, password and other fields stay as typed. The focus goes
// to the first of user and password that is still blank.
void CServerDialog::OnSelchangeCenter() {
    TakeTexts();
    int selected = m_centerCombo->GetSelection();
    m_center = selected >= 0 ? m_centerCombo->GetString(selected) : CString();
    if (m_center.empty()) return;
    if (CControllerDoc* list = List()) {
        if (CControllerObject* entry = list->Find(m_center)) {
            TakeEntry(*entry);
            m_initialized = 0;  // the controls' change events are ours, not the operator's
            UpdateData(FALSE);
            m_initialized = 1;
            if (m_password.empty()) GetDlgItem(IDC_PASSWORD)->SetFocus();
        }
    }
    if (m_user.empty()) {
        GetDlgItem(IDC_USER)->SetFocus();
    } else if (m_password.empty()) {
        GetDlgItem(IDC_PASSWORD)->SetFocus();
    }
}

// Fills the fields from the entry whose name the box shows. FALSE, with nothing changed, when the
// box is blank, there is no list or the name is not remembered.
BOOL CServerDialog::TakeShownEntry() {
    CString shown = m_centerCombo->GetValue();
    CControllerDoc* list = shown.empty() ? nullptr : List();
    CControllerObject* entry = list != nullptr ? list->Find(shown) : nullptr;
    if (entry == nullptr) return FALSE;
    m_center = shown;
    TakeEntry(*entry);
    // The former value is put back instead of 1, because OnInitDialog calls this before the dialog
    // counts as initialised.
    const int initialized = m_initialized;
    m_initialized = 0;  // the controls' change events are ours, not the operator's
    UpdateData(FALSE);
    m_initialized = initialized;
    return TRUE;
}

// Called after the list has closed. Host mode has no remembered centers to fill from.
void CServerDialog::FillShownEntry() {
    if (m_hostMode) return;
    TakeTexts();
    // What the operator typed for it stays.
    if (!m_user.empty() || !m_password.empty()) return;
    if (TakeShownEntry() && m_password.empty()) GetDlgItem(IDC_PASSWORD)->SetFocus();
}

void CServerDialog::TakeEntry(CControllerObject& entry) {
    // Written back into the list's entry as well, so an entry remembered without a port carries
    // the default one from now on.
    if (entry.m_port == 0) entry.m_port = CCommunication::DefaultPort();
    m_user = entry.m_user;
    m_domain = entry.m_domain;
    m_useSsl = entry.m_useSsl;
    m_useAlternatePort = entry.m_useAlternatePort;
    m_port = entry.m_port;
    m_password = entry.m_password;
    TakeMissingFromDefaults();
}

void CServerDialog::TakeMissingFromDefaults() {
    // Both are there, so the saved default connection is not even read.
    if (!m_user.empty() && !m_password.empty()) return;
    ErrorStackKeeper keep;  // no saved default connection is the ordinary case
    CString center, user, password, domain;
    BOOL useSsl = FALSE;
    BOOL useAlternatePort = FALSE;
    int port = 0;
    // The defaults belong to one center and must not fill the fields of another.
    if (!GetRegistryConnectionDefaults(center, user, password, domain, useSsl, useAlternatePort,
                                       port) ||
        center != m_center) {
        return;
    }
    // The domain goes with the user: it is taken only together with the saved user name. If the
    // entry has the user "ops" and the defaults were saved for "admin", neither domain nor
    // password is taken.
    if (m_user.empty()) {
        m_user = user;
        m_domain = domain;
    }
    // The saved password is the saved user's.
    if (m_password.empty() && m_user == user) m_password = password;
    WipeText(password);
}

void CServerDialog::OnEditchangeCenter() {
    TakeTexts();
}

void CServerDialog::OnFieldChange() {
    TakeTexts();
}

// Switching the option off replaces an unusable port, such as 0 or 70000, with the default one. A
// valid 5000 stays in the field, so switching the option on again finds it.
void CServerDialog::OnUseAlternatePort() {
    TakeTexts();
    if (m_initialized && !m_useAlternatePort && !PortInRange(m_port)) {
        m_port = CCommunication::DefaultPort();
        if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_PORT))) {
            // ChangeValue, unlike SetValue, sends no text event, so the handler for typed changes
            // does not run.
            edit->ChangeValue(wxString::Format("%d", m_port));
        }
    }
}

void CServerDialog::OnUpdateConnect(wxUpdateUIEvent& event) {
    CControllerDoc* list = List();
    // A center and a user are enough to connect; a blank password does not disable the button.
    event.Enable(!m_center.empty() && !m_user.empty());
    auto enable = [this](int id, bool on) {
        if (wxWindow* window = GetDlgItem(id)) window->Enable(on);
    };
    enable(IDC_SERVER_REMOVE, !m_center.empty() && list != nullptr && !list->GetList().empty());
    enable(IDC_SERVER_DEFAULT, !m_center.empty());
    enable(IDC_SERVER_SAVE, !m_center.empty());
    // The port can be edited only while the alternate port is chosen.
    enable(IDC_PORT, m_useAlternatePort != 0);
}

void CServerDialog::OnOK() {
    TakeTexts();
    // An unusable port is not refused: 70000 with the option on turns the option off and puts the
    // default port in its place. The controls are corrected before the base class handles OK, so
    // they agree with the members.
    if (m_useAlternatePort && !PortInRange(m_port)) {
        m_useAlternatePort = 0;
        m_port = CCommunication::DefaultPort();
        m_initialized = 0;
        UpdateData(FALSE);
        m_initialized = 1;
        GetDlgItem(IDC_PORT)->Enable(false);
    }
    ui::Dialog::OnOK();
}

void CServerDialog::OnOffline() {
    EndDialog(IDOFFLINE);
}

void CServerDialog::OnHelpButton() {
    ShowHelpTopic(kHelpContext, this);
}

void CServerDialog::OnOptions() {
    // Measured at every call, since remote-browser mode shrinks the group after the first fold.
    int g = GetWindowHeight(GetDlgItem(IDC_OPTIONS_GROUP));
    wxSize size = GetClientSize();
    if (m_optionsExpanded) {
        // With a group of 100 in a window of 300, folding moves the three buttons up by 100 and
        // leaves 200; unfolding adds the same 100 again, so repeated toggling does not drift.
        ShowDlgGroup(this, IDC_OPTIONS_GROUP, FALSE);
        MoveWindows(0, -g, {IDC_HELP_BUTTON, IDOK, IDCANCEL}, this);
        SetClientSize(size.x, size.y - g);
        SetItemText(*this, IDC_OPTIONS, "O&ptions >>");
    } else {
        SetClientSize(size.x, size.y + g);
        ShowDlgGroup(this, IDC_OPTIONS_GROUP, TRUE);
        MoveWindows(0, g, {IDC_HELP_BUTTON, IDOK, IDCANCEL}, this);
        SetItemText(*this, IDC_OPTIONS, "O&ptions <<");
        // Opening the group shows its items again, including the ones a mode has no use for, so
        // they have to be hidden after each unfolding and not once at the start.
        if (m_hostMode || m_remoteBrowserMode) {
            ShowItem(*this, {IDOFFLINE, IDC_SERVER_DEFAULT, IDC_SERVER_SAVE, IDC_SERVER_REMOVE},
                     false);
        }
        if (m_remoteBrowserMode) ShowItem(*this, {IDC_SERVER_SETTINGS}, false);
        // The NVO edition has no offline work, whichever way the group opens.
        if (IsNVOConsole()) ShowItem(*this, {IDOFFLINE}, false);
    }
    m_optionsExpanded = m_optionsExpanded ? 0 : 1;
}

// Makes a list entry from the members, so callers take the controls' texts first. Without the
// password the entry keeps the one it was constructed with, and a port of 0 is replaced by the
// default.
CControllerObject CServerDialog::BuildEntry(BOOL withPassword) const {
    CControllerObject entry;
    entry.m_center = m_center;
    entry.m_domain = m_domain;
    entry.m_user = m_user;
    if (withPassword) entry.m_password = m_password;
    entry.m_useSsl = m_useSsl;
    entry.m_useAlternatePort = m_useAlternatePort;
    entry.m_port = m_port != 0 ? m_port : CCommunication::DefaultPort();
    return entry;
}

BOOL CServerDialog::SaveServerSettings() {
    CControllerDoc* list = List();
    if (list == nullptr) {
        // Leaves a reason on the error stack for the caller's message.
        err_set_error(kGuiTextMessage, "no connection list is loaded");
        return FALSE;
    }
    // Always hands over m_password; a caller that must not store it blanks the member first.
    return list->SetControllerList(BuildEntry(TRUE));
}

void CServerDialog::OnServerSave() {
    TakeTexts();
    if (IsDefaultController(m_center)) {
        CString question = CString::Format(
            "%s [%s] is defined as your default connection.\nAre you sure you want to overwrite "
            "your default settings?",
            CenterWord(), m_center);
        if (DisplayString(this, question, kCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    }
    // Without a communication object there are no stored flags, and the operator is asked.
    int flags = m_pCommunication != nullptr ? m_pCommunication->CheckSaveFlags() : kSaveConfirm;
    // Blanks the member only for the duration of the save and then puts it back, so the operator
    // can still connect with the password typed. The temporary copy is wiped.
    auto saveWithoutPassword = [this] {
        CString kept = m_password;
        m_password.clear();
        BOOL saved = SaveServerSettings();
        m_password = kept;
        WipeText(kept);
        return saved;
    };
    BOOL saved = FALSE;
    // The confirm flag is tested first, so it wins over the other choices if several are set.
    if (flags & kSaveConfirm) {
        CSaveMessage prompt(this);
        prompt.m_mode = 2;
        int answer = prompt.DoModal();
        if (answer == IDOK) {
            TakeTexts();
            saved = SaveServerSettings();
        } else if (answer == IDNOSAVE) {
            TakeTexts();
            saved = saveWithoutPassword();
        } else {
            // A cancel saves nothing and shows no message.
            return;
        }
    } else {
        saved = (flags & kSaveNever) ? saveWithoutPassword() : SaveServerSettings();
    }
    if (saved) {
        DisplayString(this, "Settings were successfully saved", kCaption,
                      MB_OK | MB_ICONINFORMATION);
    } else {
        CheckError(this, "Settings were not saved", kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
    }
}

void CServerDialog::OnServerSettings() {
    if (m_pCommunication == nullptr) return;
    CSaveMessage prompt(this);
    prompt.m_mode = 1;
    prompt.m_saveFlags = m_pCommunication->CheckSaveFlags();
    // The flags are stored only after OK; a cancel drops the prompt's copy.
    if (prompt.DoModal() == IDOK) m_pCommunication->SetSaveRegistry(prompt.m_saveFlags);
}

// Writes the values one by one: a failed write is reported and the remaining ones are still
// attempted, so the stored connection can end up partly updated.
void CServerDialog::SetDefaultConnection(BOOL withPassword) {
    TakeTexts();
    auto write = [this](const CString& name, const CString& value) {
        if (!WriteUserValue(name, std::string(value.utf8_str().data()))) {
            CheckError(this, GuiFormat(27, name), kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        }
    };
    write(CenterValueName(), m_center);
    write("user", m_user);
    // Encrypt hands over a buffer that this method has to release with std::free.
    char* enciphered = nullptr;
    // Without the password a blank text is enciphered and written, so one stored earlier does not
    // survive next to the new user.
    if (Encrypt(withPassword ? m_password : CString(), &enciphered)) {
        write("password", CStringU(enciphered));
        std::free(enciphered);
    } else {
        CheckError(this,
                   "Error in encrypting password key to registry\nPassword will not be saved!",
                   kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        // Both the stored value and the member are blanked, so the list entry built at the end
        // carries no password either.
        WipeText(m_password);
        write("password", CString());
    }
    write("domain", m_domain);
    write("use_ssl", m_useSsl ? "1" : "0");
    write("use_port", m_useAlternatePort ? "1" : "0");
    write("port", wxString::Format("%d", m_port));
    if (CControllerDoc* list = List()) list->SetControllerList(BuildEntry(withPassword));
}

void CServerDialog::OnServerDefault() {
    TakeTexts();
    int flags = m_pCommunication != nullptr ? m_pCommunication->CheckSaveFlags() : kSaveConfirm;
    // A blank password leaves nothing to confirm, so no prompt appears for it.
    if (!m_password.empty() && (flags & kSaveConfirm)) {
        CSaveMessage prompt(this);
        prompt.m_mode = 0;
        prompt.m_saveFlags = flags;
        int answer = prompt.DoModal();
        if (answer == IDOK) {
            SetDefaultConnection(TRUE);
        } else if (answer == IDNOSAVE) {
            SetDefaultConnection(FALSE);
        }
        return;
    }
    // If there is a password, the confirm flag is not set here, and it goes into the defaults only
    // under kSaveAlways.
    SetDefaultConnection((flags & kSaveAlways) != 0);
    DisplayString(this, "Default settings were successfully stored", kCaption,
                  MB_OK | MB_ICONINFORMATION);
}

void CServerDialog::OnServerRemove() {
    TakeTexts();
    CString question = IsDefaultController(m_center)
                           ? CString::Format(
                                 "%s [%s] is defined as your default connection.\nAre you sure you "
                                 "want to remove its settings?\n",
                                 CenterWord(), m_center)
                           : CString::Format("Are you sure you want to remove %s [%s] settings?",
                                             CenterWord(), m_center);
    if (DisplayString(this, question, kCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    // The entry is removed from the remembered list first; if that fails, the box and the fields
    // stay as they were.
    CControllerDoc* list = List();
    if (list == nullptr || !list->RemoveCenterFromList(m_center)) {
        CheckError(this, "Settings were not removed", kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        return;
    }
    // A center typed into the box has no selection: the item of its name is
    // the one removed.
    int removed = m_centerCombo->GetSelection();
    if (removed < 0) removed = m_centerCombo->FindString(m_center, true);
    int count = static_cast<int>(m_centerCombo->GetCount());
    if (removed >= 0) {
        // The neighbour after the removed item takes over, or the one before it at the end. Of
        // three items, removing 0 gives 1, removing 2 gives 1; removing a single item gives -1, no
        // neighbour.
        int next = removed + 1 < count ? removed + 1 : removed - 1;
        if (next >= 0) {
            m_centerCombo->SetSelection(next);
            // The neighbour's values are loaded before the deletion, while `next` is still its
            // index.
            if (count > 1) OnSelchangeCenter();
        }
        m_centerCombo->Delete(static_cast<unsigned>(removed));
        // Items after the deleted one move up by one: with 0 removed, the neighbour at 1 is now at
        // 0. One before it keeps its index.
        if (next >= 0) m_centerCombo->SetSelection(next > removed ? next - 1 : next);
    }
    // That was the last center, so no neighbour can supply values and every field is reset.
    if (count <= 1) {
        m_initialized = 0;  // the controls' change events are ours, not the operator's
        m_user.clear();
        WipeText(m_password);
        m_domain.clear();
        m_center.clear();
        m_useSsl = 0;
        m_useAlternatePort = 0;
        m_port = CCommunication::DefaultPort();
        m_centerCombo->Clear();
        GetDlgItem(IDC_CENTER)->SetFocus();
        UpdateData(FALSE);
        m_initialized = 1;
    } else {
        TakeTexts();
    }
    DisplayString(this, "Settings were successfully removed", kCaption, MB_OK | MB_ICONINFORMATION);
}

CSaveMessage::CSaveMessage(wxWindow* parent) : ui::Dialog(IDD_SAVE_MESSAGE, parent) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnNo(); }, IDNOSAVE);
}

void CSaveMessage::DoDataExchange(ui::DataExchange& dx) {
    // The choice is the position within the radio group that starts at this control: 0 asks, 1
    // always saves, 2 never does. SaveFlagsFromChoice relies on this order.
    DDX_Radio(&dx, IDC_CHOICE_CONFIRM, m_passwordChoice);
    DDX_Check(&dx, IDC_AUTO_SAVE, m_autoSave);
    DDX_Control(&dx, IDC_SAVE_WARNING, m_warning);
}

BOOL CSaveMessage::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (wxWindow* place = GetDlgItem(IDC_SAVE_ICON)) {
        wxBitmap warning = wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX);
        if (warning.IsOk()) {
            // The parent window owns its child windows and deletes the bitmap control with itself.
            new wxStaticBitmap(this, wxID_ANY, warning, place->GetPosition());
        }
    }
    // Mode 1 edits the save settings and hides the question; the other modes ask about one save
    // and hide the settings.
    if (m_mode == 1) {
        SetTitle("Connection Save Settings");
        SetItemText(*this, IDOK, "&OK");
        ShowItem(*this, {IDNOSAVE, IDC_SAVE_QUESTION}, false);
        // The reverse of SaveFlagsFromChoice: kSaveNever | kSaveAutomatic gives choice 2 and a
        // checked box. No choice flag at all reads as asking.
        m_passwordChoice = (m_saveFlags & kSaveConfirm)  ? 0
                           : (m_saveFlags & kSaveAlways) ? 1
                           : (m_saveFlags & kSaveNever)  ? 2
                                                         : 0;
        m_autoSave = (m_saveFlags & kSaveAutomatic) ? 1 : 0;
        UpdateData(FALSE);
    } else {
        // The layout is the same for setting the default and for saving a center; only the title
        // differs.
        SetTitle(m_mode == 0 ? "Set Center as Default" : "Save Center Settings");
        ShowItem(*this,
                 {IDC_AUTO_SAVE, IDC_CHOICE_CONFIRM, IDC_CHOICE_ALWAYS, IDC_CHOICE_NEVER,
                  IDC_SAVING_GROUP},
                 false);
    }
    // Each mode hides rows of the template: the prompt fits what it shows.
    CloseHiddenRows(*this);
    ReplaceWindowTextJ5ToQMT(this);
    return TRUE;
}

void CSaveMessage::OnOK() {
    // Only mode 1 shows the choices, so only there are new flags formed. If the exchange fails,
    // the prompt stays open.
    if (m_mode == 1) {
        if (!UpdateData(TRUE)) return;
        m_saveFlags = SaveFlagsFromChoice(m_passwordChoice, m_autoSave);
    }
    ui::Dialog::OnOK();
}

// Ends with a result of its own, which lets the caller tell "save without the password" from a
// cancel.
void CSaveMessage::OnNo() {
    UpdateData(TRUE);
    EndDialog(IDNOSAVE);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_dialogs{kDialogs};
}  // namespace
