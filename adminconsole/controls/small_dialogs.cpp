#include "controls/small_dialogs.h"

#include <wx/button.h>
#include <wx/combobox.h>

#include <algorithm>
#include <vector>

#include "core/shell/text_helpers.h"
#include "joblists/shared_dialogs.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/help.h"
#include "ui/data_exchange.h"

#define GUI_ASSERT_CAPTION "New"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kNewEdgeControls[] = {
    {IDC_NEW_EDGE_PROMPT, ControlKind::Edit, "", true, 4, {7, 7, 186, 12}, ui::kControlReadOnly},
    {IDC_NEW_EDGE_NAME, ControlKind::Edit, "", true, 0, {7, 21, 186, 14}},
    {IDC_NEW_EDGE_RECURSIVE, ControlKind::CheckBox, "&Recursive", true, 1, {7, 40, 80, 10}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 2, {89, 56, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 3, {143, 56, 50, 14}},
};
constexpr ui::DialogTemplate kNewEdgeTemplate{IDD_NEW_EDGE, "New Edge", 200, 77, kNewEdgeControls};

constexpr ui::ControlSpec kMoveControls[] = {
    {-1, ControlKind::GroupBox, "", true, 0, {7, 4, 126, 46}},
    {IDC_MOVE_BEFORE, ControlKind::AutoRadioButton, "&Before Rule", true, 1, {14, 14, 60, 10}},
    {IDC_MOVE_AFTER, ControlKind::AutoRadioButton, "&After Rule", false, 2, {14, 30, 60, 10}},
    {IDC_MOVE_POSITION, ControlKind::ComboBox, "", true, 3, {80, 20, 46, 80}},
    {IDOK, ControlKind::DefPushButton, "OK", true, 4, {140, 7, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Cancel", true, 5, {140, 25, 50, 14}},
};
constexpr ui::DialogTemplate kMoveTemplate{IDD_MOVE_RULE, "Move Rule", 197, 57, kMoveControls};

constexpr ui::ControlSpec kRecoveryControls[] = {
    {-1, ControlKind::GroupBox, "", true, 0, {7, 4, 160, 64}},
    {IDC_RECOVERY_BASE_LABEL, ControlKind::Static, "&Base Interval:", true, 1, {14, 16, 56, 8}},
    {IDC_RECOVERY_BASE_INTERVAL, ControlKind::NumberEdit, "", true, 2, {72, 14, 50, 12}},
    {-1, ControlKind::Static, "Seconds", true, 3, {126, 16, 36, 8}},
    {IDC_RECOVERY_MAX_LABEL, ControlKind::Static, "&Max Interval:", true, 4, {14, 32, 56, 8}},
    {IDC_RECOVERY_MAX_INTERVAL, ControlKind::NumberEdit, "", true, 5, {72, 30, 50, 12}},
    {-1, ControlKind::Static, "Seconds", true, 6, {126, 32, 36, 8}},
    {IDC_RECOVERY_RETRY_LABEL, ControlKind::Static, "&Retry Factor:", true, 7, {14, 48, 56, 8}},
    {IDC_RECOVERY_RETRY_FACTOR, ControlKind::NumberEdit, "", true, 8, {72, 46, 50, 12}},
    {-1, ControlKind::Static, "%", true, 9, {126, 48, 36, 8}},
    {IDOK, ControlKind::DefPushButton, "OK", true, 10, {174, 7, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Cancel", true, 11, {174, 25, 50, 14}},
    {IDC_RECOVERY_HELP, ControlKind::PushButton, "&Help", true, 12, {174, 43, 50, 14}},
};
constexpr ui::DialogTemplate kRecoveryTemplate{IDD_RECOVERY_OPTIONS, "Recovery Options", 231, 75,
                                               kRecoveryControls};

const bool g_registered = RegisterSharedDialog(kNewEdgeTemplate) &&
                          RegisterSharedDialog(kMoveTemplate) &&
                          RegisterSharedDialog(kRecoveryTemplate);

constexpr const char* kRecoveryCaption = "More Recovery Options";

CString RenamePrompt(const CString& oldName) {
    return "Rename \"" + oldName + "\" To:";
}

}  // namespace

// ---- CNewEdgeDlg -----------------------------------------------------------

wxBEGIN_EVENT_TABLE(CNewEdgeDlg, ui::Dialog) EVT_TEXT(IDC_NEW_EDGE_NAME, CNewEdgeDlg::OnChangeName)
    wxEND_EVENT_TABLE()

        CNewEdgeDlg::CNewEdgeDlg(wxWindow* parent)
    : ui::Dialog(IDD_NEW_EDGE, parent) {
    (void)g_registered;
}

void CNewEdgeDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_NEW_EDGE_NAME, m_strName);
    DDX_Check(&dx, IDC_NEW_EDGE_RECURSIVE, m_bRecursive);
    DDX_Text(&dx, IDC_NEW_EDGE_PROMPT, m_strPrompt);
    // File specifications keep their wildcards; every other name becomes a
    // file name somewhere.
    if (m_nMode != 1 && m_nMode != 2) DDV_WindowsFileName(&dx, IDC_NEW_EDGE_NAME, m_strName);
}

bool CNewEdgeDlg::ApplyMode() {
    bool recursive = false;
    switch (m_nMode) {
        case 1:
            m_strCaption = "New Exclude File Specification";
            m_strPrompt = "File Specification: (i.e. : *.cf)";
            recursive = true;
            break;
        case 2:
            m_strCaption = "Rename Exclude File Specification";
            m_strPrompt = RenamePrompt(m_strOldName);
            recursive = true;
            break;
        case 3:
            m_strCaption = "New Edge";
            m_strPrompt = "Name: (IP address or machine name)";
            break;
        case 4:
            m_strCaption = "Rename Edge";
            m_strPrompt = RenamePrompt(m_strOldName);
            break;
        case 5:
            m_strCaption = "New Pre Distribution Download";
            m_strPrompt = "Pre Distribution Download Name:";
            break;
        case 6:
            m_strCaption = "Rename Pre Distribution Download";
            m_strPrompt = RenamePrompt(m_strOldName);
            break;
        case 7:
            m_strCaption = CString::Format("Copy Template %s", m_strOldName);
            m_strPrompt = "Template Name:";
            break;
        case 8:
            m_strCaption = CString::Format("Rename Template %s", m_strOldName);
            m_strPrompt = RenamePrompt(m_strOldName);
            break;
        default:
            return false;
    }
    SetTitle(m_strCaption);
    GetDlgItem(IDC_NEW_EDGE_RECURSIVE)->Show(recursive);
    return true;
}

BOOL CNewEdgeDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    GetDlgItem(IDC_NEW_EDGE_RECURSIVE)->Hide();
    if (!ApplyMode()) {
        GUI_ASSERT(m_nMode >= 1 && m_nMode <= 8);
        return FALSE;
    }
    GetDlgItem(IDOK)->Disable();
    UpdateData(FALSE);
    initialised_ = true;
    return TRUE;
}

