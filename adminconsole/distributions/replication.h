// The "Distribution Job Definition" dialog: the distribution's name,
// description and source directory, the default credentials and target
// directory every edge inherits, and the edge list (New, Remove, Rename,
// Override, Reset, Import..., Export...). Properties... and Override open
// the distribution property sheet on the core or on one edge; Submit
// validates the definition, has the document write it into a private
// directory and sends it to the center, by the window mode.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "distributions/edges.h"
#include "ui/dialog.h"
#include "ui/vocabulary.h"

class CDistributionDoc;
class wxCommandEvent;
class wxContextMenuEvent;
class wxImageList;
class wxKeyEvent;
class wxListCtrl;
class wxListEvent;
class wxUpdateUIEvent;
struct container_handle;

enum DistributionDialogIds : int {
    IDD_DISTRIBUTION_REPLICATION = 280,
    IDC_SPRD_NAME = 1100,
    IDC_SPRD_DESCRIPTION = 1101,
    IDC_SPRD_PROPERTIES = 1030,
    IDC_SPRD_SCHEDULE = 1025,
    IDC_SPRD_SOURCE_GROUP = 1126,
    IDC_SPRD_SOURCE_DIR = 1027,
    IDC_SPRD_SOURCE_BROWSE = 1026,
    IDC_SPRD_USER = 1019,
    IDC_SPRD_PASSWORD_LABEL = 1021,
    IDC_SPRD_PASSWORD = 1022,
    IDC_SPRD_DOMAIN = 1005,
    IDC_SPRD_DOMAIN_LABEL = 1193,
    IDC_SPRD_TARGET_DIR = 1024,
    IDC_SPRD_TARGET_LABEL = 1199,
    IDC_EDGE_LIST = 1418,
    IDC_EDGE_NEW = 1414,
    IDC_EDGE_REMOVE = 1416,
    IDC_EDGE_RENAME = 1417,
    IDC_EDGE_OVERRIDE = 1320,
    IDC_EDGE_RESET = 1483,
    IDC_EDGE_IMPORT = 1562,
    IDC_EDGE_EXPORT = 1563,
    IDC_SPRD_DEFAULTS = 1001,
    IDC_SPRD_TEMPLATE = 1000,
    IDC_SPRD_HELP = 1136,
    ID_EDGE_SELECT_ALL = 32884,
    IDR_EDGE_MENU = 290,
};

// The dialog's help topic.
inline constexpr int kDistributionDialogHelp = 39;

// The windows and requests the dialog reaches through the console; a member
// left empty is the console's own. Tests put theirs in.
struct DistributionDialogCalls {
    // The name dialog (CNewEdgeDlg) for mode 3 (new) or 4 (rename): IDOK
    // with the name.
    std::function<int(int mode, CString& name, wxWindow* parent)> askEdgeName;
    // The distribution property sheet on the document as the dialog set it
    // up; IDOK or IDCANCEL.
    std::function<int(CDistributionDoc& document, const CString& caption, int mode)> runSheet;
    // The schedule dialog on the document.
    std::function<void(CDistributionDoc& document, BOOL viewOnly)> runSchedule;
    // The template dialog in its save mode: IDOK with a name, the place and
    // whether an existing template of that name is replaced.
    std::function<int(CString& name, int& onController, int& common, int& replace,
                      wxWindow* parent)>
        saveTemplate;
    // The files to import and the file to export to; empty when cancelled.
    std::function<std::vector<CString>(wxWindow* parent)> chooseImportFiles;
    std::function<CString(wxWindow* parent)> chooseExportFile;
    // A distribution stored as a job of a container (mode 143): 0 stored,
    // -3 no file name, other values already reported.
    std::function<int(container_handle* container, int action, int index,
                      CDistributionDoc& document)>
        saveInContainer;
    std::function<void()> centerNotConnected;
};
ADMINCONSOLE_API DistributionDialogCalls SetDistributionDialogCalls(DistributionDialogCalls calls);

// Results of SubmitDistribution.
enum DistributionSubmitResult : int {
    kDistributionSubmitted = 0,
    kDistributionNotWritten = -2,
    kDistributionDisconnected = -4,  // refused, and its box could not be shown
    kDistributionRefused = -5,       // refused or not sent; the reason was shown
};

class ADMINCONSOLE_API CDistributionReplication : public ui::Dialog {
  public:
    explicit CDistributionReplication(wxWindow* parent = nullptr);
    ~CDistributionReplication() override;

    BOOL SetData(int mode, CDistributionDoc* document, const CString& jobId);
    void SetJobWindowParams(container_handle* container, int containerAction, int containerJob);

    BOOL GetData();
    BOOL CredentialsValidity();
    BOOL MC_Validity();
    int SubmitDistribution(int mode, CDistributionDoc* document);
    int DisplayPropertiesDlg(BOOL edgeOverride);

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

    // The edge list.
    BOOL AddNewEdge(int index, const CString& name);
    BOOL RenameEdge(int index, const CString& newName);
    void UpdateEdgeItem(int index, const CString& name);
    BOOL IsEdgeInList(const CString& name) const;
    void SortEdgeList();
    void ClearEdgeList();
    CStringArray EdgeNames() const;
    CEdgeListObject* RowObject(int index) const;
    std::vector<int> SelectedRows() const;
    wxListCtrl* EdgeList() const { return m_list; }

    // The commands.
    void OnNewEdge();
    void OnRemoveEdge();
    void OnRenameEdge();
    void OnEdgeOverride();
    void OnResetEdge();
    void OnSelectAll();
    void ImportEdgeList();
    void ExportEdgeList();
    void OnProperties();
    void OnSchedule();
    void OnBrowseSource();
    void OnDefaults();
    void OnTemplate();
    void OnHelp();
    // The enabling of every command, as the idle update sets it.
    BOOL CanSubmit() const;

    int m_mode = 0;
    container_handle* m_container = nullptr;
    int m_container_action = 0;
    int m_container_job = -1;
    CString m_job_id;
    CDistributionDoc* m_document = nullptr;
    CString m_name;
    CString m_description;
    CString m_source_dir;
    CString m_user;
    CString m_password;
    CString m_domain;
    CString m_target_dir;
    BOOL m_user_given = FALSE;
    BOOL m_password_given = FALSE;
    BOOL m_target_given = FALSE;
    BOOL m_source_given = FALSE;
    BOOL m_remove_enabled = FALSE;
    BOOL m_rename_enabled = FALSE;
    BOOL m_override_enabled = FALSE;
    BOOL m_reset_enabled = FALSE;
    BOOL m_new_enabled = TRUE;
    BOOL m_view_only = FALSE;

  private:
    void BindHandlers();
    void SetListCtrl();
    void ApplyModeTexts();
    void ApplyViewOnlyLayout();
    void ComputeGivenFlags();
    void UpdateCommandFlags();
    void PropagateToOverrideEdges();
    // Selects the row (or nothing for -1) and focuses the list.
    void SelectRow(int index);
    BOOL PrepareEdgeOverride(int row);
    void ShowEdgeMenu(const wxPoint& where);
    void OnListKey(wxListEvent& event);
    void OnKeyHook(wxKeyEvent& event);
    void OnListActivated(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    wxListCtrl* m_list = nullptr;
    std::unique_ptr<wxImageList> m_images;
    // Enter in the list activates a row; only a double click opens it.
    bool enterPressed_ = false;
};
