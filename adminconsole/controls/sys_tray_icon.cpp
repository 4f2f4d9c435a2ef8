/*
 * Keeps a list of tray icon records and turns each change into an add, modify or delete that a
 * back end carries out. A record's flags double as its state: zero means not in the tray, so
 * RefreshIcon adds it, and otherwise modifies it. AddIcon only stores a record, and RefreshIcon
 * must follow before anything appears. Mouse events travel the other way, from TaskBarIcon through
 * CSysTrayWnd to the virtual handlers of CSysTrayIcon. CMySysTrayIcon overrides three of these for
 * the menu, the main window and the tip.
 */
#include "controls/sys_tray_icon.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/notifmsg.h>
#include <wx/taskbar.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <map>

#include "baselib/debug.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "shell/communication.h"
#include "ui/menus.h"
#include "ui/resources.h"

namespace {

// ---- the tray menu's resource -------------------------------------------------

constexpr ui::MenuItem kTrayHelp[] = {
    {ID_HELP_CONTENTS, "&Contents", {}},
    {ID_HELP_INDEX_TRAY, "&Index", {}},
    {ID_HELP_SEARCH_TRAY, "&Search", {}},
};
// The Help entry has no command of its own: its id is 0 and it carries kTrayHelp as its submenu.
// The other named entries send their id to the window the menu is popped up for.
constexpr ui::MenuItem kTrayItems[] = {
    {ID_SHOW_ORGANIZER, "Show &Organizer", {}},
    {ID_CONNECT_NVO, "&Connect NVO", {}},
    {0, nullptr, {}},
    {0, "&Help", kTrayHelp},
    {ID_KNOWLEDGE_BASE, "&Knowledge Base", {}},
    {ID_SUPPORT, "&Support", {}},
    {ID_APP_ABOUT_TRAY, "&About NVO", {}},
    {ID_APP_EXIT_TRAY, "E&xit", {}},
};
// The single top entry only wraps the items. OnRButtonDown asks for popup 0 of the resource, which
// is this one, so another popup placed before it would change the tray menu.
constexpr ui::MenuItem kTrayMenuTop[] = {{0, "__System_Tray___", kTrayItems}};
constexpr ui::MenuResource kTrayMenus[] = {{IDR_SYSTEM_TRAY, kTrayMenuTop}};

// Registers the menu table while this module's static objects are initialised, so that
// LoadPopupMenu can find it later. The value true is only there to give the variable something to
// hold.
const bool g_registered = [] {
    // The address of a static object in this module is enough for ModuleOf to tell which module
    // the table belongs to.
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.menus = kTrayMenus});
    return true;
}();

// ---- the toolkit's tray -----------------------------------------------------------

// One icon in the tray; its mouse events go to the tray window as the
// mouse messages.
class TaskBarIcon : public wxTaskBarIcon {
  public:
    // Each toolkit event is translated to the message number that OnTrayNotify switches on. No
    // middle button event is bound, so the OnMButton handlers are not reached through this back
    // end.
    TaskBarIcon(unsigned id, CSysTrayWnd& window) : id_(id), window_(window) {
        Bind(wxEVT_TASKBAR_MOVE, [this](wxTaskBarIconEvent&) { Report(WM_MOUSEMOVE); });
        Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) { Report(WM_LBUTTONDOWN); });
        Bind(wxEVT_TASKBAR_LEFT_UP, [this](wxTaskBarIconEvent&) { Report(WM_LBUTTONUP); });
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { Report(WM_LBUTTONDBLCLK); });
        Bind(wxEVT_TASKBAR_RIGHT_DOWN, [this](wxTaskBarIconEvent&) { Report(WM_RBUTTONDOWN); });
        Bind(wxEVT_TASKBAR_RIGHT_UP, [this](wxTaskBarIconEvent&) { Report(WM_RBUTTONUP); });
        Bind(wxEVT_TASKBAR_RIGHT_DCLICK, [this](wxTaskBarIconEvent&) { Report(WM_RBUTTONDBLCLK); });
    }

  private:
    void Report(unsigned message) { window_.OnTrayNotify(id_, static_cast<long>(message)); }

    unsigned id_;
    // Held by reference, so the window must outlive the icon. CSysTrayIcon declares window_ before
    // backend_, and members are destroyed in reverse order, so the back end goes first.
    CSysTrayWnd& window_;
};

