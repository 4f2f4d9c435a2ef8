// Runs two pages of a job's property sheet: one for communication time-outs and alternate ports,
// the other for the commands run before and after replication and their time-outs. Each page is
// laid out from a constant control table and keeps its settings in m_values. On opening, the keys
// of a configuration handle are read into m_values and UpdateData(FALSE) carries them to the
// controls through DoDataExchange; on OK, UpdateData(TRUE) carries them back and they are written
// to the handle. A failed read or write is reported and ends in a cancel request to the sheet.
#define GUI_ASSERT_CAPTION "Advanced Tab"

#include "jobdef/advanced_prop.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "shell/window_text.h"

namespace {

using ui::ControlKind;

constexpr const char* kAdvancedCaption = "Advanced Tab";
constexpr const char* kExecutionCaption = "Execution Tab";
// One below the largest 32-bit signed number, so an accepted time-out fits the int fields of
// m_values and the bound itself fits a 32-bit long.
constexpr long kLargestSeconds = 2147483646;

// One time-out row of a group: its label, edit and unit.
#define VX_TIMEOUT_ROW(labelId, label, editId, x, y, order)                             \
    {labelId, ControlKind::Static, label, false, order, {x + 7, y + 2, 46, 8}},         \
        {editId, ControlKind::NumberEdit, "", false, order + 1, {x + 55, y, 50, 12}}, { \
        -1, ControlKind::Static, "Seconds", false, order + 2, {                         \
            x + 108, y + 2, 40, 8                                                       \
        }                                                                               \
    }

// Each time-out row takes three order numbers, so rows step by 3 and a group of three rows by 10:
// the LAN box is 10 and its rows start at 11, 14 and 17. A row's x is its box's left edge and its
// y the top of the edit: x 7, y 19 puts the label at 14, 21, the edit at 62, 19 and the unit at
// 115, 21. The twelve mnemonic letters all differ, so a new label needs a letter not yet taken.
constexpr ui::ControlSpec kAdvancedControls[] = {
    {IDC_GENERAL_GROUP,
     ControlKind::GroupBox,
     "Internal Communication Timeouts",
     true,
     0,
     {7, 7, 164, 62}},
    VX_TIMEOUT_ROW(IDC_GENERAL_CONNECT_LABEL, "&Connect", IDC_GENERAL_CONNECT, 7, 19, 1),
    VX_TIMEOUT_ROW(IDC_GENERAL_RECV_LABEL, "&Receive", IDC_GENERAL_RECV, 7, 35, 4),
    VX_TIMEOUT_ROW(IDC_GENERAL_SEND_LABEL, "&Send", IDC_GENERAL_SEND, 7, 51, 7),
    {IDC_LAN_GROUP,
     ControlKind::GroupBox,
     "LAN Communication Timeouts",
     true,
     10,
     {177, 7, 164, 62}},
    VX_TIMEOUT_ROW(IDC_LAN_CONNECT_LABEL, "C&onnect", IDC_LAN_CONNECT, 177, 19, 11),
    VX_TIMEOUT_ROW(IDC_LAN_RECV_LABEL, "Rece&ive", IDC_LAN_RECV, 177, 35, 14),
    VX_TIMEOUT_ROW(IDC_LAN_SEND_LABEL, "S&end", IDC_LAN_SEND, 177, 51, 17),
    {IDC_WAN_GROUP,
     ControlKind::GroupBox,
     "WAN Communication Timeouts",
     true,
     20,
     {7, 75, 164, 62}},
    VX_TIMEOUT_ROW(IDC_WAN_CONNECT_LABEL, "Con&nect", IDC_WAN_CONNECT, 7, 87, 21),
    VX_TIMEOUT_ROW(IDC_WAN_RECV_LABEL, "Recei&ve", IDC_WAN_RECV, 7, 103, 24),
    VX_TIMEOUT_ROW(IDC_WAN_SEND_LABEL, "Sen&d", IDC_WAN_SEND, 7, 119, 27),
    {IDC_ALTERNATE_PORTS_GROUP,
     ControlKind::GroupBox,
     "Alternate Ports",
     true,
     30,
     {177, 75, 164, 80}},
    {IDC_USE_ALTERNATE_PORTS,
     ControlKind::CheckBox,
     "Use &Alternate Ports",
     false,
     31,
     {184, 88, 150, 10}},
    {IDC_INFO_PORT_LABEL,
     ControlKind::Static,
     "Internal and &LAN Communication Port:",
     false,
     32,
     {184, 104, 100, 18},
     ui::kControlMultiline},
    {IDC_INFO_PORT, ControlKind::NumberEdit, "", false, 33, {288, 105, 46, 12}},
    {IDC_DATA_PORT_LABEL,
     ControlKind::Static,
     "&WAN Communication Port:",
     false,
     34,
     {184, 130, 100, 8}},
    {IDC_DATA_PORT, ControlKind::NumberEdit, "", false, 35, {288, 128, 46, 12}},
};
#undef VX_TIMEOUT_ROW
// The right-hand boxes end at 177 + 164 = 341, which leaves the same margin of 7 in the width of
// 348 as on the left.
constexpr ui::DialogTemplate kAdvancedTemplate{IDD_ADVANCED_PROP, "Advanced", 348, 234,
                                               kAdvancedControls};

// One command row: the command's label and edit, its parameters' label
// and edit.
#define VX_COMMAND_ROW(commandLabel, commandId, parameterLabel, parameterId, y, order)      \
    {-1, ControlKind::Static, commandLabel, false, order, {14, y + 2, 84, 8}},              \
        {commandId, ControlKind::Edit, "", false, order + 1, {100, y, 128, 12}},            \
        {-1, ControlKind::Static, parameterLabel, false, order + 2, {232, y + 2, 44, 8}}, { \
        parameterId, ControlKind::Edit, "", false, order + 3, {                             \
            278, y, 56, 12                                                                  \
        }                                                                                   \
    }

// A command row takes four order numbers: the rows start at 1 and 5, the next box is 9, and its
// rows start at 10 and 14. Captions carry the id -1, as the page's code never addresses them; the
// two time-out check boxes need real ids because they are bound, exchanged and passed along as the
// labels of their edits.
constexpr ui::ControlSpec kExecutionControls[] = {
    {-1, ControlKind::GroupBox, "Pre-Replication Commands", true, 0, {7, 7, 334, 52}},
    VX_COMMAND_ROW("&Center Command:", IDC_PRE_LOCAL_COMMAND,
                   "&Parameters:", IDC_PRE_LOCAL_PARAMETER, 19, 1),
    VX_COMMAND_ROW("&Edge Command:", IDC_PRE_REMOTE_COMMAND,
                   "P&arameters:", IDC_PRE_REMOTE_PARAMETER, 37, 5),
    {-1, ControlKind::GroupBox, "Post-Replication Commands", true, 9, {7, 65, 334, 52}},
    VX_COMMAND_ROW("C&enter Command:", IDC_POST_LOCAL_COMMAND,
                   "Pa&rameters:", IDC_POST_LOCAL_PARAMETER, 77, 10),
    VX_COMMAND_ROW("E&dge Command:", IDC_POST_REMOTE_COMMAND,
                   "Para&meters:", IDC_POST_REMOTE_PARAMETER, 95, 14),
    {-1, ControlKind::GroupBox, "Commands Timeout", true, 18, {7, 123, 334, 48}},
    {IDC_PRE_TIMEOUT_CHECK,
     ControlKind::CheckBox,
     "&Pre Commands Timeout:",
     true,
     19,
     {14, 136, 110, 10}},
    {IDC_PRE_TIMEOUT, ControlKind::NumberEdit, "", false, 20, {128, 135, 56, 12}},
    {-1, ControlKind::Static, "Seconds", false, 21, {188, 137, 40, 8}},
    {IDC_POST_TIMEOUT_CHECK,
     ControlKind::CheckBox,
     "Po&st Commands Timeout:",
     true,
     22,
     {14, 153, 110, 10}},
    {IDC_POST_TIMEOUT, ControlKind::NumberEdit, "", false, 23, {128, 152, 56, 12}},
    {-1, ControlKind::Static, "Seconds", false, 24, {188, 154, 40, 8}},
};
#undef VX_COMMAND_ROW
constexpr ui::DialogTemplate kExecutionTemplate{IDD_EXECUTION_PROP, "Execution", 348, 234,
                                                kExecutionControls};

// Only 5 is told apart: it gives message 5, while any other guiError gives message 19 filled with
// "job". A new message number therefore needs its own branch here. Callers return at once
// afterwards without reaching the base OnOK.
void ReportFailure(wxWindow* page, int guiError, const char* caption, const char* trace) {
    new_dbg_str(kConsoleTraceMask, "%s %s\n", trace, err_get_error_msg());
    CheckError(page, guiError == 5 ? GuiFormat(5) : GuiFormat(19, "job"), caption, TRUE,
               MB_OK | MB_ICONERROR, FALSE);
    PostCancelToSheet(page);
}

}  // namespace

