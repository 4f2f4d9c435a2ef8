/*
 * Builds the Organizer's main window and routes its commands. The constructor makes the menu, the
 * bars and the tray icon, then binds the events; menu and tool bar commands arrive in OnCommand,
 * which passes on the ones it does not know. The view is set from outside later, so code that uses
 * it checks for null first. The frame also ends the session and the trace held in g_consoleGlobals
 * when it is destroyed. A file-wide pointer to the frame lets CreateOrganizerTitle and
 * GetOrganizerFrame reach it without being handed one.
 */
#include "organizer/mainframe.h"

#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/taskbar.h>
#include <wx/toolbar.h>

#include "baselib/debug.h"
#include "baselib/registry.h"
#include "controls/hyper_link.h"
#include "controls/resource_loader.h"
#include "controls/sys_tray_icon.h"
#include "controls/window_state_saver.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "organizer/consoleview.h"
#include "organizer/ids.h"
#include "organizer/tree_ctrl.h"
#include "shell/about_dlg.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/debug_class.h"
#include "shell/help.h"
#include "ui/menus.h"

wxIMPLEMENT_DYNAMIC_CLASS(CVx_admin_consoleDoc, wxDocument);

namespace {

// Not an owning pointer: the frame's constructor sets it and its destructor clears it.
CMainFrameAdminCosole* g_organizerFrame = nullptr;

constexpr int kSslSignWidth = 16;

// An address kept as a setting of the installation (HKLM, the edition's
// key); empty when it is not set.
CString AddressSetting(const char* name) {
    char* data = nullptr;
    uint32_t length = 0;
    CString value;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", name, &data, &length, REG_ROOT_LOCAL_MACHINE) ==
            1 &&
        data != nullptr) {
        value = CString::FromUTF8(data);
    }
    // Reached on each path, also when the value is missing or the read failed. The text has been
    // copied into value by then.
    new_reg_free(&data);
    return value;
}

}  // namespace

// ---- status bar -------------------------------------------------------------------

COrganizerStatusBar::COrganizerStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY) {
    // Organizer, user and a last pane that takes the remaining width (-1). The two fixed widths
    // hold until SetPanes measures the real texts.
    SetFieldsCount(3);
    int widths[] = {160, 100, -1};
    SetStatusWidths(3, widths);
}

void COrganizerStatusBar::SetPanes(const CString& organizer, const CString& user, bool offline,
                                   bool ssl) {
    // A call that changes nothing ends here and saves a repaint. The flags are compared as well as
    // the texts, because they alone decide the frame and the sign.
    bool changed = GetStatusText(0) != organizer || GetStatusText(1) != user ||
                   offline != offline_ || ssl != ssl_;
    if (!changed) return;
    offline_ = offline;
    ssl_ = ssl;
    // The organizer pane gets 16 pixels beyond its text, and 20 more for the sign in an SSL
    // session: a text 100 pixels wide makes a pane of 136.
    int widths[] = {GetTextExtent(organizer).x + 16 + (ssl ? kSslSignWidth + 4 : 0),
                    GetTextExtent(user).x + 16, -1};
    SetStatusWidths(3, widths);
    SetStatusText(organizer, 0);
    SetStatusText(user, 1);
    // Needed when just a flag changed: the texts are then the same, but the frame or sign has to
    // be drawn or removed.
    Refresh();
}

