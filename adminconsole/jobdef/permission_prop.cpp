/*
 * Two property pages edit a job's permission settings: one for Windows targets, one for
 * Unix-to-Unix jobs. Either page may belong to a job document or to a distribution sheet, and the
 * shared base class finds the configuration handle and the view-only and platform flags from
 * whichever owner is set. On opening, the settings are read into m_values, the layout is cut down
 * to what applies, the controls are enabled or greyed, and the values are then put on screen. A
 * click brings the boxes back into m_values, settles choices that exclude each other and works out
 * the enabling again. OnOK collects and validates the controls and writes them to the handle; if
 * the permission keys cannot be written, it stops before the base class's OnOK.
 */
#include "jobdef/permission_prop.h"

#include <wx/textctrl.h>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_page_support.h"
#include "jobdef/option_page_support.h"
#include "jobdef/page_owners.h"
#include "jobdef/replication_doc.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "shell/window_layout.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kWindowsCaption = "Permissions Tab";
constexpr const char* kUnixCaption = "Unix Permissions";

// Positions are x, y, width and height in dialog units. The last group ends at 125 + 62 = 187,
// seven units short of the template's height of 194, so a row added below it needs a taller
// template too. The ids of the directory, file and root permission controls also appear in the
// Unix table, which lets ExchangeSetPermissions serve both pages.
constexpr ui::ControlSpec kWindowsControls[] = {
    {IDC_PERMISSION_NOTE_LABEL, ControlKind::Static, "Note:", true, 0, {7, 7, 22, 8}},
    {IDC_PERMISSION_NOTE,
     ControlKind::Static,
     "These options apply where the target's Vantorix satellite runs Windows.",
     true,
     1,
     {31, 7, 262, 8}},
    {IDC_OPTIONS_GROUP, ControlKind::GroupBox, "Options ", true, 2, {7, 19, 286, 42}},
    {IDC_PRESERVE_NTFS,
     ControlKind::CheckBox,
     "Preserve &NTFS Attributes",
     true,
     3,
     {14, 31, 200, 10}},
    {IDC_ADS_CHECK,
     ControlKind::CheckBox,
     "Preserve &Alternate Data Streams:",
     true,
     4,
     {14, 45, 130, 10}},
    {IDC_ADS_TEXT, ControlKind::Edit, "", false, 5, {146, 44, 140, 12}},
    {IDC_SHARES_GROUP, ControlKind::GroupBox, "Replicate Shares ", true, 6, {7, 65, 286, 26}},
    {IDC_DISK_SHARES, ControlKind::CheckBox, "&Disk Shares", true, 7, {14, 76, 100, 10}},
    {IDC_SPECIAL_SHARES, ControlKind::CheckBox, "&Special Shares", false, 8, {120, 76, 100, 10}},
    {IDC_ROOT_GROUP, ControlKind::GroupBox, "Root Directory", true, 9, {7, 95, 286, 26}},
    {IDC_PRESERVE_ROOT,
     ControlKind::CheckBox,
     "&Preserve Permissions of Root Directory",
     true,
     10,
     {14, 106, 250, 10}},
    {IDC_SET_UNIX_GROUP,
     ControlKind::GroupBox,
     "Set Unix Permissions",
     true,
     11,
     {7, 125, 286, 62}},
    {IDC_SET_DIR_PERMISSION,
     ControlKind::CheckBox,
     "Set created &directory permissions:",
     true,
     12,
     {14, 137, 150, 10}},
    {IDC_DIR_PERMISSION, ControlKind::Edit, "", false, 13, {166, 136, 30, 12}},
    {IDC_DIR_ON_CREATION, ControlKind::CheckBox, "&on creation", true, 14, {202, 137, 70, 10}},
    {IDC_SET_FILES_PERMISSION,
     ControlKind::CheckBox,
     "Change transferred &file permissions",
     true,
     15,
     {14, 153, 150, 10}},
    {IDC_FILES_PERMISSION, ControlKind::Edit, "", false, 16, {166, 152, 30, 12}},
    {IDC_SET_ROOT_PERMISSION,
     ControlKind::CheckBox,
     "Set &root directory permissions:",
     true,
     17,
     {14, 169, 150, 10}},
    {IDC_ROOT_PERMISSION, ControlKind::Edit, "", false, 18, {166, 168, 30, 12}},
};
constexpr ui::DialogTemplate kWindowsTemplate{IDD_PERMISSION_PROP, "Permissions", 300, 194,
                                              kWindowsControls};

