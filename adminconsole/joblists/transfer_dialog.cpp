#define GUI_ASSERT_CAPTION "Details Transfer"

#include "joblists/transfer_dialog.h"

#include <wx/gauge.h>
#include <wx/listctrl.h>

#include <algorithm>

#include "baselib/debug.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "shell/preferences_doc.h"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kTransferControls[] = {
    {IDC_TRANSFER_TITLE, ControlKind::Static, "", true, 0, {7, 3, 250, 8}},
    {IDC_TRANSFER_STREAMS, ControlKind::List, "", true, 1, {7, 13, 323, 46}},
    {IDC_TRANSFER_FILES_LINE, ControlKind::Static, "", true, 2, {7, 64, 140, 8}},
    {IDC_TRANSFER_FILES_BAR, ControlKind::Static, "", false, 3, {150, 63, 140, 10}},
    {IDC_TRANSFER_FILES_PERCENT, ControlKind::Static, "", false, 4, {294, 64, 36, 8}},
    {IDC_TRANSFER_BYTES_LINE, ControlKind::Static, "", true, 5, {7, 78, 140, 8}},
    {IDC_TRANSFER_BYTES_BAR, ControlKind::Static, "", false, 6, {150, 77, 140, 10}},
    {IDC_TRANSFER_BYTES_PERCENT, ControlKind::Static, "", false, 7, {294, 78, 36, 8}},
};
constexpr ui::DialogTemplate kTransferTemplate{IDD_TRANSFER_PANEL, "", 337, 97, kTransferControls};

CTransferColumn* PreferenceColumns() {
    CPreferencesDoc* preferences = g_consoleGlobals.pPreferencesDoc;
    return preferences != nullptr ? preferences->m_TransferColumns.data() : nullptr;
}

// A bar in the place the template keeps for it.
wxGauge* GaugeInPlace(wxWindow* panel, int id) {
    wxWindow* place = panel->FindWindow(id);
    if (place == nullptr) return nullptr;
    const wxPoint at = place->GetPosition();
    const wxSize size = place->GetSize();
    place->Destroy();
    return new wxGauge(panel, id, 100, at, size);
}

const bool g_installed = [] {
    SetTransferPanelFactory([]() -> CDetailPanel* { return new CTransferDialog; });
    return true;
}();

}  // namespace

CTransferDialog::CTransferDialog() : CDetailPanel(IDD_TRANSFER_PANEL) {
    (void)g_installed;
    SetTemplate(&kTransferTemplate);
}

BOOL CTransferDialog::OnInitDialog() {
    CTabPageES::OnInitDialog();
    m_filesBar = GaugeInPlace(this, IDC_TRANSFER_FILES_BAR);
    m_bytesBar = GaugeInPlace(this, IDC_TRANSFER_BYTES_BAR);
    m_list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_TRANSFER_STREAMS));
    if (m_list == nullptr) return TRUE;
    m_list->SetSingleStyle(wxLC_SINGLE_SEL);
    // Without preferences the columns open with their defaults.
    const CPreferencesDoc defaults;
    const CTransferColumn* columns = PreferenceColumns();
    if (columns == nullptr) columns = defaults.m_TransferColumns.data();
    // A column starts no narrower than its header's text in the toolkit's
    // font, nor (State) than the streams' state words.
    constexpr int kStateColumn = 1;
    for (int i = 0; i < kTransferColumnCount; ++i) {
        int width = std::max(columns[i].width, m_list->GetTextExtent(columns[i].title).x + 2 * 6);
        if (i == kStateColumn) {
            for (const CString& word : StreamStateWords())
                width = std::max(width, m_list->GetTextExtent(word).x + 2 * 6);
        }
        m_list->InsertColumn(i, columns[i].title, wxLIST_FORMAT_LEFT, width);
    }
    // The widths go back while the list still has its columns: when the
    // list goes, or at the latest when the panel does.
    m_list->Bind(wxEVT_DESTROY, &CTransferDialog::OnListDestroyed, this);
    return TRUE;
}

CTransferDialog::~CTransferDialog() {
    SaveColumnWidths();
}

void CTransferDialog::OnListDestroyed(wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == m_list) SaveColumnWidths();
    event.Skip();
}

void CTransferDialog::SaveColumnWidths() {
    if (m_list == nullptr) return;
    if (CTransferColumn* columns = PreferenceColumns()) {
        for (int i = 0; i < kTransferColumnCount && i < m_list->GetColumnCount(); ++i)
            columns[i].width = m_list->GetColumnWidth(i);
    }
    m_list->Unbind(wxEVT_DESTROY, &CTransferDialog::OnListDestroyed, this);
    m_list = nullptr;
}

void CTransferDialog::Update(const CDetailDoc& record) {
    new_dbg_str(kConsoleTraceMask, "->CTransferDialog::Update \n");
    const TransferProgress progress = TransferProgressOf(record);
    SetValueText(IDC_TRANSFER_BYTES_LINE, progress.bytesLine);
    if (m_bytesBar != nullptr) {
        m_bytesBar->SetRange(std::max(progress.bytesBar.range, 1));
        m_bytesBar->SetValue(progress.bytesBar.position);
    }
    SetValueText(IDC_TRANSFER_BYTES_PERCENT, progress.bytesPercent);
    SetValueText(IDC_TRANSFER_FILES_LINE, progress.filesLine);
    if (m_filesBar != nullptr) {
        m_filesBar->SetRange(100);
        m_filesBar->SetValue(progress.filesPosition);
    }
    SetValueText(IDC_TRANSFER_FILES_PERCENT, progress.filesPercent);
    SetValueText(IDC_TRANSFER_TITLE, progress.titleLine);
    FillStreams(progress);
    new_dbg_str(kConsoleTraceMask, "<-CTransferDialog::Update \n");
}

void CTransferDialog::FillStreams(const TransferProgress& progress) {
    if (m_list == nullptr) return;
    const int left = m_list->GetScrollPos(wxHORIZONTAL);
    const long top = m_list->GetTopItem();
    m_list->Freeze();
    m_list->DeleteAllItems();
    for (size_t i = 0; i < progress.rows.size(); ++i) {
        const TransferStreamRow& row = progress.rows[i];
        const long at = m_list->InsertItem(static_cast<long>(i), row.number);
        if (!GUI_ASSERT(at >= 0)) {
            m_list->Thaw();
            return;
        }
        m_list->SetItem(at, 1, row.state);
        m_list->SetItem(at, 2, row.files);
        m_list->SetItem(at, 3, row.currentFile);
        m_list->SetItem(at, 4, row.copied);
        m_list->SetItem(at, 5, row.failed);
        m_list->SetItem(at, 6, row.percent);
    }
    int rowHeight = 0;
    wxRect first;
    if (m_list->GetItemCount() > 0 && m_list->GetItemRect(0, first)) rowHeight = first.height;
    m_list->Thaw();
    if (m_firstRefresh) {
        m_firstRefresh = FALSE;
        return;
    }
    // The rows that were in view stay in view.
    if (left > 0 || top > 0) m_list->ScrollList(left, static_cast<int>(top) * rowHeight);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTransferTemplate};
}  // namespace