class TaskBarBackend : public SysTrayBackend {
  public:
    ~TaskBarBackend() override {
        for (auto& [id, icon] : icons_) Drop(icon);
    }

    // Here the map decides whether an icon is in the tray, independently of the record's flags.
    // Adding an id twice, or modifying or deleting an absent one, gives FALSE and changes nothing.
    BOOL Notify(int message, const SysTrayRecord& record, CSysTrayWnd& window) override {
        auto found = icons_.find(record.uID);
        switch (message) {
            case NIM_ADD:
                if (found != icons_.end() || !wxTaskBarIcon::IsAvailable()) return FALSE;
                found = icons_.emplace(record.uID, new TaskBarIcon(record.uID, window)).first;
                return Apply(found->second, record);
            case NIM_MODIFY:
                return found != icons_.end() && Apply(found->second, record);
            case NIM_DELETE:
                if (found == icons_.end()) return FALSE;
                Drop(found->second);
                icons_.erase(found);
                return TRUE;
            default:
                return FALSE;
        }
    }

  private:
    static BOOL Apply(TaskBarIcon* icon, const SysTrayRecord& record) {
        bool done = true;
        // The toolkit sets image and tip in one call, so either flag sends both from the record. A
        // change of the tip alone therefore still needs a valid icon in the record.
        if ((record.uFlags & (NIF_ICON | NIF_TIP)) != 0)
            done = icon->SetIcon(record.icon, record.tip);
        // The balloon has no influence on the result: with NIF_INFO alone, done stays true.
        if ((record.uFlags & NIF_INFO) != 0 && !record.info.empty()) {
            wxNotificationMessage balloon(record.infoTitle, record.info);
            // The record holds milliseconds and the toolkit takes whole seconds: 10000 gives 10,
            // while 500 divides to 0 and is raised to 1. A 0 would mean a notification that never
            // times out. Destroying the local object does not hide the notification.
            balloon.Show(std::max<int>(1, static_cast<int>(record.uTimeout / 1000)));
        }
        return done ? TRUE : FALSE;
    }
    static void Drop(TaskBarIcon* icon) {
        // Takes the image out of the tray at once, since the deletion that Destroy arranges may
        // come later.
        icon->RemoveIcon();
        icon->Destroy();  // deleted once no event of it is pending
    }

    std::map<unsigned, TaskBarIcon*> icons_;
};

}  // namespace

std::unique_ptr<SysTrayBackend> MakeTaskBarBackend() {
    return std::make_unique<TaskBarBackend>();
}

// ---- CSysTrayWnd ----------------------------------------------------------------------

long CSysTrayWnd::OnTrayNotify(unsigned long wParam, long lParam) {
    auto id = static_cast<unsigned>(wParam);
    // The reports carry no position, so the pointer is read when the report arrives. The handlers
    // get screen coordinates, which is what ShowPopupMenu expects.
    wxPoint at = wxGetMousePosition();
    switch (static_cast<unsigned>(lParam)) {
        case WM_MOUSEMOVE:
            owner_->OnMouseMove(id, at.x, at.y);
            break;
        case WM_LBUTTONDOWN:
            owner_->OnLButtonDown(id, at.x, at.y);
            break;
        case WM_LBUTTONUP:
            owner_->OnLButtonUp(id, at.x, at.y);
            break;
        case WM_LBUTTONDBLCLK:
            owner_->OnLButtonDblClk(id, at.x, at.y);
            break;
        case WM_RBUTTONDOWN:
            owner_->OnRButtonDown(id, at.x, at.y);
            break;
        case WM_RBUTTONUP:
            owner_->OnRButtonUp(id, at.x, at.y);
            break;
        case WM_RBUTTONDBLCLK:
            owner_->OnRButtonDblClk(id, at.x, at.y);
            break;
        case WM_MBUTTONDOWN:
            owner_->OnMButtonDown(id, at.x, at.y);
            break;
        case WM_MBUTTONUP:
            owner_->OnMButtonUp(id, at.x, at.y);
            break;
        case WM_MBUTTONDBLCLK:
            owner_->OnMButtonDblClk(id, at.x, at.y);
            break;
        default:
            break;
    }
    return 0;
}

