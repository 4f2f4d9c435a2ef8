// Runs the dialog in which a distribution is defined: its name, source, default target credentials
// and list of edges. SetData reads two configuration handles, the distribution's own file and the
// core job; OnInitDialog turns the edge names into list rows, and GetData writes fields and rows
// back. An edge has an entry in the document's edge list when it overrides the core job, and its
// row shows that. OnOK calls GetData first, then the checks, and then saves to a container, just
// closes, or submits to the center. Rows own their CEdgeListObject, so they must be removed in a
// way that also deletes it.
#define GUI_ASSERT_CAPTION "Distribution Job Definition"

#include "distributions/replication.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <utility>

#include "baselib/debug.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/tree_ops.h"
#include "controls/remote_dir_dialog.h"
#include "controls/small_dialogs.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"
#include "distributions/doc.h"
#include "distributions/prop_sheet.h"
#include "jobdef/conf_fields.h"
#include "jobdef/conf_object_list.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/job_submission.h"
#include "jobdef/schedule_page.h"
#include "jobdef/template_dialog.h"
#include "joblists/shared_dialogs.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "shell/window_layout.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"
#include "ui/run_blocking.h"
#include "ui/window_thread.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = kDistributionDialogCaption;
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr int kTemplateUpdateMode = 145;
constexpr int kContainerSendAction = 4;
constexpr unsigned kBrowseCenterSource = 0x4000;
constexpr int IDS_CONTEXT_FILE_NAME_ERROR = 61459;
constexpr int IDS_CONTEXT_FILE_ERROR = 61460;
constexpr int IDS_TEMPLATE_CREATE_ERROR = 61462;

// Keys of the distribution's own file.
enum SprdKey : int32_t {
    kSprdSourceDirectory = 101,
    kSprdDistributionList = 104,
    kSprdDistributionType = 107,
    kSprdPreDownloadList = 124,
    kSprdName = 602,
    kSprdDescription = 603,
    kSprdRollbackEnabled = 801,
};
// Keys of the core job.
enum CoreKey : int32_t {
    kCoreTargetDir = 55,
    kCoreListSource = 79,
    kCoreListName = 80,
    // 602 and 603 are also the distribution's name and description in SprdKey. Both enums convert
    // silently to the same integer type, so the compiler does not notice a key used with the wrong
    // handle: 602 on the core handle is the user name, on the distribution's handle the name.
    kCoreUserName = 602,
    kCorePassword = 603,
    kCoreDomain = 604,
    kCoreRollbackEnabled = 1151,
};

// The domain label and field start hidden and Schedule starts disabled; OnInitDialog shows and
// enables them, so those states hold only until the dialog opens. The control ids are what
// BindHandlers, DoDataExchange and the mode layouts look the controls up by.
constexpr ui::ControlSpec kControls[] = {
    {-1, ControlKind::Static, "&Distribution Name:", true, 0, {7, 9, 72, 8}},
    {IDC_SPRD_NAME, ControlKind::Edit, "", true, 1, {82, 7, 138, 12}},
    {-1, ControlKind::Static, "De&scription:", true, 2, {7, 25, 72, 8}},
    {IDC_SPRD_DESCRIPTION, ControlKind::Edit, "", true, 3, {82, 23, 138, 12}},
    {IDC_SPRD_SOURCE_GROUP,
     ControlKind::GroupBox,
     "D&istribution Source",
     true,
     4,
     {7, 40, 214, 32}},
    {IDC_SPRD_SOURCE_DIR, ControlKind::Edit, "", true, 5, {14, 54, 178, 12}},
    {IDC_SPRD_SOURCE_BROWSE, ControlKind::PushButton, "&...", true, 6, {196, 54, 18, 12}},
    {-1, ControlKind::GroupBox, "Distribution Target", true, 7, {7, 76, 214, 82}},
    {-1, ControlKind::Static, "De&fault User:", true, 8, {14, 90, 84, 8}},
    {IDC_SPRD_USER, ControlKind::Edit, "", true, 9, {100, 88, 114, 12}},
    {IDC_SPRD_PASSWORD_LABEL,
     ControlKind::Static,
     "Def&ault Password:",
     true,
     10,
     {14, 106, 84, 8}},
    {IDC_SPRD_PASSWORD, ControlKind::PasswordEdit, "", true, 11, {100, 104, 114, 12}},
    {IDC_SPRD_DOMAIN_LABEL,
     ControlKind::Static,
     "Defau&lt Domain:",
     true,
     12,
     {14, 122, 84, 8},
     ui::kControlHidden},
    {IDC_SPRD_DOMAIN, ControlKind::Edit, "", true, 13, {100, 120, 114, 12}, ui::kControlHidden},
    {IDC_SPRD_TARGET_LABEL,
     ControlKind::Static,
     "Default Ta&rget Directory:",
     true,
     14,
     {14, 138, 84, 8}},
    {IDC_SPRD_TARGET_DIR, ControlKind::Edit, "", true, 15, {100, 136, 114, 12}},
    {-1, ControlKind::Static, "&Edges List:", true, 16, {7, 164, 80, 8}},
    {IDC_EDGE_LIST, ControlKind::List, "", true, 17, {7, 174, 214, 149}},
    {IDOK, ControlKind::DefPushButton, "&Submit", true, 18, {228, 7, 54, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 19, {228, 24, 54, 14}},
    {IDC_SPRD_PROPERTIES, ControlKind::PushButton, "&Properties...", true, 20, {228, 48, 54, 14}},
    {IDC_SPRD_SCHEDULE,
     ControlKind::PushButton,
     "Sched&ule...",
     true,
     21,
     {228, 65, 54, 14},
     ui::kControlDisabled},
    {IDC_SPRD_DEFAULTS, ControlKind::PushButton, "&Defaults", true, 22, {228, 89, 54, 14}},
    {IDC_SPRD_TEMPLATE, ControlKind::PushButton, "&Template...", true, 23, {228, 106, 54, 14}},
    {IDC_SPRD_HELP, ControlKind::PushButton, "&Help", true, 24, {228, 130, 54, 14}},
    {IDC_EDGE_NEW, ControlKind::PushButton, "&New", true, 25, {228, 174, 54, 14}},
    {IDC_EDGE_REMOVE, ControlKind::PushButton, "&Remove", true, 26, {228, 191, 54, 14}},
    {IDC_EDGE_RENAME, ControlKind::PushButton, "R&ename", true, 27, {228, 208, 54, 14}},
    {IDC_EDGE_OVERRIDE, ControlKind::PushButton, "&Override", true, 28, {228, 225, 54, 14}},
    {IDC_EDGE_RESET, ControlKind::PushButton, "Re&set", true, 29, {228, 242, 54, 14}},
    {IDC_EDGE_IMPORT, ControlKind::PushButton, "&Import...", true, 30, {228, 266, 54, 14}},
    {IDC_EDGE_EXPORT, ControlKind::PushButton, "E&xport...", true, 31, {228, 283, 54, 14}},
};
constexpr ui::DialogTemplate kTemplate{IDD_DISTRIBUTION_REPLICATION, "Distribution Job Definition",
                                       289, 330, kControls};
// Registration runs as a static initialiser. The constructor passes the dialog's id, not the
// template itself, to its base class, so the template has to be registered by then.
const bool g_registered = RegisterSharedDialog(kTemplate);

// The replaceable steps of the dialog. An entry may be empty, in which case the handlers below use
// the matching Default function. The object is made on the first call, so it exists even if
// another static initialiser sets the entries early.
DistributionDialogCalls& Calls() {
    static DistributionDialogCalls calls;
    return calls;
}

// A null conversion becomes an empty text, because a std::string may not be built from a null
// pointer.
std::string Utf8(const CString& text) {
    CStringToUTF8 utf8(text);
    return utf8.c_str() != nullptr ? utf8.c_str() : "";
}

BOOL Connected() {
    return JobCalls().centerConnected();
}

CString CenterName() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr ? communication->m_server : CString();
}