// ApplyLayout measures distances between these rows at run time and moves rows by them, so
// changing the spacing here also changes the arrangement shown in edge mode.
constexpr ui::ControlSpec kUnixControls[] = {
    {IDC_UNIX_PERMISSIONS_GROUP,
     ControlKind::GroupBox,
     "Unix Permissions",
     true,
     0,
     {7, 7, 286, 64}},
    {IDC_PRESERVE_UNIX_PERMISSION,
     ControlKind::CheckBox,
     "Preserve UNI&X Permissions",
     true,
     1,
     {14, 19, 120, 10}},
    {IDC_SUID, ControlKind::CheckBox, "S&UID", true, 2, {140, 19, 40, 10}},
    {IDC_SGID, ControlKind::CheckBox, "&SGID", true, 3, {186, 19, 40, 10}},
    {IDC_SET_DIR_PERMISSION,
     ControlKind::CheckBox,
     "Set created &directory permissions:",
     true,
     4,
     {14, 35, 140, 10}},
    {IDC_DIR_PERMISSION, ControlKind::Edit, "", false, 5, {156, 34, 30, 12}},
    {IDC_DIR_ON_CREATION, ControlKind::CheckBox, "on &creation", true, 6, {192, 35, 70, 10}},
    {IDC_SET_FILES_PERMISSION,
     ControlKind::CheckBox,
     "Set transferred &file permissions:",
     true,
     7,
     {14, 51, 140, 10}},
    {IDC_FILES_PERMISSION, ControlKind::Edit, "", false, 8, {156, 50, 30, 12}},
    {IDC_OWNERSHIP_GROUP, ControlKind::GroupBox, "Unix Ownership", true, 9, {7, 75, 286, 26}},
    {IDC_PRESERVE_OWNERSHIP,
     ControlKind::CheckBox,
     "Preserve &Ownership",
     true,
     10,
     {14, 86, 120, 10}},
    {IDC_UID, ControlKind::CheckBox, "U&ID", true, 11, {140, 86, 40, 10}},
    {IDC_GID, ControlKind::CheckBox, "&GID", true, 12, {186, 86, 40, 10}},
    {IDC_ATTRIBUTES_GROUP,
     ControlKind::GroupBox,
     "Linux Extended Attributes",
     true,
     13,
     {7, 105, 286, 42}},
    {IDC_PRESERVE_ATTRIBUTES,
     ControlKind::CheckBox,
     "Preser&ve Extended Attributes",
     true,
     14,
     {14, 116, 150, 10}},
    {IDC_ATTRIBUTES_LABEL,
     ControlKind::Static,
     "&Extended Attributes:",
     true,
     15,
     {14, 132, 80, 8}},
    {IDC_ATTRIBUTE_NAMES, ControlKind::Edit, "", false, 16, {96, 130, 190, 12}},
    {IDC_ROOT_GROUP, ControlKind::GroupBox, "Root Directory", true, 17, {7, 151, 286, 42}},
    {IDC_SET_ROOT_PERMISSION,
     ControlKind::CheckBox,
     "Set &root directory permissions:",
     true,
     18,
     {14, 162, 140, 10}},
    {IDC_ROOT_PERMISSION, ControlKind::Edit, "", false, 19, {156, 161, 30, 12}},
    {IDC_PRESERVE_ROOT,
     ControlKind::CheckBox,
     "Pr&eserve Permissions of Root Directory",
     true,
     20,
     {14, 177, 200, 10}},
};
constexpr ui::DialogTemplate kUnixTemplate{IDD_PERMISSION_UX_PROP, "Permissions", 300, 200,
                                           kUnixControls};

