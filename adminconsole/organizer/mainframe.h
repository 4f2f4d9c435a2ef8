// The Organizer's window: CVx_admin_consoleDoc (no data of its own) and
// CMainFrameAdminCosole, the frame with the administration menu, the tool
// bar with the Open Console drop-down, the status bar whose organizer and
// user panes the view fills, the tray icon, help, Knowledge Base and
// Support.
#pragma once

#include <wx/docview.h>
#include <wx/statusbr.h>

#include <memory>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CMySysTrayIcon;
class CVx_admin_consoleView;
class wxHtmlHelpController;
class wxToolBar;

class ADMINCONSOLE_API CVx_admin_consoleDoc : public wxDocument {
  public:
    bool OnNewDocument() override { return wxDocument::OnNewDocument(); }

  private:
    wxDECLARE_DYNAMIC_CLASS(CVx_admin_consoleDoc);
};

// The status bar: panes sized to their texts, a red frame around the
// organizer and user panes while the organizer is offline, and the SSL sign
// in the organizer pane of an SSL session.
class ADMINCONSOLE_API COrganizerStatusBar : public wxStatusBar {
  public:
    explicit COrganizerStatusBar(wxWindow* parent);
    void SetPanes(const CString& organizer, const CString& user, bool offline, bool ssl);
    bool IsOfflineFramed() const { return offline_; }
    bool ShowsSslSign() const { return ssl_; }

  protected:
    void DrawField(wxDC& dc, int i, int textHeight) override;

  private:
    bool offline_ = true;
    bool ssl_ = false;
};

class ADMINCONSOLE_API CMainFrameAdminCosole : public wxDocParentFrame {
  public:
    CMainFrameAdminCosole(wxDocManager* manager, wxDocument* document);
    ~CMainFrameAdminCosole() override;

    void SetView(CVx_admin_consoleView* view) { view_ = view; }
    CVx_admin_consoleView* GetAdminView() const { return view_; }
    COrganizerStatusBar* GetOrganizerStatusBar() const { return statusBar_; }
    CMySysTrayIcon* GetTrayIcon() const { return tray_.get(); }

    void OnShowOrganizer();
    // The console drop-down of the tool bar's Open Console button.
    wxMenu* BuildConsoleDropdown() const;
    // The address Support opens (Knowledge Base's without the query).
    CString GetSupportAddress() const;
    CString GetKnowledgeBaseAddress() const;

    // Minimising hides the window into the tray, where the desktop has one.
    static bool HidesToTray();

  private:
    void CreateBars();
    void OnIconize(wxIconizeEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnToolDropdown(wxCommandEvent& event);
    void OnHelp(wxHelpEvent& event);
    void OpenAddress(const CString& address);
    wxHtmlHelpController* Help();

    CVx_admin_consoleView* view_ = nullptr;
    COrganizerStatusBar* statusBar_ = nullptr;
    wxToolBar* toolBar_ = nullptr;
    std::unique_ptr<CMySysTrayIcon> tray_;
    wxHtmlHelpController* help_ = nullptr;
};

// The Organizer's title (the application title of the administration
// console): the product's Organizer, and the organizer host or "Offline".
ADMINCONSOLE_API void CreateOrganizerTitle();
// The Organizer's frame, null before it is made.
ADMINCONSOLE_API CMainFrameAdminCosole* GetOrganizerFrame();