void ShowError(wxWindow* parent, const CString& text, BOOL withStack = TRUE) {
    CheckError(parent, text, kCaption, withStack, kErrorBox, FALSE);
}

void TraceGetFailure() {
    new_dbg_str(kConsoleTraceMask,
                "CDistributionDoc:: Error conf_get_(string/int/bool)_field_by_const %s\n",
                err_get_error_msg());
}

BOOL WriteText(conf_handle* handle, int32_t constant, const CString& member) {
    return conf_set_string_field_by_const(handle, constant, Utf8(member).c_str()) != 0;
}

// SortItems passes the rows' item data, not their indexes, to this function. Here the data is the
// pointer to the row's CEdgeListObject, so a row must have its object before the list is sorted.
int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr) {
    return CompareEdges(reinterpret_cast<const CEdgeListObject*>(first),
                        reinterpret_cast<const CEdgeListObject*>(second));
}

// Mode 3 asks for a new edge and 4 for a rename, as the two callers pass it. The caller's name
// changes on IDOK alone; after a cancel it still holds what was passed in.
int DefaultAskEdgeName(int mode, CString& name, wxWindow* parent) {
    CNewEdgeDlg dialog(parent);
    dialog.m_nMode = mode;
    dialog.m_strName = name;
    dialog.m_strOldName = name;
    int result = dialog.DoModal();
    if (result == IDOK) name = dialog.m_strName;
    return result;
}

// The sheet needs its mode first, then InitializeProperties, then AddPages, then DoModal. A failed
// initialisation is reported and returned as IDCANCEL, so DisplayPropertiesDlg handles it like a
// cancelled sheet and drops an override that was made just for it.
int DefaultRunSheet(CDistributionDoc& document, const CString& caption, int mode) {
    const int edgeMode = document.m_edge_mode;
    // An edge's sheet opens on its first page, where the edge's own target
    // is: the page left last belonged to another edge, or to an earlier look.
    CDistributionPropSheet sheet(caption, nullptr, edgeMode ? 0 : document.m_last_core_page);
    sheet.m_edge_mode = edgeMode;
    if (!sheet.InitializeProperties(mode, &document)) {
        CheckError(nullptr, "Error in opening distribution properties\n", kCaption, TRUE, kErrorBox,
                   FALSE);
        return IDCANCEL;
    }
    sheet.AddPages();
    return sheet.DoModal() == IDOK ? IDOK : IDCANCEL;
}

void DefaultRunSchedule(CDistributionDoc& document, BOOL viewOnly) {
    DistributionScheduleDocument schedule(document);
    CSchedulePage page;
    page.Init(&schedule, viewOnly, TRUE);
    page.DoModal();
}

// The outputs are written after IDOK alone, so a cancelled dialog leaves the caller's values as
// they were.
int DefaultSaveTemplate(CString& name, int& onController, int& common, int& replace,
                        wxWindow* parent) {
    CTemplateDialog dialog(parent);
    dialog.m_mode = kTemplateSaveMode;
    dialog.m_show_distribution = 1;
    const int result = dialog.DoModal();
    if (result != IDOK) return result;
    name = dialog.m_name;
    onController = dialog.m_on_controller;
    common = dialog.m_common;
    replace = dialog.m_overwrite;
    return IDOK;
}

// With multiple selection wxWidgets returns the files through GetPaths. An empty vector stands for
// a cancelled dialog, and ImportEdgeList then does nothing.
std::vector<CString> DefaultChooseImportFiles(wxWindow* parent) {
    wxFileDialog dialog(parent, "Import", "", "*.*", "All Files (*.*)|*.*",
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    std::vector<CString> paths;
    if (dialog.ShowModal() != wxID_OK) return paths;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    for (const wxString& path : chosen) paths.push_back(path);
    return paths;
}

CString DefaultChooseExportFile(wxWindow* parent) {
    wxFileDialog dialog(parent, "Export", "", "*.*", "All Files (*.*)|*.*", wxFD_SAVE);
    return dialog.ShowModal() == wxID_OK ? CString(dialog.GetPath()) : CString();
}

int DefaultSaveInContainer(container_handle*, int, int, CDistributionDoc&) {
    err_set_error(ERR_GEN_PARAMS, "SaveJobInContainer", "distribution");
    return -1;
}

}  // namespace

// Returns the entries that were set before, so that a caller can put them back later.
DistributionDialogCalls SetDistributionDialogCalls(DistributionDialogCalls calls) {
    return std::exchange(Calls(), std::move(calls));
}

CDistributionReplication::CDistributionReplication(wxWindow* parent)
    : ui::Dialog(IDD_DISTRIBUTION_REPLICATION, parent) {
    (void)g_registered;
    BindHandlers();
}

CDistributionReplication::~CDistributionReplication() {
    // Frees the rows' objects for ways out that pass neither OnOK nor OnCancel. After those two
    // the list is already empty and the call does nothing.
    ClearEdgeList();
    m_password.assign(m_password.length(), wxUniChar('\0'));
}

void CDistributionReplication::BindHandlers() {
    auto command = [this](int id, void (CDistributionReplication::*handler)()) {
        Bind(
            wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    command(IDC_SPRD_PROPERTIES, &CDistributionReplication::OnProperties);
    command(IDC_SPRD_SCHEDULE, &CDistributionReplication::OnSchedule);
    command(IDC_SPRD_SOURCE_BROWSE, &CDistributionReplication::OnBrowseSource);
    command(IDC_SPRD_DEFAULTS, &CDistributionReplication::OnDefaults);
    command(IDC_SPRD_TEMPLATE, &CDistributionReplication::OnTemplate);
    command(IDC_SPRD_HELP, &CDistributionReplication::OnHelp);
    command(IDC_EDGE_NEW, &CDistributionReplication::OnNewEdge);
    command(IDC_EDGE_REMOVE, &CDistributionReplication::OnRemoveEdge);
    command(IDC_EDGE_RENAME, &CDistributionReplication::OnRenameEdge);
    command(IDC_EDGE_OVERRIDE, &CDistributionReplication::OnEdgeOverride);
    command(IDC_EDGE_RESET, &CDistributionReplication::OnResetEdge);
    command(IDC_EDGE_IMPORT, &CDistributionReplication::ImportEdgeList);
    command(IDC_EDGE_EXPORT, &CDistributionReplication::ExportEdgeList);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnSelectAll(); }, ID_EDGE_SELECT_ALL);
    // The context menu's items carry the same ids as the buttons but arrive as menu events.
    // SendCommand passes the id on, so that menu, shortcut key and button end in one handler.
    for (int id :
         {IDC_EDGE_NEW, IDC_EDGE_REMOVE, IDC_EDGE_RENAME, IDC_EDGE_OVERRIDE, IDC_EDGE_RESET}) {
        Bind(
            wxEVT_MENU, [this](wxCommandEvent& event) { SendCommand(event.GetId()); }, id);
    }
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelp(); });
    Bind(wxEVT_CHAR_HOOK, &CDistributionReplication::OnKeyHook, this);
    // Ties a control's enabled state to a rule that wxWidgets evaluates again whenever it sends an
    // update event. The flags are recomputed before the rule runs, so the rules can read them
    // without caring which control is asked about first.
    auto enable = [this](int id, std::function<bool()> rule) {
        Bind(
            wxEVT_UPDATE_UI,
            [this, rule = std::move(rule)](wxUpdateUIEvent& event) {
                UpdateCommandFlags();
                event.Enable(rule());
            },
            id);
    };
    enable(IDOK, [this] { return CanSubmit() != FALSE; });
    enable(IDC_SPRD_SOURCE_BROWSE, [this] { return Connected() && !m_view_only; });
    enable(IDC_EDGE_NEW, [this] { return m_new_enabled != FALSE; });
    enable(IDC_EDGE_REMOVE, [this] { return m_remove_enabled != FALSE; });
    enable(IDC_EDGE_RENAME, [this] { return m_rename_enabled != FALSE; });
    enable(IDC_EDGE_OVERRIDE, [this] { return m_override_enabled != FALSE; });
    enable(IDC_EDGE_RESET, [this] { return m_reset_enabled != FALSE; });
    enable(IDC_EDGE_IMPORT, [this] { return !m_view_only; });
    enable(IDC_EDGE_EXPORT,
           [this] { return !m_view_only && m_list != nullptr && m_list->GetItemCount() > 0; });
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // Skip lets other handlers see the text event as well. The flags are then taken from the
        // fields at once, so they follow the typing without waiting for the next update event.
        event.Skip();
        ComputeGivenFlags();
    });
}

