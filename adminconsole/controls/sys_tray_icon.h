// Icons in the desktop's notification area (the tray). CSysTrayIcon keeps
// one record per icon id (icon, tip, balloon and the flags of what the next
// change applies) and decides for each call whether the icon is added,
// modified or deleted; a small back end carries the decision out: the
// toolkit's wxTaskBarIcon, or a fake in tests. The back end reports mouse
// events to CSysTrayWnd, which calls the icon's handlers.
//
// Desktops without a tray (a bare X server, plain GNOME) have no icon: the
// back end refuses the addition and nothing else changes.
#pragma once

#include <wx/event.h>
#include <wx/icon.h>

#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxMenu;
class wxWindow;
class CSysTrayIcon;

// What a change applies, as the record's flags name it.
enum : unsigned { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4, NIF_INFO = 0x10 };
// The three decisions.
enum : int { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
// The mouse messages the back end reports.
enum : unsigned {
    WM_MOUSEMOVE = 0x200,
    WM_LBUTTONDOWN = 0x201,
    WM_LBUTTONUP = 0x202,
    WM_LBUTTONDBLCLK = 0x203,
    WM_RBUTTONDOWN = 0x204,
    WM_RBUTTONUP = 0x205,
    WM_RBUTTONDBLCLK = 0x206,
    WM_MBUTTONDOWN = 0x207,
    WM_MBUTTONUP = 0x208,
    WM_MBUTTONDBLCLK = 0x209,
};
// The callback message number of the records.
inline constexpr unsigned WM_TRAY_NOTIFY = 1025;
// A tip holds at most this many characters; a longer one is cut.
inline constexpr size_t kTrayTipLength = 127;
// The record's size as the version-5 record has it.
inline constexpr unsigned kTrayRecordSize = 936;

struct SysTrayRecord {
    unsigned cbSize = kTrayRecordSize;
    unsigned uID = 0;
    unsigned uFlags = 0;  // 0 also: not in the tray yet
    unsigned uCallbackMessage = WM_TRAY_NOTIFY;
    wxIcon icon;
    CString tip;
    CString info;
    CString infoTitle;
    unsigned uTimeout = 0;  // milliseconds
    unsigned dwInfoFlags = 0;
};

// Receives the back end's mouse reports and calls the owner's handlers.
class ADMINCONSOLE_API CSysTrayWnd : public wxEvtHandler {
  public:
    explicit CSysTrayWnd(CSysTrayIcon* owner) : owner_(owner) {}
    // wParam the icon id, lParam the mouse message; always 0.
    long OnTrayNotify(unsigned long wParam, long lParam);

  private:
    CSysTrayIcon* owner_;
};

// Carries out the record machine's decisions.
class ADMINCONSOLE_API SysTrayBackend {
  public:
    virtual ~SysTrayBackend() = default;
    // NIM_ADD, NIM_MODIFY or NIM_DELETE of the record; the shell's answer.
    virtual BOOL Notify(int message, const SysTrayRecord& record, CSysTrayWnd& window) = 0;
};

// The toolkit's tray: a wxTaskBarIcon per icon in the tray, balloons as
// desktop notifications. Refuses additions when the desktop has no tray.
ADMINCONSOLE_API std::unique_ptr<SysTrayBackend> MakeTaskBarBackend();

class ADMINCONSOLE_API CSysTrayIcon {
  public:
    // Null: the toolkit's tray.
    explicit CSysTrayIcon(std::unique_ptr<SysTrayBackend> backend = nullptr);
    virtual ~CSysTrayIcon();
    CSysTrayIcon(const CSysTrayIcon&) = delete;
    CSysTrayIcon& operator=(const CSysTrayIcon&) = delete;

    // A record, not yet shown; FALSE for an id already present or no icon.
    BOOL AddIcon(const wxIcon& icon, unsigned id, const CString& tip);
    // Shows the record: added when it is not in the tray, else modified.
    BOOL RefreshIcon(unsigned id);
    BOOL SetIcon(unsigned id, const wxIcon& icon);
    BOOL SetTooltip(unsigned id, const CString& tip);
    // The time-out is in seconds.
    BOOL ShowBalloon(unsigned id, const CString& title, const CString& text, unsigned flags,
                     unsigned timeoutSeconds);
    // Takes the icon out of the tray; the record stays for RefreshIcon.
    BOOL HideIcon(unsigned id);
    // Takes it out and forgets the record.
    BOOL RemoveIcon(unsigned id);
    SysTrayRecord* FindIcon(unsigned id);

    // Pops the menu up at (x, y) on the screen for the owner, which gets its
    // commands. The toolkit's menus have no bold default item.
    BOOL ShowPopupMenu(wxMenu* menu, int x, int y, wxWindow* owner);

    virtual void OnLButtonDown(unsigned id, int x, int y) {}
    virtual void OnRButtonDown(unsigned id, int x, int y) {}
    virtual void OnMButtonDown(unsigned id, int x, int y) {}
    virtual void OnLButtonUp(unsigned id, int x, int y) {}
    virtual void OnRButtonUp(unsigned id, int x, int y) {}
    virtual void OnMButtonUp(unsigned id, int x, int y) {}
    virtual void OnLButtonDblClk(unsigned id, int x, int y) {}
    virtual void OnRButtonDblClk(unsigned id, int x, int y) {}
    virtual void OnMButtonDblClk(unsigned id, int x, int y) {}
    virtual void OnMouseMove(unsigned id, int x, int y) {}

    CSysTrayWnd& GetWindow() { return window_; }

  private:
    BOOL Notify(int message, SysTrayRecord& record);

    CSysTrayWnd window_;
    std::unique_ptr<SysTrayBackend> backend_;
    std::vector<std::unique_ptr<SysTrayRecord>> icons_;
};

// The tray menu's resource and its commands.
enum SysTrayMenuId : int {
    IDR_SYSTEM_TRAY = 1010,
    ID_SHOW_ORGANIZER = 35001,
    ID_CONNECT_NVO = 32787,
    ID_HELP_CONTENTS = 32891,
    ID_HELP_INDEX_TRAY = 57666,
    ID_HELP_SEARCH_TRAY = 57667,
    ID_KNOWLEDGE_BASE = 32885,
    ID_SUPPORT = 32886,
    ID_APP_ABOUT_TRAY = 57664,
    ID_APP_EXIT_TRAY = 57665,
};

// The tip of the console's icon: "<product> - [<server>]" while connected,
// "<product> - Not Connected" otherwise.
ADMINCONSOLE_API CString TrayTipText(const CString& productName, bool connected,
                                     const CString& serverName);

// The hosts-tree console's tray icon: the tray menu on the right button,
// the main window back on a double click, the connection state in its tip.
class ADMINCONSOLE_API CMySysTrayIcon : public CSysTrayIcon {
  public:
    using CSysTrayIcon::CSysTrayIcon;

    void OnRButtonDown(unsigned id, int x, int y) override;
    void OnLButtonDblClk(unsigned id, int x, int y) override;
    void OnMouseMove(unsigned id, int x, int y) override;

    // Rebuilds the tip of the icon from the connection now. Toolkits need
    // not report the pointer over the icon, so the console calls this when
    // the connection changes too.
    void UpdateTooltip(unsigned id);
};
