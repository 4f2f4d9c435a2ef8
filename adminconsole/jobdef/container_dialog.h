// The container editor: one container's description and jobs, opened by
// the containers list over a container handle. Jobs are added, cloned,
// updated and opened in job windows that write into the same handle and
// post command 1000 back when their dialog ended with OK; the editor then
// redisplays the handle. A job's row is its index in the handle: the list
// is never sorted.
//
// Job windows are window threads, and every window thread runs on the GUI
// thread: the editor and its job windows never touch the handle at the
// same time, so the handle needs no lock. The editor ends its job windows
// before it closes, so none outlives the handle (the list dialog frees it).
#pragma once

#include <cstdint>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "jobdef/container_flows.h"
#include "shell/thread_info.h"
#include "ui/dialog.h"

class wxCommandEvent;
class wxContextMenuEvent;
class wxEvent;
class wxImageList;
class wxKeyEvent;
class wxListCtrl;
class wxListEvent;
class wxMenu;
class wxSizeEvent;
class wxUpdateUIEvent;
struct container_handle;

// Runs a containers dialog modal to the calling thread's windows only
// (never to the whole console, which would freeze the job windows the
// editor opens); a test hook answers it instead when one is alive.
ADMINCONSOLE_API int RunContainerDialog(ui::Dialog& dialog, int templateId);

class ADMINCONSOLE_API CContainerDialog : public ui::Dialog {
  public:
    explicit CContainerDialog(wxWindow* parent = nullptr);
    ~CContainerDialog() override;

    int DoModal() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // Submit Jobs: submits the selected jobs; the editor stays open.
    void OnOK() override;
    void OnCancel() override;

    // Set by the list dialog before the run.
    int m_action = kContainerActionOpen;
    container_handle* m_container = nullptr;
    uint32_t m_location = 0;

    CString m_container_name;
    CString m_container_description;
    ThreadList m_thread_list;

    BOOL SaveContainer();
    BOOL CheckValidFileName(const CString& name);
    void StartReplication(BOOL useTemplate, int jobType, int mode, int jobIndex);
    void DisplayContainer();
    void InitializeList();

    // The context menu as it would pop up now; the caller owns it.
    wxMenu* MakeContextMenu();
    wxListCtrl* JobList() const { return m_list; }
    CString StatusText() const;
    // How Submit Jobs submits one job (tests put a stand-in in place).
    void SetJobSubmitter(ContainerJobSubmitter submitter) { m_submit = std::move(submitter); }

    void OnContainerNewD();
    void OnContainerNewU();
    void OnContainerTemp();
    void OnContainerJobClone();
    void OnContainerUpdate();
    void OnContainerSend();
    void OnContainerJobRemove();
    void OnContainerSelectAll();
    void OnContainerSave();
    void OnContainerRefresh();

  private:
    std::vector<int> SelectedRows() const;
    int SelectedCount() const;
    int FirstSelectedRow() const;
    void StartFromRow(int mode, const char* failure);
    void EndJobWindows();
    void FocusList();
    void OnCharHookEditor(wxKeyEvent& event);
    void OnConsoleMessage(wxEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnUpdateControls(wxUpdateUIEvent& event);
    void OnSizeEditor(wxSizeEvent& event);

    // The client size the controls were last laid out for.
    int m_last_width = 0;
    int m_last_height = 0;
    bool m_initialised = false;
    wxListCtrl* m_list = nullptr;
    wxImageList* m_images = nullptr;
    ContainerJobSubmitter m_submit;
};
