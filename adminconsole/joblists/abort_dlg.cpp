#include "joblists/abort_dlg.h"

#include <wx/stattext.h>

#include "joblists/shared_dialogs.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kAbortControls[] = {
    {IDC_ABORT_QUESTION, ControlKind::Static, "", true, 0, {7, 7, 236, 24}},
    {IDC_ABORT_REASON_LABEL, ControlKind::Static, "&Reason:", true, 1, {7, 36, 60, 8}},
    {IDC_ABORT_REASON, ControlKind::Edit, "", true, 2, {7, 46, 236, 14}},
    {IDOK, ControlKind::DefPushButton, "OK", true, 3, {139, 68, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Cancel", true, 4, {193, 68, 50, 14}},
};

constexpr ui::DialogTemplate kAbortTemplate{IDD_ABORT_DLG, "Abort Confirmation", 250, 89,
                                            kAbortControls};

const bool g_registered = RegisterSharedDialog(kAbortTemplate);

}  // namespace

CAbortDlg::CAbortDlg() : ui::Dialog(IDD_ABORT_DLG) {
    (void)g_registered;
}

BOOL CAbortDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The question names jobs: an ampersand in a name is shown, not taken
    // for a mnemonic.
    if (auto* question = dynamic_cast<wxStaticText*>(GetDlgItem(IDC_ABORT_QUESTION))) {
        question->SetLabelText(m_question);
        question->Wrap(question->GetSize().GetWidth());
    }
    return TRUE;
}

void CAbortDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_ABORT_REASON, m_reason);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kAbortTemplate};
}  // namespace