// The "Set Unix Permissions" box and the seven controls inside it. ApplyLayout hides or moves them
// as one block, so a control added to that box has to be listed here too, or it would stay behind.
constexpr std::initializer_list<int> kSetUnixIds = {
    IDC_SET_UNIX_GROUP, IDC_SET_DIR_PERMISSION, IDC_SET_FILES_PERMISSION, IDC_SET_ROOT_PERMISSION,
    IDC_DIR_PERMISSION, IDC_DIR_ON_CREATION,    IDC_FILES_PERMISSION,     IDC_ROOT_PERMISSION};

// Reads the box on screen rather than m_values. A missing id, or one that is not a check box,
// counts as unticked.
bool Checked(wxWindow* page, int id) {
    auto* box = dynamic_cast<wxCheckBox*>(FindDialogItem(page, id));
    return box != nullptr && box->GetValue();
}

// Does nothing if the id is missing or is not a check box. wxCheckBox::SetValue sends no
// wxEVT_CHECKBOX, so calling this from OnClick does not start OnClick again.
void SetChecked(wxWindow* page, int id, bool on) {
    if (auto* box = dynamic_cast<wxCheckBox*>(FindDialogItem(page, id))) box->SetValue(on);
}

}  // namespace

// ---- Both pages ----

conf_handle* CPermissionPageBase::Handle() const {
    // The distribution sheet takes precedence over the document. The result can be null, for
    // instance when the sheet has no page configuration, so callers test it before reading or
    // writing.
    if (m_distribution != nullptr) {
        CConfHandleObject* config = m_distribution->PageConfiguration();
        return config != nullptr ? config->GetHandle() : nullptr;
    }
    return JobHandleOf(m_document);
}

// A page owned by a job document is never in edge mode, so the edge branches of ApplyLayout run
// for distribution sheets alone.
BOOL CPermissionPageBase::IsEdgeMode() const {
    return m_distribution != nullptr && m_distribution->IsEdgeMode();
}

// Has to run before ApplyLayout and UpdateControlStates, which decide by these flags. Without a
// distribution sheet m_document must be set, since it is dereferenced here.
void CPermissionPageBase::TakeOwnerFlags() {
    if (m_distribution != nullptr) {
        // The distribution sheet's flags: the edges may run Unix, and the
        // Unix page is shown for a Unix center, whose platform they share.
        m_view_only = m_distribution->IsViewOnly();
        // Keeps the "set permission" controls on both pages of a distribution sheet, whatever the
        // edges turn out to run.
        m_target_unix = TRUE;
        return;
    }
    m_view_only = m_document->m_view_only;
    m_target_unix = m_document->m_target_unix;
}

// The part of the exchange common to both pages; dx gives the direction, controls to values or
// back. Each permission text is validated directly after it is exchanged, so the check sees the
// new text and a failure belongs to the control just handled.
void CPermissionPageBase::ExchangeSetPermissions(ui::DataExchange& dx, SetPermissionValues& set) {
    // A field marked invalid beforehand makes the next save fail at that control. The mark is
    // taken off before Fail is called, so one mark causes one failure and the following save is
    // judged on the values themselves. Loading values into the controls leaves the mark alone.
    if (dx.m_bSaveAndValidate && m_invalid_field != -1) {
        const int id = m_invalid_field;
        m_invalid_field = -1;
        dx.PrepareCtrl(id);
        dx.Fail();
    }
    DDX_Check(&dx, IDC_PRESERVE_ROOT, set.copyRootSecurity);
    DDX_Check(&dx, IDC_SET_DIR_PERMISSION, set.setDirPermission);
    DDX_Check(&dx, IDC_DIR_ON_CREATION, set.setDirOnCreation);
    DDX_Check(&dx, IDC_SET_FILES_PERMISSION, set.setFilesPermission);
    DDX_Check(&dx, IDC_SET_ROOT_PERMISSION, set.setRootPermission);
    DDX_Text(&dx, IDC_DIR_PERMISSION, set.dirPermission);
    DDV_Permissions(&dx, IDC_DIR_PERMISSION, set.dirPermission);
    DDX_Text(&dx, IDC_FILES_PERMISSION, set.filesPermission);
    DDV_Permissions(&dx, IDC_FILES_PERMISSION, set.filesPermission);
    DDX_Text(&dx, IDC_ROOT_PERMISSION, set.rootPermission);
    DDV_Permissions(&dx, IDC_ROOT_PERMISSION, set.rootPermission);
}

