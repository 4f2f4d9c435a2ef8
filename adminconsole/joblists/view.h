// The console window's view: the edition's job list (CListDisplayQMT for
// the QMT and NVO editions, CListDisplay for J5) in the main frame, with
// the Connect, Reconnect and Disconnect commands in the File menu and the
// job-state Filter menu. The library registers it as the job list console's
// view (gui_allocate kind 0).
#pragma once

#include <wx/docview.h>

#include <memory>

#include "core/shell/console_api.h"

class CJobListCtrl;
class JobListCommandTarget;

class ADMINCONSOLE_API CJobListView : public wxView {
  public:
    bool OnCreate(wxDocument* document, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;
    void OnChangeFilename() override;

    CJobListCtrl* GetList() const { return list_; }
    // The job commands' view of the list (null before OnCreate).
    JobListCommandTarget* CommandTarget() const { return commands_.get(); }

    CJobListView();
    ~CJobListView() override;

  private:
    void AddMenus();
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnConsoleMessage(class wxEvent& event);
    void AddSatelliteFilter(class wxMenu* filter);
    void OnFilterBySatellite(wxCommandEvent& event);
    void AttachJobCommands();
    void OnJobCommand(wxCommandEvent& event);
    void OnUpdateJobCommand(wxUpdateUIEvent& event);
    void OnContextMenu(class wxContextMenuEvent& event);
    void OnListWindowCommand(wxCommandEvent& event);
    void OnUpdateListWindowCommand(class wxUpdateUIEvent& event);

    CJobListCtrl* list_ = nullptr;
    bool closed_ = false;
    std::unique_ptr<JobListCommandTarget> commands_;

    wxDECLARE_DYNAMIC_CLASS(CJobListView);
};
