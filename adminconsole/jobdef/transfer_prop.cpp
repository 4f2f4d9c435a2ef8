// Edits the temporary-file and purge settings of one configuration, which belongs either to a job
// document or to a distribution owner. OnInitDialog reads them into m_values, arranges the
// controls for that owner and only then fills them in. From there m_values is the working copy:
// handlers pull the controls into it before they act on it, and OnOK writes it back. Handle and
// IsDownload settle which configuration and which direction are meant, for reading, writing and
// browsing alike.
#define GUI_ASSERT_CAPTION "Transfer Tab"

#include "jobdef/transfer_prop.h"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/remote_dir_dialog.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_page_support.h"
#include "jobdef/page_owners.h"
#include "jobdef/replication_doc.h"
#include "shell/check_error.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Transfer Tab";

// The rectangles are in dialog units. ApplyLayout takes the row height from the y values of the
// two Unix boxes (103 - 89 = 14), so these must stay on neighbouring rows. It moves the purge
// group by the id of its etched line, because the group's heading has no id of its own.
constexpr ui::ControlSpec kControls[] = {
    {-1, ControlKind::Static, "Overwrite Options", true, 0, {7, 7, 70, 8}},
    {-1, ControlKind::EtchedLine, "", true, 1, {80, 11, 213, 1}},
    {IDC_OVERWRITE_AFTER_COMPLETION,
     ControlKind::CheckBox,
     "Overwrite target file after &transfer completion ",
     true,
     2,
     {14, 21, 270, 10}},
    {IDC_RENAME_PROCEDURE_LABEL,
     ControlKind::Static,
     "U&ser Rename Procedure:",
     false,
     3,
     {24, 38, 110, 8}},
    {IDC_RENAME_PROCEDURE, ControlKind::Edit, "", false, 4, {136, 36, 150, 12}},
    {IDC_RENAME_PARAMETER_LABEL,
     ControlKind::Static,
     "&Rename Procedure Parameter:",
     false,
     5,
     {24, 55, 110, 8}},
    {IDC_RENAME_PARAMETER, ControlKind::Edit, "", false, 6, {136, 53, 150, 12}},
    {IDC_TEMP_DIRECTORY_LABEL,
     ControlKind::Static,
     "Target Temp&orary Directory:",
     false,
     7,
     {24, 72, 110, 8}},
    {IDC_TEMP_DIRECTORY, ControlKind::Edit, "", false, 8, {136, 70, 124, 12}},
    {IDC_BROWSE_TEMP_DIRECTORY, ControlKind::PushButton, "&...", false, 9, {262, 69, 24, 14}},
    {IDC_TEMP_PERMISSION,
     ControlKind::CheckBox,
     "Preserve &UNIX files permission to temporary file",
     false,
     10,
     {24, 89, 262, 10}},
    {IDC_TEMP_OWNERSHIP,
     ControlKind::CheckBox,
     "&Preserve UNIX files ownership to temporary file",
     false,
     11,
     {24, 103, 262, 10}},
    {IDC_PURGE_OPTIONS_LINE, ControlKind::EtchedLine, "", true, 12, {80, 125, 213, 1}},
    {-1, ControlKind::Static, "Purge Options", false, 13, {7, 121, 70, 8}},
    {IDC_PURGE_BEFORE_TRANSFER,
     ControlKind::CheckBox,
     "Purge files at target &before transfer",
     false,
     14,
     {14, 135, 270, 10}},
};
constexpr ui::DialogTemplate kTemplate{IDD_TRANSFER_PROP, "Transfer", 300, 160, kControls};

}  // namespace

CTransferProp::CTransferProp() : CJobPage(kTemplate) {
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            // The pull comes first because ApplyEnabling looks at m_values, not at the box; the
            // other way round it would act on the state before the click.
            UpdateData(TRUE);
            ApplyEnabling();
        },
        IDC_OVERWRITE_AFTER_COMPLETION);
    // The two ids form a range for wx (30019 to 30020), so a control given an id between them
    // would land here too. No other control depends on these boxes, so pulling the values is
    // enough.
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateData(TRUE); }, IDC_TEMP_PERMISSION,
        IDC_TEMP_OWNERSHIP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonBrowseTempDir(); },
        IDC_BROWSE_TEMP_DIRECTORY);
}