// ---- Windows targets ----

CPermissionProp::CPermissionProp() : CPermissionPageBase(kWindowsTemplate) {
    // These are the boxes whose click can change another control. The "on creation" box is left
    // out: its click starts nothing, and its value is picked up by the next UpdateData(TRUE).
    for (int id :
         {IDC_SET_ROOT_PERMISSION, IDC_PRESERVE_ROOT, IDC_ADS_CHECK, IDC_SET_DIR_PERMISSION,
          IDC_SET_FILES_PERMISSION, IDC_DISK_SHARES, IDC_SPECIAL_SHARES, IDC_PRESERVE_NTFS}) {
        Bind(
            wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { OnClick(id); }, id);
    }
}

BOOL CPermissionProp::OnInitDialog() {
    FunctionTrace trace("CPermissionProp::OnInitDialog()");
    CJobPage::OnInitDialog();
    conf_handle* handle = Handle();
    if (handle == nullptr) return FALSE;
    TakeOwnerFlags();
    // The same version test is passed here and to WriteWindowsPermissions in OnOK, so reading and
    // writing follow the same answer about alternate data streams.
    if (!ReadWindowsPermissions(handle, IsAdsDetectionVersion(GetCommunication()), m_values)) {
        new_dbg_str(kConsoleTraceMask,
                    "CPermissionProp:: Error conf_get_(string/int/bool)_field_by_const %s\n",
                    err_get_error_msg());
        ReportPageFailure(this, GuiFormat(5), kWindowsCaption);
        return FALSE;
    }
    ReplaceWindowTextJ5ToQMT(IDC_PERMISSION_NOTE, this);
    // The values go on screen last because UpdateControlStates may still replace m_values.adsText;
    // UpdateData(FALSE) then shows the final text.
    ApplyLayout();
    UpdateControlStates();
    UpdateData(FALSE);
    return TRUE;
}

// Cuts the page down by owner and target. A distribution sheet keeps the Unix block in its place,
// a job with a Unix target shows the Unix block alone, and any other job hides that block.
void CPermissionProp::ApplyLayout() {
    if (IsEdgeMode()) {
        ShowItems(this, {IDC_PRESERVE_NTFS}, false);
        if (wxWindow* group = GetDlgItem(IDC_OPTIONS_GROUP)) {
            wxSize size = group->GetSize();
            group->SetSize(size.x, size.y - size.y / 3);
        }
    }
    if (m_distribution == nullptr && m_target_unix) {
        ShowItems(this,
                  {IDC_PERMISSION_NOTE_LABEL, IDC_PERMISSION_NOTE, IDC_OPTIONS_GROUP,
                   IDC_PRESERVE_NTFS, IDC_SHARES_GROUP, IDC_ADS_TEXT, IDC_ADS_CHECK,
                   IDC_DISK_SHARES, IDC_SPECIAL_SHARES, IDC_ROOT_GROUP, IDC_PRESERVE_ROOT},
                  false);
        // The group's top comes to 10 dialog units below the page's top.
        const int top = GetControlSpec(IDC_SET_UNIX_GROUP)->rect.y;
        // The block's top is 125 in the template, so everything in it rises 125 - 10 = 115 dialog
        // units: the box lands at 10 and the directory row goes from 137 to 22. Moving the whole
        // list by one distance keeps the spacing inside the box. The distance is converted because
        // the windows are placed in pixels.
        MoveWindows(0, -DialogUnitsToPixelsY(this, top - 10), std::vector<int>(kSetUnixIds), this);
    } else if (m_distribution == nullptr) {
        ShowItems(this, kSetUnixIds, false);
    }
}

