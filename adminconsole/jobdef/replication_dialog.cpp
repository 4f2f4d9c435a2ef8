/*
 * Runs the dialog that defines an upload or a download job; one class serves both, and a Layout
 * record tells it which control ids and texts to use. SetData() copies the document into members
 * before the window opens, LoadControls() puts the members on screen, and GetData() takes them
 * back through the document into the job's configuration handle. After a sub-dialog has edited
 * that handle, SyncCfToMembers() brings the changes back. The platform the center reports for the
 * satellite is cached under a key and compared with the operator's choice. OnOK() then saves,
 * closes or submits according to the mode.
 */
#include "jobdef/replication_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cmath>
#include <utility>
#include <vector>

#include "baselib.h"
#include "controls/remote_dir_dialog.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_fields.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/replication_doc.h"
#include "jobdef/satellite_platform.h"
#include "jobdef/template_dialog.h"
#include "joblists/job_window_threads.h"
#include "joblists/shared_dialogs.h"
#include "keytables.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/console_titles.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/help.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

#define GUI_ASSERT_CAPTION "Replication"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;

// Keys of the job configuration the dialogs read back.
enum JobField : int {
    kFieldRemoteNode = 54,
    kFieldUseSsl = 127,
    kFieldMetabaseType = 139,
    kFieldUserName = 602,
    kFieldPassword = 603,
    kFieldDomain = 604,
};

// Both browse handlers add this flag after handing over the current path, so that the browser
// opens on it.
constexpr unsigned kNavigateToInitialPath = 0x4000;
// Three modes get their own treatment here: 132 closes on OK without a platform check or a submit,
// 130 hands the job to saveInContainer, and 129 makes the dialog read-only.
constexpr int kTemplateUpdateMode = 132;
constexpr int kContainerMode = 130;
constexpr int kViewMode = 129;
constexpr int kWindowsNameInvalid = 0x172E;  // the foundation's "invalid file name"

