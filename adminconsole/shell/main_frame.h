// The console window: the document (CAppDoc) and frame (CMainFrame) of the
// console's single-document template, whose view is the edition's job list.
// The frame holds the menus and accelerators, the status bar with the job
// list's panes, the job stage bar and the refresh timer.
#pragma once

#include <wx/docview.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <span>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CWindowSlot;

// Sent to the main frame: a job's data to support.
inline constexpr unsigned kSendToSupportMessage = 1618;

// Resources and commands of the console window.
enum MainFrameId : int {
    IDR_MAINFRAME = 128,       // the template's resource: the J5 menu, the accelerators
    IDR_MAINFRAME_QMT = 1008,  // the QMT and NVO menu
    ID_JOB_STAGE_BAR = 134,    // the stage bar's control id
    ID_VIEW_STAGE_BAR = 32771,
    ID_PREFERENCES = 32772,
    ID_REFRESH = 32773,
    ID_PAUSE_REFRESH = 32774,
    ID_CONNECT = 32775,
    ID_DISCONNECT = 32776,
    ID_EDIT_SELECT_ALL = 57642,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_VIEW_STATUS_BAR = 59393,
};

// The status bar's panes, in order: jobs, selected jobs, user, center,
// refresh interval, satellite filter.
inline constexpr int kStatusPaneIds[] = {59139, 59138, 144, 143, 145, 61478};
// The stage bar's panes: the QMT edition's six and the J5 edition's ten.
inline constexpr int kQMTStagePaneIds[] = {135, 136, 137, 138, 139, 140};
inline constexpr int kJ5StagePaneIds[] = {135, 136, 173, 174, 137, 138, 175, 176, 139, 140};
inline constexpr int kTransferStagePaneId = 138;

class ADMINCONSOLE_API CAppDoc : public wxDocument {
  public:
    bool OnNewDocument() override;

  private:
    wxDECLARE_DYNAMIC_CLASS(CAppDoc);
};

class ADMINCONSOLE_API CMainFrame : public wxDocParentFrame {
  public:
    CMainFrame(wxDocManager* manager, wxDocument* document);
    ~CMainFrame() override;

    // The window of the view: the frame lays it out above the stage bar and
    // gives it the keyboard focus.
    void SetViewWindow(wxWindow* window);
    wxWindow* GetViewWindow() const { return viewWindow_; }

    // The panes, by their indicator ids; false for an id the bar lacks.
    bool SetPaneText(int paneId, const CString& text);
    CString GetPaneText(int paneId) const;
    wxStatusBar* GetStageBar() const { return stageBar_; }
    std::span<const int> StagePaneIds() const;
    // The pane's width in pixels, -1 for an id the bar lacks.
    int GetStagePaneWidth(int paneId) const;
    // The stage panes' widths for the frame's width: their shares of it,
    // moved from the panes with room to those whose bars' usual texts
    // need more (the job list calls it again once its bars are in).
    void LayOutStageBar();

    // The refresh timer: every `Refresh rate` seconds of the preferences
    // (10 without them) unless auto refresh is paused.
    void StartRefreshTimer();
    bool IsRefreshRunning() const { return refreshTimer_.IsRunning(); }
    int GetRefreshMilliseconds() const { return refreshTimer_.GetInterval(); }

    // "<product> Console", and " - <center>" when connected.
    void UpdateTitle();

    // Run by each new frame: the job lists start their query thread here.
    static void SetCreationHook(std::function<void(CMainFrame*)> hook);
    // Message kSendToSupportMessage (a job's data to support, wParam the job
    // record, lParam the asking thread's id); the job lists set the handler.
    static void SetSendToSupportHook(std::function<void(void* job, unsigned long thread)> hook);
    void SendJobToSupport(void* job, unsigned long thread);

  protected:
    void OnConsoleMessage(wxEvent& event);
    void OnRefreshTimer(wxTimerEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnViewStageBar(wxCommandEvent& event);
    void OnUpdateViewStageBar(wxUpdateUIEvent& event);
    void OnViewStatusBar(wxCommandEvent& event);
    void OnUpdateViewStatusBar(wxUpdateUIEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnPauseRefresh(wxCommandEvent& event);
    void OnUpdatePauseRefresh(wxUpdateUIEvent& event);
    void OnPreferences(wxCommandEvent& event);
    void OnUpdatePreferences(wxUpdateUIEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);

  private:
    void CreateBars();
    void RestorePlacement();
    void KeepPlacement();

    wxWindow* viewWindow_ = nullptr;
    wxStatusBar* stageBar_ = nullptr;
    wxTimer refreshTimer_;
    // Which console of the account's open at once this one is; one opened
    // while others are goes a step down and right of the kept placement,
    // which it keeps as it was unless it is moved or sized.
    std::unique_ptr<CWindowSlot> slot_;
    RECT keptPlacement_{};
    wxRect cascadedTo_;

    wxDECLARE_EVENT_TABLE();
};

// The console window of a view being created (from its OnCreate): the
// frame becomes the view's; the view then makes its window with the frame
// as parent and hands it to SetViewWindow.
ADMINCONSOLE_API CMainFrame* NewConsoleFrame(wxView* view);

// The view class that kinds 0 (job list) and 3 (administration) of
// gui_allocate use; until the job lists and the administration console give
// theirs, a placeholder list.
ADMINCONSOLE_API void SetConsoleViewClass(int kind, wxClassInfo* viewClass);
ADMINCONSOLE_API wxClassInfo* GetConsoleViewClass(int kind);
// The document class of kind 0 or 3 (null: CAppDoc).
ADMINCONSOLE_API void SetConsoleDocClass(int kind, wxClassInfo* docClass);
// The console window's template for kind 0 or 3; null when out of memory.
ADMINCONSOLE_API wxDocTemplate* NewConsoleTemplate(int kind);

// The console window (a CMainFrame), null before it is made.
ADMINCONSOLE_API CMainFrame* GetMainFrame();
