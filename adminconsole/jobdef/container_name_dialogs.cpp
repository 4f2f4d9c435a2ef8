#include "jobdef/container_name_dialogs.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/shell/function_trace.h"
#include "jobdef/container_flows.h"
#include "jobdef/container_resources.h"
#include "jobdef/job_page_support.h"
#include "jobdef/job_session_calls.h"
#include "nodelink.h"
#include "shell/ddx.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

namespace {

BOOL NameFieldFilled(const ui::TemplateHost& host) {
    auto* edit = dynamic_cast<wxTextCtrl*>(host.GetDlgItem(IDC_CONTAINER_NAME));
    return edit != nullptr && !edit->GetValue().empty();
}

void FocusName(const ui::TemplateHost& host) {
    if (wxWindow* edit = host.GetDlgItem(IDC_CONTAINER_NAME)) edit->SetFocus();
}

}  // namespace

BOOL IsCenterConnected() {
    return JobCalls().centerConnected();
}

BOOL IsWindowsCenter() {
    nodelink_session* session = CenterSession();
    return session != nullptr && nodelink_is_controller_windows(session) ? TRUE : FALSE;
}

CContainerNew::CContainerNew(wxWindow* parent) : ui::Dialog(IDD_CONTAINER_NEW, parent) {
    RegisterContainerResources();
}

BOOL CContainerNew::OnInitDialog() {
    Bind(wxEVT_TEXT, &CContainerNew::OnChangeName, this, IDC_CONTAINER_NAME);
    Bind(wxEVT_UPDATE_UI, &CContainerNew::OnUpdateOk, this, IDOK);
    BOOL result = ui::Dialog::OnInitDialog();
    m_initialised = true;
    return result;
}

void CContainerNew::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_CONTAINER_NAME, m_container_name);
    DDV_WindowsFileName(&dx, IDC_CONTAINER_NAME, m_container_name);
    DDX_Text(&dx, IDC_CONTAINER_NEW_DESCRIPTION, m_container_description);
}

void CContainerNew::OnChangeName(wxCommandEvent& /*event*/) {
    if (m_initialised) UpdateData(TRUE);
}

void CContainerNew::OnUpdateOk(wxUpdateUIEvent& event) {
    event.Enable(NameFieldFilled(*this));
}

void CContainerNew::OnOK() {
    FunctionTrace trace("CContainerNew::OnOK");
    if (IsWindowsCenter()) {
        auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_CONTAINER_NAME));
        CString typed = edit != nullptr ? edit->GetValue() : CString();
        if (!ValidateWindowsFileName(typed, "container", "Utilities", TRUE)) {
            m_container_name.clear();
            if (edit != nullptr) edit->ChangeValue(m_container_name);
            FocusName(*this);
            return;
        }
    }
    if (!UpdateData(TRUE)) return;
    // Names become folder names: "." and ".." are refused here, where the
    // whole name has been typed.
    if (!CheckContainerName(this, m_container_name)) {
        FocusName(*this);
        return;
    }
    EndDialog(IDOK);
}

CContainerDouble::CContainerDouble(wxWindow* parent) : ui::Dialog(IDD_CONTAINER_DOUBLE, parent) {
    RegisterContainerResources();
}

BOOL CContainerDouble::OnInitDialog() {
    Bind(wxEVT_TEXT, &CContainerDouble::OnChangeName, this, IDC_CONTAINER_NAME);
    Bind(wxEVT_RADIOBUTTON, &CContainerDouble::OnLocation, this, IDC_DOUBLE_LOCAL);
    Bind(wxEVT_RADIOBUTTON, &CContainerDouble::OnLocation, this, IDC_DOUBLE_CENTER);
    Bind(wxEVT_UPDATE_UI, &CContainerDouble::OnUpdateOk, this, IDOK);
    SetTitle((m_mode == kContainerCopyMode ? "Copy Container " : "Rename Container ") +
             m_source_name);
    if (!IsCenterConnected()) {
        m_location = 0;
        if (wxWindow* center = GetDlgItem(IDC_DOUBLE_CENTER)) center->Disable();
    }
    // "Cen&ter": the mnemonic lies inside the edition's word.
    if (wxWindow* center = GetDlgItem(IDC_DOUBLE_CENTER))
        center->SetLabel(EditionLabelKeepingMnemonic(center->GetLabel()));
    BOOL result = ui::Dialog::OnInitDialog();
    EnableScope();
    m_initialised = true;
    return result;
}

void CContainerDouble::DoDataExchange(ui::DataExchange& dx) {
    // The place first: a click on a radio reads it even while the name is
    // refused.
    DDX_Radio(&dx, IDC_DOUBLE_LOCAL, m_location);
    DDX_Radio(&dx, IDC_DOUBLE_USER_SPECIFIC, m_scope);
    DDX_Text(&dx, IDC_CONTAINER_NAME, m_new_name);
    DDV_WindowsFileName(&dx, IDC_CONTAINER_NAME, m_new_name);
}

void CContainerDouble::EnableScope() {
    bool center = m_location == 1;
    for (int id : {IDC_DOUBLE_USER_SPECIFIC, IDC_DOUBLE_COMMON}) {
        if (wxWindow* radio = GetDlgItem(id)) radio->Enable(center);
    }
}

void CContainerDouble::OnChangeName(wxCommandEvent& /*event*/) {
    if (m_initialised) UpdateData(TRUE);
}

void CContainerDouble::OnLocation(wxCommandEvent& /*event*/) {
    UpdateData(TRUE);
    EnableScope();
}

void CContainerDouble::OnUpdateOk(wxUpdateUIEvent& event) {
    event.Enable(NameFieldFilled(*this));
}

void CContainerDouble::OnOK() {
    FunctionTrace trace("CContainerDouble::OnOK");
    if (!UpdateData(TRUE)) return;
    if (!CheckContainerName(this, m_new_name)) {
        FocusName(*this);
        return;
    }
    EndDialog(IDOK);
}