// Must succeed before the dialog is opened, since the list and the fields are filled from what it
// reads. The reads are chained and stop at the first failure, so after FALSE some members may hold
// new values and others old ones. The document's edge names are replaced once the whole chain has
// succeeded. Both configuration objects and their handles must exist.
BOOL CDistributionReplication::SetData(int mode, CDistributionDoc* document, const CString& jobId) {
    FunctionTrace trace("CDistributionReplication::SetData()");
    m_job_id = jobId;
    m_mode = mode;
    m_document = document;
    if (document == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CDistributionReplication::SetData:: document is NULL %s\n",
                    Utf8(jobId).c_str());
        return FALSE;
    }
    if (document->m_sprd_context == nullptr || document->m_core_context == nullptr ||
        document->m_sprd_context->GetHandle() == nullptr ||
        document->m_core_context->GetHandle() == nullptr) {
        new_dbg_str(kConsoleTraceMask,
                    "CDistributionReplication::SetData:: document params are NULL \n");
        return FALSE;
    }
    conf_handle* sprd = document->m_sprd_context->GetHandle();
    conf_handle* core = document->m_core_context->GetHandle();
    char** edges = nullptr;
    const bool read = ReadConfText(sprd, kSprdName, m_name) &&
                      ReadConfText(sprd, kSprdDescription, m_description) &&
                      conf_get_ml_string_field_by_const(sprd, kSprdDistributionList, &edges) &&
                      ReadConfText(sprd, kSprdSourceDirectory, m_source_dir) &&
                      ReadConfText(core, kCoreTargetDir, m_target_dir) &&
                      ReadConfText(core, kCoreUserName, m_user) &&
                      ReadConfText(core, kCorePassword, m_password) &&
                      ReadConfText(core, kCoreDomain, m_domain);
    if (!read) {
        TraceGetFailure();
        ShowError(nullptr, "Error in retrieving distribution job\n");
        return FALSE;
    }
    document->m_edge_names.clear();
    Copy_ml_to_CStringArray(edges, document->m_edge_names);
    return TRUE;
}

// Must be called before the dialog opens: OnInitDialog reads the action to settle the mode, and
// ApplyModeTexts asks the handle for the container's name. The handle is kept as a plain pointer
// and is not freed by this class's destructor, so it has to stay valid while the dialog is open.
void CDistributionReplication::SetJobWindowParams(container_handle* container, int containerAction,
                                                  int containerJob) {
    m_container = container;
    m_container_action = containerAction;
    m_container_job = containerJob;
}

// Moves the text fields both ways. The edges are not part of it: EdgeNames reads them from the
// list when GetData stores them.
void CDistributionReplication::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_SPRD_NAME, m_name);
    DDX_Text(&dx, IDC_SPRD_DESCRIPTION, m_description);
    DDX_Text(&dx, IDC_SPRD_SOURCE_DIR, m_source_dir);
    DDX_Text(&dx, IDC_SPRD_USER, m_user);
    DDX_Text(&dx, IDC_SPRD_PASSWORD, m_password);
    DDX_Text(&dx, IDC_SPRD_DOMAIN, m_domain);
    DDX_Text(&dx, IDC_SPRD_TARGET_DIR, m_target_dir);
}

BOOL CDistributionReplication::OnInitDialog() {
    FunctionTrace trace("CDistributionReplication::OnInitDialog()");
    ui::Dialog::OnInitDialog();
    // A container job opened with the send action is treated as a regular distribution from here
    // on. The change must come before the texts and the view flag are set, because the button's
    // label, CanSubmit and OnOK all go by m_mode: OK then submits to the center instead of saving
    // to the container.
    if (m_mode == DISTRIBUTION_CONTAINER && m_container_action == kContainerSendAction)
        m_mode = DISTRIBUTION_REGULAR;
    m_view_only = m_mode == DISTRIBUTION_VIEW ? TRUE : FALSE;
    m_list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_EDGE_LIST));
    ApplyModeTexts();
    if (m_view_only) {
        ApplyViewOnlyLayout();
    } else {
        ComputeGivenFlags();
    }
    for (int id : {IDC_SPRD_DOMAIN, IDC_SPRD_DOMAIN_LABEL}) {
        if (wxWindow* control = GetDlgItem(id)) control->Show();
    }
    if (wxWindow* schedule = GetDlgItem(IDC_SPRD_SCHEDULE)) schedule->Enable();
    // The rows are inserted in the document's order and sorted afterwards in one go.
    // UpdateData(FALSE) then copies the members that SetData filled into the text fields.
    SetListCtrl();
    SortEdgeList();
    UpdateData(FALSE);
    if (GetWindowMetrixMaxCY(this) > 0) CentreOnScreen();
    return m_view_only ? FALSE : TRUE;
}

void CDistributionReplication::ApplyModeTexts() {
    CString submit = "&Submit";
    CString group;
    // The title is read once, before it is changed, and the new titles are built from this copy.
    // With the title "Distribution Job Definition" and a container named Night, window and group
    // box both read "Distribution Job Definition - Container Night"; an unhandled mode leaves the
    // title alone and gives an empty group label.
    const CString caption = GetTitle();
    switch (m_mode) {
        case JOB_CONTAINER:
        case DISTRIBUTION_CONTAINER: {
            char* name = nullptr;  // the handle's own text
            if (m_container != nullptr) get_container_name(m_container, &name);
            group = caption + " - Container " + CStringU(name);
            SetTitle(group);
            submit = "Contai&ner";
            break;
        }
        case JOB_TEMPLATE:
        case DISTRIBUTION_TEMPLATE:
        case kTemplateUpdateMode:
        case DISTRIBUTION_SUBMIT_INSTANCE:
        case DISTRIBUTION_REGULAR:
        case DISTRIBUTION_DEFAULT:
            if (m_mode == kTemplateUpdateMode) {
                submit = "&Update";
                SetTitle(CString::Format("%s - Update Template (%s)", caption, m_job_id));
            }
            group = Connected()
                        ? CString::Format("Distribution Source on %s (Center) ", CenterName())
                        : CString("Distribution Source (Offline)");
            break;
        case DISTRIBUTION_VIEW:
        case DISTRIBUTION_RESUBMIT:
        case DISTRIBUTION_RESUBMIT_REGULAR:
            group = CString::Format("Distribution Source on %s (Center)", CenterName());
            submit = "&Resubmit";
            SetTitle(CString::Format("Distribution Job [%s]", m_job_id));
            break;
        default:
            break;
    }
    if (wxWindow* button = GetDlgItem(IDOK)) button->SetLabel(submit);
    if (wxWindow* box = GetDlgItem(IDC_SPRD_SOURCE_GROUP)) {
        box->SetLabel(group);
        ReplaceWindowTextJ5ToQMT(box);
    }
}