// A distribution owner takes precedence over the document. The result is null when that owner has
// no configuration, so callers check it before use. It is looked up anew at each call and not kept
// in the page.
conf_handle* CTransferProp::Handle() const {
    if (m_distribution != nullptr) {
        CConfHandleObject* config = m_distribution->PageConfiguration();
        return config != nullptr ? config->GetHandle() : nullptr;
    }
    return JobHandleOf(m_document);
}

// A distribution counts as an upload here whatever its jobs do, and so does a page without a
// document.
BOOL CTransferProp::IsDownload() const {
    return m_distribution == nullptr && m_document != nullptr && !m_document->m_is_upload;
}

BOOL CTransferProp::OnInitDialog() {
    FunctionTrace trace("CTransferProp::OnInitDialog()");
    CJobPage::OnInitDialog();
    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    m_read_only = m_distribution != nullptr ? m_distribution->IsViewOnly()
                                            : static_cast<BOOL>(m_document->m_view_only);
    if (!ReadTransferPage(handle, IsDownload(), m_values)) {
        new_dbg_str(kConsoleTraceMask,
                    "CTransferProp::OnInitDialog:: Error conf_get_(string/int/bool)_field_by_const "
                    "%s\n",
                    err_get_error_msg());
        ReportPageFailure(this, GuiFormat(5), kCaption);
        return FALSE;
    }
    // The layout depends on the owner alone, but the enabling needs m_read_only and the values
    // just read, so it cannot move above the read. The controls are filled last.
    ApplyLayout();
    ApplyEnabling();
    UpdateData(FALSE);
    return TRUE;
}

// Must run once per window: the purge group is moved relative to where it stands, so a second call
// would push it up again.
void CTransferProp::ApplyLayout() {
    if (wxWindow* label = GetDlgItem(IDC_TEMP_DIRECTORY_LABEL)) {
        // The side named in the edition's words.
        CString text = ReplaceTextJ5ToQMT(TempDirectoryLabel(IsDownload()));
        // Gives the label its access key, as in the template. This follows the edition's rewording
        // so that the rewording works on the plain word; a label without "Temporary" is left as it
        // is.
        text.Replace("Temporary", "Temp&orary");
        label->SetLabel(text);
    }
    TransferPageOwnerFacts facts;
    if (m_distribution != nullptr) {
        facts.distribution = TRUE;
        facts.edgeMode = m_distribution->IsEdgeMode();
        facts.controllerUnix = m_distribution->IsControllerUnix();
    } else {
        facts.unixToUnix = m_document->m_unix_to_unix;
    }
    const TransferPageLayout layout = TransferPageLayoutFor(facts);
    ShowItems(this, {IDC_BROWSE_TEMP_DIRECTORY}, layout.browse);
    // With the boxes in view the template's positions already fit.
    if (layout.unixBoxes) return;
    ShowItems(this, {IDC_TEMP_PERMISSION, IDC_TEMP_OWNERSHIP}, false);
    // The purge group takes the two rows the boxes leave.
    const int row =
        GetControlSpec(IDC_TEMP_OWNERSHIP)->rect.y - GetControlSpec(IDC_TEMP_PERMISSION)->rect.y;
    // Two rows of 14 make 28 dialog units, so the purge line goes from y 125 to 97 and its box
    // from 135 to 107, into the space that began at 89. The shift is converted to pixels as one
    // distance, and the minus sign below makes it upward.
    const int room = DialogUnitsToPixelsY(this, 2 * row);
    MoveGroupChildWindows(this, IDC_PURGE_OPTIONS_LINE, 0, -room, nullptr, nullptr);
}

