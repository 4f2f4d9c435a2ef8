// Runs the rollback dialog in four modes: submitting or viewing the rollback of a single job or of
// a distribution. OnInitDialog picks an init method by mode, which loads the document's
// configurations into the members and, for a distribution, fills the edge list. Edits reach the
// document only through GetData, which Submit, OnDefaults and, outside view mode, OnOverride call
// before they go on. Each list row owns a CEdgeListObject that mirrors whether the document holds
// an override for that edge, so rows are refreshed after overrides change. The sheet runner and
// the sort state are shared by all instances.
#define GUI_ASSERT_CAPTION "Rollback Submit"

#include "rollbacks/submit_dlg.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <new>
#include <utility>

#include "baselib/debug.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "console_images.inc"
#include "controls/resource_loader.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/key_io.h"
#include "core/shell/ml_lists.h"
#include "distributions/doc.h"
#include "distributions/edges.h"
#include "jobdef/job_page_support.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/option_page_support.h"
#include "jobdef/replication_doc.h"
#include "plantables.h"
#include "rollbacks/dist_doc.h"
#include "rollbacks/doc.h"
#include "rollbacks/prop_sheet.h"
#include "rollbacks/submit.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/ddx.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"
#include "ui/resources.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = kRollbackSubmitCaption;
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr int kReplicationHelp = 120;
constexpr int kDistributionHelp = 130;

// Keys of the original job and distribution the dialog reads.
enum : int32_t {
    // The number 602 appears twice because these keys belong to two different configurations: in
    // the distribution's it is the name, in the core job's the user. A key is only right together
    // with its own handle.
    kSprdName = 602,
    kSprdRbHostsList = 802,
    kCoreUserName = 602,
    kCorePassword = 603,
    kCoreDomain = 604,
};

// The date, time and spin entries are Static placeholders: the pickers and spin buttons take their
// places when the dialog is initialized, found by these ids. The three radio ids are bound as one
// range and exchanged as one group, so they must keep their order, with no other id between them.
constexpr ui::ControlSpec kSubmitControls[] = {
    {-1, ControlKind::Static, "&Name:", true, 0, {7, 9, 50, 8}},
    {IDC_RB_NAME, ControlKind::Edit, "", false, 1, {60, 7, 200, 12}},
    {-1, ControlKind::Static, "&Description:", true, 2, {7, 26, 50, 8}},
    {IDC_RB_DESCRIPTION, ControlKind::Edit, "", false, 3, {60, 24, 200, 12}},
    {IDC_RB_PROPERTIES, ControlKind::PushButton, "&Properties", true, 4, {268, 7, 60, 14}},
    {IDC_RB_GROUP, ControlKind::GroupBox, "Rollback To", true, 5, {7, 42, 321, 86}},
    {IDC_RB_ABSOLUTE,
     ControlKind::AutoRadioButton,
     "&Absolute time on target:",
     true,
     6,
     {14, 56, 110, 10}},
    {IDC_RB_RELATIVE,
     ControlKind::AutoRadioButton,
     "&Relative time on target:",
     false,
     7,
     {14, 78, 110, 10}},
    // Below the minutes row, whose spin button stands taller than its edit.
    {IDC_RB_ALL,
     ControlKind::AutoRadioButton,
     "R&ollback all recorded content",
     false,
     8,
     {14, 114, 120, 10}},
    {IDC_RB_DATE, ControlKind::Static, "", true, 9, {128, 53, 80, 14}},
    {IDC_RB_TIME, ControlKind::Static, "", true, 10, {212, 53, 100, 14}},
    {IDC_RB_DAYS, ControlKind::NumberEdit, "", true, 11, {128, 76, 28, 12}},
    {IDC_RB_DAYS_SPIN, ControlKind::Static, "", false, 12, {156, 76, 10, 12}},
    {-1, ControlKind::Static, "Days", false, 13, {202, 78, 20, 8}},
    {IDC_RB_HOURS, ControlKind::NumberEdit, "", true, 14, {228, 76, 20, 12}},
    {IDC_RB_HOURS_SPIN, ControlKind::Static, "", false, 15, {248, 76, 10, 12}},
    {IDC_RB_HOURS_LABEL, ControlKind::Static, "Hours", false, 16, {296, 78, 24, 8}},
    {IDC_RB_MINUTES, ControlKind::NumberEdit, "", true, 17, {128, 94, 20, 12}},
    {IDC_RB_MINUTES_SPIN, ControlKind::Static, "", false, 18, {148, 94, 10, 12}},
    {IDC_RB_MINUTES_LABEL, ControlKind::Static, "Min.", false, 19, {202, 96, 20, 8}},
    {IDC_RB_CREDENTIALS, ControlKind::GroupBox, "Credentials", true, 20, {7, 134, 321, 60}},
    {IDC_RB_USER_LABEL, ControlKind::Static, "&User:", true, 21, {14, 148, 50, 8}},
    {IDC_RB_USER, ControlKind::Edit, "", false, 22, {70, 146, 150, 12}},
    {IDC_RB_PASSWORD_LABEL, ControlKind::Static, "&Password:", true, 23, {14, 163, 50, 8}},
    {IDC_RB_PASSWORD, ControlKind::PasswordEdit, "", false, 24, {70, 161, 150, 12}},
    {IDC_RB_DOMAIN_LABEL, ControlKind::Static, "&Domain:", true, 25, {14, 178, 50, 8}},
    {IDC_RB_DOMAIN, ControlKind::Edit, "", false, 26, {70, 176, 150, 12}},
    {IDC_RB_OVERRIDES, ControlKind::GroupBox, "Overrides List", true, 27, {7, 200, 321, 110}},
    {IDC_RB_LIST, ControlKind::List, "", true, 28, {14, 212, 240, 92}},
    {IDC_RB_OVERRIDE, ControlKind::PushButton, "&Override", true, 29, {262, 212, 60, 14}},
    {IDC_RB_RESET, ControlKind::PushButton, "Re&set", true, 30, {262, 230, 60, 14}},
    {IDC_RB_REMOVE, ControlKind::PushButton, "&Remove", true, 31, {262, 248, 60, 14}},
    {IDC_RB_DEFAULTS, ControlKind::PushButton, "&Defaults", true, 32, {7, 318, 60, 14}},
    {IDC_RB_SUBMIT, ControlKind::PushButton, "&Submit", true, 33, {140, 318, 60, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 34, {204, 318, 60, 14}},
    {IDC_RB_HELP, ControlKind::PushButton, "&Help", true, 35, {268, 318, 60, 14}},
};
constexpr ui::DialogTemplate kSubmitTemplate{IDD_ROLLBACK_SUBMIT, "Rollback Job Definition", 335,
                                             339, kSubmitControls};

constexpr ui::ImageData kJobIcon[] = {{16, 16, kImage_rollback_job_16},
                                      {32, 32, kImage_rollback_job_32}};
constexpr ui::ImageData kDistributionIcon[] = {{16, 16, kImage_rollback_distribution_16},
                                               {32, 32, kImage_rollback_distribution_32}};
constexpr ui::IconResource kIcons[] = {{IDI_ROLLBACK_JOB, kJobIcon},
                                       {IDI_ROLLBACK_DISTRIBUTION, kDistributionIcon}};
constexpr ui::ResourceTable kResources{.icons = kIcons};

struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kResources); }
};
// Constructing this global registers the icons during static initialization, before OnInitDialog
// asks for them.
Registration g_resources;

