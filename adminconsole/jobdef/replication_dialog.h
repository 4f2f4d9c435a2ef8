// The upload and download job dialogs: the first screen of defining,
// viewing, resubmitting or storing a replication job. Both edit the job's
// two ends (name, description, the center's directory, the satellite with
// its platform and credentials, the satellite's directory) and open the job
// property sheet and the schedule for the rest; OK submits, stores in a
// container or closes, by the window mode. The download dialog also defines
// a pre-distribution download (its pre-download variant), which it hands
// back without contacting the center.
//
// One base holds the behaviour; the two dialogs differ in their template,
// their control ids and which end of the job lies on the center.
#pragma once

#include <wx/combobox.h>

#include <functional>

#include "core/jobdef/rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"
#include "ui/vocabulary.h"

class CReplicationDoc;
class wxCommandEvent;
class wxKeyEvent;
class wxUpdateUIEvent;
struct container_handle;

enum ReplicationDialogTemplate : int {
    IDD_DOWN_REPLICATION = 130,
    IDD_UP_REPLICATION = 131,
};

enum ReplicationDialogControl : int {
    IDC_JOB_NAME_LABEL = 1420,
    IDC_TEMPLATE_BUTTON = 1000,

    // Upload (template 131).
    IDC_UP_NAME = 1100,
    IDC_UP_DESCRIPTION = 1101,
    IDC_UP_PROPERTIES = 1030,
    IDC_UP_SCHEDULE = 1025,
    IDC_UP_SOURCE_GROUP = 1126,
    IDC_UP_SOURCE_LABEL = 1198,
    IDC_UP_SOURCE_DIR = 1027,
    IDC_UP_SOURCE_BROWSE = 1026,
    IDC_UP_TARGET_GROUP = 1067,
    IDC_UP_EDGE_LABEL = 1016,
    IDC_UP_EDGE = 1018,
    IDC_UP_PLATFORM = 1185,
    IDC_UP_FILE_SYSTEM = 1183,
    IDC_UP_FILE_SYSTEM_LABEL = 1304,
    IDC_UP_USER = 1019,
    IDC_UP_PASSWORD_LABEL = 1021,
    IDC_UP_PASSWORD = 1022,
    IDC_UP_DOMAIN_LABEL = 1193,
    IDC_UP_DOMAIN = 1005,
    IDC_UP_TARGET_LABEL = 1199,
    IDC_UP_TARGET_DIR = 1024,
    IDC_UP_TARGET_BROWSE = 1028,
    IDC_UP_DEFAULTS = 1001,
    IDC_UP_HELP = 1136,
    IDC_UP_USE_SSL = 1373,

    // Download (template 130).
    IDC_DOWN_NAME = 1099,
    IDC_DOWN_DESCRIPTION = 1004,
    IDC_DOWN_PROPERTIES = 1001,
    IDC_DOWN_SCHEDULE = 1019,
    IDC_DOWN_EDGE_LABEL = 1015,
    IDC_DOWN_EDGE = 1002,
    IDC_DOWN_PLATFORM = 1180,
    IDC_DOWN_FILE_SYSTEM = 1181,
    IDC_DOWN_FILE_SYSTEM_LABEL = 1303,
    IDC_DOWN_USER = 1028,
    IDC_DOWN_PASSWORD = 1030,
    IDC_DOWN_DOMAIN_LABEL = 1194,
    IDC_DOWN_DOMAIN = 1029,
    IDC_DOWN_SOURCE_LABEL = 1202,
    IDC_DOWN_SOURCE_DIR = 1031,
    IDC_DOWN_SOURCE_BROWSE = 1046,
    IDC_DOWN_TARGET_GROUP = 1125,
    IDC_DOWN_TARGET_LABEL = 1197,
    IDC_DOWN_TARGET_DIR = 1033,
    IDC_DOWN_TARGET_BROWSE = 1045,
    IDC_DOWN_DEFAULTS = 1005,
    IDC_DOWN_HELP = 1140,
    IDC_DOWN_USE_SSL = 1373,
};

// String resources of the dialogs' boxes.
enum ReplicationDialogString : int {
    IDS_CONTEXT_FILE_NAME_ERROR = 61459,  // "Error creating context file name"
    IDS_CONTEXT_FILE_ERROR = 61460,       // "Error creating context file"
    IDS_TEMPLATE_CREATE_ERROR = 61462,    // "Problem creating a template"
};

// The help topic of both dialogs.
inline constexpr int kReplicationDialogHelp = 6;

// What OK hands to the center. Each member left empty is the console's own
// routine; tests and the windows that are still to come put theirs in.
struct DefinitionSubmitCalls {
    // 0 submitted; -2 the job could not be written; -4 the center is gone;
    // other values: refused (the routine has reported).
    std::function<int(int mode, CReplicationDoc* document, const CString& jobId)> submit;
    // 0 stored; -3 no job file name; other values reported by the routine.
    std::function<int(container_handle* container, int action, int index,
                      CReplicationDoc* document)>
        saveInContainer;
    std::function<void()> centerNotConnected;
    // The job property sheet and the schedule dialog for the document.
    std::function<void(CReplicationDoc& document)> showProperties;
    std::function<void(CReplicationDoc& document, BOOL viewOnly)> showSchedule;
};
// Puts `calls` in place; the table that was in place.
ADMINCONSOLE_API DefinitionSubmitCalls SetDefinitionSubmitCalls(DefinitionSubmitCalls calls);
// The console's own: SubmitTheReplication, SaveJobInContainer and
// HandleCenterNotConnected (each waits for the center by itself).
ADMINCONSOLE_API DefinitionSubmitCalls DefaultDefinitionSubmitCalls();