// ---- Advanced ----

CAdvancedProp::CAdvancedProp() : CJobPage(kAdvancedTemplate) {
    // Both ports start out equal. The remainder keeps the default below 65536: 65546, for
    // instance, would become 10.
    m_values.infoPort = m_values.dataPort = DefaultAlternatePort() % 65536;
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            // Fetches the new check state first, since the rule decides by m_values and not by the
            // control.
            UpdateData(TRUE);
            ApplyAlternatePortsRule();
        },
        IDC_USE_ALTERNATE_PORTS);
}

// Picks the handle to edit, the job document going before the distribution, and refreshes
// m_view_only from the same source. Callers must therefore call it before they test m_view_only.
// With neither source set it returns null and leaves the flag as it was.
conf_handle* CAdvancedProp::Handle() {
    if (m_document != nullptr) {
        m_view_only = m_document->m_view_only;
        return JobHandleOf(m_document);
    }
    if (m_distribution != nullptr) {
        m_view_only = m_distribution->IsViewOnly();
        return HandleOfObject(EdgeOrDefault(m_distribution));
    }
    return nullptr;
}

BOOL CAdvancedProp::OnInitDialog() {
    FunctionTrace trace("CAdvancedProp::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!ReadAdvancedKeys(handle, m_values)) {
        ReportFailure(this, 5, kAdvancedCaption, "CAdvancedProp::OnInitDialog - read failed");
        return FALSE;
    }
    UpdateData(FALSE);
    // A view-only page skips the ports rule, so its ports group stays visible, though disabled,
    // whatever the connected version.
    if (m_view_only) {
        EnableWindowChildren(this, FALSE);
    } else {
        ApplyAlternatePortsRule();
    }
    return TRUE;
}