void CNewEdgeDlg::OnChangeName(wxCommandEvent& /*event*/) {
    if (!initialised_) return;
    UpdateData(TRUE);
    CString name = m_strName;
    TrimSpaces(name);
    GetDlgItem(IDOK)->Enable(!name.empty());
}

// ---- CMoveDlg --------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CMoveDlg, ui::Dialog)
    EVT_COMBOBOX(IDC_MOVE_POSITION, CMoveDlg::OnPositionChange)
        EVT_TEXT(IDC_MOVE_POSITION, CMoveDlg::OnPositionChange) wxEND_EVENT_TABLE()

            CMoveDlg::CMoveDlg(wxWindow* parent)
    : ui::Dialog(IDD_MOVE_RULE, parent) {
    (void)g_registered;
}

void CMoveDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_MOVE_BEFORE, m_nBeforeAfter);
    DDX_Text(&dx, IDC_MOVE_POSITION, m_strPosition);
    DDV_PositionNumber(&dx, IDC_MOVE_POSITION, m_strPosition, m_nCount);
}

BOOL CMoveDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    auto* positions = static_cast<wxComboBox*>(GetDlgItem(IDC_MOVE_POSITION));
    positions->Clear();
    // The list is sorted as text, as the rules' list shows numbers: "10"
    // follows "1".
    std::vector<CString> items;
    for (int position = 1; position <= m_nCount; ++position) {
        items.push_back(CString::Format("%d", position));
    }
    std::sort(items.begin(), items.end());
    for (const CString& item : items) positions->Append(item);
    if (!items.empty()) positions->SetSelection(0);
    initialised_ = true;
    return TRUE;
}