void COrganizerStatusBar::DrawField(wxDC& dc, int i, int textHeight) {
    // The base class draws the text first, so that the sign and the frame lie on top of it. Pane 2
    // gets neither.
    wxStatusBar::DrawField(dc, i, textHeight);
    wxRect rect;
    if (i > 1 || !GetFieldRect(i, rect)) return;
    if (i == 0 && ssl_) {
        // Loaded at the first drawing of an SSL pane and then kept for the life of the process.
        // With the pane's right edge at 99 the sign starts at 81.
        static const wxIcon sign = CResourceLoader().LoadIcon(299, 16, 16, 0);
        if (sign.IsOk()) dc.DrawIcon(sign, rect.GetRight() - kSslSignWidth - 2, rect.y);
    }
    if (offline_) {
        // Comes after the sign has been placed, since it changes the rectangle the sign is
        // measured from.
        rect.Inflate(2);
        dc.SetPen(wxPen(*wxRED, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
    }
}

// ---- frame ------------------------------------------------------------------------

CMainFrameAdminCosole::CMainFrameAdminCosole(wxDocManager* manager, wxDocument* document)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, GetProductName() + " Organizer",
                       wxDefaultPosition, wxSize(640, 480)) {
    // Set before anything else, so that GetOrganizerFrame already answers while the rest of the
    // window is being made.
    g_organizerFrame = this;
    // The window's session to its organizer reads and changes the hosts
    // tree, which is the administrators' and needs no scheduler: its logons
    // are the organizer's (the start's already, when the host said it opens
    // this window; Refresh and Connect Organizer's in any case).
    if (CCommunication* organizer = GetCommunication()) organizer->LogOnAsOrganizer();
    if (wxMenuBar* bar = ui::LoadMenuBar(IDR_ADMIN_MENU)) SetMenuBar(bar);
    CreateBars();
    tray_ = std::make_unique<CMySysTrayIcon>();
    wxIcon icon = CResourceLoader().LoadIcon(IDI_ORGANIZER_TRAY, 16, 16, 0);
    // When the icon cannot be loaded or added, the tray object stays without it and the window
    // still opens.
    if (icon.IsOk() && tray_->AddIcon(icon, IDI_ORGANIZER_TRAY, GetProductName())) {
        tray_->RefreshIcon(IDI_ORGANIZER_TRAY);
    }
    CWindowStateSaver(this, kOrganizerPlacementName).RestoreWindowPlacement();
    Bind(wxEVT_ICONIZE, &CMainFrameAdminCosole::OnIconize, this);
    Bind(wxEVT_MENU, &CMainFrameAdminCosole::OnCommand, this);
    // Binds the whole id range between the two commands; OnUpdateCommand treats an id other than
    // the tool bar's as the status bar's.
    Bind(wxEVT_UPDATE_UI, &CMainFrameAdminCosole::OnUpdateCommand, this, ID_ADMIN_VIEW_TOOLBAR,
         ID_ADMIN_VIEW_STATUS_BAR);
    Bind(wxEVT_TOOL_DROPDOWN, &CMainFrameAdminCosole::OnToolDropdown, this, ID_ADMIN_MENU_CONSOLE);
    Bind(wxEVT_HELP, &CMainFrameAdminCosole::OnHelp, this);
    Raise();
    SetFocus();
}

CMainFrameAdminCosole::~CMainFrameAdminCosole() {
    // The organizer session goes first, then the main trace.
    delete g_consoleGlobals.pCommunication;
    // Cleared at once, so that code running later in the shutdown finds null and not a deleted
    // object.
    g_consoleGlobals.pCommunication = nullptr;
    delete g_consoleGlobals.pMainTrace;
    g_consoleGlobals.pMainTrace = nullptr;
    delete help_;
    // The test leaves the pointer alone if another frame has set it in the meantime.
    if (g_organizerFrame == this) g_organizerFrame = nullptr;
}

void CMainFrameAdminCosole::CreateBars() {
    toolBar_ = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, IDR_ADMIN_TEMPLATE);
    wxSize size(16, 16);
    auto art = [size](const wxArtID& id) {
        return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, size);
    };
    toolBar_->AddTool(ID_ADMIN_MENU_ADD_GROUP, "New Group", art(wxART_NEW_DIR), "New Group");
    toolBar_->AddTool(ID_ADMIN_MENU_ADD_NODE, "New Host", art(wxART_NEW), "New Host");
    toolBar_->AddTool(ID_ADMIN_MENU_REMOVE, "Remove", art(wxART_DELETE), "Remove");
    toolBar_->AddTool(ID_ADMIN_MENU_CONNECT, "Connect", art(wxART_GO_FORWARD), "Connect");
    toolBar_->AddTool(ID_ADMIN_MENU_DISCONNECT, "Disconnect", art(wxART_CLOSE), "Disconnect");
    toolBar_->AddTool(ID_ADMIN_MENU_CONSOLE, "Open Console", art(wxART_EXECUTABLE_FILE),
                      "Open Console", wxITEM_DROPDOWN);
    toolBar_->Realize();
    statusBar_ = new COrganizerStatusBar(this);
    SetStatusBar(statusBar_);
    statusBar_->SetPanes(kOfflinePaneText, OrganizerUserPaneText(false, CString()), true, false);
}