// Where the connection's version knows alternate ports, the two port edits are writable only while
// the box is checked. Otherwise the option is switched off and its group hidden. m_values must be
// current on entry, because the second path writes all of it back to the controls.
void CAdvancedProp::ApplyAlternatePortsRule() {
    if (IsAlternatePortsVersion(GetCommunication())) {
        const bool writable = m_values.useAlternatePorts != 0;
        SetItemWritable(this, IDC_INFO_PORT, writable);
        SetItemWritable(this, IDC_DATA_PORT, writable);
        return;
    }
    m_values.useAlternatePorts = 0;
    // Clears the check box itself before it is hidden. Without this, UpdateData(TRUE) in OnOK
    // would read the old check back and the option would be written as on.
    UpdateData(FALSE);
    ShowDlgGroup(this, IDC_ALTERNATE_PORTS_GROUP, FALSE);
}

void CAdvancedProp::DoDataExchange(ui::DataExchange& dx) {
    // The reference lets one loop read and fill the fields of m_values in place. Connect, Receive
    // and Send each occur in three groups, so a row carries its group's id beside its label's; the
    // ports pass a label alone.
    struct Row {
        int id;
        int& value;
        int group;
        int label;
    };
    const Row rows[] = {
        {IDC_GENERAL_CONNECT, m_values.generalConnect, IDC_GENERAL_GROUP,
         IDC_GENERAL_CONNECT_LABEL},
        {IDC_GENERAL_RECV, m_values.generalRecv, IDC_GENERAL_GROUP, IDC_GENERAL_RECV_LABEL},
        {IDC_GENERAL_SEND, m_values.generalSend, IDC_GENERAL_GROUP, IDC_GENERAL_SEND_LABEL},
        {IDC_WAN_CONNECT, m_values.wanConnect, IDC_WAN_GROUP, IDC_WAN_CONNECT_LABEL},
        {IDC_WAN_SEND, m_values.wanSend, IDC_WAN_GROUP, IDC_WAN_SEND_LABEL},
        {IDC_WAN_RECV, m_values.wanRecv, IDC_WAN_GROUP, IDC_WAN_RECV_LABEL},
        {IDC_LAN_CONNECT, m_values.lanConnect, IDC_LAN_GROUP, IDC_LAN_CONNECT_LABEL},
        {IDC_LAN_RECV, m_values.lanRecv, IDC_LAN_GROUP, IDC_LAN_RECV_LABEL},
        {IDC_LAN_SEND, m_values.lanSend, IDC_LAN_GROUP, IDC_LAN_SEND_LABEL},
    };
    // Exchanged ahead of the numbers, so the check box handler gets the new state even if a number
    // further down is refused.
    DDX_Check(&dx, IDC_USE_ALTERNATE_PORTS, m_values.useAlternatePorts);
    for (const Row& row : rows) {
        ExchangeNumber(dx, row.id, row.value, 9, 0, kLargestSeconds, kAdvancedCaption, row.group,
                       row.label);
    }
    // Ports run from 1 to 65535, and both are exchanged whether or not the alternate ports are in
    // use.
    ExchangeNumber(dx, IDC_INFO_PORT, m_values.infoPort, 5, 1, 65535, kAdvancedCaption,
                   IDC_INFO_PORT_LABEL);
    ExchangeNumber(dx, IDC_DATA_PORT, m_values.dataPort, 5, 1, 65535, kAdvancedCaption,
                   IDC_DATA_PORT_LABEL);
}