bool IsDistributionMode(int mode) {
    return mode == ROLLBACK_DISTRIBUTION_VIEW || mode == ROLLBACK_DISTRIBUTION_SUBMIT;
}

// The stack is left out unless asked for; GetData and Submit pass TRUE where they have just set an
// error of their own.
void ShowError(wxWindow* parent, const CString& text, BOOL withStack = FALSE) {
    CheckError(parent, text, kCaption, withStack, kErrorBox, FALSE);
}

// Builds and runs the real property sheet for whichever document the dialog has. The caption and
// the first page depend on the document and, for a distribution, on whether one override or the
// general settings are edited. It returns IDCANCEL when the sheet can't be allocated, so callers
// treat that like a cancelled sheet.
int RunSheetByDefault(CRollBackSubmitDlg& dialog, BOOL editOverride) {
    CString caption = "Rollback Properties";
    int start = 0;
    if (dialog.m_data != nullptr) {
        start = dialog.m_data->m_last_page;
    } else if (dialog.m_dist_data != nullptr) {
        caption = editOverride ? "Edge Override Properties" : "Distribution Rollback Properties";
        start = editOverride ? dialog.m_dist_data->m_last_override_page
                             : dialog.m_dist_data->m_last_defaults_page;
    }
    auto sheet = std::unique_ptr<CRollbackPropertySheet>(
        new (std::nothrow) CRollbackPropertySheet(caption, &dialog, start));
    if (!sheet) {
        err_set_error(ERR_GEN_MEMORY, "CRollBackSubmitDlg", __FILE__, __LINE__);
        CheckError(&dialog, CString(), kCaption, TRUE, kErrorBox, FALSE);
        return IDCANCEL;
    }
    if (dialog.m_data != nullptr) sheet->SetReplicationDocument(dialog.m_data);
    if (dialog.m_dist_data != nullptr) {
        // The flag has to be set first, because SetDistributionDocument chooses the sheet's mode
        // from it.
        dialog.m_dist_data->m_editing_override = editOverride ? 1 : 0;
        sheet->SetDistributionDocument(dialog.m_dist_data);
    }
    sheet->SetViewOnly(dialog.m_view_only);
    // The order is fixed: the mode and the view-only flag are set by now, SetPageDocuments hands
    // the document to that mode's pages, and only then are the pages added and shown.
    sheet->SetPageDocuments();
    sheet->AddPages();
    return sheet->DoModal();
}

// Holds the replacement for the default sheet. It starts empty, and while it is empty
// DisplayPropertiesDlg uses RunSheetByDefault. Being a local static, it is constructed on first
// use, so it is ready even when called during static initialization.
RollbackSheetRunner& SheetRunner() {
    static RollbackSheetRunner runner;
    return runner;
}

// Orders two rows by the objects attached to them, as SortItems expects: negative, zero or
// positive. A row without an object counts as equal to any other.
int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr) {
    auto* a = reinterpret_cast<const CEdgeListObject*>(first);
    auto* b = reinterpret_cast<const CEdgeListObject*>(second);
    if (a == nullptr || b == nullptr) return 0;
    const RollbackSortState& state = RollbackEdgeSortState();
    // Swapping the operands reverses the result for both columns, so the comparisons below are
    // written for ascending order only.
    if (!state.ascending) std::swap(a, b);
    // The flag is 0 or 1. Ascending, an edge with an override against one without gives 1 - 0 = 1,
    // so edges without overrides come first. Edges with the same flag compare equal and are not
    // ordered by name.
    if (state.column == 0) return a->m_own_settings - b->m_own_settings;
    return a->m_name.CmpNoCase(b->m_name);
}

}  // namespace

// Returns the runner that was in place, so a caller can put it back afterwards. Passing an empty
// runner restores the default sheet.
RollbackSheetRunner SetRollbackSheetRunner(RollbackSheetRunner runner) {
    return std::exchange(SheetRunner(), std::move(runner));
}

// One state serves the whole process, so the chosen column and direction outlast a dialog and
// apply to the next one.
RollbackSortState& RollbackEdgeSortState() {
    static RollbackSortState state;
    return state;
}