bool CMainFrameAdminCosole::HidesToTray() {
    return wxTaskBarIcon::IsAvailable();
}

void CMainFrameAdminCosole::OnIconize(wxIconizeEvent& event) {
    // Without a tray the window would be lost: it is minimised as usual.
    if (event.IsIconized() && HidesToTray()) {
        Hide();
        return;
    }
    event.Skip();
}

// Undoes both halves of OnIconize: the window was hidden while minimised, so Show alone would
// bring it back still minimised.
void CMainFrameAdminCosole::OnShowOrganizer() {
    Show();
    if (IsIconized()) Iconize(false);
    Raise();
    SetFocus();
}

// The caller owns the menu. Without a view it holds just the entries of the resource, and it is
// null when the resource cannot be loaded.
wxMenu* CMainFrameAdminCosole::BuildConsoleDropdown() const {
    wxMenu* menu = ui::LoadPopupMenu(IDR_CONSOLE_DROPDOWN, 0);
    if (menu != nullptr && view_ != nullptr) view_->GetTree()->CreateConsoleMenuInToolBar(menu);
    return menu;
}

void CMainFrameAdminCosole::OnToolDropdown(wxCommandEvent& event) {
    std::unique_ptr<wxMenu> menu(BuildConsoleDropdown());
    if (!menu || toolBar_ == nullptr) return;
    // The button's bottom left corner: the tool bar's bottom at the button's place.
    int index = toolBar_->GetToolPos(ID_ADMIN_MENU_CONSOLE);
    wxSize tool = toolBar_->GetToolSize();
    wxSize margins = toolBar_->GetMargins();
    // Console is the sixth tool added in CreateBars, so its index is 5. With a margin of 4, tools
    // 24 wide and a separation of 5, x is 4 + 5 * 29 = 149.
    wxPoint corner(margins.x + index * (tool.x + toolBar_->GetToolSeparation()),
                   toolBar_->GetSize().y);
    // The corner is in tool bar coordinates while PopupMenu expects the frame's, so it goes by way
    // of the screen.
    PopupMenu(menu.get(), ScreenToClient(toolBar_->ClientToScreen(corner)));
}

CString CMainFrameAdminCosole::GetKnowledgeBaseAddress() const {
    return EncodeBuildInfo(AddressSetting("KnowledgeBaseAddress"));
}

CString CMainFrameAdminCosole::GetSupportAddress() const {
    // Without a session both information texts stay empty, and the address is still put together
    // from the setting.
    CCommunication* organizer = GetCommunication();
    CString console = organizer != nullptr ? organizer->GetConsoleInformation() : CString();
    CString center = organizer != nullptr ? organizer->GetControllerInformation() : CString();
    return SupportAddress(AddressSetting("SupportWebAddress"), console, center);
}

void CMainFrameAdminCosole::OpenAddress(const CString& address) {
    // Text that begins with a question mark is a query with no page in front of it, so it counts
    // as not set, like empty text.
    if (address.StartsWith("?") || address.empty()) {
        CheckError(this, "The address of this page is not set for the installation.", "Organizer",
                   FALSE, MB_OK | MB_ICONEXCLAMATION, FALSE);
        return;
    }
    // A failure beeps and names the address itself.
    CHyperLink::GotoURL(address, SW_SHOWNORMAL);
}

