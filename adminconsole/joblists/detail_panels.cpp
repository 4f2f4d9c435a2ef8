/*
 * Builds the stage panels of a job details window from constant templates and fills them from a
 * detail record. The three panel templates are registered while static objects are initialised,
 * and a panel's OnInitDialog then makes its labels bold once. Update brings the values: the totals
 * and recorder panels set their fields by id through SetValueText, while the command panel copies
 * the strings and lets UpdateData move them. The transfer panel comes from an installable factory,
 * with an empty panel as the fallback.
 */
#include "joblists/detail_panels.h"

#include <wx/gauge.h>
#include <wx/stattext.h>

#include "baselib/debug.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "joblists/shared_dialogs.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr unsigned kReadOnly = ui::kControlReadOnly;

// Captions carry their text here, while the value fields start empty and get theirs from
// CEndDialog::Update. A caption and its value share a row, and the rows lie 15 units apart: 7, 22,
// 37, 52, 67.
constexpr ui::ControlSpec kEndControls[] = {
    {IDC_DETAIL_LABEL_1,
     ControlKind::Static,
     "Files Transferred Successfully:",
     true,
     0,
     {7, 7, 130, 10}},
    {IDC_END_TRANSFERRED, ControlKind::Static, "", true, 1, {140, 7, 100, 10}},
    {IDC_DETAIL_LABEL_2, ControlKind::Static, "Out of:", true, 2, {7, 22, 130, 10}},
    {IDC_END_TO_REPLICATE, ControlKind::Static, "", true, 3, {140, 22, 100, 10}},
    {IDC_DETAIL_LABEL_3,
     ControlKind::Static,
     "Files Failed to Transfer:",
     true,
     4,
     {7, 37, 130, 10}},
    {IDC_END_FAILED, ControlKind::Static, "", true, 5, {140, 37, 100, 10}},
    {IDC_DETAIL_LABEL_4,
     ControlKind::Static,
     "Files/Directories Deleted:",
     true,
     6,
     {7, 52, 130, 10}},
    {IDC_END_DELETED, ControlKind::Static, "", true, 7, {140, 52, 100, 10}},
    {IDC_DETAIL_LABEL_5, ControlKind::Static, "Total Transferred:", true, 8, {7, 67, 130, 10}},
    {IDC_END_TOTAL_SIZE, ControlKind::Static, "", true, 9, {140, 67, 100, 10}},
};
constexpr ui::DialogTemplate kEndTemplate{IDD_END_PANEL, "", 247, 87, kEndControls};

constexpr ui::ControlSpec kExecControls[] = {
    {IDC_DETAIL_LABEL_1, ControlKind::Static, "Center Command:", true, 0, {7, 10, 84, 10}},
    {IDC_EXEC_LOCAL_COMMAND, ControlKind::Edit, "", true, 1, {94, 8, 156, 13}, kReadOnly},
    {IDC_EXEC_LOCAL_PARAMETER, ControlKind::Edit, "", true, 2, {254, 8, 84, 13}, kReadOnly},
    {IDC_DETAIL_LABEL_2, ControlKind::Static, "Edge Command:", true, 3, {7, 40, 84, 10}},
    {IDC_EXEC_REMOTE_COMMAND, ControlKind::Edit, "", true, 4, {94, 38, 156, 13}, kReadOnly},
    {IDC_EXEC_REMOTE_PARAMETER, ControlKind::Edit, "", true, 5, {254, 38, 84, 13}, kReadOnly},
};
constexpr ui::DialogTemplate kExecTemplate{IDD_EXEC_PANEL, "", 345, 71, kExecControls};

