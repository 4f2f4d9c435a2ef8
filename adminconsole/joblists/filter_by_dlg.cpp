/*
 * Shows a one-combo dialog that offers recent filter patterns and hands back the chosen one with
 * an updated history. The template is registered during static initialization and the constructor
 * finds it by id. The combo exists only after the first data exchange, so the base initialization
 * has to run before the list is filled. OK rebuilds the history from what the combo holds.
 */
#include "joblists/filter_by_dlg.h"

#include "core/joblists/dialog_rules.h"
#include "joblists/shared_dialogs.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kFilterByControls[] = {
    {IDC_FILTER_BY_COMBO, ControlKind::ComboBox, "", true, 0, {7, 7, 172, 80}},
    {IDOK, ControlKind::DefPushButton, "OK", true, 1, {75, 25, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Cancel", true, 2, {129, 25, 50, 14}},
};

constexpr ui::DialogTemplate kFilterByTemplate{IDD_FILTER_BY, "Filter By...", 186, 46,
                                               kFilterByControls};

const bool g_registered = RegisterSharedDialog(kFilterByTemplate);

}  // namespace

FilterByDlg::FilterByDlg(wxWindow* parent) : ui::Dialog(IDD_FILTER_BY, parent) {
    (void)g_registered;
}

BOOL FilterByDlg::SetSatList(const CStringArray* history) {
    if (history != nullptr) m_history = *history;
    return TRUE;
}

void FilterByDlg::DoDataExchange(ui::DataExchange& dx) {
    if (m_combo == nullptr) m_combo = new wxComboBox;
    DDX_Control(&dx, IDC_FILTER_BY_COMBO, *m_combo);
}

BOOL FilterByDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // From here m_history is the list as shown, no longer the caller's copy, and it stays so after
    // Cancel; m_filter changes only in OnOK.
    m_history = FilterByItems(m_history, m_filter);
    for (const CString& entry : m_history) m_combo->Append(entry);
    const int selection = FilterBySelection(m_history, m_filter);
    // A negative index means there is no entry to preselect, so the box opens blank.
    if (selection >= 0) {
        m_combo->SetSelection(selection);
    } else {
        m_combo->SetValue(CString());
    }
    return TRUE;
}

void FilterByDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    m_filter = m_combo->GetValue();
    CStringArray items;
    for (unsigned n = 0; n < m_combo->GetCount(); ++n) items.push_back(m_combo->GetString(n));
    m_history = FilterByHistoryAfterOK(items, m_filter);
    EndDialog(IDOK);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kFilterByTemplate};
}  // namespace
