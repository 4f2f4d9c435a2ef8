/*
 * Collects command results in m_results and shows them as a three-column list. The vector is the
 * lasting record and the list control a copy of it: OnInitDialog rebuilds the list from the
 * vector, and AddResult appends to both once the window exists.
 */
#include "joblists/command_error.h"

#include <wx/listctrl.h>

#include "joblists/shared_dialogs.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kCommandErrorControls[] = {
    {IDC_COMMAND_RESULTS, ControlKind::List, "", true, 0, {7, 7, 306, 118}},
    {IDOK, ControlKind::DefPushButton, "OK", true, 1, {263, 132, 50, 14}},
};

constexpr ui::DialogTemplate kCommandErrorTemplate{IDD_COMMAND_ERROR, "Action Error", 320, 153,
                                                   kCommandErrorControls};

const bool g_registered = RegisterSharedDialog(kCommandErrorTemplate);

// Column titles and widths in dialog units.
struct Column {
    const char* title;
    int width;
};
// The order must match the column numbers in InsertRow. The widths add up to 300 of the list's 306
// dialog units.
constexpr Column kColumns[] = {{"Command", 60}, {"Job Id", 80}, {"Result", 160}};

// A row of a list shows one line: the breaks of a multi-line error text
// become blanks.
CString OneLine(const CString& text) {
    CString line = text;
    // The pair goes first; otherwise one "\r\n" would turn into two blanks.
    line.Replace("\r\n", " ");
    line.Replace("\n", " ");
    line.Replace("\r", " ");
    return line;
}

}  // namespace

CCommandError::CCommandError() : ui::Dialog(IDD_COMMAND_ERROR) {
    (void)g_registered;
}

void CCommandError::AddResult(const CString& command, const CString& jobId, const CString& result) {
    m_results.push_back({command, jobId, result});
    // Before the window exists the row just waits in m_results for OnInitDialog.
    if (GetHandle() != nullptr) InsertRow(m_results.back());
}

BOOL CCommandError::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    auto* list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_COMMAND_RESULTS));
    if (list == nullptr) return TRUE;
    // Drops old columns and rows, so filling from m_results cannot show a row twice.
    list->ClearAll();
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        list->InsertColumn(i, wxString::FromUTF8(kColumns[i].title), wxLIST_FORMAT_LEFT,
                           ConvertDialogToPixels(wxSize(kColumns[i].width, 0)).GetWidth());
    }
    for (const Result& result : m_results) InsertRow(result);
    return TRUE;
}

void CCommandError::InsertRow(const Result& result) {
    auto* list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_COMMAND_RESULTS));
    // Without columns the list is not set up yet; the row is not lost, as OnInitDialog goes
    // through m_results afterwards.
    if (list == nullptr || list->GetColumnCount() == 0) return;
    long row = list->InsertItem(list->GetItemCount(), OneLine(result.command));
    list->SetItem(row, 1, OneLine(result.jobId));
    list->SetItem(row, 2, OneLine(result.text));
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kCommandErrorTemplate};
}  // namespace
