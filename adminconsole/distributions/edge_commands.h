// The distribution details window's commands on the selected edge jobs of
// its edge list: the edge menu (172) with its rules, the keys of table 304,
// abort, hold and continue in one control request, one edge's preview and
// confirmation, its detail, property and rollback windows, its reports and
// send to support. None acts on the distribution itself.
//
// The commands live on the edge list (as its client object), so the window
// only attaches them once its list is made.
#pragma once

#include <wx/clntdata.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "joblists/window_commands.h"

class CEdgeListRows;
class CQueryDoc;
class wxListCtrl;
class wxMenu;
struct control_req;
struct nodelink_session;

enum DistributionEdgeCommandId : int {
    IDR_EDGE_MENU = 172,
    ID_EDGE_ABORT = 32783,
    ID_EDGE_HOLD_INDEFINITELY = 37009,
    ID_EDGE_HOLD_UNTIL = 32786,
    ID_EDGE_CONTINUE = 32784,
    ID_EDGE_ROLLBACK = 33000,
    ID_EDGE_PREVIEW = 32837,
    ID_EDGE_DETAIL = 32781,
    ID_EDGE_PROPERTIES = 32865,
    ID_EDGE_SELECT_ALL = 32884,
    ID_EDGE_REFRESH = 1143,
    ID_EDGE_SEND_TO_SUPPORT = 1624,
    ID_EDGE_VIEW_REPORT = 1127,
};

// The client library's control call; tests put a stand-in in place (null:
// the library's own). The call in place before.
using EdgeControlCall = std::function<int(nodelink_session*, control_req** table, int count)>;
ADMINCONSOLE_API EdgeControlCall SetEdgeControlCall(EdgeControlCall call);

class ADMINCONSOLE_API DistributionEdgeCommands : public JobWindowView, public wxClientData {
  public:
    // `refresh` runs the window's refresh (F5).
    DistributionEdgeCommands(wxListCtrl* list, CEdgeListRows* rows, ThreadList* threads,
                             const ui::WindowRef& owner, std::function<void()> refresh);

    std::vector<CQueryDoc*> SelectedRecords() override;
    wxWindow* ViewWindow() override;
    void DisplayList() override {}
    ThreadList* Threads() override { return m_threads; }
    ui::WindowRef Owner() override { return m_owner; }

    // Menu 172's first pop-up as the selection allows it; null with no
    // selection (or an edge without record, after its message).
    std::unique_ptr<wxMenu> BuildEdgeMenu();
    // At the point (list coordinates), or at the client area's top-left
    // moved 5 right and down when the keyboard asked.
    void OnContextMenu(const wxPoint& at, bool fromKeyboard);
    // A command of the menu, the keys or the list: true when it was one.
    bool OnCommand(int id);

    void CommonCommand(const CString& name, int type, int value);
    void OnMenuPreview();
    void OnMenuDetail();
    void OnSelectAll();

  private:
    wxListCtrl* m_list;
    CEdgeListRows* m_rows;
    ThreadList* m_threads;
    ui::WindowRef m_owner;
    std::function<void()> m_refresh;
};

// The View button of the window's Reports box: the report named by the
// box's selection, for the distribution itself.
ADMINCONSOLE_API void ViewDistributionReport(const CString& reportName, const CString& jobId,
                                             ThreadList* threads, const ui::WindowRef& owner);

// Makes the commands the list's own and wires its menu, keys, double click
// and commands.
ADMINCONSOLE_API DistributionEdgeCommands* AttachDistributionEdgeCommands(
    wxListCtrl* list, CEdgeListRows* rows, ThreadList* threads, const ui::WindowRef& owner,
    std::function<void()> refresh);