// Template 131: the controller holds the source.
constexpr ui::ControlSpec kUpControls[] = {
    {IDC_JOB_NAME_LABEL, ControlKind::Static, "&Name:", true, 0, {7, 9, 60, 8}},
    {IDC_UP_NAME, ControlKind::Edit, "", true, 1, {70, 7, 180, 12}},
    {-1, ControlKind::Static, "&Description:", true, 2, {7, 25, 60, 8}},
    {IDC_UP_DESCRIPTION, ControlKind::Edit, "", true, 3, {70, 23, 180, 12}},
    {IDC_UP_SOURCE_GROUP, ControlKind::GroupBox, "Replication Source", true, 4, {7, 40, 250, 32}},
    {IDC_UP_SOURCE_LABEL, ControlKind::Static, "&Source Directory:", true, 5, {14, 54, 60, 8}},
    {IDC_UP_SOURCE_DIR, ControlKind::Edit, "", true, 6, {76, 52, 150, 12}},
    {IDC_UP_SOURCE_BROWSE, ControlKind::PushButton, "&...", true, 7, {230, 52, 20, 12}},
    {IDC_UP_TARGET_GROUP, ControlKind::GroupBox, "Replication Target", true, 8, {7, 76, 250, 116}},
    {IDC_UP_EDGE_LABEL, ControlKind::Static, "&Edge:", true, 9, {14, 90, 60, 8}},
    {IDC_UP_EDGE, ControlKind::ComboBox, "", true, 10, {76, 88, 154, 60}},
    {-1, ControlKind::Static, "Pla&tform:", true, 11, {14, 106, 60, 8}},
    {IDC_UP_PLATFORM, ControlKind::ComboBox, "", true, 12, {76, 104, 80, 60}},
    {IDC_UP_FILE_SYSTEM_LABEL, ControlKind::Static, "File S&ystem:", true, 13, {160, 106, 44, 8}},
    {IDC_UP_FILE_SYSTEM, ControlKind::ComboBox, "", true, 14, {204, 104, 46, 60}},
    // In the place of the file system, which is never offered.
    {IDC_UP_USE_SSL, ControlKind::CheckBox, "Use SS&L", true, 14, {164, 105, 86, 10}},
    {-1, ControlKind::Static, "Us&er:", true, 15, {14, 122, 60, 8}},
    {IDC_UP_USER, ControlKind::Edit, "", true, 16, {76, 120, 150, 12}},
    {IDC_UP_PASSWORD_LABEL, ControlKind::Static, "Pas&sword:", true, 17, {14, 138, 60, 8}},
    {IDC_UP_PASSWORD, ControlKind::PasswordEdit, "", true, 18, {76, 136, 150, 12}},
    {IDC_UP_DOMAIN_LABEL, ControlKind::Static, "Do&main:", true, 19, {14, 154, 60, 8}},
    {IDC_UP_DOMAIN, ControlKind::Edit, "", true, 20, {76, 152, 150, 12}},
    {IDC_UP_TARGET_LABEL, ControlKind::Static, "Tar&get Directory:", true, 21, {14, 170, 60, 8}},
    {IDC_UP_TARGET_DIR, ControlKind::Edit, "", true, 22, {76, 168, 150, 12}},
    {IDC_UP_TARGET_BROWSE, ControlKind::PushButton, "&...", true, 23, {230, 168, 20, 12}},
    {IDOK, ControlKind::DefPushButton, "&Submit", true, 24, {264, 7, 58, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 25, {264, 24, 58, 14}},
    {IDC_UP_PROPERTIES, ControlKind::PushButton, "&Properties...", true, 26, {264, 48, 58, 14}},
    {IDC_UP_SCHEDULE, ControlKind::PushButton, "Sched&ule...", true, 27, {264, 65, 58, 14}},
    {IDC_UP_DEFAULTS, ControlKind::PushButton, "&Defaults", true, 28, {264, 89, 58, 14}},
    {IDC_TEMPLATE_BUTTON, ControlKind::PushButton, "&Template...", true, 29, {264, 106, 58, 14}},
    {IDC_UP_HELP, ControlKind::PushButton, "&Help", true, 30, {264, 130, 58, 14}},
};
// The upload and download templates share the size and the button column, and both use
// IDC_JOB_NAME_LABEL and IDC_TEMPLATE_BUTTON, which is why these two ids are not in the Layout.
constexpr ui::DialogTemplate kUpTemplate{IDD_UP_REPLICATION, "Upload Definition", 329, 199,
                                         kUpControls};

// Template 130: the controller holds the target.
constexpr ui::ControlSpec kDownControls[] = {
    {IDC_JOB_NAME_LABEL, ControlKind::Static, "&Name:", true, 0, {7, 9, 60, 8}},
    {IDC_DOWN_NAME, ControlKind::Edit, "", true, 1, {70, 7, 180, 12}},
    {-1, ControlKind::Static, "&Description:", true, 2, {7, 25, 60, 8}},
    {IDC_DOWN_DESCRIPTION, ControlKind::Edit, "", true, 3, {70, 23, 180, 12}},
    {-1, ControlKind::GroupBox, "Replication Source", true, 4, {7, 40, 250, 116}},
    {IDC_DOWN_EDGE_LABEL, ControlKind::Static, "&Edge:", true, 5, {14, 54, 60, 8}},
    {IDC_DOWN_EDGE, ControlKind::ComboBox, "", true, 6, {76, 52, 154, 60}},
    {-1, ControlKind::Static, "Pla&tform:", true, 7, {14, 70, 60, 8}},
    {IDC_DOWN_PLATFORM, ControlKind::ComboBox, "", true, 8, {76, 68, 80, 60}},
    {IDC_DOWN_FILE_SYSTEM_LABEL, ControlKind::Static, "&File System:", true, 9, {160, 70, 44, 8}},
    {IDC_DOWN_FILE_SYSTEM, ControlKind::ComboBox, "", true, 10, {204, 68, 46, 60}},
    // In the place of the file system, which is never offered.
    {IDC_DOWN_USE_SSL, ControlKind::CheckBox, "Use SS&L", true, 10, {164, 69, 86, 10}},
    {-1, ControlKind::Static, "&User:", true, 11, {14, 86, 60, 8}},
    {IDC_DOWN_USER, ControlKind::Edit, "", true, 12, {76, 84, 150, 12}},
    {-1, ControlKind::Static, "Pas&sword:", true, 13, {14, 102, 60, 8}},
    {IDC_DOWN_PASSWORD, ControlKind::PasswordEdit, "", true, 14, {76, 100, 150, 12}},
    {IDC_DOWN_DOMAIN_LABEL, ControlKind::Static, "&Domain:", true, 15, {14, 118, 60, 8}},
    {IDC_DOWN_DOMAIN, ControlKind::Edit, "", true, 16, {76, 116, 150, 12}},
    {IDC_DOWN_SOURCE_LABEL, ControlKind::Static, "Sou&rce Directory:", true, 17, {14, 134, 60, 8}},
    {IDC_DOWN_SOURCE_DIR, ControlKind::Edit, "", true, 18, {76, 132, 150, 12}},
    {IDC_DOWN_SOURCE_BROWSE, ControlKind::PushButton, "&...", true, 19, {230, 132, 20, 12}},
    {IDC_DOWN_TARGET_GROUP,
     ControlKind::GroupBox,
     "Replication Target",
     true,
     20,
     {7, 160, 250, 32}},
    {IDC_DOWN_TARGET_LABEL, ControlKind::Static, "Tar&get Directory:", true, 21, {14, 174, 60, 8}},
    {IDC_DOWN_TARGET_DIR, ControlKind::Edit, "", true, 22, {76, 172, 150, 12}},
    {IDC_DOWN_TARGET_BROWSE, ControlKind::PushButton, "&...", true, 23, {230, 172, 20, 12}},
    {IDOK, ControlKind::DefPushButton, "&Submit", true, 24, {264, 7, 58, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 25, {264, 24, 58, 14}},
    {IDC_DOWN_PROPERTIES, ControlKind::PushButton, "&Properties...", true, 26, {264, 48, 58, 14}},
    {IDC_DOWN_SCHEDULE, ControlKind::PushButton, "Sched&ule...", true, 27, {264, 65, 58, 14}},
    {IDC_DOWN_DEFAULTS, ControlKind::PushButton, "&Defaults", true, 28, {264, 89, 58, 14}},
    {IDC_TEMPLATE_BUTTON, ControlKind::PushButton, "&Template...", true, 29, {264, 106, 58, 14}},
    {IDC_DOWN_HELP, ControlKind::PushButton, "&Help", true, 30, {264, 130, 58, 14}},
};
constexpr ui::DialogTemplate kDownTemplate{IDD_DOWN_REPLICATION, "Download Definition", 329, 199,
                                           kDownControls};

// Runs during static initialisation. The second template is registered only when the first one was
// accepted.
const bool g_registered = RegisterSharedDialog(kUpTemplate) && RegisterSharedDialog(kDownTemplate);

// The values are matched to the fields by position, so a field added to Layout needs its value at
// the same place in both records. For an upload the center holds the source: its group box and its
// browse button are the source's, and the satellite's browse button is the target's.
constexpr CReplicationDialog::Layout kUpLayout{
    IDD_UP_REPLICATION,   true,
    "Upload Job",         "Error in validating upload job\n",
    IDC_UP_NAME,          IDC_UP_DESCRIPTION,
    IDC_UP_PROPERTIES,    IDC_UP_SCHEDULE,
    IDC_UP_SOURCE_GROUP,  IDC_UP_EDGE,
    IDC_UP_EDGE_LABEL,    IDC_UP_PLATFORM,
    IDC_UP_FILE_SYSTEM,   IDC_UP_FILE_SYSTEM_LABEL,
    IDC_UP_USER,          IDC_UP_PASSWORD,
    IDC_UP_DOMAIN,        IDC_UP_DOMAIN_LABEL,
    IDC_UP_SOURCE_DIR,    IDC_UP_TARGET_DIR,
    IDC_UP_SOURCE_BROWSE, IDC_UP_TARGET_BROWSE,
    IDC_UP_DEFAULTS,      IDC_UP_HELP,
    IDC_UP_USE_SSL,
};

// The mirror of the upload record: the center's group and browse button are the target's here. The
// two directory ids keep the order source, target in both records; just the browse buttons change
// places.
constexpr CReplicationDialog::Layout kDownLayout{
    IDD_DOWN_REPLICATION,   false,
    "Download Job",         "Error in validating download job\n",
    IDC_DOWN_NAME,          IDC_DOWN_DESCRIPTION,
    IDC_DOWN_PROPERTIES,    IDC_DOWN_SCHEDULE,
    IDC_DOWN_TARGET_GROUP,  IDC_DOWN_EDGE,
    IDC_DOWN_EDGE_LABEL,    IDC_DOWN_PLATFORM,
    IDC_DOWN_FILE_SYSTEM,   IDC_DOWN_FILE_SYSTEM_LABEL,
    IDC_DOWN_USER,          IDC_DOWN_PASSWORD,
    IDC_DOWN_DOMAIN,        IDC_DOWN_DOMAIN_LABEL,
    IDC_DOWN_SOURCE_DIR,    IDC_DOWN_TARGET_DIR,
    IDC_DOWN_TARGET_BROWSE, IDC_DOWN_SOURCE_BROWSE,
    IDC_DOWN_DEFAULTS,      IDC_DOWN_HELP,
    IDC_DOWN_USE_SSL,
};

// The one set of calls the dialogs submit through. It is built on first use, so it is ready even
// if another static object asks for it early.
DefinitionSubmitCalls& SubmitCalls() {
    static DefinitionSubmitCalls calls = DefaultDefinitionSubmitCalls();
    return calls;
}

// Traces a handler's entry and exit.
class HandlerTrace {
  public:
    // The name is kept as a pointer, not copied, so it has to outlive the object; the handlers
    // pass string literals.
    explicit HandlerTrace(const char* name) : name_(name) {
        new_dbg_str(kConsoleTraceMask, "->%s\n", name_);
    }
    // Written by the destructor, so a handler that returns early still leaves its exit line.
    ~HandlerTrace() { new_dbg_str(kConsoleTraceMask, "<-%s\n", name_); }
    // A copy would trace a second exit for one entry.
    HandlerTrace(const HandlerTrace&) = delete;
    HandlerTrace& operator=(const HandlerTrace&) = delete;

  private:
    const char* name_;
};

// Can be null, so the helpers below turn a missing link into false, 0 or an empty text and the
// callers need no test of their own.
CCommunication* Communication() {
    return GetCommunication();
}

// Asks the replaceable job calls and not the communication object. A true answer therefore does
// not prove that Communication() is non-null, and GetData() tests both.
bool Connected() {
    return JobCalls().centerConnected() != FALSE;
}

bool SchedulerRunning() {
    CCommunication* communication = Communication();
    return communication != nullptr && communication->m_schedulerConnected;
}

// Without a communication object the version is 0, which is what the satellite browse test then
// gets.
double RemoteVersion() {
    CCommunication* communication = Communication();
    return communication != nullptr ? communication->m_remoteVersion : 0;
}

CString CenterName() {
    CCommunication* communication = Communication();
    return communication != nullptr ? communication->m_server : CString();
}

// Gives an empty text for no container, a failed lookup or a missing name alike; the window texts
// are then built with an empty container name.
CString ContainerName(container_handle* container) {
    if (container == nullptr) return CString();
    char* name = nullptr;
    if (!get_container_name(container, &name) || name == nullptr) return CString();
    return wxString::FromUTF8(name);  // the handle's own text
}

// Walks from document to context to handle and gives null at the first missing link, so it can be
// called before a document is set.
conf_handle* JobHandle(CReplicationDoc* document) {
    if (document == nullptr || document->m_context == nullptr) return nullptr;
    return document->m_context->GetHandle();
}

// Any number other than the Unix one reads as "Windows".
CString PlatformWord(int platform) {
    return platform == kPlatformUnix ? "Unix" : "Windows";
}

// The modes that define a new job: its platform starts as the satellite's.
bool DefinesNewJob(int mode) {
    return mode == JOB_REGULAR || mode == JOB_WIZARD;
}

// The edit and the combo box are asked for their value, since that is what the operator typed;
// another control gives its label, and a missing one an empty text.
CString TextOf(wxWindow* control) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) return edit->GetValue();
    if (auto* combo = dynamic_cast<wxComboBox*>(control)) return combo->GetValue();
    return control != nullptr ? control->GetLabel() : CString();
}