CRollBackSubmitDlg::CRollBackSubmitDlg(wxWindow* parent) : ui::Dialog(kSubmitTemplate, parent) {
    // The dialog closes only after a successful submission; a failed one leaves it open with the
    // entered values.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Submit() ? EndDialog(IDOK) : void(); },
        IDC_RB_SUBMIT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnProperties(); }, IDC_RB_PROPERTIES);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, IDC_RB_DEFAULTS);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, IDC_RB_HELP);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelp(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOverride(); }, IDC_RB_OVERRIDE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); }, IDC_RB_RESET);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, IDC_RB_REMOVE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnSelectAll(); }, ID_RB_SELECT_ALL);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnRadio(); }, IDC_RB_ABSOLUTE, IDC_RB_ALL);
    // Submit follows the credentials as they are typed; the numbers are
    // checked when they are used, not at every key.
    for (auto [id, member] :
         {std::pair{IDC_RB_USER, &m_user}, std::pair{IDC_RB_PASSWORD, &m_password},
          std::pair{IDC_RB_DOMAIN, &m_domain}})
        Bind(
            wxEVT_TEXT,
            [this, member](wxCommandEvent& event) {
                *member = event.GetString();
                // The handler only notes the new text; Skip lets the event go on to other
                // handlers.
                event.Skip();
            },
            id);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { UpdateButtons(); }, IDC_RB_SUBMIT);
    Bind(wxEVT_CHAR_HOOK, &CRollBackSubmitDlg::OnKeyHook, this);
}

// The list control does not free the objects its rows point to, so the dialog does. The null test
// covers a dialog that was destroyed without ever being initialized.
CRollBackSubmitDlg::~CRollBackSubmitDlg() {
    for (int row = 0; m_list != nullptr && row < m_list->GetItemCount(); ++row)
        delete RowObject(row);
}

void CRollBackSubmitDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_RB_DATE, m_date);
    DDX_Control(&dx, IDC_RB_TIME, m_time);
    DDX_Text(&dx, IDC_RB_NAME, m_name);
    DDX_Text(&dx, IDC_RB_DESCRIPTION, m_description);
    DDX_Text(&dx, IDC_RB_USER, m_user);
    DDX_Text(&dx, IDC_RB_PASSWORD, m_password);
    DDX_Text(&dx, IDC_RB_DOMAIN, m_domain);
    // The chosen radio's position in the group becomes m_rollback_kind, which is then compared
    // with the kRollback constants. Those constants and the order of the radios must therefore
    // agree.
    DDX_Radio(&dx, IDC_RB_ABSOLUTE, m_rollback_kind);
    // The limits 1825, 23 and 59 are repeated for the spin buttons in OnInitDialog and have to be
    // changed in both places.
    ExchangeNumber(dx, IDC_RB_DAYS, m_days, 4, 0, 1825, kCaption, -1);
    ExchangeNumber(dx, IDC_RB_HOURS, m_hours, 2, 0, 23, kCaption, IDC_RB_HOURS_LABEL);
    ExchangeNumber(dx, IDC_RB_MINUTES, m_minutes, 2, 0, 59, kCaption, IDC_RB_MINUTES_LABEL);
}

void CRollBackSubmitDlg::ShowRelatedControls() {
    const bool distribution = IsDistributionMode(m_mode);
    ShowItems(this, {IDC_RB_OVERRIDES, IDC_RB_LIST, IDC_RB_REMOVE, IDC_RB_OVERRIDE, IDC_RB_RESET},
              distribution);
    const bool submit = m_mode == ROLLBACK_JOB_SUBMIT || m_mode == ROLLBACK_DISTRIBUTION_SUBMIT;
    ShowItems(this, {IDC_RB_DEFAULTS, IDC_RB_SUBMIT}, submit);
}

BOOL CRollBackSubmitDlg::OnInitDialog() {
    FunctionTrace trace("CRollBackSubmitDlg::OnInitDialog");
    ui::Dialog::OnInitDialog();
    wxIcon icon = CResourceLoader().LoadIcon(
        IsDistributionMode(m_mode) ? IDI_ROLLBACK_DISTRIBUTION : IDI_ROLLBACK_JOB, 32, 32,
        LR_DEFAULTCOLOR);
    if (icon.IsOk()) SetIcon(icon);
    ShowRelatedControls();
    // Set before OnRadio and before any property sheet opens, since both read it to lock their
    // controls.
    m_view_only = m_mode == ROLLBACK_JOB_VIEW || m_mode == ROLLBACK_DISTRIBUTION_VIEW ? 1 : 0;
    m_list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_RB_LIST));
    UpdateData(FALSE);  // the pickers take their places
    // The current time is only a starting value. It has to be set before the init method runs,
    // because a complete absolute time in the configuration then replaces it through SetPickers.
    const wxDateTime now = wxDateTime::Now();
    m_date.SetValue(now);
    m_time.SetValue(now);
    // Stays FALSE for an unknown mode, and the init methods return FALSE when a document or a
    // needed field is missing.
    BOOL ready = FALSE;
    switch (m_mode) {
        case ROLLBACK_JOB_SUBMIT:
            ready = InitReplicationSubmit();
            break;
        case ROLLBACK_JOB_VIEW:
            ready = InitReplicationView();
            break;
        case ROLLBACK_DISTRIBUTION_SUBMIT:
            ready = InitDistributionSubmit();
            break;
        case ROLLBACK_DISTRIBUTION_VIEW:
            ready = InitDistributionView();
            break;
        default:
            break;
    }
    if (m_view_only) {
        if (wxWindow* cancel = GetDlgItem(IDCANCEL)) cancel->SetLabel("&Close");
    }
    ReplaceWithBuddySpin(this, IDC_RB_DAYS_SPIN, IDC_RB_DAYS, 0, 1825);
    ReplaceWithBuddySpin(this, IDC_RB_HOURS_SPIN, IDC_RB_HOURS, 0, 23);
    ReplaceWithBuddySpin(this, IDC_RB_MINUTES_SPIN, IDC_RB_MINUTES, 0, 59);
    // The loaded members must be in the controls before OnRadio, which begins by reading the
    // controls back. Without this call it would overwrite the loaded values with the controls' old
    // contents.
    UpdateData(FALSE);
    OnRadio();
    UpdateData(FALSE);
    return ready;
}