// IDC_RECORD_PROGRESS is a Static only to reserve a place: CRecordDlg::OnInitDialog puts a gauge
// there under the same id.
constexpr ui::ControlSpec kRecordControls[] = {
    {IDC_RECORD_STAGE_LABEL, ControlKind::Static, "Recording Stage:", true, 0, {7, 5, 120, 10}},
    {IDC_RECORD_START_LABEL, ControlKind::Static, "Start Time:", true, 1, {7, 19, 70, 10}},
    {IDC_RECORD_START_TIME, ControlKind::Static, "", true, 2, {80, 19, 200, 10}},
    {IDC_RECORD_END_LABEL, ControlKind::Static, "End Time:", true, 3, {7, 32, 70, 10}},
    {IDC_RECORD_END_TIME, ControlKind::Static, "", true, 4, {80, 32, 200, 10}},
    {IDC_RECORD_PROGRESS_LABEL, ControlKind::Static, "Progress:", true, 5, {7, 45, 70, 10}},
    {IDC_RECORD_PROGRESS, ControlKind::Static, "", true, 6, {80, 45, 200, 10}},
    {IDC_RECORD_PERCENT, ControlKind::Static, "", true, 7, {286, 45, 40, 10}},
    {IDC_RECORD_ITEMS, ControlKind::Static, "", true, 8, {80, 58, 200, 10}},
    {IDC_RECORD_MESSAGE_LABEL, ControlKind::Static, "Message:", true, 9, {7, 71, 70, 10}},
    {IDC_RECORD_MESSAGE,
     ControlKind::Edit,
     "",
     true,
     10,
     {80, 70, 250, 22},
     kReadOnly | ui::kControlMultiline},
};
constexpr ui::DialogTemplate kRecordTemplate{IDD_RECORD_PANEL, "", 337, 97, kRecordControls};

// Registration is a side effect of initialising this constant. The && chain stops at the first
// refusal, which would leave the later templates unregistered. OnInitDialog names the constant
// only so that it counts as used.
const bool g_registered = [] {
    return RegisterSharedDialog(kEndTemplate) && RegisterSharedDialog(kExecTemplate) &&
           RegisterSharedDialog(kRecordTemplate);
}();

// A function-local static is made on the first call, so a factory may be installed from another
// file's static initialiser without depending on the order of initialisation.
TransferPanelFactory& TransferFactory() {
    static TransferPanelFactory factory;
    return factory;
}

// The transfer panel's stand-in: an empty panel of the panel area's size.
constexpr ui::DialogTemplate kTransferStandIn{IDD_TRANSFER_PANEL, "", 337, 97, {}};
class EmptyTransferPanel : public CDetailPanel {
  public:
    EmptyTransferPanel() : CDetailPanel(IDD_TRANSFER_PANEL) { SetTemplate(&kTransferStandIn); }
    void Update(const CDetailDoc&) override {}
};

}  // namespace

// The edit test must come first, as wxTextCtrl is a wxControl too. ChangeValue sends no text
// event, and SetLabelText escapes ampersands. A null control fails both casts, so an id missing
// from a panel is passed over.
void SetShownText(wxWindow* control, const CString& text) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
        edit->ChangeValue(text);
    } else if (auto* label = dynamic_cast<wxControl*>(control)) {
        label->SetLabelText(text);
    }
}

// Mirrors SetShownText, with the same order of casts; null gives an empty string.
CString GetShownText(const wxWindow* control) {
    if (auto* edit = dynamic_cast<const wxTextCtrl*>(control)) return edit->GetValue();
    if (auto* label = dynamic_cast<const wxControl*>(control)) return label->GetLabelText();
    return CString();
}

// Bold() returns a changed copy of the font, so it has to be set back. Ids without a control are
// skipped, which lets a caller pass a wider list than the window holds.
void MakeBold(const ui::TemplateHost& host, std::initializer_list<int> ids) {
    for (int id : ids) {
        if (wxWindow* label = host.GetDlgItem(id)) label->SetFont(label->GetFont().Bold());
    }
}

void CDetailPanel::SetValueText(int id, const CString& text) {
    SetShownText(GetDlgItem(id), text);
}

CString CDetailPanel::GetValueText(int id) const {
    return GetShownText(GetDlgItem(id));
}

void CDetailPanel::MakeLabelsBold(std::initializer_list<int> ids) {
    MakeBold(*this, ids);
}

BOOL CEndDialog::OnInitDialog() {
    (void)g_registered;
    CTabPageES::OnInitDialog();
    MakeLabelsBold({IDC_DETAIL_LABEL_1, IDC_DETAIL_LABEL_2, IDC_DETAIL_LABEL_3, IDC_DETAIL_LABEL_4,
                    IDC_DETAIL_LABEL_5});
    return TRUE;
}

void CEndDialog::Update(const CDetailDoc& record) {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CEndDialog::Update");
    m_toReplicate = CString::Format("%d", record.m_sourceFilesToReplicate);
    m_deleted = CString::Format("%d", record.m_accumulatedDeleted);
    m_transferred = CString::Format("%d", record.m_transferredFiles);
    m_failed = CString::Format("%d", record.m_failedFiles);
    // The byte count is kept as text in the record and goes through 64 bits: "3000000000" would
    // not fit an int, whose highest value is 2147483647.
    m_totalSize = FormatByteSize(CStringToInt64(record.m_bytesTransferred));
    SetValueText(IDC_END_TRANSFERRED, m_transferred);
    SetValueText(IDC_END_TO_REPLICATE, m_toReplicate);
    SetValueText(IDC_END_FAILED, m_failed);
    SetValueText(IDC_END_DELETED, m_deleted);
    SetValueText(IDC_END_TOTAL_SIZE, m_totalSize);
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CEndDialog::Update");
}