void CMoveDlg::OnPositionChange(wxCommandEvent& /*event*/) {
    if (initialised_) UpdateData(TRUE);
}

void CMoveDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    // While typing an empty box is allowed, but the caller renumbers the
    // rules from the position it gets back: no number, no move.
    CString position = m_strPosition;
    TrimSpaces(position);
    if (position.empty()) {
        DisplayString(this, "Field must be a number.", "Move Dialog", MB_OK | MB_ICONEXCLAMATION);
        GetDlgItem(IDC_MOVE_POSITION)->SetFocus();
        return;
    }
    ui::Dialog::OnOK();
}

// ---- CRecoveryOptionsDlg ---------------------------------------------------

wxBEGIN_EVENT_TABLE(CRecoveryOptionsDlg, ui::Dialog)
    EVT_BUTTON(IDC_RECOVERY_HELP, CRecoveryOptionsDlg::OnHelpButton)
        EVT_CHAR_HOOK(CRecoveryOptionsDlg::OnHelpKey) wxEND_EVENT_TABLE()

            CRecoveryOptionsDlg::CRecoveryOptionsDlg(wxWindow* parent)
    : ui::Dialog(IDD_RECOVERY_OPTIONS, parent) {
    (void)g_registered;
}

void CRecoveryOptionsDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_TextInt(&dx, IDC_RECOVERY_RETRY_FACTOR, m_nRetryFactor);
    DDV_MaxCharsInt(&dx, m_nRetryFactor, kRetryFactorDigits);
    DDV_MinMaxIntField(&dx, m_nRetryFactor, 0, kRetryFactorMaximum, kRecoveryCaption,
                       IDC_RECOVERY_RETRY_LABEL);
    DDX_TextInt(&dx, IDC_RECOVERY_BASE_INTERVAL, m_nBaseInterval);
    DDV_MaxCharsInt(&dx, m_nBaseInterval, 5);
    DDV_MinMaxIntField(&dx, m_nBaseInterval, 0, 36000, kRecoveryCaption, IDC_RECOVERY_BASE_LABEL);
    DDX_TextInt(&dx, IDC_RECOVERY_MAX_INTERVAL, m_nMaxInterval);
    DDV_MaxCharsInt(&dx, m_nMaxInterval, 6);
    DDV_MinMaxIntField(&dx, m_nMaxInterval, 0, 360000, kRecoveryCaption, IDC_RECOVERY_MAX_LABEL);
}

BOOL CRecoveryOptionsDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (m_bViewOnly) {
        GetDlgItem(IDOK)->Hide();
        if (auto* cancel = dynamic_cast<wxButton*>(GetDlgItem(IDCANCEL))) cancel->SetDefault();
        const std::vector<int> kept{IDCANCEL, IDC_RECOVERY_HELP};
        EnableWindowChildren(this, FALSE, &kept);
    }
    return TRUE;
}

void CRecoveryOptionsDlg::OnOK() {
    if (m_bViewOnly) {
        OnCancel();
        return;
    }
    ui::Dialog::OnOK();
}

void CRecoveryOptionsDlg::OnHelpButton(wxCommandEvent& /*event*/) {
    ShowHelpTopic(kRecoveryOptionsHelpTopic, this);
}

void CRecoveryOptionsDlg::OnHelpKey(wxKeyEvent& event) {
    // F1 is the help key; every other key goes on to the dialog's own keys.
    if (event.GetKeyCode() != WXK_F1 || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    ShowHelpTopic(kRecoveryOptionsHelpTopic, this);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kNewEdgeTemplate, &kMoveTemplate, &kRecoveryTemplate};
}  // namespace