// The pre-download's name becomes a file name in the distribution's
// directory: besides the characters Windows refuses, "." and ".." name no
// file of their own.
BOOL CheckDownloadName(const CString& name) {
    // The same word names the kind of file in both messages, the one built here and the one
    // ValidateWindowsFileName() is asked to show.
    const CString kind = "pre distribution download";
    if (name == "." || name == "..") {
        err_set_error(kWindowsNameInvalid, CStringToUTF8(name).c_str());
        CheckError(nullptr, CString::Format("Error in %s name validation:", kind), "Utilities",
                   TRUE, MB_ICONWARNING, FALSE);
        return FALSE;
    }
    return ValidateWindowsFileName(name, kind, "Utilities", TRUE);
}

}  // namespace

// Returns the previous set, so that a caller who replaces the calls for a while can put the old
// ones back.
DefinitionSubmitCalls SetDefinitionSubmitCalls(DefinitionSubmitCalls calls) {
    return std::exchange(SubmitCalls(), std::move(calls));
}

const CReplicationDialog::Layout& UploadDialogLayout() {
    return kUpLayout;
}

const CReplicationDialog::Layout& DownloadDialogLayout() {
    return kDownLayout;
}

// ---- combo boxes of the templates' kinds ----------------------------------

// A drop-down list: the operator picks one of its words.
class CReplicationDialog::DropListCombo : public wxComboBox {
  public:
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& at,
                const wxSize& size, int count, const wxString choices[], long style) {
        // wxCB_READONLY limits the box to its list. OnInitDialog() also looks for this flag to see
        // whether the placeholder still has to be replaced.
        return wxComboBox::Create(parent, id, value, at, size, count, choices,
                                  (style & ~wxCB_DROPDOWN) | wxCB_READONLY);
    }
};

// The satellites the center reports, sorted; any host name may be typed.
class CReplicationDialog::EdgeCombo : public wxComboBox {
  public:
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& at,
                const wxSize& size, int count, const wxString choices[], long style) {
        // wxCB_SORT is kept apart from the list style so that typing stays possible.
        // OnInitDialog() takes the flag as the sign that the box is already of this kind.
        return wxComboBox::Create(parent, id, value, at, size, count, choices, style | wxCB_SORT);
    }
};

// ---- CReplicationDialog ----------------------------------------------------

wxBEGIN_EVENT_TABLE(CReplicationDialog, ui::Dialog) EVT_CHAR_HOOK(CReplicationDialog::OnHelpKey)
    wxEND_EVENT_TABLE()

        CReplicationDialog::CReplicationDialog(const Layout& layout)
    : ui::Dialog(layout.templateId), layout_(layout) {
    (void)g_registered;
    // The ids differ between the two layouts, so the handlers are bound at run time from layout_;
    // the static event table holds just the key hook, which needs no id.
    BindHandlers();
}

CReplicationDialog::~CReplicationDialog() = default;