// Read-only wins over everything else: all children are disabled and the overwrite choice is not
// consulted. Otherwise the rename and temporary directory controls follow the overwrite box, while
// the purge box stays independent of it.
void CTransferProp::ApplyEnabling() {
    if (m_read_only) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    const bool on = m_values.overwriteAfterCompletion != 0;
    // Only the access to the fields changes. Their contents stay in m_values and are still handed
    // to WriteTransferPage when overwriting is off.
    SetItemsWritable(this, {IDC_RENAME_PROCEDURE, IDC_RENAME_PARAMETER, IDC_TEMP_DIRECTORY}, on);
    EnableItems(this, {IDC_TEMP_PERMISSION, IDC_TEMP_OWNERSHIP, IDC_BROWSE_TEMP_DIRECTORY}, on);
}

// Serves both directions: UpdateData(TRUE) fills m_values from the controls, UpdateData(FALSE) the
// reverse. Hidden Unix boxes take part as well, so the values read for them come back unchanged
// when the page is saved.
void CTransferProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_OVERWRITE_AFTER_COMPLETION, m_values.overwriteAfterCompletion);
    DDX_Text(&dx, IDC_RENAME_PROCEDURE, m_values.renameProcedure);
    DDX_Text(&dx, IDC_RENAME_PARAMETER, m_values.renameParameter);
    DDX_Text(&dx, IDC_TEMP_DIRECTORY, m_values.tempDirectory);
    DDX_Check(&dx, IDC_TEMP_PERMISSION, m_values.preservePermission);
    DDX_Check(&dx, IDC_TEMP_OWNERSHIP, m_values.preserveOwnership);
    DDX_Check(&dx, IDC_PURGE_BEFORE_TRANSFER, m_values.purgeBeforeTransfer);
}

void CTransferProp::OnOK() {
    FunctionTrace trace("CTransferProp::OnOK()");
    // A page that was not initialised holds default values instead of the configuration's, and
    // writing those would replace the real settings.
    if (!IsInitialised() || m_read_only) return;
    if (!UpdateData(TRUE)) return;
    conf_handle* handle = Handle();
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WriteTransferPage(handle, IsDownload(), m_values)) {
        new_dbg_str(kConsoleTraceMask,
                    "CTransferProp::OnInitDialog:: Error conf_set_(string/int/bool)_field_by_const "
                    "%s\n",
                    err_get_error_msg());
        ReportPageFailure(this, GuiFormat(19, "job"), kCaption);
        // The base class's OnOK is reached only after a successful write.
        return;
    }
    CJobPage::OnOK();
}

void CTransferProp::OnButtonBrowseTempDir() {
    FunctionTrace trace("CTransferProp::OnButtonBrowseTempDir");
    // The edit fields have no change handler, so m_values may lag behind what was typed. Without
    // this pull the browser would start at an old path, and the UpdateData(FALSE) at the end would
    // overwrite newer text in every field.
    UpdateData(TRUE);
    conf_handle* handle = Handle();
    GUI_ASSERT_QUIT(handle != nullptr);
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (browser == nullptr) return;
    browser->m_title = "Select a Directory";
    browser->m_flags |= kRemoteDirNavigateToRoot;
    // The temporary directory lies on the target: a satellite for an
    // upload and for a distribution's edge; a download browses the
    // controller.
    CConfHandleObject* config =
        m_distribution != nullptr ? m_distribution->PageConfiguration() : m_document->m_context;
    // A distribution takes this branch too, since IsDownload is false for it. If the session
    // cannot be set, browsing ends before the dialog opens and the directory stays as it was.
    if (!IsDownload()) {
        if (!browser->SetSatelliteSession(config)) {
            new_dbg_str(kConsoleTraceMask,
                        "CTransferProp::OnButtonBrowseTempDir() - error in GetSatelliteSession\n");
            return;
        }
        browser->m_flags |= kRemoteDirSatellite;
    }
    browser->m_rootDirectory = m_values.tempDirectory;
    if (browser->DoModal() != IDOK) return;
    CStringArray paths;
    std::vector<int> kinds;
    browser->GetSelectedItems(paths, kinds);
    // OK with nothing selected keeps the present directory; of several selected paths the first is
    // taken.
    if (paths.empty()) return;
    m_values.tempDirectory = paths[0];
    UpdateData(FALSE);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
