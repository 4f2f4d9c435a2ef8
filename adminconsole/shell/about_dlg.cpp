// The About box (layout of our own).
#include "shell/about_dlg.h"

#include <wx/stattext.h>

#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "joblists/shared_dialogs.h"
#include "shell/communication.h"
#include "shell/installation.h"
#include "shell/version_info.h"

namespace {

using ui::ControlKind;

// The button ends at 183 + 50 = 233, the same right edge as the labels (7 + 226), which leaves 7
// of the box's width of 240. The labels start empty and are filled in OnInitDialog.
constexpr ui::ControlSpec kAboutControls[] = {
    {IDC_ABOUT_PRODUCT, ControlKind::Static, "", true, 0, {7, 7, 226, 8}},
    {IDC_ABOUT_LIBRARY_VERSION, ControlKind::Static, "", true, 1, {7, 20, 226, 8}},
    {IDC_ABOUT_PROGRAM_VERSION, ControlKind::Static, "", true, 2, {7, 32, 226, 8}},
    {IDC_ABOUT_INFORMATION, ControlKind::Static, "", true, 3, {7, 46, 226, 40}},
    {IDOK, ControlKind::DefPushButton, "OK", true, 4, {183, 92, 50, 14}},
};

constexpr ui::DialogTemplate kAboutTemplate{IDD_ABOUTBOX, "About", 240, 113, kAboutControls};

const bool g_registered = RegisterSharedDialog(kAboutTemplate);

// "<description> <file version>" of a version record.
CString VersionLine(const CVFXVersionRes& record, BOOL found) {
    // Without a record the line still gets a text, so its label does not stay blank.
    if (!found) return "Version: N.A.";
    return record.strings[kVsFileDescription] + " " + record.strings[kVsFileVersion];
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : ui::Dialog(IDD_ABOUTBOX, parent) {
    (void)g_registered;
}

CString CAboutDlg::GetProductLine() const {
    return GetProductName() + " Console";
}

CString CAboutDlg::GetLibraryVersionLine() const {
    CVFXVersionRes record;
    BOOL found = GetDLLVersionInfo(record);
    return VersionLine(record, found);
}

CString CAboutDlg::GetProgramVersionLine() const {
    CVFXVersionRes record;
    // The empty name asks for the host program's record; the call without a name, above, answers
    // for the console library.
    BOOL found = GetDLLVersionInfo(record, CString());
    return VersionLine(record, found);
}

CString CAboutDlg::GetInformationText() const {
    // With no current communication object a temporary one supplies the text, so the box can be
    // opened without one.
    if (CCommunication* communication = GetCommunication())
        return communication->GetConsoleInformation();
    return CCommunication().GetConsoleInformation();
}

BOOL CAboutDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetTitle("About " + GetProductLine());
    const std::pair<int, CString> lines[] = {
        {IDC_ABOUT_PRODUCT, GetProductLine()},
        {IDC_ABOUT_LIBRARY_VERSION, GetLibraryVersionLine()},
        {IDC_ABOUT_PROGRAM_VERSION, GetProgramVersionLine()},
        {IDC_ABOUT_INFORMATION, GetInformationText()},
    };
    // A control that is missing or is not a static text makes the cast null and is skipped.
    // SetLabelText shows an ampersand as it is, where SetLabel would take it for a mnemonic.
    for (const auto& [id, text] : lines)
        if (auto* label = dynamic_cast<wxStaticText*>(GetDlgItem(id))) label->SetLabelText(text);
    return TRUE;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kAboutTemplate};
}  // namespace