// The text handlers can fire while the controls are being filled; they guard themselves with
// initialised_ and loading_, so binding before the window is filled does no harm.
void CReplicationDialog::BindHandlers() {
    const Layout& l = layout_;
    for (int id : {l.sourceDir, l.targetDir, l.user, l.password, l.domain, l.description}) {
        Bind(wxEVT_TEXT, &CReplicationDialog::OnFieldChange, this, id);
    }
    // The satellite can be typed or picked. Typing arrives as a text event and picking as a combo
    // box event, and both end in m_edge.
    Bind(wxEVT_TEXT, &CReplicationDialog::OnFieldChange, this, l.edge);
    Bind(wxEVT_TEXT, &CReplicationDialog::OnNameChange, this, l.name);
    Bind(wxEVT_COMBOBOX, &CReplicationDialog::OnEdgeSelected, this, l.edge);
    Bind(wxEVT_COMBOBOX, &CReplicationDialog::OnPlatformSelected, this, l.platform);
    Bind(wxEVT_BUTTON, &CReplicationDialog::OnProperties, this, l.properties);
    Bind(wxEVT_BUTTON, &CReplicationDialog::OnSchedule, this, l.schedule);
    Bind(wxEVT_BUTTON, &CReplicationDialog::OnBrowseCenter, this, l.centerBrowse);
    Bind(wxEVT_BUTTON, &CReplicationDialog::OnBrowseSatellite, this, l.satelliteBrowse);
    Bind(wxEVT_BUTTON, &CReplicationDialog::OnDefaults, this, l.defaults);
    Bind(wxEVT_BUTTON, &CReplicationDialog::OnTemplate, this, IDC_TEMPLATE_BUTTON);
    Bind(wxEVT_BUTTON, &CReplicationDialog::OnHelp, this, l.help);
    // The button states are recomputed from the members whenever the toolkit sends its update
    // events, so a handler that changes a member need not enable anything itself.
    Bind(wxEVT_UPDATE_UI, &CReplicationDialog::OnUpdateSubmit, this, IDOK);
    Bind(wxEVT_UPDATE_UI, &CReplicationDialog::OnUpdateCenterBrowse, this, l.centerBrowse);
    Bind(wxEVT_UPDATE_UI, &CReplicationDialog::OnUpdateSatelliteBrowse, this, l.satelliteBrowse);
    // No context menu over the dialog.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

// Has to be called before the window opens: OnInitDialog() fills the controls from these members.
// With no document the mode and job id are still taken and the other members keep their values.
void CReplicationDialog::SetData(int mode, CReplicationDoc* document, const CString& jobId) {
    m_mode = mode;
    m_document = document;
    m_job_id = jobId;
    if (document == nullptr) return;
    m_edge = document->m_remote_node;
    m_source_dir = document->m_source_dir;
    m_target_dir = document->m_target_dir;
    m_password = document->m_password;
    m_user = document->m_user_name;
    m_domain = document->m_domain;
    m_job_name = document->m_job_name;
    m_description = document->m_job_description;
    m_satellite_platform_at_start = document->m_satellite_platform;
    // "Use SSL" is read from the configuration handle, as the other members come from the
    // document's own fields. If there is no handle or the read fails, m_use_ssl stays as it was.
    int32_t useSsl = 0;
    if (conf_handle* handle = JobHandle(document);
        handle != nullptr && conf_get_bool_field_by_const(handle, kFieldUseSsl, &useSsl)) {
        m_use_ssl = useSsl ? TRUE : FALSE;
    }
    // A platform number without a word falls back to Windows in the document, in the remembered
    // start value and in the displayed text together, so the three cannot disagree.
    if (!GetPlatformPrefix(document->m_satellite_platform, m_platform)) {
        document->m_satellite_platform = kPlatformWindows;
        m_satellite_platform_at_start = kPlatformWindows;
        m_platform = "Windows";
    }
}

// The container is kept as a plain pointer, so it must live as long as the dialog. Call this
// before the window opens, because OnInitDialog() derives the effective mode from the action.
void CReplicationDialog::SetJobWindowParams(container_handle* container, int containerAction,
                                            int containerJob) {
    m_container = container;
    m_container_action = containerAction;
    m_container_job = containerJob;
}

// Copies between controls and members in either direction, depending on the exchange. It does not
// touch the document: GetData() and SetData() do that.
void CReplicationDialog::DoDataExchange(ui::DataExchange& dx) {
    // The replacement box may add behaviour but no data of its own; a member added to EdgeCombo
    // stops the build here.
    static_assert(sizeof(EdgeCombo) == sizeof(wxComboBox));
    const Layout& l = layout_;
    DDX_Text(&dx, l.name, m_job_name);
    DDX_Text(&dx, l.description, m_description);
    DDX_CBString(&dx, l.edge, m_edge);
    DDX_CBString(&dx, l.platform, m_platform);
    DDX_CBString(&dx, l.fileSystem, m_file_system);
    DDX_Check(&dx, l.useSsl, m_use_ssl);
    DDX_Text(&dx, l.user, m_user);
    DDX_Text(&dx, l.password, m_password);
    DDX_Text(&dx, l.domain, m_domain);
    DDX_Text(&dx, l.sourceDir, m_source_dir);
    DDX_Text(&dx, l.targetDir, m_target_dir);
}

// Filling an edit raises the same text event as typing does. While loading_ is set the handlers
// ignore those events, so a half-filled window is not read back into the members.
void CReplicationDialog::LoadControls() {
    loading_ = true;
    UpdateData(FALSE);
    loading_ = false;
}

// Collects what the texts depend on at this moment: mode, container, connection and names.
// templateCaption_ must already hold the template's own title, which OnInitDialog() saves before
// the title can change.
DefinitionWindow CReplicationDialog::Window() const {
    DefinitionWindow window;
    window.mode = m_mode;
    window.containerAction = m_container_action;
    window.upload = layout_.upload;
    window.preDownload = m_pre_download != FALSE;
    window.connected = Connected();
    window.centerName = CenterName();
    window.centerWord = ReplaceTextJ5ToQMT("Center");
    window.templateCaption = templateCaption_;
    window.containerName = ContainerName(m_container);
    window.jobId = m_job_id;
    return window;
}

// The order matters: the effective mode first, then the replacement of the combo boxes, their
// lists, the values, and last the texts and read-only state. Only after that are the handlers
// allowed to react and the center asked for the satellite's platform.
BOOL CReplicationDialog::OnInitDialog() {
    HandlerTrace trace("CReplicationDialog::OnInitDialog");
    m_mode = EffectiveDefinitionMode(m_mode, m_container_action);
    // Taken before ApplyModeTexts() can set another title, since the texts are built from the
    // original one.
    templateCaption_ = GetTitle();
    // The combo boxes of the template become the kinds the dialog needs
    // before the first exchange fills them.
    auto* edge = dynamic_cast<wxComboBox*>(GetDlgItem(layout_.edge));
    wxWindow* platformPlaceholder = GetDlgItem(layout_.platform);
    // A box that is already read-only is left alone. Otherwise a new one is bound under the same
    // id in the placeholder's place, which is why the pointer is looked up again further down.
    if (platformPlaceholder != nullptr && !platformPlaceholder->HasFlag(wxCB_READONLY)) {
        auto* platform = new DropListCombo;
        ui::DataExchange dx(this, FALSE);
        dx.Bind(layout_.platform, *platform);
    }
    if (edge != nullptr && !edge->HasFlag(wxCB_SORT)) {
        auto* sorted = new EdgeCombo;
        ui::DataExchange dx(this, FALSE);
        dx.Bind(layout_.edge, *sorted);
        // The fill and the final SetValue() must work on the new box, not on the pointer taken
        // before the exchange.
        edge = sorted;
    }
    auto* platform = dynamic_cast<wxComboBox*>(GetDlgItem(layout_.platform));
    if (edge != nullptr) {
        edge->Clear();
        FillSatellitesCombo(edge);
    }
    // A new job that names no satellite yet has no platform to show: the
    // box stays empty until the operator picks one or the center reports
    // the satellite's.
    platformShown_ = !DefinesNewJob(m_mode) || !m_edge.empty();
    // With an empty text the exchange has no platform to select, although the document still
    // carries one. For example, a regular new job without a satellite shows an empty box even if
    // its platform number says Windows.
    if (!platformShown_) m_platform.clear();
    if (platform != nullptr) {
        FillPlatformsCombo(platform);
        // A platform word the standard list lacks is added, so that a stored job can still show
        // what it was defined for.
        if (platformShown_ && platform->FindString(m_platform) == wxNOT_FOUND) {
            platform->Append(m_platform);
        }
    }
    // The lists have to be filled by now, because a read-only box can show just the words it
    // holds.
    LoadControls();
    if (platform != nullptr) {
        if (platformShown_) {
            platform->SetStringSelection(m_platform);
        } else {
            platform->SetSelection(wxNOT_FOUND);
        }
    }
    // The satellite of a stored job may be absent from the reported list; setting the text
    // directly shows it all the same.
    if (edge != nullptr) edge->SetValue(m_edge);

    ApplyModeTexts();
    ShowPasswordKeptOnCenter();
    // The file system is never offered: what GetData hands on stays empty.
    for (int id : {layout_.fileSystem, layout_.fileSystemLabel}) {
        if (wxWindow* control = GetDlgItem(id)) control->Hide();
    }
    if (wxWindow* schedule = GetDlgItem(layout_.schedule)) schedule->Enable();
    // Three things make the window read-only: a flag set by the caller, a view-only document and
    // the view mode. None of them is ever taken back here.
    if (m_document != nullptr && m_document->m_view_only) m_read_only = TRUE;
    if (m_mode == kViewMode) m_read_only = TRUE;
    if (m_read_only) ApplyReadOnly();
    ReplaceWindowTextJ5ToQMT(layout_.edgeLabel, this);
    ShowPlatformControls();
    // Must come before AdoptSatellitePlatform(), which does nothing while this is false, and after
    // the filling, whose events are not the operator's.
    initialised_ = true;
    if (!m_read_only) {
        // A stored job keeps the platform it was defined for; a new one
        // starts on its satellite's own.
        if (DefinesNewJob(m_mode)) {
            AdoptSatellitePlatform();
        } else {
            // Marking the present satellite as already decided keeps its report from replacing the
            // stored platform. Once the satellite or its connection settings give another key, the
            // report may be adopted again.
            chosenKey_ = SatelliteReportKey(JobHandle(m_document));
        }
    }
    return !m_read_only;
}

// Applies the texts worked out from Window(). The title, the name label and the hiding of buttons
// are conditional: where the texts ask for no change, the template's own state remains.
void CReplicationDialog::ApplyModeTexts() {
    DefinitionTexts texts = DefinitionTextsFor(Window());
    if (!texts.keepTitle) SetTitle(texts.title);
    if (wxWindow* group = GetDlgItem(layout_.centerGroup)) group->SetLabel(texts.groupCaption);
    if (wxWindow* submit = GetDlgItem(IDOK)) {
        submit->SetLabel(texts.submitCaption);
        if (texts.hideSubmit) submit->Hide();
    }
    if (!texts.nameLabel.empty()) {
        if (wxWindow* label = GetDlgItem(IDC_JOB_NAME_LABEL)) label->SetLabel(texts.nameLabel);
    }
    if (texts.hideSchedule) {
        if (wxWindow* schedule = GetDlgItem(layout_.schedule)) schedule->Hide();
    }
}

// Uses a hint and a tooltip, not a value, so that m_password stays empty. Filled() passes the kept
// logon on separately, and an empty password can thus be told from one that is missing.
void CReplicationDialog::ShowPasswordKeptOnCenter() {
    auto* password = dynamic_cast<wxTextCtrl*>(GetDlgItem(layout_.password));
    if (password == nullptr || m_document == nullptr || !m_document->LogonKeptOnCenter()) return;
    CString center = Window().centerWord;
    password->SetHint("Kept on the " + center);
    password->SetToolTip("The " + center +
                         " keeps this job's password for its owner: left empty, the job "
                         "stays its owner's. A password typed here makes it your own job.");
}

// Turns the window into a viewer: the Cancel button becomes "Close" and the default button, the
// editing buttons disappear, and everything else is disabled but the property and schedule
// buttons.
void CReplicationDialog::ApplyReadOnly() {
    wxWindow* cancel = GetDlgItem(IDCANCEL);
    wxWindow* templateButton = GetDlgItem(IDC_TEMPLATE_BUTTON);
    if (cancel != nullptr) {
        // Close takes the place of the template button, which is hidden a few steps later; the
        // position must be read from it here.
        if (templateButton != nullptr) cancel->SetPosition(templateButton->GetPosition());
        cancel->SetLabel("&Close");
        if (auto* button = dynamic_cast<wxButton*>(cancel)) button->SetDefault();
    }
    for (int id : {static_cast<int>(IDOK), layout_.defaults, static_cast<int>(IDC_TEMPLATE_BUTTON),
                   layout_.help}) {
        if (wxWindow* control = GetDlgItem(id)) control->Hide();
    }
    // The two sheets stay reachable from a read-only window, and the window must keep a button
    // that closes it.
    std::vector<int> kept{layout_.properties, layout_.schedule, IDCANCEL};
    EnableWindowChildren(this, FALSE, &kept);
    // Enter on Close closes; the hidden Submit takes nothing.
    if (wxWindow* submit = GetDlgItem(IDOK)) submit->Disable();
    // A job that has no id keeps the title given by the mode, except in the view mode, where the
    // title is built even from an empty id.
    if (m_job_id.size() > 0 || m_mode == kViewMode) {
        SetTitle(CString::Format("Job [%s]", m_job_id));
    }
}

// Goes by the document's platform and not by the text in the box, so the document has to be
// updated first. Without a document the satellite counts as Windows and the domain is shown.
void CReplicationDialog::ShowPlatformControls() {
    bool unix = m_document != nullptr && m_document->m_satellite_platform == kPlatformUnix;
    for (int id : {layout_.domain, layout_.domainLabel}) {
        if (wxWindow* control = GetDlgItem(id)) control->Show(!unix);
    }
    for (int id : {layout_.centerBrowse, layout_.satelliteBrowse}) {
        if (wxWindow* control = GetDlgItem(id)) control->Show();
    }
}

// Built from the members, not the controls, so it is as current as the last change event. It is
// called on each update of the Submit button and therefore does no exchange.
FilledTexts CReplicationDialog::Filled() const {
    FilledTexts filled;
    filled.edge = !m_edge.empty();
    filled.user = !m_user.empty();
    filled.password = !m_password.empty();
    filled.passwordKeptOnCenter = m_document != nullptr && m_document->LogonKeptOnCenter();
    filled.targetDir = !m_target_dir.empty();
    filled.sourceDir = !m_source_dir.empty();
    filled.name = !m_job_name.empty();
    return filled;
}

void CReplicationDialog::OnFieldChange(wxCommandEvent& event) {
    if (!initialised_ || loading_) return;
    // Only the changed field is read: the others may be half-way through
    // a load of their own.
    const CString text = TextOf(GetDlgItem(event.GetId()));
    const Layout& l = layout_;
    // The ids are compared against the layout, as they are not compile-time constants of this
    // class and cannot be switch cases.
    int id = event.GetId();
    if (id == l.sourceDir) m_source_dir = text;
    if (id == l.targetDir) m_target_dir = text;
    if (id == l.user) m_user = text;
    if (id == l.password) m_password = text;
    if (id == l.domain) m_domain = text;
    if (id == l.description) m_description = text;
    if (id == l.edge) m_edge = text;
}

// Takes the picked word from the event, so it does not depend on the box having updated its text
// already.
void CReplicationDialog::OnEdgeSelected(wxCommandEvent& event) {
    if (!initialised_) return;
    m_edge = event.GetString();
}

// The document's platform is set before ShowPlatformControls(), which reads it from there, and
// before GetData(), which writes the document into the job.
void CReplicationDialog::OnPlatformSelected(wxCommandEvent& /*event*/) {
    if (!initialised_) return;
    HandlerTrace trace("CReplicationDialog::OnPlatformSelected");
    m_platform = TextOf(GetDlgItem(layout_.platform));
    platformShown_ = true;
    if (m_document != nullptr) {
        m_document->m_satellite_platform =
            IsUnixPlatform(m_platform) ? kPlatformUnix : kPlatformWindows;
    }
    ShowPlatformControls();
    Layout();
    // The operator's choice stands for this satellite.
    if (GetData()) chosenKey_ = SatelliteReportKey(JobHandle(m_document));
}

// The program's counterpart of the operator's choice. The word is also selected in the box,
// because the next GetData() reads the box back into m_platform and would otherwise bring the old
// word back.
void CReplicationDialog::SelectPlatform(int platform) {
    m_platform = PlatformWord(platform);
    platformShown_ = true;
    if (auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(layout_.platform))) {
        if (combo->FindString(m_platform) == wxNOT_FOUND) combo->Append(m_platform);
        combo->SetStringSelection(m_platform);
    }
    if (m_document != nullptr) m_document->m_satellite_platform = platform;
    ShowPlatformControls();
    Layout();
}

