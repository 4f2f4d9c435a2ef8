// CVx_admin_consoleView: the Organizer's view, a form holding the hosts
// tree. Every command that changes the tree is made on the organizer
// first (the master directory there); the tree shows the change only after
// the organizer accepted it.
#pragma once

#include <wx/docview.h>
#include <wx/dragimag.h>
#include <wx/panel.h>
#include <wx/treebase.h>

#include <functional>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "organizer/ids.h"
#include "ui/vocabulary.h"

class CMyTreeCtrl;
class CTreeNode;
class wxMenu;
class wxMouseCaptureLostEvent;
class wxTreeEvent;

inline constexpr const char* kHostsViewCaption = "Hosts Tree";
inline constexpr const char* kOrganizerPlacementName = "OrganizerWndPlacement";

class ADMINCONSOLE_API CVx_admin_consoleView : public wxView {
  public:
    CVx_admin_consoleView() = default;
    ~CVx_admin_consoleView() override;

    bool OnCreate(wxDocument* document, long flags) override;
    void OnDraw(wxDC*) override {}
    bool OnClose(bool deleteWindow) override;
    // The title comes from the organizer session, never from the document.
    void OnChangeFilename() override { UpdateTitleNow(); }
    void OnInitialUpdate();

    CMyTreeCtrl* GetTree() const { return m_tree; }
    wxWindow* GetForm() const { return m_form; }

    void OnAdminMenuAddGroup();
    void OnAdminMenuAddNode();
    void OnAdminMenuRename();
    void OnAdminMenuRemove();
    void OnAdminMenuConnect();
    void OnAdminMenuDisconnect();
    void OnAdminMenuProperties();
    void OnAdminMenuPropagateTo();
    void OnAdminMenuRefresh();
    void OnAdminMenuConnectOrganizer();
    void OnAdminMenuDefaults();
    void OnAdminMenuConsole(int commandId);

    // Whether a command is enabled now (the update handlers' rules).
    bool IsCommandEnabled(int commandId) const;
    // The status panes from the organizer session; true when they changed.
    bool UpdateStatusPanes();
    // Groups before hosts, by name, under the item (the root when none).
    void SortChildren(const wxTreeItemId& item);
    // The context menu of the selected node (built, not shown); null when
    // nothing is selected.
    wxMenu* BuildContextMenu() const;
    // The frame menu's "&Action" pop-up gets the console entries of the
    // selected host.
    void UpdateActionConsoleMenu();

    // Opening the console for a host (OpenHostConsole); tests put a
    // launcher of their own in its place.
    using ConsoleLauncher = std::function<void(CTreeNode* node, int commandId)>;
    static ConsoleLauncher SetConsoleLauncher(ConsoleLauncher launcher);

    // Drag and drop in the tree (organizer/consoleview_drag.cpp): the tree
    // changes first, then the organizer; Ctrl at the drop copies.
    void OnBeginDragTree(wxTreeEvent& event);
    void OnDropTreeItem(const wxPoint& treePoint);
    void EndDragging(bool withImage);
    // The new item under the group (an invalid one when nothing moved);
    // an invalid `after` puts it last.
    wxTreeItemId MoveTreeItem(const wxTreeItemId& source, const wxTreeItemId& group, bool copy,
                              const wxTreeItemId& after);
    bool IsDragging() const { return m_dragItem.IsOk(); }

  private:
    static void UpdateTitleNow();
    void BindTree();
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnFormSize(wxSizeEvent& event);
    void LayOutTree();
    void OnContextMenu(wxContextMenuEvent& event);
    void OnTreeKeyDown(wxKeyEvent& event);
    void OnItemExpanding(wxTreeEvent& event);
    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);
    void ShowContextMenu(const wxPoint& screenPoint);
    void ReloadTree();
    void EditLabelLater(const wxTreeItemId& item);
    bool RenameNode(const wxTreeItemId& item, const CString& text);
    void RebuildPaths(const wxTreeItemId& item);
    void InsertCreated(const wxTreeItemId& group, CTreeNode* node);
    // Fetch, connect (explicit or not), write back, probe, open the sheet.
    bool ConnectAndShow(CTreeNode* node, bool explicitConnect, bool probe);
    bool IsEditingLabel() const;
    void BindDrag();
    bool CanDrag(const wxTreeItemId& item);
    bool StartDragImage(const wxTreeItemId& item, const wxPoint& treePoint);
    void OnDragMotion(wxMouseEvent& event);
    void OnDragLeftUp(wxMouseEvent& event);
    void OnDragCaptureLost(wxMouseCaptureLostEvent& event);
    wxTreeItemId MoveBranch(const wxTreeItemId& source, const wxTreeItemId& group, bool copy,
                            const wxTreeItemId& after);
    void DropOn(const wxTreeItemId& dragged, const wxTreeItemId& target, bool copy);
    void CopyHostOnOrganizer(const CString& from, const CString& name, const CString& to,
                             const CString& groupName);

    wxPanel* m_form = nullptr;
    CMyTreeCtrl* m_tree = nullptr;
    CString m_organizerPane;
    CString m_userPane;
    bool m_offline = true;
    wxTreeItemId m_dragItem;
    wxDragImage* m_dragImage = nullptr;  // owned during a drag

    wxDECLARE_DYNAMIC_CLASS(CVx_admin_consoleView);
};