BOOL CRollBackSubmitDlg::InitReplicationSubmit() {
    GUI_ASSERT_RET(m_data != nullptr && m_data->m_orig_job_doc != nullptr, FALSE);
    CReplicationDoc& original = *m_data->m_orig_job_doc;
    // A job without a name is shown by its id. A job named Nightly with id J1 reads "Rollback
    // Definition of Job [Nightly] (J1)"; without the name it reads "Rollback Definition of Job
    // [J1]".
    const CString& shownName = original.m_job_name.empty() ? m_job_id : original.m_job_name;
    m_name = CString::Format("Rollback Definition of Job [%s]", shownName);
    if (!original.m_job_name.empty()) m_name += " (" + m_job_id + ")";
    SetTitle(CString::Format("Rollback Definition of Job [%s]", m_job_id));
    // Credentials matter only when the original job is an upload. Otherwise their controls are
    // hidden, and GetData and CanSubmit leave them out by the same test.
    if (original.m_is_upload) {
        m_user = original.m_user_name;
        m_password = original.m_password;
        m_domain = original.m_domain;
    } else {
        ShowItems(this,
                  {IDC_RB_CREDENTIALS, IDC_RB_USER_LABEL, IDC_RB_USER, IDC_RB_PASSWORD_LABEL,
                   IDC_RB_PASSWORD, IDC_RB_DOMAIN_LABEL, IDC_RB_DOMAIN},
                  false);
    }
    CString point;
    KeyReader{m_data->m_rollback_context->GetHandle()}.Text(kRbRollBackToTime, point);
    m_rollback_kind = ParseRollbackTime(point, kRollbackAllRecorded);
    return TRUE;
}

BOOL CRollBackSubmitDlg::InitReplicationView() {
    GUI_ASSERT_RET(m_data != nullptr && m_data->m_rollback_context != nullptr, FALSE);
    CString point, original;
    KeyReader read{m_data->m_rollback_context->GetHandle()};
    read.Text(kRbRollBackToTime, point)
        .Text(kRbName, m_name)
        .Text(kRbOriginalUniqueId, original)
        .Text(kRbDescription, m_description)
        .Text(kRbUser, m_user)
        .Text(kRbDomain, m_domain)
        .Text(kRbPassword, m_password);
    // The flag covers the whole chain of reads, so one missing field ends the view with an error.
    if (!read.ok) {
        ShowError(this, "Error in retrieving rollback job properties");
        return FALSE;
    }
    SetTitle(CString::Format("Rollback Job [%s] - of Job [%s]", m_job_id, original));
    m_rollback_kind = ParseRollbackTime(point, kRollbackAllRecorded);
    return TRUE;
}

BOOL CRollBackSubmitDlg::InitDistributionSubmit() {
    GUI_ASSERT_RET(m_dist_data != nullptr && m_dist_data->m_orig_dist_doc != nullptr, FALSE);
    CDistributionDoc& original = *m_dist_data->m_orig_dist_doc;
    GUI_ASSERT_RET(original.m_sprd_context != nullptr &&
                       original.m_sprd_context->GetHandle() != nullptr &&
                       original.m_core_context != nullptr,
                   FALSE);
    CString point, name;
    char** hosts = nullptr;
    KeyReader edges{m_dist_data->m_edge_defaults->GetHandle()};
    edges.Text(kRbRollBackToTime, point);
    KeyReader sprd{original.m_sprd_context->GetHandle()};
    sprd.Text(kSprdName, name).List(kSprdRbHostsList, hosts);
    KeyReader core{original.m_core_context->GetHandle()};
    // The credentials offered at first are those of the original's core job. GetData later stores
    // whatever the user made of them in the general edge settings.
    core.Text(kCoreUserName, m_user).Text(kCorePassword, m_password).Text(kCoreDomain, m_domain);
    if (!edges.ok || !sprd.ok || !core.ok) {
        ShowError(this, "Error in retrieving job properties");
        return FALSE;
    }
    m_rollback_kind = ParseRollbackTime(point, kRollbackAllRecorded);
    m_name = CString::Format("Rollback Definition of Distribution Job [%s]",
                             name.empty() ? m_job_id : name);
    if (!name.empty()) m_name += " (" + m_job_id + ")";
    SetTitle(CString::Format("Rollback Definition of Distribution Job [%s]", m_job_id));
    Copy_ml_to_CStringArray(hosts, m_edges);
    // The overrides must exist before the list is filled, because each new row asks the document
    // whether its edge has one. A failure is only logged here, and the list is still built with
    // the overrides made up to that point.
    if (!AddNewOverrides(*m_dist_data, original, m_edges))
        new_dbg_str(kConsoleTraceMask, "CRollBackSubmitDlg: initial overrides failed\n");
    SetListCtrl(m_edges);
    return TRUE;
}

BOOL CRollBackSubmitDlg::InitDistributionView() {
    GUI_ASSERT_RET(m_dist_data != nullptr && m_dist_data->m_edge_defaults != nullptr &&
                       m_dist_data->m_dist_rollback_job != nullptr,
                   FALSE);
    CString point, original;
    char** list = nullptr;
    KeyReader edges{m_dist_data->m_edge_defaults->GetHandle()};
    edges.Text(kRbRollBackToTime, point)
        .Text(kRbUser, m_user)
        .Text(kRbDomain, m_domain)
        .Text(kRbPassword, m_password);
    // A view reads its edges from the rollback job's own distribution list, which GetData wrote
    // from the rows, and not from the original distribution's hosts list.
    KeyReader job{m_dist_data->m_dist_rollback_job->GetHandle()};
    job.Text(kDrbDescription, m_description)
        .List(kDrbDistributionList, list)
        .Text(kDrbOriginalJob, original)
        .Text(kDrbName, m_name);
    if (!edges.ok || !job.ok) {
        ShowError(this, "Error in retrieving rollback job properties");
        return FALSE;
    }
    SetTitle(CString::Format("Rollback Job [%s] - of Distribution Job [%s]", m_job_id, original));
    Copy_ml_to_CStringArray(list, m_edges);
    SetListCtrl(m_edges);
    m_rollback_kind = ParseRollbackTime(point, kRollbackAllRecorded);
    return TRUE;
}