// Lets the center's report set the platform unless a choice already stands. GetData() runs first
// because the key is built from the job's handle: a satellite just typed must be in it. An empty
// key means there is nothing to ask about.
void CReplicationDialog::AdoptSatellitePlatform() {
    if (!initialised_ || m_read_only || m_document == nullptr) return;
    HandlerTrace trace("CReplicationDialog::AdoptSatellitePlatform");
    if (!GetData()) return;
    conf_handle* handle = JobHandle(m_document);
    const CString key = SatelliteReportKey(handle);
    if (key.empty()) return;
    if (key != reportKey_) {
        // Asked once per satellite, credentials and port settings.
        ErrorStackKeeper keep;
        reported_ = ReportedSatellitePlatform(handle);
        // The key is remembered even when the report is negative, so an unknown satellite is not
        // asked about again at each call, but only after its key changes.
        reportKey_ = key;
    }
    // A negative report means the platform is unknown. When the key equals chosenKey_ the choice
    // is left alone, yet the report stays cached, and CheckSatellitePlatform() can still compare
    // the two.
    if (reported_ < 0 || key == chosenKey_) return;
    // The report of the job's own platform is shown all the same where the
    // box was still empty.
    if (reported_ == m_document->m_satellite_platform && platformShown_) return;
    SelectPlatform(reported_);
    GetData();  // the platform's words into the job
}

