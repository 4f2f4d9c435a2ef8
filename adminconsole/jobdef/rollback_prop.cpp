// Lets the operator edit a job's rollback settings and stores them in the job's configuration
// handle. The page works on either a replication document or a distribution's edge; Handle picks
// which one, and loading and saving both go through it. OnInitDialog reads the keys into m_values,
// the data exchange moves them to and from the controls, and OnOK writes them back. A failed read
// or write is shown and then cancels the sheet. View-only mode disables the controls and skips
// validation and writing.
#define GUI_ASSERT_CAPTION "Rollback Tab"

#include "jobdef/rollback_prop.h"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/remote_dir_dialog.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"
#include "shell/check_error.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;

constexpr const char* kRollbackCaption = "Rollback Tab";

// The three spin entries are placeholders: OnInitDialog swaps each for a spin bound to the number
// field before it.
constexpr ui::ControlSpec kRollbackControls[] = {
    {IDC_ROLLBACK_ENABLE, ControlKind::CheckBox, "&Enable Rollback", true, 0, {7, 7, 150, 10}},
    {IDC_RECORDING_GROUP, ControlKind::GroupBox, "Recording Properties", true, 1, {7, 22, 334, 92}},
    {IDC_RECORDING_DIRECTORY_LABEL,
     ControlKind::Static,
     "&Recording directory on target:",
     false,
     2,
     {14, 35, 200, 8}},
    {IDC_RECORDING_DIRECTORY, ControlKind::Edit, "", false, 3, {14, 46, 294, 12}},
    {IDC_RECORDING_BROWSE, ControlKind::PushButton, "&...", false, 4, {312, 45, 22, 14}},
    {IDC_RETAIN_LABEL, ControlKind::Static, "Re&tain recording for:", false, 5, {14, 66, 120, 8}},
    {IDC_RETAIN_DAYS, ControlKind::NumberEdit, "", false, 6, {14, 77, 30, 12}},
    {IDC_RETAIN_DAYS_SPIN, ControlKind::Static, "", false, 7, {44, 77, 10, 12}},
    {-1, ControlKind::Static, "Days", false, 8, {88, 79, 22, 8}},
    {IDC_RETAIN_HOURS, ControlKind::NumberEdit, "", false, 9, {114, 77, 20, 12}},
    {IDC_RETAIN_HOURS_SPIN, ControlKind::Static, "", false, 10, {134, 77, 10, 12}},
    {IDC_RETAIN_HOURS_LABEL, ControlKind::Static, "Hours", false, 11, {178, 79, 24, 8}},
    {IDC_RETAIN_MINUTES, ControlKind::NumberEdit, "", false, 12, {206, 77, 20, 12}},
    {IDC_RETAIN_MINUTES_SPIN, ControlKind::Static, "", false, 13, {226, 77, 10, 12}},
    {IDC_RETAIN_MINUTES_LABEL, ControlKind::Static, "Min.", false, 14, {270, 79, 24, 8}},
    {IDC_ROLLBACK_COMPRESS,
     ControlKind::CheckBox,
     "Use &Compression",
     false,
     15,
     {14, 97, 150, 10}},
};
constexpr ui::DialogTemplate kRollbackTemplate{IDD_ROLLBACK_PROP, "Rollback", 348, 234,
                                               kRollbackControls};

void ReportFailure(wxWindow* page, const CString& text) {
    new_dbg_str(kConsoleTraceMask, "CRollbackProp:: %s\n", err_get_error_msg());
    CheckError(page, text, kRollbackCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
    PostCancelToSheet(page);
}

}  // namespace

CRollbackProp::CRollbackProp() : CJobPage(kRollbackTemplate) {
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            // UpdateEnabledState decides from m_values.enabled, so the new tick has to be read
            // from the checkbox first.
            UpdateData(TRUE);
            UpdateEnabledState();
        },
        IDC_ROLLBACK_ENABLE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonBrowseRb(); }, IDC_RECORDING_BROWSE);
}

// A document takes precedence; otherwise the edge being edited, or the default edge, supplies the
// handle. The result can be null, and the callers test for it.
conf_handle* CRollbackProp::Handle() const {
    if (m_document != nullptr) return JobHandleOf(m_document);
    return HandleOfObject(EdgeOrDefault(m_distribution));
}

// The default edge stands for no particular machine, so there is no file system to browse.
bool CRollbackProp::HasTarget() const {
    if (m_document != nullptr) return true;
    return m_distribution != nullptr && m_distribution->EditedEdge() != nullptr;
}

BOOL CRollbackProp::OnInitDialog() {
    FunctionTrace trace("CRollbackProp::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    if (m_distribution != nullptr) {
        m_view_only = m_distribution->IsViewOnly();
    } else if (m_document != nullptr) {
        m_view_only = m_document->m_view_only;
    }
    if (!GetRollbackProperties()) {
        ReportFailure(this, GuiFormat(5));
        return FALSE;
    }
    // The spins have to exist before UpdateEnabledState so that view-only mode disables them too.
    // UpdateData(FALSE) then fills the fields from the m_values read above.
    ReplaceWithBuddySpin(this, IDC_RETAIN_DAYS_SPIN, IDC_RETAIN_DAYS, 0, 365);
    ReplaceWithBuddySpin(this, IDC_RETAIN_HOURS_SPIN, IDC_RETAIN_HOURS, 0, 23);
    ReplaceWithBuddySpin(this, IDC_RETAIN_MINUTES_SPIN, IDC_RETAIN_MINUTES, 0, 59);
    UpdateEnabledState();
    UpdateData(FALSE);
    return TRUE;
}