// Reads the chosen kind and makes usable just the controls that kind needs. Everything is switched
// off first, so "all recorded content" needs no branch of its own: it simply leaves both groups
// off.
void CRollBackSubmitDlg::OnRadio() {
    UpdateData(TRUE);
    EnableItems(
        this, {IDC_RB_DAYS_SPIN, IDC_RB_HOURS_SPIN, IDC_RB_MINUTES_SPIN, IDC_RB_DATE, IDC_RB_TIME},
        false);
    for (int id : {IDC_RB_DAYS, IDC_RB_HOURS, IDC_RB_MINUTES}) SetItemWritable(this, id, false);
    if (!m_view_only) {
        if (m_rollback_kind == kRollbackAbsolute) {
            EnableItems(this, {IDC_RB_DATE, IDC_RB_TIME}, true);
            // Choosing the absolute time resets the relative numbers, and the UpdateData at the
            // end shows the zeros. Choosing "all recorded content" keeps them.
            m_days = m_hours = m_minutes = 0;
        } else if (m_rollback_kind == kRollbackRelative) {
            EnableItems(this, {IDC_RB_DAYS_SPIN, IDC_RB_HOURS_SPIN, IDC_RB_MINUTES_SPIN}, true);
            for (int id : {IDC_RB_DAYS, IDC_RB_HOURS, IDC_RB_MINUTES})
                SetItemWritable(this, id, true);
        }
    } else {
        // In view mode the radios are disabled along with the pickers, and the text fields become
        // read-only, whatever the kind is.
        EnableItems(this, {IDC_RB_ABSOLUTE, IDC_RB_RELATIVE, IDC_RB_ALL, IDC_RB_DATE, IDC_RB_TIME},
                    false);
        for (int id :
             {IDC_RB_NAME, IDC_RB_DESCRIPTION, IDC_RB_USER, IDC_RB_PASSWORD, IDC_RB_DOMAIN})
            SetItemWritable(this, id, false);
    }
    UpdateData(FALSE);
}

// Moves a parsed point into the two pickers. Fields that make no valid date leave a picker at its
// former value.
void CRollBackSubmitDlg::SetPickers(const RollbackPointFields& f) {
    // Months count from 1 in the fields but from 0 in wxDateTime, so March is 3 here and 2 there.
    // The fixed noon is a time that exists even on days when a clock change skips midnight.
    wxDateTime date(static_cast<wxDateTime::wxDateTime_t>(f.day),
                    static_cast<wxDateTime::Month>(f.month - 1), f.year, 12, 0, 0);
    wxDateTime clock(static_cast<wxDateTime::wxDateTime_t>(f.day),
                     static_cast<wxDateTime::Month>(f.month - 1), f.year,
                     static_cast<wxDateTime::wxDateTime_t>(f.hour),
                     static_cast<wxDateTime::wxDateTime_t>(f.minute), 0);
    if (date.IsValid()) m_date.SetValue(date);
    if (clock.IsValid()) m_time.SetValue(clock);
}

// Joins the two pickers and the relative numbers into one set of fields and lets the rollback
// rules turn them into text for the chosen kind. The day comes from the date picker alone and the
// hour and minute from the time picker alone, so the date part carried by the time picker has no
// effect. GetData takes an empty result as a failure.
CString CRollBackSubmitDlg::BuildRollbackTime() {
    UpdateData(TRUE);
    RollbackPointFields fields;
    fields.days = m_days;
    fields.hours = m_hours;
    fields.minutes = m_minutes;
    const wxDateTime date = m_date.GetValue();
    const wxDateTime clock = m_time.GetValue();
    if (date.IsValid()) {
        fields.day = date.GetDay();
        // The opposite of the shift in SetPickers: wxDateTime gives 2 for March, and the field
        // takes 3.
        fields.month = static_cast<int>(date.GetMonth()) + 1;
        fields.year = date.GetYear();
    }
    if (clock.IsValid()) {
        fields.hour = clock.GetHour();
        fields.minute = clock.GetMinute();
    }
    // The leading :: is needed, since the plain name would find this member function instead of
    // the free one.
    return ::BuildRollbackTime(m_rollback_kind, fields);
}

// Besides returning the kind, this fills the dialog: a relative text sets the three numbers, and a
// complete absolute one sets the pickers. The fields start from the current numbers, and for any
// other kind the members keep their values.
int CRollBackSubmitDlg::ParseRollbackTime(const CString& text, int defaultKind) {
    RollbackPointFields fields;
    fields.days = m_days;
    fields.hours = m_hours;
    fields.minutes = m_minutes;
    const RollbackPointParse parsed = ::ParseRollbackTime(text, defaultKind, fields);
    if (parsed.kind == kRollbackRelative) {
        m_days = fields.days;
        m_hours = fields.hours;
        m_minutes = fields.minutes;
    }
    if (parsed.absoluteComplete) SetPickers(fields);
    return parsed.kind;
}