void CAdvancedProp::OnOK() {
    FunctionTrace trace("CAdvancedProp::OnOK()");
    // Fetched before the view-only test because Handle() also sets m_view_only.
    conf_handle* handle = Handle();
    if (m_view_only) return;
    if (!UpdateData(TRUE)) return;
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WriteAdvancedKeys(handle, m_values)) {
        ReportFailure(this, 19, kAdvancedCaption, "CAdvancedProp::OnOK - write failed");
        return;
    }
    CPropertyPageLarge::OnOK();
}

// ---- Execution ----

CExecutionProp::CExecutionProp() : CJobPage(kExecutionTemplate) {
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            UpdateData(TRUE);
            UpdateEnabledState();
        },
        IDC_PRE_TIMEOUT_CHECK);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            UpdateData(TRUE);
            UpdateEnabledState();
        },
        IDC_POST_TIMEOUT_CHECK);
}

// Works on a job document alone, with no distribution to fall back on. m_view_only is set here
// once, and UpdateEnabledState and OnOK rely on it.
BOOL CExecutionProp::OnInitDialog() {
    FunctionTrace trace("CExecutionProp::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    conf_handle* handle = JobHandleOf(m_document);
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    m_view_only = m_document->m_view_only;
    if (!ReadExecutionKeys(handle, m_values)) {
        ReportFailure(this, 5, kExecutionCaption, "CExecutionProp::OnInitDialog - read failed");
        return FALSE;
    }
    UpdateData(FALSE);
    UpdateEnabledState();
    // Two passes are needed: "&Center Command:" holds the word whole, while in "C&enter Command:"
    // the mnemonic mark splits it.
    ReplaceWindowChildrenTextJ5ToQMT(this);
    // The post-replication rows' mnemonics lie inside the edition's words.
    ReplaceSplitEditionWords(this);
    return TRUE;
}

// Goes by m_values, so the check boxes must have been exchanged first. A view-only page is
// disabled whole and returns early, so that neither time-out edit is enabled again.
void CExecutionProp::UpdateEnabledState() {
    if (m_view_only) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    EnableItem(this, IDC_PRE_TIMEOUT, m_values.usePreTimeout != 0);
    EnableItem(this, IDC_POST_TIMEOUT, m_values.usePostTimeout != 0);
}

void CExecutionProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_PRE_LOCAL_COMMAND, m_values.preLocalCommand);
    DDX_Text(&dx, IDC_PRE_LOCAL_PARAMETER, m_values.preLocalParameter);
    DDX_Text(&dx, IDC_PRE_REMOTE_COMMAND, m_values.preRemoteCommand);
    DDX_Text(&dx, IDC_PRE_REMOTE_PARAMETER, m_values.preRemoteParameter);
    DDX_Text(&dx, IDC_POST_LOCAL_COMMAND, m_values.postLocalCommand);
    DDX_Text(&dx, IDC_POST_LOCAL_PARAMETER, m_values.postLocalParameter);
    DDX_Text(&dx, IDC_POST_REMOTE_COMMAND, m_values.postRemoteCommand);
    DDX_Text(&dx, IDC_POST_REMOTE_PARAMETER, m_values.postRemoteParameter);
    DDX_Check(&dx, IDC_PRE_TIMEOUT_CHECK, m_values.usePreTimeout);
    DDX_Check(&dx, IDC_POST_TIMEOUT_CHECK, m_values.usePostTimeout);
    // A negative time-out shows with its check clear; it is shown as 0.
    if (!dx.m_bSaveAndValidate) {
        // Done only on the way to the controls, and in m_values itself: a stored -1 becomes 0
        // before the exchange below, whose lowest value is 0.
        if (m_values.postTimeout < 0) m_values.postTimeout = 0;
        if (m_values.preTimeout < 0) m_values.preTimeout = 0;
    }
    ExchangeNumber(dx, IDC_POST_TIMEOUT, m_values.postTimeout, 9, 0, kLargestSeconds,
                   kExecutionCaption, IDC_POST_TIMEOUT_CHECK);
    ExchangeNumber(dx, IDC_PRE_TIMEOUT, m_values.preTimeout, 9, 0, kLargestSeconds,
                   kExecutionCaption, IDC_PRE_TIMEOUT_CHECK);
}

// A view-only page, or one whose input is refused, returns before anything is written and before
// the base OnOK.
void CExecutionProp::OnOK() {
    FunctionTrace trace("CExecutionProp::OnOK()");
    if (m_view_only) return;
    if (!UpdateData(TRUE)) return;
    conf_handle* handle = JobHandleOf(m_document);
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WriteExecutionKeys(handle, m_values)) {
        ReportFailure(this, 19, kExecutionCaption, "CExecutionProp::OnOK - write failed");
        return;
    }
    CPropertyPageLarge::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
// Nothing else here names this object; defining it is what hands over the templates' addresses,
// which stay valid as the templates are static. A new template in this file has to be added to the
// list.
const ui::CataloguedTemplates g_catalogued_templates{&kAdvancedTemplate, &kExecutionTemplate};
}  // namespace
