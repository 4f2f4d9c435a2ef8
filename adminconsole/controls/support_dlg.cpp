#include "controls/support_dlg.h"

#include <wx/artprov.h>
#include <wx/statbmp.h>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "joblists/shared_dialogs.h"
#include "ui/data_exchange.h"
#include "ui/resources.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kSupportControls[] = {
    {IDC_SUPPORT_ICON, ControlKind::Static, "", true, 0, {7, 7, 21, 20}},
    {IDC_SUPPORT_WARNING, ControlKind::Static, "", true, 1, {34, 7, 206, 44}},
    {-1,
     ControlKind::Static,
     "Select reports from the list by checking the box on the left",
     true,
     2,
     {7, 57, 233, 8}},
    {IDC_SUPPORT_REPORTS, ControlKind::List, "", true, 3, {7, 68, 233, 70}},
    {-1,
     ControlKind::Static,
     "Are you sure you want to send these reports?",
     true,
     4,
     {7, 144, 233, 8}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 5, {136, 158, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 6, {190, 158, 50, 14}},
};
constexpr ui::DialogTemplate kSupportTemplate{IDD_SUPPORT, "Support", 247, 179, kSupportControls};

constexpr ui::StringResource kSupportStrings[] = {
    {IDS_SUPPORT_WARNING,
     "Warning!\n\nSending reports over the internet is a security risk: they can name "
     "hosts, paths and accounts."},
};

const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.strings = kSupportStrings});
    return RegisterSharedDialog(kSupportTemplate);
}();

}  // namespace

CSupportDlg::CSupportDlg(wxWindow* parent) : ui::Dialog(IDD_SUPPORT, parent) {
    (void)g_registered;
}

void CSupportDlg::DoDataExchange(ui::DataExchange& dx) {
    new_dbg_str(kConsoleTraceMask, "CSupportDlg::->DoDataExchange\n");
    DDX_Control(&dx, IDC_SUPPORT_REPORTS, m_reportList);
    DDX_Control(&dx, IDC_SUPPORT_WARNING, m_warning);
    new_dbg_str(kConsoleTraceMask, "CSupportDlg::<-DoDataExchange\n");
}

BOOL CSupportDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The warning icon in the place the template keeps for it.
    if (wxWindow* place = GetDlgItem(IDC_SUPPORT_ICON)) {
        place->Hide();
        new wxStaticBitmap(this, wxID_ANY,
                           wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX),
                           place->GetPosition());
    }
    const char* warning = ui::Resources::FindString(IDS_SUPPORT_WARNING);
    m_warning.SetLabelText(wxString::FromUTF8(warning != nullptr ? warning : ""));
    m_warning.ChangeFontStyle(kFontBold, 0, TRUE);
    m_warning.SetBkColor(kColorTooltipBackground);
    m_warning.Wrap(m_warning.GetSize().GetWidth());
    m_reportList.InitReportList(m_reportMask);
    return TRUE;
}

void CSupportDlg::OnOK() {
    m_reportMask = m_reportList.GetCheckedMask();
    ui::Dialog::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kSupportTemplate};
}  // namespace