BOOL CRollBackSubmitDlg::GetData() {
    FunctionTrace trace("CRollBackSubmitDlg::GetData");
    // A number outside its range stops here, before anything is written to a configuration.
    if (!UpdateData(TRUE)) return FALSE;
    const CString point = BuildRollbackTime();
    if (point.empty()) {
        err_set_error(ERR_GEN_PARAMS, "CRollBackSubmitDlg::GetData", "time");
        ShowError(this, "Error in setting rollback job data", TRUE);
        return FALSE;
    }
    // Remains false when neither document is complete, so that case also ends in the error box
    // below.
    bool written = false;
    if (m_data != nullptr && m_data->m_rollback_context != nullptr) {
        KeyWriter write{m_data->m_rollback_context->GetHandle()};
        write.Text(kRbRollBackToTime, point)
            .Text(kRbName, m_name)
            .Text(kRbDescription, m_description);
        // For any other job the user, password and domain in the configuration stay as they are,
        // because their controls are hidden.
        const bool upload =
            m_data->m_orig_job_doc != nullptr && m_data->m_orig_job_doc->m_is_upload;
        if (upload)
            write.Text(kRbUser, m_user).Text(kRbPassword, m_password).Text(kRbDomain, m_domain);
        written = write.ok;
    } else if (m_dist_data != nullptr && m_dist_data->m_edge_defaults != nullptr &&
               m_dist_data->m_dist_rollback_job != nullptr) {
        ml_list names = nullptr;
        // The names come from the rows still in the list and not from m_edges, so edges the user
        // removed are left out of the rollback.
        if (!StringsArrayTo_Ml(ListedEdges(), &names)) return FALSE;
        KeyWriter edges{m_dist_data->m_edge_defaults->GetHandle()};
        edges.Text(kRbRollBackToTime, point)
            .Text(kRbUser, m_user)
            .Text(kRbPassword, m_password)
            .Text(kRbDomain, m_domain);
        KeyWriter job{m_dist_data->m_dist_rollback_job->GetHandle()};
        job.Text(kDrbDescription, m_description)
            .Text(kDrbOriginalJob, m_job_id)
            .List(kDrbDistributionList, names)
            .Text(kDrbName, m_name);
        // The list was built for this one write and is released whether or not the write
        // succeeded.
        Free_Ml(&names);
        written = edges.ok && job.ok;
        // An override has no rollback point of its own: each edge rolls
        // back to the one the dialog shows, whenever the override was made.
        for (const auto& son : m_dist_data->Sons())
            written = written && KeyWriter{son->GetHandle()}.Text(kRbRollBackToTime, point).ok;
    }
    if (!written) {
        ShowError(this, "Error in setting rollback job data");
        return FALSE;
    }
    return TRUE;
}

BOOL CRollBackSubmitDlg::Submit() {
    FunctionTrace trace("CRollBackSubmitDlg::Submit");
    if (!UpdateData(TRUE)) return FALSE;
    const bool distribution = m_mode == ROLLBACK_DISTRIBUTION_SUBMIT;
    // The document has to fit the mode: a distribution submission needs m_dist_data, the other
    // path m_data.
    if ((distribution && m_dist_data == nullptr) || (!distribution && m_data == nullptr)) {
        err_set_error(ERR_GEN_PARAMS, "CRollBackSubmitDlg::Submit()", "Rollback Document");
        ShowError(this, "Error in submitting rollback", TRUE);
        return FALSE;
    }
    // GetData puts the point, the name and the credentials into the configurations from which the
    // submit functions build what they send, so it must come first.
    if (!GetData()) return FALSE;
    return distribution ? SubmitDistributionRollback(*m_dist_data, this)
                        : SubmitReplicationRollback(*m_data, this);
}

void CRollBackSubmitDlg::OnDefaults() {
    // The stored defaults include what is typed in the dialog now, so values that can't be written
    // stop the save.
    if (!GetData()) return;
    const BOOL saved = m_data != nullptr        ? m_data->SaveDefaults()
                       : m_dist_data != nullptr ? m_dist_data->SaveDefaults()
                                                : FALSE;
    if (!saved) return;
    DisplayString(this, "Defaults were successfully stored", kCaption, MB_OK | MB_ICONINFORMATION);
}

int CRollBackSubmitDlg::DisplayPropertiesDlg(BOOL editOverride) {
    FunctionTrace trace("CRollBackSubmitDlg::DisplayPropertiesDlg");
    const int result =
        SheetRunner() ? SheetRunner()(*this, editOverride) : RunSheetByDefault(*this, editOverride);
    if (m_dist_data != nullptr) {
        // Cancelling the sheet drops the current override only while submitting and only when
        // m_sons_changed is set. An override opened with the flag clear survives a cancelled
        // sheet.
        if (editOverride && result != IDOK && m_dist_data->m_sons_changed &&
            m_mode == ROLLBACK_DISTRIBUTION_SUBMIT)
            m_dist_data->RemoveCurrentSon();
        // Cleared after every sheet, so that a later cancel can't act on a flag left over from
        // this one.
        m_dist_data->m_sons_changed = 0;
        // Only accepted changes to the general settings are offered to the overrides; editing one
        // override never touches the others.
        if (!editOverride && result == IDOK) PropagateToOverrides(*m_dist_data, this);
    }
    return result;
}

void CRollBackSubmitDlg::OnProperties() {
    DisplayPropertiesDlg(FALSE);
}

void CRollBackSubmitDlg::OnHelp() {
    ShowHelpTopic(IsDistributionMode(m_mode) ? kDistributionHelp : kReplicationHelp, this);
}

// Answers whether Submit may be enabled. Every mode that can answer yes needs both the center and
// its scheduler connected.
BOOL CRollBackSubmitDlg::CanSubmit() const {
    CCommunication* communication = GetCommunication();
    const bool connected = JobCalls().centerConnected() && communication != nullptr &&
                           communication->m_schedulerConnected;
    switch (m_mode) {
        case ROLLBACK_JOB_SUBMIT: {
            const bool upload = m_data != nullptr && m_data->m_orig_job_doc != nullptr &&
                                m_data->m_orig_job_doc->m_is_upload;
            if (!upload) return connected;
            // An upload also needs a user and a password; the domain may stay empty.
            return connected && !m_user.empty() && !m_password.empty() && m_data != nullptr;
        }
        case ROLLBACK_DISTRIBUTION_VIEW:
        case ROLLBACK_DISTRIBUTION_SUBMIT:
            // Without edges there is nothing to roll back, so removing the last row disables
            // Submit.
            return connected && m_list != nullptr && m_list->GetItemCount() > 0;
        default:
            return FALSE;
    }
}