void CDistributionReplication::ApplyViewOnlyLayout() {
    wxWindow* cancel = GetDlgItem(IDCANCEL);
    wxWindow* templateButton = GetDlgItem(IDC_SPRD_TEMPLATE);
    // Cancel takes the place of the Template button, which is hidden just below. It also becomes
    // the default button, because the template's default button, OK, is hidden as well.
    if (cancel != nullptr && templateButton != nullptr) cancel->Move(templateButton->GetPosition());
    for (int id : {int(IDOK), int(IDC_SPRD_DEFAULTS), int(IDC_SPRD_TEMPLATE), int(IDC_SPRD_HELP)}) {
        if (wxWindow* control = GetDlgItem(id)) control->Hide();
    }
    if (auto* button = dynamic_cast<wxButton*>(cancel)) {
        button->SetLabel("&Close");
        button->SetDefault();
    }
    if (wxWindow* override = GetDlgItem(IDC_EDGE_OVERRIDE)) override->SetLabel("View &Override");
    for (int id : {IDC_SPRD_NAME, IDC_SPRD_DESCRIPTION, IDC_SPRD_SOURCE_DIR, IDC_SPRD_USER,
                   IDC_SPRD_PASSWORD, IDC_SPRD_DOMAIN, IDC_SPRD_TARGET_DIR}) {
        // The fields are made read-only rather than disabled, so their text can still be selected
        // and copied.
        if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(id))) edit->SetEditable(false);
    }
    if (wxWindow* browse = GetDlgItem(IDC_SPRD_SOURCE_BROWSE)) browse->Disable();
}

// Reads the controls and not the members, because the members follow the typing only after
// UpdateData(TRUE). A field counts as given when it holds at least one character, even a space. If
// a control is not found, its flag keeps the value it had.
void CDistributionReplication::ComputeGivenFlags() {
    auto given = [this](int id, BOOL& flag) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(id)))
            flag = edit->GetValue().empty() ? FALSE : TRUE;
    };
    given(IDC_SPRD_USER, m_user_given);
    given(IDC_SPRD_PASSWORD, m_password_given);
    given(IDC_SPRD_TARGET_DIR, m_target_given);
    given(IDC_SPRD_SOURCE_DIR, m_source_given);
}

void CDistributionReplication::UpdateCommandFlags() {
    ComputeGivenFlags();
    const std::vector<int> selected = SelectedRows();
    const bool one = selected.size() == 1;
    m_rename_enabled = one && !m_view_only;
    // While viewing, the button stays useful for a row that has its own settings, since there is
    // something to look at. When editing, one selected row is enough. With three rows selected,
    // Rename and Override are off while Remove and Reset are on, as those two work on several
    // rows.
    m_override_enabled = one && (!m_view_only || (RowObject(selected[0]) != nullptr &&
                                                  RowObject(selected[0])->m_own_settings));
    m_remove_enabled = m_reset_enabled = !selected.empty() && !m_view_only;
    m_new_enabled = !m_view_only;
}

// Saving into a container happens without the center, so that mode skips the connection test. The
// other modes need a connected center whose scheduler is connected too. In both cases a source
// directory and at least one edge row are required, so an empty list keeps the button disabled.
BOOL CDistributionReplication::CanSubmit() const {
    bool centerReady = false;
    if (m_mode == DISTRIBUTION_CONTAINER) {
        centerReady = true;
    } else if (Connected()) {
        // The job lists' queries keep the scheduler's state up to date.
        CCommunication* communication = GetCommunication();
        centerReady = communication != nullptr && communication->m_schedulerConnected;
    }
    return centerReady && m_source_given && m_list != nullptr && m_list->GetItemCount() > 0;
}

// ---- The edge list -------------------------------------------------------

void CDistributionReplication::SetListCtrl() {
    // Prepares the list control and fills it from the document's edge names. It binds handlers to
    // the control, so it is meant to run once per dialog; a second call would bind them again and
    // add the rows a second time. With no document the list stays empty but still reacts to keys
    // and clicks.
    if (m_list == nullptr) return;
    m_images = SetUpEdgeList(m_list);
    m_list->Bind(wxEVT_LIST_KEY_DOWN, &CDistributionReplication::OnListKey, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CDistributionReplication::OnListActivated, this);
    m_list->Bind(wxEVT_LIST_COL_CLICK, &CDistributionReplication::OnColumnClick, this);
    m_list->Bind(wxEVT_CONTEXT_MENU, &CDistributionReplication::OnContextMenu, this);
    if (m_document == nullptr) return;
    for (size_t i = 0; i < m_document->m_edge_names.size(); ++i)
        AddNewEdge(static_cast<int>(i), m_document->m_edge_names[i]);
}

// Adds a row without touching the document; the name reaches it with the next GetData. The row
// number returned by InsertItem is used from then on, as it tells where the control really put the
// item, and a negative one means failure. The last argument is 1 when the document already holds
// an override under this name.
BOOL CDistributionReplication::AddNewEdge(int index, const CString& name) {
    if (m_list == nullptr) return FALSE;
    const long row = m_list->InsertItem(index, CString());
    if (row < 0) {
        DisplayString(this, "Error in adding to edges list", kCaption, kErrorBox);
        return FALSE;
    }
    const int own = m_document != nullptr && m_document->ExistEdge(name) ? 1 : 0;
    return SetNewEdgeRow(m_list, row, name, own);
}

// Asks the document again whether the edge has an override, so it must be called after the
// override has been added or removed, not before.
void CDistributionReplication::UpdateEdgeItem(int index, const CString& name) {
    SetEdgeRow(m_list, index, name, m_document != nullptr && m_document->ExistEdge(name) ? 1 : 0);
}

// Changes the cell, then the row's object, then the participant list in the distribution's own
// file. The old name is copied before the object is changed because the participant list is
// updated by old and new name. An override stored under the old name is not handled here:
// OnRenameEdge renames it first.
BOOL CDistributionReplication::RenameEdge(int index, const CString& newName) {
    FunctionTrace trace("CDistributionReplication::RenameEdge");
    if (!m_list->SetItem(index, 1, newName)) {
        DisplayString(this, "Error in rename edge", kCaption, kErrorBox);
        return FALSE;
    }
    CEdgeListObject* object = RowObject(index);
    if (object == nullptr) return FALSE;
    const CString oldName = object->m_name;
    object->m_name = newName;
    return ChangeMCParticipantList(m_document->m_sprd_context->GetHandle(), oldName, newName, this);
}

// Compares without regard to case, so "North" is found when "NORTH" is listed. It looks at the
// rows' objects, which means that edges added since the last GetData are found too. With no list
// the answer is FALSE.
BOOL CDistributionReplication::IsEdgeInList(const CString& name) const {
    for (int i = 0; m_list != nullptr && i < m_list->GetItemCount(); ++i) {
        if (const CEdgeListObject* object = RowObject(i);
            object && object->m_name.CmpNoCase(name) == 0)
            return TRUE;
    }
    return FALSE;
}

void CDistributionReplication::SortEdgeList() {
    if (m_list != nullptr && m_list->GetItemCount() >= 2) m_list->SortItems(CompareRows, 0);
}

void CDistributionReplication::ClearEdgeList() {
    if (m_list == nullptr) return;
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
        delete RowObject(i);
        // The data is cleared as soon as the object is gone, so an event raised while the rows are
        // being deleted gets null from RowObject and not a pointer to freed memory. It also makes
        // a repeated call do no harm, as OnOK, OnCancel and the destructor can follow one another.
        m_list->SetItemPtrData(i, 0);
    }
    m_list->DeleteAllItems();
}

// The object stays the row's own and must not be deleted by a caller that keeps the row. Null
// comes back for a missing list, an index outside 0 to count - 1, or a row whose data is 0, so
// callers test the result.
CEdgeListObject* CDistributionReplication::RowObject(int index) const {
    if (m_list == nullptr || index < 0 || index >= m_list->GetItemCount()) return nullptr;
    return reinterpret_cast<CEdgeListObject*>(m_list->GetItemData(index));
}

// Reads the names from column 1 in the order shown, so the current sorting also decides the order
// in which GetData stores the edges and the export writes them.
CStringArray CDistributionReplication::EdgeNames() const {
    CStringArray names;
    for (int i = 0; m_list != nullptr && i < m_list->GetItemCount(); ++i)
        names.Add(m_list->GetItemText(i, 1));
    return names;
}