wxHtmlHelpController* CMainFrameAdminCosole::Help() {
    CString book = GetHelpFileName();
    // Checked on each call, so a book that has gone is reported even after the controller was
    // made. The controller is made at the first successful call, kept in help_ and deleted by the
    // destructor.
    if (!wxFileName::FileExists(book)) {
        CheckError(this, CString::Format("Help file [%s] was not found", book), "Help", FALSE,
                   MB_OK | MB_ICONEXCLAMATION, FALSE);
        return nullptr;
    }
    if (help_ == nullptr) {
        help_ = new wxHtmlHelpController(wxHF_DEFAULT_STYLE, this);
        // Silences wxWidgets' own log messages while the book is added; it ends with this block.
        wxLogNull quiet;
        help_->AddBook(wxFileName(book));
    }
    return help_;
}

void CMainFrameAdminCosole::OnHelp(wxHelpEvent& event) {
    ShowHelpTopic(kOrganizerHelpContext, this);
}

void CMainFrameAdminCosole::OnUpdateCommand(wxUpdateUIEvent& event) {
    if (event.GetId() == ID_ADMIN_VIEW_TOOLBAR) {
        event.Check(toolBar_ != nullptr && toolBar_->IsShown());
    } else {
        event.Check(statusBar_ != nullptr && statusBar_->IsShown());
    }
}

void CMainFrameAdminCosole::OnCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case ID_SHOW_ORGANIZER:
            OnShowOrganizer();
            return;
        case ID_CONNECT_NVO:
            if (view_ != nullptr) view_->OnAdminMenuConnectOrganizer();
            return;
        case ID_HELP_CONTENTS:
            if (wxHtmlHelpController* help = Help()) help->DisplayContents();
            return;
        case ID_HELP_INDEX_TRAY:
            if (wxHtmlHelpController* help = Help()) help->DisplayIndex();
            return;
        case ID_HELP_SEARCH_TRAY:
            if (wxHtmlHelpController* help = Help())
                help->KeywordSearch(wxEmptyString, wxHELP_SEARCH_ALL);
            return;
        case ID_KNOWLEDGE_BASE:
            OpenAddress(GetKnowledgeBaseAddress());
            return;
        case ID_SUPPORT:
            OpenAddress(GetSupportAddress());
            return;
        case ID_ADMIN_VIEW_TOOLBAR:
            if (toolBar_ != nullptr) toolBar_->Show(!toolBar_->IsShown());
            // Makes the frame lay itself out again, so the view takes over or gives back the bar's
            // space.
            SendSizeEvent();
            return;
        case ID_ADMIN_VIEW_STATUS_BAR:
            if (statusBar_ != nullptr) statusBar_->Show(!statusBar_->IsShown());
            SendSizeEvent();
            return;
        case ID_ADMIN_APP_ABOUT: {
            CAboutDlg about;
            about.DoModal();
            return;
        }
        case ID_ADMIN_APP_EXIT:
            Close();
            return;
        default:
            // The menu binding names no id, so commands meant for other handlers arrive here too;
            // without Skip they would stop here.
            event.Skip();
    }
}

void CreateOrganizerTitle() {
    CMainFrameAdminCosole* frame = g_organizerFrame;
    // May be called before the frame exists or after it has gone, and then does nothing.
    if (frame == nullptr) return;
    CCommunication* organizer = GetCommunication();
    bool connected = organizer != nullptr && organizer->IsConnected();
    frame->SetTitle(GetProductName() + " Organizer - " +
                    (connected ? organizer->m_server : CString("Offline")));
    if (CMySysTrayIcon* tray = frame->GetTrayIcon()) tray->UpdateTooltip(IDI_ORGANIZER_TRAY);
}

CMainFrameAdminCosole* GetOrganizerFrame() {
    return g_organizerFrame;
}