// ---- CSysTrayIcon ---------------------------------------------------------------------

CSysTrayIcon::CSysTrayIcon(std::unique_ptr<SysTrayBackend> backend)
    : window_(this), backend_(backend ? std::move(backend) : MakeTaskBarBackend()) {
    (void)g_registered;
}

// RemoveIcon erases the record even when the back end refuses the deletion, so the list shrinks on
// each pass and the loop ends.
CSysTrayIcon::~CSysTrayIcon() {
    while (!icons_.empty()) RemoveIcon(icons_.front()->uID);
}

// The records are held by pointer, so the result stays valid while other icons are added or
// removed, until RemoveIcon is called for this id.
SysTrayRecord* CSysTrayIcon::FindIcon(unsigned id) {
    for (auto& record : icons_) {
        if (record->uID == id) return record.get();
    }
    return nullptr;
}

BOOL CSysTrayIcon::Notify(int message, SysTrayRecord& record) {
    record.cbSize = kTrayRecordSize;
    return backend_->Notify(message, record, window_);
}

// Ids are unique in the list, which lets the other methods stop at the first match. The new
// record's flags stay 0, so the first RefreshIcon chooses NIM_ADD.
BOOL CSysTrayIcon::AddIcon(const wxIcon& icon, unsigned id, const CString& tip) {
    if (FindIcon(id) != nullptr || !icon.IsOk()) return FALSE;
    auto record = std::make_unique<SysTrayRecord>();
    record->uID = id;
    record->icon = icon;
    record->tip = tip.Left(kTrayTipLength);
    icons_.push_back(std::move(record));
    return TRUE;
}

BOOL CSysTrayIcon::RefreshIcon(unsigned id) {
    SysTrayRecord* record = FindIcon(id);
    if (record == nullptr) return FALSE;
    // Must be read before the next line overwrites the flags, as they are the only sign here of
    // whether the icon is already shown.
    bool inTray = record->uFlags != 0;
    // Assigned rather than combined, which drops an earlier NIF_INFO: a refresh does not show an
    // old balloon again.
    record->uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    BOOL done = Notify(inTray ? NIM_MODIFY : NIM_ADD, *record);
    // An addition the tray refused leaves the record out of it, so the next
    // refresh tries to add it again.
    if (!inTray && !done) record->uFlags = 0;
    return done;
}

BOOL CSysTrayIcon::SetIcon(unsigned id, const wxIcon& icon) {
    SysTrayRecord* record = FindIcon(id);
    if (record == nullptr) return FALSE;
    // An invalid icon is traced and refused before the record is touched, so the previous image is
    // kept.
    if (!icon.IsOk()) {
        new_dbg_str(kConsoleTraceMask, "SysTrayIcon:: hIcon == NULL\n");
        return FALSE;
    }
    record->icon = icon;
    record->uFlags |= NIF_ICON;
    return Notify(NIM_MODIFY, *record);
}

BOOL CSysTrayIcon::SetTooltip(unsigned id, const CString& tip) {
    SysTrayRecord* record = FindIcon(id);
    if (record == nullptr) return FALSE;
    record->tip = tip.Left(kTrayTipLength);
    record->uFlags |= NIF_TIP;
    return Notify(NIM_MODIFY, *record);
}

BOOL CSysTrayIcon::ShowBalloon(unsigned id, const CString& title, const CString& text,
                               unsigned flags, unsigned timeoutSeconds) {
    SysTrayRecord* record = FindIcon(id);
    if (record == nullptr) return FALSE;
    record->infoTitle = title;
    record->info = text;
    record->dwInfoFlags = flags;
    // Callers give seconds and the record keeps milliseconds: 5 becomes 5000.
    record->uTimeout = timeoutSeconds * 1000;
    record->uFlags |= NIF_INFO;
    return Notify(NIM_MODIFY, *record);
}