// The search starts at -1, before the first row, and each step continues after the row found, so
// the result is in ascending order. Callers that act on one edge take element 0, the topmost
// selected row.
std::vector<int> CDistributionReplication::SelectedRows() const {
    std::vector<int> rows;
    if (m_list == nullptr) return rows;
    for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(static_cast<int>(row));
    return rows;
}

// Selects one row and clears the others. Index -1 matches no row and so clears the whole
// selection, which is what callers pass when nothing was selected before.
void CDistributionReplication::SelectRow(int index) {
    if (m_list == nullptr) return;
    m_list->SetFocus();
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        m_list->SetItemState(i, i == index ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void CDistributionReplication::OnNewEdge() {
    if (m_view_only) return;
    const std::vector<int> selected = SelectedRows();
    const int remembered = selected.empty() ? -1 : selected[0];
    CString name;
    auto ask = Calls().askEdgeName ? Calls().askEdgeName : DefaultAskEdgeName;
    if (ask(3, name, this) == IDOK) {
        if (IsEdgeInList(name)) {
            DisplayString(this, GuiFormat(13, name), kCaption, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // The trimmed copy serves the test for an empty name alone; the row gets the name as it
        // was typed. The duplicate test has already run on that same typed name.
        CString trimmed = name;
        TrimSpaces(trimmed);
        if (trimmed.empty()) {
            DisplayString(this, "Cannot add an edge name which has only space/s", kCaption,
                          MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        AddNewEdge(m_list->GetItemCount(), name);
        SortEdgeList();
    }
    SelectRow(remembered);
}

void CDistributionReplication::OnRemoveEdge() {
    if (m_view_only) return;
    const size_t count = SelectedRows().size();
    if (count == 0) return;
    const CString question =
        count == 1 ? CString("Are you sure you want to delete this edge?")
                   : CString::Format("Are you sure you want to delete those <%d> edges?",
                                     static_cast<int>(count));
    if (DisplayString(this, question, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    for (size_t n = 0; n < count; ++n) {
        // The selection is read again on each pass, because deleting a row moves the ones below it
        // up. With rows 2 and 5 selected, row 2 goes first and the other one is then found at 4.
        // The count taken before the question limits the number of passes.
        const std::vector<int> left = SelectedRows();
        if (left.empty()) break;
        const int row = left[0];
        CEdgeListObject* object = RowObject(row);
        const CString name = object != nullptr ? object->m_name : m_list->GetItemText(row, 1);
        ConfObjPosition at;
        // The override is looked up by name, so it is removed while the name is at hand, before
        // the row's object is deleted. If the removal fails the user is told, and the row is
        // deleted all the same.
        if (CConfHandleObject* own =
                m_document->FindObjectInList(m_document->EdgeList(), name, &at)) {
            if (!m_document->RemoveObjectFromList(m_document->EdgeList(), own, at))
                DisplayString(this,
                              CString::Format("Error in removing edge <%s>'s override ", name),
                              kCaption, kErrorBox);
        }
        delete object;
        m_list->DeleteItem(row);
    }
    SortEdgeList();
}

void CDistributionReplication::OnRenameEdge() {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty() || m_view_only) return;
    const int row = selected[0];
    CEdgeListObject* object = RowObject(row);
    if (object == nullptr) return;
    const CString oldName = object->m_name;
    CString name = oldName;
    auto ask = Calls().askEdgeName ? Calls().askEdgeName : DefaultAskEdgeName;
    if (ask(4, name, this) == IDOK) {
        if (IsEdgeInList(name)) {
            DisplayString(this, GuiFormat(13, name), kCaption, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        ConfObjPosition at;
        // An override is renamed before the row is. If that fails, the method returns with the row
        // unchanged, so list and document still agree on the old name. An edge without an override
        // has nothing to rename here.
        if (CConfHandleObject* own =
                m_document->FindObjectInList(m_document->EdgeList(), oldName, &at)) {
            if (!own->SetNameField(name)) return;
        }
        RenameEdge(row, name);
        SortEdgeList();
    }
    // The row may have moved in the sort.
    int now = row;
    // The sort moves a row together with its data, so the object's pointer identifies the edge
    // when its index has changed. After a cancel the loop simply finds the row where it was.
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
        if (RowObject(i) == object) now = i;
    }
    SelectRow(now);
}

// Makes the row's override the document's current edge, which the property sheet then edits. A
// missing override is created as a copy of the core job, except while viewing, where a message is
// shown and nothing is created. If the user then cancels the sheet, DisplayPropertiesDlg removes
// the copy again.
BOOL CDistributionReplication::PrepareEdgeOverride(int row) {
    CEdgeListObject* object = RowObject(row);
    if (object == nullptr) return FALSE;
    ConfObjPosition at;
    CConfHandleObject* edge =
        m_document->FindObjectInList(m_document->EdgeList(), object->m_name, &at);
    if (edge == nullptr) {
        if (m_view_only) {
            DisplayString(this, CString::Format("Edge [%s] has no override", object->m_name),
                          kCaption, MB_OK | MB_ICONINFORMATION);
            return FALSE;
        }
        edge = m_document->AllocateNewSonFromCoreHandle(object->m_name, &at);
        if (edge == nullptr) {
            new_dbg_str(kConsoleTraceMask,
                        "CDistributionReplication:: Error OnEdgeOverride()\n %s\n",
                        err_get_error_msg());
            ShowError(this, "Error in retrieving edge override properties\n");
            return FALSE;
        }
    }
    m_document->SetCurrentEdge(edge, at);
    return TRUE;
}

void CDistributionReplication::OnEdgeOverride() {
    const std::vector<int> selected = SelectedRows();
    // GetData must come before PrepareEdgeOverride: a new override is copied from the core handle,
    // and the user, password, domain and target typed in the dialog get into that handle only
    // through GetData.
    if (selected.empty() || !GetData()) return;
    const int row = selected[0];
    if (!PrepareEdgeOverride(row)) return;
    CEdgeListObject* object = RowObject(row);
    if (DisplayPropertiesDlg(TRUE) == IDOK && !m_view_only) {
        CConfHandleObject* edge = m_document->GetCurrentEdge();
        CConfHandleObject* core = m_document->m_core_context;
        if (edge != nullptr && core != nullptr) {
            int* marks = nullptr;
            int differs = 0;
            // Decides whether the edge still has settings of its own. The job fields are compared
            // first, and the scheduler's fields only if those were equal, since one difference is
            // enough. For example, an edge whose target directory was changed keeps its override
            // after the first comparison, while one closed with OK and no change goes through both
            // and loses it. The marks are allocated by each successful comparison and freed
            // straight after it, because only the flag is used.
            if (!edge->GetDeferentFields(core->GetHandle(), keytables_get_job_cf_table(),
                                         keytables_get_job_cf_keys_number(), &marks, &differs)) {
                DisplayString(this,
                              "Error in overrides determination(might be as a result of "
                              "incompatible versions).",
                              kCaption, kErrorBox);
                return;
            }
            cv_free(&marks);
            if (!differs) {
                if (!edge->GetDeferentFields(core->GetHandle(), get_plantables_file_table(),
                                             get_Num_PlantablesFile(), &marks, &differs)) {
                    DisplayString(this,
                                  "Error in overrides determination(might be as a result of "
                                  "incompatible versions(scheduler)).",
                                  kCaption, kErrorBox);
                    return;
                }
                cv_free(&marks);
            }
            if (differs) {
                // The override is kept under the row's name. If the name cannot be set, the entry
                // is removed, because the lookups by name would not find it again. Either way
                // UpdateEdgeItem below then shows what the document really holds.
                if (!edge->SetNameField(object->m_name)) m_document->RemoveCurrentEdge();
            } else {
                // Nothing of its own: the edge follows the general settings.
                m_document->RemoveCurrentEdge();
            }
        }
        UpdateEdgeItem(row, object->m_name);
    }
    SelectRow(row);
}

void CDistributionReplication::OnResetEdge() {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty() || m_view_only) return;
    const CString question =
        selected.size() == 1
            ? CString(
                  "Are you sure you want to reset this edge to current general "
                  "defaults?\n(by doing so you will lose all previous override data.)\n")
            : CString::Format(
                  "Are you sure you want to reset those <%d> edges to current "
                  "general defaults?\n(by doing so you will lose all previous "
                  "override data.)\n",
                  static_cast<int>(selected.size()));
    if (DisplayString(this, question, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // Resetting leaves the rows in place, so the indexes collected at the start stay valid for the
    // whole loop, unlike in OnRemoveEdge. For the same reason the sort waits until the loop has
    // ended. An edge without an override passes through with no change.
    for (int row : selected) {
        CEdgeListObject* object = RowObject(row);
        if (object == nullptr) continue;
        ConfObjPosition at;
        if (CConfHandleObject* own =
                m_document->FindObjectInList(m_document->EdgeList(), object->m_name, &at)) {
            if (!m_document->RemoveObjectFromList(m_document->EdgeList(), own, at))
                DisplayString(
                    this,
                    CString::Format("Error in removing edge <%s>'s override ", object->m_name),
                    kCaption, kErrorBox);
        }
        UpdateEdgeItem(row, object->m_name);
    }
    SortEdgeList();
}

void CDistributionReplication::OnSelectAll() {
    if (m_list == nullptr || m_list->GetItemCount() == 0) return;
    m_list->SetFocus();
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        m_list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CDistributionReplication::ImportEdgeList() {
    if (m_view_only) return;
    auto choose = Calls().chooseImportFiles ? Calls().chooseImportFiles : DefaultChooseImportFiles;
    const std::vector<CString> paths = choose(this);
    if (paths.empty()) return;
    EdgeImportTarget target;
    // The answer comes from the current rows, so names added earlier in the same import count as
    // listed too. New rows go to the end, and the list is sorted once after the files have been
    // read.
    target.isListed = [this](const CString& name) { return IsEdgeInList(name); };
    target.add = [this](const CString& name) { return AddNewEdge(m_list->GetItemCount(), name); };
    ImportEdgeListFiles(paths, target, this);
    SortEdgeList();
    m_list->SetFocus();
}

void CDistributionReplication::ExportEdgeList() {
    // Works from the rows shown, so edges that GetData has not stored yet are exported as well. An
    // empty path means that the user cancelled.
    auto choose = Calls().chooseExportFile ? Calls().chooseExportFile : DefaultChooseExportFile;
    const CString path = choose(this);
    if (!path.empty()) ExportEdgeListFile(path, EdgeNames(), this);
}

// Remembers whether the last key was Enter, for OnListActivated, which cannot tell from its own
// event. Another key clears the mark. Skip lets the list go on handling the key.
void CDistributionReplication::OnListKey(wxListEvent& event) {
    const int code = event.GetKeyCode();
    enterPressed_ = code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
    event.Skip();
}

// The list's keys come through the dialog's key hook, which sees the
// modifiers the list's own key event does not carry.
void CDistributionReplication::OnKeyHook(wxKeyEvent& event) {
    wxWindow* focus = wxWindow::FindFocus();
    // The focus may sit in a child window of the list, as with the generic wxWidgets list control,
    // so the parent is tested as well. Keys pressed outside the list are passed on untouched;
    // otherwise Delete in a text field would remove edges.
    const bool inList =
        m_list != nullptr && focus != nullptr && (focus == m_list || focus->GetParent() == m_list);
    if (!inList) {
        event.Skip();
        return;
    }
    const int code = event.GetKeyCode();
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) enterPressed_ = true;
    // The way out for viewing comes after the Enter mark, which OnListActivated needs in that mode
    // too, and before the shortcuts that change edges. A shortcut handled below is not skipped, so
    // the control does not process it a second time.
    if (m_view_only) {
        event.Skip();
        return;
    }
    const bool ctrl = event.ControlDown();
    if (ctrl && (code == 'N' || code == 'n')) {
        SendCommand(IDC_EDGE_NEW);
    } else if (ctrl && (code == 'O' || code == 'o' || code == WXK_SPACE)) {
        SendCommand(IDC_EDGE_OVERRIDE);
    } else if (ctrl && (code == 'A' || code == 'a')) {
        OnSelectAll();
    } else if (code == WXK_DELETE) {
        SendCommand(IDC_EDGE_REMOVE);
    } else if (code == WXK_WINDOWS_MENU || (code == WXK_F10 && event.ShiftDown())) {
        // The menu opened by key has no mouse position, so it appears at the focused row. If no
        // row has the focus, or its rectangle cannot be found, it appears at the list's corner.
        const long focused = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        wxRect rect;
        if (focused >= 0 && m_list->GetItemRect(focused, rect)) {
            ShowEdgeMenu(m_list->ClientToScreen(rect.GetPosition()));
        } else {
            ShowEdgeMenu(m_list->GetScreenPosition());
        }
    } else {
        event.Skip();
    }
}

// wxWidgets sends this event for a double click and for Enter. The mark is read and cleared at
// once, so that one Enter does not swallow a later double click. A double click opens the override
// when exactly one row is selected.
void CDistributionReplication::OnListActivated(wxListEvent&) {
    const bool byEnter = enterPressed_;
    enterPressed_ = false;
    if (!byEnter && SelectedRows().size() == 1) SendCommand(IDC_EDGE_OVERRIDE);
}

void CDistributionReplication::OnColumnClick(wxListEvent& event) {
    // The state is held by reference, so the change lasts beyond this call. The direction flips
    // with each click, also when a different column is clicked: after an ascending sort by name, a
    // click on the other column sorts by that one in descending order.
    EdgeSortState& state = EdgeListSortState();
    state.column = event.GetColumn();
    state.ascending = !state.ascending;
    SortEdgeList();
}

void CDistributionReplication::OnContextMenu(wxContextMenuEvent& event) {
    const wxPoint where = event.GetPosition();
    if (where == wxDefaultPosition) return;  // the keyboard's own keys are handled above
    if (m_list->GetScreenRect().Contains(where)) ShowEdgeMenu(where);
}

// The flags are computed here again because the update events may not have run since the selection
// last changed. PopupMenu returns after the menu has closed, so the menu can live on the stack.
void CDistributionReplication::ShowEdgeMenu(const wxPoint& where) {
    UpdateCommandFlags();
    wxMenu menu;
    menu.Append(IDC_EDGE_NEW, "&New")->Enable(m_new_enabled);
    menu.Append(IDC_EDGE_RENAME, "&Rename")->Enable(m_rename_enabled);
    menu.Append(IDC_EDGE_REMOVE, "R&emove")->Enable(m_remove_enabled);
    menu.Append(IDC_EDGE_OVERRIDE, "&Override...")->Enable(m_override_enabled);
    menu.Append(IDC_EDGE_RESET, "Re&set")->Enable(m_reset_enabled);
    PopupMenu(&menu, ScreenToClient(where));
}

// ---- Data and submission -------------------------------------------------

BOOL CDistributionReplication::GetData() {
    FunctionTrace trace("CDistributionReplication::GetData()");
    // Copies the controls into the members and then everything into the document's two handles.
    // Handlers that use the document call this first; without it they would work with the texts
    // and edges of the previous call.
    if (!UpdateData(TRUE)) return FALSE;
    if (m_document == nullptr || m_document->m_sprd_context == nullptr ||
        m_document->m_core_context == nullptr)
        return FALSE;
    // An empty edge list leaves the pointer null, and that null is what is written for the list,
    // so removing the last edge also clears the stored names.
    ml_list edges = nullptr;
    const CStringArray names = EdgeNames();
    if (!names.empty() && !StringsArrayTo_Ml(names, &edges)) return FALSE;
    CStringArray downloads;
    // The stored names carry a prefix: a download named tools is written as "__pd_tools". If this
    // second list cannot be built, the first one has to be freed here, because the common release
    // further down is not reached.
    for (const auto& download : m_document->PreDownloadList())
        downloads.Add(CString("__pd_") + download->GetName());
    ml_list downloadList = nullptr;
    if (!downloads.empty() && !StringsArrayTo_Ml(downloads, &downloadList)) {
        Free_Ml(&edges);
        return FALSE;
    }
    conf_handle* sprd = m_document->m_sprd_context->GetHandle();
    conf_handle* core = m_document->m_core_context->GetHandle();
    int32_t rollback = 0;
    // The chain stops at the first failure, and what was written before it stays in the handles.
    // The rollback setting is not a field of this dialog: it is read from the core job, where the
    // property sheet edits it, and copied to the distribution's own file so that the two agree.
    const bool written =
        WriteText(sprd, kSprdName, m_name) && WriteText(sprd, kSprdDescription, m_description) &&
        conf_set_ml_string_field_by_const(sprd, kSprdDistributionList, edges, nullptr) &&
        conf_set_ml_string_field_by_const(sprd, kSprdPreDownloadList, downloadList, nullptr) &&
        WriteText(sprd, kSprdSourceDirectory, m_source_dir) &&
        conf_get_bool_field_by_const(core, kCoreRollbackEnabled, &rollback) &&
        conf_set_bool_field_by_const(sprd, kSprdRollbackEnabled, rollback) &&
        WriteText(core, kCoreUserName, m_user) && WriteText(core, kCorePassword, m_password) &&
        WriteText(core, kCoreDomain, m_domain) && WriteText(core, kCoreTargetDir, m_target_dir);
    Free_Ml(&edges);
    Free_Ml(&downloadList);
    if (!written) {
        new_dbg_str(kConsoleTraceMask,
                    "CDistributionDoc:: Error conf_set_(ml_string/string/int/bool)_field_by_const "
                    "%s\n",
                    err_get_error_msg());
        ShowError(this, "Error in setting distribution job data\n");
        return FALSE;
    }
    // The names are taken over once the writes have succeeded, so after a failure the document
    // keeps its earlier list.
    m_document->m_edge_names = names;
    return TRUE;
}

// The check reads the document and not the controls, so GetData must have run first, as it has in
// OnOK. The number of rows is passed along so that the check can set it against the number of
// overrides it finds in the document.
BOOL CDistributionReplication::CredentialsValidity() {
    FunctionTrace trace("CDistributionReplication::CredentialsValidity()");
    if (m_document != nullptr && DistributionCredentialsComplete(
                                     *m_document, m_list != nullptr ? m_list->GetItemCount() : 0))
        return TRUE;
    DisplayString(this, GuiFormat(9), kCaption, kErrorBox);
    return FALSE;
}

BOOL CDistributionReplication::MC_Validity() {
    FunctionTrace trace("CDistributionReplication::MC_Validity()");
    GUI_ASSERT_RET(m_document != nullptr && m_document->m_sprd_context != nullptr &&
                       m_document->m_sprd_context->GetHandle() != nullptr,
                   FALSE);
    int32_t type = 0;
    if (!conf_get_int_field_by_const(m_document->m_sprd_context->GetHandle(), kSprdDistributionType,
                                     &type)) {
        TraceGetFailure();
        ShowError(this, "Error in validating distribution job\n");
        return FALSE;
    }
    // Continuous update runs by unicast only.
    if (m_document->m_run_type == 1 && type == 0) {
        DisplayString(this,
                      "Continuous Update jobs cannot run using Multicast.\nEither select a "
                      "different scheduling option or change the distribution type to Unicast.\n",
                      kCaption, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

// Writes the document to a directory, sends that directory to the center and deletes it. The
// result tells OnOK what to do: not written, refused and disconnected keep the dialog open, while
// submitted closes it.
int CDistributionReplication::SubmitDistribution(int mode, CDistributionDoc* document) {
    FunctionTrace trace("CDistributionReplication::SubmitDistribution");
    if (document == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CDistributionReplication:: Error data is NULL\n");
        DisplayString(this, "Error in submitting distribution in getting application parameters \n",
                      kCaption, kErrorBox);
        return kDistributionRefused;
    }
    CString written;
    if (!document->WriteDataToDir("Submit", written, TRUE)) return kDistributionNotWritten;
    const std::string directory = Utf8(written);
    // The directory holds the passwords: it goes on every way out.
    auto finish = [&](int result) {
        if (gf_is_dir(directory.c_str()) == 1) gf_remove_recursive(directory.c_str(), 1);
        return result;
    };
    conf_handle* core = document->m_core_context->GetHandle();
    int32_t listSource = 0;
    if (!conf_get_int_field_by_const(core, kCoreListSource, &listSource)) {
        TraceGetFailure();
        ShowError(this, "Error in submitting distribution in getting UDL type\n");
        return finish(kDistributionRefused);
    }
    // A list name is read when the list source is 1. Otherwise the text stays empty and the call
    // gets a null pointer, meaning no list is passed.
    std::string userList;
    if (listSource == 1) {
        CString name;
        if (!ReadConfText(core, kCoreListName, name)) {
            TraceGetFailure();
            ShowError(this, "Error in submitting distribution in getting UDL\n");
            return finish(kDistributionRefused);
        }
        userList = Utf8(name);
    }
    const char* udl = userList.empty() ? nullptr : userList.c_str();
    nodelink_session* session = CenterSession();
    char newJobId[NODELINK_JOB_ID_SIZE] = {};
    const std::string jobId = Utf8(m_job_id);
    BOOL sent;
    {
        RemoteCallCursor wait;
        // The lambda uses locals by reference, which works because RunBlocking returns its result
        // before this method goes on. The cursor object covers just the inner block, so it is gone
        // before an error box can appear.
        sent = ui::RunBlocking([&] {
            // The resubmit mode alone names the earlier job. The other modes that get here,
            // including DISTRIBUTION_RESUBMIT_REGULAR, are sent as a new submission without a job
            // id.
            if (mode == DISTRIBUTION_RESUBMIT)
                return JobCalls().sprdResubmit(session, directory.c_str(), jobId.c_str(), newJobId,
                                               udl) != 0
                           ? TRUE
                           : FALSE;
            return JobCalls().sprdSubmit(session, directory.c_str(), newJobId, udl) != 0 ? TRUE
                                                                                         : FALSE;
        });
    }
    if (sent) {
        document->m_submitted_job_id = CStringU(newJobId);
        return finish(kDistributionSubmitted);
    }
    // CheckError's result separates two failures: 0 is taken as a lost center, for which OnOK
    // starts the handling of a missing connection, and another value as a refusal that has already
    // been shown.
    const int shown = CheckError(this, "Error in submitting job", kCaption, TRUE, kErrorBox, FALSE);
    return finish(shown != 0 ? kDistributionRefused : kDistributionDisconnected);
}

// The order matters: GetData fills the document, and both checks and the submission read it. Each
// failed step returns with the dialog still open, so the user can correct the input and try again.
void CDistributionReplication::OnOK() {
    FunctionTrace trace("CDistributionReplication::OnOK");
    new_dbg_str(kConsoleTraceMask, "CDistributionDoc:: OnOK() mode <%d>\n", m_mode);
    if (!GetData()) {
        new_dbg_str(kConsoleTraceMask, "CDistributionDoc:: Error OnOK()\n %s\n",
                    err_get_error_msg());
        return;
    }
    if (!CredentialsValidity()) {
        new_dbg_str(kConsoleTraceMask,
                    "distribution_replication OnOK() - error CredentialsValidity()\n");
        return;
    }
    if (!MC_Validity()) {
        new_dbg_str(kConsoleTraceMask, "distribution_replication OnOK() - error MC_Validity()\n");
        return;
    }
    // Frees the rows before the dialog ends. It is called only after success, because a dialog
    // that stays open still needs its edges.
    auto close = [this] {
        ClearEdgeList();
        EndDialog(IDOK);
    };
    if (m_mode == DISTRIBUTION_CONTAINER) {
        auto save = Calls().saveInContainer ? Calls().saveInContainer : DefaultSaveInContainer;
        const int result = save(m_container, m_container_action, m_container_job, *m_document);
        // Only 0 closes the dialog. The result -3 brings up the file name error, and after it the
        // dialog stays open.
        if (result == 0) {
            close();
        } else if (result == -3) {
            CheckError(this, IDS_CONTEXT_FILE_NAME_ERROR, kCaption, TRUE, kErrorBox, FALSE);
        }
        return;
    }
    // Nothing is sent in this mode: GetData has already put the changes into the document, so
    // closing with IDOK is all that remains to be done here.
    if (m_mode == kTemplateUpdateMode) {
        close();
        return;
    }
    switch (SubmitDistribution(m_mode, m_document)) {
        case kDistributionNotWritten:
            CheckError(this, IDS_CONTEXT_FILE_ERROR, kCaption, TRUE, kErrorBox, FALSE);
            break;
        case kDistributionDisconnected:
            if (Calls().centerNotConnected) {
                Calls().centerNotConnected();
            } else {
                HandleCenterNotConnected();
            }
            break;
        case kDistributionRefused:
            new_dbg_str(kConsoleTraceMask,
                        "CDistributionDoc:: Error _SERVER_ERROR going to return\n %s\n",
                        err_get_error_msg());
            break;
        // The other three results are handled above, so this branch stands for a submitted
        // distribution.
        default:
            close();
            break;
    }
}

// Does not undo anything in the document: values written by an earlier GetData, and overrides that
// were added or removed, stay there. A caller that needs the old state must keep it itself.
void CDistributionReplication::OnCancel() {
    ClearEdgeList();
    EndDialog(IDCANCEL);
}

// ---- The property sheet, schedule, defaults, templates -------------------

int CDistributionReplication::DisplayPropertiesDlg(BOOL edgeOverride) {
    if (m_document == nullptr) return IDCANCEL;
    // Its own title, not the definition window's it opens over.
    CString caption = kDistributionPropertiesCaption;
    if (edgeOverride) {
        CConfHandleObject* edge = m_document->GetCurrentEdge();
        GUI_ASSERT_RET(edge != nullptr && !edge->GetName().empty(), 0);
        caption = CString("Edges Override - ") + edge->GetName();
    }
    // Must be set before the sheet runs, because DefaultRunSheet reads it to choose the sheet's
    // mode and its first page.
    m_document->m_edge_mode = edgeOverride ? 1 : 0;
    auto run = Calls().runSheet ? Calls().runSheet : DefaultRunSheet;
    const int result = run(*m_document, caption, m_mode);
    // After OK in core mode the changes may concern the overrides too. In edge mode a cancelled
    // sheet removes the override only if it was created for this sheet; one that existed before
    // stays. The new-edge mark is cleared at the end, since otherwise a later cancel would remove
    // an override the user meant to keep.
    if (!edgeOverride && result == IDOK) PropagateToOverrideEdges();
    if (edgeOverride && result != IDOK && m_document->m_new_edge && m_mode != DISTRIBUTION_VIEW)
        m_document->RemoveCurrentEdge();
    m_document->m_new_edge = 0;
    return result;
}

// Has work to do only if there are overrides and the core job really changed, in its job fields or
// its scheduler fields. If ConfHandleWasChanged fails, nothing is passed on. Edges without an
// override need no step here, as they follow the core job.
void CDistributionReplication::PropagateToOverrideEdges() {
    if (m_document->EdgeList().empty()) return;
    BOOL jobChanged = FALSE;
    BOOL schedulerChanged = FALSE;
    if (!m_document->ConfHandleWasChanged(m_document->m_core_context, &jobChanged,
                                          &schedulerChanged))
        return;
    if (!jobChanged && !schedulerChanged) return;
    // The question is skipped when the document reports IsMustOverride, and the answer then stays
    // No. InheritChangesToEdges is called in both cases: the answer decides just its first
    // argument, while the two change flags tell it which group of fields to look at.
    int answer = IDNO;
    if (!m_document->IsMustOverride())
        answer =
            DisplayString(this, "Would you like to propagate your changes to all override edges?",
                          kCaption, MB_YESNO | MB_ICONQUESTION);
    if (!m_document->InheritChangesToEdges(answer == IDYES, jobChanged, schedulerChanged))
        DisplayString(this, "Error in propagate father changes to override edges", kCaption,
                      kErrorBox);
}

void CDistributionReplication::OnProperties() {
    if (GetData()) DisplayPropertiesDlg(FALSE);
}

void CDistributionReplication::OnSchedule() {
    if (m_document == nullptr) return;
    // The schedule is loaded into the document before the page opens; if that fails the page is
    // not shown, as it would have nothing valid to edit.
    if (!m_document->GetScheduleProperties()) {
        TraceGetFailure();
        ShowError(this, "Error in retrieving distribution schedule properties\n");
        return;
    }
    auto run = Calls().runSchedule ? Calls().runSchedule : DefaultRunSchedule;
    run(*m_document, m_view_only);
}

void CDistributionReplication::OnBrowseSource() {
    // The button is disabled without a connection, but the connection can be lost after the last
    // update event, so it is tested again here.
    if (!Connected()) {
        CheckError(this, IDS_CENTER_NOT_CONNECTED, kCaption, FALSE, kErrorBox, FALSE, -1,
                   CenterName());
        return;
    }
    // The fields are read into the members first. UpdateData(FALSE) below writes them all back,
    // and without this step it would replace text typed in the other fields with older values.
    UpdateData(TRUE);
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (!browser) return;
    browser->m_title = "Select a Source Directory";
    browser->m_rootDirectory = m_source_dir;
    browser->m_flags = kBrowseCenterSource;
    if (browser->DoModal() != IDOK) return;
    CStringArray paths;
    std::vector<int> kinds;
    browser->GetSelectedItems(paths, kinds);
    // Only the first chosen path is used. If nothing was chosen, the former directory stays.
    if (!paths.empty()) m_source_dir = paths[0];
    UpdateData(FALSE);
    ComputeGivenFlags();
}

void CDistributionReplication::OnDefaults() {
    // The defaults are taken from the document, so the dialog's data must be stored first. The
    // message appears only if both steps succeed.
    if (GetData() && m_document->SaveDefaults())
        DisplayString(this, "Defaults were successfully stored", kCaption,
                      MB_OK | MB_ICONINFORMATION);
}

void CDistributionReplication::OnTemplate() {
    const std::vector<int> selected = SelectedRows();
    const int remembered = selected.empty() ? -1 : selected[0];
    CString name;
    int onController = 0;
    int common = 0;
    int replace = 0;
    auto run = Calls().saveTemplate ? Calls().saveTemplate : DefaultSaveTemplate;
    // The dialog's data is stored after the template dialog was confirmed, so a cancel there
    // leaves the document unchanged. With an empty name the data is still stored, but no template
    // is saved.
    if (run(name, onController, common, replace, this) == IDOK) {
        if (!GetData()) return;
        if (!name.empty()) {
            const uint32_t kind = keytables_get_j5_template_location(onController, common);
            if (!m_document->SaveTemplate(kind, Utf8(name).c_str(), replace ? TRUE : FALSE))
                CheckError(this, IDS_TEMPLATE_CREATE_ERROR, kCaption, TRUE, kErrorBox, FALSE);
        }
    }
    SelectRow(remembered);
}

void CDistributionReplication::OnHelp() {
    ShowHelpTopic(kDistributionDialogHelp, this);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