BOOL CRollbackProp::GetRollbackProperties() {
    FunctionTrace trace("CRollbackProp::GetRollbackProperties()");
    conf_handle* handle = Handle();
    if (handle == nullptr) new_dbg_str(kConsoleTraceMask, "CRollbackProp: no document\n");
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    return ReadRollbackKeys(handle, m_values);
}

// The keys go to the job or edge handle first; an edge being edited ends there, while the default
// edge has a second write below.
BOOL CRollbackProp::SetRollbackProperties() {
    FunctionTrace trace("CRollbackProp::SetRollbackProperties()");
    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!WriteRollbackKeys(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask, "CRollbackProp: write failed %s\n", err_get_error_msg());
        return FALSE;
    }
    // The distribution's default edge also keeps the flag in the
    // distribution file.
    if (m_document == nullptr && m_distribution != nullptr &&
        m_distribution->EditedEdge() == nullptr) {
        conf_handle* distribution = m_distribution->DistributionHandle();
        if (distribution == nullptr ||
            !conf_set_bool_field_by_const(distribution, kKeyDistributionRollbackEnabled,
                                          m_values.enabled ? 1 : 0)) {
            new_dbg_str(kConsoleTraceMask, "CRollbackProp: distribution flag not written %s\n",
                        err_get_error_msg());
            return FALSE;
        }
    }
    return TRUE;
}

// In view-only mode it returns early, so nothing further down enables a control again.
void CRollbackProp::UpdateEnabledState() {
    if (m_view_only) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    EnableDlgGroup(this, IDC_RECORDING_GROUP, m_values.enabled ? TRUE : FALSE);
    // Set after the group, since the browse button has a further condition: with rollback on for a
    // distribution's default edge, the directory can be typed but not browsed.
    EnableItem(this, IDC_RECORDING_BROWSE, m_values.enabled && HasTarget());
}

// Larger values do not carry over into the next unit: hours end at 23 and minutes at 59, so a
// 36-hour retention is entered as 1 day and 12 hours.
void CRollbackProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_ROLLBACK_ENABLE, m_values.enabled);
    DDX_Check(&dx, IDC_ROLLBACK_COMPRESS, m_values.compression);
    DDX_Text(&dx, IDC_RECORDING_DIRECTORY, m_values.directory);
    ExchangeNumber(dx, IDC_RETAIN_DAYS, m_values.days, 5, 0, 10000, kRollbackCaption,
                   IDC_RETAIN_DAYS_LABEL);
    ExchangeNumber(dx, IDC_RETAIN_HOURS, m_values.hours, 2, 0, 23, kRollbackCaption,
                   IDC_RETAIN_HOURS_LABEL);
    ExchangeNumber(dx, IDC_RETAIN_MINUTES, m_values.minutes, 2, 0, 59, kRollbackCaption,
                   IDC_RETAIN_MINUTES_LABEL);
}

BOOL CRollbackProp::OnKillActive() {
    if (m_view_only) return CPropertyPageLarge::OnKillActive();
    if (!UpdateData(TRUE)) return FALSE;
    // An empty directory is refused only while rollback is on; switched off, the page can be left
    // with the field blank. Returning FALSE keeps the page active, with the focus in the field.
    if (m_values.enabled && m_values.directory.empty()) {
        DisplayString(this, "Please enter a rollback recording directory.", kRollbackCaption,
                      MB_OK | MB_ICONEXCLAMATION);
        FocusEdit(this, IDC_RECORDING_DIRECTORY);
        return FALSE;
    }
    return TRUE;
}

void CRollbackProp::OnOK() {
    FunctionTrace trace("CRollbackProp::OnOK()");
    if (m_view_only) return;
    if (!UpdateData(TRUE)) return;
    if (!SetRollbackProperties()) {
        ReportFailure(this, GuiFormat(19, "job"));
        return;
    }
    // The base class gets OK only after the settings are written; each earlier return leaves it
    // uncalled.
    CPropertyPageLarge::OnOK();
}

void CRollbackProp::OnButtonBrowseRb() {
    FunctionTrace trace("CRollbackProp::OnButtonBrowseRb()");
    // Reading the controls first makes the typed directory the browser's starting point, and keeps
    // other unsaved edits from being overwritten by the UpdateData(FALSE) at the end.
    if (!UpdateData(TRUE)) return;
    GUI_ASSERT_QUIT(Handle() != nullptr);
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (!browser) return;
    browser->m_title = "Select a Directory";
    browser->m_flags = kRecordingBrowseOptions;
    // The target of an upload and an edge of a distribution is the edge; a
    // download's target is the center.
    CConfHandleObject* edge = nullptr;
    if (m_document != nullptr && m_document->m_is_upload) {
        edge = m_document->m_context;
    } else if (m_document == nullptr && m_distribution != nullptr) {
        edge = m_distribution->EditedEdge();
    }
    // With edge still null, as for a download, the browser keeps the plain options and no
    // satellite session is set.
    if (edge != nullptr) {
        browser->m_flags |= kRemoteDirSatellite;
        if (!browser->SetSatelliteSession(edge)) {
            new_dbg_str(kConsoleTraceMask, "CRollbackProp: no session to the edge\n");
            return;
        }
    }
    browser->m_rootDirectory = m_values.directory;
    if (browser->DoModal() != IDOK) return;
    CStringArray paths;
    std::vector<int> kinds;
    browser->GetSelectedItems(paths, kinds);
    // OK with nothing selected leaves the directory unchanged; of several selected paths only the
    // first is used.
    if (paths.empty()) return;
    m_values.directory = paths[0];
    UpdateData(FALSE);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kRollbackTemplate};
}  // namespace