// Returns TRUE when there is nothing to object to, which includes an unknown platform. Example:
// the operator picks Windows for a satellite reported as Unix; the adoption respects the choice,
// the comparison finds the difference, and FALSE keeps the dialog open.
BOOL CReplicationDialog::CheckSatellitePlatform() {
    AdoptSatellitePlatform();
    if (m_document == nullptr || reported_ < 0) return TRUE;
    // The cached report may belong to an earlier satellite, for instance when the adoption left
    // before asking. Such a report says nothing about the present one and is not used against the
    // job.
    if (reportKey_ != SatelliteReportKey(JobHandle(m_document))) return TRUE;
    if (reported_ == m_document->m_satellite_platform) return TRUE;
    // A job defined for the other platform runs all the same, but its
    // pages never offered what keeps the files' permissions, owners and
    // links: the target would lose them while the job reported success.
    DisplayString(
        this,
        CString::Format("The Center reports Edge <%s> as a %s host, but the job is "
                        "defined for a %s Edge.\nA job defined for another platform "
                        "than its Edge's does not keep the permissions, owners and "
                        "links of its files: choose %s as its platform.",
                        m_edge, PlatformWord(reported_),
                        PlatformWord(m_document->m_satellite_platform), PlatformWord(reported_)),
        layout_.messageCaption, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

// For a pre-download the name is checked at each change, not just on OK, and a refused name gets
// the focus back with its text selected. The member is updated first, so it holds the refused name
// too.
void CReplicationDialog::OnNameChange(wxCommandEvent& /*event*/) {
    if (!initialised_ || loading_) return;
    m_job_name = TextOf(GetDlgItem(layout_.name));
    if (m_pre_download && !CheckDownloadName(m_job_name)) MoveFocusTo(layout_.name);
}

BOOL CReplicationDialog::ValidatePreDownloadName() {
    return CheckDownloadName(m_job_name);
}

// Selects the whole text so that typing replaces it. A control that is missing or is no edit is
// passed over.
void CReplicationDialog::MoveFocusTo(int id) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(id))) {
        edit->SetFocus();
        edit->SelectAll();
    }
}

// The way from the window to the job: controls to members, members to document, document to
// configuration handle. FALSE means the last step failed or had no handle; the members and the
// document have been updated by then if a document exists.
BOOL CReplicationDialog::GetData() {
    HandlerTrace trace("CReplicationDialog::GetData");
    UpdateData(TRUE);
    GUI_ASSERT_RET(m_document != nullptr, FALSE);
    CReplicationDoc& doc = *m_document;
    doc.m_remote_node = m_edge;
    doc.m_source_dir = m_source_dir;
    doc.m_target_dir = m_target_dir;
    doc.m_password = m_password;
    doc.m_user_name = m_user;
    doc.m_domain = m_domain;
    doc.m_job_name = m_job_name;
    doc.m_job_description = m_description;
    doc.m_satellite_file_system = m_file_system;
    // The center's platform is known just while connected. Otherwise the document keeps the
    // platform it had, for example the one given to CDownReplication::SetData().
    if (Connected()) {
        CCommunication* communication = Communication();
        if (communication != nullptr) {
            doc.m_controller_platform =
                communication->IsUnixCenter() ? kPlatformUnix : kPlatformWindows;
        }
    }
    GUI_ASSERT_RET(doc.m_context != nullptr && doc.m_context->GetHandle() != nullptr, FALSE);
    // "Use SSL" is written separately, after the form, and is not attempted if the form fails.
    if (!doc.WriteReplicationForm(doc.m_context->GetHandle()) ||
        !conf_set_bool_field_by_const(doc.m_context->GetHandle(), kFieldUseSsl,
                                      m_use_ssl ? 1 : 0)) {
        new_dbg_str(kConsoleTraceMask, "CReplicationDialog::GetData - %s\n", err_get_error_msg());
        return FALSE;
    }
    return TRUE;
}