// Turns the current values and the owner's flags into enabled or greyed controls. It works from
// m_values and not from the boxes, so a caller reacting to a click must run UpdateData(TRUE)
// first.
void CPermissionProp::UpdateControlStates() {
    WindowsPermissionFacts facts;
    facts.viewOnly = m_view_only;
    facts.targetUnix = m_target_unix;
    facts.jobDocument = m_distribution == nullptr;
    facts.adsVersion = IsAdsDetectionVersion(GetCommunication());
    const WindowsPermissionEnabling enabling = WindowsPermissionEnablingFor(m_values, facts);
    // Greys the whole page and leaves. Nothing below switches the page as a whole back on, which
    // suits a state that is settled when the page opens.
    if (!enabling.all) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    EnableItems(this, {IDC_DIR_PERMISSION, IDC_DIR_ON_CREATION}, enabling.dirPermission);
    EnableItems(this, {IDC_FILES_PERMISSION}, enabling.filesPermission);
    EnableItems(this, {IDC_ROOT_PERMISSION}, enabling.rootPermission);
    if (facts.adsVersion) {
        SetItemsWritable(this, {IDC_ADS_TEXT}, enabling.adsTextWritable);
    } else {
        // An older controller knows one name for them.
        m_values.adsText = m_values.ads ? CString(kOldAdsName) : CString();
        // The text follows the box: ticked gives kOldAdsName, unticked gives an empty string, and
        // anything held before is replaced. The value is stored in m_values as well as shown, so a
        // later save collects the same text. ChangeValue, unlike SetValue, sends no text event.
        if (auto* text = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_ADS_TEXT)))
            text->ChangeValue(m_values.adsText);
        SetItemsWritable(this, {IDC_ADS_TEXT}, false);
    }
    // On a distribution sheet these boxes keep the state they already have; the job-only results
    // of the enabling rules are not applied there.
    if (facts.jobDocument) {
        EnableItems(this,
                    {IDC_DISK_SHARES, IDC_SPECIAL_SHARES, IDC_PRESERVE_NTFS, IDC_PRESERVE_ROOT},
                    enabling.windowsBoxes);
        EnableItems(this,
                    {IDC_SET_DIR_PERMISSION, IDC_SET_FILES_PERMISSION, IDC_SET_ROOT_PERMISSION},
                    enabling.setBoxes);
    }
}

// Setting the root directory's permissions and preserving them exclude each other, and the box
// just ticked wins. With "set root" on, ticking "preserve" leaves copyRootSecurity at 1 and turns
// setRootPermission to 0. Unticking either one does not tick the other, so both may be off.
void CPermissionProp::OnClick(int id) {
    UpdateData(TRUE);
    if (id == IDC_SET_ROOT_PERMISSION && m_values.set.setRootPermission) {
        m_values.set.copyRootSecurity = 0;
        // The value and the box are changed together because this handler does not end with
        // UpdateData(FALSE). If the box kept its tick, the next UpdateData(TRUE) would bring the
        // old choice back.
        SetChecked(this, IDC_PRESERVE_ROOT, false);
    } else if (id == IDC_PRESERVE_ROOT && m_values.set.copyRootSecurity) {
        m_values.set.setRootPermission = 0;
        SetChecked(this, IDC_SET_ROOT_PERMISSION, false);
    }
    // Comes after the exclusion is settled, so that the root permission field is enabled or greyed
    // by the final choice.
    UpdateControlStates();
}

// The page's own fields are exchanged before the shared ones, whose validation can fail.
void CPermissionProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_PRESERVE_NTFS, m_values.aclDetect);
    DDX_Check(&dx, IDC_ADS_CHECK, m_values.ads);
    DDX_Text(&dx, IDC_ADS_TEXT, m_values.adsText);
    DDX_Check(&dx, IDC_DISK_SHARES, m_values.diskShares);
    DDX_Check(&dx, IDC_SPECIAL_SHARES, m_values.specialShares);
    ExchangeSetPermissions(dx, m_values.set);
}