BOOL CSysTrayIcon::HideIcon(unsigned id) {
    SysTrayRecord* record = FindIcon(id);
    if (record == nullptr) return FALSE;
    // Zero flags mark the record as out of the tray, so a later RefreshIcon adds it again with the
    // icon and tip it still holds.
    record->uFlags = 0;
    return Notify(NIM_DELETE, *record);
}

// The back end gets the record by reference, so it is told before the record is erased. The result
// is the back end's answer: for an icon that was never shown, TaskBarBackend gives FALSE, yet the
// record is gone.
BOOL CSysTrayIcon::RemoveIcon(unsigned id) {
    SysTrayRecord* record = FindIcon(id);
    if (record == nullptr) return FALSE;
    record->uFlags = 0;
    BOOL done = Notify(NIM_DELETE, *record);
    std::erase_if(icons_, [record](const auto& held) { return held.get() == record; });
    return done;
}

BOOL CSysTrayIcon::ShowPopupMenu(wxMenu* menu, int x, int y, wxWindow* owner) {
    if (menu == nullptr || owner == nullptr) return FALSE;
    // On Windows, a menu opened from the tray closes on a click elsewhere only if its owner is in
    // the foreground, so the owner is raised first.
    owner->Raise();
    // PopupMenu wants a position relative to the owner's client area, hence the conversion from
    // screen coordinates.
    return owner->PopupMenu(menu, owner->ScreenToClient(wxPoint(x, y))) ? TRUE : FALSE;
}

// ---- CMySysTrayIcon -------------------------------------------------------------------

CString TrayTipText(const CString& productName, bool connected, const CString& serverName) {
    if (connected) return CString::Format("%s - [%s]", productName, serverName);
    return CString::Format("%s - Not Connected", productName);
}

namespace {

// The server the console's connection reaches; false when it has none.
bool ConnectedServer(CString* server) {
    CCommunication* connection = GetCommunication();
    // The caller's string is written only when there is a live connection. Otherwise it keeps its
    // content, and TrayTipText ignores it.
    if (connection == nullptr || !connection->IsConnected()) return false;
    *server = connection->m_server;
    return true;
}

}  // namespace

void CMySysTrayIcon::OnRButtonDown(unsigned id, int x, int y) {
    new_dbg_str(kConsoleTraceMask, "->my_systrayicon::OnRButtonDown \n");
    // The menu is built anew for each click and freed on return, after PopupMenu has finished with
    // it.
    std::unique_ptr<wxMenu> menu(ui::LoadPopupMenu(IDR_SYSTEM_TRAY, 0));
    wxWindow* mainWindow = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    if (menu && mainWindow != nullptr) ShowPopupMenu(menu.get(), x, y, mainWindow);
    new_dbg_str(kConsoleTraceMask, "<-my_systrayicon::OnRButtonDown \n");
}

void CMySysTrayIcon::OnLButtonDblClk(unsigned id, int x, int y) {
    new_dbg_str(kConsoleTraceMask, "->my_systrayicon::OnLButtonDblClk \n");
    if (wxWindow* mainWindow = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr) {
        // Sends the same command as the Show Organizer menu entry, so one handler in the main
        // window serves both. ProcessEvent runs it before this method returns.
        wxCommandEvent show(wxEVT_MENU, ID_SHOW_ORGANIZER);
        show.SetEventObject(mainWindow);
        mainWindow->GetEventHandler()->ProcessEvent(show);
    }
    new_dbg_str(kConsoleTraceMask, "<-my_systrayicon::OnLButtonDblClk \n");
}

// Refreshes the tip just as the pointer reaches the icon, so the text the user is about to read
// reflects the current connection.
void CMySysTrayIcon::OnMouseMove(unsigned id, int x, int y) {
    UpdateTooltip(id);
}

void CMySysTrayIcon::UpdateTooltip(unsigned id) {
    CString server;
    bool connected = ConnectedServer(&server);
    SetTooltip(id, TrayTipText(GetProductName(), connected, server));
}
