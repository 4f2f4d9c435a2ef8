// The job commands as the console window's job list view offers them: the
// list's selection and thread list seen through JobWindowView, the Actions
// menu and the context menu with the commands' states, and the dispatch of
// a command id (menu, context menu or key) to the command.
#pragma once

#include <wx/gdicmn.h>

#include <functional>

#include "core/joblists/command_rules.h"
#include "core/shell/console_api.h"
#include "joblists/window_commands.h"

class CJobListCtrl;
class wxMenu;
class wxWindow;

// The list as the commands see it: its selected rows' records in list
// order, its window and its thread list.
class ADMINCONSOLE_API JobListCommandTarget final : public JobWindowView {
  public:
    explicit JobListCommandTarget(CJobListCtrl& list) : list_(list) {}

    std::vector<CQueryDoc*> SelectedRecords() override;
    wxWindow* ViewWindow() override;
    void DisplayList() override;
    ThreadList* Threads() override;
    ui::WindowRef Owner() override;

  private:
    CJobListCtrl& list_;
};

// The ids the view hands to RunJobCommand.
ADMINCONSOLE_API bool IsJobCommandId(int id);

// The commands' states for the view's selection now.
ADMINCONSOLE_API ActionsMenuState JobCommandStates(JobListView& view, bool j5);

// The job commands of the edition, appended to the Actions menu (and the
// context menu) after a separator.
ADMINCONSOLE_API void AppendJobCommands(wxMenu* menu, bool j5);

// The context menu over the selection: the job commands with their states
// and, for one job, its Reports pop-up. The caller shows it and owns it;
// null when nothing is selected.
ADMINCONSOLE_API wxMenu* MakeJobContextMenu(JobListView& view, bool j5);

// Shows the context menu over its owner and returns the chosen id
// (wxID_NONE: none); tests put a stand-in in place. Returns the one it
// replaced; null puts the toolkit's back.
using JobContextMenuRunner =
    std::function<int(wxWindow* owner, wxMenu& menu, const wxPoint& where)>;
ADMINCONSOLE_API JobContextMenuRunner SetJobContextMenuRunner(JobContextMenuRunner runner);
ADMINCONSOLE_API int RunJobContextMenu(wxWindow* owner, wxMenu& menu, const wxPoint& where);

// Runs a job command (or a command of the Reports pop-up, Send to Support
// among them) on the view's selection; false for an id that is neither. A
// command the selection does not allow does nothing.
ADMINCONSOLE_API bool RunJobCommand(JobWindowView& view, int id, bool j5);