void CPermissionProp::OnOK() {
    FunctionTrace trace("CPermissionProp::OnOK()");
    // A page that was never opened has no controls to collect, and a view-only page must leave the
    // job as it is; both leave without writing.
    if (!IsInitialised() || m_view_only) return;
    if (!UpdateData(TRUE)) return;
    conf_handle* handle = Handle();
    if (handle == nullptr) return;
    const WindowsPermissionWrite written =
        WriteWindowsPermissions(handle, IsAdsDetectionVersion(GetCommunication()), m_values);
    // The two results are handled separately. A failure with the names is reported and the method
    // carries on, while a failure with the keys below ends it before the base class's OnOK. If
    // both fail, both messages appear.
    if (!written.namesWritten) {
        new_dbg_str(kConsoleTraceMask,
                    "CPermissionProp:: Error conf_set_(string/int/bool)_field_by_const %s\n",
                    err_get_error_msg());
        CheckError(this, "Error in setting distribution job properties \n", kWindowsCaption, TRUE,
                   MB_OK | MB_ICONERROR, FALSE);
    }
    if (!written.keysWritten) {
        new_dbg_str(kConsoleTraceMask,
                    "CPermissionProp:: Error conf_set_(string/int/bool)_field_by_const %s\n",
                    err_get_error_msg());
        // Half the permission keys must not reach the submitted job.
        ReportPageFailure(this, "Error in setting distribution job properties\n", kWindowsCaption);
        return;
    }
    CJobPage::OnOK();
}

// ---- Unix-to-Unix jobs ----

CPermissionUxProp::CPermissionUxProp() : CPermissionPageBase(kUnixTemplate) {
    // The SUID, SGID, UID, GID and "on creation" boxes are not bound, since ticking them changes
    // no other control. Their values are collected by the next UpdateData(TRUE).
    for (int id : {IDC_PRESERVE_UNIX_PERMISSION, IDC_SET_DIR_PERMISSION, IDC_SET_FILES_PERMISSION,
                   IDC_SET_ROOT_PERMISSION, IDC_PRESERVE_ROOT, IDC_PRESERVE_ATTRIBUTES,
                   IDC_PRESERVE_OWNERSHIP}) {
        Bind(
            wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { OnClick(id); }, id);
    }
}

BOOL CPermissionUxProp::OnInitDialog() {
    FunctionTrace trace("CPermissionUxProp::OnInitDialog()");
    CJobPage::OnInitDialog();
    conf_handle* handle = Handle();
    if (handle == nullptr) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_RET", "handle != nullptr", kUnixCaption);
        return FALSE;
    }
    TakeOwnerFlags();
    // Edges share the center's platform, so a distribution sheet always counts as the same
    // platform; a job takes the answer from its document. It must be set before
    // UpdateControlStates, which passes it to the enabling rules.
    m_same_platform = m_distribution != nullptr ? TRUE : m_document->m_same_platform;
    if (!ReadUnixPermissions(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask, "CPermissionUxProp:: %s\n", err_get_error_msg());
        ReportPageFailure(this, GuiFormat(5), kUnixCaption);
        return FALSE;
    }
    ApplyLayout();
    UpdateControlStates();
    UpdateData(FALSE);
    return TRUE;
}