void CRollBackSubmitDlg::UpdateButtons() {
    EnableItems(this, {IDC_RB_SUBMIT}, CanSubmit());
    if (!IsDistributionMode(m_mode) || m_list == nullptr) return;
    const std::vector<long> rows = SelectedRows();
    // The sheet edits one override at a time, so exactly one row has to be selected. A view can't
    // create an override, so there the edge must already have one.
    bool override = rows.size() == 1;
    if (override && m_mode == ROLLBACK_DISTRIBUTION_VIEW) {
        CEdgeListObject* row = RowObject(static_cast<int>(rows.front()));
        override = row != nullptr && row->m_own_settings != 0;
    }
    EnableItems(this, {IDC_RB_OVERRIDE}, override);
    // Reset and Remove work on any number of rows, but not in a view.
    EnableItems(this, {IDC_RB_RESET, IDC_RB_REMOVE}, !rows.empty() && !m_view_only);
}

// ---- The overrides list ----

void CRollBackSubmitDlg::SetListCtrl(const CStringArray& edges) {
    if (m_list == nullptr) return;
    m_images = SetUpEdgeList(m_list);
    m_list->Bind(wxEVT_LIST_COL_CLICK,
                 [this](wxListEvent& event) { OnColumnClick(event.GetColumn()); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        // A double click or Enter follows the same single-row rule as the Override button, and
        // does nothing while several rows are selected.
        if (SelectedRows().size() == 1) OnOverride();
    });
    for (const CString& name : edges) AddNewEdge(name);
}

BOOL CRollBackSubmitDlg::AddNewEdge(const CString& name) {
    const long row = m_list->InsertItem(m_list->GetItemCount(), CString());
    if (row < 0) {
        ShowError(this, "Error in adding a new edge to edges list");
        return FALSE;
    }
    // The document and not the list decides whether an edge counts as overridden; the row only
    // shows the answer.
    const int own = m_dist_data != nullptr && m_dist_data->HasSon(name) ? 1 : 0;
    return SetNewEdgeRow(m_list, row, name, own);
}

// Asks the document again, so it has to be called after an override was added or removed;
// otherwise the row keeps its old mark.
void CRollBackSubmitDlg::UpdateEdgeRow(int row, const CString& name) {
    SetEdgeRow(m_list, row, name, m_dist_data != nullptr && m_dist_data->HasSon(name) ? 1 : 0);
}

// Returns null for a row outside the list. The row keeps ownership, so the pointer must not be
// used after the row has been removed.
CEdgeListObject* CRollBackSubmitDlg::RowObject(int row) const {
    if (m_list == nullptr || row < 0 || row >= m_list->GetItemCount()) return nullptr;
    return reinterpret_cast<CEdgeListObject*>(m_list->GetItemData(row));
}