class ADMINCONSOLE_API CReplicationDialog : public ui::Dialog {
  public:
    // The ids and words that make one of the two dialogs.
    struct Layout {
        int templateId;
        bool upload;
        const char* messageCaption;   // "Upload Job"
        const char* validationError;  // the metabase check's failure text
        int name, description, properties, schedule, centerGroup;
        int edge, edgeLabel, platform, fileSystem, fileSystemLabel;
        int user, password, domain, domainLabel;
        int sourceDir, targetDir, centerBrowse, satelliteBrowse;
        int defaults, help;
        int useSsl;  // the satellite's sessions under TLS
    };

    ~CReplicationDialog() override;

    // Before DoModal: the mode, the document (not owned) and the job id.
    void SetData(int mode, CReplicationDoc* document, const CString& jobId);
    void SetJobWindowParams(container_handle* container, int containerAction, int containerJob);

    // The texts into the document and the document into its configuration
    // handle; FALSE (traced) when that write failed.
    BOOL GetData();
    // The credentials and the edge back from the configuration handle,
    // which the property sheet and the satellite browse may complete.
    void SyncCfToMembers();
    // FALSE when IIS metabase replication forbids storing the job as it is.
    BOOL MetabaseValidity();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    const Layout& GetLayout() const { return layout_; }
    int GetMode() const { return m_mode; }
    BOOL IsReadOnly() const { return m_read_only; }
    // What the rules read from the texts now.
    FilledTexts Filled() const;

    int m_mode = 0;
    container_handle* m_container = nullptr;
    int m_container_action = 0;
    int m_container_job = 0;
    CString m_job_id;
    CReplicationDoc* m_document = nullptr;
    BOOL m_read_only = FALSE;
    CString m_edge;
    CString m_password;
    CString m_source_dir;
    CString m_target_dir;
    CString m_user;
    CString m_job_name;
    CString m_domain;
    CString m_description;
    CString m_file_system;
    CString m_platform;
    // "Use SSL" of the job: its sessions to the satellite under TLS.
    BOOL m_use_ssl = FALSE;
    // The document's satellite platform when SetData ran: Cancel puts it
    // back, as the platform box writes the document's code at once.
    int m_satellite_platform_at_start = 0;
    // The download dialog defining a pre-distribution download.
    BOOL m_pre_download = FALSE;

  protected:
    explicit CReplicationDialog(const Layout& layout);

    // The window the mode tables are applied for.
    DefinitionWindow Window() const;
    // The satellite's controls: Domain hidden for a Unix satellite.
    void ShowPlatformControls();
    // A name check of the pre-download variant; FALSE after its box.
    BOOL ValidatePreDownloadName();
    void MoveFocusTo(int id);

  private:
    class DropListCombo;
    class EdgeCombo;

    void BindHandlers();
    void ApplyModeTexts();
    // Another account's job: the empty password box says the center keeps it.
    void ShowPasswordKeptOnCenter();
    void ApplyReadOnly();
    void LoadControls();
    void Submit();
    // The job's platform follows the satellite's own as the center reports
    // it, unless the operator chose one for this satellite; a new satellite
    // or new credentials ask again.
    void AdoptSatellitePlatform();
    // FALSE, after a box, when the center reports the satellite on another
    // platform than the job is defined for.
    BOOL CheckSatellitePlatform();
    void SelectPlatform(int platform);

    void OnFieldChange(wxCommandEvent& event);
    void OnEdgeSelected(wxCommandEvent& event);
    void OnPlatformSelected(wxCommandEvent& event);
    void OnNameChange(wxCommandEvent& event);
    void OnProperties(wxCommandEvent& event);
    void OnSchedule(wxCommandEvent& event);
    void OnBrowseCenter(wxCommandEvent& event);
    void OnBrowseSatellite(wxCommandEvent& event);
    void OnDefaults(wxCommandEvent& event);
    void OnTemplate(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnHelpKey(wxKeyEvent& event);
    void OnUpdateSubmit(wxUpdateUIEvent& event);
    void OnUpdateCenterBrowse(wxUpdateUIEvent& event);
    void OnUpdateSatelliteBrowse(wxUpdateUIEvent& event);

    Layout layout_;
    bool initialised_ = false;
    bool loading_ = false;
    CString templateCaption_;
    CString reportKey_;  // the satellite the last report is for
    int reported_ = -1;  // its platform as the center reported it; -1 unknown
    CString chosenKey_;  // the satellite the operator (or a stored job) chose for
    // Whether the platform box shows the job's platform: not for a new job
    // that opened naming no satellite, until the center reports the
    // satellite's platform or the operator picks one.
    bool platformShown_ = true;

    wxDECLARE_EVENT_TABLE();
};

class ADMINCONSOLE_API CUpReplication : public CReplicationDialog {
  public:
    CUpReplication();
};

class ADMINCONSOLE_API CDownReplication : public CReplicationDialog {
  public:
    CDownReplication();
    // The fourth value is whether the center runs Unix.
    void SetData(int mode, CReplicationDoc* document, const CString& jobId, int controllerUnix);
};

// The layouts, for tests and the windows that build on the dialogs.
ADMINCONSOLE_API const CReplicationDialog::Layout& UploadDialogLayout();
ADMINCONSOLE_API const CReplicationDialog::Layout& DownloadDialogLayout();