void CPermissionUxProp::ApplyLayout() {
    // Does not apply to distribution sheets, for which TakeOwnerFlags always reports a Unix
    // target.
    if (!m_target_unix) {
        ShowItems(
            this,
            {IDC_SET_DIR_PERMISSION, IDC_SET_FILES_PERMISSION, IDC_SET_ROOT_PERMISSION,
             IDC_DIR_PERMISSION, IDC_DIR_ON_CREATION, IDC_FILES_PERMISSION, IDC_ROOT_PERMISSION},
            false);
    }
    if (!IsEdgeMode()) return;
    int rootGap = 0, rowGap = 0, unused = 0;
    // Both distances are measured before anything moves, because the moves below shift the very
    // rows they are measured from.
    GetDlgItemsGap(this, IDC_SET_FILES_PERMISSION, IDC_SET_ROOT_PERMISSION, &rootGap, &unused);
    GetDlgItemsGap(this, IDC_PRESERVE_UNIX_PERMISSION, IDC_SET_DIR_PERMISSION, &rowGap, &unused);
    // Edge mode keeps the directory, file and root settings and gathers them in the first group
    // box, which stays as their frame. The "preserve root" box outlives its own group for that
    // reason.
    ShowItems(this,
              {IDC_PRESERVE_UNIX_PERMISSION, IDC_SUID, IDC_SGID, IDC_OWNERSHIP_GROUP,
               IDC_PRESERVE_OWNERSHIP, IDC_UID, IDC_GID, IDC_ATTRIBUTES_GROUP,
               IDC_PRESERVE_ATTRIBUTES, IDC_ATTRIBUTES_LABEL, IDC_ATTRIBUTE_NAMES, IDC_ROOT_GROUP},
              false);
    // Taken from top to top, the root row rises 162 - 51 = 111 units and lands at 51, where the
    // file row stood. The "preserve root" box moves by the same amount and stays below it.
    MoveWindows(0, -std::abs(rootGap),
                {IDC_PRESERVE_ROOT, IDC_SET_ROOT_PERMISSION, IDC_ROOT_PERMISSION}, this);
    // The directory and file rows rise 35 - 19 = 16 units: the directory row takes the place of
    // the hidden "preserve" row at 19, and the file row goes from 51 to 35, which frees 51 for the
    // root row.
    MoveWindows(0, -std::abs(rowGap),
                {IDC_SET_DIR_PERMISSION, IDC_DIR_PERMISSION, IDC_DIR_ON_CREATION,
                 IDC_SET_FILES_PERMISSION, IDC_FILES_PERMISSION},
                this);
}

// Like its Windows counterpart it judges by m_values, so OnClick calls it after both the
// collecting and the corrections.
void CPermissionUxProp::UpdateControlStates() {
    UnixPermissionFacts facts;
    facts.viewOnly = m_view_only;
    facts.targetUnix = m_target_unix;
    facts.samePlatform = m_same_platform;
    const UnixPermissionEnabling enabling = UnixPermissionEnablingFor(m_values, facts);
    if (!enabling.all) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    EnableItems(this,
                {IDC_PRESERVE_UNIX_PERMISSION, IDC_PRESERVE_OWNERSHIP, IDC_PRESERVE_ATTRIBUTES,
                 IDC_PRESERVE_ROOT},
                enabling.preserveBoxes);
    EnableItems(this, {IDC_SUID, IDC_SGID}, enabling.setIds);
    EnableItems(this, {IDC_UID, IDC_GID}, enabling.ownerIds);
    EnableItems(this, {IDC_ATTRIBUTE_NAMES}, enabling.names);
    EnableItems(this, {IDC_DIR_PERMISSION, IDC_DIR_ON_CREATION}, enabling.dirPermission);
    EnableItems(this, {IDC_FILES_PERMISSION}, enabling.filesPermission);
    EnableItems(this, {IDC_ROOT_PERMISSION}, enabling.rootPermission);
}