std::vector<long> CRollBackSubmitDlg::SelectedRows() const {
    std::vector<long> rows;
    // GetNextItem searches after the given row, so -1 starts at the top, and it returns -1 when no
    // selected row is left. The result is therefore in ascending order, which OnRemove relies on.
    for (long row = -1;
         m_list != nullptr &&
         (row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0;)
        rows.push_back(row);
    return rows;
}

CStringArray CRollBackSubmitDlg::ListedEdges() const {
    CStringArray names;
    // Column 1 holds the edge's name. The names come in the order shown, which depends on the last
    // sort.
    for (int row = 0; m_list != nullptr && row < m_list->GetItemCount(); ++row)
        names.push_back(m_list->GetItemText(row, 1));
    return names;
}

// Makes the row's override the document's current one, which is what the sheet edits and what
// RemoveCurrentSon acts on. An edge without an override gets a new one, except in a view, where a
// message is shown instead. The caller may open the sheet only when this returns TRUE.
BOOL CRollBackSubmitDlg::OnEdgeOverride(int row) {
    if (row < 0 || m_dist_data == nullptr) return FALSE;
    const CString name = m_list->GetItemText(row, 1);
    ConfObjPosition position;
    CConfHandleObject* son = m_dist_data->FindSon(name, &position);
    if (son == nullptr) {
        if (m_mode == ROLLBACK_DISTRIBUTION_VIEW) {
            DisplayString(this, CString::Format("Edge [%s] has no override", name), kCaption,
                          MB_OK | MB_ICONINFORMATION);
            return FALSE;
        }
        son = m_dist_data->AllocateNewSonFromEdgeHandle(name, &position);
        if (son == nullptr) {
            ShowError(this, "Error in retrieving edge override properties\n");
            return FALSE;
        }
    }
    m_dist_data->SetCurrentSon(son, position);
    return TRUE;
}

void CRollBackSubmitDlg::OnOverride() {
    FunctionTrace trace("CRollBackSubmitDlg::OnOverride");
    const std::vector<long> rows = SelectedRows();
    if (rows.empty() || m_dist_data == nullptr) return;
    // With several rows selected, as the keyboard shortcut allows, only the topmost is edited.
    const int row = static_cast<int>(rows.front());
    // The dialog's point and credentials go into the general settings first, because the override
    // is compared with those settings after the sheet closes.
    if (!m_view_only && !GetData()) return;
    if (!OnEdgeOverride(row)) return;
    if (DisplayPropertiesDlg(TRUE) == IDOK && m_dist_data->GetCurrentSon() != nullptr) {
        CConfHandleObject* son = m_dist_data->GetCurrentSon();
        conf_handle* general = m_dist_data->m_edge_defaults->GetHandle();
        int* marks = nullptr;
        int differs = 0;
        // After OK the override is measured against the general settings. Only the count matters
        // here, so the marks are freed unread.
        if (!son->GetDeferentFields(general, GetEdgeRolbckTable(), GetEdgeRolbckNum(), &marks,
                                    &differs)) {
            ShowError(this,
                      "Error in overrides determination(might be as a result of incompatible "
                      "versions).");
            return;
        }
        cv_free(&marks);
        // The scheduler's fields are compared only when the edge fields are all equal, since a
        // single difference is enough to keep the override.
        if (!differs) {
            if (!son->GetDeferentFields(general, get_plantables_file_table(),
                                        get_Num_PlantablesFile(), &marks, &differs)) {
                ShowError(this,
                          "Error in overrides determination(might be as a result of "
                          "incompatible versions(scheduler)).");
                return;
            }
            cv_free(&marks);
        }
        // An override equal to the general settings in both tables is dropped. Opening the sheet
        // for an edge without an override and pressing OK unchanged therefore leaves no override
        // behind.
        if (!differs) m_dist_data->RemoveCurrentSon();
    }
    // Also reached after a cancelled sheet, which may have removed the override in
    // DisplayPropertiesDlg.
    UpdateEdgeRow(row, m_list->GetItemText(row, 1));
    m_list->SetFocus();
    // Selects the row again, so the keyboard shortcuts go on working on the same edge.
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

BOOL CRollBackSubmitDlg::AskForRows(int count, const char* one, const char* many) {
    // Only the plural text is a format and must hold one %d for the count; the singular text is
    // used as it stands.
    const CString question = count == 1 ? CString(one) : CString::Format(many, count);
    return DisplayString(this, question, kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CRollBackSubmitDlg::RemoveRowOverride(int row) {
    CEdgeListObject* object = RowObject(row);
    if (object == nullptr || m_dist_data == nullptr) return;
    ConfObjPosition position;
    // An edge without an override is no error: nothing is removed and nothing is shown.
    CConfHandleObject* son = m_dist_data->FindSon(object->m_name, &position);
    if (son != nullptr && !m_dist_data->RemoveSon(m_dist_data->Sons(), son, position))
        ShowError(this, CString::Format("Error in removing edge <%s>'s override ", object->m_name));
}

void CRollBackSubmitDlg::OnReset() {
    const std::vector<long> rows = SelectedRows();
    if (rows.empty() || m_view_only) return;
    if (!AskForRows(static_cast<int>(rows.size()),
                    "Are you sure you want to reset this edge to current general defaults?\n(by "
                    "doing so you will lose all previous override data.)\n",
                    "Are you sure you want to reset those <%d> edges to current general "
                    "defaults?\n(by doing so you will lose all previous override data.)\n"))
        return;
    // Resetting drops the overrides but keeps the edges in the list. No row moves during the loop,
    // so the collected indexes stay valid; sorting has to wait until after it.
    for (long row : rows) {
        RemoveRowOverride(static_cast<int>(row));
        UpdateEdgeRow(static_cast<int>(row), m_list->GetItemText(row, 1));
    }
    SortEdges();
}

void CRollBackSubmitDlg::OnRemove() {
    const std::vector<long> rows = SelectedRows();
    if (rows.empty() || m_view_only) return;
    if (!AskForRows(static_cast<int>(rows.size()), "Are you sure you want to delete this edge?",
                    "Are you sure you want to delete those <%d> edges?"))
        return;
    // Rows are deleted from the bottom up, because each deletion moves the rows below it up by
    // one. With rows 1 and 3 selected, deleting 1 first would turn 3 into 2, and the next step
    // would hit the wrong edge.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // The override is looked up through the name in the row's object, so it goes first. The
        // object is deleted next, while the row still leads to it, and the row itself last.
        RemoveRowOverride(static_cast<int>(*row));
        delete RowObject(static_cast<int>(*row));
        m_list->DeleteItem(*row);
    }
    SortEdges();
}

void CRollBackSubmitDlg::OnSelectAll() {
    if (m_list == nullptr || m_list->GetItemCount() == 0) return;
    m_list->SetFocus();
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CRollBackSubmitDlg::SortEdges() {
    // SortItems hands each row's attached object pointer to CompareRows, so the rows need their
    // objects by then. SetListCtrl does not sort, so a new list keeps the order of the
    // configuration until the first sort.
    if (m_list != nullptr && m_list->GetItemCount() > 1) m_list->SortItems(CompareRows, 0);
}

void CRollBackSubmitDlg::OnColumnClick(int column) {
    RollbackSortState& state = RollbackEdgeSortState();
    state.column = column;
    // Every click turns the direction round, also when it lands on another column. After an
    // ascending sort by name, a click on column 0 sorts descending by override.
    state.ascending = !state.ascending;
    SortEdges();
}

// The list's keys come through the dialog's key hook, which sees the
// modifiers the list's own key event does not carry.
void CRollBackSubmitDlg::OnKeyHook(wxKeyEvent& event) {
    wxWindow* focus = wxWindow::FindFocus();
    // The focus may lie in a child window of the list control, so its parent is compared as well.
    const bool inList =
        m_list != nullptr && focus != nullptr && (focus == m_list || focus->GetParent() == m_list);
    if (!inList || m_mode == ROLLBACK_DISTRIBUTION_VIEW) {
        // The hook sees the keys of every control in the dialog. Without Skip, typing into the
        // edit fields would be swallowed here.
        event.Skip();
        return;
    }
    const int code = event.GetKeyCode();
    const bool ctrl = event.ControlDown();
    if (ctrl && (code == 'A' || code == 'a')) {
        OnSelectAll();
    } else if (ctrl && (code == 'O' || code == 'o' || code == WXK_SPACE)) {
        OnOverride();
    } else if (code == WXK_DELETE) {
        OnRemove();
    } else {
        // Keys without a meaning here go on to the list, so the arrows and its other keys still
        // work.
        event.Skip();
    }
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kSubmitTemplate};
}  // namespace