BOOL CExecDialog::OnInitDialog() {
    (void)g_registered;
    CTabPageES::OnInitDialog();
    MakeLabelsBold({IDC_DETAIL_LABEL_1, IDC_DETAIL_LABEL_2});
    // Just the two captions are reworded; the command fields keep the record's own text.
    ReplaceWindowTextJ5ToQMT({IDC_DETAIL_LABEL_1, IDC_DETAIL_LABEL_2}, this);
    return TRUE;
}

// Serves both directions, as the exchange object decides. Update uses members to controls,
// UpdateData(FALSE).
void CExecDialog::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_EXEC_LOCAL_COMMAND, m_commands.localCommand);
    DDX_Text(&dx, IDC_EXEC_LOCAL_PARAMETER, m_commands.localParameter);
    DDX_Text(&dx, IDC_EXEC_REMOTE_COMMAND, m_commands.remoteCommand);
    DDX_Text(&dx, IDC_EXEC_REMOTE_PARAMETER, m_commands.remoteParameter);
}

void CExecDialog::Update(const CDetailDoc& record) {
    // The copy must precede UpdateData, which reads m_commands and not the record.
    m_commands = record.m_postCommands;
    UpdateData(FALSE);
}

BOOL CRecordDlg::OnInitDialog() {
    (void)g_registered;
    CTabPageES::OnInitDialog();
    // The bar in the place the template keeps for it.
    if (wxWindow* place = GetDlgItem(IDC_RECORD_PROGRESS)) {
        // Position and size are read before Destroy, since the pointer is not to be used
        // afterwards.
        wxPoint at = place->GetPosition();
        wxSize size = place->GetSize();
        place->Destroy();
        // The gauge takes over the id, so ShowRecord finds it with GetDlgItem and its cast to
        // wxGauge succeeds. The panel, as parent, deletes it.
        new wxGauge(this, IDC_RECORD_PROGRESS, 100, at, size);
    }
    MakeLabelsBold({IDC_RECORD_START_LABEL, IDC_RECORD_END_LABEL, IDC_RECORD_PROGRESS_LABEL,
                    IDC_RECORD_MESSAGE_LABEL, IDC_RECORD_STAGE_LABEL});
    return TRUE;
}

// The clock is read once, so the values of one update rest on the same moment. ComputeRecordPanel
// works out the texts, and this method only places them.
void CRecordDlg::ShowRecord(const CDetailDoc& record) {
    time_t now = m_clock ? m_clock() : std::time(nullptr);
    RecordPanelValues values = ComputeRecordPanel(record, now);
    SetValueText(IDC_RECORD_START_LABEL, values.startLabel);
    SetValueText(IDC_RECORD_START_TIME, values.startText);
    SetValueText(IDC_RECORD_END_LABEL, values.endLabel);
    SetValueText(IDC_RECORD_END_TIME, values.endText);
    // The items text and the bar's visibility are optional: when the computation gives none, what
    // the panel showed before stays.
    if (values.itemsText) SetValueText(IDC_RECORD_ITEMS, *values.itemsText);
    SetValueText(IDC_RECORD_PERCENT, values.percentText);
    if (auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(IDC_RECORD_PROGRESS))) {
        if (values.barShown) bar->Show(*values.barShown);
        // The position counts on a scale of 100, so 50 fills half the bar.
        bar->SetRange(100);
        bar->SetValue(values.barPosition);
    }
    SetValueText(IDC_RECORD_MESSAGE, values.message);
}

TransferPanelFactory SetTransferPanelFactory(TransferPanelFactory factory) {
    // Hands back the factory that was installed, so a caller can put it back later.
    return std::exchange(TransferFactory(), std::move(factory));
}

// Does not return null: without a factory, or when the factory yields null, the empty panel is
// made. The panel is a bare pointer from new, so the caller has to give it an owner.
CDetailPanel* MakeTransferPanel() {
    if (TransferFactory()) {
        if (CDetailPanel* panel = TransferFactory()()) return panel;
    }
    return new EmptyTransferPanel;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kEndTemplate, &kExecTemplate, &kRecordTemplate, &kTransferStandIn};
}  // namespace
