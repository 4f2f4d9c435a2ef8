// The containers list: the containers of one place (local, or the center's
// own of the user or common ones), from which an operator creates, opens,
// removes, renames, copies and submits containers. It keeps the stored
// container enumeration open while the list shows its entries (each item's
// data is its entry) and closes it when the list is refilled and when the
// dialog goes, after the items.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "jobdef/container_flows.h"
#include "ui/dialog.h"

class wxCommandEvent;
class wxContextMenuEvent;
class wxKeyEvent;
class wxListCtrl;
class wxListEvent;
class wxMenu;
class wxUpdateUIEvent;
struct nodelink_stored_container;
struct stored_object_search_context;

class ADMINCONSOLE_API CContainerMaint : public ui::Dialog {
  public:
    explicit CContainerMaint(wxWindow* parent = nullptr);
    ~CContainerMaint() override;

    int DoModal() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    BOOL DisplayContainerList();
    void OnContNew();
    void OnContUpdate();
    void OnContRemove();
    void OnContSubmit();
    void ContainerCopyRename(int mode);
    void LoadContainerDialog(int action, const CString& name, const CString& description);

    // The location code of the radios' values.
    uint32_t LocationCode() const;
    // The context menu as it would pop up now; the caller owns it.
    wxMenu* MakeContextMenu();
    wxListCtrl* ContainerList() const { return m_list; }

    // What the dialog reaches containers and submits jobs with (tests put
    // stand-ins in place before the run).
    void SetContainerService(std::unique_ptr<ContainerService> service);
    void SetJobSubmitter(ContainerJobSubmitter submitter) { m_submit = std::move(submitter); }

    // The sort state every containers list of the process shares.
    static int SortColumn();
    static bool SortAscending();

    int m_location = 0;  // 0 local, 1 center
    int m_scope = 0;     // 0 user specific, 1 common
    CString m_count;

  private:
    void ClearList();
    int SelectedCount() const;
    long FirstSelected() const;
    void FocusList();
    void OnRadio(wxCommandEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnUpdateControls(wxUpdateUIEvent& event);
    void OnCharHookList(wxKeyEvent& event);
    void EnableScope();
    void StoreChoice() const;
    void LayOut();

    bool m_initialised = false;
    wxListCtrl* m_list = nullptr;
    stored_object_search_context* m_enumeration = nullptr;
    std::vector<nodelink_stored_container*> m_entries;
    std::unique_ptr<ContainerService> m_service;
    ContainerJobSubmitter m_submit;
};