// Corrections are made in m_values alone, and the closing UpdateData(FALSE) carries them to the
// boxes. Without that call a box switched off here would still look ticked and would be read back
// as ticked on the next click.
void CPermissionUxProp::OnClick(int id) {
    UpdateData(TRUE);
    SetPermissionValues& set = m_values.set;
    switch (id) {
        case IDC_PRESERVE_UNIX_PERMISSION:
            // Preserving the source's permissions excludes setting them. With both "set" boxes on,
            // ticking "preserve" clears the two; ticking the file box afterwards clears "preserve"
            // and leaves the directory box off.
            if (m_values.preservePermission) set.setDirPermission = set.setFilesPermission = 0;
            break;
        case IDC_SET_DIR_PERMISSION:
        case IDC_SET_FILES_PERMISSION:
            // One branch serves two boxes, so the box that was clicked is asked directly by its
            // id. Unticking it does not bring "preserve" back.
            if (Checked(this, id)) m_values.preservePermission = 0;
            break;
        case IDC_SET_ROOT_PERMISSION:
            if (set.setRootPermission) set.copyRootSecurity = 0;
            break;
        case IDC_PRESERVE_ROOT:
            if (set.copyRootSecurity) set.setRootPermission = 0;
            break;
        case IDC_PRESERVE_ATTRIBUTES:
            // Dropping the names with the tick means that ticking the box again starts from an
            // empty list, which OnKillActive will not accept.
            if (!m_values.extendedAttributes) m_values.attributeNames.clear();
            break;
        // The ownership box changes no other value, but it still needs the refresh below, which
        // enables or greys UID and GID.
        default:
            break;
    }
    UpdateControlStates();
    UpdateData(FALSE);
}

void CPermissionUxProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_PRESERVE_UNIX_PERMISSION, m_values.preservePermission);
    DDX_Check(&dx, IDC_SUID, m_values.suid);
    DDX_Check(&dx, IDC_SGID, m_values.sgid);
    DDX_Check(&dx, IDC_PRESERVE_OWNERSHIP, m_values.preserveOwnership);
    DDX_Check(&dx, IDC_UID, m_values.uid);
    DDX_Check(&dx, IDC_GID, m_values.gid);
    DDX_Check(&dx, IDC_PRESERVE_ATTRIBUTES, m_values.extendedAttributes);
    DDX_Text(&dx, IDC_ATTRIBUTE_NAMES, m_values.attributeNames);
    ExchangeSetPermissions(dx, m_values.set);
}

// A ticked box keeps the attributes it names: without a name it would keep
// none while saying it keeps them. Checked on leaving, not on each click.
BOOL CPermissionUxProp::OnKillActive() {
    // A value that fails validation keeps the user on the page before the names are looked at, and
    // the check below then works on fresh values.
    if (!UpdateData(TRUE)) return FALSE;
    wxWindow* box = GetDlgItem(IDC_PRESERVE_ATTRIBUTES);
    // A box that is hidden, as in edge mode, or greyed, as on a view-only page, does not hold the
    // user here: the missing name could not be typed in.
    if (box == nullptr || !box->IsShown() || !box->IsEnabled() || !AttributeNamesMissing(m_values))
        return TRUE;
    DisplayString(this, kAttributeNamesMissing, kUnixCaption, MB_OK | MB_ICONEXCLAMATION);
    FocusEdit(this, IDC_ATTRIBUTE_NAMES);
    return FALSE;
}

void CPermissionUxProp::OnOK() {
    FunctionTrace trace("CPermissionUxProp::OnOK()");
    if (!IsInitialised() || m_view_only) return;
    if (!UpdateData(TRUE)) return;
    // Has to stand between UpdateData, which refills the id flags from the boxes, and the write,
    // so that the flags it clears are stored as cleared.
    ClearUnpreservedIds(m_values);
    conf_handle* handle = Handle();
    if (handle == nullptr) return;
    FunctionTrace write("SetPermissionProperties");
    if (!WriteUnixPermissions(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask, "CPermissionUxProp:: %s\n", err_get_error_msg());
        // Returning here skips CJobPage::OnOK, so the page is not completed after a failed write.
        ReportPageFailure(this, GuiFormat(19, "job"), kUnixCaption);
        return;
    }
    CJobPage::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
// Holds the addresses of the two templates. They are constexpr objects with static lifetime, so
// they are ready before this object is constructed at program start and stay valid as long as it
// exists.
const ui::CataloguedTemplates g_catalogued_templates{&kWindowsTemplate, &kUnixTemplate};
}  // namespace