// The reverse of GetData() for the fields a sub-dialog may edit in the handle: user, password,
// domain, satellite and "Use SSL". The members must be refreshed before LoadControls(), or the
// next GetData() would write the old values over the edited ones.
void CReplicationDialog::SyncCfToMembers() {
    GUI_ASSERT(m_document != nullptr && m_document->m_context != nullptr &&
               m_document->m_context->GetHandle() != nullptr);
    if (m_document == nullptr || m_document->m_context == nullptr) return;
    conf_handle* handle = m_document->m_context->GetHandle();
    if (handle == nullptr) return;
    const std::pair<int, CString*> fields[] = {{kFieldUserName, &m_user},
                                               {kFieldPassword, &m_password},
                                               {kFieldDomain, &m_domain},
                                               {kFieldRemoteNode, &m_edge}};
    // The first field that cannot be read ends the whole step: the fields after it in the list and
    // "Use SSL" keep their old values.
    for (const auto& [field, member] : fields) {
        if (!ConfToCString(handle, field, *member)) {
            new_dbg_str(kConsoleTraceMask,
                        "CUpReplication::SyncCfToMembers() - error ConfToCString - %s\n",
                        err_get_error_msg());
            return;
        }
    }
    // The Performance page edits "Use SSL" too.
    int32_t useSsl = 0;
    if (conf_get_bool_field_by_const(handle, kFieldUseSsl, &useSsl))
        m_use_ssl = useSsl ? TRUE : FALSE;
}

// Despite being a check, it may write: when the center is absent or is no Metabase version, the
// type is reset to 0. With such a center, type 1 is refused together with Continuous Update; the
// other combinations pass.
BOOL CReplicationDialog::MetabaseValidity() {
    GUI_ASSERT_RET(m_document != nullptr && m_document->m_context != nullptr &&
                       m_document->m_context->GetHandle() != nullptr,
                   FALSE);
    conf_handle* handle = m_document->m_context->GetHandle();
    CCommunication* communication = Communication();
    const char* failure =
        "CUpReplication::MetabaseValidity Error "
        "conf_get_(string/int/bool)_field_by_const %s\n";
    if (communication != nullptr && communication->IsMetabaseVersion()) {
        int32_t type = 0;
        if (!conf_get_int_field_by_const(handle, kFieldMetabaseType, &type)) {
            new_dbg_str(kConsoleTraceMask, failure, err_get_error_msg());
            CheckError(this, layout_.validationError, layout_.messageCaption, TRUE, MB_ICONERROR,
                       FALSE);
            return FALSE;
        }
        if (type == 1 && m_document->m_run_type == RUN_TYPE_CONTINUOUS) {
            DisplayString(this,
                          "Metabase replication cannot be scheduled to run on Continuous "
                          "Update.\nPlease choose either one of them.\n",
                          layout_.messageCaption, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        return TRUE;
    }
    if (!conf_set_int_field_by_const(handle, kFieldMetabaseType, 0)) {
        new_dbg_str(kConsoleTraceMask, failure, err_get_error_msg());
        CheckError(this, layout_.validationError, layout_.messageCaption, TRUE, MB_ICONERROR,
                   FALSE);
        return FALSE;
    }
    return TRUE;
}

// The mode decides what OK means, and the tests run from the special cases to the plain submit.
// The data is stored first, because the checks, the container save and the submit all work on the
// document and its handle.
void CReplicationDialog::OnOK() {
    HandlerTrace trace("CReplicationDialog::OnOK");
    if (m_read_only) {
        EndDialog(IDCANCEL);
        return;
    }
    GetData();
    const char* dialogName = layout_.upload ? "CUpReplication" : "CDownReplication";
    if (!MetabaseValidity()) {
        new_dbg_str(kConsoleTraceMask, "%s::OnOK - error MetabaseValidity()\n", dialogName);
        return;
    }
    new_dbg_str(kConsoleTraceMask,
                layout_.upload ? "CUpReplication::OnOK - mode <%d>\n"
                               : "CDownReplication::OnOK - mode is <%d>\n",
                m_mode);
    // The platform check is left out for a template update and for a pre-download; a job saved in
    // a container is checked like a submitted one.
    if (m_mode != kTemplateUpdateMode && !m_pre_download && !CheckSatellitePlatform()) return;
    if (m_mode == kContainerMode) {
        const DefinitionSubmitCalls& calls = SubmitCalls();
        // Starts at the failure value, so a missing saveInContainer call is reported in the same
        // way as a save that returned -3.
        int result = -3;
        if (calls.saveInContainer) {
            result =
                calls.saveInContainer(m_container, m_container_action, m_container_job, m_document);
        }
        if (result == -3) {
            CheckError(this, "Error creating context file name", layout_.messageCaption, TRUE,
                       MB_ICONERROR, FALSE);
        }
        // Another result than 0 leaves the dialog open with what the operator entered.
        if (result == 0) EndDialog(IDOK);
        return;
    }
    // Nothing is submitted here: the caller finds the result in the document, which GetData() has
    // filled.
    if (m_mode == kTemplateUpdateMode) {
        EndDialog(IDOK);
        return;
    }
    // The name was checked while typing, but a refused name remains in the member and an untouched
    // one was never checked, so it is tested once more before closing.
    if (m_pre_download) {
        if (ValidatePreDownloadName()) {
            EndDialog(IDOK);
        } else {
            MoveFocusTo(layout_.name);
        }
        return;
    }
    Submit();
}

// Hands the job to the replaceable submit call and closes the dialog only on 0. Each other result
// leaves it open so that the operator can correct and try again.
void CReplicationDialog::Submit() {
    const DefinitionSubmitCalls& calls = SubmitCalls();
    if (!calls.submit) {
        CheckError(this, "Error in submitting job.", layout_.messageCaption, FALSE, MB_ICONERROR,
                   FALSE);
        return;
    }
    // The submit waits for the center under the wait cursor, the other
    // windows painting.
    int result = calls.submit(m_mode, m_document, m_job_id);
    // -4 goes to a call that may be unset, -2 is reported here, and the remaining codes get no
    // message, since the submit has shown its own.
    switch (result) {
        case 0:
            EndDialog(IDOK);
            break;
        case -4:
            if (calls.centerNotConnected) calls.centerNotConnected();
            break;
        case -2:
            CheckError(this, "Error creating context file", layout_.messageCaption, TRUE,
                       MB_ICONERROR, FALSE);
            break;
        default:  // reported by the submit
            break;
    }
}

void CReplicationDialog::OnProperties(wxCommandEvent& /*event*/) {
    HandlerTrace trace("CReplicationDialog::OnProperties");
    // The pages the sheet offers follow the platform: the satellite's own
    // unless the operator chose.
    AdoptSatellitePlatform();
    // The sheet edits the job itself, so what stands in the window must be in the job before it
    // opens.
    GetData();
    if (m_document == nullptr) return;
    if (SubmitCalls().showProperties) {
        SubmitCalls().showProperties(*m_document);
    } else {
        // The sheet is this window's: without a parent the toolkit would
        // give it to whichever window is active, often the console's own.
        DisplayPropertiesDialog(*m_document, this);
    }
    // First handle to members, then members to controls. In the other order the window would show
    // the values from before the sheet.
    SyncCfToMembers();
    LoadControls();
    // The sheet may have changed the ports or TLS that reach the satellite.
    AdoptSatellitePlatform();
}

// Unlike the property sheet, this one is followed by no refresh: the window shows nothing of the
// schedule.
void CReplicationDialog::OnSchedule(wxCommandEvent& /*event*/) {
    HandlerTrace trace("CReplicationDialog::OnSchedule");
    if (m_document == nullptr) return;
    if (SubmitCalls().showSchedule) {
        SubmitCalls().showSchedule(*m_document, m_read_only);
    } else {
        DisplayScheduleDialog(*m_document, m_read_only, FALSE);
    }
}

// The center holds the source of an upload and the target of a download, so the same handler
// serves both by choosing the member to change.
void CReplicationDialog::OnBrowseCenter(wxCommandEvent& /*event*/) {
    HandlerTrace trace("CReplicationDialog::OnBrowseCenter");
    // A reference to the member itself: assigning the picked path changes the field that
    // LoadControls() shows afterwards.
    CString& path = layout_.upload ? m_source_dir : m_target_dir;
    if (!Connected()) {
        CheckError(this, IDS_CENTER_NOT_CONNECTED,
                   layout_.upload ? layout_.messageCaption : "Communication", FALSE, MB_ICONERROR,
                   FALSE, -1, CenterName());
        return;
    }
    // Saves what is on screen into the members, because LoadControls() at the end writes all
    // fields back and would undo text not yet read.
    UpdateData(TRUE);
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (!browser) return;
    browser->m_title = layout_.upload ? "Select a Source Directory" : "Select a Target Directory";
    browser->m_rootDirectory = path;
    browser->m_flags |= kNavigateToInitialPath;
    if (browser->DoModal() == IDOK) {
        CStringArray paths;
        std::vector<int> kinds;
        browser->GetSelectedItems(paths, kinds);
        // The job has one directory, so just the first selected item counts; with none selected
        // the old path stays.
        if (!paths.empty()) path = paths[0];
    }
    LoadControls();
}

// The counterpart for the satellite's side. It needs a logon to the satellite, so the browser gets
// the job's context on top of the path.
void CReplicationDialog::OnBrowseSatellite(wxCommandEvent& /*event*/) {
    HandlerTrace trace("CReplicationDialog::OnBrowseSatellite");
    CString& path = layout_.upload ? m_target_dir : m_source_dir;
    if (!Connected()) {
        CheckError(this, IDS_CENTER_NOT_CONNECTED, layout_.messageCaption, FALSE, MB_ICONERROR,
                   FALSE, -1, CenterName());
        return;
    }
    UpdateData(TRUE);
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (!browser || m_document == nullptr) return;
    browser->m_title = layout_.upload ? "Select a Target Directory" : "Select a Source Directory";
    browser->m_rootDirectory = path;
    // The session is opened from the job's context, so the satellite and credentials typed in the
    // window have to be written there first.
    GetData();
    if (!browser->SetSatelliteSession(m_document->m_context)) return;  // it has reported
    browser->m_flags |= kNavigateToInitialPath | kRemoteDirSatellite;
    if (browser->DoModal() == IDOK) {
        CStringArray paths;
        std::vector<int> kinds;
        browser->GetSelectedItems(paths, kinds);
        if (!paths.empty()) path = paths[0];
    }
    // Takes over satellite, credentials and "Use SSL" from the handle. The directories are not
    // among those fields, so the path picked a moment ago survives and LoadControls() shows it.
    SyncCfToMembers();
    LoadControls();
}

// The window is written to the document first, so the stored defaults are those on screen. The
// message appears on success; a failed save shows nothing from here.
void CReplicationDialog::OnDefaults(wxCommandEvent& /*event*/) {
    HandlerTrace trace("CReplicationDialog::OnDefaults");
    GetData();
    if (m_document != nullptr && m_document->SaveDefaults()) {
        DisplayString(this, "Defaults were successfully stored", layout_.messageCaption,
                      MB_OK | MB_ICONINFORMATION);
    }
}

// The job is read from the window after the template dialog closes, and an empty template name
// ends the handler without a save.
void CReplicationDialog::OnTemplate(wxCommandEvent& /*event*/) {
    HandlerTrace trace("CReplicationDialog::OnTemplate");
    CTemplateDialog dialog(this);
    dialog.m_mode = kTemplateSaveMode;
    if (dialog.DoModal() != IDOK) return;
    GetData();
    if (dialog.m_name.empty() || m_document == nullptr) return;
    // The two choices of the template dialog, on the controller or not and common or not, are
    // turned into the one location number that SaveTemplate() takes.
    uint32_t kind = keytables_get_template_location(dialog.m_on_controller, dialog.m_common);
    if (!m_document->SaveTemplate(kind, CStringToUTF8(dialog.m_name), dialog.m_overwrite,
                                  static_cast<uint32_t>(dialog.m_old_type))) {
        CheckError(this, IDS_TEMPLATE_CREATE_ERROR, layout_.messageCaption, TRUE, MB_ICONERROR,
                   FALSE);
    }
}

void CReplicationDialog::OnHelp(wxCommandEvent& /*event*/) {
    ShowHelpTopic(kReplicationDialogHelp, this);
}

// Sees the keys before the focused control does. Anything but a bare F1 must be skipped, or typing
// and keyboard navigation would stop working in the dialog; Shift+F1 is passed on as well.
void CReplicationDialog::OnHelpKey(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_F1 || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    ShowHelpTopic(kReplicationDialogHelp, this);
}

// A read-only window never enables Submit. Elsewhere the decision rests on the mode, the
// connection, the scheduler and which fields are filled.
void CReplicationDialog::OnUpdateSubmit(wxUpdateUIEvent& event) {
    if (m_read_only) {
        event.Enable(false);
        return;
    }
    event.Enable(
        SubmitEnabled(m_mode, Connected(), SchedulerRunning(), Filled(), m_pre_download != FALSE));
}

// Needs no filled field, unlike Submit: a connected center and a writable window are what is
// passed to the test.
void CReplicationDialog::OnUpdateCenterBrowse(wxUpdateUIEvent& event) {
    event.Enable(CenterBrowseEnabled(Connected(), m_read_only != FALSE));
}

// The remote version counts here as well; it is 0 when there is no communication object.
void CReplicationDialog::OnUpdateSatelliteBrowse(wxUpdateUIEvent& event) {
    event.Enable(SatelliteBrowseEnabled(Connected(), m_read_only != FALSE, RemoteVersion()));
}

// ---- the two dialogs --------------------------------------------------------

CUpReplication::CUpReplication() : CReplicationDialog(kUpLayout) {}

// Like the upload class, it differs from the base by its layout; what is added is a SetData() that
// also takes the center's platform.
CDownReplication::CDownReplication() : CReplicationDialog(kDownLayout) {}

// Hides the base version with three arguments. The platform given here holds until GetData() runs
// while connected, which replaces it with the one the center reports.
void CDownReplication::SetData(int mode, CReplicationDoc* document, const CString& jobId,
                               int controllerUnix) {
    CReplicationDialog::SetData(mode, document, jobId);
    if (document != nullptr) {
        document->m_controller_platform = controllerUnix ? kPlatformUnix : kPlatformWindows;
    }
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kUpTemplate, &kDownTemplate};
}  // namespace
